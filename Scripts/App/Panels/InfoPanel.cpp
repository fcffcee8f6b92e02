// App.InfoPanel, App.PartInfoPanel and App.ExpandHandle: the part information panels.

#include "Scripts/App/Panels/InfoPanel.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Panels/LabelPanelGroup.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Panels/ModelController.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Panels/NarrationPlayer.h"
#include "Scripts/App/Panels/PanelGroup.h"
#include "Scripts/App/Viewer/PartVisibility.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/AnimationCurve.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Keeps a part's title, description and optional extra block stacked in a panel that sizes itself
// to them. A selected name or a language change goes through ShowPart and ShowPartTexts to
// SetTexts, which fills the widgets and starts RefreshRoutine. At the end of the frame that
// routine either hands the panel to PanelGroup_Select for an animated change or clears the
// expanded flag. Layout and animation share contentHeight: LayoutVertical writes it, NeedsCurves
// and AddCurves read it, and IsOpen decides whether layout may touch the panel's own height. The
// part panel calls the base functions explicitly, adds a breadcrumb list in the place of the extra
// block, and relies on virtual calls for its overrides to be reached.
KAVRIN_DECLARE_CLASS(App_BreadcrumbLink);

namespace App
{
// A breadcrumb row's click: shows the level's group and selects it.
struct BreadcrumbLink
{
    // Has to stay the first member: the result of kavrin_object_new is cast to this struct, and
    // the click delegate takes this header's address as its target.
    kavrin::Object header;
    // The level's part name, filled in by PartInfoPanel_BuildHierarchy before the row's button
    // gets its listener.
    kavrin::String* key;
};

namespace
{
using namespace ZolvaEngine;

// Returns the native curve as a plain integer handle, which InfoPanel_AddCurves stores in the
// managed wrapper's m_Ptr.
KAVRIN_EXTERN(InfoPanelCreateCurve, "ZolvaEngine.AnimationCurve::Internal_Create(ZolvaEngine.Keyframe[])", intptr_t(kavrin::ArrayOf<Keyframe>*));
KAVRIN_EXTERN(InfoPanelSetCurve, "ZolvaEngine.AnimationClip::SetCurve(System.String,System.Type,System.String,ZolvaEngine.AnimationCurve)",
              void(AnimationClip*, kavrin::String*, kavrin::corlib::TypeObject*, kavrin::String*, AnimationCurve*));

// Shared by all panels. A null member means the built-in behaviour: curves go to the clip, and the
// extra text is empty.
InfoPanelHooks s_InfoPanelHooks;

// A reference that is not null must still pass the engine's own conversion to bool. The null test
// comes first, so the conversion is never given null.
bool InfoAlive(Object* object) { return object != nullptr && Object_op_Implicit(object); }
template <class T>
bool InfoAliveComponent(T* component)
{
    return component != nullptr && InfoAlive(reinterpret_cast<Object*>(component));
}

Component* InfoComponent(InfoPanel* self) { return &self->base.base.base.base; }

GameObject* InfoObjectOf(void* component) { return Component_get_gameObject(reinterpret_cast<Component*>(component)); }

RectTransform* InfoRectOf(void* component) { return reinterpret_cast<RectTransform*>(Component_get_transform(reinterpret_cast<Component*>(component))); }

// Looked up on first use and kept in the rectTransform field. Callers go through here, since the
// field is null until the first call.
RectTransform* InfoOwnRect(InfoPanel* self)
{
    if (self->rectTransform == nullptr)
        self->rectTransform = InfoRectOf(InfoComponent(self));
    return self->rectTransform;
}

// The text widgets are optional; a missing one is skipped, so callers need no test of their own.
void InfoSetText(UI::Text* text, kavrin::String* value)
{
    if (InfoAliveComponent(text))
        UI::Text_Virtual_set_text(text, value);
}

// Normalized position 1 is the top of the content and 0 the bottom. The setter is called through
// the runtime, which takes a value-type argument by address, hence the local variable.
void InfoScrollToTop(UI::ScrollRect* scroll)
{
    if (!InfoAliveComponent(scroll))
        return;
    static kavrin::Method* set = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "set_verticalNormalizedPosition", 1);
    float top = 1.0f;
    void* args[] = {&top};
    kavrin_runtime_invoke(set, scroll, args, nullptr);
}

// Asks for activity in the hierarchy, so a component whose own object is switched on but sits
// below an inactive parent counts as inactive.
bool InfoActive(void* component) { return InfoAliveComponent(component) && GameObject_get_activeInHierarchy(InfoObjectOf(component)); }

void InfoSetActive(void* component, bool on)
{
    if (InfoAliveComponent(component))
        GameObject_SetActive(InfoObjectOf(component), on);
}

void InfoLog(const char* action)
{
    AnalyticsEvents_LogEvent(kavrin_string_new(kInfoPanelAnalyticsCategory), kavrin_string_new(action), nullptr, -1);
}

// Folds "no instance" and "instance no longer alive" into null, which leaves callers a single
// test.
SelectionManager* InfoSelection()
{
    SelectionManager* selection = SelectionManager_get_Instance();
    return selection != nullptr && InfoAlive(SingletonBehaviour_AsObject(selection)) ? selection : nullptr;
}

// Raises for an unknown method instead of returning null. The name and argument count have to
// match a KAVRIN_METHOD entry at the end of the file, so renaming a method there means changing
// the string at its callers too. Most callers keep the result in a function static and so search
// only once.
kavrin::Method* InfoMethod(kavrin::Class* klass, const char* name, int count)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, count);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// The hook gets no type argument because the built-in write names RectTransform in every case.
void InfoWriteCurve(AnimationClip* clip, kavrin::String* path, const char* property, AnimationCurve* curve)
{
    kavrin::String* name = kavrin_string_new(property);
    if (s_InfoPanelHooks.setCurve != nullptr)
        s_InfoPanelHooks.setCurve(clip, path, name, curve);
    else
        InfoPanelSetCurve(clip, path, TypeOf(ZolvaEngine_RectTransform), name, curve);
}

