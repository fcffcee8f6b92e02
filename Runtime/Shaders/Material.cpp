/*
 * Implements materials: the stored settings (shader, saved properties, keyword string, flags) and,
 * beside them, a reference-counted data block holding the property sheet, keyword set and state
 * hashes that drawing reads. BuildProperties fills the sheet from the shader's defaults and the
 * saved values; later setters write the sheet and, where an entry exists, the saved value too.
 * Changes go to a private block, so a holder that acquired the old one keeps seeing consistent
 * data. A change that affects the hashes only marks them stale, and they are computed again when
 * the block is next acquired or a pass is applied.
 */
#include "Runtime/Shaders/Material.h"
#include "Runtime/Graphics/TextureStreamingManager.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/OrderedMapTransfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace
{
    enum { kEmptyDefaultMaterialHideFlags = 61, kBuiltinMaterialHideFlags = 61 };
    // Built-in keyword indices of the instancing variants.
    enum { kKeywordInstancingOn = 25, kKeywordProceduralInstancingOn = 26 };

    Material* gEmptyDefaultMaterial = nullptr;
    Material* gBuiltinStandardMaterial = nullptr;
    Material* gStencilWriteMaterial = nullptr;
    // Kept beside the pointer because the pointer alone cannot tell whether the material has been
    // destroyed.
    InstanceID gStencilWriteMaterialID = kInstanceIDNone;
    bool (*gInstancingEnabled)() = nullptr;
    Material* (*gRenderPipelineDefaultMaterial)() = nullptr;

    // Joins the sets word by word; keywords already in the target are never removed.
    void AddKeywords(ShaderKeywordSet& into, const ShaderKeywordSet& from)
    {
        for (int i = 0; i < 4; ++i)
            into.bits[i] |= from.bits[i];
    }

    const char* PropertyText(int name)
    {
        FastPropertyName n;
        n.index = name;
        return n.GetName();
    }

    Glimra::RuntimeShader* RuntimeShaderOf(Shader* shader)
    {
        return shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    }

    // Null when there is no global render state; the hash and state calls are then given a null
    // global sheet.
    const ShaderPropertySheet* GlobalSheet()
    {
        ShaderRenderState* state = GetGlobalShaderRenderStatePtr();
        return state != nullptr ? &state->sheet : nullptr;
    }

    // The guard keeps the first material if the graphics callback runs again.
    void CreateEmptyDefaultMaterial()
    {
        if (gEmptyDefaultMaterial != nullptr)
            return;
        gEmptyDefaultMaterial = Material::CreateMaterialObject();
        if (gEmptyDefaultMaterial != nullptr)
            gEmptyDefaultMaterial->SetHideFlags(kEmptyDefaultMaterialHideFlags);
    }

    // Falls back to the default shader when there is no graphics device, no script mapper or no
    // shader of that name, so callers may get a material that draws with another shader than they
    // asked for.
    Material* CreateBuiltinMaterial(const char* shaderName)
    {
        Shader* shader = IsGfxDevice() && GetScriptMapperPtr() != nullptr ? GetScriptMapper().FindShader(shaderName) : nullptr;
        if (shader == nullptr)
            shader = Shader::GetDefault();
        return Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
    }

    // The engine's unload of all objects, once its first pass deleted every unprotected object:
    // the materials left may cache textures and values of objects now gone, so their properties
    // are rebuilt on next use.
    void InvalidateRemainingMaterials()
    {
        dynamic_array<Object*> materials(kMemTempAlloc);
        FindObjectsOfType(TypeOf<Material>(), materials);
        for (Object* object : materials)
            static_cast<Material*>(object)->InvalidateProperties();
    }

    // Every loaded material's data is made private; data built for the shader (null: data with
    // no shader) is pointed at the error shader when that is loaded.
    void ResetLoadedMaterialsUsingShader(Shader* shader)
    {
        dynamic_array<Object*> materials(kMemTempAlloc);
        FindObjectsOfType(TypeOf<Material>(), materials);
        for (Object* object : materials)
        {
            Material* material = static_cast<Material*>(object);
            // Comes before the shader pointer is changed, so that the change lands in this
            // material's own block and not in one that another holder has retained.
            material->UnshareMaterialData();
            SharedMaterialData* data = material->GetSharedMaterialData();
            if (data != nullptr && data->m_Shader == shader)
                data->m_Shader = Shader::GetDefaultIfLoaded();
        }
    }
}

// While no query is set, instancing counts as disabled when the shadow caster hash is computed.
void SetInstancingEnabledQuery(bool (*query)())
{
    gInstancingEnabled = query;
}

void SetRenderPipelineDefaultMaterialQuery(Material* (*query)())
{
    gRenderPipelineDefaultMaterial = query;
}

// Null when no query is set or the query has no material to offer; GetDefaultMaterial then uses
// the built-in one.
Material* GetRenderPipelineDefaultMaterial()
{
    return gRenderPipelineDefaultMaterial != nullptr ? gRenderPipelineDefaultMaterial() : nullptr;
}

