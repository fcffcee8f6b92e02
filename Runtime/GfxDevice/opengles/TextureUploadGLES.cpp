/*
 * Moves texture data from CPU memory into GL textures through a TextureRecordGLES, which remembers
 * the format, size, level count and storage state between calls. Every upload first binds its
 * texture on unit 0, then asks which format the device stores, converts the pixels when that
 * differs from the given one, and hands each level to the GL interface. The binding cache is
 * shared device state, so binds go through BindTextureUnitState to keep its records matching GL.
 * Sparse textures add a process-wide table: creation enters the page size there, and tile updates
 * need that entry to turn tile coordinates into texels.
 */
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace
{

const char* FormatNameGLES(int format)
{
    switch (format)
    {
        case kGraphicsFormatSRGBA8: return "RGBA8 SRGB";
        case kGraphicsFormatR8: return "R8 UNorm";
        case kGraphicsFormatRGBA8: return "RGBA8 UNorm";
        case kGraphicsFormatRGBA16F: return "RGBA16 SFloat";
        case kGraphicsFormatRGBA32F: return "RGBA32 SFloat";
        default: return "compressed";
    }
}

// Converts one w x h x layers image from format `from` into `to` (the fallbacks here: half floats
// and sRGB bytes into RGBA8).
void ConvertLevelGLES(int from, int to, const uint8_t* src, uint8_t* dst, size_t texels)
{
    if (from == kGraphicsFormatRGBA16F && to == kGraphicsFormatRGBA8)
    {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(src);
        for (size_t i = 0; i < texels * 4; ++i)
        {
            // The argument order also settles NaN: std::max(0.0f, NaN) returns its first argument,
            // so NaN is stored as 0. Values are clamped to 0..1 before scaling, so 2.0 becomes 255
            // and 0.5 becomes 127.5, which rounds to the even 128 in the default rounding mode.
            const float v = HalfToFloat(s[i]);
            dst[i] = static_cast<uint8_t>(std::nearbyint(std::min(1.0f, std::max(0.0f, v)) * 255.0));
        }
        return;
    }
    // Both layouts take 4 bytes per texel, so only red and blue trade places; the bytes B,G,R,A =
    // 10,20,30,40 become 30,20,10,40.
    if (from == kGraphicsFormatBGRA8 && to == kGraphicsFormatRGBA8)
    {
        for (size_t i = 0; i < texels; ++i)
        {
            dst[i * 4 + 0] = src[i * 4 + 2];
            dst[i * 4 + 1] = src[i * 4 + 1];
            dst[i * 4 + 2] = src[i * 4 + 0];
            dst[i * 4 + 3] = src[i * 4 + 3];
        }
        return;
    }
    std::copy(src, src + texels * 4, dst); // sRGB bytes kept as they are
}

}

// ---------------------------------------------------------------------------------------------
// Texture units

void BindTextureUnitState(GfxDeviceGLES& device, DeviceStateGLES& state, uint32_t name, uint32_t target, int unit, int samplerKey)
{
    const GraphicsCapsGLES& caps = device.GetCaps();
    GLInterfaceGLES& api = device.GetApi();
    // A unit must fit both the device's limit and the fixed array of the cache, because it indexes
    // state.textureUnits below.
    if (unit < 0 || unit >= caps.maxTextureUnits || unit >= kDeviceStateTextureUnitsGLES)
    {
        ErrorString("OpenGL Error: Invalid texture unit!");
        return;
    }
    // The interface skips the call when GL's active unit already is this one; code outside the
    // cache also changes it, so the cache's own record is not trusted for it.
    api.ActiveTextureUnit(unit);
    state.activeUnit = unit;
    TextureUnitStateGLES& u = state.textureUnits[unit];
    // A key of -1 becomes 0xFFFFFFFF here and fails the range test below, so sampler object 0 is
    // bound and the texture's own sampling parameters apply. The uploads pass -1 for this.
    const uint32_t key = static_cast<uint32_t>(samplerKey);
    // Sampler objects come with compute-capable devices; below that textures carry their sampling.
    if (key != u.sampler && caps.hasCompute)
    {
        uint32_t sampler = 0;
        if (samplerKey >= 0 && samplerKey < kDeviceStateSamplerObjectsGLES)
        {
            // Sampler objects are created once per key and kept; 0 marks a key not used yet. The
            // key is unpacked as MakeSamplerKeyGLES packed it: filter 1 with wraps 2, 0, 1 gives 1
            // + 8 + 0 + 64 = 73, which splits back into 1, 2, 0, 1.
            uint32_t& cached = state.samplerObjects[samplerKey];
            if (cached == 0)
                cached = api.CreateSamplerObject(samplerKey & 3, (samplerKey >> 2) & 3, (samplerKey >> 4) & 3, (samplerKey >> 6) & 3, 1);
            sampler = cached;
        }
        api.BindSamplerObject(unit, sampler);
        u.sampler = key;
    }
    // unitsInUse is one past the highest unit bound so far. A unit reached for the first time is
    // bound without consulting its record. For the others the bind is skipped only when the name,
    // the target and the interface's own view of the unit agree.
    if (unit >= state.unitsInUse)
        state.unitsInUse = unit + 1;
    else if (u.texture == name && u.target == target && api.GetBoundTexture(unit) == name)
        return;
    api.BindTexture(unit, name, target);
    u.texture = name;
    u.target = target;
}

