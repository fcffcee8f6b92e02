#pragma once

// Vertex-by-vertex drawing (Begin a primitive, set attributes, emit vertices, End). Vertices go
// into chunks of the device's dynamic vertex buffer; a long primitive is drawn chunk by chunk.

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

struct ImmediateVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertex) == 88, "the immediate vertex layout is fixed");

class ImmediateModeRecorder
{
public:
    enum { kChunkVertices = 768 };

    explicit ImmediateModeRecorder(GfxDevice& device);

    void Begin(int primitiveType, int declarationFlags, bool skipPassCheck);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    void TexCoord(int unit, float x, float y, float z);
    void End();
    // Resets the current vertex; an open primitive stays open.
    void Invalidate();

    bool IsOpen() const { return m_WritePosition != nullptr; }
    const ImmediateVertex& GetCurrentVertex() const { return m_Current; }
    const VertexChannelsInfo& GetChannels() const { return m_Channels; }

    static uint32_t PrimitiveCount(int primitiveType, uint32_t vertexCount);

private:
    bool AcquireChunk();
    void ResetCurrent();
    void Emit(const ImmediateVertex& v);

    GfxDevice& m_Device;
    int m_DeclarationFlags = 0;
    VertexChannelsInfo m_Channels;
    char* m_WritePosition = nullptr;
    DynamicVBOChunkHandle m_Chunk;
    ImmediateVertex m_Current;
    float m_ExtraTexCoords[4][3];
    ImmediateVertex m_Saved;
    int m_PrimitiveType = 0;
    int m_VertexCount = 0;
    bool m_SkipPassCheck = false;
};
