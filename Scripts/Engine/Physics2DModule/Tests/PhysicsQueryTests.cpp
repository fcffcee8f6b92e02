// The script side of the 2D and 3D physics queries over stand-in natives registered under their
// binding texts (the 2D physics natives come with the physics subsystem): the defaults each
// overload fills, the legacy filter and its consistency pass, the array forms, the hit records'
// accessors and collider lookup, and the polygon path index check.

#include "Scripts/Engine/Physics2DModule/Physics2DModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace scripttest;
using ZolvaEngine::ContactFilter2D;
using ZolvaEngine::Ray;
using ZolvaEngine::RaycastHit2D;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;

namespace PhysicsQueryTests
{
using Obj = kavrin::Object;
// Checks the physics queries by invoking registered script methods and looking at what arrives at
// the engine boundary. The fixture registers test natives that record their arguments in g_Query
// or append to g_Calls, and routes instance lookups to g_Objects. A test sets the globals, invokes
// a method found by class, name and parameter names, then compares the record with the expected
// values. As all of this is shared global state, SetUp resets the knobs and logs, and each query
// native clears g_Query before filling it.
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Same bits as the filter's own ceiling, so the angle results can be compared exactly.
const float kMaxAngle = std::bit_cast<float>(0x43B3FFFDu);   // 359.999908

// What the last query received.
struct Query
{
    // 2D and 3D arguments have separate slots. A query fills one pair and leaves the other at
    // zero.
    Vector2 origin{}, direction{};
    Vector3 origin3{}, direction3{};
    float distance = 0;
    ContactFilter2D filter{};
    int32_t layerMask = 0;
    // -1 stands for no array, which keeps a null array distinct from an empty one of length 0.
    int32_t resultsLength = -1;
    // Set by the single-hit native only, from the state of the record before anything is written
    // to it.
    bool hitWasZeroed = false;
};
// Not reset by SetUp; it holds the latest query until the next query native runs.
Query g_Query;
bool g_HitTriggers = false;
int32_t g_HitCollider = 0;   // the collider id a single-hit query reports (0: no hit)
std::vector<std::string> g_Calls;
std::map<int32_t, Obj*> g_Objects;   // instance id -> live script object

bool QueriesHitTriggers() { return g_HitTriggers; }
// Plays the engine's part for a single hit: records the arguments, then reports a miss or a
// made-up hit depending on g_HitCollider.
int32_t RaycastNative(Vector2& origin, Vector2& direction, float distance, ContactFilter2D& filter, RaycastHit2D& hit)
{
    // Clearing the whole record keeps a value from an earlier query from satisfying a later check.
    g_Query = {};
    g_Query.origin = origin;
    g_Query.direction = direction;
    g_Query.distance = distance;
    g_Query.filter = filter;
    const RaycastHit2D zero{};
    // A byte comparison works here because the record is 36 bytes of four-byte members, with no
    // padding to hold stray values.
    g_Query.hitWasZeroed = std::memcmp(&hit, &zero, sizeof hit) == 0;
    // On a miss the record is left as received, so the caller sees zeros only if it zeroed the
    // record itself.
    if (g_HitCollider == 0)
        return 0;
    // The point is origin plus direction, easy to predict: (1, 2) and (3, 4) give (4, 6).
    hit.m_Point = Vector2{origin.x + direction.x, origin.y + direction.y};
    hit.m_Distance = 1.0f;
    hit.m_Collider = g_HitCollider;
    return 1;
}
// Writes up to three hits with collider ids 1, 2, 3.
int32_t FillHits(kavrin::Array* results)
{
    // A null array is noted as -1, and the same number then feeds the count below.
    g_Query.resultsLength = results ? static_cast<int32_t>(results->length) : -1;
    // The smaller of 3 and the array length: length 2 gives 2, length 4 gives 3, length 0 gives 0.
    // A null array gives -1, for which the loop does not run.
    const int32_t count = std::min<int32_t>(3, g_Query.resultsLength);
    for (int32_t i = 0; i < count; ++i)
        kavrin::ArrayElements<RaycastHit2D>(results)[i].m_Collider = i + 1;
    return count;
}
// Keeps the filter exactly as it arrived, which lets a test see whether the script side altered
// it.
int32_t RaycastNonAllocNative(Vector2& origin, Vector2& direction, float distance, ContactFilter2D& filter, kavrin::Array* results)
{
    g_Query = {};
    g_Query.origin = origin;
    g_Query.direction = direction;
    g_Query.distance = distance;
    g_Query.filter = filter;
    return FillHits(results);
}
// A missing class is reported as a test failure, but the null is still returned and the test goes
// on.
kavrin::Class* Physics2DClass(const char* name)
{
    kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.Physics2DModule.dll"), "ZolvaEngine", name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}
kavrin::Array* IntersectionAllNative(Vector3& origin, Vector3& direction, float distance, int32_t layerMask)
{
    g_Query = {};
    g_Query.origin3 = origin;
    g_Query.direction3 = direction;
    g_Query.distance = distance;
    g_Query.layerMask = layerMask;
    // Two untouched elements whatever the ray, so callers can expect a length of 2.
    return kavrin_array_new(Physics2DClass("RaycastHit2D"), 2);
}
int32_t IntersectionNonAllocNative(Vector3& origin, Vector3& direction, float distance, int32_t layerMask, kavrin::Array* results)
{
    g_Query = {};
    g_Query.origin3 = origin;
    g_Query.direction3 = direction;
    g_Query.distance = distance;
    g_Query.layerMask = layerMask;
    // The 3D form shares the fill with the 2D one; only the recorded arguments differ.
    return FillHits(results);
}
void SetPathNative(Obj*, int32_t index, kavrin::Array* points)
{
    // One log entry holds index and point count, for example "SetPath 5 points 3", with -1 for a
    // null array.
    g_Calls.push_back("SetPath " + std::to_string(index) + " points " + std::to_string(points ? points->length : -1));
}
Obj* FindByID(int32_t id)
{
    // Logged before the search, so even a failed lookup leaves a trace. Tests that expect no
    // lookup rely on this by checking that the log is empty.
    g_Calls.push_back("find " + std::to_string(id));
    auto found = g_Objects.find(id);
    return found != g_Objects.end() ? found->second : nullptr;
}

// The static initialiser runs on the first call only, so the natives are added once however many
// tests run.
void RegisterNatives()
{
    static const bool registered = [] {
        // The name is the binding text without its parameter list; a mismatch would leave the
        // binding without this native.
        kavrin::AddInternalCall("ZolvaEngine.Physics2D::get_queriesHitTriggers", &QueriesHitTriggers);
        kavrin::AddInternalCall("ZolvaEngine.Physics2D::Raycast_Internal_Injected", &RaycastNative);
        kavrin::AddInternalCall("ZolvaEngine.Physics2D::RaycastNonAlloc_Internal_Injected", &RaycastNonAllocNative);
        kavrin::AddInternalCall("ZolvaEngine.Physics2D::GetRayIntersectionAll_Internal_Injected", &IntersectionAllNative);
        kavrin::AddInternalCall("ZolvaEngine.Physics2D::GetRayIntersectionNonAlloc_Internal_Injected", &IntersectionNonAllocNative);
        kavrin::AddInternalCall("ZolvaEngine.PolygonCollider2D::SetPath_Internal", &SetPathNative);
        return true;
    }();
    (void)registered;
}

kavrin::Method* Physics2DMember(const char* name, std::initializer_list<const char*> params)
{
    // Parameter names pick the overload, since the Raycast forms all share one method name.
    return FindMember(Physics2DClass("Physics2D"), name, params);
}

// Stricter than ==: it tells 0 from -0, and it would accept two NaNs with equal bits.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Shared set-up for the query tests: natives in place, lookups answered from g_Objects, and logs
// and knobs at their neutral values.
class ScriptPhysicsQueryTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The lookup answer outlives the test, so it is put back to finding nothing and later
        // tests do not reach into this file's object map.
        InstanceLookupAnswer() = [](int32_t) -> Obj* { return nullptr; };
    }
    void SetUp() override
    {
        RegisterNatives();
        InstallInstanceLookupStandIn();
        // Both the 2D and the 3D collider getters end up here, which is why one map of ids serves
        // both.
        InstanceLookupAnswer() = [](int32_t id) { return FindByID(id); };
        g_Calls.clear();
        g_Objects.clear();
        g_HitTriggers = false;
        g_HitCollider = 0;
    }
};

