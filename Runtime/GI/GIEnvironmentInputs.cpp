/*
 * Prepares what realtime GI needs to know about a scene's surroundings: a cube of linear RGBA
 * float texels for the environment, hashes of the environment and of single lights, and lists of
 * lights picked by bake type. The ambient mode in the render settings decides whether the cube
 * comes from a rendered skybox, three ambient colours or one flat colour. ComputeEnvironmentHash
 * takes the same branches as ProcessSkybox, so a new input to one has to be added to the other.
 * Cube buffers belong to the caller and must hold 6 x n x n x 4 floats.
 */
#include "Runtime/GI/GIEnvironmentInputs.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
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
// These values are compared directly with the bake types stored in the light data, so they have to
// stay equal to them.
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
    // At 4096 the buffer takes 6 * 4096 * 4096 * 16 = 1,610,612,736 bytes, which is still below
    // 2^31.
    return n > 0 && n <= 4096;
}

// The raw bits are hashed, so 0.0 and -0.0 count as different values.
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
    // Alpha is not a colour channel and goes in without conversion.
    const float v[4] = {GIToLinear(c.r), GIToLinear(c.g), GIToLinear(c.b), c.a};
    h.Append(v, sizeof(v));
}

// The direction the skybox shader is lit from: -z, turned by the sun's rotation.
Vector3f GISunDirection(const RenderSettings& settings)
{
    Vector3f d(0.0f, 0.0f, -1.0f);
    // With no sun, or a sun without a transform, the unturned -z stays.
    if (Light* sun = settings.GetSun())
        if (Transform* transform = sun->GetTransform())
            d = RotateVectorByQuat(transform->GetRotation(), d);
    return d;
}

