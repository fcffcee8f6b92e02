/*
 * Exercises the locks, semaphores, 128-bit atomic cell, wake event and thread-specific values from
 * more than one thread. A test typically starts FunctionThread bodies that capture its locals by
 * reference, reports through atomics, and joins the threads before those locals go out of scope.
 * Progress that must happen is usually polled with WaitUntil, while a short sleep gives something
 * that must not happen the time to show itself. Several tests release blocked threads even after a
 * failed expectation, so that the joins can finish.
 */
#include "Runtime/Threading/Atomic.h"
#include "Runtime/Threading/LightweightSemaphore.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/ReadWriteLock.h"
#include "Runtime/Threading/ReadWriteSpinLock.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/SimpleLock.h"
#include "Runtime/Threading/ThreadSpecificValue.h"
#include "Runtime/Threading/Tests/ThreadTestHelpers.h"
#include "Runtime/Threading/WakeEvent.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using threadtest::FunctionThread;
using threadtest::WaitUntil;

// ---------------------------------------------------------------- Mutex

TEST(Mutex, IsRecursiveForItsOwnerAndExclusiveForOthers)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock()); // the owner may lock again

    // Starts at -1, which neither outcome stores, so reading 0 after the first join proves that
    // the thread ran and was refused.
    std::atomic<int> otherGotIt(-1);
    FunctionThread other([&] {
        // TryLock instead of Lock keeps the join from hanging while the main thread holds the
        // mutex. If it does succeed, the same thread has to unlock, because ownership is per
        // thread.
        bool got = mutex.TryLock();
        if (got)
            mutex.Unlock();
        otherGotIt = got ? 1 : 0;
    });
    ASSERT_TRUE(other.Start());
    other.Join();
    EXPECT_EQ(0, otherGotIt.load());

    // One unlock is not enough: it was locked twice.
    mutex.Unlock();
    FunctionThread second([&] {
        bool got = mutex.TryLock();
        if (got)
            mutex.Unlock();
        otherGotIt = got ? 1 : 0;
    });
    ASSERT_TRUE(second.Start());
    second.Join();
    EXPECT_EQ(0, otherGotIt.load());

    // This balances the second of the two locks, so the mutex is free and the third thread's
    // attempt has to succeed.
    mutex.Unlock();
    FunctionThread third([&] {
        bool got = mutex.TryLock();
        if (got)
            mutex.Unlock();
        otherGotIt = got ? 1 : 0;
    });
    ASSERT_TRUE(third.Start());
    third.Join();
    EXPECT_EQ(1, otherGotIt.load());
}

TEST(Mutex, AutoLockUnlocksWhenItsScopeEnds)
{
    Mutex mutex;
    {
        Mutex::AutoLock lock(mutex);
        // Taking a second AutoLock in the same scope relies on the mutex being recursive. Both
        // destructors must unlock: if one did not, the mutex would still be held and the other
        // thread would store 0.
        Mutex::AutoLock again(mutex);
    }
    std::atomic<int> got(-1);
    FunctionThread other([&] {
        bool ok = mutex.TryLock();
        if (ok)
            mutex.Unlock();
        got = ok;
    });
    ASSERT_TRUE(other.Start());
    other.Join();
    EXPECT_EQ(1, got.load());
}

TEST(Mutex, BlockUntilUnlockedReturnsOnlyAfterTheHolderLeft)
{
    Mutex mutex;
    Semaphore held, release;
    std::atomic<bool> holderLeft(false);
    std::atomic<bool> waiterSawHolderLeft(false);

    FunctionThread holder([&] {
        mutex.Lock();
        // Signalled only after the lock is taken, so the waiter cannot reach BlockUntilUnlocked
        // while the mutex is still free and return at once.
        held.Signal();
        release.WaitForSignal();
        // Set before the unlock: a waiter that returns because of that unlock must then read true,
        // and one that returned too early reads false.
        holderLeft = true;
        mutex.Unlock();
    });
    FunctionThread waiter([&] {
        held.WaitForSignal();
        mutex.BlockUntilUnlocked();
        waiterSawHolderLeft = holderLeft.load();
    });
    ASSERT_TRUE(holder.Start());
    ASSERT_TRUE(waiter.Start());
    Thread::Sleep(0.02); // give the waiter time to block
    release.Signal();
    waiter.Join();
    holder.Join();
    EXPECT_TRUE(waiterSawHolderLeft.load());
}

