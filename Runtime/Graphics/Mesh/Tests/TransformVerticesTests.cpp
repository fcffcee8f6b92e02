// CPU vertex transform: output layout per flags, the scalar reference, the vector paths agreeing
// with the reference, mirroring, generated normals and tangents, and the matrix primitives.

#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // Rotation about z by 90 degrees, scale (2, 3, 4), translation (10, 20, 30).
    Matrix4x4f TestMatrix()
    {
        // Starting from identity keeps the bottom row at 0 0 0 1, which the assignments below
        // don't touch.
        Matrix4x4f m(Matrix4x4f::kIdentity);
        // The columns are the images of the axes: x goes to (0, 2, 0), y to (-3, 0, 0) and z to
        // (0, 0, 4). These small whole numbers are exact in floats, so tests can compare with
        // EXPECT_EQ.
        m.Get(0, 0) = 0; m.Get(0, 1) = -3; m.Get(0, 2) = 0;
        m.Get(1, 0) = 2; m.Get(1, 1) = 0; m.Get(1, 2) = 0;
        m.Get(2, 0) = 0; m.Get(2, 1) = 0; m.Get(2, 2) = 4;
        m.SetPosition(Vector3f(10, 20, 30));
        return m;
    }

    Vector3f Apply(const Matrix4x4f& m, float x, float y, float z) { return m.MultiplyPoint3(Vector3f(x, y, z)); }

    std::vector<float> Floats(const std::vector<uint8_t>& bytes)
    {
        // The size is rounded down to whole floats. Guard bytes at the end of a buffer become a
        // last float too, which tests must not read as a result.
        std::vector<float> f(bytes.size() / 4);
        memcpy(f.data(), bytes.data(), f.size() * 4);
        return f;
    }
}

TEST(TransformVertices, PositionPathWritesTransformedPositionsOnly)
{
    const Matrix4x4f m = TestMatrix();
    // Two packed vertices use the first six floats. The six zeros behind them are readable
    // padding, so a load wider than 12 bytes at the last vertex stays inside the array.
    std::vector<float> source = { 1, 2, 3, -1, 0.5f, 2, 0, 0, 0, 0, 0, 0 };
    // 24 bytes for two output positions, then four guard bytes.
    std::vector<uint8_t> out(24 + 4, 0xEE);
    TransformVerticesStrided(out.data(), m, 2, source.data(), 12, nullptr, 0, 0, 0);
    std::vector<float> f = Floats(out);
    Vector3f p0 = Apply(m, 1, 2, 3);
    Vector3f p1 = Apply(m, -1, 0.5f, 2);
    EXPECT_EQ(p0.x, f[0]); EXPECT_EQ(p0.y, f[1]); EXPECT_EQ(p0.z, f[2]);
    EXPECT_EQ(p1.x, f[3]); EXPECT_EQ(p1.y, f[4]); EXPECT_EQ(p1.z, f[5]);
    EXPECT_EQ(0xEE, out[24]); // nothing written past the output
    EXPECT_EQ(4.0f, f[0]);    // hand-computed: (0*1 - 3*2 + 10)
}

TEST(TransformVertices, VectorPathsMatchTheScalarReference)
{
    const Matrix4x4f m = TestMatrix();
    // An odd count leaves vertices over after any grouping by two or four, so the tail handling is
    // compared as well.
    const uint32_t count = 7;
    // Covers whole words as well as byte counts that are not a multiple of 4.
    for (uint32_t extraBytes = 0; extraBytes <= 23; ++extraBytes)
    {
        const uint32_t stride = 12 + 24; // position then up to 24 bytes of other data
        std::vector<uint8_t> source(stride * count + 16);
        // The step of 7 makes neighbouring bytes differ, so extra data copied from a shifted
        // address shows up.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i * 7 + 3);
        // Positions are overwritten with ordinary numbers, since the byte pattern would give
        // arbitrary floats.
        for (uint32_t v = 0; v < count; ++v)
        {
            float pos[3] = { float(v), float(v) * 0.5f - 1.0f, 2.0f - float(v) };
            memcpy(source.data() + v * stride, pos, 12);
        }
        // The extra data sits right behind the position in the same record, so both share one
        // stride.
        const uint8_t* extra = source.data() + 12;
        const uint32_t outStride = GetTransformedVertexStride(0, true, extraBytes);
        // Both buffers start with the same fill and have 8 bytes to spare. Comparing them whole
        // therefore also catches a path that writes past its end or leaves a gap the other one
        // fills.
        std::vector<uint8_t> vec(outStride * count + 8, 0xAB);
        std::vector<uint8_t> ref(outStride * count + 8, 0xAB);
        TransformVerticesStrided(vec.data(), m, count, source.data(), stride, extra, stride, extraBytes, 0);
        TransformVerticesScalar(ref.data(), m, count, source.data(), stride, extra, stride, extraBytes, 0);
        EXPECT_EQ(ref, vec) << extraBytes;
    }
}

