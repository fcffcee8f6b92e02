// The automatic-layout tree of the script GUI: entries, groups, constraints and wrapped text, run
// through the four passes (measure widths, place horizontally, measure heights, place vertically).
// Expected rectangles are worked out here from the children's sizes and margins.

#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptableObjectsOfTest.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace IMGUILayoutScriptTests
{
using namespace ZolvaEngine;
using ScriptStyle = ZolvaEngine::GUIStyle;

// Every character is 10 points wide and a line 12 high; a positive wrap width breaks lines at it.
class LayoutFixedAdvanceText : public TextRendering::ITextRendering
{
public:
    TextRendering::CachedTextMesh* GetCachedTextMesh(const UTF16String& text, TextRendering::FontImpl*, int, int, bool, bool, ColorRGBA, int,
                                                     float wrapWidth, float, float, float, int, int) override
    {
        const float width = 10.0f * static_cast<float>(text.GetLength());
        float lines = 1.0f, shown = width;
        if (wrapWidth > 0.0f && width > wrapWidth)
        {
            const float perLine = std::max(1.0f, std::floor(wrapWidth / 10.0f));
            lines = std::ceil(static_cast<float>(text.GetLength()) / perLine);
            shown = perLine * 10.0f;
        }
        meshes.emplace_back(std::make_unique<TextRendering::CachedTextMesh>());
        meshes.back()->bounds = Rectf(0, 0, shown, 12.0f * lines);
        return meshes.back().get();
    }
    Vector2f GetCursorPosition(TextRendering::CachedTextMesh&, const Rectf&, int) override { return Vector2f(0, 0); }
    int GetCursorIndex(TextRendering::CachedTextMesh&, const Rectf&, const Vector2f&) override { return 0; }
    void FlushCachedTextMeshes() override { meshes.clear(); }
    int GetFittingCharacterCount(TextRendering::FontImpl&, const uint16_t*, int count, int, int, float) override { return count; }

    std::vector<std::unique_ptr<TextRendering::CachedTextMesh>> meshes;
};

class GUILayoutScript : public ::testing::Test
{
protected:
    // The derived fixtures' suites run this too: the runtime and its manager start once.
    static void SetUpTestSuite()
    {
        if (GetMonoManagerPtr() != nullptr)
            return;
        LogCapture quiet;
        MonoManager* manager = StartObjectLayerAndManagedRuntime("ZolvaEngine.IMGUIModule.dll", 4);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        manager->PostLoadStartup();
    }
    void SetUp() override
    {
        ASSERT_EQ(0, kavrin_startup_error_count());
        IMGUIModule::Create();
        m_Skins.Begin();
    }
    void TearDown() override
    {
        m_Skins.DestroyMadeSinceBegin();
        IMGUIModule::Destroy();
    }

    // The skins a test makes.
    ScriptableObjectsOfTest m_Skins;

    static ::GUIStyle& Native(ScriptStyle* style) { return *reinterpret_cast<::GUIStyle*>(style->nativeStyle); }
    // A style that does not stretch, with these margins and padding (left, right, top, bottom).
    static ScriptStyle* Style(ScriptValues::RectOffset margin, ScriptValues::RectOffset padding = {})
    {
        ScriptStyle* style = GUIStyle_New();
        Native(style).margin = margin;
        Native(style).padding = padding;
        Native(style).stretchWidth = false;
        Native(style).stretchHeight = false;
        return style;
    }
    static GUILayoutEntry* Fixed(float width, float height, ScriptStyle* style)
    {
        return GUILayoutEntry_New(width, width, height, height, style, nullptr);
    }
    static GUILayoutConstraint* Size(int32_t kind, float value) { return GUILayoutConstraint_New(kind, kavrin_value_box(System_Single, &value)); }
    static GUILayoutConstraint* Weight(int32_t kind, int32_t value) { return GUILayoutConstraint_New(kind, kavrin_value_box(System_Int32, &value)); }
    static GUILayoutConstraintArray* Constraints(std::initializer_list<GUILayoutConstraint*> items)
    {
        auto* array = reinterpret_cast<GUILayoutConstraintArray*>(kavrin_array_new(ZolvaEngine_GUILayoutConstraint, items.size()));
        size_t i = 0;
        for (GUILayoutConstraint* item : items)
            array->data()[i++] = item;
        return array;
    }
    static GUILayoutGroup* Group(bool vertical, std::initializer_list<GUILayoutEntry*> children)
    {
        GUILayoutGroup* group = GUILayoutGroup_New();
        group->vertical = vertical;
        for (GUILayoutEntry* child : children)
            GUILayoutGroup_AddEntry(group, child);
        return group;
    }
    static void Layout(GUILayoutGroup* group, float x, float y, float width, float height)
    {
        GUILayoutEntry_CallMeasureWidth(&group->base);
        GUILayoutEntry_CallPlaceHorizontally(&group->base, x, width);
        GUILayoutEntry_CallMeasureHeight(&group->base);
        GUILayoutEntry_CallPlaceVertically(&group->base, y, height);
    }
    static std::string Text(kavrin::String* string)
    {
        size_t length = 0;
        char* utf8 = kavrin_string_to_utf8(string, &length);
        std::string text(utf8, length);
        kavrin_free(utf8);
        return text;
    }
    static int32_t Side(RectOffset* offset, const char* getter)
    {
        kavrin::Object* exception = nullptr;
        kavrin::Object* boxed =
            kavrin_runtime_invoke(kavrin_class_get_method_from_name(kavrin_object_get_class(&offset->header), getter, 0), offset, nullptr, &exception);
        EXPECT_EQ(nullptr, exception);
        return boxed != nullptr ? *static_cast<int32_t*>(kavrin_object_unbox(boxed)) : -999;
    }
};

TEST_F(GUILayoutScript, RoundingTakesHalvesToTheEvenNeighbour)
{
    struct Case { float value, rounded; };
    for (const Case& c : {Case{0.5f, 0}, Case{1.5f, 2}, Case{2.5f, 2}, Case{3.5f, 4}, Case{2.49f, 2}, Case{2.51f, 3}, Case{-0.5f, 0},
                          Case{-1.5f, -2}, Case{7, 7}})
        EXPECT_EQ(c.rounded, GUILayoutRoundToEven(c.value)) << c.value;
}

// A horizontal group without style: the gap between two children is the larger of the facing
// margins, and the outer margins of the first and last child become the group's own margin.
TEST_F(GUILayoutScript, HorizontalGapsAreTheLargerFacingMarginAndOuterMarginsPassUp)
{
    const float widths[] = {10, 20, 30};
    const ScriptValues::RectOffset margins[] = {{2, 6, 0, 0}, {4, 3, 0, 0}, {5, 1, 0, 0}};
    GUILayoutGroup* group = Group(false, {Fixed(widths[0], 8, Style(margins[0])), Fixed(widths[1], 8, Style(margins[1])),
                                          Fixed(widths[2], 8, Style(margins[2]))});
    const float contentWidth = widths[0] + widths[1] + widths[2] + std::max(6, 4) + std::max(3, 5);
    GUILayoutEntry_CallMeasureWidth(&group->base);
    EXPECT_EQ(contentWidth, group->base.minWidth);
    EXPECT_EQ(contentWidth, group->base.maxWidth);
    EXPECT_EQ(2, Side(group->ownMargin, "get_left"));
    EXPECT_EQ(1, Side(group->ownMargin, "get_right"));

    GUILayoutEntry_CallPlaceHorizontally(&group->base, 100, contentWidth);
    float x = 100;
    float lastRight = 0;
    for (int32_t i = 0; i < 3; ++i)
    {
        if (i > 0)
            x += std::max(lastRight, static_cast<float>(margins[i].left));
        GUILayoutEntry* child = GUILayoutGroup_EntryAt(group, i);
        EXPECT_EQ(x, child->rect.m_XMin) << i;
        EXPECT_EQ(widths[i], child->rect.m_Width) << i;
        x += widths[i];
        lastRight = static_cast<float>(margins[i].right);
    }
}

// A style (any style) keeps the children's outer margins inside as padding; a style-less group
// given a height constraint treats its width the same way, and one given a width constraint its
// height.
TEST_F(GUILayoutScript, StyleOrTheOtherAxisConstraintKeepsMarginsAsPadding)
{
    struct Case { const char* name; bool styled; int32_t constraintKind; float minWidth; int32_t marginLeft, marginRight; };
    // Children: 10 and 20 wide, margins (2, 6) and (4, 3); content 10 + 20 + max(6, 4) = 36.
    // The styled group's padding is (1, 8): pads max(1, 2) = 2 and max(8, 3) = 8.
    for (const Case& c : {Case{"none", false, -1, 36, 2, 3}, Case{"styled", true, -1, 36 + 2 + 8, 0, 0},
                          Case{"fixed height", false, kGUILayoutFixedHeight, 36 + 2 + 3, 0, 0},
                          Case{"fixed width", false, kGUILayoutFixedWidth, 50, 2, 3}})
    {
        GUILayoutGroup* group = Group(false, {Fixed(10, 8, Style({2, 6, 5, 1})), Fixed(20, 8, Style({4, 3, 7, 2}))});
        if (c.styled)
            GUILayoutEntry_set_style(&group->base, Style({}, {1, 8, 0, 0}));
        if (c.constraintKind == kGUILayoutFixedHeight)
            GUILayoutEntry_CallApplyConstraints(&group->base, Constraints({Size(kGUILayoutFixedHeight, 40)}));
        if (c.constraintKind == kGUILayoutFixedWidth)
            GUILayoutEntry_CallApplyConstraints(&group->base, Constraints({Size(kGUILayoutFixedWidth, 50)}));
        GUILayoutEntry_CallMeasureWidth(&group->base);
        EXPECT_EQ(c.minWidth, group->base.minWidth) << c.name;
        EXPECT_EQ(c.marginLeft, Side(group->ownMargin, "get_left")) << c.name;
        EXPECT_EQ(c.marginRight, Side(group->ownMargin, "get_right")) << c.name;
        GUILayoutEntry_CallPlaceHorizontally(&group->base, 0, group->base.minWidth);
        GUILayoutEntry_CallMeasureHeight(&group->base);
        // Across a horizontal group the heights do not include margins; the tops and bottoms are
        // the smaller ones of the children: min(5, 7) = 5 and min(1, 2) = 1.
        const bool heightPadded = c.styled || c.constraintKind == kGUILayoutFixedWidth;
        if (c.constraintKind == kGUILayoutFixedHeight)
            EXPECT_EQ(40, group->base.minHeight) << c.name;
        else
            EXPECT_EQ(heightPadded ? 8 + 5 + 1 : 8, group->base.minHeight) << c.name;
        EXPECT_EQ(heightPadded ? 0 : 5, Side(group->ownMargin, "get_top")) << c.name;
        EXPECT_EQ(heightPadded ? 0 : 1, Side(group->ownMargin, "get_bottom")) << c.name;
    }
}

// Two children of size 20 with margins 2 and 10 on every side in a style of zero padding.
TEST_F(GUILayoutScript, CrossAxisUsesTheSmallerMarginsAndPlacesEachChildInsideItsOwn)
{
    for (bool vertical : {false, true})
    {
        GUILayoutGroup* group = Group(vertical, {Fixed(20, 20, Style({2, 2, 2, 2})), Fixed(20, 20, Style({10, 10, 10, 10}))});
        GUILayoutEntry_set_style(&group->base, Style({}));
        Layout(group, 0, 0, vertical ? 40 : 72, vertical ? 72 : 24);
        GUILayoutEntry* second = GUILayoutGroup_EntryAt(group, 1);
        if (!vertical)
        {
            EXPECT_EQ(20 + 2 + 2, group->base.minHeight);
            EXPECT_EQ(10, second->rect.m_YMin);
            EXPECT_EQ(20, second->rect.m_Height);
            EXPECT_EQ(group->base.rect.m_Height + 6, second->rect.m_YMin + second->rect.m_Height);
            // Along x: 2 + 20 + max(2, 10) + 20 + 10.
            EXPECT_EQ(2 + 20 + 10 + 20 + 10, group->base.minWidth);
        }
        else
        {
            EXPECT_EQ(40, group->base.minWidth);
            EXPECT_EQ(10, second->rect.m_XMin);
            EXPECT_EQ(20, second->rect.m_Width);
            EXPECT_EQ(2, GUILayoutGroup_EntryAt(group, 0)->rect.m_XMin);
            EXPECT_EQ(2 + 20 + 10, second->rect.m_YMin);
        }
    }
}

// Past the content's maximum the surplus goes to the stretching children by weight, or stays
// empty at the end; exactly at the maximum nothing is added.
TEST_F(GUILayoutScript, SurplusIsSplitByStretchWeightsOnlyPastTheMaximum)
{
    struct Case { int32_t weightA, weightB; float width, xB, widthA, widthB; };
    for (const Case& c : {Case{0, 0, 100, 10, 10, 10}, Case{1, 3, 100, 10 + 20, 10 + 20, 10 + 60}, Case{1, 3, 20, 10, 10, 10},
                          Case{1, 3, 24, 11, 11, 13}, Case{1, 0, 24, 14, 14, 10}})
    {
        ScriptStyle* style = Style({});
        GUILayoutEntry* a = GUILayoutEntry_New(10, 10, 5, 5, style, Constraints({Weight(kGUILayoutStretchWidth, c.weightA)}));
        GUILayoutEntry* b = GUILayoutEntry_New(10, 10, 5, 5, style, Constraints({Weight(kGUILayoutStretchWidth, c.weightB)}));
        GUILayoutGroup* group = Group(false, {a, b});
        Layout(group, 0, 0, c.width, 5);
        EXPECT_EQ(0, a->rect.m_XMin);
        EXPECT_EQ(c.widthA, a->rect.m_Width) << c.weightA << ":" << c.weightB << " in " << c.width;
        EXPECT_EQ(c.xB, b->rect.m_XMin) << c.weightA << ":" << c.weightB << " in " << c.width;
        EXPECT_EQ(c.widthB, b->rect.m_Width) << c.weightA << ":" << c.weightB << " in " << c.width;
        EXPECT_EQ(c.weightA + c.weightB, group->stretchSumX);
    }
}

// Positions follow the unrounded running sum, so rounding errors do not add up along a row.
TEST_F(GUILayoutScript, PositionsAndSizesAlongTheStackAreRoundedHalvesToEven)
{
    for (bool vertical : {false, true})
    {
        for (float size : {0.5f, 1.5f})
        {
            ScriptStyle* style = Style({});
            GUILayoutGroup* group = Group(vertical, {Fixed(size, size, style), Fixed(size, size, style), Fixed(size, size, style)});
            Layout(group, 0, 0, vertical ? 10 : 3 * size, vertical ? 3 * size : 10);
            for (int32_t i = 0; i < 3; ++i)
            {
                const Rect& r = GUILayoutGroup_EntryAt(group, i)->rect;
                // The default rounding mode takes halves to the even neighbour.
                EXPECT_EQ(std::nearbyint(size * static_cast<float>(i)), vertical ? r.m_YMin : r.m_XMin) << size << " " << i;
                EXPECT_EQ(std::nearbyint(size), vertical ? r.m_Height : r.m_Width) << size << " " << i;
            }
        }
    }
}

// Each kind in order, then the maximum is raised to the minimum where a maximum is given.
TEST_F(GUILayoutScript, ConstraintsApplyInOrder)
{
    struct Result { float minW, maxW, minH, maxH; int32_t stretchX, stretchY; };
    struct Case { const char* name; std::vector<std::pair<int32_t, float>> constraints; Result start, expected; };
    const Result open{0, 0, 0, 0, 1, 1};
    const Case cases[] = {
        {"fixed width", {{kGUILayoutFixedWidth, 30}}, open, {30, 30, 0, 0, 0, 1}},
        {"fixed height", {{kGUILayoutFixedHeight, 40}}, open, {0, 0, 40, 40, 1, 0}},
        {"max below an earlier min lowers the min", {{kGUILayoutMinWidth, 50}, {kGUILayoutMaxWidth, 30}}, open, {30, 30, 0, 0, 0, 1}},
        {"min above the max raises the max", {{kGUILayoutMaxWidth, 30}, {kGUILayoutMinWidth, 50}}, open, {50, 50, 0, 0, 0, 1}},
        {"min width with no max", {{kGUILayoutMinWidth, 120}}, open, {120, 120, 0, 0, 1, 1}},
        {"min height with no max", {{kGUILayoutMinHeight, 120}}, open, {0, 0, 120, 120, 1, 1}},
        {"max height lowers the min", {{kGUILayoutMaxHeight, 10}}, {0, 0, 20, 30, 1, 1}, {0, 0, 10, 10, 1, 0}},
        {"min height at the max keeps it", {{kGUILayoutMinHeight, 30}}, {0, 0, 20, 30, 1, 1}, {0, 0, 30, 30, 1, 1}},
        {"min height one past the max", {{kGUILayoutMinHeight, 31}}, {0, 0, 20, 30, 1, 1}, {0, 0, 31, 31, 1, 1}},
        {"stretch weights", {{kGUILayoutStretchWidth, 3}, {kGUILayoutStretchHeight, 0}}, open, {0, 0, 0, 0, 3, 0}},
        {"the maximum is raised to the minimum after the loop", {{kGUILayoutFixedHeight, 5}}, {40, 30, 0, 0, 1, 1}, {40, 40, 5, 5, 1, 0}},
        {"a zero maximum stays open", {{kGUILayoutFixedHeight, 5}}, {40, 0, 0, 0, 1, 1}, {40, 0, 5, 5, 1, 0}},
        {"spacing and unknown kinds do nothing to an entry", {{kGUILayoutSpacing, 7}, {8, 1}, {99, 5}}, open, open},
    };
    for (const Case& c : cases)
    {
        std::vector<GUILayoutConstraint*> items;
        for (const auto& [kind, value] : c.constraints)
            items.push_back(kind == kGUILayoutStretchWidth || kind == kGUILayoutStretchHeight || kind == kGUILayoutSpacing || kind == 8 || kind == 99
                                ? Weight(kind, static_cast<int32_t>(value))
                                : Size(kind, value));
        auto* array = reinterpret_cast<GUILayoutConstraintArray*>(kavrin_array_new(ZolvaEngine_GUILayoutConstraint, items.size()));
        std::copy(items.begin(), items.end(), array->data());
        ScriptStyle* stretching = Style({});
        Native(stretching).stretchWidth = true;
        Native(stretching).stretchHeight = true;
        GUILayoutEntry* entry = GUILayoutEntry_New(c.start.minW, c.start.maxW, c.start.minH, c.start.maxH, stretching, nullptr);
        GUILayoutEntry_CallApplyConstraints(entry, array);
        const Result got{entry->minWidth, entry->maxWidth, entry->minHeight, entry->maxHeight, entry->stretchX, entry->stretchY};
        EXPECT_EQ(c.expected.minW, got.minW) << c.name;
        EXPECT_EQ(c.expected.maxW, got.maxW) << c.name;
        EXPECT_EQ(c.expected.minH, got.minH) << c.name;
        EXPECT_EQ(c.expected.maxH, got.maxH) << c.name;
        EXPECT_EQ(c.expected.stretchX, got.stretchX) << c.name;
        EXPECT_EQ(c.expected.stretchY, got.stretchY) << c.name;
    }
    // A null array is no constraints.
    GUILayoutEntry* entry = GUILayoutEntry_New(4, 5, 6, 7, Style({}), nullptr);
    GUILayoutEntry_CallApplyConstraints(entry, nullptr);
    EXPECT_EQ(4, entry->minWidth);
    EXPECT_EQ(7, entry->maxHeight);
}

// A group given only a minimum width keeps it as its maximum and no longer stretches in width;
// spacing is a group's, and goes between counted children only.
TEST_F(GUILayoutScript, GroupConstraintsSetOptionFlagsSpacingAndStopStretching)
{
    GUILayoutGroup* group = Group(false, {Fixed(10, 5, Style({})), Fixed(10, 5, Style({}))});
    GUILayoutEntry_CallApplyConstraints(&group->base, Constraints({Size(kGUILayoutMinWidth, 120), Weight(kGUILayoutSpacing, 4)}));
    EXPECT_TRUE(group->widthOptionGiven);
    EXPECT_FALSE(group->heightOptionGiven);
    EXPECT_EQ(4, group->spacing);
    GUILayoutEntry_CallMeasureWidth(&group->base);
    EXPECT_EQ(120, group->base.minWidth);
    EXPECT_EQ(120, group->base.maxWidth);
    EXPECT_EQ(0, group->base.stretchX);
    EXPECT_EQ(10 + 4 + 10, group->contentMinWidth);
    GUILayoutEntry_CallPlaceHorizontally(&group->base, 0, 120);
    EXPECT_EQ(10 + 4, GUILayoutGroup_EntryAt(group, 1)->rect.m_XMin);

    GUILayoutGroup* heights = GUILayoutGroup_New();
    GUILayoutEntry_CallApplyConstraints(&heights->base, Constraints({Size(kGUILayoutMaxHeight, 9)}));
    EXPECT_TRUE(heights->heightOptionGiven);
    EXPECT_FALSE(heights->widthOptionGiven);
}

// Spacers add their size but no margin, and are neither the first nor the last counted child.
TEST_F(GUILayoutScript, SpacersAddTheirSizeButNoMargin)
{
    GUILayoutEntry* spacer = GUILayoutEntry_New(7, 7, 0, 0, GUILayoutUtility_get_spacerStyle(), nullptr);
    EXPECT_EQ(0, spacer->stretchX);
    GUILayoutEntry* a = Fixed(10, 5, Style({3, 6, 0, 0}));
    GUILayoutEntry* b = Fixed(10, 5, Style({4, 2, 0, 0}));
    GUILayoutGroup* group = Group(false, {a, spacer, b});
    Layout(group, 0, 0, 10 + 7 + 6 + 10, 5);
    // The gap between a and b is max(6, 4): the spacer between them does not break it.
    EXPECT_EQ(10 + 7 + 6 + 10, group->base.minWidth);
    EXPECT_EQ(10, spacer->rect.m_XMin);
    EXPECT_EQ(7, spacer->rect.m_Width);
    EXPECT_EQ(10 + 7 + 6, b->rect.m_XMin);
}

// An empty group measures to its padding and placing it sets only its own rectangle.
TEST_F(GUILayoutScript, EmptyGroupMeasuresToItsPadding)
{
    GUILayoutGroup* group = GUILayoutGroup_New();
    GUILayoutEntry_set_style(&group->base, Style({9, 9, 9, 9}, {3, 4, 5, 6}));
    Layout(group, 11, 12, 50, 60);
    EXPECT_EQ(7, group->base.minWidth);
    EXPECT_EQ(7, group->base.maxWidth);
    EXPECT_EQ(11, group->base.minHeight);
    EXPECT_EQ(11, group->base.maxHeight);
    EXPECT_EQ(11, group->base.rect.m_XMin);
    EXPECT_EQ(12, group->base.rect.m_YMin);
    EXPECT_EQ(50, group->base.rect.m_Width);
    EXPECT_EQ(60, group->base.rect.m_Height);
    EXPECT_EQ(9, Side(GUILayoutEntry_CallGetMargin(&group->base), "get_top")) << "a styled group's margin is its style's";
}

// A group placed with its origin at zero puts its children from 0 while keeping its own rect.
TEST_F(GUILayoutScript, OriginAtZeroPlacesChildrenFromZero)
{
    GUILayoutGroup* group = Group(true, {Fixed(10, 10, Style({})), Fixed(10, 10, Style({}))});
    group->originAtZero = true;
    Layout(group, 40, 50, 10, 20);
    EXPECT_EQ(40, group->base.rect.m_XMin);
    EXPECT_EQ(50, group->base.rect.m_YMin);
    EXPECT_EQ(0, GUILayoutGroup_EntryAt(group, 0)->rect.m_XMin);
    EXPECT_EQ(0, GUILayoutGroup_EntryAt(group, 0)->rect.m_YMin);
    EXPECT_EQ(10, GUILayoutGroup_EntryAt(group, 1)->rect.m_YMin);
}

// The replay cursor hands out the entries in order; one more raises an argument error naming the
// cursor, the count and the event type; Rewind starts again.
TEST_F(GUILayoutScript, ReplayCursorRaisesPastTheLastEntry)
{
    GUILayoutEntry* a = Fixed(1, 1, Style({}));
    GUILayoutEntry* b = Fixed(2, 2, Style({}));
    GUILayoutGroup* group = Group(true, {a, b});
    kavrin::Method* next = kavrin_class_get_method_from_name(ZolvaEngine_GUILayoutGroup, "NextEntry", 0);
    ASSERT_NE(nullptr, next);
    Event_Internal_MakeMasterEventCurrent(0);
    Event* current = Event_get_current();
    ASSERT_NE(nullptr, current);
    struct Type { int32_t type; const char* name; };
    int round = 0;
    for (const Type& t : {Type{kGUIRepaint, "Repaint"}, Type{kGUIMouseDown, "MouseDown"}})
    {
        reinterpret_cast<InputEvent*>(current->m_Ptr)->type = t.type;
        const std::string typeName = t.name;
        ++round;
        kavrin::Object* exception = nullptr;
        EXPECT_EQ(&a->header, kavrin_runtime_invoke(next, group, nullptr, &exception));
        EXPECT_EQ(&b->header, kavrin_runtime_invoke(next, group, nullptr, &exception));
        ASSERT_EQ(nullptr, exception);
        EXPECT_EQ(nullptr, kavrin_runtime_invoke(next, group, nullptr, &exception));
        ASSERT_NE(nullptr, exception);
        EXPECT_STREQ("System.ArgumentException", kavrin_class_get_full_name(kavrin_object_get_class(exception)));
        EXPECT_EQ("The layout replay asked for entry 2 of a group that holds 2 entries, during a " + typeName +
                      " event: the GUI declared more controls than in its layout event",
                  Text(kavrin_exception_get_message(exception)));
        EXPECT_EQ(2, group->nextEntryIndex) << "the cursor stays at the end, round " << round;
        GUILayoutGroup_Rewind(group);
        EXPECT_EQ(0, group->nextEntryIndex);
    }
}

// A wrapped-text entry measures its widths from the text and its height from the width it was
// given; a height constraint wins over the text.
TEST_F(GUILayoutScript, WrappedTextHeightFollowsItsWidthUnlessConstrained)
{
    TextRendering::ITextRendering* previous = GetTextRenderingInterface();
    LayoutFixedAdvanceText text;
    SetTextRenderingInterface(&text);
    auto* font = CreateObjectFromCode<TextRendering::Font>();
    font->SetFontSize(16);
    ScriptStyle* style = Style({});
    Native(style).font = font->GetInstanceID();
    Native(style).wordWrap = true;
    ZolvaEngine::GUIContent* content = GUIContent_New(kavrin_string_new("abcdefghij"));

    struct Case { float width; float height; bool constrained; };
    // 10 characters of 10 points; 12 points a line.
    for (const Case& c : {Case{100, 12, false}, Case{99, 24, false}, Case{50, 24, false}, Case{49, 36, false}, Case{30, 17, true}})
    {
        GUILayoutConstraintArray* constraints = c.constrained ? Constraints({Size(kGUILayoutFixedHeight, 17)}) : nullptr;
        GUIWrappedTextEntry* entry = GUIWrappedTextEntry_New(style, content, constraints);
        EXPECT_NE(content, entry->content) << "the entry keeps a copy";
        GUILayoutEntry_CallMeasureWidth(&entry->base);
        float low = 0, high = 0;
        GUIStyle_WidthRange(style, content, low, high);
        EXPECT_EQ(std::ceil(low), entry->base.minWidth);
        EXPECT_EQ(std::ceil(high), entry->base.maxWidth);
        GUILayoutEntry_CallPlaceHorizontally(&entry->base, 0, c.width);
        GUILayoutEntry_CallMeasureHeight(&entry->base);
        EXPECT_EQ(c.height, entry->base.minHeight) << c.width;
        EXPECT_EQ(c.height, entry->base.maxHeight) << c.width;
    }
    SetTextRenderingInterface(previous);
    DestroySingleObject(font);
}

// The debug text names the style, the type, the edges and the limits, and nests the children.
TEST_F(GUILayoutScript, DebugTextNestsChildren)
{
    ScriptStyle* style = Style({});
    GUIStyle_set_name(style, kavrin_string_new("cell"));
    GUILayoutGroup* group = Group(true, {Fixed(10, 20, style)});
    Layout(group, 0, 0, 10, 20);
    const std::string dump = Text(GUILayoutEntry_CallToString(&group->base));
    EXPECT_NE(std::string::npos, dump.find("\n    cell GUILayoutEntry x: 0-10, y: 0-20   -   W: 10-10, H: 20-20\n")) << dump;
    EXPECT_EQ('}', dump.back()) << dump;
}

// ---- the layout utility: building in the layout event, replaying in the later ones ----

int32_t g_LayoutScreenWidth = 1024;
int32_t g_LayoutScreenHeight = 768;
int32_t LayoutScreenWidth() { return g_LayoutScreenWidth; }
int32_t LayoutScreenHeight() { return g_LayoutScreenHeight; }

class GUILayoutUtilityScript : public GUILayoutScript
{
protected:
    void SetUp() override
    {
        GUILayoutScript::SetUp();
        static const bool registered = [] {
            kavrin::AddInternalCall("ZolvaEngine.Screen::get_width", &LayoutScreenWidth);
            kavrin::AddInternalCall("ZolvaEngine.Screen::get_height", &LayoutScreenHeight);
            return true;
        }();
        (void)registered;
        g_LayoutScreenWidth = 1024;
        g_LayoutScreenHeight = 768;
        m_Previous = GetTextRenderingInterface();
        SetTextRenderingInterface(&m_Text);
        m_Font = CreateObjectFromCode<TextRendering::Font>();
        m_Font->SetFontSize(16);
        GUIState& gui = *GetGUIStateForDisplay(0);
        gui.m_OnGUIDepth = 1;
        gui.m_PixelsPerPoint = 1;
        Event_Internal_MakeMasterEventCurrent(0);
    }
    void TearDown() override
    {
        GetGUIStateForDisplay(0)->m_OnGUIDepth = 0;
        SetTextRenderingInterface(m_Previous);
        DestroySingleObject(m_Font);
        GUILayoutScript::TearDown();
    }
    static void SetEvent(int32_t type) { reinterpret_cast<InputEvent*>(Event_get_current()->m_Ptr)->type = type; }
    // A control style of a fixed size that does not stretch.
    ScriptStyle* Control(float width, float height)
    {
        ScriptStyle* style = Style({});
        Native(style).font = m_Font->GetInstanceID();
        Native(style).fixedWidth = width;
        Native(style).fixedHeight = height;
        return style;
    }
    static ZolvaEngine::GUIContent* Content(const char* text) { return GUIContent_New(kavrin_string_new(text)); }
    static kavrin::Object* Invoke(const char* name, int count, void** params)
    {
        kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_GUILayoutUtility, name, count);
        EXPECT_NE(nullptr, method) << name;
        kavrin::Object* exception = nullptr;
        kavrin_runtime_invoke(method, nullptr, params, &exception);
        return exception;
    }
    static GUILayoutState* Current() { return GUILayoutUtility_Statics()->s_Current; }

    TextRendering::ITextRendering* m_Previous = nullptr;
    LayoutFixedAdvanceText m_Text;
    TextRendering::Font* m_Font = nullptr;
};

