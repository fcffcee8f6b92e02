// Programs on the OpenGL ES device: creation through the interface, the current program with its
// parameters and the apply counter, constant buffers, the device's own property sheet, and the
// pre-draw step that brings uniforms, built-in matrices, textures and constant buffers up to date.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GfxPropertySheetSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// The device's own property sheet

bool GlobalPropertySheetGLES::SetFloats(int nameId, const float* values, int count)
{
    if (count <= 0 || values == nullptr)
        return false;
    Floats& f = m_Floats[nameId];
    const size_t padded = (static_cast<size_t>(count) + 15) / 16 * 16;
    if (f.count == count && std::memcmp(f.values.data(), values, sizeof(float) * static_cast<size_t>(count)) == 0)
        return false;
    f.values.assign(padded, 0.0f);
    std::memcpy(f.values.data(), values, sizeof(float) * static_cast<size_t>(count));
    f.count = count;
    return true;
}

bool GlobalPropertySheetGLES::SetTexture(int nameId, TextureID texture)
{
    auto it = m_Textures.find(nameId);
    if (it != m_Textures.end() && it->second == texture)
        return false;
    m_Textures[nameId] = texture;
    return true;
}

GpuValueLookup GlobalPropertySheetGLES::FindValue(int group, int nameId) const
{
    auto it = m_Floats.find(nameId);
    if (it == m_Floats.end())
        return {};
    // Elements of the group: floats one by one, vectors by four, matrices by sixteen.
    const int elementFloats = group == kGroupFloat ? 1 : group == kGroupVector ? 4 : 16;
    const int elements = std::max(1, (it->second.count + elementFloats - 1) / elementFloats);
    return {it->second.values.data(), elements, 0, kSourcePrimary};
}

GpuValueLookup GlobalPropertySheetGLES::FindTexture(int nameId, int) const
{
    auto it = m_Textures.find(nameId);
    return it == m_Textures.end() ? GpuValueLookup{} : GpuValueLookup{&it->second, 1, 0, kSourcePrimary};
}

void GfxDeviceGLES::SetGlobalFloats(int propertyId, const float* values, int count)
{
    if (propertyId == -1 || count < 0)
        return;
    if (m_GlobalProperties.SetFloats(propertyId, values, count))
        ++m_GlobalPropertiesVersion;
}

void GfxDeviceGLES::SetGlobalTexture(int propertyId, TextureID texture)
{
    if (propertyId == -1)
        return;
    if (m_GlobalProperties.SetTexture(propertyId, texture))
        ++m_GlobalPropertiesVersion;
}

void GfxDeviceGLES::ApplyGlobalPropertiesGLES(GlslGpuProgramGLES* program, const GpuProgramParameters& params, bool bindConstantBuffers)
{
    m_OverridingValues.clear();
    params.PrepareOverridingValues(m_GlobalProperties, m_OverridingValues);
    program->ApplyParameters(*this, m_ProgramApplyCounter, params, m_OverridingValues.data(), m_OverridingValues.size(), bindConstantBuffers);
    ++m_ProgramApplyCounter;
}

// ---------------------------------------------------------------------------------------------
// Program creation and destruction

GlslGpuProgramGLES* GfxDeviceGLES::CreateGpuProgram(const std::string& source, const char* name)
{
    GlslGpuProgramGLES* program = new GlslGpuProgramGLES(m_Api, source, name);
    AnnounceConstantBuffersGLES(program->GetParameters());
    return program;
}

uint32_t GetSupportedProgramTypeMaskGLES(const GraphicsCapsGLES& caps)
{
    uint32_t mask = 0;
    for (int i = 0; i < caps.programTypeCount; ++i)
        mask |= 1u << caps.programTypes[i];
    return mask;
}

