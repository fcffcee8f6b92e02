#pragma once

// What the read-buffer pool tests share: the pools' own timer threads in this process, as the
// kernel lists them by name.

#include "Modules/Video/Public/VideoReadBufferPool.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

inline int CountVideoReadTrimThreads()
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == kVideoReadTrimThreadName)
            ++n;
    }
    return n;
}

// A joined thread may stay listed for a moment after the join returns: true once at most
// `atMost` are listed, false after two seconds.
inline bool WaitForVideoReadTrimThreads(int atMost)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (CountVideoReadTrimThreads() > atMost)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The count a test starts from: the process pool's timer (idle blocks left by earlier tests) is
// ended and threads joined just before are let go, so none of them leaves the list mid-test.
inline int SettledVideoReadTrimThreadCount()
{
    GetVideoReadBufferPool().Shutdown();
    GetVideoReadBufferPool().Reopen();
    WaitForVideoReadTrimThreads(0);
    return CountVideoReadTrimThreads();
}
