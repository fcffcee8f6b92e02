// Where a camera draws besides its matrices: the setters with side effects, the target texture
// and explicit target buffers (and their release), the camera lists scripts ask for, and the
// stereo device slot.

#include "Runtime/Camera/Camera.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/StereoRenderDevice.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Shaders/Shader.h"

#include <cstring>

namespace
{
    // Held without ownership: the setter only stores the pointer, so whoever installs a device
    // must clear the slot before destroying it.
    StereoRenderDevice* g_StereoRenderDevice = nullptr;
    // Entry 0 serves the 3D raycast and entry 1 the 2D one; a null entry makes that raycast report
    // no hit.
    CameraScripting::PhysicsRaycastFunction g_CameraPhysicsRaycast[2] = {nullptr, nullptr};

    // Casts with a unit direction, so the distance is a length along the ray whatever scale the
    // caller's direction has: direction (0, 0, 2) with distance 10 is cast as (0, 0, 1) with
    // distance 10. A layer must be in both the culling mask and the event mask to be hit.
    GameObject* CameraRaycastTry(int which, const Camera& camera, const Ray& ray, float distance)
    {
        const CameraScripting::PhysicsRaycastFunction raycast = g_CameraPhysicsRaycast[which];
        // Both range tests are negated so that NaN fails them too and ends in no hit.
        if (!(distance >= 1.1920929e-7f) || raycast == nullptr)
            return nullptr;
        const float length = Magnitude(ray.GetDirection());
        if (!(length > 0.00001f))
            return nullptr;
        const Ray normalized(ray.GetOrigin(), ray.GetDirection() / length);
        // Layer 2 (the ignore-raycast layer) is never hit by a camera.
        const uint32_t mask = camera.GetCullingMask() & uint32_t(camera.GetEventMask()) & ~4u;
        return raycast(normalized, distance, mask);
    }
}

void CameraScripting::SetPhysicsRaycast(bool twoD, PhysicsRaycastFunction raycast) { g_CameraPhysicsRaycast[twoD ? 1 : 0] = raycast; }
CameraScripting::PhysicsRaycastFunction CameraScripting::GetPhysicsRaycast(bool twoD) { return g_CameraPhysicsRaycast[twoD ? 1 : 0]; }
// The unnamed last argument is ignored here and in the 2D variant: the layer mask comes from the
// camera alone.
GameObject* CameraScripting::RaycastTry(const Camera& camera, const Ray& ray, float distance, int) { return CameraRaycastTry(0, camera, ray, distance); }
GameObject* CameraScripting::RaycastTry2D(const Camera& camera, const Ray& ray, float distance, int) { return CameraRaycastTry(1, camera, ray, distance); }

StereoRenderDevice* GetStereoRenderDevice() { return g_StereoRenderDevice; }
void SetStereoRenderDevice(StereoRenderDevice* device) { g_StereoRenderDevice = device; }

// ---- properties ----

bool Camera::IsFieldOfViewLockedByStereo() const
{
    StereoRenderDevice* stereo = GetStereoRenderDevice();
    if (stereo == nullptr || !stereo->IsActive() || !GetStereoEnabled())
        return false;
    return m_CameraType == kCameraTypeVR || (m_CameraType == kCameraTypeGame && IsWorldPlayingThisFrame());
}

// While the stereo device dictates the angle, the call warns and changes nothing. Otherwise the
// value is clamped first, so SetFov receives only values within the two bounds.
void Camera::SetFieldOfView(float fieldOfView)
{
    if (IsFieldOfViewLockedByStereo())
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, GetInstanceID(),
                        "Cannot set field of view on camera with name '%s' while VR is enabled.", GetName());
        return;
    }
    // NaN takes the lower bound: every comparison with it is false.
    if (!(fieldOfView >= kMinFieldOfView))
        fieldOfView = kMinFieldOfView;
    if (fieldOfView > kMaxFieldOfView)
        fieldOfView = kMaxFieldOfView;
    SetFov(fieldOfView);
}

// A getter with a side effect. Physical lens settings win over the stereo device; under the stereo
// lock the device's angle is copied into the camera. With 60 stored and a device at 90, the first
// call saves 60, stores 90 and marks the projections dirty; the next call finds them equal and
// changes nothing.
float Camera::GetFieldOfView() const
{
    if (GetUsePhysicalProperties())
        return FocalLengthToFieldOfView(m_FocalLength, m_SensorSize.y);
    if (IsFieldOfViewLockedByStereo())
    {
        const float deviceFov = GetStereoRenderDevice()->GetFieldOfView();
        if (deviceFov != m_FieldOfView)
        {
            Camera& self = const_cast<Camera&>(*this);
            self.m_SavedFieldOfView = m_FieldOfView;
            self.m_FieldOfView = deviceFov;
            self.MarkProjectionsDirty();
        }
    }
    return m_FieldOfView;
}

void Camera::SetReplacementShader(Shader* shader, const core::string& tag)
{
    SetReplacementShaderID(shader != nullptr ? shader->GetInstanceID() : kInstanceIDNone, tag);
}

