/*
 * Turns the parsed form of a shader pass into runtime objects and decodes the binary records that
 * hold subprogram code. CreatePassFromSerialized copies state and tags, then builds one program
 * per stage in the pass's mask, and each program builds its variants through
 * CreateSubProgramFromSerialized. A variant that points into the shader's blob is decoded by
 * ReadSubProgramRecord into a temporary, which goes through the same function again. Parameter
 * names met on the way are gathered in one sorted id list owned by the pass. Variants that do not
 * fit the device come back as null and are left out.
 */
#include "Runtime/Shaders/ShaderProgramLoading.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/StereoConstants.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOnce.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
    const int kNullRenderer = 4;
    const int kMetalRenderer = 16;
    const int kUserPropertyLimit = 1 << 30;

    // Having no device counts as the null renderer, which also silences the missing blob warning
    // further down.
    int CurrentRenderer()
    {
        GfxDevice* device = GetGfxDevicePtr();
        return device != nullptr ? device->GetRenderer() : kNullRenderer;
    }

    const char* ShaderNameOf(Shader* shader) { return shader != nullptr ? shader->GetName() : "<unknown shader>"; }
    int InstanceIdOf(Shader* shader) { return shader != nullptr ? shader->GetInstanceID() : 0; }

    // Keeps the list sorted and free of duplicates: lower_bound needs the order, and inserting at
    // the place it returns preserves it. SubProgram::CreateGpuProgram adds to the same list under
    // the same rule.
    void AddUsedName(Glimra::PropertyList& usedNames, int id)
    {
        // Ids from 1 << 30 up are dropped. The cast makes negative ids large, so they are dropped
        // as well, except -1, which is let through.
        if (id != -1 && (uint32_t)id >= (uint32_t)kUserPropertyLimit)
            return;
        Glimra::PropertyList::iterator it = std::lower_bound(usedNames.begin(), usedNames.end(), id);
        if (it == usedNames.end() || *it != id)
            usedNames.insert(it, id);
    }

    int PropertyId(const core::string& name) { return PropertyNameToID(name.c_str()); }

    // Bounds-checked little-endian reads of one subprogram record.
    struct RecordReader
    {
        const uint8_t* p;
        const uint8_t* end;
        // Latches to false at the first failed read and is not set back. The brace initialisers
        // below give just the two pointers, so it starts out true.
        bool ok = true;

        uint32_t U32()
        {
            // After a failure this returns 0 without moving p, so callers may do several reads in
            // a row and test ok once at the end.
            if (!ok || end - p < 4)
            {
                ok = false;
                return 0;
            }
            // Built byte by byte, so neither the host's byte order nor the alignment of p matters:
            // bytes 01 02 00 00 give 0x0201, which is 513.
            uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
            p += 4;
            return v;
        }
        // A length, that many bytes, then zero padding to a multiple of 4.
        bool Bytes(const uint8_t*& data, uint32_t& length)
        {
            length = U32();
            // Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8. The padding must be present
            // too, so a record cut off inside it is refused.
            size_t padded = ((size_t)length + 3) & ~(size_t)3;
            if (!ok || (size_t)(end - p) < padded)
            {
                ok = false;
                return false;
            }
            // Points into the record without copying, so the data lives no longer than the blob
            // memory behind it.
            data = p;
            p += padded;
            return true;
        }
        std::string String()
        {
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            // A failed read and a stored empty string look the same to the caller; ok tells them
            // apart.
            if (!Bytes(data, length))
                return std::string();
            return std::string((const char*)data, length);
        }
        // A count of entries each at least minBytes long: refused when the rest cannot hold them.
        uint32_t Count(size_t minBytes)
        {
            uint32_t count = U32();
            // Stops a damaged count before a loop trusts it: 1000 entries of 28 bytes need 28000
            // bytes to be left. The product is taken in 64 bits so that it cannot wrap at 32. On
            // refusal the count becomes 0 and the caller's loop does not run.
            if (ok && (uint64_t)count * minBytes > (uint64_t)(end - p))
                ok = false;
            return ok ? count : 0;
        }
    };

    // Reads a name and six words, 28 bytes at least, which is the minimum passed to Count for
    // parameter lists. No buffer is named here: out decides where the parameter belongs from what
    // was added to it before.
    void ReadParameter(RecordReader& in, SerializedSubProgram& out, const std::string& namePrefix)
    {
        std::string name = namePrefix + in.String();
        // The declarators are evaluated from left to right, so this order is the order of the
        // words in the record.
        uint32_t type = in.U32(), rows = in.U32(), columns = in.U32(), isMatrix = in.U32(), arraySize = in.U32(), index = in.U32();
        if (!in.ok)
            return;
        // A matrix passes on its row count and a vector its column count; the other of the two is
        // read and dropped.
        if (isMatrix != 0)
            out.AddMatrixParam(name.c_str(), (int)index, (int)arraySize, (int)type, (int)rows);
        else
            out.AddVectorParam(name.c_str(), (int)index, (int)arraySize, (int)type, (int)columns);
    }

    // A value is either a literal, marked by name -1, or bound to a property. In the bound case
    // the stored number is replaced by 0 and the property id is kept.
    void CopyRenderStateValue(Glimra::ValuePair& out, const SerializedShaderFloatValue& in)
    {
        if (in.name.index == -1)
            out = {in.val, -1};
        else
            out = {0.0f, in.name.index};
    }

    // Gives 0 for a missing tag, so callers treat 0 as "no tag" and must rule it out before
    // comparing with a known tag id.
    int FindTag(const std::map<int, int>& tags, int name)
    {
        std::map<int, int>::const_iterator it = tags.find(name);
        return it != tags.end() ? it->second : 0;
    }
}

