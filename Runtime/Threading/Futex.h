#pragma once

// The futex calls of the thread layer (thread start, wake events): wait while a 32-bit word holds
// a value, wake waiters of a word.
//
// Under ThreadSanitizer a thread blocked in a raw system call does not run an asynchronous
// signal's handler until the call ends, since the sanitizer only knows the calls it intercepts.
// The garbage collector stops the world with such a signal, so a thread registered with it that
// sleeps in a futex wait would make each collection give up. In that build a wait is cut into
// short slices with an intercepted sleep between them, where pending signals are handled.

#include <cstdint>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace futex
{
#if defined(__SANITIZE_THREAD__)
    constexpr bool kSlicedWaits = true;
#else
    constexpr bool kSlicedWaits = false;
#endif

    // Returns when woken, when the word no longer holds expected, after timeout (null: none), or
    // spuriously; callers look at the word again.
    inline void Wait(uint32_t* word, uint32_t expected, const timespec* timeout = nullptr)
    {
        if (!kSlicedWaits)
        {
            syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
            return;
        }
        timespec slice = {0, 2000000}; // 2 ms
        if (timeout != nullptr && (timeout->tv_sec < slice.tv_sec || (timeout->tv_sec == slice.tv_sec && timeout->tv_nsec < slice.tv_nsec)))
            slice = *timeout;
        syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, &slice, nullptr, 0);
        usleep(0);
    }

    inline void Wake(uint32_t* word, int count)
    {
        syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
    }
}
