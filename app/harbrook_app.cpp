#include "app/harbrook_app.h"

#include "app/qt_translations.h"
#include "app/settings.h"
#include "core/job_run_state.h"
#include "core/program_options.h"
#include "platform/share_map.h"
#include "platform/smb_file_system.h"
#include "platform/termination_signals.h"
#include "platform/ui_call.h"
#include "transfer/job_runner.h"
#include "ui/dialogs/about_dlg.h"
#include "ui/dialogs/download_dlg.h"
#include "ui/dialogs/job_list_dlg.h"
#include "ui/dialogs/message_box.h"
#include "ui/dialogs/same_file_dlg.h"
#include "ui/dialogs/sign_in_answers.h"
#include "ui/models/drop_items.h"
#include "ui/models/job_schedule.h"
#include "ui/models/log_view.h"
#include "ui/models/sign_in_questions.h"
#include "ui/models/texts.h"
#include "ui/widgets/favorite_tree.h"
#include "ui/widgets/job_list_view.h"
#include "ui/widgets/log_list_view.h"
#include "ui/widgets/main_frame.h"
#include "ui/widgets/tray_icon.h"

#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>
#include <QSocketNotifier>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

// The application between its start-up and its end, for the exit handler.
std::atomic<CHarbrookApp *> g_runningApp{nullptr};

// What the process ends with when something ends it through exit() while it runs.
constexpr int kExitWhileRunning = 1;

} // namespace

CHarbrookApp::CHarbrookApp()
    : CHarbrookApp(Options{})
{}

CHarbrookApp::CHarbrookApp(Options options)
    : m_options(options)
{
    InstallQtTranslations();
    if (!m_hMutex.acquired())
        CMessageBox::warning(nullptr, texts::appAlreadyRunning(), texts::appWarningCaption());
}

CHarbrookApp::~CHarbrookApp()
{
    CHarbrookApp *self = this;
    g_runningApp.compare_exchange_strong(self, nullptr);
    endRunners();
    m_signalNotifier = nullptr;
    m_signals.reset();
    m_frame.reset();
    m_jobs.reset();
    m_log.reset();
}

// No runner may outlive the views and models it reports to. After a normal close none runs
// any more; otherwise a running job is asked to quit, and the calls it still sends to this
// thread are carried out while it ends, so that it never waits for a thread that waits for it.
void CHarbrookApp::endRunners()
{
    if (!m_uiCalls) {
        JoinRunnerThreads();
        return;
    }
    JobRunState.control = CONTROL_QUIT;
    std::atomic<bool> joined{false};
    std::thread joiner([&joined] {
        JoinRunnerThreads();
        joined = true;
    });
    platform::UiCalls &calls = platform::UiCalls::instance();
    calls.waitUntil([&joined] { return joined.load(); });
    joiner.join();
    calls.runPending();
}

bool CHarbrookApp::InitInstance(const QStringList &arguments)
{
    if (!m_hMutex.acquired())
        return false;
    // From here on a termination signal waits in the pipe for the close path.
    m_signals = std::make_unique<platform::TerminationSignals>();
    AppSettings settings;
    m_strQueuePath = settings.queuePath();
    if (m_strQueuePath.isEmpty()) {
        m_strQueuePath = AppSettings::defaultQueuePath();
        settings.setQueuePath(m_strQueuePath);
    }
    platform::SetShareRoot(settings.shareRoot().toStdString());
    if (const auto access = platform::ParseShareAccess(settings.shareAccess().toStdString()))
        platform::SetShareAccess(*access);
    if (const double seconds = settings.shareTimeout(); seconds > 0)
        platform::SetShareTimeLimit(std::chrono::milliseconds(std::llround(seconds * 1000)));

    m_uiCalls = std::make_unique<UiCallPump>();
    const std::optional<QString> named = namedQueueFile(arguments);
    if (named && !QFileInfo::exists(*named)) {
        // A file asked for by name is not silently replaced by a new, empty one.
        CMessageBox::warning(nullptr, texts::appQueueNotFound(*named), texts::appCaption());
        return false;
    }
    if (!openQueue(named.value_or(m_strQueuePath)))
        return false;
    buildModels();
    buildFrame();
    m_frame->show();
    JobRunState.ClearForStart();
    if (ProgramOptions.dropWindow == 1)
        m_frame->setDropWindowShown(true);
    watchTermination();
    static const bool exitHandled = std::atexit(&CHarbrookApp::onProcessExit) == 0;
    if (exitHandled)
        g_runningApp = this;
    return true;
}

// Qt's X11 connection ends the process with exit() from inside the event loop when the
// display goes away (a crashed session, a dropped remote display), while a runner may still
// work with the globals that exit() goes on to destroy, and may wait for this very thread.
// The process ends at once instead; the queue on disk already holds every job, as the
// checkpoints keep it (a job that was running loads as paused). Nothing is saved here: the
// thread-local state that writing the queue needs is gone by the time exit handlers run.
void CHarbrookApp::onProcessExit()
{
    if (!g_runningApp.exchange(nullptr))
        return;
    std::_Exit(kExitWhileRunning);
}

