/*
 * Tests a collider base class through a small box collider that counts how often its geometry is
 * built. Most cases add the box to a game object, change one property and then compare that count,
 * the resulting fixtures or the values read back. No test gives its object a rigidbody, so the
 * fixtures sit on the ground body of the world held by the physics manager. That world and the
 * settings object in the manager context are shared state, which the fixture class sets up and
 * replaces around each test. The last case drives the manager's transform synchronisation instead
 * of calling the collider itself.
 */
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>

// A collider whose geometry is a 1 x 1 box at its offset, placed by the shape matrix.
class TestBoxCollider2D : public Collider2D
{
    ZOLVA_DECLARE_CLASS(TestBoxCollider2D, Collider2D)
public:
    TestBoxCollider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    int GetCompositeCapability() const override { return 0; }
    // The shape is constructed in memory from the world's block allocator, so it must go back
    // there and not through a plain delete. The call count rises on entry, which lets a test tell
    // a rebuild from a change written into existing fixtures.
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& matrix) override
    {
        ++createCalls;
        b2World* world = GetPhysicsManager2D().GetWorld();
        void* memory = world->m_blockAllocator.Allocate((int32)sizeof(b2PolygonShape));
        b2PolygonShape* box = new (memory) b2PolygonShape();
        // Only the centre goes through the matrix. The half extents stay 0.5 whatever scale or
        // rotation it holds, so offset (2, 0) under an identity matrix gives a 1 x 1 box centred
        // on (2, 0).
        const Vector3f centre = matrix.MultiplyPoint3(Vector3f(m_Offset.x, m_Offset.y, 0.0f));
        box->SetAsBox(0.5f, 0.5f, b2Vec2(centre.x, centre.y), 0.0f);
        shapes.push_back(box);
        return true;
    }
    // Adding the component to an active object already builds once, so tests save this value first
    // and compare differences, not absolute counts.
    int createCalls = 0;
};

ZOLVA_IMPLEMENT_CLASS(TestBoxCollider2D, 930101, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(TestBoxCollider2D, "Physics2D");

namespace
{
class Collider2DBaseTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        Physics2DSettings::InitializeClass();
        m_Settings = CreateObjectFromCode<Physics2DSettings>();
        m_Settings->Reset();
        SetManagerInContext(ManagerContext::kPhysics2DSettings, m_Settings);
    }
    // The scene goes first, while its colliders can still reach the settings. The context is
    // cleared before the settings object is destroyed, so it does not keep a pointer to a dead
    // object. The world is made anew last, with zero gravity, for the next test.
    void TearDown() override
    {
        SceneFixture::TearDown();
        ClearManagerContext();
        DestroySingleObject(m_Settings);
        GetPhysicsManager2D().CreateWorld(b2Vec2(0.0f, 0.0f));
    }
    TestBoxCollider2D& AddBox(GameObject& go)
    {
        return *static_cast<TestBoxCollider2D*>(::AddComponent(go, TypeOf<TestBoxCollider2D>()));
    }
    b2Body* Ground() { return GetPhysicsManager2D().GetGroundBody(); }
    // Walks the ground body's whole fixture list, so the result covers every collider attached
    // there, not just the one under test.
    int GroundFixtureCount()
    {
        int count = 0;
        for (b2Fixture* f = Ground()->GetFixtureList(); f != nullptr; f = f->GetNext())
            ++count;
        return count;
    }
    Physics2DSettings* m_Settings = nullptr;
};

TEST_F(Collider2DBaseTest, FixturesExistOnlyWhileTheObjectIsActiveAndTheColliderEnabled)
{
    GameObject& go = MakeObject("box");
    TestBoxCollider2D& box = AddBox(go);
    ASSERT_EQ(1u, box.GetShapes().size()) << "added by code to an active object";
    EXPECT_EQ(Ground(), box.GetAttachedBody());
    EXPECT_EQ(1, GroundFixtureCount());
    EXPECT_EQ(&box, box.GetShapes()[0]->m_userData);
    // The ground body is a solver body without a rigidbody component behind it, so the search
    // finds none even though the collider has an attached body.
    EXPECT_EQ(nullptr, box.FindAttachedRigidbody(true));
    EXPECT_EQ(1.0f, box.GetShapeBodyScale().x);

    box.SetEnabled(false);
    EXPECT_TRUE(box.GetShapes().empty());
    EXPECT_EQ(0, GroundFixtureCount());
    box.SetEnabled(true);
    EXPECT_EQ(1u, box.GetShapes().size());

    go.Deactivate(0);
    EXPECT_TRUE(box.GetShapes().empty());
    EXPECT_EQ(0, GroundFixtureCount());
    EXPECT_TRUE(GetPhysicsManager2D().IsWorldEmpty());

    GameObject& inactive = MakeObject("off", nullptr, false);
    TestBoxCollider2D& late = AddBox(inactive);
    EXPECT_TRUE(late.GetShapes().empty()) << "an inactive object makes no fixtures";
    // An explicit request is refused as well: creation checks the object's state itself and does
    // not rely on its callers to do so.
    EXPECT_FALSE(late.Create(nullptr));
}

