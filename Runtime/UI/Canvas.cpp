/*
 * Links canvases into trees, fits root canvases to the screen or a camera, and rebuilds the render
 * data of canvases marked dirty. A canvas under a parent canvas sits in that parent's nested list;
 * a root, or a nested canvas that overrides sorting, is registered with the canvas manager
 * instead. Code that changes the parent link or the override flag has to move the canvas between
 * these two places. Setters and change handlers set dirty bits, which UpdateCanvas consumes later
 * before it recurses into the nested list. InitializeClass registers the three change systems that
 * AddToManager subscribes to, so it has to run first.
 */
#include "Runtime/UI/Canvas.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/ScriptableRenderContext.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>
#include <cmath>

ZOLVA_IMPLEMENT_CLASS_NS(UI, Canvas, 223, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(UI::Canvas)

namespace
{
// These handles stay invalid until InitializeClass runs. UpdateCanvasMatrices and
// CollectSiblingOrderChanges test for that value before they use theirs.
TransformChangeDispatch::SystemIndex gTransformGlobalTRSChangeSystem = TransformChangeDispatch::kInvalidSystem;
TransformChangeDispatch::SystemIndex gSiblingHierarchyChangeSystem = TransformChangeDispatch::kInvalidSystem;
TransformHierarchyChangeDispatch::SystemIndex gParentHierarchyChangeSystem = TransformHierarchyChangeDispatch::kInvalidSystem;
// Both caches hold an instance ID and are resolved again on each request, so a lookup that gives
// null leads to a new material instead of a stale pointer.
PPtr<Material> g_DefaultCanvasMaterial;
PPtr<Material> g_ETC1CanvasMaterial;

Transform* CanvasTransform(const UI::Canvas& canvas)
{
    return UI::UIGetTransform(canvas.GetGameObject());
}

// The ID is kept signed in the canvas but looked up as unsigned, hence the cast. Without a tag
// manager the layer value is 0.
int CanvasSortingLayerValue(int id)
{
    TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID((uint32_t)id) : 0;
}

// The cache is written last, after shader and material both exist. A failed attempt therefore
// leaves it as it was, and the next call tries again.
Material* CanvasSharedMaterial(PPtr<Material>& cache, const char* shaderName, const char* materialName)
{
    if (Material* material = cache)
        return material;
    Shader* shader = GraphicsHelper::FindShaderOrErrorShader(shaderName, materialName);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, 61);
    if (material == nullptr)
        return nullptr;
    material->SetName(materialName);
    cache = PPtr<Material>(material->GetInstanceID());
    return material;
}
}

namespace UI
{
void GetCanvasTargetDisplaySize(int display, int& width, int& height)
{
    // Zeroed first, so that without a screen manager the caller gets 0 x 0 and not leftover
    // values.
    width = height = 0;
    // One display on this platform: every index reads the main screen, which is also what an
    // index outside 1 .. count-1 reads.
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
    (void)display;
}

// The m_Cached... members start equal to the settings they mirror (100 and 100 for the plane
// distance, for instance), so the first comparison on a new canvas reports no change.
Canvas::Canvas(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_RenderMode(kRenderModeWorld),
      m_Camera(0),
      m_OverlayProjection(Matrix4x4f::kIdentity),
      m_ParentCanvas(nullptr),
      m_NestedOrder(0.0f),
      m_ScaleFactor(1.0f),
      m_ReferencePixelsPerUnit(100.0f),
      m_PixelPerfect(false),
      m_OverridePixelPerfect(false),
      m_ReceivesEvents(true),
      m_PlaneDistance(100.0f),
      m_SortingLayerID(0),
      m_SortingOrder(0),
      m_TargetDisplay(0),
      m_OverrideSorting(false),
      m_Bounds(MinMaxBox::Empty()),
      m_BoundsDirty(true),
      m_SortingBucketNormalizedSize(0.0f),
      m_IsBeingDestroyed(false),
      m_AdditionalShaderChannelsFlag(0),
      m_CachedPlaneDistance(100.0f),
      m_CachedPixelPerfect(false),
      m_CachedOverrideSorting(false),
      m_CachedSortingBucketNormalizedSize(0.0f),
      m_SortingLayerValue(0),
      m_NestedCanvases(kMemRenderer),
      m_LastRebuildInputs{},
      m_RebuildCount(0)
{
    m_Enabled = 1;
    // The batch data refers to a member of this same object, so the pointer is good just as long
    // as the canvas itself.
    m_BatchData.renderData = &m_RenderData;
}

Canvas::~Canvas() = default;

// Reading and writing share this one function, so the order of the calls is part of the stored
// layout. A field that is added, moved or retyped needs the version raised and older data handled,
// as at the end of the function.
template<class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    // The camera is kept as an instance id; files store the reference form.
    PPtr<Camera> cameraRef(m_Camera);
    transfer.Transfer(cameraRef, "m_Camera");
    // When writing, cameraRef is a mere copy of m_Camera, so there is nothing to take back.
    if (transfer.IsReading())
        m_Camera = cameraRef.GetInstanceID();
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
    transfer.Transfer(m_AdditionalShaderChannelsFlag, "m_AdditionalShaderChannelsFlag");
    // Part of the layout too: the call has to stay between the same two fields for stored data to
    // line up.
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 0x800001);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", 1);
    // Data of version 2 and older predates the channel choice: it gets uv1, normal and tangent.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
        m_AdditionalShaderChannelsFlag = kChannelTexCoord1 | kChannelNormal | kChannelTangent;
}

// ---- class set-up ----

