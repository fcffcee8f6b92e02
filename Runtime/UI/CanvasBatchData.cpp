/*
 * Keeps the records a canvas's batches are built from, along with pointers to the links that tell
 * each owner where its record sits. Adding and removing first wait for pending work on the render
 * data, then request a new order and new render data. Removal leaves a hole instead of shifting
 * entries, so stored indices stay valid until Clear resets the links. Placeholder records take a
 * record index but no link, and that gap later shows where a nested canvas belongs.
 */
#include "Runtime/UI/CanvasBatching.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace UI
{
CanvasRendererRecord::CanvasRendererRecord()
{
    for (int i = 0; i < kCanvasMaxRecordDraws; ++i)
    {
        materialIds[i] = 0;
        subMeshes[i] = SubMesh();
        subMeshes[i].vertexCount = 0;
    }
    drawCount = 0;
    textureId = 0;
    alphaTextureId = 0;
    std::memset(textureInfo, 0, sizeof(textureInfo));
    meshData = nullptr;
    recordIndex = 0;
    matrix = Matrix4x4f(Matrix4x4f::kIdentity);
    localBounds = MinMaxBox::Empty();
    canvasBounds = MinMaxBox::Empty();
    std::memset(rectA, 0, sizeof(rectA));
    std::memset(rectB, 0, sizeof(rectB));
    color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    inheritedAlpha = 1.0f;
    std::memset(clipRect, 0, sizeof(clipRect));
    changeKind = 0;
    alphaOnlyTexture = 0;
    rectClipping = 0;
    placeholder = 0;
    flat = 1;
    cull = 0;
    cullTransparentMesh = 0;
}

CanvasBatchData::CanvasBatchData() : canvasMatrix(Matrix4x4f::kIdentity), links(kMemDefault), records(kMemDefault) {}

CanvasBatchData::~CanvasBatchData()
{
    Clear(true);
}

void CanvasBatchData::AddRecord(CanvasBatchData& batchData, CanvasRecordLink& link)
{
    if (batchData.renderData != nullptr)
        WaitForCanvasRenderData(*batchData.renderData);
    link.batchData = &batchData;
    // Both indices are the sizes before the push. They drift apart after a placeholder: with two
    // links and one placeholder present, the new record gets recordIndex 3 and linkIndex 2.
    link.recordIndex = (int32_t)batchData.records.size();
    link.linkIndex = (int32_t)batchData.links.size();
    batchData.records.push_back(CanvasRendererRecord());
    batchData.records.back().recordIndex = link.recordIndex;
    batchData.links.push_back(&link);
    batchData.requestBits |= kCanvasDirtyRenderData | kCanvasDirtyOrder;
}

void CanvasBatchData::RemoveRecord(CanvasRecordLink& link, CanvasBatchData& batchData)
{
    if (batchData.renderData != nullptr)
        WaitForCanvasRenderData(*batchData.renderData);
    if (link.batchData == &batchData && link.recordIndex >= 0 && (size_t)link.recordIndex < batchData.records.size())
    {
        CanvasRendererRecord& record = batchData.records[(size_t)link.recordIndex];
        if (record.meshData != nullptr)
            record.meshData->Release();
        record.meshData = nullptr;
        // Nulled, not erased, so the linkIndex held by later links still fits.
        if (link.linkIndex >= 0 && (size_t)link.linkIndex < batchData.links.size())
            batchData.links[(size_t)link.linkIndex] = nullptr;
        link.Reset();
    }
    batchData.requestBits |= kCanvasDirtyRenderData | kCanvasDirtyOrder;
}

void CanvasBatchData::Clear(bool freeStorage)
{
    // A link that has moved to other batch data keeps its new indices.
    for (CanvasRecordLink* link : links)
        if (link != nullptr && link->batchData == this)
            link->Reset();
    for (CanvasRendererRecord& record : records)
    {
        if (record.meshData != nullptr)
            record.meshData->Release();
        record.meshData = nullptr;
    }
    if (freeStorage)
    {
        links.clear_dealloc();
        records.clear_dealloc();
    }
    else
    {
        links.clear();
        records.clear();
    }
    vertexTotal = 0;
    indexTotal = 0;
    // Pending requests are lost here, so a caller that still needs one must set it after clearing.
    requestBits = 0;
}

// The box of the eight corners of a box under a matrix.
static MinMaxBox CanvasTransformBox(const Matrix4x4f& m, const MinMaxBox& box)
{
    MinMaxBox out = MinMaxBox::Empty();
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i choose max or min on x, y and z: i = 5 gives max x, min y, max z.
        const Vector3f p((i & 1) ? box.m_Max.x : box.m_Min.x, (i & 2) ? box.m_Max.y : box.m_Min.y, (i & 4) ? box.m_Max.z : box.m_Min.z);
        out.Encapsulate(m.MultiplyPoint3(p));
    }
    return out;
}

int CanvasBatchData::AddPlaceholderRecord(const Matrix4x4f& matrix, float x, float y, float width, float height)
{
    CanvasRendererRecord record;
    record.recordIndex = (int32_t)records.size();
    record.placeholder = 1;
    record.matrix = matrix;
    record.localBounds = MinMaxBox(Vector3f(x, y, 0.0f), Vector3f(x + width, y + height, 0.0f));
    const MinMaxBox box = CanvasTransformBox(matrix, record.localBounds);
    // With one side negated, two boxes overlap exactly when each rectA component of one is less
    // than the matching rectB component of the other.
    record.rectA[0] = box.m_Min.x;
    record.rectA[1] = box.m_Min.y;
    record.rectA[2] = -box.m_Max.x;
    record.rectA[3] = -box.m_Max.y;
    record.rectB[0] = box.m_Max.x;
    record.rectB[1] = box.m_Max.y;
    record.rectB[2] = -box.m_Min.x;
    record.rectB[3] = -box.m_Min.y;
    records.push_back(record);
    return record.recordIndex;
}
}
