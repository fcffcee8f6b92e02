/*
 * Drives a blended state machine and its controller records through small scenarios and checks
 * what they leave in memory, output and logs. Most update tests describe states and transitions as
 * plain structs; a harness turns these into allocator-built records, wires parameters, motions,
 * layer weights and a trigger array into one input, and frees everything at the end of the test.
 * Control runs in a fixed order: build, enter the machine, set parameters, update with a time
 * step, then read the results. State persists between updates in the machine's memory, so the
 * expected numbers in a test depend on the updates before them. Further tests call the condition,
 * exit time, builder, clone and validation functions directly, and many end by checking that the
 * counting allocator holds nothing.
 */
#include "Runtime/Animation/Movara/AvatarConstant.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Animation/Movara/Tests/MovaraControllerTestSupport.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    using namespace controllertest;

    // These IDs must stay distinct, and 999 must stay unused because the condition tests look it
    // up as a missing parameter.
    const std::uint32_t kSmFloat = 11, kSmInt = 12, kSmBool = 13, kSmTrigger = 14, kSmSpeed = 15, kSmOther = 16;

    // Fake sender of a machine tested without playables: valid until told otherwise.
    class SmTestSender : public mva::IStateMachineBehaviourSender
    {
    public:
        // Cleared by one test to make the update stop partway; the player in SmRun holds this
        // object's address, so a change takes effect on the next query.
        bool valid = true;
        bool IsValid() const override { return valid; }
        bool HasStateMachineBehaviours() const override { return false; }
        mva::StateMachineBehaviourList GetStateMachineBehaviours() const override { return {}; }
        mva::StateMachineBehaviourMap FindStateMachineBehaviours() const override { return {}; }
        bool IsThreadSafe() const override { return false; }
    };

    // Tests fill this by position, so SmState{ 2.0f } sets the length alone. Keep length first
    // when adding fields.
    struct SmState
    {
        float length = 1.0f;            // clip length of the state's motion
        float speed = 1.0f;
        // The default 0 matches none of the parameter IDs SmRun declares, so such a state runs at
        // its own speed.
        std::uint32_t speedParameter = 0;
        // Layers past the end of this vector count as having no motion: the default gives a motion
        // on layer 0 alone, even in a run with more layers.
        std::vector<bool> layers{ true };   // motion per synchronized layer
        std::vector<std::uint32_t> motions; // clip per layer (empty: the state's own)
    };

    // The defaults describe a transition that can never start, since it has neither an exit time
    // nor conditions. Each test has to set at least one of them.
    struct SmTransition
    {
        std::int32_t from = -1;         // -1: any state
        // A state index, or 30000 plus n for entry/exit node n. The validation test also accepts
        // 0xFFFFFFFF.
        std::uint32_t to = 0;
        // Held by value here; SmRun makes allocator-owned copies, so one description can be used
        // for several runs.
        std::vector<mva::TransitionConditionConstant> conditions;
        // A fraction of the source state's duration, or seconds when fixed is set. With a 2 s
        // source, 0.25 means half a second unless fixed.
        float duration = 0.0f;
        float offset = 0.0f;
        float exitTime = 0.0f;
        bool hasExitTime = false;
        bool fixed = false;
        std::uint32_t interruption = 0;
        bool ordered = false;
        bool toSelf = false;
    };

    // Returns a plain value with no allocation, which suits both direct calls to EvaluateCondition
    // and the lists in SmTransition.
    mva::TransitionConditionConstant SmCondition(std::uint32_t mode, std::uint32_t id, float threshold)
    {
        mva::TransitionConditionConstant condition;
        condition.m_ConditionMode = mode;
        condition.m_EventID = id;
        condition.m_EventThreshold = threshold;
        return condition;
    }

    // One state machine built with the builders and run on its own (no playables), with the
    // records a controller would give it.
    struct SmRun
    {
        // Counts the records built for this run, apart from those a test makes with an allocator
        // of its own. A record put into the run by a test must come from here, or the check in the
        // destructor fails.
        CountingAllocator allocator;
        // The last argument is the slot within the storage for that type. Floats take slots 0 and
        // 1, while bools and triggers share one sequence: kSmBool 0, kSmTrigger 1, kSmOther 2. The
        // consumed array is indexed by that same sequence.
        TestParameters parameters{ { Parameter(kSmFloat, mva::kFloatType, 0), Parameter(kSmInt, mva::kIntType, 0),
            Parameter(kSmBool, mva::kBoolType, 0), Parameter(kSmTrigger, mva::kTriggerType, 1), Parameter(kSmSpeed, mva::kFloatType, 1),
            Parameter(kSmOther, mva::kTriggerType, 2) } };
        std::vector<float> lengths;
        std::unique_ptr<TestMotions> motions;
        // Filled state by state and, within a state, layer by layer, skipping layers without a
        // motion. So trees[i] belongs to state i only when there is one layer and every state has
        // a motion on it.
        std::vector<mva::BlendTreeConstant*> trees;
        std::vector<mva::StateConstant*> states;
        // This and the lists around it keep the pointers so that the destructor can free each
        // record; the records that refer to them do not free them.
        std::vector<mva::StateTransitionConstant*> transitions;
        std::vector<mva::TransitionConditionConstant*> conditions;
        std::vector<mva::EntryExitNodeConstant*> nodes;
        mva::StateMachineConstant* machine = nullptr;
        mva::StateMachineMemory* memory = nullptr;
        mva::StateMachineWorkspace* workspace = nullptr;
        mva::StateMachineOutput* output = nullptr;
        // One mark per bool or trigger slot, 0 to 2. An update sets a mark for a trigger that a
        // started transition used.
        std::uint8_t consumed[3] = { 0, 0, 0 };
        // The workspace takes a pointer to a pointer, so this member supplies the address. Because
        // the workspace and input point into the SmRun itself, an SmRun must not be copied or
        // moved.
        std::uint8_t* consumedPointer = consumed;
        mva::GotoStateRequest request;
        SmTestSender sender;
        mva::StateMachineBehaviourPlayer player{ &sender };
        // The input keeps the address of this buffer. Tests may assign new weights as long as the
        // count stays the same, which fits the present capacity; a longer list would reallocate
        // and leave the input with a stale pointer.
        std::vector<float> layerWeights;
        mva::StateMachineInput input;

        // Builds from the inside out, since every record takes pointers to finished parts:
        // conditions, transitions, trees, states, machine, then memory and workspace sized from
        // that machine. Nodes in nodeList are handed over and freed by the destructor, so they
        // must come from this run's allocator.
        SmRun(const std::vector<SmState>& stateList, const std::vector<SmTransition>& transitionList, std::uint32_t layers = 1,
            const std::vector<mva::EntryExitNodeConstant*>& nodeList = {})
        {
            // Clip i gets the length of state i, which is why a state without explicit motions can
            // use its own index as the clip.
            for (const SmState& s : stateList)
                lengths.push_back(s.length);
            motions.reset(new TestMotions(lengths));
            // Sized before the loop because a transition is filed under perState[from]; from must
            // therefore be negative or below the number of states.
            std::vector<std::vector<mva::StateTransitionConstant*> > perState(stateList.size());
            std::vector<mva::StateTransitionConstant*> any;
            // Order is kept within each source's list. The index later read from m_TransitionIndex
            // counts within that list, not within transitionList.
            for (const SmTransition& t : transitionList)
            {
                std::vector<mva::TransitionConditionConstant*> list;
                for (const mva::TransitionConditionConstant& c : t.conditions)
                {
                    // A fresh record per condition, even when two transitions use equal ones, so
                    // that the destructor frees each exactly once.
                    list.push_back(mva::CreateTransitionConditionConstant(c.m_ConditionMode, c.m_EventID, c.m_EventThreshold, allocator));
                    conditions.push_back(list.back());
                }
                mva::StateTransitionConstant* transition = mva::CreateStateTransitionConstant(list.data(), std::uint32_t(list.size()), t.to,
                    t.duration, t.offset, t.exitTime, t.hasExitTime, t.fixed, t.interruption, t.ordered, t.toSelf, allocator);
                transitions.push_back(transition);
                (t.from < 0 ? any : perState[size_t(t.from)]).push_back(transition);
            }
            for (size_t s = 0; s < stateList.size(); ++s)
            {
                std::vector<mva::BlendTreeConstant*> layerTrees;
                for (std::uint32_t l = 0; l < layers; ++l)
                {
                    // Checking the size first lets a short layers vector stand for missing motions
                    // instead of being read past its end.
                    const bool has = l < stateList[s].layers.size() && stateList[s].layers[l];
                    // With motions { 0, 1, 2 }, layer 2 of state 0 plays clip 2, whose length is
                    // that of state 2. With no entry for the layer, state 0 plays clip 0.
                    const std::uint32_t clip = l < stateList[s].motions.size() ? stateList[s].motions[l] : std::uint32_t(s);
                    // The null pointer keeps the layer's place in the array; leaving it out would
                    // shift later trees down to the wrong layer.
                    layerTrees.push_back(has ? mva::CreateSingleClipBlendTree(clip, allocator) : nullptr);
                    if (has)
                        trees.push_back(layerTrees.back());
                }
                // Gives every state three distinct IDs: state 2 has 1002, 1102 and 1202. The goto
                // test relies on the last of these.
                const std::uint32_t id = 1000 + std::uint32_t(s);
                states.push_back(mva::CreateStateConstant(perState[s].data(), std::uint32_t(perState[s].size()), stateList[s].speedParameter, false,
                    true, false, 0, 0, stateList[s].speed, 0.0f, 0, layerTrees.data(), layers, id, id + 100, id + 200, 0, true, allocator));
            }
            nodes = nodeList;
            // The 0 after the state count makes state 0 the default, so a run starts there.
            // Any-state transitions go into a list of the machine itself, apart from those of the
            // states.
            machine = mva::CreateStateMachineConstant(states.data(), std::uint32_t(states.size()), 0, any.data(), std::uint32_t(any.size()),
                nodes.data(), std::uint32_t(nodes.size()), layers, allocator);
            memory = mva::CreateStateMachineMemory(*machine, allocator);
            workspace = mva::CreateStateMachineWorkspace(*machine, 1, allocator);
            workspace->m_ValuesConstant = parameters.layout.get();
            workspace->m_ConsumedTriggers = &consumedPointer;
            // Has to cover the highest bool or trigger slot in use, which is 2 for kSmOther. A new
            // bool or trigger parameter needs a longer consumed array and a larger count here.
            workspace->m_ConsumedTriggerCount = 3;
            output = mva::CreateStateMachineOutput(allocator);
            // Full weight on all layers, so a test that is not about layers needs no setup for
            // them.
            layerWeights.assign(layers, 1.0f);
            input.m_Motions = &motions->list;
            input.m_Values = parameters.values;
            input.m_SynchronizedLayerWeights = layerWeights.data();
            input.m_GotoStateRequest = &request;
            input.m_BehaviourPlayer = &player;
        }
        // Frees in the reverse order of building, each kind from its own list. It also runs when
        // an ASSERT leaves the test early, so such a test still releases its records and gets the
        // check below.
        ~SmRun()
        {
            mva::DestroyStateMachineOutput(output, allocator);
            mva::DestroyStateMachineWorkspace(workspace, allocator);
            mva::DestroyStateMachineMemory(memory, allocator);
            mva::DestroyStateMachineConstant(machine, allocator);
            for (mva::StateConstant* s : states)
                mva::DestroyStateConstant(s, allocator);
            for (mva::BlendTreeConstant* t : trees)
                mva::DestroyBlendTree(t, allocator);
            for (mva::StateTransitionConstant* t : transitions)
                mva::DestroyStateTransitionConstant(t, allocator);
            // A condition is a single block without a destroy function of its own, so it goes
            // straight back to the allocator.
            for (mva::TransitionConditionConstant* c : conditions)
                allocator.Deallocate(c);
            for (mva::EntryExitNodeConstant* n : nodes)
                mva::DestroyEntryExitNodeConstant(n, allocator);
            // Makes every test that uses SmRun a leak test as well.
            EXPECT_EQ(0u, allocator.Live());
        }
        // Call this once before the first Update. Parameters that affect the entered state, such
        // as its speed, are best set earlier, as the speed tests do.
        void Enter()
        {
            input.m_DeltaTime = 0.0f;
            mva::EnterStateMachine(*machine, input, *output, *memory, *workspace);
        }
        // The default 2 stands for a machine that has already been evaluated. Passing 1 makes the
        // update report the current state as just entered.
        void Update(float deltaTime, std::uint32_t firstEval = 2)
        {
            input.m_DeltaTime = deltaTime;
            input.m_FirstEval = firstEval;
            mva::UpdateStateMachine(*machine, input, *output, *memory, *workspace);
        }
        // The weight the machine works out from which states have a motion on the layer. It does
        // not include the layer weight supplied by the input.
        float AutoWeight(std::uint32_t layer) const { return memory->m_SynchronizedLayerAutoWeightArray[layer]; }
    };

    // Fixes which mode works on which type: 1 and 2 test bools, 1 alone works on triggers, 3 and 4
    // compare ints and floats, 6 and 7 compare ints. An unsupported pairing, an unknown mode or a
    // missing parameter gives false rather than an error.
    TEST(StateMachineConditions, ModesAgainstParameterTypes)
    {
        struct Case { std::uint32_t mode, id; float threshold; bool expected; const char* what; };
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // The fractional thresholds show that an int is compared as a number against the float: 3
        // < 3.5 holds, while cutting 3.5 down to 3 would make that row fail. In the last two rows
        // a NaN threshold fails "greater than" yet satisfies "not equal", as usual for floating
        // point.
        const Case cases[] = {
            { 6, kSmInt, 3.0f, true, "int 3 equals 3.0" },
            { 3, kSmInt, 3.0f, false, "int 3 is not greater than 3.0" },
            { 3, kSmInt, 2.5f, true, "int 3 greater than 2.5" },
            { 4, kSmInt, 3.5f, true, "int 3 less than 3.5" },
            { 7, kSmInt, 3.0f, false, "int 3 not-equal 3.0" },
            { 2, kSmTrigger, 0.0f, false, "mode 2 never holds on a trigger" },
            { 1, kSmTrigger, 0.0f, true, "a set trigger" },
            { 1, kSmFloat, 0.0f, false, "mode 1 never holds on a float" },
            { 3, kSmFloat, 0.5f, true, "float 0.75 greater than 0.5" },
            { 4, kSmFloat, 0.5f, false, "float 0.75 not less than 0.5" },
            { 6, kSmFloat, 0.75f, false, "equality is not tested on floats" },
            { 1, kSmBool, 0.0f, true, "bool true, mode 1" },
            { 2, kSmBool, 0.0f, false, "bool true, mode 2" },
            { 0, kSmInt, 3.0f, false, "mode 0" },
            { 5, kSmInt, 3.0f, false, "mode 5" },
            { 8, kSmInt, 3.0f, false, "mode 8" },
            { 6, 999, 3.0f, false, "missing parameter" },
            { 3, kSmFloat, nan, false, "NaN threshold" },
            { 7, kSmInt, nan, true, "NaN differs from everything" },
        };
        TestParameters parameters({ Parameter(kSmFloat, mva::kFloatType, 0), Parameter(kSmInt, mva::kIntType, 0),
            Parameter(kSmBool, mva::kBoolType, 0), Parameter(kSmTrigger, mva::kTriggerType, 1) });
        // The rows depend on these four values: int 3, float 0.75, and both the bool and the
        // trigger set.
        parameters.SetInt(kSmInt, 3);
        parameters.SetFloat(kSmFloat, 0.75f);
        parameters.SetBool(kSmBool, true);
        parameters.SetBool(kSmTrigger, true);
        for (const Case& c : cases)
            EXPECT_EQ(c.expected, mva::EvaluateCondition(SmCondition(c.mode, c.id, c.threshold), parameters.layout.get(), *parameters.values)) << c.what;
        // a layout entry whose index lies outside the value array never reads it
        TestParameters broken({ Parameter(kSmInt, mva::kIntType, 0) });
        // The array has one int, so slot 5 is out of range while the ID is still found in the
        // layout.
        broken.entries[0].m_Index = 5;
        // Threshold 0 with the equality mode is chosen on purpose: an implementation that
        // substituted 0 for the unreadable value would return true and fail here.
        EXPECT_FALSE(mva::EvaluateCondition(SmCondition(6, kSmInt, 0.0f), broken.layout.get(), *broken.values));
    }

    // Going forwards, an exit time passes when it lies after the previous time and at or before
    // the current one. Up to and including 1 it recurs in each loop, at base + exitTime; above 1
    // it is a single moment. The overshoot is the current time minus the moment crossed.
    TEST(StateMachineConditions, ExitTimesPassOncePerCrossing)
    {
        struct Case { float exitTime, previous, time, speed; bool passes; float overshoot; };
        // In the first row 0.8 to 1.1 crosses 0.9 with 1.1 - 0.9 = 0.2 left over. In the second,
        // the nearest moments are 1.9 and 2.9, both outside 1.95 to 2.05. In the backwards row 0.6
        // to 0.4 crosses 0.5 and leaves 0.4 - 0.5 = -0.1, so the overshoot carries the direction.
        const Case cases[] = {
            { 0.9f, 0.8f, 1.1f, 1.0f, true, 0.2f },     // base 0
            { 0.9f, 1.95f, 2.05f, 1.0f, false, 0.0f },  // neither base 1 nor base 2
            { 0.9f, 1.85f, 1.95f, 1.0f, true, 0.05f },  // base 1
            { 0.5f, 0.6f, 0.4f, -1.0f, true, -0.1f },   // backwards
            { 0.5f, 0.4f, 0.6f, -1.0f, false, 0.0f },
            { 1.5f, 1.4f, 1.6f, 1.0f, true, 0.1f },
            { 1.5f, 2.4f, 2.6f, 1.0f, false, 0.0f },    // one-shot: not again a loop later
            { 0.9f, 0.9f, 0.95f, 1.0f, false, 0.0f },   // previous exactly at the exit time
            { 0.9f, 0.85f, 0.9f, 1.0f, true, 0.0f },    // time exactly at it
            { 0.0f, 0.95f, 1.05f, 1.0f, true, 0.05f },  // reached in the next loop (base 1)
            { 1.0f, 1.95f, 2.05f, 1.0f, true, 0.05f },  // 1 still repeats every loop
            { 1.0f, 0.95f, 1.05f, 1.0f, true, 0.05f },
            { 1.0f, 1.05f, 1.15f, 1.0f, false, 0.0f },
        };
        for (const Case& c : cases)
        {
            // Starts at 0 because rows that do not pass expect 0, whether or not the function
            // writes the value.
            float overshoot = 0.0f;
            EXPECT_EQ(c.passes, mva::EvaluateExitTime(c.exitTime, c.previous, c.time, c.speed, overshoot)) << c.exitTime << " " << c.previous << "->" << c.time;
            // Differences such as 1.1 - 0.9 are not exact in float, hence the tolerance.
            EXPECT_NEAR(c.overshoot, overshoot, 1e-5f);
        }
        // 1.5 crossed once over three seconds of updates
        int passes = 0;
        // Covers 0 to 3 in steps of 0.1. The end of one frame is computed exactly like the start
        // of the next, so no gap or overlap can lose or double the crossing. A repeating exit time
        // would also count at 0.5 and 2.5 and give 3.
        for (int frame = 0; frame < 30; ++frame)
        {
            float overshoot = 0.0f;
            passes += mva::EvaluateExitTime(1.5f, frame * 0.1f, (frame + 1) * 0.1f, 1.0f, overshoot) ? 1 : 0;
        }
        EXPECT_EQ(1, passes);
        float overshoot = 0.0f;
        EXPECT_FALSE(mva::EvaluateExitTime(std::nanf(""), 0.0f, 1.0f, 1.0f, overshoot));
        // 0.5 does lie between the two ends, but an infinite interval has no meaningful overshoot,
        // so it has to be refused.
        EXPECT_FALSE(mva::EvaluateExitTime(0.5f, -INFINITY, INFINITY, 1.0f, overshoot));
    }

    // An empty condition list would hold trivially if it were simply evaluated as "all of them".
    // The first case makes sure that such a transition stays put unless it has an exit time.
    TEST(StateMachineConditions, TransitionWithNeitherExitTimeNorConditionsNeverPasses)
    {
        CountingAllocator allocator;
        TestParameters parameters({ Parameter(kSmBool, mva::kBoolType, 0) });
        parameters.SetBool(kSmBool, true);
        mva::TransitionConditionConstant* condition = mva::CreateTransitionConditionConstant(1, kSmBool, 0.0f, allocator);
        struct Case { bool hasExitTime; bool withCondition; bool expected; };
        const Case cases[] = { { false, false, false }, { true, false, true }, { false, true, true }, { true, true, true } };
        for (const Case& c : cases)
        {
            // The same condition array is passed each time and the count alone decides whether it
            // is used. The exit time is 0.5 in all cases, but it matters only with hasExitTime
            // set.
            mva::StateTransitionConstant* transition = mva::CreateStateTransitionConstant(&condition, c.withCondition ? 1 : 0, 0, 0, 0, 0.5f,
                c.hasExitTime, false, 0, false, false, allocator);
            // The time runs from 0.4 to 0.6 at speed 1, so it crosses the exit time 0.5 and that
            // half of the test passes whenever it is used.
            const mva::TransitionTimeRecord time{ parameters.values, 0.6f, 0.4f, 1.0f };
            EXPECT_EQ(c.expected, mva::EvaluateTransition(*transition, time, parameters.layout.get()).m_Passed);
            mva::DestroyStateTransitionConstant(transition, allocator);
        }
        // Destroying a transition leaves its conditions alone, which is what allows one condition
        // to serve all four cases.
        allocator.Deallocate(condition);
        EXPECT_EQ(0u, allocator.Live());
    }

    // The self-transition comes first in state 0's list and its condition holds, so it would win
    // if toSelf did not matter. Both the choice of transition and the trigger marks are checked.
    TEST(StateMachineSelection, SelfTransitionWithoutPermissionIsSkippedAndKeepsItsTrigger)
    {
        SmTransition self;
        self.from = 0;
        self.to = 0;
        self.conditions = { SmCondition(1, kSmTrigger, 0) };
        SmTransition onward;
        onward.from = 0;
        onward.to = 1;
        // Both conditions must hold. Only the second uses a trigger, so slot 2 is the one expected
        // to be marked.
        onward.conditions = { SmCondition(3, kSmFloat, 0.5f), SmCondition(1, kSmOther, 0) };
        onward.duration = 0.25f;
        SmRun run({ SmState{}, SmState{} }, { self, onward });
        run.Enter();
        // Everything both transitions ask for is true before the update, so list order and the
        // toSelf rule are all that decide.
        run.parameters.SetBool(kSmTrigger, true);
        run.parameters.SetBool(kSmOther, true);
        run.parameters.SetFloat(kSmFloat, 1.0f);
        run.Update(0.1f);
        EXPECT_TRUE(run.memory->m_InTransition);
        EXPECT_EQ(1u, run.memory->m_NextStateIndex);
        // Counted within state 0's list, where the skipped self-transition has index 0.
        EXPECT_EQ(1, run.memory->m_TransitionIndex);
        EXPECT_EQ(0, run.memory->m_TransitionSourceStateIndex);
        // Slot 1 is kSmTrigger. Marking it would use up the trigger although nothing had started
        // with it.
        EXPECT_EQ(0, run.consumed[1]) << "the skipped self-transition's trigger";
        EXPECT_EQ(1, run.consumed[2]) << "the started transition's trigger";
        EXPECT_EQ(25u, run.output->m_NextStateMessages);
        // Marks are applied in a separate step: marked triggers are reset, the mark itself goes
        // back to 0, and an unmarked trigger stays set for a later update.
        mva::ClearConsumedTriggers(run.parameters.layout.get(), *run.parameters.values, run.consumed, 3);
        EXPECT_TRUE(run.parameters.GetBool(kSmTrigger));
        EXPECT_FALSE(run.parameters.GetBool(kSmOther));
        EXPECT_EQ(0, run.consumed[2]);
    }

    // The running transition's interruption setting decides whether other transitions are looked
    // at. Setting 0 searches nothing; settings 1 and 2 both include the any-state list.
    TEST(StateMachineSelection, InterruptionSourcesChooseTheListsSearched)
    {
        // 0 -> 1 runs for a long time; an any-state transition to 2 and one from 0 to 2 wait
        // on the bool.
        struct Case { std::uint32_t source; bool expectInterrupted; std::int32_t expectedSource; };
        // The expected source is -1 when the running transition came from the any-state list and 0
        // when it came from state 0.
        const Case cases[] = { { 0, false, 0 }, { 1, true, -1 }, { 2, true, -1 } };
        for (const Case& c : cases)
        {
            SmTransition start;
            start.from = 0;
            start.to = 1;
            start.conditions = { SmCondition(3, kSmFloat, 0.5f) };
            // Ten times the length of the source keeps the transition running through both
            // updates; if it finished, there would be nothing to interrupt.
            start.duration = 10.0f;
            start.interruption = c.source;
            SmTransition any;
            any.to = 2;
            any.conditions = { SmCondition(1, kSmBool, 0) };
            any.duration = 10.0f;
            SmRun run({ SmState{}, SmState{}, SmState{} }, { start, any });
            run.Enter();
            // The bool is still false at this point, so the first update can start only the
            // transition to state 1.
            run.parameters.SetFloat(kSmFloat, 1.0f);
            run.Update(0.1f);
            ASSERT_TRUE(run.memory->m_InTransition);
            // Set after the first transition is running, so that the any-state one arrives as an
            // interruption rather than as a rival for the start.
            run.parameters.SetBool(kSmBool, true);
            run.Update(0.1f);
            EXPECT_EQ(c.expectInterrupted, run.output->m_Interrupted) << "source " << c.source;
            EXPECT_EQ(c.expectInterrupted ? 2u : 1u, run.memory->m_NextStateIndex) << "source " << c.source;
            EXPECT_EQ(c.expectedSource, run.memory->m_TransitionSourceStateIndex);
            if (c.expectInterrupted)
            {
                // State 1, until now the destination, becomes the interrupted state and gets 26,
                // the value other tests read for a state that is left.
                EXPECT_EQ(26u, run.output->m_InterruptedStateMessages);
                EXPECT_TRUE(run.memory->m_InInterruptedTransition);
                EXPECT_EQ(1u, run.memory->m_InterruptedStateIndex);
            }
        }
    }

    // Start and completion fall into one update, so the memory already describes state 1 while the
    // output still reports both halves of the change.
    TEST(StateMachineUpdate, ZeroDurationCompletesInTheUpdateItStarts)
    {
        SmTransition go;
        go.from = 0;
        go.to = 1;
        go.conditions = { SmCondition(1, kSmBool, 0) };
        // The differing lengths, 1 and 2 s, let the duration check at the end tell which state the
        // memory describes.
        SmRun run({ SmState{}, SmState{ 2.0f } }, { go });
        run.Enter();
        run.parameters.SetBool(kSmBool, true);
        run.Update(0.1f);
        EXPECT_TRUE(run.output->m_TransitionCompleted);
        EXPECT_FALSE(run.memory->m_InTransition);
        EXPECT_EQ(1u, run.memory->m_CurrentStateIndex);
        EXPECT_EQ(0u, run.memory->m_ExitStateIndex);
        // The output's current state is the one that was current when the update began: state 0
        // gets 26 for leaving and state 1 gets 25 for entering, although the memory has already
        // moved on.
        EXPECT_EQ(26u, run.output->m_CurrentStateMessages);
        EXPECT_EQ(25u, run.output->m_NextStateMessages);
        EXPECT_TRUE(run.memory->m_CleanAfterTransition);
        // Back to -1 because no transition is active any more; a leftover index would still name
        // an entry in a list.
        EXPECT_EQ(-1, run.memory->m_TransitionIndex);
        EXPECT_FLOAT_EQ(2.0f, run.memory->m_CurrentStateDuration);
    }

    // Both updates advance the clock. The difference between firstEval 1 and 2 shows in the
    // messages, 25 and then 28.
    TEST(StateMachineUpdate, FirstEvaluationReportsEnterThenUpdate)
    {
        SmRun run({ SmState{ 2.0f } }, {});
        run.Enter();
        run.Update(0.5f, 1);
        EXPECT_EQ(25u, run.output->m_CurrentStateMessages);
        // 128 is also what a freshly created output holds, so it marks a slot without a state to
        // report.
        EXPECT_EQ(128u, run.output->m_NextStateMessages);
        EXPECT_EQ(128u, run.output->m_InterruptedStateMessages);
        run.Update(0.5f, 2);
        EXPECT_EQ(28u, run.output->m_CurrentStateMessages);
        // Times are stored as a fraction of the duration: two steps of 0.5 s over 2 s give 0.5.
        EXPECT_FLOAT_EQ(0.5f, run.memory->m_CurrentStatePreviousTime);
        EXPECT_FLOAT_EQ(2.0f, run.memory->m_CurrentStateDuration);
        EXPECT_FLOAT_EQ(1.0f, run.AutoWeight(0));
    }

    // At speed 0 the state's duration becomes infinite. Anything measured as a fraction of it
    // stands still, and only a transition timed in seconds can move.
    TEST(StateMachineUpdate, SpeedZeroStopsTimeAndOnlyFixedTransitionsProgress)
    {
        for (bool fixed : { false, true })
        {
            SmTransition exit;
            exit.from = 0;
            exit.to = 1;
            exit.hasExitTime = true;
            // Exit time 0 equals the time at which the state is stuck, the closest case there is.
            // As the time never moves past it, no crossing occurs.
            exit.exitTime = 0.0f;
            SmTransition go;
            go.from = 0;
            go.to = 1;
            go.conditions = { SmCondition(1, kSmBool, 0) };
            go.duration = 0.5f;
            go.fixed = fixed;
            SmState stopped;
            stopped.speedParameter = kSmSpeed;
            SmRun run({ stopped, SmState{} }, { exit, go });
            // Set before Enter, so the state has speed 0 from its first moment.
            run.parameters.SetFloat(kSmSpeed, 0.0f);
            run.Enter();
            for (int i = 0; i < 5; ++i)
                run.Update(0.1f);
            EXPECT_TRUE(std::isinf(run.memory->m_CurrentStateDuration));
            EXPECT_FLOAT_EQ(0.0f, run.memory->m_CurrentStatePreviousTime);
            EXPECT_FALSE(run.memory->m_InTransition) << "exit time never fires at speed 0";
            run.parameters.SetBool(kSmBool, true);
            run.Update(0.1f);
            ASSERT_TRUE(run.memory->m_InTransition);
            // Index 1 is the transition on the bool; index 0 would mean that the exit time had
            // fired after all.
            EXPECT_EQ(1, run.memory->m_TransitionIndex);
            // The update that starts the transition adds no progress here, so this one supplies
            // all of it: 0.1 / 0.5 = 0.2 when fixed, and 0.1 over an infinite length, which is 0,
            // otherwise.
            run.Update(0.1f);
            // fixed: 0.1 s of a 0.5 s transition; else the infinite source duration gives nothing
            EXPECT_NEAR(fixed ? 0.2f : 0.0f, run.memory->m_TransitionTime, 1e-6f) << "fixed " << fixed;
        }
    }

    // Follows one transition through four updates. Progress is measured against the source's 2 s,
    // while the next state's clock runs against its own 4 s, so the same time step moves the two
    // by different amounts.
    TEST(StateMachineUpdate, TransitionProgressFollowsTheSourceDuration)
    {
        SmTransition go;
        go.from = 0;
        go.to = 1;
        go.hasExitTime = true;
        go.exitTime = 0.5f;
        go.duration = 0.25f;     // of the source's 2 s: half a second
        go.offset = 0.1f;
        SmRun run({ SmState{ 2.0f }, SmState{ 4.0f } }, { go });
        run.Enter();
        run.Update(0.9f);    // time 0.45
        EXPECT_FALSE(run.memory->m_InTransition);
        run.Update(0.2f);    // time 0.55: overshoot 0.05
        ASSERT_TRUE(run.memory->m_InTransition);
        // The start time is the exit time itself, not the 0.55 at which the update noticed it. The
        // difference is made up through the overshoot.
        EXPECT_FLOAT_EQ(0.5f, run.memory->m_TransitionStartTime);
        // started this update: base 0, progress = overshoot / duration
        EXPECT_NEAR(0.05f / 0.25f, run.memory->m_TransitionTime, 1e-5f);
        // next starts at the offset plus the overshoot's seconds over its own length
        EXPECT_NEAR(0.1f + 0.05f * 2.0f / 4.0f, run.memory->m_NextStatePreviousTime, 1e-5f);
        // 0.2 s is 0.1 of the source, which is 0.4 of a transition lasting 0.25 of it, so progress
        // goes from 0.2 to 0.6. The next state moves by 0.2 / 4 = 0.05, from 0.125 to 0.175.
        run.Update(0.2f);
        EXPECT_NEAR(0.2f + (0.2f / 2.0f) / 0.25f, run.memory->m_TransitionTime, 1e-5f);
        EXPECT_NEAR(0.1f + 0.05f * 2.0f / 4.0f + 0.2f / 4.0f, run.memory->m_NextStatePreviousTime, 1e-5f);
        // Another 0.4 brings progress from 0.6 to 1, which ends the transition.
        run.Update(0.2f);
        EXPECT_TRUE(run.output->m_TransitionCompleted);
        EXPECT_EQ(1u, run.memory->m_CurrentStateIndex);
    }

    // Layer 1 has a motion in state 0 but none in state 1, so its automatic weight must fall from
    // 1 to 0 in step with the transition while layer 0 stays at 1.
    TEST(StateMachineUpdate, SynchronizedLayerWithoutMotionInTheNextStateFadesOut)
    {
        SmTransition go;
        go.from = 0;
        go.to = 1;
        go.conditions = { SmCondition(1, kSmBool, 0) };
        go.duration = 0.5f;
        go.fixed = true;
        SmState both;
        both.layers = { true, true };
        SmState baseOnly;
        baseOnly.layers = { true, false };
        SmRun run({ both, baseOnly }, { go }, 2);
        // Layer 1's input weight is 0.5, yet the automatic weight checked below is still 1, which
        // shows that the two are kept apart.
        run.layerWeights = { 1.0f, 0.5f };
        run.Enter();
        EXPECT_FLOAT_EQ(1.0f, run.AutoWeight(1));
        run.parameters.SetBool(kSmBool, true);
        // A zero time step starts the transition without progress, so the frames below can count
        // from 0.
        run.Update(0.0f);
        ASSERT_TRUE(run.memory->m_InTransition);
        // Tracks the expected progress next to the machine's own: 0.1 s of a 0.5 s transition is
        // 0.2 per frame, giving layer 1 weights of 0.8, 0.6, 0.4 and 0.2.
        float p = 0.0f;
        for (int frame = 0; frame < 5; ++frame)
        {
            run.Update(0.1f);
            // Capped at 1 because repeated additions of 0.2 may land slightly above it.
            p = std::min(1.0f, p + 0.2f);
            if (!run.memory->m_InTransition)
                break;
            EXPECT_NEAR(1.0f, run.AutoWeight(0), 1e-6f);
            EXPECT_NEAR(1.0f - p, run.AutoWeight(1), 1e-5f) << "frame " << frame;
        }
        EXPECT_FALSE(run.memory->m_InTransition);
        // One more update after the end, so that the weights come from state 1 alone and can be
        // compared exactly.
        run.Update(0.1f);
        EXPECT_FLOAT_EQ(1.0f, run.AutoWeight(0));
        EXPECT_FLOAT_EQ(0.0f, run.AutoWeight(1));
        // layer 1's weight 0.5 scales its share of the length: 1 x 0.5 + (1 - 0.5) x 1
        EXPECT_NEAR(1.0f, run.memory->m_CurrentStateDuration, 1e-6f);
    }

    // A machine with no states but two synchronized layers still has a weight array, and the
    // update has to write to it instead of returning untouched.
    TEST(StateMachineUpdate, MachineWithoutStatesClearsItsWeights)
    {
        CountingAllocator allocator;
        mva::StateMachineConstant* machine = mva::CreateStateMachineConstant(nullptr, 0, 0, nullptr, 0, nullptr, 0, 2, allocator);
        mva::StateMachineMemory* memory = mva::CreateStateMachineMemory(*machine, allocator);
        ASSERT_NE(nullptr, memory);
        mva::StateMachineWorkspace* workspace = mva::CreateStateMachineWorkspace(*machine, 0, allocator);
        mva::StateMachineOutput* output = mva::CreateStateMachineOutput(allocator);
        // The value 5 could not result from any blend, so finding 0 afterwards proves that the
        // update did the writing.
        memory->m_SynchronizedLayerAutoWeightArray[0] = 5.0f;
        memory->m_SynchronizedLayerAutoWeightArray[1] = 5.0f;
        // Left at its defaults: with no state to evaluate, the update must work without motions,
        // values or weights from the caller.
        mva::StateMachineInput input;
        mva::UpdateStateMachine(*machine, input, *output, *memory, *workspace);
        EXPECT_EQ(0.0f, memory->m_SynchronizedLayerAutoWeightArray[0]);
        EXPECT_EQ(0.0f, memory->m_SynchronizedLayerAutoWeightArray[1]);
        // 0xFFFFFFFF is the answer for "no such state", here because the list is empty.
        EXPECT_EQ(0xFFFFFFFFu, mva::FindStateIndex(*machine, 0));
        mva::DestroyStateMachineOutput(output, allocator);
        mva::DestroyStateMachineWorkspace(workspace, allocator);
        mva::DestroyStateMachineMemory(memory, allocator);
        mva::DestroyStateMachineConstant(machine, allocator);
        EXPECT_EQ(0u, allocator.Live());
    }

    // Memory carries over from one update to the next, so a single NaN or infinity stored there
    // would spoil all later ones. Bad values enter here by three ways: a parameter, the
    // transition's own numbers and the time step.
    TEST(StateMachineUpdate, NonFiniteParametersAndTimingsStayOutOfTheMemory)
    {
        SmTransition go;
        go.from = 0;
        go.to = 1;
        go.conditions = { SmCondition(1, kSmBool, 0) };
        go.duration = std::numeric_limits<float>::quiet_NaN();
        go.offset = INFINITY;
        SmState driven;
        driven.speedParameter = kSmSpeed;
        SmRun run({ driven, SmState{} }, { go });
        // Were this NaN multiplied in, the time would become NaN. Treated as missing, it leaves
        // the state's own speed of 1, so 0.25 s over 1 s gives 0.25.
        run.parameters.SetFloat(kSmSpeed, std::nanf(""));
        run.Enter();
        run.Update(0.25f);
        EXPECT_FLOAT_EQ(0.25f, run.memory->m_CurrentStatePreviousTime) << "a NaN speed parameter counts as missing";
        run.parameters.SetBool(kSmBool, true);
        run.Update(0.25f);
        EXPECT_TRUE(run.output->m_TransitionCompleted) << "a NaN duration is taken as 0";
        EXPECT_TRUE(std::isfinite(run.memory->m_CurrentStatePreviousTime));
        EXPECT_TRUE(std::isfinite(run.memory->m_TransitionTime));
        // The time step comes from the caller and is tested last, when the machine is already in
        // its new state.
        run.Update(std::numeric_limits<float>::infinity());
        EXPECT_TRUE(std::isfinite(run.memory->m_CurrentStatePreviousTime));
    }

    // Uses the same zero-duration transition that elsewhere completes in a single update, so the
    // unchanged state can be put down to the sender alone.
    TEST(StateMachineUpdate, GraphInvalidatedDuringTheSearchEndsTheUpdate)
    {
        SmTransition go;
        go.from = 0;
        go.to = 1;
        go.conditions = { SmCondition(1, kSmBool, 0) };
        SmRun run({ SmState{}, SmState{} }, { go });
        run.Enter();
        run.parameters.SetBool(kSmBool, true);
        // The machine reaches the sender through the player. Once it reports false, the update
        // must leave the transition unstarted, with index -1 and state 0 still current.
        run.sender.valid = false;
        run.Update(0.1f);
        EXPECT_FALSE(run.output->m_TransitionCompleted);
        EXPECT_EQ(0u, run.memory->m_CurrentStateIndex);
        EXPECT_EQ(-1, run.memory->m_TransitionIndex);
    }

    // A destination is valid when it is below the state count, is 0xFFFFFFFF, or is 30000 plus an
    // existing node index. The second half of the loop runs the machine all the same, to check
    // that a bad destination cannot lead to a state outside the list.
    TEST(StateMachineRecords, DestinationsAreCheckedAgainstStatesAndNodes)
    {
        CountingAllocator allocator;
        // One node shared by several cases. It belongs to the test's allocator and must not be
        // passed to SmRun as nodeList, whose destructor would free it.
        mva::EntryExitNodeConstant* node = mva::CreateEntryExitNodeConstant(nullptr, 0, 77, true, allocator);
        struct Case { std::uint32_t destination; bool withNode; bool valid; };
        // With 2 states, 1 is the last valid index and 2 the first invalid one; 29999 lies just
        // below the node range. 30000 is valid only when node 0 exists, and 30001 stays invalid
        // with a single node.
        const Case cases[] = {
            { 1, false, true }, { 2, false, false }, { 29999, false, false }, { 0xFFFFFFFFu, false, true },
            { 30000, false, false }, { 30000, true, true }, { 30001, true, false },
        };
        for (const Case& c : cases)
        {
            LogCapture log;
            SmTransition t;
            t.from = 0;
            t.to = c.destination;
            t.conditions = { SmCondition(1, kSmBool, 0) };
            SmRun run({ SmState{}, SmState{} }, { t }, 1, {});
            if (c.withNode)
            {
                // Swaps in a machine with the node, using the run's allocator so that the
                // destructor can free it. The memory and workspace made for the old machine still
                // fit, as the state and layer counts are the same.
                mva::DestroyStateMachineConstant(run.machine, run.allocator);
                run.machine = mva::CreateStateMachineConstant(run.states.data(), 2, 0, nullptr, 0, &node, 1, 1, run.allocator);
            }
            EXPECT_EQ(c.valid, mva::IsStateMachineConstantValid(*run.machine)) << c.destination;
            if (!c.valid)
            {
                // The text names the transition, its state, the destination and both counts, so a
                // change to the wording has to be made here as well.
                EXPECT_TRUE(log.Contains(kLogTypeError, "State machine: transition 0 of state 0 leads to " + std::to_string(c.destination) +
                    ", which is neither one of 2 states nor one of " + std::string(c.withNode ? "1" : "0") + " entry/exit nodes"));
            }
            // An invalid destination that is used anyway enters state 0 rather than reading past.
            run.Enter();
            run.parameters.SetBool(kSmBool, true);
            run.Update(0.1f);
            // The transition has no duration, so it finishes in this update and the current state
            // shows where the destination really led.
            EXPECT_LT(run.memory->m_CurrentStateIndex, 2u);
        }
        mva::DestroyEntryExitNodeConstant(node, allocator);
        EXPECT_EQ(0u, allocator.Live());
    }

    // Entry/exit nodes choose the destination through transitions of their own, tried in order.
    // The two nodes can point at each other, so the search must notice a node it has already
    // passed or it would never end.
    TEST(StateMachineRecords, EntryNodesResolveAndACycleEndsAtStateZero)
    {
        CountingAllocator allocator;
        mva::TransitionConditionConstant* condition = mva::CreateTransitionConditionConstant(1, kSmBool, 0, allocator);
        // node 0 leads to state 2 when the bool holds, else on to node 1; node 1 back to node 0
        mva::EntryExitTransitionConstant* toState = mva::CreateEntryExitTransitionConstant(2, &condition, 1, allocator);
        mva::EntryExitTransitionConstant* toNode1 = mva::CreateEntryExitTransitionConstant(30001, nullptr, 0, allocator);
        mva::EntryExitTransitionConstant* toNode0 = mva::CreateEntryExitTransitionConstant(30000, nullptr, 0, allocator);
        // Order matters: toNode1 has no conditions and always holds, so in first place it would
        // hide the transition to state 2.
        mva::EntryExitTransitionConstant* node0Transitions[] = { toState, toNode1 };
        mva::EntryExitNodeConstant* node0 = mva::CreateEntryExitNodeConstant(node0Transitions, 2, 70, true, allocator);
        mva::EntryExitNodeConstant* node1 = mva::CreateEntryExitNodeConstant(&toNode0, 1, 71, false, allocator);
        // With the bool true, node 0 leads straight to state 2. With it false, the path is node 0,
        // node 1, node 0 again, and state 0 is the way out.
        for (bool direct : { true, false })
        {
            SmTransition go;
            go.from = 0;
            go.to = 30000;
            go.conditions = { SmCondition(3, kSmFloat, 0.5f) };
            go.duration = 1.0f;
            SmRun run({ SmState{}, SmState{}, SmState{} }, { go }, 1, {});
            mva::EntryExitNodeConstant* nodes[] = { node0, node1 };
            // SmRun was given no nodes, so its machine is replaced by one that has them. The nodes
            // remain the property of the test and are used in both rounds.
            mva::DestroyStateMachineConstant(run.machine, run.allocator);
            run.machine = mva::CreateStateMachineConstant(run.states.data(), 3, 0, nullptr, 0, nodes, 2, 1, run.allocator);
            EXPECT_TRUE(mva::IsStateMachineConstantValid(*run.machine));
            run.Enter();
            run.parameters.SetFloat(kSmFloat, 1.0f);
            run.parameters.SetBool(kSmBool, direct);
            LogCapture log;
            // The error is expected only in the round with the cycle and must be announced before
            // the update that logs it.
            if (!direct)
                log.Expect(kLogTypeError, "State machine: the entry/exit nodes lead back to a node already passed; state 0 is entered");
            run.Update(0.1f);
            ASSERT_TRUE(run.memory->m_InTransition);
            EXPECT_EQ(direct ? 2u : 0u, run.memory->m_NextStateIndex);
            // The type also records the route: 3 when node 0 alone is passed, 7 when node 1, the
            // one built with false, is passed too.
            EXPECT_EQ(direct ? 3u : 7u, run.memory->m_TransitionType);
        }
        // The node also frees the transitions it was given: nothing else here releases toState,
        // toNode1 or toNode0, and the allocator must end up empty.
        mva::DestroyEntryExitNodeConstant(node0, allocator);
        mva::DestroyEntryExitNodeConstant(node1, allocator);
        allocator.Deallocate(condition);
        EXPECT_EQ(0u, allocator.Live());
    }

    // Checks what the builders write before any update runs: the compact tree table of a state,
    // the order in which IDs are matched, and the starting values of memory and output.
    TEST(StateMachineRecords, BuildersAndLookups)
    {
        CountingAllocator allocator;
        mva::BlendTreeConstant* a = mva::CreateSingleClipBlendTree(0, allocator);
        mva::BlendTreeConstant* b = mva::CreateSingleClipBlendTree(1, allocator);
        // Gaps at layers 0 and 2 force the layer number and the tree's position in the stored list
        // to differ.
        mva::BlendTreeConstant* perLayer[] = { nullptr, a, nullptr, b };
        mva::StateConstant* first = mva::CreateStateConstant(nullptr, 0, 0, false, true, false, 0, 0, 1.0f, 0.0f, 0, perLayer, 4, 5, 6, 7, 0, true, allocator);
        ASSERT_EQ(4u, first->m_BlendTreeConstantIndexCount);
        // The index array has one entry per layer, -1 for none, while the tree list holds only the
        // real ones. Layer 1 therefore maps to tree 0 and layer 3 to tree 1.
        EXPECT_EQ(-1, first->m_BlendTreeConstantIndexArray[0]);
        EXPECT_EQ(0, first->m_BlendTreeConstantIndexArray[1]);
        EXPECT_EQ(-1, first->m_BlendTreeConstantIndexArray[2]);
        EXPECT_EQ(1, first->m_BlendTreeConstantIndexArray[3]);
        EXPECT_EQ(2u, first->m_BlendTreeConstantCount);
        EXPECT_EQ(a, mva::GetStateBlendTree(*first, 1));
        EXPECT_EQ(b, mva::GetStateBlendTree(*first, 3));
        EXPECT_EQ(nullptr, mva::GetStateBlendTree(*first, 2));
        // Layer 4 is just past the last one; the lookup returns null for it exactly as for a layer
        // without a tree.
        EXPECT_EQ(nullptr, mva::GetStateBlendTree(*first, 4));
        // full ID, then path ID, then first ID: state 1's path ID equals state 0's first ID
        mva::StateConstant* second = mva::CreateStateConstant(nullptr, 0, 0, false, true, false, 0, 0, 1.0f, 0.0f, 0, perLayer, 4, 8, 5, 9, 0, true, allocator);
        // Note the reversed order: the variable second is the machine's state 0 and first is its
        // state 1.
        mva::StateConstant* states[] = { second, first };
        mva::StateMachineConstant* machine = mva::CreateStateMachineConstant(states, 2, 1, nullptr, 0, nullptr, 0, 4, allocator);
        // ID 5 occurs twice, as the second ID of the machine's state 0 and as the first ID of its
        // state 1. The lookup must settle on state 0.
        EXPECT_EQ(0u, mva::FindStateIndex(*machine, 5));
        EXPECT_EQ(1u, mva::FindStateIndex(*machine, 7));
        EXPECT_EQ(0u, mva::FindStateIndex(*machine, 9));
        EXPECT_EQ(0xFFFFFFFFu, mva::FindStateIndex(*machine, 10));
        mva::StateMachineMemory* memory = mva::CreateStateMachineMemory(*machine, allocator);
        // The machine was built with default state 1, and new memory starts there rather than at
        // 0.
        EXPECT_EQ(1u, memory->m_CurrentStateIndex);
        EXPECT_EQ(-1, memory->m_TransitionIndex);
        EXPECT_EQ(-1, memory->m_TransitionSourceStateIndex);
        EXPECT_EQ(1u, memory->m_TransitionType);
        EXPECT_EQ(nullptr, mva::GetActiveTransition(*machine, *memory));
        // With the source still -1, index 0 refers to the any-state list. That list has no
        // entries, so the lookup must check its length before using the index.
        memory->m_TransitionIndex = 0;
        EXPECT_EQ(nullptr, mva::GetActiveTransition(*machine, *memory)) << "the any-state list is empty";
        mva::StateMachineOutput* output = mva::CreateStateMachineOutput(allocator);
        EXPECT_EQ(128u, output->m_CurrentStateMessages);
        EXPECT_EQ(128u, output->m_NextStateMessages);
        EXPECT_EQ(128u, output->m_InterruptedStateMessages);
        EXPECT_FALSE(output->m_IKOnFeet || output->m_KeepWrittenValues || output->m_Interrupted || output->m_TransitionCompleted);
        mva::DestroyStateMachineOutput(output, allocator);
        mva::DestroyStateMachineMemory(memory, allocator);
        mva::DestroyStateMachineConstant(machine, allocator);
        // Both states refer to trees a and b, and the trees are freed once afterwards, so
        // destroying a state must not touch them.
        mva::DestroyStateConstant(first, allocator);
        mva::DestroyStateConstant(second, allocator);
        mva::DestroyBlendTree(a, allocator);
        mva::DestroyBlendTree(b, allocator);
        EXPECT_EQ(0u, allocator.Live());
    }

    // Starts with a valid controller, then breaks one index at a time. This works because the
    // controller refers to the very layer record the test holds, as the pointer comparison shows,
    // so edits to the layer reach the controller.
    TEST(ControllerConstant, BuiltControllerReadsBackItsLayersAndMachines)
    {
        CountingAllocator allocator;
        mva::LayerConstant* layer = mva::CreateLayerConstant(0, 0, allocator);
        EXPECT_FALSE(layer->IsAdditive());
        EXPECT_EQ(0u, layer->m_LayerBlendingMode);
        for (std::uint32_t word : layer->m_BodyMask.m_Words)
            EXPECT_EQ(0u, word);
        // A new layer starts with an empty body mask, no skeleton mask and weight 0, so code that
        // builds a layer to be seen has to set these itself.
        EXPECT_TRUE(layer->m_SkeletonMask.IsNull());
        EXPECT_EQ(0.0f, layer->m_DefaultWeight);
        EXPECT_TRUE(layer->m_IKPass);
        EXPECT_FALSE(layer->m_SyncedLayerAffectsTiming);
        mva::StateMachineConstant* machine = mva::CreateStateMachineConstant(nullptr, 0, 0, nullptr, 0, nullptr, 0, 1, allocator);
        mva::ControllerConstant* controller = mva::CreateControllerConstant(1, &layer, 1, &machine, nullptr, nullptr, allocator);
        EXPECT_EQ(layer, mva::GetControllerLayer(*controller, 0));
        EXPECT_EQ(machine, mva::GetControllerStateMachine(*controller, 0));
        EXPECT_EQ(nullptr, mva::GetControllerLayer(*controller, 1));
        EXPECT_TRUE(mva::IsControllerConstantValid(*controller));
        // a layer naming a state machine the controller lacks
        layer->m_StateMachineIndex = 1;
        {
            LogCapture log;
            // Twice, because creating the controller's memory repeats the check: one report comes
            // from the direct call and one from the refused creation.
            log.Expect(kLogTypeError, "Controller constant: layer 0 runs state machine 1 of 1").Times(2);
            EXPECT_FALSE(mva::IsControllerConstantValid(*controller));
            EXPECT_EQ(nullptr, mva::CreateControllerMemory(*controller, allocator));
        }
        // The first index is put right before the second is broken, so the next block can expect
        // exactly one kind of error.
        layer->m_StateMachineIndex = 0;
        layer->m_StateMachineSynchronizedLayerIndex = 1;
        {
            LogCapture log;
            log.Expect(kLogTypeError, "Controller constant: layer 0 is synchronized layer 1 of a state machine with 1");
            EXPECT_FALSE(mva::IsControllerConstantValid(*controller));
        }
        {
            LogCapture log;
            log.Expect(kLogTypeError, "Controller constant: a layer or state machine count without its array");
            // Two layers are announced with a null array. The builder must refuse before it reads
            // or allocates anything that would be left behind.
            EXPECT_EQ(nullptr, mva::CreateControllerConstant(2, nullptr, 0, nullptr, nullptr, nullptr, allocator));
        }
        mva::DestroyControllerConstant(controller, allocator);
        // Destroying null is allowed and does nothing.
        mva::DestroyControllerConstant(nullptr, allocator);
        // The controller does not own its machine or layer; they are freed by whoever built them,
        // after the controller that points to them.
        mva::DestroyStateMachineConstant(machine, allocator);
        mva::DestroyLayerConstant(layer, allocator);
        EXPECT_EQ(0u, allocator.Live());
    }

    // The convenience builder makes a whole controller from a name and a clip number, taking over
    // the parameters of an existing controller. The test checks the defaults that make the clip
    // visible and that the parameters are copies.
    TEST(ControllerConstant, SingleClipControllerPlaysTheClipOnAFullMask)
    {
        CountingAllocator allocator;
        TestParameters parameters({ Parameter(kSmFloat, mva::kFloatType, 0), Parameter(kSmBool, mva::kBoolType, 0) });
        parameters.SetFloat(kSmFloat, 2.5f);
        // A source with no layers or machines, only a parameter layout and default values, as
        // these are what the new controller takes from it.
        mva::ControllerConstant* source = mva::CreateControllerConstant(0, nullptr, 0, nullptr, parameters.layout.get(), parameters.values, allocator);
        mva::ControllerConstant* controller = mva::CreateSingleClipController("Walk", 3, source, allocator);
        ASSERT_NE(nullptr, controller);
        // The checksum covers the four letters without the terminating zero. The state uses this
        // one value for all three of its IDs.
        const std::uint32_t id = ComputeCRC32("Walk", 4);
        EXPECT_EQ(id, mva::StateMachineNameID("Walk"));
        const mva::LayerConstant* layer = mva::GetControllerLayer(*controller, 0);
        // Unlike CreateLayerConstant, which leaves the mask words at 0, this builder fills the
        // mask so that the whole body is animated.
        const mva::HumanPoseMask full = mva::FullHumanPoseMask();
        for (int w = 0; w < 3; ++w)
            EXPECT_EQ(full.m_Words[w], layer->m_BodyMask.m_Words[w]);
        EXPECT_TRUE(layer->m_SkeletonMask.IsNull());
        const mva::StateMachineConstant* machine = mva::GetControllerStateMachine(*controller, 0);
        ASSERT_EQ(1u, machine->m_StateConstantCount);
        EXPECT_EQ(1u, machine->m_SynchronizedLayerCount);
        const mva::StateConstant* state = mva::GetState(*machine, 0);
        EXPECT_EQ(id, state->m_NameID);
        EXPECT_EQ(id, state->m_PathID);
        EXPECT_EQ(id, state->m_FullPathID);
        EXPECT_TRUE(state->m_IKOnFeet && state->m_WriteDefaultValues && state->m_Loop && !state->m_Mirror);
        EXPECT_EQ(3u, mva::GetStateBlendTree(*state, 0)->m_NodeArray[0]->m_ClipID);
        // A different address with the same count and the same 2.5 shows a copy, so the two
        // controllers can be freed independently.
        EXPECT_NE(parameters.layout.get(), controller->m_Values.Get());
        EXPECT_EQ(2u, controller->m_Values->m_Count);
        EXPECT_EQ(2.5f, controller->m_DefaultValues->m_FloatValues[0]);
        EXPECT_TRUE(mva::IsControllerConstantValid(*controller));
        // Needs its own destroy function: the layer, machine, state and tree were made inside the
        // builder, and no one else holds them for freeing.
        mva::DestroySingleClipController(controller, allocator);
        mva::DestroyControllerConstant(source, allocator);
        EXPECT_EQ(0u, allocator.Live());
    }

    // A clone has to be a single allocation whose inner pointers lead back into itself. The test
    // checks the addresses first and then changes the original to prove that nothing is shared.
    TEST(ControllerConstant, ClonedMemoryIsOneIndependentBlock)
    {
        CountingAllocator allocator;
        TestParameters parameters({ Parameter(kSmFloat, mva::kFloatType, 0), Parameter(kSmBool, mva::kBoolType, 0) });
        parameters.SetFloat(kSmFloat, 0.5f);
        // Two and three layers give the machine memories different sizes, so a copy that assumed
        // one size for all would go wrong.
        mva::StateMachineConstant* one = mva::CreateStateMachineConstant(nullptr, 0, 0, nullptr, 0, nullptr, 0, 2, allocator);
        mva::StateMachineConstant* two = mva::CreateStateMachineConstant(nullptr, 0, 0, nullptr, 0, nullptr, 0, 3, allocator);
        mva::StateMachineConstant* machines[] = { one, two };
        mva::LayerConstant* layers[] = { mva::CreateLayerConstant(0, 0, allocator), mva::CreateLayerConstant(1, 0, allocator) };
        layers[1]->m_DefaultWeight = 0.75f;
        mva::ControllerConstant* controller = mva::CreateControllerConstant(2, layers, 2, machines, parameters.layout.get(), parameters.values, allocator);
        mva::ControllerMemory* memory = mva::CreateControllerMemory(*controller, allocator);
        ASSERT_NE(nullptr, memory);
        // New memory takes layer weights and parameter values from the controller's defaults.
        EXPECT_EQ(0.75f, memory->m_LayerWeights[1]);
        EXPECT_EQ(0.5f, memory->m_Values->m_FloatValues[0]);
        // Writes the last entry of the larger array, the one that a copy cut short would lose.
        memory->m_StateMachineMemory[1]->m_SynchronizedLayerAutoWeightArray[2] = 0.25f;
        memory->m_StateMachineMemory[0]->m_CurrentStatePreviousTime = 1.5f;
        memory->m_FirstEval = 2;
        std::uint32_t size = 0;
        mva::ControllerMemory* clone = mva::CloneControllerMemory(*memory, allocator, size);
        ASSERT_NE(nullptr, clone);
        // 48 + pointers 16 + (120 + 8) + (120 + 12, to 8) + weights 8 + value array and groups
        EXPECT_GE(size, 48u + 16u + 128u + 136u + 8u);
        const std::uint8_t* begin = reinterpret_cast<const std::uint8_t*>(clone);
        // Accepts addresses from the start of the block up to, but not including, its end. A
        // pointer copied as it stands from the original would fall outside.
        auto inside = [&](const void* p) { return p >= begin && p < begin + size; };
        for (std::uint32_t i = 0; i < 2; ++i)
        {
            EXPECT_TRUE(inside(clone->m_StateMachineMemory[i].Get()));
            EXPECT_TRUE(inside(clone->m_StateMachineMemory[i]->m_SynchronizedLayerAutoWeightArray.Get()));
        }
        EXPECT_TRUE(inside(clone->m_LayerWeights.Get()));
        EXPECT_TRUE(inside(clone->m_Values.Get()));
        EXPECT_TRUE(inside(clone->m_Values->m_FloatValues.Get()));
        EXPECT_EQ(3u, clone->m_StateMachineMemory[1]->m_SynchronizedLayerCount);
        // From here on the original holds 9 where the clone should still hold 0.25, 1.5 and 0.5; a
        // shared array would show up as 9.
        memory->m_StateMachineMemory[1]->m_SynchronizedLayerAutoWeightArray[2] = 9.0f;
        memory->m_StateMachineMemory[0]->m_CurrentStatePreviousTime = 9.0f;
        memory->m_Values->m_FloatValues[0] = 9.0f;
        EXPECT_EQ(0.25f, clone->m_StateMachineMemory[1]->m_SynchronizedLayerAutoWeightArray[2]);
        EXPECT_EQ(1.5f, clone->m_StateMachineMemory[0]->m_CurrentStatePreviousTime);
        EXPECT_EQ(0.5f, clone->m_Values->m_FloatValues[0]);
        EXPECT_EQ(0.75f, clone->m_LayerWeights[1]);
        EXPECT_EQ(2u, clone->m_FirstEval);
        // One call frees the whole clone, as everything in it lies in the same block, while the
        // original goes through its destroy function.
        allocator.Deallocate(clone);
        mva::DestroyControllerMemory(memory, allocator);
        mva::DestroyControllerConstant(controller, allocator);
        mva::DestroyLayerConstant(layers[0], allocator);
        mva::DestroyLayerConstant(layers[1], allocator);
        mva::DestroyStateMachineConstant(one, allocator);
        mva::DestroyStateMachineConstant(two, allocator);
        EXPECT_EQ(0u, allocator.Live());
    }

    // The set owns the index maps and the dynamic layout placed in it later, so whoever fills them
    // in must use the same allocator.
    TEST(ControllerConstant, AnimationSetStartsEmptyAndFreesItsMaps)
    {
        CountingAllocator allocator;
        mva::AnimationSet* set = mva::CreateAnimationSet(2, allocator);
        EXPECT_EQ(2u, set->m_ClipCount);
        EXPECT_EQ(-1, set->m_GravityWeightIndex);
        EXPECT_EQ(-1, set->m_SecondIndex);
        EXPECT_EQ(0, set->m_Flags);
        EXPECT_EQ(nullptr, set->m_DynamicFullValuesConstant);
        EXPECT_EQ(nullptr, set->m_ClipConstArray[1].m_Clip);
        EXPECT_EQ(nullptr, set->m_ClipConstArray[1].m_Bindings.m_FloatIndex);
        // Two different maps on two different clips, so the cleanup has to visit every clip and
        // more than one kind of map to bring the count back to 0.
        set->m_ClipConstArray[0].m_Bindings.m_FloatIndex = static_cast<std::int16_t*>(allocator.Allocate(8, 2));
        set->m_ClipConstArray[1].m_Bindings.m_IntIsReference = static_cast<std::uint16_t*>(allocator.Allocate(8, 2));
        set->m_DynamicFullValuesConstant = mva::CreateValueArrayConstant(mva::kFloatType, 3, allocator);
        mva::DestroyAnimationSet(set, allocator);
        // With no clips there is no array at all, and destroying such a set must cope with the
        // null pointer.
        mva::AnimationSet* empty = mva::CreateAnimationSet(0, allocator);
        EXPECT_EQ(nullptr, empty->m_ClipConstArray);
        mva::DestroyAnimationSet(empty, allocator);
        mva::DestroyAnimationSet(nullptr, allocator);
        EXPECT_EQ(0u, allocator.Live());
    }
} // namespace