TEST_F(Collider2DBaseTest, TheTriggerSwitchAndOffsetsRebuildOnlyOnAChange)
{
    GameObject& go = MakeObject("box");
    TestBoxCollider2D& box = AddBox(go);
    // Baseline taken after the build that adding the box caused; the expectations below count from
    // here.
    const int made = box.createCalls;
    box.SetIsTrigger(false);
    EXPECT_EQ(made, box.createCalls) << "the current value changes nothing";
    box.SetIsTrigger(true);
    EXPECT_EQ(made + 1, box.createCalls);
    ASSERT_EQ(1u, box.GetShapes().size());
    EXPECT_TRUE(box.GetShapes()[0]->IsSensor());
    box.SetIsTrigger(false);
    EXPECT_FALSE(box.GetShapes()[0]->IsSensor());

    // Squared distance 1e-10 is the same offset; 1.1e-5 apart is a new one.
    const int before = box.createCalls;
    box.SetOffset(Vector2f(1e-5f, 0.0f));
    EXPECT_EQ(before, box.createCalls);
    // A near-equal offset is dropped, not stored without a rebuild, so the getter still returns
    // the old value and agrees with the geometry.
    EXPECT_EQ(0.0f, box.GetOffset().x);
    box.SetOffset(Vector2f(0.0f, 1.1e-5f));
    EXPECT_EQ(before + 1, box.createCalls);
    box.SetOffset(Vector2f(2.0f, 0.0f));
    // The cast holds because the test collider creates nothing but polygon shapes. SetAsBox puts
    // the given centre into the centroid, which makes the offset readable here.
    const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(box.GetShapes()[0]->GetShape());
    EXPECT_NEAR(2.0f, shape->m_centroid.x, 1e-5f) << "the offset moves the geometry";
}

