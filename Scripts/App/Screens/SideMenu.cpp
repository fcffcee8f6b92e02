// App.SideMenu: the side area of floating cards, its hidden objects, locked controls and viewport.

#include "Scripts/App/Screens/SideMenu.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"

// Keeps a list of floating cards and hides other parts of the scene while the menu is in use. Two
// states do the hiding, the open flag and the menu toggle; they share one array of saved active
// flags, so the first to begin saves and the last to end restores. Adding a card opens the menu,
// and clearing away the last finished one closes it; once both states have ended, CloseAll
// destroys the remaining cards. Awake sizes the saved array and installs the hooks through which
// the cards reach the menu, so it has to run before objects can be hidden.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);
KAVRIN_LIST_INSTANCE(List_AppFloatingPanel, App::FloatingPanel*, "App.FloatingPanel", App::kAppScriptAssembly)

namespace App
{
namespace
{
// AddPanel uses this pair to put a card's pin next to the card in the sibling order.
KAVRIN_EXTERN(SideMenuSetSiblingIndex, "ZolvaEngine.Transform::SetSiblingIndex(System.Int32)", void(ZolvaEngine::Transform*, int32_t));
KAVRIN_EXTERN(SideMenuGetSiblingIndex, "ZolvaEngine.Transform::GetSiblingIndex()", int32_t(ZolvaEngine::Transform*));

// The cast from void* adjusts nothing, so the pointer must be to a struct that begins with the
// engine's Object.
bool SideMenuAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

ZolvaEngine::GameObject* SideMenuObjectOf(void* component)
{
    return ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(component));
}

ZolvaEngine::Transform* SideMenuTransformOf(void* component)
{
    return ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(component));
}

// A missing toggle counts as off.
bool SideMenuToggleOn(SideMenu* self) { return SideMenuAlive(self->menuToggle) && DrawingGate_get_IsOn(self->menuToggle); }

// Created on first use, so counting or adding cards does not depend on Awake having run.
kavrin::List<FloatingPanel*>* SideMenuPanels(SideMenu* self)
{
    if (self->panels == nullptr)
        self->panels = reinterpret_cast<kavrin::List<FloatingPanel*>*>(kavrin_object_new(List_AppFloatingPanel));
    return self->panels;
}

int32_t SideMenuPanelCount(SideMenu* self) { return SideMenuPanels(self)->_size; }

FloatingPanel* SideMenuPanelAt(SideMenu* self, int32_t index) { return kavrin::list_detail::GetItem(SideMenuPanels(self), index); }

// The card's pin: it lives beside the card under the area, so it is moved and destroyed with it.
ZolvaEngine::GameObject* SideMenuCompanionOf(FloatingPanel* panel)
{
    // Each link is tested in turn, since a card may lack a callout or a callout its pin. Null
    // means there is nothing to move or destroy with the card.
    if (!SideMenuAlive(panel) || !SideMenuAlive(panel->callout) || !SideMenuAlive(panel->callout->pin))
        return nullptr;
    return SideMenuObjectOf(panel->callout->pin);
}

// Only the length counts, so a single space is already typed text.
bool SideMenuFieldHasText(ZolvaEngine::UI::InputField* field)
{
    if (!SideMenuAlive(field))
        return false;
    kavrin::String* text = ZolvaEngine::UI::InputField_get_text(field);
    return text != nullptr && text->length != 0;
}

// Changing the holder's layout element by one unit marks its layout for a rebuild.
void SideMenuNudgeLayout(SideMenu* self)
{
    if (!SideMenuAlive(self->layoutHolder))
        return;
    auto* element = reinterpret_cast<ZolvaEngine::UI::LayoutElement*>(
        ZolvaEngine::GameObject_GetComponentOf(self->layoutHolder, ZolvaEngine_UI_LayoutElement));
    if (!SideMenuAlive(element))
        return;
    element->m_PreferredHeight += 1.0f;
    // The height above is written straight into the field, so the rebuild has to be requested here
    // by hand.
    ZolvaEngine::UI::LayoutRebuilder_MarkLayoutForRebuild(
        reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::GameObject_get_transform(self->layoutHolder)));
}

void SideMenuMarkPanels()
{
    if (SideMenu* menu = SideMenu_get_Instance())
        menu->hasPanels = true;
}

