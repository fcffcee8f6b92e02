#pragma once

// Process-wide pieces of the device layer outside any one device: the boot options that steer
// device threading, the frame-timing manager, the resource-id table of texture objects, and the
// shader model a feature mask stands for.

#include "Runtime/Threading/SimpleLock.h"
#include "Runtime/Utilities/BootConfig.h"

#include <atomic>
#include <cstdint>

namespace GfxBootOptions
{
    extern BootConfig::Parameter<bool> gfxEnableGfxJobs;       // "gfx-enable-gfx-jobs", not read
    extern BootConfig::Parameter<bool> gfxEnableNativeGfxJobs; // "gfx-enable-native-gfx-jobs", not read
    extern BootConfig::Parameter<bool> gfxDisableMTRendering;  // "gfx-disable-mt-rendering"
    extern BootConfig::Parameter<const char*> forceGfxJobs;    // "force-gfx-jobs", not read
    extern BootConfig::Parameter<bool> forceGfxDirect;         // "force-gfx-direct": mode 0
    extern BootConfig::Parameter<bool> forceGfxST;             // "force-gfx-st": mode 1
    extern BootConfig::Parameter<bool> forceGfxMT;             // "force-gfx-mt": mode 2
}

// Frame timing collects nothing on this platform.
class FrameTimingManager
{
public:
    virtual ~FrameTimingManager() {}
    virtual void CaptureFrameTimings() {}
    virtual void ResetFrameTimings() {}
    virtual double GetGpuTimerFrequency() { return 0.0; }
    virtual uint32_t GetLatestTimings() { return 0; }
    virtual uint32_t GetTimingCount() { return 0; }
};
void CreateFrameTimingManager();
void DestroyFrameTimingManager();
FrameTimingManager* GetFrameTimingManager();

// Ids 0 to 0xFFFFF mapped to pointers in 1,024 pages of 1,024 entries, created on first write.
// Writers are serialised by a lock; readers take none (a page is zeroed before it is published
// and never freed while the table is in use).
class ResourceIdTable
{
public:
    enum : uint32_t
    {
        kPageSize = 1024,
        kPageCount = 1024,
        kMaxId = kPageSize * kPageCount - 1,
    };
    enum { kDoNotFreePages = 1 };

    explicit ResourceIdTable(int flags = 0);
    ~ResourceIdTable();

    void UpdateResource(uint32_t id, void* value);
    void* GetResource(uint32_t id) const;
    // Frees every page.
    void Clear();
    int GetAllocatedPageCount() const;

private:
    std::atomic<void**> m_Pages[kPageCount];
    int m_Flags;
    SimpleLock m_WriterLock;
};

// The process-wide texture table: TextureID -> back-end texture object.
ResourceIdTable& GetTextureIdTable();

// Shader model times ten (20 to 50) for a mask of graphics feature bits.
int GetShaderModelFromFeatureMask(uint32_t mask);
