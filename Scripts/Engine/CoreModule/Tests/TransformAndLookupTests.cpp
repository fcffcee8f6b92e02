// Transform, GameObject and Component as script code sees them, over stand-in natives registered
// under the binding texts: what the script side adds (overload defaults, degrees to radians, the
// rectangle-transform warning, the Find check, the child walk, the result slot of the fast
// lookup, the flag sets of the list searches, the typed casts and the forwarders).

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinBinding.h"

#include <bit>
#include <functional>
#include <string>
#include <vector>

using namespace scripttest;
using ZolvaEngine::Vector3;

namespace
{
using Obj = kavrin::Object;

// The natives below record their arguments in these globals and take their answers from them, so a
// test sets the answers, makes a script call and then reads the records. g_Calls keeps the order
// of calls as text. SetUp resets only part of this state: g_Direction, g_RotateAxis,
// g_RotateAngle, g_Flags and g_SetParentWorld keep their last values from test to test, so read
// them only after a call that writes them.
std::vector<std::string> g_Calls;
Vector3 g_Direction{};
Vector3 g_RotateAxis{};
float g_RotateAngle = 0;
int32_t g_ChildCount = 0;
std::vector<Obj*> g_Children;
Obj* g_FastPathResult = nullptr;
Obj* g_SingleResult = nullptr;
Obj* g_OwnerObject = nullptr;
std::string g_Flags;
bool g_SetParentWorld = false;

// ---- transform natives ----
void FakeTransformDirection(Obj*, Vector3& in, Vector3& out)
{
    g_Calls.push_back("TransformDirection");
    g_Direction = in;
    // A fixed answer unlike the axes the tests pass in, so an axis that arrives as 9, 8, 7 can
    // only have come through this native.
    out = {9, 8, 7};
}
void FakeRotateAround(Obj*, Vector3& axis, float angle)
{
    g_RotateAxis = axis;
    g_RotateAngle = angle;
}
// Returns the component itself, so a Transform under test is its own transform and no second
// object has to be set up.
Obj* FakeGetTransform(Obj* self) { return self; }
Obj* FakeFindRelative(Obj* transform, kavrin::String* path, bool activeOnly)
{
    // Records the path as received plus the activeOnly flag; "all" stands for activeOnly being
    // false.
    g_Calls.push_back("find " + scripttest::Utf8(path) + (activeOnly ? " active" : " all"));
    return transform;
}
int32_t FakeChildCount(Obj*) { return g_ChildCount; }
Obj* FakeGetChild(Obj*, int32_t index)
{
    // The range is checked against g_Children, while the count reported to script comes from
    // g_ChildCount. A test that changes one must change the other, or the walk asks for a child
    // that isn't there and this exception surfaces.
    if (index < 0 || index >= (int32_t)g_Children.size())
        kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "Exception", "Transform child out of bounds"));
    return g_Children[index];
}
bool FakeSetParent(Obj*, Obj*, bool worldPositionStays)
{
    g_Calls.push_back("SetParent");
    g_SetParentWorld = worldPositionStays;
    return true;
}
void FakeGetRotation(Obj*, ZolvaEngine::Quaternion& out) { out = {0, 0, 0, 1}; }

