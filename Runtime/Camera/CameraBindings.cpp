// The script natives of the camera's screen conversions. Values travel by reference in the
// engine's own layouts (Vector2f, Vector3f, Ray); a null or destroyed camera raises
// NullReferenceException before any conversion runs.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"

namespace
{
    Camera& CameraSelf(ScriptingObjectPtr self)
    {
        return *static_cast<Camera*>(ScriptingEngineSelf(self, *TypeOf<Camera>()));
    }

    void Camera_ScreenPointToRay(ScriptingObjectPtr self, Vector2f& position, int32_t eye, Ray& result)
    {
        result = CameraSelf(self).ScreenPointToRay(position, eye);
    }

    void Camera_ScreenToWorldPoint(ScriptingObjectPtr self, Vector3f& position, int32_t eye, Vector3f& result)
    {
        result = CameraSelf(self).ScreenToWorldPoint(position, eye);
    }

    void Camera_WorldToScreenPoint(ScriptingObjectPtr self, Vector3f& position, int32_t eye, Vector3f& result)
    {
        result = CameraSelf(self).WorldToScreenPoint(position, eye);
    }

    void Camera_ScreenToViewportPoint(ScriptingObjectPtr self, Vector3f& position, Vector3f& result)
    {
        result = CameraSelf(self).ScreenToViewportPoint(position);
    }

    static_assert(sizeof(Ray) == 24, "a script Ray is two Vector3 values");

    ScriptingBindingNative s_CameraScreenPointToRay("ZolvaEngine.Camera::ScreenPointToRay_Injected", &Camera_ScreenPointToRay);
    ScriptingBindingNative s_CameraScreenToWorldPoint("ZolvaEngine.Camera::ScreenToWorldPoint_Injected", &Camera_ScreenToWorldPoint);
    ScriptingBindingNative s_CameraWorldToScreenPoint("ZolvaEngine.Camera::WorldToScreenPoint_Injected", &Camera_WorldToScreenPoint);
    ScriptingBindingNative s_CameraScreenToViewportPoint("ZolvaEngine.Camera::ScreenToViewportPoint_Injected",
                                                         &Camera_ScreenToViewportPoint);
}
