/*
 * Wraps a POSIX semaphore shared between the threads of this process, retrying waits that a signal
 * handler interrupts.
 */
#include "Runtime/Threading/Semaphore.h"

#include <cerrno>

void PlatformSemaphore::Create()
{
    sem_init(&m_Semaphore, 0, 0);
    m_Created = true;
}

void PlatformSemaphore::Destroy()
{
    // Makes a second Destroy, or one without a Create, do nothing.
    if (!m_Created)
        return;
    sem_destroy(&m_Semaphore);
    m_Created = false;
}

void PlatformSemaphore::WaitForSignal()
{
    // A signal handler may interrupt the wait; that is not a permit.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

bool PlatformSemaphore::TryWaitForSignal()
{
    int result;
    while ((result = sem_trywait(&m_Semaphore)) != 0 && errno == EINTR)
    {
    }
    // With no permit available, sem_trywait fails with EAGAIN, which ends the loop and gives
    // false.
    return result == 0;
}

void PlatformSemaphore::Signal()
{
    sem_post(&m_Semaphore);
}

void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}

void Semaphore::Signal(int count)
{
    for (int i = 0; i < count; ++i)
        m_Semaphore.Signal();
}
