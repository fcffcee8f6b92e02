/*
 * Builds, copies, frees and searches skeleton masks, each held in one allocation with its elements
 * straight behind the record. Copying goes through creation, so a copy has the same layout, and
 * destroying a mask is a single deallocation of the block that creation returned.
 */
#include "Runtime/Animation/Movara/SkeletonMask.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>
#include <new>

namespace movara
{
namespace animation
{
    SkeletonMask* CreateSkeletonMask(std::uint32_t count, const SkeletonMaskElement* elements, memory::RuntimeBaseAllocator& allocator)
    {
        // The product is taken in 64 bits, as a large count could wrap in 32.
        const std::uint64_t bytes = sizeof(SkeletonMask) + std::uint64_t(count) * sizeof(SkeletonMaskElement);
        void* block = allocator.Allocate(bytes, alignof(SkeletonMask));
        if (block == nullptr)
        {
            ErrorString("No memory for a skeleton mask");
            return nullptr;
        }
        SkeletonMask* mask = new (block) SkeletonMask();
        mask->m_Count = count;
        SkeletonMaskElement* data = reinterpret_cast<SkeletonMaskElement*>(reinterpret_cast<std::uint8_t*>(block) + sizeof(SkeletonMask));
        for (std::uint32_t i = 0; i < count; ++i)
            new (data + i) SkeletonMaskElement(elements != nullptr ? elements[i] : SkeletonMaskElement());
        // An empty mask keeps a null pointer, which the search tests before it touches the
        // elements.
        mask->m_Data.Set(count != 0 ? data : nullptr);
        return mask;
    }

    SkeletonMask* CopySkeletonMask(const SkeletonMask& source, memory::RuntimeBaseAllocator& allocator)
    {
        // A source with no element array is copied as empty whatever its m_Count says; passing the
        // count on would create that many default elements.
        return CreateSkeletonMask(source.m_Data.Get() != nullptr ? source.m_Count : 0, source.m_Data.Get(), allocator);
    }

    void DestroySkeletonMask(SkeletonMask* mask, memory::RuntimeBaseAllocator& allocator)
    {
        if (mask != nullptr)
            allocator.Deallocate(mask);
    }

    bool SkeletonMaskHasPath(const SkeletonMask& mask, std::uint32_t path)
    {
        const SkeletonMaskElement* data = mask.m_Data.Get();
        if (data == nullptr)
            return false;
        for (std::uint32_t i = 0; i < mask.m_Count; ++i)
            if (data[i].m_Weight > 0.0f && (path == 0 || data[i].m_PathHash == path))
                return true;
        return false;
    }
} // namespace animation
} // namespace movara
