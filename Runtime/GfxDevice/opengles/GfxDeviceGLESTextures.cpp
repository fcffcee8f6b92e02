// Texture records, uploads, copies and sampler objects of the OpenGL ES device.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GraphicsOptions.h"
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <cmath>

#include <algorithm>
#include <vector>

namespace
{

// Indexed by the interface's upload format number, so the order of entries is the mapping itself:
// 0 gives RGBA8, 1 gives R8 and 2 gives RGBA16F. UploadFormatToGraphicsGLES checks the index
// against these three entries, so its range test and this table have to change together.
const int kUploadToGraphicsGLES[] = {kGraphicsFormatRGBA8, kGraphicsFormatR8, kGraphicsFormatRGBA16F};

// Cube arrays count as cubes here because both kinds need square faces and are held to the
// cube-map size limit rather than the 2D one.
bool IsCubeTargetGLES(uint32_t target) { return target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY; }

// Layers of mip m of a layered texture of the given depth (3D depth halves per mip).
int MipLayersGLES(uint32_t target, int depth, int m)
{
    // A 3D texture of depth 8 has 8, 4, 2 and then 1 slices in mips 0 to 3, and stays at 1 below
    // that. Arrays and cubes keep their full layer count in every mip.
    return target == GL_TEXTURE_3D ? std::max(1, depth >> m) : depth;
}
}

// Shared path of the cube, 3D, 2D array and cube array uploads. Every check comes before the
// record is touched, so a refused upload returns false and leaves an earlier texture under this id
// as it was. The name in what is used to begin each error message, so the log shows which entry
// point was called.
bool GfxDeviceGLES::UploadTextureLayersGLES(const char* what, TextureID texture, uint32_t target, const uint8_t* data, size_t dataSize, int width,
                                            int height, int depth, int graphicsFormat, int mipCount, size_t faceDataSize)
{
    const GraphicsCapsGLES& caps = GetCaps();
    // A plain cube map is the one layered target that OpenGL ES 2.0 has. 3D textures and arrays
    // came with ES 3.0.
    if (target != GL_TEXTURE_CUBE_MAP && caps.level < kGLLevelES3)
    {
        ErrorStringFormat("%s: texture %u needs OpenGL ES 3.0 or later", what, texture);
        return false;
    }
    if (target == GL_TEXTURE_CUBE_MAP_ARRAY && !caps.hasCubeArray)
    {
        ErrorStringFormat("%s: cube-map arrays are not supported on this device (texture %u)", what, texture);
        return false;
    }
    // A zero internalFormat marks a format with no GL equivalent. RGBA16F below ES 3 is refused
    // here, whereas UploadTextureGLES may warn and fall back to RGBA8 for a 2D texture.
    const GLFormatRecord f = GetGLFormatRecord(graphicsFormat);
    if (f.internalFormat == 0 || !IsGraphicsFormatSampledGLES(caps, graphicsFormat) ||
        (graphicsFormat == kGraphicsFormatRGBA16F && caps.level < kGLLevelES3))
    {
        ErrorStringFormat("%s: format %i cannot be sampled on this device (texture %u)", what, graphicsFormat, texture);
        return false;
    }
    // ETC2 and ASTC 2D blocks have no 3D form here, and compressed storage is never left undefined.
    if (f.IsCompressed() && (target == GL_TEXTURE_3D || data == nullptr))
    {
        ErrorStringFormat("%s: compressed format %i needs its data and a cube or array texture (texture %u)", what, graphicsFormat, texture);
        return false;
    }
    // Selects the size limit and the square-face rule below, and covers cube arrays too. It
    // differs from perFace further down, which is true for a single cube map alone.
    const bool cube = IsCubeTargetGLES(target);
    // GL counts the layers of a cube array as faces.
    const int layers = target == GL_TEXTURE_CUBE_MAP_ARRAY ? depth * 6 : depth;
    // The limit on width and height depends on the kind of texture. A 3D texture uses one limit
    // for all three axes, while arrays take the ordinary 2D size limit and have a separate limit
    // on their layers.
    const int maxSize = cube ? caps.maxCubemapSize : target == GL_TEXTURE_3D ? caps.max3DTextureSize : caps.maxTextureSize;
    const int maxLayers = target == GL_TEXTURE_3D ? caps.max3DTextureSize : target == GL_TEXTURE_CUBE_MAP ? 6 : caps.maxTextureArraySlices;
    // At most 16 mips keeps the shifts by m below small and well defined. The layer test uses the
    // converted count, so a cube array is measured in faces: 3 cubes count as 18 against the slice
    // limit.
    if (width <= 0 || height <= 0 || depth <= 0 || mipCount <= 0 || mipCount > 16 || width > maxSize || height > maxSize || layers > maxLayers ||
        (cube && width != height))
    {
        ErrorStringFormat("%s: invalid size %ix%ix%i with %i mips for texture %u (limits %i, depth %i)", what, width, height, depth, mipCount,
                          texture, maxSize, maxLayers);
        return false;
    }
    // Bytes of every mip (of one face for cubes), checked before anything is read.
    uint64_t needed = 0;
    for (int m = 0; m < mipCount; ++m)
    {
        // A cube map counts one slice because its data is described per face. A 4x4 RGBA8 cube
        // with 3 mips needs 64 + 16 + 4 = 84 bytes for each face, while a 3D texture sums the
        // shrinking slices of all its mips.
        const uint64_t slices = target == GL_TEXTURE_CUBE_MAP ? 1 : static_cast<uint64_t>(MipLayersGLES(target, layers, m));
        needed += f.ImageSize(std::max(1, width >> m), std::max(1, height >> m)) * slices;
    }
    const bool perFace = target == GL_TEXTURE_CUBE_MAP;
    // Null data skips the size test, since nothing will be read. For a cube, each face must hold
    // its whole mip chain and six faces must fit in the data. Dividing dataSize by 6 avoids a
    // product that could overflow: with 600 bytes, a faceDataSize of 100 passes and 101 fails.
    if (data != nullptr && (perFace ? (faceDataSize < needed || dataSize / 6 < faceDataSize) : dataSize < needed))
    {
        ErrorStringFormat("%s: %zu bytes do not cover %ix%ix%i with %i mips (%llu needed%s) for texture %u", what, dataSize, width, height, depth,
                          mipCount, (unsigned long long)needed, perFace ? " per face" : "", texture);
        return false;
    }

    TextureRecordGLES& r = *GetOrCreateTextureRecord(texture);
    // A record that already has a GL texture gives it up even when size and format are unchanged,
    // so a layered upload starts from a fresh name. ForgetTextureName leaves the old value in
    // r.name, and glGenTextures overwrites it below.
    if (r.name != 0)
        ForgetTextureName(r);
    const GLESEntryPoints& gl = m_Api.gl;
    gl.glGenTextures(1, &r.name);
    // The new name has no storage yet. A flag left over from an earlier texture under this id,
    // such as one set by RegisterNativeTexture, would describe storage that the new name does not
    // have.
    r.immutable = false;
    r.target = target;
    UploadTexture(*this, r, graphicsFormat, data, faceDataSize, width, height, layers, mipCount);
    // Stored in GL layers, so a cube array of 3 cubes records 18 and a cube map 6. The sub-data
    // upload and the copy methods compare their layer arguments with this value.
    r.depth = layers;
    // glTexParameteri acts on the texture bound to target, so nothing may bind another one between
    // the upload and these calls. GL's default minification filter reads mips, which would leave a
    // texture with a single mip incomplete, hence GL_LINEAR in that case.
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Arrays pick their layer by index and do not wrap across layers, so the third wrap mode
    // matters for 3D textures and cubes. ES 2.0 has no GL_TEXTURE_WRAP_R.
    if (target != GL_TEXTURE_2D_ARRAY && target != GL_TEXTURE_CUBE_MAP_ARRAY && caps.level >= kGLLevelES3)
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    // GL otherwise expects a chain down to 1x1 and treats a shorter one as incomplete. A 64x64
    // texture with 3 mips gets a maximum level of 2 and can be sampled with what it has.
    if (caps.hasTextureMaxLevel)
        gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, r.mipCount - 1);
    return true;
}

