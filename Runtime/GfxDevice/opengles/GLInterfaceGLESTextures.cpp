// Texture units, texture objects and their storage, uploads, copies, sampling parameters and
// sampler objects.

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// Creates, fills, copies and samples GL textures while shadowing what each unit has bound, so
// repeated binds can be skipped. Methods given a texture name for storage or upload bind it with
// BindForUpdate, work through the target, and finish with RestoreUnitBinding to put the previous
// texture back; an early return in between has to restore too. Methods given only a target, such
// as ApplySamplerToTexture, act on whatever the active unit has bound there. Format records supply
// the GL enums and decide between immutable and mutable storage, and creation and level upload
// both follow that choice.
int FloorLog2Textures(int v)
{
    int r = 0;
    while (v > 1)
    {
        v >>= 1;
        ++r;
    }
    return r;
}

bool IsLayeredDimension(int dimension)
{
    // The dimensions whose storage takes a depth: 3 is a volume, 5 and 6 are arrays. A cube map,
    // 4, is handled as six 2D faces instead.
    return dimension == 3 || dimension == 5 || dimension == 6;
}

// Mirror once falls back to mirror where the driver lacks it.
uint32_t WrapModeGLES(const GraphicsCapsGLES& caps, int mode)
{
    if (mode == 3 && !caps.hasMirrorOnce)
        mode = 2;
    // A negative mode reads the first entry and one too large reads the last, so the index stays
    // inside the table.
    return gltables::kWrapMode[std::clamp(mode, 0, kGLWrapModeCount - 1)];
}
}

// ---------------------------------------------------------------------------------------------
// Units and binding.

