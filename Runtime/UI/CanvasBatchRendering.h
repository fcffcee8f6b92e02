#pragma once

// Drawing a canvas's batches: overlay canvases straight through the device, camera and world
// canvases as intermediate renderers that the camera's render loop sorts and draws.

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/UI/CanvasBatching.h"

#include <cstdint>

class Camera;
class GfxDevice;
class Material;
struct RenderNodeQueue;

namespace UI
{
// The material keyword switched on exactly for batches that use rect clipping.
extern const char* const kCanvasClipRectKeyword; // "ZOLVA_UI_CLIP_RECT"

// The list of batch renderers a canvas created (membership only; a renderer unlinks itself).
struct CanvasBatchRendererListNode
{
    CanvasBatchRendererListNode* next = nullptr;
    CanvasBatchRendererListNode* previous = nullptr;
    class CanvasBatchIntermediateRenderer* owner = nullptr;

    bool IsLinked() const { return previous != nullptr; }
    // Inline, as is PushFront: a renderer made per batch and frame links a node it has just
    // cleared, and the compiler drops the stores that come to nothing.
    void Unlink()
    {
        if (previous != nullptr)
        {
            previous->next = next;
            next->previous = previous;
        }
        next = previous = nullptr;
    }
};
struct CanvasBatchRendererList
{
    CanvasBatchRendererListNode head; // circular; head.next is the front
    CanvasBatchRendererList();
    ~CanvasBatchRendererList() { DetachAll(); }
    void PushFront(CanvasBatchRendererListNode& node)
    {
        node.Unlink();
        node.next = head.next;
        node.previous = &head;
        head.next->previous = &node;
        head.next = &node;
    }
    // Detaches every node without telling the renderers (they keep their own references).
    void DetachAll();
    int Count() const;
};

struct CanvasBatchDrawListEntry
{
    CanvasBatchDrawListEntry() = default;
    // For making an entry in place in the draw list.
    CanvasBatchDrawListEntry(const CanvasDrawRange& r, ShaderPropertySheet* s) : range(r), sheet(s) {}

    CanvasDrawRange range;
    ShaderPropertySheet* sheet; // counted reference
};

// One batch of a camera or world canvas for one camera and one frame.
class CanvasBatchIntermediateRenderer final : public IntermediateRenderer
{
public:
    CanvasBatchIntermediateRenderer();
    // The default renderer with Initialize of these settings, each field written once.
    CanvasBatchIntermediateRenderer(CanvasBatchRendererList& list, CanvasBuffers* buffers, int32_t channelMask, const Matrix4x4f& matrix, uint16_t sortIndex,
                                    const AABB& localBounds, int materialId, int layer, bool usesClip);
    ~CanvasBatchIntermediateRenderer() override;

    // The draw list's first entries live in the renderer, which a frame makes per batch: a batch
    // of up to this many draw calls needs no block of its own; a longer one moves to one.
    static constexpr size_t kInlineDrawCount = 4;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    void Initialize(CanvasBatchRendererList& list, CanvasBuffers* buffers, int32_t channelMask, const Matrix4x4f& matrix, uint16_t sortIndex,
                    const AABB& localBounds, int materialId, int layer, bool usesClip);
    int FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags) override;
    void ReleaseResources();

    static void RenderNodeCallback(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channelMask, int subMesh);
    static void CleanupNodeCallback(RenderNodeQueue& queue, uint32_t nodeIndex);

    void AppendDraw(const CanvasDrawCall& drawCall);
    const dynamic_array<CanvasBatchDrawListEntry>& GetDrawList() const { return m_DrawList; }
    CanvasBuffers* GetCanvasBuffers() const { return m_CanvasBuffers; }
    uint16_t GetSortIndex() const { return m_SortIndex; }
    bool UsesClip() const { return m_UsesClip; }

    CanvasBatchRendererListNode m_ListNode;

private:
    // Initialize's own part: the list, sort index, clip flag, buffers and channel mask.
    void InitializeCanvasPart(CanvasBatchRendererList& list, CanvasBuffers* buffers, int32_t channelMask, uint16_t sortIndex, bool usesClip);

    CanvasBuffers* m_CanvasBuffers = nullptr;
    int32_t m_ChannelMask = 0;
    uint16_t m_SortIndex = 0;
    bool m_UsesClip = false;
    dynamic_array<CanvasBatchDrawListEntry> m_DrawList;
    CanvasBatchDrawListEntry m_InlineDraws[kInlineDrawCount];
};

// Custom data of a batch renderer's render node.
struct CanvasBatchNodeData
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
    int32_t channelMask;
    int32_t drawCount;
    CanvasBatchDrawListEntry* draws;
};

// True when a draw call of the batch has "_UseClipRect" not 0.
bool BatchUsesClipRect(const CanvasRenderData& renderData, const CanvasBatch& batch);
// Orthographic (0..width, 0..height, -1000..1000) times the root canvas's local-to-world.
Matrix4x4f GetOverlayProjection(float displayWidth, float displayHeight, const Matrix4x4f& rootLocalToWorld);
// Sets the projection and identity view and world matrices.
void SetupOverlayMatrices(GfxDevice& device, const Matrix4x4f& projection);
// One device draw per draw call and material pass, with the clip keyword set for the batch.
void DrawOverlayBatch(GfxDevice& device, const CanvasRenderData& renderData, const CanvasBatch& batch);
// The batches of an overlay canvas in order; a nested-canvas batch calls drawNested(ctx, i) for
// the i-th nested canvas while i < nestedCount; without batches every nested canvas is drawn.
void RenderOverlayBatches(GfxDevice& device, CanvasRenderData& renderData, const Matrix4x4f& projection, int nestedCount,
                          void (*drawNested)(void* ctx, int nestedIndex), void* ctx);

// The 64-bit sorting word of a batch renderer from the sort root's layer value and order.
uint64_t ComputeCanvasSortingWord(int sortingLayerValue, int sortingOrder);
// Makes a batch renderer for one batch (not yet registered with a camera list).
CanvasBatchIntermediateRenderer* CreateBatchRenderer(CanvasBatchRendererList& list, CanvasBuffers* buffers, int32_t channelMask, const Matrix4x4f& matrix,
                                                     uint16_t sortIndex, const AABB& bounds, int materialId, int layer, bool usesClip);
// Submits one batch: null when the bounds are empty. cameraId 0 registers it for every camera.
CanvasBatchIntermediateRenderer* SubmitBatch(CanvasBatchRendererList& list, const CanvasRenderData& renderData, const CanvasBatch& batch,
                                             const Matrix4x4f& rootLocalToWorld, const MinMaxBox& sortRootBounds, int layer, int cameraId, uint16_t sortIndex,
                                             uint64_t sortingWord);
// The batches of a camera or world canvas in order; a nested-canvas batch calls
// submitNested(ctx, i); any other increments sortIndex and submits.
void SubmitCanvasBatches(CanvasBatchRendererList& list, CanvasRenderData& renderData, const Matrix4x4f& rootLocalToWorld, const MinMaxBox& sortRootBounds,
                         int layer, int cameraId, uint16_t& sortIndex, uint64_t sortingWord, int nestedCount,
                         void (*submitNested)(void* ctx, int nestedIndex), void* ctx);
}
