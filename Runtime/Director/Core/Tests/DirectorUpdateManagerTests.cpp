/*
 * Drives a director update manager by hand and checks what it does with queued graph commands,
 * sampled time, per-phase evaluation and flush notifications. Most tests follow one path: fill
 * g_World with the frame's values, make and Play graphs, call ApplyCommands so that they enter the
 * playing lists, then call SampleTime or FixedSampleTime before RunPhase and read the result from
 * the graph or its counting playable. The loading-thread and cleanup tests use the shared manager
 * instead and apply their own Destroy at the end. The last test calls the engine environment's
 * audio clock directly, with different audio interfaces installed.
 */
#include "Runtime/Director/Core/Tests/DirectorManagerTestSupport.h"

#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Misc/AudioModuleInterface.h"
#include "Runtime/Misc/GlobalCallbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <chrono>
#include <thread>

using namespace DirectorManagerTests;

namespace
{
    // ---- commands ----

    // Graph i's start queues the Play of graph i + 1: every applied pass queues the next one.
    void ChainGraphStarts(std::vector<PlayableGraph*>& chain, std::vector<CountingPlayable*>& playables)
    {
        // The last graph gets no hook, so a chain of n graphs needs exactly n passes: one for the
        // first Play and one for each Play queued by a hook.
        for (size_t i = 0; i + 1 < chain.size(); ++i)
        {
            // The hook captures the pointer by value, so it does not depend on the vector staying
            // alive. It ignores the state it is given, so any state change, not just a start,
            // queues the next Play.
            PlayableGraph* next = chain[i + 1];
            playables[i]->onPlayStateChanged = [next](PlayableState) { Play(*next); };
        }
    }

    class DirectorCommandTest : public ManagerFixture
    {
    };