// ---- lookup natives ----
void FakeFastPath(Obj*, Obj*, intptr_t address)
{
    *reinterpret_cast<Obj**>(address - sizeof(void*)) = g_FastPathResult;
}
Obj* FakeGetComponentsInternal(Obj*, Obj*, bool typedArray, bool recursive, bool includeInactive, bool towardParents, Obj* list)
{
    // One letter per flag, in parameter order: typed array, recursive, include inactive, toward
    // parents; then whether a list was passed. "TTFT list" is thus a typed, recursive search of
    // active objects toward the parents that fills a list.
    g_Flags = std::string(typedArray ? "T" : "F") + (recursive ? "T" : "F") + (includeInactive ? "T" : "F") + (towardParents ? "T" : "F") +
              (list ? " list" : " none");
    return nullptr;
}
Obj* FakeInChildren(Obj*, Obj*, bool includeInactive)
{
    g_Calls.push_back(std::string("InChildren ") + (includeInactive ? "inactive" : "active"));
    return g_SingleResult;
}
Obj* FakeAddComponent(Obj*, Obj* type)
{
    // Goes from the System.Type object back to its class, so the log shows which component was
    // asked for and in what order.
    g_Calls.push_back(std::string("Add ") + kavrin_class_get_name(kavrin_class_from_system_type(type)));
    return nullptr;
}
void FakeCreateGameObject(Obj*, kavrin::String* name) { g_Calls.push_back("Create " + scripttest::Utf8(name)); }
void FakeSendMessage(Obj*, kavrin::String* name, Obj*, int32_t options)
{
    g_Calls.push_back("Send " + scripttest::Utf8(name) + " " + std::to_string(options));
}
// Ignores which component asks. SetUp leaves g_OwnerObject null, so a component has no game object
// unless a test supplies one.
Obj* FakeGetGameObject(Obj*) { return g_OwnerObject; }
// Not reset by SetUp; the test that uses it puts it back to null itself.
Obj* g_Created = nullptr;
Obj* FakeCreateFromType(Obj*) { return g_Created; }

// Constructing one of these binds every fake to its binding text. The text is the lookup key and
// the function pointer carries no type check here, so the parameter list of each fake has to match
// what the script side calls.
struct Registration
{
    Registration()
    {
        kavrin::AddInternalCall("ZolvaEngine.Transform::TransformDirection_Injected", &FakeTransformDirection);
        kavrin::AddInternalCall("ZolvaEngine.Transform::RotateAroundInternal_Injected", &FakeRotateAround);
        kavrin::AddInternalCall("ZolvaEngine.Component::get_transform", &FakeGetTransform);
        kavrin::AddInternalCall("ZolvaEngine.Transform::FindRelativeTransformWithPath", &FakeFindRelative);
        kavrin::AddInternalCall("ZolvaEngine.Transform::get_childCount", &FakeChildCount);
        kavrin::AddInternalCall("ZolvaEngine.Transform::GetChild", &FakeGetChild);
        kavrin::AddInternalCall("ZolvaEngine.Transform::SetParent", &FakeSetParent);
        kavrin::AddInternalCall("ZolvaEngine.Transform::get_rotation_Injected", &FakeGetRotation);
        // GameObject and Component have separate bindings for the fast lookup but the same calling
        // shape, so one fake serves both.
        kavrin::AddInternalCall("ZolvaEngine.GameObject::GetComponentFastPath", &FakeFastPath);
        kavrin::AddInternalCall("ZolvaEngine.Component::GetComponentFastPath", &FakeFastPath);
        kavrin::AddInternalCall("ZolvaEngine.GameObject::GetComponentsInternal", &FakeGetComponentsInternal);
        kavrin::AddInternalCall("ZolvaEngine.GameObject::GetComponentInChildren", &FakeInChildren);
        kavrin::AddInternalCall("ZolvaEngine.GameObject::Internal_AddComponentWithType", &FakeAddComponent);
        kavrin::AddInternalCall("ZolvaEngine.GameObject::Internal_CreateGameObject", &FakeCreateGameObject);
        kavrin::AddInternalCall("ZolvaEngine.GameObject::SendMessage", &FakeSendMessage);
        kavrin::AddInternalCall("ZolvaEngine.Component::get_gameObject", &FakeGetGameObject);
        kavrin::AddInternalCall("ZolvaEngine.ScriptableObject::CreateScriptableObjectInstanceFromType", &FakeCreateFromType);
    }
};

// Allocates an object without running a script constructor and gives it a non-zero native pointer,
// so that it passes for an object whose native half exists. The address is only a marker: the
// fakes never follow it.
Obj* NewLive(const char* klass)
{
    Obj* object = kavrin_object_new(CoreClass(klass));
    reinterpret_cast<ZolvaEngine::Object*>(object)->m_CachedPtr = 0x1000;
    return object;
}


