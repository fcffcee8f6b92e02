/*
 * Answers platform queries with constants and turns a language value into its code through a fixed
 * table.
 */
#include "Runtime/Misc/SystemInfo.h"

namespace
{
    // The position in the table is the language value, so order matters: 10 gives "en", 40
    // "zh-hans" and 41 "zh-hant".
    const char* const kLanguageCodes[] = {
        "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl",
        "en", "et", "fo", "fi", "fr", "de", "el", "he", "hu", "is",
        "id", "it", "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro",
        "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi",
        "zh-hans", "zh-hant"
    };
    const int kLanguageCount = sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]);
    // Catches an added or dropped entry, but not two swapped ones.
    static_assert(kLanguageCount == 42, "one code per known language value");
}

std::int32_t GetRuntimePlatform() { return 8; }
std::int32_t GetOperatingSystemFamily() { return 0; }
core::string GetPlatformName() { return core::string("iPhonePlayer"); }
bool SupportsAccelerometer() { return true; }
bool SupportsLocationService() { return true; }

core::string GetSystemLanguageCode(int systemLanguage)
{
    if (systemLanguage < 0 || systemLanguage >= kLanguageCount)
        return core::string();
    return core::string(kLanguageCodes[systemLanguage]);
}
