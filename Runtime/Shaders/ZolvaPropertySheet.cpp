/*
 * Applies a material's saved floats, colours and texture settings to a shader's sheet, fills gaps
 * in the saved maps from a sheet or another saved set, and reads and writes the maps. In memory
 * the maps are keyed by numeric name ids; sorting and storage use the name's text instead. For
 * storage, Transfer picks the key form by version, TransferSavedMaps gathers name-sorted records,
 * and TransferSavedMap moves each map through its stored types. Textures are kept as references
 * and become bindings only when applied, through one shared resolver that has to be set
 * beforehand.
 */
#include "Runtime/Shaders/ZolvaPropertySheet.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/AssetBundles/SerializedContainers.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Shared by all property sheets. While it is null no saved texture resolves, and applying a
    // sheet binds no textures.
    SavedTextureResolver gSavedTextureResolver = nullptr;

    // Wraps an existing id to get its text, without looking up a name. The returned pointer is
    // used after the local object is gone, so the text must live outside it.
    const char* NameText(int32_t id)
    {
        FastPropertyName name;
        name.index = id;
        return name.GetName();
    }

    // Works for any record whose name field holds a property id. Ids follow the order in which
    // names were first resolved, so sorting by text keeps the written order independent of that.
    // strcmp compares bytes: "_Color" comes before "_MainColor", and upper case before lower.
    template<class Record>
    void SortByNameText(std::vector<Record>& records)
    {
        std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return std::strcmp(NameText(a.name), NameText(b.name)) < 0; });
    }
}

void SetSavedTextureResolver(SavedTextureResolver resolver)
{
    gSavedTextureResolver = resolver;
}

// The tests run left to right, so the resolver is never called for an empty reference or while
// unset. In those two cases the output is left as the caller had it.
bool ResolveSavedTexture(InstanceID texture, TextureBindingInfo& out)
{
    return texture != kInstanceIDNone && gSavedTextureResolver != nullptr && gSavedTextureResolver(texture, out);
}

// Walks the saved maps rather than the sheet, so a declared property with no saved value keeps
// what it has. Each lookup is by type and gives -1 for a name the sheet lacks or holds as another
// type; such entries are skipped but stay saved.
void ZolvaPropertySheet::AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const
{
    // Whether a value is converted to linear space depends only on the colour flag the sheet's
    // own property carries.
    for (const auto& entry : m_Floats)
        if (sheet.GetFloatValueOffset(entry.first) != -1)
            sheet.SetFloat(entry.first, 0, entry.second);
    for (const auto& entry : m_Colors)
        if (sheet.GetVectorValueOffset(entry.first) != -1)
        {
            const float value[4] = {entry.second.r, entry.second.g, entry.second.b, entry.second.a};
            // The 0 adds no colour flag, yet a property declared with kFlagColor is still
            // converted: in linear space a saved 0.5 is stored as about 0.214.
            sheet.SetVector(entry.first, value, 0);
        }
    for (const auto& entry : m_TexEnvs)
    {
        if (sheet.GetTextureValueOffset(entry.first) == -1)
            continue;
        TextureBindingInfo info = {};
        const InstanceID texture = entry.second.m_Texture.GetInstanceID();
        const bool resolved = ResolveSavedTexture(texture, info);
        FastTexturePropertyName name(entry.first);
        const float scale[2] = {entry.second.m_Scale.x, entry.second.m_Scale.y};
        const float offset[2] = {entry.second.m_Offset.x, entry.second.m_Offset.y};
        // An unresolved texture passes null, which binds no texture, while its scale and offset
        // are still applied.
        sheet.SetTextureWithScaleOffset(name, resolved ? &info : nullptr, scale, offset);
    }
}

