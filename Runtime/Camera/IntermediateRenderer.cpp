/*
 * Builds one-frame renderers and keeps them in owning lists that are emptied rather than garbage
 * collected. Initialize or the protected constructor puts matrix, flags and bounds into the
 * renderer data; a list's Add then copies the layer, shadow mode and world bounds into two
 * parallel arrays, so later changes to the renderer do not reach its scene node. Each list deletes
 * what it holds on Resize. The per-camera map hands out such lists, and its table, its flat array
 * and its remembered last answer must stay in step whenever a list is made or removed.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include "Runtime/Camera/RenderNodeQueuePrepare.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>
#include <cstring>
#include <new>

// ---- IntermediateRenderer ----

// The base sets the defaults of this renderer type (its flags are those of a reset to it); a
// second reset here would only write the same fields again, once for every renderer a frame makes.
static_assert((uint32_t)RendererData::kDefaultFlags == (uint32_t)BaseRenderer::kBaseRendererDefaultFlags, "a renderer's reset and its base constructor set the same flags");

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererType), m_Material(), m_Layer(0) {}

IntermediateRenderer::~IntermediateRenderer()
{
    // Only this renderer's reference is dropped; the sheet lives on while other holders still
    // count on it.
    if (m_CustomProperties != nullptr)
    {
        m_CustomProperties->Release();
        m_CustomProperties = nullptr;
    }
}

namespace
{
    // Inline in Initialize, which reads the same matrix for its copies and the world bounds.
    inline __attribute__((always_inline)) int IntermediateTransformTypeOf(const Matrix4x4f& matrix)
    {
        float lengths[3];
        for (int column = 0; column < 3; ++column)
        {
            // Squared lengths of the three basis columns, so the common unscaled case needs no
            // square root. The signs are lost, so a mirrored matrix is classed by its size alone.
            const float x = matrix.Get(0, column), y = matrix.Get(1, column), z = matrix.Get(2, column);
            lengths[column] = x * x + y * y + z * z;
        }
        const float smallest = std::min(lengths[0], std::min(lengths[1], lengths[2]));
        const float largest = std::max(lengths[0], std::max(lengths[1], lengths[2]));
        const float kTolerance = 1e-5f;
        if (1.0f - kTolerance <= smallest && largest <= 1.0f + kTolerance)
            return 0;
        // The zero test comes first because a collapsed axis would divide by zero; such a matrix
        // ends as type 2. Scale (2, 2, 2) gives squared lengths 4, 4, 4 and ratio 1, so type 1;
        // scale (1, 1, 2) gives 1, 1, 4 and ratio 2, so type 2.
        if (smallest != 0.0f && std::sqrt(largest) / std::sqrt(smallest) < 1.0f + kTolerance)
            return 1;
        return 2;
    }
}

int ComputeIntermediateTransformType(const Matrix4x4f& matrix)
{
    return IntermediateTransformTypeOf(matrix);
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Material> material, int layer, int castShadows,
                                      int receiveShadows)
{
    InitializeFields(matrix, localAABB, material, layer, castShadows, receiveShadows);
}

// Inline in both Initialize and the constructor that initialises: there the fields the
// constructor set before are written once.
inline __attribute__((always_inline)) void IntermediateRenderer::InitializeFields(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Material> material,
                                                                                  int layer, int castShadows, int receiveShadows)
{
    m_Material = material;
    // The layer becomes a bit position in 32-bit masks, so a negative value falls back to 0 as
    // well.
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;

    // Bits 6 to 12 are cleared before being rebuilt, so a second Initialize leaves nothing of the
    // first. Shadow casting takes bits 6 and 7, and receiving starts at bit 8 and is expected to
    // be 0 or 1. With both equal to 1 the bits set are 0x40, 0x100 and 0x1000.
    uint32_t flags = m_RendererData.m_Flags & ~(0x7Fu << 6);
    flags |= uint32_t(castShadows & 3) << 6;
    flags |= uint32_t(receiveShadows) << 8;
    flags |= 1u << 12; // always in view
    m_RendererData.m_Flags = flags;

    m_RendererData.m_WorldMatrix = matrix;
    // With the previous matrix equal to the current one, the renderer shows no movement of its own
    // between frames.
    m_RendererData.m_PreviousWorldMatrix = matrix;
    m_RendererData.m_TransformType = IntermediateTransformTypeOf(matrix);

    m_RendererData.m_LocalAABB = localAABB;
    const Vector3f& c = localAABB.GetCenter();
    const Vector3f& e = localAABB.GetExtent();
    float centre[3], extent[3];
    // The centre is moved as a point, while the extent goes through the absolute values of the
    // matrix, which gives the smallest world-aligned box around the turned local one. A quarter
    // turn about z takes extent (1, 2, 3) to (2, 1, 3).
    for (int row = 0; row < 3; ++row)
    {
        centre[row] = matrix.Get(row, 0) * c.x + matrix.Get(row, 1) * c.y + matrix.Get(row, 2) * c.z + matrix.Get(row, 3);
        extent[row] = std::fabs(matrix.Get(row, 0)) * e.x + std::fabs(matrix.Get(row, 1)) * e.y + std::fabs(matrix.Get(row, 2)) * e.z;
    }
    m_RendererData.m_WorldAABB = AABB(Vector3f(centre[0], centre[1], centre[2]), Vector3f(extent[0], extent[1], extent[2]));
}

// InitializeFields writes every field the reset leaves out: both matrices, both bounds, the
// transform type.
IntermediateRenderer::IntermediateRenderer(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Material> material, int layer, int castShadows,
                                           int receiveShadows)
    : BaseRenderer(kRendererType, TransformSetByDerived()), m_Material(), m_Layer(0)
{
    InitializeFields(matrix, localAABB, material, layer, castShadows, receiveShadows);
}

int IntermediateRenderer::FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags)
{
    // A negative result from the shared fill ends the work before the node is touched here.
    if (FillRendererNodeBasics(*this, m_CustomProperties, queue, nodeIndex, writer, lodFade) < 0)
        return -1;
    RenderNode& node = queue.GetNode(nodeIndex);
    // These writes follow the shared fill so that they win over whatever it stored: the node ends
    // with cleared probe data, no cross-fade and no instance ID, even when a lodFade was passed
    // in.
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
    // A count of one means the slot is the only holder, so writing in place cannot change a sheet
    // that a render node still reads.
    if (slot != nullptr && slot->GetRefCount() == 1)
        return slot;
    void* memory = MallocWithLabel(sizeof(ShaderPropertySheet), 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    // The copy is made before the slot's reference is released, since that release may be the last
    // one and free the sheet being copied.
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
    // The null test must come first, because GetLayer is called on the renderer. A null renderer
    // gives false without a log.
    return renderer != nullptr && AddWithLayer(renderer, renderer->GetLayer(), sceneMask);
}

bool IntermediateRenderers::Add(IntermediateRenderer* renderer, uint64_t sceneMask)
{
    // GetLayer is final for these: read without a virtual call.
    return renderer != nullptr && AddWithLayer(renderer, renderer->GetLayer(), sceneMask);
}

bool IntermediateRenderers::AddWithLayer(BaseRenderer* renderer, int layer, uint64_t sceneMask)
{
    // After a false return the caller must not use the pointer again, as the renderer is already
    // deleted.
    if (m_PreventAddCount != 0)
    {
        ErrorString("Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as OnPreRender, called "
                    "Graphics.DrawMesh.\nSolution: If this is the cause, move the callback to earlier in the frame, to in OnPreCull, for "
                    "example.");
        delete renderer;
        return false;
    }
    const RendererData& data = renderer->GetRendererData();
    const uint32_t castShadows = (data.m_Flags >> 6) & 3;
    // Both arrays grow by doubling (1, 2, 4, 8 and so on), so adding many renderers one at a time
    // does not reallocate on each call.
    if (m_SceneNodes.capacity() == m_SceneNodes.size())
        m_SceneNodes.reserve(m_SceneNodes.empty() ? 1 : m_SceneNodes.size() * 2);
    if (m_BoundingBoxes.capacity() == m_BoundingBoxes.size())
        m_BoundingBoxes.reserve(m_BoundingBoxes.empty() ? 1 : m_BoundingBoxes.size() * 2);
    // The node's fields are written where it stays: a node put together on the stack and copied
    // is read back in wider loads than it was written in, and the copy waits for the stores.
    SceneNode& node = m_SceneNodes.push_back();
    const SceneNode defaults = SceneNode::MakeDefault();
    node.m_SceneCullingMask = sceneMask;
    node.m_Renderer = renderer;
    node.m_Layer = layer;
    node.m_StaticObjectIndex = defaults.m_StaticObjectIndex;
    node.m_LODData = defaults.m_LODData;
    node.m_LODIndexMask = defaults.m_LODIndexMask;
    // The shadow mode moves from bits 6 and 7 of the renderer's flags to the node's own field; the
    // other default node flags are kept.
    node.m_Flags = (defaults.m_Flags & ~SceneNode::kFlagShadowCastingMask) | (castShadows << SceneNode::kFlagShadowCastingShift);
    node.m_RendererFlags = defaults.m_RendererFlags;
    // The bounds likewise, six floats as they were written.
    AABB& bounds = m_BoundingBoxes.push_back();
    const Vector3f& centre = data.m_WorldAABB.GetCenter();
    const Vector3f& extent = data.m_WorldAABB.GetExtent();
    bounds = AABB(Vector3f(centre.x, centre.y, centre.z), Vector3f(extent.x, extent.y, extent.z));
    return true;
}

void IntermediateRenderers::Resize(size_t n)
{
    // The renderers are deleted before the arrays shrink, because the nodes hold the only pointers
    // the list has to them.
    for (size_t i = n; i < m_SceneNodes.size(); ++i)
    {
        delete m_SceneNodes[i].m_Renderer;
        m_SceneNodes[i].m_Renderer = nullptr;
    }
    if (n > m_SceneNodes.size())
    {
        // Growing appends default nodes with empty bounds at the origin. Both arrays change
        // together, since entry i of one describes entry i of the other.
        m_SceneNodes.resize_initialized(n, SceneNode::MakeDefault());
        m_BoundingBoxes.resize_initialized(n, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)));
        return;
    }
    // Here n is at most the current size, so no entry is left without a value.
    m_SceneNodes.resize_uninitialized(n);
    m_BoundingBoxes.resize_uninitialized(n);
}

// ---- CameraIntermediateRenderersMap ----

CameraIntermediateRenderersMap::CameraIntermediateRenderersMap(MemLabelId tableLabel, MemLabelId listLabel)
    : m_Lists(tableLabel), m_ListArray(tableLabel), m_ListLabel(listLabel)
{
}

CameraIntermediateRenderersMap::~CameraIntermediateRenderersMap()
{
    // The table is what owns the lists; the flat array holds the same pointers and must not free
    // them again.
    for (auto& entry : m_Lists)
        ZOLVA_DELETE(entry.value, m_ListLabel);
    m_Lists.clear_dealloc();
}

IntermediateRenderers& CameraIntermediateRenderersMap::GetOrCreate(int cameraID)
{
    // A frame asks for the same camera's list once per canvas it submits, and the next frame
    // again: the last answer stays until that list is removed.
    if (m_LastList != nullptr && m_LastID == cameraID)
        return *m_LastList;
    // This is a reference to the table's own value, so assigning it below also fills the new
    // entry. The list is a separate allocation, so the returned reference does not depend on where
    // the bucket lies.
    IntermediateRenderers*& list = m_Lists[cameraID];
    if (list == nullptr)
    {
        list = ZOLVA_NEW(IntermediateRenderers, m_ListLabel)();
        m_ListArray.push_back(list);
    }
    m_LastID = cameraID;
    m_LastList = list;
    return *list;
}

IntermediateRenderers* CameraIntermediateRenderersMap::Find(int cameraID) const
{
    // Looking up does not create a list, and gives null for a camera without one.
    return m_Lists.find_value(cameraID, nullptr);
}

void CameraIntermediateRenderersMap::ResizeList(int cameraID, size_t n)
{
    if (IntermediateRenderers* list = Find(cameraID))
        list->Resize(n);
}

void CameraIntermediateRenderersMap::ClearAll()
{
    for (IntermediateRenderers* list : m_ListArray)
        list->Resize(0);
}

void CameraIntermediateRenderersMap::Remove(int cameraID)
{
    auto it = m_Lists.find(cameraID);
    if (it == m_Lists.end())
        return;
    // The last pointer fills the gap, so the order of the flat array is not kept. Left in place,
    // the entry would make ClearAll resize a freed list.
    for (size_t i = 0; i < m_ListArray.size(); ++i)
        if (m_ListArray[i] == it->value)
        {
            m_ListArray[i] = m_ListArray.back();
            m_ListArray.pop_back();
            break;
        }
    // Without this, the next GetOrCreate for the same camera would return the freed list from its
    // shortcut.
    if (m_LastList == it->value)
        m_LastList = nullptr;
    // The list is freed while the iterator is still valid, and only then is its bucket erased.
    ZOLVA_DELETE(it->value, m_ListLabel);
    m_Lists.erase(it);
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
    // Clearing the pointer lets a later GetCameraIntermediateRenderersMap build a new map.
    g_CameraIntermediateRenderersMap = nullptr;
}