// The cards' settings are numbered from 1 to 4. Any other number gives 0, as does the absence of a
// menu.
float SideMenuSettingHook(int32_t index)
{
    SideMenu* menu = SideMenu_get_Instance();
    if (menu == nullptr)
        return 0.0f;
    switch (index)
    {
    case 1: return SideMenu_GetSetting1(menu);
    case 2: return SideMenu_GetSetting2(menu);
    case 3: return SideMenu_GetSetting3(menu);
    case 4: return SideMenu_GetSetting4(menu);
    default: return 0.0f;
    }
}

ZolvaEngine::Sprite* SideMenuCalloutSpriteHook(int32_t side)
{
    // Without a menu the card gets no picture; with one, a side outside the array raises in
    // GetCalloutSprite.
    SideMenu* menu = SideMenu_get_Instance();
    return menu != nullptr ? SideMenu_GetCalloutSprite(menu, side) : nullptr;
}
}

// Turns a destroyed instance into null, so callers need only a plain null test.
SideMenu* SideMenu_get_Instance()
{
    SideMenu* menu = SingletonBehaviour_get_Instance<SideMenu>();
    return SideMenuAlive(menu) ? menu : nullptr;
}

void SideMenu_Awake(SideMenu* self)
{
    if (!SingletonBehaviour_Awake(self))
        return;
    // The saved flags run parallel to hiddenObjects: entry i belongs to object i. With no objects
    // the array is empty, and the hide and restore loops do nothing.
    const uint32_t count = self->hiddenObjects != nullptr ? kavrin_array_length(self->hiddenObjects) : 0;
    self->savedActive = static_cast<kavrin::ArrayOf<bool>*>(kavrin_array_new(System_Boolean, count));
    // The cards reach the menu for their marks, settings and callout pictures.
    FloatingPanelSideMenuHooks hooks = FloatingPanel_GetSideMenuHooks();
    // The hooks in force were read first and are written back whole, so a member not set here
    // keeps its value.
    hooks.markPanels = &SideMenuMarkPanels;
    hooks.setting = &SideMenuSettingHook;
    hooks.calloutSprite = &SideMenuCalloutSpriteHook;
    FloatingPanel_SetSideMenuHooks(hooks);
}

// True for either state, whereas Open below reports the open flag alone. With only the toggle on,
// this gives true and Open gives false.
bool SideMenu_IsOpen(SideMenu* self) { return self->open || SideMenuToggleOn(self); }

bool SideMenu_Open(SideMenu* self) { return self->open; }

// Static form for callers that have no menu at hand; no menu means not open.
bool SideMenu_IsOpenNow()
{
    SideMenu* menu = SideMenu_get_Instance();
    return menu != nullptr && SideMenu_IsOpen(menu);
}

// The input lock, a folder below, asks the menu's state through this.
[[maybe_unused]] const bool kSideMenuAnswersTheInputLock = (InputLock_SetSideMenuOpenQuery(&SideMenu_IsOpenNow), true);

namespace
{
// The topic screen sits above this folder; it tells the menu how to close its own menu state.
void (*s_SideMenuCloseTopicMenu)() = nullptr;
}

// Null is accepted and means that CloseAll has no topic menu to close.
void SideMenu_SetTopicMenuCloser(void (*close)()) { s_SideMenuCloseTopicMenu = close; }

bool SideMenu_IsAnyPanelBusyNow()
{
    SideMenu* menu = SideMenu_get_Instance();
    return menu != nullptr && SideMenu_IsAnyPanelBusy(menu);
}

ZolvaEngine::Sprite* SideMenu_GetCalloutSprite(SideMenu* self, int32_t index)
{
    if (self->calloutSprites == nullptr)
        kavrin_raise_null_reference();
    // The negative test comes first, because the cast would turn -1 into a huge unsigned number.
    if (index < 0 || static_cast<uint32_t>(index) >= kavrin_array_length(self->calloutSprites))
        kavrin_raise_index_out_of_range();
    return self->calloutSprites->data()[index];
}

// The getter numbers are not the field numbers: 1 reads setting4, 2 reads setting1, 3 reads
// setting2 and 4 reads setting3. A card asking the hook for setting 2 therefore receives setting1.
float SideMenu_GetSetting1(SideMenu* self) { return self->setting4; }
float SideMenu_GetSetting2(SideMenu* self) { return self->setting1; }
float SideMenu_GetSetting3(SideMenu* self) { return self->setting2; }
float SideMenu_GetSetting4(SideMenu* self) { return self->setting3; }

