/*
 * Stores one pointer per module interface and hands it out through a getter; for eleven of them a
 * setter replaces it. The pointers sit in an unnamed namespace, so other code reaches them through
 * these functions. A setter neither deletes the old object nor checks for one: the last value set
 * wins, and ownership stays outside this code.
 */
#include "Runtime/BaseClasses/ModuleInterfaces.h"

namespace
{
    // Null is a constant initialiser, so it is in place before any static constructor runs, and an
    // interface published from such a constructor is not overwritten later. The slots are plain
    // pointers with neither lock nor atomic, so a write must not overlap a read on another thread.
    IAnimation* g_AnimationInterface = nullptr;
    IAnimationStateNetworkProvider* g_AnimationStateNetworkProviderInterface = nullptr;
    IAssetBundle* g_AssetBundleInterface = nullptr;
    IAudio* g_AudioInterface = nullptr;
    IEnlighten* g_GlobalIlluminationInterface = nullptr;
    IIMGUI* g_IMGUIInterface = nullptr;
    IPhysics2D* g_Physics2DInterface = nullptr;
    TextRendering::ITextRendering* g_TextRenderingInterface = nullptr;
    IUISystem* g_UISystemInterface = nullptr;
    INetworkTransport* g_NetworkTransportInterface = nullptr;
    IPhysics* g_PhysicsInterface = nullptr;
    ICulling* g_CullingInterface = nullptr;
    ILighting* g_LightingInterface = nullptr;
    IVRDevice* g_VRDeviceInterface = nullptr;
    IPlayerLoop* g_PlayerLoopInterface = nullptr;
    IPresent* g_PresentInterface = nullptr;
    IFrameStep* g_FrameStepInterface = nullptr;
    IRenderManager* g_RenderManagerInterface = nullptr;
    ICameraSprite* g_CameraSpriteInterface = nullptr;
}

IAnimation* GetAnimationInterface() { return g_AnimationInterface; }
// A pointer fetched before this call still refers to the previous object, so a module has to keep
// its object alive until no caller is using it.
void SetAnimationInterface(IAnimation* moduleInterface) { g_AnimationInterface = moduleInterface; }
IAnimationStateNetworkProvider* GetAnimationStateNetworkProviderInterface() { return g_AnimationStateNetworkProviderInterface; }
void SetAnimationStateNetworkProviderInterface(IAnimationStateNetworkProvider* moduleInterface) { g_AnimationStateNetworkProviderInterface = moduleInterface; }
IAssetBundle* GetAssetBundleInterface() { return g_AssetBundleInterface; }
void SetAssetBundleInterface(IAssetBundle* moduleInterface) { g_AssetBundleInterface = moduleInterface; }
IAudio* GetAudioInterface() { return g_AudioInterface; }
void SetAudioInterface(IAudio* moduleInterface) { g_AudioInterface = moduleInterface; }
// The slot is named after global illumination while its type is IEnlighten; getter and setter
// share the one pointer.
IEnlighten* GetGlobalIlluminationInterface() { return g_GlobalIlluminationInterface; }
void SetGlobalIlluminationInterface(IEnlighten* moduleInterface) { g_GlobalIlluminationInterface = moduleInterface; }
IIMGUI* GetIMGUIInterface() { return g_IMGUIInterface; }
void SetIMGUIInterface(IIMGUI* moduleInterface) { g_IMGUIInterface = moduleInterface; }
IPhysics2D* GetPhysics2DInterface() { return g_Physics2DInterface; }
void SetPhysics2DInterface(IPhysics2D* moduleInterface) { g_Physics2DInterface = moduleInterface; }
TextRendering::ITextRendering* GetTextRenderingInterface() { return g_TextRenderingInterface; }
void SetTextRenderingInterface(TextRendering::ITextRendering* moduleInterface) { g_TextRenderingInterface = moduleInterface; }
IUISystem* GetUISystemInterface() { return g_UISystemInterface; }
void SetUISystemInterface(IUISystem* moduleInterface) { g_UISystemInterface = moduleInterface; }
INetworkTransport* GetNetworkTransportInterface() { return g_NetworkTransportInterface; }
void SetNetworkTransportInterface(INetworkTransport* moduleInterface) { g_NetworkTransportInterface = moduleInterface; }
IPhysics* GetPhysicsInterface() { return g_PhysicsInterface; }
void SetPhysicsInterface(IPhysics* moduleInterface) { g_PhysicsInterface = moduleInterface; }
// The getters from here on return null on every call, because nothing assigns their slots.
ICulling* GetCullingInterface() { return g_CullingInterface; }
ILighting* GetLightingInterface() { return g_LightingInterface; }
IVRDevice* GetVRDeviceInterface() { return g_VRDeviceInterface; }
IPlayerLoop* GetPlayerLoopInterface() { return g_PlayerLoopInterface; }
IPresent* GetPresentInterface() { return g_PresentInterface; }
IFrameStep* GetFrameStepInterface() { return g_FrameStepInterface; }
IRenderManager* GetRenderManagerInterface() { return g_RenderManagerInterface; }
ICameraSprite* GetCameraSpriteInterface() { return g_CameraSpriteInterface; }
