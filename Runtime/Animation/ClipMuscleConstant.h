#pragma once

// The clip constant: one relocatable blob the Movara runtime evaluates in place. The constant
// record comes first; every record and array it points to follows it in the same block, linked
// by self-relative offset pointers, so the block stays valid wherever it is copied.
//
// Each record has one description (Transfer) for every backend: the blob writer and its size
// pass lay out the in-memory image (float3 slots of 16 bytes, offset pointers), the stream and
// tree backends the stored form (float3 as three floats, counted arrays as "vector", fixed arrays
// as "staticvector", single-record pointers as "OffsetPtr" with a "data" child). While a constant
// is read or written, the transfer's user-data slot holds the clip's chained allocator; every
// record and array the description creates comes from it.

#include "Runtime/Animation/MovaraAllocator.h"
#include "Runtime/Animation/Movara/MovaraMath.h"
#include "Runtime/Animation/Movara/OffsetPtr.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstddef>
#include <cstdint>

class BlobWrite;
class BlobSize;

namespace movara
{
namespace animation
{
    // The size pass of the blob writer (BlobWrite.h): each field's size added at its alignment,
    // every record rounded up to its own; it gives the 2400 and 80 bytes the blob reserves for
    // the constant and its Clip.
    using BlobSizeCounter = ::BlobSize;

    // How the blob image holds a counted array: the 32-bit element count, 4 bytes of padding,
    // then the offset pointer to the elements (null for none). The records below keep each
    // counted array as such a count field followed by its pointer field (the stored forms name
    // the two fields); the layout checks after them hold every pair to this shape.
    template<class T>
    struct CountedOffsetArray
    {
        std::uint32_t count = 0;
        OffsetPtr<T> data;
    };
    static_assert(sizeof(CountedOffsetArray<float>) == 16 && offsetof(CountedOffsetArray<float>, data) == 8, "count, padding, pointer");
    struct alignas(16) HumanGoal
    {
        DECLARE_SERIALIZE_NO_PPTR(HumanGoal)
        static constexpr size_t kBlobAlignment = 16;
        static constexpr size_t kStreamSize = 64;
        math::xform m_X;
        float m_WeightT;
        float m_WeightR;
        math::float3 m_HintT;
        float m_HintWeightT;
    };

    struct alignas(16) HandPose
    {
        DECLARE_SERIALIZE_NO_PPTR(HandPose)
        static constexpr size_t kBlobAlignment = 16;
        enum { kDoFCount = 20 };
        math::xform m_GrabX;
        float m_DoFArray[kDoFCount];
        float m_Override;
        float m_CloseOpen;
        float m_InOut;
        float m_Grab;
    };

    struct alignas(16) HumanPose
    {
        DECLARE_SERIALIZE_NO_PPTR(HumanPose)
        static constexpr size_t kBlobAlignment = 16;
        enum { kGoalCount = 4, kDoFCount = 55, kTDoFCount = 21 };
        // The default pose (HumanPoseOperations.cpp).
        HumanPose();
        math::xform m_RootX;
        math::float3 m_LookAtPosition;
        math::float4 m_LookAtWeight;
        HumanGoal m_GoalArray[kGoalCount];
        HandPose m_LeftHandPose;
        HandPose m_RightHandPose;
        float m_DoFArray[kDoFCount];
        math::float3 m_TDoFArray[kTDoFCount];
    };

    struct ValueConstant
    {
        DECLARE_SERIALIZE_NO_PPTR(ValueConstant)
        static constexpr size_t kBlobAlignment = 4;
        std::uint32_t m_ID = 0;
        std::uint32_t m_Type = 10;
        std::uint32_t m_Index = 0;
    };

    struct ValueDelta
    {
        DECLARE_SERIALIZE_NO_PPTR(ValueDelta)
        static constexpr size_t kBlobAlignment = 4;
        float m_Start = 0.0f;
        float m_Stop = 0.0f;
    };

    struct ValueArrayConstant
    {
        DECLARE_SERIALIZE_NO_PPTR(ValueArrayConstant)
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_Count;
        OffsetPtr<ValueConstant> m_ValueArray;
    };

    struct StreamedClip
    {
        DECLARE_SERIALIZE_NO_PPTR(StreamedClip)
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t dataSize;
        OffsetPtr<std::uint32_t> data;
        std::uint32_t curveCount;
    };

    struct DenseClip
    {
        DECLARE_SERIALIZE_NO_PPTR(DenseClip)
        static constexpr size_t kBlobAlignment = 8;
        std::int32_t m_FrameCount;
        std::uint32_t m_CurveCount;
        float m_SampleRate;
        float m_BeginTime;
        std::uint32_t m_SampleArraySize;
        OffsetPtr<float> m_SampleArray;
    };

    struct ConstantClip
    {
        DECLARE_SERIALIZE_NO_PPTR(ConstantClip)
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t curveCount;
        OffsetPtr<float> data;
    };

    struct Clip
    {
        DECLARE_SERIALIZE_NO_PPTR(Clip)
        static constexpr size_t kBlobAlignment = 8;
        StreamedClip m_StreamedClip;
        DenseClip m_DenseClip;
        ConstantClip m_ConstantClip;
        OffsetPtr<ValueArrayConstant> m_Binding;
    };

    struct alignas(16) ClipMuscleConstant
    {
        DECLARE_SERIALIZE_NO_PPTR(ClipMuscleConstant)
        static constexpr size_t kBlobAlignment = 16;
        enum { kIndexCount = 200 };

        // The defaults of a new constant, in place.
        ClipMuscleConstant();
        ClipMuscleConstant(const ClipMuscleConstant&) = delete;
        ClipMuscleConstant& operator=(const ClipMuscleConstant&) = delete;

