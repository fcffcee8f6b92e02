#pragma once

// Copies and queries of a layer's skeleton mask (ControllerConstant.h): per path hash, the
// weight a layer gives the node (above 0: the layer writes it).

#include "Runtime/Animation/Movara/ControllerConstant.h"
#include "Runtime/Animation/MovaraAllocator.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    // One allocation holding the record and count elements (copied from elements when given);
    // null (logged) when memory ran out.
    SkeletonMask* CreateSkeletonMask(std::uint32_t count, const SkeletonMaskElement* elements, memory::RuntimeBaseAllocator& allocator);
    SkeletonMask* CopySkeletonMask(const SkeletonMask& source, memory::RuntimeBaseAllocator& allocator);
    void DestroySkeletonMask(SkeletonMask* mask, memory::RuntimeBaseAllocator& allocator);
    // Whether an element with a weight above 0 has the path (path 0: any such element).
    bool SkeletonMaskHasPath(const SkeletonMask& mask, std::uint32_t path);
} // namespace animation
} // namespace movara
