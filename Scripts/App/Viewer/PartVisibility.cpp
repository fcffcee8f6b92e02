// App.PartVisibility: hide, show and fade of model parts by part key.

#include "Scripts/App/Viewer/PartVisibility.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Viewer/CameraOrbit.h"
#include "Scripts/App/Viewer/CameraRig.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Viewer/PartRef.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <string>

KAVRIN_DECLARE_CLASS(ZolvaEngine_Renderer);
KAVRIN_DECLARE_CLASS(Dictionary_AppObject_Object);

namespace App
{
namespace
{
using ZolvaEngine::GameObject;
using ZolvaEngine::Renderer;
using ZolvaEngine::Transform;

// In these bindings the C++ type after each string has to agree with the managed signature inside
// it, as nothing in this code compares the two.
KAVRIN_EXTERN(PartVisibilityGetEnabled, "ZolvaEngine.Renderer::get_enabled()", bool(Renderer*));
KAVRIN_EXTERN(PartVisibilitySetEnabled, "ZolvaEngine.Renderer::set_enabled(System.Boolean)", void(Renderer*, bool));
KAVRIN_EXTERN(PartVisibilityBounds, "ZolvaEngine.Renderer::get_bounds_Injected(ZolvaEngine.Bounds&)", void(Renderer*, ZolvaEngine::Bounds&));
KAVRIN_EXTERN(PartVisibilitySetMaterial, "ZolvaEngine.Renderer::SetMaterial(ZolvaEngine.Material)", void(Renderer*, ZolvaEngine::Material*));

// The operation is passed unchanged down the walk, while the linked route swaps values: Show
// becomes ShowLinked for a group member, and ShowLinked becomes Show again for the children of an
// undrawn member.
enum class PartVisibilityOp
{
    Hide,
    Show,          // Show and ShowChildren: a part without a see-through copy is tagged faded
    ShowLinked,    // always the original material and the opaque tag
    Fade,
};

// Asks the engine's equality operator instead of testing the pointer, so an object the engine
// reports as equal to null counts as gone even when the pointer is not null. The void* parameter
// lets GameObject, Transform and Renderer pointers in without a cast, so the compiler will not
// object to a pointer that is no engine object.
bool PartVisibilityAlive(void* object) { return !ZolvaEngine::Object_op_Equality(static_cast<ZolvaEngine::Object*>(object), nullptr); }

// Null means "not drawn itself", and callers take it as the signal to go on to the children. The
// object is tested before the component lookup and the component after it, so a result that is not
// null can be used at once.
Renderer* PartVisibilityRendererOf(GameObject* object)
{
    if (!PartVisibilityAlive(object))
        return nullptr;
    auto* renderer = reinterpret_cast<Renderer*>(ZolvaEngine::GameObject_GetComponentOf(object, ZolvaEngine_Renderer));
    return PartVisibilityAlive(renderer) ? renderer : nullptr;
}

GameObject* PartVisibilityObjectOf(Transform* t) { return ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(t)); }

void PartVisibilitySetTag(GameObject* object, const char* tag) { ZolvaEngine::GameObject_set_tag(object, kavrin_string_new(tag)); }

// Fetched anew for every public call and not kept, so a replaced registry is picked up. A null
// result has already been logged, so callers just return.
ModelRegistry* PartVisibilityRegistry()
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (registry == nullptr)
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, "PartVisibility: no model registry; parts are left unchanged", nullptr);
    return registry;
}

// The drawn-part handle of an object's part key. Registration gives every drawn part one; an object
// without one is logged and left as it is.
DrawablePartRef* PartVisibilityHandleOf(ModelRegistry* registry, GameObject* object)
{
    kavrin::String* key = NameUtil_PartName(reinterpret_cast<ZolvaEngine::Object*>(object));
    kavrin::Object* found = nullptr;
    // A key absent from the table and an entry that is not a drawn-part reference both end at the
    // log line below.
    if (LayeredDictionary_TryGetValue(registry->partTable, &key->header, found))
        if (DrawablePartRef* handle = PartRef_AsSelectable(reinterpret_cast<PartRef*>(found)))
            return handle;
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                               ("PartVisibility: the part '" + ZolvaEngine::ScriptText(key) + "' has no drawn-part entry; its look is left unchanged").c_str(),
                               nullptr);
    return nullptr;
}