// Gives each test an empty call log, an empty log record list and null lookup answers.
class ScriptTransformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A function-local static, so the natives are registered once, when the first test starts,
        // and stay registered for the later ones.
        static Registration registration;
        InstallLogSink();
        LogRecords().clear();
        LogForward() = nullptr;
        g_Calls.clear();
        g_Children.clear();
        g_ChildCount = 0;
        g_FastPathResult = nullptr;
        g_SingleResult = nullptr;
        g_OwnerObject = nullptr;
    }
};
}

// Covers both overloads: without a space argument the axis is taken as local and goes through
// TransformDirection, with Space::World it reaches the native unchanged. Angles are compared as
// bit patterns, because a tolerance would hide a different conversion constant.
TEST_F(ScriptTransformTest, RotateConvertsDegreesWithTheSingleConstantAndTheAxisOfTheSpace)
{
    Obj* t = NewLive("Transform");
    const float radiansPerDegree = std::bit_cast<float>(0x3C8EFA35u);
    Invoke<void>(M("Transform", "Rotate", {"axis", "angle"}), t, Vector3{0, 1, 0}, 90.0f);
    EXPECT_EQ(std::vector<std::string>{"TransformDirection"}, g_Calls);
    EXPECT_EQ(1.0f, g_Direction.y);
    EXPECT_EQ(9.0f, g_RotateAxis.x);   // the local axis as the native turned it into world space
    EXPECT_EQ(std::bit_cast<uint32_t>(90.0f * radiansPerDegree), std::bit_cast<uint32_t>(g_RotateAngle));

    g_Calls.clear();
    Invoke<void>(M("Transform", "Rotate", {"axis", "angle", "relativeTo"}), t, Vector3{0, 0, 1}, 27.0f, ZolvaEngine::Space::World);
    // The log was cleared just before, so an empty log shows that no local-to-world conversion
    // took place.
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(1.0f, g_RotateAxis.z);
    // 27 degrees is one where the single-precision constant and the exact factor give different floats.
    EXPECT_EQ(std::bit_cast<uint32_t>(27.0f * radiansPerDegree), std::bit_cast<uint32_t>(g_RotateAngle));
    // Guards the choice of 27: if both factors rounded to the same float, the check above could
    // not tell them apart.
    EXPECT_NE(std::bit_cast<uint32_t>(static_cast<float>(27.0 * 0.017453292519943295)), std::bit_cast<uint32_t>(g_RotateAngle));
}

TEST_F(ScriptTransformTest, FindChecksTheNameAndSearchesInactiveChildrenToo)
{
    Obj* t = NewLive("Transform");
    // The cast gives the null its String type for the Invoke template. The empty log checked
    // afterwards shows that the exception is raised before the native is reached.
    const Raised raised = RaisedBy([&] { Invoke<Obj*>(M("Transform", "Find", {"n"}), t, static_cast<kavrin::String*>(nullptr)); });
    EXPECT_EQ("System.ArgumentNullException", raised.type);
    EXPECT_TRUE(g_Calls.empty());
    // The path goes to the native as written, with ".." left in place; the script side does not
    // resolve it.
    EXPECT_EQ(t, Invoke<Obj*>(M("Transform", "Find", {"n"}), t, kavrin_string_new("a/../b")));
    EXPECT_EQ(std::vector<std::string>{"find a/../b all"}, g_Calls);
}

