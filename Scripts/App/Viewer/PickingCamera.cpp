// App.PickingCamera: the pick render, the one-pixel read and the split of a shared-colour entry.

#include "Scripts/App/Viewer/PickingCamera.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/RenderTexture.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <vector>

// Finds what lies under a tap by drawing the scene with the pick handler's replacement shader and
// reading back one pixel. A pick runs from the camera controller's hook through PickingCamera_Pick
// to PickingCamera_PickFor, which renders twice: the first colour becomes PickKey, and the second
// is taken after the members of a shared-colour entry have put on their own pick materials. The
// handler's TryPick receives both, and its answer ends up in the controller's hit flag.
// ReadTexture is shared state that exists only around a render, so whoever creates it also
// destroys it. The handler, the colour table and the pick materials come through replaceable hooks
// whose defaults ask the selection manager and the model registry.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Renderer);

namespace App
{
namespace
{
KAVRIN_EXTERN(PickingSetReplacementShader, "ZolvaEngine.Camera::SetReplacementShader(ZolvaEngine.Shader,System.String)",
              void(ZolvaEngine::Camera*, ZolvaEngine::Object*, kavrin::String*));
KAVRIN_EXTERN(PickingResetReplacementShader, "ZolvaEngine.Camera::ResetReplacementShader()", void(ZolvaEngine::Camera*));
KAVRIN_EXTERN(PickingSetRenderingPath, "ZolvaEngine.Camera::set_renderingPath(ZolvaEngine.RenderingPath)", void(ZolvaEngine::Camera*, int32_t));
KAVRIN_EXTERN(PickingCameraRender, "ZolvaEngine.Camera::Render()", void(ZolvaEngine::Camera*));
KAVRIN_EXTERN(PickingGetSharedMaterial, "ZolvaEngine.Renderer::GetSharedMaterial()", ZolvaEngine::Material*(ZolvaEngine::Renderer*));
KAVRIN_EXTERN(PickingSetMaterial, "ZolvaEngine.Renderer::SetMaterial(ZolvaEngine.Material)", void(ZolvaEngine::Renderer*, ZolvaEngine::Material*));
KAVRIN_EXTERN(PickingTouchCount, "ZolvaEngine.Input::get_touchCount()", int32_t());

// The camera's rendering paths the pick switches between: vertex-lit (no lights, no shadows, no
// depth texture) for the pick, then back to the player setting.
constexpr int32_t kPickRenderingPathVertexLit = 0;
constexpr int32_t kPickRenderingPathPlayerSetting = -1;
// RGB24: the read-back texture keeps no alpha and no colour-space conversion.
constexpr int32_t kPickTextureFormatRGB24 = 3;

// Looks the method up by name and parameter count only. The callers keep the result in a
// function-local static, so each lookup happens once per process.
kavrin::Method* PickTextureMethod(const char* name, int parameters)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_Texture2D, name, parameters);
}

// Makes a texture of one texel without mip levels, since a pick needs a single pixel. The caller
// owns it and has to hand it to Object_Destroy.
ZolvaEngine::Texture2D* PickNewReadTexture()
{
    static kavrin::Method* ctor = PickTextureMethod(".ctor", 4);
    auto* texture = reinterpret_cast<ZolvaEngine::Texture2D*>(kavrin_object_new(ZolvaEngine_Texture2D));
    kavrin::CallVirtual<void>(ctor, texture, int32_t{1}, int32_t{1}, kPickTextureFormatRGB24, false);
    return texture;
}

// Copies from the render target that is active at the time of the call into texel (0, 0), so it
// has to run after the render and while the wanted target is still active.
void PickReadPixel(ZolvaEngine::Texture2D* texture, ZolvaEngine::Rect source)
{
    static kavrin::Method* readPixels = PickTextureMethod("ReadPixels", 4);
    kavrin::CallVirtual<void>(readPixels, texture, source, int32_t{0}, int32_t{0}, false);
}

