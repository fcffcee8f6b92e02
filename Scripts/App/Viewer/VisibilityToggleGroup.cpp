// App.VisibilityToggleGroup: the selection's visibility toggles.

#include "Scripts/App/Viewer/VisibilityToggleGroup.h"

#include "Scripts/Engine/CoreModule/Debug.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/ModelVisibility.h"
#include "Scripts/App/Viewer/PartVisibility.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Viewer/TouchCameraInput.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
// Keeps the toolbar's toggles in step with the selected part and turns the user's switching into
// ModelVisibility calls. Inward, the selection event and the touch input's visibility event reach
// UpdateToggles, which sets the toggles without callbacks, so this does not set off the handlers
// again. Outward, the On...Toggle handlers change the model. A group that follows the selection
// adds its listeners in OnEnable, and OnDisable removes them. Listeners are bound by method name,
// so the registration table at the end is part of this wiring.
const char* const kVisibilityExcludedModels[kVisibilityExcludedModelCount] = {
    "Skeleton", "Skull", "Spine", "Hand", "Foot", "Teeth", "Ear", "Eye", "Cell",
};

namespace
{
// Each state the toolbar sets, for the run's log.
void VisibilityGroupLog(const char* text) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, text, nullptr); }

bool VisibilityGroupAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

ZolvaEngine::GameObject* VisibilityGroupObject(VisibilityToggleGroup* self)
{
    return ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(self));
}

// Gives null both for a missing manager and for one that fails the engine's object test, so
// callers need only a null check.
SelectionManager* VisibilityGroupSelection()
{
    SelectionManager* selection = SelectionManager_get_Instance();
    return selection != nullptr && VisibilityGroupAlive(SingletonBehaviour_AsObject(selection)) ? selection : nullptr;
}

ZolvaEngine::GameObject* VisibilityGroupSelected()
{
    SelectionManager* selection = VisibilityGroupSelection();
    return selection != nullptr ? SelectionManager_get_Current(selection) : nullptr;
}

// The object test has to come first, because the tag is read from the part. No selection therefore
// reads as not faded.
bool VisibilityGroupIsFaded(ZolvaEngine::GameObject* part)
{
    return VisibilityGroupAlive(part) && ZolvaEngine::ScriptText(ZolvaEngine::GameObject_get_tag(part)) == FadedTag;
}

// A toggle that is not assigned or no longer alive is skipped, so a group may leave some of its
// toggle fields empty.
void VisibilityGroupSet(ToggleBase* toggle, bool value, bool sendCallback)
{
    if (VisibilityGroupAlive(toggle))
        ToggleBase_Set_Virtual(toggle, value, sendCallback);
}

// Finds a handler with exactly one parameter by its registered name. Renaming an entry in the
// table below without changing the strings passed here breaks the binding.
kavrin::Method* VisibilityGroupMethod(const char* name) { return kavrin_class_get_method_from_name(App_VisibilityToggleGroup, name, 1); }

// Null when there is no live manager or it has no event; the listen and unlisten helpers treat
// null as nothing to do.
ZolvaEngine::Events::ZolvaEvent1<kavrin::Object*>* VisibilityGroupSelectionEvent()
{
    SelectionManager* selection = VisibilityGroupSelection();
    return selection != nullptr && selection->selectionChanged != nullptr ? &selection->selectionChanged->base : nullptr;
}

ZolvaEngine::Events::ZolvaEvent1<ZolvaEngine::Events::NullableBool>* VisibilityGroupStateEvent()
{
    TouchCameraInput* input = TouchCameraInput_get_Instance();
    return input != nullptr && VisibilityGroupAlive(SingletonBehaviour_AsObject(input)) && input->visibilityStateChanged != nullptr ? &input->visibilityStateChanged->base
                                                                                                                                  : nullptr;
}

template <class A>
void VisibilityGroupListen(VisibilityToggleGroup* self, ZolvaEngine::Events::ZolvaEvent1<A>* event, const char* method)
{
    if (event == nullptr)
        return;
    // The event's argument type A must suit the parameter of the named handler, since the delegate
    // is built from a name and the compiler cannot check the match.
    auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback1<A>*>(
        kavrin_delegate_new(ZolvaEngine::Events::EventCallbackClass<A>(), reinterpret_cast<kavrin::Object*>(self), VisibilityGroupMethod(method)));
    ZolvaEngine::Events::ZolvaEvent1_AddListener<A>(event, callback);
}

template <class A>
void VisibilityGroupUnlisten(VisibilityToggleGroup* self, ZolvaEngine::Events::ZolvaEvent1<A>* event, const char* method)
{
    // Removal is given the target and the method pointer, so the delegate made when listening need
    // not be kept. The method name must be the same one that was used there.
    if (event != nullptr)
        ZolvaEngine::Events::ZolvaEventBase_RemoveListener(&event->base, reinterpret_cast<kavrin::Object*>(self),
                                                           reinterpret_cast<intptr_t>(VisibilityGroupMethod(method)));
}
}

void VisibilityToggleGroup_ctor(VisibilityToggleGroup* self) { ToggleGroupOverride_ctor(&self->base); }

