/*
 * Holds the drawing state of one UI element and copies changes to it into the batch data of the
 * canvas that draws it. Setters store a value, add bits to m_DirtyFlags and queue the renderer in
 * the CanvasManager under its current canvas. UpdateCanvasRecords later writes the flagged parts
 * into the main record and, if linked, a pop record, then clears the flags. Transform changes
 * arrive through three dispatch systems and end in the same marks or in an order request on a
 * canvas. m_Canvas says where the renderer is queued, while the two links say which batch data
 * holds its records, and the two can differ until LinkToCanvas runs.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

#include <algorithm>
#include <cstring>

ZOLVA_IMPLEMENT_CLASS_NS(UI, CanvasRenderer, 222, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(UI::CanvasRenderer)

namespace
{
// The three handles are shared by all renderers and stay invalid until InitializeClass registers
// them. ProcessTransformChanges tests this one as a sign that registration has happened.
TransformChangeDispatch::SystemIndex gCanvasRendererTransformGlobalTRSChangeSystem = TransformChangeDispatch::kInvalidSystem;
TransformChangeDispatch::SystemIndex gCanvasRendererParentHierarchyChangeSystem = TransformChangeDispatch::kInvalidSystem;
TransformChangeDispatch::SystemIndex gCanvasRendererSiblingHierarchyChangeSystem = TransformChangeDispatch::kInvalidSystem;
// One draw call addresses at most 65,535 vertices with 16-bit indices.
constexpr uint32_t kCanvasRendererMaxVertices = 65535;

const char kMaterialIndexError[] = "Failed setting material. Index is out of bounds.";

// Maps a changed transform to the renderer on its object. It gives null when the hierarchy,
// transform, object or component is absent, so callers must skip null results.
UI::CanvasRenderer* RendererOnTransform(const TransformAccess& access)
{
    if (access.hierarchy == nullptr)
        return nullptr;
    Transform* transform = access.hierarchy->transforms[access.index];
    GameObject* gameObject = transform != nullptr ? transform->GetGameObject() : nullptr;
    return gameObject != nullptr ? gameObject->QueryComponent<UI::CanvasRenderer>() : nullptr;
}

// Sets the order request on the canvas and walks up its parents, stopping after the first parent
// that already holds records.
void CanvasRendererMarkOrderUpwards(UI::Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    canvas->SetDirty(UI::kCanvasDirtyOrder);
    for (UI::Canvas* parent = canvas->GetParentCanvas(); parent != nullptr; parent = parent->GetParentCanvas())
    {
        // The parent is marked before the stop test, so the one that ends the walk is marked too.
        // With a parent of 0 vertices and no nested canvases below one of 120 vertices, both are
        // marked and nothing above the second is.
        parent->SetDirty(UI::kCanvasDirtyOrder);
        if (parent->GetVertexTotal() != 0 || !parent->GetNestedCanvases().empty())
            break;
    }
}
}

namespace UI
{
// A new renderer has no dirty bits, canvas or linked records. Its first full marking comes from
// AwakeFromLoad, guarded by m_InTransformDispatch.
CanvasRenderer::CanvasRenderer(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Color(1.0f, 1.0f, 1.0f, 1.0f),
      m_MeshData(nullptr),
      m_Materials(kMemDynamicArray),
      m_PopMaterials(kMemDynamicArray),
      m_TextureID(0),
      m_AlphaTextureID(0),
      m_TextureInfo{0, 0, 0, 0},
      m_IsAlphaOnlyTexture(false),
      m_DirtyFlags(0),
      m_Cull(false),
      m_CullTransparentMesh(false),
      m_EnableRectClipping(false),
      m_ClipRect{0, 0, 0, 0},
      m_HasPopInstruction(false),
      m_Canvas(nullptr),
      m_VertexCountContribution(0),
      m_IndexCountContribution(0),
      m_InTransformDispatch(false)
{
}

// Drops only the mesh reference. The records are unlinked earlier, in MainThreadCleanup.
CanvasRenderer::~CanvasRenderer()
{
    ReleaseMeshData();
}

// Beyond the base class, only the transparent-mesh culling option is serialized. Mesh, materials,
// colour and clipping come from the setters at run time.
template<class TransferFunction>
void CanvasRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CullTransparentMesh, "m_CullTransparentMesh", 0x800000);
}

void CanvasRenderer::InitializeClass()
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    gCanvasRendererTransformGlobalTRSChangeSystem = dispatch.RegisterSystem(
        "gCanvasRendererTransformGlobalTRSChangeSystem", kTransformChangeTranslationMask | kTransformChangeRotationMask | kTransformChangeScaleMask);
    // The parent system is registered for the component type, so AwakeFromLoad and Deactivate
    // switch interest per transform only for the other two systems.
    gCanvasRendererParentHierarchyChangeSystem =
        dispatch.RegisterSystemForType("gCanvasRendererParentHierarchyChangeSystem", TypeOf<CanvasRenderer>(), kTransformChangeParentMask);
    gCanvasRendererSiblingHierarchyChangeSystem = dispatch.RegisterSystem("gCanvasRendererSiblingHierarchyChangeSystem", kTransformChangeSiblingOrderMask);
    REGISTER_MESSAGE_VOID(CanvasRenderer, kOnCanvasGroupChanged, OnCanvasGroupChanged);
    REGISTER_MESSAGE_VOID(CanvasRenderer, kOnCanvasHierarchyChanged, OnCanvasHierarchyChanged);
}

void CanvasRenderer::CleanupClass()
{
    // Uses the pointer getter because the dispatch may already be gone when the class is cleaned
    // up.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(gCanvasRendererTransformGlobalTRSChangeSystem);
        dispatch->UnregisterSystem(gCanvasRendererParentHierarchyChangeSystem);
        dispatch->UnregisterSystem(gCanvasRendererSiblingHierarchyChangeSystem);
    }
}

// ---- marking ----

void CanvasRenderer::MarkDirtyAndQueue(uint16_t mask)
{
    // Bits accumulate until UpdateCanvasRecords clears them. They are set even when there is no
    // manager to queue with, so a later update still finds them.
    m_DirtyFlags |= mask;
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddDirtyRenderer(m_Canvas, this);
}

// Detaches from the canvas but leaves the record links alone; LinkToCanvas or UnlinkFromCanvas
// releases those. The dirty-set entry is keyed by canvas, so it must be removed before m_Canvas is
// cleared.
void CanvasRenderer::LeaveCanvas()
{
    if (m_Canvas != nullptr)
        if (CanvasManager* manager = GetCanvasManager())
            manager->RemoveDirtyRenderer(m_Canvas, this);
    m_VertexCountContribution = 0;
    m_IndexCountContribution = 0;
    m_Canvas = nullptr;
}

// Gives up this renderer's own reference. Records retain the mesh data separately, so a record can
// go on using it after this call. The pointer is nulled, which makes a second call do nothing.
void CanvasRenderer::ReleaseMeshData()
{
    if (m_MeshData != nullptr)
        m_MeshData->Release();
    m_MeshData = nullptr;
}

// ---- script operations ----

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    // Queued even when unchanged: scripts rely on the colour update being sent.
    MarkDirtyAndQueue(kMaskColor);
}

void CanvasRenderer::EnableRectClipping(const float rect[4])
{
    // The rectangle survives DisableRectClipping, so the enabled flag is part of the test:
    // enabling again with the same rectangle still queues an update.
    if (m_EnableRectClipping && m_ClipRect[0] == rect[0] && m_ClipRect[1] == rect[1] && m_ClipRect[2] == rect[2] && m_ClipRect[3] == rect[3])
        return;
    m_EnableRectClipping = true;
    std::copy(rect, rect + 4, m_ClipRect);
    MarkDirtyAndQueue(kMaskClipping);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_EnableRectClipping)
        return;
    m_EnableRectClipping = false;
    MarkDirtyAndQueue(kMaskClipping);
}

bool CanvasRenderer::SetMaterial(Material* material, int index)
{
    // The unsigned cast lets one test reject both ends: -1 becomes 4294967295, which is past any
    // real size. Slots must first be created with SetMaterialCount.
    if ((uint32_t)index >= (uint32_t)m_Materials.size())
    {
        ErrorString(kMaterialIndexError);
        return false;
    }
    // Materials are held by instance ID, with 0 for none, so the renderer keeps no pointer to the
    // material.
    const int id = material != nullptr ? material->GetInstanceID() : 0;
    if (m_Materials[index] != id)
    {
        m_Materials[index] = id;
        MarkDirtyAndQueue(kMaskMaterials);
    }
    return true;
}

// Works like SetMaterial on the list used by the pop record. Both lists share one dirty mask, and
// UpdateCanvasRecords picks the list by the link it is writing.
bool CanvasRenderer::SetPopMaterial(Material* material, int index)
{
    if ((uint32_t)index >= (uint32_t)m_PopMaterials.size())
    {
        ErrorString(kMaterialIndexError);
        return false;
    }
    const int id = material != nullptr ? material->GetInstanceID() : 0;
    if (m_PopMaterials[index] != id)
    {
        m_PopMaterials[index] = id;
        MarkDirtyAndQueue(kMaskMaterials);
    }
    return true;
}

bool CanvasRenderer::SetMaterialCount(int count)
{
    // Negative counts are refused before the cast to size_t below, which would turn -1 into an
    // enormous size.
    if (count < 0)
    {
        ErrorStringFormat("Material count %d is negative; the count is left at %d.", count, (int)m_Materials.size());
        return false;
    }
    if ((size_t)count == m_Materials.size())
        return true;
    // New slots start at 0, meaning no material, and existing slots keep their IDs. The count also
    // limits how many submeshes are drawn.
    m_Materials.resize_initialized(count, 0);
    MarkDirtyAndQueue(kMaskMaterials);
    return true;
}

bool CanvasRenderer::SetPopMaterialCount(int count)
{
    if (count < 0)
    {
        ErrorStringFormat("Pop material count %d is negative; the count is left at %d.", count, (int)m_PopMaterials.size());
        return false;
    }
    if ((size_t)count == m_PopMaterials.size())
        return true;
    m_PopMaterials.resize_initialized(count, 0);
    MarkDirtyAndQueue(kMaskMaterials);
    return true;
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    int id = 0;
    float info[4] = {0, 0, 0, 0};
    bool alphaOnly = false;
    if (texture != nullptr)
    {
        id = (int)texture->GetTextureID();
        const Vector2f texel = texture->GetTexelSize();
        info[0] = texel.x;
        info[1] = texel.y;
        info[2] = (float)texture->GetDataWidth();
        info[3] = (float)texture->GetDataHeight();
        if (Texture2D* texture2D = dynamic_zolva_cast<Texture2D>(texture))
            alphaOnly = texture2D->GetDimension() == 2 && (int)texture2D->GetTextureFormat() == 1;
    }
    // Must be worked out before the fields are overwritten, since it compares the new values with
    // the stored ones.
    const bool changed = id != m_TextureID || alphaOnly != m_IsAlphaOnlyTexture;
    m_TextureID = id;
    std::copy(info, info + 4, m_TextureInfo);
    m_IsAlphaOnlyTexture = alphaOnly;
    // A new size under the same texture is stored without a rebuild.
    if (changed)
        MarkDirtyAndQueue(kMaskMaterials);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    const int id = texture != nullptr ? (int)texture->GetTextureID() : 0;
    if (id == m_AlphaTextureID)
        return;
    m_AlphaTextureID = id;
    MarkDirtyAndQueue(kMaskMaterials);
}

// A refused mesh leaves the previous mesh and bounds untouched, because the check comes before the
// release: 65,535 vertices pass and 65,536 do not. Null is accepted and leaves no mesh and empty
// bounds. Setting the same mesh again is not skipped, so its current data and bounds are fetched
// anew.
bool CanvasRenderer::SetMesh(Mesh* mesh)
{
    if (mesh != nullptr && mesh->GetVertexCount() > kCanvasRendererMaxVertices)
    {
        // Such an item fits no 16-bit draw call; refusing it here keeps the batcher bounded.
        ErrorStringFormat("Mesh '%s' has %u vertices; a canvas renderer takes at most %u.", mesh->GetName(), mesh->GetVertexCount(),
                          kCanvasRendererMaxVertices);
        return false;
    }
    ReleaseMeshData();
    m_LocalBounds = MinMaxBox::Empty();
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedMeshData();
        const AABB& box = mesh->GetBounds();
        // Converts centre and half-size to corners: a centre of 5 with an extent of 2 on one axis
        // gives 3 to 7.
        m_LocalBounds.m_Min = box.GetCenter() - box.GetExtent();
        m_LocalBounds.m_Max = box.GetCenter() + box.GetExtent();
        // This only warns. The limit itself is applied wherever submeshes are read, in
        // UpdateCountContribution and UpdateCanvasRecords.
        if (mesh->GetSubMeshCount() > kMaxSubMeshes)
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, mesh->GetInstanceID(),
                            "Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.", mesh->GetName(), (int)kMaxSubMeshes);
    }
    MarkDirtyAndQueue(kMaskSetMesh);
    return true;
}

// Resets mesh, colour, main materials and textures. Culling, clipping, the pop flag and the pop
// materials keep their values. The material count drops to 0, so SetMaterial fails until
// SetMaterialCount is called again.
void CanvasRenderer::Clear()
{
    ReleaseMeshData();
    m_LocalBounds = MinMaxBox::Empty();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Materials.clear();
    m_TextureID = 0;
    m_AlphaTextureID = 0;
    std::fill(m_TextureInfo, m_TextureInfo + 4, 0.0f);
    m_IsAlphaOnlyTexture = false;
    MarkDirtyAndQueue(kMaskClear);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    MarkDirtyAndQueue(kMaskCull);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    // The flag decides whether counts are doubled, and the pop record itself is attached through
    // LinkToCanvas. Hence the canvas is asked for a new order and this renderer is not queued
    // here.
    m_HasPopInstruction = value;
    if (m_Canvas != nullptr)
        m_Canvas->SetDirty(kCanvasDirtyOrder);
}

// Tells whether no vertex has visible alpha. A missing mesh or colour channel gives false, since
// nothing says it is transparent, while a colour channel with no vertices gives true. The first
// visible vertex ends the scan.
bool CanvasRenderer::IsMeshFullyTransparent(const SharedMeshData* mesh)
{
    if (mesh == nullptr)
        return false;
    const VertexData& vertices = mesh->GetVertexData();
    const ChannelInfo& colors = vertices.GetChannel(ChannelIndex(ShaderChannel::Color));
    if (!colors.IsValid())
        return false;
    const uint32_t count = vertices.GetVertexCount();
    const uint8_t* data = vertices.GetChannelDataPtr(ShaderChannel::Color);
    const uint32_t stride = vertices.GetChannelStride(ShaderChannel::Color);
    if (count == 0 || data == nullptr)
        return true;
    const bool floats = colors.format == FormatByte(VertexFormat::Float);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* vertex = data + (size_t)i * stride;
        if (floats)
        {
            float alpha;
            // Alpha is the fourth float, 12 bytes into the colour. In the byte format it is the
            // fourth byte and must be exactly 0.
            std::memcpy(&alpha, vertex + 12, sizeof(alpha));
            // Written as a negated comparison so that a NaN alpha counts as visible. An alpha of
            // 0.001 or less counts as transparent.
            if (!(alpha <= 0.001f))
                return false;
        }
        else if (vertex[3] != 0)
            return false;
    }
    return true;
}

// Pending transform changes are first turned into dirty bits, for every changed renderer and not
// just this one. Reading does not reset the answer; it holds until UpdateCanvasRecords clears the
// flags.
bool CanvasRenderer::GetHasMoved()
{
    ProcessTransformChanges();
    return (m_DirtyFlags & (kDirtyWorldRect | kDirtyTransform | kDirtyLocalBounds | kDirtyEvenIfInactive)) != 0;
}

// ---- canvas side ----

void CanvasRenderer::LinkToCanvas(CanvasRenderer& renderer, Canvas& canvas, bool isPop)
{
    // Leaving must come before m_Canvas is replaced, or the renderer would stay in the old
    // canvas's dirty set.
    if (&canvas != renderer.m_Canvas)
        renderer.LeaveCanvas();
    renderer.m_Canvas = &canvas;
    CanvasRecordLink& link = isPop ? renderer.m_PopLink : renderer.m_MainLink;
    // A record still held in another canvas's batch data is released there first, so that no
    // batch data keeps a pointer to a link that now belongs to another.
    if (link.IsLinked() && link.batchData != &canvas.GetBatchData())
        CanvasBatchData::RemoveRecord(link, *link.batchData);
    CanvasBatchData::AddRecord(canvas.GetBatchData(), link);
    // Reset even when the canvas is unchanged, so the next UpdateCountContribution reports the
    // full count again: 120 vertices go in as a change from 0 to 120.
    renderer.m_VertexCountContribution = 0;
    renderer.m_IndexCountContribution = 0;
    // Queued last, so that the entry goes under the new canvas.
    renderer.MarkDirtyAndQueue(kMaskLink);
}

// Each record is removed from the batch data its own link names, which need not be that of
// m_Canvas. The canvas pointer and the dirty flags are left as they are.
void CanvasRenderer::UnlinkFromCanvas(CanvasRenderer& renderer)
{
    if (renderer.m_MainLink.IsLinked())
        CanvasBatchData::RemoveRecord(renderer.m_MainLink, *renderer.m_MainLink.batchData);
    if (renderer.m_PopLink.IsLinked())
        CanvasBatchData::RemoveRecord(renderer.m_PopLink, *renderer.m_PopLink.batchData);
}

// Reports the change in this renderer's size to the canvas totals as old and new values, and
// remembers what it reported. Culled renderers and those without a mesh count as 0. Submeshes of 4
// and 8 vertices give 12, or 24 with a pop instruction.
void CanvasRenderer::UpdateCountContribution()
{
    if (m_Canvas == nullptr)
        return;
    uint32_t vertices = 0, indices = 0;
    if (!m_Cull && m_MeshData != nullptr)
    {
        const uint32_t count = std::min<uint32_t>((uint32_t)m_MeshData->m_SubMeshes.size(), kMaxSubMeshes);
        for (uint32_t i = 0; i < count; ++i)
        {
            vertices += m_MeshData->m_SubMeshes[i].vertexCount;
            indices += m_MeshData->m_SubMeshes[i].indexCount;
        }
    }
    // The pop record draws the same mesh a second time, so both counts double.
    if (m_HasPopInstruction)
    {
        vertices <<= 1;
        indices <<= 1;
    }
    if (vertices != m_VertexCountContribution)
    {
        // Vertices and indices are reported separately; passing 0 and 0 leaves the other total
        // unchanged.
        m_Canvas->AdjustTotals(m_VertexCountContribution, vertices, 0, 0);
        m_VertexCountContribution = vertices;
    }
    if (indices != m_IndexCountContribution)
    {
        m_Canvas->AdjustTotals(0, 0, m_IndexCountContribution, indices);
        m_IndexCountContribution = indices;
    }
}

// Copies the flagged parts of a renderer into its records. The early returns keep the flags: a
// renderer without a main record, or an inactive one without kDirtyEvenIfInactive, still has its
// changes pending for a later call.
void CanvasRenderer::UpdateCanvasRecords(CanvasRenderer& renderer)
{
    if (!renderer.m_MainLink.IsLinked() || renderer.m_DirtyFlags == 0)
        return;
    GameObject* gameObject = renderer.GetGameObject();
    const uint16_t bits = renderer.m_DirtyFlags;
    if ((gameObject == nullptr || !gameObject->IsActive()) && (bits & kDirtyEvenIfInactive) == 0)
        return;
    // Without the rebatch bit, a transform, bounds or clipping change still updates the record but
    // does not by itself request new render data.
    const bool quiet = (bits & kDirtyRebatch) == 0;
    Transform* transform = UIGetTransform(gameObject);
    // Done once per renderer, outside the record loop, because the count already includes the pop
    // record.
    if ((bits & (kDirtyCull | kDirtyMesh)) != 0)
        renderer.UpdateCountContribution();

    CanvasRecordLink* targets[2] = {&renderer.m_MainLink, renderer.m_PopLink.IsLinked() ? &renderer.m_PopLink : nullptr};
    for (CanvasRecordLink* link : targets)
    {
        if (link == nullptr || link->batchData == nullptr)
            continue;
        CanvasBatchData& data = *link->batchData;
        if (link->recordIndex < 0 || (size_t)link->recordIndex >= data.records.size())
            continue;
        CanvasRendererRecord& record = data.records[(size_t)link->recordIndex];
        const dynamic_array<int>& materials = link == &renderer.m_PopLink ? renderer.m_PopMaterials : renderer.m_Materials;
        // Steps marked quiet ask for a rebuild only when the change asked for re-batching.
        auto changed = [&](uint16_t kind, bool quietApplies) {
            // The last step to run decides the kind: a transform change with a colour change
            // leaves 4, while a colour change with a material change leaves 2.
            record.changeKind = kind;
            if (!quietApplies || !quiet)
                data.requestBits |= kCanvasDirtyRenderData;
        };
        const uint32_t subMeshCount =
            renderer.m_MeshData != nullptr ? std::min<uint32_t>((uint32_t)renderer.m_MeshData->m_SubMeshes.size(), kMaxSubMeshes) : 0;
        // Drawing needs both a submesh and a material slot: 3 submeshes with 1 material give 1
        // draw.
        const int drawCount = (int)std::min<uint32_t>(subMeshCount, std::min<uint32_t>((uint32_t)materials.size(), kMaxSubMeshes));

        if ((bits & kDirtyRecordIndex) != 0)
        {
            record.recordIndex = link->recordIndex;
            changed(2, false);
        }
        if ((bits & kDirtyTransform) != 0)
        {
            Matrix4x4f localToWorld(Matrix4x4f::kIdentity);
            if (transform != nullptr)
                localToWorld = transform->GetLocalToWorldMatrix();
            // The result takes mesh points through world space into the space of the canvas's
            // batch data. This has to precede the bounds step, which reads record.matrix.
            MultiplyMatrices4x4(data.canvasMatrix, localToWorld, record.matrix);
            changed(2, true);
        }
        // Stores the flags only; this step neither sets a change kind nor requests render data.
        if ((bits & kDirtyCull) != 0)
        {
            record.cull = renderer.m_Cull ? 1 : 0;
            record.cullTransparentMesh = renderer.m_CullTransparentMesh ? 1 : 0;
        }
        if ((bits & kDirtyMesh) != 0)
        {
            // The record owns a reference of its own. If old and new data are the same, the
            // renderer's reference keeps the data alive between this release and the retain below.
            if (record.meshData != nullptr)
                record.meshData->Release();
            record.meshData = renderer.m_MeshData;
            if (record.meshData != nullptr)
                record.meshData->Retain();
            // Entries past the new count keep their old contents. drawCount never exceeds that
            // count, so it marks how many are valid.
            for (uint32_t i = 0; i < subMeshCount; ++i)
                record.subMeshes[i] = renderer.m_MeshData->m_SubMeshes[i];
            record.drawCount = drawCount;
            changed(2, false);
        }
        if ((bits & kDirtyLocalBounds) != 0)
        {
            record.localBounds = renderer.m_LocalBounds;
            changed(2, false);
        }
        // Reads the record's matrix and local bounds, so it must follow the steps that write them.
        // Empty local bounds give an empty box.
        if ((bits & kDirtyWorldRect) != 0)
        {
            MinMaxBox box = MinMaxBox::Empty();
            if (!record.localBounds.IsEmpty())
                for (int corner = 0; corner < 8; ++corner)
                {
                    // The three bits of the corner number choose minimum or maximum per axis:
                    // corner 5 takes maximum x, minimum y and maximum z. All eight are needed
                    // because a rotation can make any of them the extreme.
                    const MinMaxBox& b = record.localBounds;
                    box.Encapsulate(record.matrix.MultiplyPoint3(Vector3f((corner & 1) ? b.m_Max.x : b.m_Min.x, (corner & 2) ? b.m_Max.y : b.m_Min.y,
                                                                          (corner & 4) ? b.m_Max.z : b.m_Min.z)));
                }
            record.canvasBounds = box;
            // With the maxima negated, two boxes overlap when each value in one's rectA is at most
            // the matching value in the other's rectB. For x ranges 0 to 10 and 5 to 20, that is 0
            // <= 20 and -10 <= -5.
            record.rectA[0] = box.m_Min.x;
            record.rectA[1] = box.m_Min.y;
            record.rectA[2] = -box.m_Max.x;
            record.rectA[3] = -box.m_Max.y;
            record.rectB[0] = box.m_Max.x;
            record.rectB[1] = box.m_Max.y;
            record.rectB[2] = -box.m_Min.x;
            record.rectB[3] = -box.m_Min.y;
            // Flat means the whole box lies within 0.001 of the canvas plane, not merely that it
            // is thin: a box with z from 5 to 5 is not flat.
            record.flat = (box.m_Min.z >= -0.001f && box.m_Min.z <= 0.001f && box.m_Max.z >= -0.001f && box.m_Max.z <= 0.001f) ? 1 : 0;
            changed(2, true);
        }
        if ((bits & kDirtyClipRect) != 0)
        {
            record.rectClipping = renderer.m_EnableRectClipping ? 1 : 0;
            std::copy(renderer.m_ClipRect, renderer.m_ClipRect + 4, record.clipRect);
            changed(2, true);
        }
        if ((bits & kDirtyColor) != 0)
        {
            record.color = renderer.m_Color;
            changed(4, false);
        }
        if ((bits & kDirtyInheritedAlpha) != 0)
        {
            Canvas* canvas = renderer.m_Canvas;
            // The canvas's own transform is passed as the limit of the alpha lookup. The result is
            // stored apart from record.color, so a group change leaves the renderer's colour
            // alone.
            Transform* limit = canvas != nullptr ? UIGetTransform(canvas->GetGameObject()) : nullptr;
            record.inheritedAlpha = CanvasGroup::GetInheritedAlpha(transform, limit, 1.0f);
            changed(4, false);
        }
        if ((bits & kDirtyMaterials) != 0)
        {
            const size_t materialCount = std::min<size_t>(materials.size(), kMaxSubMeshes);
            // Every slot is written, so shrinking from 3 materials to 1 leaves 0 in the others and
            // no stale IDs.
            for (size_t i = 0; i < (size_t)kMaxSubMeshes; ++i)
                record.materialIds[i] = i < materialCount ? materials[i] : 0;
            // Repeated from the mesh step because a change in the number of materials alone can
            // alter the draw count.
            record.drawCount = drawCount;
            record.textureId = renderer.m_TextureID;
            record.alphaTextureId = renderer.m_AlphaTextureID;
            std::copy(renderer.m_TextureInfo, renderer.m_TextureInfo + 4, record.textureInfo);
            record.alphaOnlyTexture = renderer.m_IsAlphaOnlyTexture ? 1 : 0;
            changed(2, false);
        }
    }
    // Cleared after the loop, since both records are written from the same set of bits.
    renderer.m_DirtyFlags = 0;
}

// Looks up the canvas again after a hierarchy change and requests a new order where needed. It
// returns true only when there is neither a canvas nor a main record; no order request was made
// then, and callers mark the renderer themselves.
bool CanvasRenderer::FindCanvas()
{
    Canvas* found = FindComponentInParent<Canvas>(GetGameObject());
    if (found != m_Canvas)
        LeaveCanvas();
    m_Canvas = found;
    if (found != nullptr)
    {
        // The record still sits in another canvas's batch data, so that canvas needs a new order
        // as well as the one just found.
        if (m_MainLink.IsLinked() && m_MainLink.batchData != &found->GetBatchData())
            m_MainLink.batchData->requestBits |= kCanvasDirtyOrder;
        CanvasRendererMarkOrderUpwards(found);
        return false;
    }
    if (m_MainLink.IsLinked())
    {
        m_MainLink.batchData->requestBits |= kCanvasDirtyOrder;
        return false;
    }
    return true;
}

// Drains the pending changes of all renderers in three passes. Parent changes go first so that
// m_Canvas is up to date when the movement pass reads its render mode and queues under it.
void CanvasRenderer::ProcessTransformChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || gCanvasRendererTransformGlobalTRSChangeSystem == TransformChangeDispatch::kInvalidSystem)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dispatch->GetChangedTransforms(gCanvasRendererParentHierarchyChangeSystem, changed);
    for (const TransformAccess& access : changed)
        if (CanvasRenderer* renderer = RendererOnTransform(access))
            if (renderer->FindCanvas())
                renderer->MarkDirtyAndQueue(kMaskTransform);
    changed.clear();
    dispatch->GetChangedTransforms(gCanvasRendererSiblingHierarchyChangeSystem, changed);
    for (const TransformAccess& access : changed)
        if (CanvasRenderer* renderer = RendererOnTransform(access))
            if (renderer->m_MainLink.IsLinked())
                renderer->m_MainLink.batchData->requestBits |= kCanvasDirtyOrder;
    changed.clear();
    dispatch->GetChangedTransforms(gCanvasRendererTransformGlobalTRSChangeSystem, changed);
    for (const TransformAccess& access : changed)
    {
        CanvasRenderer* renderer = RendererOnTransform(access);
        if (renderer == nullptr)
            continue;
        // On a pixel-perfect canvas outside world mode, snapping depends on position, so a mere
        // move is also announced as a dimension change.
        if (renderer->m_Canvas != nullptr && renderer->m_Canvas->GetRenderMode() != Canvas::kRenderModeWorld && renderer->m_Canvas->GetPixelPerfect())
            if (GameObject* gameObject = renderer->GetGameObject())
                gameObject->SendMessage(kOnRectTransformDimensionsChange);
        renderer->MarkDirtyAndQueue(kMaskTransform);
    }
}

void CanvasRenderer::OnCanvasGroupChanged()
{
    MarkDirtyAndQueue(kMaskGroup);
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    // Must come before the call below, which clears m_Canvas and would leave no canvas to mark.
    CanvasRendererMarkOrderUpwards(m_Canvas);
    WillDestroyComponent();
}

// ---- life cycle ----

void CanvasRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Runs once per activation. Deactivate resets the flag, so repeated awakes neither register
    // nor mark again.
    if (!m_InTransformDispatch)
    {
        m_InTransformDispatch = true;
        if (Transform* transform = UIGetTransform(gameObject))
        {
            const TransformAccess access = transform->GetTransformAccess();
            GetTransformChangeDispatch().SetSystemInterested(access, gCanvasRendererTransformGlobalTRSChangeSystem, true);
            GetTransformChangeDispatch().SetSystemInterested(access, gCanvasRendererSiblingHierarchyChangeSystem, true);
        }
        MarkDirtyAndQueue(kMaskAwake);
    }
    if ((mode & 1) == 0 && !m_MainLink.IsLinked())
        FindCanvas();
}

void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_MainLink.IsLinked())
        m_MainLink.batchData->requestBits |= kCanvasDirtyOrder;
}

// Ends transform tracking, and does nothing if the renderer was not being tracked.
void CanvasRenderer::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    if (!m_InTransformDispatch)
        return;
    m_InTransformDispatch = false;
    Transform* transform = UIGetTransform(GetGameObject());
    if (transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    // Pending change bits are used up here because interest is withdrawn below. Clearing them
    // keeps a later dispatch from reporting them again, and the marks made here carry the change
    // instead.
    if (deactivateMode == 0 && access.hierarchy != nullptr)
    {
        uint64_t& changed = access.hierarchy->systemChanged[access.index];
        const uint64_t parentBit = TransformChangeDispatch::SystemBit(gCanvasRendererParentHierarchyChangeSystem);
        const uint64_t siblingBit = TransformChangeDispatch::SystemBit(gCanvasRendererSiblingHierarchyChangeSystem);
        const uint64_t trsBit = TransformChangeDispatch::SystemBit(gCanvasRendererTransformGlobalTRSChangeSystem);
        const bool structural = (changed & (parentBit | siblingBit)) != 0;
        const bool moved = (changed & trsBit) != 0;
        changed &= ~(parentBit | siblingBit | trsBit);
        // Structural changes go first, so that a move is then queued under the canvas just found.
        if (structural && FindCanvas())
            MarkDirtyAndQueue(kMaskTransform);
        if (moved)
            MarkDirtyAndQueue(kMaskTransform);
    }
    GetTransformChangeDispatch().SetSystemInterested(access, gCanvasRendererTransformGlobalTRSChangeSystem, false);
    GetTransformChangeDispatch().SetSystemInterested(access, gCanvasRendererSiblingHierarchyChangeSystem, false);
}

// Only leaves the canvas; linked records stay until LinkToCanvas or UnlinkFromCanvas releases
// them.
void CanvasRenderer::WillDestroyComponent()
{
    LeaveCanvas();
}

// The links are members of this object and the batch data refers to them, so both records are
// removed before the object goes away. The base clean-up runs last, once nothing here is still
// attached.
void CanvasRenderer::MainThreadCleanup()
{
    // Unlinking waits for the rebuild of the canvas holding each record.
    UnlinkFromCanvas(*this);
    ReleaseMeshData();
    m_LocalBounds = MinMaxBox::Empty();
    if (m_Canvas != nullptr)
        if (CanvasManager* manager = GetCanvasManager())
            manager->RemoveDirtyRenderer(m_Canvas, this);
    LeaveCanvas();
    Super::MainThreadCleanup();
}
}
