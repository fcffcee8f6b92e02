/*
 * Checks that ReadTextAvatar turns a line-based description of a figure into a human avatar, or
 * refuses it with an exact message. A test puts the text in a string stream, reads it into an
 * avatar from the fixture, then follows the constant down to the human, its skeleton and its rest
 * pose. One test compares a full sample with literal values, one reads a lone Hips bone to see the
 * defaults, and one runs a table of texts through the reader. The expected numbers come from the
 * sample's lines, so both have to change together.
 */
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Movara/Human.h"
#include "Runtime/Animation/Movara/HumanBones.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/ContentBuilder/TextAvatar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

namespace
{
    namespace tabmva = movara::animation;

    class TextAvatarBuilderTest : public ObjectOperationsFixture
    {
    protected:
        Avatar& MakeTextAvatar() { return MakeAsset<Avatar>("textavatar"); }
    };

    // Hashes the characters of the path without the terminating zero, so the root node's empty
    // path is hashed over no bytes. The result is both the node's id and its key in the avatar's
    // TOS table.
    std::uint32_t TextAvatarPathId(const char* path) { return ComputeCRC32(path, std::strlen(path)); }

    // The hips, the spine above them, and a leg given before the spine: nodes follow the lines.
    const char* const kTextAvatarSample =
        "# a small figure\n"
        "limits -30 -50 -60 40 70 80\n"
        "scale 0.9\n"
        "twist 1 0.25 0 0.75\n"
        "bone Hips 0 1 0\n"
        "bone LeftUpperLeg -0.1 -0.05 0\n"
        "bone Spine 0 0.1 0   # above the hips\n"
        "bone Chest 0 0.15 0.01\n";

