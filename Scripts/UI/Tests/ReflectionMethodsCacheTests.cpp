// The widget library's physics query cache over fake physics queries: nothing registered leaves
// every entry null; registered queries are bound once, at the first read, and called with their
// arguments in order; a registered method of another shape (a parameter, a by-reference mark or
// the result) fails the read with an invalid-cast error and leaves no instance behind.

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/ReflectionMethodsCache.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>
#include <vector>

// Stands in for the physics layer with static fakes that log their arguments and return values
// derived from them, then checks what the cache makes of them. A fake goes into the registry as a
// runtime method, the first read of the singleton turns the registered methods into typed
// delegates, and the tests invoke those delegates directly. Registration must therefore come
// before that first read. The registry, the cache instance, the call log and the log records are
// all shared between tests, so the fixture resets them.
KAVRIN_DECLARE_CLASS(UIReflectionTests_FakePhysics);

namespace UIReflectionTests
{
using namespace ZolvaEngine;

// One line per fake call, in call order; a fake writes its own query name first, so a delegate
// bound to the wrong query shows up in the text.
std::vector<std::string> g_Calls;

// Picks one component of the origin and one of the direction and drops fractions, so tests pass
// whole numbers. With m_Ray, distance 40 and mask 5 the text is "3,1 40 5".
std::string Args(Ray ray, float distance, int32_t layerMask)
{
    return std::to_string(static_cast<int>(ray.m_Origin.x)) + "," + std::to_string(static_cast<int>(ray.m_Direction.z)) + " " +
           std::to_string(static_cast<int>(distance)) + " " + std::to_string(layerMask);
}

// Half the distance is written to the hit, so a distance of 40 comes back as 20 and cannot be
// confused with the argument itself. The mask is stored as the collider to give a second value to
// check.
bool FakeRaycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask)
{
    g_Calls.push_back("raycast3D " + Args(ray, maxDistance, layerMask));
    hitInfo.m_Distance = maxDistance / 2;
    hitInfo.m_Collider = layerMask;
    return true;
}
// Takes two vectors instead of a ray, so it logs the direction's y where Args logs z. The hit is
// returned by value, which exercises a struct result through the delegate.
RaycastHit2D FakeRaycast2D(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    g_Calls.push_back("raycast2D " + std::to_string(static_cast<int>(origin.x)) + "," + std::to_string(static_cast<int>(direction.y)) + " " +
                      std::to_string(static_cast<int>(distance)) + " " + std::to_string(layerMask));
    RaycastHit2D hit{};
    hit.m_Distance = distance;
    hit.m_Collider = layerMask;
    return hit;
}
kavrin::ArrayOf<RaycastHit>* FakeRaycastAll(Ray ray, float maxDistance, int32_t layerMask)
{
    g_Calls.push_back("raycast3DAll " + Args(ray, maxDistance, layerMask));
    // Two elements with just the second one filled: the caller can check both the length and that
    // data beyond the first element arrives.
    auto* hits = static_cast<kavrin::ArrayOf<RaycastHit>*>(kavrin_array_new(ZolvaEngine_RaycastHit, 2));
    (*hits)[1].m_Distance = maxDistance;
    return hits;
}
kavrin::ArrayOf<RaycastHit2D>* FakeIntersectionAll(Ray ray, float distance, int32_t layerMask)
{
    g_Calls.push_back("getRayIntersectionAll " + Args(ray, distance, layerMask));
    // Three elements here against two from the 3D fake, so the lengths tell the two results apart.
    return static_cast<kavrin::ArrayOf<RaycastHit2D>*>(kavrin_array_new(ZolvaEngine_RaycastHit2D, 3));
}
// Writes into the caller's array, which must have at least one element, and reports a fixed count
// of 1 whatever the array's length.
int32_t FakeIntersectionNonAlloc(Ray ray, kavrin::ArrayOf<RaycastHit2D>* results, float distance, int32_t layerMask)
{
    g_Calls.push_back("getRayIntersectionAllNonAlloc " + Args(ray, distance, layerMask));
    (*results)[0].m_Distance = distance;
    return 1;
}
// Reports the array's own length, unlike the 2D counterpart, so a 4-element array gives 4 here and
// 1 there.
int32_t FakeRaycastNonAlloc(Ray ray, kavrin::ArrayOf<RaycastHit>* results, float maxDistance, int32_t layerMask)
{
    g_Calls.push_back("getRaycastNonAlloc " + Args(ray, maxDistance, layerMask));
    (*results)[0].m_Distance = maxDistance;
    return static_cast<int32_t>(results->length);
}
// Misfits: one parameter too few, the hit by value instead of by reference, another result.
RaycastHit2D MisfitRaycast2D(Vector2, Vector2, float) { return {}; }
// Parameter count, value types and result all agree with the 3D raycast; the missing by-reference
// mark is the sole difference, so a check of the count alone would let it through.
bool MisfitRaycastByValue(Ray, RaycastHit, float, int32_t) { return false; }
// The parameters are those of the 3D raycast-all query, and just the result differs: a number
// instead of an array of hits.
int32_t MisfitRaycastAllResult(Ray, float, int32_t) { return 0; }
}