// The registered object of a key: the current level first, then the base; a missing key raises.
GameObject* PartVisibilityLookup(ModelRegistry* registry, kavrin::String* key)
{
    // The table receives the address of the key's header, so a null key has to be stopped before
    // that address is formed.
    if (key == nullptr)
        kavrin_raise_null_reference();
    return PartRef_GetTargetOrNull(reinterpret_cast<PartRef*>(LayeredDictionary_get_Item(registry->partTable, &key->header)));
}

// A key's stand-in replaces the target while the stand-in is drawn.
GameObject* PartVisibilityReplaced(ModelRegistry* registry, kavrin::String* key, GameObject* target)
{
    GameObject* replacement = nullptr;
    if (!ModelRegistry_TryGetPair(registry, key, replacement))
        return target;
    Renderer* renderer = PartVisibilityRendererOf(replacement);
    return renderer != nullptr && PartVisibilityGetEnabled(renderer) ? replacement : target;
}

// Writes the three pieces of part state together: enabled flag, material and tag. The renderer
// must be the one on the object, because the flag and material go to the renderer while the tag
// and the handle lookup go by the object.
void PartVisibilityApply(ModelRegistry* registry, PartVisibilityOp op, Renderer* renderer, GameObject* object)
{
    // Hiding needs no handle, so it also works for an object without a table entry. The tag goes
    // back to opaque, so a hidden part does not read as faded; the material stays as it was.
    if (op == PartVisibilityOp::Hide)
    {
        PartVisibilitySetEnabled(renderer, false);
        PartVisibilitySetTag(object, OpaqueTag);
        return;
    }
    // Show and ShowLinked turn the renderer on before the handle lookup, so a part without a
    // handle still becomes visible with its present material and tag. Fade turns it on only after
    // the handle is found.
    if (op != PartVisibilityOp::Fade)
        PartVisibilitySetEnabled(renderer, true);
    DrawablePartRef* handle = PartVisibilityHandleOf(registry, object);
    if (handle == nullptr)
        return;
    switch (op)
    {
        case PartVisibilityOp::Show:
            // With no see-through copy there is no second look to return from, so the material is
            // left alone and only the tag changes.
            if (handle->fadedMaterial == nullptr)
            {
                PartVisibilitySetTag(object, FadedTag);    // see-through by itself: the next double-tap step hides it
                return;
            }
            PartVisibilitySetMaterial(renderer, handle->originalMaterial);
            PartVisibilitySetTag(object, OpaqueTag);
            return;
        case PartVisibilityOp::ShowLinked:
            PartVisibilitySetMaterial(renderer, handle->originalMaterial);
            PartVisibilitySetTag(object, OpaqueTag);
            return;
        case PartVisibilityOp::Fade:
            // A part without a see-through copy keeps its original material but is still tagged
            // faded, so code reading the tag treats it like any other faded part.
            PartVisibilitySetMaterial(renderer, handle->fadedMaterial != nullptr ? handle->fadedMaterial : handle->originalMaterial);
            // Fading also brings a hidden part back, unlike PartVisibility_FadeRenderer, which
            // skips disabled renderers.
            PartVisibilitySetEnabled(renderer, true);
            PartVisibilitySetTag(object, FadedTag);
            return;
        // Hide has returned at the top; the case is here so that the switch names every operation.
        case PartVisibilityOp::Hide:
            return;
    }
}

// Applies the operation to the children of t, not to t itself. A child with a renderer is changed
// and its subtree is not entered; a child without one is only passed through. For A (no renderer)
// holding B (renderer) holding C (renderer), a walk from A's parent changes B and leaves C alone.
void PartVisibilityWalk(ModelRegistry* registry, PartVisibilityOp op, Transform* t)
{
    if (!PartVisibilityAlive(t))
        return;
    // The count is read again before each child: a change may move children.
    for (int32_t i = 0; i < ZolvaEngine::Transform_get_childCount(t); ++i)
    {
        Transform* child = ZolvaEngine::Transform_GetChild(t, i);
        GameObject* object = PartVisibilityObjectOf(child);
        GameObject* replacement = nullptr;
        if (ModelRegistry_TryGetPair(registry, NameUtil_PartName(reinterpret_cast<ZolvaEngine::Object*>(object)), replacement))
            if (Renderer* standIn = PartVisibilityRendererOf(replacement); standIn != nullptr && PartVisibilityGetEnabled(standIn))
                object = replacement;
        Renderer* renderer = PartVisibilityRendererOf(object);
        if (renderer == nullptr)
            PartVisibilityWalk(registry, op, ZolvaEngine::GameObject_get_transform(object));
        else
            PartVisibilityApply(registry, op, renderer, object);
    }
}

