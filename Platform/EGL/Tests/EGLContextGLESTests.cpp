/*
 * Checks the context layer against a real EGL driver by clearing framebuffers and reading single
 * pixels back, so it needs a machine where EGL can make OpenGL ES 3 contexts. The GL entry points
 * are looked up once and reused through one static table. The tests share the process's display,
 * and a context left current or an ahead thread left running would carry over into the next test,
 * hence the ReleaseCurrent and FinishAcquireAhead calls.
 */
#include "Platform/EGL/EGLContextGLES.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <future>
#include <link.h>
#include <thread>
#include <vector>

using namespace zplatform;

namespace
{
// The few GL calls these tests make, through the context layer's own lookup.
struct EGLTestGL
{
    PFNGLCLEARCOLORPROC ClearColor = nullptr;
    PFNGLCLEARPROC Clear = nullptr;
    PFNGLREADPIXELSPROC ReadPixels = nullptr;
    PFNGLGETSTRINGPROC GetString = nullptr;
    PFNGLGETINTEGERVPROC GetIntegerv = nullptr;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLFINISHPROC Finish = nullptr;

    EGLTestGL()
    {
// ClearColor, for example, is looked up as "glClearColor" and cast to the type of the member of
// that name, so a member must be spelled like the GL function without its prefix.
#define EGLTEST_LOAD(name) name = reinterpret_cast<decltype(name)>(EGLContextGLES::GetProcAddress("gl" #name))
        EGLTEST_LOAD(ClearColor);
        EGLTEST_LOAD(Clear);
        EGLTEST_LOAD(ReadPixels);
        EGLTEST_LOAD(GetString);
        EGLTEST_LOAD(GetIntegerv);
        EGLTEST_LOAD(GenFramebuffers);
        EGLTEST_LOAD(BindFramebuffer);
        EGLTEST_LOAD(GenRenderbuffers);
        EGLTEST_LOAD(BindRenderbuffer);
        EGLTEST_LOAD(RenderbufferStorage);
        EGLTEST_LOAD(FramebufferRenderbuffer);
        EGLTEST_LOAD(CheckFramebufferStatus);
        EGLTEST_LOAD(Finish);
#undef EGLTEST_LOAD
    }

    // Needs a current context and reads from whichever framebuffer is bound, at the pixel the
    // caller names. The result starts as zeros, so a read that writes nothing gives {0, 0, 0, 0},
    // which differs from the colours the tests expect.
    std::array<uint8_t, 4> ClearAndReadCenter(float r, float g, float b, float a, int x, int y)
    {
        ClearColor(r, g, b, a);
        Clear(GL_COLOR_BUFFER_BIT);
        std::array<uint8_t, 4> px{};
        ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
};

EGLTestGL& TestGL()
{
    // Built on the first call, with the initialisation guarded by the language if two threads
    // arrive together. The pointers can be reused because what eglGetProcAddress returns does not
    // depend on the current context.
    static EGLTestGL gl;
    return gl;
}
}

TEST(EGLContextGLES, PbufferContextClearsAndReadsBackExactly)
{
    std::string error;
    EGLContextDesc desc;
    desc.width = 32;
    desc.height = 16;
    std::unique_ptr<EGLContextGLES> ctx = EGLContextGLES::Create(desc, &error);
    ASSERT_NE(ctx, nullptr) << error;
    EXPECT_TRUE(ctx->HasSurface());
    EXPECT_EQ(32, ctx->GetWidth());
    EXPECT_EQ(16, ctx->GetHeight());
    EXPECT_EQ(24, ctx->GetDepthBits());
    EXPECT_EQ(8, ctx->GetStencilBits());
    // Has to precede the GL calls: without a current context glGetString answers null, and
    // building the string from it would be undefined.
    ASSERT_TRUE(ctx->MakeCurrent()) << ctx->GetLastError();
    EXPECT_TRUE(ctx->IsCurrent());
    EXPECT_EQ(ctx->GetNativeContext(), EGLContextGLES::GetCurrentNativeContext());

    EGLTestGL& gl = TestGL();
    ASSERT_NE(gl.ReadPixels, nullptr);
    const std::string version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    EXPECT_EQ(0u, version.find("OpenGL ES 3.")) << version;

    // Exact values: 0.2 * 255 = 51, 0.6 * 255 = 153 (no dither on a clear).
    std::array<uint8_t, 4> px = gl.ClearAndReadCenter(0.2f, 0.6f, 1.0f, 0.0f, 31, 15);
    EXPECT_EQ((std::array<uint8_t, 4>{51, 153, 255, 0}), px);
    EXPECT_TRUE(ctx->SwapBuffers()) << ctx->GetLastError();

    // A resized pbuffer stays current and is really larger: reading beyond the old size works.
    ASSERT_TRUE(ctx->ResizeSurface(64, 40)) << ctx->GetLastError();
    EXPECT_EQ(64, ctx->GetWidth());
    EXPECT_TRUE(ctx->IsCurrent());
    // (63, 39) is the last pixel of a 64x40 surface, as (31, 15) was of 32x16, and red differs
    // from the earlier colour, so an old value cannot pass.
    px = gl.ClearAndReadCenter(1.0f, 0.0f, 0.0f, 1.0f, 63, 39);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), px);

    EXPECT_TRUE(EGLContextGLES::ReleaseCurrent());
    EXPECT_FALSE(ctx->IsCurrent());
    EXPECT_EQ(nullptr, EGLContextGLES::GetCurrentNativeContext());
}

