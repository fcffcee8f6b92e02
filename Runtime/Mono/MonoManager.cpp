/*
 * Brings up the script runtime, opens the player's script assemblies and translates between native
 * types and script classes. InitializeKavrin registers the natives and creates the root domain; a
 * manager read from its file then runs PostLoadStartup, which opens the assemblies in that domain,
 * installs the bridge's query table, fills the class tables and builds the maps in both
 * directions. The query functions look up the current manager on each call and answer null, zero
 * or empty without one. ReleaseTables undoes the manager's start-up, and CleanupKavrin shuts the
 * runtime down.
 */
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingProfilerHook.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptMethodCache.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/StackTraceProvider.h"
#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/DirectorScriptBindings.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingProxyList.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"
#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Utilities/FileUtilities.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace
{
const char kEngineAssembly[] = "ZolvaEngine.dll";

// Namespaces searched, in order, for the script class of a native class in its module's assembly.
const char* const kNativeClassNamespaces[] = {
    "ZolvaEngine",           "ZolvaEngine.Audio",     "ZolvaEngine.Playables", "ZolvaEngine.Playables.Audio",
    "ZolvaEngine.U2D",       "ZolvaEngine.AI",        "ZolvaEngine.Profiling", "ZolvaEngine.XR",
    "ZolvaEngine.Rendering", "ZolvaEngine.Animations", "ZolvaEngine.Tilemaps", "ZolvaEngine.Experimental.U2D",
    "ZolvaEngine.Video",
};

MonoManager* CurrentManager()
{
    // The cast is unchecked: the stored pointer has to be a MonoManager or null.
    return static_cast<MonoManager*>(GetMonoManagerPtr());
}

// ---- the answers the bridge asks of the manager ----

ScriptingClassPtr QueryGetScriptingClass(const char* assemblyName, const char* nameSpace, const char* className)
{
    MonoManager* manager = CurrentManager();
    return manager ? manager->GetScriptingClass(assemblyName, nameSpace, className) : nullptr;
}
ScriptingClassPtr QueryClassForRuntimeTypeIndex(uint32_t index)
{
    MonoManager* manager = CurrentManager();
    return manager ? manager->GetClassForRuntimeTypeIndex(index) : nullptr;
}
int QueryAssemblyCount()
{
    MonoManager* manager = CurrentManager();
    return manager ? manager->GetAssemblyCount() : 0;
}
core::string QueryAssemblyName(int index)
{
    MonoManager* manager = CurrentManager();
    return manager ? manager->GetAssemblyName(index) : core::string();
}
ScriptingImagePtr QueryAssemblyImage(int index)
{
    MonoManager* manager = CurrentManager();
    return manager ? manager->GetAssemblyImage(index) : nullptr;
}
CommonScriptingClasses* QueryCommonClasses()
{
    MonoManager* manager = CurrentManager();
    return manager ? &manager->GetCommonClasses() : nullptr;
}

// The entries have to follow the field order of ScriptingManagerQueries. The table's address also
// serves as its identity, by which ReleaseTables tells whether it is still the installed one.
const ScriptingManagerQueries kQueries = {&QueryGetScriptingClass, &QueryClassForRuntimeTypeIndex, &QueryAssemblyCount,
                                          &QueryAssemblyName,      &QueryAssemblyImage,            &QueryCommonClasses};

// "Managed/Foo.dll" -> "Foo".
core::string StripDirectoryAndExtension(const core::string& name)
{
    // The dot is searched for only behind the last slash, so a dot in a directory name does not
    // count, and only the last one cuts: "Managed/Game.Core.dll" gives "Game.Core". A name without
    // a dot is kept whole.
    const char* text = name.c_str();
    const char* slash = std::strrchr(text, '/');
    const char* start = slash ? slash + 1 : text;
    const char* dot = std::strrchr(start, '.');
    return core::string(start, dot ? static_cast<size_t>(dot - start) : std::strlen(start));
}

bool g_KavrinInitialized = false;
}

CallbackArray& GetScriptingDomainLoadedCallbacks()
{
    // Made on the first call, so callbacks can be added even during static initialisation,
    // whatever the order of the source files.
    static CallbackArray s_Callbacks;
    return s_Callbacks;
}

