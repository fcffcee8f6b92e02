/*
 * Moves the parsed form of a shader to and from serialized data, with one Transfer template per
 * type serving reading, writing and the other transfer passes. Control starts at SerializedShader
 * and descends through properties, subshaders, passes, state and programs to single parameters.
 * Runtime ids of tags and properties are stored as text; tags are translated through a shared set
 * of registry callbacks, which must be installed before a tag map is transferred. A pass also
 * builds its name table before writing and resolves it after reading. Field names, their order and
 * the Align calls together form the stored layout, so changing one changes the format.
 */
#include "Runtime/Shaders/SerializedShader.h"

#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/OrderedMapTransfer.h"

#include <cstring>

namespace
{
    // Shared by every tag map transfer. Until the setter runs all callbacks are null, and the two
    // helpers below then fall back to id 0 and to placeholder text.
    SerializedShaderNameRegistries g_NameRegistries = { nullptr, nullptr, nullptr, nullptr };

    // Without a registry every name maps to 0, so all tags read into one map would land on the
    // single key 0.
    int TagIdOf(const core::string& name)
    {
        return g_NameRegistries.getTagId != nullptr ? g_NameRegistries.getTagId(name.c_str()) : 0;
    }

    // Never returns null, so the result can go straight into a core::string: id 0 gives the empty
    // text, and an id the registry cannot name gives the placeholder.
    const char* TagNameOf(int id)
    {
        if (id == 0)
            return "";
        const char* name = g_NameRegistries.getTagName != nullptr ? g_NameRegistries.getTagName(id) : nullptr;
        return name != nullptr ? name : "<unknown tag>";
    }

    // Whether a reader should take what the last field delivered: the converting reader leaves
    // fields its stored tree lacks untouched.
    template<class TransferFunction>
    bool FieldWasRead(TransferFunction& transfer)
    {
        // The answer concerns only the most recent field, so this has to be called directly after
        // that field's Transfer. Readers that do not convert count every field as read.
        return !transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty();
    }

    // A one-byte signed field kept in a wider int: sign-extended when read, low byte written.
    template<class TransferFunction, class Wide>
    void TransferSInt8(TransferFunction& transfer, Wide& field, const char* name)
    {
        // Seeding from the field means that a read which delivers nothing puts the old value back,
        // provided it fits a signed byte. A stored byte 0xFF comes back as -1, and a field holding
        // 200 is written as 0xC8 and reads back as -56.
        int8_t value = (int8_t)field;
        transfer.Transfer(value, name);
        if (transfer.IsReading())
            field = value;
    }

    // A property name id stored as its text ("<noninit>" for no name).
    template<class TransferFunction>
    void TransferPropertyName(TransferFunction& transfer, FastPropertyName& id, const char* name)
    {
        // A remap pass visits object references only, and a name holds none.
        if (transfer.IsRemapPPtrTransfer())
            return;
        core::string text(id.GetName());
        transfer.Transfer(text, name);
        // When the stored tree lacks the field, text still holds the name taken from id, so id is
        // left alone instead of being initialised again.
        if (transfer.IsReading() && FieldWasRead(transfer))
            id.Init(text.c_str());
    }
}

// Replaces all callbacks at once by plain assignment, without a lock, so it must not run while
// another thread transfers tags.
void SetSerializedShaderNameRegistries(const SerializedShaderNameRegistries& registries) { g_NameRegistries = registries; }
const SerializedShaderNameRegistries& GetSerializedShaderNameRegistries() { return g_NameRegistries; }

// Goes through a temporary map of texts, since ids belong to the running program while the stored
// data must not depend on them.
template<class TransferFunction>
void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    // On disk the tags are texts ordered by the name text, not by id.
    std::map<core::string, core::string> texts;
    // Tests for not reading rather than for writing, so other passes that walk the data also see
    // the filled map.
    if (!transfer.IsReading())
    {
        for (const std::pair<const int, int>& tag : tags)
            texts[core::string(TagNameOf(tag.first))] = core::string(TagNameOf(tag.second));
    }
    TransferOrderedMap(transfer, texts, "tags");
    if (transfer.IsReading() && FieldWasRead(transfer))
    {
        // Entries already held stay unless a read key overwrites them.
        for (const std::pair<const core::string, core::string>& text : texts)
            tags[TagIdOf(text.first)] = TagIdOf(text.second);
    }
}

template<class TransferFunction>
void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(val);
    TransferPropertyName(transfer, name, "name");
}

template<class TransferFunction>
void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
    TRANSFER(w);
    TransferPropertyName(transfer, name, "name");
}

// A converting read leaves absent fields untouched, so these are the values that older data ends
// up with. The mask 15 is 8+4+2+1, its four low bits set.
SerializedShaderRTBlendState::SerializedShaderRTBlendState()
{
    srcBlend.val = 1.0f;
    srcBlendAlpha.val = 1.0f;
    colMask.val = 15.0f;
}

