#pragma once

// Direct draws: a mesh (one sub-mesh or all of them, optionally with its own world matrix) with
// the device's current state and shader, a mesh copied from its CPU data into the dynamic vertex
// buffer, and procedural draws (no vertex buffers), with quads emulated through the device's
// shared quad index buffer where the device has no quad primitive. Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class Matrix4x4f;
class Mesh;

// Draws one sub-mesh (the index is clamped to the last one) with the mesh's buffers for the
// shader's channels; nothing when they cannot be made.
void DrawMeshRaw(uint32_t channels, Mesh& mesh, int subMesh);
// The same with the device's world matrix set to matrix (and its transform type) for the draw:
// every sub-mesh in order for subMesh -1, else the one given. The world matrix is put back.
void DrawMeshWithMatrix(uint32_t channels, Mesh& mesh, int subMesh, const Matrix4x4f& matrix, int transformType);
// For text and immediate GUI meshes: on the devices that draw small meshes best from the dynamic
// vertex buffer (Metal) the CPU vertices and indices are copied into a chunk and drawn from there;
// elsewhere DrawMeshRaw. Nothing for a mesh without vertex data.
void DrawMeshFromSystemMemory(uint32_t channels, Mesh& mesh, int subMesh);

namespace Graphics
{
    // Quads beyond this count need 32-bit indices.
    constexpr int kMaxQuadsWith16BitIndices = 16384;

    // vertexCount vertices of topology, instanceCount times, with the bound shader.
    void DrawProcedural(int topology, int vertexCount, int instanceCount);
    // The same with the counts read from argsBuffer at argsOffset on the GPU.
    void DrawProceduralIndirect(int topology, ComputeBufferID argsBuffer, uint32_t argsOffset);
}
