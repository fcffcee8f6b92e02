#include "Runtime/Camera/RenderManager.h"

#include <algorithm>

namespace
{
    void Erase(std::vector<RenderManagerCamera*>& list, RenderManagerCamera* camera)
    {
        list.erase(std::remove(list.begin(), list.end(), camera), list.end());
    }
}

RenderManager& GetRenderManager()
{
    static RenderManager manager;
    return manager;
}

void RenderManager::AddCamera(RenderManagerCamera* camera)
{
    if (camera == nullptr)
        return;
    if (m_InsideRenderOrCull)
    {
        Erase(m_CamerasToRemove, camera);
        m_CamerasToAdd.push_back(camera);
        return;
    }
    Erase(m_CamerasToAdd, camera);
    Erase(m_CamerasToRemove, camera);
    Erase(m_Cameras, camera);
    Erase(m_OffScreenCameras, camera);
    std::vector<RenderManagerCamera*>& list = camera->HasTargetTexture() ? m_OffScreenCameras : m_Cameras;
    // A NaN depth compares false with everything and so goes last.
    const float depth = camera->GetDepth();
    auto at = std::find_if(list.begin(), list.end(), [depth](RenderManagerCamera* other) { return other->GetDepth() > depth; });
    list.insert(at, camera);
}

void RenderManager::RemoveCamera(RenderManagerCamera* camera)
{
    Erase(m_CamerasToAdd, camera);
    Erase(m_CamerasToRemove, camera);
    if (m_InsideRenderOrCull)
    {
        m_CamerasToRemove.push_back(camera);
        return;
    }
    Erase(m_Cameras, camera);
    Erase(m_OffScreenCameras, camera);
    if (m_CurrentCamera == camera)
        m_CurrentCamera = m_Cameras.empty() ? nullptr : m_Cameras.front();
}

void RenderManager::RenderList(std::vector<RenderManagerCamera*>& list, int displayIndex, bool offscreen)
{
    m_InsideRenderOrCull = true;
    // Changes made by the cameras' own scripts wait (deferred above), so the list is stable.
    for (RenderManagerCamera* camera : list)
    {
        if (!camera->IsEnabledAndActive())
            continue;
        if (!offscreen && displayIndex != -1 && camera->GetTargetDisplay() != displayIndex)
            continue;
        m_CurrentCamera = camera;
        camera->Render();
    }
    m_InsideRenderOrCull = false;
    ApplyDeferredChanges();
}

void RenderManager::RenderOffscreenCameras()
{
    RenderList(m_OffScreenCameras, -1, true);
}

void RenderManager::RenderCameras(int displayIndex)
{
    RenderList(m_Cameras, displayIndex, false);
}

void RenderManager::ApplyDeferredChanges()
{
    std::vector<RenderManagerCamera*> removed;
    removed.swap(m_CamerasToRemove);
    for (RenderManagerCamera* camera : removed)
        RemoveCamera(camera);
    std::vector<RenderManagerCamera*> added;
    added.swap(m_CamerasToAdd);
    for (RenderManagerCamera* camera : added)
        AddCamera(camera);
}
