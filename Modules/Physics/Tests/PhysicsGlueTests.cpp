/*
 * Runs the physics glue's callbacks, allocator, job dispatcher and collision mesh data against
 * small fakes of the kit's and the engine's interfaces. The fakes carry layers, collider addresses
 * and owners into the controller filter and the hit report, and a recording module notes which
 * meshes are asked for and destroyed. The layer matrix, the hit list and the physics interface are
 * global: the fixture clears the first two after each test, and the mesh test resets the third
 * itself. The job system is shared by the whole suite.
 */
#include "Modules/Physics/PhysicsGlue.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/IPhysics.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// A component that receives the controller hit message (so hits on its object are kept).
class ControllerHitTestReceiver : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(ControllerHitTestReceiver, Zolva::Component)
public:
    ControllerHitTestReceiver(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    // Registering for the message is what makes an object with this component a receiver. The
    // handler can stay empty, because the tests look only at whether a hit was recorded.
    static void InitializeClass() { REGISTER_MESSAGE_VOID(ControllerHitTestReceiver, kOnControllerColliderHit, OnHit); }
    void OnHit() {}
};
ZOLVA_IMPLEMENT_CLASS(ControllerHitTestReceiver, 917461, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(ControllerHitTestReceiver, "Test");

namespace
{
    // A kit shape, actor and controller as the glue sees them.
    struct GlueTestShape : physx::PxShape
    {
        physx::PxFilterData data{};
        physx::PxFilterData getSimulationFilterData() const override { return data; }
    };
    struct GlueTestActor : physx::PxRigidActor
    {
        physx::PxShape* shape = nullptr;
        // Writes at most one shape and returns how many it wrote, so a null shape or a zero-sized
        // buffer gives 0 and leaves the buffer untouched.
        uint32_t getShapes(physx::PxShape** buffer, uint32_t size) const override
        {
            if (shape == nullptr || size == 0)
                return 0;
            buffer[0] = shape;
            return 1;
        }
    };
    struct GlueTestController : physx::PxController
    {
        GlueTestActor actor;
        GlueTestShape shape;
        // What the kit hands back as user data: the tests put the owning object's Transform here,
        // or null for a controller without an owner.
        void* owner = nullptr;
        // The actor points at this object's own shape member, so a copy would still refer to the
        // shape of the controller it was copied from. Build each one in place.
        GlueTestController() { actor.shape = &shape; }
        physx::PxRigidActor* getActor() const override { return const_cast<GlueTestActor*>(&actor); }
        void* getUserData() const override { return owner; }
        // The shape's layer in word 0's low byte, its collider's address split over words 1 and 3.
        void SetShape(uint32_t layer, const ControllerGlueCollider* collider)
        {
            // Widened to 64 bits before the split, so that the shift by 32 is also defined where
            // pointers have 32 bits; the high word is then 0.
            const uint64_t address = (uint64_t)(uintptr_t)collider;
            // The address 0x00007F1234567890 gives 0x34567890 in word 1 and 0x00007F12 in word 3.
            // The 0x1200 bits lie above the low byte, so layer 3 is stored as 0x1203 and a reader
            // has to mask the byte to get 3 back.
            shape.data = physx::PxFilterData{layer | 0x1200u, (uint32_t)address, 0u, (uint32_t)(address >> 32)};
        }
    };

    class PhysicsGlueTest : public SceneFixture
    {
    protected:
        static void SetUpTestSuite()
        {
            // Remembers whether this suite made the job system, so that the teardown stops only
            // its own and leaves one that was already running alone.
            s_MadeJobSystem = !IsJobSystemCreated();
            if (s_MadeJobSystem)
                CreateJobSystem();
        }
        static void TearDownTestSuite()
        {
            if (s_MadeJobSystem)
            {
                StopJobSystem();
                DestroyJobSystem();
            }
        }
        // Runs after a failed assertion too, so neither a layer matrix nor recorded hits from one
        // test can change the result of the next.
        void TearDown() override
        {
            SetControllerFilterLayerMatrix(nullptr);
            GetControllerHitReport().ClearHits();
            SceneFixture::TearDown();
        }
        static bool s_MadeJobSystem;
    };
    bool PhysicsGlueTest::s_MadeJobSystem = false;

    // Layers 0 to 31: every pair collides but 3 with 5 (both ways).
    struct GlueTestMatrix
    {
        uint32_t rows[32];
        GlueTestMatrix()
        {
            for (uint32_t& row : rows)
                row = 0xFFFFFFFFu;
            // Row n holds one bit for each layer that n collides with. Clearing bit 5 (0x20) makes
            // row 3 0xFFFFFFDF, and clearing bit 3 (0x08) makes row 5 0xFFFFFFF7. Both are cleared
            // so that the order of the pair does not matter.
            rows[3] &= ~(1u << 5);
            rows[5] &= ~(1u << 3);
        }
    };
}

TEST_F(PhysicsGlueTest, TheControllerFilterReadsObjectLayersShapeLayersAndIgnoredPairs)
{
    GlueTestMatrix matrix;
    SetControllerFilterLayerMatrix(matrix.rows);
    GameObject& objectA = MakeObject("a");
    GameObject& objectB = MakeObject("b");
    GlueTestController a, b;
    a.owner = objectA.QueryComponent<Transform>();
    b.owner = objectB.QueryComponent<Transform>();
    ControllerGlueCollider colliderA, colliderB, other;
    // Object layers and shape layers are set apart from each other, so either kind alone can
    // forbid the pair: objects on 3 and 5 with shapes on 0 and 1 give false, and so do shapes on 5
    // and 3 with objects on 0 and 1. A shape layer of 32 logs one error and the pair still
    // collides; 40 logs one too, but there the ignore list makes the answer false.
    struct Case
    {
        const char* name;
        uint32_t objectLayerA, objectLayerB, shapeLayerA, shapeLayerB;
        bool ignoreEachOther;
        bool expected;
        size_t errors;
    } const cases[] = {
        {"all colliding", 0, 1, 0, 1, false, true, 0},
        {"objects' layers apart", 3, 5, 0, 1, false, false, 0},
        {"shapes' layers apart", 0, 1, 5, 3, false, false, 0},
        {"ignored pair", 0, 1, 0, 1, true, false, 0},
        {"shape layer 31", 0, 1, 31, 1, false, true, 0},
        {"shape layer 32 is an error, not ignored", 0, 1, 32, 1, false, true, 1},
        {"shape layer past 31 even for an ignored pair", 0, 1, 40, 1, true, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        objectA.SetLayer(c.objectLayerA);
        objectB.SetLayer(c.objectLayerB);
        a.SetShape(c.shapeLayerA, &colliderA);
        b.SetShape(c.shapeLayerB, &colliderB);
        // A's ignore list, sorted by address as the binary search needs.
        colliderA.ignoredColliders.clear();
        // This collider takes no part in the filter call, so a list that holds only it must not
        // turn the pair away.
        colliderA.ignoredColliders.push_back(&other);
        // Only A's list names B while B's own list stays empty, so an entry on one side has to be
        // enough.
        if (c.ignoreEachOther)
            colliderA.ignoredColliders.push_back(&colliderB);
        std::sort(colliderA.ignoredColliders.begin(), colliderA.ignoredColliders.end());
        // A new capture for each row keeps the error count to that row alone.
        LogCapture log;
        EXPECT_EQ(c.expected, GetControllerFilterCallback().filter(a, b));
        EXPECT_EQ(c.errors, log.Count(LogExpectation().Type(kLogTypeError).Message("layer numbers must be between 0 and 31")));
    }
    // Without a matrix every layer collides.
    SetControllerFilterLayerMatrix(nullptr);
    // These are the two layers the matrix kept apart, on the objects and on the shapes, so a
    // matrix still in force would show here as false.
    objectA.SetLayer(3);
    objectB.SetLayer(5);
    colliderA.ignoredColliders.clear();
    a.SetShape(3, &colliderA);
    b.SetShape(5, &colliderB);
    EXPECT_TRUE(GetControllerFilterCallback().filter(a, b));
}

// A hit is kept only when the hitting controller's object receives the hit message; positions
// come from double precision, the collider from the shape or the other controller.
TEST_F(PhysicsGlueTest, HitsAreRecordedOnlyForObjectsThatReceiveThem)
{
    GameObject& listening = MakeObject("listening");
    AddComponent<ControllerHitTestReceiver>(listening);
    GameObject& deaf = MakeObject("deaf");
    GlueTestController hitter, other;
    other.owner = deaf.QueryComponent<Transform>();
    GlueTestShape wall;
    // Only its address matters: the record should give back the shape's user data as it is.
    int wallCollider = 0;
    wall.userData = &wallCollider;

    physx::PxControllerShapeHit shapeHit{};
    shapeHit.controller = &hitter;
    shapeHit.shape = &wall;
    // The third coordinate is exact in double but not in float, where neighbouring values near 1e9
    // are 64 apart, so the record is expected to hold 1e9. The first, 1.25, is exact in both.
    shapeHit.worldPos = {1.25, 2.5, 1e9 + 0.5};
    shapeHit.worldNormal = {0, 1, 0};
    shapeHit.dir = {0, -1, 0};
    shapeHit.length = 0.5f;
    ControllerHitReport& report = GetControllerHitReport();
    // The two hits that must be dropped are sent first, while the list is still empty, so a size
    // of 0 proves that neither was kept.
    hitter.owner = nullptr;
    report.onShapeHit(shapeHit);
    hitter.owner = deaf.QueryComponent<Transform>();
    report.onShapeHit(shapeHit);
    EXPECT_EQ(0u, report.GetHits().size()) << "no owner, or an owner that does not listen";

    hitter.owner = listening.QueryComponent<Transform>();
    report.onShapeHit(shapeHit);
    // The other controller belongs to the object that does not listen, and the hit is still kept:
    // only the hitting controller's object decides.
    physx::PxControllersHit controllerHit{};
    controllerHit.controller = &hitter;
    controllerHit.other = &other;
    controllerHit.length = 2.0f;
    report.onControllerHit(controllerHit);
    // An obstacle hit adds no record, which is why two are expected after three calls.
    report.onObstacleHit(physx::PxControllerObstacleHit{});
    ASSERT_EQ(2u, report.GetHits().size());
    const ControllerHitRecord& first = report.GetHits()[0];
    EXPECT_EQ(&wallCollider, first.collider);
    EXPECT_EQ(1.25f, first.point[0]);
    EXPECT_EQ((float)(1e9 + 0.5), first.point[2]);
    EXPECT_EQ(1.0f, first.normal[1]);
    EXPECT_EQ(-1.0f, first.moveDirection[1]);
    EXPECT_EQ(0.5f, first.moveLength);
    // For a hit between controllers the collider is the other controller's user data, here the
    // Transform pointer set above.
    EXPECT_EQ(other.owner, report.GetHits()[1].collider);
    EXPECT_EQ(2.0f, report.GetHits()[1].moveLength);
}

TEST_F(PhysicsGlueTest, KitErrorsReachTheLogByTheirCodes)
{
    struct Case
    {
        physx::PxErrorCode code;
        size_t entries;
        // Not looked at in rows with 0 entries, where there is no line to compare.
        LogType type;
    } const cases[] = {
        {physx::eDEBUG_WARNING, 0, kLogTypeLog},   {physx::ePERF_WARNING, 0, kLogTypeLog},     {physx::eDEBUG_INFO, 1, kLogTypeLog},
        {physx::eINVALID_PARAMETER, 1, kLogTypeError}, {physx::eINTERNAL_ERROR, 1, kLogTypeError}, {physx::eABORT, 1, kLogTypeError},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        LogCapture log;
        GetPhysicsErrorStream().reportError(c.code, "cooking failed", "kit.cpp", 42);
        ASSERT_EQ(c.entries, log.Count());
        if (c.entries != 0)
        {
            EXPECT_TRUE(log.Contains(c.type, "[Physics.PhysX] cooking failed"));
        }
    }
    // The text is cut to 10239 characters, prefix included.
    const std::string prefix = "[Physics.PhysX] ";
    // The prefix has 16 characters, so the lengths are 10223 and 10224. The first fills the limit
    // exactly and the second loses its last character, so both expect the same text.
    for (size_t length : {10239 - prefix.size(), 10240 - prefix.size()})
    {
        LogCapture log;
        GetPhysicsErrorStream().reportError(physx::eINVALID_OPERATION, std::string(length, 'x').c_str(), "kit.cpp", 1);
        ASSERT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains(kLogTypeError, prefix + std::string(10239 - prefix.size(), 'x'))) << length;
    }
}

TEST_F(PhysicsGlueTest, TheAllocatorGivesAlignedEngineMemory)
{
    std::vector<void*> blocks;
    // The sizes lie just below, on and above 16, with two large ones, since the alignment must not
    // depend on the size asked for.
    for (size_t size : {1u, 15u, 16u, 17u, 4096u, 100000u})
    {
        void* block = GetNovodexAllocator().allocate(size, "type", "file", 1);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, (uintptr_t)block % 16) << size;
        std::memset(block, 0xAB, size);
        // The blocks are all kept until the end, so each allocation has to find memory of its own
        // instead of reusing the last block.
        blocks.push_back(block);
    }
    for (void* block : blocks)
        GetNovodexAllocator().deallocate(block);
}

