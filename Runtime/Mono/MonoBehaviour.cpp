/*
 * Ties an engine object to an object of a script class and calls that object's methods. Assigning
 * a script takes a shared method cache and makes or connects the script object; activation links
 * the component into the lists its methods call for and runs Awake and OnEnable, while Start waits
 * for the first pass or delayed call. Frame passes enter through CallUpdateMethod, which records
 * resolved calls so that RunCachedScriptCalls can run neighbours in one loop. A script may destroy
 * its own component during a call, so liveness is tested again between callbacks. A table of
 * service functions offers this to other engine code.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Mono/MonoBehaviourAnimationBinding.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Serialization/ScriptFieldBackends.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>
#include <exception>
#include <cstring>
#include <type_traits>

ZOLVA_IMPLEMENT_CLASS(MonoBehaviour, 114, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)
INSTANTIATE_TEMPLATE_TRANSFER(MonoBehaviour)

namespace
{
// No game object counts as inactive. Scriptable objects have none, which is why AwakeFromLoad
// tests for their kind separately.
bool GameObjectActive(const MonoBehaviour& behaviour)
{
    GameObject* gameObject = behaviour.GetGameObject();
    return gameObject && gameObject->IsActive();
}

ScriptingClassPtr CorlibClass(const char* nameSpace, const char* name)
{
    return ScriptingClassFromName(ScriptingGetCoreLibrary(), nameSpace, name);
}
}

// Starts without a cache, so GetScriptKind gives -1 and GetMethod gives null until a script or
// class is set.
MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Name(kMemString), m_ScriptCache(nullptr), m_UpdateNode(this), m_FixedUpdateNode(this),
      m_LateUpdateNode(this), m_RenderObjectNode(this), m_DidAwake(false), m_DidStart(false), m_UseGUILayout(true), m_Destroying(false)
{
}

namespace
{
// Shared by all components. While it is null the filter's deletion is skipped, so it has to be set
// before a component that holds a filter is cleaned up.
MonoBehaviour::AudioCustomFilterDeleter g_MonoBehaviourAudioFilterDeleter = nullptr;
}

void MonoBehaviour::SetAudioCustomFilterDeleter(AudioCustomFilterDeleter deleter)
{
    g_MonoBehaviourAudioFilterDeleter = deleter;
}

// Normally MainThreadCleanup has already deleted the filter and cleared the pointer, and nothing
// happens here. The null test is what keeps the filter from being deleted twice.
MonoBehaviour::~MonoBehaviour()
{
    if (m_AudioCustomFilter != nullptr && g_MonoBehaviourAudioFilterDeleter != nullptr)
        g_MonoBehaviourAudioFilterDeleter(m_AudioCustomFilter);
    m_AudioCustomFilter = nullptr;
}

void MonoBehaviour::InitializeClass()
{
    // One pair of functions serves every message for this type. CanHandleMessage and
    // DeliverMessage work out the script method from the message ID, so no message needs a handler
    // of its own.
    GetMessageHandler().RegisterGenericHandler(TypeOf<MonoBehaviour>(), &MonoBehaviour::DeliverMessage,
                                               &MonoBehaviour::CanHandleMessage);
    InitializeMonoBehaviourAnimationBinding();
    RenderManager::SetRenderObjectInvoker(&MonoBehaviour::InvokeOnRenderObject);
}

void MonoBehaviour::CleanupClass()
{
    CleanupMonoBehaviourAnimationBinding();
    // An invoker that someone else has installed since then is left in place.
    if (RenderManager::GetRenderObjectInvoker() == &MonoBehaviour::InvokeOnRenderObject)
        RenderManager::SetRenderObjectInvoker(nullptr);
}

void MonoBehaviour::MainThreadCleanup()
{
    m_RenderObjectNode.RemoveFromList();
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    // Coroutine records point back at this component and hold methods of its script, so they are
    // stopped while both the component and its cache are still there.
    StopAllCoroutines(*this);
    // The filter's kit objects must go on the main thread, while the kit still runs.
    if (m_AudioCustomFilter != nullptr && g_MonoBehaviourAudioFilterDeleter != nullptr)
        g_MonoBehaviourAudioFilterDeleter(m_AudioCustomFilter);
    m_AudioCustomFilter = nullptr;
    ReleaseCache();
    Super::MainThreadCleanup();
}

// ---- the script ----

MonoScript* MonoBehaviour::GetScript() const
{
    // Looked up by instance ID on each call, not kept as a pointer. The result is null when the ID
    // leads to no object or to one that is not a MonoScript.
    return dynamic_zolva_cast<MonoScript>(Object::IDToPointer(m_Script.GetInstanceID()));
}

ScriptingClassPtr MonoBehaviour::GetClass() const
{
    return m_ScriptCache ? m_ScriptCache->GetClass() : nullptr;
}

int MonoBehaviour::GetScriptKind() const
{
    return m_ScriptCache ? m_ScriptCache->GetKind() : -1;
}

// Gives null without a script object even if the class has the method. Callers can therefore use
// one null test for both a missing method and a missing object.
ScriptingMethodPtr MonoBehaviour::GetMethod(int entry) const
{
    return m_ScriptCache && GetInstance() ? m_ScriptCache->GetMethod(entry) : nullptr;
}

namespace
{
// The native pointer a script object of an engine object holds (the layout contract: m_CachedPtr
// at byte 16); null once the engine object is gone.
bool HoldsNativeObject(ScriptingObjectPtr instance)
{
    void* cached;
    std::memcpy(&cached, reinterpret_cast<const char*>(instance) + kScriptingCachedPtrOffset, sizeof(cached));
    return cached != nullptr;
}
}

// GetInstance alone is not enough after a script call: the script object can still exist while its
// native pointer has been cleared because the component was destroyed.
bool MonoBehaviour::IsInstanceLive() const
{
    ScriptingObjectPtr instance = GetInstance();
    return instance && HoldsNativeObject(instance);
}

// The script asset's name comes first, then the name of the class in the cache for a component
// that was given only a class, then an empty string.
core::string MonoBehaviour::GetScriptClassName() const
{
    if (MonoScript* script = GetScript())
        return script->GetScriptClassName();
    if (ScriptingClassPtr klass = GetClass())
        return core::string(ScriptingClassGetName(klass), kMemString);
    return core::string(kMemString);
}

core::string MonoBehaviour::GetScriptFullClassNameForMessages() const
{
    if (MonoScript* script = GetScript())
        return script->GetScriptFullClassName();
    if (ScriptingClassPtr klass = GetClass())
    {
        const char* nameSpace = ScriptingClassGetNamespace(klass);
        // Class Player in namespace Game gives "Game.Player". With a null or empty namespace the
        // result is plain "Player", without a leading dot.
        if (nameSpace && *nameSpace)
            return FormatString("%s.%s", nameSpace, ScriptingClassGetName(klass));
        return core::string(ScriptingClassGetName(klass), kMemString);
    }
    return core::string(kMemString);
}

// Keeps the two kinds apart: an object that holds a scriptable object refuses a MonoBehaviour
// script, and any other refuses a ScriptableObject script. An ID that finds no script is accepted,
// so the reference to a missing script is kept. An object with neither a game object nor a script
// accepts both kinds, as nothing has settled its kind yet.
bool MonoBehaviour::CanUseScript(InstanceID scriptID) const
{
    MonoScript* script = dynamic_zolva_cast<MonoScript>(Object::IDToPointer(scriptID));
    if (!script)
        return true;
    const int kind = script->GetScriptKind();
    if (!m_GameObject && m_Script.GetInstanceID() == 0)
        return true;
    if (m_ScriptCache && m_ScriptCache->GetKind() == kScriptClassScriptableObject)
        return kind != kScriptClassMonoBehaviour;
    return kind != kScriptClassScriptableObject;
}

void MonoBehaviour::SetScript(InstanceID scriptID, ScriptingObjectPtr instance)
{
    // The script may come later in the file being read, and a script read in the same load as
    // its component has not had its post-load step yet: it is loaded and resolves its class now,
    // so that the component can make its script object before its fields are read.
    MonoScript* requested = scriptID != 0 ? PPtr<MonoScript>(scriptID).Get() : nullptr;
    if (requested && !requested->GetScriptCache())
        requested->Renew();
    // The same script again leaves the script object alone. Transfer calls this on each read, so
    // reading a component a second time fills the fields of its existing object instead of
    // replacing it.
    if (scriptID == m_Script.GetInstanceID())
    {
        WarnIfScriptMissing();
        return;
    }
    // A script of the wrong kind is stored as 0. GetScript then finds nothing and the class passed
    // on is null, so the old script object goes and the refused class is not instantiated.
    m_Script = PPtr<MonoScript>(CanUseScript(scriptID) ? scriptID : 0);
    MonoScript* script = GetScript();
    SetScriptClass(script ? script->GetClass() : nullptr, instance);
}

// Changes the reference only. The cache and the script object stay as they are, and a later
// SetScript with this same ID takes its early return and builds nothing.
void MonoBehaviour::SetScriptReference(InstanceID scriptID)
{
    m_Script = PPtr<MonoScript>(scriptID);
}

void MonoBehaviour::SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    // A component that is in the managers is taken out around the exchange. The old script object
    // gets its OnDisable while it still exists, and the lists are filled again from the methods of
    // the new class.
    const bool added = IsAddedToManager();
    if (added)
    {
        // RemoveFromManager and AddToManager run script callbacks, so the flag is changed before
        // each of them and those callbacks already meet the new state.
        m_AddedToManager = 0;
        RemoveFromManager();
    }
    RebuildScriptInstance(klass, instance, GetScript());
    if (added)
    {
        m_AddedToManager = 1;
        AddToManager();
    }
}

void MonoBehaviour::SetScriptFromClass(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    // Without a class there is nothing to build. The present script object is kept and only the
    // warning may follow.
    if (!klass)
    {
        WarnIfScriptMissing();
        return;
    }
    // A script asset found for the class is preferred, since it gives the component a reference
    // that can be stored and an execution order. Otherwise the class is used alone and m_Script is
    // not touched.
    if (MonoScript* script = FindValidatedRuntimeScript(klass))
        SetScript(script->GetInstanceID(), instance);
    else
        SetScriptClass(klass, instance);
}

// A source whose script asset cannot be found still hands over its class, so the copy gets a
// script object of the same type.
void MonoBehaviour::CopyScriptFrom(MonoBehaviour& other)
{
    if (other.GetScript())
        SetScript(other.m_Script.GetInstanceID());
    else
        SetScriptFromClass(other.GetClass());
}

void MonoBehaviour::ReleaseScriptInstance()
{
    // The managers' cached calls hold the script object and the cache's method: both go here, and
    // a new object or class (RebuildScriptInstance) only ever follows this.
    ForgetCachedCalls();
    if (HasCachedScriptingObject())
        SetCachedScriptingObject(nullptr);
    ReleaseCache();
}

// Gives back the reference taken in AcquireCache. The pointer is cleared afterwards, so a second
// call, such as cleanup after ReleaseScriptInstance, releases nothing more.
void MonoBehaviour::ReleaseCache()
{
    if (m_ScriptCache)
        m_ScriptCache->Release();
    m_ScriptCache = nullptr;
}

// A script that has resolved its cache decides both class and execution order, and klass is then
// ignored. Otherwise klass is used with order 0. The old cache must have been released before,
// because the pointer is overwritten here without a release.
void MonoBehaviour::AcquireCache(ScriptingClassPtr klass, MonoScript* script)
{
    MonoScriptCache* cache = script && script->GetScriptCache()
                                 ? MonoScriptCache::GetOrCreate(script->GetClass(), this, script->GetExecutionOrder())
                                 : MonoScriptCache::GetOrCreate(klass, this, 0);
    m_ScriptCache = cache;
    cache->Retain();
}

void MonoBehaviour::RebuildScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script)
{
    ReleaseScriptInstance();
    AcquireCache(klass, script);
    const int kind = m_ScriptCache->GetKind();
    const bool valid = kind == kScriptClassMonoBehaviour || kind == kScriptClassScriptableObject;
    // For other kinds the cache is kept but no script object is made. GetInstance then gives null,
    // and the lifecycle and message functions return early on that.
    if (!valid)
    {
        if (IsWorldPlaying())
            WarningStringInstance(ScriptKindErrorMessage(kind, GetScriptFullClassNameForMessages().c_str()), GetInstanceID());
        return;
    }
    // An object that script code has already constructed is only connected. Constructing here as
    // well would leave the component with a different object from the one the script holds.
    if (instance)
    {
        ConnectScriptingWrapper(instance, this);
        return;
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr made = ScriptingObjectNewConnectAndConstruct(m_ScriptCache->GetClass(), this, &exception);
    // A constructor that raised and an object that could not be made are reported separately: the
    // exception is logged whether or not an object came back, and the warning depends on the
    // object alone.
    if (exception)
        LogScriptingException(exception, GetInstanceID(), nullptr, true);
    if (!made && IsWorldPlaying())
        WarningStringInstance(FormatString("The script behaviour '%s' could not be instantiated!",
                                           GetScriptFullClassNameForMessages().c_str()),
                              GetInstanceID());
}

// Silent outside play and whenever the cache has a class, so the callers can call it without
// testing first.
void MonoBehaviour::WarnIfScriptMissing()
{
    if (!IsWorldPlaying() || (m_ScriptCache && m_ScriptCache->GetClass()))
        return;
    // "<null>" stands both for a missing game object and for one with an empty name.
    const char* name = m_GameObject && *m_GameObject->GetName() ? m_GameObject->GetName() : "<null>";
    WarningStringInstance(FormatString("The referenced script on this Behaviour (Game Object '%s') is missing!", name),
                          GetInstanceID());
}

// The engine and script defaults are restored first, so that AwakeFromLoad, which may run the
// script's Awake, sees the reset values.
void MonoBehaviour::ResetAndAwake(bool awake)
{
    Reset();
    SmartReset();
    if (awake)
        AwakeFromLoad(kAwakeFromLoadAfterClone);
}

// A component shares the name of its game object. m_Name counts only for an object without one,
// such as a scriptable object.
const char* MonoBehaviour::GetName() const
{
    return m_GameObject ? m_GameObject->GetName() : m_Name.c_str();
}

// On a component this renames the whole game object and leaves m_Name alone. For an object without
// a game object, null is stored as an empty name.
void MonoBehaviour::SetName(const char* name)
{
    if (m_GameObject)
        m_GameObject->SetName(name);
    else
        m_Name = name ? name : "";
}

void MonoBehaviour::SmartReset()
{
    Super::SmartReset();
    // The script's Reset method runs only outside play. During play, resetting restores the engine
    // side alone.
    if (!IsWorldPlaying())
        CallMethodByName("Reset");
}

// ---- calling script methods ----

namespace
{
// Straight through the method's typed entry, with the same frame and exception boundary as the
// invoke entry: the per-frame calls take no arguments. Inlined into the per-frame path, where
// every call level counts.
// The owner's instance id is read only when the call fails.
[[gnu::always_inline]] inline bool CallTypedEntry(ScriptingObjectPtr instance, ScriptingMethodPtr method, void* entry,
                                                  const Object& owner)
{
    // Room for a value the entry may return. It is not read, as these calls are made for their
    // effect.
    alignas(16) unsigned char result[16];
    try
    {
        // The method's shadow frame, taken down by restoring the depth seen on entry rather than
        // by a decrement: one call's depth update then no longer waits on the previous one's.
        struct Frame
        {
            kavrin::ShadowStack& stack;
            const int depth;
            // stack must be declared before depth, because members are initialised in the order of
            // declaration and depth reads from stack. At depth kMaxShadowFrames or deeper no frame
            // is written, but the depth still rises by one and is restored afterwards, so calls
            // stay balanced however deep they nest.
            explicit Frame(ScriptingMethodPtr key) noexcept : stack(kavrin_t_shadowStack), depth(stack.depth)
            {
                if (depth < kavrin::kMaxShadowFrames)
                    stack.frames[depth] = {key, false};
                stack.depth = depth + 1;
            }
            ~Frame() { stack.depth = depth; }
        } const frame(method);
        // The frame lives inside the try block, so its destructor has already restored the depth
        // when a catch block logs. RunCachedScriptCalls keeps its frame outside the try and has to
        // do that by hand.
        reinterpret_cast<kavrin::CallFn>(entry)(instance, nullptr, result);
        return true;
    }
    catch (const kavrin::ManagedException& thrown)
    {
        LogScriptingException(thrown.exception(), owner.GetInstanceID(), nullptr, true);
        return false;
    }
    catch (const std::exception& failure)
    {
        // Native code under the script method failed: reported, never passed on.
        ErrorStringInstance(FormatString("%s failed in native code: %s", ScriptingMethodGetName(method), failure.what()),
                            owner.GetInstanceID());
        return false;
    }
}

// The script object of a strong handle without leaving this file (the common case of a script
// component); other handles resolve through the handle services.
[[gnu::always_inline]] inline ScriptingObjectPtr QuickInstance(const ScriptingGCHandle& handle)
{
    // -1 marks a handle that holds nothing. That case, a handle of another kind and a strong
    // handle with a null target all go to Resolve.
    if (handle.GetHandle() != -1 && handle.GetKind() == kScriptingGCHandleStrong && handle.m_Target != nullptr)
        return handle.m_Target;
    return handle.Resolve();
}
}

namespace
{
// GCC otherwise keeps the record's byte offset as a second counter beside the index and, short
// of registers kept across the call, spills it: every component then pays a store and reload on
// the loop's critical path. Clang has no such option and no such spill.
#if defined(__GNUC__) && !defined(__clang__)
#define ZOLVA_KEEP_INDEX_ONLY [[gnu::optimize("no-ivopts")]]
#else
#define ZOLVA_KEEP_INDEX_ONLY
#endif

// The pass's calls of started components of one class whose calls are cached in their records,
// neighbours in one loop: per component, one check that the script object still holds this
// component (a load of memory the script method reads anyway, so a script object disconnected
// behind the component's back is never called) and the typed entry. The method and entry are the
// site's, read once for the run. A script exception is logged and the loop goes on.
ZOLVA_KEEP_INDEX_ONLY size_t RunCachedScriptCalls(const BaseBehaviourManager::CallSite& site, dynamic_array<BaseBehaviourManager::Record>& records,
                            size_t index, size_t count)
{
    // The site's key is the method that CallUpdateMethod passed to CacheCall, stored as an untyped
    // pointer.
    const ScriptingMethodPtr method = static_cast<ScriptingMethodPtr>(const_cast<void*>(site.key));
    // Every call is of the same method and leaves the shadow stack at the depth it found, and
    // nothing between two calls reads the stack: the method's frame is pushed once for the run.
    // Only the logging of a failure may reuse the slot; it is written again after.
    struct RunFrame
    {
        kavrin::ShadowStack& stack;
        const int depth;
        // Null when the stack is already at its limit. Push then writes no entry, but the depth is
        // still counted and restored.
        kavrin::ShadowStack::Entry* const slot;
        const ScriptingMethodPtr key;
        explicit RunFrame(ScriptingMethodPtr method) noexcept
            : stack(kavrin_t_shadowStack), depth(stack.depth),
              slot(depth < kavrin::kMaxShadowFrames ? &stack.frames[depth] : nullptr), key(method)
        {
            Push();
        }
        void Push() noexcept
        {
            if (slot != nullptr)
                *slot = {key, false};
            stack.depth = depth + 1;
        }
        void Pop() noexcept { stack.depth = depth; }
        ~RunFrame() { Pop(); }
    } frame(method);
    for (; index < count; ++index)
    {
        // The script objects lie apart on the heap: the one a few calls ahead is asked for now.
        if (index + BaseBehaviourManager::kPrefetchDistance < count)
            __builtin_prefetch(records[index + BaseBehaviourManager::kPrefetchDistance].target);
        BaseBehaviourManager::Record& record = records[index];
        // Sites are compared by address. The run ends at the first record that belongs to another
        // method or has no cached call, and the returned index tells the caller where to go on.
        if (record.site != &site)
            break;
        ScriptingObjectPtr instance = static_cast<ScriptingObjectPtr>(record.target);
        Behaviour* owner = record.owner;
        void* native;
        std::memcpy(&native, reinterpret_cast<const char*>(instance) + kScriptingCachedPtrOffset, sizeof(native));
        // The owner is converted to Object* first, since the address of a base part can differ
        // from that of the whole object and the script object holds the native pointer untyped.
        if (native != static_cast<Object*>(owner))
        {
            // Clearing the site takes the record out of the cached path. The index is not
            // advanced, so the caller gets this very record back as the first one not called.
            record.site = nullptr;
            break;
        }
        alignas(16) unsigned char result[16];
        try
        {
            // Through the site, not a copy: one register less to keep across the call.
            reinterpret_cast<kavrin::CallFn>(site.entry)(instance, nullptr, result);
        }
        catch (const kavrin::ManagedException& thrown)
        {
            // The frame outlives the try block, so nothing has unwound it here. It is taken down
            // for the logging, which may run script code in the same slot, and written again
            // before the next component is called.
            frame.Pop();
            LogScriptingException(thrown.exception(), owner->GetInstanceID(), nullptr, true);
            frame.Push();
        }
        catch (const std::exception& failure)
        {
            frame.Pop();
            ErrorStringInstance(FormatString("%s failed in native code: %s", ScriptingMethodGetName(method), failure.what()),
                                owner->GetInstanceID());
            frame.Push();
        }
    }
    // Equals count when the whole run was called, otherwise the position of the first record that
    // was not. With index 4 and count 10, a foreign record at 7 means that 4, 5 and 6 were called
    // and 7 is returned.
    return index;
}
#undef ZOLVA_KEEP_INDEX_ONLY
}

// Every entry other than fixed and late update maps to the update node, so only the three
// per-frame entries may be passed.
BehaviourListNode& MonoBehaviour::NodeOfEntry(int entry)
{
    return entry == kMethodFixedUpdate ? m_FixedUpdateNode : entry == kMethodLateUpdate ? m_LateUpdateNode : m_UpdateNode;
}

// A node without a manager is in no pass and has no record to clear.
void MonoBehaviour::ForgetCachedCalls()
{
    for (BehaviourListNode* node : {&m_UpdateNode, &m_FixedUpdateNode, &m_LateUpdateNode})
        if (node->manager != nullptr)
            node->manager->ForgetCachedCall(*node);
}

bool MonoBehaviour::CallWithoutArguments(ScriptingObjectPtr instance, ScriptingMethodPtr method, void* entry)
{
    return CallTypedEntry(instance, method, entry, *this);
}

// Tests neither the enabled state nor the game object's activity, which is what lets Awake,
// OnDisable and OnDestroy run on inactive components. False means that the call raised or that
// there was no object or method to call, so a caller that cares about the difference tests the
// method first, as CallAwake does.
bool MonoBehaviour::CallMethodInactive(ScriptingMethodPtr method)
{
    ScriptingObjectPtr instance = GetInstance();
    if (!instance || !method)
        return false;
    // An instance method without parameters is called straight through its typed entry. Static
    // methods, methods with parameters and methods without such an entry take the general
    // invocation below.
    if (ScriptingMethodGetArgumentCount(method) == 0 && ScriptingMethodIsInstance(method))
        if (void* call = reinterpret_cast<void*>(kavrin_method_get_call(method)))
            return CallWithoutArguments(instance, method, call);
    ScriptingInvocation invocation(instance, method);
    invocation.contextInstanceID = GetInstanceID();
    invocation.AdjustArgumentCount();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

// The result says whether the method was found, not whether it succeeded: a method that raised
// still gives true. Only a version without parameters is looked for.
bool MonoBehaviour::CallMethodByName(const char* name)
{
    ScriptingClassPtr klass = GetClass();
    if (!klass || !name || !GetInstance())
        return false;
    ScriptingMethodPtr method = ScriptingClassFindMethod(klass, name, 0, kMethodSearchAny);
    if (!method)
        return false;
    CallMethodInactive(method);
    return true;
}

// Calls a method with at most one argument, matching the argument to the parameter in steps: the
// same value type is passed directly, int, float and double are converted among each other, and a
// fitting reference is passed as it is. What is left goes to the script layer's reflection. A null
// result can mean a void method, an exception or a call that was refused.
ScriptingObjectPtr MonoBehaviour::InvokeMethodWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                                           ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr instance = GetInstance();
    ScriptingInvocation invocation(instance, method);
    invocation.contextInstanceID = GetInstanceID();
    // The exception goes back to the caller, and CallMethodOrCoroutine logs it. Logging here too
    // would report it twice.
    invocation.logException = false;
    const int count = ScriptingMethodGetArgumentCount(method);
    // A method without parameters is called even if an argument was given; the argument is
    // dropped.
    if (count == 0)
        return invocation.Invoke(exception);
    // A missing argument is an error for a method that has a parameter, and so is a method with
    // two or more. Both are reported with the number of parameters needed and nothing is called.
    if (count >= 2 || !argument)
    {
        core::string head = FormatString("Failed to call function %s of class %s\n", ScriptingMethodGetName(method),
                                         GetScriptClassName().c_str());
        ErrorStringInstance(head + FormatString(argument ? "Calling function %s with 1 parameter but the function requires %d."
                                                         : "Calling function %s with no parameters but the function requires %d.",
                                                ScriptingMethodGetName(method), count),
                            GetInstanceID());
        return nullptr;
    }

    ScriptingClassPtr parameter = ScriptingClassFromType(ScriptingMethodGetNthArgumentType(method, 0));
    ScriptingClassPtr given = ScriptingObjectGetClass(argument);
    // Converted numeric values live here for the call.
    double doubleValue = 0.0;
    float floatValue = 0.0f;
    int32_t intValue = 0;
    bool converted = false;
    if (parameter == given && ScriptingClassIsValueType(parameter))
    {
        invocation.AddStruct(ScriptingObjectUnbox(argument));
        converted = true;
    }
    else if (parameter && ScriptingClassIsValueType(parameter))
    {
        ScriptingClassPtr singleClass = CorlibClass("System", "Single");
        ScriptingClassPtr doubleClass = CorlibClass("System", "Double");
        ScriptingClassPtr intClass = CorlibClass("System", "Int32");
        const void* data = ScriptingObjectUnbox(argument);
        // Reads the boxed number as a double, which holds each float and 32-bit int exactly. Any
        // other type, such as a 64-bit integer, gives false, and the call then falls through to
        // InvokeMember.
        auto read = [&](double& out) {
            if (given == singleClass) { out = *static_cast<const float*>(data); return true; }
            if (given == doubleClass) { out = *static_cast<const double*>(data); return true; }
            if (given == intClass) { out = *static_cast<const int32_t*>(data); return true; }
            return false;
        };
        double value = 0.0;
        if (parameter == doubleClass && given != doubleClass && read(value))
        {
            doubleValue = value;
            invocation.AddStruct(&doubleValue);
            converted = true;
        }
        else if (parameter == singleClass && given != singleClass && read(value))
        {
            floatValue = (float)value;
            invocation.AddStruct(&floatValue);
            converted = true;
        }
        else if (parameter == intClass && (given == singleClass || given == doubleClass) && read(value))
        {
            // Truncates toward zero, so 3.9 becomes 3 and -3.9 becomes -3. NaN, infinity and
            // values too large, such as 3e9, become 0, because casting them to int32_t would be
            // undefined in C++.
            intValue = std::isfinite(value) && std::fabs(value) < 2147483648.0 ? (int32_t)std::trunc(value) : 0;
            invocation.AddStruct(&intValue);
            converted = true;
        }
    }
    else if (parameter && (parameter == CorlibClass("System", "Object") || ScriptingClassIsSubclassOf(given, parameter)))
    {
        // A parameter of type System.Object takes any argument, boxed numbers included. Otherwise
        // the argument's class has to derive from the parameter's.
        invocation.AddObject(argument);
        converted = true;
    }
    if (converted)
        return invocation.Invoke(exception);

    // The script layer's reflection performs the call it cannot be given directly.
    ScriptingClassPtr setup = GetCoreModuleClass("SetupCoroutine");
    ScriptingMethodPtr invokeMember = setup ? ScriptingClassFindMethod(setup, "InvokeMember", 3, kMethodSearchStaticOnly) : nullptr;
    if (!invokeMember)
        return nullptr;
    ScriptingInvocation member(invokeMember);
    member.contextInstanceID = GetInstanceID();
    member.logException = false;
    member.AddObject(instance);
    member.AddString(ScriptingMethodGetName(method));
    member.AddObject(argument);
    return member.Invoke(exception);
}

// Returns a record only for a coroutine that is still waiting after its first step. A plain
// method, an exception and a coroutine that ended at once all give null.
CoroutineRecord* MonoBehaviour::CallMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeMethodWithArgument(method, argument, &exception);
    if (exception)
    {
        LogScriptingException(exception, GetInstanceID(), nullptr, true);
        return nullptr;
    }
    if (result && MethodReturnsEnumerator(method))
    {
        CoroutineRecord* record = nullptr;
        TryCreateAndRunCoroutine(*this, result, method, &record);
        return record;
    }
    return nullptr;
}

// ---- lifecycle ----

void MonoBehaviour::CallAwake()
{
    // Set before any script code runs, so that an Awake which leads back to activation, for
    // example by switching its own game object, does not run a second time.
    m_DidAwake = true;
    if (ScriptingMethodPtr internalAwake = GetMethod(kMethodInternalAwake))
        CallMethodInactive(internalAwake);
    ScriptingMethodPtr awake = GetMethod(kMethodAwake);
    if (!awake)
        return;
    // A component whose Awake raised is switched off, so that it is not updated half set up. One
    // that destroyed itself in Awake is no longer touched.
    if (!CallMethodInactive(awake) && IsInstanceLive())
        SetEnabled(false);
}

void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_GameObject)
        m_GameObject->UpdateSupportedMessages();
    // Without a script object, as with a missing script, only the engine part is woken.
    if (!GetInstance())
    {
        Super::AwakeFromLoad(mode);
        return;
    }
    const bool active = GameObjectActive(*this);
    if ((mode & 16) && active)
        if (ScriptingMethodPtr method = GetMethod(kMethodOnDidApplyAnimationProperties))
            CallMethodInactive(method);
    // For an enabled component on an active object Awake is not called here: AddToManager does it,
    // followed by OnEnable.
    if (GetEnabled() && active)
    {
        Super::AwakeFromLoad(mode);
        return;
    }
    // Read before CallAwake changes the flag, since the OnEnable step below needs to know whether
    // this was the first time.
    const bool hadAwoken = m_DidAwake;
    const bool scriptable = GetScriptKind() == kScriptClassScriptableObject;
    // A disabled component on an active object gets Awake now but no OnEnable. On an inactive
    // object it gets neither yet. A scriptable object gets both, whatever the activity, because it
    // has no game object.
    if (!hadAwoken && (active || scriptable))
    {
        CallAwake();
        // Awake may have destroyed this object, in which case the base class must not go on with
        // it.
        if (!IsInstanceLive())
            return;
    }
    if (!hadAwoken && scriptable)
    {
        CallMethodInactive(GetMethod(kMethodOnEnable));
        if (!IsInstanceLive())
            return;
    }
    Super::AwakeFromLoad(mode);
}

void MonoBehaviour::AddToManager()
{
    if (!GetInstance())
        return;
    // Start is scheduled as a delayed call only if the class has one of the two start methods. A
    // frame pass or render callback that comes first runs it instead, and the delayed call then
    // finds m_DidStart set and does nothing.
    if (GetMethod(kMethodCoroutineStart) || GetMethod(kMethodCoroutineMain))
        if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
            manager->CallDelayed(&MonoBehaviour::DelayedStart, GetInstanceID(), nullptr, nullptr,
                                 DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate |
                                     DelayedCallManager::kRunStartupFrame,
                                 -10.0f);
    // The lists are filled before Awake and OnEnable run, so a script that disables itself in
    // either has nodes in place for RemoveFromManager to take out again.
    AddToManagerLists();
    if (!m_DidAwake)
    {
        CallAwake();
        // Awake may have destroyed or disabled the component, and then OnEnable must not follow.
        if (!IsInstanceLive() || !GetEnabled())
            return;
    }
    if (ScriptingMethodPtr onEnable = GetMethod(kMethodOnEnable))
    {
        // Awake can also have deactivated the game object without touching the component's own
        // enabled flag, so activity is tested apart from GetEnabled.
        if (GameObjectActive(*this))
            CallMethodInactive(onEnable);
        if (!IsInstanceLive() || !GetEnabled())
            return;
    }
}

namespace
{
// The GUI list calls this with the owner that AddToManagerLists stored, always a MonoBehaviour, so
// the cast is exact. False when there is no GUI module or no state for this component.
bool MonoBehaviourCallOnGUI(void* owner, int32_t layoutType, int32_t skinMode, int32_t displayIndex)
{
    MonoBehaviour& self = *static_cast<MonoBehaviour*>(owner);
    IIMGUI* gui = GetIMGUIInterface();
    ComponentGUIState* state = gui != nullptr ? gui->GetComponentGUIState(self.GetInstanceID()) : nullptr;
    if (state == nullptr)
        return false;
    return gui->CallOnGUI(displayIndex, *state, layoutType, skinMode, self.GetInstance(), self.GetMethod(kMethodOnGUI), self.GetInstanceID());
}

ComponentGUIState* MonoBehaviourGUIState(void* owner)
{
    IIMGUI* gui = GetIMGUIInterface();
    return gui != nullptr ? gui->GetComponentGUIState(static_cast<MonoBehaviour*>(owner)->GetInstanceID()) : nullptr;
}
}

// Joins only the lists whose method the class has, so a script without Update costs nothing in the
// update pass. The execution order comes from the cache and is 0 without one.
void MonoBehaviour::AddToManagerLists()
{
    const int order = m_ScriptCache ? m_ScriptCache->GetExecutionOrder() : 0;
    // The per-frame call reads the script object: the passes prefetch it ahead of the call.
    const void* instance = GetInstance();
    if (GetMethod(kMethodUpdate))
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order, instance);
    if (GetMethod(kMethodFixedUpdate))
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order, instance);
    if (GetMethod(kMethodLateUpdate))
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order, instance);
    if (GetMethod(kMethodOnRenderObject))
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->AddOnRenderObjectCallback(m_RenderObjectNode);
    // The node is filled only while it is in no list, so the fields of a linked node are not
    // rewritten under the GUI module.
    if (GetMethod(kMethodOnGUI) && !m_GUINode.IsInList())
        if (IIMGUI* gui = GetIMGUIInterface())
        {
            m_GUINode.owner = this;
            m_GUINode.instanceID = GetInstanceID();
            m_GUINode.displayMask = gui->GetGUITargetMask(GetClass());
            m_GUINode.usesLayout = m_UseGUILayout;
            m_GUINode.call = &MonoBehaviourCallOnGUI;
            m_GUINode.state = &MonoBehaviourGUIState;
            gui->AddGUIBehaviour(m_GUINode);
        }
}

// All nodes leave their lists before any script code runs, so a pass cannot reach the component
// while OnDisable is at work. A component that never had Awake gets no OnDisable either.
void MonoBehaviour::RemoveFromManager()
{
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    if (!GetInstance())
        return;
    if (m_DidAwake && IsInstanceLive())
        CallMethodInactive(GetMethod(kMethodOnDisable));
    // Liveness is tested again because the OnDisable just called may have destroyed the component.
    if (m_DidAwake && IsInstanceLive())
        CallMethodInactive(GetMethod(kMethodOnDisableInternal));
    // The function and the null arguments must be those given to CallDelayed in AddToManager. If
    // Start had not run yet, m_DidStart is still false and the next activation schedules it again.
    if (IsInstanceLive() && (GetMethod(kMethodCoroutineStart) || GetMethod(kMethodCoroutineMain)))
        if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
            manager->CancelCallDelayed(GetInstanceID(), &MonoBehaviour::DelayedStart, nullptr, nullptr);
}

void MonoBehaviour::InvokeOnRenderObject(MonoBehaviour& behaviour)
{
    if (!behaviour.GetInstance() || !GameObjectActive(behaviour))
        return;
    // Start comes before the first render callback even if no update pass has reached the
    // component. It can destroy the component, hence the test that follows.
    behaviour.CallDelayedStartIfNeeded();
    if (behaviour.IsInstanceLive())
        behaviour.CallMethodInactive(behaviour.GetMethod(kMethodOnRenderObject));
}

void MonoBehaviour::CallDelayedStartIfNeeded()
{
    if (m_DidStart)
        return;
    // Set before the calls, so a start method that leads back here does not start the script
    // twice.
    m_DidStart = true;
    if (ScriptingMethodPtr main = GetMethod(kMethodCoroutineMain))
        CallMethodOrCoroutine(main, nullptr);
    // With both methods present, Main runs first. If it destroyed the component, Start is left
    // out.
    if (ScriptingMethodPtr start = GetMethod(kMethodCoroutineStart))
        if (IsInstanceLive())
            CallMethodOrCoroutine(start, nullptr);
}

// Shares the signature of delayed calls, so the object is checked to be a MonoBehaviour that still
// has a script object. It does nothing when Start has already run.
bool MonoBehaviour::DelayedStart(Object* object, void*)
{
    if (MonoBehaviour* behaviour = dynamic_zolva_cast<MonoBehaviour>(object))
        if (behaviour->GetInstance())
            behaviour->CallDelayedStartIfNeeded();
    return true;
}

void MonoBehaviour::CallUpdateMethod(int entry)
{
    // The per-frame path of a started component: every test reads memory the call needs anyway
    // (the component, its script object, the game object's cached activity, the shared cache).
    if (m_DidStart)
    {
        ScriptingObjectPtr instance = QuickInstance(GetScriptingHandle());
        GameObject* gameObject = GetGameObject();
        if (instance == nullptr || !HoldsNativeObject(instance) || gameObject == nullptr)
            return;
        const uint8_t active = gameObject->GetActiveCacheInternal();
        // 0 means inactive and 1 active. Any other cached value is undecided, and only then is
        // IsActive asked.
        if (active == 0 || (active != 1 && !gameObject->IsActive()))
            return;
        ScriptingMethodPtr method = m_ScriptCache->GetMethod(entry);
        if (method == nullptr)
            return;
        if (void* call = m_ScriptCache->GetDirectCall(entry))
        {
            // Resolved: from the next pass on, the manager calls the entry from the record until
            // a change of state clears it.
            BehaviourListNode& node = NodeOfEntry(entry);
            // Recorded before the call and not after it: if the method disables or destroys the
            // component, that change clears the record, whereas recording afterwards would bring
            // back a call that is no longer valid.
            if (node.manager != nullptr && HoldsNativeObject(instance))
                node.manager->CacheCall(node, &RunCachedScriptCalls, instance, method, call);
            CallTypedEntry(instance, method, call, *this);
        }
        else
            CallMethodInactive(method);
        return;
    }

    ScriptingObjectPtr instance = GetInstance();
    if (!instance)
        return;
    // The first pass runs Start and then the frame method at once. It records nothing, so the
    // direct call is cached in the second pass at the earliest and used from the third.
    CallDelayedStartIfNeeded();
    // Fetched again, since the start step may have given the component another script object or
    // none.
    instance = GetInstance();
    if (!instance)
        return;
    // The start step may have destroyed the component or deactivated its game object.
    if (!HoldsNativeObject(instance) || !GameObjectActive(*this))
        return;
    if (ScriptingMethodPtr method = m_ScriptCache->GetMethod(entry))
    {
        if (void* call = m_ScriptCache->GetDirectCall(entry))
            CallWithoutArguments(instance, method, call);
        else
            CallMethodInactive(method);
    }
}

void MonoBehaviour::Update()
{
    CallUpdateMethod(kMethodUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    CallUpdateMethod(kMethodFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    CallUpdateMethod(kMethodLateUpdate);
}

// Coroutines end here. RemoveFromManager does not stop them, so leaving the managers is not by
// itself the end of a coroutine.
void MonoBehaviour::Deactivate(int deactivateMode)
{
    StopAllCoroutines(*this);
    Super::Deactivate(deactivateMode);
}

void MonoBehaviour::GameObjectWillBeDestroyed()
{
    // Script code run from here may try to destroy the same game object again. The second entry is
    // reported and ignored, so OnDestroy is not called twice.
    if (m_Destroying)
    {
        ErrorStringInstance("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour",
                            GetInstanceID());
        return;
    }
    m_Destroying = true;
    // A script that never had Awake gets no OnDestroy.
    if (!GetInstance() || !m_DidAwake)
        return;
    // For a scriptable object the OnDisable calls are made here, before OnDestroy. A component
    // receives them from RemoveFromManager.
    if (GetScriptKind() == kScriptClassScriptableObject)
    {
        CallMethodInactive(GetMethod(kMethodOnDisable));
        if (IsInstanceLive())
            CallMethodInactive(GetMethod(kMethodOnDisableInternal));
    }
    if (IsInstanceLive())
        CallMethodInactive(GetMethod(kMethodOnDestroy));
}

// Does nothing for components. For a scriptable object it gives the OnDisable calls only, without
// OnDestroy and without marking the object as being destroyed.
void MonoBehaviour::WillUnloadScriptableObject()
{
    if (!GetInstance() || GetScriptKind() != kScriptClassScriptableObject)
        return;
    CallMethodInactive(GetMethod(kMethodOnDisable));
    if (IsInstanceLive())
        CallMethodInactive(GetMethod(kMethodOnDisableInternal));
}

// ---- engine messages ----

uint32_t MonoBehaviour::GetSupportedMessages()
{
    return GetInstance() && m_ScriptCache ? m_ScriptCache->GetSupportedMessages() : 0;
}

// Message methods follow the fixed lifecycle entries in the cache, so message ID 3 is entry
// kMessageMethodCount + 3. The data plays no part in the answer.
bool MonoBehaviour::CanHandleMessage(Object* receiver, int messageID, MessageData&)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    return behaviour->GetInstance() && behaviour->GetMethod(kMessageMethodCount + messageID);
}

void MonoBehaviour::DeliverMessage(Object* receiver, int messageID, MessageData& data)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    ScriptingObjectPtr instance = behaviour->GetInstance();
    ScriptingMethodPtr method = behaviour->GetMethod(kMessageMethodCount + messageID);
    if (!instance || !method)
        return;
    const MessageIdentifierList& messages = GetMessageIdentifiers();
    if ((size_t)messageID >= messages.size())
        return;
    const MessageIdentifier& message = *messages[(size_t)messageID];
    // Only messages that carry this option skip disabled components; the others reach them as
    // well.
    if ((message.options & MessageIdentifier::kDontSendToDisabled) && !behaviour->GetEnabled())
        return;

    ScriptingInvocation invocation(instance, method);
    invocation.contextInstanceID = behaviour->GetInstanceID();
    int32_t intValue = 0;
    float floatValue = 0.0f;
    bool boolValue = false;
    // The data is passed only to a method with exactly one parameter. A handler declared without
    // parameters is still called, just without the data.
    if (data.type && ScriptingMethodGetArgumentCount(method) == 1)
    {
        const char* typeName = data.type->className;
        if (std::strcmp(typeName, "int") == 0)
        {
            intValue = data.GetInt();
            invocation.AddStruct(&intValue);
        }
        else if (std::strcmp(typeName, "float") == 0)
        {
            floatValue = data.GetFloat();
            invocation.AddStruct(&floatValue);
        }
        else if (std::strcmp(typeName, "bool") == 0)
        {
            boolValue = data.GetBool();
            invocation.AddStruct(&boolValue);
        }
        else if (data.scriptingObjectData || std::strcmp(message.messageName, "OnControllerColliderHit") == 0)
        {
            // An object whose class does not fit the parameter is reported and the method is not
            // called, since a typed parameter must not receive a foreign object. A null value
            // passes the test and arrives as null.
            ScriptingClassPtr parameter = ScriptingClassFromType(ScriptingMethodGetNthArgumentType(method, 0));
            ScriptingObjectPtr value = data.scriptingObjectData;
            if (value && parameter && !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(value), parameter))
            {
                ErrorStringInstance(FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                                 ScriptingMethodGetName(method), ScriptingClassGetName(parameter),
                                                 ScriptingClassGetName(ScriptingObjectGetClass(value))),
                                    behaviour->GetInstanceID());
                return;
            }
            invocation.AddObject(value);
        }
        else
            invocation.AddObject(ScriptingWrapperFor(data.GetPointer<Object>()));
    }
    invocation.AdjustArgumentCount();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // A message handler may be a coroutine. Its first step runs now, and no record is asked for
    // because the sender has no use for one.
    if (result && !exception && MethodReturnsEnumerator(method))
        TryCreateAndRunCoroutine(*behaviour, result, nullptr, nullptr);
}

bool IsObjectMonoBehaviour(Object* object)
{
    return object && object->Is<MonoBehaviour>();
}

// ---- serialization ----

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The reference is read into a local and m_Script keeps the old ID, because SetScript compares
    // the two to find out whether the script has changed. Reading straight into m_Script would
    // make each script look already set, and no script object would be made.
    InstanceID scriptID = m_Script.GetInstanceID();
    PPtr<MonoScript> script(scriptID);
    transfer.Transfer(script, "m_Script");
    // Remapping deals with object references only, and the name holds none.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        transfer.Transfer(m_Name, "m_Name", 1);
    bool setScript = transfer.IsReading();
    // A remap counts as a change of script only when it writes the new IDs back. A pass that
    // merely visits the references must not rebuild the script object.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        setScript = transfer.IsWriteBack();
    if (setScript)
        SetScript(script.GetInstanceID());
    // Comes last because the script fields need an object to be read into, and the class that
    // describes them is known only after SetScript. Without a script object the fields are left
    // out.
    if (ScriptingObjectPtr instance = GetInstance())
        TransferScriptObject(transfer, instance, GetClass(), &m_ScriptCache->GetSerializationRecord());
}

// ---- services for the object operations ----

namespace
{
// The services accept any component. For one that is not a MonoBehaviour they do nothing or return
// a neutral value such as null, false or 0.
MonoBehaviour* AsBehaviour(Zolva::Component& component)
{
    return component.Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(&component) : nullptr;
}

bool ServiceIsBeingDestroyed(Zolva::Component& component)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    return behaviour && behaviour->IsDestroying();
}

ScriptingClassPtr ServiceGetScriptClass(Zolva::Component& component)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    return behaviour ? behaviour->GetClass() : nullptr;
}

// Gives the script object only while it is still connected, so callers do not receive the object
// of a destroyed component.
ScriptingObjectPtr ServiceGetManagedInstance(Zolva::Component& component)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    return behaviour && behaviour->IsInstanceLive() ? behaviour->GetInstance() : nullptr;
}

// The script asset wins if there is one, and klass is looked at only when script is null.
void ServiceSetScript(Zolva::Component& component, Object* script, ScriptingClassPtr klass)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    if (!behaviour)
        return;
    if (script)
        behaviour->SetScript(script->GetInstanceID());
    else
        behaviour->SetScriptFromClass(klass);
}

void ServiceCopyScriptForClone(Zolva::Component& clone, Zolva::Component& source)
{
    MonoBehaviour* to = AsBehaviour(clone);
    MonoBehaviour* from = AsBehaviour(source);
    if (to && from)
        to->CopyScriptFrom(*from);
}

int ServiceGetScriptInstanceID(Zolva::Component& component)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    return behaviour ? behaviour->GetScriptInstanceID() : 0;
}

void ServiceUnloadTeardown(Zolva::Component& component)
{
    if (MonoBehaviour* behaviour = AsBehaviour(component))
    {
        behaviour->WillUnloadScriptableObject();
        behaviour->GameObjectWillBeDestroyed();
    }
}

Object* ServiceFindRuntimeScript(ScriptingClassPtr klass)
{
    return FindRuntimeMonoScript(klass);
}

Object* ServiceCreateRuntimeScript(ScriptingClassPtr klass)
{
    return CreateRuntimeMonoScript(klass);
}

Object* ServiceFindRuntimeScriptByName(const char* name)
{
    return FindRuntimeMonoScriptByName(name);
}

// -1 means not a script asset or a class not resolved yet, and 0 a usable MonoBehaviour. Every
// other kind is passed on as its own number.
int ServiceGetScriptState(Object& script)
{
    MonoScript* asset = dynamic_zolva_cast<MonoScript>(&script);
    if (!asset || !asset->GetScriptCache())
        return -1;
    const int kind = asset->GetScriptKind();
    return kind == kScriptClassMonoBehaviour ? 0 : kind;
}

ScriptingClassPtr ServiceGetScriptAssetClass(Object& script)
{
    MonoScript* asset = dynamic_zolva_cast<MonoScript>(&script);
    return asset ? asset->GetClass() : nullptr;
}

core::string ServiceGetScriptDescription(Object& script)
{
    MonoScript* asset = dynamic_zolva_cast<MonoScript>(&script);
    return asset ? asset->GetScriptFullClassName() : core::string();
}

ScriptingClassPtr ServiceGetScriptingClassOfNativeType(const RTTI& type)
{
    return GetScriptingClassForNativeType(&type);
}

int ServiceGetInstanceIDFromWrapper(ScriptingObjectPtr wrapper)
{
    return GetInstanceIDFromScriptingWrapper(wrapper);
}

// Asks AttributeHelperEngine (core module) about a script class; null when it has no answer.
ScriptingObjectPtr AskAttributeHelper(const char* member, ScriptingClassPtr klass)
{
    ScriptingClassPtr helper = GetCoreModuleClass("AttributeHelperEngine");
    // A missing helper class, a null klass and a missing method all end in a null method, so one
    // test covers the three.
    ScriptingMethodPtr method = helper && klass ? ScriptingClassFindMethod(helper, member, 1, kMethodSearchStaticOnly) : nullptr;
    if (!method)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.AddObject(ScriptingClassGetSystemTypeObject(klass));
    ScriptingExceptionPtr exception = nullptr;
    return invocation.Invoke(&exception);
}

ScriptingClassPtr ServiceGetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    ScriptingObjectPtr type = AskAttributeHelper("GetParentTypeDisallowingMultipleInclusion", klass);
    return type ? ScriptingClassFromSystemType(type) : nullptr;
}

// Appends to out without clearing it first. A null entry in the script array is added as null, so
// the positions keep matching those of the array.
void ServiceGetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    ScriptingArrayPtr types = reinterpret_cast<ScriptingArrayPtr>(AskAttributeHelper("GetRequiredComponents", klass));
    for (uint32_t i = 0; i < ScriptingArrayLength(types); ++i)
    {
        ScriptingObjectPtr type = *ScriptingArrayObjectElementPtr(types, i);
        out.push_back(type ? ScriptingClassFromSystemType(type) : nullptr);
    }
}

ScriptComponentServices MakeServices()
{
    // Value-initialised, so a service that is not assigned below is null and not an arbitrary
    // pointer.
    ScriptComponentServices services{};
    services.isBeingDestroyed = &ServiceIsBeingDestroyed;
    services.getScriptClass = &ServiceGetScriptClass;
    services.getManagedInstance = &ServiceGetManagedInstance;
    services.setScript = &ServiceSetScript;
    services.copyScriptForClone = &ServiceCopyScriptForClone;
    services.getScriptInstanceID = &ServiceGetScriptInstanceID;
    services.unloadTeardown = &ServiceUnloadTeardown;
    services.findRuntimeScript = &ServiceFindRuntimeScript;
    services.findRuntimeScriptByName = &ServiceFindRuntimeScriptByName;
    services.createRuntimeScript = &ServiceCreateRuntimeScript;
    services.getScriptState = &ServiceGetScriptState;
    services.getScriptAssetClass = &ServiceGetScriptAssetClass;
    services.getScriptDescription = &ServiceGetScriptDescription;
    services.getScriptingClassOfNativeType = &ServiceGetScriptingClassOfNativeType;
    services.getParentTypeDisallowingMultipleInclusion = &ServiceGetParentTypeDisallowingMultipleInclusion;
    services.getRequiredComponents = &ServiceGetRequiredComponents;
    services.getInstanceIDFromWrapper = &ServiceGetInstanceIDFromWrapper;
    return services;
}

// Installation hands out the address of this object and removal compares against it, so it has to
// be one static object and not a copy.
const ScriptComponentServices kMonoBehaviourServices = MakeServices();
}

void InstallMonoBehaviourServices()
{
    SetScriptComponentServices(&kMonoBehaviourServices);
}

void RemoveMonoBehaviourServices()
{
    // Leaves the table alone if another one has been installed in the meantime.
    if (GetScriptComponentServices() == &kMonoBehaviourServices)
        SetScriptComponentServices(nullptr);
}
