// State machine updates against their plain anchor, alternated in every iteration ("ratio":
// median engine time over median anchor time).
//
// StateMachineUpdatesVsPlainTransitionLoop: 1,000 controllers, each one state machine of two
// single-clip states (2 s and 3 s) with a conditioned 0.25 s transition each way on a float
// parameter that every controller flips at its own frame, updated for 60 frames of 1/60 s;
// against a plain loop over 1,000 records doing the same arithmetic (advance the normalized
// times, test the condition, progress and complete the transition).

#include "Benchmarks/PairedSamples.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
namespace smb = movara::animation;

// Stands in for a behaviour source with nothing in it: every lookup gives an empty result, so the
// engine side is timed on state times, conditions and transitions alone.
class StateMachineBenchSender : public smb::IStateMachineBehaviourSender
{
public:
    bool IsValid() const override { return true; }
    bool HasStateMachineBehaviours() const override { return false; }
    smb::StateMachineBehaviourList GetStateMachineBehaviours() const override { return {}; }
    smb::StateMachineBehaviourMap FindStateMachineBehaviours() const override { return {}; }
    bool IsThreadSafe() const override { return false; }
};

// The times are normalized, so 1 means a whole clip or a whole transition. next, nextTime and
// transitionTime have meaning only while inTransition is true; starting a transition sets all
// three, so stale values are never read.
struct StateMachineBenchPlain
{
    std::uint32_t current = 0, next = 0;
    float currentTime = 0, nextTime = 0, transitionTime = 0;
    bool inTransition = false;
    float parameter = 0;
};

