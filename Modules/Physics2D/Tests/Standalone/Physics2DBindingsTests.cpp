// Script code calling the natives of ZolvaEngine.Physics2D, Collider2D, EdgeCollider2D and
// PolygonCollider2D through the runtime's binding resolution, over real colliders in the 2D
// world: every listed binding has its own native, queries reach the world, hit arrays are
// filled in place up to their length, and the collider setters keep their checks. Runs in its
// own process: the scripting runtime starts once.

#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// The boot skips static initialisation; SetUpTestSuite starts scripting and initialises the
// Physics2DSettings class itself.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kPhysics2DModule[] = "ZolvaEngine.Physics2DModule.dll";
// These Pb structs cross into script calls as raw values, so field order and size must match the
// script side's types.
struct PbVector2 { float x, y; };
struct PbVector3 { float x, y, z; };
struct PbRay { PbVector3 origin, direction; };
// The collider field holds an instance ID, not a pointer; 0 means that nothing was hit.
struct PbHit
{
    PbVector2 centroid, point, normal;
    float distance, fraction;
    int32_t collider;
};
// Three vectors take 24 bytes, two floats 8 and the ID 4. Result arrays are read with this stride,
// so a different size would misplace every element after the first.
static_assert(sizeof(PbHit) == 36, "the script hit record");
using Obj = kavrin::Object*;

// An EXPECT is used because an ASSERT cannot return from a function with a result; a missing class
// is reported and null goes on to the caller.
kavrin::Class* PbClass(const char* name)
{
    kavrin::Class* c = kavrin_class_from_name(kavrin_image_loaded(kPhysics2DModule), "ZolvaEngine", name);
    EXPECT_NE(nullptr, c) << name;
    return c;
}

// The parameter names select the overload, which matters for Raycast: the tests use both a form
// that returns one hit and a form that fills an array.
kavrin::Method* PbMember(const char* klass, const char* name, std::initializer_list<const char*> params)
{
    return scripttest::FindMember(PbClass(klass), name, params);
}

// Elements are written straight into the managed array's storage, which works because PbVector2
// has the layout of the script's Vector2.
kavrin::Array* PbPoints(std::initializer_list<PbVector2> points)
{
    kavrin::Array* array = kavrin_array_new(scripttest::CoreClass("Vector2"), points.size());
    size_t i = 0;
    for (const PbVector2& p : points)
        kavrin::ArrayElements<PbVector2>(array)[i++] = p;
    return array;
}

class Physics2DBindings : public testing::Test
{
protected:
    // Order matters: the settings class must be initialised before an instance can be created, and
    // the instance is reset and awakened before the manager context hands it out. It is not
    // recorded in m_Objects, so it stays in place for the whole suite.
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kPhysics2DModule, 4, ScriptingTestExtras{{}, true, true});
        Physics2DSettings::InitializeClass();
        Physics2DSettings* settings = CreateObjectFromCode<Physics2DSettings>();
        settings->Reset();
        settings->AwakeFromLoad(kAwakeFromLoadDefault);
        SetManagerInContext(ManagerContext::kPhysics2DSettings, settings);
    }
    void TearDown() override
    {
        // Newest objects go first. Keeping IDs instead of pointers lets an object that a test has
        // already destroyed resolve to null and be skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Objects.clear();
    }
    // Records the game object's ID, so that teardown removes the component along with its object.
    // The position is set before the component is added, so the collider starts out in its final
    // place.
    template<class T>
    T& Add(const char* name, float x, float y, float z)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetLocalPosition(Vector3f(x, y, z));
        return *static_cast<T*>(::AddComponent(*go, TypeOf<T>()));
    }
    // Path 0 is replaced by a square of half size 1, so a box at x = 5 spans 4 to 6.
    PolygonCollider2D& Box(const char* name, float x, float y, float z = 0.0f)
    {
        PolygonCollider2D& box = Add<PolygonCollider2D>(name, x, y, z);
        const Vector2f square[4] = {Vector2f(-1, -1), Vector2f(1, -1), Vector2f(1, 1), Vector2f(-1, 1)};
        box.SetPath(0, square, 4);
        return box;
    }
    static Obj Wrap(Object* object) { return static_cast<Obj>(ScriptingWrapperFor(object)); }

    std::vector<InstanceID> m_Objects;
};
}

TEST_F(Physics2DBindings, EveryListedBindingOfTheFourClassesHasItsOwnNative)
{
    const scripttest::BindingCoverage coverage = scripttest::CoverageOfBindings(
        {"ZolvaEngine.Physics2D", "ZolvaEngine.Collider2D", "ZolvaEngine.EdgeCollider2D", "ZolvaEngine.PolygonCollider2D"});
    // The exact count makes the test notice a binding that is added to or dropped from the list,
    // even if all those left have natives.
    EXPECT_EQ(10, coverage.listed);
    EXPECT_TRUE(coverage.unimplemented.empty()) << coverage.unimplemented.size() << " first: "
                                                << (coverage.unimplemented.empty() ? "" : coverage.unimplemented[0]);
}