// Counts down because detaching a child shortens the list: going upwards, removing child 0 would
// move child 1 to index 0 and the loop would step over it.
void InfoDestroyChildren(Transform* parent)
{
    for (int32_t i = Transform_get_childCount(parent) - 1; i >= 0; --i)
    {
        Transform* child = Transform_GetChild(parent, i);
        // Detached before it is destroyed, so the child leaves childCount at once. BuildHierarchy
        // adds new rows right afterwards and indents by child index; an old row still in the list
        // would shift those indices.
        Transform_SetParent(child, nullptr, false);
        Object_Destroy(&Component_get_gameObject(&child->base)->base);
    }
}

// Decides whether a refresh ends in a transition. A panel that was not open gets one whenever it
// is active; one that was already open gets one only if NeedsCurves says so. That call is virtual,
// so a pending hierarchy change in the part panel counts as well.
bool InfoShowDecision(InfoPanel* self, bool wasOpen)
{
    if (!InfoActive(InfoComponent(self)))
        return false;
    static kavrin::Method* needs = InfoMethod(App_InfoPanel, "NeedsCurves", 1);
    return !wasOpen || kavrin::CallVirtual<bool>(needs, self, true);
}
}

// Replaces the whole set: a member left null in the argument returns to the built-in behaviour,
// even if an earlier call had set it.
void InfoPanel_SetHooks(const InfoPanelHooks& hooks) { s_InfoPanelHooks = hooks; }

void InfoPanel_ResetForTests() { s_InfoPanelHooks = {}; }

// Pure arithmetic, from the top edge downwards. For heights 40, 100 and 60 the description starts
// at kInfoPanelTop + 40 - kInfoPanelTitleOverlap, the extra block 100 + kInfoPanelExtraGap further
// down, and the content height is the extra block's top + 60 + kInfoPanelBottom.
InfoPanelLayout InfoPanel_StackHeights(float titleHeight, float descriptionHeight, float extraHeight)
{
    InfoPanelLayout layout{};
    float y = kInfoPanelTop;
    layout.titleTop = y;
    y += titleHeight - kInfoPanelTitleOverlap;
    layout.descriptionTop = y;
    y += descriptionHeight;
    // A negative height stands for "no extra block" and leaves out the gap. Zero is a block that
    // happens to be empty: it still takes the gap and gets a real top.
    if (extraHeight < 0.0f)
    {
        layout.extraTop = -1.0f;
        y += kInfoPanelBottom;
    }
    else
    {
        y += kInfoPanelExtraGap;
        layout.extraTop = y;
        y += extraHeight + kInfoPanelBottom;
    }
    layout.contentHeight = y;
    return layout;
}

void InfoPanel_ctor(InfoPanel* self) { FadePanel_ctor(&self->base); }

void InfoPanel_ShowPart(InfoPanel* self, kavrin::String* name)
{
    // An empty name leaves the texts on show as they are.
    if (kavrin_string_length(name) == 0)
        return;
    InfoPanel_ShowPartTexts(self, name, name);
}

// Dispatches through the runtime, so a class that overrides ShowPart gets the call. Code in this
// file that reacts to events uses this and not InfoPanel_ShowPart directly.
void InfoPanel_CallShowPart(InfoPanel* self, kavrin::String* name)
{
    static kavrin::Method* method = InfoMethod(App_InfoPanel, "ShowPart", 1);
    kavrin::CallVirtual<void>(method, self, name);
}

// The event carries an untyped object. Anything that is not a string is passed on as null.
void InfoPanel_OnSelectedName(InfoPanel* self, kavrin::Object* name)
{
    auto* text = name != nullptr ? reinterpret_cast<kavrin::String*>(kavrin_object_isinst(name, System_String)) : nullptr;
    InfoPanel_CallShowPart(self, text);
}

// name selects the title, description and narration, while key is used only for the extra text
// from the createQuery hook. ShowPart passes the same string for both.
void InfoPanel_ShowPartTexts(InfoPanel* self, kavrin::String* name, kavrin::String* key)
{
    kavrin::String* description = nullptr;
    // Falls back to an empty string so that the previous part's description does not stay under
    // the new title. The lookup also sets up the narration toggle, so it has to run even for a
    // part without a description.
    if (!InfoPanel_LookupDescription(self, name, description) || description == nullptr)
        description = kavrin_string_empty();
    kavrin::String* title = NameUtil_DisplayNameOrName(name);
    kavrin::String* extra = s_InfoPanelHooks.createQuery != nullptr ? s_InfoPanelHooks.createQuery(key) : kavrin_string_empty();
    InfoPanel_SetTexts(self, title, description, extra != nullptr ? extra : kavrin_string_empty());
}

