#include "Modules/Physics2D/Solver/b2ColouredIsland.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Modules/Physics2D/Solver/b2WorldParallel.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threading/ProcessorCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace
{
const float kColouredTestDt = 1.0f / 60.0f;

struct ColouredTestColouring
{
    std::vector<int32> order;
    std::vector<int32> starts;
    int32 colours = 0;
    bool overflow = false;
};

// The breadth-first visiting order, checked to list every item once.
std::vector<int32> ColouredTestBreadthFirst(const std::vector<int32>& a, const std::vector<int32>& b, int32 bodies)
{
    const int32 count = (int32)a.size();
    std::vector<int32> bodyStart((size_t)bodies + 2, -7), bodyItems(2 * (size_t)count + 1, -7), queue((size_t)bodies + 1, -7), rank((size_t)bodies + 1, -7);
    std::vector<int32> scratch((size_t)count + 1, -7), visit((size_t)count, -7);
    b2BreadthFirstOrder(a.data(), b.data(), count, bodies, bodyStart.data(), bodyItems.data(), queue.data(), rank.data(), scratch.data(), visit.data());
    std::vector<int> seen((size_t)count, 0);
    for (int32 i : visit)
    {
        EXPECT_TRUE(i >= 0 && i < count) << "visited item " << i;
        if (i >= 0 && i < count)
            ++seen[(size_t)i];
    }
    for (int32 i = 0; i < count; ++i)
        EXPECT_EQ(seen[(size_t)i], 1) << "item " << i << " in the visiting order";
    return visit;
}

ColouredTestColouring ColouredTestColour(const std::vector<int32>& a, const std::vector<int32>& b, int32 bodies, bool breadthFirst = false)
{
    ColouredTestColouring result;
    const int32 count = (int32)a.size();
    std::vector<uint32> bodyScratch((size_t)bodies + 1);
    std::vector<int32> itemScratch((size_t)count + 1);
    const std::vector<int32> visit = breadthFirst ? ColouredTestBreadthFirst(a, b, bodies) : std::vector<int32>();
    result.order.assign((size_t)count, -7);
    result.starts.assign(kb2MaxConstraintColours + 2, -7);
    result.colours = b2ColourConstraints(a.data(), b.data(), count, bodies, bodyScratch.data(), itemScratch.data(), result.order.data(), result.starts.data(), &result.overflow,
        breadthFirst ? visit.data() : nullptr);
    return result;
}

// Every item once; within a colour ascending item order and no body taken twice (the overflow
// colour, solved by one thread, may share).
void ColouredTestCheckColouring(const std::vector<int32>& a, const std::vector<int32>& b, int32 bodies, const ColouredTestColouring& c, const char* name)
{
    const int32 count = (int32)a.size();
    ASSERT_GE(c.colours, count > 0 ? 1 : 0) << name;
    ASSERT_LE(c.colours, kb2MaxConstraintColours + 1) << name;
    ASSERT_EQ(c.starts[0], 0) << name;
    ASSERT_EQ(c.starts[(size_t)c.colours], count) << name;
    std::vector<int> seen((size_t)count, 0);
    for (int32 colour = 0; colour < c.colours; ++colour)
    {
        const bool overflowColour = c.overflow && colour == c.colours - 1;
        std::vector<int> taken((size_t)bodies, 0);
        ASSERT_LT(c.starts[(size_t)colour], c.starts[(size_t)colour + 1]) << name << ": colour " << colour << " is empty";
        for (int32 k = c.starts[(size_t)colour]; k < c.starts[(size_t)colour + 1]; ++k)
        {
            const int32 item = c.order[(size_t)k];
            ASSERT_GE(item, 0) << name;
            ASSERT_LT(item, count) << name;
            ++seen[(size_t)item];
            if (k > c.starts[(size_t)colour])
            {
                EXPECT_LT(c.order[(size_t)k - 1], item) << name << ": colour " << colour << " out of item order";
            }
            if (overflowColour)
                continue;
            for (int32 body : {a[(size_t)item], b[(size_t)item]})
            {
                if (body < 0)
                    continue;
                EXPECT_EQ(taken[(size_t)body]++, 0) << name << ": body " << body << " twice in colour " << colour;
            }
        }
    }
    for (int32 i = 0; i < count; ++i)
        EXPECT_EQ(seen[(size_t)i], 1) << name << ": item " << i;
}
}

