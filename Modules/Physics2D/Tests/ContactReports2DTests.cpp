/*
 * Checks how the 2D physics manager turns solver contacts into enter, stay and exit messages for
 * game objects. A recorder component on the test objects appends one string per message to a log
 * shared by the whole process, and the fixture takes that log after a step to compare it with the
 * expected lines. Colliders are placed through the scene, while a dynamic body made directly in
 * the solver stands in for the second collider and produces the contacts. Tests move that body,
 * step the world, then look at the log and at the manager's pair records. The log must be emptied
 * between steps, or older messages would mix with the ones under test.
 */
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Holds the log in a function-local static, so it is built on first use and lives until the
// process ends. Entries survive from one test to the next unless they are cleared, which SetUp and
// TakeLog do.
std::vector<std::string>& ContactReport2DLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}
}

// Logs every 2D contact message its game object receives: "object:message:other[:points]".
class ContactReport2DRecorder : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(ContactReport2DRecorder, Zolva::Component)
public:
    ContactReport2DRecorder(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass()
    {
        REGISTER_MESSAGE(ContactReport2DRecorder, kOnTriggerEnter2D, OnTriggerEnter, Collider2D);
        REGISTER_MESSAGE(ContactReport2DRecorder, kOnTriggerStay2D, OnTriggerStay, Collider2D);
        REGISTER_MESSAGE(ContactReport2DRecorder, kOnTriggerExit2D, OnTriggerExit, Collider2D);
        // The collision messages are registered with the Collision2D value type, yet LogCollision
        // reads the payload as a ContactPair2D. The registered type and the pointer type used in
        // the handler have to be kept in step by hand.
        REGISTER_MESSAGE_WITH_TYPE(ContactReport2DRecorder, kOnCollisionEnter2D, OnCollisionEnter, &ValueTypeRecord::Collision2D);
        REGISTER_MESSAGE_WITH_TYPE(ContactReport2DRecorder, kOnCollisionStay2D, OnCollisionStay, &ValueTypeRecord::Collision2D);
        REGISTER_MESSAGE_WITH_TYPE(ContactReport2DRecorder, kOnCollisionExit2D, OnCollisionExit, &ValueTypeRecord::Collision2D);
    }
    void OnTriggerEnter(MessageData& d) { LogTrigger("OnTriggerEnter2D", d); }
    void OnTriggerStay(MessageData& d) { LogTrigger("OnTriggerStay2D", d); }
    void OnTriggerExit(MessageData& d) { LogTrigger("OnTriggerExit2D", d); }
    // Logs first and calls Simulate second, so the Enter line is in the log whatever the nested
    // call does.
    void OnCollisionEnter(MessageData& d)
    {
        LogCollision("OnCollisionEnter2D", d);
        if (simulateOnEnter)
            simulateResult = GetPhysicsManager2D().Simulate(0.02f) ? 1 : 0;
    }
    void OnCollisionStay(MessageData& d) { LogCollision("OnCollisionStay2D", d); }
    void OnCollisionExit(MessageData& d) { LogCollision("OnCollisionExit2D", d); }

    bool simulateOnEnter = false;
    // Stays -1 until a nested Simulate has been tried; after that 0 means it returned false and 1
    // that it ran. A test can thus tell a refused call from a handler that was not reached.
    int simulateResult = -1;
    // Overwritten by each Enter, Stay or Exit collision message, so it shows the latest one. Read
    // it before another step if the Enter data is wanted.
    Collision2DData lastCollision;

private:
    // Writes for example "a:OnTriggerEnter2D:b" for a receiver named a; a missing collider gives
    // "null" as the last part instead of a crash.
    void LogTrigger(const char* message, MessageData& d)
    {
        const Collider2D* other = d.GetPointer<Collider2D>();
        ContactReport2DLog().push_back(std::string(GetGameObject()->GetName()) + ":" + message + ":" + (other != nullptr ? other->GetGameObject()->GetName() : "null"));
    }
    void LogCollision(const char* message, MessageData& d)
    {
        const ContactPair2D* record = d.GetPointer<ContactPair2D>();
        // The record is shared by both receivers, so it is first converted into the form seen by
        // this receiver. The result names the other collider by instance id, which is why a lookup
        // and a checked cast follow.
        CreateCollision2D(*record, lastCollision);
        const Object* other = Object::IDToPointer(lastCollision.collider);
        const Collider2D* otherCollider = dynamic_zolva_cast<Collider2D>(other);
        ContactReport2DLog().push_back(std::string(GetGameObject()->GetName()) + ":" + message + ":" +
                                       (otherCollider != nullptr ? otherCollider->GetGameObject()->GetName() : "null") + ":" +
                                       std::to_string(lastCollision.contactCount));
    }
};

