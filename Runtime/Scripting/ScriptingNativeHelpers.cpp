/*
 * Does the engine-side work behind script bindings: log forwarding, gradients, adding components,
 * loading resources and scenes, and checking the receivers of calls. Engine objects go back to
 * scripts as wrappers, while gradients and async operations are held as a raw address in the
 * script object's first field, right after the header. Failures reach the caller as a null or
 * default result, often with a log entry, through an exception out-parameter, or through the Raise
 * functions. Those never return, so a caller must release what it holds before it calls a helper
 * that may raise.
 */
#include "Runtime/Scripting/ScriptingNativeHelpers.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingComponentQueries.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"

#include <cstring>

namespace
{
    // Set while this thread runs the script log callback: an entry the callback itself causes
    // (its own logging, its exception) is not forwarded again.
    thread_local bool t_ForwardingLogToScripts = false;

    // Log entries of this unit carry no file, as the script layer's own entries do.
    void LogForObject(const char* message, int line, int mode, int32_t instanceID)
    {
        LogString(message, 0, "", line, mode, instanceID);
    }

    // Bytes outside A to Z pass unchanged, so non-ASCII letters in UTF-8 text must match exactly,
    // case included.
    char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

    size_t WithoutTrailingSeparator(const core::string& path)
    {
        size_t length = path.size();
        // Drops at most one separator: "ui/" gives 2 and "ui//" gives 3. "/" gives 0, which
        // ResourcePathInFolder treats as the folder that holds everything.
        if (length > 0 && path[length - 1] == '/')
            --length;
        return length;
    }

    // The resource path lies in the folder: it is the folder itself or continues it after a
    // separator (ASCII letters compared without case, one trailing separator ignored on either
    // side); the empty folder holds everything. "charactersextra/x" is not in "characters".
    bool ResourcePathInFolder(const core::string& path, const core::string& folder)
    {
        const size_t folderLength = WithoutTrailingSeparator(folder);
        const size_t pathLength = WithoutTrailingSeparator(path);
        // Also keeps the loop below inside the path, which it indexes up to the folder's length.
        if (pathLength < folderLength)
            return false;
        for (size_t i = 0; i < folderLength; ++i)
            if (AsciiLower(path[i]) != AsciiLower(folder[i]))
                return false;
        // The order of the tests matters: path[folderLength] is read only when the path is longer
        // than the folder. For folder "ui", "ui/icon" has '/' at index 2 and passes, while "uix"
        // has 'x' there and fails.
        return folderLength == 0 || pathLength == folderLength || path[folderLength] == '/';
    }