// Without a registry or a current model there is no name to match, and the tools count as enabled.
bool VisibilityToggleGroup_VisibilityEnabled()
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    kavrin::String* model = registry != nullptr ? ModelRegistry_get_CurrentModel(registry) : nullptr;
    const std::string name = model != nullptr ? ZolvaEngine::ScriptText(model) : std::string();
    // The whole name must match, including case: "Skull" is excluded, "skull" is not. The array
    // needs as many entries as its declared count, because a shorter list would leave null
    // pointers to compare with.
    for (const char* excluded : kVisibilityExcludedModels)
        if (name == excluded)
            return false;
    return true;
}

// This only ever shows the group. For an excluded model it leaves the active state as it is and
// does not hide anything.
void VisibilityToggleGroup_ShowIfEnabled(VisibilityToggleGroup* self)
{
    if (VisibilityToggleGroup_VisibilityEnabled())
        ZolvaEngine::GameObject_SetActive(VisibilityGroupObject(self), true);
}

void VisibilityToggleGroup_OnEnable(VisibilityToggleGroup* self)
{
    ZolvaEngine::GameObject* selected = VisibilityGroupSelected();
    // A group that does not follow the selection is shown only while something is selected. One
    // that follows it stays up and greys out its toggles in OnSelectionChanged instead. The steps
    // below still run after the deactivation.
    if (!self->followsSelection && !VisibilityGroupAlive(selected))
        ZolvaEngine::GameObject_SetActive(VisibilityGroupObject(self), false);
    // Unlike the other updates in this class, this one sends the callback, so the toggle's
    // listeners run. It only switches the toggle on; a part that is not faded leaves it untouched.
    if (VisibilityGroupIsFaded(selected))
        VisibilityGroupSet(self->fadeToggle, true, true);
    // Mirrors the manager's multi-select setting without a callback, as the setting itself has not
    // changed.
    if (self->optionToggle != nullptr)
        if (SelectionManager* selection = VisibilityGroupSelection())
            VisibilityGroupSet(self->optionToggle, SelectionManager_get_MultiSelect(selection), false);
    if (self->followsSelection)
        VisibilityToggleGroup_Subscribe(self);
}

void VisibilityToggleGroup_OnDisable(VisibilityToggleGroup* self)
{
    // The events are looked up again here. If a manager has gone in the meantime its event comes
    // back as null and the removal is skipped.
    VisibilityGroupUnlisten(self, VisibilityGroupSelectionEvent(), "OnSelectedObject");
    VisibilityGroupUnlisten(self, VisibilityGroupStateEvent(), "UpdateToggles");
}

void VisibilityToggleGroup_Subscribe(VisibilityToggleGroup* self)
{
    // The selection's event passes an object: a handler taking a game object would not bind to it.
    VisibilityGroupListen(self, VisibilityGroupSelectionEvent(), "OnSelectedObject");
    // This event carries the nullable state itself, so it binds straight to UpdateToggles with no
    // adapter.
    VisibilityGroupListen(self, VisibilityGroupStateEvent(), "UpdateToggles");
}

void VisibilityToggleGroup_OnSelectedObject(VisibilityToggleGroup* self, kavrin::Object* selected)
{
    // Anything but a game object reads as no selection.
    auto* object = selected != nullptr ? reinterpret_cast<ZolvaEngine::GameObject*>(kavrin_object_isinst(selected, ZolvaEngine_GameObject)) : nullptr;
    VisibilityToggleGroup_OnSelectionChanged(self, object);
}

void VisibilityToggleGroup_OnSelectionChanged(VisibilityToggleGroup* self, ZolvaEngine::GameObject* selected)
{
    // The state passed on always has a value, so a selection change never switches the hide toggle
    // on. A faded part gives {true, false} and the fade toggle goes on; a solid part or no
    // selection gives {true, true} and both end up off.
    const bool notFaded = !VisibilityGroupIsFaded(selected);
    VisibilityToggleGroup_UpdateToggles(self, {true, notFaded});
    if (!self->followsSelection)
        return;
    // With nothing selected the toggles stay visible but cannot be used. A missing list or dead
    // entries are passed over.
    const bool any = VisibilityGroupAlive(selected);
    ToggleBaseList* toggles = self->base.toggles;
    for (int32_t i = 0; toggles != nullptr && i < kavrin::list_detail::GetCount(toggles); ++i)
        if (ToggleBase* toggle = kavrin::list_detail::GetItem(toggles, i); VisibilityGroupAlive(toggle))
            ZolvaEngine::UI::Selectable_set_interactable(&toggle->base, any);
}

void VisibilityToggleGroup_UpdateToggles(VisibilityToggleGroup* self, ZolvaEngine::Events::NullableBool state)
{
    // This must come before the two sets below, or it would undo them.
    ToggleGroupOverride_SetAllTogglesOff(&self->base);
    // Selection changes pass through here too, so they also clear the stored state that
    // OnStateToggle and ApplyDefaultState test.
    ModelVisibility_ClearStoredState();
    // At most one of the two goes on: {true, false} sets fade, no value sets hide, and {true,
    // true} sets neither. The value counts only when hasValue is true.
    VisibilityGroupSet(self->fadeToggle, state.hasValue && !state.value, false);
    VisibilityGroupSet(self->hideToggle, !state.hasValue, false);
}

