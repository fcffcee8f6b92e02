/*
 * Keeps the table from texture ids to Metal textures, fills those textures from CPU data and binds
 * them with their samplers to shader stages. An upload either rewrites an idle texture in place or
 * creates a replacement. SetTexture records bindings as slot ranges, which ApplyBindings later
 * sends to an encoder. A texture whose raw pointer was handed out also sits in the reformat map,
 * and a replacement of the same shape is queued until FlushPendingTextureCopies copies it into
 * that texture. The device methods at the end translate interface formats and forward to the
 * bindings object.
 */
#include "Runtime/GfxDevice/metal/TexturesMetal.h"

#include "Runtime/GfxDevice/GraphicsOptions.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

// Compares the raw bytes, which gives a strict order over whole settings. Neither of two settings
// is less than the other exactly when operator== holds, so both operators agree on what counts as
// the same sampler.
bool MetalSamplerSettings::operator<(const MetalSamplerSettings& o) const { return std::memcmp(bytes, o.bytes, sizeof(bytes)) < 0; }
bool MetalSamplerSettings::operator==(const MetalSamplerSettings& o) const { return std::memcmp(bytes, o.bytes, sizeof(bytes)) == 0; }

namespace
{
// Ids with an entry, so that device destruction can free every entry.
std::set<TextureID>& TextureEntryIds()
{
    // Built on the first call, so its use does not depend on the order in which static objects are
    // initialised.
    static std::set<TextureID> ids;
    return ids;
}

// The limit itself is a valid id; only larger ones are logged and refused. The text in what names
// the table operation in the message.
bool TexturesIdInRange(TextureID id, const char* what)
{
    if (id > ResourceIdTable::kMaxId)
    {
        ErrorStringFormat("Resource ID out of range in %s: %u (max is %u)", what, id, (unsigned)ResourceIdTable::kMaxId);
        return false;
    }
    return true;
}

// Slices an upload writes: 6 for cubes, the array length for arrays, else 1.
uint32_t TexturesSliceCount(const mtl::Texture& t)
{
    switch (t.textureType())
    {
        case mtl::TextureTypeCube: return 6;
        case mtl::TextureType1DArray: case mtl::TextureType2DArray: return t.arrayLength();
        default: return 1;
    }
}

// Halves the largest side until it reaches 1, rounding down. A side of 256 gives 9 levels; a side
// of 5 goes 5, 2, 1 and gives 3. Sides of 1 or less give 1.
int TexturesFullMipCount(int w, int h, int d)
{
    int levels = 1;
    for (int s = std::max(w, std::max(h, d)); s > 1; s >>= 1)
        ++levels;
    return levels;
}
}

// Null means either that the id is out of range, which is logged, or that it has no entry. The
// cast relies on the table holding MetalTextureEntry pointers, which is what RegisterTexture
// stores. An entry can exist without a texture, so callers that need one test entry->texture as
// well.
MetalTextureEntry* GetMetalTextureEntry(TextureID id)
{
    if (!TexturesIdInRange(id, "GetResource"))
        return nullptr;
    return static_cast<MetalTextureEntry*>(GetTextureIdTable().GetResource(id));
}

// Reuses an existing entry, so its sampler settings, last use frame and tracked flag survive a
// change of texture. Otherwise it creates an entry that the table owns until RemoveTexture deletes
// it.
void RegisterTexture(TextureID id, std::shared_ptr<mtl::Texture> texture)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(id);
    if (entry != nullptr)
    {
        entry->texture = std::move(texture);
        // The second texture is dropped together with the first, so SetSecondTexture has to be
        // called again after a texture is registered anew.
        entry->secondTexture.reset();
        return;
    }
    // The null above does not tell a free id from one out of range, so the range is tested again
    // before anything is allocated.
    if (!TexturesIdInRange(id, "UpdateResource"))
        return;
    entry = new MetalTextureEntry();
    entry->texture = std::move(texture);
    GetTextureIdTable().UpdateResource(id, entry);
    // RemoveAllMetalTextures finds entries only through this set; an id left out of it would leak
    // its entry at device destruction.
    TextureEntryIds().insert(id);
}

// The table slot is cleared before the entry is deleted, so a lookup cannot return a dangling
// pointer afterwards. The texture itself lives on while a binding slot or a queued copy still
// shares it.
void RemoveTexture(TextureID id)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(id);
    if (entry == nullptr)
        return;
    // Releases the share that backs the pointer given out by GetNativeTexturePointer.
    if (entry->tracked)
        GetMetalReformatMap().Erase(id);
    GetTextureIdTable().UpdateResource(id, nullptr);
    TextureEntryIds().erase(id);
    delete entry;
}

void SetSecondTexture(TextureID id, std::shared_ptr<mtl::Texture> texture)
{
    if (MetalTextureEntry* entry = GetMetalTextureEntry(id))
        entry->secondTexture = std::move(texture);
}

