#pragma once

// Script objects still reachable when a program's tests end hold native records their finalizers
// free: a test program that starts the script runtime includes this header, and the objects are
// collected while the engine is still up, not after (where leak checking counts them as lost).

#include "Platform/Kavrin/Kavrin.h"

#include <gtest/gtest.h>

#include <thread>

class CollectScriptObjectsAtExit : public testing::Environment
{
public:
    void TearDown() override
    {
        if (!kavrin_is_initialized())
            return;
        // A finalizer can free what kept other objects alive (a coroutine's native record holds its
        // enumerator, and with it a text's tween and generator, until the script's Coroutine is
        // finalized): rounds repeat until one finalizes nothing.
        for (int round = 0; round < 8; ++round)
        {
            CollectOnCleanThread();
            if (kavrin_gc_run_finalizers() == 0)
                break;
        }
    }

private:
    // The collector scans the collecting thread's registers and stack conservatively, and the main
    // thread's still hold words the tests' frames left there; a thread of its own starts clean.
    // The finalizers run on the main thread, as in the player.
    static void CollectOnCleanThread()
    {
        std::thread([] {
            kavrin::Thread* thread = kavrin_thread_attach(kavrin_get_root_domain());
            kavrin_gc_collect(0);
            kavrin_thread_detach(thread);
        }).join();
    }
};

inline testing::Environment* const g_CollectScriptObjectsAtExit = testing::AddGlobalTestEnvironment(new CollectScriptObjectsAtExit);