TEST_F(Collider2DBaseTest, DensityAndOffsetAreClampedByTheConsistencyCheck)
{
    GameObject& go = MakeObject("box");
    TestBoxCollider2D& box = AddBox(go);
    struct Case { float stored, kept; };
    // The kept range is 0 to 1000000 with both ends included, and NaN becomes 0. 1000001 is
    // exactly representable as a float, so that case really lies above the limit.
    const Case densities[] = {{-3.0f, 0.0f}, {0.0f, 0.0f}, {1000000.0f, 1000000.0f}, {1000001.0f, 1000000.0f},
                              {2000000.0f, 1000000.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const Case& c : densities)
    {
        // The value is read only after both calls, so this loop fixes their combined result and
        // not which of the two does the clamping.
        box.SetDensity(c.stored);
        box.CheckConsistency();
        EXPECT_EQ(c.kept, box.GetDensity()) << c.stored;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // One non-finite component resets the whole offset: (NaN, 1) must end as (0, 0), not (0, 1).
    const Vector2f bad[] = {Vector2f(nan, 1.0f), Vector2f(1.0f, inf), Vector2f(-inf, 0.0f)};
    for (const Vector2f& offset : bad)
    {
        WrittenData data;
        box.SetOffset(Vector2f(3.0f, 4.0f));
        WriteObject(box, data);
        TestBoxCollider2D& read = AddBox(MakeObject("copy"));
        read.SetOffset(offset);
        read.CheckConsistency();
        EXPECT_EQ(0.0f, read.GetOffset().x);
        EXPECT_EQ(0.0f, read.GetOffset().y);
    }
    // An edge collider can never be used by a composite.
    EdgeCollider2D* edge = CreateObjectFromCode<EdgeCollider2D>();
    edge->SetUsedByComposite(true);
    edge->CheckConsistency();
    EXPECT_FALSE(edge->GetUsedByComposite());
    // This collider was created without a game object, so the test destroys it itself.
    DestroySingleObject(edge);
}

TEST_F(Collider2DBaseTest, MaterialsComeFromTheColliderThenTheSettingsThenTheDefaults)
{
    GameObject& go = MakeObject("box");
    TestBoxCollider2D& box = AddBox(go);
    ASSERT_EQ(1u, box.GetShapes().size());
    // With no material on the collider or in the settings, the built-in values apply: friction 0.4
    // and bounciness 0.
    EXPECT_EQ(0.4f, box.GetShapes()[0]->m_friction);
    EXPECT_EQ(0.0f, box.GetShapes()[0]->m_restitution);

    PhysicsMaterial2D* fallback = CreateObjectFromCode<PhysicsMaterial2D>();
    fallback->SetFriction(0.7f);
    fallback->SetBounciness(0.2f);
    m_Settings->SetDefaultMaterial(fallback);
    float friction = 0.0f, bounciness = 0.0f;
    box.GetMaterialValues(friction, bounciness);
    EXPECT_EQ(0.7f, friction);
    EXPECT_EQ(0.2f, bounciness);

    PhysicsMaterial2D* own = CreateObjectFromCode<PhysicsMaterial2D>();
    own->SetFriction(0.25f);
    own->SetBounciness(0.1f);
    // Saved to show that assigning a material changes friction and restitution on the existing
    // fixture without another CreateShapes call.
    const int made = box.createCalls;
    box.SetMaterial(own->GetInstanceID());
    EXPECT_EQ(made, box.createCalls) << "a material is written in place";
    EXPECT_EQ(0.25f, box.GetShapes()[0]->m_friction);
    EXPECT_EQ(0.1f, box.GetShapes()[0]->m_restitution);

    // A reference that no longer resolves counts as absent.
    DestroySingleObject(own);
    box.GetMaterialValues(friction, bounciness);
    EXPECT_EQ(0.7f, friction);
    // Neither reference is cleared by hand. With the collider's own material already gone,
    // destroying this one makes the settings' reference fail too, so friction drops from 0.7 to
    // the built-in 0.4.
    DestroySingleObject(fallback);
    box.GetMaterialValues(friction, bounciness);
    EXPECT_EQ(0.4f, friction);
    EXPECT_EQ(0.0f, bounciness);
}

TEST_F(Collider2DBaseTest, ARefreshMixesTouchingFixturesByRootOfProductsAndLargerBounce)
{
    // The ground body's collider against a box on a dynamic body made directly in the solver.
    GameObject& go = MakeObject("box");
    TestBoxCollider2D& box = AddBox(go);
    PhysicsMaterial2D* material = CreateObjectFromCode<PhysicsMaterial2D>();
    material->SetFriction(0.25f);
    material->SetBounciness(0.1f);
    box.SetMaterial(material->GetInstanceID());

    b2World* world = GetPhysicsManager2D().GetWorld();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    // The collider's box spans x from -0.5 to 0.5 and this one from -0.25 to 0.75, so they overlap
    // by 0.75 and must produce a contact.
    def.position = b2Vec2(0.25f, 0.0f);
    b2Body* other = world->CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.5f);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = 1.0f;
    fixture.friction = 1.0f;
    fixture.restitution = 0.7f;
    other->CreateFixture(&fixture);
    // A step of zero length is enough to create the contact, and no time passes in which the
    // dynamic body could move away.
    ASSERT_TRUE(GetPhysicsManager2D().Simulate(0.0f));
    ASSERT_EQ(1, world->GetContactCount());
    b2Contact* contact = world->GetContactList();
    // Mixing cannot yield -1 from these inputs, so any other value found later was written by the
    // refresh and is not left over from the step.
    contact->m_friction = -1.0f;
    contact->m_restitution = -1.0f;
    box.RefreshShapes();
    // Friction is sqrt(0.25 * 1.0) = 0.5, and restitution is the larger of 0.1 and 0.7, so 0.7.
    EXPECT_EQ(std::sqrt(0.25f * 1.0f), contact->m_friction);
    EXPECT_EQ(0.5f, contact->m_friction);
    EXPECT_EQ(0.7f, contact->m_restitution);
    // No component owns this body, so it is removed by hand. Its contact goes with it, and the
    // contact pointer must not be used afterwards.
    world->DestroyBody(other);
    DestroySingleObject(material);
}

TEST_F(Collider2DBaseTest, TwoCollidersOnAnObjectCountTwiceUntilBothLeave)
{
    GameObject& go = MakeObject("pair");
    TestBoxCollider2D& a = AddBox(go);
    // A second one joins the way loading adds it: attached, then awakened.
    TestBoxCollider2D& b = *CreateObjectFromCode<TestBoxCollider2D>();
    b.Reset();
    go.AddComponentInternal(&b);
    b.AwakeFromLoad(kAwakeFromLoadAfterClone);
    PhysicsManager2D& manager = GetPhysicsManager2D();
    // The manager counts by the game object's instance ID, so both colliders share one entry.
    // Disabling the first must lower it to 1 and leave the other's fixture in place.
    EXPECT_EQ(2, manager.GetColliderCount(go.GetInstanceID()));
    EXPECT_EQ(2, GroundFixtureCount());
    a.SetEnabled(false);
    EXPECT_EQ(1, manager.GetColliderCount(go.GetInstanceID()));
    b.SetEnabled(false);
    EXPECT_EQ(0, manager.GetColliderCount(go.GetInstanceID()));
    EXPECT_EQ(0, GroundFixtureCount());
}

TEST_F(Collider2DBaseTest, TheStoredFormIsDensityMaterialFlagsThenOffset)
{
    GameObject& go = MakeObject("box");
    TestBoxCollider2D& box = AddBox(go);
    box.SetDensity(2.5f);
    box.SetOffset(Vector2f(-1.0f, 0.5f));
    box.SetIsTrigger(true);
    WrittenData data;
    WriteObject(box, data);
    TypeTree tree(kMemTypeTree);
    BuildObjectTree(box, tree);
    const char* const names[] = {"m_Density", "m_Material", "m_IsTrigger", "m_UsedByEffector", "m_UsedByComposite", "m_Offset"};
    // Starts at the first expected field and steps through its siblings, so the loop checks order
    // as well as presence.
    TypeTreeIterator density = tree.Root().FindByPath("m_Density");
    ASSERT_FALSE(density.IsNull());
    TypeTreeIterator child = density;
    for (const char* name : names)
    {
        ASSERT_FALSE(child.IsNull()) << name;
        EXPECT_STREQ(name, child.Name());
        child = child.Next();
    }
    // Running out of siblings here proves that no further field follows the offset.
    EXPECT_TRUE(child.IsNull());
    EXPECT_NE(0u, tree.Root().FindByPath("m_UsedByComposite").GetNode()->m_MetaFlag & kTransferMetaFlag0x800000);

    GameObject& owner = MakeObject("copy");
    TestBoxCollider2D& read = AddBox(owner);
    // Behaviour (12 + 1 + 3), density 4, material 12, three flags and padding 4, offset 8.
    EXPECT_EQ(16u + 4u + 12u + 4u + 8u, data.Size());
    // The read must consume exactly the 44 bytes written; a different count would mean that
    // reading and writing disagree on the layout.
    EXPECT_EQ(data.Size(), ReadObject(read, data));
    // The stored owner reference is the source's; the copy stays on its own object.
    read.SetGameObjectInternal(&owner);
    EXPECT_EQ(2.5f, read.GetDensity());
    EXPECT_EQ(-1.0f, read.GetOffset().x);
    EXPECT_EQ(0.5f, read.GetOffset().y);
    EXPECT_TRUE(read.GetIsTrigger());
}
}

