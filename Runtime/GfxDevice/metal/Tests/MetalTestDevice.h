#pragma once

// A Metal device on a configured recording GPU for the Metal device's standalone tests: the
// configuration, the shell hooks (compatibility shims always installed), fresh caps, the
// device, and everything put back when it goes.

#include "Classes/Zolva/MetalHelper.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <memory>

struct MetalTestDevice
{
    std::unique_ptr<GfxDevice> owned;
    GfxDeviceMetal* device = nullptr;
    mtl::Device* gpu = nullptr;

    explicit MetalTestDevice(const mtl::FakeDeviceConfig& config = mtl::FakeDeviceConfig::F4F7(), MetalShellHooks hooks = MetalShellHooks())
    {
        mtl::SetFakeDeviceConfig(&config);
        hooks.installShims = InstallMetalCompatibilityShims;
        SetMetalShellHooks(hooks);
        GetGraphicsCaps() = GraphicsCaps();
        owned.reset(CreateGfxDeviceMetal());
        device = GetMetalDevice();
        gpu = GetMetalDeviceObject();
    }
    ~MetalTestDevice()
    {
        owned.reset();
        SetMetalShellHooks(MetalShellHooks());
    }
    MetalTestDevice(const MetalTestDevice&) = delete;
    MetalTestDevice& operator=(const MetalTestDevice&) = delete;
};
