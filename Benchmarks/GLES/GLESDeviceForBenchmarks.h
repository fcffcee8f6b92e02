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
//
// The scenes that draw into a render target start alike (StartBenchmarkScene, MakeBenchmarkTarget),
// are made once per program (SharedBenchmarkScene) and read their target back through a
// framebuffer of their own (ReadBenchmarkTarget).

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>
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

// The object layer started without graphics and the program's device installed: the first steps
// of a scene with objects of its own. Null when no device can be made.
inline GfxDeviceGLES* StartBenchmarkScene()
{
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    return SharedBenchmarkDevice(64, 64);
}

// A colour-only render texture of the size, created on the device; null when it cannot be.
inline RenderTexture* MakeBenchmarkTarget(int width, int height)
{
    RenderTexture* target = CreateObjectFromCode<RenderTexture>();
    target->SetWidth(width);
    target->SetHeight(height);
    target->SetDepthFormat(0);
    target->AwakeFromLoad(kAwakeFromLoadDefault);
    return target->Create() ? target : nullptr;
}

// The scene of type `Scene` (a `device` member and `bool Init()`), made once per program and never
// destroyed; its device is null when Init failed, and the program's device is installed again at
// every call (another scene may have drawn since).
template <class Scene> Scene& SharedBenchmarkScene()
{
    static Scene& scene = *new Scene;
    static const bool ok = scene.Init();
    if (!ok)
        scene.device = nullptr;
    if (scene.device != nullptr)
        SharedBenchmarkDevice(64, 64);
    return scene;
}

// glReadPixels of the target's texture into `pixels` (RGBA rows, the bottom row first) through a
// framebuffer made for the read; the device's state is invalidated after it. False when the
// target has no texture on the device.
inline bool ReadBenchmarkTarget(GfxDeviceGLES& device, RenderTexture& target, int width, int height, uint8_t* pixels)
{
    const GLESEntryPoints& gl = device.GetApi().gl;
    const TextureRecordGLES* record = device.GetTextureRecord(target.GetTextureID());
    if (record == nullptr)
        return false;
    GLuint fb = 0;
    gl.glGenFramebuffers(1, &fb);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, 0);
    gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gl.glDeleteFramebuffers(1, &fb);
    device.InvalidateState();
    return true;
}