// ---------------------------------------------------------------------------------------------
// Uploads

int EffectiveTextureFormatGLES(const GfxDeviceGLES& device, int format)
{
    // The specific fallbacks are tested before the general check, since that check answers None
    // and would otherwise reject a format that can still be converted on the CPU.
    const GraphicsCapsGLES& caps = device.GetCaps();
    // The fallback chains of the formats this back end uploads.
    if (format == kGraphicsFormatRGBA16F && caps.level == kGLLevelES2)
        return kGraphicsFormatRGBA8;
    if (format == kGraphicsFormatSRGBA8 && !caps.hasSRGB)
        return kGraphicsFormatRGBA8;
    if (format == kGraphicsFormatBGRA8 && !caps.hasTextureSwizzle)
        return kGraphicsFormatRGBA8;
    if (GetGLFormatRecord(format).internalFormat == 0 || !IsGraphicsFormatSampledGLES(caps, format))
        return kGraphicsFormatNone; // no CPU decoder for compressed families
    return format;
}

// A record with name 0 has no GL texture yet. The target is set only together with the new name,
// so an existing texture keeps its first target whatever is asked for later. A null record is
// passed on to the caller.
TextureRecordGLES* GetOrCreateTextureRecordWithTarget(GfxDeviceGLES& device, uint32_t target, TextureID texture)
{
    TextureRecordGLES* record = device.GetOrCreateTextureRecord(texture);
    if (record != nullptr && record->name == 0)
    {
        record->name = device.GetApi().GenTexture();
        record->target = target;
    }
    return record;
}

