#pragma once

// The geometry asset: vertices in a VertexData, an index buffer cut into sub-meshes, bounds,
// blend shapes, bind poses and bone names. The CPU copy lives in a counted SharedMeshData that
// the render thread may hold; every write first makes the mesh's copy private (UnshareMeshData),
// sets dirty bits for the next upload and tells the objects using the mesh.
//
// Errors (bad indices, wrong array sizes, corrupt data) are logged and the operation returns
// failure with the mesh unchanged.

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/ConstantString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SharedMeshRenderingData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialization/TransferForward.h"
#include "Runtime/Utilities/CopyOnWriteBlock.h"

struct GraphicsCaps;
class GfxDevice;
struct MeshRenderSnapshot;

struct BlendShapeVertex
{
    Vector3f vertex = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    Vector3f tangent = Vector3f(0, 0, 0);
    uint32_t index = 0;
};

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
};

struct MeshBlendShapeChannel
{
    ConstantString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
};

struct BlendShapeData
{
    DECLARE_SERIALIZE_NO_PPTR(BlendShapeData)

    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    dynamic_array<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights;

    void Clear();
};

class Mesh;

// The mesh's kit collision meshes (kind 0 triangles, kind 1 convex): baked ones handed over by
// the loader or made from the geometry by the 3D physics module; null when absent or when the
// program has no such module.
struct MeshCollisionData
{
    void* convexMesh = nullptr;
    void* triangleMesh = nullptr;
    bool stale = false;

    // Every field cleared (nothing released).
    void Init();
    // Destroys the triangle mesh, then the convex one, through the module; both pointers cleared.
    void ReleasePhysicsMeshes();
    // The geometry changed: stale when a collision mesh exists to be remade.
    void MarkDirty();
    // The meshes the usage flags ask for and that do not exist yet, made by the module (nothing
    // without one).
    void CreatePhysicsMeshes(Mesh& mesh);
};

// The physics glue: creates and releases baked collision meshes. Without a physics module the
// baked bytes are dropped and nothing is created.
void* CreateBakedCollisionMesh(bool isConvex, const uint8_t* bytes, size_t byteCount);
void ReleaseBakedConvexMesh(void* mesh);
void ReleaseBakedTriangleMesh(void* mesh);

// A listener that is not an object: told when the mesh goes away and when its bounds or
// geometry change.
class MeshChangeListener
{
public:
    virtual ~MeshChangeListener() {}
    virtual void OnMeshDestroyed(class Mesh& mesh) = 0;
    virtual void OnMeshChanged(class Mesh& mesh) = 0;

    MeshChangeListener* m_PreviousListener = nullptr;
    MeshChangeListener* m_NextListener = nullptr;
};

// A node of the mesh's user list, owned by the object using the mesh.
struct MeshUserNode
{
    MeshUserNode* previous = nullptr;
    MeshUserNode* next = nullptr;
    Object* user = nullptr;
    bool IsInList() const { return previous != nullptr || next != nullptr; }
};

enum MeshDirtyFlags : uint8_t
{
    kMeshVertexDataDirty = 1 << 0,
    kMeshIndexDataDirty = 1 << 1,
    kMeshDynamicBuffers = 1 << 2,
    kMeshSecondaryUsage = 1 << 3
};

enum MeshUsageFlags : uint32_t
{
    kMeshUsageConvexCollision = 1 << 3,
    kMeshUsageTriangleCollision = 1 << 4
};

// Bit sizes per compression level: positions, normals and tangents, texture coordinates, colours.
struct MeshCompressionBits
{
    int positions;
    int normals;
    int texCoords;
    int colors;
};
extern const MeshCompressionBits kMeshCompressionBits[4];

