#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

ZOLVA_IMPLEMENT_CLASS(Animator, 95, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(Animator)

Animator::Animator(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_BoundOutputs(label), m_ControllerUsers(this), m_Users(this), m_Playback(label)
{
}

Animator::~Animator() = default;

void Animator::InitializeClass()
{
    REGISTER_MESSAGE_VOID(Animator, kOnDidModifyAnimatorController, OnControllerModified);
    REGISTER_MESSAGE_VOID(Animator, kOnDidModifyMotion, OnMotionModified);
    REGISTER_MESSAGE_VOID(Animator, kOnDidDeleteMotion, OnMotionModified);
}

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Avatar);
    TRANSFER(m_Controller);
    TRANSFER(m_CullingMode);
    if (transfer.IsConvertingTypeTree() && transfer.IsVersionSmallerOrEqual(2))
    {
        // Before the update mode there was only "animate in the physics step".
        bool animatePhysics = false;
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        m_UpdateMode = transfer.DidReadLastProperty() && animatePhysics ? kUpdatePhysics : kUpdateNormal;
    }
    else
        TRANSFER(m_UpdateMode);
    TRANSFER(m_ApplyRootMotion);
    TRANSFER(m_LinearVelocityBlending);
    transfer.Align();
    TRANSFER(m_HasTransformHierarchy);
    TRANSFER(m_AllowConstantClipSamplingOptimization);
    TRANSFER(m_KeepAnimatorControllerStateOnDisable);
    transfer.Align();
    if (transfer.IsReading())
    {
        if (m_CullingMode < kCullNone || m_CullingMode > kCullAll)
        {
            ErrorStringInstance(FormatString("Animator culling mode %d is unknown; the Animator always animates", (int)m_CullingMode), GetInstanceID());
            m_CullingMode = kCullNone;
        }
        if (m_UpdateMode < kUpdateNormal || m_UpdateMode > kUpdateUnscaledTime)
        {
            ErrorStringInstance(FormatString("Animator update mode %d is unknown; the Animator updates with the frame", (int)m_UpdateMode), GetInstanceID());
            m_UpdateMode = kUpdateNormal;
        }
    }
}

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = kCullNone;
    m_UpdateMode = kUpdateNormal;
    m_ApplyRootMotion = false;
    m_HasTransformHierarchy = true;
    m_KeepAnimatorControllerStateOnDisable = false;
}

void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    LinkController();
    Rebuild();
}

void Animator::LinkController()
{
    m_ControllerUsers.Clear();
    if (RuntimeAnimatorController* controller = m_Controller.Get())
        m_ControllerUsers.AddUser(controller->GetUserList());
}

void Animator::Rebuild()
{
    if ((m_GuardFlags & kGuardWritingValues) != 0)
        return;
    // The curve and avatar binding is not built yet; a rebuild starts a new binding version.
    ++m_BindingVersion;
}

bool Animator::ReleaseBindings()
{
    if ((m_GuardFlags & kGuardWritingValues) != 0)
        return false;
    m_AvatarData = AnimatorAvatarData();
    m_ControllerBindings = AnimatorControllerBindings();
    return true;
}

void Animator::SetUpdateMode(std::int32_t mode)
{
    m_UpdateMode = mode >= kUpdateNormal && mode <= kUpdateUnscaledTime ? mode : kUpdateNormal;
    ApplyUpdateModeToGraph();
}

void Animator::SetController(RuntimeAnimatorController* controller)
{
    if (m_Controller.Get() == controller)
        return;
    m_Controller = controller;
    LinkController();
    ReleaseBindings();
    DestroyControllerPlayable();
    if (IsAddedToManager())
        CreateControllerPlayable();
}

void Animator::OnControllerModified()
{
    ReleaseBindings();
    DestroyControllerPlayable();
    if (IsAddedToManager())
        CreateControllerPlayable();
}

void Animator::OnMotionModified()
{
    ReleaseBindings();
    MessageData data;
    m_Users.SendMessage(kOnDidDeleteMotion, data);
}

void Animator::CreateGraph()
{
    if (m_Graph != nullptr)
        return;
    const GameObject* owner = GetGameObject();
    const std::string name = std::string(owner != nullptr ? owner->GetName() : "") + ".Animator";
    m_Graph = ::CreateGraph(name.c_str());
    m_Output = CreateAnimationPlayableOutput(*m_Graph);
    m_Output->SetTarget(this);
    ApplyUpdateModeToGraph();
}

void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = m_Controller.Get();
    if (m_Graph == nullptr || m_ControllerPlayable != nullptr || controller == nullptr)
        return;
    m_ControllerPlayable = CreateAnimatorControllerPlayable(*m_Graph, controller);
    m_Output->SetSourcePlayable(m_ControllerPlayable);
}

void Animator::DestroyControllerPlayable()
{
    if (m_ControllerPlayable == nullptr)
        return;
    if (m_Output != nullptr && m_Output->GetSourcePlayable() == m_ControllerPlayable)
        m_Output->SetSourcePlayable(nullptr);
    if (m_Graph != nullptr)
        DestroySubgraph(*m_Graph, GetHandle(*m_ControllerPlayable));
    m_ControllerPlayable = nullptr;
}

void Animator::OnBecameActive()
{
    if (!IsAddedToManager())
        return;
    CreateGraph();
    CreateControllerPlayable();
    if (IsWorldPlaying())
        Play(*m_Graph);
}

void Animator::OnBecameInactive()
{
    if (m_Graph != nullptr)
        Stop(*m_Graph);
    ReleaseBindings();
    // A kept controller playable resumes its state machines where they were.
    if (!m_KeepAnimatorControllerStateOnDisable)
        DestroyControllerPlayable();
}

void Animator::ApplyUpdateModeToGraph()
{
    if (m_Graph != nullptr)
        SetUpdatePhase(*m_Graph, m_UpdateMode == kUpdatePhysics ? 0 : 3);
}

void Animator::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    ReleaseBindings();
}

void Animator::MainThreadCleanup()
{
    ReleaseBindings();
    if (m_Graph != nullptr)
    {
        DestroyControllerPlayable();
        m_Output->SetSourcePlayable(nullptr);
        m_Output->SetTarget(nullptr);
        DestroyGraphNow(*m_Graph);
        m_Graph = nullptr;
        m_Output = nullptr;
    }
    m_Users.Clear();
    m_ControllerUsers.Clear();
    // Outputs of other graphs lose their target.
    const dynamic_array<AnimationPlayableOutput*> outputs = m_BoundOutputs;
    for (AnimationPlayableOutput* output : outputs)
        output->SetTarget(nullptr);
    m_BoundOutputs.clear();
    Super::MainThreadCleanup();
}

void Animator::AddBoundOutput(AnimationPlayableOutput& output)
{
    if (std::find(m_BoundOutputs.begin(), m_BoundOutputs.end(), &output) != m_BoundOutputs.end())
        return;
    // The Animator's own output stays first.
    if (&output == m_Output)
        m_BoundOutputs.insert(m_BoundOutputs.begin(), &output);
    else
        m_BoundOutputs.push_back(&output);
    ++m_BindingVersion;
}

void Animator::RemoveBoundOutput(AnimationPlayableOutput& output)
{
    const auto found = std::find(m_BoundOutputs.begin(), m_BoundOutputs.end(), &output);
    if (found != m_BoundOutputs.end())
        m_BoundOutputs.erase(found);
    ++m_BindingVersion;
}

void Animator::OnOutputSourceChanged(AnimationPlayableOutput&, Playable*, int)
{
    ++m_BindingVersion;
}
