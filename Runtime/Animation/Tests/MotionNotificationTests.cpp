/*
 * Checks how change and delete messages travel from a motion to a controller and on to the
 * controller's users. Two small test classes write a line to a shared log for each message they
 * receive, so both the set of receivers and the order of delivery can be compared as a list of
 * strings. A controller hears from its motions only after RebuildDependencies has linked it to
 * them, and it answers each motion message by notifying its own user list. Links have two ends, so
 * the tests count them on both sides.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What the notification test classes received: "<name>:<message>" with, for a controller's
// message, how many links the receiver's list still had.
static std::vector<std::string>& MotionTestLog()
{
    // Built on first use and kept between tests, which is why the fixture empties it.
    static std::vector<std::string> s_Log;
    return s_Log;
}

// Stands in for an animator: a user of motions and controllers.
class MotionTestUser : public NamedObject
{
    ZOLVA_DECLARE_CLASS(MotionTestUser, NamedObject)
public:
    // The list is given this object as its owner, so a message sent over one of its links arrives
    // here.
    MotionTestUser(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_Links(this) {}
    static void InitializeClass()
    {
        REGISTER_MESSAGE_VOID(MotionTestUser, kOnDidModifyMotion, OnModifyMotion);
        REGISTER_MESSAGE_VOID(MotionTestUser, kOnDidDeleteMotion, OnDeleteMotion);
        REGISTER_MESSAGE_VOID(MotionTestUser, kOnDidModifyAnimatorController, OnModifyController);
    }
    void OnModifyMotion() { MotionTestLog().push_back(std::string(GetName()) + ":modifyMotion"); }
    void OnDeleteMotion() { MotionTestLog().push_back(std::string(GetName()) + ":deleteMotion"); }
    void OnModifyController()
    {
        // The count is taken during delivery: 1 means the sender has not yet cut the link, 0 would
        // mean it unlinked first.
        MotionTestLog().push_back(std::string(GetName()) + ":modifyController links=" + std::to_string(m_Links.GetCount()));
    }
    void MainThreadCleanup() override
    {
        // The links go before the base clean-up, so no other list still leads to this object once
        // it is gone.
        m_Links.Clear();
        Super::MainThreadCleanup();
    }

    UserList m_Links;
};

// Stands in for an override controller: plays the motions of a fixed id list and relays motion
// messages to its own users.
class MotionTestController : public RuntimeAnimatorController
{
    ZOLVA_DECLARE_CLASS(MotionTestController, RuntimeAnimatorController)
public:
    MotionTestController(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_MotionIds(kMemAnimation) {}
    static void InitializeClass()
    {
        REGISTER_MESSAGE_VOID(MotionTestController, kOnDidModifyMotion, OnModifyMotion);
        REGISTER_MESSAGE_VOID(MotionTestController, kOnDidDeleteMotion, OnDeleteMotion);
    }
    void OnModifyMotion()
    {
        // Logged before relaying, so the controller's line stands ahead of those its users write.
        MotionTestLog().push_back(std::string(GetName()) + ":modifyMotion");
        NotifyUsers(kOnDidModifyAnimatorController);
    }
    void OnDeleteMotion()
    {
        MotionTestLog().push_back(std::string(GetName()) + ":deleteMotion");
        // To the controller's users a deleted motion is just a change of the controller, so they
        // get the modify message and never the delete.
        NotifyUsers(kOnDidModifyAnimatorController);
    }
    dynamic_array<InstanceID> CollectMotionIds() const override
    {
        dynamic_array<InstanceID> ids(kMemDynamicArray);
        // The IDs are copied into an array of their own, so the caller cannot change the test's
        // list. They are passed on unfiltered, even when they name nothing or something that is
        // not a motion.
        ids.assign(m_MotionIds.begin(), m_MotionIds.end());
        return ids;
    }

    // A change here takes effect only when the dependencies are next rebuilt.
    dynamic_array<InstanceID> m_MotionIds;
};

ZOLVA_IMPLEMENT_CLASS(MotionTestUser, 917101, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(MotionTestController, 917102, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(MotionTestUser, "Test");
ZOLVA_REGISTER_TEST_CLASS(MotionTestController, "Test");

namespace
{
    class MotionNotificationTest : public ObjectOperationsFixture
    {
    protected:
        void SetUp() override
        {
            ObjectOperationsFixture::SetUp();
            // Cleared after the base set-up, so the log starts empty whatever ran before the test
            // body.
            MotionTestLog().clear();
        }

        AnimationClip& MakeLegacyClip(const char* name)
        {
            AnimationClip& clip = MakeAsset<AnimationClip>(name);
            clip.SetLegacy(true);
            return clip;
        }

        // Whether the controller's dependency list links to the motion's user list.
        static size_t LinksBetween(const RuntimeAnimatorController& controller, const Motion& motion)
        {
            // Counting instead of stopping at the first match lets a doubled link show up as 2.
            size_t count = 0;
            const UserList& dependencies = controller.GetDependencyList();
            for (size_t i = 0; i < dependencies.GetCount(); ++i)
                if (dependencies.GetEntry(i).other == &motion.GetUserList())
                    ++count;
            return count;
        }
    };

    TEST_F(MotionNotificationTest, AControllerWithoutMotionsEndsWithoutDependencies)
    {
        MotionTestController& controller = MakeAsset<MotionTestController>("controller");
        controller.RebuildDependencies();
        EXPECT_EQ(0u, controller.GetDependencyList().GetCount());
        EXPECT_EQ(0u, controller.GetReferencedClips().size());
    }

    // Five IDs go in and two links come out, and a second pass must replace these links instead of
    // adding to them.
    TEST_F(MotionNotificationTest, RebuildingTwiceKeepsOneLinkPerPresentMotion)
    {
        AnimationClip& walk = MakeLegacyClip("walk");
        AnimationClip& run = MakeLegacyClip("run");
        OpsAsset& notAMotion = MakeAsset<OpsAsset>("asset");
        MotionTestController& controller = MakeAsset<MotionTestController>("controller");
        // A missing id, none and an object of another class are skipped.
        for (InstanceID id : {walk.GetInstanceID(), InstanceID(987654321), InstanceID(0), notAMotion.GetInstanceID(), run.GetInstanceID()})
            controller.m_MotionIds.push_back(id);

        controller.RebuildDependencies();
        controller.RefreshDependencies();
        EXPECT_EQ(2u, controller.GetDependencyList().GetCount());
        EXPECT_EQ(1u, LinksBetween(controller, walk));
        EXPECT_EQ(1u, LinksBetween(controller, run));
        // The clip's side of the link is checked too: a leftover from the first pass would make
        // this 2 and deliver each message twice.
        EXPECT_EQ(1u, walk.GetUserList().GetCount());
        EXPECT_EQ(1u, run.GetUserList().GetCount());

        // Rebuilding replaces the links: a motion dropped from the list hears no more.
        controller.m_MotionIds.clear();
        controller.m_MotionIds.push_back(run.GetInstanceID());
        controller.RebuildDependencies();
        // Dropping a motion also removes the link from the motion's own user list, not just from
        // the controller's.
        EXPECT_EQ(0u, walk.GetUserList().GetCount());
        EXPECT_EQ(1u, LinksBetween(controller, run));
        MotionTestLog().clear();
        // Both clips are renamed, but only run is still linked, so a single line is expected in
        // the log.
        walk.SetName("walk2");
        run.SetName("run2");
        EXPECT_EQ(std::vector<std::string> {"controller:modifyMotion"}, MotionTestLog());
    }

    TEST_F(MotionNotificationTest, DestroyingAClipTellsTheControllerWhichTellsItsAnimatorFirst)
    {
        AnimationClip& clip = MakeLegacyClip("clip");
        MotionTestController& controller = MakeAsset<MotionTestController>("controller");
        MotionTestUser& animator = MakeAsset<MotionTestUser>("animator");
        MotionTestUser& direct = MakeAsset<MotionTestUser>("direct");
        controller.m_MotionIds.push_back(clip.GetInstanceID());
        // The direct user links first, so it hears last (delivery runs from the last link).
        clip.AddUser(direct.m_Links);
        // The controller links to the clip after the direct user, so it is the first to be told.
        controller.RebuildDependencies();
        // The animator is linked to the controller alone and can hear of the clip only through it.
        controller.GetUserList().AddUser(animator.m_Links);

        DestroySingleObject(&clip);
        // The relay is nested: the controller notifies the animator before the clip goes on to its
        // next user, which puts the animator's line ahead of the direct user's. Its one link is to
        // the controller, which survives.
        const std::vector<std::string> expected = {"controller:deleteMotion", "animator:modifyController links=1", "direct:deleteMotion"};
        EXPECT_EQ(expected, MotionTestLog());
        // Destroying the clip removes its links from both receivers, so neither keeps an entry for
        // a dead object.
        EXPECT_EQ(0u, controller.GetDependencyList().GetCount());
        EXPECT_EQ(0u, direct.m_Links.GetCount());
    }

    // Six calls produce four messages, so two of them stay silent. Among the six are a curve set
    // with false as its last argument and a rename to the name the clip already has.
    TEST_F(MotionNotificationTest, EditsOfAClipReachItsUsers)
    {
        AnimationClip& clip = MakeLegacyClip("clip");
        MotionTestUser& animator = MakeAsset<MotionTestUser>("animator");
        clip.AddUser(animator.m_Links);
        const AnimationCurve curve;
        clip.SetCurve(core::string(""), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("m_Weight"), &curve, true);
        clip.SetCurve(core::string(""), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("m_Other"), &curve, false);
        clip.ClearCurves();
        clip.SetName("clip");
        clip.SetName("renamed");
        clip.AwakeFromLoad(kAwakeFromLoadDefault);
        // Round brackets matter here: this builds four copies of the same line.
        const std::vector<std::string> expected(4, "animator:modifyMotion");
        EXPECT_EQ(expected, MotionTestLog());
    }

    TEST_F(MotionNotificationTest, DestroyingAControllerTellsEveryUserOnceBeforeUnlinking)
    {
        AnimationClip& clip = MakeLegacyClip("clip");
        MotionTestController& controller = MakeAsset<MotionTestController>("controller");
        MotionTestUser& first = MakeAsset<MotionTestUser>("first");
        MotionTestUser& second = MakeAsset<MotionTestUser>("second");
        controller.m_MotionIds.push_back(clip.GetInstanceID());
        controller.RebuildDependencies();
        controller.GetUserList().AddUser(first.m_Links);
        controller.GetUserList().AddUser(second.m_Links);
        ASSERT_EQ(1u, clip.GetUserList().GetCount());

        DestroySingleObject(&controller);
        // The second user linked last and so hears first. Both still count one link while being
        // told, which shows that every user is notified before the unlinking starts.
        const std::vector<std::string> expected = {"second:modifyController links=1", "first:modifyController links=1"};
        EXPECT_EQ(expected, MotionTestLog());
        EXPECT_EQ(0u, first.m_Links.GetCount());
        EXPECT_EQ(0u, second.m_Links.GetCount());
        // The controller was itself a user of the clip, so that link has to go as well.
        EXPECT_EQ(0u, clip.GetUserList().GetCount());
        // The clip no longer reaches the destroyed controller.
        MotionTestLog().clear();
        // Clearing curves is an edit that would be reported to linked users, so an empty log shows
        // that none are left.
        clip.ClearCurves();
        EXPECT_TRUE(MotionTestLog().empty());
    }

    TEST_F(MotionNotificationTest, TheBaseControllerAnswersNothing)
    {
        MotionTestController& controller = MakeAsset<MotionTestController>("controller");
        // The test class overrides none of these queries, so the answers come from the base class:
        // null for the pointers and empty for the lists.
        EXPECT_EQ(nullptr, controller.GetControllerConstant(true));
        EXPECT_EQ(nullptr, controller.GetAnimationSetBindings());
        EXPECT_EQ(nullptr, controller.GetClipMap());
        EXPECT_EQ(0u, controller.GetAnimationClips().size());
        EXPECT_EQ(0u, controller.GetBehaviours().size());
        EXPECT_EQ(0u, controller.FindBehaviours(1, 0).size());
        EXPECT_FALSE(controller.IsControllerThreadSafe());
        // An ID that cannot be resolved gives an empty string that can still be read.
        EXPECT_STREQ("", controller.GetStringFromID(5).c_str());
        EXPECT_TRUE(TypeOf<MotionTestController>()->IsDerivedFrom(TypeOf<RuntimeAnimatorController>()));
        EXPECT_TRUE(TypeOf<AnimationClip>()->IsDerivedFrom(TypeOf<Motion>()));
    }
}
