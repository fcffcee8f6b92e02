/*
 * Checks the JSON text, flag values and device data of the analytics events by comparing them with
 * literal strings and bit patterns. The helpers build one fixed device description, rebuild its
 * hash independently and turn the events queued by an update check into plain names and bodies.
 * The update-check test is one continuous story: the persistent values, and after the restart also
 * the cache, are passed from step to step, so its order matters. The time zone test changes the
 * process environment and puts it back at its end.
 */
#include "Modules/JsonSerialization/JSONWrite.h"
#include "Modules/ZolvaAnalytics/AnalyticsEvents.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Containers/HashMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace ZolvaEngine::Analytics;

namespace
{
// The version chooses the form of the line: with 0 the type is bare and the members sit beside it,
// as in {"type":"appStop","ts":9}; with 2 the type becomes "analytics.appStop.v2" and the members
// move into "msg". The result is copied to std::string so that gtest can compare and print it.
std::string AnalyticsEventLine(ZolvaEngine::CloudWebService::CloudServiceEvent& event, uint32_t version)
{
    core::string text;
    ZolvaEngine::CloudWebService::ToJson(event, text, version, "analytics");
    return text.c_str();
}

// Values here are tied to expectations further down: install mode 1 must read "store", and the
// graphics version ends in the driver text so that its removal leaves "OpenGL ES 3.0". Changing
// one of them means changing those literals too.
DeviceInfoSources AnalyticsTestSources()
{
    DeviceInfoSources s;
    s.osName = "iOS";
    s.osVersion = "17.2";
    s.appVersion = "1.0";
    s.engineVersion = "2018.2.8f1";
    s.jailbreakStatus = 2;
    s.model = "iPhone10,3";
    s.deviceName = "Phone";
    s.cpu = "arm64";
    s.cpuCount = 6;
    s.screenWidth = 1125;
    s.screenHeight = 2436;
    s.lang = "en";
    s.bundleIdentifier = "com.example.app";
    s.installMode = 1;
    s.gfxDeviceVersion = "OpenGL ES 3.0 Driver-7";
    s.gfxDriver = "Driver-7";
    return s;
}

// Rebuilds the hashed text by hand, so a change in the order or format of the hashed members shows
// up as a mismatch. The one separator is the space after the OS name: the fixture starts "iOS
// 17.21.02018.2.8f1", followed by a digit for jailbreak status 3 (0 here, as the status is 2), one
// for a debug build, and the two VR texts.
uint32_t AnalyticsTestHash(const DeviceInfoSources& s)
{
    char text[512];
    // The output is cut at 511 characters, so sources with much longer texts would hash
    // differently here than their full text does.
    std::snprintf(text, sizeof text, "%s %s%s%s%d%d%s%s", s.osName.c_str(), s.osVersion.c_str(), s.appVersion.c_str(),
                  s.engineVersion.c_str(), s.jailbreakStatus == 3 ? 1 : 0, s.debugBuild ? 1 : 0, s.vrDeviceName.c_str(),
                  s.vrDeviceModel.c_str());
    return ComputeHashMapXXH32(text, std::strlen(text));
}

// The type and the message members each queued event carried.
struct QueuedAnalyticsEvent
{
    std::string name;
    std::string body;
};

// Runs one check and returns what it queued, in order. The values and the cache are taken by
// reference because the check updates them, which lets a caller play several application starts in
// a row.
std::vector<QueuedAnalyticsEvent> RunCheckAppUpdate(bool wasInstalled, const DeviceInfoSources& sources, BasePersistentValues& values,
                                                    DeviceInfoCache& cache)
{
    std::vector<QueuedAnalyticsEvent> queued;
    CheckAppUpdate(wasInstalled, sources, values, cache, [&queued](ZolvaEngine::CloudWebService::CloudServiceEvent& event) {
        // A fixed timestamp makes whole bodies comparable as literals. The event is turned into
        // text inside the callback, since it is received by reference and is not kept afterwards.
        event.SetTimestamp(7);
        queued.push_back({event.GetName().c_str(), AnalyticsEventLine(event, 0)});
    });
    return queued;
}
}

