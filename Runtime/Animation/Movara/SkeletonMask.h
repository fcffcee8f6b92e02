#pragma once

// Which nodes of a hierarchy a layer animates: a path hash and a weight per element (a weight
// above 0 lets the layer write the node).

#include "Runtime/Animation/Movara/OffsetPtr.h"
#include "Runtime/Animation/MovaraAllocator.h"

#include <cstddef>
#include <cstdint>

namespace movara
{
namespace animation
{
    struct SkeletonMaskElement
    {
        std::uint32_t m_PathHash = 0;
        float m_Weight = 0.0f;
    };

    struct SkeletonMask
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_Count = 0;
        OffsetPtr<SkeletonMaskElement> m_Data;
    };

    // One allocation holding the record and count elements (copied from elements when given);
    // null (logged) when memory ran out.
    SkeletonMask* CreateSkeletonMask(std::uint32_t count, const SkeletonMaskElement* elements, memory::RuntimeBaseAllocator& allocator);
    SkeletonMask* CopySkeletonMask(const SkeletonMask& source, memory::RuntimeBaseAllocator& allocator);
    void DestroySkeletonMask(SkeletonMask* mask, memory::RuntimeBaseAllocator& allocator);
    // Whether an element with a weight above 0 has the path (path 0: any such element).
    bool SkeletonMaskHasPath(const SkeletonMask& mask, std::uint32_t path);
} // namespace animation
} // namespace movara
