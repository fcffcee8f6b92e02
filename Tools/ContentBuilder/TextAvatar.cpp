/*
 * Turns a text of bone, limits, scale and twist records into an Avatar's constant, in two stages.
 * The first reads each line into locals and returns at the first bad one, before the avatar is
 * touched. The second allocates from the avatar's own allocator, builds a skeleton with one node
 * per bone line under root node 0, fills the rest pose and the human, and hands the finished
 * constant over as its last step. The numbering ties the stages together: bones[i] becomes node i
 * + 1 and uses axes entry i.
 */
#include "Tools/ContentBuilder/TextAvatar.h"
#include "Tools/ContentBuilder/TextRecordLines.h"

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Movara/AvatarConstant.h"
#include "Runtime/Animation/Movara/Human.h"
#include "Runtime/Animation/Movara/HumanBones.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Utilities/CRC32.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace
{
    namespace tamva = movara::animation;
    namespace tamath = movara::math;

    // One bone line as read. Its position in the list decides its node, so the list must keep the
    // order of the lines.
    struct TextAvatarBone
    {
        std::int32_t bone = -1;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        std::string path;
    };

    // Returns false in every case, so a caller can report and leave in one return statement; a
    // null error drops the message.
    bool TextAvatarFail(std::string* error, const std::string& message)
    {
        if (error != nullptr)
            *error = message;
        return false;
    }

    // The match is exact and case-sensitive, so "hips" does not find Hips. An unknown name gives
    // -1.
    std::int32_t TextAvatarFindBone(const std::string& name)
    {
        for (std::int32_t bone = 0; bone < tamva::kHumanBoneCount; ++bone)
            if (name == tamva::HumanBoneName(bone))
                return bone;
        return -1;
    }

    bool TextAvatarFinite(std::initializer_list<float> values)
    {
        for (float value : values)
            if (!std::isfinite(value))
                return false;
        return true;
    }
}