void GLInterfaceGLES::SetActiveTextureUnit(int unit)
{
    // m_ActiveUnit indexes the shadow arrays, so a unit outside them must never be stored.
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    if (m_Caching && m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void GLInterfaceGLES::BindTexture(uint32_t name, uint32_t target)
{
    // A negative value means that no unit has been selected yet; the bind is then dropped, so
    // SetActiveTextureUnit has to come first.
    const int unit = m_ActiveUnit;
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    if (m_Caching && m_TextureNames[unit] == name)
        return;
    gl.glBindTexture(target, name);
    m_TextureNames[unit] = name;
    m_TextureTargets[unit] = target;
}

void GLInterfaceGLES::BindTextureOnUnit(int unit, uint32_t name, uint32_t target)
{
    SetActiveTextureUnit(unit);
    BindTexture(name, target);
}

void GLInterfaceGLES::BindTexture(int unit, uint32_t name, uint32_t target)
{
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    // Same name on another target of the unit is a different binding.
    if (m_Caching && m_TextureNames[unit] == name && m_TextureTargets[unit] == target)
        return;
    // The unit is activated only when a bind is really needed. After a cache hit another unit may
    // still be active, so a caller that goes on to edit the texture through its target can't rely
    // on this method to select the unit.
    SetActiveTextureUnit(unit);
    gl.glBindTexture(target, name);
    m_TextureNames[unit] = name;
    m_TextureTargets[unit] = target;
}

void GLInterfaceGLES::UnbindTextureEverywhere(uint32_t name)
{
    const int saved = m_ActiveUnit;
    // Units beyond the driver's limit can't hold a binding, and the shadow arrays end at
    // kGLMaxTextureUnits.
    const int units = std::min<int>(m_Caps.maxTextureUnits, kGLMaxTextureUnits);
    for (int u = 0; u < units; ++u)
        if (m_TextureNames[u] == name)
            BindTextureOnUnit(u, 0, m_TextureTargets[u]);
    // The loop may have switched units, so the caller's unit is selected again unless there was
    // none.
    if (saved >= 0)
        SetActiveTextureUnit(saved);
}

GLInterfaceGLES::SavedTextureBinding GLInterfaceGLES::BindForUpdate(uint32_t name, uint32_t target)
{
    // The shadow arrays need a valid index, so unit 0 is chosen when no unit has been selected.
    if (m_ActiveUnit < 0)
        SetActiveTextureUnit(0);
    const SavedTextureBinding saved = {m_TextureNames[m_ActiveUnit], m_TextureTargets[m_ActiveUnit]};
    // When the texture is already bound here, neither this bind nor the later restore costs a GL
    // call while caching is on.
    BindTexture(m_ActiveUnit, name, target);
    return saved;
}

void GLInterfaceGLES::RestoreUnitBinding(const SavedTextureBinding& saved)
{
    // Restores on the unit active now, so the active unit must not change between BindForUpdate
    // and this call.
    BindTexture(m_ActiveUnit, saved.name, saved.target);
}

uint32_t GLInterfaceGLES::ImageInternalFormat(const GLFormatTableRecord& record) const
{
    // ES 2.0 requires the internal format of glTexImage2D to equal its pixel format, while later
    // levels take a sized one.
    return m_Caps.level == kGLLevelES2 ? record.format : record.internalFormat;
}

// ---------------------------------------------------------------------------------------------
// Names and storage.

uint32_t GLInterfaceGLES::GenTexture()
{
    // A fresh name has no type yet; the first bind fixes its target for good.
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    return name;
}

uint32_t GLInterfaceGLES::CreateTexture(uint32_t target, int format, int mipCount, int samples, int width, int height, int depth)
{
    const uint32_t name = GenTexture();
    // The level count returned here is dropped. A caller that needs it has to call GenTexture and
    // CreateTextureStorage itself.
    CreateTextureStorage(name, target, format, mipCount, samples, width, height, depth);
    return name;
}

int GLInterfaceGLES::CreateTextureStorage(uint32_t name, uint32_t target, int format, int mipCount, int samples, int width, int height,
                                          int depth)
{
    int levels = mipCount;
    if (mipCount >= 2)
    {
        // Reduces the usable levels by the base-2 logarithm of the block size. For a block size of
        // 16, t is 5: 10 mips give 10 + 1 - 5 = 6 levels, and 3 mips give 1 because t exceeds the
        // count. A block size of 1 keeps them all.
        const int t = FloorLog2Textures(GetGraphicsFormatBlockSize(static_cast<GraphicsFormat>(format))) + 1;
        levels = t > mipCount ? 1 : mipCount + 1 - t;
    }
    // With GL_TEXTURE_MAX_LEVEL the whole chain is allocated and sampling is capped at levels - 1
    // below. Without it the storage itself has to be cut to the usable levels.
    const int storageLevels = m_Caps.hasTextureMaxLevel ? mipCount : levels;
    const int dimension = m_Tables->TargetToDimension(target);
    const GLFormatTableRecord& record = m_Tables->GetFormatRecord(static_cast<GraphicsFormat>(format));
    const SavedTextureBinding saved = BindForUpdate(name, target);
    const bool multisample = (target == GL_TEXTURE_2D_MULTISAMPLE || target == glext::kGL_TEXTURE_2D_MULTISAMPLE_ARRAY) &&
                             m_Caps.hasTextureStorageMultisample;
    if (m_Caps.hasTextureStorage)
    {
        // Immutable storage can't be allocated twice; GL rejects a second glTexStorage call. A
        // texture that already has it is left as it is, and only the level count is returned.
        GLint immutable = 0;
        gl.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        if (immutable == 1)
        {
            RestoreUnitBinding(saved);
            return levels;
        }
    }
    // Multisample textures have no filter state, and GL raises an error on an attempt to set it.
    if (!multisample)
    {
        // GL's default minification filter expects mipmaps, which would leave a texture with one
        // level incomplete and unusable for sampling.
        gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (m_Caps.hasTextureBaseLevel)
            gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        if (m_Caps.hasTextureMaxLevel)
            gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    }
    // UploadTextureLevel tests the same flag, so both must agree on which kind of storage a format
    // gets.
    if (record.immutableStorage)
    {
        if (IsLayeredDimension(dimension))
        {
            if (multisample)
                gl.glTexStorage3DMultisample(target, samples, record.internalFormat, width, height, depth, GL_FALSE);
            else
                gl.glTexStorage3D(target, storageLevels, record.internalFormat, width, height, depth);
        }
        else if (multisample)
            gl.glTexStorage2DMultisample(target, samples, record.internalFormat, width, height, GL_TRUE);
        else
            gl.glTexStorage2D(target, storageLevels, record.internalFormat, width, height);
    }
    else
    {
        // Mutable storage: only level 0 is specified here, with null data, so its contents are
        // undefined until an upload. Each cube face is an image of its own and has to be specified
        // separately.
        if (IsCompressedGraphicsFormat(static_cast<GraphicsFormat>(format)))
        {
            if (dimension == 2)
                gl.glCompressedTexImage2D(target, 0, record.internalFormat, width, height, 0, 0, nullptr);
            else if (dimension == 4)
                for (int face = 0; face < 6; ++face)
                    gl.glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, record.internalFormat, width, height, 0, 0, nullptr);
            else if (IsLayeredDimension(dimension))
                gl.glCompressedTexImage3D(target, 0, record.internalFormat, width, height, depth, 0, 0, nullptr);
        }
        else
        {
            const GLint internalFormat = static_cast<GLint>(ImageInternalFormat(record));
            if (dimension == 2)
            {
                if (multisample && gl.glTexImage2DMultisample != nullptr)
                    gl.glTexImage2DMultisample(target, samples, internalFormat, width, height, GL_TRUE);
                else
                    gl.glTexImage2D(target, 0, internalFormat, width, height, 0, record.format, record.type, nullptr);
            }
            else if (dimension == 4)
                for (int face = 0; face < 6; ++face)
                    gl.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internalFormat, width, height, 0, record.format, record.type, nullptr);
            else if (IsLayeredDimension(dimension))
                gl.glTexImage3D(target, 0, internalFormat, width, height, depth, 0, record.format, record.type, nullptr);
        }
        // Asks GL to define the levels below level 0, which the calls above left unspecified.
        if (mipCount >= 2)
            gl.glGenerateMipmap(target);
    }
    RestoreUnitBinding(saved);
    return levels;
}