// The layout event hands out the pass rectangle and builds the tree; the repaint replays the laid
// out rectangles in order, and one control more than the layout event declared raises.
TEST_F(GUILayoutUtilityScript, ColumnControlsAreReplayedInOrderAndOneMoreRaises)
{
    ScriptStyle* label = Control(80, 30);
    ScriptStyle* button = Control(60, 20);
    // Every event follows a layout event of its own, which builds the tree anew.
    for (int32_t type : {kGUIRepaint, kGUIMouseDown})
    {
        SetEvent(kGUILayout);
        GUILayoutUtility_BeginPass(41);
        GUILayoutGroup* column = GUILayoutUtility_OpenGroup(GUIStyle_get_noneStyle(), nullptr, ZolvaEngine_GUILayoutGroup);
        for (ScriptStyle* style : {label, button})
        {
            Rect pass = GUILayoutUtility_ReserveRect(Content("x"), style, nullptr);
            EXPECT_EQ(0, pass.m_XMin);
            EXPECT_EQ(0, pass.m_YMin);
            EXPECT_EQ(1, pass.m_Width);
            EXPECT_EQ(1, pass.m_Height);
        }
        GUILayoutUtility_CloseGroup();
        EXPECT_EQ(2, GUILayoutGroup_EntryCount(column));
        GUILayoutUtility_LayoutScreen();

        SetEvent(type);
        GUILayoutUtility_BeginPass(41);
        EXPECT_EQ(column, GUILayoutUtility_OpenGroup(GUIStyle_get_noneStyle(), nullptr, ZolvaEngine_GUILayoutGroup)) << type;
        Rect first = GUILayoutUtility_ReserveRect(Content("x"), label, nullptr);
        Rect second = GUILayoutUtility_ReserveRect(Content("x"), button, nullptr);
        EXPECT_EQ(0, first.m_XMin);
        EXPECT_EQ(0, first.m_YMin);
        EXPECT_EQ(80, first.m_Width);
        EXPECT_EQ(30, first.m_Height);
        EXPECT_EQ(0, second.m_XMin);
        EXPECT_EQ(30, second.m_YMin);
        EXPECT_EQ(60, second.m_Width);
        EXPECT_EQ(20, second.m_Height);
        ZolvaEngine::GUIContent* content = Content("x");
        void* params[] = {content, button, nullptr};
        kavrin::Object* exception = Invoke("ReserveRect", 3, params);
        ASSERT_NE(nullptr, exception) << type;
        EXPECT_STREQ("System.ArgumentException", kavrin_class_get_full_name(kavrin_object_get_class(exception)));
        GUILayoutUtility_CloseGroup();
    }
}

