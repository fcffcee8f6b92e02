#include "Runtime/Threading/Mutex.h"

#if defined(__SANITIZE_THREAD__)
#include <unistd.h>
#endif

Mutex::Mutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_Mutex);
}

void Mutex::BlockUntilUnlocked()
{
    Lock();
    Unlock();
}

#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer a thread takes a signal only at its next intercepted call, and a thread
// blocked in pthread_mutex_lock makes none until it owns the mutex. The script collector stops the
// attached threads with a signal, and the holder of an engine lock may be the collecting thread
// (the preload thread holds the loading lock while it builds script objects): a thread waiting for
// that lock never answered, and the collection aborted. A held lock is therefore waited for in
// intercepted sleeps; it is then taken with pthread_mutex_lock, which keeps the sanitizer's
// lock-order checks (a lock taken by trylock makes no lock-order edge).
void Mutex::Lock()
{
    while (pthread_mutex_trylock(&m_Mutex) != 0)
        usleep(50);
    pthread_mutex_unlock(&m_Mutex);
    pthread_mutex_lock(&m_Mutex);
}
#endif
