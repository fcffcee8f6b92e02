/*
 * Drives single-pass stereo support through a recording device and a recording back end, then
 * checks both the order of back-end calls and the bytes left in the two stereo constant buffers.
 * Matrices, viewports and the eye mask go in through the device; the support object turns them
 * into uploads, eye switches and draws, which the back end logs as strings. Tests clear the log
 * once their setup is done, so that a comparison covers just the calls under test. The last test
 * sends the same kind of state through a client device and checks it on the real one.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
    // Logs every call of the stereo interface and keeps the buffers' bytes as the back end would.
    class RecordingStereoImpl : public ISinglePassStereoImpl
    {
    public:
        std::vector<std::string> log;
        std::vector<uint8_t> buffers[2];

        static std::string Rect(const RectInt& r)
        {
            return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " + std::to_string(r.height);
        }
        void SetViewport(const RectInt& r) override { log.push_back("SetViewport(" + Rect(r) + ")"); }
        void EnableScissor() override { log.push_back("EnableScissor()"); }
        void SetScissorRect(const RectInt& r) override { log.push_back("SetScissorRect(" + Rect(r) + ")"); }
        void SetActiveEye(int eye, bool indexOnly) override { log.push_back("SetActiveEye(" + std::to_string(eye) + ", " + (indexOnly ? "index" : "all") + ")"); }
        // Sizes the slot's byte vector. The update methods copy into it without a bounds check, so
        // a slot must be created before it is updated or read, and slot must be 0 or 1.
        void CreateStereoConstantBuffer(int slot, const char* name, uint32_t size, const void* data) override
        {
            log.push_back(std::string("Create(") + std::to_string(slot) + ", " + name + ", " + std::to_string(size) + ")");
            buffers[slot].assign((const uint8_t*)data, (const uint8_t*)data + size);
        }
        void UpdateStereoConstantBuffer(int slot, const void* data) override
        {
            log.push_back("UpdateBuffer(" + std::to_string(slot) + ")");
            memcpy(buffers[slot].data(), data, kStereoGlobalsSize);
        }
        void UpdateStereoMatrix(int slot, uint32_t offset, const Matrix4x4f& m) override
        {
            log.push_back("UpdateMatrix(" + std::to_string(slot) + ", " + std::to_string(offset) + ")");
            memcpy(buffers[slot].data() + offset, m.m_Data, 64);
        }
        void UpdateStereoVector(int slot, uint32_t offset, const Vector4f& v) override
        {
            log.push_back("UpdateVector(" + std::to_string(slot) + ", " + std::to_string(offset) + ")");
            memcpy(buffers[slot].data() + offset, &v, 16);
        }
        void DrawBuffersStereo(const StereoDrawArgs&, bool both) override { log.push_back(std::string("Draw(") + (both ? "both" : "one") + ")"); }

        // Reads one float at a byte offset, not a float index: offset 68 is the second float of a
        // matrix that starts at 64. Copying the bytes avoids reading a float through a byte
        // pointer.
        float At(int slot, uint32_t offset) const
        {
            float f;
            memcpy(&f, buffers[slot].data() + offset, 4);
            return f;
        }
    };

    // Member order matters: support is bound to an object obtained from device, so device has to
    // be constructed first. The constructor body runs after all three exist and connects them.
    struct Stereo
    {
        RecordingGfxDevice device;
        RecordingStereoImpl impl;
        SinglePassStereoSupport& support = device.GetSinglePassStereoSupport();
        Stereo() { support.Initialize(&impl, &device); }
    };

    // Gives all 16 elements different values, so a misplaced or transposed upload shows up in a
    // comparison.
    Matrix4x4f Sequence(float base)
    {
        Matrix4x4f m;
        for (int i = 0; i < 16; ++i)
            m.m_Data[i] = base + (float)i;
        return m;
    }
}

TEST(SinglePassStereo, InitializeCreatesBuffersAndPairsEyeIndices)
{
    Stereo s;
    EXPECT_EQ(s.support.GetActiveEye(), 2);
    // An assertion rather than an expectation, because At() reads raw memory and the loop below
    // must not run on a buffer that is too small.
    ASSERT_EQ(s.impl.buffers[1].size(), (size_t)kStereoGlobalsSize);
    const float expected[2][2][4] = {{{1, 1, 0, 0}, {1, 1, 0, 0}}, {{0.5f, 1, 0, 0}, {0.5f, 1, 0.5f, 0}}};
    // Each eye has a four-float entry from byte 1056. Buffer 0 holds the same values for both
    // eyes; buffer 1 halves x and moves the right eye by 0.5. For b = 1, e = 1, i = 2 the offset
    // is 1056 + 16 + 8 = 1080, where 0.5 is expected.
    for (int b = 0; b < 2; ++b)
        for (int e = 0; e < 2; ++e)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(s.impl.At(b, 1056 + 16 * e + 4 * i), expected[b][e][i]) << b << " " << e << " " << i;
    EXPECT_EQ(s.impl.log, (std::vector<std::string>{"Create(0, ZolvaStereoGlobals, 1088)", "Create(1, ZolvaStereoGlobals_LeftRight, 1088)"}));
    // The device keeps a bit mask (1 left, 2 right, 3 both), whereas GetActiveEye() on the support
    // object returns an index.
    EXPECT_EQ(s.device.GetStereoActiveEye(), 3);
    EXPECT_EQ(s.device.log.back(), "SetStereoActiveEye(3)");
}

TEST(SinglePassStereo, MatrixKindsAndErrors)
{
    Stereo s;
    s.impl.log.clear();
    const Matrix4x4f camera = Sequence(1.0f);
    s.device.SetStereoMatrix(1, kStereoMatrixCameraToWorld, camera);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.impl.At(1, 960 + 4 * i), camera.m_Data[i]);
    // Setting camera-to-world also uploads a position vector for that eye. Elements 12 to 14 of
    // the sequence are 13, 14 and 15; element 15 is 16, yet w reads 1, so w is not copied from the
    // matrix.
    EXPECT_EQ(s.impl.At(1, 1040), 13.0f);
    EXPECT_EQ(s.impl.At(1, 1044), 14.0f);
    EXPECT_EQ(s.impl.At(1, 1048), 15.0f);
    EXPECT_EQ(s.impl.At(1, 1052), 1.0f);
    EXPECT_EQ(s.impl.log, (std::vector<std::string>{"UpdateMatrix(1, 960)", "UpdateVector(1, 1040)"}));

    {
        LogCapture log;
        // View-projection can be read but not set, since it is derived from the other two
        // matrices. The refused call reports two errors.
        s.device.SetStereoMatrix(0, kStereoMatrixViewProjection, camera);
        log.Expect(kLogTypeError, "Trying to set an unsupported stereo matrix.");
        log.Expect(kLogTypeError, "Invalid param to SetStereoMatrix()");
    }
    Matrix4x4f proj, view;
    proj.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    view.SetTranslate(Vector3f(0.1f, 0, 0));
    s.device.SetStereoMatrix(0, kStereoMatrixProjection, proj);
    s.device.SetStereoMatrix(0, kStereoMatrixView, view);
    Matrix4x4f vp, expected, deviceProj = proj;
    // Converts in place, hence the copy of proj. The derived matrix is built from the device form
    // of the projection, while reading the projection back returns it as it was set.
    s.device.CalculateDeviceProjectionMatrix(deviceProj, false, false);
    MultiplyMatrices4x4(deviceProj, view, expected);
    ASSERT_TRUE(s.device.GetStereoMatrix(0, kStereoMatrixViewProjection, &vp));
    EXPECT_EQ(vp, expected);
    Matrix4x4f unconverted;
    s.device.GetStereoMatrix(0, kStereoMatrixProjection, &unconverted);
    EXPECT_EQ(unconverted, proj);
    LogCapture log;
    // Recognisable contents, to prove that a failed read leaves the output matrix alone.
    Matrix4x4f untouched = Sequence(7.0f);
    EXPECT_FALSE(s.device.GetStereoMatrix(0, 2, &untouched));
    log.Expect(kLogTypeError, "Trying to get an unsupported stereo matrix.");
    EXPECT_EQ(untouched, Sequence(7.0f));
}

TEST(SinglePassStereo, MultiPassDrawsPerEyeAndSwitches)
{
    Stereo s;
    s.device.SetStereoEyeViewport(0, RectInt{0, 0, 50, 100});
    s.device.SetSinglePassStereo(1);
    s.impl.log.clear();
    s.device.SetStereoEyeViewport(1, RectInt{50, 0, 50, 100}); // stored, not applied: eye 0 active
    EXPECT_TRUE(s.impl.log.empty());
    const StereoDrawArgs args = {};
    s.support.DrawBuffers(args);
    // The active eye 0 is drawn first without any switch. The viewport stored earlier for eye 1 is
    // applied only when the draw moves on to that eye.
    EXPECT_EQ(s.impl.log, (std::vector<std::string>{"Draw(one)", "SetViewport(50 0 50 100)", "SetActiveEye(1, index)", "Draw(one)"}));
    EXPECT_EQ(s.support.GetActiveEye(), 1) << "the active eye stays switched";
    EXPECT_TRUE(s.device.IsStereoEyeDrawn(1, 2, false));
    EXPECT_FALSE(s.device.IsStereoEyeDrawn(1, 2, true));

    s.impl.log.clear();
    s.device.SetStereoActiveEye(2); // right eye only, and it is the active one
    s.support.DrawBuffers(args);
    EXPECT_EQ(s.impl.log, (std::vector<std::string>{"Draw(one)"}));
}

TEST(SinglePassStereo, SinglePassWithOneEyeZeroesTheOtherForTheDraw)
{
    Stereo s;
    s.device.SetSinglePassStereo(2);
    Matrix4x4f proj;
    proj.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    s.device.SetStereoMatrix(1, kStereoMatrixProjection, proj);
    const float rightProj = s.impl.At(1, 64);
    // If this value were already zero, the checks for zeroing and restoring below would pass
    // without anything having happened.
    ASSERT_NE(rightProj, 0.0f);
    s.device.SetStereoActiveEye(1);
    s.impl.log.clear();
    // The three calls belong together in this order: the first blanks the masked-out eye, the last
    // puts its matrices back. Skipping the last would leave the right eye at zero for later draws.
    s.support.BeforeDrawCall();
    EXPECT_FALSE(s.support.GetDrawBothEyes());
    EXPECT_EQ(s.impl.At(1, 64), 0.0f) << "the right eye's projection is zero for this draw";
    s.support.DrawBuffers(StereoDrawArgs{});
    s.support.AfterDrawCall();
    EXPECT_EQ(s.impl.At(1, 64), rightProj) << "and restored afterwards";
    // The first pair of uploads writes the zeros and the last pair restores the values, so each
    // masked draw costs four matrix uploads.
    EXPECT_EQ(s.impl.log, (std::vector<std::string>{"UpdateMatrix(1, 64)", "UpdateMatrix(1, 448)", "SetActiveEye(0, all)", "Draw(one)",
                                                    "UpdateMatrix(1, 64)", "UpdateMatrix(1, 448)"}));
}

TEST(SinglePassStereo, SaveRestoreAndClientMirror)
{
    // Declared first and therefore destroyed last, so it still exists while the client and the
    // devices are torn down.
    GfxTestWatchdog watchdog("SinglePassStereo.Client");
    Stereo s;
    s.device.SetStereoMatrix(0, kStereoMatrixWorldToCamera, Sequence(1.0f));
    s.device.SaveStereoMatrices();
    s.device.SetStereoMatrix(0, kStereoMatrixWorldToCamera, Sequence(100.0f));
    // Confirms that the overwrite reached the buffer; otherwise the check after the restore would
    // prove nothing.
    EXPECT_EQ(s.impl.At(1, 768), 100.0f);
    s.device.RestoreStereoMatrices();
    EXPECT_EQ(s.impl.At(1, 768), 1.0f);

    // The client mirrors stereo state on the main thread and records the calls for the device.
    RecordingGfxDevice real;
    RecordingStereoImpl impl;
    real.GetSinglePassStereoSupport().Initialize(&impl, &real);
    {
        GfxDeviceClient client(&real, true, 4096);
        client.SetSinglePassStereo(1);
        client.SetStereoEyeViewport(1, RectInt{5, 6, 7, 8});
        client.SetStereoMatrix(1, kStereoMatrixView, Sequence(2.0f));
        // Read before FinishRendering(), so the answer has to come from the client's own mirror.
        EXPECT_EQ(client.GetStereoEyeViewport(1).x, 5);
        Matrix4x4f view;
        client.GetStereoMatrix(1, kStereoMatrixView, &view);
        EXPECT_EQ(view, Sequence(2.0f));
        // The real device is inspected only after this call and the end of the client's scope,
        // when the recorded calls have been carried out.
        client.FinishRendering();
    }
    EXPECT_EQ(real.GetSinglePassStereo(), 1);
    EXPECT_EQ(real.GetStereoEyeViewport(1).width, 7);
    // Views start at byte 128 and take 64 bytes per eye, so the right eye's first element is at
    // 192.
    EXPECT_EQ(impl.At(1, 128 + 64), 2.0f) << "the real device uploaded the right eye's view";
}