void RemoveAllMetalTextures()
{
    // Works on a copy because RemoveTexture erases from the original set, which would invalidate
    // the iterator of a loop running over it.
    const std::set<TextureID> ids = TextureEntryIds();
    for (TextureID id : ids)
        RemoveTexture(id);
}

// Returns a share rather than a reference, so the caller's texture stays alive even if another
// thread erases the id once the lock is released.
std::shared_ptr<mtl::Texture> MetalReformatMap::Get(TextureID id) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Map.find(id);
    return it == m_Map.end() ? nullptr : it->second;
}

void MetalReformatMap::Insert(TextureID id, std::shared_ptr<mtl::Texture> texture)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Map[id] = std::move(texture);
}

void MetalReformatMap::Erase(TextureID id)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Map.erase(id);
}

MetalReformatMap& GetMetalReformatMap()
{
    static MetalReformatMap map;
    return map;
}

// Widens both ranges to take in the slot. Starting from an empty range (first -1, last 0), marking
// 5 and then 2 gives 2 to 5, so the untouched slots 3 and 4 are sent too. ApplyBindings empties
// the changed range, while the bound range keeps growing until ResetStage.
void MetalBindingRange::Mark(int slot)
{
    firstChanged = firstChanged == -1 ? slot : std::min(firstChanged, slot);
    lastChanged = std::max(lastChanged, slot);
    firstBound = firstBound == -1 ? firstChanged : std::min(firstBound, firstChanged);
    lastBound = std::max(lastBound, lastChanged);
}

// ---- MetalTextureBindings ---------------------------------------------------------------------

MetalTextureBindings::MetalTextureBindings()
{
    for (int s = 0; s < 3; ++s)
        ResetStage(s);
}

MetalTextureBindings::~MetalTextureBindings()
{
    m_SamplerCache.clear();
    m_PendingCopies.clear();
}

// Leaves m_SamplerSettings as it is. The cleared sampler pointers are enough to make SetTexture
// resolve and mark the samplers again.
void MetalTextureBindings::ResetStage(int stage)
{
    for (auto& t : m_Textures[stage])
        t.reset();
    for (auto& s : m_Samplers[stage])
        s.reset();
    m_TextureRanges[stage] = MetalBindingRange();
    m_SamplerRanges[stage] = MetalBindingRange();
}

const MetalTextureEntry& MetalTextureBindings::DefaultEntry()
{
    if (!m_Default.texture)
    {
        if (mtl::Device* device = GetMetalDeviceObject())
            m_Default.texture = device->newTextureWithDescriptor(mtl::TextureDescriptor::Texture2D(mtl::PixelFormatRGBA8Unorm, 4, 4, false));
        // Point filtering, clamped on all three axes.
        m_Default.sampler.bytes[0] = 0;
        m_Default.sampler.bytes[1] = m_Default.sampler.bytes[2] = m_Default.sampler.bytes[3] = 1;
    }
    return m_Default;
}

// Returns the one sampler state shared by all entries with equal settings, creating it on the
// first request.
std::shared_ptr<mtl::SamplerState> MetalTextureBindings::GetSampler(const MetalSamplerSettings& settings)
{
    auto it = m_SamplerCache.find(settings);
    if (it != m_SamplerCache.end())
        return it->second;
    mtl::Device* device = GetMetalDeviceObject();
    // Nothing is cached here, so the same settings are tried again once a device exists.
    if (device == nullptr)
        return nullptr;
    const int filter = settings.bytes[0];
    mtl::SamplerDescriptor d;
    // Filter 0 gives min and mag 0, and other values give 1. The mip filter is 2 only for filter
    // 2, so filters 0 and 1 differ in min and mag alone.
    d.minFilter = d.magFilter = filter == 0 ? 0 : 1;
    d.mipFilter = filter == 2 ? 2 : 1;
    // Zero keeps the descriptor's own default; larger values are capped at 16, so a stored 255
    // becomes 16.
    if (settings.bytes[4] != 0)
        d.maxAnisotropy = std::min<uint32_t>(settings.bytes[4], 16);
    // Wrap 0 maps to 2, wrap 1 (the clamp of the default entry) to 0, and every other value to 3.
    auto address = [](int wrap) -> uint32_t { return wrap == 0 ? 2u : wrap == 1 ? 0u : 3u; };
    d.sAddressMode = address(settings.bytes[1]);
    d.tAddressMode = address(settings.bytes[2]);
    d.rAddressMode = address(settings.bytes[3]);
    std::shared_ptr<mtl::SamplerState> state = device->newSamplerStateWithDescriptor(d);
    if (state)
    {
        char label[64];
        snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i%i%i", filter, settings.bytes[1], settings.bytes[2], settings.bytes[3]);
        state->setLabel(label);
    }
    m_SamplerCache.emplace(settings, state);
    return state;
}

