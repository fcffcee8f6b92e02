#pragma once

// The positions of a probe set's probes, read from its "pos" file.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector4.h"

namespace Geo
{
    class IGeoInputStream;
}

struct alignas(16) ProbePositionRecord
{
    float x, y, z, w;
};
static_assert(sizeof(ProbePositionRecord) == 16, "positions are stored as 16-byte records");

class ProbeSetPositions
{
public:
    ProbeSetPositions() : m_Positions(kMemDynamicArray) {}

    // A count, then that many records; streamSize bounds the count (no allocation past the file).
    bool Read(Geo::IGeoInputStream& stream, uint64_t streamSize);

    // Kit-allocated (description "ProbeSetPositions"); freed with "ProbeSetPositions ptr".
    static ProbeSetPositions* Create();
    static void Destroy(ProbeSetPositions* positions);

    dynamic_array<ProbePositionRecord> m_Positions;
};
