/*
 * Holds plain data records that serialization fills and the shader loader consumes, with almost no
 * behaviour of their own. The nesting runs from SerializedShader through subshaders and passes to
 * program slots and SerializedSubProgram variants, whose parameter lists are filled by the Add
 * methods. Named records carry both a name and an index into their pass's name table, and the two
 * free functions at the end translate between these forms. Keyword sets hold registry positions
 * that mean something only in the running process, so names are what links them to stored data.
 */
#pragma once

// The parsed form of a shader as it is stored: properties, subshaders, passes with their fixed
// render state, tags and programs, down to each compiled variant's parameter layout. A shader
// owns one record from construction until its runtime form is built. Parameter and keyword names
// are stored once per pass in "m_NameIndices"; in memory every record carries its own name again
// (ResolvePassNameIndices after reading, BuildPassNameIndices before writing).

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/TransferForward.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>
#include <map>
#include <vector>

// The keyword and tag registries the parsed form converts names through. Start-up points these
// at the process-wide registries; a conversion whose hook is missing keeps ids 0 and names empty.
struct SerializedShaderNameRegistries
{
    int (*getKeywordIndex)(const char* name);        // registers the name when new; -1 when full
    const char* (*getKeywordName)(int index);
    int (*getTagId)(const char* name);                // 0 for the empty name
    const char* (*getTagName)(int id);                // "" for 0, null when unknown
};
// Has to run before passes are resolved: with no getKeywordIndex hook, ResolvePassNameIndices
// leaves the keyword sets empty.
void SetSerializedShaderNameRegistries(const SerializedShaderNameRegistries& registries);
const SerializedShaderNameRegistries& GetSerializedShaderNameRegistries();

// Tags as tag-name id to tag-value id.
struct SerializedTagMap
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedTagMap)
    std::map<int, int> tags;
};

struct SerializedShaderFloatValue
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderFloatValue)
    float val = 0.0f;
    FastPropertyName name;    // when set, the property of that name replaces val
};

struct SerializedShaderVectorValue
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderVectorValue)
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name;
};

struct SerializedShaderRTBlendState
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderRTBlendState)
    SerializedShaderRTBlendState();
    SerializedShaderFloatValue srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha, colMask;
};

struct SerializedStencilOp
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedStencilOp)
    SerializedShaderFloatValue pass, fail, zFail, comp;
};

struct SerializedShaderState
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderState)
    SerializedShaderState();

    enum { kRenderTargetCount = 8 };

    core::string m_Name;
    SerializedShaderFloatValue zClip, zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedShaderRTBlendState rtBlend[kRenderTargetCount];
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef, fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode;
    int32_t gpuProgramID;
    SerializedTagMap m_Tags;
    int32_t m_LOD;
    bool lighting;
    bool rtSeparateBlend;
};

struct ShaderBindChannel
{
    DECLARE_SERIALIZE_NO_PPTR(ShaderBindChannel)
    int32_t source = 0;
    int32_t target = 0;
};

struct ParserBindChannels
{
    DECLARE_SERIALIZE_NO_PPTR(ParserBindChannels)
    ParserBindChannels() : m_Channels(kMemShader), m_SourceMap(0) {}
    dynamic_array<ShaderBindChannel> m_Channels;
    // Bit n is set once source n has been bound, for n from 0 to 31: binding sources 0 and 3 gives
    // 1 + 8 = 9.
    int32_t m_SourceMap;
};

struct VectorParameter
{
    DECLARE_SERIALIZE_NO_PPTR(VectorParameter)
    core::string m_Name;
    // Position of the name in the pass's m_NameIndices, assigned by BuildPassNameIndices or taken
    // from the stored data; -1 means none is assigned, and resolving then keeps m_Name as it is.
    int32_t m_NameIndex = -1;
    int32_t m_Index;
    int32_t m_ArraySize;
    int32_t m_Type;
    int8_t m_Dim;
};

struct MatrixParameter
{
    DECLARE_SERIALIZE_NO_PPTR(MatrixParameter)
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index;
    int32_t m_ArraySize;
    int32_t m_Type;
    int8_t m_RowCount;
};

struct TextureParameter
{
    DECLARE_SERIALIZE_NO_PPTR(TextureParameter)
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index;
    int32_t m_SamplerIndex;
    bool m_MultiSampled;
    int32_t m_Dim;
};

struct BufferBinding
{
    DECLARE_SERIALIZE_NO_PPTR(BufferBinding)
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index;
};

// Members are stored under the part of their name after the dot, so "light.color" becomes "color"
// inside the struct "light".
struct StructParameter
{
    DECLARE_SERIALIZE_NO_PPTR(StructParameter)
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index;
    int32_t m_ArraySize;
    int32_t m_StructSize;
    std::vector<VectorParameter> m_VectorMembers;
    std::vector<MatrixParameter> m_MatrixMembers;
};

