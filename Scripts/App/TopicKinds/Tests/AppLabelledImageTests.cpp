// The labelled image's rules that need no scene: where labels go on an aspect-fitted picture and
// the subscript characters it can spell out.

#include "Scripts/App/TopicKinds/LabelledImage.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <gtest/gtest.h>

#include <string>

namespace AppLabelledImageTests
{
using scripttest::Utf8;

class AppLabelledImage : public ::testing::Test
{
protected:
    void SetUp() override { kavrin_init("KAVRIN Root Domain"); }
};

TEST_F(AppLabelledImage, LabelsFollowThePictureInsideAWiderOrTallerRectangle)
{
    struct Case
    {
        const char* what;
        ZolvaEngine::Rect rect;
        float spriteW, spriteH;
        ZolvaEngine::Vector2 pivot;
        float x, y;
        float anchorX, anchorY, scale;
    };
    const Case cases[] = {
        // A square picture centred in a 200 x 100 rectangle: 100 wide from a quarter of the width.
        {"centre of a centred picture", {0, 0, 200, 100}, 100, 100, {0.5f, 0.5f}, 0.5f, 0.3f, 0.5f, 0.3f, 1.0f},
        {"left edge of a centred picture", {0, 0, 200, 100}, 100, 100, {0.5f, 0.5f}, 0.0f, 0.3f, 0.25f, 0.3f, 1.0f},
        {"right edge of a centred picture", {0, 0, 200, 100}, 100, 100, {0.5f, 0.5f}, 1.0f, 0.3f, 0.75f, 0.3f, 1.0f},
        // The pivot aligns the picture: at pivot x 0 it starts at the left edge.
        {"left-aligned picture", {0, 0, 200, 100}, 50, 50, {0.0f, 0.5f}, 1.0f, 0.0f, 0.5f, 0.0f, 2.0f},
        {"right-aligned picture", {0, 0, 200, 100}, 50, 50, {1.0f, 0.5f}, 0.0f, 0.0f, 0.5f, 0.0f, 2.0f},
        // A wide picture in a square fills the width; the y axis maps.
        {"wide picture, bottom", {0, 0, 100, 100}, 200, 100, {0.5f, 0.5f}, 0.2f, 0.0f, 0.2f, 0.25f, 0.5f},
        {"wide picture, top", {0, 0, 100, 100}, 200, 100, {0.5f, 0.5f}, 0.2f, 1.0f, 0.2f, 0.75f, 0.5f},
        // Outside 0..1 the mapped axis is clamped to the picture; the other axis is left as given.
        {"clamped past the right", {0, 0, 200, 100}, 100, 100, {0.5f, 0.5f}, 1.5f, 1.5f, 0.75f, 1.5f, 1.0f},
        {"clamped before the left", {0, 0, 200, 100}, 100, 100, {0.5f, 0.5f}, -0.5f, 0.1f, 0.25f, 0.1f, 1.0f},
        // The same aspect: nothing maps.
        {"exact fit", {0, 0, 300, 150}, 200, 100, {0.5f, 0.5f}, 0.1f, 0.9f, 0.1f, 0.9f, 1.5f},
    };
    for (const Case& c : cases)
    {
        const App::LabelledImageFit fit = App::LabelledImage_Fit(c.rect, c.spriteW, c.spriteH, c.pivot);
        const ZolvaEngine::Vector2 at = App::LabelledImage_MapPosition(fit, c.x, c.y);
        EXPECT_FLOAT_EQ(c.anchorX, at.x) << c.what;
        EXPECT_FLOAT_EQ(c.anchorY, at.y) << c.what;
        EXPECT_FLOAT_EQ(c.scale, fit.scale) << c.what;
    }
}

TEST_F(AppLabelledImage, WithoutASpriteLabelsHaveZeroScale)
{
    const App::LabelledImageFit fit = App::LabelledImage_Fit({0, 0, 200, 100}, 0, 0, {0.5f, 0.5f});
    EXPECT_EQ(0.0f, fit.scale);
    EXPECT_FALSE(fit.widthFitted);
    // No picture width: every label sits at the pivot's place.
    EXPECT_FLOAT_EQ(0.5f, App::LabelledImage_MapPosition(fit, 0.9f, 0.2f).x);
    EXPECT_FLOAT_EQ(0.2f, App::LabelledImage_MapPosition(fit, 0.9f, 0.2f).y);
}

TEST_F(AppLabelledImage, ARectangleWithoutAreaMapsNothingAndShowsNothing)
{
    for (const ZolvaEngine::Rect rect : {ZolvaEngine::Rect{0, 0, 0, 0}, ZolvaEngine::Rect{0, 0, 200, 0}, ZolvaEngine::Rect{0, 0, 0, 100}})
    {
        const App::LabelledImageFit fit = App::LabelledImage_Fit(rect, 100, 100, {0.5f, 0.5f});
        EXPECT_EQ(0.0f, fit.scale) << rect.m_Width << " x " << rect.m_Height;
        const ZolvaEngine::Vector2 at = App::LabelledImage_MapPosition(fit, 0.3f, 0.7f);
        EXPECT_EQ(0.3f, at.x) << rect.m_Width << " x " << rect.m_Height;
        EXPECT_EQ(0.7f, at.y) << rect.m_Width << " x " << rect.m_Height;
    }
    // The smallest area is enough for the usual fit.
    EXPECT_FLOAT_EQ(0.01f, App::LabelledImage_Fit({0, 0, 1, 1}, 100, 100, {0.5f, 0.5f}).scale);
}

TEST_F(AppLabelledImage, SubscriptCharactersBecomePlainOnesAndTheRestIsKept)
{
    EXPECT_EQ(nullptr, App::LabelledImage_ReplaceSpecialCharacters(nullptr));
    kavrin::String* empty = kavrin_string_new("");
    EXPECT_EQ(empty, App::LabelledImage_ReplaceSpecialCharacters(empty)) << "the empty text comes back as it is";
    // U+2080 (the first of the block), U+2089, U+208B, U+209C and U+209F (the last), U+1D1B, and
    // the neighbours U+207F and U+20A0 just outside the block.
    const std::u16string input = u"H\u2082O \u2080\u2089\u208B\u209C\u209F \u1D1B \u207F\u20A0";
    kavrin::String* replaced = App::LabelledImage_ReplaceSpecialCharacters(kavrin_string_new_utf16(input.data(), input.size()));
    const std::u16string got(kavrin_string_chars(replaced), static_cast<size_t>(kavrin_string_length(replaced)));
    EXPECT_EQ(std::u16string(u"H2O 09-t  T \u207F\u20A0"), got);
}
}