// Two methods share the name Raycast and are told apart by their parameter names, so those names
// are part of the lookup. The ref before hitInfo marks the by-reference parameter that the misfit
// variant lacks.
KAVRIN_BEGIN_CLASS(UIReflectionTests_FakePhysics, kavrin::Object, "ScriptLayerTests.dll", "public static class UIReflectionTests.FakePhysics")
    KAVRIN_METHOD(UIReflectionTests::FakeRaycast, "public static Raycast(ray, ref hitInfo, maxDistance, layerMask)")
    KAVRIN_METHOD(UIReflectionTests::FakeRaycast2D, "public static Raycast(origin, direction, distance, layerMask)")
    KAVRIN_METHOD(UIReflectionTests::FakeRaycastAll, "public static RaycastAll(ray, maxDistance, layerMask)")
    KAVRIN_METHOD(UIReflectionTests::FakeIntersectionAll, "public static GetRayIntersectionAll(ray, distance, layerMask)")
    KAVRIN_METHOD(UIReflectionTests::FakeIntersectionNonAlloc, "public static GetRayIntersectionNonAlloc(ray, results, distance, layerMask)")
    KAVRIN_METHOD(UIReflectionTests::FakeRaycastNonAlloc, "public static RaycastNonAlloc(ray, results, maxDistance, layerMask)")
    KAVRIN_METHOD(UIReflectionTests::MisfitRaycast2D, "public static MisfitRaycast2D(origin, direction, distance)")
    KAVRIN_METHOD(UIReflectionTests::MisfitRaycastByValue, "public static MisfitRaycastByValue(ray, hitInfo, maxDistance, layerMask)")
    KAVRIN_METHOD(UIReflectionTests::MisfitRaycastAllResult, "public static MisfitRaycastAllResult(ray, maxDistance, layerMask)")
KAVRIN_END_CLASS()