// The locked and drawn flags are kept on the toggle, not on the menu. These four accessors raise
// when the toggle is missing, while the functions that merely show or enable it pass over that
// quietly.
bool SideMenu_get_DrawingLocked(SideMenu* self)
{
    if (!SideMenuAlive(self->menuToggle))
        kavrin_raise_null_reference();
    return self->menuToggle->locked;
}

void SideMenu_set_DrawingLocked(SideMenu* self, bool value)
{
    if (!SideMenuAlive(self->menuToggle))
        kavrin_raise_null_reference();
    self->menuToggle->locked = value;
}

bool SideMenu_get_HasDrawn(SideMenu* self)
{
    if (!SideMenuAlive(self->menuToggle))
        kavrin_raise_null_reference();
    return self->menuToggle->drawn;
}

void SideMenu_set_HasDrawn(SideMenu* self, bool value)
{
    if (!SideMenuAlive(self->menuToggle))
        kavrin_raise_null_reference();
    self->menuToggle->drawn = value;
}

// The fitter is called through its runtime class, so any component with a one-parameter
// FitViewport will do. No fitter is fine, but one without that method raises.
void SideMenu_FitViewport(SideMenu* self, bool ignoreSide)
{
    if (!SideMenuAlive(self->viewportFitter))
        return;
    kavrin::Class* klass = kavrin_object_get_class(&self->viewportFitter->base.base.base.header);
    kavrin::Method* apply = kavrin_class_get_method_from_name(klass, "FitViewport", 1);
    if (apply == nullptr)
        kavrin_raise_missing_method("SideMenu: the viewport fitter has no FitViewport(ignoreSide)");
    // Runtime invocation takes the address of a value argument, here that of the parameter itself,
    // which lives until the call returns.
    void* args[] = {&ignoreSide};
    kavrin_runtime_invoke(apply, self->viewportFitter, args, nullptr);
}

void SideMenu_Layout(SideMenu* self) { SideMenuNudgeLayout(self); }

// Acts on the Selectable that sits on the toggle's own object, and does nothing if either is
// missing.
void SideMenu_SetInteractable(SideMenu* self, bool value)
{
    if (!SideMenuAlive(self->menuToggle))
        return;
    auto* button = reinterpret_cast<ZolvaEngine::UI::Selectable*>(
        ZolvaEngine::GameObject_GetComponentOf(SideMenuObjectOf(self->menuToggle), ZolvaEngine_UI_Selectable));
    if (SideMenuAlive(button))
        ZolvaEngine::UI::Selectable_set_interactable(button, value);
}

// Hiding records the current flag and restoring puts it back, so an object that was already off
// stays off afterwards. Hiding twice in a row would lose the first record: an active object is
// saved as true, then as false, and would not come back. The callers prevent that. They also keep
// the index inside both arrays, as it is not checked here.
void SideMenu_SaveOrRestore(SideMenu* self, ZolvaEngine::GameObject* target, int32_t index, bool hide)
{
    if (!SideMenuAlive(target))
        kavrin_raise_null_reference();
    if (hide)
    {
        self->savedActive->data()[index] = ZolvaEngine::GameObject_get_activeSelf(target);
        ZolvaEngine::GameObject_SetActive(target, false);
    }
    else
    {
        ZolvaEngine::GameObject_SetActive(target, self->savedActive->data()[index]);
    }
}

void SideMenu_ApplyHidden(SideMenu* self, bool hide)
{
    // A saved array shorter than the objects (never after Awake) restores only its own entries.
    const uint32_t saved = self->savedActive != nullptr ? kavrin_array_length(self->savedActive) : 0;
    const uint32_t objects = self->hiddenObjects != nullptr ? kavrin_array_length(self->hiddenObjects) : 0;
    // While the toggle is on, the objects are already hidden and their flags saved, so they are
    // left alone both ways. If the toggle went on first and the menu is then opened and closed,
    // the objects stay hidden until the toggle goes off.
    for (uint32_t i = 0; i < saved && i < objects; ++i)
        if (!SideMenuToggleOn(self))
            SideMenu_SaveOrRestore(self, self->hiddenObjects->data()[i], static_cast<int32_t>(i), hide);
    // Unlike the objects, the controls follow the open flag alone, toggle or not, and their
    // earlier state is not saved: closing sets each live one interactable.
    if (self->lockedControls != nullptr)
        for (uint32_t i = 0; i < kavrin_array_length(self->lockedControls); ++i)
            if (ZolvaEngine::UI::Selectable* control = self->lockedControls->data()[i]; SideMenuAlive(control))
                ZolvaEngine::UI::Selectable_set_interactable(control, !hide);
    // Set after the work is done; SetOpen reads the new value straight after this call.
    self->open = hide;
}

