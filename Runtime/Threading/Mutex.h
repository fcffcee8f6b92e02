#pragma once

#include <pthread.h>

// Recursive mutex: the same thread may lock it again and must unlock it as often.
class Mutex
{
public:
    // Scoped lock: locks on construction, unlocks on destruction.
    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(&mutex) { m_Mutex->Lock(); }
        ~AutoLock() { m_Mutex->Unlock(); }

        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        Mutex* m_Mutex;
    };

    Mutex();
    ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

#if defined(__SANITIZE_THREAD__)
    void Lock();
#else
    void Lock() { pthread_mutex_lock(&m_Mutex); }
#endif
    void Unlock() { pthread_mutex_unlock(&m_Mutex); }
    // True when the lock was obtained without waiting.
    bool TryLock() { return pthread_mutex_trylock(&m_Mutex) == 0; }
    // Waits until another thread has left the critical section.
    void BlockUntilUnlocked();

private:
    pthread_mutex_t m_Mutex;
};