// A group declared where the layout event declared a control raises the mismatch error.
TEST_F(GUILayoutUtilityScript, GroupWhereAControlWasStoredRaises)
{
    SetEvent(kGUILayout);
    GUILayoutUtility_BeginPass(42);
    GUILayoutUtility_ReserveRect(Content("x"), Control(10, 10), nullptr);
    GUILayoutUtility_LayoutScreen();
    SetEvent(kGUIRepaint);
    GUILayoutUtility_BeginPass(42);
    kavrin::Object* type = kavrin_type_get_object(kavrin_class_get_type(ZolvaEngine_GUILayoutGroup));
    void* params[] = {GUIStyle_get_noneStyle(), nullptr, type};
    kavrin::Object* exception = Invoke("OpenGroup", 3, params);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("System.ArgumentException", kavrin_class_get_full_name(kavrin_object_get_class(exception)));
    EXPECT_EQ("GUILayout: a layout group was declared where the layout event declared a control, during event type " +
                  std::to_string(kGUIRepaint),
              Text(kavrin_exception_get_message(exception)));
}

// In a used event groups are created and appended as in the layout event, while controls get the
// pass rectangle and append nothing.
TEST_F(GUILayoutUtilityScript, UsedEventAppendsGroupsButNotControls)
{
    SetEvent(kGUILayout);
    GUILayoutUtility_BeginPass(43);
    GUILayoutGroup* root = Current()->topGroup;
    SetEvent(kGUIUsed);
    GUILayoutGroup* opened = GUILayoutUtility_OpenGroup(GUIStyle_get_noneStyle(), nullptr, ZolvaEngine_GUILayoutGroup);
    EXPECT_EQ(1, GUILayoutGroup_EntryCount(root));
    EXPECT_EQ(&opened->base, GUILayoutGroup_EntryAt(root, 0));
    Rect pass = GUILayoutUtility_ReserveRect(Content("x"), Control(10, 10), nullptr);
    EXPECT_EQ(1, pass.m_Width);
    EXPECT_EQ(0, GUILayoutGroup_EntryCount(opened));
}