GLSparseStorage GLInterfaceGLES::AllocateSparseStorage(uint32_t target, int format, int levels, int width, int height)
{
    // Works on the texture already bound to the target, and binds nothing itself. The page size is
    // filled in even on failure, but success stays false until the storage exists.
    GLSparseStorage result = {false, 0, 0, 0};
    const GLenum internalFormat = m_Tables->GetFormatRecord(static_cast<GraphicsFormat>(format)).internalFormat;
    GLint pageWidth = 0, pageHeight = 0;
    gl.glGetInternalformativ(target, internalFormat, glext::kGL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &pageWidth);
    gl.glGetInternalformativ(target, internalFormat, glext::kGL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &pageHeight);
    result.pageWidth = pageWidth;
    result.pageHeight = pageHeight;
    // The tests for zero come first because they also protect the modulo from dividing by zero.
    // With 128x128 pages a 1024x512 texture passes, while 1000x512 fails because 1000 % 128 is
    // 104.
    if (pageWidth <= 0 || pageHeight <= 0 || width % pageWidth != 0 || height % pageHeight != 0)
    {
        ErrorStringFormat("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to create texture of size %ix%i",
                          pageWidth, pageHeight, width, height);
        return result;
    }
    // The sparse flag must be set before glTexStorage2D, which makes the texture immutable and the
    // flag fixed.
    gl.glTexParameteri(target, glext::kGL_TEXTURE_SPARSE_ARB, GL_TRUE);
    gl.glTexStorage2D(target, levels, internalFormat, width, height);
    GLint sparseLevels = 0;
    gl.glGetTexParameteriv(target, glext::kGL_NUM_SPARSE_LEVELS_ARB, &sparseLevels);
    result.sparseLevels = sparseLevels;
    // Levels from sparseLevels on form the mip tail, which is committed as a unit, so it gets its
    // memory here at once. For a 1024 wide texture with 4 sparse levels the committed width is
    // 1024 >> 4 = 64.
    if (sparseLevels < levels && gl.glTexPageCommitment != nullptr)
        gl.glTexPageCommitment(target, sparseLevels, 0, 0, 0, std::max(1, width >> sparseLevels), std::max(1, height >> sparseLevels), 1, GL_TRUE);
    result.success = true;
    return result;
}

