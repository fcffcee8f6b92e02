#include "Runtime/Camera/IntermediateRenderer.h"

#include "Runtime/Camera/RenderNodeQueuePrepare.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/IntegerHash.h"

#include <cmath>
#include <cstring>
#include <new>

// ---- IntermediateRenderer ----

IntermediateRenderer::IntermediateRenderer() : m_Material(), m_Layer(0)
{
    m_RendererData.Reset(kRendererType);
}

IntermediateRenderer::~IntermediateRenderer()
{
    if (m_CustomProperties != nullptr)
    {
        m_CustomProperties->Release();
        m_CustomProperties = nullptr;
    }
}

int ComputeIntermediateTransformType(const Matrix4x4f& matrix)
{
    float lengths[3];
    for (int column = 0; column < 3; ++column)
    {
        const float x = matrix.Get(0, column), y = matrix.Get(1, column), z = matrix.Get(2, column);
        lengths[column] = x * x + y * y + z * z;
    }
    const float smallest = std::min(lengths[0], std::min(lengths[1], lengths[2]));
    const float largest = std::max(lengths[0], std::max(lengths[1], lengths[2]));
    const float kTolerance = 1e-5f;
    if (1.0f - kTolerance <= smallest && largest <= 1.0f + kTolerance)
        return 0;
    if (smallest != 0.0f && std::sqrt(largest) / std::sqrt(smallest) < 1.0f + kTolerance)
        return 1;
    return 2;
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Material> material, int layer, int castShadows,
                                      int receiveShadows)
{
    m_Material = material;
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;

    uint32_t flags = m_RendererData.m_Flags & ~(0x7Fu << 6);
    flags |= uint32_t(castShadows & 3) << 6;
    flags |= uint32_t(receiveShadows) << 8;
    flags |= 1u << 12; // always in view
    m_RendererData.m_Flags = flags;

    m_RendererData.m_WorldMatrix = matrix;
    m_RendererData.m_PreviousWorldMatrix = matrix;
    m_RendererData.m_TransformType = ComputeIntermediateTransformType(matrix);

    m_RendererData.m_LocalAABB = localAABB;
    const Vector3f& c = localAABB.GetCenter();
    const Vector3f& e = localAABB.GetExtent();
    float centre[3], extent[3];
    for (int row = 0; row < 3; ++row)
    {
        centre[row] = matrix.Get(row, 0) * c.x + matrix.Get(row, 1) * c.y + matrix.Get(row, 2) * c.z + matrix.Get(row, 3);
        extent[row] = std::fabs(matrix.Get(row, 0)) * e.x + std::fabs(matrix.Get(row, 1)) * e.y + std::fabs(matrix.Get(row, 2)) * e.z;
    }
    m_RendererData.m_WorldAABB = AABB(Vector3f(centre[0], centre[1], centre[2]), Vector3f(extent[0], extent[1], extent[2]));
}

int IntermediateRenderer::FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags)
{
    if (FillRendererNodeBasics(*this, m_CustomProperties, queue, nodeIndex, writer, lodFade) < 0)
        return -1;
    RenderNode& node = queue.GetNode(nodeIndex);
    ClearProbeData(node);
    node.m_LODCrossFade = 0;
    node.m_RendererInstanceID = 0;
    return (int)nodeIndex;
}

ShaderPropertySheet* IntermediateRenderer::GetWritableCustomProperties(MemLabelId label)
{
    return GetWritablePropertySheet(m_CustomProperties, label);
}