GpuProgram* GfxDeviceGLES::CreateGpuProgram(int programType, GfxBytes source, GpuProgramCreationRecord& info)
{
    if (programType < kGpuProgramTypeFirstGLSL || programType > kGpuProgramTypeLastGLSL)
    {
        ErrorString("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Zolva version.");
        return nullptr;
    }
    // A GLSL type of another level (ES 2.0 text on an ES 3 context, desktop text on ES) is not built.
    if ((GetSupportedProgramTypeMaskGLES(GetCaps()) & (1u << programType)) == 0)
        return nullptr;
    if (source.data == nullptr || source.size == 0)
    {
        ErrorStringFormat("OpenGL ES program of type %d has no code", programType);
        return nullptr;
    }
    const std::string text(static_cast<const char*>(source.data), source.size);
    std::unique_ptr<GlslGpuProgramGLES> program(new GlslGpuProgramGLES(m_Api, text, info));
    if (!program->IsSupported())
        return nullptr;
    AnnounceConstantBuffersGLES(program->GetParameters());
    return program.release();
}

void GfxDeviceGLES::AnnounceConstantBuffersGLES(const GpuProgramParameters& params)
{
    // Every block is in the table before values reach it (empty until someone fills it).
    if (!GetCaps().hasUniformBuffers)
        return;
    ConstantBufferCache& cache = GetConstantBufferCache();
    for (const GpuConstantBuffer& cb : params.GetConstantBuffers())
        if (cb.size > 0)
            cache.FindOrCreate(ConstantBufferCache::MakeKey(static_cast<uint32_t>(cb.size), static_cast<uint32_t>(cb.nameId)), nullptr, 0);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr && program == m_Program)
    {
        m_Program = nullptr;
        m_ProgramParameters = nullptr;
    }
    delete program;
}

void GfxDeviceGLES::DestroyGpuProgramParameters(GpuProgramParameters* parameters)
{
    if (parameters != nullptr && parameters == m_ProgramParameters)
        m_ProgramParameters = m_Program != nullptr ? &m_Program->GetParameters() : nullptr;
    delete parameters;
}

// ---------------------------------------------------------------------------------------------
// The current program

void GfxDeviceGLES::SetShaders(GpuProgram* program, const GpuProgramParameters* parameters, const uint8_t* values, size_t valuesSize)
{
    GlslGpuProgramGLES* glsl = program != nullptr && program->stage == GlslGpuProgramGLES::kGlslProgramKind ? static_cast<GlslGpuProgramGLES*>(program) : nullptr;
    // A program that reports itself unsupported is never drawn with.
    if (glsl != nullptr && glsl->IsSupported())
    {
        m_Program = glsl;
        m_ProgramParameters = parameters != nullptr ? parameters : &glsl->GetParameters();
        if (m_ConstantBufferCache)
            m_ConstantBufferCache->ResetBindIndices();
        const bool ok = glsl->ApplyParameters(*this, m_ProgramApplyCounter, *m_ProgramParameters, values, valuesSize, true);
        glsl->RequestBindAgain();
        ++m_ProgramApplyCounter;
        if (!ok)
            ErrorStringFormat("OpenGL ES: malformed shader value buffer (%zu bytes) refused", valuesSize);
    }
    else
    {
        m_Program = nullptr;
        m_ProgramParameters = nullptr;
    }
    for (int b = 0; b < 6; ++b)
    {
        m_BuiltinMatrices[b].param = m_ProgramParameters != nullptr ? &m_ProgramParameters->GetBuiltinMatrixParam(b) : nullptr;
        m_BuiltinMatrices[b].used = m_BuiltinMatrices[b].param != nullptr && m_BuiltinMatrices[b].param->index >= 0;
    }
    m_BuiltinUploadedProgram = 0;
}

void GfxDeviceGLES::SetShaders(GlslGpuProgramGLES* program)
{
    // Set directly: the values come from the device's own sheet.
    std::vector<uint8_t> values;
    if (program != nullptr)
        program->GetParameters().PrepareOverridingValues(m_GlobalProperties, values);
    SetShaders(program, nullptr, values.data(), values.size());
    m_GlobalPropertiesApplied = m_GlobalPropertiesVersion;
}

void GfxDeviceGLES::SetShadersThreadable(const GfxShaderStages& shaders, const GfxShaderValueBuffers& values)
{
    const int slot = shaders.programs[kShaderLinked - 1] != nullptr ? kShaderLinked - 1 : kShaderVertex - 1;
    SetShaders(shaders.programs[slot], shaders.parameters[slot], values.data[slot], values.size[slot]);
    // Values of the material win over the device's sheet until the sheet changes again.
    m_GlobalPropertiesApplied = m_GlobalPropertiesVersion;
}