// ---------------------------------------------------------------- Semaphores

TEST(Semaphore, CountsSignalsAndResetDropsPendingOnes)
{
    Semaphore semaphore;
    EXPECT_FALSE(semaphore.TryWaitForSignal());
    semaphore.Signal();
    // Adds 2 to the 1 already pending. The two tries and the blocking wait below use up all 3, so
    // that wait returns at once and the last try fails.
    semaphore.Signal(2);
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    semaphore.WaitForSignal();
    EXPECT_FALSE(semaphore.TryWaitForSignal());

    semaphore.Signal(5);
    semaphore.Reset();
    EXPECT_FALSE(semaphore.TryWaitForSignal());
}

TEST(Semaphore, PlatformSemaphoreWakesAWaiterOnAnotherThread)
{
    PlatformSemaphore semaphore;
    // This type is set up and released by explicit calls. Create comes before the waiter starts,
    // and Destroy only after the join, when no thread can still be waiting on it.
    semaphore.Create();
    std::atomic<int> woken(0);
    FunctionThread waiter([&] {
        semaphore.WaitForSignal();
        woken++;
    });
    ASSERT_TRUE(waiter.Start());
    Thread::Sleep(0.01);
    EXPECT_EQ(0, woken.load());
    semaphore.Signal();
    waiter.Join();
    EXPECT_EQ(1, woken.load());
    semaphore.Destroy();
    semaphore.Destroy(); // a second release is harmless
}

TEST(LightweightSemaphore, PermitsAreCappedAtTheMaximum)
{
    // The arguments are the starting count and the maximum. Signalling 5 therefore leaves 2
    // permits, which one try and one blocking wait use up.
    LightweightSemaphore semaphore(0, 2);
    semaphore.Signal(5);
    EXPECT_EQ(2, semaphore.GetCount());
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    semaphore.WaitForSignal();
    EXPECT_FALSE(semaphore.TryWaitForSignal());
    EXPECT_EQ(0, semaphore.GetCount());

    // Zero and negative amounts leave the count alone; if -3 were added, the count would look as
    // though three threads were waiting.
    semaphore.Signal(0);
    semaphore.Signal(-3);
    EXPECT_EQ(0, semaphore.GetCount());

    LightweightSemaphore unbounded;
    // This fills the count to the largest 32-bit signed value, so the next signal has to be capped
    // instead of added.
    unbounded.Signal(0x7FFFFFFF);
    unbounded.Signal(10); // would wrap a 32-bit count
    EXPECT_EQ(0x7FFFFFFF, unbounded.GetCount());
}

TEST(LightweightSemaphore, SignalReleasesExactlyAsManyWaitersAsItHasPermits)
{
    LightweightSemaphore semaphore(0, 2);
    std::atomic<int> released(0);
    std::vector<std::unique_ptr<FunctionThread>> waiters;
    for (int i = 0; i < 3; ++i)
    {
        waiters.emplace_back(new FunctionThread([&] {
            semaphore.WaitForSignal();
            released++;
        }));
        ASSERT_TRUE(waiters.back()->Start());
    }
    // A count below zero is the number of waiting threads. Waiting for -3 makes sure all three
    // have registered before the signal, so the sums below start from a known value.
    EXPECT_TRUE(WaitUntil([&] { return semaphore.GetCount() == -3; }));

    // -3 + 2 = -1: two waiters are released.
    semaphore.Signal(2);
    EXPECT_TRUE(WaitUntil([&] { return released.load() == 2; }));
    // The count alone would not show a third thread released by mistake; the pause gives such a
    // thread time to raise released to 3.
    Thread::Sleep(0.01);
    EXPECT_EQ(2, released.load());
    EXPECT_EQ(-1, semaphore.GetCount());

    // -1 + 5 would be 4, capped at 2: one waiter released, two permits left.
    semaphore.Signal(5);
    EXPECT_TRUE(WaitUntil([&] { return released.load() == 3; }));
    EXPECT_EQ(2, semaphore.GetCount());
    if (released.load() < 3)
        semaphore.Signal(3); // a failed expectation must not leave waiters behind
    for (auto& waiter : waiters)
        waiter->Join();
}

