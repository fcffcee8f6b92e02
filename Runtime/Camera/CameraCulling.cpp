// The camera side of culling: the parameters a camera culls with, the recursion guard, the
// pre-cull scripts and the hand-over to the scene culling.

#include "Runtime/Camera/Camera.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingDispatch.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The script table's entry of the camera pre-cull delegate.
    enum { kCameraCullingFireOnPreCullEntry = 40 };

    // Runs the script side of pre-culling in a fixed order: first OnPreCull on the behaviours of
    // the camera's own game object, then the static script delegate with the camera as its
    // argument. It is the invoker in use until another one is installed, and scripts called here
    // can change or destroy the camera.
    void CameraCullingDefaultPreCullInvoker(Camera& camera)
    {
        if (GameObject* go = camera.GetGameObject())
        {
            // Scripts may add or remove components: walk by index against the current count.
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(go->GetComponentAtIndex(i)))
                    behaviour->CallMethodByName("OnPreCull");
        }
        // Without a scripting manager there are no script classes to ask for the delegate.
        if (GetMonoManagerPtr() == nullptr)
            return;
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        // Either the class table or its entry may be absent; the delegate step is then skipped.
        ScriptingMethodPtr delegate = classes != nullptr ? classes->Method(kCameraCullingFireOnPreCullEntry) : nullptr;
        if (delegate == nullptr)
            return;
        ScriptingInvocation invocation(delegate);
        invocation.AddObject(ScriptingWrapperFor(&camera));
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    // Shared by all cameras and never null, because SetPreCullScriptInvoker puts the default back
    // for null. PreCull therefore calls it without a test.
    Camera::PreCullScriptInvoker gCameraCullingPreCullInvoker = &CameraCullingDefaultPreCullInvoker;
    // Null means no stereo device, and combined stereo culling is then refused.
    const Camera::StereoCullingDevice* gCameraCullingStereoDevice = nullptr;

    Vector3f CameraCullingForward(const Matrix4x4f& cameraToWorld)
    {
        // The view looks down its -Z.
        return NormalizeSafe(-cameraToWorld.GetAxisZ());
    }
}

void Camera::SetPreCullScriptInvoker(PreCullScriptInvoker invoker)
{
    gCameraCullingPreCullInvoker = invoker != nullptr ? invoker : &CameraCullingDefaultPreCullInvoker;
}

Camera::PreCullScriptInvoker Camera::GetPreCullScriptInvoker()
{
    return gCameraCullingPreCullInvoker;
}

void Camera::SetStereoCullingDevice(const StereoCullingDevice* device)
{
    // Only the pointer is kept, so the device must outlive its use here; pass null before it goes
    // away.
    gCameraCullingStereoDevice = device;
}

const Camera::StereoCullingDevice* Camera::GetStereoCullingDevice()
{
    return gCameraCullingStereoDevice;
}

// Expects kLayerCount values, or null to clear them all. Zero, negative, infinite and NaN entries
// are stored as 0, which planar culling reads as "use the far clip distance": {50, -3, NaN} is
// kept as 50, 0, 0.
void Camera::SetLayerCullDistances(const float* distances)
{
    for (int i = 0; i < kLayerCount; ++i)
        m_LayerCullDistances[i] = distances != nullptr && std::isfinite(distances[i]) && distances[i] > 0.0f ? distances[i] : 0.0f;
}

// The ordinary cull: shadow casters and reflection probes are always requested, occlusion follows
// the camera's setting, and the caller's flags can only add to these. Pre-cull scripts run.
void Camera::Cull(CullResults& results, int cullingFlags)
{
    CameraCullingParameters parameters;
    parameters.camera = this;
    parameters.cullingFlags = kCullFlagNeedsShadowCasters | kCullFlagNeedsReflectionProbes | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0) | cullingFlags;
    CustomCull(parameters, results, true);
}

