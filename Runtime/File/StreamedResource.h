#pragma once

// The serialized reference to a range of bytes in another file, for data that audio and video
// clips stream instead of loading: the source path, the offset and the size.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>

struct StreamedResource
{
    DECLARE_SERIALIZE_NO_PPTR(StreamedResource)

    core::string m_Source;
    std::uint64_t m_Offset = 0;
    std::uint64_t m_Size = 0;

    bool operator==(const StreamedResource& other) const
    {
        return m_Source == other.m_Source && m_Offset == other.m_Offset && m_Size == other.m_Size;
    }
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }
};

// "m_Source" (string: length, characters, alignment to 4), "m_Offset" and "m_Size" (UInt64).
template<class TransferFunction>
void StreamedResource::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Source, "m_Source");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}
