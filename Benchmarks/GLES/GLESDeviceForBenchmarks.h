#pragma once

// The OpenGL ES device a benchmark draws on: the shader runtime started (once per process), a
// level 3 device of the given size made on Mesa and installed as the main device, accepting the
// GLSL ES 3.00 one-text programs. Null, with the reason on stderr, when no device can be made.
//
// SharedBenchmarkDevice is the one device of a program whose benchmarks have scenes of their own:
// each scene draws on it and installs it again before it runs, so benchmarks may run in any order
// or interleaved (a device of each scene, installed as the process's device, left the others
// drawing their resources on the wrong one). It is never destroyed, nor are the scenes that use
// it: a static destructor would run after the memory manager and the GL library are gone.

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdio>
#include <memory>
#include <string>

inline std::unique_ptr<GfxDeviceGLES> InstallDeviceForBenchmarks(int width, int height)
{
    if (GetShaderKeywordCount() == 0)
        InitializeShaderRuntime();
    if (GetGlobalShaderRenderStatePtr() == nullptr)
        InitializeGlobalShaderRenderState();
    GfxDeviceGLESDesc desc;
    desc.level = kGLLevelES3;
    desc.width = width;
    desc.height = height;
    std::string error;
    std::unique_ptr<GfxDeviceGLES> device(GfxDeviceGLES::Create(desc, &error));
    if (!device)
    {
        std::fprintf(stderr, "No OpenGL ES device: %s\n", error.c_str());
        return nullptr;
    }
    SetGfxDevice(device.get());
    SetRealGfxDevice(device.get());
    SetSupportedGLESProgramTypes(1u << 4);
    return device;
}

inline GfxDeviceGLES* SharedBenchmarkDevice(int width, int height)
{
    static const int madeWidth = width, madeHeight = height;
    static GfxDeviceGLES* const device = InstallDeviceForBenchmarks(width, height).release();
    if (device != nullptr)
    {
        if (width != madeWidth || height != madeHeight)
            std::fprintf(stderr, "SharedBenchmarkDevice: %dx%d asked, the program's device is %dx%d\n", width, height, madeWidth, madeHeight);
        SetGfxDevice(device);
        SetRealGfxDevice(device);
    }
    return device;
}
