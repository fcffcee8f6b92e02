/*
 * Answers questions about the device from the device profile, uname, sysconf and the list of
 * loaded images. Memory size and version number are kept in two file-level values where 0 means
 * not yet known, and ResetForTests puts both back to 0. The arithmetic sits in functions without
 * state, which the querying functions call.
 */
#include "PlatformDependent/iPhonePlayer/SystemInfoIPhone.h"

#include "Platform/BundleInfo/BundleInfo.h"

#include <cstdio>
#include <sys/utsname.h>
#include <unistd.h>

namespace iphonesysteminfo
{
    namespace
    {
        int gVersionNumber = 0;
        int gMemoryMB = 0;
    }

    std::string GetOperatingSystemText()
    {
        const zplatform::DeviceProfile& device = zplatform::GetDeviceProfile();
        return device.systemName + " " + device.systemVersion;
    }

    std::string GetProcessorTypeText()
    {
        utsname name;
        if (::uname(&name) != 0 || name.machine[0] == '\0')
            return "UNKNOWN";
        return name.machine;
    }

    int MemoryMBFromBytes(uint64_t bytes) { return (int)(bytes / 1048576ull); }

    int GetSystemMemoryMB()
    {
        if (gMemoryMB != 0)
            return gMemoryMB;
        // The page counts are multiplied in 64 bits: a 32-bit product wraps above 4 GiB.
        const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
        // sysconf returns -1 on failure; the kept value then stays 0, so the caller gets 0 and the
        // next call asks again.
        if (pages > 0 && pageSize > 0)
            gMemoryMB = MemoryMBFromBytes((uint64_t)pages * (uint64_t)pageSize);
        return gMemoryMB;
    }

    // Rounds the system size up to a power of two and returns a quarter of it: 3000 gives 4096 / 4
    // = 1024.
    int GraphicsMemoryFromSystem(int systemMB)
    {
        // Subtracting 1 first keeps an exact power of two unchanged: 4096 stays 4096. For 0 the
        // value wraps to all ones, and adding 1 below brings it back to 0.
        uint32_t p = (uint32_t)systemMB - 1;
        p |= p >> 16;
        p |= p >> 8;
        p |= p >> 4;
        p |= p >> 2;
        p |= p >> 1;
        return (int)((p + 1) / 4);
    }

    int GetGraphicsMemoryMB() { return GraphicsMemoryFromSystem(GetSystemMemoryMB()); }

    int VersionNumberFromText(const char* version)
    {
        int major = 0, minor = 0, patch = 0;
        // Parts the text lacks keep their 0: "9.3" gives 90300 and "9.3.5" gives 90305. Null gives
        // 0.
        if (version != nullptr)
            std::sscanf(version, "%d.%d.%d\n", &major, &minor, &patch);
        return major * 10000 + minor * 100 + patch;
    }

    int GetOSVersionNumber()
    {
        if (gVersionNumber == 0)
            gVersionNumber = VersionNumberFromText(zplatform::GetDeviceProfile().systemVersion.c_str());
        return gVersionNumber;
    }

    bool IsARFrameworkLoaded()
    {
        for (const std::string& image : zplatform::GetLoadedImages())
            if (image.find("ARKit") != std::string::npos)
                return true;
        return false;
    }

    bool FillAdvertisingRecord(AdvertisingRecord& record)
    {
        // No advertising framework here: no identifier, tracking off.
        record.identifier.clear();
        record.trackingEnabled = false;
        return true;
    }

    // rfind with position 0 can match only at the start, so this is a prefix test.
    bool IsPhoneModel() { return zplatform::GetDeviceProfile().model.rfind("iPhone", 0) == 0; }
    int GetProcessorFrequency() { return 0; }
    bool SensorBit7() { return true; }

    void ResetForTests()
    {
        gVersionNumber = 0;
        gMemoryMB = 0;
    }
}
