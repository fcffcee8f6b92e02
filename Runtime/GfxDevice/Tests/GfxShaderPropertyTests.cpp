// Per-draw property sheets through the device: copied sheets reach the device whole in every
// mode (also when they are changed right after the call, also larger than the ring), shared
// sheets are held until the device used them, corrupt streamed sheets are refused, and the sheet
// feeds program parameters (overriding values, bound values, display-list patches).

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxPropertySheetSource.h"
#include "Runtime/GfxDevice/GfxStreamItems.h"
#include "Runtime/GfxDevice/Tests/GfxTestSheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
    // A sheet of every type: floats, a colour, a matrix, a texture with its derived vectors, a
    // buffer, and an array of extraVectors vectors.
    void FillDrawSheet(ShaderPropertySheet& sheet, int extraVectors)
    {
        sheet.SetFloat(101, 0, 0.5f);
        const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        sheet.SetVector(501, colour, ShaderPropertySheet::kFlagColor);
        Matrix4x4f m;
        m.SetTranslate(Vector3f(1, 2, 3));
        sheet.SetMatrix(301, m, 0);
        FastTexturePropertyName texture(601);
        texture.scaleOffsetName = 611;
        texture.texelSizeName = 612;
        texture.hdrName = 613;
        sheet.SetTextureFromId(texture, 42, 64, 32, 1.0f / 64, 1.0f / 32);
        sheet.SetBuffer(701, 9, 0);
        if (extraVectors > 0)
        {
            std::vector<float> values((size_t)extraVectors * 4);
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = (float)i;
            sheet.SetArray(502, ShaderPropertySheet::kVector, values.data(), extraVectors);
        }
        sheet.UpdateHash();
    }

    std::vector<uint8_t> Flat(const ShaderPropertySheet& sheet)
    {
        std::vector<uint8_t> bytes(sheet.GetFlattenedSize());
        sheet.Flatten(bytes.data());
        return bytes;
    }

    std::atomic<int> g_DestroyedSheets{0};
    class CountedSheet : public ShaderPropertySheet
    {
    public:
        explicit CountedSheet(MemLabelId label) : ShaderPropertySheet(label) {}
        ~CountedSheet() override { ++g_DestroyedSheets; }
    };
}

// The device sees the sheet as it was at the call: the caller changes it right after, and a
// replayed display list delivers the recorded values again. Empty sheets send nothing.
TEST(GfxShaderProperties, CopiedSheetsReachTheDeviceAsTheyWereInEveryMode)
{
    GfxTestWatchdog watchdog("GfxShaderProperties.Copied");
    // 300 vectors: larger than the 4 KiB ring's inline limit, so the threaded form streams it.
    for (int extra : {0, 300})
    {
        SCOPED_TRACE(extra);
        ShaderPropertySheet sheet(kMemShader);
        FillDrawSheet(sheet, extra);
        const std::vector<uint8_t> original = Flat(sheet);
        ShaderPropertySheet empty(kMemShader);

        RecordingGfxDevice direct;
        direct.SetShaderPropertiesCopied(sheet);
        ASSERT_EQ(direct.log.size(), 1u);
        EXPECT_EQ(direct.lastSheet, original);
        const std::string line = direct.log[0];
        EXPECT_EQ(line.rfind(extra ? "SetShaderPropertiesCopied(9 properties, " : "SetShaderPropertiesCopied(8 properties, ", 0), 0u) << line;

        for (bool threaded : {false, true})
        {
            for (bool recording : {false, true})
            {
                SCOPED_TRACE(std::string(threaded ? "threaded" : "forwarded") + (recording ? ", display list" : ""));
                ShaderPropertySheet changing(sheet, kMemShader);
                RecordingGfxDevice real;
                {
                    GfxDeviceClient client(&real, threaded, 4096);
                    if (recording)
                        client.BeginRecording();
                    client.SetShaderPropertiesCopied(empty);
                    client.SetShaderPropertiesCopied(changing);
                    changing.SetFloat(101, 0, 99.0f); // after the call: must not reach the device
                    changing.SetFloat(102, 0, 1.0f);
                    client.DrawProcedural(0, 3, 1);
                    if (recording)
                    {
                        EXPECT_TRUE(client.IsRecordingReusable()) << "a copied sheet is part of the recording";
                        ThreadedDisplayList* list = nullptr;
                        ASSERT_TRUE(client.EndRecording(&list, nullptr));
                        ASSERT_NE(list, nullptr);
                        client.CallDisplayList(list);
                        list->Release();
                    }
                    client.FinishRendering();
                }
                std::vector<std::string> expected = {line, "DrawProcedural(0, 3, 1)"};
                if (recording)
                    expected.insert(expected.end(), {line, "DrawProcedural(0, 3, 1)"});
                expected.push_back("FinishRendering()");
                EXPECT_EQ(real.log, expected);
                EXPECT_EQ(real.lastSheet, original);
            }
        }
    }
}

