#include "ui/models/job_schedule.h"

#include "core/job_run_state.h"
#include "platform/ui_call.h"
#include "res/resource_ids.h"
#include "ui/models/log_view.h"
#include "ui/models/texts.h"

#include <algorithm>

using platform::UiCalls;

namespace {

QString kilobytes(std::uint64_t bytes)
{
    return QStringLiteral("%1K").arg(bytes / 1024);
}

QString kilobytesPerSecond(double speed)
{
    return QString::asprintf("%.0fKB/S", speed);
}

// The columns a refresh of these mask bits changes, as a first and last column.
std::pair<int, int> changedColumns(unsigned mask)
{
    int first = CJobSchedule::kColumnCount;
    int last = -1;
    auto note = [&](unsigned bit, int column) {
        if (mask & bit) {
            first = std::min(first, column);
            last = std::max(last, column);
        }
    };
    note(JR_STATE, CJobSchedule::ColState);
    note(JR_FILE, CJobSchedule::ColTitle);
    note(JR_SIZE, CJobSchedule::ColSize);
    note(JR_DONE, CJobSchedule::ColDone);
    note(JR_SPEED, CJobSchedule::ColSpeed);
    return {first, last};
}

} // namespace

CJobSchedule::CJobSchedule(CLogView &log, QObject *parent)
    : QAbstractTableModel(parent)
    , m_log(log)
    , m_jobStarter([](CJob &job) { return job.StartThread(); })
{
    JobRunState.jobView = this;
    m_requeueTimer.setSingleShot(true);
    connect(&m_requeueTimer, &QTimer::timeout, this, [this] { schedulePass(PassCause::JobEnd); });
}

CJobSchedule::~CJobSchedule()
{
    *m_alive = false;
    IJobEvents *self = this;
    JobRunState.jobView.compare_exchange_strong(self, nullptr);
}

// --- rows -----------------------------------------------------------------------------------

void CJobSchedule::SetLoadedJobs(std::vector<std::unique_ptr<CJob>> jobs)
{
    m_loadedJobs = std::move(jobs);
}

void CJobSchedule::OnInitialUpdate()
{
    std::vector<std::unique_ptr<CJob>> loaded = std::move(m_loadedJobs);
    m_loadedJobs.clear();
    for (auto &job : loaded)
        AddJob(std::move(job), false);
}

void CJobSchedule::AddJob(std::unique_ptr<CJob> job, bool newJob)
{
    if (!job)
        return;
    if (newJob) {
        if (m_settingsDialog && !m_settingsDialog(*job))
            return;
        job->setState(JS_WAITING);
    }
    appendRow(std::move(job));
    if (newJob) {
        checkpoint();
        ScheduleNext();
    }
}

void CJobSchedule::appendRow(std::unique_ptr<CJob> job)
{
    Row row;
    row.stateIcon = job->state();
    row.title =
        job->m_listItems.empty() ? QString() : QString::fromStdString(job->m_listItems.front());
    row.saveFolder = QString::fromStdString(job->m_settings.m_strSaveFolder);
    row.computer = QString::fromStdString(job->m_strComputer);
    row.job = std::move(job);

    const int index = jobCount();
    beginInsertRows({}, index, index);
    m_rowOfJob.emplace(row.job.get(), index);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void CJobSchedule::removeRow(int row)
{
    const CJob *job = m_rows[static_cast<std::size_t>(row)].job.get();
    if (job == m_starting)
        m_starting = nullptr;
    dropQueuedRefreshes(job);
    beginRemoveRows({}, row, row);
    m_rowOfJob.erase(job);
    m_rows.erase(m_rows.begin() + row);
    for (int later = row; later < jobCount(); ++later)
        m_rowOfJob[m_rows[static_cast<std::size_t>(later)].job.get()] = later;
    endRemoveRows();
}

CJob *CJobSchedule::jobAt(int row) const
{
    if (row < 0 || row >= jobCount())
        return nullptr;
    return m_rows[static_cast<std::size_t>(row)].job.get();
}

int CJobSchedule::rowOf(const CJob *job) const
{
    const auto found = m_rowOfJob.find(job);
    return found == m_rowOfJob.end() ? -1 : found->second;
}

std::vector<CJob *> CJobSchedule::jobsInRowOrder() const
{
    std::vector<CJob *> jobs;
    jobs.reserve(m_rows.size());
    for (const Row &row : m_rows)
        jobs.push_back(row.job.get());
    return jobs;
}

// --- row refresh ----------------------------------------------------------------------------

void CJobSchedule::UpdateJobRow(unsigned mask, CJob *job, LogKind kind)
{
    if (!job)
        job = JobRunState.currentJob;
    if (kind != LOG_NONE)
        m_log.AddMessage(JobRunState.statusText.get(), kind);
    const UiCalls &calls = UiCalls::instance();
    if (calls.onUiThread() || !calls.hasUiThread()) {
        applyRefresh(mask, job);
        return;
    }
    const bool started = startsRunning(mask, job);
    queueRefresh(started ? mask | kStartedRunning : mask, job, started || kind != LOG_NONE);
}

// Runner thread. The refresh that shows a job newly running goes at once and says so, since
// its row then checkpoints the queue: a short job may have moved on to its end by the time the
// UI thread runs the refresh.
bool CJobSchedule::startsRunning(unsigned mask, const CJob *job)
{
    if (!(mask & JR_STATE) || !job)
        return false;
    if (job->state() != JS_RUNNING) {
        m_announcedRunning = nullptr;
        return false;
    }
    return m_announcedRunning.exchange(job) != job;
}

// UI thread. Texts of the title, size, done and speed columns always come from the run
// state: only the running job's row is given those bits.
void CJobSchedule::applyRefresh(unsigned mask, const CJob *job)
{
    const int index = rowOf(job);
    if (index < 0)
        return;
    Row &row = m_rows[static_cast<std::size_t>(index)];
    if (mask & JR_FILE)
        row.title = QString::fromStdString(JobRunState.currentItem.get());
    if (mask & JR_STATE) {
        // The job a runner has just taken is written down as running, so that a process
        // ended from outside (the display gone) finds it again, paused, at the next start.
        const bool started = (mask & kStartedRunning)
                             || (row.job->state() == JS_RUNNING && row.stateIcon != JS_RUNNING);
        row.stateIcon = row.job->state();
        if (started)
            checkpoint();
    }
    if (mask & JR_SIZE)
        row.size = kilobytes(JobRunState.fileSize);
    if (mask & JR_DONE)
        row.done = kilobytes(JobRunState.fileDone);
    if (mask & JR_SPEED)
        row.speed = kilobytesPerSecond(JobRunState.speed);
    const auto [first, last] = changedColumns(mask);
    if (first <= last)
        emit dataChanged(this->index(index, first), this->index(index, last));
}

// Runner thread: progress must not wait for the UI thread, nor wake it on every chunk or
// file. The bits are merged per job and the values are read only when the UI thread runs
// them; a call is posted for them when none is on its way and the interval since the last
// has passed, or at once when asked. Bits left waiting go with the next call.
void CJobSchedule::queueRefresh(unsigned mask, CJob *job, bool atOnce)
{
    {
        std::lock_guard lock(m_refreshMutex);
        auto queued = std::find_if(m_queuedRefreshes.begin(), m_queuedRefreshes.end(),
                                   [&](const auto &entry) { return entry.first == job; });
        if (queued != m_queuedRefreshes.end())
            queued->second |= mask;
        else
            m_queuedRefreshes.emplace_back(job, mask);
    }
    postQueuedRefreshes(atOnce);
}

void CJobSchedule::postQueuedRefreshes(bool atOnce)
{
    {
        std::lock_guard lock(m_refreshMutex);
        if (m_refreshPosted || m_queuedRefreshes.empty())
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!atOnce && now < m_nextRefresh)
            return;
        m_refreshPosted = true;
        m_nextRefresh = now + kRefreshInterval;
    }
    UiCalls::instance().post([this, alive = m_alive] {
        if (*alive)
            runQueuedRefreshes();
    });
}

