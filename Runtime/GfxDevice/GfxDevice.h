#pragma once

// The graphics device as the core and shader layers see it: the renderer number of the running
// device and the per-program constant setter of compute kernels. The graphics device layer
// derives its devices from this and installs the main-thread one.

#include <cstdint>

struct GpuProgram;
struct ComputeShaderParam;

enum GfxDeviceRenderer
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

class GfxDevice
{
public:
    explicit GfxDevice(int renderer = kGfxRendererNull) : m_Renderer(renderer) {}
    virtual ~GfxDevice() {}

    int GetRenderer() const { return m_Renderer; }

    // Sets one constant of a compute kernel's program directly (a constant outside the program's
    // constant buffers). The null device ignores it.
    virtual void SetComputeProgramConstant(GpuProgram* program, const ComputeShaderParam& param, int byteCount, const void* value) {}

protected:
    int m_Renderer;
};

namespace gfx_device_detail
{
    inline GfxDevice*& MainDeviceSlot()
    {
        static GfxDevice* device = nullptr;
        return device;
    }
}

// The main-thread device, or null before one is installed.
inline GfxDevice* GetGfxDevicePtr() { return gfx_device_detail::MainDeviceSlot(); }
// The main-thread device; only valid while IsGfxDevice is true.
inline GfxDevice& GetGfxDevice() { return *gfx_device_detail::MainDeviceSlot(); }
inline bool IsGfxDevice() { return gfx_device_detail::MainDeviceSlot() != nullptr; }
inline void SetGfxDevice(GfxDevice* device) { gfx_device_detail::MainDeviceSlot() = device; }