ZOLVA_IMPLEMENT_CLASS(Material, 21, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(Material)

Material::Material(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_CustomRenderQueue(-1), m_Owner(kInstanceIDNone), m_EnableInstancingVariants(false), m_DoubleSidedGI(false), m_LightmapFlags(4),
      m_SharedMaterialData(nullptr)
{
}

// After MainThreadCleanup the pointer is already null, so the reference is not given up twice.
Material::~Material()
{
    ReleaseSharedMaterialData(m_SharedMaterialData);
    m_SharedMaterialData = nullptr;
}

// Each hook installed here is taken out again in CleanupClass; a new one needs its counterpart
// there.
void Material::InitializeClass()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&CreateEmptyDefaultMaterial);
    GlobalCallbacks::Get().midCleanupAllObjects.Register(&InvalidateRemainingMaterials);
    SetResetMaterialsUsingShaderHook(&ResetLoadedMaterialsUsingShader);
}

void Material::CleanupClass()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&CreateEmptyDefaultMaterial);
    GlobalCallbacks::Get().midCleanupAllObjects.Unregister(&InvalidateRemainingMaterials);
    SetResetMaterialsUsingShaderHook(nullptr);
    // The globals are only forgotten here, not destroyed. The stencil material's id may stay,
    // because GetStencilWriteMaterial tests the pointer first.
    gEmptyDefaultMaterial = nullptr;
    gBuiltinStandardMaterial = nullptr;
    gStencilWriteMaterial = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Shared data

void Material::CreateSharedDataIfMissing()
{
    if (m_SharedMaterialData == nullptr)
        m_SharedMaterialData = NewSharedObject<SharedMaterialData>(kMemMaterial);
}

// Copy on write. With a count of 1 this material is the sole holder and may write in place. With a
// count of 2, say this material and a queued draw, the material moves to a copy and releases the
// old block, which the draw goes on using unchanged.
void Material::UnshareMaterialData()
{
    SharedMaterialData* current = m_SharedMaterialData;
    if (current == nullptr || current->GetRefCount() == 1)
        return;
    void* memory = MallocWithLabel(sizeof(SharedMaterialData), 16, kMemMaterial, kAllocateOptionNone, __FILE__, __LINE__);
    SharedMaterialData* copy = new (memory) SharedMaterialData(*current);
    m_SharedMaterialData = copy;
    current->Release();
}

// The way to the block for code that changes it: creates it if missing and splits it from other
// holders. Call it again for a later change instead of keeping the reference, because once the
// block has been acquired by someone the next call moves the material to a new one.
SharedMaterialData& Material::PrivateData()
{
    CreateSharedDataIfMissing();
    UnshareMaterialData();
    return *m_SharedMaterialData;
}

// Gives no guarantee of a built block: BuildProperties gives up when neither the material's shader
// nor the default one has a runtime form with default properties. Callers therefore still test the
// pointer for null.
void Material::EnsureReady()
{
    if (m_SharedMaterialData == nullptr || !m_SharedMaterialData->IsReady())
        BuildProperties();
}

// Returns the block with one reference added, which the caller must release. Properties are built
// first and stale hashes refreshed next, so the block is settled before it is shared.
SharedMaterialData* Material::AcquireSharedMaterialData()
{
    EnsureReady();
    if (m_SharedMaterialData != nullptr && m_SharedMaterialData->HasFlag(SharedMaterialData::kStateStale))
        UpdateStateHashes();
    // Covers the case where the build gave up without making a block; the caller then gets an
    // empty, unbuilt one and not null.
    CreateSharedDataIfMissing();
    m_SharedMaterialData->Retain();
    return m_SharedMaterialData;
}

// The variant that never builds or hashes: it returns null when the block is missing, unbuilt or
// stale, and otherwise adds a reference that the caller must release.
SharedMaterialData* Material::TryAcquireSharedMaterialData()
{
    SharedMaterialData* data = m_SharedMaterialData;
    if (data == nullptr || !data->HasFlag(SharedMaterialData::kPropertiesBuilt) || data->HasFlag(SharedMaterialData::kStateStale))
        return nullptr;
    data->Retain();
    return data;
}

void Material::InvalidateStateHashes()
{
    // Without a block there are no hashes to mark; the first build computes them.
    if (m_SharedMaterialData == nullptr)
        return;
    PrivateData().SetFlag(SharedMaterialData::kStateStale, true);
}

// ---------------------------------------------------------------------------------------------
// Object slots

void Material::MainThreadCleanup()
{
    if (m_SharedMaterialData != nullptr)
    {
        // The flag is read only by this material's own operations, never by other holders.
        m_SharedMaterialData->SetFlag(SharedMaterialData::kPropertiesBuilt, false);
        m_SharedMaterialData->Release();
        m_SharedMaterialData = nullptr;
    }
    Super::MainThreadCleanup();
}

// Carries the stored settings into the data block once they have been read: the keyword string
// becomes the keyword set and the instancing option becomes a flag.
void Material::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SharedMaterialData& data = PrivateData();
    ShaderKeywordSetFromString(m_ShaderKeywords, data.m_ShaderKeywordSet);
    data.m_Properties.Clear(false);
    // Cleared before the rebuild, so that if BuildProperties gives up, the emptied sheet is not
    // taken for a built one.
    data.SetFlag(SharedMaterialData::kPropertiesBuilt, false);
    data.SetFlag(SharedMaterialData::kInstancingVariants, m_EnableInstancingVariants);
    BuildProperties();
}

