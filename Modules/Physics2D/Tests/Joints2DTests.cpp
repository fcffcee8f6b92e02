// The manager's joint and step-callback lists: what a step does with them. No joint component is
// registered in the program, so the tests make their own: a component that is its own joint
// record, over a real solver joint or over a joint of the test's whose reaction it sets.

#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"
#include "Modules/Physics2D/Tests/Physics2DSceneFixture.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
std::vector<std::string>& Joint2DLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// A joint whose reaction the test sets: impulse times inv_dt, as the solver's joints give it. It
// stays out of the world.
class FixedReactionJoint2D : public b2Joint
{
public:
    FixedReactionJoint2D() : b2Joint(&s_Def) {}
    b2Vec2 GetAnchorA() const override { return b2Vec2(0.0f, 0.0f); }
    b2Vec2 GetAnchorB() const override { return b2Vec2(0.0f, 0.0f); }
    b2Vec2 GetReactionForce(float inv_dt) const override { return inv_dt * impulse; }
    float GetReactionTorque(float inv_dt) const override { return inv_dt * angularImpulse; }
    void InitVelocityConstraints(const b2SolverData&) override {}
    void SolveVelocityConstraints(const b2SolverData&) override {}
    bool SolvePositionConstraints(const b2SolverData&) override { return true; }
    int32 GetRecordSize() const override { return (int32)sizeof(FixedReactionJoint2D); }

    b2Vec2 impulse = b2Vec2(0.0f, 0.0f);
    float angularImpulse = 0.0f;

private:
    static b2JointDef s_Def;
};
b2JointDef FixedReactionJoint2D::s_Def;
}

// A joint component of the tests: files itself with the manager and, when it goes, destroys the
// solver joint it was given (unless that joint is the test's own).
class TestJoint2D : public Zolva::Component, public JointState2D
{
    ZOLVA_DECLARE_CLASS(TestJoint2D, Zolva::Component)
public:
    TestJoint2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    ~TestJoint2D() override
    {
        Joint2DLog().push_back("destroyed " + name);
        b2World* world = GetPhysicsManager2D().GetWorld();
        if (ownsSolverJoint && joint != nullptr && world != nullptr)
            world->DestroyJoint(joint);
    }
    Zolva::Component* GetJointComponent() override { return this; }

    std::string name;
    bool ownsSolverJoint = false;
};

ZOLVA_IMPLEMENT_CLASS(TestJoint2D, 930120, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(TestJoint2D, "Physics2D");

// Logs "OnJointBreak2D" with the joint it names and whether objects could be destroyed at once.
class JointBreakRecorder2D : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(JointBreakRecorder2D, Zolva::Component)
public:
    JointBreakRecorder2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass()
    {
        REGISTER_MESSAGE_WITH_TYPE(JointBreakRecorder2D, kOnJointBreak2D, OnJointBreak, &UnregisteredTypeRecord::Joint2D);
    }
    void OnJointBreak(MessageData& data)
    {
        TestJoint2D* joint = static_cast<TestJoint2D*>(data.GetPointer<Zolva::Component>());
        const bool immediateForbidden = (GetObjectCreationMode() & kObjectCreationModeForbidImmediateDestroy) != 0;
        Joint2DLog().push_back(std::string("break ") + joint->name + (immediateForbidden ? " (callback mode)" : " (normal mode)"));
        if (lowerOtherBreakForce != nullptr)
            lowerOtherBreakForce->breakForce = 0.0f;
    }
    TestJoint2D* lowerOtherBreakForce = nullptr;
};

ZOLVA_IMPLEMENT_CLASS(JointBreakRecorder2D, 930121, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(JointBreakRecorder2D, "Physics2D");

namespace
{
// Counts its calls and the step lengths it was given; may take itself off the list.
class CountingStepCallback2D : public StepCallback2D
{
public:
    void OnPhysicsStep(float step) override
    {
        steps.push_back(step);
        if (leaveOnCall)
            GetPhysicsManager2D().RemoveStepCallback(*this);
    }
    std::vector<float> steps;
    bool leaveOnCall = false;
};

class Joints2DTest : public Physics2DSceneFixture
{
protected:
    void SetUp() override
    {
        Physics2DSceneFixture::SetUp();
        Joint2DLog().clear();
        // A collider on the ground body: the world is not empty, so steps run.
        AddSquareCollider("ground", 0.0f, -50.0f);
    }
    void TearDown() override
    {
        for (FixedReactionJoint2D* joint : m_FixedJoints)
            delete joint;
        m_FixedJoints.clear();
        Physics2DSceneFixture::TearDown();
    }
    // A joint component on a new object with a recorder, over a joint of the test's.
    TestJoint2D& AddFixedJoint(const char* name, b2Vec2 impulse, float angularImpulse, float breakForce, float breakTorque)
    {
        GameObject& go = MakeObject(name);
        ::AddComponent(go, TypeOf<JointBreakRecorder2D>());
        TestJoint2D& joint = *static_cast<TestJoint2D*>(::AddComponent(go, TypeOf<TestJoint2D>()));
        joint.name = name;
        FixedReactionJoint2D* solverJoint = new FixedReactionJoint2D();
        solverJoint->impulse = impulse;
        solverJoint->angularImpulse = angularImpulse;
        m_FixedJoints.push_back(solverJoint);
        joint.joint = solverJoint;
        joint.breakForce = breakForce;
        joint.breakTorque = breakTorque;
        GetPhysicsManager2D().AddJoint(joint);
        return joint;
    }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log = Joint2DLog();
        Joint2DLog().clear();
        return log;
    }
    std::vector<FixedReactionJoint2D*> m_FixedJoints;
};

// A step of 1/64 s: inv_dt is exactly 64, so the reactions below are exact.
const float kJointTestStep = 1.0f / 64.0f;
const float kUnbreakable = std::numeric_limits<float>::infinity();
}

