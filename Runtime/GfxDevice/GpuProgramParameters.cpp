#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <algorithm>
#include <cstring>

namespace
{
    std::vector<GpuValueParam>& ListFor(std::vector<GpuValueParam>& global, std::vector<GpuConstantBuffer>& buffers, int cbIndex)
    {
        return cbIndex >= 0 && cbIndex < (int)buffers.size() ? buffers[cbIndex].valueParams : global;
    }

    void Append(std::vector<uint8_t>& out, const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + size);
    }

    void AppendU32(std::vector<uint8_t>& out, uint32_t v) { Append(out, &v, 4); }
}

void GpuProgramParameters::AddVectorParam(int nameId, int index, int arraySize, int type, int dimension, int cbIndex, int structIndex)
{
    if (structIndex != -1)
    {
        if (cbIndex >= 0 && cbIndex < (int)m_ConstantBuffers.size() && structIndex < (int)m_ConstantBuffers[cbIndex].structParams.size())
            m_ConstantBuffers[cbIndex].structParams[structIndex].members.push_back({nameId, index, type, 1, (uint8_t)dimension});
        return;
    }
    ListFor(m_ValueParams, m_ConstantBuffers, cbIndex).push_back({nameId, index, arraySize, type, 1, (uint8_t)dimension, 0});
}

void GpuProgramParameters::AddMatrixParam(const char* name, int nameId, int index, int arraySize, int type, int rows, int columns, int cbIndex, int structIndex, int flags)
{
    if (structIndex != -1)
    {
        if (cbIndex >= 0 && cbIndex < (int)m_ConstantBuffers.size() && structIndex < (int)m_ConstantBuffers[cbIndex].structParams.size())
            m_ConstantBuffers[cbIndex].structParams[structIndex].members.push_back({nameId, index, type, (uint8_t)rows, (uint8_t)columns});
        return;
    }
    int slot;
    if (name != nullptr && LookupBuiltinPerDrawMatrix(name, &slot))
    {
        GpuBuiltinMatrixParam& b = m_BuiltinMatrices[slot];
        b.index = index;
        b.rows = (uint16_t)rows;
        b.columns = (uint16_t)columns;
        if (cbIndex >= 0 && cbIndex < (int)m_ConstantBuffers.size())
        {
            b.cbNameId = m_ConstantBuffers[cbIndex].nameId;
            b.cbSize = m_ConstantBuffers[cbIndex].size;
        }
        b.vectorized = (flags & 2) ? 1 : 0;
        // Object-to-world and world-to-object are per-draw only; the others are also values.
        if (slot <= 1)
            return;
    }
    ListFor(m_ValueParams, m_ConstantBuffers, cbIndex).push_back({nameId, index, arraySize, type, (uint8_t)rows, (uint8_t)columns, (uint8_t)(flags & 0xFF)});
}

void GpuProgramParameters::AddTextureParam(int nameId, int index, int samplerIndex, bool multisampled, int dimension)
{
    m_TextureParams.push_back({nameId, index, samplerIndex, (uint8_t)(multisampled ? 1 : 0), dimension});
}

void GpuProgramParameters::AddBufferParam(int nameId, int index, int extra0, int extra1)
{
    m_BufferParams.push_back({nameId, index, extra0, extra1});
}

GpuConstantBuffer& GpuProgramParameters::AddConstantBuffer(int nameId, int size, int bindIndex, int kind)
{
    GpuConstantBuffer cb;
    cb.nameId = nameId;
    cb.size = (size + 15) & ~15;
    cb.bindIndex = bindIndex;
    cb.kind = kind;
    m_ConstantBuffers.push_back(std::move(cb));
    return m_ConstantBuffers.back();
}

void GpuProgramParameters::SortValueParams(std::vector<GpuValueParam>& list, int& scalars, int& vectors, int& matrices)
{
    if (list.size() >= 2)
        std::stable_sort(list.begin(), list.end(), [](const GpuValueParam& a, const GpuValueParam& b) {
            if (a.rows != b.rows) return a.rows < b.rows;
            if (a.columns != b.columns) return a.columns < b.columns;
            return (a.flags & 1) < (b.flags & 1);
        });
    size_t i = 0;
    while (i < list.size() && list[i].columns == 1)
        ++i;
    scalars = (int)i;
    while (i < list.size() && !(list[i].flags & 1))
        ++i;
    vectors = (int)i - scalars;
    matrices = (int)list.size() - (int)i;
}