TEST(EGLContextGLES, TheDriverStaysLoadedAfterTheLastContextGoes)
{
    // Unloading the driver with the display loses blocks it keeps for the process (a leak
    // checker reports them) and makes the next display load it all again.
    auto moduleCount = [] {
        size_t count = 0;
        dl_iterate_phdr([](dl_phdr_info*, size_t, void* data) { ++*static_cast<size_t*>(data); return 0; }, &count);
        return count;
    };
    std::string error;
    std::unique_ptr<EGLContextGLES> ctx = EGLContextGLES::Create(EGLContextDesc(), &error);
    ASSERT_NE(ctx, nullptr) << error;
    // Counted after Create, so the driver is already among the modules. KeepModulesLoadedSince
    // marked it when the display opened, which is what keeps the count the same after the reset.
    const size_t whileInUse = moduleCount();
    ctx.reset();   // the last context: the display is terminated
    EXPECT_EQ(whileInUse, moduleCount());
    ctx = EGLContextGLES::Create(EGLContextDesc(), &error);
    ASSERT_NE(ctx, nullptr) << error;
    EXPECT_EQ(whileInUse, moduleCount()) << "a second display loads nothing new";
}

TEST(EGLContextGLES, SurfacelessContextRendersIntoAFramebufferObject)
{
    std::string error;
    EGLContextDesc desc;
    // Width and height stay 0, so no surface is made where the surfaceless extension exists; on a
    // display without it there would be a 1x1 pbuffer and HasSurface would be true.
    desc.esMinor = 2;
    std::unique_ptr<EGLContextGLES> ctx = EGLContextGLES::Create(desc, &error);
    ASSERT_NE(ctx, nullptr) << error;
    EXPECT_FALSE(ctx->HasSurface());
    ASSERT_TRUE(ctx->MakeCurrent()) << ctx->GetLastError();

    EGLTestGL& gl = TestGL();
    const std::string version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    EXPECT_EQ(0u, version.find("OpenGL ES 3.2")) << version;

    // With no surface there is no default framebuffer to draw on, so the clear needs a complete
    // framebuffer object: 8x8 storage attached as colour, read at (4, 4).
    GLuint fbo = 0, rb = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.GenRenderbuffers(1, &rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), gl.CheckFramebufferStatus(GL_FRAMEBUFFER));
    std::array<uint8_t, 4> px = gl.ClearAndReadCenter(0.0f, 1.0f, 0.0f, 1.0f, 4, 4);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), px);
    EGLContextGLES::ReleaseCurrent();
}

