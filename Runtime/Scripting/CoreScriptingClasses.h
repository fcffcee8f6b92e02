#pragma once

// Tables of script classes and static script methods that native code resolves once, by name, and
// keeps until the scripting domain goes away: the core table of "ZolvaEngine.CoreModule.dll" here,
// the module tables (ModuleScriptingClasses.h) in the same form. A table is data (the entry list)
// driving one fill loop; lookups run in entry order, required entries reporting what they miss.

#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstddef>

struct ScriptingClassTableEntry
{
    const char* nameSpace;
    const char* className;   // "Outer/Inner" for a nested class
    const char* methodName;  // null for a class entry
    bool silent;             // a missing class or method is not reported
};

// Fills table[i] (zeroed by the caller) from entries[i], in order: classes through
// RequireScriptingClass / GetScriptingClassByPath, methods through RequireMethod / GetMethodByPath.
void FillScriptingClassTable(const char* assemblyName, const ScriptingClassTableEntry* entries, size_t count,
                             void** table);

// One table's storage and life: filled on first use (which registers its fill and release
// functions with the module class-table callbacks), refilled by the fill list after a release.
class ScriptingClassTable
{
public:
    typedef void Function();

    constexpr ScriptingClassTable(const char* assemblyName, const ScriptingClassTableEntry* entries, size_t count)
        : m_AssemblyName(assemblyName), m_Entries(entries), m_Count(count), m_Table(nullptr)
    {
    }

    // The table, filled first when there is none; fill and release are the table's own functions.
    void** Get(Function* fill, Function* release);
    // Allocates (label ScriptManager, alignment 16, zeroed), publishes before the first lookup and
    // fills a table. The release list runs before every domain load's fill list, so a table present
    // here was filled for this domain already (its first user came before the fill list): it is kept
    // rather than leaked with every missing entry reported twice.
    void Fill();
    void Release();
    void** Peek() const { return m_Table; }
    size_t GetCount() const { return m_Count; }
    const ScriptingClassTableEntry* GetEntries() const { return m_Entries; }

private:
    const char* m_AssemblyName;
    const ScriptingClassTableEntry* m_Entries;
    size_t m_Count;
    void** m_Table;
};

// Builds a static-method invocation on entry (a method) of a table; used by the invokers.
class ScriptingInvocation;
ScriptingObjectPtr InvokeTableMethod(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception);
bool InvokeTableMethodBool(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception);

enum { kCoreScriptingClassEntryCount = 318 };

// Indices of the entries code uses by name.
enum CoreScriptingClassIndex
{
    kCoreApplicationInternalApplicationWantsToQuit = 19,
    kCoreApplicationCallLogCallback = 20,
    kCoreApplicationCallLowMemory = 21,
    kCoreApplicationInternalApplicationQuit = 22,
    kCoreAsyncOperation = 25,
    kCoreAttributeHelperEngineGetDefaultExecutionOrderFor = 28,
    kCoreAttributeHelperEngineGetParentTypeDisallowingMultipleInclusion = 29,
    kCoreAttributeHelperEngineGetRequiredComponents = 30,
    kCoreBoneWeight = 32,
    kCoreCamera = 38,
    kCoreColor = 43,
    kCoreColor32 = 44,
    kCorePlayerLoopEarlyUpdate = 70,
    kCorePlayerLoopEarlyUpdateClearLines = 72,
    kCoreRenderPipelineManagerCleanupRenderPipeline = 198,
    kCoreRenderPipelineManagerDoRenderLoopInternal = 199,
    kCoreSupportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef = 203,
    kCoreMonoBehaviour = 239,
    kCoreObject = 243,
    kCorePlayable = 245,
    kCorePlayableBehaviour = 249,
    kCorePlayableOutput = 252,
    kCoreReflectionProbeCallReflectionProbeEvent = 267,
    kCoreReflectionProbeCallSetDefaultReflection = 268,
    kCoreResourceRequest = 281,
    kCoreSceneManagerInternalActiveSceneChanged = 283,
    kCoreSceneManagerInternalSceneLoaded = 284,
    kCoreSceneManagerInternalSceneUnloaded = 285,
    kCoreScriptableObject = 286,
    kCoreStackTraceUtilityPostprocessStacktrace = 296,
    kCoreStackTraceUtilityExtractStringFromExceptionInternal = 297,
    kCoreStackTraceUtilitySetProjectFolder = 298,
    kCoreSpriteAtlasManagerRequestAtlas = 303,
    kCoreSpriteAtlasManagerPostRegisteredAtlas = 304,
    kCoreZolvaSynchronizationContextExecuteTasks = 307,
    kCoreZolvaSynchronizationContextInitializeSynchronizationContext = 308,
};

struct CoreScriptingClasses
{
    void* entries[kCoreScriptingClassEntryCount];

    ScriptingClassPtr Class(int index) const { return static_cast<ScriptingClassPtr>(entries[index]); }
    ScriptingMethodPtr Method(int index) const { return static_cast<ScriptingMethodPtr>(entries[index]); }
};

static_assert(sizeof(CoreScriptingClasses) == 318 * 8, "318 pointer-sized entries");

// The entry list, in table order.
const ScriptingClassTableEntry* GetCoreScriptingClassEntries();

// The current table, filled on first use (which registers the fill and release pair with the
// module class-table callbacks). Never null once returned; single entries may be null.
CoreScriptingClasses* GetCoreScriptingClasses();
// The table's fill function: see ScriptingClassTable::Fill.
void FillCoreScriptingClasses();
// Frees the table; the pointer is null afterwards.
void ReleaseCoreScriptingClasses();
// The table pointer without filling (null when there is none).
CoreScriptingClasses* PeekCoreScriptingClasses();

// Invokers of the table's static methods. exception may be null: then a script exception is logged.
namespace Scripting
{
namespace ZolvaEngine
{
namespace ApplicationProxy
{
bool Internal_ApplicationWantsToQuit(ScriptingExceptionPtr* exception);
void Internal_ApplicationQuit(ScriptingExceptionPtr* exception);
}
namespace Experimental
{
namespace Rendering
{
namespace SupportedRenderingFeaturesProxy
{
void IsLightmapBakeTypeSupportedByRef(int bakeType, intptr_t isSupported, ScriptingExceptionPtr* exception);
}
}
}
namespace ZolvaSynchronizationContextProxy
{
void ExecuteTasks(ScriptingExceptionPtr* exception);
void InitializeSynchronizationContext(ScriptingExceptionPtr* exception);
}
}
}
