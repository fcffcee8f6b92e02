/*
 * Exercises the run loop and what hangs on it: queued tasks, timers, termination requests, display
 * links, and also the notification center. Most tests run on virtual time, where a waiting turn
 * moves the clock instead of sleeping, so timestamps can be compared closely. Tests using the
 * shared main loop reset it before and after, since its state would otherwise reach the next test.
 */
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace uikit;

namespace
{
    class RunLoopTest : public ::testing::Test
    {
    protected:
        RunLoop loop;
        void SetUp() override { loop.SetVirtualTime(true); }
    };
}

TEST_F(RunLoopTest, ATaskQueuedDuringATurnWaitsForTheNextTurn)
{
    std::vector<std::string> order;
    // The inner task is queued while the first turn is already running its tasks, so that turn
    // ends with "second" and leaves the inner one for the next.
    loop.PerformNextTurn([&] {
        order.push_back("first");
        loop.PerformNextTurn([&] { order.push_back("queued by first"); });
    });
    loop.PerformNextTurn([&] { order.push_back("second"); });
    loop.RunOneTurn(false);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    loop.RunOneTurn(false);
    EXPECT_EQ(order.back(), "queued by first");
}

TEST_F(RunLoopTest, TheMainQueueTakesTasksFromOtherThreadsInOrder)
{
    std::vector<int> seen;
    // Only the queueing happens on the other thread. The tasks run in RunOneTurn on this one, so
    // the vector needs no lock.
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i)
            loop.DispatchAsync([&seen, i] { seen.push_back(i); });
    });
    producer.join();
    // Bounded: the tasks are all queued once the producer has joined.
    for (int turn = 0; turn < 5 && seen.size() < 100; ++turn)
        loop.RunOneTurn(false);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
}

TEST_F(RunLoopTest, VirtualTimeJumpsToTheNextTimerAndRepeatsAtItsInterval)
{
    std::vector<std::pair<std::string, double>> fired;
    // Due times are 0.5, 0.75 and 1.0 for the repeating timer and 0.6 for the single one, so four
    // turns fire them one by one as repeat, once, repeat, repeat.
    const uint64_t repeating = loop.AddTimer(0.5, 0.25, [&] { fired.push_back({"repeat", loop.Now()}); });
    loop.AddTimer(0.6, 0, [&] { fired.push_back({"once", loop.Now()}); });
    for (int i = 0; i < 4; ++i)
        loop.RunOneTurn(true);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[0], std::make_pair(std::string("repeat"), 0.5));
    EXPECT_EQ(fired[1], std::make_pair(std::string("once"), 0.6));
    EXPECT_EQ(fired[2], std::make_pair(std::string("repeat"), 0.75));
    EXPECT_EQ(fired[3], std::make_pair(std::string("repeat"), 1.0));
    loop.CancelTimer(repeating);
    // The single timer has fired and the repeating one is cancelled, so this waiting turn has no
    // timer to jump to and must still return.
    loop.RunOneTurn(true);
    EXPECT_EQ(fired.size(), 4u);
    EXPECT_FALSE(loop.HasTimer(repeating));
}

TEST_F(RunLoopTest, ATerminationRequestReachesItsHandlerOnceAtTheNextTurn)
{
    int handled = 0;
    loop.SetTerminationHandler([&] { ++handled; loop.Stop(); });
    std::thread other([&] { loop.RequestTermination(); });
    other.join();
    // The request only leaves a mark; the handler runs inside a turn on the loop's own thread.
    EXPECT_EQ(handled, 0);
    // The handler calls Stop, which makes this turn report false.
    EXPECT_FALSE(loop.RunOneTurn(false));
    EXPECT_EQ(handled, 1);
    // Restart lets the loop turn again after Stop, showing that the request was used up by its
    // first delivery.
    loop.Restart();
    loop.RunOneTurn(false);
    EXPECT_EQ(handled, 1);
}

TEST(UIKitSignals, SigtermBecomesATerminationRequestOfTheMainLoop)
{
    RunLoop& main = RunLoop::Main();
    main.Reset();
    RunLoop::InstallTerminationSignal();
    // raise returns only after the signal handler has run, so the handler can be uninstalled at
    // once and the request is already recorded.
    std::raise(SIGTERM);
    RunLoop::UninstallTerminationSignal();
    EXPECT_TRUE(main.IsTerminationRequested());
    bool handled = false;
    // Setting the handler after the signal shows that a pending request is kept until a turn can
    // deliver it.
    main.SetTerminationHandler([&] { handled = true; });
    main.RunOneTurn(false);
    EXPECT_TRUE(handled);
    main.Reset();
}