namespace
{
    using namespace controllertest;

    // A blend tree side that records what the update asks of it and weights its one clip
    // input by the tree's result.
    class SmFakeSide : public mva::StateMachineBlendTreeSide
    {
    public:
        float weights[2] = { 0.0f, 0.0f };      // clip input, pose input
        // The tree most recently bound, or null before the first bind. Tests compare it with
        // run.trees to see which state a side is playing.
        const mva::BlendTreeConstant* bound = nullptr;
        int binds = 0;
        bool keep = false;
        float lastTime = 0.0f;
        std::uint32_t GetInputCount() const override { return 2; }
        // An index beyond the two inputs reads as weight 0, and the setter below ignores it, so
        // the fake accepts any index.
        float GetInputWeight(std::uint32_t index) const override { return index < 2 ? weights[index] : 0.0f; }
        void SetInputWeight(std::uint32_t index, float weight) override
        {
            if (index < 2)
                weights[index] = weight;
        }
        void BindState(const mva::BlendTreeConstant* tree, const mva::StateConstant*, const mva::MotionList*) override
        {
            bound = tree;
            ++binds;
        }
        // Runs the real blend tree evaluation, so the output the machine reads back is genuine;
        // only the playable side is faked.
        void ApplyBlendTree(const mva::BlendTreeConstant& tree, const mva::BlendTreeInput& input, mva::BlendTreeOutput& output,
            mva::BlendTreeWorkspace& workspace, const mva::MotionList* motions, float, bool, float) override
        {
            mva::EvaluateBlendTree(tree, input, output, workspace, motions);
            // The clip input takes the first result only when a tree is bound and the result names
            // a clip. An empty output or a negative ID leaves the old weight as it was.
            if (bound != nullptr && output.m_MaxBlendCount != 0 && output.m_OutputBlendArray[0].m_ID >= 0)
                weights[0] = output.m_OutputBlendArray[0].m_BlendValue;
        }
        void SetStateMemory(const mva::StateMachineMemory*) override {}
        // Keeps the time for inspection and reports whether the clip input carries any weight.
        bool SetChildTimes(float, float normalizedTime, float, const float*, const float*, bool) override
        {
            lastTime = normalizedTime;
            return weights[0] > 0.0f;
        }
        void SetKeepWrittenValues(bool value) override { keep = value; }
    };

