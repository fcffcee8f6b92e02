#pragma once

// The app's two extra layout groups on the widget library's layout protocol.
//
// App.WrapLayoutGroup: equal-width cells in rows that wrap upward: rows are counted from the last
// child, so the last `columns` children form the bottom row (inside the group's rectangle) and an
// incomplete row is the top one; every row is as tall as the group's inner height.
//
// App.FillLayoutGroup: a row laid out from the last child to the first (the last child at the
// left edge) in which one child (`fillChild`) is given the fixed width `fillSize`, kept at
// `fraction` of the group's inner height while `mode` is 1.

#include "Scripts/UI/Layout.h"

namespace App
{
struct WrapLayoutGroup
{
    ZolvaEngine::UI::LayoutGroup base;
    float cellWidth;
    ZolvaEngine::Vector2 spacing;
    bool childForceExpandWidth;
    bool childForceExpandHeight;
    int32_t columns;
    int32_t rows;
};

void WrapLayoutGroup_ctor(WrapLayoutGroup* self);
void WrapLayoutGroup_set_cellWidth(WrapLayoutGroup* self, float value);
void WrapLayoutGroup_set_spacing(WrapLayoutGroup* self, ZolvaEngine::Vector2 value);
void WrapLayoutGroup_CalculateLayoutInputHorizontal(WrapLayoutGroup* self);
void WrapLayoutGroup_CalculateLayoutInputVertical(WrapLayoutGroup* self);
void WrapLayoutGroup_SetLayoutHorizontal(WrapLayoutGroup* self);
void WrapLayoutGroup_SetLayoutVertical(WrapLayoutGroup* self);

inline constexpr int32_t kFillLayoutFixedMode = 1;

struct FillLayoutGroup
{
    ZolvaEngine::UI::HorizontalOrVerticalLayoutGroup base;
    int32_t mode;
    float fraction;
    ZolvaEngine::RectTransform* fillChild;
    float fillSize;
};

void FillLayoutGroup_ctor(FillLayoutGroup* self);
void FillLayoutGroup_set_mode(FillLayoutGroup* self, int32_t value);
void FillLayoutGroup_set_fraction(FillLayoutGroup* self, float value);
void FillLayoutGroup_UpdateFillSize(FillLayoutGroup* self);
}

KAVRIN_DECLARE_CLASS(App_WrapLayoutGroup);
KAVRIN_DECLARE_CLASS(App_FillLayoutGroup);
