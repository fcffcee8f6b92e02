#pragma once

// The service that initialises and re-renders render textures whose content a material produces.
// No texture class registers with it yet, so its lists stay empty: each frame's update creates the
// blit material and depth state once and walks the empty lists.

#include <vector>

class Material;
class RenderTexture;
struct DeviceDepthState;

class CustomRenderTextureManager
{
public:
    static void Create();
    static void Destroy();

    // Once per frame (forced: again in the same frame).
    void Update(bool forced);
    // After the device lost its resources: the blit material and depth state are made anew and
    // every registered texture is queued for initialisation and one update.
    void ReinitializeAll();

    void QueueInitialize(RenderTexture* texture);
    void QueueUpdate(RenderTexture* texture, int count);

    Material* GetBlitMaterial() const { return m_BlitMaterial; }
    const DeviceDepthState* GetDepthState() const { return m_DepthState; }
    int GetLastFrame() const { return m_LastFrame; }
    int GetUpdateRuns() const { return m_UpdateRuns; }

    CustomRenderTextureManager();
    ~CustomRenderTextureManager();

private:
    void CreateBlitMaterial();

    std::vector<RenderTexture*> m_Registered;
    std::vector<RenderTexture*> m_Initialize, m_InitializeSecond;
    std::vector<RenderTexture*> m_Update, m_UpdateSecond;
    std::vector<RenderTexture*> m_Pending[2];
    bool m_SortSecond = false;
    Material* m_BlitMaterial = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    int m_LastFrame = -1;
    int m_UpdateRuns = 0;
    int m_PropertyIds[8] = {};
};

CustomRenderTextureManager* GetCustomRenderTextureManager();
