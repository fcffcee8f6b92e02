/*
 * Drives the 2D physics manager with hand-built body records and checks how poses travel between
 * transforms and solver bodies, in both directions. A record joins through AddBody, which files it
 * by transform depth. Simulate then steps the solver and writes poses back to the transforms,
 * SyncTransforms carries transform changes to the solver, and Interpolate writes poses for frame
 * times around a step. Many tests first set the transform and the solver body to different values,
 * so that the value found afterwards tells which side was copied. The records belong to the
 * fixture, so they have to leave the manager before they are destroyed.
 */
#include "Modules/Physics2D/Tests/Physics2DSceneFixture.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Owns the body records and a time manager on top of the scene fixture. Having its own time
// manager lets a test choose the fixed time and the frame time directly, which decides how far
// Interpolate blends.
class PhysicsBodies2DTest : public Physics2DSceneFixture
{
protected:
    void SetUp() override
    {
        // Transform changes are collected by jobs.
        EnsureJobSystemForSceneTests();
        Physics2DSceneFixture::SetUp();
        // Created by hand and put in the context, so the fixed and frame times set through m_Time
        // are the ones the manager reads in Interpolate. The pointer is raw, and TearDown destroys
        // the object.
        m_Time = static_cast<TimeManager*>(Object::CreateObjectOfType(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    // Undoes SetUp in an order that matters: the records leave the manager while both still exist,
    // then the scene goes, then the time manager. The loop also reaches bodies that a test has
    // already removed, so RemoveBody has to accept a second call for the same record.
    void TearDown() override
    {
        for (auto& body : m_Bodies)
            GetPhysicsManager2D().RemoveBody(*body);
        // The depth lists hand out references to these very records, so freeing them before the
        // loop above would leave the manager's lists pointing at freed memory.
        m_Bodies.clear();
        Physics2DSceneFixture::TearDown();
        DestroySingleObject(m_Time);
    }
    // A body record following the transform, with a solver body of the given type at (x, y) that
    // feels no gravity.
    RigidbodyState2D& MakeBody(Transform& transform, b2BodyType solverType = b2_dynamicBody, float x = 0.0f, float y = 0.0f, bool awake = true)
    {
        // Each record has its own allocation, so its address survives growth of the vector. The
        // returned reference, the solver body's userData and the manager's lists all rely on that
        // address.
        m_Bodies.push_back(std::make_unique<RigidbodyState2D>());
        RigidbodyState2D& state = *m_Bodies.back();
        state.transform = &transform;
        // The record keeps its own body type beside the solver's, and both start out in agreement.
        // A solver type that is neither static nor kinematic becomes dynamic.
        state.bodyType = solverType == b2_staticBody ? RigidbodyState2D::kStatic : solverType == b2_kinematicBody ? RigidbodyState2D::kKinematic : RigidbodyState2D::kDynamic;
        b2BodyDef def;
        def.type = solverType;
        // The solver position comes from the arguments and not from the transform. A test that
        // wants the two to agree has to pass matching numbers, and one that wants to detect a
        // write passes different ones.
        def.position = b2Vec2(x, y);
        // Without gravity a free body moves by velocity times step alone: 50 units per second over
        // 0.02 s gives 1 unit, which the tests compute by hand.
        def.gravityScale = 0.0f;
        def.awake = awake;
        def.userData = &state;
        state.body = GetPhysicsManager2D().GetWorld()->CreateBody(&def);
        return state;
    }
    // Copies the addresses in list order, front first, so that membership and order can be
    // compared with one vector comparison.
    static std::vector<const RigidbodyState2D*> ListOf(int index)
    {
        std::vector<const RigidbodyState2D*> out;
        for (RigidbodyState2D& body : GetPhysicsManager2D().GetDepthList(index))
            out.push_back(&body);
        return out;
    }
    // Signed turn about z, for quaternions that turn about z alone. q and -q are the same
    // rotation, so z is negated when w is negative and atan2 gets |w|, which keeps the result
    // within -pi to pi. For a turn of 0.7, z = sin(0.35) and w = cos(0.35) give 2 * 0.35 = 0.7,
    // and the negated quaternion gives 0.7 as well.
    static float ZAngleOf(const Quaternionf& q) { return 2.0f * std::atan2(q.w < 0.0f ? -q.z : q.z, std::fabs(q.w)); }
    // The inverse of ZAngleOf for angles between -pi and pi. A quaternion holds the sine and
    // cosine of half the angle.
    static Quaternionf ZTurn(float radians) { return Quaternionf(0.0f, 0.0f, std::sin(radians * 0.5f), std::cos(radians * 0.5f)); }
    // Searches the depth lists from 0 upwards and gives the first one that holds the record, or -1
    // when it is in none.
    static int IndexOfListHolding(const RigidbodyState2D& body)
    {
        for (int i = 0; i < PhysicsManager2D::kDepthListCount; ++i)
            for (const RigidbodyState2D* b : ListOf(i))
                if (b == &body)
                    return i;
        return -1;
    }

    // Raw owning pointer, set in SetUp and destroyed in TearDown.
    TimeManager* m_Time = nullptr;
    // Owns the records through pointers so that references to them stay valid while more are
    // added.
    std::vector<std::unique_ptr<RigidbodyState2D>> m_Bodies;
};

TEST_F(PhysicsBodies2DTest, BodiesAreFiledByDepthWithTheDeepestSharingTheLastList)
{
    // A chain of transforms at depths 0..65.
    std::vector<Transform*> chain;
    chain.push_back(&MakeTransform("depth0"));
    // Each link is parented to the one before it, so chain[d] sits at depth d and the chain has 66
    // entries.
    for (int d = 1; d <= 65; ++d)
        chain.push_back(&MakeTransform("link", chain.back()));
    PhysicsManager2D& manager = GetPhysicsManager2D();
    struct Case
    {
        int depth;
        int list;
    };
    // The list index is the smaller of the depth and 63. Depths 62 and 63 still get their own
    // index, while 64 and 65 fall back to 63.
    const Case cases[] = {{0, 0}, {1, 1}, {62, 62}, {63, 63}, {64, 63}, {65, 63}};
    for (const Case& c : cases)
    {
        RigidbodyState2D& body = MakeBody(*chain[c.depth]);
        manager.AddBody(body);
        ASSERT_FALSE(ListOf(c.list).empty()) << c.depth;
        // A new body goes in front of those already filed, so list 63 ends up holding depths 65,
        // 64 and 63 in that order.
        EXPECT_EQ(&body, ListOf(c.list).front()) << "depth " << c.depth << " goes to the front of list " << c.list;
    }
    EXPECT_EQ(3u, ListOf(63).size()) << "depths 63, 64 and 65";
    // The neighbouring list keeps its single body, so the sharing starts at 63 and not earlier.
    EXPECT_EQ(1u, ListOf(62).size());
    EXPECT_TRUE(ListOf(2).empty());
}

TEST_F(PhysicsBodies2DTest, AddingABodyAgainMovesItToTheFrontOfItsNewDepthsList)
{
    Transform& a = MakeTransform("a");
    Transform& b = MakeTransform("b");
    Transform& parent = MakeTransform("parent");
    PhysicsManager2D& manager = GetPhysicsManager2D();
    RigidbodyState2D& first = MakeBody(a);
    RigidbodyState2D& second = MakeBody(b);
    manager.AddBody(first);
    manager.AddBody(second);
    // Both transforms are roots and so share list 0, where the later addition stands in front.
    EXPECT_EQ((std::vector<const RigidbodyState2D*>{&second, &first}), ListOf(0));
    // Adding the body that is already in front must unlink it before linking it again. A plain
    // insertion would list it twice or break the links.
    manager.AddBody(second);
    EXPECT_EQ((std::vector<const RigidbodyState2D*>{&second, &first}), ListOf(0)) << "the first body stays first, once";
    // Here the order does change: first was at the back, and adding it again brings it to the
    // front without a second entry.
    manager.AddBody(first);
    EXPECT_EQ((std::vector<const RigidbodyState2D*>{&first, &second}), ListOf(0));

    RigidbodyState2D& sibling = MakeBody(MakeTransform("other child", &parent));
    manager.AddBody(sibling);
    // The additions above raised the changed flag. The step lowers it, so the true value seen
    // further down has to come from what happens after this line.
    ASSERT_TRUE(manager.Simulate(0.02f));
    EXPECT_FALSE(manager.GetBodiesChanged()) << "a step clears the flag";
    // This takes the transform from depth 0 to depth 1. The lists are read only after the AddBody
    // that follows, so the result covers both the re-parenting and the second addition.
    a.SetParent(&parent);
    manager.AddBody(first);
    EXPECT_TRUE(manager.GetBodiesChanged());
    EXPECT_EQ((std::vector<const RigidbodyState2D*>{&second}), ListOf(0)) << "unlinked from its old list";
    // The sibling was filed in list 1 earlier, so the body that arrives now stands before it.
    EXPECT_EQ((std::vector<const RigidbodyState2D*>{&first, &sibling}), ListOf(1));
}

TEST_F(PhysicsBodies2DTest, RemovingABodyClearsItsInterpolationSlotUntilTheNextRebuild)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    RigidbodyState2D& a = MakeBody(MakeTransform("a"));
    RigidbodyState2D& b = MakeBody(MakeTransform("b"));
    RigidbodyState2D& none = MakeBody(MakeTransform("not interpolated"));
    a.interpolation = RigidbodyState2D::kInterpolate;
    b.interpolation = RigidbodyState2D::kExtrapolate;
    // Added in reverse, so that list 0 reads a, b, none from the front. The interpolation list is
    // built in that order, which gives a slot 0 and b slot 1.
    manager.AddBody(none);
    manager.AddBody(b);
    manager.AddBody(a);
    ASSERT_TRUE(manager.Simulate(0.02f));
    ASSERT_EQ(2u, manager.GetInterpolationList().size()) << "only bodies with a mode";
    EXPECT_EQ(&a.pose, manager.GetInterpolationList()[0]);
    EXPECT_EQ(0, a.pose.index);
    EXPECT_EQ(&b.pose, manager.GetInterpolationList()[1]);
    EXPECT_EQ(1, b.pose.index);
    // An index of -1 means that the pose has no slot. This body kept the default mode and was
    // passed over when the list was built.
    EXPECT_EQ(-1, none.pose.index);

    // Removal empties the slot instead of closing the gap. The list keeps its size of 2 and b's
    // index of 1 still points at b's pose, so code walking the list has to expect null entries
    // until the next step.
    manager.RemoveBody(a);
    EXPECT_EQ(-1, a.pose.index);
    ASSERT_EQ(2u, manager.GetInterpolationList().size());
    EXPECT_EQ(nullptr, manager.GetInterpolationList()[0]);
    EXPECT_EQ(&b.pose, manager.GetInterpolationList()[1]);
    EXPECT_TRUE(manager.GetBodiesChanged());
    EXPECT_TRUE(ListOf(0).size() == 2u);

    // The raised flag makes this step build the list again. The gap disappears and b moves from
    // slot 1 to slot 0, with its stored index updated to match.
    ASSERT_TRUE(manager.Simulate(0.02f));
    ASSERT_EQ(1u, manager.GetInterpolationList().size());
    EXPECT_EQ(&b.pose, manager.GetInterpolationList()[0]);
    EXPECT_EQ(0, b.pose.index);
}

TEST_F(PhysicsBodies2DTest, TheWriteBackReachesParentsBeforeChildrenAndSkipsWhatItShould)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    Transform& parentTransform = MakeTransform("parent");
    Transform& childTransform = MakeTransform("child", &parentTransform);
    // With this local offset the child's world x is the parent's x plus 1, which the checks after
    // the step rely on.
    childTransform.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    RigidbodyState2D& parent = MakeBody(parentTransform);
    parent.body->SetLinearVelocity(b2Vec2(50.0f, 0.0f));
    RigidbodyState2D& child = MakeBody(childTransform, b2_kinematicBody, 1.0f, 0.0f);
    // The link to the body above is set by hand, since the test builds its records directly.
    child.parent = &parent;
    // The child joins first, so a walk in insertion order would reach it before its parent.
    manager.AddBody(child);
    manager.AddBody(parent);

    Transform& frozen = MakeTransform("not simulated");
    // The solver body is at x = 7 while the transform stays at 0, so a write-back would show as a
    // jump to 7. The sleeping and static bodies below use the same trick with 8 and 3.
    RigidbodyState2D& notSimulated = MakeBody(frozen, b2_dynamicBody, 7.0f, 0.0f);
    notSimulated.simulated = false;
    manager.AddBody(notSimulated);
    Transform& sleeping = MakeTransform("asleep");
    RigidbodyState2D& asleep = MakeBody(sleeping, b2_dynamicBody, 8.0f, 0.0f, false);
    manager.AddBody(asleep);
    Transform& staticRoot = MakeTransform("static root");
    // This static body belongs to a root transform and so goes to list 0. Its counterpart under
    // the holder has the same solver position but depth 1, which leaves the list as the difference
    // that decides whether it is written.
    RigidbodyState2D& rootStatic = MakeBody(staticRoot, b2_staticBody, 3.0f, 4.0f, false);
    manager.AddBody(rootStatic);
    Transform& holder = MakeTransform("holder");
    Transform& staticChild = MakeTransform("static child", &holder);
    // The solver has no z, so a depth of 5 shows whether the write-back keeps the transform's own
    // z.
    staticChild.SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    RigidbodyState2D& childStatic = MakeBody(staticChild, b2_staticBody, 3.0f, 4.0f, false);
    // MakeBody takes no angle, so the turn of 0.5 is set here, with the position repeated
    // unchanged.
    childStatic.body->SetTransform(b2Vec2(3.0f, 4.0f), 0.5f);
    manager.AddBody(childStatic);
    // Confirms the starting state. If these bodies were awake, the checks below would say nothing
    // about how sleeping ones are treated.
    ASSERT_FALSE(asleep.body->IsAwake());
    ASSERT_FALSE(rootStatic.body->IsAwake());

    const float step = 0.02f;
    ASSERT_TRUE(manager.Simulate(step));
    // Read from the solver, so that the checks on the transform and the pose compare with the
    // value actually copied and not with a product that may round differently.
    const float parentX = parent.body->GetPosition().x;
    EXPECT_NEAR(50.0f * step, parentX, 1e-4f) << "the solver moved the parent";
    EXPECT_FLOAT_EQ(parentX, parentTransform.GetPosition().x);
    EXPECT_FLOAT_EQ(parentX, parent.pose.currentPosition.x);
    // The parent moves to about 1, so the child's world x becomes about 2. Had the child been
    // handled first, it would have seen the parent still at 0 and stayed at 1.
    EXPECT_FLOAT_EQ(parentX + 1.0f, child.body->GetPosition().x) << "the kinematic child follows its parent's written transform";
    EXPECT_FLOAT_EQ(parentX + 1.0f, child.pose.outputPosition.x);

    EXPECT_EQ(0.0f, frozen.GetPosition().x) << "a body that is not simulated is left alone";
    EXPECT_EQ(0.0f, sleeping.GetPosition().x) << "a sleeping root body is left alone";
    EXPECT_EQ(0.0f, staticRoot.GetPosition().x) << "a static body in the first list is left alone";
    // This body is asleep too, yet it is written, because the exceptions for sleeping and static
    // bodies checked above concern the first list.
    EXPECT_FLOAT_EQ(3.0f, staticChild.GetPosition().x) << "a static body deeper down is written";
    EXPECT_FLOAT_EQ(4.0f, staticChild.GetPosition().y);
    EXPECT_FLOAT_EQ(5.0f, staticChild.GetPosition().z) << "z is kept";
    EXPECT_NEAR(0.5f, ZAngleOf(staticChild.GetRotation()), 1e-5f);
}

TEST_F(PhysicsBodies2DTest, ALostSolverBodyIsPutBackAtTheOriginBeforeItsPoseIsWritten)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    Transform& transform = MakeTransform("lost");
    transform.SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    RigidbodyState2D& body = MakeBody(transform, b2_dynamicBody, 4.0f, 5.0f);
    body.body->SetLinearVelocity(b2Vec2(1.0f, 2.0f));
    body.body->SetAngularVelocity(3.0f);
    manager.AddBody(body);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Makes x invalid in the current centre, the centre at the start of the step and the body's
    // origin, so the step has no valid x to recover from. The y values stay finite at 5.
    body.body->m_sweep.c.x = body.body->m_sweep.c0.x = body.body->m_xf.p.x = nan;
    ASSERT_TRUE(manager.Simulate(0.02f));
    EXPECT_EQ(0.0f, body.body->GetPosition().x);
    // y was a valid 5 and still becomes 0, so one bad coordinate resets the whole solver pose,
    // along with the velocities checked below.
    EXPECT_EQ(0.0f, body.body->GetPosition().y);
    EXPECT_EQ(0.0f, body.body->GetAngle());
    EXPECT_EQ(0.0f, body.body->GetLinearVelocity().x);
    EXPECT_EQ(0.0f, body.body->GetAngularVelocity());
    EXPECT_EQ(0.0f, transform.GetPosition().x);
    EXPECT_EQ(0.0f, transform.GetPosition().y);
    // The depth comes from the transform and has no part in the reset, so it stays at 6.
    EXPECT_FLOAT_EQ(6.0f, transform.GetPosition().z);
}

