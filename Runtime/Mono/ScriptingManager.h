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

#include <cstdint>
#include <map>
#include <vector>

class MonoScript;
class MonoScriptCache;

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
    // Drops the references the script-cache map holds.
    ~ScriptingManager() override;

    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }
    const std::vector<NativeTypeForClass>& GetNativeTypeByClass() const { return m_NativeTypeByClass; }
    int GetAssemblyCount() const { return static_cast<int>(m_AssemblyNames.size()); }

    // The serialized lists (the content builder and tests set them).
    std::vector<PPtr<MonoScript>>& GetScripts() { return m_Scripts; }
    std::vector<core::string>& GetAssemblyNames() { return m_AssemblyNames; }
    dynamic_array<int32_t>& GetAssemblyTypes() { return m_AssemblyTypes; }

    // The script caches by key (the bitwise complement of the class handle); the map holds one
    // reference of each record it lists.
    MonoScriptCache* FindScriptCache(uint64_t key) const;
    // Lists the record under its key when the key is absent or holds no record; false otherwise.
    // The record's reference the caller hands over becomes the map's.
    bool AddScriptCache(uint64_t key, MonoScriptCache* cache);
    // Takes the record off the map when it is listed under its key; the caller then drops the
    // map's reference.
    bool RemoveScriptCache(uint64_t key, const MonoScriptCache* cache);
    size_t GetScriptCacheCount() const { return scriptCaches.size(); }

protected:
    // Empties the tables filled at start-up (the serialized lists stay); the script-cache map
    // lets its records go.
    void ClearScriptingTables();
    void ReleaseScriptCaches();

    // Serialized.
    std::vector<PPtr<MonoScript>> m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    // Indexed by native runtime type index: the script class representing objects of that type.
    std::vector<ScriptingClassPtr> m_ClassByTypeIndex;
    std::map<uint64_t, MonoScriptCache*> scriptCaches;
    // Sorted by class, one entry per class.
    std::vector<NativeTypeForClass> m_NativeTypeByClass;
    // Serialized.
    std::vector<core::string> m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
    // One per name; null where the assembly did not load.
    std::vector<ScriptingImagePtr> m_Assemblies;
};