// ---------------------------------------------------------------- SimpleLock

TEST(SimpleLock, IsNotRecursiveASecondLockFromTheOwnerBlocks)
{
    SimpleLock lock;
    std::atomic<int> stage(0);
    FunctionThread owner([&] {
        lock.Lock();
        stage = 1;
        lock.Lock(); // blocks until someone unlocks
        stage = 2;
        lock.Unlock();
    });
    ASSERT_TRUE(owner.Start());
    ASSERT_TRUE(WaitUntil([&] { return stage.load() == 1; }));
    Thread::Sleep(0.02);
    EXPECT_EQ(1, stage.load());
    // The main thread never took this lock, yet its unlock ends the owner's first hold. The
    // owner's own unlock then ends the second, so the lock is free again after the join.
    lock.Unlock(); // releases the first hold; the second Lock gets through
    owner.Join();
    EXPECT_EQ(2, stage.load());

    // Uncontended it takes and gives back without the semaphore.
    lock.Lock();
    lock.Unlock();
}

// ---------------------------------------------------------------- ReadWriteSpinLock

TEST(ReadWriteSpinLock, CounterShowsReadersAndTheWriterMark)
{
    ReadWriteSpinLock lock;
    EXPECT_EQ(0u, lock.GetCounter());
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(2u, lock.GetCounter());
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(0u, lock.GetCounter());
    lock.WriteLock();
    // With a writer inside, the counter holds kWriterMark, which is 2^32 - 15. That cannot be
    // confused with the small values that count readers, such as the 2 above.
    EXPECT_EQ(4294967281u, lock.GetCounter());
    lock.WriteUnlock();
    EXPECT_EQ(0u, lock.GetCounter());
}

TEST(ReadWriteSpinLock, ReaderWaitsForTheWriterAndWriterWaitsForReaders)
{
    ReadWriteSpinLock lock;
    lock.WriteLock();
    std::atomic<bool> readerIn(false);
    FunctionThread reader([&] {
        lock.ReadLock();
        readerIn = true;
        lock.ReadUnlock();
    });
    ASSERT_TRUE(reader.Start());
    Thread::Sleep(0.02);
    EXPECT_FALSE(readerIn.load());
    // The counter still equals the writer mark, so a reader that is waiting adds nothing to it.
    EXPECT_EQ(ReadWriteSpinLock::kWriterMark, lock.GetCounter());
    lock.WriteUnlock();
    reader.Join();
    EXPECT_TRUE(readerIn.load());

    lock.ReadLock();
    std::atomic<bool> writerIn(false);
    FunctionThread writer([&] {
        lock.WriteLock();
        writerIn = true;
        lock.WriteUnlock();
    });
    ASSERT_TRUE(writer.Start());
    Thread::Sleep(0.02);
    EXPECT_FALSE(writerIn.load());
    // The last reader leaving is what lets the writer in. It has to happen before the join, which
    // would otherwise wait for a writer that is waiting for this thread.
    lock.ReadUnlock();
    writer.Join();
    EXPECT_TRUE(writerIn.load());
    EXPECT_EQ(0u, lock.GetCounter());
}

// ---------------------------------------------------------------- ReadWriteLock

