// Overlay canvases draw their batches straight through the device after the cameras; camera and
// world canvases hand every batch to the cameras as an intermediate renderer whose node callback
// issues the same draws.

#include "Runtime/UI/CanvasBatchRendering.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace UI
{
// Has to match the keyword name that the UI shaders declare.
const char* const kCanvasClipRectKeyword = "ZOLVA_UI_CLIP_RECT";

namespace
{
    // Id 0 stands for no material, and the cast gives null for an object of another type, so
    // callers must test the result.
    Material* CanvasResolveMaterial(int materialId)
    {
        if (materialId == 0)
            return nullptr;
        return dynamic_zolva_cast<Material>(Object::IDToPointer(materialId));
    }

    int CanvasUseClipRectId()
    {
        static const int id = PropertyNameToID("_UseClipRect");
        return id;
    }

    // The canvas vertex layout (stream 0, interleaved) of a shader-channel mask, restricted to
    // the channels a pass reads; the stride is that of the whole layout.
    VertexChannelsInfo CanvasVertexChannels(uint32_t channelMask, uint32_t passChannels, uint32_t& stride)
    {
        VertexChannelsInfo info;
        std::memset(&info, 0, sizeof(info));
        uint32_t offset = 0;
        auto add = [&](ShaderChannel channel, VertexFormat format, int dimension, uint32_t bytes) {
            const uint32_t bit = ChannelBit(channel);
            // A channel absent from the layout takes no bytes, while one the pass merely ignores
            // still moves the offset. With Position, Normal, Color and TexCoord0 in the layout and
            // a pass that reads Position and TexCoord0, TexCoord0 lies at 12 + 12 + 4 = 28 and the
            // stride is 36.
            if ((channelMask & bit) == 0)
                return;
            if ((passChannels & bit) != 0)
            {
                ChannelInfo& c = info.channels[ChannelIndex(channel)];
                c.stream = 0;
                c.offset = (uint8_t)offset;
                c.format = (uint8_t)format;
                c.dimension = (uint8_t)dimension;
            }
            offset += bytes;
        };
        // The order of these calls is the order of the channels inside a vertex, so it must agree
        // with the code that fills the vertex buffer. All eight channels together make 76 bytes,
        // so each offset fits its 8-bit field.
        add(ShaderChannel::Position, VertexFormat::Float, 3, 12);
        add(ShaderChannel::Normal, VertexFormat::Float, 3, 12);
        add(ShaderChannel::Tangent, VertexFormat::Float, 4, 16);
        add(ShaderChannel::Color, VertexFormat::Color, 4, 4);
        add(ShaderChannel::TexCoord0, VertexFormat::Float, 2, 8);
        add(ShaderChannel::TexCoord1, VertexFormat::Float, 2, 8);
        add(ShaderChannel::TexCoord2, VertexFormat::Float, 2, 8);
        add(ShaderChannel::TexCoord3, VertexFormat::Float, 2, 8);
        stride = offset;
        return info;
    }

    DrawBuffersRange CanvasDeviceRange(const CanvasDrawRange& r)
    {
        DrawBuffersRange d;
        d.topology = (uint32_t)r.topology;
        d.firstIndexByte = r.indexByteOffset;
        d.indexCount = r.indexCount;
        d.baseVertex = r.baseVertex;
        d.firstVertex = r.firstVertex;
        d.vertexCount = r.vertexCount;
        d.instanceCount = r.reserved0;
        d.baseInstance = r.reserved1;
        return d;
    }

    void CanvasDrawRangeWithBuffers(GfxDevice& device, GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer, uint32_t channelMask, uint32_t passChannels,
                                    const CanvasDrawRange& range)
    {
        // Callers pass ranges and buffers on unchecked and rely on this test to drop empty ranges
        // and missing buffers.
        if (range.indexCount == 0 || vertexBuffer == nullptr || indexBuffer == nullptr)
            return;
        uint32_t stride = 0;
        const VertexChannelsInfo channels = CanvasVertexChannels(channelMask, passChannels, stride);
        VertexDeclaration* declaration = device.GetVertexDeclaration(channels);
        // The stride covers the whole vertex even if the declaration lists fewer channels; a
        // smaller one would read the second vertex from the middle of the first.
        const VertexStreamSource stream = {vertexBuffer, 0, stride};
        const DrawBuffersRange deviceRange = CanvasDeviceRange(range);
        DrawBuffersSimple(device, indexBuffer, &stream, 1, &deviceRange, 1, declaration);
    }

    // Switches the clip keyword to the batch's need; returns what to undo: +1 enabled, -1 disabled.
    int CanvasSetClipKeyword(Material& material, bool usesClip)
    {
        // The keyword lives on the material, which other batches may use too, so it is touched
        // only when it differs from what this batch needs. A result of 0 means there is nothing to
        // undo.
        const bool enabled = material.IsKeywordEnabled(kCanvasClipRectKeyword);
        if (usesClip && !enabled)
        {
            material.EnableKeyword(kCanvasClipRectKeyword);
            return 1;
        }
        if (!usesClip && enabled)
        {
            material.DisableKeyword(kCanvasClipRectKeyword);
            return -1;
        }
        return 0;
    }
    // Takes the value CanvasSetClipKeyword returned for the same material. Calling it before the
    // draws or the node fill are done would give them the wrong clip state.
    void CanvasRestoreClipKeyword(Material& material, int change)
    {
        if (change > 0)
            material.DisableKeyword(kCanvasClipRectKeyword);
        else if (change < 0)
            material.EnableKeyword(kCanvasClipRectKeyword);
    }

    // This is a global shader property, so the mode holds for whatever is drawn next until another
    // canvas pass sets it. Nothing happens when there is no global render state.
    void CanvasSetGUIZTestMode(float mode)
    {
        static const int id = PropertyNameToID("zolva_GUIZTestMode");
        if (ShaderRenderState* state = GetGlobalShaderRenderStatePtr())
            state->sheet.SetFloat(id, 0, mode);
    }
}

// ---------------------------------------------------------------------------------------------
// Overlay

bool BatchUsesClipRect(const CanvasRenderData& renderData, const CanvasBatch& batch)
{
    // One draw call with a nonzero value is enough for the whole batch. Draws without a sheet, or
    // whose sheet lacks the property, count as unclipped.
    const int id = CanvasUseClipRectId();
    for (int i = 0; i < batch.drawCallCount; ++i)
    {
        const size_t index = (size_t)(batch.firstDrawCall + i);
        // Draw calls are consecutive, so once one index is past the end the later ones are too.
        if (index >= renderData.drawCalls.size())
            break;
        const ShaderPropertySheet* sheet = renderData.drawCalls[index].sheet;
        if (sheet == nullptr)
            continue;
        const int p = sheet->FindPropertyIndex(id, ShaderPropertySheet::kFloat);
        if (p >= 0 && sheet->GetFloat(p) != 0.0f)
            return true;
    }
    return false;
}

// Maps one world unit to one pixel with the origin at the lower left: on a 1920 x 1080 display,
// world point (960, 540) lands in the centre. The root's matrix is multiplied in, so vertices go
// straight from root canvas space to clip space. World depths outside -1000 to 1000 are clipped.
Matrix4x4f GetOverlayProjection(float displayWidth, float displayHeight, const Matrix4x4f& rootLocalToWorld)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, displayWidth, 0.0f, displayHeight, -1000.0f, 1000.0f);
    Matrix4x4f out;
    MultiplyMatrices4x4(ortho, rootLocalToWorld, out);
    return out;
}

