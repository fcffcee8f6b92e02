#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"

#include "Platform/BundleInfo/BundleInfo.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/ProcessorCount.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
    int gSystemLanguage = -1;
    std::mutex gInstallModeMutex;
    bool gInstallModeKnown = false;

    struct LanguageCode
    {
        const char* code;
        int value;
    };
    // In table order; the first match wins.
    const LanguageCode kTwoLetter[] = {
        {"af", 0}, {"ar", 1}, {"eu", 2}, {"be", 3}, {"bg", 4}, {"ca", 5}, {"zh", 6}, {"hr", 31}, {"sr", 31}, {"cs", 7},
        {"da", 8}, {"nl", 9}, {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
        {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
        {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sk", 32},
        {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39}};
    const LanguageCode kFullName[] = {{"zh-Hans", 40}, {"zh-Hant", 41}, {"zh-HK", 41}, {"zh-TW", 41}};

    int ComputeInstallMode()
    {
        const std::string path = zplatform::MainBundle().GetBundlePath() + "/embedded.mobileprovision";
        zplatform::PlistValue profile;
        std::string problem;
        const zplatform::ProvisioningResult result = zplatform::ReadProvisioningProfile(path, profile, problem);
        if (result == zplatform::ProvisioningResult::kNoFile)
            return ApplicationInfo::kStore;
        if (result != zplatform::ProvisioningResult::kRead)
        {
            ErrorStringFormat("The provisioning profile %s cannot be read: %s; the install mode is taken as the store's.", path.c_str(), problem.c_str());
            return ApplicationInfo::kStore;
        }
        const zplatform::PlistValue* all = profile.Find("ProvisionsAllDevices");
        if (all != nullptr && all->IsTrue())
            return ApplicationInfo::kEnterprise;
        const zplatform::PlistValue* devices = profile.Find("ProvisionedDevices");
        if (devices != nullptr && devices->type == zplatform::PlistValue::kArray && !devices->items.empty())
        {
            const zplatform::PlistValue* entitlements = profile.Find("Entitlements");
            const zplatform::PlistValue* debug = entitlements != nullptr ? entitlements->Find("get-task-allow") : nullptr;
            return debug != nullptr && debug->IsTrue() ? ApplicationInfo::kDevelopment : ApplicationInfo::kAdHoc;
        }
        return ApplicationInfo::kStore;
    }
}

ApplicationInfo& GetApplicationInfo()
{
    static ApplicationInfo info;
    return info;
}

bool ZolvaLoadBundleInfo(const char* bundlePath)
{
    std::string problem;
    if (zplatform::MainBundle().Load(bundlePath, problem))
        return true;
    ErrorStringFormat("The application's Info property list cannot be read: %s.", problem.c_str());
    return false;
}

core::string ApplicationInfo::GetBundleIdentifier()
{
    if (m_BundleIdentifier.empty())
        m_BundleIdentifier = zplatform::MainBundle().GetString("CFBundleIdentifier").c_str();
    return m_BundleIdentifier;
}

core::string ApplicationInfo::GetVersion()
{
    if (m_Version.empty())
    {
        const zplatform::BundleInfo& bundle = zplatform::MainBundle();
        m_Version = (bundle.HasKey("CFBundleShortVersionString") ? bundle.GetString("CFBundleShortVersionString")
                                                                 : bundle.GetString("CFBundleVersion")).c_str();
    }
    return m_Version;
}

int ApplicationInfo::GetInstallMode()
{
    std::lock_guard<std::mutex> lock(gInstallModeMutex);
    if (!gInstallModeKnown)
    {
        m_InstallMode = ComputeInstallMode();
        gInstallModeKnown = true;
    }
    return m_InstallMode;
}

core::string ApplicationInfo::GetInstallerName()
{
    if (m_InstallerName.empty() && GetInstallMode() == kStore)
        m_InstallerName = "Apple Store";
    return m_InstallerName;
}

int ApplicationInfo::GetIntegrityCheckResult()
{
    if (m_IntegrityCheckResult == -1)
        m_IntegrityCheckResult = zplatform::GetDeviceProfile().systemModified ? 1 : 0;
    return m_IntegrityCheckResult;
}

void ApplicationInfo::ResetForTests()
{
    m_BundleIdentifier = m_Version = m_InstallerName = core::string();
    m_IntegrityCheckResult = -1;
    std::lock_guard<std::mutex> lock(gInstallModeMutex);
    m_InstallMode = 0;
    gInstallModeKnown = false;
}

int SystemLanguageFromCode(const char* code)
{
    if (code == nullptr)
        return 42;
    for (const LanguageCode& entry : kFullName)
        if (std::strncmp(code, entry.code, std::strlen(entry.code)) == 0)
            return entry.value;
    for (const LanguageCode& entry : kTwoLetter)
        if (std::strncmp(code, entry.code, 2) == 0)
            return entry.value;
    return 42;
}

int ZolvaGetSystemLanguage()
{
    if (gSystemLanguage == -1)
    {
        const std::vector<std::string>& languages = zplatform::GetDeviceProfile().preferredLanguages;
        gSystemLanguage = languages.empty() ? 42 : SystemLanguageFromCode(languages[0].c_str());
    }
    return gSystemLanguage;
}

void ZolvaResetSystemLanguageForTests()
{
    gSystemLanguage = -1;
}

int ReachabilityFromFlags(bool readable, uint32_t flags)
{
    if (!readable || (flags & zplatform::kReachabilityReachable) == 0)
        return 0;
    const bool cellular = (flags & zplatform::kReachabilityIsWWAN) != 0;
    if ((flags & zplatform::kReachabilityConnectionRequired) != 0 && !cellular)
        return 0;
    return cellular ? 1 : 2;
}

int ZolvaGetInternetReachability()
{
    uint32_t flags = 0;
    const bool readable = zplatform::GetReachabilityFlags(flags);
    return ReachabilityFromFlags(readable, flags);
}

bool ZolvaIsIPhone()
{
    static const bool isPhone = zplatform::GetDeviceProfile().model.rfind("iPhone", 0) == 0;
    return isPhone;
}

bool ZolvaIsScreenSleepAllowed() { return !zplatform::GetDeviceProfile().idleTimerDisabled; }
void ZolvaSetScreenSleepAllowed(bool allowed) { zplatform::GetDeviceProfile().idleTimerDisabled = !allowed; }
core::string ZolvaGetExecutablePath() { return core::string(zplatform::GetExecutablePath().c_str()); }

void ZolvaGetLoadedImages(dynamic_array<core::string>& images)
{
    images.clear();
    for (const std::string& image : zplatform::GetLoadedImages())
        images.push_back(core::string(image.c_str()));
}

int ZolvaGetProcessorCount()
{
    static const int count = zplatform::GetDeviceProfile().processorCount > 0 ? zplatform::GetDeviceProfile().processorCount
                                                                              : systeminfo::GetProcessorCount();
    return count;
}

const char* ZolvaGetDeviceModel() { return zplatform::GetDeviceProfile().model.c_str(); }
const char* ZolvaGetDeviceUniqueIdentifier() { return zplatform::GetDeviceProfile().vendorIdentifier.c_str(); }
const char* ZolvaGetDeviceName() { return zplatform::GetDeviceProfile().deviceName.c_str(); }
const char* ZolvaGetSystemName() { return zplatform::GetDeviceProfile().systemName.c_str(); }
const char* ZolvaGetSystemVersion() { return zplatform::GetDeviceProfile().systemVersion.c_str(); }

int ZolvaGetSystemVersionNumber()
{
    int major = 0, minor = 0, patch = 0;
    std::sscanf(ZolvaGetSystemVersion(), "%d.%d.%d", &major, &minor, &patch);
    return major * 10000 + minor * 100 + patch;
}

core::string ZolvaGetDocumentsPath() { return core::string(zplatform::GetDeviceProfile().documentsPath.c_str()); }
core::string ZolvaGetCachesPath() { return core::string(zplatform::GetDeviceProfile().cachesPath.c_str()); }
