#pragma once

// The Animator component: plays a RuntimeAnimatorController (or an override of one) on the
// hierarchy under its game object, optionally through an Avatar. It owns a playable graph named
// "<game object>.Animator" whose output "AnimatorOuput" targets it and whose source is the
// controller's playable; outputs of other graphs may target it too.
//
// Here: the stored fields and their form, reset, the graph, output and controller playable kept
// over enable and disable, the bound-output list, the controller playables reached through the
// bound outputs, the binding record handed to them, the avatar root search and the re-entrancy
// guards; the avatar records and curve bindings (AnimatorBinding.cpp) and the write-back of an
// evaluated frame (AnimatorWriteBack.cpp). The frame update that drives them lives apart.

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AnimatorBoundProperties.h"
#include "Runtime/Animation/Director/AnimatorBindingInfo.h"
#include "Runtime/Animation/Movara/MovaraMath.h"
#include "Runtime/Animation/MovaraAllocator.h"
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Director/Core/AnimationPlayableOutput.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Misc/UserList.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>

class AnimationClip;
class AnimationPlayable;
class AnimatorControllerPlayable;
namespace movara { namespace animation { struct AvatarConstant; struct SkeletonMatrixPose; } }
class PlayableGraph;
struct AnimatorStateInfo;
struct AnimatorUpdateRecord;
class Renderer;
class Transform;

// The first animation playable feeding an output: from the output's source, playables of another
// output kind are looked through at the current port (the output's port, then each input's own
// source port). Null for a stale source, a port outside the inputs or an empty input.
AnimationPlayable* FindFirstAnimationPlayable(const PlayableOutput& output);
AnimationPlayable* FindFirstAnimationPlayable(Playable* source, int sourcePort);

// The avatar root under root: the transform (root or a descendant, depth first, parents before
// children) under which the most skeleton nodes are found by path (hierarchy mode) or whose
// direct children carry the most skeleton names (optimized mode); the earliest wins ties. Root
// itself when nothing scores.
Transform* SearchAvatarRoot(Transform& root, const movara::animation::AvatarConstant& constant, bool hierarchyMode);

// The avatar's run-time records for playback (filled by the avatar binding).
struct AnimatorAvatarData
{
    void* m_AvatarConstant = nullptr;
    void* m_AvatarInput = nullptr;
    void* m_AvatarOutput = nullptr;
    void* m_AvatarMemory = nullptr;
    void* m_AvatarWorkspace = nullptr;
    // The SkeletonBinding of the avatar's nodes to transforms.
    void* m_TransformBindings = nullptr;
    bool m_Generated = false;
    bool m_Ready = false;
};

struct CurveBindings;
struct SkeletonBinding;
struct AnimationSetBindings;
// The clips' curves bound to the hierarchy (layout, defaults, root value indices), and the
// avatar's skeleton nodes bound to transforms.
using AnimatorGenericBindings = CurveBindings;
using AvatarTransformBindings = SkeletonBinding;
typedef void (*AnimatorClipSetDeleter)(AnimationSetBindings* set, movara::memory::RuntimeBaseAllocator& allocator);

// The generic bindings of the animated clips and the clip set they were made from.
struct AnimatorControllerBindings
{
    AnimatorGenericBindings* m_Bindings = nullptr;
    // The controller's own set (shared, no deleter) or one the Animator built (deleter set).
    MemLabelId m_ClipSetLabel = kMemAnimation;
    AnimatorClipSetDeleter m_ClipSetDeleter = nullptr;
    AnimationSetBindings* m_ClipSet = nullptr;
    // The record the playables read: layout, defaults and one entry per layout value.
    AnimatorGenericBindingRecord m_Record;
    AnimatorValueBinding* m_ValueBindings = nullptr;
    bool m_HasRootMotion = false;
    bool m_Ready = false;
};

