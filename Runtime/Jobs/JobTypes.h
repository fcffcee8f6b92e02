#pragma once

#include <cstdint>

// The small types of the job system that users pass around.

struct JobGroup;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, unsigned index);
// Runs once after every job of a group has finished, with the group's user data.
typedef JobFunc JobCombineFunc;

// Names one scheduled job group: {group, the version the group reaches when it is done}.
// The empty fence {null, 0} counts as done. A fence keeps reading as done after its group
// has been recycled and reused.
struct JobFence
{
    JobGroup* group = nullptr;
    uint32_t version = 0;

    JobFence() {}
    JobFence(JobGroup* g, uint32_t v) : group(g), version(v) {}

    bool IsEmpty() const { return group == nullptr; }
    bool HasGroup() const { return group != nullptr; }
    void Clear()
    {
        group = nullptr;
        version = 0;
    }
    // True for the empty fence or a finished group; does not wait.
    bool IsDone() const;

    bool operator==(const JobFence& other) const { return group == other.group && version == other.version; }
    bool operator!=(const JobFence& other) const { return !(*this == other); }
};

// Scheduling flags: bit 1 starts without the queue's default dependency; the other bits are
// the kick priority (1 = start at once on the scheduling thread's kick, 0 = hand the group
// over to a worker).
enum JobScheduleFlags
{
    kJobPriorityHandOver = 0,
    kJobPriorityStartNow = 1,
    kJobFlagNoDefaultDependency = 2
};
