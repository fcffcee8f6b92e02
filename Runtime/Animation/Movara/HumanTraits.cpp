#include "Runtime/Animation/Movara/HumanTraits.h"

#include "Runtime/Animation/Movara/HumanBones.h"
#include "Runtime/Utilities/StaticInitialize.h"

namespace movara
{
namespace animation
{
namespace
{
    dynamic_array<core::string> g_HumanTraitMuscleNames(kMemAnimation);
    dynamic_array<core::string> g_HumanTraitBoneNames(kMemAnimation);
    dynamic_array<std::int32_t> g_HumanTraitPublicOrder(kMemAnimation);
    dynamic_array<std::int32_t> g_HumanTraitInternalToPublic(kMemAnimation);
    dynamic_array<core::string> g_HumanTraitPublicBoneNames(kMemAnimation);
    dynamic_array<float> g_HumanTraitSubtreeMasses(kMemAnimation);

    // Built with the clip muscle curve table, at animation-module start.
    StaticInitRegistration g_HumanTraitTablesNode([](void*) { InitializeHumanTraitTables(); }, [](void*) { CleanupHumanTraitTables(); }, 0);

    const char* const kHumanTraitSides[2] = { "Left ", "Right " };

    float HumanTraitSubtreeMass(std::int32_t bone)
    {
        float mass = HumanBoneRawMass(bone);
        for (std::int32_t child = bone + 1; child < kHumanBoneCount; ++child)
            if (HumanBoneParent(child) == bone)
                mass += HumanTraitSubtreeMass(child);
        return mass;
    }
} // namespace

    void InitializeHumanTraitTables()
    {
        CleanupHumanTraitTables();

        g_HumanTraitMuscleNames.reserve(kHumanTraitMuscleCount);
        for (std::uint32_t muscle = 0; muscle < kHumanMuscleCount; ++muscle)
            g_HumanTraitMuscleNames.push_back(core::string(HumanMuscleName(muscle)));
        for (const char* side : kHumanTraitSides)
        {
            for (int k = 0; k < kHandFingerCount * kHandFingerDoFCount; ++k)
            {
                core::string name(side);
                name += HandFingerName(k / kHandFingerDoFCount);
                name += " ";
                name += HandFingerDoFName(k % kHandFingerDoFCount);
                g_HumanTraitMuscleNames.push_back(name);
            }
        }

        g_HumanTraitBoneNames.reserve(kHumanTraitBoneCount);
        for (std::int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            g_HumanTraitBoneNames.push_back(core::string(HumanBoneName(bone)));
        for (const char* side : kHumanTraitSides)
        {
            for (int k = 0; k < kHandBoneCount; ++k)
            {
                core::string name(side);
                name += HandFingerName(k / kHandPhalangeCount);
                name += " ";
                name += HandPhalangeName(k % kHandPhalangeCount);
                g_HumanTraitBoneNames.push_back(name);
            }
        }

        // "UpperChest" came late: the public order keeps the older numbering and puts it last.
        g_HumanTraitPublicOrder.resize_uninitialized(kHumanTraitBoneCount);
        g_HumanTraitInternalToPublic.resize_uninitialized(kHumanTraitBoneCount);
        g_HumanTraitPublicBoneNames.resize(kHumanTraitBoneCount);
        for (std::int32_t i = 0; i < kHumanTraitBoneCount; ++i)
        {
            const std::int32_t internal = i < kHumanUpperChestBone ? i : (i == kHumanTraitBoneCount - 1 ? kHumanUpperChestBone : i + 1);
            g_HumanTraitPublicOrder[i] = internal;
        }
        for (std::int32_t i = 0; i < kHumanTraitBoneCount; ++i)
        {
            g_HumanTraitInternalToPublic[g_HumanTraitPublicOrder[i]] = i;
            g_HumanTraitPublicBoneNames[i] = g_HumanTraitBoneNames[g_HumanTraitPublicOrder[i]];
        }

        g_HumanTraitSubtreeMasses.resize_initialized(kHumanTraitBoneCount, 0.0f);
        for (std::int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            g_HumanTraitSubtreeMasses[bone] = HumanTraitSubtreeMass(bone);
    }

    void CleanupHumanTraitTables()
    {
        g_HumanTraitMuscleNames.clear_dealloc();
        g_HumanTraitBoneNames.clear_dealloc();
        g_HumanTraitPublicOrder.clear_dealloc();
        g_HumanTraitInternalToPublic.clear_dealloc();
        g_HumanTraitPublicBoneNames.clear_dealloc();
        g_HumanTraitSubtreeMasses.clear_dealloc();
    }

    const dynamic_array<core::string>& GetHumanTraitMuscleNames() { return g_HumanTraitMuscleNames; }
    const dynamic_array<core::string>& GetHumanTraitBoneNames() { return g_HumanTraitBoneNames; }
    const dynamic_array<std::int32_t>& GetHumanTraitPublicBoneOrder() { return g_HumanTraitPublicOrder; }
    const dynamic_array<std::int32_t>& GetHumanTraitInternalToPublic() { return g_HumanTraitInternalToPublic; }
    const dynamic_array<core::string>& GetHumanTraitPublicBoneNames() { return g_HumanTraitPublicBoneNames; }
    const dynamic_array<float>& GetHumanTraitSubtreeMasses() { return g_HumanTraitSubtreeMasses; }
} // namespace animation
} // namespace movara
