// The module scripting class tables' entries, in table order: what each engine module resolves of
// its own script assembly.

#include "Runtime/Scripting/ModuleScriptingClasses.h"

namespace
{
// Each row gives a namespace, a class name, a method name and a flag. A null method name asks for
// the class itself, any other for that method of the class: AnimatorOverrideController has row 19
// for the class and row 20 for its OnInvalidateOverrideController. The flag is true where the row
// may stay empty quietly. A row's position is its slot in the filled table, so the numbers at the
// line ends must stay true. The rows are not in strict name order; sorting them or inserting one
// in the middle would move the slots after it.
const ScriptingClassTableEntry kAnimationEntries[] = {
    {"ZolvaEngine", "AnimationEvent", nullptr, false}, // 0
    {"ZolvaEngine.Animations", "AimConstraint", nullptr, true}, // 1
    {"ZolvaEngine.Animations", "AnimationClipPlayable", nullptr, false}, // 2
    {"ZolvaEngine.Animations", "AnimationLayerMixerPlayable", nullptr, false}, // 3
    {"ZolvaEngine.Animations", "AnimationMixerPlayable", nullptr, false}, // 4
    {"ZolvaEngine.Animations", "AnimationMotionXToDeltaPlayable", nullptr, false}, // 5
    {"ZolvaEngine.Animations", "AnimationOffsetPlayable", nullptr, false}, // 6
    {"ZolvaEngine.Animations", "AnimationPlayableOutput", nullptr, false}, // 7
    {"ZolvaEngine.Animations", "AnimatorControllerPlayable", nullptr, false}, // 8
    {"ZolvaEngine.Animations", "ConstraintSource", nullptr, true}, // 9
    {"ZolvaEngine.Animations", "LookAtConstraint", nullptr, true}, // 10
    {"ZolvaEngine.Animations", "ParentConstraint", nullptr, true}, // 11
    {"ZolvaEngine.Animations", "PositionConstraint", nullptr, true}, // 12
    {"ZolvaEngine.Animations", "RotationConstraint", nullptr, true}, // 13
    {"ZolvaEngine.Animations", "ScaleConstraint", nullptr, true}, // 14
    {"ZolvaEngine", "AnimationState", nullptr, true}, // 15
    {"ZolvaEngine", "Animator", nullptr, true}, // 16
    {"ZolvaEngine", "AnimatorClipInfo", nullptr, true}, // 17
    {"ZolvaEngine", "AnimatorControllerParameter", nullptr, true}, // 18
    {"ZolvaEngine", "AnimatorOverrideController", nullptr, true}, // 19
    {"ZolvaEngine", "AnimatorOverrideController", "OnInvalidateOverrideController", false}, // 20
    {"ZolvaEngine", "AnimatorStateInfo", nullptr, false}, // 21
    {"ZolvaEngine", "AnimatorTransitionInfo", nullptr, false}, // 22
    {"ZolvaEngine", "Avatar", nullptr, true}, // 23
    {"ZolvaEngine", "AvatarMask", nullptr, true}, // 24
    {"ZolvaEngine.Experimental.Animations", "AnimationHumanStream", nullptr, false}, // 25
    {"ZolvaEngine.Experimental.Animations", "AnimationScriptPlayable", nullptr, false}, // 26
    {"ZolvaEngine.Experimental.Animations", "AnimationStream", nullptr, false}, // 27
    {"ZolvaEngine", "HumanBone", nullptr, false}, // 28
    {"ZolvaEngine", "RuntimeAnimatorController", nullptr, true}, // 29
    {"ZolvaEngine", "SharedBetweenAnimatorsAttribute", nullptr, false}, // 30
    {"ZolvaEngine", "SkeletonBone", nullptr, false}, // 31
    {"ZolvaEngine", "StateMachineBehaviour", nullptr, false}, // 32
};

// The only row names a method, so slot 0 holds SendWillRenderCanvases and not the Canvas class.
// Code that needs the class itself would need a row of its own with a null method name, added
// after this one so that slot 0 keeps its meaning.
const ScriptingClassTableEntry kUIEntries[] = {
    {"ZolvaEngine", "Canvas", "SendWillRenderCanvases", false}, // 0
};

// Both rows have a null method name, so both slots hold classes and neither may be read as a
// method. Neither is flagged as allowed to be absent.
const ScriptingClassTableEntry kAssetBundleEntries[] = {
    {"ZolvaEngine", "AssetBundleCreateRequest", nullptr, false}, // 0
    {"ZolvaEngine", "AssetBundleRequest", nullptr, false}, // 1
};

// The audio playables are not part of this script layer: their entries stay empty quietly.
const ScriptingClassTableEntry kAudioEntries[] = {
    {"ZolvaEngine.Audio", "AudioClipPlayable", nullptr, true}, // 0
    {"ZolvaEngine.Audio", "AudioMixerPlayable", nullptr, true}, // 1
    {"ZolvaEngine.Audio", "AudioPlayableOutput", nullptr, true}, // 2
    {"ZolvaEngine", "AudioClip", "InvokePCMReaderCallback_Internal", false}, // 3
    {"ZolvaEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal", false}, // 4
    {"ZolvaEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged", false}, // 5
    {"ZolvaEngine", "AudioSettings", "InvokeOnAudioManagerUpdate", false}, // 6
    {"ZolvaEngine", "AudioSettings", "InvokeOnAudioSourcePlay", false}, // 7
    {"ZolvaEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesAvailable", false}, // 8
    {"ZolvaEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesOverflow", false}, // 9
    {"ZolvaEngine", "WebCamDevice", nullptr, true}, // 10
};

// Slot 0 is the GameCenterPlatform class, slots 1 to 21 are methods of that same class, and slots
// 22 to 25 are the Gc data classes. Every method row repeats the namespace and class because a row
// is a complete lookup by itself and takes nothing from the row above. The names are matched as
// text, so renaming a script method needs the same change here; the C++ compiler cannot notice a
// mismatch. No row is flagged as optional.
const ScriptingClassTableEntry kGameCenterEntries[] = {
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", nullptr, false}, // 0
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AchievementCallbackWrapper", false}, // 1
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AuthenticateCallbackWrapper", false}, // 2
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearAchievementDescriptions", false}, // 3
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearFriends", false}, // 4
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearUsers", false}, // 5
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "LeaderboardCallbackWrapper", false}, // 6
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "PopulateLocalUser", false}, // 7
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ProgressCallbackWrapper", false}, // 8
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SafeSetUserImage", false}, // 9
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreCallbackWrapper", false}, // 10
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreLoaderCallbackWrapper", false}, // 11
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescription", false}, // 12
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescriptionImage", false}, // 13
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriendImage", false}, // 14
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriends", false}, // 15
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUser", false}, // 16
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUserImage", false}, // 17
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerAchievementDescriptionCallback", false}, // 18
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerFriendsCallbackWrapper", false}, // 19
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerResetAchievementCallback", false}, // 20
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerUsersCallbackWrapper", false}, // 21
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GcAchievementData", nullptr, false}, // 22
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", nullptr, false}, // 23
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GcScoreData", nullptr, false}, // 24
    {"ZolvaEngine.SocialPlatforms.GameCenter", "GcUserProfileData", nullptr, false}, // 25
};

