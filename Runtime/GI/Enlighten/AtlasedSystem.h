#pragma once

// A kit system that writes its two outputs into its rectangle of shared atlas textures.

#include "Platform/Enlighten/UpdateManager.h"

#include <atomic>
#include <cstdint>

class ZolvaGPUTexture;

// The three textures of one atlas: irradiance (slot 0), directionality (slot 1) and the systems'
// RGBX pictures (slot 2).
struct AtlasTextureSet
{
    uint32_t textureIds[3] = {0, 0, 0};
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
    void SetAtlasSet(AtlasTextureSet* set) { m_AtlasSet = set; }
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
    Enlighten::IGpuTexture* m_Outputs[2] = {nullptr, nullptr};
};
