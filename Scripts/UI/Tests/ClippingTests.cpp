// The widget library's rectangle intersection and clipper registry: overlapping, touching,
// disjoint and not-a-number rectangles, one entry per clipper, and a per-frame cull that calls
// every clipper and lets a clipper's error through.

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/UI.h"

#include <limits>
#include <string>
#include <vector>

// Calls the rectangle intersection and the clipper registry by member name through the runtime.
// Intersection cases run in both argument orders. The registry cases use a small clipper class,
// bound at the end of the file, whose callback appends its tag to g_Clipped, so the content and
// order of that list show who was culled and when. The fixture empties the list before each test,
// and afterwards unregisters every clipper it made, because the registry instance is shared
// between tests.
KAVRIN_DECLARE_CLASS(UIClippingTests_Clipper);

namespace UIClippingTests
{
using namespace scripttest;
using namespace ZolvaEngine::UI;
using ZolvaEngine::Rect;

// The header has to stay the first member, since the code casts the runtime's object pointer to
// this struct and back. The fields must agree with the class table at the end of the file.
struct TestClipper
{
    kavrin::Object header;
    int32_t tag;
    bool raise;
};

std::vector<int32_t> g_Clipped;

// The tag is recorded before the error is raised, so a failing clipper still shows up in
// g_Clipped.
void TestClipper_PerformClipping(TestClipper* self)
{
    g_Clipped.push_back(self->tag);
    if (self->raise)
        kavrin_raise_invalid_operation("clipper failed");
}

class UIClipping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavrin_init("KAVRIN Root Domain");
        ASSERT_EQ(0, kavrin_startup_error_count());
        g_Clipped.clear();
    }

    void TearDown() override
    {
        // This loop also covers clippers that a test already removed or never registered, which
        // works because unregistering an absent clipper changes nothing. It runs before the
        // handles are freed, while the objects are still held.
        for (kavrin::Object* clipper : m_Clippers)
            ClipperRegistry_Unregister(clipper);
        EXPECT_EQ(0, IndexedSet_get_Count(ClipperRegistry_get_instance()->m_Clippers)) << "every test leaves the registry empty";
        for (uint32_t handle : m_Keep)
            kavrin_gchandle_free(handle);
    }

    // Makes a clipper without registering it. The handle keeps the object alive until TearDown,
    // and m_Clippers remembers it for the final unregistering.
    kavrin::Object* Clipper(int32_t tag, bool raise = false)
    {
        auto* clipper = reinterpret_cast<TestClipper*>(kavrin_object_new(UIClippingTests_Clipper));
        clipper->tag = tag;
        clipper->raise = raise;
        m_Keep.push_back(kavrin_gchandle_new(&clipper->header, false));
        m_Clippers.push_back(&clipper->header);
        return &clipper->header;
    }

    // Fetches the shared instance and culls through the runtime. An error from a clipper passes
    // through here to the caller.
    void Cull()
    {
        kavrin::Class* klass = ZolvaEngine_UI_ClipperRegistry;
        auto* instance = Invoke<ClipperRegistry*>(FindMember(klass, "get_instance", {}), nullptr);
        Invoke<void>(FindMember(klass, "Cull", {}), instance);
    }

    std::vector<kavrin::Object*> m_Clippers;
    std::vector<uint32_t> m_Keep;
};