void Material::Reset()
{
    Super::Reset();
    ResetWithShader(m_Shader.Get());
}

// A built sheet is reported by its flattened size plus the sheet object, in place of the base
// class's figure and not on top of it.
size_t Material::GetRuntimeMemorySize() const
{
    if (m_SharedMaterialData == nullptr || !m_SharedMaterialData->HasFlag(SharedMaterialData::kPropertiesBuilt))
        return Super::GetRuntimeMemorySize();
    return m_SharedMaterialData->m_Properties.GetFlattenedSize() + sizeof(ShaderPropertySheet);
}

// Throws away the saved values as well as the sheet, so the rebuild starts from the shader's
// defaults. The shader passed in goes to the data block only; the rebuild reads m_Shader, which is
// what Reset passes.
void Material::ResetWithShader(Shader* shader)
{
    SharedMaterialData& data = PrivateData();
    data.m_Properties.Clear(false);
    data.SetFlag(SharedMaterialData::kPropertiesBuilt, false);
    m_SavedProperties.m_TexEnvs.clear();
    m_SavedProperties.m_Floats.clear();
    m_SavedProperties.m_Colors.clear();
    data.m_Shader = shader;
    // With no shader at all nothing can be built; the block stays unbuilt and EnsureReady tries
    // again on a later use.
    if (shader == nullptr && Shader::GetDefault() == nullptr)
        return;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    OnShaderChanged();
}

// Drops the render queue and render type overrides, which belonged to the previous shader, and
// rebuilds. The saved properties are left in place, so values stored for the old shader are still
// there for the new one.
void Material::OnShaderChanged()
{
    m_CustomRenderQueue = -1;
    SetTagOverride(kRenderTypeTagId, 0);
    // The set is parsed again from the string, which is the stored form of the keywords.
    ShaderKeywordSetFromString(m_ShaderKeywords, PrivateData().m_ShaderKeywordSet);
    BuildProperties();
}

// ---------------------------------------------------------------------------------------------
// Rebuilds

void Material::BuildProperties()
{
    Shader* shader = m_Shader.Get();
    if (shader == nullptr)
        shader = Shader::GetDefault();
    Glimra::RuntimeShader* runtime = RuntimeShaderOf(shader);
    // Leaves block and saved values untouched, so a later call can still succeed once the shader
    // has its runtime form.
    if (runtime == nullptr || runtime->m_DefaultProperties == nullptr)
        return;

    SharedMaterialData& data = PrivateData();
    const ShaderPropertySheet& defaults = *runtime->m_DefaultProperties;
    // The order matters: this assignment replaces the whole sheet, and the saved values are laid
    // over it afterwards. With a default of 0.5 and a saved 0.2, the sheet holds 0.5 here and 0.2
    // two steps later; the other way round the saved value would be lost.
    data.m_Properties = defaults;
    m_SavedProperties.AddNewShaderProperties(defaults);
    m_SavedProperties.AssignDefinedPropertiesTo(data.m_Properties);
    data.m_Shader = shader;
    // Must be set before the calls below: UpdateStateHashes and NotifyPropertyChanged both return
    // early while the flag is clear.
    data.SetFlag(SharedMaterialData::kPropertiesBuilt, true);
    data.m_OwnerMaterialID = GetInstanceID();
    UpdateStateHashes();

    // These textures come from the shader and are set last, so they win over saved ones.
    // SetTexture may mark the hashes just computed as stale, in which case they are computed again
    // before the block is next used for drawing.
    for (const auto& entry : shader->GetNonModifiableTextures())
    {
        FastPropertyName name;
        name.Init(entry.first.c_str());
        SetTexture(name.index, entry.second.Get());
    }
}

// Computes the shadow caster hash and the state key, and has the shader prepare its states under
// that key. It looks at the material's own shader only, without the fallback to the default one;
// with none, both values stay 0.
void Material::UpdateStateHashes()
{
    SharedMaterialData& data = PrivateData();
    // Cleared before the early return below, so a material that cannot be hashed is not tried
    // again at each draw.
    data.SetFlag(SharedMaterialData::kStateStale, false);
    data.m_ShadowCasterHash = 0;
    data.m_StateKey = 0;
    Shader* shader = m_Shader.Get();
    Glimra::RuntimeShader* runtime = RuntimeShaderOf(shader);
    if (runtime == nullptr || !data.HasFlag(SharedMaterialData::kPropertiesBuilt))
        return;

    if (Glimra::Pass* caster = shader->GetShadowCasterPass())
    {
        // A copy, since the instancing keyword chosen below is meant for the hash and must not be
        // left enabled on the material.
        ShaderKeywordSet keywords = data.m_ShaderKeywordSet;
        // With instancing enabled, a material that asks for it takes keyword 25 if the pass has
        // that variant, otherwise 26 if the pass has the procedural one. A material that does not
        // ask takes 26 where it exists and never 25. With neither variant the keywords stay as
        // they are.
        if (gInstancingEnabled != nullptr && gInstancingEnabled())
        {
            if (data.HasFlag(SharedMaterialData::kInstancingVariants))
            {
                if (caster->m_HasInstancingVariant)
                    keywords.Enable(kKeywordInstancingOn);
                else if (caster->m_HasProceduralInstancingVariant)
                    keywords.Enable(kKeywordProceduralInstancingOn);
            }
            else if (caster->m_HasProceduralInstancingVariant)
                keywords.Enable(kKeywordProceduralInstancingOn);
        }
        data.m_ShadowCasterHash = (uint32_t)caster->ComputeValuesHash(keywords, data.m_Properties);
    }
    const ShaderPropertySheet* global = GlobalSheet();
    data.m_StateKey = (uint32_t)runtime->ComputeStateKey(&data.m_Properties, global);
    // The states are prepared under the same key that ApplyPass and ApplySharedMaterialPass later
    // hand to the pass, so key and preparation must come from the same sheets.
    runtime->PrepareStates((int)data.m_StateKey, &data.m_Properties, global);
}

