#pragma once

// App.CompactLayout: switches the main screen between its full layout and the compact layout of
// very narrow phones, and opens and closes the main screen's side panel (the panel toggle) with the
// layout changes that go with it: the panel area takes the lower part of the screen, a content
// block moves beside a reference object, and controls that make no sense with the panel open are
// hidden or made inactive. The anchors and positions it changes are saved at Awake from the
// scene's full layout, so that every later full layout (and every close) restores them.

#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/App/Screens/UiScreen.h"

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Text.h"

namespace App
{
struct CompactLayout
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::Behaviour* sideBehaviour;    // enabled in the full layout only
    TabbedScreen* tabbedScreen;               // panel 1 compact, 0 full
    ToggleBase* panelToggle;                  // opens the side panel
    ZolvaEngine::RectTransform* shiftedBlock;
    ZolvaEngine::RectTransform* cornerButton;
    ToggleBase* followToggle;
    ToggleBase* panelStateControl;            // used as a selectable
    ZolvaEngine::RectTransform* panelArea;
    ZolvaEngine::GameObject* panelCompanion;  // shown while the panel is closed
    ZolvaEngine::Transform* homeParent;
    ZolvaEngine::RectTransform* movingBlock;
    ZolvaEngine::Transform* referenceObject;
    kavrin::Array* hiddenWhileOpen;           // GameObject[]
    ZolvaEngine::UI::Text* caption;
    ZolvaEngine::Vector2 savedCornerPosition;
    ZolvaEngine::Vector2 savedCornerAnchor;
    ZolvaEngine::Vector2 savedBlockAnchorMin;
    ZolvaEngine::Vector2 savedBlockAnchorMax;
};

// The screen switcher's keys: the main tabbed screen and the screen Refresh hides.
inline constexpr const char kCompactLayoutTabbedScreenKey[] = "MainTabs";
inline constexpr const char kCompactLayoutNavigatorScreenKey[] = "TopicNavigator";
inline constexpr const char kCompactLayoutNoScreenLine[] = "CompactLayout: the screen switcher has no tabbed screen under the key ";

// The places of the two layouts (canvas units and anchor fractions).
inline constexpr float kCompactLayoutShiftedX = 293.0f;
inline constexpr float kCompactLayoutCornerAnchorX = 0.0125f;
inline constexpr float kCompactLayoutCornerX = 67.7f;
inline constexpr float kCompactLayoutCornerY = -48.25f;
inline constexpr int32_t kCompactLayoutAlignCompact = 3;    // middle left
inline constexpr int32_t kCompactLayoutAlignFull = 4;       // middle centre
inline constexpr float kCompactLayoutNarrowRowHeight = 106.0f;
inline constexpr float kCompactLayoutRowHeight = 135.0f;

void CompactLayout_ctor(CompactLayout* self);
CompactLayout* CompactLayout_get_Instance();
void CompactLayout_Awake(CompactLayout* self);
void CompactLayout_HideOnTablet(CompactLayout* self);
void CompactLayout_SetSideEnabled(CompactLayout* self, bool on);
void CompactLayout_SetTabIndexFlag(bool on);
void CompactLayout_ApplyLayout(CompactLayout* self, float width);
void CompactLayout_SetPanelOpen(CompactLayout* self, bool open);
void CompactLayout_Refresh();
void CompactLayout_ClosePanelOnce();
void CompactLayout_ClosePanelIfNarrow();

// The calls into the topic table, the topic screen and the quiz controller. Unset entries call
// App.TopicTable (its list padding, PadToScreen), App.TopicScreen.RefreshHeader and
// App.QuizController.OpenFromMenu on their instances; tests replace them.
struct CompactLayoutHooks
{
    void (*padToScreen)(float rowHeight) = nullptr;
    void (*refreshHeader)() = nullptr;
    void (*openQuizFromMenu)() = nullptr;
};
void CompactLayout_SetHooks(const CompactLayoutHooks& hooks);
void CompactLayout_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_CompactLayout);