TEST_F(ScriptTransformTest, ChildWalkReadsTheCountAndTheChildAtEachStep)
{
    Obj* t = NewLive("Transform");
    g_Children = {NewLive("Transform"), NewLive("Transform"), NewLive("Transform")};
    g_ChildCount = 3;
    Obj* enumerator = Invoke<Obj*>(M("Transform", "GetEnumerator", {}), t);
    // The enumerator's methods are looked up on its runtime class, since GetEnumerator hands it
    // back only as a plain object.
    kavrin::Class* klass = kavrin_object_get_class(enumerator);
    auto moveNext = kavrin_class_get_method_from_name(klass, "MoveNext", 0);
    auto current = kavrin_class_get_method_from_name(klass, "get_Current", 0);
    std::vector<Obj*> seen;
    while (Invoke<bool>(moveNext, enumerator))
    {
        seen.push_back(Invoke<Obj*>(current, enumerator));
        if (seen.size() == 1)
        {
            // Removing the current child shifts the rest: its next sibling is skipped.
            g_Children.erase(g_Children.begin());
            // Lowered together with the erase. With children A, B, C the first step yields A; the
            // list is then B, C, so index 1 yields C and index 2 meets the count of 2 and ends the
            // walk. A count left at 3 would let the walk ask for index 2 and raise.
            g_ChildCount = 2;
        }
    }
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(g_Children[1], seen[1]);
    EXPECT_FALSE(Invoke<bool>(moveNext, enumerator));
    // Once the walk has ended the position lies past the last child, so reading the current
    // element runs into the bounds check of FakeGetChild.
    EXPECT_EQ("System.Exception", RaisedBy([&] { Invoke<Obj*>(current, enumerator); }).type);
    // Reset returns to the position before the first child, so the next step succeeds again with
    // the two children left.
    Invoke<void>(kavrin_class_get_method_from_name(klass, "Reset", 0), enumerator);
    EXPECT_TRUE(Invoke<bool>(moveNext, enumerator));
}

TEST_F(ScriptTransformTest, ParentPropertyWarnsForRectangleTransformsOnlyAndKeepsTheWorldPose)
{
    Obj* rect = NewLive("RectTransform");
    Obj* plain = NewLive("Transform");
    Invoke<void>(M("Transform", "set_parent", {"value"}), rect, plain);
    ASSERT_EQ(1u, LogRecords().size());
    EXPECT_EQ(2, LogRecords()[0].type);   // warning
    EXPECT_EQ(rect, LogRecords()[0].context);
    EXPECT_TRUE(g_SetParentWorld);
    EXPECT_EQ(std::vector<std::string>{"SetParent"}, g_Calls);
    // Only the child being moved matters: a plain transform put under a rectangle transform adds
    // no second warning.
    Invoke<void>(M("Transform", "set_parent", {"value"}), plain, rect);
    EXPECT_EQ(1u, LogRecords().size());
    // Passing false first leaves g_SetParentWorld false, so the one-argument overload that follows
    // must itself supply true to pass.
    Invoke<void>(M("Transform", "SetParent", {"parent", "worldPositionStays"}), plain, rect, false);
    EXPECT_FALSE(g_SetParentWorld);
    Invoke<void>(M("Transform", "SetParent", {"p"}), plain, rect);
    EXPECT_TRUE(g_SetParentWorld);
    // The fake rotation is the identity quaternion, so forward has to come out as the unrotated
    // (0, 0, 1).
    const Vector3 forward = Invoke<Vector3>(M("Transform", "get_forward", {}), plain);
    EXPECT_TRUE(forward.x == 0 && forward.y == 0 && forward.z == 1);
}

// The native returns nothing. It receives an address and stores its result one pointer before it,
// on a 64-bit build 8 bytes lower, and the wrapper has to read that same slot back. Both wrappers
// are tried, and a null result must come back as null.
TEST_F(ScriptTransformTest, FastLookupReturnsTheSlotBeforeTheGivenAddress)
{
    Obj* go = NewLive("GameObject");
    Obj* component = NewLive("Transform");
    g_FastPathResult = component;
    EXPECT_EQ(component, reinterpret_cast<Obj*>(ZolvaEngine::GameObject_GetComponentOf(reinterpret_cast<ZolvaEngine::GameObject*>(go),
                                                                                        CoreClass("Transform"))));
    g_FastPathResult = nullptr;
    EXPECT_EQ(nullptr, ZolvaEngine::GameObject_GetComponentOf(reinterpret_cast<ZolvaEngine::GameObject*>(go), CoreClass("Transform")));
    g_FastPathResult = component;
    EXPECT_EQ(component, reinterpret_cast<Obj*>(ZolvaEngine::Component_GetComponentOf(reinterpret_cast<ZolvaEngine::Component*>(component),
                                                                                       CoreClass("Transform"))));
}

