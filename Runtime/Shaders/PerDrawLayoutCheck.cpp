/*
 * Matches a shader's reflected buffer layout against a fixed table of property groups. AddProperty
 * finds a name in the table, checks its shape and claims its registers, noting for each the byte
 * offset it should have inside its group. ResolveGroupOffsets later turns those claims into one
 * base offset per group. SetBufferSize has to come before AddProperty, because the end-of-buffer
 * test reads the stored size. An error stops further recording until Initialize resets the state.
 */
#include "Runtime/Shaders/PerDrawLayoutCheck.h"

#include <strings.h>
#include <cstring>

namespace
{
    const BuiltinPerDrawProperty kGroup0[] = {
        { "zolva_ObjectToWorld", 4 }, { "zolva_WorldToObject", 4 }, { "zolva_LODFade", 1 }, { "zolva_WorldTransformParams", 1 },
    };
    const BuiltinPerDrawProperty kGroup1[] = {
        { "zolva_LightmapST", 1 }, { "zolva_DynamicLightmapST", 1 },
    };
    const BuiltinPerDrawProperty kGroup2[] = {
        { "zolva_SHAr", 1 }, { "zolva_SHAg", 1 }, { "zolva_SHAb", 1 }, { "zolva_SHBr", 1 }, { "zolva_SHBg", 1 }, { "zolva_SHBb", 1 }, { "zolva_SHC", 1 },
    };
    const BuiltinPerDrawProperty kGroup3[] = {
        { "zolva_ProbeVolumeParams", 1 }, { "zolva_ProbeVolumeWorldToObject", 4 }, { "zolva_ProbeVolumeSizeInv", 1 }, { "zolva_ProbeVolumeMin", 1 },
    };
    const BuiltinPerDrawProperty kGroup4[] = {
        { "zolva_ProbesOcclusion", 1 },
    };
    const BuiltinPerDrawProperty kGroup5[] = {
        { "zolva_MatrixPreviousM", 4 }, { "zolva_MatrixPreviousMI", 4 }, { "zolva_MotionVectorsParams", 1 },
    };
    const BuiltinPerDrawProperty kGroup6[] = {
        { "zolva_SpecCube0_HDR", 1 },
    };
    const BuiltinPerDrawProperty kGroup7[] = {
        { "zolva_SpecCube1_HDR", 1 },
    };
    const BuiltinPerDrawProperty kGroup8[] = {
        { "zolva_LightIndicesOffsetAndCount", 1 }, { "zolva_4LightIndices0", 1 }, { "zolva_4LightIndices1", 1 },
    };

// The count comes from the array itself, so a property added to a group needs no second edit. The
// argument must be an array, not a pointer, for sizeof to work.
#define GROUP(g) { g, (int)(sizeof(g) / sizeof(g[0])) }
    const BuiltinPerDrawGroup kGroups[kBuiltinPerDrawGroupCount] = {
        GROUP(kGroup0), GROUP(kGroup1), GROUP(kGroup2), GROUP(kGroup3), GROUP(kGroup4),
        GROUP(kGroup5), GROUP(kGroup6), GROUP(kGroup7), GROUP(kGroup8),
    };
#undef GROUP
}

const BuiltinPerDrawGroup& GetBuiltinPerDrawGroup(int group)
{
    return kGroups[group];
}

bool IsBuiltinPerDrawProperty(const char* name)
{
    for (int g = 0; g < kBuiltinPerDrawGroupCount; ++g)
    {
        for (int i = 0; i < kGroups[g].count; ++i)
        {
            if (strcasecmp(kGroups[g].properties[i].name, name) == 0)
                return true;
        }
    }
    return false;
}

void PerDrawLayoutCheck::Initialize()
{
    m_GroupMask = 0;
    m_Error = kPerDrawLayoutOk;
    m_BufferSize = 0;
    for (int r = 0; r < kPerDrawRegisterCount; ++r)
    {
        m_Registers[r].group = 0;
        m_Registers[r].index = -1;
        m_Registers[r].groupOffset = -1;
    }
}