namespace UIReflectionTests
{
using namespace scripttest;
using namespace ZolvaEngine::UI;

// Fixture that starts each test with an empty registry and no cache instance, so that the test's
// own first read does the binding.
class UIReflectionMethodsCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavrin_init("KAVRIN Root Domain");
        ASSERT_EQ(0, kavrin_startup_error_count());
        InstallLogSink();
        LogRecords().clear();
        g_Calls.clear();
        // Both resets are needed. Clearing just the registry would leave an instance that still
        // holds delegates from earlier, and clearing just the cache would let the next read bind
        // old registrations.
        PhysicsQueryRegistry_ResetForTests();
        ReflectionMethodsCache_ResetForTests();
    }

    void TearDown() override
    {
        // Repeated after the test so that the fakes do not stay registered or bound for other
        // tests in the same process.
        PhysicsQueryRegistry_ResetForTests();
        ReflectionMethodsCache_ResetForTests();
    }

    // The parameter names choose the overload: "ray" first gives the 3D Raycast, "origin" first
    // the 2D one.
    static kavrin::Method* Fake(const char* name, std::initializer_list<const char*> params)
    {
        return FindMember(UIReflectionTests_FakePhysics, name, params);
    }

    // Registers a fitting method for all six queries. It replaces whatever was registered before,
    // which the misfit test relies on to mend a bad entry.
    static void RegisterAllFakes()
    {
        PhysicsQueryRegistry_Register(PhysicsQuery::Raycast3D, Fake("Raycast", {"ray", "hitInfo", "maxDistance", "layerMask"}));
        PhysicsQueryRegistry_Register(PhysicsQuery::Raycast2D, Fake("Raycast", {"origin", "direction", "distance", "layerMask"}));
        PhysicsQueryRegistry_Register(PhysicsQuery::Raycast3DAll, Fake("RaycastAll", {"ray", "maxDistance", "layerMask"}));
        PhysicsQueryRegistry_Register(PhysicsQuery::GetRayIntersectionAll, Fake("GetRayIntersectionAll", {"ray", "distance", "layerMask"}));
        PhysicsQueryRegistry_Register(PhysicsQuery::GetRayIntersectionAllNonAlloc,
                                      Fake("GetRayIntersectionNonAlloc", {"ray", "results", "distance", "layerMask"}));
        PhysicsQueryRegistry_Register(PhysicsQuery::GetRaycastNonAlloc, Fake("RaycastNonAlloc", {"ray", "results", "maxDistance", "layerMask"}));
    }

    // Reads the static getter, hence the null instance. The call has a side effect: the first one
    // after a reset builds the instance and binds the queries.
    static ReflectionMethodsCache* Singleton()
    {
        return Invoke<ReflectionMethodsCache*>(FindMember(ZolvaEngine_UI_ReflectionMethodsCache, "get_Singleton", {}), nullptr);
    }

    // The two nonzero components, 3 and 1, are the ones Args prints, so calls made with this ray
    // log "3,1".
    const Ray m_Ray{{3, 0, 0}, {0, 0, 1}};
};

// A query that nobody registered is no error: the read succeeds and the entry stays null, so code
// using the cache has to test an entry before it invokes it.
TEST_F(UIReflectionMethodsCache, WithNothingRegisteredEveryEntryIsNullAndTheInstanceIsKept)
{
    ReflectionMethodsCache* cache = Singleton();
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(nullptr, cache->raycast3D);
    EXPECT_EQ(nullptr, cache->raycast3DAll);
    EXPECT_EQ(nullptr, cache->raycast2D);
    EXPECT_EQ(nullptr, cache->getRayIntersectionAll);
    EXPECT_EQ(nullptr, cache->getRayIntersectionAllNonAlloc);
    EXPECT_EQ(nullptr, cache->getRaycastNonAlloc);
    EXPECT_EQ(cache, Singleton()) << "a second read returns the same instance";
}