TEST(EGLContextGLES, ConfigurationRequestsAreHonouredOrReportedAsTaken)
{
    std::string error;
    EGLContextDesc desc;
    desc.width = 8;
    desc.height = 8;
    desc.samples = 4;
    desc.srgb = true;
    // Create may settle for fewer samples (4, then 2, then 0) and for a plain surface instead of
    // sRGB, so the checks below go by what the context reports and not by the request.
    std::unique_ptr<EGLContextGLES> ctx = EGLContextGLES::Create(desc, &error);
    ASSERT_NE(ctx, nullptr) << error;
    ASSERT_TRUE(ctx->MakeCurrent());
    GLint samples = -1;
    TestGL().GetIntegerv(GL_SAMPLES, &samples);
    // What the context reports is what the default framebuffer really has.
    EXPECT_EQ(ctx->GetSamples(), samples);
    EXPECT_GT(ctx->GetSamples(), 0) << "llvmpipe offers multisampled configurations";
    if (ctx->IsSRGB())
    {
        // Linear 0.5 written into an sRGB surface is stored encoded: 188, not 128.
        std::array<uint8_t, 4> px = TestGL().ClearAndReadCenter(0.5f, 0.5f, 0.5f, 1.0f, 2, 2);
        // The sRGB curve gives 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354, and 0.7354 * 255 is about
        // 187.5; the tolerance of 1 allows for rounding.
        EXPECT_NEAR(188, px[0], 1);
    }
    EGLContextGLES::ReleaseCurrent();

    // Nonsense requests fail with a message, never a crash.
    EGLContextDesc bad;
    bad.esMajor = 7;
    error.clear();
    EXPECT_EQ(nullptr, EGLContextGLES::Create(bad, &error));
    EXPECT_EQ("Invalid OpenGL ES context request", error);
    EGLContextDesc noConfig;
    noConfig.width = 4;
    noConfig.height = 4;
    // Passes Create's own check, which does not look at depth, so the refusal comes from the
    // configuration search. samples is 0, so there is one search and no retry.
    noConfig.depthBits = 64;
    error.clear();
    EXPECT_EQ(nullptr, EGLContextGLES::Create(noConfig, &error));
    EXPECT_EQ("No EGL configuration for OpenGL ES 3 with RGBA8, depth 64, stencil 8", error);
}

TEST(EGLContextGLES, SharedContextWorksOnAnotherThread)
{
    std::string error;
    EGLContextDesc desc;
    desc.width = 4;
    desc.height = 4;
    std::unique_ptr<EGLContextGLES> main = EGLContextGLES::Create(desc, &error);
    ASSERT_NE(main, nullptr) << error;
    std::unique_ptr<EGLContextGLES> worker = main->CreateShared(&error);
    ASSERT_NE(worker, nullptr) << error;
    ASSERT_TRUE(main->MakeCurrent());

    // The worker makes its own context current on its thread while the main thread keeps its own.
    std::packaged_task<std::array<uint8_t, 4>()> task([&worker]() {
        // Returned as zeros when the worker cannot bind its context, which fails the comparison
        // with blue on the main thread.
        std::array<uint8_t, 4> px{};
        if (!worker->MakeCurrent())
            return px;
        EGLTestGL& gl = TestGL();
        // Made in the worker's own context, because framebuffer objects are not shared between
        // contexts even when renderbuffers are.
        GLuint fbo = 0, rb = 0;
        gl.GenFramebuffers(1, &fbo);
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 2, 2);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        px = gl.ClearAndReadCenter(0.0f, 0.0f, 1.0f, 1.0f, 1, 1);
        // Unbound before the thread ends, since the main thread destroys this context later.
        EGLContextGLES::ReleaseCurrent();
        return px;
    });
    std::future<std::array<uint8_t, 4>> result = task.get_future();
    std::thread thread(std::move(task));
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(60)));
    thread.join();
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), result.get());
    EXPECT_TRUE(main->IsCurrent());
    EXPECT_EQ((std::array<uint8_t, 4>{255, 255, 255, 255}), TestGL().ClearAndReadCenter(1, 1, 1, 1, 0, 0));
    EGLContextGLES::ReleaseCurrent();
}

