/*
 * Builds primitives from single vertices and draws them through the device's dynamic vertex
 * buffer. Begin takes a chunk, the attribute calls change a current vertex, Vertex copies that
 * into the chunk, and End hands the chunk back and draws it. A non-null write position is what
 * marks a primitive as open; without one, Vertex and End do nothing. When a chunk fills up, Vertex
 * ends it and goes on in a new one with the same settings.
 */
#include "Runtime/GfxDevice/ImmediateModeRecorder.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

ImmediateModeRecorder::ImmediateModeRecorder(GfxDevice& device) : m_Device(device)
{
    memset(&m_Channels, 0, sizeof(m_Channels));
    // position, normal, colour (the colour channel, 3), then texture coordinates 0-3 (channels
    // 4-7), one stream.
    const uint8_t offsets[7] = {0, 12, 24, 40, 52, 64, 76};
    // Float counts that must agree with the offsets and with ImmediateVertex: colour starts at
    // byte 24 and has 4 floats, so the next channel starts at 40.
    const uint8_t dims[7] = {3, 3, 4, 3, 3, 3, 3};
    const int channels[7] = {0, 1, 3, 4, 5, 6, 7};
    for (int i = 0; i < 7; ++i)
        m_Channels.channels[channels[i]] = {0, offsets[i], 0, dims[i]};
    memset(m_ExtraTexCoords, 0, sizeof(m_ExtraTexCoords));
    memset(&m_Saved, 0, sizeof(m_Saved));
    ResetCurrent();
}

void ImmediateModeRecorder::ResetCurrent()
{
    memset(&m_Current, 0, sizeof(m_Current));
    for (float& c : m_Current.color)
        c = 1.0f;
}

void ImmediateModeRecorder::Invalidate()
{
    ResetCurrent();
}

// Incomplete primitives are dropped: 7 vertices make 2 triangles, 1 quad or 3 lines. The strip
// cases test n first because the unsigned subtraction would wrap to a huge count.
uint32_t ImmediateModeRecorder::PrimitiveCount(int type, uint32_t n)
{
    switch (type)
    {
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStrip: return n >= 2 ? n - 2 : 0;
    case kPrimitiveQuads: return n / 4;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n >= 1 ? n - 1 : 0;
    case kPrimitivePoints: return n;
    default: return 0;
    }
}

bool ImmediateModeRecorder::AcquireChunk()
{
    // Cleared first, so a failed request leaves the recorder closed.
    m_Chunk = DynamicVBOChunkHandle();
    m_WritePosition = nullptr;
    DynamicVBO* vbo = m_Device.GetDynamicVBO();
    if (vbo == nullptr || !vbo->GetChunk(sizeof(ImmediateVertex), kChunkVertices, 0, 0, m_PrimitiveType, &m_Chunk))
        return false;
    m_WritePosition = static_cast<char*>(m_Chunk.vertices);
    return m_WritePosition != nullptr;
}

void ImmediateModeRecorder::Begin(int primitiveType, int declarationFlags, bool skipPassCheck)
{
    if (IsOpen())
        return;
    m_DeclarationFlags = declarationFlags;
    m_PrimitiveType = primitiveType;
    m_SkipPassCheck = skipPassCheck;
    // The result needs no test: after a failure IsOpen() is false and the following vertices are
    // ignored.
    AcquireChunk();
    m_VertexCount = 0;
    ResetCurrent();
}

void ImmediateModeRecorder::Emit(const ImmediateVertex& v)
{
    memcpy(m_WritePosition, &v, sizeof(v));
    m_WritePosition += sizeof(v);
    ++m_VertexCount;
}

void ImmediateModeRecorder::Vertex(float x, float y, float z)
{
    if (!IsOpen())
        return;
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    Emit(m_Current);
    // The last but one vertex of a full chunk must be kept now, as the next call overwrites the
    // current vertex.
    if (m_VertexCount == kChunkVertices - 1 && m_PrimitiveType == kPrimitiveTriangleStrip)
        m_Saved = m_Current;
    // 768 divides by 2, 3 and 4, so no separate line, triangle or quad is split between chunks.
    if (m_VertexCount == kChunkVertices)
    {
        const int type = m_PrimitiveType;
        const int flags = m_DeclarationFlags;
        const bool skip = m_SkipPassCheck;
        End();
        m_PrimitiveType = type;
        m_DeclarationFlags = flags;
        m_SkipPassCheck = skip;
        // A full strip chunk draws 766 triangles. Repeating vertices 767 and 768 lets vertex 769
        // form the next triangle, and the even count keeps the winding order.
        if (AcquireChunk() && type == kPrimitiveTriangleStrip)
        {
            // The strip continues from its last two vertices.
            Emit(m_Saved);
            Emit(m_Current);
        }
    }
}

// Only stored: following vertices carry the normal until it is changed or the current vertex is
// reset.
void ImmediateModeRecorder::Normal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateModeRecorder::Color(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void ImmediateModeRecorder::TexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < 8; ++unit)
        TexCoord(unit, x, y, z);
}

void ImmediateModeRecorder::TexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit > 7)
        return;
    float* t = unit < 4 ? m_Current.texCoords[unit] : m_ExtraTexCoords[unit - 4];
    t[0] = x;
    t[1] = y;
    t[2] = z;
}

void ImmediateModeRecorder::End()
{
    if (!IsOpen())
        return;
    const uint32_t n = (uint32_t)m_VertexCount;
    const uint32_t primitives = PrimitiveCount(m_PrimitiveType, n);
    bool passOk = true;
    if (!m_SkipPassCheck && !m_Device.IsShaderActive(kShaderVertex))
    {
        ErrorString("GL.End requires material.SetPass before!");
        passOk = false;
    }
    VertexDeclaration* declaration = m_Device.GetVertexDeclaration(m_Channels);
    DynamicVBO* vbo = m_Device.GetDynamicVBO();
    // The chunk is given back with its real vertex count before the draw, and also when nothing
    // will be drawn.
    vbo->ReleaseChunk(m_Chunk, n, 0);
    if (primitives != 0 && passOk)
        vbo->DrawChunk(m_Chunk, declaration, nullptr, 0);
    m_Chunk = DynamicVBOChunkHandle();
    m_WritePosition = nullptr;
    m_VertexCount = 0;
}
