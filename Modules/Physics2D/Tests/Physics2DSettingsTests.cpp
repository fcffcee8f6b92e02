/*
 * Checks the 2D physics settings object, the surface material and the world manager: defaults,
 * limits on load, stored layout, layer pairs, the values published to the solver, and stepping.
 * The base fixture publishes a settings object in the manager context and afterwards restores the
 * world and the solver's globals, which outlive any one test. The step and loop fixtures build on
 * it with a pair of overlapping boxes and a time manager. Editing a settings field does not by
 * itself reach the solver, so tests that read solver values call AwakeFromLoad or Reset first.
 */
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Physics2DScriptBindings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Modules/Physics2D/Solver/b2Settings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// The type requested is T's own, which is what makes the static_cast valid. The caller owns the
// object and ends it with DestroySingleObject.
template<class T>
T* MakeSettings2DObject()
{
    return static_cast<T*>(Object::CreateObjectOfType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

class Physics2DSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The object layer has to be up before the class is initialised and the first object is
        // created.
        EnsureObjectLayerForTests();
        Physics2DSettings::InitializeClass();
        m_Settings = MakeSettings2DObject<Physics2DSettings>();
        m_Settings->Reset();
        // Code under test finds the settings through the context, so a change made through
        // m_Settings is what it sees.
        SetManagerInContext(ManagerContext::kPhysics2DSettings, m_Settings);
    }
    void TearDown() override
    {
        // The context holds a plain pointer to the settings, so it is cleared before the object
        // goes away.
        ClearManagerContext();
        DestroySingleObject(m_Settings);
        // Drops any bodies and fixtures a test left behind, and replaces the world for a test that
        // removed it.
        GetPhysicsManager2D().CreateWorld(b2Vec2(0.0f, 0.0f));
        // AwakeFromLoad and Reset write to solver globals that outlive the settings object;
        // without this, one test's limits would leak into the next.
        b2ResetSettingsToCompiledValues();
    }

    // Writes the settings and loads the bytes into a fresh object, as the settings file does.
    Physics2DSettings* LoadCopy(Physics2DSettings& source)
    {
        WrittenData data;
        WriteObject(source, data);
        Physics2DSettings* read = MakeSettings2DObject<Physics2DSettings>();
        // Equal sizes show that the read consumed exactly the bytes written, with no field skipped
        // or read twice.
        EXPECT_EQ(data.Size(), ReadObject(*read, data));
        // This also publishes the copy's values to the solver's globals, which TearDown puts back.
        // The caller destroys the returned copy.
        read->AwakeFromLoad(kAwakeFromLoadDefault);
        return read;
    }

    Physics2DSettings* m_Settings = nullptr;
};

TEST_F(Physics2DSettingsTest, AFreshObjectHasTheDocumentedDefaultsAndEveryLayerPairCollides)
{
    EXPECT_EQ(0.0f, m_Settings->m_Gravity.x);
    EXPECT_EQ(-9.81f, m_Settings->m_Gravity.y);
    EXPECT_EQ(8, m_Settings->m_VelocityIterations);
    EXPECT_EQ(3, m_Settings->m_PositionIterations);
    EXPECT_TRUE(m_Settings->m_QueriesHitTriggers);
    EXPECT_TRUE(m_Settings->m_QueriesStartInColliders);
    EXPECT_TRUE(m_Settings->m_CallbacksOnDisable);
    EXPECT_TRUE(m_Settings->m_AutoSyncTransforms);
    EXPECT_TRUE(m_Settings->m_AutoSimulation);
    EXPECT_FALSE(m_Settings->m_JobOptions.useMultithreading);
    EXPECT_FALSE(m_Settings->m_JobOptions.useConsistencySorting);
    EXPECT_EQ(30, m_Settings->m_JobOptions.m_NewContactsPerJob);
    // Instance ID 0 means that no material is assigned.
    EXPECT_EQ(0, m_Settings->m_DefaultMaterial.GetInstanceID());
    ASSERT_EQ(32u, m_Settings->m_LayerCollisionMatrix.size());
    // An out-of-range layer logs an error, so a silent run over all 32 * 32 pairs shows that 0 and
    // 31 are both accepted.
    LogCapture log;
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b)
            ASSERT_FALSE(m_Settings->GetIgnoreLayerCollision(a, b)) << a << "," << b;
    log.ForbidAll();
    log.Verify();
}

