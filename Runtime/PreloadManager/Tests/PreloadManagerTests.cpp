/*
 * Drives a preload manager through frames, blocking completion and stopping, using scripted
 * operations whose background part, integration and activation can each be held or let go.
 * Operations write "run" and "finish" entries to a shared journal, and the tests read order and
 * progress from it. Budgets are measured on a fake clock that moves only when an integration
 * charges its cost, while waits for the thread use real time with a deadline. Each fixture test
 * gets its own manager and keeps one reference per operation, so operations can still be inspected
 * after the manager has let go of them. The last test checks the coroutine callback of an
 * operation without a manager.
 */
#include "Runtime/PreloadManager/PreloadManager.h"

#include "Runtime/GfxDevice/AsyncUploadManager.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // The fake clock the budget reads (nanosecond ticks).
    std::atomic<uint64_t> gFakeNow{1000000000ull};
    // Time stands still between calls, so a slow machine cannot use up a frame's budget and change
    // how many operations complete.
    uint64_t FakeTicks() { return gFakeNow.load(); }
    // One tick is a nanosecond, so a cost of 3 ms adds 3,000,000 ticks.
    void AdvanceMs(int ms) { gFakeNow += (uint64_t)ms * 1000000ull; }

    // Entries come from two threads, "run" from the preload thread and "finish" from the main
    // thread, so each access takes the lock.
    struct Journal
    {
        std::mutex mutex;
        std::vector<std::string> entries;
        void Add(const std::string& entry)
        {
            std::lock_guard<std::mutex> lock(mutex);
            entries.push_back(entry);
        }
        // Returns a copy, so the caller can compare or iterate it while the preload thread goes on
        // adding entries.
        std::vector<std::string> Get()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return entries;
        }
    };

    // An operation with a switch for each decision the manager asks it about. The defaults
    // describe one that runs straight through; a test changes only the switch it is about, and
    // does so before queueing unless the change itself is the event under test.
    class TestOperation : public PreloadManagerOperation
    {
    public:
        TestOperation(std::string name, Journal& journal, int priority = 0)
            : PreloadManagerOperation(kMemTempAlloc), m_Name(std::move(name)), m_Journal(journal)
        {
            SetPriority(priority);
        }

        void RunOnPreloadThread() override
        {
            // Written before the gate is looked at, so a journal entry proves that the thread has
            // taken the operation, even while its background part is still held.
            m_Journal.Add("run " + m_Name);
            // Bounded waits: a test that forgets to open the gate still ends.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (m_Gate.load() == 0 && std::chrono::steady_clock::now() < deadline)
            {
                // The cancel request is polled inside the wait, as a long background part is
                // expected to do. With the switch off, only the gate or the deadline ends the
                // loop.
                if (m_HonoursCancel && IsCancelRequested())
                    break;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        bool IntegrateWithinBudget(int budgetMs) override
        {
            if (m_HoldIntegration.load())
                return false;
            // The budget argument is ignored: the whole cost is charged to the fake clock in one
            // go, so the manager notices an overrun only when it checks between operations.
            AdvanceMs(m_IntegrateCostMs);
            return true;
        }
        void FinishOnMainThread() override { m_Journal.Add("finish " + m_Name); }
        bool GetAllowSceneActivation() override { return m_AllowActivation; }
        void SetAllowSceneActivation(bool allow) override { m_AllowActivation = allow; }
        bool AllowsNextBeforeIntegration() override { return m_AllowsNext; }
        bool DemandsImmediateCompletion() override { return m_DemandsImmediate; }
        core::string GetDescription() override { return core::string(m_Name.c_str()); }

        std::string m_Name;
        Journal& m_Journal;
        // Non-zero means open. A test sets it to 0 before queueing to keep the background part
        // running, then to 1 from whichever thread should let it end.
        std::atomic<int> m_Gate{1};
        std::atomic<bool> m_HoldIntegration{false};
        bool m_HonoursCancel = true;
        int m_IntegrateCostMs = 0;
        bool m_AllowActivation = true;
        bool m_AllowsNext = true;
        bool m_DemandsImmediate = false;
    };

    // Holds the manager under test, the journal and one reference to every operation made. Its two
    // waiting helpers differ in one point that matters: one runs frames while it waits and the
    // other does not.
    class PreloadManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The clock is installed before the manager exists, so no timing can mix real ticks
            // with fake ones.
            SetPreloadTickSourceForTests(&FakeTicks);
            m_Manager = new PreloadManager();
        }
        void TearDown() override
        {
            // The manager goes first, because its thread and queues may still refer to operations.
            // Only then are the test's own references dropped and the real clock restored.
            delete m_Manager;
            for (TestOperation* op : m_Operations)
                op->Release();
            SetPreloadTickSourceForTests(nullptr);
        }

        // The reference from creation belongs to the fixture until teardown. That is why a count
        // of 1 in the tests means that the manager holds none.
        TestOperation* Make(const char* name, int priority = 0)
        {
            TestOperation* op = new (kMemTempAlloc, alignof(TestOperation), __FILE__, __LINE__) TestOperation(name, m_Journal, priority);
            m_Operations.push_back(op);
            return op;
        }

        // Runs frames until the predicate holds (at most 10 s of real time).
        template<typename Predicate>
        bool PumpUntil(Predicate predicate)
        {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The predicate is tested before the first frame, so no frame runs if it already
            // holds.
            while (!predicate())
            {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                m_Manager->UpdatePreloading();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            return true;
        }

        // Runs no frames, so it suits only conditions that the preload thread reaches by itself.
        // Waiting here for an operation to be done would time out, since integration needs the
        // main thread.
        static bool WaitFor(std::function<bool()> predicate)
        {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!predicate())
            {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            return true;
        }

        std::vector<std::string> Finishes()
        {
            std::vector<std::string> result;
            // Keeps the finish entries in order and cuts off the seven characters of "finish ",
            // leaving the bare operation names.
            for (const std::string& entry : m_Journal.Get())
                if (entry.rfind("finish ", 0) == 0)
                    result.push_back(entry.substr(7));
            return result;
        }

        PreloadManager* m_Manager = nullptr;
        Journal m_Journal;
        std::vector<TestOperation*> m_Operations;
    };
}