void PerDrawLayoutCheck::SetBufferSize(int size)
{
    if (m_BufferSize == 0)
        m_BufferSize = size;
    else if (m_BufferSize != size)
        m_Error = kPerDrawLayoutSizeMismatch;
}

void PerDrawLayoutCheck::AddProperty(const char* name, int offset, int kind, int arraySize, int rowCount)
{
    if (m_Error != kPerDrawLayoutOk)
        return;

    int group = -1;
    int index = -1;
    int registersBefore = 0;
    for (int g = 0; g < kBuiltinPerDrawGroupCount && group < 0; ++g)
    {
        int sum = 0;
        for (int i = 0; i < kGroups[g].count; ++i)
        {
            // The match is case sensitive, unlike IsBuiltinPerDrawProperty, so a name that differs
            // just in case is ignored here.
            if (std::strcmp(kGroups[g].properties[i].name, name) == 0)
            {
                group = g;
                index = i;
                registersBefore = sum;
                break;
            }
            // The running sum gives the property's place in its group: zolva_LODFade follows two
            // 4-register matrices, so registersBefore is 8 and its group offset 128.
            sum += kGroups[g].properties[i].registers;
        }
    }
    if (group < 0)
        return;

    const int size = kGroups[group].properties[index].registers;
    if (arraySize > 0)
    {
        m_Error = kPerDrawLayoutIsArray;
        return;
    }
    if ((kind != 3 && kind != 4) || rowCount != size)
    {
        m_Error = kPerDrawLayoutWrongKindOrSize;
        return;
    }
    if (offset % 16 != 0)
    {
        m_Error = kPerDrawLayoutMisaligned;
        return;
    }
    // The sum is done in 64 bits so that a large offset cannot overflow. A 4-register property at
    // 48 ends at 112, which is an error in a 96-byte buffer.
    if ((int64_t)offset + 16 * (int64_t)size > (int64_t)m_BufferSize)
    {
        m_Error = kPerDrawLayoutPastEnd;
        return;
    }

    const int first = offset / 16;
    const int end = first + size;
    // The last register is never used: a property reaching it is left out of the check.
    if (first < 0 || end > kPerDrawRegisterCount - 1)
        return;
    for (int r = first; r < end; ++r)
    {
        // For zolva_WorldToObject at byte 256, first is 16 and registersBefore is 4, so register
        // 17 expects group offset 64 + 16 = 80.
        const int expectedOffset = 16 * registersBefore + 16 * (r - first);
        RegisterSlot& slot = m_Registers[r];
        // A free register is claimed; a taken one must agree on all three fields, so adding the
        // same property again at the same offset is accepted.
        if (slot.index == -1)
        {
            slot.group = group;
            slot.index = index;
            slot.groupOffset = expectedOffset;
            m_GroupMask |= 1u << group;
        }
        else if (slot.group != group || slot.index != index || slot.groupOffset != expectedOffset)
        {
            m_Error = kPerDrawLayoutRegisterClash;
            return;
        }
    }
}

bool PerDrawLayoutCheck::ResolveGroupOffsets(int outOffsets[kBuiltinPerDrawGroupCount]) const
{
    for (int g = 0; g < kBuiltinPerDrawGroupCount; ++g)
        outOffsets[g] = -1;
    for (int r = 0; r < kPerDrawRegisterCount; ++r)
    {
        const RegisterSlot& slot = m_Registers[r];
        if (slot.index == -1)
            continue;
        // Each register votes for where its group starts: register 17 with group offset 80 gives
        // 272 - 80 = 192.
        const int base = 16 * r - slot.groupOffset;
        if (base < 0)
            return false;
        // Negative bases have already been refused, so -1 can only mean that no register of the
        // group was met yet. After a false return the array may be partly filled.
        if (outOffsets[slot.group] == -1)
            outOffsets[slot.group] = base;
        else if (outOffsets[slot.group] != base)
            return false;
    }
    return true;
}