    TEST_F(DirectorCommandTest, ACommandQueuedWhileApplyingRunsInTheNextPassAndTenPassesAreTheLimit)
    {
        struct Case
        {
            // For a chain of 11, the first call runs 10 passes and starts graphs 0 to 9; the hook
            // of graph 9 queues the Play of graph 10, which stays queued for a second call.
            int chainLength;
            int passesFirstCall;
            bool leftQueued;
        };
        // 10 passes at most: a chain of 10 starts within one call, the 11th waits.
        const Case cases[] = {{2, 2, false}, {10, 10, false}, {11, 10, true}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.chainLength);
            std::vector<PlayableGraph*> chain;
            std::vector<CountingPlayable*> playables;
            for (int i = 0; i < c.chainLength; ++i)
            {
                CountingPlayable* playable = nullptr;
                chain.push_back(&MakeGraph(kTimeSourceScaledTime, kDirectorPhaseUpdate, &playable));
                playables.push_back(playable);
            }
            ChainGraphStarts(chain, playables);
            Play(*chain[0]);
            manager->ApplyCommands();
            EXPECT_EQ(c.passesFirstCall, manager->GetLastCommandPassCount());
            // Bounded by 10 as well as by the chain length, because the eleventh graph must not be
            // playing yet; it is checked separately below.
            for (int i = 0; i < 10 && i < c.chainLength; ++i)
                EXPECT_TRUE(IsInPlayingList(*chain[i])) << i;
            EXPECT_EQ(c.leftQueued, HasQueuedGraphCommands());
            if (c.leftQueued)
            {
                EXPECT_FALSE(IsInPlayingList(*chain.back()));
                manager->ApplyCommands();
                EXPECT_TRUE(IsInPlayingList(*chain.back()));
                // One pass is enough here: the last graph has no hook, so its start queues nothing
                // more.
                EXPECT_EQ(1, manager->GetLastCommandPassCount());
            }
            // Hooks go before the Stops. They fire on any state change, so a stopping graph could
            // otherwise queue a Play of its neighbour and leave graphs running into the next case.
            for (CountingPlayable* playable : playables)
                playable->onPlayStateChanged = nullptr;
            for (PlayableGraph* graph : chain)
                Stop(*graph);
            manager->ApplyCommands();
        }
    }

    TEST_F(DirectorCommandTest, UpdateListsAreRebuiltOnlyWhenMembershipOrThreadSafetyChanges)
    {
        PlayableGraph& graph = MakeGraph();
        // The rebuild count is compared relative to this value, so the test does not depend on
        // rebuilds that happened earlier.
        const uint64_t start = manager->GetListRebuildCount();
        Play(graph);
        manager->ApplyCommands();
        EXPECT_EQ(start + 1, manager->GetListRebuildCount());
        ASSERT_EQ(1u, manager->GetParallelList(kDirectorPhaseUpdate).size());

        g_World.delta = g_World.unscaledDelta = 0.02f;
        // Fifty complete frames with no Play, Stop or thread-safety change in between: sampling,
        // running phases and deferred evaluation must not trigger a rebuild on their own.
        for (int frame = 0; frame < 50; ++frame)
        {
            manager->SampleTime();
            for (int phase = kDirectorPhaseUpdate; phase < kDirectorPhaseCount; ++phase)
                manager->RunPhase(phase);
            manager->DeferredEvaluate();
        }
        EXPECT_EQ(start + 1, manager->GetListRebuildCount());

        // Every playable is still thread-safe: the flag does not change, nothing is rebuilt.
        RefreshThreadSafety(graph);
        manager->ApplyCommands();
        EXPECT_EQ(start + 1, manager->GetListRebuildCount());

        // The graph keeps playing but moves from the parallel list to the main-thread list, which
        // costs one rebuild (start + 2).
        DropThreadSafety(graph);
        manager->ApplyCommands();
        EXPECT_EQ(start + 2, manager->GetListRebuildCount());
        EXPECT_EQ(0u, manager->GetParallelList(kDirectorPhaseUpdate).size());
        EXPECT_EQ(1u, manager->GetMainThreadList(kDirectorPhaseUpdate).size());

        // Back to thread-safe: the flag changes, so the lists follow.
        RefreshThreadSafety(graph);
        manager->ApplyCommands();
        EXPECT_EQ(start + 3, manager->GetListRebuildCount());
        EXPECT_EQ(1u, manager->GetParallelList(kDirectorPhaseUpdate).size());

        Stop(graph);
        manager->ApplyCommands();
        EXPECT_EQ(start + 4, manager->GetListRebuildCount());
        EXPECT_EQ(0u, manager->GetParallelList(kDirectorPhaseUpdate).size());
    }

    TEST_F(DirectorCommandTest, AHundredThousandCommandsQueuedInOneFrameAreAllApplied)
    {
        // This graph receives only the alternating pairs. Its last command is a Stop, so it must
        // end up outside the playing list however many Plays came before.
        PlayableGraph& graph = MakeGraph();
        CountingPlayable* other = nullptr;
        PlayableGraph& second = MakeGraph(kTimeSourceScaledTime, kDirectorPhaseUpdate, &other);
        // Half Play and half Stop, alternating: 100,000 records on the stack at once.
        for (int i = 0; i < 50000; ++i)
        {
            Play(graph);
            Stop(graph);
        }
        // Queued last, behind the 100,000 others, so finding this graph in the playing list shows
        // that the far end of the queue was reached.
        Play(second);
        manager->ApplyCommands();
        EXPECT_FALSE(HasQueuedGraphCommands());
        // The number of commands does not matter to the pass limit: everything queued before the
        // call belongs to one pass, and only commands queued while applying need another.
        EXPECT_EQ(1, manager->GetLastCommandPassCount());
        EXPECT_FALSE(IsInPlayingList(graph));
        EXPECT_TRUE(IsInPlayingList(second));
        EXPECT_EQ(1u, manager->GetParallelList(kDirectorPhaseUpdate).size());
    }

    TEST_F(DirectorCommandTest, AGraphDestroyedInItsOwnCallbackIsFreedAtTheNextStep)
    {
        CountingPlayable* playable = nullptr;
        PlayableGraph& graph = MakeGraph(kTimeSourceScaledTime, kDirectorPhaseUpdate, &playable);
        // The handle is taken while the graph is alive and is what the callback uses, so its
        // validity can still be asked after the Destroy, when the graph reference may no longer be
        // used.
        const HPlayableGraph handle = GetHandle(graph);
        // A flush raised from inside the evaluation (a script loading a scene) must not free the
        // graph under its own walk.
        size_t listedAfterFlush = 0;
        // Destroy only queues the release and Flush is called while the graph is being evaluated,
        // so the count stored here must still be 1.
        playable->onPrepareFrame = [this, handle, &listedAfterFlush] {
            Destroy(handle);
            manager->Flush();
            listedAfterFlush = GetPlayingGraphs().Count();
        };
        DropThreadSafety(graph); // main-thread evaluation, as a script playable's
        Play(graph);
        manager->ApplyCommands();
        g_World.delta = g_World.unscaledDelta = 0.02f;
        manager->SampleTime();
        manager->RunPhase(kDirectorPhaseUpdate);
        // The handle is already invalid although the graph's memory is still there. The playable
        // may be read on the next line only because the Destroy has not been applied yet; after
        // the next RunPhase it must not be touched.
        EXPECT_FALSE(IsGraphHandleValid(handle));
        EXPECT_EQ(1, playable->prepareFrames);
        EXPECT_EQ(1u, listedAfterFlush);
        // The next step applies the Destroy: the graph leaves the lists before anything walks them.
        manager->RunPhase(kDirectorPhaseAnimationBegin);
        EXPECT_EQ(0u, manager->GetMainThreadList(kDirectorPhaseUpdate).size());
        EXPECT_EQ(0u, GetPlayingGraphs().Count());
        // One more frame after the release: a stale pointer left in a phase list would be walked
        // here.
        manager->SampleTime();
        manager->RunPhase(kDirectorPhaseUpdate);
    }

    // ---- time ----

    class DirectorTimeTest : public ManagerFixture
    {
    protected:
        // Time is sampled once, before the phases, since they evaluate with the sampled deltas.
        // The fixed phases come before kDirectorPhaseUpdate in the enumeration, so starting there
        // leaves them out.
        void Frame()
        {
            manager->SampleTime();
            for (int phase = kDirectorPhaseUpdate; phase < kDirectorPhaseCount; ++phase)
                manager->RunPhase(phase);
        }
        // The fixed counterpart has its own sampling call and its own time record, so running it
        // does not disturb the deltas that Frame uses.
        void FixedFrame()
        {
            manager->FixedSampleTime();
            manager->RunPhase(kDirectorPhaseFixedUpdate);
            manager->RunPhase(kDirectorPhaseFixedUpdatePostPhysics);
        }
    };

    TEST_F(DirectorTimeTest, EachTimeSourceTakesItsDeltaAndAudioClockGetsNoneInTheFixedPhases)
    {
        g_World.hasAudio = true;
        g_World.audioClock = 100000;
        g_World.timeScale = 0.5f;
        g_World.delta = 0.01f;
        g_World.unscaledDelta = 0.02f;
        g_World.fixedDelta = 0.03f;
        g_World.fixedUnscaledDelta = 0.04f;
        struct Case
        {
            TimeSource source;
            int phase;
            double expected;
        };
        // The rate cancels out, leaving 0.02f. It is the second frame's value because the first
        // frame only seeds the smoothed clock and yields zero.
        const double audioDelta = 48000.0 * 0.02f / 48000.0; // second frame: rate x unscaled delta
        // The expected values are float literals widened to double on purpose. The comparison is
        // made in double, where 0.02f and 0.02 differ by about 4.5e-10, far beyond the few units
        // in the last place that EXPECT_DOUBLE_EQ accepts.
        const Case cases[] = {
            {kTimeSourceAudioClock, kDirectorPhaseUpdate, (float)audioDelta},
            {kTimeSourceScaledTime, kDirectorPhaseUpdate, 0.01f},
            {kTimeSourceUnscaledTime, kDirectorPhaseUpdate, 0.02f},
            {kTimeSourceAudioClock, kDirectorPhaseFixedUpdate, 0.0},
            {kTimeSourceAudioClock, kDirectorPhaseFixedUpdatePostPhysics, 0.0},
            {kTimeSourceScaledTime, kDirectorPhaseFixedUpdate, 0.03f},
            {kTimeSourceUnscaledTime, kDirectorPhaseFixedUpdatePostPhysics, 0.04f},
        };
        std::vector<PlayableGraph*> made;
        for (const Case& c : cases)
        {
            made.push_back(&MakeGraph(c.source, c.phase));
            Play(*made.back());
        }
        manager->ApplyCommands();
        for (int frame = 0; frame < 2; ++frame)
        {
            g_World.audioClock += 960; // the device moved as far as the clock predicts
            FixedFrame();
            Frame();
        }
        // Graphs were added in the order of the cases, so index i pairs each graph with its
        // expected delta. Fixed and frame graphs can be read together after both loops because
        // each keeps the delta of its own phase.
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_DOUBLE_EQ(cases[i].expected, made[i]->GetLastDeltaTime()) << i;
        EXPECT_FLOAT_EQ(0.0f, manager->GetFixedTimeRecord().audioDeltaTime);
    }

    TEST_F(DirectorTimeTest, WithoutAnAudioInterfaceAudioClockGraphsGetZeroEveryFrame)
    {
        g_World.hasAudio = false;
        g_World.delta = g_World.unscaledDelta = 0.02f;
        PlayableGraph& audio = MakeGraph(kTimeSourceAudioClock);
        PlayableGraph& scaled = MakeGraph(kTimeSourceScaledTime);
        Play(audio);
        Play(scaled);
        manager->ApplyCommands();
        for (int frame = 0; frame < 5; ++frame)
        {
            Frame();
            EXPECT_EQ(0.0, audio.GetLastDeltaTime()) << frame;
            EXPECT_DOUBLE_EQ(0.02f, scaled.GetLastDeltaTime()) << frame;
        }
        // Zero means that the smoothed clock was never started, not merely that it failed to
        // advance.
        EXPECT_EQ(0u, manager->GetTimeRecord().smoothedAudioClock);
    }

    // The smoothing rules, computed here step by step.
    struct ExpectedAudioClock
    {
        // Zero doubles as "not started": the next step then takes the device clock as it is and
        // returns a delta of zero.
        uint64_t smoothed = 0;
        double fraction = 0, drift = 0;
        uint64_t last = 0;
        double Step(uint64_t c, double unscaled, uint32_t rate, uint32_t buffer)
        {
            // On the first call the previous device value is set to the current one, so the drift
            // update below sees no movement and leaves the drift at zero.
            if (last == 0)
                last = c;
            double advance = 0;
            if (smoothed == 0)
            {
                smoothed = c;
                drift = fraction = 0;
            }
            else
                advance = rate * unscaled;
            // Drift is a running average, updated only when the device clock has moved; a device
            // that reports the same value twice keeps its old drift. The narrowing to a signed
            // 32-bit value makes a device that lags give a negative number: clock 1000 against
            // smoothed 1200 gives -200.
            if (c != last)
                drift = drift * 0.5 + (double)(int32_t)(uint32_t)(c - smoothed) * 0.5;
            // Drift within half a buffer counts as normal jitter and is ignored. With a buffer of
            // 1024, a drift of 480 changes nothing, while 1000 at 1/60 s adds about 8.3 samples to
            // the frame.
            const double correction = std::fabs(drift) > (double)(buffer / 2) ? drift * unscaled * 0.5 : 0.0;
            // A large negative correction could exceed the frame's advance; clamping at zero holds
            // the clock still instead of moving it backwards.
            advance = std::max(0.0, advance + correction);
            // The clock counts whole samples and the remainder is saved up. Two advances of 100.6
            // add 100 each and leave 1.2, so one more sample is carried and 0.2 stays behind.
            smoothed += (uint64_t)std::floor(advance);
            fraction += advance - std::floor(advance);
            if (fraction > 1.0)
            {
                fraction -= 1.0;
                ++smoothed;
            }
            last = c;
            // The delta comes from the unrounded advance, so whole-sample rounding of the clock
            // never shows up as jitter in the graph's time.
            return advance / rate;
        }
    };

    TEST_F(DirectorTimeTest, TheAudioClockIsSmoothedAndCorrectedTowardsTheDevice)
    {
        g_World.hasAudio = true;
        g_World.audioClock = 5000;
        g_World.unscaledDelta = g_World.delta = 1.0f / 60.0f;
        g_World.bufferSize = 1024;
        PlayableGraph& graph = MakeGraph(kTimeSourceAudioClock);
        Play(graph);
        manager->ApplyCommands();
        ExpectedAudioClock expected;
        // The device runs ahead of the frame clock: the drift grows past half a buffer and pulls.
        const uint64_t steps[] = {0, 800, 1600, 1600, 800, 0, 2000, 800};
        // Both the model and the manager read the clock after it has moved. The third entry shows
        // the correction starting: the device is at 7400, the smoothed clock at 5800, so drift
        // becomes 400 * 0.5 + 1600 * 0.5 = 1000, above 512, and the clock advances by about 808.3
        // samples instead of 800.
        for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
        {
            g_World.audioClock += steps[i];
            const double delta = expected.Step(g_World.audioClock, g_World.unscaledDelta, 48000, 1024);
            Frame();
            EXPECT_FLOAT_EQ((float)delta, (float)graph.GetLastDeltaTime()) << i;
            EXPECT_EQ(expected.smoothed, manager->GetTimeRecord().smoothedAudioClock) << i;
        }
        EXPECT_GT(std::fabs(expected.drift), 512.0); // the correction was exercised
    }

    TEST_F(DirectorTimeTest, ANonFiniteFrameDeltaLeavesTheAudioClockWhereItWas)
    {
        g_World.hasAudio = true;
        g_World.audioClock = 2000;
        g_World.delta = g_World.unscaledDelta = 0.02f;
        PlayableGraph& graph = MakeGraph(kTimeSourceAudioClock);
        Play(graph);
        manager->ApplyCommands();
        Frame();
        // Converting a non-finite or negative double to uint64_t is undefined in C++, so such
        // deltas have to be stopped before they reach the clock's integer part.
        const float bad[] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), -0.5f};
        for (float delta : bad)
        {
            SCOPED_TRACE(delta);
            // Read again for each value, so each bad delta is judged on its own. The good frame
            // above has already started the clock, so there is a running value to preserve.
            const uint64_t before = manager->GetTimeRecord().smoothedAudioClock;
            g_World.delta = g_World.unscaledDelta = delta;
            Frame();
            EXPECT_EQ(before, manager->GetTimeRecord().smoothedAudioClock);
            EXPECT_EQ(0.0, graph.GetLastDeltaTime());
        }
    }

    TEST_F(DirectorTimeTest, AfterATimeDiscontinuityTheNextDeltasAreZero)
    {
        g_World.delta = 0.02f;
        g_World.unscaledDelta = 0.03f;
        PlayableGraph& scaled = MakeGraph(kTimeSourceScaledTime);
        PlayableGraph& unscaled = MakeGraph(kTimeSourceUnscaledTime);
        Play(scaled);
        Play(unscaled);
        manager->ApplyCommands();
        Frame();
        EXPECT_DOUBLE_EQ(0.02f, scaled.GetLastDeltaTime());
        // The effect lasts for one sampled frame: the next Frame gives zero to scaled and unscaled
        // graphs alike, and the one after it returns to the full 0.02 and 0.03.
        manager->OnTimeDiscontinuity();
        Frame();
        EXPECT_EQ(0.0, scaled.GetLastDeltaTime());
        EXPECT_EQ(0.0, unscaled.GetLastDeltaTime());
        Frame();
        EXPECT_DOUBLE_EQ(0.02f, scaled.GetLastDeltaTime());
        EXPECT_DOUBLE_EQ(0.03f, unscaled.GetLastDeltaTime());
    }

    TEST_F(DirectorTimeTest, PauseThenResumeRestartsTheAudioClockAndCallsThePauseHooks)
    {
        g_World.hasAudio = true;
        g_World.audioClock = 1000;
        g_World.delta = g_World.unscaledDelta = 0.02f;
        CountingPlayable* playable = nullptr;
        PlayableGraph& graph = MakeGraph(kTimeSourceAudioClock, kDirectorPhaseUpdate, &playable);
        Play(graph);
        manager->ApplyCommands();
        Frame();
        g_World.audioClock += 960;
        Frame();
        EXPECT_FLOAT_EQ(0.02f, (float)graph.GetLastDeltaTime());

        manager->SetPaused(true);
        EXPECT_TRUE(manager->IsPaused());
        EXPECT_EQ(1, playable->pauseHooks);
        g_World.audioClock += 48000; // a second passes while paused
        manager->SetPaused(false);
        // The same counter covers both directions: one call on pausing, one on resuming.
        EXPECT_EQ(2, playable->pauseHooks);
        // Resuming resets the smoothed clock to its "not started" value. The next frame therefore
        // reseeds from the device and yields zero, so the 48000 samples that passed during the
        // pause never reach the graph as a jump.
        EXPECT_EQ(0u, manager->GetTimeRecord().smoothedAudioClock);
        Frame();
        EXPECT_EQ(0.0, graph.GetLastDeltaTime());
        g_World.audioClock += 960;
        Frame();
        EXPECT_FLOAT_EQ(0.02f, (float)graph.GetLastDeltaTime());
    }

    // ---- phases ----

    class DirectorPhaseTest : public ManagerFixture
    {
    };

    TEST_F(DirectorPhaseTest, TheRenderPhaseIsSkippedOnFramesTheDeviceCannotRender)
    {
        g_World.delta = g_World.unscaledDelta = 0.02f;
        CountingPlayable* playable = nullptr;
        PlayableGraph& graph = MakeGraph(kTimeSourceScaledTime, kDirectorPhaseRenderImage, &playable);
        Play(graph);
        manager->ApplyCommands();
        // The expected running count is 1, 1, 1, 2: skipped frames are dropped, not made up for
        // when rendering becomes possible again.
        const bool renders[] = {true, false, false, true};
        int expected = 0;
        for (bool render : renders)
        {
            g_World.canRender = render;
            manager->SampleTime();
            manager->RunPhase(kDirectorPhaseLateUpdate);
            manager->RunPhase(kDirectorPhaseRenderImage);
            expected += render ? 1 : 0;
            EXPECT_EQ(expected, playable->prepareFrames) << render;
        }
    }

    TEST_F(DirectorPhaseTest, AGraphIsEvaluatedOnlyInItsOwnPhase)
    {
        g_World.delta = g_World.unscaledDelta = 0.02f;
        g_World.fixedDelta = 0.02f;
        for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
        {
            SCOPED_TRACE(phase);
            CountingPlayable* playable = nullptr;
            PlayableGraph& graph = MakeGraph(kTimeSourceScaledTime, phase, &playable);
            Play(graph);
            manager->ApplyCommands();
            // Every phase is run in order for each graph, with each kind of time sampled just
            // before its first phase. The count may rise only at the step equal to the graph's own
            // phase.
            for (int step = 0; step < kDirectorPhaseCount; ++step)
            {
                if (step == 0)
                    manager->FixedSampleTime();
                if (step == kDirectorPhaseUpdate)
                    manager->SampleTime();
                const int before = playable->prepareFrames;
                manager->RunPhase(step);
                EXPECT_EQ(step == phase ? before + 1 : before, playable->prepareFrames) << step;
            }
            // Stopped before the next round, so one graph at a time is playing.
            Stop(graph);
            manager->ApplyCommands();
        }
    }

    TEST_F(DirectorPhaseTest, ThreadSafeGraphsRunAsJobsAndOthersOnTheMainThread)
    {
        // True when this test has to create the job system itself; only then does it stop and
        // destroy it at the end, leaving one set up by others in place.
        const bool created = !IsJobSystemCreated();
        if (created)
            CreateJobSystem();
        g_World.delta = g_World.unscaledDelta = 0.02f;
        std::vector<CountingPlayable*> safe, unsafe;
        for (int i = 0; i < 6; ++i)
        {
            CountingPlayable* playable = nullptr;
            PlayableGraph& graph = MakeGraph(kTimeSourceScaledTime, kDirectorPhaseUpdate, &playable);
            // Indices 0 and 3 lose thread safety and 1, 2, 4 and 5 keep it, which gives the sizes
            // 2 and 4 checked below.
            if (i % 3 == 0)
                DropThreadSafety(graph);
            (i % 3 == 0 ? unsafe : safe).push_back(playable);
            Play(graph);
        }
        manager->ApplyCommands();
        EXPECT_EQ(4u, manager->GetParallelList(kDirectorPhaseUpdate).size());
        EXPECT_EQ(2u, manager->GetMainThreadList(kDirectorPhaseUpdate).size());
        manager->SampleTime();
        manager->RunPhase(kDirectorPhaseUpdate);
        // The playables are read without any further wait, so RunPhase must have finished its jobs
        // by the time it returns.
        for (CountingPlayable* p : safe)
        {
            EXPECT_EQ(1, p->prepareFrames);
            EXPECT_TRUE(p->lastWorker);
            EXPECT_DOUBLE_EQ(0.02f, p->lastDelta);
        }
        for (CountingPlayable* p : unsafe)
        {
            EXPECT_EQ(1, p->prepareFrames);
            EXPECT_FALSE(p->lastWorker);
        }
        if (created)
        {
            StopJobSystem();
            DestroyJobSystem();
        }
    }

    struct RecordedPhaseCall
    {
        int phase;
        size_t outputs;
        int which;
    };
    // The callbacks are plain function pointers without a context argument, so their records have
    // to go to a global, which the test clears before use.
    std::vector<RecordedPhaseCall> g_RecordedPhaseCalls;
    void RecordPreparePhase(PlayableOutput* const*, size_t count, int phase) { g_RecordedPhaseCalls.push_back({phase, count, 0}); }
    void RecordWritePhase(PlayableOutput* const*, size_t count, int phase) { g_RecordedPhaseCalls.push_back({phase, count, 1}); }

    TEST_F(DirectorPhaseTest, PhaseCallbacksAreCalledOnceWithAllTheirOutputs)
    {
        SetAnimationOutputCallbacks(&RecordPreparePhase, &RecordWritePhase);
        g_RecordedPhaseCalls.clear();
        for (int i = 0; i < 3; ++i)
            Play(MakeGraph());
        manager->ApplyCommands();
        manager->SampleTime();
        for (int phase = kDirectorPhaseUpdate; phase < kDirectorPhaseCount; ++phase)
            manager->RunPhase(phase);
        // Removed before the assertions, since a failing ASSERT returns from the test and would
        // leave the recorders installed.
        SetAnimationOutputCallbacks(nullptr, nullptr);
        // Two calls for three graphs: outputs sharing a callback and phase are passed together in
        // one array. This is an ASSERT because the lines below index both records.
        ASSERT_EQ(2u, g_RecordedPhaseCalls.size());
        EXPECT_EQ(kDirectorPhaseAnimationBegin, g_RecordedPhaseCalls[0].phase);
        EXPECT_EQ(3u, g_RecordedPhaseCalls[0].outputs);
        EXPECT_EQ(0, g_RecordedPhaseCalls[0].which);
        EXPECT_EQ(kDirectorPhaseAnimationEnd, g_RecordedPhaseCalls[1].phase);
        EXPECT_EQ(3u, g_RecordedPhaseCalls[1].outputs);
        EXPECT_EQ(1, g_RecordedPhaseCalls[1].which);
    }

    TEST_F(DirectorPhaseTest, DeferredRequestsEvaluateFlaggedGraphsOnceAndAreEmptied)
    {
        CountingPlayable* flagged = nullptr;
        CountingPlayable* plain = nullptr;
        PlayableGraph& a = MakeGraph(kTimeSourceManual, kDirectorPhaseUpdate, &flagged);
        PlayableGraph& b = MakeGraph(kTimeSourceManual, kDirectorPhaseUpdate, &plain);
        // The flag and the request are both needed. Graph b has a request without the flag and is
        // not evaluated, and the null handle has to be passed over.
        a.SetFlag(kGraphDeferredEvaluation, true);
        manager->AddDeferredEvaluationRequest(GetHandle(a));
        manager->AddDeferredEvaluationRequest(GetHandle(b));
        manager->AddDeferredEvaluationRequest(GetNullPlayableGraphHandle());
        manager->DeferredEvaluate();
        EXPECT_EQ(1, flagged->prepareFrames);
        EXPECT_EQ(0, plain->prepareFrames);
        EXPECT_FALSE(a.HasFlag(kGraphDeferredEvaluation));
        EXPECT_EQ(0u, manager->GetDeferredEvaluationRequestCount());
        manager->DeferredEvaluate();
        EXPECT_EQ(1, flagged->prepareFrames);
    }

    // ---- the loading thread ----

    TEST(DirectorLoadingThreadFlush, TheLoadingThreadOnlyMarksTheFlushAndTheMainThreadAppliesIt)
    {
        DirectorUpdateManager& shared = DirectorUpdateManager::Get();
        PlayableGraph* graph = CreateGraph("flush");
        CountingPlayable* playable = CreatePlayable<CountingPlayable>(*graph);
        CreateAnimationPlayableOutput(*graph)->SetSourcePlayable(playable);
        std::thread::id startThread;
        const std::thread::id mainThread = std::this_thread::get_id();
        playable->onPlayStateChanged = [&startThread](PlayableState) { startThread = std::this_thread::get_id(); };
        Play(*graph);
        // Read before the thread runs, to tell a flush that was only marked (same generation) from
        // one that was carried out (next generation).
        const int generation = shared.GetMethodCache().GetGeneration();
        bool queuedAfterWake = false;
        int generationAfterWake = -1;
        std::thread loading([&] {
            GlobalCallbacks::Get().preloadThreadWake.Invoke();
            queuedAfterWake = HasQueuedGraphCommands();
            generationAfterWake = shared.GetMethodCache().GetGeneration();
        });
        // The lambda writes to locals through references; joining first makes those writes visible
        // and complete before they are read.
        loading.join();
        EXPECT_TRUE(queuedAfterWake);
        EXPECT_EQ(generation, generationAfterWake);
        EXPECT_TRUE(shared.IsFlushDue());
        shared.RunPhase(kDirectorPhaseUpdate);
        EXPECT_FALSE(shared.IsFlushDue());
        EXPECT_FALSE(HasQueuedGraphCommands());
        EXPECT_EQ(mainThread, startThread);
        // The generation wraps after four values, so the expected one is masked: 3 is followed by
        // 0.
        EXPECT_EQ((generation + 1) & 3, shared.GetMethodCache().GetGeneration());
        // Applied before the test returns, because the playable's hook refers to the local
        // startThread.
        Destroy(GetHandle(*graph));
        shared.ApplyCommands();
    }

    TEST(DirectorLoadingThreadFlush, TheCleanupNotificationsFlushOnTheMainThread)
    {
        DirectorUpdateManager& shared = DirectorUpdateManager::Get();
        PlayableGraph* graph = CreateGraph("cleanup");
        CreateAnimationPlayableOutput(*graph);
        Play(*graph);
        const int generation = shared.GetMethodCache().GetGeneration();
        // No RunPhase follows: the notification itself must apply the queued Play before Invoke
        // returns. Each of the two notifications moves the generation by one, so starting from 3
        // gives 0 and then 1.
        GlobalCallbacks::Get().beforeCleanupAllObjects.Invoke();
        EXPECT_FALSE(HasQueuedGraphCommands());
        EXPECT_EQ((generation + 1) & 3, shared.GetMethodCache().GetGeneration());
        GlobalCallbacks::Get().afterCleanupAllObjects.Invoke();
        EXPECT_EQ((generation + 2) & 3, shared.GetMethodCache().GetGeneration());
        Destroy(GetHandle(*graph));
        shared.ApplyCommands();
    }
}

