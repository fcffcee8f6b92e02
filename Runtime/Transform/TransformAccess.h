#pragma once

// How other systems (renderers, animation, culling, jobs) address a transform's data without
// touching the component: its tree's store and its slot there.

#include <cstdint>

struct TransformHierarchy;

struct TransformAccess
{
    TransformHierarchy* hierarchy;
    uint32_t index;

    bool operator==(const TransformAccess& other) const { return hierarchy == other.hierarchy && index == other.index; }
    bool operator!=(const TransformAccess& other) const { return !(*this == other); }

    static TransformAccess Null() { return TransformAccess{ nullptr, 0 }; }
};
