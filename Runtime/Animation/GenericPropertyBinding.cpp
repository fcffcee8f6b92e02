/*
 * Serves a small table of scalar properties, held in parallel arrays, as an animation binding. A
 * registering class fills it; generating or binding a curve then looks the attribute hash up, and
 * binding leaves the slot index in customBoundIndex. Reads and writes index the arrays with it
 * directly, without another search.
 */
#include "Runtime/Animation/GenericPropertyBinding.h"

#include "Runtime/Utilities/CRC32.h"

#include <cmath>
#include <cstring>

GenericPropertyBinding::GenericPropertyBinding() : m_Count(0)
{
    memset(m_Hashes, 0, sizeof(m_Hashes));
    memset(m_Getters, 0, sizeof(m_Getters));
    memset(m_Setters, 0, sizeof(m_Setters));
    memset(m_ValueTypes, 0, sizeof(m_ValueTypes));
    memset(m_Flags, 0, sizeof(m_Flags));
}

void GenericPropertyBinding::AddProperty(const char* path, const RTTI* valueType, Getter getter, Setter setter, uint8_t flag)
{
    // Every registering class stays within the table; a seventeenth entry is dropped rather than
    // written past the arrays.
    if (m_Count >= (uint32_t)kMaxProperties)
        return;
    m_Hashes[m_Count] = ComputeCRC32(path, strlen(path));
    m_Getters[m_Count] = getter;
    m_Setters[m_Count] = setter;
    m_ValueTypes[m_Count] = valueType;
    m_Flags[m_Count] = flag;
    ++m_Count;
}

int GenericPropertyBinding::FindProperty(uint32_t hash) const
{
    // When two entries share a hash, the one registered first wins.
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_Hashes[i] == hash)
            return (int)i;
    return -1;
}

float GenericPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    // There is no range check, so the curve must come from a successful BindValue on this table,
    // with targetObject filled in by the caller.
    return m_Getters[bound.customBoundIndex](*bound.targetObject);
}

void GenericPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    m_Setters[bound.customBoundIndex](*bound.targetObject, value);
}

bool GenericPropertyBinding::GenerateBinding(const char* attribute, bool isPPtr, GenericBinding& outBinding) const
{
    const uint32_t hash = ComputeCRC32(attribute, strlen(attribute));
    const int index = FindProperty(hash);
    if (index < 0 || isPPtr)
        return false;
    outBinding.attribute = hash;
    // The flag given at registration travels in isIntCurve.
    outBinding.isIntCurve = m_Flags[index];
    return true;
}

const RTTI* GenericPropertyBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const
{
    const int index = FindProperty(binding.attribute);
    if (binding.isPPtrCurve || index < 0)
        return nullptr;
    outBound.customBoundIndex = index;
    return m_ValueTypes[index];
}

int AnimatedFloatToInt(float value)
{
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
    return (int)std::floor(value + 0.5f);
}