// Adds only names that are missing and returns whether anything was added, so a repeat call with
// an unchanged sheet returns false. Values already saved win over the sheet's.
bool ZolvaPropertySheet::AddNewShaderProperties(const ShaderPropertySheet& sheet)
{
    bool added = false;
    // insert reports true only for a new key. Unlike ||, |= evaluates its right side every time,
    // so later floats are still inserted after the first success.
    for (int i = sheet.GetRangeStart(ShaderPropertySheet::kFloat); i < sheet.GetRangeEnd(ShaderPropertySheet::kFloat); ++i)
        added |= m_Floats.insert(std::make_pair((int32_t)sheet.GetName(i), sheet.GetFloat(i))).second;
    for (int i = sheet.GetRangeStart(ShaderPropertySheet::kVector); i < sheet.GetRangeEnd(ShaderPropertySheet::kVector); ++i)
    {
        // "_ST", "_TexelSize" and "_HDR" follow their texture and are never saved.
        if ((sheet.GetDescriptor(i) & ShaderPropertySheet::kDerivedBit) != 0 || m_Colors.count(sheet.GetName(i)) != 0)
            continue;
        float value[4];
        // GetVector undoes the linear conversion of flagged colours, so the saved value is in
        // gamma space and is not converted twice when applied again. Plain vectors land in
        // m_Colors too.
        sheet.GetVector(i, value);
        m_Colors[sheet.GetName(i)] = ColorRGBAf(value[0], value[1], value[2], value[3]);
        added = true;
    }
    for (int i = sheet.GetRangeStart(ShaderPropertySheet::kTexture); i < sheet.GetRangeEnd(ShaderPropertySheet::kTexture); ++i)
    {
        if (m_TexEnvs.count(sheet.GetName(i)) != 0)
            continue;
        ZolvaTexEnv env;
        TextureProperty texture;
        memcpy(&texture, sheet.GetValueAt(ShaderPropertySheet::DescriptorOffset(sheet.GetDescriptor(i))), sizeof(texture));
        if (texture.scaleOffsetIndex >= 0)
        {
            // The index counts from the start of the vector range, not from the first property: if
            // vectors start at 3, index 2 means property 5. A negative index means no such vector,
            // and env keeps its defaults.
            const int vector = sheet.GetRangeStart(ShaderPropertySheet::kVector) + texture.scaleOffsetIndex;
            float st[4];
            // Raw bytes are enough here, since a scale and offset is not a colour. Stored 2, 3,
            // 0.5, 0.25 becomes scale (2, 3) and offset (0.5, 0.25).
            memcpy(st, sheet.GetValueAt(ShaderPropertySheet::DescriptorOffset(sheet.GetDescriptor(vector))), sizeof(st));
            env.m_Scale = Vector2f(st[0], st[1]);
            env.m_Offset = Vector2f(st[2], st[3]);
        }
        m_TexEnvs[sheet.GetName(i)] = env;
        added = true;
    }
    return added;
}

// Range insert skips keys already present, so existing values survive. Each map is merged on its
// own: a name saved here as a float can still gain a colour.
void ZolvaPropertySheet::AddNewSerializedProps(const ZolvaPropertySheet& other)
{
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
}

void ZolvaPropertySheet::GetSortedTexEnvs(std::vector<SortedTexEnv>& out) const
{
    out.clear();
    out.reserve(m_TexEnvs.size());
    // The braces fill SortedTexEnv by position, so this order must match its field order. The
    // texture travels as an instance id.
    for (const auto& entry : m_TexEnvs)
        out.push_back({entry.first, entry.second.m_Scale.x, entry.second.m_Scale.y, entry.second.m_Offset.x, entry.second.m_Offset.y,
                       entry.second.m_Texture.GetInstanceID()});
    SortByNameText(out);
}

void ZolvaPropertySheet::GetSortedFloats(std::vector<SortedFloat>& out) const
{
    out.clear();
    out.reserve(m_Floats.size());
    for (const auto& entry : m_Floats)
        out.push_back({entry.first, entry.second});
    SortByNameText(out);
}

void ZolvaPropertySheet::GetSortedColors(std::vector<SortedColor>& out) const
{
    out.clear();
    out.reserve(m_Colors.size());
    for (const auto& entry : m_Colors)
        out.push_back({entry.first, entry.second.r, entry.second.g, entry.second.b, entry.second.a});
    SortByNameText(out);
}

// ---------------------------------------------------------------------------------------------
// The stored form

namespace
{
    struct StoredVector2
    {
        DECLARE_SERIALIZE_NO_PPTR(Vector2f)
        float x = 0.0f, y = 0.0f;
    };

    struct StoredColor
    {
        DECLARE_SERIALIZE_NO_PPTR(ColorRGBA)
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    };

    // Holds a reference to another object, so it uses the plain macro and not the NO_PPTR one of
    // its neighbours. That reference is what the remap step in TransferSavedMap has to carry back.
    struct StoredTexEnv
    {
        DECLARE_SERIALIZE(ZolvaTexEnv)
        PPtr<Texture> m_Texture;
        StoredVector2 m_Scale;
        StoredVector2 m_Offset;
    };

    // The key form of version 2 and earlier.
    struct StoredPropertyName
    {
        DECLARE_SERIALIZE_NO_PPTR(FastPropertyName)
        core::string name;
    };

