#include "Runtime/UI/CanvasRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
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

ZOLVA_IMPLEMENT_CLASS_NS(UI, CanvasRenderer, 222, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(UI::CanvasRenderer)

namespace
{
TransformChangeDispatch::SystemIndex gCanvasRendererTransformGlobalTRSChangeSystem = TransformChangeDispatch::kInvalidSystem;
TransformChangeDispatch::SystemIndex gCanvasRendererParentHierarchyChangeSystem = TransformChangeDispatch::kInvalidSystem;
TransformChangeDispatch::SystemIndex gCanvasRendererSiblingHierarchyChangeSystem = TransformChangeDispatch::kInvalidSystem;
UI::CanvasRenderer::RecordWriter g_CanvasRecordWriter = nullptr;
// One draw call addresses at most 65,535 vertices with 16-bit indices.
constexpr uint32_t kCanvasRendererMaxVertices = 65535;

const char kMaterialIndexError[] = "Failed setting material. Index is out of bounds.";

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
        parent->SetDirty(UI::kCanvasDirtyOrder);
        if (parent->GetVertexTotal() != 0 || !parent->GetNestedCanvases().empty())
            break;
    }
}
}

namespace UI
{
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

CanvasRenderer::~CanvasRenderer()
{
    ReleaseMeshData();
}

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
    gCanvasRendererParentHierarchyChangeSystem =
        dispatch.RegisterSystemForType("gCanvasRendererParentHierarchyChangeSystem", TypeOf<CanvasRenderer>(), kTransformChangeParentMask);
    gCanvasRendererSiblingHierarchyChangeSystem = dispatch.RegisterSystem("gCanvasRendererSiblingHierarchyChangeSystem", kTransformChangeSiblingOrderMask);
    REGISTER_MESSAGE_VOID(CanvasRenderer, kOnCanvasGroupChanged, OnCanvasGroupChanged);
    REGISTER_MESSAGE_VOID(CanvasRenderer, kOnCanvasHierarchyChanged, OnCanvasHierarchyChanged);
}

void CanvasRenderer::CleanupClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(gCanvasRendererTransformGlobalTRSChangeSystem);
        dispatch->UnregisterSystem(gCanvasRendererParentHierarchyChangeSystem);
        dispatch->UnregisterSystem(gCanvasRendererSiblingHierarchyChangeSystem);
    }
}

void CanvasRenderer::SetRecordWriter(RecordWriter writer)
{
    g_CanvasRecordWriter = writer;
}

// ---- marking ----

void CanvasRenderer::MarkDirtyAndQueue(uint16_t mask)
{
    m_DirtyFlags |= mask;
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddDirtyRenderer(m_Canvas, this);
}

void CanvasRenderer::LeaveCanvas()
{
    if (m_Canvas != nullptr)
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->RemoveDirtyRenderer(m_Canvas, this);
        m_Canvas->AdjustTotals(m_VertexCountContribution, 0, m_IndexCountContribution, 0);
    }
    m_VertexCountContribution = 0;
    m_IndexCountContribution = 0;
    m_Canvas = nullptr;
}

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
    if ((uint32_t)index >= (uint32_t)m_Materials.size())
    {
        ErrorString(kMaterialIndexError);
        return false;
    }
    const int id = material != nullptr ? material->GetInstanceID() : 0;
    if (m_Materials[index] != id)
    {
        m_Materials[index] = id;
        MarkDirtyAndQueue(kMaskMaterials);
    }
    return true;
}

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
    if (count < 0)
    {
        ErrorStringFormat("Material count %d is negative; the count is left at %d.", count, (int)m_Materials.size());
        return false;
    }
    if ((size_t)count == m_Materials.size())
        return true;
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
    m_LocalBounds = UIMinMaxBox();
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedMeshData();
        const AABB& box = mesh->GetBounds();
        m_LocalBounds.min = box.GetCenter() - box.GetExtent();
        m_LocalBounds.max = box.GetCenter() + box.GetExtent();
        if (mesh->GetSubMeshCount() > kMaxSubMeshes)
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, mesh->GetInstanceID(),
                            "Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.", mesh->GetName(), (int)kMaxSubMeshes);
    }
    MarkDirtyAndQueue(kMaskSetMesh);
    return true;
}

void CanvasRenderer::Clear()
{
    ReleaseMeshData();
    m_LocalBounds = UIMinMaxBox();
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
    m_HasPopInstruction = value;
    if (m_Canvas != nullptr)
        m_Canvas->SetDirty(kCanvasDirtyOrder);
}

bool CanvasRenderer::GetHasMoved()
{
    ProcessTransformChanges();
    return (m_DirtyFlags & (kDirtyWorldRect | kDirtyTransform | kDirtyLocalBounds | kDirtyEvenIfInactive)) != 0;
}

// ---- canvas side ----

void CanvasRenderer::LinkToCanvas(CanvasRenderer& renderer, Canvas& canvas, bool isPop)
{
    if (&canvas != renderer.m_Canvas)
        renderer.LeaveCanvas();
    else
        canvas.AdjustTotals(renderer.m_VertexCountContribution, 0, renderer.m_IndexCountContribution, 0);
    renderer.m_Canvas = &canvas;
    CanvasRecordLink& link = isPop ? renderer.m_PopLink : renderer.m_MainLink;
    link.canvas = &canvas;
    renderer.m_VertexCountContribution = 0;
    renderer.m_IndexCountContribution = 0;
    renderer.MarkDirtyAndQueue(kMaskLink);
}