// The second false keeps the texture readable; PickFirstPixel reads it afterwards and would fail
// on one given up to the graphics side.
void PickApplyTexture(ZolvaEngine::Texture2D* texture)
{
    static kavrin::Method* apply = PickTextureMethod("Apply", 2);
    kavrin::CallVirtual<void>(apply, texture, false, false);
}

ZolvaEngine::Color PickFirstPixel(ZolvaEngine::Texture2D* texture)
{
    static kavrin::Method* getPixel = PickTextureMethod("GetPixel", 2);
    return kavrin::CallVirtual<ZolvaEngine::Color>(getPixel, texture, int32_t{0}, int32_t{0});
}

// Gives null for a missing or destroyed member and for one without a renderer. The engine's
// equality is used because a destroyed object still has a non-null pointer.
ZolvaEngine::Renderer* PickRendererOf(ZolvaEngine::GameObject* member)
{
    if (ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(member), nullptr))
        return nullptr;
    ZolvaEngine::Component* found = ZolvaEngine::GameObject_GetComponent(member, ZolvaEngine::TypeOf(ZolvaEngine_Renderer));
    if (ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(found), nullptr))
        return nullptr;
    return reinterpret_cast<ZolvaEngine::Renderer*>(found);
}

// The shared-colour entry of key, or null.
ColorSetBuilder* PickSharedEntry(ColorPicker* colors, ZolvaEngine::Vector3 key)
{
    // Null has one meaning for the caller, that there is nothing to split: no colour table, no
    // entry under the key, or an entry that is not a group.
    if (colors == nullptr || colors->table == nullptr)
        return nullptr;
    ColorSet* entry = nullptr;
    if (!ColorPicker_TryFind(colors, key, entry))
        return nullptr;
    return ColorSet_AsGroup(entry);
}

// A null result makes PickFor log its warning and report no hit, so a pick before the selection
// manager exists ends quietly.
kavrin::Object* PickDefaultHandler()
{
    SelectionManager* selection = SelectionManager_get_Instance();
    if (selection == nullptr || ZolvaEngine::Object_op_Equality(SingletonBehaviour_AsObject(selection), nullptr))
        return nullptr;
    return SelectionManager_get_PickHandler(selection);
}

ModelRegistry* PickLiveRegistry()
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (registry == nullptr || ZolvaEngine::Object_op_Equality(SingletonBehaviour_AsObject(registry), nullptr))
        return nullptr;
    return registry;
}

// The picker is tested with isinst rather than simply cast: one of another class counts as no
// colour table, and the pick goes on without splitting shared colours.
ColorPicker* PickDefaultColors()
{
    ModelRegistry* registry = PickLiveRegistry();
    kavrin::Object* picker = registry != nullptr ? ModelRegistry_get_ColorPicker(registry) : nullptr;
    return reinterpret_cast<ColorPicker*>(picker != nullptr ? kavrin_object_isinst(picker, App_ColorPicker) : nullptr);
}

// The pick material of the registry's selectable handle of the key; none for a key the part table
// lacks or for a grouping node.
ZolvaEngine::Material* PickDefaultPickMaterial(kavrin::String* key)
{
    // The table lookup and the selectable test come first because the result of FindPart is
    // dereferenced directly.
    ModelRegistry* registry = PickLiveRegistry();
    if (registry == nullptr || key == nullptr || registry->partTable == nullptr)
        return nullptr;
    kavrin::Object* handle = nullptr;
    if (!LayeredDictionary_TryGetValue(registry->partTable, &key->header, handle))
        return nullptr;
    ComponentPartRef* selectable = PartRef_AsSelectable(reinterpret_cast<PartRef*>(handle));
    return selectable != nullptr ? ModelRegistry_FindPart(registry, key)->pickMaterial : nullptr;
}

PickSelectionHooks PickDefaultHooks()
{
    PickSelectionHooks hooks;
    hooks.handler = &PickDefaultHandler;
    hooks.colors = &PickDefaultColors;
    hooks.pickMaterialOf = &PickDefaultPickMaterial;
    return hooks;
}