// Looks at the first two words alone, so that a variant of the wrong type can be turned away
// before its whole record is decoded.
int ReadSubProgramRecordType(const uint8_t* record, const uint8_t* end)
{
    RecordReader in{record, end};
    uint32_t version = in.U32();
    uint32_t type = in.U32();
    if (!in.ok || version < (uint32_t)kSubProgramRecordMinVersion)
        return 0;
    return (int)type;
}

// The record has no offsets or field marks: each field is found by having read exactly what stands
// before it. A field added or skipped here must match the layout of that version, or everything
// after it is misread. Loops stop at the first failed read and the result is decided once, at the
// end. out should be fresh, since lists are appended to.
bool ReadSubProgramRecord(const uint8_t* record, const uint8_t* end, SerializedSubProgram& out)
{
    RecordReader in{record, end};
    uint32_t version = in.U32();
    if (!in.ok || version < (uint32_t)kSubProgramRecordMinVersion)
        return false;
    out.m_GpuProgramType = (int32_t)in.U32();
    // Four words are stepped over; without this the keyword count would be read from the wrong
    // place.
    for (int i = 0; i < 4; ++i)
        in.U32();

    uint32_t keywordCount = in.Count(4);
    for (uint32_t i = 0; i < keywordCount && in.ok; ++i)
    {
        std::string keyword = in.String();
        if (in.ok)
            out.m_KeywordSet.Enable(GetShaderKeywordIndex(keyword.c_str()));
    }

    const uint8_t* code = nullptr;
    uint32_t codeLength = 0;
    if (!in.Bytes(code, codeLength))
        return false;
    // The code is copied, so out does not depend on the blob memory afterwards.
    out.m_Code.assign(code, code + codeLength);

    // Merged with a bitwise or, so bits already present in out survive.
    out.m_Channels.m_SourceMap |= (int32_t)in.U32();
    uint32_t bindingCount = in.Count(8);
    for (uint32_t i = 0; i < bindingCount && in.ok; ++i)
    {
        uint32_t source = in.U32(), target = in.U32();
        if (in.ok)
            out.AddChannelBinding((int)source, (int)target);
    }

    // The first buffer is the global block: its parameters go to the loose lists.
    uint32_t bufferCount = in.Count(12);
    for (uint32_t b = 0; b < bufferCount && in.ok; ++b)
    {
        std::string name = in.String();
        uint32_t size = in.U32();
        // The buffer has to be added before its parameters are read, because ReadParameter relies
        // on it being the latest one. For block 0 the name and size are read and dropped.
        if (b > 0 && in.ok)
            out.AddConstantBuffer(name.c_str(), (int)size);
        uint32_t paramCount = in.Count(28);
        for (uint32_t i = 0; i < paramCount && in.ok; ++i)
            ReadParameter(in, out, std::string());
        if (version >= (uint32_t)kSubProgramRecordStructsVersion)
        {
            // The smallest struct entry is 20 bytes: the name length, three words and the member
            // count.
            uint32_t structCount = in.Count(20);
            for (uint32_t s = 0; s < structCount && in.ok; ++s)
            {
                std::string structName = in.String();
                uint32_t index = in.U32(), arraySize = in.U32(), structSize = in.U32();
                // While block 0 is read there is no constant buffer to hold a struct, so the
                // struct itself is not added. Its members are still read below, which keeps the
                // reader in step.
                if (in.ok && !out.m_ConstantBuffers.empty())
                    out.AddStructParam(structName.c_str(), (int)index, (int)arraySize, (int)structSize);
                uint32_t memberCount = in.Count(28);
                // Members carry the struct's name: member "color" of struct "Light" is stored as
                // "Light.color".
                for (uint32_t m = 0; m < memberCount && in.ok; ++m)
                    ReadParameter(in, out, structName + ".");
            }
        }
    }

    // Name length plus three words make 16 bytes. The extra word of newer texture entries is not
    // counted, so this is a lower bound.
    uint32_t bindCount = in.Count(16);
    for (uint32_t i = 0; i < bindCount && in.ok; ++i)
    {
        std::string name = in.String();
        uint32_t kind = in.U32(), value1 = in.U32(), value2 = in.U32();
        uint32_t extra = 0;
        if (kind == 0 && version >= (uint32_t)kSubProgramRecordTextureExtraVersion)
            extra = in.U32();
        if (!in.ok)
            break;
        switch (kind)
        {
            case 0:
                // Three layouts meet here. From the sampler index version on, value2 is the
                // sampler index and extra packs the rest: extra 5 means multisampled (bit 0) with
                // dimension 2 (the next seven bits). Before that, the dimension is the low byte of
                // value2, the sampler index is 0, and extra, where the version has it, is a plain
                // multisample flag.
                if (version >= (uint32_t)kSubProgramRecordSamplerIndexVersion)
                    out.AddTextureParam(name.c_str(), (int)value1, (int)value2, (extra & 1) != 0, (int)(extra >> 1 & 0x7F));
                else
                    out.AddTextureParam(name.c_str(), (int)value1, 0, version >= (uint32_t)kSubProgramRecordTextureExtraVersion && extra != 0,
                                        (int)(value2 & 0xFF));
                break;
            case 1: out.AddConstantBufferBinding(name.c_str(), (int)value1); break;
            case 2: out.AddBufferParam(name.c_str(), (int)value1); break;
            case 3: out.AddUAVParam(name.c_str(), (int)value1, (int)value2); break;
            case 4: out.AddSamplerParam(value2, (int)value1); break;
            // An unknown kind is ignored, but its name and three words have been consumed, so the
            // next entry is still read from the right place.
            default: break;
        }
    }
    return in.ok;
}