TEST_F(Physics2DBindings, AScriptRaycastHitsTheNearestColliderAndNamesIt)
{
    // The boxes span 4 to 6 and 9 to 11 on the x axis, so a ray of length 20 crosses both and must
    // report the first.
    PolygonCollider2D& near = Box("near", 5, 0);
    Box("far", 10, 0);
    const PbVector2 origin{0, 0}, direction{1, 0};
    const PbHit hit = scripttest::Invoke<PbHit>(PbMember("Physics2D", "Raycast", {"origin", "direction", "distance"}), nullptr, origin, direction, 20.0f);
    EXPECT_EQ(near.GetInstanceID(), hit.collider);
    EXPECT_FLOAT_EQ(4.0f, hit.distance) << "the near box's face at x = 5 - 1";
    EXPECT_FLOAT_EQ(4.0f, hit.point.x);
    EXPECT_FLOAT_EQ(-1.0f, hit.normal.x);
    // The hit names its collider's script object.
    Obj collider = scripttest::Invoke<Obj>(PbMember("RaycastHit2D", "get_collider", {}), const_cast<PbHit*>(&hit));
    EXPECT_EQ(Wrap(&near), collider);

    // Nothing lies on the negative x side, and a miss comes back as a zeroed record.
    const PbHit miss = scripttest::Invoke<PbHit>(PbMember("Physics2D", "Raycast", {"origin", "direction", "distance"}), nullptr, origin,
                                                 PbVector2{-1, 0}, 20.0f);
    EXPECT_EQ(0, miss.collider);
    EXPECT_EQ(0.0f, miss.distance);
}

TEST_F(Physics2DBindings, NonAllocQueriesWriteAtMostTheArrayLength)
{
    // The differing z values do not matter to the 2D raycast below, but they set the order of hits
    // for the 3D ray.
    PolygonCollider2D& a = Box("a", 5, 0, 1.0f);
    PolygonCollider2D& b = Box("b", 10, 0, 2.0f);
    kavrin::Method* raycast = PbMember("Physics2D", "Raycast", {"origin", "direction", "contactFilter", "results", "distance"});
    const PbVector2 origin{0, 0}, direction{1, 0};
    // Everything is zero, the layer mask included, yet both boxes are expected: the mask must
    // count only when its flag is set.
    struct Filter { bool flags[6]; int32_t mask; float depth[2], angle[2]; } filter{};
    struct Case { size_t length; int32_t expected; };
    // The result is the smaller of array length and number of hits: length 1 cuts the two hits to
    // one, length 5 still gives 2, and length 0 is valid input.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 2}})
    {
        // A new managed array starts zeroed, so a collider of 0 past the returned count shows that
        // the native left that element alone.
        kavrin::Array* results = kavrin_array_new(PbClass("RaycastHit2D"), c.length);
        const int32_t n = scripttest::Invoke<int32_t>(raycast, nullptr, origin, direction, filter, results, 20.0f);
        EXPECT_EQ(c.expected, n) << c.length;
        if (c.length >= 1)
        {
            EXPECT_EQ(a.GetInstanceID(), kavrin::ArrayElements<PbHit>(results)[0].collider);
        }
        for (size_t i = (size_t)n; i < c.length; ++i)
            EXPECT_EQ(0, kavrin::ArrayElements<PbHit>(results)[i].collider) << "untouched past the hits";
    }

    // The 3D ray down the z axis meets both boxes, the one at depth 1 first.
    const PbRay ray{{5.5f, 0, 0}, {0, 0, 1}};
    kavrin::Array* all = scripttest::Invoke<kavrin::Array*>(PbMember("Physics2D", "GetRayIntersectionAll", {"ray", "distance"}), nullptr, ray, 100.0f);
    ASSERT_NE(nullptr, all);
    ASSERT_EQ(1u, all->length) << "only a lies under x = 5.5";
    EXPECT_EQ(a.GetInstanceID(), kavrin::ArrayElements<PbHit>(all)[0].collider);
    // The ray starts at z = 0 with a unit direction, so the distance equals a's depth of 1.
    EXPECT_FLOAT_EQ(1.0f, kavrin::ArrayElements<PbHit>(all)[0].distance);
    // Brings b under the ray, behind a. No simulation step follows, so the query itself has to
    // take the moved transform into account.
    b.GetGameObject()->QueryComponent<Transform>()->SetLocalPosition(Vector3f(5, 0, 2.0f));
    // With room for one hit, the nearer a must be kept; the longer array below then receives b as
    // its second element.
    kavrin::Array* one = kavrin_array_new(PbClass("RaycastHit2D"), 1);
    EXPECT_EQ(1, scripttest::Invoke<int32_t>(PbMember("Physics2D", "GetRayIntersectionNonAlloc", {"ray", "results", "distance"}), nullptr, ray, one,
                                             100.0f));
    EXPECT_EQ(a.GetInstanceID(), kavrin::ArrayElements<PbHit>(one)[0].collider);
    kavrin::Array* both = kavrin_array_new(PbClass("RaycastHit2D"), 3);
    EXPECT_EQ(2, scripttest::Invoke<int32_t>(PbMember("Physics2D", "GetRayIntersectionNonAlloc", {"ray", "results", "distance"}), nullptr, ray, both,
                                             100.0f));
    EXPECT_EQ(b.GetInstanceID(), kavrin::ArrayElements<PbHit>(both)[1].collider);
}

