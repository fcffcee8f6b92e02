#include "Runtime/Scripting/ScriptingManagerQueries.h"

#include <atomic>

namespace
{
    // Read from any thread that logs (stack-trace provider), written on the main thread.
    std::atomic<const ScriptingManagerQueries*> g_Queries{nullptr};
}

void SetScriptingManagerQueries(const ScriptingManagerQueries* queries)
{
    g_Queries.store(queries, std::memory_order_release);
}

const ScriptingManagerQueries* GetScriptingManagerQueries()
{
    return g_Queries.load(std::memory_order_acquire);
}
