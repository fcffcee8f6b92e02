/*
 * Turns a mesh's vertex channels, indices and skin weights into packed bit vectors and back.
 * Compress starts from an empty record, extracts each channel as floats and packs it with its own
 * bit count, so an absent channel leaves an empty vector. Decompress runs IsValid first, since its
 * later indexing relies on the item counts checked there, then unpacks into temporary arrays, and
 * last rebuilds the mesh: index buffer, vertex layout, channels, bone weights. The two directions
 * share unwritten conventions that must change together: the UV info nibbles, the order of the UV
 * sets, the sign arrays and the way a vertex's weights end.
 */
#include "Runtime/Graphics/Mesh/CompressedMesh.h"

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Each texture coordinate set has a nibble in the info word: this bit marks it present and the
    // low two bits hold the dimension minus one. A 2-component set is stored as 5, a 4-component
    // set as 7.
    const uint32_t kUVChannelPresent = 4;

    // Dimension of texture coordinate set i from the UV info word; 0 when absent.
    int UVDimension(uint32_t uvInfo, int i)
    {
        // Eight nibbles fill the 32-bit word exactly. For 0x75, set 0 reads 5 and has 2
        // components, set 1 reads 7 and has 4, and the rest are absent.
        const uint32_t nibble = (uvInfo >> (4 * i)) & 0xF;
        return (nibble & kUVChannelPresent) ? static_cast<int>(nibble & 3) + 1 : 0;
    }

    // Rebuilds the component that was not stored from the unit length of the vector: x = 0.6 and y
    // = 0 give z = 0.8, negated when positiveZ is false.
    void DecodeUnitVector(float x, float y, bool positiveZ, float* out)
    {
        // Quantised x and y can lie slightly outside the unit circle, which makes this negative,
        // and a square root of it would be NaN. Such a pair is scaled back onto the circle with z
        // = 0; its length is above 1 there, so the divisions cannot hit zero.
        const float zz = 1.0f - x * x - y * y;
        float z;
        if (zz >= 0.0f)
            z = std::sqrt(zz);
        else
        {
            const float length = std::sqrt(x * x + y * y);
            x /= length;
            y /= length;
            z = 0.0f;
        }
        out[0] = x;
        out[1] = y;
        out[2] = positiveZ ? z : -z;
    }
}

// Compares counts and bit sizes and unpacks nothing. Decompress sizes its arrays from these counts
// and indexes them per vertex, so a new per-vertex vector needs a matching test here.
bool CompressedMesh::IsValid() const
{
    const PackedBitVectorFloat* floats[] = { &m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_FloatColors };
    for (const PackedBitVectorFloat* v : floats)
        if (!v->IsConsistent())
            return false;
    const PackedBitVectorInt* ints[] = { &m_Weights, &m_NormalSigns, &m_TangentSigns, &m_BoneIndices, &m_Triangles };
    for (const PackedBitVectorInt* v : ints)
        if (!v->IsConsistent())
            return false;
    const uint32_t vertices = m_Vertices.m_NumItems;
    if (vertices % 3 != 0)
        return false;
    // Held in 64 bits so that products such as 32 * n below cannot wrap and let a wrong count
    // through.
    const uint64_t n = vertices / 3;
    // A normal is stored as x and y plus one sign for z. No items at all means the mesh has no
    // normals.
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    // Tangents need two signs per vertex, one for z and one for w.
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;
    // A vector of equal values (bit size 0) holds no bytes, so the bytes bound none of its counts:
    // every count is bounded by the vertex count before anything is allocated, and the vertex
    // count and the index count by their bytes. Equal positions or indices past one vertex or one
    // triangle are refused: no mesh worth drawing has them, and they would let a few bytes ask
    // for any amount of memory.
    if (m_Vertices.m_BitSize == 0 && vertices > 3)
        return false;
    if (m_Triangles.m_BitSize == 0 && m_Triangles.m_NumItems > 3)
        return false;
    // Texture coordinates hold what the info word announces: at most 8 sets of 4 values a vertex,
    // and without the word one or two sets of 2.
    if (m_UVInfo != 0)
    {
        uint64_t needed = 0;
        for (int i = 0; i < 8; ++i)
            needed += n * UVDimension(m_UVInfo, i);
        // The count may exceed what the sets need, because Decompress walks just the announced
        // sets. With 100 vertices and two 2-component sets, 400 to 3200 values pass.
        if (m_UV.m_NumItems < needed || m_UV.m_NumItems > 32 * n)
            return false;
    }
    else if (m_UV.m_NumItems > 4 * n)
        return false;
    // A vertex stores at most three weights (a fourth is implied) and four bone indices; every
    // weight comes with a bone index.
    if (m_Weights.m_NumItems > 3 * n || m_BoneIndices.m_NumItems > 4 * n)
        return false;
    if (m_Weights.m_NumItems > m_BoneIndices.m_NumItems)
        return false;
    return true;
}

