/*
 * Joins many meshes into one for static batching, in two steps that share only the target mesh.
 * The vertex step sizes the target from all usable instances, then moves each instance's vertices
 * by its transform and writes them one after another, filling channels an instance lacks with
 * defaults. The index step makes one submesh per instance, shifting its triangles by the vertex
 * offset the caller supplies. It has to run second, because it picks the index width from the
 * target's vertex count. The MeshScripting functions at the end turn instance ids and plain float
 * arrays into the records both steps read.
 */
#include "Runtime/Graphics/Mesh/StaticBatchCombine.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Compares exactly, with no tolerance: scale 1, 1 and offset 0, 0 leave coordinates as they
    // are, so such an instance needs no lightmap set of its own.
    bool IsIdentityScaleOffset(const Vector4f& st)
    {
        return st.x == 1.0f && st.y == 1.0f && st.z == 0.0f && st.w == 0.0f;
    }

    constexpr int kTexCoord0 = ChannelIndex(ShaderChannel::TexCoord0);

    // The mesh that supplies a channel: the additional mesh when it has it.
    const Mesh* SourceOf(const CombineInstance& ci, ShaderChannel channel)
    {
        if (ci.additionalVertexStreams != nullptr && ci.additionalVertexStreams->GetVertexData().HasChannel(channel))
            return ci.additionalVertexStreams;
        // The base mesh is returned even when it lacks the channel too, so callers test HasChannel
        // on the result before reading from it.
        return ci.mesh;
    }

    // The union of both meshes' channels: an additional mesh can add channels but never takes any
    // away.
    uint32_t InstanceChannels(const CombineInstance& ci)
    {
        uint32_t mask = ci.mesh->GetVertexData().GetChannelMask();
        if (ci.additionalVertexStreams != nullptr)
            mask |= ci.additionalVertexStreams->GetVertexData().GetChannelMask();
        return mask;
    }

    enum ScaleClass { kNoScale, kUniformScale, kNonUniformScale };

    // Works on squared column lengths of the upper 3x3, which are the squared scales along each
    // axis. A scale of 2, 2, 2 gives 4, 4, 4 and is uniform with factor 2; a scale of 1, 1, 2
    // gives 1, 1, 4, a length ratio of 2, and is non-uniform. The uniform argument is written only
    // when kUniformScale is returned.
    ScaleClass ClassifyScale(const Matrix4x4f& m, float& uniform)
    {
        float len2[3];
        for (int c = 0; c < 3; ++c)
            len2[c] = m.Get(0, c) * m.Get(0, c) + m.Get(1, c) * m.Get(1, c) + m.Get(2, c) * m.Get(2, c);
        const float eps = 1e-5f;
        bool unit = true;
        for (float l : len2)
            unit = unit && l >= 1.0f - eps && l <= 1.0f + eps;
        if (unit)
            return kNoScale;
        const float mn = std::min({ len2[0], len2[1], len2[2] });
        const float mx = std::max({ len2[0], len2[1], len2[2] });
        // The zero test keeps the division valid; a matrix with a collapsed axis falls through to
        // non-uniform.
        if (mn != 0.0f && std::sqrt(mx) / std::sqrt(mn) < 1.0f + eps)
        {
            uniform = std::sqrt(len2[0]);
            return kUniformScale;
        }
        return kNonUniformScale;
    }

    Vector3f Mul3(const float r[3][3], const Vector3f& v)
    {
        return Vector3f(r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z, r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
                        r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z);
    }

    // Vectors of length 1e-5 or less become zero instead of being divided by a tiny number.
    Vector3f NormalizeOrZero(const Vector3f& v)
    {
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return len > 1e-5f ? Vector3f(v.x / len, v.y / len, v.z / len) : Vector3f(0, 0, 0);
    }

    // The matrices normals and tangents are multiplied by, and whether they are renormalised.
    struct DirectionTransform
    {
        float normal[3][3];
        float tangent[3][3];
        bool normalise;

        // Without scale the 3x3 part is used as it is, and with uniform scale it is divided by the
        // factor, so directions keep their length and need no renormalising. Mirroring survives
        // this: a scale of -2, 2, 2 has factor 2 and leaves -1, 1, 1. Under non-uniform scale
        // normals need a matrix of their own to stay perpendicular to the surface, while tangents
        // keep the plain one, and both are renormalised per vertex.
        explicit DirectionTransform(const Matrix4x4f& m)
        {
            float r[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    r[i][j] = m.Get(i, j);
            float s = 1.0f;
            const ScaleClass sc = ClassifyScale(m, s);
            normalise = sc == kNonUniformScale;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                {
                    tangent[i][j] = sc == kUniformScale ? r[i][j] / s : r[i][j];
                    normal[i][j] = tangent[i][j];
                }
            if (sc == kNonUniformScale)
            {
                // Transpose of the inverse: the cofactor matrix over the determinant.
                const float det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0])
                    + r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
                // A singular matrix has no inverse; the zero factor makes the normal matrix zero,
                // and NormalizeOrZero then yields zero normals instead of infinities.
                const float inv = det != 0.0f ? 1.0f / det : 0.0f;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                    {
                        // Taking the next two rows and columns cyclically builds the cofactor's
                        // sign in, so no alternating sign is needed. For a scale of 1, 1, 2 the
                        // determinant is 2, and the diagonal becomes 1, 1, 0.5.
                        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
                        normal[i][j] = (r[i1][j1] * r[i2][j2] - r[i1][j2] * r[i2][j1]) * inv;
                    }
            }
        }
    };

    // Negative when the transform mirrors, as with a scale of -1, 1, 1, which turns triangle
    // winding around.
    float Determinant3(const Matrix4x4f& m)
    {
        // Third column dotted with the cross product of the first two.
        const Vector3f a(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
        const Vector3f b(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
        const Vector3f c(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
        const Vector3f cross(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        return c.x * cross.x + c.y * cross.y + c.z * cross.z;
    }

    // Id 0 means no mesh, and an object of another type also gives null through the cast. A null
    // source mesh makes the instance unusable; a null additional mesh just means there is none.
    Mesh* ResolveMesh(int32_t id)
    {
        return id != 0 ? dynamic_zolva_cast<Mesh>(Object::IDToPointer(id)) : nullptr;
    }

    // Copies in storage order, so the caller's array must be laid out the way Matrix4x4f stores
    // its elements.
    Matrix4x4f MatrixFrom(const float m[16])
    {
        Matrix4x4f out;
        for (int i = 0; i < 16; ++i)
            out[i] = m[i];
        return out;
    }
}

// Every loop over instances skips by this same test, which keeps the running offsets in step with
// the totals counted first.
bool CombineInstance::IsUsable() const
{
    if (mesh == nullptr || mesh->GetVertexData().GetDataPtr() == nullptr || mesh->GetVertexCount() == 0)
        return false;
    if (subMeshIndex < 0 || uint32_t(subMeshIndex) >= mesh->GetSubMeshCount())
        return false;
    // Channels from both meshes are read with the same vertex index, so their vertex counts must
    // agree.
    return additionalVertexStreams == nullptr || additionalVertexStreams->GetVertexCount() == mesh->GetVertexCount();
}

// Makes three passes over the instances: the first counts vertices and settles channels and
// widths, the second fills temporary arrays, and the third, for skinned input, joins bones. The
// target's previous content is replaced.
void CombineMeshVertices(const CombineInstance* instances, int count, Mesh& target)
{
    uint32_t total = 0;
    // Position is present whatever the instances hold.
    uint32_t channels = ChannelBit(ShaderChannel::Position);
    int uvDims[8] = {};
    bool skinned = false;
    uint32_t bindPoseTotal = 0;
    for (int i = 0; i < count; ++i)
    {
        const CombineInstance& ci = instances[i];
        if (!ci.IsUsable())
            continue;
        total += ci.mesh->GetVertexCount();
        uint32_t mask = InstanceChannels(ci);
        for (int k = 0; k < 8; ++k)
        {
            const ShaderChannel ch = static_cast<ShaderChannel>(kTexCoord0 + k);
            // The widest instance decides each set's component count, so no instance loses
            // components.
            if (mask & ChannelBit(ch))
                uvDims[k] = std::max(uvDims[k], SourceOf(ci, ch)->GetVertexData().GetChannel(kTexCoord0 + k).GetDimension());
        }
        const bool hasUV0 = (mask & ChannelBit(ShaderChannel::TexCoord0)) != 0;
        const int uv0Dim = hasUV0 ? SourceOf(ci, ShaderChannel::TexCoord0)->GetVertexData().GetChannel(kTexCoord0).GetDimension() : 0;
        if (hasUV0 && !(mask & ChannelBit(ShaderChannel::TexCoord1)) && !IsIdentityScaleOffset(ci.lightmapScaleOffset))
        {
            // Each instance's lightmap scale and offset is baked into its vertices. A mesh with
            // only set 0 therefore needs a set 1 in the target, at least as wide as its set 0,
            // which the fill loop copies there before applying the scale and offset.
            mask |= ChannelBit(ShaderChannel::TexCoord1);
            uvDims[1] = std::max(uvDims[1], uv0Dim);
        }
        if (hasUV0 && !(mask & ChannelBit(ShaderChannel::TexCoord2)) && !IsIdentityScaleOffset(ci.realtimeLightmapScaleOffset))
        {
            // The same for the realtime lightmap and set 2.
            mask |= ChannelBit(ShaderChannel::TexCoord2);
            uvDims[2] = std::max(uvDims[2], uv0Dim);
        }
        channels |= mask;
        // One mesh with both bone indices and bind poses is enough to give the whole target a
        // skin.
        if (ci.mesh->HasBoneIndices() && !ci.mesh->GetBindPoses().empty())
            skinned = true;
        // Counts bind poses even for a mesh without bone indices, matching how the bone offset
        // advances in the skin pass.
        bindPoseTotal += uint32_t(ci.mesh->GetBindPoses().size());
    }
    // Texture coordinates never narrow from one set to the next.
    for (int k = 1; k < 8; ++k)
        if (channels & ChannelBit(static_cast<ShaderChannel>(kTexCoord0 + k)))
            uvDims[k] = std::max(uvDims[k], uvDims[k - 1]);
    // Skin channels are written through the bone-weight setter below.
    channels &= ~(ChannelBit(ShaderChannel::BlendWeight) | ChannelBit(ShaderChannel::BlendIndices));

    ChannelFormat formats[kShaderChannelCount];
    for (int c = 0; c < kShaderChannelCount; ++c)
        formats[c] = kDefaultChannelFormats[c];
    // Texture coordinates are stored as full floats at the width found above, whatever format the
    // sources use.
    for (int k = 0; k < 8; ++k)
        if (uvDims[k] > 0)
            formats[kTexCoord0 + k] = ChannelFormat(VertexFormat::Float, uvDims[k]);
    formats[ChannelIndex(ShaderChannel::Color)] = ChannelFormat(VertexFormat::Color, 4);

    target.Clear(true);
    target.ResizeVertices(total, channels, channels, formats, target.GetStreamsLayoutForChannels(channels));

    std::vector<Vector3f> positions(total), normals, tangentsXYZ;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBA> colors;
    const bool hasNormals = (channels & ChannelBit(ShaderChannel::Normal)) != 0;
    const bool hasTangents = (channels & ChannelBit(ShaderChannel::Tangent)) != 0;
    const bool hasColors = (channels & ChannelBit(ShaderChannel::Color)) != 0;
    if (hasNormals)
        normals.resize(total);
    if (hasTangents)
        tangents.resize(total);
    if (hasColors)
        colors.resize(total);
    std::vector<float> uvs[8];
    for (int k = 0; k < 8; ++k)
        if (channels & ChannelBit(static_cast<ShaderChannel>(kTexCoord0 + k)))
            uvs[k].assign(size_t(total) * size_t(uvDims[k]), 0.0f);

    // The first target vertex of the current instance. It advances only for usable instances, so
    // vertices lie in instance order without gaps.
    uint32_t offset = 0;
    std::vector<float> scratch;
    for (int i = 0; i < count; ++i)
    {
        const CombineInstance& ci = instances[i];
        if (!ci.IsUsable())
            continue;
        const uint32_t n = ci.mesh->GetVertexCount();
        const Matrix4x4f& m = ci.transform;
        // Four floats per vertex hold the widest channel read below; narrower channels are packed
        // at their own stride, such as 3 for positions.
        scratch.resize(size_t(n) * 4);
        SourceOf(ci, ShaderChannel::Position)->ExtractChannelAsFloats(ShaderChannel::Position, 3, scratch.data());
        for (uint32_t v = 0; v < n; ++v)
        {
            const float* p = &scratch[v * 3];
            positions[offset + v] = Vector3f(m.Get(0, 0) * p[0] + m.Get(0, 1) * p[1] + m.Get(0, 2) * p[2] + m.Get(0, 3),
                                             m.Get(1, 0) * p[0] + m.Get(1, 1) * p[1] + m.Get(1, 2) * p[2] + m.Get(1, 3),
                                             m.Get(2, 0) * p[0] + m.Get(2, 1) * p[1] + m.Get(2, 2) * p[2] + m.Get(2, 3));
        }
        const DirectionTransform dir(m);
        if (hasNormals)
        {
            const Mesh* src = SourceOf(ci, ShaderChannel::Normal);
            const bool has = src->GetVertexData().HasChannel(ShaderChannel::Normal);
            if (has)
                src->ExtractChannelAsFloats(ShaderChannel::Normal, 3, scratch.data());
            for (uint32_t v = 0; v < n; ++v)
            {
                // An instance without normals, in a target that has them because of another
                // instance, gets a fixed up vector that is not transformed.
                const Vector3f in = has ? Vector3f(scratch[v * 3], scratch[v * 3 + 1], scratch[v * 3 + 2]) : Vector3f(0, 1, 0);
                const Vector3f out = has ? Mul3(dir.normal, in) : in;
                normals[offset + v] = has && dir.normalise ? NormalizeOrZero(out) : out;
            }
        }
        if (hasTangents)
        {
            const Mesh* src = SourceOf(ci, ShaderChannel::Tangent);
            const bool has = src->GetVertexData().HasChannel(ShaderChannel::Tangent);
            if (has)
                src->ExtractChannelAsFloats(ShaderChannel::Tangent, 4, scratch.data());
            for (uint32_t v = 0; v < n; ++v)
            {
                if (!has)
                {
                    // The default tangent is likewise written without applying the transform.
                    tangents[offset + v] = Vector4f(1, 0, 0, 1);
                    continue;
                }
                const float* t = &scratch[v * 4];
                Vector3f out = Mul3(dir.tangent, Vector3f(t[0], t[1], t[2]));
                if (dir.normalise)
                    out = NormalizeOrZero(out);
                // The fourth component is a sign rather than a direction, so it bypasses the
                // matrix.
                tangents[offset + v] = Vector4f(out.x, out.y, out.z, t[3]);
            }
        }
        for (int k = 0; k < 8; ++k)
        {
            if (uvs[k].empty())
                continue;
            const int d = uvDims[k];
            // The highest set from k down to 0 that the source has.
            const Mesh* src = nullptr;
            // An instance that lacks set k borrows its nearest lower set. With only set 0 in the
            // source, target sets 1 and 2 both receive copies of set 0.
            int from = -1;
            for (int j = k; j >= 0 && from < 0; --j)
            {
                const ShaderChannel ch = static_cast<ShaderChannel>(kTexCoord0 + j);
                const Mesh* s = SourceOf(ci, ch);
                if (s->GetVertexData().HasChannel(ch))
                {
                    src = s;
                    from = j;
                }
            }
            if (src == nullptr)
                continue; // zeros
            const int sd = src->GetVertexData().GetChannel(kTexCoord0 + from).GetDimension();
            src->ExtractChannelAsFloats(static_cast<ShaderChannel>(kTexCoord0 + from), sd, scratch.data());
            float* out = &uvs[k][size_t(offset) * size_t(d)];
            // Copies the components both sides have. A 2-component source in a 4-component target
            // leaves the last two at the zero they were assigned.
            for (uint32_t v = 0; v < n; ++v)
                for (int c = 0; c < std::min(sd, d); ++c)
                    out[v * d + c] = scratch[v * sd + c];
            // Applied to the instance's own set and to a borrowed one alike. With scale 0.5, 0.5
            // and offset 0.25, 0 the coordinate 1, 1 becomes 0.75, 0.5. The width test guards the
            // write to the second component.
            const Vector4f* st = k == 1 ? &ci.lightmapScaleOffset : k == 2 ? &ci.realtimeLightmapScaleOffset : nullptr;
            if (st != nullptr && d > 1 && !IsIdentityScaleOffset(*st))
                for (uint32_t v = 0; v < n; ++v)
                {
                    out[v * d] = st->z + st->x * out[v * d];
                    out[v * d + 1] = st->w + st->y * out[v * d + 1];
                }
        }
        if (hasColors)
        {
            const Mesh* src = SourceOf(ci, ShaderChannel::Color);
            // White stands in both when the source has no colours and when reading them fails.
            if (!src->GetVertexData().HasChannel(ShaderChannel::Color) || !src->GetColors32(&colors[offset]))
                std::fill(colors.begin() + offset, colors.begin() + offset + n, ColorRGBA(255, 255, 255, 255));
        }
        offset += n;
    }

    target.SetVertices(positions.data(), total);
    if (hasNormals)
        target.SetNormals(normals.data(), total);
    if (hasTangents)
        target.SetTangents(tangents.data(), total);
    if (hasColors)
        target.SetColors32(colors.data(), total);
    for (int k = 0; k < 8; ++k)
        if (!uvs[k].empty())
            target.SetUVs(k, uvs[k].data(), uvDims[k], total);

    if (skinned)
    {
        // Vertices of instances without bone indices keep zero weights and zero indices.
        std::vector<BoneWeights4> weights(total);
        std::vector<Matrix4x4f> poses(bindPoseTotal);
        dynamic_array<uint32_t>& hashes = target.GetBoneNameHashes();
        // Starts at zero, which remains for any mesh whose hash count does not match its bind
        // poses.
        hashes.resize_initialized(bindPoseTotal, 0);
        // The running vertex and bone offsets of the current instance.
        uint32_t vo = 0, b = 0;
        for (int i = 0; i < count; ++i)
        {
            const CombineInstance& ci = instances[i];
            if (!ci.IsUsable())
                continue;
            const uint32_t n = ci.mesh->GetVertexCount();
            const BoneWeights4* src = ci.mesh->HasBoneIndices() ? static_cast<const BoneWeights4*>(ci.mesh->GetSkinTable(4)) : nullptr;
            for (uint32_t v = 0; v < n; ++v)
            {
                BoneWeights4 w = {};
                if (src != nullptr)
                {
                    w = src[v];
                    // Bind poses are appended mesh after mesh, so indices must move by the number
                    // already placed. If the first mesh has 3 poses, bone 1 of the second becomes
                    // bone 4. All four indices shift, including those with zero weight.
                    for (int j = 0; j < 4; ++j)
                        w.boneIndex[j] += int32_t(b);
                }
                weights[vo + v] = w;
            }
            const dynamic_array<Matrix4x4f>& bp = ci.mesh->GetBindPoses();
            for (size_t p = 0; p < bp.size(); ++p)
                poses[b + p] = bp[p];
            const dynamic_array<uint32_t>& srcHashes = ci.mesh->GetBoneNameHashes();
            if (srcHashes.size() == bp.size())
                for (size_t p = 0; p < bp.size(); ++p)
                    hashes[b + p] = srcHashes[p];
            // Has to follow the copying above, which still uses this instance's starting bone.
            b += uint32_t(bp.size());
            vo += n;
        }
        target.SetBindPoses(poses.data(), poses.size());
        target.SetBoneWeightsChecked(weights.data(), total);
        // The target holds a single root bone hash, taken from the first instance that has a mesh.
        for (int i = 0; i < count; ++i)
            if (instances[i].mesh != nullptr)
            {
                target.SetRootBoneNameHash(instances[i].mesh->GetRootBoneNameHash());
                break;
            }
    }
}

// Expects the target's vertices to be in place already. Submesh j belongs to instance j, so
// callers can address the result by instance number.
void CombineMeshIndices(const CombineInstance* instances, int count, Mesh& target)
{
    // Indices are kept whole: a 16-bit target that would need more switches to 32 bits.
    if (target.GetIndexFormat() == kIndexFormat16 && target.GetVertexCount() > 0xFFFF)
    {
        // With 65,535 vertices the highest index is 65,534 and 16 bits are kept; one vertex more
        // switches. The submeshes are dropped before the width changes and are created again
        // below.
        target.SetSubMeshCount(0, false);
        target.SetIndexFormatRaw(kIndexFormat32);
    }
    const bool is16 = target.GetIndexFormat() == kIndexFormat16;
    // Skipped instances still occupy their slot, so later submeshes keep their numbers.
    target.SetSubMeshCount(uint32_t(count), true);
    dynamic_array<uint32_t> triangles(kMemDynamicArray);
    std::vector<uint16_t> short16;
    for (int j = 0; j < count; ++j)
    {
        const CombineInstance& ci = instances[j];
        if (!ci.IsUsable())
            continue;
        triangles.clear();
        if (!ci.mesh->GetTriangles(triangles, ci.subMeshIndex, true))
            continue;
        // The offset must be the position at which the vertex step placed this mesh, counting only
        // the vertices of usable instances before it. With offset 100, triangle 0, 1, 2 becomes
        // 100, 101, 102.
        for (uint32_t& index : triangles)
            index += uint32_t(ci.vertexOffset);
        // A mirroring transform would turn faces inside out. Reversing the whole list flips each
        // triangle's winding, while groups of three stay together: 0, 1, 2, 3, 4, 5 becomes 5, 4,
        // 3, 2, 1, 0.
        if (Determinant3(ci.transform) < 0.0f)
            std::reverse(triangles.begin(), triangles.end());
        // The 16-bit flag must agree with the element type of the array passed below, since it
        // tells the setter how to read it.
        const uint32_t options = Mesh::SkipIndexValidation | (is16 ? uint32_t(Mesh::SourceIs16Bit) : 0u);
        if (is16)
        {
            short16.resize(triangles.size());
            // Narrowing loses nothing as long as every shifted index lies within the target's
            // vertices, because the width was chosen from their count.
            for (size_t k = 0; k < triangles.size(); ++k)
                short16[k] = uint16_t(triangles[k]);
            target.SetSubMeshIndices(short16.data(), uint32_t(short16.size()), uint32_t(j), kPrimitiveTriangles, options, 0);
        }
        else
        {
            target.SetSubMeshIndices(triangles.data(), uint32_t(triangles.size()), uint32_t(j), kPrimitiveTriangles, options, 0);
        }
    }
}

namespace MeshScripting
{
    // Returns a new named mesh that has vertices but no triangles yet;
    // CombineMeshIndicesForStaticBatching adds those. A null name becomes an empty one.
    Mesh* CombineMeshVerticesForStaticBatching(const MeshSubsetCombineUtility::MeshInstance* instances, int count, const char* name)
    {
        // A negative count gives an empty list, and the loops then do nothing.
        std::vector<CombineInstance> converted(size_t(count > 0 ? count : 0));
        for (int i = 0; i < count; ++i)
        {
            CombineInstance& ci = converted[size_t(i)];
            ci.mesh = ResolveMesh(instances[i].meshInstanceID);
            ci.additionalVertexStreams = ResolveMesh(instances[i].additionalVertexStreamsMeshInstanceID);
            ci.transform = MatrixFrom(instances[i].transform);
            const float* l = instances[i].lightmapScaleOffset;
            const float* r = instances[i].realtimeLightmapScaleOffset;
            ci.lightmapScaleOffset = Vector4f(l[0], l[1], l[2], l[3]);
            ci.realtimeLightmapScaleOffset = Vector4f(r[0], r[1], r[2], r[3]);
        }
        Mesh* mesh = CreateObjectFromCode<Mesh>();
        CombineMeshVertices(converted.data(), count, *mesh);
        mesh->SetName(name != nullptr ? name : "");
        return mesh;
    }

    // The transform is needed here only for its mirroring, since the vertices have already been
    // moved. Its sign must match the transform given to the vertex step, or faces end up wound the
    // wrong way.
    void CombineMeshIndicesForStaticBatching(const MeshSubsetCombineUtility::SubMeshInstance* instances, int count, Mesh& combined)
    {
        std::vector<CombineInstance> converted(size_t(count > 0 ? count : 0));
        for (int i = 0; i < count; ++i)
        {
            CombineInstance& ci = converted[size_t(i)];
            ci.mesh = ResolveMesh(instances[i].meshInstanceID);
            ci.subMeshIndex = instances[i].subMeshIndex;
            ci.vertexOffset = instances[i].vertexOffset;
            ci.transform = MatrixFrom(instances[i].transform);
        }
        CombineMeshIndices(converted.data(), count, combined);
        // Both flags are set before AwakeFromLoad, so they already hold when it runs on the
        // finished mesh.
        combined.SetIsReadable(false);
        combined.SetKeepIndices(true);
        combined.AwakeFromLoad(kAwakeFromLoadDefault);
    }
}
