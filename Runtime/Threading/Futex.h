#pragma once

// The futex calls of the thread layer (thread start, wake events): wait while a 32-bit word holds
// a value, wake waiters of a word, and size the process's futex hash for its threads.
//
// Under ThreadSanitizer a thread blocked in a raw system call does not run an asynchronous
// signal's handler until the call ends, since the sanitizer only knows the calls it intercepts.
// The garbage collector stops the world with such a signal, so a thread registered with it that
// sleeps in a futex wait would make each collection give up. In that build a wait is cut into
// short slices with an intercepted sleep between them, where pending signals are handled.

#include <cstdint>
#include <ctime>
#include <linux/futex.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// The private futex hash control of Linux 6.17 and later; older headers lack the names.
#ifndef PR_FUTEX_HASH
#define PR_FUTEX_HASH 78
#define PR_FUTEX_HASH_SET_SLOTS 1
#define PR_FUTEX_HASH_GET_SLOTS 2
#endif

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

    // The kernel's futex hash control: prctl(PR_FUTEX_HASH, option, slots), replaceable in tests.
    typedef int (*HashControl)(int option, unsigned long slots);

    inline int SystemHashControl(int option, unsigned long slots)
    {
        return prctl(PR_FUTEX_HASH, option, slots, 0, 0);
    }

    // Gives the process a private futex hash of 1024 buckets (64 KB of kernel memory), or of the
    // most the kernel grants below that, when it has none yet; returns the buckets made (0:
    // none). The kernel makes one at the process's second thread with 4 buckets a processor (64
    // on 15 of them) and grows it with the threads, but a thread waking or waiting locks the
    // bucket of its word: with the player's 68 threads in 64 buckets, 8 of 59 runs had the
    // driver's rasterizer threads contend on a bucket the engine's words shared, and spend twice
    // their kernel time. Made while the process has one thread, the hash costs a moment;
    // replacing one in use waits for a grace period (16 to 28 ms measured), so a hash already
    // there is kept, as it is by a kernel without the control.
    inline unsigned SizeHashBeforeThreads(HashControl control = SystemHashControl)
    {
        if (control(PR_FUTEX_HASH_GET_SLOTS, 0) != 0)
            return 0;
        for (unsigned buckets = 1024; buckets >= 16; buckets /= 2)
            if (control(PR_FUTEX_HASH_SET_SLOTS, buckets) == 0)
                return buckets;
        return 0;
    }
}