template<class TransferFunction>
void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    TRANSFER(srcBlend);
    TRANSFER(destBlend);
    TRANSFER(srcBlendAlpha);
    TRANSFER(destBlendAlpha);
    TRANSFER(blendOp);
    TRANSFER(blendOpAlpha);
    TRANSFER(colMask);
}

// The stored order puts comp last, while PassState::StencilValue counts it as 0. Copy these by
// name, not by position.
template<class TransferFunction>
void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    TRANSFER(pass);
    TRANSFER(fail);
    TRANSFER(zFail);
    TRANSFER(comp);
}

SerializedShaderState::SerializedShaderState()
    : fogMode(-1), gpuProgramID(-1), m_LOD(0), lighting(false), rtSeparateBlend(false)
{
}

template<class TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    // Version 2 introduced the blend state per target. The number is what lets the check below
    // recognise data in the first layout.
    transfer.SetVersion(2);
    TRANSFER(m_Name);
    // Each target is a separately named field rather than an element of a stored array, so the
    // names are spelled out here and must match existing data exactly.
    static const char* const kBlendNames[kRenderTargetCount] = { "rtBlend0", "rtBlend1", "rtBlend2", "rtBlend3", "rtBlend4", "rtBlend5", "rtBlend6", "rtBlend7" };
    for (int i = 0; i < kRenderTargetCount; ++i)
        transfer.Transfer(rtBlend[i], kBlendNames[i]);
    TRANSFER(rtSeparateBlend);
    // The flag takes one byte; the padding puts zClip back on a four-byte boundary.
    transfer.Align();
    // In such data the rtBlend fields above find nothing and keep their previous values. The loose
    // fields then fill target 0 only, and targets 1 to 7 stay as they were.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // The first layout had one blend state for every target, as loose fields.
        SerializedShaderRTBlendState& blend = rtBlend[0];
        transfer.Transfer(blend.srcBlend, "srcBlend");
        transfer.Transfer(blend.destBlend, "destBlend");
        transfer.Transfer(blend.srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(blend.destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blend.blendOp, "blendOp");
        transfer.Transfer(blend.blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(blend.colMask, "colMask");
        // The old layout has no such flag, so it is set explicitly rather than left at whatever
        // the object held before.
        rtSeparateBlend = false;
    }
    TRANSFER(zClip);
    TRANSFER(zTest);
    TRANSFER(zWrite);
    TRANSFER(culling);
    TRANSFER(offsetFactor);
    TRANSFER(offsetUnits);
    TRANSFER(alphaToMask);
    TRANSFER(stencilOp);
    TRANSFER(stencilOpFront);
    TRANSFER(stencilOpBack);
    TRANSFER(stencilReadMask);
    TRANSFER(stencilWriteMask);
    TRANSFER(stencilRef);
    TRANSFER(fogStart);
    TRANSFER(fogEnd);
    TRANSFER(fogDensity);
    TRANSFER(fogColor);
    TRANSFER(fogMode);
    TRANSFER(gpuProgramID);
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
    TRANSFER(lighting);
    transfer.Align();
}

// Writes two bytes and does not align, so that channels pack tightly in their array. The owner
// pads once after the whole array.
template<class TransferFunction>
void ShaderBindChannel::Transfer(TransferFunction& transfer)
{
    TransferSInt8(transfer, source, "source");
    TransferSInt8(transfer, target, "target");
}

template<class TransferFunction>
void ParserBindChannels::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Channels);
    // Three channels take six bytes, for example, and two bytes of padding follow before
    // m_SourceMap.
    transfer.Align();
    TRANSFER(m_SourceMap);
}

// The type is a wider member in memory but one byte in the data. The closing Align lets the next
// array element start on a four-byte boundary.
template<class TransferFunction>
void VectorParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TransferSInt8(transfer, m_Type, "m_Type");
    TRANSFER(m_Dim);
    transfer.Align();
}

template<class TransferFunction>
void MatrixParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TransferSInt8(transfer, m_Type, "m_Type");
    TRANSFER(m_RowCount);
    transfer.Align();
}

// m_MultiSampled and m_Dim are the narrow fields here; keeping them together at the end means one
// Align covers both.
template<class TransferFunction>
void TextureParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_SamplerIndex);
    TRANSFER(m_MultiSampled);
    TransferSInt8(transfer, m_Dim, "m_Dim");
    transfer.Align();
}

template<class TransferFunction>
void BufferBinding::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
}

// Needs no Align of its own, because each vector or matrix member already ends with one.
template<class TransferFunction>
void StructParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TRANSFER(m_StructSize);
    TRANSFER(m_VectorMembers);
    TRANSFER(m_MatrixMembers);
}

// Matrices are stored before vectors here, the reverse of StructParameter. Both orders are part of
// the format, so do not unify them.
template<class TransferFunction>
void ConstantBuffer::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_MatrixParams);
    TRANSFER(m_VectorParams);
    TRANSFER(m_StructParams);
    TRANSFER(m_Size);
}

template<class TransferFunction>
void UAVParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_OriginalIndex);
}

template<class TransferFunction>
void SamplerParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(sampler);
    TRANSFER(bindPoint);
}