// Each limit exactly at the reaction (holds) and one float past it (breaks); the torque is compared
// signed; an infinite value never breaks.
TEST_F(Joints2DTest, AJointBreaksOnlyPastAFiniteLimitWithTheTorqueTakenSigned)
{
    struct BreakCase
    {
        const char* name;
        b2Vec2 impulse;     // times 64: the reaction force
        float angularImpulse;
        float breakForce, breakTorque;
        bool breaks;
    };
    const float five = 5.0f, two = 2.0f;
    const BreakCase cases[] = {
        {"force at its limit", b2Vec2(3.0f / 64.0f, 4.0f / 64.0f), 0.0f, five, kUnbreakable, false},
        {"force past its limit", b2Vec2(3.0f / 64.0f, 4.0f / 64.0f), 0.0f, std::nextafter(five, 0.0f), kUnbreakable, true},
        {"infinite force limit", b2Vec2(1e30f, 1e30f), 0.0f, kUnbreakable, kUnbreakable, false},
        {"torque at its limit", b2Vec2(0.0f, 0.0f), 2.0f / 64.0f, kUnbreakable, two, false},
        {"torque past its limit", b2Vec2(0.0f, 0.0f), 2.0f / 64.0f, kUnbreakable, std::nextafter(two, 0.0f), true},
        {"negative torque", b2Vec2(0.0f, 0.0f), -3.0f / 64.0f, kUnbreakable, two, false},
        {"negative torque past a negative limit", b2Vec2(0.0f, 0.0f), -3.0f / 64.0f, kUnbreakable, -4.0f, true},
        {"torque past its limit, force within", b2Vec2(3.0f / 64.0f, 4.0f / 64.0f), 2.0f / 64.0f, five, 1.0f, true},
    };
    for (const BreakCase& c : cases)
    {
        Joint2DLog().clear();
        TestJoint2D& joint = AddFixedJoint(c.name, c.impulse, c.angularImpulse, c.breakForce, c.breakTorque);
        const InstanceID id = joint.GetInstanceID();
        EXPECT_EQ(c.breaks, PhysicsManager2D::JointBreaks(joint, kJointTestStep)) << c.name;
        ASSERT_TRUE(GetPhysicsManager2D().Simulate(kJointTestStep));
        if (c.breaks)
        {
            EXPECT_EQ((std::vector<std::string>{std::string("break ") + c.name + " (callback mode)", std::string("destroyed ") + c.name}), TakeLog()) << c.name;
            EXPECT_EQ(nullptr, Object::IDToPointer(id)) << c.name;
        }
        else
        {
            EXPECT_EQ(std::vector<std::string>{}, TakeLog()) << c.name;
            EXPECT_EQ(&joint, Object::IDToPointer(id)) << c.name;
            GetPhysicsManager2D().RemoveJoint(joint);
        }
    }
    EXPECT_TRUE(GetPhysicsManager2D().GetJointList().IsEmpty());
}

// Below 1e-4 s, and without a solver joint, the reactions count as zero: a limit of 0 then holds.
TEST_F(Joints2DTest, AStepBelowATenThousandthOfASecondOrNoSolverJointMeansNoReaction)
{
    const float atLimit = 1e-4f;
    const float below = std::nextafter(atLimit, 0.0f);
    TestJoint2D& joint = AddFixedJoint("j", b2Vec2(1e-9f, 0.0f), 1e-9f, 0.0f, 0.0f);
    EXPECT_FALSE(PhysicsManager2D::JointBreaks(joint, below));
    EXPECT_TRUE(PhysicsManager2D::JointBreaks(joint, atLimit));
    joint.breakForce = kUnbreakable;
    EXPECT_TRUE(PhysicsManager2D::JointBreaks(joint, atLimit)) << "the torque alone";
    b2Joint* solverJoint = joint.joint;
    joint.joint = nullptr;
    EXPECT_FALSE(PhysicsManager2D::JointBreaks(joint, atLimit));
    joint.joint = solverJoint;
    joint.breakForce = 0.0f;
    ASSERT_TRUE(GetPhysicsManager2D().Simulate(below));
    EXPECT_EQ(std::vector<std::string>{}, TakeLog());
    ASSERT_TRUE(GetPhysicsManager2D().Simulate(atLimit));
    EXPECT_EQ((std::vector<std::string>{"break j (callback mode)", "destroyed j"}), TakeLog());
}