TEST_F(PhysicsBodies2DTest, PendingVelocitiesAreAppliedByTheWriteBackAndReportedUntilThen)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    RigidbodyState2D& body = MakeBody(MakeTransform("body"));
    manager.AddBody(body);
    body.hasPendingLinearVelocity = true;
    body.pendingLinearVelocity = b2Vec2(3.0f, -2.0f);
    body.hasPendingAngularVelocity = true;
    body.pendingAngularVelocity = 1.5f;
    float velocity[2];
    // The solver body itself still has zero velocity here, so 3 and -2 can only come from the
    // pending values.
    manager.GetRigidbodyVelocity(&body, velocity);
    EXPECT_EQ(3.0f, velocity[0]);
    EXPECT_EQ(-2.0f, velocity[1]);
    // The velocities arrive after the solver has moved the bodies, so they first move this body in
    // the following step.
    ASSERT_TRUE(manager.Simulate(0.02f));
    EXPECT_FALSE(body.hasPendingLinearVelocity);
    EXPECT_EQ(3.0f, body.body->GetLinearVelocity().x);
    EXPECT_EQ(1.5f, body.body->GetAngularVelocity());
    EXPECT_FALSE(manager.IsRigidbodyKinematic(&body));
    // Only the record changes, while the solver body remains dynamic. The answer therefore comes
    // from the record's type.
    body.bodyType = RigidbodyState2D::kKinematic;
    EXPECT_TRUE(manager.IsRigidbodyKinematic(&body));
}