// The render pipeline's answer for mixed lights; every bake type counts as supported without a
// pipeline, and off the main thread.
bool GIMixedBakeSupported()
{
    // The scripting classes are looked up only on the main thread; elsewhere classes is null and
    // the next test answers true.
    CoreScriptingClasses* classes = Thread::CurrentThreadIsMainThread() ? PeekCoreScriptingClasses() : nullptr;
    if (classes == nullptr || classes->Method(kCoreSupportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef) == nullptr)
        return true;
    // The script method writes its answer through this variable's address. Starting at false means
    // that a call which writes nothing counts as unsupported.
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
    // A light without a finished bake counts as realtime, whatever its own setting says.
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

// Fills all six faces with one texel, converted once up front. Returns false without touching
// output if the buffer is null or the face size is out of bounds.
bool FillEnvironmentWithColor(const ColorRGBAf& color, int faceSize, float* output)
{
    if (output == nullptr || !GIEnvironmentFaceSizeOK(faceSize))
        return false;
    const float texel[4] = {GIToLinear(color.r), GIToLinear(color.g), GIToLinear(color.b), color.a};
    // The cast comes first so that the whole product is computed as size_t.
    const size_t count = (size_t)6 * faceSize * faceSize;
    for (size_t i = 0; i < count; ++i)
        std::copy(texel, texel + 4, output + i * 4);
    return true;
}

// Converts one square ARGB32 or ARGBFloat image into its face of the cube. Unsuitable input
// returns silently and leaves that face as it was, so callers must pass one of these two formats.
void ConvertGIEnvironmentFace(const ImageRef& image, int face, float intensity, bool gammaFlag, float* output)
{
    const bool bytes = image.format == (int)TextureFormat::ARGB32;
    const bool floats = image.format == (int)TextureFormat::ARGBFloat;
    if ((!bytes && !floats) || image.data == nullptr || output == nullptr || face < 0 || face >= 6 || image.width <= 0 || image.width != image.height)
        return;
    const int n = image.width;
    // Faces follow each other without gaps: for n = 2, face 3 starts at float 3 * 2 * 2 * 4 = 48.
    float* out = output + (size_t)face * n * n * 4;
    for (int y = 0; y < n; ++y)
    {
        // Rows are stepped by rowBytes, since a row may take more space than its texels.
        const uint8_t* row = image.data + (ptrdiff_t)y * image.rowBytes;
        for (int x = 0; x < n; ++x, out += 4)
        {
            float rgb[3];
            for (int c = 0; c < 3; ++c)
            {
                // Both formats store alpha first, so red, green and blue are channels 1 to 3; the
                // output has red first and alpha last.
                if (bytes)
                    rgb[c] = row[x * 4 + 1 + c] / 255.0f;
                else
                {
                    float v;
                    std::memcpy(&v, row + x * 16 + (1 + c) * 4, 4);
                    rgb[c] = v;
                }
                // Intensity is applied to the gamma value in both cases. Values that are already
                // linear are taken to gamma first; at intensity 1 the two conversions cancel out.
                out[c] = gammaFlag ? GIToLinear(intensity * rgb[c]) : GIToLinear(intensity * GIToGamma(rgb[c]));
            }
            out[3] = 1.0f;
        }
    }
}

namespace
{
// The engine's cube faces (+X, -X, +Y, -Y, +Z, -Z): the direction a face looks along, the
// direction along its rows and the direction down its columns.
const float kGICubeFaceBases[6][3][3] = {
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
};
// The pass of a six-sided skybox that holds each cube face.
const int kGISixSidedPass[6] = {2, 3, 4, 5, 0, 1};

// Builds a view matrix whose rows are the face's right, up and backward directions, since the
// camera looks along -z. For face 4 the last row is (0, 0, -1), so a point at world +Z lands at z
// = -1, in front of the camera. The translation stays zero.
Matrix4x4f GICubeFaceView(int face)
{
    const float(*b)[3] = kGICubeFaceBases[face];
    Matrix4x4f view(Matrix4x4f::kIdentity);
    for (int c = 0; c < 3; ++c)
    {
        view.Get(0, c) = b[1][c];
        view.Get(1, c) = -b[2][c];
        view.Get(2, c) = -b[0][c];
    }
    return view;
}

void GISetSkyBuiltin(GfxDevice& device, const char* name, const Vector4f& value)
{
    int index = -1;
    // A name the device does not know as a built-in vector is skipped.
    if (LookupBuiltinVector(name, &index))
        device.GetBuiltinParamValues().SetVectorParam(index, value);
}

// Draws the skybox once per cube face into a temporary target, reads it back and converts it into
// output. If a readback fails, the faces done before it have already been written, so output is
// usable only when this returns true.
bool RenderGISkyboxCube(Material& material, const RenderSettings& settings, int n, float* output)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return false;
    // A frame is opened only if none is running, and each later exit closes it only if it was
    // opened here.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    if (!device->IsValidState())
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }
    // The same flag picks the format of the target and of the image read back from it, so the two
    // must be changed together.
    const bool floatTarget = GetGraphicsCaps().IsFormatSupported(48, kFormatUsageRender);
    RenderTexture* target = GetRenderBufferManager().GetTempBuffer(n, n, 1, floatTarget ? 2 : 0, 0, 0);
    if (target == nullptr)
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }
    OwnedImage image(n, n, floatTarget ? TextureFormat::ARGBFloat : TextureFormat::ARGB32);
    RenderTexture::SetActive(target);
    device->SetViewport(RectInt{0, 0, n, n});
    // The winding order and matrices are saved before being changed and put back after the loop,
    // also when a readback failed.
    const bool savedWinding = device->GetInvertWindingOrder();
    device->SetInvertWindingOrder(!savedWinding);
    const Matrix4x4f savedView = device->GetViewMatrix(), savedProjection = device->GetProjectionMatrix(), savedWorld = device->GetWorldMatrix();
    Matrix4x4f projection;
    // A 90 degree view with aspect 1 covers exactly one cube face, so the six views meet without
    // gaps or overlap.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection);
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    const Vector3f d = GISunDirection(settings);
    // The sun's direction is supplied but its colour is black, so a shader that scales its sun by
    // _LightColor0 adds none to the cube.
    GISetSkyBuiltin(*device, "_LightColor0", Vector4f(0, 0, 0, 0));
    GISetSkyBuiltin(*device, "_WorldSpaceLightPos0", Vector4f(d.x, d.y, d.z, 0.0f));
    const bool gammaFlag = target->GetSRGBReadWrite() || GetActiveColorSpace() != 1;
    // A material with six passes is taken as a six-sided skybox and draws one pass per face: cube
    // face 0 uses pass 2. Others are drawn as a sphere.
    const bool sixSided = material.GetPassCount() == 6;
    // If the image could not be allocated, the loop is skipped but the cleanup below still runs.
    bool read = image.data != nullptr;
    for (int face = 0; face < 6 && read; ++face)
    {
        device->SetViewMatrix(GICubeFaceView(face));
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        if (sixSided)
            DrawSkyboxFace(&material, kGISixSidedPass[face]);
        else
            DrawSkyboxSphere(&material);
        read = device->ReadbackImage(image, 0, 0, n, n, 0, 0);
        if (!read)
            break;
        // The flip brings the rows into the same order on platforms that differ in render texture
        // orientation.
        if (!GetGraphicsCaps().flipsRenderTexturesVertically)
            image.FlipY();
        ConvertGIEnvironmentFace(image, face, settings.m_AmbientIntensity, gammaFlag, output);
    }
    device->SetInvertWindingOrder(savedWinding);
    device->SetViewMatrix(savedView);
    device->SetProjectionMatrix(savedProjection);
    device->SetWorldMatrix(savedWorld);
    // The target is unbound before it goes back to the pool, so no released buffer stays active.
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(target);
    if (beganFrame)
        device->EndFrame();
    return read;
}
}