MonoManager::MonoManager(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), assemblyIndexByName(kMemHashMap), m_Started(false), m_QueriesInstalled(false)
{
}

MonoManager::~MonoManager()
{
    ReleaseTables();
}

void MonoManager::MainThreadCleanup()
{
    ReleaseTables();
    Super::MainThreadCleanup();
}

void MonoManager::ReleaseTables()
{
    // Both MainThreadCleanup and the destructor come here; the flag turns the second call, or a
    // call on a manager that never started, into a no-op.
    if (!m_Started)
        return;
    m_Started = false;
    // Removed only while it is still the provider set by PostLoadStartup, so one installed by
    // other code since then stays.
    if (GetStackTraceProvider() == &GetScriptingStackTraceForLog)
        SetStackTraceProvider(nullptr);
    SetStackTraceUtilityMethods(nullptr, nullptr);
    ClearScriptMethodCache();
    if (ScriptingProxyList* proxies = GetScriptingProxyList())
        ReleaseAllScriptingProxies(proxies);
    ReleaseAllModuleClassTables();
    assemblyIndexByName.clear();
    ClearScriptingTables();
    // The table is taken out only if this manager installed it and it is still the current one.
    if (m_QueriesInstalled && GetScriptingManagerQueries() == &kQueries)
        SetScriptingManagerQueries(nullptr);
    RemoveMonoBehaviourServices();
    m_QueriesInstalled = false;
}

void MonoManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode == kAwakeFromLoadFromFile)
    {
        // The manager has to be in the context before it starts, because the query functions
        // installed during the start find it as the current manager and would otherwise answer
        // with nulls.
        SetManagerInContext(ManagerContext::kMonoManager, this);
        PostLoadStartup();
    }
}

void MonoManager::PostLoadStartup()
{
    if (m_Started)
        return;
    // Set before the work, so a nested call returns at once and ReleaseTables does not skip a
    // start that stopped halfway. ReleaseTables clears it, after which a new start is possible.
    m_Started = true;

    // The assemblies come first: all later lookups by name, including the start-up script calls
    // just below, go through the tables filled here.
    LoadAssemblies();
    SetScriptingManagerQueries(&kQueries);
    m_QueriesInstalled = true;
    InstallMonoBehaviourServices();

    // A script method the build lacks is reported by the table fill; its call is skipped.
    if (GetCoreScriptingClasses()->Method(kCoreZolvaSynchronizationContextInitializeSynchronizationContext))
        Scripting::ZolvaEngine::ZolvaSynchronizationContextProxy::InitializeSynchronizationContext(nullptr);
    CallStartupScriptMethod("UnhandledExceptionHandler", "RegisterUECatcher");

    FillAllModuleClassTables();
    // The image is taken from the class that was actually found, which the fallback search of
    // GetScriptingClass may have located in another assembly than ZolvaEngine.dll. It is set
    // before the rest of the common classes are filled.
    if (ScriptingClassPtr engineObject = GetScriptingClass(kEngineAssembly, "ZolvaEngine", "Object"))
        m_CommonClasses.engineImage = ScriptingClassGetImage(engineObject);
    FillCommonScriptingClasses(m_CommonClasses);
    if (ScriptingProxyList* proxies = GetScriptingProxyList())
        ResolveAllScriptingProxies(proxies);

    SetProjectFolder();
    // Exception and stack texts of the log come from the script layer's helpers.
    SetStackTraceUtilityMethods(GetCoreScriptingClasses()->Method(kCoreStackTraceUtilityPostprocessStacktrace),
                                GetCoreScriptingClasses()->Method(kCoreStackTraceUtilityExtractStringFromExceptionInternal));
    // Has to follow FillCommonScriptingClasses, because the maps also take in the common bool, int
    // and float classes.
    BuildClassMaps();
    SetStackTraceProvider(&GetScriptingStackTraceForLog);
    PrepareSerializationCommandBuilders();
    // Last, so that the callbacks find assemblies, class maps and serialization builders ready.
    GetScriptingDomainLoadedCallbacks().Invoke();
}

