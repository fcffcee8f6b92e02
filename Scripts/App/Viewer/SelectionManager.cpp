// App.SelectionManager: the selection list, the selected-part layer, the three events and taps.

#include "Scripts/App/Viewer/SelectionManager.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/ComponentUtil.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Viewer/PartPickMode.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Keeps the list of selected parts, the current part and a map of part names in step with the
// layer that marks parts as selected, and raises events when the current part changes. A part with
// a renderer is selected by changing its layer; one without passes the work down to its children.
// Taps enter through OnTap, which gathers the input state and the pick key, and OnTapWith turns
// these into a select, a deselect or a clear. Awake has to run first, because it creates the list
// the other methods use. Camera, rig and touch input are reached by class and method name, so a
// renamed script method shows up only at run time.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Renderer);
KAVRIN_DECLARE_CLASS(List_UIGameObject);
KAVRIN_DECLARE_CLASS(Dictionary_AppString_Bool);

namespace App
{
namespace
{
using ZolvaEngine::GameObject;
using ZolvaEngine::Transform;
using SelectionList = kavrin::List<GameObject*>;
using UserSelectionMap = kavrin::Dictionary<kavrin::String*, bool>;

struct SelectionStatics
{
    // Static, so it does not belong to one manager: it is created on first use by
    // SelectionManager_UserSelection and dropped by the test reset.
    UserSelectionMap* userSelection;
};
SelectionStatics s_Selection = {};

// Null passes through as null, so that no member address is taken from a null object.
ZolvaEngine::Object* SelectionObj(GameObject* object) { return object == nullptr ? nullptr : &object->base; }
bool SelectionAlive(GameObject* object) { return ZolvaEngine::Object_op_Inequality(SelectionObj(object), nullptr); }
bool SelectionSame(GameObject* a, GameObject* b) { return ZolvaEngine::Object_op_Equality(SelectionObj(a), SelectionObj(b)); }
GameObject* SelectionObjectOf(Transform* t) { return ZolvaEngine::Component_get_gameObject(&t->base); }
Transform* SelectionTransformOf(GameObject* object) { return ZolvaEngine::GameObject_get_transform(object); }

// A null or dead object answers false, so list entries can be passed in without a check of their
// own.
bool SelectionHasRenderer(GameObject* object)
{
    if (!SelectionAlive(object))
        return false;
    auto* renderer = ZolvaEngine::GameObject_GetComponentOf(object, ZolvaEngine_Renderer);
    return ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(renderer), nullptr);
}

// Whether the object's renderer is enabled; an object without one answers false with a log line
// (a configuration fault: the stand-in of a pair must draw).
bool SelectionRendererEnabled(GameObject* object, kavrin::String* key)
{
    auto* renderer = ZolvaEngine::GameObject_GetComponentOf(object, ZolvaEngine_Renderer);
    if (ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(renderer), nullptr))
    {
        const std::string line = "SelectionManager: the stand-in '" + ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(&object->base)) +
                                 "' of '" + ZolvaEngine::ScriptText(key) + "' has no renderer; the part itself is used";
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, line.c_str(), nullptr);
        return false;
    }
    kavrin::Method* enabled = kavrin_class_get_method_from_name(ZolvaEngine_Renderer, "get_enabled", 0);
    return kavrin::CallVirtual<bool>(enabled, renderer);
}

int32_t SelectionLayerOf(GameObject* object)
{
    // Looked up once and kept for later calls; the call itself stays virtual on the object.
    static kavrin::Method* getter = kavrin_class_get_method_from_name(ZolvaEngine_GameObject, "get_layer", 0);
    return kavrin::CallVirtual<int32_t>(getter, object);
}

void SelectionSetLayer(GameObject* object, int32_t layer)
{
    static kavrin::Method* setter = kavrin_class_get_method_from_name(ZolvaEngine_GameObject, "set_layer", 1);
    kavrin::CallVirtual<void>(setter, object, layer);
}

int32_t SelectionLayerNamed(const char* name)
{
    const int32_t layer = ZolvaEngine::LayerMask_NameToLayer(kavrin_string_new(name));
    // A name without a layer comes back negative and is read as layer 0, so no negative index
    // reaches set_layer. Two such names then compare as the same layer.
    return layer < 0 ? 0 : layer;
}

// ---- the camera controller, reached by name (a class of its own) ----------------------------------