// Differs from Cull in two ways: the force flag lets an inactive or disabled camera through
// PreCull, and the caller's replacement shader takes precedence over the one stored on the camera.
// A null tag becomes tag ID 0.
void Camera::CullForStandaloneRender(Shader* replacementShader, const char* replacementTag, CullResults& results)
{
    CameraCullingParameters parameters;
    parameters.camera = this;
    parameters.replacementShader = replacementShader;
    parameters.replacementTag = replacementTag != nullptr ? GetShaderTagId(replacementTag) : 0;
    parameters.cullingFlags = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsShadowCasters | kCullFlagNeedsReflectionProbes
        | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
    CustomCull(parameters, results, true);
}

// Runs the pre-cull scripts and reports whether culling may go on. It returns false when the
// scripts destroyed the camera, or left it inactive or disabled without the force flag.
bool Camera::PreCull(int cullingFlags)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* currentCamera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    CameraStackRenderingState* currentStack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;

    // Taken before the scripts run, because members of a destroyed camera must not be read
    // afterwards. The lookup by ID then shows whether this object still exists.
    const InstanceID self = GetInstanceID();
    gCameraCullingPreCullInvoker(*this);
    // A script may have destroyed the camera.
    if (Object::IDToPointer(self) != this)
        return false;

    GameObject* go = GetGameObject();
    // Tested after the scripts, so a camera that switches itself off in OnPreCull is not culled in
    // that same call.
    if ((go == nullptr || !go->IsActive() || !GetEnabled()) && (cullingFlags & kCullFlagForceEvenIfCameraIsNotActive) == 0)
        return false;
    // A script may have rendered or selected another camera; the remembered camera goes back
    // together with its stack, so the caller continues with the state it had.
    if (manager != nullptr && manager->GetCurrentCamera() != currentCamera)
        manager->SetCurrentCamera(currentCamera, currentStack);
    return true;
}

// The shared path of both culls: guard, validity, scripts, parameters, LOD data, replacement
// shader, shadow setup, scene culling, culling groups. The order matters, since later steps read
// what earlier ones put into results. m_IsValid is set only at the end, so an early return leaves
// that flag as the caller passed it.
void Camera::CustomCull(const CameraCullingParameters& parameters, CullResults& results, bool runPreCull)
{
    if (m_IsCulling)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(),
                        "Recursive culling with the same camera is not possible for camera with name '%s'.", GetName());
        return;
    }
    // A camera with nothing to show, or with a transform that is not finite, culls nothing.
    if (!IsValidToRender() || !HasFiniteMatrices())
        return;
    if (runPreCull)
    {
        // The guard covers the pre-cull scripts too: a script culling this camera from its own
        // "OnPreCull" gets the recursion error instead of recursing without end.
        const InstanceID self = GetInstanceID();
        m_IsCulling = true;
        const bool proceed = PreCull(parameters.cullingFlags);
        // Comes before any member is touched: if the scripts destroyed the camera, even clearing
        // the guard would write to freed memory.
        if (Object::IDToPointer(self) != this)
            return;
        // Cleared before the checks that can return, otherwise a refused cull would leave the
        // camera locked and every later one would report recursion.
        m_IsCulling = false;
        if (!proceed)
            return;
    }
    // Repeated because the scripts may have changed the viewport, the projection or the transform
    // since the first test.
    if (!IsValidToRender() || !HasFiniteMatrices())
        return;

    m_IsCulling = true;
    // Must come first: it fills the culling matrix, planes, LOD parameters and flags that the
    // steps below read from the scene parameters.
    PrepareCullingParameters(parameters, GetRenderingPath(), results);
    CalculateLODGroupData(results);

    results.m_ReplacementShader = parameters.replacementShader;
    results.m_ReplacementTag = parameters.replacementTag;
    // The camera's own replacement shader is used only when the caller gave none, and then its tag
    // replaces the caller's tag as well, so shader and tag stay a pair.
    if (results.m_ReplacementShader == nullptr && !m_ReplacementShader.IsNull())
    {
        results.m_ReplacementShader = m_ReplacementShader;
        results.m_ReplacementTag = m_ReplacementTag.empty() ? 0 : GetShaderTagId(m_ReplacementTag.c_str());
    }

    SceneCullingParameters& scene = results.m_SceneCullingParameters;
    if (scene.cullShadowCasters)
    {
        ShadowCullCameraInput input = {};
        const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
        input.position = cameraToWorld.GetPosition();
        input.forward = CameraCullingForward(cameraToWorld);
        input.worldToCamera = GetWorldToCameraMatrix();
        input.cameraToWorld = cameraToWorld;
        input.projection = GetProjectionMatrix();
        // Takes the culling matrix, which need not equal the product of the view and projection
        // passed beside it.
        input.viewProjection = scene.cullingMatrix;
        for (int i = 0; i < 6; ++i)
        {
            input.frustumPlanes[i] = scene.frustumPlanes[i];
            input.extraPlanes[i] = scene.frustumPlanes[i];
        }
        input.farPlaneDistance = m_FarClip;
        input.fieldOfView = m_FieldOfView;
        input.nearClip = m_NearClip;
        input.farClip = m_FarClip;
        input.orthographic = m_Orthographic;
        for (int i = 0; i < kLayerCount; ++i)
            input.layerShadowCullDistances[i] = m_LayerCullDistances[i];
        input.useOcclusionCulling = scene.occlusionData != nullptr;
        const QualitySettings* quality = GetQualitySettingsPtr();
        // Without quality settings the far clip stands in as the distance and shadows count as
        // off. The distance handed on is the smaller of the two: a far clip of 1000 and a quality
        // distance of 150 give 150.
        const float qualityDistance = quality != nullptr ? quality->GetShadowDistance() : m_FarClip;
        const bool useShadows = quality != nullptr && quality->GetCurrent().shadows != 0;
        // Results that are used again keep their shadow data object; a new one is made only when
        // there is none.
        if (results.m_ShadowCullData == nullptr)
            results.m_ShadowCullData = ZOLVA_NEW(ShadowCullData, kMemTempJobAlloc)();
        SetupShadowCullData(input, results.m_SceneLists, &results, useShadows, *results.m_ShadowCullData, std::min(m_FarClip, qualityDistance));
    }

    // Runs after the shadow setup and before the culling groups, which receive the same scene
    // parameters and the filled results.
    CullScene(scene, results);
    // The culling groups' spheres against this camera, and their events.
    CullGroupsForCamera(GetCullingGroupRegistry(), *this, scene, results);
    results.m_IsValid = true;
    m_IsCulling = false;
}