// Without data the function still allocates or specifies the levels, and the returned total counts
// them at their stored size. For a 4 x 4 RGBA8 texture with three levels that is 64 + 16 + 4 = 84
// bytes.
size_t UploadTexture(GfxDeviceGLES& device, TextureRecordGLES& record, int format, const void* data, size_t sliceBytes, int width, int height,
                     int depth, int mipCount)
{
    const GraphicsCapsGLES& caps = device.GetCaps();
    BindTextureUnitState(device, device.GetTextureUnits(), record.name, record.target, 0, -1);
    const int effective = EffectiveTextureFormatGLES(device, format);
    // Leaving here keeps the record's format and size as they were, though unit 0 already has the
    // texture bound.
    if (effective == kGraphicsFormatNone)
        return 0;
    // The source pointer advances by sizes of ff, the caller's format, while GL receives sizes of
    // fe, the stored format.
    const GLFormatRecord fe = GetGLFormatRecord(effective), ff = GetGLFormatRecord(format);
    int swizzle[4];
    // This has to be read before graphicsFormat is overwritten, as it asks about the format of the
    // previous contents.
    const bool wasSwizzled = record.name != 0 && GetGraphicsFormatSwizzleGLES(record.graphicsFormat, swizzle);
    record.graphicsFormat = effective;
    record.width = width;
    record.height = height;
    record.depth = depth;
    // The texture reads through its format's channel swizzle; packed 16-bit colour formats keep
    // the order of their bit fields.
    if (effective == format && caps.hasTextureSwizzle && !IsPacked16BitColorFormat(static_cast<GraphicsFormat>(format)) &&
        GetGraphicsFormatSwizzleGLES(format, swizzle))
        device.GetApi().SetTextureSwizzle(record.target, swizzle[0], swizzle[1], swizzle[2], swizzle[3]);
    else if (wasSwizzled && caps.hasTextureSwizzle)
        device.GetApi().SetTextureSwizzle(record.target, 0, 1, 2, 3); // the texture's earlier contents had a swizzle
    if (effective != format && ff.IsCompressed())
        PrintfConsole("WARNING: %s format is not supported, decompressing texture\n", FormatNameGLES(format));
    const uint32_t target = record.target;
    const bool layered = target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    // Immutable storage can be allocated only once per GL texture, so the flag sends later uploads
    // straight to filling levels. Layered targets take this path even when the caps report no
    // texture storage.
    if ((layered || caps.hasTextureStorage) && !record.immutable)
    {
        // Storage holds the levels down to 1 x 1 at most: that is the mip count kept.
        int largest = std::max(width, height);
        if (target == GL_TEXTURE_3D)
            largest = std::max(largest, depth);
        // A 256 x 64 texture has log2(256) + 1 = 9 levels, so a request for 12 is cut to 9. The
        // inner max keeps log2 away from 0. For a 3D texture the depth counts too, for an array it
        // doesn't, since its layers don't shrink.
        mipCount = std::min(mipCount, 1 + static_cast<int>(std::floor(std::log2(std::max(1, largest)))));
        mipCount = device.GetApi().CreateTextureStorage(record.name, target, effective, mipCount, 1, width, height, depth);
        record.immutable = true;
    }
    record.mipCount = mipCount;
    // Set after the storage call, which still receives the caller's depth; from here on the record
    // counts the faces of a cube.
    if (cube)
        record.depth = 6;
    const int faces = cube ? 6 : 1;
    std::vector<uint8_t> converted;
    size_t total = 0;
    for (int face = 0; face < faces; ++face)
    {
        // Each face starts at a multiple of sliceBytes, so with 84 bytes per slice face 2 begins
        // at byte 168. Within a face the levels follow each other without gaps.
        const uint8_t* p = data != nullptr ? static_cast<const uint8_t*>(data) + sliceBytes * static_cast<size_t>(face) : nullptr;
        for (int level = 0; level < mipCount; ++level)
        {
            const int w = std::max(1, width >> level), h = std::max(1, height >> level);
            // At level 2 a 3D texture 8 deep has 2 slices, while an array of 8 layers still has 8.
            // A cube face counts as one layer.
            const int layers = target == GL_TEXTURE_3D ? std::max(1, depth >> level) : layered ? depth : 1;
            // When RGBA16F falls back to RGBA8, a 4 x 4 level reads 128 bytes but stores 64.
            // Stepping by the stored size would start the next level in the middle of this one.
            const size_t sourceBytes = static_cast<size_t>(ff.ImageSize(w, h)) * static_cast<size_t>(layers);
            const size_t bytes = static_cast<size_t>(fe.ImageSize(w, h)) * static_cast<size_t>(layers);
            const void* pixels = p;
            if (p != nullptr && effective != format)
            {
                // One buffer serves every level. Resizing may move it, so the pixel pointer is
                // taken anew each time.
                converted.resize(bytes);
                ConvertLevelGLES(format, effective, p, converted.data(), static_cast<size_t>(w) * h * layers);
                pixels = converted.data();
            }
            // Immutable storage already holds the level; a mutable texture is specified even without data.
            if (pixels != nullptr || !record.immutable)
                device.GetApi().UploadTextureLevel(record.name, target, face, effective, level, w, h, layers, bytes, pixels);
            total += bytes;
            if (p != nullptr)
                p += sourceBytes;
        }
    }
    return total;
}

// The pixels are expected tightly packed for width x height. The format is resolved from the
// caller's argument and not from a record, so it has to be the one the texture was uploaded with
// for the stored formats to agree. Null data skips the conversion and is passed on as null.
void UploadTextureRegion2D(GfxDeviceGLES& device, uint32_t name, int format, const void* data, int x, int y, int mip, int width, int height)
{
    BindTextureUnitState(device, device.GetTextureUnits(), name, GL_TEXTURE_2D, 0, -1);
    const int effective = EffectiveTextureFormatGLES(device, format);
    if (effective == kGraphicsFormatNone)
        return;
    const GLFormatRecord f = GetGLFormatRecord(effective);
    std::vector<uint8_t> converted;
    if (effective != format && data != nullptr)
    {
        converted.resize(static_cast<size_t>(f.ImageSize(width, height)));
        ConvertLevelGLES(format, effective, static_cast<const uint8_t*>(data), converted.data(), static_cast<size_t>(width) * height);
        data = converted.data();
    }
    device.GetApi().UploadTextureRegion(name, GL_TEXTURE_2D, effective, mip, x, y, 0, width, height, 1, static_cast<size_t>(f.ImageSize(width, height)),
                                        data);
}

// ---------------------------------------------------------------------------------------------
// Sparse textures

namespace
{
// 0 means free and 1 means taken.
std::atomic<int> gSparseLock{0};
std::map<TextureID, SparseTextureInfo>* gSparseTextures = nullptr;

void FreeSparseTable()
{
    delete gSparseTextures;
    gSparseTextures = nullptr;
}

// The table, made on first use under a spin lock (any thread may reach it first).
std::map<TextureID, SparseTextureInfo>& SparseTable()
{
    int expected = 0;
    while (!gSparseLock.compare_exchange_weak(expected, 1, std::memory_order_acquire))
    {
        // A failed exchange writes the value it found into expected. Without this reset the next
        // attempt would compare 1 with 1 and succeed while another thread holds the lock.
        expected = 0;
        std::this_thread::yield();
    }
    if (gSparseTextures == nullptr)
    {
        gSparseTextures = new std::map<TextureID, SparseTextureInfo>();
        // Registered inside the null check, so the cleanup is queued once for the table made here.
        std::atexit(FreeSparseTable);
    }
    gSparseLock.store(0, std::memory_order_release);
    return *gSparseTextures;
}
}