// Does two jobs: it loads the text, and it binds the narration toggle to this part. The result
// says only whether the text is non-empty; narration does not affect it.
bool InfoPanel_LookupDescription(InfoPanel* self, kavrin::String* name, kavrin::String*& text)
{
    // The description of a part key is its group's, as the caption shows it.
    text = ModelRegistry_LoadPartText(NameUtil_DescriptionName(name));
    const bool found = kavrin_string_length(text) != 0;
    // Listeners from the previous part go first, whether or not this part has narration. Otherwise
    // they would pile up with each selection and one change of the toggle would call PlayNarration
    // several times. This removes all listeners on the event, not just the panel's own.
    if (self->narrationToggle != nullptr && self->narrationToggle->onValueChanged != nullptr)
        Events::ZolvaEventBase_RemoveAllListeners(&self->narrationToggle->onValueChanged->base.base);
    NarrationPlayer* narration = NarrationPlayer_get_Instance();
    // Narration is offered in one language only, and only if the player has a clip for the name
    // itself. The description above is looked up under the name derived by
    // NameUtil_DescriptionName instead.
    const bool narrated = kavrin_string_equal(Localizer_GetCurrentLanguage(), kavrin_string_new(kInfoPanelNarrationLanguage)) &&
                          narration != nullptr && InfoAlive(SingletonBehaviour_AsObject(narration)) && NarrationPlayer_HasClip(narration, name);
    if (self->narrationToggle == nullptr)
        return found;
    InfoSetActive(self->narrationToggle, narrated);
    if (narrated && self->narrationToggle->onValueChanged != nullptr)
    {
        // Kept in a field because the toggle's event passes only its bool; PlayNarration reads the
        // name from here.
        self->narrationName = name;
        static kavrin::Method* play = InfoMethod(App_InfoPanel, "PlayNarration", 1);
        auto* callback = reinterpret_cast<Events::EventCallback1<bool>*>(
            kavrin_delegate_new(Events::EventCallbackClass<bool>(), reinterpret_cast<kavrin::Object*>(self), play));
        Events::ZolvaEvent1_AddListener<bool>(&self->narrationToggle->onValueChanged->base, callback);
    }
    return found;
}

// The toggle's value is ignored, so a change in either direction calls the player with the stored
// name. The player is tested again because the change comes long after the lookup and the player
// may be gone by then.
void InfoPanel_PlayNarration(InfoPanel* self, bool)
{
    NarrationPlayer* narration = NarrationPlayer_get_Instance();
    if (narration != nullptr && InfoAlive(SingletonBehaviour_AsObject(narration)) && self->narrationName != nullptr)
        NarrationPlayer_Play(narration, self->narrationName);
}

void InfoPanel_SetTexts(InfoPanel* self, kavrin::String* title, kavrin::String* description, kavrin::String* extra)
{
    InfoSetText(self->titleText, title);
    InfoSetText(self->descriptionText, description);
    // The extra text has no field of its own: it is the Text component found below the scroll
    // view's content. If there is no content or no Text, the extra text is dropped.
    if (InfoAliveComponent(self->extraBlock) && self->extraBlock->m_Content != nullptr)
    {
        Component* found = Component_GetComponentInChildrenOf(&self->extraBlock->m_Content->base.base, ZolvaEngine_UI_Text);
        if (found != nullptr)
            InfoSetText(reinterpret_cast<UI::Text*>(found), extra);
    }
    InfoScrollToTop(self->extraBlock);
    // An inactive panel just keeps its new texts; OnEnable marks the layout when it comes back.
    if (InfoActive(InfoComponent(self)))
        InfoPanel_StartRefresh(self);
}

// RefreshRoutine is called virtually, so for a part panel this starts the override, which also
// resets refreshRunning.
void InfoPanel_StartRefresh(InfoPanel* self)
{
    static kavrin::Method* refresh = InfoMethod(App_InfoPanel, "RefreshRoutine", 0);
    MonoBehaviour_StartCoroutine(&self->base.base, kavrin::CallVirtual<kavrin::IEnumerator*>(refresh, self));
}

// Only showing is logged, but hiding refreshes too, since both change the height the panel needs.
void InfoPanel_ShowDescription(InfoPanel* self, bool show)
{
    if (show)
        InfoLog(kInfoPanelDescriptionAction);
    InfoSetActive(self->extraBlock, show);
    InfoPanel_StartRefresh(self);
}

// Once expanded is cleared, the panel's layout controls its height again. The rebuild mark makes
// that take effect; the flag alone would leave the old height until something else caused a layout
// pass.
void InfoPanel_SetExpanded(InfoPanel* self, bool value)
{
    self->expanded = value;
    UI::LayoutRebuilder_MarkLayoutForRebuild(InfoOwnRect(self));
}

// Open means that the height belongs to the transition, so layout must leave it alone. It takes
// all three: the primary flag, an active object and expanded.
bool InfoPanel_IsOpen(InfoPanel* self)
{
    if (!FadePanel_CallPrimaryFlag(&self->base) || !InfoActive(InfoComponent(self)))
        return false;
    return self->expanded;
}

// Compares the height on screen with the one last measured: 200 against 260 needs curves, 260
// against 260 does not. The exact float comparison works because layout and the curve's last key
// both use contentHeight itself.
bool InfoPanel_NeedsCurves(InfoPanel* self, bool enabled)
{
    return enabled && RectTransform_get_sizeDelta(InfoOwnRect(self)).y != self->contentHeight;
}

// Shows the current selection again after a language change, so its texts are loaded anew. With
// nothing selected the panel stays as it is.
void InfoPanel_OnTextsLoaded(InfoPanel* self)
{
    SelectionManager* selection = InfoSelection();
    GameObject* root = selection != nullptr ? SelectionManager_get_Current(selection) : nullptr;
    if (root != nullptr && InfoAlive(&root->base))
        InfoPanel_CallShowPart(self, NameUtil_PartName(&root->base));
}