class Animator : public Behaviour, public AnimationOutputTarget
{
    ZOLVA_DECLARE_CLASS(Animator, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum CullingMode : std::int32_t { kCullNone = 0, kCullTransforms = 1, kCullAll = 2 };
    enum UpdateMode : std::int32_t { kUpdateNormal = 0, kUpdatePhysics = 1, kUpdateUnscaledTime = 2 };
    enum GuardFlags : std::uint32_t
    {
        kGuardRootMotionPass = 0x2,
        kGuardIKPass = 0x4,
        kGuardEventDispatch = 0x8,
        kGuardWritingValues = 0x10,     // releases and rebuilds are refused while set
        kGuardSamplingInPlace = 0x20,
        kGuardRebuildAll = 0x40,
    };

    Animator(MemLabelId label, ObjectCreationMode mode);
    ~Animator() override;
    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Deactivate(int deactivateMode) override;

    // Rebuilds the bindings unless values are being written.
    void Rebuild();
    // Drops the bindings unless values are being written; false when refused.
    bool ReleaseBindings();

    // The animation output interface.
    int GetUpdateMode() const override { return m_UpdateMode; }
    void AddBoundOutput(AnimationPlayableOutput& output) override { BindOutput(&output); }
    void RemoveBoundOutput(AnimationPlayableOutput& output) override { UnbindOutput(&output); }
    // An output that targets this Animator: first when it plays the controller playable.
    void BindOutput(AnimationPlayableOutput* output);
    // Forgets the output; when it played the controller playable the pointer is dropped (the
    // playable stays in its graph).
    void UnbindOutput(AnimationPlayableOutput* output);
    void OnOutputSourceChanged(AnimationPlayableOutput& output, Playable* source, int port) override;
    bool HasBoundPlayables() const { return !m_BoundOutputs.empty(); }

    void SetUpdateMode(std::int32_t mode);
    std::int32_t GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(std::int32_t mode);
    RuntimeAnimatorController* GetController() const { return m_Controller.Get(); }
    void SetController(RuntimeAnimatorController* controller);
    const PPtr<Avatar>& GetAvatar() const { return m_Avatar; }
    void SetAvatar(Avatar* avatar);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool value) { m_ApplyRootMotion = value; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool value) { m_LinearVelocityBlending = value; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool value) { m_HasTransformHierarchy = value; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool value) { m_AllowConstantClipSamplingOptimization = value; }
    bool GetKeepAnimatorControllerStateOnDisable() const { return m_KeepAnimatorControllerStateOnDisable; }
    void SetKeepAnimatorControllerStateOnDisable(bool value) { m_KeepAnimatorControllerStateOnDisable = value; }
    float GetSpeed() const { return m_Speed; }
    std::uint32_t GetGuardFlags() const { return m_GuardFlags; }
    void SetGuardFlag(std::uint32_t flag, bool set) { m_GuardFlags = set ? (m_GuardFlags | flag) : (m_GuardFlags & ~flag); }
    int GetBindingVersion() const { return int(m_BindingVersion); }
    // The version after current: a result of 0 or 1 (both mean "nothing bound") becomes 2.
    static std::uint32_t NextBindingVersion(std::uint32_t current);
    // A new binding version; the record carries it only while generic bindings exist.
    void RefreshBindingInfo();
    const AnimatorBindingInfo& GetBindingInfo() const { return m_BindingInfo; }

    // Takes the avatar's constant (linking its user list) and builds the main avatar records;
    // false when nothing could be bound (no avatar and no transform hierarchy).
    bool BindAvatar();
    bool IsAvatarReady() const { return m_AvatarData.m_Ready; }
    const AnimatorAvatarData& GetAvatarData() const { return m_AvatarData; }
    // Binds the avatar first when its records are not ready; null when none could be bound.
    const movara::animation::AvatarConstant* GetAvatarConstant();
    // World position, rotation and lossy scale of a transform, as the transform system composes them.
    static void ComputeWorldTRS(Transform& transform, movara::math::xform& world);

    // ---- binding (AnimatorBinding.cpp) ----
    // Releases, then binds the avatar, the graph and controller playable, the clips' curves and
    // the playables; nothing while values are written or the game object is inactive.
    void RebuildBindings();
    // Binds the clips of every bound output's tree (the controller's own clip set when only the
    // Animator's output is bound) and fills the binding record.
    void BindController();
    // Every bound tree's playables release and allocate their bindings against the record.
    void InitializePlayables();
    // Renderers driven through material-property curves; released (their custom property
    // sheets dropped) on deactivation.
    void CollectAnimatedRenderers();
    void ReleaseAnimatedRenderers();
    // Writes the bound properties' and transforms' default values back.
    void RestoreDefaultValues();
    void ReleaseClipBindings();
    // Binds when not bound and hands the speed to the controller playable; whether bound.
    bool EnsureReady();
    bool IsBound() const { return m_AvatarData.m_Ready && m_ControllerBindings.m_Bindings != nullptr; }
    const AnimatorControllerBindings& GetControllerBindings() const { return m_ControllerBindings; }
    AnimatorBoundPropertyCache& GetBoundProperties() { return m_BoundProperties; }
    const dynamic_array<PPtr<AnimationClip> >& GetAnimationClips() const { return m_AnimationClips; }
    const dynamic_array<InstanceID>& GetAnimatedRenderers() const { return m_AnimatedRenderers; }
    size_t GetClipUserCount() const { return m_ClipUsers.GetCount(); }
    // The change interest every transform write of this Animator adds (the physics-step mode's).
    std::uint64_t GetTransformChangeInterest() const;

