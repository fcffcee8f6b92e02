/*
 * Transforms vertex records by an object matrix and packs the results, with optional colour, extra
 * words and zero padding, into tight output records. TransformVerticesStrided picks the route: a
 * fixed-layout sprite loop, an SSE loop for bare positions with up to five extra words, or the
 * scalar loop for the rest. The scalar loop writes position, normal, tangent, colour, extra words
 * and zeros in that order, and GetTransformedVertexStride adds up the same parts, so a change to
 * one needs the same change in the other. No state is kept between calls.
 */
#include "Runtime/Graphics/Mesh/TransformVertices.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace
{
    // The cursor is taken by reference and moves past what was written, so the order of the calls
    // is the layout of the record. memcpy puts no alignment demand on the output.
    inline void WriteFloats(uint8_t*& out, const float* values, int count)
    {
        memcpy(out, values, sizeof(float) * count);
        out += sizeof(float) * count;
    }

    // Negating a column of the matrix equals negating that source coordinate before the transform:
    // with MirrorX, x = 2 lands where x = -2 would have. Column 3 is untouched, so the translation
    // stays.
    Matrix4x4f MirroredMatrix(const Matrix4x4f& m, uint32_t flags)
    {
        Matrix4x4f p = m;
        for (int r = 0; r < 4; ++r)
        {
            if (flags & kTransformMirrorX)
                p.Get(r, 0) = -p.Get(r, 0);
            if (flags & kTransformMirrorY)
                p.Get(r, 1) = -p.Get(r, 1);
        }
        return p;
    }

    bool IsSpritePath(uint32_t flags, uint32_t sourceStride, const void* extraSource, uint32_t extraStride, uint32_t extraByteCount)
    {
        // These conditions match what the sprite loop hard-codes. A byte count of 8 to 11 means
        // two whole words, the fixed 8-byte copy. A tangent without a normal is excluded because
        // that loop writes the tangent only inside its normal branch.
        return (flags & kTransformNegativeFacing) != 0 && (flags & (kTransformHasNormal | kTransformHasTangent)) == 0 && sourceStride == 20
            && extraByteCount >= 8 && extraByteCount <= 11 && (flags & kTransformWriteColor) != 0
            && !((flags & kTransformGenerateTangent) != 0 && (flags & kTransformGenerateNormal) == 0)
            && (extraSource == nullptr || extraStride == sourceStride);
    }

    // Interleaved sprite vertices: position and two floats of texture coordinate per 20 bytes.
    // Everything comes from the mirrored matrix, the generated normal and tangent included.
    void TransformSpriteVertices(uint8_t* out, const Matrix4x4f& p, uint32_t vertexCount, const uint8_t* source, uint32_t flags, uint32_t color)
    {
        // Both vectors are the same for the whole run, so they are built once. They keep the scale
        // of the matrix: a uniform scale of 2 gives a normal of length 2.
        const float normal[3] = { -p.Get(0, 2), -p.Get(1, 2), -p.Get(2, 2) };
        const float tangent[4] = { p.Get(0, 0), p.Get(1, 0), p.Get(2, 0), -1.0f };
        for (uint32_t v = 0; v < vertexCount; ++v, source += 20)
        {
            float xyz[3];
            memcpy(xyz, source, 12);
            Vector3f position = p.MultiplyPoint3(Vector3f(xyz[0], xyz[1], xyz[2]));
            WriteFloats(out, &position.x, 3);
            if (flags & kTransformGenerateNormal)
            {
                WriteFloats(out, normal, 3);
                if (flags & kTransformGenerateTangent)
                    WriteFloats(out, tangent, 4);
            }
            memcpy(out, &color, 4);
            out += 4;
            memcpy(out, source + 12, 8);
            out += 8;
        }
    }

#if defined(__SSE2__)
    // Positions plus kWords extra words per vertex. Each vertex is stored in 16-byte pieces that
    // may spill into the next vertex (written afterwards); the last one goes through a scratch
    // buffer so nothing lands past the output.
    template<int kWords>
    void TransformPositionsSSE(uint8_t* out, const Matrix4x4f& p, uint32_t vertexCount, const uint8_t* source, uint32_t sourceStride,
                               const uint8_t* extra)
    {
        const __m128 c0 = _mm_loadu_ps(p.GetPtr());
        const __m128 c1 = _mm_loadu_ps(p.GetPtr() + 4);
        const __m128 c2 = _mm_loadu_ps(p.GetPtr() + 8);
        const __m128 c3 = _mm_loadu_ps(p.GetPtr() + 12);
        const uint32_t outStride = 12 + 4 * kWords;
        // The furthest store ends at byte 44, with five words: offset 28 plus 16. The scratch
        // buffer must grow if larger word counts are added.
        alignas(16) uint8_t scratch[64];
        // The extra pointer advances by the source stride, so callers must make sure that both
        // strides are equal.
        for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride, extra += sourceStride)
        {
            const bool last = v + 1 == vertexCount;
            uint8_t* target = last ? scratch : out;
            // Loads 16 bytes for a 12-byte position. The fourth lane holds whatever follows and is
            // not used by the sums below.
            __m128 in = _mm_loadu_ps(reinterpret_cast<const float*>(source));
            __m128 r = _mm_add_ps(c3, _mm_mul_ps(c0, _mm_shuffle_ps(in, in, _MM_SHUFFLE(0, 0, 0, 0))));
            r = _mm_add_ps(r, _mm_mul_ps(c1, _mm_shuffle_ps(in, in, _MM_SHUFFLE(1, 1, 1, 1))));
            r = _mm_add_ps(r, _mm_mul_ps(c2, _mm_shuffle_ps(in, in, _MM_SHUFFLE(2, 2, 2, 2))));
            // The fourth float lands at offset 12, where the extra words belong, so this store
            // must come before theirs. With no extra words, the next vertex's position overwrites
            // it.
            _mm_storeu_ps(reinterpret_cast<float*>(target), r);
            if constexpr (kWords > 0)
            {
                // With one word this reads 12 bytes more than are needed, which is why the source
                // needs spare bytes behind its last record. The store spills equally far: the
                // stride is 16 but the write ends at 28, so vertices must be written in ascending
                // order.
                __m128i e0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(extra));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 12), e0);
                if constexpr (kWords > 4)
                {
                    __m128i e1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(extra + 16));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 28), e1);
                }
            }
            if (last)
                memcpy(out, scratch, outStride);
            out += outStride;
        }
    }