// A has been taken and is held in its background part when D arrives with priority 3. D passes B
// and C, which are still queued, but not A; B and C, of equal priority, keep their queueing order.
TEST_F(PreloadManagerTest, HigherPriorityOvertakesOnlyOperationsNotYetTaken)
{
    TestOperation* a = Make("A", 0);
    a->m_Gate = 0;
    m_Manager->QueueOperation(a);
    EXPECT_FALSE(m_Manager->IsThreadRunning()) << "queueing does not start the thread";
    m_Manager->UpdatePreloading();
    // Without this wait the thread might not have taken A yet, and D would then be free to
    // overtake it as well.
    ASSERT_TRUE(WaitFor([&] { return m_Journal.Get().size() == 1; }));

    TestOperation* b = Make("B", 0);
    TestOperation* c = Make("C", 0);
    TestOperation* d = Make("D", 3);
    m_Manager->QueueOperation(b);
    m_Manager->QueueOperation(c);
    m_Manager->QueueOperation(d);
    a->m_Gate = 1;
    ASSERT_TRUE(PumpUntil([&] { return b->IsDone() && c->IsDone() && d->IsDone() && a->IsDone(); }));
    EXPECT_EQ((std::vector<std::string>{"A", "D", "B", "C"}), Finishes());
    for (TestOperation* op : {a, b, c, d})
        EXPECT_EQ(1, op->GetRefCount()) << "the manager dropped its reference";
}

// Holding A stops integration but not background work: B's background part completes behind it,
// and B still may not finish first.
TEST_F(PreloadManagerTest, AnOperationHeldAtActivationHoldsBackThoseTakenAfterIt)
{
    TestOperation* a = Make("A");
    a->m_AllowActivation = false;
    TestOperation* b = Make("B");
    m_Manager->QueueOperation(a);
    m_Manager->QueueOperation(b);
    ASSERT_TRUE(PumpUntil([&] { return b->GetStatus() == PreloadManagerOperation::kBackgroundDone; }));
    // Several frames show that the block is stable and not just a matter of the first frame's
    // timing.
    for (int frame = 0; frame < 5; ++frame)
        m_Manager->UpdatePreloading();
    EXPECT_FALSE(a->IsDone());
    EXPECT_FALSE(b->IsDone());
    EXPECT_EQ(a, m_Manager->PeekIntegrationFront());

    a->SetAllowSceneActivation(true);
    // Both were ready, and integrations here cost nothing on the fake clock, so a single frame
    // completes A and then B.
    m_Manager->UpdatePreloading();
    EXPECT_TRUE(a->IsDone());
    EXPECT_TRUE(b->IsDone());
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), Finishes());
}