TEST_F(Physics2DSettingsTest, LoadingClampsEachValueAtItsLimitAndOnePast)
{
    // One row stores a value directly in a field and names the value expected after loading. The
    // lambdas capture nothing, so they convert to plain function pointers. Integers travel as
    // floats without loss here, since 1000001 is below 2^24, up to which a float holds each whole
    // number exactly.
    struct Case
    {
        const char* name;
        void (*set)(Physics2DSettings&, float);
        float (*get)(const Physics2DSettings&);
        float stored;
        float loaded;
    };
    // Limits are tried from both sides where it matters: a contact offset of 5 comes back as 1,
    // while 1 stays 1. The NaN row needs care because NaN fails ordinary comparisons; it must end
    // at the lower limit 0.0001, and EXPECT_EQ would fail if NaN survived.
    const Case cases[] = {
        {"position iterations 0", [](Physics2DSettings& s, float v) { s.m_PositionIterations = (int32_t)v; },
         [](const Physics2DSettings& s) { return (float)s.m_PositionIterations; }, 0.0f, 1.0f},
        {"position iterations 1", [](Physics2DSettings& s, float v) { s.m_PositionIterations = (int32_t)v; },
         [](const Physics2DSettings& s) { return (float)s.m_PositionIterations; }, 1.0f, 1.0f},
        {"velocity iterations -4", [](Physics2DSettings& s, float v) { s.m_VelocityIterations = (int32_t)v; },
         [](const Physics2DSettings& s) { return (float)s.m_VelocityIterations; }, -4.0f, 1.0f},
        {"contact offset 5", [](Physics2DSettings& s, float v) { s.m_DefaultContactOffset = v; },
         [](const Physics2DSettings& s) { return s.m_DefaultContactOffset; }, 5.0f, 1.0f},
        {"contact offset 1", [](Physics2DSettings& s, float v) { s.m_DefaultContactOffset = v; },
         [](const Physics2DSettings& s) { return s.m_DefaultContactOffset; }, 1.0f, 1.0f},
        {"time to sleep 0", [](Physics2DSettings& s, float v) { s.m_TimeToSleep = v; },
         [](const Physics2DSettings& s) { return s.m_TimeToSleep; }, 0.0f, 0.0001f},
        {"time to sleep 0.0001", [](Physics2DSettings& s, float v) { s.m_TimeToSleep = v; },
         [](const Physics2DSettings& s) { return s.m_TimeToSleep; }, 0.0001f, 0.0001f},
        {"rotation speed 1e6", [](Physics2DSettings& s, float v) { s.m_MaxRotationSpeed = v; },
         [](const Physics2DSettings& s) { return s.m_MaxRotationSpeed; }, 1000000.0f, 1000000.0f},
        {"rotation speed 1e6 + 1", [](Physics2DSettings& s, float v) { s.m_MaxRotationSpeed = v; },
         [](const Physics2DSettings& s) { return s.m_MaxRotationSpeed; }, 1000001.0f, 1000000.0f},
        {"angular tolerance NaN", [](Physics2DSettings& s, float v) { s.m_AngularSleepTolerance = v; },
         [](const Physics2DSettings& s) { return s.m_AngularSleepTolerance; }, std::numeric_limits<float>::quiet_NaN(), 0.0001f},
        {"new contacts per job 0", [](Physics2DSettings& s, float v) { s.m_JobOptions.m_NewContactsPerJob = (int32_t)v; },
         [](const Physics2DSettings& s) { return (float)s.m_JobOptions.m_NewContactsPerJob; }, 0.0f, 1.0f},
        {"new contacts per job 1", [](Physics2DSettings& s, float v) { s.m_JobOptions.m_NewContactsPerJob = (int32_t)v; },
         [](const Physics2DSettings& s) { return (float)s.m_JobOptions.m_NewContactsPerJob; }, 1.0f, 1.0f},
        {"bodies per job 1e6", [](Physics2DSettings& s, float v) { s.m_JobOptions.m_IslandSolverBodiesPerJob = (int32_t)v; },
         [](const Physics2DSettings& s) { return (float)s.m_JobOptions.m_IslandSolverBodiesPerJob; }, 1000000.0f, 1000000.0f},
        {"bodies per job 1e6 + 1", [](Physics2DSettings& s, float v) { s.m_JobOptions.m_IslandSolverBodiesPerJob = (int32_t)v; },
         [](const Physics2DSettings& s) { return (float)s.m_JobOptions.m_IslandSolverBodiesPerJob; }, 1000001.0f, 1000000.0f},
    };
    for (const Case& c : cases)
    {
        // A new source for each row keeps the out-of-range value of one case out of the next.
        Physics2DSettings* source = MakeSettings2DObject<Physics2DSettings>();
        source->Reset();
        // Written straight to the field, so the out-of-range value really gets into the stored
        // bytes.
        c.set(*source, c.stored);
        Physics2DSettings* read = LoadCopy(*source);
        EXPECT_EQ(c.loaded, c.get(*read)) << c.name;
        DestroySingleObject(read);
        DestroySingleObject(source);
    }
}

