#pragma once

// App.SafeAreaLayout: moves and resizes the main screen's widgets once at start so that nothing
// lies under the sensor housing or the home indicator. L is the safe area's left inset and B its
// bottom inset, both in canvas units (B truncated). Which widgets take part is the scene's
// choice; a reference left empty is skipped.

#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/Layout.h"

namespace App
{
struct SafeAreaLayout
{
    SingletonBehaviour<SafeAreaLayout> base;
    float leftInset;                         // L
    int32_t bottomInset;                     // B
    kavrin::ArrayOf<ZolvaEngine::RectTransform*>* rightEdgesIn;    // right edges move in by L
    kavrin::ArrayOf<ZolvaEngine::RectTransform*>* leftEdgesIn;     // left edges move in by L
    // Step 1: moves and sizes.
    ZolvaEngine::Transform* shiftedRight;
    ZolvaEngine::Transform* shiftedLeftA;
    ZolvaEngine::Transform* shiftedLeftB;
    ZolvaEngine::RectTransform* tallerByBottom;
    ZolvaEngine::Transform* raisedA;
    ZolvaEngine::Transform* raisedB;
    ZolvaEngine::Transform* raisedC;
    ZolvaEngine::RectTransform* shrunkPanel;
    // Step 2: paddings.
    ZolvaEngine::UI::LayoutGroup* paddedGroup;          // and its child layout groups
    ZolvaEngine::UI::LayoutGroup* pulledGroup;          // padding -L, x at -2.3 L
    ZolvaEngine::UI::LayoutGroup* thirdGroup;
    ZolvaEngine::UI::HorizontalOrVerticalLayoutGroup* spacedGroup;    // spacing -L
    ZolvaEngine::UI::LayoutGroup* bottomGroupA;         // padding (0, 0, 0, B)
    ZolvaEngine::UI::LayoutGroup* bottomGroupB;
    // Step 3: the side panel and the menu rows.
    ZolvaEngine::MonoBehaviour* sidePanel;              // App.SidePanel: AddToTabletWidth(L)
    ZolvaEngine::RectTransform* widened;
    ZolvaEngine::UI::LayoutGroup* extraPaddedA;
    ZolvaEngine::UI::LayoutGroup* extraPaddedB;
    ZolvaEngine::RectTransform* leftEdgeOutA;           // left and right edges out by L
    ZolvaEngine::RectTransform* leftEdgeOutB;
    ZolvaEngine::RectTransform* leftEdgeOutC;           // left edge only
    ZolvaEngine::RectTransform* footer;                 // left edge in by L, bottom padding + B
};

void SafeAreaLayout_Awake(SafeAreaLayout* self);
// Reads L and B from the safe area (SafeArea's instance, canvas units) and applies them.
void SafeAreaLayout_Start(SafeAreaLayout* self);
// The adjustments for given insets (Start's work once L and B are known).
void SafeAreaLayout_Apply(SafeAreaLayout* self, float left, int32_t bottom);
}

KAVRIN_DECLARE_CLASS(App_SafeAreaLayout);
