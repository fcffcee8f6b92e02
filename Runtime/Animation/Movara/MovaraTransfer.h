#pragma once

// The field descriptions shared by every Movara record: counted arrays, fixed-capacity arrays
// ("staticvector"), single-record offset pointers ("OffsetPtr" with a "data" child) and the
// float3/float4/xform vectors, each for the blob writer and its size pass, the stream backends
// and the type tree backends. While a record is read, the transfer's user-data slot holds the
// RuntimeBaseAllocator that every record and array created by the read comes from.

#include "Runtime/Animation/MovaraAllocator.h"
#include "Runtime/Animation/Movara/MovaraMath.h"
#include "Runtime/Animation/Movara/OffsetPtr.h"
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
    using memory::RuntimeBaseAllocator;

    template<class TransferFunction>
    constexpr bool kMovaraBlobPass = std::is_same_v<TransferFunction, BlobWrite> || std::is_same_v<TransferFunction, BlobSize>;

    const uint32_t kMovaraSmallVectorNodeFlag = 0x200000;

    template<class TransferFunction>
    RuntimeBaseAllocator* MovaraAllocatorOf(TransferFunction& transfer)
    {
        return static_cast<RuntimeBaseAllocator*>(transfer.GetUserData());
    }

    // Bytes one element takes in the stream: sizeof unless the record declares kStreamSize (a
    // float3 is three floats there, records holding float3 slots are smaller than in memory).
    template<class T, class = void>
    struct MovaraStreamSizeOf
    {
        static constexpr size_t value = sizeof(T);
    };
    template<class T>
    struct MovaraStreamSizeOf<T, std::void_t<decltype(T::kStreamSize)> >
    {
        static constexpr size_t value = T::kStreamSize;
    };
    template<class T> constexpr size_t MovaraStreamSize() { return MovaraStreamSizeOf<T>::value; }

    // Storage alignment of an array or record of T: its natural one, at least 4.
    template<class T> constexpr size_t MovaraStorageAlignment() { return alignof(T) < 4 ? 4 : alignof(T); }

    template<class T>
    void MovaraFillDefaults(T* elements, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            new(&elements[i]) T();
    }

    // A counted array of the constant: the count field, then elements in blocks of their own.
    template<class TransferFunction, class T>
    void TransferMovaraCountedArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& pointer, const char* name)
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
            stored = transfer.CheckArrayCount(stored, MovaraStreamSize<T>());
            T* elements = nullptr;
            if (stored != 0)
            {
                RuntimeBaseAllocator* allocator = MovaraAllocatorOf(transfer);
                elements = allocator != nullptr ? static_cast<T*>(allocator->Allocate(uint64_t(stored) * sizeof(T), MovaraStorageAlignment<T>())) : nullptr;
            }
            if (elements == nullptr)
            {
                transfer.GetCachedReader().Skip(size_t(stored) * MovaraStreamSize<T>());
                stored = 0;
            }
            else
            {
                MovaraFillDefaults(elements, stored);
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
                RuntimeBaseAllocator* allocator = MovaraAllocatorOf(transfer);
                storage = allocator != nullptr ? static_cast<T*>(allocator->Allocate(uint64_t(elements.size()) * sizeof(T), MovaraStorageAlignment<T>())) : nullptr;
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
    size_t TransferMovaraFixedArray(TransferFunction& transfer, T* elements, size_t capacity, const char* name)
    {
        if constexpr (kMovaraBlobPass<TransferFunction>)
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
            stored = transfer.CheckArrayCount(stored, MovaraStreamSize<T>());
            const size_t taken = std::min<size_t>(stored, capacity);
            if constexpr (SerializeTraits<T>::IsBasicType())
                transfer.ReadDirect(elements, taken * sizeof(T));
            else
                for (size_t i = 0; i < taken; ++i)
                    transfer.Transfer(elements[i], "data");
            // Elements beyond the capacity are skipped so that the fields after the array are
            // read from their own bytes.
            transfer.GetCachedReader().Skip((stored - taken) * MovaraStreamSize<T>());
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

    // "OffsetPtr" with the record as its "data" child; a missing record is created with its defaults.
    template<class T>
    struct MovaraRecordLink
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
                    RuntimeBaseAllocator* allocator = MovaraAllocatorOf(transfer);
                    void* memory = allocator != nullptr ? allocator->Allocate(sizeof(T), MovaraStorageAlignment<T>() < 8 ? 8 : MovaraStorageAlignment<T>()) : nullptr;
                    if (memory != nullptr)
                    {
                        // Zeroed, then the record's own defaults (a plain record stays zero).
                        std::memset(memory, 0, sizeof(T));
                        pointer->Set(new(memory) T());
                    }
                }
                if (T* target = pointer->Get())
                {
                    transfer.Transfer(*target, "data");
                }
                else
                {
                    // No memory for the record: a read drops its data, a write stores the
                    // record's defaults in its place.
                    alignas(T) unsigned char scratch[sizeof(T)] = {};
                    transfer.Transfer(*new(scratch) T(), "data");
                }
            }
        }
    };

    template<class TransferFunction, class T>
    void TransferMovaraRecordLink(TransferFunction& transfer, OffsetPtr<T>& pointer, const char* name)
    {
        if constexpr (kMovaraBlobPass<TransferFunction>)
        {
            transfer.TransferOffsetArray(pointer.Get(), pointer.IsNull() ? 0u : 1u, name);
        }
        else
        {
            MovaraRecordLink<T> link = { &pointer };
            transfer.Transfer(link, name);
        }
    }

    template<class TransferFunction>
    void MarkMovaraSmallVectorNode(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
            if (TypeTreeNode* node = transfer.GetCurrentNode())
                node->m_MetaFlag |= kMovaraSmallVectorNodeFlag;
    }

    template<class TransferFunction>
    void SetMovaraVersion(TransferFunction& transfer, int version)
    {
        if constexpr (!kMovaraBlobPass<TransferFunction>)
            transfer.SetVersion(version);
    }

    template<class TransferFunction>
    bool IsMovaraStoredVersionAtMost(TransferFunction& transfer, int version)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            return transfer.IsVersionSmallerOrEqual(version);
        else
            return false;
    }
} // namespace animation

namespace math
{
    template<class TransferFunction>
    void float3::Transfer(TransferFunction& transfer)
    {
        animation::MarkMovaraSmallVectorNode(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        if constexpr (animation::kMovaraBlobPass<TransferFunction>)
            transfer.Transfer(w, "w");
    }

    template<class TransferFunction>
    void float4::Transfer(TransferFunction& transfer)
    {
        animation::MarkMovaraSmallVectorNode(transfer);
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

} // namespace movara
