#include "Runtime/Animation/ClipMuscleConstant.h"

#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

namespace movara
{
namespace animation
{
    ClipMuscleConstant::ClipMuscleConstant()
    {
        std::memset(static_cast<void*>(&m_DeltaPose), 0, sizeof(m_DeltaPose));
        m_DeltaPose.m_RootX = math::IdentityXform();
        for (int i = 0; i < HumanPose::kGoalCount; ++i)
            m_DeltaPose.m_GoalArray[i].m_X = math::IdentityXform();
        m_DeltaPose.m_LeftHandPose.m_GrabX = math::IdentityXform();
        m_DeltaPose.m_RightHandPose.m_GrabX = math::IdentityXform();
        m_StartX = m_StopX = m_LeftFootStartX = m_RightFootStartX = math::IdentityXform();
        m_AverageSpeed = math::MakeFloat3(0.0f, 0.0f, 0.0f);
        m_Clip.Set(nullptr);
        m_StartTime = 0.0f;
        m_StopTime = 1.0f;
        m_OrientationOffsetY = m_Level = m_CycleOffset = m_AverageAngularSpeed = 0.0f;
        for (int i = 0; i < kIndexCount; ++i)
            m_IndexArray[i] = -1;
        m_ValueArrayCount = 0;
        m_ValueArrayDelta.Set(nullptr);
        m_ValueArrayReferencePoseCount = 0;
        m_ValueArrayReferencePose.Set(nullptr);
        m_Mirror = m_LoopTime = m_LoopBlend = m_LoopBlendOrientation = m_LoopBlendPositionY = m_LoopBlendPositionXZ = false;
        m_StartAtOrigin = true;
        m_KeepOriginalOrientation = false;
        m_KeepOriginalPositionY = true;
        m_KeepOriginalPositionXZ = false;
        m_HeightFromFeet = false;
    }

    ClipMuscleConstant* CreateClipMuscleConstant(memory::RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(ClipMuscleConstant), alignof(ClipMuscleConstant));
        return memory != nullptr ? new(memory) ClipMuscleConstant() : nullptr;
    }
} // namespace animation
} // namespace movara

namespace movara
{
namespace animation
{
namespace
{
    using memory::RuntimeBaseAllocator;

    template<class TransferFunction>
    constexpr bool kMuscleBlobPass = std::is_same_v<TransferFunction, BlobWrite> || std::is_same_v<TransferFunction, BlobSize>;

    const uint32_t kMuscleSmallVectorNodeFlag = 0x200000;

    template<class TransferFunction>
    RuntimeBaseAllocator* MuscleAllocatorOf(TransferFunction& transfer)
    {
        return static_cast<RuntimeBaseAllocator*>(transfer.GetUserData());
    }

    // Bytes one element takes in the stream (a float3 is three floats there).
    template<class T> constexpr size_t MuscleStreamSize() { return sizeof(T); }
    template<> constexpr size_t MuscleStreamSize<movara::math::float3>() { return 12; }
    template<> constexpr size_t MuscleStreamSize<HumanGoal>() { return 64; }

    template<class T>
    void MuscleFillDefaults(T* elements, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            new(&elements[i]) T();
    }