class Mesh : public NamedObject
{
    ZOLVA_DECLARE_CLASS(Mesh, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Mesh(MemLabelId label, ObjectCreationMode mode);
    ~Mesh() override;

    // Options of SetSubMeshIndices.
    enum SetIndicesFlags : uint32_t
    {
        kSetIndicesNone = 0,
        SourceIs16Bit = 1 << 0,
        ReserveOnly = 1 << 1,
        WholeMesh = 1 << 2,
        SkipSubMeshBounds = 1 << 3,
        SkipIndexValidation = 1 << 4
    };

    // ---- object life
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void PostRead() override { CreateCollisionMeshes(); }
    // Meshes take part in the unused-asset collection: the collector keeps every object that
    // asks to be ignored, which would keep every loaded mesh for the life of the program.
    bool IgnoreInUnusedAssetScan() const override { return false; }
    void CreateCollisionMeshes();
    // The device adaptation of AwakeFromLoad, for a given set of capabilities.
    void AdaptVertexFormatsToDevice(const GraphicsCaps& caps, uint32_t capabilityWord = 0);

    // ---- shared data
    void UnshareMeshData();
    SharedMeshData* AcquireSharedMeshData();
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedData; }
    const VertexData& GetVertexData() const { return m_SharedData->m_VertexData; }
    uint32_t GetSubMeshCount() const { return static_cast<uint32_t>(m_SharedData->m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SharedData->m_SubMeshes[index]; }
    uint32_t GetIndexFormat() const { return m_SharedData->m_IndexFormat; }
    void SetIndexFormatRaw(uint32_t format) { UnshareMeshData(); m_SharedData->m_IndexFormat = format == kIndexFormat32 ? kIndexFormat32 : kIndexFormat16; }
    uint32_t GetTotalIndexCount() const;
    const dynamic_array<uint8_t>& GetIndexBuffer() const { return m_SharedData->m_IndexBuffer; }
    uint32_t GetVertexCount() const { return m_SharedData->m_VertexData.GetVertexCount(); }
    bool CanAccessFromScript() const { return m_IsReadable; }
    void SwapIndexBufferEndianess();
    const dynamic_array<Matrix4x4f>& GetBindPoses() const { return m_SharedData->m_BindPoses; }
    void SetBindPoses(const Matrix4x4f* poses, size_t count);

    // ---- device side
    // Creates or updates the device buffers from the shared data when the dirty bits say so;
    // strip and quad sub-meshes also get a triangle-list form. False when there is no device or
    // the bounds are broken (the mesh is then cleared).
    bool UploadToGpu();
    bool UploadToGpu(GfxDevice& device);
    void UnshareMeshRenderingData();
    SharedMeshRenderingData* AcquireSharedMeshRenderingData();
    const SharedMeshRenderingData& GetSharedMeshRenderingData() const { return *m_RenderingData; }
    // The draw of a sub-mesh; strips (when the device converts them) and quads use the
    // triangle-list form.
    MeshDrawRange GetSubMeshDrawRange(uint32_t subMesh, bool stripsConverted) const;
    // Uploads first when the CPU copy is kept and dirty, then fills the draw record; false when
    // there is nothing to draw (never uploaded, or no vertices).
    bool GetMeshBuffers(GfxDevice& device, MeshBuffers& buffers, uint32_t requiredChannels, Mesh* additional = nullptr);
    // Counted references the render thread draws from while the main thread edits.
    static void AcquireMeshRenderSnapshot(MeshRenderSnapshot& snapshot, Mesh& mesh, Mesh* additional, InstanceID owner);
    static void ReleaseMeshRenderSnapshot(MeshRenderSnapshot& snapshot);

    // ---- change tracking
    void SetChannelsDirty(uint32_t changedChannels, bool indicesChanged);
    void NotifyObjectUsers(const MessageIdentifier& message);
    void AddObjectUser(MeshUserNode& node);
    static void RemoveObjectUser(MeshUserNode& node);
    void AddChangeListener(MeshChangeListener& listener);
    void RemoveChangeListener(MeshChangeListener& listener);
    void NotifyChangeListeners();
    void NotifyChangeListenersAndClear();
    uint8_t GetDirtyFlags() const { return m_DirtyFlags; }
    void ClearDirtyFlags(uint8_t flags) { m_DirtyFlags = static_cast<uint8_t>(m_DirtyFlags & ~flags); }
    void SetDirtyFlags(uint8_t flags) { m_DirtyFlags = static_cast<uint8_t>(m_DirtyFlags | flags); }
    bool IsCollisionDataStale() const { return m_CollisionData.stale; }
    const MeshCollisionData& GetCollisionData() const { return m_CollisionData; }
    int32_t GetCachedIndex() const { return m_CachedIndex; }

    // ---- bounds, normals, metrics
    const AABB& GetBounds() const { return m_LocalAABB; }
    void SetBounds(const AABB& bounds);
    void RecalculateBounds();
    void RecalculateSubMeshBounds(uint32_t subMesh);
    void RecalculateNormals();
    float GetMeshMetric(int uvSetIndex) const;

    // ---- layout operations
    VertexStreamsLayout GetStreamsLayoutForChannels(uint32_t channelMask) const;
    bool ResizeVertices(uint32_t vertexCount, uint32_t channelMask, uint32_t forcedChannels, const ChannelFormat* formats,
                        const VertexStreamsLayout& streams);
    bool SetVertexCountAndChannels(uint32_t vertexCount, uint32_t channelMask);
    bool SetVertexCountAndChannels(uint32_t vertexCount, uint32_t channelMask, uint32_t forcedChannels, const ChannelFormat* formats);
    void AddChannels(uint32_t channelMask);
    void SetChannelFormat(ShaderChannel channel, VertexFormat format, int dimension);
    void RemoveChannels(uint32_t channelMask);

    // ---- channel writes and reads
    bool SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetColors32(const ColorRGBA* colors, uint32_t count);
    void SetColors(const ColorRGBAf* colors, uint32_t count);
    void SetUVs(int uvSet, const float* values, int dimension, uint32_t count);
    bool GetColors32(ColorRGBA* out) const;
    bool GetColors(ColorRGBAf* out) const;
    // A channel converted to `dimension` floats per vertex into out (vertex count elements).
    bool ExtractChannelAsFloats(ShaderChannel channel, int dimension, float* out) const;
    // Texture coordinate set uvSet as `dimension` floats per vertex.
    bool ExtractChannel(int uvSet, int dimension, float* out) const { return ExtractChannelAsFloats(static_cast<ShaderChannel>(4 + uvSet), dimension, out); }

    // ---- indices and sub-meshes
    bool GetTriangles(dynamic_array<uint32_t>& out, int subMesh, bool applyBaseVertex = true) const;
    bool GetIndices(dynamic_array<uint32_t>& out, int subMesh, bool applyBaseVertex = true) const;
    bool SetSubMeshIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t options, uint32_t baseVertex = 0);
    void SetSubMeshCount(uint32_t count, bool recalculateBounds = true);
    void UpdateSubMeshVertexRange(uint32_t subMesh);
    bool IndicesFitVertexCount(uint32_t vertexCount) const;
    void Clear(bool keepVertexLayout);

