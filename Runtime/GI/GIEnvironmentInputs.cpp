#include "Runtime/GI/GIEnvironmentInputs.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/GIImageProcessing.h"
#include "Runtime/GI/GIMaterialHash.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kGIBakeMixed = 1;
constexpr int kGIBakeBaked = 2;
constexpr int kGIBakeRealtime = 4;
constexpr int kGILightDirectional = 1;
constexpr int kGILightArea = 3;

// Faces +X, -X, +Z, -Z take the equator, +Y the sky, -Y the ground.
const int kGITrilightFaceSource[6] = {1, 1, 0, 2, 1, 1};

// The face size is bounded so that 6 x n x n texels of 16 bytes stay addressable.
bool GIEnvironmentFaceSizeOK(int n)
{
    return n > 0 && n <= 4096;
}

void AppendGIFloat(Hash128& h, float v)
{
    h.Append(&v, sizeof(v));
}
void AppendGIInt(Hash128& h, int32_t v)
{
    h.Append(&v, sizeof(v));
}
void AppendGILinearColor(Hash128& h, const ColorRGBAf& c)
{
    const float v[4] = {GIToLinear(c.r), GIToLinear(c.g), GIToLinear(c.b), c.a};
    h.Append(v, sizeof(v));
}

// The direction the skybox shader is lit from: -z, turned by the sun's rotation.
Vector3f GISunDirection(const RenderSettings& settings)
{
    Vector3f d(0.0f, 0.0f, -1.0f);
    if (Light* sun = settings.GetSun())
        if (Transform* transform = sun->GetTransform())
            d = RotateVectorByQuat(transform->GetRotation(), d);
    return d;
}

// The render pipeline's answer for mixed lights; every bake type counts as supported without a
// pipeline, and off the main thread.
bool GIMixedBakeSupported()
{
    CoreScriptingClasses* classes = Thread::CurrentThreadIsMainThread() ? PeekCoreScriptingClasses() : nullptr;
    if (classes == nullptr || classes->Method(kCoreSupportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef) == nullptr)
        return true;
    bool supported = false;
    Scripting::ZolvaEngine::Experimental::Rendering::SupportedRenderingFeaturesProxy::IsLightmapBakeTypeSupportedByRef(
        kGIBakeMixed, reinterpret_cast<intptr_t>(&supported), nullptr);
    return supported;
}

// Realtime lighting's own view of a light: area lights are baked, else what the bake produced.
int GIEffectiveBakeType(const SharedLightData& light)
{
    if (light.m_Type == kGILightArea)
        return kGIBakeBaked;
    return light.m_BakingOutput.isBaked ? light.m_BakingOutput.lightmapBakeMode.lightmapBakeType : kGIBakeRealtime;
}
}

float GIToLinear(float x)
{
    return GammaToLinearSpace(x);
}

float GIToGamma(float x)
{
    return LinearToGammaSpace(x);
}

bool FillEnvironmentWithColor(const ColorRGBAf& color, int faceSize, float* output)
{
    if (output == nullptr || !GIEnvironmentFaceSizeOK(faceSize))
        return false;
    const float texel[4] = {GIToLinear(color.r), GIToLinear(color.g), GIToLinear(color.b), color.a};
    const size_t count = (size_t)6 * faceSize * faceSize;
    for (size_t i = 0; i < count; ++i)
        std::copy(texel, texel + 4, output + i * 4);
    return true;
}

void ConvertGIEnvironmentFace(const ImageRef& image, int face, float intensity, bool gammaFlag, float* output)
{
    const bool bytes = image.format == (int)TextureFormat::ARGB32;
    const bool floats = image.format == (int)TextureFormat::ARGBFloat;
    if ((!bytes && !floats) || image.data == nullptr || output == nullptr || face < 0 || face >= 6 || image.width <= 0 || image.width != image.height)
        return;
    const int n = image.width;
    float* out = output + (size_t)face * n * n * 4;
    for (int y = 0; y < n; ++y)
    {
        const uint8_t* row = image.data + (ptrdiff_t)y * image.rowBytes;
        for (int x = 0; x < n; ++x, out += 4)
        {
            float rgb[3];
            for (int c = 0; c < 3; ++c)
            {
                if (bytes)
                    rgb[c] = row[x * 4 + 1 + c] / 255.0f;
                else
                {
                    float v;
                    std::memcpy(&v, row + x * 16 + (1 + c) * 4, 4);
                    rgb[c] = v;
                }
                out[c] = gammaFlag ? GIToLinear(intensity * rgb[c]) : GIToLinear(intensity * GIToGamma(rgb[c]));
            }
            out[3] = 1.0f;
        }
    }
}

bool ProcessSkybox(int faceSize, float* output)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (output == nullptr || settings == nullptr || !GIEnvironmentFaceSizeOK(faceSize))
        return false;
    if (settings->m_AmbientMode == RenderSettings::kAmbientSkybox && settings->GetSkyboxMaterial() != nullptr)
        return false; // the skybox is captured on the device, not synthesised here
    if (settings->m_AmbientMode == RenderSettings::kAmbientTrilight)
    {
        const ColorRGBAf sources[3] = {settings->m_AmbientSkyColor, settings->m_AmbientEquatorColor, settings->m_AmbientGroundColor};
        OwnedImage face(faceSize, faceSize, TextureFormat::ARGB32);
        if (face.data == nullptr)
            return false;
        for (int f = 0; f < 6; ++f)
        {
            const ColorRGBAf& c = sources[kGITrilightFaceSource[f]];
            auto toByte = [](float v) { return (uint8_t)(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f); };
            const uint8_t texel[4] = {toByte(c.a), toByte(c.r), toByte(c.g), toByte(c.b)};
            for (int y = 0; y < faceSize; ++y)
                for (int x = 0; x < faceSize; ++x)
                    std::memcpy(face.data + (ptrdiff_t)y * face.rowBytes + x * 4, texel, 4);
            ConvertGIEnvironmentFace(face, f, 1.0f, true, output);
        }
        return true;
    }
    return FillEnvironmentWithColor(settings->m_AmbientSkyColor, faceSize, output);
}