void MonoManager::LoadAssemblies()
{
    // Sized like the name list, with null for whatever does not load, so that one index means the
    // same assembly in the names, images and types.
    m_Assemblies.assign(m_AssemblyNames.size(), nullptr);
    assemblyIndexByName.clear();
    ScriptingDomainPtr domain = kavrin_get_root_domain();
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const core::string& name = m_AssemblyNames[i];
        if (name.empty())
            continue;
        ScriptingImagePtr image = kavrin_assembly_get_image(kavrin_domain_assembly_open(domain, name.c_str()));
        // A listed assembly the player lacks stays null without a message: its classes are simply
        // not found. A name listed twice loads at both indices; its keys keep the first index.
        m_Assemblies[i] = image;
        if (!image)
            continue;
        // An assembly is found under its listed name and under its bare name: "Managed/Foo.dll"
        // answers to that text and to "Foo", but not to "Foo.dll". Only loaded assemblies get
        // keys, so an index found by name has an image.
        assemblyIndexByName.insert(name, static_cast<int>(i));
        assemblyIndexByName.insert(StripDirectoryAndExtension(name), static_cast<int>(i));
    }
}

void MonoManager::CallStartupScriptMethod(const char* className, const char* methodName)
{
    // Both classes come with the engine script layer; a player without them skips the call.
    ScriptingClassPtr klass = GetScriptingClass(kEngineAssembly, "ZolvaEngine", className);
    ScriptingMethodPtr method =
        klass ? ScriptingClassFindMethod(klass, methodName, 0, kMethodSearchStaticOnly) : nullptr;
    // A missing class and a missing static method end here alike, without a message.
    if (!method)
        return;
    ScriptingInvocation invocation(method);
    ScriptingExceptionPtr exception = nullptr;
    // The exception is received in the local and goes no further, so a start-up method that throws
    // does not stop the start.
    invocation.Invoke(&exception);
}

