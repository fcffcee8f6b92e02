/*
 * Holds the multithreaded 2D physics step to the results of the serial one, and checks how its
 * phases split work into ranges, hand it to workers and merge it. Scene builders fill a world the
 * same way each time, so a serial and a parallel run can be compared body by body and bit by bit.
 * The other tests drive single phases directly, often setting flags, sweeps or island indices by
 * hand where a full step would have set them. The job options and the job system are global: the
 * fixture saves and restores the options and tears the job system down, while each test starts the
 * number of workers it needs before it steps or runs a task.
 */
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2DiscreteIsland.h"
#include "Modules/Physics2D/Solver/b2EdgeShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Modules/Physics2D/Solver/b2WorldParallel.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threading/ProcessorCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace
{
const float kParallelTestDt = 1.0f / 60.0f;

// A job system with exactly `workers` workers (0: one worker, but ranges cut as for none).
void ParallelTestUseWorkers(int workers)
{
    // The number of workers is settled when the job system is created, so an existing one has to
    // be stopped and destroyed before another count can take effect.
    if (IsJobSystemCreated())
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    // One processor is counted for the calling thread: 3 workers need an override of 4. Zero
    // workers still create one, with an override of 2, and the zero is then imitated below.
    systeminfo::SetProcessorCountOverride(workers == 0 ? 2 : workers + 1);
    CreateJobSystem();
    // The processor override is needed only while the job system is being created, so it is taken
    // back at once.
    systeminfo::SetProcessorCountOverride(0);
    // Zero makes the physics code split its work as if there were no worker; -1 turns the override
    // off, and the real count applies.
    b2_jobWorkerCountOverride = workers == 0 ? 0 : -1;
}

class b2ParallelStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests write straight into the global options, so the values found here are kept for
        // TearDown and each test starts from the defaults.
        m_savedOptions = b2_jobOptions;
        b2_jobOptions = PhysicsJobOptions2D();
    }
    void TearDown() override
    {
        b2_jobOptions = m_savedOptions;
        b2_jobWorkerCountOverride = -1;
        // Not every run gets as far as creating a job system, so its existence is checked before
        // it is stopped.
        if (IsJobSystemCreated())
        {
            StopJobSystem();
            DestroyJobSystem();
        }
    }
    // Consistency sorting, every island its own record, island tasks in one range each.
    static void UseEqualityOptions()
    {
        b2_jobOptions.useMultithreading = true;
        b2_jobOptions.useConsistencySorting = true;
        // The cheapest island costs at least 1, so a threshold of 1 closes a record after each
        // island. Several islands in one record are not promised to match the serial solve bit for
        // bit, which is why the equality tests need this.
        b2_jobOptions.m_IslandSolverCostThreshold = 1;
        // With a million items per job an island's bodies and contacts stay in a single range, so
        // they are worked through in one sequence.
        b2_jobOptions.m_IslandSolverBodiesPerJob = 1000000;
        b2_jobOptions.m_IslandSolverContactsPerJob = 1000000;
        // Small counts elsewhere so that the other phases do split into many ranges.
        b2_jobOptions.m_NewContactsPerJob = 4;
        b2_jobOptions.m_CollideContactsPerJob = 8;
        b2_jobOptions.m_ClearFlagsPerJob = 8;
        b2_jobOptions.m_ClearBodyForcesPerJob = 8;
        b2_jobOptions.m_SyncDiscreteFixturesPerJob = 4;
        b2_jobOptions.m_SyncContinuousFixturesPerJob = 1;
        b2_jobOptions.m_FindNearestContactsPerJob = 2;
        b2_jobOptions.m_UpdateTriggerContactsPerJob = 4;
    }
    PhysicsJobOptions2D m_savedOptions;
};

b2Body* ParallelTestBody(b2World& world, int32 type, b2Vec2 position, float angle = 0.0f)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.angle = angle;
    return world.CreateBody(&def);
}

b2Fixture* ParallelTestBox(b2Body* body, float hx, float hy, float density = 1.0f, bool sensor = false)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = density;
    fd.isSensor = sensor;
    fd.friction = 0.6f;
    return body->CreateFixture(&fd);
}

b2Fixture* ParallelTestCircle(b2Body* body, float radius, float density = 1.0f, bool sensor = false)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    b2FixtureDef fd;
    fd.shape = &circle;
    fd.density = density;
    fd.isSensor = sensor;
    fd.friction = 0.3f;
    return body->CreateFixture(&fd);
}

// A scene builder returns the bodies in creation order.
typedef std::function<std::vector<b2Body*>(b2World&)> ParallelTestScene;

std::vector<b2Body*> ParallelTestPyramid(b2World& world)
{
    // 12 + 11 + ... + 1 = 78 boxes on one ground, 79 bodies in all, with the ground at index 0.
    std::vector<b2Body*> bodies;
    b2Body* ground = ParallelTestBody(world, b2_staticBody, b2Vec2(0.0f, -1.0f));
    ParallelTestBox(ground, 40.0f, 1.0f, 0.0f);
    bodies.push_back(ground);
    const int rows = 12;
    for (int row = 0; row < rows; ++row)
    {
        for (int i = 0; i < rows - row; ++i)
        {
            // Each row is centred on x = 0: the bottom one runs from -6.05 to 6.05 in steps of
            // 1.1. Boxes one unit wide thus start 0.1 apart, and a row spacing of 1.05 leaves 0.05
            // between the layers.
            float x = -0.55f * (rows - row - 1) + 1.1f * i;
            b2Body* b = ParallelTestBody(world, b2_dynamicBody, b2Vec2(x, 0.5f + 1.05f * row));
            ParallelTestBox(b, 0.5f, 0.5f);
            bodies.push_back(b);
        }
    }
    return bodies;
}

std::vector<b2Body*> ParallelTestCircles(b2World& world)
{
    std::vector<b2Body*> bodies;
    b2Body* ground = ParallelTestBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    bodies.push_back(ground);
    b2EdgeShape edge;
    const b2Vec2 corners[4] = {b2Vec2(-20.0f, 0.0f), b2Vec2(20.0f, 0.0f), b2Vec2(20.0f, 80.0f), b2Vec2(-20.0f, 80.0f)};
    for (int i = 0; i < 3; ++i)
    {
        edge.Set(corners[i == 0 ? 3 : i - 1], corners[i == 0 ? 0 : i]);
        b2FixtureDef fd;
        fd.shape = &edge;
        ground->CreateFixture(&fd);
    }
    edge.Set(corners[0], corners[1]);
    b2FixtureDef fd;
    fd.shape = &edge;
    ground->CreateFixture(&fd);
    for (int i = 0; i < 1000; ++i)
    {
        // 40 columns by 25 rows. The shift of up to 0.06 keeps the columns from standing exactly
        // on top of each other, and neighbours still start at least 0.84 apart, more than the 0.8
        // of two radii.
        float x = -18.0f + 0.9f * (float)(i % 40) + 0.01f * (float)(i % 7);
        float y = 1.0f + 0.9f * (float)(i / 40);
        b2Body* b = ParallelTestBody(world, b2_dynamicBody, b2Vec2(x, y));
        ParallelTestCircle(b, 0.4f);
        bodies.push_back(b);
    }
    return bodies;
}

std::vector<b2Body*> ParallelTestChain(b2World& world)
{
    std::vector<b2Body*> bodies;
    b2Body* anchor = ParallelTestBody(world, b2_staticBody, b2Vec2(0.0f, 60.0f));
    bodies.push_back(anchor);
    b2Body* previous = anchor;
    for (int i = 0; i < 100; ++i)
    {
        b2Body* link = ParallelTestBody(world, b2_dynamicBody, b2Vec2(0.5f + 1.0f * i, 60.0f));
        ParallelTestBox(link, 0.5f, 0.1f, 20.0f);
        b2RevoluteJointDef jd;
        // The hinge sits at the left end of each link: link 3 is centred at 3.5, reaches from 3 to
        // 4 and is pinned to link 2 at x = 3. Since every link is tied to the one before, the
        // whole chain forms one island.
        jd.Initialize(previous, link, b2Vec2(1.0f * i, 60.0f));
        jd.collideConnected = false;
        world.CreateJoint(&jd);
        bodies.push_back(link);
        previous = link;
    }
    return bodies;
}

std::vector<b2Body*> ParallelTestBullets(b2World& world)
{
    std::vector<b2Body*> bodies;
    for (int w = 0; w < 4; ++w)
    {
        // The walls are only 0.1 thick and stand 3 units apart, at x = 10, 13, 16 and 19.
        b2Body* wall = ParallelTestBody(world, b2_staticBody, b2Vec2(10.0f + 3.0f * w, 0.0f));
        ParallelTestBox(wall, 0.05f, 8.0f, 0.0f);
        bodies.push_back(wall);
    }
    for (int i = 0; i < 12; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = b2Vec2(-5.0f - 0.3f * i, -6.0f + 1.1f * i);
        def.bullet = true;
        // The slowest bullet flies at 300 units a second, 5 units in a sixtieth, which is 50 times
        // the thickness of a wall. A test at the end positions alone would miss the wall, so these
        // scenes need the continuous phase.
        def.linearVelocity = b2Vec2(300.0f + 17.0f * i, 0.0f);
        def.gravityScale = 0.0f;
        b2Body* b = world.CreateBody(&def);
        ParallelTestCircle(b, 0.1f + 0.01f * i);
        bodies.push_back(b);
    }
    // Slow boxes between the walls for the bullets to meet.
    for (int i = 0; i < 6; ++i)
    {
        // The three columns lie at 11.5, 14.5 and 17.5, midway between neighbouring walls.
        b2Body* b = ParallelTestBody(world, b2_dynamicBody, b2Vec2(11.5f + 3.0f * (i % 3), -4.0f + 2.5f * i));
        ParallelTestBox(b, 0.4f, 0.4f);
        b->m_gravityScale = 0.0f;
        bodies.push_back(b);
    }
    return bodies;
}