TEST_F(PhysicsBodies2DTest, InterpolationHalfWayBlendsThePreviousAndCurrentPoses)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    Transform& transform = MakeTransform("body");
    // A depth other than zero shows that blending leaves z alone.
    transform.SetPosition(Vector3f(0.0f, 0.0f, 2.0f));
    RigidbodyState2D& body = MakeBody(transform);
    body.interpolation = RigidbodyState2D::kInterpolate;
    body.body->SetLinearVelocity(b2Vec2(10.0f, 5.0f));
    body.body->SetAngularVelocity(3.0f);
    manager.AddBody(body);
    const float step = 0.02f;
    ASSERT_TRUE(manager.Simulate(step));
    // This first step builds the interpolation list, and previous poses are stored only for bodies
    // already in it. A second step is needed before there are two poses to blend.
    EXPECT_FALSE(body.pose.valid) << "no previous pose before the list was built";
    const Vector3f p1 = transform.GetPosition();
    const float a1 = ZAngleOf(transform.GetRotation());
    // Interpolate measures elapsed time from the fixed time, so this sets the zero point for the
    // frame times used below.
    m_Time->SetFixedTime(1.0);
    ASSERT_TRUE(manager.Simulate(step));
    EXPECT_TRUE(body.pose.valid);
    const Vector3f p2 = transform.GetPosition();
    const float a2 = ZAngleOf(transform.GetRotation());
    // Guards against an empty result: x goes from about 0.2 to 0.4 and the angle from 0.06 to
    // 0.12. If the two poses were nearly equal, any blend factor would pass.
    ASSERT_GT(p2.x - p1.x, 0.1f);
    ASSERT_GT(a2 - a1, 0.05f);

    // Half a step after the fixed time: 0.01 s of 0.02 s gives t = 0.5, so x should be about 0.3,
    // y about 0.15 and the angle about 0.09.
    m_Time->SetFrameTime(1.0 + 0.5 * step);
    manager.Interpolate();
    const float t = 0.5f;
    EXPECT_NEAR((1.0f - t) * p1.x + t * p2.x, transform.GetPosition().x, 1e-5f);
    EXPECT_NEAR((1.0f - t) * p1.y + t * p2.y, transform.GetPosition().y, 1e-5f);
    EXPECT_NEAR(2.0f, transform.GetPosition().z, 1e-6f);
    EXPECT_NEAR((1.0f - t) * a1 + t * a2, ZAngleOf(transform.GetRotation()), 1e-4f);
    // Records that the transform now holds a blended pose, which the next sync uses to tell this
    // write from a real move.
    EXPECT_TRUE(body.interpolatedWrite);

    // Past the step's end t stays at 1; extrapolation runs on with the velocity.
    m_Time->SetFrameTime(1.0 + 3.0 * step);
    // Elapsed time over step length is 3 here, but interpolation stops at the current pose, since
    // there is no later pose to blend towards.
    manager.Interpolate();
    EXPECT_NEAR(p2.x, transform.GetPosition().x, 1e-5f);
    // The body already has a slot, so a change between the two modes takes effect without another
    // step.
    body.interpolation = RigidbodyState2D::kExtrapolate;
    manager.Interpolate();
    // Starts from the current pose and adds velocity times the 0.06 s elapsed: x = 0.4 + 0.6 =
    // 1.0, y = 0.2 + 0.3 = 0.5 and angle = 0.12 + 0.18 = 0.30.
    EXPECT_NEAR(p2.x + 10.0f * 3.0f * step, transform.GetPosition().x, 1e-4f);
    EXPECT_NEAR(p2.y + 5.0f * 3.0f * step, transform.GetPosition().y, 1e-4f);
    EXPECT_NEAR(a2 + 3.0f * 3.0f * step, ZAngleOf(transform.GetRotation()), 1e-4f);
}

