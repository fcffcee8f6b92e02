/*
 * Keeps one set of textures for each realtime GI atlas and gives out the memory address where a
 * system's output belongs in it. BindSystemOutput looks the system up in the mapping, checks its
 * rectangle, finds or creates the atlas's set, makes missing textures and returns the address;
 * GetAtlasRowStride gives the step from one row to the next. Textures are held by instance id, and
 * a lookup that yields no texture leads to a new one. The irradiance format is shared state read
 * when a texture is built, so SelectGIOutputFormat should run before the first bind.
 */
#include "Runtime/GI/Enlighten/GIRuntimeTextures.h"

#include "Platform/Enlighten/GeoStructures.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    // Entry 0 is rewritten by SelectGIOutputFormat; entry 1 stays RGBA32.
    int gGIOutputFormats[2] = {(int)TextureFormat::RGB9e5, (int)TextureFormat::RGBA32};
    constexpr int kGITextureHideFlags = 61;

    Texture2D* GILiveTexture(uint32_t id)
    {
        // The cast also gives null when the id belongs to an object of another type, so callers
        // treat that like a missing texture.
        return id == 0 ? nullptr : dynamic_cast<Texture2D*>(Object::IDToPointer((InstanceID)id));
    }

    uint8_t* GITexturePixels(Texture2D* texture)
    {
        // Unsharing comes before the data is fetched, so that writes through the returned pointer
        // go to this texture's own copy.
        texture->UnshareTextureData();
        SharedTextureData* data = texture->GetSharedTextureData();
        return data != nullptr ? data->GetImageData(0) : nullptr;
    }

    // Both output formats are four bytes a texel.
    constexpr int kGIBytesPerTexel = 4;
}

int GetGIOutputFormat(int index)
{
    return index == 1 ? gGIOutputFormats[1] : gGIOutputFormats[0];
}

void SelectGIOutputFormat()
{
    const bool shared = GetGraphicsCaps().IsFormatSupported((int)GraphicsFormat::RGB9E5_UFloatPack32, kFormatUsageSample);
    // Without sampling support for the shared-exponent format, irradiance is stored as RGBM in
    // RGBA32. Textures built earlier keep their old format, as nothing here rebuilds them.
    gGIOutputFormats[0] = shared ? (int)TextureFormat::RGB9e5 : (int)TextureFormat::RGBA32;
    LightmapSettings::SetRealtimeGIOutputFormat(gGIOutputFormats[0]);
}

bool IsRGB9e5IrradianceFormat()
{
    return gGIOutputFormats[0] == (int)TextureFormat::RGB9e5;
}

uint32_t GetGIKitIrradianceFormat()
{
    return IsRGB9e5IrradianceFormat() ? Enlighten::kOutputFormatRGB9E5 : Enlighten::kOutputFormatRGBM;
}

Texture2D* BuildSystemTexture(int width, int height, int kind)
{
    const bool irradiance = kind == kGITextureIrradiance;
    const char* suffix = irradiance ? (IsRGB9e5IrradianceFormat() ? " Irradiance RGB9e5" : " Irradiance RGBM") : " Realtime Directionality";
    char name[96];
    snprintf(name, sizeof(name), "Zolva GI (%dx%d)%s", width, height, suffix);
    // The format has to agree with GetGIKitIrradianceFormat, which tells the kit how to encode
    // what it writes into these pixels. Both derive from entry 0.
    const TextureFormat format = irradiance ? (TextureFormat)GetGIOutputFormat(0) : TextureFormat::RGBA32;

    Texture2D* texture = CreateTexture2DObject(kAwakeFromLoadDefault, kMemGI);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kGITextureHideFlags);
    if (!texture->InitTexture(width, height, format, 0, 1, 1))
    {
        // The object exists even though its storage could not be made, so it has to be destroyed
        // before returning null.
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    texture->SetWrapMode(1);
    texture->SetStoredColorSpace(0);
    uint8_t* pixels = GITexturePixels(texture);
    // Cleared so that texels no system has written yet read as zero. The product is taken in
    // size_t, since large sides could overflow an int.
    if (pixels != nullptr)
        std::memset(pixels, 0, (size_t)width * (size_t)height * kGIBytesPerTexel);
    texture->UploadTexture();
    return texture;
}

