/*
 * Feeds UiCalls into Qt: the wake hook posts a queued runPending call to the application object,
 * and does nothing while no application object exists.
 */
#include "ui/models/ui_call_pump.h"

#include "platform/ui_call.h"

#include <QCoreApplication>
#include <QMetaObject>

using platform::UiCalls;

UiCallPump::UiCallPump()
{
    UiCalls &calls = UiCalls::instance();
    calls.bindToCurrentThread();
    calls.setWakeHook([] {
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [] { UiCalls::instance().runPending(); }, Qt::QueuedConnection);
    });
}

UiCallPump::~UiCallPump()
{
    UiCalls::instance().setWakeHook({});
}