TEST_F(UIClipping, RectIntersectGivesTheOverlapOrTheZeroRectangle)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Rect a;
        Rect b;
        Rect expected;
    };
    // The edges count as overlap: for "touching on x" the left edge is max(0, 10) = 10 and the
    // right edge min(10, 15) = 10, giving width 0 but keeping position 10 and height 5. At 10.5
    // the left edge passes the right one and the whole result becomes zero. The last row must give
    // real zeros, as a not-a-number field would never compare equal.
    const Case cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {"touching on x", {0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},
        {"one past touching on x", {0, 0, 10, 10}, {10.5f, 0, 5, 5}, {0, 0, 0, 0}},
        {"touching on y", {0, 0, 10, 10}, {0, 10, 5, 5}, {0, 10, 5, 0}},
        {"one past touching on y", {0, 0, 10, 10}, {0, 11, 5, 5}, {0, 0, 0, 0}},
        {"disjoint", {0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 0, 0}},
        {"contained", {-50, -20, 100, 40}, {-10, -5, 20, 10}, {-10, -5, 20, 10}},
        {"an empty rectangle inside", {0, 0, 10, 10}, {3, 4, 0, 0}, {3, 4, 0, 0}},
        {"empty and outside", {0, 0, 10, 10}, {30, 4, 0, 0}, {0, 0, 0, 0}},
        {"not a number", {nan, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 0, 0}},
    };
    kavrin::Method* intersect = FindMember(ZolvaEngine_UI_Clipping, "RectIntersect", {"a", "b"});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Swapping the arguments must not change the result, so each row is checked twice.
        for (bool swapped : {false, true})
        {
            Rect r = swapped ? Invoke<Rect>(intersect, nullptr, c.b, c.a) : Invoke<Rect>(intersect, nullptr, c.a, c.b);
            EXPECT_EQ(c.expected.m_XMin, r.m_XMin);
            EXPECT_EQ(c.expected.m_YMin, r.m_YMin);
            EXPECT_EQ(c.expected.m_Width, r.m_Width);
            EXPECT_EQ(c.expected.m_Height, r.m_Height);
        }
    }
}

TEST_F(UIClipping, TheRegistryKeepsOneEntryPerClipperAndCullsEach)
{
    kavrin::Class* klass = ZolvaEngine_UI_ClipperRegistry;
    kavrin::Method* add = FindMember(klass, "Register", {"c"});
    kavrin::Method* remove = FindMember(klass, "Unregister", {"c"});
    kavrin::Object* a = Clipper(1);
    kavrin::Object* b = Clipper(2);
    kavrin::Object* c = Clipper(3);
    kavrin::Object* stranger = Clipper(9);
    Invoke<void>(add, nullptr, a);
    Invoke<void>(add, nullptr, b);
    // The second registration of the first clipper must leave both the count and its position
    // alone.
    Invoke<void>(add, nullptr, a);
    Invoke<void>(add, nullptr, c);
    Invoke<void>(add, nullptr, static_cast<kavrin::Object*>(nullptr));
    IndexedSet* set = ClipperRegistry_get_instance()->m_Clippers;
    EXPECT_EQ(3, IndexedSet_get_Count(set)) << "a second registration and a null one add nothing";
    Invoke<void>(remove, nullptr, stranger);
    EXPECT_EQ(3, IndexedSet_get_Count(set));

    Cull();
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), g_Clipped);
    g_Clipped.clear();
    // Removal moves the last entry into the gap: 1, 2, 3 without 1 becomes 3, 2. Cull order
    // therefore equals registration order only until something is removed.
    Invoke<void>(remove, nullptr, a);
    Cull();
    EXPECT_EQ((std::vector<int32_t>{3, 2}), g_Clipped) << "the last clipper took the freed position";

    // Null is treated differently by the two calls: registering it is ignored, removing it raises.
    EXPECT_EQ("System.ArgumentNullException",
              RaisedBy([&] { Invoke<void>(remove, nullptr, static_cast<kavrin::Object*>(nullptr)); }).type);
}

TEST_F(UIClipping, AClippersErrorLeavesTheCullUncaught)
{
    kavrin::Object* failing = Clipper(1, true);
    kavrin::Object* after = Clipper(2);
    ClipperRegistry_Register(failing);
    ClipperRegistry_Register(after);
    Raised raised = RaisedBy([&] { Cull(); });
    EXPECT_EQ("System.InvalidOperationException", raised.type);
    EXPECT_EQ("clipper failed", raised.message);
    EXPECT_EQ((std::vector<int32_t>{1}), g_Clipped) << "the clippers after the failing one are not reached this frame";
}
}

// Declaring the interface in this signature is what lets the registry treat the object as a
// clipper and reach PerformClipping.
KAVRIN_BEGIN_CLASS(UIClippingTests_Clipper, UIClippingTests::TestClipper, "ScriptLayerTests.dll",
                   "public class UIClippingTests.Clipper : ZolvaEngine.UI.IClipper")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_FIELD(raise, "public")
    KAVRIN_METHOD(UIClippingTests::TestClipper_PerformClipping, "public virtual PerformClipping()")
KAVRIN_END_CLASS()