    // ---- write-back (AnimatorWriteBack.cpp) ----
    // Writes the evaluated skeleton pose and transform curves to the hierarchy when a write is
    // pending (the avatar workspace's flag, which it clears).
    void WriteSkeleton(std::uint64_t changeInterest);

    // The cached avatar root, searched again when the cache does not resolve.
    Transform* FindAvatarRoot();
    // Gathers the controller playables of every bound output's tree; the IK pass count only grows.
    void CollectControllerPlayables();
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    int GetIKPassCount() const { return m_IKPassCount; }

    // Parameter result codes beyond the controller playable's: no output bound at all.
    enum { kParameterNoBoundOutput = 64 };
    // The parameter ID of a name: the CRC-32 of its bytes; 0 for null.
    static std::uint32_t ParameterID(const char* name);
    // 64 without bound outputs, 0 when none reaches a controller playable, else every
    // controller playable's code OR-ed in list order.
    int SetTriggerByID(std::uint32_t id);
    int ResetTriggerByID(std::uint32_t id);
    // The first controller playable's answer; false without one.
    bool GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const;
    // Logs the message of a single failure code (curve-driven, missing, wrong type); other codes
    // and combinations say nothing.
    static void ReportParameterError(int code, const char* name);
    // What the script natives do with a name: the trigger set (or reset) by its ID and any
    // single failure logged with the name; returns the code.
    int SetTriggerByName(const char* name);
    int ResetTriggerByName(const char* name);
    // A float parameter on every controller playable, by the same codes as the triggers; a NaN
    // or infinite value is refused (logged, code 0) so that no blend weight becomes undefined.
    int SetFloatByID(std::uint32_t id, float value);
    int SetFloatByName(const char* name, float value);
    bool GetHasStateMachineBehaviours() const { return m_HasStateMachineBehaviours; }

    PlayableGraph* GetGraph() const { return m_Graph; }
    AnimationPlayableOutput* GetOutput() const { return m_Output; }
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    const dynamic_array<AnimationPlayableOutput*>& GetBoundOutputs() const { return m_BoundOutputs; }
    AvatarPlayback& GetPlayback() { return m_Playback; }

protected:
    // Active and enabled: the graph, its output and the controller playable exist.
    void AddToManager() override { OnBecameActive(); }
    void RemoveFromManager() override { OnBecameInactive(); }

private:
    void OnBecameActive();
    void OnBecameInactive();
    void ApplyUpdateModeToGraph();
    void CreateGraph();
    void CreateControllerPlayable();
    void DestroyControllerPlayable();
    void OnControllerModified();
    void OnMotionModified();
    void LinkController();
    void LinkAvatar();
    bool BindAvatarData(const movara::animation::AvatarConstant* constant, AnimatorAvatarData& data, bool sampling);
    void FreeAvatarData(AnimatorAvatarData& data);
    void OnAvatarModified();

    dynamic_array<AnimationPlayableOutput*> m_BoundOutputs;
    bool m_InView = false;
    std::int32_t m_CullingMode = kCullNone;
    std::int32_t m_UpdateMode = kUpdateNormal;
    std::uint32_t m_GuardFlags = 0;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    AnimatorAvatarData m_AvatarData;
    AnimatorControllerBindings m_ControllerBindings;
    float m_MatchStartTime = -1.0f;
    std::int32_t m_MatchStateID = -1;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    float m_Speed = 1.0f;
    bool m_FireEvents = true;
    bool m_KeepAnimatorControllerStateOnDisable = false;
    bool m_HasStateMachineBehaviours = false;
    UserList m_ControllerUsers;
    UserList m_Users;
    AvatarPlayback m_Playback;
    std::int32_t m_RecorderMode = 0;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    std::uint32_t m_BindingVersion = 1;
    AnimatorBindingInfo m_BindingInfo;
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables;
    int m_IKPassCount = 0;
    InstanceID m_AvatarRootID = kInstanceIDNone;
    UserList m_AvatarUser;
    movara::memory::HeapAllocator m_AvatarAllocator;
    PlayableGraph* m_Graph = nullptr;
    AnimationPlayableOutput* m_Output = nullptr;
    AnimatorBoundPropertyCache m_BoundProperties;
    dynamic_array<PPtr<AnimationClip> > m_AnimationClips;
    UserList m_ClipUsers;
    dynamic_array<InstanceID> m_AnimatedRenderers;