void InfoPanel_OnEnable(InfoPanel* self)
{
    InfoPanel_SetDirty(self);
    if (SelectionManager* selection = InfoSelection(); selection != nullptr && selection->nameEvent != nullptr)
    {
        static kavrin::Method* handler = InfoMethod(App_InfoPanel, "OnSelectedName", 1);
        auto* callback = reinterpret_cast<Events::EventCallback1<kavrin::Object*>*>(
            kavrin_delegate_new(Events::EventCallbackClass<kavrin::Object*>(), reinterpret_cast<kavrin::Object*>(self), handler));
        Events::ZolvaEvent1_AddListener<kavrin::Object*>(&selection->nameEvent->base, callback);
    }
    static kavrin::Method* loaded = InfoMethod(App_InfoPanel, "OnTextsLoaded", 0);
    // The delegate is stored because OnDisable must hand the same object back to the Localizer to
    // unsubscribe.
    self->textsLoadedHandler =
        reinterpret_cast<LanguageChangedHandler*>(kavrin_delegate_new(App_LanguageChangedHandler, reinterpret_cast<kavrin::Object*>(self), loaded));
    Localizer_add_AfterLanguageChanged(self->textsLoadedHandler, false);
}

// Undoes OnEnable, and also releases the driven rectangles and the narration listeners.
void InfoPanel_OnDisable(InfoPanel* self)
{
    DrivenRectTransformTracker_Clear(&self->tracker);
    if (self->narrationToggle != nullptr && self->narrationToggle->onValueChanged != nullptr)
        Events::ZolvaEventBase_RemoveAllListeners(&self->narrationToggle->onValueChanged->base.base);
    // Marks the rebuild directly, because SetDirty does nothing for a panel that is no longer
    // active in the hierarchy.
    UI::LayoutRebuilder_MarkLayoutForRebuild(InfoOwnRect(self));
    // The listener is removed by target and method, so the delegate made in OnEnable did not have
    // to be kept.
    if (SelectionManager* selection = InfoSelection(); selection != nullptr && selection->nameEvent != nullptr)
        Events::ZolvaEventBase_RemoveListener(&selection->nameEvent->base.base, reinterpret_cast<kavrin::Object*>(self),
                                              reinterpret_cast<intptr_t>(InfoMethod(App_InfoPanel, "OnSelectedName", 1)));
    if (self->textsLoadedHandler != nullptr)
        Localizer_remove_AfterLanguageChanged(self->textsLoadedHandler);
    self->textsLoadedHandler = nullptr;
}

void InfoPanel_SetDirty(InfoPanel* self)
{
    if (InfoActive(InfoComponent(self)))
        UI::LayoutRebuilder_MarkLayoutForRebuild(InfoOwnRect(self));
}

// True when no live LayoutGroup sits on the direct parent; groups further up are not looked at.
bool InfoPanel_IsRootLayout(InfoPanel* self)
{
    Transform* parent = Transform_get_parent(Component_get_transform(InfoComponent(self)));
    if (parent == nullptr)
        return true;
    Component* group = Component_GetComponentOf(&parent->base, ZolvaEngine_UI_LayoutGroup);
    return group == nullptr || !InfoAlive(&group->base);
}

// Below a layout group, size changes are left to that group, and the panel requests no rebuild of
// its own.
void InfoPanel_OnRectTransformDimensionsChange(InfoPanel* self)
{
    if (InfoPanel_IsRootLayout(self))
        InfoPanel_SetDirty(self);
}

void InfoPanel_OnTransformParentChanged(InfoPanel* self) { InfoPanel_SetDirty(self); }

// Null for a hidden block, which LayoutVertical turns into height -1, so a hidden block takes
// neither space nor gap. The part panel overrides this to put its breadcrumb in the same place.
ZolvaEngine::RectTransform* InfoPanel_GetExtraRect(InfoPanel* self)
{
    return InfoActive(self->extraBlock) ? InfoRectOf(self->extraBlock) : nullptr;
}

// Measures the preferred heights, stacks them and places each child by its distance from the
// parent's top edge (edge 2; axis 1 is vertical). The panel's own height is set only while it is
// not open.
void InfoPanel_LayoutVertical(InfoPanel* self)
{
    RectTransform* own = InfoOwnRect(self);
    // Starts from the last pass's height, so the children are measured and placed in a panel that
    // already has a settled size.
    if (!InfoPanel_IsOpen(self))
        RectTransform_SetSizeWithCurrentAnchors(own, 1, self->contentHeight);
    RectTransform* title = InfoAliveComponent(self->titleText) ? UI::Graphic_get_rectTransform(reinterpret_cast<UI::Graphic*>(self->titleText)) : nullptr;
    RectTransform* description =
        InfoAliveComponent(self->descriptionText) ? UI::Graphic_get_rectTransform(reinterpret_cast<UI::Graphic*>(self->descriptionText)) : nullptr;
    // Found on the base class but called virtually: in a part panel this may return the
    // breadcrumb.
    static kavrin::Method* extraOf = InfoMethod(App_InfoPanel, "GetExtraRect", 0);
    RectTransform* extra = kavrin::CallVirtual<RectTransform*>(extraOf, self);
    const float titleHeight = title != nullptr ? UI::LayoutUtility_GetPreferredSize(title, 1) : 0.0f;
    const float descriptionHeight = description != nullptr ? UI::LayoutUtility_GetPreferredSize(description, 1) : 0.0f;
    const float extraHeight = extra != nullptr ? UI::LayoutUtility_GetPreferredSize(extra, 1) : -1.0f;
    const InfoPanelLayout layout = InfoPanel_StackHeights(titleHeight, descriptionHeight, extraHeight);
    if (title != nullptr)
        RectTransform_SetInsetAndSizeFromParentEdge(title, 2, layout.titleTop, titleHeight);
    if (description != nullptr)
        RectTransform_SetInsetAndSizeFromParentEdge(description, 2, layout.descriptionTop, descriptionHeight);
    if (extra != nullptr)
        RectTransform_SetInsetAndSizeFromParentEdge(extra, 2, layout.extraTop, extraHeight);
    // The height this pass measured, at once: set only from the last pass's, a panel whose texts
    // just grew kept the old height until some later change laid it out again.
    if (!InfoPanel_IsOpen(self) && self->contentHeight != layout.contentHeight)
        RectTransform_SetSizeWithCurrentAnchors(own, 1, layout.contentHeight);
    // Stored even while the panel is open and its height is left alone. If an open panel is 200
    // high and its new texts need 260, the rectangle stays at 200 and this becomes 260;
    // NeedsCurves then returns true and the curve runs from 200 to 260.
    self->contentHeight = layout.contentHeight;
}