TEST_F(ScriptTransformTest, ListSearchesPassTheirFlagSets)
{
    using namespace ZolvaEngine;
    auto* go = reinterpret_cast<GameObject*>(NewLive("GameObject"));
    kavrin::Class* t = CoreClass("Transform");
    Obj* list = NewLive("GameObject");   // any object stands for the caller's list; the native fills it
    // Pairs a search with the flag text FakeGetComponentsInternal should build for it.
    struct Row
    {
        std::function<void()> call;
        const char* flags;
    };
    const Row rows[] = {
        {[&] { GameObject_GetComponentsOf(go, t); }, "TFTF none"},
        {[&] { GameObject_GetComponentsOfIntoList(go, t, list); }, "FFTF list"},
        {[&] { GameObject_GetComponentsInChildrenOf(go, t, false); }, "TTFF none"},
        {[&] { GameObject_GetComponentsInChildrenOf(go, t, true); }, "TTTF none"},
        {[&] { GameObject_GetComponentsInChildrenOfIntoList(go, t, true, list); }, "TTTF list"},
        {[&] { GameObject_GetComponentsInParentOfIntoList(go, t, false, list); }, "TTFT list"},
    };
    for (const Row& row : rows)
    {
        // Cleared for each row, so a search that never reaches the native cannot pass on the flags
        // of the row before.
        g_Flags.clear();
        row.call();
        EXPECT_EQ(row.flags, g_Flags);
    }
}

// The native's single result is checked against the requested class: a match comes back as the
// same object, null passes through without an error, and another class raises.
TEST_F(ScriptTransformTest, TypedResultsAreCastAndAWrongClassRaisesNamingBoth)
{
    using namespace ZolvaEngine;
    auto* go = reinterpret_cast<GameObject*>(NewLive("GameObject"));
    g_SingleResult = NewLive("Transform");
    EXPECT_EQ(g_SingleResult, reinterpret_cast<Obj*>(GameObject_GetComponentInChildrenOf(go, CoreClass("Transform"), false)));
    EXPECT_EQ(std::vector<std::string>{"InChildren active"}, g_Calls);
    g_SingleResult = nullptr;
    EXPECT_EQ(nullptr, GameObject_GetComponentInChildrenOf(go, CoreClass("Transform"), true));
    g_SingleResult = NewLive("Transform");
    try
    {
        GameObject_GetComponentInChildrenOf(go, CoreClass("MonoBehaviour"), false);
        // Reached only if no exception was thrown, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "a Transform is no MonoBehaviour";
    }
    catch (const kavrin::ManagedException& raised)
    {
        const std::string message = scripttest::Utf8(kavrin_exception_get_message(raised.exception()));
        EXPECT_EQ("System.InvalidCastException", std::string(kavrin_class_get_full_name(kavrin_object_get_class(raised.exception()))));
        // Each class name is searched for separately, so the wording and order of the message stay
        // free.
        EXPECT_NE(std::string::npos, message.find("Transform")) << message;
        EXPECT_NE(std::string::npos, message.find("MonoBehaviour")) << message;
    }
}