kavrin::Object* SelectionCamera() { return ModelRegistry_FindAppComponent("CameraController"); }

// A missing camera controller or a missing getter reads as false, which the callers take as the
// ordinary state: not locked, no double tap, no long swipe.
bool SelectionCameraFlag(const char* getter)
{
    kavrin::Object* camera = SelectionCamera();
    kavrin::Method* method = camera ? kavrin_class_get_method_from_name(kavrin_object_get_class(camera), getter, 0) : nullptr;
    return method != nullptr && kavrin::CallVirtual<bool>(method, camera);
}

void SelectionCameraSetFlag(const char* setter, bool value)
{
    kavrin::Object* camera = SelectionCamera();
    kavrin::Method* method = camera ? kavrin_class_get_method_from_name(kavrin_object_get_class(camera), setter, 1) : nullptr;
    if (method != nullptr)
        kavrin::CallVirtual<void>(method, camera, value);
}

// Whether the camera currently draws `layer` (a part on a hidden special layer keeps it).
bool SelectionCameraShowsLayer(int32_t layer)
{
    kavrin::Object* camera = SelectionCamera();
    kavrin::Method* method = camera ? kavrin_class_get_method_from_name(kavrin_object_get_class(camera), "IsMaskShown", 1) : nullptr;
    // With no controller to ask, the layer counts as shown, so bones and skin can still be
    // selected.
    if (method == nullptr)
        return true;
    // IsMaskShown takes a bit mask and not a layer index: layer 9 becomes 1 << 9 = 512. The shift
    // is done unsigned, which keeps layer 31 well defined before the cast.
    const int32_t bit = static_cast<int32_t>(1u << (static_cast<uint32_t>(layer) % 32u));
    return kavrin::CallVirtual<bool>(method, camera, bit);
}

// The camera controller's camera object, where the ancestor test stops climbing (none without one).
Transform* SelectionCameraTop()
{
    kavrin::Object* camera = SelectionCamera();
    kavrin::Method* method = camera ? kavrin_class_get_method_from_name(kavrin_object_get_class(camera), "get_Camera", 0) : nullptr;
    if (method == nullptr)
        return nullptr;
    auto* component = kavrin::CallVirtual<ZolvaEngine::Component*>(method, camera);
    if (ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(component), nullptr))
        return nullptr;
    return ZolvaEngine::Component_get_transform(component);
}

bool SelectionRigFlying()
{
    kavrin::Object* rig = ModelRegistry_FindAppComponent("CameraRig");
    kavrin::Field* flying = rig ? kavrin_class_get_field_from_name(kavrin_object_get_class(rig), "isFlying") : nullptr;
    bool result = false;
    // The value is written straight into a bool, so the script field has to stay a bool. Without a
    // rig or the field the result stays false.
    if (flying != nullptr)
        kavrin_field_get_value(rig, flying, &result);
    return result;
}

// Calls a static method without parameters by class and method name. If the assembly, the class or
// the method is not found, nothing happens and nothing is logged.
void SelectionStaticCall(const char* className, const char* method)
{
    kavrin::Image* image = kavrin_image_loaded(kAppScriptAssembly);
    kavrin::Class* klass = image ? kavrin_class_from_name(image, "App", className) : nullptr;
    kavrin::Method* m = klass ? kavrin_class_get_method_from_name(klass, method, 0) : nullptr;
    if (m == nullptr)
        return;
    void* slots[1] = {nullptr};
    // The frame object lives to the end of the function and so spans the call below it.
    const kavrin::ScriptFrame frame(m, false);
    kavrin_method_get_call(m)(nullptr, slots, nullptr);
}

// ---- the user selection map ---------------------------------------------------------------------------

void SelectionMark(GameObject* object, bool on)
{
    // The key is the part name and not the object, so two objects whose part names are equal share
    // one entry.
    kavrin::String* key = NameUtil_PartName(SelectionObj(object));
    // Deselecting stores false and keeps the key; clearing the map is what removes keys. A reader
    // has to look at the value, not just at whether the key is there.
    kavrin::dictionary_detail::SetItem(SelectionManager_UserSelection(), key, on);
}

void SelectionClearMap() { kavrin::dictionary_detail::Clear(SelectionManager_UserSelection()); }

// ---- selection helpers ---------------------------------------------------------------------------------

