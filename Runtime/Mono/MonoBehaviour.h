#pragma once

// MonoBehaviour: the engine component that runs a script class (and, without a game object, the
// engine object behind every ScriptableObject). It takes its class and shared MonoScriptCache from
// its MonoScript, owns the script object through the object's strong handle, and calls the
// script's lifecycle methods (Awake, OnEnable, Start, Update, FixedUpdate, LateUpdate, OnDisable,
// OnDestroy) and engine messages in the order the behaviour managers and the delayed-call manager
// give. Script exceptions are logged with the component's instance id; they never leave here.
// Main thread.

#include "Runtime/BaseClasses/IMGUIInterface.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialization/TransferForward.h"

class AudioCustomFilter;
class MonoScript;
class MonoScriptCache;
struct CoroutineRecord;
struct MessageData;

// The head of a component's coroutine list (newest first).
struct CoroutineListHead
{
    CoroutineRecord* first = nullptr;
};

class MonoBehaviour : public Behaviour
{
    ZOLVA_DECLARE_CLASS(MonoBehaviour, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    // Registers the script message handler and the field-name conversion.
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    bool ScriptInstanceQuery() const override { return true; }
    bool ScriptDataQuery() const override { return true; }
    const char* GetName() const override;
    void SetName(const char* name) override;
    uint32_t GetSupportedMessages() override;
    // WillDestroyComponent: OnDestroy (ScriptableObjects first get OnDisable).
    void GameObjectWillBeDestroyed() override;
    void Deactivate(int deactivateMode) override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // ---- the script ----
    void SetScript(InstanceID scriptID, ScriptingObjectPtr instance = nullptr);
    bool CanUseScript(InstanceID scriptID) const;
    // Only stores the reference (tools that write components without a scripting runtime).
    void SetScriptReference(InstanceID scriptID);
    void SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr instance = nullptr);
    void SetScriptFromClass(ScriptingClassPtr klass, ScriptingObjectPtr instance = nullptr);
    void CopyScriptFrom(MonoBehaviour& other);
    void RebuildScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script);
    void ReleaseScriptInstance();
    void WarnIfScriptMissing();
    void ResetAndAwake(bool awake);
    // OnDisable, OnDisableINTERNAL of a ScriptableObject about to be unloaded.
    void WillUnloadScriptableObject();

    InstanceID GetScriptInstanceID() const { return m_Script.GetInstanceID(); }
    MonoScript* GetScript() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingClassPtr GetClass() const;
    int GetScriptKind() const;
    core::string GetScriptClassName() const;
    core::string GetScriptFullClassNameForMessages() const;
    ScriptingMethodPtr GetMethod(int entry) const;

    // The script object (null when none) and whether it still has its native pointer.
    ScriptingObjectPtr GetInstance() const { return GetCachedScriptingObject(); }
    bool IsInstanceLive() const;

    bool DidAwake() const { return m_DidAwake; }
    bool DidStart() const { return m_DidStart; }
    bool IsDestroying() const { return m_Destroying; }
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool value) { m_UseGUILayout = value; }

    // ---- calls ----
    bool CallMethodInactive(ScriptingMethodPtr method);
    bool CallMethodByName(const char* name);
    ScriptingObjectPtr InvokeMethodWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                                ScriptingExceptionPtr* exception);
    // The method's result started as a coroutine when it is an enumerator; the record or null.
    CoroutineRecord* CallMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument);
    // The start step (Main, then Start, once) and the delayed-call callback that runs it.
    void CallDelayedStartIfNeeded();
    static bool DelayedStart(Object* object, void* userData);
    // "OnRenderObject" after a camera's scene: only with a script object on an active game
    // object, after the start step when it has not run.
    static void InvokeOnRenderObject(MonoBehaviour& behaviour);
    RenderObjectCallbackNode& GetRenderObjectNode() { return m_RenderObjectNode; }
    // The node an enabled component with an "OnGUI" method holds in the GUI's component list.
    GUIBehaviourNode& GetGUINode() { return m_GUINode; }

    // The message registry's handlers.
    static void DeliverMessage(Object* receiver, int messageID, MessageData& data);
    static bool CanHandleMessage(Object* receiver, int messageID, MessageData& data);

    CoroutineListHead& GetCoroutines() { return m_Coroutines; }

    // The audio module's script filter of this component ("OnAudioFilterRead"), made on demand by
    // that module; the module installs the function that deletes it with the component.
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioCustomFilter; }
    void SetAudioCustomFilter(AudioCustomFilter* filter) { m_AudioCustomFilter = filter; }
    typedef void (*AudioCustomFilterDeleter)(AudioCustomFilter* filter);
    static void SetAudioCustomFilterDeleter(AudioCustomFilterDeleter deleter);

private:
    void CallUpdateMethod(int entry);
    // The manager node of a per-frame entry (Update, FixedUpdate, LateUpdate).
    BehaviourListNode& NodeOfEntry(int entry);
    // Clears the per-frame calls the managers keep resolved for this component (the script object
    // and its cache's method), when either is let go. Disabling and deactivation take the
    // component out of the managers, records and cached calls with it; a call is cached only
    // once the component has started.
    void ForgetCachedCalls();
    bool CallWithoutArguments(ScriptingObjectPtr instance, ScriptingMethodPtr method, void* entry);
    void CallAwake();
    void AddToManagerLists();
    void AcquireCache(ScriptingClassPtr klass, MonoScript* script);
    void ReleaseCache();

    PPtr<MonoScript> m_Script;
    core::string m_Name;
    MonoScriptCache* m_ScriptCache;
    CoroutineListHead m_Coroutines;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    RenderObjectCallbackNode m_RenderObjectNode;
    GUIBehaviourNode m_GUINode;
    AudioCustomFilter* m_AudioCustomFilter = nullptr;
    bool m_DidAwake;
    bool m_DidStart;
    bool m_UseGUILayout;
    bool m_Destroying;
};

// Whether the object is a script component (or a ScriptableObject).
bool IsObjectMonoBehaviour(Object* object);

// Installs the script component services the object operations use (getManagedInstance ...).
void InstallMonoBehaviourServices();
// Removes them when they are the installed ones.
void RemoveMonoBehaviourServices();
