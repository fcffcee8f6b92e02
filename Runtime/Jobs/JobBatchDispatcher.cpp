/*
 * Links groups through their holder nodes into one chain and passes it to the job queue in a
 * single kick. Scheduling syncs the caller's old fence, creates a held group and appends it;
 * reaching the job limit, calling KickJobs or destroying the dispatcher sends the chain off and
 * empties it.
 */
#include "Runtime/Jobs/JobBatchDispatcher.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

JobBatchDispatcher::JobBatchDispatcher(int flags, int maxJobs)
    : m_FirstGroup(nullptr)
    , m_LastGroup(nullptr)
    , m_MaxJobs(maxJobs)
    , m_JobCount(0)
{
    if ((flags & kJobFlagNoDefaultDependency) == 0)
        m_DefaultDependency = GetJobQueue().GetSentinelFence();
    if (maxJobs == kMaxJobsWorkerCount)
    {
        const int workers = GetJobWorkerCount();
        m_MaxJobs = workers > 0 ? workers : 1;
    }
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    KickJobs();
}

void JobBatchDispatcher::ScheduleJob(JobFence& output, JobFunc function, void* userData, const JobFence& dependency)
{
    SyncFence(output);
    JobGroup* group = GetJobQueue().CreateDeferredJob(function, userData, DependencyOrDefault(dependency));
    AddGroup(output, group, 1);
}

void JobBatchDispatcher::ScheduleJobForEach(JobFence& output, JobForEachFunc function, void* userData, int count, JobFunc combine, const JobFence& dependency)
{
    SyncFence(output);
    if (count <= 0 && combine == nullptr)
        return; // nothing to run: the fence stays empty
    JobGroup* group = GetJobQueue().CreateDeferredForEach(function, userData, count, combine, DependencyOrDefault(dependency));
    AddGroup(output, group, (int)group->jobCount);
}

void JobBatchDispatcher::AddGroup(JobFence& output, JobGroup* group, int jobCount)
{
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    else
        m_LastGroup->holder->SetNext(group->holder);
    m_LastGroup = group;
    // A group's version rises by one when it starts and by one when it completes, so a group at 6
    // gets a fence for 8. It is read before the kick, after which the group may be recycled.
    output = JobFence(group, (uint32_t)(group->state.LoadVersion() + 2));
    m_JobCount += jobCount;
    // The explicit test is needed because kNeverKick is -1, which the job count would reach at
    // once.
    if (m_MaxJobs != kNeverKick && m_JobCount >= m_MaxJobs)
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstGroup != nullptr && m_JobCount > 0)
        GetJobQueue().KickGroupChain(m_FirstGroup, m_LastGroup);
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_JobCount = 0;
}
