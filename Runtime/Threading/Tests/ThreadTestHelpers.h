#pragma once

#include "Runtime/Threading/Thread.h"

#include <atomic>
#include <functional>

namespace threadtest
{
    // Polls until the condition holds, giving the processor away between looks. Returns false
    // when it still does not hold after a generous bound, so a broken lock fails the test
    // instead of hanging it.
    inline bool WaitUntil(const std::function<bool()>& condition, int maxPolls = 20000)
    {
        for (int i = 0; i < maxPolls; ++i)
        {
            if (condition())
                return true;
            Thread::Sleep(0.0005);
        }
        return condition();
    }

    // Runs a callable on an engine Thread.
    class FunctionThread
    {
    public:
        explicit FunctionThread(std::function<void()> function, const char* name = nullptr)
            : m_Function(std::move(function))
        {
            if (name != nullptr)
                m_Thread.SetName(name);
        }

        ~FunctionThread() { m_Thread.WaitForExit(false); }

        bool Start() { return m_Thread.Run(&FunctionThread::Entry, this); }
        void Join() { m_Thread.WaitForExit(false); }
        Thread& GetThread() { return m_Thread; }

    private:
        static void* Entry(void* self)
        {
            static_cast<FunctionThread*>(self)->m_Function();
            return nullptr;
        }

        std::function<void()> m_Function;
        Thread m_Thread;
    };
}