// Read afresh for each request, so a hook change takes effect with the next pick. The initialiser
// only stores function addresses and therefore depends on no other static object.
PickSelectionHooks s_PickSelection = PickDefaultHooks();

// Copies the controller's tap into a request so that both renders of a pick read the same pixel
// even if the controller changes meanwhile. The controller must be live; the callers check that
// with PickControllerLive. A null handler or colour table is passed on for PickFor to deal with.
PickRequest PickRequestFromController(CameraController* controller)
{
    PickRequest request;
    request.camera = controller->camera;
    request.tapX = controller->tapX;
    request.tapY = controller->tapY;
    request.tapIgnored = controller->tapIgnored;
    request.handler = s_PickSelection.handler != nullptr ? s_PickSelection.handler() : nullptr;
    request.colors = s_PickSelection.colors != nullptr ? s_PickSelection.colors() : nullptr;
    // With this hook unset the request keeps the default it was constructed with.
    if (s_PickSelection.pickMaterialOf != nullptr)
        request.pickMaterialOf = s_PickSelection.pickMaterialOf;
    return request;
}

// Both tests are needed: the first covers a controller that was never set, the second one the
// engine has already destroyed.
bool PickControllerLive(CameraController* controller)
{
    return controller != nullptr && ZolvaEngine::Object_op_Inequality(SingletonBehaviour_AsObject(controller), nullptr);
}

PickState* PickStateNew()
{
    auto* state = reinterpret_cast<PickState*>(kavrin_object_new(App_PickState));
    state->SavedMaterials = reinterpret_cast<kavrin::List<ZolvaEngine::Material*>*>(kavrin_object_new(List_AppMaterial));
    return state;
}

}

// Replaces the whole set, so an entry left null in hooks does not fall back to its default.
// Without a handler hook, for example, each pick ends in the warning.
void PickingCamera_SetSelectionHooks(const PickSelectionHooks& hooks) { s_PickSelection = hooks; }

PickingCamera* PickingCamera_get_Instance() { return SingletonBehaviour_get_Instance<PickingCamera>(); }

void PickingCamera_Awake(PickingCamera* self)
{
    // An instance the singleton base turns down must not go on to register the hook.
    if (!SingletonBehaviour_Awake(self))
        return;
    // The camera controller picks through the instance when a press lands on the view.
    CameraPickHooks hooks = CameraController_GetPickHooks();
    // Only this entry of the fetched hooks is changed, so the controller's other pick hooks
    // survive the write-back.
    hooks.pick = &PickingCamera_PickInstance;
    CameraController_SetPickHooks(hooks);
}

// The key of the latest pick that got through its first render. An ignored tap or a missing camera
// leaves the previous key in place, and RenderPickFrame does not touch it.
ZolvaEngine::Vector3 PickingCamera_get_PickKey(PickingCamera* self) { return self->PickKey; }

// Answers the zero vector when there is no live instance, so scripts can ask at any time.
ZolvaEngine::Vector3 PickingCamera_get_InstancePickKey()
{
    PickingCamera* instance = PickingCamera_get_Instance();
    if (instance == nullptr || ZolvaEngine::Object_op_Equality(SingletonBehaviour_AsObject(instance), nullptr))
        return ZolvaEngine::Vector3{0, 0, 0};
    return instance->PickKey;
}

// The upper bounds are exclusive. With a width of 1080, x = 1079.5 is inside and gives a rect at
// 1079.5, while x = 1080 is outside and gives the rect at (0, 0). The test is phrased as "inside"
// because comparisons with NaN are false, which sends NaN to the origin as well.
ZolvaEngine::Rect PickingCamera_ReadRect(float x, float y, int32_t width, int32_t height)
{
    // Off the screen (NaN included) the pixel at the origin is read rather than failing.
    const bool inside = x >= 0.0f && x < static_cast<float>(width) && y >= 0.0f && y < static_cast<float>(height);
    if (!inside)
        return ZolvaEngine::Rect{0.0f, 0.0f, 1.0f, 1.0f};
    return ZolvaEngine::Rect{x, y, 1.0f, 1.0f};
}

