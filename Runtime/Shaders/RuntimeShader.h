#pragma once

// The runtime form of a shader, built once from its parsed form: subshaders owning (or sharing)
// passes, each pass holding its fixed-function state and up to six programs, each program the
// compiled variants of one stage. Applying a pass to the device picks the variant of every stage
// for the active keywords, hands programs and property values to the device and sets the device
// state objects cached per state key. All of it is main-thread work, except that programs are
// thread-shared: render threads may hold them while the main thread drops a shader.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threading/ReadWriteSpinLock.h"
#include "Runtime/Utilities/SharedObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Shader;
class ShaderPropertySheet;
class GpuProgramParameters;
struct GpuProgram;
struct ShaderRenderState;
struct SerializedShader;
template<class T> class PPtr;

// Replaces states of a pass while a scriptable render loop draws: bit 1 the blend state, 2 the
// raster state, 4 the depth state, 8 the stencil state and its reference.
struct RenderStateOverride
{
    enum { kBlend = 1, kRaster = 2, kDepth = 4, kStencil = 8 };
    const DeviceBlendState* blendState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    int stencilRef = 0;
    uint32_t mask = 0;
};

class GrabPasses;

namespace Glimra
{
    enum { kProgramStageCount = 6 };
    // Program slots by stage: 0 has no program, then vertex, fragment, geometry, hull, domain.
    enum ProgramStage { kStageNone = 0, kStageVertex = 1, kStageFragment = 2, kStageGeometry = 3, kStageHull = 4, kStageDomain = 5 };
    // Render paths a subshader may serve (bit p of its render path mask).
    enum { kRenderPathCount = 6 };

    // The properties a pass's compiled programs read, sorted, without duplicates.
    typedef std::vector<int32_t> PropertyList;

    // One compiled variant of one stage.
    class SubProgram
    {
    public:
        SubProgram(const char* shaderName, int gpuProgramType, const uint8_t* code, size_t codeSize, PropertyList* passProgramProperties,
                   const ShaderKeywordSet& keywords);
        ~SubProgram();
        SubProgram(const SubProgram&) = delete;
        SubProgram& operator=(const SubProgram&) = delete;

        // Creates the GPU program when there is none; true when the variant is usable: its GPU
        // program exists and reports itself supported, or the variant has no code (the stage is
        // carried by another stage's program), or the device is the null device.
        bool EnsureGpuProgram(int stage);
        void CreateGpuProgram(int stage);

        GpuProgramParameters& GetParameters() { return *m_Parameters; }
        const GpuProgramParameters& GetParameters() const { return *m_Parameters; }
        GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
        int GetChannelMask() const { return m_ChannelMask; }
        void SetChannelMask(int mask) { m_ChannelMask = mask; }
        int32_t* GetChannelRemap() { return m_ChannelRemap; }
        const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
        int GetGpuProgramType() const { return m_GpuProgramType; }
        bool HasCode() const { return !m_Code.empty(); }
        bool WasCreated() const { return m_Created; }

    private:
        GpuProgramParameters* m_Parameters;
        int32_t m_ChannelMask;
        GpuProgram* m_GpuProgram;
        int32_t m_ChannelRemap[14];
        ShaderKeywordSet m_Keywords;
        int32_t m_GpuProgramType;
        dynamic_array<uint8_t> m_Code;
        core::string m_ShaderName;
        PropertyList* m_PassProgramProperties;
        bool m_Created;
    };

    class VariantCache;

    // The compiled variants of one stage of a pass, with the cache from requested keyword sets to
    // chosen variants and the sets whose GPU program failed.
    class Program : public ThreadSharedObject<Program>
    {
    public:
        // Status of FindSubProgram.
        enum { kStatusOk = 0, kStatusFailed = 2 };

        Program(MemLabelId label, int expectedSubPrograms, int stage);
        ~Program() override;