// Runs each Raycast overload and compares the filter that reaches the native, first with the
// trigger setting off and then with it on.
TEST_F(ScriptPhysicsQueryTest, SingleHitOverloadsFillDistanceLayersAndFiniteDepths)
{
    const Vector2 o{1, 2}, d{0, -1};
    struct Case
    {
        const char* what;
        std::function<void()> call;
        float distance;
        int32_t layerMask;
        float minDepth, maxDepth;
    };
    // Each row pairs a call with the distance, mask and depths it should produce. The lambdas
    // capture o and d by reference, so they must be called while this scope is alive.
    const Case cases[] = {
        {"(origin, direction)", [&] { Invoke<RaycastHit2D>(Physics2DMember("Raycast", {"origin", "direction"}), nullptr, o, d); }, kInf, -5, -FLT_MAX,
         FLT_MAX},
        {"+ distance", [&] { Invoke<RaycastHit2D>(Physics2DMember("Raycast", {"origin", "direction", "distance"}), nullptr, o, d, 10.0f); }, 10, -5,
         -FLT_MAX, FLT_MAX},
        {"+ layers", [&] {
             // Mask 0x30 has bits 4 and 5 set, unlike the default -5, so a mask that was dropped
             // on the way would show.
             Invoke<RaycastHit2D>(Physics2DMember("Raycast", {"origin", "direction", "distance", "layerMask"}), nullptr, o, d, 10.0f, int32_t{0x30});
         },
         10, 0x30, -FLT_MAX, FLT_MAX},
        {"+ min depth", [&] {
             Invoke<RaycastHit2D>(Physics2DMember("Raycast", {"origin", "direction", "distance", "layerMask", "minDepth"}), nullptr, o, d, 10.0f,
                                  int32_t{0x30}, 2.0f);
         },
         10, 0x30, 2, FLT_MAX},
        {"+ max depth, given the wrong way round", [&] {
             // Depths 9 and -3 are given in reverse; the filter's swap should deliver -3 and 9.
             Invoke<RaycastHit2D>(Physics2DMember("Raycast", {"origin", "direction", "distance", "layerMask", "minDepth", "maxDepth"}), nullptr, o, d,
                                  10.0f, int32_t{0x30}, 9.0f, -3.0f);
         },
         10, 0x30, -3, 9},
    };
    for (bool triggers : {false, true})
    {
        // Set before the calls because the legacy filter reads the setting while it is being
        // built.
        g_HitTriggers = triggers;
        for (const Case& c : cases)
        {
            c.call();
            const ContactFilter2D& f = g_Query.filter;
            EXPECT_EQ(1.0f, g_Query.origin.x) << c.what;
            EXPECT_EQ(-1.0f, g_Query.direction.y) << c.what;
            // The first row expects true infinity here: unlike the depths, the distance is not
            // made finite.
            EXPECT_TRUE(SameBits(c.distance, g_Query.distance)) << c.what;
            EXPECT_EQ(c.layerMask, f.layerMask) << c.what;
            EXPECT_EQ(c.minDepth, f.minDepth) << c.what;
            EXPECT_EQ(c.maxDepth, f.maxDepth) << c.what;
            EXPECT_EQ(triggers, f.hitTriggers) << c.what;
            EXPECT_TRUE(f.filterLayers && f.filterDepth) << c.what;
            EXPECT_FALSE(f.useOutsideDepth || f.useNormalAngle || f.useOutsideNormalAngle) << c.what;
            // The legacy filter starts all zero: angles 0 and 0 stay as they are.
            EXPECT_EQ(0.0f, f.minNormalAngle) << c.what;
            EXPECT_EQ(0.0f, f.maxNormalAngle) << c.what;
            // Shows that the script side cleared the record before the call, not afterwards.
            EXPECT_TRUE(g_Query.hitWasZeroed) << c.what;
        }
    }

    // No hit: the zero-filled record, whose collider is null without a lookup.
    const RaycastHit2D miss = Invoke<RaycastHit2D>(Physics2DMember("Raycast", {"origin", "direction"}), nullptr, o, d);
    // SetUp left g_HitCollider at 0 and nothing here changes it, so this query misses.
    EXPECT_EQ(0, miss.m_Collider);
    kavrin::Method* collider = FindMember(Physics2DClass("RaycastHit2D"), "get_collider", {});
    // The accessor is invoked on a non-const address, and miss is const, hence the copy.
    RaycastHit2D missCopy = miss;
    EXPECT_EQ(nullptr, Invoke<Obj*>(collider, &missCopy));
    // An empty log shows that FindByID was not reached for id 0.
    EXPECT_TRUE(g_Calls.empty());
}