TEST_F(PhysicsBodies2DTest, InterpolateAfterAStepShorterThanTwoToTheMinus23DoesNothing)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    Transform& transform = MakeTransform("body");
    RigidbodyState2D& body = MakeBody(transform);
    body.interpolation = RigidbodyState2D::kInterpolate;
    body.body->SetLinearVelocity(b2Vec2(10.0f, 0.0f));
    manager.AddBody(body);
    ASSERT_TRUE(manager.Simulate(0.02f));
    // The first step builds the list and the second stores a previous pose, so the body is ready
    // for interpolation before the step length is varied.
    ASSERT_TRUE(manager.Simulate(0.02f));
    const float limit = 1.1920929e-7f;
    struct Case
    {
        float step;
        bool writes;
    };
    // Straddles the limit: zero, the largest float below it, and the limit itself, which still
    // counts as long enough. The blend factor is elapsed time divided by step length, so a step of
    // zero would have no usable factor.
    const Case cases[] = {{0.0f, false}, {std::nextafter(limit, 0.0f), false}, {limit, true}};
    for (const Case& c : cases)
    {
        // Even a step of length zero has to succeed and store a previous pose. The case then
        // differs only in whether Interpolate writes.
        ASSERT_TRUE(manager.Simulate(c.step));
        ASSERT_TRUE(body.pose.valid);
        // A pose the transform is not at: an interpolation (t = 0 here) writes it.
        const float written = transform.GetPosition().x;
        // Both poses get the same x, 100 away from the transform, so the blended x is the same for
        // any factor and a write cannot be missed.
        body.pose.previousPosition.x = body.pose.currentPosition.x = written + 100.0f;
        // Equal frame and fixed times make the elapsed time 0, which still counts as an
        // interpolation when the step is long enough.
        m_Time->SetFrameTime(m_Time->GetFixedTime());
        manager.Interpolate();
        if (c.writes)
            EXPECT_FLOAT_EQ(written + 100.0f, transform.GetPosition().x) << c.step;
        else
            EXPECT_EQ(written, transform.GetPosition().x) << c.step;
    }
}
TEST_F(PhysicsBodies2DTest, AMovedOrTurnedBodyTransformReachesItsSolverBodyAtTheNextSync)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    Transform& transform = MakeTransform("body");
    RigidbodyState2D& body = MakeBody(transform);
    manager.AddBody(body);
    // Set beforehand so that the sync can be seen to clear it. The pending velocities below serve
    // the same purpose, one for a move and one for a turn.
    body.interpolatedWrite = true;
    body.hasPendingLinearVelocity = true;
    body.pendingLinearVelocity = b2Vec2(2.0f, 0.0f);
    body.hasPendingAngularVelocity = true;
    body.pendingAngularVelocity = 4.0f;

    transform.SetPosition(Vector3f(3.0f, 4.0f, 1.0f));
    EXPECT_EQ(0.0f, body.body->GetPosition().x) << "nothing reaches the solver before the sync";
    manager.SyncTransforms();
    EXPECT_FLOAT_EQ(3.0f, body.body->GetPosition().x);
    EXPECT_FLOAT_EQ(4.0f, body.body->GetPosition().y);
    // The transform was moved but not turned, so the solver's angle must not be touched.
    EXPECT_EQ(0.0f, body.body->GetAngle());
    EXPECT_FALSE(body.interpolatedWrite) << "no interpolation across a teleport";
    // All three poses jump to the new place, z included. An old previous pose would make the next
    // interpolation sweep the body across the gap.
    for (const Vector3f& p : {body.pose.outputPosition, body.pose.currentPosition, body.pose.previousPosition})
        EXPECT_EQ(Vector3f(3.0f, 4.0f, 1.0f), p);
    EXPECT_FALSE(body.hasPendingLinearVelocity) << "a move applies the pending linear velocity";
    EXPECT_EQ(2.0f, body.body->GetLinearVelocity().x);
    EXPECT_TRUE(body.hasPendingAngularVelocity) << "but not the angular one";

    // Now a turn without a move. This is the half that applies the pending angular velocity, which
    // the move above left waiting.
    transform.SetRotation(ZTurn(0.7f));
    manager.SyncTransforms();
    EXPECT_NEAR(0.7f, body.body->GetAngle(), 1e-5f);
    EXPECT_FLOAT_EQ(3.0f, body.body->GetPosition().x) << "a turn keeps the solver's position";
    EXPECT_FALSE(body.hasPendingAngularVelocity);
    EXPECT_EQ(4.0f, body.body->GetAngularVelocity());

    // A rotation with w < 0 is the same turn.
    transform.SetRotation(ZTurn(0.4f) * -1.0f);
    manager.SyncTransforms();
    // The sign has to be folded first: taking twice the atan2 of the raw parts would give 0.4 - 2
    // * pi, about -5.88, which is the same direction but a jump of a full turn in the solver's
    // angle.
    EXPECT_NEAR(0.4f, body.body->GetAngle(), 1e-5f);

    // Moved before a step: the step starts from the transform.
    transform.SetPosition(Vector3f(-6.0f, 0.0f, 0.0f));
    // The earlier move gave the body a velocity of 2. Left in place, it would carry the body from
    // -6 to -5.96 during the step and hide whether the step started from the transform.
    body.body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    ASSERT_TRUE(manager.Simulate(0.02f));
    EXPECT_FLOAT_EQ(-6.0f, body.body->GetPosition().x);
    EXPECT_FLOAT_EQ(-6.0f, transform.GetPosition().x);
}

