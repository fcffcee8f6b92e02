#pragma once

// The scripting manager (manager context entry 5): the build's script assemblies, the base-class-
// library classes the engine uses, and the maps between native engine types and script classes.
// It is loaded with the other global managers; its post-load start-up "loads" the listed
// assemblies (the script layer is compiled into the program: an assembly is open when the runtime
// has it registered; nothing is read from the Managed folder), fills the class tables and installs
// its answers for the scripting bridge (ScriptingManagerQueries).

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Serialization/TransferForward.h"
#include "Runtime/Utilities/CallbackArray.h"

class MonoManager : public ScriptingManager
{
    ZOLVA_DECLARE_CLASS(MonoManager, ScriptingManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Bits of m_AssemblyTypes: assemblies searched when a class is not in the assembly at index 0.
    enum { kAssemblyTypeFallbackA = 2, kAssemblyTypeFallbackB = 4 };

    MonoManager(MemLabelId label, ObjectCreationMode mode);
    ~MonoManager() override;

    // A manager read from a file runs the post-load start-up (once).
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // The start-up after loading: assemblies, synchronisation context, exception catcher, common
    // classes and module tables, proxies, project folder, class maps, stack-trace provider, the
    // domain-loaded callbacks. Runs once; a second call does nothing.
    void PostLoadStartup();
    bool HasStarted() const { return m_Started; }

    ScriptingClassPtr GetScriptingClass(const char* assemblyName, const char* nameSpace, const char* className) const;
    int GetAssemblyIndex(ScriptingImagePtr image) const;
    core::string GetAssemblyName(int index) const;
    ScriptingImagePtr GetAssemblyImage(int index) const;
    const RTTI* GetNativeTypeForClass(ScriptingClassPtr klass) const;
    ScriptingClassPtr GetClassForRuntimeTypeIndex(uint32_t runtimeTypeIndex) const;
    // A new script object of the class (zeroed, no constructor run), null for a null class.
    ScriptingObjectPtr CreateInstance(ScriptingClassPtr klass);

private:
    void LoadAssemblies();
    void CallStartupScriptMethod(const char* className, const char* methodName);
    void SetProjectFolder();
    void BuildClassMaps();
    ScriptingClassPtr FindScriptClassOfNativeClass(const RTTI& type, ScriptingClassPtr engineObject) const;
    void ReleaseTables();

    // Two keys per loaded assembly: the name as listed and the name without directory and
    // extension.
    StringHashMap<int> assemblyIndexByName;
    bool m_Started;
    bool m_QueriesInstalled;
};

// The manager of context entry 5; GetMonoManager reports a missing one.
MonoManager& GetMonoManager();

// The native type a script class stands for (a type argument of a find or get-component call):
// the native class of the first class of its ancestry, below ZolvaEngine.Object, whose name names a
// native class of the same kind (script component or not). Null when there is none.
const RTTI* FindNativeTypeForScriptClass(ScriptingClassPtr klass);
// The name the resource lookups know it by.
inline const RTTI* ScriptingClassToNativeType(ScriptingClassPtr klass) { return FindNativeTypeForScriptClass(klass); }

// Callbacks run once after the scripting domain has loaded (at the end of the post-load start-up).
CallbackArray& GetScriptingDomainLoadedCallbacks();

// ---- runtime start-up ----

// Registers every binding, then starts the runtime (arguments, directories, the root domain
// "KAVRIN Root Domain", its configuration name) and creates the scripting profiler hook.
// dataDirectory and configDirectory are recorded only. Returns false, after logging why, when the
// runtime reported start-up errors (a script class whose layout disagrees with its C++ struct, a
// binding text that disagrees with its C++ signature): the player stops there. Main thread, once
// per process, before any engine object exists.
bool InitializeKavrin(const char* dataDirectory, const char* configDirectory, int argc, const char* const* argv);
// The Transform natives that are not on the build's binding list (MonoBehaviourBindings.cpp),
// registered right after it.
void RegisterTransformHierarchyScriptBindings();
// Removes the log's script stack-trace provider and shuts the runtime down.
void CleanupKavrin();
bool IsKavrinInitialized();
