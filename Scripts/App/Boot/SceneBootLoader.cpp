// App.SceneBootLoader: keeps the persistent object, then loads build scene 1 once it is loadable.

#include "Scripts/App/Boot/SceneBootLoader.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Boot/SceneBootCore.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
bool s_SceneBootDeviceDetected = false;
}

void SceneBootLoader_Start(SceneBootLoader*)
{
    SceneBoot_KeepPersistentObject();
    // The device model (and with it the version check) is known before any screen reads it, once
    // per run.
    if (!s_SceneBootDeviceDetected)
    {
        s_SceneBootDeviceDetected = true;
        DeviceModel_DetectDevice();
    }
}

void SceneBootLoader_ResetForTests() { s_SceneBootDeviceDetected = false; }

void SceneBootLoader_Update(SceneBootLoader* self)
{
    // The load replaces the boot scene, and this component with it.
    if (self->m_LoadAsked)
        return;
    if (SceneBoot_IsLoadable(1))
    {
        self->m_LoadAsked = true;
        SceneBoot_LoadAfterBoot(&self->base.base.base.base, false);
    }
    else if (!self->m_NoStartSceneLogged)
    {
        self->m_NoStartSceneLogged = true;
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, kSceneBootNoStartSceneText, &self->base.base.base.base);
    }
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_SceneBootLoader, SceneBootLoader, kAppScriptAssembly, "public class App.SceneBootLoader : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(m_LoadAsked, "private")
    KAVRIN_FIELD(m_NoStartSceneLogged, "private")
    KAVRIN_METHOD(SceneBootLoader_Start, "private Start()")
    KAVRIN_METHOD(SceneBootLoader_Update, "private Update()")
KAVRIN_END_CLASS()