// No frame runs before the blocking call, so that call has to start the thread itself as well as
// ignore the closed activation gate.
TEST_F(PreloadManagerTest, BlockingCompletionBypassesTheActivationGate)
{
    TestOperation* a = Make("A");
    a->m_AllowActivation = false;
    // A known priority is set first, so the check at the end can tell whether the blocking call
    // left its own behind.
    m_Manager->SetThreadPriority(0);
    m_Manager->QueueOperation(a);
    m_Manager->CompleteAllNow();
    EXPECT_TRUE(a->IsDone());
    EXPECT_EQ(0, m_Manager->GetThreadPriority()) << "the priority is restored";
}

// The same closed gate as before, but reached through an ordinary frame: one update is enough
// because the operation demands completion at once.
TEST_F(PreloadManagerTest, AnOperationDemandingImmediateCompletionTakesTheBlockingPath)
{
    TestOperation* a = Make("A");
    a->m_AllowActivation = false;
    a->m_DemandsImmediate = true;
    m_Manager->QueueOperation(a);
    m_Manager->UpdatePreloading();
    EXPECT_TRUE(a->IsDone());
}

// A forbids the next operation, so the thread must not even begin B until A is integrated. The
// full journal shows the strict alternation, whereas by default both could run before either
// finished.
TEST_F(PreloadManagerTest, OperationsThatForbidTheNextWaitForTheirIntegration)
{
    TestOperation* a = Make("A");
    a->m_AllowsNext = false;
    a->m_HoldIntegration = true;
    TestOperation* b = Make("B");
    m_Manager->QueueOperation(a);
    m_Manager->QueueOperation(b);
    ASSERT_TRUE(PumpUntil([&] { return a->GetStatus() == PreloadManagerOperation::kBackgroundDone; }));
    for (int frame = 0; frame < 5; ++frame)
        m_Manager->UpdatePreloading();
    // Gives the preload thread real time to start B if it were going to; checking at once could
    // pass merely because the thread had not woken up.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(std::vector<std::string>{"run A"}, m_Journal.Get()) << "B's background part waits for A's integration";
    a->m_HoldIntegration = false;
    ASSERT_TRUE(PumpUntil([&] { return b->IsDone(); }));
    EXPECT_EQ((std::vector<std::string>{"run A", "finish A", "run B", "finish B"}), m_Journal.Get());
}

TEST_F(PreloadManagerTest, IntegrationPerFrameStaysWithinThePriorityBudget)
{
    // Every integration costs 3 ms of the fake clock; the budget is tested between operations.
    struct Case { int priority; int budget; int completedInOneFrame; };
    // With 3 ms each, steps go on while the time spent is below the budget. For 10 ms the checks
    // see 3, 6 and 9, so a fourth operation starts and ends at 12; for 50 ms the 16th ends at 48
    // and a 17th still fits. Priorities 3 and 7 get the same 4 ms as priority 1.
    for (Case c : {Case{0, 2, 1}, Case{1, 4, 2}, Case{2, 10, 4}, Case{3, 4, 2}, Case{4, 50, 17}, Case{7, 4, 2}})
    {
        EXPECT_EQ(c.budget, PreloadManager::GetBudgetForPriority(c.priority));
        m_Manager->SetThreadPriority(c.priority);
        std::vector<TestOperation*> ops;
        for (int i = 0; i < 20; ++i)
        {
            TestOperation* op = Make("op");
            op->m_IntegrateCostMs = 3;
            // All are held so that the frames pumped below cannot integrate some of them early;
            // the measured frame has to start with all 20 ready.
            op->m_HoldIntegration = true;
            m_Manager->QueueOperation(op);
            ops.push_back(op);
        }
        // Equal priorities run in queueing order, so once the last background part is done, the
        // other 19 are too.
        ASSERT_TRUE(PumpUntil([&] { return ops.back()->GetStatus() == PreloadManagerOperation::kBackgroundDone; }));
        for (TestOperation* op : ops)
            op->m_HoldIntegration = false;
        m_Manager->UpdatePreloading();
        int done = 0;
        for (TestOperation* op : ops)
            done += op->IsDone() ? 1 : 0;
        EXPECT_EQ(c.completedInOneFrame, done) << "priority " << c.priority;
        // The leftovers are drained before the next priority is tried, or they would be counted
        // against its budget.
        ASSERT_TRUE(PumpUntil([&] { return !m_Manager->HasPendingOperations(); }));
    }
}