// Picks the format and level count, then finds or creates a texture of that shape and has
// WriteTextureLevels fill it. For array dimensions, depth carries the number of slices. A null
// source still gives the id a texture but writes nothing into it.
void MetalTextureBindings::UploadTexture(TextureID id, int dimension, int textureFormat, const uint8_t* source, size_t sourceSize, size_t sliceStride,
                                         int width, int height, int depth, int mipCount, bool sRGB)
{
    mtl::Device* device = GetMetalDeviceObject();
    if (device == nullptr || width <= 0 || height <= 0 || depth <= 0)
        return;
    // Starts out equal to the source format; a different value after the calls below means that
    // the data must be converted before upload.
    int uploadFormat = textureFormat;
    uint32_t pixelFormat = PixelFormatForTextureFormat(textureFormat, sRGB, &uploadFormat);
    // Compressed formats the device cannot sample are decoded on the CPU into RGBA32.
    if (IsCompressedFormatUnsupported(static_cast<TextureFormat>(textureFormat), GetActiveColorSpace()))
    {
        PrintUnsupportedFormatWarning(static_cast<TextureFormat>(textureFormat));
        pixelFormat = PixelFormatForTextureFormat(4, sRGB, &uploadFormat);
    }

    // Levels smaller than a block are dropped.
    int block = GetTextureFormatMinimumMipSize(static_cast<TextureFormat>(uploadFormat));
    // On these two dimensions both formats stop at 16 texels: a side of 256 with nine levels keeps
    // five, the last one 16 wide.
    if ((dimension == 4 || dimension == 6) && (uploadFormat == 32 || uploadFormat == 33))
        block = 16;
    // Number of levels from the block size down to 1, so all but one of them lie below a block. A
    // block of 4 gives 3 (4, 2, 1), and two levels are dropped.
    const int blockLevels = TexturesFullMipCount(std::max(1, block), std::max(1, block), 1);
    const int full = TexturesFullMipCount(width, height, dimension == 3 ? depth : 1);
    // With a block of 4, a 256 texture given nine levels keeps min(9, 9 - 2) = 7, ending at 4
    // texels. A count too small to subtract from, zero and negatives included, yields one level,
    // and a count that is too large is held to the full chain.
    const int mips = std::min(full, mipCount > blockLevels - 1 ? mipCount - (blockLevels - 1) : 1);

    MetalTextureEntry* entry = GetMetalTextureEntry(id);
    mtl::TextureDescriptor d;
    d.textureType = dimension == 3 ? mtl::TextureType3D : dimension == 4 ? mtl::TextureTypeCube : dimension == 5 ? mtl::TextureType2DArray : mtl::TextureType2D;
    d.width = (uint32_t)width;
    d.height = (uint32_t)height;
    d.depth = (dimension == 5 || dimension == 6) ? 1 : (uint32_t)depth;
    d.arrayLength = (dimension == 5 || dimension == 6) ? (uint32_t)depth : 1;
    d.pixelFormat = pixelFormat;
    d.mipmapLevelCount = (uint32_t)mips;
    d.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget | mtl::TextureUsagePixelFormatView;
    // A texture of the same shape that nothing else holds and no unfinished frame used is
    // written in place: a new one would cost its allocation and first touch of every page.
    const int32_t completed = GetMetalFrameNumbers().completedFrame.load(std::memory_order_acquire);
    // A use count of 1 rules out textures still held by a binding slot, a queued copy or the
    // reformat map. The frame test covers those no longer bound but read by a frame still in
    // flight; SetTexture stamps that frame. Dropping either test could change texels while they
    // are being read.
    if (entry != nullptr && entry->texture && !entry->tracked && entry->texture.use_count() == 1 && entry->lastUseFrame < completed)
    {
        const mtl::TextureDescriptor& old = entry->texture->Descriptor();
        if (old.textureType == d.textureType && old.pixelFormat == d.pixelFormat && old.width == d.width && old.height == d.height && old.depth == d.depth &&
            old.mipmapLevelCount == d.mipmapLevelCount && old.arrayLength == d.arrayLength && old.sampleCount == d.sampleCount && old.usage == d.usage &&
            old.storageMode == d.storageMode)
        {
            WriteTextureLevels(id, *entry->texture, dimension, textureFormat, uploadFormat, source, sourceSize, sliceStride, width, height, depth, mips);
            return;
        }
    }
    std::shared_ptr<mtl::Texture> texture = device->newTextureWithDescriptor(d);
    if (!texture)
    {
        // With the entry gone, later SetTexture calls for this id bind the default texture instead
        // of outdated contents.
        RemoveTexture(id);
        return;
    }

    if (entry != nullptr)
    {
        // Someone holds a raw pointer to the earlier texture. It can only be kept up to date by a
        // copy, and a copy needs the same type, levels, slices and size.
        if (entry->tracked && entry->texture)
        {
            const mtl::Texture& a = *entry->texture;
            const bool same = a.textureType() == texture->textureType() && a.mipmapLevelCount() == texture->mipmapLevelCount() &&
                              TexturesSliceCount(a) == TexturesSliceCount(*texture) && a.width() == texture->width() && a.height() == texture->height() &&
                              a.depth() == texture->depth();
            // Only queued here: the data reaches the new texture below, and
            // FlushPendingTextureCopies later copies it into the one handed out.
            if (same)
                m_PendingCopies.push_back({texture, id});
            else
            {
                ErrorString("You are reformatting texture, after you got pointer to it (through GetNativeTexturePtr).\nThe texture will be updated by creating "
                            "new Native Texture, and texture returned to you before will never be updated.\n");
                // Ends the tie to the old pointer, so the next GetNativeTexturePointer call hands
                // out the new texture and tracks that one.
                GetMetalReformatMap().Erase(id);
                entry->tracked = false;
            }
        }
        // Only the texture changes; the entry keeps its sampler settings, so SetTextureParams need
        // not be called again.
        entry->texture = texture;
    }
    else
        RegisterTexture(id, texture);
    WriteTextureLevels(id, *texture, dimension, textureFormat, uploadFormat, source, sourceSize, sliceStride, width, height, depth, mips);
}