TEST_F(UIReflectionMethodsCache, RegisteredQueriesAreBoundAndCalledWithTheirArguments)
{
    RegisterAllFakes();
    ReflectionMethodsCache* cache = Singleton();
    // Fatal checks, because the entries are dereferenced below.
    ASSERT_NE(nullptr, cache->raycast3D);
    ASSERT_NE(nullptr, cache->raycast3DAll);
    ASSERT_NE(nullptr, cache->raycast2D);
    ASSERT_NE(nullptr, cache->getRayIntersectionAll);
    ASSERT_NE(nullptr, cache->getRayIntersectionAllNonAlloc);
    ASSERT_NE(nullptr, cache->getRaycastNonAlloc);

    RaycastHit hit{};
    // The by-reference parameter is passed as an address, so the fake writes straight into this
    // local.
    EXPECT_TRUE(kavrin::InvokeDelegate<bool>(&cache->raycast3D->base, m_Ray, &hit, 40.0f, int32_t{5}));
    EXPECT_EQ(20.0f, hit.m_Distance) << "the hit comes back through the reference";
    EXPECT_EQ(5, hit.m_Collider);
    RaycastHit2D hit2D = kavrin::InvokeDelegate<RaycastHit2D>(&cache->raycast2D->base, Vector2{7, 0}, Vector2{0, 1}, 30.0f, int32_t{6});
    EXPECT_EQ(30.0f, hit2D.m_Distance);
    // The negative mask shows that the sign survives the call; it is logged as -5.
    auto* all = kavrin::InvokeDelegate<kavrin::ArrayOf<RaycastHit>*>(&cache->raycast3DAll->base, m_Ray, 50.0f, int32_t{-5});
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(2u, all->length);
    EXPECT_EQ(50.0f, (*all)[1].m_Distance);
    auto* all2D = kavrin::InvokeDelegate<kavrin::ArrayOf<RaycastHit2D>*>(&cache->getRayIntersectionAll->base, m_Ray, 60.0f, int32_t{1});
    ASSERT_NE(nullptr, all2D);
    EXPECT_EQ(3u, all2D->length);
    // The array is longer than the single hit reported, so the returned count cannot be mistaken
    // for the array's length.
    auto* results2D = static_cast<kavrin::ArrayOf<RaycastHit2D>*>(kavrin_array_new(ZolvaEngine_RaycastHit2D, 4));
    EXPECT_EQ(1, kavrin::InvokeDelegate<int32_t>(&cache->getRayIntersectionAllNonAlloc->base, m_Ray, results2D, 70.0f, int32_t{2}));
    EXPECT_EQ(70.0f, (*results2D)[0].m_Distance);
    auto* results = static_cast<kavrin::ArrayOf<RaycastHit>*>(kavrin_array_new(ZolvaEngine_RaycastHit, 4));
    EXPECT_EQ(4, kavrin::InvokeDelegate<int32_t>(&cache->getRaycastNonAlloc->base, m_Ray, results, 80.0f, int32_t{3}));
    EXPECT_EQ(80.0f, (*results)[0].m_Distance);

    // The list follows the order of the invocations above. As the argument values differ from call
    // to call, a swapped argument or a delegate bound to another fake changes at least one line.
    EXPECT_EQ((std::vector<std::string>{"raycast3D 3,1 40 5", "raycast2D 7,1 30 6", "raycast3DAll 3,1 50 -5", "getRayIntersectionAll 3,1 60 1",
                                        "getRayIntersectionAllNonAlloc 3,1 70 2", "getRaycastNonAlloc 3,1 80 3"}),
              g_Calls);
}

TEST_F(UIReflectionMethodsCache, TheQueriesAreLookedUpOnceAtTheFirstRead)
{
    // The 2D queries only, as in a build whose 3D physics layer has no queries.
    PhysicsQueryRegistry_Register(PhysicsQuery::Raycast2D, Fake("Raycast", {"origin", "direction", "distance", "layerMask"}));
    PhysicsQueryRegistry_Register(PhysicsQuery::GetRayIntersectionAll, Fake("GetRayIntersectionAll", {"ray", "distance", "layerMask"}));
    ReflectionMethodsCache* cache = Singleton();
    EXPECT_EQ(nullptr, cache->raycast3D);
    EXPECT_EQ(nullptr, cache->raycast3DAll);
    EXPECT_EQ(nullptr, cache->getRaycastNonAlloc);
    EXPECT_NE(nullptr, cache->raycast2D);
    EXPECT_NE(nullptr, cache->getRayIntersectionAll);
    EXPECT_EQ(nullptr, cache->getRayIntersectionAllNonAlloc);

    // All six are registered now, but the instance already exists, so this read returns it without
    // another lookup. Entries that were null at the first read stay null.
    RegisterAllFakes();
    EXPECT_EQ(cache, Singleton());
    EXPECT_EQ(nullptr, cache->raycast3D) << "a later registration changes nothing the instance holds";
    EXPECT_EQ(nullptr, cache->getRayIntersectionAllNonAlloc);
}

