#pragma once

// What the application knows about itself and its device: the bundle's Info property list, the
// embedded provisioning profile, the device profile the shell reports, the network reachability
// flags word, and the images loaded into the process. Property lists are read with libxml2.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zplatform
{
    struct PlistEntry;

    struct PlistValue
    {
        enum Type { kNone, kString, kInteger, kReal, kBool, kDate, kData, kArray, kDict };
        Type type = kNone;
        std::string text;       // string, date and data (base64 text as written)
        int64_t integer = 0;
        double real = 0.0;
        bool boolean = false;
        std::vector<PlistValue> items;                          // array
        std::vector<PlistEntry> entries;        // dict, in file order

        const PlistValue* Find(const char* key) const;
        bool IsTrue() const { return type == kBool && boolean; }
    };

    struct PlistEntry
    {
        std::string key;
        PlistValue value;
    };

    // Parses an XML property list ("<plist>" with one value). False with the reason for text that
    // is not well-formed, not a property list, or nested deeper than 64 levels.
    bool ParsePropertyList(const char* bytes, size_t size, PlistValue& out, std::string& problem);

    // The main bundle: its folder and its Info property list.
    class BundleInfo
    {
    public:
        // Reads "<bundlePath>/Info.plist". False with the reason when it is missing or malformed;
        // the bundle path is kept either way and the values are empty.
        bool Load(const std::string& bundlePath, std::string& problem);
        const std::string& GetBundlePath() const { return m_BundlePath; }
        const PlistValue& GetInfo() const { return m_Info; }
        // A string value of the Info list, or empty.
        std::string GetString(const char* key) const;
        bool HasKey(const char* key) const { return m_Info.Find(key) != nullptr; }

    private:
        std::string m_BundlePath;
        PlistValue m_Info;
    };
    BundleInfo& MainBundle();

    // The embedded provisioning profile: a signed container holding an XML property list. Read as
    // ISO Latin 1; the text from the first "<plist" up to the following "</plist>" is parsed.
    enum class ProvisioningResult { kNoFile, kNoPropertyList, kMalformed, kRead };
    ProvisioningResult ReadProvisioningProfile(const std::string& path, PlistValue& out, std::string& problem);

    // The device as the shell reports it; tests set it.
    struct DeviceProfile
    {
        std::string model = "iPhone10,1";
        std::string deviceName = "Zolva Linux";
        std::string systemName = "iOS";
        std::string systemVersion = "12.0";
        std::string vendorIdentifier = "00000000-0000-0000-0000-000000000000";
        std::vector<std::string> preferredLanguages{"en"};
        int processorCount = 0;     // 0: the machine's count
        bool idleTimerDisabled = false;
        std::string documentsPath;
        std::string cachesPath;
        // The operating system has been modified (its integrity check fails).
        bool systemModified = false;
    };
    DeviceProfile& GetDeviceProfile();

    // The device's preferred languages as the shell's "--languages de,en" gives them: tags split at
    // ",", each trimmed of spaces; empty tags are dropped. At most kMaxPreferredLanguages are kept
    // (a longer list is cut and `dropped` says by how many), and a tag longer than
    // kMaxLanguageTagLength or holding anything but letters, digits, "-" and "_" is refused whole
    // (false, with the reason).
    constexpr size_t kMaxPreferredLanguages = 64;
    constexpr size_t kMaxLanguageTagLength = 35;
    bool ParseLanguageList(const std::string& text, std::vector<std::string>& out, size_t& dropped, std::string& problem);

    // A device language tag reduced to the code it is compared by: cut at the first "-", then at
    // the first "_". A "zh" tag without the "Hant" script becomes "zhs"; "nb" becomes "no".
    std::string ReduceLanguageTag(const std::string& tag);

    // The first of `preferred` (in the device's order) whose reduced code is among `offered`, else
    // `fallback`.
    std::string PreferredLanguageAmong(const std::vector<std::string>& preferred, const std::vector<std::string>& offered,
                                       const std::string& fallback);

    // Network reachability: the flags word of the platform, settable here (nothing probes the
    // network). readable false models a reachability reference that yields no flags.
    enum ReachabilityFlagBits : uint32_t
    {
        kReachabilityTransientConnection = 1u << 0,
        kReachabilityReachable = 1u << 1,
        kReachabilityConnectionRequired = 1u << 2,
        kReachabilityIsWWAN = 1u << 18
    };
    void SetReachabilityFlags(bool readable, uint32_t flags);
    bool GetReachabilityFlags(uint32_t& flags);

    // The executable's path and the other images loaded into the process, in load order.
    std::string GetExecutablePath();
    std::vector<std::string> GetLoadedImages();
}