TEST_F(PhysicsBodies2DTest, UnchangedOrOnlyScaledBodyTransformsLeaveTheSolverBodyAlone)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    Transform& transform = MakeTransform("body");
    RigidbodyState2D& body = MakeBody(transform);
    manager.AddBody(body);
    body.hasPendingLinearVelocity = true;
    body.pendingLinearVelocity = b2Vec2(1.0f, 0.0f);
    // Moves the solver body behind the transform's back. The transform still says 0, so a sync
    // that copied every body would pull it back from 5.
    body.body->SetTransform(b2Vec2(5.0f, 5.0f), 0.25f);
    manager.SyncTransforms();
    EXPECT_EQ(5.0f, body.body->GetPosition().x) << "an unmarked transform is not visited";
    EXPECT_EQ(0.25f, body.body->GetAngle());

    transform.SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    manager.SyncTransforms();
    // Shows that a real move does arrive, so the unchanged values before and after this point are
    // not due to a sync that does nothing.
    ASSERT_EQ(1.0f, body.body->GetPosition().x);
    body.body->SetTransform(b2Vec2(7.0f, 0.0f), 0.0f);
    manager.SyncTransforms();
    EXPECT_EQ(7.0f, body.body->GetPosition().x) << "the first sync cleared the marks";

    // Set again because the move above has already applied and cleared it.
    body.hasPendingLinearVelocity = true;
    // A scale change does alter the transform, so this checks which kind of change counts and not
    // merely whether there was one.
    transform.SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    manager.SyncTransforms();
    EXPECT_EQ(7.0f, body.body->GetPosition().x) << "scaling is neither a move nor a turn";
    EXPECT_TRUE(body.hasPendingLinearVelocity);

    // A removed body's transform is no longer watched.
    manager.RemoveBody(body);
    transform.SetPosition(Vector3f(9.0f, 0.0f, 0.0f));
    manager.SyncTransforms();
    EXPECT_EQ(7.0f, body.body->GetPosition().x);
}