TEST_F(Physics2DBindings, ColliderSettersFromScriptKeepTheirChecks)
{
    EdgeCollider2D& edge = Add<EdgeCollider2D>("edge", 0, 0, 0);
    Obj edgeScript = Wrap(&edge);
    kavrin::Method* setPoints = PbMember("EdgeCollider2D", "set_points", {"value"});
    scripttest::Invoke<void>(setPoints, edgeScript, PbPoints({{3, 3}}));
    ASSERT_EQ(2u, edge.GetPoints().size()) << "one point leaves the old line";
    EXPECT_EQ(Vector2f(-0.5f, 0), edge.GetPoints()[0]);
    // A NaN in one coordinate resets the whole point: (NaN, 1) turns into (0, 0), not (0, 1), and
    // the other points are kept.
    scripttest::Invoke<void>(setPoints, edgeScript, PbPoints({{std::nanf(""), 1}, {2, 0}, {4, 0}}));
    ASSERT_EQ(3u, edge.GetPoints().size());
    EXPECT_EQ(Vector2f(0, 0), edge.GetPoints()[0]);
    EXPECT_EQ(Vector2f(4, 0), edge.GetPoints()[2]);
    // The three points form one connected line held by a single shape, whose index 0 is used in
    // the checks below.
    ASSERT_EQ(1u, edge.GetShapes().size());

    kavrin::Method* setTrigger = PbMember("Collider2D", "set_isTrigger", {"value"});
    scripttest::Invoke<void>(setTrigger, edgeScript, true);
    EXPECT_TRUE(edge.GetIsTrigger());
    // The flag has to reach the live fixture as well as the component's own value.
    EXPECT_TRUE(edge.GetShapes()[0]->IsSensor());

    PhysicsMaterial2D* material = CreateObjectFromCode<PhysicsMaterial2D>();
    // The material belongs to no game object, so it is recorded here for teardown to destroy.
    m_Objects.push_back(material->GetInstanceID());
    material->Reset();
    material->SetFriction(0.75f);
    scripttest::Invoke<void>(PbMember("Collider2D", "set_sharedMaterial", {"value"}), edgeScript, Wrap(material));
    EXPECT_EQ(material->GetInstanceID(), edge.GetMaterial().GetInstanceID());
    EXPECT_FLOAT_EQ(0.75f, edge.GetShapes()[0]->m_friction);
    // A null script reference is valid input and clears the material, leaving instance ID 0.
    scripttest::Invoke<void>(PbMember("Collider2D", "set_sharedMaterial", {"value"}), edgeScript, Obj(nullptr));
    EXPECT_EQ(0, edge.GetMaterial().GetInstanceID());

    PolygonCollider2D& poly = Add<PolygonCollider2D>("poly", 0, 0, 0);
    Obj polyScript = Wrap(&poly);
    // Drops the paths a new collider starts with, so that index 0 below equals the path count.
    scripttest::Invoke<void>(PbMember("PolygonCollider2D", "set_pathCount", {"value"}), polyScript, int32_t{0});
    EXPECT_EQ(0, poly.GetPolygon().GetPathCount());
    kavrin::Method* setPath = PbMember("PolygonCollider2D", "SetPath_Internal", {"index", "points"});
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Failed setting path. Index is out of bounds.");
        // Index 1 lies beyond the count of 0, so the call logs an error and adds nothing. Index 0,
        // equal to the count, is accepted further down and appends a path, raising the count to 1.
        scripttest::Invoke<void>(setPath, polyScript, int32_t{1}, PbPoints({{0, 0}, {1, 0}, {0, 1}}));
        log.Verify();
    }
    EXPECT_EQ(0, poly.GetPolygon().GetPathCount());
    scripttest::Invoke<void>(setPath, polyScript, int32_t{0}, PbPoints({{0, 0}, {1, 0}, {std::nanf(""), 1}}));
    ASSERT_EQ(1, poly.GetPolygon().GetPathCount());
    EXPECT_EQ(Vector2f(0, 0), poly.GetPolygon().GetPath(0)[2]) << "(NaN, 1) becomes (0, 0)";
    // Raising the count from 1 to 3 adds paths without any points being supplied.
    scripttest::Invoke<void>(PbMember("PolygonCollider2D", "set_pathCount", {"value"}), polyScript, int32_t{3});
    EXPECT_EQ(3, poly.GetPolygon().GetPathCount());

    // A destroyed collider raises before anything runs.
    DestroyObjectHighLevel(&edge);
    // The script object outlives its native collider, so the call can still be made and must
    // raise. The edge reference itself must not be used any more.
    const scripttest::Raised raised = scripttest::RaisedBy([&] { scripttest::Invoke<void>(setTrigger, edgeScript, false); });
    EXPECT_EQ("System.NullReferenceException", raised.type);
}
