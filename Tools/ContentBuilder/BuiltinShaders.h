#pragma once

// The shaders the engine asks for by name, written into the built-in resource file: the error
// and clear shaders at their resource identifiers, and the hidden helper shaders and a plain
// "Standard" found through the shader name registry; and the built-in compute kernels.

#include <cstdint>
#include <string>
#include <vector>

namespace ContentBuilder
{
    struct BuiltinShaderSource
    {
        const char* shaderName;      // the name the registry lists it under
        const char* resourceName;    // the built-in resource's name, or null when found only by shader name
        int64_t pathID;              // its identifier in the built-in resource file
        const char* source;          // our shader source text (docs/Shaders.md)
    };

    const std::vector<BuiltinShaderSource>& GetBuiltinShaderSources();

    // The render paths' own shaders: motion vectors and the light pre-pass lighting
    // (BuiltinRenderPathShaders.cpp).
    const char* MotionVectorsShaderSource();
    const char* PrePassLightingShaderSource();

    // Compute kernels the engine loads by resource name, stored as text assets holding GLSL ES
    // 3.10: the skinning kernels ("internalskinning.compute").
    struct BuiltinComputeSource
    {
        const char* resourceName;    // the built-in resource's name
        const char* objectName;      // the stored object's own name
        int64_t pathID;              // its identifier in the built-in resource file
        const char* source;          // kernel text; the loader adds each kernel's defines
    };

    const std::vector<BuiltinComputeSource>& GetBuiltinComputeSources();
}
