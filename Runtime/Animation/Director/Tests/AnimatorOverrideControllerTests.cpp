// The override controller over a state-machine controller whose clips are [A, B, A]: the
// overridden list, the original and override clip lists, missing and duplicate entries, a
// missing base, change notices from the base and the clips, and two overrides based on each other.

#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Counts the controller notices it hears through its user list.
class OverrideNoticeListener : public NamedObject
{
    ZOLVA_DECLARE_CLASS(OverrideNoticeListener, NamedObject)
public:
    OverrideNoticeListener(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_Links(this) {}
    // Ties the notice to OnModified. It arrives through m_Links, so a test must add m_Links to the
    // user list of the object it wants to listen to.
    static void InitializeClass() { REGISTER_MESSAGE_VOID(OverrideNoticeListener, kOnDidModifyAnimatorController, OnModified); }
    void OnModified() { ++m_Notices; }
    void MainThreadCleanup() override
    {
        // The links go first, so that no user list still points to this object once the base class
        // has cleaned up.
        m_Links.Clear();
        Super::MainThreadCleanup();
    }
    UserList m_Links;
    int m_Notices = 0;
};
ZOLVA_IMPLEMENT_CLASS(OverrideNoticeListener, 917401, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(OverrideNoticeListener, "Test");

namespace
{
    // Copies the IDs into a std::vector, so that EXPECT_EQ can compare them with a list written in
    // the test and print both on a mismatch.
    std::vector<InstanceID> OverrideIds(const dynamic_array<InstanceID>& ids)
    {
        return std::vector<InstanceID>(ids.begin(), ids.end());
    }

    class AnimatorOverrideControllerTest : public ObjectOperationsFixture
    {
    protected:
        void SetUp() override
        {
            ObjectOperationsFixture::SetUp();
            a = &MakeClip("A", 1.0f);
            b = &MakeClip("B", 2.0f);
            c = &MakeClip("C", 3.0f);
            base = &MakeAsset<AnimatorStateController>("Base");
            // A stands in slots 0 and 2, so one entry for A has to change two slots while the list
            // of originals names A once.
            dynamic_array<PPtr<AnimationClip> > clips(kMemAnimation);
            clips.push_back(PPtr<AnimationClip>(a));
            clips.push_back(PPtr<AnimationClip>(b));
            clips.push_back(PPtr<AnimationClip>(a));
            base->SetAnimationClips(clips);
            // The form has one state for each clip slot, S, T and U. It is written as text, parsed
            // and turned into the bytes SetForm takes; a text that does not parse fails here with
            // the parser's own message.
            controllerform::Form form;
            std::string error;
            EXPECT_TRUE(controllerform::ParseFormText("clips 3\nlayer L\nstate S\nclip 0\nstate T\nclip 1\nstate U\nclip 2\n", form, error)) << error;
            std::vector<std::uint8_t> bytes;
            controllerform::WriteForm(form, bytes);
            base->SetForm(bytes);
            override = &MakeAsset<AnimatorOverrideController>("Override");
            override->SetController(base);
        }
        AnimationClip& MakeClip(const char* name, float slope)
        {
            AnimationClip& clip = MakeAsset<AnimationClip>(name);
            animplaytest::GiveClipDenseCurves(clip, {animplaytest::LineCurve{0.0f, slope}}, true);
            return clip;
        }
        // Replaces the override's whole list. Entries are given as IDs and not as pointers, so a
        // test can still name a clip that has been destroyed. Their order is kept, which matters
        // when one original appears twice.
        void Map(std::initializer_list<std::pair<InstanceID, InstanceID> > entries)
        {
            dynamic_array<AnimationClipOverride> clips(kMemAnimation);
            for (const auto& entry : entries)
            {
                AnimationClipOverride o;
                o.m_OriginalClip = PPtr<AnimationClip>(entry.first);
                o.m_OverrideClip = PPtr<AnimationClip>(entry.second);
                clips.push_back(o);
            }
            override->SetClips(clips);
        }

        AnimationClip* a = nullptr;
        AnimationClip* b = nullptr;
        AnimationClip* c = nullptr;
        AnimatorStateController* base = nullptr;
        // The word override is special only after a member function's declarator, so it is a legal
        // name for a field.
        AnimatorOverrideController* override = nullptr;
    };

    // GetAnimationClips answers slot by slot, while GetOriginalClips names each clip once, ordered
    // by ID. GetReferencedClips runs parallel to the originals and holds 0 where a clip has no
    // entry. If A is 10 and B is 12, the originals are {10, 12} and the references {C, 0}; if B
    // has the lower ID, both lists turn round.
    TEST_F(AnimatorOverrideControllerTest, ARepeatedClipIsOverriddenEverywhereAndTheListsAlignWithTheOriginals)
    {
        Map({{a->GetInstanceID(), c->GetInstanceID()}});
        const InstanceID A = a->GetInstanceID(), B = b->GetInstanceID(), C = c->GetInstanceID();
        EXPECT_EQ((std::vector<InstanceID>{C, B, C}), OverrideIds(override->GetAnimationClips()));
        EXPECT_EQ((std::vector<InstanceID>{std::min(A, B), std::max(A, B)}), OverrideIds(override->GetOriginalClips()));
        const std::vector<InstanceID> expected = A < B ? std::vector<InstanceID>{C, 0} : std::vector<InstanceID>{0, C};
        EXPECT_EQ(expected, OverrideIds(override->GetReferencedClips()));

        const AnimationSetBindings* set = override->GetAnimationSetBindings();
        ASSERT_NE(nullptr, set);
        // The set keeps one place for each slot of the base and does not merge repeats: three
        // places, though only B and C play. The form's states refer to clips by slot, so the
        // places must stay in order.
        ASSERT_EQ(3u, set->m_AnimationSet->m_ClipCount);
        EXPECT_EQ(c, set->m_AnimationSet->m_ClipConstArray[0].m_Clip);
        EXPECT_EQ(b, set->m_AnimationSet->m_ClipConstArray[1].m_Clip);
        EXPECT_EQ(c, set->m_AnimationSet->m_ClipConstArray[2].m_Clip);
        // The rebuild linked the override clips that exist (C), not the missing entry of B.
        EXPECT_EQ(1u, override->GetDependencyList().GetCount());

        // The base's answers come through.
        EXPECT_EQ(base->GetControllerConstant(true), override->GetControllerConstant(true));
        EXPECT_EQ("S", std::string(override->GetStringFromID(movara::animation::StateMachineNameID("S")).c_str()));
        EXPECT_TRUE(override->IsControllerThreadSafe());
        // Addresses are compared: the clip map has to hold the very list that GetClips returns,
        // not an equal copy.
        EXPECT_EQ(&override->GetClips(), &override->GetClipMap()->m_Clips);
    }

    TEST_F(AnimatorOverrideControllerTest, AMissingOverrideClipPlaysTheOriginalButIsReportedAsStored)
    {
        // The ID is read before the clip is destroyed, as the pointer can't be used afterwards; c
        // is cleared for the same reason.
        const InstanceID missing = c->GetInstanceID();
        DestroySingleObject(c);
        c = nullptr;
        Map({{a->GetInstanceID(), missing}});
        const InstanceID A = a->GetInstanceID(), B = b->GetInstanceID();
        // The entry's ID no longer leads to a clip, so both slots of A fall back to A itself.
        EXPECT_EQ((std::vector<InstanceID>{A, B, A}), OverrideIds(override->GetAnimationClips()));
        // The stored list differs from the played one here: the ID of the lost clip is still
        // reported and not replaced by 0 or by A.
        const std::vector<InstanceID> expected = A < B ? std::vector<InstanceID>{missing, 0} : std::vector<InstanceID>{0, missing};
        EXPECT_EQ(expected, OverrideIds(override->GetReferencedClips()));
        ASSERT_NE(nullptr, override->GetAnimationSetBindings());
        EXPECT_EQ(a, override->GetAnimationSetBindings()->m_AnimationSet->m_ClipConstArray[0].m_Clip);
    }

    TEST_F(AnimatorOverrideControllerTest, OnlyTheFirstOfTwoEntriesForOneClipCounts)
    {
        // If the second entry for A won, the slots would be {B, B, B}. The third entry maps B to
        // itself, which leaves the played clips as they are but makes the references report B
        // instead of the 0 of a clip without an entry.
        Map({{a->GetInstanceID(), c->GetInstanceID()}, {a->GetInstanceID(), b->GetInstanceID()}, {b->GetInstanceID(), b->GetInstanceID()}});
        const InstanceID B = b->GetInstanceID(), C = c->GetInstanceID();
        EXPECT_EQ((std::vector<InstanceID>{C, B, C}), OverrideIds(override->GetAnimationClips()));
        const std::vector<InstanceID> expected = a->GetInstanceID() < B ? std::vector<InstanceID>{C, B} : std::vector<InstanceID>{B, C};
        EXPECT_EQ(expected, OverrideIds(override->GetReferencedClips()));
    }

    TEST_F(AnimatorOverrideControllerTest, WithoutBaseEverythingAnswersNothingAndARebuildEmptiesTheMap)
    {
        Map({{a->GetInstanceID(), c->GetInstanceID()}});
        override->SetController(nullptr);
        // Taking the base away leaves the stored entry in place. This has to be checked before
        // GetAnimationSetBindings, whose rebuild without a base empties the list.
        EXPECT_EQ(1u, override->GetClips().size());
        EXPECT_EQ(nullptr, override->GetControllerConstant(true));
        EXPECT_TRUE(override->GetAnimationClips().empty());
        EXPECT_TRUE(override->GetOriginalClips().empty());
        EXPECT_TRUE(override->GetReferencedClips().empty());
        EXPECT_TRUE(override->GetStringFromID(movara::animation::StateMachineNameID("S")).empty());
        EXPECT_FALSE(override->IsControllerThreadSafe());
        EXPECT_TRUE(override->GetBehaviours().empty());
        EXPECT_EQ(nullptr, override->GetAnimationSetBindings());
        EXPECT_TRUE(override->GetClips().empty());
        // A base without a constant counts as none.
        Map({{a->GetInstanceID(), c->GetInstanceID()}});
        // A single zero byte is no usable form, so the base is set but gives no controller
        // constant. The entry was mapped again beforehand because the first rebuild had dropped
        // it; otherwise the empty list at the end would prove nothing.
        base->SetForm(std::vector<std::uint8_t>{0});
        override->SetController(base);
        EXPECT_EQ(nullptr, override->GetAnimationSetBindings());
        EXPECT_TRUE(override->GetClips().empty());
    }

    TEST_F(AnimatorOverrideControllerTest, BaseAndClipChangesDropTheCachesAndReachTheUsers)
    {
        Map({{a->GetInstanceID(), c->GetInstanceID()}});
        OverrideNoticeListener& listener = MakeAsset<OverrideNoticeListener>("listener");
        // The listener joins after Map, because changing the entries sends a notice too and the
        // counts below start from zero.
        override->GetUserList().AddUser(listener.m_Links);
        // Both answers are asked for once before the base changes, so that the later checks would
        // meet stale results if the change did not drop them. The rebuild also links the override
        // to C.
        ASSERT_NE(nullptr, override->GetAnimationSetBindings());
        EXPECT_EQ(3u, override->GetAnimationClips().size());

        // The base changes its clips: the override's lists follow.
        dynamic_array<PPtr<AnimationClip> > clips(kMemAnimation);
        clips.push_back(PPtr<AnimationClip>(b));
        clips.push_back(PPtr<AnimationClip>(a));
        clips.push_back(PPtr<AnimationClip>(b));
        // The slots go from {A, B, A} to {B, A, B}. With A still mapped to C the override must now
        // play {B, C, B}, and the change reaches the listener as exactly one notice.
        base->SetAnimationClips(clips);
        EXPECT_EQ(1, listener.m_Notices);
        const InstanceID B = b->GetInstanceID(), C = c->GetInstanceID();
        EXPECT_EQ((std::vector<InstanceID>{B, C, B}), OverrideIds(override->GetAnimationClips()));
        // Asking again rebuilds the set for the new slots, with C now in slot 1, and links C once
        // more. The next step needs that link to hear of C's end.
        ASSERT_NE(nullptr, override->GetAnimationSetBindings());
        EXPECT_EQ(c, override->GetAnimationSetBindings()->m_AnimationSet->m_ClipConstArray[1].m_Clip);

        // The override clip goes away: its notice reaches the override through its dependency.
        DestroySingleObject(c);
        c = nullptr;
        // The count runs on from the base's change: one notice for that and one for the destroyed
        // clip.
        EXPECT_EQ(2, listener.m_Notices);
        // The entry for A now leads nowhere, so slot 1 falls back from C to A.
        EXPECT_EQ((std::vector<InstanceID>{B, a->GetInstanceID(), B}), OverrideIds(override->GetAnimationClips()));
    }

    // Each override is a user of the other, so a notice passed on without a stop would go round
    // forever. The change starts at override, reaches other and its listener, and must end there:
    // one notice, neither none nor several.
    TEST_F(AnimatorOverrideControllerTest, TwoOverridesBasedOnEachOtherEndTheirNotices)
    {
        AnimatorOverrideController& other = MakeAsset<AnimatorOverrideController>("Other");
        other.SetController(override);
        override->SetController(&other);
        OverrideNoticeListener& listener = MakeAsset<OverrideNoticeListener>("listener");
        // Added after both SetController calls, so that only the notice of Map is counted.
        other.GetUserList().AddUser(listener.m_Links);
        Map({{a->GetInstanceID(), c->GetInstanceID()}});
        EXPECT_EQ(1, listener.m_Notices);
        // Neither has a base, so neither forwards a query round the ring.
        EXPECT_EQ(nullptr, other.GetController());
        EXPECT_EQ(nullptr, other.GetControllerConstant(true));
        EXPECT_TRUE(override->GetAnimationClips().empty());
        // An override that names itself has no base.
        override->SetController(override);
        // GetController answers null although a controller was just set, so callers can't take it
        // as the value last passed to SetController.
        EXPECT_EQ(nullptr, override->GetController());
    }

    TEST_F(AnimatorOverrideControllerTest, TheControllerPlayableRunsTheBaseWithTheOverriddenClips)
    {
        // The slots become {C, B, C}. The playable must report B and C and no longer A, which
        // would show up if it took its clips straight from the base.
        Map({{a->GetInstanceID(), c->GetInstanceID()}});
        PlayableGraph* graph = CreateGraph("override");
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(*graph, override);
        EXPECT_TRUE(playable->IsValid());
        dynamic_array<AnimationClip*> played(kMemAnimation);
        playable->CollectClips(played);
        // Neither the order of the collected clips nor a repeated C matters here, so the pointers
        // are sorted and repeats removed; std::unique drops only neighbours and therefore needs
        // the sort first.
        std::vector<AnimationClip*> sorted(played.begin(), played.end());
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        std::vector<AnimationClip*> expected = {b, c};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, sorted);
        DestroyGraphNow(*graph);
    }
    TEST_F(AnimatorOverrideControllerTest, TheStoredFormRoundTripsThroughTheBinaryAndTreeReaders)
    {
        // Two entries make the expected size 12 + 12 + 4 + 48 = 76 bytes, with 12 bytes for each
        // reference. The entry from B to A serves the last check of the loop.
        Map({{a->GetInstanceID(), c->GetInstanceID()}, {b->GetInstanceID(), a->GetInstanceID()}});
        WrittenData data;
        WriteObject(*override, data);
        // Name 4 + 8, base reference 12, count 4, two entries of two references.
        EXPECT_EQ(12u + 12u + 4u + 2u * 24u, data.Size());
        TypeTree tree(kMemTypeTree);
        BuildObjectTree(*override, tree);
        for (const char* name : {"m_Name", "m_Controller", "m_Clips"})
            EXPECT_FALSE(tree.Root().FindByPath(name).IsNull()) << name;
        // The first pass reads the bytes directly, the second by way of the type tree. Both must
        // use up every byte and give the same object.
        for (int viaTree = 0; viaTree < 2; ++viaTree)
        {
            AnimatorOverrideController& read = MakeAsset<AnimatorOverrideController>("read");
            EXPECT_EQ(data.Size(), viaTree ? ReadObjectWithTree(read, tree, data) : ReadObject(read, data));
            read.AwakeFromLoad(kAwakeFromLoadDefault);
            // The reference is stored and not the controller itself, so the object read back has
            // to find the same base in memory.
            EXPECT_EQ(base, read.GetController());
            ASSERT_EQ(2u, read.GetClips().size());
            EXPECT_EQ(c->GetInstanceID(), read.GetClips()[0].m_OverrideClip.GetInstanceID());
            EXPECT_EQ(a->GetInstanceID(), read.GetClips()[1].m_OverrideClip.GetInstanceID());
            // Replacement goes one step only: B becomes A, and that A is not turned into C by the
            // other entry. Followed further, slot 1 would hold C.
            EXPECT_EQ((std::vector<InstanceID>{c->GetInstanceID(), a->GetInstanceID(), c->GetInstanceID()}), OverrideIds(read.GetAnimationClips()));
        }
        // The state controller's form and clips come back the same way.
        WrittenData controllerData;
        WriteObject(*base, controllerData);
        AnimatorStateController& copy = MakeAsset<AnimatorStateController>("copy");
        EXPECT_EQ(controllerData.Size(), ReadObject(copy, controllerData));
        copy.AwakeFromLoad(kAwakeFromLoadDefault);
        // Only the sizes of the forms are compared; that the bytes are usable shows in the
        // constant, which the copy has to build from them.
        EXPECT_EQ(base->GetForm().size(), copy.GetForm().size());
        EXPECT_EQ(3u, copy.GetClipReferences().size());
        EXPECT_NE(nullptr, copy.GetControllerConstant(true));
    }

    // A stored override or controller cut short, or with a count of 2^31, reads without crashing
    // and never holds more entries than its bytes could.
    struct OverrideBrokenData
    {
        core::string name;
        PPtr<RuntimeAnimatorController> controller;
        // The number of entries the data claims, written as it stands and independent of how many
        // references follow.
        std::int32_t count = 0;
        // How many single references really follow. An override entry takes two, so 1 is half an
        // entry and 6 are three whole ones. The number itself is not written.
        int entries = 0;
        PPtr<AnimationClip> clip;

        // Writes the fields in the order in which a stored override keeps them, with the count and
        // the references apart, so that the two can disagree.
        template<class T>
        void Transfer(T& transfer)
        {
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(controller, "m_Controller");
            transfer.Transfer(count, "size");
            for (int i = 0; i < entries; ++i)
                transfer.Transfer(clip, "m_Clip");
        }
    };

    TEST_F(AnimatorOverrideControllerTest, CutShortDataAndHugeCountsReadWithoutCrashing)
    {
        // The counts are the largest int, 2^31 when read as unsigned, -1 and 3. Only 3 with six
        // references is whole; 3 with none or one is data cut short, and the others claim far more
        // than any of the data holds.
        for (std::int32_t count : {(std::int32_t)0x7fffffff, (std::int32_t)0x80000000, -1, 3})
            for (int entries : {0, 1, 6})
            {
                OverrideBrokenData broken;
                broken.name = "Broken";
                broken.controller = base;
                broken.count = count;
                broken.entries = entries;
                broken.clip = a;
                WrittenData data;
                WriteRoutine(broken, "AnimatorOverrideController", data);
                AnimatorOverrideController& read = MakeAsset<AnimatorOverrideController>("read");
                LogCapture log;
                ReadObject(read, data);
                read.AwakeFromLoad(kAwakeFromLoadDefault);
                // Six references of two per entry allow three entries at most, whatever the count
                // says. The played clips are bounded by the base's three slots instead.
                EXPECT_LE(read.GetClips().size(), 3u) << count << " " << entries;
                EXPECT_LE(read.GetAnimationClips().size(), 3u);

                // The same bytes read as a state controller: a form of at most the bytes left.
                AnimatorStateController& controller = MakeAsset<AnimatorStateController>("read");
                ReadObject(controller, data);
                controller.AwakeFromLoad(kAwakeFromLoadDefault);
                EXPECT_LE(controller.GetForm().size(), data.Size()) << count << " " << entries;
                // An override's bytes hold no usable form, not even when the override data is
                // whole, so no case may end with a constant.
                EXPECT_EQ(nullptr, controller.GetControllerConstant(true));
            }
    }
} // namespace
