#pragma once

// What realtime GI is fed besides surfaces: the environment as a small cube of linear colours
// from the active render settings, the change hashes that tell when the environment or a light
// must be sent again, and the lights that take part.

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Hash128.h"

class Light;
struct ImageRef;

// The environment change hash's version constant.
constexpr uint32_t kGIEnvironmentHashVersion = 201512230;

// Colour-space transfer of one channel as the GI inputs use it.
float GIToLinear(float x);
float GIToGamma(float x);

// 6 x n x n texels of four floats (faces +X, -X, +Y, -Y, +Z, -Z, rows of n). False, with
// nothing written, for a null buffer or a face size that is not positive.
bool ProcessSkybox(int faceSize, float* output);
// Every texel the colour, r, g and b made linear, alpha unchanged.
bool FillEnvironmentWithColor(const ColorRGBAf& color, int faceSize, float* output);
// Face f of the output from an n x n image of format 5 (8-bit ARGB) or 6 (32-bit float ARGB);
// other formats leave the face as it was. gammaFlag: the image already holds gamma-space
// colours scaled by intensity as they are.
void ConvertGIEnvironmentFace(const ImageRef& image, int face, float intensity, bool gammaFlag, float* output);

Hash128 ComputeEnvironmentHash();
Hash128 ComputeSkyboxHash();
Hash128 ComputeLightHash(Light& light);

enum GILightSelection
{
    kGILightSelectRealtime = 0,
    kGILightSelectNotRealtime = 1,
    kGILightSelectAll = 2
};
// Appends the lights of the light manager that are scene objects, enabled, on an active game
// object, lit when requireIntensity is set, and of the selection; returns how many.
int CollectGILights(dynamic_array<Light*>& out, int selection, bool requireIntensity, int mixedMode);
int CollectRealtimeGILights(dynamic_array<Light*>& out);
// (bake type, mixed mode) of a light as GI treats it.
LightmapBakeMode GetLightBakeModeForGI(const SharedLightData& light, int mixedMode);

// The optional module interface reserved for this is registered by no module: nothing to tell.
void NotifyOptionalGIModule();
