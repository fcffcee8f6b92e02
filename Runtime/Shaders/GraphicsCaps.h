#pragma once

// The process-wide record of what the GPU can do, filled by the graphics back end when its device
// is created. Only the fields the engine reads so far are here.

#include "Runtime/Containers/CoreString.h"

struct GraphicsCaps
{
    // The five texts, as the back end read them from the driver: the renderer's name (shown as
    // the device name), the vendor, the driver's version text, the device version shown to
    // scripts, and the driver's own version ("n/a" when the version text names none).
    core::string rendererString;
    core::string vendorString;
    core::string versionString;
    core::string deviceVersionString;
    core::string driverVersionString;

    struct GLESCaps
    {
        // 1 OpenGL ES 2.0, 2 ES 3.0, 3 and 4 ES 3.1 levels, 5 to 12 desktop OpenGL; 0 unknown.
        int featureLevel = 0;
    };

    GLESCaps gles;
    bool hasComputeShader = false;

    // The device's renderer id (4: the null device, until a back end fills the record) and its
    // driver version.
    int rendererId = 4;
    int driverVersionMajor = 0;
    int driverVersionMinor = 0;
    bool hasLinearRendering = false;

    // Limits, with the values of a device that reported none.
    int maxTextureSize = 256;
    int maxCubemapSize = 64;
    int maxRenderbufferSize = 128;
    int maxTextureArraySlices = 1;
    int maxMRTs = 1;
    float maxAnisotropy = 1.0f;
    int maxTextureUnits = 8;
};

// Frees the five texts (the device that filled them is going away).
void ReleaseCapsStrings(GraphicsCaps& caps);

// Why the device cannot run this player ("" when it can): linear colour space (colorSpace 1)
// without linear rendering, or an OpenGL ES / OpenGL driver older than its feature level needs.
core::string GetGPURequirementError(const GraphicsCaps& caps, int colorSpace);

// The process-wide record (created on first use).
GraphicsCaps& GetGraphicsCaps();
