#pragma once

// Classes whose own subsystems are not built yet, registered now with their final names, ids,
// bases and flags so that every runtime type index is already the one the program keeps. Each
// is a bare class: its fields and behaviour come with its subsystem, which replaces the
// declaration here with its own.

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/GUIText.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureArrays.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"

// Texture classes whose subsystem is not built yet: no pixel data, nothing on the device.
#define ZOLVA_TEXTURE_WITHOUT_DATA(Dimension) \
    int GetDataWidth() const override { return 0; } \
    int GetDataHeight() const override { return 0; } \
    int GetDimension() const override { return (Dimension); } \
    void UnloadFromGfxDevice(bool) override {} \
    void UploadToGfxDevice() override {} \
    bool ExtractImage(ImageRef*, int, bool, int) const override { return false; }

class AudioManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(AudioManager, GlobalGameManager)
public:
    AudioManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class Physics2DSettings : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(Physics2DSettings, GlobalGameManager)
public:
    Physics2DSettings(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class PhysicsMaterial2D : public NamedObject
{
    ZOLVA_DECLARE_CLASS(PhysicsMaterial2D, NamedObject)
public:
    PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class Avatar : public NamedObject
{
    ZOLVA_DECLARE_CLASS(Avatar, NamedObject)
public:
    Avatar(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class RuntimeAnimatorController : public NamedObject
{
    ZOLVA_DECLARE_CLASS(RuntimeAnimatorController, NamedObject)
public:
    RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};


// The global-illumination settings of a scene's lightmap settings.
struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    unsigned int m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;
    // Realtime lightmaps are supported by the render pipeline and on for this scene.
    bool IsRealtimeLightmapsEnabled() const;
    // Realtime lightmaps are in use and the environment is lit by them: environment mode 0, or
    // no baked lightmaps to take the environment from.
    bool IsRealtimeEnvironmentLightingUsed() const;
};

class LightmapSettings : public LevelGameManager
{
    ZOLVA_DECLARE_CLASS(LightmapSettings, LevelGameManager)
public:
    LightmapSettings(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    GISettings& GetGISettings() { return m_GISettings; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    // The scene's baked light probes (null: none).
    LightProbes* GetLightProbes() const { return m_LightProbes; }
    void SetLightProbes(LightProbes* probes) { m_LightProbes = probes; }

private:
    GISettings m_GISettings;
    PPtr<LightProbes> m_LightProbes;
};

class Motion : public NamedObject
{
    ZOLVA_DECLARE_CLASS(Motion, NamedObject)
public:
    Motion(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

#include "Runtime/UI/CanvasRenderer.h"

class SampleClip : public NamedObject
{
    ZOLVA_DECLARE_CLASS(SampleClip, NamedObject)
public:
    SampleClip(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class CloudWebServicesManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(CloudWebServicesManager, GlobalGameManager)
public:
    CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class ZolvaAnalyticsManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(ZolvaAnalyticsManager, GlobalGameManager)
public:
    ZolvaAnalyticsManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class ZolvaConnectSettings : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(ZolvaConnectSettings, GlobalGameManager)
public:
    ZolvaConnectSettings(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class Collider2D : public Behaviour
{
    ZOLVA_DECLARE_CLASS(Collider2D, Behaviour)
public:
    Collider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class AnimationClip : public Motion
{
    ZOLVA_DECLARE_CLASS(AnimationClip, Motion)
public:
    AnimationClip(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class AudioClip : public SampleClip
{
    ZOLVA_DECLARE_CLASS(AudioClip, SampleClip)
public:
    AudioClip(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class Animator : public Behaviour
{
    ZOLVA_DECLARE_CLASS(Animator, Behaviour)
public:
    Animator(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class Animation : public Behaviour
{
    ZOLVA_DECLARE_CLASS(Animation, Behaviour)
public:
    Animation(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

#include "Runtime/Camera/Flares.h"

#include "Runtime/Camera/GUILayer.h"

class AudioBehaviour : public Behaviour
{
    ZOLVA_DECLARE_CLASS(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class AnimatorOverrideController : public RuntimeAnimatorController
{
    ZOLVA_DECLARE_CLASS(AnimatorOverrideController, RuntimeAnimatorController)
public:
    AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

#include "Runtime/UI/Canvas.h"

#include "Runtime/UI/CanvasGroup.h"

class PolygonCollider2D : public Collider2D
{
    ZOLVA_DECLARE_CLASS(PolygonCollider2D, Collider2D)
public:
    PolygonCollider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class EdgeCollider2D : public Collider2D
{
    ZOLVA_DECLARE_CLASS(EdgeCollider2D, Collider2D)
public:
    EdgeCollider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class AudioListener : public AudioBehaviour
{
    ZOLVA_DECLARE_CLASS(AudioListener, AudioBehaviour)
public:
    AudioListener(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class AudioSource : public AudioBehaviour
{
    ZOLVA_DECLARE_CLASS(AudioSource, AudioBehaviour)
public:
    AudioSource(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};


// Built on Texture above, so included after it.
#include "Runtime/Application/LowerResBlitTexture.h"

// Shader program sources are text assets of the shader area.
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/Material.h"

// Script components and script assets have their own area (they derive from classes above).
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
