#pragma once

#include <atomic>
#include <cstdint>

#if defined(__SANITIZE_THREAD__)
#define ZOLVA_ATOMIC_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZOLVA_ATOMIC_TSAN 1
#endif
#endif
#if defined(ZOLVA_ATOMIC_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

// Small helpers over the compiler's atomics, and the 128-bit cell that the lock-free
// containers use in place of load-exclusive/store-exclusive pairs: a {pointer, counter} pair
// updated by one 128-bit compare-exchange is safe against ABA.

// Full memory barrier.
inline void AtomicMemoryBarrier()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Tells the processor that the caller is spinning.
inline void AtomicPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// Two 64-bit words read and written as one.
struct alignas(16) Atomic128Value
{
    uint64_t lo;
    uint64_t hi;

    bool operator==(const Atomic128Value& other) const { return lo == other.lo && hi == other.hi; }
    bool operator!=(const Atomic128Value& other) const { return !(*this == other); }
};

// A 16-byte aligned cell updated with the processor's 128-bit compare-exchange (cmpxchg16b,
// enabled by -mcx16). Every operation is a full barrier; Load is itself a compare-exchange,
// so the cell must be in writable memory.
class alignas(16) Atomic128
{
public:
    constexpr Atomic128() : m_Value(0) {}
    explicit Atomic128(Atomic128Value value) : m_Value(Pack(value)) {}

    Atomic128(const Atomic128&) = delete;
    Atomic128& operator=(const Atomic128&) = delete;

    Atomic128Value Load() const
    {
        // Comparing with 0 and storing 0 leaves the cell unchanged and returns its value.
        return Unpack(__sync_val_compare_and_swap(&m_Value, (unsigned __int128)0, (unsigned __int128)0));
    }

    void Store(Atomic128Value value)
    {
        Exchange(value);
    }

    Atomic128Value Exchange(Atomic128Value value)
    {
        Atomic128Value previous;
        Update(previous, [&](const Atomic128Value&, Atomic128Value& desired) {
            desired = value;
            return true;
        });
        return previous;
    }

    // The high word alone, from one atomic 64-bit read (acquire): a value it held, without the
    // locked exchange of Load, so that threads watching it do not take the line from those
    // changing it.
    uint64_t LoadHigh() const
    {
        const uint64_t* halves = reinterpret_cast<const uint64_t*>(&m_Value);
        const uint64_t high = __atomic_load_n(&halves[1], __ATOMIC_ACQUIRE);
#if defined(ZOLVA_ATOMIC_TSAN)
        // The thread sanitizer tracks the cell's exchanges at its first byte, not at the word
        // read here: the read acquires what they released there, as it does on the processor.
        __tsan_acquire(const_cast<unsigned __int128*>(&m_Value));
#endif
        return high;
    }

    // A first guess of the value from two atomic 64-bit reads, low word first (acquire). The
    // halves may belong to different values; a compare-exchange made with the guess then fails
    // and reports the real value, and no plain read of the shared cell is ever made.
    Atomic128Value LoadHalves() const
    {
        const uint64_t* halves = reinterpret_cast<const uint64_t*>(&m_Value);
        Atomic128Value value;
        value.lo = __atomic_load_n(&halves[0], __ATOMIC_ACQUIRE);
        value.hi = __atomic_load_n(&halves[1], __ATOMIC_ACQUIRE);
        return value;
    }

    // The lock-free update step of every container built on the cell: guess the value with
    // LoadHalves, let compute(observed, desired) derive the new value, compare-exchange, and
    // repeat with the value seen until the exchange succeeds. compute returns false to give
    // up, leaving the cell unchanged. On return observed holds the value that was replaced
    // (true) or the one compute gave up on (false).
    template <class Compute>
    bool Update(Atomic128Value& observed, Compute compute)
    {
        observed = LoadHalves();
        for (;;)
        {
            Atomic128Value desired;
            if (!compute(static_cast<const Atomic128Value&>(observed), desired))
                return false;
            if (CompareExchange(observed, desired))
                return true;
        }
    }

    // Replaces the value with desired when it equals expected. On failure expected receives
    // the value seen.
    bool CompareExchange(Atomic128Value& expected, Atomic128Value desired)
    {
        unsigned __int128 wanted = Pack(expected);
        unsigned __int128 previous = __sync_val_compare_and_swap(&m_Value, wanted, Pack(desired));
        if (previous == wanted)
            return true;
        expected = Unpack(previous);
        return false;
    }

private:
    static unsigned __int128 Pack(Atomic128Value value)
    {
        return ((unsigned __int128)value.hi << 64) | value.lo;
    }
    static Atomic128Value Unpack(unsigned __int128 value)
    {
        Atomic128Value result;
        result.lo = (uint64_t)value;
        result.hi = (uint64_t)(value >> 64);
        return result;
    }

    mutable unsigned __int128 m_Value;
};

static_assert(sizeof(Atomic128) == 16, "Atomic128 must be one 16-byte cell");
static_assert(alignof(Atomic128) == 16, "Atomic128 must be 16-byte aligned");