ZOLVA_IMPLEMENT_CLASS(ContactReport2DRecorder, 930103, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(ContactReport2DRecorder, "Physics2D");

namespace
{
typedef std::vector<std::string> ContactLog2D;

// The fixtures of a collider sit on the ground body; the tests give the second collider a
// dynamic solver body of its own so that contacts form.
class ContactReports2DTest : public SceneFixture
{
protected:
    // The log is cleared here because it outlives the tests. Gravity is set to zero so that a body
    // moves just by the velocity or position a test gives it, and it is assigned after Reset so
    // that Reset cannot replace it. The settings are put in the manager context last, once they
    // are complete.
    void SetUp() override
    {
        SceneFixture::SetUp();
        ContactReport2DLog().clear();
        Physics2DSettings::InitializeClass();
        m_Settings = CreateObjectFromCode<Physics2DSettings>();
        m_Settings->Reset();
        m_Settings->m_Gravity = Vector2f(0.0f, 0.0f);
        m_Settings->AwakeFromLoad(kAwakeFromLoadDefault);
        SetManagerInContext(ManagerContext::kPhysics2DSettings, m_Settings);
    }
    // The order matters: the body's fixtures hold raw pointers to colliders, so the body goes
    // before the scene that owns those colliders. The context is cleared before the settings are
    // destroyed, so it does not keep a pointer to a dead object. A new empty world then leaves no
    // solver state to the next test.
    void TearDown() override
    {
        if (m_Body != nullptr && GetPhysicsManager2D().GetWorld() != nullptr)
            GetPhysicsManager2D().GetWorld()->DestroyBody(m_Body);
        m_Body = nullptr;
        SceneFixture::TearDown();
        ClearManagerContext();
        DestroySingleObject(m_Settings);
        GetPhysicsManager2D().CreateWorld(b2Vec2(0.0f, 0.0f));
    }
    // Makes a 2 by 2 box centred on the object and gives the object a recorder. Recorders are
    // stored in call order, so m_Recorders[0] belongs to the first box added. Tests place b at x =
    // 10, which keeps its own fixture away from a while the solver body acts for it.
    PolygonCollider2D& AddBox(const char* name, float x, float y)
    {
        GameObject& go = MakeObject(name);
        go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(x, y, 0));
        PolygonCollider2D& box = *static_cast<PolygonCollider2D*>(::AddComponent(go, TypeOf<PolygonCollider2D>()));
        const Vector2f square[4] = {Vector2f(-1, -1), Vector2f(1, -1), Vector2f(1, 1), Vector2f(-1, 1)};
        box.SetPath(0, square, 4);
        m_Recorders.push_back(static_cast<ContactReport2DRecorder*>(::AddComponent(go, TypeOf<ContactReport2DRecorder>())));
        return box;
    }
    // A dynamic solver body at (x, y) with count box fixtures that stand for collider.
    b2Fixture* AddBody(Collider2D& collider, float x, float y, int count = 1, bool sensor = false)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = b2Vec2(x, y);
        def.gravityScale = 0.0f;
        // The member is overwritten here, so a test has one such body at a time; an earlier one
        // must be destroyed before this is called again, because TearDown knows just the latest.
        m_Body = GetPhysicsManager2D().GetWorld()->CreateBody(&def);
        b2Fixture* first = nullptr;
        for (int i = 0; i < count; ++i)
        {
            b2PolygonShape box;
            // Half extents of 0.5 give a 1 by 1 box. Each further fixture is shifted by 0.001, so
            // 33 of them sit at offsets 0 to 0.032 and overlap the same target, with one contact
            // per fixture.
            box.SetAsBox(0.5f, 0.5f, b2Vec2(0.001f * (float)i, 0.0f), 0.0f);
            b2FixtureDef fixture;
            // The shape is a local of the loop body; this works because the solver clones the
            // shape when it creates the fixture.
            fixture.shape = &box;
            fixture.density = 1.0f;
            fixture.isSensor = sensor;
            // This pointer links a solver fixture to its collider. Through it, contacts of the
            // test body are reported as contacts of the given collider, although the collider's
            // own fixture is elsewhere.
            fixture.userData = &collider;
            b2Fixture* made = m_Body->CreateFixture(&fixture);
            if (first == nullptr)
                first = made;
        }
        return first;
    }
    // Teleports the body. Contacts with what it left or reached change at the next step, not in
    // this call.
    void MoveBody(float x, float y) { m_Body->SetTransform(b2Vec2(x, y), 0.0f); }
    bool Step() { return GetPhysicsManager2D().Simulate(0.02f); }
    // Copies the log and then empties it, so a call returns just the messages since the previous
    // one. Calling it without using the result discards them.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log = ContactReport2DLog();
        ContactReport2DLog().clear();
        return log;
    }
    // The pair's first collider (the lower instance id) is told first.
    static ContactLog2D Both(const Collider2D& a, const Collider2D& b, const std::string& message, const std::string& suffix = "")
    {
        // Builds the two expected lines in sending order. With ids a = 4 and b = 6 the result is
        // "a:message:b", "b:message:a"; with a = 8 and b = 6 the b line comes first. Tests
        // therefore need not assume which object got the lower id.
        const Collider2D& first = a.GetInstanceID() < b.GetInstanceID() ? a : b;
        const Collider2D& second = &first == &a ? b : a;
        const std::string f = first.GetGameObject()->GetName(), s = second.GetGameObject()->GetName();
        return ContactLog2D{f + ":" + message + ":" + s + suffix, s + ":" + message + ":" + f + suffix};
    }
    Physics2DSettings* m_Settings = nullptr;
    // Owned by the solver world, not by the fixture. Set it to null after destroying the body,
    // since TearDown destroys whatever it still points to.
    b2Body* m_Body = nullptr;
    // Plain pointers to components owned by their game objects; they dangle once those objects are
    // destroyed, so the list has to be cleared then.
    std::vector<ContactReport2DRecorder*> m_Recorders;
};

