#pragma once

// The engine textures realtime GI writes into: the per-atlas texture sets, the binding of a
// system's outputs to its rectangle of them, and the choice of the irradiance format.

#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <utility>
#include <vector>

class EnlightenSceneMapping;
class Texture2D;
namespace Geo { class GeoRGBXTexture; }

enum GISystemTextureKind
{
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4
};

// Entry 0: the irradiance TextureFormat (22 RGB9e5 or 4 RGBA32 holding RGBM); entry 1: the
// directionality format (always 4).
int GetGIOutputFormat(int index);
// Entry 0 from the device: RGB9e5 when graphics format 73 can be sampled.
void SelectGIOutputFormat();
bool IsRGB9e5IrradianceFormat();
// The kit's output format for the irradiance entry: 5 for RGB9e5, 6 for RGBM.
uint32_t GetGIKitIrradianceFormat();

// A hidden, linear, clamped texture of one mip level, zero-filled and uploaded; null when it
// cannot be made.
Texture2D* BuildSystemTexture(int width, int height, int kind);

// The atlas texture sets of the runtime, keyed by atlas hash.
class GIAtlasTextureSets
{
public:
    ~GIAtlasTextureSets();
    AtlasTextureSet* Find(const Hash128& atlasHash) const;
    AtlasTextureSet* FindOrCreate(const Hash128& atlasHash, bool& created);
    // Releases and frees every set without users; returns how many went.
    int CollectUnused();
    size_t Count() const { return m_Sets.size(); }
    template<class F> void ForEach(F&& f)
    {
        for (auto& entry : m_Sets)
            f(*entry.second);
    }
private:
    std::vector<std::pair<Hash128, AtlasTextureSet*> > m_Sets;
};

// Binds output 0 (irradiance) or 1 (directionality) of the system with this input-system hash:
// the atlas texture of the slot is made when missing, for output 1 the system's RGBX picture is
// copied into slot 2, and the pointer to the system's rectangle is returned. The system's
// output is systemWidth x systemHeight texels. Null (and the target's set cleared) when the
// system or its atlas is not in the mapping; null with an error when the atlas side is above
// the texture limit or the rectangle leaves the atlas.
uint8_t* BindSystemOutput(GIAtlasTextureSets& sets, const Hash128& inputSystemHash, AtlasedSystem* target, int outputIndex,
    const EnlightenSceneMapping& mapping, int systemWidth, int systemHeight, const Geo::GeoRGBXTexture* picture);

// The atlas width in bytes for output index's format; 0 when the system is not in the mapping.
int GetAtlasRowStride(const Hash128& inputSystemHash, int outputIndex, const EnlightenSceneMapping& mapping);

// Destroys the set's textures, or refuses (error) while it has users.
void ReleaseAtlasTextureSet(AtlasTextureSet* set);