// Fills the scene parameters from the camera, the renderer lists and the request's flags. It
// expects CustomCull to hold the guard and writes to results alone, apart from applying the
// renderer scene's pending changes and creating the camera's intermediate list.
void Camera::PrepareCullingParameters(const CameraCullingParameters& parameters, int renderingPath, CullResults& results)
{
    SceneCullingParameters& scene = results.m_SceneCullingParameters;
    // No occlusion data exists in this system's scenes: culling always runs on the frustum.
    scene.occlusionData = nullptr;
    CalculateCullingParameters(scene);

    // Results may be used again, so old lists are cleared first. If there is no renderer scene,
    // the scene and global intermediate lists stay empty.
    for (RendererCullingList& list : scene.renderers)
        list = RendererCullingList();
    if (RendererScene* rendererScene = GetRendererScenePtr())
    {
        // Pending changes are applied before the arrays and counts are taken; doing it afterwards
        // could leave the lists out of step with the scene.
        rendererScene->ProcessPending();
        scene.renderers[kRendererListScene] = {rendererScene->GetNodes(), rendererScene->GetBoundingBoxes(), (int)rendererScene->GetNodeCount()};
        IntermediateRenderers& global = rendererScene->GetIntermediateRenderers();
        scene.renderers[kRendererListIntermediate] = {global.GetSceneNodes(), global.GetBoundingBoxes(), (int)global.GetCount()};
    }
    // Renderers queued for this camera alone, found by its instance ID. The entry is created on
    // first use, so a camera without any gets an empty list.
    IntermediateRenderers& own = GetCameraIntermediateRenderersMap().GetOrCreate(GetInstanceID());
    scene.renderers[kRendererListCameraIntermediate] = {own.GetSceneNodes(), own.GetBoundingBoxes(), (int)own.GetCount()};

    scene.customCullUserData = parameters.customCullCallbackData;
    results.m_CustomCullMode = parameters.customCullMode;
    scene.cullShadowCasters = (parameters.cullingFlags & kCullFlagNeedsShadowCasters) != 0;
    scene.cullReflectionProbes = (parameters.cullingFlags & kCullFlagNeedsReflectionProbes) != 0;
    scene.stereoShadowCulling = (parameters.cullingFlags & kCullFlagStereoShadowCulling) != 0;
    // The lightmap settings keep no shadow-mask flag here, so the shadow mask is never used.
    scene.useShadowMask = false;
    scene.renderPath = renderingPath;
    scene.sceneCullingMaskOverride = 0;
}