// Covers the consistency pass twice: through the legacy filter, and called directly on filters
// with awkward limits.
TEST_F(ScriptPhysicsQueryTest, LegacyFilterAndConsistencyMakeLimitsFiniteAndOrdered)
{
    // Depths 10 and 2 come in reversed and should leave as 2 and 10, with the mask untouched.
    const ContactFilter2D legacy = Invoke<ContactFilter2D>(FindMember(Physics2DClass("ContactFilter2D"), "CreateLegacyFilter",
                                                                      {"layerMask", "minDepth", "maxDepth"}),
                                                           nullptr, int32_t{-5}, 10.0f, 2.0f);
    EXPECT_EQ(2.0f, legacy.minDepth);
    EXPECT_EQ(10.0f, legacy.maxDepth);
    EXPECT_EQ(-5, legacy.layerMask);

    struct Case
    {
        float minDepth, maxDepth, minAngle, maxAngle;
        float wantMinDepth, wantMaxDepth, wantMinAngle, wantMaxAngle;
    };
    // Limits are repaired first and ordered second. Angles 400 and -5 clamp to the ceiling and 0,
    // and the swap then gives 0 and the ceiling. Depths +infinity and -infinity become -FLT_MAX
    // and FLT_MAX, already in order, so no swap follows. A NaN angle falls to 0 on the minimum
    // side and to the ceiling on the maximum side.
    const Case cases[] = {
        {-kInf, kInf, 0, 90, -FLT_MAX, FLT_MAX, 0, 90},
        {kInf, -kInf, 0, 90, -FLT_MAX, FLT_MAX, 0, 90},   // each bound by its own side
        {kNaN, kNaN, 0, 90, -FLT_MAX, FLT_MAX, 0, 90},
        {5, 1, 0, 90, 1, 5, 0, 90},
        {1, kNaN, 0, 90, 1, FLT_MAX, 0, 90},
        {0, 1, 400, -5, 0, 1, 0, kMaxAngle},
        {0, 1, kNaN, kNaN, 0, 1, 0, kMaxAngle},
        {0, 1, 10, kNaN, 0, 1, 10, kMaxAngle},
        {0, 1, kNaN, 20, 0, 1, 0, 20},
        {0, 1, 30, 20, 0, 1, 20, 30},
        {0, 1, -1, 500, 0, 1, 0, kMaxAngle},
        {0, 1, 360, 360, 0, 1, kMaxAngle, kMaxAngle},
    };
    kavrin::Method* check = FindMember(Physics2DClass("ContactFilter2D"), "CheckConsistency", {});
    for (const Case& c : cases)
    {
        ContactFilter2D filter{};
        filter.minDepth = c.minDepth;
        filter.maxDepth = c.maxDepth;
        filter.minNormalAngle = c.minAngle;
        filter.maxNormalAngle = c.maxAngle;
        // The filter's address is the method's self, so the pass edits this local directly and the
        // checks below read the result.
        Invoke<void>(check, &filter);
        EXPECT_EQ(c.wantMinDepth, filter.minDepth) << c.minDepth << " " << c.maxDepth;
        EXPECT_EQ(c.wantMaxDepth, filter.maxDepth) << c.minDepth << " " << c.maxDepth;
        EXPECT_EQ(c.wantMinAngle, filter.minNormalAngle) << c.minAngle << " " << c.maxAngle;
        EXPECT_EQ(c.wantMaxAngle, filter.maxNormalAngle) << c.minAngle << " " << c.maxAngle;
    }
}