namespace
{
    std::vector<bool> gActivity;
    void RecordActivity(bool active) { gActivity.push_back(active); }
}

// With nothing queued, a frame still reports its activity exactly once, as false, and does not
// start the thread.
TEST_F(PreloadManagerTest, AnEmptyFrameMakesOneFruitlessStepAndReportsNoActivity)
{
    gActivity.clear();
    GlobalCallbacks::Get().loadingActivity.Register(&RecordActivity);
    m_Manager->UpdatePreloading();
    GlobalCallbacks::Get().loadingActivity.Unregister(&RecordActivity);
    EXPECT_EQ(std::vector<bool>{false}, gActivity);
    EXPECT_FALSE(m_Manager->IsThreadRunning());
    std::vector<bool>().swap(gActivity);
}

namespace
{
    AsyncUploadSettings gQualityLevelUploads;
    bool gHasQualityLevel = true;
    // Fills the output even when it returns false, so the return value alone tells the upload
    // manager whether there is a level to take settings from.
    bool CurrentQualityLevelUploads(AsyncUploadSettings& out)
    {
        out = gQualityLevelUploads;
        return gHasQualityLevel;
    }
}

TEST_F(PreloadManagerTest, EachIntegrationStepRefreshesTheUploadSettingsFromTheQualityLevel)
{
    AsyncUploadManager& uploads = GetAsyncUploadManager();
    // The upload manager is shared by the whole process. Resetting it here makes the change count
    // start from a known point, and the reset at the end removes this test's source.
    uploads.ResetForTests();
    uploads.SetQualitySource(&CurrentQualityLevelUploads);
    gHasQualityLevel = true;
    gQualityLevelUploads = AsyncUploadSettings{4, 32, false};

    m_Manager->UpdatePreloading();
    EXPECT_EQ((AsyncUploadSettings{4, 32, false}), uploads.GetSettings());
    EXPECT_EQ(1, uploads.GetChangeCount());

    // A level change between frames is picked up by the next frame; an unchanged level is not
    // re-applied.
    m_Manager->UpdatePreloading();
    // The count stays at 1 after a second frame with equal settings, so settings are compared
    // before being applied; changing only the time slice then brings it to 2.
    EXPECT_EQ(1, uploads.GetChangeCount());
    gQualityLevelUploads.timeSliceMs = 8;
    m_Manager->UpdatePreloading();
    EXPECT_EQ(8, uploads.GetSettings().timeSliceMs);
    EXPECT_EQ(2, uploads.GetChangeCount());

    // Without a quality level the device keeps what it has.
    gHasQualityLevel = false;
    m_Manager->UpdatePreloading();
    EXPECT_EQ(8, uploads.GetSettings().timeSliceMs);
    uploads.ResetForTests();
}

namespace
{
    int gResumed = 0;
    int gCleanedUp = 0;
    void Resume(Object*, void*) { ++gResumed; }
    void Cleanup(void*) { ++gCleanedUp; }
}

// No frame has run, so no thread exists and both operations are still pending when the manager
// stops. They are dropped unfinished: the coroutine is not resumed, but its cleanup runs so that
// its data is not leaked.
TEST_F(PreloadManagerTest, StopCancelsPendingOperationsWithoutRunningThem)
{
    gResumed = gCleanedUp = 0;
    TestOperation* a = Make("A");
    TestOperation* b = Make("B");
    a->SetCoroutineCallback(&Resume, nullptr, nullptr, &Cleanup);
    m_Manager->QueueOperation(a);
    m_Manager->QueueOperation(b);
    m_Manager->Stop();
    EXPECT_TRUE(m_Journal.Get().empty());
    EXPECT_EQ(0, gResumed);
    EXPECT_EQ(1, gCleanedUp);
    EXPECT_FALSE(a->IsDone());
    // The one reference left is the fixture's; the manager gave up its own although the operation
    // never completed.
    EXPECT_EQ(1, a->GetRefCount());
    EXPECT_FALSE(m_Manager->HasPendingOperations());

    // Work queued after a stop starts a new thread.
    TestOperation* c = Make("C");
    m_Manager->QueueOperation(c);
    ASSERT_TRUE(PumpUntil([&] { return c->IsDone(); }));
}

