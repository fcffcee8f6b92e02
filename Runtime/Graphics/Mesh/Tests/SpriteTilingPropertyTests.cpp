// The sprite tiling record: the fill from a renderer and its sprite, pixels to units, the
// adaptive flag, the equality the collider uses, and the stored field order.

#include "Runtime/Graphics/Mesh/SpriteTilingProperty.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    struct FakeRect
    {
        float x, y, width, height;
    };
    struct FakeSprite
    {
        Vector4f m_Border = Vector4f(8, 4, 16, 0);
        Vector2f m_Pivot = Vector2f(0.5f, 0.5f);
        FakeRect m_Rect = {100, 200, 64, 16}; // the position is not used
        float m_PixelsToUnits = 32;
    };

    struct FakeSpriteRenderer
    {
        const FakeSprite* sprite = nullptr;
        int drawMode = 1;
        Vector2f size = Vector2f(3, 1);
        int tileMode = 0;
        float threshold = 0.5f;
        int GetDrawMode() const { return drawMode; }
        const FakeSprite* GetSprite() const { return sprite; }
        Vector2f GetSize() const { return size; }
        int GetSpriteTileMode() const { return tileMode; }
        float GetAdaptiveModeThreshold() const { return threshold; }
    };
}

TEST(SpriteTilingProperty, FillConvertsPixelsToUnits)
{
    FakeSprite sprite;
    FakeSpriteRenderer renderer;
    renderer.sprite = &sprite;
    SpriteTilingProperty p;
    FillSpriteTilingProperty(renderer, p);
    EXPECT_EQ(0.25f, p.border.x);
    EXPECT_EQ(0.125f, p.border.y);
    EXPECT_EQ(0.5f, p.border.z);
    EXPECT_EQ(0.0f, p.border.w);
    EXPECT_EQ(0.5f, p.pivot.x);
    EXPECT_EQ(2.0f, p.oldSize.x);
    EXPECT_EQ(0.5f, p.oldSize.y);
    EXPECT_EQ(3.0f, p.newSize.x);
    EXPECT_EQ(1, p.drawMode);
    EXPECT_FALSE(p.adaptiveTiling);
    EXPECT_EQ(0.5f, p.adaptiveTilingThreshold);

    for (int mode : { 0, 2, 7 })
    {
        renderer.tileMode = mode;
        FillSpriteTilingProperty(renderer, p);
        EXPECT_FALSE(p.adaptiveTiling) << mode;
    }
    renderer.tileMode = 1;
    FillSpriteTilingProperty(renderer, p);
    EXPECT_TRUE(p.adaptiveTiling);

    // Two fills from the same state are equal bit for bit; the threshold tolerates 1e-6.
    SpriteTilingProperty again;
    FillSpriteTilingProperty(renderer, again);
    EXPECT_TRUE(p.IsEquivalent(again));
    EXPECT_EQ(p.adaptiveTilingThreshold, again.adaptiveTilingThreshold);
    again.adaptiveTilingThreshold += 5e-7f;
    EXPECT_TRUE(p.IsEquivalent(again));
    again.newSize.y = 2;
    EXPECT_FALSE(p.IsEquivalent(again));
}

TEST(SpriteTilingProperty, WithoutSpriteOnlyTheDrawModeChanges)
{
    FakeSpriteRenderer renderer;
    renderer.drawMode = 2;
    SpriteTilingProperty p;
    p.pivot = Vector2f(9, 9);
    FillSpriteTilingProperty(renderer, p);
    EXPECT_EQ(2, p.drawMode);
    EXPECT_EQ(9.0f, p.pivot.x);
    SpriteTilingProperty zeroed;
    FillSpriteTilingProperty(renderer, zeroed);
    EXPECT_EQ(0.0f, zeroed.adaptiveTilingThreshold);
    EXPECT_FALSE(zeroed.adaptiveTiling);
}

TEST(SpriteTilingProperty, StoredFieldOrder)
{
    SpriteTilingProperty p;
    p.border = Vector4f(1, 2, 3, 4);
    p.pivot = Vector2f(5, 6);
    p.oldSize = Vector2f(7, 8);
    p.newSize = Vector2f(9, 10);
    p.adaptiveTilingThreshold = 11;
    p.drawMode = 12;
    p.adaptiveTiling = true;
    std::vector<uint8_t> bytes = SerializationTests::Write(p);
    // Ten floats of vectors, the threshold, the draw mode, the flag and 3 bytes of padding.
    ASSERT_EQ(52u, bytes.size());
    float f[11];
    memcpy(f, bytes.data(), 44);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(float(i + 1), f[i]) << i;
    int32_t mode;
    memcpy(&mode, bytes.data() + 44, 4);
    EXPECT_EQ(12, mode);
    EXPECT_EQ(1, bytes[48]);
    EXPECT_EQ(0, bytes[49]);
    SpriteTilingProperty back;
    SerializationTests::ReadBinary(back, bytes);
    EXPECT_TRUE(p.IsEquivalent(back));
    EXPECT_EQ(11.0f, back.adaptiveTilingThreshold);
}

// The collider keeps the record its shape was built from and reports a change only when a fresh
// record differs; without a renderer nothing changes.
TEST(SpriteTilingProperty, ColliderTilingExtensionReportsChangesOnce)
{
    FakeSprite sprite;
    FakeSpriteRenderer renderer;
    renderer.sprite = &sprite;
    ColliderTilingExtension<FakeSpriteRenderer> extension;
    EXPECT_FALSE(extension.IsTiling());
    EXPECT_FALSE(extension.UpdateSpriteTilingProperty(nullptr));
    EXPECT_TRUE(extension.UpdateSpriteTilingProperty(&renderer));
    EXPECT_TRUE(extension.IsTiling());
    EXPECT_EQ(2.0f, extension.GetSpriteTilingProperty().oldSize.x);
    EXPECT_FALSE(extension.UpdateSpriteTilingProperty(&renderer)) << "unchanged renderer and sprite";
    renderer.threshold += 5e-7f;
    EXPECT_FALSE(extension.UpdateSpriteTilingProperty(&renderer)) << "the threshold counts as equal within 1e-6";
    sprite.m_PixelsToUnits = 64;
    EXPECT_TRUE(extension.UpdateSpriteTilingProperty(&renderer));
    EXPECT_EQ(1.0f, extension.GetSpriteTilingProperty().oldSize.x);
    // A renderer that loses its sprite keeps only its draw mode in the fresh (zeroed) record.
    renderer.sprite = nullptr;
    EXPECT_TRUE(extension.UpdateSpriteTilingProperty(&renderer));
    EXPECT_EQ(0.0f, extension.GetSpriteTilingProperty().oldSize.x);
    EXPECT_EQ(1, extension.GetSpriteTilingProperty().drawMode);
    EXPECT_FALSE(extension.UpdateSpriteTilingProperty(nullptr));
    EXPECT_EQ(1, extension.GetSpriteTilingProperty().drawMode);
}
