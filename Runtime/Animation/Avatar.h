#pragma once

// The asset that carries a character's skeleton and, for humanoids, its human description as a
// Movara avatar constant. The constant and every array inside it live in the avatar's own chained
// allocator; animators that take the constant join the avatar's user list and hear
// "OnDidModifyAvatar" whenever it may have changed (after each load and before destruction).

#include "Runtime/Animation/Movara/AvatarConstant.h"
#include "Runtime/Animation/MovaraAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Misc/UserList.h"

#include <cstdint>
#include <map>

class Avatar : public NamedObject
{
    ZOLVA_DECLARE_CLASS(Avatar, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::map<std::uint32_t, core::string> TOSMap;

    // Blocks of the avatar's allocator, and the slack allowed between a stored blob size and the
    // bytes its stored form takes (the blob pads three-float values and holds offsets).
    static constexpr std::uint64_t kAvatarBlockSize = 4096;
    static constexpr std::uint64_t kAvatarSizeSlack = 4096;

    Avatar(MemLabelId label, ObjectCreationMode mode);
    ~Avatar() override;

    // Tells the users before the constant goes.
    void MainThreadCleanup() override;
    // Tells the users, whatever the mode.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Rebuilds the human skeleton index array when its count is out of step with the human
    // skeleton; a current count is trusted without looking at the entries.
    void CheckConsistency() override;

    // Null for an avatar that was never read or given a constant.
    const movara::animation::AvatarConstant* GetAvatarConstant() const { return m_Avatar; }
    movara::animation::AvatarConstant* GetAvatarConstant() { return m_Avatar; }
    // A constant with a human whose skeleton has nodes.
    bool IsHuman() const;

    // Node-path strings by their CRC.
    const TOSMap& GetTOS() const { return m_TOS; }
    TOSMap& GetTOS() { return m_TOS; }
    std::uint32_t GetAvatarSize() const { return m_AvatarSize; }

    // For avatars built in code: the constant must come from GetAllocator(); the users are told.
    void SetAvatarConstant(movara::animation::AvatarConstant* constant, std::uint32_t size);
    movara::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }

    // Links the user's list and the avatar's list both ways.
    void AddUser(UserList& user) { m_Users.AddUser(user); }
    UserList& GetUserList() { return m_Users; }
    // "OnDidModifyAvatar" to every user, the most recently added first.
    void NotifyUsers();

private:
    movara::memory::ChainedAllocator m_Allocator;
    movara::animation::AvatarConstant* m_Avatar;
    TOSMap m_TOS;
    std::uint32_t m_AvatarSize;
    UserList m_Users;
};
