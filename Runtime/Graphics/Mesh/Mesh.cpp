/*
 * Builds, edits and tears down a mesh whose CPU geometry sits in a counted, copy-on-write block
 * that other holders may be reading. Editing methods first call UnshareMeshData, and only then
 * take references or raw channel pointers, because unsharing may replace the block. Changes then
 * set dirty bits, which AwakeFromLoad turns into a device upload, and go out to two intrusive
 * lists: object users, reached by messages, and plain listeners, reached by virtual calls.
 * MainThreadCleanup must run while both lists are still linked, and the destructor copes with
 * whatever it has already released.
 */
#include "Runtime/Graphics/Mesh/Mesh.h"

#include "Runtime/BaseClasses/IPhysics.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Graphics/Mesh/ChannelTables.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/HandleAllocator.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
    // The static is built on the first call, so the order in which globals are constructed does
    // not matter, and all meshes draw their ids from this one allocator.
    HandleAllocator& GetMeshIDGenerator()
    {
        static HandleAllocator generator(kMemRenderer);
        return generator;
    }
}

// The row is the compression level, which SetMeshCompression holds to 0 to 3 by turning larger
// values into 0. Level 2, for example, gives positions 16 bits and texture coordinates 10. Row 0
// holds -1, which is no usable bit size, so test the level before using a row.
const MeshCompressionBits kMeshCompressionBits[4] = {
    { -1, -1, -1, -1 },
    { 20, 10, 16, 8 },
    { 16, 8, 10, 6 },
    { 10, 6, 8, 4 },
};

// ---------------------------------------------------------------- shared data

SharedMeshData::SharedMeshData(MemLabelId label)
    : ThreadSharedObject<SharedMeshData>(label), m_IndexBuffer(label), m_SubMeshes(label), m_BindPoses(label), m_OneBoneWeights(label),
      m_TwoBoneWeights(label), m_FourBoneWeights(label), m_IndexFormat(kIndexFormat16)
{
    m_VertexData.SetMemLabel(label);
}

// Every array is copied under the new label, and the vertex copy takes all channels the source
// has. If the source's vertex memory was dropped, as AwakeFromLoad does for unreadable meshes, the
// copy's is deallocated too.
SharedMeshData::SharedMeshData(MemLabelId label, const SharedMeshData& source)
    : ThreadSharedObject<SharedMeshData>(label), m_VertexData(label, source.m_VertexData, source.m_VertexData.GetChannelMask()),
      m_IndexBuffer(source.m_IndexBuffer, label), m_SubMeshes(source.m_SubMeshes, label), m_BindPoses(source.m_BindPoses, label),
      m_OneBoneWeights(source.m_OneBoneWeights, label), m_TwoBoneWeights(source.m_TwoBoneWeights, label),
      m_FourBoneWeights(source.m_FourBoneWeights, label), m_IndexFormat(source.m_IndexFormat)
{
    // A copy of a loaded buffer that holds fewer bytes than its layout keeps only those bytes.
    if (source.m_VertexData.GetDataPtr() == nullptr)
        m_VertexData.Deallocate();
}

SharedMeshData* SharedMeshData::Clone() const
{
    // The copy is allocated under the same label as the source. A failed allocation gives null
    // instead of constructing on a null address, so callers must check the result.
    const MemLabelId label = GetMemoryLabel();
    void* memory = MallocWithLabel(sizeof(SharedMeshData), alignof(SharedMeshData), label);
    return memory != nullptr ? new (memory) SharedMeshData(label, *this) : nullptr;
}

// The position counts indices, not bytes, and is not checked here: callers keep it below the
// buffer size divided by the index size. With 16-bit indices, position 3 reads bytes 6 and 7; with
// 32-bit ones it reads bytes 12 to 15. memcpy is used because the buffer is a plain byte array.
uint32_t SharedMeshData::GetIndex(size_t position) const
{
    if (m_IndexFormat == kIndexFormat32)
    {
        uint32_t v;
        memcpy(&v, m_IndexBuffer.data() + position * 4, 4);
        return v;
    }
    uint16_t v;
    memcpy(&v, m_IndexBuffer.data() + position * 2, 2);
    return v;
}

