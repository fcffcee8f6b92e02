/*
 * Checks how an animation output accepts its source, picks its callback phases and binds to a
 * target. Each test starts with a new graph holding one output, and most compare the call log or
 * bound list of a recording target with what the output should have told it. Binding needs both a
 * source and a target, so the tests take one of them away, or destroy the graph or the output, and
 * expect the list to be empty.
 */
#include "Runtime/Director/Core/Tests/DirectorManagerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DirectorManagerTests;

namespace
{
    // The stand-in animation target: records what outputs tell it.
    class RecordingAnimationTarget : public AnimationOutputTarget
    {
    public:
        int GetUpdateMode() const override { return updateMode; }
        void AddBoundOutput(AnimationPlayableOutput& output) override
        {
            calls.push_back("add");
            bound.push_back(&output);
        }
        void RemoveBoundOutput(AnimationPlayableOutput& output) override
        {
            calls.push_back("remove");
            // Erases the first match only, so an output bound twice would leave an entry behind
            // and fail the checks on bound.
            for (size_t i = 0; i < bound.size(); ++i)
                if (bound[i] == &output)
                {
                    bound.erase(bound.begin() + (long)i);
                    break;
                }
        }
        void OnOutputSourceChanged(AnimationPlayableOutput&, Playable* source, int port) override
        {
            calls.push_back(std::string("changed ") + (source != nullptr ? "source " : "null ") + std::to_string(port));
        }

        int updateMode = kAnimationOutputUpdateNormal;
        std::vector<std::string> calls;
        std::vector<AnimationPlayableOutput*> bound;
    };

    void AnimationOutputTestPrepare(PlayableOutput* const*, size_t, int) {}
    void AnimationOutputTestWrite(PlayableOutput* const*, size_t, int) {}

    class AnimationPlayableOutputTest : public ManagerFixture
    {
    protected:
        void SetUp() override
        {
            // The base SetUp creates the test's manager, so it runs before the graph is made. The
            // graph's handle goes into graphs for TearDown to destroy.
            ManagerFixture::SetUp();
            graph = CreateGraph("outputs");
            graphs.push_back(GetHandle(*graph));
            output = CreateAnimationPlayableOutput(*graph);
        }
        PlayableGraph* graph = nullptr;
        AnimationPlayableOutput* output = nullptr;
    };

