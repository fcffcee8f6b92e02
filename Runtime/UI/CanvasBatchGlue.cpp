// The canvas's side of its batch data and render data: re-collecting the records in hierarchy
// order with nested-canvas placeholders, numbering the absolute depths, and handing the built
// batches to the overlay draw or to the cameras as batch renderers.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasBatchRendering.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>

namespace
{
// Numbers the links of a canvas in order; a placeholder (a record index ahead of the expected
// one) numbers the next nested canvas there first.
void CanvasGlueAssignOrder(UI::Canvas& canvas, int& counter)
{
    UI::CanvasBatchData& data = canvas.GetBatchData();
    const dynamic_array<UI::Canvas*>& nested = canvas.GetNestedCanvases();
    size_t cursor = 0;
    // The record index the next link should have. With links for records 0, 1 and 3, the third
    // link's 3 is greater than the expected 2, so a placeholder sits at 2 and the first nested
    // canvas is numbered before that link.
    int expected = 0;
    for (size_t i = 0; i < data.links.size();)
    {
        CanvasRecordLink* link = data.links[i];
        // The record of a removed renderer still takes an index, so expected advances, but no
        // depth is used up.
        if (link == nullptr)
        {
            ++expected;
            ++i;
            continue;
        }
        if (link->recordIndex > expected)
        {
            // The index i stays put, so the same link is tested again. Two placeholders in a row
            // thus number two nested canvases before it.
            if (cursor < nested.size())
                CanvasGlueAssignOrder(*nested[cursor++], counter);
            ++expected;
            continue;
        }
        // The counter is shared by reference through the recursion, so depths keep rising across
        // nested canvases and none repeats.
        link->absoluteDepth = counter++;
        ++expected;
        ++i;
    }
    // Placeholders after the last link leave no gap to notice, so the nested canvases that remain
    // are numbered here.
    while (cursor < nested.size())
        CanvasGlueAssignOrder(*nested[cursor++], counter);
}

// Carries the arguments of SubmitBatches through the callback's void pointer. The sort index is
// held by address so that nested canvases advance the caller's counter.
struct CanvasGlueSubmitContext
{
    UI::Canvas* canvas;
    Camera* camera;
    uint16_t* sortIndex;
    bool force;
};
}

namespace UI
{
// Keeps the arrays' storage, since RebuildRendererOrder refills them straight away.
void Canvas::ClearBatchData(Canvas& canvas)
{
    WaitForCanvasRenderData(canvas.m_RenderData);
    canvas.m_BatchData.Clear(false);
}

void Canvas::FreeBatchData(Canvas& canvas)
{
    WaitForCanvasRenderData(canvas.m_RenderData);
    canvas.m_BatchData.Clear(true);
}

void Canvas::RebuildRendererOrder(Canvas& canvas)
{
    // Comes before the test because it may raise the very order request tested next.
    CollectSiblingOrderChanges();
    if ((canvas.GetDirtyRequests() & kCanvasDirtyOrder) == 0)
        return;
    ClearBatchData(canvas);
    // -1 means not placed yet. CollectRenderers tests for it, so a nested canvas with many
    // renderers gets a single placeholder.
    for (Canvas* nested : canvas.m_NestedCanvases)
        nested->m_NestedOrder = -1.0f;
    int counter = 0;
    if (Transform* transform = UIGetTransform(canvas.GetGameObject()))
        canvas.CollectRenderers(*transform, counter);
    // Placeholders are matched to this list by position, both in numbering and in drawing, so it
    // is sorted once the walk has set the nested orders.
    std::stable_sort(canvas.m_NestedCanvases.begin(), canvas.m_NestedCanvases.end(), &Canvas::NestedCanvasLess);
    AssignRenderOrder(canvas);
    // AddRecord sets the order bit as well, so it is dropped only after the walk; otherwise the
    // next call could collect everything again.
    canvas.ClearDirty(kCanvasDirtyOrder);
    canvas.SetDirty(kCanvasDirtyRenderData);
}

// Walks depth first, a parent before its children, so record order follows the hierarchy.
void Canvas::CollectRenderers(Transform& transform, int& counter)
{
    GameObject* gameObject = transform.GetGameObject();
    CanvasRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<CanvasRenderer>() : nullptr;
    bool direct = false;
    if (renderer != nullptr && gameObject->IsActive())
    {
        Canvas* owner = FindComponentInParent<Canvas>(gameObject);
        if (owner == this)
        {
            CanvasRenderer::LinkToCanvas(*renderer, *this, false);
            direct = true;
        }
        else if (owner != nullptr)
        {
            Canvas* nested = owner;
            // Climbs to the canvas directly below this one. If A holds B and B holds C, a renderer
            // owned by C leads to B when A collects.
            while (nested != nullptr && nested->m_ParentCanvas != this)
                nested = nested->m_ParentCanvas;
            if (nested != nullptr && nested->m_NestedOrder == -1.0f)
            {
                UpdateCanvasMatrices(*nested);
                Matrix4x4f placement(Matrix4x4f::kIdentity);
                float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
                if (RectTransform* rect = nested->GetRectTransform())
                {
                    // Takes the nested rect from its local space through world space into that of
                    // the root canvas.
                    MultiplyMatrices4x4(nested->GetCanvasMatrix(), rect->GetLocalToWorldMatrix(), placement);
                    const RectTransformRect r = rect->GetRect();
                    x = r.x;
                    y = r.y;
                    width = r.width;
                    height = r.height;
                }
                m_BatchData.AddPlaceholderRecord(placement, x, y, width, height);
                nested->m_NestedOrder = (float)counter++;
            }
            // Renderers further down belong to the nested canvas or one below it, so the walk
            // stops here even if the placeholder already exists.
            return;
        }
    }
    // By index, re-reading the count: linking sends nothing, but the walk stays valid either way.
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChildrenInternal()[i])
            CollectRenderers(*child, counter);
    // Linked a second time after the children, so that the pop comes behind all of their records.
    if (direct && renderer->GetHasPopInstruction() && gameObject->IsActive())
        CanvasRenderer::LinkToCanvas(*renderer, *this, true);
}

