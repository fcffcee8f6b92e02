// Animation playables on a hand-filled binding info: clip playables sample dense clips whose
// curves are straight lines, so every expected value below is the test's own line, weight and
// default arithmetic.

#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Movara/HumanPoseOperations.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Animation/Movara/StateMachineBehaviourPlayer.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace animplaytest;

// A controller that answers with the constant and clip list a test gives it.
class AnimPlayTestController : public RuntimeAnimatorController
{
    ZOLVA_DECLARE_CLASS(AnimPlayTestController, RuntimeAnimatorController)
public:
    AnimPlayTestController(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    // The bool argument is ignored and the stored pointer is handed out as it is. Null is a usable
    // answer: one test sets it before creating the playable and expects a warning and an invalid
    // playable.
    const movara::animation::ControllerConstant* GetControllerConstant(bool) override { return constant; }
    const AnimationSetBindings* GetAnimationSetBindings() override { return bindings; }
    // Copies the ids into an engine array in their listed order. That order matters to callers,
    // since a test expects the first collected clip to be the first id given here.
    dynamic_array<InstanceID> GetAnimationClips() const override
    {
        dynamic_array<InstanceID> ids(kMemDynamicArray);
        for (InstanceID id : clipIDs)
            ids.push_back(id);
        return ids;
    }
    bool IsControllerThreadSafe() const override { return true; }
    // Hands over the ids without resolving them, so a test can list an id that belongs to a clip,
    // or to no object it made, and see how the controller playable treats it.
    dynamic_array<InstanceID> GetBehaviours() const override
    {
        dynamic_array<InstanceID> ids(kMemDynamicArray);
        for (InstanceID id : behaviourIDs)
            ids.push_back(id);
        return ids;
    }

    // Borrowed, not owned: the fixture allocates the constant from its own heap and frees it after
    // the graph is gone.
    const movara::animation::ControllerConstant* constant = nullptr;
    const AnimationSetBindings* bindings = nullptr;
    // Independent of the clips in `bindings`. The controller fixture lists two clips here and
    // three in its animation set, so a test can tell which of the two lists a method reads.
    std::vector<InstanceID> clipIDs;
    std::vector<InstanceID> behaviourIDs;
};

ZOLVA_IMPLEMENT_CLASS(AnimPlayTestController, 917301, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(AnimPlayTestController, "Test");

namespace
{
    // The layout, the clips and the pose source all use this count. In a test clip, curves 0 to 2
    // drive the floats and curves 3 to 5 the root position, so changing it moves the position
    // curves as well.
    const int kFloats = 3;

    // A playable of another output kind, which the animation passes look through.
    class AnimPlayPassThrough : public Playable
    {
    public:
        AnimPlayPassThrough() : Playable(nullptr, nullptr, 1) {}
    };

    const AnimationPlayableDescriptor kAnimPlayPoseSourceDescriptor = {"AnimPlayPoseSource"};

    // A child that writes one value to every float and to the first muscle of the human pose,
    // and counts its passes.
    class AnimPlayPoseSource : public AnimationPlayable
    {
    public:
        // Counts the call and leaves the output untouched, so whatever a test finds in the output
        // came from the pose pass or from the parent playable.
        void EvaluateRootMotion(const AnimatorBindingInfo&, const AnimationNodeInput&, AnimationNodeOutputRef*) override { ++motionPasses; }
        void EvaluatePose(const AnimatorBindingInfo&, const AnimationNodeInput&, AnimationNodeOutputRef* ref) override
        {
            // Counted before anything is written. A layer test compares this with the motion
            // counter to prove that a parent at weight 0 skipped both passes.
            ++posePasses;
            mva::AnimationNodeOutput& out = *ref->m_Output;
            for (int i = 0; i < kFloats; ++i)
            {
                // The value and its mask entry are set together. A value whose mask entry is 0
                // counts as not written, and a parent would then blend without it.
                out.m_Values->m_FloatValues[i] = value;
                out.m_ValuesMask->m_FloatValues[i] = 1;
            }
            // The tests that want a human pose set m_IsHuman and rebuild the output first. The
            // check lets the same source run on an output that has no pose.
            if (out.m_HumanPose != nullptr)
            {
                // The output is reused between cases, so the pose is reset before one muscle is
                // set. Otherwise the other muscles could still hold what an earlier pass left
                // there.
                mva::HumanPoseReset(*out.m_HumanPose);
                out.m_HumanPose->m_DoFArray[0] = value;
                // Marks the pose as written, the counterpart of the mask entries set for the
                // floats above.
                out.m_HumanPoseValid = 1;
            }
        }
        float value = 0.0f;
        int posePasses = 0;
        int motionPasses = 0;
    };

    // Base fixture: it holds a graph, a layout of three floats and one transform, and a binding
    // info that points at arrays the fixture owns. A test makes clips, builds a tree, calls
    // BindTree, sets times and weights, calls Evaluate and reads the result through Float and
    // FloatWritten. All passes share the one `output`, so values from an earlier pass stay there
    // until something overwrites them.
    class AnimationPlayableTest : public ObjectOperationsFixture
    {
    protected:
        void SetUp() override
        {
            // The base fixture is set up first, because the graph and the clip assets made later
            // rely on it.
            ObjectOperationsFixture::SetUp();
            graph = CreateGraph("animation playables");
            // Three floats plus position, rotation and scale of one transform give 3 + 3 * 1 = 6
            // entries. The arrays and the mask below are created from this layout, so it has to
            // exist first and be freed last.
            layout = MakeTestLayout(kFloats, 1, heap);
            defaults = mva::CreateValueArray(layout, heap);
            // Defaults are 10, 11 and 12 while the current values further down are -5, -6 and -7.
            // With the two sets so far apart, a result shows which of them a playable fell back
            // to.
            for (int i = 0; i < kFloats; ++i)
                defaults->m_FloatValues[i] = 10.0f + (float)i;
            defaults->m_PositionValues[0] = movara::math::float3{7.0f, 8.0f, 9.0f, 0.0f};
            current = mva::CreateValueArray(layout, heap);
            for (int i = 0; i < kFloats; ++i)
                current->m_FloatValues[i] = -5.0f - (float)i;
            current->m_PositionValues[0] = movara::math::float3{-1.0f, -2.0f, -3.0f, 0.0f};
            readMask = mva::CreateValueArrayMask(layout, heap);
            // Starts with every entry readable, so a value missing from the output is the
            // playable's doing and not the read mask's.
            mva::SetValueMask(*readMask, 1);

            // One more than the version 1 of a default-constructed info, so this record differs
            // from an unbound one.
            info.m_Version = 2;
            info.m_ValueLayout = layout;
            info.m_DefaultValues = defaults;
            // The root position is transform 0 of the layout, and -1 marks the rotation and scale
            // as absent. The flag three lines down is computed from the same three numbers, so
            // change them together.
            info.m_RootPositionIndex = 0;
            info.m_RootRotationIndex = -1;
            info.m_RootScaleIndex = -1;
            info.m_HasRootTransformBindings = ComputeHasRootTransformBindings(0, -1, -1);
            // The shape of the output follows the info as it is at this moment. A test that later
            // sets m_IsHuman or m_HasGenericRootMotion has to destroy this output and create a new
            // one.
            output = CreateAnimationNodeOutputForInfo(info, heap);
        }
        void TearDown() override
        {
            // ControllerPlayableTest destroys the graph itself and sets the pointer to null,
            // because its playables must go before the controller data. The check keeps the graph
            // from being destroyed a second time.
            if (graph != nullptr)
                DestroyGraphNow(*graph);
            mva::DestroyAnimationNodeOutput(output, heap);
            mva::DestroyValueArrayMask(readMask, heap);
            mva::DestroyValueArray(current, heap);
            mva::DestroyValueArray(defaults, heap);
            // Freed after the arrays and the mask that were created from it. The header and its
            // entries share one block from MakeTestLayout, so a single Deallocate releases both.
            heap.Deallocate(layout);
            ObjectOperationsFixture::TearDown();
        }

        // A clip asset of kFloats float curves and a root position (curves kFloats .. +2); its
        // entry joins the binding info's clip list.
        AnimationClip& MakeLineClip(const std::vector<LineCurve>& curves, bool loop = false)
        {
            AnimationClip& clip = MakeAsset<AnimationClip>("lines");
            GiveClipDenseCurves(clip, curves, loop);
            // `bindings` and `entries` grow together: element i of one belongs to element i of the
            // other, and FillEntries pairs them by that index. Adding to one alone would give
            // clips the wrong maps.
            TestClipBinding& binding = bindings.emplace_back();
            for (int i = 0; i < kFloats; ++i)
                binding.floats.push_back((std::int16_t)i);
            // One index stands for three curves in a row: x is read from curve 3, y from 4 and z
            // from 5.
            binding.position.push_back((std::int16_t)kFloats);
            entries.reserve(16);
            movara::animation::AnimationSetClip& entry = entries.emplace_back();
            entry.m_Clip = &clip;
            // Six for the clips made from Lines and zero for a clip made without curves. The
            // binding maps above still name curves 0 to 3 in that case, which one test uses on
            // purpose.
            entry.m_TotalUsedOptimizedCurveCount = curves.size();
            // Taken again after each added entry, since emplace_back may move the vector's
            // storage, and the count has to grow with it.
            info.m_ClipList = entries.data();
            info.m_ClipCount = (std::uint32_t)entries.size();
            return clip;
        }
        // Binding maps move with the vector: fill them once every clip is made.
        void FillEntries()
        {
            // Fill turns an empty map into a null pointer, so these clips bind floats and a
            // position but no rotation or scale. The entries point into the vectors held by
            // `bindings`, which therefore have to stay alive as long as the entries are used.
            for (size_t i = 0; i < entries.size(); ++i)
                bindings[i].Fill(entries[i].m_Bindings);
        }
        // Curve i starts at base + i and climbs by 2 + i per second, so no two curves of a clip
        // are alike and a swapped index shows. Lines(1)[0] at 0.5 is 1 + 2 * 0.5 = 2, and
        // Lines(1)[3], the root's x, is 4 + 5 * 0.5 = 6.5.
        static std::vector<LineCurve> Lines(float base)
        {
            std::vector<LineCurve> curves;
            for (int i = 0; i < kFloats + 3; ++i)
                curves.push_back(LineCurve{base + (float)i, 2.0f + (float)i});
            return curves;
        }
        // Built afresh for each pass but filled with pointers to fixture members. A change to
        // `settings`, `current` or the read mask is therefore seen by the next pass that uses a
        // new input.
        AnimationNodeInput PoseInput(bool additive = false)
        {
            AnimationNodeInput input;
            input.m_GenericValuesWanted = 1;
            input.m_ReadMask = readMask;
            input.m_Settings = &settings;
            input.m_Additive = additive ? 1 : 0;
            // What a clip playable without a clip copies to the output when it is told not to
            // write defaults.
            input.m_CurrentValues = current;
            return input;
        }
        // Binds the clip playables first, then walks the whole tree. The clips' binding maps have
        // to be filled before that, so MakeLineClip must be done for all clips by the time this
        // runs.
        void BindTree(AnimationPlayable& top)
        {
            FillEntries();
            dynamic_array<AnimationClipPlayable*> clips(kMemTempAlloc);
            top.CollectClipPlayables(clips);
            for (AnimationClipPlayable* clip : clips)
                clip->Bind(info);
            BindRest(top);
        }
        // Binds a parent before its inputs and then goes down. ResolveInput gives null for an
        // input without an animation playable behind it, which is skipped, and it looks through
        // playables of other kinds, so children behind those are bound too.
        void BindRest(AnimationPlayable& playable)
        {
            playable.Bind(info);
            for (int i = 0; i < playable.GetInputCount(); ++i)
                if (AnimationPlayable* child = ResolveInput(playable, i))
                    BindRest(*child);
        }
        // Runs the pose pass alone, without the root-motion pass that comes first in a real frame.
        // The shared output is not cleared beforehand, so tests that expect "not written" set the
        // mask to 1 first and check that the pass cleared it.
        AnimationNodeOutputRef Evaluate(AnimationPlayable& top, const AnimationNodeInput& input)
        {
            AnimationNodeOutputRef ref;
            ref.m_Output = output;
            top.EvaluatePose(info, input, &ref);
            return ref;
        }
        float Float(int i) const { return output->m_Values->m_FloatValues[i]; }
        // Check this along with Float where it matters: a float that was not written still shows
        // the value of an earlier pass.
        bool FloatWritten(int i) const { return output->m_ValuesMask->m_FloatValues[i] != 0; }

        movara::memory::HeapAllocator heap{kMemAnimation};
        PlayableGraph* graph = nullptr;
        mva::ValueArrayConstant* layout = nullptr;
        mva::ValueArray* defaults = nullptr;
        mva::ValueArray* current = nullptr;
        mva::ValueArrayMask* readMask = nullptr;
        AnimatorBindingInfo info;
        // PoseInput hands out a pointer to this, so a test that changes the target index or time
        // affects all later passes until it assigns a fresh AnimationPassSettings.
        AnimationPassSettings settings;
        mva::AnimationNodeOutput* output = nullptr;
        std::vector<TestClipBinding> bindings;
        std::vector<movara::animation::AnimationSetClip> entries;
    };

    // ---- the base passes ----

    TEST_F(AnimationPlayableTest, APlayableOfAnotherKindIsLookedThroughAtThePortItsEntryNames)
    {
        AnimationMixerPlayable* mixer = CreateAnimationMixerPlayable(*graph, 0);
        AnimPlayPassThrough* through = CreatePlayable<AnimPlayPassThrough>(*graph);
        // Two inputs and two outputs, so that output port 1 has an input 1 to continue at. With a
        // single input the test could not tell port mapping from always taking the first one.
        through->SetInputCount(2);
        through->SetOutputCount(2);
        AnimationClipPlayable* first = CreateAnimationClipPlayable(*graph, nullptr);
        AnimationClipPlayable* second = CreateAnimationClipPlayable(*graph, nullptr);
        ASSERT_TRUE(Connect(first, 0, through, 0));
        ASSERT_TRUE(Connect(second, 0, through, 1));
        // The mixer's input takes the pass-through's port 1: resolution continues at input 1.
        ASSERT_TRUE(Connect(through, 1, mixer, -1));
        // The chain is mixer input 0, pass-through output 1, pass-through input 1, `second`.
        // Getting `first` here would mean the port was dropped on the way.
        EXPECT_EQ(second, ResolveInput(*mixer, 0));
        // The mixer was created with no inputs and connecting at port -1 gave it one. Index 1 is
        // thus just past the end and -1 just below the start, and both answer null.
        EXPECT_EQ(nullptr, ResolveInput(*mixer, 1));
        EXPECT_EQ(nullptr, ResolveInput(*mixer, -1));
    }

    TEST_F(AnimationPlayableTest, TheTopAnimationPlayableIsNullAboveTwoOutputSlotsAndReceivesTheRebindMark)
    {
        AnimationMixerPlayable* top = CreateAnimationMixerPlayable(*graph, 0);
        AnimationMixerPlayable* middle = CreateAnimationMixerPlayable(*graph, 0);
        AnimationClipPlayable* clip = CreateAnimationClipPlayable(*graph, nullptr);
        ASSERT_TRUE(ConnectAnimation(clip, middle, -1, -1));
        ASSERT_TRUE(ConnectAnimation(middle, top, -1, -1));
        EXPECT_EQ(top, FindTopAnimationPlayable(*clip));
        // The mark lands at the two ends of the chain: the clip itself needs a rebind and the top
        // learns that something below it does. The mixer between them is left unmarked.
        MarkRebind(*clip);
        EXPECT_TRUE(clip->GetRebindNeeded());
        EXPECT_TRUE(top->GetDescendantNeedsRebind());
        EXPECT_FALSE(middle->GetDescendantNeedsRebind());

        // With two output slots there is no single way up, even though the second one is
        // unconnected, so the search gives null where it found `top` a moment ago.
        ASSERT_TRUE(clip->SetOutputCount(2));
        EXPECT_EQ(nullptr, FindTopAnimationPlayable(*clip));
    }

    TEST_F(AnimationPlayableTest, AReconnectedGrandchildChangesTheTopologyAndNoTreeNeedsAnExtraPass)
    {
        AnimationMixerPlayable* top = CreateAnimationMixerPlayable(*graph, 0);
        AnimationMixerPlayable* middle = CreateAnimationMixerPlayable(*graph, 0);
        AnimationClipPlayable* clip = CreateAnimationClipPlayable(*graph, nullptr);
        ASSERT_TRUE(ConnectAnimation(clip, middle, -1, -1));
        ASSERT_TRUE(ConnectAnimation(middle, top, -1, -1));
        // Building the tree with ConnectAnimation leaves no mark behind. This is the baseline for
        // the change made below.
        EXPECT_FALSE(top->HasTopologyChanged());
        AnimationClipPlayable* other = CreateAnimationClipPlayable(*graph, nullptr);
        // The input is swapped on `middle`, so the mark is set there. GetTopologyChanged reads the
        // top's own mark and stays false, while HasTopologyChanged also looks at the playables
        // below and becomes true.
        DisconnectInput(middle, 0);
        ASSERT_TRUE(Connect(other, 0, middle, 0));
        EXPECT_FALSE(top->GetTopologyChanged());
        EXPECT_TRUE(top->HasTopologyChanged());
        EXPECT_FALSE(top->NeedsExtraPass());
        // The top gets its OnBound call and the mark on `middle` is cleared by hand. With no mark
        // left in the tree, HasTopologyChanged is false again.
        top->OnBound(info, *output);
        middle->SetTopologyChanged(false);
        EXPECT_FALSE(top->HasTopologyChanged());
    }

    TEST_F(AnimationPlayableTest, AnUnboundRecordHasVersionOneAndNoAnimator)
    {
        const AnimatorBindingInfo unbound;
        EXPECT_EQ(1u, unbound.m_Version);
        EXPECT_EQ(nullptr, unbound.m_Animator);
        EXPECT_EQ(nullptr, unbound.m_ValueLayout);
        EXPECT_EQ(-1, unbound.m_RootPositionIndex);
        // Root transform bindings: position and rotation not both absent, or scale present.
        const struct { int p, r, s; bool has; } cases[] = {{-1, -1, -1, false}, {0, -1, -1, true}, {-1, 0, -1, true}, {-1, -1, 0, true}};
        for (const auto& c : cases)
            EXPECT_EQ(c.has, ComputeHasRootTransformBindings(c.p, c.r, c.s)) << c.p << c.r << c.s;
    }

    // ---- the clip playable ----

    TEST_F(AnimationPlayableTest, AClipPlayableSamplesItsClipAtItsLocalTime)
    {
        // The clip does not loop, so t = 1 must give the end of the line and not wrap to its
        // start: float 0 is 1 + 2 * 1 = 3 there, while a wrapped time would give 1.
        AnimationClip& clip = MakeLineClip(Lines(1.0f));
        AnimationClipPlayable* playable = CreateAnimationClipPlayable(*graph, &clip);
        BindTree(*playable);
        // Shows that binding found the clip's constant. Without it the sampling checks below would
        // fail for a reason that has nothing to do with sampling.
        ASSERT_NE(nullptr, playable->GetMemory().m_Constant);
        for (float t : {0.0f, 0.25f, 0.6f, 1.0f})
        {
            // A frame: the root-motion pass, then the pose pass.
            playable->SetTime(t);
            AnimationNodeOutputRef ref;
            ref.m_Output = output;
            // The root position is already in the output after this pass, so it is checked before
            // the pose pass runs. Its x is curve 3, 4 + 5t, and its z is curve 5, 6 + 7t.
            playable->EvaluateRootMotion(info, PoseInput(), &ref);
            EXPECT_NEAR(Lines(1.0f)[kFloats].At(t), output->m_Values->m_PositionValues[0].x, 1e-5f);
            EXPECT_NEAR(Lines(1.0f)[kFloats + 2].At(t), output->m_Values->m_PositionValues[0].z, 1e-5f);
            Evaluate(*playable, PoseInput());
            for (int i = 0; i < kFloats; ++i)
            {
                EXPECT_TRUE(FloatWritten(i));
                EXPECT_NEAR(Lines(1.0f)[i].At(t), Float(i), 1e-5f) << t << " " << i;
            }
        }
        // A pose pass without a root-motion pass before it samples the clip itself.
        playable->SetTime(0.8);
        // The time changed since the last root-motion pass, so samples kept from that pass would
        // be those of t = 1. The expected value is 1 + 2 * 0.8 = 2.6 and not 3.
        Evaluate(*playable, PoseInput());
        EXPECT_NEAR(Lines(1.0f)[0].At(0.8f), Float(0), 1e-5f);
    }

    TEST_F(AnimationPlayableTest, AClipPlayableWithoutAClipWritesNothingOrKeepsTheCurrentValues)
    {
        AnimationClipPlayable* playable = CreateAnimationClipPlayable(*graph, nullptr);
        BindTree(*playable);
        // Sets the whole mask first, so that the zeros found afterwards must have been written by
        // the pass and are not left from the output's creation.
        mva::SetValueMask(*output->m_ValuesMask, 1);
        Evaluate(*playable, PoseInput());
        for (int i = 0; i < kFloats; ++i)
            EXPECT_FALSE(FloatWritten(i));

        // With default writing off, a missing clip keeps the animated values as they are: the pass
        // copies -5, -6 and -7 from the input and marks them written. In the case above it writes
        // nothing, which leaves a parent free to fill in defaults.
        playable->SetWriteDefaultValues(false);
        Evaluate(*playable, PoseInput());
        for (int i = 0; i < kFloats; ++i)
        {
            EXPECT_TRUE(FloatWritten(i));
            EXPECT_EQ(current->m_FloatValues[i], Float(i));
        }
    }

    TEST_F(AnimationPlayableTest, SetTimeTwiceKeepsThePreviousTimeOfBeforeTheSecondCall)
    {
        AnimationClipPlayable* playable = CreateAnimationClipPlayable(*graph, nullptr);
        // After this pair the time is 0.5 and the previous time 0.25. The first UpdateTime leaves
        // both alone, because the time was set by hand for this frame. The second one advances
        // normally, so 0.5 becomes the previous time.
        playable->SetTime(0.25);
        playable->SetTime(0.5);
        EXPECT_EQ(0.25f, playable->GetPreviousLocalTime());
        // A time set explicitly is not overwritten by the frame's advance.
        playable->UpdateTime(0.1);
        EXPECT_EQ(0.25f, playable->GetPreviousLocalTime());
        playable->UpdateTime(0.1);
        EXPECT_EQ(0.5f, playable->GetPreviousLocalTime());
    }

    TEST_F(AnimationPlayableTest, TheLastEventWeightIsSetThroughTheBaseInterface)
    {
        AnimationClipPlayable* playable = CreateAnimationClipPlayable(*graph, nullptr);
        AnimationPlayable* base = playable;
        // Called through the base pointer, so the setter has to be virtual for the value to reach
        // the clip playable. 0.75 has an exact float form, which makes the equality check sound.
        base->SetLastEventWeight(0.75f);
        EXPECT_EQ(0.75f, playable->GetLastEventWeight());
    }

    TEST_F(AnimationPlayableTest, EventRangesStartJustBelowZeroWhenActivatedAndUnwrapALoop)
    {
        AnimationClip& looping = MakeLineClip(Lines(0.0f), true);
        AnimationClipPlayable* playable = CreateAnimationClipPlayable(*graph, &looping);
        BindTree(*playable);
        dynamic_array<AnimationClipEventRange> events(kMemTempAlloc);

        // Weight 0 before any activation: a playable that was never active has no range to report.
        playable->CollectClipEvents(events, 0.0f);
        EXPECT_EQ(0u, events.size());

        // The first active range starts about 1e-6 below zero and ends at 0. An event placed
        // exactly at time 0 then lies after the start of the range, where a range from 0 to 0
        // would have no length at all.
        playable->SetTime(0.0);
        playable->CollectClipEvents(events, 0.3f);
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(0.3f, events[0].m_Weight);
        EXPECT_LT(events[0].m_PreviousTime, 0.0f);
        EXPECT_NEAR(-1e-6f, events[0].m_PreviousTime, 1e-9f);
        EXPECT_EQ(0.0f, events[0].m_CurrentTime);
        EXPECT_EQ(looping.GetInstanceID(), events[0].m_ClipInstanceID);

        // CollectClipEvents appends to the list, so it is emptied before the next case counts its
        // entries.
        events.clear();
        playable->SetTime(0.9);
        // The second call makes 0.9 the previous time. The range is reported as 0.9 to 1.1 and not
        // 0.9 to 0.1, so its end stays after its start even though the clip has wrapped.
        playable->SetTime(1.1);
        playable->CollectClipEvents(events, 0.3f);
        ASSERT_EQ(1u, events.size());
        EXPECT_NEAR(0.9f, events[0].m_PreviousTime, 1e-5f);
        EXPECT_NEAR(1.1f, events[0].m_CurrentTime, 1e-5f);

        // Going inactive reports one last range, then nothing.
        events.clear();
        playable->CollectClipEvents(events, 0.0f);
        EXPECT_EQ(1u, events.size());
        // The list is not cleared between the two calls, so a count that stays at 1 means this
        // call added nothing.
        playable->CollectClipEvents(events, 0.0f);
        EXPECT_EQ(1u, events.size());
    }

    // ---- mixers ----

    TEST_F(AnimationPlayableTest, MixerWeightsBlendAgainstTheDefaultsAndOneFullInputIsEvaluatedStraight)
    {
        AnimationClip& a = MakeLineClip(Lines(1.0f));
        AnimationClip& b = MakeLineClip(Lines(-4.0f));
        AnimationMixerPlayable* mixer = CreateAnimationMixerPlayable(*graph, 0);
        AnimationClipPlayable* pa = CreateAnimationClipPlayable(*graph, &a);
        AnimationClipPlayable* pb = CreateAnimationClipPlayable(*graph, &b);
        ASSERT_TRUE(ConnectAnimation(pa, mixer, -1, -1));
        ASSERT_TRUE(ConnectAnimation(pb, mixer, -1, -1));
        BindTree(*mixer);
        // At this time float 0 is 1 + 2 * 0.4 = 1.8 in clip a and -4 + 2 * 0.4 = -3.2 in clip b.
        const float t = 0.4f;
        pa->SetTime(t);
        pb->SetTime(t);

        struct Case { float wa, wb; };
        // Covers a partial single input, a partial pair, each input alone at full weight, and a
        // sum above 1. For {0.3, 0.5}, float 0 is 0.3 * 1.8 + 0.5 * -3.2 = -1.06, and the missing
        // 0.2 comes from the default: -1.06 + 0.2 * 10 = 0.94.
        const Case cases[] = {{0.5f, 0.0f}, {0.3f, 0.5f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {0.7f, 0.7f}};
        for (const Case& c : cases)
        {
            mixer->SetInputWeight(0, c.wa);
            mixer->SetInputWeight(1, c.wb);
            Evaluate(*mixer, PoseInput());
            const float sum = c.wa + c.wb;
            for (int i = 0; i < kFloats; ++i)
            {
                float expected = c.wa * Lines(1.0f)[i].At(t) + c.wb * Lines(-4.0f)[i].At(t);
                // The defaults fill up the weight only below 1. At {0.7, 0.7} the sum is 1.4 and
                // the inputs are added as they are, without scaling back: 0.7 * 1.8 + 0.7 * -3.2 =
                // -0.98.
                if (sum < 1.0f)
                    expected += (1.0f - sum) * defaults->m_FloatValues[i];
                EXPECT_NEAR(expected, Float(i), 1e-5f) << c.wa << " " << c.wb << " " << i;
            }
        }
    }

    // Eight inputs are listed on the stack and a ninth spills to an allocated list: both blend
    // every active input, the first input skipped at weight 0.
    TEST_F(AnimationPlayableTest, MixersOfEightAndNineInputsBlendEveryActiveInput)
    {
        for (int count : {8, 9})
        {
            SCOPED_TRACE(count);
            AnimationMixerPlayable* mixer = CreateAnimationMixerPlayable(*graph, 0);
            // Each entry is passed to Lines as its base, so the inputs differ in where their lines
            // start: -3 to 4 for eight inputs and -3 to 5 for nine.
            std::vector<float> slopes;
            for (int n = 0; n < count; ++n)
            {
                slopes.push_back(float(n) - 3.0f);
                AnimationClipPlayable* clip = CreateAnimationClipPlayable(*graph, &MakeLineClip(Lines(slopes.back())));
                ASSERT_TRUE(ConnectAnimation(clip, mixer, -1, -1));
                clip->SetTime(0.4f);
            }
            BindTree(*mixer);
            // Weights 0, 1/(count-1), ...: the ones after the first add to 1.
            for (int n = 0; n < count; ++n)
                mixer->SetInputWeight(n, n == 0 ? 0.0f : 1.0f / float(count - 1));
            // With eight inputs, seven of weight 1/7 are active and their bases -2 to 4 average 1,
            // so float 0 is 1 + 0.8 = 1.8. With nine, the bases -2 to 5 average 1.5 and float 0 is
            // 2.3. Dropping an input at either size would shift these.
            Evaluate(*mixer, PoseInput());
            for (int i = 0; i < kFloats; ++i)
            {
                double expected = 0.0;
                // Starts at 1 because input 0 has weight 0. Its base of -3 would pull the average
                // down if it were blended in.
                for (int n = 1; n < count; ++n)
                    expected += Lines(slopes[size_t(n)])[i].At(0.4f) / double(count - 1);
                EXPECT_NEAR(expected, Float(i), 1e-5) << i;
            }
        }
    }

    TEST_F(AnimationPlayableTest, ADelayedInputTakesNoPartEvenAtWeightOne)
    {
        AnimationClip& a = MakeLineClip(Lines(1.0f));
        AnimationMixerPlayable* mixer = CreateAnimationMixerPlayable(*graph, 0);
        AnimationClipPlayable* pa = CreateAnimationClipPlayable(*graph, &a);
        ASSERT_TRUE(ConnectAnimation(pa, mixer, -1, -1));
        mixer->SetInputWeight(0, 1.0f);
        BindTree(*mixer);
        // Set after binding, which shows that the delay is looked at when the mixer evaluates. No
        // rebind is needed for it to take effect or, further down, to end.
        pa->SetDelay(0.5);
        mva::SetValueMask(*output->m_ValuesMask, 1);
        Evaluate(*mixer, PoseInput());
        for (int i = 0; i < kFloats; ++i)
            EXPECT_FALSE(FloatWritten(i));
        pa->SetDelay(0.0);
        // The delay is gone and the clip's time was never set, so it samples t = 0, where float 0
        // is 1.
        Evaluate(*mixer, PoseInput());
        EXPECT_NEAR(Lines(1.0f)[0].At(0.0f), Float(0), 1e-5f);
    }

    TEST_F(AnimationPlayableTest, TheStateMachineMixerFreezesAndResetsItsWiring)
    {
        AnimationBlendTreePlayable* current = CreateAnimationBlendTreePlayable(*graph, 2);
        AnimationBlendTreePlayable* next = CreateAnimationBlendTreePlayable(*graph, 2);
        AnimationStateMachineMixerPlayable* mixer = CreateAnimationStateMachineMixerPlayable(*graph, current, next);
        // The normal order is current at input 0, next at input 1 and the pose playable at input
        // 2. The dynamic_cast check that follows has to pass before the static_casts further down
        // may be used.
        Playable* pose = mixer->GetInput(2).source;
        ASSERT_NE(nullptr, dynamic_cast<AnimationPosePlayable*>(pose));
        EXPECT_EQ(AnimationStateMachineMixerPlayable::kWiringNormal, mixer->GetWiring());
        EXPECT_EQ(pose, mixer->GetWiredSource());

        // Not interrupted: the wiring stays as it was, whatever the second argument says.
        mixer->SetInterrupted(false, true);
        EXPECT_EQ(current, mixer->GetInput(0).source);
        EXPECT_EQ(next, mixer->GetInput(1).source);
        EXPECT_EQ(pose, mixer->GetInput(2).source);

        // An interruption freezes the blend reached so far. The pose playable takes the current
        // side's place at input 0, `next` stays at input 1, and the old current tree is parked at
        // input 2 with weight 0 so that it stays connected without taking part.
        mixer->SetInterrupted(true, true);
        EXPECT_EQ(AnimationStateMachineMixerPlayable::kWiringFrozen, mixer->GetWiring());
        EXPECT_EQ(pose, mixer->GetInput(0).source);
        EXPECT_EQ(next, mixer->GetInput(1).source);
        EXPECT_EQ(current, mixer->GetInput(2).source);
        EXPECT_EQ(0.0f, mixer->GetInput(2).weight);
        EXPECT_TRUE(static_cast<AnimationPosePlayable*>(pose)->GetIKFlag());
        EXPECT_EQ(next, mixer->GetOtherSide(0));

        // Resetting does not go back to the starting order. The tree that was `next` becomes the
        // current side at input 0, the parked tree moves to input 1 to serve as the coming next
        // side, and the pose returns to input 2.
        mixer->ResetWiring();
        EXPECT_EQ(AnimationStateMachineMixerPlayable::kWiringNormal, mixer->GetWiring());
        EXPECT_EQ(next, mixer->GetInput(0).source);
        EXPECT_EQ(current, mixer->GetInput(1).source);
        EXPECT_EQ(pose, mixer->GetInput(2).source);
        EXPECT_FALSE(static_cast<AnimationPosePlayable*>(pose)->GetIKFlag());
        // Swapping the same three inputs around does not count as a change of topology, so a
        // frozen or reset transition leaves no mark that would call for a rebind.
        EXPECT_FALSE(mixer->GetTopologyChanged());
        // Each blend tree still lists its clips and, last, its pose playable.
        EXPECT_NE(nullptr, current->GetClipChild(1));
        EXPECT_NE(nullptr, current->GetPoseChild());
        EXPECT_EQ(AnimationClipPlayable::kBlendTreeChildTag, current->GetClipChild(0)->GetTag());
    }

    TEST_F(AnimationPlayableTest, BlendTreeCapacityIsCheckedAtTheLimitAndOnePast)
    {
        // Created without a capacity, so its input count starts at 0 and can show that both
        // refused calls changed nothing.
        AnimationBlendTreePlayable* tree = CreateAnimationPlayable<AnimationBlendTreePlayable>(*graph, &AnimationBlendTreePlayable::kDescriptor);
        LogCapture log;
        EXPECT_FALSE(tree->SetClipCapacity(*graph, -1));
        // A blend tree has one port per clip plus one for its pose playable. As many clips as
        // there are ports would leave no room for the pose, so the largest capacity is one less.
        EXPECT_FALSE(tree->SetClipCapacity(*graph, kMaxPlayablePortCount));
        log.Expect(kLogTypeError, "A blend tree playable's clip capacity must be from 0 to 65,535").Times(2);
        log.Verify();
        EXPECT_EQ(0, tree->GetInputCount());
        // At the limit the pose playable still has its port.
        AnimationBlendTreePlayable* full = CreateAnimationBlendTreePlayable(*graph, kMaxPlayablePortCount - 1);
        EXPECT_EQ(kMaxPlayablePortCount, full->GetInputCount());
        EXPECT_NE(nullptr, full->GetPoseChild());
    }

    // ---- the pose playable ----

    TEST_F(AnimationPlayableTest, APosePlayableContributesNothingUntilItCapturesAndThenReportsTheRoot)
    {
        AnimationPosePlayable* pose = CreateAnimationPosePlayable(*graph);
        pose->Bind(info);
        // All entries are set first, so the zeros that follow prove that a pose playable with
        // nothing captured clears the mask.
        mva::SetValueMask(*output->m_ValuesMask, 1);
        Evaluate(*pose, PoseInput());
        for (int i = 0; i < kFloats; ++i)
            EXPECT_FALSE(FloatWritten(i));

        // Capture an output that wrote float 1 only.
        mva::AnimationNodeOutput* captured = CreateAnimationNodeOutputForInfo(info, heap);
        // The mask starts empty and only float 1 is marked. Float 0 then has to come back as not
        // written, which shows that the captured mask is kept along with the values.
        mva::ClearValueMask(*captured->m_ValuesMask);
        captured->m_ValuesMask->m_FloatValues[1] = 1;
        captured->m_Values->m_FloatValues[1] = 42.0f;
        // The position is given a value but no mask entry. The held output still marks it as
        // present after the capture, as checked below, so the root is never lost from a frozen
        // pose.
        captured->m_Values->m_PositionValues[0] = movara::math::float3{4.0f, 5.0f, 6.0f, 0.0f};
        // The request only arms the playable. The capture happens in OnBound, which also clears
        // the request, so one request captures once.
        pose->SetCaptureRequested(true);
        pose->OnBound(info, *captured);
        EXPECT_FALSE(pose->GetCaptureRequested());
        EXPECT_EQ(1, pose->GetHeldOutput()->m_ValuesMask->m_PositionValues[0]);

        // Zeroed so that a position written by the pose pass would show. The pass leaves both the
        // value and its mask entry at 0, because the root belongs to the root-motion pass.
        output->m_Values->m_PositionValues[0] = movara::math::float3{0.0f, 0.0f, 0.0f, 0.0f};
        Evaluate(*pose, PoseInput());
        EXPECT_FALSE(FloatWritten(0));
        EXPECT_TRUE(FloatWritten(1));
        EXPECT_EQ(42.0f, Float(1));
        EXPECT_EQ(0, output->m_ValuesMask->m_PositionValues[0]);
        EXPECT_EQ(0.0f, output->m_Values->m_PositionValues[0].x);

        AnimationNodeOutputRef ref;
        ref.m_Output = output;
        // The same held position comes out here, with its mask entry set, which is where the 4
        // captured above appears.
        pose->EvaluateRootMotion(info, PoseInput(), &ref);
        EXPECT_EQ(1, output->m_ValuesMask->m_PositionValues[0]);
        EXPECT_EQ(4.0f, output->m_Values->m_PositionValues[0].x);
        mva::DestroyAnimationNodeOutput(captured, heap);
    }

    // ---- the layer mixer ----

    TEST_F(AnimationPlayableTest, OneOverrideLayerWritesStraightThroughAndKeepsACopy)
    {
        AnimationClip& a = MakeLineClip(Lines(1.0f));
        AnimationLayerMixerPlayable* layers = CreateAnimationLayerMixerPlayable(*graph, 0);
        AnimationClipPlayable* pa = CreateAnimationClipPlayable(*graph, &a);
        ASSERT_TRUE(ConnectAnimation(pa, layers, -1, -1));
        layers->SetInputWeight(0, 1.0f);
        BindTree(*layers);
        pa->SetTime(0.5);
        Evaluate(*layers, PoseInput());
        for (int i = 0; i < kFloats; ++i)
        {
            EXPECT_NEAR(Lines(1.0f)[i].At(0.5f), Float(i), 1e-5f);
            // Compared exactly, not within a tolerance: the layer's own output must hold the same
            // bits as the final one, so no blend may have run between them.
            EXPECT_EQ(Float(i), layers->GetLayerOutput(0)->m_Values->m_FloatValues[i]);
        }
    }

    TEST_F(AnimationPlayableTest, AnAdditiveLayerZeroIsBlendedOverTheDefaults)
    {
        AnimationClip& a = MakeLineClip(Lines(1.0f));
        AnimationLayerMixerPlayable* layers = CreateAnimationLayerMixerPlayable(*graph, 0);
        AnimationClipPlayable* pa = CreateAnimationClipPlayable(*graph, &a);
        ASSERT_TRUE(ConnectAnimation(pa, layers, -1, -1));
        layers->SetInputWeight(0, 0.5f);
        layers->SetLayerAdditive(0, true);
        BindTree(*layers);
        pa->SetTime(0.5);
        // Float 0 is 10 + 0.5 * 2 = 11, the default plus half the clip. An override layer of the
        // same weight would give 0.5 * 2 + 0.5 * 10 = 6, so the two modes cannot be confused.
        Evaluate(*layers, PoseInput());
        for (int i = 0; i < kFloats; ++i)
            EXPECT_NEAR(defaults->m_FloatValues[i] + 0.5f * Lines(1.0f)[i].At(0.5f), Float(i), 1e-5f) << i;
    }

    TEST_F(AnimationPlayableTest, ALayerOfWeightZeroIsNeitherEvaluatedNorAskedForEvents)
    {
        AnimationClip& a = MakeLineClip(Lines(1.0f));
        AnimationClip& b = MakeLineClip(Lines(-4.0f));
        AnimationLayerMixerPlayable* layers = CreateAnimationLayerMixerPlayable(*graph, 0);
        AnimationClipPlayable* pa = CreateAnimationClipPlayable(*graph, &a);
        AnimationClipPlayable* pb = CreateAnimationClipPlayable(*graph, &b);
        ASSERT_TRUE(ConnectAnimation(pa, layers, -1, -1));
        ASSERT_TRUE(ConnectAnimation(pb, layers, -1, -1));
        layers->SetInputWeight(0, 1.0f);
        layers->SetInputWeight(1, 0.0f);
        BindTree(*layers);
        pa->SetTime(0.5);
        pb->SetTime(0.5);
        Evaluate(*layers, PoseInput());
        for (int i = 0; i < kFloats; ++i)
            EXPECT_NEAR(Lines(1.0f)[i].At(0.5f), Float(i), 1e-5f);
        dynamic_array<AnimationClipEventRange> events(kMemTempAlloc);
        // Asked with weight 1 from above, yet only clip a reports a range: the layer's own weight
        // of 0 keeps the second clip out.
        layers->CollectClipEvents(events, 1.0f);
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(&a, events[0].m_Clip);

        // At weight 0.25 the second layer overrides a quarter of the way.
        layers->SetInputWeight(1, 0.25f);
        Evaluate(*layers, PoseInput());
        for (int i = 0; i < kFloats; ++i)
            EXPECT_NEAR(0.75f * Lines(1.0f)[i].At(0.5f) + 0.25f * Lines(-4.0f)[i].At(0.5f), Float(i), 1e-5f);
    }

    TEST_F(AnimationPlayableTest, ASkeletonMaskWithoutTheRootMotionPathKeepsTheLayerOffTheRoot)
    {
        // An avatar whose root motion node has the path 0xBEEF.
        std::uint32_t names[2] = {0x1234u, 0xBEEFu};
        mva::AvatarConstant avatar;
        avatar.m_SkeletonNameIDCount = 2;
        avatar.m_SkeletonNameIDArray.Set(names);
        // Picks 0xBEEF out of the name array above as the path of the root motion node.
        avatar.m_RootMotionBoneIndex = 1;
        // The info borrows this local avatar, and the record below as well. Both pointers are set
        // back to null before the test ends.
        info.m_AvatarConstant = &avatar;
        // The float's path is in no mask.
        const AnimatorValueBinding valueBindings[2] = {{0xBEEFu, mva::kPositionType, 0}, {0x5678u, mva::kFloatType, 0}};
        AnimatorGenericBindingRecord record;
        record.m_Bindings = valueBindings;
        record.m_BindingCount = 2;
        info.m_GenericBindings = &record;

        // Three layers without any inputs: the masks are worked out by Bind alone, so no clip is
        // needed.
        AnimationLayerMixerPlayable* layers = CreateAnimationLayerMixerPlayable(*graph, 3);
        const mva::SkeletonMaskElement without[1] = {{0x1234u, 1.0f}};
        const mva::SkeletonMaskElement with[2] = {{0x1234u, 1.0f}, {0xBEEFu, 0.5f}};
        mva::SkeletonMask* maskWithout = mva::CreateSkeletonMask(1, without, heap);
        mva::SkeletonMask* maskWith = mva::CreateSkeletonMask(2, with, heap);
        // Layer 0 moves the root whatever its mask.
        layers->SetLayerMasks(0, mva::FullHumanPoseMask(), maskWithout);
        layers->SetLayerMasks(1, mva::FullHumanPoseMask(), maskWithout);
        layers->SetLayerMasks(2, mva::FullHumanPoseMask(), maskWith);
        // The masks are destroyed before Bind runs, so SetLayerMasks must have made copies.
        // Keeping the passed pointers instead would leave Bind reading freed memory.
        mva::DestroySkeletonMask(maskWithout, heap);
        mva::DestroySkeletonMask(maskWith, heap);
        layers->SetInputWeight(1, 1.0f);
        layers->Bind(info);
        // Layer 1 is kept off the root because its mask has no 0xBEEF. Layer 2 lists it with
        // weight 0.5, and a partial weight is enough. Layer 0 moves the root although its mask
        // lacks the path too.
        EXPECT_TRUE(layers->GetLayerMovesRoot(0));
        EXPECT_FALSE(layers->GetLayerMovesRoot(1));
        EXPECT_TRUE(layers->GetLayerMovesRoot(2));
        // The position of 0xBEEF is masked out of layers 0 and 1; floats are never masked.
        EXPECT_EQ(0, layers->GetLayerValueMask(0)->m_PositionValues[0]);
        EXPECT_EQ(0, layers->GetLayerValueMask(1)->m_PositionValues[0]);
        EXPECT_EQ(1, layers->GetLayerValueMask(2)->m_PositionValues[0]);
        for (int layer = 0; layer < 3; ++layer)
            EXPECT_EQ(1, layers->GetLayerValueMask(layer)->m_FloatValues[0]) << layer;
        // The bindings are let go while the avatar and the generic record are still alive, and the
        // info drops its pointers to them right after.
        layers->ReleaseBindings();
        info.m_AvatarConstant = nullptr;
        info.m_GenericBindings = nullptr;
    }

    TEST_F(AnimationPlayableTest, ANewLayerCountMarksARebindAndNewLayersStartAtTheirDefaults)
    {
        AnimationLayerMixerPlayable* layers = CreateAnimationLayerMixerPlayable(*graph, 1);
        layers->Bind(info);
        EXPECT_FALSE(layers->GetRebindNeeded());
        // Changing the input count changes the layer count with it. The bindings made above were
        // for one layer, hence the rebind mark.
        ASSERT_TRUE(layers->SetInputCount(3));
        EXPECT_TRUE(layers->GetRebindNeeded());
        ASSERT_EQ(3, layers->GetLayerCount());
        for (int i = 1; i < 3; ++i)
        {
            const AnimationLayerMixerPlayable::LayerInfo* layer = layers->GetLayerInfo(i);
            ASSERT_NE(nullptr, layer);
            // A new layer starts with weight 0, so adding one does not change the result until
            // somebody gives it a weight. It overrides, has no skeleton mask and covers the whole
            // human pose.
            EXPECT_EQ(0.0f, layer->m_LayerWeight);
            EXPECT_EQ(0, layer->m_Additive);
            EXPECT_EQ(nullptr, layer->m_SkeletonMask);
            for (int w = 0; w < mva::kHumanPoseMaskWordCount; ++w)
                EXPECT_EQ(mva::FullHumanPoseMask().m_Words[w], layer->m_HumanPoseMask.m_Words[w]);
        }
        // Indices at the count and below 0 are refused with the layer named.
        LogCapture log;
        layers->SetLayerWeight(3, 1.0f);
        layers->SetLayerWeight(-1, 1.0f);
        log.Expect(kLogTypeError, "The layer mixer has no layer 3");
        log.Expect(kLogTypeError, "The layer mixer has no layer -1");
        log.Verify();
        layers->SetLayerWeight(2, 0.5f);
        EXPECT_EQ(0.5f, layers->GetLayerWeight(2));
        // The bound records stay for the old count: passes wait for the rebind.
        AnimationNodeOutputRef ref;
        ref.m_Output = output;
        // The layers are three but the bindings still describe one. The pass only has to return
        // here, so nothing is checked about its output.
        layers->EvaluatePose(info, PoseInput(), &ref);
    }
    // ---- the blend tree playable ----

    class BlendTreePlayableTest : public AnimationPlayableTest
    {
    protected:
        void SetUp() override
        {
            AnimationPlayableTest::SetUp();
            // One float parameter, the one the blend tree reads. The values array is made from
            // this constant and so is destroyed before it.
            parameters = mva::CreateValueArrayConstant(mva::kFloatType, 1, heap);
            parameterValues = mva::CreateValueArray(parameters, heap);
            treeOutput = mva::CreateBlendTreeOutput(4, heap);
            workspace = mva::CreateBlendTreeWorkspace(8, heap);
            treeInput.m_ValuesConstant = parameters;
            treeInput.m_Values = parameterValues;
            // Four different ids, so that one stored in another's place would show. A test expects
            // 13, the full path id, to arrive as m_FullStateID.
            state.m_NameID = 11;
            state.m_PathID = 12;
            state.m_FullPathID = 13;
            state.m_TagID = 14;
            state.m_Loop = true;
            state.m_IKOnFeet = true;
            state.m_WriteDefaultValues = true;
            state.m_Speed = 1.5f;
        }
        void TearDown() override
        {
            mva::DestroyBlendTreeWorkspace(workspace, heap);
            mva::DestroyBlendTreeOutput(treeOutput, heap);
            mva::DestroyValueArray(parameterValues, heap);
            mva::DestroyValueArrayConstant(parameters, heap);
            AnimationPlayableTest::TearDown();
        }

        mva::ValueArrayConstant* parameters = nullptr;
        mva::ValueArray* parameterValues = nullptr;
        mva::BlendTreeOutput* treeOutput = nullptr;
        mva::BlendTreeWorkspace* workspace = nullptr;
        mva::BlendTreeInput treeInput;
        mva::StateConstant state;
    };

    TEST_F(BlendTreePlayableTest, TheTreesWeightsDriveTheClipChildrenAndALeafDroppingToZeroLosesItsWeight)
    {
        AnimationClip& a = MakeLineClip(Lines(1.0f));
        AnimationClip& b = MakeLineClip(Lines(-4.0f));
        // The position in this list is the clip index that the leaves refer to: leaf 1 uses index
        // 0 for clip a and leaf 2 index 1 for clip b.
        const mva::MotionListEntry motionEntries[2] = {{&a, a.GetClipConstant()}, {&b, b.GetClipConstant()}};
        const mva::MotionList motions{motionEntries, 2};
        std::unique_ptr<Test1dBlendTree> tree(new Test1dBlendTree(0));
        // One place more than the tree has leaves. The third child must stay without a clip, and
        // the count in use must be 2 and not the capacity.
        AnimationBlendTreePlayable* playable = CreateAnimationBlendTreePlayable(*graph, 3);
        ASSERT_TRUE(playable->BindState(&tree->tree, &state, &motions));
        EXPECT_EQ(2, playable->GetChildrenInUse());
        EXPECT_EQ(&a, playable->GetClipChild(0)->GetClip());
        EXPECT_EQ(&b, playable->GetClipChild(1)->GetClip());
        EXPECT_EQ(nullptr, playable->GetClipChild(2)->GetClip());
        EXPECT_EQ(13u, playable->GetClipChild(1)->GetStateInfo().m_FullStateID);
        EXPECT_TRUE(playable->GetClipChild(1)->GetStateInfo().m_Loop);
        EXPECT_EQ(1.5f, playable->GetStateSpeed());
        // Comes after BindState, since that is what gives the clip children the clips to bind.
        BindTree(*playable);

        // Parameter 0.25 between thresholds 0 and 1: weights 0.75 and 0.25.
        parameterValues->m_FloatValues[0] = 0.25f;
        // The arguments after the motions are the speed 2, the mirror flag and the cycle offset
        // 0.25. They are combined with each leaf's own duration, mirror and offset, as the checks
        // below show.
        playable->ApplyBlendTree(tree->tree, treeInput, *treeOutput, *workspace, &motions, 2.0f, true, 0.25f);
        EXPECT_NEAR(0.75f, playable->GetInputWeight(0), 1e-6f);
        EXPECT_NEAR(0.25f, playable->GetInputWeight(1), 1e-6f);
        // Leaf 2: duration 2 halves its speed, its mirror flag is turned by the state's mirror,
        // and the mirror adds half a cycle.
        EXPECT_EQ(2.0f, playable->GetClipChild(0)->GetClipSpeed());
        // Leaf 1 has duration 1 and runs at 2 / 1 = 2, leaf 2 has duration 2 and runs at 2 / 2 =
        // 1.
        EXPECT_EQ(1.0f, playable->GetClipChild(1)->GetClipSpeed());
        EXPECT_TRUE(playable->GetClipChild(0)->GetMirror());
        EXPECT_FALSE(playable->GetClipChild(1)->GetMirror());
        // Leaf 1 gets 0.25 + 0 + 0.5 = 0.75 and leaf 2 gets 0.25 + 0.125 + 0.5 = 0.875. The half
        // cycle follows the mirror flag passed in: leaf 2 receives it too, although its own flag
        // and the passed one cancel out.
        EXPECT_EQ(0.75f, playable->GetClipChild(0)->GetCycleOffset());
        EXPECT_EQ(0.875f, playable->GetClipChild(1)->GetCycleOffset());

        // The second and third arguments arrive as the child's time and its previous time, so both
        // are given to the child directly and the previous one does not depend on earlier SetTime
        // calls.
        EXPECT_TRUE(playable->SetChildTimes(false, 0.5f, 0.25f, 1.0f, 0, 0.25f));
        EXPECT_EQ(0.5, playable->GetClipChild(0)->GetTime());
        EXPECT_EQ(0.25f, playable->GetClipChild(0)->GetPreviousLocalTime());
        // Mirrored children sample the same curves here (the test clips have no mirror data).
        Evaluate(*playable, PoseInput());
        for (int i = 0; i < kFloats; ++i)
            EXPECT_NEAR(0.75f * Lines(1.0f)[i].At(0.5f) + 0.25f * Lines(-4.0f)[i].At(0.5f), Float(i), 1e-5f) << i;

        // At 0 only the first leaf is in the result: the second child must not keep 0.25.
        parameterValues->m_FloatValues[0] = 0.0f;
        // Weights are 1 and 0 here. A second child that kept its old 0.25 would bring the sum to
        // 1.25, which the mixer would add up without scaling back.
        playable->ApplyBlendTree(tree->tree, treeInput, *treeOutput, *workspace, &motions, 1.0f, false, 0.0f);
        EXPECT_EQ(1.0f, playable->GetInputWeight(0));
        EXPECT_EQ(0.0f, playable->GetInputWeight(1));
    }

    TEST_F(BlendTreePlayableTest, ClipIndicesOutsideTheMotionListAndTooManyClipsAreRefused)
    {
        AnimationClip& a = MakeLineClip(Lines(1.0f));
        // Both entries are the same clip, because only the indices and the counts decide whether
        // the tree is accepted.
        const mva::MotionListEntry motionEntries[2] = {{&a, a.GetClipConstant()}, {&a, a.GetClipConstant()}};
        struct Case { std::uint32_t secondClip; std::uint32_t motionCount; int capacity; bool bound; const char* message; };
        // The second case uses index 2 with a list of 2, the first index outside. The third prints
        // as 4294967294, so the index is compared and reported as unsigned. The last case has
        // valid indices but two leaves for one clip child.
        const Case cases[] = {
            {1, 2, 2, true, nullptr},
            {2, 2, 2, false, "The blend tree's clip index 2 is outside the motion list of 2 clips"},
            {0xFFFFFFFEu, 2, 2, false, "The blend tree's clip index 4294967294 is outside the motion list of 2 clips"},
            {1, 2, 1, false, "The blend tree has more clips than its playable's 1 clip children"},
        };
        for (const Case& c : cases)
        {
            std::unique_ptr<Test1dBlendTree> tree(new Test1dBlendTree(0, c.secondClip));
            const mva::MotionList motions{motionEntries, c.motionCount};
            AnimationBlendTreePlayable* playable = CreateAnimationBlendTreePlayable(*graph, c.capacity);
            LogCapture log;
            EXPECT_EQ(c.bound, playable->BindState(&tree->tree, &state, &motions)) << c.secondClip;
            if (c.message != nullptr)
                log.Expect(kLogTypeError, c.message);
            log.Verify();
            // Refusal is all or nothing. Leaf 1 has a valid index in each refused case, yet no
            // child is in use and child 0 has no clip.
            EXPECT_EQ(c.bound ? 2 : 0, playable->GetChildrenInUse());
            if (!c.bound)
            {
                EXPECT_EQ(nullptr, playable->GetClipChild(0)->GetClip());
            }
        }
    }

    TEST_F(BlendTreePlayableTest, KeepingWrittenValuesWeightsThePosePlayableAndAsksForACapture)
    {
        AnimationBlendTreePlayable* playable = CreateAnimationBlendTreePlayable(*graph, 2);
        // With capacity 2 the pose playable sits at input 2, after the clips. Turning the option
        // on weights it fully and asks for a capture, so the next OnBound can store the values
        // written so far. Turning it off takes the weight away again.
        playable->SetKeepWrittenValues(true);
        EXPECT_EQ(1.0f, playable->GetInputWeight(2));
        EXPECT_TRUE(playable->GetPoseChild()->GetCaptureRequested());
        playable->SetKeepWrittenValues(false);
        EXPECT_EQ(0.0f, playable->GetInputWeight(2));
    }
    // ---- the state machine update driving the playables ----

    class AnimPlaySender : public mva::IStateMachineBehaviourSender
    {
    public:
        // The sender is valid but has no behaviours and returns empty lists. The state machine can
        // then run with a real player that has nothing to call.
        bool IsValid() const override { return true; }
        bool HasStateMachineBehaviours() const override { return false; }
        mva::StateMachineBehaviourList GetStateMachineBehaviours() const override { return {}; }
        mva::StateMachineBehaviourMap FindStateMachineBehaviours() const override { return {}; }
        bool IsThreadSafe() const override { return false; }
    };

    float AnimPlayFraction(float t)
    {
        // Wraps a looping clip's time into [0, 1). Because of the floor this holds for negative
        // times too: 1.25 gives 0.25, and -0.25 gives 0.75.
        return t - std::floor(t);
    }

    TEST_F(AnimationPlayableTest, AStateMachineDrivesItsMixerFromIdleIntoWalkWhenSpeedRises)
    {
        const std::uint32_t kSpeedID = 77;
        // Both clips loop, since the test runs for 90 / 60 = 1.5 seconds and a clip is one second
        // long.
        AnimationClip& idleClip = MakeLineClip(Lines(1.0f), true);
        AnimationClip& walkClip = MakeLineClip(Lines(-4.0f), true);
        FillEntries();
        const mva::MotionListEntry motionEntries[2] = {{&idleClip, idleClip.GetClipConstant()}, {&walkClip, walkClip.GetClipConstant()}};
        const mva::MotionList motions{motionEntries, 2};

        mva::ValueArrayConstant* parameters = mva::CreateValueArrayConstant(mva::kFloatType, 1, heap);
        // The transition condition finds its parameter by this id, so the same constant is passed
        // to both.
        parameters->m_ValueArray[0].m_ID = kSpeedID;
        mva::ValueArray* values = mva::CreateValueArray(parameters, heap);
        mva::TransitionConditionConstant* condition = mva::CreateTransitionConditionConstant(mva::kConditionModeGreater, kSpeedID, 0.1f, heap);
        // One condition, target state 1 and a duration of 0.25, measured against the length of the
        // state being left. Idle lasts one second, so the blend takes a quarter of a second.
        mva::StateTransitionConstant* toWalk = mva::CreateStateTransitionConstant(&condition, 1, 1, 0.25f, 0.0f, 0.0f, false, false,
            mva::kInterruptionSourceNone, false, false, heap);
        mva::BlendTreeConstant* idleTree = mva::CreateSingleClipBlendTree(0, heap);
        mva::BlendTreeConstant* walkTree = mva::CreateSingleClipBlendTree(1, heap);
        // Idle owns the transition. Walk is created with none, so once reached it stays current
        // for the rest of the test.
        mva::StateConstant* idle = mva::CreateStateConstant(&toWalk, 1, 0, false, true, false, 0, 0, 1.0f, 0.0f, 0, &idleTree, 1, 1, 2, 3, 0, true, heap);
        mva::StateConstant* walk = mva::CreateStateConstant(nullptr, 0, 0, false, true, false, 0, 0, 1.0f, 0.0f, 0, &walkTree, 1, 4, 5, 6, 0, true, heap);
        mva::StateConstant* states[2] = {idle, walk};
        mva::StateMachineConstant* machine = mva::CreateStateMachineConstant(states, 2, 0, nullptr, 0, nullptr, 0, 1, heap);
        mva::StateMachineMemory* memory = mva::CreateStateMachineMemory(*machine, heap);
        mva::StateMachineWorkspace* workspace = mva::CreateStateMachineWorkspace(*machine, 1, heap);
        mva::StateMachineOutput* machineOutput = mva::CreateStateMachineOutput(heap);
        std::uint8_t consumed = 0;
        std::uint8_t* consumedPointer = &consumed;
        workspace->m_ValuesConstant = parameters;
        workspace->m_ConsumedTriggers = &consumedPointer;
        // There are no trigger parameters, so the count is 0. The pointer still leads to a real
        // byte, not to null.
        workspace->m_ConsumedTriggerCount = 0;

        AnimationBlendTreePlayable* current = CreateAnimationBlendTreePlayable(*graph, 1);
        AnimationBlendTreePlayable* next = CreateAnimationBlendTreePlayable(*graph, 1);
        AnimationStateMachineMixerPlayable* mixer = CreateAnimationStateMachineMixerPlayable(*graph, current, next);
        // The state machine writes its blend through this pointer into the mixer playable. It sets
        // the weights and clips there itself, and the test passes none of them on by hand.
        mva::StateMachineMixer* mixers[1] = {&mixer->GetStateMachineMixer()};
        machineOutput->m_Mixers = mixers;

        AnimPlaySender sender;
        mva::StateMachineBehaviourPlayer player(&sender);
        // The input holds a pointer to this local, so it has to live as long as the frames below
        // run.
        const float layerWeight = 1.0f;
        mva::GotoStateRequest request;
        mva::StateMachineInput input;
        input.m_Motions = &motions;
        input.m_Values = values;
        input.m_SynchronizedLayerWeights = &layerWeight;
        input.m_GotoStateRequest = &request;
        input.m_BehaviourPlayer = &player;
        // Entering the machine gives the blend tree playables their clips. It comes before
        // BindTree, which would otherwise find clip playables with nothing to bind.
        mva::EnterStateMachine(*machine, input, *machineOutput, *memory, *workspace);
        BindTree(*mixer);

        const float dt = 1.0f / 60.0f;
        float previousWeight = 0.0f;
        int transitionFrames = 0;
        for (int frame = 0; frame < 90; ++frame)
        {
            // Speed stays 0 for half a second and then jumps above the condition's 0.1, so frame
            // 30 is the first in which the transition can start.
            values->m_FloatValues[0] = frame >= 30 ? 1.0f : 0.0f;
            input.m_DeltaTime = dt;
            input.m_FirstEval = frame == 0 ? 1 : 2;
            // The update comes before the passes of the same frame: it sets the times and weights
            // that they read.
            mva::UpdateStateMachine(*machine, input, *machineOutput, *memory, *workspace);
            // A clip that changed since binding is bound again, as the Animator's rebind does.
            for (AnimationBlendTreePlayable* tree : {current, next})
                if (AnimationClipPlayable* clip = tree->GetClipChild(0))
                    if (clip->GetRebindNeeded())
                    {
                        // The transition puts another clip on a side after BindTree has run. The
                        // old bindings are released before the new ones are made, so the clip is
                        // not sampled through those of its predecessor.
                        clip->ReleaseBindings();
                        clip->Bind(info);
                    }
            const float wCurrent = mixer->GetInputWeight(0);
            const float wNext = mixer->GetInputWeight(1);
            if (frame < 30)
            {
                // Exact equality: outside a transition the current side weighs exactly 1 and the
                // other exactly 0, with no rounding left over.
                EXPECT_EQ(1.0f, wCurrent) << frame;
                EXPECT_EQ(0.0f, wNext) << frame;
            }
            else if (memory->m_InTransition)
            {
                // The transition lasts a quarter of Idle's 1 s: each frame adds dt / 0.25.
                if (transitionFrames > 0)
                {
                    // The first frame of the transition is skipped because there is no earlier
                    // weight to compare with. After that the next side gains (1 / 60) / 0.25,
                    // about 0.067, per frame.
                    EXPECT_NEAR(dt / 0.25f, wNext - previousWeight, 1e-5f) << frame;
                }
                EXPECT_NEAR(1.0f, wCurrent + wNext, 1e-6f) << frame;
                previousWeight = wNext;
                ++transitionFrames;
            }
            AnimationNodeOutputRef ref;
            ref.m_Output = output;
            // Both passes run in the order of a real frame, root motion first, so the pose pass
            // may reuse what the first one sampled.
            mixer->EvaluateRootMotion(info, PoseInput(), &ref);
            mixer->EvaluatePose(info, PoseInput(), &ref);
            // The blend from the sides' own clips at their own times.
            AnimationBlendTreePlayable* sides[2] = {dynamic_cast<AnimationBlendTreePlayable*>(mixer->GetInput(0).source),
                                                    dynamic_cast<AnimationBlendTreePlayable*>(mixer->GetInput(1).source)};
            for (int i = 0; i < kFloats; ++i)
            {
                float expected = 0.0f;
                for (int side = 0; side < 2; ++side)
                {
                    const float w = mixer->GetInputWeight(side);
                    // A side of weight 0 adds nothing. The cast gives null if the input holds
                    // something other than a blend tree, so such a side is left out as well.
                    if (w == 0.0f || sides[side] == nullptr)
                        continue;
                    AnimationClipPlayable* clip = sides[side]->GetClipChild(0);
                    // Chosen by the clip the side is playing and not by its port, because the two
                    // trees change places at the end of the transition.
                    const std::vector<LineCurve> lines = clip->GetClip() == &idleClip ? Lines(1.0f) : Lines(-4.0f);
                    // The playable's time keeps growing past the clip's end, so the test wraps it
                    // before computing the line.
                    expected += w * lines[i].At(AnimPlayFraction((float)clip->GetTime()));
                }
                EXPECT_NEAR(expected, Float(i), 1e-5f) << frame << " " << i;
            }
        }
        // 15 frames of a quarter second, and Walk plays alone afterwards.
        EXPECT_GE(transitionFrames, 14);
        EXPECT_LE(transitionFrames, 16);
        EXPECT_EQ(1u, memory->m_CurrentStateIndex);
        EXPECT_FALSE(memory->m_InTransition);
        // Walk was the next side during the transition and is found at input 0 afterwards, so the
        // mixer has moved it to the current side's port.
        AnimationBlendTreePlayable* playing = dynamic_cast<AnimationBlendTreePlayable*>(mixer->GetInput(0).source);
        ASSERT_NE(nullptr, playing);
        EXPECT_EQ(&walkClip, playing->GetClipChild(0)->GetClip());
        EXPECT_EQ(1.0f, mixer->GetInputWeight(0));

        // The bindings go first, then the machine's output, workspace and memory, then the
        // machine, its states and at last the trees, the transition and the condition they were
        // built from. What refers to a thing is freed before the thing itself.
        mixer->ReleaseBindings();
        mva::DestroyStateMachineOutput(machineOutput, heap);
        mva::DestroyStateMachineWorkspace(workspace, heap);
        mva::DestroyStateMachineMemory(memory, heap);
        mva::DestroyStateMachineConstant(machine, heap);
        mva::DestroyStateConstant(idle, heap);
        mva::DestroyStateConstant(walk, heap);
        mva::DestroyBlendTree(idleTree, heap);
        mva::DestroyBlendTree(walkTree, heap);
        mva::DestroyStateTransitionConstant(toWalk, heap);
        heap.Deallocate(condition);
        mva::DestroyValueArray(values, heap);
        mva::DestroyValueArrayConstant(parameters, heap);
    }
    // ---- the controller playable ----

    const std::uint32_t kCtlSpeed = 100, kCtlWave = 101, kCtlCount = 102, kCtlFlag = 103;

    // A controller of one machine (Idle, Walk at "Speed" > 0.1 over a quarter of Idle, Wave on
    // the trigger at once) and two layers on it, the second synchronized.
    class ControllerPlayableTest : public AnimationPlayableTest
    {
    protected:
        void SetUp() override
        {
            AnimationPlayableTest::SetUp();
            // The order of creation sets the clip indices: Idle 0, Walk 1, Wave 2. The blend trees
            // and the animation set below count in the same order.
            idleClip = &MakeLineClip(Lines(1.0f), true);
            walkClip = &MakeLineClip(Lines(-4.0f), true);
            waveClip = &MakeLineClip(Lines(9.0f), true);
            FillEntries();
            info.m_ClipList = entries.data();

            // One block holds the header and its four entries, which start right behind the
            // header. TearDown frees it with a single Deallocate.
            void* block = heap.Allocate(sizeof(mva::ValueArrayConstant) + 4 * sizeof(mva::ValueConstant), 8);
            parameters = new (block) mva::ValueArrayConstant();
            mva::ValueConstant* values = reinterpret_cast<mva::ValueConstant*>(parameters + 1);
            // Indices count per kind of storage and not per parameter, so speed, trigger and count
            // can all be 0. The flag has index 1 because triggers and bools share the bool values,
            // where the trigger already has slot 0.
            const mva::ValueConstant list[4] = {{kCtlSpeed, mva::kFloatType, 0}, {kCtlWave, mva::kTriggerType, 0}, {kCtlCount, mva::kIntType, 0},
                                                {kCtlFlag, mva::kBoolType, 1}};
            for (int i = 0; i < 4; ++i)
                new (values + i) mva::ValueConstant(list[i]);
            // The count and the pointer have to be set before CreateValueArray reads them on the
            // way to the default values.
            parameters->m_Count = 4;
            parameters->m_ValueArray.Set(values);
            defaultParameters = mva::CreateValueArray(parameters, heap);

            conditions.push_back(mva::CreateTransitionConditionConstant(mva::kConditionModeGreater, kCtlSpeed, 0.1f, heap));
            conditions.push_back(mva::CreateTransitionConditionConstant(mva::kConditionModeIf, kCtlWave, 0.0f, heap));
            // Both conditions are in their vector before an address into it is taken, since
            // another push could move the elements. The same goes for `transitions`, which is
            // complete before the loop below points into it.
            transitions.push_back(mva::CreateStateTransitionConstant(&conditions[0], 1, 1, 0.25f, 0.0f, 0.0f, false, false, 0, false, false, heap));
            // Duration 0 lets Walk change to Wave within one update, which the trigger test relies
            // on when it looks for Wave after a single frame.
            transitions.push_back(mva::CreateStateTransitionConstant(&conditions[1], 1, 2, 0.0f, 0.0f, 0.0f, false, false, 0, false, false, heap));
            for (std::uint32_t s = 0; s < 3; ++s)
            {
                // One tree for each of the two layers on the machine, both with clip index s, so
                // the layers play the same clip in the same state.
                mva::BlendTreeConstant* layerTrees[2] = {mva::CreateSingleClipBlendTree(s, heap), mva::CreateSingleClipBlendTree(s, heap)};
                trees.push_back(layerTrees[0]);
                trees.push_back(layerTrees[1]);
                mva::StateTransitionConstant* const* out = s == 0 ? &transitions[0] : &transitions[1];
                // Idle leaves through the first transition, Walk through the second, and Wave has
                // none. The ids show up in the state info: for Walk, 11 as the first id, 31 as the
                // full path and 41 as the tag.
                states.push_back(mva::CreateStateConstant(s < 2 ? out : nullptr, s < 2 ? 1 : 0, 0, false, true, false, 0, 0, 1.0f, 0.0f, 0,
                    layerTrees, 2, 10 + s, 20 + s, 30 + s, 40 + s, true, heap));
            }
            machine = mva::CreateStateMachineConstant(states.data(), 3, 0, nullptr, 0, nullptr, 0, 2, heap);
            layers[0] = mva::CreateLayerConstant(0, 0, heap);
            // Both layers run machine 0; the second argument is the layer's place among those
            // sharing it. Changing this 1 to 2, or the machine index to 1, makes the controller
            // invalid, as a test below shows.
            layers[1] = mva::CreateLayerConstant(0, 1, heap);
            layers[1]->m_DefaultWeight = 0.5f;
            constant = mva::CreateControllerConstant(2, layers, 1, &machine, parameters, defaultParameters, heap);

            // Zeroes the fields that this fixture does not fill, so nothing in the bindings is
            // left undefined. The animation set is created right after.
            std::memset(&setBindings, 0, sizeof(setBindings));
            setBindings.m_AnimationSet = mva::CreateAnimationSet(3, heap);
            // The same order as the clip indices in the trees, so state s plays clip s.
            AnimationClip* clips[3] = {idleClip, walkClip, waveClip};
            for (int c = 0; c < 3; ++c)
                setBindings.m_AnimationSet->m_ClipConstArray[c].m_Clip = clips[c];

            controller = &MakeAsset<AnimPlayTestController>("Locomotion");
            controller->constant = constant;
            controller->bindings = &setBindings;
            // Wave is left out here although it is in the animation set. CollectClips is expected
            // to return two clips, which shows that it goes by this list.
            controller->clipIDs = {idleClip->GetInstanceID(), walkClip->GetInstanceID()};
        }
        void TearDown() override
        {
            // The playables in the graph refer to the controller constant and the clip set, so the
            // graph goes before both. Setting the pointer to null tells the base TearDown that
            // this is done.
            DestroyGraphNow(*graph);
            graph = nullptr;
            mva::DestroyAnimationSet(setBindings.m_AnimationSet, heap);
            mva::DestroyControllerConstant(constant, heap);
            mva::DestroyLayerConstant(layers[0], heap);
            mva::DestroyLayerConstant(layers[1], heap);
            mva::DestroyStateMachineConstant(machine, heap);
            for (mva::StateConstant* state : states)
                mva::DestroyStateConstant(state, heap);
            for (mva::BlendTreeConstant* tree : trees)
                mva::DestroyBlendTree(tree, heap);
            for (mva::StateTransitionConstant* transition : transitions)
                mva::DestroyStateTransitionConstant(transition, heap);
            for (mva::TransitionConditionConstant* condition : conditions)
                heap.Deallocate(condition);
            mva::DestroyValueArray(defaultParameters, heap);
            heap.Deallocate(parameters);
            AnimationPlayableTest::TearDown();
        }
        // Binds every playable below the controller playable, as the Animator's rebind does.
        void BindController(AnimatorControllerPlayable& playable)
        {
            dynamic_array<AnimationClipPlayable*> clips(kMemTempAlloc);
            playable.CollectClipPlayables(clips);
            for (AnimationClipPlayable* clip : clips)
            {
                // One test calls this on every frame, so the clips may be bound already. Releasing
                // first keeps new bindings from being laid over old ones.
                clip->ReleaseBindings();
                clip->Bind(info);
            }
            BindRest(playable);
        }

        AnimationClip* idleClip = nullptr;
        AnimationClip* walkClip = nullptr;
        AnimationClip* waveClip = nullptr;
        mva::ValueArrayConstant* parameters = nullptr;
        mva::ValueArray* defaultParameters = nullptr;
        std::vector<mva::TransitionConditionConstant*> conditions;
        std::vector<mva::StateTransitionConstant*> transitions;
        std::vector<mva::BlendTreeConstant*> trees;
        std::vector<mva::StateConstant*> states;
        mva::StateMachineConstant* machine = nullptr;
        mva::LayerConstant* layers[2] = {nullptr, nullptr};
        mva::ControllerConstant* constant = nullptr;
        AnimationSetBindings setBindings;
        AnimPlayTestController* controller = nullptr;
    };

    TEST_F(ControllerPlayableTest, TheSubgraphHasAMixerPerSynchronizedLayerAndLayerZeroAlwaysWeighsOne)
    {
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, controller);
        ASSERT_TRUE(playable->IsValid());
        AnimationLayerMixerPlayable* layerMixer = playable->GetLayerMixer();
        ASSERT_NE(nullptr, layerMixer);
        EXPECT_EQ(layerMixer, playable->GetInput(0).source);
        EXPECT_EQ(AnimatorControllerPlayable::kSubgraphTag, layerMixer->GetTag());
        ASSERT_EQ(2, layerMixer->GetInputCount());
        AnimationStateMachineMixerPlayable* first = playable->GetStateMachineMixer(0, 0);
        AnimationStateMachineMixerPlayable* second = playable->GetStateMachineMixer(0, 1);
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        // The two layers share one state machine but have a mixer each, since they may blend
        // different trees with different weights.
        EXPECT_NE(first, second);
        EXPECT_EQ(first, layerMixer->GetInput(0).source);
        EXPECT_EQ(second, layerMixer->GetInput(1).source);
        // Both sides of both mixers play Idle after entering the machine.
        for (AnimationStateMachineMixerPlayable* mixer : {first, second})
        {
            AnimationBlendTreePlayable* current = dynamic_cast<AnimationBlendTreePlayable*>(mixer->GetInput(0).source);
            ASSERT_NE(nullptr, current);
            EXPECT_EQ(idleClip, current->GetClipChild(0)->GetClip());
        }
        EXPECT_EQ(1.0f, layerMixer->GetInputWeight(0));
        EXPECT_EQ(1.0f, layerMixer->GetLayerWeight(0));
        EXPECT_EQ(0.5f, layerMixer->GetLayerWeight(1));

        // Layer 0 weighs 1 whatever its stored weight; the same controller again changes nothing.
        playable->GetMemory().m_ControllerMemory->m_LayerWeights.Get()[0] = 0.0f;
        playable->UpdateControllerStateMachines(0.0f);
        EXPECT_EQ(1.0f, layerMixer->GetInputWeight(0));
        playable->SetController(controller);
        // The same layer mixer as before, so setting the controller it already has did not rebuild
        // the subgraph and lose its state.
        EXPECT_EQ(layerMixer, playable->GetLayerMixer());

        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        playable->CollectClips(clips);
        ASSERT_EQ(2u, clips.size());
        EXPECT_EQ(idleClip, clips[0]);
        dynamic_array<AnimationPlayable*> controllers(kMemTempAlloc);
        playable->CollectControllerPlayables(controllers);
        // A controller playable reports itself, which is how a caller holding some tree finds the
        // controllers in it.
        ASSERT_EQ(1u, controllers.size());
        EXPECT_EQ(playable, controllers[0]);
    }

    TEST_F(ControllerPlayableTest, AControllerWithoutAConstantWarnsAndLeavesThePlayableInvalid)
    {
        // Has to be cleared before the playable is created, because creation is when the constant
        // is read and the warning logged.
        controller->constant = nullptr;
        LogCapture log;
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, controller);
        log.Expect(kLogTypeWarning, "The Animator Controller (Locomotion) you have used is not valid. Animations will not play")
            .InstanceID(controller->GetInstanceID());
        log.Verify();
        EXPECT_FALSE(playable->IsValid());
        EXPECT_EQ(nullptr, playable->GetLayerMixer());
        // Starts at 1 so that the 0 afterwards shows the getter writing its result even when it
        // fails. Callers therefore never keep an old value by accident.
        float value = 1.0f;
        EXPECT_EQ(kParameterNoController, playable->GetFloat(kCtlSpeed, value));
        EXPECT_EQ(0.0f, value);
        EXPECT_EQ(kParameterNoController, playable->SetFloat(kCtlSpeed, 1.0f));
        EXPECT_EQ(0, playable->GetLayerCount());
        // An invalid playable refuses layers without a message.
        EXPECT_FALSE(playable->ValidateLayerIndex(0));
        log.Verify();
        // Has only to return: an invalid playable has no machines to update.
        playable->UpdateControllerStateMachines(0.1f);
    }

    TEST_F(ControllerPlayableTest, ParameterResultCodesFollowTheirOrderOfChecks)
    {
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, controller);
        float f = 1.0f;
        std::int32_t n = 5;
        bool b = true;
        struct Case { int result; int expected; const char* what; };
        // The calls run while this list is being built, from top to bottom as the language
        // guarantees for braces. Each set thus happens before the get that reads it, and the
        // results are compared only afterwards.
        const Case cases[] = {
            {playable->SetFloat(kCtlSpeed, 0.5f), kParameterSucceeded, "set float"},
            {playable->GetFloat(kCtlSpeed, f), kParameterSucceeded, "get float"},
            {playable->GetFloat(kCtlCount, f), kParameterMismatchingType, "int through the float getter"},
            {playable->SetInteger(kCtlCount, 7), kParameterSucceeded, "set int"},
            {playable->GetInteger(kCtlCount, n), kParameterSucceeded, "get int"},
            {playable->SetBool(kCtlFlag, true), kParameterSucceeded, "set bool"},
            {playable->GetBool(kCtlWave, b), kParameterSucceeded, "a trigger through the bool getter"},
            {playable->SetFloat(999, 1.0f), kParameterNotFound, "unknown id"},
            {playable->SetInteger(kCtlSpeed, 1), kParameterMismatchingType, "float through the int setter"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.expected, c.result) << c.what;
        EXPECT_EQ(7, n);
        // Started as true and was overwritten by the getter called on the trigger, which nobody
        // has set yet.
        EXPECT_FALSE(b);
        float speed = 0.0f;
        // Read again into a fresh variable, because `f` was overwritten by the mismatching call on
        // the integer parameter.
        playable->GetFloat(kCtlSpeed, speed);
        EXPECT_EQ(0.5f, speed);
        f = 3.0f;
        EXPECT_EQ(kParameterMismatchingType, playable->GetFloat(kCtlFlag, f));
        // A mismatching type also writes 0, so the 3 assigned before the call does not survive.
        EXPECT_EQ(0.0f, f);

        // Set then reset before an update leaves the trigger false.
        EXPECT_EQ(kParameterSucceeded, playable->SetTrigger(kCtlWave));
        EXPECT_EQ(kParameterSucceeded, playable->ResetTrigger(kCtlWave));
        playable->GetBool(kCtlWave, b);
        EXPECT_FALSE(b);
    }

    TEST_F(ControllerPlayableTest, LayerIndicesBelowZeroAndAtTheCountAreRefusedWithAWarning)
    {
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, controller);
        LogCapture log;
        EXPECT_TRUE(playable->ValidateLayerIndex(0));
        EXPECT_TRUE(playable->ValidateLayerIndex(1));
        // With two layers, -1 and 2 are the nearest indices outside the range. Both are refused
        // and the warning names the controller's instance.
        EXPECT_FALSE(playable->ValidateLayerIndex(-1));
        EXPECT_FALSE(playable->ValidateLayerIndex(2));
        log.Expect(kLogTypeWarning, "Invalid Layer Index '-1'").InstanceID(controller->GetInstanceID());
        log.Expect(kLogTypeWarning, "Invalid Layer Index '2'").InstanceID(controller->GetInstanceID());
        log.Verify();

        AnimatorStateInfo state;
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kAnimatorStateCurrent, state));
        // Idle is state 0, so its ids are the bases given in the fixture: 10, 30 and 40.
        EXPECT_EQ(10u, state.m_FirstStateID);
        EXPECT_EQ(30u, state.m_FullStateID);
        EXPECT_EQ(40u, state.m_TagID);
        EXPECT_EQ(1u, state.m_Loop);
        // There is no next state outside a transition, so the answer is false. The call after it
        // asks for the selector 4, which is refused in the same way.
        EXPECT_FALSE(playable->GetAnimatorStateInfo(0, kAnimatorStateNext, state));
        EXPECT_FALSE(playable->GetAnimatorStateInfo(0, 4, state));
        EXPECT_FALSE(playable->IsInTransition(0));
    }

    TEST_F(ControllerPlayableTest, AFiredTriggerIsConsumedAndAnUnusedOneStaysSet)
    {
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, controller);
        // In Idle the trigger leads nowhere: it stays set through the update.
        playable->SetTrigger(kCtlWave);
        // Idle's only way out depends on the speed, so no transition tests the trigger and the
        // update must not clear it.
        playable->PrepareControllerFrame(1.0f / 60.0f, playable, false);
        bool wave = false;
        playable->GetBool(kCtlWave, wave);
        EXPECT_TRUE(wave);
        // Walk (after its quarter-second transition) takes the trigger into Wave.
        playable->ResetTrigger(kCtlWave);
        // The trigger was reset just before. Left set, it would take Walk into Wave during the
        // frames below and the check for Walk would fail. Thirty frames are half a second, twice
        // the length of the transition.
        playable->SetFloat(kCtlSpeed, 1.0f);
        for (int frame = 0; frame < 30; ++frame)
            playable->PrepareControllerFrame(1.0f / 60.0f, playable, false);
        AnimatorStateInfo state;
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kAnimatorStateCurrent, state));
        EXPECT_EQ(11u, state.m_FirstStateID);
        playable->SetTrigger(kCtlWave);
        // One frame is enough: the transition into Wave has no duration, so in the same update the
        // trigger is used up and Wave becomes the current state.
        playable->PrepareControllerFrame(1.0f / 60.0f, playable, false);
        playable->GetBool(kCtlWave, wave);
        EXPECT_FALSE(wave);
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kAnimatorStateCurrent, state));
        EXPECT_EQ(12u, state.m_FirstStateID);

        // In playback the machines stand still unless the update is forced.
        playable->GetMemory().m_ControllerMemory->m_InPlayback = true;
        // Remembered so that both updates below can be told apart. Without force the half second
        // leaves it exactly as it was, with force it changes.
        const float before = playable->GetMemory().m_ControllerMemory->m_StateMachineMemory[0]->m_CurrentStatePreviousTime;
        playable->PrepareControllerFrame(0.5f, playable, false);
        EXPECT_EQ(before, playable->GetMemory().m_ControllerMemory->m_StateMachineMemory[0]->m_CurrentStatePreviousTime);
        playable->PrepareControllerFrame(0.5f, playable, true);
        EXPECT_NE(before, playable->GetMemory().m_ControllerMemory->m_StateMachineMemory[0]->m_CurrentStatePreviousTime);
    }

    TEST_F(ControllerPlayableTest, AParameterDrivenByACurveFollowsItAndRefusesSets)
    {
        // Float binding 0 targets the animator's own "Speed": the clips' float 0 drives it.
        GenericBinding speedCurve;
        std::memset(&speedCurve, 0, sizeof(speedCurve));
        // A float binding stands for a parameter when its type is the Animator and its attribute
        // is the parameter's id. The remaining fields stay 0 from the memset.
        speedCurve.attribute = kCtlSpeed;
        speedCurve.typeID = TypeOf<Animator>()->classID;
        // Set before BindController, because binding is where curves are matched to parameters. It
        // points to a local and is set back to null at the end of the test.
        info.m_FloatBindings = &speedCurve;
        info.m_FloatBindingCount = 1;
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, controller);
        BindController(*playable);
        EXPECT_EQ(kParameterControlledByCurve, playable->SetFloat(kCtlSpeed, 0.0f));
        // The refusal is per parameter: the count has no curve and can still be set.
        EXPECT_EQ(kParameterSucceeded, playable->SetInteger(kCtlCount, 2));
        for (int frame = 1; frame <= 3; ++frame)
        {
            playable->PrepareControllerFrame(0.1f, playable, false);
            AnimationNodeOutputRef ref;
            ref.m_Output = output;
            // The parameter gets its value in the root-motion pass, as no pose pass runs here. The
            // state machine therefore sees it in the next frame's update. Three steps of 0.1
            // seconds leave the quarter-second transition still running at the end.
            playable->EvaluateRootMotion(info, PoseInput(), &ref);
            float speed = -1.0f;
            EXPECT_EQ(kParameterSucceeded, playable->GetFloat(kCtlSpeed, speed));
            EXPECT_NEAR(Float(0), speed, 1e-6f) << frame;
        }
        // Idle's float 0 at 0.3 s is above 0.1: Walk has begun.
        EXPECT_TRUE(playable->IsInTransition(0));
        info.m_FloatBindings = nullptr;
        info.m_FloatBindingCount = 0;
    }
    TEST_F(ControllerPlayableTest, BehavioursThatAreNoScriptObjectsAreKeptByTheirIDAndNeverDestroyed)
    {
        // One id belongs to a clip, which is no script object, and the other to nothing this test
        // has made. Both must be kept unchanged and in order.
        controller->behaviourIDs = {waveClip->GetInstanceID(), 987654321};
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, controller);
        ASSERT_EQ(2u, playable->GetBehaviourInstances().size());
        EXPECT_EQ(waveClip->GetInstanceID(), playable->GetBehaviourInstances()[0]);
        EXPECT_EQ(987654321, playable->GetBehaviourInstances()[1]);
        EXPECT_TRUE(playable->HasStateMachineBehaviours());
        // A second creation keeps the instances it has.
        EXPECT_TRUE(playable->CreateStateMachineBehaviours());
        EXPECT_EQ(2u, playable->GetBehaviourInstances().size());
        // Empties the list without destroying what the ids name: the clip is looked up again by
        // its id below and must still be there.
        playable->DestroyStateMachineBehaviours();
        EXPECT_TRUE(playable->GetBehaviourInstances().empty());
        EXPECT_FALSE(playable->HasStateMachineBehaviours());
        EXPECT_EQ(waveClip, dynamic_cast<AnimationClip*>(PPtr<Object>(waveClip->GetInstanceID()).DereferenceObject()));
    }
    TEST_F(ControllerPlayableTest, AControllerWhoseLayerNamesNoStateMachineIsRefusedBeforeAnyMixerIsBuilt)
    {
        // At the machine count and one past the last synchronized layer.
        struct Case { std::uint32_t machine, synchronized; const char* error; };
        const Case cases[] = {
            {1, 0, "Controller constant: layer 1 runs state machine 1 of 1"},
            {0, 2, "Controller constant: layer 1 is synchronized layer 2 of a state machine with 2"},
        };
        for (const Case& c : cases)
        {
            // The fixture's own constant is changed before the playable is created, since its
            // checks run on creation. After the loop the layer gets its proper indices back.
            layers[1]->m_StateMachineIndex = c.machine;
            layers[1]->m_StateMachineSynchronizedLayerIndex = c.synchronized;
            LogCapture log;
            AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, controller);
            // Two messages are expected: the error says which layer is wrong and the warning says
            // that the controller will not play.
            log.Expect(kLogTypeError, c.error);
            log.Expect(kLogTypeWarning, "The Animator Controller (Locomotion) you have used is not valid. Animations will not play");
            log.Verify();
            EXPECT_FALSE(playable->IsValid());
            EXPECT_EQ(nullptr, playable->GetLayerMixer());
        }
        layers[1]->m_StateMachineIndex = 0;
        layers[1]->m_StateMachineSynchronizedLayerIndex = 1;
    }
    TEST_F(ControllerPlayableTest, PackedMemoryRestoresASavedStateAndEntersPlayback)
    {
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, controller);
        playable->SetFloat(kCtlSpeed, 1.0f);
        // Five frames are about 0.083 seconds, a third of the transition, so the state is saved in
        // the middle of a blend.
        for (int frame = 0; frame < 5; ++frame)
            playable->PrepareControllerFrame(1.0f / 60.0f, playable, false);
        ASSERT_TRUE(playable->IsInTransition(0));
        std::uint32_t size = 0;
        // A separate block that also reports its size. Later changes to the playable do not touch
        // it, and the test frees it once it has been restored.
        mva::ControllerMemory* saved = mva::CloneControllerMemory(*playable->GetMemory().m_ControllerMemory, heap, size);
        ASSERT_NE(nullptr, saved);

        playable->PackMemory();
        // After packing, the live memory is one block exactly as large as the clone, which shows
        // that both lay the same data out in the same way.
        EXPECT_EQ(size, playable->GetMemory().m_BlockSize);
        playable->SetFloat(kCtlSpeed, 0.0f);
        // Half a second finishes the transition. Walk does not return to Idle when the speed
        // falls, since its only way out needs the trigger, so the state now differs clearly from
        // the saved one.
        for (int frame = 0; frame < 30; ++frame)
            playable->PrepareControllerFrame(1.0f / 60.0f, playable, false);
        EXPECT_FALSE(playable->IsInTransition(0));

        // Brings back the parameter as well as the machine: the speed is 1 again and the
        // transition is running. It also turns playback on, in which ordinary updates leave the
        // machines standing.
        playable->RestoreMemory(*saved);
        EXPECT_TRUE(playable->GetMemory().m_ControllerMemory->m_InPlayback);
        EXPECT_TRUE(playable->IsInTransition(0));
        float speed = 0.0f;
        playable->GetFloat(kCtlSpeed, speed);
        EXPECT_EQ(1.0f, speed);
        heap.Deallocate(saved);

        // A clip replaced in the controller's list reaches the playing side.
        setBindings.m_AnimationSet->m_ClipConstArray[0].m_Clip = waveClip;
        playable->RefreshClips();
        AnimationBlendTreePlayable* current = dynamic_cast<AnimationBlendTreePlayable*>(playable->GetStateMachineMixer(0, 0)->GetInput(0).source);
        ASSERT_NE(nullptr, current);
        EXPECT_EQ(waveClip, current->GetClipChild(0)->GetClip());
        setBindings.m_AnimationSet->m_ClipConstArray[0].m_Clip = idleClip;
    }
    TEST_F(AnimationPlayableTest, EmptyClipsAndNonFiniteTimesNeverReachTheValuesAsGarbage)
    {
        // A clip whose binding maps name curves it does not have: nothing is fetched.
        AnimationClip& empty = MakeLineClip({}, true);
        AnimationClip& lines = MakeLineClip(Lines(1.0f), true);
        AnimationMixerPlayable* mixer = CreateAnimationMixerPlayable(*graph, 0);
        AnimationClipPlayable* pe = CreateAnimationClipPlayable(*graph, &empty);
        AnimationClipPlayable* pl = CreateAnimationClipPlayable(*graph, &lines);
        ASSERT_TRUE(ConnectAnimation(pe, mixer, -1, -1));
        ASSERT_TRUE(ConnectAnimation(pl, mixer, -1, -1));
        mixer->SetInputWeight(0, 0.5f);
        mixer->SetInputWeight(1, 0.5f);
        BindTree(*mixer);
        // One ordinary time, then not-a-number, both infinities and two times far too large for a
        // float to hold a fraction. Any of these could turn the wrapping of a looping time into
        // garbage.
        const double times[] = {0.25, std::nan(""), INFINITY, -INFINITY, 1e30, -1e30};
        for (double t : times)
        {
            pe->SetTime(t);
            pl->SetTime(t);
            Evaluate(*mixer, PoseInput());
            for (int i = 0; i < kFloats; ++i)
                EXPECT_TRUE(std::isfinite(Float(i))) << t << " " << i;
            dynamic_array<AnimationClipEventRange> events(kMemTempAlloc);
            mixer->CollectClipEvents(events, 1.0f);
            // At most one range per clip, however far the time jumped, so a jump to 1e30 does not
            // report a range for each loop passed.
            EXPECT_LE(events.size(), 2u);
        }
        // At 0.25 only the line clip writes: its half plus half the defaults.
        pe->SetTime(0.25);
        pl->SetTime(0.25);
        // The empty clip writes no floats, so its half of the weight goes to the defaults: float 0
        // is 0.5 * 1.5 + 0.5 * 10 = 5.75.
        Evaluate(*mixer, PoseInput());
        for (int i = 0; i < kFloats; ++i)
            EXPECT_NEAR(0.5f * Lines(1.0f)[i].At(0.25f) + 0.5f * defaults->m_FloatValues[i], Float(i), 1e-5f) << i;
    }
    TEST_F(AnimationPlayableTest, AHumanInfoRunsThePoseBranchesOfMixersAndLayers)
    {
        // An avatar without a human description: the human pose branches run with their masks
        // and give finite poses; the floats blend as for any avatar.
        mva::AvatarConstant avatar;
        avatar.m_RootMotionBoneIndex = -1;
        info.m_AvatarConstant = &avatar;
        info.m_IsHuman = true;
        // The fixture's output was made before m_IsHuman was set, so it is replaced by one that
        // has the two human poses. TearDown frees the new one through the same member.
        mva::DestroyAnimationNodeOutput(output, heap);
        output = CreateAnimationNodeOutputForInfo(info, heap);
        ASSERT_NE(nullptr, output->m_HumanPose);
        ASSERT_NE(nullptr, output->m_HumanPoseSecond);

        AnimationClip& a = MakeLineClip(Lines(1.0f));
        AnimationClip& b = MakeLineClip(Lines(-4.0f));
        AnimationLayerMixerPlayable* layers = CreateAnimationLayerMixerPlayable(*graph, 0);
        AnimationMixerPlayable* mixer = CreateAnimationMixerPlayable(*graph, 0);
        AnimationClipPlayable* pa = CreateAnimationClipPlayable(*graph, &a);
        AnimationClipPlayable* pb = CreateAnimationClipPlayable(*graph, &b);
        ASSERT_TRUE(ConnectAnimation(pa, mixer, -1, -1));
        // Two levels: clip a goes through a mixer at half weight into layer 0, and clip b is layer
        // 1 directly. The pose branches of both kinds of mixer run in one evaluation.
        ASSERT_TRUE(ConnectAnimation(mixer, layers, -1, -1));
        ASSERT_TRUE(ConnectAnimation(pb, layers, -1, -1));
        mixer->SetInputWeight(0, 0.5f);
        layers->SetInputWeight(0, 1.0f);
        layers->SetInputWeight(1, 0.5f);
        BindTree(*layers);
        pa->SetTime(0.5);
        pb->SetTime(0.5);
        AnimationNodeOutputRef ref;
        ref.m_Output = output;
        layers->EvaluateRootMotion(info, PoseInput(), &ref);
        layers->EvaluatePose(info, PoseInput(), &ref);
        const mva::HumanPose& pose = *output->m_HumanPose;
        EXPECT_TRUE(std::isfinite(pose.m_RootX.q.w) && std::isfinite(pose.m_RootX.t.x));
        for (float dof : pose.m_DoFArray)
            EXPECT_TRUE(std::isfinite(dof));
        // Layer 0: half of clip a over the defaults; layer 1 overrides half of that with clip b.
        for (int i = 0; i < kFloats; ++i)
        {
            // For float 0 the mixer gives 0.5 * 2 + 0.5 * 10 = 6, and the layer above makes it 0.5
            // * 6 + 0.5 * -3 = 1.5.
            const float base = 0.5f * Lines(1.0f)[i].At(0.5f) + 0.5f * defaults->m_FloatValues[i];
            EXPECT_NEAR(0.5f * base + 0.5f * Lines(-4.0f)[i].At(0.5f), Float(i), 1e-5f) << i;
        }
        EXPECT_EQ(1, ref.m_IKOnFeet);
        // The avatar is a local, so the layers let go of it and the info forgets it before the
        // test returns.
        layers->ReleaseBindings();
        info.m_IsHuman = false;
        info.m_AvatarConstant = nullptr;
    }
    TEST_F(AnimationPlayableTest, HumanLayersAddOrOverrideAndALayerAtWeightZeroIsNeverEvaluated)
    {
        mva::AvatarConstant avatar;
        avatar.m_RootMotionBoneIndex = -1;
        info.m_AvatarConstant = &avatar;
        info.m_IsHuman = true;
        mva::DestroyAnimationNodeOutput(output, heap);
        output = CreateAnimationNodeOutputForInfo(info, heap);
        ASSERT_NE(nullptr, output->m_HumanPose);
        struct Case { float weight; bool additive; float muscle; int upperPasses; };
        // The lower layer writes 2 and the upper 8. At half weight an override gives 1 + 4 = 5 and
        // an additive layer 2 + 4 = 6. At weight 0 both modes give 2, and the upper source must
        // not even be called.
        const Case cases[] = {
            { 0.0f, false, 2.0f, 0 },
            { 0.0f, true, 2.0f, 0 },
            { 0.5f, false, 0.5f * 2.0f + 0.5f * 8.0f, 1 },
            { 0.5f, true, 2.0f + 0.5f * 8.0f, 1 },
        };
        for (const Case& c : cases)
        {
            AnimationLayerMixerPlayable* layers = CreateAnimationLayerMixerPlayable(*graph, 0);
            // New sources for each case, so their pass counters start at 0 and can be compared
            // with the expected number directly.
            AnimPlayPoseSource* lower = CreateAnimationPlayable<AnimPlayPoseSource>(*graph, &kAnimPlayPoseSourceDescriptor);
            AnimPlayPoseSource* upper = CreateAnimationPlayable<AnimPlayPoseSource>(*graph, &kAnimPlayPoseSourceDescriptor);
            lower->value = 2.0f;
            upper->value = 8.0f;
            ASSERT_TRUE(ConnectAnimation(lower, layers, -1, -1));
            ASSERT_TRUE(ConnectAnimation(upper, layers, -1, -1));
            layers->SetInputWeight(0, 1.0f);
            layers->SetInputWeight(1, c.weight);
            layers->SetLayerAdditive(1, c.additive);
            BindTree(*layers);
            AnimationNodeOutputRef ref;
            ref.m_Output = output;
            layers->EvaluateRootMotion(info, PoseInput(), &ref);
            layers->EvaluatePose(info, PoseInput(), &ref);
            EXPECT_EQ(c.upperPasses, upper->posePasses) << c.weight << " additive " << c.additive;
            EXPECT_EQ(c.upperPasses, upper->motionPasses) << c.weight << " additive " << c.additive;
            EXPECT_EQ(1, lower->posePasses);
            EXPECT_NEAR(c.muscle, output->m_HumanPose->m_DoFArray[0], 1e-5f) << c.weight << " additive " << c.additive;
            // The layers of each case stay in the graph until TearDown, long after the local
            // avatar is gone, so their bindings are released here.
            layers->ReleaseBindings();
        }
        info.m_IsHuman = false;
        info.m_AvatarConstant = nullptr;
    }

    TEST_F(AnimationPlayableTest, TargetMatchingGivesTheMotionAtTheTargetTimeRelativeToNow)
    {
        // Curves 3 to 5 are the clip's motion translation (the root position curves as well).
        AnimationClip& clip = MakeLineClip(Lines(1.0f));
        mva::ClipMuscleConstant* constant = clip.GetClipConstantPointer();
        // Points the three translation slots of the clip's motion at curves 3, 4 and 5, the same
        // ones that drive the root position. Their lines then also give the expected motion.
        for (int k = 0; k < 3; ++k)
            constant->m_IndexArray[mva::kClipMuscleMotionSlot + k] = kFloats + k;
        info.m_HasGenericRootMotion = true;
        mva::DestroyAnimationNodeOutput(output, heap);
        // Rebuilt because the flag above decides what the output contains, and this test reads its
        // motion part.
        output = CreateAnimationNodeOutputForInfo(info, heap);
        AnimationClipPlayable* playable = CreateAnimationClipPlayable(*graph, &clip);
        BindTree(*playable);
        playable->SetTime(0.25);
        struct Case { std::int32_t target; float time; };
        // The clip stands at 0.25, where curve 3 is 4 + 5 * 0.25 = 5.25. For the target time 1 the
        // expected x is 9 - 5.25 = 3.75, for 0.5 it is 6.5 - 5.25 = 1.25. Index -1 means no
        // target.
        const Case cases[] = {{0, 1.0f}, {0, 0.5f}, {-1, 1.0f}};
        for (const Case& c : cases)
        {
            settings.m_TargetIndex = c.target;
            settings.m_TargetTime = c.time;
            // Put back to identity before each case. With index -1 the pass leaves the transform
            // alone, and without this line the result of the previous case would still be in it.
            output->m_MotionOutput->m_TargetX = movara::math::IdentityXform();
            AnimationNodeOutputRef ref;
            ref.m_Output = output;
            playable->EvaluateRootMotion(info, PoseInput(), &ref);
            const movara::math::xform& x = output->m_MotionOutput->m_TargetX;
            for (int k = 0; k < 3; ++k)
            {
                const float expected = c.target == -1 ? 0.0f : Lines(1.0f)[kFloats + k].At(c.time) - Lines(1.0f)[kFloats + k].At(0.25f);
                // Reads x, y and z as three floats in a row, starting at the address of x; k goes
                // no further than z.
                EXPECT_NEAR(expected, (&x.t.x)[k], 1e-5f) << c.target << " " << c.time << " " << k;
            }
        }
        // The settings are shared with later inputs through a pointer, so they go back to their
        // defaults, as does the flag in the info.
        settings = AnimationPassSettings();
        info.m_HasGenericRootMotion = false;
    }
    TEST_F(ControllerPlayableTest, AParameterCurveBlendsAgainstTheParametersDefaultAndStaysOutOfThePose)
    {
        GenericBinding speedCurve;
        std::memset(&speedCurve, 0, sizeof(speedCurve));
        speedCurve.attribute = kCtlSpeed;
        speedCurve.typeID = TypeOf<Animator>()->classID;
        info.m_FloatBindings = &speedCurve;
        info.m_FloatBindingCount = 1;
        // Idle has no curve for the parameter; its default 7 starts the transition at once.
        bindings[0].floats[0] = -1;
        // Set before the playable is created, so that its parameters start from it. The 7 is above
        // the condition's 0.1 and is also what Idle contributes to the blend, having no curve of
        // its own for float 0.
        defaultParameters->m_FloatValues[0] = 7.0f;
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, controller);
        BindController(*playable);
        int blended = 0;
        for (int frame = 0; frame < 8; ++frame)
        {
            playable->PrepareControllerFrame(1.0f / 60.0f, playable, false);
            // Repeated after each update, because the start of the transition puts Walk's clip on
            // the next side and that clip must be bound before the passes sample it.
            BindController(*playable);
            AnimationStateMachineMixerPlayable* mixer = playable->GetStateMachineMixer(0, 0);
            const float w = mixer->GetInputWeight(1);
            AnimationBlendTreePlayable* next = dynamic_cast<AnimationBlendTreePlayable*>(mixer->GetInput(1).source);
            AnimationNodeOutputRef ref;
            ref.m_Output = output;
            playable->EvaluateRootMotion(info, PoseInput(), &ref);
            float speed = 0.0f;
            playable->GetFloat(kCtlSpeed, speed);
            // Compared only in the middle of the transition, where both sides count. Outside it
            // the speed is either the default or Walk's curve alone.
            if (next != nullptr && w > 0.0f && w < 1.0f)
            {
                const float walkTime = (float)next->GetClipChild(0)->GetTime();
                // Idle's missing curve counts as the parameter's default 7 and not as the pose
                // default 10. With a weight of 0.2 and Walk at its start, the speed is 0.2 * -4 +
                // 0.8 * 7 = 4.8.
                EXPECT_NEAR(w * Lines(-4.0f)[0].At(walkTime - std::floor(walkTime)) + (1.0f - w) * 7.0f, speed, 1e-5f) << frame;
                ++blended;
            }
            playable->EvaluatePose(info, PoseInput(), &ref);
            // Float 0 feeds the parameter, so the pose pass must mark it as not written. Float 1
            // is an ordinary value in the same clips and stays in the pose.
            EXPECT_EQ(0, output->m_ValuesMask->m_FloatValues[0]) << frame;
            EXPECT_EQ(1, output->m_ValuesMask->m_FloatValues[1]) << frame;
        }
        // Eight frames fit well inside the 15 of the transition, so at least four must have been
        // compared. This keeps the test from passing when no blend ever took place.
        EXPECT_GT(blended, 3);
        info.m_FloatBindings = nullptr;
        info.m_FloatBindingCount = 0;
    }
} // namespace