void PartVisibilityRecord(PartVisibility* self, GameObject* object)
{
    kavrin::String* key = NameUtil_PartName(reinterpret_cast<ZolvaEngine::Object*>(object));
    if (!kavrin::dictionary_detail::ContainsKey(self->shownParts, &key->header))
        kavrin::dictionary_detail::Add(self->shownParts, &key->header, reinterpret_cast<kavrin::Object*>(object));
}

// Handles one member of a linked group. Group links are not followed any further from here, so a
// change spreads over one level of links and cannot loop between groups.
void PartVisibilityLinked(PartVisibility* self, ModelRegistry* registry, PartVisibilityOp op, GameObject* member)
{
    if (!PartVisibilityAlive(member))
        return;
    // A drawn member gets ShowLinked as it is. Below an undrawn member the plain Show rule
    // applies, so children without a see-through copy end up tagged faded.
    if (Renderer* renderer = PartVisibilityRendererOf(member))
        PartVisibilityApply(registry, op, renderer, member);
    else
        PartVisibilityWalk(registry, op == PartVisibilityOp::ShowLinked ? PartVisibilityOp::Show : op, ZolvaEngine::GameObject_get_transform(member));
    // Only the member is recorded, not the children reached by the walk. Hide and Fade leave the
    // record untouched.
    if (op == PartVisibilityOp::ShowLinked)
        PartVisibilityRecord(self, member);
}

// The common path of Hide, Show and Fade by key. The order is lookup, linked groups, then the
// target itself, so the target's own result is written last and stands if a group change touched
// the same object.
void PartVisibilityChange(PartVisibility* self, kavrin::String* key, PartVisibilityOp op)
{
    ModelRegistry* registry = PartVisibilityRegistry();
    if (registry == nullptr)
        return;
    // A missing key raises here, before any object has been changed.
    GameObject* target = PartVisibilityLookup(registry, key);
    const PartVisibilityOp linkedOp = op == PartVisibilityOp::Show ? PartVisibilityOp::ShowLinked : op;
    // The lambda holds references to the locals of this call, so it must not be kept beyond it.
    auto linked = [&](GameObject* member) { PartVisibilityLinked(self, registry, linkedOp, member); };
    // Hide searches the linked groups with the registered object, Show and Fade with the stand-in.
    if (op == PartVisibilityOp::Hide && PartVisibilityAlive(target))
        ModelRegistry_ForEachInGroupOf(registry, target, linked);
    // Tested again because the group callbacks of Hide have run in between, and because the swap
    // must not start from an object that is gone.
    if (PartVisibilityAlive(target))
        target = PartVisibilityReplaced(registry, key, target);
    if (!PartVisibilityAlive(target))
        return;
    if (op != PartVisibilityOp::Hide)
        ModelRegistry_ForEachInGroupOf(registry, target, linked);
    if (Renderer* renderer = PartVisibilityRendererOf(target))
        PartVisibilityApply(registry, op, renderer, target);
    else
        PartVisibilityWalk(registry, op, ZolvaEngine::GameObject_get_transform(target));
    if (op == PartVisibilityOp::Show)
        PartVisibilityRecord(self, target);
}

// Starts from a zeroed box, which the engine call then fills through the reference.
ZolvaEngine::Bounds PartVisibilityBoundsOf(Renderer* renderer)
{
    ZolvaEngine::Bounds bounds = {};
    PartVisibilityBounds(renderer, bounds);
    return bounds;
}