// The caller may drop its reference right after the call: the client holds one until the device
// used the sheet, and the sheet is destroyed exactly once.
TEST(GfxShaderProperties, SharedSheetsAreHeldUntilTheDeviceUsedThem)
{
    GfxTestWatchdog watchdog("GfxShaderProperties.Shared");
    g_DestroyedSheets = 0;
    {
        RecordingGfxDevice direct;
        CountedSheet* sheet = NewSharedObject<CountedSheet>(kMemShader);
        FillDrawSheet(*sheet, 2);
        const std::vector<uint8_t> original = Flat(*sheet);
        direct.SetShaderPropertiesShared(*sheet);
        sheet->Release();
        EXPECT_EQ(g_DestroyedSheets.exchange(0), 1);
        EXPECT_EQ(direct.lastSheet, original);
        EXPECT_EQ(direct.sharedSheetCounts, std::vector<int>{1});
    }
    for (bool threaded : {false, true})
    {
        for (bool recording : {false, true})
        {
            SCOPED_TRACE(std::string(threaded ? "threaded" : "forwarded") + (recording ? ", recording" : ""));
            RecordingGfxDevice real;
            std::vector<uint8_t> original;
            {
                GfxDeviceClient client(&real, threaded, 4096);
                if (recording)
                    client.BeginRecording();
                CountedSheet* sheet = NewSharedObject<CountedSheet>(kMemShader);
                FillDrawSheet(*sheet, 2);
                original = Flat(*sheet);
                client.SetShaderPropertiesShared(*sheet);
                sheet->Release();
                if (recording)
                {
                    EXPECT_FALSE(client.IsRecordingReusable()) << "the worker drops the reference after one run";
                    ThreadedDisplayList* list = nullptr;
                    EXPECT_FALSE(client.EndRecording(&list, nullptr));
                    EXPECT_EQ(list, nullptr);
                }
                client.FinishRendering();
            }
            EXPECT_EQ(g_DestroyedSheets.exchange(0), 1);
            ASSERT_EQ(real.log.size(), 2u);
            EXPECT_EQ(real.log[0].rfind("SetShaderPropertiesShared(", 0), 0u);
            EXPECT_EQ(real.lastSheet, original);
            ASSERT_EQ(real.sharedSheetCounts.size(), 1u);
            EXPECT_GE(real.sharedSheetCounts[0], 1) << "alive while the device reads it";
        }
    }
}

// A flattened sheet whose tables do not fit its bytes is refused by the worker with a clear
// message; the commands after it still run.
TEST(GfxShaderProperties, CorruptStreamedSheetsAreRefused)
{
    GfxTestWatchdog watchdog("GfxShaderProperties.Corrupt");
    ShaderPropertySheet sheet(kMemShader);
    FillDrawSheet(sheet, 0);
    std::vector<uint8_t> bad = Flat(sheet);
    bad[20] = 0x7F; // the property count: far more than the bytes hold
    RecordingGfxDevice real;
    LogCapture log;
    {
        GfxDeviceClient client(&real, true, 4096);
        ThreadedStreamBuffer& s = *client.GetCommandStream();
        gfx_stream::WriteU32(s, kGfxCmd_SetShaderPropertiesCopied);
        gfx_stream::WriteBytes(s, GfxBytes(bad.data(), bad.size()));
        gfx_stream::WriteU32(s, kGfxCmd_SetShaderPropertiesCopied);
        gfx_stream::WriteBytes(s, GfxBytes(bad.data(), 16)); // shorter than the fixed part
        client.DrawProcedural(0, 3, 1);
        client.FinishRendering();
        EXPECT_FALSE(client.GetWorker()->HasFailed());
    }
    log.Expect(kLogTypeError, "Flattened property sheet has a range table that does not fit its bytes");
    log.Expect(kLogTypeError, "Flattened property sheet of 16 bytes is shorter than its fixed part");
    EXPECT_EQ(real.log, std::vector<std::string>({"DrawProcedural(0, 3, 1)", "FinishRendering()"}));
}

