#pragma once

// Bounds a threaded test: if the scope is still running after the limit, the process reports
// which test hung and exits, rather than hanging the test run.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class GfxTestWatchdog
{
public:
    explicit GfxTestWatchdog(const char* what, int seconds = 60)
        : m_Thread([this, what, seconds]() {
              std::unique_lock<std::mutex> lock(m_Mutex);
              if (!m_Done.wait_for(lock, std::chrono::seconds(seconds), [this]() { return m_Finished; }))
              {
                  fprintf(stderr, "Timed out after %d s: %s\n", seconds, what);
                  fflush(stderr);
                  std::_Exit(3);
              }
          })
    {
    }
    ~GfxTestWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Finished = true;
        }
        m_Done.notify_all();
        m_Thread.join();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_Finished = false;
    std::thread m_Thread;
};
