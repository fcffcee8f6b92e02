#pragma once

// A kit system that writes its two outputs into its rectangle of shared atlas textures.

#include "Platform/Enlighten/UpdateManager.h"

#include <atomic>
#include <mutex>
#include <cstdint>

class ZolvaGPUTexture;

// The three textures of one atlas: irradiance (slot 0), directionality (slot 1) and the systems'
// RGBX pictures (slot 2).
struct AtlasTextureSet
{
    uint32_t textureIds[3] = {0, 0, 0};
    // Held while the kit's update thread writes a system's outputs into the pixels of textures
    // 0 and 1, and while the main thread uploads them.
    std::mutex pixelsLock;
    // Written by the kit's update thread after a solve, read by the main thread.
    std::atomic<uint8_t> dirty[3];
    std::atomic<uint8_t> valid[3];
    // Output bindings of live systems, two a system.
    std::atomic<int32_t> users{0};
    // Collected only at 0; starts at 1 and drops to 0 at construction.
    std::atomic<int32_t> referenceCount{0};
    AtlasTextureSet()
    {
        for (int i = 0; i < 3; ++i)
        {
            dirty[i].store(0);
            valid[i].store(0);
        }
        referenceCount.store(1);
        referenceCount.fetch_sub(1);
    }
};

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem() : CpuSystem(0) {}
    ~AtlasedSystem() override;

    AtlasTextureSet* GetAtlasSet() const { return m_AtlasSet; }
    // One output bound into the set (its users were counted up by the binder). Binding into
    // another set gives the old set's counts back first.
    void SetAtlasSet(AtlasTextureSet* set);
    // Unbinds: the set's users lose this system's bindings.
    void ClearAtlasSet();
    // The outputs the kit writes through; released with the system.
    void SetOutputTextures(Enlighten::IGpuTexture* irradiance, Enlighten::IGpuTexture* directionality)
    {
        m_Outputs[0] = irradiance;
        m_Outputs[1] = directionality;
    }

    // After a solve: marks slots 0 and 1 dirty and their valid flags from the solution space.
    void OnSolved() override;

private:
    AtlasTextureSet* m_AtlasSet = nullptr;
    int32_t m_Bindings = 0;
    Enlighten::IGpuTexture* m_Outputs[2] = {nullptr, nullptr};
};
