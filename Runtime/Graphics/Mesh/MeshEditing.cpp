// Mesh editing: vertex channel layout, channel writes and reads, indices, sub-meshes, bone weights
// and the transformed copy.

#include "Runtime/Graphics/Mesh/Mesh.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Graphics/TriangleStripConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Edits mesh data held in a SharedMeshData block that several meshes may share, so the writers
    // first call UnshareMeshData to get a private copy. Channel setters settle the format and
    // stream layout, copy raw elements in, then mark the mesh dirty and notify its users. Index
    // writes keep the sub-meshes packed back to back in one byte buffer and refresh their vertex
    // ranges and bounds. Skin data lives in two vertex channels, from which one-, two- and
    // four-bone tables are built on demand. The MeshScripting functions at the end translate
    // script channel numbers and sub-mesh -1 into these calls.
    const char* const kChannelNames[kShaderChannelCount] = { "vertices", "normals", "tangents", "colors", "uv", "uv2", "uv3", "uv4",
                                                             "uv5", "uv6", "uv7", "uv8", "blend weights", "blend indices" };

    // Weights and indices are added, removed and laid out as a pair, and GetSkinTable relies on a
    // stream that holds exactly these two.
    const uint32_t kSkinChannels = ChannelBit(ShaderChannel::BlendWeight) | ChannelBit(ShaderChannel::BlendIndices);

    void LogChannelSizeMismatch(int channel)
    {
        ErrorStringFormat("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                          kChannelNames[channel]);
    }

    // Copies `count` packed elements of `bytes` each into a channel of the vertex data.
    void WriteChannel(VertexData& vd, ShaderChannel channel, const void* values, uint32_t count, uint32_t bytes)
    {
        uint8_t* p = vd.GetChannelDataPtr(channel);
        // The write is silently skipped when the channel has no storage, so callers must have
        // added it first.
        if (p == nullptr || !vd.HasCompleteData())
            return;
        const uint32_t stride = vd.GetChannelStride(channel);
        const uint8_t* src = static_cast<const uint8_t*>(values);
        count = std::min(count, vd.GetVertexCount());
        // The destination advances by the stream's stride, since other channels may sit between
        // two elements, while the source is packed. The bytes are copied without conversion, so
        // the channel's format must already match the source.
        for (uint32_t v = 0; v < count; ++v, p += stride, src += bytes)
            memcpy(p, src, bytes);
    }

    bool IsTriangleTopology(int32_t topology)
    {
        return topology == kPrimitiveTriangles || topology == kPrimitiveTriangleStrip || topology == kPrimitiveQuads;
    }
}

// ---------------------------------------------------------------- layout

VertexStreamsLayout Mesh::GetStreamsLayoutForChannels(uint32_t channelMask) const
{
    VertexStreamsLayout layout = { { 0, 0, 0, 0 } };
    // Skinned meshes and meshes with blend shapes get a fixed split, whatever layout they had
    // before.
    if ((channelMask & ChannelBit(ShaderChannel::BlendIndices)) != 0 || !m_Shapes.channels.empty())
    {
        int stream = 0;
        // Bits 0 to 2, position, normal and tangent, form the first stream. Bits 3 to 11, colour
        // and the eight texture coordinate sets, form the second only if one of them is present,
        // and the skin pair takes the next free stream. Without colours or coordinates the skin
        // therefore sits in stream 1, otherwise in stream 2.
        layout.channelMasks[stream++] = 0x7;
        if (channelMask & 0xFF8)
            layout.channelMasks[stream++] = 0xFF8;
        layout.channelMasks[stream] = kSkinChannels;
        return layout;
    }
    layout = GetVertexData().GetStreamsLayout();
    // Stream 0 claims whatever the other three do not, so a channel that is about to be added has
    // a stream to go to.
    layout.channelMasks[0] = kAllShaderChannelsMask & ~(layout.channelMasks[1] | layout.channelMasks[2] | layout.channelMasks[3]);
    return layout;
}

bool Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channelMask, uint32_t forcedChannels, const ChannelFormat* formats,
                          const VertexStreamsLayout& streams)
{
    const VertexData& current = GetVertexData();
    // Formats and streams are not compared here. A caller that wants a new format at the same
    // count and mask must name the channel in forcedChannels, or nothing happens. Returning before
    // the unshare also saves a needless copy of shared data.
    if (vertexCount == current.GetVertexCount() && forcedChannels == 0 && channelMask == current.GetChannelMask())
        return true;
    UnshareMeshData();
    VertexData& vd = m_SharedData->m_VertexData;
    // Forced channels are added even if present, so that they are laid out again in the given
    // format. With channels 0b0011 and a requested mask of 0b0101, add is 0b0100 and remove is
    // 0b0010.
    const uint32_t add = forcedChannels | (channelMask & ~vd.GetChannelMask());
    const uint32_t remove = vd.GetChannelMask() & ~channelMask;
    bool ok = vd.Resize(vertexCount, add, remove, streams, formats);
    m_DirtyFlags |= kMeshVertexDataDirty;
    return ok;
}

bool Mesh::SetVertexCountAndChannels(uint32_t vertexCount, uint32_t channelMask)
{
    return ResizeVertices(vertexCount, channelMask, 0, kDefaultChannelFormats, GetStreamsLayoutForChannels(channelMask));
}

bool Mesh::SetVertexCountAndChannels(uint32_t vertexCount, uint32_t channelMask, uint32_t forcedChannels, const ChannelFormat* formats)
{
    return ResizeVertices(vertexCount, channelMask, forcedChannels, formats, GetStreamsLayoutForChannels(channelMask));
}

void Mesh::AddChannels(uint32_t channelMask)
{
    UnshareMeshData();
    VertexData& vd = m_SharedData->m_VertexData;
    const uint32_t missing = channelMask & ~vd.GetChannelMask();
    if (missing == 0)
        return;
    // The layout is asked for the union of old and new channels, because adding blend indices
    // switches the whole mesh to the fixed skin split.
    vd.Resize(vd.GetVertexCount(), missing, 0, GetStreamsLayoutForChannels(channelMask | vd.GetChannelMask()), kDefaultChannelFormats);
}