void MonoManager::SetProjectFolder()
{
    ScriptingMethodPtr method = GetCoreScriptingClasses()->Method(kCoreStackTraceUtilitySetProjectFolder);
    if (!method)
        return;
    // The folder is handed over with a closing slash: "/data/app" becomes "/data/app/". An empty
    // result stays empty, since adding the slash would turn it into the file system's root.
    core::string folder = GetCurrentDirectory();
    if (!folder.empty())
        folder += "/";
    ScriptingInvocation invocation(method);
    invocation.AddString(folder.c_str());
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Finds the script class that has the native class's own name. A type of module "Physics" is
// looked for in "ZolvaEngine.PhysicsModule.dll", namespace by namespace in list order. A class of
// the same name that does not derive from engineObject is passed over and the search goes on, so
// the order decides only between engine object classes.
ScriptingClassPtr MonoManager::FindScriptClassOfNativeClass(const RTTI& type, ScriptingClassPtr engineObject) const
{
    if (!type.className || !type.module || !engineObject)
        return nullptr;
    core::string assembly = core::string("ZolvaEngine.") + type.module + "Module.dll";
    for (const char* nameSpace : kNativeClassNamespaces)
    {
        ScriptingClassPtr klass = GetScriptingClass(assembly.c_str(), nameSpace, type.className);
        if (klass && ScriptingClassIsSubclassOf(klass, engineObject))
            return klass;
    }
    return nullptr;
}

void MonoManager::BuildClassMaps()
{
    ClassRegistry& registry = GetClassRegistry();
    dynamic_array<const RTTI*> nativeClasses(kMemTempAlloc);
    registry.FindAllDerivedClasses(*TypeOf<Object>(), nativeClasses, false);

    // Slots stay null for types that have no script class on their whole base chain, and for those
    // the loop below does not visit.
    m_ClassByTypeIndex.assign(registry.GetRuntimeTypeCount(), nullptr);
    m_NativeTypeByClass.clear();
    ScriptingClassPtr engineObject = GetScriptingClass(kEngineAssembly, "ZolvaEngine", "Object");

    // Each type's own script class is looked up once: the base chains of the native classes
    // share their ancestors, which would otherwise be searched again for every descendant.
    std::unordered_map<const RTTI*, ScriptingClassPtr> ownClass;
    auto ownScriptClass = [&](const RTTI& type) {
        auto it = ownClass.find(&type);
        // Null results are stored too, so a type without a script class is searched through all
        // namespaces only once.
        if (it == ownClass.end())
            it = ownClass.emplace(&type, FindScriptClassOfNativeClass(type, engineObject)).first;
        return it->second;
    };
    for (const RTTI* native : nativeClasses)
    {
        ScriptingClassPtr found = nullptr;
        // Climbs the base chain to the nearest type with a script class, so a native type without
        // one of its own is shown to scripts as its closest known ancestor.
        for (const RTTI* type = native; type && !found; type = type->base)
        {
            found = ownScriptClass(*type);
            // Only a type's own class enters the reverse map. With inherited matches a script
            // class would lead to arbitrary descendants instead of the one native type that bears
            // its name.
            if (found && type == native)
                m_NativeTypeByClass.push_back({found, native});
        }
        if (native->runtimeTypeIndex < m_ClassByTypeIndex.size())
            m_ClassByTypeIndex[native->runtimeTypeIndex] = found;
    }

    // Non-object types whose script classes message methods may take as their argument.
    struct Pair
    {
        ScriptingClassPtr klass;
        int32_t typeID;
    };
    // The same namespace search as FindScriptClassOfNativeClass, but without the base class test,
    // which these classes could not pass because they are not engine objects.
    auto moduleClass = [&](const char* name, const char* module) -> ScriptingClassPtr {
        core::string assembly = core::string("ZolvaEngine.") + module + "Module.dll";
        for (const char* nameSpace : kNativeClassNamespaces)
            if (ScriptingClassPtr klass = GetScriptingClass(assembly.c_str(), nameSpace, name))
                return klass;
        return nullptr;
    };
    const Pair pairs[] = {
        {moduleClass("Collision", "Physics"), 100004},
        {moduleClass("Collision2D", "Physics2D"), 100007},
        {m_CommonClasses.boolean, 100001},
        {m_CommonClasses.int32, 100000},
        {m_CommonClasses.floatSingle, 100002},
    };
    // An entry is dropped when its script class is not found, for instance because the player
    // lacks the module, or when the registry does not know the class id.
    for (const Pair& pair : pairs)
        if (pair.klass)
            if (const RTTI* type = registry.FindRTTIByClassID(pair.typeID))
                m_NativeTypeByClass.push_back({pair.klass, type});

    // Sorted by class pointer for the binary search in GetNativeTypeForClass. The sort is stable,
    // so of several entries for one class the earliest added stays in front and is the one that
    // survives the removal of duplicates; native object types therefore win over the pairs.
    std::stable_sort(m_NativeTypeByClass.begin(), m_NativeTypeByClass.end(),
                     [](const NativeTypeForClass& a, const NativeTypeForClass& b) { return a.klass < b.klass; });
    m_NativeTypeByClass.erase(std::unique(m_NativeTypeByClass.begin(), m_NativeTypeByClass.end(),
                                          [](const NativeTypeForClass& a, const NativeTypeForClass& b) {
                                              return a.klass == b.klass;
                                          }),
                              m_NativeTypeByClass.end());
}

ScriptingClassPtr MonoManager::GetScriptingClass(const char* assemblyName, const char* nameSpace,
                                                 const char* className) const
{
    if (!assemblyName || !nameSpace || !className)
        return nullptr;
    // The core library is asked of the runtime directly, whether or not the assembly list names
    // it.
    if (std::strcmp(assemblyName, "mscorlib.dll") == 0)
        return ScriptingClassFromName(ScriptingGetCoreLibrary(), nameSpace, className);
    // The name has to match one of the two keys made by LoadAssemblies exactly. An unknown or
    // unloaded assembly gives -1 and so a null class.
    const int index = assemblyIndexByName.find_value(core::string(assemblyName), -1);
    if (index < 0 || static_cast<size_t>(index) >= m_Assemblies.size())
        return nullptr;
    if (ScriptingClassPtr klass = ScriptingClassFromName(m_Assemblies[index], nameSpace, className))
        return klass;
    // Only a miss in the first listed assembly is searched for further. A class missing from the
    // assembly at index 3 is null at once, while one missing at index 0 is still looked for in the
    // loaded assemblies that carry a fallback flag, in list order.
    if (index != 0)
        return nullptr;
    for (size_t i = 1; i < m_Assemblies.size(); ++i)
    {
        // The type list may be shorter than the assembly list; an assembly without an entry counts
        // as 0 and takes no part in the fallback.
        const int32_t types = i < m_AssemblyTypes.size() ? m_AssemblyTypes[i] : 0;
        if (!m_Assemblies[i] || (types & (kAssemblyTypeFallbackA | kAssemblyTypeFallbackB)) == 0)
            continue;
        if (ScriptingClassPtr klass = ScriptingClassFromName(m_Assemblies[i], nameSpace, className))
            return klass;
    }
    return nullptr;
}

int MonoManager::GetAssemblyIndex(ScriptingImagePtr image) const
{
    if (!image)
        return -1;
    for (size_t i = 0; i < m_Assemblies.size(); ++i)
        if (m_Assemblies[i] == image)
            return static_cast<int>(i);
    return -1;
}

core::string MonoManager::GetAssemblyName(int index) const
{
    // A listed assembly that did not load is reported as empty too, so a non-empty name means that
    // an image is there.
    if (index < 0 || static_cast<size_t>(index) >= m_Assemblies.size() || !m_Assemblies[index])
        return core::string();
    return m_AssemblyNames[index];
}

ScriptingImagePtr MonoManager::GetAssemblyImage(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_Assemblies.size() ? m_Assemblies[index] : nullptr;
}

const RTTI* MonoManager::GetNativeTypeForClass(ScriptingClassPtr klass) const
{
    auto found = std::lower_bound(m_NativeTypeByClass.begin(), m_NativeTypeByClass.end(), klass,
                                  [](const NativeTypeForClass& entry, ScriptingClassPtr key) { return entry.klass < key; });
    // lower_bound stops at the first entry not below the key, which may belong to another class,
    // hence the equality test. It depends on the order made by BuildClassMaps. A null class finds
    // nothing, as no entry is made for one.
    return found != m_NativeTypeByClass.end() && found->klass == klass ? found->nativeType : nullptr;
}

ScriptingClassPtr MonoManager::GetClassForRuntimeTypeIndex(uint32_t index) const
{
    return index < m_ClassByTypeIndex.size() ? m_ClassByTypeIndex[index] : nullptr;
}

ScriptingObjectPtr MonoManager::CreateInstance(ScriptingClassPtr klass)
{
    return klass ? ScriptingObjectNew(klass) : nullptr;
}

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    // Names, types and order of these fields make up the stored form of the manager, so changing
    // them affects data already written. The assembly types are matched to the names by position.
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.TransferWithTypeString(m_Scripts, "m_Scripts", "set");
    TRANSFER(m_AssemblyNames);
    TRANSFER(m_AssemblyTypes);
}