    // Stands in for the mixer by counting requests and doing just enough rewiring for the machine
    // to continue. A test reads the counters to learn when the machine froze, captured or rewired.
    class SmFakeMixer : public mva::StateMachineMixer
    {
    public:
        SmFakeSide sides[2];       // input 0 current, input 1 next
        float weights[2] = { 0.0f, 0.0f };
        int resets = 0, freezes = 0, captures = 0;
        bool sourceEmpty = false;
        void SetInputWeight(std::uint32_t index, float weight) override
        {
            if (index < 2)
                weights[index] = weight;
        }
        // Returns the side opposite the given input: 0 gives side 1 and 1 gives side 0. The mask
        // keeps the index within the array for larger numbers too.
        mva::StateMachineBlendTreeSide* GetOtherSide(std::uint32_t input) override { return &sides[(input ^ 1u) & 1u]; }
        // After a transition the destination plays on side 1, so swapping makes it the current
        // side without a new bind. The clearing must come second, or it would erase the state just
        // arrived at.
        void ResetWiring() override
        {
            ++resets;
            std::swap(sides[0], sides[1]);
            sides[1] = SmFakeSide();
        }
        // Remembers whether the source was empty, so that IsSourceEmpty gives the machine the same
        // answer later.
        void Freeze(bool, bool sourceIsEmpty) override
        {
            ++freezes;
            sourceEmpty = sourceIsEmpty;
        }
        bool IsSourceEmpty() const override { return sourceEmpty; }
        void RequestWiredSourceCapture() override { ++captures; }
    };

