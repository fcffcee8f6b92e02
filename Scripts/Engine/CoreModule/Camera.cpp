// ZolvaEngine.Camera: clip planes, masks, viewport rectangles, point conversions, ray picking, the
// list of all cameras, explicit renders and the three callbacks the native render loop fires.
// Everything but the callbacks and the argument checks is the native's; vectors, rectangles and
// rays cross by address (in-values copied to a local, out-values into zeroed locals).

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Script calls come in through thin wrappers that hand their arguments to extern bindings, each
// named by a full script signature. Wrappers for structs keep the by-address convention out of
// sight, so callers pass and receive plain values. Conversions without an eye call the form with
// one, passing Mono. In the other direction, the FireOn functions read a delegate from the shared
// statics block and invoke it with the camera. GetAllCameras checks the caller's array against the
// current count before the native fills it.
struct CameraCallback
{
    kavrin::corlib::Delegate base;
};

namespace
{
using kavrin::String;

// Holds one delegate slot per render stage, shared by all cameras; a null slot means nobody
// listens. The registration at the end of the file names these fields, so a renamed or added one
// has to change there too.
struct CameraStatics
{
    CameraCallback* onPreCull;
    CameraCallback* onPreRender;
    CameraCallback* onPostRender;
};
CameraStatics* CameraStaticsBlock() { return kavrin::ClassStatics<CameraStatics>(ZolvaEngine_Camera); }

// The signature text and the C++ function type describe the same call and have to change together.
// The _Native suffix marks bindings whose plain name belongs to a wrapper declared in Camera.h;
// setters such as set_nearClipPlane have no wrapper and are registered directly.
KAVRIN_EXTERN(Camera_get_nearClipPlane_Native, "ZolvaEngine.Camera::get_nearClipPlane()", float(Camera*));
KAVRIN_EXTERN(Camera_set_nearClipPlane, "ZolvaEngine.Camera::set_nearClipPlane(System.Single)", void(Camera*, float));
KAVRIN_EXTERN(Camera_get_farClipPlane_Native, "ZolvaEngine.Camera::get_farClipPlane()", float(Camera*));
KAVRIN_EXTERN(Camera_set_renderingPath, "ZolvaEngine.Camera::set_renderingPath(ZolvaEngine.RenderingPath)", void(Camera*, int32_t));
KAVRIN_EXTERN(Camera_get_depth, "ZolvaEngine.Camera::get_depth()", float(Camera*));
KAVRIN_EXTERN(Camera_get_cullingMask_Native, "ZolvaEngine.Camera::get_cullingMask()", int32_t(Camera*));
KAVRIN_EXTERN(Camera_set_cullingMask, "ZolvaEngine.Camera::set_cullingMask(System.Int32)", void(Camera*, int32_t));
KAVRIN_EXTERN(Camera_get_eventMask_Native, "ZolvaEngine.Camera::get_eventMask()", int32_t(Camera*));
KAVRIN_EXTERN(Camera_get_clearFlags_Native, "ZolvaEngine.Camera::get_clearFlags()", int32_t(Camera*));
KAVRIN_EXTERN(Camera_SetReplacementShader, "ZolvaEngine.Camera::SetReplacementShader(ZolvaEngine.Shader,System.String)",
              void(Camera*, Object*, String*));
KAVRIN_EXTERN(Camera_ResetReplacementShader, "ZolvaEngine.Camera::ResetReplacementShader()", void(Camera*));
// The _Injected bindings take structs by reference, matching the & in the signature text. A
// getter's reference is where the result arrives, as the function itself returns void.
KAVRIN_EXTERN(Camera_get_rect_Injected, "ZolvaEngine.Camera::get_rect_Injected(ZolvaEngine.Rect&)", void(Camera*, Rect&));
KAVRIN_EXTERN(Camera_set_rect_Injected, "ZolvaEngine.Camera::set_rect_Injected(ZolvaEngine.Rect&)", void(Camera*, Rect&));
KAVRIN_EXTERN(Camera_get_pixelRect_Injected, "ZolvaEngine.Camera::get_pixelRect_Injected(ZolvaEngine.Rect&)", void(Camera*, Rect&));
KAVRIN_EXTERN(Camera_get_targetTexture_Native, "ZolvaEngine.Camera::get_targetTexture()", Texture*(Camera*));
KAVRIN_EXTERN(Camera_get_targetDisplay_Native, "ZolvaEngine.Camera::get_targetDisplay()", int32_t(Camera*));
// The first vector is the input and the last receives the result; the eye between them crosses by
// value as a 32-bit integer, the enum's underlying type.
KAVRIN_EXTERN(Camera_WorldToScreenPoint_Injected,
              "ZolvaEngine.Camera::WorldToScreenPoint_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Camera/MonoOrStereoscopicEye,ZolvaEngine.Vector3&)",
              void(Camera*, Vector3&, MonoOrStereoscopicEye, Vector3&));
KAVRIN_EXTERN(Camera_ScreenToWorldPoint_Injected,
              "ZolvaEngine.Camera::ScreenToWorldPoint_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Camera/MonoOrStereoscopicEye,ZolvaEngine.Vector3&)",
              void(Camera*, Vector3&, MonoOrStereoscopicEye, Vector3&));
KAVRIN_EXTERN(Camera_ScreenToViewportPoint_Injected,
              "ZolvaEngine.Camera::ScreenToViewportPoint_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Vector3&)", void(Camera*, Vector3&, Vector3&));
// Takes a two-component position, which is why the Vector3 forms have to reduce theirs first.
KAVRIN_EXTERN(Camera_ScreenPointToRay_Injected,
              "ZolvaEngine.Camera::ScreenPointToRay_Injected(ZolvaEngine.Vector2&,ZolvaEngine.Camera/MonoOrStereoscopicEye,ZolvaEngine.Ray&)",
              void(Camera*, Vector2&, MonoOrStereoscopicEye, Ray&));
KAVRIN_EXTERN(Camera_RaycastTry_Injected, "ZolvaEngine.Camera::RaycastTry_Injected(ZolvaEngine.Ray&,System.Single,System.Int32)",
              GameObject*(Camera*, Ray&, float, int32_t));
KAVRIN_EXTERN(Camera_RaycastTry2D_Injected, "ZolvaEngine.Camera::RaycastTry2D_Injected(ZolvaEngine.Ray&,System.Single,System.Int32)",
              GameObject*(Camera*, Ray&, float, int32_t));
// This binding and the two all-cameras ones are static members, so they take no camera argument.
KAVRIN_EXTERN(Camera_get_main, "ZolvaEngine.Camera::get_main()", Camera*());
KAVRIN_EXTERN(Camera_GetAllCamerasCount, "ZolvaEngine.Camera::GetAllCamerasCount()", int32_t());
KAVRIN_EXTERN(Camera_GetAllCamerasImpl, "ZolvaEngine.Camera::GetAllCamerasImpl(ZolvaEngine.Camera[])", int32_t(kavrin::ArrayOf<Camera*>*));
KAVRIN_EXTERN(Camera_Render, "ZolvaEngine.Camera::Render()", void(Camera*));

Rect Camera_get_rect(Camera* self)
{
    // Zeroed first, so the value returned is defined even if the binding writes nothing.
    Rect rect = {};
    Camera_get_rect_Injected(self, rect);
    return rect;
}

void Camera_set_rect(Camera* self, Rect value)
{
    // The binding takes a non-const reference; whatever it might write through it ends in this
    // local and does not reach the caller's rectangle.
    Rect local = value;
    Camera_set_rect_Injected(self, local);
}

Vector3 Camera_WorldToScreenPoint_Eye(Camera* self, Vector3 position, MonoOrStereoscopicEye eye)
{
    // Input and output are separate locals, so writing the result cannot disturb the position
    // while it is still being read.
    Vector3 in = position;
    Vector3 out = {};
    Camera_WorldToScreenPoint_Injected(self, in, eye, out);
    return out;
}

Vector3 Camera_ScreenToWorldPoint_Eye(Camera* self, Vector3 position, MonoOrStereoscopicEye eye)
{
    Vector3 in = position;
    Vector3 out = {};
    Camera_ScreenToWorldPoint_Injected(self, in, eye, out);
    return out;
}

Vector3 Camera_ScreenToWorldPoint(Camera* self, Vector3 position)
{
    // Shares the path of the eye form, so a change to how the vectors cross is made in one place.
    return Camera_ScreenToWorldPoint_Eye(self, position, MonoOrStereoscopicEye::Mono);
}

// Has no eye parameter, unlike the other point conversions, because its binding takes none.
Vector3 Camera_ScreenToViewportPoint(Camera* self, Vector3 position)
{
    Vector3 in = position;
    Vector3 out = {};
    Camera_ScreenToViewportPoint_Injected(self, in, out);
    return out;
}

// All three ScreenPointToRay forms end here: the Vector3 form adds Mono, the Vector3 form with an
// eye cuts the position down to two components, and this one makes the native call.
Ray Camera_ScreenPointToRay_Vector2(Camera* self, Vector2 position, MonoOrStereoscopicEye eye)
{
    Vector2 in = position;
    Ray out = {};
    Camera_ScreenPointToRay_Injected(self, in, eye, out);
    return out;
}

// The 3D forms drop z.
Ray Camera_ScreenPointToRay_Vector3Eye(Camera* self, Vector3 position, MonoOrStereoscopicEye eye)
{
    // A position of (320, 240, 10) goes on as (320, 240), so it gives the same ray as one with z =
    // 0.
    return Camera_ScreenPointToRay_Vector2(self, Vector2{position.x, position.y}, eye);
}

// Fires a callback field when it holds a delegate; what it raises goes back to the native caller,
// which reports it and goes on rendering.
void FireCameraCallback(CameraCallback* callback, Camera* camera)
{
    // A stage without a listener is normal, so null is skipped quietly. The camera is the single
    // argument, matching the void(Camera*) signature the delegate type is registered with.
    if (callback != nullptr)
        kavrin::InvokeDelegate<void>(&callback->base, camera);
}

// The slot is read anew each time the stage fires, so a delegate assigned between two renders is
// picked up by the next one. The pointer is passed by value, so a callback that replaces the slot
// does not change the call already running.
void Camera_FireOnPreCull(Camera* camera) { FireCameraCallback(CameraStaticsBlock()->onPreCull, camera); }
void Camera_FireOnPreRender(Camera* camera) { FireCameraCallback(CameraStaticsBlock()->onPreRender, camera); }
void Camera_FireOnPostRender(Camera* camera) { FireCameraCallback(CameraStaticsBlock()->onPostRender, camera); }
}

