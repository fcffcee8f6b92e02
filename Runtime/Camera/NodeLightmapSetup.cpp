/*
 * Turns a node's two lightmap indices and the settings of a light into shader keywords, built-in
 * texture slots and sheet vectors that the next draw reads. Keywords go into the pass context,
 * while textures and the mask selector go into the built-in parameter block. An index that names
 * no listed entry is treated as having no lightmap, so a keyword is not left on without an entry
 * behind it. The functions hold no state of their own between calls, apart from two cached
 * property ids.
 */
#include "Runtime/Camera/NodeLightmapSetup.h"

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Slots in the textures array of the built-in block; they must agree with the numbering the
    // block's other users rely on.
    constexpr int kTextureLightmap = 10;
    constexpr int kTextureLightmapInd = 11;
    constexpr int kTextureShadowMask = 12;
    constexpr int kTextureDynamicLightmap = 13;
    constexpr int kTextureDynamicDirectionality = 14;
    constexpr int kVectorOcclusionMaskSelector = 46;
    constexpr int kDimension2D = 2;

    bool HasLightmap(uint16_t index) { return index <= 0xFFFD; }

    // An index past the list (a renderer shifted for lightmaps whose append was refused) is no
    // lightmap: nothing to bind, so no lightmap keyword either.
    bool HasListedLightmap(uint16_t index, int count) { return HasLightmap(index) && (int)index < count; }

    // Returns a copy, so the caller does not depend on the list staying in place. A null list
    // gives the empty entry too.
    LightmapEntryTextures EntryAt(const LightmapEntryTextures* entries, int count, uint16_t index)
    {
        // An index past the end of the list binds an empty entry.
        if (entries == nullptr || (int)index >= count)
            return LightmapEntryTextures{0, 0, 0};
        return entries[index];
    }

    void Bind(BuiltinShaderParamValues& builtins, int slot, TextureID id)
    {
        // The slot is written straight into the array, so the dirty flag has to be raised here by
        // hand.
        builtins.textures[slot].textureID = id;
        builtins.textures[slot].dimension = kDimension2D;
        builtins.dirty = true;
    }
}

void SetupLightmaps(const LightmapSettingsData& settings, uint16_t lightmapIndex, uint16_t dynamicLightmapIndex, ShaderPassContext& context,
                    BuiltinShaderParamValues& builtins, bool keywordsOnly)
{
    ShaderKeywordSet& keywords = context.keywords;
    // Unlisted indices become 0xFFFF first, so the tests below need no count. With 3 lightmaps,
    // index 3 becomes 0xFFFF and the static keyword is turned off; index 2 stays and is bound.
    if (!HasListedLightmap(lightmapIndex, settings.lightmapCount))
        lightmapIndex = 0xFFFF;
    if (!HasListedLightmap(dynamicLightmapIndex, settings.realtimeLightmapCount))
        dynamicLightmapIndex = 0xFFFF;
    // The combined directional keyword is shared by both kinds of lightmap, so it is decided once,
    // when at least one of the two is present.
    if (!HasLightmap(lightmapIndex) && !HasLightmap(dynamicLightmapIndex))
        keywords.Disable(kShaderKeywordDirLightmapCombined);
    else
        keywords.Set(kShaderKeywordDirLightmapCombined, settings.directional && settings.lightmapsMode != 2);

    if (!HasLightmap(lightmapIndex))
        keywords.Disable(kShaderKeywordLightmapOn);
    else
    {
        keywords.Enable(kShaderKeywordLightmapOn);
        // The keywords are complete at this point; a caller that needs just the shader variant
        // skips the texture writes. Without a lightmap the slots are not cleared either: they keep
        // their old textures and the disabled keyword tells the shader variant apart.
        if (!keywordsOnly)
        {
            const LightmapEntryTextures entry = EntryAt(settings.lightmaps, settings.lightmapCount, lightmapIndex);
            Bind(builtins, kTextureLightmap, entry.color);
            Bind(builtins, kTextureLightmapInd, entry.direction);
        }
    }

    if (!HasLightmap(dynamicLightmapIndex))
        keywords.Disable(kShaderKeywordDynamicLightmapOn);
    else
    {
        keywords.Enable(kShaderKeywordDynamicLightmapOn);
        if (!keywordsOnly)
        {
            const LightmapEntryTextures entry = EntryAt(settings.realtimeLightmaps, settings.realtimeLightmapCount, dynamicLightmapIndex);
            Bind(builtins, kTextureDynamicLightmap, entry.color);
            // Unlike the static direction texture, which is bound even when it is 0, this slot
            // keeps its former content when the realtime lightmaps are not directional.
            if (settings.realtimeDirectional)
                Bind(builtins, kTextureDynamicDirectionality, entry.direction);
        }
    }
}

