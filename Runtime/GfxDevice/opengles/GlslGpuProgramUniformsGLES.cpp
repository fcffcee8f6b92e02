// Parameter application and the per-draw upload of GLSL programs: prepared value buffers are
// taken apart into the uniform value cache, the device's constant buffers, its textures and its
// buffers; a draw binds the variant for its instancing array size and uploads only the cached
// values stamped at or after the variant's last upload.

#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace
{
// A forward-only cursor over a prepared value buffer. The ok flag latches: after one failed read
// each later read fails too, so callers can chain reads and test ok once at the end.
struct ValueBufferReaderGLES
{
    const uint8_t* at;
    const uint8_t* end;
    bool ok = true;

    bool Word(uint32_t& w)
    {
        if (!ok || end - at < 4)
            return ok = false;
        // Copied rather than dereferenced, because the cursor need not be aligned for a uint32_t.
        std::memcpy(&w, at, 4);
        at += 4;
        return true;
    }
    // Hands out a pointer into the buffer without copying, so data lives only as long as the
    // buffer does. On failure neither data nor the cursor moves.
    bool Take(size_t bytes, const uint8_t*& data)
    {
        if (!ok || static_cast<size_t>(end - at) < bytes)
            return ok = false;
        data = at;
        at += bytes;
        return true;
    }

    // One value list: records {index | count << 16, payload} up to the 0xFFFF end mark.
    template<class Write>
    void ReadList(const std::vector<GpuValueParam>& list, Write write)
    {
        uint32_t header = 0;
        // The low half of a header is the index and the high half the count, so 0x00040002 means
        // four elements for parameter 2. The end mark leaves ok true, while running out of bytes
        // leaves it false.
        while (Word(header) && header != 0xFFFFu)
        {
            const uint32_t index = header & 0xFFFFu, count = header >> 16;
            // The payload size comes from the parameter and the count. With either one invalid,
            // the start of the next record can't be found, so the whole read is given up.
            if (index >= list.size() || count == 0)
            {
                ok = false;
                return;
            }
            const GpuValueParam& p = list[index];
            const uint8_t* payload = nullptr;
            if (!Take(UniformValueCache::PayloadSize(p, static_cast<int>(count)), payload))
                return;
            write(static_cast<int>(index), p, payload, static_cast<int>(count));
        }
    }
};

// The switch key is columns then rows, matching GL's names: 2 columns and 3 rows give 23, the 2x3
// call. For vectorized matrices the count is in vec4 columns, so two 4-column matrices upload as
// eight vectors.
void UploadMatrix(const GLESEntryPoints& gl, const GpuValueParam& p, GLint location, GLsizei count, const GLfloat* values)
{
    if ((p.flags & 2) != 0)
    {
        // Vectorized: each matrix is an array of vec4 columns.
        gl.glUniform4fv(location, count * p.columns, values);
        return;
    }
    switch (p.columns * 10 + p.rows)
    {
        case 22: gl.glUniformMatrix2fv(location, count, GL_FALSE, values); break;
        case 33: gl.glUniformMatrix3fv(location, count, GL_FALSE, values); break;
        case 44: gl.glUniformMatrix4fv(location, count, GL_FALSE, values); break;
        case 23: gl.glUniformMatrix2x3fv(location, count, GL_FALSE, values); break;
        case 24: gl.glUniformMatrix2x4fv(location, count, GL_FALSE, values); break;
        case 32: gl.glUniformMatrix3x2fv(location, count, GL_FALSE, values); break;
        case 34: gl.glUniformMatrix3x4fv(location, count, GL_FALSE, values); break;
        case 42: gl.glUniformMatrix4x2fv(location, count, GL_FALSE, values); break;
        case 43: gl.glUniformMatrix4x3fv(location, count, GL_FALSE, values); break;
        default: break;
    }
}

// The cache holds raw 32-bit words, and the parameter type only decides how they are viewed. Types
// other than float and unsigned go through the signed calls, which GL also accepts for bool
// uniforms.
void UploadValue(const GLESEntryPoints& gl, const GpuValueParam& p, GLint location, GLsizei count, const uint32_t* values)
{
    const GLfloat* f = reinterpret_cast<const GLfloat*>(values);
    const GLint* i = reinterpret_cast<const GLint*>(values);
    const GLuint* u = reinterpret_cast<const GLuint*>(values);
    if (p.type == kGpuValueFloat)
    {
        switch (p.columns)
        {
            case 1: gl.glUniform1fv(location, count, f); break;
            case 2: gl.glUniform2fv(location, count, f); break;
            case 3: gl.glUniform3fv(location, count, f); break;
            case 4: gl.glUniform4fv(location, count, f); break;
            default: break;
        }
    }
    else if (p.type == kGpuValueUInt)
    {
        switch (p.columns)
        {
            case 1: gl.glUniform1uiv(location, count, u); break;
            case 2: gl.glUniform2uiv(location, count, u); break;
            case 3: gl.glUniform3uiv(location, count, u); break;
            case 4: gl.glUniform4uiv(location, count, u); break;
            default: break;
        }
    }
    else
    {
        switch (p.columns)
        {
            case 1: gl.glUniform1iv(location, count, i); break;
            case 2: gl.glUniform2iv(location, count, i); break;
            case 3: gl.glUniform3iv(location, count, i); break;
            case 4: gl.glUniform4iv(location, count, i); break;
            default: break;
        }
    }
}
}