    TEST_F(TextAvatarBuilderTest, TheBonesBecomeAHumanSkeletonUnderTheAnimatorsObject)
    {
        Avatar& avatar = MakeTextAvatar();
        std::istringstream text(kTextAvatarSample);
        std::string error;
        // Asserted, not just expected: the pointers followed below need the constant, and a
        // refused text leaves it null.
        ASSERT_TRUE(ReadTextAvatar(text, "a.txt", avatar, &error)) << error;
        ASSERT_TRUE(avatar.IsHuman());
        // The measured blob: at least the constant record, the human record (320 bytes) and the
        // skeleton's four axes (96 bytes each).
        EXPECT_GT(avatar.GetAvatarSize(), 320u + 4u * 96u);
        const tabmva::AvatarConstant& constant = *avatar.GetAvatarConstant();
        const tabmva::Human& human = *constant.m_Human.Get();
        const tabmva::Skeleton& skeleton = *human.m_Skeleton.Get();
        EXPECT_EQ(constant.m_AvatarSkeleton.Get(), human.m_Skeleton.Get());
        // Four bones and a root above them make five nodes. The root has no axes, so there are
        // four of those. Both counts are asserted because the code below indexes the arrays by
        // them.
        ASSERT_EQ(5u, skeleton.m_Count);
        ASSERT_EQ(4u, skeleton.m_AxesCount);

        // Node, parent node, object path, rest position.
        struct Node { int parent; const char* path; float x, y, z; };
        // Positions are relative to the parent, as in the text. The leg's line comes before the
        // spine's, so the leg is node 2 and the spine node 3, which makes 3 the parent of the
        // chest.
        const Node nodes[] = { { -1, "", 0, 0, 0 }, { 0, "Hips", 0, 1, 0 }, { 1, "Hips/LeftUpperLeg", -0.1f, -0.05f, 0 },
                               { 1, "Hips/Spine", 0, 0.1f, 0 }, { 3, "Hips/Spine/Chest", 0, 0.15f, 0.01f } };
        const tabmva::SkeletonPose& rest = *human.m_SkeletonPose.Get();
        for (int node = 0; node < 5; ++node)
        {
            SCOPED_TRACE(node);
            EXPECT_EQ(nodes[node].parent, skeleton.m_Node[node].m_ParentId);
            // Axes are numbered like the nodes with the root left out: -1 (none) for the root, 0
            // for Hips, 3 for Chest.
            EXPECT_EQ(node - 1, skeleton.m_Node[node].m_AxesId);
            EXPECT_EQ(TextAvatarPathId(nodes[node].path), skeleton.m_ID[node]);
            // The std::string makes this a comparison of characters; two char pointers would be
            // compared by address. at() throws on a missing id instead of adding an empty entry.
            EXPECT_EQ(nodes[node].path, std::string(avatar.GetTOS().at(skeleton.m_ID[node]).c_str()));
            // Compared exactly: the reader has to give the same float for -0.1 in the text as the
            // compiler gives for -0.1f.
            EXPECT_EQ(nodes[node].x, rest.m_X[node].t.x);
            EXPECT_EQ(nodes[node].y, rest.m_X[node].t.y);
            EXPECT_EQ(nodes[node].z, rest.m_X[node].t.z);
            // A unit quaternion with w = 1 is the identity, so the bones rest unrotated.
            EXPECT_EQ(1.0f, rest.m_X[node].q.w);
        }
        EXPECT_EQ(1, human.m_HumanBoneIndex[tabmva::kBoneHips]);
        EXPECT_EQ(2, human.m_HumanBoneIndex[tabmva::kBoneLeftUpperLeg]);
        EXPECT_EQ(3, human.m_HumanBoneIndex[tabmva::kBoneSpine]);
        EXPECT_EQ(4, human.m_HumanBoneIndex[tabmva::kBoneChest]);
        // A bone that the text leaves out has index -1; 0 would mean the root node.
        EXPECT_EQ(-1, human.m_HumanBoneIndex[tabmva::kBoneRightUpperLeg]);
        // The avatar's skeleton is the human's: each node maps to itself.
        ASSERT_EQ(5u, constant.m_HumanSkeletonIndexCount);
        for (int node = 0; node < 5; ++node)
            EXPECT_EQ(node, constant.m_HumanSkeletonIndexArray[node]);

        // Limits in radians, the roll decomposition, the length of each bone's offset.
        const float degrees = float(M_PI / 180.0);
        // Chest is node 4, so its axes are at 4 - 1 = 3. It is the last bone, and the single
        // limits line at the top still applies to it.
        const tabmva::Axes& chest = skeleton.m_AxesArray[3];
        EXPECT_EQ(1u, chest.m_Type);
        EXPECT_FLOAT_EQ(-30 * degrees, chest.m_Limit.m_Min.x);
        EXPECT_FLOAT_EQ(-50 * degrees, chest.m_Limit.m_Min.y);
        EXPECT_FLOAT_EQ(-60 * degrees, chest.m_Limit.m_Min.z);
        EXPECT_FLOAT_EQ(40 * degrees, chest.m_Limit.m_Max.x);
        EXPECT_FLOAT_EQ(70 * degrees, chest.m_Limit.m_Max.y);
        EXPECT_FLOAT_EQ(80 * degrees, chest.m_Limit.m_Max.z);
        // sqrt(0.0225 + 0.0001), about 0.1503: the chest's own offset from the spine, since it has
        // no child to measure to.
        EXPECT_FLOAT_EQ(std::sqrt(0.15f * 0.15f + 0.01f * 0.01f), chest.m_Length);
        EXPECT_EQ(1.0f, chest.m_PreQ.w);
        EXPECT_EQ(1.0f, chest.m_PostQ.w);

        EXPECT_EQ(0.9f, human.m_Scale);
        // The four twist values all differ, so two fields filled in the wrong order would show.
        EXPECT_EQ(1.0f, human.m_ArmTwist);
        EXPECT_EQ(0.25f, human.m_ForeArmTwist);
        EXPECT_EQ(0.0f, human.m_UpperLegTwist);
        EXPECT_EQ(0.75f, human.m_LegTwist);
        // The rest root frame: the mass-weighted centre of the rest pose, between its lowest and
        // highest bones, pulled to the left by the one leg.
        EXPECT_LT(human.m_RootX.t.x, 0.0f);
        // Summed up the hierarchy, the heights are 1 for the hips, 0.95 for the leg, 1.1 for the
        // spine and 1.25 for the chest; the lowest and highest are the bounds here.
        EXPECT_GT(human.m_RootX.t.y, 0.95f);
        EXPECT_LT(human.m_RootX.t.y, 1.25f);
    }