ZolvaEngine::Transform* PartVisibilityCameraTransform(CameraController* controller)
{
    return PartVisibilityAlive(controller->cameraObject) ? ZolvaEngine::GameObject_get_transform(controller->cameraObject) : nullptr;
}

// Falls back to the origin when the camera object is gone, which makes camera-relative boxes equal
// to world boxes.
ZolvaEngine::Vector3 PartVisibilityCameraPosition(CameraController* controller)
{
    ZolvaEngine::Transform* camera = PartVisibilityCameraTransform(controller);
    return camera != nullptr ? ZolvaEngine::Transform_get_position(camera) : ZolvaEngine::Vector3{0, 0, 0};
}

void PartVisibilityAccumulate(CameraRig* rig, ZolvaEngine::Vector3 camera, Transform* t)
{
    for (int32_t i = 0; i < ZolvaEngine::Transform_get_childCount(t); ++i)
    {
        Transform* child = ZolvaEngine::Transform_GetChild(t, i);
        Renderer* renderer = PartVisibilityRendererOf(PartVisibilityObjectOf(child));
        if (renderer == nullptr)
        {
            PartVisibilityAccumulate(rig, camera, child);
            continue;
        }
        const ZolvaEngine::Bounds b = PartVisibilityBoundsOf(renderer);
        // The box's corners with the camera position taken off. With centre x 5, extent 2 and
        // camera x 1, low is 5 - 2 - 1 = 2 and high is 5 + 2 - 1 = 6.
        const float low[3] = {b.m_Center.x - b.m_Extents.x - camera.x, b.m_Center.y - b.m_Extents.y - camera.y, b.m_Center.z - b.m_Extents.z - camera.z};
        const float high[3] = {b.m_Center.x + b.m_Extents.x - camera.x, b.m_Center.y + b.m_Extents.y - camera.y, b.m_Center.z + b.m_Extents.z - camera.z};
        float* mins[3] = {&rig->boundsMin.x, &rig->boundsMin.y, &rig->boundsMin.z};
        float* maxs[3] = {&rig->boundsMax.x, &rig->boundsMax.y, &rig->boundsMax.z};
        for (int axis = 0; axis < 3; ++axis)
            *mins[axis] = std::min(*mins[axis], low[axis]);
        for (int axis = 0; axis < 3; ++axis)
            *maxs[axis] = std::max(*maxs[axis], high[axis]);
    }
}

// Factory handed to StaticInstance_get_Instance; it runs the constructor so that shownParts exists
// before anyone gets the instance.
PartVisibility* PartVisibilityMake()
{
    auto* made = reinterpret_cast<PartVisibility*>(kavrin_object_new(App_PartVisibility));
    PartVisibility_ctor(made);
    return made;
}
}

PartVisibility* PartVisibility_get_Instance() { return StaticInstance_get_Instance<PartVisibility>(&PartVisibilityMake); }

void PartVisibility_ctor(PartVisibility* self)
{
    self->shownParts = reinterpret_cast<kavrin::Dictionary<kavrin::Object*, kavrin::Object*>*>(kavrin_object_new(Dictionary_AppObject_Object));
}

void PartVisibility_Hide(PartVisibility* self, kavrin::String* key) { PartVisibilityChange(self, key, PartVisibilityOp::Hide); }
void PartVisibility_Show(PartVisibility* self, kavrin::String* key) { PartVisibilityChange(self, key, PartVisibilityOp::Show); }
void PartVisibility_Fade(PartVisibility* self, kavrin::String* key) { PartVisibilityChange(self, key, PartVisibilityOp::Fade); }

// Goes over the renderers directly, so neither part keys, linked groups nor the shown record take
// part.
void PartVisibility_FadeAll(PartVisibility*)
{
    if (ModelRegistry* registry = PartVisibilityRegistry())
        ModelRegistry_ForEachTopRenderer(registry, &PartVisibility_FadeRenderer);
}