// Sections carry no tags, so they must be read in exactly this order: plain values, one list per
// constant buffer, textures, buffers, then the trailing block. A false result means the buffer was
// malformed, but whatever was applied before that point stays applied.
bool GlslGpuProgramGLES::ApplyParameters(GfxDeviceGLES& device, uint32_t stamp, const GpuProgramParameters& params, const uint8_t* buffer, size_t size,
                                         bool bindConstantBuffers)
{
    if (variants.empty())
        return true;
    ValueBufferReaderGLES reader{buffer, buffer != nullptr ? buffer + size : nullptr};
    // The cache stays null when there are no constant buffers. entryOf is called only inside loops
    // over those buffers, so it doesn't run with a null cache.
    ConstantBufferCache* cache = params.GetConstantBuffers().empty() ? nullptr : &device.GetConstantBufferCache();
    auto entryOf = [cache](const GpuConstantBuffer& cb) {
        return cache->Find(ConstantBufferCache::MakeKey(static_cast<uint32_t>(cb.size), static_cast<uint32_t>(cb.nameId)));
    };
    if (buffer == nullptr)
    {
        // No values: the blocks still take their binding points.
        for (const GpuConstantBuffer& cb : params.GetConstantBuffers())
            if (bindConstantBuffers)
                cache->SetBindIndex(static_cast<int>(entryOf(cb)), cb.bindIndex);
        return true;
    }

    // This makes no GL call. The record is stamped in the cache, and PrepareDraw uploads it once a
    // variant is bound.
    reader.ReadList(params.GetValueParams(), [&](int index, const GpuValueParam& p, const uint8_t* payload, int count) {
        uniformCache.WriteRecord(index, p, payload, count, stamp);
    });

    std::vector<uint8_t> bytes;
    for (const GpuConstantBuffer& cb : params.GetConstantBuffers())
    {
        // After a bad list the start of the next one is unknown, so reading can't resume at the
        // next buffer.
        if (!reader.ok)
            break;
        const uint32_t entry = entryOf(cb);
        if (bindConstantBuffers)
            cache->SetBindIndex(static_cast<int>(entry), cb.bindIndex);
        // The list is read even if the buffer has no cache entry, because the cursor must still
        // move past it to reach the next section.
        reader.ReadList(cb.valueParams, [&](int, const GpuValueParam& p, const uint8_t* payload, int count) {
            // A buffer missing from the cache skips its values.
            if (entry != ConstantBufferCache::kNotFound && UniformValueCache::PackConstantBufferValue(p, payload, count, bytes) && !bytes.empty())
                cache->SetData(entry, static_cast<uint32_t>(p.index), bytes.data(), static_cast<uint32_t>(bytes.size()));
        });
    }

    uint32_t textureCount = 0;
    const uint8_t* textures = nullptr;
    if (reader.Word(textureCount) && reader.Take(static_cast<size_t>(textureCount) * sizeof(GfxTextureParam), textures) && textureCount != 0)
        device.SetProgramTexturesGLES(textures, static_cast<int>(textureCount));

    const std::vector<GpuBufferParam>& bufferParams = params.GetBufferParams();
    // Pairs of parameter index and buffer id, closed by 0xFFFFFFFF. The words 0, 17, 2, 0,
    // 0xFFFFFFFF bind buffer 17 to parameter 0 and leave parameter 2 alone, since id 0 binds
    // nothing.
    for (uint32_t index = 0; reader.Word(index) && index != 0xFFFFFFFFu;)
    {
        uint32_t bufferId = 0;
        if (!reader.Word(bufferId) || index >= bufferParams.size())
        {
            reader.ok = false;
            break;
        }
        if (bufferId != 0)
            device.BindProgramBufferGLES(bufferParams[index], bufferId);
    }
    // Only a complete parse leaves the cursor at the start of the trailing block; after a failure
    // it may stand in the middle of a record.
    if (reader.ok)
        device.SetTrailingParameterBlock(reader.at, reader.end);
    return reader.ok;
}

