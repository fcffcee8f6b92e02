#pragma once

// Facts about the device and the sandbox the engine and the shell ask for: the model and the
// device generation derived from it, the screen density, stylus capability, the preferred
// language and the font fallback order that follows from it, the standard folders and the
// backup exclusion of files. Answers are computed on first use and kept (Reset* forgets them).

#include <string>
#include <vector>

int DeviceGenerationOfModel(const std::string& model);
float ScreenDPIOfGeneration(int generation);
std::vector<std::string> FontFallbackListForLanguage(const char* language);

const char* ZolvaDeviceModel();
// The vendor identifier is the device profile's (kept once read); the advertising identifier is
// absent (null) and tracking off, as on a device without the advertising framework.
const char* ZolvaVendorIdentifier();
const char* ZolvaAdvertisingIdentifier();
bool ZolvaAdvertisingTrackingEnabled();
int ZolvaDeviceGeneration();
bool ZolvaIsStylusCapableGeneration();
float ZolvaScreenDPI();
// The first preferred language ("AppleLanguages"), null when there is none.
const char* ZolvaSystemLanguage();
const std::vector<std::string>& ZolvaFontFallbackList();
const char* ZolvaBundlePath();
const char* ZolvaDocumentsPath();
const char* ZolvaLibraryPath();
const char* ZolvaCachesPath();
// Nonzero when the marker could be set (exclude) or removed.
int ZolvaSetExcludeFromBackup(const char* path, int exclude);
void ResetDeviceInfoForTests();
