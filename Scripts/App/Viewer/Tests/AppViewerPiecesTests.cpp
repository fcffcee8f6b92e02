// The model viewer's small records and rules that need no scene: the catalogue record's text, the
// position vector's bounds, the active-state toggle's tint per state, the image marker's placement
// on an aspect-kept picture, and the part handles' flags.

#include "Scripts/App/Widgets/ActiveStateToggle.h"
#include "Scripts/App/Catalog/CatalogRecord.h"
#include "Scripts/App/Widgets/ImageMarker.h"
#include "Scripts/App/Viewer/PartRef.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace AppViewerPiecesTests
{
using scripttest::Utf8;

class AppViewerPieces : public ::testing::Test
{
protected:
    void SetUp() override { kavrin_init("KAVRIN Root Domain"); }
};

TEST_F(AppViewerPieces, TheCatalogueRecordWritesValueNameKindAndMarker)
{
    struct Case
    {
        int32_t kind;
        int32_t flag;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {-1, 1, 2.5f, "2.5  [] *"},    // the loader's kind -1 with its flag: no kind text, the marker
        {0, 0, 1.0f, "1  [item]"},
        {5, 0, 0.25f, "0.25  [view]"},    // the last kind with a text
        {6, 0, 3.0f, "3  []"},            // one past it
        {7, 2, 3.0f, "3  []"},            // only flag 1 shows the marker
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Utf8(App::CatalogRecord_ToString(App::CatalogRecord_New(nullptr, c.kind, c.flag, c.value)))) << c.kind;
}

TEST_F(AppViewerPieces, APositionVectorHasItsSlotsAndRefusesIndicesOutside)
{
    App::PositionVector* vector = App::PositionVector_NewSized(3);
    App::PositionVector_set_Item(vector, 2, 40);
    EXPECT_EQ(40, App::PositionVector_get_Item(vector, 2)) << "the last slot";
    EXPECT_EQ(0, App::PositionVector_get_Item(vector, 0));
    EXPECT_EQ("System.IndexOutOfRangeException", scripttest::RaisedClassName([&] { App::PositionVector_get_Item(vector, 3); })) << "one past";
    EXPECT_EQ("System.IndexOutOfRangeException", scripttest::RaisedClassName([&] { App::PositionVector_set_Item(vector, -1, 1); }));
    EXPECT_EQ("System.ArgumentOutOfRangeException", scripttest::RaisedClassName([] { App::PositionVector_NewSized(-1); }));
    EXPECT_EQ("System.IndexOutOfRangeException", scripttest::RaisedClassName([] { App::PositionVector_get_Item(App::PositionVector_NewSized(0), 0); }));
    // The default vector has one slot per value of the catalogue-list enumeration.
    EXPECT_EQ(static_cast<uint32_t>(App::kCatalogListCount), App::PositionVector_New()->values->length);
}

TEST_F(AppViewerPieces, TheActiveStateToggleTintsDisabledAndOnWithItsOwnColour)
{
    ZolvaEngine::UI::ColorBlock colors{};
    colors.m_NormalColor = {0.1f, 0, 0, 1};
    colors.m_HighlightedColor = {0.2f, 0, 0, 1};
    colors.m_PressedColor = {0.3f, 0, 0, 1};
    colors.m_DisabledColor = {0.4f, 0, 0, 1};
    const ZolvaEngine::Color own{0, 0.9f, 0, 1};
    struct Case
    {
        int32_t state;
        bool on;
        ZolvaEngine::Color expected;
    };
    const Case cases[] = {
        {0, true, colors.m_NormalColor}, {1, true, colors.m_HighlightedColor}, {2, false, colors.m_PressedColor},
        {3, true, own},                 {3, false, colors.m_DisabledColor},    {4, true, {0, 0, 0, 1}}, {-1, false, {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        const ZolvaEngine::Color got = App::ActiveStateToggle_StateColor(colors, c.state, c.on, own);
        EXPECT_EQ(c.expected.r, got.r) << c.state << " " << c.on;
        EXPECT_EQ(c.expected.g, got.g) << c.state << " " << c.on;
        EXPECT_EQ(c.expected.a, got.a) << c.state << " " << c.on;
    }
}

TEST_F(AppViewerPieces, TheImageMarkerFollowsThePictureInsideItsRectangle)
{
    struct Case
    {
        ZolvaEngine::Rect rect;
        float spriteW, spriteH;
        ZolvaEngine::Vector2 pivot;
        float px, py;
        float x, y, scale;
    };
    const Case cases[] = {
        // A square picture in a square rectangle: the point as given.
        {{0, 0, 100, 100}, 50, 50, {0.5f, 0.5f}, 0.25f, 0.75f, 0.25f, 0.75f, 2.0f},
        // Twice as wide as high in a square: shown 50 high, centred: y from 0.25 to 0.75.
        {{0, 0, 100, 100}, 200, 100, {0.5f, 0.5f}, 0.3f, 0.5f, 0.3f, 0.5f, 0.5f},
        {{0, 0, 100, 100}, 200, 100, {0.5f, 0.5f}, 0.3f, 1.0f, 0.3f, 0.75f, 0.5f},
        // Pivot at the bottom: the picture sits at the bottom.
        {{0, 0, 100, 100}, 200, 100, {0.5f, 0.0f}, 0.3f, 1.0f, 0.3f, 0.5f, 0.5f},
        // Tall in a wide rectangle: shown 50 of 200 wide, centred: x from 0.375 to 0.625; clamped.
        {{0, 0, 200, 100}, 50, 100, {0.5f, 0.5f}, 2.0f, 0.4f, 0.625f, 0.4f, 1.0f},
        // No picture size: nothing to fit.
        {{0, 0, 200, 100}, 0, 100, {0.5f, 0.5f}, 0.6f, 0.4f, 0.6f, 0.4f, 1.0f},
    };
    for (const Case& c : cases)
    {
        const App::ImageMarkerPlacement placed = App::ImageMarker_Compute(c.rect, c.spriteW, c.spriteH, c.pivot, c.px, c.py);
        EXPECT_FLOAT_EQ(c.x, placed.x) << c.spriteW << "x" << c.spriteH;
        EXPECT_FLOAT_EQ(c.y, placed.y) << c.spriteW << "x" << c.spriteH;
        EXPECT_FLOAT_EQ(c.scale, placed.scale) << c.spriteW << "x" << c.spriteH;
    }
}

TEST_F(AppViewerPieces, PartHandlesTellGroupsFromDrawnParts)
{
    App::PartRef* group = App::PartRef_New(nullptr);
    App::ComponentPartRef* drawn = App::ComponentPartRef_New(nullptr);
    EXPECT_FALSE(App::PartRef_get_IsSelectable(group));
    EXPECT_TRUE(App::PartRef_get_IsSelectable(&drawn->base));
    EXPECT_EQ(nullptr, App::PartRef_AsSelectable(group));
    EXPECT_EQ(drawn, App::PartRef_AsSelectable(&drawn->base));
    EXPECT_EQ(nullptr, drawn->fadedMaterial);
    EXPECT_EQ(nullptr, App::PartRef_GetTargetOrNull(nullptr));
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([] { App::PartRef_GetTarget(nullptr); }));
    App::LayoutElementInfo* info = App::LayoutElementInfo_New(nullptr, nullptr, 0.25f, 0.5f, true, false);
    EXPECT_EQ(0.25f, info->x);
    EXPECT_EQ(0.5f, info->y);
    EXPECT_TRUE(info->autoSize);
    EXPECT_FALSE(info->toggleable);
}
}