// The sheet answers program parameters: bound values equal those of any other source holding
// the same values, the overriding buffer holds only what the sheet sets, textures need a matching
// dimension unless the parameter takes any.
TEST(GfxShaderProperties, SheetsFeedProgramParameters)
{
    GpuProgramParameters parameters;
    AddGfxTestVertexParameters(parameters);
    parameters.AddTextureParam(601, 0, 0, false, 2);
    parameters.AddTextureParam(602, 1, 1, false, 4);
    parameters.AddBufferParam(701, 3);
    parameters.ComputeBufferSize();
    GpuProgram vertex;
    vertex.stage = kShaderVertex;
    GfxShaderStages stages = {};
    stages.programs[0] = &vertex;
    stages.parameters[0] = &parameters;

    ShaderPropertySheet sheet(kMemShader);
    const float v[4] = {1, 2, 3, 4};
    sheet.SetVector(501, v, 0);
    FastTexturePropertyName texture(601);
    sheet.SetTextureFromId(texture, 42, 8, 8, 0.125f, 0.125f);
    sheet.SetTextureWithDimension(602, 43, 2, 0); // a 2D texture where a cube is declared
    sheet.SetBuffer(701, 9, 0);

    GfxTestValueSheet reference;
    reference.values[kGroupVector][501] = {1, 2, 3, 4};
    reference.textures[601] = 42;
    reference.buffers[701] = 9;
    RecordingGfxDevice fromSheet, fromReference;
    GfxBindShaders(fromSheet, stages, GfxSheetValueSource(sheet));
    GfxBindShaders(fromReference, stages, reference);
    EXPECT_EQ(fromSheet.log, fromReference.log);
    EXPECT_EQ(fromSheet.lastValues[0], fromReference.lastValues[0]);

    std::vector<uint8_t> storage;
    GfxShaderValueBuffers values;
    PrepareSheetOverridingValues(stages, sheet, storage, values);
    EXPECT_EQ(values.size[1], 0u);
    EXPECT_EQ(values.data[1], nullptr);
    ASSERT_EQ(values.data[0], storage.data());
    const std::vector<uint32_t> words = GfxTestWords(storage);
    const std::vector<uint32_t> expected = {
        1u << 16 | 0, GfxTestFloatBits(1), GfxTestFloatBits(2), GfxTestFloatBits(3), GfxTestFloatBits(4), 0xFFFF, // the one vector
        1,                                                                                                      // one texture: 601
        0, 0, 0, 42,                                                                                            // its binding
        0, 9,                                                                                                   // buffer 0: handle 9
        0xFFFFFFFF, 0};
    EXPECT_EQ(words, expected);
}

// A display list recorded with one sheet replays with the values of another sheet of the same
// layout (a per-draw sheet refilled for the next draw).
TEST(GfxShaderProperties, SheetsPatchRecordedDisplayLists)
{
    GfxTestWatchdog watchdog("GfxShaderProperties.Patch");
    GpuProgramParameters parameters;
    AddGfxTestVertexParameters(parameters);
    parameters.ComputeBufferSize();
    GpuProgram vertex;
    vertex.stage = kShaderVertex;
    GfxShaderStages stages = {};
    stages.programs[0] = &vertex;
    stages.parameters[0] = &parameters;

    ShaderPropertySheet first(kMemShader);
    const float a[8] = {5, 6, 7, 8, 9, 10, 11, 12}, b[8] = {-1, -2, -3, -4, -5, -6, -7, -8};
    first.SetFloat(1, 0, 0.0f);
    first.SetArray(502, ShaderPropertySheet::kVector, a, 2);
    ShaderPropertySheet second(first, kMemShader);
    second.SetArray(502, ShaderPropertySheet::kVector, b, 2);
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        RecordingGfxDevice real;
        GfxDeviceClient client(&real, threaded, 64 * 1024);
        client.BeginRecording();
        client.SetShadersMainThread(stages, GfxSheetValueSource(first, kSourceSecondary)); // per-draw values are patched
        GfxSheetPatchSource firstPatch(first);
        ThreadedDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, &firstPatch));
        ASSERT_NE(list, nullptr);
        client.FinishRendering();
        auto contains = [](const std::vector<uint8_t>& bytes, const float* f, size_t n) {
            const uint8_t* p = (const uint8_t*)f;
            return std::search(bytes.begin(), bytes.end(), p, p + n * 4) != bytes.end();
        };
        EXPECT_TRUE(contains(real.lastValues[0], a, 8));
        GfxSheetPatchSource secondPatch(second);
        client.CallDisplayList(list, &secondPatch);
        client.FinishRendering();
        EXPECT_TRUE(contains(real.lastValues[0], b, 8));
        EXPECT_FALSE(contains(real.lastValues[0], a, 4));
        list->Release();
    }
}
