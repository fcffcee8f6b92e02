/*
 * Checks the store that keeps a transform tree in parallel arrays linked by slot number, and
 * compares it with the component links of the same tree. Trees come either from MakeTransform or
 * from unlinked objects joined with LinkAsLoaded, for which a store is in place after
 * AwakeFromLoad. Some tests work a level lower and copy, unlink and free slot ranges on stores
 * they create and destroy themselves. The fixture registers one system with the global change
 * dispatch, whose callback appends to a static list that has to be cleared right before the step
 * being measured. StoreIsConsistent ends many tests as the check that links and slots still agree.
 */
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    // Keeps one registered system per test. m_System is valid between SetUp and TearDown, and a
    // transform is reported to it after Watch has been called for that transform.
    class TransformHierarchyTest : public SceneFixture
    {
    protected:
        // Records the hierarchy notifications of one kind mask for every transform marked.
        struct Recorder
        {
            // The dispatch calls back through a function that receives nothing but the records, so
            // the list has to be reachable without an object. A function-local static gives that,
            // at the price of outliving the test.
            static std::vector<TransformAccess>& Records()
            {
                static std::vector<TransformAccess> s_Records;
                return s_Records;
            }
            static void Callback(const TransformAccess* records, uint32_t count)
            {
                // Appends, so several batches in one step add up. The records keep a store pointer
                // and a slot, not a transform; a test that resolves them later must first make
                // sure the slot still means the same transform.
                Records().insert(Records().end(), records, records + count);
            }
        };

        void SetUp() override
        {
            SceneFixture::SetUp();
            // The static list still holds what the previous test recorded.
            Recorder::Records().clear();
            m_System = GetTransformHierarchyChangeDispatch().RegisterSystem("test store changes", kHierarchyChangeStoreChanged,
                                                                           &Recorder::Callback);
        }
        void TearDown() override
        {
            // The dispatch is global, so a registration left behind would still be there when the
            // next SetUp registers its own system.
            GetTransformHierarchyChangeDispatch().UnregisterSystem(m_System);
            SceneFixture::TearDown();
        }
        void Watch(Transform& t)
        {
            // Interest belongs to the slot the transform has at this moment, which is why tests
            // call Watch after the tree has its store.
            GetTransformHierarchyChangeDispatch().SetSystemInterested(t.GetTransformAccess(), m_System, true);
        }

        // root -> (a -> (a1, a2), b): five transforms linked as a loaded file leaves them.
        std::vector<Transform*> MakeLoadedFive()
        {
            // The vector is in pre-order, so t[i] is also the transform expected in slot i once
            // the store is built: t[1] is a, t[2] and t[3] are its children, t[4] is b.
            std::vector<Transform*> t;
            for (const char* name : {"root", "a", "a1", "a2", "b"})
                t.push_back(MakeUnlinkedObject(name).QueryComponent<Transform>());
            // The first argument is the parent. Children are listed in call order, so a has to be
            // linked to root before b for the pre-order to come out as a, a1, a2, b.
            LinkAsLoaded(*t[0], *t[1]);
            LinkAsLoaded(*t[1], *t[2]);
            LinkAsLoaded(*t[1], *t[3]);
            LinkAsLoaded(*t[0], *t[4]);
            return t;
        }

        TransformHierarchyChangeDispatch::SystemIndex m_System = TransformHierarchyChangeDispatch::kInvalidSystem;
    };

    // The smallest store: one slot, in use, and -1 as the end mark of an empty free list. The
    // store has no spare room, so the first child already forces a larger one.
    TEST_F(TransformHierarchyTest, ALoneTransformGetsAStoreOfOne)
    {
        Transform& t = MakeTransform("lone");
        const TransformAccess access = t.GetTransformAccess();
        ASSERT_NE(nullptr, access.hierarchy);
        EXPECT_EQ(0u, access.index);
        EXPECT_EQ(1u, access.hierarchy->capacity);
        EXPECT_EQ(-1, access.hierarchy->firstFreeIndex);
        EXPECT_EQ(&t, access.hierarchy->transforms[0]);
        EXPECT_TRUE(StoreIsConsistent(t));
    }

    TEST_F(TransformHierarchyTest, ALoadedTreeGetsOneStoreInPreOrderWithItsValues)
    {
        std::vector<Transform*> t = MakeLoadedFive();
        // Written while there is no store yet, so the values sit in the component and have to be
        // carried into slot 3 when the store is built.
        t[3]->SetSerializedLocalValues(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
        // Wakes a1, a leaf, rather than the root. The build has to climb to the root first and
        // cover the whole tree; otherwise the other four would have no store below.
        t[2]->AwakeFromLoad(kAwakeFromLoadFromFile);

        TransformHierarchy* h = t[0]->GetHierarchyInternal();
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(5u, h->capacity);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(h, t[i]->GetHierarchyInternal());
            EXPECT_EQ((uint32_t)i, t[i]->GetHierarchyIndexInternal());
        }
        // Parents are slot numbers, with -1 for the root. The sizes count the transform itself: a
        // has 3 for a, a1 and a2, and a leaf has 1.
        const int32_t parents[] = {-1, 0, 1, 1, 0};
        const uint32_t sizes[] = {5, 3, 1, 1, 1};
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(parents[i], h->parentIndices[i]);
            EXPECT_EQ(sizes[i], h->deepChildCount[i]);
        }
        EXPECT_EQ(Vector3f(1, 2, 3), t[3]->GetLocalPosition());
        // The type is derived from the scale while the store is filled: (2, 2, 2) has three equal
        // factors that differ from 1.
        EXPECT_EQ(kUniformScaleTransform, h->transformType[3]);
        EXPECT_TRUE(StoreIsConsistent(*t[0]));
    }

    // The loaded store has 5 slots and none free. Three transforms join, so 5 + 3 = 8 are needed
    // and the new capacity is 2 * 8 = 16.
    TEST_F(TransformHierarchyTest, AddingASubtreeThatDoesNotFitGrowsToTwiceTheNeed)
    {
        std::vector<Transform*> t = MakeLoadedFive();
        t[0]->AwakeFromLoad(kAwakeFromLoadFromFile);
        for (Transform* transform : t)
            Watch(*transform);

        Transform& other = MakeTransform("other");
        MakeTransform("o1", &other);
        MakeTransform("o2", &other);
        // Kept to show that growing gives a new store. After SetParent the pointer is compared but
        // not followed, since the store behind it has been replaced.
        TransformHierarchy* before = t[0]->GetHierarchyInternal();
        // Cleared after the second tree is built, so that the list holds nothing but what the
        // SetParent below causes.
        Recorder::Records().clear();

        ASSERT_TRUE(other.SetParent(t[4], false));
        TransformHierarchy* h = t[0]->GetHierarchyInternal();
        EXPECT_NE(before, h);
        EXPECT_EQ(16u, h->capacity);
        EXPECT_EQ(8u, h->deepChildCount[0]);
        EXPECT_EQ(h, other.GetHierarchyInternal());
        EXPECT_TRUE(StoreIsConsistent(*t[0]));
        // The whole tree moved: every watched transform heard kind 1 once, from the growth.
        size_t moved = 0;
        // Resolves a record through the new store, so records that name another store don't count.
        // The transform other is left out because it joined and was not there to be moved by the
        // growth; five watched transforms remain.
        for (const TransformAccess& record : Recorder::Records())
            if (record.hierarchy == h && h->transforms[record.index] != nullptr && h->transforms[record.index] != &other)
                ++moved;
        EXPECT_EQ(5u, moved);
    }

    // A chain's walk reads its parent slots from one cache line and the store's fields from the
    // line of the fence: the parent slots start on a line, and filling every array of the store
    // leaves the others as they were written (the aligned array overlaps none).
    TEST_F(TransformHierarchyTest, TheParentSlotsStartOnACacheLineApartFromTheOtherArrays)
    {
        // Sixteen 4-byte parent slots fill one 64-byte line exactly. 17 and 33 spill a single slot
        // into the next line, and 1, 3 and 5 leave a line partly filled, so the arrays around them
        // start at differing offsets.
        for (uint32_t capacity : {1u, 3u, 5u, 16u, 17u, 33u})
        {
            SCOPED_TRACE(capacity);
            TransformHierarchy* h = CreateTransformHierarchy(capacity, kMemTransform);
            ASSERT_NE(nullptr, h);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(h->parentIndices) % kTransformParentIndicesAlignment);
            // Dividing an address by 64 gives the number of its cache line. The right side takes
            // the address of the pointer field inside the store, not of the slots it points to, so
            // the check is about the layout of the store's own fields.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(&h->fence) / 64, reinterpret_cast<uintptr_t>(&h->parentIndices) / 64);
            for (uint32_t i = 0; i < capacity; ++i)
            {
                // Gives the arrays separate value ranges. At capacity 33 they run from 1000 to
                // 1032, 2000 to 2032 and 3000 to 3032, so a wrong value read back also tells which
                // array wrote over it. The halves are exact in a float and can be compared with
                // ==.
                h->localTRS[i].scale.w = (float)i + 0.5f;
                h->parentIndices[i] = (int32_t)(1000 + i);
                h->deepChildCount[i] = 2000 + i;
                h->prevIndices[i] = (int32_t)(3000 + i);
            }
            // Reading starts after the last write. Checking inside the first loop would miss a
            // later slot of one array landing on an earlier slot of another.
            for (uint32_t i = 0; i < capacity; ++i)
            {
                EXPECT_EQ((float)i + 0.5f, h->localTRS[i].scale.w);
                EXPECT_EQ((int32_t)(1000 + i), h->parentIndices[i]);
                EXPECT_EQ(2000 + i, h->deepChildCount[i]);
                EXPECT_EQ((int32_t)(3000 + i), h->prevIndices[i]);
            }
            // The parent and previous slots now hold numbers far outside the store, so destroying
            // it must not follow them as links.
            DestroyTransformHierarchy(h);
        }
    }

    // A leaf's world position as the component links give it: position + scale * (the point
    // below) per level, rotations left at identity so that the sums are exact.
    Vector3f WorldPositionFromLinks(Transform& leaf)
    {
        // Starts at the leaf's own origin and climbs by GetParent, not by the store's parent
        // slots, so a wrong parent slot can't spoil both sides of the comparison. For a chain of
        // two with local positions (1, 0, -2) and (2, 0.5, -2) and a root scale of (1, 2, 0.5), p
        // goes from (2, 0.5, -2) to (3, 1, -3).
        Vector3f p(0, 0, 0);
        for (Transform* t = &leaf; t != nullptr; t = t->GetParent())
        {
            const Vector3f local = t->GetLocalPosition();
            const Vector3f s = t->GetLocalScale();
            p = Vector3f(local.x + s.x * p.x, local.y + s.y * p.y, local.z + s.z * p.z);
        }
        return p;
    }

    // The world position walks whichever store the chain is in now: built one SetParent at a time
    // (the store grows and moves), moved into another tree's store, split by a detach and joined
    // again, the leaf's answer is the links' sum after every move.
    TEST_F(TransformHierarchyTest, ALeafsWorldPositionFollowsItsStoreThroughEveryMove)
    {
        // A depth must be at least 2, because the moves below use chain[depth / 2 - 1]. At depth 2
        // the middle is the leaf itself; at 40 it is level 20 and its parent is level 19.
        for (int depth : {2, 5, 16, 40})
        {
            SCOPED_TRACE(depth);
            std::vector<Transform*> chain;
            for (int level = 0; level < depth; ++level)
            {
                Transform& t = MakeTransform("level", chain.empty() ? nullptr : chain.back());
                // Position and scale vary with the level, so a skipped level, or two levels
                // swapped, changes the sum.
                t.SetLocalPosition(Vector3f(1.0f + (float)level, 0.5f * (float)level, -2.0f));
                t.SetLocalScale(Vector3f(1.0f, (level % 3) == 0 ? 2.0f : 1.0f, 0.5f));
                chain.push_back(&t);
            }
            Transform& other = MakeTransform("other");
            other.SetLocalPosition(Vector3f(-4.0f, 8.0f, 0.25f));
            other.SetLocalScale(Vector3f(3.0f, 1.0f, 1.0f));
            MakeTransform("other child", &other);
            Transform& middle = *chain[(size_t)depth / 2];
            // The moves run in order on the same chain and each starts from what the one before
            // left. Rejoining the middle, for example, needs it detached first. The lambdas
            // capture by reference, so the table must not outlive this pass of the loop.
            const struct
            {
                const char* move;
                std::function<bool()> apply;
            } moves[] = {
                {"built", [] { return true; }},
                {"under another tree", [&] { return chain[0]->SetParent(&other, false); }},
                {"middle detached", [&] { return middle.SetParent(nullptr, false); }},
                {"middle joined again", [&] { return middle.SetParent(chain[(size_t)depth / 2 - 1], false); }},
                {"root detached", [&] { return chain[0]->SetParent(nullptr, false); }},
            };
            for (const auto& m : moves)
            {
                SCOPED_TRACE(m.move);
                ASSERT_TRUE(m.apply());
                // Recomputed after each move, because the right answer changes with the tree.
                // While the middle is detached, the climb ends there and the levels above no
                // longer count.
                const Vector3f expected = WorldPositionFromLinks(*chain.back());
                const Vector3f got = chain.back()->GetPosition();
                EXPECT_EQ(expected, got) << got.x << " " << got.y << " " << got.z;
                EXPECT_TRUE(StoreIsConsistent(*chain[0]));
            }
        }
    }

    // A scale and the type expected for it. In the cases below 0 means no scaling, 1 uniform, 2
    // non-uniform, and 6 is 2 with the mirroring bit 4 added.
    struct ScaleCase
    {
        Vector3f scale;
        uint32_t type;
    };

    TEST_F(TransformHierarchyTest, ScalesAreClassifiedWithATolerance)
    {
        // A factor of 1.00005 still counts as 1 while 1.0002 does not, so the tolerance lies
        // between 0.00005 and 0.0002. Two negative factors cancel and leave plain 2. Minus zero
        // counts as negative, which a comparison with < 0 would not see.
        const ScaleCase cases[] = {
            {Vector3f(2, 2, 2), 1},      {Vector3f(1, 1, 1.00005f), 0}, {Vector3f(1, 2, 1), 2},
            {Vector3f(-1, 1, 1), 6},     {Vector3f(-1, -1, 1), 2},      {Vector3f(1, 1, 1), 0},
            {Vector3f(1, -0.0f, 1), 6},  {Vector3f(1.0002f, 1.0002f, 1.0002f), 1},
        };
        for (const ScaleCase& c : cases)
            EXPECT_EQ(c.type, ComputeTransformType(c.scale)) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }

    TEST_F(TransformHierarchyTest, TwoMirroringsCancelInTheWorldType)
    {
        Transform& parent = MakeTransform("p");
        Transform& child = MakeTransform("c", &parent);
        Transform& grandchild = MakeTransform("g", &child);
        parent.SetLocalScale(Vector3f(-1, 1, 1));
        child.SetLocalScale(Vector3f(-1, 1, 1));
        const TransformAccess c = child.GetTransformAccess();
        // The stored type describes the child's local scale alone and keeps its mirroring bit. The
        // world type combines it with the parent's, where the two bits 4 cancel and 2 is left.
        EXPECT_EQ(6u, c.hierarchy->transformType[c.index]);
        EXPECT_EQ(2u, GetWorldTransformType(*c.hierarchy, c.index));
        const TransformAccess g = grandchild.GetTransformAccess();
        EXPECT_EQ(2u, GetWorldTransformType(*g.hierarchy, g.index));
        // The access g taken above is used again, since writing a scale leaves the slot where it
        // is. With a uniform parent and an unscaled child the world type drops to 1, so it has to
        // follow the new scales.
        parent.SetLocalScale(Vector3f(3, 3, 3));
        child.SetLocalScale(Vector3f(1, 1, 1));
        EXPECT_EQ(1u, GetWorldTransformType(*g.hierarchy, g.index));
    }

    TEST_F(TransformHierarchyTest, FreedSlotsAreReusedFirst)
    {
        TransformHierarchy* h = CreateTransformHierarchy(6, kMemTransform);
        // Slots 0 to 3 are now the used chain and 4 and 5 the free one. Both chains run through
        // the same nextIndices and prevIndices arrays.
        TakeFirstSlots(*h, 4);
        EXPECT_EQ(4, h->firstFreeIndex);
        // Chain 0-1-2-3; free 4-5. Unlink and free 1..2.
        UnlinkRange(*h, 1, 2);
        EXPECT_EQ(3, h->nextIndices[0]);
        EXPECT_EQ(0, h->prevIndices[3]);
        // The freed range goes to the front of the free chain, which then reads 1, 2, 4, 5.
        FreeRange(*h, 1, 2);
        EXPECT_EQ(1, h->firstFreeIndex);
        EXPECT_EQ(2, h->nextIndices[1]);
        EXPECT_EQ(4, h->nextIndices[2]);
        EXPECT_EQ(2, h->prevIndices[4]);

        TransformHierarchy* source = CreateTransformHierarchy(3, kMemTransform);
        TakeFirstSlots(*source, 3);
        // The subtree sizes are set by hand because the copy needs them: 3 at slot 0 makes all
        // three slots part of the subtree.
        source->deepChildCount[0] = 3;
        source->deepChildCount[1] = 1;
        source->deepChildCount[2] = 1;
        for (int i = 0; i < 3; ++i)
        {
            source->systemInterested[i] = 0x6;
            source->systemChanged[i] = i == 1 ? 0x4 : 0;
        }
        // Three slots are taken from the front of the free chain, so the copy lands in 1, 2 and 4
        // and slot 5 becomes the new head. The mask 0x2 is added to the changed bits of the
        // copies: source slot 1 had 0x4 and ends as 0x6 in slot 2, while source slot 0 had none
        // and ends as 0x2.
        const TransformSlotRange range = CopySubtreeToHierarchy(*source, 0, *h, 0, 0x2, 0, false);
        EXPECT_EQ(1, range.first);
        EXPECT_EQ(4, range.last);
        EXPECT_EQ(2, h->nextIndices[1]);
        EXPECT_EQ(4, h->nextIndices[2]);
        EXPECT_EQ(-1, h->nextIndices[4]);
        EXPECT_EQ(5, h->firstFreeIndex);
        EXPECT_EQ(-1, h->prevIndices[5]);
        EXPECT_EQ(0x2u, h->systemChanged[1]);
        EXPECT_EQ(0x6u, h->systemChanged[2]);
        EXPECT_EQ(0x6u, h->combinedSystemChanged);
        EXPECT_EQ(0x6u, h->combinedSystemInterest);

        // Cloning keeps only the kept systems.
        TransformHierarchy* clone = CreateTransformHierarchy(3, kMemTransform);
        // The mask 0x4 filters both interest and changes: 0x6 becomes 0x4. The source is still
        // whole, since copying a subtree out of it doesn't take its slots away.
        CopySubtreeToNewHierarchy(*source, 0, *clone, 0x4, 0, 0, true);
        EXPECT_EQ(0x4u, clone->systemInterested[0]);
        EXPECT_EQ(0x4u, clone->systemChanged[1]);
        EXPECT_EQ(-1, clone->firstFreeIndex);
        DestroyTransformHierarchy(clone);
        DestroyTransformHierarchy(source);
        DestroyTransformHierarchy(h);
        DestroyTransformHierarchy(nullptr);
    }

    TEST_F(TransformHierarchyTest, DestroyingTheRootsStoreGivesTheValuesBack)
    {
        Transform& root = MakeTransform("root");
        Transform& child = MakeTransform("child", &root);
        // Goes to the store, so the serialized value read below can match only if destroying the
        // store writes it back.
        child.SetLocalPosition(Vector3f(4, 5, 6));
        DestroyHierarchyOfRoot(root);
        EXPECT_EQ(nullptr, root.GetHierarchyInternal());
        EXPECT_EQ(nullptr, child.GetHierarchyInternal());
        EXPECT_EQ(Vector3f(4, 5, 6), child.GetSerializedLocalPosition());
        // Building starts from the child but serves the whole tree, as the check on the root
        // shows.
        BuildHierarchyForTree(child);
        EXPECT_EQ(Vector3f(4, 5, 6), child.GetLocalPosition());
        EXPECT_TRUE(StoreIsConsistent(root));
    }

    TEST_F(TransformHierarchyTest, CloningRebuildsTheLinksFromTheCopiedSlots)
    {
        Transform& a = MakeTransform("a");
        Transform& b = MakeTransform("b", &a);
        Transform& c = MakeTransform("c", &a);
        Transform& b1 = MakeTransform("b1", &b);
        // Listed in chain order, not in order of creation: b1 was made last but follows b, its
        // parent. That way originals[i] belongs in new slot i.
        Transform* originals[] = {&a, &b, &b1, &c};
        TransformHierarchy& source = *a.GetHierarchyInternal();

        // What cloning does: copy the slots, put the copies in as owners, keep the parent slots.
        TransformHierarchy* copy = CreateTransformHierarchy(4, kMemTransform);
        CopySubtreeToNewHierarchy(source, 0, *copy, 0, 0, 0, true);
        Transform* oldOwnersByNewSlot[4];
        // Filled for the slots the chain visits; other entries stay unset and must not be read.
        int32_t newSlotByOldSlot[16];
        for (int32_t i = 0, s = 0; i < 4; ++i, s = source.nextIndices[s])
        {
            oldOwnersByNewSlot[i] = source.transforms[s];
            newSlotByOldSlot[s] = i;
        }
        for (int i = 0; i < 4; ++i)
        {
            // Parent slots of the source mean nothing in the copy and have to be translated. The
            // parent of b1 is wherever b was in the source, and that becomes 1. The -1 of the root
            // is passed through, as it can't serve as an array index.
            copy->parentIndices[i] = source.parentIndices[originals[i]->GetHierarchyIndexInternal()] == -1
                                         ? -1
                                         : newSlotByOldSlot[source.parentIndices[originals[i]->GetHierarchyIndexInternal()]];
            copy->transforms[i] = &MakeUnlinkedObject("clone").GetComponent<Transform>();
        }
        RebuildTransformLinks(*copy, oldOwnersByNewSlot, newSlotByOldSlot, 0);
        Transform& ca = *copy->transforms[0];
        ASSERT_EQ(2u, ca.GetChildrenCount());
        EXPECT_EQ(copy->transforms[1], ca.GetChildrenInternal()[0]);
        // The second child is in slot 3, not 2, because slot 2 holds b1, the child of the first.
        EXPECT_EQ(copy->transforms[3], ca.GetChildrenInternal()[1]);
        EXPECT_EQ(&ca, copy->transforms[1]->GetParent());
        EXPECT_EQ(copy->transforms[1], copy->transforms[2]->GetParent());
        EXPECT_EQ(nullptr, ca.GetParent());
        EXPECT_EQ(copy, copy->transforms[2]->GetHierarchyInternal());
        EXPECT_EQ(2u, copy->transforms[2]->GetHierarchyIndexInternal());
        EXPECT_TRUE(StoreIsConsistent(ca));
        (void)c;
        (void)b1;
    }

    // ---- loaded links that are not a tree ----

    TEST_F(TransformHierarchyTest, AParentCycleIsBrokenWithAnErrorInsteadOfLooping)
    {
        Transform& a = *MakeUnlinkedObject("a").QueryComponent<Transform>();
        Transform& b = *MakeUnlinkedObject("b").QueryComponent<Transform>();
        Transform& c = *MakeUnlinkedObject("c").QueryComponent<Transform>();
        LinkAsLoaded(a, b);
        LinkAsLoaded(b, c);
        // Closes the loop: a is the parent of b, b of c, and c of a. No transform here has a null
        // parent, so a plain climb to the root would not end.
        LinkAsLoaded(c, a);

        LogCapture log;
        a.AwakeFromLoad(kAwakeFromLoadFromFile);
        log.Expect(LogExpectation().Type(kLogTypeError).Message("CheckConsistency: Transform hierarchy has a parent cycle; the link to the parent was removed"));
        EXPECT_TRUE(a.GetHierarchyInternal() != nullptr);
        EXPECT_EQ(a.GetHierarchyInternal(), c.GetHierarchyInternal());
        EXPECT_EQ(3u, a.GetHierarchyInternal()->deepChildCount[0]);
        EXPECT_TRUE(StoreIsConsistent(a));
        // Exactly one link may be cut. Which of the three becomes the root is left open.
        int roots = (a.GetParent() == nullptr) + (b.GetParent() == nullptr) + (c.GetParent() == nullptr);
        EXPECT_EQ(1, roots);
    }

    TEST_F(TransformHierarchyTest, CheckConsistencyAlsoBreaksACycle)
    {
        Transform& a = *MakeUnlinkedObject("a").QueryComponent<Transform>();
        Transform& b = *MakeUnlinkedObject("b").QueryComponent<Transform>();
        LinkAsLoaded(a, b);
        LinkAsLoaded(b, a);
        LogCapture log;
        a.CheckConsistency();
        // The first call has already cut the loop, so this one finds nothing to report and the
        // error appears once.
        b.CheckConsistency();
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("parent cycle").Times(1));
        EXPECT_TRUE(a.GetParent() == nullptr || b.GetParent() == nullptr);
        a.AwakeFromLoad(kAwakeFromLoadFromFile);
        EXPECT_TRUE(StoreIsConsistent(a));
    }

    TEST_F(TransformHierarchyTest, ChildrenListedTwiceOrUnderTheWrongParentGetOneSlot)
    {
        Transform& root = *MakeUnlinkedObject("root").QueryComponent<Transform>();
        Transform& a = *MakeUnlinkedObject("a").QueryComponent<Transform>();
        Transform& b = *MakeUnlinkedObject("b").QueryComponent<Transform>();
        Transform& stranger = *MakeUnlinkedObject("stranger").QueryComponent<Transform>();
        LinkAsLoaded(root, a);
        LinkAsLoaded(root, b);
        // The child list of root is now a, b, a, stranger, null. Stranger does not name root as
        // its parent, so it counts as a child of someone else.
        root.GetChildrenInternal().push_back(&a);
        root.GetChildrenInternal().push_back(&stranger);
        root.GetChildrenInternal().push_back(nullptr);
        // b also lists a, which names root as its parent.
        b.GetChildrenInternal().push_back(&a);

        LogCapture log;
        root.AwakeFromLoad(kAwakeFromLoadFromFile);
        log.Expect(kLogTypeError, "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent").InstanceID(a.GetInstanceID());
        log.Expect(kLogTypeError, "CheckConsistency: Transform child has another parent").InstanceID(stranger.GetInstanceID());
        // A null entry has no object of its own to name, so the error carries the ID of the parent
        // that lists it.
        log.Expect(kLogTypeError, "CheckConsistency: Transform child can't be loaded").InstanceID(root.GetInstanceID());
        log.Expect(kLogTypeError, "CheckConsistency: Transform child has another parent").InstanceID(a.GetInstanceID());
        // The four errors above are the full set: one per bad entry and nothing for the good ones.
        // What remains is root with a and b, hence a size of 3.
        log.ForbidUnexpected();
        EXPECT_EQ(3u, root.GetHierarchyInternal()->deepChildCount[0]);
        EXPECT_EQ(2u, root.GetChildrenCount());
        EXPECT_EQ(0u, b.GetChildrenCount());
        EXPECT_TRUE(StoreIsConsistent(root));
    }

    TEST_F(TransformHierarchyTest, ATransformItsParentForgotIsListedAgain)
    {
        Transform& root = *MakeUnlinkedObject("root").QueryComponent<Transform>();
        Transform& orphan = *MakeUnlinkedObject("orphan").QueryComponent<Transform>();
        // Writes the child's side of the link alone, so root does not list the orphan until waking
        // it repairs that.
        orphan.SetFatherInternal(&root);
        orphan.AwakeFromLoad(kAwakeFromLoadFromFile);
        EXPECT_EQ(1u, root.GetChildrenCount());
        EXPECT_EQ(root.GetHierarchyInternal(), orphan.GetHierarchyInternal());
        EXPECT_TRUE(StoreIsConsistent(root));
    }
}