    // Follows one mixer through start, interruption, completion and the delayed rewiring, and
    // checks after each step which tree sits on which side.
    TEST(StateMachineUpdate, MixerFollowsTransitionInterruptionAndRewiring)
    {
        SmTransition go;
        go.from = 0;
        go.to = 1;
        go.conditions = { SmCondition(1, kSmBool, 0) };
        go.duration = 0.5f;
        go.fixed = true;
        // Lets the transitions of state 0, the source, interrupt this one; with the default of 0
        // the second transition would never be considered.
        go.interruption = mva::kInterruptionSourceSource;
        SmTransition away;
        away.from = 0;
        away.to = 2;
        away.conditions = { SmCondition(3, kSmFloat, 0.5f) };
        away.duration = 0.2f;
        away.fixed = true;
        SmRun run({ SmState{}, SmState{}, SmState{} }, { go, away });
        SmFakeMixer mixer;
        mva::StateMachineMixer* mixers[] = { &mixer };
        // One entry per synchronized layer; this run has a single layer. It has to be set before
        // Enter, which already binds the current side.
        run.output->m_Mixers = mixers;
        run.Enter();
        EXPECT_EQ(1, mixer.sides[0].binds);
        EXPECT_EQ(run.trees[0], mixer.sides[0].bound);
        run.parameters.SetBool(kSmBool, true);
        run.Update(0.1f);
        ASSERT_TRUE(run.memory->m_InTransition);
        EXPECT_EQ(run.trees[1], mixer.sides[1].bound);
        // Without this the search of the source's list would find the active transition's own
        // condition still true and start it again.
        run.parameters.SetBool(kSmBool, false);
        run.Update(0.1f);       // 0.1 s of 0.5 s
        // 0.1 s of 0.5 s is 0.2, so the next side has 0.2 and the current side the remaining 0.8.
        EXPECT_NEAR(0.8f, mixer.weights[0], 1e-5f);
        EXPECT_NEAR(0.2f, mixer.weights[1], 1e-5f);
        EXPECT_EQ(0, mixer.freezes);
        // the source's own list interrupts: the blend so far freezes and is captured
        run.parameters.SetFloat(kSmFloat, 1.0f);
        run.Update(0.1f);
        EXPECT_TRUE(run.output->m_Interrupted);
        EXPECT_EQ(1, mixer.freezes);
        EXPECT_FALSE(mixer.sourceEmpty);
        EXPECT_EQ(1, mixer.captures);
        EXPECT_EQ(2u, run.memory->m_NextStateIndex);
        // Side 1 is reused for the new destination, state 2. That is why the blend up to now had
        // to be frozen before the bind.
        EXPECT_EQ(run.trees[2], mixer.sides[1].bound);
        run.parameters.SetFloat(kSmFloat, 0.0f);
        // The interrupting transition lasts 0.2 s in fixed time, which these two updates cover.
        run.Update(0.1f);
        run.Update(0.1f);
        EXPECT_TRUE(run.output->m_TransitionCompleted);
        EXPECT_EQ(2u, run.memory->m_CurrentStateIndex);
        // Completing does not rewire the mixer. The memory already names state 2, but its tree
        // stays on side 1 until the next update.
        EXPECT_EQ(0, mixer.resets);
        run.Update(0.1f);       // rewired before anything else
        EXPECT_EQ(1, mixer.resets);
        EXPECT_FALSE(run.memory->m_InInterruptedTransition);
        // The swap brought the tree over from side 1, and the weights now give everything to the
        // current side.
        EXPECT_EQ(run.trees[2], mixer.sides[0].bound);
        EXPECT_FLOAT_EQ(1.0f, mixer.weights[0]);
        EXPECT_FLOAT_EQ(0.0f, mixer.weights[1]);
    }
} // namespace

