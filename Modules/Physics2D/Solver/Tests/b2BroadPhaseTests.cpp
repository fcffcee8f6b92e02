#include "Modules/Physics2D/Solver/b2BroadPhase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{
typedef std::set<std::pair<intptr_t, intptr_t>> TreePairSet;

b2AABB MakeTreeBox(float x0, float y0, float x1, float y1)
{
    b2AABB box;
    box.lowerBound.Set(x0, y0);
    box.upperBound.Set(x1, y1);
    return box;
}

// User data is the proxy's own tag, so pairs can be compared without the tree.
struct TreePairCollector
{
    void AddPair(void* a, void* b)
    {
        intptr_t x = (intptr_t)a, y = (intptr_t)b;
        EXPECT_NE(x, y) << "a proxy paired with itself";
        bool inserted = pairs.insert(std::make_pair(std::min(x, y), std::max(x, y))).second;
        EXPECT_TRUE(inserted) << "pair reported twice";
        ++calls;
    }
    TreePairSet pairs;
    int calls = 0;
};

struct TreeQueryCollector
{
    bool QueryCallback(int32 id) { ids.push_back(id); return true; }
    std::vector<int32> ids;
};

// Reference slab test of a segment against a box: the entry fraction, or -1.
float SlabRayBox(const b2RayCastInput& in, const b2AABB& box)
{
    float tmin = 0.0f, tmax = in.maxFraction;
    b2Vec2 d = in.p2 - in.p1;
    for (int axis = 0; axis < 2; ++axis)
    {
        float p = in.p1(axis), dd = d(axis), lo = box.lowerBound(axis), hi = box.upperBound(axis);
        if (std::fabs(dd) < 1e-12f)
        {
            if (p < lo || p > hi)
                return -1.0f;
            continue;
        }
        float t1 = (lo - p) / dd, t2 = (hi - p) / dd;
        if (t1 > t2)
            std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax)
            return -1.0f;
    }
    return tmin;
}

struct TreeRayCollector
{
    float RayCastCallback(const b2RayCastInput& input, int32 id)
    {
        visited.push_back(id);
        givenMaxFractions.push_back(input.maxFraction);
        if (mode == 1)
            return -1.0f;
        if (mode == 2)
            return 0.0f;
        float t = SlabRayBox(input, tree->GetFatAABB(id));
        if (t < 0.0f)
        {
            returned.push_back(-1.0f);
            return -1.0f;
        }
        if (t < best)
        {
            best = t;
            bestId = id;
        }
        returned.push_back(t);
        return t;
    }
    const b2DynamicTree* tree = nullptr;
    std::vector<float> givenMaxFractions;
    std::vector<float> returned;
    int mode = 0;
    float best = 2.0f;
    int32 bestId = -1;
    std::vector<int32> visited;
};
}

TEST(b2BroadPhase, MovesInsideTheFatBoxAreNotBuffered)
{
    b2BroadPhase bp;
    int32 a = bp.CreateProxy(MakeTreeBox(0, 0, 1, 1), (void*)1);
    TreePairCollector first;
    bp.UpdatePairs(&first);
    EXPECT_EQ(bp.GetMoveBuffer().size(), 0u);
    EXPECT_EQ(bp.GetFatAABB(a).lowerBound, b2Vec2(-0.1f, -0.1f));

    // Exactly on the fat box's bounds still counts as inside.
    bp.MoveProxy(a, MakeTreeBox(-0.1f, -0.1f, 1.1f, 1.1f), b2Vec2(0, 0));
    EXPECT_EQ(bp.GetMoveBuffer().size(), 0u);
    bp.MoveProxy(a, MakeTreeBox(-0.1f, -0.1f, 1.2f, 1.1f), b2Vec2(0.5f, -0.25f));
    ASSERT_EQ(bp.GetMoveBuffer().size(), 1u);
    // Grown by 0.1, then stretched by twice the displacement on its side.
    EXPECT_FLOAT_EQ(bp.GetFatAABB(a).upperBound.x, 1.2f + 0.1f + 1.0f);
    EXPECT_FLOAT_EQ(bp.GetFatAABB(a).lowerBound.y, -0.1f - 0.1f - 0.5f);
    EXPECT_FLOAT_EQ(bp.GetFatAABB(a).lowerBound.x, -0.2f);
    EXPECT_FLOAT_EQ(bp.GetFatAABB(a).upperBound.y, 1.2f);
}