// Derives the frustum planes, LOD parameters and layer distances from the camera's current state.
// It is const and writes only to parameters, so it needs neither the guard nor the renderer lists.
void Camera::CalculateCullingParameters(SceneCullingParameters& parameters) const
{
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f forward = CameraCullingForward(cameraToWorld);
    parameters.cullingMatrix = GetCullingMatrix();
    parameters.position = position;

    ExtractProjectionPlanes(parameters.cullingMatrix, parameters.frustumPlanes);
    if (m_ImplicitWorldToCameraMatrix)
    {
        // Rebuilt from the position and the axis: exact whatever the projection's precision.
        const float along = Dot(forward, position);
        // Plane 4 is the near plane and plane 5 the far plane, both facing inwards. For a camera
        // at z = 10 looking along -z, along is -10; with near 0.3 the offset is 9.7, so the plane
        // passes through z = 9.7. With far 1000 the other offset is 990, which puts that plane at
        // z = -990.
        parameters.frustumPlanes[4] = Plane(forward, -(along + m_NearClip));
        parameters.frustumPlanes[5] = Plane(-forward, along + m_FarClip);
    }

    LODParameters lod;
    lod.isOrthographic = m_Orthographic;
    lod.cameraPosition = position;
    lod.fieldOfView = m_FieldOfView;
    lod.orthoSize = m_OrthographicSize;
    // The cast drops the fraction: a pixel height of 599.5 is passed as 599.
    lod.cameraPixelHeight = (int)GetPixelRect().height;
    parameters.Init(lod, m_CullingMask.m_Bits, parameters.frustumPlanes, 6);

    LayerCullData& layers = parameters.layerCullData;
    layers.eyePosition = position;
    // Spherical mode measures from the eye, so the distances are copied as they are, zeros
    // included, and the layer plane is cleared as unused.
    if (m_LayerCullSpherical)
    {
        layers.layerCullMode = kLayerCullSpherical;
        for (int i = 0; i < kLayerCount; ++i)
            layers.layerCullDistances[i] = m_LayerCullDistances[i];
        parameters.layerCullPlane = Vector3f(0.0f, 0.0f, 0.0f);
    }
    else
    {
        layers.layerCullMode = kLayerCullPlanar;
        const float along = Dot(forward, position);
        // Planar limits are positions along the view direction, not distances from the camera.
        // With along = 10, a layer distance of 50 becomes 60, and a distance of 0 takes the far
        // clip of 1000 and becomes 1010.
        for (int i = 0; i < kLayerCount; ++i)
            layers.layerCullDistances[i] = along + (m_LayerCullDistances[i] == 0.0f ? m_FarClip : m_LayerCullDistances[i]);
        parameters.layerCullPlane = -forward;
    }
    parameters.distanceMode = layers.layerCullMode;
    // Points into the same structure, so the parameters must stay where they are while culling
    // reads them; a plain copy would still refer to the original's layer data.
    parameters.layerCull = &layers;
}