IMPLEMENT_OBJECT_SERIALIZE(MonoManager)
ZOLVA_IMPLEMENT_CLASS(MonoManager, 116, kClassNoFlags)

MonoManager& GetMonoManager()
{
    MonoManager* manager = CurrentManager();
    // For callers that need a loaded manager. Code that may run without one tests the pointer, as
    // the query functions do.
    AssertFormat(manager != nullptr, "The scripting manager is not loaded");
    return *manager;
}

const RTTI* FindNativeTypeForScriptClass(ScriptingClassPtr klass)
{
    MonoManager* manager = CurrentManager();
    if (!manager || !klass)
        return nullptr;
    ScriptingClassPtr engineObject = manager->GetScriptingClass(kEngineAssembly, "ZolvaEngine", "Object");
    ScriptingClassPtr monoBehaviour = manager->GetScriptingClass(kEngineAssembly, "ZolvaEngine", "MonoBehaviour");
    ScriptingClassPtr scriptableObject = manager->GetScriptingClass(kEngineAssembly, "ZolvaEngine", "ScriptableObject");
    const RTTI* nativeMonoBehaviour = TypeOf<MonoBehaviour>();
    ClassRegistry& registry = GetClassRegistry();
    // Climbs from the script class towards the engine's Object until a name belongs to a fitting
    // native type. For a script class Player derived from MonoBehaviour, with no native type
    // called Player, the walk moves on to the parent. Without the engine's Object class the loop
    // does not run and the result is null.
    for (ScriptingClassPtr current = klass; current && engineObject && ScriptingClassIsSubclassOf(current, engineObject);
         current = ScriptingClassGetParent(current))
    {
        const char* name = ScriptingClassGetName(current);
        // The engine object behind a ScriptableObject is a MonoBehaviour, so its name is swapped
        // before the registry is asked. The namespace test keeps a user class that is also called
        // ScriptableObject out of this.
        if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(ScriptingClassGetNamespace(current), "ZolvaEngine") == 0)
            name = "MonoBehaviour";
        const RTTI* native = registry.FindRTTIByName(name, false);
        if (!native)
            continue;
        const bool scriptComponent = (monoBehaviour && ScriptingClassIsSubclassOf(current, monoBehaviour)) ||
                                     (scriptableObject && ScriptingClassIsSubclassOf(current, scriptableObject));
        // A name alone is not enough: a user's script component named Transform would find the
        // native Transform. That one is not derived from the native MonoBehaviour while the script
        // class is a script component, so the kinds differ and the walk goes on to the parent.
        if (scriptComponent == native->IsDerivedFrom(*nativeMonoBehaviour))
            return native;
    }
    return nullptr;
}