// Static and without an instance because it is passed as a plain callback by FadeAll. That is also
// why it fetches the registry itself for each renderer.
void PartVisibility_FadeRenderer(Renderer* renderer)
{
    if (!PartVisibilityAlive(renderer) || !PartVisibilityGetEnabled(renderer))
        return;    // hidden parts stay hidden
    ModelRegistry* registry = PartVisibilityRegistry();
    if (registry == nullptr)
        return;
    GameObject* object = ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(renderer));
    DrawablePartRef* handle = PartVisibilityHandleOf(registry, object);
    if (handle == nullptr)
        return;
    PartVisibilitySetMaterial(renderer, handle->fadedMaterial != nullptr ? handle->fadedMaterial : handle->originalMaterial);
    PartVisibilitySetTag(object, FadedTag);
}

// Does nothing, and logs nothing, when the rig, the controller or t is gone.
void PartVisibility_AccumulateBounds(PartVisibility*, Transform* t)
{
    CameraRig* rig = CameraRig_get_Instance();
    CameraController* controller = CameraController_get_Instance();
    if (rig != nullptr && controller != nullptr && PartVisibilityAlive(t))
        PartVisibilityAccumulate(rig, PartVisibilityCameraPosition(controller), t);
}

void PartVisibility_FocusOn(PartVisibility* self, kavrin::String* key)
{
    ModelRegistry* registry = PartVisibilityRegistry();
    if (registry == nullptr)
        return;
    GameObject* target = PartVisibilityLookup(registry, key);
    if (!PartVisibilityAlive(target))
        return;
    // The exclusion compares the object's own name, not the part key that was passed in.
    const std::string name = ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(target)));
    if (name == ExcludedFocusName)
        return;
    CameraRig* rig = CameraRig_get_Instance();
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    CameraController* controller = CameraController_get_Instance();
    // All three are checked before the first write, so a failed call leaves the rig exactly as it
    // was.
    if (rig == nullptr || orbit == nullptr || controller == nullptr)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                                   ("PartVisibility: no camera rig, orbit or controller; the camera is not moved to '" + ZolvaEngine::ScriptText(key) + "'").c_str(),
                                   nullptr);
        return;
    }
    rig->chainPending = true;
    rig->startTime = GestureInput_Device().Time();
    const ZolvaEngine::Vector3 camera = PartVisibilityCameraPosition(controller);
    // The whole model is the parent of the registry's model root. It stays null if the root or its
    // parent is gone, and the second branch below is then skipped.
    GameObject* wholeModel = nullptr;
    if (PartVisibilityAlive(registry->modelRoot))
        if (Transform* parent = ZolvaEngine::Transform_get_parent(registry->modelRoot); PartVisibilityAlive(parent))
            wholeModel = PartVisibilityObjectOf(parent);
    if (Renderer* renderer = PartVisibilityRendererOf(target))
    {
        // One drawn part: the framing goes into the next* fields and isHomeFlight is set. Of the
        // target* fields only the camera position is written.
        const ZolvaEngine::Bounds b = PartVisibilityBoundsOf(renderer);
        rig->nextPitch = orbit->HomePitch;
        rig->nextYaw = CameraController_ChooseViewYaw(b, b, name.c_str(), camera, orbit->HomeYaw, 0.0f);
        // Doubling the larger extent gives the part's full width or height, which is scaled by
        // MaxDistance / 6. With extents 2 and 1.5 and MaxDistance 12 the distance is 12 * 2 * 2 /
        // 6 = 8. Depth (z) plays no part.
        rig->nextDistance = orbit->MaxDistance * std::max(b.m_Extents.x, b.m_Extents.y) * 2.0f / 6.0f;
        rig->nextPivot = b.m_Center;
        rig->targetCameraPosition = camera;
        rig->isHomeFlight = true;
    }
    else if (wholeModel != nullptr && ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(target), reinterpret_cast<ZolvaEngine::Object*>(wholeModel)))
    {
        // The whole model needs no measuring: the orbit's home angles and largest distance go
        // straight into the target* fields, and isHomeFlight is cleared.
        rig->targetPivot = {0, 0, 0};
        rig->targetDistance = orbit->MaxDistance;
        rig->targetYaw = orbit->HomeYaw;
        rig->targetPitch = orbit->HomePitch;
        rig->targetCameraPosition = camera;
        rig->isHomeFlight = false;
    }
    else
    {
        // Inverted starting box, so that the first part measured replaces both corners. It must be
        // set before AccumulateBounds, which only ever widens.
        rig->boundsMin = {100, 100, 100};
        rig->boundsMax = {-100, -100, -100};
        PartVisibility_AccumulateBounds(self, ZolvaEngine::GameObject_get_transform(target));
        const ZolvaEngine::Vector3 d = {rig->boundsMax.x - rig->boundsMin.x, rig->boundsMax.y - rig->boundsMin.y, rig->boundsMax.z - rig->boundsMin.z};
        // Centre and distance from the merged box. With x from 2 to 6 and a height of 3, d.x is 4
        // and the pivot's x is 2 + 0.5 * 4 = 4; with MaxDistance 12 the distance is 4 * 12 / 6 =
        // 8, the same scale as for a single part.
        rig->nextPivot = {rig->boundsMin.x + 0.5f * d.x, rig->boundsMin.y + 0.5f * d.y, rig->boundsMin.z + 0.5f * d.z};
        rig->nextDistance = std::max(d.x, d.y) * orbit->MaxDistance / 6.0f;
        rig->nextPitch = orbit->HomePitch;
        // The controller's yaw rule over the group's box: the centre is camera-relative already, so
        // the height is taken as it is and the sides are compared with the pivot; no names.
        const ZolvaEngine::Bounds frame = {rig->nextPivot, {0.5f * d.x, 0.5f * d.y, 0.5f * d.z}};
        rig->nextYaw = CameraController_ChooseViewYaw(frame, frame, nullptr, {controller->pivot.x, 0.0f, controller->pivot.z}, orbit->HomeYaw, 0.0f);
        rig->targetCameraPosition = controller->pivot;
        // Direct framing keeps the present yaw and pitch and changes only distance and pivot,
        // written straight to the target* fields. The flag serves one focus move and is cleared
        // here; otherwise the move uses the next* values set above.
        if (controller->directFraming)
        {
            rig->targetYaw = orbit->Yaw;
            rig->targetPitch = orbit->Pitch;
            rig->targetDistance = rig->nextDistance;
            rig->targetPivot = rig->nextPivot;
            rig->isHomeFlight = false;
            controller->directFraming = false;
        }
        else
            rig->isHomeFlight = true;
    }
    rig->isFlying = true;
    // The start pose is taken from the orbit's present values, so a focus during another move
    // continues from where the view is now.
    rig->startYaw = orbit->Yaw;
    rig->startPitch = orbit->Pitch;
    rig->startDistance = orbit->Distance;
    // If the camera object is gone, the rig keeps the start position and rotation of its previous
    // move.
    if (Transform* cameraTransform = PartVisibilityCameraTransform(controller))
    {
        rig->startCameraPosition = ZolvaEngine::Transform_get_position(cameraTransform);
        rig->startCameraRotation = ZolvaEngine::Transform_get_rotation(cameraTransform);
    }
    rig->startPivot = orbit->Target;
    // Every focus move takes the rig's default length, its leg duration (1 s from Awake).
    rig->duration = rig->legDuration;
    rig->flightLabel = kavrin_string_new(FocusMoveLabel);
    // Comes last, once the start pose, goal, duration and label are all in the rig.
    CameraRig_StartMove(rig);
}

