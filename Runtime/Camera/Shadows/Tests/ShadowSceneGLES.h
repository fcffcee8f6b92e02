#pragma once

// The shadowed test scene, shared by its pixel tests and its benchmark: a ground slab that
// receives shadows, an occluder box, and a directional light with hard shadows (or a shadowed
// point light above a floating occluder), seen by one camera. Here: the scene's description with
// the ray tests the pixel tests compare against, its shadow settings (quality level 2 with hard
// shadows in two cascades split at 0.45 out to 20 units, shadows built in, every graphics tier
// on the forward path with cascaded maps), the builder of its objects, its target texture and
// its frames. Free of the test framework, so that a benchmark can draw the same scene.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/SceneVector.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

// The scene is drawn square, this many pixels a side.
constexpr int kShadowSceneSize = 64;


// The scene in the engine's world (left-handed: x right, y up, z forward).
struct ShadowScene
{
    SceneVec cameraPosition{0.0, 6.0, -7.0};
    SceneVec cameraForward = SceneNormalize(SceneVec{0.0, -6.0, 8.0});
    double fovDegrees = 50.0, nearClip = 0.5, farClip = 40.0;

    // The sun shines down and back towards the camera, so the occluder's shadow runs from the
    // far cascade into the near one.
    SceneVec sunForward = SceneNormalize(SceneVec{0.35, -1.0, -0.8});
    double sunColor[3] = {0.8, 0.78, 0.7};
    double ambient[3] = {0.2, 0.22, 0.25};

    // The ground's top face is y = 0; the occluder stands on it.
    SceneVec groundCentre{0.0, -0.1, 1.0}, groundSize{14.0, 0.2, 14.0};
    double groundAlbedo[3] = {0.75, 0.8, 0.7};
    SceneVec boxCentre{0.0, 1.5, 2.0}, boxSize{1.2, 3.0, 1.2};
    double boxAlbedo[3] = {0.8, 0.3, 0.25};

    // The world direction through (px, py) of the square target, y from the bottom.
    SceneVec Ray(double px, double py) const { return SceneViewRay(cameraForward, fovDegrees, kShadowSceneSize, px, py); }

    // Slab test against an axis-aligned box: the entry distance, or -1 when the ray misses.
    static double HitBox(SceneVec origin, SceneVec direction, SceneVec centre, SceneVec size)
    {
        const double o[3] = {origin.x - centre.x, origin.y - centre.y, origin.z - centre.z};
        const double d[3] = {direction.x, direction.y, direction.z};
        const double h[3] = {size.x * 0.5, size.y * 0.5, size.z * 0.5};
        double tNear = -1e30, tFar = 1e30;
        for (int a = 0; a < 3; ++a)
        {
            if (std::fabs(d[a]) < 1e-12)
            {
                if (std::fabs(o[a]) > h[a])
                    return -1.0;
                continue;
            }
            double t0 = (-h[a] - o[a]) / d[a], t1 = (h[a] - o[a]) / d[a];
            if (t0 > t1)
                std::swap(t0, t1);
            tNear = std::max(tNear, t0);
            tFar = std::min(tFar, t1);
        }
        return tNear <= tFar && tNear > 0.0 ? tNear : -1.0;
    }

    // The lamp scene: a shadowed point light above a floating occluder and no sun. The occluder
    // floats so that every shadowed ground point lies well behind it as the lamp sees it.
    bool lamp = false;
    SceneVec lampPosition{0.8, 5.0, 3.4};
    double lampRange = 16.0, lampIntensity = 3.0;
    double lampColor[3] = {1.0, 0.95, 0.85};
    static ShadowScene LampScene()
    {
        ShadowScene scene;
        scene.lamp = true;
        scene.boxCentre = {0.0, 2.4, 2.0};
        scene.boxSize = {1.4, 1.0, 1.4};
        return scene;
    }

    // A point light's falloff over t = d^2 / range^2: 1 / (1 + 25 t), faded linearly to 0 from
    // t = 0.64 to the range.
    static double LampAttenuation(double t)
    {
        const double a = 1.0 / (1.0 + 25.0 * t);
        if (t < 0.64)
            return a;
        return t <= 1.0 ? a * (1.0 - (t - 0.64) / 0.36) : 0.0;
    }