// Covers the forms that take an array or a 3D ray: what they pass on, which defaults they add and
// which count they return.
TEST_F(ScriptPhysicsQueryTest, ArrayFormsPassTheirFilterAsGivenAndReturnTheCount)
{
    kavrin::Class* hitClass = Physics2DClass("RaycastHit2D");
    ContactFilter2D given{};
    // The consistency pass would turn this NaN into -FLT_MAX and the 400 below into the ceiling,
    // so finding both unchanged shows that the pass was not run.
    given.minDepth = kNaN;          // not normalised on this road
    given.minNormalAngle = 400;
    given.layerMask = 0x7;
    kavrin::Array* results = kavrin_array_new(hitClass, 2);
    // The native offers three hits but the array holds two, so the count is 2.
    EXPECT_EQ(2, Invoke<int32_t>(Physics2DMember("Raycast", {"origin", "direction", "contactFilter", "results"}), nullptr, Vector2{0, 0}, Vector2{1, 0},
                                 given, results));
    EXPECT_TRUE(std::isnan(g_Query.filter.minDepth));
    EXPECT_EQ(400.0f, g_Query.filter.minNormalAngle);
    EXPECT_EQ(0x7, g_Query.filter.layerMask);
    EXPECT_EQ(kInf, g_Query.distance);
    // Element 1 holding id 2 means that id 1 went to element 0.
    EXPECT_EQ(2, kavrin::ArrayElements<RaycastHit2D>(results)[1].m_Collider) << "written from index 0";
    // An empty array gives min(3, 0) = 0 hits, yet the query still runs and its distance of 4 is
    // recorded.
    EXPECT_EQ(0, Invoke<int32_t>(Physics2DMember("Raycast", {"origin", "direction", "contactFilter", "results", "distance"}), nullptr, Vector2{0, 0},
                                 Vector2{1, 0}, given, kavrin_array_new(hitClass, 0), 4.0f));
    EXPECT_EQ(4.0f, g_Query.distance);

    // 3D rays: origin and direction as they are, layer mask -5 and +infinity unless given.
    const Ray ray{Vector3{1, 2, -10}, Vector3{0, 0, 1}};
    struct Case
    {
        std::function<int32_t()> call;
        float distance;
        int32_t layerMask;
    };
    // The allocating forms return an array and the others a number; the lambdas reduce both to a
    // count so that one loop can check them.
    const Case cases[] = {
        {[&] { return (int32_t)Invoke<kavrin::Array*>(Physics2DMember("GetRayIntersectionAll", {"ray"}), nullptr, ray)->length; }, kInf, -5},
        {[&] { return (int32_t)Invoke<kavrin::Array*>(Physics2DMember("GetRayIntersectionAll", {"ray", "distance"}), nullptr, ray, 5.0f)->length; }, 5,
         -5},
        {[&] {
             return (int32_t)Invoke<kavrin::Array*>(Physics2DMember("GetRayIntersectionAll", {"ray", "distance", "layerMask"}), nullptr, ray, 5.0f,
                                                    int32_t{1})
                 ->length;
         },
         5, 1},
        {[&] { return Invoke<int32_t>(Physics2DMember("GetRayIntersectionNonAlloc", {"ray", "results"}), nullptr, ray, kavrin_array_new(hitClass, 4)); },
         kInf, -5},
        {[&] {
             return Invoke<int32_t>(Physics2DMember("GetRayIntersectionNonAlloc", {"ray", "results", "distance"}), nullptr, ray,
                                    kavrin_array_new(hitClass, 4), 6.0f);
         },
         6, -5},
        {[&] {
             return Invoke<int32_t>(Physics2DMember("GetRayIntersectionNonAlloc", {"ray", "results", "distance", "layerMask"}), nullptr, ray,
                                    kavrin_array_new(hitClass, 1), 6.0f, int32_t{8});
         },
         6, 8},
    };
    // The allocating native answers with 2 elements each time. The others give min(3, 4) = 3 twice
    // and min(3, 1) = 1.
    const int32_t wantCounts[] = {2, 2, 2, 3, 3, 1};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // The call has to come first: it fills g_Query, which the following checks read.
        EXPECT_EQ(wantCounts[i], cases[i].call()) << i;
        EXPECT_EQ(-10.0f, g_Query.origin3.z) << i;
        EXPECT_EQ(1.0f, g_Query.direction3.z) << i;
        EXPECT_EQ(cases[i].distance, g_Query.distance) << i;
        EXPECT_EQ(cases[i].layerMask, g_Query.layerMask) << i;
    }
}