void SelectionAppend(SelectionManager* self, GameObject* object) { kavrin::list_detail::Add(self->selection, object); }
int32_t SelectionCount(SelectionManager* self) { return kavrin::list_detail::GetCount(self->selection); }
GameObject* SelectionAt(SelectionManager* self, int32_t i) { return kavrin::list_detail::GetItem(self->selection, i); }

// Compares with the engine's equality, entry by entry. SelectionAppend does not look for
// duplicates, so an object may be in the list more than once; the first match is enough here.
bool SelectionHolds(SelectionManager* self, GameObject* object)
{
    for (int32_t i = 0; i < SelectionCount(self); ++i)
        if (SelectionSame(SelectionAt(self, i), object))
            return true;
    return false;
}

// The paired stand-in of `key` when the registry has one whose renderer is enabled, else `object`.
GameObject* SelectionPairOr(kavrin::String* key, GameObject* object)
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    GameObject* pair = nullptr;
    if (registry != nullptr && ModelRegistry_TryGetPair(registry, key, pair) && SelectionAlive(pair) && SelectionRendererEnabled(pair, key))
        return pair;
    return object;
}

// Works depth first and appends a child after its own descendants: for a child G without a
// renderer that holds A and B, the list gains A, B, G. A child with a renderer is not descended
// into.
void SelectionManager_SelectChildren(SelectionManager* self, Transform* t)
{
    for (int32_t i = 0; i < ZolvaEngine::Transform_get_childCount(t); ++i)
    {
        GameObject* candidate = SelectionObjectOf(ZolvaEngine::Transform_GetChild(t, i));
        candidate = SelectionPairOr(NameUtil_PartName(SelectionObj(candidate)), candidate);
        if (SelectionHasRenderer(candidate))
            SelectionManager_MoveToSelectedLayer(candidate);
        else
            SelectionManager_SelectChildren(self, SelectionTransformOf(candidate));
        SelectionAppend(self, candidate);
    }
}

// Restores layers and writes false into the map, but leaves the list alone; the callers take the
// entries out afterwards with SelectionRemoveUnder. As in SelectChildren, the walk stops at a
// child with a renderer.
void SelectionManager_DeselectChildren(Transform* t)
{
    for (int32_t i = 0; i < ZolvaEngine::Transform_get_childCount(t); ++i)
    {
        GameObject* child = SelectionObjectOf(ZolvaEngine::Transform_GetChild(t, i));
        if (SelectionHasRenderer(child))
            SelectionManager_RestoreLayer(child);
        else
            SelectionManager_DeselectChildren(SelectionTransformOf(child));
        SelectionMark(child, false);
    }
}

// Touches only the map. It goes down to every depth, also below children with a renderer, where
// SelectChildren stops.
void SelectionManager_MarkDescendants(Transform* t)
{
    for (int32_t i = 0; i < ZolvaEngine::Transform_get_childCount(t); ++i)
    {
        Transform* child = ZolvaEngine::Transform_GetChild(t, i);
        SelectionMark(SelectionObjectOf(child), true);
        if (ZolvaEngine::Transform_get_childCount(child) > 0)
            SelectionManager_MarkDescendants(child);
    }
}

// Removes every entry that is `t`'s object or lies under it; answers whether one was removed.
bool SelectionRemoveUnder(SelectionManager* self, Transform* t)
{
    bool removed = false;
    // The index moves on only when an entry stays, because RemoveAt shifts the next one into slot
    // i. With A, B, C and the first two under t, slot 0 is removed twice, then C is tested there
    // and kept.
    for (int32_t i = 0; i < SelectionCount(self);)
    {
        GameObject* entry = SelectionAt(self, i);
        // The alive test comes first because the transform is read from the entry. A dead entry
        // never counts as under t and stays in the list until that is cleared.
        const bool under = SelectionAlive(entry) && ComponentUtil_IsUnder(SelectionTransformOf(entry), t, SelectionCameraTop());
        if (under)
        {
            kavrin::list_detail::RemoveAt(self->selection, i);
            removed = true;
        }
        else
            ++i;
    }
    return removed;
}

void SelectionChooseCurrent(SelectionManager* self, bool notify)
{
    // Runs from the newest entry to the oldest and skips those without a renderer: with A, B, G in
    // the list and G a plain group, B becomes current.
    for (int32_t i = SelectionCount(self) - 1; i >= 0; --i)
        if (SelectionHasRenderer(SelectionAt(self, i)))
        {
            SelectionManager_SetCurrent(self, SelectionAt(self, i), notify, nullptr);
            return;
        }
    // The empty text is passed on purpose: a null name would make RaiseChanged derive one from the
    // current part, and there is none.
    SelectionManager_SetCurrent(self, nullptr, notify, kavrin_string_new(""));
}

