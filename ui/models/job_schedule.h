#pragma once

#include "core/job.h"
#include "core/job_events.h"
#include "core/semaphore.h"
#include "ui/models/job_commands.h"
#include "ui/models/model_roles.h"

#include <QAbstractTableModel>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class CLogView;

// The job list: one row per job of the queue, in queue order. The rows own their jobs.
// It also schedules (one job runs at a time) and carries the commands on single jobs.
//
// Threads: the model lives on the UI thread, and everything but the IJobEvents members
// runs there. The IJobEvents members are called by the job runner thread. Row removal and
// the same-file question are carried out on the UI thread while the runner waits. Log
// lines are handed over without a wait (the log keeps their order). Row refreshes are
// merged and reach the UI thread at most every kRefreshInterval, the row taking the newest
// run-state values when the refresh runs; a log line from the runner and a job's end take
// the merged ones along at once.
//
// Locks: m_lock guards the rows and the job states a pass reads and writes. It is taken
// before currentJobLock, never after. The UI thread's unlimited waits for it are
// message-aware (platform::UiCalls::acquireMessageAware), because the runner's job-done
// step holds it while the UI thread removes the row.
class CJobSchedule final : public QAbstractTableModel, public IJobEvents {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CJobSchedule)

public:
    enum Column {
        ColState,
        ColTitle,
        ColSaveFolder,
        ColSize,
        ColDone,
        ColSpeed,
        ColComputer,
        kColumnCount
    };
    static constexpr int kColumnWidths[kColumnCount] = {30, 200, 150, 80, 80, 80, 100};

    static constexpr std::chrono::milliseconds kLockWait{500};
    // Between a job's end and the next pass.
    static constexpr std::chrono::milliseconds kJobEndPause{300};
    // What the close path waits, holding the lock, for a running job to see the request.
    static constexpr std::chrono::milliseconds kCloseWait{500};
    // A failed job that waits for the next scheduling is started again by the passes that
    // follow job ends only after a wait that doubles with every failure in a row.
    static constexpr std::chrono::milliseconds kFirstRequeueWait{5000};
    static constexpr std::chrono::milliseconds kLongestRequeueWait{10 * 60 * 1000};
    // The shortest time between two row refreshes the runner sends to the UI thread.
    static constexpr std::chrono::milliseconds kRefreshInterval{50};

    enum class JobOutcome { Done, Failed, Paused };

    // Runs the download settings dialog for a new job and copies the choices into it;
    // false means cancelled (the job is destroyed). Without it a new job keeps its settings.
    using SettingsDialog = std::function<bool(CJob &)>;
    // Starts the job's runner thread; by default CJob::StartThread.
    using JobStarter = std::function<bool(CJob &)>;
    // Whether a pass may start this waiting job; by default every job may start.
    using StartFilter = std::function<bool(const CJob &)>;
    // Edits the job's item list (modal); the job list lock is held meanwhile.
    using ItemEditor = std::function<void(CJob &)>;
    // Asks the same-file question on the UI thread.
    using SameFileQuestion = std::function<SameFileAnswer(const std::string &fileName)>;

    // Registers itself as JobRunState.jobView.
    explicit CJobSchedule(CLogView &log, QObject *parent = nullptr);
    ~CJobSchedule() override;

    void setSettingsDialog(SettingsDialog dialog) { m_settingsDialog = std::move(dialog); }
    void setJobStarter(JobStarter starter) { m_jobStarter = std::move(starter); }
    void setStartFilter(StartFilter filter) { m_startFilter = std::move(filter); }
    void setItemEditor(ItemEditor editor) { m_itemEditor = std::move(editor); }
    void setSameFileQuestion(SameFileQuestion question)
    {
        m_sameFileQuestion = std::move(question);
    }
    // Asked to close the main window once a quit request has stopped everything. Queued
    // on the UI thread, so it never runs inside a runner's synchronous call.
    void setCloseRequest(std::function<void()> request) { m_closeRequest = std::move(request); }
    // Writes the queue file; called after each change the user makes and at each job end.
    void setCheckpoint(std::function<void()> checkpoint) { m_checkpoint = std::move(checkpoint); }
    // The waits of failed jobs before passes that follow job ends start them again; a first
    // wait of 0 waits never.
    void setRequeueWaits(std::chrono::milliseconds first, std::chrono::milliseconds longest)
    {
        m_firstRequeueWait = first;
        m_longestRequeueWait = longest;
    }

    // --- rows -----------------------------------------------------------------------------
    // Jobs read from the queue file wait here until OnInitialUpdate makes them rows.
    void SetLoadedJobs(std::vector<std::unique_ptr<CJob>> jobs);
    // Turns the loaded jobs into rows, in file order, without the dialog and without a pass.
    void OnInitialUpdate();
    // Appends the job as the last row. A new job first goes through the settings dialog,
    // becomes waiting and is followed by a pass; a loaded job keeps its state.
    void AddJob(std::unique_ptr<CJob> job, bool newJob);

    int jobCount() const { return static_cast<int>(m_rows.size()); }
    CJob *jobAt(int row) const;
    int rowOf(const CJob *job) const; // -1 when no row holds it
    // The jobs in row order, for writing the queue file.
    std::vector<CJob *> jobsInRowOrder() const;
    // The job list lock, for the close path.
    CSemaphore &lock() { return m_lock; }

    // --- scheduler (UI thread) ------------------------------------------------------------
    // A pass for the user (a command, a double click, a new job): it starts failed jobs that
    // wait for the next scheduling at once, whatever their wait.
    void ScheduleNext();
    // The close path's first half: takes the lock message-aware, asks a running job to
    // quit and gives it kCloseWait to stop. True when no job runs any more, so the queue
    // can be saved and the window closed; false when the window must stay open until the
    // job's end (or the item editor, when open) asks to close again.
    bool PrepareClose();

    // --- commands (UI thread) -------------------------------------------------------------
    // Row -1 means no row. The five commands wait at most kLockWait for the lock.
    void OnScheduleJob(int row);
    void OnPauseJob(int row);
    void OnResetJob(int row);
    void OnDeleteJob(int row);
    void OnJobProperties(int row);
    void OnDblclk(int row);
    // Which menu items to enable for the row; nothing (no menu) off any row.
    std::optional<job_commands::MenuEnabled> OnRclick(int row);

    // --- IJobEvents (runner thread; also usable on the UI thread) ---------------------------
    void UpdateJobRow(unsigned mask, CJob *job, LogKind kind) override;
    void AddMessage(const std::string &text, LogKind kind) override;
    void RemoveHeadItem(CJob &job) override;
    SameFileAnswer AskSameFile(const std::string &fileName) override;
    void OnJobDone() override;
    void OnJobFailed() override;
    void OnJobPaused() override;

    // --- model ----------------------------------------------------------------------------
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // A job's end was handled (UI thread), just before the next pass or the close request.
    void jobEnded(CJobSchedule::JobOutcome outcome);

