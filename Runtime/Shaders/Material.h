#pragma once

// A material: a shader plus the values of its properties and the keywords that pick its
// variants. The saved state (what files hold) is the shader reference, the saved property
// values, the keyword string, three settings and the render queue; the run-time state is a
// SharedMaterialData, rebuilt lazily from the shader's defaults and the saved values, and
// written copy-on-write so render loops can keep drawing with a snapshot.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialization/TransferForward.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Shaders/ZolvaPropertySheet.h"

#include <cstdint>

class Matrix4x4f;
class Shader;
class Texture;
struct ShaderRenderState;
class GenericSlowGarbageCollector;

namespace Glimra
{
class Pass;
class SubProgram;
}
class GrabPasses;
struct RenderStateOverride;

class Material : public NamedObject
{
    ZOLVA_DECLARE_CLASS(Material, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Material(MemLabelId label, ObjectCreationMode mode);
    ~Material() override;

    static void InitializeClass();
    static void CleanupClass();

    // Object slots.
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override;

    // Creation.
    static Material* CreateMaterialObject();
    static Material* CreateMaterial(Shader* shader, int hideFlags);
    static Material* CreateMaterialCopy(const Material& source, int hideFlags);
    static Material* GetInstantiatedMaterial(Material* material, Object& owner, bool allowInEditMode);
    static Material* GetDefaultMaterial();
    static Material* GetBuiltinStandardMaterial();
    static Material* GetStencilWriteMaterial();
    static Material* GetEmptyDefaultMaterial();
    void CopySettingsFromOther(const Material& other);

    // Shader.
    void SetShader(Shader* shader);
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    int GetPassCount();

    // Drawing.
    // outPrograms (kProgramStageCount entries) receives the programs the pass bound.
    int SetPass(int passIndex, ShaderRenderState& state, int subShaderIndex, Glimra::SubProgram** outPrograms = nullptr);
    int ApplyPass(Glimra::Pass& pass, ShaderRenderState& state, Shader* shader, int passIndex, Glimra::SubProgram** outPrograms = nullptr);

    // Properties (names are property name ids).
    void SetFloat(int name, float value);
    void SetColor(int name, const ColorRGBAf& value);
    void SetColorComponent(int name, int component, float value);
    void SetVector(int name, const float value[4]);
    void SetMatrix(int name, const Matrix4x4f& value);
    void SetFloatArray(int name, const float* values, int count);
    void SetVectorArray(int name, const float* values, int count);
    void SetMatrixArray(int name, const Matrix4x4f* values, int count);
    void SetTexture(int name, Texture* texture);
    void SetTextureScaleAndOffset(int name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleOffsetComponent(int name, int component, float value);
    float GetFloat(int name);
    ColorRGBAf GetColor(int name);
    Texture* GetTexture(int name);
    bool HasProperty(int name);

    // Keywords.
    void EnableKeyword(const core::string& name);
    void DisableKeyword(const core::string& name);
    bool IsKeywordEnabled(const char* name) const;
    const core::string& GetShaderKeywords() const { return m_ShaderKeywords; }

    // Other settings.
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetTagOverride(int32_t tagName, int32_t tagValue);
    uint32_t ComputeCRC() const;
    void CollectDependencies(GenericSlowGarbageCollector& scan) const;
    void InvalidateProperties();
    bool IsShaderMissingOrUnsupported() const;
    InstanceID GetOwner() const { return m_Owner; }
    bool GetEnableInstancingVariants() const { return m_EnableInstancingVariants; }
    void SetEnableInstancingVariants(bool enable) { m_EnableInstancingVariants = enable; }
    bool GetDoubleSidedGI() const { return m_DoubleSidedGI; }
    void SetDoubleSidedGI(bool enable) { m_DoubleSidedGI = enable; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }

    ZolvaPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const ZolvaPropertySheet& GetSavedProperties() const { return m_SavedProperties; }

    // The run-time state and its copy-on-write.
    SharedMaterialData* GetSharedMaterialData() const { return m_SharedMaterialData; }
    SharedMaterialData* AcquireSharedMaterialData();
    SharedMaterialData* TryAcquireSharedMaterialData();
    void UnshareMaterialData();
    void InvalidateStateHashes();

    // Rebuilds.
    void BuildProperties();
    void UpdateStateHashes();
    void ResetWithShader(Shader* shader);
    void OnShaderChanged();

private:
    void CreateSharedDataIfMissing();
    void EnsureReady();
    void NotifyPropertyChanged(int name);
    SharedMaterialData& PrivateData();
    template<class TransferFunction> void TransferSharedLists(TransferFunction& transfer);

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue;
    InstanceID m_Owner;
    ZolvaPropertySheet m_SavedProperties;
    core::string m_ShaderKeywords;
    bool m_EnableInstancingVariants;
    bool m_DoubleSidedGI;
    uint32_t m_LightmapFlags;
    SharedMaterialData* m_SharedMaterialData;
};

// Whether GPU instancing is switched on (the instancing layer installs the query; without one it
// is off), for the instancing variants of the shadow-caster hash.
void SetInstancingEnabledQuery(bool (*query)());

// The active render pipeline's own default material: the host of a scriptable pipeline installs
// the query (it asks the pipeline asset); null when none is installed, or the pipeline gives none,
// which is the built-in pipeline's case.
void SetRenderPipelineDefaultMaterialQuery(Material* (*query)());
Material* GetRenderPipelineDefaultMaterial();

// For render loops that already hold a reference to the data: applies the pass with the data's
// keywords, sheet and state key, never rebuilding anything.
int ApplySharedMaterialPass(SharedMaterialData& data, ShaderRenderState& state, Shader* shader, Glimra::Pass& pass, int passIndex,
                            GrabPasses* grabPasses, Glimra::SubProgram** outSubPrograms, const RenderStateOverride* stateOverride);

// Drops one reference to the data (any thread); the last one destroys it.
inline void ReleaseSharedMaterialData(SharedMaterialData* data)
{
    if (data != nullptr)
        data->Release();
}