// Interpolation writes transforms too, and such a write must not come back as a teleport. A write
// is ignored when the mode is interpolate, the interpolated flag is set and the new position is
// within the tolerance of the output pose. The rows break these conditions one at a time, and the
// bound itself still counts as within.
TEST_F(PhysicsBodies2DTest, AWriteAtTheInterpolatedPoseIsNotAMoveAndOnePastTheToleranceIs)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    Transform& transform = MakeTransform("body");
    RigidbodyState2D& body = MakeBody(transform);
    manager.AddBody(body);
    const float tolerance = 1e-4f;
    struct Case
    {
        int interpolation;
        bool interpolatedWrite;
        float x;
        bool teleports;
    };
    const Case cases[] = {
        {RigidbodyState2D::kInterpolate, true, tolerance, false},
        {RigidbodyState2D::kInterpolate, true, std::nextafter(tolerance, 1.0f), true},
        {RigidbodyState2D::kInterpolate, false, tolerance, true},
        {RigidbodyState2D::kExtrapolate, true, tolerance, true},
    };
    for (const Case& c : cases)
    {
        // Brings the transform back to the origin and uses up its marks, so that a case does not
        // inherit the previous one's move.
        transform.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        manager.SyncTransforms();
        // 50 is far from every x in the table, so finding it afterwards means that the sync left
        // the solver body alone.
        body.body->SetTransform(b2Vec2(50.0f, 0.0f), 0.0f);
        body.interpolation = c.interpolation;
        body.interpolatedWrite = c.interpolatedWrite;
        // The tolerance is measured from this output pose, so each case starts with it exactly at
        // the origin.
        body.pose.outputPosition = Vector3f(0.0f, 0.0f, 0.0f);
        transform.SetPosition(Vector3f(c.x, 0.0f, 0.0f));
        manager.SyncTransforms();
        EXPECT_EQ(c.teleports ? c.x : 50.0f, body.body->GetPosition().x) << c.interpolation << " " << c.interpolatedWrite << " " << c.x;
        EXPECT_EQ(c.x, body.pose.outputPosition.x) << "the output pose takes the transform's either way";
        // A teleport clears the flag, while an ignored write leaves it as the case set it.
        EXPECT_EQ(c.teleports ? false : c.interpolatedWrite, body.interpolatedWrite);
    }
}

