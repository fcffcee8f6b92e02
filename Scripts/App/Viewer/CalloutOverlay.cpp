// App.CalloutOverlay, App.CalloutSet, App.Callout, App.CalloutMarker: the callout sets over a screen.

#include "Scripts/App/Viewer/CalloutOverlay.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Widgets/LocalizedText.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <cmath>

// Builds text labels with pointer lines, and markers placed by device type, from sets that can be
// switched on and off, and destroys them again on request. Switching a set changes its flag and
// whether the show button can be pressed; what is on screen follows only when Show walks the sets.
// The objects built go into one list owned by the overlay, and Hide destroys what that list holds.
// Show appends without emptying the list, so Hide belongs between two Shows. CalloutAnchor works
// apart from the sets: it keeps its own rect over a world point.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Text);
// The UI library registers List<GameObject>; the overlay uses that one class.
KAVRIN_DECLARE_CLASS(List_UIGameObject);

namespace App
{
namespace
{
using ZolvaEngine::Vector2;

// Asks the engine whether the object still exists, which a plain pointer comparison does not tell
// for a destroyed one.
bool CalloutAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// A target that is set but whose object is inactive in the hierarchy skips its entry.
bool CalloutTargetSkipped(ZolvaEngine::Transform* target)
{
    // An unset target is no reason to skip: the entry is then built under the default parent.
    if (!CalloutAlive(target))
        return false;
    // The hierarchy state is asked for, so a target that is active itself but lies below an
    // inactive ancestor is skipped too.
    return !ZolvaEngine::GameObject_get_activeInHierarchy(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(target)));
}

// Instantiates `prefab` under `parent` (world position not kept) and returns its rect transform.
ZolvaEngine::RectTransform* CalloutInstantiate(ZolvaEngine::GameObject* prefab, ZolvaEngine::Transform* parent, ZolvaEngine::GameObject*& instance)
{
    if (!CalloutAlive(prefab))
        kavrin_raise_argument("The callout set has no prefab to instantiate.", "prefab");
    instance = reinterpret_cast<ZolvaEngine::GameObject*>(ZolvaEngine::Object_Instantiate(reinterpret_cast<ZolvaEngine::Object*>(prefab)));
    // The root is checked before it is parented, so a prefab of the wrong kind is destroyed
    // without ever hanging under the target or the default parent.
    ZolvaEngine::Component* rect = ZolvaEngine::GameObject_GetComponentOf(instance, ZolvaEngine_RectTransform);
    if (!CalloutAlive(rect))
    {
        ZolvaEngine::Object_Destroy(reinterpret_cast<ZolvaEngine::Object*>(instance));
        kavrin_raise_argument("The callout prefab's root has no RectTransform.", "prefab");
    }
    auto* root = reinterpret_cast<ZolvaEngine::RectTransform*>(rect);
    ZolvaEngine::Transform_SetParent(reinterpret_cast<ZolvaEngine::Transform*>(root), parent, false);
    return root;
}

// An entry with its own target hangs below that target, so its positions are relative to it; the
// others share the default parent. Inactive targets do not get here, as CalloutSet_Build drops
// them first.
ZolvaEngine::Transform* CalloutParent(ZolvaEngine::Transform* target, ZolvaEngine::Transform* defaultParent)
{
    return CalloutAlive(target) ? target : defaultParent;
}

// Builds one callout in a fixed order: instantiate, check the label and line, set the text, size
// the line, shift it for a left pivot, then place the root and turn the line. The root is placed
// from the line's final position, so that step has to follow the shift.
void CalloutBuildOne(Callout* callout, kavrin::List<ZolvaEngine::GameObject*>* created, ZolvaEngine::GameObject* prefab,
                     ZolvaEngine::Transform* defaultParent)
{
    ZolvaEngine::GameObject* instance = nullptr;
    ZolvaEngine::RectTransform* root = CalloutInstantiate(prefab, CalloutParent(callout->target, defaultParent), instance);
    auto* rootTransform = reinterpret_cast<ZolvaEngine::Transform*>(root);

    auto* label = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(instance, ZolvaEngine_UI_Text, false));
    ZolvaEngine::RectTransform* line = nullptr;
    // The line is found by position, not by name: it has to be the root's first child. Reordering
    // the prefab's children makes the build raise or stretch and turn the wrong element.
    if (ZolvaEngine::Transform_get_childCount(rootTransform) > 0)
    {
        ZolvaEngine::Transform* first = ZolvaEngine::Transform_GetChild(rootTransform, 0);
        line = reinterpret_cast<ZolvaEngine::RectTransform*>(kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(first), ZolvaEngine_RectTransform));
    }
    if (!CalloutAlive(label) || line == nullptr)
    {
        // The instance is not in the created list yet, so Hide could not remove it; it is
        // destroyed here before the exception leaves.
        ZolvaEngine::Object_Destroy(reinterpret_cast<ZolvaEngine::Object*>(instance));
        kavrin_raise_argument(CalloutAlive(label) ? "The callout prefab's first child is not a RectTransform line."
                                                  : "The callout prefab has no Text label.",
                              "calloutPrefab");
    }
    // A keyed label takes the callout's text as its key: it shows the translation and follows a
    // language switch while the callout is up.
    if (kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(label), App_KeyedLocalizedText) != nullptr)
        KeyedLocalizedText_SetKey(reinterpret_cast<KeyedLocalizedText*>(label), callout->text);
    else
        ZolvaEngine::UI::Text_Virtual_set_text(label, callout->text);
    const float labelWidth = ZolvaEngine::RectTransform_get_sizeDelta(ZolvaEngine::UI::Graphic_get_rectTransform(reinterpret_cast<ZolvaEngine::UI::Graphic*>(label))).x;

    const Vector2 v = callout->line;
    // The line is as long as the vector and one unit thick: (30, 40) gives a size of 50 by 1.
    ZolvaEngine::RectTransform_set_sizeDelta(line, {std::sqrt(v.x * v.x + v.y * v.y), 1.0f});
    if (callout->leftPivot)
    {
        // With a left pivot the root is placed by its left edge and the line is anchored to that
        // edge. The y values are read back and written unchanged, so the prefab's vertical layout
        // stays.
        const Vector2 pivot = ZolvaEngine::RectTransform_get_pivot(root);
        ZolvaEngine::RectTransform_set_pivot(root, {0.0f, pivot.y});
        const Vector2 anchorMin = ZolvaEngine::RectTransform_get_anchorMin(line);
        ZolvaEngine::RectTransform_set_anchorMin(line, {0.0f, anchorMin.y});
        const Vector2 anchorMax = ZolvaEngine::RectTransform_get_anchorMax(line);
        ZolvaEngine::RectTransform_set_anchorMax(line, {0.0f, anchorMax.y});
        const Vector2 position = ZolvaEngine::RectTransform_get_anchoredPosition(line);
        // Half the label's width puts the line under the label's middle when the label starts at
        // the root's left edge: a width of 120 gives x = 60. The absolute value keeps the offset
        // to the right for a negative width as well.
        ZolvaEngine::RectTransform_set_anchoredPosition(line, {std::fabs(labelWidth * 0.5f), position.y});
    }
    // Read only now, because the left pivot branch may have moved the line. The line's position,
    // not the root's, has to land on anchor + v: with anchor (100, 50), v (30, 40) and the line at
    // (60, 0), the root goes to (70, 90).
    const Vector2 linePosition = ZolvaEngine::RectTransform_get_anchoredPosition(line);
    ZolvaEngine::RectTransform_set_anchoredPosition(root, {callout->anchor.x + v.x - linePosition.x, callout->anchor.y + v.y - linePosition.y});
    ZolvaEngine::Transform_set_localRotation(reinterpret_cast<ZolvaEngine::Transform*>(line),
                                             ZolvaEngine::Quaternion_FromEulerDegrees({0.0f, 0.0f, Callout_LineAngle(v)}));
    // Added last, so the list receives only callouts that were built completely.
    kavrin::list_detail::Add(created, ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(root)));
}