void GfxDeviceGLES::ApplyGpuProgramParameters(const GpuProgramValueSource& sheet)
{
    if (m_Program == nullptr || m_ProgramParameters == nullptr)
        return;
    m_OverridingValues.clear();
    m_ProgramParameters->PrepareOverridingValues(sheet, m_OverridingValues);
    // A sheet with nothing for this program leaves only the empty lists and blocks.
    const size_t emptySize = 4 * (1 + m_ProgramParameters->GetConstantBuffers().size()) + 4 + 4 + 4;
    if (m_OverridingValues.size() <= emptySize)
        return;
    m_Program->ApplyParameters(*this, m_ProgramApplyCounter, *m_ProgramParameters, m_OverridingValues.data(), m_OverridingValues.size(), false);
    ++m_ProgramApplyCounter;
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    // A per-draw sheet of plain values for a program without constant buffers (and without
    // textures or buffers the sheet could set) goes straight into the program's uniform cache:
    // the value buffer in between would be written only to be read back at once.
    if (m_Program != nullptr && m_ProgramParameters != nullptr && m_ProgramParameters->GetConstantBuffers().empty() &&
        (m_ProgramParameters->GetTextureParams().empty() || sheet.GetRangeStart(ShaderPropertySheet::kTexture) == sheet.GetRangeEnd(ShaderPropertySheet::kTexture)) &&
        (m_ProgramParameters->GetBufferParams().empty() || sheet.GetRangeStart(ShaderPropertySheet::kBuffer) == sheet.GetRangeEnd(ShaderPropertySheet::kBuffer)))
    {
        if (m_Program->WriteSourceValues(m_ProgramApplyCounter, *m_ProgramParameters, GfxSheetValueSource(sheet)))
            ++m_ProgramApplyCounter;
        return;
    }
    ApplyGpuProgramParameters(GfxSheetValueSource(sheet));
}