// ---------------------------------------------------------------- blend shapes, collision

void BlendShapeData::Clear()
{
    vertices.clear_dealloc();
    shapes.clear_dealloc();
    channels.clear_dealloc();
    fullWeights.clear_dealloc();
}

void* CreateBakedCollisionMesh(bool isConvex, const uint8_t* bytes, size_t byteCount)
{
    (void)isConvex;
    (void)bytes;
    (void)byteCount;
    // Baked meshes need the physics module; this program has none, so the bytes are dropped.
    if (GetPhysicsInterface() == nullptr)
        return nullptr;
    return nullptr;
}

void ReleaseBakedConvexMesh(void* mesh)
{
    if (IPhysics* physics = GetPhysicsInterface())
        physics->DestroyConvexMesh(mesh);
}
void ReleaseBakedTriangleMesh(void* mesh)
{
    if (IPhysics* physics = GetPhysicsInterface())
        physics->DestroyTriangleMesh(mesh);
}

void MeshCollisionData::Init()
{
    // The pointers are forgotten without a release, so a collision mesh still held here has to go
    // through ReleasePhysicsMeshes first.
    convexMesh = nullptr;
    triangleMesh = nullptr;
    stale = false;
}

void MeshCollisionData::ReleasePhysicsMeshes()
{
    // Clearing each pointer after its release lets this run twice, which happens when the
    // destructor follows MainThreadCleanup.
    if (triangleMesh != nullptr)
        ReleaseBakedTriangleMesh(triangleMesh);
    triangleMesh = nullptr;
    if (convexMesh != nullptr)
        ReleaseBakedConvexMesh(convexMesh);
    convexMesh = nullptr;
}

void MeshCollisionData::MarkDirty()
{
    // With no collision mesh there is nothing out of date, since a later CreatePhysicsMeshes reads
    // the geometry as it is then.
    if (triangleMesh != nullptr || convexMesh != nullptr)
        stale = true;
}

void MeshCollisionData::CreatePhysicsMeshes(Mesh& mesh)
{
    IPhysics* physics = GetPhysicsInterface();
    if (physics == nullptr)
        return;
    // Each usage bit is tested on its own, so flags of 24 (8 convex plus 16 triangle) ask for both
    // meshes. A pointer already set is left alone, so a baked mesh from the loader is not
    // overwritten and lost.
    const uint32_t usage = mesh.GetMeshUsageFlags();
    // Options 14, an identity transform, no vertex limit and no skin width: a shared mesh of the
    // geometry as it is.
    if ((usage & kMeshUsageTriangleCollision) != 0 && triangleMesh == nullptr)
        triangleMesh = physics->CreateSharedMesh(mesh, 0, 14, Matrix4x4f::identity, 0, 0.0f);
    if ((usage & kMeshUsageConvexCollision) != 0 && convexMesh == nullptr)
        convexMesh = physics->CreateSharedMesh(mesh, 1, 14, Matrix4x4f::identity, 0, 0.0f);
}

// ---------------------------------------------------------------- creation and life

Mesh::Mesh(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_RenderingData(nullptr), m_MeshCompression(0), m_IsReadable(true), m_KeepVertices(false), m_KeepIndices(false),
      m_DirtyFlags(kMeshVertexDataDirty | kMeshIndexDataDirty), m_LocalAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), m_BoneNameHashes(label),
      m_DerivedCache(label), m_RootBoneNameHash(0), m_CachedIndex(-1), m_MeshUsageFlags(0), m_MeshID(0), m_FirstListener(nullptr),
      m_Reserved(0)
{
    m_MeshMetrics[0] = 1.0f;
    m_MeshMetrics[1] = 1.0f;
    // Both blocks are allocated by hand and built with placement new because they are counted
    // objects, given up through their count rather than deleted by the mesh. The single default
    // sub-mesh means a new mesh has a sub-mesh count of 1, not 0.
    void* memory = MallocWithLabel(sizeof(SharedMeshData), alignof(SharedMeshData), label);
    m_SharedData.Reset(new (memory) SharedMeshData(label));
    m_SharedData->m_SubMeshes.push_back(SubMesh());
    void* renderingMemory = MallocWithLabel(sizeof(SharedMeshRenderingData), alignof(SharedMeshRenderingData), label);
    m_RenderingData = new (renderingMemory) SharedMeshRenderingData(label);
}