void VisibilityToggleGroup_SetToggleIsOn(VisibilityToggleGroup* self, int32_t index, bool value)
{
    ToggleBase* toggle = kavrin::list_detail::GetItem(self->base.toggles, index);    // an index outside raises
    // An empty entry raises here, whereas VisibilityGroupSet passes over a missing toggle.
    if (toggle == nullptr)
        kavrin_raise_null_reference();
    ToggleBase_Set_Virtual(toggle, value, false);
}

void VisibilityToggleGroup_OnFadeToggle(VisibilityToggleGroup*, bool value)
{
    VisibilityGroupLog(value ? "VisibilityToggleGroup: selection faded" : "VisibilityToggleGroup: selection solid");
    if (value)
    {
        // Showing comes first, so that a part hidden earlier is made visible and then faded.
        ModelVisibility_ShowSelected();
        ModelVisibility_FadeSelected();
    }
    else
    {
        ModelVisibility_ShowSelectedAsSolid();
        ModelVisibility_ShowSelected();
    }
}

// Switching off calls only ShowSelected; the step that makes the part solid belongs to
// OnFadeToggle.
void VisibilityToggleGroup_OnHideToggle(VisibilityToggleGroup*, bool value)
{
    VisibilityGroupLog(value ? "VisibilityToggleGroup: selection hidden" : "VisibilityToggleGroup: selection shown");
    if (value)
        ModelVisibility_HideSelected();
    else
        ModelVisibility_ShowSelected();
}

// Switching on has two outcomes: with a stored state it is played back under the saved name, and
// without one the other parts are faded under the default name. Switching off goes to UnfadeOthers
// in both cases.
void VisibilityToggleGroup_OnStateToggle(VisibilityToggleGroup*, bool value)
{
    VisibilityGroupLog(value ? "VisibilityToggleGroup: others faded" : "VisibilityToggleGroup: others shown");
    if (!value)
        ModelVisibility_UnfadeOthers();
    else if (ModelVisibility_get_HasStoredState())
        ModelVisibility_Isolate(kavrin_string_new(kVisibilitySavedStateName));
    else
        ModelVisibility_FadeOthers(kavrin_string_new(kVisibilityDefaultStateName));
}

void VisibilityToggleGroup_ApplyDefaultState(VisibilityToggleGroup*)
{
    // With a stored state the call plays it back; without one it isolates the selection.
    VisibilityGroupLog(ModelVisibility_get_HasStoredState() ? "VisibilityToggleGroup: view restored" : "VisibilityToggleGroup: selection isolated");
    // The same call serves both cases and the test above only picks the log text. The default name
    // is passed even when a state is stored, unlike in OnStateToggle.
    ModelVisibility_Isolate(kavrin_string_new(kVisibilityDefaultStateName));
}
}

using namespace App;

// The names given here are what VisibilityGroupMethod searches. VisibilityEnabled and
// IsEnabledForModel are two names for one function, so a change to it affects callers of either.
KAVRIN_BEGIN_CLASS(App_VisibilityToggleGroup, VisibilityToggleGroup, kAppScriptAssembly, "public class App.VisibilityToggleGroup : App.ToggleGroupOverride")
    KAVRIN_FIELD(followsSelection, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(optionToggle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(fadeToggle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(hideToggle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(VisibilityToggleGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(VisibilityToggleGroup_VisibilityEnabled, "public static VisibilityEnabled()")
    KAVRIN_METHOD(VisibilityToggleGroup_VisibilityEnabled, "public static IsEnabledForModel()")
    KAVRIN_METHOD(VisibilityToggleGroup_ShowIfEnabled, "public ShowIfEnabled()")
    KAVRIN_METHOD(VisibilityToggleGroup_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(VisibilityToggleGroup_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(VisibilityToggleGroup_Subscribe, "private Subscribe()")
    KAVRIN_METHOD(VisibilityToggleGroup_OnSelectionChanged, "public OnSelectionChanged(ZolvaEngine.GameObject selected)")
    KAVRIN_METHOD(VisibilityToggleGroup_OnSelectedObject, "private OnSelectedObject(object selected)")
    KAVRIN_METHOD(VisibilityToggleGroup_UpdateToggles, "public UpdateToggles(state)")
    KAVRIN_METHOD(VisibilityToggleGroup_SetToggleIsOn, "protected override SetToggleIsOn(index, value)")
    KAVRIN_METHOD(VisibilityToggleGroup_OnFadeToggle, "public OnFadeToggle(value)")
    KAVRIN_METHOD(VisibilityToggleGroup_OnHideToggle, "public OnHideToggle(value)")
    KAVRIN_METHOD(VisibilityToggleGroup_OnStateToggle, "public OnStateToggle(value)")
    KAVRIN_METHOD(VisibilityToggleGroup_ApplyDefaultState, "public ApplyDefaultState()")
KAVRIN_END_CLASS()