// Decides whether a changed property touches the hashes. It only sets the stale flag, so ten
// setters in a row cost one recomputation at the next use, and a property in neither list costs
// none.
void Material::NotifyPropertyChanged(int name)
{
    Shader* shader = m_Shader.Get();
    Glimra::RuntimeShader* runtime = RuntimeShaderOf(shader);
    // An unbuilt block has nothing to mark: the build that is still to come computes the hashes
    // anyway.
    if (shader == nullptr || m_SharedMaterialData == nullptr || !m_SharedMaterialData->HasFlag(SharedMaterialData::kPropertiesBuilt))
        return;
    SharedMaterialData& data = PrivateData();
    data.m_Shader = shader;
    bool stale = false;
    // The binary search requires m_ProgramProperties to be sorted by name index; m_StateProperties
    // below is searched linearly and needs no order.
    if (Glimra::Pass* caster = shader->GetShadowCasterPass())
        stale = std::binary_search(caster->m_ProgramProperties.begin(), caster->m_ProgramProperties.end(), name);
    if (!stale && runtime != nullptr)
        stale = std::find(runtime->m_StateProperties.begin(), runtime->m_StateProperties.end(), name) != runtime->m_StateProperties.end();
    if (stale)
        data.SetFlag(SharedMaterialData::kStateStale, true);
}

// The next EnsureReady rebuilds the sheet from the defaults and the saved values. Values that were
// written to the sheet alone, such as matrices and arrays, do not survive this.
void Material::InvalidateProperties()
{
    SharedMaterialData& data = PrivateData();
    data.m_Properties.Clear(false);
    data.SetFlag(SharedMaterialData::kPropertiesBuilt, false);
}

// ---------------------------------------------------------------------------------------------
// Creation

Material* Material::CreateMaterialObject()
{
    // The material has no shader of its own yet, so the first build uses the default shader.
    // Callers that assign a shader afterwards have to build again.
    Material* material = CreateObjectFromCode<Material>(kMemBaseObject);
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->AwakeFromLoad(kAwakeFromLoadAfterClone);
    return material;
}

Material* Material::CreateMaterial(Shader* shader, int hideFlags)
{
    Material* material = CreateMaterialObject();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    // Set before BuildProperties, which reads m_Shader. The block's pointer is set as well, so it
    // names the right shader even if the build gives up.
    material->m_Shader = shader;
    material->PrivateData().m_Shader = shader;
    material->BuildProperties();
    return material;
}