int GetPassTypeFromTags(int defaultType, const std::map<int, int>& tags)
{
    // Uses find instead of FindTag because a missing tag must give defaultType, while a tag that
    // is present goes through the lookup whatever its value.
    std::map<int, int>::const_iterator it = tags.find(kLightModeTagId);
    if (it == tags.end())
        return defaultType;
    return (int)GetShaderLightModeFromTag(it->second);
}

// The answer depends on the program type alone. Callers drop the variant quietly when it is false.
bool CheckGpuProgramTypeCreatable(int programType, Shader*)
{
    return !IsGpuProgramTypeForOtherDevice(programType);
}

Glimra::Pass* CreatePassFromSerialized(const SerializedPass& serialized, Shader* shader)
{
    const SerializedShaderState& state = serialized.m_State;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Deferred shading needs four render targets.
    const int lightMode = FindTag(state.m_Tags.tags, kLightModeTagId);
    // Callers must expect null here. The test against 0 keeps a pass without the tag from matching
    // by accident.
    if (caps.maxMRTs < 4 && lightMode != 0 && lightMode == kShaderLightModeTagIds[kShaderLightModeDeferred])
        return nullptr;

    Glimra::Pass* pass = ZOLVA_NEW(Glimra::Pass, kMemShader)(Glimra::Pass::kKindNormal);
    Glimra::PassState& out = pass->m_State;
    CopyRenderStateValue(out.m_ZClip, state.zClip);
    CopyRenderStateValue(out.m_ZTest, state.zTest);
    CopyRenderStateValue(out.m_ZWrite, state.zWrite);
    CopyRenderStateValue(out.m_Culling, state.culling);
    CopyRenderStateValue(out.m_OffsetFactor, state.offsetFactor);
    CopyRenderStateValue(out.m_OffsetUnits, state.offsetUnits);
    CopyRenderStateValue(out.m_AlphaToMask, state.alphaToMask);
    out.m_SeparateBlend = state.rtSeparateBlend;
    // Without separate blending just entry 0 is written; the other targets keep what the PassState
    // was constructed with.
    int targets = state.rtSeparateBlend ? Glimra::PassState::kRenderTargetCount : 1;
    for (int t = 0; t < targets; ++t)
    {
        const SerializedShaderRTBlendState& blend = state.rtBlend[t];
        CopyRenderStateValue(out.m_Blend[t][Glimra::PassState::kSrcBlend], blend.srcBlend);
        CopyRenderStateValue(out.m_Blend[t][Glimra::PassState::kDestBlend], blend.destBlend);
        CopyRenderStateValue(out.m_Blend[t][Glimra::PassState::kSrcBlendAlpha], blend.srcBlendAlpha);
        CopyRenderStateValue(out.m_Blend[t][Glimra::PassState::kDestBlendAlpha], blend.destBlendAlpha);
        CopyRenderStateValue(out.m_Blend[t][Glimra::PassState::kBlendOp], blend.blendOp);
        CopyRenderStateValue(out.m_Blend[t][Glimra::PassState::kBlendOpAlpha], blend.blendOpAlpha);
        CopyRenderStateValue(out.m_Blend[t][Glimra::PassState::kColMask], blend.colMask);
    }
    CopyRenderStateValue(out.m_StencilReadMask, state.stencilReadMask);
    CopyRenderStateValue(out.m_StencilWriteMask, state.stencilWriteMask);
    CopyRenderStateValue(out.m_StencilRef, state.stencilRef);
    // This order fixes the meaning of the first index of m_Stencil: 0 general, 1 front, 2 back.
    const SerializedStencilOp* ops[3] = {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack};
    for (int i = 0; i < 3; ++i)
    {
        CopyRenderStateValue(out.m_Stencil[i][Glimra::PassState::kStencilComp], ops[i]->comp);
        CopyRenderStateValue(out.m_Stencil[i][Glimra::PassState::kStencilPass], ops[i]->pass);
        CopyRenderStateValue(out.m_Stencil[i][Glimra::PassState::kStencilFail], ops[i]->fail);
        CopyRenderStateValue(out.m_Stencil[i][Glimra::PassState::kStencilZFail], ops[i]->zFail);
    }
    out.m_GpuProgramID = state.gpuProgramID;
    // Shadow casters keep their depth as it is unless a bias other than the plain 1, 1 is asked.
    if (out.m_OffsetFactor.name == -1 && out.m_OffsetUnits.name == -1 && out.m_OffsetFactor.value == 1.0f && out.m_OffsetUnits.value == 1.0f &&
        lightMode != 0 && lightMode == kShadowCasterTagId)
    {
        // Both offsets are literals here. One bound to a property fails the name test above and
        // stays, as its value is not known yet.
        out.m_OffsetFactor = {0.0f, -1};
        out.m_OffsetUnits = {0.0f, -1};
    }
    if (out.m_StencilRef.name != -1)
        AddUsedName(pass->m_ProgramProperties, out.m_StencilRef.name);

    pass->m_Tags = state.m_Tags.tags;
    // Runs after the tag map was copied, so an explicit light mode wins and a lit pass without one
    // is filed under the vertex mode.
    if (state.lighting && pass->m_Tags.find(kLightModeTagId) == pass->m_Tags.end())
        pass->m_Tags[kLightModeTagId] = kVertexTagId;
    pass->m_HasInstancingVariant = serialized.m_HasInstancingVariant;
    pass->m_HasProceduralInstancingVariant = serialized.m_HasProceduralInstancingVariant;
    pass->m_Name = state.m_Name;

    for (int stage = 0; stage < Glimra::kProgramStageCount; ++stage)
    {
        if ((serialized.m_ProgramMask & (1u << stage)) == 0)
            continue;
        Glimra::Program* program = CreateProgramFromSerialized(serialized.m_Programs[stage], stage, state.gpuProgramID, pass->m_ProgramProperties, shader);
        out.SetProgram(stage, program);
        // CreateProgramFromSerialized hands over one reference and SetProgram takes its own. If
        // SetProgram refused the program, this release gives up the reference held here and the
        // slot is left as it was.
        program->Release();
    }
    pass->UpdateRequirements();

    ShaderRenderState* global = GetGlobalShaderRenderStatePtr();
    out.PrepareDeviceStates(0, nullptr, global != nullptr ? &global->sheet : nullptr);
    return pass;
}