// Generates the public child walks. The instance parameter is unused, since a walk keeps no
// record: ShowChildren adds nothing to shownParts.
#define PART_VISIBILITY_WALK(Name, Op)                                  \
    void PartVisibility_##Name(PartVisibility*, Transform* t)          \
    {                                                                   \
        if (ModelRegistry* registry = PartVisibilityRegistry())         \
            PartVisibilityWalk(registry, PartVisibilityOp::Op, t);      \
    }
PART_VISIBILITY_WALK(HideChildren, Hide)
PART_VISIBILITY_WALK(ShowChildren, Show)
PART_VISIBILITY_WALK(FadeChildren, Fade)
#undef PART_VISIBILITY_WALK

#define PART_VISIBILITY_LINKED(Name, Op)                                 \
    void PartVisibility_##Name(PartVisibility* self, GameObject* member) \
    {                                                                    \
        if (ModelRegistry* registry = PartVisibilityRegistry())          \
            PartVisibilityLinked(self, registry, PartVisibilityOp::Op, member); \
    }
PART_VISIBILITY_LINKED(HideLinked, Hide)
PART_VISIBILITY_LINKED(ShowLinked, ShowLinked)
PART_VISIBILITY_LINKED(FadeLinked, Fade)
#undef PART_VISIBILITY_LINKED

