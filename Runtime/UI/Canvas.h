#pragma once

// UI::Canvas: owns a tree of UI elements. Every canvas renderer below it hands its geometry to
// the nearest live canvas above it; the canvas keeps their order, rebuilds sorted, batched render
// data when asked, and draws it over the screen (overlay) or inside the camera loop (camera and
// world modes). A screen-space root canvas also drives its RectTransform to cover the screen or
// the camera's view, and nested canvases are kept in their parent's list unless they override
// sorting, in which case the canvas manager draws them as roots.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/UI/CanvasBatchRendering.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/UIStructs.h"

#include <cstdint>

class Camera;
class Material;
class Transform;
struct TransformAccess;

namespace UI
{
class RectTransform;

class Canvas : public Behaviour
{
    ZOLVA_DECLARE_CLASS(Canvas, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum RenderMode
    {
        kRenderModeOverlay = 0,
        kRenderModeCamera = 1,
        kRenderModeWorld = 2
    };
    // Extra vertex channels of the canvas vertex layout.
    enum ShaderChannelFlags
    {
        kChannelTexCoord1 = 1,
        kChannelTexCoord2 = 2,
        kChannelTexCoord3 = 4,
        kChannelNormal = 8,
        kChannelTangent = 16
    };

    Canvas(MemLabelId label, ObjectCreationMode mode);
    ~Canvas() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void GameObjectWillBeDestroyed() override { WillDestroyComponent(); }
    void AddToManager() override;
    void RemoveFromManager() override;
    void WillDestroyComponent();
    // Clears the render data and asks for a full rebuild.
    virtual void ReleaseRenderData();

    // ---- queries ----
    bool IsLive() const { return IsAddedToManager(); }
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas* GetRootCanvas();
    Canvas* GetSortRootCanvas();
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    int GetRenderMode();
    int GetStoredRenderMode() const { return m_RenderMode; }
    Camera* GetCamera();
    int GetCameraInstanceID() { return GetRootCanvas()->m_Camera; }
    float GetScaleFactor() { return GetRootCanvas()->m_ScaleFactor; }
    float GetReferencePixelsPerUnit() { return GetRootCanvas()->m_ReferencePixelsPerUnit; }
    bool GetPixelPerfect();
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    void SetPixelPerfectInternal(bool value) { m_PixelPerfect = value; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    int GetSortingOrder() { return GetSortRootCanvas()->m_SortingOrder; }
    int GetSortingLayerID() { return GetSortRootCanvas()->m_SortingLayerID; }
    int GetSortingLayerValue() { return GetSortRootCanvas()->m_SortingLayerValue; }
    int GetTargetDisplay() { return GetRootCanvas()->m_TargetDisplay; }
    float GetPlaneDistance() { return GetRootCanvas()->m_PlaneDistance; }
    float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    int GetAdditionalShaderChannelsFlag() const { return m_AdditionalShaderChannelsFlag; }
    void SetAdditionalShaderChannelsFlag(int flags) { m_AdditionalShaderChannelsFlag = flags; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    const dynamic_array<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    float GetNestedOrder() const { return m_NestedOrder; }
    void SetNestedOrder(float order) { m_NestedOrder = order; }
    bool IsBeingDestroyed() const { return m_IsBeingDestroyed; }

    // ---- setters (script properties) ----
    void SetRenderMode(int mode);
    void SetScaleFactor(float scale);
    void SetReferencePixelsPerUnit(float value);
    void SetOverrideSorting(bool value);
    void SetSortingLayerID(int id);
    void SetSortingOrder(int order);
    void SetCamera(int instanceID);
    void SetPlaneDistance(float distance);
    void SetTargetDisplay(int display) { m_TargetDisplay = (int8_t)display; }
    void SetSortingBucketNormalizedSize(float size);

    // ---- batch data, render data, bounds ----
    CanvasBatchData& GetBatchData() { return m_BatchData; }
    CanvasRenderData& GetRenderData() { return m_RenderData; }
    CanvasBatchRendererList& GetBatchRenderers() { return m_BatchRenderers; }
    uint16_t GetDirtyRequests() const { return m_BatchData.requestBits; }
    void SetDirty(uint16_t bits) { m_BatchData.requestBits |= bits; }
    void ClearDirty(uint16_t bits) { m_BatchData.requestBits &= (uint16_t)~bits; }
    // The world-to-local matrix of the root canvas's transform.
    Matrix4x4f GetCanvasMatrix();
    void SetCanvasMatrixFromRoot() { m_BatchData.canvasMatrix = GetCanvasMatrix(); }
    MinMaxBox GetCanvasBounds();
    bool IsBoundsDirty() const { return m_BoundsDirty; }
    // Bounds-dirty on this canvas and every ancestor.
    void SetBoundsDirtyUpwards();
    // Vertex and index totals of the renderers (kept by the renderers' contributions).
    uint32_t GetVertexTotal() const { return (uint32_t)m_BatchData.vertexTotal; }
    uint32_t GetIndexTotal() const { return (uint32_t)m_BatchData.indexTotal; }
    void AdjustTotals(uint32_t oldVertices, uint32_t newVertices, uint32_t oldIndices, uint32_t newIndices);

    // Record collection and the batch data's life (the batching builds on the records).
    static void RebuildRendererOrder(Canvas& canvas);
    // Order requests for the parent canvases of canvases whose sibling order changed.
    static void CollectSiblingOrderChanges();
    void CollectRenderers(Transform& transform, int& counter);
    static void AssignRenderOrder(Canvas& canvas);
    static void ClearBatchData(Canvas& canvas);
    static void FreeBatchData(Canvas& canvas);
    // Drawing: overlay canvases draw themselves; camera and world canvases submit batch renderers.
    static void WaitForRenderData(Canvas& canvas);
    static void RenderOverlay(Canvas& canvas);
    static void SubmitBatches(Canvas& canvas, Camera* camera, uint16_t& sortIndex, bool force);
    const Matrix4x4f& GetOverlayProjection();

    // ---- structure ----
    void UpdateParentCanvas();
    static void AddNestedCanvas(Canvas& parent, Canvas& child);
    static void RemoveNestedCanvas(Canvas& parent, Canvas& child);
    void OnCanvasHierarchyChanged();
    static void OnParentHierarchyChanged(const TransformAccess* records, uint32_t count);
    void OnOverrideSortingChanged();
    void OnPlaneDistanceChanged();
    static bool NestedCanvasLess(const Canvas* a, const Canvas* b);

    // ---- per frame ----
    static void UpdateCanvasRectTransform(Canvas& canvas, bool placeInFrontOfCamera);
    void PlaceInFrontOfCamera();
    static void UpdateCanvas(Canvas& canvas, bool updateRectTransform);
    static void UpdateCanvasMatrices(Canvas& canvas);
    static float GetInheritedAlpha(Canvas& canvas);
    static int ComputeDepthCellSize(Canvas& canvas);

    // Shared materials of UI graphics without a material of their own.
    static Material* GetDefaultCanvasMaterial();
    static Material* GetETC1SupportedCanvasMaterial();

    // The inputs of the last render-data rebuild (settings, record count, alpha).
    struct RebuildInputs
    {
        CanvasGeometrySettings settings;
        int recordCount;
        float alpha;
    };
    const RebuildInputs& GetLastRebuildInputs() const { return m_LastRebuildInputs; }
    int GetRebuildCount() const { return m_RebuildCount; }

private:
    void DropChangeInterests();
    RectTransform* GetRectTransform() const;

    int m_RenderMode;
    int m_Camera;
    Matrix4x4f m_OverlayProjection;
    CanvasBatchData m_BatchData;
    CanvasRenderData m_RenderData;
    Canvas* m_ParentCanvas;
    float m_NestedOrder;
    float m_ScaleFactor;
    float m_ReferencePixelsPerUnit;
    bool m_PixelPerfect;
    bool m_OverridePixelPerfect;
    bool m_ReceivesEvents;
    float m_PlaneDistance;
    int m_SortingLayerID;
    int16_t m_SortingOrder;
    int8_t m_TargetDisplay;
    bool m_OverrideSorting;
    MinMaxBox m_Bounds;
    bool m_BoundsDirty;
    float m_SortingBucketNormalizedSize;
    bool m_IsBeingDestroyed;
    int m_AdditionalShaderChannelsFlag;
    float m_CachedPlaneDistance;
    bool m_CachedPixelPerfect;
    bool m_CachedOverrideSorting;
    float m_CachedSortingBucketNormalizedSize;
    int16_t m_SortingLayerValue;
    dynamic_array<Canvas*> m_NestedCanvases;
    CanvasBatchRendererList m_BatchRenderers;
    RebuildInputs m_LastRebuildInputs;
    int m_RebuildCount;
};

// The rendering size of display n when 0 < n < display count, else the main screen's.
void GetCanvasTargetDisplaySize(int display, int& width, int& height);
}
