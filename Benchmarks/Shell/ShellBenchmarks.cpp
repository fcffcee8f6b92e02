// The application shell's frame rate and the cost of a frame capture.
//
// ShellFrame1280x720: the whole shell headless (display link back to back, the sample scene's
// player loop, each frame cleared by the engine's OpenGL ES device on the shell's context (llvmpipe), blitted
// into a 1280 x 720 renderbuffer layer and presented), measured per frame over one run; the program runs the shell once, so the run is
// one iteration. Anchor: copying one 1280 x 720 RGBA frame, the least a present does.
//
// CaptureFramePng: reading back a presented 1280 x 720 layer (CPU storage, so the GL readback is
// not in it) and writing it as PNG, as --capture does. Anchor: a plain libpng write of the same pixels (its simplified API with its
// default settings).

#include "Classes/ShellMain.h"
#include "Platform/UIKit/LayerStorage.h"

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