// Follows ids from hit records to objects, for the 2D record and then for its 3D counterpart, with
// right, wrong and vanished objects.
TEST_F(ScriptPhysicsQueryTest, HitRecordsAnswerTheirFieldsAndOnlyLiveCollidersOfTheirKind)
{
    Obj* polygon = kavrin_object_new(Physics2DClass("PolygonCollider2D"));
    Obj* notACollider = kavrin_object_new(CoreClass("GameObject"));
    kavrin::Class* collider3D = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.PhysicsModule.dll"), "ZolvaEngine", "Collider");
    // Stops the test here on a null class, since the next line creates an object from it.
    ASSERT_NE(nullptr, collider3D);
    Obj* box = kavrin_object_new(collider3D);
    // Id 11 is a 2D collider, 12 is no collider and 13 is a 3D collider, so each getter has one id
    // to accept and others to refuse.
    g_Objects = {{11, polygon}, {12, notACollider}, {13, box}};

    g_HitCollider = 11;
    RaycastHit2D hit = Invoke<RaycastHit2D>(Physics2DMember("Raycast", {"origin", "direction"}), nullptr, Vector2{1, 2}, Vector2{3, 4});
    kavrin::Class* hit2D = Physics2DClass("RaycastHit2D");
    const Vector2 point = Invoke<Vector2>(FindMember(hit2D, "get_point", {}), &hit);
    EXPECT_EQ(4.0f, point.x);
    // 2 + 4 from the native's origin plus direction; x is 1 + 3 in the same way.
    EXPECT_EQ(6.0f, point.y);
    EXPECT_EQ(1.0f, Invoke<float>(FindMember(hit2D, "get_distance", {}), &hit));
    kavrin::Method* collider2DOf = FindMember(hit2D, "get_collider", {});
    EXPECT_EQ(polygon, Invoke<Obj*>(collider2DOf, &hit)) << "a polygon collider is a 2D collider";
    // Only the id in the local record changes, so the getter must resolve it afresh instead of
    // returning the polygon again.
    hit.m_Collider = 12;
    EXPECT_EQ(nullptr, Invoke<Obj*>(collider2DOf, &hit)) << "a game object is not";
    hit.m_Collider = 13;
    EXPECT_EQ(nullptr, Invoke<Obj*>(collider2DOf, &hit)) << "nor is a 3D collider";
    hit.m_Collider = 11;
    // The record still holds id 11, but a lookup now yields null, and so must the getter.
    g_Objects.erase(11);   // destroyed meanwhile: the lookup finds nothing
    EXPECT_EQ(nullptr, Invoke<Obj*>(collider2DOf, &hit));

    // The 3D record: point, normal, distance at their places; a 3D collider only.
    struct Hit3D
    {
        // Mirrors the 3D record's layout by hand: two vectors of 12 bytes, face at 24, distance at
        // 28, uv at 32 and collider at 40, 44 bytes in all.
        Vector3 point, normal;
        uint32_t face;
        float distance;
        Vector2 uv;
        int32_t collider;
    };
    static_assert(sizeof(Hit3D) == 44);
    kavrin::Class* hitClass3D = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.PhysicsModule.dll"), "ZolvaEngine", "RaycastHit");
    ASSERT_NE(nullptr, hitClass3D);
    // Ties the registered class to the mirror; with a different size the getters would read the
    // wrong bytes of hit3.
    EXPECT_EQ(44, kavrin_class_value_size(hitClass3D));
    // Neighbouring fields get different values, so a getter that read face instead of distance
    // would answer something other than 2.5.
    Hit3D hit3 = {{1, 2, 3}, {0, 1, 0}, 7, 2.5f, {0.5f, 0.5f}, 13};
    EXPECT_EQ(3.0f, Invoke<Vector3>(FindMember(hitClass3D, "get_point", {}), &hit3).z);
    EXPECT_EQ(1.0f, Invoke<Vector3>(FindMember(hitClass3D, "get_normal", {}), &hit3).y);
    EXPECT_EQ(2.5f, Invoke<float>(FindMember(hitClass3D, "get_distance", {}), &hit3));
    kavrin::Method* collider3DOf = FindMember(hitClass3D, "get_collider", {});
    // Id 13, refused by the 2D getter above, is the one accepted here.
    EXPECT_EQ(box, Invoke<Obj*>(collider3DOf, &hit3));
    hit3.collider = 12;
    EXPECT_EQ(nullptr, Invoke<Obj*>(collider3DOf, &hit3));
    hit3.collider = 0;
    // Earlier lookups have filled the log, so it is emptied to let the check below speak for this
    // one call.
    g_Calls.clear();
    EXPECT_EQ(nullptr, Invoke<Obj*>(collider3DOf, &hit3));
    EXPECT_TRUE(g_Calls.empty()) << "id 0 is no hit: nothing to look up";
}