uint32_t ParallelTestBits(float value)
{
    // Comparing the bits is stricter than comparing with ==: 0.0 and -0.0 count as different, and
    // a NaN equals another with the same bits. memcpy reads the bits without breaking the aliasing
    // rules.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Steps a serial and a parallel copy of the scene side by side and reports the first step and
// body at which they differ in any bit of pose or velocity (-1 when they never do).
struct ParallelTestDifference
{
    int step = -1;
    int body = -1;
    // The island counts are sums over all steps run, not values of the last step.
    int parallelIslands = 0;
    int serialIslands = 0;
    int toiIslands = 0;
};

ParallelTestDifference ParallelTestCompare(const ParallelTestScene& scene, int steps, bool allowSleep = true)
{
    ParallelTestDifference result;
    b2World serialWorld(b2Vec2(0.0f, -10.0f));
    b2World parallelWorld(b2Vec2(0.0f, -10.0f));
    serialWorld.m_allowSleep = allowSleep;
    parallelWorld.m_allowSleep = allowSleep;
    // Both worlds read the same global options, so the flag has to be switched before each Step.
    // The value the caller set is the one used for the parallel world, and it is back in place
    // when the function returns.
    const bool multithreading = b2_jobOptions.useMultithreading;
    std::vector<b2Body*> serialBodies = scene(serialWorld);
    std::vector<b2Body*> parallelBodies = scene(parallelWorld);
    // The loop ends with the first step that differs, since each later one would start from
    // unequal states and say nothing new.
    for (int s = 0; s < steps && result.step < 0; ++s)
    {
        b2_jobOptions.useMultithreading = false;
        serialWorld.Step(kParallelTestDt, 8, 3);
        b2_jobOptions.useMultithreading = multithreading;
        parallelWorld.Step(kParallelTestDt, 8, 3);
        result.serialIslands += serialWorld.m_islandCount;
        result.parallelIslands += parallelWorld.m_islandCount;
        result.toiIslands += parallelWorld.m_toiIslandCount;
        for (size_t i = 0; i < serialBodies.size(); ++i)
        {
            const b2Body* a = serialBodies[i];
            const b2Body* b = parallelBodies[i];
            const float av[6] = {a->m_xf.p.x, a->m_xf.p.y, a->m_sweep.a, a->m_linearVelocity.x, a->m_linearVelocity.y, a->m_angularVelocity};
            const float bv[6] = {b->m_xf.p.x, b->m_xf.p.y, b->m_sweep.a, b->m_linearVelocity.x, b->m_linearVelocity.y, b->m_angularVelocity};
            // The sleep state is compared as well, because two bodies may agree in pose and
            // velocity while only one of them has gone to sleep.
            bool same = a->IsAwake() == b->IsAwake();
            for (int k = 0; k < 6; ++k)
                same = same && ParallelTestBits(av[k]) == ParallelTestBits(bv[k]);
            if (!same)
            {
                result.step = s;
                result.body = (int)i;
                break;
            }
        }
    }
    return result;
}
}

namespace
{
// The serial step of a scene, recorded once for every worker count it is compared with (it does
// not depend on them): each body's pose, velocity and sleep, step by step, until every body sleeps
// (a world all asleep stays as it is) or the step count is reached.
struct ParallelTestTrack
{
    size_t bodies = 0;
    int steps = 0;
    int islands = 0;
    // Laid out step after step: the words of body i in step s begin at 7 x (s x bodies + i). In a
    // scene of 79 bodies, body 2 of step 1 begins at 7 x 81 = 567.
    std::vector<uint32_t> bits;   // 7 words a body a step
};

void ParallelTestBodyBits(const b2Body* b, uint32_t* out)
{
    const float v[6] = {b->m_xf.p.x, b->m_xf.p.y, b->m_sweep.a, b->m_linearVelocity.x, b->m_linearVelocity.y, b->m_angularVelocity};
    for (int k = 0; k < 6; ++k)
        out[k] = ParallelTestBits(v[k]);
    // The seventh word holds the sleep state, so one memcmp over a body's words covers pose,
    // velocity and sleep together.
    out[6] = b->IsAwake() ? 1u : 0u;
}

bool ParallelTestAllAsleep(const std::vector<b2Body*>& bodies)
{
    // Static bodies are passed over, so only bodies that can move decide whether the scene has
    // come to rest.
    for (const b2Body* b : bodies)
        if (b->GetType() != b2_staticBody && b->IsAwake())
            return false;
    return true;
}

ParallelTestTrack ParallelTestRecordSerial(const ParallelTestScene& scene, int steps)
{
    ParallelTestTrack track;
    b2World world(b2Vec2(0.0f, -10.0f));
    std::vector<b2Body*> bodies = scene(world);
    track.bodies = bodies.size();
    const bool multithreading = b2_jobOptions.useMultithreading;
    // The record has to come from the serial path whatever the caller chose; the flag is put back
    // before returning.
    b2_jobOptions.useMultithreading = false;
    for (int s = 0; s < steps; ++s)
    {
        world.Step(kParallelTestDt, 8, 3);
        track.islands += world.m_islandCount;
        const size_t at = track.bits.size();
        // The vector grows before a pointer into it is taken, because resizing may move its
        // storage.
        track.bits.resize(at + 7 * bodies.size());
        for (size_t i = 0; i < bodies.size(); ++i)
            ParallelTestBodyBits(bodies[i], &track.bits[at + 7 * i]);
        ++track.steps;
        // The check comes after the step has been written, so the step in which the last body
        // falls asleep is part of the record. A scene that settles early gives a shorter track.
        if (ParallelTestAllAsleep(bodies))
            break;
    }
    b2_jobOptions.useMultithreading = multithreading;
    return track;
}

// Steps the scene with the current options over the recorded steps and reports the first step and
// body that differ from the record in any bit.
ParallelTestDifference ParallelTestCompareWithTrack(const ParallelTestScene& scene, const ParallelTestTrack& track)
{
    ParallelTestDifference result;
    // This is the total over the whole track. It can be compared with the parallel total only when
    // the loop below runs to the end, as it does when no step differs.
    result.serialIslands = track.islands;
    b2World world(b2Vec2(0.0f, -10.0f));
    std::vector<b2Body*> bodies = scene(world);
    // With another number of bodies the offsets into the record would be wrong, so this is
    // reported as a difference at step 0 with the body left at -1.
    if (bodies.size() != track.bodies)
    {
        result.step = 0;
        return result;
    }
    uint32_t bits[7];
    // The step count comes from the track, not from the scene's limit, so a recording that stopped
    // early is not read past its end.
    for (int s = 0; s < track.steps && result.step < 0; ++s)
    {
        world.Step(kParallelTestDt, 8, 3);
        result.parallelIslands += world.m_islandCount;
        result.toiIslands += world.m_toiIslandCount;
        const uint32_t* expected = &track.bits[(size_t)s * 7 * bodies.size()];
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            ParallelTestBodyBits(bodies[i], bits);
            if (std::memcmp(bits, expected + 7 * i, sizeof bits) != 0)
            {
                result.step = s;
                result.body = (int)i;
                break;
            }
        }
    }
    return result;
}

}

// Without a worker the step is the serial one (a test below holds that), so the counts start at one.
TEST_F(b2ParallelStep, DifferentialScenesMatchTheSerialStepBitForBit)
{
    struct SceneCase
    {
        const char* name;
        ParallelTestScene scene;
        int steps;
        bool expectToi;
    };
    // Each scene strains something else: a stack with many contacts in one island, a crowd of
    // circles, an island held by joints alone, and fast bodies that need time-of-impact events.
    const SceneCase scenes[] = {
        {"pyramid", &ParallelTestPyramid, 1000, false},
        {"1000 circles", &ParallelTestCircles, 1000, false},
        {"100-link chain", &ParallelTestChain, 1000, false},
        {"bullets and thin walls", &ParallelTestBullets, 1000, true},
    };
    std::vector<ParallelTestTrack> tracks;
    UseEqualityOptions();
    for (const SceneCase& c : scenes)
    {
        tracks.push_back(ParallelTestRecordSerial(c.scene, c.steps));
        // Without this check the later comparison of island counts could pass as 0 against 0.
        EXPECT_GT(tracks.back().islands, 0) << c.name;
    }
    const int workerCounts[] = {1, 3, 7, 10};
    for (int workers : workerCounts)
    {
        // The job system is rebuilt once for each worker count and serves all four scenes, and the
        // serial tracks are reused instead of being simulated again.
        ParallelTestUseWorkers(workers);
        ASSERT_EQ(GetJobWorkerCount(), workers);
        UseEqualityOptions();
        for (size_t k = 0; k < std::size(scenes); ++k)
        {
            const SceneCase& c = scenes[k];
            // A fresh world is built and stepped from the start, since equality has to hold over
            // the whole history and not only at the end.
            ParallelTestDifference d = ParallelTestCompareWithTrack(c.scene, tracks[k]);
            EXPECT_EQ(d.step, -1) << c.name << " with " << workers << " workers: first difference at step " << d.step << ", body " << d.body;
            EXPECT_EQ(d.parallelIslands, d.serialIslands) << c.name << ": with threshold 1 every island is its own record";
            if (c.expectToi)
            {
                // A scene that ran no time-of-impact island would match trivially in the
                // continuous phase, so the bullets must show at least one.
                EXPECT_GT(d.toiIslands, 0) << c.name << ": the scene must exercise the continuous phase";
            }
        }
    }
}

// ---- ranges ----

TEST(b2ParallelRanges, SplitTable)
{
    struct RangeCase
    {
        int32 items, perJob, workers;
        int32 jobs, per, last;
    };
    // With workers present, the number of jobs is the items over the per-job value, rounded up,
    // then cut to 2 x workers + 2 and to 16. The range length is the items over the jobs, also
    // rounded up, and the last range takes what is left. For 801 items at 100 with 3 workers: 9 is
    // cut to 8, the length becomes 101, and 801 - 7 x 101 = 94 remain.
    const RangeCase cases[] = {
        {1000, 100, 3, 8, 125, 125},
        {5, 100, 3, 1, 5, 5},
        {20000, 100, 10, 16, 1250, 1250},
        {1000, 100, 0, 1, 1000, 1000},      // no workers: one range of everything
        {0, 100, 3, 0, 0, 0},               // no items: no job
        {800, 100, 3, 8, 100, 100},         // exactly at 2 x workers + 2
        {801, 100, 3, 8, 101, 94},          // one past it: still 8 jobs, longer ranges
        {700, 100, 3, 7, 100, 100},         // below it: ceil(items / perJob) decides
        {701, 100, 3, 8, 88, 85},
        {1600, 100, 7, 16, 100, 100},       // exactly at the 16 cap
        {1601, 100, 7, 16, 101, 86},        // one past it
        {1700, 100, 64, 16, 107, 95},       // 64 workers still at most 16
        {10, 0, 3, 5, 2, 2},                // a per-job value below 1 counts as 1: 8 jobs of 2 fill 5 ranges
        {1, 1, 1, 1, 1, 1},
    };
    for (const RangeCase& c : cases)
    {
        BlockRange ranges[kb2MaxTaskRanges];
        const int32 used = b2SplitTaskRanges(ranges, c.items, c.perJob, c.workers);
        ASSERT_EQ(used, c.jobs) << c.items << " items, " << c.perJob << " per job, " << c.workers << " workers";
        // The running start proves that the ranges join without gap or overlap, and the final sum
        // proves that no item is left out.
        size_t next = 0;
        for (int32 i = 0; i < used; ++i)
        {
            EXPECT_EQ(ranges[i].startIndex, next);
            // Every range carries the number of ranges actually used, which can be below the
            // number of jobs allowed, as with the 5 ranges for 10 items.
            EXPECT_EQ(ranges[i].numRanges, (size_t)used);
            EXPECT_EQ(ranges[i].rangeSize, (size_t)(i + 1 < used ? c.per : c.last)) << c.items << " items, range " << i;
            next += ranges[i].rangeSize;
        }
        EXPECT_EQ(next, (size_t)c.items);
    }
}