// Can only clear a hit, never set one: a true hit stays true with 0 or 1 touches and becomes false
// with 2.
bool PickingCamera_HitAfterFrame(bool hit, int32_t touchCount) { return touchCount >= 2 ? false : hit; }

// Renders one frame with the handler's shader and returns the colour at (x, y). The camera must be
// live, the handler non-null and self->ReadTexture already created. The callback, if there is one,
// runs after the pixel is read and before the texture is applied, while the camera still has its
// pick settings.
ZolvaEngine::Color PickingCamera_RenderPickFrameFor(PickingCamera* self, ZolvaEngine::Camera* camera, kavrin::Object* handler, float x, float y,
                                                  const std::function<void()>& callback)
{
    // Asked before the camera is changed, so a handler that raises here leaves nothing to undo.
    ZolvaEngine::Shader* shader = IPickHandler_GetReplacementShader(handler);
    PickingSetReplacementShader(camera, reinterpret_cast<ZolvaEngine::Object*>(shader), kavrin_string_new(kPickReplacementTag));
    PickingSetRenderingPath(camera, kPickRenderingPathVertexLit);
    // A camera that draws into a texture of its own is read from that texture (of its size); the
    // target active before the pick is active again after it.
    auto* target = reinterpret_cast<ZolvaEngine::RenderTexture*>(ZolvaEngine::Camera_get_targetTexture(camera));
    // False for a null or destroyed target. The size then comes from the screen and the active
    // render target is left alone.
    const bool ownTarget = ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(target));
    ZolvaEngine::RenderTexture* previous = ownTarget ? ZolvaEngine::RenderTexture_get_active() : nullptr;
    const int32_t width = ownTarget ? ZolvaEngine::Texture_get_width(&target->base) : ScreenMetrics_Width();
    const int32_t height = ownTarget ? ZolvaEngine::Texture_get_height(&target->base) : ScreenMetrics_Height();
    // Shared by the normal and the raising path, so a setting added for the pick render needs its
    // counterpart here.
    auto restore = [&] {
        if (ownTarget)
            ZolvaEngine::RenderTexture_set_active(previous);
        PickingResetReplacementShader(camera);
        PickingSetRenderingPath(camera, kPickRenderingPathPlayerSetting);
    };
    // The camera draws the model normally again whatever the render or the callback raise.
    try
    {
        PickingCameraRender(camera);
        // The read takes its pixel from the active target, so the camera's own texture has to be
        // made active first; otherwise the pixel would come from whatever was active before.
        if (ownTarget)
            ZolvaEngine::RenderTexture_set_active(target);
        PickReadPixel(self->ReadTexture, PickingCamera_ReadRect(x, y, width, height));
        if (callback)
            callback();
        PickApplyTexture(self->ReadTexture);
    }
    catch (...)
    {
        restore();
        throw;
    }
    restore();
    // Works after the restore because the pixel already sits in the read texture and no longer
    // depends on the render target.
    return PickFirstPixel(self->ReadTexture);
}