        HumanPose m_DeltaPose;
        math::xform m_StartX;
        math::xform m_StopX;
        math::xform m_LeftFootStartX;
        math::xform m_RightFootStartX;
        math::float3 m_AverageSpeed;
        OffsetPtr<Clip> m_Clip;
        float m_StartTime;
        float m_StopTime;
        float m_OrientationOffsetY;
        float m_Level;
        float m_CycleOffset;
        float m_AverageAngularSpeed;
        std::int32_t m_IndexArray[kIndexCount];
        std::uint32_t m_ValueArrayCount;
        OffsetPtr<ValueDelta> m_ValueArrayDelta;
        std::uint32_t m_ValueArrayReferencePoseCount;
        OffsetPtr<float> m_ValueArrayReferencePose;
        bool m_Mirror;
        bool m_LoopTime;
        bool m_LoopBlend;
        bool m_LoopBlendOrientation;
        bool m_LoopBlendPositionY;
        bool m_LoopBlendPositionXZ;
        bool m_StartAtOrigin;
        bool m_KeepOriginalOrientation;
        bool m_KeepOriginalPositionY;
        bool m_KeepOriginalPositionXZ;
        bool m_HeightFromFeet;

        // The blob writer's description of the constant; used to measure the blob image.
        void TransferBlobWrite(BlobWrite& transfer);
    };

    static_assert(sizeof(HumanGoal) == 96, "HumanGoal blob image");
    static_assert(sizeof(HandPose) == 144, "HandPose blob image");
    static_assert(sizeof(HumanPose) == 1312, "HumanPose blob image");
    static_assert(offsetof(HumanPose, m_TDoFArray) == 976, "HumanPose blob image");
    static_assert(sizeof(ValueConstant) == 12, "ValueConstant blob image");
    static_assert(sizeof(ValueDelta) == 8, "ValueDelta blob image");
    static_assert(sizeof(ValueArrayConstant) == 16, "ValueArrayConstant blob image");
    static_assert(sizeof(StreamedClip) == 24 && sizeof(DenseClip) == 32 && sizeof(ConstantClip) == 16, "sub-clip blob images");
    static_assert(offsetof(DenseClip, m_SampleArray) == 24, "DenseClip blob image");
    static_assert(sizeof(Clip) == 80, "Clip blob image");
    static_assert(offsetof(ClipMuscleConstant, m_Clip) == 1520, "ClipMuscleConstant blob image");
    static_assert(offsetof(ClipMuscleConstant, m_IndexArray) == 1552, "ClipMuscleConstant blob image");
    static_assert(offsetof(ClipMuscleConstant, m_ValueArrayDelta) == 2360, "ClipMuscleConstant blob image");
    static_assert(offsetof(ClipMuscleConstant, m_Mirror) == 2384, "ClipMuscleConstant blob image");
    static_assert(sizeof(ClipMuscleConstant) == 2400, "ClipMuscleConstant blob image");
    // Each counted array's pointer sits where a CountedOffsetArray has it after its count.
    static_assert(offsetof(ValueArrayConstant, m_ValueArray) - offsetof(ValueArrayConstant, m_Count) == offsetof(CountedOffsetArray<ValueConstant>, data),
                  "ValueArrayConstant counted array");
    static_assert(offsetof(StreamedClip, data) - offsetof(StreamedClip, dataSize) == offsetof(CountedOffsetArray<std::uint32_t>, data),
                  "StreamedClip counted array");
    static_assert(offsetof(DenseClip, m_SampleArray) - offsetof(DenseClip, m_SampleArraySize) == offsetof(CountedOffsetArray<float>, data),
                  "DenseClip counted array");
    static_assert(offsetof(ConstantClip, data) - offsetof(ConstantClip, curveCount) == offsetof(CountedOffsetArray<float>, data),
                  "ConstantClip counted array");
    static_assert(offsetof(ClipMuscleConstant, m_ValueArrayDelta) - offsetof(ClipMuscleConstant, m_ValueArrayCount) ==
                      offsetof(CountedOffsetArray<ValueDelta>, data),
                  "ClipMuscleConstant value delta counted array");
    static_assert(offsetof(ClipMuscleConstant, m_ValueArrayReferencePose) - offsetof(ClipMuscleConstant, m_ValueArrayReferencePoseCount) ==
                      offsetof(CountedOffsetArray<float>, data),
                  "ClipMuscleConstant reference pose counted array");

    // The byte size of the constant's blob image (8-byte offset pointers, no de-duplication):
    // what a clip stores as its "m_MuscleClipSize".
    std::uint32_t MeasureClipMuscleConstantBlob(ClipMuscleConstant& constant);

    // A new constant from the allocator (2400 bytes aligned to 16), or null when it has no memory.
    ClipMuscleConstant* CreateClipMuscleConstant(memory::RuntimeBaseAllocator& allocator);
    // A new constant with the zero Clip and zero value array constant the stream writer attaches
    // to it: what is stored for a clip without a built constant.
    ClipMuscleConstant* CreateStoredClipMuscleConstant(memory::RuntimeBaseAllocator& allocator);

    // The clip's fields "m_MuscleClipSize" and "m_MuscleClip" for one backend (the five stream,
    // tree and reference backends). A missing constant is created in the allocator first, inside
    // a block reserved with the size; the allocator is the transfer's user data meanwhile.
    template<class TransferFunction>
    void TransferClipMuscleConstant(TransferFunction& transfer, ClipMuscleConstant*& constant, std::uint32_t& size, memory::ChainedAllocator& allocator);
} // namespace animation
} // namespace movara