void Canvas::InitializeClass()
{
    REGISTER_MESSAGE_VOID(Canvas, kOnCanvasHierarchyChanged, OnCanvasHierarchyChanged);
    InitializeCanvasManager();
    // Position, rotation and scale share one system because a change to any of them makes the
    // canvas matrix stale in the same way.
    gTransformGlobalTRSChangeSystem = GetTransformChangeDispatch().RegisterSystem(
        "gTransformGlobalTRSChangeSystem", kTransformChangeTranslationMask | kTransformChangeRotationMask | kTransformChangeScaleMask);
    gSiblingHierarchyChangeSystem = GetTransformChangeDispatch().RegisterSystem("gSiblingHierarchyChangeSystem", kTransformChangeSiblingOrderMask);
    // This system delivers its changes through a callback, whereas the two above are polled with
    // GetChangedTransforms.
    gParentHierarchyChangeSystem = GetTransformHierarchyChangeDispatch().RegisterSystem("gParentHierarchyChangeSystem", kHierarchyChangeParent,
                                                                                        &Canvas::OnParentHierarchyChanged);
}

void Canvas::CleanupClass()
{
    CleanupCanvasManager();
    // The pointer getters are used and tested here, unlike in InitializeClass, so a dispatch that
    // is already gone at shutdown is skipped.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(gTransformGlobalTRSChangeSystem);
        dispatch->UnregisterSystem(gSiblingHierarchyChangeSystem);
    }
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->UnregisterSystem(gParentHierarchyChangeSystem);
}

// ---- queries ----

Canvas* Canvas::GetRootCanvas()
{
    // Sorting overrides do not stop this walk. Render mode, scale factor and camera are read from
    // the canvas it ends at, so one tree shares one value of each.
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

// Stops at the nearest canvas that overrides sorting. With root A, an overriding B below it and C
// below B, both B and C give B here, while GetRootCanvas gives A for all three.
Canvas* Canvas::GetSortRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

// ID 0 means that no camera was chosen. A non-zero ID can still resolve to null, so callers have
// to test the result in both cases.
Camera* Canvas::GetCamera()
{
    const int id = GetRootCanvas()->m_Camera;
    return id != 0 ? static_cast<Camera*>(PPtr<Camera>(id)) : nullptr;
}

// Gives the effective mode, which can differ from m_RenderMode: camera mode without a resolvable
// camera counts as overlay.
int Canvas::GetRenderMode()
{
    Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == kRenderModeCamera && GetCamera() == nullptr)
        return kRenderModeOverlay;
    return root->m_RenderMode;
}

// Walks up like GetSortRootCanvas but follows its own override flag, so a canvas can inherit its
// sorting and still decide pixel snapping itself, or the reverse.
bool Canvas::GetPixelPerfect()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

// The cast gives null when the object carries a plain Transform, so callers have to test for it.
RectTransform* Canvas::GetRectTransform() const
{
    return dynamic_zolva_cast<RectTransform>(CanvasTransform(*this));
}

// Uses the transform of the root, not of this canvas, so canvases of one tree share a single
// space. Without a transform the result is the identity.
Matrix4x4f Canvas::GetCanvasMatrix()
{
    Transform* transform = CanvasTransform(*GetRootCanvas());
    return transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f(Matrix4x4f::kIdentity);
}

// GetCanvasBounds folds nested boxes into the cached box of the parent, so a change at one level
// makes the boxes above it stale as well.
void Canvas::SetBoundsDirtyUpwards()
{
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = true;
}

// Cached until SetBoundsDirtyUpwards clears the way for a new merge. An own box from (0, 0) to
// (10, 10) and a nested one from (5, 5) to (20, 8) merge to (0, 0) and (20, 10). Canvases that
// override sorting are not in the nested list and add nothing.
MinMaxBox Canvas::GetCanvasBounds()
{
    if (!m_BoundsDirty)
        return m_Bounds;
    MinMaxBox bounds = m_RenderData.bounds;
    for (Canvas* nested : m_NestedCanvases)
    {
        const MinMaxBox inner = nested->GetCanvasBounds();
        bounds.m_Min = Min(bounds.m_Min, inner.m_Min);
        bounds.m_Max = Max(bounds.m_Max, inner.m_Max);
    }
    m_Bounds = bounds;
    m_BoundsDirty = false;
    return m_Bounds;
}

// Replaces one renderer's share of the totals without a full recount. The subtraction stops at 0,
// because the unsigned values would otherwise wrap to a huge count: a total of 10, old 12 and new
// 4 gives 4.
void Canvas::AdjustTotals(uint32_t oldVertices, uint32_t newVertices, uint32_t oldIndices, uint32_t newIndices)
{
    const uint32_t vertices = (uint32_t)m_BatchData.vertexTotal, indices = (uint32_t)m_BatchData.indexTotal;
    m_BatchData.vertexTotal = (int32_t)((vertices < oldVertices ? 0 : vertices - oldVertices) + newVertices);
    m_BatchData.indexTotal = (int32_t)((indices < oldIndices ? 0 : indices - oldIndices) + newIndices);
}

// ---- setters ----

void Canvas::SetRenderMode(int mode)
{
    // The mode belongs to the root, so a call on a nested canvas changes it for the whole tree.
    Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == mode)
        return;
    root->m_RenderMode = mode;
    // Kept as specified: the "Default" layer goes through SetSortingLayerID, which ignores overlay
    // canvases, so switching to overlay leaves the stored sorting layer as it was.
    if (mode == kRenderModeOverlay)
    {
        TagManager* tags = GetTagManager();
        root->SetSortingLayerID(tags != nullptr ? (int)tags->GetSortingLayerIDFromName("Default") : 0);
    }
    root->SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
    // Size and pose depend on the mode, so the rectangle is driven at once and does not wait for
    // the next update.
    UpdateCanvasRectTransform(*root, true);
}

