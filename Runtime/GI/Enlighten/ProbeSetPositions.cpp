/*
 * Reads a counted array of 16-byte probe positions, and creates and frees its holder through the
 * kit's allocator.
 */
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"

#include "Platform/Enlighten/GeoBase.h"
#include "Platform/Enlighten/GeoStream.h"

bool ProbeSetPositions::Read(Geo::IGeoInputStream& stream, uint64_t streamSize)
{
    uint32_t count = 0;
    if (stream.Read(&count, 4, 1) != 1)
        return false;
    const uint64_t position = stream.GetPosition();
    // Testing position first keeps the subtraction from wrapping. Dividing avoids overflow: with
    // 32 bytes left, a count of 3 exceeds 32 / 16 = 2.
    if (position > streamSize || (uint64_t)count > (streamSize - position) / sizeof(ProbePositionRecord))
        return false;
    m_Positions.resize_uninitialized(count);
    if (count == 0)
        return true;
    return stream.Read(m_Positions.data(), sizeof(ProbePositionRecord), count) == count;
}

ProbeSetPositions* ProbeSetPositions::Create()
{
    return GeoNew<ProbeSetPositions>(8, "ProbeSetPositions");
}

void ProbeSetPositions::Destroy(ProbeSetPositions* positions)
{
    GeoDelete(positions, "ProbeSetPositions ptr");
}