TEST(ReadWriteLock, StateFieldsFollowReadersWritersAndWaitingReaders)
{
    // The 64-bit state packs three counts: readers inside from bit 0, waiting readers from bit 21
    // and writers from bit 42. Two readers with one writer waiting give 2 + 2^42. These constants
    // repeat the lock's layout and must change with it.
    const uint64_t reader = 1;
    const uint64_t waitingReader = 1ull << 21;
    const uint64_t writer = 1ull << 42;

    ReadWriteLock lock;
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(2 * reader, lock.GetState());

    // 0 means the writer is not in yet, 1 that it holds the lock, and 2 that it is about to leave.
    // The sleep between 1 and 2 leaves time for a reader admitted too early to record 1.
    std::atomic<int> writerStage(0);
    FunctionThread writerThread([&] {
        lock.WriteLock();
        writerStage = 1;
        Thread::Sleep(0.02);
        writerStage = 2;
        lock.WriteUnlock();
    });
    ASSERT_TRUE(writerThread.Start());
    // Expectations below do not stop the test, so that the locks are always released.
    EXPECT_TRUE(WaitUntil([&] { return lock.GetState() == 2 * reader + writer; }));
    EXPECT_EQ(0, writerStage.load());

    // A reader arriving while a writer waits queues behind it.
    std::atomic<int> lateReaderSawWriterStage(-1);
    FunctionThread lateReader([&] {
        lock.ReadLock();
        lateReaderSawWriterStage = writerStage.load();
        lock.ReadUnlock();
    });
    ASSERT_TRUE(lateReader.Start());
    EXPECT_TRUE(WaitUntil([&] { return lock.GetState() == 2 * reader + waitingReader + writer; }));

    lock.ReadUnlock();
    // One of the two readers has left, so only the lowest field drops, from 2 to 1. The writer has
    // to stay out until that field reaches 0.
    EXPECT_EQ(reader + waitingReader + writer, lock.GetState());
    EXPECT_EQ(0, writerStage.load());
    lock.ReadUnlock(); // the last reader lets the writer in

    writerThread.Join();
    lateReader.Join();
    // The queued reader ran only after the writer had finished.
    EXPECT_EQ(2, lateReaderSawWriterStage.load());
    EXPECT_EQ(0u, lock.GetState());
}

TEST(ReadWriteLock, ReadersShareTheLock)
{
    ReadWriteLock lock;
    // Each reader signals inside once it has the lock and then stays there until leave is
    // signalled, which happens only after both have arrived. The state can thus be read while both
    // hold the lock.
    Semaphore inside, leave;
    FunctionThread first([&] {
        lock.ReadLock();
        inside.Signal();
        leave.WaitForSignal();
        lock.ReadUnlock();
    });
    FunctionThread second([&] {
        lock.ReadLock();
        inside.Signal();
        leave.WaitForSignal();
        lock.ReadUnlock();
    });
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    // Both are inside at once; an exclusive lock would never get here.
    inside.WaitForSignal();
    inside.WaitForSignal();
    EXPECT_EQ(2u, lock.GetState());
    leave.Signal(2);
    first.Join();
    second.Join();
    EXPECT_EQ(0u, lock.GetState());
}

TEST(ReadWriteLock, WritersTakeTurns)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<bool> secondIn(false);
    FunctionThread second([&] {
        lock.WriteLock();
        secondIn = true;
        lock.WriteUnlock();
    });
    ASSERT_TRUE(second.Start());
    // The writer field counts the holder and the waiting writer alike, so one of each gives 2 in
    // the bits from 42 up. Seeing it proves that the second thread has queued.
    EXPECT_TRUE(WaitUntil([&] { return lock.GetState() == 2ull << 42; }));
    EXPECT_FALSE(secondIn.load());
    lock.WriteUnlock();
    second.Join();
    EXPECT_TRUE(secondIn.load());
    EXPECT_EQ(0u, lock.GetState());
}

// ---------------------------------------------------------------- Contention

namespace
{
    // Pairs a lock with its lock and unlock calls, so that one routine can drive types that share
    // no base class. The callables may refer to the lock by reference, which then has to outlive
    // the run.
    struct LockUnderTest
    {
        const char* name;
        std::function<void()> lock;
        std::function<void()> unlock;
    };