// Name and tags come from the pass itself, not from m_State as in a normal pass, and no stage
// programs are built.
Glimra::Pass* CreateGrabPassFromSerialized(const SerializedPass& serialized)
{
    Glimra::Pass* pass = ZOLVA_NEW(Glimra::Pass, kMemShader)(Glimra::Pass::kKindGrab);
    pass->m_Name = serialized.m_Name;
    pass->m_Tags = serialized.m_Tags.tags;
    if (!serialized.m_TextureName.empty())
        pass->m_GrabTextureName = PropertyId(serialized.m_TextureName);
    pass->UpdateRequirements();
    return pass;
}

// Builds a direct lookup from light mode tag value to pass index, with value v at slot v - 1 and
// -1 for modes no pass has. Passes with values 3, 5, 3 give a table of five slots, where slot 2
// holds pass 0 and slot 4 holds pass 1. Untagged passes are filed under the default unlit mode. A
// subshader without passes leaves the table empty, so a lookup has to check the size first.
void BuildSubShaderPassTable(Glimra::SubShader& subShader)
{
    subShader.m_PassByLightMode.clear();
    const int defaultValue = kShaderLightModeTagIds[kShaderLightModeSRPDefaultUnlit];
    int largest = 0;
    for (Glimra::Pass* pass : subShader.m_Passes)
    {
        int value = FindTag(pass->m_Tags, kLightModeTagId);
        largest = std::max(largest, value != 0 ? value : defaultValue);
    }
    if (largest == 0)
        return;
    subShader.m_PassByLightMode.resize_initialized((size_t)largest, (int16_t)-1);
    // Goes backwards so that the earliest pass of a light mode is written last and wins.
    for (int i = (int)subShader.m_Passes.size() - 1; i >= 0; --i)
    {
        int value = FindTag(subShader.m_Passes[i]->m_Tags, kLightModeTagId);
        if (value == 0)
            value = defaultValue;
        subShader.m_PassByLightMode[(size_t)value - 1] = (int16_t)i;
    }
}

