/*
 * Holds the bone tables of the human rig and the defaults, serialization, checking and lifetime of
 * its records. Bones and hand bones are stored as node indices into the human's skeleton, with -1
 * for a bone that is not mapped. The constructors start with nothing mapped, and Transfer fills
 * the records in. After a read, Transfer runs the validity check and unmaps all bones if one index
 * does not fit the skeleton. A human owns its skeleton, skeleton pose and hands, and destroying it
 * releases them too.
 */
#include "Runtime/Animation/Movara/Human.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/MovaraTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace movara
{
namespace animation
{
namespace
{
    // The position in this table is the bone number used by the index and mass arrays of Human, so
    // the order is tied to stored data. UpperChest is entry 9 and Neck entry 10.
    const char* const kHumanBoneNames[kHumanBoneCount] = {
        "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot",
        "Spine", "Chest", "UpperChest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm",
        "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes",
        "LeftEye", "RightEye", "Jaw",
    };
    // Relative weights in the order of the name table. They add up to 82.5, and
    // HumanBoneDefaultMass divides by that sum, so changing one entry shifts the default mass of
    // all bones with a nonzero weight. The eyes and the jaw weigh nothing.
    const float kHumanRawBoneMass[kHumanBoneCount] = {
        12.0f, 10.0f, 10.0f, 4.0f, 4.0f, 0.8f, 0.8f, 2.5f, 12.0f, 12.0f, 1.0f, 4.0f, 0.5f, 0.5f, 2.0f,
        2.0f, 1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0.0f, 0.0f, 0.0f,
    };
    const char* const kHandFingerNames[kHandFingerCount] = { "Thumb", "Index", "Middle", "Ring", "Little" };
    const char* const kHandPhalangeNames[kHandPhalangeCount] = { "Proximal", "Intermediate", "Distal" };
    const char* const kHandFingerDoFNames[kHandFingerDoFCount] = { "1 Stretched", "Spread", "2 Stretched", "3 Stretched" };

    // True for the two transfers that fill a record from stored data, and false for those that
    // write, measure or describe it.
    template<class TransferFunction>
    constexpr bool kHumanReadPass = std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>;

    // With 30 nodes, -1, 0 and 29 pass while -2 and 30 fail. With 0 nodes, -1 alone passes. The
    // sign is tested before the cast, which would turn a negative index into a large unsigned one.
    bool HumanIndexIsNode(std::int32_t index, std::uint32_t nodeCount)
    {
        return index == -1 || (index >= 0 && std::uint32_t(index) < nodeCount);
    }

    // A missing hand counts as valid. The side is used for the log text alone, and the check stops
    // at the first bad index.
    bool HumanHandIsValid(const Hand* hand, const char* side, std::uint32_t nodeCount)
    {
        if (hand == nullptr)
            return true;
        for (int i = 0; i < kHandBoneCount; ++i)
        {
            if (!HumanIndexIsNode(hand->m_HandBoneIndex[i], nodeCount))
            {
                ErrorString(FormatString("%s hand bone %d maps to node %d of a skeleton of %u nodes", side, i, hand->m_HandBoneIndex[i], nodeCount).c_str());
                return false;
            }
        }
        return true;
    }
} // namespace

    // A number outside the table gives null, so callers need to test the result before using it as
    // a string.
    const char* HumanBoneName(std::int32_t bone) { return bone >= 0 && bone < kHumanBoneCount ? kHumanBoneNames[bone] : nullptr; }

    // Returns the bone's share of the whole body, so the defaults of all bones add up to 1 apart
    // from rounding. The hips get 12 / 82.5, about 0.145. A bone number out of range gives 0, the
    // same as an eye.
    float HumanBoneDefaultMass(std::int32_t bone)
    {
        if (bone < 0 || bone >= kHumanBoneCount)
            return 0.0f;
        float sum = 0.0f;
        for (float mass : kHumanRawBoneMass)
            sum += mass;
        return kHumanRawBoneMass[bone] / sum;
    }

    const char* HandFingerName(std::int32_t finger) { return finger >= 0 && finger < kHandFingerCount ? kHandFingerNames[finger] : nullptr; }
    const char* HandPhalangeName(std::int32_t phalange) { return phalange >= 0 && phalange < kHandPhalangeCount ? kHandPhalangeNames[phalange] : nullptr; }
    const char* HandFingerDoFName(std::int32_t dof) { return dof >= 0 && dof < kHandFingerDoFCount ? kHandFingerDoFNames[dof] : nullptr; }

    void ResetHandBoneIndices(Hand& hand)
    {
        for (int i = 0; i < kHandBoneCount; ++i)
            hand.m_HandBoneIndex[i] = -1;
    }

    void ResetHandPose(HandPose& pose)
    {
        pose.m_GrabX = math::IdentityXform();
        for (int i = 0; i < HandPose::kDoFCount; ++i)
            pose.m_DoFArray[i] = 0.0f;
        pose.m_Override = pose.m_CloseOpen = pose.m_InOut = pose.m_Grab = 0.0f;
    }

    // Copies the finger values and nothing else: the destination keeps its own grab transform,
    // override, open/close, in/out and grab values.
    void CopyHandDoF(const HandPose& source, HandPose& destination)
    {
        for (int i = 0; i < HandPose::kDoFCount; ++i)
            destination.m_DoFArray[i] = source.m_DoFArray[i];
    }

    // Unmapped indices make a new hand fit any skeleton, even one without nodes.
    Hand::Hand() { ResetHandBoneIndices(*this); }

    Human::Human()
        : m_RootX(math::IdentityXform())
        , m_Scale(1.0f)
        , m_ArmTwist(0.5f)
        , m_ForeArmTwist(0.5f)
        , m_UpperLegTwist(0.5f)
        , m_LegTwist(0.5f)
        , m_ArmStretch(0.05f)
        , m_LegStretch(0.05f)
        , m_FeetSpacing(0.0f)
        , m_HasLeftHand(false)
        , m_HasRightHand(false)
        , m_HasTDoF(false)
    {
        // Index 0 is a real node, so zeroed memory would map all bones to the first node; -1 has
        // to be written explicitly.
        for (int i = 0; i < kHumanBoneCount; ++i)
        {
            m_HumanBoneIndex[i] = -1;
            m_HumanBoneMass[i] = HumanBoneDefaultMass(i);
        }
    }

    template<class TransferFunction>
    void Hand::Transfer(TransferFunction& transfer)
    {
        TransferMovaraFixedArray(transfer, m_HandBoneIndex, kHandBoneCount, "m_HandBoneIndex");
    }

    template<class TransferFunction>
    void Human::Transfer(TransferFunction& transfer)
    {
        // The order of the transfers below is the order of the fields in a binary stream, so
        // moving one changes the stored layout. Version 2 is the layout with the upper chest slot.
        SetMovaraVersion(transfer, 2);
        TRANSFER(m_RootX);
        TransferMovaraRecordLink(transfer, m_Skeleton, "m_Skeleton");
        TransferMovaraRecordLink(transfer, m_SkeletonPose, "m_SkeletonPose");
        TransferMovaraRecordLink(transfer, m_LeftHand, "m_LeftHand");
        TransferMovaraRecordLink(transfer, m_RightHand, "m_RightHand");
        // The number of entries read is kept because the version 1 repair needs to know that the
        // stored array was short; one that already fills all 25 slots is not shifted.
        const size_t bonesRead = TransferMovaraFixedArray(transfer, m_HumanBoneIndex, kHumanBoneCount, "m_HumanBoneIndex");
        // Version 1 had no upper chest: the bones from the neck on sat one slot lower.
        if (IsMovaraStoredVersionAtMost(transfer, 1) && bonesRead <= kHumanBoneCount - 1)
        {
            // Runs from the top down so that each value is copied before its slot is overwritten.
            // The jaw moves from 23 to 24 and so on, down to the neck from 9 to 10. Going upwards
            // would spread the neck's index over all the slots above it.
            for (int i = kHumanBoneCount - 1; i > kHumanUpperChestBone; --i)
                m_HumanBoneIndex[i] = m_HumanBoneIndex[i - 1];
            // This slot still holds the neck's old index after the shift; left alone, upper chest
            // and neck would map to the same node.
            m_HumanBoneIndex[kHumanUpperChestBone] = -1;
        }
        TransferMovaraFixedArray(transfer, m_HumanBoneMass, kHumanBoneCount, "m_HumanBoneMass");
        TRANSFER(m_Scale);
        TRANSFER(m_ArmTwist);
        TRANSFER(m_ForeArmTwist);
        TRANSFER(m_UpperLegTwist);
        TRANSFER(m_LegTwist);
        TRANSFER(m_ArmStretch);
        TRANSFER(m_LegStretch);
        TRANSFER(m_FeetSpacing);
        TRANSFER(m_HasLeftHand);
        TRANSFER(m_HasRightHand);
        TRANSFER(m_HasTDoF);
        // The flags before this can leave the stream off its alignment, so the padding is part of
        // the stored format. Blob passes do without this step.
        if constexpr (!kMovaraBlobPass<TransferFunction>)
            transfer.Align();
        // The check has to come last, because it needs the skeleton's node count as well as both
        // hands. It is compiled for reading passes only, so writing never alters the human.
        if constexpr (kHumanReadPass<TransferFunction>)
        {
            // Indices into a skeleton they do not fit are refused: the human maps no bones.
            if (!IsHumanValid(*this))
            {
                // One bad index, even in a hand, clears the body and both hands together, so no
                // partly mapped rig remains. Skeleton, pose, masses and settings keep what was
                // read.
                for (int i = 0; i < kHumanBoneCount; ++i)
                    m_HumanBoneIndex[i] = -1;
                if (Hand* left = m_LeftHand.Get())
                    ResetHandBoneIndices(*left);
                if (Hand* right = m_RightHand.Get())
                    ResetHandBoneIndices(*right);
            }
        }
    }

// The Transfer templates are defined in this source file, so other source files can link only
// against the instantiations listed here. A further transfer type needs its own line.
#define HUMAN_INSTANTIATE(Record) \
    template void Record::Transfer(BinaryReadTransfer&); \
    template void Record::Transfer(BinaryWriteTransfer&); \
    template void Record::Transfer(TypeTreeBuildTransfer&); \
    template void Record::Transfer(TypeTreeReadTransfer&); \
    template void Record::Transfer(BlobWrite&); \
    template void Record::Transfer(BlobSize&);
    HUMAN_INSTANTIATE(Hand)
    HUMAN_INSTANTIATE(Human)
#undef HUMAN_INSTANTIATE

    bool IsHumanValid(const Human& human)
    {
        const Skeleton* skeleton = human.m_Skeleton.Get();
        // Without a skeleton the count is 0, so a human that maps any bone is invalid, while one
        // that maps none passes.
        const std::uint32_t nodeCount = skeleton != nullptr ? skeleton->m_Count : 0;
        for (int i = 0; i < kHumanBoneCount; ++i)
        {
            if (!HumanIndexIsNode(human.m_HumanBoneIndex[i], nodeCount))
            {
                ErrorString(FormatString("Human bone %d (%s) maps to node %d of a skeleton of %u nodes", i, kHumanBoneNames[i], human.m_HumanBoneIndex[i], nodeCount).c_str());
                return false;
            }
        }
        // The right hand is not looked at once the left has failed, which keeps the log to one
        // error per check.
        return HumanHandIsValid(human.m_LeftHand.Get(), "Left", nodeCount) && HumanHandIsValid(human.m_RightHand.Get(), "Right", nodeCount);
    }

    // Returns null without logging when there is no memory, as CreateHuman does; reporting it is
    // left to the caller.
    Hand* CreateHand(memory::RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(Hand), alignof(Hand));
        return memory != nullptr ? new(memory) Hand() : nullptr;
    }

    void DestroyHand(Hand* hand, memory::RuntimeBaseAllocator& allocator)
    {
        allocator.Deallocate(hand);
    }

    Human* CreateHuman(memory::RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(Human), alignof(Human));
        return memory != nullptr ? new(memory) Human() : nullptr;
    }

    void DestroyHuman(Human* human, memory::RuntimeBaseAllocator& allocator)
    {
        if (human == nullptr)
            return;
        // The human's parts are released through the links in its record, so the record itself
        // goes last. All of them must come from this allocator, and none may be shared with
        // another human, or it would be freed twice.
        DestroySkeleton(human->m_Skeleton.Get(), allocator);
        DestroySkeletonPose(human->m_SkeletonPose.Get(), allocator);
        DestroyHand(human->m_LeftHand.Get(), allocator);
        DestroyHand(human->m_RightHand.Get(), allocator);
        allocator.Deallocate(human);
    }
} // namespace animation
} // namespace movara