uint32_t GpuProgramParameters::ComputeValueListSize(const std::vector<GpuValueParam>& list, int scalars, int vectors, int matrices)
{
    uint32_t size = 4;
    for (int i = 0; i < (int)list.size(); ++i)
    {
        const uint32_t element = i < scalars ? 4 : i < scalars + vectors ? 16 : 64;
        const uint32_t n = (uint32_t)list[i].arraySize;
        size += n ? element * n + 4 : element + 4;
    }
    return size;
}

void GpuProgramParameters::ComputeBufferSize()
{
    SortValueParams(m_ValueParams, m_ScalarCount, m_VectorCount, m_MatrixCount);
    uint32_t size = 12 + ComputeValueListSize(m_ValueParams, m_ScalarCount, m_VectorCount, m_MatrixCount);
    for (GpuConstantBuffer& cb : m_ConstantBuffers)
    {
        SortValueParams(cb.valueParams, cb.scalarCount, cb.vectorCount, cb.matrixCount);
        size += cb.kind != 0 ? 4 : ComputeValueListSize(cb.valueParams, cb.scalarCount, cb.vectorCount, cb.matrixCount);
    }
    size += 16 * (uint32_t)m_TextureParams.size() + 8 * (uint32_t)m_SamplerParams.size() + 20 * (uint32_t)m_BufferParams.size();
    m_ValuesSize = size;
}

void GpuProgramParameters::WriteValueList(const std::vector<GpuValueParam>& list, int scalars, int vectors, const GpuProgramValueSource& source,
                                          const BuiltinShaderParamValues* builtins, std::vector<uint8_t>& out, uint64_t baseOffset, GfxPatchInfo* patches) const
{
    static const uint8_t zeros[64] = {};
    for (int i = 0; i < (int)list.size(); ++i)
    {
        const GpuValueParam& p = list[i];
        const int group = i < scalars ? kGroupFloat : i < scalars + vectors ? kGroupVector : kGroupMatrix;
        const size_t element = group == kGroupFloat ? 4 : group == kGroupVector ? 16 : 64;
        GpuValueLookup found;
        const uint32_t kindBits = (uint32_t)p.nameId & kBuiltinPropertyKindMask;
        const int builtinIndex = (int)((uint32_t)p.nameId & kBuiltinPropertyIndexMask);
        if (builtins != nullptr && group == kGroupVector && kindBits == kBuiltinPropertyVectorBits && builtinIndex < kShaderBuiltinVectorCount)
            found = {&builtins->vectors[builtinIndex], std::min(GetBuiltinVectorArraySize(builtinIndex), kShaderBuiltinVectorCount - builtinIndex), builtinIndex, kSourceBuiltin};
        else if (builtins != nullptr && group == kGroupMatrix && kindBits == kBuiltinPropertyMatrixBits && builtinIndex < kShaderBuiltinMatrixCount)
            found = {&builtins->matrices[builtinIndex], std::min(GetBuiltinMatrixArraySize(builtinIndex), kShaderBuiltinMatrixCount - builtinIndex), builtinIndex, kSourceBuiltin};
        else
            found = source.FindValue(group, p.nameId);
        if (found.kind == kSourceNotFound || found.data == nullptr)
        {
            found.data = zeros;
            found.available = 1;
            found.kind = kSourceNotFound;
        }
        const int declared = std::max(p.arraySize, 1);
        const int taken = std::min(declared, found.kind == kSourceNotFound ? 0 : found.available);
        AppendU32(out, (uint32_t)declared << 16 | (uint32_t)i);
        const uint64_t firstElement = out.size();
        Append(out, found.data, element * taken);
        out.insert(out.end(), element * (declared - taken), 0);
        if (patches != nullptr && found.kind != kSourcePrimary)
        {
            GfxPatch patch = {firstElement + baseOffset, p.nameId, found.slot, 0, 0, (uint16_t)found.available, (uint16_t)declared};
            if (group == kGroupFloat) { patches->floats.push_back(patch); patches->floatElements += declared; }
            else if (group == kGroupVector) { patches->vectors.push_back(patch); patches->vectorElements += declared; }
            else { patches->matrices.push_back(patch); patches->matrixElements += declared; }
        }
    }
    AppendU32(out, 0xFFFF);
}

