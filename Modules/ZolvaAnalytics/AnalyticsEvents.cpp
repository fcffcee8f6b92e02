/*
 * Builds the analytics events about the app, the device and the session, and writes each as named
 * JSON members. Platform data flows one way: a reader collects it into a plain source structure,
 * two fill steps turn that into a device event, and the event's body writer emits it. The update
 * check runs the first fill step, compares the result with an in-memory cache and a stored hash,
 * and runs the second step and queues events only when both differ. Optional fields are left out
 * of the JSON when they hold their "unset" value, which differs from field to field.
 */
#include "Modules/ZolvaAnalytics/AnalyticsEvents.h"

#include "Modules/JsonSerialization/JSONWrite.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "PlatformDependent/iPhonePlayer/SystemInfoIPhone.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>
#include <ctime>

namespace ZolvaEngine
{
namespace Analytics
{
    namespace
    {
        void WriteAnalyticsStringIfSet(JSONWrite& writer, const core::string& value, const char* name)
        {
            // An empty string counts as unset and leaves no member at all, so a reader of the JSON
            // sees a missing key rather than "".
            if (value.empty())
                return;
            core::string copy = value;
            writer.Transfer(copy, name);
        }

        // Zero means unset here, so a value of 0 is dropped. Use WriteAnalyticsValue for a field
        // where 0 is a real reading that must be sent.
        template<class T>
        void WriteAnalyticsNumberIfSet(JSONWrite& writer, T value, const char* name)
        {
            if (value != T(0))
                writer.Transfer(value, name);
        }

        template<class T>
        void WriteAnalyticsValue(JSONWrite& writer, T value, const char* name)
        {
            writer.Transfer(value, name);
        }

        void WriteAnalyticsStringsIfSet(JSONWrite& writer, const std::vector<core::string>& values, const char* name)
        {
            if (values.empty())
                return;
            // Transfer is given a modifiable local copy, so the caller's const list stays
            // untouched.
            std::vector<core::string> copy = values;
            writer.Transfer(copy, name);
        }

        // Writes the vector as a nested member with x, y and z inside it. All three components are
        // written even when one is 0; callers that treat a zero vector as unset test for it first.
        void WriteAnalyticsVector(JSONWrite& writer, const Vector3f& v, const char* name)
        {
            // EndMember is owed only after a BeginMember that succeeded, so a refused member has
            // to leave before the matching call below.
            if (!writer.BeginMember(name, 0))
                return;
            float x = v.x, y = v.y, z = v.z;
            writer.Transfer(x, "x");
            writer.Transfer(y, "y");
            writer.Transfer(z, "z");
            writer.EndMember();
        }

        void WriteAnalyticsVectorsIfSet(JSONWrite& writer, const std::vector<Vector3f>& values, const char* name)
        {
            if (values.empty() || !writer.BeginMember(name, 0))
                return;
            // The member has to become an array after it is opened and before the first element is
            // written into it.
            writer.MakeArray();
            for (const Vector3f& v : values)
                WriteAnalyticsVector(writer, v, "data");
            writer.EndMember();
        }

        // An exact comparison, because the zero vector serves as the "not set" marker rather than
        // as a measurement. Negative zero matches too, while a tiny non-zero component makes the
        // vector count as set.
        bool AnalyticsVectorIsZero(const Vector3f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
    }

    void AppInstallEvent::WriteBody(JSONWrite& writer)
    {
        CloudServiceEvent::WriteBody(writer);
        WriteAnalyticsStringIfSet(writer, zolvaVersion, "zolva_ver");
        WriteAnalyticsStringIfSet(writer, appVersion, "app_ver");
    }

    void AppRunningEvent::WriteBody(JSONWrite& writer)
    {
        CloudServiceEvent::WriteBody(writer);
        // Duration and the time offset are written even at 0, since 0 is a real value for both (a
        // zone on UTC has offset 0). The three narrower durations disappear at 0.
        WriteAnalyticsValue(writer, duration, "duration");
        WriteAnalyticsNumberIfSet(writer, focusDuration, "focus_duration");
        WriteAnalyticsNumberIfSet(writer, playDuration, "play_duration");
        WriteAnalyticsNumberIfSet(writer, userDuration, "user_duration");
        WriteAnalyticsValue(writer, localTimeOffset, "local_time_offset");
    }