// A submitted task runs on the job system and is released (its continuation loses a reference);
// the worker count counts the calling thread.
TEST_F(PhysicsGlueTest, SubmittedTasksRunAndReleaseOnTheJobSystem)
{
    EXPECT_EQ((uint32_t)GetJobWorkerCount() + 1, GetPhysxJobDispatcher().getWorkerCount());
    // The continuation is declared first and so destroyed last: the task holds a pointer to it.
    CompletionTask continuation, task;
    EXPECT_EQ(0xFFFF, task.mEventId);
    EXPECT_STREQ("Completion Task", task.getName());
    // This is the only reference taken here; the task's release removes it, and the count reaching
    // 0 is the signal the loop below waits for.
    continuation.addReference();
    task.mCont = &continuation;
    GetPhysxJobDispatcher().submitTask(task);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline keeps a task that never runs from hanging the suite; the expectation after the
    // loop then fails instead.
    while (continuation.getReference() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(0, continuation.getReference()) << "released after it ran";
    EXPECT_TRUE(task.completed);
    // Losing its last reference does not run the continuation, so its own flag stays false.
    EXPECT_FALSE(continuation.completed);
}

namespace
{
    // A module that records which kit meshes it is asked for.
    struct GlueTestPhysics : IPhysics
    {
        std::vector<std::string> calls;
        int made = 0;
        void* CreateSharedMesh(Mesh&, int kind, uint32_t options, const Matrix4x4f&, int32_t, float) override
        {
            calls.push_back("create " + std::to_string(kind) + " " + std::to_string(options));
            // Made-up handles that are not to be dereferenced. The counter goes up first, so they
            // run 0x1010, 0x1020 and so on, non-null and distinct.
            return reinterpret_cast<void*>((uintptr_t)(0x1000 + 16 * ++made));
        }
        void DestroyTriangleMesh(void*) override { calls.push_back("destroy triangles"); }
        void DestroyConvexMesh(void*) override { calls.push_back("destroy convex"); }
    };
}

// Without a module the usage flags make nothing and an edit leaves the data clean; with one, the
// meshes the flags ask for are made once, an edit marks them stale, and the release destroys the
// triangle mesh before the convex one.
TEST_F(PhysicsGlueTest, MeshCollisionDataFollowsTheUsageFlagsAndTheModule)
{
    Mesh* mesh = CreateObjectFromCode<Mesh>();
    mesh->SetMeshUsageFlags(kMeshUsageConvexCollision | kMeshUsageTriangleCollision);
    MeshCollisionData data;
    data.Init();
    // The checks up to the first dirty mark mean something only without a module, so the test
    // stops here if one is already set.
    ASSERT_EQ(nullptr, GetPhysicsInterface());
    data.CreatePhysicsMeshes(*mesh);
    EXPECT_EQ(nullptr, data.convexMesh);
    EXPECT_EQ(nullptr, data.triangleMesh);
    data.MarkDirty();
    EXPECT_FALSE(data.stale) << "nothing to remake";

    GlueTestPhysics physics;
    SetPhysicsInterface(&physics);
    // Kind 0 is the triangle mesh and kind 1 the convex one. The lists are compared whole, so the
    // order counts as well: triangles before convex.
    struct Case
    {
        uint32_t flags;
        std::vector<std::string> calls;
    } const cases[] = {
        {0, {}},
        {kMeshUsageTriangleCollision, {"create 0 14"}},
        {kMeshUsageConvexCollision, {"create 1 14"}},
        {kMeshUsageConvexCollision | kMeshUsageTriangleCollision, {"create 0 14", "create 1 14"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        physics.calls.clear();
        data.Init();
        mesh->SetMeshUsageFlags(c.flags);
        data.CreatePhysicsMeshes(*mesh);
        // The second call must find the meshes already there and ask the module for nothing.
        data.CreatePhysicsMeshes(*mesh);
        EXPECT_EQ(c.calls, physics.calls) << "made once";
        data.MarkDirty();
        // With no flags no mesh was made, so there is nothing to become stale.
        EXPECT_EQ(c.flags != 0, data.stale);
        physics.calls.clear();
        data.ReleasePhysicsMeshes();
        std::vector<std::string> released;
        if (c.flags & kMeshUsageTriangleCollision)
            released.push_back("destroy triangles");
        if (c.flags & kMeshUsageConvexCollision)
            released.push_back("destroy convex");
        EXPECT_EQ(released, physics.calls);
        EXPECT_EQ(nullptr, data.convexMesh);
        EXPECT_EQ(nullptr, data.triangleMesh);
    }
    // The module lives on this test's stack, so the global pointer to it must go before the test
    // returns.
    SetPhysicsInterface(nullptr);
    DestroySingleObject(mesh);
}

// The mode holds for the scope's life; the one before comes back at its end, nested scopes too.
TEST_F(PhysicsGlueTest, ACreationModeScopeRestoresTheSavedMode)
{
    const int before = GetObjectCreationMode();
    {
        ObjectCreationModeScope outer(before | kObjectCreationModeForbidImmediateDestroy);
        EXPECT_EQ(before | kObjectCreationModeForbidImmediateDestroy, GetObjectCreationMode());
        {
            // The inner mode replaces the outer one and is not added to it: it reads back as plain
            // 0 although the outer flag was set.
            ObjectCreationModeScope inner(0);
            EXPECT_EQ(0, GetObjectCreationMode());
        }
        // The inner scope gives back the mode it found, which is the outer scope's.
        EXPECT_EQ(before | kObjectCreationModeForbidImmediateDestroy, GetObjectCreationMode());
    }
    EXPECT_EQ(before, GetObjectCreationMode());
}