// The invokers in ModuleScriptingClassInvokers.cpp reach slots 0, 1, 6 and 8 to 11 through
// constants of their own, which must change together with this order. For example, BeginGUI is
// read from slot 8; a new row placed anywhere before ProcessEvent would push ProcessEvent from 7
// to 8, and the BeginGUI invoker would then call it with the wrong arguments while everything
// still compiled. Add new rows at the end. Slots 2, 3 and 12 hold classes, the others methods.
const ScriptingClassTableEntry kIMGUIEntries[] = {
    {"ZolvaEngine", "Event", "Internal_MakeMasterEventCurrent", false}, // 0
    {"ZolvaEngine", "GUI", "CallWindowDelegate", false}, // 1
    {"ZolvaEngine", "GUISkin", nullptr, false}, // 2
    {"ZolvaEngine", "GUIStyle", nullptr, false}, // 3
    {"ZolvaEngine", "GUITargetAttribute", "GetGUITargetAttrValue", false}, // 4
    {"ZolvaEngine", "GUIUtility", "EndContainerGUIFromException", false}, // 5
    {"ZolvaEngine", "GUIUtility", "EndGUIFromException", false}, // 6
    {"ZolvaEngine", "GUIUtility", "ProcessEvent", false}, // 7
    {"ZolvaEngine", "GUIUtility", "BeginGUI", false}, // 8
    {"ZolvaEngine", "GUIUtility", "EndGUI", false}, // 9
    {"ZolvaEngine", "GUIUtility", "RemoveCapture", false}, // 10
    {"ZolvaEngine", "GUIUtility", "TakeCapture", false}, // 11
    {"ZolvaEngine", "StylePainter", nullptr, true}, // 12
};