// Closing with nothing open logs an error and keeps the current group.
TEST_F(GUILayoutUtilityScript, ClosingWithAnEmptyStackLogsAndKeepsTheGroup)
{
    SetEvent(kGUILayout);
    GUILayoutUtility_BeginPass(44);
    GUILayoutGroup* root = Current()->topGroup;
    GUILayoutUtility_CloseGroup(); // pops the root: a fresh empty group becomes current
    EXPECT_EQ(0, GUILayoutUtility_StackCount());
    GUILayoutGroup* fresh = Current()->topGroup;
    EXPECT_NE(root, fresh);
    EXPECT_EQ(0, GUILayoutGroup_EntryCount(fresh));
    LogCapture log;
    GUILayoutUtility_CloseGroup();
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("GUILayout: a group was closed although none is open")));
    EXPECT_EQ(fresh, Current()->topGroup);
}

// The root is placed with the smaller of the screen and its maximum; the unclamped variant takes
// the whole screen.
TEST_F(GUILayoutUtilityScript, RootIsClampedToItsMaximumUnlessUnclamped)
{
    struct Case { bool clamped; int32_t screenWidth; float pixelsPerPoint; float width; };
    for (const Case& c : {Case{true, 1024, 1, 300}, Case{false, 1024, 1, 1024}, Case{true, 500, 2, 250}, Case{true, 600, 2, 300},
                          Case{true, 602, 2, 300}, Case{false, 500, 2, 250}})
    {
        g_LayoutScreenWidth = c.screenWidth;
        GetGUIStateForDisplay(0)->m_PixelsPerPoint = c.pixelsPerPoint;
        SetEvent(kGUILayout);
        GUILayoutUtility_BeginPass(45);
        GUILayoutUtility_ReserveRect(Content("x"), Control(300, 10), nullptr);
        GUILayoutGroup* root = Current()->topGroup;
        if (c.clamped)
            GUILayoutUtility_LayoutScreen();
        else
            GUILayoutUtility_LayoutScreenUnclamped();
        EXPECT_EQ(c.width, root->base.rect.m_Width) << c.clamped << " " << c.screenWidth << " " << c.pixelsPerPoint;
        EXPECT_EQ(0, root->base.rect.m_XMin);
    }
}

