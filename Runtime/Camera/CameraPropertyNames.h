#pragma once

#include "Runtime/Shaders/FastPropertyName.h"

// Shader property names of the camera module, resolved once while static initialisers run.
namespace CameraPropertyNames
{
    // Depth textures.
    extern FastPropertyName CameraDepthTexture;            // "_CameraDepthTexture"
    extern FastPropertyName CameraDepthNormalsTexture;     // "_CameraDepthNormalsTexture"
    extern FastPropertyName CameraODSWorldTexture;         // "_CameraODSWorldTexture"
    extern FastPropertyName LastCameraDepthTexture;        // "_LastCameraDepthTexture"
    extern FastPropertyName LastCameraDepthNormalsTexture; // "_LastCameraDepthNormalsTexture"
    // Camera globals.
    extern FastPropertyName Reflection;                    // "_Reflection"
    // Built-in blits and the cube blur.
    extern FastPropertyName MainTex;                       // "_MainTex"
    extern FastPropertyName Texel;                         // "_Texel"
    extern FastPropertyName Level;                         // "_Level"
    extern FastPropertyName Scale;                         // "_Scale"
    extern FastPropertyName Radius;                        // "_Radius"
    extern FastPropertyName TexA;                          // "_TexA"
    extern FastPropertyName TexB;                          // "_TexB"
    extern FastPropertyName Value;                         // "_value"
}