Mesh::~Mesh()
{
    // After MainThreadCleanup the pointers are already null and the id is 0, so the guards below
    // keep the rendering data and the id from being released a second time.
    m_CollisionData.ReleasePhysicsMeshes();
    m_DerivedCache.clear_dealloc();
    m_BoneNameHashes.clear_dealloc();
    m_Shapes.Clear();
    m_SharedData.Reset();
    if (m_RenderingData != nullptr)
        m_RenderingData->Release();
    m_RenderingData = nullptr;
    if (m_MeshID != 0)
        GetMeshIDGenerator().Free(m_MeshID);
    m_MeshID = 0;
}

void Mesh::MainThreadCleanup()
{
    // Users are told first, while the geometry, device buffers and id still exist for their
    // handlers to look at.
    NotifyObjectUsers(kOnDidModifyMeshDelete);
    for (MeshUserNode* node = m_ObjectUsers.next; node != nullptr;)
    {
        // The nodes belong to the users and outlive this list. Clearing both pointers makes
        // IsInList false and turns a later RemoveObjectUser into a no-op; otherwise the first node
        // would still point at the sentinel inside this mesh. The next pointer is read before it
        // is wiped.
        MeshUserNode* next = node->next;
        node->previous = node->next = nullptr;
        node = next;
    }
    m_ObjectUsers.next = nullptr;
    NotifyChangeListenersAndClear();
    m_CollisionData.ReleasePhysicsMeshes();
    if (m_RenderingData != nullptr)
    {
        // Device buffers can only be released while a device exists; the counted object itself is
        // given up either way.
        UnshareMeshRenderingData();
        if (IsGfxDevice())
            m_RenderingData->ReleaseBuffers(GetGfxDevice());
        m_RenderingData->Release();
        m_RenderingData = nullptr;
    }
    m_DirtyFlags |= kMeshVertexDataDirty | kMeshIndexDataDirty;
    m_SharedData.Reset();
    if (m_MeshID != 0)
        GetMeshIDGenerator().Free(m_MeshID);
    m_MeshID = 0;
    Super::MainThreadCleanup();
}

SharedMeshData& Mesh::GetSharedMeshDataForWrite()
{
    // Use the returned reference at once. If AcquireSharedMeshData hands out the block afterwards,
    // the next unshare moves the mesh to another copy and the old reference no longer shows the
    // mesh's data.
    UnshareMeshData();
    return *m_SharedData;
}

void Mesh::AdaptVertexFormatsToDevice(const GraphicsCaps& caps, uint32_t capabilityWord)
{
    // The call fills one format per channel and sets a bit in changed for each channel that needs
    // converting. When no bit is set the method returns before unsharing, which saves copying the
    // whole block.
    ChannelFormat formats[kShaderChannelCount];
    uint32_t changed = 0;
    AdaptChannelFormatsToDevice(caps, m_SharedData->m_VertexData, formats, changed, capabilityWord);
    if (changed == 0)
        return;
    // A render snapshot may hold the shared data; converting in place would change it under the
    // render thread, so the conversion works on this mesh's own copy.
    UnshareMeshData();
    // Taken only after UnshareMeshData, since the block seen before it may now belong to another
    // holder. The vertex count and the set of channels stay the same; only the formats differ, so
    // the device copy has to be refreshed.
    VertexData& vd = m_SharedData->m_VertexData;
    vd.Resize(vd.GetVertexCount(), changed, 0, GetStreamsLayoutForChannels(vd.GetChannelMask()), formats);
    m_DirtyFlags |= kMeshVertexDataDirty;
}

void Mesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Data derived from the previous geometry is dropped before anything new is made. The one-bone
    // and two-bone tables go as well, while the four-bone weights stay.
    ReleaseDerivedCache();
    m_SharedData->m_OneBoneWeights.clear_dealloc();
    m_SharedData->m_TwoBoneWeights.clear_dealloc();
    m_CachedIndex = -1;

    // The order matters: adapting the formats may set the vertex dirty bit, which the test below
    // must see, and both the upload and the collision meshes need the CPU geometry that the last
    // step may free.
    AdaptVertexFormatsToDevice(GetGraphicsCaps());
    if (m_DirtyFlags & (kMeshVertexDataDirty | kMeshIndexDataDirty))
        UploadToGpu();
    // Collision meshes the usage flags ask for (only with a 3D physics module).
    m_CollisionData.CreatePhysicsMeshes(*this);

    // An unreadable mesh gives up its CPU copy once the device has it, except for the parts marked
    // to be kept. Meshes with bone indices keep everything. Unsharing first means only this mesh's
    // copy is emptied, not one a snapshot still holds.
    if (!m_IsReadable && !HasBoneIndices())
    {
        UnshareMeshData();
        if (!m_KeepVertices)
            m_SharedData->m_VertexData.Deallocate();
        if (!m_KeepIndices)
            m_SharedData->m_IndexBuffer.clear_dealloc();
    }
    // An id of 0 means none yet, so a mesh that is loaded again keeps the id it has.
    if (m_MeshID == 0)
        m_MeshID = GetMeshIDGenerator().Allocate();
}

void Mesh::CreateCollisionMeshes()
{
    // Collision meshes are made by the physics module, which this program does not contain.
    if ((m_MeshUsageFlags & (kMeshUsageConvexCollision | kMeshUsageTriangleCollision)) == 0 || GetPhysicsInterface() == nullptr)
        return;
}

// ---------------------------------------------------------------- shared data

void Mesh::UnshareMeshData()
{
    // Failure is only logged, and callers get no result to test.
    if (!m_SharedData.Unshare())
        ErrorStringFormat("Mesh '%s': no memory for a private copy of its data", GetName());
}

SharedMeshData* Mesh::AcquireSharedMeshData()
{
    // The added count makes the next UnshareMeshData copy the block, so the holder keeps seeing
    // the data as it is now. The holder must give the count back.
    return m_SharedData.Acquire();
}

uint32_t Mesh::GetTotalIndexCount() const
{
    // The buffer is stored in bytes: 12 bytes are 6 indices in the 16-bit format and 3 in the
    // 32-bit one.
    return static_cast<uint32_t>(m_SharedData->m_IndexBuffer.size() / m_SharedData->GetIndexSize());
}

void Mesh::SwapIndexBufferEndianess()
{
    UnshareMeshData();
    dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    const size_t size = m_SharedData->GetIndexSize();
    // Bytes are reversed within each index, so a 16-bit 0x1234 becomes 0x3412 and a second call
    // restores it. The condition leaves an incomplete index at the end untouched.
    for (size_t i = 0; i + size <= buffer.size(); i += size)
        std::reverse(buffer.data() + i, buffer.data() + i + size);
}

void Mesh::SetBindPoses(const Matrix4x4f* poses, size_t count)
{
    // The old poses are cleared before the new ones are read, so the input must not point into
    // this mesh's own bind poses. A count of 0 leaves the list empty.
    UnshareMeshData();
    m_SharedData->m_BindPoses.clear();
    for (size_t i = 0; i < count; ++i)
        m_SharedData->m_BindPoses.push_back(poses[i]);
}

// ---------------------------------------------------------------- change tracking

void Mesh::ReleaseDerivedCache()
{
    m_DerivedCache.clear_dealloc();
}

