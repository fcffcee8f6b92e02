/*
 * Holds the player's project settings: their defaults, their stored layout, the repair of
 * out-of-range values and access to the installed object. The constructor fills in every default
 * through Reset, Transfer then reads or writes the fields in one fixed order, and CheckConsistency
 * brings loaded values back into range. AwakeFromLoad connects the settings to the engine by
 * installing a query for the colour space. Old field names are handled apart from Transfer,
 * through a rename table that has to be registered before data using those names is read.
 */
#include "Runtime/Misc/PlayerSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"

#include <algorithm>

ZOLVA_IMPLEMENT_CLASS(PlayerSettings, 129, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)
INSTANTIATE_TEMPLATE_TRANSFER(PlayerSettings)

namespace
{
    // 8-bit channels 35, 31 and 32 scaled to 0-1 and fully opaque. Reset and the upgrade of old
    // data share this constant, so both end at the same colour.
    const SettingsColor kSplashBackground = {35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f};
    // Kept only to recognise old data. A version 12 file that holds exactly this colour reads back
    // as 35, 31, 32; a version 13 file with the same colour keeps it, and so does an old file with
    // any other colour.
    const SettingsColor kOldSplashBackground = {34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f};

    // The comparison is exact on purpose: a colour that differs even slightly from the old default
    // is a chosen one and must not be replaced.
    bool SameColor(const SettingsColor& a, const SettingsColor& b)
    {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }
}

// The names given here are keys of the stored data, so they must stay even if a member is renamed.
template<class TransferFunction>
void SplashScreenLogo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(logo, "logo");
    transfer.Transfer(duration, "duration");
    transfer.Align();
}

// The keys contain colons and cannot be member names, so each one is spelled out instead of using
// TRANSFER.
template<class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(ratio4x3, "4:3");
    transfer.Transfer(ratio5x4, "5:4");
    transfer.Transfer(ratio16x10, "16:10");
    transfer.Transfer(ratio16x9, "16:9");
    transfer.Transfer(others, "Others");
    transfer.Align();
}

// All members first return to the struct's own defaults, then the background gets the colour that
// those defaults do not supply here.
void SplashScreenSettings::Reset()
{
    *this = SplashScreenSettings();
    backgroundColor = kSplashBackground;
}

// Gives the object a full set of values before any data is read, so a field that the data lacks
// keeps its default.
PlayerSettings::PlayerSettings(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    Reset();
}

// Must name each setting that needs a known start value: a field added to Transfer but not here
// could keep an old value when an existing object is reset.
void PlayerSettings::Reset()
{
    Super::Reset();
    productGUID = SettingsGUID();
    AndroidProfiler = AndroidFilterTouchesWhenObscured = AndroidEnableSustainedPerformanceMode = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    companyName.clear();
    productName.clear();
    defaultCursor = PPtr<Object>();
    cursorHotspot = SettingsVector2();
    splash.Reset();
    m_HolographicTrackingLossScreen = PPtr<Object>();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    // Six entries, all 1, the same length and fill value that CheckConsistency restores.
    m_StackTraceTypes.assign(6, 1);
    iosShowActivityIndicatorOnLoading = androidShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    // These four switches are what GetAutoRotationAllowed reports, so every orientation is allowed
    // by default.
    allowedAutorotateToPortrait = allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = use32BitDisplayBuffer = true;
    preserveFramebufferAlpha = disableDepthAndStencilBuffers = false;
    androidBlitType = 0;
    defaultIsNativeResolution = macRetinaSupport = true;
    runInBackground = captureSingleScreen = muteOtherAudioSources = false;
    prepareIOSForRecording = forceIOSSpeakersWhenRecording = false;
    deferSystemGesturesMode = 0;
    hideHomeButton = false;
    submitAnalytics = usePlayerLog = true;
    bakeCollisionMeshes = forceSingleInstance = resizableWindow = useMacAppStoreValidation = false;
    macAppStoreCategory = "public.app-category.games";
    gpuSkinning = graphicsJobs = xboxPIXTextureCapture = xboxEnableAvatar = xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = xboxEnableFitness = false;
    visibleInBackground = allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    fullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = xboxEnableGuest = xboxEnablePIXSampling = metalFramebufferOnly = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    xboxOneResolution = xboxOneSResolution = 0;
    xboxOneXResolution = 3;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    xboxOneDisableEsram = false;
    xboxOnePresentImmediateThreshold = 0;
    switchQueueCommandMemory = videoMemoryForVertexBuffers = psp2PowerMode = 0;
    psp2AcquireBGM = true;
    vulkanEnableSetSRGBWrite = vulkanUseSWCommandBuffers = false;
    m_SupportedAspectRatios = AspectRatios();
    bundleVersion = "1.0";
    preloadedAssets.clear();
    metroInputSource = 0;
    wsaTransparentSwapchain = false;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    xboxOneEnable7thCore = true;
    protectGraphicsMemory = useHDRDisplay = false;
    // The list starts with one entry, of value 0, rather than empty.
    m_ColorGamuts.assign(1, 0);
    // Zero lies below the range that CheckConsistency enforces, so the density becomes 30 once
    // that has run.
    targetPixelDensity = resolutionScalingMode = 0;
    androidSupportedAspectRatio = 1;
    androidMaxAspectRatio = 2.1f;
    cloudProjectId.clear();
    projectName.clear();
    organizationId.clear();
    cloudEnabled = enableNativePlatformBackendsForNewInputSystem = disableOldInputManagerSupport = false;
}