// Hiding and restoring happen only on a real change, which keeps a second opening from overwriting
// the saved flags. The card area is switched on every call, changed or not.
void SideMenu_SetOpen(SideMenu* self, bool value)
{
    if (!self->open && value)
    {
        SideMenu_ApplyHidden(self, true);
        SideMenu_FitViewport(self, true);
    }
    else if (self->open && !value)
    {
        SideMenu_ApplyHidden(self, false);
        // Cards go only when neither state holds the menu; with the toggle still on they survive
        // the closing. Passing false keeps CloseAll from coming back into this function.
        if (!SideMenuToggleOn(self) && !self->open)
            SideMenu_CloseAll(self, false);
    }
    if (SideMenuAlive(self->panelArea))
        ZolvaEngine::GameObject_SetActive(SideMenuObjectOf(self->panelArea), value);
}

// The counterpart of ApplyHidden for the toggle. SetToggleShown calls it after finding that the
// toggle's state differs from the one wanted.
void SideMenu_SetToggleOn(SideMenu* self, bool value)
{
    if (SideMenuAlive(self->menuToggle))
        DrawingGate_SetOn(self->menuToggle, value);
    // An open menu has already hidden the objects and saved their flags, so nothing is done here.
    // If the toggle goes off while the menu is open, ApplyHidden restores them when the menu
    // closes.
    if (self->open)
        return;
    const uint32_t saved = self->savedActive != nullptr ? kavrin_array_length(self->savedActive) : 0;
    const uint32_t objects = self->hiddenObjects != nullptr ? kavrin_array_length(self->hiddenObjects) : 0;
    for (uint32_t i = 0; i < saved && i < objects; ++i)
        SideMenu_SaveOrRestore(self, self->hiddenObjects->data()[i], static_cast<int32_t>(i), value);
}

// Shows or hides the toggle's object and turns the toggle on or off with it. Turning it off also
// removes the cards, unless the menu is still open in its own right.
void SideMenu_SetToggleShown(SideMenu* self, bool value)
{
    if (SideMenuAlive(self->menuToggle))
        ZolvaEngine::GameObject_SetActive(SideMenuObjectOf(self->menuToggle), value);
    if (!SideMenuToggleOn(self) && value)
    {
        SideMenu_SetToggleOn(self, true);
        SideMenu_FitViewport(self, true);
    }
    else if (SideMenuToggleOn(self) && !value)
    {
        SideMenu_SetToggleOn(self, false);
        if (!self->open && !SideMenuToggleOn(self))
            SideMenu_CloseAll(self, false);
        SideMenuNudgeLayout(self);
    }
}

// Copies the prefab, places the copy in the card area, brings its pin along, lists it and opens
// the menu. It raises when the prefab is missing or carries no FloatingPanel.
FloatingPanel* SideMenu_AddPanel(SideMenu* self)
{
    self->hasPanels = true;
    if (!SideMenuAlive(self->panelPrefab))
        kavrin_raise_argument_null("panelPrefab");
    auto* copy = reinterpret_cast<ZolvaEngine::GameObject*>(ZolvaEngine::Object_Instantiate(&self->panelPrefab->base));
    auto* panel = reinterpret_cast<FloatingPanel*>(ZolvaEngine::GameObject_GetComponentOf(copy, App_FloatingPanel));
    if (!SideMenuAlive(panel))
        kavrin_raise_null_reference();
    ZolvaEngine::Transform* panelTransform = SideMenuTransformOf(panel);
    ZolvaEngine::Transform_SetParent(panelTransform, self->panelArea, false);
    auto* rect = reinterpret_cast<ZolvaEngine::RectTransform*>(panelTransform);
    if (DeviceModel_get_IsTablet())
    {
        ZolvaEngine::RectTransform_SetSizeWithCurrentAnchors(rect, 0, kSideMenuTabletPanelWidth);
        ZolvaEngine::RectTransform_SetSizeWithCurrentAnchors(rect, 1, kSideMenuTabletPanelHeight);
        // The card is resized first, then placed from the area's measured size: x is the area's
        // width less the card's width, and y is the area's height less the fixed top gap.
        const ZolvaEngine::Rect area = ZolvaEngine::RectTransform_get_rect(reinterpret_cast<ZolvaEngine::RectTransform*>(self->panelArea));
        ZolvaEngine::RectTransform_set_anchoredPosition(
            rect, {area.m_Width - kSideMenuTabletPanelWidth, area.m_Height - kSideMenuTabletPanelTopGap});
    }
    else
    {
        // The card keeps its prefab size here, and its height is taken off the top position: a
        // card 200 high is placed 50 lower than one 150 high.
        const ZolvaEngine::Rect own = ZolvaEngine::RectTransform_get_rect(rect);
        ZolvaEngine::RectTransform_set_anchoredPosition(rect, {kSideMenuPhonePanelX, kSideMenuPhonePanelTop - own.m_Height});
    }
    if (ZolvaEngine::GameObject* companion = SideMenuCompanionOf(panel))
    {
        ZolvaEngine::Transform* companionTransform = ZolvaEngine::GameObject_get_transform(companion);
        ZolvaEngine::Transform_SetParent(companionTransform, ZolvaEngine::Transform_get_parent(panelTransform), false);
        // Taking the card's own index puts the pin directly before it: with the card at 2 and the
        // pin joining after it, the pin moves to 2 and the card to 3.
        SideMenuSetSiblingIndex(companionTransform, SideMenuGetSiblingIndex(panelTransform));
    }
    kavrin::list_detail::Add(SideMenuPanels(self), panel);
    SideMenu_SetOpen(self, true);
    return panel;
}

