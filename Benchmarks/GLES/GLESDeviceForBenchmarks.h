#pragma once

// The OpenGL ES device a benchmark draws on: the shader runtime started (once per process), a
// level 3 device of the given size made on Mesa and installed as the main device, accepting the
// GLSL ES 3.00 one-text programs. Null, with the reason on stderr, when no device can be made.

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
