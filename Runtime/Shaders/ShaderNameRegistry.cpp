/*
 * Finds shaders by name, both through the serialized list of the ScriptMapper manager and through
 * a shader's own dependency list. The list is stored as object to name; the reverse index used for
 * lookups is not transferred but rebuilt from it after a read or a reference remap. A name that
 * finds nothing is translated once through a table of old names and tried again.
 * FindShaderForDependency picks the source by its baked flag, records what the manager found, and
 * parses the shader if that is still due.
 */
#include "Runtime/Shaders/ShaderNameRegistry.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/OrderedMapTransfer.h"
#include "Runtime/Shaders/Shader.h"

#include <cstring>

ZOLVA_IMPLEMENT_CLASS(ScriptMapper, 94, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)
INSTANTIATE_TEMPLATE_TRANSFER(ScriptMapper)

namespace
{
    // With this instruction flag set, the shader list is left out unless shaders are preloaded.
    const uint32_t kTransferFlagSkipShaderListUnlessPreloaded = 1u << 25;
    // Hide flags that mark a shader as a lesser candidate among shaders of one name.
    const int kHiddenShaderFlags = 61;

    // One renaming, matched on the whole old name. The new name is not looked up in the table
    // again, so each row must lead straight to the final name.
    struct LegacyShaderName
    {
        const char* oldName;
        const char* newName;
    };

    // Leading spaces are part of the old names: " Bumped" and "Bumped Diffuse" are separate rows
    // that lead to the same shader. The scan takes the first matching row, so a second row with
    // the same old name would have no effect.
    const LegacyShaderName kLegacyShaderNames[] = {
        { "Diffuse", "Legacy Shaders/Diffuse" },
        { "Bumped Specular", "Legacy Shaders/Bumped Specular" },
        { "Bumped Diffuse", "Legacy Shaders/Bumped Diffuse" },
        { "VertexLit", "Legacy Shaders/VertexLit" },
        { "Parallax Specular", "Legacy Shaders/Parallax Specular" },
        { "Parallax Diffuse", "Legacy Shaders/Parallax Diffuse" },
        { "Specular", "Legacy Shaders/Specular" },
        { "Diffuse Detail", "Legacy Shaders/Diffuse Detail" },
        { "Decal", "Legacy Shaders/Decal" },
        { "Reflective/Bumped Diffuse", "Legacy Shaders/Reflective/Bumped Diffuse" },
        { "Reflective/VertexLit", "Legacy Shaders/Reflective/VertexLit" },
        { "Reflective/Parallax Specular", "Legacy Shaders/Reflective/Parallax Specular" },
        { "Reflective/Parallax Diffuse", "Legacy Shaders/Reflective/Parallax Diffuse" },
        { "Reflective/Specular", "Legacy Shaders/Reflective/Specular" },
        { "Reflective/Diffuse", "Legacy Shaders/Reflective/Diffuse" },
        { "Reflective/Bumped VertexLit", "Legacy Shaders/Reflective/Bumped VertexLit" },
        { "Reflective/Bumped Specular", "Legacy Shaders/Reflective/Bumped Specular" },
        { "Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit" },
        { "Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Bumped Diffuse" },
        { "Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Parallax Specular" },
        { "Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse" },
        { "Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Specular" },
        { "Self-Illumin/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse" },
        { "Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Bumped Specular" },
        { "Self-Illumin/VertexLit", "Legacy Shaders/Self-Illumin/VertexLit" },
        { "Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Bumped Diffuse" },
        { "Transparent/VertexLit", "Legacy Shaders/Transparent/VertexLit" },
        { "Transparent/Parallax Specular", "Legacy Shaders/Transparent/Parallax Specular" },
        { "Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Parallax Diffuse" },
        { "Transparent/Specular", "Legacy Shaders/Transparent/Specular" },
        { "Transparent/Diffuse", "Legacy Shaders/Transparent/Diffuse" },
        { "Transparent/Bumped Specular", "Legacy Shaders/Transparent/Bumped Specular" },
        { "Transparent/Cutout/VertexLit", "Legacy Shaders/Transparent/Cutout/VertexLit" },
        { "Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit" },
        { "Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Specular" },
        { "Transparent/Cutout/Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse" },
        { "Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Bumped Specular" },
        { "Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse" },
        { "Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit" },
        { "Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse" },
        { "Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular" },
        { "Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse" },
        { "Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular" },
        { "Diffuse Fast", "Legacy Shaders/Diffuse Fast" },
        { "RenderFX/Skybox Cubed", "Skybox/Cubemap" },
        { "RenderFX/Skybox", "Skybox/6 Sided" },
        { " VertexLit", "Legacy Shaders/VertexLit" },
        { " Diffuse", "Legacy Shaders/Diffuse" },
        { " Glossy", "Legacy Shaders/Specular" },
        { " Bumped", "Legacy Shaders/Bumped Diffuse" },
        { " BumpedSpecular", "Legacy Shaders/Bumped Specular" },
        { "ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse" },
        { "ParallaxBump/Specular", "Legacy Shaders/Parallax Specular" },
        { "Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit" },
        { "Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse" },
        { "Alpha/Glossy", "Legacy Shaders/Transparent/Specular" },
        { "Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse" },
        { "Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular" },
        { "ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse" },
        { "ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular" },
        { "Reflective/Glossy", "Legacy Shaders/Reflective/Specular" },
        { "Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse" },
        { "Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular" },
        { "ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse" },
        { "ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular" },
        { "Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular" },
        { "Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse" },
        { "Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular" },
        { "Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular" },
        { "Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse" },
        { "Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular" },
        { "ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse" },
        { "ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular" },
        { " DiffuseDetail", "Legacy Shaders/Diffuse Detail" },
        { " Diffuse (fast)", "Legacy Shaders/Diffuse Fast" },
        { " Decal", "Legacy Shaders/Decal" },
        { "Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse" },
        { "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass" },
    };
    // Adding or removing a row means changing this number too, which catches a row lost by
    // accident at compile time.
    static_assert(sizeof(kLegacyShaderNames) / sizeof(kLegacyShaderNames[0]) == 78, "the legacy table has 78 rows");
}

