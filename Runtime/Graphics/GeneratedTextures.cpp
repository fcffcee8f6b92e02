/*
 * Holds the fallback texture values in file-level variables that setters fill and getters hand out
 * by reference, so a later set or reset shows through a reference already held. Nothing here
 * locks.
 */
#include "Runtime/Graphics/GeneratedTextures.h"

namespace
{
    enum { kDefaultTextureDimensions = 7 };

    // Program-start values: no texture until the built-in textures fill them.
    constexpr TextureProperty kNoDefaultTexture = {0, 0, 1, 0, 0, -1, -1, -1, -1};
    TextureProperty gDefaultTextures[kDefaultTextureDimensions] = {kNoDefaultTexture, kNoDefaultTexture, kNoDefaultTexture, kNoDefaultTexture,
                                                                   kNoDefaultTexture, kNoDefaultTexture, kNoDefaultTexture};
    TextureProperty gMultisampledDefault = kNoDefaultTexture;
}

const TextureProperty& GetDefaultTextureForDimension(int dimension)
{
    // An unknown dimension reads entry 1, so callers get a valid reference for any number.
    if (dimension < 0 || dimension >= kDefaultTextureDimensions)
        dimension = 1;
    return gDefaultTextures[dimension];
}

uint32_t GetDefaultTextureIDForDimension(int dimension)
{
    return GetDefaultTextureForDimension(dimension).textureID;
}

const TextureProperty& GetMultisampledDefaultTexture()
{
    return gMultisampledDefault;
}

void SetDefaultTextureForDimension(int dimension, uint32_t texture, int textureDimension, uint32_t binding, uint32_t flag, int propertyName)
{
    // Unlike the getter, an unknown dimension is ignored here; redirecting it would overwrite
    // entry 1.
    if (dimension >= 0 && dimension < kDefaultTextureDimensions)
        gDefaultTextures[dimension].SetWithDimensionCheck(texture, textureDimension, binding, flag, propertyName);
}

void SetMultisampledDefaultTexture(uint32_t texture, int textureDimension, uint32_t binding, uint32_t flag, int propertyName)
{
    gMultisampledDefault.SetWithDimensionCheck(texture, textureDimension, binding, flag, propertyName);
}

// The multisampled value is not touched and keeps its last texture.
void ResetDefaultTexturesForDimensions()
{
    for (TextureProperty& p : gDefaultTextures)
        p = kNoDefaultTexture;
}
