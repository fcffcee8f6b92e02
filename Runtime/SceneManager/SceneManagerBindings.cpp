/*
 * Carries script calls about scenes over to the engine's scene functions and converts values on
 * the way: a scene crosses as its integer handle, names and objects as their script counterparts.
 * The static objects at the end tie script method names to these functions during static
 * initialisation, so nothing here calls the functions directly. Errors reach scripts as exceptions
 * raised from the binding itself.
 */
#include "Runtime/SceneManager/SceneManagerBindings.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/SceneManager/SceneLoading.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

int Scene_GetBuildIndexInternal(int handle)
{
    return GetSceneBuildIndexByHandle(handle);
}

kavrin::String* Scene_GetNameInternal(int handle)
{
    return ToRuntimeString(GetSceneNameByHandle(handle));
}

int SceneManager_get_sceneCountInBuildSettings()
{
    return GetSceneCountInBuildSettings();
}

// The scene comes back through the reference, not as a return value; only its handle field is
// written.
void SceneManager_GetActiveScene_Injected(ScriptingSceneValue& ret)
{
    ret.handle = GetActiveSceneHandle();
}

void Object_DontDestroyOnLoad(ScriptingObjectPtr target)
{
    // Goes from wrapper to instance ID to object. The null test comes first so that no ID is read
    // from a null wrapper; a null wrapper and an ID that yields no object then end in the same
    // exception.
    Object* object = target != nullptr ? PPtrDereference(GetInstanceIDFromScriptingWrapper(target)) : nullptr;
    if (object == nullptr)
        RaiseNullReferenceException();
    DontDestroyOnLoad(object);
}

ScriptingObjectPtr SceneManager_LoadSceneAsyncNameIndexInternal(kavrin::String* sceneName, int32_t buildIndex, bool additive,
                                                              bool mustCompleteNextFrame)
{
    // A null name selects by build index, as an empty one does.
    const core::string name = sceneName != nullptr ? ScriptingStringToCoreString(FromRuntimeString(sceneName)) : core::string();
    // The load hands an exception back through this pointer, which must start as null because the
    // test after the call reads it either way.
    ScriptingExceptionPtr exception = nullptr;
    // The character pointer belongs to the local string and is good only until this function
    // returns.
    ScriptingObjectPtr operation = LoadSceneAsyncNameIndex(name.c_str(), buildIndex, additive, mustCompleteNextFrame, &exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return operation;
}

namespace
{
    // The text before "::" is the full script class name and the text after it the method name.
    ScriptingBindingNative s_LoadSceneAsync("ZolvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
                                            &SceneManager_LoadSceneAsyncNameIndexInternal);
    ScriptingBindingNative s_SceneGetBuildIndex("ZolvaEngine.SceneManagement.Scene::GetBuildIndexInternal", &Scene_GetBuildIndexInternal);
    ScriptingBindingNative s_SceneGetName("ZolvaEngine.SceneManagement.Scene::GetNameInternal", &Scene_GetNameInternal);
    ScriptingBindingNative s_SceneCountInBuild("ZolvaEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings",
                                               &SceneManager_get_sceneCountInBuildSettings);
    ScriptingBindingNative s_GetActiveScene("ZolvaEngine.SceneManagement.SceneManager::GetActiveScene_Injected",
                                            &SceneManager_GetActiveScene_Injected);
    ScriptingBindingNative s_DontDestroyOnLoad("ZolvaEngine.Object::DontDestroyOnLoad", &Object_DontDestroyOnLoad);
}
