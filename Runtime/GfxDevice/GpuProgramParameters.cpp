/*
 * Collects the parameters a program declares and serialises their current values into a byte
 * stream. The Add methods fill the lists, ComputeBufferSize then sorts them and counts the scalar,
 * vector and matrix groups, and the Prepare methods walk the lists by position, relying on that
 * order and those counts. PrepareValues writes a full set, PrepareOverridingValues just what a
 * sheet supplies. The other functions parse parameter names, hand counted sections of a stream to
 * the device, and cut #ifdef blocks out of source text.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include "Runtime/GfxDevice/GfxDevice.h"

#include <algorithm>
#include <cstring>

namespace
{
    // An index outside the buffers, such as -1, selects the global list, so a buffer has to be
    // added before the parameters that belong to it.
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

// A vector is kept as one row with dimension columns; dimension 1 makes it a scalar once sorted.
// With a structIndex it becomes a struct member, which stores no array size and is dropped if the
// buffer or struct does not exist.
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

// A known per-draw matrix name fills its built-in slot, and a repeat of the name overwrites it.
// Bit 0 of flags puts a value entry in the matrix group when the list is sorted; bit 1 sets
// vectorized on the slot.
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

// The size is rounded up to a multiple of 16: 20 becomes 32. The buffer's position in the list is
// the cbIndex of the other Add methods. The returned reference points into a vector, so the next
// call may invalidate it.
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

// Makes each group contiguous, so that the counts tell an entry's group from its position. A
// flagged 4x4 matrix, a four-column vector and a float, added in that order, end up reversed with
// counts 1, 1 and 1. Entries with equal keys keep the order of adding.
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
    // Bit 0 of flags ends the vectors: an unflagged entry before that point counts as a vector
    // whatever its rows.
    while (i < list.size() && !(list[i].flags & 1))
        ++i;
    vectors = (int)i - scalars;
    matrices = (int)list.size() - (int)i;
}

// Mirrors the layout of WriteValueList: a header word per entry, its elements at 4, 16 or 64
// bytes, and one end word. A float array of 3 takes 4 * 3 + 4 = 16 bytes; array size 0 counts as
// one element.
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

// Has to run after the last Add call and before either Prepare method, since it settles the order
// and counts they index by. The size serves there as a reservation, not as a limit.
void GpuProgramParameters::ComputeBufferSize()
{
    SortValueParams(m_ValueParams, m_ScalarCount, m_VectorCount, m_MatrixCount);
    // The 12 bytes are the texture count, the end word of the buffer section and the sampler
    // count.
    uint32_t size = 12 + ComputeValueListSize(m_ValueParams, m_ScalarCount, m_VectorCount, m_MatrixCount);
    for (GpuConstantBuffer& cb : m_ConstantBuffers)
    {
        SortValueParams(cb.valueParams, cb.scalarCount, cb.vectorCount, cb.matrixCount);
        size += cb.kind != 0 ? 4 : ComputeValueListSize(cb.valueParams, cb.scalarCount, cb.vectorCount, cb.matrixCount);
    }
    size += 16 * (uint32_t)m_TextureParams.size() + 8 * (uint32_t)m_SamplerParams.size() + 20 * (uint32_t)m_BufferParams.size();
    m_ValuesSize = size;
}

// Writes every entry of a sorted list, then the end word. A value comes from the per-draw
// built-ins when the kind bits of its id agree with its group, else from the source, else as
// zeros.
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
        // The length is cut to the entries left after builtinIndex, so that the copy cannot run
        // past the built-in table.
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
        // A source with 2 elements for a declared array of 4 vectors gives 32 bytes of data and 32
        // of zeros; a missing value gives zeros throughout. The space used thus depends on the
        // declaration alone.
        const int taken = std::min(declared, found.kind == kSourceNotFound ? 0 : found.available);
        // Declared count in the high half, list position in the low: 3 elements at position 5 give
        // 0x00030005. Both have to fit 16 bits. The count is at least 1, so no header equals the
        // end word 0xFFFF.
        AppendU32(out, (uint32_t)declared << 16 | (uint32_t)i);
        const uint64_t firstElement = out.size();
        Append(out, found.data, element * taken);
        out.insert(out.end(), element * (declared - taken), 0);
        // Missing values get a patch too, pointing at their zeros, and the element totals grow by
        // the declared length.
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

// Appends global values, one value list per constant buffer, textures, buffers and samplers, in
// that order, after whatever out already holds. patches, textureMissing and builtins may be null;
// without builtins every lookup goes to the source.
void GpuProgramParameters::PrepareValues(const GpuProgramValueSource& source, const BuiltinShaderParamValues* builtins, std::vector<uint8_t>& out,
                                         uint64_t baseOffset, GfxPatchInfo* patches, bool* textureMissing) const
{
    const size_t start = out.size();
    out.reserve(start + m_ValuesSize);
    // Offsets in patches are relative to the start of this value buffer plus baseOffset.
    const uint64_t base = baseOffset - start;
    // base is unsigned and may wrap, but the sums wrap back: with start 100 and baseOffset 0, an
    // element at 108 gets offset 8.
    WriteValueList(m_ValueParams, m_ScalarCount, m_VectorCount, source, builtins, out, base, patches);
    for (const GpuConstantBuffer& cb : m_ConstantBuffers)
    {
        // An empty list keeps the n-th list belonging to the n-th buffer.
        if (cb.kind != 0)
            AppendU32(out, 0xFFFF);
        else
            WriteValueList(cb.valueParams, cb.scalarCount, cb.vectorCount, source, builtins, out, base, patches);
    }

    // Kept as an offset because appending may reallocate out.
    const size_t countWord = out.size();
    AppendU32(out, 0);
    bool missing = false;
    uint32_t textures = 0;
    for (const GpuTextureParam& t : m_TextureParams)
    {
        // Built-in textures (lightmaps, reflection cubes) come from the device's per-draw values
        // when one is set there, like the built-in vectors and matrices.
        GpuValueLookup found;
        const int builtinIndex = (int)((uint32_t)t.nameId & kBuiltinPropertyIndexMask);
        if (builtins != nullptr && ((uint32_t)t.nameId & kBuiltinPropertyKindMask) == kBuiltinPropertyTextureBits &&
            builtinIndex < kShaderBuiltinTextureCount && builtins->textures[builtinIndex].textureID != 0)
            found = {&builtins->textures[builtinIndex].textureID, 1, builtinIndex, kSourceBuiltin};
        else
            found = source.FindTexture(t.nameId, t.dimension);
        uint32_t textureID = 0;
        // A missing texture still gets its record, with ID 0.
        if (found.kind == kSourceNotFound || found.data == nullptr)
            missing = true;
        else
            memcpy(&textureID, found.data, 4);
        TextureBinding binding = {(uint32_t)t.index, (uint32_t)t.samplerIndex, t.multisampled, {0, 0, 0}, textureID};
        const uint64_t recordOffset = out.size();
        Append(out, &binding, sizeof(binding));
        ++textures;
        // Unlike values and buffers, a texture of kind kSourceNotFound gets no patch.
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
        // Each entry is a list position and a handle, 0 for a missing buffer. The section has no
        // count, so 0xFFFFFFFF closes it.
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

// Leaves out entries the sheet does not supply, so the positions in the headers may have gaps. A
// short array is not padded: 2 elements for a declared 4 give a header count of 2 and just those
// 2.
void GpuProgramParameters::WriteOverridingList(const std::vector<GpuValueParam>& list, int scalars, int vectors, const GpuProgramValueSource& sheet,
                                               std::vector<uint8_t>& out) const
{
    for (int i = 0; i < (int)list.size(); ++i)
    {
        const GpuValueParam& p = list[i];
        const int group = i < scalars ? kGroupFloat : i < scalars + vectors ? kGroupVector : kGroupMatrix;
        const size_t element = group == kGroupFloat ? 4 : group == kGroupVector ? 16 : 64;
        const GpuValueLookup found = sheet.FindValue(group, p.nameId);
        if ((found.kind != kSourcePrimary && found.kind != kSourceSecondary) || found.data == nullptr || found.available <= 0)
            continue;
        const int count = std::min(found.available, std::max(p.arraySize, 1));
        AppendU32(out, (uint32_t)count << 16 | (uint32_t)i);
        Append(out, found.data, element * count);
    }
    AppendU32(out, 0xFFFF);
}

void GpuProgramParameters::PrepareOverridingValues(const GpuProgramValueSource& sheet, std::vector<uint8_t>& out) const
{
    out.reserve(out.size() + m_ValuesSize);
    WriteOverridingList(m_ValueParams, m_ScalarCount, m_VectorCount, sheet, out);
    for (const GpuConstantBuffer& cb : m_ConstantBuffers)
    {
        // Only kind 2 is left empty here, so kind 1 can carry overrides although PrepareValues
        // writes no values for it.
        if (cb.kind == 2)
            AppendU32(out, 0xFFFF);
        else
            WriteOverridingList(cb.valueParams, cb.scalarCount, cb.vectorCount, sheet, out);
    }
    const size_t countWord = out.size();
    AppendU32(out, 0);
    uint32_t textures = 0;
    for (const GpuTextureParam& t : m_TextureParams)
    {
        // Dimension 1 accepts a texture of any dimension; the sheet answers by its own rule.
        const GpuValueLookup found = sheet.FindTexture(t.nameId, t.dimension);
        if ((found.kind != kSourcePrimary && found.kind != kSourceSecondary) || found.data == nullptr)
            continue;
        uint32_t textureID;
        memcpy(&textureID, found.data, 4);
        TextureBinding binding = {(uint32_t)t.index, (uint32_t)t.samplerIndex, t.multisampled, {0, 0, 0}, textureID};
        Append(out, &binding, sizeof(binding));
        ++textures;
    }
    memcpy(out.data() + countWord, &textures, 4);
    for (size_t i = 0; i < m_BufferParams.size(); ++i)
    {
        const GpuValueLookup found = sheet.FindBuffer(m_BufferParams[i].nameId);
        if ((found.kind != kSourcePrimary && found.kind != kSourceSecondary) || found.data == nullptr)
            continue;
        uint32_t handle;
        memcpy(&handle, found.data, 4);
        AppendU32(out, (uint32_t)i);
        AppendU32(out, handle);
    }
    AppendU32(out, 0xFFFFFFFF);
    // Sampler count: overrides carry no samplers, yet the section keeps its place.
    AppendU32(out, 0);
}

// The name need not end in a null, as it is read by length. Something must precede the suffix:
// a[0] counts, a bare [0] does not. An array size above 1 is enough by itself.
bool IsParameterArray(const char* name, size_t length, int arraySize, bool* endsWithZeroIndex)
{
    const bool zero = length >= 4 && memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithZeroIndex != nullptr)
        *endsWithZeroIndex = zero;
    return zero || arraySize > 1;
}

// Splits lights[3].color into lights, 3 and color; lightsArray.color gives lightsArray, 0 and
// color. False means the name has neither form, while true may still come with an error, so
// callers must look at both. error is written on failure only and not cleared here.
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
    // atoi also gives 0 for text without leading digits, so a zero counts only when it is spelled
    // 0.
    if (index == 0 && digits != "0")
        error = "array index of struct parameter '" + name + "' cannot be recognized";
    return true;
}

namespace
{
    // A counted section: count word, then count records of recordSize bytes.
    const uint8_t* ReadCountedSection(const uint8_t* data, const uint8_t* end, size_t recordSize, uint32_t* count)
    {
        // A null position yields null again, so sections can be read in a chain with one check at
        // the end.
        if (data == nullptr || end - data < 4)
            return nullptr;
        memcpy(count, data, 4);
        // Dividing the bytes left avoids the overflow a product of count and size could meet. With
        // 40 bytes left and 16-byte records, a count of 3 is refused.
        if ((uint64_t)(end - data - 4) / recordSize < *count)
            return nullptr;
        return data + 4;
    }
}

namespace
{
    // Copies a counted section's records (aligned) and hands them to the device when there are any.
    template<class Record, class Apply>
    const uint8_t* ApplySection(const uint8_t* data, const uint8_t* end, Apply apply)
    {
        uint32_t count = 0;
        const uint8_t* records = ReadCountedSection(data, end, sizeof(Record), &count);
        if (records == nullptr)
            return nullptr;
        if (count != 0)
        {
            std::vector<Record> copies(count);
            memcpy(copies.data(), records, count * sizeof(Record));
            apply(std::span<const Record>(copies));
        }
        return records + count * sizeof(Record);
    }
}

const uint8_t* ApplyTextureParamsFromBuffer(const uint8_t* data, const uint8_t* end, GfxDevice& device, int stage)
{
    return ApplySection<GfxTextureParam>(data, end, [&](std::span<const GfxTextureParam> r) { device.SetTextures(stage, r); });
}

const uint8_t* ApplySamplerParamsFromBuffer(const uint8_t* data, const uint8_t* end, GfxDevice& device, int stage)
{
    return ApplySection<GfxShaderBufferEntry>(data, end, [&](std::span<const GfxShaderBufferEntry> r) { device.SetShaderBuffers(stage, r); });
}

// Returns the bodies of all matched blocks for the keyword, joined in order, and appends the text
// around them to rest. For keyword A, the lines x, #ifdef A, y, #endif, z give y with its line
// breaks, and a rest of x and z. An #else is not interpreted and stays in the body.
std::string ExtractDefineBlocks(const std::string& keyword, const std::string& source, std::string* rest)
{
    const std::string opening = "#ifdef " + keyword;
    static const char kEndif[] = "#endif";
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    std::string result;
    bool found = false;
    size_t restFrom = 0; // where the text after the previous block starts
    size_t search = 0;
    for (;;)
    {
        size_t marker = source.find(opening, search);
        // Whitespace has to follow, so keyword FOO does not match #ifdef FOO_BAR.
        while (marker != std::string::npos && !(marker + opening.size() < source.size() && isSpace(source[marker + opening.size()])))
            marker = source.find(opening, marker + 1);
        if (marker == std::string::npos)
            break;
        const size_t bodyStart = marker + opening.size();
        int depth = 1;
        size_t scan = bodyStart;
        size_t endif = std::string::npos;
        while (depth > 0)
        {
            const size_t nextEnd = source.find(kEndif, scan);
            if (nextEnd == std::string::npos)
                break;
            const size_t nextIf = source.find("#if", scan);
            // The text #if also finds #ifdef and #ifndef but not #endif, so each nested opening
            // before the next #endif adds a level.
            if (nextIf != std::string::npos && nextIf < nextEnd)
            {
                ++depth;
                scan = nextIf + 1;
            }
            else
            {
                --depth;
                endif = nextEnd;
                scan = nextEnd + 1;
            }
        }
        if (depth > 0)
            break; // unmatched: as if this block were not there
        result.append(source, bodyStart, endif - bodyStart);
        // In #endif#ifdef A the marker lies one before restFrom, as the character after #endif is
        // dropped; the test keeps the unsigned difference from wrapping.
        if (rest != nullptr && marker > restFrom)
            rest->append(source, restFrom, marker - restFrom);
        found = true;
        // The character right after "#endif" (its line end) is dropped with the block.
        restFrom = std::min(source.size(), endif + sizeof(kEndif));
        // Going on from the closing #endif leaves a nested block of the same keyword inside the
        // outer body.
        search = endif + 1;
    }
    if (rest != nullptr)
    {
        if (!found)
            rest->append(source);
        else if (restFrom < source.size())
            rest->append(source, restFrom, std::string::npos);
    }
    return result;
}