void GLInterfaceGLES::CommitSparsePage(uint32_t target, int level, int x, int y, int z, int width, int height, int depth, bool commit)
{
    // Acts on the texture bound to the target. GL wants offsets and sizes in multiples of the page
    // size, except where the region reaches the edge of the level.
    if (gl.glTexPageCommitment != nullptr)
        gl.glTexPageCommitment(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}

void GLInterfaceGLES::SetTextureBuffer(uint32_t name, int format, uint32_t buffer)
{
    if (gl.glTexBuffer == nullptr)
        return;
    const SavedTextureBinding saved = BindForUpdate(name, GL_TEXTURE_BUFFER);
    // Attaches the buffer without copying it, so later writes to the buffer show up in the
    // texture.
    gl.glTexBuffer(GL_TEXTURE_BUFFER, m_Tables->GetFormatRecord(static_cast<GraphicsFormat>(format)).internalFormat, buffer);
    RestoreUnitBinding(saved);
}

void GLInterfaceGLES::DeleteTextureName(uint32_t& name)
{
    if (name == 0 || name == 0xFFFFFFFFu)
        return;
    // GL unbinds a deleted texture from the current context by itself, without the shadow knowing.
    // Since GL may hand out the same name again, a stale entry would make the new texture's first
    // bind look redundant and be skipped.
    UnbindTextureEverywhere(name);
    GLuint n = name;
    gl.glDeleteTextures(1, &n);
    name = 0xFFFFFFFFu;
}

uint32_t GLInterfaceGLES::QueryTextureTarget(int dimension, uint32_t) const
{
    // Dimensions outside 2 to 7 give 0, which is no valid texture target.
    return dimension >= 2 && dimension <= 7 ? gltables::kTextureDimension[dimension] : 0;
}

// ---------------------------------------------------------------------------------------------
// Data.

void GLInterfaceGLES::UploadTextureLevel(uint32_t name, uint32_t target, int face, int format, int level, int width, int height, int depth,
                                         size_t imageSize, const void* data)
{
    const int dimension = m_Tables->TargetToDimension(target);
    const GLFormatTableRecord& record = m_Tables->GetFormatRecord(static_cast<GraphicsFormat>(format));
    const SavedTextureBinding saved = BindForUpdate(name, target);
    // The six face targets are consecutive enums: face 3 becomes GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
    // For arrays, face is used as the layer index instead.
    const GLenum uploadTarget = dimension == 4 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
    const bool compressed = IsCompressedGraphicsFormat(static_cast<GraphicsFormat>(format));
    const bool arrays = dimension == 5 || dimension == 6;
    const GLsizei size = static_cast<GLsizei>(imageSize);
    // One layer of an array can't be respecified alone, so arrays always take the sub-image calls,
    // and their storage must exist beforehand.
    if (compressed && arrays)
        gl.glCompressedTexSubImage3D(uploadTarget, level, 0, 0, face, width, height, depth, record.internalFormat, size, data);
    else if (!compressed && arrays)
        gl.glTexSubImage3D(uploadTarget, level, 0, 0, face, width, height, depth, record.format, record.type, data);
    else if (record.immutableStorage)
    {
        if (compressed)
            gl.glCompressedTexSubImage2D(uploadTarget, level, 0, 0, width, height, record.internalFormat, size, data);
        else if (dimension == 3)
            gl.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, record.format, record.type, data);
        else
            gl.glTexSubImage2D(uploadTarget, level, 0, 0, width, height, record.format, record.type, data);
    }
    else
    {
        const GLint internalFormat = static_cast<GLint>(ImageInternalFormat(record));
        if (compressed)
            gl.glCompressedTexImage2D(uploadTarget, level, record.internalFormat, width, height, 0, size, data);
        else if (dimension == 3)
            gl.glTexImage3D(target, level, internalFormat, width, height, depth, 0, record.format, record.type, data);
        else
            gl.glTexImage2D(uploadTarget, level, internalFormat, width, height, 0, record.format, record.type, data);
    }
    RestoreUnitBinding(saved);
}