TEST_F(PhysicsBodies2DTest, AnAnimatedBodyIsTeleportedWithoutResettingItsPosesOrVelocities)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    struct Case
    {
        b2BodyType type;
        bool keepsPoses;
    };
    // Both types are moved to the new place, but only the kinematic body is spared the reset of
    // poses and pending velocity. The static one is handled like an ordinary move.
    const Case cases[] = {{b2_kinematicBody, true}, {b2_staticBody, false}};
    for (const Case& c : cases)
    {
        Transform& transform = MakeTransform("animated");
        RigidbodyState2D& body = MakeBody(transform, c.type);
        manager.AddBody(body);
        // A previous pose of -1 differs from both the starting 0 and the target 2, so it shows
        // whether the poses were reset.
        body.pose.previousPosition = Vector3f(-1.0f, 0.0f, 0.0f);
        body.hasPendingLinearVelocity = true;
        transform.SetPosition(Vector3f(2.0f, 0.0f, 0.0f));
        // What the animation writer adds to its writes.
        TransformHierarchy& hierarchy = *transform.GetTransformAccess().hierarchy;
        // Added on top of the ordinary mark left by SetPosition, so the sync sees both that the
        // transform moved and that animation moved it.
        MarkTransformSlotChanged(hierarchy, transform.GetHierarchyIndexInternal(), GetTransformChangeDispatch().GetSystemsMask(kTransformChangeAnimatedMask));
        // Puts the hierarchy in line for the next sync, now that its marks are complete.
        GetTransformChangeDispatch().QueueHierarchy(hierarchy);
        manager.SyncTransforms();
        EXPECT_EQ(2.0f, body.body->GetPosition().x) << c.type;
        EXPECT_EQ(c.keepsPoses ? -1.0f : 2.0f, body.pose.previousPosition.x) << c.type;
        EXPECT_EQ(c.keepsPoses, body.hasPendingLinearVelocity) << c.type;
    }
}

TEST_F(PhysicsBodies2DTest, ReparentingABodysTransformFilesItAndItsSubtreeUnderTheNewDepths)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    Transform& holderTransform = MakeTransform("holder");
    Transform& childTransform = MakeTransform("child");
    Transform& grandchildTransform = MakeTransform("grandchild", &childTransform);
    RigidbodyState2D& holder = MakeBody(holderTransform);
    RigidbodyState2D& child = MakeBody(childTransform);
    RigidbodyState2D& grandchild = MakeBody(grandchildTransform);
    manager.AddBody(holder);
    manager.AddBody(child);
    manager.AddBody(grandchild);
    ASSERT_EQ(1, IndexOfListHolding(grandchild));
    // Lowers the changed flag, so the check after the re-parenting shows that SetParent raised it.
    ASSERT_TRUE(manager.Simulate(0.02f));
    child.interpolatedWrite = true;
    // Cleared by hand, so the link found after the re-parenting must have been worked out then and
    // not left over from before.
    grandchild.parent = nullptr;

    // No AddBody follows: the change of parent alone must refile the bodies. The child goes from
    // depth 0 to 1 and the grandchild from 1 to 2, although the grandchild's own parent did not
    // change.
    childTransform.SetParent(&holderTransform);
    EXPECT_EQ(1, IndexOfListHolding(child));
    EXPECT_EQ(2, IndexOfListHolding(grandchild)) << "the subtree moves down too";
    EXPECT_EQ(0, IndexOfListHolding(holder));
    EXPECT_EQ(&holder, child.parent);
    EXPECT_EQ(&child, grandchild.parent) << "the nearest body above";
    EXPECT_EQ(nullptr, holder.parent);
    // Like a teleport, a change of parent ends the claim that the transform holds an interpolated
    // pose.
    EXPECT_FALSE(child.interpolatedWrite);
    EXPECT_TRUE(manager.GetBodiesChanged());

    // Moved to another store: the transform is still watched.
    childTransform.SetPosition(Vector3f(8.0f, 0.0f, 0.0f));
    // The holder is at the origin, so the world x read here equals the local 8.
    manager.SyncTransforms();
    EXPECT_FLOAT_EQ(8.0f, child.body->GetPosition().x);

    // Going back to the root reverses the filing and drops the child's link, while the grandchild
    // keeps its link to the child.
    childTransform.SetParent(nullptr);
    EXPECT_EQ(0, IndexOfListHolding(child));
    EXPECT_EQ(1, IndexOfListHolding(grandchild));
    EXPECT_EQ(nullptr, child.parent);
    EXPECT_EQ(&child, grandchild.parent);
}

