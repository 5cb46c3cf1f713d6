#pragma once

#include "core/job_run_state.h"
#include "core/program_options.h"
#include "tests/support/run_state.h"
#include "tests/support/test_env.h"
#include "ui/widgets/main_frame.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace guitest {

// Stand-ins for the three panes.
inline FramePanes placeholderPanes()
{
    return {new QTreeWidget, new QListWidget, new QListWidget};
}

// What a frame test records of the frame's calls into the program.
struct FrameCalls {
    int saves = 0;
    int optionsChanged = 0;
    int optionsDialogs = 0;
    int closePreparations = 0;
    bool jobStillRunning = false; // what the job list's close preparation answers
    bool trayPresentAtSave = false;
    std::vector<QString> drops;
};

inline FrameServices recordingServices(FrameCalls &calls)
{
    FrameServices services;
    services.mailAddress = QStringLiteral("author@example.org");
    services.siteAddress = QStringLiteral("https://example.org/update");
    services.powerOffCommand = "true"; // the recorder in the environment wins anyway
    services.shutdownTick = std::chrono::milliseconds(5);
    services.prepareClose = [&calls] {
        ++calls.closePreparations;
        return !calls.jobStillRunning;
    };
    services.saveQueue = [&calls] {
        ++calls.saves;
    };
    services.optionsChanged = [&calls] {
        ++calls.optionsChanged;
    };
    services.runOptionsDialog = [&calls] {
        ++calls.optionsDialogs;
    };
    services.addDroppedJob = [&calls](const QMimeData &data) {
        calls.drops.push_back(data.text());
    };
    return services;
}

// Lines the power-off recorder has written so far.
inline int powerOffRecords()
{
    const std::string text = testsupport::readFile(testsupport::poweroffRecord());
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Runs events until done() or the time is up; true when done() was reached.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Calls answer(dialog) on the next modal dialog that opens while the returned watch lives;
// a watch that saw no dialog stops with its owner, so it never answers another test's.
[[nodiscard]] inline std::unique_ptr<QTimer> onNextModal(std::function<void(QDialog &)> answer)
{
    auto poll = std::make_unique<QTimer>();
    QTimer *timer = poll.get();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            answer(*dialog);
        }
    });
    timer->start(5);
    return poll;
}

// A mouse event delivered straight to the widget, at a point given in screen coordinates.
inline void sendMouseAt(QWidget *widget, QEvent::Type type, QPoint global, Qt::MouseButton button,
                        Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global), button,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace guitest