TEST_F(Physics2DSettingsTest, TheSerializedFormKeepsItsOrderAndSize)
{
    // These values all differ from the defaults, so a copy that merely kept its defaults would
    // fail the checks at the end.
    m_Settings->m_Gravity = Vector2f(1.5f, -2.0f);
    m_Settings->m_QueriesStartInColliders = false;
    m_Settings->m_JobOptions.useMultithreading = true;
    m_Settings->m_JobOptions.m_IslandSolverContactsPerJob = 77;
    m_Settings->m_LayerCollisionMatrix[7] = 0x12345678u;
    WrittenData data;
    WriteObject(*m_Settings, data);
    // Gravity 8, reference 12, two ints 8, eleven floats 44, job options 2 + 2 + 15 * 4, five
    // flags padded to 8, the matrix 4 + 32 * 4.
    EXPECT_EQ(8u + 12u + 8u + 44u + 64u + 8u + 132u, data.Size());

    TypeTree tree(kMemTypeTree);
    BuildObjectTree(*m_Settings, tree);
    EXPECT_EQ(3, tree.Root().GetNode()->m_Version);
    // The raw bytes carry no field names, so a direct read depends on this order. Swapping two
    // floats would leave the size at 276 and still load each into the wrong field, which the size
    // check alone would miss.
    const char* const order[] = {"m_Gravity", "m_DefaultMaterial", "m_VelocityIterations", "m_PositionIterations",
                                 "m_VelocityThreshold", "m_MaxLinearCorrection", "m_MaxAngularCorrection",
                                 "m_MaxTranslationSpeed", "m_MaxRotationSpeed", "m_BaumgarteScale",
                                 "m_BaumgarteTimeOfImpactScale", "m_TimeToSleep", "m_LinearSleepTolerance",
                                 "m_AngularSleepTolerance", "m_DefaultContactOffset", "m_JobOptions", "m_AutoSimulation",
                                 "m_QueriesHitTriggers", "m_QueriesStartInColliders", "m_CallbacksOnDisable",
                                 "m_AutoSyncTransforms", "m_LayerCollisionMatrix"};
    TypeTreeIterator child = tree.Root().Children();
    for (const char* name : order)
    {
        // Stops before Name() is called on a null iterator when the tree has fewer fields than
        // expected.
        ASSERT_FALSE(child.IsNull()) << name;
        EXPECT_STREQ(name, child.Name());
        child = child.Next();
    }
    // Nothing may follow the matrix; a field appended to the object has to be added to the list as
    // well.
    EXPECT_TRUE(child.IsNull());
    const TypeTreeIterator jobs = tree.Root().FindByPath("m_JobOptions");
    EXPECT_STREQ("PhysicsJobOptions2D", jobs.Type());
    // The nested job options have a version of their own, separate from the 3 of the settings.
    EXPECT_EQ(2, jobs.GetNode()->m_Version);
    EXPECT_NE(0u, jobs.GetNode()->m_MetaFlag & kTransferMetaFlag0x800000);
    EXPECT_NE(0u, tree.Root().FindByPath("m_LayerCollisionMatrix").GetNode()->m_MetaFlag & kTransferMetaFlag0x1);

    // The first pass reads the bytes directly, in order; the second goes through the type tree, as
    // for data described by a stored tree. Both must give the same result.
    for (int viaTree = 0; viaTree < 2; ++viaTree)
    {
        Physics2DSettings* read = MakeSettings2DObject<Physics2DSettings>();
        EXPECT_EQ(data.Size(), viaTree ? ReadObjectWithTree(*read, tree, data) : ReadObject(*read, data));
        EXPECT_EQ(1.5f, read->m_Gravity.x);
        EXPECT_EQ(-2.0f, read->m_Gravity.y);
        EXPECT_FALSE(read->m_QueriesStartInColliders);
        // This neighbour of the cleared flag was left at its default, so flags read one byte out
        // of place would show up here.
        EXPECT_TRUE(read->m_QueriesHitTriggers);
        EXPECT_TRUE(read->m_JobOptions.useMultithreading);
        EXPECT_EQ(77, read->m_JobOptions.m_IslandSolverContactsPerJob);
        ASSERT_EQ(32u, read->m_LayerCollisionMatrix.size());
        EXPECT_EQ(0x12345678u, read->m_LayerCollisionMatrix[7]);
        DestroySingleObject(read);
    }
}