// Only a is marked as a trigger, and the body's fixture is a normal one, which shows that one
// trigger in the pair is enough. After the first step the record is already in the staying state,
// because the Enter has been reported by then.
TEST_F(ContactReports2DTest, TriggersEnterOnceAreNotStayedWithoutBodiesAndExitOnce)
{
    PolygonCollider2D& a = AddBox("a", 0, 0);
    PolygonCollider2D& b = AddBox("b", 10, 0);
    a.SetIsTrigger(true);
    AddBody(b, 0, 0);
    ASSERT_TRUE(Step());
    // One message per object: the pair's two game objects, each with the other collider.
    EXPECT_EQ(Both(a, b, "OnTriggerEnter2D"), TakeLog());
    ASSERT_NE(nullptr, GetPhysicsManager2D().FindContactPair(&a, &b));
    EXPECT_EQ(kContactPairStaying, GetPhysicsManager2D().FindContactPair(&b, &a)->state);
    EXPECT_TRUE(GetPhysicsManager2D().FindContactPair(&a, &b)->trigger);
    ASSERT_TRUE(Step());
    ASSERT_TRUE(Step());
    EXPECT_EQ(ContactLog2D{}, TakeLog()) << "a stay between colliders without rigid bodies is not reported";
    // At x = 20 the body spans 19.5 to 20.5, clear of a at the origin and of b's own box, which
    // ends at 11.
    MoveBody(20, 0);
    ASSERT_TRUE(Step());
    EXPECT_EQ(Both(a, b, "OnTriggerExit2D"), TakeLog());
    EXPECT_EQ(0u, GetPhysicsManager2D().GetContactPairCount());
    ASSERT_TRUE(Step());
    EXPECT_EQ(ContactLog2D{}, TakeLog());
}

