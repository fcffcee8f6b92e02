#pragma once

// A static vertex format for one channel mask. Each record appends itself to a global list
// that the mesh vertex-format manager processes once the graphics device exists.

#include <cstdint>

class MeshVertexFormat
{
public:
    // All fields but the channel mask start at zero.
    explicit MeshVertexFormat(uint32_t channelMask);

    MeshVertexFormat(const MeshVertexFormat&) = delete;
    MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

    uint32_t GetChannelMask() const { return m_ChannelMask; }
    // Filled by the vertex-format manager (null until then).
    void* GetVertexDeclaration() const { return m_VertexDeclaration; }
    MeshVertexFormat* GetNext() const { return m_Next; }

    // The first record of the global list, in order of construction.
    static MeshVertexFormat* GetStaticFormatList();

private:
    uint32_t m_ChannelMask;
    void* m_VertexDeclaration;
    MeshVertexFormat* m_Next;
};