// Repairs values that could break their users, whatever their source; values already in range pass
// through unchanged.
void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // A stored 5 becomes 1 and a stored -1 becomes 0. Keeping -1 out matters because the colour
    // space query uses it to say that no settings are installed.
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
    // Both ends are allowed values: 0 becomes 30, 96 stays and 5000 becomes 1000.
    targetPixelDensity = std::clamp(targetPixelDensity, 30, 1000);
    // Existing entries survive. A list of four keeps them and gains two of value 1; a list of
    // eight loses its last two.
    if (m_StackTraceTypes.size() != 6)
        m_StackTraceTypes.resize(6, 1);
    // The field is unsigned, so only the upper end needs a limit: 250 becomes 100. The explicit
    // template argument makes both sides the same type.
    xboxOnePresentImmediateThreshold = std::min<uint32_t>(xboxOnePresentImmediateThreshold, 100u);
}

namespace
{
    // The engine's colour space is the one the installed player settings choose; -1 while none is.
    int PlayerSettingsColorSpace()
    {
        // The settings are looked up on every call, so a replaced settings object or a changed
        // colour space is seen without installing the query again.
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        return settings != nullptr ? settings->GetActiveColorSpace() : -1;
    }
}

void PlayerSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Passes a function rather than the current value, and the function does not hold on to this
    // object.
    SetActiveColorSpaceQuery(&PlayerSettingsColorSpace);
    // The default cursor and the per-type stack-trace modes apply once the cursor and log layers
    // offer them; the values stay readable here.
}

// The numbers are the orientation codes callers pass; note that 2 is landscape right and 3 is
// landscape left. Any other value logs an error and counts as not allowed.
bool PlayerSettings::GetAutoRotationAllowed(int orientation) const
{
    switch (orientation)
    {
        case 0: return allowedAutorotateToPortrait;
        case 1: return allowedAutorotateToPortraitUpsideDown;
        case 2: return allowedAutorotateToLandscapeRight;
        case 3: return allowedAutorotateToLandscapeLeft;
        default:
            ErrorString("orientation out of range");
            return false;
    }
}

