/*
 * Keeps one table of stereo constant buffers, indexed by kind, and turns their names into property
 * ids in a callback registered for static initialization. Lookup by kind indexes the table
 * directly. Lookup by id scans it, so it finds a buffer only after the callback has run.
 */
#include "Runtime/Graphics/StereoConstants.h"

#include "Runtime/Utilities/StaticInitialize.h"

namespace
{
// Rows must follow the order of StereoConstantBufferKind, because the kind is the index.
StereoConstantBuffer s_StereoBuffers[kStereoConstantBufferCount] = {
    {"ZolvaStereoGlobals", 1088, {}},
    {"ZolvaStereoGlobals_LeftRight", 1088, {}},
    {"ZolvaStereoEyeIndex", 16, {}},
    {"ZolvaEyeIndex_Left", 16, {}},
    {"ZolvaEyeIndex_Right", 16, {}},
    {"ZolvaStereoEyeIndices", 32, {}},
    {"ZolvaStereoEyeIndices_LeftRight", 32, {}},
    {"ZolvaDrawCallInfo", 16, {}},
};

void ResolveStereoBufferNames(void*)
{
    for (StereoConstantBuffer& buffer : s_StereoBuffers)
        buffer.id.Init(buffer.name);
}

StaticInitRegistration s_StereoBufferNames(&ResolveStereoBufferNames, nullptr, 0);
}

const StereoConstantBuffer& GetStereoConstantBuffer(StereoConstantBufferKind kind) { return s_StereoBuffers[kind]; }

int FindStereoConstantBuffer(FastPropertyName id)
{
    // Rejected before the scan, so an invalid id never matches a table entry.
    if (!id.IsValid())
        return -1;
    for (int i = 0; i < kStereoConstantBufferCount; ++i)
        if (s_StereoBuffers[i].id == id)
            return i;
    return -1;
}