namespace
{
// The graphics format of an interface upload format, or -1 with the error reported.
int UploadFormatToGraphicsGLES(const char* what, int format, TextureID texture)
{
    // The range test protects the table lookup. The -1 is safe to tell apart from a real result
    // because the callers go on only when the value is zero or more.
    if (format < 0 || format > 2)
    {
        ErrorStringFormat("%s: unknown format %i for texture %u", what, format, texture);
        return -1;
    }
    return kUploadToGraphicsGLES[format];
}
}

// Checks faceDataSize while it is still signed, because the later cast to size_t would turn a
// negative value into a huge one. The depth of 6 stands for the faces, and size is passed as both
// width and height.
void GfxDeviceGLES::UploadTextureCube(TextureID texture, GfxBytes data, int faceDataSize, int size, int format, int mipCount, uint32_t flags)
{
    const char* what = "UploadTextureCube";
    if (faceDataSize < 0)
    {
        ErrorStringFormat("%s: negative face size for texture %u", what, texture);
        return;
    }
    const int gf = UploadFormatToGraphicsGLES(what, format, texture);
    if (gf >= 0)
        UploadTextureLayersGLES(what, texture, GL_TEXTURE_CUBE_MAP, static_cast<const uint8_t*>(data.data), data.size, size, size, 6, gf, mipCount,
                                static_cast<size_t>(faceDataSize));
}

// Passes 0 as the face size: the shared path compares the whole data size for 3D textures, and
// faceDataSize enters its checks only for a cube map.
void GfxDeviceGLES::UploadTexture3D(TextureID texture, GfxBytes data, int width, int height, int depth, int format, int mipCount, uint32_t flags)
{
    const char* what = "UploadTexture3D";
    const int gf = UploadFormatToGraphicsGLES(what, format, texture);
    if (gf >= 0)
        UploadTextureLayersGLES(what, texture, GL_TEXTURE_3D, static_cast<const uint8_t*>(data.data), data.size, width, height, depth, gf, mipCount, 0);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, GfxBytes data, int width, int height, int sliceCount, int format, int mipCount, uint32_t flags)
{
    const char* what = "UploadTexture2DArray";
    const int gf = UploadFormatToGraphicsGLES(what, format, texture);
    if (gf >= 0)
        UploadTextureLayersGLES(what, texture, GL_TEXTURE_2D_ARRAY, static_cast<const uint8_t*>(data.data), data.size, width, height, sliceCount, gf,
                                mipCount, 0);
}

// cubeCount is in whole cubes. UploadTextureLayersGLES multiplies it by 6, so callers must not
// pass a count of faces.
void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, GfxBytes data, int size, int cubeCount, int format, int mipCount, uint32_t flags)
{
    const char* what = "UploadTextureCubeArray";
    const int gf = UploadFormatToGraphicsGLES(what, format, texture);
    if (gf >= 0)
        UploadTextureLayersGLES(what, texture, GL_TEXTURE_CUBE_MAP_ARRAY, static_cast<const uint8_t*>(data.data), data.size, size, size, cubeCount, gf,
                                mipCount, 0);
}