    template<class TransferFunction>
    void StoredVector2::Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }

    template<class TransferFunction>
    void StoredColor::Transfer(TransferFunction& transfer)
    {
        TRANSFER(r);
        TRANSFER(g);
        TRANSFER(b);
        TRANSFER(a);
    }

    template<class TransferFunction>
    void StoredTexEnv::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Texture);
        TRANSFER(m_Scale);
        TRANSFER(m_Offset);
    }

    template<class TransferFunction>
    void StoredPropertyName::Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
    }

    ZolvaTexEnv ToTexEnv(const StoredTexEnv& stored)
    {
        ZolvaTexEnv env;
        env.m_Texture = stored.m_Texture;
        env.m_Scale = Vector2f(stored.m_Scale.x, stored.m_Scale.y);
        env.m_Offset = Vector2f(stored.m_Offset.x, stored.m_Offset.y);
        return env;
    }
    // The ToValue and FromRecord overloads are chosen by stored type, which lets one
    // TransferSavedMap serve all three maps.
    float ToValue(float stored) { return stored; }
    ColorRGBAf ToValue(const StoredColor& stored) { return ColorRGBAf(stored.r, stored.g, stored.b, stored.a); }
    ZolvaTexEnv ToValue(const StoredTexEnv& stored) { return ToTexEnv(stored); }

    void FromRecord(const ZolvaPropertySheet::SortedTexEnv& r, StoredTexEnv& out)
    {
        out.m_Texture.SetInstanceID(r.texture);
        out.m_Scale.x = r.scaleX;
        out.m_Scale.y = r.scaleY;
        out.m_Offset.x = r.offsetX;
        out.m_Offset.y = r.offsetY;
    }
    void FromRecord(const ZolvaPropertySheet::SortedFloat& r, float& out) { out = r.value; }
    void FromRecord(const ZolvaPropertySheet::SortedColor& r, StoredColor& out)
    {
        out.r = r.r;
        out.g = r.g;
        out.b = r.b;
        out.a = r.a;
    }

    // These overloads hide whether a key is a bare string or a struct around one, so both versions
    // share the same code.
    const char* KeyText(const core::string& key) { return key.c_str(); }
    const char* KeyText(const StoredPropertyName& key) { return key.name.c_str(); }
    void SetKeyText(core::string& key, const char* text) { key = text; }
    void SetKeyText(StoredPropertyName& key, const char* text) { key.name = text; }

    // One map: written from the name-sorted records; read into the map (emptied first, the first
    // entry of an id kept) when the field was there; the reference walk stores remapped
    // textures back.
    template<class Key, class Stored, class TransferFunction, class Map, class Record>
    void TransferSavedMap(TransferFunction& transfer, Map& map, const std::vector<Record>& sorted, const char* name)
    {
        // A sequence of pairs keeps the sorted order when writing, and when reading it keeps
        // duplicate keys until the loop below picks the first.
        SerializedMapArray<std::pair<Key, Stored> > entries;
        if (!transfer.IsReading())
        {
            entries.resize(sorted.size());
            for (size_t i = 0; i < sorted.size(); ++i)
            {
                SetKeyText(entries[i].first, NameText(sorted[i].name));
                FromRecord(sorted[i], entries[i].second);
            }
        }
        transfer.Transfer(entries, name);
        // When converting from another type layout the field may be absent. Entries is then empty,
        // and going on would wipe the map, so its current contents are kept instead.
        const bool read = transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty());
        if (read)
        {
            // emplace does not replace an existing key, so without this old values would win over
            // the ones just read.
            map.clear();
            for (const auto& entry : entries)
            {
                FastPropertyName id;
                // Ids are not stored; the text is resolved to this run's id.
                id.Init(KeyText(entry.first));
                map.emplace(id.index, ToValue(entry.second));
            }
        }
        else if (transfer.IsRemapPPtrTransfer())
        {
            // The transfer may have changed references inside entries. Both arrays share one
            // order, so index i leads back to the right key, and only existing entries are
            // assigned. Other non-reading transfers leave the map alone.
            for (size_t i = 0; i < sorted.size(); ++i)
                map[sorted[i].name] = ToValue(entries[i].second);
        }
    }

    template<class Key, class TransferFunction>
    void TransferSavedMaps(TransferFunction& transfer, ZolvaPropertySheet& sheet)
    {
        std::vector<ZolvaPropertySheet::SortedTexEnv> texEnvs;
        std::vector<ZolvaPropertySheet::SortedFloat> floats;
        std::vector<ZolvaPropertySheet::SortedColor> colors;
        // When reading, the record lists stay empty, as the maps are filled from the data.
        if (!transfer.IsReading())
        {
            sheet.GetSortedTexEnvs(texEnvs);
            sheet.GetSortedFloats(floats);
            sheet.GetSortedColors(colors);
        }
        // The sequence of these calls and the names passed are part of the stored layout.
        TransferSavedMap<Key, StoredTexEnv>(transfer, sheet.m_TexEnvs, texEnvs, "m_TexEnvs");
        TransferSavedMap<Key, float>(transfer, sheet.m_Floats, floats, "m_Floats");
        TransferSavedMap<Key, StoredColor>(transfer, sheet.m_Colors, colors, "m_Colors");
    }
}

template<class TransferFunction>
void ZolvaPropertySheet::Transfer(TransferFunction& transfer)
{
    // Data of version 2 or lower has its keys wrapped in a struct, version 3 has bare strings.
    // Both paths resolve the text to ids, so the maps in memory come out alike.
    transfer.SetVersion(3);
    if (transfer.IsVersionSmallerOrEqual(2))
        TransferSavedMaps<StoredPropertyName>(transfer, *this);
    else
        TransferSavedMaps<core::string>(transfer, *this);
}

INSTANTIATE_TEMPLATE_TRANSFER(ZolvaPropertySheet)
