#pragma once

// What scripts and analytics ask about the installed application and the device: version and
// bundle identifier, how the build was provisioned, reachability, preferred language, the device
// itself and the images loaded into the process.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

class ApplicationInfo
{
public:
    enum InstallMode { kStore = 1, kDevelopment = 2, kAdHoc = 3, kEnterprise = 4 };

    core::string GetBundleIdentifier();
    core::string GetVersion();
    core::string GetInstallerName();
    int GetInstallMode();
    // The platform integrity check, computed once: 1 when the operating system has been
    // modified, else 0. Reported by analytics only.
    int GetIntegrityCheckResult();
    // Forgets the cached answers (a test changes the bundle between cases).
    void ResetForTests();

private:
    core::string m_BundleIdentifier;
    core::string m_Version;
    core::string m_InstallerName;
    int m_InstallMode = 0;
    int m_IntegrityCheckResult = -1;
};

ApplicationInfo& GetApplicationInfo();

// Reads "<bundle>/Info.plist" into the main bundle's record; a missing or malformed list is
// logged and leaves the values empty. False then.
bool ZolvaLoadBundleInfo(const char* bundlePath);

// 0-39 two-letter languages, 40 Chinese simplified, 41 traditional, 42 any other.
int ZolvaGetSystemLanguage();
// The language value of one preferred-language code (the rule above).
int SystemLanguageFromCode(const char* code);
void ZolvaResetSystemLanguageForTests();
// 0 not reachable, 1 carrier data network, 2 local area network.
int ZolvaGetInternetReachability();
int ReachabilityFromFlags(bool readable, uint32_t flags);
bool ZolvaIsIPhone();
bool ZolvaIsScreenSleepAllowed();
void ZolvaSetScreenSleepAllowed(bool allowed);
core::string ZolvaGetExecutablePath();
void ZolvaGetLoadedImages(dynamic_array<core::string>& images);
int ZolvaGetProcessorCount();
const char* ZolvaGetDeviceModel();
const char* ZolvaGetDeviceUniqueIdentifier();
const char* ZolvaGetDeviceName();
const char* ZolvaGetSystemName();
const char* ZolvaGetSystemVersion();
// major x 10000 + minor x 100 + patch.
int ZolvaGetSystemVersionNumber();
core::string ZolvaGetDocumentsPath();
core::string ZolvaGetCachesPath();