GameObject* SelectionResolveKey(kavrin::String* key)
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (registry == nullptr || key == nullptr)
        kavrin_raise_null_reference();
    auto* handle = reinterpret_cast<PartRef*>(LayeredDictionary_get_Item(ModelRegistry_get_PartTable(registry), &key->header));
    return PartRef_GetTarget(handle);
}
}

// ---- layers -------------------------------------------------------------------------------------------------

bool SelectionManager_IsSelectedLayer(GameObject* object) { return SelectionLayerOf(object) == SelectionLayerNamed(kLayerSelected); }

// Only parts on the normal, bones or skin layer are moved, the last two only while the camera
// shows their layer. A part on any other layer keeps it, so a second call on a selected part
// changes nothing.
void SelectionManager_MoveToSelectedLayer(GameObject* object)
{
    const int32_t layer = SelectionLayerOf(object);
    if (layer == SelectionLayerNamed(kLayerNormal))
        SelectionSetLayer(object, SelectionLayerNamed(kLayerSelected));
    else if ((layer == SelectionLayerNamed(kLayerBones) || layer == SelectionLayerNamed(kLayerSkin)) && SelectionCameraShowsLayer(layer))
        SelectionSetLayer(object, SelectionLayerNamed(kLayerSelected));
}

void SelectionManager_RestoreLayer(GameObject* object)
{
    // The layer is worked out from the object's name, since the one it had before selection is not
    // stored. Renaming an object while it is selected can therefore change where it returns to.
    SelectionSetLayer(object, ModelRegistry_LayerForName(ZolvaEngine::Object_get_name(&object->base)));
}

// ---- the manager ------------------------------------------------------------------------------------------

SelectionManager* SelectionManager_get_Instance() { return SingletonBehaviour_get_Instance<SelectionManager>(); }

void SelectionManager_Awake(SelectionManager* self)
{
    // When the singleton base turns this component down, none of its fields are set up.
    if (!SingletonBehaviour_Awake(self))
        return;
    self->selection = reinterpret_cast<SelectionList*>(kavrin_object_new(List_UIGameObject));
    // The panels listen to the object event: a scene that left it out still gets one to raise.
    if (self->selectionChanged == nullptr)
    {
        self->selectionChanged = reinterpret_cast<SelectionObjectEvent*>(kavrin_object_new(App_SelectionObjectEvent));
        // These are the same two steps as in the event constructors at the end of the file, done
        // here on the new object.
        self->selectionChanged->base.m_ArgumentArray = nullptr;
        ZolvaEngine::Events::ZolvaEventBase_Init(&self->selectionChanged->base.base);
    }
    if (self->pickHandler == nullptr)
        self->pickHandler = &PartPickMode_New()->header;    // the default: taps select parts
}

kavrin::List<GameObject*>* SelectionManager_get_Selection(SelectionManager* self) { return self->selection; }
GameObject* SelectionManager_get_Current(SelectionManager* self) { return self->current; }
bool SelectionManager_get_MultiSelect(SelectionManager* self) { return self->multiSelect; }

// Every call with true is logged, also when the mode is already on. Switching it off leaves the
// present selection as it is.
void SelectionManager_set_MultiSelect(SelectionManager* self, bool on)
{
    self->multiSelect = on;
    if (on)
        AnalyticsEvents_LogEventFixedCategory(kavrin_string_new(kMultiSelectAction));
}

kavrin::Object* SelectionManager_get_PickHandler(SelectionManager* self) { return self->pickHandler; }
void SelectionManager_set_PickHandler(SelectionManager* self, kavrin::Object* handler) { self->pickHandler = handler; }

void SelectionManager_SetCurrent(SelectionManager* self, GameObject* part, bool notify, kavrin::String* name)
{
    // The same part again, or null after null, ends here without an event. A change made with
    // notify false is stored all the same, so a later call with that part and notify true raises
    // nothing.
    if (SelectionSame(part, self->current))
        return;
    self->current = part;
    if (notify)
        SelectionManager_RaiseChanged(self, name);
}

