#pragma once

// App.LabelledImage: a topic picture with text labels over it. Each label is a text object made
// from a label prefab (chosen by font family and style), styled from its record and kept in the
// label list; as a layout controller the image puts every label at its relative place on the
// picture, which is drawn aspect-fitted and aligned by the rectangle's pivot, so the labels stay on
// the same spot of the picture whatever the rectangle's size. Other documents call it the
// localized layout (PlaceText = AddText, Rebuild = AddLabel, ClearEntries = ClearLabels).

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/App/TopicKinds/FigureLabel.h"
#include "Scripts/App/Widgets/ImageMarker.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Image.h"

#include <functional>

namespace App
{
// The eight font families of label prefabs 0-7, and the style text whose combined names pick the
// styled variants 8-15 (labels with a background or a second decoration).
inline constexpr const char* kLabelFamilyNames[8] = {"Sans", "SansBold", "Serif", "SerifItalic", "Mono", "Rounded", "Condensed", "Hand"};
inline constexpr const char kLabelBoxedStyle[] = "Boxed";
inline constexpr int32_t kLabelFallbackPrefab = 2;
inline constexpr const char kLabelBackgroundName[] = "Background";
inline constexpr const char kLabelDecorationName[] = "Pointer";
inline constexpr const char kLabelUnknownFamilyWarning[] = "LabelledImage: no label prefab for the font family ";
inline constexpr const char kLabelUnknownFamilyLine[] = "LabelledImage: the label is drawn in the fallback family";
inline constexpr const char kLabelUnknownStyleWarning[] = "LabelledImage: no label prefab for the family and style ";
inline constexpr const char kLabelUnknownStyleLineA[] = "LabelledImage: the style ";
inline constexpr const char kLabelUnknownStyleLineB[] = " is not made for the family ";
inline constexpr const char kLabelUnknownStyleLineC[] = "; the plain family is used";

// The driven label properties: anchored position, scale and anchors.
inline constexpr int32_t kLabelDrivenPlacement = 2 | 4 | 32 | 64 | 128 | 256 | 512 | 1024 | 2048;
inline constexpr int32_t kLabelDrivenSizeDeltaX = 4096;

using LabelPrefabList = kavrin::List<ZolvaEngine::GameObject*>;
using LabelInfoList = kavrin::List<LayoutElementInfo*>;

// App.LabelTextTest: bool (ZolvaEngine.UI.Text), AddText's auto-size test.
struct LabelTextTest
{
    kavrin::corlib::Delegate base;
};

struct LabelledImage
{
    ZolvaEngine::UI::Image base;
    ZolvaEngine::GameObject* defaultPrefab;
    LabelPrefabList* labelPrefabs;
    ZolvaEngine::DrivenRectTransformTracker tracker;
    LabelInfoList* labels;
};

// Where the labels go on a picture of spriteWidth x spriteHeight (0 x 0: no sprite) shown in
// `rect` with `pivot`: the left or bottom edge of the shown picture as a fraction of the
// rectangle (-1 when the picture fills it exactly), the shown fraction of the fitted axis, which
// axis is fitted (false: the picture fills the height and the x axis maps) and the scale.
struct LabelledImageFit
{
    bool widthFitted;
    float edge;
    float shownFraction;
    float scale;
};
LabelledImageFit LabelledImage_Fit(ZolvaEngine::Rect rect, float spriteWidth, float spriteHeight, ZolvaEngine::Vector2 pivot);
// A label's anchor for its relative position under a fit.
ZolvaEngine::Vector2 LabelledImage_MapPosition(const LabelledImageFit& fit, float x, float y);

void LabelledImage_ctor(LabelledImage* self);
int32_t LabelledImage_AddLabel(LabelledImage* self, FigureLabel* record);
int32_t LabelledImage_AddText(LabelledImage* self, ZolvaEngine::Font* font, int32_t fontSize, int32_t alignment, LabelTextTest* autoSizeTest,
                              float pivotX, float pivotY, float x, float y, float r, float g, float b, float a);
// The C++ form of AddText's test (null: no auto-size).
int32_t LabelledImage_AddTextWith(LabelledImage* self, ZolvaEngine::Font* font, int32_t fontSize, int32_t alignment,
                                  const std::function<bool(ZolvaEngine::UI::Text*)>& autoSizeTest, float pivotX, float pivotY, float x, float y,
                                  float r, float g, float b, float a);
int32_t LabelledImage_AddEntry(LabelledImage* self, ZolvaEngine::UI::Text* text, ZolvaEngine::GameObject* labelObject, bool autoSize, float x, float y);
// An index outside the list is ArgumentOutOfRangeException.
void LabelledImage_SetEntryText(LabelledImage* self, int32_t index, kavrin::String* text, int32_t fontStyle);
void LabelledImage_ClearLabels(LabelledImage* self);
void LabelledImage_SetToggleableActive(LabelledImage* self, bool on);
ZolvaEngine::GameObject* LabelledImage_GetPrefab(LabelledImage* self, kavrin::String* family, kavrin::String* style);
kavrin::String* LabelledImage_ReplaceSpecialCharacters(kavrin::String* text);
void LabelledImage_SetLayoutHorizontal(LabelledImage* self);
void LabelledImage_SetLayoutVertical(LabelledImage* self);
void LabelledImage_SetDirty(LabelledImage* self);
void LabelledImage_OnEnable(LabelledImage* self);
void LabelledImage_OnDisable(LabelledImage* self);
void LabelledImage_OnRectTransformDimensionsChange(LabelledImage* self);
int32_t LabelledImage_get_Count(LabelledImage* self);

// The topic screen's page offset (the pager's GetPageOffset), recomputed after the picture's
// rectangle changed while the screen exists; unset, nothing is recomputed.
struct LabelledImageHooks
{
    void (*GetPageOffset)() = nullptr;
};
void LabelledImage_SetHooks(const LabelledImageHooks& hooks);
}

KAVRIN_DECLARE_CLASS(App_LabelledImage);
KAVRIN_DECLARE_CLASS(App_LabelTextTest);
KAVRIN_DECLARE_CLASS(List_AppLabelInfo);
KAVRIN_DECLARE_CLASS(List_AppLabelPrefab);