void SetLightmapDecodeValues(const LightmapSettingsData& settings, ShaderPassContext& context)
{
    // The ids are looked up on the first call and reused afterwards.
    static const int staticName = PropertyNameToID("zolva_Lightmap_HDR");
    static const int dynamicName = PropertyNameToID("zolva_DynamicLightmap_HDR");
    const float s[4] = {settings.hdrDecode.x, settings.hdrDecode.y, settings.hdrDecode.z, settings.hdrDecode.w};
    const float d[4] = {settings.dynamicHdrDecode.x, settings.dynamicHdrDecode.y, settings.dynamicHdrDecode.z, settings.dynamicHdrDecode.w};
    context.sheet.SetVector(staticName, s, 0);
    context.sheet.SetVector(dynamicName, d, 0);
}

void SetupLightShadowMask(bool shadowMixing, const LightShadowMaskInfo& light, const LightmapSettingsData& settings, uint16_t lightmapIndex,
                          ShaderPassContext& context, BuiltinShaderParamValues& builtins, TextureID whiteTexture)
{
    // One component is 1 and picks the mask channel: channel 2 gives (0, 0, 1, 0). A channel
    // outside 0 to 3, such as the default -1, falls back to x. Indexing from x needs the four
    // floats of Vector4f to lie next to each other.
    Vector4f selector(0.0f, 0.0f, 0.0f, 0.0f);
    const int channel = light.occlusionMaskChannel;
    if (channel >= 0 && channel < 4)
        (&selector.x)[channel] = 1.0f;
    else
        selector.x = 1.0f;
    builtins.SetVectorParam(kVectorOcclusionMaskSelector, selector);

    ShaderKeywordSet& keywords = context.keywords;
    if (light.shadowMaskMode)
    {
        keywords.Enable(kShaderKeywordShadowsShadowmask);
        keywords.Set(kShaderKeywordLightmapShadowMixing, shadowMixing);
    }
    else
    {
        keywords.Disable(kShaderKeywordShadowsShadowmask);
        // Outside shadow-mask mode the shadowMixing argument is ignored and the light's own
        // subtractive flag drives the mixing keyword.
        keywords.Set(kShaderKeywordLightmapShadowMixing, light.subtractiveMixing);
    }

    const bool staticLightmap = HasListedLightmap(lightmapIndex, settings.lightmapCount);
    // White stays bound when the node has no listed lightmap, the light is not in shadow-mask
    // mode, or the entry has no mask texture, so the slot does not keep the mask of an earlier
    // node.
    TextureID mask = whiteTexture;
    if (staticLightmap && light.shadowMaskMode)
    {
        const LightmapEntryTextures entry = EntryAt(settings.lightmaps, settings.lightmapCount, lightmapIndex);
        if (entry.shadowMask != 0)
            mask = entry.shadowMask;
    }
    Bind(builtins, kTextureShadowMask, mask);
    // This last write decides the keyword and has to follow the block above: a light in
    // shadow-mask mode enabled it there, but a node with index 0xFFFF ends with it off. An entry
    // without a mask texture keeps it on and reads white.
    keywords.Set(kShaderKeywordShadowsShadowmask, staticLightmap && light.shadowMaskMode);
}
