/*
 * Resolves a script asset's stored assembly, namespace and class names to a scripting class and
 * holds a counted reference to the cache for that class. Names arrive through Transfer or Init;
 * AwakeFromLoad then leads to Renew, which looks the class up and hands it to RebuildCache.
 * GetClass and GetScriptKind answer from the cache alone, so they have no result until that path
 * has run. Scripts made in code are also listed by instance id in one sorted list, which the free
 * find functions scan and MainThreadCleanup prunes.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

ZOLVA_IMPLEMENT_CLASS(MonoScript, 115, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(MonoScript)
INSTANTIATE_TEMPLATE_TRANSFER(MonoScript)

namespace
{
// The scripting manager's runtime script list: instance ids, sorted and unique. Main thread.
dynamic_array<InstanceID>& RuntimeScripts()
{
    // Built on the first call and returned by reference, so callers edit the one list. It holds
    // ids, not pointers, so each lookup must allow for an id that no longer yields a script.
    static dynamic_array<InstanceID> list(kMemScriptManager);
    return list;
}

// The 16 hash bytes as the engine's Hash128 description.
struct PropertiesHashTransfer
{
    DECLARE_SERIALIZE_NO_PPTR(Hash128)
    uint8_t* bytes;
};

// bytes is borrowed and must point at 16 writable bytes; a reading transfer fills the owner's
// array directly.
template<class TransferFunction>
void PropertiesHashTransfer::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]",
                                           "bytes[6]", "bytes[7]", "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]",
                                           "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    for (int i = 0; i < 16; ++i)
        transfer.Transfer(bytes[i], kNames[i]);
}

bool AssembliesLoaded()
{
    MonoManager* manager = static_cast<MonoManager*>(GetMonoManagerPtr());
    return manager && manager->HasStarted() && manager->GetAssemblyCount() > 0;
}
}

MonoScript::MonoScript(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_ExecutionOrder(0), m_PropertiesHash{}, m_ScriptCache(nullptr),
      m_ClassName(kMemString), m_Namespace(kMemString), m_AssemblyName(kMemString)
{
}

MonoScript::~MonoScript()
{
}

// Clearing the pointer makes a second call harmless, so a reference is given back only once.
void MonoScript::ReleaseCache()
{
    if (m_ScriptCache)
        m_ScriptCache->Release();
    m_ScriptCache = nullptr;
}

// The cache reference is given up here, as the destructor does not do it.
void MonoScript::MainThreadCleanup()
{
    ReleaseCache();
    auto& list = RuntimeScripts();
    auto it = std::lower_bound(list.begin(), list.end(), GetInstanceID());
    // lower_bound gives only the insertion point. Scripts that were never listed also come through
    // here, so without the equality test another script's id would be erased.
    if (it != list.end() && *it == GetInstanceID())
        list.erase(it);
    Super::MainThreadCleanup();
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & 2) == 0)
        Renew();
}

// The text argument is ignored and null names become empty. Only names and hash change: a cache
// already held still describes the old class until Renew runs.
void MonoScript::Init(const char*, const char* className, const char* nameSpace, const char* assemblyName)
{
    m_ClassName = className ? className : "";
    m_Namespace = nameSpace ? nameSpace : "";
    m_AssemblyName = assemblyName ? assemblyName : "";
    std::memset(m_PropertiesHash, 0, sizeof(m_PropertiesHash));
}

void MonoScript::InitFromClass(ScriptingClassPtr klass)
{
    core::string path(ScriptingClassGetName(klass), kMemString);
    ScriptingClassPtr outermost = klass;
    // Walks outwards, prepending each declaring class: for C inside B inside A the path grows from
    // "C" to "B/C" to "A/B/C", and outermost ends as A.
    for (ScriptingClassPtr outer = ScriptingClassGetDeclaringClass(klass); outer; outer = ScriptingClassGetDeclaringClass(outer))
    {
        path = core::string(ScriptingClassGetName(outer), kMemString) + "/" + path;
        outermost = outer;
    }
    Init("", path.c_str(), ScriptingClassGetNamespace(outermost), ScriptingClassGetAssemblyName(klass));
}

void MonoScript::Renew()
{
    // Leaving early keeps the current cache, if there is one, untouched.
    if (!AssembliesLoaded())
    {
        return;
    }
    ScriptingClassPtr klass =
        GetScriptingClassByPath(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    RebuildCache(klass);
}

void MonoScript::RebuildCache(ScriptingClassPtr klass)
{
    ReleaseCache();
    // The execution order is handed over here, so a later SetExecutionOrder does not by itself
    // pass the new value on.
    MonoScriptCache* cache = MonoScriptCache::GetOrCreate(klass, this, m_ExecutionOrder);
    m_ScriptCache = cache;
    cache->Retain();
}

ScriptingClassPtr MonoScript::GetClass() const
{
    return m_ScriptCache ? m_ScriptCache->GetClass() : nullptr;
}

int MonoScript::GetScriptKind() const
{
    // -1 means that no cache is held, which differs from a resolved class of an unusable kind.
    return m_ScriptCache ? m_ScriptCache->GetKind() : -1;
}

core::string MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text part is not serialized for scripts: the class names stand for the source.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(5);
    // These fields hold no object references, so a pass that only remaps references can skip them.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", 16);
        PropertiesHashTransfer hash{m_PropertiesHash};
        transfer.Transfer(hash, "m_PropertiesHash", 16);
        transfer.Transfer(m_ClassName, "m_ClassName", 16);
        transfer.Transfer(m_Namespace, "m_Namespace", 16);
        // Written too (the readers take it, and a script without its assembly cannot resolve).
        transfer.Transfer(m_AssemblyName, "m_AssemblyName", 16);
    }
}

// ---- runtime scripts ----

MonoScript* CreateRuntimeMonoScript(ScriptingClassPtr klass)
{
    MonoScript* script = CreateObjectFromCode<MonoScript>(kMemBaseObject, kCreateObjectDefault);
    script->Reset();
    // The names must be set before AwakeFromLoad below, because Renew resolves the class from
    // them.
    script->InitFromClass(klass);
    auto& list = RuntimeScripts();
    auto it = std::lower_bound(list.begin(), list.end(), script->GetInstanceID());
    // Inserting at the lower bound keeps the list sorted and unique, which the binary search in
    // MainThreadCleanup relies on.
    if (it == list.end() || *it != script->GetInstanceID())
        list.insert(it, script->GetInstanceID());
    script->AwakeFromLoad(kAwakeFromLoadAfterClone);
    return script;
}

MonoScript* FindRuntimeMonoScript(ScriptingClassPtr klass)
{
    for (InstanceID id : RuntimeScripts())
    {
        MonoScript* script = dynamic_zolva_cast<MonoScript>(Object::IDToPointer(id));
        // The cache test comes first so that an unresolved script, whose GetClass is null, cannot
        // match a null klass.
        if (script && script->GetScriptCache() && script->GetClass() == klass)
            return script;
    }
    return nullptr;
}

MonoScript* FindRuntimeMonoScriptByName(const char* name)
{
    if (!name)
        return nullptr;
    const char* dot = std::strrchr(name, '.');
    for (InstanceID id : RuntimeScripts())
    {
        MonoScript* script = dynamic_zolva_cast<MonoScript>(Object::IDToPointer(id));
        if (!script)
            continue;
        if (dot)
        {
            // For "A.B.C" the dot is at offset 3, so the class must be "C" and the namespace the 3
            // characters "A.B". Comparing sizes first rules out a namespace that merely starts the
            // same and keeps memcmp within the string. A nested class matches by its full path, as
            // in "A.Outer/Inner".
            if (script->GetScriptClassName() == dot + 1 &&
                script->GetNameSpace().size() == (size_t)(dot - name) &&
                std::memcmp(script->GetNameSpace().c_str(), name, (size_t)(dot - name)) == 0)
                return script;
        }
        else if (script->GetScriptClassName() == name)
            return script;
    }
    return nullptr;
}

MonoScript* FindValidatedRuntimeScript(ScriptingClassPtr klass)
{
    if (!klass)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoScript* script = FindRuntimeMonoScript(klass);
    // No message here: a class without a listed, resolved script is left for the caller to handle,
    // for instance by creating one.
    if (!script)
        return nullptr;
    const int kind = script->GetScriptKind();
    if (kind == kScriptClassMonoBehaviour || kind == kScriptClassScriptableObject)
        return script;
    if (kind == kScriptClassAbstract)
        ErrorStringFormat("Can not create instance of abstract class '%s'.", ScriptingClassGetName(klass));
    else
        ErrorStringFormat("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
                          ScriptingClassGetName(klass));
    return nullptr;
}
