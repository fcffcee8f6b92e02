/*
 * Keeps the links between animation assets and whatever uses them, and sends change messages along
 * those links. RebuildDependencies turns the ids from CollectMotionIds into links by handing
 * m_Dependencies to each motion's AddUser, while m_Users carries a controller's own messages on to
 * its users. Both cleanups drop their links before the base class cleanup runs. The controller
 * getters are empty defaults that derived classes override.
 */
#include "Runtime/Animation/Motion.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"

ZOLVA_IMPLEMENT_CLASS(Motion, 207, kClassAbstract)
ZOLVA_IMPLEMENT_CLASS(RuntimeAnimatorController, 93, kClassAbstract)

Motion::Motion(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_Users(this)
{
}

Motion::~Motion() = default;

void Motion::MainThreadCleanup()
{
    m_Users.Clear();
    Super::MainThreadCleanup();
}

void Motion::AddUser(UserList& user)
{
    m_Users.AddUser(user);
}

void Motion::NotifyUsers(const MessageIdentifier& message)
{
    // Left as constructed, so receivers have just the message identifier to go on.
    MessageData data;
    m_Users.SendMessage(message, data);
}

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Users(this), m_Dependencies(this)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController() = default;

void RuntimeAnimatorController::MainThreadCleanup()
{
    // Has to come before m_Users.Clear(): the message travels through that list, and an emptied
    // list would reach nobody.
    NotifyUsers(kOnDidModifyAnimatorController);
    m_Dependencies.Clear();
    m_Users.Clear();
    Super::MainThreadCleanup();
}

const movara::animation::ControllerConstant* RuntimeAnimatorController::GetControllerConstant(bool)
{
    return nullptr;
}

const AnimationSetBindings* RuntimeAnimatorController::GetAnimationSetBindings()
{
    return nullptr;
}

dynamic_array<InstanceID> RuntimeAnimatorController::GetAnimationClips() const
{
    return dynamic_array<InstanceID>(kMemDynamicArray);
}

core::string RuntimeAnimatorController::GetStringFromID(std::uint32_t) const
{
    return core::string();
}

dynamic_array<InstanceID> RuntimeAnimatorController::GetBehaviours() const
{
    return dynamic_array<InstanceID>(kMemDynamicArray);
}

dynamic_array<InstanceID> RuntimeAnimatorController::FindBehaviours(std::uint32_t, std::int32_t) const
{
    return dynamic_array<InstanceID>(kMemDynamicArray);
}

bool RuntimeAnimatorController::IsControllerThreadSafe() const
{
    return false;
}

const AnimationClipOverrideMap* RuntimeAnimatorController::GetOverrideClips() const
{
    return nullptr;
}

dynamic_array<InstanceID> RuntimeAnimatorController::CollectMotionIds() const
{
    return dynamic_array<InstanceID>(kMemDynamicArray);
}

void RuntimeAnimatorController::RebuildDependencies()
{
    const dynamic_array<InstanceID> ids = CollectMotionIds();
    // Dropping the old links first makes a repeated rebuild replace them instead of adding to
    // them.
    m_Dependencies.Clear();
    // An upper bound: none-ids and ids that resolve to no motion are skipped below, so three ids
    // may end up as one link.
    m_Dependencies.Reserve(ids.size());
    for (InstanceID id : ids)
    {
        if (id == kInstanceIDNone)
            continue;
        // Loads the motion when it is not in memory yet; anything that is not a motion is skipped.
        Motion* motion = PPtr<Motion>(id).Get();
        if (motion != nullptr)
            motion->AddUser(m_Dependencies);
    }
}

void RuntimeAnimatorController::NotifyUsers(const MessageIdentifier& message)
{
    MessageData data;
    m_Users.SendMessage(message, data);
}