namespace
{
TEST_F(Collider2DBaseTest, SyncRebuildsAMovedColliderOnlyWhenItsPlacementChangedBeyondTheTolerance)
{
    GameObject& go = MakeObject("box");
    TestBoxCollider2D& box = AddBox(go);
    Transform& transform = *go.QueryComponent<Transform>();
    PhysicsManager2D& manager = GetPhysicsManager2D();
    // Counted after the box was added, so the first sync below shows that a fresh collider is not
    // seen as moved.
    const int made = box.createCalls;
    manager.SyncTransforms();
    EXPECT_EQ(made, box.createCalls) << "nothing moved";

    transform.SetLocalPosition(Vector3f(0.5f, 0.0f, 0.0f));
    manager.SyncTransforms();
    EXPECT_EQ(made + 1, box.createCalls);
    const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(box.GetShapes()[0]->GetShape());
    EXPECT_NEAR(0.5f, shape->m_centroid.x, 1e-6f) << "the box follows its transform";
    transform.SetLocalPosition(Vector3f(0.5f, 0.0f, 0.0f));
    manager.SyncTransforms();
    EXPECT_EQ(made + 1, box.createCalls) << "the same position again";

    // A scale change of 1e-6 moves no matrix element by more than 1e-5; 2e-5 does.
    transform.SetLocalScale(Vector3f(1.0f + 1e-6f, 1.0f, 1.0f));
    manager.SyncTransforms();
    EXPECT_EQ(made + 1, box.createCalls);
    // The step is large enough whether measured from scale 1 or from the ignored 1 + 1e-6: the
    // difference is 2e-5 or 1.9e-5, both above 1e-5. The test box ignores scale in its size, so
    // only the call count reveals the rebuild.
    transform.SetLocalScale(Vector3f(1.0f + 2e-5f, 1.0f, 1.0f));
    manager.SyncTransforms();
    EXPECT_EQ(made + 2, box.createCalls);

    // With automatic synchronisation off only an explicit sync rebuilds.
    m_Settings->m_AutoSyncTransforms = false;
    transform.SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    manager.AutoSyncTransforms();
    EXPECT_EQ(made + 2, box.createCalls);
    m_Settings->m_AutoSyncTransforms = true;
    // The transform has not changed since the skipped call. The rebuild now shows that a move made
    // while the option is off stays pending and is not lost.
    manager.AutoSyncTransforms();
    EXPECT_EQ(made + 3, box.createCalls);
}
}
