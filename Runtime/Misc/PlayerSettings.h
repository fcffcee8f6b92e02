/*
 * Keeps the player's configuration in one serialized manager object, which callers get through the
 * free functions at the end and whose public fields they use directly. Reset, CheckConsistency and
 * AwakeFromLoad override the base manager's hooks, so defaults, correction and load work belong in
 * them rather than in the callers. The rename registration has to run before older data is read,
 * since a former field name can be matched only once it is known.
 */
#pragma once

// The project's player configuration (manager context entry 0): identity strings, screen and
// orientation defaults, rendering switches, logging, switches for other target platforms (kept
// and written back unchanged) and the splash-screen configuration.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/SettingsValueTypes.h"
#include "Runtime/Misc/SplashScreenSettings.h"
#include "Runtime/Utilities/Word.h"

#include <vector>

class Texture2D;
class Sprite;

// A newly built value has every ratio switched on, so a ratio is excluded only after code or data
// clears its flag.
struct AspectRatios
{
    // The NO_PPTR form declares that the struct holds no object references. Adding a PPtr member
    // would make that declaration false.
    DECLARE_SERIALIZE_NO_PPTR(AspectRatios)
    bool ratio4x3 = true, ratio5x4 = true, ratio16x10 = true, ratio16x9 = true, others = true;
};

class PlayerSettings : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(PlayerSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum { kTransferVersion = 15 };

    PlayerSettings(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    // The fields below are public and plain, so assigning one of them does not run this check by
    // itself.
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    int GetActiveColorSpace() const { return m_ActiveColorSpace; }
    // Orientations 0-3 (portrait, upside down, landscape right, landscape left).
    bool GetAutoRotationAllowed(int orientation) const;

    SettingsGUID productGUID;
    // The bools and numbers from here on have no initializers, unlike those in AspectRatios. A new
    // one must be assigned before anything reads it.
    bool AndroidProfiler, AndroidFilterTouchesWhenObscured, AndroidEnableSustainedPerformanceMode;
    int defaultScreenOrientation, targetDevice;
    bool useOnDemandResources;
    int accelerometerFrequency;
    core::string companyName, productName;
    // Declared as a reference to the Object base class, so code that needs a texture has to check
    // the real type first.
    PPtr<Object> defaultCursor;
    SettingsVector2 cursorHotspot;
    SplashScreenSettings splash;
    PPtr<Object> m_HolographicTrackingLossScreen;
    int defaultScreenWidth, defaultScreenHeight, defaultScreenWidthWeb, defaultScreenHeightWeb;
    int m_StereoRenderingPath, m_ActiveColorSpace;
    bool m_MTRendering;
    std::vector<int> m_StackTraceTypes;
    int iosShowActivityIndicatorOnLoading, androidShowActivityIndicatorOnLoading, iosAppInBackgroundBehavior,
        displayResolutionDialog;
    // The four allowedAutorotateTo flags stand in the order of orientations 0-3 in
    // GetAutoRotationAllowed. They are separate bools, so an orientation number has to be mapped
    // to its flag explicitly.
    bool iosAllowHTTPDownload, allowedAutorotateToPortrait, allowedAutorotateToPortraitUpsideDown,
        allowedAutorotateToLandscapeRight, allowedAutorotateToLandscapeLeft, useOSAutorotation, use32BitDisplayBuffer,
        preserveFramebufferAlpha, disableDepthAndStencilBuffers;
    int androidBlitType;
    bool defaultIsNativeResolution, macRetinaSupport, runInBackground, captureSingleScreen, muteOtherAudioSources,
        prepareIOSForRecording, forceIOSSpeakersWhenRecording;
    int deferSystemGesturesMode;
    bool hideHomeButton, submitAnalytics, usePlayerLog, bakeCollisionMeshes, forceSingleInstance, resizableWindow,
        useMacAppStoreValidation;
    core::string macAppStoreCategory;
    bool gpuSkinning, graphicsJobs, xboxPIXTextureCapture, xboxEnableAvatar, xboxEnableKinect,
        xboxEnableKinectAutoTracking, xboxEnableFitness, visibleInBackground, allowFullscreenSwitch;
    int graphicsJobMode, fullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation, xboxEnableGuest, xboxEnablePIXSampling, metalFramebufferOnly,
        n3dsDisableStereoscopicView, n3dsEnableSharedListOpt, n3dsEnableVSync;
    int xboxOneResolution, xboxOneSResolution, xboxOneXResolution, xboxOneMonoLoggingLevel, xboxOneLoggingLevel;
    bool xboxOneDisableEsram;
    uint32_t xboxOnePresentImmediateThreshold;
    int switchQueueCommandMemory, videoMemoryForVertexBuffers, psp2PowerMode;
    bool psp2AcquireBGM, vulkanEnableSetSRGBWrite, vulkanUseSWCommandBuffers;
    AspectRatios m_SupportedAspectRatios;
    core::string bundleVersion;
    std::vector<PPtr<Object> > preloadedAssets;
    int metroInputSource;
    bool wsaTransparentSwapchain, m_HolographicPauseOnTrackingLoss, xboxOneDisableKinectGpuReservation,
        xboxOneEnable7thCore, protectGraphicsMemory, useHDRDisplay;
    std::vector<int> m_ColorGamuts;
    int targetPixelDensity, resolutionScalingMode, androidSupportedAspectRatio;
    float androidMaxAspectRatio;
    core::string cloudProjectId, projectName, organizationId;
    bool cloudEnabled, enableNativePlatformBackendsForNewInputSystem, disableOldInputManagerSupport;
};

// A reference cannot express a missing manager. Use the pointer form where the settings may not
// exist yet.
PlayerSettings& GetPlayerSettings();
PlayerSettings* GetPlayerSettingsPtr();
// Registers the former field names under which older data stored some fields.
void RegisterPlayerSettingsFieldRenames();
