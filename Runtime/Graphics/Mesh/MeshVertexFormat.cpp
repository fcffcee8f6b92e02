#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"

namespace
{
    // Constant-initialised, so records built by any static initialiser find the list ready.
    MeshVertexFormat* gStaticFormatHead = nullptr;
    MeshVertexFormat* gStaticFormatTail = nullptr;
}

MeshVertexFormat::MeshVertexFormat(uint32_t channelMask) : m_ChannelMask(channelMask), m_VertexDeclaration(nullptr), m_Next(nullptr)
{
    if (gStaticFormatTail != nullptr)
        gStaticFormatTail->m_Next = this;
    else
        gStaticFormatHead = this;
    gStaticFormatTail = this;
}

MeshVertexFormat* MeshVertexFormat::GetStaticFormatList()
{
    return gStaticFormatHead;
}