    // ---- skinning pose, recording and playback (AnimatorSkinning.cpp, AnimatorRecording.cpp) ----
public:
    JobFence& GetWriteFence() { return m_WriteFence; }
    // The bound avatar constant, else the avatar's own.
    const movara::animation::AvatarConstant* GetSkinningAvatarConstant() const;
    // Global node matrices for skin matrices (null without an avatar pose). After this frame's
    // write the avatar output's own (owned false); before it a temporary pose (owned true) the
    // caller frees with FreeSkinningPose. rootRotation: the root node's global rotation.
    const movara::animation::SkeletonMatrixPose* GetSkinningPose(std::int32_t rootNode, movara::math::float4& rootRotation, bool& owned);
    static void FreeSkinningPose(const movara::animation::SkeletonMatrixPose* pose);

    enum RecorderMode : std::int32_t { kRecorderOff = 0, kRecorderPlayback = 1, kRecorderRecord = 2 };
    std::int32_t GetRecorderMode() const { return m_RecorderMode; }
    void SetRecorderMode(std::int32_t mode) { m_RecorderMode = mode; }
    void SetSpeed(float speed) { m_Speed = speed; }
    // Mode 1, or recording played backwards.
    bool IsPlayingBack() const { return m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f); }
    void SetDeltaTime(float dt);
    void ReplayController(float dt);
    void RecordFrame(float dt);
    void PlaybackSeek(float t);
    void DetachMemories();
    float GetRecorderTime() const { return m_RecorderTime; }
    float GetRecorderDeltaTime() const { return m_RecorderDeltaTime; }
    std::uint32_t GetAvatarExternalMemorySize() const { return m_AvatarExternalMemorySize; }
    AnimatorAvatarData& GetAvatarDataForRecording() { return m_AvatarData; }

    // Poses the hierarchy as the (non-legacy) clip describes it at time t through the sampling
    // set of bindings; false when the Animator declines (legacy clip, no controller, sampling
    // bindings not ready) and the caller samples the clip's legacy curves.
    bool SampleClip(AnimationClip& clip, float t);
    const AnimatorAvatarData& GetSampleAvatarData() const { return m_SampleAvatarData; }

private:
    void FreeSamplingSet();

    AnimatorAvatarData m_SampleAvatarData;
    AnimatorControllerBindings m_SampleControllerBindings;
    JobFence m_WriteFence;
    float m_RecorderDeltaTime = 0.0f;
    float m_RecorderTime = 0.0f;
    // Bytes of the avatar memory when it is one block of its own (0: a tree of allocations).
    std::uint32_t m_AvatarExternalMemorySize = 0;
    movara::memory::HeapAllocator m_ClipSetAllocator;

    // ---- frame update and culling (AnimatorUpdate.cpp) ----