// Checks both sides of the sign test in SetPath: -1 raises an exception, while 0 and 5 are handed
// on.
TEST_F(ScriptPhysicsQueryTest, NegativePolygonPathIndexRaisesBeforeTheNative)
{
    Obj* polygon = kavrin_object_new(Physics2DClass("PolygonCollider2D"));
    kavrin::Method* setPath = FindMember(Physics2DClass("PolygonCollider2D"), "SetPath", {"index", "points"});
    kavrin::Array* points = kavrin_array_new(CoreClass("Vector2"), 3);

    int32_t index = -1;
    // The runtime takes a value argument by address and an object argument as the pointer itself,
    // hence &index next to plain points.
    void* args[] = {&index, points};
    Obj* exception = nullptr;
    // Invoked through the runtime directly so that the exception lands in a local and can be
    // examined.
    kavrin_runtime_invoke(setPath, polygon, args, &exception);
    // The checks below read the exception object, so the test must end here if there is none.
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("System.ArgumentOutOfRangeException", kavrin_class_get_full_name(kavrin_object_get_class(exception)));
    // SetPath gives its sentence to the raise call as the parameter name, so that is where the
    // text is read back.
    EXPECT_EQ("Negative path index -1 is invalid.", Utf8(kavrin_exception_get_param_name(exception)));
    // No log entry means the raise left SetPath before the native was called.
    EXPECT_TRUE(g_Calls.empty());

    // Zero and above reach the native, which checks the upper bound itself.
    for (int32_t i : {0, 5})
        Invoke<void>(setPath, polygon, i, points);
    // Comparing the whole log checks order and number of calls too: one native call for each
    // accepted index and none for -1.
    EXPECT_EQ((std::vector<std::string>{"SetPath 0 points 3", "SetPath 5 points 3"}), g_Calls);
}
}