private:
    struct Row {
        std::unique_ptr<CJob> job;
        int stateIcon = JS_WAITING; // the state last shown; refreshed by JR_STATE
        QString title;
        QString saveFolder;
        QString size;
        QString done;
        QString speed;
        QString computer;
        // A failed job's wait before passes after job ends start it again; 0 when none.
        std::chrono::milliseconds requeueWait{0};
        std::chrono::steady_clock::time_point requeueAt{};
    };

    // rows
    void appendRow(std::unique_ptr<CJob> job);
    void removeRow(int row);
    void applyRefresh(unsigned mask, const CJob *job);
    void refreshState(const CJob &job) { applyRefresh(JR_STATE, &job); }
    void queueRefresh(unsigned mask, CJob *job, bool atOnce);
    bool startsRunning(unsigned mask, const CJob *job);
    // A queued refresh's own bit beside the JR_ bits: the runner has just taken the job.
    static constexpr unsigned kStartedRunning = 0x80000000u;
    void postQueuedRefreshes(bool atOnce);
    void runQueuedRefreshes();
    void dropQueuedRefreshes(const CJob *job);

    // scheduler
    enum class PassCause { User, JobEnd };
    void schedulePass(PassCause cause);
    bool waitsForRequeue(const CJob &job, PassCause cause);
    void noteOutcome(JobOutcome outcome, const CJob *job);
    void armRequeueTimer();
    bool runnerBusy();
    bool runnerStarting();
    bool startJob(CJob &job);
    bool mayStart(const CJob &job) const;
    void logLine(const QString &text, LogKind kind);
    void clearCurrentJob();
    void finishRun(JobOutcome outcome, const CJob *job);
    void OnJobEnd(JobOutcome outcome, const CJob *job);
    void requestClose();
    void checkpoint();

    // commands
    template<typename Step>
    void runCommand(int row, Step &&step);
    bool isBeingRun(const CJob &job);

    CLogView &m_log;
    CSemaphore m_lock{1, 1};
    std::vector<std::unique_ptr<CJob>> m_loadedJobs;
    std::vector<Row> m_rows;
    std::unordered_map<const CJob *, int> m_rowOfJob;

    // Row refreshes the runner queued for the UI thread, merged per job.
    std::mutex m_refreshMutex;
    std::vector<std::pair<const CJob *, unsigned>> m_queuedRefreshes;
    bool m_refreshPosted = false;
    std::chrono::steady_clock::time_point m_nextRefresh;
    std::atomic<const CJob *> m_announcedRunning{nullptr}; // runner thread only, atomic for TSan

    // A job handed to the starter whose runner has not yet taken it (UI thread only).
    CJob *m_starting = nullptr;
    // From the runner's end step until the UI thread has handled that end.
    std::atomic<bool> m_ending{false};
    // The item editor is open and holds the lock (UI thread only).
    bool m_editorOpen = false;
    bool m_closeAfterEditor = false;

    SettingsDialog m_settingsDialog;
    JobStarter m_jobStarter;
    StartFilter m_startFilter;
    ItemEditor m_itemEditor;
    SameFileQuestion m_sameFileQuestion;
    std::function<void()> m_closeRequest;
    std::function<void()> m_checkpoint;
    std::chrono::milliseconds m_firstRequeueWait = kFirstRequeueWait;
    std::chrono::milliseconds m_longestRequeueWait = kLongestRequeueWait;
    // Runs a pass when the earliest requeue wait is over.
    QTimer m_requeueTimer;
    // Calls queued for the UI thread check it there before they touch this object, which
    // is also destroyed there.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
