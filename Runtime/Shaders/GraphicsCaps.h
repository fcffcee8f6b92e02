#pragma once

// The process-wide record of what the GPU can do, filled by the graphics back end when its device
// is created. Only the fields the shader layer reads so far are here.

#include "Runtime/Containers/CoreString.h"

struct GraphicsCaps
{
    // The renderer's name as the device reports it (the first text of the record).
    core::string rendererString;

    struct GLESCaps
    {
        // 1 OpenGL ES 2.0, 2 ES 3.0, 3 and 4 ES 3.1 levels, 5 to 12 desktop OpenGL; 0 unknown.
        int featureLevel = 0;
    };

    GLESCaps gles;
    bool hasComputeShader = false;
};

// The process-wide record (created on first use).
GraphicsCaps& GetGraphicsCaps();
