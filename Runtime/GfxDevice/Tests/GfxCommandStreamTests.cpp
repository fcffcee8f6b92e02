/*
 * Checks the byte stream that GfxDeviceClient writes and that a display list or a worker thread
 * later replays. Recorded lists are compared with bytes built by hand, a ThreadedStreamBuffer is
 * driven directly with a reader thread on the other end, and finally the same calls go to a plain
 * device and through a threaded client so that the two logs can be compared. Beyond the command
 * ids, the stream does not describe its items, so each read has to mirror its write in type, size
 * and order, and both sides must work out padding and laps alike.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxStreamItems.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace gfx_stream;

namespace
{
    // Spells a value low byte first: 10014 is 0x271E and becomes 1E 27 00 00. The result matches
    // words copied straight from memory only on a little-endian machine.
    std::vector<uint8_t> U32(uint32_t v)
    {
        return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    }

    void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

    // The client is built on the address of real, so real must stay declared first: members are
    // destroyed in reverse order, which keeps the device alive for the client's whole life.
    // Recording starts in the constructor, so every call made before EndRecording lands in the
    // list.
    struct Recording
    {
        RecordingGfxDevice real;
        GfxDeviceClient client{&real, false};
        Recording() { client.BeginRecording(); }
    };
}

// The bytes of records written by hand from the stream layout.
TEST(GfxCommandStream, GoldenRecords)
{
    GfxStencilState stencilDesc = {};
    stencilDesc.stencilEnable = 1;
    {
        SCOPED_TRACE("A8 pointer after an id at offset 0 takes 4 bytes of padding");
        Recording r;
        const DeviceStencilState* proxy = r.client.CreateStencilState(stencilDesc);
        r.client.SetStencilState(proxy, 7);
        ThreadedDisplayList* list = r.client.EndRecording();
        std::vector<uint8_t> expected = U32(10014);
        Append(expected, {0, 0, 0, 0});
        // The record holds the proxy's raw address, which differs from run to run, so these eight
        // bytes are computed here instead of written as constants.
        const uint64_t address = (uint64_t)(uintptr_t)proxy;
        for (int i = 0; i < 8; ++i)
            expected.push_back((uint8_t)(address >> (8 * i)));
        Append(expected, U32(7));
        // Ending the recording appends id 10132 after the last command. The whole list is 4 + 4 +
        // 8 + 4 + 4 = 24 bytes.
        Append(expected, U32(10132));
        std::vector<uint8_t> actual(list->GetData(), list->GetData() + list->GetSize());
        // ASSERT leaves the test on a size mismatch, which keeps the memset below inside the
        // vector.
        ASSERT_EQ(actual.size(), expected.size());
        memset(actual.data() + 4, 0, 4); // padding is skipped, not written
        EXPECT_EQ(actual, expected);
        list->Release();
    }
    {
        SCOPED_TRACE("at offset 4 there is no padding");
        Recording r;
        const DeviceStencilState* proxy = r.client.CreateStencilState(stencilDesc);
        // This command is a bare 4-byte id. It pushes the next id to offset 4 and the pointer to
        // offset 8, which is already aligned, so the list is again 24 bytes although it holds one
        // command more.
        r.client.BlendBarrier();
        r.client.SetStencilState(proxy, 7);
        ThreadedDisplayList* list = r.client.EndRecording();
        ASSERT_EQ(list->GetSize(), 4u + 4 + 8 + 4 + 4);
        uint32_t id;
        memcpy(&id, list->GetData() + 4, 4);
        EXPECT_EQ(id, 10014u);
        uint64_t pointer;
        memcpy(&pointer, list->GetData() + 8, 8);
        EXPECT_EQ(pointer, (uint64_t)(uintptr_t)proxy);
        list->Release();
    }
    {
        SCOPED_TRACE("Clear is a 28-byte block; bools are 4-byte items; rectangles are 16-byte blocks");
        Recording r;
        r.client.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(1.0f, 0.5f, 0.25f, 0.0f), 1.0f, 3);
        r.client.SetWireframe(true);
        r.client.SetViewport(RectInt{1, 2, 300, 400});
        ThreadedDisplayList* list = r.client.EndRecording();
        // After the id come the flags, four colour floats, depth and stencil: 4 + 16 + 4 + 4 = 28
        // bytes. The hexadecimal words are the IEEE 754 bits of 1.0, 0.5 and 0.25.
        std::vector<uint8_t> expected = U32(10003);
        Append(expected, U32(3));
        Append(expected, U32(0x3F800000));
        Append(expected, U32(0x3F000000));
        Append(expected, U32(0x3E800000));
        Append(expected, U32(0));
        Append(expected, U32(0x3F800000));
        Append(expected, U32(3));
        Append(expected, U32(10118));
        Append(expected, U32(1));
        Append(expected, U32(10027));
        Append(expected, U32(1));
        Append(expected, U32(2));
        Append(expected, U32(300));
        Append(expected, U32(400));
        Append(expected, U32(10132));
        EXPECT_EQ(std::vector<uint8_t>(list->GetData(), list->GetData() + list->GetSize()), expected);
        list->Release();
    }
    {
        SCOPED_TRACE("a two-character string occupies 4 bytes: its characters, the NUL and one byte of padding");
        Recording r;
        r.client.SetTextureName(7, "ab");
        r.client.SetTextureName(8, "abc");
        ThreadedDisplayList* list = r.client.EndRecording();
        std::vector<uint8_t> expected = U32(10199);
        Append(expected, U32(7));
        // The length word counts the NUL, so "ab" gives 3 and needs one padding byte, while "abc"
        // gives 4 and the next id follows directly.
        Append(expected, U32(3));
        Append(expected, {'a', 'b', 0, 0});
        Append(expected, U32(10199));
        Append(expected, U32(8));
        Append(expected, U32(4));
        Append(expected, {'a', 'b', 'c', 0});
        Append(expected, U32(10132));
        std::vector<uint8_t> actual(list->GetData(), list->GetData() + list->GetSize());
        ASSERT_EQ(actual.size(), expected.size());
        // Index 15 is 12 bytes of id, texture and length plus the three bytes of "ab" with its
        // NUL.
        actual[15] = 0; // the padding byte is skipped, not written
        EXPECT_EQ(actual, expected);
        // The log holds just these two entries after the replay, so recording alone ran nothing on
        // the real device.
        r.client.CallDisplayList(list);
        EXPECT_EQ(r.real.log, (std::vector<std::string>{"SetTextureName(7, ab)", "SetTextureName(8, abc)"}));
        list->Release();
    }
    {
        SCOPED_TRACE("10 bytes of inline data occupy 12; the size comes from the record");
        Recording r;
        r.client.UploadTexture2D(5, "0123456789", 10, 5, 2, kGfxFormatR8, 1);
        ThreadedDisplayList* list = r.client.EndRecording();
        std::vector<uint8_t> expected = U32(10081);
        // Nine words make 36 bytes. The third is the byte count, 10, and no further size word
        // stands before the data.
        for (uint32_t v : {5u, 2u, 10u, 5u, 2u, (uint32_t)kGfxFormatR8, 1u, 0u, 0u})
            Append(expected, U32(v));
        for (char c : std::string("0123456789"))
            expected.push_back((uint8_t)c);
        Append(expected, {0, 0});
        Append(expected, U32(10132));
        std::vector<uint8_t> actual(list->GetData(), list->GetData() + list->GetSize());
        ASSERT_EQ(actual.size(), expected.size());
        // The data starts at 4 + 36 = 40 and fills bytes 40 to 49, so 50 and 51 are padding and
        // the closing id begins at 52.
        actual[4 + 36 + 10] = actual[4 + 36 + 11] = 0; // the padding is skipped, not written
        EXPECT_EQ(actual, expected);
        list->Release();
    }
}

TEST(GfxCommandStream, DataRuleInlineAtLimitStreamedOneByteMoreByPointer)
{
    GfxTestWatchdog watchdog("GfxCommandStream.DataRule");
    const uint32_t ringSize = 8 * 1024 * 1024;
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, ringSize, kMemGfxThread);
    // The limit is half the ring: 8 MiB gives 4194304 bytes.
    const uint32_t limit = ring.GetMaxNonChunkedSize();
    ASSERT_EQ(limit, 4194304u);
    EXPECT_EQ(ChooseDataForm(ring, limit, false), kDataInline);
    EXPECT_EQ(ChooseDataForm(ring, limit + 1, false), kDataStreamed);
    EXPECT_EQ(ChooseDataForm(ring, limit + 1, true), kDataByPointer);
    ThreadedStreamBuffer growable(ThreadedStreamBuffer::kModeGrowable, 4096, kMemGfxThread);
    EXPECT_EQ(ChooseDataForm(growable, 64u * 1024 * 1024, false), kDataInline) << "display lists never stream";

    std::vector<uint8_t> atLimit(limit), above(limit + 1);
    // Neighbouring bytes differ and the pattern repeats only every 256 bytes, so data shifted by
    // fewer bytes than that fails the comparison.
    for (size_t i = 0; i < above.size(); ++i)
        above[i] = (uint8_t)(i * 7 + 1);
    memcpy(atLimit.data(), above.data(), limit);
    const char pointed[] = "by pointer";

    std::vector<uint8_t> gotInline, gotStreamed;
    const void* gotPointer = nullptr;
    uint32_t offsetAfterInline = 0;
    // The reader passes the same sizes and pointer flags as the writer below, because both ends
    // derive the form of the data from them.
    std::thread reader([&]() {
        std::vector<uint8_t> scratch(limit + 1);
        ring.ReadValue<uint32_t>();
        const uint8_t* p = (const uint8_t*)ReadBufferData(ring, limit, false, scratch.data());
        // The returned pointer may lie inside the ring, so the bytes are copied out before
        // ReadReleaseData lets the writer reuse that space.
        gotInline.assign(p, p + limit);
        offsetAfterInline = ring.GetReadOffset();
        ring.ReadReleaseData();
        ring.ReadValue<uint32_t>();
        p = (const uint8_t*)ReadBufferData(ring, limit + 1, false, scratch.data());
        gotStreamed.assign(p, p + limit + 1);
        ring.ReadValue<uint32_t>();
        // The flag selects the pointer form even for these 11 bytes. Nothing is copied, so no
        // scratch memory is passed, and the array must outlive the read.
        gotPointer = ReadBufferData(ring, sizeof(pointed), true, nullptr);
        ring.ReadReleaseData();
    });
    ring.WriteValue<uint32_t>(1);
    WriteBufferData(ring, atLimit.data(), limit, false);
    ring.WriteValue<uint32_t>(2);
    WriteBufferData(ring, above.data(), limit + 1, false);
    ring.WriteValue<uint32_t>(3);
    WriteBufferData(ring, pointed, sizeof(pointed), true);
    // The results are plain variables filled by the reader thread; they may be examined only after
    // the join.
    reader.join();
    EXPECT_EQ(offsetAfterInline, 4 + limit) << "inline data sits right after the id, no size word";
    EXPECT_TRUE(gotInline == atLimit);
    EXPECT_TRUE(gotStreamed == above);
    EXPECT_EQ(gotPointer, (const void*)pointed);
}

TEST(GfxCommandStream, ItemThatPassesTheRingEndStartsTheNextLapOnBothSides)
{
    GfxTestWatchdog watchdog("GfxCommandStream.Laps");
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 256, kMemGfxThread);
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = (float)i;
    // 3 x (4 + 64) = 204 bytes; the fourth matrix block (64) does not fit in the 48 left after its id.
    for (int i = 0; i < 3; ++i)
    {
        WriteU32(ring, 10017);
        Write(ring, m);
    }
    WriteU32(ring, 10017);
    EXPECT_EQ(ring.GetWriteOffset(), 208u);
    std::thread reader([&]() {
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(ReadU32(ring), 10017u);
            EXPECT_EQ(Item<Matrix4x4f>::Read(ring), m);
            if (i == 3)
            {
                EXPECT_EQ(ring.GetReadOffset(), 64u) << "the reader skipped the same tail";
            }
            ring.ReadReleaseData();
        }
        ring.ReadReleaseData();
    });
    // The fourth block will cover bytes 0 to 63, which the first record still occupies. The reader
    // can free them only once the records written so far have been submitted.
    ring.WriteSubmitData();
    Write(ring, m);
    EXPECT_EQ(ring.GetWriteOffset(), 64u) << "the block moved to offset 0 of the next lap";
    ring.WriteSubmitData();
    reader.join();
}

// A tiny ring forces the writer to wait for the worker again and again; with large inline
// data among fewer than 64 commands it deadlocks unless the worker publishes before it sleeps.
TEST(GfxCommandStream, BackPressureWithTinyRingExecutesEverythingInOrder)
{
    GfxTestWatchdog watchdog("GfxCommandStream.BackPressure");
    // A matrix record takes 4 + 64 = 68 bytes, so the 512-byte ring holds seven of them, and the
    // matrices alone go round it about 400 times.
    const int kIterations = 3000;
    RecordingGfxDevice direct;
    RecordingGfxDevice real;
    {
        GfxDeviceClient client(&real, true, 512);
        for (GfxDevice* d : {(GfxDevice*)&direct, (GfxDevice*)&client})
        {
            // Each device starts from its own zeroed array. The array is gone before
            // FinishRendering is called, so the client must have taken the bytes by the time an
            // upload returns.
            std::vector<uint8_t> texels(16 * 16 * 4);
            for (int i = 0; i < kIterations; ++i)
            {
                Matrix4x4f m;
                for (int k = 0; k < 16; ++k)
                    m.m_Data[k] = (float)(i + k);
                d->SetWorldMatrix(m);
                // For example, i = 7 uploads 200 bytes to texture 3 and i = 14 uploads 1024 bytes
                // to texture 5, so both forms of data alternate among the matrices.
                if (i % 7 == 0)
                {
                    texels[i % texels.size()] = (uint8_t)i;
                    // 200 bytes travel inline (limit 256), 1024 bytes are streamed in chunks.
                    d->UploadTexture2D(1 + i % 5, texels.data(), i % 2 ? 200 : 1024, 16, 16, kGfxFormatRGBA32, 1);
                }
                if (i % 11 == 0)
                    d->DrawProcedural(0, i, 1);
            }
        }
        // The client finishes and is destroyed at the end of this scope, before real.log is read,
        // because the worker fills that log. The direct device gets the same final call below to
        // keep the sequences equal.
        client.FinishRendering();
    }
    direct.FinishRendering();
    EXPECT_EQ(real.log.size(), direct.log.size());
    EXPECT_TRUE(real.log == direct.log);
}