// Rebuilds from the source's shader and saved values. Values found only in the source's sheet are
// not carried over, whereas GetInstantiatedMaterial copies the sheet itself.
Material* Material::CreateMaterialCopy(const Material& source, int hideFlags)
{
    Material* material = CreateMaterialObject();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->PrivateData().m_Shader = source.m_Shader.Get();
    material->m_SavedProperties.AddNewSerializedProps(source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFromOther(source);
    return material;
}

// Copies everything except shader and property values: keywords, flags, render queue, tag
// overrides and disabled passes. If the other material has no data block, just the stored settings
// are taken.
void Material::CopySettingsFromOther(const Material& other)
{
    EnsureReady();
    m_ShaderKeywords = other.m_ShaderKeywords;
    m_EnableInstancingVariants = other.m_EnableInstancingVariants;
    m_DoubleSidedGI = other.m_DoubleSidedGI;
    m_LightmapFlags = other.m_LightmapFlags;
    m_CustomRenderQueue = other.m_CustomRenderQueue;
    SharedMaterialData& data = PrivateData();
    const SharedMaterialData* source = other.m_SharedMaterialData;
    if (source == nullptr)
        return;
    data.m_ShaderKeywordSet = source->m_ShaderKeywordSet;
    // After PrivateData the two are the same block only when a material is copied onto itself; the
    // lists are then left alone.
    if (source != &data)
    {
        data.m_TagOverrides = source->m_TagOverrides;
        data.m_DisabledPasses = source->m_DisabledPasses;
    }
    data.SetFlag(SharedMaterialData::kInstancingVariants, source->HasFlag(SharedMaterialData::kInstancingVariants));
}

// Returns a copy that belongs to the owner, replacing a null material by the default one. The
// result is null only if no default exists or the copy cannot be created.
Material* Material::GetInstantiatedMaterial(Material* material, Object& owner, bool allowInEditMode)
{
    if (material == nullptr)
        material = GetDefaultMaterial();
    if (material == nullptr)
        return nullptr;
    // Already this owner's instance: returned as it is, so repeated access does not pile up
    // copies.
    if (material->m_Owner == owner.GetInstanceID())
        return material;
    // The message does not stop the call; the copy is still made.
    if (!allowInEditMode && !IsWorldPlaying())
        ErrorStringInstance("Instantiating material due to calling renderer.material during edit mode. This will leak materials into the scene. You most likely "
                            "want to use renderer.sharedMaterial instead.",
                            owner.GetInstanceID());
    // Builds the source first, because its block is copied below and an unbuilt one would carry no
    // values.
    material->EnsureReady();

    Material* copy = CreateMaterialObject();
    if (copy == nullptr)
        return nullptr;
    core::string name = material->GetName();
    name += " (Instance)";
    copy->SetName(name.c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_Owner = owner.GetInstanceID();
    // CreateMaterialObject has already given the copy a block built from the default shader. It is
    // released here to make room for a duplicate of the source's block, including values that have
    // no saved entry.
    ReleaseSharedMaterialData(copy->m_SharedMaterialData);
    copy->m_SharedMaterialData = nullptr;
    if (material->m_SharedMaterialData != nullptr)
    {
        void* memory = MallocWithLabel(sizeof(SharedMaterialData), 16, kMemMaterial, kAllocateOptionNone, __FILE__, __LINE__);
        copy->m_SharedMaterialData = new (memory) SharedMaterialData(*material->m_SharedMaterialData);
        // The duplicated block still names the source as its owner until this line.
        copy->m_SharedMaterialData->m_OwnerMaterialID = copy->GetInstanceID();
    }
    copy->CopySettingsFromOther(*material);
    // Comes last, because CopySettingsFromOther may trigger a rebuild that adds to the saved
    // properties; the assignment replaces whatever it added.
    copy->m_SavedProperties = material->m_SavedProperties;
    return copy;
}

Material* Material::GetDefaultMaterial()
{
    // Asked every time: the active pipeline may change between calls.
    if (Material* fromPipeline = GetRenderPipelineDefaultMaterial())
        return fromPipeline;
    return GetBuiltinStandardMaterial();
}

// Made on first request and kept until CleanupClass. If creation fails the pointer stays null and
// the next call tries again.
Material* Material::GetBuiltinStandardMaterial()
{
    if (gBuiltinStandardMaterial == nullptr)
        gBuiltinStandardMaterial = CreateBuiltinMaterial("Standard");
    return gBuiltinStandardMaterial;
}

Material* Material::GetStencilWriteMaterial()
{
    // Made again when the kept one was destroyed since (its id no longer names it).
    if (gStencilWriteMaterial == nullptr || Object::IDToPointer(gStencilWriteMaterialID) != gStencilWriteMaterial)
    {
        gStencilWriteMaterial = CreateBuiltinMaterial("Hidden/Internal-StencilWrite");
        gStencilWriteMaterialID = gStencilWriteMaterial != nullptr ? gStencilWriteMaterial->GetInstanceID() : kInstanceIDNone;
    }
    return gStencilWriteMaterial;
}

// Null until the graphics initialisation callback has created it.
Material* Material::GetEmptyDefaultMaterial()
{
    return gEmptyDefaultMaterial;
}

// ---------------------------------------------------------------------------------------------
// Shader and drawing

void Material::SetShader(Shader* shader)
{
    // May be null: the build and GetShader then fall back to the default shader.
    m_Shader = shader;
    OnShaderChanged();
}

Shader* Material::GetShader() const
{
    Shader* shader = m_Shader.Get();
    return shader != nullptr ? shader : Shader::GetDefault();
}

// Counts the passes of the active subshader only; 0 when the shader has no runtime form or no
// subshaders.
int Material::GetPassCount()
{
    Glimra::RuntimeShader* runtime = RuntimeShaderOf(GetShader());
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    return runtime->GetActiveSubShader().m_PassCount;
}

// Tests the material's own shader without the default fallback, so a material drawing with the
// default shader for want of its own counts as missing one. The getters use this to stay quiet
// about absent properties.
bool Material::IsShaderMissingOrUnsupported() const
{
    Shader* shader = m_Shader.Get();
    return shader == nullptr || !shader->IsSupported();
}

int Material::SetPass(int passIndex, ShaderRenderState& state, int subShaderIndex, Glimra::SubProgram** outPrograms)
{
    Shader* shader = GetShader();
    Glimra::RuntimeShader* runtime = RuntimeShaderOf(shader);
    // Indices outside the shader are refused with a message rather than read past its lists; a
    // missing runtime form refuses too.
    Glimra::Pass* pass = runtime != nullptr ? runtime->GetPassChecked(subShaderIndex, passIndex, shader->GetName()) : nullptr;
    if (pass == nullptr)
        return -1;
    return ApplyPass(*pass, state, shader, passIndex, outPrograms);
}

// Refreshes the block first, so that the state key given to the pass matches the current
// properties, then applies the pass with the material's keywords added to those of the render
// state.
int Material::ApplyPass(Glimra::Pass& pass, ShaderRenderState& state, Shader* shader, int passIndex, Glimra::SubProgram** outPrograms)
{
    // Put back at the end; without that, this material's keywords would stay on for whatever is
    // drawn next with the same state.
    const ShaderKeywordSet saved = state.keywords;
    EnsureReady();
    if (m_SharedMaterialData != nullptr && m_SharedMaterialData->HasFlag(SharedMaterialData::kStateStale))
        UpdateStateHashes();
    CreateSharedDataIfMissing();
    SharedMaterialData& data = *m_SharedMaterialData;
    AddKeywords(state.keywords, data.m_ShaderKeywordSet);
    // Zeroed, so a stage that the pass does not fill is reported as null. An outPrograms array
    // needs room for kProgramStageCount entries.
    Glimra::SubProgram* programs[Glimra::kProgramStageCount] = {};
    const int result = pass.ApplyToDevice((int)data.m_StateKey, &data.m_Properties, &state, shader, passIndex, nullptr, programs, nullptr);
    if (outPrograms != nullptr)
        std::copy(programs, programs + Glimra::kProgramStageCount, outPrograms);
    state.keywords = saved;
    return result;
}

// Applies a pass from a data block alone, without touching a Material. Nothing is built or
// refreshed here, so the state key is used as it stands; a block from either acquire method has
// its hashes up to date. Keywords are added and restored as in ApplyPass.
int ApplySharedMaterialPass(SharedMaterialData& data, ShaderRenderState& state, Shader* shader, Glimra::Pass& pass, int passIndex, GrabPasses* grabPasses,
                            Glimra::SubProgram** outSubPrograms, const RenderStateOverride* stateOverride)
{
    const ShaderKeywordSet saved = state.keywords;
    AddKeywords(state.keywords, data.m_ShaderKeywordSet);
    Glimra::SubProgram* programs[Glimra::kProgramStageCount] = {};
    const int result = pass.ApplyToDevice((int)data.m_StateKey, &data.m_Properties, &state, shader, passIndex, grabPasses, programs, stateOverride);
    if (outSubPrograms != nullptr)
        std::copy(programs, programs + Glimra::kProgramStageCount, outSubPrograms);
    state.keywords = saved;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Properties

void Material::SetFloat(int name, float value)
{
    // Only an existing saved entry is updated. A name without one goes to the sheet alone, so it
    // is neither stored with the material nor kept across a rebuild.
    auto saved = m_SavedProperties.m_Floats.find(name);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    // Must come before the sheet is written, because a build replaces the whole sheet. If the
    // build runs now, it already picks up the saved value changed above.
    EnsureReady();
    PrivateData().m_Properties.SetFloat(name, 0, value);
    NotifyPropertyChanged(name);
}

void Material::SetColor(int name, const ColorRGBAf& value)
{
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = value;
    EnsureReady();
    const float v[4] = {value.r, value.g, value.b, value.a};
    PrivateData().m_Properties.SetVector(name, v, 0);
    NotifyPropertyChanged(name);
}

// Components 0 to 3 are r, g, b, a; others are ignored.
void Material::SetColorComponent(int name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_Colors.find(name);
    // Indexing from r relies on the four floats lying next to each other in that order: component
    // 2 reaches b.
    if (saved != m_SavedProperties.m_Colors.end())
        (&saved->second.r)[component] = value;
    EnsureReady();
    static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    PrivateData().m_Properties.SetVectorComponent(name, component, kZero, 0, value);
    NotifyPropertyChanged(name);
}

// Unlike SetColor this leaves the saved colours alone, so the value lasts until the sheet is next
// rebuilt. The same holds for the matrix and array setters below.
void Material::SetVector(int name, const float value[4])
{
    EnsureReady();
    PrivateData().m_Properties.SetVector(name, value, 0);
    NotifyPropertyChanged(name);
}

void Material::SetMatrix(int name, const Matrix4x4f& value)
{
    EnsureReady();
    PrivateData().m_Properties.SetMatrix(name, value, 0);
    NotifyPropertyChanged(name);
}

void Material::SetFloatArray(int name, const float* values, int count)
{
    EnsureReady();
    PrivateData().m_Properties.SetArray(name, ShaderPropertySheet::kFloat, values, count);
    NotifyPropertyChanged(name);
}

void Material::SetVectorArray(int name, const float* values, int count)
{
    EnsureReady();
    PrivateData().m_Properties.SetArray(name, ShaderPropertySheet::kVector, values, count);
    NotifyPropertyChanged(name);
}

void Material::SetMatrixArray(int name, const Matrix4x4f* values, int count)
{
    EnsureReady();
    PrivateData().m_Properties.SetArray(name, ShaderPropertySheet::kMatrix, values, count);
    NotifyPropertyChanged(name);
}

void Material::SetTexture(int name, Texture* texture)
{
    // The saved entry refers to the texture by instance id, with kInstanceIDNone standing for
    // null.
    const InstanceID id = texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture.SetInstanceID(id);
    // Without a runtime form of the material's own shader only the saved id changes, and a later
    // build brings it into the sheet.
    if (RuntimeShaderOf(m_Shader.Get()) != nullptr)
    {
        EnsureReady();
        TextureBindingInfo info = {};
        ResolveSavedTexture(id, info);
        FastTexturePropertyName record(name);
        PrivateData().m_Properties.SetTextureFromBindingInfo(record, info);
    }
    NotifyPropertyChanged(name);
    // The owning renderer's streamed textures are gathered again.
    if (TextureStreamingManager* streaming = GetTextureStreamingManager())
        streaming->OnMaterialTextureChanged(*this);
}

void Material::SetTextureScaleAndOffset(int name, const Vector2f& scale, const Vector2f& offset)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    // As in the other setters, a name with no saved entry changes only the sheet.
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Scale = scale;
        saved->second.m_Offset = offset;
    }
    EnsureReady();
    const float s[2] = {scale.x, scale.y};
    const float o[2] = {offset.x, offset.y};
    FastTexturePropertyName record(name);
    PrivateData().m_Properties.SetTextureScaleOffset(record, s, o);
    NotifyPropertyChanged(name);
}

void Material::SetTextureScaleOffsetComponent(int name, int component, float value)
{
    // Components 0 and 1 are the scale's x and y, 2 and 3 the offset's, so component 3 writes
    // offset.y. Anything else is ignored.
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        float* fields[4] = {&saved->second.m_Scale.x, &saved->second.m_Scale.y, &saved->second.m_Offset.x, &saved->second.m_Offset.y};
        *fields[component] = value;
    }
    EnsureReady();
    FastTexturePropertyName record(name);
    PrivateData().m_Properties.SetTextureScaleOffsetComponent(record, component, value);
    NotifyPropertyChanged(name);
}