// Rebuilds the list on each pass, since the extra rectangle can appear, vanish or change. The
// panel's own height is listed only while layout sets it; in an open panel it is the transition
// that writes it.
void InfoPanel_UpdateDrivenProperties(InfoPanel* self)
{
    DrivenRectTransformTracker_Clear(&self->tracker);
    Object* driver = &InfoComponent(self)->base;
    if (!InfoPanel_IsOpen(self))
        DrivenRectTransformTracker_Add(&self->tracker, driver, &InfoOwnRect(self)->base, kInfoPanelOwnHeightMask);
    if (InfoAliveComponent(self->titleText))
        DrivenRectTransformTracker_Add(&self->tracker, driver, Component_get_transform(reinterpret_cast<Component*>(self->titleText)), kInfoPanelChildMask);
    if (InfoAliveComponent(self->descriptionText))
        DrivenRectTransformTracker_Add(&self->tracker, driver, Component_get_transform(reinterpret_cast<Component*>(self->descriptionText)),
                                       kInfoPanelChildMask);
    static kavrin::Method* extraOf = InfoMethod(App_InfoPanel, "GetExtraRect", 0);
    if (RectTransform* extra = kavrin::CallVirtual<RectTransform*>(extraOf, self))
        DrivenRectTransformTracker_Add(&self->tracker, driver, &extra->base, kInfoPanelChildMask);
}

// Only heights are controlled here, but the layout controller interface asks for both directions.
void InfoPanel_SetLayoutHorizontal(InfoPanel*) {}

void InfoPanel_SetLayoutVertical(InfoPanel* self)
{
    InfoPanel_LayoutVertical(self);
    InfoPanel_UpdateDrivenProperties(self);
}

// Animates the height from its present value to contentHeight over kTweenLength. The reverse and
// half arguments are ignored, as the curve always leads to the measured height.
void InfoPanel_AddCurves(InfoPanel* self, AnimationClip* clip, kavrin::String* path, bool, bool)
{
    // Read from the rectangle rather than remembered, so a change that begins halfway through
    // another one starts from the height now on screen.
    const float current = RectTransform_get_sizeDelta(InfoOwnRect(self)).y;
    auto* keys = static_cast<kavrin::ArrayOf<Keyframe>*>(kavrin_array_new(ZolvaEngine_Keyframe, 2));
    (*keys)[0] = Keyframe{0.0f, current, 0.0f, 0.0f, 0, 1.0f / 3.0f, 1.0f / 3.0f};
    (*keys)[1] = Keyframe{kTweenLength, self->contentHeight, 6.0f, 100.0f, 0, 1.0f / 3.0f, 1.0f / 3.0f};
    auto* curve = reinterpret_cast<AnimationCurve*>(kavrin_object_new(ZolvaEngine_AnimationCurve));
    // The managed curve is filled by hand: its native handle has to be in place before the curve
    // is written to the clip.
    curve->m_Ptr = InfoPanelCreateCurve(keys);
    InfoWriteCurve(clip, path, kInfoPanelHeightProperty, curve);
}

// Ends in one of two states: expanded stays set and PanelGroup_Select runs the transition, or
// expanded is cleared and layout sizes the panel.
kavrin::IEnumerator* InfoPanel_RefreshRoutine(InfoPanel* self)
{
    // Set before the wait so that, in a panel whose primary flag is on, the layout pass in between
    // measures the new texts without jumping to their height. The old height is then still there
    // for the curve to start from.
    self->expanded = true;
    // As expanded has just been set, this really records whether the primary flag is on and the
    // object is active. It is taken before the wait because the decision needs the state from when
    // the refresh was asked for.
    const bool wasOpen = InfoPanel_IsOpen(self);
    // By the end of the frame the new texts have been laid out and contentHeight is up to date.
    // Deciding earlier would compare against the previous part's height.
    co_yield reinterpret_cast<kavrin::Object*>(kavrin_object_new(ZolvaEngine_WaitForEndOfFrame));
    // A scene without a view controller has no transition to size the panel: it stays where it
    // stands and its own layout sizes it to its texts, instead of an error at every selection.
    if (!ModelController_IsAlive(ModelController_get_Instance()))
        InfoPanel_SetExpanded(self, false);
    else if (InfoShowDecision(self, wasOpen))
        PanelGroup_Select(&self->base, true);
    else
        InfoPanel_SetExpanded(self, false);
}

// ---- the part panel with its hierarchy tab ----------------------------------------------------------

namespace
{
void PartInfoRefreshStep(PartInfoPanel* self)
{
    // A one-shot flag from OnExpandChanged: the next step uses it up and starts no refresh, as
    // that change came from code.
    if (self->suppressToggle)
    {
        self->suppressToggle = false;
        return;
    }
    // Joins several tab changes into one refresh. If ShowDescription(false) and
    // ShowHierarchy(true) come in the same frame, the first starts the routine and the second
    // finds the flag set; the routine decides at the end of the frame, when both changes are in
    // place. RefreshRoutine clears the flag when it finishes.
    if (self->refreshRunning)
        return;
    self->refreshRunning = true;
    InfoPanel_StartRefresh(&self->base);
}

// Makes the level visible before selecting it. Either service may be absent, and the other step
// still runs.
void BreadcrumbLink_Click(BreadcrumbLink* self)
{
    if (PartVisibility* parts = PartVisibility_get_Instance())
        PartVisibility_Show(parts, self->key);
    if (SelectionManager* selection = InfoSelection())
        SelectionManager_SelectByName(selection, self->key, true);
}

// Null when no registry is alive; BuildHierarchy then climbs until it meets an object without a
// parent.
Transform* PartInfoModelRoot()
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    return registry != nullptr && InfoAlive(SingletonBehaviour_AsObject(registry)) ? registry->modelRoot : nullptr;
}
}

