#pragma once

// Script objects still reachable when a program's tests end hold native records their finalizers
// free: a test program that starts the script runtime includes this header, and the objects are
// collected while the engine is still up, not after (where leak checking counts them as lost).

#include "Platform/Kavrin/Kavrin.h"

#include <gtest/gtest.h>

class CollectScriptObjectsAtExit : public testing::Environment
{
public:
    void TearDown() override
    {
        if (!kavrin_is_initialized())
            return;
        kavrin_gc_collect(0);
        kavrin_gc_run_finalizers();
    }
};

inline testing::Environment* const g_CollectScriptObjectsAtExit = testing::AddGlobalTestEnvironment(new CollectScriptObjectsAtExit);
