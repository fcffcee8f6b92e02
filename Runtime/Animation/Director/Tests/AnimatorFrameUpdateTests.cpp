// The Animator in the director's animation phases: which phases run its prepare and write steps,
// which Animators take part in a step (culling, disabled, forced), one record for an Animator fed
// by two graphs, culling by the renderers below it, root motion applied to the transform or taken
// over by receivers, the target-match fraction, and callbacks that disable or destroy the
// Animator in the middle of a step.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/AnimatorUpdate.h"
#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Director/Core/Tests/DirectorManagerTestSupport.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// What the probes below received, and what they do when they receive it.
struct AnimatorFrameProbeLog
{
    // The two counters and the copied values are written by the probes and read by the tests;
    // handleBuiltin and onMove go the other way.
    int moves = 0;
    int builtins = 0;
    bool handleBuiltin = false;
    // Holds the values of the latest message only, since each one overwrites the last.
    float builtinDelta[3] = {0, 0, 0};
    float builtinRotation[4] = {0, 0, 0, 0};
    // Runs inside the message, in the middle of the Animator's step, and may disable or destroy
    // the Animator that sent it. An empty function means that the probe just counts.
    std::function<void()> onMove;
};
static AnimatorFrameProbeLog& AnimatorFrameProbes()
{
    // One log for the whole process, because the probes are created through AddComponent and have
    // no way to be given a log of their own. It therefore has to be reset between tests, and
    // between cases that count.
    static AnimatorFrameProbeLog s_Log;
    return s_Log;
}