// Walks slices, then levels, then depth layers, reading the source in that order. Errors return at
// once, leaving the parts already written in place.
void MetalTextureBindings::WriteTextureLevels(TextureID id, mtl::Texture& texture, int dimension, int textureFormat, int uploadFormat,
                                              const uint8_t* source, size_t sourceSize, size_t sliceStride, int width, int height, int depth, int mips)
{
    // Data: each slice holds its mip chain; converted level by level when the upload format differs.
    const TextureFormat src = static_cast<TextureFormat>(textureFormat);
    const TextureFormat up = static_cast<TextureFormat>(uploadFormat);
    const bool convert = uploadFormat != textureFormat;
    std::vector<uint8_t> temp;
    const uint32_t slices = TexturesSliceCount(texture);
    const uint8_t* end = source != nullptr ? source + sourceSize : nullptr;
    for (uint32_t s = 0; s < slices && source != nullptr; ++s)
    {
        // Each slice starts at its own multiple of the stride rather than where the previous one
        // stopped, because the source may hold small levels that were dropped from the texture.
        const uint8_t* p = source + s * sliceStride;
        for (int level = 0; level < mips; ++level)
        {
            const int lw = std::max(1, width >> level), lh = std::max(1, height >> level);
            // Only 3D textures lose depth per level: a depth of 8 gives 8, 4, 2, 1 layers. Array
            // slices are handled by the outer loop instead.
            const int ld = dimension == 3 ? std::max(1, depth >> level) : 1;
            const size_t srcLevelBytes = (size_t)CalculateImageSize(lw, lh, src);
            const size_t upRow = (size_t)ComputeTextureRowBytes(lw, up);
            const size_t upImage = (size_t)CalculateImageSize(lw, lh, up);
            for (int j = 0; j < ld; ++j)
            {
                // Tested for every layer before it is read, so data that is too short ends the
                // upload instead of being read past its end.
                if (p + srcLevelBytes > end)
                {
                    ErrorStringFormat("Metal: texture %u upload data ends before slice %u level %d", id, s, level);
                    return;
                }
                const uint8_t* bytes = p;
                size_t rowBytes = upRow;
                if (convert && IsCompressedTextureFormat(src))
                {
                    // Decoded into whole blocks; the level's part of them is uploaded.
                    const int block = (int)std::max<uint32_t>(1, PixelFormatBlockWidth(PixelFormatForTextureFormat(textureFormat, false)));
                    // Rounds up to whole blocks: with a block of 4, a level 6 wide and 2 high
                    // decodes into 8 by 4. The row stride is then that of 8 texels, although only
                    // 6 of each row are uploaded.
                    const int dw = (lw + block - 1) / block * block, dh = (lh + block - 1) / block * block;
                    rowBytes = (size_t)ComputeTextureRowBytes(dw, up);
                    temp.assign(rowBytes * dh, 0);
                    if (!DecompressImage(src, up, lw, lh, p, dw, dh, temp.data()))
                    {
                        ErrorStringFormat("Metal: texture %u: format %d cannot be decoded", id, textureFormat);
                        return;
                    }
                    bytes = temp.data();
                }
                else if (convert)
                {
                    temp.assign(upImage + GetImageTailPaddingBytes(), 0);
                    ImageRef dst(lw, lh, (int)upRow, up, temp.data());
                    // ImageRef takes a pointer to mutable data, hence the cast; this image is only
                    // the source of the blit.
                    ImageRef from(lw, lh, ComputeTextureRowBytes(lw, src), src, const_cast<uint8_t*>(p));
                    dst.BlitFrom(from);
                    bytes = temp.data();
                }
                // Writes one depth layer at a time, with j as the z origin, so temp never has to
                // hold more than one converted layer.
                texture.replaceRegion(mtl::Region{{0, 0, (uint32_t)j}, {(uint32_t)lw, (uint32_t)lh, 1}}, (uint32_t)level, s, bytes, rowBytes,
                                      rowBytes * (size_t)lh);
                // Advances by the source size, not the upload size, since the two differ when the
                // data is converted.
                p += srcLevelBytes;
            }
        }
    }
}