void PartInfoPanel_ShowHierarchy(PartInfoPanel* self, bool show)
{
    if (show)
        InfoLog(kInfoPanelHierarchyAction);
    InfoSetActive(self->breadcrumb, show);
    // Hidden whether the hierarchy is being shown or not, because the breadcrumb and the extra
    // block occupy the same place below the description.
    InfoSetActive(self->base.extraBlock, false);
    // Set for hiding as well. It makes NeedsCurves true even if the height stays the same, and it
    // stays set until AddCurves has written the handle's curves.
    self->hierarchyShown = true;
    PartInfoRefreshStep(self);
}

// The counterpart of ShowHierarchy: the breadcrumb is always hidden, and the refresh goes through
// the shared step instead of the base's direct start. It leaves hierarchyShown alone, so the
// handle gets no curves on its account.
void PartInfoPanel_ShowDescription(PartInfoPanel* self, bool show)
{
    if (show)
        InfoLog(kInfoPanelDescriptionAction);
    InfoSetActive(self->breadcrumb, false);
    InfoSetActive(self->base.extraBlock, show);
    PartInfoRefreshStep(self);
}

// Climbs from the part towards the model root, making one row per level. For root > A > B > C and
// part C, rows are made for C and then B, and each goes to the front, so the list reads B, C. A
// gets no row because the climb stops at the object whose parent is the root.
void PartInfoPanel_BuildHierarchy(PartInfoPanel* self, GameObject* part)
{
    if (!InfoAliveComponent(self->breadcrumb) || self->breadcrumb->m_Content == nullptr)
        return;
    Transform* content = &self->breadcrumb->m_Content->base;
    // Cleared before the part is tested, so a null or dead part leaves an empty list rather than
    // the previous part's levels.
    InfoDestroyChildren(content);
    if (part == nullptr || !InfoAlive(&part->base) || self->rowTemplate == nullptr)
        return;
    Transform* root = PartInfoModelRoot();
    Transform* own = GameObject_get_transform(part);
    int32_t rows = 0;
    for (Transform* t = own; t != nullptr;)
    {
        Transform* parent = Transform_get_parent(t);
        // Tested before the row is made, so the topmost object gets none. Selecting that object
        // itself gives an empty list.
        if (parent == nullptr || (root != nullptr && Object_op_Equality(&parent->base.base, &root->base.base)))
            break;
        auto* row = reinterpret_cast<GameObject*>(Object_Instantiate(&self->rowTemplate->base));
        Transform* rowTransform = GameObject_get_transform(row);
        Transform_SetParent(rowTransform, content, false);
        static kavrin::Method* first = kavrin_class_get_method_from_name(ZolvaEngine_Transform, "SetAsFirstSibling", 0);
        kavrin_runtime_invoke(first, rowTransform, nullptr, nullptr);
        if (Component* label = GameObject_GetComponentInChildrenOf(row, ZolvaEngine_UI_Text, true))
            // A level without a display name shows its object name rather than failing the whole list.
            UI::Text_Virtual_set_text(reinterpret_cast<UI::Text*>(label), NameUtil_DisplayNameOrName(Object_get_name(&t->base.base)));
        Component* button = GameObject_GetComponentInChildrenOf(row, ZolvaEngine_UI_Button, true);
        if (t == own)
        {
            // The row of the selected part is plain text: a click there would only select what is
            // already selected.
            if (button != nullptr)
                Object_DestroyImmediate(&button->base);
        }
        else if (button != nullptr)
        {
            // One link object per row, so each button carries its own key. The label shows the
            // display name, while the key is the part name that the selection looks up.
            auto* link = reinterpret_cast<BreadcrumbLink*>(kavrin_object_new(App_BreadcrumbLink));
            link->key = NameUtil_PartName(&Component_get_gameObject(&t->base)->base);
            static kavrin::Method* click = kavrin_class_get_method_from_name(App_BreadcrumbLink, "Click", 0);
            auto* callback = kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &link->header, click);
            static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
            // A reference argument is passed as the object itself, unlike the float in
            // InfoScrollToTop, which goes by address.
            void* args[] = {callback};
            kavrin_runtime_invoke(add, reinterpret_cast<UI::Button*>(button)->m_OnClick, args, nullptr);
        }
        ++rows;
        t = parent;
    }
    // Runs after the climb because a row's depth is known only once all rows above it have been
    // inserted. The width offset shrinks with depth: with rowIndent 20, rows 0, 1 and 2 get 0, -20
    // and -40. The height is kept.
    for (int32_t i = 0; i < Transform_get_childCount(content); ++i)
    {
        auto* row = reinterpret_cast<RectTransform*>(Transform_GetChild(content, i));
        RectTransform_set_sizeDelta(row, Vector2{-self->rowIndent * static_cast<float>(i), RectTransform_get_sizeDelta(row).y});
    }
    (void)rows;
    InfoScrollToTop(self->breadcrumb);
}

