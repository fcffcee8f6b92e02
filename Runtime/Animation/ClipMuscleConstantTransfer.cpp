/*
 * Builds clip constants in allocator memory and reads, writes or measures them through one
 * field-by-field description. TransferClipMuscleConstant is the entry for the stored forms: it
 * points the transfer's user data at the chained allocator, passes the size, creates a missing
 * constant and runs ClipMuscleConstant::Transfer, which descends into the pose, the Clip and its
 * sub-clips. The order of the fields in the Transfer methods fixes the stored layout, and the
 * fix-ups for older versions run inside them. After a read the constant is validated, and one that
 * fails is replaced by an empty one.
 */
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/ClipSampling.h"
#include "Runtime/Animation/Movara/MovaraTransfer.h"
#include "Runtime/Logging/LogAssert.h"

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
        // HumanPose's own constructor has already run; a constant starts from a zero pose instead,
        // and the transforms are then set to identity, which all-zero bytes are not.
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
        // -1 marks an entry without a value slot; 0 would name the first slot.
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
        // The constant is built in place at its 16-byte alignment. Its offset pointers are
        // relative to their own address, so copying this record without the block it points into
        // would break them.
        void* memory = allocator.Allocate(sizeof(ClipMuscleConstant), alignof(ClipMuscleConstant));
        return memory != nullptr ? new(memory) ClipMuscleConstant() : nullptr;
    }

    ClipMuscleConstant* CreateStoredClipMuscleConstant(memory::RuntimeBaseAllocator& allocator)
    {
        ClipMuscleConstant* constant = CreateClipMuscleConstant(allocator);
        if (constant == nullptr)
            return nullptr;
        void* clip = allocator.Allocate(sizeof(Clip), 8);
        // When only a later allocation fails, the caller still gets the constant, lacking its Clip
        // or the binding; null means that the constant itself could not be made.
        if (clip == nullptr)
            return constant;
        std::memset(clip, 0, sizeof(Clip));
        constant->m_Clip.Set(static_cast<Clip*>(clip));
        if (void* binding = allocator.Allocate(sizeof(ValueArrayConstant), 8))
        {
            std::memset(binding, 0, sizeof(ValueArrayConstant));
            // The offset is measured from where m_Binding lies, so it is set in the record already
            // in its final place.
            constant->m_Clip->m_Binding.Set(static_cast<ValueArrayConstant*>(binding));
        }
        return constant;
    }
} // namespace animation
} // namespace movara

namespace movara
{
namespace animation
{
    template<class TransferFunction>
    void HumanGoal::Transfer(TransferFunction& transfer)
    {
        // The stream form takes 64 bytes: 40 for m_X, 8 for the two weights, 12 for the hint as
        // three floats and 4 for its weight. In memory the 16-byte slots bring it to 96.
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
        TransferMovaraFixedArray(transfer, m_DoFArray, kDoFCount, "m_DoFArray");
        TRANSFER(m_Override);
        TRANSFER(m_CloseOpen);
        TRANSFER(m_InOut);
        TRANSFER(m_Grab);
    }

