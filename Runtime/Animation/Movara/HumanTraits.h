#pragma once

// The human trait tables behind the scripting interface's human-trait queries: the 95 muscle
// names (55 main, 20 per hand), the 55 bone names (25 main, 15 per hand), the public bone order
// (internal "UpperChest" last) with its inverse and names, and each main bone's subtree mass.
// Built at animation-module start, released at its clean-up; empty in between.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    enum
    {
        kHumanTraitMuscleCount = 95,
        kHumanTraitBoneCount = 55,
    };

    void InitializeHumanTraitTables();
    void CleanupHumanTraitTables();

    const dynamic_array<core::string>& GetHumanTraitMuscleNames();
    const dynamic_array<core::string>& GetHumanTraitBoneNames();
    // Internal bone index by public position, and the inverse.
    const dynamic_array<std::int32_t>& GetHumanTraitPublicBoneOrder();
    const dynamic_array<std::int32_t>& GetHumanTraitInternalToPublic();
    const dynamic_array<core::string>& GetHumanTraitPublicBoneNames();
    // Main bones 0-24: the bone's raw mass plus its children's subtree masses; finger bones 0.
    const dynamic_array<float>& GetHumanTraitSubtreeMasses();
} // namespace animation
} // namespace movara