// The stored form of settings written before three fields were renamed.
struct Settings2DOldNames
{
    // Each value is the opposite of, or far from, the current default (true, true and 0.01), so a
    // field that was not converted is easy to tell.
    bool raycastsHitTriggers = false;
    bool raycastsStartInColliders = false;
    float minPenetrationForPenalty = 0.5f;

    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(raycastsStartInColliders, "m_RaycastsStartInColliders");
        // Two one-byte flags leave the position at 2; aligning moves it to 4 so that the float
        // starts on a four-byte boundary.
        transfer.Align();
        transfer.Transfer(minPenetrationForPenalty, "m_MinPenetrationForPenalty");
    }
};

TEST_F(Physics2DSettingsTest, SettingsWrittenUnderTheOlderNamesLoadIntoTheNewFields)
{
    Settings2DOldNames old;
    WrittenData data;
    // Written under the settings' own type name, so that the tree looks like that of a real
    // settings object.
    WriteRoutine(old, "Physics2DSettings", data);
    TypeTree tree(kMemTypeTree);
    BuildRoutineTree(old, "Physics2DSettings", tree);
    Physics2DSettings* read = MakeSettings2DObject<Physics2DSettings>();
    // Gives the fields missing from the old form known values before the read.
    read->Reset();
    // Only a read with the tree can do this: the fields are matched by name, and the bytes alone
    // would not reveal the renaming.
    ReadObjectWithTree(*read, tree, data);
    EXPECT_FALSE(read->m_QueriesHitTriggers);
    EXPECT_FALSE(read->m_QueriesStartInColliders);
    EXPECT_EQ(0.5f, read->m_DefaultContactOffset);
    EXPECT_TRUE(read->m_CallbacksOnDisable) << "fields the old form lacks keep their values";
    DestroySingleObject(read);
}

TEST_F(Physics2DSettingsTest, IgnoredLayerPairsAreReadFromTheMatrixAndBadLayersLogAndCollide)
{
    // Row a holds one bit for each layer b, and a set bit means the pair collides. Clearing bit 5
    // of row 3 by hand changes one direction only.
    m_Settings->m_LayerCollisionMatrix[3] &= ~(1u << 5);
    EXPECT_TRUE(m_Settings->GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(5, 3)) << "only row 3 was cleared";
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(3, 4));
    // Unlike the direct edit above, the setter updates both rows. Layer 31 also exercises the top
    // bit of a row.
    m_Settings->IgnoreLayerCollision(31, 0, true);
    EXPECT_TRUE(m_Settings->GetIgnoreLayerCollision(31, 0));
    EXPECT_TRUE(m_Settings->GetIgnoreLayerCollision(0, 31));

    const std::string message = "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31";
    struct Case { int a, b; };
    // One step past each end, tried for the first and then for the second argument.
    const Case bad[] = {{32, 0}, {-1, 0}, {0, 32}, {0, -1}};
    for (const Case& c : bad)
    {
        // A new capture for each pair, so each bad call has to log the error itself.
        LogCapture log;
        log.Expect(kLogTypeError, message);
        log.ForbidUnexpected();
        EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(c.a, c.b)) << c.a << "," << c.b;
        log.Verify();
    }
}

// Three sleeping bodies show who gets woken: one that feels gravity, one with gravity scale 0 and
// one that is kinematic.
TEST_F(Physics2DSettingsTest, ANonZeroGravityWakesSleepingDynamicBodiesThatFeelGravity)
{
    b2World* world = GetPhysicsManager2D().GetWorld();
    ASSERT_NE(nullptr, world);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* falls = world->CreateBody(&def);
    // The definition is reused; CreateBody has already copied its values, so this change affects
    // only the bodies created after it.
    def.gravityScale = 0.0f;
    b2Body* floats = world->CreateBody(&def);
    def.type = b2_kinematicBody;
    // The scale is back at 1, so the body type alone is what keeps the kinematic body asleep.
    def.gravityScale = 1.0f;
    b2Body* kinematic = world->CreateBody(&def);
    b2Body* const bodies[] = {falls, floats, kinematic};
    for (b2Body* body : bodies)
    {
        // Bodies start awake by default, so they are put to sleep to make a later wake-up visible.
        body->SetAwake(false);
        ASSERT_FALSE(body->IsAwake());
    }

    // The world must take the new gravity even when it is zero, yet leave the bodies asleep.
    m_Settings->m_Gravity = Vector2f(0.0f, 0.0f);
    m_Settings->AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_EQ(0.0f, world->m_gravity.x);
    EXPECT_EQ(0.0f, world->m_gravity.y);
    for (b2Body* body : bodies)
        EXPECT_FALSE(body->IsAwake()) << "zero gravity moves nothing";

    m_Settings->m_Gravity = Vector2f(0.5f, -3.0f);
    m_Settings->AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_EQ(0.5f, world->m_gravity.x);
    EXPECT_EQ(-3.0f, world->m_gravity.y);
    EXPECT_TRUE(falls->IsAwake());
    // Waking also restarts the sleep timer; otherwise the body could drop back to sleep before it
    // had started to fall.
    EXPECT_EQ(0.0f, falls->m_sleepTime);
    EXPECT_FALSE(floats->IsAwake());
    EXPECT_FALSE(kinematic->IsAwake());
    for (b2Body* body : bodies)
        world->DestroyBody(body);
}