void SelectionManager_RaiseChanged(SelectionManager* self, kavrin::String* name)
{
    // The object event is required, and Awake makes sure of it; the name and has-selection events
    // are optional and are tested before use.
    if (self->selectionChanged == nullptr)
        kavrin_raise_null_reference();
    ZolvaEngine::Events::ZolvaEvent1_Invoke<kavrin::Object*>(&self->selectionChanged->base, self->current ? &self->current->base.header : nullptr);
    if (self->nameEvent != nullptr)
    {
        // A given name wins over the part's own, which lets SelectByName report its key and lets a
        // clear report an empty text.
        kavrin::String* text = name != nullptr ? name : NameUtil_PartName(SelectionObj(self->current));
        ZolvaEngine::Events::ZolvaEvent1_Invoke<kavrin::Object*>(&self->nameEvent->base, &text->header);
    }
    const bool has = SelectionAlive(self->current);
    // Raised only when the answer flips. Starting from false, selecting A raises true, going on to
    // B raises nothing, and clearing raises false.
    if (self->hasSelectionEvent != nullptr && has != self->lastHasSelection)
    {
        ZolvaEngine::Events::ZolvaEvent1_Invoke<bool>(&self->hasSelectionEvent->base, has);
        self->lastHasSelection = has;
    }
}

void SelectionManager_RaiseChangedNoName(SelectionManager* self) { SelectionManager_RaiseChanged(self, nullptr); }

// Adds to the selection without clearing it; a caller that wants a single selected part clears
// first, as OnTapWith does. The part goes in ahead of its children, so a group G with A and B
// gives G, A, B.
void SelectionManager_Select(SelectionManager* self, GameObject* part, bool notify, kavrin::String* name)
{
    SelectionStaticCall("ModelVisibility", "ClearStoredState");
    SelectionAppend(self, part);
    if (SelectionHasRenderer(part))
        SelectionManager_MoveToSelectedLayer(part);
    else
        SelectionManager_SelectChildren(self, SelectionTransformOf(part));
    // List and layers are finished before this call, so listeners to its events find both in
    // place.
    SelectionManager_SetCurrent(self, part, notify, name);
    SelectionMark(part, true);
}

void SelectionManager_SelectByName(SelectionManager* self, kavrin::String* key, bool notify)
{
    GameObject* object = SelectionResolveKey(key);
    kavrin::String* name = ZolvaEngine::Object_get_name(&object->base);
    const std::u16string chars(kavrin_string_chars(name), static_cast<size_t>(kavrin_string_length(name)));
    // sizeof counts the closing zero, hence the minus one: a five-letter name has size 6 and
    // compares five characters. This needs the constant to be a char array, as a pointer would
    // give its own size.
    if (chars == std::u16string(kIgnoredPartName, kIgnoredPartName + sizeof(kIgnoredPartName) - 1))
        return;
    object = SelectionPairOr(key, object);
    SelectionManager_Select(self, object, notify, key);
}

void SelectionManager_ToggleSelect(SelectionManager* self, Transform* transform, bool notify)
{
    GameObject* object = SelectionObjectOf(transform);
    // Toggling a selected object drops it, except while the rig is flying or a double tap is under
    // way; then it is selected anew.
    if (SelectionHolds(self, object) && !SelectionRigFlying() && !SelectionCameraFlag("get_DoubleTap"))
    {
        SelectionManager_Deselect(self, transform, notify);
        return;
    }
    // A locked camera or multi-select keeps what is already selected. Otherwise the old selection
    // goes without an event, and SetCurrent at the end reports the new one. A clear of a filled
    // list also sets current to null, so even the same object counts as a change there.
    if (!SelectionCameraFlag("get_Locked") && !self->multiSelect)
        SelectionManager_ClearSelection(self, false, false);
    SelectionAppend(self, object);
    SelectionMark(object, true);
    SelectionManager_MarkDescendants(transform);
    SelectionManager_SelectChildren(self, transform);
    SelectionManager_SetCurrent(self, object, notify, NameUtil_PartName(SelectionObj(object)));
}

void SelectionManager_Deselect(SelectionManager* self, Transform* transform, bool notify)
{
    GameObject* object = SelectionObjectOf(transform);
    if (SelectionHasRenderer(object))
        SelectionManager_RestoreLayer(object);
    else
        SelectionManager_DeselectChildren(transform);
    // Has to come before SelectionChooseCurrent, which would otherwise find the deselected part
    // still in the list and could make it current again.
    SelectionRemoveUnder(self, transform);
    SelectionMark(object, false);
    SelectionChooseCurrent(self, notify);
}

