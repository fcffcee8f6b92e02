#pragma once

// The change hash of a material as the GI inputs see it: its saved properties, lightmap flags,
// keywords, the colour space and the albedo boost. Equal materials hash equally whatever the order
// their properties were added in.

#include "Runtime/Utilities/Hash128.h"

class Material;

// 0 for a null material. albedoBoost: the active GI settings' m_AlbedoBoost.
Hash128 HashMaterialForGI(const Material* material, float albedoBoost, int colorSpace);
// The same with the active settings' albedo boost (1 without settings) and the active colour space.
Hash128 HashMaterialForGI(const Material* material);
bool IsRealtimeEmissive(const Material& material);
bool IsBakedEmissive(const Material& material);