// The blob index starts with all bits set and keeps that value if no index is read. The reserved
// sizes only spare early regrowth and set no limit.
SerializedSubProgram::SerializedSubProgram()
    : m_ShaderHardwareTier(3), m_GpuProgramType(0), m_ShaderRequirements(0), m_Code(kMemDynamicArray),
      m_BlobIndex(0xFFFFFFFFu), m_KeywordIndices(kMemShader)
{
    m_VectorParams.reserve(8);
    m_MatrixParams.reserve(4);
    m_TextureParams.reserve(4);
}

// m_Code is not among the transferred fields: only m_BlobIndex is stored, so reading a variant
// leaves its code bytes as they were.
template<class TransferFunction>
void SerializedSubProgram::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_BlobIndex);
    TRANSFER(m_Channels);
    TRANSFER(m_KeywordIndices);
    TransferSInt8(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
    TransferSInt8(transfer, m_GpuProgramType, "m_GpuProgramType");
    transfer.Align();
    TRANSFER(m_VectorParams);
    TRANSFER(m_MatrixParams);
    TRANSFER(m_TextureParams);
    TRANSFER(m_BufferParams);
    TRANSFER(m_ConstantBuffers);
    TRANSFER(m_ConstantBufferBindings);
    TRANSFER(m_UAVParams);
    TRANSFER(m_Samplers);
    TRANSFER(m_ShaderRequirements);
}

template<class TransferFunction>
void SerializedProgram::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_SubPrograms);
}

SerializedPass::SerializedPass()
    : m_Type(kSerializedPassNormal), m_ProgramMask(0), m_HasInstancingVariant(false), m_HasProceduralInstancingVariant(false)
{
}

template<class TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    // Has to come first, because the name table is stored ahead of the state and programs. Passes
    // that neither read nor write use the table as it stands.
    if (transfer.IsWriting())
        BuildPassNameIndices(*this);
    TransferOrderedMap(transfer, m_NameIndices, "m_NameIndices");
    TRANSFER(m_Type);
    TRANSFER(m_State);
    TRANSFER(m_ProgramMask);
    // Slot 0 stands for no stage and is not stored. The slots follow ProgramStage, so each index
    // must stay paired with its field name.
    transfer.Transfer(m_Programs[1], "progVertex");
    transfer.Transfer(m_Programs[2], "progFragment");
    transfer.Transfer(m_Programs[3], "progGeometry");
    transfer.Transfer(m_Programs[4], "progHull");
    transfer.Transfer(m_Programs[5], "progDomain");
    TRANSFER(m_HasInstancingVariant);
    TRANSFER(m_HasProceduralInstancingVariant);
    transfer.Align();
    TRANSFER(m_UseName);
    TRANSFER(m_Name);
    TRANSFER(m_TextureName);
    TRANSFER(m_Tags);
    // Left to the end so that the table, state, programs and tags have all been read before names
    // are resolved.
    if (transfer.IsReading())
        ResolvePassNameIndices(*this);
}

template<class TransferFunction>
void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_DefaultName);
    TRANSFER(m_TexDim);
}

SerializedProperty::SerializedProperty() : m_Type(0), m_Flags(0), m_DefValue{ 0.0f, 0.0f, 0.0f, 0.0f }
{
}

template<class TransferFunction>
void SerializedProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_Description);
    TRANSFER(m_Attributes);
    TRANSFER(m_Type);
    TRANSFER(m_Flags);
    // The brackets are part of each field's name. The four floats are separate fields, so storing
    // them as one array would no longer match existing data.
    transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
    transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
    transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
    transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    TRANSFER(m_DefTexture);
}

template<class TransferFunction>
void SerializedProperties::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Props);
}

template<class TransferFunction>
void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Passes);
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
}

template<class TransferFunction>
void SerializedShaderDependency::Transfer(TransferFunction& transfer)
{
    TRANSFER(from);
    TRANSFER(to);
}

// Root of the transfer: the properties and subshaders pull in all the nested types. The closing
// Align pads after the one-byte flag.
template<class TransferFunction>
void SerializedShader::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_PropInfo);
    TRANSFER(m_SubShaders);
    TRANSFER(m_Name);
    TRANSFER(m_CustomEditorName);
    TRANSFER(m_FallbackName);
    TRANSFER(m_Dependencies);
    TRANSFER(m_DisableNoSubshadersMessage);
    transfer.Align();
}

// The template bodies exist only in this source file, so a type that other sources transfer
// directly must be listed here. Types used just as members, such as SerializedStencilOp, are
// instantiated through their owners.
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShader)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedPass)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShaderState)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedSubProgram)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedTagMap)
INSTANTIATE_TEMPLATE_TRANSFER(ParserBindChannels)
INSTANTIATE_TEMPLATE_TRANSFER(VectorParameter)
INSTANTIATE_TEMPLATE_TRANSFER(BufferBinding)
INSTANTIATE_TEMPLATE_TRANSFER(UAVParameter)
INSTANTIATE_TEMPLATE_TRANSFER(SamplerParameter)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShaderFloatValue)
