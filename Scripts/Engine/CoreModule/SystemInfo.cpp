// ZolvaEngine.SystemInfo: the device description; every getter is its binding call.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

// Gives scripts a static view of the device, with no state or logic on this side. Each
// KAVRIN_EXTERN ties a callable name to a binding text and a native signature, and the table at
// the end registers those names as script methods. Answers go back just as the native side gives
// them.
KAVRIN_DECLARE_CLASS(ZolvaEngine_SystemInfo);

namespace ZolvaEngine
{
namespace
{
using kavrin::String;
KAVRIN_EXTERN(SystemInfo_get_operatingSystem, "ZolvaEngine.SystemInfo::GetOperatingSystem()", String*());
// The answer is a bare int32_t, and no range check is made on it here; get_deviceType works the
// same way.
KAVRIN_EXTERN(SystemInfo_get_operatingSystemFamily, "ZolvaEngine.SystemInfo::GetOperatingSystemFamily()", int32_t());
KAVRIN_EXTERN(SystemInfo_get_processorType, "ZolvaEngine.SystemInfo::GetProcessorType()", String*());
KAVRIN_EXTERN(SystemInfo_get_deviceUniqueIdentifier, "ZolvaEngine.SystemInfo::GetDeviceUniqueIdentifier()", String*());
KAVRIN_EXTERN(SystemInfo_get_deviceModel, "ZolvaEngine.SystemInfo::GetDeviceModel()", String*());
KAVRIN_EXTERN(SystemInfo_get_deviceType, "ZolvaEngine.SystemInfo::GetDeviceType()", int32_t());
KAVRIN_EXTERN(SystemInfo_get_graphicsDeviceName, "ZolvaEngine.SystemInfo::GetGraphicsDeviceName()", String*());
KAVRIN_EXTERN(SystemInfo_get_graphicsDeviceVersion, "ZolvaEngine.SystemInfo::GetGraphicsDeviceVersion()", String*());
// The format and usage travel as their enumeration numbers.
KAVRIN_EXTERN(SystemInfo_IsFormatSupported,
              "ZolvaEngine.SystemInfo::IsFormatSupported(ZolvaEngine.Experimental.Rendering.GraphicsFormat,ZolvaEngine.Experimental."
              "Rendering.FormatUsage)",
              bool(int32_t, int32_t));
}
}

using namespace ZolvaEngine;

// Registered over plain kavrin::Object because the class has no fields of its own and its members
// are all static.
KAVRIN_BEGIN_CLASS(ZolvaEngine_SystemInfo, kavrin::Object, kCoreModuleAssembly, "public sealed class ZolvaEngine.SystemInfo")
    KAVRIN_METHOD(SystemInfo_get_operatingSystem, "public static get_operatingSystem()")
    KAVRIN_METHOD(SystemInfo_get_operatingSystemFamily, "public static get_operatingSystemFamily()")
    KAVRIN_METHOD(SystemInfo_get_processorType, "public static get_processorType()")
    KAVRIN_METHOD(SystemInfo_get_deviceUniqueIdentifier, "public static get_deviceUniqueIdentifier()")
    KAVRIN_METHOD(SystemInfo_get_deviceModel, "public static get_deviceModel()")
    KAVRIN_METHOD(SystemInfo_get_deviceType, "public static get_deviceType()")
    KAVRIN_METHOD(SystemInfo_get_graphicsDeviceName, "public static get_graphicsDeviceName()")
    KAVRIN_METHOD(SystemInfo_get_graphicsDeviceVersion, "public static get_graphicsDeviceVersion()")
    KAVRIN_METHOD(SystemInfo_IsFormatSupported, "public static IsFormatSupported(format, usage)")
KAVRIN_END_CLASS()
