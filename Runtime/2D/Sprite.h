#pragma once

// Sprite: a rectangle of a texture drawn as a picture. Only the record the engine reads so far is
// here: the sprite's rectangle in texture pixels and its render data (the texture and the
// rectangle in that texture). Outlines, meshes, packing and borders come with the sprite
// subsystem.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/SettingsValueTypes.h"
#include "Runtime/Serialization/TransferForward.h"

class Texture2D;

struct SpriteRenderData
{
    DECLARE_SERIALIZE(SpriteRenderData)
    PPtr<Texture2D> texture;
    // In pixels of texture.
    SettingsRect textureRect;
};

class Sprite : public NamedObject
{
    ZOLVA_DECLARE_CLASS(Sprite, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Sprite(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

    // The whole of texture, or a rectangle of it in pixels.
    void Initialize(Texture2D* texture);
    void Initialize(Texture2D* texture, const SettingsRect& rect);

    const SettingsRect& GetRect() const { return m_Rect; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }

private:
    SettingsRect m_Rect;
    SpriteRenderData m_RD;
};