#endif
}

uint32_t GetTransformedVertexStride(uint32_t flags, bool hasExtraSource, uint32_t extraByteCount)
{
    uint32_t stride = 12;
    // Source and generated normals share one slot, so setting both bits still adds 12 bytes;
    // tangents work the same way.
    if (flags & (kTransformHasNormal | kTransformGenerateNormal))
        stride += 12;
    if (flags & (kTransformHasTangent | kTransformGenerateTangent))
        stride += 16;
    if (flags & kTransformWriteColor)
        stride += 4;
    // Bytes beyond a whole word are dropped. A source normal, colour and 10 extra bytes give 12 +
    // 12 + 4 + 8 = 36.
    if (hasExtraSource)
        stride += 4 * (extraByteCount / 4);
    if (flags & kTransformAppendZeros)
        stride += 8;
    return stride;
}

void TransformVerticesScalar(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source, uint32_t sourceStride,
                             const void* extraSource, uint32_t extraStride, uint32_t extraByteCount, uint64_t flagsAndColor)
{
    const uint32_t flags = static_cast<uint32_t>(flagsAndColor);
    const uint32_t color = static_cast<uint32_t>(flagsAndColor >> 32);
    Matrix3x3f n(matrix);
    // Under non-uniform scale the plain matrix would tilt normals off their surface. A scale of
    // (2, 1, 1) becomes (0.5, 1, 1) here. Tangents lie in the surface and keep using the matrix
    // itself.
    if (flags & kTransformInverseTransposeNormals)
        n.InvertTranspose();
    // Mirroring affects positions alone in this function; normals and tangents are derived from
    // the matrix as passed.
    const Matrix4x4f p = MirroredMatrix(matrix, flags);
    // The sign flips the generated normal and becomes the generated tangent's w; the tangent's
    // direction is not flipped.
    const float s = (flags & kTransformNegativeFacing) ? -1.0f : 1.0f;
    const Vector3f generatedNormal = n.GetColumn(2) * s;
    const float generatedTangent[4] = { matrix.Get(0, 0), matrix.Get(1, 0), matrix.Get(2, 0), s };
    const uint32_t extraWords = extraSource != nullptr ? extraByteCount / 4 : 0;
    static const uint8_t kZeros[8] = {};

    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint8_t* extra = static_cast<const uint8_t*>(extraSource);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        // Ten floats is the largest source record: position 3, normal 3, tangent 4. The attributes
        // must be packed in that order at the start of the record, and only those flagged as
        // present are read.
        float record[10];
        int floats = 3 + ((flags & kTransformHasNormal) ? 3 : 0) + ((flags & kTransformHasTangent) ? 4 : 0);
        memcpy(record, in, sizeof(float) * floats);
        Vector3f position = p.MultiplyPoint3(Vector3f(record[0], record[1], record[2]));
        WriteFloats(out, &position.x, 3);
        // Index of the tangent in the record: 3 directly after the position, or 6 when a normal
        // lies between.
        int next = 3;
        if (flags & kTransformHasNormal)
        {
            Vector3f normal = n.MultiplyVector3(Vector3f(record[3], record[4], record[5]));
            WriteFloats(out, &normal.x, 3);
            next = 6;
        }
        else if (flags & kTransformGenerateNormal)
            WriteFloats(out, &generatedNormal.x, 3);
        if (flags & kTransformHasTangent)
        {
            Vector3f t = matrix.MultiplyVector3(Vector3f(record[next], record[next + 1], record[next + 2]));
            // The source w is passed through unchanged, since the matrix applies to the direction
            // only.
            const float tangent[4] = { t.x, t.y, t.z, record[next + 3] };
            WriteFloats(out, tangent, 4);
        }
        else if (flags & kTransformGenerateTangent)
            WriteFloats(out, generatedTangent, 4);
        if (flags & kTransformWriteColor)
        {
            memcpy(out, &color, 4);
            out += 4;
        }
        if (extraWords != 0)
        {
            memcpy(out, extra, 4 * extraWords);
            out += 4 * extraWords;
        }
        if (flags & kTransformAppendZeros)
        {
            memcpy(out, kZeros, 8);
            out += 8;
        }
        in += sourceStride;
        // A null extra source stays null, as arithmetic on it would be undefined.
        if (extra != nullptr)
            extra += extraStride;
    }
}

