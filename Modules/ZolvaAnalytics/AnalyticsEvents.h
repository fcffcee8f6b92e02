#pragma once

// What the connect client says about the application: its events (each a cloud service event
// with a name, flags and members written after "ts"), the session header that goes with every
// batch and with the configuration request, the device information behind "deviceInfo" and
// "xrDeviceInfo", and the install/update detection.

#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Modules/ZolvaAnalytics/AnalyticsValues.h"
#include "Runtime/Math/Vector3.h"

#include <functional>
#include <vector>

namespace ZolvaEngine
{
namespace Analytics
{
    typedef CloudWebService::CloudServiceEvent CloudServiceEvent;

    class AppInstallEvent : public CloudServiceEvent
    {
    public:
        AppInstallEvent() : CloudServiceEvent("appInstall", 1) {}
        void WriteBody(JSONWrite& writer) override;

        // Each written only when not empty.
        core::string zolvaVersion;
        core::string appVersion;

    protected:
        explicit AppInstallEvent(const char* name) : CloudServiceEvent(name, 1) {}
    };

    class AppUpdateEvent : public AppInstallEvent
    {
    public:
        AppUpdateEvent() : AppInstallEvent("appUpdate") {}
    };

    // Its parameters (none from this client), then "ts".
    class AppStartEvent : public CloudWebService::CloudServiceEventWithParam
    {
    public:
        AppStartEvent() : CloudServiceEventWithParam("appStart", 1) {}
    };

    class AppStopEvent : public CloudServiceEvent
    {
    public:
        AppStopEvent() : CloudServiceEvent("appStop", 1) {}
    };

    class AppRunningEvent : public CloudServiceEvent
    {
    public:
        AppRunningEvent() : CloudServiceEvent("appRunning", 0) {}
        void WriteBody(JSONWrite& writer) override;

        uint32_t duration = 0;
        uint32_t focusDuration = 0;
        uint32_t playDuration = 0;
        uint32_t userDuration = 0;
        int32_t localTimeOffset = 0;
    };

    class DeviceInfoEvent : public CloudServiceEvent
    {
    public:
        DeviceInfoEvent() : CloudServiceEvent("deviceInfo", 2) {}
        // With an advertising id: only "adsid" and "ads_tracking".
        void WriteBody(JSONWrite& writer) override;

        core::string adsId;
        bool adsTracking = false;

        // First group: what the hash and the cache compare.
        core::string osVersion;
        core::string appVersion;
        core::string engineVersion;    // hashed and cached, not written
        bool rootedJailbroken = false;
        bool debugBuild = false;
        core::string vrDeviceName;
        core::string vrDeviceModel;
        std::vector<core::string> vrDevices;
        std::vector<core::string> buildTags;
        bool arPluginLoaded = false;
        uint32_t deviceInfoHash = 0;

        // Second group: only when the information is reported.
        core::string model, deviceName, cpu;
        uint32_t cpuCount = 0, cpuFreq = 0, ram = 0, vram = 0;
        core::string screen, appResolution;
        uint32_t dpi = 0;
        core::string lang;
        uint32_t sensors = 0, flags = 0;
        core::string appName, appInstallMode, appInstallStore, appBuildVersion;
        int32_t gfxDeviceId = 0, gfxDeviceVendorId = 0;
        core::string gfxName, gfxVendor, gfxVersion, gfxDriver;
        uint32_t gfxShader = 0, gfxApi = 0, gfxTex = 0, gfxRt = 0, gfxFlags = 0;
        int32_t maxTextureSize = 0;
        uint32_t copyTextureSupport = 0;
        int32_t maxCubemapSize = 0, renderTargetCount = 0;
    };

    class XRDeviceInfoEvent : public CloudServiceEvent
    {
    public:
        XRDeviceInfoEvent() : CloudServiceEvent("xrDeviceInfo", 2) {}
        void WriteBody(JSONWrite& writer) override;