void Mesh::SetChannelFormat(ShaderChannel channel, VertexFormat format, int dimension)
{
    UnshareMeshData();
    VertexData& vd = m_SharedData->m_VertexData;
    const int index = ChannelIndex(channel);
    const ChannelInfo& info = vd.GetChannel(index);
    // An unchanged format returns early, which lets setters call this on each write without
    // rebuilding the vertex data.
    if (info.format == FormatByte(format) && info.GetDimension() == dimension)
        return;
    ChannelFormat formats[kShaderChannelCount];
    // Only this channel is in the add mask, so only its entry is filled in; the other entries stay
    // at their default construction.
    formats[index] = ChannelFormat(format, dimension);
    vd.Resize(vd.GetVertexCount(), ChannelBit(channel), 0, GetStreamsLayoutForChannels(vd.GetChannelMask() | ChannelBit(channel)), formats);
}

void Mesh::RemoveChannels(uint32_t channelMask)
{
    UnshareMeshData();
    VertexData& vd = m_SharedData->m_VertexData;
    if ((vd.GetChannelMask() & channelMask) == 0)
        return;
    // The layout is computed from the channels that remain, since dropping blend indices can
    // release the mesh from the fixed skin split.
    const uint32_t remaining = vd.GetChannelMask() & ~channelMask;
    vd.Resize(vd.GetVertexCount(), 0, channelMask, GetStreamsLayoutForChannels(remaining), kDefaultChannelFormats);
}

// ---------------------------------------------------------------- channel writes

bool Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    const uint32_t oldCount = GetVertexCount();
    // Only shrinking can strand an index, so the scan over the index buffer is skipped when the
    // count stays or grows. Refusing here, before the unshare, leaves the mesh untouched.
    if (count < oldCount && !IndicesFitVertexCount(count))
    {
        ErrorStringInstance("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.",
                            GetInstanceID());
        return false;
    }
    UnshareMeshData();
    // Remembered now, because the resize below changes the count that this is compared with.
    const bool countChanged = count != oldCount;
    if (countChanged)
    {
        const uint32_t mask = GetVertexData().GetChannelMask() | ChannelBit(ShaderChannel::Position);
        ChannelFormat formats[kShaderChannelCount];
        // The other channels keep their current formats through the resize, while position goes
        // back to its default format so that the raw copy below fits.
        GetVertexData().GetChannelFormats(formats);
        formats[0] = kDefaultChannelFormats[0];
        ResizeVertices(count, mask, 0, formats, GetStreamsLayoutForChannels(mask));
        const uint32_t others = GetVertexData().GetChannelMask() & ~ChannelBit(ShaderChannel::Position);
        // Vertices added at the end have no values yet in the channels that the caller did not
        // supply. Growing from 4 to 6 vertices fills vertices 4 and 5 in those channels; positions
        // are left out as they are written next.
        if (oldCount != 0 && oldCount < count && others != 0)
            m_SharedData->m_VertexData.FillChannels(oldCount, count - oldCount, others);
    }
    AddChannels(ChannelBit(ShaderChannel::Position));
    VertexData& vd = m_SharedData->m_VertexData;
    // The source is three packed floats per vertex, so the copy runs only when the channel stores
    // floats and has room for three of them.
    if (vd.GetChannel(0).format == FormatByte(VertexFormat::Float) && vd.GetChannel(0).GetDimension() >= 3 && positions != nullptr)
        WriteChannel(vd, ShaderChannel::Position, positions, std::min(count, vd.GetVertexCount()), 12);
    m_DirtyFlags |= kMeshVertexDataDirty;
    m_CollisionData.MarkDirty();
    ReleaseDerivedCache();
    NotifyObjectUsers(kOnDidModifyMesh);
    // Bounds follow only a changed vertex count. After moving vertices at the same count, the
    // caller has to recalculate the bounds itself.
    if (countChanged)
        RecalculateBounds();
    return true;
}

namespace
{
    // The shared body of the normal, tangent and colour setters.
    template<typename Prepare>
    void SetFixedChannel(Mesh& mesh, ShaderChannel channel, const void* values, uint32_t count, uint32_t bytes, Prepare prepare)
    {
        // Takes a private copy of the mesh data before the size check, as the write and removal
        // paths both modify it.
        mesh.UnshareMeshData();
        if (values != nullptr && count != 0)
        {
            // A wrong length is logged and leaves the existing channel in place, with no dirty
            // flag and no notification. Null or empty input, by contrast, means removal.
            if (count != mesh.GetVertexCount())
            {
                LogChannelSizeMismatch(ChannelIndex(channel));
                return;
            }
            // The callback has to run before the write: it gives the channel the exact format of
            // the source, and the copy does no conversion.
            prepare();
            WriteChannel(mesh.GetSharedMeshDataForWrite().m_VertexData, channel, values, count, bytes);
        }
        else
        {
            mesh.RemoveChannels(ChannelBit(channel));
        }
        mesh.SetDirtyFlags(kMeshVertexDataDirty);
        mesh.NotifyObjectUsers(kOnDidModifyMesh);
    }
}

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    SetFixedChannel(*this, ShaderChannel::Normal, normals, count, 12, [&] {
        const ChannelInfo& c = GetVertexData().GetChannel(1);
        // A missing channel has dimension 0, so it also takes this branch and is created in the
        // wanted format. Twelve bytes per element match three floats.
        if (c.format != FormatByte(VertexFormat::Float) || c.GetDimension() != 3)
            SetChannelFormat(ShaderChannel::Normal, VertexFormat::Float, 3);
        AddChannels(ChannelBit(ShaderChannel::Normal));
    });
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    SetFixedChannel(*this, ShaderChannel::Tangent, tangents, count, 16, [&] {
        const ChannelInfo& c = GetVertexData().GetChannel(2);
        // Tangents carry a fourth component beside the direction, so the source element is four
        // floats, 16 bytes.
        if (c.format != FormatByte(VertexFormat::Float) || c.GetDimension() != 4)
            SetChannelFormat(ShaderChannel::Tangent, VertexFormat::Float, 4);
        AddChannels(ChannelBit(ShaderChannel::Tangent));
    });
}

