#pragma once

// The realtime-GI data beside a scene: one small file per kind per system or probe set, named by
// the hash the scene mapping refers to it by ("ab/ab<30 more hex digits>.<ext>"), in the scene's
// GI folder. Each reader opens its file, parses it from a ZolvaGeoStream and logs what failed.

#include "Platform/Enlighten/GeoStructures.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

class FileAccessor;
class ProbeSetPositions;

// The extensions of the eight kinds.
extern const char* const kGIExtInputWorkspace;   // "iws", platform suffix
extern const char* const kGIExtVisibility;       // "vis"
extern const char* const kGIExtMaterialData;     // "caw"
extern const char* const kGIExtSystemCore;       // "rsc", platform suffix
extern const char* const kGIExtRGBXTexture;      // "rgb"
extern const char* const kGIExtChartMask;        // "ecm"
extern const char* const kGIExtProbeSetCore;     // "rpc", platform suffix
extern const char* const kGIExtProbePositions;   // "pos"

// The system's visibility data, kept as read (16-byte aligned).
struct GIVisibilityData
{
    void* data = nullptr;
    uint32_t length = 0;
};
void ReleaseGIVisibilityData(GIVisibilityData& data);

// A system's chart mask: one 32-bit chart value per texel (no pixels for an empty mask).
struct GIImage
{
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};
void ReleaseGIImage(GIImage* image);

// "ref", "sse", "nil" or "neo" for a data-platform number (-1 gives "neo", above 5 "nil").
const char* GIPlatformSuffix(int dataPlatform);
// "xx/<32 hex digits>.<extension>" (plus ".<suffix>" when dataPlatform is not kGINoSuffix).
constexpr int kGINoSuffix = -2;
core::string MakeGIFileName(const Hash128& hash, const char* extension, int dataPlatform = kGINoSuffix);
// The 32 lower-case hex digits of the hash's bytes in stored order.
core::string GIHashToString(const Hash128& hash);

// Opens folder/relative for reading; a scene inside an asset bundle falls back to "Lightmaps" in
// its own folder. Folders and names that would leave their folder ("..") are refused.
bool OpenGIFile(FileAccessor& file, const core::string& folder, const core::string& relative);

bool ReadInputWorkspaceFile(Enlighten::InputWorkspace** out, const core::string& folder, const Hash128& hash, int dataPlatform = -1);
bool ReadVisibilityFile(GIVisibilityData* out, const core::string& folder, const Hash128& hash);
bool ReadMaterialDataFile(Enlighten::ClusterAlbedoWorkspaceMaterialData** out, const core::string& folder, const Hash128& hash);
bool ReadSystemCoreFile(Enlighten::RadSystemCore** out, const core::string& folder, const Hash128& hash, int dataPlatform = -1);
bool ReadRGBXTextureFile(Geo::GeoRGBXTexture** out, const core::string& folder, const Hash128& hash);
bool ReadChartMaskFile(GIImage** out, const core::string& folder, const Hash128& hash);
bool ReadProbeSetCoreFile(Enlighten::RadProbeSetCore** out, const core::string& folder, const Hash128& hash, int dataPlatform = -1);
bool ReadProbePositionsFile(ProbeSetPositions** out, const core::string& folder, const Hash128& hash);
