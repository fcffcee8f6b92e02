// The shell on the Metal display surface over the recording Metal layer: the run selects Metal,
// makes the engine's Metal device, presents one drawable per frame, and the captured frames hold
// the drawable's bytes. The display's buffers are the engine device's back buffer: each frame is
// cleared through the engine's device and the cameras render into the drawable. The layer only
// records draws, so each frame shows the clear; at the screen's size those bytes equal what the
// OpenGL ES back end's surface clears and presents.

#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Zolva/DisplayManager.h"
#include "Classes/Zolva/GlesHelper.h"
#include "Platform/UIKit/LayerStorage.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    // One shell run on the Metal surface in a child process, clearing to the colour given.
    ShellChildRun RunShellInChild(const std::string& bundle, const std::string& captures, int frames, const char* clear)
    {
        return RunShellInChildProcess({"ShellMetalRunTests", bundle, "--temporary-sandbox", "--headless", "--frames", std::to_string(frames),
                                       "--capture", captures, "--screen", "40x30@2", "--renderer", "metal", "--clear-color", clear},
                                      captures);
    }

    // The OpenGL ES back end's display surface at the given size, cleared and presented once.
    bool GlesClearedSurface(GlesRenderingBackend& backend, int w, int h, const uint8_t rgb[3], std::vector<uint8_t>& out, std::string& error)
    {
        ZolvaDisplaySurfaceBase surface;
        surface.api = 3;
        surface.systemW = surface.targetW = w;
        surface.systemH = surface.targetH = h;
        surface.clearColor[0] = rgb[0];
        surface.clearColor[1] = rgb[1];
        surface.clearColor[2] = rgb[2];
        surface.layer = backend.CreateLayerStorage();
        if (!surface.layer->Allocate(w, h, error) || !backend.BuildTargetSurface(surface, error) || !backend.BuildDepthBuffer(surface, error))
            return false;
        backend.BuildEngineBuffers(surface);
        backend.ClearColorBuffer(surface);
        backend.ResolveColorBuffer(surface);
        surface.layer->Present();
        const bool read = surface.layer->ReadPixels(out);
        backend.ReleaseColorBuffer(surface);
        return read;
    }
}

TEST(ShellMetalRun, MetalPresentsADrawablePerFrameAndItsClearMatchesOpenGLES)
{
    std::error_code pathError;
    const std::string bundle = (std::filesystem::read_symlink("/proc/self/exe", pathError).parent_path().parent_path() / "SampleBundle").string();
    if (!std::filesystem::exists(bundle + "/Data/globalgamemanagers"))
        GTEST_SKIP() << "the sample bundle is not built at " << bundle << " (ninja SampleBundle)";
    TemporaryFolder folder;
    const int frames = 3;
    struct Case
    {
        const char* clear;
        uint8_t rgb[3];
    };
    // Colours whose channels differ, so swapped red and blue or a lost channel shows.
    const Case cases[] = {{"51,102,153", {51, 102, 153}}, {"250,7,128", {250, 7, 128}}};
    std::vector<ShellChildRun> runs;
    // The Metal runs first: the OpenGL ES context below is made after the last fork.
    for (const Case& c : cases)
        runs.push_back(RunShellInChild(bundle, folder / ("metal-" + std::to_string(runs.size())), frames, c.clear));

    GlesRenderingBackend gles;
    std::string error;
    if (!gles.CreateContext(3, error))
        GTEST_SKIP() << "no OpenGL ES 3 context: " << error;
    for (size_t k = 0; k < runs.size(); ++k)
    {
        const Case& c = cases[k];
        const ShellChildRun& metal = runs[k];
        ASSERT_EQ(metal.status, 0) << c.clear;
        // Metal was selected and every presented frame (the start-up one and one per display-link
        // frame) presented a drawable and was captured.
        EXPECT_EQ(metal.api, 4);
        // The engine's device is the Metal one (renderer 16), made over the shell's device.
        EXPECT_EQ(metal.renderer, 16);
        EXPECT_EQ(metal.frames, frames);
        EXPECT_EQ(metal.presented, frames + 1);
        EXPECT_EQ(metal.drawables, metal.presented);
        // Every presented frame was opened by the engine device's clear of the display's buffers,
        // and in every frame the scene's camera rendered into the drawable as well: its pass
        // clears depth and loads the colour (the sky is drawn by the sky material, whose draw the
        // layer records; this bundle's shaders carry no Metal programs, so nothing is drawn).
        EXPECT_EQ(metal.deviceClears, metal.presented);
        EXPECT_GE(metal.drawablePasses, metal.presented + metal.frames);
        ASSERT_EQ(metal.captured, metal.presented);
        ASSERT_EQ((long)metal.images.size(), metal.captured);

        // The screen's pixel size: 40 x 30 points at scale 2.
        std::vector<uint8_t> glesBytes;
        ASSERT_TRUE(GlesClearedSurface(gles, 80, 60, c.rgb, glesBytes, error)) << error;
        ASSERT_EQ(glesBytes.size(), size_t(80 * 60 * 4));
        for (size_t i = 0; i < metal.images.size(); ++i)
        {
            const CapturedFrame& m = metal.images[i];
            ASSERT_TRUE(m.read) << c.clear << " frame " << i << ": " << m.error;
            ASSERT_EQ(m.width, 80);
            ASSERT_EQ(m.height, 60);
            int wrong = 0;
            for (size_t p = 0; p < m.rgba.size(); p += 4)
                if (m.rgba[p] != c.rgb[0] || m.rgba[p + 1] != c.rgb[1] || m.rgba[p + 2] != c.rgb[2] || m.rgba[p + 3] != 255)
                    ++wrong;
            EXPECT_EQ(wrong, 0) << c.clear << " frame " << i << ": Metal pixels other than the clear colour";
            EXPECT_TRUE(m.rgba == glesBytes) << c.clear << " frame " << i << ": the Metal and OpenGL ES bytes differ";
        }
    }
}