// Anything other than a GameObject is passed on as null, which empties the list.
void PartInfoPanel_OnSelectedPart(PartInfoPanel* self, kavrin::Object* part)
{
    auto* object = part != nullptr ? reinterpret_cast<GameObject*>(kavrin_object_isinst(part, ZolvaEngine_GameObject)) : nullptr;
    PartInfoPanel_BuildHierarchy(self, object);
}

void PartInfoPanel_OnExpandChanged(PartInfoPanel* self, bool on)
{
    if (!on && self->expandToggle != nullptr && self->expandToggle->base.isOn)
    {
        // Set before the toggle is switched, so that a refresh step caused by the switch already
        // finds it.
        self->suppressToggle = true;
        ToggleBase_SetIsOn(&self->expandToggle->base, false);
        // Switching off from code also puts the toggle's transform back to the resting rotation
        // stored on the handle.
        if (self->expandTarget != nullptr)
            Transform_set_rotation(Component_get_transform(reinterpret_cast<Component*>(self->expandToggle)), self->expandTarget->storedRotation);
    }
    // Runs for both values, so the handle can be used only while on is true.
    if (self->expandTarget != nullptr && InfoAliveComponent(self->expandTarget->selectable))
        UI::Selectable_set_interactable(self->expandTarget->selectable, on);
}

// False also when there is no live controller or its entry is not a LabelPanelGroup.
bool PartInfoPanel_IsLabelShown()
{
    ModelController* controller = ModelController_get_Instance();
    if (!ModelController_IsAlive(controller))
        return false;
    auto* group = reinterpret_cast<LabelPanelGroup*>(ModelController_GetEntryAs(controller, kavrin_string_new(kInfoPanelLabelGroupKey), App_LabelPanelGroup));
    return group != nullptr && LabelPanelGroup_get_IsShown(group);
}

// Adds the base's height curve and, after a hierarchy change, the curves of the expand handle, so
// both move in the same clip.
void PartInfoPanel_AddCurves(PartInfoPanel* self, AnimationClip* clip, kavrin::String* path, bool reverse, bool half)
{
    InfoPanel_AddCurves(&self->base, clip, path, reverse, half);
    if (!self->hierarchyShown)
        return;
    if (self->expandTarget != nullptr && InfoAlive(reinterpret_cast<Object*>(self->expandTarget)))
    {
        ModelController* controller = ModelController_get_Instance();
        Transform* root = ModelController_IsAlive(controller) ? Component_get_transform(&controller->base.base.base.base.base) : nullptr;
        // The clip addresses objects by path, so the handle needs its own path, taken relative to
        // the controller's transform.
        const std::string targetPath = PanelGroup_PanelPath(Component_get_transform(reinterpret_cast<Component*>(self->expandTarget)), root);
        // The direction comes from whether the breadcrumb is now active, not from the reverse
        // argument.
        UiPanel_CallAddCurves(&self->expandTarget->base, clip, kavrin_string_new(targetPath.c_str()), InfoActive(self->breadcrumb), half);
    }
    // Uses up the request. Left set, it would keep NeedsCurves true, and each later refresh would
    // animate even at an unchanged height.
    self->hierarchyShown = false;
}

bool PartInfoPanel_NeedsCurves(PartInfoPanel* self, bool enabled) { return self->hierarchyShown || InfoPanel_NeedsCurves(&self->base, enabled); }

kavrin::IEnumerator* PartInfoPanel_RefreshRoutine(PartInfoPanel* self)
{
    // Calls the base function directly, as a virtual call would come back to this override. The
    // flag below may be cleared only after the base routine has ended, hence the nested wait.
    co_yield MonoBehaviour_StartCoroutine(&self->base.base.base, InfoPanel_RefreshRoutine(&self->base));
    self->refreshRunning = false;
}

ZolvaEngine::RectTransform* PartInfoPanel_GetExtraRect(PartInfoPanel* self)
{
    // While a hierarchy change is pending or the breadcrumb is visible, the extra block is not
    // considered. After ShowHierarchy(false) the flag is set but the breadcrumb is inactive, so
    // the result is null and no space is reserved.
    if (self->hierarchyShown || InfoActive(self->breadcrumb))
        return InfoActive(self->breadcrumb) ? InfoRectOf(self->breadcrumb) : nullptr;
    return InfoPanel_GetExtraRect(&self->base);
}

// Adds a second subscription next to the base's: nameEvent delivers the name for the texts,
// selectionChanged the object whose parents fill the breadcrumb.
void PartInfoPanel_OnEnable(PartInfoPanel* self)
{
    InfoPanel_OnEnable(&self->base);
    if (SelectionManager* selection = InfoSelection(); selection != nullptr && selection->selectionChanged != nullptr)
    {
        static kavrin::Method* handler = InfoMethod(App_PartInfoPanel, "OnSelectedPart", 1);
        auto* callback = reinterpret_cast<Events::EventCallback1<kavrin::Object*>*>(
            kavrin_delegate_new(Events::EventCallbackClass<kavrin::Object*>(), reinterpret_cast<kavrin::Object*>(self), handler));
        Events::ZolvaEvent1_AddListener<kavrin::Object*>(&selection->selectionChanged->base, callback);
    }
}

// Removes its own listener first and then lets the base undo its part, the reverse of OnEnable.
void PartInfoPanel_OnDisable(PartInfoPanel* self)
{
    if (SelectionManager* selection = InfoSelection(); selection != nullptr && selection->selectionChanged != nullptr)
        Events::ZolvaEventBase_RemoveListener(&selection->selectionChanged->base.base, reinterpret_cast<kavrin::Object*>(self),
                                              reinterpret_cast<intptr_t>(InfoMethod(App_PartInfoPanel, "OnSelectedPart", 1)));
    InfoPanel_OnDisable(&self->base);
}
}

using namespace App;

