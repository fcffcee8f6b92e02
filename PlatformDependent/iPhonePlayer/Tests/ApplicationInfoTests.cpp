/*
 * Tests the application's install mode, version, integrity check, language and reachability
 * answers, along with the font and string helpers. Bundle tests write a temporary folder, load it
 * with ZolvaLoadBundleInfo, reset the application info and then query it. That order matters
 * because answers can be kept from an earlier query. The device profile and reachability flags are
 * global, so values set in one test remain until something sets them again.
 */
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"

#include "Platform/BundleInfo/BundleInfo.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    // Builds a provisioning profile as the reader meets it: an XML property list with binary bytes
    // before and after it. Explicit lengths are needed because the trailing part starts with a
    // zero byte, where a C string would end.
    std::string Profile(const std::string& dict)
    {
        return std::string("\x30\x82\x11 signature bytes \xe9\xff ", 24) + "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + dict +
               "</dict></plist>" + std::string("\x00\xa0 more signature", 17);
    }
}

TEST(ApplicationInfo, InstallModeFromTheProvisioningProfile)
{
    struct Case { const char* what; std::string profile; int mode; const char* installer; };
    const std::string devices = "<key>ProvisionedDevices</key><array><string>udid</string></array>";
    // A profile that covers all devices gives 4 even though it also lists devices. With a device
    // list, get-task-allow separates 2 from 3. An empty device list gives the same result as
    // having no profile.
    for (const Case& c : {Case{"no profile", "", 1, "Apple Store"},
                          Case{"all devices", Profile("<key>ProvisionsAllDevices</key><true/>" + devices), 4, ""},
                          Case{"development", Profile(devices + "<key>Entitlements</key><dict><key>get-task-allow</key><true/></dict>"), 2, ""},
                          Case{"ad hoc", Profile(devices + "<key>Entitlements</key><dict><key>get-task-allow</key><false/></dict>"), 3, ""},
                          Case{"no devices", Profile("<key>ProvisionedDevices</key><array/>"), 1, "Apple Store"}})
    {
        TemporaryFolder bundle;
        if (!c.profile.empty())
            bundle.WriteFile("embedded.mobileprovision", c.profile);
        bundle.WriteFile("Info.plist", "<plist><dict><key>CFBundleVersion</key><string>9</string></dict></plist>");
        ASSERT_TRUE(ZolvaLoadBundleInfo(bundle.Path().c_str()));
        // Reset after loading, so the queries below answer for this case's bundle and not for the
        // previous one.
        GetApplicationInfo().ResetForTests();
        EXPECT_EQ(c.mode, GetApplicationInfo().GetInstallMode()) << c.what;
        EXPECT_STREQ(c.installer, GetApplicationInfo().GetInstallerName().c_str()) << c.what;
        EXPECT_STREQ("9", GetApplicationInfo().GetVersion().c_str()) << "no short version: the bundle version";
    }
}

TEST(ApplicationInfo, AProfileWithoutItsXmlPartIsLoggedAndCountsAsStore)
{
    TemporaryFolder bundle;
    bundle.WriteFile("embedded.mobileprovision", std::string("\x30\x82 only signature", 16));
    // The folder has no Info.plist, so the result is not asserted; the call is needed to make this
    // folder the current bundle.
    ZolvaLoadBundleInfo(bundle.Path().c_str());
    GetApplicationInfo().ResetForTests();
    // Capturing starts after the load, which keeps the load's own error about the missing
    // Info.plist out of it. The profile error is expected from the GetInstallMode call.
    LogCapture log;
    EXPECT_EQ(1, GetApplicationInfo().GetInstallMode());
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("holds no property list; the install mode is taken as the store's."));
}

TEST(ApplicationInfo, AMissingOrMalformedInfoListIsLoggedAndLeavesEmptyValues)
{
    TemporaryFolder bundle;
    {
        LogCapture log;
        EXPECT_FALSE(ZolvaLoadBundleInfo(bundle.Path().c_str()));
        log.Expect(kLogTypeError, "The application's Info property list cannot be read: " + bundle.Path() + "/Info.plist does not exist.");
    }
    // The text breaks off inside a string element, so the load fails although a version value can
    // already be seen.
    bundle.WriteFile("Info.plist", "<plist><dict><key>CFBundleShortVersionString</key><string>1.0");
    {
        LogCapture log;
        EXPECT_FALSE(ZolvaLoadBundleInfo(bundle.Path().c_str()));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("the property list is not well-formed XML"));
    }
    GetApplicationInfo().ResetForTests();
    // The "1.0" from the broken list must not show up as the version.
    EXPECT_STREQ("", GetApplicationInfo().GetVersion().c_str());
    // With both keys present the short version wins: 1.2.3, not 77.
    bundle.WriteFile("Info.plist", "<plist><dict><key>CFBundleShortVersionString</key><string>1.2.3</string>"
                                   "<key>CFBundleVersion</key><string>77</string></dict></plist>");
    ASSERT_TRUE(ZolvaLoadBundleInfo(bundle.Path().c_str()));
    GetApplicationInfo().ResetForTests();
    EXPECT_STREQ("1.2.3", GetApplicationInfo().GetVersion().c_str());
}