// All seven rows are classes and all are flagged, so a script layer without any of these types
// leaves the whole table empty without complaint. A reader of these slots must therefore be ready
// for null.
const ScriptingClassTableEntry kPhysics2DEntries[] = {
    {"ZolvaEngine", "CachedContactPoints2D", nullptr, true}, // 0
    {"ZolvaEngine", "Collider2D", nullptr, true}, // 1
    {"ZolvaEngine", "Collision2D", nullptr, true}, // 2
    {"ZolvaEngine", "ContactFilter2D", nullptr, true}, // 3
    {"ZolvaEngine", "ContactPoint2D", nullptr, true}, // 4
    {"ZolvaEngine", "PhysicsJobOptions2D", nullptr, true}, // 5
    {"ZolvaEngine", "RaycastHit2D", nullptr, true}, // 6
};

// Row 1 is the only method and the only row not flagged as optional; the other five are classes
// that may be absent. UICharInfo, UILineInfo and UIVertex belong here in spite of their prefix: a
// table searches the one assembly it is defined with, which for these rows is the text rendering
// module's and not the UI module's.
const ScriptingClassTableEntry kTextRenderingEntries[] = {
    {"ZolvaEngine", "CharacterInfo", nullptr, true}, // 0
    {"ZolvaEngine", "Font", "InvokeTextureRebuilt_Internal", false}, // 1
    {"ZolvaEngine", "TextGenerator", nullptr, true}, // 2
    {"ZolvaEngine", "UICharInfo", nullptr, true}, // 3
    {"ZolvaEngine", "UILineInfo", nullptr, true}, // 4
    {"ZolvaEngine", "UIVertex", nullptr, true}, // 5
};

// Two namespaces meet here: the session types in rows 0 to 2 are in ZolvaEngine.Analytics, the
// settings classes in rows 3 to 6 directly in ZolvaEngine. Rows 3 and 6 are easy to confuse, but
// they name different methods of different classes, RemoteConfigSettings and RemoteSettings. The
// invokers use slots 1, 4, 5 and 6 by number, so a row added before them would shift every one of
// those calls.
const ScriptingClassTableEntry kZolvaAnalyticsEntries[] = {
    {"ZolvaEngine.Analytics", "AnalyticsSessionInfo", nullptr, false}, // 0
    {"ZolvaEngine.Analytics", "AnalyticsSessionInfo", "CallSessionStateChanged", false}, // 1
    {"ZolvaEngine.Analytics", "AnalyticsSessionState", nullptr, false}, // 2
    {"ZolvaEngine", "RemoteConfigSettings", "RemoteConfigSettingsUpdated", false}, // 3
    {"ZolvaEngine", "RemoteSettings", "RemoteSettingsBeforeFetchFromServer", false}, // 4
    {"ZolvaEngine", "RemoteSettings", "RemoteSettingsUpdateCompleted", false}, // 5
    {"ZolvaEngine", "RemoteSettings", "RemoteSettingsUpdated", false}, // 6
};

// Rows 1 to 4 are the only method rows in these tables that carry the optional flag, so their
// slots can be null even when the module is present, and a caller has to allow for that.
// DownloadHandler has no row for the class itself, only for its four methods. Row 6 lies in
// ZolvaEngineInternal, a separate top-level namespace written without a dot, not a part of
// ZolvaEngine.
const ScriptingClassTableEntry kZolvaWebRequestEntries[] = {
    {"ZolvaEngine.Networking", "CertificateHandler", "ValidateCertificateNative", false}, // 0
    {"ZolvaEngine.Networking", "DownloadHandler", "ReceiveData", true}, // 1
    {"ZolvaEngine.Networking", "DownloadHandler", "GetProgress", true}, // 2
    {"ZolvaEngine.Networking", "DownloadHandler", "CompleteContent", true}, // 3
    {"ZolvaEngine.Networking", "DownloadHandler", "ReceiveContentLength", true}, // 4
    {"ZolvaEngine.Networking", "ZolvaWebRequestAsyncOperation", nullptr, true}, // 5
    {"ZolvaEngineInternal", "WebRequestUtils", "RedirectTo", false}, // 6
};