// Returns the handler's verdict on the two colours, or false without rendering for an ignored tap,
// a missing camera or a missing handler. If the key has no shared-colour entry, no material
// changes and the second render simply repeats the first.
bool PickingCamera_PickFor(PickingCamera* self, const PickRequest& request)
{
    if (request.tapIgnored)
        return false;
    const bool noCamera = ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(request.camera), nullptr);
    if (noCamera || request.handler == nullptr)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, kPickWithoutCameraMessage, nullptr);
        return false;
    }
    PickState* state = PickStateNew();
    // While this is set, RenderPickFrame takes it that a pick is in progress and uses this texture
    // instead of making its own.
    self->ReadTexture = PickNewReadTexture();
    std::vector<ZolvaEngine::Renderer*> replaced;
    // Back in the same order; the list and the renderers were filled together.
    auto restore = [&] {
        // Entry i of SavedMaterials belongs to replaced[i]. If members A, B and C share a colour
        // and B has no renderer, the lists hold the materials of A and C and the renderers A and
        // C, so index 0 goes back to A and index 1 to C.
        state->RestoreIndex = 0;
        for (ZolvaEngine::Renderer* renderer : replaced)
        {
            PickingSetMaterial(renderer, kavrin::list_detail::GetItem(state->SavedMaterials, state->RestoreIndex));
            state->RestoreIndex += 1;
        }
        replaced.clear();
        ZolvaEngine::Object_Destroy(reinterpret_cast<ZolvaEngine::Object*>(self->ReadTexture));
        // Cleared along with the destruction, so that a later RenderPickFrame creates a texture
        // rather than using a destroyed one.
        self->ReadTexture = nullptr;
    };
    ZolvaEngine::Color second{};
    // A handler or a render that raises leaves no part wearing its pick material.
    try
    {
        const ZolvaEngine::Color first = PickingCamera_RenderPickFrameFor(self, request.camera, request.handler, request.tapX, request.tapY, {});
        // Stored before the second render because the shared-colour lookup needs it. If that
        // render raises, PickKey already holds the new key.
        self->PickKey = ColorPicker_Quantize(first.r, first.g, first.b);
        state->SavedMaterials = reinterpret_cast<kavrin::List<ZolvaEngine::Material*>*>(kavrin_object_new(List_AppMaterial));

        // Each member of a shared-colour entry wears its own pick material for the second render.
        if (ColorSetBuilder* shared = PickSharedEntry(request.colors, self->PickKey))
        {
            ColorSetBuilder_ForEach(shared, [&](ZolvaEngine::GameObject* member) {
                ZolvaEngine::Renderer* renderer = PickRendererOf(member);
                kavrin::String* key = NameUtil_PartName(reinterpret_cast<ZolvaEngine::Object*>(member));
                // A member without a renderer or without a pick material of its own is skipped and
                // keeps the material it wears, so the second render does not tell it apart.
                ZolvaEngine::Material* own = renderer != nullptr && request.pickMaterialOf ? request.pickMaterialOf(key) : nullptr;
                // A copy destroyed under the registry would be worn as nothing and read black.
                if (own == nullptr || !ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(own)))
                    return;
                // Material and renderer are recorded before the swap: afterwards the old material
                // could no longer be read, and a swap that raises is still undone by restore.
                kavrin::list_detail::Add(state->SavedMaterials, PickingGetSharedMaterial(renderer));
                replaced.push_back(renderer);
                PickingSetMaterial(renderer, own);
            });
        }
        // Uses the same tap position as the first render, so the two colours describe the same
        // pixel.
        second = PickingCamera_RenderPickFrameFor(self, request.camera, request.handler, request.tapX, request.tapY, {});
    }
    catch (...)
    {
        restore();
        throw;
    }
    // The model wears its normal materials again before the handler is told, so whatever TryPick
    // does or raises needs no clean-up here.
    restore();
    return IPickHandler_TryPick(request.handler, self->PickKey, second);
}

// Overwrites the controller's hit with the result, including false for an ignored tap. Without a
// live controller there is no flag to write, and only the warning is logged.
void PickingCamera_Pick(PickingCamera* self)
{
    CameraController* controller = CameraController_get_Instance();
    if (!PickControllerLive(controller))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, kPickWithoutCameraMessage, nullptr);
        return;
    }
    controller->hit = PickingCamera_PickFor(self, PickRequestFromController(controller));
}

// The hook carries no arguments, so the instance is looked up on each call. Once it is destroyed
// the call does nothing.
void PickingCamera_PickInstance()
{
    PickingCamera* instance = PickingCamera_get_Instance();
    if (instance != nullptr && ZolvaEngine::Object_op_Inequality(SingletonBehaviour_AsObject(instance), nullptr))
        PickingCamera_Pick(instance);
}