namespace
{
// Records which ranges ran and whether the merge ran.
class ParallelTestCountingTask : public b2RangedTask
{
public:
    // No world is passed, so the class tests the splitting, the hand-over and the merge without
    // any physics.
    ParallelTestCountingTask(int32 count, int32 perJob) : b2RangedTask(nullptr, perJob), m_count(count) {}
    int32 GetItemCount() const override { return m_count; }
    void Merge() override { ++merges; }
    // These two are atomic because several ranges may run at the same moment. The merge count is a
    // plain integer, which fits only a merge that runs on one thread after the ranges are done.
    std::atomic<int> ranges{0};
    std::atomic<int> items{0};
    int merges = 0;
    int32 m_count;

protected:
    void RunRange(const BlockRange& range, int32) override
    {
        ranges.fetch_add(1);
        items.fetch_add((int)range.rangeSize);
        if (std::this_thread::get_id() != caller)
            elsewhere.fetch_add(1);
    }

public:
    // Taken when the task is constructed, so the task has to be built on the same thread that
    // later starts it, or the count of ranges run elsewhere means nothing.
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
};
}

TEST_F(b2ParallelStep, APhaseOfFewerThanEightJobsWorthOfItemsRunsOnTheCallingThread)
{
    ParallelTestUseWorkers(3);
    struct HandCase
    {
        int32 items, perJob;
        int jobs;
        bool handedOver;
    };
    // The decision rests on the items, not on the number of jobs: 799 items at 100 already round
    // up to 8 jobs, yet they are fewer than 8 x 100 and stay on the calling thread. The last row
    // has a per-job value of 0, which counts as 1, and 1 item is below 8.
    const HandCase cases[] = {
        {799, 100, 8, false}, // one item short of eight jobs' worth
        {800, 100, 8, true},
        {1000, 200, 5, false},
        {1, 0, 1, false},
    };
    for (const HandCase& c : cases)
    {
        ParallelTestCountingTask task(c.items, c.perJob);
        task.Start();
        // The fence has to be read between Start and Wait: it has a group only if the work went to
        // the job system, and waiting empties it.
        EXPECT_EQ(c.handedOver, task.m_fence.HasGroup()) << c.items << " items at " << c.perJob;
        task.Wait();
        EXPECT_EQ(c.jobs, task.m_jobCount) << c.items << " items at " << c.perJob;
        EXPECT_EQ(c.jobs, task.ranges.load());
        EXPECT_EQ(c.items, task.items.load());
        // Only one direction is checked. Which thread takes a range that was handed over is up to
        // the scheduler, so nothing is asserted about it.
        if (!c.handedOver)
        {
            EXPECT_EQ(0, task.elsewhere.load()) << c.items << " items at " << c.perJob;
        }
    }
}

namespace
{
// The narrow phase's split and hand-over, with the contacts' own work left out.
class ParallelTestCollideTask : public b2ContactsCollideTask
{
public:
    using b2ContactsCollideTask::b2ContactsCollideTask;
    // Counting the ranges is enough here, as the override does not look at the contacts at all.
    std::atomic<int> ranges{0};

protected:
    void RunRange(const BlockRange&, int32) override { ranges.fetch_add(1); }
};
}

// A contact costs the narrow phase some twenty times what a flag costs its clear: two jobs' worth
// of contacts are handed to the workers, where other phases keep eight jobs' worth here.
TEST_F(b2ParallelStep, TheNarrowPhaseHandsOverFromTwoJobsWorthOfContacts)
{
    ParallelTestUseWorkers(3);
    struct CollideCase
    {
        int32 contacts, perJob;
        int jobs;
        bool handedOver;
    };
    // The threshold is twice the per-job value: 199 contacts at 100 make 2 jobs but fall one short
    // of 200, and 799 at 400 fall one short of 800. 590 at 100 round up to 6 jobs, below the 8
    // that three workers allow.
    const CollideCase cases[] = {
        {199, 100, 2, false},
        {200, 100, 2, true},
        {590, 100, 6, true},
        {799, 400, 2, false},
    };
    b2World world(b2Vec2(0.0f, -10.0f));
    for (const CollideCase& c : cases)
    {
        b2_jobOptions.m_CollideContactsPerJob = c.perJob;
        dynamic_array<b2Contact*> contacts(kb2JobMemLabel);
        // The entries are null because the split depends on the array's size alone. This works
        // only as long as the task under test does not follow them.
        contacts.resize_initialized((size_t)c.contacts, nullptr);
        ParallelTestCollideTask task(&world, &contacts);
        task.Start();
        EXPECT_EQ(c.handedOver, task.m_fence.HasGroup()) << c.contacts << " contacts at " << c.perJob;
        task.Wait();
        EXPECT_EQ(c.jobs, task.m_jobCount) << c.contacts << " contacts at " << c.perJob;
        EXPECT_EQ(c.jobs, task.ranges.load());
    }
}

TEST_F(b2ParallelStep, TasksRunOneJobPerRangeAndMergeOnce)
{
    struct TaskCase
    {
        int workers;
        int32 items, perJob;
        int jobs, merges;
    };
    // The second and fourth rows reach a cap: 1000 items at 100 would make 10 jobs but three
    // workers allow 8, and 20,000 items stop at 16.
    const TaskCase cases[] = {
        {0, 1000, 100, 1, 1}, // still through the job system, with the same merge
        {3, 1000, 100, 8, 1},
        {3, 5, 100, 1, 1},
        {10, 20000, 100, 16, 1},
        {3, 0, 100, 0, 0},    // no items: no job and no merge
    };
    int current = -1;
    for (const TaskCase& c : cases)
    {
        // Rebuilding the job system is slow, so it happens only when the worker count changes from
        // one row to the next; the three rows with 3 workers are kept apart by the one with 10
        // only at the end.
        if (c.workers != current)
            ParallelTestUseWorkers(c.workers);
        current = c.workers;
        ParallelTestCountingTask task(c.items, c.perJob);
        task.Execute();
        EXPECT_EQ(task.ranges.load(), c.jobs) << c.items << " items with " << c.workers << " workers";
        EXPECT_EQ(task.m_jobCount, c.jobs);
        EXPECT_EQ(task.items.load(), c.items);
        EXPECT_EQ(task.merges, c.merges);
        EXPECT_TRUE(task.m_fence.IsEmpty()) << "the fence is empty after the wait";
    }
}

// ---- body phases ----

TEST_F(b2ParallelStep, FixtureSynchronisationMovesOnlySolvedBodiesThatLeftTheirFatBoxes)
{
    ParallelTestUseWorkers(3);
    b2_jobOptions.useMultithreading = true;
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* solvedFar = ParallelTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    b2Body* solvedNear = ParallelTestBody(world, b2_dynamicBody, b2Vec2(10.0f, 0.0f));
    b2Body* unsolved = ParallelTestBody(world, b2_dynamicBody, b2Vec2(20.0f, 0.0f));
    ParallelTestBox(solvedFar, 0.5f, 0.5f);
    ParallelTestBox(solvedNear, 0.5f, 0.5f);
    ParallelTestBox(unsolved, 0.5f, 0.5f);
    // Creating a fixture enters its proxy in the move buffer, so it is emptied here. What is found
    // in it later can come only from the synchronisation.
    world.m_contactManager.m_broadPhase.ClearMoveBuffer();

    // Imitates what a solve leaves behind: the old centre becomes the start of the sweep, the new
    // one its end, and the transform is worked out again from the sweep. Without the first step
    // the swept box would not reach back to where the body was.
    auto moveTo = [](b2Body* b, b2Vec2 p) {
        b->m_sweep.c0 = b->m_sweep.c;
        b->m_sweep.a0 = b->m_sweep.a;
        b->m_sweep.c = p;
        b->SynchronizeTransform();
    };
    moveTo(solvedFar, b2Vec2(3.0f, 0.0f));    // far beyond the 0.1 margin
    moveTo(solvedNear, b2Vec2(10.02f, 0.0f)); // inside its fat box
    moveTo(unsolved, b2Vec2(25.0f, 0.0f));
    // The island flag tells the synchronisation which bodies were solved in this step. No step
    // runs here, so it is set by hand, and the third body is left without it although it has moved
    // 5 units.
    solvedFar->m_flags |= b2Body::e_islandFlag;
    solvedNear->m_flags |= b2Body::e_islandFlag;
    unsolved->m_flags &= ~b2Body::e_islandFlag;
    // Both boxes are copied before the call, so that they can be compared with the state after it.
    const b2AABB unsolvedBox = unsolved->m_fixtureList->m_proxies[0].aabb;
    const b2AABB nearFat = world.m_contactManager.m_broadPhase.GetFatAABB(solvedNear->m_fixtureList->m_proxies[0].proxyId);

    world.SynchronizeFixturesParallel();

    const dynamic_array<int32>& moved = world.m_contactManager.m_broadPhase.GetMoveBuffer();
    // Three bodies moved, but one stayed within its fat box and one was not marked as solved,
    // which leaves a single entry.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], solvedFar->m_fixtureList->m_proxies[0].proxyId);
    // The near box is the union of the boxes at the sweep start and now, fat box untouched.
    const b2AABB nearBox = solvedNear->m_fixtureList->m_proxies[0].aabb;
    // From the sweep start, 10 - 0.5 = 9.5, to the present position, 10.02 + 0.5 = 10.52, each
    // widened by the polygon skin.
    EXPECT_FLOAT_EQ(nearBox.lowerBound.x, 9.5f - b2_polygonRadius);
    EXPECT_FLOAT_EQ(nearBox.upperBound.x, 10.52f + b2_polygonRadius);
    const b2AABB nearFatAfter = world.m_contactManager.m_broadPhase.GetFatAABB(solvedNear->m_fixtureList->m_proxies[0].proxyId);
    EXPECT_EQ(nearFatAfter.lowerBound.x, nearFat.lowerBound.x);
    EXPECT_EQ(nearFatAfter.upperBound.x, nearFat.upperBound.x);
    // The unsolved body keeps its proxy as it was.
    EXPECT_EQ(unsolved->m_fixtureList->m_proxies[0].aabb.lowerBound.x, unsolvedBox.lowerBound.x);
    EXPECT_EQ(unsolved->m_fixtureList->m_proxies[0].aabb.upperBound.x, unsolvedBox.upperBound.x);
}

