#pragma once

// The two abstract asset bases of the animation system. A Motion is anything an animator state or
// a legacy animation state can play (here only AnimationClip); a RuntimeAnimatorController is what
// an animator plays. Both exist mostly to propagate changes: each keeps a user list, and a motion
// or controller that changes or goes away tells every linked user, which rebuilds what it derived.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/UserList.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    struct ControllerConstant;
}
}
struct AnimationSetBindings;
struct AnimationClipOverrideMap;

class Motion : public NamedObject
{
    ZOLVA_DECLARE_CLASS(Motion, NamedObject)
public:
    Motion(MemLabelId label, ObjectCreationMode mode);
    ~Motion() override;

    // Forgets every user; the users' lists forget the motion.
    void MainThreadCleanup() override;

    virtual float GetAverageDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLooping() = 0;
    // Instance ids of the clips this motion plays.
    virtual dynamic_array<InstanceID> GetAnimationClips() const = 0;
    virtual bool IsLegacy() = 0;
    // Links the user's list and the motion's list both ways.
    virtual void AddUser(UserList& user);

    // Announces the message to every user, last linked first.
    void NotifyUsers(const MessageIdentifier& message);
    UserList& GetUserList() { return m_Users; }
    const UserList& GetUserList() const { return m_Users; }

protected:
    UserList m_Users;
};

class RuntimeAnimatorController : public NamedObject
{
    ZOLVA_DECLARE_CLASS(RuntimeAnimatorController, NamedObject)
public:
    RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;

    // Tells the users first, then drops the links in both directions, so that no motion or user
    // keeps a link to a destroyed controller.
    void MainThreadCleanup() override;

    // The controller interface. The base plays nothing: concrete controllers answer these; the
    // base answers none, empty or false so that a controller without content stays harmless.
    virtual const movara::animation::ControllerConstant* GetControllerConstant(bool forceBuild);
    virtual const AnimationSetBindings* GetAnimationSetBindings();
    virtual dynamic_array<InstanceID> GetAnimationClips() const;
    virtual core::string GetStringFromID(std::uint32_t id) const;
    virtual dynamic_array<InstanceID> GetBehaviours() const;
    virtual dynamic_array<InstanceID> FindBehaviours(std::uint32_t stateKey, std::int32_t layerIndex) const;
    virtual bool IsControllerThreadSafe() const;
    // The clip-override record of an override controller; none for the base.
    virtual const AnimationClipOverrideMap* GetOverrideClips() const;
    // Replaces every dependency link with one link per motion id that resolves to a motion.
    virtual void RebuildDependencies();
    // Instance ids of the motions the controller uses; the base uses none.
    virtual dynamic_array<InstanceID> CollectMotionIds() const;

    // The same operations under the names the animator's code uses.
    const AnimationClipOverrideMap* GetClipMap() const { return GetOverrideClips(); }
    void RefreshDependencies() { RebuildDependencies(); }
    dynamic_array<InstanceID> GetReferencedClips() const { return CollectMotionIds(); }

    // Announces the message to every user (animators, override controllers).
    void NotifyUsers(const MessageIdentifier& message);
    UserList& GetUserList() { return m_Users; }
    const UserList& GetUserList() const { return m_Users; }
    const UserList& GetDependencyList() const { return m_Dependencies; }

protected:
    UserList m_Users;
    UserList m_Dependencies;
};
