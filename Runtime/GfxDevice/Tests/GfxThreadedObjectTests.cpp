/*
 * Runs a GfxDeviceClient on top of a recording device and checks what arrives there for streamed
 * vertex chunks and asynchronous readbacks. The tests queue calls on the client, use
 * FinishRendering to let the worker catch up, and then read the device's log and counters.
 * Forwarded clients are checked alongside threaded ones, so both modes have to give the caller the
 * same results. Chunk tests compare bytes and log lines, while the readback test follows one
 * status through successive requests.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxThreadedObjects.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Readback that stays pending until an update waits for it; a lost state drops chunks.
    class ReadbackDevice : public RecordingGfxDevice
    {
    public:
        bool valid = true;
        int created = 0, deleted = 0, updates = 0;
        bool IsValidState() const override { return valid; }
        GfxAsyncReadbackData* CreateAsyncReadbackData() override
        {
            ++created;
            return new GfxAsyncReadbackData();
        }
        void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) override
        {
            ++deleted;
            delete data;
        }
        void AsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequest& request) override
        {
            // The width is the part of the request that is logged, so tests tell requests apart by
            // it.
            log.push_back("AsyncReadback(" + std::to_string(request.width) + ")");
            data->status = GfxAsyncReadbackData::kStatusPending;
        }
        void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override
        {
            // Counted whether or not the caller waits, so a zero count shows that no update
            // reached the device.
            ++updates;
            if (wait)
                data->status = GfxAsyncReadbackData::kStatusDone;
        }
    };

    // rfind with position 0 tests the start of the line, so this is a prefix match: "DrawChunk"
    // also collects the "DrawChunkRange" lines, in log order.
    std::vector<std::string> Lines(const std::vector<std::string>& log, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    // Neighbouring bytes differ by 7 and the sequence repeats after 256 bytes, so lost or shifted
    // pieces show up unless the shift is a multiple of 256. Seed 1 gives 1, 8, 15 and seed 5 gives
    // 5, 12, 19, which keeps vertices and indices distinguishable.
    std::vector<char> Pattern(size_t n, int seed)
    {
        std::vector<char> bytes(n);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = (char)(i * 7 + seed);
        return bytes;
    }
}

// A chunk larger than the ring (streamed in pieces) reaches the real buffer byte for byte, in
// both modes, and its staging memory is freed at release.
TEST(ThreadedDynamicVBO, ChunkBytesReachTheRealBufferInEveryMode)
{
    // Declared ahead of the device and client, so it is destroyed after them and also bounds a
    // hang in the client's destructor.
    GfxTestWatchdog watchdog("ThreadedDynamicVBO.ChunkBytesReachTheRealBufferInEveryMode");
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        ReadbackDevice real;
        real.GetRecordingVBO().logReleases = true;
        {
            GfxDeviceClient client(&real, threaded, 4096);
            DynamicVBO* vbo = client.GetDynamicVBO();
            ASSERT_NE(vbo, nullptr);
            DynamicVBOChunkHandle chunk;
            ASSERT_TRUE(vbo->GetChunk(20, 600, 2, 30, 3, &chunk));
            ASSERT_NE(chunk.vertices, nullptr);
            ASSERT_NE(chunk.indices, nullptr);
            if (threaded)
            {
                EXPECT_EQ((uintptr_t)chunk.vertices % 32, 0u);
                // Staging is sized by the requested maximum, 20 * 600 + 2 * 30 = 12060 bytes,
                // whatever is written later.
                EXPECT_EQ(static_cast<ThreadedDynamicVBO*>(vbo)->GetStagingBytes(), 20u * 600 + 2 * 30);
            }
            // Fewer elements than reserved: 500 of 600 vertices and 24 of 30 indices. The
            // comparisons below therefore also check that the unused tail is not sent.
            const std::vector<char> vertices = Pattern(20 * 500, 1), indices = Pattern(2 * 24, 5);
            memcpy(chunk.vertices, vertices.data(), vertices.size());
            memcpy(chunk.indices, indices.data(), indices.size());
            vbo->ReleaseChunk(chunk, 500, 24);
            if (threaded)
            {
                // Checked before FinishRendering: the staging memory is gone once ReleaseChunk
                // returns, so the chunk's pointers must not be used from here on.
                EXPECT_EQ(static_cast<ThreadedDynamicVBO*>(vbo)->GetStagingBytes(), 0u);
            }
            vbo->DrawChunk(chunk, nullptr, nullptr, 0);
            // The second range starts at byte 2000, which at stride 20 is vertex 100, hence
            // DrawChunkRange(3, 100, 50) in the log.
            const DynamicVBODrawRange ranges[2] = {{20, 0, 100, 2, 0, 0}, {20, 2000, 50, 2, 0, 0}};
            vbo->DrawChunk(chunk, nullptr, ranges, 2);
            client.FinishRendering();
            RecordingDynamicVBO& rvbo = real.GetRecordingVBO();
            ASSERT_EQ(rvbo.drawn.size(), 1u);
            EXPECT_EQ(rvbo.drawn[0], vertices);
            ASSERT_EQ(rvbo.drawnIndices.size(), 1u);
            EXPECT_EQ(rvbo.drawnIndices[0], indices);
            EXPECT_EQ(Lines(real.log, "ReleaseChunk"), std::vector<std::string>{"ReleaseChunk(500, 24)"});
            EXPECT_EQ(Lines(real.log, "DrawChunk"), (std::vector<std::string>{"DrawChunk(3, 500)", "DrawChunkRange(3, 0, 100)", "DrawChunkRange(3, 100, 50)"}));
        }
    }
}

// Chunks that would draw nothing send nothing, and the draws of a dropped chunk are skipped.
TEST(ThreadedDynamicVBO, EmptyReleasesAndEmptyFirstRangesSendNothing)
{
    GfxTestWatchdog watchdog("ThreadedDynamicVBO.EmptyReleasesAndEmptyFirstRangesSendNothing");
    ReadbackDevice real;
    real.GetRecordingVBO().logReleases = true;
    GfxDeviceClient client(&real, true, 4096);
    DynamicVBO* vbo = client.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;

    // A first chunk is drawn, so that a wrongly forwarded draw later would draw its bytes again.
    ASSERT_TRUE(vbo->GetChunk(4, 8, 0, 0, 0, &chunk));
    memset(chunk.vertices, 1, 32);
    vbo->ReleaseChunk(chunk, 8, 0);
    vbo->DrawChunk(chunk, nullptr, nullptr, 0);

    struct Case
    {
        const char* what;
        uint32_t maxIndices, vertices, indices;
    };
    // The second case does write 4 vertices, but a chunk that reserved indices and used none has
    // nothing to draw either.
    for (const Case& c : {Case{"zero vertices written", 0, 0, 0}, Case{"an indexed chunk with zero indices", 6, 4, 0}})
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(vbo->GetChunk(4, 8, 2, c.maxIndices, 0, &chunk));
        vbo->ReleaseChunk(chunk, c.vertices, c.indices);
        // This draw must be dropped together with its chunk, since the device still has the first
        // chunk to draw from.
        vbo->DrawChunk(chunk, nullptr, nullptr, 0);
    }
    ASSERT_TRUE(vbo->GetChunk(4, 8, 0, 0, 0, &chunk));
    vbo->ReleaseChunk(chunk, 8, 0);
    // The first range decides: with zero vertices there, the whole call is dropped, including the
    // second range's 8 vertices.
    const DynamicVBODrawRange empty[2] = {{4, 0, 0, 0, 0, 0}, {4, 0, 8, 0, 0, 0}};
    vbo->DrawChunk(chunk, nullptr, empty, 2);

    client.FinishRendering();
    // The two lines come from the first and the last chunk. The last one was sent because it held
    // vertices; just its draw was skipped.
    EXPECT_EQ(Lines(real.log, "ReleaseChunk"), (std::vector<std::string>{"ReleaseChunk(8, 0)", "ReleaseChunk(8, 0)"}));
    EXPECT_EQ(Lines(real.log, "DrawChunk"), std::vector<std::string>{"DrawChunk(0, 8)"});
}

// A device that cannot draw drops the streamed bytes and the draws, and the stream stays in step.
TEST(ThreadedDynamicVBO, InvalidDeviceDropsChunksWithoutLosingTheStream)
{
    GfxTestWatchdog watchdog("ThreadedDynamicVBO.InvalidDeviceDropsChunksWithoutLosingTheStream");
    ReadbackDevice real;
    real.valid = false;
    real.GetRecordingVBO().logReleases = true;
    GfxDeviceClient client(&real, true, 4096);
    DynamicVBO* vbo = client.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // 16 * 1000 + 2 * 10 = 16020 bytes, nearly four times the ring, so the worker has to consume
    // the data even though it is discarded.
    ASSERT_TRUE(vbo->GetChunk(16, 1000, 2, 10, 0, &chunk));
    vbo->ReleaseChunk(chunk, 1000, 10);
    vbo->DrawChunk(chunk, nullptr, nullptr, 0);
    // A marker behind the dropped chunk: if chunk bytes were left unread, the worker would take
    // them for commands and this name would not arrive intact.
    client.SetTextureName(4, "after");
    client.FinishRendering();
    EXPECT_FALSE(client.GetWorker()->HasFailed());
    EXPECT_TRUE(Lines(real.log, "ReleaseChunk").empty());
    EXPECT_TRUE(Lines(real.log, "DrawChunk").empty());
    EXPECT_EQ(Lines(real.log, "SetTextureName"), std::vector<std::string>{"SetTextureName(4, after)"});
}

TEST(ThreadedAsyncReadback, StatusFollowsTheLatestRequestOnly)
{
    GfxTestWatchdog watchdog("ThreadedAsyncReadback.StatusFollowsTheLatestRequestOnly");
    ReadbackDevice real;
    {
        GfxDeviceClient client(&real, true, 4096);
        GfxAsyncReadbackData* data = client.CreateAsyncReadbackData();
        EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusNone);

        // No request yet: an update writes nothing.
        client.UpdateAsyncReadbackData(data, true);
        client.FinishRendering();
        // Even a waiting update is dropped while there is no request to wait for.
        EXPECT_EQ(real.updates, 0);
        EXPECT_EQ(real.created, 1);

        GfxAsyncReadbackRequest request = {};
        request.width = 32;
        client.AsyncReadback(data, request);
        // Pending must be visible as soon as AsyncReadback returns, with no FinishRendering in
        // between.
        EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusPending);
        client.UpdateAsyncReadbackData(data, false); // returns at once
        EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusPending);
        client.UpdateAsyncReadbackData(data, true);
        EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusDone);

        // A second request: the worker's status of the first one must not be taken for it.
        request.width = 64;
        client.AsyncReadback(data, request);
        // Lets the worker finish with the second request first, as it could otherwise overwrite
        // the values stored by hand below.
        client.FinishRendering();
        ThreadedAsyncReadbackData* record = static_cast<ThreadedAsyncReadbackData*>(data);
        record->workerStatus.store(GfxAsyncReadbackData::kStatusDone); // as if left from before
        // Serial 1 is the 32-wide request and the latest is 2, so the Done stored above is stale
        // and the next update must leave the status pending.
        record->processedSerial.store(1);
        client.UpdateAsyncReadbackData(data, false);
        EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusPending);
        client.UpdateAsyncReadbackData(data, true);
        EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusDone);
        // The serial counts requests: two were made, and the five update calls did not advance it.
        EXPECT_EQ(record->processedSerial.load(), 2);
        EXPECT_EQ(Lines(real.log, "AsyncReadback"), (std::vector<std::string>{"AsyncReadback(32)", "AsyncReadback(64)"}));

        client.DeleteAsyncReadbackData(data);
        // The deletion is queued too, so the counter is read after the worker has run it.
        client.FinishRendering();
        EXPECT_EQ(real.deleted, 1);
    }

    // Forwarded: the status is copied from the real record after each call.
    GfxDeviceClient direct(&real, false);
    GfxAsyncReadbackData* data = direct.CreateAsyncReadbackData();
    direct.AsyncReadback(data, GfxAsyncReadbackRequest{});
    EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusPending);
    direct.UpdateAsyncReadbackData(data, true);
    EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusDone);
    direct.DeleteAsyncReadbackData(data);
    // One deletion from the threaded part and one from here, as both clients share the device. No
    // FinishRendering is needed because forwarded calls run directly.
    EXPECT_EQ(real.deleted, 2);
}