    // The event has two shapes chosen by adsId. With an id, the body holds just the base fields,
    // the id and the tracking flag; without one it holds the full device description. A field
    // added below the early return therefore never travels with an advertising id.
    void DeviceInfoEvent::WriteBody(JSONWrite& writer)
    {
        CloudServiceEvent::WriteBody(writer);
        if (!adsId.empty())
        {
            WriteAnalyticsValue(writer, adsId, "adsid");
            WriteAnalyticsValue(writer, adsTracking, "ads_tracking");
            return;
        }
        WriteAnalyticsValue(writer, osVersion, "os_ver");
        WriteAnalyticsValue(writer, appVersion, "app_ver");
        WriteAnalyticsValue(writer, rootedJailbroken, "rooted_jailbroken");
        WriteAnalyticsValue(writer, debugBuild, "debug_build");
        WriteAnalyticsStringIfSet(writer, vrDeviceName, "vr_device_name");
        WriteAnalyticsStringIfSet(writer, vrDeviceModel, "vr_device_model");
        WriteAnalyticsStringsIfSet(writer, vrDevices, "vr_devices");
        WriteAnalyticsStringsIfSet(writer, buildTags, "build_tags");
        // Written only when true, so a missing ar_plugin_loaded stands for false.
        if (arPluginLoaded)
            WriteAnalyticsValue(writer, arPluginLoaded, "ar_plugin_loaded");
        WriteAnalyticsValue(writer, deviceInfoHash, "device_info_hash");
        WriteAnalyticsValue(writer, model, "model");
        WriteAnalyticsValue(writer, deviceName, "device_name");
        WriteAnalyticsValue(writer, cpu, "cpu");
        WriteAnalyticsValue(writer, cpuCount, "cpu_count");
        WriteAnalyticsValue(writer, cpuFreq, "cpu_freq");
        WriteAnalyticsValue(writer, ram, "ram");
        WriteAnalyticsValue(writer, vram, "vram");
        WriteAnalyticsValue(writer, screen, "screen");
        WriteAnalyticsValue(writer, appResolution, "app_resolution");
        WriteAnalyticsValue(writer, dpi, "dpi");
        WriteAnalyticsValue(writer, lang, "lang");
        WriteAnalyticsValue(writer, sensors, "sensors");
        WriteAnalyticsValue(writer, flags, "flags");
        WriteAnalyticsValue(writer, appName, "app_name");
        WriteAnalyticsValue(writer, appInstallMode, "app_install_mode");
        WriteAnalyticsValue(writer, appInstallStore, "app_install_store");
        WriteAnalyticsValue(writer, appBuildVersion, "app_build_ver");
        WriteAnalyticsValue(writer, gfxDeviceId, "gfx_device_id");
        WriteAnalyticsValue(writer, gfxDeviceVendorId, "gfx_device_vendor_id");
        WriteAnalyticsValue(writer, gfxName, "gfx_name");
        WriteAnalyticsValue(writer, gfxVendor, "gfx_vendor");
        WriteAnalyticsValue(writer, gfxVersion, "gfx_ver");
        WriteAnalyticsValue(writer, gfxDriver, "gfx_driver");
        WriteAnalyticsValue(writer, gfxShader, "gfx_shader");
        WriteAnalyticsValue(writer, gfxApi, "gfx_api");
        WriteAnalyticsValue(writer, gfxTex, "gfx_tex");
        WriteAnalyticsValue(writer, gfxRt, "gfx_rt");
        WriteAnalyticsValue(writer, gfxFlags, "gfx_flags");
        WriteAnalyticsValue(writer, maxTextureSize, "max_texture_size");
        WriteAnalyticsValue(writer, copyTextureSupport, "copy_texture_support");
        WriteAnalyticsValue(writer, maxCubemapSize, "max_cubemap_size");
        WriteAnalyticsValue(writer, renderTargetCount, "render_target_count");
    }

