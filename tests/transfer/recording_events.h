#pragma once

#include "core/job.h"
#include "core/job_events.h"
#include "core/job_run_state.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// Stands in for the job list: records every report of the engine and answers the same-file
// question from a queue. The end steps behave as the job list's do (state, log lines, the
// current job cleared, the run slot released), so whole runs can be checked line by line.
class RecordingEvents final : public IJobEvents {
public:
    struct Line {
        std::string text;
        LogKind kind;
        bool operator==(const Line &) const = default;
    };
    // One row refresh, with the run state it would have shown.
    struct Row {
        unsigned mask;
        LogKind kind;
        bool forCurrentJob;
        std::uint64_t fileSize;
        std::uint64_t fileDone;
        double speed;
        std::int32_t state;
    };

    void UpdateJobRow(unsigned mask, CJob *job, LogKind kind) override
    {
        std::function<void(const Row &)> onRow;
        Row row;
        {
            std::lock_guard lock(m_mutex);
            CJob *target = job ? job : JobRunState.currentJob.load();
            row = {mask,
                   kind,
                   job == nullptr,
                   JobRunState.fileSize,
                   JobRunState.fileDone,
                   JobRunState.speed,
                   target ? target->m_nState.load() : -1};
            m_rows.push_back(row);
            if (kind != LOG_NONE)
                m_lines.push_back({JobRunState.statusText.get(), kind});
            onRow = m_onRow;
        }
        if (onRow)
            onRow(row);
    }
    void AddMessage(const std::string &text, LogKind kind) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back({text, kind});
    }
    void RemoveHeadItem(CJob &job) override
    {
        std::lock_guard lock(m_mutex);
        m_removed.push_back(job.m_listItems.front());
        job.m_listItems.pop_front();
    }
    SameFileAnswer AskSameFile(const std::string &fileName) override
    {
        std::lock_guard lock(m_mutex);
        m_asked.push_back(fileName);
        if (m_answers.empty())
            return {};
        const SameFileAnswer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    void OnJobDone() override { End("done", JS_DONE, "工作完成", LOG_INFO); }
    void OnJobFailed() override
    {
        if (CJob *job = JobRunState.currentJob.load())
            job->setState(JS_FAILED);
        UpdateJobRow(JR_STATE, nullptr, LOG_ALERT);
        End("failed", -1, "工作失敗", LOG_ALERT);
    }
    void OnJobPaused() override { End("paused", -1, "工作暫停", LOG_ALERT); }

    // Runs at the end of the next end step, as the job list's scheduling pass does.
    void SetAfterEnd(std::function<void()> afterEnd)
    {
        std::lock_guard lock(m_mutex);
        m_afterEnd = std::move(afterEnd);
    }
    // Runs on the runner thread after every row refresh is recorded, as a slow job list
    // would, or to ask for a pause once the copy has got somewhere.
    void SetOnRow(std::function<void(const Row &)> onRow)
    {
        std::lock_guard lock(m_mutex);
        m_onRow = std::move(onRow);
    }
    void QueueAnswer(SameFileAnswer answer)
    {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(answer);
    }
    std::vector<Line> lines() const { return Copy(m_lines); }
    std::vector<Row> rows() const { return Copy(m_rows); }
    std::vector<std::string> asked() const { return Copy(m_asked); }
    std::vector<std::string> removed() const { return Copy(m_removed); }
    std::vector<std::string> ends() const { return Copy(m_ends); }
    // The refreshes whose mask is exactly mask.
    std::vector<Row> rowsWithMask(unsigned mask) const
    {
        std::vector<Row> found;
        for (const Row &row : rows())
            if (row.mask == mask)
                found.push_back(row);
        return found;
    }
    bool logged(const std::string &text, LogKind kind) const
    {
        for (const Line &line : lines())
            if (line == Line{text, kind})
                return true;
        return false;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
        m_rows.clear();
        m_asked.clear();
        m_removed.clear();
        m_ends.clear();
    }

private:
    void End(const char *end, std::int32_t state, const char *text, LogKind kind)
    {
        if (CJob *job = JobRunState.currentJob.load(); job && state >= 0)
            job->setState(static_cast<JobState>(state));
        currentJobLock.acquire();
        JobRunState.currentJob = nullptr;
        currentJobLock.release();
        {
            std::lock_guard lock(m_mutex);
            m_lines.push_back({text, kind});
            m_ends.push_back(end);
        }
        JobRunState.jobSlot.release();
        std::function<void()> afterEnd;
        {
            std::lock_guard lock(m_mutex);
            afterEnd = m_afterEnd;
        }
        if (afterEnd)
            afterEnd();
    }
    template<class T>
    std::vector<T> Copy(const std::vector<T> &values) const
    {
        std::lock_guard lock(m_mutex);
        return values;
    }

    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
    std::vector<Row> m_rows;
    std::vector<std::string> m_asked;
    std::vector<std::string> m_removed;
    std::vector<std::string> m_ends;
    std::deque<SameFileAnswer> m_answers;
    std::function<void()> m_afterEnd;
    std::function<void(const Row &)> m_onRow;
};

inline std::ostream &operator<<(std::ostream &out, const RecordingEvents::Line &line)
{
    return out << '{' << line.text << ", " << int(line.kind) << '}';
}
