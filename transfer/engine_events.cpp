/*
 * Picks the receiver of engine reports anew at each call: the registered view or a shared sink.
 * Each shared pointer is loaded once, so the null check and the use see the same value.
 */
#include "transfer/engine_events.h"

#include "core/job.h"

namespace {

class NullEvents final : public IJobEvents {
public:
    void UpdateJobRow(unsigned, CJob *, LogKind) override {}
    void AddMessage(const std::string &, LogKind) override {}
    // Unlike the other reports, this one changes the job itself, so it takes effect without a view
    // too.
    void RemoveHeadItem(CJob &job) override
    {
        if (!job.m_listItems.empty())
            job.m_listItems.pop_front();
    }
    SameFileAnswer AskSameFile(const std::string &) override { return {}; }
    void OnJobDone() override {}
    void OnJobFailed() override {}
    void OnJobPaused() override {}
};

} // namespace

IJobEvents &EngineEvents()
{
    static NullEvents none;
    IJobEvents *view = JobRunState.jobView.load();
    return view ? *view : none;
}

void SetCurrentJobState(JobState state)
{
    if (CJob *job = JobRunState.currentJob.load())
        job->setState(state);
}