    // Each optional field has its own unset marker: empty text or list, the number 0, the zero
    // vector, a negative aspect ratio, or mirror mode -1. Keep a field's marker and its test here
    // in step, or unset values reach the JSON.
    void XRDeviceInfoEvent::WriteBody(JSONWrite& writer)
    {
        CloudServiceEvent::WriteBody(writer);
        WriteAnalyticsStringIfSet(writer, deviceName, "xr_device_name");
        WriteAnalyticsStringIfSet(writer, deviceModel, "xr_device_model");
        WriteAnalyticsNumberIfSet(writer, refreshRate, "vr_refresh_rate");
        if (!AnalyticsVectorIsZero(playAreaDimension))
            WriteAnalyticsVector(writer, playAreaDimension, "vr_play_area_dimension");
        if (!AnalyticsVectorIsZero(trackedAreaDimension))
            WriteAnalyticsVector(writer, trackedAreaDimension, "vr_tracked_area_dimension");
        WriteAnalyticsVectorsIfSet(writer, playAreaGeometry, "vr_play_area_geometry");
        WriteAnalyticsVectorsIfSet(writer, trackedAreaGeometry, "vr_tracked_area_geometry");
        WriteAnalyticsNumberIfSet(writer, renderScale, "vr_render_scale");
        // 0 is written here, unlike the neighbouring numbers; only a negative ratio (or NaN, which
        // fails the comparison) is left out.
        if (aspectRatio >= 0.0f)
            WriteAnalyticsValue(writer, aspectRatio, "vr_aspectratio");
        WriteAnalyticsNumberIfSet(writer, fieldOfView, "vr_field_of_view");
        WriteAnalyticsNumberIfSet(writer, userDeviceIpd, "vr_user_device_ipd");
        // Mode 0 is a valid mode and is written, so -1 marks "none".
        if (mirrorMode != -1)
            WriteAnalyticsValue(writer, mirrorMode, "vr_device_mirror_mode");
    }

    void SessionHeader::WriteJSON(JSONWrite& writer)
    {
        WriteAnalyticsValue(writer, appid, "appid");
        WriteAnalyticsValue(writer, userid, "userid");
        WriteAnalyticsValue(writer, sessionid, "sessionid");
        WriteAnalyticsValue(writer, platform, "platform");
        WriteAnalyticsValue(writer, platformid, "platformid");
        WriteAnalyticsValue(writer, sdkVersion, "sdk_ver");
        // This flag and service_disabled appear only when true; their absence reads as false. The
        // ids and version above are written even when empty.
        if (debugDevice)
            WriteAnalyticsValue(writer, debugDevice, "debug_device");
        WriteAnalyticsStringIfSet(writer, localprojectid, "localprojectid");
        WriteAnalyticsStringIfSet(writer, buildGuid, "build_guid");
        WriteAnalyticsStringIfSet(writer, deviceid, "deviceid");
        if (serviceDisabled)
            WriteAnalyticsValue(writer, serviceDisabled, "service_disabled");
    }

    // Each call serialises the current fields with a fresh writer, so the text reflects later
    // changes to the header and nothing is cached.
    core::string SessionHeader::ToText()
    {
        JSONWrite writer;
        WriteJSON(writer);
        core::string text;
        writer.OutputToString(text);
        return text;
    }

    // Maps the numeric install mode to its text. 0 and unlisted numbers give an empty string,
    // which the device event still writes as an empty app_install_mode.
    const char* InstallModeText(uint32_t mode)
    {
        switch (mode)
        {
            case 1: return "store";
            case 2: return "dev_release";
            case 3: return "adhoc";
            case 4: return "enterprise";
            case 5: return "editor";
            default: return "";
        }
    }

    // Cuts the first occurrence of the driver text, with the one character before it, out of the
    // version text. For version "4.1 abc" and driver "abc" the match is at 4, so four characters
    // from index 3 go and "4.1" remains.
    core::string RemoveDriverFromVersion(const core::string& version, const core::string& driver)
    {
        if (driver.empty())
            return version;
        const size_t at = version.find(driver);
        // The not-found value must be ruled out before the subtraction below. A match at 0 has no
        // character before it, so at - 1 would wrap; a match at 0 or 1 returns the version whole.
        if (at == core::string::npos || at < 2)
            return version;
        core::string result = version;
        result.erase(at - 1, driver.size() + 1);
        return result;
    }

    // Fills the identity fields and the hash that decides whether the device is reported again. It
    // must run before the hash is compared; the second group neither reads nor changes the hash.
    void FillDeviceInfoFirstGroup(DeviceInfoEvent& event, const DeviceInfoSources& s)
    {
        event.osVersion = FormatString("%s %s", s.osName.c_str(), s.osVersion.c_str());
        event.appVersion = s.appVersion;
        event.engineVersion = s.engineVersion;
        event.rootedJailbroken = s.jailbreakStatus == 3;
        event.debugBuild = s.debugBuild;
        event.vrDeviceName = s.vrDeviceName;
        event.vrDeviceModel = s.vrDeviceModel;
        event.arPluginLoaded = s.arPluginLoaded;
        // Both the order and the format of these parts determine the stored hash. Changing either
        // gives a different hash on devices where nothing changed, and so a fresh report from
        // them. Fields of the second group, such as screen size or RAM, are not part of it.
        const core::string hashed = FormatString("%s%s%s%d%d%s%s", event.osVersion.c_str(), event.appVersion.c_str(), event.engineVersion.c_str(),
                                                 event.rootedJailbroken ? 1 : 0, event.debugBuild ? 1 : 0, event.vrDeviceName.c_str(),
                                                 event.vrDeviceModel.c_str());
        event.deviceInfoHash = ComputeHashMapXXH32(hashed.c_str(), hashed.size());
    }