// ---- runtime start-up ----

bool InitializeKavrin(const char* dataDirectory, const char* configDirectory, int argc, const char* const* argv)
{
    // The bridge first, so the binding list's and the runtime's messages reach the engine log.
    if (!IsScriptingBridgeInitialized())
        InitializeScriptingBridge();
    RegisterScriptingBindings();
    RegisterDirectorScriptBindings();
    RegisterAnimationScriptBindings();
    RegisterTransformHierarchyScriptBindings();
    // Arguments and directories are set before kavrin_init so that they are in force when the
    // runtime starts; the domain's configuration needs the domain and has to follow.
    kavrin_set_commandline_arguments(argc, argv, dataDirectory);
    kavrin_set_dirs(dataDirectory, configDirectory);
    ScriptingDomainPtr domain = kavrin_init("KAVRIN Root Domain");
    kavrin_domain_set_config(domain, dataDirectory, "unused_application_configuration");
    // Script file access stays inside the application's folders; the bundle is only read.
    const SandboxPaths sandbox = GetSandboxPaths();
    bcl::SetFileSandbox({sandbox.documents, sandbox.library, sandbox.caches}, {sandbox.bundle});
    CreateScriptingProfilerHook();
    // Set before the errors are counted, so that CleanupKavrin also shuts down a runtime whose
    // start is reported as failed.
    g_KavrinInitialized = true;
    // A script class whose layout disagrees with its C++ struct is not registered, and a binding
    // text that disagrees with its C++ signature would call a native with the wrong values: the
    // player must not run on such a script layer (each problem is logged above).
    const int errors = kavrin_startup_error_count();
    if (errors > 0)
    {
        ErrorStringFormat("The script layer failed to start: %d error%s in its classes or binding texts (logged above)",
                          errors, errors == 1 ? "" : "s");
        return false;
    }
    return true;
}

void CleanupKavrin()
{
    // The log lets go of its script hooks before the runtime goes down, so that a message logged
    // during the shutdown does not ask it for a script stack. This part runs even if the runtime
    // was never started.
    if (GetStackTraceProvider() == &GetScriptingStackTraceForLog)
        SetStackTraceProvider(nullptr);
    SetStackTraceUtilityMethods(nullptr, nullptr);
    if (!g_KavrinInitialized)
        return;
    kavrin_cleanup(kavrin_get_root_domain());
    DeleteScriptingProfilerHook();
    // The bridge goes last, as it came first: messages from the runtime's shutdown still need it
    // to reach the engine log.
    CleanupScriptingBridge();
    g_KavrinInitialized = false;
}

bool IsKavrinInitialized()
{
    // Stays true after an InitializeKavrin that returned false because of script layer errors,
    // until CleanupKavrin has run.
    return g_KavrinInitialized;
}
