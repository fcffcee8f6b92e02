/*
 * Defines the shader property ids of the camera module and fills them from one table of names, in
 * the constructor of a file-local object. That happens during static initialisation, so ordinary
 * code finds the ids ready, while initialisers of other files may run earlier and see them
 * unresolved.
 */
#include "Runtime/Camera/CameraPropertyNames.h"

namespace CameraPropertyNames
{
    FastPropertyName CameraDepthTexture;
    FastPropertyName CameraDepthNormalsTexture;
    FastPropertyName CameraODSWorldTexture;
    FastPropertyName LastCameraDepthTexture;
    FastPropertyName LastCameraDepthNormalsTexture;
    FastPropertyName Reflection;
    FastPropertyName MainTex;
    FastPropertyName Texel;
    FastPropertyName Level;
    FastPropertyName Scale;
    FastPropertyName Radius;
    FastPropertyName TexA;
    FastPropertyName TexB;
    FastPropertyName Value;
}

namespace
{
    struct CameraPropertyNamesInit
    {
        CameraPropertyNamesInit()
        {
            namespace N = CameraPropertyNames;
            // A new id needs three things: its definition above, its extern in the header and a
            // row here. Without the row no name is ever looked up for it, and nothing reports the
            // omission.
            const struct { FastPropertyName* id; const char* name; } names[] = {
                {&N::CameraDepthTexture, "_CameraDepthTexture"},
                {&N::CameraDepthNormalsTexture, "_CameraDepthNormalsTexture"},
                {&N::CameraODSWorldTexture, "_CameraODSWorldTexture"},
                {&N::LastCameraDepthTexture, "_LastCameraDepthTexture"},
                {&N::LastCameraDepthNormalsTexture, "_LastCameraDepthNormalsTexture"},
                {&N::Reflection, "_Reflection"},
                {&N::MainTex, "_MainTex"},
                {&N::Texel, "_Texel"},
                {&N::Level, "_Level"},
                {&N::Scale, "_Scale"},
                {&N::Radius, "_Radius"},
                {&N::TexA, "_TexA"},
                {&N::TexB, "_TexB"},
                {&N::Value, "_value"},
            };
            // Static order: the ids may be touched before this runs; start from "unresolved".
            for (const auto& n : names)
            {
                n.id->index = -1;
                n.id->Init(n.name);
            }
        }
    } gCameraPropertyNamesInit;
}
