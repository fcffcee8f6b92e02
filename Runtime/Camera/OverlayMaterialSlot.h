#pragma once

// The material a flare or halo manager keeps on its built-in feature shader. The manager owns it
// (destroyed with the manager) and checks it by id before each use, so a material destroyed
// elsewhere is made again rather than used.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"

struct OverlayMaterialSlot
{
    Material* material = nullptr;
    InstanceID id = kInstanceIDNone;

    OverlayMaterialSlot() = default;
    OverlayMaterialSlot(const OverlayMaterialSlot&) = delete;
    OverlayMaterialSlot& operator=(const OverlayMaterialSlot&) = delete;
    ~OverlayMaterialSlot()
    {
        if (Object* alive = id != kInstanceIDNone ? Object::IDToPointer(id) : nullptr)
            DestroySingleObject(alive);
    }

    // The setting's material with at least minPasses passes (null, with the setting's error, when
    // its shader cannot serve).
    Material* Acquire(const BuiltinShaderSettings& setting, int minPasses)
    {
        if (material != nullptr && Object::IDToPointer(id) != material)
            material = nullptr;
        if (GetBuiltinShaderMaterial(setting, material, minPasses) == nullptr || material == nullptr)
            return nullptr;
        id = material->GetInstanceID();
        return material;
    }
};
