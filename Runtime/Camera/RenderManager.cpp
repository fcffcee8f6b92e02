#include "Runtime/Camera/RenderManager.h"

#include "Runtime/Camera/LightManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Flares.h"
#include "Runtime/Camera/Halos.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Graphics/ScriptableRenderContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <vector>

namespace
{
    RenderManager* g_RenderManager = nullptr;
    RenderManager::RenderObjectInvoker g_RenderObjectInvoker = nullptr;

    void EraseID(RenderManager::CameraContainer& list, InstanceID id)
    {
        list.remove_if([id](const PPtr<Camera>& p) { return p.GetInstanceID() == id; });
    }
}

void RenderObjectCallbackNode::RemoveFromList()
{
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

void RenderObjectCallbackNode::InsertBefore(RenderObjectCallbackNode& at)
{
    RemoveFromList();
    prev = at.prev;
    next = &at;
    at.prev->next = this;
    at.prev = this;
}

RenderManager::RenderManager()
    : m_CurrentCameraStack(nullptr), m_InsideRenderOrCull(false), m_FallbackPassContext(nullptr)
{
    m_OnRenderObjectCallbacks.prev = m_OnRenderObjectCallbacks.next = &m_OnRenderObjectCallbacks;
}

RenderManager::~RenderManager()
{
    while (m_OnRenderObjectCallbacks.next != &m_OnRenderObjectCallbacks)
        m_OnRenderObjectCallbacks.next->RemoveFromList();
    // The head is not a member of any list once alone.
    m_OnRenderObjectCallbacks.prev = m_OnRenderObjectCallbacks.next = nullptr;
    if (m_FallbackPassContext != nullptr)
        ZOLVA_DELETE(m_FallbackPassContext, kMemRenderer);
}

void RenderManager::InitializeClass()
{
    if (g_RenderManager == nullptr)
        g_RenderManager = ZOLVA_NEW(RenderManager, kMemRenderer)();
    CreateHaloManager();
    CreateFlareManager();
}

void RenderManager::CleanupClass()
{
    DestroyFlareManager();
    DestroyHaloManager();
    if (g_RenderManager != nullptr)
        ZOLVA_DELETE(g_RenderManager, kMemRenderer);
    g_RenderManager = nullptr;
}

RenderManager* GetRenderManagerPtr()
{
    return g_RenderManager;
}

RenderManager& GetRenderManager()
{
    // Code that runs before the camera class started (a bare test program) still finds one.
    if (g_RenderManager == nullptr)
        RenderManager::InitializeClass();
    return *g_RenderManager;
}

void RenderManager::SetRenderObjectInvoker(RenderObjectInvoker invoker) { g_RenderObjectInvoker = invoker; }
RenderManager::RenderObjectInvoker RenderManager::GetRenderObjectInvoker() { return g_RenderObjectInvoker; }

// ---- lists ----

void RenderManager::AddCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    const InstanceID id = camera->GetInstanceID();
    if (m_InsideRenderOrCull)
    {
        EraseID(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(PPtr<Camera>(id));
        return;
    }
    EraseID(m_CamerasToAdd, id);
    EraseID(m_CamerasToRemove, id);
    EraseID(m_Cameras, id);
    EraseID(m_OffScreenCameras, id);
    CameraContainer& list = camera->GetTargetTexture() != nullptr ? m_OffScreenCameras : m_Cameras;
    const float depth = camera->GetDepth();
    // A NaN depth compares false with everything and so goes last.
    CameraContainer::iterator at = list.begin();
    for (; at != list.end(); ++at)
    {
        Camera* other = *at;
        if (other != nullptr && other->GetDepth() > depth)
            break;
    }
    list.insert(at, PPtr<Camera>(id));
}

void RenderManager::RemoveCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    const InstanceID id = camera->GetInstanceID();
    EraseID(m_CamerasToAdd, id);
    EraseID(m_CamerasToRemove, id);
    if (m_InsideRenderOrCull)
    {
        m_CamerasToRemove.push_back(PPtr<Camera>(id));
        return;
    }
    EraseID(m_Cameras, id);
    EraseID(m_OffScreenCameras, id);
    if (m_CurrentCamera.GetInstanceID() == id)
    {
        // The first on-screen camera that still exists (a destroyed one stays listed until its
        // ID is removed).
        m_CurrentCamera = PPtr<Camera>();
        for (const PPtr<Camera>& p : m_Cameras)
            if (Camera* first = p)
            {
                m_CurrentCamera = first;
                break;
            }
    }
}