void Mesh::SetChannelsDirty(uint32_t changedChannels, bool indicesChanged)
{
    if (changedChannels != 0)
        m_DirtyFlags |= kMeshVertexDataDirty;
    if (indicesChanged)
        m_DirtyFlags |= kMeshIndexDataDirty;
    // Collision meshes and the derived cache depend only on positions and indices. A change of
    // colours alone marks the vertices for upload but leaves both as they are. Users are notified
    // in every case.
    if (indicesChanged || (changedChannels & ChannelBit(ShaderChannel::Position)) != 0)
    {
        m_CollisionData.MarkDirty();
        ReleaseDerivedCache();
    }
    NotifyObjectUsers(kOnDidModifyMesh);
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    MessageData data;
    data.SetPointer(this, TypeOf<Mesh>());
    for (MeshUserNode* node = m_ObjectUsers.next; node != nullptr;)
    {
        // The user may unlink itself while handling the message.
        MeshUserNode* next = node->next;
        // A handler may unlink its own node but not the following one, which the loop has already
        // picked: unlinking clears that node's next pointer and would end the walk early.
        if (node->user != nullptr)
            SendMessageToObject(node->user, message, data);
        node = next;
    }
}

void Mesh::AddObjectUser(MeshUserNode& node)
{
    // Removing first makes a repeated add a move to the end: adding A to the list A, B gives B, A
    // instead of a cycle. The search starts at the sentinel, so an empty list needs no special
    // case.
    RemoveObjectUser(node);
    MeshUserNode* last = &m_ObjectUsers;
    while (last->next != nullptr)
        last = last->next;
    last->next = &node;
    node.previous = last;
    node.next = nullptr;
}

void Mesh::RemoveObjectUser(MeshUserNode& node)
{
    // The first user's previous is the sentinel, so this also updates the head of the list and
    // needs no mesh, which is why the method can be static. A node in no list has two null
    // pointers and passes through unchanged.
    if (node.previous != nullptr)
        node.previous->next = node.next;
    if (node.next != nullptr)
        node.next->previous = node.previous;
    node.previous = node.next = nullptr;
}

void Mesh::AddChangeListener(MeshChangeListener& listener)
{
    // This list has no sentinel: the head is a member of the mesh and the first listener's
    // previous is null. A listener can therefore be in one mesh's list at a time and must be
    // removed through that same mesh.
    RemoveChangeListener(listener);
    if (m_FirstListener == nullptr)
    {
        m_FirstListener = &listener;
        return;
    }
    MeshChangeListener* last = m_FirstListener;
    while (last->m_NextListener != nullptr)
        last = last->m_NextListener;
    last->m_NextListener = &listener;
    listener.m_PreviousListener = last;
}

void Mesh::RemoveChangeListener(MeshChangeListener& listener)
{
    if (m_FirstListener == &listener)
        m_FirstListener = listener.m_NextListener;
    if (listener.m_PreviousListener != nullptr)
        listener.m_PreviousListener->m_NextListener = listener.m_NextListener;
    if (listener.m_NextListener != nullptr)
        listener.m_NextListener->m_PreviousListener = listener.m_PreviousListener;
    listener.m_PreviousListener = listener.m_NextListener = nullptr;
}

void Mesh::NotifyChangeListeners()
{
    // The next pointer is read after the call, so a listener must stay linked and alive during
    // OnMeshChanged.
    for (MeshChangeListener* l = m_FirstListener; l != nullptr; l = l->m_NextListener)
        l->OnMeshChanged(*this);
}

void Mesh::NotifyChangeListenersAndClear()
{
    // All listeners are told before any is unlinked. The second pass touches them again, so a
    // listener must not destroy itself inside OnMeshDestroyed.
    for (MeshChangeListener* l = m_FirstListener; l != nullptr; l = l->m_NextListener)
        l->OnMeshDestroyed(*this);
    for (MeshChangeListener* l = m_FirstListener; l != nullptr;)
    {
        MeshChangeListener* next = l->m_NextListener;
        l->m_PreviousListener = l->m_NextListener = nullptr;
        l = next;
    }
    m_FirstListener = nullptr;
}

// ---------------------------------------------------------------- bounds, normals, metrics

namespace
{
    void EncapsulatePoint(Vector3f& mn, Vector3f& mx, const Vector3f& p)
    {
        // Strict comparisons: NaN components never move the box.
        if (p.x < mn.x) mn.x = p.x;
        if (p.y < mn.y) mn.y = p.y;
        if (p.z < mn.z) mn.z = p.z;
        if (p.x > mx.x) mx.x = p.x;
        if (p.y > mx.y) mx.y = p.y;
        if (p.z > mx.z) mx.z = p.z;
    }