// Writes a rectangle of one level straight into the current texture. The bytes are passed on
// unconverted, with textureFormat used only to work out their size, and rows must be tightly
// packed. Returns false if there is no texture or the arguments do not fit.
bool MetalTextureBindings::UploadTextureSubData2D(TextureID id, const void* data, size_t dataSize, int mip, int x, int y, int width, int height,
                                                  int textureFormat)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(id);
    if (entry == nullptr || !entry->texture)
        return false;
    mtl::Texture& t = *entry->texture;
    const int bpp = (int)GetTextureFormatBlockBytes(static_cast<TextureFormat>(textureFormat));
    // The level is checked first because LevelWidth and LevelHeight are asked about it. The sums
    // are done in 64 bits so that a large x plus width cannot wrap round and pass.
    if (mip < 0 || (uint32_t)mip >= t.mipmapLevelCount() || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        (int64_t)x + width > (int64_t)t.LevelWidth((uint32_t)mip) || (int64_t)y + height > (int64_t)t.LevelHeight((uint32_t)mip))
    {
        ErrorStringFormat("UploadTextureSubData2D: rectangle (%i, %i, %i, %i) outside mip %i of texture %u", x, y, width, height, mip, id);
        return false;
    }
    // A 16 by 8 rectangle at 4 bytes per texel needs 512 bytes. The product is taken in 64 bits,
    // as it could overflow an int.
    if (bpp == 0 || data == nullptr || dataSize < (uint64_t)width * (uint64_t)height * (uint64_t)bpp)
    {
        ErrorStringFormat("UploadTextureSubData2D: %zu bytes of format %i do not cover a %ix%i rectangle", dataSize, textureFormat, width, height);
        return false;
    }
    return t.replaceRegion(mtl::MakeRegion2D((uint32_t)x, (uint32_t)y, (uint32_t)width, (uint32_t)height), (uint32_t)mip, data, (size_t)width * bpp);
}

// Changes only the stored settings; a sampler already bound stays in use until SetTexture is
// called again for the id. Settings given before the id has an entry are dropped, so an upload or
// registration must come first.
void MetalTextureBindings::SetTextureParams(TextureID id, const GfxTextureSamplingParams& params)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(id);
    if (entry == nullptr)
        return;
    entry->sampler.bytes[0] = (uint8_t)params.filterMode;
    entry->sampler.bytes[1] = (uint8_t)params.wrapU;
    entry->sampler.bytes[2] = (uint8_t)params.wrapV;
    entry->sampler.bytes[3] = (uint8_t)params.wrapW;
    // Clamped to what a byte can hold, so 300 is stored as 255 rather than wrapping to 44.
    entry->sampler.bytes[4] = (uint8_t)std::min(255, std::max(0, params.anisoLevel));
    // Only the lowest bit follows compareMode; the other bits of this byte are preserved.
    entry->sampler.bytes[5] = params.compareMode != 0 ? (entry->sampler.bytes[5] | 1) : (entry->sampler.bytes[5] & ~1);
}

// The first call puts the current texture in the reformat map and marks the entry as tracked,
// which also stops uploads from writing in place. The map's share keeps the returned pointer valid
// until the id is removed or reformatted.
void* MetalTextureBindings::GetNativeTexturePointer(TextureID id)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(id);
    if (entry == nullptr)
        return nullptr;
    // Returns the texture first handed out, not entry->texture, which an upload may have replaced
    // since; callers thus see one stable pointer.
    if (entry->tracked)
        return GetMetalReformatMap().Get(id).get();
    entry->tracked = true;
    GetMetalReformatMap().Insert(id, entry->texture);
    return entry->texture.get();
}