TEST(b2BroadPhase, CreatedAndDestroyedBeforeTheSearchLeavesNothing)
{
    b2BroadPhase bp;
    int32 a = bp.CreateProxy(MakeTreeBox(0, 0, 1, 1), (void*)1);
    TreePairCollector c0;
    bp.UpdatePairs(&c0);
    int32 b = bp.CreateProxy(MakeTreeBox(0.5f, 0.5f, 2, 2), (void*)2);
    bp.TouchProxy(b);
    bp.DestroyProxy(b);
    EXPECT_EQ(bp.GetMoveBuffer().size(), 0u);
    TreePairCollector c1;
    bp.UpdatePairs(&c1);
    EXPECT_EQ(c1.calls, 0);
    EXPECT_EQ(bp.GetProxyCount(), 1);
    (void)a;
}

TEST(b2BroadPhase, TwoMovedProxiesPairOnceTouchingBoxesOverlapNoSelfPairs)
{
    b2BroadPhase bp;
    // Fat boxes of [0,1] and [1.2,2] share the edge x = 1.1.
    bp.CreateProxy(MakeTreeBox(0, 0, 1, 1), (void*)1);
    bp.CreateProxy(MakeTreeBox(1.2f, 0, 2, 1), (void*)2);
    // Fat box starts at 2.2: 0.1 past the second one's edge at 2.1.
    bp.CreateProxy(MakeTreeBox(2.3f, 0, 3, 1), (void*)3);
    TreePairCollector c;
    bp.UpdatePairs(&c);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.pairs.count(std::make_pair((intptr_t)1, (intptr_t)2)), 1u);
    EXPECT_EQ(c.pairs.count(std::make_pair((intptr_t)2, (intptr_t)3)), 0u);
}

TEST(b2DynamicTree, RayCastCallbackValues)
{
    b2DynamicTree tree;
    for (int i = 0; i < 10; ++i)
        tree.CreateProxy(MakeTreeBox(2.0f * i, -0.5f, 2.0f * i + 1.0f, 0.5f), (void*)(intptr_t)i);
    b2RayCastInput in;
    in.p1.Set(-1.0f, 0.0f);
    in.p2.Set(30.0f, 0.0f);
    in.maxFraction = 1.0f;

    TreeRayCollector ignoreAll;
    ignoreAll.tree = &tree;
    ignoreAll.mode = 1;
    tree.RayCast(&ignoreAll, in);
    EXPECT_EQ(ignoreAll.visited.size(), 10u) << "negative values leave the ray unchanged";

    TreeRayCollector stop;
    stop.tree = &tree;
    stop.mode = 2;
    tree.RayCast(&stop, in);
    EXPECT_EQ(stop.visited.size(), 1u) << "0 ends the cast";

    TreeRayCollector clip;
    clip.tree = &tree;
    tree.RayCast(&clip, in);
    EXPECT_EQ((intptr_t)tree.GetUserData(clip.bestId), 0);
    // Each positive return becomes the maximum fraction the following leaves are given.
    float expectedMax = 1.0f;
    for (size_t i = 0; i < clip.givenMaxFractions.size(); ++i)
    {
        EXPECT_EQ(clip.givenMaxFractions[i], expectedMax) << i;
        if (clip.returned[i] > 0.0f)
            expectedMax = clip.returned[i];
    }
    for (float f : ignoreAll.givenMaxFractions)
        EXPECT_EQ(f, 1.0f);
}

TEST(b2DynamicTree, SortedInsertsKeepTheHeightLogarithmic)
{
    b2DynamicTree tree;
    const int count = 4096;
    for (int i = 0; i < count; ++i)
        tree.CreateProxy(MakeTreeBox((float)i, 0.0f, (float)i + 0.5f, 0.5f), nullptr);
    ASSERT_TRUE(tree.Validate());
    // A perfectly balanced tree of 4096 leaves has height 12; rotations keep it within 2x.
    EXPECT_LE(tree.GetHeight(), 24);
    EXPECT_GE(tree.GetHeight(), 12);
    EXPECT_EQ(tree.GetNodeCount(), 2 * count - 1);
    EXPECT_EQ(tree.GetNodeCapacity(), 8192);
}

