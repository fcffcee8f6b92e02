#pragma once

// Fixed facts about the platform the player runs on, and the language code of the engine's
// system-language value.

#include "Runtime/Containers/CoreString.h"

#include <cstdint>

// The platform code of the iOS player.
std::int32_t GetRuntimePlatform();
// No known family.
std::int32_t GetOperatingSystemFamily();
core::string GetPlatformName();
// The two capabilities the analytics client reports (both present).
bool SupportsAccelerometer();
bool SupportsLocationService();
// The ISO 639-1 code of a system-language value ("zh-hans" / "zh-hant" for the two Chinese
// scripts); empty for an unknown value.
core::string GetSystemLanguageCode(int systemLanguage);