    TEST_F(TextAvatarBuilderTest, TheDefaultsAreFortyDegreesHalfTwistAndUnitScale)
    {
        Avatar& avatar = MakeTextAvatar();
        std::istringstream text("bone Hips 0 1 0\n");
        std::string error;
        ASSERT_TRUE(ReadTextAvatar(text, "a.txt", avatar, &error)) << error;
        const tabmva::Human& human = *avatar.GetAvatarConstant()->m_Human.Get();
        EXPECT_EQ(1.0f, human.m_Scale);
        EXPECT_EQ(0.5f, human.m_ArmTwist);
        EXPECT_EQ(0.5f, human.m_LegTwist);
        EXPECT_FLOAT_EQ(float(40 * M_PI / 180.0), human.m_Skeleton->m_AxesArray[0].m_Limit.m_Max.y);
        EXPECT_FLOAT_EQ(float(-40 * M_PI / 180.0), human.m_Skeleton->m_AxesArray[0].m_Limit.m_Min.z);
    }

    TEST_F(TextAvatarBuilderTest, MalformedTextIsRefusedWithTheLineAndTheReason)
    {
        const std::string hips = "bone Hips 0 1 0\n";
        // A null message marks a text that must be accepted. The text is a std::string because
        // some cases join the hips line to another.
        struct Case { std::string text; const char* message; };
        // A refused record can stand alone, since the reader reports it before it could miss the
        // Hips. Accepted records need the hips line added: a text without that bone is refused as
        // a whole, with the file name but no line number.
        const Case cases[] = {
            { "", "a.txt: an avatar needs the bone Hips" },
            { "bone Spine 0 1 0\n", "a.txt:1: the bone Spine comes before its parent Hips" },
            { hips + "bone Hips 0 1 0\n", "a.txt:2: the bone Hips is given twice" },
            { "bone Tail 0 1 0\n", "a.txt:1: no human bone is named 'Tail'" },
            { "bone Hips 0 1\n", "a.txt:1: expected bone <human bone> <x> <y> <z> (finite)" },
            { "bone Hips 0 nan 0\n", "a.txt:1: expected bone <human bone> <x> <y> <z> (finite)" },
            { "bone Hips 0 1 0 7\n", "a.txt:1: unexpected '7'" },
            { "wobble\n", "a.txt:1: unknown record 'wobble'" },
            { "limits -30 -30 -30 30 30\n", "a.txt:1: expected limits <min x> <min y> <min z> <max x> <max y> <max z> in degrees" },
            // A minimum at 0 locks that side; one above 0, or a range reaching half a turn, is refused.
            { "limits -30 0 -30 30 30 0\n" + hips, nullptr },
            { "limits -30 0.5 -30 30 30 30\n", "a.txt:1: each minimum lies in (-180, 0] and each maximum in [0, 180)" },
            { "limits -30 -30 -30 30 -0.5 30\n", "a.txt:1: each minimum lies in (-180, 0] and each maximum in [0, 180)" },
            { "limits -179.5 -30 -30 179.5 30 30\n" + hips, nullptr },
            { "limits -180 -30 -30 30 30 30\n", "a.txt:1: each minimum lies in (-180, 0] and each maximum in [0, 180)" },
            { "limits -30 -30 -30 30 30 180\n", "a.txt:1: each minimum lies in (-180, 0] and each maximum in [0, 180)" },
            { "scale 0\n", "a.txt:1: expected scale <above 0>" },
            { "scale -1\n", "a.txt:1: expected scale <above 0>" },
            { "twist 1 1 1 1\n" + hips, nullptr },
            { "twist 0 0 0 0\n" + hips, nullptr },
            { "twist 1 1 1 1.01\n", "a.txt:1: expected twist <arm> <forearm> <upper leg> <leg>, each in [0, 1]" },
            { "twist -0.01 1 1 1\n", "a.txt:1: expected twist <arm> <forearm> <upper leg> <leg>, each in [0, 1]" },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            // Each case asks for its own avatar, so the check for a null constant is about this
            // text and not an accepted one before it.
            Avatar& avatar = MakeTextAvatar();
            std::istringstream text(c.text);
            std::string error;
            if (c.message == nullptr)
            {
                EXPECT_TRUE(ReadTextAvatar(text, "a.txt", avatar, &error)) << error;
                EXPECT_TRUE(avatar.IsHuman());
                continue;
            }
            EXPECT_FALSE(ReadTextAvatar(text, "a.txt", avatar, &error));
            EXPECT_EQ(c.message, error);
            // A refusal must not leave a partly built constant on the avatar.
            EXPECT_EQ(nullptr, avatar.GetAvatarConstant());
        }
    }
}
