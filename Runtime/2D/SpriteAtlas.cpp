/*
 * Stores and looks up the placements of packed sprites, and moves them to and from serialized
 * data. Lookups go by the sprite's render-data key alone and hand out a pointer into the map, so
 * callers depend on how long its records live. One Transfer function serves writing, reading and
 * reference remapping: writing fills a temporary list from the map, reading rebuilds the map from
 * the list, and remapping does both.
 */
#include "Runtime/2D/SpriteAtlas.h"

#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <utility>

template<class TransferFunction>
void SpriteAtlasData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    TransferAsRecord<SerializedRectf>(transfer, textureRect, "textureRect");
    TransferAsRecord<SerializedVector2f>(transfer, textureRectOffset, "textureRectOffset", 0x200000);
    TransferAsRecord<SerializedVector2f>(transfer, atlasRectOffset, "atlasRectOffset", 0x200000);
    TransferAsRecord<SerializedVector4f>(transfer, uvTransform, "uvTransform", 0x200000);
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    transfer.Transfer(settingsRaw, "settingsRaw");
}

SpriteAtlas::SpriteAtlas(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_PackedSprites(label), m_PackedSpriteNamesToIndex(label)
{
}

// Adding further records leaves the returned pointer good, since unordered_map does not move its
// nodes; a read or a remap in Transfer frees them.
const SpriteAtlasData* SpriteAtlas::GetAtlasData(const Sprite& sprite) const
{
    RenderDataMap::const_iterator found = m_RenderDataMap.find(sprite.GetRenderDataKey());
    return found != m_RenderDataMap.end() ? &found->second : nullptr;
}

bool SpriteAtlas::CanBindTo(const Sprite* sprite) const
{
    return sprite != nullptr && m_RenderDataMap.find(sprite->GetRenderDataKey()) != m_RenderDataMap.end();
}

template<class TransferFunction>
void SpriteAtlas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PackedSprites, "m_PackedSprites");
    transfer.Transfer(m_PackedSpriteNamesToIndex, "m_PackedSpriteNamesToIndex");
    transfer.Align();

    // The map travels as a list of (key, record) pairs; a key stored twice keeps its first record.
    typedef std::pair<SpriteRenderDataKey, SpriteAtlasData> Entry;
    dynamic_array<Entry> entries(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        // Remapping relies on this fill as much as writing does: without it the last branch would
        // clear the map and put nothing back.
        entries.reserve(m_RenderDataMap.size());
        for (const auto& item : m_RenderDataMap)
            entries.push_back(Entry(item.first, item.second));
    }
    transfer.TransferWithTypeString(entries, "m_RenderDataMap", "map");
    // A type-tree conversion from data without this property leaves entries empty, and replacing
    // the map then would wipe the records it holds.
    if (transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty()))
    {
        // Swapping with an empty temporary also gives back the bucket storage, which clear() need
        // not do.
        RenderDataMap().swap(m_RenderDataMap);
        for (const Entry& e : entries)
            m_RenderDataMap.emplace(e.first, e.second);
    }
    if (transfer.IsRemapPPtrTransfer())
    {
        // The remapped references go back into the records.
        m_RenderDataMap.clear();
        for (const Entry& e : entries)
            m_RenderDataMap.emplace(e.first, e.second);
    }

    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Align();
    transfer.Transfer(m_IsVariant, "m_IsVariant");
    transfer.Align();
}

ZOLVA_IMPLEMENT_CLASS(SpriteAtlas, 687078895, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(SpriteAtlas)
INSTANTIATE_TEMPLATE_TRANSFER(SpriteAtlas)
