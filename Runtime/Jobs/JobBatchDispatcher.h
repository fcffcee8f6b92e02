#pragma once

#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobTypes.h"

// Collects the job groups of one phase and hands them to the workers together: one push of the
// jobs that can start (on this thread's stack, where it runs them itself when it waits while idle
// workers take the rest), one enqueue of the groups behind a dependency and one wake-up for the
// whole batch. Collected groups are held (nothing runs) until KickJobs or
// the destructor; their fences are handed out at once and may be used as dependencies of later
// jobs of the same batch. Belongs to one thread.
class JobBatchDispatcher
{
public:
    enum
    {
        kNeverKick = -1,           // maximum job count: kick only on KickJobs / destruction
        kMaxJobsWorkerCount = -2   // maximum job count: the worker count (at least 1)
    };

    // flags: kJobFlagNoDefaultDependency leaves the default dependency empty instead of the
    // queue's sentinel fence.
    explicit JobBatchDispatcher(int flags = 0, int maxJobs = kNeverKick);
    ~JobBatchDispatcher();

    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    // One held job; it starts after dependency when that has a group, else after the
    // dispatcher's default dependency.
    void ScheduleJob(JobFence& output, JobFunc function, void* userData, const JobFence& dependency = JobFence());
    // One held group of count jobs calling function(userData, i), then combine.
    void ScheduleJobForEach(JobFence& output, JobForEachFunc function, void* userData, int count, JobFunc combine, const JobFence& dependency = JobFence());
    // Adds a held group to the chain and fills its fence.
    void AddGroup(JobFence& output, JobGroup* group, int jobCount);
    // Hands every collected group to the workers.
    void KickJobs();

    int GetCollectedJobCount() const { return m_JobCount; }
    int GetMaxJobs() const { return m_MaxJobs; }
    bool HasCollectedGroups() const { return m_FirstGroup != nullptr; }
    const JobFence& GetDefaultDependency() const { return m_DefaultDependency; }

    // The names other parts of the engine use for the job-count and range helpers.
    static int GetJobCount(int itemCount, int minimumItemsPerJob) { return ComputeJobCount(itemCount, minimumItemsPerJob); }
    static int AllocateJobData(JobRange* ranges, int64_t itemCount, int minimumItemsPerJob) { return SplitJobRangesWithMinItems(ranges, itemCount, minimumItemsPerJob); }

private:
    const JobFence& DependencyOrDefault(const JobFence& dependency) const { return dependency.group != nullptr ? dependency : m_DefaultDependency; }

    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobFence m_DefaultDependency;
    int m_MaxJobs;
    int m_JobCount;
};