TEST(b2ColouredIsland, ColoursOfRandomIslandsNeverShareABodyTheyMove)
{
    std::mt19937 random(20260101u);
    for (int round = 0; round < 200; ++round)
    {
        const int32 bodies = 2 + (int32)(random() % 60);
        const int32 count = (int32)(random() % 300);
        std::vector<int32> a((size_t)count), b((size_t)count);
        for (int32 i = 0; i < count; ++i)
        {
            a[(size_t)i] = (int32)(random() % bodies);
            b[(size_t)i] = (int32)((a[(size_t)i] + 1 + random() % (bodies - 1)) % bodies);
            // About one in five constraints meets a body it only reads (static ground).
            if (random() % 5 == 0)
                ((random() & 1) ? a : b)[(size_t)i] = -1;
        }
        std::vector<int32> degree((size_t)bodies, 0);
        for (int32 i = 0; i < count; ++i)
            for (int32 body : {a[(size_t)i], b[(size_t)i]})
                if (body >= 0)
                    ++degree[(size_t)body];
        int32 most = 0;
        for (int32 d : degree)
            most = d > most ? d : most;
        // In item order and in the breadth-first order the record uses.
        for (bool breadthFirst : {false, true})
        {
            const ColouredTestColouring c = ColouredTestColour(a, b, bodies, breadthFirst);
            ColouredTestCheckColouring(a, b, bodies, c, breadthFirst ? "random island, breadth first" : "random island");
            if (::testing::Test::HasFailure())
                return;
            // Greedy lowest-free colours: never more than the largest degree's worth (bodies
            // with d constraints each: at most 2d - 1 colours).
            if (!c.overflow)
            {
                EXPECT_LE(c.colours, most > 0 ? 2 * most - 1 : 1);
            }
        }
    }
}

TEST(b2ColouredIsland, BreadthFirstColoursOfAStackOfBoxesAreTheMostConstraintsAtABody)
{
    // A 20-row pyramid as the record sees it: each box on the two below it, the bottom row on
    // the ground (read only), every box meeting at most four contacts; the contacts listed in a
    // shuffled order, as a depth-first island search leaves them.
    const int32 rows = 20;
    std::vector<int32> rowStart;
    int32 bodies = 0;
    for (int32 row = 0; row < rows; ++row)
    {
        rowStart.push_back(bodies);
        bodies += rows - row;
    }
    std::vector<std::pair<int32, int32>> pairs;
    for (int32 row = 0; row < rows; ++row)
    {
        for (int32 k = 0; k < rows - row; ++k)
        {
            const int32 box = rowStart[(size_t)row] + k;
            if (row == 0)
            {
                pairs.push_back({box, -1});
                continue;
            }
            pairs.push_back({box, rowStart[(size_t)row - 1] + k});
            pairs.push_back({rowStart[(size_t)row - 1] + k + 1, box});
        }
    }
    std::mt19937 random(124u);
    for (int round = 0; round < 20; ++round)
    {
        std::shuffle(pairs.begin(), pairs.end(), random);
        std::vector<int32> a, b;
        for (const auto& p : pairs)
        {
            a.push_back(p.first);
            b.push_back(p.second);
        }
        const ColouredTestColouring inItemOrder = ColouredTestColour(a, b, bodies);
        const ColouredTestColouring breadthFirst = ColouredTestColour(a, b, bodies, true);
        ColouredTestCheckColouring(a, b, bodies, breadthFirst, "pyramid, breadth first");
        EXPECT_GT(inItemOrder.colours, 4) << "round " << round << ": the shuffled order alone should need more";
        EXPECT_EQ(breadthFirst.colours, 4) << "round " << round;
        EXPECT_FALSE(breadthFirst.overflow);
    }
}

TEST(b2ColouredIsland, BreadthFirstOrderWalksEveryIslandOfARecordAndListsUnmovedItemsLast)
{
    // Two islands (bodies 0-2 and 3-5, item 5 meeting a read-only body), an item that moves no
    // body, and a body with none.
    const std::vector<int32> a = {3, -1, 0, 4, 1, -1};
    const std::vector<int32> b = {4, -1, 1, 5, 2, 5};
    // From body 0: item 2 (0-1), then body 1's item 4 (1-2); from body 3, the first not reached:
    // item 0 (3-4), then body 4's item 3 (4-5), then body 5's item 5; item 1 last.
    const std::vector<int32> expected = {2, 4, 0, 3, 5, 1};
    EXPECT_EQ(ColouredTestBreadthFirst(a, b, 7), expected);
    // A body's items in item order, then the bodies in the order they were reached: a star
    // whose leaves lead on, seeded at the hub.
    const std::vector<int32> starA = {0, 0, 2, 0, 1};
    const std::vector<int32> starB = {2, 1, 4, 3, 5};
    const std::vector<int32> starExpected = {0, 1, 3, 2, 4};
    EXPECT_EQ(ColouredTestBreadthFirst(starA, starB, 6), starExpected);
}

