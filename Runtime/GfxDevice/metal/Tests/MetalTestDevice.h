#pragma once

// A Metal device on a configured recording GPU for the Metal device's standalone tests: the
// configuration, the shell hooks (compatibility shims always installed), fresh caps, the
// device, and everything put back when it goes.

#include "Classes/Zolva/MetalHelper.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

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

// The layer's log lines with object numbers removed ("CommandBuffer#12 commit" -> "CommandBuffer
// commit"): logs of runs that made different numbers of objects compare line by line.
inline std::vector<std::string> MetalLogEvents(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& l : lines)
    {
        std::string e;
        for (size_t i = 0; i < l.size(); ++i)
        {
            if (l[i] == '#')
            {
                while (i + 1 < l.size() && std::isdigit((unsigned char)l[i + 1]))
                    ++i;
                continue;
            }
            e += l[i];
        }
        out.push_back(std::move(e));
    }
    return out;
}