    // Fills the costlier descriptive fields, which are needed only once an event is going to be
    // sent. A change in these alone does not cause a new report.
    void FillDeviceInfoSecondGroup(DeviceInfoEvent& event, const DeviceInfoSources& s)
    {
        event.model = s.model;
        event.deviceName = s.deviceName;
        event.cpu = s.cpu.empty() ? core::string("UNKNOWN") : s.cpu;
        event.cpuCount = s.cpuCount;
        event.cpuFreq = 0;
        event.ram = s.ram;
        event.vram = s.vram;
        event.screen = FormatString("%u x %u", s.screenWidth, s.screenHeight);
        // Copied from the line above, so screen must be set first; both texts are the same, for
        // example "1170 x 2532".
        event.appResolution = event.screen;
        event.dpi = s.dpi;
        event.lang = s.lang;
        // Bits 0x2, 0x4 and 0x80 are set unconditionally; the rest follow the sources. A model
        // starting with "iPhone" with gyroscope and multi-touch but no compass or touch pressure
        // gives 0x01 + 0x02 + 0x04 + 0x10 + 0x20 + 0x80 = 0xB7.
        event.sensors = (s.gyroscope ? 0x1u : 0u) | 0x2u | 0x4u | (s.compass ? 0x8u : 0u) | (s.multiTouch ? 0x10u : 0u) |
                        (std::strncmp(s.model.c_str(), "iPhone", 6) == 0 ? 0x20u : 0u) | (s.touchPressure ? 0x40u : 0u) | 0x80u;
        // Four bits are constant, making a base of 0xC0000840; with capabilityFlag24 alone the
        // result is 0xC1000840. The shifts use unsigned ones because bit 31 does not fit a signed
        // int.
        event.flags = (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31) | (s.capabilityFlag24 ? 1u << 24 : 0u) |
                      (s.capabilityFlag25 ? 1u << 25 : 0u);
        event.appName = s.bundleIdentifier;
        event.appInstallMode = InstallModeText(s.installMode);
        // Only mode 1, the one InstallModeText calls "store", names a store.
        event.appInstallStore = s.installMode == 1 ? "Apple Store" : "";
        event.appBuildVersion = s.buildVersion;
        event.vrDevices = s.vrDevices;
        event.buildTags = s.buildTags;
        event.gfxDeviceId = s.gfxDeviceId;
        event.gfxDeviceVendorId = s.gfxVendorId;
        event.gfxName = s.gfxName;
        event.gfxVendor = s.gfxVendor;
        event.gfxVersion = RemoveDriverFromVersion(s.gfxDeviceVersion, s.gfxDriver);
        event.gfxDriver = s.gfxDriver;
        event.gfxShader = s.gfxShader;
        event.gfxApi = s.gfxApi;
        // The two texture arrays are parallel: entry i of the formats sets the bit number in entry
        // i of the bits. Bit 4 is missing from the list because tex starts with it set, along with
        // bit 0. If only format 101 is usable, tex ends as 0x11 | 0x2 = 0x13.
        static const int kTextureFormats[] = {101, 113, 118, 124, 136, 52, 48, 49};
        static const int kTextureBits[] = {1, 2, 3, 5, 6, 7, 8, 9};
        static const int kRenderFormats[] = {144, 145, 48, 52, 75, 49, 46};
        uint32_t tex = 0x1u | 0x10u;
        uint32_t rt = 0x1u;
        for (int i = 0; i < 8; ++i)
            if (s.formatUsage && (s.formatUsage(kTextureFormats[i]) & 0x1u) != 0)
                tex |= 1u << kTextureBits[i];
        // Here the bit comes from the position, i + 1, so the order of kRenderFormats is part of
        // the reported value. With formats 144 (i = 0) and 48 (i = 2) usable, rt is 0x1 | 0x2 |
        // 0x8 = 0xB. The seven entries fill bits 1 to 7, and an eighth would collide with bit 8
        // below.
        for (int i = 0; i < 7; ++i)
            if (s.formatUsage && (s.formatUsage(kRenderFormats[i]) & 0x8u) != 0)
                rt |= 1u << (i + 1);
        if (s.renderTargetFlag8)
            rt |= 1u << 8;
        event.gfxTex = tex;
        event.gfxRt = rt;
        event.gfxFlags = s.gfxFlags;
        event.maxTextureSize = s.maxTextureSize;
        event.copyTextureSupport = s.copyTextureSupport;
        event.maxCubemapSize = s.maxCubemapSize;
        event.renderTargetCount = s.renderTargetCount;
    }

