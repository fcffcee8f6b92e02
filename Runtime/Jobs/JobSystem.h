#pragma once

// The engine's job system: the main job queue, the background job queue and the global batch
// dispatcher, created at engine start-up and torn down at shut-down (main thread).

class JobQueue;
class JobBatchDispatcher;
class BackgroundJobQueue;

// Creates the free lists, the main queue ("Zolva Job System", workers "Worker Thread"), the
// background queue and the global dispatcher.
void CreateJobSystem();
// First shut-down step: kicks the global dispatcher's jobs, stops the main queue's workers at
// once and lets the background queue finish its queued work.
void StopJobSystem();
// Final clean-up: destroys the dispatcher, the background queue, the main queue and the free lists.
void DestroyJobSystem();
bool IsJobSystemCreated();

JobQueue& GetJobQueue();
// The main queue's worker count; 0 while no job system exists.
int GetJobWorkerCount();
JobBatchDispatcher& GetGlobalJobBatchDispatcher();

// The main queue's worker count for a processor count: one processor is left to the main
// thread, at most 128 workers, and at least 1.
int ComputeJobWorkerCount(int processorCount);

enum
{
    kMaxJobWorkers = 128,
    kJobWorkerTempAllocatorSize = 0x40000
};