void GLInterfaceGLES::UploadTextureRegion(uint32_t name, uint32_t target, int format, int level, int x, int y, int z, int width, int height,
                                          int depth, size_t imageSize, const void* data)
{
    const GLFormatTableRecord& record = m_Tables->GetFormatRecord(static_cast<GraphicsFormat>(format));
    const SavedTextureBinding saved = BindForUpdate(name, target);
    // Compressed data is addressed in whole blocks, so x and y must lie on block boundaries, and
    // the size too unless the region reaches the level's edge. z and depth matter only for
    // volumes.
    if (IsCompressedGraphicsFormat(static_cast<GraphicsFormat>(format)))
        gl.glCompressedTexSubImage2D(target, level, x, y, width, height, record.internalFormat, static_cast<GLsizei>(imageSize), data);
    else if (m_Tables->TargetToDimension(target) == 3)
        gl.glTexSubImage3D(target, level, x, y, z, width, height, depth, record.format, record.type, data);
    else
        gl.glTexSubImage2D(target, level, x, y, width, height, record.format, record.type, data);
    RestoreUnitBinding(saved);
}

void GLInterfaceGLES::CopyImageRegions(uint32_t srcName, uint32_t srcTarget, int srcElement, int srcLevel, int srcX, int srcY, int srcZ,
                                       uint32_t dstName, uint32_t dstTarget, int dstElement, int dstLevel, int dstX, int dstY, int dstZ,
                                       int layerCount, int levelCount, int width, int height, int depth)
{
    if (!GetGraphicsCaps().copyTextureSupport || gl.glCopyImageSubData == nullptr)
        return;
    const bool src3D = srcTarget == GL_TEXTURE_3D;
    const bool dst3D = dstTarget == GL_TEXTURE_3D;
    // GL takes the slice of a volume, the layer of an array and the face of a cube map through the
    // same z argument, so the element stands in for z on anything but a volume.
    const int sz = src3D ? srcZ : srcElement;
    const int dz = dst3D ? dstZ : dstElement;
    // Sizes halve per level and stop at 1: a width of 4 gives 4, 2, 1, 1 for four levels. Depth
    // shrinks only for a volume destination, as the layers of an array don't halve with the mips.
    // Nothing is bound, so no binding needs restoring.
    for (int l = 0; l < layerCount; ++l)
        for (int m = 0; m < levelCount; ++m)
            gl.glCopyImageSubData(srcName, srcTarget, srcLevel + m, srcX, srcY, sz + l, dstName, dstTarget, dstLevel + m, dstX, dstY, dz + l,
                                  std::max(1, width >> m), std::max(1, height >> m), dst3D ? std::max(1, depth >> m) : depth);
}

void GLInterfaceGLES::GenerateMipmaps(uint32_t name, uint32_t target)
{
    const SavedTextureBinding saved = BindForUpdate(name, target);
    // The other levels are computed from the base level, so that one must hold its final data
    // first.
    gl.glGenerateMipmap(target);
    RestoreUnitBinding(saved);
}

// ---------------------------------------------------------------------------------------------
// Sampling.