// The last buffer in a subprogram's list is the one that further vector, matrix and struct
// parameters are added to, so the order of Add calls decides where a parameter ends up.
struct ConstantBuffer
{
    DECLARE_SERIALIZE_NO_PPTR(ConstantBuffer)
    core::string m_Name;
    int32_t m_NameIndex = -1;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<VectorParameter> m_VectorParams;
    std::vector<StructParameter> m_StructParams;
    int32_t m_Size;
};

struct UAVParameter
{
    DECLARE_SERIALIZE_NO_PPTR(UAVParameter)
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index;
    int32_t m_OriginalIndex;
};

// Has no name, so it takes no part in the pass's name table.
struct SamplerParameter
{
    DECLARE_SERIALIZE_NO_PPTR(SamplerParameter)
    uint32_t sampler;
    int32_t bindPoint;
};

struct SerializedSubProgram
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedSubProgram)
    SerializedSubProgram();

    void AddConstantBuffer(const char* name, int size);
    void AddConstantBufferBinding(const char* name, int index);
    void AddVectorParam(const char* name, int index, int arraySize, int type, int dimension);
    void AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount);
    void AddStructParam(const char* name, int index, int arraySize, int structSize);
    void AddTextureParam(const char* name, int index, int samplerIndex, bool multiSampled, int dimension);
    void AddBufferParam(const char* name, int index);
    void AddUAVParam(const char* name, int index, int originalIndex);
    void AddSamplerParam(uint32_t sampler, int bindPoint);
    void AddChannelBinding(int source, int target);

    int32_t m_ShaderHardwareTier;
    int32_t m_GpuProgramType;
    int32_t m_ShaderRequirements;
    dynamic_array<uint8_t> m_Code;              // filled from the program blob, never serialized
    uint32_t m_BlobIndex;
    ParserBindChannels m_Channels;
    // Indices into the pass's m_NameIndices, not registry positions. BuildPassNameIndices rebuilds
    // them from m_KeywordSet, and ResolvePassNameIndices rebuilds m_KeywordSet from them, so which
    // of the two is current depends on the direction.
    dynamic_array<uint16_t> m_KeywordIndices;
    ShaderKeywordSet m_KeywordSet;              // never serialized
    // Receives only vectors added while the subprogram has no constant buffer; later ones go into
    // a buffer or one of its structs. m_MatrixParams follows the same rule.
    std::vector<VectorParameter> m_VectorParams;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<TextureParameter> m_TextureParams;
    std::vector<UAVParameter> m_UAVParams;
    std::vector<BufferBinding> m_BufferParams;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    std::vector<BufferBinding> m_ConstantBufferBindings;
    std::vector<SamplerParameter> m_Samplers;
};

struct SerializedProgram
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedProgram)
    std::vector<SerializedSubProgram> m_SubPrograms;
};

enum SerializedPassType
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2
};

struct SerializedPass
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedPass)
    SerializedPass();

    enum { kProgramSlotCount = 6 };

    int32_t m_Type;
    SerializedShaderState m_State;
    // Bit n says that m_Programs[n] is in use: a mask of 6 selects slots 1 and 2. Names and
    // keywords in a slot whose bit is clear are neither indexed nor resolved, so the bit has to be
    // set before either function is called.
    uint32_t m_ProgramMask;
    SerializedProgram m_Programs[kProgramSlotCount];   // slot 0 is never serialized
    bool m_HasInstancingVariant;
    bool m_HasProceduralInstancingVariant;
    core::string m_UseName;
    core::string m_Name;
    core::string m_TextureName;
    SerializedTagMap m_Tags;
    // Name to index, built dense from 0 in order of first use. The map is sorted by name, so
    // finding a name from its index needs the reverse table that ResolvePassNameIndices makes.
    std::map<core::string, int32_t> m_NameIndices;
};

struct SerializedTextureProperty
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedTextureProperty)
    core::string m_DefaultName;
    int32_t m_TexDim = 1;
};

struct SerializedProperty
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedProperty)
    SerializedProperty();

    core::string m_Name;
    core::string m_Description;
    std::vector<core::string> m_Attributes;
    int32_t m_Type;
    uint32_t m_Flags;
    float m_DefValue[4];
    SerializedTextureProperty m_DefTexture;
};

struct SerializedProperties
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedProperties)
    std::vector<SerializedProperty> m_Props;
};

struct SerializedSubShader
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedSubShader)
    std::vector<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
};

struct SerializedShaderDependency
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderDependency)
    core::string from;
    core::string to;
};

struct SerializedShader
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedShader)

    SerializedProperties m_PropInfo;
    std::vector<SerializedSubShader> m_SubShaders;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    std::vector<SerializedShaderDependency> m_Dependencies;
    // Silences the console error printed when no subshader is usable; creating the runtime shader
    // still fails in that case.
    bool m_DisableNoSubshadersMessage = false;
};

// Names to indices before a pass is written; indices to names and keyword bits after it is read.
void BuildPassNameIndices(SerializedPass& pass);
// Looks keywords up through getKeywordIndex, which registers new names, so resolving a pass can
// add to the process-wide registry.
void ResolvePassNameIndices(SerializedPass& pass);
