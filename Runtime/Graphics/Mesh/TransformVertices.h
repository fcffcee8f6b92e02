#pragma once

// CPU transform of one piece of geometry into a shared dynamic-batch vertex buffer: positions
// (and normals and tangents when the source has them) transformed by the object matrix, one
// packed output vertex per source vertex, with the extra attributes the batch layout needs.
// Nothing is checked: buffers hold vertexCount records of the given strides, and sources keep
// readable bytes behind the last record (the vector paths load up to 12 bytes past it; vertex
// data buffers keep 16 spare bytes for this). Nothing is written past the output.

#include <cstdint>

class Matrix4x4f;

enum TransformVerticesFlags : uint32_t
{
    kTransformHasNormal = 0x1,
    kTransformHasTangent = 0x2,
    kTransformGenerateNormal = 0x4,
    kTransformWriteColor = 0x8,
    kTransformAppendZeros = 0x10,
    kTransformGenerateTangent = 0x20,
    kTransformInverseTransposeNormals = 0x40,
    kTransformNegativeFacing = 0x80,
    kTransformMirrorX = 0x100,
    kTransformMirrorY = 0x200
};

// flags: the TransformVerticesFlags in the low 32 bits, the packed constant colour in the high 32.
inline uint64_t MakeTransformFlags(uint32_t flags, uint32_t color) { return uint64_t(flags) | (uint64_t(color) << 32); }

// Bytes of one output vertex for these flags and extra byte count.
uint32_t GetTransformedVertexStride(uint32_t flags, bool hasExtraSource, uint32_t extraByteCount);

void TransformVerticesStrided(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source, uint32_t sourceStride,
                              const void* extraSource, uint32_t extraStride, uint32_t extraByteCount, uint64_t flags);

// The reference implementation; serves every case.
void TransformVerticesScalar(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source, uint32_t sourceStride,
                             const void* extraSource, uint32_t extraStride, uint32_t extraByteCount, uint64_t flags);