ShaderPropertySheet* GetWritablePropertySheet(ShaderPropertySheet*& slot, MemLabelId label)
{
    if (slot != nullptr && slot->GetRefCount() == 1)
        return slot;
    void* memory = MallocWithLabel(sizeof(ShaderPropertySheet), 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    ShaderPropertySheet* sheet = slot != nullptr ? new (memory) ShaderPropertySheet(*slot, label) : new (memory) ShaderPropertySheet(label);
    if (slot != nullptr)
        slot->Release();
    slot = sheet;
    return sheet;
}

// ---- IntermediateRenderers ----

IntermediateRenderers::~IntermediateRenderers()
{
    Resize(0);
}

bool IntermediateRenderers::Add(BaseRenderer* renderer, uint64_t sceneMask)
{
    if (renderer == nullptr)
        return false;
    if (m_PreventAddCount != 0)
    {
        ErrorString("Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as OnPreRender, called "
                    "Graphics.DrawMesh.\nSolution: If this is the cause, move the callback to earlier in the frame, to in OnPreCull, for "
                    "example.");
        delete renderer;
        return false;
    }
    SceneNode node = SceneNode::MakeDefault();
    node.m_Renderer = renderer;
    node.m_Layer = renderer->GetLayer();
    node.m_SceneCullingMask = sceneMask;
    const uint32_t castShadows = (renderer->GetRendererData().m_Flags >> 6) & 3;
    node.m_Flags = (node.m_Flags & ~SceneNode::kFlagShadowCastingMask) | (castShadows << SceneNode::kFlagShadowCastingShift);
    if (m_SceneNodes.capacity() == m_SceneNodes.size())
        m_SceneNodes.reserve(m_SceneNodes.empty() ? 1 : m_SceneNodes.size() * 2);
    m_SceneNodes.push_back(node);
    if (m_BoundingBoxes.capacity() == m_BoundingBoxes.size())
        m_BoundingBoxes.reserve(m_BoundingBoxes.empty() ? 1 : m_BoundingBoxes.size() * 2);
    m_BoundingBoxes.push_back(renderer->GetRendererData().m_WorldAABB);
    return true;
}

void IntermediateRenderers::Resize(size_t n)
{
    for (size_t i = n; i < m_SceneNodes.size(); ++i)
    {
        delete m_SceneNodes[i].m_Renderer;
        m_SceneNodes[i].m_Renderer = nullptr;
    }
    if (n > m_SceneNodes.size())
    {
        m_SceneNodes.resize_initialized(n, SceneNode::MakeDefault());
        m_BoundingBoxes.resize_initialized(n, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)));
        return;
    }
    m_SceneNodes.resize_uninitialized(n);
    m_BoundingBoxes.resize_uninitialized(n);
}

// ---- CameraIntermediateRenderersMap ----

CameraIntermediateRenderersMap::CameraIntermediateRenderersMap(MemLabelId tableLabel, MemLabelId listLabel)
    : m_Buckets(nullptr), m_BucketMask(0), m_Count(0), m_NeverUsed(0), m_TableLabel(tableLabel), m_ListLabel(listLabel)
{
}

CameraIntermediateRenderersMap::~CameraIntermediateRenderersMap()
{
    for (size_t i = 0; i < GetBucketCount(); ++i)
    {
        Bucket& bucket = m_Buckets[i];
        if (bucket.hash < kDeletedHash)
            ZOLVA_DELETE(bucket.list, m_ListLabel);
    }
    if (m_Buckets != nullptr)
        ZOLVA_FREE(m_TableLabel, m_Buckets);
}

uint32_t CameraIntermediateRenderersMap::HashOf(int cameraID)
{
    return ComputeJenkinsIntegerHash((uint32_t)cameraID) & ~3u;
}

CameraIntermediateRenderersMap::Bucket* CameraIntermediateRenderersMap::FindBucket(int cameraID) const
{
    if (m_Buckets == nullptr)
        return nullptr;
    const uint32_t full = ComputeJenkinsIntegerHash((uint32_t)cameraID);
    const uint32_t stored = full & ~3u;
    uint32_t index = full & m_BucketMask;
    for (uint32_t step = 1; step <= m_BucketMask + 1; ++step)
    {
        Bucket& bucket = m_Buckets[index];
        if (bucket.hash == stored && bucket.key == cameraID)
            return &bucket;
        if (bucket.hash == kEmptyHash)
            return nullptr;
        index = (index + step) & m_BucketMask;
    }
    return nullptr;
}

IntermediateRenderers* CameraIntermediateRenderersMap::Find(int cameraID) const
{
    Bucket* bucket = FindBucket(cameraID);
    return bucket != nullptr ? bucket->list : nullptr;
}