// The method names in these tables are what the lookups above search for at run time, for example
// "Click" in BuildHierarchy. A mismatch shows up only when the lookup runs, not when the code is
// built.
KAVRIN_BEGIN_CLASS(App_BreadcrumbLink, BreadcrumbLink, kAppScriptAssembly, "private sealed class App.PartInfoPanel/BreadcrumbLink")
    KAVRIN_FIELD(key, "public")
    KAVRIN_METHOD(BreadcrumbLink_Click, "public Click()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ExpandHandle, ExpandHandle, kAppScriptAssembly, "public class App.ExpandHandle : App.UiPanel")
    KAVRIN_FIELD(storedRotation, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(selectable, "[ZolvaEngine.SerializeField] public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_InfoPanel, InfoPanel, kAppScriptAssembly,
                   "public class App.InfoPanel : App.FadePanel, ZolvaEngine.UI.ILayoutController, ZolvaEngine.UI.ILayoutSelfController")
    KAVRIN_FIELD(titleText, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(descriptionText, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(extraBlock, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(narrationToggle, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(expanded, "private")
    KAVRIN_FIELD(contentHeight, "private")
    KAVRIN_FIELD(tracker, "private")
    KAVRIN_FIELD(rectTransform, "private")
    KAVRIN_FIELD(textsLoadedHandler, "private")
    KAVRIN_FIELD(narrationName, "private")
    KAVRIN_METHOD(InfoPanel_ctor, "public .ctor()")
    KAVRIN_METHOD(InfoPanel_ShowPart, "public virtual ShowPart(name)")
    KAVRIN_METHOD(InfoPanel_OnSelectedName, "private OnSelectedName(name)")
    KAVRIN_METHOD(InfoPanel_ShowPartTexts, "public ShowPartTexts(name, key)")
    KAVRIN_METHOD(InfoPanel_LookupDescription, "protected LookupDescription(name, out text)")
    KAVRIN_METHOD(InfoPanel_PlayNarration, "private PlayNarration(on)")
    KAVRIN_METHOD(InfoPanel_SetTexts, "public SetTexts(title, description, extra)")
    KAVRIN_METHOD(InfoPanel_ShowDescription, "public virtual ShowDescription(show)")
    KAVRIN_METHOD(InfoPanel_SetExpanded, "public SetExpanded(value)")
    KAVRIN_METHOD(InfoPanel_IsOpen, "public IsOpen()")
    KAVRIN_METHOD(InfoPanel_NeedsCurves, "public virtual NeedsCurves(enabled)")
    KAVRIN_METHOD(InfoPanel_OnTextsLoaded, "private OnTextsLoaded()")
    KAVRIN_METHOD(InfoPanel_OnEnable, "protected virtual OnEnable()")
    KAVRIN_METHOD(InfoPanel_OnDisable, "protected virtual OnDisable()")
    KAVRIN_METHOD(InfoPanel_SetDirty, "protected SetDirty()")
    KAVRIN_METHOD(InfoPanel_IsRootLayout, "protected IsRootLayout()")
    KAVRIN_METHOD(InfoPanel_OnRectTransformDimensionsChange, "protected OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(InfoPanel_OnTransformParentChanged, "protected OnTransformParentChanged()")
    KAVRIN_METHOD(InfoPanel_GetExtraRect, "protected virtual GetExtraRect()")
    KAVRIN_METHOD(InfoPanel_LayoutVertical, "protected LayoutVertical()")
    KAVRIN_METHOD(InfoPanel_UpdateDrivenProperties, "protected UpdateDrivenProperties()")
    KAVRIN_METHOD(InfoPanel_SetLayoutHorizontal, "public virtual SetLayoutHorizontal()")
    KAVRIN_METHOD(InfoPanel_SetLayoutVertical, "public virtual SetLayoutVertical()")
    KAVRIN_METHOD(InfoPanel_AddCurves, "public virtual AddCurves(clip, path, reverse, half)")
    KAVRIN_METHOD(InfoPanel_RefreshRoutine, "protected virtual RefreshRoutine()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_PartInfoPanel, PartInfoPanel, kAppScriptAssembly, "public class App.PartInfoPanel : App.InfoPanel")
    KAVRIN_FIELD(expandTarget, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(expandToggle, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(breadcrumb, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(rowTemplate, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(rowIndent, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(hierarchyShown, "private")
    KAVRIN_FIELD(suppressToggle, "private")
    KAVRIN_FIELD(refreshRunning, "private")
    KAVRIN_METHOD(PartInfoPanel_ShowHierarchy, "public ShowHierarchy(show)")
    KAVRIN_METHOD(PartInfoPanel_ShowDescription, "public override ShowDescription(show)")
    KAVRIN_METHOD(PartInfoPanel_BuildHierarchy, "public BuildHierarchy(part)")
    KAVRIN_METHOD(PartInfoPanel_OnSelectedPart, "private OnSelectedPart(part)")
    KAVRIN_METHOD(PartInfoPanel_OnExpandChanged, "public OnExpandChanged(on)")
    KAVRIN_METHOD(PartInfoPanel_IsLabelShown, "public static IsLabelShown()")
    KAVRIN_METHOD(PartInfoPanel_AddCurves, "public override AddCurves(clip, path, reverse, half)")
    KAVRIN_METHOD(PartInfoPanel_NeedsCurves, "public override NeedsCurves(enabled)")
    KAVRIN_METHOD(PartInfoPanel_RefreshRoutine, "protected override RefreshRoutine()")
    KAVRIN_METHOD(PartInfoPanel_GetExtraRect, "protected override GetExtraRect()")
    KAVRIN_METHOD(PartInfoPanel_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(PartInfoPanel_OnDisable, "protected override OnDisable()")
KAVRIN_END_CLASS()