    // Whether the occluder stands between a ground point and the light.
    bool InShadow(SceneVec point) const
    {
        const SceneVec from = point + SceneVec{0, 1e-4, 0};
        if (!lamp)
            return HitBox(from, sunForward * -1.0, boxCentre, boxSize) > 0.0;
        const SceneVec toLamp = lampPosition - from;
        const double distance = std::sqrt(SceneDot(toLamp, toLamp));
        const double t = HitBox(from, toLamp * (1.0 / distance), boxCentre, boxSize);
        return t > 0.0 && t < distance;
    }

    // The ground's colour at a point (normal +y), lit or not.
    void Ground(SceneVec point, bool lit, double out[3]) const
    {
        double light[3] = {0, 0, 0};
        if (lit && !lamp)
            for (int c = 0; c < 3; ++c)
                light[c] = sunColor[c] * std::max(0.0, -sunForward.y);
        if (lit && lamp)
        {
            const SceneVec toLamp = lampPosition - point;
            const double d2 = SceneDot(toLamp, toLamp);
            const double share = std::max(0.0, toLamp.y / std::sqrt(d2)) * LampAttenuation(d2 / (lampRange * lampRange));
            for (int c = 0; c < 3; ++c)
                light[c] = lampColor[c] * lampIntensity * share;
        }
        for (int c = 0; c < 3; ++c)
            out[c] = std::min(1.0, groundAlbedo[c] * (ambient[c] + light[c]));
    }
};

inline void UseShadowSceneQuality(QualitySettings& quality)
{
    quality.m_CurrentQuality = 2;
    QualitySetting& level = quality.m_QualitySettings[size_t(quality.m_CurrentQuality)];
    level.shadows = 1;
    level.shadowResolution = 3;
    level.shadowProjection = 1;
    level.shadowCascades = 2;
    level.shadowDistance = 20.0f;
    level.shadowCascade2Split = 0.45f;
}

inline void UseShadowSceneBuild(BuildSettings& build)
{
    build.hasShadows = true;
    build.hasSoftShadows = true;
}