// A marker brings its own prefab and needs neither label nor line. The tablet or phone position is
// chosen once, at build time, and the instance joins the same list as the callouts, so Hide
// removes both alike.
void CalloutBuildMarker(CalloutMarker* marker, kavrin::List<ZolvaEngine::GameObject*>* created, ZolvaEngine::Transform* defaultParent)
{
    ZolvaEngine::GameObject* instance = nullptr;
    ZolvaEngine::RectTransform* root = CalloutInstantiate(marker->prefab, CalloutParent(marker->target, defaultParent), instance);
    ZolvaEngine::RectTransform_set_anchoredPosition(root, DeviceModel_get_IsTablet() ? marker->tabletPosition : marker->phonePosition);
    kavrin::list_detail::Add(created, instance);
}
}

// Both components are negated because the line runs from the label's end back to the anchor. In
// degrees, (0, 10) gives -90 and (3, 4) gives about -126.87; the factor is 180 / pi.
float Callout_LineAngle(ZolvaEngine::Vector2 line) { return std::atan2(-line.y, -line.x) * 57.29578f; }

void Callout_ctor(Callout* self) { self->leftPivot = true; }

// The constructor is called here explicitly, which gives a new callout the left pivot by default.
Callout* Callout_New()
{
    auto* made = reinterpret_cast<Callout*>(kavrin_object_new(App_Callout));
    Callout_ctor(made);
    return made;
}