// The projection already holds the root's transform, so view and world must be identity or the
// vertices would be transformed twice.
void SetupOverlayMatrices(GfxDevice& device, const Matrix4x4f& projection)
{
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
}

// Runs all draws of the batch under one pass before going to the next, so material state is set
// once per pass rather than once per draw.
void DrawOverlayBatch(GfxDevice& device, const CanvasRenderData& renderData, const CanvasBatch& batch)
{
    Material* material = CanvasResolveMaterial(batch.materialId);
    ShaderRenderState* state = GetGlobalShaderRenderStatePtr();
    if (material == nullptr || state == nullptr)
        return;
    // Switched before the first SetPass so that every pass is bound with the clip state of this
    // batch, and put back after the last one.
    const int change = CanvasSetClipKeyword(*material, batch.usesClip != 0);
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        // The result is the mask of vertex channels the pass reads, or -1 for a pass that is to be
        // skipped.
        const int passChannels = material->SetPass(pass, *state, 0);
        if (passChannels == -1)
            continue;
        for (int i = 0; i < batch.drawCallCount; ++i)
        {
            const CanvasBuffers* buffers = renderData.canvasBuffers;
            const size_t index = (size_t)(batch.firstDrawCall + i);
            if (buffers == nullptr || index >= renderData.drawCalls.size())
                break;
            const CanvasDrawCall& drawCall = renderData.drawCalls[index];
            // Applied after SetPass and right before the draw, so the values belong to this draw
            // and not to the material.
            if (drawCall.sheet != nullptr)
                device.ApplyPropertySheet(*drawCall.sheet);
            CanvasDrawRangeWithBuffers(device, buffers->m_VertexBuffer, buffers->m_IndexBuffer, (uint32_t)renderData.channelMask, (uint32_t)passChannels,
                                       drawCall.range);
        }
    }
    CanvasRestoreClipKeyword(*material, change);
}