    // A counted array of the constant: the count field, then elements in blocks of their own.
    template<class TransferFunction, class T>
    void TransferMuscleCountedArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& pointer, const char* name)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
        {
            dynamic_array<T> described(kMemAnimation);
            transfer.Transfer(described, name);
        }
        else if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
        {
            uint32_t size = pointer.IsNull() ? 0 : count;
            transfer.TransferBasicData(size);
            T* elements = pointer.Get();
            for (uint32_t i = 0; i < size; ++i)
                transfer.Transfer(elements[i], "data");
            transfer.Align();
        }
        else if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        {
            uint32_t stored = 0;
            transfer.TransferBasicData(stored);
            // A count the bytes left cannot hold fails the read (logged) and becomes 0, so no
            // allocation is ever sized by corrupt data.
            stored = transfer.CheckArrayCount(stored, MuscleStreamSize<T>());
            T* elements = nullptr;
            if (stored != 0)
            {
                RuntimeBaseAllocator* allocator = MuscleAllocatorOf(transfer);
                elements = allocator != nullptr ? static_cast<T*>(allocator->Allocate(uint64_t(stored) * sizeof(T), 4)) : nullptr;
            }
            if (elements == nullptr)
            {
                transfer.GetCachedReader().Skip(size_t(stored) * MuscleStreamSize<T>());
                stored = 0;
            }
            else
            {
                MuscleFillDefaults(elements, stored);
                if constexpr (SerializeTraits<T>::IsBasicType())
                    transfer.ReadDirect(elements, size_t(stored) * sizeof(T));
                else
                    for (uint32_t i = 0; i < stored; ++i)
                        transfer.Transfer(elements[i], "data");
            }
            count = stored;
            pointer.Set(elements);
            transfer.Align();
        }
        else if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            // Read through an ordinary array (its size is checked against the data by the
            // reader), then moved into new storage from the chained allocator.
            dynamic_array<T> elements(kMemAnimation);
            if (!pointer.IsNull())
                elements.assign(pointer.Get(), pointer.Get() + count);
            TypeConverter converter;
            const int found = transfer.BeginTransfer(name, "vector", &converter, 1);
            if (found == 0)
                return;
            if (found > 0)
                transfer.TransferSTLStyleArray(elements, kNoTransferMetaFlags);
            transfer.EndTransfer();
            T* storage = nullptr;
            if (!elements.empty())
            {
                RuntimeBaseAllocator* allocator = MuscleAllocatorOf(transfer);
                storage = allocator != nullptr ? static_cast<T*>(allocator->Allocate(uint64_t(elements.size()) * sizeof(T), 4)) : nullptr;
                if (storage != nullptr)
                    std::memcpy(static_cast<void*>(storage), elements.data(), elements.size() * sizeof(T));
            }
            count = storage != nullptr ? uint32_t(elements.size()) : 0;
            pointer.Set(storage);
        }
    }

    // A fixed array: stored with its capacity as count. Returns the number of elements read (the
    // capacity when nothing was read).
    template<class TransferFunction, class T>
    size_t TransferMuscleFixedArray(TransferFunction& transfer, T* elements, size_t capacity, const char* name)
    {
        if constexpr (kMuscleBlobPass<TransferFunction>)
        {
            for (size_t i = 0; i < capacity; ++i)
                transfer.Transfer(elements[i], "data");
        }
        else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
        {
            dynamic_array<T> described(kMemAnimation);
            described.resize_initialized(capacity, T());
            transfer.TransferWithTypeString(described, name, "staticvector");
        }
        else if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
        {
            uint32_t size = uint32_t(capacity);
            transfer.TransferBasicData(size);
            for (size_t i = 0; i < capacity; ++i)
                transfer.Transfer(elements[i], "data");
            transfer.Align();
        }
        else if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        {
            uint32_t stored = 0;
            transfer.TransferBasicData(stored);
            stored = transfer.CheckArrayCount(stored, MuscleStreamSize<T>());
            const size_t taken = std::min<size_t>(stored, capacity);
            if constexpr (SerializeTraits<T>::IsBasicType())
                transfer.ReadDirect(elements, taken * sizeof(T));
            else
                for (size_t i = 0; i < taken; ++i)
                    transfer.Transfer(elements[i], "data");
            // Elements beyond the capacity are skipped so that the fields after the array are
            // read from their own bytes.
            transfer.GetCachedReader().Skip((stored - taken) * MuscleStreamSize<T>());
            transfer.Align();
            return taken;
        }
        else if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            dynamic_array<T> stored(kMemAnimation);
            stored.assign(elements, elements + capacity);
            TypeConverter converter;
            const int found = transfer.BeginTransfer(name, "staticvector", &converter, 1);
            if (found == 0)
                return capacity;
            if (found > 0)
                transfer.TransferSTLStyleArray(stored, kNoTransferMetaFlags);
            transfer.EndTransfer();
            // The stored tree locates the following fields, so surplus elements need no skipping.
            const size_t taken = std::min(stored.size(), capacity);
            std::copy(stored.begin(), stored.begin() + taken, elements);
            return taken;
        }
        return capacity;
    }

    // "OffsetPtr" with the record as its "data" child; a missing record is created zero-filled.
    template<class T>
    struct MuscleRecordLink
    {
        static const char* GetTypeString() { return "OffsetPtr"; }
        static constexpr bool MightContainPPtr() { return false; }
        static constexpr bool AllowTypeNameConversion() { return true; }

        OffsetPtr<T>* pointer;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
            {
                alignas(T) unsigned char zero[sizeof(T)] = {};
                transfer.Transfer(*reinterpret_cast<T*>(zero), "data");
            }
            else
            {
                if (pointer->IsNull())
                {
                    RuntimeBaseAllocator* allocator = MuscleAllocatorOf(transfer);
                    void* memory = allocator != nullptr ? allocator->Allocate(sizeof(T), 8) : nullptr;
                    if (memory != nullptr)
                    {
                        std::memset(memory, 0, sizeof(T));
                        pointer->Set(static_cast<T*>(memory));
                    }
                }
                if (T* target = pointer->Get())
                {
                    transfer.Transfer(*target, "data");
                }
                else
                {
                    // No memory for the record: its data is read into scratch and dropped.
                    alignas(T) unsigned char scratch[sizeof(T)] = {};
                    transfer.Transfer(*reinterpret_cast<T*>(scratch), "data");
                }
            }
        }
    };

    template<class TransferFunction, class T>
    void TransferMuscleRecordLink(TransferFunction& transfer, OffsetPtr<T>& pointer, const char* name)
    {
        if constexpr (kMuscleBlobPass<TransferFunction>)
        {
            transfer.TransferOffsetArray(pointer.Get(), pointer.IsNull() ? 0u : 1u, name);
        }
        else
        {
            MuscleRecordLink<T> link = { &pointer };
            transfer.Transfer(link, name);
        }
    }

    template<class TransferFunction>
    void MarkMuscleSmallVectorNode(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
            if (TypeTreeNode* node = transfer.GetCurrentNode())
                node->m_MetaFlag |= kMuscleSmallVectorNodeFlag;
    }

    template<class TransferFunction>
    void SetMuscleVersion(TransferFunction& transfer, int version)
    {
        if constexpr (!kMuscleBlobPass<TransferFunction>)
            transfer.SetVersion(version);
    }

    template<class TransferFunction>
    bool IsMuscleStoredVersionAtMost(TransferFunction& transfer, int version)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            return transfer.IsVersionSmallerOrEqual(version);
        else
            return false;
    }
} // namespace
} // namespace animation