TEST(TransformVertices, ExtraByteCountSixCopiesOneWord)
{
    // 12 bytes of position plus one whole word: the count is cut down to a multiple of 4, so the
    // last two of the six bytes are dropped.
    EXPECT_EQ(16u, GetTransformedVertexStride(0, true, 6));
    const Matrix4x4f id(Matrix4x4f::kIdentity);
    const float source[5] = { 1, 2, 3, 0, 0 };
    const uint8_t extra[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    uint8_t out[20];
    memset(out, 0xEE, sizeof(out));
    TransformVerticesScalar(out, id, 1, source, 12, extra, 8, 6, 0);
    EXPECT_EQ(0, memcmp(out + 12, extra, 4));
    EXPECT_EQ(0xEE, out[16]);
}

TEST(TransformVertices, SpritePathWritesNormalFromMirroredMatrix)
{
    // Flags 0x8C: generate normal, write colour, negative facing; 20-byte records.
    const Matrix4x4f m = TestMatrix();
    const uint32_t colour = 0x11223344u;
    // Two records of position and two more floats, 20 bytes each, followed by four floats of
    // padding.
    float source[10 + 4] = { 1, 2, 3, 0.25f, 0.75f, -1, -2, -3, 0.5f, 1.0f };
    std::vector<uint8_t> out(72 + 4, 0xEE);
    // No extra pointer is passed here, yet the two floats behind each position are still carried
    // over. The scalar call further down needs their address spelled out.
    TransformVerticesStrided(out.data(), m, 2, source, 20, nullptr, 0, 8, MakeTransformFlags(0x8C, colour));
    // 12 position + 12 normal + 4 colour + 8 extra bytes, or nine floats; the second record
    // therefore starts at f[9].
    EXPECT_EQ(36u, GetTransformedVertexStride(0x8C, true, 8));
    std::vector<float> f = Floats(out);
    Vector3f p1 = Apply(m, -1, -2, -3);
    EXPECT_EQ(p1.x, f[9]); EXPECT_EQ(p1.y, f[10]); EXPECT_EQ(p1.z, f[11]);
    // The generated normal is the matrix's third column, negated by the negative-facing flag: (0,
    // 0, 4) becomes (0, 0, -4).
    EXPECT_EQ(-m.Get(0, 2), f[3]); EXPECT_EQ(-m.Get(1, 2), f[4]); EXPECT_EQ(-4.0f, f[5]);
    uint32_t c;
    // Colour follows position and normal at byte 24. It is compared as raw bits because it is not
    // a float.
    memcpy(&c, out.data() + 24, 4);
    EXPECT_EQ(colour, c);
    EXPECT_EQ(0.25f, f[7]); EXPECT_EQ(0.75f, f[8]);
    EXPECT_EQ(0.5f, f[16]); EXPECT_EQ(1.0f, f[17]);
    EXPECT_EQ(0xEE, out[72]);
    // Without mirroring the scalar reference gives the same bytes.
    std::vector<uint8_t> ref(72 + 4, 0xEE);
    TransformVerticesScalar(ref.data(), m, 2, source, 20, reinterpret_cast<uint8_t*>(source) + 12, 20, 8, MakeTransformFlags(0x8C, colour));
    EXPECT_EQ(ref, out);
}

TEST(TransformVertices, MirrorAffectsPositionsButNotSourceTangents)
{
    const Matrix4x4f m = TestMatrix();
    const float source[10] = { 1, 2, 3, /* normal */ 0, 0, 1, /* tangent */ 1, 0, 0, -1 };
    float out[13];
    TransformVerticesStrided(out, m, 1, source, 40, nullptr, 0, 0, kTransformHasNormal | kTransformHasTangent | kTransformMirrorX);
    // Mirrored x column: position = M * (-1, 2, 3).
    Vector3f p = Apply(m, -1, 2, 3);
    // M * (-1, 2, 3) is (4, 18, 42). Without the mirror y would be 22.
    EXPECT_EQ(p.x, out[0]); EXPECT_EQ(p.y, out[1]); EXPECT_EQ(p.z, out[2]);
    // Tangent through the unmirrored matrix; w copied.
    EXPECT_EQ(m.Get(0, 0), out[6]); EXPECT_EQ(m.Get(1, 0), out[7]); EXPECT_EQ(m.Get(2, 0), out[8]); EXPECT_EQ(-1.0f, out[9]);
    // Normal scaled and not renormalised.
    EXPECT_EQ(4.0f, out[5]);
}

TEST(TransformVertices, InverseTransposeAndGeneratedAttributes)
{
    Matrix4x4f scale(Matrix4x4f::kIdentity);
    scale.Get(0, 0) = 2; scale.Get(1, 1) = 4; scale.Get(2, 2) = 0.5f;
    const float source[6] = { 0, 0, 0, 1, 1, 1 };
    float out[6];
    TransformVerticesScalar(out, scale, 1, source, 24, nullptr, 0, 0, kTransformHasNormal | kTransformInverseTransposeNormals);
    // For a pure scale the inverse transpose is the reciprocal of each factor: 1/2, 1/4 and 1/0.5.
    // The plain matrix would give 2, 4 and 0.5.
    EXPECT_FLOAT_EQ(0.5f, out[3]); EXPECT_FLOAT_EQ(0.25f, out[4]); EXPECT_FLOAT_EQ(2.0f, out[5]);

    // Generated normal = s x third column of N; generated tangent = first column of M with w = s.
    float gen[3 + 3 + 16 / 4 + 2];
    const uint32_t flags = kTransformGenerateNormal | kTransformGenerateTangent | kTransformAppendZeros | kTransformNegativeFacing;
    // A non-zero fill, so the zeros expected at gen[10] and gen[11] must have been written by the
    // call.
    memset(gen, 0x7F, sizeof(gen));
    TransformVerticesScalar(gen, scale, 1, source, 12, nullptr, 0, 0, flags);
    EXPECT_EQ(48u, GetTransformedVertexStride(flags, false, 0));
    // The third column is (0, 0, 0.5), negated for the negative facing; the same sign becomes the
    // tangent's w.
    EXPECT_EQ(-0.0f, gen[3]); EXPECT_EQ(-0.5f, gen[5]);
    EXPECT_EQ(2.0f, gen[6]); EXPECT_EQ(-1.0f, gen[9]);
    EXPECT_EQ(0.0f, gen[10]); EXPECT_EQ(0.0f, gen[11]);
}

TEST(TransformVertices, ZeroVerticesWritesNothing)
{
    uint8_t out[4] = { 1, 2, 3, 4 };
    const float source[4] = {};
    TransformVerticesStrided(out, TestMatrix(), 0, source, 12, nullptr, 0, 0, 0);
    // Repeats the check with the sprite flags and record size used earlier.
    TransformVerticesStrided(out, TestMatrix(), 0, source, 20, nullptr, 0, 8, MakeTransformFlags(0x8C, 0));
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(4, out[3]);
}

TEST(MatrixPrimitives, CopyAndMultiplyAllowAliasing)
{
    Matrix4x4f a = TestMatrix();
    Matrix4x4f b;
    CopyMatrix4x4f(a.GetPtr(), b.GetPtr());
    EXPECT_TRUE(a == b);
    float overlapping[20];
    for (int i = 0; i < 20; ++i)
        overlapping[i] = float(i);
    // Source and destination share twelve floats. A plain forward copy would overwrite element 4
    // with 0 before reading it.
    CopyMatrix4x4f(overlapping, overlapping + 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(float(i), overlapping[i + 4]);
    Matrix4x4f product;
    MultiplyMatrices4x4(a, b, product);
    // The output is also the left operand, so writing results before all inputs are read would
    // spoil later elements. From here on a holds the product, and b is the remaining copy of the
    // original matrix.
    MultiplyMatrices4x4(a, b, a);
    EXPECT_TRUE(product == a);
    // Column j of the product is lhs applied to column j of rhs.
    Vector3f expected = b.MultiplyPoint3(b.GetPosition());
    // The translation column is (10, 20, 30) sent through the matrix again: x = -3 * 20 + 10 =
    // -50.
    EXPECT_FLOAT_EQ(expected.x, product.Get(0, 3));
}