TEST(b2BroadPhase, SeededStepsMatchTheBruteForcePairsAndQueries)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f);
    std::uniform_real_distribution<float> size(0.1f, 4.0f);
    std::uniform_real_distribution<float> step(-1.5f, 1.5f);
    std::uniform_int_distribution<int> op(0, 9);

    b2BroadPhase bp;
    struct Live { int32 id; intptr_t tag; b2AABB box; };
    std::vector<Live> live;
    intptr_t nextTag = 1;
    for (int s = 0; s < 10000; ++s)
    {
        std::set<int32> moved;
        int o = op(rng);
        if (live.size() < 20 || (o < 3 && live.size() < 300))
        {
            float x = pos(rng), y = pos(rng);
            b2AABB box = MakeTreeBox(x, y, x + size(rng), y + size(rng));
            Live l{ bp.CreateProxy(box, (void*)nextTag), nextTag, box };
            ++nextTag;
            live.push_back(l);
            moved.insert(l.id);
        }
        else if (o < 5)
        {
            size_t k = std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng);
            bp.DestroyProxy(live[k].id);
            live[k] = live.back();
            live.pop_back();
        }
        else
        {
            for (int m = 0; m < 3; ++m)
            {
                Live& l = live[std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng)];
                b2Vec2 d(step(rng), step(rng));
                l.box.lowerBound += d;
                l.box.upperBound += d;
                b2AABB before = bp.GetFatAABB(l.id);
                bp.MoveProxy(l.id, l.box, d);
                if (!before.Contains(l.box))
                    moved.insert(l.id);
            }
        }

        TreePairCollector got;
        bp.UpdatePairs(&got);
        // Every pair with a moved member, found from the moved side only (a step moves a few).
        TreePairSet expected;
        for (const Live& a : live)
        {
            if (!moved.count(a.id))
                continue;
            const b2AABB fatA = bp.GetFatAABB(a.id);
            for (const Live& b : live)
                if (b.tag != a.tag && b2TestOverlap(fatA, bp.GetFatAABB(b.id)))
                    expected.insert(std::make_pair(std::min(a.tag, b.tag), std::max(a.tag, b.tag)));
        }
        ASSERT_EQ(got.pairs, expected) << "step " << s;

        if (s % 500 == 0)
        {
            ASSERT_TRUE(bp.GetTree().Validate()) << s;
            // Box query and ray cast against loops over the same boxes.
            float x = pos(rng), y = pos(rng);
            b2AABB q = MakeTreeBox(x, y, x + 10.0f, y + 10.0f);
            TreeQueryCollector qc;
            bp.Query(&qc, q);
            std::set<int32> gotIds(qc.ids.begin(), qc.ids.end()), expectedIds;
            for (const Live& l : live)
                if (b2TestOverlap(bp.GetFatAABB(l.id), q))
                    expectedIds.insert(l.id);
            EXPECT_EQ(gotIds, expectedIds) << s;

            b2RayCastInput in;
            in.p1.Set(pos(rng), pos(rng));
            in.p2.Set(pos(rng), pos(rng));
            in.maxFraction = 1.0f;
            TreeRayCollector rc;
            rc.tree = &bp.GetTree();
            bp.RayCast(&rc, in);
            float bestExpected = 2.0f;
            for (const Live& l : live)
            {
                float t = SlabRayBox(in, bp.GetFatAABB(l.id));
                if (t >= 0.0f)
                    bestExpected = std::min(bestExpected, t);
            }
            EXPECT_EQ(rc.best, bestExpected) << s;
        }
    }
}

TEST(b2DynamicTree, AMillionProxiesAndNonFiniteBoxes)
{
    b2DynamicTree tree;
    const int count = 1000000;
    for (int i = 0; i < count; ++i)
    {
        float x = (float)(i % 1000), y = (float)(i / 1000);
        tree.CreateProxy(MakeTreeBox(x, y, x + 0.5f, y + 0.5f), nullptr);
    }
    EXPECT_EQ(tree.GetNodeCount(), 2 * count - 1);
    EXPECT_LE(tree.GetHeight(), 40);
    TreeQueryCollector qc;
    tree.Query(&qc, MakeTreeBox(10.2f, 10.2f, 12.3f, 12.3f));
    EXPECT_EQ(qc.ids.size(), 9u);

    b2DynamicTree bad;
    int32 n = bad.CreateProxy(MakeTreeBox(NAN, 0, 1, INFINITY), nullptr);
    bad.CreateProxy(MakeTreeBox(0, 0, 1, 1), nullptr);
    bad.MoveProxy(n, MakeTreeBox(NAN, NAN, NAN, NAN), b2Vec2(NAN, INFINITY));
    TreeQueryCollector nq;
    bad.Query(&nq, MakeTreeBox(0, 0, 1, 1));
    bad.DestroyProxy(n);
    EXPECT_EQ(bad.GetNodeCount(), 1);
}

namespace
{
// Records the reported pairs in order, as proxy ids (the user data is the proxy's index + 1).
struct TreePairSequence
{
    void AddPair(void* a, void* b) { pairs.emplace_back(ids[(intptr_t)a - 1], ids[(intptr_t)b - 1]); }
    std::vector<int32> ids;
    std::vector<std::pair<int32, int32>> pairs;
};
}