Glimra::Program* CreateProgramFromSerialized(const SerializedProgram& serialized, int stage, int gpuProgramID, Glimra::PropertyList& usedNames, Shader* shader)
{
    Glimra::Program* program = NewSharedObject<Glimra::Program>(kMemShader, (int)serialized.m_SubPrograms.size(), stage);
    program->SetGpuProgramID(gpuProgramID);
    bool first = true;
    for (const SerializedSubProgram& record : serialized.m_SubPrograms)
    {
        Glimra::SubProgram* subProgram = CreateSubProgramFromSerialized(record, usedNames, shader);
        if (subProgram == nullptr)
            continue;
        // Only the first variant is compiled at load; the others when first selected.
        if (first)
            subProgram->EnsureGpuProgram(stage);
        // Skipped variants do not reach this line, so the one compiled early is the first that
        // fits the device. Compiling comes before AddSubProgram, which inspects the result and may
        // delete the variant; the pointer must not be used after that call.
        first = false;
        program->AddSubProgram(subProgram);
    }
    return program;
}

// Returns a new variant owned by the caller, or null when it does not fit the device. usedNames is
// kept by address in the variant and added to again when its GPU program is created, so the list
// must outlive it.
Glimra::SubProgram* CreateSubProgramFromSerialized(const SerializedSubProgram& record, Glimra::PropertyList& usedNames, Shader* shader)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GfxDevice* device = GetGfxDevicePtr();
    const int deviceTier = device != nullptr ? device->GetActiveTier() : 0;
    // Tiers 0 to 2 must equal the device's tier, while a larger value fits them all: tier 1 is
    // dropped on a tier 2 device, tier 3 passes.
    if (record.m_ShaderHardwareTier <= 2 && record.m_ShaderHardwareTier != deviceTier)
        return nullptr;
    // Each required capability bit must be present: requirements 0b101 against capabilities 0b001
    // leave 0b100, so the variant is dropped.
    if (((uint32_t)record.m_ShaderRequirements & ~caps.shaderCaps) != 0)
        return nullptr;

    if (record.m_BlobIndex != 0xFFFFFFFFu)
    {
        // Type 0 says nothing yet, so the decision is left to the type stored in the blob.
        if (record.m_GpuProgramType != 0 && !CheckGpuProgramTypeCreatable(record.m_GpuProgramType, shader))
            return nullptr;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (shader != nullptr && shader->GetBlobEntry(record.m_BlobIndex, data, size))
        {
            if (size >= 8)
            {
                int type = ReadSubProgramRecordType(data, data + size);
                if (type != 0 && !CheckGpuProgramTypeCreatable(type, shader))
                    return nullptr;
            }
            SerializedSubProgram fromBlob;
            // The blob record carries neither tier nor requirements, so they are copied over; the
            // second call tests them again.
            fromBlob.m_ShaderHardwareTier = record.m_ShaderHardwareTier;
            fromBlob.m_ShaderRequirements = record.m_ShaderRequirements;
            if (ReadSubProgramRecord(data, data + size, fromBlob))
            {
                // Marks the temporary as holding its own data. Without this the call below would
                // look in the blob again instead of building the variant.
                fromBlob.m_BlobIndex = 0xFFFFFFFFu;
                return CreateSubProgramFromSerialized(fromBlob, usedNames, shader);
            }
            // After either warning the function goes on and builds from the fields of the
            // serialized record itself.
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, InstanceIdOf(shader), "Failed to load GpuProgram from binary shader data in '%s'.",
                            ShaderNameOf(shader));
        }
        else if (CurrentRenderer() != kNullRenderer)
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, InstanceIdOf(shader), "Failed to find expected binary shader data in '%s'.",
                            ShaderNameOf(shader));
        }
    }
    if (!CheckGpuProgramTypeCreatable(record.m_GpuProgramType, shader))
        return nullptr;

    // The constructor copies the code, which matters because the record may be the temporary
    // decoded above.
    Glimra::SubProgram* subProgram = new Glimra::SubProgram(ShaderNameOf(shader), record.m_GpuProgramType, record.m_Code.data(), record.m_Code.size(),
                                                            &usedNames, record.m_KeywordSet);
    for (const ShaderBindChannel& binding : record.m_Channels.m_Channels)
    {
        // Targets 13 to 28 become slots 0 to 15, so target 15 is slot 2. Bindings outside these
        // ranges are ignored and their source keeps the -1 set by the constructor.
        if (binding.source != -1 && binding.source >= 0 && binding.source < 14 && binding.target >= 13 && binding.target <= 28)
            subProgram->GetChannelRemap()[binding.source] = binding.target - 13;
    }
    // -1 means the mask is not set. The device may replace it when the GPU program is created.
    if (subProgram->GetChannelMask() == -1)
        subProgram->SetChannelMask(record.m_Channels.m_SourceMap);

    GpuProgramParameters& params = subProgram->GetParameters();
    // The two trailing -1 say that the parameter belongs to no constant buffer and no struct; the
    // loops below pass the indices i and s there instead.
    for (const VectorParameter& p : record.m_VectorParams)
    {
        int id = PropertyId(p.m_Name);
        params.AddVectorParam(id, p.m_Index, p.m_ArraySize, p.m_Type, p.m_Dim, -1, -1);
        AddUsedName(usedNames, id);
    }
    for (const MatrixParameter& p : record.m_MatrixParams)
    {
        int id = PropertyId(p.m_Name);
        params.AddMatrixParam(p.m_Name.c_str(), id, p.m_Index, p.m_ArraySize, p.m_Type, p.m_RowCount, 4, -1, -1);
        AddUsedName(usedNames, id);
    }

    const bool metal = CurrentRenderer() == kMetalRenderer;
    for (size_t i = 0; i < record.m_ConstantBuffers.size(); ++i)
    {
        const ConstantBuffer& cb = record.m_ConstantBuffers[i];
        int nameId = PropertyId(cb.m_Name);
        // Rounded up to a multiple of 16: 20 becomes 32, 32 stays 32. The stereo check below
        // compares this rounded size.
        int size = (cb.m_Size + 15) & ~15;
        // Stays -1 when no binding carries the buffer's name; otherwise the first match counts.
        int bindIndex = -1;
        for (const BufferBinding& binding : record.m_ConstantBufferBindings)
        {
            if (binding.m_Name == cb.m_Name)
            {
                bindIndex = binding.m_Index;
                break;
            }
        }
        // 0 is a plain buffer, 1 one whose name begins with "ZolvaInstancing", 2 a stereo buffer
        // of the expected size. The last is looked for on Metal alone.
        int kind = 0;
        if (std::strncmp(cb.m_Name.c_str(), "ZolvaInstancing", 15) == 0)
        {
            kind = 1;
        }
        else if (metal)
        {
            // The four stereo buffers a program may declare, by name id, with their expected sizes.
            static const StereoConstantBufferKind kChecked[4] = {kStereoGlobals, kStereoEyeIndex, kStereoEyeIndices, kDrawCallInfo};
            FastPropertyName id;
            id.index = nameId;
            const int stereoKind = FindStereoConstantBuffer(id);
            for (StereoConstantBufferKind checked : kChecked)
            {
                if (stereoKind != (int)checked)
                    continue;
                const StereoConstantBuffer& stereo = GetStereoConstantBuffer(checked);
                if (size == stereo.size)
                {
                    kind = 2;
                }
                else
                {
                    char message[256];
                    // Formatted in two steps: the buffer name is filled in now, while the doubled
                    // percent signs become the placeholders that LogStringFormat fills with the
                    // sizes and the shader name.
                    std::snprintf(message, sizeof(message),
                                  "Expected size of %s constant buffer is %%i, but found %%i in shader '%%s'. Stereo rendering may not work.", stereo.name);
                    LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, InstanceIdOf(shader), message, stereo.size, size, ShaderNameOf(shader));
                }
            }
        }
        params.AddConstantBuffer(nameId, size, bindIndex, kind);
        if (device != nullptr)
            device->UpdateConstantBuffer(cb.m_Name.c_str(), GfxBytes(nullptr, 0));
        for (const VectorParameter& p : cb.m_VectorParams)
        {
            int id = PropertyId(p.m_Name);
            params.AddVectorParam(id, p.m_Index, p.m_ArraySize, p.m_Type, p.m_Dim, (int)i, -1);
            AddUsedName(usedNames, id);
        }
        for (const MatrixParameter& p : cb.m_MatrixParams)
        {
            int id = PropertyId(p.m_Name);
            params.AddMatrixParam(p.m_Name.c_str(), id, p.m_Index, p.m_ArraySize, p.m_Type, p.m_RowCount, 4, (int)i, -1);
            AddUsedName(usedNames, id);
        }
        // Each turn of the loop adds one buffer to a parameter set that began empty, so i is also
        // the index of the buffer just added.
        GpuConstantBuffer& deviceBuffer = params.GetConstantBuffer((int)i);
        for (size_t s = 0; s < cb.m_StructParams.size(); ++s)
        {
            const StructParameter& sp = cb.m_StructParams[s];
            GpuStructParam structParam;
            structParam.nameId = PropertyId(sp.m_Name);
            structParam.index = sp.m_Index;
            structParam.structSize = sp.m_StructSize;
            structParam.arraySize = sp.m_ArraySize;
            structParam.members.reserve(sp.m_VectorMembers.size() + sp.m_MatrixMembers.size());
            // Pushed before its members are added, because they refer to the struct by its index
            // s.
            deviceBuffer.structParams.push_back(structParam);
            for (const VectorParameter& p : sp.m_VectorMembers)
            {
                int id = PropertyId(p.m_Name);
                params.AddVectorParam(id, p.m_Index, p.m_ArraySize, p.m_Type, p.m_Dim, (int)i, (int)s);
                AddUsedName(usedNames, id);
            }
            for (const MatrixParameter& p : sp.m_MatrixMembers)
            {
                int id = PropertyId(p.m_Name);
                params.AddMatrixParam(p.m_Name.c_str(), id, p.m_Index, p.m_ArraySize, p.m_Type, p.m_RowCount, 4, (int)i, (int)s);
                AddUsedName(usedNames, id);
            }
        }
    }

    for (const TextureParameter& p : record.m_TextureParams)
    {
        int id = PropertyId(p.m_Name);
        params.AddTextureParam(id, p.m_Index, p.m_SamplerIndex, p.m_MultiSampled, p.m_Dim);
        AddUsedName(usedNames, id);
    }
    // Counted after all textures were added. Beyond the device's limit the whole variant is given
    // up, and deleting it frees its parameter set too.
    if ((int)params.GetTextureParams().size() > caps.maxTextureUnits)
    {
        char message[512];
        std::snprintf(message, sizeof(message), "Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.",
                      ShaderNameOf(shader), (int)params.GetTextureParams().size(), caps.maxTextureUnits);
        LogMessageOnce(message, kLogModeScriptWarning, InstanceIdOf(shader));
        delete subProgram;
        return nullptr;
    }
    int uavCount = 0;
    for (const UAVParameter& p : record.m_UAVParams)
    {
        int id = PropertyId(p.m_Name);
        params.AddImageParam(id, p.m_Index);
        AddUsedName(usedNames, id);
        ++uavCount;
    }
    if (uavCount > caps.maxRandomWriteTargets)
    {
        char message[512];
        std::snprintf(message, sizeof(message), "Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.",
                      ShaderNameOf(shader), uavCount, caps.maxRandomWriteTargets);
        LogMessageOnce(message, kLogModeScriptWarning, InstanceIdOf(shader));
        delete subProgram;
        return nullptr;
    }
    // Samplers have a bind point and no name, so nothing goes into usedNames.
    for (const SamplerParameter& p : record.m_Samplers)
        params.AddSamplerParam(p.bindPoint, p.sampler);
    for (const BufferBinding& p : record.m_BufferParams)
    {
        int id = PropertyId(p.m_Name);
        params.AddBufferParam(id, p.m_Index, -1, -1);
        AddUsedName(usedNames, id);
    }
    params.ComputeBufferSize();
    return subProgram;
}
