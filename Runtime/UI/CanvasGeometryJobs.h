#pragma once

// The jobs of a canvas rebuild, the buffer fill that writes the canvas's vertex and index
// buffers, and the script UI vertex-stream functions.

#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/UIVertex.h"

#include <cstdint>
#include <vector>

class GfxDevice;
struct GfxBuffer;

namespace UI
{
// A buffer fill: the callback gets the data and the two mapped write pointers (null when a
// range could not be mapped) after the dependency is done; the ranges are unmapped by
// WaitForRenderThreadJob on the thread that owns the device.
typedef void (*BufferFillCallback)(void* data, void* vertices, void* indices);
struct BufferFillRecord
{
    uint32_t handle;
    void* data;
    GfxBuffer* vertexBuffer;
    uint32_t vertexOffset;
    uint32_t vertexBytes;
    GfxBuffer* indexBuffer;
    uint32_t indexOffset;
    uint32_t indexBytes;
};
// Returns the fill's handle (never 0). With runNow the callback runs on the calling thread
// before the return, the dependency left aside (the caller has done what it waits for); the
// wait still unmaps.
uint32_t SubmitBufferFill(GfxDevice& device, BufferFillCallback callback, const BufferFillRecord& record, const JobFence& dependency,
                          bool runNow = false);
// Returns once the fill of the handle has run and its ranges are unmapped; 0 returns at once.
void WaitForRenderThreadJob(GfxDevice& device, uint32_t handle);

// BuildCanvasDrawEntry without the material lookup (the caller found the material live).
bool BuildCanvasDrawEntryResolved(CanvasDrawItem& item, const CanvasRendererRecord& record, int subMeshIndex, bool screenSpace);

// The item jobs' split of a rebuild's records: at most kMaxJobRanges ranges, at most 2 per worker
// plus 2, and no more ranges than one per kCanvasRecordsPerRange records, so a canvas of up to
// that many records takes one job. Writes the ranges and returns their count (0 for no records).
int SplitCanvasRecordRanges(JobRange* ranges, int recordCount, int workerCount);

// Job bodies of a rebuild (userData: the rebuild's own job records).
void CanvasDrawEntryJob(void* userData, unsigned rangeIndex);
void CombineCanvasDrawEntries(void* userData);
void SortCanvasDrawEntriesJob(void* userData);
void BuildCanvasBatchesJob(void* userData);
// The combine of the range jobs (their data), then the sort and the batch step they point at.
void CombineSortAndBatchCanvasDrawEntries(void* userData);
void FillCanvasBuffers(void* userData, void* vertices, void* indices);

// The channel lists of a UI vertex stream.
struct UIVertexStreams
{
    std::vector<Vector3f> positions;
    std::vector<ColorRGBA> colors;
    std::vector<Vector2f> uv0S;
    std::vector<Vector2f> uv1S;
    std::vector<Vector2f> uv2S;
    std::vector<Vector2f> uv3S;
    std::vector<Vector3f> normals;
    std::vector<Vector4f> tangents;
};
void SplitUIVertexStreamsInternal(const std::vector<UIVertex>& verts, UIVertexStreams& streams);
// Vertex i from element indices[i] of every stream; false (with an error, verts unchanged) when
// an index lies outside any stream.
bool CreateUIVertexStreamInternal(std::vector<UIVertex>& verts, const UIVertexStreams& streams, const std::vector<int32_t>& indices);
void SplitIndicesStreamsInternal(const std::vector<UIVertex>& verts, std::vector<int32_t>& indices);
}