kavrin::String* Callout_get_Text(Callout* self) { return self->text; }

CalloutMarker* CalloutMarker_New() { return reinterpret_cast<CalloutMarker*>(kavrin_object_new(App_CalloutMarker)); }

bool CalloutSet_get_IsOn(CalloutSet* self) { return self->on; }

void CalloutSet_SetOn(CalloutSet* self, bool on)
{
    // Stored before the refresh, which reads this flag to decide about the button. Without a
    // living overlay only the flag changes; callouts already on screen stay as they are either
    // way.
    self->on = on;
    if (CalloutOverlay* overlay = CalloutOverlay_get_Instance())
        CalloutOverlay_Refresh(overlay);
}

void CalloutSet_Build(CalloutSet* self, kavrin::List<ZolvaEngine::GameObject*>* created, ZolvaEngine::GameObject* calloutPrefab,
                      ZolvaEngine::Transform* defaultParent)
{
    // Tested before the list, so a set that is off returns quietly even when `created` is null.
    if (!self->on)
        return;
    if (created == nullptr)
        kavrin_raise_argument_null("created");
    if (self->callouts != nullptr)
        for (uintptr_t i = 0; i < self->callouts->length; ++i)
        {
            Callout* callout = (*self->callouts)[i];
            // A null entry raises rather than being passed over. What was built before it is
            // already in `created` and can still be destroyed by Hide.
            if (callout == nullptr)
                kavrin_raise_null_reference();
            if (!CalloutTargetSkipped(callout->target))
                CalloutBuildOne(callout, created, calloutPrefab, defaultParent);
        }
    if (self->markers != nullptr)
        for (uintptr_t i = 0; i < self->markers->length; ++i)
        {
            CalloutMarker* marker = (*self->markers)[i];
            if (marker == nullptr)
                kavrin_raise_null_reference();
            if (!CalloutTargetSkipped(marker->target))
                CalloutBuildMarker(marker, created, defaultParent);
        }
}

CalloutOverlay* CalloutOverlay_get_Instance() { return SingletonBehaviour_get_Instance<CalloutOverlay>(); }

void CalloutOverlay_Awake(CalloutOverlay* self)
{
    // When the singleton base turns this instance down, no list is made here; Show creates one if
    // it finds none.
    if (!SingletonBehaviour_Awake(self))
        return;
    self->createdObjects = reinterpret_cast<kavrin::List<ZolvaEngine::GameObject*>*>(kavrin_object_new(List_UIGameObject));
}