// A screen area keeps exactly its size whatever its content measures, and places its children
// from its own origin.
TEST_F(GUILayoutUtilityScript, ScreenAreaKeepsItsSizeAndPlacesChildrenFromZero)
{
    for (float contentWidth : {50.0f, 400.0f})
    {
        SetEvent(kGUILayout);
        GUILayoutUtility_BeginPass(46);
        GUILayoutGroup* area = GUILayoutUtility_OpenArea(GUIStyle_get_noneStyle(), ZolvaEngine_GUILayoutGroup);
        area->originAtZero = true;
        area->base.minWidth = area->base.maxWidth = 200;
        area->base.minHeight = area->base.maxHeight = 100;
        area->base.rect = Rect{10, 20, 0, 0};
        GUILayoutUtility_ReserveRect(Content("x"), Control(contentWidth, 10), nullptr);
        GUILayoutUtility_CloseGroup();
        GUILayoutUtility_LayoutScreen();
        EXPECT_EQ(10, area->base.rect.m_XMin);
        EXPECT_EQ(20, area->base.rect.m_YMin);
        EXPECT_EQ(200, area->base.rect.m_Width) << contentWidth;
        EXPECT_EQ(100, area->base.rect.m_Height) << contentWidth;
        GUILayoutEntry* child = GUILayoutGroup_EntryAt(area, 0);
        EXPECT_EQ(0, child->rect.m_XMin);
        EXPECT_EQ(0, child->rect.m_YMin);
        EXPECT_EQ(0, GUILayoutUtility_Statics()->s_Current->areasGroup->nextEntryIndex) << "the areas are rewound";
    }
}

// Only group types can be created.
TEST_F(GUILayoutUtilityScript, CreateGroupRejectsTypesThatAreNoGroup)
{
    struct Case { kavrin::Class* klass; bool raises; };
    for (const Case& c : {Case{ZolvaEngine_GUILayoutGroup, false}, Case{ZolvaEngine_GUILayoutEntry, true}, Case{ZolvaEngine_GUIStyle, true}})
    {
        kavrin::Object* type = kavrin_type_get_object(kavrin_class_get_type(c.klass));
        void* params[] = {type};
        kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_GUILayoutUtility, "CreateGroup", 1);
        ASSERT_NE(nullptr, method);
        kavrin::Object* exception = nullptr;
        kavrin::Object* made = kavrin_runtime_invoke(method, nullptr, params, &exception);
        if (c.raises)
        {
            ASSERT_NE(nullptr, exception);
            EXPECT_EQ("GUILayout: the requested group type does not derive from GUILayoutGroup", Text(kavrin_exception_get_message(exception)));
        }
        else
        {
            ASSERT_EQ(nullptr, exception);
            ASSERT_NE(nullptr, made);
            EXPECT_EQ(ZolvaEngine_GUILayoutGroup, kavrin_object_get_class(made));
            EXPECT_EQ(-1, reinterpret_cast<GUILayoutGroup*>(made)->windowId);
        }
    }
}

// BeginGUI begins a layout pass only for owners that use layout; EndGUI lays the tree out in the
// layout event and selects the owner's state again.
TEST_F(GUILayoutUtilityScript, BeginAndEndGUIRunThePassesOfALayoutOwner)
{
    SetEvent(kGUILayout);
    GUILayoutUtility_BeginPass(47);
    GUILayoutGroup* other = Current()->topGroup;
    GUIUtility_BeginGUI(0, 48, 0);
    EXPECT_EQ(other, Current()->topGroup) << "no layout pass without layout";
    GUIUtility_BeginGUI(0, 48, 1);
    GUILayoutGroup* root = Current()->topGroup;
    EXPECT_NE(other, root);
    GUILayoutUtility_ReserveRect(Content("x"), Control(120, 15), nullptr);
    GUIUtility_EndGUI(1);
    EXPECT_EQ(120, root->base.rect.m_Width);
    EXPECT_EQ(15, root->base.rect.m_Height);
    EXPECT_EQ(root, Current()->topGroup);
    EXPECT_EQ(root, GUILayoutUtility_SelectLayoutState(48, false)->topGroup);
}

// A layout event builds its tree from the nodes of the tree it replaces: with the same
// declarations it takes only those nodes, and once the spare lists have grown to the tree it
// allocates nothing; whatever the shape before, every rectangle is the one a new tree gets
// (columns of fixed-size controls without margins, stacked, so control n of the owner lies n
// control heights down).
TEST_F(GUILayoutUtilityScript, ARebuiltTreeTakesTheReplacedNodesAndLaysOutAsANewOne)
{
    ScriptStyle* control = Control(70, 10);
    ZolvaEngine::GUIContent* content = Content("x");
    GUIStyle_get_margin(control); // the style's margin view is made once, on first use
    auto build = [&](int columns, int perColumn) {
        SetEvent(kGUILayout);
        GUILayoutUtility_BeginPass(61);
        for (int column = 0; column < columns; ++column)
        {
            GUILayoutUtility_OpenGroup(GUIStyle_get_noneStyle(), nullptr, ZolvaEngine_GUILayoutGroup);
            for (int row = 0; row < perColumn; ++row)
                GUILayoutUtility_ReserveRect(content, control, nullptr);
            GUILayoutUtility_CloseGroup();
        }
        GUILayoutUtility_LayoutScreen();
    };
    // The root and every node below it, in order.
    auto nodes = [&]() {
        std::vector<GUILayoutEntry*> found{&Current()->topGroup->base};
        for (size_t i = 0; i < found.size(); ++i)
            if (kavrin_object_isinst(&found[i]->header, ZolvaEngine_GUILayoutGroup) != nullptr)
            {
                auto* group = reinterpret_cast<GUILayoutGroup*>(found[i]);
                for (int32_t c = 0; c < GUILayoutGroup_EntryCount(group); ++c)
                    found.push_back(GUILayoutGroup_EntryAt(group, c));
            }
        return found;
    };
    struct Case { int columns, perColumn; bool sameShape; };
    for (const Case& c : {Case{2, 3, false}, Case{2, 3, false}, Case{2, 3, true}, Case{3, 1, false}, Case{1, 5, false}, Case{1, 5, true},
                          Case{0, 0, false}, Case{2, 2, false}})
    {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.perColumn));
        const std::vector<GUILayoutEntry*> before = nodes();
        const uint64_t allocations = kavrin_thread_allocation_count();
        build(c.columns, c.perColumn);
        const uint64_t made = kavrin_thread_allocation_count() - allocations;
        const std::vector<GUILayoutEntry*> after = nodes();
        ASSERT_EQ(size_t(1 + c.columns * (1 + c.perColumn)), after.size());
        if (c.sameShape)
        {
            EXPECT_EQ(0u, made) << "the replaced tree's nodes are enough";
            for (GUILayoutEntry* node : after)
                EXPECT_NE(before.end(), std::find(before.begin(), before.end(), node)) << "a node of the replaced tree";
        }
        for (GUILayoutEntry* node : after)
            EXPECT_EQ(1, std::count(after.begin(), after.end(), node)) << "each node once";
        // The replay hands out the rectangles the shape asks for.
        SetEvent(kGUIRepaint);
        GUILayoutUtility_BeginPass(61);
        int n = 0;
        for (int column = 0; column < c.columns; ++column)
        {
            GUILayoutGroup* group = GUILayoutUtility_OpenGroup(GUIStyle_get_noneStyle(), nullptr, ZolvaEngine_GUILayoutGroup);
            EXPECT_EQ(c.perColumn, GUILayoutGroup_EntryCount(group));
            EXPECT_TRUE(group->vertical);
            for (int row = 0; row < c.perColumn; ++row, ++n)
            {
                const Rect rect = GUILayoutUtility_ReserveRect(content, control, nullptr);
                EXPECT_EQ(0, rect.m_XMin) << n;
                EXPECT_EQ(10.0f * float(n), rect.m_YMin) << n;
                EXPECT_EQ(70, rect.m_Width) << n;
                EXPECT_EQ(10, rect.m_Height) << n;
            }
            GUILayoutUtility_CloseGroup();
        }
    }
}