void SideMenu_RemovePanel(SideMenu* self, int32_t index)
{
    if (index < 0 || index >= SideMenuPanelCount(self))
        kavrin_raise_argument_out_of_range("index");
    FloatingPanel* panel = SideMenuPanelAt(self, index);
    // The card leaves the list before anything is destroyed, so the list no longer holds it when
    // its objects go. The pin is looked up through the card and so has to be dealt with first.
    kavrin::list_detail::RemoveAt(SideMenuPanels(self), index);
    if (ZolvaEngine::GameObject* companion = SideMenuCompanionOf(panel))
        ZolvaEngine::Object_Destroy(&companion->base);
    if (SideMenuAlive(panel))
        ZolvaEngine::Object_Destroy(&SideMenuObjectOf(panel)->base);
}

void SideMenu_RemoveFinishedPanels(SideMenu* self)
{
    // Runs from the end because a removal shifts later cards down. Removing card 1 of 0 to 2 moves
    // card 2 to place 1, which has already been visited.
    for (int32_t i = SideMenuPanelCount(self) - 1; i >= 0; --i)
    {
        FloatingPanel* panel = SideMenuPanelAt(self, i);
        if (!SideMenuAlive(panel) || panel->closed)
            SideMenu_RemovePanel(self, i);
    }
    // An empty list closes the menu even if this call removed nothing.
    if (SideMenuPanelCount(self) == 0)
        SideMenu_SetOpen(self, false);
}

// With relayout false it clears the cards and refits the viewport, then stops; that is the form
// SetOpen and SetToggleShown use once both states are off. With true it also ends both states
// itself. They may call back in with false, which finds the list empty and goes no deeper.
void SideMenu_CloseAll(SideMenu* self, bool relayout)
{
    if (s_SideMenuCloseTopicMenu != nullptr)
        s_SideMenuCloseTopicMenu();
    for (int32_t i = SideMenuPanelCount(self) - 1; i >= 0; --i)
        SideMenu_RemovePanel(self, i);
    SideMenu_FitViewport(self, false);
    if (!relayout)
        return;
    SideMenuNudgeLayout(self);
    SideMenu_SetOpen(self, false);
    SideMenu_SetToggleShown(self, false);
}

void SideMenu_CloseIfOpen(SideMenu* self)
{
    if (self->open || SideMenuToggleOn(self))
        SideMenu_CloseAll(self, true);
}

// hasPanels is a quick way out before the first card; it is set by AddPanel and by the cards' own
// hook.
bool SideMenu_HasTypedText(SideMenu* self)
{
    if (!self->hasPanels)
        return false;
    for (int32_t i = 0; i < SideMenuPanelCount(self); ++i)
    {
        FloatingPanel* panel = SideMenuPanelAt(self, i);
        if (SideMenuAlive(panel) && (SideMenuFieldHasText(panel->fieldA) || SideMenuFieldHasText(panel->fieldB)))
            return true;
    }
    return false;
}

