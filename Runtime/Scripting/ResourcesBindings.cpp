// The natives of ZolvaEngine.Resources (load by path, all of a folder, asynchronous load, unload
// of unused assets) and ZolvaEngine.SceneManagement.SceneUtility. Paths arrive as script strings;
// the helpers normalize them (backslashes become "/", null is the empty path).

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Scripting/ScriptingArrayConversions.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace
{
    // Null stays null (the helpers look it up as the empty path).
    struct ResourcePathArgument
    {
        // isNull keeps a null script string apart from an empty one, since utf8 is an empty string
        // in both cases.
        explicit ResourcePathArgument(kavrin::String* text)
            : isNull(text == nullptr)
            , utf8(text != nullptr ? ScriptingStringToCoreString(FromRuntimeString(text), kMemTempAlloc) : core::string())
        {
        }
        // The pointer belongs to this object, so the argument must outlive the call that receives
        // it. That is why the natives below hold it in a named local.
        const char* c_str() const { return isNull ? nullptr : utf8.c_str(); }

        bool isNull;
        core::string utf8;
    };

    // A null path is allowed here and goes on to ResourcesLoad as a null pointer, while LoadAll
    // rejects it. A null type raises in both.
    ScriptingObjectPtr Resources_Load(kavrin::String* path, ScriptingObjectPtr systemType)
    {
        if (systemType == nullptr)
            RaiseArgumentNullException("systemTypeInstance");
        // ResourcesLoad reports failure through this variable instead of raising, which lets the
        // native finish its own cleanup first.
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = nullptr;
        {
            // The inner block destroys the temporary path copy before the raise below, so its
            // memory is released without relying on the raise to run destructors.
            const ResourcePathArgument utf8(path);
            result = ResourcesLoad(utf8.c_str(), systemType, &exception);
        }
        if (exception != nullptr)
            ScriptingRaiseException(exception);
        return result;
    }

    ScriptingArrayPtr Resources_LoadAll(kavrin::String* path, ScriptingObjectPtr systemType)
    {
        // The path is tested before the type, so a call with both null reports "path".
        if (path == nullptr)
            RaiseArgumentNullException("path");
        if (systemType == nullptr)
            RaiseArgumentNullException("systemTypeInstance");
        ScriptingExceptionPtr exception = nullptr;
        ScriptingArrayPtr result = nullptr;
        {
            const ResourcePathArgument utf8(path);
            // The ids are only an intermediate form: the array conversion turns each into a script
            // object, and it must finish before this block frees them.
            dynamic_array<InstanceID> ids(kMemTempAlloc);
            ResourcesLoadAll(utf8.c_str(), systemType, ids, &exception);
            // On failure the ids are not converted and result stays null; the exception is raised
            // once the block has ended.
            if (exception == nullptr)
                result = ScriptingObjectArrayFromInstanceIDs(ids);
        }
        if (exception != nullptr)
            ScriptingRaiseException(exception);
        return result;
    }

    // The type stays on the script side, which stores it in the request with the path.
    ScriptingObjectPtr Resources_LoadAsyncInternal(kavrin::String* path, ScriptingObjectPtr)
    {
        const ResourcePathArgument utf8(path);
        return ResourcesLoadAsync(utf8.c_str());
    }

    ScriptingObjectPtr Resources_UnloadUnusedAssets()
    {
        return ResourcesUnloadUnusedAssets();
    }

    kavrin::String* SceneUtility_GetScenePathByBuildIndex(int32_t buildIndex)
    {
        // The c_str() pointer is used within the same full expression, so it remains valid even if
        // the path is returned as a temporary string.
        return ToRuntimeString(ScriptingStringNew(GetScenePathByBuildIndex(buildIndex).c_str()));
    }

    // These objects link themselves into the declared natives when constructed. Each name must
    // match the binding list exactly, or the native is reported as an error and not registered.
    ScriptingBindingNative s_ResourcesLoad("ZolvaEngine.Resources::Load", &Resources_Load);
    ScriptingBindingNative s_ResourcesLoadAll("ZolvaEngine.Resources::LoadAll", &Resources_LoadAll);
    ScriptingBindingNative s_ResourcesLoadAsync("ZolvaEngine.Resources::LoadAsyncInternal", &Resources_LoadAsyncInternal);
    ScriptingBindingNative s_ResourcesUnloadUnused("ZolvaEngine.Resources::UnloadUnusedAssets", &Resources_UnloadUnusedAssets);
    ScriptingBindingNative s_ScenePathByIndex("ZolvaEngine.SceneManagement.SceneUtility::GetScenePathByBuildIndex",
                                              &SceneUtility_GetScenePathByBuildIndex);
}