    // Boxes start inverted, minimum at plus infinity and maximum at minus infinity, so the first
    // point sets both ends.
    const float kInf = std::numeric_limits<float>::infinity();

    // The box is stored as centre and half size: x from -1 to 3 gives centre 1 and extent 2.
    // Without points the infinities would combine into NaN, so the caller's flag selects a zero
    // box.
    AABB BoxFrom(const Vector3f& mn, const Vector3f& mx, bool any)
    {
        if (!any)
            return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return AABB((mn + mx) * 0.5f, (mx - mn) * 0.5f);
    }

    // Bounds of the positions a sub-mesh's stored indices select (every topology alike); zero
    // for a sub-mesh without indices. Indices outside the data are passed over.
    AABB SubMeshBounds(const SharedMeshData& d, const SubMesh& sub, const VertexChannelView<Vector3f>& positions)
    {
        Vector3f mn(kInf, kInf, kInf);
        Vector3f mx(-kInf, -kInf, -kInf);
        const size_t indexSize = d.GetIndexSize();
        // The sub-mesh start is a byte offset: firstByte 12 is index 6 with 16-bit indices and
        // index 3 with 32-bit ones.
        const size_t first = sub.firstByte / indexSize;
        const uint32_t count = d.m_VertexData.GetVertexCount();
        // The sum is made in 64 bits so a huge indexCount cannot wrap round and pass the range
        // test.
        if (sub.indexCount != 0 && positions.IsValid() && uint64_t(first) + sub.indexCount <= d.m_IndexBuffer.size() / indexSize)
        {
            for (uint32_t i = 0; i < sub.indexCount; ++i)
            {
                // Also added in 64 bits: index 4294967295 with baseVertex 2 becomes 4294967297 and
                // is passed over, where a 32-bit sum would wrap to vertex 1.
                const uint64_t v = uint64_t(d.GetIndex(first + i)) + sub.baseVertex;
                if (v < count)
                    EncapsulatePoint(mn, mx, positions[v]);
            }
        }
        return BoxFrom(mn, mx, sub.indexCount != 0);
    }
}

void Mesh::SetBounds(const AABB& bounds)
{
    // Only the box of the whole mesh is replaced; the sub-meshes keep theirs.
    m_LocalAABB = bounds;
    NotifyObjectUsers(kOnDidModifyMeshBounds);
    NotifyChangeListeners();
}

void Mesh::RecalculateBounds()
{
    // This comes before the view is taken because the view holds a raw pointer into the block, and
    // because the sub-mesh boxes written below live in that block too.
    UnshareMeshData();
    const uint32_t count = GetVertexCount();
    Vector3f mn(kInf, kInf, kInf);
    Vector3f mx(-kInf, -kInf, -kInf);
    VertexChannelView<Vector3f> positions = GetVertexChannelView<Vector3f>(*this, ShaderChannel::Position, VertexFormat::Float, 3);
    if (count > 0 && positions.IsValid())
    {
        for (uint32_t v = 0; v < count; ++v)
            EncapsulatePoint(mn, mx, positions[v]);
        // Each blend shape entry is an offset from its base vertex and is applied alone: a base x
        // of 1 with an offset of 2 stretches the box to x 3. Offsets count only towards the whole
        // mesh's box, not the sub-mesh boxes.
        for (const BlendShapeVertex& sv : m_Shapes.vertices)
        {
            if (sv.index < count)
                EncapsulatePoint(mn, mx, positions[sv.index] + sv.vertex);
        }
    }
    m_LocalAABB = BoxFrom(mn, mx, count != 0);
    for (SubMesh& sub : m_SharedData->m_SubMeshes)
        sub.localAABB = SubMeshBounds(*m_SharedData, sub, positions);
    NotifyObjectUsers(kOnDidModifyMeshBounds);
    NotifyChangeListeners();
}