TEST_F(b2ParallelStep, SortedFixtureMovesReachTheBroadPhaseInProxyOrder)
{
    struct OrderCase
    {
        int workers;
        bool sorted;
    };
    // The unsorted rows need several workers to mean anything: with ranges finishing in any order,
    // the buffer must still come out in body order.
    const OrderCase cases[] = {{0, true}, {1, true}, {3, true}, {7, true}, {3, false}, {7, false}};
    for (const OrderCase& c : cases)
    {
        ParallelTestUseWorkers(c.workers);
        b2_jobOptions.useMultithreading = true;
        b2_jobOptions.useConsistencySorting = c.sorted;
        // One body per job asks for as many ranges as the worker count allows, so the result has
        // to be joined from several parts.
        b2_jobOptions.m_SyncDiscreteFixturesPerJob = 1;
        b2World world(b2Vec2(0.0f, 0.0f));
        const int kBodies = 40;
        std::vector<b2Body*> bodies;
        for (int i = 0; i < kBodies; ++i)
            bodies.push_back(ParallelTestBody(world, b2_dynamicBody, b2Vec2(3.0f * i, 0.0f)));
        // Fixtures made in reverse body order: proxy ids fall along the body array.
        for (int i = kBodies - 1; i >= 0; --i)
            ParallelTestBox(bodies[i], 0.5f, 0.5f);
        world.m_contactManager.m_broadPhase.ClearMoveBuffer();
        for (b2Body* b : bodies)
        {
            b->m_sweep.c0 = b->m_sweep.c;
            // Two units lie far outside the margin of the fat box, so all 40 proxies have to be
            // entered in the move buffer.
            b->m_sweep.c.y += 2.0f;
            b->SynchronizeTransform();
            b->m_flags |= b2Body::e_islandFlag;
        }
        world.SynchronizeFixturesParallel();
        const dynamic_array<int32>& moved = world.m_contactManager.m_broadPhase.GetMoveBuffer();
        ASSERT_EQ(moved.size(), (size_t)kBodies);
        for (int i = 0; i < kBodies; ++i)
        {
            // The last body got its fixture first and so has the lowest proxy id. Sorted, entry 0
            // belongs to body 39 and entry 39 to body 0; unsorted, the entries follow the bodies
            // as they were created.
            const int32 expected = c.sorted ? bodies[kBodies - 1 - i]->m_fixtureList->m_proxies[0].proxyId : bodies[i]->m_fixtureList->m_proxies[0].proxyId;
            EXPECT_EQ(moved[i], expected) << (c.sorted ? "sorted" : "body order") << ", " << c.workers << " workers, entry " << i;
        }
    }
}

TEST_F(b2ParallelStep, ClearingForcesAndIslandFlagsCoversBothBodyArrays)
{
    ParallelTestUseWorkers(3);
    b2_jobOptions.useMultithreading = true;
    // One item per job makes both clears run in several ranges even for 20 bodies.
    b2_jobOptions.m_ClearFlagsPerJob = 1;
    b2_jobOptions.m_ClearBodyForcesPerJob = 1;
    b2World world(b2Vec2(0.0f, 0.0f));
    std::vector<b2Body*> bodies;
    for (int i = 0; i < 20; ++i)
        bodies.push_back(ParallelTestBody(world, i % 4 == 0 ? b2_staticBody : b2_dynamicBody, b2Vec2(3.0f * i, 0.0f)));
    // Every fourth body is static, 5 of the 20. The values are written into the fields directly,
    // so static bodies carry something to clear as well.
    for (b2Body* b : bodies)
    {
        b->m_force = b2Vec2(1.0f, 2.0f);
        b->m_torque = 3.0f;
        b->m_flags |= b2Body::e_islandFlag | b2Body::e_createdAsleepFlag;
    }
    world.ClearForcesParallel();
    world.ClearIslandFlagsParallel();
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        EXPECT_EQ(bodies[i]->m_force.x, 0.0f) << i;
        EXPECT_EQ(bodies[i]->m_torque, 0.0f) << i;
        EXPECT_EQ(bodies[i]->m_flags & (b2Body::e_islandFlag | b2Body::e_createdAsleepFlag), 0) << i;
        // Guards against a clear that wipes the whole flag word rather than only its two bits.
        EXPECT_NE(bodies[i]->m_flags & b2Body::e_activeFlag, 0) << "other bits stay, body " << i;
    }
}

// ---- islands ----

TEST_F(b2ParallelStep, FreeBodiesArePackedIntoRecordsByCost)
{
    ParallelTestUseWorkers(3);
    b2_jobOptions.useMultithreading = true;
    struct PackCase
    {
        int bodies;
        int records;
    };
    // Cost 1 per body, threshold 100: a record closes when it reaches 100.
    const PackCase cases[] = {{99, 1}, {100, 1}, {101, 2}, {200, 2}, {201, 3}};
    for (const PackCase& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        for (int i = 0; i < c.bodies; ++i)
        {
            // Circles of radius 0.5 are placed 3 units apart, so none touch and each body is an
            // island of cost 1. With 101 bodies the first record closes at 100 and the last body
            // opens a second.
            b2Body* b = ParallelTestBody(world, b2_dynamicBody, b2Vec2(3.0f * (i % 50), 3.0f * (i / 50)));
            ParallelTestCircle(b, 0.5f);
            b->SetLinearVelocity(b2Vec2(1.0f, 0.0f));
        }
        world.Step(kParallelTestDt, 8, 3);
        EXPECT_EQ(world.m_islandCount, c.records) << c.bodies << " bodies";
        EXPECT_EQ(world.m_recordBodyCount, c.bodies);
        EXPECT_LE(world.m_islandCount, c.bodies) << "records never outnumber islands";
    }
}

TEST_F(b2ParallelStep, RestingBodiesOfManyRecordsFallAsleepInTheSameStepAsSerially)
{
    ParallelTestUseWorkers(3);
    // Keeps each record's bodies in one range, so what is compared is the handling of many records
    // and not the splitting inside one.
    b2_jobOptions.m_IslandSolverBodiesPerJob = 1000000;
    int asleepAt[2] = {-1, -1};
    for (int pass = 0; pass < 2; ++pass)
    {
        b2_jobOptions.useMultithreading = pass == 1;
        b2World world(b2Vec2(0.0f, 0.0f));
        std::vector<b2Body*> bodies;
        for (int i = 0; i < 300; ++i)
        {
            // Bodies i and i + 150 start at the same point. The joint between them keeps them in
            // one island, and with no gravity nothing moves them apart.
            b2Body* b = ParallelTestBody(world, b2_dynamicBody, b2Vec2(3.0f * (i % 150), 0.0f));
            ParallelTestCircle(b, 0.5f);
            bodies.push_back(b);
        }
        // Body i and body i + 150 share a joint: the walk over the body array meets the second
        // half again while the records holding them are being solved.
        for (int i = 0; i < 150; ++i)
        {
            b2RevoluteJointDef jd;
            jd.Initialize(bodies[i], bodies[i + 150], bodies[i]->GetPosition());
            world.CreateJoint(&jd);
        }
        for (int s = 0; s < 60 && asleepAt[pass] < 0; ++s)
        {
            world.Step(kParallelTestDt, 8, 3);
            int awake = 0;
            for (b2Body* b : bodies)
                awake += b->IsAwake() ? 1 : 0;
            // Every island started at rest in the same step, so the count may only be 300 or 0.
            // Anything between would mean that some record was treated differently from the
            // others.
            if (awake == 0)
                asleepAt[pass] = s;
            else
                EXPECT_EQ(awake, 300) << "step " << s << ": bodies at rest sleep together";
        }
        if (pass == 1)
        {
            // Eight islands cost 96 and stay below the default threshold of 100; the ninth brings
            // 108 and closes the record. 150 islands / 9 gives 16 full records and one with the
            // remaining 6.
            EXPECT_EQ(world.m_islandCount, 17) << "records of nine islands (cost 2 + 10 each)";
        }
    }
    // Asleep once the sleep time reaches 0.5 s: the step after 30 sixtieths.
    EXPECT_EQ(asleepAt[0], 29);
    EXPECT_EQ(asleepAt[1], asleepAt[0]);
}

TEST_F(b2ParallelStep, SharedStaticGroundTakesOneSlotPerRecord)
{
    ParallelTestUseWorkers(3);
    struct GroundCase
    {
        int boxes;
        int32 threshold;
        int records;
        int listed;
    };
    // Boxes resting apart on one ground: each island is box + ground + contact (cost 1 + 1 + 10,
    // 11 more for each further island of the same record, whose ground slot is shared).
    const GroundCase cases[] = {
        {2, 100, 1, 3},
        {2, 12, 2, 4},
        {3, 23, 2, 5}, // the second island reaches the ground again; the third record still needs it
        {3, 22, 2, 5},
        {3, 12, 3, 6},
    };
    // With three boxes and a threshold of 23, the first island costs 12 and the second brings 12 +
    // 11 = 23, which closes the record with two boxes and the ground. The third box needs the
    // ground again in its own record, so 3 + 2 = 5 bodies are listed. At 22 the split is the same,
    // because 12 is still below it.
    for (const GroundCase& c : cases)
    {
        b2_jobOptions.m_IslandSolverCostThreshold = c.threshold;
        std::vector<b2Body*> boxes[2];
        b2Body* grounds[2] = {nullptr, nullptr};
        std::unique_ptr<b2World> worlds[2];
        for (int pass = 0; pass < 2; ++pass)
        {
            worlds[pass].reset(new b2World(b2Vec2(0.0f, -10.0f)));
            b2World& world = *worlds[pass];
            // 30 steps are half a second, long enough for resting boxes to fall asleep. Sleeping
            // ones would not be put in records, and the counts after the loop would be wrong.
            world.m_allowSleep = false;
            grounds[pass] = ParallelTestBody(world, b2_staticBody, b2Vec2(0.0f, -1.0f));
            ParallelTestBox(grounds[pass], 20.0f, 1.0f, 0.0f);
            for (int i = 0; i < c.boxes; ++i)
            {
                // The centre at 0.49 puts the box 0.01 into the ground, so the contact exists from
                // the first step. The boxes stand 6 units apart and meet only through the static
                // ground, which does not join their islands.
                b2Body* b = ParallelTestBody(world, b2_dynamicBody, b2Vec2(-6.0f + 6.0f * i, 0.49f));
                ParallelTestBox(b, 0.5f, 0.5f);
                boxes[pass].push_back(b);
            }
        }
        for (int s = 0; s < 30; ++s)
        {
            // The two worlds are stepped in turn under one global flag, which has to be set before
            // each call.
            b2_jobOptions.useMultithreading = false;
            worlds[0]->Step(kParallelTestDt, 8, 3);
            b2_jobOptions.useMultithreading = true;
            worlds[1]->Step(kParallelTestDt, 8, 3);
        }
        EXPECT_EQ(worlds[1]->m_islandCount, c.records) << c.boxes << " boxes, threshold " << c.threshold;
        EXPECT_EQ(worlds[1]->m_recordBodyCount, c.listed) << c.boxes << " boxes, threshold " << c.threshold;
        b2Body* ground = grounds[1];
        EXPECT_FALSE(ground->IsAwake());
        EXPECT_EQ(ground->m_flags & b2Body::e_islandFlag, 0) << "the ground's island mark is taken after each search";
        // The ground sits in several records, so its index has to be released after each one; a
        // leftover index would point into the wrong record's arrays.
        EXPECT_EQ(ground->m_islandIndex, -1);
        for (int i = 0; i < c.boxes; ++i)
        {
            // Island solves of records holding several islands are not promised bit for bit.
            EXPECT_NEAR(boxes[1][i]->GetPosition().y, boxes[0][i]->GetPosition().y, 1e-4f) << "box " << i << ", threshold " << c.threshold;
            EXPECT_GT(boxes[1][i]->GetPosition().y, 0.45f) << "box " << i << " rests on the ground";
        }
    }
}