void Camera::ResetReplacementShader()
{
    ResetReplacementShaderID();
}

Shader* Camera::GetReplacementShader() const
{
    return m_ReplacementShader.Get();
}

// ---- targets ----

void Camera::SetTargetTexture(RenderTexture* texture)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (texture != nullptr)
    {
        // Creation comes first so that the surfaces fetched next belong to a created texture.
        texture->Create();
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
    }
    else if (GfxDevice* device = GetGfxDevicePtr())
    {
        // No texture means the back buffer. Without a device both surfaces stay null, yet one
        // colour slot is still passed on.
        color = device->GetBackBufferColorSurface();
        depth = device->GetBackBufferDepthSurface();
    }
    RenderTexture* textures[1] = {texture};
    SetTargetBuffersImpl(texture, 1, &color, depth, textures);
    // Runs even when the shared setter returned early because nothing differed, so going from
    // explicit buffers to the same back-buffer surfaces still ends explicit mode.
    m_ExplicitTargetBuffers = false;
}

void Camera::SetTargetBuffers(int colorCount, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface, RenderTexture* const* textures)
{
    SetTargetBuffersImpl(nullptr, colorCount, colorSurfaces, depthSurface, textures);
    m_ExplicitTargetBuffers = true;
}

// Shared by both setters: it stores the new target first, then the aspect and the render manager
// are brought up to date from the stored fields.
void Camera::SetTargetBuffersImpl(RenderTexture* texture, int colorCount, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
                                  RenderTexture* const* textures)
{
    if (colorCount < 0)
        colorCount = 0;
    if (colorCount > kMaxTargetColorBuffers)
        colorCount = kMaxTargetColorBuffers;
    RenderTexture* previous = GetTargetTexture();
    if (texture == previous)
    {
        // The same non-null texture counts as unchanged without a look at its surfaces. When both
        // are null, the count, the depth surface and each colour surface decide.
        bool same = texture != nullptr || (colorCount == m_TargetBuffers.colorCount && depthSurface == m_TargetBuffers.depth);
        for (int i = 0; same && texture == nullptr && i < colorCount; ++i)
            same = colorSurfaces[i] == m_TargetBuffers.color[i];
        if (same)
            return;
    }
    // Must be read before the slots are overwritten below; the mid-render test needs to know what
    // the camera drew into until now.
    const bool hadTarget = previous != nullptr || m_TargetBuffers.textures[0] != nullptr;
    m_TargetTexture.SetInstanceID(texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone);
    m_CurrentTargetTexture = texture;
    // Slots past the count are nulled as well, because OnRenderSurfacesReleased scans every slot
    // and would otherwise match stale surfaces.
    for (int i = 0; i < kMaxTargetColorBuffers; ++i)
    {
        m_TargetBuffers.color[i] = i < colorCount && colorSurfaces != nullptr ? colorSurfaces[i] : nullptr;
        m_TargetBuffers.textures[i] = i < colorCount && textures != nullptr ? textures[i] : nullptr;
    }
    m_TargetBuffers.colorCount = colorCount;
    m_TargetBuffers.depth = depthSurface;
    if (m_ImplicitAspect)
        CalculateImplicitAspect();
    // A camera that is not enabled and active keeps its new target but leaves the manager's lists
    // alone.
    if (!IsEnabledAndActive())
        return;
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    RenderTexture* given = texture != nullptr ? texture : m_TargetBuffers.textures[0];
    // Only the camera being rendered right now, with a new texture to draw into, is redirected in
    // place. Going to the back buffer leaves the given texture null and takes the list path below,
    // even mid-render.
    if (m_IsRendering && manager->GetCurrentCamera() == this && (hadTarget || m_IsStandaloneRendering) && given != nullptr)
    {
        // Mid-render: the stack now draws into the new texture.
        if (CameraStackRenderingState* stack = manager->GetCurrentCameraStack())
            stack->SetTargetTexture(given);
        return;
    }
    // Moves the camera between the on-screen and off-screen lists.
    manager->RemoveCamera(this);
    manager->AddCamera(this);
}

