#pragma once

// Test-only pieces shared by the director tests: an output type that records what the graph
// does to it, a playable that counts its hooks, and behaviour hooks that record every call.

#include "Runtime/Director/Core/DirectorUpdateManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableFrame.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Testing/LogCapture.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace directortest
{
    inline const char* BehaviourCallName(PlayableBehaviourCall call)
    {
        static const char* const names[kBehaviourCallCount] = {"PrepareData", "PrepareFrame", "ProcessFrame", "OnPlayableDestroy", "OnPlayableCreate",
                                                               "OnBehaviourDelay", "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStart", "OnGraphStop"};
        return names[call];
    }

    struct RecordedBehaviourCall
    {
        Playable* playable;
        std::string name;
        double delta;
    };

    // Records behaviour calls of nodes that carry a method cache index; the tests give a node
    // one with SetMethodCacheIndex, standing in for an attached script object.
    struct BehaviourRecorder
    {
        std::vector<RecordedBehaviourCall> calls;
        std::function<void(Playable&, PlayableBehaviourCall)> onCall;
        PlayableBehaviourHooks hooks = {};

        BehaviourRecorder()
        {
            // The shared manager installs the script hooks when it is first made; made here, it
            // cannot replace these hooks in the middle of a test that reaches it first.
            DirectorUpdateManager::Get();
            hooks.call = &BehaviourRecorder::Call;
            Current() = this;
            SetPlayableBehaviourHooks(&hooks);
        }
        ~BehaviourRecorder()
        {
            SetPlayableBehaviourHooks(nullptr);
            Current() = nullptr;
        }
        static BehaviourRecorder*& Current()
        {
            static BehaviourRecorder* current = nullptr;
            return current;
        }
        static void Call(Playable& playable, PlayableBehaviourCall call, const FrameVisit* visit, ScriptingObjectPtr)
        {
            BehaviourRecorder* self = Current();
            self->calls.push_back(RecordedBehaviourCall{&playable, BehaviourCallName(call), visit != nullptr ? visit->deltaTime : -1.0});
            if (self->onCall)
                self->onCall(playable, call);
        }
        std::vector<std::string> NamesOf(const Playable* playable) const
        {
            std::vector<std::string> names;
            for (const RecordedBehaviourCall& call : calls)
                if (call.playable == playable)
                    names.push_back(call.name);
            return names;
        }
    };

    // A playable that counts its hooks.
    class CountingPlayable : public Playable
    {
    public:
        explicit CountingPlayable(int32_t outputKind = 0) : Playable(nullptr, nullptr, outputKind) {}
        void PrepareFrame(const FrameVisit& visit) override
        {
            ++prepareFrames;
            lastDelta = visit.deltaTime;
            lastEffectiveWeight = visit.frame->effectiveWeight;
            if (onPrepareFrame)
                onPrepareFrame(visit);
            Playable::PrepareFrame(visit);
        }
        void PrepareData(const FrameVisit& visit) override
        {
            ++prepareData;
            lastParentDelay = visit.frame->effectiveParentDelay;
            Playable::PrepareData(visit);
        }
        void OnPlayStateChanged(PlayableState state) override { notifiedStates.push_back(state); }

        int prepareFrames = 0;
        int prepareData = 0;
        double lastDelta = -1.0;
        double lastParentDelay = -1.0;
        float lastEffectiveWeight = -1.0f;
        std::vector<int> notifiedStates;
        std::function<void(const FrameVisit&)> onPrepareFrame;
    };

    void RecordingPhaseCallbackA(PlayableOutput* const* outputs, size_t count, int phase);
    void RecordingPhaseCallbackB(PlayableOutput* const* outputs, size_t count, int phase);

    // (callback, phase, outputs) of every phase callback call, in order.
    struct PhaseCall
    {
        DirectorPhaseCallback callback;
        int phase;
        std::vector<PlayableOutput*> outputs;
    };
    inline std::vector<PhaseCall>& PhaseCalls()
    {
        static std::vector<PhaseCall> calls;
        return calls;
    }
    inline void RecordingPhaseCallbackA(PlayableOutput* const* outputs, size_t count, int phase)
    {
        PhaseCalls().push_back(PhaseCall{&RecordingPhaseCallbackA, phase, std::vector<PlayableOutput*>(outputs, outputs + count)});
    }
    inline void RecordingPhaseCallbackB(PlayableOutput* const* outputs, size_t count, int phase)
    {
        PhaseCalls().push_back(PhaseCall{&RecordingPhaseCallbackB, phase, std::vector<PlayableOutput*>(outputs, outputs + count)});
    }

    // An output of kind 0 that records source changes and reports the phase pairs it is given.
    class RecordingOutput : public PlayableOutput
    {
    public:
        explicit RecordingOutput(PlayableGraph* graph) : PlayableOutput(0, graph) {}
        int32_t GetOutputKind() const override { return 0; }
        void CollectPhaseCallbacks(dynamic_array<PhaseCallbackRecord>& records) override
        {
            for (const PhaseCallbackRecord& record : pairs)
                records.push_back(record);
        }
        void OnSourceChanged() override { ++sourceChanges; }
        void OnPreEvaluate(const PlayableFrame&, int position) override { preEvaluatePositions.push_back(position); }
        void OnRelease() override
        {
            if (released != nullptr)
                ++*released;
        }

        std::vector<PhaseCallbackRecord> pairs;
        std::vector<int> preEvaluatePositions;
        int sourceChanges = 0;
        int* released = nullptr;
    };

    inline RecordingOutput* AddRecordingOutput(PlayableGraph& graph)
    {
        RecordingOutput* output = ZOLVA_NEW(RecordingOutput, kMemDirector)(&graph);
        AddOutput(graph, *output);
        return output;
    }

    // Applies every queued command (a test stands in for the update manager's step).
    inline void ApplyAllGraphCommands()
    {
        LogCapture quiet; // Start and Stop evaluations of graphs without outputs warn
        ApplyQueuedGraphCommands(1000);
    }

    // Destroys a graph at once, whatever its state (test clean-up).
    inline void DestroyGraphForTest(PlayableGraph* graph)
    {
        LogCapture quiet; // graphs without outputs warn when destroyed
        ApplyAllGraphCommands();
        HPlayableGraph handle = GetHandle(*graph);
        Destroy(handle);
        ApplyAllGraphCommands();
    }
}