bool GfxDeviceGLES::IsShaderActive(int stage) const
{
    if (m_Program == nullptr)
        return false;
    switch (stage)
    {
        case kGpuProgramStageVertex: return m_Program->HasStage(kGlslStageVertex);
        case kGpuProgramStageFragment: return m_Program->HasStage(kGlslStageFragment);
        case kGpuProgramStageHull: return m_Program->HasStage(kGlslStageHull);
        case kGpuProgramStageDomain: return m_Program->HasStage(kGlslStageDomain);
        case kGpuProgramStageGeometry: return m_Program->HasStage(kGlslStageGeometry);
        default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Constant buffers

ConstantBufferCache& GfxDeviceGLES::GetConstantBufferCache()
{
    if (!m_ConstantBufferCache)
        m_ConstantBufferCache.reset(new ConstantBufferCache(m_Api, *m_BufferPool));
    return *m_ConstantBufferCache;
}

uint32_t GfxDeviceGLES::FindConstantBufferByNameGLES(const std::string& name) const
{
    if (!m_ConstantBufferCache)
        return ConstantBufferCache::kNotFound;
    const uint32_t id = static_cast<uint32_t>(PropertyNameToID(name.c_str()));
    for (uint32_t i = 0; i < m_ConstantBufferCache->GetCount(); ++i)
        if (static_cast<uint32_t>(m_ConstantBufferCache->GetKey(i)) == id)
            return i;
    return ConstantBufferCache::kNotFound;
}

void GfxDeviceGLES::UpdateConstantBuffer(const char* name, GfxBytes bytes)
{
    const size_t size = bytes.size;
    if (name == nullptr || bytes.data == nullptr || size == 0 || !GetCaps().hasUniformBuffers)
        return;
    if (size > static_cast<size_t>(GetCaps().maxUniformBlockSize))
    {
        ErrorStringFormat("UpdateConstantBuffer: %zu bytes of '%s' exceed the uniform block limit %d", size, name, GetCaps().maxUniformBlockSize);
        return;
    }
    const uint64_t key = ConstantBufferCache::MakeKey(static_cast<uint32_t>(size), static_cast<uint32_t>(PropertyNameToID(name)));
    GetConstantBufferCache().FindOrCreate(key, bytes.data, static_cast<uint32_t>(size));
}

void GfxDeviceGLES::RemapConstantBuffersForInstancing(const uint64_t* keysFrom, const uint64_t* keysTo, int count, int instancingArraySize)
{
    for (int i = 0; i < count && keysFrom != nullptr && keysTo != nullptr && GetCaps().hasUniformBuffers; ++i)
    {
        if (keysFrom[i] == keysTo[i])
            continue;
        ConstantBufferCache& cache = GetConstantBufferCache();
        const uint32_t from = cache.Find(keysFrom[i]);
        const uint32_t to = cache.FindOrCreate(keysTo[i], nullptr, 0);
        if (from != ConstantBufferCache::kNotFound)
            cache.MoveBindIndex(from, to);
    }
    m_InstancingArraySize = instancingArraySize;
}

void GfxDeviceGLES::BindConstantBuffersForDrawGLES()
{
    if (!m_ConstantBufferCache)
        return;
    // The stereo support prepares the draw, then the buffers go up for the current eye (without
    // stereo no eye is selected: every block binds its own buffer).
    if (m_StereoReady)
        m_Stereo.BeforeDrawCall();
    const int eye = GetSinglePassStereo() != 0 ? m_Stereo.GetActiveEye() : 2;
    UpdateAndBindStereoConstantBuffers(eye, false);
    m_ConstantBufferCache->MarkBoundUsed();
}

void GfxDeviceGLES::AfterDrawCall()
{
    if (m_StereoReady)
        m_Stereo.AfterDrawCall();
}

// ---------------------------------------------------------------------------------------------
// Textures and buffers of the value buffer

void GfxDeviceGLES::SetProgramTexturesGLES(const uint8_t* records, int count)
{
    for (int i = 0; i < count; ++i)
    {
        GfxTextureParam r;
        std::memcpy(&r, records + static_cast<size_t>(i) * sizeof(r), sizeof(r));
        if (r.bindIndex < 32)
            m_ProgramTextures[r.bindIndex] = r.textureID;
    }
}

void GfxDeviceGLES::BindProgramBufferGLES(const GpuBufferParam& param, uint32_t bufferId)
{
    GfxBufferGLES* buffer = FindComputeBuffer(bufferId);
    if (buffer == nullptr)
        return;
    // The parameter's counter binding and byte offset in the counter buffer travel as one value:
    // offset in the high 16 bits, binding in the low ones.
    const int counterInfo = param.extra0 >= 0 ? static_cast<int>((static_cast<uint32_t>(param.extra1 < 0 ? 0 : param.extra1) & 0x3FFu) << 16 |
                                                                 (static_cast<uint32_t>(param.extra0) & 0xFFFFu))
                                              : -1;
    if (param.index == -1)
    {
        // A counter of its own (no storage block): only the counter is bound.
        if (counterInfo >= 0)
            BindComputeBuffer(buffer, kNoComputeBindingGLES, counterInfo, true, false);
        return;
    }
    if ((static_cast<uint32_t>(param.index) & 0xC0000000u) != 0)
    {
        // Buffer samplers (bit 31) and buffer images (bit 30) read through a texture over the buffer.
        BindComputeBuffer(buffer, param.index, counterInfo, true, false);
        return;
    }
    if (param.index >= GetCaps().maxShaderStorageBufferBindings || param.index >= 24)
        return;
    m_StorageBindings[param.index] = buffer;
    m_StorageCounterInfo[param.index] = counterInfo;
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // Only a program that built labels its GL programs.
    GlslGpuProgramGLES* p = dynamic_cast<GlslGpuProgramGLES*>(program);
    if (p != nullptr && p->IsSupported())
        p->SetDebugLabel(name);
}

void GfxDeviceGLES::SetTrailingParameterBlock(const uint8_t* data, const uint8_t* end)
{
    ApplySamplerParamsFromBuffer(data, end, *this, kShaderLinked);
}

// ---------------------------------------------------------------------------------------------
// The pre-draw step

void GfxDeviceGLES::UploadBuiltinMatrices()
{
    const GlslProgramVariant* variant = m_Program->GetCurrentVariant();
    if (variant == nullptr)
        return;
    // A program (or variant) that has not received the matrices gets all of them; after that
    // only the ones that changed.
    const bool fresh = m_BuiltinUploadedProgram != variant->program;
    Matrix4x4f value;
    for (int b = 0; b < 6; ++b)
    {
        const int location = variant->builtinLocations[b];
        if (!m_BuiltinMatrices[b].used || location < 0)
            continue;
        switch (b)
        {
            case 0: value = m_WorldMatrix; break;
            case 1: InvertMatrix4x4Full(m_WorldMatrix, value); break;
            case 2: value = m_BuiltinParamValues.matrices[kShaderMatView]; break;
            case 3: value = m_BuiltinParamValues.matrices[kShaderMatInvView]; break;
            case 4: value = m_BuiltinParamValues.matrices[kShaderMatProj]; break;
            default: value = m_BuiltinParamValues.matrices[kShaderMatViewProj]; break;
        }
        if (!fresh && std::memcmp(&m_BuiltinUploaded[b], &value, sizeof(value)) == 0)
            continue;
        m_BuiltinUploaded[b] = value;
        // A matrix declared as an array of vectors takes its sixteen floats as four vec4 values.
        if (m_BuiltinMatrices[b].param->vectorized)
            m_Api.gl.glUniform4fv(location, 4, value.GetPtr());
        else
            m_Api.gl.glUniformMatrix4fv(location, 1, GL_FALSE, value.GetPtr());
    }
    m_BuiltinUploadedProgram = variant->program;
}

void GfxDeviceGLES::BeforeDrawCall()
{
    GlslGpuProgramGLES* program = m_Program;
    // The requested target is bound and its load actions run before anything draws into it.
    CurrentFramebuffers().ApplyLoadActions(false);
    // Values set on the device since the program last took them.
    if (m_GlobalPropertiesApplied != m_GlobalPropertiesVersion)
    {
        ApplyGlobalPropertiesGLES(program, *m_ProgramParameters, false);
        m_GlobalPropertiesApplied = m_GlobalPropertiesVersion;
    }
    // The interface's shadow may have lost the program (another user bound its own).
    if (m_Api.GetCurrentProgram() != program->GetProgram())
        program->RequestBindAgain();
    const int arraySize = m_DrawInstancingArraySize > 0 ? m_DrawInstancingArraySize : m_InstancingArraySize;
    program->PrepareDraw(m_ProgramApplyCounter, *m_ProgramParameters, program->HasInstancingMarker() ? arraySize : program->GetInstancingArraySize());
    m_DrawInstancingArraySize = 0;
    if (m_Api.GetCurrentProgram() != program->GetProgram())
        FramebufferManagerGLES::BindProgram(m_Api, nullptr, program->GetProgram(), program->HasTessellationStages(), program->patchVertices,
                                            program->clipDistanceMask);
    UploadBuiltinMatrices();

    // The program's textures go through the texture slot (records, barriers, the unit cache).
    const int textureCount = std::min<int>(static_cast<int>(m_ProgramParameters->GetTextureParams().size()), 32);
    GfxTextureParam bindings[32];
    int bindingCount = 0;
    for (const GpuTextureParam& t : m_ProgramParameters->GetTextureParams())
    {
        if (t.index < 0 || t.index >= textureCount || bindingCount == 32)
            continue;
        GfxTextureParam& b = bindings[bindingCount++];
        b = GfxTextureParam{};
        b.bindIndex = static_cast<uint32_t>(t.index);
        b.textureID = m_ProgramTextures[t.index];
    }
    SetTextures(kShaderLinked, std::span<const GfxTextureParam>(bindings, static_cast<size_t>(bindingCount)));

    BindConstantBuffersForDrawGLES();

    // Storage buffers and random-write targets (images and buffers), then the barriers the
    // bindings above found needed.
    BindStorageBuffers();
    IssuePendingBarriers();
}