void RenderManager::ApplyDeferredChanges()
{
    CameraContainer removed;
    removed.swap(m_CamerasToRemove);
    for (const PPtr<Camera>& p : removed)
    {
        if (Camera* camera = p)
            RemoveCamera(camera);
        else
        {
            // Gone: its ID leaves the lists all the same.
            EraseID(m_Cameras, p.GetInstanceID());
            EraseID(m_OffScreenCameras, p.GetInstanceID());
        }
    }
    CameraContainer added;
    added.swap(m_CamerasToAdd);
    for (const PPtr<Camera>& p : added)
        if (Camera* camera = p)
            AddCamera(camera);
}

Camera* RenderManager::GetCurrentCamera() const
{
    return m_CurrentCamera;
}

void RenderManager::SetCurrentCamera(Camera* camera, CameraStackRenderingState* stack)
{
    m_CurrentCamera = camera;
    m_CurrentCameraStack = stack;
}

// ---- rendering ----

ShaderRenderState& RenderManager::GetPassContext()
{
    if (ShaderRenderState* global = GetGlobalShaderRenderStatePtr())
        return *global;
    if (m_FallbackPassContext == nullptr)
        m_FallbackPassContext = ZOLVA_NEW(ShaderRenderState, kMemRenderer)(kMemRenderer);
    return *m_FallbackPassContext;
}

void RenderManager::PrepareFrameForRendering()
{
    // The renderer update manager, the renderer scene's pending changes and the light probe data
    // join here as their subsystems arrive. Moved lights take their new matrices once, before
    // any camera culls them.
    if (LightManager* lights = GetLightManagerPtr())
        lights->UpdateChangedTransforms();
}

void RenderManager::RenderOneCamera(Camera& camera, ShaderRenderState& passContext, PostSceneCallback postScene)
{
    // Pending renderer changes join the renderer scene here and again after the camera, once the
    // scene keeps pending changes.
    m_CurrentCamera = &camera;
    // A transform or projection that is not finite would poison every matrix derived from it.
    if (!camera.HasFiniteMatrices())
    {
        if (!camera.NonFiniteWarningGiven())
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, camera.GetInstanceID(),
                            "Camera '%s' has a transform or projection that is not finite and is not rendered.", camera.GetName());
        camera.NonFiniteWarningGiven() = true;
        return;
    }
    camera.NonFiniteWarningGiven() = false;
    {
        CullResults results;
        if (camera.IsEnabledAndActive())
            camera.Cull(results, 0);
        // Scripts run by the cull may have disabled the camera.
        if (camera.IsEnabledAndActive())
        {
            camera.UpdateVelocity();
            camera.Render(results, passContext, 4, &Camera::DefaultPerformRenderFunction::Instance(), postScene);
        }
    }
    // The camera's own intermediate renderers lived for this render only.
    GetCameraIntermediateRenderersMap().ResizeList(camera.GetInstanceID(), 0);
}