// Reads the sheet, so it finds shader defaults and values set without a saved entry. An absent
// property gives 0, with an error only if the material has a supported shader, since a missing
// shader would make every name look absent.
float Material::GetFloat(int name)
{
    EnsureReady();
    const int index = m_SharedMaterialData != nullptr ? m_SharedMaterialData->m_Properties.FindPropertyIndex(name, ShaderPropertySheet::kFloat) : -1;
    if (index < 0)
    {
        if (!IsShaderMissingOrUnsupported())
        {
            char text[512];
            std::snprintf(text, sizeof(text), "Material doesn't have a float or range property '%s'", PropertyText(name));
            ErrorStringInstance(text, GetInstanceID());
        }
        return 0.0f;
    }
    return m_SharedMaterialData->m_Properties.GetFloat(index);
}

// Colours are looked up as vectors, so a value written by SetVector is found too. An absent
// property gives all zeros, alpha included.
ColorRGBAf Material::GetColor(int name)
{
    EnsureReady();
    const int index = m_SharedMaterialData != nullptr ? m_SharedMaterialData->m_Properties.FindPropertyIndex(name, ShaderPropertySheet::kVector) : -1;
    if (index < 0)
    {
        if (!IsShaderMissingOrUnsupported())
        {
            char text[512];
            std::snprintf(text, sizeof(text), "Material doesn't have a color property '%s'", PropertyText(name));
            ErrorStringInstance(text, GetInstanceID());
        }
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    float v[4];
    m_SharedMaterialData->m_Properties.GetVector(index, v);
    return ColorRGBAf(v[0], v[1], v[2], v[3]);
}

// Reads the saved entries and not the sheet, because those hold a reference that leads back to the
// texture object. A name that has no saved entry is reported as absent, even if SetTexture was
// called for it.
Texture* Material::GetTexture(int name)
{
    EnsureReady();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved == m_SavedProperties.m_TexEnvs.end())
    {
        if (!IsShaderMissingOrUnsupported())
        {
            char text[512];
            std::snprintf(text, sizeof(text), "Material doesn't have a texture property '%s'", PropertyText(name));
            ErrorStringInstance(text, GetInstanceID());
        }
        return nullptr;
    }
    return saved->second.m_Texture.Get();
}

