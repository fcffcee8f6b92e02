// The Animator component's fields, reset, stored form (with the version 1 physics flag), its
// graph, output and controller playable over disable and enable, the guards and what destroying
// it leaves behind.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Director/Core/AnimationPlayableOutput.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
    // The stored form of an older Animator: version 1 kept a physics flag for the update mode.
    struct AnimatorVersionOneData
    {
        // The members stand in the order they are stored. The culling and update modes are plain
        // integers, not the Animator's enums, so a test can store whatever value it likes.
        PPtr<GameObject> gameObject;
        std::uint8_t enabled = 1;
        PPtr<Avatar> avatar;
        PPtr<RuntimeAnimatorController> controller;
        std::int32_t culling = 1;
        // Chooses whether the physics entry exists at all; it is never stored itself. With it
        // false, a reader meets a version 1 form that has no flag, which differs from a flag
        // stored as false.
        bool withPhysics = true;
        bool physics = true;

        template<class T>
        void Transfer(T& transfer)
        {
            // The version travels with the data and the type tree, and tells the reader that this
            // is the older layout, with a flag where later forms hold an update mode.
            transfer.SetVersion(1);
            transfer.Transfer(gameObject, "m_GameObject");
            transfer.Transfer(enabled, "m_Enabled");
            // The enabled flag takes one byte, so padding follows to bring the next reference back
            // to a four-byte boundary.
            transfer.Align();
            transfer.Transfer(avatar, "m_Avatar");
            transfer.Transfer(controller, "m_Controller");
            transfer.Transfer(culling, "m_CullingMode");
            // The same routine writes the bytes and builds the type tree, so leaving the entry out
            // here removes it from both and they still agree.
            if (withPhysics)
                transfer.Transfer(physics, "m_AnimatePhysics");
            transfer.Align();
        }
    };

    // The version 3 form with chosen culling and update modes.
    struct AnimatorModesData
    {
        PPtr<GameObject> gameObject;
        std::uint8_t enabled = 1;
        PPtr<Avatar> avatar;
        PPtr<RuntimeAnimatorController> controller;
        std::int32_t culling = 0;
        std::int32_t update = 0;

        template<class T>
        void Transfer(T& transfer)
        {
            // This form is read back without a type tree, so fields are found by position, not by
            // name. Order, widths and each Align must match what the Animator itself reads at
            // version 3, or every later value shifts.
            transfer.SetVersion(3);
            transfer.Transfer(gameObject, "m_GameObject");
            transfer.Transfer(enabled, "m_Enabled");
            transfer.Align();
            transfer.Transfer(avatar, "m_Avatar");
            transfer.Transfer(controller, "m_Controller");
            transfer.Transfer(culling, "m_CullingMode");
            transfer.Transfer(update, "m_UpdateMode");
            transfer.Transfer(flags[0], "m_ApplyRootMotion");
            transfer.Transfer(flags[1], "m_LinearVelocityBlending");
            // Two bools plus two bytes of padding close this group, and the three bools below plus
            // one byte close the next. Merging the groups would change the layout.
            transfer.Align();
            transfer.Transfer(flags[2], "m_HasTransformHierarchy");
            transfer.Transfer(flags[3], "m_AllowConstantClipSamplingOptimization");
            transfer.Transfer(flags[4], "m_KeepAnimatorControllerStateOnDisable");
            transfer.Align();
        }
        // Indexed in stored order: root motion off, velocity blending off, transform hierarchy on,
        // constant clip sampling on, keep state off.
        bool flags[5] = {false, false, true, true, false};
    };

    class AnimatorComponentTest : public AnimatorSceneFixture
    {
    protected:
        void SetUp() override
        {
            AnimatorSceneFixture::SetUp();
            controller = &MakeOneClipController(MakeLineClip("clip"));
        }
        // Pass false for active when the Animator is only a target for stored data: on an inactive
        // object it does not wake and bind before the read.
        Animator& MakeAnimator(const char* name, bool active = true)
        {
            return *AddAnimator(MakeObject(name, nullptr, active));
        }

        // Set afresh for each test, since the framework builds a new fixture object every time.
        AnimatorStateController* controller = nullptr;
    };

    TEST_F(AnimatorComponentTest, ResetRestoresFiveFieldsAndLeavesTheOthers)
    {
        Animator& animator = MakeAnimator("a");
        EXPECT_EQ(Animator::kCullNone, animator.GetCullingMode());
        EXPECT_EQ(Animator::kUpdateNormal, animator.GetUpdateMode());
        EXPECT_TRUE(animator.GetHasTransformHierarchy());
        EXPECT_TRUE(animator.GetAllowConstantClipSamplingOptimization());
        EXPECT_EQ(1.0f, animator.GetSpeed());
        // Every field Reset should restore is first moved off its default, so a Reset that skipped
        // one would fail below.
        animator.SetCullingMode(Animator::kCullAll);
        animator.SetUpdateMode(Animator::kUpdateUnscaledTime);
        animator.SetApplyRootMotion(true);
        animator.SetHasTransformHierarchy(false);
        animator.SetKeepAnimatorControllerStateOnDisable(true);
        animator.SetLinearVelocityBlending(true);
        animator.SetAllowConstantClipSamplingOptimization(false);
        animator.Reset();
        EXPECT_EQ(Animator::kCullNone, animator.GetCullingMode());
        EXPECT_EQ(Animator::kUpdateNormal, animator.GetUpdateMode());
        EXPECT_FALSE(animator.GetApplyRootMotion());
        EXPECT_TRUE(animator.GetHasTransformHierarchy());
        EXPECT_FALSE(animator.GetKeepAnimatorControllerStateOnDisable());
        // These two are the ones Reset leaves alone: both still hold what was set just before it,
        // and for constant clip sampling that is the opposite of the starting value.
        EXPECT_TRUE(animator.GetLinearVelocityBlending());
        EXPECT_FALSE(animator.GetAllowConstantClipSamplingOptimization());
    }

    TEST_F(AnimatorComponentTest, VersionThreeRoundTripsAndVersionOneTakesItsPhysicsFlag)
    {
        Animator& source = MakeAnimator("source");
        // The values chosen differ from those of a new Animator, so a field that was not read back
        // would show up as its default.
        source.SetController(controller);
        source.SetCullingMode(Animator::kCullTransforms);
        source.SetUpdateMode(Animator::kUpdatePhysics);
        source.SetApplyRootMotion(true);
        source.SetKeepAnimatorControllerStateOnDisable(true);
        source.SetAllowConstantClipSamplingOptimization(false);
        WrittenData data;
        WriteObject(source, data);
        // Behaviour 16, two references 24, two ints 8, two bools and padding 4, three bools and padding 4.
        EXPECT_EQ(16u + 24u + 8u + 4u + 4u, data.Size());
        TypeTree tree(kMemTypeTree);
        BuildObjectTree(source, tree);
        for (const char* name : {"m_Avatar", "m_Controller", "m_CullingMode", "m_UpdateMode", "m_ApplyRootMotion", "m_LinearVelocityBlending",
                                 "m_HasTransformHierarchy", "m_AllowConstantClipSamplingOptimization", "m_KeepAnimatorControllerStateOnDisable"})
            EXPECT_FALSE(tree.Root().FindByPath(name).IsNull()) << name;
        // The first pass reads by position alone, the second matches fields through the tree built
        // from the source. Both must give the same Animator.
        for (int viaTree = 0; viaTree < 2; ++viaTree)
        {
            Animator& read = MakeAnimator("read", false);
            if (viaTree)
                ReadObjectWithTree(read, tree, data);
            else
                ReadObject(read, data);
            EXPECT_EQ(controller, read.GetController());
            EXPECT_EQ(Animator::kCullTransforms, read.GetCullingMode());
            EXPECT_EQ(Animator::kUpdatePhysics, read.GetUpdateMode());
            EXPECT_TRUE(read.GetApplyRootMotion());
            EXPECT_TRUE(read.GetKeepAnimatorControllerStateOnDisable());
            EXPECT_FALSE(read.GetAllowConstantClipSamplingOptimization());
        }

        struct Case
        {
            bool withPhysics;
            bool physics;
            std::int32_t mode;
        };
        // A set flag becomes the physics mode, while a cleared flag and a missing one both become
        // the normal mode.
        for (const Case& c : {Case{true, true, Animator::kUpdatePhysics}, Case{true, false, Animator::kUpdateNormal}, Case{false, false, Animator::kUpdateNormal}})
        {
            AnimatorVersionOneData old;
            old.withPhysics = c.withPhysics;
            old.physics = c.physics;
            WrittenData oldData;
            WriteRoutine(old, "Animator", oldData);
            TypeTree oldTree(kMemTypeTree);
            BuildRoutineTree(old, "Animator", oldTree);
            Animator& read = MakeAnimator("old", false);
            // Unscaled time is not the expected result of any case, so a read that left the mode
            // untouched would fail, including when the flag is missing.
            read.SetUpdateMode(Animator::kUpdateUnscaledTime);
            ReadObjectWithTree(read, oldTree, oldData);
            EXPECT_EQ(c.mode, read.GetUpdateMode()) << c.withPhysics << c.physics;
            // The old form's culling value of 1 carries over unchanged; only the update mode needs
            // converting.
            EXPECT_EQ(Animator::kCullTransforms, read.GetCullingMode());
        }
    }

    TEST_F(AnimatorComponentTest, StoredModesOutsideTheirRangesAreLoggedAndReadAsZero)
    {
        struct Case
        {
            std::int32_t culling, update;
            const char* message;
        };
        // The first row holds the highest valid value of both modes, and the others step just
        // outside or far below the range. Each bad row spoils one mode only, so one message is
        // due. The lowest integer is written as a subtraction because 2147483648 alone does not
        // fit in 32 bits.
        const Case cases[] = {
            {2, 2, nullptr},
            {3, 0, "Animator culling mode 3 is unknown; the Animator always animates"},
            {-1, 0, "Animator culling mode -1 is unknown; the Animator always animates"},
            {0, 3, "Animator update mode 3 is unknown; the Animator updates with the frame"},
            {0, -2147483647 - 1, "Animator update mode -2147483648 is unknown; the Animator updates with the frame"},
        };
        for (const Case& c : cases)
        {
            AnimatorModesData stored;
            stored.culling = c.culling;
            stored.update = c.update;
            WrittenData patched;
            WriteRoutine(stored, "Animator", patched);
            Animator& read = MakeAnimator("read", false);
            // Capture starts after the Animator is made, so the count covers the read alone.
            LogCapture log;
            ReadObject(read, patched);
            if (c.message != nullptr)
            {
                log.Expect(kLogTypeError, c.message);
                EXPECT_TRUE(log.Verify());
                // Checks whichever mode the row spoiled: for {3, 0} that is the culling mode, for
                // {0, 3} the update mode. The other one was stored as 0 anyway.
                EXPECT_EQ(0, c.culling == 3 || c.culling == -1 ? read.GetCullingMode() : read.GetUpdateMode());
            }
            else
            {
                EXPECT_EQ(0u, log.Count());
                EXPECT_EQ(2, read.GetCullingMode());
                EXPECT_EQ(2, read.GetUpdateMode());
            }
        }
    }

    TEST_F(AnimatorComponentTest, TheGraphOutputAndControllerPlayableFollowEnableAndTheKeepStateFlag)
    {
        Animator& animator = MakeAnimator("Marker");
        animator.SetController(controller);
        // These checks stop the test on failure, because the pointers are used straight
        // afterwards.
        ASSERT_NE(nullptr, animator.GetGraph());
        EXPECT_EQ("Marker.Animator", std::string(animator.GetGraph()->GetName().c_str()));
        ASSERT_NE(nullptr, animator.GetOutput());
        EXPECT_EQ(&animator, static_cast<Animator*>(animator.GetOutput()->GetTarget()));
        AnimatorControllerPlayable* first = animator.GetControllerPlayable();
        ASSERT_NE(nullptr, first);
        EXPECT_TRUE(first->IsValid());
        EXPECT_EQ(first, animator.GetOutput()->GetSourcePlayable());
        ASSERT_FALSE(animator.GetBoundOutputs().empty());
        EXPECT_EQ(animator.GetOutput(), animator.GetBoundOutputs()[0]);
        EXPECT_TRUE(animator.HasBoundPlayables());

        // Without the flag a disable drops the controller playable; the next enable makes another.
        animator.SetEnabled(false);
        EXPECT_EQ(nullptr, animator.GetControllerPlayable());
        animator.SetEnabled(true);
        // Only non-null is checked. Comparing with the first pointer would prove nothing, as a new
        // playable may land at the old address.
        ASSERT_NE(nullptr, animator.GetControllerPlayable());

        // With it the same playable (and its state) comes back.
        animator.SetKeepAnimatorControllerStateOnDisable(true);
        // Fetched again because the first playable went away with the earlier disable.
        AnimatorControllerPlayable* kept = animator.GetControllerPlayable();
        animator.SetEnabled(false);
        // The playable stays reachable during the disable, not just after the next enable.
        EXPECT_EQ(kept, animator.GetControllerPlayable());
        animator.SetEnabled(true);
        EXPECT_EQ(kept, animator.GetControllerPlayable());

        // A controller change makes a playable for the new controller.
        animator.SetController(nullptr);
        // The keep flag is still on here, yet clearing the controller drops the playable: the flag
        // covers disabling, not a change of controller.
        EXPECT_EQ(nullptr, animator.GetControllerPlayable());
    }

    TEST_F(AnimatorComponentTest, ReleasesAndRebuildsAreRefusedWhileValuesAreWritten)
    {
        Animator& animator = MakeAnimator("a");
        // Bound when it woke on an active object (against a generated avatar).
        ASSERT_TRUE(animator.IsBound());
        // Taken before any guard is set, as the baseline for both the refused and the accepted
        // rebuild.
        const int version = animator.GetBindingVersion();
        animator.SetGuardFlag(Animator::kGuardWritingValues, true);
        EXPECT_FALSE(animator.ReleaseBindings());
        EXPECT_TRUE(animator.IsBound());
        animator.Rebuild();
        // Rebuild gives no result to test, so its refusal shows in the version not moving.
        EXPECT_EQ(version, animator.GetBindingVersion());
        // The other guards do not block them.
        animator.SetGuardFlag(Animator::kGuardWritingValues, false);
        animator.SetGuardFlag(Animator::kGuardIKPass | Animator::kGuardEventDispatch, true);
        EXPECT_TRUE(animator.ReleaseBindings());
        EXPECT_FALSE(animator.IsBound());
        // After a release the binding info reports version 1 until the next rebuild.
        EXPECT_EQ(1u, animator.GetBindingInfo().m_Version);
        animator.Rebuild();
        EXPECT_TRUE(animator.IsBound());
        // The version moves past the baseline rather than returning to it, so bindings from before
        // the release can be told from the new ones.
        EXPECT_GT(animator.GetBindingVersion(), version);
        EXPECT_EQ(std::uint32_t(animator.GetBindingVersion()), animator.GetBindingInfo().m_Version);
    }

    TEST_F(AnimatorComponentTest, DestroyingAnAnimatorLeavesAnotherGraphsOutputWithoutTarget)
    {
        Animator& animator = MakeAnimator("a");
        // This graph is separate from the Animator's own, so destroying the Animator does not take
        // it along.
        PlayableGraph* other = CreateGraph("other");
        AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*other);
        output->SetTarget(&animator);
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*other, controller);
        output->SetSourcePlayable(playable);
        // Confirms the target was set, so the null found later can only come from the destruction.
        EXPECT_EQ(&animator, static_cast<Animator*>(output->GetTarget()));
        DestroyObjectHighLevel(animator.GetGameObject());
        // The output itself is still alive and readable here; only its link to the Animator has
        // been cleared.
        EXPECT_EQ(nullptr, output->GetTarget());
        // The graph outlives the Animator, so the test must destroy it, and only after the last
        // use of its output.
        DestroyGraphNow(*other);
    }
} // namespace