void Mesh::RecalculateSubMeshBounds(uint32_t subMesh)
{
    UnshareMeshData();
    // An index past the last sub-mesh changes no bounds and notifies nobody.
    if (subMesh >= GetSubMeshCount())
        return;
    SubMesh& sub = m_SharedData->m_SubMeshes[subMesh];
    sub.localAABB = SubMeshBounds(*m_SharedData, sub, GetVertexChannelView<Vector3f>(*this, ShaderChannel::Position, VertexFormat::Float, 3));
    NotifyObjectUsers(kOnDidModifyMeshBounds);
    NotifyChangeListeners();
}

void CalculateNormals(const uint8_t* positions, uint32_t positionStride, const uint32_t* triangles, uint32_t vertexCount,
                      uint32_t triangleCount, uint8_t* normals, uint32_t normalStride)
{
    auto position = [&](uint32_t i) { Vector3f p; memcpy(&p, positions + uint64_t(i) * positionStride, 12); return p; };
    auto normal = [&](uint32_t i) { return reinterpret_cast<Vector3f*>(normals + uint64_t(i) * normalStride); };
    // Normals are cleared first because the faces are summed into them, so they may share a stride
    // with the positions but must not overlap them.
    for (uint32_t v = 0; v < vertexCount; ++v)
        *normal(v) = Vector3f(0, 0, 0);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        uint32_t i0 = triangles[3 * t], i1 = triangles[3 * t + 1], i2 = triangles[3 * t + 2];
        // One bad index drops the whole triangle, so its other corners get nothing from it either.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        Vector3f p0 = position(i0);
        // The cross product is twice the triangle's area long, which does the weighting: a right
        // triangle with legs of 2 adds length 4, one with legs of 1 adds length 1. Sums are kept
        // per index, so vertices at the same place with different indices keep separate normals.
        Vector3f face = Cross(position(i1) - p0, position(i2) - p0);
        *normal(i0) += face;
        *normal(i1) += face;
        *normal(i2) += face;
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        Vector3f& n = *normal(v);
        float sq = Dot(n, n);
        // Unused vertices, and those whose faces cancel out exactly, stay at zero instead of being
        // divided by zero.
        if (sq != 0.0f)
            n = n * (1.0f / std::sqrt(sq));
    }
}

void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t count = GetVertexCount();
    if (count != 0)
    {
        // Adding channels can lay the vertex memory out anew, so the views are fetched only
        // afterwards. A channel stored in anything but floats gives an empty view, and the normals
        // are then left as they were.
        AddChannels(ChannelBit(ShaderChannel::Position) | ChannelBit(ShaderChannel::Normal));
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GetTriangles(triangles, -1);
        VertexChannelView<Vector3f> positions = GetVertexChannelView<Vector3f>(*this, ShaderChannel::Position, VertexFormat::Float, 3);
        VertexChannelView<Vector3f> normals = GetVertexChannelView<Vector3f>(*this, ShaderChannel::Normal, VertexFormat::Float, 3);
        if (positions.IsValid() && normals.IsValid())
        {
            CalculateNormals(reinterpret_cast<const uint8_t*>(positions.pointer), positions.stride, triangles.data(), count,
                             static_cast<uint32_t>(triangles.size() / 3), reinterpret_cast<uint8_t*>(normals.pointer), normals.stride);
        }
    }
    // The bit is set directly rather than through SetChannelsDirty, since positions and indices
    // have not changed and the collision meshes and derived cache still hold.
    m_DirtyFlags |= kMeshVertexDataDirty;
    NotifyObjectUsers(kOnDidModifyMesh);
}

float Mesh::GetMeshMetric(int uvSetIndex) const
{
    // Only sets 0 and 1 have a metric. Other values are logged and answered with 1, which is also
    // the initial metric, so the result alone does not reveal a bad index.
    if (uvSetIndex == 0 || uvSetIndex == 1)
        return m_MeshMetrics[uvSetIndex];
    ErrorStringFormat("Invalid uvSetIndex %d for GetMeshMetric on %s", uvSetIndex, GetName());
    return 1.0f;
}
