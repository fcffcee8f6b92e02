#pragma once

// The GI baker: writes a scene's realtime-GI data files (the eight kinds the engine's readers
// accept) into the scene's GI folder, "<scene folder>/GI/<scene name>/xx/<hash>.<ext>".

#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ContentBuilder
{
    // The GI folder of a scene given by its path inside the data folder ("Scenes/Level.zolva" gives
    // "<data>/Scenes/GI/Level"). Refuses absolute scene paths and ".." components: the folder stays
    // inside the data folder.
    bool GIDataFolderOfScene(const std::string& dataFolder, const std::string& scenePath, std::string& folder, std::string* error);

    struct BakedGISystem
    {
        Hash128 inputSystemHash;      // the structures' GUID
        Hash128 radiositySystemHash;  // names all six files
        uint32_t outputWidth = 8;     // the core's output size; textures at scale 1 are half of it
        uint32_t outputHeight = 8;
        std::vector<uint8_t> workspace, visibility, material, precompute;
        std::vector<uint32_t> rgbTexels;  // outputWidth x outputHeight
        std::vector<uint32_t> chartMask;  // (outputWidth x outputHeight) chart values
    };

    struct BakedGIProbeSet
    {
        Hash128 hash;
        std::vector<uint8_t> core;
        std::vector<float> positions;  // x, y, z, w per probe
    };

    bool BakeGISystem(const std::string& giFolder, const BakedGISystem& system, std::string* error);
    bool BakeGIProbeSet(const std::string& giFolder, const BakedGIProbeSet& probeSet, std::string* error);
}
