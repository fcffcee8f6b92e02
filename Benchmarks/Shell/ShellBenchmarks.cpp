// The application shell's frame rate and the cost of a frame capture.
//
// ShellFrame1280x720: the whole shell headless (display link back to back, the sample scene's
// player loop, each frame cleared by the engine's OpenGL ES device on the shell's context (llvmpipe), blitted
// into a 1280 x 720 renderbuffer layer and presented), measured per frame over one run; the program runs the shell once, so the run is
// one iteration. Anchors: copying one 1280 x 720 RGBA frame, the least a present does; and
// AnchorBareEglFrame1280x720, a bare EGL program doing the frame's GL work in the same process:
// a 1280 x 720 colour renderbuffer with packed depth and stencil, cleared (colour, depth,
// stencil), depth and stencil invalidated, flushed. Both are information only, never a goal: the
// copy is one memcpy, and the bare frame clears but draws none of the scene's triangles and does
// not blit into the layer, so neither does the shell frame's job (the row's label says so). A fair
// anchor is the bare EGL frame drawing the same triangles and blitting as the shell does.
//
// CaptureFramePng: reading back a presented 1280 x 720 layer (CPU storage, so the GL readback is
// not in it) and writing it as PNG, as --capture does. Anchor: a plain libpng write of the same pixels (its simplified API with its
// default settings).

#include "Classes/ShellMain.h"
#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/UIKit/LayerStorage.h"

