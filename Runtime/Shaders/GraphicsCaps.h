#pragma once

// The process-wide record of what the GPU can do, filled by the graphics back end when its device
// is created. Only the fields the shader layer reads so far are here.

#include "Runtime/Containers/CoreString.h"

struct GraphicsCaps
{
    // The renderer's name as the device reports it (the first text of the record).
    core::string rendererString;
    // The device's version text (the fourth text of the record), shown to scripts as the device version.
    core::string versionString;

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
};

// Why the device cannot run this player ("" when it can): linear colour space (colorSpace 1)
// without linear rendering, or an OpenGL ES / OpenGL driver older than its feature level needs.
core::string GetGPURequirementError(const GraphicsCaps& caps, int colorSpace);

// The process-wide record (created on first use).
GraphicsCaps& GetGraphicsCaps();
