#pragma once

// A test-owned update manager on a clock the test sets, graphs that are destroyed at the end of
// each test, and playables that count their visits or run a test action on their hooks.

#include "Runtime/Director/Core/AnimationPlayableOutput.h"
#include "Runtime/Director/Core/DirectorUpdateManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableFrame.h"
#include "Runtime/Director/Core/PlayableGraph.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace DirectorManagerTests
{
// The clock and devices the test manager reads.
struct TestWorld
{
    float timeScale = 1.0f;
    float delta = 0.0f;
    float unscaledDelta = 0.0f;
    float fixedDelta = 0.0f;
    float fixedUnscaledDelta = 0.0f;
    bool hasAudio = false;
    uint64_t audioClock = 0;
    uint32_t sampleRate = 48000;
    uint32_t bufferSize = 1024;
    bool canRender = true;
};
inline TestWorld g_World;

inline void TestFrameTime(float& s, float& d, float& u) { s = g_World.timeScale; d = g_World.delta; u = g_World.unscaledDelta; }
inline void TestFixedTime(float& s, float& d, float& u) { s = g_World.timeScale; d = g_World.fixedDelta; u = g_World.fixedUnscaledDelta; }
inline bool TestAudioClock(uint64_t& clock, uint32_t& rate, uint32_t& buffer)
{
    if (!g_World.hasAudio)
        return false;
    clock = g_World.audioClock;
    rate = g_World.sampleRate;
    buffer = g_World.bufferSize;
    return true;
}
inline bool TestCanRender() { return g_World.canRender; }
inline const DirectorEnvironment kTestEnvironment = {&TestFrameTime, &TestFixedTime, &TestAudioClock, &TestCanRender};

// A plain playable that counts its frames and may run an action on them.
class CountingPlayable : public Playable
{
public:
    explicit CountingPlayable(int32_t outputKind = kPlayableOutputKindAny) : Playable(nullptr, nullptr, outputKind) {}
    void PrepareFrame(const FrameVisit& visit) override
    {
        ++prepareFrames;
        lastDelta = visit.deltaTime;
        lastWorker = visit.frame->worker != 0;
        Playable::PrepareFrame(visit);
        if (onPrepareFrame)
            onPrepareFrame();
    }
    void OnPlayStateChanged(PlayableState state) override
    {
        if (onPlayStateChanged)
            onPlayStateChanged(state);
    }
    void OnPaused() override { ++pauseHooks; }

    int prepareFrames = 0;
    int pauseHooks = 0;
    double lastDelta = -1.0;
    bool lastWorker = false;
    std::function<void()> onPrepareFrame;
    std::function<void(PlayableState)> onPlayStateChanged;
};

class ManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_World = TestWorld();
        // The process-wide manager first (the first graph would create it): the test's own
        // manager then holds the behaviour hooks until it ends.
        DirectorUpdateManager::Get();
        manager = new DirectorUpdateManager(&kTestEnvironment);
    }
    void TearDown() override
    {
        for (const HPlayableGraph& handle : graphs)
            Destroy(handle);
        // Destroy commands of graphs destroyed by the test already are not queued twice.
        while (HasQueuedGraphCommands())
            manager->ApplyCommands();
        delete manager;
    }

    // A graph with one counting playable as the source of an animation output.
    PlayableGraph& MakeGraph(TimeSource source = kTimeSourceScaledTime, int phase = kDirectorPhaseUpdate,
                             CountingPlayable** playableOut = nullptr)
    {
        PlayableGraph* graph = CreateGraph("test");
        graphs.push_back(GetHandle(*graph));
        SetTimeSource(*graph, source);
        SetUpdatePhase(*graph, phase);
        CountingPlayable* playable = CreatePlayable<CountingPlayable>(*graph);
        CreateAnimationPlayableOutput(*graph)->SetSourcePlayable(playable);
        if (playableOut != nullptr)
            *playableOut = playable;
        return *graph;
    }

    bool IsInPlayingList(const PlayableGraph& graph) const
    {
        for (const PlayableGraph& g : GetPlayingGraphs())
            if (&g == &graph)
                return true;
        return false;
    }

    DirectorUpdateManager* manager = nullptr;
    std::vector<HPlayableGraph> graphs;
};
}
