#pragma once

// The scripting runtime's profiler hook: made once the runtime has started and deleted when it
// shuts down. It carries the "deepprofiling" start-up option, which asks for every script method
// call to be sampled.

class ScriptingProfilerHook
{
public:
    explicit ScriptingProfilerHook(bool deepProfiling) : m_DeepProfiling(deepProfiling) {}

    bool IsDeepProfiling() const { return m_DeepProfiling; }

private:
    bool m_DeepProfiling;
};

// Creates the hook (profiler memory label) from the boot option "deepprofiling"; a second call
// keeps the hook that exists.
void CreateScriptingProfilerHook();
// Deletes the hook; nothing when there is none.
void DeleteScriptingProfilerHook();
// The hook, or null outside the runtime's life.
ScriptingProfilerHook* GetScriptingProfilerHook();