GIAtlasTextureSets::~GIAtlasTextureSets()
{
    for (auto& entry : m_Sets)
    {
        ReleaseAtlasTextureSet(entry.second);
        ZOLVA_DELETE(entry.second, kMemGI);
    }
}

// A linear search in order of creation. The pointer stays valid when the vector grows, because the
// sets are allocated one by one, and until CollectUnused or the destructor deletes the set.
AtlasTextureSet* GIAtlasTextureSets::Find(const Hash128& atlasHash) const
{
    for (const auto& entry : m_Sets)
        if (entry.first == atlasHash)
            return entry.second;
    return nullptr;
}

AtlasTextureSet* GIAtlasTextureSets::FindOrCreate(const Hash128& atlasHash, bool& created)
{
    created = false;
    if (AtlasTextureSet* set = Find(atlasHash))
        return set;
    AtlasTextureSet* set = ZOLVA_NEW(AtlasTextureSet, kMemGI)();
    m_Sets.push_back(std::make_pair(atlasHash, set));
    created = true;
    return set;
}

int GIAtlasTextureSets::CollectUnused()
{
    int collected = 0;
    for (size_t i = 0; i < m_Sets.size();)
    {
        AtlasTextureSet* set = m_Sets[i].second;
        // Both counts must be zero: users also blocks ReleaseAtlasTextureSet, while referenceCount
        // is tested only here.
        if (set->users.load() == 0 && set->referenceCount.load() == 0)
        {
            ReleaseAtlasTextureSet(set);
            ZOLVA_DELETE(set, kMemGI);
            // The next entry moves into index i, so i is not advanced. If entry 1 of three goes,
            // the old entry 2 is looked at next as entry 1.
            m_Sets.erase(m_Sets.begin() + (std::ptrdiff_t)i);
            ++collected;
        }
        else
            ++i;
    }
    return collected;
}