// Joints are tested in list order, each after the messages of those before it: a receiver that
// lowers a later joint's limit breaks it in the same step. A destroyed joint leaves the list.
TEST_F(Joints2DTest, JointsAreTestedInOrderAfterTheMessagesOfThoseBefore)
{
    TestJoint2D& first = AddFixedJoint("first", b2Vec2(1.0f, 0.0f), 0.0f, 1.0f, kUnbreakable);
    TestJoint2D& second = AddFixedJoint("second", b2Vec2(1.0f, 0.0f), 0.0f, 1000.0f, kUnbreakable);
    first.GetGameObject()->QueryComponent<JointBreakRecorder2D>()->lowerOtherBreakForce = &second;
    ASSERT_TRUE(GetPhysicsManager2D().Simulate(kJointTestStep));
    EXPECT_EQ((std::vector<std::string>{"break first (callback mode)", "destroyed first", "break second (callback mode)", "destroyed second"}), TakeLog());
    EXPECT_TRUE(GetPhysicsManager2D().GetJointList().IsEmpty());
}

// A real pin holding a body against gravity breaks once its limit is below the weight it carries.
TEST_F(Joints2DTest, APinCarryingABodyBreaksWhenItsLimitIsBelowTheWeight)
{
    m_Settings->m_Gravity = Vector2f(0.0f, -10.0f);
    m_Settings->AwakeFromLoad(kAwakeFromLoadDefault);
    b2World& world = *GetPhysicsManager2D().GetWorld();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = b2Vec2(0.0f, 0.0f);
    def.allowSleep = false;
    b2Body* body = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = 1.0f;
    body->CreateFixture(&fixture);
    const float weight = body->GetMass() * 10.0f;
    b2RevoluteJointDef pin;
    pin.Initialize(GetPhysicsManager2D().GetGroundBody(), body, b2Vec2(0.0f, 0.0f));

    for (float limit : {1.05f * weight, 0.95f * weight})
    {
        GameObject& go = MakeObject("pin");
        ::AddComponent(go, TypeOf<JointBreakRecorder2D>());
        TestJoint2D& joint = *static_cast<TestJoint2D*>(::AddComponent(go, TypeOf<TestJoint2D>()));
        joint.name = "pin";
        joint.ownsSolverJoint = true;
        joint.joint = world.CreateJoint(&pin);
        joint.breakForce = limit;
        GetPhysicsManager2D().AddJoint(joint);
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(GetPhysicsManager2D().Simulate(0.02f));
        if (limit > weight)
        {
            EXPECT_EQ(std::vector<std::string>{}, TakeLog());
            EXPECT_NEAR(weight, joint.joint->GetReactionForce(50.0f).Length(), 0.01f * weight);
            DestroyObjectHighLevel(&joint);
            EXPECT_EQ(0, world.GetJointCount());
            body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
            body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
            TakeLog();
        }
        else
        {
            EXPECT_EQ((std::vector<std::string>{"break pin (callback mode)", "destroyed pin"}), TakeLog());
            EXPECT_EQ(0, world.GetJointCount()) << "the component took its solver joint with it";
        }
    }
    world.DestroyBody(body);
}

// Step callbacks get the step length after the step, in order, while their solver link is set;
// one that leaves the list during its call does not stop the others.
TEST_F(Joints2DTest, StepCallbacksRunInOrderOnlyWithASolverLink)
{
    CountingStepCallback2D linked, unlinked, leaving, last;
    int solverObject = 0;
    linked.solverLink = leaving.solverLink = last.solverLink = &solverObject;
    leaving.leaveOnCall = true;
    PhysicsManager2D& manager = GetPhysicsManager2D();
    manager.AddStepCallback(linked);
    manager.AddStepCallback(unlinked);
    manager.AddStepCallback(leaving);
    manager.AddStepCallback(last);
    ASSERT_TRUE(manager.Simulate(0.02f));
    ASSERT_TRUE(manager.Simulate(0.01f));
    EXPECT_EQ((std::vector<float>{0.02f, 0.01f}), linked.steps);
    EXPECT_EQ(std::vector<float>{}, unlinked.steps);
    EXPECT_EQ(std::vector<float>{0.02f}, leaving.steps);
    EXPECT_EQ((std::vector<float>{0.02f, 0.01f}), last.steps);
    // Refused steps call nothing.
    {
        LogCapture log;
        log.Expect(kLogTypeWarning, "Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.");
        EXPECT_FALSE(manager.Simulate(-1.0f));
    }
    EXPECT_EQ(2u, linked.steps.size());
    manager.RemoveStepCallback(linked);
    manager.RemoveStepCallback(unlinked);
    manager.RemoveStepCallback(last);
}