// Takes an internal graphics format directly instead of an interface upload number, which lets
// callers use formats outside the small table, compressed ones included. Unlike the void upload
// methods above, it reports success to its caller.
bool GfxDeviceGLES::UploadTextureLayeredGLES(TextureID texture, uint32_t target, GfxBytes data, int width, int height, int depth, int graphicsFormat,
                                             int mipCount, size_t faceDataSize)
{
    const char* what = "UploadTextureLayered";
    // GL_TEXTURE_2D must be turned away here, because the shared path assumes a layered target and
    // would hand this one on to the array limits.
    if (target != GL_TEXTURE_CUBE_MAP && target != GL_TEXTURE_3D && target != GL_TEXTURE_2D_ARRAY && target != GL_TEXTURE_CUBE_MAP_ARRAY)
    {
        ErrorStringFormat("%s: target 0x%04X is not a layered target (texture %u)", what, target, texture);
        return false;
    }
    // A cube has six faces whatever the caller passed, so its depth argument is ignored.
    if (target == GL_TEXTURE_CUBE_MAP)
        depth = 6;
    return UploadTextureLayersGLES(what, texture, target, static_cast<const uint8_t*>(data.data), data.size, width, height, depth, graphicsFormat,
                                   mipCount, faceDataSize);
}

// Replaces a box of one mip in a texture that already has storage. For cubes and cube arrays,
// layer and layerCount are in faces: face 2 of cube 1 in an array is layer 8. All checks precede
// the bind, so a refused call makes no GL call.
bool GfxDeviceGLES::UploadTextureSubDataLayeredGLES(TextureID texture, GfxBytes data, int mip, int x, int y, int layer, int width, int height,
                                                    int layerCount)
{
    const char* what = "UploadTextureSubDataLayered";
    const TextureRecordGLES* record = LookupTextureRecord(texture);
    if (record == nullptr || record->name == 0 || record->target == GL_TEXTURE_2D)
    {
        ErrorStringFormat("%s: texture %u is not a layered texture of this device", what, texture);
        return false;
    }
    const TextureRecordGLES& r = *record;
    const GLFormatRecord f = GetGLFormatRecord(r.graphicsFormat);
    if (mip < 0 || mip >= r.mipCount)
    {
        ErrorStringFormat("%s: mip %i outside the %i mips of texture %u", what, mip, r.mipCount, texture);
        return false;
    }
    // The region is measured against the size of this mip, not of mip 0. For a 64x16 texture, mip
    // 5 is 2x1, because the height stops at 1.
    const int mw = std::max(1, r.width >> mip), mh = std::max(1, r.height >> mip);
    const int ml = MipLayersGLES(r.target, r.depth, mip);
    // 64-bit sums: no wrapped comparison lets a region pass.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || layer < 0 || layerCount <= 0 || int64_t(x) + width > mw || int64_t(y) + height > mh ||
        int64_t(layer) + layerCount > ml)
    {
        ErrorStringFormat("%s: region %i,%i %ix%i layers %i+%i is outside mip %i (%ix%i, %i layers) of texture %u", what, x, y, width, height, layer,
                          layerCount, mip, mw, mh, ml, texture);
        return false;
    }
    // Compressed data can be replaced only in whole blocks, except where the region ends at the
    // edge of the mip. With blocks 4 wide in a mip 10 wide, x 8 and width 2 pass since 8 + 2 = 10,
    // while x 4 and width 2 are refused.
    if (f.IsCompressed() && (x % f.blockWidth != 0 || y % f.blockHeight != 0 || (width % f.blockWidth != 0 && x + width != mw) ||
                             (height % f.blockHeight != 0 && y + height != mh)))
    {
        ErrorStringFormat("%s: region %i,%i %ix%i of compressed texture %u is not on %ix%i block boundaries", what, x, y, width, height, texture,
                          f.blockWidth, f.blockHeight);
        return false;
    }
    // Layers are expected tightly packed, one after another, so this is also the step by which the
    // cube loop moves its pointer. The product is formed in 64 bits before it is compared with the
    // size of the data.
    const uint64_t layerBytes = f.ImageSize(width, height);
    const uint64_t needed = layerBytes * static_cast<uint64_t>(layerCount);
    if (data.data == nullptr || data.size < needed)
    {
        ErrorStringFormat("%s: %zu bytes do not cover %ix%i x %i layers (%llu needed) of texture %u", what, data.size, width, height, layerCount,
                          (unsigned long long)needed, texture);
        return false;
    }
    const GLESEntryPoints& gl = m_Api.gl;
    const GLenum compressedFormat = r.graphicsFormat == kGraphicsFormatETC_RGB && GetCaps().level == kGLLevelES2 ? GL_ETC1_RGB8_OES : f.internalFormat;
    m_Api.BindTexture(0, r.name, r.target);
    const uint8_t* p = static_cast<const uint8_t*>(data.data);
    if (r.target == GL_TEXTURE_CUBE_MAP)
    {
        // Faces are separate images in GL.
        for (int face = layer; face < layer + layerCount; ++face, p += layerBytes)
        {
            // GL numbers the face targets consecutively as +X, -X, +Y, -Y, +Z, -Z, so face 4 gives
            // +Z. The earlier bounds check keeps face within 0 to 5.
            const GLenum faceTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face);
            if (f.IsCompressed())
                gl.glCompressedTexSubImage2D(faceTarget, mip, x, y, width, height, compressedFormat, static_cast<GLsizei>(layerBytes), p);
            else
                gl.glTexSubImage2D(faceTarget, mip, x, y, width, height, f.format, f.type, p);
        }
    }
    else if (f.IsCompressed())
        gl.glCompressedTexSubImage3D(r.target, mip, x, y, layer, width, height, layerCount, compressedFormat, static_cast<GLsizei>(needed), p);
    else
        gl.glTexSubImage3D(r.target, mip, x, y, layer, width, height, layerCount, f.format, f.type, p);
    return true;
}