TEST(b2ColouredIsland, ABodyWithMoreConstraintsThanColoursSendsTheRestToOneLastColour)
{
    // A hub body meeting n others: n colours while n fits, then the rest in the overflow colour.
    struct HubCase
    {
        int32 constraints;
        int32 colours;
        bool overflow;
        int32 overflowSize;
    };
    const HubCase cases[] = {
        {kb2MaxConstraintColours, kb2MaxConstraintColours, false, 0},
        {kb2MaxConstraintColours + 1, kb2MaxConstraintColours + 1, true, 1},
        {kb2MaxConstraintColours + 9, kb2MaxConstraintColours + 1, true, 9},
    };
    for (const HubCase& h : cases)
    {
        std::vector<int32> a((size_t)h.constraints, 0), b((size_t)h.constraints);
        for (int32 i = 0; i < h.constraints; ++i)
            b[(size_t)i] = i + 1;
        const ColouredTestColouring c = ColouredTestColour(a, b, h.constraints + 1);
        ColouredTestCheckColouring(a, b, h.constraints + 1, c, "hub");
        EXPECT_EQ(c.colours, h.colours) << h.constraints << " constraints";
        EXPECT_EQ(c.overflow, h.overflow) << h.constraints << " constraints";
        if (h.overflow)
        {
            EXPECT_EQ(c.starts[(size_t)c.colours] - c.starts[(size_t)c.colours - 1], h.overflowSize);
            // The constraints that found no colour, in item order.
            EXPECT_EQ(c.order[(size_t)c.starts[(size_t)c.colours - 1]], kb2MaxConstraintColours);
        }
    }
    // Shared read-only bodies do not count: every constraint on a static hub takes colour 0.
    std::vector<int32> a(40, -1), b(40);
    for (int32 i = 0; i < 40; ++i)
        b[(size_t)i] = i;
    const ColouredTestColouring c = ColouredTestColour(a, b, 40);
    EXPECT_EQ(c.colours, 1);
    EXPECT_FALSE(c.overflow);
}

namespace
{
void ColouredTestUseWorkers(int workers)
{
    if (IsJobSystemCreated())
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    systeminfo::SetProcessorCountOverride(workers + 1);
    CreateJobSystem();
    systeminfo::SetProcessorCountOverride(0);
}

class b2ColouredSolve : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedOptions = b2_jobOptions;
        b2_jobOptions = PhysicsJobOptions2D();
        b2_jobOptions.useMultithreading = true;
        b2_jobOptions.useConsistencySorting = true;
    }
    void TearDown() override
    {
        b2_jobOptions = m_savedOptions;
        if (IsJobSystemCreated())
        {
            StopJobSystem();
            DestroyJobSystem();
        }
    }
    PhysicsJobOptions2D m_savedOptions;
};

b2Body* ColouredTestBody(b2World& world, int32 type, b2Vec2 position)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    return world.CreateBody(&def);
}

void ColouredTestBox(b2Body* body, float hx, float hy, float density)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = density;
    fd.friction = 0.6f;
    body->CreateFixture(&fd);
}

typedef std::function<std::vector<b2Body*>(b2World&)> ColouredTestScene;

// A pyramid of boxes on the ground, rows high, neighbours pitch apart (more than a box's width
// leaves gaps between them).
std::vector<b2Body*> ColouredTestBoxPyramid(b2World& world, int rows, float pitch, float density)
{
    std::vector<b2Body*> bodies;
    b2Body* ground = ColouredTestBody(world, b2_staticBody, b2Vec2(0.0f, -1.0f));
    ColouredTestBox(ground, 40.0f, 1.0f, 0.0f);
    for (int row = 0; row < rows; ++row)
    {
        const int count = rows - row;
        for (int k = 0; k < count; ++k)
        {
            b2Body* b = ColouredTestBody(world, b2_dynamicBody, b2Vec2((k - 0.5f * (count - 1)) * pitch, 0.5f + row * 1.0f));
            ColouredTestBox(b, 0.5f, 0.5f, density);
            bodies.push_back(b);
        }
    }
    return bodies;
}

