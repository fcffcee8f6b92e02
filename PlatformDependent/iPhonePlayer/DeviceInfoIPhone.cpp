#include "PlatformDependent/iPhonePlayer/DeviceInfoIPhone.h"

#include "Platform/BundleInfo/BundleInfo.h"
#include "Runtime/FileSystem/SandboxPaths.h"

#include <cstdlib>
#include <cstring>

namespace
{
    std::string gModel;
    std::string gVendorIdentifier;
    int gGeneration = 0;
    float gDPI = -1.0f;
    std::string gLanguage;
    bool gLanguageFound = false;
    std::vector<std::string> gFallback;
    std::string gPaths[4];

    bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

    int NumberAfter(const std::string& text, const char* prefix) { return std::atoi(text.c_str() + std::strlen(prefix)); }
}

int DeviceGenerationOfModel(const std::string& m)
{
    struct Prefix
    {
        const char* prefix;
        int generation;
    };
    if (m == "iPhone2,1")
        return 3;
    if (StartsWith(m, "iPhone3,"))
        return 8;
    if (StartsWith(m, "iPhone4,"))
        return 11;
    if (StartsWith(m, "iPhone5,"))
        return NumberAfter(m, "iPhone5,") < 3 ? 13 : 17;
    static const Prefix kPhones[] = {{"iPhone6,", 18},   {"iPhone7,2", 21},  {"iPhone7,1", 22},  {"iPhone8,1", 25},  {"iPhone8,2", 26},
                                     {"iPhone8,4", 29},  {"iPhone9,1", 31},  {"iPhone9,3", 31},  {"iPhone9,2", 32},  {"iPhone9,4", 32},
                                     {"iPhone10,1", 37}, {"iPhone10,4", 37}, {"iPhone10,2", 38}, {"iPhone10,5", 38}, {"iPhone10,3", 39},
                                     {"iPhone10,6", 39}};
    for (const Prefix& p : kPhones)
        if (StartsWith(m, p.prefix))
            return p.generation;
    if (m == "iPod4,1")
        return 9;
    if (StartsWith(m, "iPod5,"))
        return 14;
    if (StartsWith(m, "iPod7,"))
        return 33;
    if (StartsWith(m, "iPad2,"))
        return NumberAfter(m, "iPad2,") < 5 ? 10 : 15;
    if (StartsWith(m, "iPad3,"))
        return NumberAfter(m, "iPad3,") < 4 ? 12 : 16;
    if (StartsWith(m, "iPad4,"))
    {
        const int n = NumberAfter(m, "iPad4,");
        return n < 4 ? 19 : n <= 6 ? 20 : 23;
    }
    if (StartsWith(m, "iPad5,"))
    {
        const int n = NumberAfter(m, "iPad5,");
        return n == 1 || n == 2 ? 28 : 24;
    }
    if (StartsWith(m, "iPad6,"))
    {
        const int n = NumberAfter(m, "iPad6,");
        return n == 7 || n == 8 ? 27 : n == 3 || n == 4 ? 30 : 34;
    }
    if (StartsWith(m, "iPad7,"))
    {
        const int n = NumberAfter(m, "iPad7,");
        return n == 1 || n == 2 ? 35 : 36;
    }
    if (StartsWith(m, "iPhone"))
        return 10001;
    if (StartsWith(m, "iPad"))
        return 10002;
    if (StartsWith(m, "iPod"))
        return 10003;
    return 0;
}

float ScreenDPIOfGeneration(int g)
{
    switch (g)
    {
    case 3: case 15: return 163.0f;
    case 10: return 132.0f;
    case 12: case 16: case 19: case 24: case 27: case 30: case 34: case 35: case 36: return 264.0f;
    case 22: case 26: case 32: case 38: return 401.0f;
    case 39: return 458.0f;
    case 10001: case 10003: return 326.0f;
    case 10002: return 264.0f;
    default: return g >= 8 && g <= 37 ? 326.0f : 0.0f;
    }
}

std::vector<std::string> FontFallbackListForLanguage(const char* language)
{
    if (language != nullptr && std::strncmp(language, "ko", 2) == 0)
        return {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"};
    if (language != nullptr && std::strncmp(language, "zh", 2) == 0)
        return {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"};
    return {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"};
}

const char* ZolvaDeviceModel()
{
    if (gModel.empty())
        gModel = zplatform::GetDeviceProfile().model;
    return gModel.c_str();
}

const char* ZolvaVendorIdentifier()
{
    if (gVendorIdentifier.empty())
        gVendorIdentifier = zplatform::GetDeviceProfile().vendorIdentifier;
    return gVendorIdentifier.c_str();
}

// There is no advertising framework on this platform: no identifier, no tracking.
const char* ZolvaAdvertisingIdentifier() { return nullptr; }
bool ZolvaAdvertisingTrackingEnabled() { return false; }

int ZolvaDeviceGeneration()
{
    if (gGeneration == 0)
        gGeneration = DeviceGenerationOfModel(ZolvaDeviceModel());
    return gGeneration;
}

bool ZolvaIsStylusCapableGeneration()
{
    const int g = ZolvaDeviceGeneration();
    return g == 27 || g == 30 || g == 35 || g == 36;
}

float ZolvaScreenDPI()
{
    if (gDPI < 0.0f)
        gDPI = ScreenDPIOfGeneration(ZolvaDeviceGeneration());
    return gDPI;
}

const char* ZolvaSystemLanguage()
{
    if (!gLanguageFound)
    {
        const std::vector<std::string>& languages = zplatform::GetDeviceProfile().preferredLanguages;
        if (languages.empty())
            return nullptr;
        gLanguage = languages.front();
        gLanguageFound = true;
    }
    return gLanguage.c_str();
}

const std::vector<std::string>& ZolvaFontFallbackList()
{
    if (gFallback.empty())
        gFallback = FontFallbackListForLanguage(ZolvaSystemLanguage());
    return gFallback;
}

const char* ZolvaBundlePath() { return (gPaths[0] = GetSandboxPaths().bundle).c_str(); }
const char* ZolvaDocumentsPath() { return (gPaths[1] = GetSandboxPaths().documents).c_str(); }
const char* ZolvaLibraryPath() { return (gPaths[2] = GetSandboxPaths().library).c_str(); }
const char* ZolvaCachesPath() { return (gPaths[3] = GetSandboxPaths().caches).c_str(); }

int ZolvaSetExcludeFromBackup(const char* path, int exclude)
{
    if (path == nullptr)
        return 0;
    // Removing a marker the file does not have is a failed removal, as the system call reports it.
    if (exclude == 0 && !IsExcludedFromBackup(path))
        return 0;
    return SetExcludedFromBackup(path, exclude != 0) ? 1 : 0;
}

void ResetDeviceInfoForTests()
{
    gModel.clear();
    gVendorIdentifier.clear();
    gGeneration = 0;
    gDPI = -1.0f;
    gLanguage.clear();
    gLanguageFound = false;
    gFallback.clear();
}