TEST_F(ScriptTransformTest, GameObjectConstructionAddsComponentsInOrderAndMessagesRequireAReceiver)
{
    // Allocated bare rather than through NewLive, because the constructor under test is then run
    // on it by hand.
    Obj* go = kavrin_object_new(CoreClass("GameObject"));
    auto* types = reinterpret_cast<kavrin::ArrayOf<Obj*>*>(kavrin_array_new(System_Type, 2));
    types->data()[0] = reinterpret_cast<Obj*>(ZolvaEngine::TypeOf(CoreClass("Transform")));
    types->data()[1] = reinterpret_cast<Obj*>(ZolvaEngine::TypeOf(CoreClass("MonoBehaviour")));
    Invoke<void>(M("GameObject", ".ctor", {"name", "components"}), go, kavrin_string_new("g"), types);
    // The object must be created before any component is added, and the components follow in array
    // order. The extra parentheses keep the commas in the braces from being read as macro
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"Create g", "Add Transform", "Add MonoBehaviour"}), g_Calls);

    g_Calls.clear();
    // Without an options argument the overload passes 0, the value that requires a receiver.
    Invoke<void>(M("GameObject", "SendMessage", {"methodName", "value"}), go, kavrin_string_new("Ping"), static_cast<Obj*>(nullptr));
    EXPECT_EQ(std::vector<std::string>{"Send Ping 0"}, g_Calls);

    // A component whose game object is gone cannot forward its lookups.
    Obj* orphan = NewLive("Transform");
    // FakeGetGameObject now answers null, so the forwarded call has no object to run on and
    // raises.
    g_OwnerObject = nullptr;
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] {
                  Invoke<Obj*>(M("Component", "GetComponentInChildren", {"t", "includeInactive"}), orphan,
                               reinterpret_cast<Obj*>(ZolvaEngine::TypeOf(CoreClass("Transform"))), false);
              }).type);
}

TEST_F(ScriptTransformTest, CastArrayKeepsNullAndCastsEachElement)
{
    using namespace ZolvaEngine;
    EXPECT_EQ(nullptr, Resources_CastArrayOf(nullptr, CoreClass("Transform")));
    // The source array is typed as Object, so it can hold a Transform, a null and later a
    // GameObject side by side.
    auto* objects = reinterpret_cast<kavrin::ArrayOf<Object*>*>(kavrin_array_new(CoreClass("Object"), 2));
    objects->data()[0] = reinterpret_cast<Object*>(NewLive("Transform"));
    objects->data()[1] = nullptr;
    kavrin::Array* typed = Resources_CastArrayOf(objects, CoreClass("Transform"));
    ASSERT_NE(nullptr, typed);
    // The result must be a real one-dimensional Transform array, not the Object array under
    // another pointer type, and its elements must be the same references as in the source.
    EXPECT_EQ(kavrin_array_class_get(CoreClass("Transform"), 1), kavrin_object_get_class(reinterpret_cast<Obj*>(typed)));
    EXPECT_EQ(reinterpret_cast<Obj*>(objects->data()[0]), kavrin_array_get_ref(typed, 0));
    EXPECT_EQ(nullptr, kavrin_array_get_ref(typed, 1));
    // A single element of another class makes the whole cast raise, even though the first element
    // still fits.
    objects->data()[1] = reinterpret_cast<Object*>(NewLive("GameObject"));
    EXPECT_THROW(Resources_CastArrayOf(objects, CoreClass("Transform")), kavrin::ManagedException);
}

TEST_F(ScriptTransformTest, TypedCreateInstanceKeepsNullAndRefusesAnotherClass)
{
    g_Created = nullptr;
    EXPECT_EQ(nullptr, ZolvaEngine::ScriptableObject_CreateInstanceOf(CoreClass("ScriptableObject")));
    g_Created = NewLive("ScriptableObject");
    EXPECT_EQ(g_Created, reinterpret_cast<Obj*>(ZolvaEngine::ScriptableObject_CreateInstanceOf(CoreClass("ScriptableObject"))));
    // A GameObject is no ScriptableObject, so the typed wrapper must raise instead of returning it
    // under the wrong type.
    g_Created = NewLive("GameObject");
    EXPECT_THROW(ZolvaEngine::ScriptableObject_CreateInstanceOf(CoreClass("ScriptableObject")), kavrin::ManagedException);
    g_Created = nullptr;
}
