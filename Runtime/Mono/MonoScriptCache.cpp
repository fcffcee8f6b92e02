/*
 * Builds, shares and frees the record that says what kind of script a class is and which engine
 * messages it handles. GetOrCreate looks the class up in the scripting manager's map and otherwise
 * calls Build, which classifies the class, fills the method tables, settles the execution order
 * and fires the creation callbacks. A new record enters the map at its first Retain, and Release
 * takes it out again when the map's reference is the last one. Method names and validators come
 * from a global table that has to be complete before the first record is built, because existing
 * records are not revisited.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptExecutionOrderTable.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>
#include <map>
#include <unordered_map>

namespace
{
struct MessageMethodName
{
    const char* name;
    MessageMethodValidator* validator;
};

ScriptingMethodPtr ValidateOnRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner);
ScriptingMethodPtr ValidateOnAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner);

// Indexed by MessageMethodEntry, so the order here must match that enum. Twenty entries are given;
// 20 to 26 start with a null name and are skipped until RegisterMessageMethod fills them. "Start"
// and "Main" appear twice on purpose: the first pair takes plain methods only, the second pair
// also takes coroutines.
MessageMethodName g_MessageMethodNames[kMessageMethodCount] = {
    {"Update", nullptr}, {"LateUpdate", nullptr}, {"FixedUpdate", nullptr}, {"Awake", nullptr},
    {"__internalAwake", nullptr}, {"Start", nullptr}, {"Main", nullptr}, {"OnRenderObject", nullptr},
    {"OnEnable", nullptr}, {"OnDisable", nullptr}, {"OnDisableINTERNAL", nullptr}, {"Start", nullptr},
    {"Main", nullptr}, {"OnRenderImage", &ValidateOnRenderImage}, {"OnDrawGizmos", nullptr}, {"OnGUI", nullptr},
    {"OnValidate", nullptr}, {"OnDestroy", nullptr}, {"OnAudioFilterRead", &ValidateOnAudioFilterRead},
    {"OnDidApplyAnimationProperties", nullptr},
};

// The map lives in the scripting manager of the context; without one no record is listed.
ScriptingManager* CurrentScriptingManager()
{
    return dynamic_zolva_cast<ScriptingManager>(GetManagerPtrFromContext(ManagerContext::kMonoManager));
}

// Invoked at the end of Build, when the tables are filled but the record is not yet in the map.
// Records of an invalid kind return earlier and are not announced.
CallbackArray1<MonoScriptCache*> g_ScriptCacheCreated;

ScriptingClassPtr CoreLibraryClass(const char* nameSpace, const char* name)
{
    return ScriptingClassFromName(ScriptingGetCoreLibrary(), nameSpace, name);
}

// Accepts a method with two parameters that can each take a RenderTexture. A validator replaces
// the parameterless and coroutine checks of BuildMethodTable, so it has to do all the checking for
// its entry.
ScriptingMethodPtr ValidateOnRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    ScriptingClassPtr renderTexture = GetCoreModuleClass("RenderTexture");
    const ScriptingClassPtr expected[2] = {renderTexture, renderTexture};
    return CheckMethodParameters(method, klass, expected, 2, owner) ? method : nullptr;
}

ScriptingMethodPtr ValidateOnAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    ScriptingClassPtr single = CoreLibraryClass("System", "Single");
    // The expected signature is a one-dimensional float array followed by an int. If a class is
    // not found its slot is null, and then only a System.Object parameter passes for it.
    const ScriptingClassPtr expected[2] = {single ? ScriptingArrayClassOf(single, 1) : nullptr,
                                           CoreLibraryClass("System", "Int32")};
    return CheckMethodParameters(method, klass, expected, 2, owner) ? method : nullptr;
}

// Whether a parameter of class parameter accepts a value of class expected.
bool ParameterAccepts(ScriptingClassPtr parameter, ScriptingClassPtr expected)
{
    // The match goes from value to parameter: a parameter declared as a base class of expected is
    // accepted, one declared as a derived class is not, since the value passed might not be of
    // that class.
    if (!parameter)
        return false;
    if (parameter == CoreLibraryClass("System", "Object"))
        return true;
    return expected && (expected == parameter || ScriptingClassIsSubclassOf(expected, parameter));
}

// The script class standing for a parameter type without engine objects (int, bool, float and the
// collision records), null for engine object types.
ScriptingClassPtr ScriptClassOfValueParameter(const RTTI& type)
{
    const char* name = type.className;
    if (std::strcmp(name, "int") == 0)
        return CoreLibraryClass("System", "Int32");
    if (std::strcmp(name, "bool") == 0)
        return CoreLibraryClass("System", "Boolean");
    if (std::strcmp(name, "float") == 0)
        return CoreLibraryClass("System", "Single");
    if (std::strcmp(name, "Collision") == 0 || std::strcmp(name, "Collision2D") == 0)
        return FindScriptingClass(nullptr, "ZolvaEngine", name);
    return nullptr;
}

// Must list the same names as ScriptClassOfValueParameter. A name only here would resolve to a
// null class and be refused, and a name only there would be treated as an engine object type.
bool IsValueParameterType(const RTTI& type)
{
    static const char* const kNames[] = {"int", "bool", "float", "Collision", "Collision2D"};
    for (const char* name : kNames)
        if (std::strcmp(type.className, name) == 0)
            return true;
    return false;
}

// Step 7 of building: the parameter rule of an engine message's method.
bool MessageParameterAccepted(const MessageIdentifier& message, ScriptingClassPtr parameter)
{
    if (!parameter)
        return false;
    if (message.scriptParameterName && std::strcmp(ScriptingClassGetName(parameter), message.scriptParameterName) == 0 &&
        std::strcmp(ScriptingClassGetNamespace(parameter), "ZolvaEngine") == 0)
        return true;
    if (parameter == CoreLibraryClass("System", "Object"))
        return true;
    if (IsValueParameterType(*message.parameterType))
    {
        if (parameter == ScriptClassOfValueParameter(*message.parameterType))
            return true;
    }
    else if (const RTTI* native = FindNativeTypeForScriptClass(parameter))
    {
        // A method may declare a base of the type that is sent, so a message carrying a derived
        // type can be received through any of its native bases.
        if (message.parameterType->IsDerivedFrom(*native))
            return true;
    }
    // This message takes a parameter of any class that resolved; for the others, reaching this
    // point means refusal.
    return std::strcmp(message.messageName, "OnControllerColliderHit") == 0;
}
}

ScriptingClassPtr GetCoreModuleClass(const char* name)
{
    return ScriptingClassFromName(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), "ZolvaEngine", name);
}

CallbackArray1<MonoScriptCache*>& GetScriptCacheCreatedCallbacks()
{
    return g_ScriptCacheCreated;
}

// An entry out of range is ignored. The name pointer is stored, not copied, so the string must
// outlive the table; a string literal does.
void RegisterMessageMethod(int entry, MessageMethodValidator* validator, const char* name)
{
    if (entry < 0 || entry >= kMessageMethodCount)
        return;
    g_MessageMethodNames[entry].name = name;
    g_MessageMethodNames[entry].validator = validator;
}

const char* GetMessageMethodName(int entry)
{
    return entry >= 0 && entry < kMessageMethodCount ? g_MessageMethodNames[entry].name : nullptr;
}

bool MethodReturnsEnumerator(ScriptingMethodPtr method)
{
    ScriptingTypePtr type = method ? ScriptingMethodGetReturnType(method) : nullptr;
    ScriptingClassPtr klass = type ? ScriptingClassFromType(type) : nullptr;
    // Compares for the exact interface, so a method declared to return the generic enumerator or a
    // class implementing IEnumerator does not count as a coroutine.
    return klass && klass == CoreLibraryClass("System.Collections", "IEnumerator");
}

// The caller must supply at least count elements in expected. The argument count is compared
// first, so the loop below asks only for parameters that exist, and the first mismatch logs one
// error naming the whole expected list, such as "RenderTexture and RenderTexture".
bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected,
                           int count, Object* owner)
{
    const int instanceID = owner ? owner->GetInstanceID() : 0;
    const char* className = ScriptingClassGetName(klass);
    const char* methodName = ScriptingMethodGetName(method);
    if (ScriptingMethodGetArgumentCount(method) != count)
    {
        core::string head = FormatString("Script error (%s): %s.\n", className, methodName);
        ErrorStringInstance(FormatString("%sThe function must have exactly %i parameters.\n%s", head.c_str(), count,
                                         "The function will be ignored."),
                            instanceID);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameter = ScriptingClassFromType(ScriptingMethodGetNthArgumentType(method, i));
        if (ParameterAccepts(parameter, expected[i]))
            continue;
        core::string text = FormatString("Script error(%s): %s.\n", className, methodName);
        text += "The function parameters have to be of type: ";
        for (int j = 0; j < count; ++j)
        {
            if (j > 0)
                text += " and ";
            text += expected[j] ? ScriptingClassGetName(expected[j]) : "(unknown)";
        }
        text += ".\nThe function will be ignored.";
        ErrorStringInstance(text, instanceID);
        return false;
    }
    return true;
}

core::string ScriptKindErrorMessage(int kind, const char* className)
{
    const char* name = className && *className ? className : "Unknown";
    switch (kind)
    {
        case kScriptClassNotDerived: return FormatString("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
        case kScriptClassAbstract: return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
        case kScriptClassGeneric: return FormatString("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
        case kScriptClassMissing: return FormatString("The referenced script (%s) on this Behaviour is missing!", name);
        default: return core::string();
    }
}

// Calls a static script method with the class's System.Type object. Without the helper class, its
// method or klass the answer is 0, which Build treats as no order.
int GetDefaultExecutionOrder(ScriptingClassPtr klass)
{
    ScriptingClassPtr helper = GetCoreModuleClass("AttributeHelperEngine");
    ScriptingMethodPtr method =
        helper ? ScriptingClassFindMethod(helper, "GetDefaultExecutionOrderFor", 1, kMethodSearchStaticOnly) : nullptr;
    if (!method || !klass)
        return 0;
    ScriptingInvocation invocation(method);
    invocation.AddObject(ScriptingClassGetSystemTypeObject(klass));
    ScriptingExceptionPtr exception = nullptr;
    return invocation.InvokeInt(&exception);
}

// ---- the record ----

MonoScriptCache::MonoScriptCache(ScriptingClassPtr klass, int executionOrder)
    : m_RefCount(1), m_Class(klass), m_Methods(kMemScriptManager), m_DirectCalls(kMemScriptManager), m_Kind(-1),
      m_Key(~(uint64_t)(uintptr_t)klass), m_SupportedMessages(0),
      m_InitialReferenceFree(true)
{
    m_Serialization.klass = klass;
    // Zero means that no order was requested, so it must not overwrite one already in the table.
    if (executionOrder != 0)
        GetScriptExecutionOrderTable().SetOrder(klass, executionOrder);
}

MonoScriptCache::~MonoScriptCache()
{
}

int MonoScriptCache::GetExecutionOrder() const
{
    // Read from the table at each call rather than kept in the record, so a later SetOrder takes
    // effect without a rebuild.
    return GetScriptExecutionOrderTable().GetOrder(m_Class);
}

MonoScriptCache* MonoScriptCache::GetOrCreate(ScriptingClassPtr klass, Object* owner, int executionOrder)
{
    // A null class has the key of all ones, so its missing-class record is shared like the others
    // once it has been retained. On a hit owner is not used: method errors were logged against the
    // owner that caused the build.
    if (MonoScriptCache* found = FindScriptCache(~(uint64_t)(uintptr_t)klass))
    {
        if (executionOrder != 0)
            GetScriptExecutionOrderTable().SetOrder(klass, executionOrder);
        return found;
    }
    return Build(klass, owner, executionOrder);
}

// Returns a record for every input, including a null or unusable class; callers tell them apart by
// the kind, which is negative for a class that can't be used.
MonoScriptCache* MonoScriptCache::Build(ScriptingClassPtr klass, Object* owner, int executionOrder)
{
    MonoScriptCache* cache = ZOLVA_NEW(MonoScriptCache, kMemScriptManager)(klass, executionOrder);
    if (!klass)
    {
        cache->m_Kind = kScriptClassMissing;
        return cache;
    }
    ScriptingClassPtr monoBehaviour = GetCoreModuleClass("MonoBehaviour");
    ScriptingClassPtr scriptableObject = GetCoreModuleClass("ScriptableObject");
    // The order decides which error is reported: an abstract class derived from MonoBehaviour
    // becomes kScriptClassAbstract, and the base class is looked at only for concrete, non-generic
    // classes.
    if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
        cache->m_Kind = kScriptClassAbstract;
    else if (ScriptingClassIsGeneric(klass) || ScriptingClassIsInflated(klass))
        cache->m_Kind = kScriptClassGeneric;
    else if (monoBehaviour && ScriptingClassIsSubclassOf(klass, monoBehaviour))
        cache->m_Kind = kScriptClassMonoBehaviour;
    else if (scriptableObject && ScriptingClassIsSubclassOf(klass, scriptableObject))
        cache->m_Kind = kScriptClassScriptableObject;
    else
        cache->m_Kind = kScriptClassNotDerived;
    // An invalid class keeps empty tables, so GetMethod and GetDirectCall return null for every
    // entry.
    if (cache->m_Kind < 0)
        return cache;

    cache->BuildMethodTable(owner);
    ScriptExecutionOrderTable& orders = GetScriptExecutionOrderTable();
    // The constructor has already stored a requested order, so the attribute is asked only while
    // the table still says 0. With 50 requested, 50 stays; with 0 requested and an attribute of
    // -100, -100 is stored.
    if (orders.GetOrder(klass) == 0)
        orders.SetOrder(klass, GetDefaultExecutionOrder(klass));
    g_ScriptCacheCreated.Invoke(cache);
    return cache;
}

// Fills the tables in three passes: the fixed entries with their rules, the direct calls derived
// from them, then the engine's message list. A refused method leaves its slot null, so code that
// sends messages needs to test only for null.
void MonoScriptCache::BuildMethodTable(Object* owner)
{
    const MessageIdentifierList& messages = GetMessageIdentifiers();
    // Message slots follow the fixed ones, so with 27 fixed entries message 3 sits at index 30.
    // Nulls are written first because the passes below store only what they find.
    m_Methods.resize_initialized(kMessageMethodCount + messages.size(), nullptr);

    // The class's methods, then each base's, up to ZolvaEngine.Object; entered from the end so
    // that the most derived declaration (and within a class the first overload) wins.
    dynamic_array<ScriptingMethodPtr> all(kMemTempAlloc);
    ScriptingClassPtr engineObject = GetCoreModuleClass("Object");
    for (ScriptingClassPtr current = m_Class; current; current = ScriptingClassGetParent(current))
    {
        ScriptingClassGetMethods(current, all);
        // Tested after the methods were collected, so those of the engine's Object are included.
        // If that class is not found, the walk ends at the root class instead.
        if (current == engineObject)
            break;
    }
    struct NameLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    // The keys are the method name pointers themselves, hence the comparison by text; the names
    // must stay valid while this map is in use.
    std::map<const char*, ScriptingMethodPtr, NameLess> byName;
    for (size_t i = all.size(); i-- > 0;)
        if (ScriptingMethodIsInstance(all[i]))
            byName[ScriptingMethodGetName(all[i])] = all[i];

    const char* className = ScriptingClassGetName(m_Class);
    const int instanceID = owner ? owner->GetInstanceID() : 0;
    for (int entry = 0; entry < kMessageMethodCount; ++entry)
    {
        const MessageMethodName& fixed = g_MessageMethodNames[entry];
        if (!fixed.name)
            continue;
        auto found = byName.find(fixed.name);
        if (found == byName.end())
            continue;
        ScriptingMethodPtr method = found->second;
        if (fixed.validator)
            method = fixed.validator(method, m_Class, owner);
        else if (ScriptingMethodGetArgumentCount(method) != 0)
        {
            ErrorStringInstance(FormatString("Script error (%s): %s() can not take parameters.", className, fixed.name),
                                instanceID);
            method = nullptr;
        }
        else if (MethodReturnsEnumerator(method))
        {
            // A Start that returns an enumerator is dropped from kMethodStart without an error,
            // because kMethodCoroutineStart picks it up. A plain Start passes both and fills
            // entries 5 and 11. Main works the same way with 6 and 12.
            if (entry == kMethodStart || entry == kMethodMain)
                method = nullptr;
            else if (entry != kMethodCoroutineStart && entry != kMethodCoroutineMain)
            {
                ErrorStringInstance(FormatString("Script error (%s): %s() can not be a coroutine.", className, fixed.name),
                                    instanceID);
                method = nullptr;
            }
        }
        m_Methods[(size_t)entry] = method;
    }
    m_DirectCalls.resize_initialized(kMessageMethodCount, nullptr);
    for (int entry = 0; entry < kMessageMethodCount; ++entry)
    {
        ScriptingMethodPtr method = m_Methods[(size_t)entry];
        // The direct call passes no arguments, so an accepted OnRenderImage with its two
        // parameters gets null here and has to be invoked through its method. The instance test is
        // repeated because a validator may return a different method.
        if (method && ScriptingMethodIsInstance(method) && ScriptingMethodGetArgumentCount(method) == 0)
            m_DirectCalls[(size_t)entry] = reinterpret_cast<void*>(kavrin_method_get_call(method));
    }

    for (size_t i = 0; i < messages.size(); ++i)
    {
        const MessageIdentifier& message = *messages[i];
        if (!(message.options & MessageIdentifier::kSendToScripts))
            continue;
        auto found = byName.find(message.messageName);
        if (found == byName.end())
            continue;
        ScriptingMethodPtr method = found->second;
        // Only a warning: the method is still checked and bound below.
        if (std::strcmp(message.messageName, "OnLevelWasLoaded") == 0)
            WarningStringInstance(
                FormatString("%s was found on %s\n%s", message.messageName, className,
                             "This message has been deprecated and will be removed in a later version of Zolva.\nAdd a "
                             "delegate to SceneManager.sceneLoaded instead to get notifications after scene loading has "
                             "completed"),
                instanceID);
        const int count = ScriptingMethodGetArgumentCount(method);
        if (count > 1)
        {
            ErrorStringInstance(FormatString("Script error: %s\nThe message must have 0 or 1 parameters.\nThe message "
                                             "will be ignored.",
                                             message.messageName),
                                instanceID);
            continue;
        }
        // Must come before the type check, which dereferences parameterType. A method without
        // parameters passes all three tests, even when the message carries a value.
        if (count == 1 && !message.parameterType)
        {
            ErrorStringInstance(FormatString("Script error: %s\nThe message may not have any parameters.\nThe message "
                                             "will be ignored.",
                                             message.messageName),
                                instanceID);
            continue;
        }
        if (count == 1 &&
            !MessageParameterAccepted(message, ScriptingClassFromType(ScriptingMethodGetNthArgumentType(method, 0))))
        {
            ErrorStringInstance(FormatString("Script error: %s\nThis message parameter has to be of type: %s\nThe "
                                             "message will be ignored.",
                                             message.messageName, message.parameterType->className),
                                instanceID);
            continue;
        }
        // Message ids are the list positions once the list is numbered.
        const int id = message.messageID >= 0 ? message.messageID : (int)i;
        // The id must be below messages.size(), the room reserved for messages when the table was
        // sized.
        m_Methods[kMessageMethodCount + (size_t)id] = method;
        if (message.options & MessageIdentifier::kTracked)
            m_SupportedMessages |= 1u << (id % 32);
    }
}

// With a manager, the first Retain raises the count from 1 to 2, one for the map and one for the
// caller. Without one it stays at 1 and belongs to the caller. Later calls simply add one.
void MonoScriptCache::Retain()
{
    if (m_InitialReferenceFree)
    {
        // Cleared whether or not the map takes the record, so listing is tried only once in a
        // record's life.
        m_InitialReferenceFree = false;
        // The initial reference becomes the map's; with no map to take it, the first holder's.
        ScriptingManager* manager = CurrentScriptingManager();
        if (manager == nullptr || !manager->AddScriptCache(m_Key, this))
            return;
    }
    m_RefCount.fetch_add(1);
}

// For a listed record with one holder the count goes from 2 to 1, the map entry is removed, and
// the nested call takes it to 0 and frees the record. The caller must not use the record after
// giving up its reference.
void MonoScriptCache::Release()
{
    const int remaining = m_RefCount.fetch_sub(1) - 1;
    if (remaining == 1)
    {
        // A count of 1 may be the map's reference or that of a last holder. RemoveScriptCache
        // succeeds only if the map holds this very record, so an unlisted record stays alive for
        // its holder.
        ScriptingManager* manager = CurrentScriptingManager();
        if (manager != nullptr && manager->RemoveScriptCache(m_Key, this))
            Release();
        // The nested Release may have freed this object, so no member may be touched from here on.
        return;
    }
    if (remaining == 0)
    {
        // The serialization record (a member) frees its command lists with the record.
        ZOLVA_DELETE(this, kMemScriptManager);
    }
}

// Expects the complemented class pointer, not the pointer itself, and adds no reference to the
// record it returns.
MonoScriptCache* FindScriptCache(uint64_t key)
{
    ScriptingManager* manager = CurrentScriptingManager();
    return manager != nullptr ? manager->FindScriptCache(key) : nullptr;
}

size_t GetScriptCacheMapSize()
{
    ScriptingManager* manager = CurrentScriptingManager();
    return manager != nullptr ? manager->GetScriptCacheCount() : 0;
}