public:
    // The director's two animation phase callbacks, for every output of the phase at once.
    static void PrepareCallback(PlayableOutput* const* outputs, size_t count, int phase);
    static void WriteCallback(PlayableOutput* const* outputs, size_t count, int phase);
    static void UpdateOutputs(PlayableOutput* const* outputs, size_t count, bool prepare, bool write, bool force);
    // One record per Animator taking part; an Animator with several outputs gets one record with
    // its own controller playable first. ikList (write only) gets the human Animators.
    static void CollectUpdateRecords(PlayableOutput* const* outputs, size_t count, dynamic_array<AnimatorUpdateRecord>& list,
        dynamic_array<AnimatorUpdateRecord>* ikList, bool prepare, bool force);
    // The state-machine behaviours' messages of the bits in mask; whether some behaviour ran.
    bool SendStateMachineCallbacks(std::uint32_t mask);
    void SendAnimatorIK(int layer);
    void WriteValues(float dt, float ut);
    // Bound for the frame update: the avatar records exist (binding them when they do not).
    bool EnsureBoundForUpdate();
    bool IsBoundForUpdate() const { return m_AvatarData.m_Ready; }
    // Run by the write-group jobs: the pending skeleton write of this frame, once.
    void WriteSkeletonGroupEntry(std::uint64_t changeInterest);

    void RegisterCullingRenderers();
    void UnregisterCullingRenderers();
    static void OnRendererEvent(void* userData, Object* sender, int eventCode);
    void SetInView(bool value);
    void ApplyCullingToOutputs();
    bool IsInView() const { return m_InView; }
    const dynamic_array<InstanceID>& GetCullingRenderers() const { return m_CullingRenderers; }

    // ---- evaluation passes and root motion (AnimatorEvaluation.cpp) ----
    enum EvaluationPass { kPassRootMotion = 0, kPassPose = 1 };
    void PrepareJob(AnimatorUpdateRecord& record);
    void EvaluateJob(AnimatorUpdateRecord& record);
    void EvaluateOutputs(AnimatorUpdateRecord& record, EvaluationPass pass);
    void ApplyRootMotion(AnimatorUpdateRecord& record);
    void ApplyBuiltinRootMotion();
    // Target matching of the matched part (0 root, 1 body, 2-5 goals) onto a world position and
    // rotation, starting at normalized time startTime of the state stateID, done at targetTime.
    void MatchTarget(const movara::math::float3& position, const movara::math::float4& rotation, std::int32_t target,
        const movara::math::float3& positionWeight, float rotationWeight, float startTime, float targetTime, std::int32_t stateID);
    // Fraction of the remaining correction applied this frame (1 once the match must end).
    static float ComputeMatchFraction(bool ending, float normalizedTime, float length, float dt, float targetTime);
    // The world velocities the prepare job leaves for ApplyRootMotion (also for drivers that
    // move the Animator without a root-motion pass).
    void SetFrameMotion(const movara::math::float3& velocity, const movara::math::float3& angularVelocity);
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }
    float GetMatchStartTime() const { return m_MatchStartTime; }

    const movara::math::float3& GetDeltaPosition() const { return m_DeltaPosition; }
    const movara::math::float4& GetDeltaRotation() const { return m_DeltaRotation; }
    const movara::math::float3& GetVelocity() const { return m_Velocity; }
    const movara::math::float3& GetAngularVelocity() const { return m_AngularVelocity; }
    const movara::math::float3& GetPivotPosition() const { return m_PivotPosition; }
    const movara::math::float3& GetTargetPosition() const { return m_TargetPosition; }
    const movara::math::float4& GetTargetRotation() const { return m_TargetRotation; }

private:
    void ApplyTargetMatching(AnimatorUpdateRecord& record, float humanScale);
    // With the player verbose, after the frame's writes: layer 0's current state and normalized
    // time, and for a humanoid each driven bone's local position and rotation.
    void LogVerboseFrame() const;
    // Whether a culling renderer other than `excluded` is in view.
    bool SomeCullingRendererInView(const Object* excluded = nullptr) const;

    dynamic_array<InstanceID> m_CullingRenderers;
    movara::math::float3 m_DeltaPosition = movara::math::MakeFloat3(0.0f, 0.0f, 0.0f);
    movara::math::float4 m_DeltaRotation = movara::math::QuatIdentity();
    movara::math::float3 m_Velocity = movara::math::MakeFloat3(0.0f, 0.0f, 0.0f);
    movara::math::float3 m_AngularVelocity = movara::math::MakeFloat3(0.0f, 0.0f, 0.0f);
    movara::math::float3 m_PivotPosition = movara::math::MakeFloat3(0.0f, 0.0f, 0.0f);
    movara::math::float3 m_TargetPosition = movara::math::MakeFloat3(0.0f, 0.0f, 0.0f);
    movara::math::float4 m_TargetRotation = movara::math::QuatIdentity();
    movara::math::float3 m_MatchTargetPosition = movara::math::MakeFloat3(0.0f, 0.0f, 0.0f);
    movara::math::float4 m_MatchTargetRotation = movara::math::QuatIdentity();
    movara::math::float3 m_MatchPositionWeight = movara::math::MakeFloat3(0.0f, 0.0f, 0.0f);
    float m_MatchRotationWeight = 0.0f;
    bool m_MatchActive = false;
};