// Another owner's layout event neither takes nor disturbs this owner's tree: its replay still
// hands out this owner's rectangles.
TEST_F(GUILayoutUtilityScript, AnOwnersRebuildLeavesOtherOwnersTreesAlone)
{
    ScriptStyle* wide = Control(80, 30);
    ScriptStyle* narrow = Control(60, 20);
    auto declare = [&](int32_t owner, int controls) {
        GUILayoutUtility_BeginPass(owner);
        GUILayoutUtility_OpenGroup(GUIStyle_get_noneStyle(), nullptr, ZolvaEngine_GUILayoutGroup);
        std::vector<Rect> rects;
        for (int i = 0; i < controls; ++i)
            rects.push_back(GUILayoutUtility_ReserveRect(Content("x"), i % 2 == 0 ? wide : narrow, nullptr));
        GUILayoutUtility_CloseGroup();
        return rects;
    };
    SetEvent(kGUILayout);
    declare(62, 2);
    GUILayoutUtility_LayoutScreen();
    for (int round = 0; round < 3; ++round)
    {
        SetEvent(kGUILayout);
        declare(63, 3 + round);
        GUILayoutUtility_LayoutScreen();
    }
    SetEvent(kGUIRepaint);
    const std::vector<Rect> rects = declare(62, 2);
    EXPECT_EQ(0, rects[0].m_YMin);
    EXPECT_EQ(80, rects[0].m_Width);
    EXPECT_EQ(30, rects[0].m_Height);
    EXPECT_EQ(30, rects[1].m_YMin);
    EXPECT_EQ(60, rects[1].m_Width);
    EXPECT_EQ(20, rects[1].m_Height);
}

namespace
{
// Takes every spare node, so a test sees only the ones it hands over.
void TakeAllSpares()
{
    while (GUILayoutSpareEntryCount() > 0)
        GUILayoutEntry_Obtain(0, 0, 0, 0, GUIStyle_get_noneStyle(), nullptr);
    while (GUILayoutSpareGroupCount() > 0)
        GUILayoutGroup_Obtain();
}

void ExpectSameEntry(const GUILayoutEntry& made, const GUILayoutEntry& reused)
{
    EXPECT_EQ(made.minWidth, reused.minWidth);
    EXPECT_EQ(made.maxWidth, reused.maxWidth);
    EXPECT_EQ(made.minHeight, reused.minHeight);
    EXPECT_EQ(made.maxHeight, reused.maxHeight);
    EXPECT_EQ(made.rect.m_XMin, reused.rect.m_XMin);
    EXPECT_EQ(made.rect.m_YMin, reused.rect.m_YMin);
    EXPECT_EQ(made.rect.m_Width, reused.rect.m_Width);
    EXPECT_EQ(made.rect.m_Height, reused.rect.m_Height);
    EXPECT_EQ(made.stretchX, reused.stretchX);
    EXPECT_EQ(made.stretchY, reused.stretchY);
    EXPECT_EQ(made.m_Style, reused.m_Style);
}
}

// A spare node comes back as its constructor makes it, whatever its last tree left in it: a
// group with its defaults, an empty child list and a margin offset of its own holding the none
// style's margin; an entry with the given limits, style and constraints applied.
TEST_F(GUILayoutScript, SpareNodesComeBackAsTheirConstructorsMakeThem)
{
    ScriptStyle* styled = Style({1, 2, 3, 4}, {5, 6, 7, 8});
    Native(styled).stretchWidth = true;
    ScriptStyle* lender = Style({9, 9, 9, 9});
    GUILayoutEntry* child = GUILayoutEntry_New(1, 2, 3, 4, styled, Constraints({Weight(kGUILayoutStretchHeight, 3)}));
    child->rect = Rect{5, 6, 7, 8};
    GUILayoutGroup* lent = GUILayoutGroup_New();
    lent->ownMargin = GUIStyle_get_margin(lender); // a view of the lender's own margin record
    GUILayoutGroup* used = Group(false, {child, &lent->base});
    GUILayoutEntry_set_style(&used->base, styled);
    GUILayoutEntry_CallApplyConstraints(&used->base, Constraints({Size(kGUILayoutFixedWidth, 90), Size(kGUILayoutMinHeight, 12),
                                                                  Weight(kGUILayoutSpacing, 4)}));
    used->originAtZero = used->belongsToWindow = true;
    used->windowId = 7;
    used->nextEntryIndex = 2;
    Layout(used, 10, 20, 300, 200);

    TakeAllSpares();
    EXPECT_EQ(3, GUILayoutRecycleTrees(used, nullptr));
    EXPECT_EQ(1, GUILayoutSpareEntryCount());
    EXPECT_EQ(2, GUILayoutSpareGroupCount());

    GUILayoutGroup* made = GUILayoutGroup_New();
    for (GUILayoutGroup* expected : {used, lent})
    {
        SCOPED_TRACE(expected == used ? "used" : "lent");
        GUILayoutGroup* reused = GUILayoutGroup_Obtain();
        EXPECT_EQ(expected, reused);
        ExpectSameEntry(made->base, reused->base);
        EXPECT_EQ(0, GUILayoutGroup_EntryCount(reused));
        EXPECT_EQ(made->vertical, reused->vertical);
        EXPECT_EQ(made->originAtZero, reused->originAtZero);
        EXPECT_EQ(made->spacing, reused->spacing);
        EXPECT_EQ(made->belongsToWindow, reused->belongsToWindow);
        EXPECT_EQ(made->windowId, reused->windowId);
        EXPECT_EQ(made->nextEntryIndex, reused->nextEntryIndex);
        EXPECT_EQ(made->stretchSumX, reused->stretchSumX);
        EXPECT_EQ(made->stretchSumY, reused->stretchSumY);
        EXPECT_EQ(made->heightOptionGiven, reused->heightOptionGiven);
        EXPECT_EQ(made->widthOptionGiven, reused->widthOptionGiven);
        EXPECT_EQ(made->contentMinWidth, reused->contentMinWidth);
        EXPECT_EQ(made->contentMaxWidth, reused->contentMaxWidth);
        EXPECT_EQ(made->contentMinHeight, reused->contentMinHeight);
        EXPECT_EQ(made->contentMaxHeight, reused->contentMaxHeight);
        ASSERT_NE(nullptr, reused->ownMargin);
        EXPECT_NE(GUIStyle_get_margin(lender), reused->ownMargin) << "the borrowed offset is not kept";
        for (const char* side : {"get_left", "get_right", "get_top", "get_bottom"})
            EXPECT_EQ(Side(made->ownMargin, side), Side(reused->ownMargin, side)) << side;
    }
    EXPECT_EQ(9, Native(lender).margin.left) << "the lender's margin is not written through the group";
    EXPECT_EQ(9, Native(lender).margin.bottom);

    GUILayoutConstraintArray* constraints = Constraints({Size(kGUILayoutMaxWidth, 15), Weight(kGUILayoutStretchWidth, 2)});
    GUILayoutEntry* reusedEntry = GUILayoutEntry_Obtain(10, 20, 30, 40, styled, constraints);
    EXPECT_EQ(child, reusedEntry);
    ExpectSameEntry(*GUILayoutEntry_New(10, 20, 30, 40, styled, constraints), *reusedEntry);
    EXPECT_EQ(15, reusedEntry->maxWidth);
    EXPECT_EQ(2, reusedEntry->stretchX);
    EXPECT_EQ(0, GUILayoutSpareEntryCount());
    EXPECT_EQ(0, GUILayoutSpareGroupCount());
    GUILayoutEntry* fresh = GUILayoutEntry_Obtain(1, 1, 1, 1, styled, nullptr);
    EXPECT_NE(child, fresh) << "without spares a new entry is made";
    EXPECT_NE(nullptr, fresh);
}

// Recycling hands over each plain node once, however often the tree lists it, and leaves nodes
// of other classes with everything below them. The spares are taken in the order handed over: the
// root and areas group first, then the nodes below them in declaration order, and ahead of spares
// left from an earlier tree.
TEST_F(GUILayoutScript, RecyclingHandsEachPlainNodeOverOnce)
{
    ScriptStyle* style = Style({});
    GUILayoutEntry* twice = Fixed(5, 5, style);
    GUILayoutEntry* nested = Fixed(5, 5, style);
    GUILayoutEntry* scrolled = Fixed(5, 5, style);
    GUIScrollGroup* scroll = GUIScrollGroup_New();
    GUILayoutGroup_AddEntry(&scroll->base, scrolled);
    GUIWrappedTextEntry* wrapped = GUIWrappedTextEntry_New(style, GUIContent_New(kavrin_string_new("x")), nullptr);
    GUILayoutGroup* inner = Group(true, {nested});
    GUILayoutGroup* root = Group(true, {twice, &inner->base, twice, &scroll->base.base, &wrapped->base, &inner->base});
    GUILayoutEntry* inArea = Fixed(5, 5, style);
    GUILayoutGroup* area = Group(true, {inArea});
    GUILayoutGroup* areas = Group(true, {&area->base});
    // Spares of an earlier tree, one of each kind.
    TakeAllSpares();
    GUILayoutEntry* oldEntry = Fixed(5, 5, style);
    GUILayoutGroup* oldRoot = Group(true, {oldEntry});
    EXPECT_EQ(2, GUILayoutRecycleTrees(oldRoot, nullptr));

    EXPECT_EQ(7, GUILayoutRecycleTrees(root, areas)) << "both roots, the entry listed twice, the inner group and the area with their entries";
    EXPECT_EQ(4, GUILayoutSpareEntryCount());
    EXPECT_EQ(5, GUILayoutSpareGroupCount());
    EXPECT_EQ(0, GUILayoutGroup_EntryCount(root));
    EXPECT_EQ(0, GUILayoutGroup_EntryCount(areas));
    EXPECT_EQ(1, GUILayoutGroup_EntryCount(&scroll->base)) << "below another class nothing is touched";
    EXPECT_EQ(style, scrolled->m_Style);
    EXPECT_EQ(style, wrapped->base.m_Style);
    EXPECT_EQ(0, GUILayoutRecycleTrees(root, areas)) << "spare roots are not handed over again";
    EXPECT_EQ(0, GUILayoutRecycleTrees(&scroll->base, nullptr));
    EXPECT_EQ(0, GUILayoutRecycleTrees(nullptr, nullptr));
    std::vector<GUILayoutEntry*> taken;
    for (int i = 0; i < 5; ++i)
        taken.push_back(&GUILayoutGroup_Obtain()->base);
    for (int i = 0; i < 4; ++i)
        taken.push_back(GUILayoutEntry_Obtain(1, 1, 1, 1, style, nullptr));
    const std::vector<GUILayoutEntry*> expected{&root->base, &areas->base, &inner->base, &area->base, &oldRoot->base,
                                                twice, nested, inArea, oldEntry};
    EXPECT_EQ(expected, taken);
    EXPECT_EQ(0, GUILayoutSpareEntryCount());
    EXPECT_EQ(0, GUILayoutSpareGroupCount());
}

