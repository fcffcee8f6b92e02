// A full canvas rebuild (item jobs, depth-grid sort, batching, buffer fill) of 1,000 and 10,000
// quads against a plain loop that writes the same vertex and index arrays, and a steady frame (the
// canvas unchanged: wait for its data and submit its batches for a camera) against the same
// submission done directly (per batch one plain draw record with the root matrix, bounds,
// material, sort keys and the batch's draw ranges, appended to a reused array). The rebuild's
// buffers are checked to hold the plain loop's bytes. Each pair is measured alternately in every
// iteration, the side that goes first alternating; "ratio" is the canvas's median time over the
// anchor's.

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Benchmarks/PairedSamples.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/CanvasBatchRendering.h"
#include "Runtime/UI/CanvasGeometryJobs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace UI;

namespace
{
    // Buffers with storage that can be mapped, nothing drawn.
    class CanvasBenchDevice : public GfxDevice
    {
    public:
        // The bytes stand in for graphics memory: what is written through a mapping stays here,
        // where PlainLoopMatchesRebuild can read it back.
        struct Buffer : GfxBuffer
        {
            std::vector<uint8_t> bytes;
        };
        GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override
        {
            Buffer* b = new Buffer();
            b->desc = desc;
            // The storage gets its full size at creation and isn't resized afterwards, so pointers
            // handed out by BeginBufferWrite stay valid until DeleteBuffer.
            b->bytes.resize(desc.size);
            return b;
        }
        // Data passed this way is dropped; only writes through BeginBufferWrite reach the bytes
        // that are later compared.
        void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override {}
        void DeleteBuffer(GfxBuffer* b) override { delete static_cast<Buffer*>(b); }
        // The cast holds because CreateBuffer makes nothing but Buffer. The returned pointer aims
        // straight into the storage, so there is nothing left to copy when the write ends. The
        // requested size isn't checked: offset plus size must stay within desc.size.
        void* BeginBufferWrite(GfxBuffer* b, size_t offset, size_t) override { return static_cast<Buffer*>(b)->bytes.data() + offset; }
        void EndBufferWrite(GfxBuffer*, size_t) override {}
    };

    // Owns what one benchmark run works on. MakeScene fills it, and DestroyScene has to take it
    // apart, since the mesh and the material are raw pointers that no destructor here frees.
    struct CanvasBenchScene
    {
        // Declared first so that it is destroyed last: members go in reverse order, and the render
        // data's buffers belong to this device.
        CanvasBenchDevice device;
        Mesh* mesh = nullptr;
        Material* material = nullptr;
        // Held by pointer, so a link keeps its address while the vector grows; AddRecord takes the
        // link by reference.
        std::vector<std::unique_ptr<CanvasRecordLink> > links;
        CanvasBatchData batchData;
        CanvasRenderData renderData;
        std::vector<Vector3f> positions; // the mesh's four corners
    };