// These wrappers sit outside the unnamed namespace because Camera.h declares them for other script
// classes; the bindings they call are visible in this file only.
float Camera_get_nearClipPlane(Camera* self) { return Camera_get_nearClipPlane_Native(self); }
float Camera_get_farClipPlane(Camera* self) { return Camera_get_farClipPlane_Native(self); }
int32_t Camera_get_cullingMask(Camera* self) { return Camera_get_cullingMask_Native(self); }
int32_t Camera_get_eventMask(Camera* self) { return Camera_get_eventMask_Native(self); }
// The flags come back as a plain 32-bit integer, so callers compare numbers rather than enum
// values.
int32_t Camera_get_clearFlags(Camera* self) { return Camera_get_clearFlags_Native(self); }
Texture* Camera_get_targetTexture(Camera* self) { return Camera_get_targetTexture_Native(self); }
int32_t Camera_get_targetDisplay(Camera* self) { return Camera_get_targetDisplay_Native(self); }

// Works like Camera_get_rect, but has external linkage since Camera.h declares it, while get_rect
// stays local to this file.
Rect Camera_get_pixelRect(Camera* self)
{
    Rect rect = {};
    Camera_get_pixelRect_Injected(self, rect);
    return rect;
}

Vector3 Camera_WorldToScreenPoint(Camera* self, Vector3 position)
{
    // The eye form stays private to this file; callers from other files reach it only through this
    // Mono version.
    return Camera_WorldToScreenPoint_Eye(self, position, MonoOrStereoscopicEye::Mono);
}

