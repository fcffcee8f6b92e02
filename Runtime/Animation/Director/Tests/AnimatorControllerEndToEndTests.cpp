// A two-layer controller drives 10 nodes for 300 frames of 1/60 s under a parameter schedule:
// layer 0 goes Idle -> Walk ("Speed" > 0.1, over a quarter of Idle's second; Walk is a 1D tree
// over "Blend") -> Wave (on the trigger "Wave", at once); layer 1 adds a clip at weight 0.5,
// masked to node 3. The test keeps its own clock of each state, its own transition weight and
// blend weights, and checks every position the graph produces against its own weighted sums of
// the clips' lines, and the state info against its own machine.

#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Runs a controller built in memory for 300 frames and compares each result with a second state
// machine written out by hand in the test body. The fixture builds clips, binding info,
// parameters, states, machines and layers, and the small controller class hands raw pointers to
// them to the playable. In each frame the parameters are set first, then the controller is
// prepared, unbound playables are bound, and root motion and pose are evaluated into one shared
// output. The hand-written machine takes the same step afterwards, so both must start a transition
// in the same frame. Teardown destroys the graph before the data its playables were given.
class AnimE2EController : public RuntimeAnimatorController
{
    ZOLVA_DECLARE_CLASS(AnimE2EController, RuntimeAnimatorController)
public:
    AnimE2EController(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    // The bool argument is ignored: both values give the same constant.
    const movara::animation::ControllerConstant* GetControllerConstant(bool) override { return constant; }
    const AnimationSetBindings* GetAnimationSetBindings() override { return bindings; }
    bool IsControllerThreadSafe() const override { return true; }

    // Both pointers are borrowed. The fixture creates what they point at, sets them at the end of
    // SetUp and destroys the data itself in TearDown.
    const movara::animation::ControllerConstant* constant = nullptr;
    const AnimationSetBindings* bindings = nullptr;
};

ZOLVA_IMPLEMENT_CLASS(AnimE2EController, 917302, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(AnimE2EController, "Test");

namespace
{
    namespace e2e = movara::animation;
    using animplaytest::LineCurve;

    const int kE2ENodes = 10;
    const std::uint32_t kE2ESpeed = 300, kE2EBlend = 301, kE2EWaveTrigger = 302;
    // Node n is bound under the id 500 + n, so this path names node 3, the one node on which layer
    // 1 may show.
    const std::uint32_t kE2EMaskedPath = 503;
    // These values serve as clip indices in the blend trees and in the animation set, and the test
    // body also uses three of them to name its current state. Reordering them changes the curves
    // of each clip.
    enum { kE2EIdle, kE2EWalkA, kE2EWalkB, kE2EWave, kE2EAdd, kE2EClipCount };

    // Curve 3n + c of clip k: position component c of node n.
    LineCurve E2ELine(int clip, int curve)
    {
        // Both numbers depend on the clip and on the curve, so a swapped clip, node or component
        // gives a different line. For clip 2 and curve 3 they are 0.7 and 1.65.
        return LineCurve{0.5f * (float)clip - 0.1f * (float)curve, 1.0f + 0.25f * (float)clip + 0.05f * (float)curve};
    }

    float E2EAt(int clip, int curve, float normalizedTime)
    {
        // Keeps the fractional part, because the clips repeat: a time of 1.25 samples at 0.25, and
        // exactly 1 samples at 0 again.
        return E2ELine(clip, curve).At(normalizedTime - std::floor(normalizedTime));
    }

    class AnimatorControllerEndToEndTest : public ObjectOperationsFixture
    {
    protected:
        void SetUp() override
        {
            ObjectOperationsFixture::SetUp();
            graph = CreateGraph("controller end to end");
            // The layout holds ten positions and nothing else that is counted here; the default
            // values and the read mask are both shaped by it, so it has to exist before them and
            // is freed after them.
            layout = animplaytest::MakeTestLayout(0, kE2ENodes, heap);
            defaults = e2e::CreateValueArray(layout, heap);
            readMask = e2e::CreateValueArrayMask(layout, heap);
            e2e::SetValueMask(*readMask, 1);
            for (int n = 0; n < kE2ENodes; ++n)
            {
                // The last number is the index of the position in the value layout, so binding n,
                // node n and output position n are the same thing throughout the test.
                valueBindings.push_back(AnimatorValueBinding{500u + (std::uint32_t)n, e2e::kPositionType, (std::uint32_t)n});
                // Stores the first of the three curves of node n: node 3 starts at curve 9 and
                // also uses 10 and 11. The same table is then filled into the entry of every clip.
                binding.position.push_back((std::int16_t)(3 * n));
            }
            record.m_Layout = layout;
            record.m_DefaultValues = defaults;
            // Takes the address of the vector's storage, so it must come after the loop that fills
            // the vector. A later push_back could move the storage and leave the record with a
            // stale pointer.
            record.m_Bindings = valueBindings.data();
            record.m_BindingCount = (std::uint32_t)valueBindings.size();

            // Sized once before the loop, since the entries are filled in place and the binding
            // info later keeps a pointer to the first of them.
            entries.resize(kE2EClipCount);
            for (int k = 0; k < kE2EClipCount; ++k)
            {
                AnimationClip& clip = MakeAsset<AnimationClip>("e2e");
                std::vector<LineCurve> curves;
                for (int c = 0; c < 3 * kE2ENodes; ++c)
                    curves.push_back(E2ELine(k, c));
                animplaytest::GiveClipDenseCurves(clip, curves, true);
                clips.push_back(&clip);
                entries[(size_t)k].m_Clip = &clip;
                entries[(size_t)k].m_TotalUsedOptimizedCurveCount = curves.size();
                binding.Fill(entries[(size_t)k].m_Bindings);
            }
            info.m_Version = 2;
            info.m_ValueLayout = layout;
            info.m_DefaultValues = defaults;
            info.m_GenericBindings = &record;
            info.m_ClipList = entries.data();
            info.m_ClipCount = kE2EClipCount;
            output = CreateAnimationNodeOutputForInfo(info, heap);

            // Parameters.
            void* block = heap.Allocate(sizeof(e2e::ValueArrayConstant) + 3 * sizeof(e2e::ValueConstant), 8);
            // The header and its three values share one block, with the values directly behind the
            // header. That is why TearDown gives back parameters with a single Deallocate.
            parameters = new (block) e2e::ValueArrayConstant();
            e2e::ValueConstant* values = reinterpret_cast<e2e::ValueConstant*>(parameters + 1);
            // The last number counts within a type: the two floats have index 0 and 1, while the
            // trigger starts again at 0.
            const e2e::ValueConstant list[3] = {{kE2ESpeed, e2e::kFloatType, 0}, {kE2EBlend, e2e::kFloatType, 1}, {kE2EWaveTrigger, e2e::kTriggerType, 0}};
            for (int i = 0; i < 3; ++i)
                new (values + i) e2e::ValueConstant(list[i]);
            parameters->m_Count = 3;
            parameters->m_ValueArray.Set(values);
            defaultParameters = e2e::CreateValueArray(parameters, heap);

            // Machine 0: Idle -> Walk -> Wave.
            conditions.push_back(e2e::CreateTransitionConditionConstant(e2e::kConditionModeGreater, kE2ESpeed, 0.1f, heap));
            conditions.push_back(e2e::CreateTransitionConditionConstant(e2e::kConditionModeIf, kE2EWaveTrigger, 0.0f, heap));
            // Leads to state 1 over 0.25. The test's own machine uses the same number as its
            // divisor, so the two must be changed together.
            transitions.push_back(e2e::CreateStateTransitionConstant(&conditions[0], 1, 1, 0.25f, 0.0f, 0.0f, false, false, 0, false, false, heap));
            // Leads to state 2 with a duration of 0, so Wave replaces Walk in the frame that sees
            // the trigger, with no blended frame between.
            transitions.push_back(e2e::CreateStateTransitionConstant(&conditions[1], 1, 2, 0.0f, 0.0f, 0.0f, false, false, 0, false, false, heap));
            e2e::BlendTreeConstant* idleTree = e2e::CreateSingleClipBlendTree(kE2EIdle, heap);
            e2e::BlendTreeConstant* waveTree = e2e::CreateSingleClipBlendTree(kE2EWave, heap);
            e2e::BlendTreeConstant* addTree = e2e::CreateSingleClipBlendTree(kE2EAdd, heap);
            trees = {idleTree, waveTree, addTree};
            // WalkB is passed before WalkA. The expected pose gives WalkA the weight 1 - blend and
            // WalkB the weight blend, so swapping these arguments has to be matched there.
            walkTree.reset(new animplaytest::Test1dBlendTree(kE2EBlend, kE2EWalkB, kE2EWalkA, true));
            e2e::BlendTreeConstant* walkTreePointer = &walkTree->tree;
            // The order of these four calls is fixed by what follows: transitions name their
            // target by position, machine 0 takes the first three states and machine 1 takes the
            // fourth. The ids 1 to 4 are what the state info is compared with.
            states.push_back(e2e::CreateStateConstant(&transitions[0], 1, 0, false, true, false, 0, 0, 1.0f, 0.0f, 0, &idleTree, 1, 1, 11, 21, 0, true, heap));
            states.push_back(e2e::CreateStateConstant(&transitions[1], 1, 0, false, true, false, 0, 0, 1.0f, 0.0f, 0, &walkTreePointer, 1, 2, 12, 22, 0, true, heap));
            states.push_back(e2e::CreateStateConstant(nullptr, 0, 0, false, true, false, 0, 0, 1.0f, 0.0f, 0, &waveTree, 1, 3, 13, 23, 0, true, heap));
            states.push_back(e2e::CreateStateConstant(nullptr, 0, 0, false, true, false, 0, 0, 1.0f, 0.0f, 0, &addTree, 1, 4, 14, 24, 0, true, heap));
            machines[0] = e2e::CreateStateMachineConstant(states.data(), 3, 0, nullptr, 0, nullptr, 0, 1, heap);
            machines[1] = e2e::CreateStateMachineConstant(&states[3], 1, 0, nullptr, 0, nullptr, 0, 1, heap);

            layers[0] = e2e::CreateLayerConstant(0, 0, heap);
            layers[1] = e2e::CreateLayerConstant(1, 0, heap);
            layers[1]->m_LayerBlendingMode = e2e::kLayerBlendingAdditive;
            layers[1]->m_DefaultWeight = 0.5f;
            // The mask lists a single path with weight 1, so the layer weight of 0.5 alone scales
            // what reaches node 3.
            const e2e::SkeletonMaskElement masked[1] = {{kE2EMaskedPath, 1.0f}};
            skeletonMask = e2e::CreateSkeletonMask(1, masked, heap);
            layers[1]->m_SkeletonMask.Set(skeletonMask);
            constant = e2e::CreateControllerConstant(2, layers, 2, machines, parameters, defaultParameters, heap);

            // Clears the whole struct first, so the members that are not set below read as zero or
            // null.
            std::memset(&setBindings, 0, sizeof(setBindings));
            setBindings.m_AnimationSet = e2e::CreateAnimationSet(kE2EClipCount, heap);
            for (int k = 0; k < kE2EClipCount; ++k)
                setBindings.m_AnimationSet->m_ClipConstArray[k].m_Clip = clips[(size_t)k];
            controller = &MakeAsset<AnimE2EController>("TwoLayers");
            controller->constant = constant;
            controller->bindings = &setBindings;
        }
        void TearDown() override
        {
            // The graph goes first because its playables were given the controller, the output and
            // the binding info that are destroyed below.
            DestroyGraphNow(*graph);
            e2e::DestroyAnimationSet(setBindings.m_AnimationSet, heap);
            e2e::DestroyControllerConstant(constant, heap);
            e2e::DestroyLayerConstant(layers[0], heap);
            e2e::DestroyLayerConstant(layers[1], heap);
            e2e::DestroySkeletonMask(skeletonMask, heap);
            e2e::DestroyStateMachineConstant(machines[0], heap);
            e2e::DestroyStateMachineConstant(machines[1], heap);
            for (e2e::StateConstant* state : states)
                e2e::DestroyStateConstant(state, heap);
            // Holds the three single-clip trees. The walk tree is not in this list, since walkTree
            // owns it and releases it with the fixture.
            for (e2e::BlendTreeConstant* tree : trees)
                e2e::DestroyBlendTree(tree, heap);
            for (e2e::StateTransitionConstant* transition : transitions)
                e2e::DestroyStateTransitionConstant(transition, heap);
            for (e2e::TransitionConditionConstant* condition : conditions)
                heap.Deallocate(condition);
            e2e::DestroyValueArray(defaultParameters, heap);
            heap.Deallocate(parameters);
            e2e::DestroyAnimationNodeOutput(output, heap);
            e2e::DestroyValueArrayMask(readMask, heap);
            e2e::DestroyValueArray(defaults, heap);
            heap.Deallocate(layout);
            ObjectOperationsFixture::TearDown();
        }
        // Binds a playable and then walks down its inputs. A playable that is already bound and
        // has no rebind request is left as it is, so calling this every frame costs a walk and
        // keeps existing bindings. Inputs that resolve to null are skipped.
        void BindAll(AnimationPlayable& playable)
        {
            if (playable.GetRebindNeeded() || !playable.IsBound())
            {
                // The old bindings are released before Bind, because a playable that asks for a
                // rebind may still hold some.
                playable.ReleaseBindings();
                playable.Bind(info);
            }
            for (int i = 0; i < playable.GetInputCount(); ++i)
                if (AnimationPlayable* child = ResolveInput(playable, i))
                    BindAll(*child);
        }

        movara::memory::HeapAllocator heap{kMemAnimation};
        PlayableGraph* graph = nullptr;
        e2e::ValueArrayConstant* layout = nullptr;
        e2e::ValueArray* defaults = nullptr;
        e2e::ValueArrayMask* readMask = nullptr;
        std::vector<AnimatorValueBinding> valueBindings;
        AnimatorGenericBindingRecord record;
        animplaytest::TestClipBinding binding;
        std::vector<AnimationClip*> clips;
        std::vector<e2e::AnimationSetClip> entries;
        AnimatorBindingInfo info;
        e2e::AnimationNodeOutput* output = nullptr;
        e2e::ValueArrayConstant* parameters = nullptr;
        e2e::ValueArray* defaultParameters = nullptr;
        std::vector<e2e::TransitionConditionConstant*> conditions;
        std::vector<e2e::StateTransitionConstant*> transitions;
        std::vector<e2e::BlendTreeConstant*> trees;
        std::unique_ptr<animplaytest::Test1dBlendTree> walkTree;
        std::vector<e2e::StateConstant*> states;
        e2e::StateMachineConstant* machines[2] = {nullptr, nullptr};
        e2e::LayerConstant* layers[2] = {nullptr, nullptr};
        e2e::SkeletonMask* skeletonMask = nullptr;
        e2e::ControllerConstant* constant = nullptr;
        AnimationSetBindings setBindings;
        AnimE2EController* controller = nullptr;
    };

    TEST_F(AnimatorControllerEndToEndTest, TwoLayersDriveTenNodesForThreeHundredFrames)
    {
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, controller);
        ASSERT_TRUE(playable->IsValid());
        const float dt = 1.0f / 60.0f;
        AnimationPassSettings settings;
        AnimationNodeInput input;
        input.m_GenericValuesWanted = 1;
        input.m_ReadMask = readMask;
        input.m_Settings = &settings;

        // The test's own machine: the state, its clock, the transition's weight.
        int state = kE2EIdle;
        // The clocks count seconds and are compared directly with normalized time, as each state
        // lasts one second. A transition of -1 means that none is running; 0 already means
        // running, with no weight yet.
        float idleTime = 0.0f, walkTime = 0.0f, waveTime = 0.0f, addTime = 0.0f, transition = -1.0f;
        int checkedFrames = 0;
        for (int frame = 0; frame < 300; ++frame)
        {
            const float speed = frame >= 60 ? 0.5f : 0.0f;
            // Blend is 0 up to frame 60, 0.5 at frame 120 and 1 from frame 180 on. The clamps keep
            // it in range outside that ramp.
            const float blend = std::min(1.0f, std::max(0.0f, (float)(frame - 60) / 120.0f));
            ASSERT_EQ(kParameterSucceeded, playable->SetFloat(kE2ESpeed, speed));
            ASSERT_EQ(kParameterSucceeded, playable->SetFloat(kE2EBlend, blend));
            if (frame == 200)
            {
                ASSERT_EQ(kParameterSucceeded, playable->SetTrigger(kE2EWaveTrigger));
            }
            // Comes after the parameters, so a change made in this frame is seen in this frame,
            // and before BindAll, so playables that preparing left unbound are bound before they
            // are evaluated.
            playable->PrepareControllerFrame(dt, playable, false);
            BindAll(*playable);
            AnimationNodeOutputRef ref;
            ref.m_Output = output;
            playable->EvaluateRootMotion(info, input, &ref);
            playable->EvaluatePose(info, input, &ref);

            // Advance the test's machine the same step.
            addTime += dt;
            if (state == kE2EIdle)
            {
                idleTime += dt;
                // The order of the branches decides the first frame. At frame 60 the transition
                // only starts, with weight 0 and Walk's clock still at 0; from frame 61 on each
                // frame adds 1/15 to the weight and dt to Walk.
                if (transition >= 0.0f)
                {
                    transition += dt / 0.25f;
                    walkTime += dt;
                }
                else if (speed > 0.1f)
                    transition = 0.0f;
                // Checked after the step, so the frame that reaches full weight already counts as
                // Walk. Walk's clock is not reset here and carries on from about 0.25.
                if (transition >= 1.0f)
                {
                    state = kE2EWalkA;
                    transition = -1.0f;
                }
            }
            else if (state == kE2EWalkA)
            {
                walkTime += dt;
                // Walk's clock still advances in this frame, but Wave's does not, so the pose
                // expected at frame 200 is Wave at time 0.
                if (frame == 200)
                    state = kE2EWave;
            }
            else
                waveTime += dt;

            AnimatorStateInfo current;
            ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kAnimatorStateCurrent, current)) << frame;
            const std::uint32_t expectedID = state == kE2EIdle ? 1u : (state == kE2EWalkA ? 2u : 3u);
            ASSERT_EQ(expectedID, current.m_FirstStateID) << frame;
            const float ownTime = state == kE2EIdle ? idleTime : (state == kE2EWalkA ? walkTime : waveTime);
            // Times are compared without wrapping. Wave ends at 99 steps, about 1.65, and must be
            // reported as that and not as 0.65.
            ASSERT_NEAR(ownTime, current.m_NormalizedTime, 1e-4f) << frame;
            ASSERT_EQ(transition >= 0.0f, playable->IsInTransition(0)) << frame;

            for (int n = 0; n < kE2ENodes; ++n)
                for (int c = 0; c < 3; ++c)
                {
                    const int curve = 3 * n + c;
                    const float walk = (1.0f - blend) * E2EAt(kE2EWalkA, curve, walkTime) + blend * E2EAt(kE2EWalkB, curve, walkTime);
                    float base;
                    if (state == kE2EIdle && transition >= 0.0f)
                    {
                        const float w = std::min(transition, 1.0f);
                        base = (1.0f - w) * E2EAt(kE2EIdle, curve, idleTime) + w * walk;
                    }
                    else if (state == kE2EIdle)
                        base = E2EAt(kE2EIdle, curve, idleTime);
                    else if (state == kE2EWalkA)
                        base = walk;
                    else
                        base = E2EAt(kE2EWave, curve, waveTime);
                    // Layer 1 adds half of the clip's own value on top of the base, at node 3
                    // alone. In the nine other nodes any trace of the additive clip fails the
                    // comparison.
                    const float expected = n == 3 ? base + 0.5f * E2EAt(kE2EAdd, curve, addTime) : base;
                    // Reads x, y and z as three floats in a row, so position[c] matches curve 3n +
                    // c.
                    const float* position = &output->m_Values->m_PositionValues[(size_t)n].x;
                    ASSERT_NEAR(expected, position[c], 1e-5f) << "frame " << frame << " node " << n << " component " << c;
                }
            ++checkedFrames;
        }
        EXPECT_EQ(300, checkedFrames);
        // Ending in Wave shows that the test's machine went through both transitions, so the
        // checks above covered all three states of layer 0.
        EXPECT_EQ(kE2EWave, state);
    }
} // namespace