// One body serves reading and writing, so the two cannot drift apart. The order of the calls, the
// key names and the Align calls together form the stored layout: moving, adding or removing one
// changes how existing binary data is read.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Comes before the fields so that the version is set up by the time the splash background asks
    // which layout it is reading.
    transfer.SetVersion(kTransferVersion);
    transfer.Transfer(productGUID, "productGUID");
    TRANSFER(AndroidProfiler);
    TRANSFER(AndroidFilterTouchesWhenObscured);
    TRANSFER(AndroidEnableSustainedPerformanceMode);
    // Pads after a run of small fields so that the next wider one starts on a boundary. Here three
    // one-byte switches are followed by one byte of padding.
    transfer.Align();
    TRANSFER(defaultScreenOrientation);
    TRANSFER(targetDevice);
    TRANSFER(useOnDemandResources);
    transfer.Align();
    TRANSFER(accelerometerFrequency);
    transfer.Align();
    TRANSFER(companyName);
    TRANSFER(productName);
    TRANSFER(defaultCursor);
    TRANSFER(cursorHotspot);

    // The splash values live in a struct of their own but are stored flat among the other
    // settings, so each one is given its full key by hand.
    transfer.Transfer(splash.backgroundColor, "m_SplashScreenBackgroundColor");
    // The two show switches share a 4-byte slot.
    transfer.Transfer(splash.showSplashScreen, "m_ShowZolvaSplashScreen");
    transfer.Transfer(splash.showSplashLogo, "m_ShowZolvaSplashLogo");
    transfer.Align();
    transfer.Transfer(splash.overlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(splash.animation, "m_SplashScreenAnimation");
    transfer.Transfer(splash.logoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(splash.drawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(splash.backgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(splash.logoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(splash.backgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(splash.backgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(splash.backgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(splash.backgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    transfer.Transfer(splash.logos, "m_SplashScreenLogos");
    transfer.Transfer(splash.backgroundLandscape, "m_SplashScreenBackgroundLandscape");
    transfer.Transfer(splash.backgroundPortrait, "m_SplashScreenBackgroundPortrait");
    transfer.Transfer(splash.virtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
    // Data of layout 12 and older kept the former default background.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(12) && SameColor(splash.backgroundColor, kOldSplashBackground))
        splash.backgroundColor = kSplashBackground;

    TRANSFER(m_HolographicTrackingLossScreen);
    TRANSFER(defaultScreenWidth);
    TRANSFER(defaultScreenHeight);
    TRANSFER(defaultScreenWidthWeb);
    TRANSFER(defaultScreenHeightWeb);
    TRANSFER(m_StereoRenderingPath);
    TRANSFER(m_ActiveColorSpace);
    TRANSFER(m_MTRendering);
    transfer.Align();
    // Takes the list at whatever length the data has; CheckConsistency brings it to six entries
    // afterwards.
    TRANSFER(m_StackTraceTypes);
    TRANSFER(iosShowActivityIndicatorOnLoading);
    TRANSFER(androidShowActivityIndicatorOnLoading);
    TRANSFER(iosAppInBackgroundBehavior);
    TRANSFER(displayResolutionDialog);
    // From here to disableDepthAndStencilBuffers nine switches are packed together, and the Align
    // after them adds three bytes to reach twelve.
    TRANSFER(iosAllowHTTPDownload);
    TRANSFER(allowedAutorotateToPortrait);
    TRANSFER(allowedAutorotateToPortraitUpsideDown);
    TRANSFER(allowedAutorotateToLandscapeRight);
    TRANSFER(allowedAutorotateToLandscapeLeft);
    TRANSFER(useOSAutorotation);
    TRANSFER(use32BitDisplayBuffer);
    TRANSFER(preserveFramebufferAlpha);
    TRANSFER(disableDepthAndStencilBuffers);
    transfer.Align();
    TRANSFER(androidBlitType);
    transfer.Align();
    TRANSFER(defaultIsNativeResolution);
    TRANSFER(macRetinaSupport);
    TRANSFER(runInBackground);
    TRANSFER(captureSingleScreen);
    TRANSFER(muteOtherAudioSources);
    // This key and the next contain spaces and differ from the member names, so TRANSFER would
    // look for the wrong key.
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(forceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    transfer.Align();
    TRANSFER(deferSystemGesturesMode);
    TRANSFER(hideHomeButton);
    TRANSFER(submitAnalytics);
    TRANSFER(usePlayerLog);
    TRANSFER(bakeCollisionMeshes);
    TRANSFER(forceSingleInstance);
    TRANSFER(resizableWindow);
    TRANSFER(useMacAppStoreValidation);
    transfer.Align();
    TRANSFER(macAppStoreCategory);
    TRANSFER(gpuSkinning);
    TRANSFER(graphicsJobs);
    TRANSFER(xboxPIXTextureCapture);
    TRANSFER(xboxEnableAvatar);
    TRANSFER(xboxEnableKinect);
    TRANSFER(xboxEnableKinectAutoTracking);
    TRANSFER(xboxEnableFitness);
    TRANSFER(visibleInBackground);
    TRANSFER(allowFullscreenSwitch);
    transfer.Align();
    TRANSFER(graphicsJobMode);
    TRANSFER(fullscreenMode);
    transfer.Align();
    TRANSFER(xboxSpeechDB);
    // This switch and the two after it are each aligned on their own, so each takes a full slot.
    // Packing them together like the groups above would shift all fields that follow.
    TRANSFER(xboxEnableHeadOrientation);
    transfer.Align();
    TRANSFER(xboxEnableGuest);
    transfer.Align();
    TRANSFER(xboxEnablePIXSampling);
    transfer.Align();
    // These four switches fill exactly four bytes, so the resolution after them is on a boundary
    // without an Align. A fifth switch in this group would need one.
    TRANSFER(metalFramebufferOnly);
    TRANSFER(n3dsDisableStereoscopicView);
    TRANSFER(n3dsEnableSharedListOpt);
    TRANSFER(n3dsEnableVSync);
    TRANSFER(xboxOneResolution);
    TRANSFER(xboxOneSResolution);
    TRANSFER(xboxOneXResolution);
    TRANSFER(xboxOneMonoLoggingLevel);
    TRANSFER(xboxOneLoggingLevel);
    TRANSFER(xboxOneDisableEsram);
    transfer.Align();
    TRANSFER(xboxOnePresentImmediateThreshold);
    TRANSFER(switchQueueCommandMemory);
    TRANSFER(videoMemoryForVertexBuffers);
    TRANSFER(psp2PowerMode);
    TRANSFER(psp2AcquireBGM);
    transfer.Align();
    TRANSFER(vulkanEnableSetSRGBWrite);
    TRANSFER(vulkanUseSWCommandBuffers);
    transfer.Align();
    TRANSFER(m_SupportedAspectRatios);
    TRANSFER(bundleVersion);
    TRANSFER(preloadedAssets);
    TRANSFER(metroInputSource);
    TRANSFER(wsaTransparentSwapchain);
    transfer.Align();
    TRANSFER(m_HolographicPauseOnTrackingLoss);
    TRANSFER(xboxOneDisableKinectGpuReservation);
    TRANSFER(xboxOneEnable7thCore);
    transfer.Align();
    TRANSFER(protectGraphicsMemory);
    transfer.Align();
    TRANSFER(useHDRDisplay);
    transfer.Align();
    TRANSFER(m_ColorGamuts);
    TRANSFER(targetPixelDensity);
    TRANSFER(resolutionScalingMode);
    TRANSFER(androidSupportedAspectRatio);
    TRANSFER(androidMaxAspectRatio);
    transfer.Align();
    TRANSFER(cloudProjectId);
    TRANSFER(projectName);
    TRANSFER(organizationId);
    // The Align after the last three switches also fixes where the object's data ends.
    TRANSFER(cloudEnabled);
    TRANSFER(enableNativePlatformBackendsForNewInputSystem);
    TRANSFER(disableOldInputManagerSupport);
    transfer.Align();
}

// Returns null while no settings are installed. The cast is unchecked, so this manager slot must
// hold nothing but a PlayerSettings.
PlayerSettings* GetPlayerSettingsPtr()
{
    return static_cast<PlayerSettings*>(GetManagerFromContext(ManagerContext::kPlayerSettings));
}

// For callers that know the settings are installed; code that may run earlier has to use the
// pointer version and test it.
PlayerSettings& GetPlayerSettings() { return *GetPlayerSettingsPtr(); }

// Lets data written under former field names load into the present fields, so Transfer needs to
// know only the current names.
void RegisterPlayerSettingsFieldRenames()
{
    // Each pair is the old name, then the current one: a stored iPhoneBundleVersion is read as
    // bundleVersion.
    static const char* const kRenames[][2] = {
        {"defaultWebScreenWidth", "defaultScreenWidthWeb"}, {"defaultWebScreenHeight", "defaultScreenHeightWeb"},
        {"iPhoneBundleVersion", "bundleVersion"}, {"enableHWStatistics", "submitAnalytics"},
        {"preloadShaders", "keepLoadedShadersAlive"}, {"Override IPod Music", "muteOtherAudioSources"},
        {"singlePassStereoRendering", "m_StereoRenderingPath"}};
    // The test takes the current name first and the registration takes the old name first, hence
    // the swapped indices. The test also keeps a second call of this function from registering a
    // pair twice.
    for (const auto& rename : kRenames)
        if (!IsRegisteredFieldRename("PlayerSettings", rename[1], rename[0]))
            RegisterFieldRename("PlayerSettings", rename[0], rename[1]);
}
