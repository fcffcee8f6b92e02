#pragma once

// App.InfoPanel: the panel that shows a selected part's name, description and extra line, and in
// the narration language a button that plays the part's narration. It sizes itself to its texts
// (a self-driving layout pass) and adds a height curve to the view transitions. App.PartInfoPanel
// adds a hierarchy tab listing the part's parents as buttons; App.ExpandHandle is the panel of its
// unfold button (a stored rotation and the button).

#include "Scripts/App/Panels/FadePanel.h"
#include "Scripts/App/Panels/UiPanel.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct AnimationClip;
namespace UI
{
struct Text;
struct ScrollRect;
struct Selectable;
}
}

namespace App
{
struct ToggleBase;
struct ToggleOverride;
struct LanguageChangedHandler;

// Narration exists in this language only.
inline constexpr const char kInfoPanelNarrationLanguage[] = "en";
inline constexpr const char kInfoPanelAnalyticsCategory[] = "PartInfo";
inline constexpr const char kInfoPanelDescriptionAction[] = "ShowDescription";
inline constexpr const char kInfoPanelHierarchyAction[] = "ShowHierarchy";
// The view controller's entry of the part label group.
inline constexpr const char kInfoPanelLabelGroupKey[] = "PartLabels";
inline constexpr const char kInfoPanelHeightProperty[] = "m_SizeDelta.y";
// Driven-property masks: the panel's own height; a placed child's vertical place and size.
inline constexpr int32_t kInfoPanelOwnHeightMask = 8192;
inline constexpr int32_t kInfoPanelChildMask = 43524;
inline constexpr float kInfoPanelTop = 12.0f;
inline constexpr float kInfoPanelTitleOverlap = 3.0f;
inline constexpr float kInfoPanelExtraGap = 12.0f;
inline constexpr float kInfoPanelBottom = 11.0f;

struct ExpandHandle
{
    UiPanel base;
    ZolvaEngine::Quaternion storedRotation;
    ZolvaEngine::UI::Selectable* selectable;
};

struct InfoPanel
{
    FadePanel base;
    ZolvaEngine::UI::Text* titleText;
    ZolvaEngine::UI::Text* descriptionText;
    ZolvaEngine::UI::ScrollRect* extraBlock;
    ToggleBase* narrationToggle;
    bool expanded;
    float contentHeight;
    ZolvaEngine::DrivenRectTransformTracker tracker;
    ZolvaEngine::RectTransform* rectTransform;
    LanguageChangedHandler* textsLoadedHandler;
    // The part whose narration the toggle plays.
    kavrin::String* narrationName;
};

struct PartInfoPanel
{
    InfoPanel base;
    ExpandHandle* expandTarget;
    ToggleOverride* expandToggle;
    ZolvaEngine::UI::ScrollRect* breadcrumb;
    ZolvaEngine::GameObject* rowTemplate;
    float rowIndent;
    bool hierarchyShown;
    bool suppressToggle;
    bool refreshRunning;
};

// The layout pass's arithmetic: the title, the description and the extra block (absent: a
// negative height) stacked from the top; answers the content height and each element's top.
struct InfoPanelLayout
{
    float titleTop, descriptionTop, extraTop, contentHeight;
};
InfoPanelLayout InfoPanel_StackHeights(float titleHeight, float descriptionHeight, float extraHeight);

void InfoPanel_ctor(InfoPanel* self);
void InfoPanel_ShowPart(InfoPanel* self, kavrin::String* name);
void InfoPanel_CallShowPart(InfoPanel* self, kavrin::String* name);
void InfoPanel_OnSelectedName(InfoPanel* self, kavrin::Object* name);
void InfoPanel_ShowPartTexts(InfoPanel* self, kavrin::String* name, kavrin::String* key);
bool InfoPanel_LookupDescription(InfoPanel* self, kavrin::String* name, kavrin::String*& text);
void InfoPanel_SetTexts(InfoPanel* self, kavrin::String* title, kavrin::String* description, kavrin::String* extra);
void InfoPanel_ShowDescription(InfoPanel* self, bool show);
void InfoPanel_SetExpanded(InfoPanel* self, bool value);
bool InfoPanel_IsOpen(InfoPanel* self);
bool InfoPanel_NeedsCurves(InfoPanel* self, bool enabled);
void InfoPanel_OnTextsLoaded(InfoPanel* self);
void InfoPanel_OnEnable(InfoPanel* self);
void InfoPanel_OnDisable(InfoPanel* self);
void InfoPanel_SetDirty(InfoPanel* self);
bool InfoPanel_IsRootLayout(InfoPanel* self);
void InfoPanel_OnRectTransformDimensionsChange(InfoPanel* self);
void InfoPanel_OnTransformParentChanged(InfoPanel* self);
void InfoPanel_LayoutVertical(InfoPanel* self);
void InfoPanel_SetLayoutHorizontal(InfoPanel* self);
void InfoPanel_SetLayoutVertical(InfoPanel* self);
void InfoPanel_UpdateDrivenProperties(InfoPanel* self);
ZolvaEngine::RectTransform* InfoPanel_GetExtraRect(InfoPanel* self);
void InfoPanel_AddCurves(InfoPanel* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool reverse, bool half);
kavrin::IEnumerator* InfoPanel_RefreshRoutine(InfoPanel* self);
void InfoPanel_StartRefresh(InfoPanel* self);

void InfoPanel_PlayNarration(InfoPanel* self, bool on);
void PartInfoPanel_ShowHierarchy(PartInfoPanel* self, bool show);
void PartInfoPanel_ShowDescription(PartInfoPanel* self, bool show);
void PartInfoPanel_BuildHierarchy(PartInfoPanel* self, ZolvaEngine::GameObject* part);
void PartInfoPanel_OnSelectedPart(PartInfoPanel* self, kavrin::Object* part);
void PartInfoPanel_OnExpandChanged(PartInfoPanel* self, bool on);
bool PartInfoPanel_IsLabelShown();
void PartInfoPanel_AddCurves(PartInfoPanel* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool reverse, bool half);
bool PartInfoPanel_NeedsCurves(PartInfoPanel* self, bool enabled);
kavrin::IEnumerator* PartInfoPanel_RefreshRoutine(PartInfoPanel* self);
void PartInfoPanel_OnEnable(PartInfoPanel* self);
void PartInfoPanel_OnDisable(PartInfoPanel* self);
ZolvaEngine::RectTransform* PartInfoPanel_GetExtraRect(PartInfoPanel* self);

// The extra line under a description (a part lookup's query line). Unset: none.
struct InfoPanelHooks
{
    kavrin::String* (*createQuery)(kavrin::String* key) = nullptr;
    // The height curve's clip write; unset: the clip's SetCurve.
    void (*setCurve)(ZolvaEngine::AnimationClip* clip, kavrin::String* path, kavrin::String* property, ZolvaEngine::AnimationCurve* curve) = nullptr;
};
void InfoPanel_SetHooks(const InfoPanelHooks& hooks);
void InfoPanel_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_InfoPanel);
KAVRIN_DECLARE_CLASS(App_PartInfoPanel);
KAVRIN_DECLARE_CLASS(App_ExpandHandle);