void PartVisibility_ApplyState(GameObject* object, int32_t state)
{
    // Runs without an instance parameter and fetches the shared one only for a registered object,
    // where Show needs the record.
    ModelRegistry* registry = PartVisibilityRegistry();
    if (registry == nullptr || !PartVisibilityAlive(object))
        return;
    // Only 1 and 2 are singled out; 0 and any other value, such as 7, mean Show.
    const PartVisibilityOp op = state == 2 ? PartVisibilityOp::Hide : state == 1 ? PartVisibilityOp::Fade : PartVisibilityOp::Show;
    kavrin::String* key = NameUtil_PartName(reinterpret_cast<ZolvaEngine::Object*>(object));
    // Asked first because the lookup in PartVisibilityChange raises for a key that is not in the
    // table.
    if (LayeredDictionary_ContainsKey(registry->partTable, &key->header))
    {
        PartVisibilityChange(PartVisibility_get_Instance(), key, op);
        return;
    }
    if (Renderer* renderer = PartVisibilityRendererOf(object))
        PartVisibilityApply(registry, op, renderer, object);
    else
        PartVisibilityWalk(registry, op, ZolvaEngine::GameObject_get_transform(object));
}

// A null key gives null here, whereas Hide, Show, Fade and FocusOn raise for it. The stored object
// is returned without a liveness test, so a caller has to check it before use.
GameObject* PartVisibility_ShownPart(PartVisibility* self, kavrin::String* key)
{
    kavrin::Object* found = nullptr;
    return key != nullptr && kavrin::dictionary_detail::TryGetValue(self->shownParts, &key->header, found) ? reinterpret_cast<GameObject*>(found) : nullptr;
}

int32_t PartVisibility_ShownCount(PartVisibility* self) { return kavrin::dictionary_detail::GetCount(self->shownParts); }

// Empties only the record; the parts keep their present look.
void PartVisibility_ClearShown(PartVisibility* self) { kavrin::dictionary_detail::Clear(self->shownParts); }

void PartVisibility_ResetForTests() { StaticInstance_ResetForTests<PartVisibility>(); }
}

using namespace App;

// ApplyState, ShownPart, ShownCount and ResetForTests are plain C++ calls and have no entry in
// this list.
KAVRIN_BEGIN_CLASS(App_PartVisibility, PartVisibility, kAppScriptAssembly, "public class App.PartVisibility")
    KAVRIN_FIELD(shownParts, "public")
    KAVRIN_METHOD(PartVisibility_ctor, "public .ctor()")
    KAVRIN_METHOD(PartVisibility_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(PartVisibility_Hide, "public Hide(key)")
    KAVRIN_METHOD(PartVisibility_Show, "public Show(key)")
    KAVRIN_METHOD(PartVisibility_Fade, "public Fade(key)")
    KAVRIN_METHOD(PartVisibility_FadeAll, "public FadeAll()")
    KAVRIN_METHOD(PartVisibility_FocusOn, "public FocusOn(key)")
    KAVRIN_METHOD(PartVisibility_AccumulateBounds, "public AccumulateBounds(t)")
    KAVRIN_METHOD(PartVisibility_HideChildren, "public HideChildren(t)")
    KAVRIN_METHOD(PartVisibility_ShowChildren, "public ShowChildren(t)")
    KAVRIN_METHOD(PartVisibility_FadeChildren, "public FadeChildren(t)")
    KAVRIN_METHOD(PartVisibility_HideLinked, "public HideLinked(go)")
    KAVRIN_METHOD(PartVisibility_ShowLinked, "public ShowLinked(go)")
    KAVRIN_METHOD(PartVisibility_FadeLinked, "public FadeLinked(go)")
    KAVRIN_METHOD(PartVisibility_FadeRenderer, "public static FadeRenderer(renderer)")
    KAVRIN_METHOD(PartVisibility_ClearShown, "public ClearShown()")
KAVRIN_END_CLASS()