// Starts at the sort root with zero, so a change in one nested canvas renumbers the whole group
// and its depths stay distinct.
void Canvas::AssignRenderOrder(Canvas& canvas)
{
    int counter = 0;
    CanvasGlueAssignOrder(*canvas.GetSortRootCanvas(), counter);
}

void Canvas::WaitForRenderData(Canvas& canvas)
{
    WaitForCanvasRenderData(canvas.m_RenderData);
}

// Recomputed from the root's display and transform on every call. The member only gives the
// returned reference something to refer to, and the next call on this canvas overwrites it.
const Matrix4x4f& Canvas::GetOverlayProjection()
{
    Canvas* root = GetRootCanvas();
    int width = 0, height = 0;
    GetCanvasTargetDisplaySize(root->m_TargetDisplay, width, height);
    Transform* transform = UIGetTransform(root->GetGameObject());
    const Matrix4x4f rootToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f(Matrix4x4f::kIdentity);
    m_OverlayProjection = UI::GetOverlayProjection((float)width, (float)height, rootToWorld);
    return m_OverlayProjection;
}

void Canvas::RenderOverlay(Canvas& canvas)
{
    WaitForRenderData(canvas);
    const Matrix4x4f projection = canvas.GetOverlayProjection();
    RenderOverlayBatches(GetGfxDevice(), canvas.m_RenderData, projection, (int)canvas.m_NestedCanvases.size(),
                         [](void* ctx, int index) {
                             Canvas& outer = *static_cast<Canvas*>(ctx);
                             RenderOverlay(*outer.m_NestedCanvases[(size_t)index]);
                         },
                         &canvas);
}

void Canvas::SubmitBatches(Canvas& canvas, Camera* camera, uint16_t& sortIndex, bool force)
{
    WaitForRenderData(canvas);
    // Without force, a camera outside the manager gets nothing, nested canvases included. A null
    // camera passes and is submitted with camera id 0.
    if (camera != nullptr && !force && !camera->IsAddedToManager())
        return;
    GameObject* gameObject = canvas.GetGameObject();
    const int layer = gameObject != nullptr ? (int)gameObject->GetLayer() : 0;
    Canvas* root = canvas.GetRootCanvas();
    Transform* rootTransform = UIGetTransform(root->GetGameObject());
    const Matrix4x4f rootToWorld = rootTransform != nullptr ? rootTransform->GetLocalToWorldMatrix() : Matrix4x4f(Matrix4x4f::kIdentity);
    Canvas* sortRoot = canvas.GetSortRootCanvas();
    TagManager* tags = GetTagManager();
    // The layer value is looked up again: the tag manager's order may have changed since it was cached.
    const int layerValue = tags != nullptr ? tags->GetSortingLayerValueFromUniqueID((uint32_t)sortRoot->m_SortingLayerID) : 0;
    const uint64_t sortingWord = ComputeCanvasSortingWord(layerValue, sortRoot->m_SortingOrder);
    // Every batch below one sort root shares its bounds and sorting word, so the sort index is
    // what keeps those batches in order.
    const MinMaxBox bounds = sortRoot->GetCanvasBounds();
    CanvasGlueSubmitContext context = {&canvas, camera, &sortIndex, force};
    SubmitCanvasBatches(canvas.m_BatchRenderers, canvas.m_RenderData, rootToWorld, bounds, layer, camera != nullptr ? camera->GetInstanceID() : 0,
                        sortIndex, sortingWord, (int)canvas.m_NestedCanvases.size(),
                        [](void* ctx, int index) {
                            CanvasGlueSubmitContext& c = *static_cast<CanvasGlueSubmitContext*>(ctx);
                            SubmitBatches(*c.canvas->m_NestedCanvases[(size_t)index], c.camera, *c.sortIndex, c.force);
                        },
                        &context);
}
}
