#pragma once

// A test program that starts the script runtime includes this header. When its tests have ended
// (after the last repetition, before the test main shuts the engine down) the script objects
// nothing holds are collected and finalized, then every one still alive is finalized too: those a
// script static, a handle or a native global holds. Their finalizers give back the native records
// the objects own while the engine is still up, instead of leaving them for leak checking to
// count as lost.

#include "Runtime/Scripting/ScriptingRuntime.h"

#include <gtest/gtest.h>

class CollectScriptObjectsAtExit : public testing::EmptyTestEventListener
{
public:
    void OnTestProgramEnd(const testing::UnitTest&) override { ScriptingFinalizeAllObjects(); }
};

inline testing::TestEventListener* const g_CollectScriptObjectsAtExit = [] {
    testing::TestEventListener* listener = new CollectScriptObjectsAtExit;
    testing::UnitTest::GetInstance()->listeners().Append(listener);
    return listener;
}();
