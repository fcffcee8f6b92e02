/*
 * Turns a subprogram's type number and code into a back end's program object, or null when the
 * running device cannot take it. Back ends first install factories and a mask of GLES types in one
 * mutex-guarded record; creation copies that record and picks a path by number range, and the skip
 * test answers from similar ranges. Creation asks the real device for its renderer, while the skip
 * test asks the device from GetGfxDevicePtr.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

#include <mutex>

namespace
{
    struct ProgramFactories
    {
        std::mutex lock;
        GpuProgramFactory gles = nullptr;
        GpuProgramFactory metal = nullptr;
        uint32_t glesTypes = 0;
    };
    ProgramFactories& Factories()
    {
        static ProgramFactories factories;
        return factories;
    }

    bool IsGLESRenderer(int r) { return r == kGfxRendererOpenGLES20 || r == kGfxRendererOpenGLES3x || r == kGfxRendererOpenGLCore; }
    bool IsGLESType(int t) { return t >= 2 && t <= 8; }
    int RendererOf(GfxDevice* device) { return device != nullptr ? device->GetRenderer() : kGfxRendererNull; }
}

GpuProgram::GpuProgram()
{
    for (int32_t& c : channelMap)
        c = -1;
}

void SetGpuProgramFactory(int renderer, GpuProgramFactory factory)
{
    ProgramFactories& f = Factories();
    std::lock_guard<std::mutex> guard(f.lock);
    if (renderer == kGfxRendererMetal)
        f.metal = factory;
    else if (IsGLESRenderer(renderer))
        f.gles = factory;
}

void SetSupportedGLESProgramTypes(uint32_t typeMask)
{
    ProgramFactories& f = Factories();
    std::lock_guard<std::mutex> guard(f.lock);
    f.glesTypes = typeMask;
}

GpuProgram* CreateGpuProgramByType(int programType, GfxBytes code, GpuProgramCreateInfo& info)
{
    const int r = RendererOf(GetRealGfxDevicePtr());
    ProgramFactories& f = Factories();
    GpuProgramFactory gles, metal;
    uint32_t glesTypes;
    {
        // Copied out so that the factory runs without the lock: std::mutex is not recursive, and a
        // factory that installed another one would deadlock.
        std::lock_guard<std::mutex> guard(f.lock);
        gles = f.gles;
        metal = f.metal;
        glesTypes = f.glesTypes;
    }
    if (IsGLESType(programType))
    {
        // Bit n of the mask stands for type n, so 0x30 admits types 4 and 5; the range test before
        // keeps the shift within 2 to 8.
        if (!IsGLESRenderer(r) || (glesTypes & (1u << programType)) == 0 || gles == nullptr)
            return nullptr;
        return gles(programType, code, info);
    }
    if (programType >= 15 && programType <= 22)
        return nullptr;
    if (programType == 23 || programType == 24)
    {
        if (r != kGfxRendererMetal)
            return nullptr;
        GpuProgram* program = nullptr;
        if (programType == 23 && code.size == 0)
            program = new GpuProgramDummyMetal();
        else if (metal != nullptr)
            program = metal(programType, code, info);
        if (program == nullptr)
            return nullptr;
        // Overwrites the constructor's -1 entries with what info holds, for the dummy as well as
        // for a factory's program.
        program->vertexInputMask = info.vertexInputMask;
        for (int i = 0; i < kGpuProgramChannelCount; ++i)
            program->channelMap[i] = info.channelMap[i];
        return program;
    }
    if (programType == 1 || (programType >= 9 && programType <= 12) || programType == 25)
        return nullptr;
    ErrorString("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Zolva version.");
    return nullptr;
}

bool IsGpuProgramTypeForOtherDevice(int programType)
{
    const int r = RendererOf(GetGfxDevicePtr());
    // Without a device, or on the null renderer, nothing counts as foreign, so no subprogram is
    // skipped.
    if (r == kGfxRendererNull)
        return false;
    if (IsGLESType(programType))
    {
        std::lock_guard<std::mutex> guard(Factories().lock);
        return !(IsGLESRenderer(r) && (Factories().glesTypes & (1u << programType)) != 0);
    }
    if (programType >= 15 && programType <= 22)
        return true;
    if (programType == 23 || programType == 24)
        return r != kGfxRendererMetal;
    if (programType == 1 || (programType >= 9 && programType <= 14) || programType == 25)
        return true;
    return false;
}
