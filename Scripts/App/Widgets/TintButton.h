#pragma once

// App.TintButton: a button whose colour-tint transition also tints further graphics (OnTint of the
// two forms), and which ignores clicks made while two or more fingers touch the screen.
// MultiTintButton tints a list of graphics; LabelTintButton the text label its search finds.

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/UI/Selectable.h"

namespace ZolvaEngine::UI
{
struct Graphic;
struct Text;
}

namespace App
{
struct TintButton
{
    ZolvaEngine::UI::Button base;
};

struct MultiTintButton
{
    TintButton base;
    kavrin::List<ZolvaEngine::UI::Graphic*>* extraGraphics;
};

struct LabelTintButton
{
    TintButton base;
    bool searchSelf;
    bool searchChildren;
};

void TintButton_ctor(TintButton* self);
// The button's click handling, only with fewer than two touches down.
void TintButton_OnPointerClick(TintButton* self, ZolvaEngine::EventSystems::PointerEventData* eventData);
void TintButton_DoStateTransition(TintButton* self, ZolvaEngine::UI::SelectionState state, bool instant);
void TintButton_StartColorTween(TintButton* self, ZolvaEngine::Color color, bool instant);
void TintButton_InstantClearState(TintButton* self);

void MultiTintButton_ctor(MultiTintButton* self);
void MultiTintButton_OnTint(MultiTintButton* self, ZolvaEngine::Color color, bool instant);
void LabelTintButton_ctor(LabelTintButton* self);
ZolvaEngine::UI::Text* LabelTintButton_FindLabel(LabelTintButton* self);
void LabelTintButton_OnTint(LabelTintButton* self, ZolvaEngine::Color color, bool instant);
}

KAVRIN_DECLARE_CLASS(App_TintButton);
KAVRIN_DECLARE_CLASS(App_MultiTintButton);
KAVRIN_DECLARE_CLASS(App_LabelTintButton);