void Mesh::SetColors32(const ColorRGBA* colors, uint32_t count)
{
    SetFixedChannel(*this, ShaderChannel::Color, colors, count, 4, [&] {
        const ChannelInfo& c = GetVertexData().GetChannel(3);
        // Byte colours and float colours share one channel. Writing one kind over the other
        // changes the stored format first, as a 4-byte copy into a float channel would leave the
        // rest of each element stale.
        if (c.format != FormatByte(VertexFormat::Color) || c.GetDimension() != 4)
            SetChannelFormat(ShaderChannel::Color, VertexFormat::Color, 4);
    });
}

void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    SetFixedChannel(*this, ShaderChannel::Color, colors, count, 16, [&] { SetChannelFormat(ShaderChannel::Color, VertexFormat::Float, 4); });
}

void Mesh::SetUVs(int uvSet, const float* values, int dimension, uint32_t count)
{
    // Sets and dimensions out of range are ignored without a message.
    if (uvSet < 0 || uvSet > 7 || dimension < 1 || dimension > 4)
        return;
    // Set 0 is channel 4, so set 2 is channel 6, which is reported as uv3 in a size error.
    const ShaderChannel channel = static_cast<ShaderChannel>(ChannelIndex(ShaderChannel::TexCoord0) + uvSet);
    UnshareMeshData();
    if (values != nullptr && count != 0)
    {
        if (count != GetVertexCount())
        {
            LogChannelSizeMismatch(ChannelIndex(channel));
            return;
        }
        // The channel takes the dimension of the incoming data, so a set written with two
        // components and later with four grows from 8 to 16 bytes per vertex.
        SetChannelFormat(channel, VertexFormat::Float, dimension);
        WriteChannel(m_SharedData->m_VertexData, channel, values, count, 4 * dimension);
    }
    else
    {
        RemoveChannels(ChannelBit(channel));
    }
    SetChannelsDirty(ChannelBit(channel), false);
}

// ---------------------------------------------------------------- channel reads

bool Mesh::ExtractChannelAsFloats(ShaderChannel channel, int dimension, float* out) const
{
    const VertexData& vd = GetVertexData();
    if (!vd.HasChannel(channel) || !vd.HasCompleteData() || dimension < 1 || dimension > 4)
        return false;
    // The target only describes a packed layout with this one channel; the copy writes straight
    // into out. The caller must provide vertex count times dimension floats, for example 300 for
    // 100 vertices at dimension 3. On a false return out is untouched.
    VertexData target;
    target.SetSingleChannel(vd.GetVertexCount(), channel, ChannelFormat(VertexFormat::Float, dimension));
    CopyChannels(vd.GetVertexCount(), ChannelBit(channel), vd, vd.GetDataPtr(), target, reinterpret_cast<uint8_t*>(out));
    return true;
}

bool Mesh::GetColors32(ColorRGBA* out) const
{
    const VertexData& vd = GetVertexData();
    if (!vd.HasChannel(ShaderChannel::Color) || !vd.HasCompleteData())
        return false;
    VertexData target;
    // The target asks for the four-byte colour format whatever the mesh stores, so out needs four
    // bytes per vertex.
    target.SetSingleChannel(vd.GetVertexCount(), ShaderChannel::Color, ChannelFormat(VertexFormat::Color, 4));
    CopyChannels(vd.GetVertexCount(), ChannelBit(ShaderChannel::Color), vd, vd.GetDataPtr(), target, reinterpret_cast<uint8_t*>(out));
    return true;
}

bool Mesh::GetColors(ColorRGBAf* out) const
{
    return ExtractChannelAsFloats(ShaderChannel::Color, 4, reinterpret_cast<float*>(out));
}

// ---------------------------------------------------------------- indices

bool Mesh::IndicesFitVertexCount(uint32_t vertexCount) const
{
    const SharedMeshData& d = *m_SharedData;
    // Without indices there is nothing that a smaller vertex count could break.
    if (d.m_IndexBuffer.empty())
        return true;
    const size_t indexSize = d.GetIndexSize();
    const size_t total = d.m_IndexBuffer.size() / indexSize;
    for (const SubMesh& sub : d.m_SubMeshes)
    {
        if (sub.indexCount == 0)
            continue;
        const size_t first = sub.firstByte / indexSize;
        // A sub-mesh range that runs past the buffer counts as not fitting, which keeps the loop
        // below from reading outside it.
        if (first + sub.indexCount > total)
            return false;
        for (uint32_t i = 0; i < sub.indexCount; ++i)
        {
            // The sum is formed in 64 bits. In 32 bits an index of 0xFFFFFFFF with base vertex 1
            // would wrap to 0 and seem to fit.
            if (uint64_t(d.GetIndex(first + i)) + sub.baseVertex >= vertexCount)
                return false;
        }
    }
    return true;
}

