#pragma once

// The engine work behind script bindings whose native side is more than a forward: application
// log forwarding, native gradients, game-object creation and AddComponent by System.Type,
// Resources.Load / LoadAll / UnloadUnusedAssets and the build's scene list. The bindings
// themselves (self checks, argument conversion, raising) call these. Main thread unless noted.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>
#include <cstring>

class GameObject;
class Gradient;
class AsyncOperation;
class CullingGroup;
class Object;
struct HPlayable;
struct RTTI;
struct LogMessageInfo;
enum LogType : int;

// ---- application ----

// The plain log entry "External Call: <text>"; nothing is called.
void ApplicationExternalCall(const char* text);
// true: ForwardLogMessageToScripts joins the engine's log callbacks (once); false: it leaves.
// A full callback list logs its error and adds nothing.
void SetScriptLogCallbackDefined(bool defined);
bool IsScriptLogCallbackDefined();
// The log callback: the script method Application.CallLogCallback with (message, stack trace,
// type, main-thread flag), only on threads the runtime knows and while a scripting manager
// exists. An exception of the script method is logged once, not propagated. Any thread.
void ForwardLogMessageToScripts(const LogMessageInfo& entry, LogType type, bool isMainThread);

// ---- gradients ----

// A default gradient (two white, fully opaque keys at both ends) on the engine heap.
Gradient* CreateNativeGradient();
// Null does nothing.
void DestroyNativeGradient(Gradient* gradient);

// ---- game objects ----

// A new game object with a Transform, named by the text or "New Game Object" for null.
GameObject* CreateGameObjectForScript(const char* name);
// Adds a component of the System.Type's class to the game object: a script component for a class
// derived from MonoBehaviour, else the engine type of the class's name. Misuse is logged with the
// game object's instance id; the result is the new component's script object or null.
ScriptingObjectPtr MonoAddComponentWithType(GameObject& gameObject, ScriptingObjectPtr systemType);

// ---- resources ----

// Backslashes become forward slashes; null is the empty path.
core::string NormalizeResourcePath(const char* path);
// The first resource under the path whose script object is of the type, or, for a game object,
// its first component of the type. A component search's exception goes to *exception (result null).
ScriptingObjectPtr ResourcesLoad(const char* path, ScriptingObjectPtr systemType, ScriptingExceptionPtr* exception);
// Every match of the same walk over the resources inside the folder (case-insensitive, one
// trailing separator ignored on either side), as instance ids in walk order.
void ResourcesLoadAll(const char* path, ScriptingObjectPtr systemType, dynamic_array<int32_t>& instanceIDs,
                      ScriptingExceptionPtr* exception);
// Queues a load-resource operation for the normalized path and returns its script ResourceRequest
// (the script side keeps path and type).
ScriptingObjectPtr ResourcesLoadAsync(const char* path);
// Queues an unload-unused-assets operation and returns its script AsyncOperation.
ScriptingObjectPtr ResourcesUnloadUnusedAssets();
// The script object for a new operation of the class (ResourceRequest or AsyncOperation): its
// first field holds the operation, which keeps the script object alive by a strong handle.
ScriptingObjectPtr WrapAsyncOperationForScript(AsyncOperation* operation, ScriptingClassPtr klass);

// ---- scenes ----

// The loaded scene with the handle: its name as a new script string (null when there is none),
// its build index (-1 when there is none).
ScriptingStringPtr GetSceneNameByHandle(int handle);
int GetSceneBuildIndexByHandle(int handle);
// The active scene's handle, 0 when there is none.
int GetActiveSceneHandle();

// ---- the build's scenes ----

int GetSceneCountInBuildSettings();
// Starts the asynchronous load of the scene named (build index -1) or of the build index, and
// returns its script AsyncOperation, null when no load started. *exception is cleared. The
// player's scene loads always activate through the preload queue: mustCompleteNextFrame is not
// a separate path here.
ScriptingObjectPtr LoadSceneAsyncNameIndex(const char* sceneName, int buildIndex, bool additive,
                                           bool mustCompleteNextFrame, ScriptingExceptionPtr* exception);
// The scene path of the build index, "" when there is no such scene.
core::string GetScenePathByBuildIndex(int buildIndex);

// ---- culling groups (null does nothing) ----

void DisposeCullingGroup(CullingGroup* group);
// A group that reached its script finaliser undisposed: the error entry, then the same disposal.
// Any thread.
void CullingGroupFinalizerFailure(CullingGroup* group);

// ---- playables ----

// true for a valid handle, and for the null handle when allowNull; otherwise raises (the null
// handle: ArgumentNullException "The Playable is null."; any other: ArgumentException). Never false.
bool CheckPlayableHandle(const HPlayable& handle, bool allowNull);

// ---- receivers of bindings ----

// The native record of a pointer-holding script object (its first field); a null object or a zero
// field raises ArgumentNullException "_zolva_self".
void* ScriptingPointerFieldOfSelf(ScriptingObjectPtr self);
// A script object whose first field holds the address of its native counterpart (operations,
// handlers): the field read and written as a T*, and the pointer check of the natives.
template<class T>
class ScriptingObjectWithIntPtrField
{
public:
    explicit ScriptingObjectWithIntPtrField(ScriptingObjectPtr object) : m_Object(object) {}

    ScriptingObjectPtr GetScriptingObject() const { return m_Object; }
    // Null for a null object or a zero field.
    T* GetPtr() const
    {
        void* record = nullptr;
        if (m_Object != nullptr)
            std::memcpy(&record, reinterpret_cast<const char*>(m_Object) + kScriptingObjectHeaderSize, sizeof(record));
        return static_cast<T*>(record);
    }
    void SetPtr(T* pointer)
    {
        void* record = pointer;
        std::memcpy(reinterpret_cast<char*>(m_Object) + kScriptingObjectHeaderSize, &record, sizeof(record));
    }
    // The pointer check: ArgumentNullException "_zolva_self" for a null object or a zero field.
    T& GetReference() const { return *static_cast<T*>(ScriptingPointerFieldOfSelf(m_Object)); }

private:
    ScriptingObjectPtr m_Object;
};

template<class T>
T& ScriptingPointerSelf(ScriptingObjectPtr self)
{
    return ScriptingObjectWithIntPtrField<T>(self).GetReference();
}
// The engine object of a script object, of the type; NullReferenceException when null, destroyed
// or of another type.
Object* ScriptingEngineSelf(ScriptingObjectPtr self, const RTTI& type);