// A queue file named on the command line is this run's queue file: it is read, locked and
// written back instead of the one of the settings, so that no queue is silently replaced.
std::optional<QString> CHarbrookApp::namedQueueFile(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (!argument.startsWith('-'))
            return QFileInfo(argument).absoluteFilePath();
    }
    return std::nullopt;
}

bool CHarbrookApp::openQueue(const QString &path)
{
    switch (m_queue.open(path)) {
    case QueueSession::Opened::HeldElsewhere:
        CMessageBox::warning(nullptr, texts::appQueueLocked(path), texts::appWarningCaption());
        return false;
    case QueueSession::Opened::Unreadable:
        CMessageBox::warning(nullptr, texts::appQueueUnreadable(path, m_queue.error()),
                             texts::appCaption());
        return false;
    case QueueSession::Opened::Yes:
        break;
    }
    if (m_queue.formatError())
        CMessageBox::warning(nullptr, texts::appQueueFormatError(), texts::appCaption());
    return true;
}

void CHarbrookApp::buildModels()
{
    m_log = std::make_unique<CLogView>();
    m_pLogView = m_log.get();
    m_jobs = std::make_unique<CJobSchedule>(*m_log);
    m_jobs->setSettingsDialog([this](CJob &job) { return RunDownloadDialog(job, m_frame.get()); });
    m_jobs->setSameFileQuestion([this](const std::string &fileName) {
        return RunSameFileDialog(QString::fromStdString(fileName), m_frame.get());
    });
    m_jobs->setItemEditor([this](CJob &job) { RunJobListDialog(job, m_jobView); });
    m_signInAnswers = std::make_unique<CSignInAnswers>([this] { return m_frame.get(); });
    m_signIns = std::make_unique<SignInQuestions>(
        [this](const platform::SignInRequest &request) { return m_signInAnswers->ask(request); },
        [this](const platform::SignInRequest &request, const platform::Credentials &credentials) {
            m_signInAnswers->accepted(request, credentials);
        });
    m_jobs->setCloseRequest([this] { m_frame->requestClose(); });
    m_jobs->setCheckpoint([this] { checkpoint(); });
    m_jobs->SetLoadedJobs(m_queue.takeLoadedJobs());
}

void CHarbrookApp::buildFrame()
{
    AppSettings settings;
    FrameServices services;
    services.mailAddress = settings.feedbackMail();
    services.siteAddress = settings.updateSite();
    services.powerOffCommand = settings.powerOffCommand().toStdString();
    services.shutdownTick = m_options.shutdownTick;
    services.trayAvailable = m_options.trayAvailable;
    services.prepareClose = [this] {
        return m_jobs->PrepareClose();
    };
    services.saveQueue = [this] {
        saveAtClose();
    };
    services.optionsChanged = [this] {
        CFavoriteTree::RebuildSettingsTree();
        checkpoint();
    };
    services.runOptionsDialog = [this] {
        RunDefaultDownloadDialog(nullptr);
        checkpoint();
    };
    services.addDroppedJob = [this](const QMimeData &data) {
        if (std::unique_ptr<CJob> job = MakeDropJob(data))
            m_jobs->AddJob(std::move(job), true);
    };

    m_tree = new CFavoriteTree;
    m_jobView = new CJobListView(*m_jobs);
    auto *logView = new CLogListView(*m_log);
    m_frame =
        std::make_unique<CMainFrame>(FramePanes{m_tree, m_jobView, logView}, std::move(services));
    connect(m_frame.get(), &CMainFrame::aboutRequested, this, &CHarbrookApp::OnAppAbout);
    connect(m_frame.get(), &CMainFrame::closeFinished, this, &CHarbrookApp::onCloseFinished);
    // The views' first update: the loaded jobs become rows.
    m_jobs->OnInitialUpdate();
}

void CHarbrookApp::watchTermination()
{
    QApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &) { m_frame->requestSystemClose(true); });
    if (!m_signals->installed())
        return;
    m_signalNotifier = new QSocketNotifier(m_signals->readFd(), QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] {
        if (m_signals->takePending() != 0)
            m_frame->requestSystemClose();
    });
}

void CHarbrookApp::OnAppAbout()
{
    AppSettings settings;
    CAboutDlg about(settings.feedbackMail(), settings.updateSite());
    about.exec();
}

// Between the saves at close, the queue is written whenever a job ends and after every
// change the user makes, so that a crash loses nothing.
void CHarbrookApp::checkpoint()
{
    QString error;
    if (!m_queue.save(m_jobs->jobsInRowOrder(), &error))
        qWarning("harbrook: checkpoint of %s failed: %s", qPrintable(m_queue.path()),
                 qPrintable(error));
}

void CHarbrookApp::saveAtClose()
{
    QString error;
    if (!m_queue.save(m_jobs->jobsInRowOrder(), &error))
        CMessageBox::warning(nullptr, texts::appQueueUnwritable(m_queue.path(), error),
                             texts::appCaption());
}

void CHarbrookApp::onCloseFinished()
{
    endRunners();
    emit finished();
}