    // Gathers the platform, build and graphics values into one structure, so the fill steps work
    // from plain data and can be run with any sources.
    DeviceInfoSources ReadPlatformDeviceInfoSources()
    {
        DeviceInfoSources s;
        ApplicationInfo& app = GetApplicationInfo();
        s.osName = ZolvaGetSystemName();
        s.osVersion = ZolvaGetSystemVersion();
        s.appVersion = app.GetVersion();
        s.engineVersion = GetEngineVersionText();
        // This platform's integrity check gives 1 for a modified system, never 3.
        s.jailbreakStatus = app.GetIntegrityCheckResult() == 1 ? 1u : 2u;
        // Without build settings these four fields keep the defaults of the structure, and the
        // rest is still read.
        if (BuildSettings* build = GetBuildSettingsPtr())
        {
            s.debugBuild = build->isDebugBuild;
            s.buildVersion = build->m_Version;
            s.vrDevices = build->enabledVRDevices;
            s.buildTags = build->buildTags;
        }
        s.arPluginLoaded = iphonesysteminfo::IsARFrameworkLoaded();
        s.model = ZolvaGetDeviceModel();
        s.deviceName = ZolvaGetDeviceName();
        s.cpu = iphonesysteminfo::GetProcessorTypeText().c_str();
        s.cpuCount = (uint32_t)ZolvaGetProcessorCount();
        s.ram = (uint32_t)iphonesysteminfo::GetSystemMemoryMB();
        int width = 0, height = 0;
        ZolvaGetRenderingResolution(&width, &height);
        // A negative size would become a huge number when cast to unsigned, so it is clamped to 0
        // first.
        s.screenWidth = (uint32_t)(width > 0 ? width : 0);
        s.screenHeight = (uint32_t)(height > 0 ? height : 0);
        s.lang = GetSystemLanguageCode(ZolvaGetSystemLanguage());
        s.multiTouch = true;
        s.bundleIdentifier = app.GetBundleIdentifier();
        s.installMode = (uint32_t)app.GetInstallMode();
        const GraphicsCaps& caps = GetGraphicsCaps();
        s.vram = (uint32_t)caps.videoMemoryMB;
        s.gfxDeviceId = caps.rendererID;
        s.gfxVendorId = caps.vendorID;
        s.gfxName = caps.rendererString;
        s.gfxVendor = caps.vendorString;
        s.gfxDeviceVersion = caps.deviceVersionString;
        s.gfxDriver = caps.driverVersionString;
        s.gfxShader = caps.shaderCaps;
        s.gfxApi = (uint32_t)caps.rendererId;
        // Captures nothing and looks the capabilities up again on each call, so it does not depend
        // on the local caps reference. A format number outside the table gives 0, meaning no
        // usage, instead of reading past the end.
        s.formatUsage = [](int format) { return format >= 0 && format < kGraphicsFormatCount ? GetGraphicsCaps().formatUsage[format] : 0u; };
        // Bit 24: compute shaders; bit 25: linear rendering; render-target bit 8: stencil in
        // render targets.
        s.capabilityFlag24 = caps.hasComputeShader;
        s.capabilityFlag25 = caps.hasLinearRendering;
        s.renderTargetFlag8 = caps.hasRenderTargetStencil;
        // One bit a capability, in this order.
        const bool words[] = {caps.hasAnisoFilter, caps.hasLodBias, caps.hasMipMaxLevel, caps.hasMipStreaming, caps.hasStereoBuffer,
                              caps.hasMultisample, caps.hasMultisampleAutoResolve, caps.hasMultisampleArrays, caps.hasMultiviewMultisample,
                              caps.hasIndependentBlend, caps.hasBlendMinMax, caps.hasAdvancedBlend, caps.hasAdvancedBlendCoherent,
                              caps.has32BitIndexBuffer, caps.hasGpuSkinningBuffers, caps.hasNativeQuad, caps.hasIndirectDraw,
                              caps.hasTimerQuery, caps.isES31OrDesktopGeneral, caps.hasComputeShader};
        // The index in words is the bit number: hasAnisoFilter is bit 0 and hasComputeShader, the
        // twentieth, is bit 19. Inserting an entry in the middle would shift the meaning of the
        // later bits; the 32-bit mask has room for twelve more at the end.
        for (size_t i = 0; i < sizeof(words) / sizeof(words[0]); ++i)
            if (words[i])
                s.gfxFlags |= 1u << i;
        s.maxTextureSize = caps.maxTextureSize;
        s.maxCubemapSize = caps.maxCubemapSize;
        s.renderTargetCount = caps.maxMRTs;
        // Copies between textures: every back end of this engine has them.
        s.copyTextureSupport = 1;
        return s;
    }

