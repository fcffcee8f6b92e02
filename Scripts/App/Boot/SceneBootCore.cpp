// The boot loaders' shared core: build-scene checks, the logged single load, the persistent object
// and the recorded host-page calls.

#include "Scripts/App/Boot/SceneBootCore.h"

#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/SceneLoading.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

namespace App
{
namespace
{
// Supplies the scene checks, the load and the host-page calls used by the boot code. Scene access
// goes through a table of three function pointers, which tests can replace, while logging and the
// persistent object use the engine directly. Host-page calls are appended to a shared list and
// logged.
int32_t SceneBootEngineSceneCount() { return ZolvaEngine::SceneCountInBuildSettings(); }
std::string SceneBootEngineScenePath(int32_t buildIndex) { return ZolvaEngine::ScriptText(ZolvaEngine::ScenePathByBuildIndex(buildIndex)); }
// No name is passed, so the build index selects the scene.
void SceneBootEngineLoadSingle(int32_t buildIndex) { ZolvaEngine::LoadSceneByNameOrIndex(nullptr, buildIndex, false, true); }

const SceneBootServices kSceneBootEngineServices = {&SceneBootEngineSceneCount, &SceneBootEngineScenePath, &SceneBootEngineLoadSingle};
// Null means the engine's table is in use.
const SceneBootServices* s_SceneBootServices = nullptr;
std::vector<HostPageCall> s_HostPageCalls;
}

const SceneBootServices& SceneBoot_EngineServices() { return kSceneBootEngineServices; }
const SceneBootServices& SceneBoot_GetServices() { return s_SceneBootServices != nullptr ? *s_SceneBootServices : kSceneBootEngineServices; }
// Only the pointer is kept, so the table must outlive its use; passing null restores the engine's
// table.
void SceneBoot_SetServicesForTests(const SceneBootServices* services) { s_SceneBootServices = services; }

bool SceneBoot_IsLoadable(int32_t buildIndex)
{
    // With two scenes in the build, 0 and 1 are loadable while -1 and 2 are not.
    return buildIndex >= 0 && buildIndex < SceneBoot_GetServices().sceneCount();
}

int32_t SceneBoot_LoadAfterBoot(ZolvaEngine::Object* context, bool alternateToSceneTwo)
{
    const SceneBootServices& services = SceneBoot_GetServices();
    // Scene 1's path is what gets logged and searched for the marker, even when scene 2 ends up
    // being loaded.
    const std::string path = services.scenePath(1);
    const std::string line = kBootLoadLogPrefix + path;
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line.c_str(), context);
    const int32_t target = alternateToSceneTwo && path.find(AlternateSceneMarker) != std::string::npos ? 2 : 1;
    services.loadSingle(target);
    return target;
}

bool SceneBoot_KeepPersistentObject()
{
    // The object is looked up by name; if none is found, nothing is changed and the result is
    // false.
    ZolvaEngine::GameObject* kept = ZolvaEngine::GameObject_Find(kavrin_string_new(PersistentObjectName));
    if (kept == nullptr)
        return false;
    ZolvaEngine::Object_DontDestroyOnLoad(&kept->base);
    return true;
}

void HostPage_Call(const char* function, const std::vector<std::string>& arguments)
{
    s_HostPageCalls.push_back({function, arguments});
    std::string line = std::string("Host page call: ") + function + "(";
    // The separator goes before every argument but the first, so f with "a" and "true" is logged
    // as f(a, true).
    for (size_t i = 0; i < arguments.size(); ++i)
        line += (i == 0 ? "" : ", ") + arguments[i];
    line += ")";
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line.c_str(), nullptr);
}

const std::vector<HostPageCall>& HostPage_GetCalls() { return s_HostPageCalls; }
void HostPage_ResetForTests() { s_HostPageCalls.clear(); }
}