TEST_F(ContactReports2DTest, ACollisionBegunAndEndedBeforeAReportSendsEnterWithPointsThenExit)
{
    PolygonCollider2D& a = AddBox("a", 0, 0);
    PolygonCollider2D& b = AddBox("b", 10, 0);
    AddBody(b, 0, 1.4f);
    b2World& world = *GetPhysicsManager2D().GetWorld();
    // Steps the solver directly instead of through Simulate, so contacts are recorded in the pair
    // but nothing is reported yet. The body at y = 1.4 reaches down to 0.9 and overlaps the top of
    // a, at 1, by 0.1.
    world.Step(0.02f, 8, 3);
    ContactPair2D* pair = GetPhysicsManager2D().FindContactPair(&a, &b);
    ASSERT_NE(nullptr, pair);
    EXPECT_EQ(kContactPairEntered, pair->state);
    EXPECT_EQ(1, pair->slotCount);
    MoveBody(30, 0);
    world.Step(0.02f, 8, 3);
    // The contact began and ended with no report between, so the state has to remember both.
    // contactCount follows the live contacts and falls to 0, whereas slotCount stays 1.
    EXPECT_EQ(kContactPairEnteredAndExited, pair->state);
    EXPECT_EQ(0, pair->contactCount);
    EXPECT_EQ(1, pair->slotCount) << "the slot's data is kept for the Enter message";

    // This single report delivers the whole history: Enter to both objects, then Exit to both,
    // after which the pair is gone. The Exit lines end in ":0" because no contact is left to give
    // points.
    GetPhysicsManager2D().ReportContacts(nullptr, true);
    const ContactLog2D log = TakeLog();
    ASSERT_EQ(4u, log.size());
    const ContactLog2D enter = Both(a, b, "OnCollisionEnter2D", ":2");
    EXPECT_EQ(enter[0], log[0]) << "the Enter carries the contact's 2 points";
    EXPECT_EQ(enter[1], log[1]);
    const ContactLog2D exit = Both(a, b, "OnCollisionExit2D", ":0");
    EXPECT_EQ(exit[0], log[2]);
    EXPECT_EQ(exit[1], log[3]);
    EXPECT_EQ(0u, GetPhysicsManager2D().GetContactPairCount());
}