// A backtick and a number are part of the metadata name of a generic type and give its count of
// type parameters, so rows 5 and 6, Subsystem and Subsystem`1, are two different classes. Method
// rows stand between the class rows and are never flagged as optional; the class rows all are,
// except InputTracking in row 39. The invokers read slots 0 and 2. If rows 0 and 1 changed places,
// clearing the descriptors would call Internal_InitializeManagedDescriptor without arguments.
const ScriptingClassTableEntry kXREntries[] = {
    {"ZolvaEngine.Experimental", "Internal_SubsystemDescriptors", "Internal_ClearManagedDescriptors", false}, // 0
    {"ZolvaEngine.Experimental", "Internal_SubsystemDescriptors", "Internal_InitializeManagedDescriptor", false}, // 1
    {"ZolvaEngine.Experimental", "Internal_SubsystemInstances", "Internal_ClearManagedInstances", false}, // 2
    {"ZolvaEngine.Experimental", "Internal_SubsystemInstances", "Internal_InitializeManagedInstance", false}, // 3
    {"ZolvaEngine.Experimental", "Internal_SubsystemInstances", "Internal_RemoveInstanceByPtr", false}, // 4
    {"ZolvaEngine.Experimental", "Subsystem", nullptr, true}, // 5
    {"ZolvaEngine.Experimental", "Subsystem`1", nullptr, true}, // 6
    {"ZolvaEngine.Experimental", "SubsystemDescriptor`1", nullptr, true}, // 7
    {"ZolvaEngine.Experimental", "SubsystemDescriptorBase", nullptr, true}, // 8
    {"ZolvaEngine.Experimental.XR", "BoundedPlane", nullptr, true}, // 9
    {"ZolvaEngine.Experimental.XR", "PlaneAlignment", nullptr, true}, // 10
    {"ZolvaEngine.Experimental.XR", "ReferencePoint", nullptr, true}, // 11
    {"ZolvaEngine.Experimental.XR", "TrackableId", nullptr, true}, // 12
    {"ZolvaEngine.Experimental.XR", "TrackableType", nullptr, true}, // 13
    {"ZolvaEngine.Experimental.XR", "TrackingState", nullptr, true}, // 14
    {"ZolvaEngine.Experimental.XR", "XRCameraSubsystem", nullptr, true}, // 15
    {"ZolvaEngine.Experimental.XR", "XRCameraSubsystem", "InvokeFrameReceivedEvent", false}, // 16
    {"ZolvaEngine.Experimental.XR", "XRCameraSubsystemDescriptor", nullptr, true}, // 17
    {"ZolvaEngine.Experimental.XR", "XRDepthSubsystem", nullptr, true}, // 18
    {"ZolvaEngine.Experimental.XR", "XRDepthSubsystem", "InvokePointCloudUpdatedEvent", false}, // 19
    {"ZolvaEngine.Experimental.XR", "XRDepthSubsystemDescriptor", nullptr, true}, // 20
    {"ZolvaEngine.Experimental.XR", "XRExampleSubsystem", nullptr, true}, // 21
    {"ZolvaEngine.Experimental.XR", "XRExampleSubsystemDescriptor", nullptr, true}, // 22
    {"ZolvaEngine.Experimental.XR", "XRInputSubsystem", nullptr, true}, // 23
    {"ZolvaEngine.Experimental.XR", "XRInputSubsystemDescriptor", nullptr, true}, // 24
    {"ZolvaEngine.Experimental.XR", "XRPlaneSubsystem", nullptr, true}, // 25
    {"ZolvaEngine.Experimental.XR", "XRPlaneSubsystem", "InvokePlaneAddedEvent", false}, // 26
    {"ZolvaEngine.Experimental.XR", "XRPlaneSubsystem", "InvokePlaneRemovedEvent", false}, // 27
    {"ZolvaEngine.Experimental.XR", "XRPlaneSubsystem", "InvokePlaneUpdatedEvent", false}, // 28
    {"ZolvaEngine.Experimental.XR", "XRPlaneSubsystemDescriptor", nullptr, true}, // 29
    {"ZolvaEngine.Experimental.XR", "XRRaycastHit", nullptr, true}, // 30
    {"ZolvaEngine.Experimental.XR", "XRRaycastSubsystem", nullptr, true}, // 31
    {"ZolvaEngine.Experimental.XR", "XRRaycastSubsystemDescriptor", nullptr, true}, // 32
    {"ZolvaEngine.Experimental.XR", "XRReferencePointSubsystem", nullptr, true}, // 33
    {"ZolvaEngine.Experimental.XR", "XRReferencePointSubsystem", "InvokeReferencePointUpdatedEvent", false}, // 34
    {"ZolvaEngine.Experimental.XR", "XRReferencePointSubsystemDescriptor", nullptr, true}, // 35
    {"ZolvaEngine.Experimental.XR", "XRSessionSubsystem", nullptr, true}, // 36
    {"ZolvaEngine.Experimental.XR", "XRSessionSubsystem", "InvokeTrackingStateChangedEvent", false}, // 37
    {"ZolvaEngine.Experimental.XR", "XRSessionSubsystemDescriptor", nullptr, true}, // 38
    {"ZolvaEngine.XR", "InputTracking", nullptr, false}, // 39
    {"ZolvaEngine.XR", "InputTracking", "InvokeTrackingEvent", false}, // 40
    {"ZolvaEngine.XR", "XRNodeState", nullptr, true}, // 41
};

}