void CalloutOverlay_SetCalloutSetOn(CalloutOverlay* self, kavrin::String* name, bool on)
{
    const std::string wanted = name != nullptr ? ZolvaEngine::ScriptText(name) : std::string();
    // Names are compared by content and the first match wins, so a second set of the same name
    // keeps its state. A null name matches nothing, not even an unnamed set.
    if (self->sets != nullptr && name != nullptr)
        for (uintptr_t i = 0; i < self->sets->length; ++i)
        {
            CalloutSet* set = (*self->sets)[i];
            if (set != nullptr && set->name != nullptr && ZolvaEngine::ScriptText(set->name) == wanted)
            {
                CalloutSet_SetOn(set, on);
                break;
            }
        }
    // CalloutSet_SetOn refreshes the singleton instance; this call also covers an unmatched name
    // and an overlay that is not that instance.
    CalloutOverlay_Refresh(self);
}

// The button can be pressed as soon as one set is on, even if that set has no entries or its
// targets are inactive. Null sets are tolerated here, whereas Show raises on them.
void CalloutOverlay_Refresh(CalloutOverlay* self)
{
    bool anyOn = false;
    if (self->sets != nullptr)
        for (uintptr_t i = 0; i < self->sets->length; ++i)
            anyOn = anyOn || ((*self->sets)[i] != nullptr && (*self->sets)[i]->on);
    if (CalloutAlive(self->showButton))
        ZolvaEngine::UI::Selectable_set_interactable(self->showButton, anyOn);
}

void CalloutOverlay_Show(CalloutOverlay* self)
{
    // The default parent is activated even when no set is on, undoing the deactivation by the last
    // Hide.
    if (CalloutAlive(self->defaultParent))
        ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(self->defaultParent)), true);
    if (self->createdObjects == nullptr)
        self->createdObjects = reinterpret_cast<kavrin::List<ZolvaEngine::GameObject*>*>(kavrin_object_new(List_UIGameObject));
    if (self->sets == nullptr)
        return;
    for (uintptr_t i = 0; i < self->sets->length; ++i)
    {
        CalloutSet* set = (*self->sets)[i];
        if (set == nullptr)
            kavrin_raise_null_reference();
        CalloutSet_Build(set, self->createdObjects, self->calloutPrefab, self->defaultParent);
    }
}

Vector2 CalloutAnchor_CanvasPosition(ZolvaEngine::Vector3 screenPoint, float scaleFactor)
{
    // The lower bound keeps a zero or negative factor from dividing by zero or mirroring the
    // position. With factor 2 the screen point (640, 360) becomes (320, 180); the depth z is
    // dropped.
    const float factor = std::max(scaleFactor, 0.0001f);
    return {screenPoint.x / factor, screenPoint.y / factor};
}

void CalloutAnchor_LateUpdate(CalloutAnchor* self)
{
    // Without a camera the rect keeps the position it had last.
    if (!CalloutAlive(self->camera))
        return;
    auto* rect = reinterpret_cast<ZolvaEngine::RectTransform*>(
        ZolvaEngine::Component_GetComponentOf(&self->base.base.base, ZolvaEngine_RectTransform));
    if (!CalloutAlive(rect))
        return;
    // Projected anew on each call, so the rect follows camera moves and changes of the screen
    // scale.
    const ZolvaEngine::Vector3 screen = ZolvaEngine::Camera_WorldToScreenPoint(self->camera, self->worldPoint);
    ZolvaEngine::RectTransform_set_anchoredPosition(rect, CalloutAnchor_CanvasPosition(screen, ScreenScale_get_Factor()));
}