// Each case spoils one query in a different way: too few parameters, a hit passed by value,
// another result type. The whole read fails, not just the entry concerned.
TEST_F(UIReflectionMethodsCache, AQueryOfAnotherShapeFailsTheReadWithAnInvalidCast)
{
    struct Case
    {
        PhysicsQuery query;
        const char* method;
        // The strings' backing array lives as long as cases does. Copying a Case does not copy
        // that array, so a copy must not outlive the table.
        std::initializer_list<const char*> params;
        const char* message;
    };
    const Case cases[] = {
        {PhysicsQuery::Raycast2D, "MisfitRaycast2D", {"origin", "direction", "distance"},
         "The physics query UIReflectionTests.FakePhysics.MisfitRaycast2D does not fit ZolvaEngine.UI.ReflectionMethodsCache/Raycast2DCallback."},
        {PhysicsQuery::Raycast3D, "MisfitRaycastByValue", {"ray", "hitInfo", "maxDistance", "layerMask"},
         "The physics query UIReflectionTests.FakePhysics.MisfitRaycastByValue does not fit ZolvaEngine.UI.ReflectionMethodsCache/Raycast3DCallback."},
        {PhysicsQuery::Raycast3DAll, "MisfitRaycastAllResult", {"ray", "maxDistance", "layerMask"},
         "The physics query UIReflectionTests.FakePhysics.MisfitRaycastAllResult does not fit ZolvaEngine.UI.ReflectionMethodsCache/RaycastAllCallback."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        // Start from six fitting queries and then replace one, so the failure can come from
        // nothing but the misfit.
        RegisterAllFakes();
        PhysicsQueryRegistry_Register(c.query, Fake(c.method, c.params));
        Raised raised = RaisedBy([] { Singleton(); });
        EXPECT_EQ("System.InvalidCastException", raised.type);
        // The message names both the offending method and the delegate type it was meant to fit,
        // so the exact text is compared.
        EXPECT_EQ(c.message, raised.message);

        // No half-bound instance was kept: with the query mended, the next read binds all six.
        RegisterAllFakes();
        ReflectionMethodsCache* cache = Singleton();
        EXPECT_NE(nullptr, cache->raycast3D);
        EXPECT_NE(nullptr, cache->getRaycastNonAlloc);
        // Without this reset the next case would be handed the good instance just built, and its
        // misfit would raise nothing.
        ReflectionMethodsCache_ResetForTests();
    }
}

TEST_F(UIReflectionMethodsCache, TheRegistryKeepsTheLastRegistrationAndRefusesUnknownQueries)
{
    kavrin::Method* raycast2D = Fake("Raycast", {"origin", "direction", "distance", "layerMask"});
    PhysicsQueryRegistry_Register(PhysicsQuery::Raycast2D, raycast2D);
    EXPECT_EQ(raycast2D, PhysicsQueryRegistry_Find(PhysicsQuery::Raycast2D));
    // Registering null is accepted as a removal; the empty-log check further down shows that it
    // reports nothing.
    PhysicsQueryRegistry_Register(PhysicsQuery::Raycast2D, nullptr);
    EXPECT_EQ(nullptr, PhysicsQueryRegistry_Find(PhysicsQuery::Raycast2D)) << "null takes a registration back";

    // The last query and one past it.
    kavrin::Method* nonAlloc = Fake("RaycastNonAlloc", {"ray", "results", "maxDistance", "layerMask"});
    PhysicsQueryRegistry_Register(PhysicsQuery::GetRaycastNonAlloc, nonAlloc);
    EXPECT_EQ(nonAlloc, PhysicsQueryRegistry_Find(PhysicsQuery::GetRaycastNonAlloc));
    EXPECT_TRUE(LogRecords().empty());
    // Count is 6, one past the last valid query, and -1 lies below the first, so both bounds are
    // tested. Such a registration is logged and dropped; it does not raise.
    PhysicsQueryRegistry_Register(PhysicsQuery::Count, nonAlloc);
    PhysicsQueryRegistry_Register(static_cast<PhysicsQuery>(-1), nonAlloc);
    EXPECT_EQ(nullptr, PhysicsQueryRegistry_Find(PhysicsQuery::Count));
    EXPECT_EQ(nullptr, PhysicsQueryRegistry_Find(static_cast<PhysicsQuery>(-1)));
    // Counted after both Find calls, so exactly two records also shows that looking up an unknown
    // query gives null without logging.
    ASSERT_EQ(2u, LogRecords().size());
    EXPECT_EQ(0, LogRecords()[0].type);
    EXPECT_EQ("No physics query 6 to register.", LogRecords()[0].text);
    EXPECT_EQ("No physics query -1 to register.", LogRecords()[1].text);
}
}