template<class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    // Reading keeps the first name of a shader listed twice.
    TransferOrderedMap(transfer, m_ObjectToName, "m_ObjectToName");
    // While a type tree is converted, the property may be absent from the data; the list was then
    // not read, and the index is left as it was. A remap pass can change the object references,
    // which the index repeats, so it also needs a rebuild.
    bool read = transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty());
    if (read || transfer.IsRemapPPtrTransfer())
        RebuildNameIndex();
}

void NameToObjectMap::RebuildNameIndex()
{
    // Clearing first drops entries of the previous list. Several shaders may share a name, and
    // each gets its own entry under it, from which FindShaderByName chooses.
    m_NameToObject.clear();
    for (const ObjectToName::value_type& entry : m_ObjectToName)
        m_NameToObject.emplace(entry.second, entry.first);
}

// With the preload flag false from the start, a new mapper skips the shader list whenever the
// transfer carries the skip flag.
ScriptMapper::ScriptMapper(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_PreloadShaders(false)
{
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The value held before the flag itself is transferred decides.
    bool skipShaders = (transfer.GetFlags() & kTransferFlagSkipShaderListUnlessPreloaded) != 0 && !m_PreloadShaders;
    // The list comes before the flag in the data, so the flag's incoming value cannot yet be known
    // here. Reader and writer must agree on both this order and the skip decision.
    if (!skipShaders)
        TRANSFER(m_Shaders);
    TRANSFER(m_PreloadShaders);
}

// Chooses among the shaders of one name and returns null if none can be resolved. The first one
// resolved is kept as a fallback, and each later one that is not fully hidden replaces it. With
// hidden A, visible B and hidden C in that order, B is returned; with only A and C, it is A.
Shader* ScriptMapper::FindShaderByName(const core::string& name)
{
    Shader* result = nullptr;
    std::pair<NameToObjectMap::NameToObject::iterator, NameToObjectMap::NameToObject::iterator> range = m_Shaders.m_NameToObject.equal_range(name);
    for (NameToObjectMap::NameToObject::iterator it = range.first; it != range.second; ++it)
    {
        Shader* shader = it->second.Get();
        if (shader == nullptr)
            continue;
        // A shader counts as hidden only if it has all the bits of 61 (binary 111101). Flags of 60
        // lack the lowest bit, so such a shader is still a full candidate.
        if (result == nullptr || (shader->GetHideFlags() & kHiddenShaderFlags) != kHiddenShaderFlags)
            result = shader;
    }
    return result;
}

Shader* ScriptMapper::FindShader(const core::string& name)
{
    // The name as given goes first, so a shader that really bears an old name wins over the table.
    // If there is no "Diffuse", "Legacy Shaders/Diffuse" is tried.
    if (Shader* shader = FindShaderByName(name))
        return shader;
    const char* modern = LookupLegacyShaderName(name.c_str());
    return modern != nullptr ? FindShaderByName(core::string(modern)) : nullptr;
}

// May return null, which FindShaderForDependency allows for. GetScriptMapper dereferences the
// result unchecked, so its callers must know that the manager exists.
ScriptMapper* GetScriptMapperPtr()
{
    return static_cast<ScriptMapper*>(GetManagerPtrFromContext(ManagerContext::kScriptMapper));
}

ScriptMapper& GetScriptMapper()
{
    return *GetScriptMapperPtr();
}

// The comparison is exact, including case and leading spaces. The result points into the static
// table, so it needs no release and stays valid; null means that the name has no row.
const char* LookupLegacyShaderName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const LegacyShaderName& row : kLegacyShaderNames)
    {
        if (std::strcmp(row.oldName, name) == 0)
            return row.newName;
    }
    return nullptr;
}