Ray Camera_ScreenPointToRay_Vector3(Camera* self, Vector3 position)
{
    return Camera_ScreenPointToRay_Vector3Eye(self, position, MonoOrStereoscopicEye::Mono);
}

GameObject* Camera_RaycastTry(Camera* self, Ray ray, float distance, int32_t layerMask)
{
    // The ray is copied so the binding has an address to take; distance and layerMask go through
    // unchanged, with no range check here.
    Ray local = ray;
    return Camera_RaycastTry_Injected(self, local, distance, layerMask);
}

GameObject* Camera_RaycastTry2D(Camera* self, Ray ray, float distance, int32_t layerMask)
{
    Ray local = ray;
    // Same steps as Camera_RaycastTry, differing only in the binding called, so changes to
    // argument passing belong in both.
    return Camera_RaycastTry2D_Injected(self, local, distance, layerMask);
}

int32_t Camera_get_allCamerasCount() { return Camera_GetAllCamerasCount(); }

// Fills an array the caller owns and returns the number the native reports. A null array raises a
// null-reference error and one that is too short raises an argument error, both before the native
// touches it. A longer array is accepted.
int32_t Camera_GetAllCameras(kavrin::ArrayOf<Camera*>* cameras)
{
    // Has to come first, since the next check reads the array's length.
    if (cameras == nullptr)
        kavrin_raise_null_reference();
    // With three cameras, an array of two raises while arrays of three or five pass. Both sides
    // are widened to signed 64 bits so that a difference in width or signedness cannot skew the
    // comparison.
    if ((int64_t)cameras->length < (int64_t)Camera_get_allCamerasCount())
        kavrin_raise_argument("Array needs to contain at least the number of cameras in the scene (Camera.allCamerasCount).", nullptr);
    // Nothing here clears spare slots in a longer array, so callers should go by the returned
    // number and not by the array's length.
    return Camera_GetAllCamerasImpl(cameras);
}
}