// Records a texture and its sampler for a stage without touching an encoder. Negative or too large
// indices skip that half of the binding. False is returned only for id 0 without an entry, which
// leaves the slots as they were.
bool MetalTextureBindings::SetTexture(int stage, int textureIndex, int samplerIndex, TextureID id)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(id);
    if (entry == nullptr)
    {
        if (id == 0)
            return false;
        DefaultEntry();
        entry = &m_Default;
    }
    // Stamped even when the slot already holds this texture, because UploadTexture relies on it to
    // decide whether writing in place may disturb a frame.
    entry->lastUseFrame = GetMetalFrameNumbers().frameCounter.load(std::memory_order_acquire);
    if (stage < 0 || stage > 2)
        return true;
    // Slots that already hold the texture are not marked, which keeps the range sent by
    // ApplyBindings small.
    if (textureIndex >= 0 && textureIndex < kMetalTextureSlots && m_Textures[stage][textureIndex] != entry->texture)
    {
        m_Textures[stage][textureIndex] = entry->texture;
        m_TextureRanges[stage].Mark(textureIndex);
    }
    if (samplerIndex >= 0 && samplerIndex < kMetalSamplerSlots)
    {
        // Equal settings are not enough: after ResetStage the settings are still there but the
        // sampler is null, so it must be fetched again.
        if (!(m_SamplerSettings[stage][samplerIndex] == entry->sampler && m_Samplers[stage][samplerIndex]))
        {
            m_SamplerSettings[stage][samplerIndex] = entry->sampler;
            m_Samplers[stage][samplerIndex] = GetSampler(entry->sampler);
            m_SamplerRanges[stage].Mark(samplerIndex);
        }
    }
    return true;
}

// Sends recorded slots to the encoder: those changed since the last apply, or with all set, every
// slot in the bound range. Kind picks the calls, 2 for fragment, 1 for vertex and anything else
// for compute, and the encoder must be of the matching type because the casts are unchecked.
void MetalTextureBindings::ApplyBindings(int stage, int kind, mtl::CommandEncoder* encoder, bool all)
{
    if (encoder == nullptr || stage < 0 || stage > 2)
        return;
    const bool nvidia = GetGraphicsCaps().metal.vendorNVIDIA;
    auto span = [all](const MetalBindingRange& r, int& first, int& count) {
        first = all ? r.firstBound : r.firstChanged;
        const int last = all ? r.lastBound : r.lastChanged;
        // Both ends are included, so slots 2 to 5 give a count of 4; a first slot of -1 marks an
        // empty range and gives 0.
        count = first < 0 ? 0 : last - first + 1;
    };
    int first, count;
    span(m_TextureRanges[stage], first, count);
    if (count > 0)
    {
        const std::shared_ptr<mtl::Texture>* t = &m_Textures[stage][first];
        if (kind == 2)
        {
            auto* e = static_cast<mtl::RenderCommandEncoder*>(encoder);
            count == 1 ? e->setFragmentTexture(*t, first) : e->setFragmentTextures(t, first, count);
        }
        else if (kind == 1)
        {
            auto* e = static_cast<mtl::RenderCommandEncoder*>(encoder);
            count == 1 ? e->setVertexTexture(*t, first) : e->setVertexTextures(t, first, count);
        }
        else
        {
            auto* e = static_cast<mtl::ComputeCommandEncoder*>(encoder);
            count == 1 ? e->setTexture(*t, first) : e->setTextures(t, first, count);
        }
    }
    span(m_SamplerRanges[stage], first, count);
    if (count > 0)
    {
        const std::shared_ptr<mtl::SamplerState>* s = &m_Samplers[stage][first];
        // The loop runs once when a single call covers the range, and count times otherwise. On
        // NVIDIA, three samplers starting at slot 2 take three calls, for slots 2, 3 and 4.
        const bool oneByOne = count == 1 || nvidia;
        for (int i = 0; i < (oneByOne ? count : 1); ++i)
        {
            if (kind == 2)
            {
                auto* e = static_cast<mtl::RenderCommandEncoder*>(encoder);
                oneByOne ? e->setFragmentSamplerState(s[i], first + i) : e->setFragmentSamplerStates(s, first, count);
            }
            else if (kind == 1)
            {
                auto* e = static_cast<mtl::RenderCommandEncoder*>(encoder);
                oneByOne ? e->setVertexSamplerState(s[i], first + i) : e->setVertexSamplerStates(s, first, count);
            }
            else
            {
                auto* e = static_cast<mtl::ComputeCommandEncoder*>(encoder);
                oneByOne ? e->setSamplerState(s[i], first + i) : e->setSamplerStates(s, first, count);
            }
        }
    }
    // Changes count as delivered only when the stage went to its own kind of encoder. Sending
    // stage 1 or 2 to a compute encoder leaves them pending for the render encoder. The bound
    // range is kept for later calls with all set.
    if (kind == stage)
    {
        m_TextureRanges[stage].firstChanged = -1;
        m_TextureRanges[stage].lastChanged = 0;
        m_SamplerRanges[stage].firstChanged = -1;
        m_SamplerRanges[stage].lastChanged = 0;
    }
}

// A Metal encoder starts with no resources bound, so a new one needs the whole bound range and not
// just the latest changes.
void MetalTextureBindings::ApplyAllRenderBindings(mtl::RenderCommandEncoder* encoder)
{
    ApplyBindings(1, 1, encoder, true);
    ApplyBindings(2, 2, encoder, true);
}