namespace
{
    TEST(StateMachineRecords, FormerFieldNamesAreAccepted)
    {
        // Has to run first: the lookups below find only what has been registered.
        movara::animation::RegisterMovaraFieldRenames();
        struct Case { const char* type; const char* field; const char* former; };
        const Case cases[] = {
            { "StateConstant", "m_PathID", "m_ID" },
            { "StateConstant", "m_SynchronizedLayerCount", "m_MotionSetCount" },
            { "StateMachineConstant", "m_SynchronizedLayerCount", "m_MotionSetCount" },
        };
        for (const Case& c : cases)
            EXPECT_TRUE(IsRegisteredFieldRename(c.type, c.field, c.former)) << c.type << "." << c.former;
        // A rename belongs to one type. The same pair of names is known for StateConstant and must
        // not carry over to StateMachineConstant.
        EXPECT_FALSE(IsRegisteredFieldRename("StateMachineConstant", "m_PathID", "m_ID"));
    }
} // namespace

namespace
{
    using namespace controllertest;

    // The ordered flag limits an interrupting search to entries ahead of the active one. Three
    // transitions, one before, one active and one after, are switched on in turn to see which of
    // them gets through.
    TEST(StateMachineSelection, OrderedInterruptionTestsOnlyTransitionsBeforeTheActiveOne)
    {
        for (bool ordered : { true, false })
        {
            SmTransition before;
            before.from = 0;
            before.to = 2;
            before.conditions = { SmCondition(3, kSmFloat, 0.5f) };
            before.duration = 5.0f;
            SmTransition active;
            active.from = 0;
            active.to = 1;
            active.conditions = { SmCondition(1, kSmBool, 0) };
            active.duration = 5.0f;
            active.interruption = mva::kInterruptionSourceSource;
            active.ordered = ordered;
            SmTransition after;
            after.from = 0;
            after.to = 3;
            after.conditions = { SmCondition(3, kSmInt, 0.5f) };
            after.duration = 5.0f;
            // The list order is the point of the test: before is index 0, active 1 and after 2.
            SmRun run({ SmState{}, SmState{}, SmState{}, SmState{} }, { before, active, after });
            run.Enter();
            run.parameters.SetBool(kSmBool, true);
            run.Update(0.1f);
            ASSERT_EQ(1, run.memory->m_TransitionIndex);
            // The active transition still holds and the one after it now holds: ordered, neither
            // is tested; otherwise the active one starts again first.
            run.parameters.SetInt(kSmInt, 1);
            // Ordered, only index 0 is tested and its float is still 0, so nothing happens.
            // Unordered, index 0 fails and index 1 holds, so the active transition interrupts
            // itself; the next state is still 1 but m_Interrupted is true.
            run.Update(0.1f);
            EXPECT_EQ(1u, run.memory->m_NextStateIndex) << "ordered " << ordered;
            EXPECT_EQ(!ordered, run.output->m_Interrupted) << "ordered " << ordered;
            // With the active condition gone, the unordered search goes on to index 2 and moves to
            // state 3. The ordered one still may not look that far and stays on its way to state
            // 1.
            run.parameters.SetBool(kSmBool, false);
            run.Update(0.1f);
            EXPECT_EQ(ordered ? 1u : 3u, run.memory->m_NextStateIndex) << "ordered " << ordered;
            EXPECT_EQ(!ordered, run.output->m_Interrupted);
            // The unordered run is heading for state 3 by now, so the last step applies to the
            // ordered run alone.
            if (!ordered)
                continue;
            // Index 0 comes before the active transition, so even the ordered search may take it.
            run.parameters.SetFloat(kSmFloat, 1.0f);
            run.Update(0.1f);
            EXPECT_TRUE(run.output->m_Interrupted);
            EXPECT_EQ(2u, run.memory->m_NextStateIndex);
            EXPECT_EQ(0, run.memory->m_TransitionIndex);
        }
    }