void RenderManager::RenderStacks(CameraContainer& list, bool offscreen, int displayIndex, PostSceneCallback postScene)
{
    ShaderRenderState& passContext = GetPassContext();
    m_InsideRenderOrCull = true;
    // The stacks of this frame: consecutive enabled cameras with equal stack keys. List changes
    // made by scripts meanwhile wait, so the list is stable while it is walked.
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    // Only when some camera shows on another display is a list of this display's cameras made
    // (missing cameras are skipped either way).
    bool otherDisplays = false;
    if (!offscreen && displayIndex != -1)
        for (const PPtr<Camera>& p : list)
            if (Camera* camera = p)
                otherDisplays = otherDisplays || camera->GetTargetDisplay() != displayIndex;
    if (otherDisplays)
    {
        CameraContainer shown;
        for (const PPtr<Camera>& p : list)
            if (Camera* camera = p)
                if (camera->GetTargetDisplay() == displayIndex)
                    shown.push_back(p);
        BuildCameraStacks(shown, stacks);
    }
    else
    {
        BuildCameraStacks(list, stacks);
    }
    for (size_t i = 0; i < stacks.size(); ++i)
    {
        // Its built-in and intermediate textures go back to the pool when the stack is done.
        CameraStackRenderingState stack;
        stack.BeginStack(stacks[i], i == 0);
        m_CurrentCameraStack = &stack;
        for (InstanceID id : stacks[i].m_Cameras)
        {
            Camera* camera = PPtr<Camera>(id);
            if (camera == nullptr || !camera->IsEnabledAndActive())
                continue;
            stack.SetCurrentCamera(camera);
            RenderOneCamera(*camera, passContext, postScene);
        }
        m_CurrentCameraStack = nullptr;
    }
    m_InsideRenderOrCull = false;
    ApplyDeferredChanges();
}

void RenderManager::RenderOffScreenCameras()
{
    // Real-time reflection probes take their step of the frame before any camera renders.
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->Update();
    if (IsScriptableRenderPipelineActive())
    {
        // Null entries (destroyed cameras) included, in list order.
        dynamic_array<Camera*> cameras(kMemTempAlloc);
        for (const PPtr<Camera>& p : m_OffScreenCameras)
            cameras.push_back(p);
        if (!cameras.empty())
            RenderCamerasWithScriptablePipeline(cameras.data(), cameras.size(), nullptr, nullptr);
        return;
    }
    RenderStacks(m_OffScreenCameras, true, -1, nullptr);
}

void RenderManager::RenderCameras(int displayIndex, PostSceneCallback postScene)
{
    if (IsScriptableRenderPipelineActive())
    {
        dynamic_array<Camera*> cameras(kMemTempAlloc);
        for (const PPtr<Camera>& p : m_Cameras)
        {
            Camera* camera = p;
            // Only display 0 is active here, and every camera draws to it.
            if (camera != nullptr && (displayIndex == -1 || camera->GetTargetDisplay() == displayIndex))
                cameras.push_back(camera);
        }
        RenderCamerasWithScriptablePipeline(cameras.data(), cameras.size(), nullptr, nullptr);
        return;
    }
    RenderStacks(m_Cameras, false, displayIndex, postScene);
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    RenderObjectCallbackNode& head = m_OnRenderObjectCallbacks;
    if (head.next == &head)
        return;
    // Move the whole list aside: behaviours that link themselves in during the calls wait for
    // the next pass.
    RenderObjectCallbackNode pending;
    pending.prev = head.prev;
    pending.next = head.next;
    head.next->prev = &pending;
    head.prev->next = &pending;
    head.prev = head.next = &head;
    while (pending.next != &pending)
    {
        RenderObjectCallbackNode& node = *pending.next;
        node.InsertBefore(head);
        if (node.owner != nullptr && g_RenderObjectInvoker != nullptr)
            g_RenderObjectInvoker(*node.owner);
    }
    pending.prev = pending.next = nullptr;
}

void RenderManager::UpdatePreviousViewProjection()
{
    for (CameraContainer* list : {&m_Cameras, &m_OffScreenCameras})
        for (const PPtr<Camera>& p : *list)
            if (Camera* camera = p)
                camera->UpdatePreviousViewProjection();
}

bool RenderManager::AnyCameraNeedsMotionVectors() const
{
    for (const CameraContainer* list : {&m_Cameras, &m_OffScreenCameras})
        for (const PPtr<Camera>& p : *list)
            if (Camera* camera = p)
                if (camera->GetEnabled() && (camera->GetDepthTextureMode() & 4) != 0)
                    return true;
    return false;
}

void RenderManager::ClearIntermediateRenderers()
{
    GetCameraIntermediateRenderersMap().ClearAll();
}

void RenderManager::UpdateImplicitAspects()
{
    for (const PPtr<Camera>& p : m_Cameras)
        if (Camera* camera = p)
            if (camera->GetImplicitAspect())
                camera->CalculateImplicitAspect();
}