// The façade's size constraints fix one size and stop the stretch along it.
TEST_F(GUILayoutScript, FixedSizeConstraintsFixOneAxis)
{
    for (bool width : {true, false})
    {
        GUILayoutConstraint* constraint = width ? GUIAutoLayout_MakeFixedWidth(70) : GUIAutoLayout_MakeFixedHeight(70);
        EXPECT_EQ(width ? kGUILayoutFixedWidth : kGUILayoutFixedHeight, constraint->kind);
        ScriptStyle* stretching = Style({});
        Native(stretching).stretchWidth = true;
        Native(stretching).stretchHeight = true;
        GUILayoutEntry* entry = GUILayoutEntry_New(1, 2, 3, 4, stretching, Constraints({constraint}));
        EXPECT_EQ(width ? 70 : 1, entry->minWidth);
        EXPECT_EQ(width ? 70 : 2, entry->maxWidth);
        EXPECT_EQ(width ? 3 : 70, entry->minHeight);
        EXPECT_EQ(width ? 4 : 70, entry->maxHeight);
        EXPECT_EQ(width ? 0 : 1, entry->stretchX);
        EXPECT_EQ(width ? 1 : 0, entry->stretchY);
    }
}

// ---- scroll groups ----

class GUIScrollGroupScript : public GUILayoutScript
{
protected:
    static GUIScrollGroup* Scroll(float contentWidth, float contentHeight)
    {
        GUIScrollGroup* group = GUIScrollGroup_New();
        GUILayoutGroup_AddEntry(&group->base, Fixed(contentWidth, contentHeight, Style({})));
        return group;
    }
    static ScriptStyle* Bar(float fixedWidth, float fixedHeight, ScriptValues::RectOffset margin = {})
    {
        ScriptStyle* style = Style(margin);
        Native(style).fixedWidth = fixedWidth;
        Native(style).fixedHeight = fixedHeight;
        return style;
    }
};

// The constructor chain runs the group's defaults; the utility can create scroll groups.
TEST_F(GUIScrollGroupScript, ConstructionAllowsScrollingAndKeepsTheGroupDefaults)
{
    GUILayoutGroup* made = GUILayoutUtility_CreateGroup(ZolvaEngine_GUIScrollGroup);
    ASSERT_EQ(ZolvaEngine_GUIScrollGroup, kavrin_object_get_class(&made->base.header));
    auto* group = reinterpret_cast<GUIScrollGroup*>(made);
    EXPECT_TRUE(group->allowScrollX);
    EXPECT_TRUE(group->allowScrollY);
    EXPECT_FALSE(group->showScrollbarX);
    EXPECT_EQ(-1, group->base.windowId);
    EXPECT_TRUE(group->base.vertical);
    EXPECT_NE(nullptr, group->base.entries);
}

// A scroll group asks for at most 32 points unless a minimum was given; a given maximum caps it
// and stops it stretching.
TEST_F(GUIScrollGroupScript, MeasuringAsksForAtMost32PointsUnlessGiven)
{
    struct Case { float content; float givenMin, givenMax; bool allow; float minWidth, maxWidth; bool stretches; };
    for (const Case& c : {Case{20, 0, 0, true, 20, 20, true}, Case{32, 0, 0, true, 32, 32, true}, Case{33, 0, 0, true, 32, 33, true},
                          Case{300, 0, 0, true, 32, 300, true}, Case{300, 50, 0, true, 50, 300, true}, Case{20, 50, 0, true, 50, 20, true},
                          Case{300, 0, 80, true, 32, 80, false}, Case{300, 0, 0, false, 300, 300, true}})
    {
        for (bool width : {true, false})
        {
            GUIScrollGroup* group = width ? Scroll(c.content, 5) : Scroll(5, c.content);
            GUILayoutEntry& me = group->base.base;
            (width ? group->allowScrollX : group->allowScrollY) = c.allow;
            (width ? me.minWidth : me.minHeight) = c.givenMin;
            (width ? me.maxWidth : me.maxHeight) = c.givenMax;
            if (width)
                GUILayoutEntry_CallMeasureWidth(&me);
            else
            {
                GUILayoutEntry_CallMeasureWidth(&me);
                GUILayoutEntry_CallPlaceHorizontally(&me, 0, 100);
                GUILayoutEntry_CallMeasureHeight(&me);
            }
            const char* axis = width ? "width" : "height";
            EXPECT_EQ(c.minWidth, width ? me.minWidth : me.minHeight) << axis << " " << c.content << " " << c.givenMin << " " << c.givenMax;
            EXPECT_EQ(c.maxWidth, width ? me.maxWidth : me.maxHeight) << axis << " " << c.content << " " << c.givenMin << " " << c.givenMax;
            // The none style stretches in width only.
            EXPECT_EQ(c.stretches && width, (width ? me.stretchX : me.stretchY) != 0) << axis << " " << c.content;
            EXPECT_EQ(c.content, width ? group->measuredMinWidth : group->measuredMinHeight) << axis;
        }
    }
}

// A frame of 200 x 200 with 15-point scrollbars over contents of several sizes.
TEST_F(GUIScrollGroupScript, PlacingDecidesTheBarsAndTheClientSize)
{
    struct Case { float contentWidth, contentHeight; bool alwaysY; bool showX; float clientWidth, clientHeight; };
    for (const Case& c : {Case{300, 300, false, true, 300, 300}, Case{150, 300, false, false, 185, 300}, Case{190, 300, false, false, 190, 300},
                          Case{185, 300, false, false, 185, 300}, Case{186, 300, false, false, 186, 300}, Case{150, 150, false, false, 200, 200},
                          Case{200, 150, false, false, 200, 200}, Case{201, 150, false, true, 201, 185}, Case{190, 150, true, true, 190, 185},
                          Case{185, 150, true, false, 185, 200}})
    {
        GUIScrollGroup* group = Scroll(c.contentWidth, c.contentHeight);
        group->scrollbarStyleX = Bar(0, 15);
        group->scrollbarStyleY = Bar(15, 0);
        group->showScrollbarY = c.alwaysY;
        GUILayoutEntry& me = group->base.base;
        GUILayoutEntry_CallMeasureWidth(&me);
        GUILayoutEntry_CallPlaceHorizontally(&me, 10, 200);
        GUILayoutEntry_CallMeasureHeight(&me);
        GUILayoutEntry_CallPlaceVertically(&me, 20, 200);
        const std::string name = std::to_string(c.contentWidth) + " x " + std::to_string(c.contentHeight) + (c.alwaysY ? " always y" : "");
        EXPECT_EQ(c.showX, group->showScrollbarX) << name;
        EXPECT_EQ(c.clientWidth, group->clientWidth) << name;
        EXPECT_EQ(c.clientHeight, group->clientHeight) << name;
        EXPECT_EQ(10, me.rect.m_XMin) << name;
        EXPECT_EQ(20, me.rect.m_YMin) << name;
        EXPECT_EQ(200, me.rect.m_Width) << name << ": the frame keeps its size";
        EXPECT_EQ(200, me.rect.m_Height) << name;
    }
}

// The horizontal bar's height and top margin are added to the measured heights once it shows.
TEST_F(GUIScrollGroupScript, AShownHorizontalBarAddsItsHeightAndMargin)
{
    for (bool shown : {false, true})
    {
        GUIScrollGroup* group = Scroll(10, 12);
        group->allowScrollY = false;
        group->scrollbarStyleX = Bar(0, 15, {0, 0, 3, 0});
        group->showScrollbarX = shown;
        GUILayoutEntry_CallMeasureHeight(&group->base.base);
        EXPECT_EQ(shown ? 12 + 15 + 3 : 12, group->base.base.minHeight);
        EXPECT_EQ(12, group->measuredMinHeight);
    }
}
}

KAVRIN_DECLARE_CLASS(IMGUILayoutScriptTests_Windows);