Shader* FindShaderForDependency(const core::string& name, dynamic_array<PPtr<Shader> >& dependencies, bool baked)
{
    Shader* result = nullptr;
    // A baked shader is resolved from its dependency list alone, without asking the manager, and
    // the list is left unchanged.
    if (baked)
    {
        const char* modern = LookupLegacyShaderName(name.c_str());
        for (const PPtr<Shader>& dependency : dependencies)
        {
            Shader* shader = dependency.Get();
            if (shader == nullptr)
                continue;
            const char* shaderName = shader->GetName();
            // Both names are tested in one pass, so the first entry matching either wins; unlike
            // in FindShader, the given name has no priority over the modern one. GetName reads the
            // parsed form while it exists, so a shader that still awaits its parse can match too.
            if (name == shaderName || (modern != nullptr && std::strcmp(modern, shaderName) == 0))
            {
                result = shader;
                break;
            }
        }
    }
    else
    {
        // Without a manager the lookup gives null instead of failing, and nothing is added to the
        // list.
        ScriptMapper* mapper = GetScriptMapperPtr();
        result = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    }
    if (result != nullptr && !baked)
    {
        // Records the shader once, however many times it is asked for, so that a later baked
        // lookup on the same list can find it.
        PPtr<Shader> found(result);
        bool listed = false;
        for (const PPtr<Shader>& dependency : dependencies)
            listed = listed || dependency == found;
        if (!listed)
            dependencies.push_back(found);
    }
    // A shader read but not parsed yet (its loading-thread step has run) is parsed now, so that
    // its runtime form can serve as a fallback or a used pass.
    if (result != nullptr && result->NeedsParsing())
        result->ParseIfNeeded();
    // Null means that the name was not found; the caller has to handle it.
    return result;
}