void GLInterfaceGLES::ApplySamplerToTexture(uint32_t target, const GLSamplingDesc& desc, int srgbDecode)
{
    // Multisample textures carry no sampler state, and setting it would raise a GL error.
    if (target == GL_TEXTURE_2D_MULTISAMPLE || target == glext::kGL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        return;
    auto wrap = [this](int mode) { return WrapModeGLES(m_Caps, mode); };
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap(desc.wrapU));
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap(desc.wrapV));
    if (GetGraphicsCaps().has3DTexture)
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap(desc.wrapW));
    const int filter = std::clamp(desc.filter, 0, kGLFilterModeCount - 1);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, gltables::kMagFilter[filter]);
    // The table lists the filters without mips first and those with mips after them, so filter 1
    // on a mipmapped texture reads entry 1 + kGLFilterModeCount.
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, gltables::kMinFilter[filter + (desc.hasMips ? kGLFilterModeCount : 0)]);
    // The request is capped at the driver's limit: 16 on hardware with a maximum of 8 sets 8. A
    // value below 1 leaves the parameter as it was.
    if (desc.anisotropy >= 1 && m_Caps.hasAnisoFilter)
        gl.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(m_Caps.maxAnisotropy, static_cast<float>(desc.anisotropy)));
    if (GetGraphicsCaps().hasLodBias)
        gl.glTexParameterf(target, glext::kGL_TEXTURE_LOD_BIAS, desc.mipBias);
    // Depth comparison is core from ES 3.0 on; the shadow-sampler extension only brings it to
    // ES 2.0. Without compare mode a shadow sampler reads an undefined result.
    if (GetGraphicsCaps().hasShadowSamplers || m_Caps.level >= kGLLevelES3)
    {
        // 1 turns comparison off and 0 turns it on with less-or-equal; any other value leaves the
        // texture's current mode alone.
        if (desc.compareMode == 1)
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        else if (desc.compareMode == 0)
        {
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    // Any other value leaves the decode mode as it is.
    if (m_Caps.hasTextureSRGBDecode && (srgbDecode == 0 || srgbDecode == 1))
        gl.glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, gltables::kSRGBDecode[srgbDecode]);
}

void GLInterfaceGLES::SetTextureSwizzle(uint32_t target, int r, int g, int b, int a)
{
    const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    const int channels[4] = {r, g, b, a};
    // Past the four stored channels: 4 reads zero, 5 (and anything larger) one, as descriptors say.
    for (int i = 0; i < 4; ++i)
    {
        // A negative channel is read as channel 0. For (2, 1, 0, 5) the first three come from the
        // table and alpha reads one.
        const int c = std::max(channels[i], 0);
        const GLenum value = c < kGLSwizzleChannelCount ? gltables::kSwizzleChannel[c] : c == kGLSwizzleChannelCount ? GL_ZERO : GL_ONE;
        gl.glTexParameteri(target, names[i], static_cast<GLint>(value));
    }
}

uint32_t GLInterfaceGLES::CreateSamplerObject(int filter, int wrapU, int wrapV, int wrapW, int anisotropy)
{
    auto wrap = [this](int mode) { return WrapModeGLES(m_Caps, mode); };
    GLuint sampler = 0;
    gl.glGenSamplers(1, &sampler);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(wrapU));
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(wrapV));
    if (GetGraphicsCaps().has3DTexture)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrap(wrapW));
    // Here the filter already includes the mip choice, unlike in ApplySamplerToTexture. An index
    // of kGLFilterModeCount + 1 selects that mipmapped minification filter, and the remainder 1
    // selects the magnification filter, which has no mip variants.
    const int minIndex = std::clamp(filter, 0, 2 * kGLFilterModeCount - 1);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, gltables::kMagFilter[minIndex % kGLFilterModeCount]);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, gltables::kMinFilter[minIndex]);
    if (anisotropy >= 1 && m_Caps.hasAnisoFilter && gl.glSamplerParameterf != nullptr)
        gl.glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(m_Caps.maxAnisotropy, static_cast<float>(anisotropy)));
    return sampler;
}

void GLInterfaceGLES::BindSamplerObject(int unit, uint32_t sampler)
{
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    // While bound, a sampler object overrides the texture's own sampling parameters on that unit;
    // 0 brings them back. glBindSampler names its unit directly, so the active texture unit plays
    // no part and stays as it is.
    if (m_Caching && m_Samplers[unit] == sampler)
        return;
    m_Samplers[unit] = sampler;
    gl.glBindSampler(static_cast<GLuint>(unit), sampler);
}

void GLInterfaceGLES::DeleteSamplerObject(uint32_t& sampler)
{
    if (sampler == 0 || sampler == 0xFFFFFFFFu)
        return;
    GLuint s = sampler;
    gl.glDeleteSamplers(1, &s);
    // Marks the caller's name as dead, so a second call with it returns at the check above.
    sampler = 0xFFFFFFFFu;
}