bool ForgetSparseTexture(TextureID texture)
{
    return SparseTable().erase(texture) > 0;
}

// The entry is copied out, and *info stays untouched when the texture has none.
bool GetSparseTextureInfo(TextureID texture, SparseTextureInfo* info)
{
    auto& table = SparseTable();
    auto it = table.find(texture);
    if (it == table.end())
        return false;
    *info = it->second;
    return true;
}

// The old entry is dropped first and a new one is added only once the allocation has succeeded.
// After a failure the texture therefore has no entry, and UpdateSparseTile returns without doing
// anything for it.
GfxSparseTileSize CreateSparseTextureStorage(GfxDeviceGLES& device, TextureID texture, int width, int height, int format, int mipCount)
{
    ForgetSparseTexture(texture);
    GfxSparseTileSize tile;
    TextureRecordGLES* record = GetOrCreateTextureRecordWithTarget(device, GL_TEXTURE_2D, texture);
    if (record == nullptr)
        return tile;
    record->graphicsFormat = format;
    record->width = width;
    record->height = height;
    record->depth = 1;
    record->mipCount = mipCount;
    BindTextureUnitState(device, device.GetTextureUnits(), record->name, GL_TEXTURE_2D, 0, -1);
    GLInterfaceGLES& api = device.GetApi();
    const GLESEntryPoints& gl = api.gl;
    const GLFormatRecord f = GetGLFormatRecord(format);
    // Both an entry point and the extension string are required, since a driver may return a
    // non-null address for a function it doesn't support.
    const bool sparse = (gl.glTexPageCommitmentEXT != nullptr || gl.glTexPageCommitment != nullptr) &&
                        (api.HasExtension("GL_EXT_sparse_texture") || api.HasExtension("GL_ARB_sparse_texture"));
    if (!sparse || f.internalFormat == 0 || record->immutable)
        return tile; // sparse storage failed: a 1 x 1 tile, no entry
    const GLSparseStorage storage = api.AllocateSparseStorage(GL_TEXTURE_2D, format, mipCount, width, height);
    if (!storage.success)
        return tile;
    record->immutable = true;
    SparseTextureInfo info;
    info.width = width;
    info.height = height;
    info.tileWidth = storage.pageWidth;
    info.tileHeight = storage.pageHeight;
    info.sparseLevels = storage.sparseLevels;
    info.format = format;
    SparseTable()[texture] = info;
    tile.width = static_cast<uint32_t>(storage.pageWidth);
    tile.height = static_cast<uint32_t>(storage.pageHeight);
    return tile;
}

// A tile is committed before its pixels are uploaded, because writes to uncommitted pages are not
// kept. Null data releases the page instead and uploads nothing.
void UpdateSparseTile(GfxDeviceGLES& device, TextureID texture, int tileX, int tileY, int mip, const void* data)
{
    SparseTextureInfo info;
    if (!GetSparseTextureInfo(texture, &info))
        return;
    TextureRecordGLES* record = device.LookupTextureRecord(texture);
    if (record == nullptr || record->name == 0)
        return;
    BindTextureUnitState(device, device.GetTextureUnits(), record->name, GL_TEXTURE_2D, 0, -1);
    // Tile coordinates count whole pages: with pages 256 texels wide, tileX 3 starts at x = 768.
    const int x = tileX * info.tileWidth, y = tileY * info.tileHeight;
    // Only the first sparseLevels levels are committed page by page; for smaller ones just the
    // upload below runs.
    if (mip < info.sparseLevels)
        device.GetApi().CommitSparsePage(GL_TEXTURE_2D, mip, x, y, 0, info.tileWidth, info.tileHeight, 1, data != nullptr);
    if (data == nullptr)
        return;
    // A small level can be narrower than a page: a 1024 wide texture is 128 wide at mip 3, so a
    // 256 wide tile uploads 128 texels. The data must be packed for this reduced size.
    const int w = std::min(info.tileWidth, std::max(1, info.width >> mip)), h = std::min(info.tileHeight, std::max(1, info.height >> mip));
    const GLFormatRecord f = GetGLFormatRecord(info.format);
    device.GetApi().UploadTextureRegion(record->name, GL_TEXTURE_2D, info.format, mip, x, y, 0, w, h, 1, static_cast<size_t>(f.ImageSize(w, h)), data);
}
