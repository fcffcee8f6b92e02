#pragma once

// The parameters a GPU program reads (values, textures, buffers, samplers, with their binding
// indices) and the flat value buffer prepared from them before a draw: per parameter its current
// value from the property sheets or the device's built-in values, then the texture, buffer and
// sampler bindings. The threaded client writes that buffer straight into its command stream,
// so its size is bounded in advance (ComputeBufferSize).

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <string>
#include <vector>

enum GpuValueType
{
    kGpuValueFloat = 0,
    kGpuValueInt = 1,
    kGpuValueBool = 2,
    kGpuValueUInt = 5,
};

struct GpuValueParam
{
    int32_t nameId;
    int32_t index;
    int32_t arraySize; // 0: a single value
    int32_t type;
    uint8_t rows;
    uint8_t columns;
    uint8_t flags; // bit 0 matrix; bit 1 matrix declared as an array of vectors
};

struct GpuStructMember
{
    int32_t nameId, index, type;
    uint8_t rows, columns;
};

struct GpuStructParam
{
    int32_t nameId, index, structSize, arraySize;
    std::vector<GpuStructMember> members;
};

struct GpuConstantBuffer
{
    int32_t nameId = -1;
    std::vector<GpuValueParam> valueParams;
    std::vector<GpuStructParam> structParams;
    int32_t size = 0;
    int32_t bindIndex = 0;
    int32_t kind = 0; // 0 ordinary, 1 per-instance, 2 built-in stereo
    int32_t scalarCount = 0, vectorCount = 0, matrixCount = 0;
};

struct GpuTextureParam
{
    int32_t nameId, index, samplerIndex;
    uint8_t multisampled;
    int32_t dimension;
};

struct GpuBufferParam
{
    int32_t nameId, index, extra0, extra1;
};

struct GpuSamplerParam
{
    int32_t bindPoint;
    uint32_t sampler;
};

struct GpuBuiltinMatrixParam
{
    int32_t index = -1;
    uint16_t rows = 0, columns = 0;
    int32_t cbNameId = 0, cbSize = 0;
    uint8_t vectorized = 0;
};

// One texture binding of the value buffer (16 bytes): the device's texture parameter record.
typedef GfxTextureParam TextureBinding;

// Where a prepared value came from, so a recorded draw can be replayed with new values.
struct GfxPatch
{
    uint64_t offset;
    int32_t name;
    int32_t sourceIndex;
    int32_t bindIndex;
    int32_t samplerIndex;
    uint16_t availableCount;
    uint16_t declaredCount;
};

struct GfxPatchInfo
{
    std::vector<GfxPatch> floats, vectors, matrices, textures, buffers;
    uint64_t floatElements = 0, vectorElements = 0, matrixElements = 0;
    uint64_t textureCount = 0, bufferCount = 0;
};

// Where PrepareValues finds values: the primary and secondary sheets, behind one interface.
enum GpuValueSourceKind { kSourcePrimary = 0, kSourceSecondary = 1, kSourceBuiltin = 2, kSourceNotFound = 4 };
enum GpuValueGroup { kGroupFloat = 0, kGroupVector = 1, kGroupMatrix = 2 };

struct GpuValueLookup
{
    const void* data = nullptr;
    int available = 0;
    int slot = -1;
    int kind = kSourceNotFound;
};

class GpuProgramValueSource
{
public:
    virtual ~GpuProgramValueSource() {}
    virtual GpuValueLookup FindValue(int group, int nameId) const = 0;
    // data points at a uint32 texture id.
    virtual GpuValueLookup FindTexture(int nameId, int dimension) const = 0;
    // data points at a uint32 buffer handle.
    virtual GpuValueLookup FindBuffer(int nameId) const = 0;
};

class GpuProgramParameters
{
public:
    void AddVectorParam(int nameId, int index, int arraySize, int type, int dimension, int cbIndex = -1, int structIndex = -1);
    // name: resolved against the six built-in per-draw matrices first.
    void AddMatrixParam(const char* name, int nameId, int index, int arraySize, int type, int rows, int columns, int cbIndex = -1, int structIndex = -1, int flags = 1);
    void AddTextureParam(int nameId, int index, int samplerIndex, bool multisampled, int dimension);
    void AddBufferParam(int nameId, int index, int extra0 = -1, int extra1 = -1);
    void AddSamplerParam(int bindPoint, uint32_t sampler) { m_SamplerParams.push_back({bindPoint, sampler}); }
    // A plain (non-matrix) value: rows 1, columns 1 to 4.
    void AddValueParam(int nameId, int index, int arraySize, int type, int columns, int cbIndex = -1, int structIndex = -1)
    {
        AddVectorParam(nameId, index, arraySize, type, columns, cbIndex, structIndex);
    }
    // An image unit (bit 30 of the binding set for buffer images).
    void AddImageParam(int nameId, int binding) { m_ImageParams.push_back({nameId, binding}); }
    void ClearConstantBuffers() { m_ConstantBuffers.clear(); }
    void SetAtomicCounterBindings(std::vector<int32_t> bindings) { m_AtomicCounterBindings = std::move(bindings); }
    GpuConstantBuffer& AddConstantBuffer(int nameId, int size, int bindIndex, int kind);