// Draws the batches in list order. A batch marked nestedCanvas has no draws of its own; it is the
// slot where the next nested canvas draws itself completely. For batches A, slot, B the screen
// gets A, then the whole nested canvas, then B. The nested list must be in the same order as the
// slots, because they are paired by count alone.
void RenderOverlayBatches(GfxDevice& device, CanvasRenderData& renderData, const Matrix4x4f& projection, int nestedCount,
                          void (*drawNested)(void* ctx, int nestedIndex), void* ctx)
{
    WaitForCanvasRenderData(renderData);
    // Overlays draw over whatever the cameras left in the depth buffer.
    CanvasSetGUIZTestMode(8.0f);
    // Without batches there are no slots either, so the nested canvases are drawn from here;
    // otherwise an empty parent would hide them.
    if (renderData.batches.empty())
    {
        for (int i = 0; i < nestedCount; ++i)
            if (drawNested != nullptr)
                drawNested(ctx, i);
        return;
    }
    int cursor = 0;
    for (size_t b = 0; b < renderData.batches.size(); ++b)
    {
        const CanvasBatch& batch = renderData.batches[b];
        if (batch.nestedCanvas && cursor < nestedCount)
        {
            if (drawNested != nullptr)
                drawNested(ctx, cursor);
            ++cursor;
            continue;
        }
        // Slots left over once every nested canvas has been drawn are passed by.
        if (batch.nestedCanvas)
            continue;
        // Again for every batch: a nested canvas drawn before may have set its own.
        SetupOverlayMatrices(device, projection);
        if (renderData.canvasBuffers != nullptr)
            DrawOverlayBatch(device, renderData, batch);
    }
}

// ---------------------------------------------------------------------------------------------
// Batch renderers

CanvasBatchRendererList::CanvasBatchRendererList()
{
    // The list is a ring through its head: an empty list points at itself, and the walks end on
    // reaching the head instead of null.
    head.next = head.previous = &head;
}

// Takes the nodes out without deleting their renderers, which this list does not own. Null links
// keep a detached node from pointing at its old neighbours or at this head.
void CanvasBatchRendererList::DetachAll()
{
    CanvasBatchRendererListNode* n = head.next;
    while (n != &head)
    {
        // Read before the links are cleared, or the walk would lose the rest of the list.
        CanvasBatchRendererListNode* next = n->next;
        n->next = n->previous = nullptr;
        n = next;
    }
    head.next = head.previous = &head;
}

// No count is stored, so each call walks the whole ring.
int CanvasBatchRendererList::Count() const
{
    int count = 0;
    for (const CanvasBatchRendererListNode* n = head.next; n != &head; n = n->next)
        ++count;
    return count;
}

namespace
{
    MemoryPool& CanvasBatchRendererPool()
    {
        // Held by a pointer that is never deleted, so the pool outlives static destruction and a
        // renderer freed late can still return its block.
        static MemoryPool* pool = new MemoryPool(kMemRenderer, false, "CanvasBatchIntermediateRenderer", (int)sizeof(CanvasBatchIntermediateRenderer), 64 * 1024);
        return *pool;
    }
}

// Pool blocks have the size of exactly this class, so a larger subclass would need operators of
// its own.
void* CanvasBatchIntermediateRenderer::operator new(size_t size)
{
    return CanvasBatchRendererPool().Allocate(size);
}

void CanvasBatchIntermediateRenderer::operator delete(void* block)
{
    CanvasBatchRendererPool().Deallocate(block);
}

CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer() : m_DrawList(kMemRenderer)
{
    m_ListNode.owner = this;
    // The draw list starts empty on the inline array, so a batch of up to kInlineDrawCount draws
    // needs no separate block.
    m_DrawList.assign_external(m_InlineDraws, 0, kInlineDrawCount);
}

CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer(CanvasBatchRendererList& list, CanvasBuffers* buffers, int32_t channelMask,
                                                                 const Matrix4x4f& matrix, uint16_t sortIndex, const AABB& localBounds, int materialId,
                                                                 int layer, bool usesClip)
    : IntermediateRenderer(matrix, localBounds, PPtr<Material>(materialId), layer, 0, 0), m_DrawList(kMemRenderer)
{
    m_ListNode.owner = this;
    m_DrawList.assign_external(m_InlineDraws, 0, kInlineDrawCount);
    InitializeCanvasPart(list, buffers, channelMask, sortIndex, usesClip);
}

// The frame's renderers are stored more than computed: the destructor drops the references
// without clearing what goes with the object, and the draw list's own destructor frees its block.
CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    for (const CanvasBatchDrawListEntry& entry : m_DrawList)
        if (entry.sheet != nullptr)
            entry.sheet->Release();
    if (m_CanvasBuffers != nullptr)
        m_CanvasBuffers->Release();
    // Takes the node out of the canvas's ring, which would otherwise keep a pointer to freed
    // memory.
    m_ListNode.Unlink();
}

// Replaces the settings but leaves the draw list alone; draws are added afterwards with
// AppendDraw.
void CanvasBatchIntermediateRenderer::Initialize(CanvasBatchRendererList& list, CanvasBuffers* buffers, int32_t channelMask, const Matrix4x4f& matrix,
                                                 uint16_t sortIndex, const AABB& localBounds, int materialId, int layer, bool usesClip)
{
    InitializeCanvasPart(list, buffers, channelMask, sortIndex, usesClip);
    IntermediateRenderer::Initialize(matrix, localBounds, PPtr<Material>(materialId), layer, 0, 0);
}

void CanvasBatchIntermediateRenderer::InitializeCanvasPart(CanvasBatchRendererList& list, CanvasBuffers* buffers, int32_t channelMask, uint16_t sortIndex,
                                                           bool usesClip)
{
    list.PushFront(m_ListNode);
    m_SortIndex = sortIndex;
    m_UsesClip = usesClip;
    // The new buffers are retained before the old ones are released, so being given the same
    // buffers again cannot free them in between.
    if (buffers != nullptr)
        buffers->Retain();
    if (m_CanvasBuffers != nullptr)
        m_CanvasBuffers->Release();
    m_CanvasBuffers = buffers;
    m_ChannelMask = channelMask;
}

// Each entry holds its own reference on the sheet, so a rebuild of the canvas cannot free a sheet
// this renderer still needs. The reference goes back in ReleaseResources or the destructor.
void CanvasBatchIntermediateRenderer::AppendDraw(const CanvasDrawCall& drawCall)
{
    if (drawCall.sheet != nullptr)
        drawCall.sheet->Retain();
    m_DrawList.emplace_back(drawCall.range, drawCall.sheet); // made in place, not copied from the stack
}

// Drops the references while the object itself lives on. The pointers are nulled so that the
// destructor does not release them a second time, and with the buffers gone FillRenderNode returns
// -1.
void CanvasBatchIntermediateRenderer::ReleaseResources()
{
    for (CanvasBatchDrawListEntry& entry : m_DrawList)
    {
        if (entry.sheet != nullptr)
            entry.sheet->Release();
        entry.sheet = nullptr;
    }
    if (m_CanvasBuffers != nullptr)
        m_CanvasBuffers->Release();
    m_CanvasBuffers = nullptr;
}

