/*
 * Reduces a material to one hash that can be compared to see whether its GI inputs changed. Each
 * saved texture slot, float and colour gets a hash of its own, these are sorted and hashed
 * together, and the material-wide values follow in a fixed order. The one-argument overload fills
 * in the active settings and hands over to the full one.
 */
#include "Runtime/GI/GIMaterialHash.h"

#include "Runtime/GI/GIImageProcessing.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // Hashes the text of the name, so the result does not depend on the number the name was given.
    // An id without a name adds nothing.
    void HashGIPropertyName(Hash128& hash, int32_t id)
    {
        FastPropertyName name;
        name.index = id;
        const char* text = name.GetName();
        if (text != nullptr)
            hash.Append(text, std::strlen(text));
    }
}

Hash128 HashMaterialForGI(const Material* material, float albedoBoost, int colorSpace)
{
    if (material == nullptr)
        return Hash128();
    const ZolvaPropertySheet& saved = material->GetSavedProperties();
    std::vector<Hash128> entries;
    std::vector<ZolvaPropertySheet::SortedTexEnv> textures;
    std::vector<ZolvaPropertySheet::SortedFloat> floats;
    std::vector<ZolvaPropertySheet::SortedColor> colors;
    saved.GetSortedTexEnvs(textures);
    saved.GetSortedFloats(floats);
    saved.GetSortedColors(colors);
    for (const ZolvaPropertySheet::SortedTexEnv& t : textures)
    {
        Hash128 h;
        HashGIPropertyName(h, t.name);
        const float scale[2] = {t.scaleX, t.scaleY}, offset[2] = {t.offsetX, t.offsetY};
        h.Append(scale, sizeof(scale));
        h.Append(offset, sizeof(offset));
        // A slot whose texture is not found still gets an entry, from its name, scale and offset
        // alone.
        if (const Texture* texture = PPtr<Texture>(t.texture).Get())
        {
            const TextureSettings& s = texture->GetSettings();
            const int32_t modes[4] = {s.m_WrapU, s.m_WrapV, s.m_WrapW, s.m_FilterMode};
            h.Append(modes, sizeof(modes));
        }
        entries.push_back(h);
    }
    for (const ZolvaPropertySheet::SortedFloat& f : floats)
    {
        Hash128 h;
        HashGIPropertyName(h, f.name);
        h.Append(&f.value, sizeof(f.value));
        entries.push_back(h);
    }
    for (const ZolvaPropertySheet::SortedColor& c : colors)
    {
        Hash128 h;
        HashGIPropertyName(h, c.name);
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        h.Append(rgba, sizeof(rgba));
        entries.push_back(h);
    }
    // Sorting the finished hashes makes the result independent of the order in which the
    // properties were collected.
    std::sort(entries.begin(), entries.end());
    Hash128 result;
    if (!entries.empty())
        result.Append(entries.data(), entries.size() * sizeof(Hash128));
    // Copied to a local because Append reads from an address. These last values are appended even
    // when the material has no saved properties.
    const uint32_t flags = material->GetLightmapFlags();
    result.Append(&flags, sizeof(flags));
    // The keyword string goes in as it stands, so the same words in another order would change the
    // hash.
    const core::string& keywords = material->GetShaderKeywords();
    result.Append(keywords.c_str(), keywords.size());
    result.Append(&colorSpace, sizeof(colorSpace));
    result.Append(&albedoBoost, sizeof(albedoBoost));
    return result;
}

Hash128 HashMaterialForGI(const Material* material)
{
    // Because the boost and colour space are read at the time of the call, changing either one
    // changes the hash of an untouched material.
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return HashMaterialForGI(material, settings != nullptr ? settings->GetGISettings().m_AlbedoBoost : 1.0f, GetActiveColorSpace());
}

bool IsRealtimeEmissive(const Material& material) { return IsRealtimeEmissiveFlags(material.GetLightmapFlags()); }

bool IsBakedEmissive(const Material& material) { return IsBakedEmissiveFlags(material.GetLightmapFlags()); }