    // Separates the two factors of a duration: the blended length of the layers and the speed that
    // divides it.
    TEST(StateMachineUpdate, AStatesLengthWeighsEachLayerByWhatTheLayersAboveLeaveAndItsDurationDividesBySpeed)
    {
        // State 0 plays clips of 1, 2 and 4 s (states 0 to 2's own) on three synchronized
        // layers of weights 1, 0.5 and 0.25; each layer's length counts by its weight times the
        // (1 - w) of every higher layer that has a tree in the state.
        struct Case { std::vector<bool> layers; float speed; float length; };
        // The first row adds 0.375 + 0.75 + 1 = 2.125 s. Without layer 1 the sum is 0.75 + 1 =
        // 1.75 s. Speed -2 turns 2.125 into 1.0625 s, as only the size of the speed counts, and
        // speed 0.5 turns it into 4.25 s.
        const Case cases[] = {
            { { true, true, true }, 1.0f, 1.0f * 0.5f * 0.75f + 2.0f * 0.5f * 0.75f + 4.0f * 0.25f },
            // Layer 1 without a tree takes nothing from layer 0.
            { { true, false, true }, 1.0f, 1.0f * 0.75f + 4.0f * 0.25f },
            { { true, true, true }, -2.0f, 1.0f * 0.5f * 0.75f + 2.0f * 0.5f * 0.75f + 4.0f * 0.25f },
            { { true, true, true }, 0.5f, 1.0f * 0.5f * 0.75f + 2.0f * 0.5f * 0.75f + 4.0f * 0.25f },
        };
        for (const Case& c : cases)
        {
            SmState layered;
            layered.layers = c.layers;
            layered.motions = { 0, 1, 2 };
            layered.speed = c.speed;
            // States 1 and 2 are there to provide clips of 2 and 4 s. There are no transitions, so
            // the machine stays in state 0.
            SmRun run({ layered, SmState{ 2.0f }, SmState{ 4.0f } }, {}, 3);
            run.layerWeights = { 1.0f, 0.5f, 0.25f };
            run.Enter();
            // In the first case the clock reaches 0.5 / 2.125, about 0.235; at speed -2 it reaches
            // twice that, and it is still positive.
            run.Update(0.5f);
            EXPECT_NEAR(c.length / std::fabs(c.speed), run.memory->m_CurrentStateDuration, 1e-5f) << "speed " << c.speed;
            // The clock runs forward at |speed| over the length.
            EXPECT_NEAR(0.5f * std::fabs(c.speed) / c.length, run.memory->m_CurrentStatePreviousTime, 1e-5f) << "speed " << c.speed;
        }
    }

