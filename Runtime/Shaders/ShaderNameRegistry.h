#pragma once

// Shaders by name: the global manager listing every shader of the build under its name, with a
// retry under the modern name of a fixed table of legacy names.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/TransferForward.h"

#include <map>

class Shader;

struct NameToObjectMap
{
    DECLARE_SERIALIZE(NameToObjectMap)

    typedef std::map<PPtr<Shader>, core::string> ObjectToName;
    typedef std::multimap<core::string, PPtr<Shader> > NameToObject;

    // Empties the name index and fills it from m_ObjectToName in map order.
    void RebuildNameIndex();

    ObjectToName m_ObjectToName;    // the serialized data, one name per shader
    NameToObject m_NameToObject;    // several shaders may share a name
};

class ScriptMapper : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(ScriptMapper, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    ScriptMapper(MemLabelId label, ObjectCreationMode mode);

    // The shader registered under name, else under the name's modern equivalent; null when none.
    Shader* FindShader(const core::string& name);
    // The last shader under name that lacks all of the hide flags 61, or the first shader.
    Shader* FindShaderByName(const core::string& name);

    NameToObjectMap& GetShaders() { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

private:
    bool m_PreloadShaders;
    NameToObjectMap m_Shaders;
};

ScriptMapper& GetScriptMapper();
ScriptMapper* GetScriptMapperPtr();

// The modern name of a legacy shader name (exact comparison), or null.
const char* LookupLegacyShaderName(const char* name);

// Fallbacks, used passes and named dependencies while a runtime shader is built. A baked shader
// looks only through its own dependency list; otherwise the registry answers and the shader found
// is recorded in the dependency list (once).
Shader* FindShaderForDependency(const core::string& name, dynamic_array<PPtr<Shader> >& dependencies, bool baked);