#include <GLES3/gl3.h>

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    const int kWidth = 1280, kHeight = 720;
    const int kShellFrames = 600;

    std::string BenchFolder()
    {
        static const std::string folder = (std::filesystem::temp_directory_path() / ("zolva-shell-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::vector<uint8_t> Frame()
    {
        std::vector<uint8_t> pixels((size_t)kWidth * kHeight * 4);
        // A cleared frame with a gradient band, so compression has some work.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                uint8_t* p = &pixels[((size_t)y * kWidth + x) * 4];
                p[0] = 51;
                p[1] = (uint8_t)(y < 100 ? x : 102);
                p[2] = 153;
                p[3] = 255;
            }
        return pixels;
    }

    void ShellFrame1280x720(benchmark::State& state)
    {
        static bool ran = false;
        static int status = -1;
        if (!ran)
        {
            ran = true;
            std::error_code error;
            const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
            std::string bundle = (exe.parent_path().parent_path() / "SampleBundle").string();
            std::vector<std::string> args = {"ShellBenchmarks", bundle, "--temporary-sandbox", "--headless", "--frames", std::to_string(kShellFrames), "--screen", "640x360@2"};
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            status = ZolvaShellMain((int)argv.size(), argv.data());
        }
        const ShellRunSummary& summary = GetShellRunSummary();
        if (status != 0 || summary.frames == 0)
        {
            state.SkipWithError("the shell run failed (is the sample bundle built?)");
            return;
        }
        for (auto _ : state)
            state.SetIterationTime(summary.frameSeconds / summary.frames);
        state.counters["fps"] = summary.frames / summary.frameSeconds;
        state.counters["presented"] = (double)summary.presented;
        state.SetLabel("information only: the anchors draw none of the scene");
    }
    BENCHMARK(ShellFrame1280x720)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

    void AnchorCopyFrame1280x720(benchmark::State& state)
    {
        const std::vector<uint8_t> source = Frame();
        std::vector<uint8_t> target(source.size());
        for (auto _ : state)
        {
            std::memcpy(target.data(), source.data(), source.size());
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
    }
    BENCHMARK(AnchorCopyFrame1280x720)->Unit(benchmark::kMicrosecond);

    void AnchorBareEglFrame1280x720(benchmark::State& state)
    {
        zplatform::EGLContextDesc desc;
        desc.depthBits = 0;
        desc.stencilBits = 0;
        std::string error;
        std::unique_ptr<zplatform::EGLContextGLES> context = zplatform::EGLContextGLES::Create(desc, &error);
        if (!context || !context->MakeCurrent())
        {
            state.SkipWithError(("no OpenGL ES here: " + error).c_str());
            return;
        }
        auto gl = [](const char* name) { return zplatform::EGLContextGLES::GetProcAddress(name); };
        auto genRenderbuffers = reinterpret_cast<void (*)(GLsizei, GLuint*)>(gl("glGenRenderbuffers"));
        auto bindRenderbuffer = reinterpret_cast<void (*)(GLenum, GLuint)>(gl("glBindRenderbuffer"));
        auto renderbufferStorage = reinterpret_cast<void (*)(GLenum, GLenum, GLsizei, GLsizei)>(gl("glRenderbufferStorage"));
        auto genFramebuffers = reinterpret_cast<void (*)(GLsizei, GLuint*)>(gl("glGenFramebuffers"));
        auto bindFramebuffer = reinterpret_cast<void (*)(GLenum, GLuint)>(gl("glBindFramebuffer"));
        auto framebufferRenderbuffer = reinterpret_cast<void (*)(GLenum, GLenum, GLenum, GLuint)>(gl("glFramebufferRenderbuffer"));
        auto clearColor = reinterpret_cast<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>(gl("glClearColor"));
        auto clear = reinterpret_cast<void (*)(GLbitfield)>(gl("glClear"));
        auto viewport = reinterpret_cast<void (*)(GLint, GLint, GLsizei, GLsizei)>(gl("glViewport"));
        auto invalidate = reinterpret_cast<void (*)(GLenum, GLsizei, const GLenum*)>(gl("glInvalidateFramebuffer"));
        auto flush = reinterpret_cast<void (*)()>(gl("glFlush"));
        auto finish = reinterpret_cast<void (*)()>(gl("glFinish"));
        GLuint colour = 0, depth = 0, framebuffer = 0;
        genRenderbuffers(1, &colour);
        bindRenderbuffer(GL_RENDERBUFFER, colour);
        renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        genRenderbuffers(1, &depth);
        bindRenderbuffer(GL_RENDERBUFFER, depth);
        renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        genFramebuffers(1, &framebuffer);
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        viewport(0, 0, kWidth, kHeight);
        const GLenum depthAndStencil[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        float shade = 0;
        for (auto _ : state)
        {
            shade = shade > 0.9f ? 0.0f : shade + 0.01f;
            clearColor(0.2f, shade, 0.6f, 1.0f);
            clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            invalidate(GL_FRAMEBUFFER, 2, depthAndStencil);
            flush();
        }
        finish();
        zplatform::EGLContextGLES::ReleaseCurrent();
    }
    BENCHMARK(AnchorBareEglFrame1280x720)->Unit(benchmark::kMicrosecond);

    void CaptureFramePng(benchmark::State& state)
    {
        uikit::CpuLayerStorage layer;
        std::string error;
        layer.Allocate(kWidth, kHeight, error);
        uikit::PixelBuffer frame;
        frame.Allocate(kWidth, kHeight, 1);
        frame.rgba = Frame();
        layer.Store(frame);
        const std::string path = BenchFolder() + "/capture.png";
        std::vector<uint8_t> pixels;
        for (auto _ : state)
        {
            layer.ReadPixels(pixels);
            if (!uikit::WritePng(path, pixels.data(), layer.GetWidth(), layer.GetHeight(), error))
            {
                state.SkipWithError(error.c_str());
                break;
            }
        }
        state.counters["bytes"] = (double)std::filesystem::file_size(path);
    }
    BENCHMARK(CaptureFramePng)->Unit(benchmark::kMillisecond);

    void AnchorPlainLibpngWrite(benchmark::State& state)
    {
        const std::vector<uint8_t> pixels = Frame();
        const std::string path = BenchFolder() + "/anchor.png";
        for (auto _ : state)
        {
            png_image image;
            std::memset(&image, 0, sizeof(image));
            image.version = PNG_IMAGE_VERSION;
            image.width = kWidth;
            image.height = kHeight;
            image.format = PNG_FORMAT_RGBA;
            if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
            {
                state.SkipWithError(image.message);
                break;
            }
        }
        state.counters["bytes"] = (double)std::filesystem::file_size(path);
    }
    BENCHMARK(AnchorPlainLibpngWrite)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(BenchFolder(), ignored);
    return 0;
}
