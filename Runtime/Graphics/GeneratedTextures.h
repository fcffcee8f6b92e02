#pragma once

// The texture values that stand in when a texture property has nothing bound: one per texture
// dimension (0 none to 6 cube array) and one for multisampled samplers. They hold "no texture"
// (id 0, declared dimension 1, default name -1) until the built-in textures are created.

#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

// The default texture value of a dimension; dimensions outside 0..6 give the "any" entry.
const TextureProperty& GetDefaultTextureForDimension(int dimension);
uint32_t GetDefaultTextureIDForDimension(int dimension);
const TextureProperty& GetMultisampledDefaultTexture();

// Filled by the built-in textures (id, dimension, binding word and flag under the property name
// used for messages); the reset returns the per-dimension values to their program-start state.
void SetDefaultTextureForDimension(int dimension, uint32_t texture, int textureDimension, uint32_t binding, uint32_t flag, int propertyName);
void SetMultisampledDefaultTexture(uint32_t texture, int textureDimension, uint32_t binding, uint32_t flag, int propertyName);
void ResetDefaultTexturesForDimensions();
