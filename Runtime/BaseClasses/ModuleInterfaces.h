#pragma once

// Module-interface slots: each optional module publishes one interface object when it registers
// and clears it (null) when it unloads; other code reaches the module only through its slot and
// fetches the slot every time, doing nothing (or falling back) when it is null. Slots of modules
// this program does not contain have no setter and stay null. Written on the main thread during
// start-up and shut-down only.

class IAnimation;
class IAnimationStateNetworkProvider;
class IAssetBundle;
class IAudio;
class IEnlighten;
class IIMGUI;
class IPhysics2D;
namespace TextRendering { class ITextRendering; }
class IUISystem;
class INetworkTransport;
class IPhysics;
class ICulling;
class ILighting;
class IVRDevice;
class IPlayerLoop;
class IPresent;
class IFrameStep;
class IRenderManager;
class ICameraSprite;

IAnimation* GetAnimationInterface();
void SetAnimationInterface(IAnimation* moduleInterface);
IAnimationStateNetworkProvider* GetAnimationStateNetworkProviderInterface();
void SetAnimationStateNetworkProviderInterface(IAnimationStateNetworkProvider* moduleInterface);
IAssetBundle* GetAssetBundleInterface();
void SetAssetBundleInterface(IAssetBundle* moduleInterface);
IAudio* GetAudioInterface();
void SetAudioInterface(IAudio* moduleInterface);
IEnlighten* GetGlobalIlluminationInterface();
void SetGlobalIlluminationInterface(IEnlighten* moduleInterface);
IIMGUI* GetIMGUIInterface();
void SetIMGUIInterface(IIMGUI* moduleInterface);
IPhysics2D* GetPhysics2DInterface();
void SetPhysics2DInterface(IPhysics2D* moduleInterface);
TextRendering::ITextRendering* GetTextRenderingInterface();
void SetTextRenderingInterface(TextRendering::ITextRendering* moduleInterface);
IUISystem* GetUISystemInterface();
void SetUISystemInterface(IUISystem* moduleInterface);
INetworkTransport* GetNetworkTransportInterface();
void SetNetworkTransportInterface(INetworkTransport* moduleInterface);
IPhysics* GetPhysicsInterface();
void SetPhysicsInterface(IPhysics* moduleInterface);
ICulling* GetCullingInterface();
ILighting* GetLightingInterface();
IVRDevice* GetVRDeviceInterface();
IPlayerLoop* GetPlayerLoopInterface();
IPresent* GetPresentInterface();
IFrameStep* GetFrameStepInterface();
IRenderManager* GetRenderManagerInterface();
ICameraSprite* GetCameraSpriteInterface();