namespace IMGUILayoutScriptTests
{
std::vector<int32_t> g_LayoutWindowRuns;
void LayoutWindowRecord(int32_t id) { g_LayoutWindowRuns.push_back(id); }

// The façade's controls: a label and a button in a column take the skin's label and button styles
// in the layout event, and the later event hands them their laid-out rectangles, so a press is a
// press on the button only where the column placed it.
TEST_F(GUILayoutUtilityScript, FacadeControlsUseTheSkinsStylesAndTheirLaidOutRectangles)
{
    GUISkin* skin = GUISkin_New();
    skin->labelStyle = Control(80, 30);
    skin->buttonStyle = Control(60, 20);
    GUI_Statics()->s_GUISkin = skin;
    struct Case { float x, y; bool pressesButton; };
    // The button lies at (0, 30, 60, 20) under the 30-point label.
    for (const Case& c : {Case{30, 40, true}, Case{30, 29, false}, Case{30, 30, true}, Case{30, 49, true}, Case{30, 50, false},
                          Case{59, 40, true}, Case{60, 40, false}})
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        GUIUtility_set_hotControl(0);
        SetEvent(kGUILayout);
        GUILayoutUtility_BeginPass(60);
        GUILayoutGroup* root = Current()->topGroup;
        GUIAutoLayout_BeginColumn(nullptr);
        GUIAutoLayout_AutoLabel(kavrin_string_new("a"), nullptr);
        EXPECT_FALSE(GUIAutoLayout_AutoButton(kavrin_string_new("b"), nullptr));
        GUIAutoLayout_EndColumn();
        ASSERT_EQ(1, GUILayoutGroup_EntryCount(root));
        auto* column = reinterpret_cast<GUILayoutGroup*>(GUILayoutGroup_EntryAt(root, 0));
        EXPECT_TRUE(column->vertical);
        ASSERT_EQ(2, GUILayoutGroup_EntryCount(column));
        EXPECT_EQ(skin->labelStyle, GUILayoutGroup_EntryAt(column, 0)->m_Style);
        EXPECT_EQ(skin->buttonStyle, GUILayoutGroup_EntryAt(column, 1)->m_Style);
        GUILayoutUtility_LayoutScreen();

        SetEvent(kGUIMouseDown);
        InputEvent& record = *reinterpret_cast<InputEvent*>(Event_get_current()->m_Ptr);
        record.mousePosition[0] = c.x;
        record.mousePosition[1] = c.y;
        // The press goes through the clip stack, begun from the event as the dispatcher does.
        GUIState& gui = *GetGUIStateForDisplay(0);
        gui.m_CanvasGUIState.m_ClipState.Begin(record);
        GUILayoutUtility_BeginPass(60);
        GUIAutoLayout_BeginColumn(nullptr);
        GUIAutoLayout_AutoLabel(kavrin_string_new("a"), nullptr);
        EXPECT_FALSE(GUIAutoLayout_AutoButton(kavrin_string_new("b"), nullptr));
        GUIAutoLayout_EndColumn();
        gui.m_CanvasGUIState.m_ClipState.EndWithoutCheck(record);
        EXPECT_EQ(c.pressesButton, GUIUtility_get_hotControl() != 0);
    }
    GUIUtility_set_hotControl(0);
    GUI_Statics()->s_GUISkin = nullptr;
}

// A screen area is laid out at its rectangle whatever its content needs; its end restores the
// group that was open before it, except in a used event, which does nothing at the end.
TEST_F(GUILayoutUtilityScript, ScreenAreasKeepTheirRectangleAndRestoreTheOpenGroup)
{
    for (float contentWidth : {50.0f, 400.0f})
    {
        SCOPED_TRACE(contentWidth);
        SetEvent(kGUILayout);
        GUILayoutUtility_BeginPass(61);
        GUILayoutGroup* root = Current()->topGroup;
        GUIAutoLayout_BeginScreenArea(Rect{10, 20, 200, 100});
        GUILayoutGroup* area = Current()->topGroup;
        ASSERT_NE(root, area);
        EXPECT_TRUE(area->originAtZero);
        EXPECT_EQ(10, area->base.rect.m_XMin);
        EXPECT_EQ(20, area->base.rect.m_YMin);
        GUILayoutUtility_ReserveRect(Content("x"), Control(contentWidth, 10), nullptr);
        GUIAutoLayout_EndScreenArea();
        EXPECT_EQ(root, Current()->topGroup);
        EXPECT_EQ(0, GUILayoutGroup_EntryCount(root)) << "areas are kept apart from the root";
        GUILayoutUtility_LayoutScreen();
        EXPECT_EQ(10, area->base.rect.m_XMin);
        EXPECT_EQ(20, area->base.rect.m_YMin);
        EXPECT_EQ(200, area->base.rect.m_Width);
        EXPECT_EQ(100, area->base.rect.m_Height);

        SetEvent(kGUIRepaint);
        GUILayoutUtility_BeginPass(61);
        GUIAutoLayout_BeginScreenArea(Rect{10, 20, 200, 100});
        EXPECT_EQ(area, Current()->topGroup) << "the stored area is replayed";
        Rect child = GUILayoutUtility_ReserveRect(Content("x"), Control(contentWidth, 10), nullptr);
        EXPECT_EQ(0, child.m_XMin);
        EXPECT_EQ(0, child.m_YMin);
        GUIAutoLayout_EndScreenArea();
        EXPECT_EQ(root, Current()->topGroup);
    }
    SetEvent(kGUILayout);
    GUILayoutUtility_BeginPass(62);
    GUIAutoLayout_BeginScreenArea(Rect{0, 0, 50, 50});
    GUILayoutGroup* area = Current()->topGroup;
    const int32_t depth = GUILayoutUtility_StackCount();
    SetEvent(kGUIUsed);
    GUIAutoLayout_EndScreenArea();
    EXPECT_EQ(depth, GUILayoutUtility_StackCount());
    EXPECT_EQ(area, Current()->topGroup);
}

// A window function called with a forced size lays its content out in exactly that size; without
// it the root takes what its (empty) content needs. A missing style, or one without its native
// record, lays the window out with the none style instead of failing.
TEST_F(GUILayoutUtilityScript, ForcedWindowSizeFixesTheWindowsRoot)
{
    enum class WindowStyle { Own, Missing, NoRecord };
    struct Case { bool force; WindowStyle given; float width, height; };
    for (const Case& c : {Case{true, WindowStyle::Own, 300, 200}, Case{false, WindowStyle::Own, 0, 0},
                          Case{true, WindowStyle::Missing, 300, 200}, Case{true, WindowStyle::NoRecord, 300, 200}})
    {
        SCOPED_TRACE(std::to_string(c.force) + " " + std::to_string(static_cast<int>(c.given)));
        SetEvent(kGUILayout);
        ScriptStyle* own = Style({});
        ScriptStyle* style = own;
        const intptr_t record = own->nativeStyle;
        if (c.given == WindowStyle::Missing)
            style = nullptr;
        else if (c.given == WindowStyle::NoRecord)
            own->nativeStyle = 0;
        LogCapture log;
        GUI_CallWindowDelegate(nullptr, 70, 0, nullptr, c.force, 300, 200, style);
        own->nativeStyle = record;
        EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError).Message("GUIStyle without a native style record: it was destroyed or never created")));
        GUILayoutGroup* root = GUILayoutUtility_SelectLayoutState(70, true)->topGroup;
        EXPECT_EQ(70, root->windowId);
        EXPECT_EQ(c.given == WindowStyle::Own ? own : GUIStyle_get_noneStyle(), root->base.m_Style);
        EXPECT_EQ(c.width, root->base.rect.m_Width);
        EXPECT_EQ(c.height, root->base.rect.m_Height);
    }
}

// The wrapper a layout window runs: in the layout event the window's root takes the rectangle,
// constraints, style and window id and belongs to the window; later events rewind it. Either way
// the wrapped function runs with the id.
TEST_F(GUILayoutUtilityScript, LayoutWindowCallPreparesTheRootThenRunsTheFunction)
{
    ScriptStyle* style = Style({});
    auto* function = reinterpret_cast<GUIWindowFunction*>(kavrin_delegate_new(
        ZolvaEngine_GUI_WindowFunction, nullptr, kavrin_class_get_method_from_name(IMGUILayoutScriptTests_Windows, "Record", 1)));
    g_LayoutWindowRuns.clear();
    GUILayoutWindowCall* call = GUILayoutWindowCall_New(function, Rect{5, 6, 300, 100},
                                                        Constraints({Size(kGUILayoutMinWidth, 400)}), style);
    SetEvent(kGUILayout);
    GUILayoutUtility_BeginWindowLayout(71, GUIStyle_get_noneStyle(), nullptr);
    GUILayoutGroup* root = Current()->topGroup;
    GUILayoutWindowCall_Run(call, 71);
    EXPECT_TRUE(root->originAtZero);
    EXPECT_TRUE(root->belongsToWindow);
    EXPECT_EQ(71, root->windowId);
    EXPECT_EQ(style, root->base.m_Style);
    EXPECT_EQ(5, root->base.rect.m_XMin);
    EXPECT_EQ(6, root->base.rect.m_YMin);
    EXPECT_EQ(300, root->base.rect.m_Width);
    EXPECT_EQ(400, root->base.minWidth);
    EXPECT_EQ(std::vector<int32_t>{71}, g_LayoutWindowRuns);
    GUILayoutUtility_ReserveRect(Content("x"), Control(10, 10), nullptr);
    SetEvent(kGUIRepaint);
    GUILayoutUtility_BeginWindowLayout(71, GUIStyle_get_noneStyle(), nullptr);
    GUILayoutGroup_NextEntry(root);
    EXPECT_EQ(1, root->nextEntryIndex);
    GUILayoutWindowCall_Run(call, 71);
    EXPECT_EQ(0, root->nextEntryIndex);
    EXPECT_EQ((std::vector<int32_t>{71, 71}), g_LayoutWindowRuns);
}
}

KAVRIN_BEGIN_CLASS(IMGUILayoutScriptTests_Windows, kavrin::Object, "IMGUILayoutScriptTests.dll", "public static class IMGUILayoutScriptTests.Windows")
    KAVRIN_METHOD(IMGUILayoutScriptTests::LayoutWindowRecord, "public static Record(id)")
KAVRIN_END_CLASS()