    // Threads add to two plain counters inside the lock; any lost update or overlap shows.
    void RunContention(const LockUnderTest& lockUnderTest, int threads, int iterations)
    {
        // Deliberately not atomic: only the lock under test protects them, so a failure to exclude
        // other threads can show up as a missing increment.
        int64_t a = 0, b = 0;
        std::atomic<int> overlaps(0);
        std::atomic<int> inside(0);
        std::vector<std::unique_ptr<FunctionThread>> workers;
        for (int t = 0; t < threads; ++t)
        {
            workers.emplace_back(new FunctionThread([&] {
                for (int i = 0; i < iterations; ++i)
                {
                    lockUnderTest.lock();
                    // fetch_add returns the previous value, so anything but 0 means another thread
                    // was inside at the same moment.
                    if (inside.fetch_add(1) != 0)
                        overlaps++;
                    a++;
                    b += 2;
                    // Must come before the unlock. Done after it, the next owner could enter,
                    // still find 1 here and count an overlap that never happened.
                    inside.fetch_sub(1);
                    lockUnderTest.unlock();
                }
            }));
            ASSERT_TRUE(workers.back()->Start());
        }
        for (auto& worker : workers)
            worker->Join();
        // With 4 threads and 5000 iterations a must be 20000 and b 40000. The plain reads are fine
        // here because every worker has been joined.
        EXPECT_EQ((int64_t)threads * iterations, a) << lockUnderTest.name;
        EXPECT_EQ(2 * (int64_t)threads * iterations, b) << lockUnderTest.name;
        EXPECT_EQ(0, overlaps.load()) << lockUnderTest.name;
    }
}

TEST(Locks, NoUpdateIsLostUnderContention)
{
    Mutex mutex;
    SimpleLock simpleLock;
    ReadWriteSpinLock spinLock;
    ReadWriteLock rwLock;
    const LockUnderTest locks[] =
    {
        { "Mutex", [&] { mutex.Lock(); }, [&] { mutex.Unlock(); } },
        { "SimpleLock", [&] { simpleLock.Lock(); }, [&] { simpleLock.Unlock(); } },
        { "ReadWriteSpinLock", [&] { spinLock.WriteLock(); }, [&] { spinLock.WriteUnlock(); } },
        { "ReadWriteLock", [&] { rwLock.WriteLock(); }, [&] { rwLock.WriteUnlock(); } },
    };
    // The locks run one after the other, each with its own fresh counters, and the name in the
    // messages tells which one failed.
    for (const LockUnderTest& l : locks)
        RunContention(l, 4, 5000);
}

// ---------------------------------------------------------------- Atomic128

TEST(Atomic128, CompareExchangeSucceedsOnlyOnTheWholeValue)
{
    Atomic128 cell(Atomic128Value{ 1, 2 });
    // Only the high half differs from the cell. The failed exchange writes the current value {1,
    // 2} back into expected, which is why the identical second call succeeds.
    Atomic128Value expected = { 1, 3 };
    EXPECT_FALSE(cell.CompareExchange(expected, Atomic128Value{ 5, 6 }));
    EXPECT_EQ(1u, expected.lo);
    EXPECT_EQ(2u, expected.hi);
    EXPECT_TRUE(cell.CompareExchange(expected, Atomic128Value{ 5, 6 }));
    EXPECT_TRUE(cell.Load() == (Atomic128Value{ 5, 6 }));

    // A half with all bits set, first the low and then the high one, checks that each keeps its
    // full 64 bits.
    Atomic128Value old = cell.Exchange(Atomic128Value{ ~0ull, 7 });
    EXPECT_TRUE(old == (Atomic128Value{ 5, 6 }));
    cell.Store(Atomic128Value{ 8, ~0ull });
    EXPECT_TRUE(cell.Load() == (Atomic128Value{ 8, ~0ull }));
}

TEST(Atomic128, ConcurrentUpdatesAreNeverTorn)
{
    // The cell has to start as {0, 0}, which already satisfies the rule the threads check: the
    // high half is three times the low half. A load that mixes halves of two different updates
    // breaks it.
    Atomic128 cell;
    const int threads = 4;
    const int iterations = 20000;
    std::atomic<int> torn(0);
    std::vector<std::unique_ptr<FunctionThread>> workers;
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back(new FunctionThread([&] {
            for (int i = 0; i < iterations; ++i)
            {
                Atomic128Value seen = cell.Load();
                if (seen.hi != seen.lo * 3)
                    torn++;
                for (;;)
                {
                    // A failed exchange refreshes seen with the current value, so the retry builds
                    // on that value without another load.
                    Atomic128Value next = { seen.lo + 1, (seen.lo + 1) * 3 };
                    if (cell.CompareExchange(seen, next))
                        break;
                }
            }
        }));
        ASSERT_TRUE(workers.back()->Start());
    }
    for (auto& worker : workers)
        worker->Join();
    Atomic128Value final = cell.Load();
    // 4 threads times 20000 updates, each adding 1 to the low half, end at 80000 and 240000.
    EXPECT_EQ((uint64_t)threads * iterations, final.lo);
    EXPECT_EQ(3 * (uint64_t)threads * iterations, final.hi);
    EXPECT_EQ(0, torn.load());
}