    // One resource entry of the load walk: the object itself when its script object is of the
    // class, else (game objects) its first component of the type. True when the walk must stop
    // for an exception.
    bool MatchResource(const ResourceManager& resources, Object& object, ScriptingClassPtr klass,
                       ScriptingObjectPtr systemType, ScriptingObjectPtr& match, ScriptingExceptionPtr* exception)
    {
        match = nullptr;
        resources.PreloadDependencies(object.GetInstanceID());
        ScriptingObjectPtr wrapper = ScriptingWrapperFor(&object);
        // With a null class the object itself cannot match, and only the component search below
        // remains.
        if (wrapper != nullptr && klass != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
        {
            match = wrapper;
            return false;
        }
        // False with a null match means no hit here, so the caller goes on to its next entry.
        if (!object.Is<GameObject>())
            return false;
        GetComponentsArgs args = {};
        args.gameObject = static_cast<GameObject*>(&object);
        args.type = systemType;
        args.recursive = false;
        // One object and not a collection: ResourcesLoadAll takes the match for a wrapper and asks
        // it for its instance ID.
        args.singleResult = true;
        args.includeInactive = true;
        args.direction = 0;
        args.elementTypeFromSearchType = true;
        ScriptingExceptionPtr searchException = nullptr;
        match = FindComponents(args, &searchException);
        // An exception discards the match and stops the walk even when the caller gave no
        // out-parameter to receive it.
        if (searchException != nullptr)
        {
            match = nullptr;
            if (exception != nullptr)
                *exception = searchException;
            return true;
        }
        return false;
    }
}

// ---- application ----

void ApplicationExternalCall(const char* text)
{
    core::string message = core::string("External Call: ") + (text != nullptr ? text : "");
    LogForObject(message.c_str(), 52, kLogModeLog, 0);
}

void SetScriptLogCallbackDefined(bool defined)
{
    LogCallbackList& callbacks = GlobalCallbacks::Get().logMessage;
    if (defined)
    {
        // Makes repeated calls harmless: defining the callback twice leaves one registration, so a
        // single undefine removes it.
        if (!callbacks.IsRegistered(&ForwardLogMessageToScripts))
            callbacks.Register(&ForwardLogMessageToScripts);
    }
    else
        callbacks.Unregister(&ForwardLogMessageToScripts);
}

bool IsScriptLogCallbackDefined()
{
    return GlobalCallbacks::Get().logMessage.IsRegistered(&ForwardLogMessageToScripts);
}

void ForwardLogMessageToScripts(const LogMessageInfo& entry, LogType type, bool isMainThread)
{
    // Entries are dropped while this thread is already forwarding, while the manager has no
    // answers installed, and on threads not attached to the script runtime, which must not run
    // script code.
    if (t_ForwardingLogToScripts || GetScriptingManagerQueries() == nullptr || !ScriptingThreadIsAttached())
        return;
    // Any thread: the table filled at start-up is only read here.
    CoreScriptingClasses* table = PeekCoreScriptingClasses();
    ScriptingMethodPtr method = table != nullptr ? table->Method(kCoreApplicationCallLogCallback) : nullptr;
    if (method == nullptr)
        return;
    // Set before the strings are made, since building the arguments can log as well. The flag is
    // per thread, so other threads go on forwarding. There is no return between here and the reset
    // at the end; one added there without a reset would silence forwarding on this thread for
    // good.
    t_ForwardingLogToScripts = true;
    ScriptingInvocation invocation(method);
    invocation.AddString(entry.message != nullptr ? entry.message : "");
    invocation.AddString(entry.strippedStackTrace != nullptr ? entry.strippedStackTrace : "");
    invocation.AddInt((int32_t)type);
    invocation.AddBoolean(isMainThread);
    // Invoke would log the exception with sendToCallbacks set, so the logging is taken over below.
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    // The exception's entry is not handed to the log callbacks: that would call the failing
    // script method again.
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, false);
    t_ForwardingLogToScripts = false;
}

// ---- gradients ----

Gradient* CreateNativeGradient()
{
    return new Gradient();
}

void DestroyNativeGradient(Gradient* gradient)
{
    // Null is allowed, as delete ignores it. Gradient_Cleanup depends on that when it runs again
    // on a cleared field.
    delete gradient;
}

namespace
{
    // The script Gradient holds its native record's address in its first field.
    intptr_t Gradient_Init()
    {
        // Ownership passes to the script object here; Gradient_Cleanup is the matching release.
        return reinterpret_cast<intptr_t>(CreateNativeGradient());
    }

    void Gradient_Cleanup(ScriptingObjectPtr self)
    {
        if (self == nullptr)
            RaiseNullReferenceException();
        Gradient* gradient = nullptr;
        char* field = reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize;
        std::memcpy(&gradient, field, sizeof(gradient));
        DestroyNativeGradient(gradient);
        // A second Cleanup (finaliser after Dispose) finds nothing to free.
        std::memset(field, 0, sizeof(gradient));
    }

    ScriptingBindingNative s_GradientInit("ZolvaEngine.Gradient::Init", &Gradient_Init);
    ScriptingBindingNative s_GradientCleanup("ZolvaEngine.Gradient::Cleanup", &Gradient_Cleanup);
}

// ---- game objects ----

GameObject* CreateGameObjectForScript(const char* name)
{
    // Only a null name gets the default; an empty string is used as the name.
    return CreateGameObject(name != nullptr ? name : "New Game Object", "Transform", nullptr);
}