TEST_F(Physics2DSettingsTest, ApplyingPublishesTheSolverValuesWithAnglesInRadians)
{
    // Pi / 180 as a float.
    const float degrees = 0.017453292f;
    m_Settings->m_MaxAngularCorrection = 8.0f;
    m_Settings->m_MaxRotationSpeed = 90.0f;
    m_Settings->m_MaxTranslationSpeed = 12.0f;
    m_Settings->m_AngularSleepTolerance = 4.0f;
    m_Settings->m_DefaultContactOffset = 0.25f;
    m_Settings->m_TimeToSleep = 2.0f;
    m_Settings->m_JobOptions.m_CollideContactsPerJob = 9;
    m_Settings->AwakeFromLoad(kAwakeFromLoadDefault);
    // 8 degrees are 0.13962634 radians. This literal checks the conversion independently of the
    // factor used in the next line.
    EXPECT_NEAR(0.13962634f, b2_maxAngularCorrection, 1e-8f);
    EXPECT_EQ(8.0f * degrees, b2_maxAngularCorrection);
    EXPECT_EQ(90.0f * degrees, b2_maxRotation);
    // The squares are published along with the plain limits, and have to be recomputed whenever
    // those change. This one is taken from the converted angle, not from the degrees.
    EXPECT_EQ((90.0f * degrees) * (90.0f * degrees), b2_maxRotationSquared);
    EXPECT_EQ(12.0f, b2_maxTranslation);
    EXPECT_EQ(144.0f, b2_maxTranslationSquared);
    EXPECT_EQ(4.0f * degrees, b2_angularSleepTolerance);
    EXPECT_EQ(0.25f, b2_defaultContactOffset);
    // One setting feeds two solver values: the contact offset is also the radius, or skin, of
    // polygon shapes.
    EXPECT_EQ(0.25f, b2_polygonRadius);
    EXPECT_EQ(2.0f, b2_timeToSleep);
    EXPECT_EQ(9, b2_jobOptions.m_CollideContactsPerJob);

    // Reset publishes the defaults again.
    m_Settings->Reset();
    // There is no AwakeFromLoad here: Reset alone has to overwrite the globals set above, for
    // example 0.25 with 0.01.
    EXPECT_EQ(0.01f, b2_defaultContactOffset);
    EXPECT_EQ(360.0f * degrees, b2_maxRotation);
    EXPECT_EQ(100, b2_jobOptions.m_CollideContactsPerJob);
}

TEST_F(Physics2DSettingsTest, TheClassInitialisationRegistersTheSceneCallbackOnceAndMakesAWorld)
{
    CallbackArray& afterUnload = GlobalCallbacks::Get().afterGameSceneUnload;
    // SetUp has already initialised the class, so the callback is in the count and the second call
    // must not add another.
    const int before = afterUnload.GetNumRegistered();
    Physics2DSettings::InitializeClass();
    EXPECT_EQ(before, afterUnload.GetNumRegistered());
    EXPECT_TRUE(afterUnload.IsRegistered(&PhysicsManager2D::ResetWorldIfEmpty));
    EXPECT_NE(nullptr, GetPhysicsManager2D().GetWorld());
    // A world counts as empty when it holds just the ground body, which exists from the start.
    EXPECT_TRUE(GetPhysicsManager2D().IsWorldEmpty());
    EXPECT_EQ(1, GetPhysicsManager2D().GetWorld()->GetBodyCount()) << "the ground body";
    Physics2DSettings::CleanupClass();
    // Cleaning up the class leaves no world at all, so TearDown creates one again for the tests
    // that follow.
    EXPECT_EQ(nullptr, GetPhysicsManager2D().GetWorld());
}

// ---- the material ----

class PhysicsMaterial2DTest : public testing::Test
{
protected:
    // Materials are tested on their own, so no settings object, context or world is prepared.
    void SetUp() override { EnsureObjectLayerForTests(); }
};