TEST(ApplicationInfo, TheIntegrityCheckRunsOnce)
{
    GetApplicationInfo().ResetForTests();
    zplatform::GetDeviceProfile().systemModified = true;
    EXPECT_EQ(1, GetApplicationInfo().GetIntegrityCheckResult());
    // Computed once: a later change of the system is not seen.
    zplatform::GetDeviceProfile().systemModified = false;
    EXPECT_EQ(1, GetApplicationInfo().GetIntegrityCheckResult());
    // After the reset the check runs again and sees the unmodified system.
    GetApplicationInfo().ResetForTests();
    EXPECT_EQ(0, GetApplicationInfo().GetIntegrityCheckResult());
}

TEST(ApplicationInfo, SystemLanguageCodes)
{
    struct Case { const char* code; int value; };
    // For Chinese, script or region decides: "zh-Hant-TW" and "zh-HK" both give 41, while plain
    // "zh" gives 6. An unknown code and an empty one both give 42.
    for (Case c : {Case{"zh-Hant-TW", 41}, Case{"zh-Hans-CN", 40}, Case{"zh-HK", 41}, Case{"zh", 6}, Case{"pt-BR", 28},
                   Case{"sr", 31}, Case{"iw", 17}, Case{"nb-NO", 26}, Case{"en-GB", 10}, Case{"xx", 42}, Case{"", 42}})
        EXPECT_EQ(c.value, SystemLanguageFromCode(c.code)) << c.code;
    zplatform::GetDeviceProfile().preferredLanguages = {"de-AT", "en"};
    // The language is asked for again after each change of the list, so each change is followed by
    // a reset.
    ZolvaResetSystemLanguageForTests();
    EXPECT_EQ(15, ZolvaGetSystemLanguage());
    // With no preferred language the answer is 42, the same as for an unknown code.
    zplatform::GetDeviceProfile().preferredLanguages.clear();
    ZolvaResetSystemLanguageForTests();
    EXPECT_EQ(42, ZolvaGetSystemLanguage());
    zplatform::GetDeviceProfile().preferredLanguages = {"en"};
    ZolvaResetSystemLanguageForTests();
}

TEST(ApplicationInfo, ReachabilityFromTheFlagsWord)
{
    using namespace zplatform;
    struct Case { bool readable; uint32_t flags; int value; };
    // Unreadable flags give 0 even with the reachable bit set. A required connection also gives 0,
    // unless the WWAN bit is set, which gives 1. Reachable without either bit gives 2.
    for (Case c : {Case{false, kReachabilityReachable, 0}, Case{true, 0, 0},
                   Case{true, kReachabilityReachable | kReachabilityConnectionRequired, 0},
                   Case{true, kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityIsWWAN, 1},
                   Case{true, kReachabilityReachable | kReachabilityIsWWAN, 1}, Case{true, kReachabilityReachable, 2}})
    {
        SetReachabilityFlags(c.readable, c.flags);
        EXPECT_EQ(c.value, ZolvaGetInternetReachability());
    }
    SetReachabilityFlags(true, kReachabilityReachable);
    dynamic_array<core::string> images;
    ZolvaGetLoadedImages(images);
    // The list of loaded images must leave out the application's own executable.
    for (const core::string& image : images)
        EXPECT_STRNE(ZolvaGetExecutablePath().c_str(), image.c_str());
    // 120000 is 12 * 10000 with minor and patch 0.
    EXPECT_EQ(120000, ZolvaGetSystemVersionNumber());
}

TEST(PlatformServices, FontsAndStrings)
{
    // Needs DejaVu Sans on the machine that runs the test.
    SystemFont font = ZolvaFindSystemFont("DejaVu Sans", true, true);
    EXPECT_TRUE(font.bold);
    EXPECT_TRUE(font.italic);
    EXPECT_FALSE(font.filePath.empty());
    // An unknown family gives a font with empty fields, not a substitute.
    SystemFont none = ZolvaFindSystemFont("Missing Family Zolva", false, false);
    EXPECT_TRUE(none.filePath.empty() && none.familyName.empty() && none.fontName.empty() && none.styleName.empty());
    // Only A to Z change; the bytes of the non-ASCII letter stay as they are.
    core::string text("MiXeD 123 ÄB");
    ZolvaToLowerASCII(text);
    EXPECT_STREQ("mixed 123 Äb", text.c_str());
    EXPECT_EQ("", ZolvaPlatformStringFromC(nullptr));
    EXPECT_STREQ("", ZolvaStringFromPlatform(nullptr).c_str());
}