// A background part that is already running is waited for and then integrated, unlike pending
// ones, which are cancelled. The closed activation gate does not hold it back during a stop.
TEST_F(PreloadManagerTest, StopIntegratesTheRunningOperationAndIgnoresTheActivationGate)
{
    TestOperation* a = Make("A");
    a->m_AllowActivation = false;
    a->m_Gate = 0;
    m_Manager->QueueOperation(a);
    m_Manager->UpdatePreloading();
    ASSERT_TRUE(WaitFor([&] { return m_Journal.Get().size() == 1; }));
    // The gate has to be opened from another thread because the main thread is blocked inside the
    // stop. The delay makes it likely that the stop is already waiting by then.
    std::thread opener([a] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); a->m_Gate = 1; });
    m_Manager->Stop();
    opener.join();
    EXPECT_TRUE(a->IsDone());
    EXPECT_FALSE(m_Manager->IsThreadRunning());
}

// The gate never opens. After the 0.05 s timeout the manager requests a cancel, the background
// part returns early, and the operation still counts as done because it is integrated as usual.
TEST_F(PreloadManagerTest, StopAsksAStuckBackgroundPartToCancel)
{
    TestOperation* a = Make("A");
    a->m_Gate = 0;
    m_Manager->SetStopTimeout(0.05);
    m_Manager->QueueOperation(a);
    m_Manager->UpdatePreloading();
    ASSERT_TRUE(WaitFor([&] { return m_Journal.Get().size() == 1; }));
    m_Manager->Stop();
    EXPECT_TRUE(a->IsCancelRequested());
    EXPECT_TRUE(a->IsDone());
    EXPECT_FALSE(m_Manager->IsThreadRunning());
}

// Ignoring the cancel request leaves the background part running past the timeout. The stop must
// return anyway, log the operation by its description and leave it not done.
TEST_F(PreloadManagerTest, StopGivesUpABackgroundPartThatNeverEnds)
{
    TestOperation* a = Make("A");
    a->m_Gate = 0;
    a->m_HonoursCancel = false;
    m_Manager->SetStopTimeout(0.05);
    m_Manager->QueueOperation(a);
    m_Manager->UpdatePreloading();
    ASSERT_TRUE(WaitFor([&] { return m_Journal.Get().size() == 1; }));
    {
        LogCapture log;
        auto start = std::chrono::steady_clock::now();
        m_Manager->Stop();
        // The gate loop by itself would last up to 20 s, so returning within 5 s proves that the
        // stop did not wait for it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        log.Expect(kLogTypeError, "Stopping the preload thread: an operation (A) did not finish its background part; it is abandoned.");
    }
    EXPECT_FALSE(a->IsDone());
    // Once the abandoned thread has ended, the next stop joins it and completes the operation.
    a->m_Gate = 1;
    // No frames are pumped here: the thread has to end by itself before a further stop can join
    // it.
    ASSERT_TRUE(WaitFor([&] { return !m_Manager->IsThreadRunning(); }));
    m_Manager->Stop();
    EXPECT_TRUE(a->IsDone());
    TestOperation* b = Make("B");
    m_Manager->QueueOperation(b);
    ASSERT_TRUE(PumpUntil([&] { return b->IsDone(); })) << "the manager runs a thread again";
}