bool ReadTextAvatar(std::istream& text, const std::string& where, Avatar& avatar, std::string* error)
{
    std::vector<TextAvatarBone> bones;
    // Node of each human bone (0 is the Animator's object), -1 until its line.
    std::int32_t nodeOf[tamva::kHumanBoneCount];
    for (std::int32_t& node : nodeOf)
        node = -1;
    // Limits are written in degrees and stored in radians: -40 becomes about -0.698.
    const float degrees = float(M_PI / 180.0);
    // Three minimums, then three maximums, so an axis and axis + 3 form a pair. The nodes are
    // built after the whole text is read, so a limits line applies to every bone, even those above
    // it, and a later one replaces it.
    float limits[6] = { -40.0f, -40.0f, -40.0f, 40.0f, 40.0f, 40.0f };
    float scale = 1.0f;
    float twist[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
    TextRecordLines lines(text, where);
    while (lines.Next())
    {
        const std::string& key = lines.Key();
        std::istringstream& words = lines.Words();
        const std::string& at = lines.At();
        if (key == "bone")
        {
            std::string name;
            TextAvatarBone bone;
            if (!(words >> name >> bone.x >> bone.y >> bone.z) || !TextAvatarFinite({ bone.x, bone.y, bone.z }))
                return TextAvatarFail(error, at + "expected bone <human bone> <x> <y> <z> (finite)");
            bone.bone = TextAvatarFindBone(name);
            if (bone.bone < 0)
                return TextAvatarFail(error, at + "no human bone is named '" + name + "'");
            // A bone without a line still holds -1 here, and a placed one holds 1 or more.
            if (nodeOf[bone.bone] >= 0)
                return TextAvatarFail(error, at + "the bone " + name + " is given twice");
            // The path and the parent link are both taken from the parent's entry, so that entry
            // must exist already. It also gives every parent a lower node number than its
            // children.
            const std::int32_t parent = tamva::HumanBoneParent(bone.bone);
            if (parent >= 0 && nodeOf[parent] < 0)
                return TextAvatarFail(error, at + "the bone " + name + " comes before its parent " + tamva::HumanBoneName(parent));
            // nodeOf counts from 1 and bones from 0, hence the - 1. With Hips as node 1, Spine
            // reads bones[0].path and becomes "Hips/Spine".
            bone.path = parent >= 0 ? bones[size_t(nodeOf[parent] - 1)].path + "/" + name : name;
            bones.push_back(bone);
            // Taken after the push, so the first bone gets node 1 and 0 stays free for the
            // Animator's object.
            nodeOf[bone.bone] = std::int32_t(bones.size());
        }
        else if (key == "limits")
        {
            for (float& limit : limits)
                if (!(words >> limit) || !std::isfinite(limit))
                    return TextAvatarFail(error, at + "expected limits <min x> <min y> <min z> <max x> <max y> <max z> in degrees");
            // Zero has to lie inside each range, because muscle 0 is the rest pose. A minimum of
            // 10 is refused, while 0 is accepted and leaves that side no travel.
            for (int axis = 0; axis < 3; ++axis)
                if (!(limits[axis] <= 0.0f && limits[axis + 3] >= 0.0f && limits[axis] > -180.0f && limits[axis + 3] < 180.0f))
                    return TextAvatarFail(error, at + "each minimum lies in (-180, 0] and each maximum in [0, 180)");
        }
        else if (key == "scale")
        {
            // The negated comparison also refuses NaN, which a plain scale <= 0 would let through.
            if (!(words >> scale) || !(scale > 0.0f) || !std::isfinite(scale))
                return TextAvatarFail(error, at + "expected scale <above 0>");
        }
        else if (key == "twist")
        {
            for (float& factor : twist)
                if (!(words >> factor) || !(factor >= 0.0f && factor <= 1.0f))
                    return TextAvatarFail(error, at + "expected twist <arm> <forearm> <upper leg> <leg>, each in [0, 1]");
        }
        else
        {
            return TextAvatarFail(error, at + "unknown record '" + key + "'");
        }
        // A complete record must end its line: "scale 1 2" is refused for the '2'.
        std::string rest;
        if (words >> rest)
            return TextAvatarFail(error, at + "unexpected '" + rest + "'");
    }
    // Every other bone needs its parent first, so this mainly catches a text with no bone lines at
    // all.
    if (nodeOf[tamva::kBoneHips] < 0)
        return TextAvatarFail(error, where + ": an avatar needs the bone Hips");

    movara::memory::ChainedAllocator& allocator = avatar.GetAllocator();
    // One node more than there are bones, for the root. The root has no axes, so the axes count is
    // one less than the nodes.
    const std::uint32_t nodes = std::uint32_t(bones.size() + 1);
    tamva::Skeleton* skeleton = tamva::CreateSkeleton(nodes, nodes - 1, allocator);
    // The poses are sized from the skeleton, so they are skipped when it is null. The check below
    // then catches a failed skeleton through the null rest pose.
    tamva::SkeletonPose* rest = skeleton != nullptr ? tamva::CreateSkeletonPose(*skeleton, allocator) : nullptr;
    tamva::SkeletonPose* global = skeleton != nullptr ? tamva::CreateSkeletonPose(*skeleton, allocator) : nullptr;
    tamva::Human* human = tamva::CreateHuman(allocator);
    if (rest == nullptr || global == nullptr || human == nullptr)
        return TextAvatarFail(error, where + ": no memory for the avatar");
    Avatar::TOSMap& names = avatar.GetTOS();
    // The root goes in by hand with an empty path and id 0. It has no parent and no axes, so both
    // links are -1.
    names[0] = core::string();
    skeleton->m_Node[0].m_ParentId = -1;
    skeleton->m_Node[0].m_AxesId = -1;
    skeleton->m_ID[0] = 0;
    for (std::uint32_t node = 1; node < nodes; ++node)
    {
        const TextAvatarBone& bone = bones[node - 1];
        const std::int32_t parent = tamva::HumanBoneParent(bone.bone);
        // The hips have no human parent and hang from node 0.
        skeleton->m_Node[node].m_ParentId = parent >= 0 ? nodeOf[parent] : 0;
        skeleton->m_Node[node].m_AxesId = std::int32_t(node - 1);
        // The id is the hash of the full path, not of the bone's name, and the name table maps it
        // back to that same path.
        const std::uint32_t id = ComputeCRC32(bone.path.data(), bone.path.size());
        skeleton->m_ID[node] = id;
        names[id] = core::string(bone.path.c_str());
        rest->m_X[node].t = tamath::MakeFloat3(bone.x, bone.y, bone.z);
        tamva::Axes& axes = skeleton->m_AxesArray[node - 1];
        axes.m_Type = 1;
        axes.m_Limit.m_Min = tamath::MakeFloat3(limits[0] * degrees, limits[1] * degrees, limits[2] * degrees);
        axes.m_Limit.m_Max = tamath::MakeFloat3(limits[3] * degrees, limits[4] * degrees, limits[5] * degrees);
        // The bone's distance from its parent: an offset of (0, 3, 4) gives 5.
        axes.m_Length = std::sqrt(bone.x * bone.x + bone.y * bone.y + bone.z * bone.z);
        // The reverse link, from human bone to skeleton node. Bones the text leaves out keep what
        // CreateHuman put there.
        human->m_HumanBoneIndex[bone.bone] = std::int32_t(node);
    }
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(rest);
    human->m_Scale = scale;
    human->m_ArmTwist = twist[0];
    human->m_ForeArmTwist = twist[1];
    human->m_UpperLegTwist = twist[2];
    human->m_LegTwist = twist[3];
    // The rest root frame: the rest pose's own centre of mass and torso (the torso orientation is
    // taken relative to it, so the rest pose stands untilted).
    tamva::SkeletonPoseComputeGlobal(*skeleton, *rest, *global);
    // Set to identity first because HumanComputeRootX is given this same human, and the new frame
    // must not be measured against another one.
    human->m_RootX = tamath::IdentityXform();
    human->m_RootX = tamva::HumanComputeRootX(*human, *global);
    tamva::AvatarConstant* constant = tamva::CreateAvatarConstant(skeleton, rest, rest, human, nullptr, -1, tamath::IdentityXform(), allocator);
    if (constant == nullptr)
        return TextAvatarFail(error, where + ": no memory for the avatar");
    // The stored size is the constant's blob image, so a reader rebuilds it in one block.
    dynamic_array<std::uint8_t> image(kMemDynamicArray);
    // The image serves only to measure the size and is dropped on return; the avatar keeps the
    // constant itself.
    BlobWrite writer(image, 0, kTransferTargetPlatformSelf);
    writer.Transfer(*constant, "Base");
    avatar.SetAvatarConstant(constant, std::uint32_t(image.size()));
    return true;
}