    // Brings up the engine once per process. The benchmark library may enter a benchmark function
    // several times while it settles the iteration count, and each entry makes a new scene, so
    // later calls must do nothing.
    void CanvasBenchStartup()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        CreateJobSystem();
    }

    // n quads of 8 x 8 on a 10-unit grid, one shared quad mesh, one material and texture.
    std::unique_ptr<CanvasBenchScene> MakeScene(int n)
    {
        CanvasBenchStartup();
        std::unique_ptr<CanvasBenchScene> scene(new CanvasBenchScene());
        // Installed before the mesh and the buffers are created and left in place until
        // DestroyScene. The casts to CanvasBenchDevice::Buffer depend on the canvas's buffers
        // coming from this device.
        SetGfxDevice(&scene->device);
        scene->mesh = CreateObjectFromCode<Mesh>();
        scene->positions = {Vector3f(0, 0, 0), Vector3f(0, 8, 0), Vector3f(8, 8, 0), Vector3f(8, 0, 0)};
        scene->mesh->SetVertices(scene->positions.data(), 4);
        // PlainLoop repeats these colours and the uvs below as its own constants. Change them in
        // both places, or the byte comparison fails.
        const ColorRGBA colors[4] = {ColorRGBA(255, 0, 0, 255), ColorRGBA(0, 255, 0, 255), ColorRGBA(0, 0, 255, 255), ColorRGBA(255, 255, 255, 255)};
        scene->mesh->SetColors32(colors, 4);
        const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
        scene->mesh->SetUVs(0, uv, 2, 4);
        const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
        scene->mesh->SetSubMeshIndices(idx, 6, 0, kPrimitiveTriangles, Mesh::SourceIs16Bit);
        scene->material = CreateObjectFromCode<Material>();
        const int columns = 100;
        for (int i = 0; i < n; ++i)
        {
            scene->links.emplace_back(new CanvasRecordLink());
            CanvasBatchData::AddRecord(scene->batchData, *scene->links.back());
            CanvasRendererRecord& r = scene->batchData.records.back();
            // All records point at the same shared mesh data, so each one takes its own reference
            // to it.
            r.meshData = const_cast<SharedMeshData*>(&scene->mesh->GetSharedMeshData());
            r.meshData->Retain();
            r.drawCount = 1;
            r.materialIds[0] = scene->material->GetInstanceID();
            r.textureId = 1;
            r.subMeshes[0] = r.meshData->m_SubMeshes[0];
            // A row holds 100 quads. Record 257, for example, lands in column 57 of row 2, at x =
            // 570 and y = 20. The quads are 8 wide with a gap of 2, so no two overlap.
            const float x = (float)(i % columns) * 10.0f, y = (float)(i / columns) * 10.0f;
            r.matrix.SetTranslate(Vector3f(x, y, 0.0f));
            r.canvasBounds = MinMaxBox(Vector3f(x, y, 0), Vector3f(x + 8, y + 8, 0));
            // With the maxima negated in a and the minima negated in b, two rectangles overlap
            // exactly when all four values of one's a are less than the other's b. Quad 0 has b =
            // {8, 8, 0, 0} and quad 1 has a = {10, 0, -18, -8}; 10 is not less than 8, so they are
            // apart.
            const float a[4] = {x, y, -(x + 8), -(y + 8)}, b[4] = {x + 8, y + 8, -x, -y};
            std::memcpy(r.rectA, a, sizeof(a));
            std::memcpy(r.rectB, b, sizeof(b));
            // The totals must agree with the records, since both the rebuild and the anchor's
            // arrays are sized from them. 1,000 quads give 4,000 vertices and 6,000 indices.
            scene->batchData.vertexTotal += 4;
            scene->batchData.indexTotal += 6;
        }
        return scene;
    }

    // The order matters: render data and records are cleared while the mesh, the material and the
    // device still exist, and the scene, which contains the device, goes last. The caller's
    // pointer is null afterwards.
    void DestroyScene(std::unique_ptr<CanvasBenchScene>& scene)
    {
        CanvasRenderData::Clear(scene->renderData);
        scene->batchData.Clear(true);
        DestroySingleObject(scene->material);
        DestroySingleObject(scene->mesh);
        scene.reset();
        SetGfxDevice(nullptr);
    }

    // Runs one complete rebuild and returns only when its data is ready, so a timing around this
    // call includes the work done in jobs.
    void Rebuild(CanvasBenchScene& scene)
    {
        CanvasGeometrySettings settings;
        // CanvasSortStepVsPlainLoop passes the same 100 to the sort. A cell of that size spans ten
        // by ten quads of the grid.
        settings.minimumCellSize = 100;
        GenerateCanvasBatches(scene.renderData, (int)scene.batchData.records.size(), scene.batchData.records.data(), scene.batchData.vertexTotal,
                              scene.batchData.indexTotal, settings, 1.0f);
        WaitForCanvasRenderData(scene.renderData);
    }

    // The anchor: the same 24-byte vertices (transformed position, colour, uv) and relative
    // indices written by a straight loop.
    void PlainLoop(const CanvasBenchScene& scene, std::vector<uint8_t>& vertices, std::vector<uint16_t>& indices)
    {
        const size_t n = scene.batchData.records.size();
        // Writes go through raw pointers without growing anything, so the caller must have sized
        // the arrays for 96 bytes and 6 indices per quad.
        uint8_t* out = vertices.data();
        uint16_t* index = indices.data();
        const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
        const uint8_t colors[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        for (size_t i = 0; i < n; ++i)
        {
            const Matrix4x4f& m = scene.batchData.records[i].matrix;
            for (int k = 0; k < 4; ++k)
            {
                const Vector3f p = m.MultiplyPoint3(scene.positions[(size_t)k]);
                // Position at byte 0, colour at 12 and uv at 16 fill the 24 bytes without padding.
                // The rebuild is compared as raw bytes, so this layout has to match it exactly.
                std::memcpy(out, &p, 12);
                std::memcpy(out + 12, colors + 4 * k, 4);
                std::memcpy(out + 16, uv + 2 * k, 8);
                out += 24;
            }
            // The largest scene registered below has 10,000 quads, whose last base is 39,996, so
            // the mask changes nothing there. Quad 3 has base 12 and gets the indices 12, 13, 14,
            // 14, 15, 12.
            const uint16_t base = (uint16_t)((i * 4) & 0xFFFF);
            for (uint16_t k : {0, 1, 2, 2, 3, 0})
                *index++ = (uint16_t)(base + k);
        }
    }

    // The anchor writes what the rebuild wrote into the canvas's buffers, byte for byte.
    bool PlainLoopMatchesRebuild(const CanvasBenchScene& scene, const std::vector<uint8_t>& vertices, const std::vector<uint16_t>& indices)
    {
        const CanvasBuffers* buffers = scene.renderData.canvasBuffers;
        if (buffers == nullptr || buffers->m_VertexBuffer == nullptr || buffers->m_IndexBuffer == nullptr)
            return false;
        const std::vector<uint8_t>& v = static_cast<const CanvasBenchDevice::Buffer*>(buffers->m_VertexBuffer)->bytes;
        const std::vector<uint8_t>& i = static_cast<const CanvasBenchDevice::Buffer*>(buffers->m_IndexBuffer)->bytes;
        // The canvas's buffers may be larger than needed, so only the part the anchor filled is
        // compared. A match also requires the rebuild to keep the quads in record order.
        return v.size() >= vertices.size() && i.size() >= indices.size() * 2 && std::memcmp(v.data(), vertices.data(), vertices.size()) == 0
               && std::memcmp(i.data(), indices.data(), indices.size() * 2) == 0;
    }

    // What a renderer keeps per submitted batch, written by hand.
    struct DirectCanvasDraw
    {
        Matrix4x4f matrix;
        AABB bounds;
        int materialId;
        int layer;
        int cameraId;
        uint16_t sortIndex;
        uint64_t sortingWord;
        // The draw's slice of DirectCanvasSubmission::ranges. One shared array spares each draw an
        // allocation of its own.
        uint32_t firstRange;
        uint32_t rangeCount;
    };

    // Passed in again for each submission, so that clearing keeps the capacity and repeated runs
    // needn't allocate.
    struct DirectCanvasSubmission
    {
        std::vector<DirectCanvasDraw> draws;
        std::vector<CanvasDrawRange> ranges;
    };

    // The anchor of the steady frame: the canvas's batches as draw records, arrays reused.
    void SubmitDirectly(const CanvasRenderData& data, const Matrix4x4f& root, DirectCanvasSubmission& out)
    {
        out.draws.clear();
        out.ranges.clear();
        const AABB bounds(data.bounds.GetCenter(), data.bounds.GetExtent());
        uint16_t sortIndex = 0;
        const uint64_t sortingWord = ComputeCanvasSortingWord(0, 0);
        for (const CanvasBatch& batch : data.batches)
        {
            // A nested canvas's batch yields no draw and uses up no sort index.
            if (batch.nestedCanvas)
                continue;
            // The sort index is raised before use, so the first draw gets 1. Layer 0 and camera 5
            // are the values the canvas's side passes to SubmitCanvasBatches. The range count
            // stays 0 until the loop below has run.
            DirectCanvasDraw draw = {root, bounds, batch.materialId, 0, 5, ++sortIndex, sortingWord, (uint32_t)out.ranges.size(), 0};
            for (int i = 0; i < batch.drawCallCount; ++i)
            {
                const size_t index = (size_t)(batch.firstDrawCall + i);
                // Indices past the end of the draw calls are skipped, which is why the count is
                // taken from what was really appended. If ranges held 5 entries before the batch
                // and 8 after, the draw gets firstRange 5 and rangeCount 3.
                if (index < data.drawCalls.size())
                    out.ranges.push_back(data.drawCalls[index].range);
            }
            draw.rangeCount = (uint32_t)out.ranges.size() - draw.firstRange;
            out.draws.push_back(draw);
        }
        benchmark::DoNotOptimize(out.draws.data());
        benchmark::DoNotOptimize(out.ranges.data());
    }

    // Scene and arrays are made before the timed loop, and both sides then work from the same
    // records in each iteration.
    void CanvasFullRebuildVsPlainLoop(benchmark::State& state)
    {
        std::unique_ptr<CanvasBenchScene> scene = MakeScene((int)state.range(0));
        std::vector<uint8_t> vertices((size_t)scene->batchData.vertexTotal * 24);
        std::vector<uint16_t> indices((size_t)scene->batchData.indexTotal);
        PairedSamples samples;
        for (auto _ : state)
        {
            samples.Run([&] { return PairedSamples::Seconds([&] { Rebuild(*scene); }); },
                [&] {
                    return PairedSamples::Seconds([&] {
                        PlainLoop(*scene, vertices, indices);
                        benchmark::DoNotOptimize(vertices.data());
                        benchmark::DoNotOptimize(indices.data());
                    });
                });
        }
        samples.Report(state, "ratio");
        state.counters["drawCalls"] = scene->renderData.usedDrawCalls;
        // Checked after the samples, so it adds nothing to the times. SkipWithError only marks the
        // run as failed and doesn't return, so the scene is still destroyed.
        if (!PlainLoopMatchesRebuild(*scene, vertices, indices))
            state.SkipWithError("the plain loop's vertices or indices differ from the rebuild's: the two do not build the same arrays");
        DestroyScene(scene);
    }

    // A steady frame takes well under a microsecond: each sample times this many, so the clock's
    // own cost stays out of the figures.
    const int kSubmissionsPerSample = 64;

    void CanvasSteadyFrameVsDirectSubmission(benchmark::State& state)
    {
        std::unique_ptr<CanvasBenchScene> scene = MakeScene((int)state.range(0));
        // One untimed rebuild supplies the batches that both sides submit; they don't change
        // during the loop.
        Rebuild(*scene);
        CanvasBatchRendererList list;
        const Matrix4x4f identity(Matrix4x4f::kIdentity);
        DirectCanvasSubmission direct;
        SubmitDirectly(scene->renderData, identity, direct); // the arrays reach their size
        PairedSamples samples;
        for (auto _ : state)
        {
            samples.Run(
                [&] {
                    return PairedSamples::Seconds([&] {
                        for (int k = 0; k < kSubmissionsPerSample; ++k)
                        {
                            WaitForCanvasRenderData(scene->renderData);
                            // Restarts for each submission, as the anchor's own counter does.
                            uint16_t sortIndex = 0;
                            SubmitCanvasBatches(list, scene->renderData, identity, scene->renderData.bounds, 0, 5, sortIndex, ComputeCanvasSortingWord(0, 0), 0,
                                                nullptr, nullptr);
                            // Empties the map inside the timed part, so that no submission starts
                            // with renderers left by the one before. The anchor does its
                            // counterpart by clearing its arrays on entry.
                            GetCameraIntermediateRenderersMap().ClearAll();
                        }
                    }) / kSubmissionsPerSample;
                },
                [&] {
                    return PairedSamples::Seconds([&] {
                        for (int k = 0; k < kSubmissionsPerSample; ++k)
                            SubmitDirectly(scene->renderData, identity, direct);
                    }) / kSubmissionsPerSample;
                });
        }
        samples.Report(state, "ratio");
        // Counts the draws of the anchor's last submission, which leaves out nested canvases.
        state.counters["batches"] = (double)direct.draws.size();
        DestroyScene(scene);
    }

    // The depth grid and sort step alone over the scene's items (built once), against the loop.
    void CanvasSortStepVsPlainLoop(benchmark::State& state)
    {
        std::unique_ptr<CanvasBenchScene> scene = MakeScene((int)state.range(0));
        std::vector<CanvasDrawItem> items(scene->batchData.records.size());
        for (size_t i = 0; i < items.size(); ++i)
        {
            BuildCanvasDrawEntry(items[i], scene->batchData.records[i], 0, true);
            // Ties the item to its record's position.
            items[i].index = (int32_t)i;
        }
        // One slot per item, allocated up front because the sort writes through a plain pointer.
        std::vector<int32_t> order(items.size());
        std::vector<uint8_t> vertices((size_t)scene->batchData.vertexTotal * 24);
        std::vector<uint16_t> indices((size_t)scene->batchData.indexTotal);
        double canvas = 0, plain = 0;
        for (auto _ : state)
        {
            auto t0 = std::chrono::steady_clock::now();
            CanvasBatcher::SortItemOrder(items.data(), (int)items.size(), order.data(), 100);
            benchmark::DoNotOptimize(order.data());
            // Ends the sort's time and starts the loop's, so one clock reading serves both.
            auto t1 = std::chrono::steady_clock::now();
            PlainLoop(*scene, vertices, indices);
            benchmark::DoNotOptimize(vertices.data());
            auto t2 = std::chrono::steady_clock::now();
            canvas += std::chrono::duration<double>(t1 - t0).count();
            plain += std::chrono::duration<double>(t2 - t1).count();
        }
        // Total time over total time: 3 ms of sorting against 2 ms of loop gives 1.5. If no loop
        // time was recorded, the ratio is reported as 0 instead of dividing by zero.
        state.counters["ratio"] = plain > 0 ? canvas / plain : 0;
        // The items hold mesh references of their own, which are given back here, before
        // DestroyScene destroys the mesh.
        for (CanvasDrawItem& item : items)
            if (item.meshData != nullptr)
                item.meshData->Release();
        DestroyScene(scene);
    }
}

// The argument is the number of quads, read as state.range(0).
BENCHMARK(CanvasFullRebuildVsPlainLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasSteadyFrameVsDirectSubmission)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasSortStepVsPlainLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

ZOLVA_ENGINE_BENCHMARK_MAIN()