TEST_F(PhysicsMaterial2DTest, ANewMaterialHasFriction04AndNoBounce)
{
    PhysicsMaterial2D* material = MakeSettings2DObject<PhysicsMaterial2D>();
    EXPECT_EQ(0.4f, material->GetFriction());
    EXPECT_EQ(0.0f, material->GetBounciness());
    // Both values are moved off their defaults first, so that Reset has something to undo.
    material->SetFriction(3.0f);
    material->SetBounciness(0.5f);
    material->Reset();
    EXPECT_EQ(0.4f, material->GetFriction());
    EXPECT_EQ(0.0f, material->GetBounciness());
    DestroySingleObject(material);
}

TEST_F(PhysicsMaterial2DTest, LoadedValuesAreClampedAtZeroAndOneHundredThousand)
{
    struct Case { float stored, loaded; };
    // Both limits are kept as they are and anything beyond them is moved onto them: 100001 becomes
    // 100000 and -0.0001 becomes 0. NaN has no side to clamp to and is expected to become 0, the
    // same as negative infinity.
    const Case cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {-0.0001f, 0.0f}, {0.25f, 0.25f}, {100000.0f, 100000.0f},
                          {100001.0f, 100000.0f}, {250000.0f, 100000.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {-std::numeric_limits<float>::infinity(), 0.0f}};
    for (const Case& c : cases)
    {
        PhysicsMaterial2D* source = MakeSettings2DObject<PhysicsMaterial2D>();
        source->SetName("surface");
        source->SetFriction(c.stored);
        // Friction and bounciness share the same limits, so one stored value serves both.
        source->SetBounciness(c.stored);
        WrittenData data;
        WriteObject(*source, data);
        PhysicsMaterial2D* read = MakeSettings2DObject<PhysicsMaterial2D>();
        EXPECT_EQ(data.Size(), ReadObject(*read, data));
        // The limits are checked after this call; the test makes no claim about the values
        // straight after the read.
        read->CheckConsistency();
        EXPECT_STREQ("surface", read->GetName());
        EXPECT_EQ(c.loaded, read->GetFriction()) << c.stored;
        EXPECT_EQ(c.loaded, read->GetBounciness()) << c.stored;
        DestroySingleObject(read);
        DestroySingleObject(source);
    }
}

TEST_F(PhysicsMaterial2DTest, TheStoredFormIsTheNameThenFrictionThenBounciness)
{
    PhysicsMaterial2D* material = MakeSettings2DObject<PhysicsMaterial2D>();
    TypeTree tree(kMemTypeTree);
    BuildObjectTree(*material, tree);
    TypeTreeIterator child = tree.Root().Children();
    // The name belongs to the material's base data and comes before its own two values.
    const char* const order[] = {"m_Name", "friction", "bounciness"};
    for (const char* name : order)
    {
        ASSERT_FALSE(child.IsNull()) << name;
        EXPECT_STREQ(name, child.Name());
        child = child.Next();
    }
    // No field may follow bounciness.
    EXPECT_TRUE(child.IsNull());
    DestroySingleObject(material);
}

// ---- the manager's step ----

class PhysicsManager2DStepTest : public Physics2DSettingsTest
{
protected:
    // A dynamic box overlapping a box on the ground body: the next step that runs finds the contact.
    void AddOverlappingBoxes()
    {
        b2World* world = GetPhysicsManager2D().GetWorld();
        // The ground's box spans -1 to 1 on both axes and the dynamic one -0.5 to 1.5, so they
        // overlap by 1.5 each way. No contact exists until a step runs, which lets tests use the
        // contact count to tell whether one did.
        b2PolygonShape box;
        box.SetAsBox(1.0f, 1.0f);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.density = 1.0f;
        // The fixture keeps its own clone of the shape, so the local shape may be reused for the
        // second body and may go out of scope afterwards.
        GetPhysicsManager2D().GetGroundBody()->CreateFixture(&fixture);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = b2Vec2(0.5f, 0.5f);
        m_Box = world->CreateBody(&def);
        m_Box->CreateFixture(&fixture);
    }
    b2Body* m_Box = nullptr;
};