TEST(EGLContextGLES, ADisplayOpenedAheadIsSharedByTheNextAcquireAndHeldOnlyUntilThen)
{
    std::string error;
    EGLDisplayGLES::AcquireAhead();
    std::weak_ptr<EGLDisplayGLES> opened;
    {
        std::shared_ptr<EGLDisplayGLES> display = EGLDisplayGLES::Acquire(&error);
        ASSERT_NE(display, nullptr) << error;
        opened = display;
        std::shared_ptr<EGLDisplayGLES> again = EGLDisplayGLES::Acquire(&error);
        EXPECT_EQ(display, again);
    }
    // The ahead hold went with that Acquire: the last user's release terminates the display.
    EXPECT_TRUE(opened.expired());
    // Also joins the thread and empties its variable; without that the AcquireAhead below would
    // return at once and start nothing.
    EGLDisplayGLES::FinishAcquireAhead();

    // A display opened ahead that nothing takes is let go when the wait for it ends; a context
    // made afterwards opens a working display again.
    EGLDisplayGLES::AcquireAhead();
    EGLDisplayGLES::FinishAcquireAhead();
    EGLContextDesc desc;
    desc.width = 4;
    desc.height = 4;
    std::unique_ptr<EGLContextGLES> ctx = EGLContextGLES::Create(desc, &error);
    ASSERT_NE(ctx, nullptr) << error;
    ASSERT_TRUE(ctx->MakeCurrent()) << ctx->GetLastError();
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), TestGL().ClearAndReadCenter(1.0f, 0.0f, 0.0f, 1.0f, 1, 1));
    EGLContextGLES::ReleaseCurrent();
}

TEST(EGLContextGLES, AContextMadeAheadGoesToTheFirstCreateOfAnEqualDescriptionOnly)
{
    std::string error;
    EGLContextDesc ahead;
    ahead.width = 4;
    ahead.height = 4;
    ahead.depthBits = 0;
    ahead.stencilBits = 0;
    {
        // Made on the ahead thread, current and drawing on this one.
        EGLDisplayGLES::AcquireAhead(&ahead);
        // The descriptions are equal, so Create joins the ahead thread before it answers; the
        // result does not depend on which thread is faster.
        std::unique_ptr<EGLContextGLES> taken = EGLContextGLES::Create(ahead, &error);
        ASSERT_NE(taken, nullptr) << error;
        EXPECT_TRUE(taken->WasMadeAhead());
        EXPECT_EQ(4, taken->GetWidth());
        ASSERT_TRUE(taken->MakeCurrent()) << taken->GetLastError();
        EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), TestGL().ClearAndReadCenter(0.0f, 1.0f, 0.0f, 1.0f, 2, 2));
        // A second Create of that description makes its own.
        std::unique_ptr<EGLContextGLES> second = EGLContextGLES::Create(ahead, &error);
        ASSERT_NE(second, nullptr) << error;
        EXPECT_FALSE(second->WasMadeAhead());
        EGLContextGLES::ReleaseCurrent();
        EGLDisplayGLES::FinishAcquireAhead();
    }
    {
        // Descriptions that differ in one field each are not served by it; once the wait for the
        // thread ends, no later Create gets it either.
        EGLDisplayGLES::AcquireAhead(&ahead);
        EGLContextDesc deeper = ahead;
        deeper.depthBits = 24;
        EGLContextDesc wider = ahead;
        wider.width = 8;
        // The defaulted operator== compares all fields, so one difference (depth 24 against 0, or
        // width 8 against 4) is enough to be turned away, and the ahead thread is not joined for
        // it.
        for (const EGLContextDesc& other : {deeper, wider})
        {
            std::unique_ptr<EGLContextGLES> own = EGLContextGLES::Create(other, &error);
            ASSERT_NE(own, nullptr) << error;
            EXPECT_FALSE(own->WasMadeAhead());
        }
        // Joins the thread and destroys the unused 4x4 context; the description is cleared as
        // well, so the next Create has nothing to match.
        EGLDisplayGLES::FinishAcquireAhead();
        std::unique_ptr<EGLContextGLES> late = EGLContextGLES::Create(ahead, &error);
        ASSERT_NE(late, nullptr) << error;
        EXPECT_FALSE(late->WasMadeAhead());
    }
    {
        // An invalid request is refused even with a context ahead of that description.
        EGLContextDesc invalid = ahead;
        invalid.esMajor = 4;
        // Create refuses this description before it looks for a context made ahead, so the thread
        // is not joined there; FinishAcquireAhead joins it and drops whatever it made.
        EGLDisplayGLES::AcquireAhead(&invalid);
        EXPECT_EQ(nullptr, EGLContextGLES::Create(invalid, &error));
        EXPECT_EQ("Invalid OpenGL ES context request", error);
        EGLDisplayGLES::FinishAcquireAhead();
    }
}