TEST_F(b2ParallelStep, JointOnlyPendulumIsCorrectedAndFallsAsleep)
{
    ParallelTestUseWorkers(3);
    b2_jobOptions.useMultithreading = true;
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* anchor = ParallelTestBody(world, b2_staticBody, b2Vec2(0.0f, 10.0f));
    b2Body* bob = ParallelTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 8.0f));
    ParallelTestCircle(bob, 0.25f);
    b2RevoluteJointDef jd;
    // The local anchors are computed from the poses at this moment, with the bob 2 units below the
    // anchor. Moving it has to come after this, or the joint would take the moved distance as its
    // own and there would be no error to correct.
    jd.Initialize(anchor, bob, b2Vec2(0.0f, 10.0f));
    world.CreateJoint(&jd);
    // Pull the bob off its anchor distance: the position pass must take the error out.
    bob->SetTransform(b2Vec2(0.0f, 7.9f), 0.0f);
    int asleepAt = -1;
    // The limit of 300 steps gives 5 seconds for both the correction and the half second of rest
    // needed before sleep.
    for (int s = 0; s < 300 && asleepAt < 0; ++s)
    {
        world.Step(kParallelTestDt, 8, 3);
        if (!bob->IsAwake())
            asleepAt = s;
    }
    // The bob's anchor point carried back into world space. At the start it lies at 7.9 + 2 = 9.9,
    // and the solver has to raise it to the joint at 10.
    const b2Vec2 anchorOnBob = b2Mul(bob->m_xf, jd.localAnchorB);
    EXPECT_NEAR(anchorOnBob.y, 10.0f, 0.01f);
    EXPECT_NEAR(anchorOnBob.x, 0.0f, 0.01f);
    EXPECT_GE(asleepAt, 0) << "a joint-only island can sleep";
    EXPECT_EQ(world.GetContactCount(), 0);
}

TEST_F(b2ParallelStep, RecordWithoutContactsSchedulesNoWarmStart)
{
    // Without workers the record's tasks are jobs of their own; with workers one job runs them.
    for (int workers : {0, 3})
    {
        ParallelTestUseWorkers(workers);
        b2_jobOptions.useMultithreading = true;
        struct WarmCase
        {
            bool withContact;
            bool warmStarting;
            bool warmStartJob;
        };
        // Only the second row has both a contact and warm starting on. The other two leave out one
        // of them each, and either is enough to keep the warm start from being scheduled.
        const WarmCase cases[] = {{false, true, false}, {true, true, true}, {true, false, false}};
        for (const WarmCase& c : cases)
        {
            b2World world(b2Vec2(0.0f, -10.0f));
            b2Body* ground = ParallelTestBody(world, b2_staticBody, b2Vec2(0.0f, -1.0f));
            ParallelTestBox(ground, 5.0f, 1.0f, 0.0f);
            b2Body* box = ParallelTestBody(world, b2_dynamicBody, b2Vec2(0.0f, c.withContact ? 0.49f : 5.0f));
            ParallelTestBox(box, 0.5f, 0.5f);
            // One full step lets the world create and update the contact, which the record built
            // by hand then takes over.
            world.Step(kParallelTestDt, 8, 3);
            b2Contact* contacts[1] = {world.GetContactList()};
            const int32 contactCount = c.withContact ? 1 : 0;
            ASSERT_EQ(world.GetContactCount(), contactCount);
            b2Body* bodies[2] = {box, ground};
            // Gathering the islands would give each body its slot in the record. Here the slots
            // are set by hand and must match the order of the bodies array.
            box->m_islandIndex = 0;
            ground->m_islandIndex = 1;
            b2Position positions[2];
            b2Velocity velocities[2];
            // The record reads the step as Step would have filled it: inv_dt is 1 / dt, and
            // dtRatio is 1 because the last step had the same length.
            b2TimeStep step;
            step.dt = kParallelTestDt;
            step.inv_dt = 60.0f;
            step.dtRatio = 1.0f;
            step.velocityIterations = 8;
            step.positionIterations = 3;
            step.warmStarting = c.warmStarting;
            {
                b2DiscreteIsland record(2, contactCount, 0, bodies, contacts, nullptr, positions, velocities, step, &world);
                record.ScheduleTasks();
                // The tasks may still be running on workers until this returns, so the scheduled
                // marks and the bodies are read only after it.
                SyncFence(record.m_dependency);
                EXPECT_EQ(record.m_warmStartTask.m_scheduled, c.warmStartJob) << "contact " << c.withContact << ", warm starting " << c.warmStarting;
                EXPECT_TRUE(record.m_initializeJointsTask.m_scheduled) << "the joints' set-up always runs";
                EXPECT_EQ(record.m_initializeContactsTask.m_scheduled, c.withContact);
                EXPECT_TRUE(record.m_sleepTask.m_scheduled);
                // A fence with a group means that the task was scheduled as a job of its own. With
                // workers, a single job runs the record's tasks one after another and this fence
                // stays without a group.
                EXPECT_EQ(workers == 0, record.m_sleepTask.m_fence.HasGroup()) << "a job of its own only without workers";
            }
            EXPECT_EQ(box->m_islandIndex, -1) << "index preparation frees the bodies' indices";
        }
    }
}

TEST_F(b2ParallelStep, TheRecordThatEndsTheSearchIsSolvedOnTheCallingThread)
{
    ParallelTestUseWorkers(3);
    b2_jobOptions.useMultithreading = true;
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = ParallelTestBody(world, b2_staticBody, b2Vec2(0.0f, -1.0f));
    ParallelTestBox(ground, 5.0f, 1.0f, 0.0f);
    b2Body* box = ParallelTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 5.0f));
    ParallelTestBox(box, 0.5f, 0.5f);
    b2Body* bodies[2] = {box, ground};
    box->m_islandIndex = 0;
    ground->m_islandIndex = 1;
    b2Position positions[2];
    b2Velocity velocities[2];
    b2TimeStep step;
    step.dt = kParallelTestDt;
    step.inv_dt = 60.0f;
    step.dtRatio = 1.0f;
    step.velocityIterations = 8;
    step.positionIterations = 3;
    step.warmStarting = true;
    b2DiscreteIsland record(2, 0, 0, bodies, nullptr, nullptr, positions, velocities, step, &world);
    // The flag asks for the record to be solved right away on the calling thread. The body and
    // state arrays are locals of the test and have to stay alive until that is done.
    record.ScheduleTasks(true);
    // Done before the call returns: no job to wait for, the pose already written.
    EXPECT_FALSE(record.m_dependency.HasGroup());
    EXPECT_TRUE(record.m_writePosesTask.m_scheduled);
    EXPECT_TRUE(record.m_sleepTask.m_scheduled);
    // The box starts at rest and no step has run before, so its speed is gravity over one step
    // alone: -10 / 60, about -0.167.
    EXPECT_FLOAT_EQ(-10.0f * kParallelTestDt, box->m_linearVelocity.y);
}

TEST_F(b2ParallelStep, ZeroPositionIterationsNeverSleep)
{
    ParallelTestUseWorkers(3);
    b2_jobOptions.useMultithreading = true;
    // The position pass decides whether an island counts as solved, and with 0 iterations it has
    // no chance to say so. With 1 or 3 iterations a body at rest has 120 steps, 2 seconds, which
    // is well past the half second it needs.
    const int32 iterations[] = {0, 1, 3};
    for (int32 positionIterations : iterations)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* body = ParallelTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        ParallelTestCircle(body, 0.5f);
        for (int s = 0; s < 120; ++s)
            world.Step(kParallelTestDt, 8, positionIterations);
        EXPECT_EQ(body->IsAwake(), positionIterations == 0) << positionIterations << " position iterations";
    }
}

// ---- continuous phase ----

TEST_F(b2ParallelStep, WithoutBulletsEachStepRunsOneSearch)
{
    ParallelTestUseWorkers(3);
    b2_jobOptions.useMultithreading = true;
    b2World world(b2Vec2(0.0f, -10.0f));
    std::vector<b2Body*> bodies = ParallelTestPyramid(world);
    // No bullet: the only continuous contacts are the bottom row's with the ground. Its 12 boxes
    // start with their cores touching the ground's, an event each in the first step; resting
    // from then on, every step runs one search that finds nothing.
    for (int s = 0; s < 30; ++s)
    {
        world.Step(kParallelTestDt, 8, 3);
        EXPECT_EQ(world.m_toiIslandCount, s == 0 ? 12 : 0) << "step " << s;
        EXPECT_EQ(world.m_toiSearchCount, world.m_toiIslandCount + 1) << "step " << s;
        EXPECT_TRUE(world.m_stepComplete);
    }
    // The counters of a scene with bullets are checked in a world of its own, without gravity.
    b2World bullets(b2Vec2(0.0f, 0.0f));
    UseEqualityOptions();
    ParallelTestBullets(bullets);
    int searches = 0, islands = 0;
    for (int s = 0; s < 60; ++s)
    {
        bullets.Step(kParallelTestDt, 8, 3);
        searches += bullets.m_toiSearchCount;
        islands += bullets.m_toiIslandCount;
        // The last search of a step finds no event and ends the phase, so even a step without an
        // event counts one.
        EXPECT_GE(bullets.m_toiSearchCount, bullets.m_toiIslandCount + 1) << "one search per event and one that ends the phase";
    }
    EXPECT_GT(islands, 0);
    // 60 steps account for 60 searches by themselves; more than that shows that events led to
    // further ones.
    EXPECT_GT(searches, 60);
}