Hash128 ComputeSkyboxHash()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return Hash128();
    Hash128 h = HashMaterialForGI(settings->GetSkyboxMaterial());
    const Vector3f d = GISunDirection(*settings);
    const float direction[3] = {d.x, d.y, d.z};
    return HashTwoHash128(h, Hash128(), HashVector3Quantized(direction));
}

Hash128 ComputeEnvironmentHash()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return Hash128();
    Hash128 h;
    if (settings->m_AmbientMode == RenderSettings::kAmbientSkybox && settings->GetSkyboxMaterial() != nullptr)
    {
        h = ComputeSkyboxHash();
        AppendGIFloat(h, settings->m_AmbientIntensity);
    }
    else if (settings->m_AmbientMode == RenderSettings::kAmbientTrilight)
    {
        AppendGILinearColor(h, settings->m_AmbientSkyColor);
        AppendGILinearColor(h, settings->m_AmbientEquatorColor);
        AppendGILinearColor(h, settings->m_AmbientGroundColor);
    }
    else
    {
        const ColorRGBAf& sky = settings->m_AmbientSkyColor;
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
            AppendGILinearColor(h, sky);
    }
    AppendGIInt(h, settings->m_AmbientMode);
    AppendGIInt(h, (int32_t)kGIEnvironmentHashVersion);
    return h;
}

Hash128 ComputeLightHash(Light& light)
{
    light.EnsureTransformUpToDate();
    const SharedLightData& data = light.GetLightData();
    Hash128 h;
    AppendGIInt(h, data.m_Type);
    Matrix4x4f world = data.lightToWorld;
    // A directional light lights the same wherever it stands.
    if (data.m_Type == kGILightDirectional)
    {
        world.Get(0, 3) = world.Get(1, 3) = world.Get(2, 3) = 0.0f;
        world.Get(3, 3) = 1.0f;
    }
    const Hash128 matrixHash = HashMatrixQuantized(world.GetPtr());
    h.Append(&matrixHash, sizeof(matrixHash));
    AppendGIFloat(h, data.GetRange());
    AppendGIFloat(h, data.m_SpotAngle);
    h.Append(&data.m_Color, 16);
    AppendGIFloat(h, data.m_Intensity);
    AppendGIFloat(h, data.m_BounceIntensity);
    AppendGIInt(h, data.m_Shadows.m_Type);
    AppendGIFloat(h, data.m_ColorTemperature);
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const uint8_t linearIntensity = graphics != nullptr && graphics->GetLightsUseLinearIntensity() ? 1 : 0;
    const uint8_t colorTemperature = graphics != nullptr && graphics->GetLightsUseColorTemperature() ? 1 : 0;
    h.Append(&linearIntensity, 1);
    h.Append(&colorTemperature, 1);
    const uint8_t zeros[16] = {};
    h.Append(zeros, 4);
    h.Append(zeros, 4);
    h.Append(zeros, 8);
    return h;
}

LightmapBakeMode GetLightBakeModeForGI(const SharedLightData& light, int mixedMode)
{
    LightmapBakeMode mode;
    mode.lightmapBakeType = light.m_Type == kGILightArea ? kGIBakeBaked : light.m_Lightmapping;
    if (mode.lightmapBakeType == kGIBakeMixed && !GIMixedBakeSupported())
        mode.lightmapBakeType = kGIBakeRealtime;
    mode.mixedLightingMode = mixedMode == 2 ? (light.m_Shadows.m_Type != 0 ? 2 : 0) : mixedMode;
    return mode;
}

int CollectGILights(dynamic_array<Light*>& out, int selection, bool requireIntensity, int mixedMode)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return 0;
    int taken = 0;
    for (Light& light : manager->GetAllLights())
    {
        if (light.IsPersistent() || !light.GetEnabled())
            continue;
        GameObject* go = light.GetGameObject();
        if (go == nullptr || !go->IsActive())
            continue;
        const SharedLightData& data = light.GetLightData();
        if (requireIntensity && !(data.m_Intensity > 0.0f))
            continue;
        if (selection == kGILightSelectNotRealtime)
        {
            light.EnsureTransformUpToDate();
            if (GetLightBakeModeForGI(data, mixedMode).lightmapBakeType == kGIBakeRealtime)
                continue;
        }
        else if (selection == kGILightSelectRealtime && GIEffectiveBakeType(data) != kGIBakeRealtime)
            continue;
        out.push_back(&light);
        ++taken;
    }
    return taken;
}

int CollectRealtimeGILights(dynamic_array<Light*>& out)
{
    return CollectGILights(out, kGILightSelectRealtime, true, 0);
}

void NotifyOptionalGIModule()
{
}
