#include "Tools/ContentBuilder/BuiltinShaders.h"

#include <string>

namespace ContentBuilder
{
    namespace
    {
        // A pass drawing a screen quad given in 0..1 (its position is its uv).
        std::string RenderPathQuadPass(const char* name, const char* states, const char* fragment)
        {
            return std::string("Pass\nName ") + name + "\n" + states + R"(GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
out highp vec2 uv;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0); uv = in_POSITION0.xy; }
#endif
#ifdef FRAGMENT
)" + fragment + "#endif\nENDGLSL\nEndPass\n";
        }

        // The camera's motion at a pixel: its world point rebuilt from the depth texture through
        // the inverse of the current view-projection, projected by the previous one.
        std::string MotionCameraFragment(const char* extra)
        {
            return std::string(R"(uniform highp sampler2D _CameraDepthTexture;
uniform highp mat4 _NonJitteredVP;
uniform highp mat4 _PreviousVP;
in highp vec2 uv;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 clip = vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    highp vec4 world = inverse(_NonJitteredVP) * clip;
    world /= world.w;
    highp vec4 previous = _PreviousVP * world;
    fragColor = vec4((clip.xy - previous.xy / previous.w) * 0.5, 0.0, 1.0);
)") + extra + "}\n";
        }

        // One light at a pixel (drawn as a screen quad or as its volume): its world point from the depth, its normal from the normals
        // texture, the light's colour times max(0, N.L) and, for point and spot lights, the
        // attenuation texture at d^2 / range^2; output is the light's line of the buffer.
        std::string PrePassLightFragment(const char* output)
        {
            return std::string(R"(uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp sampler2D _LightTextureB0;
uniform highp mat4 _CameraClipToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH) && defined(SHADOWS_NATIVE)
uniform highp sampler2DShadow _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_DEPTH
uniform highp mat4 zolva_WorldToShadow0;
uniform highp vec4 _LightShadowData;
#endif
)") + PointShadowSource() + R"(layout(location = 0) out highp vec4 fragColor;
void main()
{
    // Light volumes cover only part of the screen: the pixel's own place in the buffers.
    highp vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec3 n = normalize(texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);
    highp vec4 world = _CameraClipToWorld * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    world /= world.w;
#ifdef DIRECTIONAL
    highp vec3 toLight = -_LightDir.xyz;
    highp float attenuation = 1.0;
#else
    highp vec3 d = _LightPos.xyz - world.xyz;
    highp float t = dot(d, d) * _LightPos.w;
    highp float attenuation = t < 1.0 ? texture(_LightTextureB0, vec2(t, 0.5)).r : 0.0;
    highp vec3 toLight = normalize(d);
#endif
#ifdef SHADOWS_SCREEN
    attenuation *= texture(_ShadowMapTexture, uv).r;
#endif
#ifdef SHADOWS_CUBE
    attenuation *= PointShadowAttenuation(world.xyz);
#endif
)" + SpotShadowAttenuationSource("world") + R"(    highp vec3 light = _LightColor.rgb * max(0.0, dot(n, toLight)) * attenuation;
)" + output + "}\n";
        }
    }

    std::string SpotShadowAttenuationSource(const char* worldPoint)
    {
        return std::string(R"(#ifdef SHADOWS_DEPTH
    // The point's depth seen from the light against the map's, less a small receiver bias.
    highp vec4 shadowCoord = zolva_WorldToShadow0 * )") + worldPoint + R"(;
    highp vec3 s = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_NATIVE
    highp float lit = texture(_ShadowMapTexture, vec3(s.xy, s.z - 0.003));
#else
    highp float lit = s.z - 0.003 <= texture(_ShadowMapTexture, s.xy).r ? 1.0 : 0.0;
#endif
    attenuation *= mix(_LightShadowData.x, 1.0, lit);
#endif
)";
    }

    std::string PointShadowSource()
    {
        return R"(#ifdef SHADOWS_CUBE
// A point light's cube map holds, per direction from the light, the distance of the nearest
// caster in ranges. A receiver compares its own, shortened by the bias factor in
// "_LightProjectionParams".w so that a caster's lit face does not shadow itself.
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightProjectionParams;
uniform highp vec4 _LightShadowData;
highp float PointShadowAttenuation(highp vec3 worldPoint)
{
    highp vec3 fromLight = worldPoint - _LightPositionRange.xyz;
    highp float distanceInRanges = length(fromLight) * _LightPositionRange.w * _LightProjectionParams.w;
    highp float lit = distanceInRanges <= texture(_ShadowMapTexture, fromLight).r ? 1.0 : 0.0;
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
)";
    }

    // Motion vectors in uv units: (current - previous) clip position divided by w, halved.
    // Pass 0 draws an object from its previous world matrix ("_PreviousM") and the previous
    // view-projection, a hair nearer than its depth so it passes the depth the camera pass wrote.
    // Passes 1 and 2 draw the camera's motion over the whole image; pass 2 (a target with its own
    // depth) also writes the depth it read.
    const char* MotionVectorsShaderSource()
    {
        static const std::string text = std::string(R"(Shader "Hidden/Internal-MotionVectors"
SubShader
Pass
Name OBJECT
Tag LightMode MotionVectors
State ZTest 4
State ZWrite 1
State Cull 2
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
uniform highp mat4 _NonJitteredVP;
uniform highp mat4 _PreviousVP;
uniform highp mat4 _PreviousM;
uniform highp float _MotionVectorDepthBias;
in highp vec4 in_POSITION0;
out highp vec4 currentClip;
out highp vec4 previousClip;
void main()
{
    highp vec4 local = vec4(in_POSITION0.xyz, 1.0);
    highp vec4 world = zolva_ObjectToWorld * local;
    currentClip = _NonJitteredVP * world;
    previousClip = _PreviousVP * (_PreviousM * local);
    gl_Position = zolva_MatrixVP * world;
    gl_Position.z += (_MotionVectorDepthBias - 0.0002) * gl_Position.w;
}
#endif
#ifdef FRAGMENT
uniform highp float _ForceNoMotion;
in highp vec4 currentClip;
in highp vec4 previousClip;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    highp vec2 motion = (currentClip.xy / currentClip.w - previousClip.xy / previousClip.w) * 0.5;
    if (_ForceNoMotion > 0.5)
        motion = vec2(0.0);
    fragColor = vec4(motion, 0.0, 1.0);
}
#endif
ENDGLSL
EndPass
)") +
            RenderPathQuadPass("CAMERA", "State ZTest 8\nState ZWrite 0\nState Cull 0\n", MotionCameraFragment("").c_str()) +
            RenderPathQuadPass("CAMERA_OWN_DEPTH", "State ZTest 8\nState ZWrite 1\nState Cull 0\n", MotionCameraFragment("    gl_FragDepth = depth;\n").c_str()) +
            "EndSubShader\n";
        return text.c_str();
    }

    // One light of the light pre-pass, drawn as a screen quad or as its volume. Pass 0 (low dynamic range)
    // multiplies the buffer, cleared to white, by exp2(-light), so the final passes read the summed
    // light as -log2 of the buffer; pass 1 (high dynamic range) adds the light to a buffer cleared
    // to black. A shadowed directional light reads its screen-space mask, a spot light compares
    // the point's depth in its map, a point light its distance in its cube map.
    const char* PrePassLightingShaderSource()
    {
        static const char* const kStates = "State ZTest 4\nState ZWrite 0\nState Cull 0\n";
        static const char* const kVariants = "Variant DIRECTIONAL\nVariant DIRECTIONAL SHADOWS_SCREEN\nVariant POINT\nVariant POINT SHADOWS_CUBE\nVariant SPOT\n"
                                             "Variant SPOT SHADOWS_DEPTH\nVariant SPOT SHADOWS_DEPTH SHADOWS_NATIVE\n";
        static const std::string text = std::string("Shader \"Hidden/Internal-PrePassLighting\"\nSubShader\n") +
            RenderPathQuadPass("LIGHT_LDR", (std::string(kStates) + "State Blend 2 0\n" + kVariants).c_str(),
                               PrePassLightFragment("    fragColor = vec4(exp2(-light), 1.0);\n").c_str()) +
            RenderPathQuadPass("LIGHT_HDR", (std::string(kStates) + "State Blend 1 1\n" + kVariants).c_str(),
                               PrePassLightFragment("    fragColor = vec4(light, 0.0);\n").c_str()) +
            "EndSubShader\n";
        return text.c_str();
    }
}
