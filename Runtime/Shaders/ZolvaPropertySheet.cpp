#include "Runtime/Shaders/ZolvaPropertySheet.h"

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
    SavedTextureResolver gSavedTextureResolver = nullptr;

    const char* NameText(int32_t id)
    {
        FastPropertyName name;
        name.index = id;
        return name.GetName();
    }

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
            sheet.SetVector(entry.first, value, 0);
        }
    for (const auto& entry : m_TexEnvs)
    {
        if (sheet.GetTextureValueOffset(entry.first) == -1)
            continue;
        TextureBindingInfo info = {};
        const InstanceID texture = entry.second.m_Texture.GetInstanceID();
        const bool resolved = texture != kInstanceIDNone && gSavedTextureResolver != nullptr && gSavedTextureResolver(texture, info);
        FastTexturePropertyName name(entry.first);
        const float scale[2] = {entry.second.m_Scale.x, entry.second.m_Scale.y};
        const float offset[2] = {entry.second.m_Offset.x, entry.second.m_Offset.y};
        sheet.SetTextureWithScaleOffset(name, resolved ? &info : nullptr, scale, offset);
    }
}

bool ZolvaPropertySheet::AddNewShaderProperties(const ShaderPropertySheet& sheet)
{
    bool added = false;
    for (int i = sheet.GetRangeStart(ShaderPropertySheet::kFloat); i < sheet.GetRangeEnd(ShaderPropertySheet::kFloat); ++i)
        added |= m_Floats.insert(std::make_pair((int32_t)sheet.GetName(i), sheet.GetFloat(i))).second;
    for (int i = sheet.GetRangeStart(ShaderPropertySheet::kVector); i < sheet.GetRangeEnd(ShaderPropertySheet::kVector); ++i)
    {
        // "_ST", "_TexelSize" and "_HDR" follow their texture and are never saved.
        if ((sheet.GetDescriptor(i) & ShaderPropertySheet::kDerivedBit) != 0 || m_Colors.count(sheet.GetName(i)) != 0)
            continue;
        float value[4];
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
            const int vector = sheet.GetRangeStart(ShaderPropertySheet::kVector) + texture.scaleOffsetIndex;
            float st[4];
            memcpy(st, sheet.GetValueAt(ShaderPropertySheet::DescriptorOffset(sheet.GetDescriptor(vector))), sizeof(st));
            env.m_Scale = Vector2f(st[0], st[1]);
            env.m_Offset = Vector2f(st[2], st[3]);
        }
        m_TexEnvs[sheet.GetName(i)] = env;
        added = true;
    }
    return added;
}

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