void CameraIntermediateRenderersMap::Rebuild(size_t bucketCount)
{
    Bucket* old = m_Buckets;
    const size_t oldCount = GetBucketCount();
    m_Buckets = static_cast<Bucket*>(ZOLVA_MALLOC_ALIGNED(m_TableLabel, sizeof(Bucket) * bucketCount, 16));
    for (size_t i = 0; i < bucketCount; ++i)
        m_Buckets[i] = Bucket{kEmptyHash, 0, nullptr};
    m_BucketMask = uint32_t(bucketCount - 1);
    m_NeverUsed = bucketCount - m_Count;
    for (size_t i = 0; i < oldCount; ++i)
    {
        const Bucket& entry = old[i];
        if (entry.hash >= kDeletedHash)
            continue;
        uint32_t index = ComputeJenkinsIntegerHash((uint32_t)entry.key) & m_BucketMask;
        for (uint32_t step = 1; m_Buckets[index].hash != kEmptyHash; ++step)
            index = (index + step) & m_BucketMask;
        m_Buckets[index] = entry;
    }
    if (old != nullptr)
        ZOLVA_FREE(m_TableLabel, old);
}

IntermediateRenderers& CameraIntermediateRenderersMap::GetOrCreate(int cameraID)
{
    if (Bucket* found = FindBucket(cameraID))
        return *found->list;
    if (m_Buckets == nullptr)
        Rebuild(kFirstBucketCount);
    else if (m_NeverUsed == 0)
        Rebuild(m_Count * 3 < GetBucketCount() ? GetBucketCount() : GetBucketCount() * 2);

    const uint32_t full = ComputeJenkinsIntegerHash((uint32_t)cameraID);
    uint32_t index = full & m_BucketMask;
    Bucket* target = nullptr;
    for (uint32_t step = 1;; ++step)
    {
        Bucket& bucket = m_Buckets[index];
        if (bucket.hash == kDeletedHash && target == nullptr)
            target = &bucket;
        if (bucket.hash == kEmptyHash)
        {
            if (target == nullptr)
            {
                target = &bucket;
                --m_NeverUsed;
            }
            break;
        }
        index = (index + step) & m_BucketMask;
    }
    target->hash = full & ~3u;
    target->key = cameraID;
    target->list = ZOLVA_NEW(IntermediateRenderers, m_ListLabel)();
    ++m_Count;
    return *target->list;
}

void CameraIntermediateRenderersMap::ResizeList(int cameraID, size_t n)
{
    if (IntermediateRenderers* list = Find(cameraID))
        list->Resize(n);
}

void CameraIntermediateRenderersMap::ClearAll()
{
    for (size_t i = 0; i < GetBucketCount(); ++i)
        if (m_Buckets[i].hash < kDeletedHash)
            m_Buckets[i].list->Resize(0);
}

void CameraIntermediateRenderersMap::Remove(int cameraID)
{
    Bucket* bucket = FindBucket(cameraID);
    if (bucket == nullptr)
        return;
    ZOLVA_DELETE(bucket->list, m_ListLabel);
    bucket->list = nullptr;
    bucket->hash = kDeletedHash;
    --m_Count;
}

namespace
{
    CameraIntermediateRenderersMap* g_CameraIntermediateRenderersMap = nullptr;
}

CameraIntermediateRenderersMap& GetCameraIntermediateRenderersMap()
{
    if (g_CameraIntermediateRenderersMap == nullptr)
        g_CameraIntermediateRenderersMap = ZOLVA_NEW(CameraIntermediateRenderersMap, kMemRenderer)(kMemRenderer, kMemRenderer);
    return *g_CameraIntermediateRenderersMap;
}

void DestroyCameraIntermediateRenderersMap()
{
    if (g_CameraIntermediateRenderersMap == nullptr)
        return;
    ZOLVA_DELETE(g_CameraIntermediateRenderersMap, kMemRenderer);
    g_CameraIntermediateRenderersMap = nullptr;
}