// The shared update step: the value a successful update replaced is always a whole value
// (a torn guess never reaches the cell), no increment is lost, and giving up changes nothing.
TEST(Atomic128, UpdateReplacesOnlyWholeValuesAndGivingUpChangesNothing)
{
    Atomic128 cell;
    const int threads = 4;
    const int iterations = 20000;
    std::atomic<int> tornReplaced(0);
    std::vector<std::unique_ptr<FunctionThread>> workers;
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back(new FunctionThread([&] {
            for (int i = 0; i < iterations; ++i)
            {
                Atomic128Value replaced;
                // The callback computes desired from seen alone and keeps no state, so Update can
                // call it again with a newer value if another thread gets in first.
                cell.Update(replaced, [](const Atomic128Value& seen, Atomic128Value& desired) {
                    desired.lo = seen.lo + 1;
                    desired.hi = ~desired.lo;
                    return true;
                });
                // Each written value has a high half that is the complement of its low half. The
                // starting {0, 0} does not, so the update that replaces it is let through.
                if (replaced.hi != ~replaced.lo && !(replaced.lo == 0 && replaced.hi == 0))
                    tornReplaced++;
            }
        }));
        ASSERT_TRUE(workers.back()->Start());
    }
    for (auto& worker : workers)
        worker->Join();
    EXPECT_EQ(0, tornReplaced.load());
    const uint64_t total = (uint64_t)threads * iterations;
    EXPECT_TRUE(cell.Load() == (Atomic128Value{ total, ~total }));

    Atomic128Value seen;
    int calls = 0;
    // Returning false abandons the update even though desired was filled in: {1, 1} must not reach
    // the cell, while seen still receives the current value.
    EXPECT_FALSE(cell.Update(seen, [&](const Atomic128Value&, Atomic128Value& desired) {
        ++calls;
        desired = Atomic128Value{ 1, 1 };
        return false;
    }));
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(seen == (Atomic128Value{ total, ~total }));
    EXPECT_TRUE(cell.Load() == (Atomic128Value{ total, ~total }));
}

// ---------------------------------------------------------------- WakeEvent

namespace
{
    // Sleeps on the event until the turn counter says it is this side's turn.
    void SleepUntilTurn(WakeEvent& event, std::atomic<int>& turn, int wanted, std::atomic<bool>& abandon)
    {
        while (turn.load() != wanted && !abandon.load())
        {
            const uint32_t epoch = event.PrepareToSleep();
            // The condition is tested again after the sleep is announced, because the turn may
            // have changed since the loop test and the wake for it may have found no sleeper. Each
            // PrepareToSleep is followed by exactly one CancelSleep or Sleep, which keeps the
            // sleeper count right.
            if (turn.load() == wanted || abandon.load())
                event.CancelSleep();
            else
                event.Sleep(epoch);
        }
    }
}