        void AddSubProgram(SubProgram* subProgram);
        // The variant for the requested set (cached), compiled; status kStatusFailed when the
        // chosen variant's GPU program could not be created.
        SubProgram* FindSubProgram(const ShaderKeywordSet& keywords, ShaderKeywordSet* extra, int* status);
        // The best-scoring variant that has not failed; null when none.
        SubProgram* FindBestSubProgram(const ShaderKeywordSet& keywords) const;
        // Creates the variant's GPU program; a failure lists the requested set (and, with extra,
        // the variant's own set, copied to extra) among the failed sets and sets status.
        void EnsureCompiled(SubProgram* subProgram, const ShaderKeywordSet& requested, ShaderKeywordSet* extra, int* status);
        void AddFailedKeywordSet(const ShaderKeywordSet& keywords);
        void RemoveKeywordSets(const dynamic_array<ShaderKeywordSet>& sets);
        bool IsUsable() const { return m_HasSubPrograms && !m_SubPrograms.empty(); }
        void UpdateShadowVariantsFlag();
        void LockFailedKeywordSets() const { m_Lock.ReadLock(); }
        void UnlockFailedKeywordSets() const { m_Lock.ReadUnlock(); }

        int GetStage() const { return m_Stage; }
        int GetGpuProgramID() const { return m_GpuProgramID; }
        void SetGpuProgramID(int id) { m_GpuProgramID = id; }
        bool HasShadowVariants() const { return m_HasShadowVariants; }
        const dynamic_array<SubProgram*>& GetSubPrograms() const { return m_SubPrograms; }
        const dynamic_array<ShaderKeywordSet>& GetSubProgramKeywordSets() const { return m_SubProgramKeywordSets; }
        // Read under LockFailedKeywordSets when other threads may add to it.
        const dynamic_array<ShaderKeywordSet>& GetFailedKeywordSets() const { return m_FailedKeywordSets; }
        size_t GetVariantCacheSize() const;
        size_t GetVariantCacheBucketCount() const;

    private:
        bool IsFailed(const ShaderKeywordSet& keywords) const;

        dynamic_array<SubProgram*> m_SubPrograms;
        dynamic_array<ShaderKeywordSet> m_SubProgramKeywordSets;
        std::unique_ptr<VariantCache> m_VariantCache;
        dynamic_array<ShaderKeywordSet> m_FailedKeywordSets;
        mutable ReadWriteSpinLock m_Lock;
        int32_t m_GpuProgramID;
        int32_t m_Stage;
        bool m_HasSubPrograms;
        bool m_HasShadowVariants;
    };

    // A state value: the constant, or (name != -1) the float of the named property.
    struct ValuePair
    {
        float value;
        int32_t name;
    };

    // Device state objects made for one state key (40 bytes).
    struct DeviceStateEntry
    {
        int32_t key;
        const DeviceBlendState* blend;
        const DeviceDepthState* depth;
        const DeviceRasterState* raster;
        const DeviceStencilState* stencil;
    };

    // The descriptors a pass's values resolve to (filled by BuildDeviceStateDescriptors).
    struct DeviceStateDescriptors
    {
        GfxBlendState blend;
        GfxDepthState depth;
        GfxRasterState raster;
        GfxStencilState stencil;
    };

    // The state half of a pass: fixed-function values, the six program slots and the device
    // states cached per state key.
    class PassState
    {
    public:
        enum { kRenderTargetCount = 8, kBlendValueCount = 7 };
        enum BlendValue { kSrcBlend = 0, kDestBlend, kSrcBlendAlpha, kDestBlendAlpha, kBlendOp, kBlendOpAlpha, kColMask };
        enum StencilValue { kStencilComp = 0, kStencilPass, kStencilFail, kStencilZFail };
        enum { kStencilOp = 0, kStencilOpFront = 1, kStencilOpBack = 2 };

        PassState();
        ~PassState();
        PassState(const PassState&) = delete;
        PassState& operator=(const PassState&) = delete;

        // A usable program is stored (one more reference); an unusable one marks the state.
        void SetProgram(int stage, Program* program);
        Program* GetProgram(int stage) const { return m_Programs[stage]; }
        void MergeFailedKeywordSets(Program& program);
        bool HasListedVariants() const;
        void RemoveListedVariants();
        // The variant of every stage for the render state's keywords, agreeing across stages
        // when a variant fails; falls back to the error shader's first pass.
        void SelectSubPrograms(Shader* shader, const ShaderRenderState& state, SubProgram* out[kProgramStageCount]);
        bool IsSupported() const;