ScriptingObjectPtr MonoAddComponentWithType(GameObject& gameObject, ScriptingObjectPtr systemType)
{
    // Kept for the error at the end, when the game object may already be gone and the reference
    // must not be used.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    ScriptingClassPtr klass = systemType != nullptr ? ScriptingClassFromSystemType(systemType) : nullptr;
    if (klass == nullptr)
    {
        LogForObject("AddComponent asking for invalid type", 54, kLogModeScriptWarning, gameObjectID);
        return nullptr;
    }
    CoreScriptingClasses* table = GetCoreScriptingClasses();
    // Without the class table this is null, and every class then takes the engine-type path below.
    ScriptingClassPtr monoBehaviour = table != nullptr ? table->Class(kCoreMonoBehaviour) : nullptr;
    if (monoBehaviour != nullptr && klass == monoBehaviour)
    {
        LogForObject("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour "
                     "and add it instead.",
                     61, kLogModeError, gameObjectID);
        return nullptr;
    }

    core::string error;
    Zolva::Component* component = nullptr;
    if (monoBehaviour != nullptr && ScriptingClassIsSubclassOf(klass, monoBehaviour))
    {
        // The loaded script asset of the class, or a new one, becomes the component's script.
        FindOrCreateRuntimeScript(klass);
        component = AddComponent(gameObject, TypeOf<MonoBehaviour>(), klass, &error);
    }
    else
    {
        const char* className = ScriptingClassGetName(klass);
        // The engine type is looked up by the script class's name, so the two names must agree; a
        // script class with no engine counterpart ends in the warning below.
        const RTTI* type = GetClassRegistry().FindRTTIByName(className);
        if (type == nullptr)
        {
            core::string message = core::string("AddComponent asking for \"") + className +
                                   "\" which is not a Zolva engine type.";
            LogForObject(message.c_str(), 71, kLogModeScriptWarning, gameObjectID);
            return nullptr;
        }
        component = AddComponent(gameObject, type, nullptr, &error);
    }
    if (component != nullptr)
        return ScriptingWrapperFor(component);
    // If the game object no longer exists, the entry is logged with ID 0 instead of the ID of a
    // dead object.
    if (!error.empty())
        LogForObject(error.c_str(), 97, kLogModeLog, Object::IDToPointer(gameObjectID) != nullptr ? gameObjectID : 0);
    return nullptr;
}

// ---- resources ----

core::string NormalizeResourcePath(const char* path)
{
    // Null becomes the empty path, which ResourcesLoadAll takes as the folder that holds
    // everything. Letter case is kept; "ui\icon" becomes "ui/icon".
    core::string normalized(path != nullptr ? path : "");
    for (size_t i = 0; i < normalized.size(); ++i)
        if (normalized[i] == '\\')
            normalized[i] = '/';
    return normalized;
}

ScriptingObjectPtr ResourcesLoad(const char* path, ScriptingObjectPtr systemType, ScriptingExceptionPtr* exception)
{
    const ResourceManager* resources = GetResourceManager();
    if (resources == nullptr)
        return nullptr;
    ScriptingClassPtr klass = systemType != nullptr ? ScriptingClassFromSystemType(systemType) : nullptr;
    // Several entries may share one path. The first in the range whose object or component fits
    // the type is returned, so a later entry of the right type is still found behind one of
    // another type.
    const ResourceManager::Range range = resources->GetPathRange(NormalizeResourcePath(path));
    for (ResourceManager::Iterator it = range.first; it != range.second; ++it)
    {
        // Before the entry itself: a scriptable object reads its script while it loads.
        resources->PreloadDependencies(it->second.GetInstanceID());
        Object* object = it->second;
        if (object == nullptr)
            continue;
        ScriptingObjectPtr match = nullptr;
        // MatchResource has stored the exception. Neither this function nor ResourcesLoadAll
        // clears the out-parameter, so the caller must set it to null beforehand.
        if (MatchResource(*resources, *object, klass, systemType, match, exception))
            return nullptr;
        if (match != nullptr)
            return match;
    }
    return nullptr;
}

