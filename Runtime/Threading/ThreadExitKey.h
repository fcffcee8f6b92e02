#pragma once

#include <pthread.h>

// Calls a function when a thread that armed it ends, from a thread-specific key's destructor
// rather than a thread_local object's. Arming takes no lock of the dynamic loader: glibc
// registers a thread's thread_local destructors under the loader's lock, which a library being
// opened on another thread holds for tens of milliseconds, so a thread starting (or first
// allocating) during such a load would wait for it.
//
// The function runs after the thread's thread_local destructors, and not for the main thread at
// process exit. Make an instance a function-local static (the key is created by its first user,
// whenever that runs; the key is never deleted).
class ThreadExitKey
{
public:
    explicit ThreadExitKey(void (*atExit)()) noexcept : m_AtExit(atExit)
    {
        m_Valid = pthread_key_create(&m_Key, &RunAtExit) == 0;
    }

    // Arms the calling thread (again, after the function ran for it); false when no key could be
    // made, so that the caller keeps nothing that would need the function.
    bool Arm()
    {
        return m_Valid && pthread_setspecific(m_Key, this) == 0;
    }

private:
    static void RunAtExit(void* self) { static_cast<ThreadExitKey*>(self)->m_AtExit(); }

    void (*m_AtExit)();
    pthread_key_t m_Key = 0;
    bool m_Valid = false;
};
