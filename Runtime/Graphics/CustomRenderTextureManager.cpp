/*
 * Owns a single global manager and has the player loop drive it through a function pointer, which
 * is set on creation and removed before deletion. Textures wait in an initialise queue and an
 * update queue, and each run of Update empties both. The blit material is made on the first update
 * and again whenever everything is reinitialised.
 */
#include "Runtime/Graphics/CustomRenderTextureManager.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>

namespace
{
CustomRenderTextureManager* g_CustomRenderTextureManager = nullptr;

void UpdateCustomRenderTexturesStep()
{
    // The hook can be called while no usable device exists; such a frame is skipped without being
    // recorded, so Update does not count it as done.
    if (g_CustomRenderTextureManager != nullptr && IsGfxDevice() && GetGfxDevice().IsValidState())
        g_CustomRenderTextureManager->Update(false);
}
}

CustomRenderTextureManager* GetCustomRenderTextureManager() { return g_CustomRenderTextureManager; }

void CustomRenderTextureManager::Create()
{
    if (g_CustomRenderTextureManager != nullptr)
        return;
    g_CustomRenderTextureManager = new CustomRenderTextureManager();
    GetPlayerGraphicsServices().updateCustomRenderTextures = &UpdateCustomRenderTexturesStep;
}

void CustomRenderTextureManager::Destroy()
{
    if (g_CustomRenderTextureManager == nullptr)
        return;
    // The hook is cleared only if it still points to this step, so a function installed by other
    // code stays in place.
    if (GetPlayerGraphicsServices().updateCustomRenderTextures == &UpdateCustomRenderTexturesStep)
        GetPlayerGraphicsServices().updateCustomRenderTextures = nullptr;
    delete g_CustomRenderTextureManager;
    g_CustomRenderTextureManager = nullptr;
}

CustomRenderTextureManager::CustomRenderTextureManager()
{
    // The position of a name is its index in m_PropertyIds, so reordering this list changes which
    // id each slot holds: slot 4 is _CustomRenderTextureInfo, for instance.
    const char* names[8] = {"CustomRenderTextureCenters", "CustomRenderTextureSizesAndRotations", "CustomRenderTexturePrimitiveIDs",
                            "CustomRenderTextureParameters", "_CustomRenderTextureInfo", "_SelfTexture2D", "_SelfTexture3D", "_SelfTextureCube"};
    for (int i = 0; i < 8; ++i)
        m_PropertyIds[i] = PropertyNameToID(names[i]);
}

CustomRenderTextureManager::~CustomRenderTextureManager()
{
    if (m_BlitMaterial != nullptr)
        DestroySingleObject(m_BlitMaterial);
}

// "Hidden/BlitCopy", or the error shader when it is missing (a material needs a shader to draw).
void CustomRenderTextureManager::CreateBlitMaterial()
{
    // Reinitialising comes through here with a material already present. The pointer is cleared as
    // well as the object destroyed, because without a shader no new material replaces it.
    if (m_BlitMaterial != nullptr)
    {
        DestroySingleObject(m_BlitMaterial);
        m_BlitMaterial = nullptr;
    }
    Shader* shader = GraphicsHelper::FindShaderOrErrorShader("Hidden/BlitCopy", "CustomRenderTextureManager");
    if (shader != nullptr)
        m_BlitMaterial = Material::CreateMaterial(shader, 61);
    if (IsGfxDevice())
        m_DepthState = GetGfxDevice().CreateDepthState(GfxDepthState{0, 8});
}

void CustomRenderTextureManager::ReinitializeAll()
{
    CreateBlitMaterial();
    for (RenderTexture* texture : m_Registered)
    {
        QueueInitialize(texture);
        QueueUpdate(texture, 1);
    }
}

void CustomRenderTextureManager::QueueInitialize(RenderTexture* texture)
{
    // A texture is queued for initialisation at most once, however often this is called.
    if (texture != nullptr && std::find(m_Initialize.begin(), m_Initialize.end(), texture) == m_Initialize.end())
        m_Initialize.push_back(texture);
}

void CustomRenderTextureManager::QueueUpdate(RenderTexture* texture, int count)
{
    // Updates are not merged: a count of 3 adds three entries. A null texture or a count of zero
    // or less adds none.
    for (int i = 0; texture != nullptr && i < count; ++i)
        m_Update.push_back(texture);
}

void CustomRenderTextureManager::Update(bool forced)
{
    const TimeManager* time = GetTimeManagerPtr();
    const int frame = time != nullptr ? time->GetFrameCount() : 0;
    // m_LastFrame starts at -1, so the first call gets through even when there is no time manager
    // and the frame reads as 0.
    if (!forced && frame == m_LastFrame)
        return;
    m_LastFrame = frame;
    ++m_UpdateRuns;
    // If no material could be made, the pointer is still null and the next update tries again.
    if (m_BlitMaterial == nullptr)
        CreateBlitMaterial();
    // Materials to re-examine: no texture class feeds these lists yet.
    for (int list = 0; !m_Pending[list].empty(); list ^= 1)
        m_Pending[list].clear();
    // Initialise and render what was queued; nothing is registered, so nothing is drawn.
    m_Update.clear();
    m_Initialize.clear();
    if (m_SortSecond)
        m_SortSecond = false;
}