using namespace ZolvaEngine;

// These numbers have to match the C++ enum in Camera.h, because the eye reaches the native as its
// bare value.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Camera_MonoOrStereoscopicEye, MonoOrStereoscopicEye, kCoreModuleAssembly,
                   "public enum ZolvaEngine.Camera/MonoOrStereoscopicEye")
    KAVRIN_ENUM_VALUE(Left, 0)
    KAVRIN_ENUM_VALUE(Right, 1)
    KAVRIN_ENUM_VALUE(Mono, 2)
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_Camera_CameraCallback, CameraCallback, kCoreModuleAssembly, "public sealed class ZolvaEngine.Camera/CameraCallback",
                void(Camera*))

KAVRIN_BEGIN_CLASS(ZolvaEngine_Camera, Camera, kCoreModuleAssembly, "public sealed class ZolvaEngine.Camera : ZolvaEngine.Behaviour")
    KAVRIN_STATICS(CameraStatics)
    KAVRIN_STATIC_FIELD(onPreCull, "public static")
    KAVRIN_STATIC_FIELD(onPreRender, "public static")
    KAVRIN_STATIC_FIELD(onPostRender, "public static")
    KAVRIN_METHOD(Camera_get_nearClipPlane, "public get_nearClipPlane()")
    KAVRIN_METHOD(Camera_set_nearClipPlane, "public set_nearClipPlane(value)")
    KAVRIN_METHOD(Camera_get_farClipPlane, "public get_farClipPlane()")
    KAVRIN_METHOD(Camera_set_renderingPath, "public set_renderingPath(value)")
    KAVRIN_METHOD(Camera_get_depth, "public get_depth()")
    KAVRIN_METHOD(Camera_get_cullingMask, "public get_cullingMask()")
    KAVRIN_METHOD(Camera_set_cullingMask, "public set_cullingMask(value)")
    KAVRIN_METHOD(Camera_get_eventMask, "public get_eventMask()")
    KAVRIN_METHOD(Camera_get_clearFlags, "public get_clearFlags()")
    KAVRIN_METHOD(Camera_SetReplacementShader, "public SetReplacementShader(shader, replacementTag)")
    KAVRIN_METHOD(Camera_ResetReplacementShader, "public ResetReplacementShader()")
    KAVRIN_METHOD(Camera_get_rect, "public get_rect()")
    KAVRIN_METHOD(Camera_set_rect, "public set_rect(value)")
    KAVRIN_METHOD(Camera_get_pixelRect, "public get_pixelRect()")
    KAVRIN_METHOD(Camera_get_targetTexture, "public get_targetTexture()")
    KAVRIN_METHOD(Camera_get_targetDisplay, "public get_targetDisplay()")
    KAVRIN_METHOD(Camera_WorldToScreenPoint_Eye, "public WorldToScreenPoint(position, eye)")
    KAVRIN_METHOD(Camera_WorldToScreenPoint, "public WorldToScreenPoint(position)")
    KAVRIN_METHOD(Camera_ScreenToWorldPoint_Eye, "public ScreenToWorldPoint(position, eye)")
    KAVRIN_METHOD(Camera_ScreenToWorldPoint, "public ScreenToWorldPoint(position)")
    KAVRIN_METHOD(Camera_ScreenToViewportPoint, "public ScreenToViewportPoint(position)")
    KAVRIN_METHOD(Camera_ScreenPointToRay_Vector2, "public ScreenPointToRay(pos, eye)")
    KAVRIN_METHOD(Camera_ScreenPointToRay_Vector3Eye, "public ScreenPointToRay(pos3, eye)")
    KAVRIN_METHOD(Camera_ScreenPointToRay_Vector3, "public ScreenPointToRay(pos3)")
    KAVRIN_METHOD(Camera_RaycastTry, "internal RaycastTry(ray, distance, layerMask)")
    KAVRIN_METHOD(Camera_RaycastTry2D, "internal RaycastTry2D(ray, distance, layerMask)")
    KAVRIN_METHOD(Camera_get_main, "public static get_main()")
    KAVRIN_METHOD(Camera_get_allCamerasCount, "public static get_allCamerasCount()")
    KAVRIN_METHOD(Camera_GetAllCamerasCount, "private static GetAllCamerasCount()")
    KAVRIN_METHOD(Camera_GetAllCamerasImpl, "private static GetAllCamerasImpl(cam)")
    KAVRIN_METHOD(Camera_GetAllCameras, "public static GetAllCameras(cameras)")
    KAVRIN_METHOD(Camera_Render, "public Render()")
    KAVRIN_METHOD(Camera_FireOnPreCull, "private static FireOnPreCull(cam)")
    KAVRIN_METHOD(Camera_FireOnPreRender, "private static FireOnPreRender(cam)")
    KAVRIN_METHOD(Camera_FireOnPostRender, "private static FireOnPostRender(cam)")
    KAVRIN_METHOD(Camera_get_rect_Injected, "private get_rect_Injected(out ret)")
    KAVRIN_METHOD(Camera_set_rect_Injected, "private set_rect_Injected(ref value)")
    KAVRIN_METHOD(Camera_get_pixelRect_Injected, "private get_pixelRect_Injected(out ret)")
    KAVRIN_METHOD(Camera_WorldToScreenPoint_Injected, "private WorldToScreenPoint_Injected(ref position, eye, out ret)")
    KAVRIN_METHOD(Camera_ScreenToWorldPoint_Injected, "private ScreenToWorldPoint_Injected(ref position, eye, out ret)")
    KAVRIN_METHOD(Camera_ScreenToViewportPoint_Injected, "private ScreenToViewportPoint_Injected(ref position, out ret)")
    KAVRIN_METHOD(Camera_ScreenPointToRay_Injected, "private ScreenPointToRay_Injected(ref pos, eye, out ret)")
    KAVRIN_METHOD(Camera_RaycastTry_Injected, "private RaycastTry_Injected(ref ray, distance, layerMask)")
    KAVRIN_METHOD(Camera_RaycastTry2D_Injected, "private RaycastTry2D_Injected(ref ray, distance, layerMask)")
KAVRIN_END_CLASS()