// Stage selects whose recorded slots are used; kind 0 sends them through compute calls whichever
// stage that is.
void MetalTextureBindings::ApplyComputeBindings(mtl::ComputeCommandEncoder* encoder, int stage) { ApplyBindings(stage, 0, encoder, true); }

// Copies replaced contents into the textures whose pointers were handed out, so that holders of
// those pointers see the new data. The upload into the source texture has already happened on the
// CPU by then.
void MetalTextureBindings::FlushPendingTextureCopies(MetalContext& context)
{
    if (m_PendingCopies.empty())
        return;
    std::shared_ptr<mtl::BlitCommandEncoder> blit = context.GetBlitEncoder();
    // The queue is kept when no encoder is available, so the copies are tried again on the next
    // call.
    if (!blit)
        return;
    for (const PendingCopy& c : m_PendingCopies)
    {
        std::shared_ptr<mtl::Texture> handed = GetMetalReformatMap().Get(c.id);
        const MetalTextureEntry* entry = GetMetalTextureEntry(c.id);
        // Skips ids removed or reformatted since, and copies overtaken by a newer upload: after
        // two uploads of one id only the second still matches the entry.
        if (!handed || !c.texture || entry == nullptr || entry->texture != c.texture)
            continue;
        // UploadTexture queued the copy only after comparing shapes, so slice and level counts
        // taken from the handed texture also hold for the source.
        const uint32_t slices = TexturesSliceCount(*handed);
        for (uint32_t s = 0; s < slices; ++s)
            for (uint32_t level = 0; level < handed->mipmapLevelCount(); ++level)
                blit->copyFromTexture(c.texture, s, level, mtl::Origin{}, mtl::Size{handed->LevelWidth(level), handed->LevelHeight(level), handed->LevelDepth(level)},
                                      handed, s, level, mtl::Origin{});
    }
    blit->endEncoding();
    m_PendingCopies.clear();
}

// ---- Device entry points -------------------------------------------------------------------------

namespace
{
// The interface's upload formats (RGBA32, R8, RGBAHalf) as texture formats.
int TexturesUploadToTextureFormat(int format)
{
    static const int kFormats[] = {4, 63, 17};
    return format >= 0 && format <= 2 ? kFormats[format] : -1;
}
// Logs and returns -1 for an unknown format; callers test for a negative value and stop before
// touching the texture.
int TexturesFormatOrError(const char* what, int format, TextureID id)
{
    const int tf = TexturesUploadToTextureFormat(format);
    if (tf < 0)
        ErrorStringFormat("%s: unknown format %i for texture %u", what, format, id);
    return tf;
}
}

void GfxDeviceMetal::UploadTexture2D(TextureID texture, const void* data, size_t dataSize, int width, int height, int format, int mipCount)
{
    const int tf = TexturesFormatOrError("UploadTexture2D", format, texture);
    if (tf < 0 || width <= 0 || height <= 0)
        return;
    // The slice stride is 0 because a 2D texture has one slice, which starts at the beginning of
    // the data.
    m_TextureBindings->UploadTexture(texture, 2, tf, static_cast<const uint8_t*>(data), dataSize, 0, width, height, 1, mipCount, false);
    GfxDevice::UploadTexture2D(texture, data, dataSize, width, height, format, mipCount);
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const void* data, size_t dataSize, int mip, int x, int y, int width, int height, int format)
{
    const int tf = TexturesFormatOrError("UploadTextureSubData2D", format, texture);
    if (tf < 0)
        return;
    m_TextureBindings->UploadTextureSubData2D(texture, data, dataSize, mip, x, y, width, height, tf);
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, GfxBytes data, int faceDataSize, int size, int format, int mipCount, uint32_t)
{
    const int tf = TexturesFormatOrError("UploadTextureCube", format, texture);
    // A negative face size would turn into a huge offset when cast to size_t, so it is refused
    // here.
    if (tf < 0 || faceDataSize < 0)
        return;
    m_TextureBindings->UploadTexture(texture, 4, tf, static_cast<const uint8_t*>(data.data), data.size, (size_t)faceDataSize, size, size, 1, mipCount, false);
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, GfxBytes data, int width, int height, int depth, int format, int mipCount, uint32_t)
{
    const int tf = TexturesFormatOrError("UploadTexture3D", format, texture);
    if (tf < 0)
        return;
    // The depth layers follow each other within every level, so no slice stride is needed;
    // UploadTexture checks the dimensions.
    m_TextureBindings->UploadTexture(texture, 3, tf, static_cast<const uint8_t*>(data.data), data.size, 0, width, height, depth, mipCount, false);
}

