#include "app/ui_call_pump.h"

#include "platform/ui_call.h"

#include <QCoreApplication>

UiCallPump::UiCallPump()
{
    platform::UiCalls &calls = platform::UiCalls::instance();
    calls.bindToCurrentThread();
    // Called from any thread; the application object lives as long as the event loop.
    QCoreApplication *application = QCoreApplication::instance();
    calls.setWakeHook([application] {
        QMetaObject::invokeMethod(
            application, [] { platform::UiCalls::instance().runPending(); }, Qt::QueuedConnection);
    });
}

UiCallPump::~UiCallPump()
{
    platform::UiCalls::instance().setWakeHook({});
}