// Copies the draw list into the writer's memory, because the node is later drawn and cleaned up by
// static callbacks that receive only the queue and an index. Returns -1 when there are no draws,
// no material or no buffers.
int CanvasBatchIntermediateRenderer::FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags)
{
    Material* material = CanvasResolveMaterial(m_Material.GetInstanceID());
    if (m_DrawList.empty() || material == nullptr || m_CanvasBuffers == nullptr)
        return -1;
    // Only the base call runs under this batch's keyword state. The restore stands before the
    // early return, so a failed fill also leaves the material as it was.
    const int change = CanvasSetClipKeyword(*material, m_UsesClip);
    const int index = IntermediateRenderer::FillRenderNode(queue, nodeIndex, writer, lodFade, flags);
    CanvasRestoreClipKeyword(*material, change);
    if (index < 0)
        return index;
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(writer.Allocate(sizeof(CanvasBatchNodeData)));
    CanvasBatchDrawListEntry* draws = static_cast<CanvasBatchDrawListEntry*>(writer.Allocate(sizeof(CanvasBatchDrawListEntry) * m_DrawList.size()));
    if (data == nullptr || draws == nullptr)
        return -1;
    data->vertexBuffer = m_CanvasBuffers->m_VertexBuffer;
    data->indexBuffer = m_CanvasBuffers->m_IndexBuffer;
    data->channelMask = m_ChannelMask;
    data->drawCount = (int32_t)m_DrawList.size();
    data->draws = draws;
    for (size_t i = 0; i < m_DrawList.size(); ++i)
    {
        // The node takes a sheet reference of its own, apart from the renderer's, and
        // CleanupNodeCallback gives it back.
        draws[i] = m_DrawList[i];
        if (draws[i].sheet != nullptr)
            draws[i].sheet->Retain();
    }
    RenderNode& node = queue.GetNode((uint32_t)index);
    node.m_CustomData = data;
    // Batches of one canvas carry equal sorting words, so the tie-break is what keeps them in
    // canvas order.
    node.m_SortTieBreak = m_SortIndex;
    node.m_DrawCallback = &CanvasBatchIntermediateRenderer::RenderNodeCallback;
    node.m_CleanupCallback = &CanvasBatchIntermediateRenderer::CleanupNodeCallback;
    return index;
}

// Sets no material and no matrices, so both must be in place before the call. The channelMask
// parameter is what the pass reads, while the mask in the node data describes the buffer's layout;
// offsets and stride come from the second.
void CanvasBatchIntermediateRenderer::RenderNodeCallback(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channelMask, int subMesh)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const CanvasBatchNodeData* data = static_cast<const CanvasBatchNodeData*>(node.m_CustomData);
    if (data == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    for (int32_t i = 0; i < data->drawCount; ++i)
    {
        const CanvasBatchDrawListEntry& entry = data->draws[i];
        if (entry.sheet != nullptr)
            device.ApplyPropertySheet(*entry.sheet);
        CanvasDrawRangeWithBuffers(device, data->vertexBuffer, data->indexBuffer, (uint32_t)data->channelMask, channelMask, entry.range);
    }
}

// Gives back the sheet references taken in FillRenderNode. The nulled sheets and the zero count
// make a second call do nothing, and the memory itself is left to the writer that supplied it.
void CanvasBatchIntermediateRenderer::CleanupNodeCallback(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(node.m_CustomData);
    if (data == nullptr)
        return;
    for (int32_t i = 0; i < data->drawCount; ++i)
    {
        if (data->draws[i].sheet != nullptr)
            data->draws[i].sheet->Release();
        data->draws[i].sheet = nullptr;
    }
    data->drawCount = 0;
}

// Adding 32768 moves the signed 16-bit range to 0 to 65535, so negative values sort below positive
// ones in an unsigned compare. Layer value 0 with order 5 gives 0x80008005 in the low 32 bits, and
// order -1 gives 0x80007FFF. The layer sits above the order and so decides first. Values outside
// 16 bits wrap: order 32768 ends up as 0, the lowest.
uint64_t ComputeCanvasSortingWord(int sortingLayerValue, int sortingOrder)
{
    const uint64_t layer = (uint64_t)((sortingLayerValue + 32768) & 0xFFFF);
    const uint64_t order = (uint64_t)((sortingOrder + 32768) & 0xFFFF);
    return (0xFFFFFull << 44) | (layer << 16) | order;
}

CanvasBatchIntermediateRenderer* CreateBatchRenderer(CanvasBatchRendererList& list, CanvasBuffers* buffers, int32_t channelMask, const Matrix4x4f& matrix,
                                                     uint16_t sortIndex, const AABB& bounds, int materialId, int layer, bool usesClip)
{
    // Constructed with its settings: the same renderer as the default one initialised with them.
    return new CanvasBatchIntermediateRenderer(list, buffers, channelMask, matrix, sortIndex, bounds, materialId, layer, usesClip);
}

namespace
{
    // The list a canvas's renderers go to: the camera's own (made on first use), else every
    // camera's; null without a renderer scene.
    IntermediateRenderers* CanvasTargetList(int cameraId)
    {
        if (cameraId != 0)
            return &GetCameraIntermediateRenderersMap().GetOrCreate(cameraId);
        RendererScene* scene = GetRendererScenePtr();
        return scene != nullptr ? &scene->GetIntermediateRenderers() : nullptr;
    }

