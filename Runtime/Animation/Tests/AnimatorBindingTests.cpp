// Binding an Animator in a scene: the generated avatar, the controller's own clip set or one of
// the Animator's when other graphs play through it, the record its playables read, the
// playables bound against it, default values written back and the speed handed on.

#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Animation/Tests/AnimationBindingTestClasses.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Director/Core/AnimationPlayableOutput.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
    namespace abmva = movara::animation;

    // Two keys one second apart, both with the slope to - from on either side, make a cubic
    // segment that is a straight line. From (0, 0, 0) to (2, 0, 0) the slopes are (2, 0, 0) and
    // the value at 0.5 is (1, 0, 0). The difference needs no division by time because the keys lie
    // exactly one second apart.
    AnimationCurveVec3 AnimatorBindingLine(Vector3f from, Vector3f to)
    {
        AnimationCurveVec3 curve(kMemAnimation);
        KeyframeTpl<Vector3f> a(0.0f, from), b(1.0f, to);
        a.inSlope = a.outSlope = b.inSlope = b.outSlope = to - from;
        curve.AddKey(a);
        curve.AddKey(b);
        return curve;
    }

    // Holds a scene with an Animator on model and a child, arm, resting at (3, 4, 5). The clip's
    // line from (0, 0, 0) to (2, 0, 0) does not pass through that point, so a restored default can
    // be told from an animated value. The controller is made but not assigned: a test calls
    // SetController itself and then EnsureReady before it looks at bindings.
    class AnimatorBindingTest : public AnimatorSceneFixture
    {
    protected:
        void SetUp() override
        {
            AnimatorSceneFixture::SetUp();
            model = &MakeObject("model", nullptr, true);
            arm = &MakeTransform("arm", model->QueryComponent<Transform>());
            arm->SetLocalPosition(Vector3f(3, 4, 5));
            armClip = &MakeCurveClip("reach", "arm");
            controller = &MakeOneClipController(*armClip);
            animator = AddAnimator(*model);
            // A fatal failure in SetUp keeps the test body from running, so the tests can use the
            // pointer without checking it again.
            ASSERT_NE(nullptr, animator);
        }
        void TearDown() override
        {
            // The extra graphs go before the base fixture takes the scene down, because their
            // outputs may still target the Animator.
            for (PlayableGraph* graph : graphs)
                DestroyGraphNow(*graph);
            AnimatorSceneFixture::TearDown();
        }

        // A (non-legacy) clip moving the transform at path.
        AnimationClip& MakeCurveClip(const char* name, const char* path, Vector3f to = Vector3f(2, 0, 0))
        {
            AnimationClip& clip = MakeAsset<AnimationClip>(name);
            clip.AddPositionCurve(AnimatorBindingLine(Vector3f(0, 0, 0), to), core::string(path));
            // The constant is built from the curves present at this moment, so the curve has to be
            // added first.
            clip.GenerateClipConstant();
            EXPECT_TRUE(clip.HasClipConstant());
            return clip;
        }

        // An output of another graph playing source into the Animator.
        AnimationPlayableOutput& PlayThrough(PlayableGraph& graph, Playable* source)
        {
            AnimationPlayableOutput* output = CreateAnimationPlayableOutput(graph);
            output->SetTarget(animator);
            // With a null source the output still targets the Animator but has no tree to play.
            if (source != nullptr)
                output->SetSourcePlayable(source);
            return *output;
        }
        // Graphs made here are remembered in graphs so that TearDown destroys them; a test must
        // not destroy one itself, or it would be destroyed twice.
        PlayableGraph& OtherGraph()
        {
            PlayableGraph* graph = CreateGraph("source");
            graphs.push_back(graph);
            return *graph;
        }

        // Copies the clip pointers out of the record in the record's order. The copy stays usable
        // after a rebinding replaces the list, which lets a test compare the clips before and
        // after. Tests that expect several clips sort the result first.
        std::vector<const AnimationClip*> BoundClips() const
        {
            std::vector<const AnimationClip*> clips;
            const AnimatorBindingInfo& info = animator->GetBindingInfo();
            for (std::uint32_t i = 0; i < info.m_ClipCount; ++i)
                clips.push_back(info.m_ClipList[i].m_Clip);
            return clips;
        }
        // Dereferences the avatar output without a check, so EnsureReady must have succeeded
        // before. Tests call it afresh after each rebinding instead of keeping the reference.
        const abmva::AvatarOutput& Output() const { return *static_cast<const abmva::AvatarOutput*>(animator->GetAvatarData().m_AvatarOutput); }

        GameObject* model = nullptr;
        Transform* arm = nullptr;
        AnimationClip* armClip = nullptr;
        AnimatorStateController* controller = nullptr;
        Animator* animator = nullptr;
        std::vector<PlayableGraph*> graphs;
    };

    TEST_F(AnimatorBindingTest, WithoutAvatarItBindsAGeneratedOneRootedAtItsOwnTransformAndFillsTheRecord)
    {
        animator->SetController(controller);
        ASSERT_TRUE(animator->EnsureReady());
        EXPECT_TRUE(animator->GetAvatarData().m_Generated);
        EXPECT_EQ(model->QueryComponent<Transform>(), animator->FindAvatarRoot());
        // Only its own output plays: the controller's clip set is used, not copied.
        const AnimatorControllerBindings& bindings = animator->GetControllerBindings();
        // Pointer equality shows that the set is borrowed. A null deleter goes with it: the
        // Animator has nothing of its own to free here, while a set it builds itself comes with a
        // deleter.
        EXPECT_EQ(controller->GetAnimationSetBindings(), bindings.m_ClipSet);
        EXPECT_EQ(nullptr, bindings.m_ClipSetDeleter);
        EXPECT_EQ(0u, animator->GetClipUserCount());

        const AnimatorBindingInfo& info = animator->GetBindingInfo();
        EXPECT_EQ(std::uint32_t(animator->GetBindingVersion()), info.m_Version);
        // An unbound record has version 1, as the next test checks, so a record filled by a
        // binding must be at 2 or above.
        EXPECT_GE(info.m_Version, 2u);
        EXPECT_EQ(animator, info.m_Animator);
        EXPECT_EQ(&animator->GetBoundProperties(), info.m_BoundPropertyCache);
        EXPECT_EQ(animator->GetAvatarData().m_AvatarConstant, info.m_AvatarConstant);
        ASSERT_NE(nullptr, info.m_GenericBindings);
        // The layout and the default values are reached by two routes, directly in the record and
        // through the generic bindings. Both have to lead to the same objects and not to equal
        // copies, or a change made through one would be missed through the other.
        EXPECT_EQ(info.m_ValueLayout, info.m_GenericBindings->m_Layout);
        EXPECT_EQ(info.m_DefaultValues, info.m_GenericBindings->m_DefaultValues);
        EXPECT_EQ(std::vector<const AnimationClip*>{ armClip }, BoundClips());
        // The arm's position is bound; the root is not.
        EXPECT_EQ(-1, info.m_RootPositionIndex);
        EXPECT_FALSE(info.m_HasRootTransformBindings);
        EXPECT_FALSE(info.m_IsHuman);
        ASSERT_NE(nullptr, info.m_ValueLayout);
        // One layout value belongs to each binding, and with a single position curve the first
        // binding is of the position type.
        ASSERT_EQ(info.m_ValueLayout->m_Count, info.m_GenericBindings->m_BindingCount);
        EXPECT_EQ(std::uint32_t(abmva::kPositionType), info.m_GenericBindings->m_Bindings[0].m_Type);
        // The output starts from the defaults: the arm's position when bound.
        ASSERT_NE(nullptr, Output().m_DynamicValuesOutput);
        ASSERT_EQ(1u, Output().m_DynamicValuesOutput->m_PositionCount);
        const movara::math::float3& p = Output().m_DynamicValuesOutput->m_PositionValues[0];
        // (3, 4, 5) is where SetUp put the arm. The clip's first key would give (0, 0, 0), so this
        // tells the captured default from a sampled value.
        EXPECT_EQ(Vector3f(3, 4, 5), Vector3f(p.x, p.y, p.z));
        EXPECT_EQ(nullptr, Output().m_MotionOutput);
    }

    // Takes away one precondition at a time and asks for readiness again. The last step puts
    // everything back and expects success, which shows that a refused binding leaves the Animator
    // able to bind later.
    TEST_F(AnimatorBindingTest, NothingIsBoundWithoutAvatarAndHierarchyOrOnAnInactiveObject)
    {
        animator->SetController(controller);
        // Without an avatar the Animator generates one from its transforms; with the hierarchy
        // switched off as well, there is nothing to generate it from.
        animator->SetHasTransformHierarchy(false);
        EXPECT_FALSE(animator->EnsureReady());
        EXPECT_FALSE(animator->IsAvatarReady());
        // Version 1 and a null Animator are the record's unbound state.
        EXPECT_EQ(1u, animator->GetBindingInfo().m_Version);
        EXPECT_EQ(nullptr, animator->GetBindingInfo().m_Animator);

        // The hierarchy comes back before the object is deactivated, so the second refusal can be
        // due to the inactive object alone.
        animator->SetHasTransformHierarchy(true);
        model->SetActive(false);
        EXPECT_FALSE(animator->EnsureReady());
        EXPECT_FALSE(animator->IsAvatarReady());
        model->SetActive(true);
        EXPECT_TRUE(animator->EnsureReady());
    }

    TEST_F(AnimatorBindingTest, TheOutputAsksForMotionOnlyWhenRootMotionIsApplied)
    {
        // An empty path addresses the Animator's own transform, so this clip moves the root.
        AnimationClip& rootClip = MakeCurveClip("walk", "");
        AnimatorStateController& walking = MakeOneClipController(rootClip, "Walk");
        // motion says whether a motion output is expected, and rootBindings whether the record
        // should report transform bindings on the root. The two are independent: the second case
        // has the first without the second, and the third case the reverse.
        struct Case
        {
            const char* name;
            bool applyRootMotion;
            AnimatorStateController* controller;
            bool motion;
            bool rootBindings;
        };
        const Case cases[] = {
            { "neither", false, controller, false, false },
            { "root motion applied", true, controller, true, false },
            // Transform curves on the root bind it but are no root-motion curves.
            { "root curves", false, &walking, false, true },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            animator->SetController(c.controller);
            animator->SetApplyRootMotion(c.applyRootMotion);
            // Everything is released first so that the output is built for the settings of this
            // case. Otherwise the bindings left by the case before could answer the checks.
            ASSERT_TRUE(animator->ReleaseBindings());
            ASSERT_TRUE(animator->EnsureReady());
            EXPECT_EQ(c.motion, Output().m_MotionOutput != nullptr);
            EXPECT_EQ(c.rootBindings, animator->GetBindingInfo().m_HasRootTransformBindings);
            // Not human: generic root motion whenever there is a motion record.
            EXPECT_EQ(c.motion, animator->GetBindingInfo().m_HasGenericRootMotion);
        }
    }

    // Follows the Animator from the controller's borrowed clip set to one of its own and back. The
    // second output brings in another tree, and the stream handle brings in the default-values
    // clip, so the set has to cover three clips from three sources.
    TEST_F(AnimatorBindingTest, ASecondOutputMakesItBuildItsOwnSetOfBothTreesAndTheDefaultValuesClip)
    {
        animator->SetController(controller);
        ASSERT_TRUE(animator->EnsureReady());
        AnimatorStreamHandle handle;
        // A handle is matched by hashes and not by its texts, so path and property are hashed the
        // same way as the bindings made from curves. The texts are kept as well, because the
        // default-values clip is built from them.
        handle.m_ClassID = TypeOf<AnimBindProbe>()->classID;
        handle.m_Path = "arm";
        handle.m_PathHash = ComputeGenericBindingHash(handle.m_Path);
        handle.m_Property = "m_Speed";
        handle.m_AttributeOrKind = ComputeGenericBindingHash(handle.m_Property);
        handle.m_ValueType = kStreamValueFloat;
        animator->GetBoundProperties().AddStreamHandle(handle);

        AnimationClip& legClip = MakeCurveClip("kick", "arm", Vector3f(0, 1, 0));
        PlayableGraph& graph = OtherGraph();
        AnimationClipPlayable* other = CreateAnimationClipPlayable(graph, &legClip);
        AnimationPlayableOutput& output = PlayThrough(graph, other);
        // The Animator's own controller output and the one just made.
        ASSERT_EQ(2u, animator->GetBoundOutputs().size());
        // Binding the output dropped the clip bindings; the next request builds them anew.
        EXPECT_FALSE(animator->IsBound());
        ASSERT_TRUE(animator->EnsureReady());
        const AnimatorControllerBindings& bindings = animator->GetControllerBindings();
        EXPECT_NE(controller->GetAnimationSetBindings(), bindings.m_ClipSet);
        EXPECT_NE(nullptr, bindings.m_ClipSetDeleter);
        AnimationClip* defaults = animator->GetBoundProperties().GetDefaultValuesClip();
        ASSERT_NE(nullptr, defaults);
        // The order of clips in the record is not part of what is tested, so both lists are sorted
        // before they are compared.
        std::vector<const AnimationClip*> clips = BoundClips();
        std::sort(clips.begin(), clips.end());
        std::vector<const AnimationClip*> expected{ armClip, &legClip, defaults };
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, clips);
        // The default-values clip takes part in the binding but is left out of the Animator's clip
        // list: two here against three in the record.
        EXPECT_EQ(2u, animator->GetAnimationClips().size());
        // The three clips are linked; a change of any of them reaches the Animator.
        EXPECT_EQ(3u, animator->GetClipUserCount());
        // The default-values clip's curve joined the layout, and the handle resolved to it.
        EXPECT_EQ(1u, Output().m_DynamicValuesOutput->m_FloatCount);
        // m_Speed is the one float curve among the three clips, so its handle gets index 0.
        EXPECT_EQ(0, animator->GetBoundProperties().GetStreamHandles()[0].m_ValueIndex);
        // The other tree is bound against the same record.
        EXPECT_TRUE(other->IsBound());

        // Unbinding it keeps the Animator's own set until the next rebuild.
        output.SetTarget(nullptr);
        ASSERT_EQ(1u, animator->GetBoundOutputs().size());
        EXPECT_EQ(bindings.m_ClipSet, animator->GetControllerBindings().m_ClipSet);
        EXPECT_NE(nullptr, animator->GetControllerBindings().m_ClipSetDeleter);
        // A full release unlinks the clips too, so the user count falls from 3 to 0. With one
        // output left, the next EnsureReady goes back to borrowing the controller's set.
        ASSERT_TRUE(animator->ReleaseBindings());
        EXPECT_EQ(0u, animator->GetClipUserCount());
        ASSERT_TRUE(animator->EnsureReady());
        EXPECT_EQ(controller->GetAnimationSetBindings(), animator->GetControllerBindings().m_ClipSet);
    }

    // Adds an input to a mixer that is already playing into the Animator and reports the source
    // change by hand. The first call must rebind everything; a second call without a new
    // connection must leave the clip set and the scene alone.
    TEST_F(AnimatorBindingTest, ANewTreeBehindAnOutputRebindsWithTheArmBackAtItsDefault)
    {
        animator->SetController(controller);
        AnimationClip& first = MakeCurveClip("first", "arm");
        // No object of this name is made under model. The clip must still appear in the record,
        // since the list follows the clips in the playing tree and not the paths that resolve.
        AnimationClip& second = MakeCurveClip("second", "model-less", Vector3f(0, 0, 1));
        PlayableGraph& graph = OtherGraph();
        AnimationMixerPlayable* mixer = CreateAnimationMixerPlayable(graph, 2);
        AnimationClipPlayable* firstPlayable = CreateAnimationClipPlayable(graph, &first);
        ASSERT_TRUE(ConnectAnimation(firstPlayable, mixer, 0, 0));
        // Cleared so that the flag checked further down can come from the second connection alone.
        mixer->SetTopologyChanged(false);
        AnimationPlayableOutput& output = PlayThrough(graph, mixer);
        ASSERT_TRUE(animator->EnsureReady());
        std::vector<const AnimationClip*> before = BoundClips();
        EXPECT_EQ(before.end(), std::find(before.begin(), before.end(), &second));

        // What an evaluation wrote; the rebinding puts the defaults back first.
        arm->SetLocalPosition(Vector3f(9, 9, 9));
        AnimationClipPlayable* secondPlayable = CreateAnimationClipPlayable(graph, &second);
        // Connecting the input raises the topology flag, which is what makes the notification
        // below rebind instead of just refreshing the record.
        ASSERT_TRUE(Connect(secondPlayable, 0, mixer, 1));
        ASSERT_TRUE(mixer->HasTopologyChanged());
        const int version = animator->GetBindingVersion();
        animator->OnOutputSourceChanged(output, mixer, 0);
        // No EnsureReady comes in between: the notification itself has to leave the Animator
        // bound.
        EXPECT_TRUE(animator->IsBound());
        EXPECT_GT(animator->GetBindingVersion(), version);
        std::vector<const AnimationClip*> after = BoundClips();
        EXPECT_NE(after.end(), std::find(after.begin(), after.end(), &second));
        // Defaults are captured from the scene at binding time. Had the arm stayed at (9, 9, 9),
        // that leftover of an evaluation would have become its new default; restoring first keeps
        // (3, 4, 5).
        EXPECT_EQ(Vector3f(3, 4, 5), arm->GetLocalPosition());
        EXPECT_TRUE(secondPlayable->IsBound());
        // The rebinding consumed the flag, so the next notification counts as one without a
        // change.
        EXPECT_FALSE(mixer->HasTopologyChanged());

        // No topology change: the bindings stay, only the record is refreshed.
        arm->SetLocalPosition(Vector3f(7, 7, 7));
        const AnimationSetBindings* set = animator->GetControllerBindings().m_ClipSet;
        animator->OnOutputSourceChanged(output, mixer, 0);
        EXPECT_EQ(set, animator->GetControllerBindings().m_ClipSet);
        // The arm keeps (7, 7, 7), which shows that no defaults were written back this time.
        EXPECT_EQ(Vector3f(7, 7, 7), arm->GetLocalPosition());
    }

    // One clip drives both the root and the arm. The arm returns to its default in both cases; the
    // root does so only with root motion applied, and otherwise stays where it was moved.
    TEST_F(AnimatorBindingTest, RestoringDefaultsWritesTheRootOnlyWhenRootMotionMovesIt)
    {
        model->QueryComponent<Transform>()->SetLocalPosition(Vector3f(1, 0, 0));
        AnimationClip& both = MakeAsset<AnimationClip>("both");
        both.AddPositionCurve(AnimatorBindingLine(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), core::string(""));
        both.AddPositionCurve(AnimatorBindingLine(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), core::string("arm"));
        both.GenerateClipConstant();
        AnimatorStateController& moving = MakeOneClipController(both, "Both");
        struct Case
        {
            const char* name;
            bool applyRootMotion;
            Vector3f root;
        };
        // The third value is where the root should end after being moved to (8, 8, 8): left there
        // without root motion, back at its bound position (1, 0, 0) with it.
        const Case cases[] = { { "without root motion", false, Vector3f(8, 8, 8) }, { "with root motion", true, Vector3f(1, 0, 0) } };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Transform& root = *model->QueryComponent<Transform>();
            // Both transforms return to their starting places before the new binding captures
            // defaults. The first case leaves the root at (8, 8, 8), and without this line the
            // second would capture that as the default instead of (1, 0, 0).
            root.SetLocalPosition(Vector3f(1, 0, 0));
            arm->SetLocalPosition(Vector3f(3, 4, 5));
            animator->SetController(&moving);
            animator->SetApplyRootMotion(c.applyRootMotion);
            ASSERT_TRUE(animator->ReleaseBindings());
            ASSERT_TRUE(animator->EnsureReady());
            root.SetLocalPosition(Vector3f(8, 8, 8));
            arm->SetLocalPosition(Vector3f(9, 9, 9));
            animator->RestoreDefaultValues();
            EXPECT_EQ(Vector3f(3, 4, 5), arm->GetLocalPosition());
            EXPECT_EQ(c.root, root.GetLocalPosition());
        }
    }

    TEST_F(AnimatorBindingTest, PlayablesAreBoundAgainstTheRecordAndReleasedWithTheClipBindings)
    {
        animator->SetController(controller);
        ASSERT_TRUE(animator->EnsureReady());
        AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
        ASSERT_NE(nullptr, playable);
        EXPECT_TRUE(playable->IsBound());
        EXPECT_FALSE(playable->GetRebindNeeded());
        // Drops the bindings but keeps the playable: the same pointer is asked again below, first
        // unbound, then bound once more by EnsureReady.
        animator->ReleaseClipBindings();
        EXPECT_FALSE(playable->IsBound());
        EXPECT_FALSE(animator->IsBound());
        EXPECT_TRUE(animator->EnsureReady());
        EXPECT_TRUE(playable->IsBound());
    }

    // Only the first pass has to bind. In the later ones the Animator is already bound, so
    // EnsureReady must hand the speed on even when there is nothing to rebind.
    TEST_F(AnimatorBindingTest, EnsureReadyHandsTheSpeedToTheControllerPlayable)
    {
        animator->SetController(controller);
        // A fractional, a negative and a zero speed must arrive unclamped. All three are exactly
        // representable, so they can be compared for equality.
        const float speeds[] = { 2.5f, -1.0f, 0.0f };
        for (float speed : speeds)
        {
            SCOPED_TRACE(speed);
            animator->SetSpeed(speed);
            ASSERT_TRUE(animator->EnsureReady());
            ASSERT_NE(nullptr, animator->GetControllerPlayable());
            EXPECT_EQ(speed, animator->GetControllerPlayable()->GetMemory().m_PlaybackInput->m_Speed);
        }
    }

    TEST_F(AnimatorBindingTest, RestoringDefaultsPutsCurveDrivenParametersBackAndLeavesTheOthers)
    {
        AnimationClip& bend = MakeAsset<AnimationClip>("bend");
        AnimationCurve curve(kMemAnimation);
        curve.AddKey(Keyframe(0.0f, 0.0f));
        curve.AddKey(Keyframe(1.0f, 1.0f));
        // An empty path with the Animator type makes the curve drive a controller parameter, named
        // by the attribute, and not a property of a scene component.
        bend.AddFloatCurve(curve, core::string(""), TypeOf<Animator>(), core::string("Bend"));
        bend.GenerateClipConstant();
        AnimatorStateController& bending = MakeOneClipController(bend, "Bending",
            "parameter Bend float 0\nparameter Other float 0\nclips 1\nlayer L\nstate Grow\nclip 0\n");
        animator->SetController(&bending);
        ASSERT_TRUE(animator->EnsureReady());
        AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
        ASSERT_NE(nullptr, playable);
        const AnimatorBindingInfo& info = animator->GetBindingInfo();
        ASSERT_EQ(1u, info.m_FloatBindingCount);
        ASSERT_NE(nullptr, info.m_DefaultValues);
        ASSERT_EQ(1u, info.m_DefaultValues->m_FloatCount);
        // Written straight into the record so that the default differs from the parameter's
        // declared 0. A result of 0.25 can then come from nowhere but these default values.
        info.m_DefaultValues->m_FloatValues[0] = 0.25f;
        const std::uint32_t bendID = Animator::ParameterID("Bend");
        const std::uint32_t otherID = Animator::ParameterID("Other");
        playable->SetFloat(bendID, 5.0f);
        playable->SetFloat(otherID, 5.0f);
        animator->RestoreDefaultValues();
        float value = 0.0f;
        playable->GetFloat(bendID, value);
        EXPECT_EQ(0.25f, value);
        // value still holds 0.25 from the read before, so a read that left it untouched would fail
        // the check.
        playable->GetFloat(otherID, value);
        EXPECT_EQ(5.0f, value);
    }

    TEST_F(AnimatorBindingTest, SetFloatByNameSetsTheParameterAndRefusesWrongNamesTypesAndNonFiniteValues)
    {
        AnimatorStateController& bending = MakeOneClipController(*armClip, "Bending",
            "parameter Bend float 0\nparameter Go trigger\nclips 1\nlayer L\nstate Grow\nclip 0\n");
        LogCapture log;
        // Without a bound output nothing is set and nothing is said.
        EXPECT_EQ(int(Animator::kParameterNoBoundOutput), AddAnimator(MakeObject("unbound", nullptr, false))->SetFloatByName("Bend", 1.0f));
        EXPECT_EQ(0u, log.Count());
        animator->SetController(&bending);
        ASSERT_TRUE(animator->EnsureReady());
        AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
        ASSERT_NE(nullptr, playable);
        const std::uint32_t bendID = Animator::ParameterID("Bend");
        // 1 is the success result; the refusals below are checked as anything but 1.
        EXPECT_EQ(1, animator->SetFloatByName("Bend", 0.75f));
        float value = 0.0f;
        playable->GetFloat(bendID, value);
        EXPECT_EQ(0.75f, value);
        EXPECT_EQ(0u, log.Count());
        // message is the error text expected for the refusal: an unknown name, a trigger addressed
        // as a float, and two values that are not finite.
        struct Case { const char* name; float value; const char* message; };
        const Case cases[] = {
            { "Bent", 0.5f, "Parameter 'Bent' does not exist." },
            { "Go", 0.5f, "Parameter type 'Go' does not match." },
            { "Bend", std::numeric_limits<float>::quiet_NaN(), "Parameter 'Bend' cannot be set to a value that is not a finite number." },
            { "Bend", std::numeric_limits<float>::infinity(), "Parameter 'Bend' cannot be set to a value that is not a finite number." },
        };
        for (const Case& c : cases)
        {
            // A capture for each case starts from zero, so exactly one message per refused call
            // can be required.
            LogCapture one;
            EXPECT_NE(1, animator->SetFloatByName(c.name, c.value)) << c.message;
            EXPECT_EQ(1u, one.Count()) << c.message;
            EXPECT_TRUE(one.Contains(kLogTypeError, c.message)) << c.message;
            // A refused call must leave the 0.75 set earlier in place, also when the name or the
            // type was wrong.
            playable->GetFloat(bendID, value);
            EXPECT_EQ(0.75f, value) << c.message;
        }
        // The largest finite value is a value like any other.
        EXPECT_EQ(1, animator->SetFloatByName("Bend", std::numeric_limits<float>::max()));
    }

    TEST_F(AnimatorBindingTest, TheGraphKeepsUnscaledTimeOnlyInTheUnscaledUpdateMode)
    {
        struct Case
        {
            std::int32_t mode;
            TimeSource source;
        };
        const Case cases[] = { { Animator::kUpdateNormal, kTimeSourceScaledTime }, { Animator::kUpdatePhysics, kTimeSourceScaledTime },
            { Animator::kUpdateUnscaledTime, kTimeSourceUnscaledTime } };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.mode);
            // Each mode gets an object of its own, made inactive, so that the mode is set before
            // activation and before the graph is first bound.
            GameObject& go = MakeObject("timed", nullptr, false);
            Animator* timed = AddAnimator(go);
            ASSERT_NE(nullptr, timed);
            timed->SetUpdateMode(c.mode);
            go.SetActive(true);
            ASSERT_TRUE(timed->EnsureReady());
            ASSERT_NE(nullptr, timed->GetGraph());
            EXPECT_EQ(c.source, timed->GetGraph()->GetTimeSource());
        }
    }

    TEST_F(AnimatorBindingTest, ReleasingADisabledAnimatorDropsItsControllerPlayableUnlessKept)
    {
        const bool keeps[] = { false, true };
        for (bool keep : keeps)
        {
            SCOPED_TRACE(keep);
            animator->SetController(controller);
            // State is kept at first in both cases, so that disabling does not drop the playable.
            // The flag under test is set afterwards, which leaves the release as the step that
            // makes the difference.
            animator->SetKeepAnimatorControllerStateOnDisable(true);
            animator->SetEnabled(true);
            ASSERT_TRUE(animator->EnsureReady());
            // Disabled while keeping its state: the playable stays.
            animator->SetEnabled(false);
            ASSERT_NE(nullptr, animator->GetControllerPlayable());
            animator->SetKeepAnimatorControllerStateOnDisable(keep);
            // A release while disabled (a modified avatar, say).
            ASSERT_TRUE(animator->ReleaseBindings());
            EXPECT_EQ(keep, animator->GetControllerPlayable() != nullptr);
            // The graph outlives the release in both cases and must not be playing, since the
            // Animator is still disabled.
            EXPECT_FALSE(animator->GetGraph()->IsPlaying());
        }
    }

    TEST_F(AnimatorBindingTest, RenderersDrivenByMaterialCurvesAreCollectedOnceAndReleasedOnDeactivation)
    {
        // A context of this test's own with the material-property binding in it.
        DestroyGenericBindingContext();
        GenericBindingContext& context = CreateGenericBindingContext();
        // Registered by address, so it has to outlive both the context and the bindings that refer
        // to it; the order at the end of the test sees to that.
        RendererMaterialAnimationBinding materialBinding;
        RegisterCustomBinding(context, *TypeOf<Renderer>(), Renderer::kMaterialPropertyBindingType, &materialBinding);
        MeshRenderer* armRenderer = static_cast<MeshRenderer*>(::AddComponent(*arm->GetGameObject(), TypeOf<MeshRenderer>()));
        ASSERT_NE(nullptr, armRenderer);
        GameObject& leg = MakeObject("leg", model->QueryComponent<Transform>(), true);
        MeshRenderer* legRenderer = static_cast<MeshRenderer*>(::AddComponent(leg, TypeOf<MeshRenderer>()));
        ASSERT_NE(nullptr, legRenderer);
        AnimationClip& glow = MakeAsset<AnimationClip>("glow");
        AnimationCurve curve(kMemAnimation);
        curve.AddKey(Keyframe(0.0f, 0.0f));
        curve.AddKey(Keyframe(1.0f, 1.0f));
        // Two properties of the arm's renderer, one of the leg's; a plain position curve too.
        glow.AddFloatCurve(curve, core::string("arm"), TypeOf<MeshRenderer>(), core::string("material._Glossiness"));
        glow.AddFloatCurve(curve, core::string("arm"), TypeOf<MeshRenderer>(), core::string("material._Metallic"));
        glow.AddFloatCurve(curve, core::string("leg"), TypeOf<MeshRenderer>(), core::string("material._Glossiness"));
        glow.AddPositionCurve(AnimatorBindingLine(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), core::string("arm"));
        glow.GenerateClipConstant();
        animator->SetController(&MakeOneClipController(glow, "Glow"));
        ASSERT_TRUE(animator->EnsureReady());
        // Three material curves lead to two renderers, since the arm's two properties share one.
        // The position curve adds none. The IDs are copied and sorted because their order is not
        // part of the test.
        std::vector<InstanceID> renderers(animator->GetAnimatedRenderers().begin(), animator->GetAnimatedRenderers().end());
        std::sort(renderers.begin(), renderers.end());
        std::vector<InstanceID> expected{ armRenderer->GetInstanceID(), legRenderer->GetInstanceID() };
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, renderers);

        // Writing the properties gives the renderer a sheet of its own; deactivation drops it.
        animator->RestoreDefaultValues();
        ASSERT_NE(nullptr, armRenderer->GetCustomProperties());
        model->SetActive(false);
        EXPECT_TRUE(animator->GetAnimatedRenderers().empty());
        EXPECT_EQ(nullptr, armRenderer->GetCustomProperties());
        model->SetActive(true);
        // The bindings held this test's binding object: gone before it is.
        ASSERT_TRUE(animator->ReleaseBindings());
        DestroyGenericBindingContext();
        // Leaves a fresh context in place of the one destroyed at the start, without this test's
        // local binding in it.
        CreateGenericBindingContext();
    }

    // While values are being written, the writer still holds the clip bindings. The guard flag
    // must therefore keep both a new output and a direct BindController from replacing them, and
    // the release takes effect once the flag is cleared.
    TEST_F(AnimatorBindingTest, ClipBindingsAreKeptWhileValuesAreBeingWritten)
    {
        animator->SetController(controller);
        ASSERT_TRUE(animator->EnsureReady());
        const CurveBindings* before = animator->GetControllerBindings().m_Bindings;
        // An output bound from inside a write (a script callback, say) frees nothing.
        animator->SetGuardFlag(Animator::kGuardWritingValues, true);
        PlayableGraph& graph = OtherGraph();
        PlayThrough(graph, CreateAnimationClipPlayable(graph, armClip));
        ASSERT_EQ(2u, animator->GetBoundOutputs().size());
        EXPECT_EQ(before, animator->GetControllerBindings().m_Bindings);
        EXPECT_TRUE(animator->IsBound());
        // Two outputs would call for a set of the Animator's own: the controller's stays.
        animator->BindController();
        EXPECT_EQ(controller->GetAnimationSetBindings(), animator->GetControllerBindings().m_ClipSet);
        EXPECT_EQ(nullptr, animator->GetControllerBindings().m_ClipSetDeleter);
        animator->SetGuardFlag(Animator::kGuardWritingValues, false);
        animator->ReleaseClipBindings();
        EXPECT_FALSE(animator->IsBound());
        EXPECT_EQ(nullptr, animator->GetControllerBindings().m_ClipSet);
    }
} // namespace
