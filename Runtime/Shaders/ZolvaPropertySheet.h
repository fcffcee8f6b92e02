#pragma once

// The property values a material was saved with ("m_SavedProperties": "m_TexEnvs", "m_Floats",
// "m_Colors", keyed by property name id), kept apart from the property sheet its shader reads.
// Colours are kept in gamma space as the user gave them. The operations move values between the
// two forms and list each map in name order for writing, so written bytes do not depend on the
// order names were first resolved in.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>
#include <map>
#include <vector>

class ShaderPropertySheet;
class Texture;
struct TextureBindingInfo;

struct ZolvaTexEnv
{
    Vector2f m_Scale;
    Vector2f m_Offset;
    PPtr<Texture> m_Texture;

    ZolvaTexEnv() : m_Scale(1.0f, 1.0f), m_Offset(0.0f, 0.0f) {}
};

class ZolvaPropertySheet
{
    // Stored as "ZolvaPropertySheet" version 3: the three maps keyed by the names' texts, each
    // written in name-text order; reading keeps the first entry of a repeated name.
    DECLARE_SERIALIZE(ZolvaPropertySheet)
public:
    typedef std::map<int32_t, float> FloatMap;
    typedef std::map<int32_t, ColorRGBAf> ColorMap;
    typedef std::map<int32_t, ZolvaTexEnv> TexEnvMap;

    struct SortedTexEnv
    {
        int32_t name;
        float scaleX, scaleY, offsetX, offsetY;
        InstanceID texture;
    };
    struct SortedFloat
    {
        int32_t name;
        float value;
    };
    struct SortedColor
    {
        int32_t name;
        float r, g, b, a;
    };

    // Applies the saved values whose names the sheet declares with the same type; a texture
    // reference that does not resolve binds no texture.
    void AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const;
    // Adds the sheet's floats, non-derived vectors and textures that the saved maps lack (values
    // read back in gamma space); true when anything was added.
    bool AddNewShaderProperties(const ShaderPropertySheet& sheet);
    // Adds the other set's entries that these maps lack; nothing is overwritten.
    void AddNewSerializedProps(const ZolvaPropertySheet& other);

    // One record per entry, sorted by the names' texts (strcmp order).
    void GetSortedTexEnvs(std::vector<SortedTexEnv>& out) const;
    void GetSortedFloats(std::vector<SortedFloat>& out) const;
    void GetSortedColors(std::vector<SortedColor>& out) const;

    FloatMap m_Floats;
    ColorMap m_Colors;
    TexEnvMap m_TexEnvs;
};

// How a saved texture reference becomes what a sheet binds: resolves the instance id to the
// texture (loading it when needed) and fills its binding record; false when nothing resolves.
// The texture classes install it; without one every reference binds no texture.
typedef bool (*SavedTextureResolver)(InstanceID texture, TextureBindingInfo& out);
void SetSavedTextureResolver(SavedTextureResolver resolver);
// Through the installed resolver; false (info untouched) for id 0 or without a resolver.
bool ResolveSavedTexture(InstanceID texture, TextureBindingInfo& out);