void CJobSchedule::runQueuedRefreshes()
{
    std::vector<std::pair<const CJob *, unsigned>> queued;
    {
        std::lock_guard lock(m_refreshMutex);
        queued.swap(m_queuedRefreshes);
        m_refreshPosted = false;
    }
    for (const auto &[job, mask] : queued)
        applyRefresh(mask, job);
}

// A removed job's queued refresh must not reach a later job that gets its address.
void CJobSchedule::dropQueuedRefreshes(const CJob *job)
{
    std::lock_guard lock(m_refreshMutex);
    std::erase_if(m_queuedRefreshes, [&](const auto &entry) { return entry.first == job; });
}

// --- runner's UI work -----------------------------------------------------------------------

// A line from the runner takes the merged refreshes along, so the row and the log agree.
void CJobSchedule::AddMessage(const std::string &text, LogKind kind)
{
    m_log.AddMessage(text, kind);
    const UiCalls &calls = UiCalls::instance();
    if (!calls.onUiThread() && calls.hasUiThread())
        postQueuedRefreshes(true);
}

void CJobSchedule::RemoveHeadItem(CJob &job)
{
    UiCalls::instance().send([&] {
        if (!job.m_listItems.empty())
            job.m_listItems.pop_front();
    });
}

SameFileAnswer CJobSchedule::AskSameFile(const std::string &fileName)
{
    SameFileAnswer answer; // cancel when nobody can be asked
    UiCalls::instance().send([&] {
        if (m_sameFileQuestion)
            answer = m_sameFileQuestion(fileName);
    });
    return answer;
}

// --- model ----------------------------------------------------------------------------------

int CJobSchedule::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : jobCount();
}

int CJobSchedule::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CJobSchedule::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case ColTitle:
            return row.title;
        case ColSaveFolder:
            return row.saveFolder;
        case ColSize:
            return row.size;
        case ColDone:
            return row.done;
        case ColSpeed:
            return row.speed;
        case ColComputer:
            return row.computer;
        default:
            return {};
        }
    case model_roles::IconId:
        if (column == ColState)
            return res::kStateIcons[std::clamp(row.stateIcon, 0, 6)];
        if (column == ColComputer)
            return res::IDI_COMPUTER_ROW;
        return {};
    case model_roles::JobState:
        return static_cast<int>(row.job->state());
    case Qt::TextAlignmentRole:
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CJobSchedule::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return texts::jobListHeading(section);
    case model_roles::IconId:
        if (section == ColState)
            return res::IDI_PUSHPIN;
        if (section == ColSaveFolder)
            return res::IDI_FOLDER;
        return {};
    case Qt::TextAlignmentRole:
        if (section == ColState)
            return static_cast<int>(Qt::AlignCenter);
        if (section == ColSize || section == ColDone)
            return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}