TEST_F(ContactReports2DTest, TheCollisionArgumentIsSeenFromItsReceiver)
{
    PolygonCollider2D& a = AddBox("a", 0, 0);
    PolygonCollider2D& b = AddBox("b", 10, 0);
    // b's body sits above a's box, overlapping it by 0.1, and moves down.
    AddBody(b, 0, 1.4f);
    // The downward speed gives the contact a relative velocity to compare; with a body at rest the
    // sign checks below would just compare zeros.
    m_Body->SetLinearVelocity(b2Vec2(0.0f, -1.0f));
    ASSERT_TRUE(Step());
    ASSERT_EQ(2u, ContactReport2DLog().size());
    ContactReport2DRecorder& ra = *m_Recorders[0];
    ContactReport2DRecorder& rb = *m_Recorders[1];
    // A receiver's argument names the other collider first, then its own.
    EXPECT_EQ(b.GetInstanceID(), ra.lastCollision.collider);
    EXPECT_EQ(a.GetInstanceID(), ra.lastCollision.otherCollider);
    EXPECT_EQ(a.GetInstanceID(), rb.lastCollision.collider);
    EXPECT_EQ(b.GetInstanceID(), rb.lastCollision.otherCollider);
    ASSERT_EQ(2, ra.lastCollision.contactCount);
    ASSERT_EQ(2, rb.lastCollision.contactCount);
    EXPECT_EQ(1, ra.lastCollision.enabled);
    // Normals and relative velocities are opposite for the two receivers.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FLOAT_EQ(-ra.lastCollision.contacts[i].normal.y, rb.lastCollision.contacts[i].normal.y);
        EXPECT_FLOAT_EQ(-ra.lastCollision.contacts[i].relativeVelocity.y, rb.lastCollision.contacts[i].relativeVelocity.y);
        EXPECT_FLOAT_EQ(ra.lastCollision.contacts[i].point.x, rb.lastCollision.contacts[i].point.x);
    }
    EXPECT_FLOAT_EQ(ra.lastCollision.relativeVelocity.y, ra.lastCollision.contacts[0].relativeVelocity.y);
    // Whichever collider is first, the recorded normal points from the second toward the first.
    const ContactPair2D* pair = GetPhysicsManager2D().FindContactPair(&a, &b);
    ASSERT_NE(nullptr, pair);
    // With a first, the normal runs from b down to a, so y is -1; with b first it runs from a up
    // to b, so y is 1. The ids decide which case applies.
    const float towardFirst = pair->first == &a ? -1.0f : 1.0f;  // a is below b
    EXPECT_FLOAT_EQ(towardFirst, pair->slots[0].normal.y);
}

// The recorder of a calls Simulate while the outer step is still sending messages. The nested call
// returns false, the outer step still succeeds, and both state flags are down again afterwards, so
// later steps are not blocked.
TEST_F(ContactReports2DTest, SimulateFromInsideACollisionMessageIsRefused)
{
    AddBox("a", 0, 0);
    PolygonCollider2D& b = AddBox("b", 10, 0);
    AddBody(b, 0, 1.4f);
    m_Recorders[0]->simulateOnEnter = true;
    LogCapture log;
    log.Expect(kLogTypeWarning,
               "Physics2D.Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run.");
    ASSERT_TRUE(Step());
    log.Verify();
    EXPECT_EQ(0, m_Recorders[0]->simulateResult);
    EXPECT_FALSE(GetPhysicsManager2D().IsInCallbacks());
    EXPECT_FALSE(GetPhysicsManager2D().IsInSimulation());
}

TEST_F(ContactReports2DTest, DisablingReportsTheExitAtOnceOnlyWithCallbacksOnDisable)
{
    for (bool callbacksOnDisable : {true, false})
    {
        // Set at the start of each round, since it must be in force when the collider is disabled
        // further down. The first round expects the Exit inside SetEnabled, the second at the
        // following step.
        m_Settings->m_CallbacksOnDisable = callbacksOnDisable;
        PolygonCollider2D& a = AddBox("a", 0, 0);
        PolygonCollider2D& b = AddBox("b", 10, 0);
        a.SetIsTrigger(true);
        AddBody(b, 0, 0);
        ASSERT_TRUE(Step());
        // Drops the Enter messages, so that what is read next comes from the disable alone.
        TakeLog();
        a.SetEnabled(false);
        if (callbacksOnDisable)
        {
            EXPECT_EQ(Both(a, b, "OnTriggerExit2D"), TakeLog()) << "during the disable";
            EXPECT_EQ(0u, GetPhysicsManager2D().GetContactPairCount());
        }
        else
        {
            EXPECT_EQ(ContactLog2D{}, TakeLog()) << "left to the next step";
            EXPECT_EQ(1u, GetPhysicsManager2D().GetContactPairCount());
            ASSERT_TRUE(Step());
            EXPECT_EQ(Both(a, b, "OnTriggerExit2D"), TakeLog());
        }
        // Each round cleans up after itself so that the next starts without a pair. The body is
        // destroyed before the colliders its fixtures point to, and the member is set to null so
        // that TearDown does not destroy it twice.
        GetPhysicsManager2D().GetWorld()->DestroyBody(m_Body);
        m_Body = nullptr;
        DestroyAll();
        m_Recorders.clear();
        EXPECT_EQ(0u, GetPhysicsManager2D().GetContactPairCount());
    }
}