    // A goto request names its target and timing at run time, so no transition record stands
    // behind it. While it runs, even an any-state transition whose condition holds is left alone.
    TEST(StateMachineUpdate, GotoRequestStartsADynamicTransitionThatIsNeverInterrupted)
    {
        SmTransition any;
        any.to = 1;
        any.conditions = { SmCondition(1, kSmBool, 0) };
        SmRun run({ SmState{}, SmState{}, SmState{ 2.0f } }, { any });
        run.Enter();
        // The flag in the memory announces the request and the fields of the request describe it;
        // both are needed. The update clears the flag, so the request is carried out once.
        run.memory->m_ActiveGotoState = true;
        run.request.m_StateID = 1202;       // state 2's full ID
        run.request.m_NormalizedTime = 0.25f;
        run.request.m_TransitionDuration = 0.5f;
        // True in the same update as the request, so the test also shows that the request goes
        // ahead of the any-state transition.
        run.parameters.SetBool(kSmBool, true);
        run.Update(0.1f);
        EXPECT_TRUE(run.memory->m_InTransition);
        EXPECT_TRUE(run.memory->m_InDynamicTransition);
        EXPECT_FALSE(run.memory->m_ActiveGotoState);
        EXPECT_EQ(2u, run.memory->m_NextStateIndex);
        // With no entry in any list to refer to, the index stays -1 even though a transition is
        // running.
        EXPECT_EQ(-1, run.memory->m_TransitionIndex);
        EXPECT_EQ(25u, run.output->m_NextStateMessages);
        EXPECT_FLOAT_EQ(0.25f, run.memory->m_TransitionOffset);
        EXPECT_FLOAT_EQ(0.25f, run.memory->m_NextStatePreviousTime);
        // Progress counts the starting update in full, 0.1 s of 0.5 s, while the next state's
        // clock still stands at the requested 0.25 and moves only from the following update.
        EXPECT_NEAR(0.1f / 0.5f, run.memory->m_TransitionTime, 1e-6f);
        run.Update(0.1f);
        EXPECT_EQ(2u, run.memory->m_NextStateIndex) << "the any-state transition is not searched";
        // The target is 2 s long, so 0.1 s moves it by 0.05, from 0.25 to 0.3.
        EXPECT_NEAR(0.25f + 0.1f / 2.0f, run.memory->m_NextStatePreviousTime, 1e-6f);
        // an ID no state has starts nothing
        SmRun other({ SmState{}, SmState{} }, {});
        other.Enter();
        other.memory->m_ActiveGotoState = true;
        // SmRun gives its states IDs from 1000 upwards, so 77 matches none of them.
        other.request.m_StateID = 77;
        other.Update(0.1f);
        EXPECT_FALSE(other.memory->m_InTransition);
    }
} // namespace
