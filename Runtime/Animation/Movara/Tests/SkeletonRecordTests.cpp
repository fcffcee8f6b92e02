/*
 * Checks skeleton and pose records through creation, storage, copying and lookup by identifier.
 * The storage tests turn records into bytes, or start from bytes built by hand, and read them
 * either directly with ReadBinary or through a type tree with ReadTree; they then compare fields,
 * bytes and logged messages. SkeletonHandWrittenBytes supplies the image shared by the good read,
 * the refusals and the truncation test, and its parameters let a test spoil one value at a time. A
 * LogCapture has to exist before the read it judges, and its scope decides which messages it
 * counts. What the destroy functions free is checked through SkeletonTrackingAllocator, which
 * stands in for the fixture's allocator in that one test.
 */
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/Animation/Movara/Tests/MovaraTransferTestSupport.h"
#include "Runtime/Animation/Movara/MovaraTransfer.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
    namespace skmva = movara::animation;
    namespace skmath = movara::math;
    typedef movaratest::Bytes SkeletonBytes;

    // Matched against the log in the huge-count test, line break included, so a change to the
    // wording of the reader's message has to be made here too.
    const char* const kSkeletonCorruptMessage = "The file 'none' is corrupted! Remove it and launch zolva again!\n[Position out of bounds!]";

    // Heap allocations with a record of what is live, to see what a destroy function frees.
    class SkeletonTrackingAllocator : public movara::memory::RuntimeBaseAllocator
    {
    public:
        SkeletonTrackingAllocator() : m_Heap(kMemAnimation) {}
        // Returns whatever a test left live, so an ASSERT that leaves the test early does not also
        // leak. The loop calls the heap directly: going through Deallocate would erase from m_Live
        // while it is being iterated.
        ~SkeletonTrackingAllocator() override
        {
            for (void* p : m_Live)
                m_Heap.Deallocate(p);
        }
        void* Allocate(std::uint64_t size, std::uint64_t align) override
        {
            void* p = m_Heap.Allocate(size, align);
            // A failed allocation is not recorded, so LiveCount counts only blocks that exist.
            if (p != nullptr)
            {
                m_Live.insert(p);
                m_Alignments.push_back(align);
            }
            return p;
        }
        void Deallocate(void* p) override
        {
            // Freeing null is allowed and has to leave before the check below, because null is
            // never in m_Live and erase would return 0 for it.
            if (p == nullptr)
                return;
            EXPECT_EQ(1u, m_Live.erase(p)) << "freed twice or never allocated";
            m_Heap.Deallocate(p);
        }
        size_t LiveCount() const { return m_Live.size(); }
        const std::vector<std::uint64_t>& Alignments() const { return m_Alignments; }

    private:
        movara::memory::HeapAllocator m_Heap;
        std::set<void*> m_Live;
        std::vector<std::uint64_t> m_Alignments;
    };


    // Two nodes (root without axes, child with axes 0), identifiers 7 and 9, one axes record,
    // written field by field as the stored form lays them out.
    SkeletonBytes SkeletonHandWrittenBytes(uint32_t idCount = 2, int32_t childParent = 0, int32_t childAxes = 0)
    {
        // The layout is a node count, the nodes, an identifier count, the identifiers, an axes
        // count and the axes, in 32-bit words throughout. Each array carries its own count, which
        // is what allows a test to make the counts disagree.
        SkeletonBytes b;
        movaratest::PutU32(b, 2);
        // The root has parent -1 and axes -1, the two "none" values. Only the child's values come
        // from the parameters.
        movaratest::PutU32(b, uint32_t(-1)); movaratest::PutU32(b, uint32_t(-1));
        movaratest::PutU32(b, uint32_t(childParent)); movaratest::PutU32(b, uint32_t(childAxes));
        // The node count above stays 2 whatever idCount is, so 1 or 3 gives an image whose arrays
        // are well formed one by one but do not fit together.
        movaratest::PutU32(b, idCount);
        for (uint32_t i = 0; i < idCount; ++i)
            movaratest::PutU32(b, 7 + 2 * i);
        movaratest::PutU32(b, 1);
        // In order: four floats of m_PreQ, four of m_PostQ, three of m_Sgn, three of m_Limit.m_Min
        // and three of m_Limit.m_Max. The length 2.5 and the type 5 follow, which makes 19 words
        // or 76 bytes for the record. Almost all values differ from their neighbours so that a
        // field read from the wrong place shows up.
        const float axes[17] = { 0.1f, 0.2f, 0.3f, 0.9f, 0.0f, 0.0f, 0.6f, 0.8f, -1.0f, 1.0f, -1.0f, -0.5f, -0.6f, -0.7f, 0.5f, 0.6f, 0.7f };
        for (float f : axes)
            movaratest::PutF32(b, f);
        movaratest::PutF32(b, 2.5f);
        movaratest::PutU32(b, 5);
        return b;
    }

    class MovaraSkeletonRecordTest : public ::testing::Test
    {
    protected:
        void SetUp() override { RegisterTypeConverters(); }
        // Declared in the fixture, so each test starts with a new one. The tests that create
        // skeletons from it make no destroy calls; those belong to the test with the tracking
        // allocator.
        movara::memory::ChainedAllocator m_Allocator{ 4096, kMemAnimation };
    };

    TEST_F(MovaraSkeletonRecordTest, OffsetPtrNullAndRelativeTargets)
    {
        skmva::OffsetPtr<int> pointer;
        EXPECT_TRUE(pointer.IsNull());
        EXPECT_EQ(nullptr, pointer.Get());
        int target = 5;
        pointer.Set(&target);
        EXPECT_EQ(&target, pointer.Get());
        // The offset counts from the address of the pointer object itself, not from the start of a
        // block. A block that holds both pointer and target can therefore be moved as a whole,
        // while copying the pointer alone to another address changes what it refers to.
        EXPECT_EQ(reinterpret_cast<intptr_t>(&target) - reinterpret_cast<intptr_t>(&pointer), pointer.GetOffset());
        // Null is stored as offset 0, which means an OffsetPtr cannot refer to its own address.
        pointer.Set(nullptr);
        EXPECT_TRUE(pointer.IsNull());
        EXPECT_EQ(0, pointer.GetOffset());
        EXPECT_EQ(nullptr, pointer.Get());
    }

    TEST_F(MovaraSkeletonRecordTest, CreatedSkeletonHasDefaultsAndDestroyFreesEverything)
    {
        SkeletonTrackingAllocator tracking;
        skmva::Skeleton* skeleton = skmva::CreateSkeleton(3, 2, tracking);
        ASSERT_NE(nullptr, skeleton);
        EXPECT_EQ(3u, skeleton->m_Count);
        EXPECT_EQ(2u, skeleton->m_AxesCount);
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(-1, skeleton->m_Node[i].m_ParentId);
            EXPECT_EQ(-1, skeleton->m_Node[i].m_AxesId);
            EXPECT_EQ(0u, skeleton->m_ID[i]);
        }
        const skmva::Axes& axes = skeleton->m_AxesArray[1];
        // Checked on element 1 rather than 0, so the size of an Axes must keep the 16-byte
        // alignment as well as the start of the array.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&axes) % 16);
        EXPECT_EQ(1.0f, axes.m_PreQ.w);
        EXPECT_EQ(0.0f, axes.m_PreQ.x);
        EXPECT_EQ(1.0f, axes.m_PostQ.w);
        EXPECT_EQ(1.0f, axes.m_Sgn.z);
        // The default limits are the wrong way round on purpose of the conversion rules: a minimum
        // of 1 and a maximum of -1 lie on the wrong sides of zero, and such limits pass an angle
        // through unscaled instead of locking the axis as zero limits would.
        EXPECT_EQ(1.0f, axes.m_Limit.m_Min.x);
        EXPECT_EQ(-1.0f, axes.m_Limit.m_Max.y);
        EXPECT_EQ(1.0f, axes.m_Length);
        EXPECT_EQ(3u, axes.m_Type);
        // Four blocks: the skeleton record and one each for the nodes, the identifiers and the
        // axes.
        EXPECT_EQ(4u, tracking.LiveCount());
        skmva::SkeletonPose* pose = skmva::CreateSkeletonPose(*skeleton, tracking);
        ASSERT_NE(nullptr, pose);
        ASSERT_EQ(3u, pose->m_Count);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pose->m_X.Get()) % 16);
        EXPECT_EQ(1.0f, pose->m_X[2].q.w);
        EXPECT_EQ(1.0f, pose->m_X[2].s.y);
        EXPECT_EQ(0.0f, pose->m_X[2].t.x);
        // The pose adds two blocks, its record and its transform array, to the skeleton's four.
        EXPECT_EQ(6u, tracking.LiveCount());
        skmva::DestroySkeletonPose(pose, tracking);
        skmva::DestroySkeleton(skeleton, tracking);
        EXPECT_EQ(0u, tracking.LiveCount());
        // Both destroy functions accept null. The tracking allocator ignores a null free, so the
        // calls only have to return without touching a record.
        skmva::DestroySkeleton(nullptr, tracking);
        skmva::DestroySkeletonPose(nullptr, tracking);
        // An empty skeleton owns no arrays.
        skmva::Skeleton* empty = skmva::CreateSkeleton(0, 0, tracking);
        EXPECT_TRUE(empty->m_Node.IsNull() && empty->m_ID.IsNull() && empty->m_AxesArray.IsNull());
        EXPECT_EQ(1u, tracking.LiveCount());
        skmva::DestroySkeleton(empty, tracking);
        EXPECT_EQ(0u, tracking.LiveCount());
    }

    TEST_F(MovaraSkeletonRecordTest, EmptySkeletonIsTwelveBytesAndReadsBackWithNullArrays)
    {
        skmva::Skeleton* skeleton = skmva::CreateSkeleton(0, 0, m_Allocator);
        const SkeletonBytes bytes = movaratest::WriteBinary(*skeleton, "Skeleton");
        // Three arrays of length zero leave just their three 4-byte counts, all zero.
        EXPECT_EQ(SkeletonBytes(12, 0), bytes);
        skmva::Skeleton* read = skmva::CreateSkeleton(0, 0, m_Allocator);
        LogCapture log;
        movaratest::ReadBinary(*read, "Skeleton", bytes, m_Allocator);
        EXPECT_EQ(0u, log.Count());
        EXPECT_EQ(0u, read->m_Count);
        EXPECT_EQ(0u, read->m_AxesCount);
        EXPECT_TRUE(read->m_Node.IsNull() && read->m_ID.IsNull() && read->m_AxesArray.IsNull());
    }

    TEST_F(MovaraSkeletonRecordTest, HandWrittenSkeletonBytesReadAndWriteBackIdentically)
    {
        const SkeletonBytes bytes = SkeletonHandWrittenBytes();
        // Node count 4, two nodes of 8 bytes, identifier count 4, two identifiers of 4 bytes, axes
        // count 4 and one axes record of 76: 112 bytes in all.
        ASSERT_EQ(4u + 16u + 4u + 8u + 4u + 76u, bytes.size());
        skmva::Skeleton* skeleton = skmva::CreateSkeleton(0, 0, m_Allocator);
        {
            LogCapture log;
            movaratest::ReadBinary(*skeleton, "Skeleton", bytes, m_Allocator);
            EXPECT_EQ(0u, log.Count());
        }
        ASSERT_EQ(2u, skeleton->m_Count);
        ASSERT_EQ(1u, skeleton->m_AxesCount);
        EXPECT_EQ(-1, skeleton->m_Node[0].m_ParentId);
        EXPECT_EQ(0, skeleton->m_Node[1].m_ParentId);
        EXPECT_EQ(0, skeleton->m_Node[1].m_AxesId);
        EXPECT_EQ(7u, skeleton->m_ID[0]);
        EXPECT_EQ(9u, skeleton->m_ID[1]);
        const skmva::Axes& axes = skeleton->m_AxesArray[0];
        // In the stored bytes the axes record begins at 4 + 16 + 4 + 8 + 4 = 36, which is not a
        // multiple of 16, so the reader has to place it in aligned memory of its own.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&axes) % 16);
        EXPECT_EQ(0.3f, axes.m_PreQ.z);
        EXPECT_EQ(0.9f, axes.m_PreQ.w);
        EXPECT_EQ(0.8f, axes.m_PostQ.w);
        EXPECT_EQ(-1.0f, axes.m_Sgn.x);
        EXPECT_EQ(-1.0f, axes.m_Sgn.z);
        EXPECT_EQ(-0.5f, axes.m_Limit.m_Min.x);
        EXPECT_EQ(0.7f, axes.m_Limit.m_Max.z);
        EXPECT_EQ(2.5f, axes.m_Length);
        EXPECT_EQ(5u, axes.m_Type);
        EXPECT_EQ(bytes, movaratest::WriteBinary(*skeleton, "Skeleton"));

        // The tree reader takes the same bytes through the stored tree.
        skmva::Skeleton* converted = skmva::CreateSkeleton(0, 0, m_Allocator);
        // An empty skeleton is enough to build the tree from, since the tree describes element
        // types and not how many elements there are. Here the stored and the current tree agree,
        // so the result must match the direct read.
        std::shared_ptr<TypeTree> tree = movaratest::BuildTree(*converted, "Skeleton");
        movaratest::ReadTree(*converted, "Skeleton", *tree, bytes, m_Allocator);
        ASSERT_EQ(2u, converted->m_Count);
        EXPECT_EQ(9u, converted->m_ID[1]);
        EXPECT_EQ(0.7f, converted->m_AxesArray[0].m_Limit.m_Max.z);
        EXPECT_EQ(bytes, movaratest::WriteBinary(*converted, "Skeleton"));
    }

    TEST_F(MovaraSkeletonRecordTest, SkeletonAndPoseTypeTreesNameEveryField)
    {
        skmva::Skeleton* skeleton = skmva::CreateSkeleton(0, 0, m_Allocator);
        std::shared_ptr<TypeTree> tree = movaratest::BuildTree(*skeleton, "Skeleton");
        struct Expected { const char* path; const char* type; };
        const Expected expected[] = {
            { "m_Node", "vector" }, { "m_Node.Array", "Array" }, { "m_Node.Array.size", "int" }, { "m_Node.Array.data", "Node" },
            { "m_Node.Array.data.m_ParentId", "int" }, { "m_Node.Array.data.m_AxesId", "int" },
            { "m_ID", "vector" }, { "m_ID.Array.data", "unsigned int" },
            { "m_AxesArray", "vector" }, { "m_AxesArray.Array.data", "Axes" },
            { "m_AxesArray.Array.data.m_PreQ", "float4" }, { "m_AxesArray.Array.data.m_PostQ", "float4" },
            { "m_AxesArray.Array.data.m_Sgn", "float3" }, { "m_AxesArray.Array.data.m_Limit", "Limit" },
            { "m_AxesArray.Array.data.m_Limit.m_Min", "float3" }, { "m_AxesArray.Array.data.m_Limit.m_Max", "float3" },
            { "m_AxesArray.Array.data.m_Length", "float" }, { "m_AxesArray.Array.data.m_Type", "unsigned int" },
            { "m_AxesArray.Array.data.m_PreQ.w", "float" }, { "m_AxesArray.Array.data.m_Sgn.z", "float" },
        };
        for (const Expected& e : expected)
        {
            TypeTreeIterator node = tree->Root().FindByPath(e.path);
            ASSERT_FALSE(node.IsNull()) << e.path;
            EXPECT_STREQ(e.type, node.Type()) << e.path;
        }
        // A float3 has a fourth component in memory, but only x, y and z are stored. If w appeared
        // in the tree, each m_Sgn, m_Min and m_Max would grow by 4 bytes and the sizes expected
        // elsewhere would no longer hold.
        EXPECT_TRUE(tree->Root().FindByPath("m_AxesArray.Array.data.m_Sgn.w").IsNull());
        // Masked to the one bit under test, so other flags on the node do not affect the result.
        EXPECT_EQ(0x200000u, tree->Root().FindByPath("m_AxesArray.Array.data.m_Sgn").GetNode()->m_MetaFlag & 0x200000u);
        EXPECT_EQ(0x200000u, tree->Root().FindByPath("m_AxesArray.Array.data.m_PreQ").GetNode()->m_MetaFlag & 0x200000u);
        EXPECT_EQ(1, tree->Root().GetNode()->m_Version);

        skmva::SkeletonPose* pose = skmva::CreateSkeletonPose(0u, m_Allocator);
        std::shared_ptr<TypeTree> poseTree = movaratest::BuildTree(*pose, "SkeletonPose");
        EXPECT_STREQ("xform", poseTree->Root().FindByPath("m_X.Array.data").Type());
        std::vector<std::string> children;
        // Walks the siblings in tree order, because the order t, q, s is part of the stored form:
        // names and types alone would not catch two swapped fields.
        for (TypeTreeIterator c = poseTree->Root().FindByPath("m_X.Array.data").Children(); !c.IsNull(); c = c.Next())
            children.push_back(std::string(c.Name()) + ":" + c.Type());
        EXPECT_EQ((std::vector<std::string>{ "t:float3", "q:float4", "s:float3" }), children);
    }

    TEST_F(MovaraSkeletonRecordTest, PoseBinaryFormIsTenFloatsPerTransform)
    {
        skmva::SkeletonPose* pose = skmva::CreateSkeletonPose(2u, m_Allocator);
        pose->m_X[1].t = skmath::MakeFloat3(1.0f, 2.0f, 3.0f);
        pose->m_X[1].q = skmath::MakeFloat4(0.0f, 0.6f, 0.0f, 0.8f);
        const SkeletonBytes bytes = movaratest::WriteBinary(*pose, "SkeletonPose");
        SkeletonBytes expected;
        // The count comes first, then ten floats per transform: t (3), q (4), s (3). Transform 0
        // was left at its defaults, hence six zeros, the 1 of q.w and three ones for the scale.
        // The whole image is 4 + 2 x 40 = 84 bytes.
        movaratest::PutU32(expected, 2);
        for (float f : { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.6f, 0.0f, 0.8f, 1.0f, 1.0f, 1.0f })
            movaratest::PutF32(expected, f);
        EXPECT_EQ(expected, bytes);
        skmva::SkeletonPose* read = skmva::CreateSkeletonPose(0u, m_Allocator);
        movaratest::ReadBinary(*read, "SkeletonPose", bytes, m_Allocator);
        ASSERT_EQ(2u, read->m_Count);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(read->m_X.Get()) % 16);
        EXPECT_EQ(3.0f, read->m_X[1].t.z);
        EXPECT_EQ(0.6f, read->m_X[1].q.y);
        EXPECT_EQ(1.0f, read->m_X[0].s.x);
    }

    // Identifier counts that disagree with the node count: a logged failed read, not a resize.
    TEST_F(MovaraSkeletonRecordTest, IdentifierCountOtherThanNodeCountIsRefused)
    {
        struct Case { uint32_t ids; const char* message; };
        const Case cases[] = {
            { 1, "The skeleton has 2 nodes but 1 node identifiers; it is read as empty" },
            { 3, "The skeleton has 2 nodes but 3 node identifiers; it is read as empty" },
        };
        for (const Case& c : cases)
        {
            const SkeletonBytes bytes = SkeletonHandWrittenBytes(c.ids);
            skmva::Skeleton* skeleton = skmva::CreateSkeleton(0, 0, m_Allocator);
            LogCapture log;
            movaratest::ReadBinary(*skeleton, "Skeleton", bytes, m_Allocator);
            // The two checks work together: exactly one error is logged, and the next line makes
            // sure it is this message and not some other failure.
            EXPECT_EQ(1u, log.Count(kLogTypeError)) << c.ids;
            EXPECT_EQ(1u, log.Count(LogExpectation().Message(c.message))) << c.ids;
            // A refused read leaves nothing half filled: both counts are 0 and the arrays are
            // null, even though the nodes in the bytes were fine by themselves.
            EXPECT_EQ(0u, skeleton->m_Count) << c.ids;
            EXPECT_EQ(0u, skeleton->m_AxesCount) << c.ids;
            EXPECT_TRUE(skeleton->m_Node.IsNull() && skeleton->m_ID.IsNull()) << c.ids;
        }
    }

    TEST_F(MovaraSkeletonRecordTest, ParentsAndAxesOutOfRangeAreRefusedAtLoad)
    {
        struct Case { int32_t parent; int32_t axes; const char* message; };
        // With two nodes, parent 1 is the node itself and parent 2 lies past the end. Of the
        // negative values only -1 means "none", so -2 and the smallest int are refused. The axes
        // index follows the same pattern: with one record, 0 and -1 are valid, 1 and -2 are not.
        const Case cases[] = {
            { 1, 0, "Skeleton node 1 has parent 1: a parent must be a node before it" },
            { 2, 0, "Skeleton node 1 has parent 2: a parent must be a node before it" },
            { -2, 0, "Skeleton node 1 has parent -2: a parent must be a node before it" },
            { int32_t(0x80000000u), 0, "Skeleton node 1 has parent -2147483648: a parent must be a node before it" },
            { 0, 1, "Skeleton node 1 has axes 1 of 1" },
            { 0, -2, "Skeleton node 1 has axes -2 of 1" },
        };
        for (const Case& c : cases)
        {
            const SkeletonBytes bytes = SkeletonHandWrittenBytes(2, c.parent, c.axes);
            skmva::Skeleton* skeleton = skmva::CreateSkeleton(0, 0, m_Allocator);
            {
                // This capture ends with the block, before the tree reader's capture begins, so
                // the message has to be logged once by each reader separately.
                LogCapture log;
                movaratest::ReadBinary(*skeleton, "Skeleton", bytes, m_Allocator);
                EXPECT_EQ(1u, log.Count(kLogTypeError)) << c.message;
                EXPECT_EQ(1u, log.Count(LogExpectation().Message(c.message))) << c.message;
            }
            EXPECT_EQ(0u, skeleton->m_Count) << c.message;
            skmva::Skeleton* converted = skmva::CreateSkeleton(0, 0, m_Allocator);
            std::shared_ptr<TypeTree> tree = movaratest::BuildTree(*converted, "Skeleton");
            LogCapture log;
            movaratest::ReadTree(*converted, "Skeleton", *tree, bytes, m_Allocator);
            EXPECT_EQ(1u, log.Count(LogExpectation().Message(c.message))) << c.message;
            EXPECT_EQ(0u, converted->m_Count) << c.message;
        }
        // The last valid values pass: parent 0 for node 1, axes 0 of 1.
        skmva::Skeleton* valid = skmva::CreateSkeleton(0, 0, m_Allocator);
        LogCapture log;
        movaratest::ReadBinary(*valid, "Skeleton", SkeletonHandWrittenBytes(2, 0, 0), m_Allocator);
        EXPECT_EQ(0u, log.Count());
        EXPECT_EQ(2u, valid->m_Count);
    }

    TEST_F(MovaraSkeletonRecordTest, HugeCountsTruncatedAndRandomBytesNeverCrash)
    {
        // A node count of 2^31 cannot be held by the bytes: the read fails before allocating.
        SkeletonBytes huge;
        movaratest::PutU32(huge, 0x80000000u);
        movaratest::PutU32(huge, 0xFFFFFFFFu);
        movaratest::PutU32(huge, 0xFFFFFFFFu);
        {
            // A separate allocator keeps the block count free of what other allocations do. The
            // count is taken after CreateSkeleton, so any growth seen afterwards can only come
            // from the read.
            movara::memory::ChainedAllocator fresh(4096, kMemAnimation);
            skmva::Skeleton* skeleton = skmva::CreateSkeleton(0, 0, fresh);
            const size_t blocksBefore = fresh.GetBlockCount();
            LogCapture log;
            movaratest::ReadBinary(*skeleton, "Skeleton", huge, fresh);
            EXPECT_GE(log.Count(LogExpectation().Message(kSkeletonCorruptMessage)), 1u);
            EXPECT_EQ(0u, skeleton->m_Count);
            EXPECT_EQ(blocksBefore, fresh.GetBlockCount());
        }
        const SkeletonBytes bytes = SkeletonHandWrittenBytes();
        skmva::Skeleton* shape = skmva::CreateSkeleton(0, 0, m_Allocator);
        std::shared_ptr<TypeTree> tree = movaratest::BuildTree(*shape, "Skeleton");
        // The cuts run 0, 3, 6 up to 111 of the 112 bytes, so each image lacks at least one byte.
        // A step of 3 also makes many cuts fall inside a 4-byte word and not just between fields.
        for (size_t cut = 0; cut < bytes.size(); cut += 3)
        {
            SkeletonBytes truncated(bytes.begin(), bytes.begin() + cut);
            skmva::Skeleton* skeleton = skmva::CreateSkeleton(0, 0, m_Allocator);
            skmva::Skeleton* converted = skmva::CreateSkeleton(0, 0, m_Allocator);
            LogCapture log;
            movaratest::ReadBinary(*skeleton, "Skeleton", truncated, m_Allocator);
            movaratest::ReadTree(*converted, "Skeleton", *tree, truncated, m_Allocator);
            // One capture covers both reads, so this asks for at least one error from the pair.
            // The validity checks below are made for each result.
            EXPECT_GT(log.Count(kLogTypeError), 0u) << cut;
            EXPECT_TRUE(skmva::IsSkeletonValid(*skeleton)) << cut;
            EXPECT_TRUE(skmva::IsSkeletonValid(*converted)) << cut;
        }
        // A fixed seed gives the same noise on each run, so the round number printed by a failure
        // is enough to reproduce it.
        std::mt19937 random(157);
        for (int round = 0; round < 50; ++round)
        {
            SkeletonBytes noise(1 + random() % 300);
            // About a quarter of the bytes take any value and the rest are 0, 1 or 2. Small bytes
            // give counts and indices a better chance of being plausible, so that some images get
            // past the first size check. No log is expected here, because noise may happen to form
            // a valid skeleton.
            for (uint8_t& b : noise)
                b = uint8_t(random() % 4 == 0 ? random() : random() % 3);
            skmva::Skeleton* skeleton = skmva::CreateSkeleton(0, 0, m_Allocator);
            skmva::Skeleton* converted = skmva::CreateSkeleton(0, 0, m_Allocator);
            LogCapture log;
            movaratest::ReadBinary(*skeleton, "Skeleton", noise, m_Allocator);
            movaratest::ReadTree(*converted, "Skeleton", *tree, noise, m_Allocator);
            EXPECT_TRUE(skmva::IsSkeletonValid(*skeleton)) << round;
            EXPECT_TRUE(skmva::IsSkeletonValid(*converted)) << round;
        }
    }

    // An axes record stored before rotation limits existed: read through its own tree.
    struct SkeletonLimitlessAxes
    {
        // Gives the same type name as the current record, so its tree looks like an older form of
        // Axes and not like a different type.
        static const char* GetTypeString() { return "Axes"; }
        static constexpr bool MightContainPPtr() { return false; }
        static constexpr bool AllowTypeNameConversion() { return false; }
        // Most values differ from the defaults of Axes (length 4 against 1, type 1 against 3), so
        // a field that was skipped instead of read cannot pass the test.
        skmath::float4 m_PreQ{ 0.0f, 0.0f, 0.6f, 0.8f };
        skmath::float4 m_PostQ{ 0.0f, 0.0f, 0.0f, 1.0f };
        skmath::float3 m_Sgn{ -1.0f, 1.0f, 1.0f, 0.0f };
        float m_Length = 4.0f;
        uint32_t m_Type = 1;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TRANSFER(m_PreQ);
            TRANSFER(m_PostQ);
            TRANSFER(m_Sgn);
            TRANSFER(m_Length);
            TRANSFER(m_Type);
        }
    };

    TEST_F(MovaraSkeletonRecordTest, AxesStoredWithoutLimitKeepTheDefaultLimits)
    {
        SkeletonLimitlessAxes old;
        const SkeletonBytes bytes = movaratest::WriteBinary(old, "Axes");
        // The full record of 19 words less the six floats of the two limits: 76 - 24 = 52 bytes.
        ASSERT_EQ(19u * 4u - 24u, bytes.size());
        std::shared_ptr<TypeTree> tree = movaratest::BuildTree(old, "Axes");
        skmva::Axes axes;
        LogCapture log;
        movaratest::ReadTree(axes, "Axes", *tree, bytes, m_Allocator);
        EXPECT_EQ(0u, log.Count());
        EXPECT_EQ(0.6f, axes.m_PreQ.z);
        EXPECT_EQ(-1.0f, axes.m_Sgn.x);
        EXPECT_EQ(4.0f, axes.m_Length);
        EXPECT_EQ(1u, axes.m_Type);
        // The stored tree has no m_Limit, so these are the values the Axes constructor set before
        // the read. They pass angles through unscaled; zeros in their place would lock the axes.
        EXPECT_EQ(1.0f, axes.m_Limit.m_Min.x);
        EXPECT_EQ(1.0f, axes.m_Limit.m_Min.z);
        EXPECT_EQ(-1.0f, axes.m_Limit.m_Max.x);
        EXPECT_EQ(-1.0f, axes.m_Limit.m_Max.z);
    }

    TEST_F(MovaraSkeletonRecordTest, BlobCopyIsPositionIndependentAndDeDuplicates)
    {
        skmva::Skeleton* skeleton = skmva::CreateSkeleton(2, 1, m_Allocator);
        skeleton->m_Node[1].m_ParentId = 0;
        skeleton->m_Node[1].m_AxesId = 0;
        skeleton->m_ID[0] = 11;
        skeleton->m_ID[1] = 12;
        skeleton->m_AxesArray[0].m_Length = 3.5f;
        dynamic_array<uint8_t> image(kMemTempAlloc);
        {
            // The inner scope destroys the writer before the image is measured and copied.
            BlobWrite writer(image, 0, kTransferTargetPlatformSelf);
            writer.Transfer(*skeleton, "Base");
        }
        // Record 40, nodes at 40 (16 bytes), identifiers at 56 (8), axes at 64 (96).
        ASSERT_EQ(160u, image.size());
        std::vector<uint8_t> moved(image.size() + 16);
        // Moves up to the next 16-byte boundary: an address with remainder 8 gets 8 more, one with
        // remainder 0 gets (16 - 0) % 16 = 0. Without the outer modulo the second case would step
        // 16 bytes for nothing. At most 15 of the 16 spare bytes are used.
        uint8_t* at = moved.data() + (16 - reinterpret_cast<uintptr_t>(moved.data()) % 16) % 16;
        std::memcpy(at, image.data(), image.size());
        // Overwrites the first image after the copy, so a pointer that still led back into it
        // would read 0xEE bytes and fail the checks below.
        std::memset(image.data(), 0xEE, image.size());
        const skmva::Skeleton& copy = *reinterpret_cast<const skmva::Skeleton*>(at);
        ASSERT_EQ(2u, copy.m_Count);
        EXPECT_EQ(at + 40, reinterpret_cast<const uint8_t*>(copy.m_Node.Get()));
        EXPECT_EQ(0, copy.m_Node[1].m_ParentId);
        EXPECT_EQ(-1, copy.m_Node[0].m_ParentId);
        EXPECT_EQ(12u, copy.m_ID[1]);
        EXPECT_EQ(3.5f, copy.m_AxesArray[0].m_Length);
        EXPECT_EQ(3u, copy.m_AxesArray[0].m_Type);
        EXPECT_TRUE(skmva::IsSkeletonValid(copy));

        // One root node: its node bytes (all ones) hold an identifier 0xFFFFFFFF, so with
        // de-duplication the identifier array points into the node array.
        skmva::Skeleton* single = skmva::CreateSkeleton(1, 0, m_Allocator);
        single->m_ID[0] = 0xFFFFFFFFu;
        dynamic_array<uint8_t> plain(kMemTempAlloc);
        dynamic_array<uint8_t> reduced(kMemTempAlloc);
        {
            BlobWrite writer(plain, 0, kTransferTargetPlatformSelf);
            writer.Transfer(*single, "Base");
        }
        {
            BlobWrite writer(reduced, 0, kTransferTargetPlatformSelf);
            writer.SetReduceCopy(true);
            writer.Transfer(*single, "Base");
        }
        // The record takes 40 bytes, the node 8 and the identifier 4, which gives 52. With
        // SetReduceCopy the identifier finds its four bytes already present in the node and adds
        // nothing, which leaves 48.
        EXPECT_EQ(52u, plain.size());
        EXPECT_EQ(48u, reduced.size());
        const skmva::Skeleton& shared = *reinterpret_cast<const skmva::Skeleton*>(reduced.data());
        EXPECT_EQ(0xFFFFFFFFu, shared.m_ID[0]);
        EXPECT_EQ(reinterpret_cast<const void*>(shared.m_Node.Get()), reinterpret_cast<const void*>(shared.m_ID.Get()));
    }

    TEST_F(MovaraSkeletonRecordTest, NodeLookupAndIndexArrays)
    {
        skmva::Skeleton* a = skmva::CreateSkeleton(4, 0, m_Allocator);
        skmva::Skeleton* b = skmva::CreateSkeleton(3, 0, m_Allocator);
        // Identifier 6 occurs twice in both lists, which fixes the rules for duplicates. The
        // lookup returns the first match in b, so 6 gives node 1 and never node 2.
        const uint32_t aIds[] = { 5, 6, 7, 6 };
        const uint32_t bIds[] = { 7, 6, 6 };
        for (uint32_t i = 0; i < 4; ++i)
            a->m_ID[i] = aIds[i];
        for (uint32_t i = 0; i < 3; ++i)
            b->m_ID[i] = bIds[i];
        EXPECT_EQ(1, skmva::SkeletonFindNode(*b, 6));
        EXPECT_EQ(0, skmva::SkeletonFindNode(*b, 7));
        EXPECT_EQ(-1, skmva::SkeletonFindNode(*b, 5));
        // Filled with 99, a value no result can have, so an entry the function failed to write
        // would show.
        std::vector<int32_t> index(4, 99);
        // Entry i is the node of b that has the identifier of node i of a, or -1. Identifiers 5,
        // 6, 7, 6 give -1, 1, 0, 1.
        skmva::SkeletonBuildIndexArray(index.data(), *a, *b);
        EXPECT_EQ((std::vector<int32_t>{ -1, 1, 0, 1 }), index);
        std::vector<int32_t> reverse(3, 99);
        // Inverts the first array, with one entry for each node of b. Entry 0 comes from node 2 of
        // a. Entry 2 stays -1 although b has identifier 6 there, because the forward array sent
        // both sixes to node 1.
        skmva::SkeletonBuildReverseIndexArray(reverse.data(), index.data(), *a, *b);
        // Nodes 1 and 3 of a both map to 1: the later one wins.
        EXPECT_EQ((std::vector<int32_t>{ 2, 3, -1 }), reverse);

        skmva::Skeleton* other = skmva::CreateSkeleton(2, 0, m_Allocator);
        other->m_ID[0] = 100;
        other->m_ID[1] = 101;
        skmva::SkeletonBuildIndexArray(index.data(), *a, *other);
        EXPECT_EQ((std::vector<int32_t>{ -1, -1, -1, -1 }), index);
        std::vector<int32_t> none(2, 99);
        skmva::SkeletonBuildReverseIndexArray(none.data(), index.data(), *a, *other);
        EXPECT_EQ((std::vector<int32_t>{ -1, -1 }), none);
    }

    TEST_F(MovaraSkeletonRecordTest, PoseAndSkeletonCopies)
    {
        skmva::SkeletonPose* three = skmva::CreateSkeletonPose(3u, m_Allocator);
        skmva::SkeletonPose* five = skmva::CreateSkeletonPose(5u, m_Allocator);
        for (uint32_t i = 0; i < 3; ++i)
            three->m_X[i].t = skmath::MakeFloat3(float(i + 1), 0.0f, 0.0f);
        for (uint32_t i = 0; i < 5; ++i)
            five->m_X[i].t = skmath::MakeFloat3(-1.0f, 0.0f, 0.0f);
        // Copies as many transforms as both poses have, here 3; the last two of the larger pose
        // keep their -1.
        skmva::CopySkeletonPose(*three, *five);
        const float afterCopy[] = { 1.0f, 2.0f, 3.0f, -1.0f, -1.0f };
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(afterCopy[i], five->m_X[i].t.x) << i;
        // The index is by source node and holds the destination: transform 0 goes to node 4. Both
        // -1 and 9, which is past the end of a pose of five, are skipped, so nodes 0 to 2 still
        // show the values from the plain copy before.
        const int32_t index[] = { 4, -1, 9 };
        skmva::CopySkeletonPoseByIndex(*three, *five, 3, index);
        const float afterIndexed[] = { 1.0f, 2.0f, 3.0f, -1.0f, 1.0f };
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(afterIndexed[i], five->m_X[i].t.x) << i;

        skmva::Skeleton* source = skmva::CreateSkeleton(2, 1, m_Allocator);
        source->m_Node[1].m_ParentId = 0;
        source->m_ID[1] = 44;
        source->m_AxesArray[0].m_Type = 8;
        // Created with the same node and axes counts as the source, so the copy has arrays of
        // matching size to fill.
        skmva::Skeleton* destination = skmva::CreateSkeleton(2, 1, m_Allocator);
        skmva::CopySkeleton(*source, *destination);
        EXPECT_EQ(0, destination->m_Node[1].m_ParentId);
        EXPECT_EQ(44u, destination->m_ID[1]);
        EXPECT_EQ(8u, destination->m_AxesArray[0].m_Type);
    }
} // namespace