TEST_F(b2ParallelStep, ReduceTakesTheStrictlySmallestAlphaEarliestFirst)
{
    ParallelTestUseWorkers(3);
    b2World world(b2Vec2(0.0f, 0.0f));
    // Made-up addresses that are compared but not followed. Reduce has to choose by the alphas
    // alone, or this test would read memory that is not there.
    b2Contact* c[3] = {reinterpret_cast<b2Contact*>(0x10), reinterpret_cast<b2Contact*>(0x20), reinterpret_cast<b2Contact*>(0x30)};
    struct ReduceCase
    {
        float alpha[3];
        int expected; // -1: no event
    };
    // Equal alphas go to the lower job index, so the choice does not depend on which job finishes
    // first. The last two rows bracket 1 - 10 x FLT_EPSILON, about 0.9999988.
    const ReduceCase cases[] = {
        {{0.5f, 0.5f, 0.7f}, 0},             // equal alphas: the earlier job's contact
        {{0.7f, 0.5f, 0.5f}, 1},
        {{0.7f, 0.6f, 0.2f}, 2},
        {{1.0f, 1.0f, 1.0f}, -1},            // alpha 1 is never chosen
        {{0.9999989f, 1.0f, 1.0f}, -1},      // just above 1 - 10 x FLT_EPSILON: step complete
        {{0.9999987f, 1.0f, 1.0f}, 0},       // just below it: an event
    };
    for (const ReduceCase& rc : cases)
    {
        b2FindMinimumContactTask task(&world);
        task.m_count = 3;
        task.m_jobCount = 3;
        for (int j = 0; j < 3; ++j)
        {
            // The results of three jobs are filled in by hand. A job without an event leaves a
            // null contact and an alpha of 1.
            task.m_bestContact[j] = rc.alpha[j] < 1.0f ? c[j] : nullptr;
            task.m_bestAlpha[j] = rc.alpha[j];
        }
        // The flag is lowered before each case, so a true value afterwards can come only from this
        // call.
        world.m_stepComplete = false;
        const bool done = task.Reduce();
        EXPECT_EQ(done, rc.expected < 0) << rc.alpha[0] << " " << rc.alpha[1] << " " << rc.alpha[2];
        EXPECT_EQ(world.m_stepComplete, done);
        if (rc.expected >= 0)
        {
            EXPECT_EQ(task.m_minContact, c[rc.expected]);
            EXPECT_EQ(task.m_minAlpha, rc.alpha[rc.expected]);
        }
    }
}

TEST_F(b2ParallelStep, SearchSkipsContactsPastTheSubStepLimitAndAdvancesSweepsInArrayOrder)
{
    ParallelTestUseWorkers(3);
    b2_jobOptions.useMultithreading = true;
    // One contact per job asks for each of the two contacts to be searched in a range of its own,
    // while the sweeps are prepared for both together.
    b2_jobOptions.m_FindNearestContactsPerJob = 1;
    b2World world(b2Vec2(0.0f, 0.0f));
    // One bullet touching two resting boxes: two continuous contacts on the same body.
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.bullet = true;
    b2Body* bullet = world.CreateBody(&def);
    ParallelTestCircle(bullet, 0.5f);
    b2Body* left = ParallelTestBody(world, b2_dynamicBody, b2Vec2(-0.9f, 0.0f));
    ParallelTestBox(left, 0.5f, 0.5f);
    b2Body* right = ParallelTestBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f));
    ParallelTestBox(right, 0.5f, 0.5f);
    // Creates the contacts without stepping, so the sweeps stay as the test sets them.
    world.FindNewContactsParallel();
    dynamic_array<b2Contact*>& contacts = world.m_contactManager.m_continuousContacts;
    ASSERT_EQ(contacts.size(), 2u);
    // No narrow phase has run that would enable the contacts, so the flag is set here; the search
    // considers enabled contacts only.
    for (b2Contact* contact : contacts)
        contact->m_flags |= b2Contact::e_enabledFlag;

    struct LimitCase
    {
        int32 toiCount;
        int32 state;
    };
    // A contact with 8 events is still queued for the search, shown by state 2; with 9 it is
    // passed over and its state stays 0. The other contact, with no events, is queued either way.
    const LimitCase limits[] = {{8, 2}, {9, 0}};
    for (const LimitCase& l : limits)
    {
        contacts[0]->m_toiCount = l.toiCount;
        contacts[1]->m_toiCount = 0;
        b2FindMinimumContactTask task(&world);
        task.PrepareSweeps();
        EXPECT_EQ(task.m_sweeps[0].state, l.state) << l.toiCount << " events";
        EXPECT_EQ(task.m_sweeps[1].state, 2);
    }

    // The bullet is behind both partners: the first contact brings it to the first partner's
    // start, the second to the later one, and each contact keeps the sweeps of its own turn.
    contacts[0]->m_toiCount = 0;
    // The order of the two contacts is not taken for granted: the partner is whichever body of the
    // first contact is not the bullet.
    b2Body* first = contacts[0]->m_fixtureA->m_body == bullet ? contacts[0]->m_fixtureB->m_body : contacts[0]->m_fixtureA->m_body;
    b2Body* second = first == left ? right : left;
    bullet->m_sweep.alpha0 = 0.0f;
    first->m_sweep.alpha0 = 0.25f;
    second->m_sweep.alpha0 = 0.5f;
    // The bullet moves from y = 0 to y = 4 over the step. At 0.25 it stands at 1; going on to 0.5
    // covers (0.5 - 0.25) / (1 - 0.25) = 1/3 of the remaining 3, which brings it to 2.
    bullet->m_sweep.c = b2Vec2(0.0f, 4.0f);
    bullet->m_sweep.c0 = b2Vec2(0.0f, 0.0f);
    b2FindMinimumContactTask task(&world);
    task.PrepareSweeps();
    // The bullet may be fixture A or fixture B of a contact, so its sweep is picked by comparing
    // the body.
    const b2Sweep& bulletFirst = contacts[0]->m_fixtureA->m_body == bullet ? task.m_sweeps[0].sweepA : task.m_sweeps[0].sweepB;
    const b2Sweep& bulletSecond = contacts[1]->m_fixtureA->m_body == bullet ? task.m_sweeps[1].sweepA : task.m_sweeps[1].sweepB;
    EXPECT_EQ(task.m_sweeps[0].alpha0, 0.25f);
    EXPECT_EQ(task.m_sweeps[1].alpha0, 0.5f);
    EXPECT_EQ(bulletFirst.alpha0, 0.25f);
    EXPECT_FLOAT_EQ(bulletFirst.c0.y, 1.0f);
    EXPECT_EQ(bulletSecond.alpha0, 0.5f);
    EXPECT_FLOAT_EQ(bulletSecond.c0.y, 2.0f);
    // Preparing the sweeps also advances the body itself, and its start stays at the later of the
    // two partners' times.
    EXPECT_EQ(bullet->m_sweep.alpha0, 0.5f);
}

// ---- contact phases ----

namespace
{
class ParallelTestListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* c) override
    {
        ++begins;
        // Once a callback arrives on another thread the value stays false, so one look at the end
        // covers the whole run. The thread to compare with is the one that constructed the
        // listener.
        onCallingThread = onCallingThread && std::this_thread::get_id() == thread;
        if (destroyOnBegin != nullptr)
            destroyRefused = world->GetBodyCount() == bodiesBefore && (world->DestroyBody(destroyOnBegin), world->GetBodyCount() == bodiesBefore);
        (void)c;
    }
    void EndContact(b2Contact*) override { ++ends; }
    void PreSolve(b2Contact*, const b2Manifold*) override
    {
        ++preSolves;
        onCallingThread = onCallingThread && std::this_thread::get_id() == thread;
    }
    int begins = 0, ends = 0, preSolves = 0;
    bool onCallingThread = true;
    std::thread::id thread = std::this_thread::get_id();
    b2World* world = nullptr;
    b2Body* destroyOnBegin = nullptr;
    int32 bodiesBefore = 0;
    bool destroyRefused = false;
};

// Refuses pairs whose fixtures both carry a refused mark.
class ParallelTestFilter : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override
    {
        // Atomic because the filter may be asked from several ranges at the same time.
        asked.fetch_add(1);
        // One marked fixture is enough to refuse the pair, so a test needs to mark only one side
        // of a contact.
        return !(a->m_filter.groupIndex == -5 || b->m_filter.groupIndex == -5);
    }
    std::atomic<int> asked{0};
};
}

TEST_F(b2ParallelStep, SortedNewContactsAreCreatedInProxyPairOrder)
{
    const int workerCounts[] = {0, 1, 3, 7};
    for (int workers : workerCounts)
    {
        ParallelTestUseWorkers(workers);
        b2_jobOptions.useMultithreading = true;
        b2_jobOptions.useConsistencySorting = true;
        b2_jobOptions.m_NewContactsPerJob = 1;
        b2World world(b2Vec2(0.0f, 0.0f));
        // A grid of overlapping circles: every proxy is in the move buffer and meets its neighbours.
        for (int i = 0; i < 36; ++i)
        {
            // A 6 by 6 grid with 0.8 between centres, less than the diameter of 1, so neighbours
            // overlap in both directions.
            b2Body* b = ParallelTestBody(world, b2_dynamicBody, b2Vec2(0.8f * (i % 6), 0.8f * (i / 6)));
            ParallelTestCircle(b, 0.5f);
        }
        world.FindNewContactsParallel();
        const dynamic_array<b2Contact*>& contacts = world.m_contactManager.m_contacts;
        ASSERT_GT(contacts.size(), 36u);
        for (size_t i = 1; i < contacts.size(); ++i)
        {
            const b2Contact* p = contacts[i - 1];
            const b2Contact* c = contacts[i];
            // Which fixture is A need not follow the proxy ids, so both contacts are brought to
            // the form lower id, higher id before they are compared.
            const int32 pa = std::min(p->m_fixtureA->m_proxies[0].proxyId, p->m_fixtureB->m_proxies[0].proxyId);
            const int32 pb = std::max(p->m_fixtureA->m_proxies[0].proxyId, p->m_fixtureB->m_proxies[0].proxyId);
            const int32 ca = std::min(c->m_fixtureA->m_proxies[0].proxyId, c->m_fixtureB->m_proxies[0].proxyId);
            const int32 cb = std::max(c->m_fixtureA->m_proxies[0].proxyId, c->m_fixtureB->m_proxies[0].proxyId);
            // The comparison is strict, so it also fails if the same pair appears twice in a row.
            EXPECT_TRUE(pa < ca || (pa == ca && pb < cb)) << workers << " workers, contact " << i;
        }
        EXPECT_TRUE(world.m_contactManager.m_broadPhase.GetMoveBuffer().empty());
        // Serial reference: the same contacts in the same order.
        b2_jobOptions.useMultithreading = false;
        // The second world creates its bodies and fixtures in the same sequence and so gets the
        // same proxy ids, which allows comparing ids across the two worlds.
        b2World serial(b2Vec2(0.0f, 0.0f));
        for (int i = 0; i < 36; ++i)
        {
            b2Body* b = ParallelTestBody(serial, b2_dynamicBody, b2Vec2(0.8f * (i % 6), 0.8f * (i / 6)));
            ParallelTestCircle(b, 0.5f);
        }
        serial.m_contactManager.FindNewContacts();
        ASSERT_EQ(serial.m_contactManager.m_contacts.size(), contacts.size());
        for (size_t i = 0; i < contacts.size(); ++i)
        {
            EXPECT_EQ(serial.m_contactManager.m_contacts[i]->m_fixtureA->m_proxies[0].proxyId, contacts[i]->m_fixtureA->m_proxies[0].proxyId);
            EXPECT_EQ(serial.m_contactManager.m_contacts[i]->m_fixtureB->m_proxies[0].proxyId, contacts[i]->m_fixtureB->m_proxies[0].proxyId);
        }
    }
}