std::vector<b2Body*> ColouredTestPyramid(b2World& world)
{
    return ColouredTestBoxPyramid(world, 12, 1.1f, 1.0f);
}

// A chain hanging from a static anchor, swinging onto a box resting on the ground: joints and
// contacts in one island.
std::vector<b2Body*> ColouredTestChainOnBox(b2World& world)
{
    std::vector<b2Body*> bodies;
    b2Body* ground = ColouredTestBody(world, b2_staticBody, b2Vec2(0.0f, -1.0f));
    ColouredTestBox(ground, 40.0f, 1.0f, 0.0f);
    b2Body* anchor = ColouredTestBody(world, b2_staticBody, b2Vec2(0.0f, 12.0f));
    b2Body* previous = anchor;
    for (int i = 0; i < 30; ++i)
    {
        b2Body* link = ColouredTestBody(world, b2_dynamicBody, b2Vec2(0.5f + 1.0f * i, 12.0f));
        ColouredTestBox(link, 0.5f, 0.1f, 5.0f);
        b2RevoluteJointDef jd;
        jd.Initialize(previous, link, b2Vec2(1.0f * i, 12.0f));
        world.CreateJoint(&jd);
        bodies.push_back(link);
        previous = link;
    }
    for (int i = 0; i < 12; ++i)
    {
        b2Body* b = ColouredTestBody(world, b2_dynamicBody, b2Vec2(-6.0f + 1.05f * i, 0.5f));
        ColouredTestBox(b, 0.5f, 0.5f, 1.0f);
        bodies.push_back(b);
    }
    return bodies;
}

uint32_t ColouredTestBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

struct ColouredTestRun
{
    std::vector<uint32_t> bits;
    std::vector<b2Vec2> positions;
    int colouredSteps = 0;
};

ColouredTestRun ColouredTestStep(const ColouredTestScene& scene, int steps, bool multithreading)
{
    ColouredTestRun run;
    b2World world(b2Vec2(0.0f, -10.0f));
    world.m_allowSleep = false;
    std::vector<b2Body*> bodies = scene(world);
    b2_jobOptions.useMultithreading = multithreading;
    for (int s = 0; s < steps; ++s)
    {
        world.Step(kColouredTestDt, 8, 3);
        if (multithreading && world.m_colouredRecordCount > 0)
            ++run.colouredSteps;
        for (const b2Body* b : bodies)
        {
            const float v[6] = {b->m_xf.p.x, b->m_xf.p.y, b->m_sweep.a, b->m_linearVelocity.x, b->m_linearVelocity.y, b->m_angularVelocity};
            for (float f : v)
                run.bits.push_back(ColouredTestBits(f));
        }
    }
    for (const b2Body* b : bodies)
        run.positions.push_back(b->GetPosition());
    return run;
}
}

// The coloured solve gives the same bits whoever runs which share: at 1, 3 and 7 workers (2, 4
// and 8 threads' slices) the scenes step identically, and stay close to the island-order solve.
TEST_F(b2ColouredSolve, SameBitsForEveryWorkerCountAndCloseToTheIslandOrder)
{
    struct SceneCase
    {
        const char* name;
        ColouredTestScene scene;
        float tolerance;
    };
    const SceneCase scenes[] = {
        {"pyramid", &ColouredTestPyramid, 0.02f},
        {"chain on a box", &ColouredTestChainOnBox, 0.25f},
    };
    const int steps = 90;
    // One contact job per constraint: every thread count gets its own slices.
    b2_jobOptions.m_IslandSolverContactsPerJob = 1;
    for (const SceneCase& c : scenes)
    {
        ColouredTestUseWorkers(1);
        const ColouredTestRun serial = ColouredTestStep(c.scene, steps, false);
        std::vector<ColouredTestRun> runs;
        for (int workers : {1, 3, 7})
        {
            ColouredTestUseWorkers(workers);
            runs.push_back(ColouredTestStep(c.scene, steps, true));
            EXPECT_EQ(runs.back().colouredSteps, steps) << c.name << " with " << workers << " workers: every step coloured";
        }
        for (size_t k = 1; k < runs.size(); ++k)
        {
            ASSERT_EQ(runs[k].bits.size(), runs[0].bits.size());
            size_t first = runs[0].bits.size();
            for (size_t i = 0; i < runs[0].bits.size() && first == runs[0].bits.size(); ++i)
                if (runs[k].bits[i] != runs[0].bits[i])
                    first = i;
            EXPECT_EQ(first, runs[0].bits.size()) << c.name << ": run " << k << " differs from the one-worker run at value " << first;
        }
        // Another order of the same sequential impulses: not the same bits, the same physics.
        EXPECT_NE(runs[0].bits, serial.bits) << c.name << ": the coloured order must have been solved";
        for (size_t i = 0; i < serial.positions.size(); ++i)
        {
            EXPECT_NEAR(runs[0].positions[i].x, serial.positions[i].x, c.tolerance) << c.name << ", body " << i;
            EXPECT_NEAR(runs[0].positions[i].y, serial.positions[i].y, c.tolerance) << c.name << ", body " << i;
        }
    }
}