// Writes filter, wrap, anisotropy and comparison settings into the GL texture itself. The texture
// has to be bound first, since both the sampler helper and the LOD calls address it through its
// target.
void GfxDeviceGLES::SetTextureParams(TextureID texture, const GfxTextureSamplingParams& params)
{
    TextureRecordGLES* record = LookupTextureRecord(texture);
    if (record == nullptr)
    {
        ErrorStringFormat("SetTextureParams: texture %u does not exist", texture);
        return;
    }
    TextureRecordGLES& r = *record;
    // The texture carries its own sampling: draws bind it with no sampler object.
    BindTextureUnitState(*this, m_State, r.name, r.target, 0, -1);
    GLSamplingDesc desc{};
    desc.filter = params.filterMode;
    desc.wrapU = params.wrapU;
    desc.wrapV = params.wrapV;
    desc.wrapW = params.wrapW;
    desc.anisotropy = params.anisoLevel;
    desc.mipBias = params.mipBias;
    // Taken from the record rather than from the caller, so that a texture with one mip is not
    // described as having mips to filter between.
    desc.hasMips = r.mipCount > 1;
    // The sense is reversed between the two structures: a nonzero params.compareMode becomes 0
    // here, and zero becomes 1.
    desc.compareMode = params.compareMode != 0 ? 0 : 1;
    m_Api.ApplySamplerToTexture(r.target, desc, -1);
    // Equal or reversed limits are taken as no LOD range and skipped. ES 2.0 has no such texture
    // parameters, so the range is dropped there without an error.
    if (params.minLod < params.maxLod && GetCaps().level >= kGLLevelES3)
    {
        m_Api.gl.glTexParameterf(r.target, GL_TEXTURE_MIN_LOD, params.minLod);
        m_Api.gl.glTexParameterf(r.target, GL_TEXTURE_MAX_LOD, params.maxLod);
    }
}

// ---------------------------------------------------------------------------------------------
// Textures

TextureRecordGLES* GfxDeviceGLES::LookupTextureRecord(TextureID texture) const
{
    // An id above the limit is logged and gives null, while an id that is merely unknown gives
    // null silently. Callers that want an error for a missing texture have to report it
    // themselves.
    if (texture > ResourceIdTable::kMaxId)
    {
        ErrorStringFormat("Resource ID out of range in %s: %u (max is %u)", "GetResource", texture, static_cast<unsigned>(ResourceIdTable::kMaxId));
        return nullptr;
    }
    auto it = m_Textures.find(texture);
    // The const_cast lets this const lookup serve methods that change the record as well as those
    // that only read it. The pointer is valid until the record is removed from m_Textures.
    return it == m_Textures.end() ? nullptr : const_cast<TextureRecordGLES*>(&it->second);
}

// Returns null only for an id out of range, and LookupTextureRecord has already logged that case.
// The second range test tells it apart from an unused id, which gets a new record.
TextureRecordGLES* GfxDeviceGLES::GetOrCreateTextureRecord(TextureID texture)
{
    if (TextureRecordGLES* r = LookupTextureRecord(texture))
        return r;
    if (texture > ResourceIdTable::kMaxId)
        return nullptr;
    // The id table keeps this raw address, so records must stay where they are in m_Textures for
    // as long as the table points at them.
    TextureRecordGLES* r = &m_Textures[texture];
    GetTextureIdTable().UpdateResource(texture, r);
    return r;
}

void GfxDeviceGLES::RemoveTextureRecord(TextureID texture)
{
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end())
        return;
    // The table entry is cleared only while it still points at this record, so an entry that has
    // since been given to something else survives. It has to happen before the erase, which ends
    // the life of the record. The GL texture is not deleted here.
    if (GetTextureIdTable().GetResource(texture) == &it->second)
        GetTextureIdTable().UpdateResource(texture, nullptr);
    m_Textures.erase(it);
}

// Deletes the GL textures of a record but keeps the record. r.name still holds the deleted value
// afterwards, so a caller that keeps the record must overwrite or zero it, as both upload paths
// do.
void GfxDeviceGLES::ForgetTextureName(TextureRecordGLES& r)
{
    // Units that held the name bind again when it is asked for next.
    const int units = std::min<int>(GetCaps().maxTextureUnits, kDeviceStateTextureUnitsGLES);
    // GL may hand out a deleted name again. If a unit's cached state still held the old name,
    // binding a new texture with the same number could look redundant and be skipped, so those
    // entries go back to their defaults.
    for (int u = 0; u < units; ++u)
        if (m_State.textureUnits[u].texture == r.name)
            m_State.textureUnits[u] = TextureUnitStateGLES();
    if (r.name != 0)
    {
        // Bindings tracked by m_Api are dropped while the name still exists, before the deletion
        // that makes the number free for reuse.
        m_Api.UnbindTextureEverywhere(r.name);
        m_Api.gl.glDeleteTextures(1, &r.name);
    }
    if (r.secondName != 0)
        m_Api.gl.glDeleteTextures(1, &r.secondName);
    r.secondName = 0;
}

void GfxDeviceGLES::DeleteTextureRecord(TextureID texture)
{
    TextureRecordGLES* r = LookupTextureRecord(texture);
    if (r == nullptr)
        return;
    // The order matters: sparse bookkeeping goes while the record can still be looked up, then the
    // GL names, and the record last, since r points into it and is invalid once it has been
    // removed.
    ForgetSparseTexture(texture);
    ForgetTextureName(*r);
    RemoveTextureRecord(texture);
}

// Empties the whole table at once. With deleteGLObjects false it makes no GL calls and simply
// drops the names. Table entries are cleared inside the loop, because their pointers would dangle
// after m_Textures.clear().
void GfxDeviceGLES::ReleaseTextureRecords(bool deleteGLObjects)
{
    for (auto& t : m_Textures)
    {
        if (deleteGLObjects && t.second.name != 0)
            m_Api.gl.glDeleteTextures(1, &t.second.name);
        if (deleteGLObjects && t.second.secondName != 0)
            m_Api.gl.glDeleteTextures(1, &t.second.secondName);
        if (GetTextureIdTable().GetResource(t.first) == &t.second)
            GetTextureIdTable().UpdateResource(t.first, nullptr);
    }
    m_Textures.clear();
}

