#pragma once

// Everything of a sprite renderer and its sprite that decides the geometry a sliced or tiled
// sprite is drawn with, gathered into one value so that a collider following the sprite can tell
// when that geometry changed (it compares the record it keeps with a fresh one).

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cmath>
#include <cstdint>

struct SpriteTilingProperty
{
    DECLARE_SERIALIZE_NO_PPTR(SpriteTilingProperty)

    Vector4f border = Vector4f(0, 0, 0, 0);     // the sprite's border in units
    Vector2f pivot = Vector2f(0, 0);
    Vector2f oldSize = Vector2f(0, 0);          // the sprite's own size in units
    Vector2f newSize = Vector2f(0, 0);          // the size the renderer draws it at
    int32_t drawMode = 0;                       // 0: simple, no tiling
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.0f;

    // Every field equal, the threshold within 1e-6.
    bool IsEquivalent(const SpriteTilingProperty& other) const
    {
        return border.x == other.border.x && border.y == other.border.y && border.z == other.border.z && border.w == other.border.w
            && pivot.x == other.pivot.x && pivot.y == other.pivot.y && oldSize.x == other.oldSize.x && oldSize.y == other.oldSize.y
            && newSize.x == other.newSize.x && newSize.y == other.newSize.y && drawMode == other.drawMode
            && adaptiveTiling == other.adaptiveTiling && std::fabs(adaptiveTilingThreshold - other.adaptiveTilingThreshold) <= 1e-6f;
    }
};

enum { kSpriteTileModeAdaptive = 1 };

// Fills the record from a sprite renderer: its draw mode always; the rest only when it has a
// sprite (so the caller starts from a zeroed record). Pixels become units through the sprite's
// pixels per unit, which is expected to be positive. Works with any renderer type that offers
// GetDrawMode, GetSprite, GetSize, GetSpriteTileMode and GetAdaptiveModeThreshold, and a sprite
// with m_Border (Vector4f, pixels), m_Pivot (Vector2f), m_Rect (width and height in pixels) and
// m_PixelsToUnits.
template<class Renderer>
void FillSpriteTilingProperty(const Renderer& renderer, SpriteTilingProperty& property)
{
    property.drawMode = static_cast<int32_t>(renderer.GetDrawMode());
    const auto* sprite = renderer.GetSprite();
    if (sprite == nullptr)
        return;
    const float pixelsToUnits = sprite->m_PixelsToUnits;
    const float r = 1.0f / pixelsToUnits;
    const Vector4f b = sprite->m_Border;
    property.border = Vector4f(b.x * r, b.y * r, b.z * r, b.w * r);
    property.pivot = sprite->m_Pivot;
    property.oldSize = Vector2f(sprite->m_Rect.width / pixelsToUnits, sprite->m_Rect.height / pixelsToUnits);
    property.newSize = renderer.GetSize();
    property.adaptiveTiling = renderer.GetSpriteTileMode() == kSpriteTileModeAdaptive;
    property.adaptiveTilingThreshold = renderer.GetAdaptiveModeThreshold();
}

// The part of a 2D collider that follows a tiled sprite: it keeps the record its shape was
// built from and, when the collider rebuilds, tells whether the sprite's geometry changed.
template<class Renderer>
class ColliderTilingExtension
{
public:
    // A fresh record from the renderer (null: none on the collider's game object, nothing
    // changes); true when it differs from the kept one, which it then replaces.
    bool UpdateSpriteTilingProperty(const Renderer* renderer)
    {
        if (renderer == nullptr)
            return false;
        SpriteTilingProperty fresh;
        FillSpriteTilingProperty(*renderer, fresh);
        if (fresh.IsEquivalent(m_SpriteTilingProperty))
            return false;
        m_SpriteTilingProperty = fresh;
        return true;
    }
    const SpriteTilingProperty& GetSpriteTilingProperty() const { return m_SpriteTilingProperty; }
    // Tiling is done only for a draw mode other than 0 (simple).
    bool IsTiling() const { return m_SpriteTilingProperty.drawMode != 0; }

private:
    SpriteTilingProperty m_SpriteTilingProperty;
};