// A record is shared out from two threads' worth of constraints (kb2ColouredSolveJobsPerThread
// contact jobs each); one less keeps the serial passes, whose results are the serial step's.
TEST_F(b2ColouredSolve, ThresholdIsTwoThreadsWorthOfConstraints)
{
    const int32 perJob = 2;
    const int32 threshold = 2 * kb2ColouredSolveJobsPerThread * perJob;
    ColouredTestUseWorkers(3);
    b2_jobOptions.m_IslandSolverContactsPerJob = perJob;
    // Every island in one record: the record's constraints are the boxes' ground contacts.
    b2_jobOptions.m_IslandSolverCostThreshold = 1000000;
    for (int32 boxes : {threshold - 1, threshold})
    {
        auto scene = [boxes](b2World& world) {
            std::vector<b2Body*> bodies;
            b2Body* ground = ColouredTestBody(world, b2_staticBody, b2Vec2(0.0f, -1.0f));
            ColouredTestBox(ground, 40.0f, 1.0f, 0.0f);
            for (int32 i = 0; i < boxes; ++i)
            {
                b2Body* b = ColouredTestBody(world, b2_dynamicBody, b2Vec2(-20.0f + 2.0f * i, 0.5f));
                ColouredTestBox(b, 0.5f, 0.5f, 1.0f);
                bodies.push_back(b);
            }
            return bodies;
        };
        b2World world(b2Vec2(0.0f, -10.0f));
        world.m_allowSleep = false;
        scene(world);
        for (int s = 0; s < 3; ++s)
            world.Step(kColouredTestDt, 8, 3);
        EXPECT_EQ(world.m_islandCount, 1) << boxes << " boxes";
        EXPECT_EQ(world.m_colouredRecordCount, boxes >= threshold ? 1 : 0) << boxes << " boxes";
        EXPECT_EQ(b2ColouredSolveThreads(boxes, 0), boxes >= threshold ? 2 : 1);
    }
    // The thread count grows by one per share, up to the workers and the record's own thread.
    EXPECT_EQ(b2ColouredSolveThreads(3 * threshold / 2, 0), 3);
    EXPECT_EQ(b2ColouredSolveThreads(threshold - 1, 1), 2) << "joints count as constraints";
    EXPECT_EQ(b2ColouredSolveThreads(1000 * threshold, 0), 4);
    b2_jobWorkerCountOverride = 0;
    EXPECT_EQ(b2ColouredSolveThreads(1000 * threshold, 0), 1) << "no worker, no coloured solve";
    b2_jobWorkerCountOverride = -1;
}

namespace
{
// Twenty rows of heavy boxes with gaps between neighbours: one island of about 400 contacts.
std::vector<b2Body*> ColouredTestLargePyramid(b2World& world)
{
    return ColouredTestBoxPyramid(world, 20, 1.125f, 5.0f);
}
}

