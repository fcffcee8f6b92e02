/*
 * Keeps two callback lists under one mutex; registering picks a list relative to g_Current, and a
 * run empties the current one and flips the index.
 */
#include "Runtime/GfxDevice/GfxEndOfFrame.h"

#include <mutex>
#include <vector>

namespace
{
    std::mutex g_Mutex;
    std::vector<std::function<void()>> g_Lists[2];
    int g_Current = 0;
}

void RegisterEndOfFrameCallback(std::function<void()> callback, bool nextFrame)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Lists[nextFrame ? 1 - g_Current : g_Current].push_back(std::move(callback));
}

void RunEndOfFrameCallbacks()
{
    std::vector<std::function<void()>> run;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        run.swap(g_Lists[g_Current]);
        g_Current = 1 - g_Current;
    }
    // Runs outside the lock, so a callback may itself register another without deadlocking on
    // g_Mutex.
    for (auto& callback : run)
        callback();
}

int GetPendingEndOfFrameCallbackCount()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    return (int)(g_Lists[0].size() + g_Lists[1].size());
}