// Runs the same pose passes twice, once inline on copies and once through the manager's jobs, and
// expects equal results. This catches ranges that overlap, leave a gap or miss the end of the
// list.
TEST_F(PhysicsBodies2DTest, ThePoseJobsGiveThePosesOfTheInlinePasses)
{
    PhysicsManager2D& manager = GetPhysicsManager2D();
    // A small batch that does not divide 40 evenly, so the bodies are spread over several jobs and
    // the last batch is a partial one.
    const int perJob = 3;
    m_Settings->m_JobOptions.m_InterpolationPosesPerJob = perJob;
    const int count = 40;
    // Positions, depths, velocities and modes vary with i, so a pose computed for the wrong body
    // would differ. New bodies go to the front, so the list runs backwards: slot 0 holds body 39
    // and slot 4 holds body 35, which extrapolates.
    for (int i = 0; i < count; ++i)
    {
        Transform& transform = MakeTransform("body");
        transform.SetPosition(Vector3f((float)i, 0.0f, 0.5f * (float)i));
        RigidbodyState2D& body = MakeBody(transform, b2_dynamicBody, (float)i, 0.0f);
        body.interpolation = i % 2 == 0 ? RigidbodyState2D::kInterpolate : RigidbodyState2D::kExtrapolate;
        body.body->SetLinearVelocity(b2Vec2(0.5f * (float)i, 3.0f - (float)i));
        body.body->SetAngularVelocity(0.1f * (float)(i - 20));
        manager.AddBody(body);
    }
    const float step = 0.02f;
    ASSERT_TRUE(manager.Simulate(step));
    // Kept as a reference, so after the later passes it shows the manager's own poses and can be
    // compared with the copies.
    const dynamic_array<RigidbodyPose2D*>& list = manager.GetInterpolationList();
    ASSERT_EQ((size_t)count, list.size());
    // Left out of the passes from now on (the list keeps them).
    for (int i = 3; i < count; i += 7)
        list[i]->owner->simulated = false;
    const int workers = GetJobWorkerCount();
    ASSERT_GT(workers, 0) << "the passes are meant to run on workers here";
    // The job count is the smallest of three limits: one from the workers, one from the batch size
    // and a fixed 16. The batches round up, (40 + 2) / 3 = 14. With 4 workers the first limit is
    // 10 and wins, and from 6 workers on the 14 wins.
    const int expectedJobs = workers == 0 ? 1 : std::min({2 * workers + 2, (count + perJob - 1) / perJob, 16});

    // Copies the poses and builds the pointer array that the range functions take, so the inline
    // pass leaves the manager's poses untouched. The vector gets its full size before any address
    // is taken, since growing it later would invalidate the pointers.
    auto inlineCopy = [&](std::vector<RigidbodyPose2D>& copies, std::vector<RigidbodyPose2D*>& pointers) {
        copies.assign(count, RigidbodyPose2D());
        pointers.assign(count, nullptr);
        for (int i = 0; i < count; ++i)
        {
            copies[i] = *list[i];
            pointers[i] = &copies[i];
        }
    };
    std::vector<RigidbodyPose2D> expected;
    std::vector<RigidbodyPose2D*> expectedPointers;
    inlineCopy(expected, expectedPointers);
    // Runs before the step, because the step stores previous poses before the solver moves the
    // bodies. Copies taken afterwards would already hold the new current poses.
    PhysicsManager2D::StorePreviousPoseRange(expectedPointers.data(), 0, count);
    m_Time->SetFixedTime(1.0);
    ASSERT_TRUE(manager.Simulate(step));
    EXPECT_EQ(expectedJobs, manager.GetLastPreviousPoseJobCount());
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(expected[i].valid, list[i]->valid) << i;
        EXPECT_EQ(expected[i].previousPosition, list[i]->previousPosition) << i;
        EXPECT_EQ(expected[i].previousRotation, list[i]->previousRotation) << i;
    }
    // Slot 3 is the first of those left out above, so it gets no previous pose, while its
    // neighbour in slot 4 does.
    EXPECT_FALSE(list[3]->valid) << "a body that is not simulated";
    EXPECT_TRUE(list[4]->valid);

    // Copied afresh, since the step has changed the current poses that the blend starts from.
    inlineCopy(expected, expectedPointers);
    const double frameTime = 1.0 + 0.3 * step;
    // Subtracted back out and not written as 0.3 * step, because adding to 1.0 and subtracting
    // again rounds. The inline pass has to get the same elapsed time as the manager derives from
    // its two clock values.
    const double elapsed = frameTime - 1.0;
    m_Time->SetFrameTime(frameTime);
    PhysicsManager2D::InterpolatePoseRange(expectedPointers.data(), 0, count, elapsed, (float)(elapsed / step));
    manager.Interpolate();
    EXPECT_EQ(expectedJobs, manager.GetLastInterpolationJobCount());
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(expected[i].outputPosition, list[i]->outputPosition) << i;
        EXPECT_EQ(expected[i].outputRotation, list[i]->outputRotation) << i;
        // The passes leave the other bodies out, so their transforms need not match an output
        // pose.
        if (list[i]->owner->simulated)
        {
            EXPECT_EQ(expected[i].outputPosition, list[i]->owner->transform->GetPosition()) << i;
        }
    }
    // The passes did move something: an interpolated pose lies between the two step poses.
    EXPECT_NE(list[4]->currentPosition.x, list[4]->outputPosition.x);
}
}