TEST_F(PhysicsManager2DStepTest, AZeroStepRunsAndNegativeOrNaNStepsAreRefusedWithAWarning)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    {
        LogCapture log;
        // The empty-world case is decided before the sign of the step is looked at, so even a
        // negative step succeeds and logs nothing.
        EXPECT_TRUE(manager.Simulate(-1.0f)) << "an empty world needs no step";
        log.ForbidAll();
        log.Verify();
    }
    AddOverlappingBoxes();
    EXPECT_FALSE(manager.IsWorldEmpty());
    const std::string negative = "Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.";
    // The second value is the smallest normal float, about -1.18e-38, so there is no tolerance
    // around zero. NaN is neither below nor above zero, and a plain test for step < 0 would let it
    // through.
    const float refused[] = {-0.01f, -std::numeric_limits<float>::min(), std::numeric_limits<float>::quiet_NaN()};
    for (float step : refused)
    {
        LogCapture log;
        log.Expect(kLogTypeWarning, negative);
        log.ForbidUnexpected();
        EXPECT_FALSE(manager.Simulate(step)) << step;
        log.Verify();
        // The boxes overlap, so a step that had run would have left a contact here.
        EXPECT_EQ(0, manager.GetWorld()->GetContactCount()) << "the world was not stepped";
    }
    // Box2D still updates contacts when the time step is 0 but skips the solving that would move
    // bodies.
    EXPECT_TRUE(manager.Simulate(0.0f));
    EXPECT_EQ(1, manager.GetWorld()->GetContactCount()) << "a zero step still finds contacts";
    EXPECT_EQ(0.5f, m_Box->GetPosition().x) << "and moves nothing";
}

TEST_F(PhysicsManager2DStepTest, ASimulateCallFromInsideAStepIsRefused)
{
    // The listener is called in the middle of the outer step and tries to start another one from
    // there.
    struct Reentrant : b2ContactListener
    {
        int begins = 0;
        // Starts as true, so that false at the end proves the inner call was made and refused.
        bool answer = true;
        void BeginContact(b2Contact*) override
        {
            ++begins;
            answer = GetPhysicsManager2D().Simulate(0.01f);
        }
    } listener;
    AddOverlappingBoxes();
    // The world keeps a plain pointer to a listener on the stack, so it is taken off again before
    // the test ends.
    GetPhysicsManager2D().GetWorld()->SetContactListener(&listener);
    LogCapture log;
    log.Expect(kLogTypeWarning, "Physics2D.Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run.");
    log.ForbidUnexpected();
    // The outer step carries on and reports success even though the nested call was refused.
    EXPECT_TRUE(GetPhysicsManager2D().Simulate(0.01f));
    log.Verify();
    EXPECT_EQ(1, listener.begins);
    EXPECT_FALSE(listener.answer);
    // The in-simulation mark must be gone after the outer step, or later calls would be refused
    // too.
    EXPECT_FALSE(GetPhysicsManager2D().IsInSimulation());
    GetPhysicsManager2D().GetWorld()->SetContactListener(nullptr);
}

TEST_F(PhysicsManager2DStepTest, AnEmptiedSceneGetsAFreshWorldWithTheCurrentGravityAndAUsedOneStays)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    // Only the field is changed and nothing is applied, so the -4 found at the end must have been
    // read from the settings when the new world was made.
    m_Settings->m_Gravity = Vector2f(0.0f, -4.0f);
    AddOverlappingBoxes();
    b2World* used = manager.GetWorld();
    PhysicsManager2D::ResetWorldIfEmpty();
    // The same pointer shows that a world still in use is kept, along with its ground and dynamic
    // bodies.
    EXPECT_EQ(used, manager.GetWorld()) << "colliders are left";
    EXPECT_EQ(2, manager.GetWorld()->GetBodyCount());

    // From here on m_Box points to a destroyed body and must not be used.
    manager.GetWorld()->DestroyBody(m_Box);
    // The ground body itself stays; its single fixture is what would still count as content.
    manager.GetGroundBody()->DestroyFixture(manager.GetGroundBody()->GetFixtureList());
    ASSERT_TRUE(manager.IsWorldEmpty());
    // Goes through the callback list instead of calling the function directly, so its registration
    // is exercised as well.
    GlobalCallbacks::Get().afterGameSceneUnload.Invoke();
    // The pointer is not compared with the old one, since a new world may be given the same
    // address; the body count and gravity are checked instead.
    ASSERT_NE(nullptr, manager.GetWorld());
    EXPECT_EQ(1, manager.GetWorld()->GetBodyCount());
    EXPECT_EQ(-4.0f, manager.GetWorld()->m_gravity.y);
}
}

namespace
{
TEST_F(Physics2DSettingsTest, TheQueriesHitTriggersBindingReadsTheSettingsSwitch)
{
    EXPECT_TRUE(Physics2D_get_queriesHitTriggers());
    m_Settings->m_QueriesHitTriggers = false;
    EXPECT_FALSE(Physics2D_get_queriesHitTriggers());
    // The settings object still says false, so the true below can only come from the fallback used
    // when the context holds no settings.
    ClearManagerContext();
    EXPECT_TRUE(Physics2D_get_queriesHitTriggers()) << "no settings: the default";
}
}

#include "Modules/Physics2D/IPhysics2D.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/TimeManager.h"