inline void UseShadowSceneTiers(GraphicsSettings& graphics)
{
    for (int tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
    {
        graphics.GetTierSettings(tier).renderingPath = Camera::kRenderPathForward;
        graphics.GetTierSettings(tier).useCascadedShadowMaps = true;
    }
}

// The scene's objects: the render settings' flat ambient, the ground and the occluder (unit boxes
// scaled, each with its own material of the given diffuse shader source), the light and the
// camera (into eye). Host gives mesh (the unit box, made), settings (installed),
// NewObject(name, Vector3f, Quaternionf) and MakeMaterial(source) (null when it cannot). False
// when a material or a rotation cannot be made.
template <class Host>
bool BuildShadowSceneObjects(Host& host, const ShadowScene& scene, const std::string& diffuse, Camera*& eye)
{
    RenderSettings& settings = *host.settings;
    settings.m_AmbientMode = RenderSettings::kAmbientFlat;
    settings.m_AmbientSkyColor = ColorRGBAf(float(scene.ambient[0]), float(scene.ambient[1]), float(scene.ambient[2]), 1.0f);
    settings.m_Fog = false;
    settings.AwakeFromLoad(kAwakeFromLoadDefault);

    auto addBox = [&](const char* name, SceneVec centre, SceneVec size, const double albedo[3]) -> MeshRenderer* {
        GameObject& go = host.NewObject(name, SceneToEngine(centre), Quaternionf::identity());
        go.QueryComponent<Transform>()->SetLocalScale(SceneToEngine(size));
        Material* material = host.MakeMaterial(diffuse.c_str());
        if (material == nullptr)
            return nullptr;
        material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(float(albedo[0]), float(albedo[1]), float(albedo[2]), 1.0f));
        static_cast<MeshFilter*>(AddComponent(go, TypeOf<MeshFilter>()))->SetSharedMesh(host.mesh);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(go, TypeOf<MeshRenderer>()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        return renderer;
    };
    MeshRenderer* ground = addBox("Ground", scene.groundCentre, scene.groundSize, scene.groundAlbedo);
    MeshRenderer* box = addBox("Occluder", scene.boxCentre, scene.boxSize, scene.boxAlbedo);
    if (ground == nullptr || box == nullptr)
        return false;
    // The ground only receives: its own top face cannot shadow itself.
    ground->SetCastShadows(0);

    if (scene.lamp)
    {
        Light* lamp = static_cast<Light*>(AddComponent(host.NewObject("Lamp", SceneToEngine(scene.lampPosition), Quaternionf::identity()), TypeOf<Light>()));
        lamp->SetLightType(kLightPoint);
        lamp->SetColor(ColorRGBAf(float(scene.lampColor[0]), float(scene.lampColor[1]), float(scene.lampColor[2]), 1.0f));
        lamp->SetIntensity(float(scene.lampIntensity));
        lamp->SetRange(float(scene.lampRange));
        lamp->SetShadows(kShadowTypeHard);
        lamp->SetShadowStrength(1.0f);
    }
    else
    {
        Quaternionf sunRotation;
        if (!LookRotationToQuaternion(SceneToEngine(scene.sunForward), Vector3f(0, 0, 1), &sunRotation))
            return false;
        Light* sun = static_cast<Light*>(AddComponent(host.NewObject("Sun", Vector3f(2, 8, 2), sunRotation), TypeOf<Light>()));
        sun->SetLightType(kLightDirectional);
        sun->SetColor(ColorRGBAf(float(scene.sunColor[0]), float(scene.sunColor[1]), float(scene.sunColor[2]), 1.0f));
        sun->SetIntensity(1.0f);
        sun->SetShadows(kShadowTypeHard);
        sun->SetShadowStrength(1.0f);
    }

    Quaternionf eyeRotation;
    if (!LookRotationToQuaternion(SceneToEngine(scene.cameraForward), Vector3f(0, 1, 0), &eyeRotation))
        return false;
    Camera& camera = *static_cast<Camera*>(AddComponent(host.NewObject("Eye", SceneToEngine(scene.cameraPosition), eyeRotation), TypeOf<Camera>()));
    camera.SetTargetTexture(nullptr);
    camera.SetClearFlags(Camera::kSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    camera.SetFieldOfView(float(scene.fovDegrees));
    camera.SetNear(float(scene.nearClip));
    camera.SetFar(float(scene.farClip));
    eye = &camera;
    return true;
}

// A target of the scene's size with depth: the light pre-pass reads its target's depth, which
// the surfaceless back buffer's cannot give (null when it cannot be made).
inline RenderTexture* MakeShadowSceneTarget()
{
    RenderTexture* target = CreateObjectFromCode<RenderTexture>();
    target->SetWidth(kShadowSceneSize);
    target->SetHeight(kShadowSceneSize);
    target->SetDepthFormat(2);
    target->AwakeFromLoad(kAwakeFromLoadDefault);
    if (target->Create())
        return target;
    DestroySingleObject(target);
    return nullptr;
}

// The cameras drawn: into the cleared back buffer, or (offScreen) those drawing into a texture,
// which render with the off-screen cameras.
inline void RenderShadowSceneCameras(GfxDeviceGLES& device, bool offScreen)
{
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    if (offScreen)
    {
        GetRenderManager().RenderOffScreenCameras();
        return;
    }
    device.SetViewport(RectInt{0, 0, kShadowSceneSize, kShadowSceneSize});
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    GetRenderManager().RenderCameras(0);
}

// A whole frame as the player runs it: inside the device's frame, ended with the frame-end
// completion (the dynamic vertex buffer starts its next frame).
inline void RunShadowScenePlayerFrame(GfxDeviceGLES& device, bool offScreen)
{
    device.BeginFrame();
    RenderShadowSceneCameras(device, offScreen);
    device.EndGeometryJobFrame();
    device.FinishAsyncJobs();
    device.DynamicVBONewFrame(static_cast<int>(DynamicVBO::AdvanceMainThreadFrame()));
    PollGpuFenceQueue();
    device.EndFrame();
}