// The mesh is read and this record is overwritten, whatever it held. Without complete vertex data
// n is 0, which skips every vertex channel and the skin while the indices are still packed.
void CompressedMesh::Compress(Mesh& mesh, const MeshCompressionBits& bits)
{
    *this = CompressedMesh();
    const VertexData& vd = mesh.GetVertexData();
    const uint32_t n = vd.HasCompleteData() ? vd.GetVertexCount() : 0;
    std::vector<float> scratch;

    if (n != 0 && vd.HasChannel(ShaderChannel::Position))
    {
        scratch.assign(size_t(n) * 3, 0.0f);
        mesh.ExtractChannelAsFloats(ShaderChannel::Position, 3, scratch.data());
        // Three floats are taken from each 12-byte vertex, n times. The calls for the other
        // per-vertex channels use the same pattern with their own component count and stride.
        m_Vertices.PackFloats(scratch.data(), 3, 12, static_cast<int>(n), bits.positions, false);
    }

    const dynamic_array<uint8_t>& indexBuffer = mesh.GetIndexBuffer();
    // Indices are handled as 16-bit values copied out of the byte buffer, two bytes each.
    std::vector<uint16_t> halves(indexBuffer.size() / 2);
    if (!halves.empty())
        memcpy(halves.data(), indexBuffer.data(), halves.size() * 2);
    m_Triangles.PackInts(halves.data(), static_cast<uint32_t>(halves.size()));

    std::vector<float> uvs;
    // Sets are appended whole, one after another, not interleaved by vertex. With 100 vertices, a
    // 2-component set 0 takes values 0 to 199 and a 3-component set 1 takes 200 to 499. Decompress
    // steps through them in the same order.
    for (int i = 0; i < 8 && n != 0; ++i)
    {
        const ShaderChannel channel = static_cast<ShaderChannel>(ChannelIndex(ShaderChannel::TexCoord0) + i);
        const int d = vd.GetChannel(ChannelIndex(channel)).GetDimension();
        if (d == 0)
            continue;
        m_UVInfo |= (static_cast<uint32_t>(d - 1) | kUVChannelPresent) << (4 * i);
        // An offset is kept rather than a pointer because the resize may move the array.
        const size_t start = uvs.size();
        uvs.resize(start + size_t(n) * d);
        mesh.ExtractChannel(i, d, uvs.data() + start);
    }
    // All sets go in as one flat run of floats, so they share a single start and range: one set
    // with large coordinates coarsens the others.
    if (!uvs.empty())
        m_UV.PackFloats(uvs.data(), static_cast<int>(uvs.size()), 0, 1, bits.texCoords, true);

    if (n != 0 && vd.HasChannel(ShaderChannel::Normal))
    {
        scratch.assign(size_t(n) * 3, 0.0f);
        mesh.ExtractChannelAsFloats(ShaderChannel::Normal, 3, scratch.data());
        // Two components with a 12-byte stride take x and y and step over z, whose sign is kept
        // separately below.
        m_Normals.PackFloats(scratch.data(), 2, 12, static_cast<int>(n), bits.normals, false);
        std::vector<uint32_t> signs(n);
        for (uint32_t v = 0; v < n; ++v)
            signs[v] = scratch[3 * v + 2] > 0.0f ? 1 : 0;
        m_NormalSigns.PackInts(signs.data(), n);
    }

    if (n != 0 && vd.HasChannel(ShaderChannel::Tangent))
    {
        scratch.assign(size_t(n) * 4, 0.0f);
        mesh.ExtractChannelAsFloats(ShaderChannel::Tangent, 4, scratch.data());
        // The stride is 16 because tangents have four floats; x and y are packed with the bit
        // count of the normals.
        m_Tangents.PackFloats(scratch.data(), 2, 16, static_cast<int>(n), bits.normals, false);
        std::vector<uint32_t> signs(size_t(n) * 2);
        for (uint32_t v = 0; v < n; ++v)
        {
            // Signs alternate z, w for each vertex, so vertex v owns entries 2v and 2v + 1.
            signs[2 * v] = scratch[4 * v + 2] > 0.0f ? 1 : 0;
            signs[2 * v + 1] = scratch[4 * v + 3] > 0.0f ? 1 : 0;
        }
        m_TangentSigns.PackInts(signs.data(), 2 * n);
    }

    if (n != 0 && vd.HasChannel(ShaderChannel::Color))
    {
        scratch.assign(size_t(n) * 4, 0.0f);
        mesh.GetColors(reinterpret_cast<ColorRGBAf*>(scratch.data()));
        m_FloatColors.PackFloats(scratch.data(), 4, 16, static_cast<int>(n), bits.colors, false);
    }

    const BoneWeights4* skin = n != 0 ? static_cast<const BoneWeights4*>(mesh.GetSkinTable(4)) : nullptr;
    if (skin != nullptr)
    {
        std::vector<uint32_t> weights;
        std::vector<uint32_t> bones;
        // Weights become whole 31sts and each vertex writes a variable number of them. No count is
        // stored: a vertex ends when its weights reach 31 or after its third, and Decompress
        // depends on exactly that. Weights 0.4, 0.3, 0.2, 0.1 are stored as 12, 9, 6 with four
        // bones, the fourth weight being implied.
        for (uint32_t v = 0; v < n; ++v)
        {
            const BoneWeights4& w = skin[v];
            // Finds the highest slot with a non-zero weight. It stays 0 when all are zero, so such
            // a vertex still writes one entry and the following vertices keep their place in the
            // lists.
            int last = 0;
            for (int s = 3; s >= 1; --s)
            {
                if (w.weight[s] != 0.0f)
                {
                    last = s;
                    break;
                }
            }
            uint32_t total = 0;
            size_t appended = 0;
            for (int m = 0; m < 3 && m <= last && total <= 30; ++m)
            {
                // The conversion truncates, so a vertex's sum usually falls a little short of 31;
                // the step after the loop deals with the remainder.
                const uint32_t q = static_cast<uint32_t>(w.weight[m] * 31.0f);
                weights.push_back(q);
                bones.push_back(static_cast<uint32_t>(w.boneIndex[m]));
                total += q;
                ++appended;
            }
            // A used fourth slot stores its bone alone. With fewer slots the remainder is added to
            // the last weight, or the decoder would read on into the next vertex: 0.5 and 0.5 give
            // 15 and 15, and the second becomes 16.
            if (last == 3 && total <= 30)
                bones.push_back(static_cast<uint32_t>(w.boneIndex[3]));
            else if (last <= 2 && total <= 30 && appended != 0)
                weights.back() += 31 - total;
        }
        m_Weights.PackInts(weights.data(), static_cast<uint32_t>(weights.size()));
        m_BoneIndices.PackInts(bones.data(), static_cast<uint32_t>(bones.size()));
    }
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    if (!IsValid())
    {
        ErrorString("Corrupt compressed mesh");
        return false;
    }
    const uint32_t n = m_Vertices.m_NumItems / 3;

    // Everything is unpacked before the mesh changes, so a failure leaves it as it was.
    std::vector<uint16_t> indices(m_Triangles.m_NumItems);
    std::vector<float> positions(size_t(n) * 3);
    std::vector<float> uvs(m_UV.m_NumItems);
    std::vector<float> normals(m_Normals.m_NumItems), tangents(m_Tangents.m_NumItems), colors(m_FloatColors.m_NumItems);
    std::vector<uint32_t> normalSigns(m_NormalSigns.m_NumItems), tangentSigns(m_TangentSigns.m_NumItems);
    std::vector<uint32_t> weights(m_Weights.m_NumItems), bones(m_BoneIndices.m_NumItems);
    // Each step runs only if the earlier ones succeeded, and empty float vectors are skipped. The
    // destinations were sized from the same item counts that IsValid accepted.
    bool ok = m_Triangles.UnpackInts(indices.data());
    ok = ok && (n == 0 || m_Vertices.UnpackFloats(positions.data(), 3, 12, 0, static_cast<int>(n)));
    ok = ok && (uvs.empty() || m_UV.UnpackFloats(uvs.data(), 1, 4, 0, -1));
    ok = ok && (normals.empty() || m_Normals.UnpackFloats(normals.data(), 1, 4, 0, -1));
    ok = ok && (tangents.empty() || m_Tangents.UnpackFloats(tangents.data(), 1, 4, 0, -1));
    ok = ok && (colors.empty() || m_FloatColors.UnpackFloats(colors.data(), 1, 4, 0, -1));
    ok = ok && m_NormalSigns.UnpackInts(normalSigns.data()) && m_TangentSigns.UnpackInts(tangentSigns.data());
    ok = ok && m_Weights.UnpackInts(weights.data()) && m_BoneIndices.UnpackInts(bones.data());
    if (!ok)
    {
        ErrorString("Corrupt compressed mesh");
        return false;
    }

    // Collects the channels and formats of the new vertex layout. The defaults are copied so that
    // the UV and colour entries can be replaced for this mesh alone.
    uint32_t mask = 0;
    ChannelFormat formats[kShaderChannelCount];
    memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    if (n != 0)
        mask |= ChannelBit(ShaderChannel::Position);
    if (!normals.empty())
        mask |= ChannelBit(ShaderChannel::Normal);
    int uvDims[8] = {};
    if (m_UVInfo != 0)
    {
        for (int i = 0; i < 8; ++i)
            uvDims[i] = UVDimension(m_UVInfo, i);
    }
    else if (!uvs.empty())
    {
        // Without an info word set 0 has 2 components, and a second such set exists only at
        // exactly four values per vertex: for 100 vertices, 200 values mean one set and 400 mean
        // two.
        uvDims[0] = 2;
        if (uvs.size() == size_t(4) * n)
            uvDims[1] = 2;
    }
    for (int i = 0; i < 8; ++i)
    {
        if (uvDims[i] == 0)
            continue;
        mask |= 1u << (ChannelIndex(ShaderChannel::TexCoord0) + i);
        formats[ChannelIndex(ShaderChannel::TexCoord0) + i] = ChannelFormat(VertexFormat::Float, uvDims[i]);
    }
    if (!tangents.empty())
        mask |= ChannelBit(ShaderChannel::Tangent);
    bool floatColors = false;
    if (!colors.empty())
    {
        mask |= ChannelBit(ShaderChannel::Color);
        // The packed range decides the colour format. Values within 0 to 1 keep the default format
        // and are written as bytes; a start of 0 with a range of 2.5 reaches past 1 and needs four
        // floats.
        floatColors = m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f;
        if (floatColors)
            formats[ChannelIndex(ShaderChannel::Color)] = ChannelFormat(VertexFormat::Float, 4);
    }

    SharedMeshData& shared = mesh.GetSharedMeshDataForWrite();
    shared.m_IndexBuffer.clear();
    shared.m_IndexBuffer.resize_initialized(indices.size() * 2, 0);
    // The copy runs only if the buffer really took the requested size.
    if (!indices.empty() && shared.m_IndexBuffer.size() == indices.size() * 2)
        memcpy(shared.m_IndexBuffer.data(), indices.data(), indices.size() * 2);

    // Skin channels come with the bone weights below.
    mesh.SetBoneWeights(nullptr, 0);
    mesh.SetVertexCountAndChannels(n, mask, mask, formats);
    if (n == 0)
        return true;
    const VertexData& vd = mesh.GetVertexData();
    if (!vd.HasCompleteData())
        return false;

    VertexChannelView<Vector3f> pos = GetVertexChannelView<Vector3f>(mesh, ShaderChannel::Position, VertexFormat::Float, 3);
    for (uint32_t v = 0; v < n && pos.IsValid(); ++v)
        pos[v] = Vector3f(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]);

    // First value of the current set. It advances by n * d even if the channel has no data
    // pointer, so later sets still read their own values.
    size_t uvStart = 0;
    for (int i = 0; i < 8; ++i)
    {
        const int d = uvDims[i];
        if (d == 0)
            continue;
        const ShaderChannel channel = static_cast<ShaderChannel>(ChannelIndex(ShaderChannel::TexCoord0) + i);
        uint8_t* p = vd.GetChannelDataPtr(channel);
        const uint32_t stride = vd.GetChannelStride(channel);
        // The bound on uvs matters for data without an info word, where IsValid sets only an upper
        // limit and the array may end before the last vertex.
        for (uint32_t v = 0; v < n && p != nullptr && uvStart + size_t(v) * d + d <= uvs.size(); ++v)
            memcpy(p + uint64_t(v) * stride, uvs.data() + uvStart + size_t(v) * d, 4 * d);
        uvStart += size_t(n) * d;
    }

    VertexChannelView<Vector3f> nrm = GetVertexChannelView<Vector3f>(mesh, ShaderChannel::Normal, VertexFormat::Float, 3);
    for (uint32_t v = 0; v < n && nrm.IsValid() && !normals.empty(); ++v)
    {
        float out[3];
        DecodeUnitVector(normals[2 * v], normals[2 * v + 1], normalSigns[v] != 0, out);
        nrm[v] = Vector3f(out[0], out[1], out[2]);
    }

    VertexChannelView<Vector4f> tan = GetVertexChannelView<Vector4f>(mesh, ShaderChannel::Tangent, VertexFormat::Float, 4);
    for (uint32_t v = 0; v < n && tan.IsValid() && !tangents.empty(); ++v)
    {
        float out[3];
        DecodeUnitVector(tangents[2 * v], tangents[2 * v + 1], tangentSigns[2 * v] != 0, out);
        // The w component is stored as a sign alone and returns as 1 or -1.
        tan[v] = Vector4f(out[0], out[1], out[2], tangentSigns[2 * v + 1] != 0 ? 1.0f : -1.0f);
    }

    if (!colors.empty())
    {
        uint8_t* p = vd.GetChannelDataPtr(ShaderChannel::Color);
        const uint32_t stride = vd.GetChannelStride(ShaderChannel::Color);
        for (uint32_t v = 0; v < n && p != nullptr; ++v)
        {
            const float* c = colors.data() + 4 * v;
            if (floatColors)
                memcpy(p + uint64_t(v) * stride, c, 16);
            else
            {
                // Clamping keeps the byte conversion in range and adding 0.5 rounds to nearest:
                // 0.5 becomes 127.5 + 0.5 = 128.
                for (int k = 0; k < 4; ++k)
                    p[uint64_t(v) * stride + k] = static_cast<uint8_t>(std::min(std::max(c[k], 0.0f), 1.0f) * 255.0f + 0.5f);
            }
        }
    }

    if (!weights.empty())
    {
        // Records stay within the n vertices and the two lists.
        std::vector<BoneWeights4> skin(n, BoneWeights4 {});
        // Separate cursors are needed because an implied fourth weight uses up a bone index but no
        // weight. Vertices left when the weights run out keep zeroed records.
        size_t wi = 0, bi = 0;
        for (uint32_t v = 0; v < n && wi < weights.size(); ++v)
        {
            BoneWeights4& rec = skin[v];
            uint32_t total = 0;
            for (int k = 0; k < 4 && wi < weights.size() && bi < bones.size(); ++k)
            {
                const uint32_t w = weights[wi++];
                rec.weight[k] = static_cast<float>(double(w) / 31.0);
                rec.boneIndex[k] = static_cast<int32_t>(bones[bi++]);
                total += w;
                // A sum of 31 closes the vertex. Weights 31, 15, 16 therefore describe two
                // vertices, the first with one bone and the second with two.
                if (total >= 31)
                    break;
                if (k == 2)
                {
                    if (bi < bones.size())
                    {
                        // The sum is below 31 here, so the unsigned subtraction cannot wrap.
                        // Stored weights 12, 9, 6 add up to 27 and leave 4/31 for the fourth bone.
                        rec.weight[3] = static_cast<float>(double(31 - total) / 31.0);
                        rec.boneIndex[3] = static_cast<int32_t>(bones[bi++]);
                    }
                    break;
                }
            }
        }
        mesh.SetBoneWeights(skin.data(), n);
    }
    return true;
}

template<class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Vertices);
    TRANSFER(m_UV);
    TRANSFER(m_Normals);
    TRANSFER(m_Tangents);
    TRANSFER(m_Weights);
    TRANSFER(m_NormalSigns);
    TRANSFER(m_TangentSigns);
    TRANSFER(m_FloatColors);
    TRANSFER(m_BoneIndices);
    TRANSFER(m_Triangles);
    // Must travel with m_UV: if it reads as 0, Decompress assumes one or two 2-component sets.
    TRANSFER(m_UVInfo);
}

INSTANTIATE_TEMPLATE_TRANSFER(CompressedMesh)
