#include "Runtime/Shaders/GraphicsCaps.h"

#include "Runtime/Utilities/Word.h"

GraphicsCaps& GetGraphicsCaps()
{
    // Lives until the process ends: back ends and late shutdown code read it.
    static GraphicsCaps caps;
    return caps;
}

void ReleaseCapsStrings(GraphicsCaps& caps)
{
    for (core::string* text : {&caps.rendererString, &caps.vendorString, &caps.versionString, &caps.deviceVersionString, &caps.driverVersionString})
        *text = core::string();
}

core::string GetGPURequirementError(const GraphicsCaps& caps, int colorSpace)
{
    const char* device = caps.rendererString.c_str();
    if (!caps.hasLinearRendering && caps.rendererId != 4 && colorSpace == 1)
        return FormatString("Your GPU (%s) or driver doesn't support linear rendering", device);
    const int major = caps.driverVersionMajor;
    const int minor = caps.driverVersionMinor;
    const int version = major * 10 + minor;
    if (caps.rendererId == 8 || caps.rendererId == 11)
    {
        switch (caps.gles.featureLevel)
        {
        case 3:
        case 4:
            if (version <= 30)
                return FormatString("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", device, major, minor);
            break;
        case 1:
            if (version <= 19)
                return FormatString("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", device, major, minor);
            break;
        case 2:
            if (version == 0)
                return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", device);
            if (version <= 29)
                return FormatString("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", device, major, minor);
            break;
        default:
            break;
        }
    }
    else if (caps.rendererId == 17 && version <= 31)
        return FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", device, major, minor);
    return core::string();
}