void TransformVerticesStrided(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source, uint32_t sourceStride,
                              const void* extraSource, uint32_t extraStride, uint32_t extraByteCount, uint64_t flagsAndColor)
{
    const uint32_t flags = static_cast<uint32_t>(flagsAndColor);
    if (vertexCount == 0)
        return;
    if (IsSpritePath(flags, sourceStride, extraSource, extraStride, extraByteCount))
    {
        TransformSpriteVertices(static_cast<uint8_t*>(destination), MirroredMatrix(matrix, flags), vertexCount,
                                static_cast<const uint8_t*>(source), flags, static_cast<uint32_t>(flagsAndColor >> 32));
        return;
    }
#if defined(__SSE2__)
    // Zero flags means no normal, tangent, colour, padding or mirroring, so the matrix can be used
    // as passed. 23 bytes is the limit because 23 / 4 is 5, the largest instantiation below; 24
    // bytes would need six words and go to the scalar loop.
    if (flags == 0 && extraByteCount <= 23 && (extraSource == nullptr || extraStride == sourceStride))
    {
        uint8_t* out = static_cast<uint8_t*>(destination);
        const uint8_t* in = static_cast<const uint8_t*>(source);
        // Without an extra source the input pointer stands in, so the loop has a real pointer to
        // advance. The zero-word variant does not read through it.
        const uint8_t* extra = extraSource ? static_cast<const uint8_t*>(extraSource) : in;
        switch (extraSource ? extraByteCount / 4 : 0)
        {
            case 0: TransformPositionsSSE<0>(out, matrix, vertexCount, in, sourceStride, extra); return;
            case 1: TransformPositionsSSE<1>(out, matrix, vertexCount, in, sourceStride, extra); return;
            case 2: TransformPositionsSSE<2>(out, matrix, vertexCount, in, sourceStride, extra); return;
            case 3: TransformPositionsSSE<3>(out, matrix, vertexCount, in, sourceStride, extra); return;
            case 4: TransformPositionsSSE<4>(out, matrix, vertexCount, in, sourceStride, extra); return;
            default: TransformPositionsSSE<5>(out, matrix, vertexCount, in, sourceStride, extra); return;
        }
    }
#endif
    TransformVerticesScalar(destination, matrix, vertexCount, source, sourceStride, extraSource, extraStride, extraByteCount, flagsAndColor);
}