// Destroyed cards can still be in the list until RemoveFinishedPanels runs, so each is tested
// before it is asked.
bool SideMenu_IsAnyPanelBusy(SideMenu* self)
{
    for (int32_t i = 0; i < SideMenuPanelCount(self); ++i)
    {
        FloatingPanel* panel = SideMenuPanelAt(self, i);
        if (SideMenuAlive(panel) && FloatingPanel_IsBusy(panel))
            return true;
    }
    return false;
}

void SideMenu_ResetForTests()
{
    SingletonBehaviour_ResetForTests<SideMenu>();
    FloatingPanel_ResetForTests();
}
}

using namespace App;

// SetToggleOn, ApplyHidden and SaveOrRestore are registered as private: they rely on the state
// checks in SetOpen and SetToggleShown to keep the saved flags right.
KAVRIN_BEGIN_CLASS(App_SideMenu, SideMenu, kAppScriptAssembly, "public class App.SideMenu : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(open, "private")
    KAVRIN_FIELD(hasPanels, "private")
    KAVRIN_FIELD(panelPrefab, "public")
    KAVRIN_FIELD(panelArea, "public")
    KAVRIN_FIELD(menuToggle, "public")
    KAVRIN_FIELD(hiddenObjects, "public ZolvaEngine.GameObject[]")
    KAVRIN_FIELD(lockedControls, "public ZolvaEngine.UI.Selectable[]")
    KAVRIN_FIELD(viewportFitter, "public")
    KAVRIN_FIELD(layoutHolder, "public")
    KAVRIN_FIELD(savedActive, "private bool[]")
    KAVRIN_FIELD(panels, "private System.Collections.Generic.List`1<App.FloatingPanel>")
    KAVRIN_FIELD(setting1, "public")
    KAVRIN_FIELD(setting2, "public")
    KAVRIN_FIELD(setting3, "public")
    KAVRIN_FIELD(setting4, "public")
    KAVRIN_FIELD(calloutSprites, "public ZolvaEngine.Sprite[]")
    KAVRIN_METHOD(SideMenu_Awake, "private Awake()")
    KAVRIN_METHOD(SideMenu_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(SideMenu_IsOpen, "public IsOpen()")
    KAVRIN_METHOD(SideMenu_Open, "public Open()")
    KAVRIN_METHOD(SideMenu_GetCalloutSprite, "public GetCalloutSprite(index)")
    KAVRIN_METHOD(SideMenu_GetSetting1, "public GetSetting1()")
    KAVRIN_METHOD(SideMenu_GetSetting2, "public GetSetting2()")
    KAVRIN_METHOD(SideMenu_GetSetting3, "public GetSetting3()")
    KAVRIN_METHOD(SideMenu_GetSetting4, "public GetSetting4()")
    KAVRIN_METHOD(SideMenu_get_DrawingLocked, "public get_DrawingLocked()")
    KAVRIN_METHOD(SideMenu_set_DrawingLocked, "public set_DrawingLocked(value)")
    KAVRIN_METHOD(SideMenu_get_HasDrawn, "public get_HasDrawn()")
    KAVRIN_METHOD(SideMenu_set_HasDrawn, "public set_HasDrawn(value)")
    KAVRIN_METHOD(SideMenu_SetOpen, "public SetOpen(value)")
    KAVRIN_METHOD(SideMenu_ApplyHidden, "private ApplyHidden(hide)")
    KAVRIN_METHOD(SideMenu_SaveOrRestore, "private SaveOrRestore(target, index, hide)")
    KAVRIN_METHOD(SideMenu_SetToggleShown, "public SetToggleShown(value)")
    KAVRIN_METHOD(SideMenu_SetToggleOn, "private SetToggleOn(value)")
    KAVRIN_METHOD(SideMenu_AddPanel, "public AddPanel()")
    KAVRIN_METHOD(SideMenu_RemovePanel, "public RemovePanel(index)")
    KAVRIN_METHOD(SideMenu_RemoveFinishedPanels, "public RemoveFinishedPanels()")
    KAVRIN_METHOD(SideMenu_CloseAll, "public CloseAll(relayout)")
    KAVRIN_METHOD(SideMenu_CloseIfOpen, "public CloseIfOpen()")
    KAVRIN_METHOD(SideMenu_HasTypedText, "public HasTypedText()")
    KAVRIN_METHOD(SideMenu_IsAnyPanelBusy, "public IsAnyPanelBusy()")
    KAVRIN_METHOD(SideMenu_Layout, "public Layout()")
    KAVRIN_METHOD(SideMenu_SetInteractable, "public SetInteractable(value)")
KAVRIN_END_CLASS()