void SelectionManager_DeselectByName(SelectionManager* self, kavrin::String* key, bool notify)
{
    GameObject* object = SelectionPairOr(key, SelectionResolveKey(key));
    if (SelectionHasRenderer(object))
        SelectionManager_RestoreLayer(object);
    else
        SelectionManager_DeselectChildren(SelectionTransformOf(object));
    // Nothing removed means the part was not selected: the current part stays and no event is
    // raised.
    if (!SelectionRemoveUnder(self, SelectionTransformOf(object)))
        return;
    SelectionChooseCurrent(self, notify);
}

void SelectionManager_ClearSelection(SelectionManager* self, bool notify, bool resetState)
{
    // With an empty list there are no layers to restore and neither current nor the events are
    // touched; the map is cleared in both cases.
    if (SelectionCount(self) > 0)
    {
        for (int32_t i = 0; i < SelectionCount(self); ++i)
        {
            GameObject* entry = SelectionAt(self, i);
            // Entries without a renderer need no work here, because SelectChildren has put their
            // drawn children into the list as entries of their own.
            if (SelectionAlive(entry) && SelectionHasRenderer(entry))
                SelectionManager_RestoreLayer(entry);
        }
        kavrin::list_detail::Clear(self->selection);
        SelectionManager_SetCurrent(self, nullptr, notify, kavrin_string_new(""));
        // A quiet clear raises no has-selection event, so the remembered answer is reset by hand
        // and the next selection raises true again. With resetState false it stays true, which
        // suits a caller about to select another part: listeners get no second true.
        if (resetState && !notify)
            self->lastHasSelection = false;
    }
    SelectionClearMap();
}

void SelectionManager_ClearSelectionQuiet(SelectionManager* self) { SelectionManager_ClearSelection(self, false, true); }

// For a part with a renderer the layer alone decides and the list is not read; a group has no
// layer change to go by and is looked up in the list.
bool SelectionManager_IsSelected(SelectionManager* self, GameObject* part)
{
    if (SelectionHasRenderer(part))
        return SelectionManager_IsSelectedLayer(part);
    return SelectionHolds(self, part);
}

// Decides from its arguments and the registry what a tap does, while OnTap collects those
// arguments. A blocked tap changes nothing at all, not even the focus flag.
void SelectionManager_OnTapWith(SelectionManager* self, bool blocked, ZolvaEngine::Vector3 pickKey, bool tapIgnored)
{
    if (blocked)
        return;
    ModelRegistry* registry = ModelRegistry_get_Instance();
    kavrin::Object* entry = nullptr;
    // A key that is found but holds a null entry is treated like a tap beside the parts.
    const bool hasEntry = registry != nullptr && ModelRegistry_PickerTryFind(registry, pickKey, entry) && entry != nullptr;
    GameObject* tapped = hasEntry ? ModelRegistry_ColorSetTarget(entry) : nullptr;
    GameObject* target = tapped;
    if (hasEntry && SelectionAlive(tapped))
    {
        const std::u16string name(kavrin_string_chars(ZolvaEngine::Object_get_name(&tapped->base)));
        size_t markers = 0;
        // Counts the markers at the start of the tapped part's name. Each moves the target one
        // parent up, so two markers select the grandparent; a part without a parent ends the climb
        // early.
        while (markers < name.size() && name[markers] == kTapUpMarker)
            ++markers;
        for (size_t up = 0; up < markers; ++up)
        {
            Transform* parent = ZolvaEngine::Transform_get_parent(SelectionTransformOf(target));
            if (ZolvaEngine::Object_op_Equality(parent ? &parent->base.base : nullptr, nullptr))
                break;
            target = SelectionObjectOf(parent);
        }
    }
    if (tapIgnored)
    {
        // An ignored tap only takes the focus away; selection and events stay as they are.
        SelectionCameraSetFlag("set_Focused", false);
        return;
    }
    if (hasEntry)
    {
        // The tests from here on look at the part that was hit, while the selection goes to the
        // target the markers led to.
        if (!SelectionHasRenderer(tapped))
            return;
        // With keepSelection set, tapping a selected part selects it again and does not drop it.
        if (!SelectionManager_IsSelectedLayer(tapped) || self->keepSelection)
        {
            // Quiet, and without resetting the remembered has-selection answer, because a new part
            // follows at once.
            if (SelectionCount(self) > 0 && !self->multiSelect)
                SelectionManager_ClearSelection(self, false, false);
            // The events go out here, with a null name so that the text comes from the target.
            // Select below then finds the target already current and raises no second round; it
            // adds the list entry, the layers and the map mark.
            SelectionManager_SetCurrent(self, target, true, nullptr);
            SelectionCameraSetFlag("set_TapSelected", true);
            SelectionManager_Select(self, self->current, true, nullptr);
            return;
        }
        // In multi-select a tap on a selected part removes just that part; in single mode it
        // clears the whole selection.
        if (self->multiSelect)
        {
            SelectionManager_Deselect(self, SelectionTransformOf(tapped), true);
            return;
        }
        SelectionManager_ClearSelection(self, true, false);
    }
    else
    {
        // A tap beside the parts keeps a multi-selection, so one missed tap does not lose it.
        if (!self->multiSelect)
            SelectionManager_ClearSelection(self, true, false);
        SelectionCameraSetFlag("set_Focused", false);
    }
    SelectionClearMap();
}