namespace
{
    // Its rate and buffer size differ from the interface's own 48000 and 1024, so the test can
    // tell values read from the device from defaults.
    class DirectorTestAudioDevice : public IAudio
    {
    public:
        void SetPause(bool) override {}
        void OnPlayerQuit() override {}
        uint64_t GetSampleClock() override { return 123456; }
        uint32_t GetOutputSampleRate() override { return 44100; }
        uint32_t GetBufferSize() override { return 512; }
    };

    // No output device: the interface's own clock.
    class DirectorTestHeadlessAudio : public IAudio
    {
    public:
        void SetPause(bool) override {}
        void OnPlayerQuit() override {}
    };

    TEST(DirectorEngineEnvironment, TheAudioClockComesFromTheAudioInterfaceAndIsAbsentWithoutOne)
    {
        IAudio* previous = GetAudioInterface();
        const DirectorEnvironment& engine = GetEngineDirectorEnvironment();
        uint64_t clock = 0;
        uint32_t rate = 0, buffer = 0;
        SetAudioInterface(nullptr);
        EXPECT_FALSE(engine.audioClock(clock, rate, buffer));

        DirectorTestAudioDevice device;
        SetAudioInterface(&device);
        ASSERT_TRUE(engine.audioClock(clock, rate, buffer));
        EXPECT_EQ(123456u, clock);
        EXPECT_EQ(44100u, rate);
        EXPECT_EQ(512u, buffer);

        DirectorTestHeadlessAudio headless;
        SetAudioInterface(&headless);
        uint64_t first = 0;
        ASSERT_TRUE(engine.audioClock(first, rate, buffer));
        EXPECT_EQ(48000u, rate);
        EXPECT_EQ(1024u, buffer);
        // 25 ms at 48000 Hz is 1200 samples; the check allows one less, as each of the two
        // readings is cut to a whole sample.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        uint64_t second = 0;
        ASSERT_TRUE(engine.audioClock(second, rate, buffer));
        // At least 25 ms of samples went by (the sleep lasts at least that long).
        EXPECT_GE(second - first, (uint64_t)(48000 * 0.025) - 1);
        // The installed interface is a local object, so the earlier one is put back before it goes
        // out of scope.
        SetAudioInterface(previous);
    }
}
