// The camera's script callbacks during rendering: ZolvaEngine.Camera's static FireOnPreRender and
// FireOnPostRender (the pre-cull one is the culling's own invoker). Installed as the camera's
// render delegates at start-up; each call is made only while the scripting manager exists, with
// the camera's script object. An exception in a callback is logged and rendering continues.

#include "Runtime/Camera/Camera.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/StaticInitialize.h"

namespace
{
    // The script table's entries of the camera's render callbacks.
    enum
    {
        kCameraScriptFireOnPostRenderEntry = 39,
        kCameraScriptFireOnPreRenderEntry = 41,
    };

    void CameraScriptFire(Camera& camera, int entry)
    {
        if (GetMonoManagerPtr() == nullptr)
            return;
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        ScriptingMethodPtr method = classes != nullptr ? classes->Method(entry) : nullptr;
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.AddObject(ScriptingWrapperFor(&camera));
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    void CameraScriptFireOnPreRender(Camera& camera) { CameraScriptFire(camera, kCameraScriptFireOnPreRenderEntry); }
    void CameraScriptFireOnPostRender(Camera& camera) { CameraScriptFire(camera, kCameraScriptFireOnPostRenderEntry); }

    void InstallCameraScriptCallbacks(void*)
    {
        SetCameraRenderDelegate(0, &CameraScriptFireOnPreRender);
        SetCameraRenderDelegate(1, &CameraScriptFireOnPostRender);
    }

    void RemoveCameraScriptCallbacks(void*)
    {
        SetCameraRenderDelegate(0, nullptr);
        SetCameraRenderDelegate(1, nullptr);
    }

    StaticInitRegistration gCameraScriptCallbacksInit(&InstallCameraScriptCallbacks, &RemoveCameraScriptCallbacks, 0);
}
