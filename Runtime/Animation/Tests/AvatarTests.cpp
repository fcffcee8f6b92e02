/*
 * Checks how an avatar is stored, loaded and kept consistent, and how its users are told of
 * changes. The fixture builds a constant from skeletons inside the avatar's own allocator;
 * AvatarTestWrite turns the avatar into bytes, which the tests compare, patch or cut before
 * AvatarTestRead loads them into another avatar. Neither helper calls CheckConsistency or
 * AwakeFromLoad, so a test that needs the human index map or the messages to users calls them
 * itself. The log behind AvatarTestLog is shared by the tests and is emptied in SetUp.
 */
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Movara/Human.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

static std::vector<std::string>& AvatarTestLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// Stands in for an animator: a user of the avatar.
class AvatarTestUser : public NamedObject
{
    ZOLVA_DECLARE_CLASS(AvatarTestUser, NamedObject)
public:
    AvatarTestUser(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_Links(this) {}
    // Ties the message to OnModifyAvatar; without this the avatar's message would not reach the
    // handler and the log would stay empty.
    static void InitializeClass() { REGISTER_MESSAGE_VOID(AvatarTestUser, kOnDidModifyAvatar, OnModifyAvatar); }
    void OnModifyAvatar() { AvatarTestLog().push_back(GetName()); }
    void MainThreadCleanup() override
    {
        // The links go before the base class cleans up, so no avatar keeps a link to a user that
        // is being destroyed.
        m_Links.Clear();
        Super::MainThreadCleanup();
    }
    UserList m_Links;
};

ZOLVA_IMPLEMENT_CLASS(AvatarTestUser, 917451, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(AvatarTestUser, "Test");

namespace
{
    namespace avmva = movara::animation;
    typedef std::vector<uint8_t> AvatarTestBytes;

    AvatarTestBytes AvatarTestWrite(Avatar& avatar)
    {
        BlockMemoryCacheWriter sink(kMemSerialization);
        BinaryWriteTransfer transfer(0);
        transfer.SetupWrite(&sink);
        avatar.TransferBinaryWrite(transfer);
        transfer.CompleteWriting();
        dynamic_array<uint8_t> bytes(kMemSerialization);
        sink.CopyTo(bytes);
        return AvatarTestBytes(bytes.begin(), bytes.end());
    }

    // Loads through a bounded reader: it is told the size of the array, so a cut array simply ends
    // early. Only the fields are read; waking the avatar is left to the caller.
    void AvatarTestRead(Avatar& avatar, const AvatarTestBytes& bytes)
    {
        SerializationTests::ByteSource source(bytes);
        BinaryReadTransfer transfer(0);
        transfer.SetupRead(&source.Cacher(), 0, bytes.size());
        avatar.TransferBinaryRead(transfer);
        transfer.EndRead();
    }

    void AvatarTestPutU32(AvatarTestBytes& bytes, uint32_t value)
    {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
    }

    void AvatarTestPutString(AvatarTestBytes& bytes, const char* text)
    {
        const uint32_t length = uint32_t(std::strlen(text));
        AvatarTestPutU32(bytes, length);
        bytes.insert(bytes.end(), text, text + length);
        // Padding is counted from the start of the buffer, so the buffer must begin where the
        // stream does. At an aligned position "first" takes 4 + 5 + 3 = 12 bytes and "two" takes 4
        // + 3 + 1 = 8.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }

    class AvatarTest : public ObjectOperationsFixture
    {
    protected:
        void SetUp() override
        {
            ObjectOperationsFixture::SetUp();
            AvatarTestLog().clear();
        }

        // The nodes form one chain, each the child of the one before: ids { 10, 11, 12 } get the
        // parents -1, 0, 1. An empty list gives a skeleton of zero nodes, which differs from
        // having none.
        avmva::Skeleton* MakeSkeleton(Avatar& avatar, std::vector<uint32_t> ids)
        {
            avmva::Skeleton* skeleton = avmva::CreateSkeleton(uint32_t(ids.size()), 0, avatar.GetAllocator());
            for (size_t i = 0; i < ids.size(); ++i)
            {
                skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
                skeleton->m_ID[i] = ids[i];
            }
            return skeleton;
        }

        // Constructs the constant in place in the avatar's allocator, so it must not be deleted;
        // its memory belongs to that allocator.
        avmva::AvatarConstant* MakeConstant(Avatar& avatar)
        {
            void* memory = avatar.GetAllocator().Allocate(sizeof(avmva::AvatarConstant), 16);
            return new (memory) avmva::AvatarConstant();
        }

        // An avatar skeleton of the given ids and a human of the given ids (no human: humanIds
        // empty and noHuman).
        Avatar& MakeHumanAvatar(std::vector<uint32_t> avatarIds, std::vector<uint32_t> humanIds)
        {
            // The avatar comes first because every part is allocated from it. The index array is
            // left alone here; a test calls CheckConsistency when it needs the map.
            Avatar& avatar = MakeAsset<Avatar>("avatar");
            avmva::AvatarConstant* constant = MakeConstant(avatar);
            constant->m_AvatarSkeleton.Set(MakeSkeleton(avatar, avatarIds));
            avmva::Human* human = avmva::CreateHuman(avatar.GetAllocator());
            human->m_Skeleton.Set(MakeSkeleton(avatar, humanIds));
            constant->m_Human.Set(human);
            avatar.SetAvatarConstant(constant, 0);
            return avatar;
        }

        // Offset of the stored "m_AvatarSize" (found by a marker value).
        size_t AvatarSizeOffset(Avatar& avatar)
        {
            const uint32_t saved = avatar.GetAvatarSize();
            // Passing the avatar's current constant back changes the size alone. The field has a
            // fixed width, so the offset found with the marker holds for later writes with other
            // sizes.
            avatar.SetAvatarConstant(avatar.GetAvatarConstant(), 0xA5C3E1F7u);
            const AvatarTestBytes bytes = AvatarTestWrite(avatar);
            avatar.SetAvatarConstant(avatar.GetAvatarConstant(), saved);
            // Written as i + 4 <= size because size - 4 would wrap round for fewer than four
            // bytes. Each byte offset is tried, aligned or not.
            for (size_t i = 0; i + 4 <= bytes.size(); ++i)
            {
                uint32_t value;
                std::memcpy(&value, bytes.data() + i, 4);
                if (value == 0xA5C3E1F7u)
                    return i;
            }
            ADD_FAILURE() << "no size field";
            return 0;
        }
    };

    TEST_F(AvatarTest, IsHumanNeedsAHumanSkeletonWithNodes)
    {
        // Each row adds one link to the row before, so the row that fails names the link that
        // IsHuman did not test.
        struct Case { const char* name; bool constant; bool human; bool skeleton; uint32_t nodes; bool isHuman; };
        const Case cases[] = {
            { "never read", false, false, false, 0, false },
            { "no human", true, false, false, 0, false },
            { "human without skeleton", true, true, false, 0, false },
            { "human skeleton of zero nodes", true, true, true, 0, false },
            { "human skeleton of one node", true, true, true, 1, true },
        };
        for (const Case& c : cases)
        {
            Avatar& avatar = MakeAsset<Avatar>(c.name);
            EXPECT_EQ(nullptr, avatar.GetAvatarConstant());
            if (c.constant)
            {
                avmva::AvatarConstant* constant = MakeConstant(avatar);
                constant->m_AvatarSkeleton.Set(MakeSkeleton(avatar, { 10, 11 }));
                if (c.human)
                {
                    avmva::Human* human = avmva::CreateHuman(avatar.GetAllocator());
                    // Round brackets make c.nodes copies of id 10; zero nodes gives an empty
                    // skeleton. The other branch sets null outright, so the case does not depend
                    // on what CreateHuman puts there.
                    if (c.skeleton)
                        human->m_Skeleton.Set(MakeSkeleton(avatar, std::vector<uint32_t>(c.nodes, 10u)));
                    else
                        human->m_Skeleton.Set(nullptr);
                    constant->m_Human.Set(human);
                }
                avatar.SetAvatarConstant(constant, 0);
            }
            EXPECT_EQ(c.isHuman, avatar.IsHuman()) << c.name;
            avatar.CheckConsistency();
            if (avatar.GetAvatarConstant() != nullptr)
            {
                EXPECT_EQ(c.isHuman ? c.nodes : 0u, avatar.GetAvatarConstant()->m_HumanSkeletonIndexCount) << c.name;
            }
        }
    }

    TEST_F(AvatarTest, CheckConsistencyMapsHumanNodesToTheFirstMatchingAvatarNode)
    {
        // Human node 0 (id 11) occurs twice: the first; id 99 is missing: -1.
        Avatar& avatar = MakeHumanAvatar({ 10, 11, 11, 12 }, { 11, 12, 99 });
        // The result is indexed by human node and holds avatar node indices: id 11 gives 1, id 12
        // gives 3.
        avatar.CheckConsistency();
        const avmva::AvatarConstant* constant = avatar.GetAvatarConstant();
        ASSERT_EQ(3u, constant->m_HumanSkeletonIndexCount);
        EXPECT_EQ(1, constant->m_HumanSkeletonIndexArray[0]);
        EXPECT_EQ(3, constant->m_HumanSkeletonIndexArray[1]);
        EXPECT_EQ(-1, constant->m_HumanSkeletonIndexArray[2]);

        // A current count is trusted: stale entries stay.
        const std::int32_t* array = constant->m_HumanSkeletonIndexArray.Get();
        // 7 is no valid node here, yet it survives because the count of 3 still equals the human
        // node count. Code that changes ids without changing that count gets no new map from
        // CheckConsistency.
        avatar.GetAvatarConstant()->m_HumanSkeletonIndexArray[0] = 7;
        avatar.CheckConsistency();
        EXPECT_EQ(array, constant->m_HumanSkeletonIndexArray.Get());
        EXPECT_EQ(7, constant->m_HumanSkeletonIndexArray[0]);

        // Without an avatar skeleton every entry is -1.
        Avatar& bare = MakeHumanAvatar({ 10 }, { 10, 11 });
        bare.GetAvatarConstant()->m_AvatarSkeleton.Set(nullptr);
        bare.CheckConsistency();
        ASSERT_EQ(2u, bare.GetAvatarConstant()->m_HumanSkeletonIndexCount);
        EXPECT_EQ(-1, bare.GetAvatarConstant()->m_HumanSkeletonIndexArray[0]);
        EXPECT_EQ(-1, bare.GetAvatarConstant()->m_HumanSkeletonIndexArray[1]);
    }

    TEST_F(AvatarTest, ReadingTwiceReusesTheConstantAndTheStoredSizeIsWrittenBack)
    {
        Avatar& source = MakeHumanAvatar({ 10, 11, 12 }, { 11, 12 });
        source.CheckConsistency();
        source.GetTOS()[7] = "hips";
        // 777 is just a number to recognise, not the constant's real size. It is stored as given
        // and comes back from the read.
        source.SetAvatarConstant(source.GetAvatarConstant(), 777);
        const AvatarTestBytes bytes = AvatarTestWrite(source);

        Avatar& copy = MakeAsset<Avatar>("copy");
        AvatarTestRead(copy, bytes);
        const avmva::AvatarConstant* first = copy.GetAvatarConstant();
        ASSERT_NE(nullptr, first);
        EXPECT_TRUE(copy.IsHuman());
        EXPECT_EQ(777u, copy.GetAvatarSize());
        ASSERT_EQ(3u, first->m_AvatarSkeleton->m_Count);
        EXPECT_EQ(12u, first->m_AvatarSkeleton->m_ID[2]);
        ASSERT_EQ(2u, first->m_HumanSkeletonIndexCount);
        EXPECT_EQ(2, first->m_HumanSkeletonIndexArray[1]);
        ASSERT_EQ(1u, copy.GetTOS().size());
        EXPECT_STREQ("hips", copy.GetTOS().at(7).c_str());
        // The stored size reserved the first block.
        ASSERT_NE(nullptr, copy.GetAllocator().GetHead());
        EXPECT_EQ(777u, copy.GetAllocator().GetHead()->capacity);

        // Kept for comparison only: the second read replaces the arrays, so this pointer must not
        // be followed after it.
        const std::uint32_t* oldIds = first->m_AvatarSkeleton->m_ID.Get();
        AvatarTestRead(copy, bytes);
        // A pointer to the constant survives a second load, while pointers into its arrays do not.
        EXPECT_EQ(first, copy.GetAvatarConstant());
        EXPECT_NE(oldIds, copy.GetAvatarConstant()->m_AvatarSkeleton->m_ID.Get());
        // Equal bytes also show that the second load added nothing twice.
        EXPECT_EQ(bytes, AvatarTestWrite(copy));
    }

    TEST_F(AvatarTest, RepeatedTOSKeysKeepTheFirstStringAndWriteInKeyOrder)
    {
        Avatar& source = MakeAsset<Avatar>("source");
        AvatarTestBytes bytes = AvatarTestWrite(source);
        // The empty table is the last field: replace its count with three stored entries.
        bytes.resize(bytes.size() - 4);
        const size_t tableStart = bytes.size();
        AvatarTestPutU32(bytes, 3);
        // Key 5 is stored twice and key 2 comes last. The read keeps "first" for 5, and the write
        // sorts by key, so 2 with "two" leads.
        AvatarTestPutU32(bytes, 5);
        AvatarTestPutString(bytes, "first");
        AvatarTestPutU32(bytes, 5);
        AvatarTestPutString(bytes, "second");
        AvatarTestPutU32(bytes, 2);
        AvatarTestPutString(bytes, "two");

        Avatar& avatar = MakeAsset<Avatar>("avatar");
        // The read must replace the table, not add to it, so key 9 has to vanish.
        avatar.GetTOS()[9] = "dropped by the read";
        AvatarTestRead(avatar, bytes);
        ASSERT_EQ(2u, avatar.GetTOS().size());
        EXPECT_STREQ("first", avatar.GetTOS().at(5).c_str());
        EXPECT_STREQ("two", avatar.GetTOS().at(2).c_str());

        AvatarTestBytes expected(bytes.begin(), bytes.begin() + tableStart);
        AvatarTestPutU32(expected, 2);
        AvatarTestPutU32(expected, 2);
        AvatarTestPutString(expected, "two");
        AvatarTestPutU32(expected, 5);
        AvatarTestPutString(expected, "first");
        EXPECT_EQ(expected, AvatarTestWrite(avatar));
    }

    TEST_F(AvatarTest, StoredSizeIsCheckedAgainstTheBytesLeftAtAndOnePast)
    {
        Avatar& source = MakeHumanAvatar({ 10, 11, 12 }, { 11 });
        const size_t offset = AvatarSizeOffset(source);
        AvatarTestBytes bytes = AvatarTestWrite(source);
        // The bytes that follow the four-byte size field. The largest size accepted is twice these
        // plus the slack; with 100 bytes left it is 200 + kAvatarSizeSlack. 64-bit sums keep limit
        // + 1 from wrapping.
        const uint64_t left = bytes.size() - (offset + 4);
        const uint64_t limit = 2 * left + Avatar::kAvatarSizeSlack;
        struct Case { uint64_t size; bool reserved; };
        // The limit itself is accepted, one more is refused. Zero reserves nothing either, but it
        // is not an error.
        const Case cases[] = { { limit, true }, { limit + 1, false }, { 0xFFFFFFFFull, false }, { 0, false } };
        for (const Case& c : cases)
        {
            const uint32_t size = uint32_t(c.size);
            std::memcpy(bytes.data() + offset, &size, 4);
            Avatar& avatar = MakeAsset<Avatar>("avatar");
            LogCapture log;
            const bool refused = !c.reserved && c.size != 0;
            if (refused)
                log.Expect(kLogTypeError, "The avatar's stored size is larger than its data; no block is reserved for it");
            // Any message beyond the one expected fails the case, so the accepted size and zero
            // must load silently.
            log.ForbidUnexpected();
            AvatarTestRead(avatar, bytes);
            EXPECT_TRUE(log.Verify()) << c.size;
            ASSERT_NE(nullptr, avatar.GetAvatarConstant()) << c.size;
            EXPECT_EQ(3u, avatar.GetAvatarConstant()->m_AvatarSkeleton->m_Count) << c.size;
            // A refused size is still kept and reported, so GetAvatarSize does not tell how much
            // was reserved.
            EXPECT_EQ(size, avatar.GetAvatarSize());
            const movara::memory::ChainedAllocator::Block* head = avatar.GetAllocator().GetHead();
            ASSERT_NE(nullptr, head);
            // Without a reservation the first block falls back to kAvatarBlockSize; the load
            // itself succeeds either way.
            if (c.reserved)
                EXPECT_EQ(c.size, head->capacity);
            else
                EXPECT_EQ(Avatar::kAvatarBlockSize, head->capacity) << c.size;
        }
    }

    TEST_F(AvatarTest, DataWithoutTheConstantGivesADefaultOne)
    {
        RegisterTypeConverters();
        Avatar& source = MakeHumanAvatar({ 10, 11 }, { 11 });
        source.GetTOS()[4] = "kept";
        const AvatarTestBytes bytes = AvatarTestWrite(source);
        // The tree describes the layout of the same bytes, so it is built from the same avatar
        // with the same flags as the write.
        std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>(kMemTypeTree);
        {
            TypeTreeBuildTransfer build(*tree, 0);
            source.TransferTypeTreeBuild(build);
        }
        ASSERT_STREQ("AvatarConstant", tree->Root().FindByPath("m_Avatar").Type());
        // The stored data names its constant differently: the reader finds no "m_Avatar".
        tree->SetName(tree->Root().FindByPath("m_Avatar").GetNodeIndex(), "m_Other");

        Avatar& avatar = MakeAsset<Avatar>("avatar");
        {
            SerializationTests::ByteSource byteSource(bytes);
            TypeTreeReadTransfer transfer(0);
            // The tree differs from the bytes in one name only. The bytes still hold the constant,
            // and the tree still tells the reader how much to pass over to reach the table.
            transfer.SetupRead(*tree, &byteSource.Cacher(), 0, bytes.size());
            avatar.TransferTypeTreeRead(transfer);
            transfer.EndRead();
        }
        const avmva::AvatarConstant* constant = avatar.GetAvatarConstant();
        ASSERT_NE(nullptr, constant);
        EXPECT_TRUE(constant->m_AvatarSkeleton.IsNull());
        EXPECT_TRUE(constant->m_Human.IsNull());
        EXPECT_EQ(-1, constant->m_RootMotionBoneIndex);
        EXPECT_EQ(1.0f, constant->m_RootMotionBoneX.q.w);
        EXPECT_EQ(1.0f, constant->m_RootMotionBoneX.s.x);
        EXPECT_FALSE(avatar.IsHuman());
        avatar.CheckConsistency();
        EXPECT_EQ(0u, constant->m_HumanSkeletonIndexCount);
        // The fields after it are still found.
        ASSERT_EQ(1u, avatar.GetTOS().size());
        EXPECT_STREQ("kept", avatar.GetTOS().at(4).c_str());
    }

    TEST_F(AvatarTest, TruncatedAndRandomBytesNeverCrash)
    {
        Avatar& source = MakeHumanAvatar({ 10, 11, 12, 13 }, { 11, 13 });
        source.CheckConsistency();
        source.GetTOS()[3] = "spine";
        const AvatarTestBytes bytes = AvatarTestWrite(source);
        LogCapture log;
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            Avatar& avatar = MakeAsset<Avatar>("cut");
            AvatarTestRead(avatar, AvatarTestBytes(bytes.begin(), bytes.begin() + length));
            avatar.CheckConsistency();
            (void)avatar.IsHuman();
            // A cut before the constant may leave none; one that was read must be valid however
            // little of it arrived.
            if (avatar.GetAvatarConstant() != nullptr)
            {
                EXPECT_TRUE(avmva::IsAvatarConstantValid(*avatar.GetAvatarConstant())) << length;
            }
        }
        // The fixed seed makes the sequence the same on each run, so a crash can be repeated.
        std::mt19937 random(67);
        for (int round = 0; round < 200; ++round)
        {
            AvatarTestBytes noise = bytes;
            for (int k = 0; k < 6; ++k)
                noise[random() % noise.size()] = uint8_t(random());
            Avatar& avatar = MakeAsset<Avatar>("noise");
            AvatarTestRead(avatar, noise);
            avatar.CheckConsistency();
            (void)avatar.IsHuman();
        }
    }

    TEST_F(AvatarTest, UsersHearOfEachLoadAndOfDestructionLatestFirst)
    {
        Avatar& source = MakeHumanAvatar({ 10 }, { 10 });
        const AvatarTestBytes bytes = AvatarTestWrite(source);
        // Not made with MakeAsset, because the test destroys this avatar itself.
        Avatar* avatar = CreateObjectFromCode<Avatar>();
        AvatarTestUser& first = MakeAsset<AvatarTestUser>("first");
        AvatarTestUser& second = MakeAsset<AvatarTestUser>("second");
        avatar->AddUser(first.m_Links);
        avatar->AddUser(second.m_Links);

        AvatarTestRead(*avatar, bytes);
        // Loading the fields alone tells nobody; AwakeFromLoad sends the message, once the data is
        // complete.
        EXPECT_TRUE(AvatarTestLog().empty());
        avatar->AwakeFromLoad(kAwakeFromLoadDefault);
        EXPECT_EQ((std::vector<std::string>{ "second", "first" }), AvatarTestLog());
        AvatarTestLog().clear();
        DestroySingleObject(avatar);
        EXPECT_EQ((std::vector<std::string>{ "second", "first" }), AvatarTestLog());
        // Destruction also takes the avatar out of the users' lists, so they keep no link to it.
        EXPECT_EQ(0u, first.m_Links.GetCount());
        EXPECT_EQ(0u, second.m_Links.GetCount());
    }
} // namespace
