#pragma once

#include <semaphore.h>

// Counting semaphore of the platform layer. Plain record: Create and Destroy are explicit so
// that it can live in records that are set up in place.
class PlatformSemaphore
{
public:
    // A new semaphore with count 0.
    void Create();
    // Releases the semaphore. Must not run while another thread waits on it.
    void Destroy();
    // Waits without a time limit until the count is positive, then decrements it.
    void WaitForSignal();
    // Decrements the count when it is positive; true when it did.
    bool TryWaitForSignal();
    // Adds one, waking one waiter.
    void Signal();
    // Releases the semaphore and creates a new one with count 0 (drops pending signals).
    void Reset();

private:
    sem_t m_Semaphore;
    bool m_Created = false;
};

// The engine's semaphore: one PlatformSemaphore, created with count 0 and released with
// the object.
class Semaphore
{
public:
    Semaphore() { m_Semaphore.Create(); }
    ~Semaphore() { m_Semaphore.Destroy(); }

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void WaitForSignal() { m_Semaphore.WaitForSignal(); }
    bool TryWaitForSignal() { return m_Semaphore.TryWaitForSignal(); }
    // Adds count permits.
    void Signal(int count = 1);
    void Reset() { m_Semaphore.Reset(); }

private:
    PlatformSemaphore m_Semaphore;
};