void Camera::SetActiveTargets()
{
    RenderSurfaceBase* colors[kMaxTargetColorBuffers] = {};
    RenderSurfaceBase* depth = nullptr;
    int count = 1;
    RenderTexture* rulesFrom = nullptr;
    // Remembered now because the fallback branch may fill in the current texture, and the slice
    // choice further down depends on which case applied.
    const bool hadCurrent = m_CurrentTargetTexture != nullptr;
    GfxDevice* device = GetGfxDevicePtr();
    if (hadCurrent)
    {
        colors[0] = m_CurrentTargetTexture->GetColorSurface();
        depth = m_CurrentTargetTexture->GetDepthSurface();
        rulesFrom = m_CurrentTargetTexture;
    }
    else
    {
        // At least one slot is bound, so a stored count of 0 still yields the back buffer's colour
        // surface.
        count = m_TargetBuffers.colorCount < 1 ? 1 : m_TargetBuffers.colorCount;
        for (int i = 0; i < count; ++i)
            colors[i] = m_TargetBuffers.color[i];
        if (colors[0] == nullptr && device != nullptr)
            colors[0] = device->GetBackBufferColorSurface();
        depth = m_TargetBuffers.depth;
        if (depth == nullptr && device != nullptr)
            depth = device->GetBackBufferDepthSurface();
        rulesFrom = m_TargetBuffers.textures[0];
        if (!m_ExplicitTargetBuffers)
            m_CurrentTargetTexture = m_TargetBuffers.textures[0];
    }
    // In explicit mode the depth surface given by the caller replaces the one chosen above, even
    // when it is null.
    if (m_ExplicitTargetBuffers)
        depth = m_TargetBuffers.depth;
    const int layout = GetSinglePassStereoTextureLayoutFactor();
    // With a current texture and one of these two layouts, -1 is passed as the slice instead of 0.
    const bool allSlices = m_CurrentTargetTexture != nullptr && (hadCurrent || !m_ExplicitTargetBuffers) && (layout == 2 || layout == 3);
    // With nothing to bind, the device's active targets stay as they are.
    if (colors[0] == nullptr && depth == nullptr)
        return;
    RenderTexture::SetActiveMRT(count, colors, depth, rulesFrom, 0, -1, allSlices ? -1 : 0, 1);
}

void Camera::OnRenderSurfacesReleased(RenderSurfaceBase* surface, RenderTexture* texture)
{
    const dynamic_array<Camera*> cameras(GetAllCameras());
    for (Camera* camera : cameras)
    {
        if (camera == nullptr)
            continue;
        TargetBuffers& buffers = camera->m_TargetBuffers;
        // A null surface must never match, or every camera with an empty slot would be treated as
        // using it.
        bool explicitSurface = surface != nullptr && surface == buffers.depth;
        for (int i = 0; i < kMaxTargetColorBuffers && !explicitSurface; ++i)
            explicitSurface = surface != nullptr && buffers.color[i] == surface;
        const bool isTarget = texture != nullptr && camera->m_TargetTexture.GetInstanceID() == texture->GetInstanceID();
        if (isTarget || explicitSurface)
        {
            // One match drops the whole set, not just the matching slot. With a count of 1 and an
            // empty first slot, SetActiveTargets falls back to the back buffer's colour surface.
            for (int i = 0; i < kMaxTargetColorBuffers; ++i)
            {
                buffers.color[i] = nullptr;
                buffers.textures[i] = nullptr;
            }
            buffers.depth = nullptr;
            buffers.colorCount = 1;
        }
        // Tested on its own because this raw pointer can refer to the texture when it is not the
        // camera's assigned target, and it would dangle after the release.
        if (texture != nullptr && camera->m_CurrentTargetTexture == texture)
            camera->m_CurrentTargetTexture = nullptr;
        // Limited to explicit buffers; a released target texture is reported by
        // OnTargetTextureReleased, as an error.
        if (explicitSurface && camera->GetTargetTexture() == nullptr && camera->GetEnabled())
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, camera->GetInstanceID(),
                            "Releasing a render texture which is being used as a camera target (via Camera.SetTargetBuffers) for camera with name '%s'.",
                            camera->GetName());
    }
}

void Camera::OnTargetTextureReleased(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const InstanceID id = texture->GetInstanceID();
    // Iterates over a local array because SetTargetTexture can remove cameras from the manager's
    // lists and add them again during the loop.
    const dynamic_array<Camera*> cameras(GetAllCameras());
    for (Camera* camera : cameras)
    {
        if (camera == nullptr || camera->m_TargetTexture.GetInstanceID() != id)
            continue;
        // If the texture no longer resolves, the setter sees null on both sides and may return
        // before it writes the identity, hence the explicit reset that follows.
        camera->SetTargetTexture(nullptr);
        // A texture being destroyed no longer resolves: the identity alone says it was the target.
        camera->m_TargetTexture.SetInstanceID(kInstanceIDNone);
        if (camera->GetEnabled())
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptError, camera->GetInstanceID(), "Releasing render texture that is set as Camera.targetTexture!");
    }
    // The running stack holds its own raw pointer to the target, so it is cleared even if no
    // camera matched.
    if (RenderManager* manager = GetRenderManagerPtr())
        if (CameraStackRenderingState* stack = manager->GetCurrentCameraStack())
            if (stack->GetStackTargetTexture() == texture)
                stack->SetTargetTexture(nullptr);
}

// ---- camera lists ----

int Camera::GetAllCamerasCount()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return 0;
    return int(manager->GetOnscreenCameras().size() + manager->GetOffscreenCameras().size());
}

// Fills on-screen cameras first, then off-screen ones, and returns how many were written. Those
// beyond the capacity are dropped silently: 2 on-screen and 3 off-screen with capacity 4 give 4,
// without the last off-screen camera.
int Camera::GetAllCamerasImpl(Camera** out, int capacity)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr || out == nullptr)
        return 0;
    int n = 0;
    for (const RenderManager::CameraContainer* list : {&manager->GetOnscreenCameras(), &manager->GetOffscreenCameras()})
        for (const PPtr<Camera>& p : *list)
            if (n < capacity)
                out[n++] = p;
    return n;
}