    // ---- skin
    bool SetBoneWeightsChecked(const BoneWeights4* weights, uint32_t count);
    void SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    bool HasBoneIndices() const { return GetVertexData().HasChannel(ShaderChannel::BlendIndices); }
    // Bones per vertex 1 (uint32 per vertex), 2 (BoneWeights2) or 4 (BoneWeights4); null when none.
    const void* GetSkinTable(int bonesPerVertex);
    void ConvertSkinToBoneWeights4();
    void ClearSkinTables();
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);

    // ---- other fields
    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level < 4 ? level : 0; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    uint32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(uint32_t flags) { m_MeshUsageFlags = flags; }
    dynamic_array<uint32_t>& GetBoneNameHashes() { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    uint32_t GetMeshID() const { return m_MeshID; }
    void SetMeshMetric(int uvSetIndex, float value) { if (uvSetIndex == 0 || uvSetIndex == 1) m_MeshMetrics[uvSetIndex] = value; }

    // Write access to the shared data for this mesh's own subsystem (loading, compression);
    // unshares first.
    SharedMeshData& GetSharedMeshDataForWrite();

private:
    void ReleaseDerivedCache();
    bool GetTrianglesOfSubMesh(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const;
    template<class TransferFunction> void TransferShapesAndSkin(TransferFunction& transfer);

    CopyOnWriteBlock<SharedMeshData> m_SharedData;
    SharedMeshRenderingData* m_RenderingData;
    uint8_t m_MeshCompression;
    bool m_IsReadable;
    bool m_KeepVertices;
    bool m_KeepIndices;
    uint8_t m_DirtyFlags;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<uint8_t> m_DerivedCache;
    uint32_t m_RootBoneNameHash;
    int32_t m_CachedIndex;
    MeshCollisionData m_CollisionData;
    uint32_t m_MeshUsageFlags;
    uint32_t m_MeshID;
    MeshUserNode m_ObjectUsers;             // sentinel: next is the first user
    MeshChangeListener* m_FirstListener;
    uint32_t m_Reserved;
    float m_MeshMetrics[2];
};

// Area-weighted vertex normals of a triangle list (positions and normals as three floats at
// their strides); vertices used by no triangle get zero normals.
void CalculateNormals(const uint8_t* positions, uint32_t positionStride, const uint32_t* triangles, uint32_t vertexCount,
                      uint32_t triangleCount, uint8_t* normals, uint32_t normalStride);

namespace MeshScripting
{
    // The script-side array element of each channel is copied into the mesh; a null array
    // removes the channel. False with "Mesh component setting not implemented" for channels
    // without a setter.
    bool SetMeshComponentFromArrayFromScript(Mesh& mesh, int channel, int format, int dimension, const void* values, uint32_t count);
    // The channel's values as the script array would hold them (Color32 bytes, Color floats or
    // `dimension` floats per vertex), into out. False (out empty) when the dimension has no array.
    bool AllocExtractMeshComponentFromScript(const Mesh& mesh, int channel, int format, int dimension, dynamic_array<uint8_t>& out);
    bool HasChannel(const Mesh& mesh, int channel);
    void PrintErrorCantAccessChannel(const Mesh& mesh, int channel);
    bool GetTriangles(const Mesh& mesh, int subMesh, bool applyBaseVertex, dynamic_array<uint32_t>& out);
    bool GetIndices(const Mesh& mesh, int subMesh, bool applyBaseVertex, dynamic_array<uint32_t>& out);
    bool SetMeshIndicesFromScript(Mesh& mesh, int subMesh, int32_t topology, const uint32_t* indices, uint32_t count, bool calculateBounds,
                                  uint32_t baseVertex);
}

// What a render node keeps so the render thread can draw a mesh.
struct MeshRenderSnapshot
{
    SharedMeshData* sharedData = nullptr;
    SharedMeshData* additionalSharedData = nullptr;
    SharedMeshRenderingData* renderingData = nullptr;
    SharedMeshRenderingData* additionalRenderingData = nullptr;
    InstanceID owner = 0;
    uint64_t reserved[2] = { 0, 0 };
};

bool FillMeshBuffers(GfxDevice& device, MeshBuffers& buffers, const SharedMeshData& shared, const SharedMeshData* additionalShared,
                     const SharedMeshRenderingData& rendering, const SharedMeshRenderingData* additionalRendering, uint32_t requiredChannels);
bool GetSnapshotMeshBuffers(GfxDevice& device, MeshBuffers& buffers, const MeshRenderSnapshot& snapshot, uint32_t requiredChannels);
// The draw of one sub-mesh of a snapshot (an index past the last is clamped to the last).
bool GetSnapshotDrawData(GfxDevice& device, MeshBuffers& buffers, MeshDrawRange& range, const MeshRenderSnapshot& snapshot,
                         uint32_t requiredChannels, uint32_t subMesh, bool stripsConverted);

// A typed view of one channel of a mesh: pointer and stride at the first vertex (or one past the
// last); empty (null, stride 0) when the format differs from the requested one or the dimension
// is smaller.
template<typename T>
struct VertexChannelView
{
    T* pointer = nullptr;
    uint32_t stride = 0;
    T& operator[](size_t i) const { return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(pointer) + i * stride); }
    bool IsValid() const { return pointer != nullptr; }
};

template<typename T>
VertexChannelView<T> GetVertexChannelView(const Mesh& mesh, ShaderChannel channel, VertexFormat format, int minimumDimension, bool end = false)
{
    VertexChannelView<T> view;
    const VertexData& vd = mesh.GetVertexData();
    int index = ChannelIndex(channel);
    if (index < 0 || index >= kShaderChannelCount || !vd.HasCompleteData())
        return view;
    const ChannelInfo& info = vd.GetChannel(index);
    if (info.format != FormatByte(format) || info.GetDimension() < minimumDimension || info.GetDimension() == 0)
        return view;
    uint8_t* p = vd.GetChannelDataPtr(channel);
    if (p == nullptr)
        return view;
    view.stride = vd.GetChannelStride(channel);
    view.pointer = reinterpret_cast<T*>(p + (end ? uint64_t(vd.GetVertexCount()) * view.stride : 0));
    return view;
}