void ResourcesLoadAll(const char* path, ScriptingObjectPtr systemType, dynamic_array<int32_t>& instanceIDs,
                      ScriptingExceptionPtr* exception)
{
    const ResourceManager* resources = GetResourceManager();
    if (resources == nullptr)
        return;
    ScriptingClassPtr klass = systemType != nullptr ? ScriptingClassFromSystemType(systemType) : nullptr;
    const core::string folder = NormalizeResourcePath(path);
    const ResourceManager::Range range = resources->GetAllRange();
    // Found IDs are appended, so the array's earlier content stays, and an exception leaves the
    // IDs gathered up to that point in place.
    for (ResourceManager::Iterator it = range.first; it != range.second; ++it)
    {
        // Tested before the object is touched, so resources outside the folder are not loaded.
        // Subfolders count: "ui" takes both "ui/a" and "ui/b/c".
        if (!ResourcePathInFolder(it->first, folder))
            continue;
        resources->PreloadDependencies(it->second.GetInstanceID());
        Object* object = it->second;
        if (object == nullptr)
            continue;
        ScriptingObjectPtr match = nullptr;
        if (MatchResource(*resources, *object, klass, systemType, match, exception))
            return;
        // When a game object matched through a component, this is the component's ID and not the
        // game object's.
        if (match != nullptr)
            instanceIDs.push_back(GetInstanceIDFromScriptingWrapper(match));
    }
}

ScriptingObjectPtr WrapAsyncOperationForScript(AsyncOperation* operation, ScriptingClassPtr klass)
{
    // Past this test the caller's reference is always used up, either stored in the script object
    // or released, so the caller must not release it again.
    if (operation == nullptr)
        return nullptr;
    // The class must have the pointer field after the header.
    const bool holdsPointer = klass != nullptr && ScriptingClassGetInstanceSize(klass) >= (int)(kScriptingObjectHeaderSize + sizeof(void*));
    ScriptingObjectPtr object = holdsPointer ? ScriptingObjectNew(klass) : nullptr;
    if (object == nullptr)
    {
        // No script object to carry the caller's reference: the operation runs on unwatched.
        operation->Release();
        return nullptr;
    }
    // The script object owns the caller's reference; its finaliser's binding drops it.
    AsyncOperation* stored = operation;
    std::memcpy(reinterpret_cast<char*>(object) + kScriptingObjectHeaderSize, &stored, sizeof(stored));
    // Links the operation back to its script object, after the field is filled, so the object
    // already leads to its operation when the operation learns of it.
    operation->SetScriptingObject(object);
    return object;
}

ScriptingObjectPtr ResourcesLoadAsync(const char* path)
{
    CoreScriptingClasses* table = GetCoreScriptingClasses();
    // The load is created before the class is looked at. Without the class table it still runs,
    // but the script gets null.
    return WrapAsyncOperationForScript(LoadResourceOperation::Create(NormalizeResourcePath(path)),
                                       table != nullptr ? table->Class(kCoreResourceRequest) : nullptr);
}

ScriptingObjectPtr ResourcesUnloadUnusedAssets()
{
    CoreScriptingClasses* table = GetCoreScriptingClasses();
    return WrapAsyncOperationForScript(UnloadUnusedAssetsOperation::Create(true, false),
                                       table != nullptr ? table->Class(kCoreAsyncOperation) : nullptr);
}

// ---- scenes ----

ScriptingStringPtr GetSceneNameByHandle(int handle)
{
    const ZolvaScene* scene = GetSceneManager().GetSceneByHandle(handle);
    // An unknown handle gives a null string, which differs from a scene whose name is empty.
    return scene != nullptr ? ScriptingStringNew(scene->GetName().c_str()) : nullptr;
}

