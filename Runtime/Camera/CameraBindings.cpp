// The script natives of ZolvaEngine.Camera: clip planes, masks, viewport rectangles, the target
// texture, the replacement shader, the main camera, the list of all cameras, physics picking, the
// stand-alone render and the screen conversions. Values travel by reference in the engine's own layouts (Vector2f,
// Vector3f, Rectf, Ray); a null or destroyed camera raises NullReferenceException before anything
// runs.

#include "Runtime/Camera/Camera.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cmath>
#include <vector>

// These functions let scripts read, change and run a native camera. Each instance native resolves
// the script object to its Camera through CameraSelf, forwards the call, and passes plain values
// back directly and structures through a reference. The file-level ScriptingBindingNative objects
// at the end pair every native with the script name it answers to. A replacement shader is only
// stored here, as an instance ID and a tag; it is looked at again when the camera culls, where an
// empty tag becomes tag ID 0.
void Camera::SetReplacementShaderID(InstanceID shader, const core::string& tag)
{
    m_ReplacementShader.SetInstanceID(shader);
    m_ReplacementTag = tag;
}

namespace
{
    // Resolves the native camera behind a script object. The static_cast makes no check of its
    // own, so it relies on the Camera type passed to ScriptingEngineSelf; the instance natives go
    // through here so that they share that one test.
    Camera& CameraSelf(ScriptingObjectPtr self)
    {
        return *static_cast<Camera*>(ScriptingEngineSelf(self, *TypeOf<Camera>()));
    }

    // The position has only two components because a ray needs no depth: the camera picks the near
    // clip distance as the start. The eye value goes through unchanged; a value other than the
    // left or right eye selects the camera's ordinary matrices.
    void Camera_ScreenPointToRay(ScriptingObjectPtr self, Vector2f& position, int32_t eye, Ray& result)
    {
        result = CameraSelf(self).ScreenPointToRay(position, eye);
    }

    // The z of position is the wanted distance in front of the camera, not a depth buffer value.
    // With a perspective projection a z of 0 gives the camera's own position for every pixel.
    void Camera_ScreenToWorldPoint(ScriptingObjectPtr self, Vector3f& position, int32_t eye, Vector3f& result)
    {
        result = CameraSelf(self).ScreenToWorldPoint(position, eye);
    }

    // The camera's optional success flag is not passed on to scripts, so a point that cannot be
    // projected arrives as (0, 0, 0).
    void Camera_WorldToScreenPoint(ScriptingObjectPtr self, Vector3f& position, int32_t eye, Vector3f& result)
    {
        result = CameraSelf(self).WorldToScreenPoint(position, eye);
    }

    // Takes no eye, since this conversion uses nothing but the camera's pixel rectangle; z comes
    // back unchanged.
    void Camera_ScreenToViewportPoint(ScriptingObjectPtr self, Vector3f& position, Vector3f& result)
    {
        result = CameraSelf(self).ScreenToViewportPoint(position);
    }

    float Camera_get_nearClipPlane(ScriptingObjectPtr self) { return CameraSelf(self).GetNear(); }
    float Camera_get_farClipPlane(ScriptingObjectPtr self) { return CameraSelf(self).GetFar(); }
    void Camera_set_nearClipPlane(ScriptingObjectPtr self, float value) { CameraSelf(self).SetNear(value); }
    // Stored as given: the rendering path is resolved (and range-checked) when a render asks.
    void Camera_set_renderingPath(ScriptingObjectPtr self, int32_t path) { CameraSelf(self).SetRenderingPath(path); }
    float Camera_get_depth(ScriptingObjectPtr self) { return CameraSelf(self).GetDepth(); }
    // Scripts see the mask as a signed integer while the camera keeps unsigned bits. The casts
    // keep the bit pattern: a mask with all 32 layers set reads as -1, and writing -1 sets all 32
    // bits again.
    int32_t Camera_get_cullingMask(ScriptingObjectPtr self) { return (int32_t)CameraSelf(self).GetCullingMask(); }
    void Camera_set_cullingMask(ScriptingObjectPtr self, int32_t mask) { CameraSelf(self).SetCullingMask((uint32_t)mask); }
    int32_t Camera_get_eventMask(ScriptingObjectPtr self) { return CameraSelf(self).GetEventMask(); }
    int32_t Camera_get_clearFlags(ScriptingObjectPtr self) { return CameraSelf(self).GetClearFlags(); }