void CanvasRenderer::UnlinkFromCanvas(CanvasRenderer& renderer)
{
    renderer.m_MainLink.Reset();
    renderer.m_PopLink.Reset();
}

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
    if (m_HasPopInstruction)
    {
        vertices <<= 1;
        indices <<= 1;
    }
    if (vertices != m_VertexCountContribution || indices != m_IndexCountContribution)
    {
        m_Canvas->AdjustTotals(m_VertexCountContribution, vertices, m_IndexCountContribution, indices);
        m_VertexCountContribution = vertices;
        m_IndexCountContribution = indices;
    }
}

void CanvasRenderer::UpdateCanvasRecords(CanvasRenderer& renderer)
{
    if (!renderer.m_MainLink.IsLinked() || renderer.m_DirtyFlags == 0)
        return;
    GameObject* gameObject = renderer.GetGameObject();
    if ((gameObject == nullptr || !gameObject->IsActive()) && (renderer.m_DirtyFlags & kDirtyEvenIfInactive) == 0)
        return;
    const uint16_t bits = renderer.m_DirtyFlags;
    const bool quiet = (bits & kDirtyRebatch) == 0;
    Canvas* canvas = renderer.m_MainLink.canvas;
    // The steps that name a geometry, material or transform change ask for a rebuild; the ones
    // marked quiet only when the change asked for re-batching.
    const uint16_t always = kDirtyRecordIndex | kDirtyMesh | kDirtyLocalBounds | kDirtyColor | kDirtyInheritedAlpha | kDirtyMaterials;
    const uint16_t quietBits = kDirtyTransform | kDirtyWorldRect | kDirtyClipRect;
    if ((bits & (kDirtyCull | kDirtyMesh)) != 0)
        renderer.UpdateCountContribution();
    if (canvas != nullptr && ((bits & always) != 0 || ((bits & quietBits) != 0 && !quiet)))
        canvas->SetDirty(kCanvasDirtyRenderData);
    if (g_CanvasRecordWriter != nullptr)
    {
        g_CanvasRecordWriter(renderer, renderer.m_MainLink, bits);
        if (renderer.m_PopLink.IsLinked())
            g_CanvasRecordWriter(renderer, renderer.m_PopLink, bits);
    }
    renderer.m_DirtyFlags = 0;
}

bool CanvasRenderer::FindCanvas()
{
    Canvas* found = nullptr;
    for (Transform* t = UIGetTransform(GetGameObject()); t != nullptr && found == nullptr; t = t->GetParent())
        if (GameObject* go = t->GetGameObject())
            found = go->QueryComponent<Canvas>();
    if (found != m_Canvas)
        LeaveCanvas();
    m_Canvas = found;
    if (found != nullptr)
    {
        if (m_MainLink.canvas != nullptr && m_MainLink.canvas != found)
            m_MainLink.canvas->SetDirty(kCanvasDirtyOrder);
        CanvasRendererMarkOrderUpwards(found);
        return false;
    }
    if (m_MainLink.IsLinked())
    {
        m_MainLink.canvas->SetDirty(kCanvasDirtyOrder);
        return false;
    }
    return true;
}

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
                renderer->m_MainLink.canvas->SetDirty(kCanvasDirtyOrder);
    changed.clear();
    dispatch->GetChangedTransforms(gCanvasRendererTransformGlobalTRSChangeSystem, changed);
    for (const TransformAccess& access : changed)
    {
        CanvasRenderer* renderer = RendererOnTransform(access);
        if (renderer == nullptr)
            continue;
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
        m_MainLink.canvas->SetDirty(kCanvasDirtyOrder);
}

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
    if (deactivateMode == 0 && access.hierarchy != nullptr)
    {
        uint64_t& changed = access.hierarchy->systemChanged[access.index];
        const uint64_t parentBit = TransformChangeDispatch::SystemBit(gCanvasRendererParentHierarchyChangeSystem);
        const uint64_t siblingBit = TransformChangeDispatch::SystemBit(gCanvasRendererSiblingHierarchyChangeSystem);
        const uint64_t trsBit = TransformChangeDispatch::SystemBit(gCanvasRendererTransformGlobalTRSChangeSystem);
        const bool structural = (changed & (parentBit | siblingBit)) != 0;
        const bool moved = (changed & trsBit) != 0;
        changed &= ~(parentBit | siblingBit | trsBit);
        if (structural && FindCanvas())
            MarkDirtyAndQueue(kMaskTransform);
        if (moved)
            MarkDirtyAndQueue(kMaskTransform);
    }
    GetTransformChangeDispatch().SetSystemInterested(access, gCanvasRendererTransformGlobalTRSChangeSystem, false);
    GetTransformChangeDispatch().SetSystemInterested(access, gCanvasRendererSiblingHierarchyChangeSystem, false);
}

void CanvasRenderer::WillDestroyComponent()
{
    LeaveCanvas();
}

void CanvasRenderer::MainThreadCleanup()
{
    UnlinkFromCanvas(*this);
    ReleaseMeshData();
    m_LocalBounds = UIMinMaxBox();
    if (m_Canvas != nullptr)
        if (CanvasManager* manager = GetCanvasManager())
            manager->RemoveDirtyRenderer(m_Canvas, this);
    LeaveCanvas();
    Super::MainThreadCleanup();
}
}