TEST(AnalyticsEvents, EachEventHasItsTypeFlagsAndMembersInOrder)
{
    AppStartEvent start;
    start.SetTimestamp(1700000000123ull);
    EXPECT_EQ(1u, start.GetFlags());
    EXPECT_EQ("{\"type\":\"analytics.appStart.v1\",\"msg\":{\"ts\":1700000000123}}", AnalyticsEventLine(start, 1));

    AppRunningEvent running;
    running.SetTimestamp(5);
    running.duration = 42;
    running.localTimeOffset = -7200000;
    EXPECT_EQ(0u, running.GetFlags());
    EXPECT_EQ("{\"type\":\"analytics.appRunning.v1\",\"msg\":{\"ts\":5,\"duration\":42,\"local_time_offset\":-7200000}}",
              AnalyticsEventLine(running, 1));
    // The play duration was absent from the text above because it had not been set; once set, it
    // takes its place between duration and local_time_offset.
    running.playDuration = 3;
    EXPECT_EQ("{\"type\":\"appRunning\",\"ts\":5,\"duration\":42,\"play_duration\":3,\"local_time_offset\":-7200000}",
              AnalyticsEventLine(running, 0));

    AppStopEvent stop;
    stop.SetTimestamp(9);
    EXPECT_EQ("{\"type\":\"analytics.appStop.v2\",\"msg\":{\"ts\":9}}", AnalyticsEventLine(stop, 2));

    AppInstallEvent install;
    install.SetTimestamp(1);
    install.zolvaVersion = "e";
    install.appVersion = "a";
    EXPECT_EQ("{\"type\":\"appInstall\",\"ts\":1,\"zolva_ver\":\"e\",\"app_ver\":\"a\"}", AnalyticsEventLine(install, 0));
    AppUpdateEvent update;
    update.SetTimestamp(1);
    update.appVersion = "a";
    EXPECT_EQ("{\"type\":\"appUpdate\",\"ts\":1,\"app_ver\":\"a\"}", AnalyticsEventLine(update, 0));

    // With the advertising id set, the event switches to a short form that holds just the id and
    // the tracking flag. The OS version is filled in to prove that the other members are then left
    // out.
    DeviceInfoEvent ads;
    ads.SetTimestamp(2);
    ads.adsId = "id";
    ads.adsTracking = true;
    ads.osVersion = "never written in the advertising form";
    EXPECT_EQ(2u, ads.GetFlags());
    EXPECT_EQ("{\"type\":\"deviceInfo\",\"ts\":2,\"adsid\":\"id\",\"ads_tracking\":true}", AnalyticsEventLine(ads, 0));

    XRDeviceInfoEvent xr;
    xr.SetTimestamp(3);
    EXPECT_EQ("{\"type\":\"xrDeviceInfo\",\"ts\":3}", AnalyticsEventLine(xr, 0)) << "no XR device: nothing beyond ts";
    // Zero is a real value for the aspect ratio: it is written as 0.0, whereas the untouched event
    // above wrote no such member. A test for "not zero" in the writer would lose it.
    xr.aspectRatio = 0.0f;
    xr.mirrorMode = 1;
    xr.playAreaDimension = Vector3f(1, 0, 2);
    EXPECT_EQ("{\"type\":\"xrDeviceInfo\",\"ts\":3,\"vr_play_area_dimension\":{\"x\":1.0,\"y\":0.0,\"z\":2.0},\"vr_aspectratio\":0.0,"
              "\"vr_device_mirror_mode\":1}",
              AnalyticsEventLine(xr, 0));
}

// The first text is the minimum header and the second adds the optional members to the same
// object, so the comparison also fixes that they follow sdk_ver in this order.
TEST(AnalyticsEvents, TheSessionHeaderWritesItsOptionalMembersOnlyWhenSet)
{
    SessionHeader header;
    header.appid = "local.x";
    header.userid = "u";
    header.sessionid = 12;
    header.sdkVersion = "z1";
    EXPECT_EQ("{\"appid\":\"local.x\",\"userid\":\"u\",\"sessionid\":12,\"platform\":\"iPhonePlayer\",\"platformid\":8,\"sdk_ver\":\"z1\"}",
              std::string(header.ToText().c_str()));
    header.debugDevice = true;
    header.localprojectid = "p";
    header.buildGuid = "b";
    header.deviceid = "d";
    header.serviceDisabled = true;
    EXPECT_EQ("{\"appid\":\"local.x\",\"userid\":\"u\",\"sessionid\":12,\"platform\":\"iPhonePlayer\",\"platformid\":8,\"sdk_ver\":\"z1\","
              "\"debug_device\":true,\"localprojectid\":\"p\",\"build_guid\":\"b\",\"deviceid\":\"d\",\"service_disabled\":true}",
              std::string(header.ToText().c_str()));
}