void GfxDeviceMetal::UploadTexture2DArray(TextureID texture, GfxBytes data, int width, int height, int sliceCount, int format, int mipCount, uint32_t)
{
    const int tf = TexturesFormatOrError("UploadTexture2DArray", format, texture);
    if (tf < 0 || width <= 0 || height <= 0)
        return;
    // The stride covers the whole mip chain of one slice in the source format, including levels
    // the upload may drop. Width and height are checked above because they enter this calculation
    // before UploadTexture can test them.
    const size_t sliceSize = (size_t)CalculateImageMipMapSize(width, height, static_cast<TextureFormat>(tf), std::max(1, mipCount));
    m_TextureBindings->UploadTexture(texture, 5, tf, static_cast<const uint8_t*>(data.data), data.size, sliceSize, width, height, sliceCount, mipCount, false);
}

void GfxDeviceMetal::UploadTextureCubeArray(TextureID texture, GfxBytes data, int size, int cubeCount, int format, int mipCount, uint32_t)
{
    const int tf = TexturesFormatOrError("UploadTextureCubeArray", format, texture);
    if (tf < 0 || size <= 0)
        return;
    const size_t faceSize = (size_t)CalculateImageMipMapSize(size, size, static_cast<TextureFormat>(tf), std::max(1, mipCount));
    m_TextureBindings->UploadTexture(texture, 6, tf, static_cast<const uint8_t*>(data.data), data.size, faceSize, size, size, cubeCount, mipCount, false);
}

void GfxDeviceMetal::DeleteTexture(TextureID texture) { RemoveTexture(texture); }

// Records every binding first and applies once, so several changed slots can go out in one call.
void GfxDeviceMetalBase::SetTextures(int stage, std::span<const GfxTextureParam> textures)
{
    for (const GfxTextureParam& t : textures)
        m_TextureBindings->SetTexture(stage, (int)t.bindIndex, (int)t.samplerIndex, t.textureID);
    // Without a render encoder the changes stay marked in the ranges and go out with a later
    // apply. Stage 0 is not sent here; ApplyComputeBindings handles it.
    if (m_Context.renderEncoder && (stage == 1 || stage == 2))
        m_TextureBindings->ApplyBindings(stage, stage, m_Context.renderEncoder.get(), false);
}

void GfxDeviceMetal::SetTextureParams(TextureID texture, const GfxTextureSamplingParams& params) { m_TextureBindings->SetTextureParams(texture, params); }

void* GfxDeviceMetalBase::GetNativeTexturePointer(TextureID texture) { return m_TextureBindings->GetNativeTexturePointer(texture); }

void GfxDeviceMetalBase::RegisterNativeTexture(TextureID texture, void* nativeTexture, int)
{
    // The native object is a texture of this layer; its owner keeps it alive, the table shares it.
    auto* t = static_cast<mtl::Texture*>(nativeTexture);
    // The empty deleter means that dropping the last share does not destroy the object, so its
    // owner must keep it alive until the id is unregistered or replaced. A null pointer still
    // leaves an entry, but one without a texture.
    RegisterTexture(texture, t != nullptr ? std::shared_ptr<mtl::Texture>(t, [](mtl::Texture*) {}) : nullptr);
}

void GfxDeviceMetalBase::UnregisterNativeTexture(TextureID texture) { RemoveTexture(texture); }

// Describes the texture to the plugin, lets it supply pixels in the begin call, uploads them to
// level 0 and then signals the end. Without a callback, parameters or a texture, neither event is
// sent.
void GfxDeviceMetalBase::InvokePluginTextureUpdate(GfxPluginEventDataCallback callback, void* parameters)
{
    auto* params = static_cast<MetalTextureUpdateParams*>(parameters);
    if (callback == nullptr || params == nullptr)
        return;
    MetalTextureEntry* entry = GetMetalTextureEntry(params->textureID);
    if (entry == nullptr || !entry->texture)
        return;
    const mtl::Texture& t = *entry->texture;
    params->format = (uint32_t)ReadbackFormatForPixelFormat(t.pixelFormat());
    params->width = t.width();
    params->height = t.height();
    params->bytesPerPixel = GetTextureFormatBlockBytes(static_cast<TextureFormat>(params->format));
    // Cleared first, so a plugin that sets nothing causes no upload instead of reusing a pointer
    // from an earlier update.
    params->data = nullptr;
    callback(kMetalPluginTextureUpdateBegin, params);
    // Sizes are read from params again after the callback, so changes the plugin makes to them
    // take effect; UploadTextureSubData2D checks the rectangle against the texture.
    if (params->data != nullptr)
        m_TextureBindings->UploadTextureSubData2D(params->textureID, params->data, (size_t)params->width * params->height * params->bytesPerPixel, 0, 0, 0,
                                                  (int)params->width, (int)params->height, (int)params->format);
    // Sent even when there was no data or the upload was refused, so each begin event is paired
    // with an end and the data pointer is no longer used after it.
    callback(kMetalPluginTextureUpdateEnd, params);
}
