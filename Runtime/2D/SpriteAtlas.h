#pragma once

// A sprite atlas: for every packed sprite render data (by key) the placement that replaces the
// sprite's own (texture, rectangle, offsets, UV transform, scale). It does not own the sprites;
// binding copies a record into the sprite's render data. Found by tag through the atlas manager.

#include "Runtime/2D/Sprite.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

struct SpriteAtlasData
{
    DECLARE_SERIALIZE(SpriteAtlasData)
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Vector2f textureRectOffset = Vector2f(0.0f, 0.0f);
    Vector2f atlasRectOffset = Vector2f(0.0f, 0.0f);
    Vector4f uvTransform = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;
};

struct SpriteRenderDataKeyHash
{
    size_t operator()(const SpriteRenderDataKey& key) const
    {
        uint64_t h = 1469598103934665603ull;
        const uint32_t words[6] = { key.first.data[0], key.first.data[1], key.first.data[2], key.first.data[3], uint32_t(key.second),
                                    uint32_t(uint64_t(key.second) >> 32) };
        for (uint32_t w : words)
            h = (h ^ w) * 1099511628211ull;
        return size_t(h);
    }
};

class SpriteAtlas : public NamedObject
{
    ZOLVA_DECLARE_CLASS(SpriteAtlas, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::unordered_map<SpriteRenderDataKey, SpriteAtlasData, SpriteRenderDataKeyHash> RenderDataMap;

    SpriteAtlas(MemLabelId label, ObjectCreationMode mode);

    // The record under the sprite's render-data key, or null; valid until the map changes.
    const SpriteAtlasData* GetAtlasData(const Sprite& sprite) const;
    // True when the map holds the sprite's key; false for a null sprite.
    bool CanBindTo(const Sprite* sprite) const;
    const core::string& GetTag() const { return m_Tag; }

    const RenderDataMap& GetRenderDataMap() const { return m_RenderDataMap; }
    const dynamic_array<PPtr<Sprite>>& GetPackedSprites() const { return m_PackedSprites; }
    const dynamic_array<core::string>& GetPackedSpriteNamesToIndex() const { return m_PackedSpriteNamesToIndex; }
    bool GetIsVariant() const { return m_IsVariant; }

    // Content building: the record of a key (the first one given for a key stays) and the tag.
    bool AddRenderData(const SpriteRenderDataKey& key, const SpriteAtlasData& data) { return m_RenderDataMap.emplace(key, data).second; }
    void SetTag(const char* tag) { m_Tag = tag; }

private:
    RenderDataMap m_RenderDataMap;
    dynamic_array<PPtr<Sprite>> m_PackedSprites;
    dynamic_array<core::string> m_PackedSpriteNamesToIndex;
    core::string m_Tag;
    bool m_IsVariant = false;
};