    template<class TransferFunction>
    void HumanPose::Transfer(TransferFunction& transfer)
    {
        SetMovaraVersion(transfer, 2);
        TRANSFER(m_RootX);
        TRANSFER(m_LookAtPosition);
        TRANSFER(m_LookAtWeight);
        TransferMovaraFixedArray(transfer, m_GoalArray, kGoalCount, "m_GoalArray");
        TRANSFER(m_LeftHandPose);
        TRANSFER(m_RightHandPose);
        TransferMovaraFixedArray(transfer, m_DoFArray, kDoFCount, "m_DoFArray");
        const size_t tdofRead = TransferMovaraFixedArray(transfer, m_TDoFArray, kTDoFCount, "m_TDoFArray");
        // Version 1 kept fewer translation degrees of freedom: the spine, neck, head and
        // shoulder entries moved up when the chest, upper chest and toes were added.
        if (IsMovaraStoredVersionAtMost(transfer, 1) && tdofRead <= 20)
        {
            // Entries the data did not supply may still hold earlier values, so they are zeroed
            // before the moves.
            for (size_t i = tdofRead; i <= 20; ++i)
                m_TDoFArray[i] = math::MakeFloat3(0.0f, 0.0f, 0.0f);
            // The order matters at the end: entry 9 takes 5 before 5 is overwritten by 4. The
            // other way round, both would end up with the old entry 4.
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
        // A blob pass writes the count and the offset pointer as two fields, matching the memory
        // layout, while the stored forms take both as one array under a single name. The choice is
        // made at compile time, so a backend needs only the calls in its own branch.
        if constexpr (kMovaraBlobPass<TransferFunction>)
        {
            TRANSFER(m_Count);
            transfer.TransferOffsetArray(m_ValueArray.Get(), m_Count, "m_ValueArray");
        }
        else
        {
            TransferMovaraCountedArray(transfer, m_Count, m_ValueArray, "m_ValueArray");
        }
    }

    template<class TransferFunction>
    void StreamedClip::Transfer(TransferFunction& transfer)
    {
        if constexpr (kMovaraBlobPass<TransferFunction>)
        {
            // Counts 32-bit words, not bytes: a dataSize of 10 means 40 bytes.
            TRANSFER(dataSize);
            transfer.TransferOffsetArray(data.Get(), dataSize, "data");
        }
        else
        {
            TransferMovaraCountedArray(transfer, dataSize, data, "data");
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
        if constexpr (kMovaraBlobPass<TransferFunction>)
        {
            // The element count in floats, held separately from the frame and curve counts;
            // nothing in this description ties the three together.
            TRANSFER(m_SampleArraySize);
            transfer.TransferOffsetArray(m_SampleArray.Get(), m_SampleArraySize, "m_SampleArray");
        }
        else
        {
            TransferMovaraCountedArray(transfer, m_SampleArraySize, m_SampleArray, "m_SampleArray");
        }
    }

    template<class TransferFunction>
    void ConstantClip::Transfer(TransferFunction& transfer)
    {
        if constexpr (kMovaraBlobPass<TransferFunction>)
        {
            // Also the length of data, since a constant curve is a single float.
            TRANSFER(curveCount);
            transfer.TransferOffsetArray(data.Get(), curveCount, "data");
        }
        else
        {
            TransferMovaraCountedArray(transfer, curveCount, data, "data");
        }
    }

    template<class TransferFunction>
    void Clip::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StreamedClip);
        TRANSFER(m_DenseClip);
        TRANSFER(m_ConstantClip);
        // The sub-clips are embedded, but the binding is a record of its own behind an offset
        // pointer, so a read has to create it from the allocator in the user data.
        TransferMovaraRecordLink(transfer, m_Binding, "m_Binding");
    }