// Headless frames: what was queued before a frame's loading step is done in that step, however
// long the loading thread takes; a load held at activation stays held; a background part past the
// limit is logged once and the frames go on.
TEST_F(PreloadManagerTest, FramesThatWaitForLoadsCompleteEveryQueuedOperationInTheNextLoadingStep)
{
    struct Restore
    {
        // The flag is global. Resetting it in a destructor also covers a failed assertion, which
        // returns from the test early.
        ~Restore() { SetPreloadFramesWaitForLoads(false); }
    } restore;
    // A frame that waits for its loads blocks the main thread, so the gate is opened from a helper
    // thread 60 ms later. The caller must join that thread before moving on.
    auto openLater = [](TestOperation* op) {
        return std::thread([op] {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            op->m_Gate = 1;
        });
    };
    // Without the wait, a slow background part leaves the operation for a later frame.
    TestOperation* slow = Make("Slow");
    slow->m_Gate = 0;
    m_Manager->QueueOperation(slow);
    std::thread opener = openLater(slow);
    m_Manager->UpdatePreloading();
    EXPECT_FALSE(slow->IsDone());
    opener.join();
    ASSERT_TRUE(PumpUntil([&] { return slow->IsDone(); }));

    SetPreloadFramesWaitForLoads(true);
    TestOperation* a = Make("A");
    TestOperation* b = Make("B");
    a->m_Gate = 0;
    // The largest budget is 50 ms, so after A alone an ordinary frame would stop. B completing in
    // the same frame shows that the budget is not applied here.
    a->m_IntegrateCostMs = 100;    // past the frame's budget of any priority
    b->m_IntegrateCostMs = 100;
    m_Manager->QueueOperation(a);
    m_Manager->QueueOperation(b);
    opener = openLater(a);
    m_Manager->UpdatePreloading();
    opener.join();
    EXPECT_TRUE(a->IsDone());
    EXPECT_TRUE(b->IsDone());
    EXPECT_EQ((std::vector<std::string>{"Slow", "A", "B"}), Finishes());

    TestOperation* held = Make("Held");
    held->m_AllowActivation = false;
    m_Manager->QueueOperation(held);
    m_Manager->UpdatePreloading();
    // The frame waits for the background part but not for activation, which only the operation's
    // owner can allow; waiting for that could block forever.
    EXPECT_FALSE(held->IsDone()) << "its script decides when it activates";
    EXPECT_EQ(PreloadManagerOperation::kBackgroundDone, held->GetStatus());
    held->SetAllowSceneActivation(true);
    m_Manager->UpdatePreloading();
    EXPECT_TRUE(held->IsDone());

    TestOperation* stuck = Make("Stuck");
    stuck->m_Gate = 0;
    m_Manager->SetFrameWaitLimit(0.05);
    m_Manager->QueueOperation(stuck);
    {
        LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        m_Manager->UpdatePreloading();
        // The second frame must neither wait nor warn again for the same operation, because the
        // manager remembers which one it gave up on.
        m_Manager->UpdatePreloading();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        log.Expect(kLogTypeWarning, "Loading: a frame waited 0.05 s for an operation (Stuck) and goes on without it; it completes in a later frame.");
    }
    EXPECT_FALSE(stuck->IsDone());
    // Giving up only ended the waiting. The operation stays queued, and once its background part
    // ends, later frames integrate it normally.
    stuck->m_Gate = 1;
    ASSERT_TRUE(PumpUntil([&] { return stuck->IsDone(); })) << "it completes in a later frame";
}

TEST(AsyncOperation, CompletionResumesALiveCoroutineOnceAndAlwaysCleansUp)
{
    // The smallest operation that can be created; it is never queued, so its background part does
    // not run.
    struct Op : PreloadManagerOperation
    {
        Op() : PreloadManagerOperation(kMemTempAlloc) {}
        void RunOnPreloadThread() override {}
    };
    gResumed = gCleanedUp = 0;
    Op* op = new (kMemTempAlloc, alignof(Op), __FILE__, __LINE__) Op();
    // Any engine object would do as the waiting one: what matters is whether it is still alive
    // when the operation completes.
    TimeManager* alive = CreateObjectFromCode<TimeManager>();
    op->SetCoroutineCallback(&Resume, alive, nullptr, &Cleanup);
    // The first call uses up both callbacks and the second finds nothing to call, so each counter
    // ends at 1 instead of 2.
    op->InvokeCoroutine();
    op->InvokeCoroutine();
    EXPECT_EQ(1, gResumed);
    EXPECT_EQ(1, gCleanedUp);

    // The waiting object was destroyed: no resume, but the cleanup still runs.
    TimeManager* doomed = CreateObjectFromCode<TimeManager>();
    op->SetCoroutineCallback(&Resume, doomed, nullptr, &Cleanup);
    // Destroyed after the callback is set but before completion, so the operation has to find out
    // at that moment that its target is gone.
    DestroySingleObject(doomed);
    op->InvokeCoroutine();
    EXPECT_EQ(1, gResumed);
    EXPECT_EQ(2, gCleanedUp);

    // Neither channel set: completes silently.
    op->InvokeCoroutine();
    EXPECT_EQ(2, gCleanedUp);
    DestroySingleObject(alive);
    op->Release();
}