void Canvas::SetScaleFactor(float scale)
{
    // NaN would slip through both tests below, since comparing it with anything gives false, and
    // would then be stored.
    if (std::isnan(scale))
        return;
    Canvas* root = GetRootCanvas();
    // UpdateCanvasRectTransform divides by this factor, so it has to stay above zero: 0 and -3
    // both become 0.0001.
    if (scale < 0.0001f)
        scale = 0.0001f;
    if (scale == root->m_ScaleFactor)
        return;
    root->m_ScaleFactor = scale;
    root->SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
    UpdateCanvasRectTransform(*root, true);
    // Sent after the rectangle was updated, so receivers that read it see the new size.
    if (Transform* transform = CanvasTransform(*root))
        SendMessageToTransformHierarchy(*transform, kOnRectTransformDimensionsChange);
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    // The canvas's own rectangle does not depend on this value, so no dirty bit is set and no
    // rectangle is driven; the hierarchy learns of the change through the message alone.
    Canvas* root = GetRootCanvas();
    // No NaN test here: NaN is stored as given.
    if (value < 0.0001f)
        value = 0.0001f;
    if (value == root->m_ReferencePixelsPerUnit)
        return;
    root->m_ReferencePixelsPerUnit = value;
    if (Transform* transform = CanvasTransform(*root))
        SendMessageToTransformHierarchy(*transform, kOnRectTransformDimensionsChange);
}

void Canvas::SetOverrideSorting(bool value)
{
    // A root has no outer sorting to override, so the call is dropped there and the flag keeps its
    // value.
    if (m_ParentCanvas == nullptr || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    OnOverrideSortingChanged();
}

void Canvas::SetSortingLayerID(int id)
{
    // A canvas that inherits its sorting takes the layer from its sort root, so a value set on it
    // would have no effect. Overlay canvases are compared without their layer.
    if (GetRenderMode() == kRenderModeOverlay || GetSortRootCanvas() != this)
        return;
    TagManager* tags = GetTagManager();
    // An unknown layer falls back to ID 0 before the equality test, so repeated calls with bad IDs
    // do not mark the canvas dirty again.
    if (tags == nullptr || !tags->IsSortingLayerUniqueIDValid((uint32_t)id))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    // Sorting compares this value, not the ID, so the two have to be updated together.
    m_SortingLayerValue = (int16_t)CanvasSortingLayerValue(id);
    SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
}

void Canvas::SetSortingOrder(int order)
{
    if (GetSortRootCanvas() != this)
        return;
    // Just the low 16 bits are kept: 70000 is stored as 4464.
    m_SortingOrder = (int16_t)order;
    SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
    if (GetRenderMode() == kRenderModeOverlay)
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
}

void Canvas::SetCamera(int instanceID)
{
    Canvas* root = GetRootCanvas();
    if (root->m_Camera == instanceID)
        return;
    root->m_Camera = instanceID;
    // The stored mode is tested, not GetRenderMode. When the camera is being cleared,
    // GetRenderMode already answers overlay, and the update that lays the canvas out for that
    // fallback would be skipped.
    if (root->m_RenderMode == kRenderModeCamera)
    {
        root->SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
        UpdateCanvasRectTransform(*root, true);
        if (Transform* transform = CanvasTransform(*root))
            SendMessageToTransformHierarchy(*transform, kOnRectTransformDimensionsChange);
    }
}

void Canvas::SetPlaneDistance(float distance)
{
    // Applies to this canvas and not to its root. On a nested canvas OnPlaneDistanceChanged
    // refreshes the cached copy and does nothing more.
    m_PlaneDistance = distance;
    if (m_PlaneDistance != m_CachedPlaneDistance)
        OnPlaneDistanceChanged();
}

void Canvas::SetSortingBucketNormalizedSize(float size)
{
    // Clamped into [0, 1]; NaN becomes 0 so that it can never reach the cell-size cast.
    if (!(size > 0.0f))
        size = 0.0f;
    else if (size > 1.0f)
        size = 1.0f;
    m_SortingBucketNormalizedSize = size;
    // Compared with the cached copy because AwakeFromLoad passes in m_SortingBucketNormalizedSize
    // itself; measured against that field, a change would go unseen.
    if (size != m_CachedSortingBucketNormalizedSize)
    {
        m_CachedSortingBucketNormalizedSize = size;
        SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
    }
}

void Canvas::OnPlaneDistanceChanged()
{
    // Refreshed before the root test, so a nested canvas does not report the same change again.
    m_CachedPlaneDistance = m_PlaneDistance;
    if (m_ParentCanvas == nullptr)
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
        SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
    }
}

// ---- structure ----

void Canvas::AddNestedCanvas(Canvas& parent, Canvas& child)
{
    // The list holds no duplicates, since a second entry would make UpdateCanvas process the child
    // twice per pass.
    if (std::find(parent.m_NestedCanvases.begin(), parent.m_NestedCanvases.end(), &child) == parent.m_NestedCanvases.end())
        parent.m_NestedCanvases.push_back(&child);
    parent.SetDirty(kCanvasDirtyOrder);
}

