/*
 * Constructs and copies the shared state of a material and keeps its tag overrides as a list
 * sorted by name id. SetTagOverride relies on that order for its binary search and preserves it.
 */
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>

SharedMaterialData::SharedMaterialData(MemLabelId label)
    : ThreadSharedObject(label), m_Shader(nullptr), m_Properties(label), m_ShadowCasterHash(0), m_StateKey(0), m_Flags(0), m_OwnerMaterialID(0),
      m_DisabledPasses(label), m_TagOverrides(label)
{
}

// The base is built from the label alone, not from the source, so the copy does not inherit the
// source's reference count.
SharedMaterialData::SharedMaterialData(const SharedMaterialData& source)
    : ThreadSharedObject(source.GetMemoryLabel()), m_Shader(source.m_Shader), m_Properties(source.m_Properties, source.GetMemoryLabel()),
      m_ShaderKeywordSet(source.m_ShaderKeywordSet), m_ShadowCasterHash(source.m_ShadowCasterHash), m_StateKey(source.m_StateKey), m_Flags(source.m_Flags),
      m_OwnerMaterialID(source.m_OwnerMaterialID), m_DisabledPasses(source.m_DisabledPasses, source.GetMemoryLabel()),
      m_TagOverrides(source.m_TagOverrides, source.GetMemoryLabel())
{
}

SharedMaterialData::~SharedMaterialData()
{
}

void SharedMaterialData::SetTagOverride(int32_t name, int32_t value)
{
    TagOverride* end = m_TagOverrides.data() + m_TagOverrides.size();
    // The first pair whose name is not below the given one: the match itself or the place to
    // insert. With names 3 and 7 stored, 5 gives index 1, between them.
    TagOverride* at = std::lower_bound(m_TagOverrides.data(), end, name, [](const TagOverride& p, int32_t n) { return p.first < n; });
    const bool found = at != end && at->first == name;
    if (value > 0)
    {
        if (found)
            at->second = value;
        else
            m_TagOverrides.insert(m_TagOverrides.begin() + (at - m_TagOverrides.data()), TagOverride(name, value));
    }
    else if (found)
        m_TagOverrides.erase(m_TagOverrides.begin() + (at - m_TagOverrides.data()));
}

// Since SetTagOverride stores only values above 0, a result of 0 can stand for "no override".
int32_t SharedMaterialData::FindTagOverride(int32_t name) const
{
    for (const TagOverride& p : m_TagOverrides)
        if (p.first == name)
            return p.second;
    return 0;
}
