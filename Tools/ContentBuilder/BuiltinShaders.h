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
    // The source of the built-in shader listed under shaderName, or null.
    const char* FindBuiltinShaderSource(const char* shaderName);
    // The graphics settings' built-in feature slot (GraphicsSettings::BuiltinShaderType) a
    // built-in shader serves, or -1 for one that serves none.
    int BuiltinShaderFeatureSlot(const char* shaderName);
    // The built-in shaders scripts load with Resources.Load: listed by name with the resources too.
    bool BuiltinShaderLoadedByPath(const char* shaderName);

    // The render paths' own shaders: motion vectors and the light pre-pass lighting
    // (BuiltinRenderPathShaders.cpp).
    const char* MotionVectorsShaderSource();
    // The GLSL lines that scale "attenuation" by a spot light's shadow at a world point (a vec4
    // expression) under SHADOWS_DEPTH, comparing its depth in "_ShadowMapTexture" (SHADOWS_NATIVE:
    // with the hardware comparison); shared by the deferred and light pre-pass lighting shaders.
    std::string SpotShadowAttenuationSource(const char* worldPoint);
    // The GLSL declarations and the function PointShadowAttenuation(world point) of a point
    // light's shadow under SHADOWS_CUBE: 1 where the point lies no farther from the light than
    // the caster distance its cube map holds, else the shadow's own level; shared by the
    // deferred and light pre-pass lighting shaders.
    std::string PointShadowSource();
    const char* PrePassLightingShaderSource();
    // The canvas's default shaders "UI/Default" and "UI/DefaultETC1" (BuiltinUIShaders.cpp).
    const char* UIDefaultShaderSource();
    const char* UIDefaultETC1ShaderSource();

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