// These lines stand outside the unnamed namespace so that the generated functions have external
// linkage and match the declarations in the header. They must stay in this file, after the arrays,
// because the arrays are visible only here and the macro takes their row count with sizeof:
// kUIEntries gives 1 and kXREntries 42, so a new row is counted without further edits. The first
// argument is pasted into the function names, so Audio produces GetAudioScriptingClasses. The
// assembly name is the only place that decides where a table's rows are looked up.
ZOLVA_MODULE_SCRIPTING_CLASS_TABLE(Animation, "ZolvaEngine.AnimationModule.dll", kAnimationEntries)
ZOLVA_MODULE_SCRIPTING_CLASS_TABLE(UI, "ZolvaEngine.UIModule.dll", kUIEntries)
ZOLVA_MODULE_SCRIPTING_CLASS_TABLE(AssetBundle, "ZolvaEngine.AssetBundleModule.dll", kAssetBundleEntries)
ZOLVA_MODULE_SCRIPTING_CLASS_TABLE(Audio, "ZolvaEngine.AudioModule.dll", kAudioEntries)
ZOLVA_MODULE_SCRIPTING_CLASS_TABLE(GameCenter, "ZolvaEngine.GameCenterModule.dll", kGameCenterEntries)
ZOLVA_MODULE_SCRIPTING_CLASS_TABLE(IMGUI, "ZolvaEngine.IMGUIModule.dll", kIMGUIEntries)
ZOLVA_MODULE_SCRIPTING_CLASS_TABLE(Physics2D, "ZolvaEngine.Physics2DModule.dll", kPhysics2DEntries)
ZOLVA_MODULE_SCRIPTING_CLASS_TABLE(TextRendering, "ZolvaEngine.TextRenderingModule.dll", kTextRenderingEntries)
ZOLVA_MODULE_SCRIPTING_CLASS_TABLE(ZolvaAnalytics, "ZolvaEngine.ZolvaAnalyticsModule.dll", kZolvaAnalyticsEntries)
ZOLVA_MODULE_SCRIPTING_CLASS_TABLE(ZolvaWebRequest, "ZolvaEngine.ZolvaWebRequestModule.dll", kZolvaWebRequestEntries)
ZOLVA_MODULE_SCRIPTING_CLASS_TABLE(XR, "ZolvaEngine.XRModule.dll", kXREntries)