    // One batch into target, which is looked up on the first batch that has a renderer to add,
    // so a canvas of many batches looks its camera's list up once.
    CanvasBatchIntermediateRenderer* SubmitBatchTo(CanvasBatchRendererList& list, const CanvasRenderData& renderData, const CanvasBatch& batch,
                                                   const Matrix4x4f& rootLocalToWorld, const MinMaxBox& bounds, int layer, int cameraId, uint16_t sortIndex,
                                                   uint64_t sortingWord, IntermediateRenderers*& target)
    {
        const float inf = std::numeric_limits<float>::infinity();
        // Bounds that were never filled have min at +infinity and max at -infinity. Their centre
        // would not be a number, so nothing is submitted for them.
        if ((bounds.m_Min.x == inf && bounds.m_Min.y == inf && bounds.m_Min.z == inf) || (bounds.m_Max.x == -inf && bounds.m_Max.y == -inf && bounds.m_Max.z == -inf))
            return nullptr;
        const AABB local(bounds.GetCenter(), bounds.GetExtent());
        CanvasBatchIntermediateRenderer* renderer = CreateBatchRenderer(list, renderData.canvasBuffers, renderData.channelMask, rootLocalToWorld, sortIndex, local,
                                                                        batch.materialId, layer, batch.usesClip != 0);
        renderer->SetSortingWord(sortingWord);
        for (int i = 0; i < batch.drawCallCount; ++i)
        {
            const size_t index = (size_t)(batch.firstDrawCall + i);
            if (index < renderData.drawCalls.size())
                renderer->AppendDraw(renderData.drawCalls[index]);
        }
        if (target == nullptr)
            target = CanvasTargetList(cameraId);
        if (target == nullptr)
        {
            // No list took the renderer, so it is deleted here; its destructor also unlinks it
            // from the canvas's list and drops its references.
            delete renderer;
            return nullptr;
        }
        target->Add(renderer, ~0ull);
        return renderer;
    }
}

// For a single batch: the target list is looked up on each call, whereas SubmitCanvasBatches keeps
// it from one batch to the next.
CanvasBatchIntermediateRenderer* SubmitBatch(CanvasBatchRendererList& list, const CanvasRenderData& renderData, const CanvasBatch& batch,
                                             const Matrix4x4f& rootLocalToWorld, const MinMaxBox& bounds, int layer, int cameraId, uint16_t sortIndex,
                                             uint64_t sortingWord)
{
    IntermediateRenderers* target = nullptr;
    return SubmitBatchTo(list, renderData, batch, rootLocalToWorld, bounds, layer, cameraId, sortIndex, sortingWord, target);
}

// Walks batches and nested slots like RenderOverlayBatches, but makes renderers that are drawn
// later, so the order has to travel in sortIndex. Nested canvases advance the same counter:
// starting at 0 with batches A, slot, B and a nested canvas of two batches, A gets 1, the nested
// ones 2 and 3, and B gets 4.
void SubmitCanvasBatches(CanvasBatchRendererList& list, CanvasRenderData& renderData, const Matrix4x4f& rootLocalToWorld, const MinMaxBox& sortRootBounds,
                         int layer, int cameraId, uint16_t& sortIndex, uint64_t sortingWord, int nestedCount,
                         void (*submitNested)(void* ctx, int nestedIndex), void* ctx)
{
    WaitForCanvasRenderData(renderData);
    // Camera and world canvases are depth-tested against the scene.
    CanvasSetGUIZTestMode(4.0f);
    // An empty canvas still passes its nested canvases on, and leaves the sort index unchanged
    // itself.
    if (renderData.batches.empty())
    {
        for (int i = 0; i < nestedCount; ++i)
            if (submitNested != nullptr)
                submitNested(ctx, i);
        return;
    }
    int cursor = 0;
    IntermediateRenderers* target = nullptr;
    for (size_t b = 0; b < renderData.batches.size(); ++b)
    {
        const CanvasBatch& batch = renderData.batches[b];
        if (batch.nestedCanvas && cursor < nestedCount)
        {
            if (submitNested != nullptr)
                submitNested(ctx, cursor);
            // A nested canvas adds to the lists itself; look the list up again after it.
            target = nullptr;
            ++cursor;
            continue;
        }
        if (batch.nestedCanvas)
            continue;
        // Advanced before use, and also for a batch that ends up adding no renderer, so gaps in
        // the numbers are normal and only their order counts.
        ++sortIndex;
        SubmitBatchTo(list, renderData, batch, rootLocalToWorld, sortRootBounds, layer, cameraId, sortIndex, sortingWord, target);
    }
}
}
