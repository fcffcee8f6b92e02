// Applying a pass to the device: variants, programs and their values, and the blend, depth,
// raster and stencil state objects, made once per distinct state key. Also the grab passes that
// copy the frame into a texture, and the hashes materials use to notice changes.

#include "Runtime/Shaders/RuntimeShader.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxPropertySheetSource.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    const uint32_t kStateHashSeed = 0x8F37154Bu;
    const int kMaxStackStateProperties = 499;
    const int kTextureDimension2D = 2;
    const int kGrabColorFormat = 8; // 8-bit RGBA, unsigned normalised
    const int kBuiltinIdLimit = 1 << 30;

    int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

    // Values the programs read: the local sheet first, then the render state's sheet.
    class PassValueSource : public GpuProgramValueSource
    {
    public:
        PassValueSource(const ShaderPropertySheet* local, const ShaderPropertySheet* global) : m_Local(local), m_Global(global) {}

        GpuValueLookup FindValue(int group, int nameId) const override
        {
            if (m_Local != nullptr)
            {
                GpuValueLookup found = GfxSheetValueSource(*m_Local, kSourcePrimary).FindValue(group, nameId);
                if (found.kind != kSourceNotFound)
                    return found;
            }
            return m_Global != nullptr ? GfxSheetValueSource(*m_Global, kSourceSecondary).FindValue(group, nameId) : GpuValueLookup{};
        }
        GpuValueLookup FindTexture(int nameId, int dimension) const override
        {
            if (m_Local != nullptr)
            {
                GpuValueLookup found = GfxSheetValueSource(*m_Local, kSourcePrimary).FindTexture(nameId, dimension);
                if (found.kind != kSourceNotFound)
                    return found;
            }
            return m_Global != nullptr ? GfxSheetValueSource(*m_Global, kSourceSecondary).FindTexture(nameId, dimension) : GpuValueLookup{};
        }
        GpuValueLookup FindBuffer(int nameId) const override
        {
            if (m_Local != nullptr)
            {
                GpuValueLookup found = GfxSheetValueSource(*m_Local, kSourcePrimary).FindBuffer(nameId);
                if (found.kind != kSourceNotFound)
                    return found;
            }
            return m_Global != nullptr ? GfxSheetValueSource(*m_Global, kSourceSecondary).FindBuffer(nameId) : GpuValueLookup{};
        }

    private:
        const ShaderPropertySheet* m_Local;
        const ShaderPropertySheet* m_Global;
    };

    float ResolveFloat(const Glimra::ValuePair& pair, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
    {
        if (pair.name == -1)
            return pair.value;
        GfxDevice* device = GetGfxDevicePtr();
        if (device == nullptr && (uint32_t)pair.name >= (uint32_t)kBuiltinIdLimit)
            return 0.0f;
        PropertyLookupResult found;
        if (device != nullptr)
        {
            found = LookupFloatProperty(local, global, pair.name);
        }
        else
        {
            // Without a device only sheet values exist; built-in ids were answered above.
            static BuiltinShaderParamValues* const noBuiltins = [] {
                BuiltinShaderParamValues* values = new BuiltinShaderParamValues();
                InitBuiltinShaderParamValues(*values);
                return values;
            }();
            found = LookupFloatProperty(local, global, pair.name, *noBuiltins);
        }
        float value = 0.0f;
        if (found.value != nullptr)
            std::memcpy(&value, found.value, sizeof(value));
        return value;
    }

    int ResolveInt(const Glimra::ValuePair& pair, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
    {
        float value = ResolveFloat(pair, local, global);
        if (!(value == value))
            return 0;
        if (value >= 2147483647.0f)
            return 2147483647;
        if (value <= -2147483648.0f)
            return (-2147483647 - 1);
        return (int)value;
    }

    bool IsDefaultStencilBlock(const Glimra::ValuePair block[4])
    {
        return block[0].name == -1 && block[0].value == 8.0f && block[1].name == -1 && block[1].value == 0.0f && block[2].name == -1 &&
               block[2].value == 0.0f && block[3].name == -1 && block[3].value == 0.0f;
    }

    // Map from pass stage slots (vertex, fragment, geometry, hull, domain) to the device's stage slots.
    int DeviceSlotOfStage(int stage)
    {
        switch (stage)
        {
            case Glimra::kStageVertex: return kShaderVertex - 1;
            case Glimra::kStageFragment: return kShaderFragment - 1;
            case Glimra::kStageGeometry: return kShaderGeometry - 1;
            case Glimra::kStageHull: return kShaderHull - 1;
            case Glimra::kStageDomain: return kShaderDomain - 1;
            default: return -1;
        }
    }

    // The device stage slots of the selected variants that have a GPU program.
    void CollectDeviceStages(Glimra::SubProgram* const selected[Glimra::kProgramStageCount], GfxShaderStages& stages)
    {
        for (int stage = 1; stage < Glimra::kProgramStageCount; ++stage)
        {
            Glimra::SubProgram* subProgram = selected[stage];
            if (subProgram == nullptr || subProgram->GetGpuProgram() == nullptr)
                continue;
            GpuProgram* gpuProgram = subProgram->GetGpuProgram();
            const int slot = gpuProgram->stage == kShaderLinked ? kShaderLinked - 1 : DeviceSlotOfStage(stage);
            if (slot < 0)
                continue;
            stages.programs[slot] = gpuProgram;
            stages.parameters[slot] = &subProgram->GetParameters();
        }
    }

    // Process-wide grab textures of the current camera render.
    struct GrabTexture
    {
        int name;
        TextureID texture;
        RenderSurfaceBase* surface;
        bool flippedVertically;
    };
    struct GrabTextures
    {
        GrabTexture defaultTexture = {-1, 0, nullptr, false};
        std::vector<GrabTexture> named;
    };
    GrabTextures& GetGrabTextures()
    {
        static GrabTextures textures;
        return textures;
    }

    void DestroyGrabTexture(GrabTexture& grab)
    {
        GfxDevice* device = GetGfxDevicePtr();
        if (grab.surface != nullptr && device != nullptr)
            device->DestroyRenderSurface(grab.surface);
        if (grab.texture != 0)
            FreeTextureID(grab.texture);
        grab = {-1, 0, nullptr, false};
    }

    // The colour format of a grab texture: the device's HDR format for HDR rendering, else 8-bit RGBA.
    int GetCameraDefaultColorFormat(bool hdr)
    {
        GfxDevice* device = GetGfxDevicePtr();
        return hdr && device != nullptr ? device->GetDefaultHDRRTFormat() : kGrabColorFormat;
    }

    // Negative x or y shrink the size and become 0; the size is capped at the texture's.
    RectInt ClipRectToRenderTexture(RectInt rect, int width, int height)
    {
        if (rect.x < 0)
        {
            rect.width += rect.x;
            rect.x = 0;
        }
        if (rect.y < 0)
        {
            rect.height += rect.y;
            rect.y = 0;
        }
        rect.width = std::max(0, std::min(rect.width, width));
        rect.height = std::max(0, std::min(rect.height, height));
        return rect;
    }

    // Copies a rectangle of the current frame into a surface.
    void CopyFrameToSurface(GfxDevice& device, RenderSurfaceBase* surface, const RectInt& rect)
    {
        device.GrabIntoRenderTexture(surface, nullptr, rect.x, rect.y, rect.width, rect.height);
    }

    // Copies the whole current frame into the grab texture's surface.
    void CopyFrameIntoRenderTexture(GfxDevice& device, RenderSurfaceBase* surface)
    {
        CopyFrameToSurface(device, surface, RectInt{0, 0, surface->width, surface->height});
    }

    // The active target's size: the bound render surface, else the viewport.
    RectInt ActiveTargetRect(GfxDevice& device)
    {
        int width = device.GetActiveRenderTargetWidth(), height = device.GetActiveRenderTargetHeight();
        if (width <= 0 || height <= 0)
        {
            RectInt viewport = device.GetViewport();
            return {0, 0, viewport.x + viewport.width, viewport.y + viewport.height};
        }
        return {0, 0, width, height};
    }

    // Textures copied from the frame follow the device's vertical direction; nothing to do where
    // the capabilities need no flip.
    void SetTextureVerticalOrientation(GrabTexture& texture, bool flipped)
    {
        if (!GetGraphicsCaps().flipsRenderTexturesVertically)
            return;
        texture.flippedVertically = flipped;
    }

    // A texture of the active target's size for the name; already-grabbed when a named grab made
    // it earlier in this camera render.
    GrabTexture* GetGrabTexture(int name, bool defaultName, bool copy, bool& alreadyGrabbed)
    {
        alreadyGrabbed = false;
        GfxDevice* device = GetGfxDevicePtr();
        if (device == nullptr)
            return nullptr;
        GrabTextures& textures = GetGrabTextures();
        GrabTexture* grab = nullptr;
        if (defaultName)
        {
            DestroyGrabTexture(textures.defaultTexture);
            grab = &textures.defaultTexture;
        }
        else
        {
            for (GrabTexture& named : textures.named)
            {
                if (named.name == name)
                {
                    alreadyGrabbed = true;
                    return &named;
                }
            }
            textures.named.push_back({-1, 0, nullptr, false});
            grab = &textures.named.back();
        }
        const RectInt target = ActiveTargetRect(*device);
        grab->name = name;
        grab->texture = CreateTextureID();
        grab->surface = device->CreateRenderColorSurface(grab->texture, target.width, target.height, 1, 1, kTextureDimension2D, GetCameraDefaultColorFormat(false), 0);
        if (grab->surface == nullptr)
        {
            DestroyGrabTexture(*grab);
            if (!defaultName)
                textures.named.pop_back();
            return nullptr;
        }
        device->SetTextureName(grab->texture, "GrabPass Temp");
        SetTextureVerticalOrientation(*grab, true);
        if (copy)
            CopyFrameIntoRenderTexture(*device, grab->surface);
        return grab;
    }

    void SetGrabTextureProperty(ShaderPropertySheet& sheet, int name, TextureID texture, int width, int height, bool flippedVertically)
    {
        FastTexturePropertyName record(name);
        sheet.SetTextureWithDataSize(record, texture, width, height, flippedVertically);
        const float scale[2] = {1.0f, 1.0f}, offset[2] = {0.0f, 0.0f};
        sheet.SetTextureScaleOffset(record, scale, offset);
    }
}

void PrepareProgramParameterValues(std::vector<uint8_t>& buffer, GfxShaderStages& stages, GfxShaderValueBuffers& values,
                                   Glimra::SubProgram* const programs[6], const ShaderPropertySheet* local, const ShaderPropertySheet* global)
{
    stages = {};
    CollectDeviceStages(programs, stages);
    GfxDevice* device = GetGfxDevicePtr();
    const BuiltinShaderParamValues none{};
    WriteShaderStageParameters(stages, PassValueSource(local, global), device != nullptr ? device->GetBuiltinParamValues() : none, buffer, values);
}

namespace Glimra
{
    PassState::PassState()
        : m_DeviceStates(kMemDynamicArray), m_HasUnusableProgram(false), m_Failed(false), m_StateProperties(kMemDynamicArray), m_NeedsPerDrawStates(false),
          m_SeparateBlend(false), m_GpuProgramID(-1), m_KeywordSets(kMemDynamicArray)
    {
        const ValuePair zero = {0.0f, -1};
        for (Program*& program : m_Programs)
            program = nullptr;
        for (auto& target : m_Blend)
            for (ValuePair& value : target)
                value = zero;
        m_StencilRef = m_AlphaToMask = m_ZWrite = m_ZTest = m_Culling = m_OffsetUnits = m_OffsetFactor = zero;
        m_ZClip = {1.0f, -1};
        m_StencilReadMask = m_StencilWriteMask = {255.0f, -1};
        for (auto& block : m_Stencil)
        {
            for (ValuePair& value : block)
                value = zero;
            block[kStencilComp] = {8.0f, -1};
        }
    }

    PassState::~PassState()
    {
        for (Program*& program : m_Programs)
        {
            if (program != nullptr)
                program->Release();
            program = nullptr;
        }
    }

    void PassState::BuildDeviceStateDescriptors(const ShaderPropertySheet* local, const ShaderPropertySheet* global, DeviceStateDescriptors& out) const
    {
        std::memset(&out, 0, sizeof(out));
        for (GfxRenderTargetBlendState& target : out.blend.renderTargets)
            target = {1, 0, 1, 0, 0, 0, 15, 0};
        const int targets = m_SeparateBlend ? kRenderTargetCount : 1;
        for (int t = 0; t < targets; ++t)
        {
            GfxRenderTargetBlendState& target = out.blend.renderTargets[t];
            target.srcBlend = (uint8_t)Clamp(ResolveInt(m_Blend[t][kSrcBlend], local, global), 0, 10);
            target.dstBlend = (uint8_t)Clamp(ResolveInt(m_Blend[t][kDestBlend], local, global), 0, 10);
            target.srcBlendAlpha = (uint8_t)Clamp(ResolveInt(m_Blend[t][kSrcBlendAlpha], local, global), 0, 10);
            target.dstBlendAlpha = (uint8_t)Clamp(ResolveInt(m_Blend[t][kDestBlendAlpha], local, global), 0, 10);
            target.blendOp = (uint8_t)Clamp(ResolveInt(m_Blend[t][kBlendOp], local, global), 0, 35);
            target.blendOpAlpha = (uint8_t)Clamp(ResolveInt(m_Blend[t][kBlendOpAlpha], local, global), 0, 35);
            target.writeMask = (uint8_t)Clamp(ResolveInt(m_Blend[t][kColMask], local, global), 0, 15);
        }
        out.blend.separateMRTBlend = m_SeparateBlend ? 1 : 0;
        out.blend.alphaToMask = ResolveFloat(m_AlphaToMask, local, global) != 0.0f ? 1 : 0;

        out.depth.depthWrite = ResolveFloat(m_ZWrite, local, global) != 0.0f ? 1 : 0;
        out.depth.depthFunc = (uint8_t)Clamp(ResolveInt(m_ZTest, local, global), 0, 8);

        const int culling = Clamp(ResolveInt(m_Culling, local, global), 0, 2);
        out.raster.cullMode = culling;
        out.raster.depthBias = ResolveInt(m_OffsetUnits, local, global);
        out.raster.slopeScaledDepthBias = ResolveFloat(m_OffsetFactor, local, global);
        out.raster.depthClip = (uint8_t)Clamp(ResolveInt(m_ZClip, local, global), 0, 1);

        out.stencil.readMask = (uint8_t)ResolveInt(m_StencilReadMask, local, global);
        out.stencil.writeMask = (uint8_t)ResolveInt(m_StencilWriteMask, local, global);
        const ValuePair* front;
        const ValuePair* back;
        if (IsDefaultStencilBlock(m_Stencil[kStencilOp]))
        {
            front = m_Stencil[kStencilOpFront];
            back = m_Stencil[kStencilOpBack];
        }
        else
        {
            front = culling == 1 ? m_Stencil[kStencilOpFront] : m_Stencil[kStencilOp];
            back = culling == 2 ? m_Stencil[kStencilOpBack] : m_Stencil[kStencilOp];
        }
        out.stencil.stencilEnable = (!IsDefaultStencilBlock(front) || !IsDefaultStencilBlock(back)) ? 1 : 0;
        out.stencil.stencilFuncFront = (uint8_t)Clamp(ResolveInt(front[kStencilComp], local, global), 0, 8);
        out.stencil.stencilPassOpFront = (uint8_t)Clamp(ResolveInt(front[kStencilPass], local, global), 0, 7);
        out.stencil.stencilFailOpFront = (uint8_t)Clamp(ResolveInt(front[kStencilFail], local, global), 0, 7);
        out.stencil.stencilZFailOpFront = (uint8_t)Clamp(ResolveInt(front[kStencilZFail], local, global), 0, 7);
        out.stencil.stencilFuncBack = (uint8_t)Clamp(ResolveInt(back[kStencilComp], local, global), 0, 8);
        out.stencil.stencilPassOpBack = (uint8_t)Clamp(ResolveInt(back[kStencilPass], local, global), 0, 7);
        out.stencil.stencilFailOpBack = (uint8_t)Clamp(ResolveInt(back[kStencilFail], local, global), 0, 7);
        out.stencil.stencilZFailOpBack = (uint8_t)Clamp(ResolveInt(back[kStencilZFail], local, global), 0, 7);
    }

    DeviceStateEntry PassState::BuildDeviceStates(const ShaderPropertySheet* local, const ShaderPropertySheet* global) const
    {
        DeviceStateEntry entry = {0, nullptr, nullptr, nullptr, nullptr};
        GfxDevice* device = GetGfxDevicePtr();
        if (device == nullptr)
            return entry;
        DeviceStateDescriptors descriptors;
        BuildDeviceStateDescriptors(local, global, descriptors);
        entry.blend = device->CreateBlendState(descriptors.blend);
        entry.depth = device->CreateDepthState(descriptors.depth);
        entry.raster = device->CreateRasterState(descriptors.raster);
        entry.stencil = device->CreateStencilState(descriptors.stencil);
        return entry;
    }

    bool PassState::PrepareDeviceStates(int stateKey, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
    {
        for (const DeviceStateEntry& entry : m_DeviceStates)
        {
            if (entry.key == stateKey)
                return false;
        }
        DeviceStateEntry entry = BuildDeviceStates(local, global);
        entry.key = stateKey;
        m_DeviceStates.push_back(entry);
        return true;
    }

    const DeviceStateEntry* PassState::FindDeviceStates(int stateKey) const
    {
        for (const DeviceStateEntry& entry : m_DeviceStates)
        {
            if (entry.key == stateKey)
                return &entry;
        }
        return m_DeviceStates.empty() ? nullptr : &m_DeviceStates[0];
    }

    int PassState::ResolveStencilRef(const ShaderPropertySheet* local, const ShaderPropertySheet* global) const
    {
        return ResolveInt(m_StencilRef, local, global);
    }

    void PassState::CollectStateProperties(const ShaderPropertySheet* shaderDefaults, dynamic_array<int32_t>& shaderStateProperties)
    {
        m_StateProperties.clear();
        m_NeedsPerDrawStates = false;
        auto visit = [&](const ValuePair& pair) {
            if (pair.name == -1 || (uint32_t)pair.name >= (uint32_t)kBuiltinIdLimit)
                return;
            if (std::find(m_StateProperties.begin(), m_StateProperties.end(), pair.name) == m_StateProperties.end())
                m_StateProperties.push_back(pair.name);
            if (shaderDefaults == nullptr || shaderDefaults->GetFloatValueOffset(pair.name) < 0)
                m_NeedsPerDrawStates = true;
        };
        const int targets = m_SeparateBlend ? kRenderTargetCount : 1;
        for (int t = 0; t < targets; ++t)
            for (const ValuePair& pair : m_Blend[t])
                visit(pair);
        visit(m_AlphaToMask);
        const ValuePair* rest[] = {&m_ZWrite, &m_ZTest, &m_Culling, &m_OffsetUnits, &m_OffsetFactor, &m_ZClip, &m_StencilReadMask, &m_StencilWriteMask};
        for (const ValuePair* pair : rest)
            visit(*pair);
        for (const auto& block : m_Stencil)
            for (const ValuePair& pair : block)
                visit(pair);
        for (int32_t id : m_StateProperties)
        {
            if (std::find(shaderStateProperties.begin(), shaderStateProperties.end(), id) == shaderStateProperties.end())
                shaderStateProperties.push_back(id);
        }
    }

    int Pass::ApplyToDevice(int stateKey, const ShaderPropertySheet* local, ShaderRenderState* state, Shader* shader, int, GrabPasses* grabPasses,
                            SubProgram** outPrograms, const RenderStateOverride* renderStateOverride)
    {
        GfxDevice* device = GetGfxDevicePtr();
        if (device != nullptr)
            ++device->GetFrameStats().shaderPassesApplied;
        SubProgram* selected[kProgramStageCount] = {};

        if (m_Kind != kKindNormal)
        {
            if (m_Kind == kKindGrab && device != nullptr && state != nullptr)
            {
                const int name = GetGrabTextureName();
                const bool defaultName = m_GrabTextureName == -1;
                if (grabPasses != nullptr)
                {
                    if (GrabPassRecord* record = grabPasses->Find(name))
                    {
                        if ((record->flags & 3) != GrabPassRecord::kGrabbed)
                        {
                            CopyFrameToSurface(*device, record->colorSurface, record->rect);
                            record->flags |= GrabPassRecord::kGrabbed;
                        }
                        SetGrabTextureProperty(state->sheet, name, record->texture, record->width, record->height, record->flippedVertically);
                    }
                }
                else
                {
                    bool alreadyGrabbed = false;
                    if (GrabTexture* grab = GetGrabTexture(name, defaultName, true, alreadyGrabbed))
                        SetGrabTextureProperty(state->sheet, name, grab->texture, grab->surface->width, grab->surface->height, grab->flippedVertically);
                }
            }
            if (outPrograms != nullptr)
                std::fill(outPrograms, outPrograms + kProgramStageCount, nullptr);
            return -1;
        }

        if (state == nullptr)
            state = GetGlobalShaderRenderStatePtr();
        const ShaderPropertySheet* global = state != nullptr ? &state->sheet : nullptr;
        if (state != nullptr)
            m_State.SelectSubPrograms(shader, *state, selected);
        else
        {
            ShaderRenderState empty(kMemTempAlloc);
            m_State.SelectSubPrograms(shader, empty, selected);
        }
        if (outPrograms != nullptr)
            std::copy(selected, selected + kProgramStageCount, outPrograms);
        if (device == nullptr)
            return selected[kStageVertex] != nullptr ? selected[kStageVertex]->GetChannelMask() : -1;

        // A device that takes prepared values never reads the sheets itself.
        if (device->IsThreadable())
        {
            // Kept per thread: a bind reuses the capacity of earlier binds. A bind started while
            // another still fills it takes a buffer of its own.
            static thread_local std::vector<uint8_t> t_KeptValues;
            static thread_local bool t_KeptValuesBusy = false;
            std::vector<uint8_t> own;
            const bool useKept = !t_KeptValuesBusy;
            std::vector<uint8_t>& buffer = useKept ? t_KeptValues : own;
            t_KeptValuesBusy = true;
            GfxShaderStages stages = {};
            GfxShaderValueBuffers values = {};
            PrepareProgramParameterValues(buffer, stages, values, selected, local, global);
            device->SetShadersThreadable(stages, values);
            if (useKept)
                t_KeptValuesBusy = false;
        }
        else
        {
            GfxShaderStages stages = {};
            CollectDeviceStages(selected, stages);
            device->SetShadersMainThread(stages, PassValueSource(local, global));
        }
        device->ClearMatrixDirtyBits();

        DeviceStateEntry temporary;
        const DeviceStateEntry* states = nullptr;
        if (m_State.m_NeedsPerDrawStates)
        {
            temporary = m_State.BuildDeviceStates(local, global);
            states = &temporary;
        }
        else
        {
            states = m_State.FindDeviceStates(stateKey);
        }
        if (states != nullptr)
        {
            DeviceStateEntry bound = *states;
            int stencilRef = m_State.ResolveStencilRef(local, global);
            if (renderStateOverride != nullptr)
                ApplyRenderStateOverride(*renderStateOverride, bound, stencilRef);
            device->SetBlendState(bound.blend);
            device->SetDepthState(bound.depth);
            device->SetRasterState(bound.raster);
            if (state == nullptr || state->setStencilState != 0)
                device->SetStencilState(bound.stencil, stencilRef);
            else
                device->SetStencilRefOnly(stencilRef);
        }
        return selected[kStageVertex] != nullptr ? selected[kStageVertex]->GetChannelMask() : -1;
    }

    int32_t Pass::ComputeValuesHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet& sheet)
    {
        std::vector<uint8_t> buffer;
        const Pass* self = this;
        buffer.insert(buffer.end(), (const uint8_t*)&self, (const uint8_t*)&self + sizeof(self));
        buffer.insert(buffer.end(), (const uint8_t*)keywords.bits, (const uint8_t*)keywords.bits + sizeof(keywords.bits));
        GfxSheetValueSource source(sheet);
        for (Program* program : m_State.m_Programs)
        {
            if (program == nullptr)
                continue;
            SubProgram* variant = program->FindSubProgram(keywords, nullptr, nullptr);
            if (variant != nullptr)
                variant->GetParameters().PrepareOverridingValues(source, buffer);
        }
        return (int32_t)XXH32(buffer.data(), buffer.size(), kStateHashSeed);
    }

    int RuntimeShader::ComputeStateKey(const dynamic_array<int32_t>& stateProperties, const ShaderPropertySheet* material, const ShaderPropertySheet* global) const
    {
        if (stateProperties.empty())
            return 0;
        float stackValues[kMaxStackStateProperties];
        std::vector<float> heapValues;
        float* values = stackValues;
        if ((int)stateProperties.size() > kMaxStackStateProperties)
        {
            heapValues.resize(stateProperties.size());
            values = heapValues.data();
        }
        for (size_t i = 0; i < stateProperties.size(); ++i)
            values[i] = ResolveFloat(ValuePair{0.0f, stateProperties[i]}, material, global);
        return (int)XXH32(values, stateProperties.size() * sizeof(float), kStateHashSeed);
    }

    void RuntimeShader::PrepareStates(int stateKey, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
    {
        for (SubShader* subShader : m_SubShaders)
        {
            for (Pass* pass : subShader->m_Passes)
                pass->m_State.PrepareDeviceStates(stateKey, material, global);
        }
    }
}

GrabPasses::~GrabPasses()
{
    for (std::pair<const int, GrabPassRecord*>& entry : m_Records)
        ZOLVA_DELETE(entry.second, m_Label);
    m_Records.clear();
}

GrabPassRecord* GrabPasses::Find(int name)
{
    std::map<int, GrabPassRecord*>::iterator it = m_Records.find(name);
    return it != m_Records.end() ? it->second : nullptr;
}

bool GrabPasses::Prepare(const Glimra::Pass& pass, const RectInt& grabRect)
{
    const int name = pass.GetGrabTextureName();
    if (m_Records.find(name) != m_Records.end())
        return true;
    const bool defaultName = pass.m_GrabTextureName == -1;
    bool alreadyGrabbed = false;
    GrabTexture* grab = GetGrabTexture(name, defaultName, false, alreadyGrabbed);
    if (grab == nullptr || grab->surface == nullptr)
        return false;
    GrabPassRecord* record = ZOLVA_NEW(GrabPassRecord, m_Label)();
    record->colorSurface = grab->surface;
    record->texture = grab->texture;
    record->flippedVertically = grab->flippedVertically;
    record->width = grab->surface->width;
    record->height = grab->surface->height;
    record->rect = ClipRectToRenderTexture(grabRect, record->width, record->height);
    record->flags = (defaultName ? GrabPassRecord::kDefaultName : 0) | (alreadyGrabbed ? GrabPassRecord::kGrabbed : 0);
    m_Records[name] = record;
    if (ShaderRenderState* state = GetGlobalShaderRenderStatePtr())
        SetGrabTextureProperty(state->sheet, name, record->texture, record->width, record->height, record->flippedVertically);
    return true;
}

void ReleaseGrabTextures()
{
    GrabTextures& textures = GetGrabTextures();
    DestroyGrabTexture(textures.defaultTexture);
    for (GrabTexture& grab : textures.named)
        DestroyGrabTexture(grab);
    textures.named.clear();
}

void ResetGrabTextures()
{
    GrabTextures& textures = GetGrabTextures();
    textures.defaultTexture = {-1, 0, nullptr};
    textures.named.clear();
}

void ApplyRenderStateOverride(const RenderStateOverride& stateOverride, Glimra::DeviceStateEntry& states, int& stencilRef)
{
    const uint32_t mask = stateOverride.mask;
    if ((mask & RenderStateOverride::kBlend) != 0)
        states.blend = stateOverride.blendState;
    if ((mask & RenderStateOverride::kDepth) != 0)
        states.depth = stateOverride.depthState;
    if ((mask & RenderStateOverride::kRaster) != 0)
        states.raster = stateOverride.rasterState;
    if ((mask & RenderStateOverride::kStencil) != 0)
    {
        states.stencil = stateOverride.stencilState;
        stencilRef = stateOverride.stencilRef;
    }
}