namespace math
{
    template<class TransferFunction>
    void float3::Transfer(TransferFunction& transfer)
    {
        animation::MarkMuscleSmallVectorNode(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        if constexpr (animation::kMuscleBlobPass<TransferFunction>)
            transfer.Transfer(w, "w");
    }

    template<class TransferFunction>
    void float4::Transfer(TransferFunction& transfer)
    {
        animation::MarkMuscleSmallVectorNode(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }

    template<class TransferFunction>
    void xform::Transfer(TransferFunction& transfer)
    {
        TRANSFER(t);
        TRANSFER(q);
        TRANSFER(s);
    }
} // namespace math

namespace animation
{
    template<class TransferFunction>
    void HumanGoal::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_X);
        TRANSFER(m_WeightT);
        TRANSFER(m_WeightR);
        TRANSFER(m_HintT);
        TRANSFER(m_HintWeightT);
    }

    template<class TransferFunction>
    void HandPose::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_GrabX);
        TransferMuscleFixedArray(transfer, m_DoFArray, kDoFCount, "m_DoFArray");
        TRANSFER(m_Override);
        TRANSFER(m_CloseOpen);
        TRANSFER(m_InOut);
        TRANSFER(m_Grab);
    }

    template<class TransferFunction>
    void HumanPose::Transfer(TransferFunction& transfer)
    {
        SetMuscleVersion(transfer, 2);
        TRANSFER(m_RootX);
        TRANSFER(m_LookAtPosition);
        TRANSFER(m_LookAtWeight);
        TransferMuscleFixedArray(transfer, m_GoalArray, kGoalCount, "m_GoalArray");
        TRANSFER(m_LeftHandPose);
        TRANSFER(m_RightHandPose);
        TransferMuscleFixedArray(transfer, m_DoFArray, kDoFCount, "m_DoFArray");
        const size_t tdofRead = TransferMuscleFixedArray(transfer, m_TDoFArray, kTDoFCount, "m_TDoFArray");
        // Version 1 kept fewer translation degrees of freedom: the spine, neck, head and
        // shoulder entries moved up when the chest, upper chest and toes were added.
        if (IsMuscleStoredVersionAtMost(transfer, 1) && tdofRead <= 20)
        {
            for (size_t i = tdofRead; i <= 20; ++i)
                m_TDoFArray[i] = math::MakeFloat3(0.0f, 0.0f, 0.0f);
            m_TDoFArray[17] = m_TDoFArray[7];
            m_TDoFArray[13] = m_TDoFArray[6];
            m_TDoFArray[9] = m_TDoFArray[5];
            m_TDoFArray[5] = m_TDoFArray[4];
        }
    }

    template<class TransferFunction>
    void ValueConstant::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ID);
        TRANSFER(m_Type);
        TRANSFER(m_Index);
    }

    template<class TransferFunction>
    void ValueDelta::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Start);
        TRANSFER(m_Stop);
    }

    template<class TransferFunction>
    void ValueArrayConstant::Transfer(TransferFunction& transfer)
    {
        if constexpr (kMuscleBlobPass<TransferFunction>)
        {
            TRANSFER(m_Count);
            transfer.TransferOffsetArray(m_ValueArray.Get(), m_Count, "m_ValueArray");
        }
        else
        {
            TransferMuscleCountedArray(transfer, m_Count, m_ValueArray, "m_ValueArray");
        }
    }

    template<class TransferFunction>
    void StreamedClip::Transfer(TransferFunction& transfer)
    {
        if constexpr (kMuscleBlobPass<TransferFunction>)
        {
            TRANSFER(dataSize);
            transfer.TransferOffsetArray(data.Get(), dataSize, "data");
        }
        else
        {
            TransferMuscleCountedArray(transfer, dataSize, data, "data");
        }
        TRANSFER(curveCount);
    }

    template<class TransferFunction>
    void DenseClip::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_FrameCount);
        TRANSFER(m_CurveCount);
        TRANSFER(m_SampleRate);
        TRANSFER(m_BeginTime);
        if constexpr (kMuscleBlobPass<TransferFunction>)
        {
            TRANSFER(m_SampleArraySize);
            transfer.TransferOffsetArray(m_SampleArray.Get(), m_SampleArraySize, "m_SampleArray");
        }
        else
        {
            TransferMuscleCountedArray(transfer, m_SampleArraySize, m_SampleArray, "m_SampleArray");
        }
    }

    template<class TransferFunction>
    void ConstantClip::Transfer(TransferFunction& transfer)
    {
        if constexpr (kMuscleBlobPass<TransferFunction>)
        {
            TRANSFER(curveCount);
            transfer.TransferOffsetArray(data.Get(), curveCount, "data");
        }
        else
        {
            TransferMuscleCountedArray(transfer, curveCount, data, "data");
        }
    }

    template<class TransferFunction>
    void Clip::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StreamedClip);
        TRANSFER(m_DenseClip);
        TRANSFER(m_ConstantClip);
        TransferMuscleRecordLink(transfer, m_Binding, "m_Binding");
    }

    template<class TransferFunction>
    void ClipMuscleConstant::Transfer(TransferFunction& transfer)
    {
        SetMuscleVersion(transfer, 3);
        TRANSFER(m_DeltaPose);
        TRANSFER(m_StartX);
        TRANSFER(m_StopX);
        TRANSFER(m_LeftFootStartX);
        TRANSFER(m_RightFootStartX);
        TRANSFER(m_AverageSpeed);
        TransferMuscleRecordLink(transfer, m_Clip, "m_Clip");
        TRANSFER(m_StartTime);
        TRANSFER(m_StopTime);
        TRANSFER(m_OrientationOffsetY);
        TRANSFER(m_Level);
        TRANSFER(m_CycleOffset);
        TRANSFER(m_AverageAngularSpeed);
        TransferMuscleFixedArray(transfer, m_IndexArray, kIndexCount, "m_IndexArray");
        if constexpr (kMuscleBlobPass<TransferFunction>)
        {
            TRANSFER(m_ValueArrayCount);
            transfer.TransferOffsetArray(m_ValueArrayDelta.Get(), m_ValueArrayCount, "m_ValueArrayDelta");
            TRANSFER(m_ValueArrayReferencePoseCount);
            transfer.TransferOffsetArray(m_ValueArrayReferencePose.Get(), m_ValueArrayReferencePoseCount, "m_ValueArrayReferencePose");
        }
        else
        {
            TransferMuscleCountedArray(transfer, m_ValueArrayCount, m_ValueArrayDelta, "m_ValueArrayDelta");
            TransferMuscleCountedArray(transfer, m_ValueArrayReferencePoseCount, m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
        }
        TRANSFER(m_Mirror);
        TRANSFER(m_LoopTime);
        TRANSFER(m_LoopBlend);
        // Version 1 had no separate loop-time switch: blending implied looping.
        if (IsMuscleStoredVersionAtMost(transfer, 1))
            m_LoopTime = m_LoopBlend;
        TRANSFER(m_LoopBlendOrientation);
        TRANSFER(m_LoopBlendPositionY);
        TRANSFER(m_LoopBlendPositionXZ);
        TRANSFER(m_StartAtOrigin);
        TRANSFER(m_KeepOriginalOrientation);
        TRANSFER(m_KeepOriginalPositionY);
        TRANSFER(m_KeepOriginalPositionXZ);
        TRANSFER(m_HeightFromFeet);
        if constexpr (!kMuscleBlobPass<TransferFunction>)
            transfer.Align();
        // Version 2 lacked three values before index 51 of the value layout.
        if (IsMuscleStoredVersionAtMost(transfer, 2))
        {
            for (int i = 196; i >= 48; --i)
                m_IndexArray[i + 3] = m_IndexArray[i];
        }
    }

    void ClipMuscleConstant::TransferBlobWrite(BlobWrite& transfer)
    {
        transfer.Transfer(*this, "Base");
    }

    std::uint32_t MeasureClipMuscleConstantBlob(ClipMuscleConstant& constant)
    {
        dynamic_array<uint8_t> image(kMemDynamicArray);
        BlobWrite writer(image, 0, kTransferTargetPlatformSelf);
        constant.TransferBlobWrite(writer);
        return uint32_t(image.size());
    }

    namespace
    {
        // Slack between the blob size and the stream bytes of the constant: the blob holds the
        // fourth float of every float3 slot, the offset pointers and alignment padding that the
        // stream leaves out (at most 2400 - 2144 + 80 - 36 + 16 - 4 + 6 * 8 bytes).
        const std::uint64_t kMuscleBlobSlack = 1024;

        template<class TransferFunction>
        bool MuscleClipSizeFits(TransferFunction& transfer, std::uint32_t size)
        {
            CachedStreamReader& reader = transfer.GetCachedReader();
            const std::uint64_t left = reader.GetBytesLeft();
            if (std::uint64_t(size) <= left + kMuscleBlobSlack)
                return true;
            // Fails the read with the corruption message; later reads give zeros.
            reader.OutOfBoundsCheck(reader.GetPosition(), size_t(size));
            return false;
        }
    }

    template<class TransferFunction>
    void TransferClipMuscleConstant(TransferFunction& transfer, ClipMuscleConstant*& constant, std::uint32_t& size, memory::ChainedAllocator& allocator)
    {
        void* const savedUserData = transfer.GetUserData();
        transfer.SetUserData(&allocator);
        transfer.Transfer(size, "m_MuscleClipSize");
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            // The constant holds no object references.
        }
        else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
        {
            // Described over a new constant, so every clip has the same tree.
            memory::ChainedAllocator scratch(4096, allocator.GetLabel());
            transfer.SetUserData(&scratch);
            if (ClipMuscleConstant* described = CreateClipMuscleConstant(scratch))
                transfer.Transfer(*described, "m_MuscleClip");
        }
        else
        {
            std::uint64_t reserve = size;
            if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            {
                if (!MuscleClipSizeFits(transfer, size))
                    reserve = 0;
            }
            if (constant == nullptr)
            {
                // The size only decides how the allocator's blocks are cut: a correct one puts
                // the whole constant into this block, a wrong one costs further blocks.
                allocator.Reserve(reserve);
                constant = CreateClipMuscleConstant(allocator);
            }
            if (constant != nullptr)
            {
                transfer.Transfer(*constant, "m_MuscleClip");
            }
            else
            {
                // No memory for a constant: read into scratch so later fields stay in place.
                memory::ChainedAllocator scratch(4096, allocator.GetLabel());
                transfer.SetUserData(&scratch);
                if (ClipMuscleConstant* dropped = CreateClipMuscleConstant(scratch))
                    transfer.Transfer(*dropped, "m_MuscleClip");
            }
        }
        transfer.SetUserData(savedUserData);
    }

    template void TransferClipMuscleConstant(BinaryReadTransfer&, ClipMuscleConstant*&, std::uint32_t&, memory::ChainedAllocator&);
    template void TransferClipMuscleConstant(BinaryWriteTransfer&, ClipMuscleConstant*&, std::uint32_t&, memory::ChainedAllocator&);
    template void TransferClipMuscleConstant(TypeTreeBuildTransfer&, ClipMuscleConstant*&, std::uint32_t&, memory::ChainedAllocator&);
    template void TransferClipMuscleConstant(TypeTreeReadTransfer&, ClipMuscleConstant*&, std::uint32_t&, memory::ChainedAllocator&);
    template void TransferClipMuscleConstant(PPtrRemapTransfer&, ClipMuscleConstant*&, std::uint32_t&, memory::ChainedAllocator&);
} // namespace animation
} // namespace movara