    // Decides whether the device has to be reported and queues the events in order: the update
    // event if a version changed, the device info, then the XR info. Both values and cache are
    // updated in place, so a second call with the same sources queues nothing.
    void CheckAppUpdate(bool wasInstalled, const DeviceInfoSources& sources, BasePersistentValues& values, DeviceInfoCache& cache,
                        const QueueImmediateFunction& queue)
    {
        DeviceInfoEvent info;
        FillDeviceInfoFirstGroup(info, sources);
        const uint32_t stored = values.appInfoHash;
        // Must be worked out before the cache is overwritten just below, or it would compare the
        // new values with themselves.
        const bool same = info.osVersion == cache.osVersion && info.appVersion == cache.appVersion &&
                          info.engineVersion == cache.engineVersion && info.rootedJailbroken == cache.rootedJailbroken &&
                          info.debugBuild == cache.debugBuild;
        cache.osVersion = info.osVersion;
        cache.appVersion = info.appVersion;
        cache.engineVersion = info.engineVersion;
        cache.rootedJailbroken = info.rootedJailbroken;
        cache.debugBuild = info.debugBuild;
        cache.filled = true;
        // Either match is enough to stop. The cache catches repeats within its lifetime, while the
        // stored hash catches an unchanged device when the cache starts out different. The cache
        // has been refreshed by now in both cases.
        if (same || info.deviceInfoHash == stored)
            return;
        FillDeviceInfoSecondGroup(info, sources);
        values.appInfoHash = info.deviceInfoHash;
        bool updateNeeded = false;
        // An app not installed before has no earlier version to compare, so it gets no update
        // event, only the device info.
        if (wasInstalled)
        {
            AppUpdateEvent update;
            // Only the versions that differ are copied into the update. Going from app "1.0" to
            // "1.1" on the same engine sets appVersion and leaves zolvaVersion at its default.
            if (values.engineVersion != sources.engineVersion)
            {
                update.zolvaVersion = sources.engineVersion;
                updateNeeded = true;
            }
            if (values.appVersion != sources.appVersion)
            {
                update.appVersion = sources.appVersion;
                updateNeeded = true;
            }
            if (updateNeeded)
                queue(update);
        }
        queue(info);
        // The stored versions are replaced after the comparisons above have used them. When
        // something else changed the hash, such as a new OS version, they already match the
        // sources and are left alone.
        if (updateNeeded || !wasInstalled)
        {
            values.engineVersion = sources.engineVersion;
            values.appVersion = sources.appVersion;
        }
        if (!info.vrDevices.empty())
        {
            XRDeviceInfoEvent xr;
            queue(xr);
        }
    }

    // Breaks t down once as UTC and once as local time, reads both back as local time and returns
    // UTC minus local. A zone one hour ahead of UTC, outside daylight saving, gives -3600000; one
    // five hours behind gives 18000000.
    int32_t LocalTimeOffsetMilliseconds(time_t t)
    {
        struct tm utc;
        struct tm local;
        // The reentrant forms fill the caller's structures. The plain gmtime and localtime may
        // share one static buffer, and the second call could then overwrite the first result.
        gmtime_r(&t, &utc);
        localtime_r(&t, &local);
        const time_t a = mktime(&utc);
        const time_t b = mktime(&local);
        return (int32_t)(difftime(a, b) * 1000.0);
    }

    int32_t LocalTimeOffsetMilliseconds() { return LocalTimeOffsetMilliseconds(time(nullptr)); }
}
}