bool ProcessSkybox(int faceSize, float* output)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (output == nullptr || settings == nullptr || !GIEnvironmentFaceSizeOK(faceSize))
        return false;
    // In skybox mode without a material, control falls through to the flat sky colour at the end.
    if (settings->m_AmbientMode == RenderSettings::kAmbientSkybox)
        if (Material* skybox = settings->GetSkyboxMaterial())
            return RenderGISkyboxCube(*skybox, *settings, faceSize, output);
    if (settings->m_AmbientMode == RenderSettings::kAmbientTrilight)
    {
        const ColorRGBAf sources[3] = {settings->m_AmbientSkyColor, settings->m_AmbientEquatorColor, settings->m_AmbientGroundColor};
        // The three colours pass through a byte image and ConvertGIEnvironmentFace, so they are
        // limited to 0..1 and rounded to 8 bits, unlike the flat colour.
        OwnedImage face(faceSize, faceSize, TextureFormat::ARGB32);
        if (face.data == nullptr)
            return false;
        for (int f = 0; f < 6; ++f)
        {
            const ColorRGBAf& c = sources[kGITrilightFaceSource[f]];
            // Adding 0.5 rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
            // 255.5, cut to 255.
            auto toByte = [](float v) { return (uint8_t)(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f); };
            const uint8_t texel[4] = {toByte(c.a), toByte(c.r), toByte(c.g), toByte(c.b)};
            for (int y = 0; y < faceSize; ++y)
                for (int x = 0; x < faceSize; ++x)
                    std::memcpy(face.data + (ptrdiff_t)y * face.rowBytes + x * 4, texel, 4);
            // The colours are gamma values and are taken at intensity 1. m_AmbientIntensity
            // affects only the rendered skybox, which is why ComputeEnvironmentHash adds it only
            // there.
            ConvertGIEnvironmentFace(face, f, 1.0f, true, output);
        }
        return true;
    }
    return FillEnvironmentWithColor(settings->m_AmbientSkyColor, faceSize, output);
}

// Combines the material's hash with the sun direction, because the skybox is drawn with that
// direction and can change when only the sun turns.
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

// Hashes only the inputs of the branch in use, so a change to an unused ambient colour does not
// alter the result. Without render settings it returns a default hash.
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
        // A black sky adds nothing, so its alpha has no influence on the hash.
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
            AppendGILinearColor(h, sky);
    }
    // The mode separates branches that would otherwise hash alike, and raising the version
    // constant changes the input of every environment hash.
    AppendGIInt(h, settings->m_AmbientMode);
    AppendGIInt(h, (int32_t)kGIEnvironmentHashVersion);
    return h;
}

// Hashes the light's placement, shape, colour, shadow type and the two global settings on light
// units. The order and size of the appended values are part of the result. The transform is
// updated first because lightToWorld is read from the shared data.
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
    // Missing graphics settings count as both options being off.
    const uint8_t linearIntensity = graphics != nullptr && graphics->GetLightsUseLinearIntensity() ? 1 : 0;
    const uint8_t colorTemperature = graphics != nullptr && graphics->GetLightsUseColorTemperature() ? 1 : 0;
    h.Append(&linearIntensity, 1);
    h.Append(&colorTemperature, 1);
    const uint8_t zeros[16] = {};
    // These constant bytes feed the hash like the other fields, so removing them can change the
    // hash of every light.
    h.Append(zeros, 4);
    h.Append(zeros, 4);
    h.Append(zeros, 8);
    return h;
}

// Area lights are treated as baked whatever their setting, and mixed lights become realtime if the
// render pipeline does not support them.
LightmapBakeMode GetLightBakeModeForGI(const SharedLightData& light, int mixedMode)
{
    LightmapBakeMode mode;
    mode.lightmapBakeType = light.m_Type == kGILightArea ? kGIBakeBaked : light.m_Lightmapping;
    if (mode.lightmapBakeType == kGIBakeMixed && !GIMixedBakeSupported())
        mode.lightmapBakeType = kGIBakeRealtime;
    // Mode 2 is kept only for a light with shadows: with m_Shadows.m_Type 0 it becomes 0. Other
    // modes pass through unchanged.
    mode.mixedLightingMode = mixedMode == 2 ? (light.m_Shadows.m_Type != 0 ? 2 : 0) : mixedMode;
    return mode;
}

// Appends matching lights to out without clearing it and returns how many were added, not the size
// of out. The pointers are borrowed from the light manager.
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
        // Written as a negated comparison so that a NaN intensity is rejected too.
        if (requireIntensity && !(data.m_Intensity > 0.0f))
            continue;
        // This selection goes by the light's setting, the realtime one by its bake output, so they
        // are not exact opposites: a light set to baked but not yet baked passes both.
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
    // The mixed mode is not used by the realtime selection, so 0 is only a filler.
    return CollectGILights(out, kGILightSelectRealtime, true, 0);
}

void NotifyOptionalGIModule()
{
}