const TextureRecordGLES* GfxDeviceGLES::GetTextureRecord(TextureID texture) const
{
    return LookupTextureRecord(texture);
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, const void* data, size_t dataSize, int width, int height, int format, int mipCount)
{
    // This table has one entry more than the layered one: format 3 is R16, which is accepted for
    // 2D textures only. UploadTextureSubData2D holds the same mapping and must be kept in step.
    static const int kUploadToGraphics[] = {kGraphicsFormatRGBA8, kGraphicsFormatR8, kGraphicsFormatRGBA16F, kGraphicsFormatR16};
    if (format < 0 || format > 3)
    {
        ErrorStringFormat("UploadTexture2D: unknown format %i for texture %u", format, texture);
        return;
    }
    // The base class is told only after the GL upload has succeeded, so a refused upload does not
    // reach it.
    if (UploadTextureGLES(texture, data, dataSize, width, height, kUploadToGraphics[format], mipCount))
        GfxDevice::UploadTexture2D(texture, data, dataSize, width, height, format, mipCount);
}

// Checks everything before it changes the record, then either refills the existing GL texture or
// replaces it. Returns false with an error logged when a check fails.
bool GfxDeviceGLES::UploadTextureGLES(TextureID texture, const void* data, size_t dataSize, int width, int height, int graphicsFormat, int mipCount)
{
    const GraphicsCapsGLES& caps = GetCaps();
    if (width <= 0 || height <= 0 || mipCount <= 0 || mipCount > 16)
    {
        ErrorStringFormat("UploadTexture2D: invalid size %ix%i with %i mips for texture %u", width, height, mipCount, texture);
        return false;
    }
    if (width > caps.maxTextureSize || height > caps.maxTextureSize)
    {
        ErrorStringFormat("UploadTexture2D: %ix%i exceeds the maximum texture size %i of this device (texture %u)",
                          width, height, caps.maxTextureSize, texture);
        return false;
    }
    GLFormatRecord f = GetGLFormatRecord(graphicsFormat);
    if (f.IsCompressed() && !IsGraphicsFormatSampledGLES(caps, graphicsFormat))
    {
        ErrorStringFormat("UploadTexture2D: compressed format %i cannot be sampled on this device (texture %u)", graphicsFormat, texture);
        return false;
    }
    // Relies on the order of the format enumeration: from kGraphicsFormatD16 upward, only
    // compressed formats are accepted as upload formats. A new uncompressed colour format placed
    // after it would be refused here.
    if (f.internalFormat == 0 || (graphicsFormat >= kGraphicsFormatD16 && !f.IsCompressed()))
    {
        ErrorStringFormat("UploadTexture2D: format %i cannot be sampled on this device (texture %u)", graphicsFormat, texture);
        return false;
    }
    if (f.IsCompressed() && data == nullptr)
    {
        ErrorStringFormat("UploadTexture2D: compressed texture %u needs its data", texture);
        return false;
    }
    // Bytes of every mip, checked before anything is read.
    uint64_t needed = 0;
    // The mips are summed as tightly packed images. An 8x4 RGBA8 texture with 3 mips needs 128 +
    // 32 + 8 = 168 bytes.
    for (int m = 0; m < mipCount; ++m)
        needed += f.ImageSize(std::max(1, width >> m), std::max(1, height >> m));
    if (data != nullptr && dataSize < needed)
    {
        ErrorStringFormat("UploadTexture2D: %zu bytes do not cover %ix%i with %i mips (%llu needed) for texture %u",
                          dataSize, width, height, mipCount, (unsigned long long)needed, texture);
        return false;
    }

    // Without ES 3 half-float textures (or sRGB) the upload code decodes on the CPU into RGBA8.
    const int effective = EffectiveTextureFormatGLES(*this, graphicsFormat);
    if (effective != graphicsFormat)
        WarningStringFormat("UploadTexture2D: format %i is not supported here; texture %u falls back to RGBA8", graphicsFormat, texture);

    TextureRecordGLES& r = *GetOrCreateTextureRecord(texture);
    // Immutable storage cannot be resized: a new size or format gets a new GL texture.
    if (r.name != 0 && (r.target != GL_TEXTURE_2D || r.width != width || r.height != height || r.mipCount != mipCount || r.graphicsFormat != effective))
    {
        ForgetTextureName(r);
        // ForgetTextureName leaves the deleted name in the record. Without this reset, fresh would
        // be false and the upload would go to a texture that no longer exists.
        r.name = 0;
    }
    const bool fresh = r.name == 0;
    if (fresh)
    {
        m_Api.gl.glGenTextures(1, &r.name);
        r.immutable = false;
    }
    r.target = GL_TEXTURE_2D;
    // Gets the caller's format and not the effective one, since the upload code must know how to
    // read the source bytes before it can convert them.
    UploadTexture(*this, r, graphicsFormat, data, 0, width, height, 1, mipCount);
    // Default sampling is set on new textures only. A refill leaves alone whatever
    // SetTextureSampling or SetTextureParams chose earlier.
    if (fresh)
    {
        const GLESEntryPoints& gl = m_Api.gl;
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (caps.hasTextureMaxLevel)
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, r.mipCount - 1);
    }
    return true;
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const void* data, size_t dataSize, int mip, int x, int y, int width, int height, int format)
{
    // Runs first because the code below does not check the mip, the rectangle or the data size
    // again before it reads from data.
    if (!ValidateSubUpload(texture, dataSize, mip, x, y, width, height, format))
        return;
    TextureRecordGLES* record = LookupTextureRecord(texture);
    if (record == nullptr)
        return;
    if (format == 54)
    {
        // One alpha byte per pixel (glyph coverage): as it is into an R8 texture; an RGBA8
        // texture (where alpha textures land after their upload conversion) gets white with
        // that alpha.
        if (record->graphicsFormat == kGraphicsFormatR8)
        {
            UploadTextureRegion2D(*this, record->name, record->graphicsFormat, data, x, y, mip, width, height);
            return;
        }
        if (record->graphicsFormat == kGraphicsFormatRGBA8)
        {
            // The casts come before the multiplication so that the pixel count is formed in size_t
            // and not in int. The buffer lives until the upload call below has returned.
            std::vector<uint8_t> rgba((size_t)width * (size_t)height * 4u);
            const uint8_t* alpha = static_cast<const uint8_t*>(data);
            for (size_t i = 0, n = (size_t)width * (size_t)height; i < n; ++i)
            {
                // An alpha byte of 128 becomes the pixel 255, 255, 255, 128, so the colour stays
                // white and only the coverage varies.
                rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
                rgba[i * 4 + 3] = alpha[i];
            }
            UploadTextureRegion2D(*this, record->name, record->graphicsFormat, rgba.data(), x, y, mip, width, height);
            return;
        }
        ErrorStringFormat("UploadTextureSubData2D: format %i differs from the format of texture %u", format, texture);
        return;
    }
    static const int kUploadToGraphics[] = {kGraphicsFormatRGBA8, kGraphicsFormatR8, kGraphicsFormatRGBA16F, kGraphicsFormatR16};
    // No conversion happens on this path: the data must be in exactly the format that the record
    // holds. The range test comes first in the condition, which keeps the table lookup within its
    // four entries.
    if (format < 0 || format > 3 || record->graphicsFormat != kUploadToGraphics[format])
    {
        ErrorStringFormat("UploadTextureSubData2D: format %i differs from the format of texture %u", format, texture);
        return;
    }
    UploadTextureRegion2D(*this, record->name, record->graphicsFormat, data, x, y, mip, width, height);
}