// Two threads hand a turn back and forth, each sleeping on the event whenever it is not its
// turn, so every hand-over races with the other side's announcement of its sleep: a lost
// wake-up leaves both asleep and fails the bounded wait.
TEST(WakeEvent, HandingTurnsBackAndForthNeverLosesAWakeUp)
{
    const int kTurns = 20000;
    WakeEvent event;
    std::atomic<int> turn(0);
    std::atomic<bool> abandon(false);
    std::atomic<int> done(0);
    // One side takes the even turns and the other the odd ones. Turn i stores i + 1, so the last
    // one, 19999, leaves the counter at 20000.
    auto side = [&](int parity) {
        for (int i = parity; i < kTurns; i += 2)
        {
            SleepUntilTurn(event, turn, i, abandon);
            if (abandon.load())
                return;
            // The turn is stored before the wake; in the other order the woken side could still
            // see the old turn, go back to sleep and never be woken again. Waking one is enough,
            // as only one other thread sleeps here.
            turn.store(i + 1);
            event.Wake(1);
        }
        done.fetch_add(1);
    };
    FunctionThread even([&] { side(0); });
    FunctionThread odd([&] { side(1); });
    ASSERT_TRUE(even.Start());
    ASSERT_TRUE(odd.Start());
    const bool finished = WaitUntil([&] { return done.load() == 2; }, 60000);
    EXPECT_TRUE(finished) << "stuck at turn " << turn.load();
    if (!finished)
    {
        // Set before the wakes, so that a side that wakes up sees it and leaves its loop. The
        // wakes are repeated until no sleeper is counted.
        abandon.store(true);
        while (!WaitUntil([&] { return event.GetSleeperCount() == 0; }, 10))
            event.WakeAll();
    }
    even.Join();
    odd.Join();
    EXPECT_EQ(kTurns, turn.load());
}

TEST(WakeEvent, WakeAllReleasesEverySleeperAndWakeWithoutSleepersDoesNothing)
{
    WakeEvent event;
    event.Wake(3); // nobody asleep: nothing to do, and nothing is remembered
    // Announcing a sleep already counts as a sleeper, and CancelSleep takes it back without the
    // thread ever having slept.
    const uint32_t epoch = event.PrepareToSleep();
    EXPECT_EQ(1, event.GetSleeperCount());
    event.CancelSleep();
    EXPECT_EQ(0, event.GetSleeperCount());

    std::atomic<bool> released(false);
    std::atomic<int> woken(0);
    std::vector<std::unique_ptr<FunctionThread>> sleepers;
    for (int t = 0; t < 3; ++t)
    {
        sleepers.emplace_back(new FunctionThread([&] {
            while (!released.load())
            {
                const uint32_t e = event.PrepareToSleep();
                if (released.load())
                    event.CancelSleep();
                else
                    event.Sleep(e);
            }
            woken.fetch_add(1);
        }));
        ASSERT_TRUE(sleepers.back()->Start());
    }
    // The count rises at the announcement, so a thread counted here may still be on its way into
    // Sleep when the wake comes. The epoch it passes to Sleep ties it to the moment of its
    // announcement.
    EXPECT_TRUE(WaitUntil([&] { return event.GetSleeperCount() == 3; }));
    EXPECT_EQ(0, woken.load());
    // Stored before the wake for the same reason as a turn: a thread woken while this is still
    // false would loop and sleep again.
    released.store(true);
    event.WakeAll();
    EXPECT_TRUE(WaitUntil([&] { return woken.load() == 3; }));
    // A rescue for a broken wake, so that the joins below cannot hang.
    while (woken.load() != 3)
        event.WakeAll();
    for (auto& sleeper : sleepers)
        sleeper->Join();
    EXPECT_EQ(0, event.GetSleeperCount());
    (void)epoch;
}

// ---------------------------------------------------------------- Thread-specific values

TEST(ThreadSpecificValue, EachThreadSeesItsOwnValueAndRecreateDropsThem)
{
    ThreadSpecificValue<int> value;
    int mine = 1;
    int theirs = 2;
    EXPECT_EQ(nullptr, value.Get());
    value = &mine;
    // Starts as &mine, so the null expected later can only come from the other thread's own read,
    // and a value shared between threads would show as &mine.
    std::atomic<int*> seenByOther(&mine);
    std::atomic<int*> otherAfterSet(nullptr);
    FunctionThread other([&] {
        seenByOther = value.Get();
        value = &theirs;
        otherAfterSet = value.Get();
    });
    ASSERT_TRUE(other.Start());
    other.Join();
    EXPECT_EQ(nullptr, seenByOther.load());
    EXPECT_EQ(&theirs, otherAfterSet.load());
    // The other thread's assignment must not have touched this thread's value.
    EXPECT_EQ(&mine, value.Get());

    // Only pointers are stored, so dropping them leaves the pointed-to integers, which are locals
    // of this test, as they were.
    value.Recreate();
    EXPECT_EQ(nullptr, value.Get());
}
