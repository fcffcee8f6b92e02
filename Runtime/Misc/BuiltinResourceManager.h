#pragma once

// The named objects of the engine's built-in resource file ("Library/zolva default resources",
// which the player's start-up maps to the bundle's "Data/zolva default resources"): error and
// clear shaders, the default font, primitive meshes, the GUI skin and its textures, the splash
// logo. Objects are read from the file on their first lookup. Main thread.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/Word.h"

#include <vector>

class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name;
        const RTTI* type;
        int64_t localIdentifier;
        InstanceID instanceID;
    };

    // Fills the table (nothing is loaded) and allows lookups.
    void RegisterBuiltinResources();
    // The object of exactly that type (or a derived one) and name, or null with an error.
    Object* GetResource(const RTTI* type, const char* name);
    // Deletes the loaded object of one entry, keeping its file identity.
    void UnloadResource(const RTTI* type, const char* name);
    // Destroys every loaded built-in object and empties the table.
    void DestroyAllResources();
    // The script object of the resource of that script class and path, or null (none, or its
    // script class is not the requested one or derived from it). An empty path raises
    // ArgumentException "Invalid path". Defined with the script binding.
    ScriptingObjectPtr GetResourceOfScriptingType(ScriptingClassPtr klass, const char* path);

    const std::vector<Resource>& GetResources() const { return m_Resources; }
    bool AreLookupsAllowed() const { return m_LookupsAllowed; }

    static const char* GetResourceFilePath() { return "Library/zolva default resources"; }

private:
    const Resource* Find(const RTTI* type, const char* name) const;

    std::vector<Resource> m_Resources;
    bool m_LookupsAllowed = false;
};

BuiltinResourceManager& GetBuiltinResourceManager();

template<class T>
T* GetBuiltinResource(const char* name)
{
    return static_cast<T*>(GetBuiltinResourceManager().GetResource(TypeOf<T>(), name));
}