void GfxDeviceGLES::SetTextureSampling(TextureID texture, bool linear, bool repeat)
{
    TextureRecordGLES* record = LookupTextureRecord(texture);
    if (record == nullptr)
        return;
    TextureRecordGLES& r = *record;
    m_Api.BindTexture(0, r.name, r.target);
    const GLint mag = linear ? GL_LINEAR : GL_NEAREST;
    // A mip filter is chosen only when there are mips to read. Linear filtering with several mips
    // blends between levels, while nearest picks one texel from one level. With a single mip, the
    // minification filter equals the magnification filter.
    const GLint min = r.mipCount > 1 ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : mag;
    m_Api.gl.glTexParameteri(r.target, GL_TEXTURE_MIN_FILTER, min);
    m_Api.gl.glTexParameteri(r.target, GL_TEXTURE_MAG_FILTER, mag);
    m_Api.gl.glTexParameteri(r.target, GL_TEXTURE_WRAP_S, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    m_Api.gl.glTexParameteri(r.target, GL_TEXTURE_WRAP_T, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    // The base class handles the deletion first, while the GL record still exists. An id without a
    // record passes through DeleteTextureRecord without effect.
    GfxDevice::DeleteTexture(texture);
    DeleteTextureRecord(texture);
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    const TextureRecordGLES* record = LookupTextureRecord(texture);
    if (record == nullptr || name == nullptr || !GetCaps().hasDebugLabel || m_Api.gl.glLabelObjectEXT == nullptr)
        return;
    // A length of 0 tells the debug label extension that the name is null-terminated.
    m_Api.gl.glLabelObjectEXT(GL_TEXTURE, record->name, 0, name);
}

namespace
{
// Bytes per block of a format (per pixel for uncompressed formats).
int BlockSizeGLES(int graphicsFormat)
{
    // Gives one comparable number for both kinds of format, which CheckTextureCopy uses to decide
    // whether raw texels can be moved between two textures.
    const GLFormatRecord f = GetGLFormatRecord(graphicsFormat);
    return f.IsCompressed() ? f.blockBytes : f.bytesPerPixel;
}
}

// Accepts null records, so callers can pass lookup results straight in, and must do so before they
// dereference them. Formats may differ as long as their block sizes agree: RGBA8 with 4 bytes per
// pixel cannot be copied to RGBA16F with 8.
bool GfxDeviceGLES::CheckTextureCopy(const TextureRecordGLES* src, const TextureRecordGLES* dst) const
{
    if (src == nullptr || src->name == 0)
    {
        ErrorString("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    if (dst == nullptr || dst->name == 0)
    {
        ErrorString("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    const int srcBlock = BlockSizeGLES(src->graphicsFormat), dstBlock = BlockSizeGLES(dst->graphicsFormat);
    if (srcBlock != dstBlock)
    {
        ErrorStringFormat("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, blockSize=%i ; "
                          "dst=%i, blockSize=%i)",
                          static_cast<int>(GetGLFormatRecord(src->graphicsFormat).internalFormat), srcBlock,
                          static_cast<int>(GetGLFormatRecord(dst->graphicsFormat).internalFormat), dstBlock);
        return false;
    }
    return true;
}

// Does the copy without checking its arguments. Callers have already compared formats and bounds,
// and on devices without image copies have turned away layered and compressed sources, because the
// fallback here ignores layers and depth.
void GfxDeviceGLES::CopyImage(const TextureRecordGLES& src, int srcMip, int srcLayer, int srcX, int srcY, const TextureRecordGLES& dst, int dstMip,
                              int dstLayer, int dstX, int dstY, int width, int height, int depth)
{
    const GLESEntryPoints& gl = m_Api.gl;
    // A shader may have written the source, and its writes must be visible before they are read.
    // Two barriers are issued because the source is read either by an image copy or through a
    // framebuffer.
    IssueBarrierNow(kBarrierTextureUpdateGLES, src.writeStamp);
    IssueBarrierNow(kBarrierFramebufferGLES, src.writeStamp);
    if (GetCaps().hasCopyImage)
    {
        m_Api.CopyImageRegions(src.name, src.target, srcLayer, srcMip, srcX, srcY, srcLayer, dst.name, dst.target, dstLayer, dstMip, dstX, dstY,
                               dstLayer, 1, 1, width, height, depth);
        return;
    }
    // Without image copies: the source through a read framebuffer, copied into the destination.
    const GLNameWithOwner oldRead = m_Api.GetFramebufferBinding(1);
    GLNameWithOwner fb = m_Api.GenFramebuffer();
    m_Api.BindFramebuffer(1, fb.name, fb.owner);
    // ES 2.0 has a single framebuffer target. A separate read target is used where the device can
    // resolve multisampled surfaces.
    const GLenum readTarget = GetCaps().hasMultisampleResolve ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    gl.glFramebufferTexture2D(readTarget, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src.name, srcMip);
    m_Api.BindTexture(0, dst.name, GL_TEXTURE_2D);
    // Reads from the framebuffer just bound, whose only attachment is the chosen source mip, and
    // writes into the texture bound to GL_TEXTURE_2D. The destination therefore has to be bound by
    // this point.
    gl.glCopyTexSubImage2D(GL_TEXTURE_2D, dstMip, dstX, dstY, srcX, srcY, width, height);
    m_Api.DeleteFramebuffer(fb, oldRead);
    // Later reads must come from the caller's framebuffer again and not from the deleted temporary
    // one.
    m_Api.BindFramebuffer(1, oldRead.name, oldRead.owner);
}

void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    const TextureRecordGLES* s = LookupTextureRecord(source);
    const TextureRecordGLES* d = LookupTextureRecord(destination);
    if (!CheckTextureCopy(s, d))
        return;
    const TextureRecordGLES& src = *s;
    const TextureRecordGLES& dst = *d;
    // GL refuses copies outside either texture: refused here with the reason instead.
    if (src.width != dst.width || src.height != dst.height)
    {
        ErrorStringFormat("CopyTexture: sizes differ (%ix%i and %ix%i)", src.width, src.height, dst.width, dst.height);
        return;
    }
    if (src.target != dst.target || src.depth != dst.depth)
    {
        ErrorStringFormat("CopyTexture: textures %u and %u differ in kind or layer count", source, destination);
        return;
    }
    // Testing the target of the source is enough, because a destination of another kind has
    // already been refused.
    const bool plain2D = src.target == GL_TEXTURE_2D && !GetGLFormatRecord(src.graphicsFormat).IsCompressed();
    if (!GetCaps().hasCopyImage && !plain2D)
    {
        ErrorStringFormat("CopyTexture: copying layered or compressed texture %u needs image copies, which this device lacks", source);
        return;
    }
    // Every layer of every mip (3D depth halves per mip; cubes and arrays keep theirs).
    const int mips = std::min(src.mipCount, dst.mipCount);
    for (int m = 0; m < mips; ++m)
        CopyImage(src, m, 0, 0, 0, dst, m, 0, 0, 0, std::max(1, src.width >> m), std::max(1, src.height >> m),
                  src.target == GL_TEXTURE_3D ? std::max(1, src.depth >> m) : src.depth);
}

void GfxDeviceGLES::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, TextureID destination,
                                       int destinationElement, int destinationMip, int destinationMipCount)
{
    const TextureRecordGLES* s = LookupTextureRecord(source);
    const TextureRecordGLES* d = LookupTextureRecord(destination);
    if (!CheckTextureCopy(s, d))
        return;
    // The size of the whole source mip becomes the region: mip 2 of a 256x128 texture gives 64x32.
    // Clamping a negative mip to 0 keeps the shift defined, and CopyTextureRegion then refuses the
    // unclamped value.
    const int w = std::max(1, s->width >> std::max(0, sourceMip)), h = std::max(1, s->height >> std::max(0, sourceMip));
    CopyTextureRegion(source, sourceElement, sourceMip, 0, 0, w, h, destination, destinationElement, destinationMip, 0, 0);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height,
                                      TextureID destination, int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    const TextureRecordGLES* s = LookupTextureRecord(source);
    const TextureRecordGLES* d = LookupTextureRecord(destination);
    if (!CheckTextureCopy(s, d))
        return;
    // The rectangle must lie in both mips and elements (64-bit sums: nothing wraps).
    auto inside = [](const TextureRecordGLES& r, int mip, int element, int x, int y, int w, int h) {
        const int mw = std::max(1, r.width >> std::max(0, mip)), mh = std::max(1, r.height >> std::max(0, mip));
        const int layers = r.target == GL_TEXTURE_3D ? std::max(1, r.depth >> std::max(0, mip)) : r.depth;
        return mip >= 0 && mip < r.mipCount && element >= 0 && element < layers && x >= 0 && y >= 0 && w > 0 && h > 0 &&
               int64_t(x) + w <= mw && int64_t(y) + h <= mh;
    };
    if (!inside(*s, sourceMip, sourceElement, sourceX, sourceY, width, height) ||
        !inside(*d, destinationMip, destinationElement, destinationX, destinationY, width, height))
    {
        ErrorStringFormat("CopyTexture: the %ix%i region is outside texture %u or %u", width, height, source, destination);
        return;
    }
    const bool layeredOrCompressed = s->target != GL_TEXTURE_2D || d->target != GL_TEXTURE_2D || GetGLFormatRecord(s->graphicsFormat).IsCompressed();
    // The framebuffer fallback in CopyImage can read only a mip of a plain 2D texture, so other
    // copies are stopped here with a reason.
    if (!GetCaps().hasCopyImage && layeredOrCompressed)
    {
        ErrorStringFormat("CopyTexture: copying layered or compressed texture %u needs image copies, which this device lacks", source);
        return;
    }
    // The depth of 1 limits the copy to the one chosen element, whereas CopyTexture passes the
    // full layer count of each mip.
    CopyImage(*s, sourceMip, sourceElement, sourceX, sourceY, *d, destinationMip, destinationElement, destinationX, destinationY, width, height, 1);
}


// ---------------------------------------------------------------------------------------------
// Texture slots

void GfxDeviceGLES::SetTextures(int stage, std::span<const GfxTextureParam> textures)
{
    // An unknown texture binds name 0 to its unit, so a draw does not sample whatever was bound
    // there before. Barriers are only marked as needed here, unlike in CopyImage, which issues
    // them at once.
    for (const GfxTextureParam& t : textures)
    {
        const TextureRecordGLES* r = LookupTextureRecord(t.textureID);
        // A texture a shader wrote is fetched after a barrier.
        if (r != nullptr)
            MarkBarrierNeeded(kBarrierTextureFetchGLES, r->writeStamp);
        BindTextureUnitState(*this, m_State, r != nullptr ? r->name : 0, r != nullptr ? r->target : GL_TEXTURE_2D, static_cast<int>(t.bindIndex),
                             -1);
    }
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, void* nativeTexture, int dimension)
{
    TextureRecordGLES* r = GetOrCreateTextureRecord(texture);
    if (r == nullptr)
        return;
    // The pointer carries the GL name as an integer and is not dereferenced: a texture named 7
    // arrives as the pointer value 7.
    r->name = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nativeTexture));
    static const uint32_t kTargets[5] = {GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY};
    // Dimension 2 is a 2D texture, 3 is 3D, 4 a cube map, 5 a 2D array and 6 a cube array. Other
    // values are treated as 2D, which also keeps the index within the table.
    r->target = dimension >= 2 && dimension <= 6 ? kTargets[dimension - 2] : GL_TEXTURE_2D;
    r->immutable = true; // the owner made its storage
}

// Removes the record without going through DeleteTextureRecord, which would also delete the GL
// name.
void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    // The GL texture stays with its owner.
    RemoveTextureRecord(texture);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureRecordGLES* r = LookupTextureRecord(texture);
    // The reverse of RegisterNativeTexture: the GL name travels as a pointer value. Null means
    // either an unknown id or a record whose name is 0.
    return r != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(r->name)) : nullptr;
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* base, const char* name)
{
    const RenderSurfaceGLES* surface = static_cast<const RenderSurfaceGLES*>(base);
    if (!GetCaps().hasDebugLabel || surface == nullptr || name == nullptr || (surface->flags & kSurfaceCreateNoTextures) ||
        m_Api.gl.glLabelObjectEXT == nullptr)
        return;
    // Renderbuffer-backed surfaces may still carry a texture id: their storage is the renderbuffer.
    if (surface->textureID == 0 || surface->renderbuffer != 0)
    {
        // A surface with neither a texture nor a renderbuffer has nothing to label, and falls
        // through to the return.
        if (surface->renderbuffer != 0)
            m_Api.gl.glLabelObjectEXT(GL_RENDERBUFFER, surface->renderbuffer, 0, name);
        return;
    }
    const TextureRecordGLES* r = LookupTextureRecord(surface->textureID);
    if (r != nullptr && r->name != 0)
        m_Api.gl.glLabelObjectEXT(GL_TEXTURE, r->name, 0, name);
}

void* GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* buffer)
{
    return buffer != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<GfxBufferGLES*>(buffer)->Name())) : nullptr;
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    // A null buffer and a buffer without a GL object both give 0 here, so the single test below
    // covers them.
    const uint32_t glName = buffer != nullptr ? static_cast<GfxBufferGLES*>(buffer)->Name() : 0;
    if (glName == 0 || name == nullptr || !GetCaps().hasDebugLabel || m_Api.gl.glLabelObjectEXT == nullptr)
        return;
    m_Api.gl.glLabelObjectEXT(0x9151 /* GL_BUFFER_OBJECT_EXT */, glName, 0, name);
}

void GfxDeviceGLES::GenerateMips(TextureID texture)
{
    const TextureRecordGLES* r = LookupTextureRecord(texture);
    // Name 0 is GL's default texture, so a record without a GL object has to stop here.
    if (r == nullptr || r->name == 0)
        return;
    m_Api.GenerateMipmaps(r->name, r->target);
}

// The callback runs twice around the upload: first to describe the texture and collect the data,
// then once the data has been used. Nothing is called when the texture is unknown or has no GL
// object.
void GfxDeviceGLES::UpdateTextureFromPlugin(GfxPluginEventDataCallback callback, void* parameters)
{
    TextureUpdateParamsGLES* update = static_cast<TextureUpdateParamsGLES*>(parameters);
    if (callback == nullptr || update == nullptr)
        return;
    TextureRecordGLES* r = LookupTextureRecord(update->textureID);
    if (r == nullptr || r->name == 0)
        return;
    update->format = r->graphicsFormat;
    update->width = r->width;
    update->height = r->height;
    update->bytesPerPixel = GetGLFormatRecord(r->graphicsFormat).bytesPerPixel;
    // Cleared so that a callback which provides nothing causes no upload, instead of one from a
    // stale pointer.
    update->data = nullptr;
    callback(7, update);
    if (update->data != nullptr)
    {
        const GLFormatRecord f = GetGLFormatRecord(r->graphicsFormat);
        BindTextureUnitState(*this, m_State, r->name, r->target, 0, -1);
        // Replaces the whole of mip 0 and leaves the other mips alone. GL has read the client
        // memory by the time this call returns, so the plugin's buffer has to stay valid only
        // until the second callback.
        m_Api.gl.glTexSubImage2D(r->target, 0, 0, 0, r->width, r->height, f.format, f.type, update->data);
    }
    // Made even when no data was supplied, so each first callback is paired with a second one.
    callback(8, update);
}

GfxSparseTileSize GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount)
{
    return CreateSparseTextureStorage(*this, texture, width, height, format, mipCount);
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, GfxBytes data, int rowPitch)
{
    UpdateSparseTile(*this, texture, tileX, tileY, mip, data.data);
}