// Asks the sheet, so it can be true for a texture name that GetTexture does not find among the
// saved entries.
bool Material::HasProperty(int name)
{
    EnsureReady();
    return m_SharedMaterialData != nullptr && m_SharedMaterialData->m_Properties.HasProperty(name);
}

// ---------------------------------------------------------------------------------------------
// Keywords and other settings

void Material::EnableKeyword(const core::string& name)
{
    SharedMaterialData& data = PrivateData();
    const ShaderKeyword index = GetShaderKeywordIndex(name.c_str());
    // Nothing changed, so the string is not rebuilt and the hashes stay valid.
    if (data.m_ShaderKeywordSet.IsEnabled(index))
        return;
    data.m_ShaderKeywordSet.Enable(index);
    // Set and string must change together: loading and a shader change parse the set again from
    // the string, and would undo a change made to the set alone.
    ShaderKeywordSetToString(data.m_ShaderKeywordSet, m_ShaderKeywords);
    // The keyword set goes into the shadow caster hash.
    InvalidateStateHashes();
}

void Material::DisableKeyword(const core::string& name)
{
    SharedMaterialData& data = PrivateData();
    const ShaderKeyword index = GetShaderKeywordIndex(name.c_str());
    if (!data.m_ShaderKeywordSet.IsEnabled(index))
        return;
    data.m_ShaderKeywordSet.Disable(index);
    ShaderKeywordSetToString(data.m_ShaderKeywordSet, m_ShaderKeywords);
    InvalidateStateHashes();
}

