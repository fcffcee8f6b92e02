/*
 * Exercises the two binding objects that tie avatar data and animation curves to live transforms
 * and components: SkeletonBinding for avatar nodes and CurveBindings for a set of curves. A test
 * builds a small hierarchy, describes the curves with AvatarBindingSet, makes a binding, then
 * either inspects its records or fills an AvatarBindingValues and writes it through the binding.
 * Path ids are CRC-32 checksums of slash-separated paths, so the same helper feeds the avatar
 * constants and the curve sets. Bindings made with the fixture's allocator are handed to Track,
 * which leaves their destruction to TearDown.
 */
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/Human.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/Animation/Tests/AnimationBindingTestClasses.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
    namespace abmva = movara::animation;

    // Computes the expected ids with zlib itself, so the tests compare the runtime's path hashing
    // with an independent result. The terminating zero is not part of the checksum.
    std::uint32_t AvatarBindingZlibCrc(const char* text)
    {
        return std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
    }

    // Counts the allocations it serves, by alignment.
    class AvatarBindingCountingAllocator : public movara::memory::RuntimeBaseAllocator
    {
    public:
        // Records every block on its way out of the heap. Deallocate leaves the record in place,
        // so m_Blocks is a log of what was served and not a list of live blocks.
        void* Allocate(std::uint64_t size, std::uint64_t align) override
        {
            void* p = m_Heap.Allocate(size, align);
            m_Blocks.push_back({ p, size, align });
            return p;
        }
        void Deallocate(void* p) override { m_Heap.Deallocate(p); }
        struct Block { void* p; std::uint64_t size; std::uint64_t align; };
        std::vector<Block> m_Blocks;
        movara::memory::HeapAllocator m_Heap{ kMemAnimation };
    };

    // A set built by hand: transform bindings (path, kind), the first `animated` of them
    // animated, the rest with packed defaults; float bindings on AnimBindProbe fields.
    struct AvatarBindingSet
    {
        // Order matters: the animated bindings come first, and the position among bindings of the
        // same kind decides which value a binding takes from a value array.
        std::vector<AnimationSetTransformBinding> transforms;
        // Packed defaults of the bindings after the animated ones, with no gap for the animated
        // ones. Position and Euler bindings take three floats each here.
        std::vector<float> constants;
        std::vector<GenericBinding> floats;
        std::vector<GenericBinding> ints;
        AnimationSetBindings set{};

        // Points the set at the vectors' current storage, so call it again after changing a
        // vector's size, and keep this object alive while the set is in use. The result refers to
        // the member, so a second call rewrites the set that an earlier call returned.
        AnimationSetBindings& Build(std::int64_t animated)
        {
            set = AnimationSetBindings{};
            set.m_TransformBindingCount = transforms.size();
            set.m_TransformBindings = transforms.data();
            set.m_AnimatedTransformCount = animated;
            set.m_ConstantValueCount = constants.size();
            set.m_ConstantValues = constants.data();
            set.m_FloatBindingCount = floats.size();
            set.m_FloatBindings = floats.data();
            set.m_IntBindingCount = ints.size();
            set.m_IntBindings = ints.data();
            return set;
        }
    };

    // A value array over caller-owned storage.
    struct AvatarBindingValues
    {
        // One value for each binding of the kind, in the order in which the bindings of that kind
        // appear in the set. Quaternion and Euler bindings share the rotations.
        std::vector<movara::math::float3> positions;
        std::vector<movara::math::float4> rotations;
        std::vector<movara::math::float3> scales;
        std::vector<float> floats;
        std::vector<std::int32_t> ints;
        abmva::ValueArray array;

        // Takes counts and addresses afresh. Assigning a new list to a vector may move its
        // storage, so the tests call this again for each write.
        abmva::ValueArray& Build()
        {
            array.m_PositionCount = std::uint32_t(positions.size());
            array.m_PositionValues.Set(positions.data());
            array.m_QuaternionCount = std::uint32_t(rotations.size());
            array.m_QuaternionValues.Set(rotations.data());
            array.m_ScaleCount = std::uint32_t(scales.size());
            array.m_ScaleValues.Set(scales.data());
            array.m_FloatCount = std::uint32_t(floats.size());
            array.m_FloatValues.Set(floats.data());
            array.m_IntCount = std::uint32_t(ints.size());
            array.m_IntValues.Set(ints.data());
            return array;
        }
    };

    // Owns whatever the tests create through it: tracked bindings, and the allocators behind the
    // bindings and the avatar constants.
    class AvatarBindingTest : public AnimationBindingFixture
    {
    protected:
        // Bindings are destroyed before the base fixture tears down, and with the same allocator
        // that made them.
        void TearDown() override
        {
            for (SkeletonBinding* s : m_Skeletons)
                SkeletonBinding::Destroy(s, m_Allocator);
            for (CurveBindings* c : m_Curves)
                CurveBindings::Destroy(c, m_Allocator);
            AnimationBindingFixture::TearDown();
        }

        // Returns a new constant on each call, so a test can edit one without touching another.
        // The object is built in place in the constant allocator and is not destroyed one by one.
        abmva::AvatarConstant& EmptyConstant()
        {
            void* memory = m_ConstantAllocator.Allocate(sizeof(abmva::AvatarConstant), 16);
            return *new (memory) abmva::AvatarConstant();
        }

        // Avatar skeleton nodes with the given path ids and parents.
        abmva::AvatarConstant& SkeletonConstant(const std::vector<std::uint32_t>& ids, const std::vector<std::int32_t>& parents)
        {
            // The two lists run in parallel: parents must have an entry for each id. Neither a
            // pose nor a human is set, so a test that needs one adds it afterwards.
            abmva::AvatarConstant& constant = EmptyConstant();
            abmva::Skeleton* skeleton = abmva::CreateSkeleton(std::uint32_t(ids.size()), 0, m_ConstantAllocator);
            for (size_t i = 0; i < ids.size(); ++i)
            {
                skeleton->m_ID[i] = ids[i];
                skeleton->m_Node[i].m_ParentId = parents[i];
            }
            constant.m_AvatarSkeleton.Set(skeleton);
            return constant;
        }

        // Returns its argument, so a create call can be wrapped in place. A tracked binding must
        // come from m_Allocator and must not be destroyed by the test as well, because TearDown
        // destroys everything in the list.
        SkeletonBinding* Track(SkeletonBinding* binding)
        {
            m_Skeletons.push_back(binding);
            return binding;
        }
        CurveBindings* Track(CurveBindings* binding)
        {
            m_Curves.push_back(binding);
            return binding;
        }
        void Release(CurveBindings* binding)
        {
            m_Curves.erase(std::remove(m_Curves.begin(), m_Curves.end(), binding), m_Curves.end());
            CurveBindings::Destroy(binding, m_Allocator);
        }

        std::vector<SkeletonBinding*> m_Skeletons;
        std::vector<CurveBindings*> m_Curves;
        movara::memory::HeapAllocator m_Allocator{ kMemAnimation };
        // Holds the avatar constants with their skeletons, humans and poses. They are given back
        // together with the allocator and not singly.
        movara::memory::ChainedAllocator m_ConstantAllocator{ 4096, kMemAnimation };
    };

    // Children are visited before the next sibling, so head, three levels down, comes before tail,
    // which is a direct child of the root.
    TEST_F(AvatarBindingTest, PathIdentifiersAreZlibChecksumsInDepthFirstOrder)
    {
        Transform& root = MakeTransform("root");
        Transform& hips = MakeTransform("hips", &root);
        Transform& spine = MakeTransform("spine", &hips);
        Transform& head = MakeTransform("head", &spine);
        Transform& tail = MakeTransform("tail", &root);
        dynamic_array<HierarchyTransformEntry> entries(kMemTempAlloc);
        // The constant has no nodes and no names, which is why every entry is expected to carry
        // avatar index -1.
        CollectHierarchyTransforms(root, EmptyConstant(), true, entries);
        ASSERT_EQ(5u, entries.size());
        const Transform* order[] = { &root, &hips, &spine, &head, &tail };
        // The root's own name is not part of any path: its entry has the empty path, and its
        // direct children start with their bare names.
        const char* paths[] = { "", "hips", "hips/spine", "hips/spine/head", "tail" };
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ(order[i], entries[i].transform) << i;
            EXPECT_EQ(AvatarBindingZlibCrc(paths[i]), entries[i].path) << paths[i];
            EXPECT_EQ(-1, entries[i].avatarIndex);
        }
        EXPECT_EQ(0u, entries[0].path);

        // Matching by skeleton id, and by the name identifiers.
        abmva::AvatarConstant& constant = SkeletonConstant({ AvatarBindingZlibCrc("tail"), AvatarBindingZlibCrc("hips/spine"), AvatarBindingZlibCrc("hips/spine") }, { -1, 0, 1 });
        // The flag of CollectHierarchyTransforms picks the table to match against: true searches
        // the skeleton's node ids, false searches this name list. The two tables order the paths
        // differently, so a mix-up would show in the indices.
        std::uint32_t names[] = { AvatarBindingZlibCrc("hips"), AvatarBindingZlibCrc("tail") };
        constant.m_SkeletonNameIDCount = 2;
        constant.m_SkeletonNameIDArray.Set(names);
        dynamic_array<HierarchyTransformEntry> bySkeleton(kMemTempAlloc), byName(kMemTempAlloc);
        CollectHierarchyTransforms(root, constant, true, bySkeleton);
        CollectHierarchyTransforms(root, constant, false, byName);
        // Entry 2 is hips/spine, whose id sits on nodes 1 and 2; the lower index wins. Entry 4 is
        // tail, at node 0, and entry 1 is hips, which no node has.
        EXPECT_EQ(1, bySkeleton[2].avatarIndex) << "the first node of a repeated id";
        EXPECT_EQ(0, bySkeleton[4].avatarIndex);
        EXPECT_EQ(-1, bySkeleton[1].avatarIndex);
        // Against the names, hips is found at 0 and tail at 1, while hips/spine is absent and gets
        // -1.
        EXPECT_EQ(0, byName[1].avatarIndex);
        EXPECT_EQ(1, byName[4].avatarIndex);
        EXPECT_EQ(-1, byName[2].avatarIndex);
    }

    // Siblings with the same name have the same path and so the same id. The match must go to the
    // earlier child, or a curve would move a different object depending on search order.
    TEST_F(AvatarBindingTest, TheFirstOfTwoEqualPathsIsBound)
    {
        Transform& root = MakeTransform("root");
        Transform& first = MakeTransform("twin", &root);
        Transform& second = MakeTransform("twin", &root);
        first.SetLocalPosition(Vector3f(1, 0, 0));
        second.SetLocalPosition(Vector3f(2, 0, 0));
        AvatarBindingSet data;
        data.transforms = { { AvatarBindingZlibCrc("twin"), kAnimationSetPosition } };
        // The one binding is animated, so the set needs no constants.
        CurveBindings* bindings = Track(CurveBindings::CreateForHierarchy(data.Build(1), root, EmptyConstant(), false, m_Allocator));
        ASSERT_NE(nullptr, bindings);
        ASSERT_EQ(1u, bindings->m_TransformBindingCount);
        EXPECT_EQ(&first, bindings->m_TransformBindings[0].targetPtr);
        EXPECT_EQ(&first, bindings->m_TransformBindings[0].targetObject);
        // No curve has the root's path, and -1 marks the absence of a root position value.
        EXPECT_EQ(-1, bindings->m_RootPositionIndex);
        (void)second;
    }

    // Two conditions must both hold: deep is named by the avatar but is not a direct child, and
    // unnamed is a direct child but is not in the list. Neither may appear.
    TEST_F(AvatarBindingTest, OnlyDirectChildrenNamedByTheAvatarAreExposed)
    {
        Transform& root = MakeTransform("root");
        Transform& a = MakeTransform("a", &root);
        MakeTransform("deep", &a);
        Transform& b = MakeTransform("b", &root);
        MakeTransform("unnamed", &root);
        abmva::AvatarConstant& constant = EmptyConstant();
        std::uint32_t names[] = { AvatarBindingZlibCrc("a"), AvatarBindingZlibCrc("a/deep"), AvatarBindingZlibCrc("b") };
        constant.m_SkeletonNameIDCount = 3;
        constant.m_SkeletonNameIDArray.Set(names);
        SkeletonBinding* binding = Track(SkeletonBinding::CreateForExposedTransforms(root, constant, m_Allocator));
        ASSERT_NE(nullptr, binding);
        // The constant has no skeleton, so there are no nodes to bind, yet exposed transforms are
        // still found through the names.
        EXPECT_EQ(0u, binding->m_NodeCount);
        ASSERT_EQ(2u, binding->m_ExposedCount);
        EXPECT_EQ(&a, binding->m_ExposedTransforms[0].transform);
        EXPECT_EQ(0, binding->m_ExposedTransforms[0].nameIndex);
        EXPECT_EQ(&b, binding->m_ExposedTransforms[1].transform);
        // Indices refer to the avatar's name list and not to the exposed list: b is the second
        // exposed transform but the third name, since a/deep still takes up index 1.
        EXPECT_EQ(2, binding->m_ExposedTransforms[1].skeletonIndex);
    }

    // root(0) - hips(1) - spine(2), and "prop"(3) under the root; the human has one bone, hips.
    class AvatarBindingHumanTest : public AvatarBindingTest
    {
    protected:
        void SetUp() override
        {
            AvatarBindingTest::SetUp();
            m_Root = &MakeTransform("root");
            m_Hips = &MakeTransform("hips", m_Root);
            m_Spine = &MakeTransform("spine", m_Hips);
            m_Prop = &MakeTransform("prop", m_Root);
            // An offset that differs from the identity, so the default pose can be seen to hold
            // the hips' own position.
            m_Hips->SetLocalPosition(Vector3f(0, 1, 0));
            // Node 0 carries id 0, the root's path id. Prop's parent is node 0, so it hangs beside
            // hips and is neither a human bone nor an ancestor of one.
            m_Constant = &SkeletonConstant({ 0u, AvatarBindingZlibCrc("hips"), AvatarBindingZlibCrc("hips/spine"), AvatarBindingZlibCrc("prop") }, { -1, 0, 1, 0 });
            abmva::Human* human = abmva::CreateHuman(m_ConstantAllocator);
            abmva::Skeleton* humanSkeleton = abmva::CreateSkeleton(1, 0, m_ConstantAllocator);
            humanSkeleton->m_ID[0] = AvatarBindingZlibCrc("hips");
            humanSkeleton->m_Node[0].m_ParentId = -1;
            human->m_Skeleton.Set(humanSkeleton);
            m_Constant->m_Human.Set(human);
            m_Constant->m_HumanSkeletonIndexCount = 1;
            m_Constant->m_HumanSkeletonIndexArray.Set(m_HumanIndex);
            m_Constant->m_HumanSkeletonReverseIndexCount = 4;
            m_Constant->m_HumanSkeletonReverseIndexArray.Set(m_ReverseIndex);
        }

        Transform* m_Root = nullptr;
        Transform* m_Hips = nullptr;
        Transform* m_Spine = nullptr;
        Transform* m_Prop = nullptr;
        abmva::AvatarConstant* m_Constant = nullptr;
        // Maps human bone to avatar node: bone 0 is node 1, the hips. A member, so that it lasts
        // as long as the test's constant.
        std::int32_t m_HumanIndex[1] = { 1 };
        // The inverse of m_HumanIndex, one entry for each avatar node: node 1 leads back to bone
        // 0, and -1 marks nodes that are no human bone. Keep the two in step when the skeleton
        // changes.
        std::int32_t m_ReverseIndex[4] = { -1, 0, -1, -1 };
    };

    // Starting from bone node 1, the parent chain adds node 0. Spine is a descendant and prop a
    // sibling, so their slots stay null although both transforms exist.
    TEST_F(AvatarBindingHumanTest, HumanBonesAndTheirAncestorsAreTheSkeletonNodesBound)
    {
        SkeletonBinding* binding = Track(SkeletonBinding::CreateForHierarchy(*m_Root, *m_Constant, m_Allocator));
        ASSERT_NE(nullptr, binding);
        // The node table keeps the avatar's full size, with null for unbound nodes, so a node
        // index can be used directly in it and in the pose.
        ASSERT_EQ(4u, binding->m_NodeCount);
        EXPECT_EQ(m_Root, binding->m_NodeTransforms[0]);
        EXPECT_EQ(m_Hips, binding->m_NodeTransforms[1]);
        EXPECT_EQ(nullptr, binding->m_NodeTransforms[2]);
        EXPECT_EQ(nullptr, binding->m_NodeTransforms[3]);
        EXPECT_EQ(1.0f, binding->m_DefaultPose->m_X[1].t.y);
        // The default pose has an entry for node 2 too, although that node is not bound.
        EXPECT_EQ(1.0f, binding->m_DefaultPose->m_X[2].q.w);

        // A generic avatar (no human map) binds no node but keeps the count and the pose.
        m_Constant->m_HumanSkeletonIndexCount = 0;
        // With no human indices there is no starting point for the ancestor walk, so all four node
        // slots stay null.
        m_Constant->m_HumanSkeletonIndexArray.Set(nullptr);
        SkeletonBinding* generic = Track(SkeletonBinding::CreateForHierarchy(*m_Root, *m_Constant, m_Allocator));
        ASSERT_EQ(4u, generic->m_NodeCount);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(nullptr, generic->m_NodeTransforms[i]) << i;
        EXPECT_EQ(4u, generic->m_DefaultPose->m_Count);
    }

    // Parent indices out of range or in a cycle, human indices past the skeleton, no nodes at all:
    // the bindings are made without reading outside the arrays.
    TEST_F(AvatarBindingHumanTest, BadSkeletonDataNeverCrashes)
    {
        abmva::Skeleton* skeleton = m_Constant->m_AvatarSkeleton.Get();
        // With four nodes, parent 99 is out of range. Nodes 1 and 2 now name each other as parent,
        // so a walk that only stopped at a negative parent would never end.
        skeleton->m_Node[0].m_ParentId = 99;
        skeleton->m_Node[1].m_ParentId = 2;
        skeleton->m_Node[2].m_ParentId = 1;
        // Index 1 is the valid bone; 57 and -4 lie past either end of the node array and must be
        // passed over before they are used as an index.
        std::int32_t humanIndex[3] = { 1, 57, -4 };
        m_Constant->m_HumanSkeletonIndexCount = 3;
        m_Constant->m_HumanSkeletonIndexArray.Set(humanIndex);
        SkeletonBinding* binding = Track(SkeletonBinding::CreateForHierarchy(*m_Root, *m_Constant, m_Allocator));
        ASSERT_NE(nullptr, binding);
        // From bone node 1 the walk goes to its new parent, node 2, and from there back to 1. Both
        // get bound, and node 1 no longer leads to node 0.
        EXPECT_EQ(m_Hips, binding->m_NodeTransforms[1]);
        EXPECT_EQ(m_Spine, binding->m_NodeTransforms[2]) << "reached through the cycle";
        EXPECT_EQ(nullptr, binding->m_NodeTransforms[0]) << "the out-of-range parent ends the walk";

        AvatarBindingSet data;
        data.transforms = { { AvatarBindingZlibCrc("prop"), kAnimationSetScale } };
        SkeletonBinding* exposed = Track(SkeletonBinding::CreateForExposedTransforms(*m_Root, *m_Constant, m_Allocator));
        // Exposed mode also takes the skeleton binding, so that one has to be made first. The
        // set's one animated curve on prop yields no transform binding here.
        CurveBindings* curves = Track(CurveBindings::CreateForExposedTransforms(data.Build(1), *m_Root, *m_Constant, *exposed, true, m_Allocator));
        ASSERT_NE(nullptr, curves);
        EXPECT_EQ(0u, curves->m_TransformBindingCount);

        // A skeleton that exists but has zero nodes. The bindings are still created, but without a
        // default pose or a node index table, so those pointers must be checked before use.
        abmva::AvatarConstant& empty = SkeletonConstant({}, {});
        SkeletonBinding* none = Track(SkeletonBinding::CreateForHierarchy(*m_Root, empty, m_Allocator));
        ASSERT_NE(nullptr, none);
        EXPECT_EQ(0u, none->m_NodeCount);
        EXPECT_EQ(nullptr, none->m_DefaultPose);
        CurveBindings* noneCurves = Track(CurveBindings::CreateForHierarchy(data.Build(1), *m_Root, empty, true, m_Allocator));
        ASSERT_NE(nullptr, noneCurves);
        EXPECT_EQ(nullptr, noneCurves->m_Defaults->m_NodeIndices);
    }

    // Human bones are left to the humanoid pose, so a curve on hips keeps its record but gets no
    // target. Spine and the root are not in the human map and are bound as usual.
    TEST_F(AvatarBindingHumanTest, CurvesOnHumanBonesStayUnboundInHierarchyMode)
    {
        AvatarBindingSet data;
        data.transforms = { { AvatarBindingZlibCrc("hips"), kAnimationSetPosition }, { AvatarBindingZlibCrc("hips/spine"), kAnimationSetQuaternion },
            { 0u, kAnimationSetScale } };
        CurveBindings* bindings = Track(CurveBindings::CreateForHierarchy(data.Build(3), *m_Root, *m_Constant, false, m_Allocator));
        ASSERT_NE(nullptr, bindings);
        // The unbound curve is not removed from the list, so the records still line up with the
        // bindings of the set.
        ASSERT_EQ(3u, bindings->m_TransformBindingCount);
        EXPECT_EQ(nullptr, bindings->m_TransformBindings[0].targetPtr);
        EXPECT_EQ(m_Spine, bindings->m_TransformBindings[1].targetPtr);
        EXPECT_EQ(m_Root, bindings->m_TransformBindings[2].targetPtr);
        // Ranks count within a kind: the root's scale is the third binding but the first scale,
        // hence 0. There is a position curve, but it belongs to hips, so the root's position index
        // is -1.
        EXPECT_EQ(0, bindings->m_RootScaleIndex);
        EXPECT_EQ(-1, bindings->m_RootPositionIndex);
        // The node table: spine's rotation rank 0, the root's scale rank 0.
        ASSERT_EQ(4u, bindings->m_Defaults->m_NodeCount);
        EXPECT_EQ(0, bindings->m_Defaults->m_NodeIndices[2].rotation);
        EXPECT_EQ(0, bindings->m_Defaults->m_NodeIndices[0].scale);
        // Node 1 is the hips, whose position curve was left unbound, so the node table has no
        // position for it either.
        EXPECT_EQ(-1, bindings->m_Defaults->m_NodeIndices[1].position);
    }

    // Trimming keeps the constant bindings up to the last one off its default by more than the
    // tolerance; at the tolerance it is still in place.
    TEST_F(AvatarBindingTest, TrimmingAtTheToleranceAndOnePast)
    {
        Transform& root = MakeTransform("root");
        MakeTransform("moving", &root);
        // Both constant bindings target real transforms, because a default is compared with what
        // the transform holds when the binding is made.
        Transform& still = MakeTransform("still", &root);
        Transform& turned = MakeTransform("turned", &root);
        still.SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
        // 90 degrees about y: its Euler default is in degrees.
        turned.SetLocalRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
        // The count is the number of transform bindings left after trimming; match is set when no
        // constant binding had to be kept, which leaves just the animated one.
        struct Case { const char* name; float stillZ; float turnedY; std::uint64_t count; bool match; };
        // The limit is inclusive, so the cases use nextafter to step to the very next float above
        // it, in both signs. The sign must not matter, which calls for comparing the absolute
        // difference.
        const float tolerance = kConstantBindingTolerance;
        const Case cases[] = {
            { "all in place", 0.0f, 90.0f, 1, true },
            { "at the tolerance", tolerance, 90.0f, 1, true },
            { "one past", std::nextafter(tolerance, 1.0f), 90.0f, 2, false },
            { "a negative difference", -std::nextafter(tolerance, 1.0f), 90.0f, 2, false },
            { "last binding in radians", 0.0f, 1.5707964f, 3, false },
        };
        for (const Case& c : cases)
        {
            AvatarBindingSet data;
            data.transforms = { { AvatarBindingZlibCrc("moving"), kAnimationSetPosition }, { AvatarBindingZlibCrc("still"), kAnimationSetPosition },
                { AvatarBindingZlibCrc("turned"), kAnimationSetEuler } };
            // The first three floats are still's position and the last three turned's Euler
            // angles; moving is animated and has none. In the radians case 1.5707964 is set
            // against 90, so the third binding is off and all three stay, including still, which
            // is in place.
            data.constants = { 0.0f, 0.0f, c.stillZ, 0.0f, c.turnedY, 0.0f };
            AnimationSetBindings& set = data.Build(1);
            CurveBindings* bindings = Track(CurveBindings::CreateForHierarchy(set, root, EmptyConstant(), true, m_Allocator));
            ASSERT_NE(nullptr, bindings) << c.name;
            EXPECT_EQ(c.count, bindings->m_TransformBindingCount) << c.name;
            EXPECT_EQ(c.match, bindings->m_ConstantsMatch) << c.name;
            // Without trimming nothing is compared: all three bindings stay, and the match flag is
            // false even where every constant equals its default.
            CurveBindings* untrimmed = Track(CurveBindings::CreateForHierarchy(set, root, EmptyConstant(), false, m_Allocator));
            EXPECT_EQ(3u, untrimmed->m_TransformBindingCount) << c.name;
            EXPECT_FALSE(untrimmed->m_ConstantsMatch) << c.name;
        }
    }

    // Exposed mode reads the avatar's pose and compares Euler defaults in degrees too.
    TEST_F(AvatarBindingTest, ExposedTrimmingReadsThePoseInDegrees)
    {
        abmva::AvatarConstant& constant = SkeletonConstant({ 0u, AvatarBindingZlibCrc("arm") }, { -1, 0 });
        abmva::SkeletonPose* pose = abmva::CreateSkeletonPose(2, m_ConstantAllocator);
        for (int i = 0; i < 2; ++i)
            pose->m_X[i] = movara::math::IdentityXform();
        // A quarter turn about z, so the Euler default to compare with is (0, 0, 90).
        pose->m_X[1].q = movara::math::float4{ 0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f) };
        constant.m_AvatarSkeletonPose.Set(pose);
        AvatarBindingSet data;
        data.transforms = { { AvatarBindingZlibCrc("arm"), kAnimationSetEuler } };
        data.constants = { 0.0f, 0.0f, 90.0f };
        // No binding counts as animated here, so the single one is checked against the pose. 90
        // degrees agrees, and the count of bindings that differ is 0.
        EXPECT_EQ(0u, CountNonDefaultTransformBindings(data.Build(0), nullptr, constant));
        data.constants = { 0.0f, 0.0f, 1.5707964f };
        // The same angle in radians is about 88.4 away from the default of 90, far past the
        // tolerance.
        EXPECT_EQ(1u, CountNonDefaultTransformBindings(data.Build(0), nullptr, constant));
        // A path no node has is skipped.
        data.transforms[0].m_Path = AvatarBindingZlibCrc("missing");
        // The constants still hold the radian value that counted as different just above, so the 0
        // comes from the unknown path alone.
        EXPECT_EQ(0u, CountNonDefaultTransformBindings(data.Build(0), nullptr, constant));
    }

    // Positions rank a 0, b 1, root 2; rotations a 0, b 1, where b's is an Euler binding; b's
    // scale is the first scale, 0. Each write must pick its value by that rank and not by the
    // binding's place in the list of six.
    TEST_F(AvatarBindingTest, TransformValuesGoByRankAndAZeroRotationIsTheIdentity)
    {
        Transform& root = MakeTransform("root");
        Transform& a = MakeTransform("a", &root);
        Transform& b = MakeTransform("b", &root);
        // A starts out turned, so ending at the identity proves that the zero rotation was written
        // and not just skipped.
        a.SetLocalRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
        AvatarBindingSet data;
        data.transforms = { { AvatarBindingZlibCrc("a"), kAnimationSetPosition }, { AvatarBindingZlibCrc("a"), kAnimationSetQuaternion },
            { AvatarBindingZlibCrc("b"), kAnimationSetPosition }, { AvatarBindingZlibCrc("b"), kAnimationSetScale }, { 0u, kAnimationSetPosition },
            { AvatarBindingZlibCrc("b"), kAnimationSetEuler } };
        CurveBindings* bindings = Track(CurveBindings::CreateForHierarchy(data.Build(6), root, EmptyConstant(), false, m_Allocator));
        ASSERT_NE(nullptr, bindings);
        EXPECT_EQ(2, bindings->m_RootPositionIndex);
        AvatarBindingValues values;
        values.positions = { { 1, 2, 3, 0 }, { 4, 5, 6, 0 }, { 9, 9, 9, 0 } };
        // Neither value has unit length. The second is scaled to (0, 0, 0, 1); the first has no
        // direction to scale, so it needs the identity as a fallback.
        values.rotations = { { 0, 0, 0, 0 }, { 0, 0, 0, 2 } };
        values.scales = { { 2, 3, 4, 0 } };
        // The third position, (9, 9, 9), belongs to the root. It keeps its rank in the value array
        // but this function passes over it.
        WriteTransformValues(*bindings, values.Build(), root, 0);
        EXPECT_EQ(Vector3f(1, 2, 3), a.GetLocalPosition());
        const Quaternionf qa = a.GetLocalRotation();
        EXPECT_EQ(0.0f, qa.x);
        EXPECT_EQ(0.0f, qa.y);
        EXPECT_EQ(1.0f, qa.w) << "a zero rotation is written as the identity";
        EXPECT_EQ(Vector3f(4, 5, 6), b.GetLocalPosition());
        EXPECT_EQ(Vector3f(2, 3, 4), b.GetLocalScale());
        EXPECT_NEAR(1.0f, b.GetLocalRotation().w, 1e-6f) << "normalised";
        // The root is the root writers' to move.
        EXPECT_EQ(Vector3f(0, 0, 0), root.GetLocalPosition());

        // A system interested in a's translation hears of a change, and of no unchanged write.
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        TransformChangeDispatch::SystemIndex system = dispatch.RegisterSystem("avatarBindingProbe", kTransformChangeTranslationMask);
        ASSERT_NE(TransformChangeDispatch::kInvalidSystem, system);
        dispatch.SetSystemInterested(a.GetTransformAccess(), system, true);
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        // Collects whatever is already marked for this system and drops it, so the counts below
        // come from the following writes alone.
        dispatch.GetChangedTransforms(system, changed);
        changed.clear();
        WriteTransformValues(*bindings, values.Build(), root, 0);
        EXPECT_EQ(0u, dispatch.GetChangedTransforms(system, changed)) << "same values: nothing marked";
        // Changes a's z from 3 to 3.5 and nothing else. The system watches a's translation, so
        // exactly one transform is reported.
        values.positions[0] = { 1, 2, 3.5f, 0 };
        WriteTransformValues(*bindings, values.Build(), root, 0);
        EXPECT_EQ(1u, dispatch.GetChangedTransforms(system, changed));
        // The dispatch is shared beyond this test, so the registration is given back at the end.
        dispatch.UnregisterSystem(system);
    }

    // Every bound transform lies in the root's hierarchy: a write waits for its jobs once, however
    // many transforms, levels and kinds it writes.
    TEST_F(AvatarBindingTest, EachWriteWaitsForTheHierarchysJobsOnce)
    {
        Transform& root = MakeTransform("root");
        AvatarBindingSet data;
        // Node 0 is the root with id 0, so the transform made in pass i becomes node i + 1 and its
        // parent is node i.
        std::vector<std::uint32_t> nodeIds = { 0u };
        std::vector<std::int32_t> parents = { -1 };
        std::string path;
        Transform* parent = &root;
        for (int i = 0; i < 6; ++i)
        {
            const std::string name = "n" + std::to_string(i);
            parent = &MakeTransform(name.c_str(), parent);
            // Grows the path by one level in each pass: n0, then n0/n1, down to n0/n1/n2/n3/n4/n5.
            // The separator is left out while the path is still empty.
            path += (path.empty() ? "" : "/") + name;
            const std::uint32_t id = AvatarBindingZlibCrc(path.c_str());
            data.transforms.push_back({ id, kAnimationSetPosition });
            data.transforms.push_back({ id, kAnimationSetQuaternion });
            data.transforms.push_back({ id, kAnimationSetScale });
            nodeIds.push_back(id);
            parents.push_back(i);
        }
        CurveBindings* bindings = Track(CurveBindings::CreateForHierarchy(data.Build(18), root, EmptyConstant(), false, m_Allocator));
        ASSERT_NE(nullptr, bindings);
        AvatarBindingValues values;
        for (int i = 0; i < 6; ++i)
        {
            values.positions.push_back({ float(i), 1, 2, 0 });
            values.rotations.push_back({ 0, 0, 0, 1 });
            values.scales.push_back({ 1, 2, 1, 0 });
        }
        // The counter keeps running through setup and creation, so it is read right before the
        // write and only the difference is checked.
        std::uint64_t before = GetTransformHierarchySyncCount();
        WriteTransformValues(*bindings, values.Build(), root, 0);
        EXPECT_EQ(1u, GetTransformHierarchySyncCount() - before) << "18 values on 6 levels";
        // After the loop, parent is the deepest transform, n5, whose position is (5, 1, 2). This
        // shows that the single wait did not cut the write short.
        EXPECT_EQ(Vector3f(5, 1, 2), parent->GetLocalPosition());

        abmva::AvatarConstant& constant = SkeletonConstant(nodeIds, parents);
        // Every node is listed as a human bone, so all seven are bound and written.
        std::int32_t human[7] = { 0, 1, 2, 3, 4, 5, 6 };
        constant.m_HumanSkeletonIndexCount = 7;
        constant.m_HumanSkeletonIndexArray.Set(human);
        SkeletonBinding* skeleton = Track(SkeletonBinding::CreateForHierarchy(root, constant, m_Allocator));
        ASSERT_NE(nullptr, skeleton);
        abmva::SkeletonPose* pose = abmva::CreateSkeletonPose(7, m_ConstantAllocator);
        for (int i = 0; i < 7; ++i)
            pose->m_X[i] = movara::math::IdentityXform();
        before = GetTransformHierarchySyncCount();
        WriteSkeletonPose(*skeleton, *pose, 0, 0);
        EXPECT_EQ(1u, GetTransformHierarchySyncCount() - before) << "7 nodes";
        EXPECT_EQ(Vector3f(0, 0, 0), parent->GetLocalPosition()) << "the pose reached the deepest node";
    }

    TEST_F(AvatarBindingTest, ADestroyedTransformIsClearedFromBothBindingsAndSkipped)
    {
        Transform& root = MakeTransform("root");
        GameObject& gone = MakeObject("gone", &root);
        Transform& kept = MakeTransform("kept", &root);
        abmva::AvatarConstant& constant = SkeletonConstant({ 0u, AvatarBindingZlibCrc("gone") }, { -1, 0 });
        // Node 1, gone, is the human bone and brings in its ancestor, node 0, the root. That puts
        // gone in both bindings, once as a node and once as a curve target.
        std::int32_t human[1] = { 1 };
        constant.m_HumanSkeletonIndexCount = 1;
        constant.m_HumanSkeletonIndexArray.Set(human);
        SkeletonBinding* skeleton = Track(SkeletonBinding::CreateForHierarchy(root, constant, m_Allocator));
        AvatarBindingSet data;
        data.transforms = { { AvatarBindingZlibCrc("gone"), kAnimationSetPosition }, { AvatarBindingZlibCrc("kept"), kAnimationSetPosition } };
        CurveBindings* bindings = Track(CurveBindings::CreateForHierarchy(data.Build(2), root, EmptyConstant(), false, m_Allocator));
        ASSERT_NE(nullptr, bindings->m_TransformBindings[0].targetPtr);
        // Both links are checked first; otherwise the null checks after the destruction would pass
        // for a binding that had never held the transform.
        ASSERT_NE(nullptr, skeleton->m_NodeTransforms[1]);

        DestroyObjectHighLevel(&gone, true);
        EXPECT_EQ(nullptr, skeleton->m_NodeTransforms[1]);
        EXPECT_EQ(root.GetGameObject() != nullptr, skeleton->m_NodeTransforms[0] == &root);
        EXPECT_EQ(nullptr, bindings->m_TransformBindings[0].targetPtr);
        EXPECT_EQ(nullptr, bindings->m_TransformBindings[0].targetObject);
        // Only the destroyed target is cleared. The record itself stays, so kept remains at index
        // 1 and still takes the second position, (7, 8, 9).
        EXPECT_EQ(&kept, bindings->m_TransformBindings[1].targetPtr);
        AvatarBindingValues values;
        values.positions = { { 1, 1, 1, 0 }, { 7, 8, 9, 0 } };
        WriteTransformValues(*bindings, values.Build(), root, 0);
        EXPECT_EQ(Vector3f(7, 8, 9), kept.GetLocalPosition());
        abmva::SkeletonPose* pose = abmva::CreateSkeletonPose(2, m_ConstantAllocator);
        for (int i = 0; i < 2; ++i)
            pose->m_X[i] = movara::math::IdentityXform();
        // Node 1 is null by now, so the pose write has to skip it. There is no value to check: the
        // test is that the call returns.
        WriteSkeletonPose(*skeleton, *pose, 0, 0);
    }

    // The flag says whether root motion is in use. With it, position and rotation belong to the
    // motion and the curves write just the scale; without it, the curves write all three.
    TEST_F(AvatarBindingTest, RootMotionLeavesTheRootOnlyItsScale)
    {
        Transform& root = MakeTransform("root");
        AvatarBindingSet data;
        data.transforms = { { 0u, kAnimationSetPosition }, { 0u, kAnimationSetQuaternion }, { 0u, kAnimationSetScale } };
        CurveBindings* bindings = Track(CurveBindings::CreateForHierarchy(data.Build(3), root, EmptyConstant(), false, m_Allocator));
        ASSERT_NE(nullptr, bindings);
        EXPECT_TRUE(HasRootTransformValues(*bindings, false));
        EXPECT_TRUE(HasRootTransformValues(*bindings, true));
        AvatarBindingValues values;
        values.positions = { { 1, 2, 3, 0 } };
        // A half turn about y, so w falls from 1 to 0 and y rises to 1 if it is written. That
        // tells the two modes apart.
        values.rotations = { { 0, 1, 0, 0 } };
        values.scales = { { 2, 2, 2, 0 } };
        ApplyRootTransformValues(*bindings, values.Build(), root, true, 0);
        EXPECT_EQ(Vector3f(0, 0, 0), root.GetLocalPosition());
        EXPECT_EQ(1.0f, root.GetLocalRotation().w);
        EXPECT_EQ(Vector3f(2, 2, 2), root.GetLocalScale());
        ApplyRootTransformValues(*bindings, values.Build(), root, false, 0);
        EXPECT_EQ(Vector3f(1, 2, 3), root.GetLocalPosition());
        EXPECT_EQ(1.0f, root.GetLocalRotation().y);

        // Root motion written into the slot: the motion's position and rotation, the curves' scale.
        values.scales = { { 3, 3, 3, 0 } };
        // The position (5, 6, 7) replaces the curves' (1, 2, 3), and the rotation is given at
        // length 2 to show that it is normalised to w = 1. The scale still comes from the value
        // array.
        WriteRootMotionToHierarchy(*bindings, values.Build(), movara::math::float3{ 5, 6, 7, 0 }, movara::math::float4{ 0, 0, 0, 2 }, root.GetTransformAccess(), 0);
        EXPECT_EQ(Vector3f(5, 6, 7), root.GetLocalPosition());
        EXPECT_EQ(1.0f, root.GetLocalRotation().w);
        EXPECT_EQ(Vector3f(3, 3, 3), root.GetLocalScale());

        struct Case { std::uint32_t kind; bool without; bool with; };
        const Case cases[] = { { kAnimationSetPosition, true, false }, { kAnimationSetQuaternion, true, false }, { kAnimationSetEuler, true, false },
            { kAnimationSetScale, true, true } };
        for (const Case& c : cases)
        {
            AvatarBindingSet one;
            // The first binding has a path that no transform has. In the position case it takes
            // rank 0, so the root's index is 1; a check for a nonzero or a zero index would fail
            // in one case or another.
            one.transforms = { { AvatarBindingZlibCrc("elsewhere"), kAnimationSetPosition }, { 0u, c.kind } };
            CurveBindings* b = Track(CurveBindings::CreateForHierarchy(one.Build(2), root, EmptyConstant(), false, m_Allocator));
            EXPECT_EQ(c.without, HasRootTransformValues(*b, false)) << c.kind;
            EXPECT_EQ(c.with, HasRootTransformValues(*b, true)) << c.kind;
        }
        AvatarBindingSet none;
        // A scale curve that is not on the root must not count as a root value, even without root
        // motion.
        none.transforms = { { AvatarBindingZlibCrc("elsewhere"), kAnimationSetScale } };
        CurveBindings* b = Track(CurveBindings::CreateForHierarchy(none.Build(1), root, EmptyConstant(), false, m_Allocator));
        EXPECT_FALSE(HasRootTransformValues(*b, false));
    }

    TEST_F(AvatarBindingTest, GenericValuesWriteWithOneAwakePerTargetRunAndDefaultsAreRead)
    {
        Transform& root = MakeTransform("root");
        GameObject& child = MakeObject("child", &root);
        AnimBindProbe& probe = AddComponent<AnimBindProbe>(child);
        probe.m_Speed = 1.5f;
        probe.m_Count = 7;
        AvatarBindingSet data;
        GenericBinding speed = {}, count = {}, missing = {};
        CreateGenericBinding(Context(), core::string("child"), TypeOf<AnimBindProbe>(), kInstanceIDNone, core::string("m_Speed"), false, speed);
        CreateGenericBinding(Context(), core::string("child"), TypeOf<AnimBindProbe>(), kInstanceIDNone, core::string("m_Count"), false, count);
        // No object is called nobody, so this binding cannot find a target. It stands second among
        // the floats, after one that can.
        CreateGenericBinding(Context(), core::string("nobody"), TypeOf<AnimBindProbe>(), kInstanceIDNone, core::string("m_Speed"), false, missing);
        data.floats = { speed, missing };
        data.ints = { count };
        // The binding comes from this allocator and is therefore not tracked: TearDown would
        // return it to m_Allocator. It is destroyed at the end of the test, while the allocator
        // still exists.
        AvatarBindingCountingAllocator counting;
        CurveBindings* bindings = CurveBindings::CreateForHierarchy(data.Build(0), root, EmptyConstant(), false, counting);
        ASSERT_NE(nullptr, bindings);
        // The records live in the one block aligned to 64.
        size_t aligned = 0;
        // The binding starts its own block, so the block is found by comparing addresses. Having
        // the records inside means that a single deallocation covers them.
        for (const auto& block : counting.m_Blocks)
            if (block.p == bindings)
            {
                ++aligned;
                EXPECT_EQ(64u, block.align);
                EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(block.p) % 64);
                const std::uint8_t* begin = static_cast<const std::uint8_t*>(block.p);
                // The last two addresses are ends of arrays, one int record and three target ids
                // in, so equality with the end of the block is allowed. The start is excluded
                // because the header lies there.
                for (const void* inside : { static_cast<const void*>(bindings->m_FloatBindings), static_cast<const void*>(bindings->m_IntBindings + 1),
                         static_cast<const void*>(bindings->m_TargetIDs + 3) })
                    EXPECT_TRUE(inside > static_cast<const void*>(begin) && inside <= static_cast<const void*>(begin + block.size));
            }
        EXPECT_EQ(1u, aligned);
        EXPECT_EQ(nullptr, bindings->m_FloatBindings[1].targetObject);

        // Defaults come from the targets (no layout here: the value array is empty, nothing read).
        AvatarBindingValues values;
        // The 9 goes with the missing target and is dropped, but it must be present: values are
        // taken by the binding's index, and the count has to cover both.
        values.floats = { 4.0f, 9.0f };
        values.ints = { 12 };
        // Clears calls made during setup, so the list shows just what the writes cause.
        probe.m_AwakeModes.clear();
        WriteFloatValues(*bindings, values.Build());
        WriteIntegerValues(*bindings, values.Build());
        EXPECT_EQ(4.0f, probe.m_Speed);
        EXPECT_EQ(12, probe.m_Count);
        // One awake call from the float write and one from the integer write, both on the same
        // probe. Each function makes its own call, since a run of equal targets does not extend
        // across the two.
        EXPECT_EQ((std::vector<int>{ 16, 16 }), probe.m_AwakeModes);
        probe.m_AwakeModes.clear();
        // The probe already holds 4, so this write finds nothing to change and must not wake the
        // component.
        WriteFloatValues(*bindings, values.Build());
        EXPECT_TRUE(probe.m_AwakeModes.empty()) << "no change, no call";

        // A destroyed target empties its record instead of being written.
        DestroyObjectHighLevel(&probe, true);
        values.floats = { 5.0f, 0.0f };
        WriteFloatValues(*bindings, values.Build());
        // The probe is gone, so its fields can no longer be read; the emptied record is what shows
        // that the write noticed.
        EXPECT_EQ(nullptr, bindings->m_FloatBindings[0].targetObject);
        // Uses the allocator that created the binding, as Destroy has to be given the same one.
        CurveBindings::Destroy(bindings, counting);
    }
} // namespace