TEST_F(ContactReports2DTest, RebuildingInPlaceKeepsThePairAndDeactivationDropsItSilently)
{
    PolygonCollider2D& a = AddBox("a", 0, 0);
    PolygonCollider2D& b = AddBox("b", 10, 0);
    AddBody(b, 0, 1.4f);
    ASSERT_TRUE(Step());
    EXPECT_EQ(2u, TakeLog().size());
    // The new offset rebuilds the fixture of a, which ends the solver contact. The box moves by
    // just 0.05 and still overlaps the body, so the contact returns at the next step; until then
    // the record carries the reset mark.
    a.SetOffset(Vector2f(0.05f, 0.0f));
    ContactPair2D* pair = GetPhysicsManager2D().FindContactPair(&a, &b);
    ASSERT_NE(nullptr, pair) << "the rebuild keeps the pair";
    EXPECT_TRUE(pair->reset);
    EXPECT_EQ(kContactPairStaying, pair->state);
    ASSERT_TRUE(Step());
    EXPECT_EQ(ContactLog2D{}, TakeLog()) << "no Exit and Enter when the contacts come back";
    pair = GetPhysicsManager2D().FindContactPair(&a, &b);
    ASSERT_NE(nullptr, pair);
    EXPECT_FALSE(pair->reset);
    EXPECT_EQ(1, pair->contactCount);

    // Unlike the disable with callbacks on, deactivation removes the record at once and sends no
    // Exit, neither now nor at the next step.
    a.GetGameObject()->Deactivate(0);
    EXPECT_EQ(nullptr, GetPhysicsManager2D().FindContactPair(&a, &b));
    ASSERT_TRUE(Step());
    EXPECT_EQ(ContactLog2D{}, TakeLog()) << "deactivation removes the pair without messages";
}

TEST_F(ContactReports2DTest, APairRecordsAtMost32ContactsAndTheUnrecordedOnesEndSilently)
{
    PolygonCollider2D& a = AddBox("a", 0, 0);
    PolygonCollider2D& b = AddBox("b", 10, 0);
    AddBody(b, 0, 0.5f, 33);
    ASSERT_TRUE(Step());
    ContactPair2D* pair = GetPhysicsManager2D().FindContactPair(&a, &b);
    ASSERT_NE(nullptr, pair);
    EXPECT_EQ(32, pair->slotCount);
    EXPECT_EQ(32, pair->contactCount);
    int unrecorded = 0;
    b2Fixture* unrecordedFixture = nullptr;
    // Walks the solver's own contact list, because the pair holds no trace of a contact that did
    // not fit. Such a contact is marked through its report index.
    for (b2Contact* c = GetPhysicsManager2D().GetWorld()->GetContactList(); c != nullptr; c = c->GetNext())
        if (c->m_reportIndex == kContactNotRecorded)
        {
            ++unrecorded;
            // Which fixture is A and which is B is not fixed, so the one on the test body is
            // picked by its body.
            unrecordedFixture = c->GetFixtureA()->GetBody() == m_Body ? c->GetFixtureA() : c->GetFixtureB();
        }
    EXPECT_EQ(1, unrecorded);
    ASSERT_NE(nullptr, unrecordedFixture);
    // Destroying a fixture also ends its contacts. The end of the unrecorded one must leave both
    // counters at 32; lowering them would make the pair look finished too early.
    m_Body->DestroyFixture(unrecordedFixture);
    EXPECT_EQ(32, pair->contactCount) << "the 33rd contact's end changes nothing";
    EXPECT_EQ(32, pair->slotCount);
    const ContactLog2D log = TakeLog();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(Both(a, b, "OnCollisionEnter2D", ":64"), log) << "32 contacts of 2 points";
}