// Computes the LOD masks and fades for this camera and attaches them to results. It reads the LOD
// parameters already in the scene parameters, so it runs after PrepareCullingParameters.
void Camera::CalculateLODGroupData(CullResults& results) const
{
    // Everything from an earlier cull is dropped first, so the early return below leaves no
    // pointers to old arrays.
    results.m_LODGroupMasks.clear();
    results.m_LODGroupFades.clear();
    results.m_LODGroupFadeModes.clear();
    results.m_LODData = nullptr;
    SceneCullingParameters& scene = results.m_SceneCullingParameters;
    scene.lodData = nullptr;
    scene.lodDataCount = 0;
    scene.lodDataSizes = nullptr;
    LODGroupManager* manager = GetLODGroupManagerPtr();
    // Without a manager no node is in a group and culling applies no LOD test.
    if (manager == nullptr)
        return;
    // Group data is brought up to date before the levels are calculated from it.
    manager->UpdateAllLODGroups();
    LODCameraParameters lod;
    lod.orthographic = scene.lodParameters.isOrthographic ? 1 : 0;
    lod.cameraPosition = scene.lodParameters.cameraPosition;
    lod.fieldOfView = scene.lodParameters.fieldOfView;
    lod.orthoSize = scene.lodParameters.orthoSize;
    const TimeManager* time = GetTimeManagerPtr();
    // Keyed by the camera's instance ID. Without a time manager a delta time of 0 is passed.
    const LODDataArray data = manager->CalculateLODs(GetInstanceID(), lod, time != nullptr ? time->GetDeltaTime() : 0.0f);
    manager->ExpireCameraData();
    // Copied: the camera's arrays in the manager change with its next calculation, while the
    // results may still be read by a render.
    results.m_LODGroupMasks.assign(data.masks, data.masks + data.count);
    results.m_LODGroupFades.assign(data.fades, data.fades + data.count);
    results.m_LODGroupFadeModes.resize_initialized(data.count, 0);
    // Index 0 is skipped and keeps the mode 0 it was filled with; records are looked up from 1 on.
    // A record without a group also gives 0, and any fade mode other than none gives 1.
    for (uint32_t g = 1; g < data.count; ++g)
    {
        const LODGroup* group = manager->GetLODGroupRecord(g).lodGroup;
        results.m_LODGroupFadeModes[g] = group != nullptr && group->m_FadeMode != kLODFadeModeNone ? 1 : 0;
    }
    // The pointers are taken only after the arrays have their final size, since growing them could
    // move the storage. They refer into results itself, so they are valid only while these arrays
    // are unchanged.
    results.m_LODDataArrays[0] = results.m_LODGroupMasks.data();
    results.m_LODDataSizes[0] = data.count;
    results.m_LODData = results.m_LODGroupMasks.data();
    scene.lodData = results.m_LODDataArrays;
    scene.lodDataCount = 1;
    scene.lodDataSizes = results.m_LODDataSizes;
}

// Tells whether one cull can serve both eyes: the views must have the same rotation within the
// device's tolerance, and each eye must lie close to the device's centre. Without a device the
// answer is false.
bool Camera::CanUseCombinedStereoCulling() const
{
    const StereoCullingDevice* device = gCameraCullingStereoDevice;
    if (device == nullptr)
        return false;
    // Only the upper 3 by 3 part is compared, as the eyes are expected to differ in translation.
    // The negated test makes a NaN entry count as a difference.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
        {
            const float a = device->eyeViews[0].Get(row, column);
            const float b = device->eyeViews[1].Get(row, column);
            if (!(std::fabs(a - b) <= device->rotationTolerance))
                return false;
        }
    // Half the separation plus a margin of 0.001: a separation of 0.064 allows 0.033 from the
    // centre.
    const float radius = m_StereoSeparation * 0.5f + 0.001f;
    for (int eye = 0; eye < 2; ++eye)
    {
        Matrix4x4f eyeToWorld;
        // The eye's position comes from the inverted view matrix, so a view that cannot be
        // inverted rules out combined culling.
        if (!InvertMatrix4x4Full(device->eyeViews[eye], eyeToWorld))
            return false;
        // Compares squared lengths, which saves the square root, and again rejects NaN through the
        // negated test.
        if (!(SqrMagnitude(eyeToWorld.GetPosition() - device->eyeCenter) <= radius * radius))
            return false;
    }
    return true;
}