    static void SortValueParams(std::vector<GpuValueParam>& list, int& scalars, int& vectors, int& matrices);
    static uint32_t ComputeValueListSize(const std::vector<GpuValueParam>& list, int scalars, int vectors, int matrices);
    // Sorts every list and computes the bound of one value buffer. Call once after filling.
    void ComputeBufferSize();
    uint32_t GetValuesSize() const { return m_ValuesSize; }

    // Appends one value buffer to out. Values not found are written as zeros.
    void PrepareValues(const GpuProgramValueSource& source, const BuiltinShaderParamValues* builtins, std::vector<uint8_t>& out,
                       uint64_t baseOffset, GfxPatchInfo* patches, bool* textureMissing) const;

    // Appends a value buffer holding only what the sheet sets (kSourcePrimary or
    // kSourceSecondary answers): values with min(available, declared) elements and no zero fill,
    // per-instance constant buffers included (only built-in stereo buffers are skipped),
    // textures the sheet holds with a matching dimension, the buffers it holds, no samplers.
    void PrepareOverridingValues(const GpuProgramValueSource& sheet, std::vector<uint8_t>& out) const;

    const std::vector<GpuValueParam>& GetValueParams() const { return m_ValueParams; }
    const GpuBuiltinMatrixParam& GetBuiltinMatrixParam(int slot) const { return m_BuiltinMatrices[slot]; }
    const std::vector<GpuConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    GpuConstantBuffer& GetConstantBuffer(int index) { return m_ConstantBuffers[index]; }
    const std::vector<GpuTextureParam>& GetTextureParams() const { return m_TextureParams; }
    const std::vector<GpuBufferParam>& GetBufferParams() const { return m_BufferParams; }
    struct ImageParam
    {
        int32_t nameId, binding;
    };
    const std::vector<ImageParam>& GetImageParams() const { return m_ImageParams; }
    const std::vector<int32_t>& GetAtomicCounterBindings() const { return m_AtomicCounterBindings; }
    int GetScalarCount() const { return m_ScalarCount; }
    int GetVectorCount() const { return m_VectorCount; }
    int GetMatrixCount() const { return m_MatrixCount; }

private:
    void WriteOverridingList(const std::vector<GpuValueParam>& list, int scalars, int vectors, const GpuProgramValueSource& sheet, std::vector<uint8_t>& out) const;
    void WriteValueList(const std::vector<GpuValueParam>& list, int scalars, int vectors, const GpuProgramValueSource& source,
                        const BuiltinShaderParamValues* builtins, std::vector<uint8_t>& out, uint64_t baseOffset, GfxPatchInfo* patches) const;

    int m_ScalarCount = 0, m_VectorCount = 0, m_MatrixCount = 0;
    uint32_t m_ValuesSize = 0;
    std::vector<GpuValueParam> m_ValueParams;
    std::vector<GpuTextureParam> m_TextureParams;
    std::vector<GpuBufferParam> m_BufferParams;
    std::vector<GpuSamplerParam> m_SamplerParams;
    std::vector<GpuConstantBuffer> m_ConstantBuffers;
    std::vector<ImageParam> m_ImageParams;
    std::vector<int32_t> m_AtomicCounterBindings;
    GpuBuiltinMatrixParam m_BuiltinMatrices[6];
};

// Text routines of program reflection.
bool IsParameterArray(const char* name, size_t length, int arraySize, bool* endsWithZeroIndex = nullptr);
bool ParseStructParameterName(const std::string& name, std::string& structName, std::string& memberName, int& index, std::string& error);
// The names reflection of GLSL programs uses for the two routines above.
inline bool IsArrayParameterName(const char* name, size_t length, int arraySize, bool* endsWithZeroIndex = nullptr)
{
    return IsParameterArray(name, length, arraySize, endsWithZeroIndex);
}
inline bool ParseStructMemberName(const std::string& name, std::string& structName, std::string& memberName, int& index, std::string& error)
{
    return ParseStructParameterName(name, structName, memberName, index, error);
}

class GfxDevice;
// Reads the texture (or sampler) section of a value buffer at data and hands its records to the
// device's SetTextures (or SetShaderBuffers) for the stage when there are any; returns the
// position after the section, or null when the section does not fit before end.
const uint8_t* ApplyTextureParamsFromBuffer(const uint8_t* data, const uint8_t* end, GfxDevice& device, int stage);
const uint8_t* ApplySamplerParamsFromBuffer(const uint8_t* data, const uint8_t* end, GfxDevice& device, int stage);

// The text inside every "#ifdef <keyword>" ... matching "#endif" block of source (nested #if
// blocks included); rest, when given, receives the source without those blocks.
std::string ExtractDefineBlocks(const std::string& keyword, const std::string& source, std::string* rest = nullptr);