TEST(b2BroadPhase, PairSearchMatchesBruteForceForAnyShareOfMovedProxies)
{
    // With a quarter of the proxies or more in the move buffer the search descends the tree
    // against itself instead of querying once per moved proxy; either way the report is every
    // overlapping pair with a moved proxy, once, in ascending (proxyIdA, proxyIdB) order.
    const int count = 400;
    struct Case { int moved; int touchedAgain; const char* what; };
    const Case cases[] = {
        { 0, 0, "nothing moved" },
        { count / 4 - 1, 0, "one below a quarter: a query per proxy" },
        { count / 4, 0, "exactly a quarter: the descent" },
        { count / 4, 30, "a quarter with ids buffered twice" },
        { count, 0, "every proxy" },
    };
    for (const Case& tc : cases)
    {
        std::mt19937 rng(99);
        std::uniform_real_distribution<float> pos(-20.0f, 20.0f);
        std::uniform_real_distribution<float> size(0.5f, 3.0f);
        std::uniform_real_distribution<float> jump(0.5f, 2.0f);
        b2BroadPhase bp;
        TreePairSequence got;
        std::vector<b2AABB> boxes;
        for (int i = 0; i < count; ++i)
        {
            const float x = pos(rng), y = pos(rng);
            boxes.push_back(MakeTreeBox(x, y, x + size(rng), y + size(rng)));
            got.ids.push_back(bp.CreateProxy(boxes.back(), (void*)(intptr_t)(i + 1)));
        }
        bp.UpdatePairs(&got);
        got.pairs.clear();

        for (int i = 0; i < tc.moved; ++i)
        {
            // Every jump leaves the fat box, so each of these proxies is buffered.
            const b2Vec2 d(jump(rng), -jump(rng));
            boxes[i].lowerBound += d;
            boxes[i].upperBound += d;
            bp.MoveProxy(got.ids[i], boxes[i], d);
        }
        for (int i = 0; i < tc.touchedAgain; ++i)
            bp.TouchProxy(got.ids[i]);
        ASSERT_EQ(bp.GetMoveBuffer().size(), (size_t)(tc.moved + tc.touchedAgain)) << tc.what;
        bp.UpdatePairs(&got);

        std::vector<std::pair<int32, int32>> expected;
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
            {
                const int32 a = got.ids[i], b = got.ids[j];
                if ((i < tc.moved || j < tc.moved) && b2TestOverlap(bp.GetFatAABB(a), bp.GetFatAABB(b)))
                    expected.emplace_back(b2Min(a, b), b2Max(a, b));
            }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got.pairs, expected) << tc.what;
        EXPECT_EQ(got.pairs.empty(), tc.moved == 0) << tc.what << ": the scene has overlaps to find";
        EXPECT_TRUE(bp.GetMoveBuffer().empty()) << tc.what;
    }
}

// A node rotates when one child is more than one level taller than the other. Unit boxes in a
// row, each new one landing beside its nearest: the fourth makes the root's balance 2 (or -2 when
// the root's first child grows) and the root rotates, keeping the tree at height 2 with the
// leaves paired in order; the fifth makes it 1 (or -1) and nothing rotates, so the new pair stays
// under the node it joined. A node's own height is the one from before the insertion, so a node
// turns only once it had two levels below it.
TEST(b2DynamicTree, ANodeRotatesOnlyWhenItsChildrenDifferByMoreThanOneLevel)
{
    struct RowCase
    {
        float xs[5];
        int joined; // the fifth lands beside this leaf; the other leaf of its old pair is joined - 1 or + 1
        int other;
    };
    const RowCase rows[] = {{{0.0f, 10.0f, 11.0f, 12.0f, 13.0f}, 3, 2}, {{10.0f, 11.0f, 9.0f, 8.0f, 12.0f}, 1, 0}};
    for (const RowCase& row : rows)
    {
        b2DynamicTree tree;
        std::vector<int32> ids;
        for (int i = 0; i < 5; ++i)
        {
            b2AABB box;
            box.lowerBound.Set(row.xs[i], 0.0f);
            box.upperBound.Set(row.xs[i] + 1.0f, 1.0f);
            ids.push_back(tree.CreateProxy(box, nullptr));
            ASSERT_TRUE(tree.Validate());
            const b2TreeNode* nodes = tree.GetNodes();
            if (i == 3)
            {
                EXPECT_EQ(2, tree.GetHeight()) << "balance 2: rotated; " << row.xs[4];
                EXPECT_EQ(nodes[ids[0]].parent, nodes[ids[1]].parent) << row.xs[4];
                EXPECT_EQ(nodes[ids[2]].parent, nodes[ids[3]].parent) << row.xs[4];
            }
            if (i == 4)
            {
                EXPECT_EQ(3, tree.GetHeight()) << row.xs[4];
                const int32 newPair = nodes[ids[row.joined]].parent;
                EXPECT_EQ(newPair, nodes[ids[4]].parent);
                EXPECT_EQ(nodes[ids[row.other]].parent, nodes[newPair].parent) << "balance 1: not rotated; " << row.xs[4];
            }
        }
    }
}
