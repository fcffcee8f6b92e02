/*
 * Tests how an avatar constant is created, stored, upgraded from earlier layouts and checked for
 * bad indices at load. Apart from the creation test, they write a record to bytes, read these into
 * a newly created constant and inspect both the result and the captured log. Where the stored
 * layout differs from the current one, a type tree built from the written record accompanies the
 * bytes. The fixture registers converters and field renames before each test and owns the
 * allocator that the records come from.
 */
#include "Runtime/Animation/Movara/AvatarConstant.h"
#include "Runtime/Animation/Movara/Tests/MovaraTransferTestSupport.h"
#include "Runtime/Animation/Movara/MovaraTransfer.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
    namespace avmva = movara::animation;
    namespace avmath = movara::math;
    typedef movaratest::Bytes AvatarBytes;

    // A template so that the current constant and the older stored form below can both be written
    // under the same type name.
    template<class T>
    AvatarBytes AvatarWriteBinary(T& record) { return movaratest::WriteBinary(record, "AvatarConstant"); }
    // Takes no type tree, so the bytes must already have the layout of the current constant.
    void AvatarReadBinary(avmva::AvatarConstant& record, const AvatarBytes& bytes, movara::memory::RuntimeBaseAllocator& allocator)
    {
        movaratest::ReadBinary(record, "AvatarConstant", bytes, allocator);
    }
    template<class T>
    std::shared_ptr<TypeTree> AvatarTree(T& record) { return movaratest::BuildTree(record, "AvatarConstant"); }
    // The tree describes the bytes, not the record being filled, so the two may differ in version,
    // field names and set of fields.
    void AvatarReadTree(avmva::AvatarConstant& record, const TypeTree& tree, const AvatarBytes& bytes, movara::memory::RuntimeBaseAllocator& allocator)
    {
        movaratest::ReadTree(record, "AvatarConstant", tree, bytes, allocator);
    }

    // An avatar constant as older versions stored it: the skeleton under its first name, and
    // only the fields an upgrade looks at.
    struct AvatarStoredOld
    {
        // The same name as the current type, so that the stored form passes for an earlier avatar
        // constant.
        static const char* GetTypeString() { return "AvatarConstant"; }
        static constexpr bool MightContainPPtr() { return false; }
        static constexpr bool AllowTypeNameConversion() { return false; }
        // Kept per instance rather than fixed, which lets one struct stand for versions 1, 2 and
        // 3.
        int version = 1;
        avmva::OffsetPtr<avmva::Skeleton> m_Skeleton;
        avmva::OffsetPtr<avmva::SkeletonPose> m_SkeletonPose;
        avmva::OffsetPtr<avmva::Human> m_Human;
        std::uint32_t m_HumanSkeletonIndexCount = 0;
        avmva::OffsetPtr<std::int32_t> m_HumanSkeletonIndexArray;
        std::uint32_t m_HumanSkeletonReverseIndexCount = 0;
        avmva::OffsetPtr<std::int32_t> m_HumanSkeletonReverseIndexArray;
        std::int32_t m_RootMotionBoneIndex = -1;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Puts the instance's chosen version into the written form, where the upgrade tests
            // need it to select the reader's behaviour.
            transfer.SetVersion(version);
            // These strings are the stored field names. The current constant has m_AvatarSkeleton
            // and m_AvatarSkeletonPose instead, so changing them here would stop testing the
            // renames.
            avmva::TransferMovaraRecordLink(transfer, m_Skeleton, "m_Skeleton");
            avmva::TransferMovaraRecordLink(transfer, m_SkeletonPose, "m_SkeletonPose");
            avmva::TransferMovaraRecordLink(transfer, m_Human, "m_Human");
            avmva::TransferMovaraCountedArray(transfer, m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
            avmva::TransferMovaraCountedArray(transfer, m_HumanSkeletonReverseIndexCount, m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray");
            TRANSFER(m_RootMotionBoneIndex);
        }
    };

    class MovaraAvatarConstantTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Runs before each test because reads through a type tree need both registrations in
            // place.
            RegisterTypeConverters();
            avmva::RegisterMovaraFieldRenames();
        }

        // Nodes with identifiers 10, 11, ...; a chain.
        avmva::Skeleton* MakeSkeleton(uint32_t count, uint32_t firstId = 10)
        {
            avmva::Skeleton* skeleton = avmva::CreateSkeleton(count, 0, m_Allocator);
            for (uint32_t i = 0; i < count; ++i)
            {
                // Node 0 gets parent -1 and is the root; each later node hangs from the one before
                // it.
                skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
                // Consecutive identifiers let skeletons overlap on purpose: 2 nodes from 12 carry
                // the identifiers of nodes 2 and 3 in a 4-node skeleton from 10.
                skeleton->m_ID[i] = firstId + i;
            }
            return skeleton;
        }

        // GoogleTest builds a new fixture for each test, so no records carry over, and the
        // allocator outlives the test body that uses them.
        movara::memory::ChainedAllocator m_Allocator{ 4096, kMemAnimation };
    };

    // The avatar has identifiers 10 to 13, the human 12 and 13, and the root motion skeleton 11
    // and 12. The maps are expected to pair nodes by identifier, and the presence of a human
    // decides which maps get built.
    TEST_F(MovaraAvatarConstantTest, CreationBuildsTheHumanMapsOrTheRootMotionMap)
    {
        avmva::Skeleton* avatar = MakeSkeleton(4);
        avmva::Human* human = avmva::CreateHuman(m_Allocator);
        human->m_Skeleton.Set(MakeSkeleton(2, 12));
        avmva::Skeleton* rootMotion = MakeSkeleton(2, 11);
        avmath::xform boneX = avmath::IdentityXform();
        boneX.t = avmath::MakeFloat3(0, 1, 0);

        avmva::AvatarConstant* withHuman = avmva::CreateAvatarConstant(avatar, nullptr, nullptr, human, rootMotion, 1, boneX, m_Allocator);
        ASSERT_NE(nullptr, withHuman);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(withHuman) % 16);
        ASSERT_EQ(2u, withHuman->m_HumanSkeletonIndexCount);
        // Human nodes 0 and 1 have identifiers 12 and 13, found at avatar nodes 2 and 3.
        EXPECT_EQ(2, withHuman->m_HumanSkeletonIndexArray[0]);
        EXPECT_EQ(3, withHuman->m_HumanSkeletonIndexArray[1]);
        ASSERT_EQ(4u, withHuman->m_HumanSkeletonReverseIndexCount);
        // One entry per avatar node, giving its human node. Nodes 0 and 1 have no counterpart and
        // hold -1.
        const int32_t reverse[] = { -1, -1, 0, 1 };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(reverse[i], withHuman->m_HumanSkeletonReverseIndexArray[i]) << i;
        // The root motion skeleton was passed in and is kept, but with a human present no index
        // map or pose is made for it.
        EXPECT_EQ(0u, withHuman->m_RootMotionSkeletonIndexCount);
        EXPECT_TRUE(withHuman->m_RootMotionSkeletonIndexArray.IsNull());
        EXPECT_TRUE(withHuman->m_RootMotionSkeletonPose.IsNull());
        EXPECT_EQ(0u, withHuman->m_SkeletonNameIDCount);
        EXPECT_EQ(1.0f, withHuman->m_RootMotionBoneX.t.y);
        EXPECT_EQ(1, withHuman->m_RootMotionBoneIndex);
        EXPECT_EQ(rootMotion, withHuman->m_RootMotionSkeleton.Get());

        avmva::AvatarConstant* generic = avmva::CreateAvatarConstant(avatar, nullptr, nullptr, nullptr, rootMotion, 1, boneX, m_Allocator);
        EXPECT_EQ(0u, generic->m_HumanSkeletonIndexCount);
        ASSERT_EQ(2u, generic->m_RootMotionSkeletonIndexCount);
        // Without a human, identifiers 11 and 12 map to avatar nodes 1 and 2.
        EXPECT_EQ(1, generic->m_RootMotionSkeletonIndexArray[0]);
        EXPECT_EQ(2, generic->m_RootMotionSkeletonIndexArray[1]);

        // The animator's own: nothing given.
        avmva::AvatarConstant* empty = avmva::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, avmath::IdentityXform(), m_Allocator);
        EXPECT_TRUE(empty->m_AvatarSkeleton.IsNull() && empty->m_Human.IsNull());
        EXPECT_EQ(-1, empty->m_RootMotionBoneIndex);
        EXPECT_EQ(0u, empty->m_RootMotionSkeletonIndexCount);

        // Destroy frees the maps and the record only.
        movara::memory::HeapAllocator heap(kMemAnimation);
        // Counts outstanding blocks. Freeing null is left out of the count, so a record without
        // some of its maps does not upset the balance.
        struct Counting : movara::memory::RuntimeBaseAllocator
        {
            movara::memory::HeapAllocator* heap;
            int live = 0;
            void* Allocate(std::uint64_t size, std::uint64_t align) override { ++live; return heap->Allocate(size, align); }
            void Deallocate(void* p) override { if (p != nullptr) { --live; heap->Deallocate(p); } }
        } counting;
        // The pointer has no initial value and must be set before the first allocation.
        counting.heap = &heap;
        // The skeletons and the human came from m_Allocator. If destruction freed them through
        // this allocator as well, the count would fall below zero.
        avmva::DestroyAvatarConstant(avmva::CreateAvatarConstant(avatar, nullptr, nullptr, human, rootMotion, 1, boneX, counting), counting);
        avmva::DestroyAvatarConstant(avmva::CreateAvatarConstant(avatar, nullptr, nullptr, nullptr, rootMotion, 1, boneX, counting), counting);
        avmva::DestroyAvatarConstant(nullptr, counting);
        EXPECT_EQ(0, counting.live);
        EXPECT_EQ(4u, avatar->m_Count);
    }

    // Starts from a constant with every link null, writes it, and expects the reader to end up
    // with real, empty records that write back to the same bytes.
    TEST_F(MovaraAvatarConstantTest, StoredFormRoundTripsAndMissingRecordsAreCreated)
    {
        avmva::AvatarConstant* constant = avmva::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, avmath::IdentityXform(), m_Allocator);
        const AvatarBytes bytes = AvatarWriteBinary(*constant);
        // Skeleton 12, two poses 4 each, name ids 4, human 428, two maps 4 each, bone 4,
        // transform 40, root-motion skeleton 12, pose 4, map 4.
        ASSERT_EQ(524u, bytes.size());
        int32_t bone = 0;
        // The sum skips all fields before the bone index and gives byte 460. Copying avoids
        // reading an int through a byte pointer.
        std::memcpy(&bone, bytes.data() + 12 + 4 + 4 + 4 + 428 + 4 + 4, 4);
        EXPECT_EQ(-1, bone);
        // Created with bone 0 where the stored value is -1, so the check below proves that the
        // field was really read.
        avmva::AvatarConstant* read = avmva::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, 0, avmath::IdentityXform(), m_Allocator);
        LogCapture log;
        AvatarReadBinary(*read, bytes, m_Allocator);
        EXPECT_EQ(0u, log.Count());
        // The written constant had none of these records; the reader creates each one that the
        // bytes describe.
        ASSERT_FALSE(read->m_AvatarSkeleton.IsNull() || read->m_Human.IsNull() || read->m_RootMotionSkeletonPose.IsNull());
        EXPECT_EQ(0.5f, read->m_Human->m_ArmTwist);
        EXPECT_EQ(-1, read->m_RootMotionBoneIndex);
        // Null links and newly created empty records must have the same stored form, or this
        // second write would differ from the first.
        EXPECT_EQ(bytes, AvatarWriteBinary(*read));

        std::shared_ptr<TypeTree> tree = AvatarTree(*read);
        EXPECT_EQ(3, tree->Root().GetNode()->m_Version);
        EXPECT_STREQ("Human", tree->Root().FindByPath("m_Human.data").Type());
        // The map is signed because -1 marks a node without a counterpart, while name identifiers
        // are unsigned.
        EXPECT_STREQ("int", tree->Root().FindByPath("m_HumanSkeletonReverseIndexArray.Array.data").Type());
        EXPECT_STREQ("unsigned int", tree->Root().FindByPath("m_SkeletonNameIDArray.Array.data").Type());
        EXPECT_STREQ("xform", tree->Root().FindByPath("m_RootMotionBoneX").Type());
        EXPECT_NE(0u, tree->Root().FindByPath("m_RootMotionSkeletonIndexArray").GetNode()->m_MetaFlag & 0x4000u);
    }

    TEST_F(MovaraAvatarConstantTest, FormerSkeletonFieldNamesFillTheAvatarSkeleton)
    {
        AvatarStoredOld old;
        // Version 3 is the current one, so only the field names differ and no version upgrade
        // plays a part.
        old.version = 3;
        old.m_Skeleton.Set(MakeSkeleton(3));
        old.m_SkeletonPose.Set(avmva::CreateSkeletonPose(3u, m_Allocator));
        // A distinct value in the last node shows that the pose contents arrive, not merely a pose
        // of the right size.
        old.m_SkeletonPose->m_X[2].t = avmath::MakeFloat3(5, 6, 7);
        const AvatarBytes bytes = AvatarWriteBinary(old);
        std::shared_ptr<TypeTree> tree = AvatarTree(old);
        avmva::AvatarConstant* read = avmva::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, avmath::IdentityXform(), m_Allocator);
        LogCapture log;
        AvatarReadTree(*read, *tree, bytes, m_Allocator);
        EXPECT_EQ(0u, log.Count());
        ASSERT_FALSE(read->m_AvatarSkeleton.IsNull());
        EXPECT_EQ(3u, read->m_AvatarSkeleton->m_Count);
        // Identifiers start at 10, so node 2 has 12.
        EXPECT_EQ(12u, read->m_AvatarSkeleton->m_ID[2]);
        ASSERT_FALSE(read->m_AvatarSkeletonPose.IsNull());
        EXPECT_EQ(7.0f, read->m_AvatarSkeletonPose->m_X[2].t.z);
    }

    // Covers two separate upgrades. Version 1 with a root motion bone gains a root motion
    // skeleton, pose and map, while versions below 3 get their reverse human map rebuilt. Each
    // case states which of them should happen.
    TEST_F(MovaraAvatarConstantTest, UpgradesOfOlderVersions)
    {
        // A bone of -1 means none, and hasReverse says whether the old data already holds a
        // reverse map.
        struct Case { int version; int32_t bone; bool hasReverse; bool rootMotionBuilt; bool reverseRebuilt; };
        const Case cases[] = {
            { 1, 2, false, true, true },
            { 1, -1, false, false, true },
            { 2, 2, false, false, true },
            { 2, -1, true, false, true },
            { 3, 2, true, false, false },
        };
        for (const Case& c : cases)
        {
            AvatarStoredOld old;
            old.version = c.version;
            old.m_Skeleton.Set(MakeSkeleton(4));
            old.m_SkeletonPose.Set(avmva::CreateSkeletonPose(4u, m_Allocator));
            old.m_SkeletonPose->m_X[3].t = avmath::MakeFloat3(1, 2, 3);
            old.m_Human.Set(avmva::CreateHuman(m_Allocator));
            old.m_Human->m_Skeleton.Set(MakeSkeleton(2, 12));
            // Human node 0 lies at avatar node 3 and human node 1 at node 1. Matching by
            // identifier would give 2 and 3 instead, so the result shows that the rebuild uses
            // this stored map.
            const int32_t forward[] = { 3, 1 };
            old.m_HumanSkeletonIndexCount = 2;
            // The cast only satisfies the pointer type. The array must live until the record has
            // been written.
            old.m_HumanSkeletonIndexArray.Set(const_cast<int32_t*>(forward));
            // One entry for a skeleton of 4 nodes, so the resulting count tells a kept map from a
            // rebuilt one.
            int32_t shortReverse[] = { -1 };
            if (c.hasReverse)
            {
                old.m_HumanSkeletonReverseIndexCount = 1;
                old.m_HumanSkeletonReverseIndexArray.Set(shortReverse);
            }
            old.m_RootMotionBoneIndex = c.bone;
            const AvatarBytes bytes = AvatarWriteBinary(old);
            std::shared_ptr<TypeTree> tree = AvatarTree(old);
            avmva::AvatarConstant* read = avmva::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, avmath::IdentityXform(), m_Allocator);
            LogCapture log;
            // Goes through the tree because the old record stores fewer fields, under partly
            // different names.
            AvatarReadTree(*read, *tree, bytes, m_Allocator);
            EXPECT_EQ(0u, log.Count()) << c.version << " " << c.bone;
            if (c.rootMotionBuilt)
            {
                ASSERT_FALSE(read->m_RootMotionSkeleton.IsNull());
                // The built skeleton matches the avatar skeleton node for node: the last one has
                // identifier 10 + 3 = 13, parent 2 and the pose translation set above.
                EXPECT_EQ(4u, read->m_RootMotionSkeleton->m_Count);
                EXPECT_EQ(13u, read->m_RootMotionSkeleton->m_ID[3]);
                EXPECT_EQ(2, read->m_RootMotionSkeleton->m_Node[3].m_ParentId);
                ASSERT_FALSE(read->m_RootMotionSkeletonPose.IsNull());
                EXPECT_EQ(3.0f, read->m_RootMotionSkeletonPose->m_X[3].t.z);
                ASSERT_EQ(4u, read->m_RootMotionSkeletonIndexCount);
                for (int32_t i = 0; i < 4; ++i)
                    EXPECT_EQ(i, read->m_RootMotionSkeletonIndexArray[i]);
            }
            else
            {
                // Fields not stored keep what the constant had: nothing.
                EXPECT_TRUE(read->m_RootMotionSkeleton.IsNull()) << c.version << " " << c.bone;
                EXPECT_EQ(0u, read->m_RootMotionSkeletonIndexCount) << c.version << " " << c.bone;
            }
            if (c.reverseRebuilt)
            {
                ASSERT_EQ(4u, read->m_HumanSkeletonReverseIndexCount) << c.version;
                // Inverts the stored map { 3, 1 }: avatar node 3 gets human node 0, node 1 gets
                // human node 1, and the others get -1. The fourth case shows that this also
                // replaces a map that was already stored.
                const int32_t expected[] = { -1, 1, -1, 0 };
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(expected[i], read->m_HumanSkeletonReverseIndexArray[i]) << c.version << " " << i;
            }
            else
            {
                // Version 3 data is taken as stored, even though this map is shorter than the
                // skeleton.
                EXPECT_EQ(1u, read->m_HumanSkeletonReverseIndexCount) << c.version;
            }
        }
    }

    // Damages one index at a time in an otherwise valid constant. The load must log a single error
    // and reset the indices, not just the bad one.
    TEST_F(MovaraAvatarConstantTest, IndicesOutsideTheirSkeletonsAreRefusedAtLoad)
    {
        avmva::Skeleton* avatar = MakeSkeleton(4);
        avmva::Human* human = avmva::CreateHuman(m_Allocator);
        human->m_Skeleton.Set(MakeSkeleton(2, 12));
        // Here which selects the forward map, the reverse map or the root motion bone, and a null
        // message marks a value that must be accepted.
        struct Case { int which; int32_t value; const char* message; };
        // The values sit at the limits. Index 3 is the last of 4 avatar nodes and 4 is one too
        // many; the reverse map points into the human skeleton, so 2 is already outside. For the
        // bone, -1 would mean none, but -2 is refused.
        const Case cases[] = {
            { 0, 3, nullptr },
            { 0, 4, "Avatar human skeleton index entry 1 is 4, outside a skeleton of 4 nodes" },
            { 1, 2, "Avatar human skeleton reverse index entry 3 is 2, outside a skeleton of 2 nodes" },
            { 2, 4, "Avatar root motion bone 4 is outside a skeleton of 4 nodes" },
            { 2, -2, "Avatar root motion bone -2 is outside a skeleton of 4 nodes" },
        };
        for (const Case& c : cases)
        {
            // Created anew for each case, since the maps are overwritten below. The avatar and
            // human are shared and stay unchanged.
            avmva::AvatarConstant* constant = avmva::CreateAvatarConstant(avatar, nullptr, nullptr, human, nullptr, 3, avmath::IdentityXform(), m_Allocator);
            if (c.which == 0)
                constant->m_HumanSkeletonIndexArray[1] = c.value;
            else if (c.which == 1)
                constant->m_HumanSkeletonReverseIndexArray[3] = c.value;
            else
                constant->m_RootMotionBoneIndex = c.value;
            const AvatarBytes bytes = AvatarWriteBinary(*constant);
            avmva::AvatarConstant* read = avmva::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, avmath::IdentityXform(), m_Allocator);
            LogCapture log;
            AvatarReadBinary(*read, bytes, m_Allocator);
            // The counts survive a refusal, so the entries checked below exist in the failing
            // cases too.
            ASSERT_EQ(2u, read->m_HumanSkeletonIndexCount);
            if (c.message == nullptr)
            {
                EXPECT_EQ(0u, log.Count());
                EXPECT_EQ(3, read->m_HumanSkeletonIndexArray[1]);
                EXPECT_EQ(3, read->m_RootMotionBoneIndex);
                continue;
            }
            EXPECT_EQ(1u, log.Count(kLogTypeError)) << c.message;
            EXPECT_EQ(1u, log.Count(LogExpectation().Message(c.message))) << c.message;
            // This entry was a valid 2 in every case, so -1 here shows that one bad index clears
            // the rest as well.
            EXPECT_EQ(-1, read->m_HumanSkeletonIndexArray[0]) << c.message;
            EXPECT_EQ(-1, read->m_HumanSkeletonReverseIndexArray[3]) << c.message;
            EXPECT_EQ(-1, read->m_RootMotionBoneIndex) << c.message;
        }
    }

    // Feeds damaged bytes to both the plain and the type tree reader. Whatever was read, the
    // constant left behind must pass its own validity check.
    TEST_F(MovaraAvatarConstantTest, TruncatedAndRandomAvatarBytesNeverCrash)
    {
        avmva::Skeleton* avatar = MakeSkeleton(4);
        avmva::Human* human = avmva::CreateHuman(m_Allocator);
        human->m_Skeleton.Set(MakeSkeleton(2, 12));
        // Gives the human a bone link inside its 2-node skeleton, so the damaged data also
        // includes a real index there.
        human->m_HumanBoneIndex[0] = 1;
        avmva::AvatarConstant* constant = avmva::CreateAvatarConstant(avatar, avmva::CreateSkeletonPose(*avatar, m_Allocator), nullptr, human, nullptr, 2, avmath::IdentityXform(), m_Allocator);
        const AvatarBytes bytes = AvatarWriteBinary(*constant);
        std::shared_ptr<TypeTree> tree = AvatarTree(*constant);
        // Starts with no bytes at all. As 11 is not a multiple of 4, the cuts at 11, 22 and 33
        // fall inside 4-byte values, while the one at 44 falls between them.
        for (size_t cut = 0; cut < bytes.size(); cut += 11)
        {
            AvatarBytes truncated(bytes.begin(), bytes.begin() + cut);
            avmva::AvatarConstant* read = avmva::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, avmath::IdentityXform(), m_Allocator);
            // Each reader gets its own new constant, so the result of one cannot hide a failure of
            // the other.
            avmva::AvatarConstant* converted = avmva::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, avmath::IdentityXform(), m_Allocator);
            LogCapture log;
            AvatarReadBinary(*read, truncated, m_Allocator);
            AvatarReadTree(*converted, *tree, truncated, m_Allocator);
            // One log covers both reads, and a cut may cause several errors, so only their
            // presence is required.
            EXPECT_GT(log.Count(kLogTypeError), 0u) << cut;
            EXPECT_TRUE(avmva::IsAvatarConstantValid(*read)) << cut;
            EXPECT_TRUE(avmva::IsAvatarConstantValid(*converted)) << cut;
        }
        // A fixed seed gives the same sequence in every run, so a failing round number can be
        // reproduced.
        std::mt19937 random(159);
        for (int round = 0; round < 40; ++round)
        {
            AvatarBytes noise(bytes);
            // Overwrites up to 6 bytes and keeps the length. A position may repeat or receive its
            // old value, and altered bytes may still form valid data, so no error is demanded
            // here.
            for (int flips = 0; flips < 6; ++flips)
                noise[random() % noise.size()] = uint8_t(random());
            avmva::AvatarConstant* read = avmva::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, avmath::IdentityXform(), m_Allocator);
            avmva::AvatarConstant* converted = avmva::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, avmath::IdentityXform(), m_Allocator);
            LogCapture log;
            AvatarReadBinary(*read, noise, m_Allocator);
            AvatarReadTree(*converted, *tree, noise, m_Allocator);
            EXPECT_TRUE(avmva::IsAvatarConstantValid(*read)) << round;
            EXPECT_TRUE(avmva::IsAvatarConstantValid(*converted)) << round;
        }
    }
} // namespace