// Leaves child.m_ParentCanvas alone: OnOverrideSortingChanged relies on the link outliving the
// list entry, and the other callers set it themselves. When the child is not listed, neither the
// dirty bit nor the manager is touched.
void Canvas::RemoveNestedCanvas(Canvas& parent, Canvas& child)
{
    auto found = std::find(parent.m_NestedCanvases.begin(), parent.m_NestedCanvases.end(), &child);
    if (found == parent.m_NestedCanvases.end())
        return;
    parent.m_NestedCanvases.erase(found);
    parent.SetDirty(kCanvasDirtyOrder);
    if (CanvasManager* manager = GetCanvasManager())
        manager->RemoveDirtyRenderers(&child);
}

// Finds the nearest usable canvas above and, if it differs from the current parent, moves this
// canvas out of its old list and into the right new one.
void Canvas::UpdateParentCanvas()
{
    // Search upwards from the parent of the current game object's transform.
    Canvas* candidate = nullptr;
    GameObject* from = GetGameObject();
    // Each round looks for the next canvas above and restarts from it if it cannot serve as a
    // parent. With C under an inactive B under a live A, the first round finds and rejects B and
    // the second accepts A.
    while (from != nullptr)
    {
        Transform* transform = UIGetTransform(from);
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        Canvas* found = nullptr;
        for (Transform* t = parent; t != nullptr && found == nullptr; t = t->GetParent())
            if (GameObject* go = t->GetGameObject())
                found = go->QueryComponent<Canvas>();
        if (found == nullptr)
            break;
        GameObject* foundObject = found->GetGameObject();
        // WillDestroyComponent sets the destruction flag before it notifies the hierarchy, so
        // canvases below a dying one pass it over here although it is still active.
        if (((foundObject != nullptr && foundObject->IsActive()) || found->IsLive()) && !found->m_IsBeingDestroyed)
        {
            candidate = found;
            break;
        }
        from = foundObject;
    }

    if (candidate == m_ParentCanvas)
        return;
    Canvas* oldParent = m_ParentCanvas;
    // Both chains go stale: the old one loses this canvas's box and the new one gains it.
    if (oldParent != nullptr)
    {
        m_BoundsDirty = true;
        oldParent->SetBoundsDirtyUpwards();
    }
    if (candidate != nullptr)
        candidate->SetBoundsDirtyUpwards();

    CanvasManager* manager = GetCanvasManager();
    // Has to run before m_ParentCanvas changes, because the old link tells where the canvas is
    // listed: in the manager if it was a root or overrides sorting, otherwise with its old parent.
    if (oldParent == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    else
        RemoveNestedCanvas(*oldParent, *this);

    m_ParentCanvas = candidate;

    // The same rule with the new parent. An overriding canvas thus leaves the manager and enters
    // it again, while its parent link changes.
    if (candidate == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
        AddNestedCanvas(*candidate, *this);
}

void Canvas::OnCanvasHierarchyChanged()
{
    // Marked ahead of the live test, so a canvas that is no longer live is still put in order once
    // it returns.
    SetDirty(kCanvasDirtyOrder);
    if (!IsLive())
        return;
    // The parent search comes first, because the root is reached through the parent links.
    UpdateParentCanvas();
    SetCanvasMatrixFromRoot();
    SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
}

void Canvas::OnParentHierarchyChanged(const TransformAccess* records, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // A record without a hierarchy has no transform array to index.
        if (records[i].hierarchy == nullptr)
            continue;
        Transform* transform = records[i].hierarchy->transforms[records[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObject() : nullptr;
        if (gameObject == nullptr)
            continue;
        // By index: a parent search may change the component list of nothing, but stays safe.
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
            if (Canvas* canvas = dynamic_zolva_cast<Canvas>(gameObject->GetComponentAtIndex(c)))
                canvas->UpdateParentCanvas();
    }
}

void Canvas::OnOverrideSortingChanged()
{
    // Stored even for a root, so that a later comparison in AwakeFromLoad does not see the same
    // difference again.
    m_CachedOverrideSorting = m_OverrideSorting;
    if (m_ParentCanvas == nullptr)
        return;
    CanvasManager* manager = GetCanvasManager();
    // The canvas has to be in one place at a time, the parent's nested list or the manager. The
    // parent link stays either way, as alpha, render mode and camera are still inherited through
    // it.
    if (m_OverrideSorting)
    {
        RemoveNestedCanvas(*m_ParentCanvas, *this);
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
    {
        AddNestedCanvas(*m_ParentCanvas, *this);
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    // Canvases further down may now have another sort root, so they have to look at their place
    // again.
    if (Transform* transform = CanvasTransform(*this))
        SendMessageToTransformHierarchy(*transform, kOnCanvasHierarchyChanged);
    SetCanvasMatrixFromRoot();
    SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
}

// Compares by layer, then by order, then by m_NestedOrder. Nested canvases without an override
// share their parent's sort root, tie on the first two and are decided by the last.
bool Canvas::NestedCanvasLess(const Canvas* a, const Canvas* b)
{
    Canvas* ca = const_cast<Canvas*>(a);
    Canvas* cb = const_cast<Canvas*>(b);
    // Asking one side is enough for canvases of one tree, since the mode comes from the shared
    // root. In overlay mode the layer is left out of the comparison.
    if (ca->GetRenderMode() != kRenderModeOverlay)
    {
        const int16_t la = ca->GetSortRootCanvas()->m_SortingLayerValue, lb = cb->GetSortRootCanvas()->m_SortingLayerValue;
        if (la != lb)
            return la < lb;
    }
    const int16_t oa = ca->GetSortRootCanvas()->m_SortingOrder, ob = cb->GetSortRootCanvas()->m_SortingOrder;
    if (oa != ob)
        return oa < ob;
    // Canvases without a placeholder (-1) go after every canvas that has one.
    if (a->m_NestedOrder == -1.0f)
        return false;
    // With a known to have a placeholder, 2 against 5 is true and 3 against -1 is true through the
    // second clause. Had the test above not caught -1 against -1, this would be true as well, and
    // a sort needs equal items to compare as false both ways.
    return a->m_NestedOrder < b->m_NestedOrder || b->m_NestedOrder == -1.0f;
}

void Canvas::CollectSiblingOrderChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || gSiblingHierarchyChangeSystem == TransformChangeDispatch::kInvalidSystem)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dispatch->GetChangedTransforms(gSiblingHierarchyChangeSystem, changed);
    for (const TransformAccess& record : changed)
    {
        if (record.hierarchy == nullptr)
            continue;
        Transform* moved = record.hierarchy->transforms[record.index];
        GameObject* gameObject = moved != nullptr ? moved->GetGameObject() : nullptr;
        Canvas* canvas = gameObject != nullptr ? gameObject->QueryComponent<Canvas>() : nullptr;
        // Drawing order among siblings is worked out by the parent, so the parent is marked and
        // not the canvas that moved.
        if (canvas != nullptr && canvas->m_ParentCanvas != nullptr)
            canvas->m_ParentCanvas->SetDirty(kCanvasDirtyOrder);
    }
}

// ---- life cycle ----

void Canvas::AddToManager()
{
    // DropChangeInterests undoes these three subscriptions, so a system added here has to be added
    // there too.
    if (Transform* transform = CanvasTransform(*this))
    {
        const TransformAccess access = transform->GetTransformAccess();
        GetTransformChangeDispatch().SetSystemInterested(access, gTransformGlobalTRSChangeSystem, true);
        GetTransformChangeDispatch().SetSystemInterested(access, gSiblingHierarchyChangeSystem, true);
        GetTransformHierarchyChangeDispatch().SetSystemInterested(access, gParentHierarchyChangeSystem, true);
    }
    // Registered as if it were a root, even when a parent exists. The message below makes
    // OnCanvasHierarchyChanged search for the parent, and UpdateParentCanvas then takes a canvas
    // with no old parent out of the manager and puts it in the nested list.
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddCanvas(this);
    // Cleared before the message, because canvases below reject a parent that still carries this
    // flag.
    m_IsBeingDestroyed = false;
    if (Transform* transform = CanvasTransform(*this))
        SendMessageToTransformHierarchy(*transform, kOnCanvasHierarchyChanged);
    // Comes after the message, since the parent link decides whether this canvas is a root whose
    // rectangle has to be driven.
    UpdateCanvasRectTransform(*this, true);
    SetCanvasMatrixFromRoot();
    SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
}

void Canvas::DropChangeInterests()
{
    Transform* transform = CanvasTransform(*this);
    if (transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->SetSystemInterested(access, gTransformGlobalTRSChangeSystem, false);
        dispatch->SetSystemInterested(access, gSiblingHierarchyChangeSystem, false);
    }
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->SetSystemInterested(access, gParentHierarchyChangeSystem, false);
}

void Canvas::RemoveFromManager()
{
    CanvasManager* manager = GetCanvasManager();
    // The parent link and the override flag tell which list holds this canvas, so this has to
    // happen while the link is still set.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    else
        RemoveNestedCanvas(*m_ParentCanvas, *this);
    // Not live any more: the handler below only marks, it does not search for a parent.
    if (Transform* transform = CanvasTransform(*this))
        SendMessageToTransformHierarchy(*transform, kOnCanvasHierarchyChanged);
    // Needs the link as well: the boxes above still include this canvas. The link is cut right
    // after.
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetBoundsDirtyUpwards();
    m_ParentCanvas = nullptr;
    FreeBatchData(*this);
    DropChangeInterests();
}

void Canvas::WillDestroyComponent()
{
    // Set before the message, so that canvases below skip this one in UpdateParentCanvas and
    // attach to a canvas further up.
    m_IsBeingDestroyed = true;
    if (Transform* transform = CanvasTransform(*this))
        SendMessageToTransformHierarchy(*transform, kOnCanvasHierarchyChanged);
}

void Canvas::MainThreadCleanup()
{
    // A canvas that is still registered is taken out while its nested list and batch data exist.
    // The flag is set first, so that no canvas below picks this one as its parent in the process.
    if (IsAddedToManager())
    {
        m_IsBeingDestroyed = true;
        UpdateManagerState(false);
    }
    m_NestedCanvases.clear();
    ClearBatchData(*this);
    CanvasRenderData::Clear(m_RenderData);
    m_BatchRenderers.DetachAll();
    Super::MainThreadCleanup();
}

void Canvas::ReleaseRenderData()
{
    // The wait comes before the clear, so the data is not emptied while a batch build may still be
    // using it. UpdateCanvas waits for the same reason.
    WaitForCanvasRenderData(m_RenderData);
    CanvasRenderData::Clear(m_RenderData);
    // Without these bits the next UpdateCanvas would skip the rebuild and the canvas would stay
    // empty.
    SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
}

// The mode is a set of bits, so several of the blocks below can run in one call, and their order
// matters.
void Canvas::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
    if ((mode & (1 | 4)) != 0 && IsLive())
    {
        UpdateCanvasRectTransform(*this, true);
        if (Transform* transform = CanvasTransform(*this))
            SendMessageToTransformHierarchy(*transform, kOnRectTransformDimensionsChange);
    }
    // The layer value is not part of the stored data, so it has to be derived from the ID after a
    // load.
    if ((mode & (1 | 4 | 8)) != 0)
        m_SortingLayerValue = (int16_t)CanvasSortingLayerValue(m_SortingLayerID);
    // The loaded values become the baseline, so loading by itself does not count as a change.
    if ((mode & (1 | 2)) != 0)
    {
        m_CachedOverrideSorting = m_OverrideSorting;
        m_CachedPixelPerfect = m_PixelPerfect;
        m_CachedPlaneDistance = m_PlaneDistance;
        m_CachedSortingBucketNormalizedSize = m_SortingBucketNormalizedSize;
    }
    // Here the fields were written without their setters, so each is compared with its cached copy
    // and the matching handler runs. A plane distance of 50 over a cached 100 calls
    // OnPlaneDistanceChanged. If bit 1 or 2 is set as well, the copies were just refreshed and
    // nothing differs.
    if ((mode & 16) != 0)
    {
        if (m_PlaneDistance != m_CachedPlaneDistance)
            OnPlaneDistanceChanged();
        if (m_PixelPerfect != m_CachedPixelPerfect)
        {
            m_CachedPixelPerfect = m_PixelPerfect;
            if (Transform* transform = CanvasTransform(*this))
                SendMessageToTransformHierarchy(*transform, kOnRectTransformDimensionsChange);
        }
        if (m_OverrideSorting != m_CachedOverrideSorting)
            OnOverrideSortingChanged();
        // Passing the field back through its own setter also clamps it: 1.5 written straight into
        // the field ends up as 1.
        if (m_SortingBucketNormalizedSize != m_CachedSortingBucketNormalizedSize)
            SetSortingBucketNormalizedSize(m_SortingBucketNormalizedSize);
    }
}

void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN fails the comparison too and is replaced.
    if (!(m_ScaleFactor >= 0.001f))
        m_ScaleFactor = 0.001f;
    CanvasManager* manager = GetCanvasManager();
    // The override flag can have been changed without its setter, so list membership is brought
    // back in line with it: a canvas that overrides sorting belongs in the manager, one that does
    // not belongs in the parent's nested list.
    if (m_ParentCanvas != nullptr)
    {
        dynamic_array<Canvas*>& nested = m_ParentCanvas->m_NestedCanvases;
        const bool present = std::find(nested.begin(), nested.end(), this) != nested.end();
        if (present && m_OverrideSorting)
        {
            RemoveNestedCanvas(*m_ParentCanvas, *this);
            if (manager != nullptr)
                manager->AddCanvas(this);
        }
        else if (!present && !m_OverrideSorting)
        {
            AddNestedCanvas(*m_ParentCanvas, *this);
            if (manager != nullptr)
                manager->RemoveCanvas(this);
        }
    }
    if (GetRenderMode() == kRenderModeOverlay && manager != nullptr)
        manager->SortCanvases();
    // Without a RectTransform, UpdateCanvasRectTransform would have nothing to drive and the depth
    // cell size no rectangle to start from.
    if (GameObject* gameObject = GetGameObject())
        if (gameObject->QueryComponent<RectTransform>() == nullptr)
            AddComponentByName(*gameObject, "RectTransform");
    SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
}

// ---- screen-space driving ----

void Canvas::UpdateCanvasRectTransform(Canvas& canvas, bool placeInFrontOfCamera)
{
    // Drives a root canvas in overlay or camera mode. World canvases and nested ones keep the
    // rectangle they have, but the recursion at the end still runs for them.
    RectTransform* rect = canvas.GetRectTransform();
    if (canvas.m_ParentCanvas == nullptr && rect != nullptr && (canvas.m_RenderMode == kRenderModeOverlay || canvas.m_RenderMode == kRenderModeCamera))
    {
        Transform* parent = rect->GetParent();
        if (canvas.m_RenderMode == kRenderModeOverlay)
        {
            // Overlay canvases lie in the plane z = 0 of world space. The position is set in local
            // terms, hence the conversion through the parent.
            const Vector3f world = rect->GetPosition();
            if (std::fabs(world.z) > 0.0001f && parent != nullptr)
                rect->SetLocalPosition(parent->InverseTransformPoint(Vector3f(world.x, world.y, 0.0f)));
        }
        // With both anchors on one point, the size delta is the full size of the rectangle, and
        // with a centred pivot its position is its centre. The code below relies on both.
        rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
        rect->SetPivot(Vector2f(0.5f, 0.5f));

        // The effective mode is used from here on, so a canvas set to camera mode but lacking a
        // camera is laid out by the display branch.
        const int mode = canvas.GetRenderMode();
        float width = 0.0f, height = 0.0f, s = 1.0f;
        Camera* camera = canvas.GetCamera();
        if (mode == kRenderModeCamera && camera != nullptr)
        {
            const Rectf pixels = camera->GetPixelRect();
            width = pixels.width;
            height = pixels.height;
            // A zero or NaN height would turn the scale into infinity or NaN; s stays 1 instead.
            if (height != 0.0f && !std::isnan(height))
            {
                const float distance = canvas.m_PlaneDistance;
                // World height seen at the plane distance; divided by the pixel height it gives
                // world units per pixel. An orthographic size of 5 sees 10 units, so 1000 pixels
                // give 0.01. In perspective, a distance of 100 and a field of view of 60 degrees
                // see about 115.5 units.
                const float viewHeight = camera->GetOrthographic() ? 2.0f * camera->GetOrthographicSize()
                                                                   : 2.0f * distance * std::tan(camera->GetFov() * 0.5f * 3.14159265358979f / 180.0f);
                s = viewHeight / height;
            }
            s *= canvas.m_ScaleFactor;
        }
        else
        {
            int w = 0, h = 0;
            GetCanvasTargetDisplaySize(canvas.m_TargetDisplay, w, h);
            width = (float)w;
            height = (float)h;
        }
        // The size shrinks by the factor that the scale grows by, so the canvas covers the same
        // area. With 1000 pixels, 10 visible units and a factor of 2, the height is 500 and s is
        // 0.02, which again makes 10 units.
        const Vector2f size(width / canvas.m_ScaleFactor, height / canvas.m_ScaleFactor);
        // Written just on a difference, as are scale and anchored position below: a needless write
        // could raise a transform change, which UpdateCanvasMatrices answers by marking the canvas
        // dirty.
        if (rect->GetSizeDelta().x != size.x || rect->GetSizeDelta().y != size.y)
            rect->SetSizeDelta(size);

        if (mode == kRenderModeCamera)
        {
            const Vector3f scale = rect->GetLocalScale();
            if (scale.x != s || scale.y != s || scale.z != s)
                rect->SetLocalScale(Vector3f(s, s, s));
            if (placeInFrontOfCamera)
                canvas.PlaceInFrontOfCamera();
        }
        else
        {
            Vector3f centre(width * 0.5f, height * 0.5f, 0.0f);
            if (parent != nullptr)
                centre = parent->InverseTransformPoint(centre);
            const Vector2f anchored = rect->GetAnchoredPosition();
            const float dx = anchored.x - centre.x, dy = anchored.y - centre.y;
            // The squared distance is compared, so this tolerates an offset of up to 0.0001 units.
            if (dx * dx + dy * dy > 1e-8f)
                rect->SetAnchoredPosition(Vector2f(centre.x, centre.y));
            // Overlay canvases map one unit to one pixel before the factor is applied: a width of
            // 1920 at a factor of 2 gives a rectangle of 960 units, scaled by 2.
            Matrix3x3f scale;
            scale.SetIdentity();
            scale.SetScale(Vector3f(canvas.m_ScaleFactor, canvas.m_ScaleFactor, canvas.m_ScaleFactor));
            rect->SetPositionRotationAndScaleMatrix(Vector3f(width * 0.5f, height * 0.5f, 0.0f), Quaternionf::identity(), scale);
        }
    }
    // By index: a nested canvas's update does not change this list, but stays safe if it does.
    for (size_t i = 0; i < canvas.m_NestedCanvases.size(); ++i)
        UpdateCanvasRectTransform(*canvas.m_NestedCanvases[i], true);
}

void Canvas::PlaceInFrontOfCamera()
{
    if (m_ParentCanvas != nullptr || GetRenderMode() != kRenderModeCamera)
        return;
    Camera* camera = GetCamera();
    Transform* transform = CanvasTransform(*this);
    GameObject* cameraObject = camera != nullptr ? camera->GetGameObject() : nullptr;
    Transform* cameraTransform = UIGetTransform(cameraObject);
    if (transform == nullptr || cameraTransform == nullptr)
        return;
    // If the camera sits on or below this canvas, moving the canvas would carry the camera along
    // and the target would run away on each update, so the pose is left as it is.
    for (Transform* t = cameraTransform; t != nullptr; t = t->GetParent())
        if (t == transform)
            return;
    const Vector3f shift = camera->GetUsePhysicalProperties() ? camera->GetLensShiftOffset() : Vector3f(0.0f, 0.0f, 0.0f);
    const float d = m_PlaneDistance;
    const Quaternionf rotation = cameraTransform->GetRotation();
    // Taken without scale, so that a scaled camera object does not stretch the plane distance.
    const Matrix4x4f cameraToWorld = cameraTransform->GetLocalToWorldMatrixNoScale();
    // The lens shift grows with the distance to stay on the shifted view axis: a shift of 0.1 at a
    // distance of 100 moves the canvas 10 units sideways.
    const Vector3f target = cameraToWorld.MultiplyPoint3(Vector3f(d * shift.x, d * shift.y, d));
    const Vector3f current = transform->GetPosition();
    const Vector3f delta = target - current;
    const Quaternionf currentRotation = transform->GetRotation();
    // The limit applies to the squared length, so moves of up to 0.00001 units are ignored.
    // Rotation is compared exactly, component by component.
    const bool move = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z > 1e-10f;
    const bool turn = currentRotation.x != rotation.x || currentRotation.y != rotation.y || currentRotation.z != rotation.z ||
                      currentRotation.w != rotation.w;
    if (move)
        transform->SetPosition(target);
    if (turn)
        transform->SetRotation(rotation);
}

// ---- per frame ----

void Canvas::UpdateCanvasMatrices(Canvas& canvas)
{
    Transform* transform = CanvasTransform(canvas);
    if (transform == nullptr || gTransformGlobalTRSChangeSystem == TransformChangeDispatch::kInvalidSystem)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    const uint64_t bit = TransformChangeDispatch::SystemBit(gTransformGlobalTRSChangeSystem);
    // A cheap look at this canvas's own change bit, so the full query below is skipped for a
    // canvas that has not moved.
    if ((access.hierarchy->systemChanged[access.index] & bit) == 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetChangedTransforms(gTransformGlobalTRSChangeSystem, changed);
    // The query covers the whole system and not just this canvas, so every canvas found in its
    // result is updated here.
    for (const TransformAccess& record : changed)
    {
        if (record.hierarchy == nullptr)
            continue;
        Transform* moved = record.hierarchy->transforms[record.index];
        GameObject* gameObject = moved != nullptr ? moved->GetGameObject() : nullptr;
        if (Canvas* other = gameObject != nullptr ? gameObject->QueryComponent<Canvas>() : nullptr)
        {
            other->SetCanvasMatrixFromRoot();
            other->SetDirty(kCanvasDirtyRenderData | kCanvasDirtyOrder);
        }
    }
}

// Recurses up to the root first and passes each result down as the outer alpha. The parent's
// transform serves as the limit, so groups beyond it are covered by the parent's own call and are
// not applied twice.
float Canvas::GetInheritedAlpha(Canvas& canvas)
{
    Transform* transform = CanvasTransform(canvas);
    Canvas* parent = canvas.m_ParentCanvas;
    Transform* limit = parent != nullptr ? CanvasTransform(*parent) : nullptr;
    const float outer = parent != nullptr ? GetInheritedAlpha(*parent) : 1.0f;
    return CanvasGroup::GetInheritedAlpha(transform, limit, outer);
}

int Canvas::ComputeDepthCellSize(Canvas& canvas)
{
    RectTransform* rect = canvas.GetRectTransform();
    float bucket = canvas.GetRootCanvas()->m_SortingBucketNormalizedSize;
    // 0 stands for a size that was not set and is replaced by 0.1. UpdateCanvas makes the same
    // substitution for its settings, so both have to change together.
    if (bucket == 0.0f)
        bucket = 0.1f;
    if (rect == nullptr)
        return CanvasBatcher::ComputeDepthCellSize(false, 0.0f, 0.0f, bucket);
    // The batcher clamps before its cast: NaN or huge rectangles never reach an int conversion.
    const RectTransformRect r = rect->GetRect();
    return CanvasBatcher::ComputeDepthCellSize(true, r.width, r.height, bucket);
}

void Canvas::UpdateCanvas(Canvas& canvas, bool updateRectTransform)
{
    // Has to come first, since the steps below change data that a build still in progress may be
    // reading.
    WaitForCanvasRenderData(canvas.m_RenderData);
    if (updateRectTransform)
        UpdateCanvasRectTransform(canvas, true);
    // This call and the ones down to UpdateDirtyRenderers come before the dirty test because they
    // bring in pending changes: a canvas that moved is marked dirty here and rebuilt in the same
    // pass, not one later.
    UpdateCanvasMatrices(canvas);
    const float alpha = GetInheritedAlpha(canvas);
    CanvasRenderer::ProcessTransformChanges();
    RebuildRendererOrder(canvas);
    if (CanvasManager* manager = GetCanvasManager())
        manager->UpdateDirtyRenderers(&canvas);

    if ((canvas.GetDirtyRequests() & kCanvasDirtyRenderData) != 0)
    {
        Canvas* root = canvas.GetRootCanvas();
        RebuildInputs inputs;
        inputs.settings.screenSpace = canvas.GetRenderMode() != kRenderModeWorld ? 1 : 0;
        inputs.settings.sortingBucketSize = root->m_SortingBucketNormalizedSize != 0.0f ? root->m_SortingBucketNormalizedSize : 0.1f;
        inputs.settings.minimumCellSize = ComputeDepthCellSize(canvas);
        // Read from this canvas, while the bucket size comes from the root, so nested canvases can
        // ask for different vertex channels.
        inputs.settings.additionalShaderChannels = canvas.m_AdditionalShaderChannelsFlag;
        // A canvas faded out completely (or with a NaN alpha) builds render data without any item.
        inputs.recordCount = alpha > 0.0f ? (int)canvas.m_BatchData.records.size() : 0;
        inputs.alpha = alpha;
        // Keeps what the latest build was given, including the reduced record count of a faded
        // canvas.
        canvas.m_LastRebuildInputs = inputs;
        ++canvas.m_RebuildCount;
        GenerateCanvasBatches(canvas.m_RenderData, inputs.recordCount, canvas.m_BatchData.records.data(), canvas.m_BatchData.vertexTotal,
                              canvas.m_BatchData.indexTotal, inputs.settings, alpha);
        canvas.ClearDirty(kCanvasDirtyRenderData);
        // The boxes are derived from the render data that was just requested anew, so those of
        // this canvas and its ancestors have to be merged again.
        canvas.SetBoundsDirtyUpwards();
    }
    // Canvases that override sorting are absent from this list, so they are not updated through
    // their parent.
    for (size_t i = 0; i < canvas.m_NestedCanvases.size(); ++i)
        UpdateCanvas(*canvas.m_NestedCanvases[i], updateRectTransform);
}

// ---- shared materials ----

Material* Canvas::GetDefaultCanvasMaterial()
{
    // The active render pipeline is asked first, on every call.
    if (Material* pipelineMaterial = GetDefaultMaterialFromPipeline(kDefaultUIMaterial))
        return pipelineMaterial;
    // Reached when the pipeline offers no material. The built-in one is created on first use and
    // shared by later calls.
    return CanvasSharedMaterial(g_DefaultCanvasMaterial, "UI/Default", "Default UI Material");
}

// Has its own cache, shader and pipeline query, so a pipeline can replace one of the two materials
// and leave the other built in.
Material* Canvas::GetETC1SupportedCanvasMaterial()
{
    if (Material* pipelineMaterial = GetDefaultMaterialFromPipeline(kDefaultUIETC1SupportedMaterial))
        return pipelineMaterial;
    return CanvasSharedMaterial(g_ETC1CanvasMaterial, "UI/DefaultETC1", "ETC1 Supported UI Material");
}
}