// With the default job sizes the large pyramid is shared among two threads at one worker and four
// from three workers on (its stage of impulses and bodies has two shares a thread): every step is
// coloured and gives the same bits at every worker count.
TEST_F(b2ColouredSolve, DefaultJobSizesGiveTheSameBitsAtEveryWorkerCount)
{
    const int steps = 120;
    std::vector<ColouredTestRun> runs;
    for (int workers : {1, 3, 4, 8})
    {
        ColouredTestUseWorkers(workers);
        runs.push_back(ColouredTestStep(&ColouredTestLargePyramid, steps, true));
        EXPECT_EQ(runs.back().colouredSteps, steps) << workers << " workers";
    }
    for (size_t k = 1; k < runs.size(); ++k)
        EXPECT_TRUE(runs[k].bits == runs[0].bits) << "run " << k << " differs from the one-worker run";
}

// With the default job sizes a thread's worth is 100 constraints: the 210-box pyramid's 400
// contacts are shared among four threads from three workers on (at four jobs' worth a thread they
// got two, whatever the workers), and a larger record among every worker.
TEST_F(b2ColouredSolve, DefaultJobSizesShareAPyramidAmongFourThreads)
{
    struct ThreadCase
    {
        int32 workers, contacts, joints;
        int32 threads;
    };
    const ThreadCase cases[] = {
        {1, 400, 0, 2},  {3, 400, 0, 4},  {4, 400, 0, 4},   {8, 400, 0, 4},  {8, 199, 0, 1},
        {8, 150, 50, 2}, {8, 1000, 0, 9}, {15, 5000, 0, 16}, {0, 5000, 0, 1},
    };
    for (const ThreadCase& c : cases)
    {
        b2_jobWorkerCountOverride = c.workers;
        EXPECT_EQ(b2ColouredSolveThreads(c.contacts, c.joints), c.threads) << c.contacts << " contacts, " << c.joints << " joints, " << c.workers << " workers";
    }
    b2_jobWorkerCountOverride = -1;
}

namespace
{
// The post-solve reports of a step as (body A, body B) pairs, by the bodies' creation places, with
// the impulses reported.
class ColouredTestReports : public b2ContactListener
{
public:
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override
    {
        pairs.push_back({Place(contact->GetFixtureA()->GetBody()), Place(contact->GetFixtureB()->GetBody())});
        // The discrete solve stored the same impulses into the contact's manifold.
        for (int32 j = 0; j < impulse->count; ++j)
        {
            if (ColouredTestBits(impulse->normalImpulses[j]) != ColouredTestBits(contact->GetManifold()->points[j].normalImpulse)
                || ColouredTestBits(impulse->tangentImpulses[j]) != ColouredTestBits(contact->GetManifold()->points[j].tangentImpulse))
                ++foreignImpulses;
        }
    }
    int Place(const b2Body* body) const
    {
        for (size_t i = 0; i < bodies.size(); ++i)
            if (bodies[i] == body)
                return (int)i;
        return -1;
    }
    std::vector<b2Body*> bodies;
    std::vector<std::pair<int, int>> pairs;
    int foreignImpulses = 0;
};
}

// The coloured solve sets the record's contacts up in colour order, but reports them in the
// island's order, each with its own impulses (no continuous phase: its reports would follow).
TEST_F(b2ColouredSolve, PostSolveReportsKeepTheIslandOrder)
{
    ColouredTestUseWorkers(3);
    std::vector<std::pair<int, int>> reported[2];
    for (int coloured = 0; coloured < 2; ++coloured)
    {
        b2_jobOptions.m_IslandSolverContactsPerJob = coloured ? 1 : 1000000;
        b2World world(b2Vec2(0.0f, -10.0f));
        world.m_allowSleep = false;
        world.m_continuousPhysics = false;
        ColouredTestReports listener;
        world.SetContactListener(&listener);
        listener.bodies = ColouredTestPyramid(world);
        // Contacts are made at the end of the first step and solved from the second.
        world.Step(kColouredTestDt, 8, 3);
        listener.pairs.clear();
        world.Step(kColouredTestDt, 8, 3);
        EXPECT_EQ(world.m_colouredRecordCount, coloured) << coloured;
        EXPECT_EQ(listener.foreignImpulses, 0) << coloured;
        reported[coloured] = listener.pairs;
    }
    ASSERT_GT(reported[0].size(), 100u);
    ASSERT_EQ(reported[1].size(), reported[0].size());
    size_t firstDifference = reported[0].size();
    for (size_t i = 0; i < reported[0].size() && firstDifference == reported[0].size(); ++i)
        if (reported[0][i] != reported[1][i])
            firstDifference = i;
    EXPECT_EQ(firstDifference, reported[0].size()) << "the same contacts in the same order";
}