uint8_t* BindSystemOutput(GIAtlasTextureSets& sets, const Hash128& inputSystemHash, AtlasedSystem* target, int outputIndex,
    const EnlightenSceneMapping& mapping, int systemWidth, int systemHeight, const Geo::GeoRGBXTexture* picture)
{
    const EnlightenSystemInformation* system = mapping.GetSystemInformation(inputSystemHash);
    const EnlightenSystemAtlasInformation* atlas = system != nullptr ? mapping.GetAtlasOfSystem(system) : nullptr;
    if (atlas == nullptr)
    {
        if (target != nullptr)
            target->SetAtlasSet(nullptr);
        return nullptr;
    }
    const int side = atlas->atlasSize;
    // The kit writes the whole rectangle in place: an atlas the texture cannot hold, or a
    // rectangle past its edges, would have it write outside the pixel memory.
    if (side <= 0 || side > kMaxTextureDimension)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Realtime GI atlas side %d is outside 1..%d; its systems get no output.", side,
            kMaxTextureDimension);
        if (target != nullptr)
            target->SetAtlasSet(nullptr);
        return nullptr;
    }
    // The sums are taken in 64 bits so that a large offset cannot wrap round and pass. With side
    // 512 and offset 480, a width of 32 ends exactly at 512 and is accepted, while 33 is refused.
    if (systemWidth < 0 || systemHeight < 0 || system->atlasOffsetX < 0 || system->atlasOffsetY < 0 ||
        (int64_t)system->atlasOffsetX + systemWidth > side || (int64_t)system->atlasOffsetY + systemHeight > side)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Realtime GI system rectangle (%d, %d) %dx%d leaves its %dx%d atlas; the system gets no output.",
            system->atlasOffsetX, system->atlasOffsetY, systemWidth, systemHeight, side, side);
        if (target != nullptr)
            target->SetAtlasSet(nullptr);
        return nullptr;
    }

    bool created = false;
    AtlasTextureSet* set = sets.FindOrCreate(atlas->atlasHash, created);
    // Counted before any texture is touched: from here on CollectUnused passes the set over and
    // ReleaseAtlasTextureSet refuses it.
    set->users.fetch_add(1, std::memory_order_acq_rel);

    const int slot = outputIndex == 1 ? 1 : 0;
    // Reached on the first bind of the slot, and again if its texture has since been destroyed
    // elsewhere. The new texture holds only zeros, hence valid is cleared.
    if (GILiveTexture(set->textureIds[slot]) == nullptr)
    {
        Texture2D* texture = BuildSystemTexture(side, side, slot == 0 ? kGITextureIrradiance : kGITextureDirectionality);
        set->textureIds[slot] = texture != nullptr ? (uint32_t)texture->GetInstanceID() : 0;
        set->dirty[slot].store(1);
        set->valid[slot].store(0);
    }
    if (outputIndex == 1)
    {
        Texture2D* pictures = GILiveTexture(set->textureIds[2]);
        if (pictures == nullptr)
        {
            pictures = BuildSystemTexture(side, side, kGITextureDirectionality);
            set->textureIds[2] = pictures != nullptr ? (uint32_t)pictures->GetInstanceID() : 0;
        }
        uint8_t* pixels = pictures != nullptr ? GITexturePixels(pictures) : nullptr;
        if (pixels != nullptr && picture != nullptr && picture->GetTexels() != nullptr)
        {
            // Clipped to the atlas: a picture larger than its rectangle never writes past the edge.
            const int width = std::min((int)picture->GetWidth(), side - system->atlasOffsetX);
            // Only the copied width is clipped; source rows still advance by the picture's full
            // width. At offset 480 in a 512 atlas, a picture 40 texels wide gives 32 texels a row.
            const int height = std::min((int)picture->GetHeight(), side - system->atlasOffsetY);
            for (int y = 0; y < height; ++y)
                std::memcpy(pixels + ((size_t)(system->atlasOffsetY + y) * (size_t)side + (size_t)system->atlasOffsetX) * kGIBytesPerTexel,
                    picture->GetTexels() + (size_t)y * picture->GetWidth(), (size_t)width * kGIBytesPerTexel);
        }
        set->dirty[2].store(1);
        set->valid[2].store(1);
    }
    if (target != nullptr)
        target->SetAtlasSet(set);

    Texture2D* texture = GILiveTexture(set->textureIds[slot]);
    uint8_t* pixels = texture != nullptr ? GITexturePixels(texture) : nullptr;
    if (pixels == nullptr)
        return nullptr;
    // Rows above the rectangle, then texels to its left. With side 512 and offset (16, 8) this is
    // 8 * 512 * 4 + 16 * 4 = 16448 bytes into the texture.
    return pixels + (size_t)system->atlasOffsetY * (size_t)side * kGIBytesPerTexel + (size_t)system->atlasOffsetX * kGIBytesPerTexel;
}

int GetAtlasRowStride(const Hash128& inputSystemHash, int outputIndex, const EnlightenSceneMapping& mapping)
{
    const EnlightenSystemAtlasInformation* atlas = mapping.GetAtlasOfInputSystem(inputSystemHash);
    if (atlas == nullptr)
        return 0;
    (void)outputIndex;   // both formats are four bytes a texel
    // The step covers the whole atlas row, not the system's width, because neighbouring systems
    // share the row. A side of 512 gives 2048 bytes.
    return atlas->atlasSize * kGIBytesPerTexel;
}

void ReleaseAtlasTextureSet(AtlasTextureSet* set)
{
    if (set == nullptr)
        return;
    // On refusal the ids are kept, so the set stays usable.
    if (set->users.load() > 0)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (uint32_t& id : set->textureIds)
    {
        if (Texture2D* texture = GILiveTexture(id))
            DestroySingleObject(texture);
        // Cleared even when the texture was already gone, so that a later bind makes a new one.
        // The set itself is not freed here; that is left to its owner.
        id = 0;
    }
}
