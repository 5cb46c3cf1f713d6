#pragma once

#include "core/dlvalue.h"
#include "core/job_state.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

class CArchive;

// One drop of items from one remote computer. The job list owns every job.
//
// Threads: the UI thread changes the item list and the settings only while the job is not
// running; the runner removes finished items through a UI call. m_nState, m_bAskSameFile and
// m_settings.m_bCancelled are written by the runner while the UI thread may read them.
class CJob final {
public:
    CJob() = default;
    CJob(const CJob &) = delete;
    CJob &operator=(const CJob &) = delete;

    void SetComputer(std::string computer) { m_strComputer = std::move(computer); }
    // Inserts at the head: paths added A, B, C are worked C, B, A.
    void AddItem(std::string path) { m_listItems.push_front(std::move(path)); }

    // Starts the job runner thread for this job (defined by the transfer layer).
    bool StartThread();

    void Serialize(CArchive &ar);

    JobState state() const { return static_cast<JobState>(m_nState.load()); }
    void setState(JobState state) { m_nState.store(state); }

    std::atomic<std::int32_t> m_bAskSameFile{1};
    std::int32_t m_nReserved = 1;
    std::string m_strComputer;
    CDLValue m_settings;
    std::deque<std::string> m_listItems;
    std::atomic<std::int32_t> m_nState{JS_WAITING};
};
