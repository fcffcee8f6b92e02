/*
 * Serializes an avatar's skeleton constant and tells registered users when it may have changed.
 * Transfer builds the constant inside the avatar's own block allocator and fills it in place, so
 * the memory is released in bulk, not piece by piece. CheckConsistency then repairs the
 * human-to-avatar bone index of whatever constant is present, drawing on the same allocator.
 * Loading, replacing the constant and main-thread cleanup all end in the same message to users,
 * who must not keep pointers into the constant past the avatar's life.
 */
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/Animation/Movara/MovaraTransfer.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/OrderedMapTransfer.h"

#include <cstring>
#include <new>
#include <type_traits>

ZOLVA_IMPLEMENT_CLASS(Avatar, 90, kClassNoFlags)

namespace
{
    std::uint32_t AvatarSkeletonNodes(const movara::animation::OffsetPtr<movara::animation::Skeleton>& skeleton)
    {
        return skeleton.IsNull() ? 0 : skeleton->m_Count;
    }

    movara::animation::AvatarConstant* NewDefaultAvatarConstant(movara::memory::RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(movara::animation::AvatarConstant), 16);
        return memory != nullptr ? new (memory) movara::animation::AvatarConstant() : nullptr;
    }

    // A stored size far beyond the data that follows it would reserve memory the data cannot fill.
    template<class TransferFunction>
    bool AvatarSizeFits(TransferFunction& transfer, std::uint32_t size)
    {
        // Both sides are 64-bit, so doubling cannot wrap for realistic sizes. With 100 bytes left,
        // a size up to 200 plus the slack passes.
        const std::uint64_t left = transfer.GetCachedReader().GetBytesLeft();
        return std::uint64_t(size) <= 2 * left + Avatar::kAvatarSizeSlack;
    }
}

Avatar::Avatar(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Allocator(kAvatarBlockSize, label)
    , m_Avatar(nullptr)
    , m_AvatarSize(0)
    , m_Users(this)
{
}

Avatar::~Avatar()
{
    m_TOS.clear();
    // The constant lives in the allocator's blocks and has no destructor of its own.
    m_Avatar = nullptr;
    m_Allocator.Reset();
}

void Avatar::NotifyUsers()
{
    MessageData data;
    m_Users.SendMessage(kOnDidModifyAvatar, data);
}

void Avatar::MainThreadCleanup()
{
    // Users are told before the list is cleared; afterwards the message would reach nobody.
    NotifyUsers();
    m_Users.Clear();
    Super::MainThreadCleanup();
}

void Avatar::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NotifyUsers();
}

bool Avatar::IsHuman() const
{
    return m_Avatar != nullptr && !m_Avatar->m_Human.IsNull() && AvatarSkeletonNodes(m_Avatar->m_Human->m_Skeleton) > 0;
}

void Avatar::SetAvatarConstant(movara::animation::AvatarConstant* constant, std::uint32_t size)
{
    // The pointer is stored as given, without a copy, and the previous constant is not freed here.
    m_Avatar = constant;
    m_AvatarSize = size;
    NotifyUsers();
}

void Avatar::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull())
        return;
    const std::uint32_t count = AvatarSkeletonNodes(m_Avatar->m_Human->m_Skeleton);
    // Only the counts are compared: 25 bones with a stored count of 25 keep their index unread,
    // while a stored count of 0 gets a new one.
    if (count == 0 || count == m_Avatar->m_HumanSkeletonIndexCount)
        return;
    void* memory = m_Allocator.Allocate(std::uint64_t(count) * sizeof(std::int32_t), 4);
    if (memory == nullptr)
    {
        ErrorString("No memory to map the avatar's human skeleton");
        return;
    }
    std::int32_t* index = static_cast<std::int32_t*>(memory);
    std::memset(index, 0, size_t(count) * sizeof(std::int32_t));
    // Count and array change together, and only once the allocation has succeeded, so a failure
    // leaves the old pair intact.
    m_Avatar->m_HumanSkeletonIndexCount = count;
    m_Avatar->m_HumanSkeletonIndexArray.Set(index);
    if (m_Avatar->m_AvatarSkeleton.IsNull())
    {
        // With no avatar skeleton to map onto, -1 marks each human bone as having no counterpart;
        // the zeros from the memset would read as node 0.
        for (std::uint32_t i = 0; i < count; ++i)
            index[i] = -1;
        return;
    }
    movara::animation::SkeletonBuildIndexArray(index, *m_Avatar->m_Human->m_Skeleton.Get(), *m_Avatar->m_AvatarSkeleton.Get());
}

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The caller's user data is put back at the end, since the transfer object outlives this call.
    void* const savedUserData = transfer.GetUserData();
    transfer.SetUserData(&m_Allocator);
    // Must come before the constant: on reading, this value decides how much is reserved below.
    TRANSFER(m_AvatarSize);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The constant holds no object references.
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
    {
        // Described over a default constant: the avatar's own is left alone.
        movara::memory::ChainedAllocator scratch(kAvatarBlockSize, GetMemoryLabel());
        transfer.SetUserData(&scratch);
        if (movara::animation::AvatarConstant* described = NewDefaultAvatarConstant(scratch))
            transfer.Transfer(*described, "m_Avatar");
        // Switched back while scratch is still alive, so the transfer never holds a pointer to a
        // destroyed allocator.
        transfer.SetUserData(&m_Allocator);
    }
    else
    {
        // An existing constant is reused and transferred over; only a missing one causes a
        // reservation.
        if (m_Avatar == nullptr)
        {
            std::uint64_t reserve = m_AvatarSize;
            if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            {
                if (reserve != 0 && !AvatarSizeFits(transfer, m_AvatarSize))
                {
                    ErrorString("The avatar's stored size is larger than its data; no block is reserved for it");
                    reserve = 0;
                }
            }
            m_Allocator.Reserve(reserve);
            m_Avatar = NewDefaultAvatarConstant(m_Allocator);
        }
        if (m_Avatar != nullptr)
            transfer.Transfer(*m_Avatar, "m_Avatar");
    }
    TransferOrderedMap(transfer, m_TOS, "m_TOS");
    transfer.SetUserData(savedUserData);
}

IMPLEMENT_OBJECT_SERIALIZE(Avatar)