void SelectionManager_OnTap(SelectionManager* self)
{
    bool blocked = false;
    try
    {
        blocked = InputLock_IsInputBlocked();
    }
    catch (const kavrin::ManagedException&)
    {
        blocked = false;    // no event system in this scene: nothing blocks
    }
    blocked = blocked || SelectionCameraFlag("get_IsLongSwipe");
    // More than one finger in the gesture: a pinch or a pan, never a tap.
    kavrin::Object* touch = ModelRegistry_FindAppComponent("TouchCameraInput");
    // With no touch input component, or one without this getter, the finger count does not block
    // the tap.
    if (kavrin::Method* maxTouches = touch ? kavrin_class_get_method_from_name(kavrin_object_get_class(touch), "get_MaxTouches", 0) : nullptr)
        blocked = blocked || kavrin::CallVirtual<int32_t>(maxTouches, touch) > 1;
    ZolvaEngine::Vector3 key{0, 0, 0};
    {
        kavrin::Image* image = kavrin_image_loaded(kAppScriptAssembly);
        kavrin::Class* picking = image ? kavrin_class_from_name(image, "App", "PickingCamera") : nullptr;
        if (kavrin::Method* pickKey = picking ? kavrin_class_get_method_from_name(picking, "get_PickKey", 0) : nullptr)
        {
            void* slots[1] = {nullptr};
            const kavrin::ScriptFrame frame(pickKey, false);
            // A static getter, so no instance is passed; the vector comes back through the last
            // argument. If the class or the getter is not found, key keeps its (0, 0, 0).
            kavrin_method_get_call(pickKey)(nullptr, slots, &key);
        }
    }
    SelectionManager_OnTapWith(self, blocked, key, SelectionCameraFlag("get_TapIgnored"));
}

// Hands out the live map and not a copy: what a caller writes is seen by everyone, and the next
// clear removes it.
kavrin::Dictionary<kavrin::String*, bool>* SelectionManager_UserSelection()
{
    if (s_Selection.userSelection == nullptr)
        s_Selection.userSelection = reinterpret_cast<UserSelectionMap*>(kavrin_object_new(Dictionary_AppString_Bool));
    return s_Selection.userSelection;
}

// Resets both the singleton and the static map, so that one test's marks do not reach the next.
void SelectionManager_ResetForTests()
{
    SingletonBehaviour_ResetForTests<SelectionManager>();
    s_Selection = {};
}
}

using namespace App;

namespace
{
// Serves the three event types alike, since each wraps its engine event in a member called base.
template <class Event>
void SelectionEventInit(Event* self)
{
    self->base.m_ArgumentArray = nullptr;
    ZolvaEngine::Events::ZolvaEventBase_Init(&self->base.base);
}
void SelectionNameEvent_ctor(SelectionNameEvent* self) { SelectionEventInit(self); }
void SelectionObjectEvent_ctor(SelectionObjectEvent* self) { SelectionEventInit(self); }
void SelectionBoolEvent_ctor(SelectionBoolEvent* self) { SelectionEventInit(self); }
// The script overload without arguments is the quiet clear: no events, and the remembered
// has-selection answer is reset.
void SelectionManager_ClearSelectionScript(SelectionManager* self) { SelectionManager_ClearSelectionQuiet(self); }
// Scripts pass a component, so its game object is looked up before the layer is compared.
bool SelectionManager_IsSelectedLayerScript(ZolvaEngine::Component* component)
{
    return SelectionManager_IsSelectedLayer(ZolvaEngine::Component_get_gameObject(component));
}
}

KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppString_Bool, kavrin::String*, bool, "string", "bool", App::kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_SelectionNameEvent, SelectionNameEvent, kAppScriptAssembly,
                   "[System.Serializable] public class App.SelectionManager/NameEvent : ZolvaEngine.Events.ZolvaEvent`1<string>")
    KAVRIN_METHOD(SelectionNameEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SelectionObjectEvent, SelectionObjectEvent, kAppScriptAssembly,
                   "[System.Serializable] public class App.SelectionManager/ObjectEvent : ZolvaEngine.Events.ZolvaEvent`1<object>")
    KAVRIN_METHOD(SelectionObjectEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SelectionBoolEvent, SelectionBoolEvent, kAppScriptAssembly,
                   "[System.Serializable] public class App.SelectionManager/BoolEvent : ZolvaEngine.Events.ZolvaEvent`1<bool>")
    KAVRIN_METHOD(SelectionBoolEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SelectionManager, SelectionManager, kAppScriptAssembly, "public class App.SelectionManager : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(selection, "private")
    KAVRIN_FIELD(current, "private")
    KAVRIN_FIELD(keepSelection, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(nameEvent, "public")
    KAVRIN_FIELD(selectionChanged, "public")
    KAVRIN_FIELD(hasSelectionEvent, "public")
    KAVRIN_FIELD(multiSelect, "private")
    KAVRIN_FIELD(lastHasSelection, "private")
    KAVRIN_FIELD(pickHandler, "private App.IPickHandler")
    KAVRIN_METHOD(SelectionManager_Awake, "private Awake()")
    KAVRIN_METHOD(SelectionManager_get_Selection, "public get_Selection()")
    KAVRIN_METHOD(SelectionManager_get_Current, "public get_Current()")
    KAVRIN_METHOD(SelectionManager_get_MultiSelect, "public get_MultiSelect()")
    KAVRIN_METHOD(SelectionManager_set_MultiSelect, "public set_MultiSelect(value)")
    KAVRIN_METHOD(SelectionManager_get_PickHandler, "public get_PickHandler()")
    KAVRIN_METHOD(SelectionManager_set_PickHandler, "public set_PickHandler(value)")
    KAVRIN_METHOD(SelectionManager_Select, "public Select(part, notify, name)")
    KAVRIN_METHOD(SelectionManager_SelectByName, "public SelectByName(key, notify)")
    KAVRIN_METHOD(SelectionManager_ToggleSelect, "public ToggleSelect(transform, notify)")
    KAVRIN_METHOD(SelectionManager_Deselect, "public Deselect(transform, notify)")
    KAVRIN_METHOD(SelectionManager_DeselectByName, "public DeselectByName(key, notify)")
    KAVRIN_METHOD(SelectionManager_ClearSelection, "public ClearSelection(notify, resetState)")
    KAVRIN_METHOD(SelectionManager_ClearSelectionScript, "public ClearSelection()")
    KAVRIN_METHOD(SelectionManager_IsSelected, "public IsSelected(part)")
    KAVRIN_METHOD(SelectionManager_OnTap, "public OnTap()")
    KAVRIN_METHOD(SelectionManager_RaiseChanged, "public RaiseChanged(name)")
    KAVRIN_METHOD(SelectionManager_RaiseChangedNoName, "public RaiseChanged()")
    KAVRIN_METHOD(SelectionManager_SelectChildren, "private SelectChildren(transform)")
    KAVRIN_METHOD(SelectionManager_DeselectChildren, "private static DeselectChildren(transform)")
    KAVRIN_METHOD(SelectionManager_MarkDescendants, "private static MarkDescendants(transform)")
    KAVRIN_METHOD(SelectionManager_IsSelectedLayerScript, "public static IsSelectedLayer(component)")
    KAVRIN_METHOD(SelectionManager_MoveToSelectedLayer, "public static MoveToSelectedLayer(obj)")
    KAVRIN_METHOD(SelectionManager_RestoreLayer, "public static RestoreLayer(obj)")
KAVRIN_END_CLASS()