TEST_F(b2ParallelStep, PairFoundByTwoRangesMakesOneContact)
{
    ParallelTestUseWorkers(3);
    b2_jobOptions.useMultithreading = true;
    b2_jobOptions.m_NewContactsPerJob = 1;
    const bool sorting[] = {false, true};
    for (bool sorted : sorting)
    {
        b2_jobOptions.useConsistencySorting = sorted;
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* a = ParallelTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        b2Body* b = ParallelTestBody(world, b2_dynamicBody, b2Vec2(0.5f, 0.0f));
        ParallelTestCircle(a, 0.5f);
        ParallelTestCircle(b, 0.5f);
        // Both proxies are in the buffer as newly created ones. Each looks for partners on its own
        // and finds the other.
        ASSERT_EQ(world.m_contactManager.m_broadPhase.GetMoveBuffer().size(), 2u);
        b2FindNewContactsTask task(&world);
        task.Execute();
        EXPECT_EQ(task.m_jobCount, 2) << "each moved proxy in a range of its own";
        EXPECT_EQ(world.GetContactCount(), 1) << (sorted ? "sorted" : "unsorted");
        // The double find is left in the jobs' own lists, and the merge has to drop it. Checking
        // the lists shows that the single contact is not just the result of only one range having
        // seen the pair.
        EXPECT_EQ(task.m_newPairs[0].size() + task.m_newPairs[1].size(), sorted ? 2u : 2u) << "both ranges found the pair";
    }
}

TEST_F(b2ParallelStep, EmptyMoveBufferRunsNoJob)
{
    ParallelTestUseWorkers(3);
    b2_jobOptions.useMultithreading = true;
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = ParallelTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    ParallelTestCircle(a, 0.5f);
    // The new fixture put its proxy in the buffer; emptied, there is nothing to search for.
    world.m_contactManager.m_broadPhase.ClearMoveBuffer();
    const int32 height = world.m_contactManager.m_broadPhase.GetTree().GetHeight();
    b2FindNewContactsTask task(&world);
    task.Execute();
    EXPECT_EQ(task.m_jobCount, 0);
    EXPECT_TRUE(task.m_fence.IsEmpty());
    EXPECT_EQ(world.GetContactCount(), 0);
    // The tree's height is compared to show that a run without work does not rearrange the broad
    // phase either.
    EXPECT_EQ(world.m_contactManager.m_broadPhase.GetTree().GetHeight(), height);
}

TEST_F(b2ParallelStep, FilterRefusalDestroysInTheMergeAndKeepsTheSerialArrayOrder)
{
    // Contacts 0, 4 and 1 of five are refused: removed one by one in array order, the survivors
    // would come out as 2, 3; the one-thread pass (each removal fills its hole with the last
    // contact, which it looks at next) leaves 3, 2.
    struct RefuseCase
    {
        int workers;
        int32 perJob;
    };
    // Five contacts in one range, in ranges of one and in ranges of two must all end with the same
    // order.
    const RefuseCase cases[] = {{0, 100}, {3, 1}, {7, 2}};
    for (const RefuseCase& rc : cases)
    {
        ParallelTestUseWorkers(rc.workers);
        b2_jobOptions.m_CollideContactsPerJob = rc.perJob;
        std::vector<int32> order[2];
        int refusedAsked = 0;
        for (int pass = 0; pass < 2; ++pass)
        {
            b2_jobOptions.useMultithreading = pass == 1;
            b2World world(b2Vec2(0.0f, 0.0f));
            ParallelTestFilter filter;
            world.SetContactFilter(&filter);
            ParallelTestListener listener;
            world.SetContactListener(&listener);
            b2Body* hub = ParallelTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
            ParallelTestCircle(hub, 1.0f);
            // Spokes touch the hub but not each other (their fat boxes stay apart).
            for (int i = 0; i < 5; ++i)
            {
                // The spokes stand on a circle of radius 1.1 around the hub, 1.2 radians apart, so
                // neighbours are about 1.24 units from each other.
                b2Body* b = ParallelTestBody(world, b2_dynamicBody, b2Vec2(1.1f * std::cos(1.2f * i), 1.1f * std::sin(1.2f * i)));
                ParallelTestCircle(b, 0.2f);
            }
            world.m_contactManager.FindNewContacts();
            dynamic_array<b2Contact*>& contacts = world.m_contactManager.m_contacts;
            ASSERT_EQ(contacts.size(), 5u);
            // Traced through the one-thread pass: 0 1 2 3 4 loses 0 and becomes 4 1 2 3; slot 0 is
            // looked at again, loses 4 and becomes 3 1 2; 3 stays, then 1 is removed and 2 takes
            // its place, which leaves 3 2.
            const int refuse[] = {0, 4, 1};
            for (int index : refuse)
            {
                b2Fixture* spoke = contacts[index]->m_fixtureA == hub->m_fixtureList ? contacts[index]->m_fixtureB : contacts[index]->m_fixtureA;
                spoke->m_filter.groupIndex = -5;
                // A contact that already exists is not shown to the filter again unless it is
                // flagged, so changing the group index alone would have no effect here.
                contacts[index]->FlagForFiltering();
            }
            std::vector<b2Contact*> survivorsBefore;
            for (size_t i = 0; i < contacts.size(); ++i)
                if (i == 2 || i == 3)
                    survivorsBefore.push_back(contacts[i]);
            // The filter was already asked when the contacts were created, so only the difference
            // counts for the narrow phase.
            const int askedBefore = filter.asked.load();
            if (pass == 1)
                world.CollideParallel();
            else
                world.m_contactManager.Collide();
            ASSERT_EQ(contacts.size(), 2u);
            for (size_t i = 0; i < contacts.size(); ++i)
            {
                // Translates each surviving pointer back to its old index; -1 would mean that a
                // contact outside the two expected survivors is left.
                order[pass].push_back(contacts[i] == survivorsBefore[0] ? 2 : contacts[i] == survivorsBefore[1] ? 3 : -1);
                // Removal moves contacts into the holes, and each has to know its new position,
                // since later removals rely on the stored index.
                EXPECT_EQ(contacts[i]->m_arrayIndex, (int32)i);
                EXPECT_EQ(contacts[i]->m_flags & b2ContactsCollideTask::e_deferMask, 0u) << "deferred bits are cleared by the merge";
            }
            EXPECT_EQ(listener.onCallingThread, true);
            if (pass == 1)
                refusedAsked = filter.asked.load() - askedBefore;
        }
        EXPECT_EQ(order[0], (std::vector<int32>{3, 2})) << "serial reference";
        EXPECT_EQ(order[1], order[0]) << rc.workers << " workers, " << rc.perJob << " per job";
        EXPECT_EQ(refusedAsked, 3) << "the filter is asked once per flagged contact";
    }
}