void StateMachineUpdatesVsPlainTransitionLoop(benchmark::State& state)
{
    const int controllers = static_cast<int>(state.range(0));
    const int frames = 60;
    const float dt = 1.0f / 60.0f;
    const float lengths[2] = { 2.0f, 3.0f };
    movara::memory::HeapAllocator heap(kMemAnimation);

    // The motion entries point at these clips, and the workspaces point at layout, so they must
    // stay alive until the last update.
    smb::ClipMuscleConstant clips[2];
    smb::MotionListEntry entries[2];
    for (int i = 0; i < 2; ++i)
    {
        clips[i].m_StartTime = 0.0f;
        clips[i].m_StopTime = lengths[i];
        entries[i].m_Constant = &clips[i];
    }
    smb::MotionList motions{ entries, 2 };

    smb::ValueConstant parameterEntry;
    // The two conditions below name the parameter by this same 7, while m_Index 0 matches the
    // float slot that the timed loop writes.
    parameterEntry.m_ID = 7;
    parameterEntry.m_Type = smb::kFloatType;
    parameterEntry.m_Index = 0;
    smb::ValueArrayConstant layout;
    layout.m_Count = 1;
    layout.m_ValueArray.Set(&parameterEntry);

    // The timed loop writes only 0 or 1, so exactly one of the two conditions holds in any frame.
    smb::TransitionConditionConstant* up = smb::CreateTransitionConditionConstant(smb::kConditionModeGreater, 7, 0.5f, heap);
    smb::TransitionConditionConstant* down = smb::CreateTransitionConditionConstant(smb::kConditionModeLess, 7, 0.5f, heap);
    smb::StateTransitionConstant* toB = smb::CreateStateTransitionConstant(&up, 1, 1, 0.25f, 0.0f, 0.0f, false, true, 0, false, false, heap);
    smb::StateTransitionConstant* toA = smb::CreateStateTransitionConstant(&down, 1, 0, 0.25f, 0.0f, 0.0f, false, true, 0, false, false, heap);
    smb::BlendTreeConstant* trees[2] = { smb::CreateSingleClipBlendTree(0, heap), smb::CreateSingleClipBlendTree(1, heap) };
    // Each state gets the transition that leaves it and the tree of its own clip: state 0 leaves
    // by toB for index 1, state 1 by toA for index 0, so the order of this array matters.
    smb::StateConstant* states[2] = {
        smb::CreateStateConstant(&toB, 1, 0, false, true, false, 0, 0, 1.0f, 0.0f, 0, &trees[0], 1, 1, 1, 1, 0, true, heap),
        smb::CreateStateConstant(&toA, 1, 0, false, true, false, 0, 0, 1.0f, 0.0f, 0, &trees[1], 1, 2, 2, 2, 0, true, heap),
    };
    smb::StateMachineConstant* machine = smb::CreateStateMachineConstant(states, 2, 0, nullptr, 0, nullptr, 0, 1, heap);

    StateMachineBenchSender sender;
    smb::StateMachineBehaviourPlayer player(&sender);
    struct Controller
    {
        smb::StateMachineMemory* memory;
        smb::StateMachineWorkspace* workspace;
        smb::StateMachineOutput* output;
        smb::ValueArray* values;
        smb::GotoStateRequest request;
        smb::StateMachineInput input;
    };
    // Sized once and never grown: each element's input points at the request inside the same
    // element, and a reallocation would leave that pointer dangling.
    std::vector<Controller> engine(static_cast<size_t>(controllers));
    std::vector<StateMachineBenchPlain> plain(static_cast<size_t>(controllers));
    for (int c = 0; c < controllers; ++c)
    {
        Controller& k = engine[size_t(c)];
        k.memory = smb::CreateStateMachineMemory(*machine, heap);
        k.workspace = smb::CreateStateMachineWorkspace(*machine, 1, heap);
        k.workspace->m_ValuesConstant = &layout;
        k.output = smb::CreateStateMachineOutput(heap);
        k.values = smb::CreateValueArray(&layout, heap);
        k.input.m_Motions = &motions;
        k.input.m_Values = k.values;
        k.input.m_GotoStateRequest = &k.request;
        k.input.m_BehaviourPlayer = &player;
        k.input.m_DeltaTime = dt;
        k.input.m_FirstEval = 2;
    }

    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int f = 0; f < frames; ++f)
                        for (int c = 0; c < controllers; ++c)
                        {
                            Controller& k = engine[size_t(c)];
                            // Adding c staggers the flips: controller 0 changes at frames 20 and
                            // 40, controller 5 at 15, 35 and 55. Of 1,000 controllers about 50
                            // flip in a frame, instead of all at once.
                            k.values->m_FloatValues[0] = ((f + c) / 20) % 2 == 0 ? 0.0f : 1.0f;
                            smb::UpdateStateMachine(*machine, k.input, *k.output, *k.memory, *k.workspace);
                        }
                    benchmark::DoNotOptimize(engine.data());
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int f = 0; f < frames; ++f)
                        for (int c = 0; c < controllers; ++c)
                        {
                            StateMachineBenchPlain& p = plain[size_t(c)];
                            p.parameter = ((f + c) / 20) % 2 == 0 ? 0.0f : 1.0f;
                            p.currentTime += dt / lengths[p.current];
                            // Tests the parameter's level, not its change, so a flip during a
                            // transition is taken up on the first frame after it ends. Controller
                            // 10 goes to 1 at frame 50 and back to 0 at frame 0 of the next round,
                            // ten frames later and still in transition.
                            if (!p.inTransition && (p.current == 0 ? p.parameter > 0.5f : p.parameter < 0.5f))
                            {
                                p.inTransition = true;
                                p.next = 1 - p.current;
                                p.nextTime = 0.0f;
                                p.transitionTime = 0.0f;
                            }
                            else if (p.inTransition)
                                p.transitionTime += dt / 0.25f;
                            // A separate if, so the new state's time already advances in the
                            // starting frame while transitionTime is still 0. Progress then grows
                            // by (1/60) / 0.25 = 1/15 a frame, so a transition lasts about 15
                            // frames, less than the 20 between two flips within a round.
                            if (p.inTransition)
                            {
                                p.nextTime += dt / lengths[p.next];
                                if (p.transitionTime >= 1.0f)
                                {
                                    p.inTransition = false;
                                    p.current = p.next;
                                    // The new state goes on from the time it gathered during the
                                    // transition instead of restarting at 0.
                                    p.currentTime = p.nextTime;
                                }
                            }
                        }
                    benchmark::DoNotOptimize(plain.data());
                });
            });
    }
    samples.Report(state, "ratio");

    // Teardown runs from users to what they use: controllers, machine, states, trees, transitions,
    // conditions. Each level has its own calls, so an object added above needs one here too.
    for (Controller& k : engine)
    {
        smb::DestroyValueArray(k.values, heap);
        smb::DestroyStateMachineOutput(k.output, heap);
        smb::DestroyStateMachineWorkspace(k.workspace, heap);
        smb::DestroyStateMachineMemory(k.memory, heap);
    }
    smb::DestroyStateMachineConstant(machine, heap);
    for (smb::StateConstant* s : states)
        smb::DestroyStateConstant(s, heap);
    for (smb::BlendTreeConstant* t : trees)
        smb::DestroyBlendTree(t, heap);
    smb::DestroyStateTransitionConstant(toB, heap);
    smb::DestroyStateTransitionConstant(toA, heap);
    heap.Deallocate(up);
    heap.Deallocate(down);
}
}

BENCHMARK(StateMachineUpdatesVsPlainTransitionLoop)->Arg(1000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