// False for a material that has no data block yet, even if its keyword string names the keyword.
bool Material::IsKeywordEnabled(const char* name) const
{
    const ShaderKeyword index = GetShaderKeywordIndex(name);
    return m_SharedMaterialData != nullptr && m_SharedMaterialData->m_ShaderKeywordSet.IsEnabled(index);
}

void Material::SetTagOverride(int32_t tagName, int32_t tagValue)
{
    PrivateData().SetTagOverride(tagName, tagValue);
}

// Covers shader, keywords and saved properties. Render queue, tag overrides, flags and values held
// only in the sheet do not affect it. Shader and textures enter by instance id, so changing a
// texture's contents leaves the result the same.
uint32_t Material::ComputeCRC() const
{
    uLong crc = crc32(0L, Z_NULL, 0);
    auto feed = [&crc](const void* bytes, size_t size) { crc = crc32(crc, static_cast<const Bytef*>(bytes), (uInt)size); };
    const InstanceID shader = m_Shader.GetInstanceID();
    feed(&shader, 4);
    // Stays in its default state when there is no data block, so the same number of bytes is fed
    // either way.
    ShaderKeywordSet keywords;
    if (m_SharedMaterialData != nullptr)
        keywords = m_SharedMaterialData->m_ShaderKeywordSet;
    feed(keywords.bits, sizeof(keywords.bits));
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
    {
        const InstanceID texture = entry.second.m_Texture.GetInstanceID();
        const float values[4] = {entry.second.m_Scale.x, entry.second.m_Scale.y, entry.second.m_Offset.x, entry.second.m_Offset.y};
        feed(&entry.first, 4);
        feed(values, sizeof(values));
        feed(&texture, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Floats)
    {
        feed(&entry.first, 4);
        feed(&entry.second, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Colors)
    {
        const float values[4] = {entry.second.r, entry.second.g, entry.second.b, entry.second.a};
        feed(&entry.first, 4);
        feed(values, sizeof(values));
    }
    return (uint32_t)crc;
}

// Marks by instance id, which does not need the shader or textures to be resolved to objects.
// Textures are found through the saved entries.
void Material::CollectDependencies(GenericSlowGarbageCollector& scan) const
{
    scan.MarkInstanceID(m_Shader.GetInstanceID());
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        scan.MarkInstanceID(entry.second.m_Texture.GetInstanceID());
}

// ---------------------------------------------------------------------------------------------
// The stored form

template<class TransferFunction>
void Material::TransferSharedLists(TransferFunction& transfer)
{
    // Tags and passes are ids in memory but names in the stream, so they are converted on the way
    // out and back on the way in.
    std::map<core::string, core::string> tags;
    std::vector<core::string> disabled;
    if (!transfer.IsReading() && m_SharedMaterialData != nullptr)
    {
        for (const SharedMaterialData::TagOverride& pair : m_SharedMaterialData->m_TagOverrides)
            tags[GetShaderTagName(pair.first)] = GetShaderTagName(pair.second);
        for (int32_t pass : m_SharedMaterialData->m_DisabledPasses)
            disabled.push_back(GetShaderTagName(pass));
    }
    // Both lists are transferred even when empty or when there is no data block, so the field
    // layout is the same for each material.
    TransferOrderedMap(transfer, tags, "stringTagMap");
    transfer.Transfer(disabled, "disabledShaderPasses");
    transfer.Align();
    if (!transfer.IsReading())
        return;
    SharedMaterialData& data = PrivateData();
    // Cleared before filling, so that what is read replaces the old overrides and does not add to
    // them.
    data.m_TagOverrides.clear();
    for (const auto& pair : tags)
        data.SetTagOverride(GetShaderTagId(pair.first.c_str()), GetShaderTagId(pair.second.c_str()));
    data.m_DisabledPasses.clear_dealloc();
    for (const core::string& pass : disabled)
        data.m_DisabledPasses.push_back(GetShaderTagId(pass.c_str()));
}

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    // The block may be missing or unbuilt here, in which case BuildProperties has not yet merged
    // the shader's declared properties into the saved ones.
    if (transfer.IsWriting() && (m_SharedMaterialData == nullptr || !m_SharedMaterialData->HasFlag(SharedMaterialData::kPropertiesBuilt)))
    {
        // Whatever the shader declares is written, even for a material never built.
        Glimra::RuntimeShader* runtime = RuntimeShaderOf(m_Shader.Get());
        if (runtime != nullptr && runtime->m_DefaultProperties != nullptr)
            m_SavedProperties.AddNewShaderProperties(*runtime->m_DefaultProperties);
    }
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    // The order of these calls is the order of the stored fields, and reading goes through the
    // same calls. The sheet, the keyword set and the instancing flag are not updated here;
    // AwakeFromLoad derives them from what was read.
    TRANSFER(m_Shader);
    TRANSFER(m_ShaderKeywords);
    TRANSFER(m_LightmapFlags);
    TRANSFER(m_EnableInstancingVariants);
    TRANSFER(m_DoubleSidedGI);
    transfer.Align();
    TRANSFER(m_CustomRenderQueue);
    TransferSharedLists(transfer);
    TRANSFER(m_SavedProperties);
}

INSTANTIATE_TEMPLATE_TRANSFER(Material)