// Writes values from the source straight into the uniform cache, with no prepared buffer between.
// The result says whether the source had a usable value, and it is the same when there are no
// variants to write for.
bool GlslGpuProgramGLES::WriteSourceValues(uint32_t stamp, const GpuProgramParameters& params, const GpuProgramValueSource& source)
{
    // The same choice of values, and the same count per value, as a prepared overriding buffer
    // (GpuProgramParameters::WriteOverridingList) read back by ApplyParameters.
    const std::vector<GpuValueParam>& list = params.GetValueParams();
    const int scalars = params.GetScalarCount(), vectors = params.GetVectorCount();
    bool found = false;
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
    {
        const GpuValueParam& p = list[static_cast<size_t>(i)];
        // The value list is ordered scalars, vectors, matrices, so the position alone gives the
        // group. With 3 scalars and 2 vectors, indices 0 to 2 are floats, 3 and 4 vectors, and the
        // rest matrices.
        const int group = i < scalars ? kGroupFloat : i < scalars + vectors ? kGroupVector : kGroupMatrix;
        const GpuValueLookup value = source.FindValue(group, p.nameId);
        if ((value.kind != kSourcePrimary && value.kind != kSourceSecondary) || value.data == nullptr || value.available <= 0)
            continue;
        found = true;
        // The count is capped by the declared size: 8 available values for an array of 4 write 4.
        // A non-array has size 0 and counts as one element.
        if (!variants.empty())
            uniformCache.WriteRecord(i, p, static_cast<const uint8_t*>(value.data), std::min(value.available, std::max(p.arraySize, 1)), stamp);
    }
    return found;
}

// Chooses and binds the variant first, then brings its uniforms up to date from the cache. The
// order matters because the glUniform calls write to the program in use.
void GlslGpuProgramGLES::PrepareDraw(uint32_t stamp, const GpuProgramParameters& params, int instancingArraySize)
{
    if (variants.empty())
        return;
    const bool changed = EnsureInstancingVariant(instancingArraySize);
    if (changed || (currentVariant & kBindAgainBit) != 0)
    {
        BindCurrentProgram(); // clears the bind-again bit
    }
    GlslProgramVariant& variant = variants[CurrentIndex()];
    // GL keeps uniform values per program object, so each variant remembers its own last upload
    // and catches up when it is next drawn.
    const uint32_t applied = static_cast<uint32_t>(variant.appliedStamp);
    const std::vector<GpuValueParam>& list = params.GetValueParams();
    const GLESEntryPoints& gl = m_Api.gl;
    // Cache entries, parameters and locations are parallel arrays indexed by value parameter, so
    // the walk stops at the shortest.
    const size_t n = std::min({uniformCache.entries.size(), list.size(), variant.locations.size()});
    for (size_t i = 0; i < n; ++i)
    {
        const UniformValueCache::Entry& e = uniformCache.entries[i];
        // Stamp 0: never written, so GL keeps its own zero instead of the cache's NaN.
        if (e.stamp == 0 || e.stamp < applied)
            continue;
        const GLint location = variant.locations[i];
        // A negative location means this variant has no such active uniform, though another
        // variant may have it.
        if (location < 0)
            continue;
        const GpuValueParam& p = list[i];
        // The full declared array is sent, even if the last record wrote fewer elements.
        const GLsizei count = std::max(p.arraySize, 1);
        const uint32_t* values = uniformCache.values.data() + e.offset;
        if ((p.flags & 1) != 0 && p.rows > 1)
            UploadMatrix(gl, p, location, count, reinterpret_cast<const GLfloat*>(values));
        else if (p.rows == 1)
            UploadValue(gl, p, location, count, values);
    }
    // Set even when nothing was uploaded, so later draws can skip the older entries.
    variant.appliedStamp = stamp;
}