        // Device states for the key unless an entry with that key exists (false then).
        bool PrepareDeviceStates(int stateKey, const ShaderPropertySheet* local, const ShaderPropertySheet* global);
        DeviceStateEntry BuildDeviceStates(const ShaderPropertySheet* local, const ShaderPropertySheet* global) const;
        void BuildDeviceStateDescriptors(const ShaderPropertySheet* local, const ShaderPropertySheet* global, DeviceStateDescriptors& out) const;
        // The cached entry of the key, else the first one; null when there is none.
        const DeviceStateEntry* FindDeviceStates(int stateKey) const;
        void CollectStateProperties(const ShaderPropertySheet* shaderDefaults, dynamic_array<int32_t>& shaderStateProperties);
        int ResolveStencilRef(const ShaderPropertySheet* local, const ShaderPropertySheet* global) const;

        dynamic_array<DeviceStateEntry> m_DeviceStates;
        ValuePair m_StencilRef;
        Program* m_Programs[kProgramStageCount];
        bool m_HasUnusableProgram;
        bool m_Failed;
        dynamic_array<int32_t> m_StateProperties;
        bool m_NeedsPerDrawStates;
        ValuePair m_Blend[kRenderTargetCount][kBlendValueCount];
        ValuePair m_AlphaToMask;
        bool m_SeparateBlend;
        ValuePair m_ZWrite, m_ZTest;
        ValuePair m_Culling, m_OffsetUnits, m_OffsetFactor, m_ZClip;
        ValuePair m_StencilReadMask, m_StencilWriteMask;
        ValuePair m_Stencil[3][4];
        int32_t m_GpuProgramID;
        dynamic_array<ShaderKeywordSet> m_KeywordSets;
        mutable ReadWriteSpinLock m_ListLock;
    };

    class Pass
    {
    public:
        enum Kind { kKindNormal = 0, kKindUse = 1, kKindGrab = 2 };
        enum RequirementFlags { kRequireSoftVegetation = 1, kRequireOnlyDirectional = 2 };

        explicit Pass(int kind);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        void AddRef() { ++m_RefCount; }
        // The last release destroys the pass.
        void Release();

        bool IsSupported(const char* shaderName) const;
        void UpdateRequirements();

        // Applies the pass: variants, programs with their values, device states. Returns the
        // vertex variant's channel mask, -1 when the pass draws nothing or has no vertex variant.
        int ApplyToDevice(int stateKey, const ShaderPropertySheet* local, ShaderRenderState* state, Shader* shader, int passIndex, GrabPasses* grabPasses,
                          SubProgram** outPrograms, const RenderStateOverride* renderStateOverride);
        int32_t ComputeValuesHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet& sheet);
        // The grab texture's name id: the pass's own or "_GrabTexture".
        int GetGrabTextureName() const;

