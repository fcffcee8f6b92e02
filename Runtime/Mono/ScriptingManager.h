#pragma once

// What the scripting manager (manager context entry 5) keeps whatever runtime it runs on: the
// build's scripts, its assembly list with the flag words and the images the runtime gave for it,
// the base-class-library classes the engine uses, and the maps between native types and script
// classes. MonoManager loads, fills and answers from them; it is the class the registry knows.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <vector>

class MonoScript;

class ScriptingManager : public GlobalGameManager
{
public:
    struct NativeTypeForClass
    {
        ScriptingClassPtr klass;
        const RTTI* nativeType;
    };

    // Becomes context entry 5, except when made on a loading thread: the loader publishes that
    // one on the main thread.
    ScriptingManager(MemLabelId label, ObjectCreationMode mode);

    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }
    const std::vector<NativeTypeForClass>& GetNativeTypeByClass() const { return m_NativeTypeByClass; }
    int GetAssemblyCount() const { return static_cast<int>(m_AssemblyNames.size()); }

    // The serialized lists (the content builder and tests set them).
    std::vector<PPtr<MonoScript>>& GetScripts() { return m_Scripts; }
    std::vector<core::string>& GetAssemblyNames() { return m_AssemblyNames; }
    dynamic_array<int32_t>& GetAssemblyTypes() { return m_AssemblyTypes; }

protected:
    // Empties the tables filled at start-up (the serialized lists stay).
    void ClearScriptingTables();

    // Serialized.
    std::vector<PPtr<MonoScript>> m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    // Indexed by native runtime type index: the script class representing objects of that type.
    std::vector<ScriptingClassPtr> m_ClassByTypeIndex;
    // Sorted by class, one entry per class.
    std::vector<NativeTypeForClass> m_NativeTypeByClass;
    // Serialized.
    std::vector<core::string> m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
    // One per name; null where the assembly did not load.
    std::vector<ScriptingImagePtr> m_Assemblies;
};