TEST_F(b2ParallelStep, SensorBeginsWithoutWakingAndSleepingPairIsSkippedOnce)
{
    ParallelTestUseWorkers(3);
    b2_jobOptions.m_CollideContactsPerJob = 1;
    // A (awake) overlaps sleeping B; B overlaps sleeping C. Contacts in pair order: A-B first.
    bool touchingAfterFirstStep[2] = {false, false};
    for (int pass = 0; pass < 2; ++pass)
    {
        b2_jobOptions.useMultithreading = pass == 1;
        // Sorting fixes the order of the contacts, A-B before B-C, and the result of the serial
        // pass depends on it.
        b2_jobOptions.useConsistencySorting = true;
        b2World world(b2Vec2(0.0f, 0.0f));
        ParallelTestListener listener;
        world.SetContactListener(&listener);
        b2Body* a = ParallelTestBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        ParallelTestCircle(a, 0.5f);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.awake = false;
        def.position = b2Vec2(0.9f, 0.0f);
        b2Body* b = world.CreateBody(&def);
        ParallelTestCircle(b, 0.5f);
        def.position = b2Vec2(1.8f, 0.0f);
        b2Body* c = world.CreateBody(&def);
        ParallelTestCircle(c, 0.5f);
        // Makes the step look for new contacts before the narrow phase, so that both pairs exist
        // in the first step.
        world.m_flags |= b2World::e_newFixture;
        world.Step(kParallelTestDt, 8, 3);
        b2Contact* bc = nullptr;
        // C overlaps only B, as A is 1.8 units away, so its list holds the one contact wanted.
        for (b2ContactEdge* e = c->m_contactList; e; e = e->next)
            bc = e->contact;
        ASSERT_NE(bc, nullptr);
        touchingAfterFirstStep[pass] = bc->IsTouching();
        EXPECT_TRUE(b->IsAwake()) << "A's new touch wakes B";
        if (pass == 1)
        {
            world.Step(kParallelTestDt, 8, 3);
            EXPECT_TRUE(bc->IsTouching()) << "the skipped pair is updated in the next step";
        }
        EXPECT_TRUE(listener.onCallingThread);
    }
    // The serial pass updates A-B first and wakes B, so B-C already has an awake body when its
    // turn comes. In the parallel pass B is still asleep while both contacts are examined, and B-C
    // has to wait for the next step.
    EXPECT_TRUE(touchingAfterFirstStep[0]) << "the one-thread pass sees B woken at once";
    EXPECT_FALSE(touchingAfterFirstStep[1]) << "the parallel pass wakes B only in its merge";

    // A sensor that starts overlapping a sleeping body reports begin-contact and wakes no one.
    b2_jobOptions.useMultithreading = true;
    b2World world(b2Vec2(0.0f, 0.0f));
    ParallelTestListener listener;
    world.SetContactListener(&listener);
    b2Body* sensorBody = ParallelTestBody(world, b2_dynamicBody, b2Vec2(-3.0f, 0.0f));
    ParallelTestCircle(sensorBody, 0.5f, 1.0f, true);
    // 60 units a second is one unit per step. From x = -3 the sensor is too far away in the first
    // step, as the radii add up to 1, so the overlap begins only after some movement.
    sensorBody->SetLinearVelocity(b2Vec2(60.0f, 0.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.awake = false;
    b2Body* sleeper = world.CreateBody(&def);
    ParallelTestCircle(sleeper, 0.5f);
    int stepsToBegin = -1;
    for (int s = 0; s < 10 && stepsToBegin < 0; ++s)
    {
        world.Step(kParallelTestDt, 8, 3);
        if (listener.begins > 0)
            stepsToBegin = s;
    }
    EXPECT_GE(stepsToBegin, 1);
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.preSolves, 0) << "sensors are not pre-solved";
    // Both halves matter here: the begin callback was delivered once, yet the sleeping body was
    // left alone, unlike B above, which a solid contact woke.
    EXPECT_FALSE(sleeper->IsAwake());
}

// ---- bad input ----

namespace
{
// Tries to destroy a body from every callback of the parallel phases.
class ParallelTestDestroyingListener : public b2ContactListener
{
public:
    void Try()
    {
        ++calls;
        const int32 before = world->GetBodyCount();
        // The call is expected to change nothing while the world is locked. The result is combined
        // with the earlier ones, so a single destroyed body or an unlocked world in any callback
        // makes it false for good.
        world->DestroyBody(victim);
        refused = refused && world->GetBodyCount() == before && world->IsLocked();
    }
    void BeginContact(b2Contact*) override { Try(); }
    void EndContact(b2Contact*) override { Try(); }
    void PreSolve(b2Contact*, const b2Manifold*) override { Try(); }
    void PostSolve(b2Contact*, const b2ContactImpulse*) override { Try(); }
    b2World* world = nullptr;
    b2Body* victim = nullptr;
    int calls = 0;
    bool refused = true;
};
}

TEST_F(b2ParallelStep, BadInputNeitherCrashesNorHangs)
{
    ParallelTestUseWorkers(7);
    b2_jobOptions.useMultithreading = true;
    {
        // 10^5 free bodies: 1,000 records of 100.
        b2World world(b2Vec2(0.0f, -10.0f));
        for (int i = 0; i < 100000; ++i)
        {
            // 400 columns by 250 rows, 3 units apart, so no two bodies touch while they all fall
            // at the same speed.
            b2Body* b = ParallelTestBody(world, b2_dynamicBody, b2Vec2(3.0f * (i % 400), 3.0f * (i / 400)));
            ParallelTestCircle(b, 0.5f);
        }
        world.Step(kParallelTestDt, 8, 3);
        world.Step(kParallelTestDt, 8, 3);
        EXPECT_EQ(world.m_islandCount, 1000);
        EXPECT_EQ(world.m_recordBodyCount, 100000);
        EXPECT_EQ(world.GetContactCount(), 0);
    }
    {
        // Every body in one island: one record, whatever the threshold.
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* ground = ParallelTestBody(world, b2_staticBody, b2Vec2(0.0f, -1.0f));
        ParallelTestBox(ground, 100.0f, 1.0f, 0.0f);
        for (int i = 0; i < 2000; ++i)
        {
            // 20 rows of 100 boxes one unit wide at a spacing of 0.99: neighbours overlap by 0.01,
            // which links all of them through contacts. Body count: 2000 boxes and the ground.
            b2Body* b = ParallelTestBody(world, b2_dynamicBody, b2Vec2(-50.0f + 0.99f * (i % 100), 0.5f + 0.99f * (i / 100)));
            ParallelTestBox(b, 0.5f, 0.5f);
        }
        for (int s = 0; s < 5; ++s)
            world.Step(kParallelTestDt, 8, 3);
        // An island is not divided between records, so the threshold of 100 is far exceeded
        // without opening a second one.
        EXPECT_EQ(world.m_islandCount, 1);
        EXPECT_EQ(world.m_recordBodyCount, 2001);
    }
    {
        // A listener that destroys bodies while the phases run is refused: the world is locked.
        b2World world(b2Vec2(0.0f, -10.0f));
        std::vector<b2Body*> bodies = ParallelTestPyramid(world);
        ParallelTestDestroyingListener listener;
        listener.world = &world;
        // Index 0 is the ground, so this is the fifth box of the bottom row, a body with contacts
        // of its own.
        listener.victim = bodies[5];
        world.SetContactListener(&listener);
        const int32 count = world.GetBodyCount();
        for (int s = 0; s < 20; ++s)
            world.Step(kParallelTestDt, 8, 3);
        EXPECT_GT(listener.calls, 0);
        EXPECT_TRUE(listener.refused);
        EXPECT_EQ(world.GetBodyCount(), count);
        // The listener is declared after the world and so is destroyed before it. Taking it out
        // here keeps the world from holding a pointer to an object that is gone.
        world.SetContactListener(nullptr);
    }
    // 64 workers: the ranges stay at 16 and the step still equals the serial one.
    ParallelTestUseWorkers(64);
    ASSERT_EQ(GetJobWorkerCount(), 64);
    UseEqualityOptions();
    // Stepping both worlds side by side needs no recorded track for a single run.
    ParallelTestDifference d = ParallelTestCompare(&ParallelTestPyramid, 200);
    EXPECT_EQ(d.step, -1) << "first difference at step " << d.step << ", body " << d.body;
}

TEST_F(b2ParallelStep, BulletsHittingFreeBoxesMatchTheSerialStep)
{
    // Time-of-impact islands of two dynamic bodies: their shared contact is reached from both
    // bodies' ranges in the island's broad-phase update.
    auto scene = [](b2World& world) {
        std::vector<b2Body*> bodies;
        for (int i = 0; i < 6; ++i)
        {
            b2Body* box = ParallelTestBody(world, b2_dynamicBody, b2Vec2(8.0f + 2.0f * i, 1.5f * i));
            ParallelTestBox(box, 0.3f, 0.3f);
            box->m_gravityScale = 0.0f;
            bodies.push_back(box);
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.bullet = true;
            // Each bullet flies at the height of its own box, raised by 0.05 for each index. The
            // offset reaches 0.25, still within the half height of 0.3, so the hits get more and
            // more off centre and set the boxes turning.
            def.position = b2Vec2(-4.0f, 1.5f * i + 0.05f * i);
            // At least 400 units a second, more than 6 units a step, against boxes only 0.6 wide.
            def.linearVelocity = b2Vec2(400.0f + 10.0f * i, 0.0f);
            def.gravityScale = 0.0f;
            b2Body* bullet = world.CreateBody(&def);
            ParallelTestCircle(bullet, 0.1f);
            bodies.push_back(bullet);
        }
        return bodies;
    };
    const int workerCounts[] = {1, 3, 7};
    for (int workers : workerCounts)
    {
        ParallelTestUseWorkers(workers);
        UseEqualityOptions();
        ParallelTestDifference d = ParallelTestCompare(scene, 120);
        EXPECT_EQ(d.step, -1) << workers << " workers: first difference at step " << d.step << ", body " << d.body;
        // The total is taken over all 120 steps, so six bullets with one event each give at least
        // 6.
        EXPECT_GE(d.toiIslands, 6) << "every bullet meets its box in a time-of-impact event";
    }
}

namespace
{
class ParallelTestOrderListener : public b2ContactListener
{
public:
    void PreSolve(b2Contact* c, const b2Manifold*) override
    {
        // Stores the pointer only, so that the sequence of calls can be compared with the contact
        // arrays.
        order.push_back(c);
        onCallingThread = onCallingThread && std::this_thread::get_id() == thread;
    }
    std::vector<b2Contact*> order;
    bool onCallingThread = true;
    std::thread::id thread = std::this_thread::get_id();
};
}

TEST_F(b2ParallelStep, PreSolveReachesEveryTouchingContactInArrayOrderOnTheCallingThread)
{
    ParallelTestUseWorkers(7);
    b2_jobOptions.useMultithreading = true;
    b2_jobOptions.m_CollideContactsPerJob = 3;
    b2World world(b2Vec2(0.0f, -10.0f));
    // Contacts between sleeping bodies are not updated and would get no callback, so the pile has
    // to stay awake.
    world.m_allowSleep = false;
    ParallelTestPyramid(world);
    // The pile settles for a second before the listener is attached. The test relies on this: the
    // contact pointers collected before a step are read again after it, which needs a pile that no
    // longer loses contacts.
    for (int s = 0; s < 60; ++s)
        world.Step(kParallelTestDt, 8, 3);
    ParallelTestOrderListener listener;
    world.SetContactListener(&listener);
    for (int s = 0; s < 5; ++s)
    {
        // The normal contacts are collided first, then the continuous ones (those with the ground).
        std::vector<b2Contact*> before(world.m_contactManager.m_contacts.begin(), world.m_contactManager.m_contacts.end());
        before.insert(before.end(), world.m_contactManager.m_continuousContacts.begin(), world.m_contactManager.m_continuousContacts.end());
        // Emptied for each step, so the comparison covers the callbacks of one step and their
        // exact sequence.
        listener.order.clear();
        world.Step(kParallelTestDt, 8, 3);
        std::vector<b2Contact*> expected;
        for (b2Contact* c : before)
            if (c->IsTouching())
                expected.push_back(c);
        ASSERT_GT(expected.size(), 50u);
        EXPECT_EQ(listener.order, expected) << "step " << s;
    }
    EXPECT_TRUE(listener.onCallingThread);
    world.SetContactListener(nullptr);
}

TEST_F(b2ParallelStep, ContactOfSleepingBodiesIsNeitherUpdatedNorDestroyed)
{
    ParallelTestUseWorkers(3);
    b2_jobOptions.useMultithreading = true;
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.awake = false;
    b2Body* a = world.CreateBody(&def);
    ParallelTestCircle(a, 0.5f);
    def.position = b2Vec2(0.9f, 0.0f);
    b2Body* b = world.CreateBody(&def);
    ParallelTestCircle(b, 0.5f);
    // Both bodies were created asleep, and the contact is still made: finding pairs goes by the
    // moved proxies, not by who is awake.
    world.FindNewContactsParallel();
    ASSERT_EQ(world.GetContactCount(), 1);
    b2Contact* contact = world.GetContactList();
    // Move the sleeping body far away behind the broad phase's back: the fat boxes part.
    b->m_xf.p = b2Vec2(50.0f, 0.0f);
    // Start and end of the sweep are set to the same point; otherwise the swept box would stretch
    // from the old place to the new one and still overlap the first body.
    b->m_sweep.c = b->m_sweep.c0 = b2Vec2(50.0f, 0.0f);
    // Only the moved body is marked as solved, so the synchronisation refits its box and leaves
    // the other as it is. The mark is taken off again afterwards.
    b->m_flags |= b2Body::e_islandFlag;
    a->m_flags &= ~b2Body::e_islandFlag;
    world.SynchronizeFixturesParallel();
    b->m_flags &= ~b2Body::e_islandFlag;
    // The flags are kept for comparison, because an update of the contact would show in them.
    const uint32 flags = contact->m_flags;
    world.CollideParallel();
    EXPECT_EQ(world.GetContactCount(), 1) << "not destroyed";
    EXPECT_EQ(contact->m_flags, flags) << "not updated";
    // Once one body is awake the parted boxes destroy it.
    a->SetAwake(true);
    world.CollideParallel();
    EXPECT_EQ(world.GetContactCount(), 0);
}

// With no worker every range would run on the calling thread anyway: the step takes the serial
// path, told by the search count, which only the parallel continuous phase keeps.
TEST_F(b2ParallelStep, WithoutAWorkerTheStepTakesTheSerialPath)
{
    b2_jobOptions.useMultithreading = true;
    for (int workers : {0, 1})
    {
        ParallelTestUseWorkers(workers);
        b2World world(b2Vec2(0.0f, -10.0f));
        ParallelTestPyramid(world);
        // A value the continuous phase cannot produce as a count. If it is still there after the
        // step, the parallel path was not taken.
        world.m_toiSearchCount = -1;
        world.Step(kParallelTestDt, 8, 3);
        // With one worker the first step of the pyramid has 12 events, one for each box of the
        // bottom row, and a last search that finds none: 12 + 1 = 13.
        EXPECT_EQ(workers == 0 ? -1 : 13, world.m_toiSearchCount) << workers << " workers";
    }
}