// Renders a single frame at the controller's current tap and returns its colour. Unlike a pick it
// pays no attention to tapIgnored, splits no shared colours and leaves PickKey and hit alone.
// Without a live controller, a camera or a handler the result is a colour with all four channels
// zero.
ZolvaEngine::Color PickingCamera_RenderPickFrame(PickingCamera* self, ZolvaEngine::Events::EventCallback* callback)
{
    CameraController* controller = CameraController_get_Instance();
    if (!PickControllerLive(controller))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, kPickWithoutCameraMessage, nullptr);
        return ZolvaEngine::Color{0, 0, 0, 0};
    }
    const PickRequest request = PickRequestFromController(controller);
    const bool noCamera = ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(request.camera), nullptr);
    if (noCamera || request.handler == nullptr)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, kPickWithoutCameraMessage, nullptr);
        return ZolvaEngine::Color{0, 0, 0, 0};
    }
    // A call from a script brings no texture of a pick in progress: it gets one of its own.
    const bool ownTexture = self->ReadTexture == nullptr;
    if (ownTexture)
        self->ReadTexture = PickNewReadTexture();
    std::function<void()> after;
    // Capturing the bare pointer is enough because the callback runs inside the render call below
    // and the function object does not outlive this method.
    if (callback != nullptr)
        after = [callback] { kavrin::InvokeDelegate<void>(&callback->base); };
    const ZolvaEngine::Color colour = PickingCamera_RenderPickFrameFor(self, request.camera, request.handler, request.tapX, request.tapY, after);
    // A texture that belongs to a pick in progress is left for PickFor, which still needs it and
    // destroys it itself.
    if (ownTexture)
    {
        ZolvaEngine::Object_Destroy(reinterpret_cast<ZolvaEngine::Object*>(self->ReadTexture));
        self->ReadTexture = nullptr;
    }
    return colour;
}

// Runs each frame so that a second finger landing after the pick still cancels the hit. Lifting
// that finger does not bring the hit back; only another pick can set it.
void PickingCamera_Update(PickingCamera*)
{
    CameraController* controller = CameraController_get_Instance();
    if (PickControllerLive(controller))
        controller->hit = PickingCamera_HitAfterFrame(controller->hit, PickingTouchCount());
}

// Puts the default hooks back as well, so hooks installed by one test do not reach the next.
void PickingCamera_ResetForTests()
{
    SingletonBehaviour_ResetForTests<PickingCamera>();
    s_PickSelection = PickDefaultHooks();
}
}

using namespace App;

// In the tables below, the script-side static get_PickKey is bound to
// PickingCamera_get_InstancePickKey, not to the getter that takes self, so scripts get the variant
// that tolerates a missing instance.
KAVRIN_BEGIN_CLASS(App_PickState, PickState, kAppScriptAssembly, "public class App.PickState")
    KAVRIN_FIELD(SavedMaterials, "public System.Collections.Generic.List`1<ZolvaEngine.Material>")
    KAVRIN_FIELD(RestoreIndex, "public int")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_PickingCamera, PickingCamera, kAppScriptAssembly, "public class App.PickingCamera : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(PickKey, "public ZolvaEngine.Vector3")
    KAVRIN_FIELD(ReadTexture, "private ZolvaEngine.Texture2D")
    KAVRIN_METHOD(PickingCamera_Awake, "private Awake()")
    KAVRIN_METHOD(PickingCamera_get_InstancePickKey, "public static get_PickKey()")
    KAVRIN_METHOD(PickingCamera_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(PickingCamera_Pick, "public Pick()")
    KAVRIN_METHOD(PickingCamera_RenderPickFrame, "public RenderPickFrame(callback)")
    KAVRIN_METHOD(PickingCamera_Update, "private Update()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_AppMaterial, ZolvaEngine::Material*, "ZolvaEngine.Material", App::kAppScriptAssembly)
