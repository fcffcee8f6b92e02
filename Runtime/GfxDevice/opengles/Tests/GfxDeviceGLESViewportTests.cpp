// Viewport, scissor and the stereo primitives of the OpenGL ES device, counted at the GL calls.

#include "Runtime/GfxDevice/opengles/Tests/GLESArgumentRecorder.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

using namespace glestest;

// The device compares each new viewport or scissor rectangle with the one it holds, and the counts
// show which calls it drops. In all the viewport tests the recorder is made last, after the device
// and its setup calls, so that setup is not counted.
TEST(GfxDeviceGLESViewport, ViewportAndScissorReachGLOnlyWhenTheyChange)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 32, 32);
    ASSERT_NE(d, nullptr);
    // Puts the scissor test in a known off state, so the single enable counted below belongs to
    // the first SetScissorRect.
    d->DisableScissor();
    GLArgumentRecorder rec(d->GetApi().gl);

    const RectInt a{1, 2, 10, 12}, b{3, 4, 5, 6};
    d->SetViewport(a);
    d->SetViewport(a);
    EXPECT_EQ(1u, rec.viewports.size()) << "the same viewport twice is one glViewport";
    d->SetViewport(b);
    ASSERT_EQ(2u, rec.viewports.size());
    EXPECT_EQ((std::array<int, 4>{3, 4, 5, 6}), rec.viewports[1]);
    EXPECT_EQ(b, d->GetViewport());

    d->SetScissorRect(a);
    d->SetScissorRect(b);
    d->SetScissorRect(b);
    EXPECT_EQ(1u, rec.CountEnables(GL_SCISSOR_TEST)) << "two rectangles enable the test once";
    EXPECT_EQ(2u, rec.scissors.size()) << "a repeated rectangle is not sent again";
    EXPECT_TRUE(d->IsScissorEnabled());
    EXPECT_EQ(b, d->GetScissorRect());

    d->DisableScissor();
    d->DisableScissor();
    EXPECT_EQ(1u, rec.CountDisables(GL_SCISSOR_TEST)) << "disabling twice is one glDisable";
    EXPECT_FALSE(d->IsScissorEnabled());
    // b is still the last rectangle that was set, so comparing rectangles alone would skip this
    // call. The on/off state has to count too, which gives the second enable in the running total.
    d->SetScissorRect(b);
    EXPECT_EQ(2u, rec.CountEnables(GL_SCISSOR_TEST)) << "after a disable the test is enabled again";
    EXPECT_TRUE(d->CheckErrors("viewport"));
}

TEST(GfxDeviceGLESViewport, MultiPassStereoStoresTheViewportWithoutSendingIt)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 32, 32);
    ASSERT_NE(d, nullptr);
    // Must come before SetViewport, because the mode decides whether that call reaches GL or only
    // updates the stored rectangle.
    d->SetSinglePassStereo(1);
    GLArgumentRecorder rec(d->GetApi().gl);
    const RectInt r{0, 0, 16, 32};
    d->SetViewport(r);
    EXPECT_TRUE(rec.viewports.empty()) << "in stereo mode 1 the stereo support sets each eye's viewport";
    EXPECT_EQ(r, d->GetViewport());

    // The eye viewport primitive reaches GL without touching the stored rectangle.
    d->SetStereoViewport({16, 0, 16, 32});
    ASSERT_EQ(1u, rec.viewports.size());
    EXPECT_EQ((std::array<int, 4>{16, 0, 16, 32}), rec.viewports[0]);
    EXPECT_EQ(r, d->GetViewport());

    d->SetSinglePassStereo(0);
    // Drops the eye viewport recorded above, so entry 0 below can only be the mono one.
    rec.Clear();
    d->SetViewport({2, 2, 8, 8});
    ASSERT_EQ(1u, rec.viewports.size()) << "mono again: the viewport is sent";
    EXPECT_EQ((std::array<int, 4>{2, 2, 8, 8}), rec.viewports[0]);
    EXPECT_TRUE(d->CheckErrors("stereo viewport"));
}

TEST(GfxDeviceGLESViewport, StereoScissorEnablesTheTestOnceAndStereoBuffersStayCleanOnEqualWrites)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 32, 32);
    ASSERT_NE(d, nullptr);
    d->DisableScissor();
    GLArgumentRecorder rec(d->GetApi().gl);
    d->EnableStereoScissor();
    d->EnableStereoScissor();
    EXPECT_EQ(1u, rec.CountEnables(GL_SCISSOR_TEST));
    EXPECT_TRUE(d->IsScissorEnabled());
    d->SetStereoScissorRect({1, 1, 4, 4});
    EXPECT_EQ(1u, rec.scissors.size());

    // With 128 bytes, a 64-byte matrix at offset 64 ends exactly at the end of the buffer, the
    // last offset where one fits.
    d->CreateStereoConstantBuffer(0, "StereoTest", 128, nullptr);
    const std::vector<uint8_t>* bytes = d->GetConstantBufferBytes("StereoTest");
    ASSERT_NE(bytes, nullptr);
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(0, 3) = 5.0f;
    d->SetStereoConstantBufferMatrix(0, 64, m);
    // Asks for the bytes again after the write, so the check does not depend on the earlier
    // pointer.
    bytes = d->GetConstantBufferBytes("StereoTest");
    float stored[16];
    std::memcpy(stored, bytes->data() + 64, 64);
    EXPECT_EQ(5.0f, stored[12]) << "column-major: element (0, 3) is float 12";
    const uint8_t* before = bytes->data();
    d->SetStereoConstantBufferMatrix(0, 64, m);
    EXPECT_EQ(before, d->GetConstantBufferBytes("StereoTest")->data()) << "an equal write leaves the buffer as it was";
    // Writes past the end or into a slot never made are ignored.
    d->SetStereoConstantBufferMatrix(0, 100, m);
    // Only slot 0 was created, so slot 3 has no buffer to write. The matrix write before it would
    // cover bytes 100 to 163 of a 128-byte buffer. Both leave the 5 at float 12 in place.
    d->SetStereoConstantBufferVector(3, 0, Vector4f(1, 2, 3, 4));
    std::memcpy(stored, d->GetConstantBufferBytes("StereoTest")->data() + 64, 64);
    EXPECT_EQ(5.0f, stored[12]);
    EXPECT_TRUE(d->CheckErrors("stereo scissor"));
}
