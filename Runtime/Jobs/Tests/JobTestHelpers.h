#pragma once

#include "Runtime/Threading/Tests/ThreadTestHelpers.h"
#include "Runtime/Threading/Thread.h"

#include <pthread.h>
#include <atomic>
#include <mutex>
#include <string>

namespace jobtest
{
    using threadtest::WaitUntil;

    // A flag a job waits on (bounded, so that a broken scheduler fails instead of hanging).
    struct Gate
    {
        std::atomic<bool> open{false};
        std::atomic<bool> entered{false};

        void Open() { open.store(true); }
        void Pass()
        {
            entered.store(true);
            WaitUntil([this] { return open.load(); }, 40000);
        }
    };

    inline void PassGate(void* gate)
    {
        static_cast<Gate*>(gate)->Pass();
    }

    inline void CountJob(void* counter)
    {
        static_cast<std::atomic<int>*>(counter)->fetch_add(1);
    }

    // Appends a letter to a shared trace, in execution order.
    struct Trace
    {
        std::mutex mutex;
        std::string text;

        void Add(char letter)
        {
            std::lock_guard<std::mutex> lock(mutex);
            text += letter;
        }
        std::string Get()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return text;
        }
    };

    struct TraceStep
    {
        Trace* trace;
        char letter;
    };

    inline void TraceJob(void* step)
    {
        TraceStep* s = static_cast<TraceStep*>(step);
        // Give a wrongly ordered successor a chance to overtake.
        Thread::Sleep(0.001);
        s->trace->Add(s->letter);
    }

    inline std::string CurrentThreadName()
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        return name;
    }
}