    TEST_F(AnimationPlayableOutputTest, OnlyPlayablesOfTheAnimationKindOrTheAnyKindBecomeTheSource)
    {
        struct Case
        {
            int32_t kind;
            bool accepted;
        };
        // Kind 0 is the output's own kind, as the last check of the test confirms, and 3 is the
        // any kind.
        const Case cases[] = {{0, true}, {3, true}, {5, false}, {1, false}, {-1, false}};
        Playable* first = CreatePlayable<CountingPlayable>(*graph, 0);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.kind);
            // Each round starts from the same source with the flag cleared, so the checks below
            // depend on the candidate alone. For kind 5 the call returns false, first stays the
            // source and the flag stays clear.
            ASSERT_TRUE(output->SetSourcePlayable(first));
            output->SetSourceChanged(false);
            Playable* candidate = CreatePlayable<CountingPlayable>(*graph, c.kind);
            EXPECT_EQ(c.accepted, output->SetSourcePlayable(candidate));
            EXPECT_EQ(c.accepted ? candidate : first, output->GetSourcePlayable());
            EXPECT_EQ(c.accepted, output->IsSourceChanged());
        }
        EXPECT_TRUE(output->SetSourcePlayable(nullptr));
        EXPECT_EQ(nullptr, output->GetSourcePlayable());
        EXPECT_EQ(0, output->GetOutputKind());
    }

    TEST_F(AnimationPlayableOutputTest, TheTargetsUpdateModePicksThePhasesOfItsCallbacks)
    {
        SetAnimationOutputCallbacks(&AnimationOutputTestPrepare, &AnimationOutputTestWrite);
        RecordingAnimationTarget target;
        struct Case
        {
            bool withTarget;
            int mode;
            int preparePhase;
            int writePhase;
        };
        // Only mode 1 moves the callbacks, to phases 0 and 1. The other rows, including modes 3
        // and -1 and the one without a target, expect 3 and 4.
        const Case cases[] = {
            {false, 0, 3, 4}, {true, 0, 3, 4}, {true, 1, 0, 1}, {true, 2, 3, 4}, {true, 3, 3, 4}, {true, -1, 3, 4},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.withTarget << " " << c.mode);
            target.updateMode = c.mode;
            output->SetTarget(c.withTarget ? &target : nullptr);
            dynamic_array<PhaseCallbackRecord> records(kMemTempAlloc);
            output->CollectPhaseCallbacks(records);
            ASSERT_EQ(2u, records.size());
            EXPECT_EQ(&AnimationOutputTestPrepare, records[0].callback);
            EXPECT_EQ(c.preparePhase, records[0].phase);
            EXPECT_EQ(&AnimationOutputTestWrite, records[1].callback);
            EXPECT_EQ(c.writePhase, records[1].phase);
        }
        // The target is a local and the callbacks are set outside the fixture, so both are reset
        // before the test ends.
        output->SetTarget(nullptr);
        SetAnimationOutputCallbacks(nullptr, nullptr);
    }

    TEST_F(AnimationPlayableOutputTest, TheOutputIsBoundWhileItHasASourceAndATargetAndAPortChangeRebindsIt)
    {
        RecordingAnimationTarget target;
        output->SetTarget(&target);
        EXPECT_TRUE(target.calls.empty()); // no source yet: nothing to bind
        Playable* source = CreatePlayable<CountingPlayable>(*graph, 0);
        output->SetSourcePlayable(source);
        EXPECT_EQ(std::vector<std::string>({"add"}), target.calls);

        target.calls.clear();
        output->SetSourceOutputPort(1);
        EXPECT_EQ(std::vector<std::string>({"remove", "add"}), target.calls);
        EXPECT_EQ(1, output->GetSourceOutputPort());
        ASSERT_EQ(1u, target.bound.size());

        target.calls.clear();
        // Called directly, since this test runs no manager update. The target is given the source
        // and the current port, 1 from the change above.
        output->OnSourceChanged();
        EXPECT_EQ(std::vector<std::string>({"changed source 1"}), target.calls);

        // Another consumer's detach leaves it; its own clears the target.
        RecordingAnimationTarget other;
        target.calls.clear();
        output->DetachFromConsumer(&other);
        EXPECT_EQ(&target, output->GetTarget());
        EXPECT_TRUE(target.calls.empty());
        output->DetachFromConsumer(&target);
        EXPECT_EQ(nullptr, output->GetTarget());
        EXPECT_EQ(std::vector<std::string>({"remove"}), target.calls);
        EXPECT_TRUE(target.bound.empty());
    }

    TEST_F(AnimationPlayableOutputTest, ADestroyedSourceIsNulledAtCleanUpWhichUnbindsTheOutput)
    {
        RecordingAnimationTarget target;
        Playable* source = CreatePlayable<CountingPlayable>(*graph, 0);
        output->SetSourcePlayable(source);
        // Source first and target second, the reverse of the test above: binding happens on
        // whichever arrives last.
        output->SetTarget(&target);
        ASSERT_EQ(1u, target.bound.size());
        DestroyPlayable(*graph, GetHandle(*source));
        CleanUp(*graph);
        EXPECT_EQ(nullptr, output->GetSourcePlayable());
        EXPECT_TRUE(target.bound.empty());
        output->OnSourceChanged();
        // The target is still told of a change after the unbinding, now with a null source; the
        // port is 0 because this test never set one.
        EXPECT_EQ("changed null 0", target.calls.back());
    }

    TEST_F(AnimationPlayableOutputTest, DestroyingTheGraphUnbindsItsOutputsFromTheTarget)
    {
        RecordingAnimationTarget target;
        Playable* source = CreatePlayable<CountingPlayable>(*graph, 0);
        output->SetSourcePlayable(source);
        output->SetTarget(&target);
        ASSERT_EQ(1u, target.bound.size());
        Destroy(GetHandle(*graph));
        // Destroy only queues the command; the graph goes when the manager applies it. Graph and
        // output must not be used after that, so only the target is checked.
        manager->ApplyCommands();
        EXPECT_TRUE(target.bound.empty());
    }

    TEST_F(AnimationPlayableOutputTest, DestroyOutputUnbindsAndInvalidatesTheHandle)
    {
        RecordingAnimationTarget target;
        output->SetSourcePlayable(CreatePlayable<CountingPlayable>(*graph, 0));
        output->SetTarget(&target);
        // Taken before the destruction and shown to be valid first, so that the later false result
        // comes from DestroyOutput.
        const HPlayableOutput handle = GetHandle(*output);
        ASSERT_TRUE(IsOutputHandleValid(handle));
        output->DestroyOutput();
        EXPECT_FALSE(IsOutputHandleValid(handle));
        EXPECT_TRUE(target.bound.empty());
        // Reads through the old pointer, so DestroyOutput has to clear the target yet leave the
        // object itself readable at this point.
        EXPECT_EQ(nullptr, output->GetTarget());
    }
}