        PassState m_State;
        int32_t m_PassType;
        core::string m_Name;
        int32_t m_Kind;
        int32_t m_RefCount;
        int32_t m_RequirementFlags;
        std::map<int, int> m_Tags;
        int32_t m_GrabTextureName;
        PropertyList m_ProgramProperties;
        bool m_HasInstancingVariant;
        bool m_HasProceduralInstancingVariant;
    };

    class SubShader
    {
    public:
        SubShader();
        ~SubShader();
        SubShader(const SubShader&) = delete;
        SubShader& operator=(const SubShader&) = delete;

        // True when the subshader stays; drops unsupported passes with their render paths.
        bool RemoveUnsupportedPasses(const char* shaderName);
        void PostLoad(Shader* shader, const char* shaderName);
        // The first pass of the LIGHTMODE tag value id, -1 when none.
        int FindPassWithLightModeTag(int tagValueId) const;
        int GetTag(int nameId) const;
        int FindFirstShadowCasterPass() const;

        dynamic_array<Pass*> m_Passes;
        dynamic_array<int16_t> m_PassByLightMode;
        int32_t m_PassCount;
        std::map<int, int> m_Tags;
        int32_t m_LOD;
        int32_t m_RenderPathMask;
        bool m_FromFallback;
        bool m_HasForwardAddPass;
        bool m_ForwardBaseOnlyDirectional;
        bool m_ForwardAddShadows;
        bool m_HasLightingPasses;
        bool m_CastsShadows;
        int32_t m_ShadowCasterPass;
        int32_t m_Queue;
    };

    class RuntimeShader
    {
    public:
        RuntimeShader();
        ~RuntimeShader();
        RuntimeShader(const RuntimeShader&) = delete;
        RuntimeShader& operator=(const RuntimeShader&) = delete;

        static RuntimeShader* CreateFromParsedForm(const SerializedShader& parsed, dynamic_array<PPtr<Shader> >& dependencies, bool baked, Shader* shader);
        void PostLoad(Shader* shader);
        void RemoveUnsupportedSubShaders();
        void DeleteRemovedSubShaders();
        void SetupFallback(dynamic_array<PPtr<Shader> >& dependencies, bool baked);
        void CheckDependencies(dynamic_array<PPtr<Shader> >& dependencies, bool baked);
        int FindTag(int tagNameId, bool activeOnly) const;
        int GetSubShaderQueue(int subShaderIndex) const;
        int ComputeStateKey(const dynamic_array<int32_t>& stateProperties, const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
        int ComputeStateKey(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const { return ComputeStateKey(m_StateProperties, material, global); }
        void PrepareStates(int stateKey, const ShaderPropertySheet* material, const ShaderPropertySheet* global);

        // The pass a caller asks to apply (material SetPass): null, with an error naming the
        // shader, when either index is outside the runtime shader.
        Pass* GetPassChecked(int subShaderIndex, int passIndex, const char* shaderName) const;

        SubShader& GetActiveSubShader() { return *m_SubShaders[m_ActiveSubShader]; }
        int GetSubShaderCount() const { return (int)m_SubShaders.size(); }
        SubShader& GetSubShader(int index) { return *m_SubShaders[index]; }

        std::vector<SubShader*> m_SubShaders;
        std::vector<SubShader*> m_RemovedSubShaders;
        int32_t m_SubShaderByRenderPath[kRenderPathCount];
        int32_t m_ActiveSubShader;
        int32_t m_RenderQueue;
        int32_t m_MaximumLOD;
        bool m_IgnoreProjector;
        int32_t m_DisableBatching;
        bool m_HasLightingPasses;
        dynamic_array<int32_t> m_StateProperties;
        ShaderPropertySheet* m_DefaultProperties;
        core::string m_Name;
        core::string m_CustomEditorName;
        core::string m_FallbackName;
        std::vector<std::pair<core::string, core::string> > m_Dependencies;
    };
}

// Copies each state whose mask bit is set into the pass's states, in the order blend, depth,
// raster, then stencil together with its reference; states without their bit stay.
void ApplyRenderStateOverride(const RenderStateOverride& stateOverride, Glimra::DeviceStateEntry& states, int& stencilRef);

// A render queue name with an optional signed offset ("Geometry+1" is 2001).
bool ParseRenderQueue(const char* text, int32_t& out);

// The copy of a grab for one grab texture name during one camera render.
struct GrabPassRecord
{
    enum { kDefaultName = 1, kGrabbed = 2 };
    RenderSurfaceBase* colorSurface;
    int width, height;
    RectInt rect;
    uint32_t flags;
    TextureID texture;
    bool flippedVertically;
};

// The grabs of one camera render, by grab texture name.
class GrabPasses
{
public:
    explicit GrabPasses(MemLabelId label) : m_Label(label) {}
    ~GrabPasses();
    GrabPasses(const GrabPasses&) = delete;
    GrabPasses& operator=(const GrabPasses&) = delete;

    // Makes the grab texture of the pass for a camera render whose grab rectangle is given
    // (the camera's grab viewport); false when no texture could be made.
    bool Prepare(const Glimra::Pass& pass, const RectInt& grabRect);
    GrabPassRecord* Find(int name);

private:
    MemLabelId m_Label;
    std::map<int, GrabPassRecord*> m_Records;
};

// End of a camera render: the grab textures go back; Reset forgets them without releasing.
void ReleaseGrabTextures();
void ResetGrabTextures();

struct GfxShaderStages;
struct GfxShaderValueBuffers;
// For devices that take prepared values: the device stages of the six selected variants (their
// GPU programs and parameters) and one value buffer per stage in buffer, each value read from the
// local sheet, then the global sheet, then the device's built-in values.
void PrepareProgramParameterValues(std::vector<uint8_t>& buffer, GfxShaderStages& stages, GfxShaderValueBuffers& values,
                                   Glimra::SubProgram* const programs[6], const ShaderPropertySheet* local, const ShaderPropertySheet* global);