    // Converts both script arguments to native values before the camera is changed. A null shader
    // is stored as kInstanceIDNone and a null tag as an empty string, so null is valid input for
    // either of them.
    void Camera_SetReplacementShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr tag)
    {
        Camera& camera = CameraSelf(self);
        // The wrapper is read only when there is one; the ID is stored in place of a pointer.
        const InstanceID id = shader != nullptr ? GetInstanceIDFromScriptingWrapper(shader) : kInstanceIDNone;
        camera.SetReplacementShaderID(id, tag != nullptr ? ScriptingStringToCoreString(tag) : core::string());
    }

    void Camera_ResetReplacementShader(ScriptingObjectPtr self) { CameraSelf(self).ResetReplacementShaderID(); }

    // The structure is written into memory the caller provides, so the getter returns nothing and
    // result must refer to a complete Rectf.
    void Camera_get_rect(ScriptingObjectPtr self, Rectf& result) { result = CameraSelf(self).GetNormalizedViewportRect(); }
    void Camera_set_rect(ScriptingObjectPtr self, Rectf& rect) { CameraSelf(self).SetNormalizedViewportRect(rect); }
    void Camera_get_pixelRect(ScriptingObjectPtr self, Rectf& result) { result = CameraSelf(self).GetPixelRect(); }
    ScriptingObjectPtr Camera_get_targetTexture(ScriptingObjectPtr self) { return ScriptingWrapperFor(CameraSelf(self).GetTargetTexture()); }
    int32_t Camera_get_targetDisplay(ScriptingObjectPtr self) { return CameraSelf(self).GetTargetDisplay(); }

    // Static on the script side, so there is no self to resolve; the camera comes from
    // FindMainCamera.
    ScriptingObjectPtr Camera_get_main() { return ScriptingWrapperFor(FindMainCamera()); }

    // Renders now, outside the frame's camera loop: a stand-alone render with the viewport taken
    // from the camera, no replacement shader and an empty tag. A render of a camera already
    // rendering is refused by the render itself (warned, or ignored when stand-alone).
    void Camera_Render(ScriptingObjectPtr self) { CameraSelf(self).RenderFromScript(); }

    int32_t Camera_GetAllCamerasCount() { return Camera::GetAllCamerasCount(); }

    // On-screen cameras first, then off-screen ones; never past the array's end. Slots without a
    // camera (a destroyed one still listed) are written as null.
    int32_t Camera_GetAllCamerasImpl(ScriptingArrayPtr cameras)
    {
        // Tested before the length is read, because ScriptingArrayLength needs an array.
        if (cameras == nullptr)
            RaiseArgumentNullException("cam");
        const uint32_t length = ScriptingArrayLength(cameras);
        // Filled with null first, so slots the camera list does not reach are cleared in the
        // script array and keep no old entries. With 3 cameras and an array of 5, slots 3 and 4
        // become null and the result is 3.
        std::vector<Camera*> natives(length, nullptr);
        // An empty array skips the call, as an empty vector has no storage to hand over. The
        // length passed along is the limit that keeps the camera list inside the vector.
        const uint32_t written = length != 0 ? (uint32_t)Camera::GetAllCamerasImpl(natives.data(), (int)length) : 0u;
        for (uint32_t i = 0; i < length; ++i)
            ScriptingArraySetObject(cameras, i, ScriptingWrapperFor(natives[i]));
        // The number of slots the camera list filled, which can be smaller than the array's
        // length.
        return (int32_t)written;
    }

    // The picking raycasts: the camera's own checks and masks, through the physics raycast a
    // physics module installs.
    ScriptingObjectPtr CameraRaycast(Camera& camera, const Ray& ray, float distance, bool twoD)
    {
        // Both variants take the same camera, ray and distance; the flag only selects which
        // physics raycast is asked.
        GameObject* hit = twoD ? CameraScripting::RaycastTry2D(camera, ray, distance, -1) : CameraScripting::RaycastTry(camera, ray, distance, -1);
        // A miss is returned to the script as null.
        return hit != nullptr ? ScriptingWrapperFor(hit) : nullptr;
    }

    ScriptingObjectPtr Camera_RaycastTry(ScriptingObjectPtr self, Ray& ray, float distance, int32_t layerMask)
    {
        return CameraRaycast(CameraSelf(self), ray, distance, false);
    }

    ScriptingObjectPtr Camera_RaycastTry2D(ScriptingObjectPtr self, Ray& ray, float distance, int32_t layerMask)
    {
        return CameraRaycast(CameraSelf(self), ray, distance, true);
    }

    // Six 4-byte floats: origin and direction. Rays cross by reference, so a native type of
    // another size would read or write beyond the script's value.
    static_assert(sizeof(Ray) == 24, "a script Ray is two Vector3 values");
    // Four 4-byte floats; the rectangle natives depend on this size in the same way.
    static_assert(sizeof(Rectf) == 16, "a script Rect is x, y, width, height");

    // Each object below is constructed during static initialisation and ties one script method
    // name to one function. The string has to match the script method exactly, and the function's
    // parameters must match that method's signature. Names ending in _Injected belong to the
    // natives that exchange structures by reference.
    ScriptingBindingNative s_CameraGetNear("ZolvaEngine.Camera::get_nearClipPlane", &Camera_get_nearClipPlane);
    ScriptingBindingNative s_CameraGetFar("ZolvaEngine.Camera::get_farClipPlane", &Camera_get_farClipPlane);
    ScriptingBindingNative s_CameraSetNear("ZolvaEngine.Camera::set_nearClipPlane", &Camera_set_nearClipPlane);
    ScriptingBindingNative s_CameraSetRenderingPath("ZolvaEngine.Camera::set_renderingPath", &Camera_set_renderingPath);
    ScriptingBindingNative s_CameraGetDepth("ZolvaEngine.Camera::get_depth", &Camera_get_depth);
    ScriptingBindingNative s_CameraGetCullingMask("ZolvaEngine.Camera::get_cullingMask", &Camera_get_cullingMask);
    ScriptingBindingNative s_CameraSetCullingMask("ZolvaEngine.Camera::set_cullingMask", &Camera_set_cullingMask);
    ScriptingBindingNative s_CameraGetEventMask("ZolvaEngine.Camera::get_eventMask", &Camera_get_eventMask);
    ScriptingBindingNative s_CameraGetClearFlags("ZolvaEngine.Camera::get_clearFlags", &Camera_get_clearFlags);
    ScriptingBindingNative s_CameraSetReplacement("ZolvaEngine.Camera::SetReplacementShader", &Camera_SetReplacementShader);
    ScriptingBindingNative s_CameraResetReplacement("ZolvaEngine.Camera::ResetReplacementShader", &Camera_ResetReplacementShader);
    ScriptingBindingNative s_CameraGetRect("ZolvaEngine.Camera::get_rect_Injected", &Camera_get_rect);
    ScriptingBindingNative s_CameraSetRect("ZolvaEngine.Camera::set_rect_Injected", &Camera_set_rect);
    ScriptingBindingNative s_CameraGetPixelRect("ZolvaEngine.Camera::get_pixelRect_Injected", &Camera_get_pixelRect);
    ScriptingBindingNative s_CameraGetTargetTexture("ZolvaEngine.Camera::get_targetTexture", &Camera_get_targetTexture);
    ScriptingBindingNative s_CameraGetTargetDisplay("ZolvaEngine.Camera::get_targetDisplay", &Camera_get_targetDisplay);
    ScriptingBindingNative s_CameraGetMain("ZolvaEngine.Camera::get_main", &Camera_get_main);
    ScriptingBindingNative s_CameraGetAllCount("ZolvaEngine.Camera::GetAllCamerasCount", &Camera_GetAllCamerasCount);
    ScriptingBindingNative s_CameraGetAll("ZolvaEngine.Camera::GetAllCamerasImpl", &Camera_GetAllCamerasImpl);
    ScriptingBindingNative s_CameraRaycast("ZolvaEngine.Camera::RaycastTry_Injected", &Camera_RaycastTry);
    ScriptingBindingNative s_CameraRender("ZolvaEngine.Camera::Render", &Camera_Render);
    ScriptingBindingNative s_CameraRaycast2D("ZolvaEngine.Camera::RaycastTry2D_Injected", &Camera_RaycastTry2D);

    // The eye parameter is part of the signature for the first three conversions only; the
    // viewport one is registered without it.
    ScriptingBindingNative s_CameraScreenPointToRay("ZolvaEngine.Camera::ScreenPointToRay_Injected", &Camera_ScreenPointToRay);
    ScriptingBindingNative s_CameraScreenToWorldPoint("ZolvaEngine.Camera::ScreenToWorldPoint_Injected", &Camera_ScreenToWorldPoint);
    ScriptingBindingNative s_CameraWorldToScreenPoint("ZolvaEngine.Camera::WorldToScreenPoint_Injected", &Camera_WorldToScreenPoint);
    ScriptingBindingNative s_CameraScreenToViewportPoint("ZolvaEngine.Camera::ScreenToViewportPoint_Injected",
                                                         &Camera_ScreenToViewportPoint);
}