// Asks the filter directly, without stepping, so each rule is seen alone. Every rule is switched
// back before the next is tried; otherwise an earlier refusal would hide the later result.
TEST_F(ContactReports2DTest, TheFilterHonoursIgnoredPairsLayersAndDisabledColliders)
{
    PolygonCollider2D& a = AddBox("a", 0, 0);
    PolygonCollider2D& b = AddBox("b", 10, 0);
    b2Fixture* fixture = AddBody(b, 0, 0);
    b2Fixture* groundFixture = a.GetShapes()[0];
    PhysicsManager2D::WorldContactFilter2D filter;
    EXPECT_TRUE(filter.ShouldCollide(groundFixture, fixture));

    GetPhysicsManager2D().IgnoreCollision(&a, &b, true);
    EXPECT_FALSE(filter.ShouldCollide(groundFixture, fixture));
    GetPhysicsManager2D().IgnoreCollision(&a, &b, false);

    a.GetGameObject()->SetLayer(3);
    b.GetGameObject()->SetLayer(5);
    m_Settings->IgnoreLayerCollision(3, 5, true);
    EXPECT_FALSE(filter.ShouldCollide(groundFixture, fixture));
    EXPECT_FALSE(filter.ShouldCollide(fixture, groundFixture));
    m_Settings->IgnoreLayerCollision(3, 5, false);
    EXPECT_TRUE(filter.ShouldCollide(groundFixture, fixture));

    // The solver body belongs to the test, so its fixture survives the disable. The refusal
    // therefore has to come from the state of the collider behind the fixture.
    b.SetEnabled(false);
    EXPECT_FALSE(filter.ShouldCollide(groundFixture, fixture));
    b.SetEnabled(true);

    // Two static fixtures touch only when one is a sensor.
    PolygonCollider2D& c = AddBox("c", 0, 0);
    EXPECT_FALSE(filter.ShouldCollide(groundFixture, c.GetShapes()[0]));
    c.SetIsTrigger(true);
    EXPECT_TRUE(filter.ShouldCollide(groundFixture, c.GetShapes()[0]));
    // Passing the filter is not enough: a and c both have their fixtures on the ground body, and
    // the solver makes no contact within one body.
    ASSERT_TRUE(Step());
    EXPECT_EQ(nullptr, GetPhysicsManager2D().FindContactPair(&a, &c)) << "fixtures of one body never make a contact";
}

TEST(ContactPairPool2DTest, RecordsComeFromBlocksOf255AndAreReused)
{
    ContactPairPool2D pool;
    std::vector<ContactPair2D*> records;
    for (int i = 0; i < 255; ++i)
        records.push_back(pool.Allocate());
    EXPECT_EQ(1u, pool.GetBlockCount());
    ContactPair2D* extra = pool.Allocate();
    EXPECT_EQ(2u, pool.GetBlockCount()) << "the 256th record needs a second block";
    // At this point the second block has handed out just one record, yet the freed one is returned
    // next. Reuse thus comes before untouched space, which keeps the block count at 2.
    ContactPair2D* freed = records[100];
    pool.Free(freed);
    EXPECT_EQ(freed, pool.Allocate()) << "a freed record is handed out again";
    EXPECT_EQ(2u, pool.GetBlockCount());
    // A new record starts as entered and with no slots, so the first contact of a pair needs no
    // separate set-up of the state.
    EXPECT_EQ(kContactPairEntered, extra->state);
    EXPECT_EQ(0, extra->slotCount);
}
}