    template<class TransferFunction>
    void ClipMuscleConstant::Transfer(TransferFunction& transfer)
    {
        SetMovaraVersion(transfer, 3);
        TRANSFER(m_DeltaPose);
        TRANSFER(m_StartX);
        TRANSFER(m_StopX);
        TRANSFER(m_LeftFootStartX);
        TRANSFER(m_RightFootStartX);
        TRANSFER(m_AverageSpeed);
        TransferMovaraRecordLink(transfer, m_Clip, "m_Clip");
        TRANSFER(m_StartTime);
        TRANSFER(m_StopTime);
        TRANSFER(m_OrientationOffsetY);
        TRANSFER(m_Level);
        TRANSFER(m_CycleOffset);
        TRANSFER(m_AverageAngularSpeed);
        TransferMovaraFixedArray(transfer, m_IndexArray, kIndexCount, "m_IndexArray");
        if constexpr (kMovaraBlobPass<TransferFunction>)
        {
            TRANSFER(m_ValueArrayCount);
            transfer.TransferOffsetArray(m_ValueArrayDelta.Get(), m_ValueArrayCount, "m_ValueArrayDelta");
            TRANSFER(m_ValueArrayReferencePoseCount);
            transfer.TransferOffsetArray(m_ValueArrayReferencePose.Get(), m_ValueArrayReferencePoseCount, "m_ValueArrayReferencePose");
        }
        else
        {
            TransferMovaraCountedArray(transfer, m_ValueArrayCount, m_ValueArrayDelta, "m_ValueArrayDelta");
            TransferMovaraCountedArray(transfer, m_ValueArrayReferencePoseCount, m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
        }
        TRANSFER(m_Mirror);
        TRANSFER(m_LoopTime);
        // Has to be read before the fix-up below, which copies it over m_LoopTime.
        TRANSFER(m_LoopBlend);
        // Version 1 had no separate loop-time switch: blending implied looping.
        if (IsMovaraStoredVersionAtMost(transfer, 1))
            m_LoopTime = m_LoopBlend;
        TRANSFER(m_LoopBlendOrientation);
        TRANSFER(m_LoopBlendPositionY);
        TRANSFER(m_LoopBlendPositionXZ);
        TRANSFER(m_StartAtOrigin);
        TRANSFER(m_KeepOriginalOrientation);
        TRANSFER(m_KeepOriginalPositionY);
        TRANSFER(m_KeepOriginalPositionXZ);
        TRANSFER(m_HeightFromFeet);
        // The eleven one-byte flags end at offset 2395 in memory, and the blob rounds the record
        // up to 2400 by itself; the stored forms need an explicit alignment.
        if constexpr (!kMovaraBlobPass<TransferFunction>)
            transfer.Align();
        // Version 2 lacked three values before index 51 of the value layout.
        if (IsMovaraStoredVersionAtMost(transfer, 2))
        {
            // Going down keeps each source intact until it has moved: 196 goes to 199 first and 48
            // to 51 last. Going up, 51 would receive 48 and then pass it on to 54. Starting at 196
            // keeps i + 3 within the 200 entries.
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
        // The size is found by writing the whole blob and taking its length, so it follows any
        // change to the descriptions; the image is then thrown away.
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
            // The size comes from the data and decides how much memory is reserved, so it is
            // compared with what the data could still hold. With 1000 bytes left, sizes up to 2024
            // pass.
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
        // The slot may be in use by an outer transfer, so its value is kept and put back at the
        // end.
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
            // Keeps the temporary constant out of the clip's allocator; it goes away with scratch
            // at the end of this branch.
            transfer.SetUserData(&scratch);
            if (ClipMuscleConstant* described = CreateClipMuscleConstant(scratch))
                transfer.Transfer(*described, "m_MuscleClip");
        }
        else
        {
            std::uint64_t reserve = size;
            if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            {
                // A size the data did not hold (absent from a stored tree) is not checked.
                bool stored = true;
                // This asks about the last transferred field, the size, so nothing else may be
                // transferred in between.
                if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
                    stored = transfer.DidReadLastProperty();
                // A refused size drops only the reservation; the constant is still created and the
                // code goes on to the validation.
                if (stored && !MuscleClipSizeFits(transfer, size))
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
                if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
                {
                    // Evaluation indexes curves and samples through the constant unchecked.
                    if (!IsClipMuscleConstantValid(*constant))
                    {
                        ErrorString("The clip's constant does not fit its curves; it is replaced by an empty one");
                        // Reset gives back the rejected constant and all it points to, so it must
                        // come before the replacement is made. Until the next assignment, constant
                        // must not be used.
                        allocator.Reset();
                        constant = CreateStoredClipMuscleConstant(allocator);
                        // The size read earlier described the rejected constant, so it is measured
                        // anew; the replacement consists of records of 2400, 80 and 16 bytes with
                        // empty arrays.
                        size = constant != nullptr ? MeasureClipMuscleConstantBlob(*constant) : 0;
                    }
                }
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
        // A scratch allocator used above is already destroyed here, so its address must leave the
        // slot before another transfer runs.
        transfer.SetUserData(savedUserData);
    }

    // The template is defined only in this source file, so each backend that calls it from
    // elsewhere needs an instantiation here; without one the link fails.
    template void TransferClipMuscleConstant(BinaryReadTransfer&, ClipMuscleConstant*&, std::uint32_t&, memory::ChainedAllocator&);
    template void TransferClipMuscleConstant(BinaryWriteTransfer&, ClipMuscleConstant*&, std::uint32_t&, memory::ChainedAllocator&);
    template void TransferClipMuscleConstant(TypeTreeBuildTransfer&, ClipMuscleConstant*&, std::uint32_t&, memory::ChainedAllocator&);
    template void TransferClipMuscleConstant(TypeTreeReadTransfer&, ClipMuscleConstant*&, std::uint32_t&, memory::ChainedAllocator&);
    template void TransferClipMuscleConstant(PPtrRemapTransfer&, ClipMuscleConstant*&, std::uint32_t&, memory::ChainedAllocator&);
} // namespace animation
} // namespace movara