// A component that takes "OnAnimatorMove".
class AnimatorMoveProbe : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(AnimatorMoveProbe, Zolva::Component)
public:
    AnimatorMoveProbe(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass() { REGISTER_MESSAGE_VOID(AnimatorMoveProbe, kOnAnimatorMove, OnAnimatorMove); }
    void OnAnimatorMove()
    {
        // Counted before the callback runs, so a callback that destroys the Animator still leaves
        // its message in the count.
        ++AnimatorFrameProbes().moves;
        if (AnimatorFrameProbes().onMove)
            AnimatorFrameProbes().onMove();
    }
};
ZOLVA_IMPLEMENT_CLASS(AnimatorMoveProbe, 917410, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(AnimatorMoveProbe, "Test");

// A component that takes "OnAnimatorMoveBuiltin" and may say it handled the motion.
class AnimatorBuiltinMoveProbe : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(AnimatorBuiltinMoveProbe, Zolva::Component)
public:
    AnimatorBuiltinMoveProbe(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass()
    {
        REGISTER_MESSAGE_WITH_TYPE(AnimatorBuiltinMoveProbe, kOnAnimatorMoveBuiltin, OnAnimatorMoveBuiltin, &ValueTypeRecord::RootMotionData);
    }
    void OnAnimatorMoveBuiltin(MessageData& data)
    {
        AnimatorFrameProbeLog& log = AnimatorFrameProbes();
        ++log.builtins;
        // delta position float3, rotation quaternion, gravity weight, handled byte (packed).
        unsigned char* record = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(data.data));
        // The record is a packed run of bytes, so the values are copied out and not read through a
        // float pointer. The delta takes bytes 0 to 11, the rotation 12 to 27, the weight 28 to
        // 31, and the handled byte sits at 32.
        std::memcpy(log.builtinDelta, record, sizeof(log.builtinDelta));
        std::memcpy(log.builtinRotation, record + 12, sizeof(log.builtinRotation));
        // The byte is written only to claim the motion. Otherwise it stays as the sender set it,
        // which is how the sender learns that it should move the transform itself.
        if (log.handleBuiltin)
            record[32] = 1;
    }
};
ZOLVA_IMPLEMENT_CLASS(AnimatorBuiltinMoveProbe, 917411, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(AnimatorBuiltinMoveProbe, "Test");

namespace
{
    namespace afumva = movara::animation;
    namespace afumath = movara::math;
    using DirectorManagerTests::g_World;

    class AnimatorFrameUpdateTest : public ObjectOperationsFixture
    {
    protected:
        void SetUp() override
        {
            ObjectOperationsFixture::SetUp();
            // Clears what an earlier test left behind, including an onMove that could refer to
            // objects that no longer exist.
            AnimatorFrameProbes() = AnimatorFrameProbeLog();
            g_World = DirectorManagerTests::TestWorld();
            // The process-wide manager first; the test's own manager then runs the phases.
            DirectorUpdateManager::Get();
            manager = new DirectorUpdateManager(&DirectorManagerTests::kTestEnvironment);
            // These two callbacks connect the director's animation phases with the Animator: the
            // first is run to prepare, the second to write.
            SetAnimationOutputCallbacks(&Animator::PrepareCallback, &Animator::WriteCallback);
            // The clip must exist before MakeController, which puts it into the controller's clip
            // list.
            clip = &MakeAsset<AnimationClip>("clip");
            controller = &MakeController();
        }
        // Makes a controller with one layer and one state that plays clip 0. The text is parsed
        // into a form, written to bytes and handed over as the controller's data, so every call
        // gives an independent asset, which a test may destroy without touching the shared one.
        AnimatorStateController& MakeController()
        {
            AnimatorStateController& made = MakeAsset<AnimatorStateController>("controller");
            dynamic_array<PPtr<AnimationClip> > clips(kMemAnimation);
            clips.push_back(PPtr<AnimationClip>(clip));
            made.SetAnimationClips(clips);
            controllerform::Form form;
            std::string error;
            EXPECT_TRUE(controllerform::ParseFormText("clips 1\nlayer L\nstate Grow\nclip 0\n", form, error)) << error;
            std::vector<std::uint8_t> bytes;
            controllerform::WriteForm(form, bytes);
            made.SetForm(bytes);
            return made;
        }
        // Takes the fixture down in an order that matters: first the log, so that no callback with
        // stale captures is left; then the objects, whose destruction may queue graph commands;
        // then the queue; and last the manager that applies it.
        void TearDown() override
        {
            AnimatorFrameProbes() = AnimatorFrameProbeLog();
            ObjectOperationsFixture::TearDown();
            // Loops because applying one batch may queue further commands. The queue has to be
            // empty before the manager is deleted.
            while (HasQueuedGraphCommands())
                manager->ApplyCommands();
            delete manager;
        }

        // The update mode is set before the graph plays (a playing graph keeps its phase).
        Animator& MakeAnimator(GameObject& go, std::int32_t updateMode = Animator::kUpdateNormal)
        {
            Animator* animator = static_cast<Animator*>(::AddComponent(go, TypeOf<Animator>()));
            EXPECT_NE(nullptr, animator);
            animator->SetController(controller);
            if (animator->GetGraph() != nullptr && animator->GetGraph()->IsPlaying())
            {
                // Stop only queues a command, so the queue is applied at once; otherwise the graph
                // would still be playing when the mode is set.
                Stop(*animator->GetGraph());
                manager->ApplyCommands();
            }
            animator->SetUpdateMode(updateMode);
            if (animator->GetGraph() != nullptr)
                Play(*animator->GetGraph());
            // Applies the queued Play, so the next phase that runs already finds the graph
            // playing.
            manager->ApplyCommands();
            return *animator;
        }

        // One frame of the director: the fixed phases, then the frame's.
        void Frame(float dt)
        {
            // All four deltas get the same value, so an Animator advances by dt whichever clock
            // its update mode follows.
            g_World.delta = g_World.unscaledDelta = dt;
            g_World.fixedDelta = g_World.fixedUnscaledDelta = dt;
            manager->ApplyCommands();
            manager->FixedSampleTime();
            manager->RunPhase(kDirectorPhaseFixedUpdate);
            manager->RunPhase(kDirectorPhaseFixedUpdatePostPhysics);
            manager->SampleTime();
            for (int phase = kDirectorPhaseUpdate; phase < kDirectorPhaseCount; ++phase)
                manager->RunPhase(phase);
        }

        // Gives the Animator's live avatar memory, not a copy, so tests can both read its state
        // and set it. It belongs to the Animator and must not be used after that is destroyed.
        static afumva::AvatarMemory* MemoryOf(Animator& animator)
        {
            return static_cast<afumva::AvatarMemory*>(animator.GetAvatarDataForRecording().m_AvatarMemory);
        }
        static afumva::AvatarInput* InputOf(Animator& animator)
        {
            return static_cast<afumva::AvatarInput*>(animator.GetAvatarDataForRecording().m_AvatarInput);
        }

        DirectorUpdateManager* manager = nullptr;
        AnimationClip* clip = nullptr;
        AnimatorStateController* controller = nullptr;
    };

    TEST_F(AnimatorFrameUpdateTest, EachUpdateModePreparesAndWritesInItsOwnPhases)
    {
        struct Case
        {
            std::int32_t mode;
            int preparePhase;
            int writePhase;
        };
        // Normal and unscaled time share their phases and differ only in the clock, while the
        // physics mode is prepared and written in the two fixed phases.
        const Case cases[] = {
            {Animator::kUpdateNormal, kDirectorPhaseAnimationBegin, kDirectorPhaseAnimationEnd},
            {Animator::kUpdatePhysics, kDirectorPhaseFixedUpdate, kDirectorPhaseFixedUpdatePostPhysics},
            {Animator::kUpdateUnscaledTime, kDirectorPhaseAnimationBegin, kDirectorPhaseAnimationEnd},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.mode);
            GameObject& go = MakeObject("walker");
            Animator& animator = MakeAnimator(go, c.mode);
            // Playing alone does not bind; the first prepare step does.
            EXPECT_FALSE(animator.IsBoundForUpdate());
            // The first frame after play has no time: it binds, and writes nothing off.
            Frame(0.0f);
            ASSERT_TRUE(animator.IsBoundForUpdate());
            EXPECT_TRUE(MemoryOf(animator)->m_FirstEval);
            // The second frame is run by hand and not through Frame, because the state has to be
            // inspected after each single phase. Both clocks are sampled up front, so the loop can
            // simply count through the phases.
            g_World.delta = g_World.unscaledDelta = g_World.fixedDelta = g_World.fixedUnscaledDelta = 0.02f;
            manager->ApplyCommands();
            manager->FixedSampleTime();
            manager->SampleTime();
            for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
            {
                manager->RunPhase(phase);
                // Before its prepare phase the Animator still shows the delta of 0 from the first
                // frame. A value of 0.02 here would mean that it was prepared too early.
                if (phase < c.preparePhase)
                {
                    EXPECT_EQ(0.0f, InputOf(animator)->m_DeltaTime) << phase;
                }
                if (phase == c.preparePhase)
                {
                    // Prepared: bound, the frame's delta handed to the avatar, the controller's
                    // first evaluation over, the avatar not yet written.
                    ASSERT_TRUE(animator.IsBoundForUpdate()) << phase;
                    EXPECT_FLOAT_EQ(0.02f, InputOf(animator)->m_DeltaTime);
                    EXPECT_EQ(2u, animator.GetControllerPlayable()->GetMemory().m_ControllerMemory->m_FirstEval);
                    EXPECT_TRUE(MemoryOf(animator)->m_FirstEval);
                }
                // The flag was still set after the prepare phase, so finding it cleared here
                // places the write between the two phases, this one included.
                if (phase == c.writePhase)
                {
                    EXPECT_FALSE(MemoryOf(animator)->m_FirstEval) << "written in phase " << phase;
                }
            }
            // The object goes before the next case starts, so each mode is tested with one
            // Animator in the manager.
            DestroyObjectHighLevel(&go);
            manager->ApplyCommands();
        }
    }

    // Two outputs stay in the record, a third moves them all to an array: at the limit and one
    // past, the order holds whether an output goes in front (the Animator's own controller) or
    // behind.
    TEST(AnimatorRecordOutputsTest, TheOrderHoldsAtTheInlineLimitAndPastIt)
    {
        // The weight serves only as a label here, which lets the order of the entries be read back
        // as a list of numbers.
        auto output = [](float weight) {
            AnimatorUpdateOutput entry;
            entry.weight = weight;
            return entry;
        };
        auto weights = [](const AnimatorRecordOutputs& outputs) {
            std::vector<float> seen;
            for (const AnimatorUpdateOutput& entry : outputs)
                seen.push_back(entry.weight);
            // Compares the number of entries the iteration visits with the reported size, which
            // could drift apart when the entries move to the array.
            EXPECT_EQ(seen.size(), outputs.size());
            return seen;
        };
        AnimatorRecordOutputs outputs(kMemTempAlloc);
        EXPECT_TRUE(outputs.empty());
        // Fills the record to its limit of two from both ends: 2 goes behind, then 1 in front,
        // giving 1, 2.
        outputs.push_back(output(2));
        outputs.push_front(output(1));
        EXPECT_EQ((std::vector<float>{1, 2}), weights(outputs));
        // The third entry goes in front and also forces the move to the array, so the two older
        // entries must end up behind it in their old order.
        outputs.push_front(output(0));
        EXPECT_EQ((std::vector<float>{0, 1, 2}), weights(outputs));
        // Adds behind once the array is in use, after which the index operator below must read
        // from the array too.
        outputs.push_back(output(3));
        EXPECT_EQ((std::vector<float>{0, 1, 2, 3}), weights(outputs));
        EXPECT_EQ(3.0f, outputs[3].weight);

        // The same limit is crossed once more, this time by an entry added at the end.
        AnimatorRecordOutputs behind(kMemTempAlloc);
        for (int n = 0; n < 3; ++n)
            behind.push_back(output(float(n)));
        EXPECT_EQ((std::vector<float>{0, 1, 2}), weights(behind));
    }

    // A playable deep in the controller's tree that asks for a rebind gets its bindings back in
    // the next prepare step, and the flags are cleared with it: a flag left on the top playable
    // rebound (and reallocated) the tree every frame from then on.
    TEST_F(AnimatorFrameUpdateTest, ARebindRequestBelowTheControllerRebindsTheTreeOnceAndClearsTheFlags)
    {
        GameObject& go = MakeObject("walker");
        Animator& animator = MakeAnimator(go);
        // The first frame binds the tree and the second runs on it, so the flags checked next are
        // those of a settled Animator.
        Frame(0.1f);
        Frame(0.1f);
        // This local hides the fixture's controller member: it is the playable in the graph, not
        // the asset.
        AnimatorControllerPlayable* controller = animator.GetControllerPlayable();
        ASSERT_NE(nullptr, controller);
        EXPECT_FALSE(controller->GetRebindNeeded());
        EXPECT_FALSE(controller->GetDescendantNeedsRebind());
        dynamic_array<AnimationClipPlayable*> clips(kMemTempAlloc);
        controller->CollectClipPlayables(clips);
        ASSERT_FALSE(clips.empty());
        AnimationClipPlayable& deep = *clips[0];
        EXPECT_TRUE(deep.IsBound());
        // Puts the clip playable into the state a rebind request leaves: no bindings and a raised
        // flag. MarkRebind must also be noticed at the top, since the controller is where the next
        // prepare step learns of it.
        deep.ReleaseBindings();
        MarkRebind(deep);
        EXPECT_TRUE(controller->GetDescendantNeedsRebind());
        Frame(0.1f);
        EXPECT_TRUE(deep.IsBound());
        EXPECT_FALSE(deep.GetRebindNeeded());
        EXPECT_FALSE(controller->GetDescendantNeedsRebind());
        EXPECT_TRUE(controller->IsBound());
        // A further frame without a new request must leave the flag down, which shows that the
        // rebind happened once and does not repeat.
        Frame(0.1f);
        EXPECT_FALSE(controller->GetDescendantNeedsRebind());
    }

    TEST_F(AnimatorFrameUpdateTest, CullingDisablingAndForcingDecideWhoTakesPartInEachStep)
    {
        struct Case
        {
            const char* name;
            std::int32_t culling;
            // Written straight into the avatar's memory. When true, the Animator counts as never
            // evaluated, which lets it be prepared once even though it is culled.
            bool firstEval;
            bool enabled;
            // Passed to both collecting calls; it brings in an Animator that is disabled.
            bool force;
            // The expected number of records in each step, 0 or 1, as there is a single Animator.
            // Out of view, culling transforms skips only the write, while culling everything skips
            // both steps once the first evaluation is over.
            size_t prepared;
            size_t written;
        };
        const Case cases[] = {
            {"always animate", Animator::kCullNone, false, true, false, 1, 1},
            {"cull transforms, out of view", Animator::kCullTransforms, false, true, false, 1, 0},
            {"cull all, out of view, never evaluated", Animator::kCullAll, true, true, false, 1, 0},
            {"cull all, out of view, evaluated before", Animator::kCullAll, false, true, false, 0, 0},
            {"disabled", Animator::kCullNone, false, false, false, 0, 0},
            {"disabled but forced", Animator::kCullNone, false, false, true, 1, 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GameObject& go = MakeObject("culled");
            Animator& animator = MakeAnimator(go);
            // The controller playable stays the output's source while disabled.
            animator.SetKeepAnimatorControllerStateOnDisable(true);
            animator.SetCullingMode(c.culling);
            // Binds without running a frame, because the avatar memory changed on the next line
            // has to exist. The object has no renderer, so with culling on it counts as out of
            // view.
            ASSERT_TRUE(animator.EnsureBoundForUpdate());
            MemoryOf(animator)->m_FirstEval = c.firstEval;
            AnimationPlayableOutput* own = animator.GetOutput();
            if (!c.enabled)
            {
                animator.SetEnabled(false);
                // Bound again after disabling, and the flag is set again with it, so that the
                // enabled state is the only thing that differs from the first case.
                ASSERT_TRUE(animator.EnsureBoundForUpdate());
                MemoryOf(animator)->m_FirstEval = c.firstEval;
            }
            PlayableOutput* outputs[] = {own};
            dynamic_array<AnimatorUpdateRecord> prepare(kMemTempAlloc), write(kMemTempAlloc), ik(kMemTempAlloc);
            // The same output is collected twice, first for the prepare step and then for the
            // write step, as the fifth argument tells. Only the write call takes a list for the ik
            // records, and no case here may put anything in it.
            Animator::CollectUpdateRecords(outputs, 1, prepare, nullptr, true, c.force);
            Animator::CollectUpdateRecords(outputs, 1, write, &ik, false, c.force);
            EXPECT_EQ(c.prepared, prepare.size());
            EXPECT_EQ(c.written, write.size());
            EXPECT_TRUE(ik.empty());
            DestroyObjectHighLevel(&go);
            manager->ApplyCommands();
        }
    }

    TEST_F(AnimatorFrameUpdateTest, AnAnimatorFedByTwoGraphsGetsOneRecordWithItsOwnControllerFirst)
    {
        GameObject& go = MakeObject("shared");
        Animator& animator = MakeAnimator(go);
        PlayableGraph* other = CreateGraph("other");
        AnimationClipPlayable* clipPlayable = CreateAnimationClipPlayable(*other, clip);
        AnimationPlayableOutput* second = CreateAnimationPlayableOutput(*other);
        second->SetSourcePlayable(clipPlayable);
        // Setting the target is enough to register the output with the Animator, as the count of
        // two below shows. The weight of 0.5 differs from the 1 of its own output, so the two
        // entries cannot be confused.
        second->SetTarget(&animator);
        second->SetWeight(0.5f);
        ASSERT_EQ(2u, animator.GetBoundOutputs().size());
        // The other graph's output comes first in the list.
        PlayableOutput* outputs[] = {second, animator.GetOutput()};
        dynamic_array<AnimatorUpdateRecord> records(kMemTempAlloc);
        Animator::CollectUpdateRecords(outputs, 2, records, nullptr, true, false);
        // Both outputs have the same target, so they are merged into one record. Two records would
        // make the Animator take the step twice.
        ASSERT_EQ(1u, records.size());
        ASSERT_EQ(2u, records[0].outputs.size());
        // The Animator's own controller stands first although its output was second in the list,
        // so the order in the record does not depend on the order of the graphs.
        EXPECT_EQ(static_cast<AnimationPlayable*>(animator.GetControllerPlayable()), records[0].outputs[0].playable);
        EXPECT_EQ(1.0f, records[0].outputs[0].weight);
        EXPECT_EQ(static_cast<AnimationPlayable*>(clipPlayable), records[0].outputs[1].playable);
        EXPECT_EQ(0.5f, records[0].outputs[1].weight);
        EXPECT_EQ(&animator, records[0].animator);
        // An output without source, or whose target is no Animator, is ignored.
        AnimationPlayableOutput* empty = CreateAnimationPlayableOutput(*other);
        AnimationPlayableOutput* stray = CreateAnimationPlayableOutput(*other);
        stray->SetSourcePlayable(CreateAnimationClipPlayable(*other, clip));
        PlayableOutput* ignored[] = {empty, stray};
        dynamic_array<AnimatorUpdateRecord> none(kMemTempAlloc);
        Animator::CollectUpdateRecords(ignored, 2, none, nullptr, true, false);
        EXPECT_TRUE(none.empty());
        // Detaches the output from the Animator before its graph is destroyed, so the Animator is
        // not left with an output of a graph that is gone.
        second->SetTarget(nullptr);
        Destroy(GetHandle(*other));
        manager->ApplyCommands();
    }

    TEST_F(AnimatorFrameUpdateTest, RenderersBelowTheAnimatorDecideWhetherItIsInView)
    {
        GameObject& root = MakeObject("root");
        GameObject& arm = MakeObject("arm", root.QueryComponent<Transform>());
        GameObject& hand = MakeObject("hand", arm.QueryComponent<Transform>());
        GameObject& leg = MakeObject("leg", root.QueryComponent<Transform>());
        // The renderers are added in the order hand, leg, arm, which differs from the order in the
        // hierarchy. A list that followed creation would fail the checks below.
        MeshRenderer& handRenderer = AddComponent<MeshRenderer>(hand);
        MeshRenderer& legRenderer = AddComponent<MeshRenderer>(leg);
        MeshRenderer& armRenderer = AddComponent<MeshRenderer>(arm);
        Animator& animator = MakeAnimator(root);

        // Without culling the Animator counts as in view whatever the renderers do, so it does not
        // gather any.
        animator.SetCullingMode(Animator::kCullNone);
        EXPECT_TRUE(animator.IsInView());
        EXPECT_TRUE(animator.GetCullingRenderers().empty());

        animator.SetCullingMode(Animator::kCullTransforms);
        // Parents before children, depth first.
        const dynamic_array<InstanceID>& listed = animator.GetCullingRenderers();
        ASSERT_EQ(3u, listed.size());
        EXPECT_EQ(armRenderer.GetInstanceID(), listed[0]);
        EXPECT_EQ(handRenderer.GetInstanceID(), listed[1]);
        EXPECT_EQ(legRenderer.GetInstanceID(), listed[2]);
        // None of the three has been reported visible so far. One visible renderer is enough to
        // change that, and the hand is two levels down.
        EXPECT_FALSE(animator.IsInView());

        handRenderer.BecameVisible();
        EXPECT_TRUE(animator.IsInView());
        handRenderer.BecameInvisible();
        EXPECT_FALSE(animator.IsInView());

        // A destroyed renderer leaves the list, the last entry taking its place.
        DestroyObjectHighLevel(&armRenderer);
        // The list was arm, hand, leg. With the arm gone the leg moves to the front and the hand
        // stays, so the order of parents before children no longer holds after a removal.
        ASSERT_EQ(2u, animator.GetCullingRenderers().size());
        EXPECT_EQ(legRenderer.GetInstanceID(), animator.GetCullingRenderers()[0]);
        EXPECT_EQ(handRenderer.GetInstanceID(), animator.GetCullingRenderers()[1]);

        // Destroying the Animator leaves no callback on the renderers.
        DestroyObjectHighLevel(&animator);
        // The callback is registered with the Animator's address, so one left behind would call
        // into a destroyed object. Making the renderer visible right afterwards would run it.
        EXPECT_FALSE(EventManager::HasCallback(handRenderer, &Animator::OnRendererEvent, &animator));
        handRenderer.BecameVisible();
    }

    TEST_F(AnimatorFrameUpdateTest, CullingEverythingPausesTheSourcesUntilARendererComesIntoView)
    {
        GameObject& root = MakeObject("root");
        GameObject& body = MakeObject("body", root.QueryComponent<Transform>());
        MeshRenderer& renderer = AddComponent<MeshRenderer>(body);
        Animator& animator = MakeAnimator(root);
        Playable* source = animator.GetOutput()->GetSourcePlayable();
        ASSERT_NE(nullptr, source);
        // Gives the source a delay, so the check below can tell that pausing also clears it. A
        // delay that was kept would go on counting against a source that is paused.
        source->SetDelay(0.5);
        // The renderer has not been visible yet, so switching to this mode pauses the source at
        // once, without waiting for an event.
        animator.SetCullingMode(Animator::kCullAll);
        EXPECT_EQ(kPlayableStatePaused, source->GetPlayState());
        EXPECT_EQ(0.0, source->GetDelay());
        renderer.BecameVisible();
        EXPECT_EQ(kPlayableStatePlaying, source->GetPlayState());
        renderer.BecameInvisible();
        EXPECT_EQ(kPlayableStatePaused, source->GetPlayState());
        // Culling only the transforms never pauses.
        animator.SetCullingMode(Animator::kCullTransforms);
        EXPECT_FALSE(animator.IsInView());
        EXPECT_EQ(kPlayableStatePlaying, source->GetPlayState());
    }

    struct RootMotionCase
    {
        const char* name;
        bool applyRootMotion;
        // The motion handed to the Animator for the frame. If both velocities are exactly zero,
        // the transform is left alone even though the avatar's position differs from it.
        afumath::float3 velocity;
        afumath::float3 angularVelocity;
        bool moveReceiver;
        bool builtinReceiver;
        bool builtinHandles;
        // The expected outcome: true when the transform must end up at the avatar's position,
        // false when it must stay where it was.
        bool moved;
        // Only the two rows with a position that is not finite set this; the others keep 4, which
        // the checks below rely on.
        float avatarX = 4.0f;
    };

    TEST_F(AnimatorFrameUpdateTest, BuiltinRootMotionMovesTheTransformUnlessNothingMovedOrAReceiverTookIt)
    {
        const afumath::float3 zero = afumath::MakeFloat3(0, 0, 0);
        const afumath::float3 one = afumath::MakeFloat3(1, 0, 0);
        const RootMotionCase cases[] = {
            {"moving", true, one, zero, false, false, false, true},
            {"turning only", true, zero, afumath::MakeFloat3(0, 0.5f, 0), false, false, false, true},
            {"exactly still", true, zero, zero, false, false, false, false},
            {"root motion off", false, one, zero, false, false, false, false},
            {"script takes over", true, one, zero, true, false, false, false},
            {"builtin receiver leaves it", true, one, zero, false, true, false, true},
            {"builtin receiver handles it", true, one, zero, false, true, true, false},
            {"non-finite avatar position", true, one, zero, false, false, false, false, std::nanf("")},
            {"infinite avatar position", true, one, zero, false, false, false, false, INFINITY},
        };
        for (const RootMotionCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimatorFrameProbes() = AnimatorFrameProbeLog();
            AnimatorFrameProbes().handleBuiltin = c.builtinHandles;
            GameObject& parent = MakeObject("parent");
            // The parent stands away from the origin, so that world and local positions differ and
            // a mix-up of the two shows.
            parent.QueryComponent<Transform>()->SetPosition(Vector3f(10, 0, 0));
            GameObject& go = MakeObject("mover", parent.QueryComponent<Transform>());
            Animator& animator = MakeAnimator(go);
            if (c.moveReceiver)
                AddComponent<AnimatorMoveProbe>(go);
            if (c.builtinReceiver)
                AddComponent<AnimatorBuiltinMoveProbe>(go);
            animator.SetApplyRootMotion(c.applyRootMotion);
            PlayableOutput* outputs[] = {animator.GetOutput()};
            dynamic_array<AnimatorUpdateRecord> records(kMemTempAlloc);
            // ApplyRootMotion works on a record, so one is collected here as the prepare step
            // would do it, without running a frame.
            Animator::CollectUpdateRecords(outputs, 1, records, nullptr, true, false);
            ASSERT_EQ(1u, records.size());
            // Where the motion took the avatar: (4, 5, 6), a quarter turn about y (not normalized).
            afumva::AvatarMemory& memory = *MemoryOf(animator);
            const float h = std::sqrt(0.5f);
            memory.m_AvatarX.t = afumath::MakeFloat3(c.avatarX, 5, 6);
            // The quaternion has length 2, not 1: h is about 0.7071, so y and w are about 1.414.
            // The transform and the message must both show the normalized value, 0.7071.
            memory.m_AvatarX.q = afumath::float4{0, 2 * h, 0, 2 * h};
            animator.SetFrameMotion(c.velocity, c.angularVelocity);
            animator.ApplyRootMotion(records[0]);

            Transform& transform = *go.QueryComponent<Transform>();
            const Vector3f position = transform.GetPosition();
            const Quaternionf rotation = transform.GetRotation();
            if (c.moved)
            {
                EXPECT_NEAR(4.0f, position.x, 1e-5f);
                EXPECT_NEAR(5.0f, position.y, 1e-5f);
                EXPECT_NEAR(6.0f, position.z, 1e-5f);
                EXPECT_NEAR(h, rotation.y, 1e-5f);
                EXPECT_NEAR(h, rotation.w, 1e-5f);
                // World x is 4 below a parent at 10, so local x must be 4 - 10 = -6.
                EXPECT_NEAR(-6.0f, transform.GetLocalPosition().x, 1e-5f);
            }
            else
            {
                // An object that was not moved still sits at its parent's position with no turn.
                // The rows with a non-finite position land here too, so no part of such a motion
                // may reach the transform.
                EXPECT_NEAR(10.0f, position.x, 1e-6f);
                EXPECT_EQ(0.0f, position.y);
                EXPECT_EQ(1.0f, rotation.w);
            }
            // A receiver is told exactly once per pass. This also covers the rows without a probe,
            // where the count must stay 0.
            EXPECT_EQ(c.moveReceiver ? 1 : 0, AnimatorFrameProbes().moves);
            EXPECT_EQ(c.builtinReceiver ? 1 : 0, AnimatorFrameProbes().builtins);
            if (c.builtinReceiver)
            {
                // The record carries the root rotation normalized.
                EXPECT_NEAR(h, AnimatorFrameProbes().builtinRotation[1], 1e-6f);
                EXPECT_NEAR(h, AnimatorFrameProbes().builtinRotation[3], 1e-6f);
                EXPECT_EQ(0.0f, AnimatorFrameProbes().builtinDelta[0]);
            }
            // The flag marks a running root motion pass and must be down again afterwards, also
            // when a receiver took the motion over.
            EXPECT_EQ(0u, animator.GetGuardFlags() & Animator::kGuardRootMotionPass);
            DestroyObjectHighLevel(&parent);
            manager->ApplyCommands();
        }
    }

    TEST_F(AnimatorFrameUpdateTest, TheMatchFractionSpreadsTheRemainingCorrectionOverTheFramesLeft)
    {
        struct Case
        {
            bool ending;
            // The normalized time after this frame's step, which is why the formula takes dt / L
            // off again to find where the frame began.
            float n;
            float length;
            float dt;
            float target;
            float expected;
        };
        // r = max(E - (n - dt / L), 0); f = (dt / L) / r, 1 when r is 0, clamped to [0, 1].
        const Case cases[] = {
            {true, 0.3f, 2.0f, 0.1f, 0.8f, 1.0f},    // the match must end: all of it now
            {false, 0.3f, 2.0f, 0.1f, 0.8f, 0.05f / 0.55f},
            {false, 0.8f, 1.0f, 0.1f, 0.8f, 1.0f},   // reaching the target time: r = dt / L
            {false, 0.85f, 1.0f, 0.1f, 0.8f, 1.0f},  // one step past: clamped
            {false, 0.9f, 1.0f, 0.1f, 0.8f, 1.0f},   // r exactly 0
            {false, 1.0f, 1.0f, 0.1f, 0.8f, 1.0f},   // r below 0 reads as 0
            {false, 0.5f, 1.0f, 0.0f, 0.8f, 0.0f},   // a frame without time does nothing
        };
        for (const Case& c : cases)
        {
            // For the second row the step is 0.1 / 2 = 0.05 and r is 0.8 - (0.3 - 0.05) = 0.55, so
            // about 0.09 of the correction is made in this frame.
            const float step = c.dt / c.length;
            const float r = std::max(c.target - (c.n - step), 0.0f);
            // The test for r == 0 comes before the division, so there is no dividing by zero. If
            // rounding leaves a tiny r where 0 is meant, the quotient is large and the clamp gives
            // 1 as well.
            const float own = c.ending || r == 0.0f ? 1.0f : std::min(std::max(step / r, 0.0f), 1.0f);
            // Checks the table against the formula first, so a failure here points at the table
            // and a failure on the next line at the Animator.
            EXPECT_NEAR(own, c.expected, 1e-6f);
            EXPECT_NEAR(c.expected, Animator::ComputeMatchFraction(c.ending, c.n, c.length, c.dt, c.target), 1e-6f) << c.n;
        }
        // A time that is not a number must give 0, no correction, and not pass on into the pose.
        EXPECT_EQ(0.0f, Animator::ComputeMatchFraction(false, std::nanf(""), 1.0f, 0.1f, 0.8f));
    }

    TEST_F(AnimatorFrameUpdateTest, AMoveCallbackThatDisablesOrDestroysTheAnimatorEndsItsPartOfTheFrame)
    {
        enum What { kDisable, kDestroy, kDestroyController };
        struct Case
        {
            const char* name;
            What what;
        };
        const Case cases[] = {{"disables", kDisable}, {"destroys", kDestroy}, {"destroys the controller", kDestroyController}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimatorFrameProbes() = AnimatorFrameProbeLog();
            GameObject& go = MakeObject("fragile");
            // Each case gets its own controller, since one of them destroys it and the fixture's
            // controller has to survive for the others.
            AnimatorStateController& own = MakeController();
            AnimatorStateController* saved = controller;
            // MakeAnimator reads the member, so it is swapped for the length of that one call and
            // then put back.
            controller = &own;
            Animator& animator = MakeAnimator(go);
            controller = saved;
            AddComponent<AnimatorMoveProbe>(go);
            // Taken now because the Animator may be gone after the frame, and its id can still be
            // looked up then.
            const InstanceID id = animator.GetInstanceID();
            Animator* target = &animator;
            AnimatorStateController* doomed = &own;
            // The callback holds plain pointers and a reference to the loop's case, so it must not
            // run or be kept beyond this round of the loop.
            AnimatorFrameProbes().onMove = [target, doomed, &c]() {
                if (c.what == kDestroy)
                    DestroyObjectHighLevel(target);
                else if (c.what == kDestroyController)
                    DestroyObjectHighLevel(doomed);
                else
                    target->SetEnabled(false);
            };
            // The message is sent from within this frame, so the Animator is disabled or destroyed
            // while its own step is still running.
            Frame(0.02f);
            manager->ApplyCommands();
            EXPECT_EQ(1, AnimatorFrameProbes().moves);
            // The callback is dropped before another frame runs, because its targets may no longer
            // exist.
            AnimatorFrameProbes().onMove = nullptr;
            if (c.what == kDestroy)
            {
                EXPECT_FALSE(IsAlive(id));
            }
            else
            {
                // Only the disabled Animator is required to be unbound; for the destroyed
                // controller the condition is always met. The guard flags must be down in both
                // cases, though the pass was cut short.
                EXPECT_FALSE(animator.IsBoundForUpdate() && c.what == kDisable);
                EXPECT_EQ(0u, animator.GetGuardFlags());
            }
            // Later frames leave it out (without a controller its output has no source).
            Frame(0.02f);
            // The count of 1 has to stay as it is: the probe is still on the object, so a second
            // message would mean that the Animator took part again.
            EXPECT_EQ(1, AnimatorFrameProbes().moves);
            if (c.what == kDestroyController)
            {
                EXPECT_EQ(nullptr, animator.GetController());
                EXPECT_EQ(nullptr, animator.GetControllerPlayable());
            }
            DestroyObjectHighLevel(&go);
            manager->ApplyCommands();
        }
    }
    std::vector<std::string>& AnimatorFrameDestroyedGraphs()
    {
        // Holds names and not graphs, because the graph recorded here is about to be destroyed and
        // the test reads the list afterwards.
        static std::vector<std::string> s_Names;
        return s_Names;
    }
    void AnimatorFrameRecordDestroy(PlayableGraph& graph, GraphCommandKind kind)
    {
        // The queue also carries other commands, such as the stop from disabling, and these are
        // left out of the list.
        if (kind == kGraphCommandDestroy)
            AnimatorFrameDestroyedGraphs().push_back(graph.GetName().c_str());
    }

    TEST_F(AnimatorFrameUpdateTest, DestroyingAPlayingAnimatorLeavesItsGraphToTheQueuedCommands)
    {
        // Disabling on the way out queues the graph's stop: the graph must outlive that command.
        GameObject& go = MakeObject("Doomed");
        Animator& animator = MakeAnimator(go);
        ASSERT_TRUE(animator.GetGraph()->IsPlaying());
        Frame(0.02f);
        // The list is shared by the whole process, so it is emptied before the observer starts to
        // fill it.
        AnimatorFrameDestroyedGraphs().clear();
        SetGraphCommandObserver(&AnimatorFrameRecordDestroy);
        DestroyObjectHighLevel(&go);
        // Right after the object is destroyed the graph's commands are still waiting, so the graph
        // has to be alive at this point. A single ApplyCommands must then stop it and destroy it.
        EXPECT_TRUE(HasQueuedGraphCommands());
        manager->ApplyCommands();
        // The observer is process-wide, so it is taken off before the first ASSERT, which could
        // leave the test early with it still in place.
        SetGraphCommandObserver(nullptr);
        ASSERT_EQ(1u, AnimatorFrameDestroyedGraphs().size());
        EXPECT_EQ("Doomed.Animator", AnimatorFrameDestroyedGraphs()[0]);
        EXPECT_FALSE(HasQueuedGraphCommands());
        // Runs all the phases once more, so that anything in the manager still referring to the
        // destroyed graph or Animator would be touched here.
        Frame(0.02f);
    }
    TEST_F(AnimatorFrameUpdateTest, ManyAnimatorsArePreparedAndWrittenOnWorkerJobs)
    {
        // Remembers whether this test made the job system, so that it shuts down only what it
        // created and leaves one that was already running.
        const bool created = !IsJobSystemCreated();
        if (created)
            CreateJobSystem();
        // Two share a hierarchy (one write job, in list order); the others have their own.
        GameObject& shared = MakeObject("shared");
        std::vector<Animator*> animators;
        animators.push_back(&MakeAnimator(shared));
        animators.push_back(&MakeAnimator(MakeObject("child", shared.QueryComponent<Transform>())));
        for (int i = 0; i < 10; ++i)
            animators.push_back(&MakeAnimator(MakeObject("solo")));
        // The first frame binds all twelve Animators without advancing time. The second then has
        // to prepare and write each of them, which the loop checks by delta, first-evaluation flag
        // and guard flags.
        Frame(0.0f);
        Frame(0.02f);
        for (Animator* animator : animators)
        {
            ASSERT_TRUE(animator->IsBoundForUpdate());
            EXPECT_FLOAT_EQ(0.02f, InputOf(*animator)->m_DeltaTime);
            EXPECT_FALSE(MemoryOf(*animator)->m_FirstEval);
            EXPECT_EQ(0u, animator->GetGuardFlags());
        }
        if (created)
        {
            // The job system is stopped before it is destroyed, after the checks have read what
            // its jobs produced.
            StopJobSystem();
            DestroyJobSystem();
        }
    }
} // namespace