void CalloutOverlay_Hide(CalloutOverlay* self)
{
    if (CalloutAlive(self->defaultParent))
        ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(self->defaultParent)), false);
    kavrin::List<ZolvaEngine::GameObject*>* created = self->createdObjects;
    if (created == nullptr)
        return;
    // Deactivating the default parent does not reach callouts that hang below their own targets,
    // so the objects are destroyed one by one. The loop is bounded by `_size`, since a list's
    // backing array may be longer than its count.
    for (int32_t i = 0; i < created->_size; ++i)
    {
        ZolvaEngine::GameObject* made = static_cast<kavrin::ArrayOf<ZolvaEngine::GameObject*>*>(created->_items)->data()[i];
        // A callout below its own target may already have gone together with that target.
        if (CalloutAlive(made))
            ZolvaEngine::Object_Destroy(reinterpret_cast<ZolvaEngine::Object*>(made));
    }
    // Emptied so that the next Show starts afresh and destroyed objects are not visited again.
    kavrin::list_detail::Clear(created);
}
}

using namespace App;

// Callout and CalloutMarker are registered as plain serializable data, held in a set's arrays; the
// set, the overlay and the anchor are registered as behaviours.
KAVRIN_BEGIN_CLASS(App_Callout, Callout, kAppScriptAssembly, "[System.Serializable] public class App.Callout")
    KAVRIN_FIELD(text, "public")
    KAVRIN_FIELD(target, "public")
    KAVRIN_FIELD(anchor, "public")
    KAVRIN_FIELD(line, "public")
    KAVRIN_FIELD(leftPivot, "public")
    KAVRIN_METHOD(Callout_ctor, "public .ctor()")
    KAVRIN_METHOD(Callout_get_Text, "public get_Text()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_CalloutMarker, CalloutMarker, kAppScriptAssembly, "[System.Serializable] public class App.CalloutMarker")
    KAVRIN_FIELD(target, "public")
    KAVRIN_FIELD(phonePosition, "public")
    KAVRIN_FIELD(tabletPosition, "public")
    KAVRIN_FIELD(prefab, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_CalloutSet, CalloutSet, kAppScriptAssembly, "public class App.CalloutSet : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(on, "public")
    KAVRIN_FIELD(name, "public")
    KAVRIN_FIELD(callouts, "public App.Callout[]")
    KAVRIN_FIELD(markers, "public App.CalloutMarker[]")
    KAVRIN_METHOD(CalloutSet_get_IsOn, "public get_IsOn()")
    KAVRIN_METHOD(CalloutSet_SetOn, "public SetOn(on)")
    KAVRIN_METHOD(CalloutSet_Build, "public Build(created, calloutPrefab, defaultParent)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_CalloutOverlay, CalloutOverlay, kAppScriptAssembly, "public class App.CalloutOverlay : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(sets, "public App.CalloutSet[]")
    KAVRIN_FIELD(defaultParent, "public")
    KAVRIN_FIELD(calloutPrefab, "public")
    KAVRIN_FIELD(showButton, "public")
    KAVRIN_FIELD(createdObjects, "private System.Collections.Generic.List`1<ZolvaEngine.GameObject>")
    KAVRIN_METHOD(CalloutOverlay_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(CalloutOverlay_Awake, "protected Awake()")
    KAVRIN_METHOD(CalloutOverlay_SetCalloutSetOn, "public SetCalloutSetOn(name, on)")
    KAVRIN_METHOD(CalloutOverlay_Refresh, "public Refresh()")
    KAVRIN_METHOD(CalloutOverlay_Show, "public Show()")
    KAVRIN_METHOD(CalloutOverlay_Hide, "public Hide()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_CalloutAnchor, CalloutAnchor, kAppScriptAssembly, "public class App.CalloutAnchor : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(camera, "public")
    KAVRIN_FIELD(worldPoint, "public")
    KAVRIN_METHOD(CalloutAnchor_CanvasPosition, "public static CanvasPosition(screenPoint, scaleFactor)")
    KAVRIN_METHOD(CalloutAnchor_LateUpdate, "private LateUpdate()")
KAVRIN_END_CLASS()