        // The values of a program without an XR device.
        core::string deviceName, deviceModel;
        float refreshRate = 0.0f;
        Vector3f playAreaDimension = Vector3f(0, 0, 0);
        Vector3f trackedAreaDimension = Vector3f(0, 0, 0);
        std::vector<Vector3f> playAreaGeometry;
        std::vector<Vector3f> trackedAreaGeometry;
        float renderScale = 0.0f;
        float aspectRatio = -1.0f;
        float fieldOfView = 0.0f;
        float userDeviceIpd = 0.0f;
        int32_t mirrorMode = -1;
    };

    // The header of every delivered batch and of the configuration request.
    struct SessionHeader
    {
        void WriteJSON(JSONWrite& writer);
        core::string ToText();

        core::string appid;
        core::string userid;
        uint64_t sessionid = 0;
        core::string platform = "iPhonePlayer";
        uint32_t platformid = 8;
        core::string sdkVersion;
        bool debugDevice = false;
        core::string localprojectid;
        core::string buildGuid;
        core::string deviceid;
        bool serviceDisabled = false;
    };

    // Where the device information comes from (the platform, or a test's values).
    struct DeviceInfoSources
    {
        core::string osName, osVersion, appVersion, engineVersion;
        uint32_t jailbreakStatus = 0;
        bool debugBuild = false;
        core::string vrDeviceName, vrDeviceModel;
        bool arPluginLoaded = false;

        core::string model, deviceName, cpu;
        uint32_t cpuCount = 0, ram = 0, vram = 0;
        uint32_t screenWidth = 0, screenHeight = 0, dpi = 0;
        core::string lang;
        bool gyroscope = false, compass = false, multiTouch = false, touchPressure = false;
        core::string bundleIdentifier, buildVersion;
        uint32_t installMode = 0;
        std::vector<core::string> vrDevices, buildTags;
        int32_t gfxDeviceId = 0, gfxVendorId = 0;
        core::string gfxName, gfxVendor, gfxDeviceVersion, gfxDriver;
        uint32_t gfxShader = 0, gfxApi = 0;
        // Per graphics format: the usage bits of the capability table.
        std::function<uint32_t(int format)> formatUsage;
        bool capabilityFlag24 = false, capabilityFlag25 = false, renderTargetFlag8 = false;
        uint32_t gfxFlags = 0;
        int32_t maxTextureSize = 0, maxCubemapSize = 0, renderTargetCount = 0;
        uint32_t copyTextureSupport = 0;
    };

    // The platform's answers (device profile, bundle, build settings, graphics capabilities).
    DeviceInfoSources ReadPlatformDeviceInfoSources();

    void FillDeviceInfoFirstGroup(DeviceInfoEvent& event, const DeviceInfoSources& sources);
    void FillDeviceInfoSecondGroup(DeviceInfoEvent& event, const DeviceInfoSources& sources);
    // The device version text without the driver text (and the one character before it) when
    // the driver text starts at position 2 or later.
    core::string RemoveDriverFromVersion(const core::string& version, const core::string& driver);
    // "store", "dev_release", "adhoc", "enterprise", "editor" for 1 to 5, else empty.
    const char* InstallModeText(uint32_t mode);

    // The first group's values as last compared.
    struct DeviceInfoCache
    {
        core::string osVersion, appVersion, engineVersion;
        bool rootedJailbroken = false;
        bool debugBuild = false;
        bool filled = false;
    };

    // How CheckAppUpdate hands its events over (queued immediately).
    typedef std::function<void(CloudServiceEvent& event)> QueueImmediateFunction;

    // Reports an update (the versions that changed), the full device information when it changed
    // and the XR device information when XR devices are enabled; updates the stored values.
    void CheckAppUpdate(bool wasInstalled, const DeviceInfoSources& sources, BasePersistentValues& values, DeviceInfoCache& cache,
                        const QueueImmediateFunction& queue);

    // Milliseconds to add to local time to get UTC (east of UTC: negative), read at t.
    int32_t LocalTimeOffsetMilliseconds(time_t t);
    int32_t LocalTimeOffsetMilliseconds();
}
}
