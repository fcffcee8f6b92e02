/*
 * Checks that a recorded display list can be replayed with fresh property values, and what a
 * recording leaves behind in its client. Commands are recorded with placeholder arguments, and
 * patches name the byte offsets to overwrite from a property sheet or a built-in vector when the
 * list is called. FakeSheet supplies the values, and the real device's log shows what finally
 * arrived. Most tests run both forwarded and threaded, as both modes must give the same result. A
 * list is released by whoever ended the recording.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    class FakeSheet : public GfxPatchSource
    {
    public:
        std::vector<uint8_t> storage;
        std::map<int, std::pair<uint32_t, uint32_t>> properties; // name -> offset, count

        // Appends the values to the byte storage and returns their byte offset; the stored count
        // is in floats. The first property added lands at offset 0, which is where a patch with
        // sheet slot 0 reads, so the order of AddFloats calls matters in the tests.
        uint32_t AddFloats(int name, std::vector<float> values)
        {
            const uint32_t offset = (uint32_t)storage.size();
            storage.resize(offset + values.size() * 4);
            memcpy(storage.data() + offset, values.data(), values.size() * 4);
            properties[name] = {offset, (uint32_t)values.size()};
            return offset;
        }
        const uint8_t* GetValueStorage(size_t* size) const override
        {
            *size = storage.size();
            return storage.data();
        }
        // A miss returns false without writing the outputs, so callers may read them only after
        // true.
        bool FindProperty(int, int nameId, uint32_t* offset, uint32_t* count) const override
        {
            auto it = properties.find(nameId);
            if (it == properties.end())
                return false;
            *offset = it->second.first;
            *count = it->second.second;
            return true;
        }
        bool FindBufferOffset(int, uint32_t*) const override { return false; }
    };

    // Records SetWorldMatrix, SetGlobalDepthBias and Clear with patches on the matrix (sheet slot
    // 0), on both depth-bias floats (by name 88) and on the clear colour (built-in vector 38).
    ThreadedDisplayList* RecordPatchedList(GfxDeviceClient& client, GfxPatchInfo& patches)
    {
        client.BeginRecording();
        client.SetWorldMatrix(Matrix4x4f::identity);          // id at 0, matrix at 4
        client.SetGlobalDepthBias(0, 0);                      // id at 68, floats at 72 and 76
        client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0); // id at 80, flags 84, colour at 88
        // Each patch starts with the stream offset to overwrite and the property name. The third
        // field is the place in the sheet: 0 reads directly at that offset, while -1 makes the
        // call look the name up. The float patch covers two values, so one entry fills both 72 and
        // 76, and floatElements is 2 although there is a single patch.
        patches.matrices.push_back({4, 77, 0, 0, 0, 1, 1});
        patches.floats.push_back({72, 88, -1, 0, 0, 1, 2});
        // The property id joins a marker for built-in vectors with the vector's index, so the
        // value comes from the device's parameters and the sheet is not consulted.
        patches.vectors.push_back({88, (int32_t)((uint32_t)kBuiltinPropertyVectorBits | (uint32_t)kShaderVecProjectionParams), 0, 0, 0, 1, 1});
        patches.matrixElements = 1;
        patches.floatElements = 2;
        patches.vectorElements = 1;
        return client.EndRecording(&patches);
    }

    std::vector<std::string> Without(std::vector<std::string> log, const char* prefix)
    {
        std::vector<std::string> out;
        for (auto& line : log)
            if (line.rfind(prefix, 0) != 0)
                out.push_back(line);
        return out;
    }
}

TEST(ThreadedDisplayList, CallsReplayWithValuesEvaluatedAtEachCall)
{
    GfxTestWatchdog watchdog("ThreadedDisplayList.Patches");
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        RecordingGfxDevice real;
        {
            GfxDeviceClient client(&real, threaded, 4096);
            GfxPatchInfo patches;
            ThreadedDisplayList* list = RecordPatchedList(client, patches);
            ASSERT_NE(list, nullptr);

            FakeSheet first;
            std::vector<float> m(16);
            for (int i = 0; i < 16; ++i)
                m[i] = (float)(i + 1);
            first.AddFloats(77, m); // at offset 0: the matrix
            first.AddFloats(88, {0.5f}); // one of the two declared floats: the second is zero
            client.SetInvertProjectionMatrix(true); // built-in vector 38.x becomes -1
            client.CallDisplayList(list, &first);

            FakeSheet second; // matrix missing at slot 0? it has 16 floats at 0, but no name 88
            std::vector<float> m2(16, 2.0f);
            second.AddFloats(77, m2);
            // Switched back before the second call. The first call must still clear with -1 and
            // the second with 1, which holds only if built-in values are taken at each call and
            // not when the worker replays the list.
            client.SetInvertProjectionMatrix(false);
            client.CallDisplayList(list, &second);
            list->Release(); // a pending threaded call keeps the list alive
            client.FinishRendering();
        }
        const std::vector<std::string> log = Without(real.log, "SetInvertProjectionMatrix");
        // Each call replays three commands, compared below as entries 0 to 5; the remaining entry
        // is counted but not compared.
        ASSERT_EQ(log.size(), 7u);
        EXPECT_EQ(log[0], "SetWorldMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)");
        EXPECT_EQ(log[1], "SetGlobalDepthBias(0.5, 0)");
        EXPECT_EQ(log[2], "Clear(1, -1, 0, 0, 0, 1, 0)");
        EXPECT_EQ(log[3], "SetWorldMatrix(2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2)");
        EXPECT_EQ(log[4], "SetGlobalDepthBias(0, 0)") << "a property the sheet lacks gives zeros";
        EXPECT_EQ(log[5], "Clear(1, 1, 0, 0, 0, 1, 0)");
    }
}

TEST(ThreadedDisplayList, PatchesOutsideTheListOrTheSheetAreRefused)
{
    GfxTestWatchdog watchdog("ThreadedDisplayList.BadPatches");
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, true, 4096);
    {
        client.BeginRecording();
        client.SetWorldMatrix(Matrix4x4f::identity);
        GfxPatchInfo patches;
        patches.matrices.push_back({40, 77, 0, 0, 0, 1, 1}); // 40 + 64 passes the 72 recorded bytes
        LogCapture log;
        // A patch with a bad target is refused while the recording ends, so no list exists and
        // there is nothing to release. The client can record again straight away, as the next step
        // does.
        EXPECT_EQ(client.EndRecording(&patches), nullptr);
        log.Expect(kLogTypeError, "Display list patch of property 77 lies outside the 72 recorded bytes (offset 40)");
    }
    GfxPatchInfo patches;
    ThreadedDisplayList* list = RecordPatchedList(client, patches);
    ASSERT_NE(list, nullptr);
    FakeSheet small;
    small.AddFloats(5, {9.0f}); // 4 bytes: the matrix at slot 0 would read 64
    {
        LogCapture log;
        // The sheet is known only at the call, so its bounds are checked here and not in
        // EndRecording. The list still plays, with a substitute for the refused matrix.
        client.CallDisplayList(list, &small);
        client.FinishRendering();
        log.Expect(kLogTypeError, "Display list patch of property 77 reads outside the property sheet (offset 0, 64 bytes of 4)");
    }
    list->Release();
    ASSERT_GE(real.log.size(), 3u);
    EXPECT_EQ(real.log[0], "SetWorldMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)") << "refused values become the identity";
}

namespace
{
    // Finds nothing for any lookup, so shaders can be set without supplying parameters.
    class DisplayListNoValues : public GpuProgramValueSource
    {
    public:
        GpuValueLookup FindValue(int, int) const override { return {}; }
        GpuValueLookup FindTexture(int, int) const override { return {}; }
        GpuValueLookup FindBuffer(int) const override { return {}; }
    };
}

// Ending a recording gives its one-shot and shaders-set flags, its stencil reference and its
// written commands to the list; the recording context is left as a fresh one.
TEST(ThreadedDisplayList, EndingARecordingClearsTheRecordingContext)
{
    GfxTestWatchdog watchdog("ThreadedDisplayList.EndingARecordingClearsTheRecordingContext");
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        RecordingGfxDevice real;
        GfxDeviceClient client(&real, threaded, 64 * 1024);
        GfxStencilState desc = {};
        desc.stencilEnable = 1;
        const DeviceStencilState* stencil = client.CreateStencilState(desc);
        GfxBuffer* buffer = client.CreateBuffer(GfxBufferDesc{16, kGfxBufferTargetVertex, 0, 0, 4, 0});
        client.BeginRecording();
        client.SetStencilState(stencil, 7);
        client.SetShadersMainThread(GfxShaderStages{}, DisplayListNoValues());
        // A list holding a deletion may run only once, because a second replay would delete the
        // same buffer again. This is why the recording is no longer reusable, and why the list is
        // called a single time below.
        client.DeleteBuffer(buffer);
        EXPECT_FALSE(client.IsRecordingReusable());
        EXPECT_TRUE(client.GetRecordingContext().shadersSet);
        EXPECT_EQ(client.GetRecordingContext().stencilRef, 7);
        EXPECT_GT(client.GetRecordingStreamSize(), 0u);
        ThreadedDisplayList* list = client.EndRecording();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetStencilRef(), 7);
        EXPECT_TRUE(list->GetShadersSet());
        // The flags and the stencil reference have moved to the list. If they stayed here, the
        // next recording would begin as one-shot and with a reference it never set.
        const GfxDeviceClient::RecordingContext& context = client.GetRecordingContext();
        EXPECT_TRUE(client.IsRecordingReusable());
        EXPECT_FALSE(context.notReusable);
        EXPECT_FALSE(context.shadersSet);
        EXPECT_EQ(context.stencilRef, 0);
        EXPECT_EQ(client.GetRecordingStreamSize(), 0u);
        client.CallDisplayList(list);
        client.FinishRendering();
        list->Release();
    }
}

// After a call the mirror holds the stencil reference the list was recorded with, as if its
// commands had been made on the calling thread.
TEST(ThreadedDisplayList, CallLeavesTheRecordedStencilReference)
{
    GfxTestWatchdog watchdog("ThreadedDisplayList.CallLeavesTheRecordedStencilReference");
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        RecordingGfxDevice real;
        GfxDeviceClient client(&real, threaded, 64 * 1024);
        GfxStencilState desc = {};
        desc.stencilEnable = 1;
        const DeviceStencilState* stencil = client.CreateStencilState(desc);
        client.BeginRecording();
        client.SetStencilState(stencil, 7);
        ThreadedDisplayList* list = client.EndRecording();
        ASSERT_NE(list, nullptr);
        // Gives the mirror a value other than the recorded 7, so that the check after the call
        // cannot pass by accident.
        client.SetStencilState(stencil, 2);
        EXPECT_EQ(client.GetStencilRef(), 2);
        client.CallDisplayList(list);
        // Read before FinishRendering, so in threaded mode the calling thread must already know
        // the reference without waiting for the replay. With a stale 2 here, later decisions based
        // on the mirror would disagree with the device.
        EXPECT_EQ(client.GetStencilRef(), 7);
        client.FinishRendering();
        list->Release();
    }
}