void GpuProgramParameters::PrepareValues(const GpuProgramValueSource& source, const BuiltinShaderParamValues* builtins, std::vector<uint8_t>& out,
                                         uint64_t baseOffset, GfxPatchInfo* patches, bool* textureMissing) const
{
    const size_t start = out.size();
    out.reserve(start + m_ValuesSize);
    // Offsets in patches are relative to the start of this value buffer plus baseOffset.
    const uint64_t base = baseOffset - start;
    WriteValueList(m_ValueParams, m_ScalarCount, m_VectorCount, source, builtins, out, base, patches);
    for (const GpuConstantBuffer& cb : m_ConstantBuffers)
    {
        if (cb.kind != 0)
            AppendU32(out, 0xFFFF);
        else
            WriteValueList(cb.valueParams, cb.scalarCount, cb.vectorCount, source, builtins, out, base, patches);
    }

    const size_t countWord = out.size();
    AppendU32(out, 0);
    bool missing = false;
    uint32_t textures = 0;
    for (const GpuTextureParam& t : m_TextureParams)
    {
        GpuValueLookup found = source.FindTexture(t.nameId, t.dimension);
        uint32_t textureID = 0;
        if (found.kind == kSourceNotFound || found.data == nullptr)
            missing = true;
        else
            memcpy(&textureID, found.data, 4);
        TextureBinding binding = {(uint32_t)t.index, (uint32_t)t.samplerIndex, t.multisampled, {0, 0, 0}, textureID};
        const uint64_t recordOffset = out.size();
        Append(out, &binding, sizeof(binding));
        ++textures;
        if (patches != nullptr && (found.kind == kSourceSecondary || found.kind == kSourceBuiltin))
        {
            patches->textures.push_back({recordOffset + base, t.nameId, found.slot, t.index, t.samplerIndex, 1, 1});
            ++patches->textureCount;
        }
    }
    if (textures != 0)
        memcpy(out.data() + countWord, &textures, 4);
    if (textureMissing != nullptr)
        *textureMissing = missing;

    for (size_t i = 0; i < m_BufferParams.size(); ++i)
    {
        GpuValueLookup found = source.FindBuffer(m_BufferParams[i].nameId);
        uint32_t handle = 0;
        if (found.kind != kSourceNotFound && found.data != nullptr)
            memcpy(&handle, found.data, 4);
        AppendU32(out, (uint32_t)i);
        const uint64_t handleOffset = out.size();
        AppendU32(out, handle);
        if (patches != nullptr && found.kind != kSourcePrimary)
        {
            patches->buffers.push_back({handleOffset + base, m_BufferParams[i].nameId, found.slot, 0, 0, 1, 1});
            ++patches->bufferCount;
        }
    }
    AppendU32(out, 0xFFFFFFFF);

    AppendU32(out, (uint32_t)m_SamplerParams.size());
    for (const GpuSamplerParam& s : m_SamplerParams)
        Append(out, &s, sizeof(s));
}

bool IsParameterArray(const char* name, size_t length, int arraySize, bool* endsWithZeroIndex)
{
    const bool zero = length >= 4 && memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithZeroIndex != nullptr)
        *endsWithZeroIndex = zero;
    return zero || arraySize > 1;
}

bool ParseStructParameterName(const std::string& name, std::string& structName, std::string& memberName, int& index, std::string& error)
{
    const size_t first = name.find("].");
    if (first == std::string::npos)
    {
        const size_t array = name.find("Array.");
        if (array == std::string::npos)
            return false;
        structName = name.substr(0, array + 5);
        memberName = name.substr(array + 6);
        index = 0;
        return true;
    }
    if (name.find("].", first + 2) != std::string::npos)
    {
        error = "struct parameter '" + name + "' has nested arrays";
        return true;
    }
    const size_t open = name.find('[');
    structName = name.substr(0, open);
    memberName = name.substr(first + 2);
    const std::string digits = open < first ? name.substr(open + 1, first - open - 1) : std::string();
    index = atoi(digits.c_str());
    if (index == 0 && digits != "0")
        error = "array index of struct parameter '" + name + "' cannot be recognized";
    return true;
}