// Appends to out and does not clear it, so that GetTriangles can collect several sub-meshes in one
// list. The checks come before the first append, so a failed sub-mesh adds nothing.
bool Mesh::GetTrianglesOfSubMesh(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const
{
    const SharedMeshData& d = *m_SharedData;
    if (subMesh >= d.m_SubMeshes.size())
    {
        ErrorStringInstance("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    const SubMesh& sub = d.m_SubMeshes[subMesh];
    if (!IsTriangleTopology(sub.topology))
    {
        ErrorStringInstance("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
        return false;
    }
    const size_t indexSize = d.GetIndexSize();
    // Besides lying inside the buffer, the range must start on a whole index, because the division
    // below would otherwise round down to an index straddling two values. The 64-bit arithmetic
    // keeps a large count from wrapping past the test.
    if (sub.firstByte % indexSize != 0 || uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * indexSize > d.m_IndexBuffer.size())
    {
        ErrorStringInstance("Failed getting triangles. Submesh index range is outside the index buffer.", GetInstanceID());
        return false;
    }
    const size_t first = sub.firstByte / indexSize;
    // Marks where this sub-mesh's output begins, so the base vertex is not added again to entries
    // from earlier sub-meshes.
    const size_t start = out.size();
    // Strips and quads need neighbouring indices at once, so the 16- or 32-bit values are first
    // widened into one plain array.
    dynamic_array<uint32_t> widened(kMemTempAlloc);
    widened.resize_uninitialized(sub.indexCount);
    for (uint32_t i = 0; i < sub.indexCount; ++i)
        widened[i] = d.GetIndex(first + i);
    if (sub.topology == kPrimitiveTriangles)
    {
        for (uint32_t i = 0; i < sub.indexCount; ++i)
            out.push_back(widened[i]);
    }
    else if (sub.topology == kPrimitiveTriangleStrip)
    {
        AppendStripAsTriangles(widened.data(), widened.size(), out);
    }
    else
    {
        // A quad 0, 1, 2, 3 becomes the triangles 0, 1, 2 and 0, 2, 3, which keeps its winding.
        // Leftover indices that do not fill a quad are dropped: ten indices give two quads.
        for (uint32_t q = 0; q + 4 <= sub.indexCount; q += 4)
        {
            const uint32_t a = widened[q], b = widened[q + 1], c = widened[q + 2], e = widened[q + 3];
            const uint32_t tri[6] = { a, b, c, a, c, e };
            for (uint32_t t : tri)
                out.push_back(t);
        }
    }
    if (applyBaseVertex)
    {
        for (size_t i = start; i < out.size(); ++i)
            out[i] += sub.baseVertex;
    }
    return true;
}

bool Mesh::GetTriangles(dynamic_array<uint32_t>& out, int subMesh, bool applyBaseVertex) const
{
    out.clear();
    // For the whole mesh the base vertex is applied regardless of the argument, since sub-meshes
    // with different bases would otherwise yield indices that cannot be told apart in one list.
    if (subMesh == -1)
    {
        bool all = true;
        // The call stands on the left of the && so that it still runs after an earlier sub-mesh
        // has failed.
        for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
            all = GetTrianglesOfSubMesh(out, s, true) && all;
        return all;
    }
    // Other negative values turn into huge unsigned ones, -2 into 4294967294, and are rejected by
    // the range check.
    return GetTrianglesOfSubMesh(out, static_cast<uint32_t>(subMesh), applyBaseVertex);
}

bool Mesh::GetIndices(dynamic_array<uint32_t>& out, int subMesh, bool applyBaseVertex) const
{
    out.clear();
    const SharedMeshData& d = *m_SharedData;
    if (subMesh < 0 || static_cast<uint32_t>(subMesh) >= d.m_SubMeshes.size())
    {
        ErrorStringInstance("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    const SubMesh& sub = d.m_SubMeshes[subMesh];
    const size_t indexSize = d.GetIndexSize();
    if (sub.firstByte % indexSize != 0 || uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * indexSize > d.m_IndexBuffer.size())
    {
        ErrorStringInstance("Failed getting indices. Submesh index range is outside the index buffer.", GetInstanceID());
        return false;
    }
    const size_t first = sub.firstByte / indexSize;
    // Copies the indices in stored order for whatever topology the sub-mesh has; lines and points
    // are accepted here.
    for (uint32_t i = 0; i < sub.indexCount; ++i)
        out.push_back(d.GetIndex(first + i) + (applyBaseVertex ? sub.baseVertex : 0));
    return true;
}

namespace
{
    // The checks of an index write that do not depend on the sub-mesh: a null array with a count,
    // a triangle count that is not a multiple of 3, indices past the last vertex. Logs the refusal.
    bool MeshIndicesAcceptable(const Mesh& mesh, const void* indices, uint32_t count, int32_t topology, uint32_t options, uint32_t baseVertex)
    {
        // A reserving write only sizes the region and reads no source, so a null array is allowed
        // for it.
        const bool reserveOnly = (options & Mesh::ReserveOnly) != 0;
        if (indices == nullptr && count != 0 && !reserveOnly)
        {
            ErrorStringInstance("failed setting triangles. triangles is NULL", mesh.GetInstanceID());
            return false;
        }
        // The multiple-of-3 rule also holds for reserving writes. Strips, quads, lines and points
        // are not checked for their count.
        if (topology == kPrimitiveTriangles && count % 3 != 0)
        {
            ErrorStringInstance("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", mesh.GetInstanceID());
            return false;
        }
        // Must come before the loop, which would read through a null pointer in the reserving
        // case.
        if ((options & Mesh::SkipIndexValidation) != 0 || reserveOnly)
            return true;
        const bool source16 = (options & Mesh::SourceIs16Bit) != 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t index = source16 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
            // Added in 64 bits so that a large base vertex cannot wrap the sum back below the
            // vertex count.
            if (uint64_t(index) + baseVertex >= mesh.GetVertexCount())
            {
                ErrorStringFormat("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d",
                                  int(count), int(mesh.GetVertexCount()));
                return false;
            }
        }
        return true;
    }
}

// Replaces the indices of one sub-mesh inside the shared byte buffer. The refusals for bad input
// come first, before the buffer is touched; then the region is shrunk or grown, later sub-meshes
// are moved, the indices written and the vertex range and bounds updated. The index format of the
// mesh stays as it is.
bool Mesh::SetSubMeshIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t options, uint32_t baseVertex)
{
    UnshareMeshData();
    const bool reserveOnly = (options & ReserveOnly) != 0;
    if (indices == nullptr && count != 0 && !reserveOnly)
    {
        ErrorStringInstance("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringInstance("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (!MeshIndicesAcceptable(*this, indices, count, topology, options, baseVertex))
        return false;
    const bool source16 = (options & SourceIs16Bit) != 0;
    auto sourceIndex = [&](uint32_t i) -> uint32_t {
        return source16 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
    };
    SharedMeshData& d = *m_SharedData;
    const uint32_t indexSize = d.GetIndexSize();
    // A 16-bit buffer cannot hold indices past 65535 after the base vertex is taken off; cutting
    // them would draw other vertices, so such a request is refused.
    if (indexSize == 2 && !reserveOnly)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (sourceIndex(i) > 0xFFFF)
            {
                ErrorStringInstance("Failed setting triangles. Indices above 65535 do not fit the mesh's 16-bit index format.", GetInstanceID());
                return false;
            }
        }
    }
    SubMesh& sub = d.m_SubMeshes[subMesh];
    const uint64_t oldBytes = uint64_t(sub.indexCount) * indexSize;
    const uint64_t newBytes = uint64_t(count) * indexSize;
    // The old region has to lie inside the buffer, because the erase and the move below use its
    // offsets without further checks.
    if (uint64_t(sub.firstByte) + oldBytes > d.m_IndexBuffer.size())
    {
        ErrorStringInstance("Failed setting triangles. Submesh index range is outside the index buffer.", GetInstanceID());
        return false;
    }
    uint8_t* region = d.m_IndexBuffer.data() + sub.firstByte;
    if (newBytes <= oldBytes)
    {
        // Cuts the surplus from the front of the region so that later data slides down against it.
        // Going from 12 to 6 indices of two bytes removes 12 bytes. Which old bytes survive does
        // not matter for a normal write, as they are overwritten below.
        d.m_IndexBuffer.erase(d.m_IndexBuffer.begin() + sub.firstByte, d.m_IndexBuffer.begin() + sub.firstByte + (oldBytes - newBytes));
    }
    else
    {
        const size_t grow = static_cast<size_t>(newBytes - oldBytes);
        // The gap opens at the old end of the region. With firstByte 12, 12 old and 24 new bytes
        // in a 40-byte buffer, the 16 bytes at offset 24 move to offset 36 and the gap of 12 is
        // zeroed.
        const size_t at = static_cast<size_t>(sub.firstByte + oldBytes);
        const size_t before = d.m_IndexBuffer.size();
        d.m_IndexBuffer.resize_initialized(before + grow, 0);
        // A size that did not change as asked means the allocation failed. Stopping here keeps the
        // move from writing past the end, and the sub-mesh records are still unchanged.
        if (d.m_IndexBuffer.size() != before + grow)
        {
            ErrorStringInstance("Failed setting triangles. Out of memory.", GetInstanceID());
            return false;
        }
        // Source and destination can overlap when the tail is longer than the gap, hence memmove.
        memmove(d.m_IndexBuffer.data() + at + grow, d.m_IndexBuffer.data() + at, before - at);
        memset(d.m_IndexBuffer.data() + at, 0, grow);
    }
    // Resizing may have moved the storage, so the pointer is taken afresh before it is written
    // through.
    region = d.m_IndexBuffer.data() + sub.firstByte;
    sub.indexCount = count;
    sub.topology = topology;
    // Places each later sub-mesh directly after the one before it, which relies on their data
    // being stored in order without gaps. A sub-mesh at byte 0 with six 16-bit indices puts the
    // next one at byte 12.
    for (size_t s = subMesh + 1; s < d.m_SubMeshes.size(); ++s)
        d.m_SubMeshes[s].firstByte = d.m_SubMeshes[s - 1].firstByte + d.m_SubMeshes[s - 1].indexCount * indexSize;
    if (!reserveOnly && indices != nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t value = sourceIndex(i);
            if (indexSize == 4)
                memcpy(region + 4 * i, &value, 4);
            else
            {
                // The narrowing loses nothing, as values above 65535 were refused earlier for this
                // format.
                const uint16_t narrow = static_cast<uint16_t>(value);
                memcpy(region + 2 * i, &narrow, 2);
            }
        }
    }
    if (options & WholeMesh)
    {
        // The whole-mesh option spares a scan of the indices: sub-mesh 0 is given the full vertex
        // range and the bounds the mesh already has.
        SubMesh& firstSub = d.m_SubMeshes[0];
        firstSub.baseVertex = baseVertex;
        firstSub.firstVertex = 0;
        firstSub.vertexCount = GetVertexCount();
        firstSub.localAABB = m_LocalAABB;
    }
    else
    {
        sub.baseVertex = baseVertex;
        // Runs after the indices and the base vertex are stored, since it reads the new indices.
        // With a count of 0 it resets the base vertex to 0 as well, so the value passed in does
        // not survive an empty write.
        UpdateSubMeshVertexRange(subMesh);
        if ((options & SkipSubMeshBounds) == 0)
            RecalculateSubMeshBounds(subMesh);
    }
    // Cached data built from the old triangles, for collision and otherwise, is invalidated before
    // users are told, so that a listener does not pick up stale results.
    m_DirtyFlags |= kMeshIndexDataDirty;
    m_CollisionData.MarkDirty();
    ReleaseDerivedCache();
    NotifyObjectUsers(kOnDidModifyMesh);
    return true;
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    SharedMeshData& d = *m_SharedData;
    const uint32_t old = static_cast<uint32_t>(d.m_SubMeshes.size());
    if (count == 0)
    {
        // Zero sub-meshes leave no indices at all, and this path returns without touching the
        // bounds.
        d.m_IndexBuffer.clear_dealloc();
        d.m_SubMeshes.clear_dealloc();
        return;
    }
    if (count < old)
    {
        // The index data is cut where the first removed sub-mesh starts, which assumes later
        // sub-meshes lie after it. The minimum keeps a start beyond the buffer from enlarging it.
        const size_t cut = std::min<size_t>(d.m_SubMeshes[count].firstByte, d.m_IndexBuffer.size());
        d.m_IndexBuffer.resize_uninitialized(cut);
        d.m_SubMeshes.resize_uninitialized(count);
        return;
    }
    for (uint32_t s = old; s < count; ++s)
    {
        SubMesh sub;
        // A new sub-mesh is empty and starts at the current end of the buffer, so its first index
        // write grows the buffer from there.
        sub.firstByte = static_cast<uint32_t>(d.m_IndexBuffer.size());
        d.m_SubMeshes.push_back(sub);
    }
    if (count > old && recalculateBounds)
        RecalculateBounds();
}

void Mesh::UpdateSubMeshVertexRange(uint32_t subMesh)
{
    SharedMeshData& d = *m_SharedData;
    if (subMesh >= d.m_SubMeshes.size())
        return;
    SubMesh& sub = d.m_SubMeshes[subMesh];
    const size_t indexSize = d.GetIndexSize();
    // An empty sub-mesh, or one whose range leaves the buffer, gets an empty vertex range and base
    // vertex 0.
    if (sub.indexCount == 0 || uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * indexSize > d.m_IndexBuffer.size())
    {
        sub.baseVertex = 0;
        sub.firstVertex = 0;
        sub.vertexCount = 0;
        return;
    }
    // The minimum starts at the largest value and the maximum at zero, so the first index replaces
    // both; the early return above guarantees there is one.
    uint32_t lo = 0xFFFFFFFFu, hi = 0;
    const size_t first = sub.firstByte / indexSize;
    for (uint32_t i = 0; i < sub.indexCount; ++i)
    {
        const uint32_t v = d.GetIndex(first + i);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The range is in stored index values, without the base vertex. Indices 5, 7 and 6 give a
    // first vertex of 5 and a count of 3, whether or not vertex 6 is used.
    sub.firstVertex = lo;
    sub.vertexCount = hi - lo + 1;
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    SharedMeshData& d = *m_SharedData;
    // Saved before the vertex data goes away, because the channels that were present are reported
    // dirty at the end.
    const uint32_t oldMask = d.m_VertexData.GetChannelMask();
    d.m_SubMeshes.clear_dealloc();
    // A cleared mesh keeps one empty sub-mesh, so sub-mesh 0 remains a valid target for the next
    // index write.
    d.m_SubMeshes.push_back(SubMesh());
    m_Shapes.Clear();
    d.m_IndexBuffer.clear_dealloc();
    if (d.m_VertexData.GetVertexCount() != 0)
    {
        if (keepVertexLayout)
        {
            ChannelFormat formats[kShaderChannelCount];
            d.m_VertexData.GetChannelFormats(formats);
            // Resizing to zero vertices with the old mask, formats and streams keeps the layout,
            // so vertices supplied later use the same channels.
            ResizeVertices(0, oldMask, 0, formats, d.m_VertexData.GetStreamsLayout());
        }
        else
        {
            VertexData empty;
            empty.SetMemLabel(GetMemoryLabel());
            // After the swap the local holds the old vertex data and takes it away at the end of
            // the block.
            d.m_VertexData.Swap(empty);
            m_DirtyFlags |= kMeshVertexDataDirty;
        }
    }
    ReleaseDerivedCache();
    d.m_OneBoneWeights.clear_dealloc();
    d.m_TwoBoneWeights.clear_dealloc();
    m_CachedIndex = -1;
    SetChannelsDirty(oldMask, true);
}

// ---------------------------------------------------------------- skin

bool Mesh::SetBoneWeightsChecked(const BoneWeights4* weights, uint32_t count)
{
    // A count of 0 passes the check and removes the skin channels. SetBoneWeights neither sets the
    // dirty flag directly nor notifies, so this wrapper does both.
    if (count != 0 && count != GetVertexCount())
    {
        ErrorStringInstance("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                            GetInstanceID());
        return false;
    }
    SetBoneWeights(weights, count);
    m_DirtyFlags |= kMeshVertexDataDirty;
    NotifyObjectUsers(kOnDidModifyMesh);
    return true;
}

void Mesh::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    UnshareMeshData();
    ReleaseDerivedCache();
    // GetSkinTable rebuilds a table only when its size differs from the vertex count. Without
    // these clears, new weights for the same number of vertices would still be answered from the
    // old tables.
    m_SharedData->m_OneBoneWeights.clear_dealloc();
    m_SharedData->m_TwoBoneWeights.clear_dealloc();
    m_SharedData->m_FourBoneWeights.clear_dealloc();
    m_CachedIndex = -1;
    if (count == 0 || weights == nullptr)
    {
        RemoveChannels(kSkinChannels);
        return;
    }
    VertexData& vd = m_SharedData->m_VertexData;
    ChannelFormat formats[kShaderChannelCount];
    vd.GetChannelFormats(formats);
    // Weights and indices go back to their default formats while the other channels keep theirs;
    // the copies below write 16 raw bytes of each per vertex.
    formats[12] = kDefaultChannelFormats[12];
    formats[13] = kDefaultChannelFormats[13];
    const uint32_t mask = vd.GetChannelMask() | kSkinChannels;
    vd.Resize(vd.GetVertexCount(), kSkinChannels, 0, GetStreamsLayoutForChannels(mask), formats);
    uint8_t* p = vd.GetChannelDataPtr(ShaderChannel::BlendWeight);
    if (p == nullptr || !vd.HasCompleteData())
        return;
    const uint32_t stride = vd.GetChannelStride(ShaderChannel::BlendWeight);
    const uint32_t n = std::min(count, vd.GetVertexCount());
    // When the stream stores the two channels exactly like the struct, weights at offset 0 and
    // indices at 16 with no gap, a single copy replaces the loop.
    if (stride == sizeof(BoneWeights4) && vd.GetChannel(13).offset == 16 && vd.GetChannel(12).offset == 0)
    {
        memcpy(p, weights, size_t(n) * sizeof(BoneWeights4));
        return;
    }
    uint8_t* indices = vd.GetChannelDataPtr(ShaderChannel::BlendIndices);
    const uint32_t indexStride = vd.GetChannelStride(ShaderChannel::BlendIndices);
    for (uint32_t v = 0; v < n; ++v)
    {
        memcpy(p + uint64_t(v) * stride, weights[v].weight, 16);
        memcpy(indices + uint64_t(v) * indexStride, weights[v].boneIndex, 16);
    }
}

// Fills the cached four-bone table from skin channels of whatever format, for the case where the
// vertex stream cannot be used as a table directly.
void Mesh::ConvertSkinToBoneWeights4()
{
    const VertexData& vd = GetVertexData();
    dynamic_array<BoneWeights4>& table = m_SharedData->m_FourBoneWeights;
    table.clear();
    if (!vd.HasCompleteData())
        return;
    // Zeroing matters, because a channel the mesh lacks is not copied and its fields keep these
    // values.
    table.resize_initialized(vd.GetVertexCount(), BoneWeights4 {});
    if (table.size() != vd.GetVertexCount())
        return;
    VertexData packed;
    // This object describes a packed vertex made only of the two skin channels, so the copy lands
    // in the table's own layout.
    packed.UpdateStreams(vd.GetVertexCount(), kSkinChannels, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats);
    CopyChannels(vd.GetVertexCount(), kSkinChannels & vd.GetChannelMask(), vd, vd.GetDataPtr(), packed,
                 reinterpret_cast<uint8_t*>(table.data()));
    if (!vd.HasChannel(ShaderChannel::BlendWeight))
    {
        // A mesh with bone indices but no weights binds each vertex fully to its first bone.
        for (BoneWeights4& w : table)
            w.weight[0] = 1.0f;
    }
}

// Returns a table with one entry per vertex for 1, 2 or 4 bones, or null for other counts and for
// meshes without bone indices. The pointer leads into the vertex data or a cached table, so it
// must not be kept across changes to the mesh.
const void* Mesh::GetSkinTable(int bonesPerVertex)
{
    const VertexData& vd = GetVertexData();
    if (!vd.HasChannel(ShaderChannel::BlendIndices) || !vd.HasCompleteData())
        return nullptr;
    const ChannelInfo& w = vd.GetChannel(12);
    const ChannelInfo& i = vd.GetChannel(13);
    // Four float weights, four 32-bit indices and a stream shared with nothing else make the
    // vertex stream itself an array of BoneWeights4, and no copy is needed.
    const bool direct = w.format == FormatByte(VertexFormat::Float) && w.GetDimension() == 4 && i.format == FormatByte(VertexFormat::UInt32)
        && i.GetDimension() == 4 && w.stream < kMaxVertexStreams && vd.GetStream(w.stream).channelMask == kSkinChannels;
    const BoneWeights4* four = nullptr;
    if (direct)
        four = reinterpret_cast<const BoneWeights4*>(vd.GetChannelDataPtr(ShaderChannel::BlendWeight));
    else
    {
        if (m_SharedData->m_FourBoneWeights.size() != vd.GetVertexCount())
            ConvertSkinToBoneWeights4();
        four = m_SharedData->m_FourBoneWeights.data();
    }
    const uint32_t n = vd.GetVertexCount();
    switch (bonesPerVertex)
    {
        case 4: return four;
        case 1:
        {
            dynamic_array<uint32_t>& one = m_SharedData->m_OneBoneWeights;
            if (one.size() != n)
            {
                one.clear();
                // The single-bone table takes the first stored influence and does not search for
                // the largest weight.
                for (uint32_t v = 0; v < n; ++v)
                    one.push_back(static_cast<uint32_t>(four[v].boneIndex[0]));
            }
            return one.data();
        }
        case 2:
        {
            dynamic_array<BoneWeights2>& two = m_SharedData->m_TwoBoneWeights;
            if (two.size() != n)
            {
                two.clear();
                for (uint32_t v = 0; v < n; ++v)
                {
                    // The first two weights are scaled to sum to 1 again: 0.5 and 0.25 have the
                    // sum 0.75 and become about 0.667 and 0.333. A zero sum gives two zero weights
                    // instead of a division by zero.
                    const float sum = four[v].weight[0] + four[v].weight[1];
                    BoneWeights2 b;
                    b.weight[0] = sum != 0.0f ? four[v].weight[0] / sum : 0.0f;
                    b.weight[1] = sum != 0.0f ? four[v].weight[1] / sum : 0.0f;
                    b.boneIndex[0] = four[v].boneIndex[0];
                    b.boneIndex[1] = four[v].boneIndex[1];
                    two.push_back(b);
                }
            }
            return two.data();
        }
        default: return nullptr;
    }
}

// With these tables empty, their size no longer matches the vertex count and GetSkinTable builds
// them again on the next request.
void Mesh::ClearSkinTables()
{
    m_SharedData->m_OneBoneWeights.clear_dealloc();
    m_SharedData->m_TwoBoneWeights.clear_dealloc();
}

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    UnshareMeshData();
    const VertexData& src = source.GetVertexData();
    const uint32_t mask = src.GetChannelMask();
    ChannelFormat formats[kShaderChannelCount];
    src.GetChannelFormats(formats);
    {
        // The copy is built in a local with the source's channels, formats and streams and then
        // swapped in, so the previous vertex data is released at the end of the block.
        VertexData fresh(GetMemoryLabel(), src, mask, src.GetStreamsLayout(), formats);
        m_SharedData->m_VertexData.Swap(fresh);
    }
    VertexData& vd = m_SharedData->m_VertexData;
    const uint32_t n = vd.GetVertexCount();
    VertexChannelView<Vector3f> positions = GetVertexChannelView<Vector3f>(*this, ShaderChannel::Position, VertexFormat::Float, 3);
    // Positions that are not stored as three floats give no valid view and are left as copied,
    // without a transform.
    for (uint32_t v = 0; positions.IsValid() && v < n; ++v)
        positions[v] = matrix.MultiplyPoint3(positions[v]);
    Matrix3x3f r(matrix);
    Matrix3x3f normalMatrix = r;
    // Normals need the inverse transpose to stay perpendicular under uneven scale. With x scaled
    // by 2, normal (1, 1, 0) becomes (0.5, 1, 0) and the surface direction (1, -1, 0) becomes (2,
    // -1, 0); their dot product is still 0.
    normalMatrix.InvertTranspose();
    auto normalise = [](Vector3f v) {
        const float length = std::sqrt(Dot(v, v));
        // A vector of almost no length becomes zero, which avoids dividing by a value near zero.
        return length > 1e-5f ? v * (1.0f / length) : Vector3f(0, 0, 0);
    };
    if (vd.GetChannel(1).GetDimension() == 3)
    {
        VertexChannelView<Vector3f> normals = GetVertexChannelView<Vector3f>(*this, ShaderChannel::Normal, VertexFormat::Float, 3);
        for (uint32_t v = 0; normals.IsValid() && v < n; ++v)
            normals[v] = normalise(normalMatrix.MultiplyVector3(normals[v]));
    }
    if (vd.GetChannel(2).GetDimension() == 4)
    {
        VertexChannelView<Vector4f> tangents = GetVertexChannelView<Vector4f>(*this, ShaderChannel::Tangent, VertexFormat::Float, 4);
        for (uint32_t v = 0; tangents.IsValid() && v < n; ++v)
        {
            Vector4f& t = tangents[v];
            // Tangents lie in the surface, so they take the plain matrix and not the inverse
            // transpose. The fourth component is carried over unchanged.
            Vector3f xyz = normalise(r.MultiplyVector3(Vector3f(t.x, t.y, t.z)));
            t = Vector4f(xyz.x, xyz.y, xyz.z, t.w);
        }
    }
    // Indices refer to vertices by number, and the vertex order is the same, so they are copied
    // without change along with the format that tells how to read them.
    m_SharedData->m_IndexBuffer = source.m_SharedData->m_IndexBuffer;
    m_SharedData->m_SubMeshes = source.m_SharedData->m_SubMeshes;
    m_SharedData->m_IndexFormat = source.m_SharedData->m_IndexFormat;
    m_LocalAABB = source.m_LocalAABB;
    m_CollisionData.MarkDirty();
    SetChannelsDirty(mask, true);
    ReleaseDerivedCache();
    ClearSkinTables();
    m_CachedIndex = -1;
}

// ---------------------------------------------------------------- script-facing forms

namespace MeshScripting
{
    bool SetMeshComponentFromArrayFromScript(Mesh& mesh, int channel, int format, int dimension, const void* values, uint32_t count)
    {
        // With a null array the count is forced to 0, which the setters read as removal, or for
        // positions as a resize to no vertices.
        if (values == nullptr)
            count = 0;
        switch (channel)
        {
            case 0: return mesh.SetVertices(static_cast<const Vector3f*>(values), count);
            case 1: mesh.SetNormals(static_cast<const Vector3f*>(values), count); return true;
            case 2: mesh.SetTangents(static_cast<const Vector4f*>(values), count); return true;
            case 3:
                if (format != 0)
                    mesh.SetColors32(static_cast<const ColorRGBA*>(values), count);
                else
                    mesh.SetColors(static_cast<const ColorRGBAf*>(values), count);
                return true;
            default:
                // Channels 4 to 11 map to texture coordinate sets 0 to 7. A dimension outside 2 to
                // 4 writes nothing and still returns true. The skin channels 12 and 13 are not
                // writable this way and end in the error below.
                if (channel >= 4 && channel <= 11)
                {
                    if (dimension >= 2 && dimension <= 4)
                        mesh.SetUVs(channel - 4, static_cast<const float*>(values), dimension, count);
                    return true;
                }
                ErrorString("Mesh component setting not implemented");
                return false;
        }
    }

    bool AllocExtractMeshComponentFromScript(const Mesh& mesh, int channel, int format, int dimension, dynamic_array<uint8_t>& out)
    {
        out.clear();
        const uint32_t n = mesh.GetVertexCount();
        if (channel == 3)
        {
            // The zeroed buffer is the fallback: if the mesh has no colours the read fails, and
            // the caller still gets one zero colour per vertex.
            out.resize_initialized(size_t(n) * (format != 0 ? 4 : 16), 0);
            bool ok = format != 0 ? mesh.GetColors32(reinterpret_cast<ColorRGBA*>(out.data())) : mesh.GetColors(reinterpret_cast<ColorRGBAf*>(out.data()));
            (void)ok;
            return true;
        }
        if (channel < 0 || channel >= kShaderChannelCount || dimension < 2 || dimension > 4)
            return false;
        // Sized for four bytes per component, so 10 vertices at dimension 3 take 120 bytes. A
        // channel the mesh lacks comes back as zeros and the call still succeeds.
        out.resize_initialized(size_t(n) * 4 * dimension, 0);
        mesh.ExtractChannelAsFloats(static_cast<ShaderChannel>(channel), dimension, reinterpret_cast<float*>(out.data()));
        return true;
    }

    bool HasChannel(const Mesh& mesh, int channel)
    {
        if (channel < 0 || channel >= kShaderChannelCount)
            return false;
        // A dimension of 0 marks a channel that the mesh does not have.
        return mesh.GetVertexData().GetChannel(channel).GetDimension() != 0;
    }

    void PrintErrorCantAccessChannel(const Mesh& mesh, int channel)
    {
        // The number comes from script, so it is checked before it indexes the name table; an
        // unknown channel prints an empty name.
        const char* name = channel >= 0 && channel < kShaderChannelCount ? kChannelNames[channel] : "";
        ErrorStringFormat("Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import settings)", name,
                          mesh.GetName());
    }

    bool GetTriangles(const Mesh& mesh, int subMesh, bool applyBaseVertex, dynamic_array<uint32_t>& out)
    {
        return mesh.GetTriangles(out, subMesh, applyBaseVertex);
    }

    bool GetIndices(const Mesh& mesh, int subMesh, bool applyBaseVertex, dynamic_array<uint32_t>& out)
    {
        return mesh.GetIndices(out, subMesh, applyBaseVertex);
    }

    bool SetMeshIndicesFromScript(Mesh& mesh, int subMesh, int32_t topology, const uint32_t* indices, uint32_t count, bool calculateBounds,
                                  uint32_t baseVertex)
    {
        if (subMesh == -1)
        {
            // A refused write leaves the mesh as it was: the indices are checked before the
            // sub-meshes are merged into one.
            if (!MeshIndicesAcceptable(mesh, indices, count, topology, 0, baseVertex))
                return false;
            // Leaves exactly one sub-mesh, by cutting the later ones or by creating one if there
            // was none, so index 0 is valid for the write.
            mesh.SetSubMeshCount(1, true);
            subMesh = 0;
        }
        // Catches -2 and below, as -1 has become 0 by now.
        if (subMesh < 0)
        {
            ErrorStringInstance("Failed setting triangles. Submesh index is out of bounds.", mesh.GetInstanceID());
            return false;
        }
        // The indices of a -1 request pass the same checks a second time here. When bounds are not
        // wanted, only the sub-mesh bounds are skipped; the vertex range is still updated.
        return mesh.SetSubMeshIndices(indices, count, static_cast<uint32_t>(subMesh), topology,
                                      calculateBounds ? Mesh::kSetIndicesNone : Mesh::SkipSubMeshBounds, baseVertex);
    }
}
