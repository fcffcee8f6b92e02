#pragma once

// App.StateToggle: a toggle that shows its state by colour and/or sprite on its target graphic and
// by colour on a secondary graphic, and tints the secondary graphic together with the target in the
// selectable's colour transitions. Its forms: StateToggleSameColors (the secondary graphic takes the
// target's two colours, and every change shows at once), StateToggleOwnColors (a chosen secondary
// graphic with colours of its own), UnderlineToggle (also switches the underline of the text it
// finds) and LinkedToggle (carries two object references for the screen that owns it).

#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/UI/Image.h"

namespace App
{
// stateMode values.
inline constexpr int32_t kStateToggleColorOnly = 0;
inline constexpr int32_t kStateToggleSpriteOnly = 1;
inline constexpr int32_t kStateToggleColorAndSprite = 2;

struct StateToggle
{
    ToggleBase base;
    ZolvaEngine::Color offColor;
    ZolvaEngine::Color onColor;
    ZolvaEngine::Sprite* offSprite;
    ZolvaEngine::Sprite* onSprite;
    int32_t stateMode;
    bool searchSelf;
    bool searchChildren;
};

struct StateToggleSameColors
{
    StateToggle base;
};

struct StateToggleOwnColors
{
    StateToggle base;
    ZolvaEngine::UI::Graphic* secondaryGraphic;
    ZolvaEngine::Color secondaryOffColor;
    ZolvaEngine::Color secondaryOnColor;
};

struct UnderlineToggle
{
    StateToggle base;
};

struct LinkedToggle
{
    StateToggle base;
    ZolvaEngine::GameObject* firstTarget;
    ZolvaEngine::GameObject* secondTarget;
};

// ---- StateToggle ----
void StateToggle_ctor(StateToggle* self);
// The first component of class `type` by the toggle's two search flags: with searchSelf the
// object's own (or, with searchChildren too, the object's or its descendants'); with only
// searchChildren the first direct child, in child order, that carries one; else none.
ZolvaEngine::Component* StateToggle_FindComponent(StateToggle* self, kavrin::Class* type);
// The script form: the search for the class of a System.Type (none raises NullReferenceException).
ZolvaEngine::Component* StateToggle_FindComponentOfType(StateToggle* self, kavrin::corlib::TypeObject* type);
template <class T>
T* StateToggle_FindComponentOf(StateToggle* self, kavrin::Class* type)
{
    return reinterpret_cast<T*>(StateToggle_FindComponent(self, type));
}
void StateToggle_PlayEffect(StateToggle* self, bool instant);
// The base bodies of the members StateToggle adds.
bool StateToggle_get_SecondaryFollowsState(StateToggle* self);
void StateToggle_ApplySecondaryColor(StateToggle* self);
ZolvaEngine::UI::Graphic* StateToggle_get_SecondaryGraphic(StateToggle* self);
void StateToggle_StartColorTween(StateToggle* self, ZolvaEngine::Color color, bool instant);
void StateToggle_DoStateTransition(StateToggle* self, ZolvaEngine::UI::SelectionState state, bool instant);
void StateToggle_InstantClearState(StateToggle* self);
// Calls through the slots.
ZolvaEngine::Color StateToggle_get_OffStateColor_Virtual(StateToggle* self);
ZolvaEngine::Color StateToggle_get_OnStateColor_Virtual(StateToggle* self);
bool StateToggle_get_SecondaryFollowsState_Virtual(StateToggle* self);
void StateToggle_ApplySecondaryColor_Virtual(StateToggle* self);
ZolvaEngine::UI::Graphic* StateToggle_get_SecondaryGraphic_Virtual(StateToggle* self);
void StateToggle_StartColorTween_Virtual(StateToggle* self, ZolvaEngine::Color color, bool instant);

// ---- the forms ----
void StateToggleSameColors_ctor(StateToggleSameColors* self);
void StateToggleOwnColors_ctor(StateToggleOwnColors* self);
void UnderlineToggle_ctor(UnderlineToggle* self);
// Colours the UnderlinedText the search finds by the state and underlines it while on.
void UnderlineToggle_ApplyUnderline(UnderlineToggle* self);
void LinkedToggle_ctor(LinkedToggle* self);
ZolvaEngine::GameObject* LinkedToggle_get_firstTarget(LinkedToggle* self);
void LinkedToggle_set_firstTarget(LinkedToggle* self, ZolvaEngine::GameObject* value);
ZolvaEngine::GameObject* LinkedToggle_get_secondTarget(LinkedToggle* self);
void LinkedToggle_set_secondTarget(LinkedToggle* self, ZolvaEngine::GameObject* value);
}

KAVRIN_DECLARE_CLASS(App_StateToggle);
KAVRIN_DECLARE_CLASS(App_StateToggleSameColors);
KAVRIN_DECLARE_CLASS(App_StateToggleOwnColors);
KAVRIN_DECLARE_CLASS(App_UnderlineToggle);
KAVRIN_DECLARE_CLASS(App_LinkedToggle);