namespace
{
// Adds a time manager, from which the player loop's fixed step takes its length.
class PhysicsManager2DLoopTest : public PhysicsManager2DStepTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, as it prepares the object layer and the settings.
        PhysicsManager2DStepTest::SetUp();
        m_Time = MakeSettings2DObject<TimeManager>();
        m_Time->Reset();
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        // The base tear-down clears the context, which also points at the time manager, so the
        // object may be destroyed only after it.
        PhysicsManager2DStepTest::TearDown();
        DestroySingleObject(m_Time);
    }
    TimeManager* m_Time = nullptr;
};

TEST_F(PhysicsManager2DLoopTest, TheFixedStepSimulatesOnlyWhileAutomaticSimulationIsOn)
{
    // The cast gives the manager's interface part, so both sides of the comparison are pointers of
    // the same type.
    ASSERT_EQ(static_cast<IPhysics2D*>(&GetPhysicsManager2D()), GetPhysics2DInterface());
    AddOverlappingBoxes();
    m_Time->SetFixedTimestep(0.02f);
    m_Settings->m_AutoSimulation = false;
    // The loop step returns true even with automatic simulation off, so its result says nothing
    // about the physics; the contact count does.
    ASSERT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("FixedUpdate", "Physics2DFixedUpdate"));
    EXPECT_EQ(0, GetPhysicsManager2D().GetWorld()->GetContactCount()) << "no step ran";

    m_Settings->m_AutoSimulation = true;
    ASSERT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("FixedUpdate", "Physics2DFixedUpdate"));
    EXPECT_EQ(1, GetPhysicsManager2D().GetWorld()->GetContactCount());
    EXPECT_EQ(0.02f, GetPhysicsManager2D().GetLastStepLength()) << "the time manager's fixed step";
    // Only the fact that this loop step runs is checked, not what it does.
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PreUpdate", "Physics2DUpdate"));
}

TEST_F(PhysicsManager2DLoopTest, AutoSyncTransformsIsTheSettingsSwitch)
{
    IPhysics2D* physics = GetPhysics2DInterface();
    ASSERT_NE(nullptr, physics);
    EXPECT_TRUE(physics->GetAutoSyncTransforms());
    // Setting it through the interface has to change the settings object itself, not a copy held
    // by the manager.
    physics->SetAutoSyncTransforms(false);
    EXPECT_FALSE(m_Settings->m_AutoSyncTransforms);
    EXPECT_FALSE(physics->GetAutoSyncTransforms());
    EXPECT_EQ(&GetPhysicsManager2D(), &physics->GetManager());
}

TEST_F(PhysicsManager2DLoopTest, IgnoredPairsAreUnorderedAndForgottenWithTheirCollider)
{
    // Bare colliders are enough: ignored pairs are keyed by the collider, so no game object or
    // shape is needed.
    PolygonCollider2D* a = MakeSettings2DObject<PolygonCollider2D>();
    PolygonCollider2D* b = MakeSettings2DObject<PolygonCollider2D>();
    PolygonCollider2D* c = MakeSettings2DObject<PolygonCollider2D>();
    PhysicsManager2D& manager = GetPhysicsManager2D();
    manager.IgnoreCollision(b, a, true);
    manager.IgnoreCollision(a, c, true);
    // A collider paired with itself or with null is dropped without being stored, which is why the
    // count below is 2 and not 4.
    manager.IgnoreCollision(a, a, true);
    manager.IgnoreCollision(a, nullptr, true);
    EXPECT_EQ(2u, manager.GetIgnoredCollisionCount());
    EXPECT_TRUE(manager.IsCollisionIgnored(a, b));
    EXPECT_TRUE(manager.IsCollisionIgnored(b, a));
    EXPECT_FALSE(manager.IsCollisionIgnored(b, c));
    EXPECT_FALSE(manager.IsCollisionIgnored(a, a));
    EXPECT_FALSE(manager.IsCollisionIgnored(nullptr, a));
    // The same pair was added above as (b, a); giving it the other way round must find the
    // existing entry.
    manager.IgnoreCollision(a, b, true);
    EXPECT_EQ(2u, manager.GetIgnoredCollisionCount()) << "a pair is kept once";
    // Both remaining pairs contain this collider, so the count goes from 2 to 0.
    manager.RemoveIgnoredCollisions(a);
    EXPECT_EQ(0u, manager.GetIgnoredCollisionCount());
    EXPECT_FALSE(manager.IsCollisionIgnored(c, a));
    manager.IgnoreCollision(c, b, true);
    // Undoing uses the opposite order from adding, so removal must treat the pair as unordered
    // too.
    manager.IgnoreCollision(b, c, false);
    EXPECT_FALSE(manager.IsCollisionIgnored(c, b));
    DestroySingleObject(a);
    DestroySingleObject(b);
    DestroySingleObject(c);
}
}