int GetSceneBuildIndexByHandle(int handle)
{
    const ZolvaScene* scene = GetSceneManager().GetSceneByHandle(handle);
    // -1 and not 0 for an unknown handle, because 0 is the index of the first scene in the build.
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

int GetActiveSceneHandle()
{
    const ZolvaScene* scene = GetSceneManager().GetActiveScene();
    return scene != nullptr ? scene->GetHandle() : 0;
}

int GetSceneCountInBuildSettings()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr ? build->GetSceneCount() : 0;
}

core::string GetScenePathByBuildIndex(int buildIndex)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    // Valid indices run from 0 to the scene count minus 1: with three scenes, 2 gives a path and 3
    // gives an empty string. The null test has to come first, as the count is read through the
    // pointer.
    if (build == nullptr || buildIndex < 0 || buildIndex >= build->GetSceneCount())
        return core::string();
    return build->GetScenePathAtIndex(buildIndex);
}

ScriptingObjectPtr LoadSceneAsyncNameIndex(const char* sceneName, int buildIndex, bool additive, bool,
                                           ScriptingExceptionPtr* exception)
{
    // Only cleared here and not set later; a load that cannot start shows as a null result. The
    // unnamed flag parameter has no effect.
    if (exception != nullptr)
        *exception = nullptr;
    const SceneLoadMode mode = additive ? kSceneLoadAdditive : kSceneLoadSingle;
    // Index -1 selects by name, so an empty name with it is reported as the invalid pair it is.
    LoadSceneOperation* operation =
        buildIndex == -1 ? LoadSceneAsyncByName(GetPlayerDataFolder(), core::string(sceneName != nullptr ? sceneName : ""), mode)
                         : LoadSceneAsyncByIndex(GetPlayerDataFolder(), buildIndex, mode);
    CoreScriptingClasses* table = GetCoreScriptingClasses();
    return WrapAsyncOperationForScript(operation, table != nullptr ? table->Class(kCoreAsyncOperation) : nullptr);
}

// ---- culling groups ----

void DisposeCullingGroup(CullingGroup* group)
{
    DestroyCullingGroup(group);
}

void CullingGroupFinalizerFailure(CullingGroup* group)
{
    LogForObject("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely "
                 "result in a crash.",
                 70, kLogModeError, 0);
    // The group is destroyed even after the error, so the pointer must not be used once this
    // returns.
    DisposeCullingGroup(group);
}

// ---- playables ----

bool CheckPlayableHandle(const HPlayable& handle, bool allowNull)
{
    // A valid handle gives true at once. The null handle gives true when allowNull is set and
    // otherwise raises an argument-null exception; any other handle raises an argument exception
    // whatever allowNull says. False is never returned.
    if (IsPlayableHandleValid(handle))
        return true;
    const HPlayable& null = GetNullPlayableHandle();
    // Both fields must equal those of the null handle. One with the same slot but another version
    // counts as invalid, not as null.
    if (handle.slot != null.slot || handle.version != null.version)
        RaiseArgumentException("The Playable is invalid. It has either been Disposed or was never created.");
    if (!allowNull)
        RaiseArgumentNullException("The Playable is null.");
    return true;
}

// ---- receivers of bindings ----

void* ScriptingPointerFieldOfSelf(ScriptingObjectPtr self)
{
    // Starts as null so that a null self and a cleared field end in the same exception; a Gradient
    // after Cleanup has such a field. The result is therefore never null, but it is untyped, and
    // the caller must know which record the class stores.
    void* record = nullptr;
    if (self != nullptr)
        std::memcpy(&record, reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, sizeof(record));
    if (record == nullptr)
        RaiseArgumentNullException(SCRIPTING_SELF_PARAMETER_NAME);
    return record;
}

Object* ScriptingEngineSelf(ScriptingObjectPtr self, const RTTI& type)
{
    // Goes through the instance ID, so a wrapper whose ID no longer finds an object is treated
    // like a null self.
    Object* object = self != nullptr ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(self)) : nullptr;
    // An object of another type raises the same exception, so the caller may cast the result to
    // the class that the type describes.
    if (object == nullptr || !object->IsDerivedFrom(type))
        RaiseNullReferenceException();
    return object;
}
