/*
 * Checks how a Human record and the skeleton, pose and hand records it points to are created,
 * written, read, upgraded, copied and destroyed. Most tests build a byte buffer by hand, read it
 * into a fresh Human while a LogCapture is alive, then compare fields and logged messages. The
 * same buffer can take two routes: ReadBinary consumes the fields in a fixed order, while ReadTree
 * is guided by a type tree that describes the stored layout. Because the buffer has no field
 * names, its builder must keep exactly the order the binary read expects, and several tests rely
 * on byte offsets computed from that order.
 */
#include "Runtime/Animation/Movara/Tests/MovaraTransferTestSupport.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/Human.h"
#include "Runtime/Animation/Movara/MovaraTransfer.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    namespace humva = movara::animation;
    namespace humath = movara::math;
    typedef movaratest::Bytes HumanBytes;


    // A human over a 30-node chain skeleton with no axes, written field by field: the left hand
    // stores leftCount entries (100 + i), the right hand 15 (200 + i, capped to the skeleton).
    HumanBytes HumanHandWrittenBytes(uint32_t leftCount, int32_t firstBone = 0)
    {
        // With leftCount 15 the buffer is 788 bytes, and each further left-hand entry adds 4.
        // Nothing is range-checked here, so callers can use leftCount and firstBone to produce
        // lengths and indices that the reader has to handle.
        HumanBytes b;
        // Root transform as ten floats: translation (1, 2, 3), rotation (0, 0, 0, 1), scale (2, 2,
        // 2). Three translation floats are stored although the in-memory vector also has a w.
        for (float f : { 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 2.0f, 2.0f })
            movaratest::PutF32(b, f);
        movaratest::PutU32(b, 30);
        for (int32_t i = 0; i < 30; ++i)
        {
            // Every node's parent is the node before it, so node 17 has parent 16 and node 0 gets
            // -1, meaning no parent. The cast keeps the bit pattern of the negative value. The
            // second word is -1 because the skeleton has no axes to refer to.
            movaratest::PutU32(b, uint32_t(i - 1));
            movaratest::PutU32(b, uint32_t(-1));
        }
        // One identifier per node, 1000 to 1029. Being distinct, they reveal a read that has
        // slipped by an entry: node 29 must come back as 1029.
        movaratest::PutU32(b, 30);
        for (uint32_t i = 0; i < 30; ++i)
            movaratest::PutU32(b, 1000 + i);
        // Axes array of length zero, which still takes up its four-byte count.
        movaratest::PutU32(b, 0);
        movaratest::PutU32(b, 0); // pose
        // The count is written as given, even above the hand's capacity of 15, so the reader must
        // consume leftCount entries to find the right hand at its proper place.
        movaratest::PutU32(b, leftCount);
        // The first fifteen entries are 1 to 15. Later ones are 29, a valid node, so a surplus
        // entry cannot trigger a range error and would show up if it were stored over another one.
        for (uint32_t i = 0; i < leftCount; ++i)
            movaratest::PutU32(b, i < 15 ? i + 1 : 29);
        movaratest::PutU32(b, 15);
        // Nodes 15 to 29, which ends exactly on the last node of the skeleton.
        for (uint32_t i = 0; i < 15; ++i)
            movaratest::PutU32(b, 15 + i);
        movaratest::PutU32(b, 25);
        // Bone 0 takes the caller's value, odd bones map to the node of the same number and the
        // other even bones are unmapped. So bone 23 reads 23 and bone 24 reads -1.
        for (int32_t i = 0; i < 25; ++i)
            movaratest::PutU32(b, uint32_t(i == 0 ? firstBone : (i % 2 == 0 ? -1 : i)));
        movaratest::PutU32(b, 25);
        // 25 masses of 0.04 add up to 1, like the default masses, yet differ from them, so a test
        // can tell stored masses from defaults.
        for (uint32_t i = 0; i < 25; ++i)
            movaratest::PutF32(b, 0.04f);
        // The first float is read back as m_Scale (1.5) and the last as m_FeetSpacing (0.25), so
        // checking these two covers both ends of the run.
        for (float f : { 1.5f, 0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.25f })
            movaratest::PutF32(b, f);
        // Three flags, left hand true, right hand false and TDoF true, then one padding byte that
        // brings the buffer to a multiple of four.
        b.push_back(1);
        b.push_back(0);
        b.push_back(1);
        b.push_back(0);
        return b;
    }

    // gtest constructs a new fixture for each test, so every test starts with its own allocator
    // and with the type converters registered. Records taken from m_Allocator are not destroyed
    // one by one; the test about freeing uses a counting allocator instead.
    class MovaraHumanRecordTest : public ::testing::Test
    {
    protected:
        void SetUp() override { RegisterTypeConverters(); }
        movara::memory::ChainedAllocator m_Allocator{ 4096, kMemAnimation };
    };

    TEST_F(MovaraHumanRecordTest, NewHumanHasTheDefaults)
    {
        humva::Human* human = humva::CreateHuman(m_Allocator);
        ASSERT_NE(nullptr, human);
        // The blob copy test lines up its buffer to the same 16 bytes before viewing it as a
        // Human.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(human) % 16);
        EXPECT_TRUE(human->m_Skeleton.IsNull() && human->m_SkeletonPose.IsNull() && human->m_LeftHand.IsNull() && human->m_RightHand.IsNull());
        EXPECT_EQ(1.0f, human->m_RootX.q.w);
        EXPECT_EQ(1.0f, human->m_RootX.s.x);
        // Summed in double so that rounding over 25 additions stays well below the 1e-6 tolerance.
        double sum = 0.0;
        for (int i = 0; i < humva::kHumanBoneCount; ++i)
        {
            EXPECT_EQ(-1, human->m_HumanBoneIndex[i]);
            sum += human->m_HumanBoneMass[i];
        }
        EXPECT_NEAR(1.0, sum, 1e-6);
        // Default masses are weights divided by their total of 82.5, which is why they sum to 1.
        // Bone 0, for example, gets 12 / 82.5, about 0.145, while the last bone weighs nothing.
        EXPECT_FLOAT_EQ(12.0f / 82.5f, human->m_HumanBoneMass[0]);
        EXPECT_FLOAT_EQ(0.8f / 82.5f, human->m_HumanBoneMass[6]);
        EXPECT_FLOAT_EQ(0.2f / 82.5f, human->m_HumanBoneMass[21]);
        EXPECT_EQ(0.0f, human->m_HumanBoneMass[24]);
        EXPECT_EQ(1.0f, human->m_Scale);
        EXPECT_EQ(0.5f, human->m_ArmTwist);
        EXPECT_EQ(0.5f, human->m_LegTwist);
        EXPECT_EQ(0.05f, human->m_ArmStretch);
        EXPECT_EQ(0.05f, human->m_LegStretch);
        EXPECT_EQ(0.0f, human->m_FeetSpacing);
        EXPECT_FALSE(human->m_HasLeftHand || human->m_HasRightHand || human->m_HasTDoF);
        EXPECT_STREQ("Hips", humva::HumanBoneName(0));
        EXPECT_STREQ("UpperChest", humva::HumanBoneName(9));
        EXPECT_STREQ("Jaw", humva::HumanBoneName(24));
        // Both ends are probed: 24 is the last valid bone, and an index on either side of the
        // range gives null instead of reading outside the table.
        EXPECT_EQ(nullptr, humva::HumanBoneName(25));
        EXPECT_EQ(nullptr, humva::HumanBoneName(-1));
    }

    TEST_F(MovaraHumanRecordTest, HumanWithoutSubRecordsWritesEmptyOnesAndUnmappedHands)
    {
        humva::Human* human = humva::CreateHuman(m_Allocator);
        const HumanBytes bytes = movaratest::WriteBinary(*human, "Human");
        // root 40, skeleton 12, pose 4, two hands 64 each, bones 104, masses 104, 32, 3 + 1 pad.
        ASSERT_EQ(428u, bytes.size());
        uint32_t count = 0;
        int32_t entry = 0;
        // Offset 56 is 40 bytes of root, 12 of empty skeleton and 4 of empty pose, so it holds the
        // left hand's count; its first entry follows at 60. A missing hand is therefore written as
        // fifteen entries of -1, not as an empty array.
        std::memcpy(&count, bytes.data() + 56, 4);
        std::memcpy(&entry, bytes.data() + 60, 4);
        EXPECT_EQ(15u, count);
        EXPECT_EQ(-1, entry);
        // Writing must not create the missing records in the source; they are filled in by the
        // read alone.
        EXPECT_TRUE(human->m_Skeleton.IsNull());
        // The reader creates the missing records before reading them.
        humva::Human* read = humva::CreateHuman(m_Allocator);
        LogCapture log;
        movaratest::ReadBinary(*read, "Human", bytes, m_Allocator);
        EXPECT_EQ(0u, log.Count());
        ASSERT_FALSE(read->m_Skeleton.IsNull() || read->m_SkeletonPose.IsNull() || read->m_LeftHand.IsNull() || read->m_RightHand.IsNull());
        EXPECT_EQ(0u, read->m_Skeleton->m_Count);
        EXPECT_EQ(-1, read->m_RightHand->m_HandBoneIndex[14]);
        // The records created by the read are empty ones, so writing them gives the same bytes as
        // writing null pointers did.
        EXPECT_EQ(bytes, movaratest::WriteBinary(*read, "Human"));
    }

    // Stored hand lengths around the capacity of 15.
    TEST_F(MovaraHumanRecordTest, HandStaticVectorTakesAtMostItsCapacityAndStaysInStep)
    {
        // entry14 is the expected last slot of the left hand. With 14 stored entries that slot
        // keeps its default of -1; with 15 or more it holds the fifteenth value, 15, and the
        // surplus is dropped.
        struct Case { uint32_t stored; int32_t entry14; };
        const Case cases[] = { { 14, -1 }, { 15, 15 }, { 16, 15 }, { 20, 15 } };
        for (const Case& c : cases)
        {
            const HumanBytes bytes = HumanHandWrittenBytes(c.stored);
            humva::Human* human = humva::CreateHuman(m_Allocator);
            LogCapture log;
            movaratest::ReadBinary(*human, "Human", bytes, m_Allocator);
            // A surplus is not an error: even 20 stored entries must leave the log empty.
            EXPECT_EQ(0u, log.Count()) << c.stored;
            ASSERT_FALSE(human->m_LeftHand.IsNull());
            EXPECT_EQ(1, human->m_LeftHand->m_HandBoneIndex[0]) << c.stored;
            EXPECT_EQ(14, human->m_LeftHand->m_HandBoneIndex[13]) << c.stored;
            EXPECT_EQ(c.entry14, human->m_LeftHand->m_HandBoneIndex[14]) << c.stored;
            // Everything after the left hand is read from its own bytes.
            EXPECT_EQ(15, human->m_RightHand->m_HandBoneIndex[0]) << c.stored;
            EXPECT_EQ(29, human->m_RightHand->m_HandBoneIndex[14]) << c.stored;
            EXPECT_EQ(0, human->m_HumanBoneIndex[0]) << c.stored;
            EXPECT_EQ(23, human->m_HumanBoneIndex[23]) << c.stored;
            EXPECT_EQ(-1, human->m_HumanBoneIndex[24]) << c.stored;
            EXPECT_EQ(0.04f, human->m_HumanBoneMass[24]) << c.stored;
            EXPECT_EQ(1.5f, human->m_Scale) << c.stored;
            EXPECT_EQ(0.25f, human->m_FeetSpacing) << c.stored;
            EXPECT_TRUE(human->m_HasLeftHand) << c.stored;
            EXPECT_FALSE(human->m_HasRightHand) << c.stored;
            EXPECT_TRUE(human->m_HasTDoF) << c.stored;
            EXPECT_EQ(30u, human->m_Skeleton->m_Count) << c.stored;
            EXPECT_EQ(1029u, human->m_Skeleton->m_ID[29]) << c.stored;
            EXPECT_EQ(2.0f, human->m_RootX.s.z) << c.stored;
            EXPECT_EQ(3.0f, human->m_RootX.t.z) << c.stored;
        }
    }

    TEST_F(MovaraHumanRecordTest, BoneIndicesOutsideTheSkeletonAreRefused)
    {
        // Node 29 is the last valid target, 30 is one past the end, and -2 shows that -1 is the
        // one negative value accepted. A null message marks the case that must load.
        struct Case { int32_t firstBone; const char* message; };
        const Case cases[] = {
            { 29, nullptr },
            { 30, "Human bone 0 (Hips) maps to node 30 of a skeleton of 30 nodes" },
            { -2, "Human bone 0 (Hips) maps to node -2 of a skeleton of 30 nodes" },
        };
        for (const Case& c : cases)
        {
            humva::Human* human = humva::CreateHuman(m_Allocator);
            LogCapture log;
            movaratest::ReadBinary(*human, "Human", HumanHandWrittenBytes(15, c.firstBone), m_Allocator);
            if (c.message == nullptr)
            {
                EXPECT_EQ(0u, log.Count());
                EXPECT_EQ(29, human->m_HumanBoneIndex[0]);
                EXPECT_EQ(1, human->m_LeftHand->m_HandBoneIndex[0]);
                continue;
            }
            EXPECT_EQ(1u, log.Count(kLogTypeError)) << c.firstBone;
            EXPECT_EQ(1u, log.Count(LogExpectation().Message(c.message))) << c.firstBone;
            // One bad index clears the whole mapping, both for the body bones and for the left
            // hand, so no partly mapped human remains.
            for (int i = 0; i < humva::kHumanBoneCount; ++i)
                EXPECT_EQ(-1, human->m_HumanBoneIndex[i]) << i;
            EXPECT_EQ(-1, human->m_LeftHand->m_HandBoneIndex[0]);
        }
        // A hand phalange past the skeleton (29 is the last node; the 16th entry is dropped).
        HumanBytes bytes = HumanHandWrittenBytes(15);
        // Adds up to 420: root 40, node count and nodes 244, identifier count and identifiers 124,
        // axes count 4, pose count 4, and the left hand's own count 4. It must change together
        // with the layout in HumanHandWrittenBytes.
        const size_t leftFirst = 40 + 4 + 240 + 4 + 120 + 4 + 4 + 4;
        int32_t past = 30;
        // Overwrites entry 3, at byte 432, with a node one past the end. This is the 3 that the
        // expected message names.
        std::memcpy(bytes.data() + leftFirst + 4 * 3, &past, 4);
        humva::Human* human = humva::CreateHuman(m_Allocator);
        LogCapture log;
        movaratest::ReadBinary(*human, "Human", bytes, m_Allocator);
        EXPECT_EQ(1u, log.Count(LogExpectation().Message("Left hand bone 3 maps to node 30 of a skeleton of 30 nodes")));
        // The bad entry is in the left hand, but the right hand and the body bones are cleared
        // too. Bone 1 is stored as 1, so reading -1 there proves the reset.
        EXPECT_EQ(-1, human->m_LeftHand->m_HandBoneIndex[0]);
        EXPECT_EQ(-1, human->m_RightHand->m_HandBoneIndex[0]);
        EXPECT_EQ(-1, human->m_HumanBoneIndex[1]);
    }

    TEST_F(MovaraHumanRecordTest, HumanTypeTreeAndTreeReadOfTheSameBytes)
    {
        humva::Human* human = humva::CreateHuman(m_Allocator);
        // The sub-records of this human are still null, yet the tree has to describe them in full,
        // as the paths below m_Skeleton.data and m_LeftHand.data show.
        std::shared_ptr<TypeTree> tree = movaratest::BuildTree(*human, "Human");
        EXPECT_EQ(2, tree->Root().GetNode()->m_Version);
        struct Expected { const char* path; const char* type; };
        const Expected expected[] = {
            { "m_RootX", "xform" }, { "m_RootX.q", "float4" }, { "m_Skeleton", "OffsetPtr" }, { "m_Skeleton.data", "Skeleton" },
            { "m_Skeleton.data.m_ID.Array.data", "unsigned int" }, { "m_SkeletonPose.data", "SkeletonPose" },
            { "m_LeftHand", "OffsetPtr" }, { "m_LeftHand.data", "Hand" }, { "m_LeftHand.data.m_HandBoneIndex", "staticvector" },
            { "m_LeftHand.data.m_HandBoneIndex.Array.data", "int" }, { "m_RightHand.data", "Hand" },
            { "m_HumanBoneIndex", "staticvector" }, { "m_HumanBoneIndex.Array.data", "int" },
            { "m_HumanBoneMass", "staticvector" }, { "m_HumanBoneMass.Array.data", "float" },
            { "m_Scale", "float" }, { "m_FeetSpacing", "float" }, { "m_HasTDoF", "bool" },
        };
        for (const Expected& e : expected)
        {
            TypeTreeIterator node = tree->Root().FindByPath(e.path);
            // Must be an assert, as the next line uses the node.
            ASSERT_FALSE(node.IsNull()) << e.path;
            EXPECT_STREQ(e.type, node.Type()) << e.path;
        }
        EXPECT_NE(0u, tree->Root().FindByPath("m_HasTDoF").GetNode()->m_MetaFlag & 0x4000u);
        const HumanBytes bytes = HumanHandWrittenBytes(15);
        humva::Human* converted = humva::CreateHuman(m_Allocator);
        LogCapture log;
        movaratest::ReadTree(*converted, "Human", *tree, bytes, m_Allocator);
        EXPECT_EQ(0u, log.Count());
        ASSERT_FALSE(converted->m_LeftHand.IsNull());
        EXPECT_EQ(15, converted->m_LeftHand->m_HandBoneIndex[14]);
        EXPECT_EQ(23, converted->m_HumanBoneIndex[23]);
        EXPECT_EQ(0.25f, converted->m_FeetSpacing);
        // The bytes match because exactly 15 left-hand entries were stored. A longer stored array
        // would be cut to the capacity and written back shorter.
        EXPECT_EQ(bytes, movaratest::WriteBinary(*converted, "Human"));
    }

    // The first stored form: no upper chest bone, so 24 bone indices; and no left hand field.
    struct HumanStoredV1
    {
        static const char* GetTypeString() { return "Human"; }
        static constexpr bool MightContainPPtr() { return false; }
        static constexpr bool AllowTypeNameConversion() { return false; }
        // version and boneCount are not stored as fields. They shape the output, which lets one
        // struct produce the old layout as well as near misses that must not be upgraded.
        int version = 1;
        size_t boneCount = 24;
        humva::OffsetPtr<humva::Skeleton> m_Skeleton;
        std::int32_t m_HumanBoneIndex[25];
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Tags the data with the chosen version, which, together with the stored length,
            // decides whether the reader shifts the indices.
            transfer.SetVersion(version);
            humva::TransferMovaraRecordLink(transfer, m_Skeleton, "m_Skeleton");
            // Transfers the first boneCount entries, so the 25-entry array can stand for 24 or 25
            // stored bones.
            humva::TransferMovaraFixedArray(transfer, m_HumanBoneIndex, boneCount, "m_HumanBoneIndex");
        }
    };

    TEST_F(MovaraHumanRecordTest, VersionOneBoneIndicesGainTheUpperChest)
    {
        struct Case { int version; size_t stored; bool shifted; };
        // The shift needs both conditions: version 1 and 24 entries. Version 1 with 25 entries
        // already has room for the upper chest, and version 2 with 24 is simply a short array.
        const Case cases[] = { { 1, 24, true }, { 1, 25, false }, { 2, 24, false } };
        for (const Case& c : cases)
        {
            HumanStoredV1 old;
            old.version = c.version;
            old.boneCount = c.stored;
            // Forty nodes keep the largest index used here, 25, inside the skeleton, so range
            // checking cannot clear the mapping.
            old.m_Skeleton.Set(humva::CreateSkeleton(40, 0, m_Allocator));
            // The condition holds for all 25 values of i, so entry i is i + 1 throughout. Each
            // value is different, which makes a shift by one slot visible.
            for (int i = 0; i < 25; ++i)
                old.m_HumanBoneIndex[i] = 100 + i < 125 ? i + 1 : -1;
            const HumanBytes bytes = movaratest::WriteBinary(old, "Human");
            std::shared_ptr<TypeTree> tree = movaratest::BuildTree(old, "Human");
            humva::Human* human = humva::CreateHuman(m_Allocator);
            // Set before the read so that the test can tell a pointer left alone from one replaced
            // by a new record.
            humva::Hand* left = humva::CreateHand(m_Allocator);
            human->m_LeftHand.Set(left);
            LogCapture log;
            movaratest::ReadTree(*human, "Human", *tree, bytes, m_Allocator);
            EXPECT_EQ(0u, log.Count());
            // A field the data lacks keeps its value, offset pointers included.
            EXPECT_EQ(left, human->m_LeftHand.Get());
            EXPECT_TRUE(human->m_RightHand.IsNull());
            ASSERT_EQ(40u, human->m_Skeleton->m_Count);
            // Bones before the upper chest, which is bone 9, keep their place in all three cases.
            EXPECT_EQ(9, human->m_HumanBoneIndex[8]) << c.version << c.stored;
            if (c.shifted)
            {
                // The new slot 9 is unmapped and the old entries from 9 on move up by one: old
                // entry 9, value 10, lands in slot 10, and old entry 23, value 24, lands in slot
                // 24.
                EXPECT_EQ(-1, human->m_HumanBoneIndex[9]);
                EXPECT_EQ(10, human->m_HumanBoneIndex[10]);
                EXPECT_EQ(24, human->m_HumanBoneIndex[24]);
            }
            else
            {
                EXPECT_EQ(10, human->m_HumanBoneIndex[9]) << c.version << c.stored;
                EXPECT_EQ(11, human->m_HumanBoneIndex[10]) << c.version << c.stored;
                // Without a shift, slot 24 is filled when 25 entries are stored and otherwise
                // keeps its default of -1.
                EXPECT_EQ(c.stored == 25 ? 25 : -1, human->m_HumanBoneIndex[24]) << c.version << c.stored;
            }
            // The masses are left as the defaults (not stored).
            EXPECT_FLOAT_EQ(12.0f / 82.5f, human->m_HumanBoneMass[9]);
        }
    }

    TEST_F(MovaraHumanRecordTest, DestroyFreesWhatTheReadCreated)
    {
        movara::memory::HeapAllocator heap(kMemAnimation);
        // Forwards to the heap while counting live blocks. Null is left out of the count, because
        // freeing an absent block would otherwise push the balance below zero.
        struct Counting : movara::memory::RuntimeBaseAllocator
        {
            movara::memory::HeapAllocator* heap;
            int live = 0;
            void* Allocate(std::uint64_t size, std::uint64_t align) override { ++live; return heap->Allocate(size, align); }
            void Deallocate(void* p) override { if (p != nullptr) { --live; heap->Deallocate(p); } }
        } counting;
        counting.heap = &heap;
        humva::Human* human = humva::CreateHuman(counting);
        movaratest::ReadBinary(*human, "Human", HumanHandWrittenBytes(15), counting);
        // Human, skeleton with nodes and identifiers, pose, two hands.
        EXPECT_EQ(7, counting.live);
        // Destroying the human must also free the records that the read allocated, so it has to
        // get the same allocator the read used. Null is accepted by both destroy functions and
        // changes nothing.
        humva::DestroyHuman(human, counting);
        EXPECT_EQ(0, counting.live);
        humva::DestroyHuman(nullptr, counting);
        humva::DestroyHand(nullptr, counting);
        EXPECT_EQ(0, counting.live);
    }

    TEST_F(MovaraHumanRecordTest, TruncatedAndRandomHumanBytesNeverCrash)
    {
        // Twenty left-hand entries make the buffer 808 bytes and include a surplus, so cuts and
        // changed bytes can also fall in entries that are dropped.
        const HumanBytes bytes = HumanHandWrittenBytes(20);
        humva::Human* shape = humva::CreateHuman(m_Allocator);
        std::shared_ptr<TypeTree> tree = movaratest::BuildTree(*shape, "Human");
        // Steps of 7 do not line up with the four-byte fields, so cuts fall inside values as well
        // as between them. The last cut, 805, removes just the final three bytes.
        for (size_t cut = 0; cut < bytes.size(); cut += 7)
        {
            HumanBytes truncated(bytes.begin(), bytes.begin() + cut);
            humva::Human* human = humva::CreateHuman(m_Allocator);
            humva::Human* converted = humva::CreateHuman(m_Allocator);
            LogCapture log;
            movaratest::ReadBinary(*human, "Human", truncated, m_Allocator);
            movaratest::ReadTree(*converted, "Human", *tree, truncated, m_Allocator);
            // The log spans both reads, so an error from either satisfies this check. The validity
            // checks apply to each human separately.
            EXPECT_GT(log.Count(kLogTypeError), 0u) << cut;
            EXPECT_TRUE(humva::IsHumanValid(*human)) << cut;
            EXPECT_TRUE(humva::IsHumanValid(*converted)) << cut;
        }
        // A fixed seed makes a failing round repeatable.
        std::mt19937 random(158);
        for (int round = 0; round < 40; ++round)
        {
            HumanBytes noise(bytes);
            // Changes at most eight bytes, since a position can come up twice. The damage may be
            // harmless, for instance in a mass, so no error is demanded, just a human that is
            // still valid.
            for (int flips = 0; flips < 8; ++flips)
                noise[random() % noise.size()] = uint8_t(random());
            humva::Human* human = humva::CreateHuman(m_Allocator);
            humva::Human* converted = humva::CreateHuman(m_Allocator);
            LogCapture log;
            movaratest::ReadBinary(*human, "Human", noise, m_Allocator);
            movaratest::ReadTree(*converted, "Human", *tree, noise, m_Allocator);
            EXPECT_TRUE(humva::IsHumanValid(*human)) << round;
            EXPECT_TRUE(humva::IsHumanValid(*converted)) << round;
            ASSERT_FALSE(human->m_Skeleton.IsNull()) << round;
            EXPECT_TRUE(humva::IsSkeletonValid(*human->m_Skeleton.Get())) << round;
        }
    }

    TEST_F(MovaraHumanRecordTest, HumanBlobCopyKeepsItsSubRecords)
    {
        humva::Human* human = humva::CreateHuman(m_Allocator);
        movaratest::ReadBinary(*human, "Human", HumanHandWrittenBytes(15), m_Allocator);
        dynamic_array<uint8_t> image(kMemTempAlloc);
        {
            BlobWrite writer(image, 0, kTransferTargetPlatformSelf);
            writer.Transfer(*human, "Base");
        }
        // Sixteen spare bytes leave room to move the start forward to an aligned address.
        std::vector<uint8_t> moved(image.size() + 16);
        // Distance to the next multiple of 16: an address ending 8 past one gives 8, and an
        // aligned address gives 16 % 16 = 0 rather than a needless 16.
        uint8_t* at = moved.data() + (16 - reinterpret_cast<uintptr_t>(moved.data()) % 16) % 16;
        std::memcpy(at, image.data(), image.size());
        // Views the bytes in place, with no read step. This works at a new address because the
        // sub-record links are offsets, not absolute pointers.
        const humva::Human& copy = *reinterpret_cast<const humva::Human*>(at);
        ASSERT_FALSE(copy.m_Skeleton.IsNull() || copy.m_LeftHand.IsNull());
        // The links must resolve inside the copied bytes, not back into the source human or the
        // first image.
        EXPECT_GT(reinterpret_cast<const uint8_t*>(copy.m_Skeleton.Get()), at);
        EXPECT_LT(reinterpret_cast<const uint8_t*>(copy.m_RightHand.Get()), at + image.size());
        EXPECT_EQ(30u, copy.m_Skeleton->m_Count);
        EXPECT_EQ(1017u, copy.m_Skeleton->m_ID[17]);
        EXPECT_EQ(16, copy.m_Skeleton->m_Node[17].m_ParentId);
        EXPECT_EQ(15, copy.m_LeftHand->m_HandBoneIndex[14]);
        EXPECT_EQ(29, copy.m_RightHand->m_HandBoneIndex[14]);
        EXPECT_EQ(0.25f, copy.m_FeetSpacing);
        EXPECT_TRUE(copy.m_HasTDoF);
        EXPECT_TRUE(humva::IsHumanValid(copy));
    }

    TEST_F(MovaraHumanRecordTest, HandNameTablesAndPoseOperations)
    {
        const char* const fingers[] = { "Thumb", "Index", "Middle", "Ring", "Little" };
        for (int i = 0; i < 5; ++i)
            EXPECT_STREQ(fingers[i], humva::HandFingerName(i));
        EXPECT_EQ(nullptr, humva::HandFingerName(5));
        EXPECT_EQ(nullptr, humva::HandFingerName(-1));
        EXPECT_STREQ("Proximal", humva::HandPhalangeName(0));
        EXPECT_STREQ("Distal", humva::HandPhalangeName(2));
        EXPECT_EQ(nullptr, humva::HandPhalangeName(3));
        const char* const dofs[] = { "1 Stretched", "Spread", "2 Stretched", "3 Stretched" };
        for (int i = 0; i < 4; ++i)
            EXPECT_STREQ(dofs[i], humva::HandFingerDoFName(i));
        EXPECT_EQ(nullptr, humva::HandFingerDoFName(4));

        humva::Hand hand;
        // Fills the slots with values other than -1, so the check after the reset cannot pass by
        // luck.
        for (int i = 0; i < humva::kHandBoneCount; ++i)
            hand.m_HandBoneIndex[i] = i;
        humva::ResetHandBoneIndices(hand);
        for (int i = 0; i < humva::kHandBoneCount; ++i)
            EXPECT_EQ(-1, hand.m_HandBoneIndex[i]);

        humva::HandPose source;
        // Gives every float a nonzero pattern first, so the zeros and ones below must come from
        // ResetHandPose.
        std::memset(static_cast<void*>(&source), 0x3F, sizeof(source));
        humva::ResetHandPose(source);
        EXPECT_EQ(0.0f, source.m_GrabX.t.w);
        EXPECT_EQ(1.0f, source.m_GrabX.q.w);
        EXPECT_EQ(0.0f, source.m_GrabX.q.x);
        EXPECT_EQ(1.0f, source.m_GrabX.s.w);
        EXPECT_EQ(0.0f, source.m_DoFArray[19]);
        EXPECT_EQ(0.0f, source.m_Grab);
        EXPECT_EQ(0.0f, source.m_Override);
        // Half steps give each degree of freedom its own value; the one at index 19 becomes 9.5.
        for (int i = 0; i < humva::HandPose::kDoFCount; ++i)
            source.m_DoFArray[i] = float(i) * 0.5f;
        // Set to values that differ from the reset destination, to show that CopyHandDoF carries
        // over the DoF array but neither the grab amount nor the grab transform.
        source.m_Grab = 9.0f;
        source.m_GrabX.t.x = 4.0f;
        humva::HandPose destination;
        humva::ResetHandPose(destination);
        humva::CopyHandDoF(source, destination);
        EXPECT_EQ(9.5f, destination.m_DoFArray[19]);
        EXPECT_EQ(0.5f, destination.m_DoFArray[1]);
        EXPECT_EQ(0.0f, destination.m_Grab);
        EXPECT_EQ(0.0f, destination.m_GrabX.t.x);
    }
} // namespace
