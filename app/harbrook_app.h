#pragma once

#include "app/queue_session.h"
#include "app/single_instance.h"
#include "ui/models/ui_call_pump.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class CFavoriteTree;
class CJobListView;
class CSignInAnswers;
class SignInQuestions;
class CJobSchedule;
class CLogView;
class CMainFrame;
class QSocketNotifier;

namespace platform {
class TerminationSignals;
}

// The application object: one running copy per user, the stored settings, this run's
// queue file, the job list and log models, the main frame over them, and the way out
// (the close path, termination signals and the end of the desktop session).
class CHarbrookApp final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CHarbrookApp)

public:
    // What tests change; the program uses the defaults.
    struct Options {
        std::optional<bool> trayAvailable; // unset: ask the desktop
        std::chrono::milliseconds shutdownTick{1000};
    };

    // Takes the single-instance lock; a second copy is warned here and ends in InitInstance.
    explicit CHarbrookApp(Options options);
    CHarbrookApp();
    ~CHarbrookApp() override;

    // The start-up; false ends the program at once, without a window. arguments: the
    // command line after the program name (a queue file may be named there; one that does
    // not exist is reported and ends the start-up).
    bool InitInstance(const QStringList &arguments);
    // 關於霞舟(&A)...
    void OnAppAbout();

    bool holdsInstanceLock() const { return m_hMutex.acquired(); }
    // The queue path as the settings hold it (the default once written back).
    const QString &queuePathSetting() const { return m_strQueuePath; }
    CMainFrame *mainFrame() const { return m_frame.get(); }
    CJobSchedule *jobList() const { return m_jobs.get(); }
    bool watchesTerminationSignals() const { return m_signalNotifier != nullptr; }

    // The log; every part that writes a log line reaches it through here.
    CLogView *m_pLogView = nullptr;

signals:
    // The close path has ended and the runner threads are joined; the program may end (main
    // then leaves the event loop).
    void finished();

private:
    static std::optional<QString> namedQueueFile(const QStringList &arguments);
    bool openQueue(const QString &path);
    void buildModels();
    void buildFrame();
    void watchTermination();
    void checkpoint();
    void saveAtClose();
    void onCloseFinished();
    void endRunners();
    static void onProcessExit();

    Options m_options;
    SingleInstance m_hMutex;
    QString m_strQueuePath;
    QueueSession m_queue;
    std::unique_ptr<UiCallPump> m_uiCalls;
    // Models before the frame: the frame's views go first.
    std::unique_ptr<CLogView> m_log;
    std::unique_ptr<CJobSchedule> m_jobs;
    std::unique_ptr<CSignInAnswers> m_signInAnswers;
    std::unique_ptr<SignInQuestions> m_signIns;
    std::unique_ptr<CMainFrame> m_frame;
    CFavoriteTree *m_tree = nullptr;
    CJobListView *m_jobView = nullptr;
    std::unique_ptr<platform::TerminationSignals> m_signals;
    QSocketNotifier *m_signalNotifier = nullptr;
};