TEST(UIKitRealTime, AWaitingTurnWakesForAnotherThreadsTask)
{
    RunLoop loop;
    // This timer gives the waiting turn something far off to sleep for. If the dispatched task did
    // not wake it, the turn would last about 30 seconds and the final 5 second check would fail.
    loop.AddTimer(30.0, 0, [] {});
    bool ran = false;
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.DispatchAsync([&] { ran = true; });
    });
    const auto start = std::chrono::steady_clock::now();
    while (!ran && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        loop.RunOneTurn(true);
    other.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(UIKitDisplayLink, TicksAtThePreferredRateAndSkipsWhilePaused)
{
    RunLoop& loop = RunLoop::Main();
    loop.Reset();
    loop.SetVirtualTime(true);
    std::vector<double> ticks;
    DisplayLink link([&](DisplayLink& l) { ticks.push_back(l.GetTimestamp()); }, 60);
    link.SetPreferredFramesPerSecond(120);   // above the screen's maximum: 60
    link.AddToRunLoop(loop);
    loop.RunOneTurn(true);
    loop.RunOneTurn(true);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_NEAR(ticks[1] - ticks[0], 1.0 / 60, 1e-9);
    link.SetPreferredFramesPerSecond(30);
    link.SetPaused(true);
    loop.RunOneTurn(true);
    EXPECT_EQ(ticks.size(), 2u);
    link.SetPaused(false);
    loop.RunOneTurn(true);
    loop.RunOneTurn(true);
    // Both compared ticks come after the pause, so the gap is one full 1/30 second interval and
    // the paused time does not count.
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_NEAR(ticks[3] - ticks[2], 1.0 / 30, 1e-9);
    link.Invalidate();
    loop.RunOneTurn(true);
    EXPECT_EQ(ticks.size(), 4u);
    loop.Reset();
}

TEST(UIKitDisplayLink, ATickObserverMayDestroyTheLinkItIsCalledFor)
{
    // A scripted session's frame observer terminates the app, which destroys the link inside
    // its own tick: the link must not be read after that (a sanitized run shows it).
    RunLoop& loop = RunLoop::Main();
    loop.Reset();
    loop.SetVirtualTime(true);
    int targetCalls = 0;
    auto link = std::make_unique<DisplayLink>([&](DisplayLink&) { ++targetCalls; }, 60);
    link->AddToRunLoop(loop);
    std::vector<uint64_t> observed;
    // The observer runs before the link's target. On the second tick it destroys the link, so two
    // frames are observed but the target is called once; the remaining two turns must bring no
    // further tick.
    DisplayLink::SetTickObserver([&](uint64_t frame) {
        observed.push_back(frame);
        if (observed.size() == 2)
            link.reset();
    });
    for (int i = 0; i < 4; ++i)
        loop.RunOneTurn(true);
    // The observer is set on the class, not on the link, and refers to locals of this test, so it
    // must be cleared before they go.
    DisplayLink::SetTickObserver(nullptr);
    EXPECT_EQ(link, nullptr);
    ASSERT_EQ(observed.size(), 2u);
    // Only the step between frames is compared, so the test does not depend on the number counting
    // starts from.
    EXPECT_EQ(observed[1], observed[0] + 1);
    EXPECT_EQ(targetCalls, 1);   // the tick that destroyed it does not reach its target
    loop.Reset();
}

TEST(UIKitNotifications, ObserversSeeTheirNameAndSenderAndMayLeaveWhileNotified)
{
    NotificationCenter center;
    // The counters' addresses double as observer identities, which is what RemoveObserver and
    // ObservationCount are given.
    int a = 0, b = 0, any = 0;
    int senderA = 0, senderB = 0;
    // This observation accepts only senderA, while a null sender accepts whoever posts. The post
    // from senderB therefore skips it and still reaches the second observer.
    center.AddObserver(&a, "n", &senderA, [&](const Notification&) { ++a; });
    center.AddObserver(&any, "n", nullptr, [&](const Notification& n) {
        ++any;
        center.RemoveObserver(&b);   // removed before its turn: not called
    });
    center.AddObserver(&b, "n", nullptr, [&](const Notification&) { ++b; });
    center.Post("n", &senderB);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(any, 1);
    EXPECT_EQ(b, 0);
    center.Post("n", &senderA);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(any, 2);
    center.Post("other", &senderA);
    EXPECT_EQ(any, 2);
    EXPECT_EQ(center.ObservationCount(&b), 0);
}