TEST(AnalyticsEvents, TheDeviceInformationSourcesAndBitWords)
{
    DeviceInfoSources s = AnalyticsTestSources();
    // The usage mask is faked per format: bit 0 stands for sampling and bit 3 for rendering.
    // Format 113 answers 0x1 and can only be sampled, format 52 answers 0x9 and can do both, and
    // other formats answer 0.
    s.formatUsage = [](int format) { return format == 113 ? 0x1u : format == 52 ? 0x9u : 0u; };
    s.capabilityFlag25 = true;
    DeviceInfoEvent info;
    // Both groups are written into the same event, and the expectations below cover members of the
    // two together.
    FillDeviceInfoFirstGroup(info, s);
    FillDeviceInfoSecondGroup(info, s);
    EXPECT_EQ("iOS 17.2", std::string(info.osVersion.c_str()));
    EXPECT_EQ(AnalyticsTestHash(s), info.deviceInfoHash);
    EXPECT_EQ("1125 x 2436", std::string(info.screen.c_str()));
    EXPECT_EQ(info.screen, info.appResolution);
    EXPECT_EQ("store", std::string(info.appInstallMode.c_str()));
    EXPECT_EQ("Apple Store", std::string(info.appInstallStore.c_str()));
    EXPECT_EQ("OpenGL ES 3.0", std::string(info.gfxVersion.c_str()));
    // Gyroscope, compass, multi-touch and pressure off; bits 1, 2, 7 always; bit 5 for an iPhone.
    EXPECT_EQ(0x2u | 0x4u | 0x20u | 0x80u, info.sensors);
    EXPECT_EQ((1u << 6) | (1u << 11) | (1u << 25) | (1u << 30) | (1u << 31), info.flags);
    // 113 samples (bit 2), 52 samples (bit 7) and renders (render-target bit 4).
    EXPECT_EQ(0x1u | 0x10u | (1u << 2) | (1u << 7), info.gfxTex);
    EXPECT_EQ(0x1u | (1u << 4), info.gfxRt);
    s.cpu = "";
    // Filling the second group again overwrites the earlier result in place; an empty CPU name is
    // reported as "UNKNOWN" instead of an empty text.
    FillDeviceInfoSecondGroup(info, s);
    EXPECT_EQ("UNKNOWN", std::string(info.cpu.c_str()));

    // The driver text is cut out together with the one character before it, but only when it is
    // found at index 2 or later. In "ab drv x" it starts at 3, so " drv" goes and "ab x" stays; in
    // "AXdrv" it starts at 2 and the X goes too; in "Xdrv 3.0" it starts at 1 and nothing changes.
    // An empty or absent driver also leaves the version alone.
    struct Case
    {
        const char* version;
        const char* driver;
        const char* expected;
    } cases[] = {
        {"OpenGL ES 3.0 drv", "drv", "OpenGL ES 3.0"}, {"ab drv x", "drv", "ab x"}, {"drv 3.0", "drv", "drv 3.0"},
        {"Xdrv 3.0", "drv", "Xdrv 3.0"},          {"AXdrv", "drv", "A"},          {"OpenGL ES 3.0", "", "OpenGL ES 3.0"},
        {"OpenGL ES 3.0", "other", "OpenGL ES 3.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, std::string(RemoveDriverFromVersion(c.version, c.driver).c_str())) << c.version << " / " << c.driver;
    // The modes index the table directly. Modes 0 and 6 lie just outside the named range 1 to 5
    // and must give an empty text, not a null pointer.
    for (uint32_t mode = 0; mode <= 6; ++mode)
    {
        const char* expected[] = {"", "store", "dev_release", "adhoc", "enterprise", "editor", ""};
        EXPECT_STREQ(expected[mode], InstallModeText(mode));
    }
}

TEST(AnalyticsEvents, CheckAppUpdateReportsInstallsUpdatesAndNothingWhenUnchanged)
{
    const DeviceInfoSources first = AnalyticsTestSources();
    PersistentValues values;
    DeviceInfoCache cache;
    // A first run: the stored hash is 0, so the full information goes and the versions are kept.
    std::vector<QueuedAnalyticsEvent> queued = RunCheckAppUpdate(false, first, values, cache);
    ASSERT_EQ(1u, queued.size());
    // Even the first run sends no appUpdate, only the device information.
    EXPECT_EQ("deviceInfo", queued[0].name);
    EXPECT_NE(std::string::npos, queued[0].body.find("\"device_info_hash\":" + std::to_string(AnalyticsTestHash(first))));
    EXPECT_NE(std::string::npos, queued[0].body.find("\"os_ver\":\"iOS 17.2\",\"app_ver\":\"1.0\",\"rooted_jailbroken\":false"));
    // The check stores the new hash and versions itself; the steps below depend on that to see a
    // difference or none.
    EXPECT_EQ(AnalyticsTestHash(first), values.appInfoHash);
    EXPECT_EQ("1.0", std::string(values.appVersion.c_str()));
    EXPECT_EQ("2018.2.8f1", std::string(values.engineVersion.c_str()));

    // A restart with nothing changed: an empty cache, but the hash equals the stored one.
    DeviceInfoCache restarted;
    EXPECT_TRUE(RunCheckAppUpdate(true, first, values, restarted).empty());
    // The same process again: the cache matches.
    EXPECT_TRUE(RunCheckAppUpdate(true, first, values, restarted).empty());

    // A new application version: appUpdate with only app_ver, then deviceInfo.
    DeviceInfoSources second = first;
    // The version is part of the hash, so this one change triggers both events: the version
    // comparison gives appUpdate and the changed hash gives deviceInfo.
    second.appVersion = "1.1";
    queued = RunCheckAppUpdate(true, second, values, restarted);
    ASSERT_EQ(2u, queued.size());
    EXPECT_EQ("{\"type\":\"appUpdate\",\"ts\":7,\"app_ver\":\"1.1\"}", queued[0].body);
    EXPECT_EQ("deviceInfo", queued[1].name);
    EXPECT_EQ("1.1", std::string(values.appVersion.c_str()));

    // A new engine version alone: only zolva_ver.
    DeviceInfoSources third = second;
    third.engineVersion = "2018.3.0f1";
    queued = RunCheckAppUpdate(true, third, values, restarted);
    ASSERT_EQ(2u, queued.size());
    EXPECT_EQ("{\"type\":\"appUpdate\",\"ts\":7,\"zolva_ver\":\"2018.3.0f1\"}", queued[0].body);

    // Enabled XR devices add the XR information; an empty list adds none (above).
    DeviceInfoSources xr = third;
    // The OS version is changed so that the hash differs and the device information is due again.
    // The application and engine versions stay as stored, which is why no appUpdate comes first.
    xr.osVersion = "17.3";
    xr.vrDevices = {"cardboard"};
    queued = RunCheckAppUpdate(true, xr, values, restarted);
    ASSERT_EQ(2u, queued.size());
    EXPECT_EQ("deviceInfo", queued[0].name);
    EXPECT_NE(std::string::npos, queued[0].body.find("\"vr_devices\":[\"cardboard\"]"));
    EXPECT_EQ("xrDeviceInfo", queued[1].name);
}

// The offset is UTC minus local time, so zones east of UTC are negative: two hours are 2 * 3600 *
// 1000 = 7200000 ms. POSIX TZ strings count the same way, so "UTC-2" means two hours east.
TEST(AnalyticsEvents, TheLocalTimeOffsetUnderTwoZones)
{
    const char* saved = std::getenv("TZ");
    // Copied before the first setenv, which may invalidate the pointer getenv returned.
    const std::string savedZone = saved != nullptr ? saved : "";
    const time_t t = 1700000000;
    setenv("TZ", "UTC-2", 1);
    // Makes the C library take up the changed TZ; without it a local time conversion may go on
    // using the previous zone.
    tzset();
    EXPECT_EQ(-7200000, LocalTimeOffsetMilliseconds(t)) << "two hours east of UTC";
    setenv("TZ", "UTC+5", 1);
    tzset();
    EXPECT_EQ(18000000, LocalTimeOffsetMilliseconds(t)) << "five hours west";
    setenv("TZ", "UTC0", 1);
    tzset();
    EXPECT_EQ(0, LocalTimeOffsetMilliseconds(t));
    // An unset variable and an empty one are different zones to the C library, so the null check
    // decides between restoring and removing. The checks above are EXPECT, not ASSERT, so a
    // failure still reaches this point.
    if (saved != nullptr)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
