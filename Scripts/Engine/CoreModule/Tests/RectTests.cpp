// Rect, RectOffset and RectTransform as script code sees them. Rect is pure script arithmetic;
// RectOffset and RectTransform run over stand-in natives registered under their binding texts,
// which record every read and write so the tests see the order of the property calls.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Tests/RectTransformStandIn.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace scripttest;
using ZolvaEngine::Rect;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;

namespace RectTests
{
using Obj = kavrin::Object;
struct Handler { kavrin::corlib::Delegate base; };
// Takes the same argument as Driven but is a separate delegate type, which lets the event test
// tell a type mismatch from a signature mismatch.
struct OtherHandler { kavrin::corlib::Delegate base; };

// Gets one entry per handler call, so a handler added twice shows up as two entries for one send.
std::vector<Obj*> g_DrivenSeen;
void Driven(Obj* driven) { g_DrivenSeen.push_back(driven); }
}

// Registers the delegate type with the runtime so that kavrin_delegate_new can create instances of
// it.
KAVRIN_DELEGATE(RectTests_OtherHandler, RectTests::OtherHandler, "ScriptLayerTests.dll", "public sealed class RectTests.OtherHandler",
                void(kavrin::Object*))

KAVRIN_BEGIN_CLASS(RectTests_Handlers, kavrin::Object, "ScriptLayerTests.dll", "public static class RectTests.Handlers")
    KAVRIN_METHOD(RectTests::Driven, "public static Driven(driven)")
KAVRIN_END_CLASS()

namespace RectTests
{
// Ordinary comparisons with NaN are false, which separates the operators from Equals and makes
// Contains fail.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- RectOffset natives: a margin record per creation ----
struct Margins { int32_t left, right, top, bottom; };
// Holds creations, destructions and margin writes in call order. Margin reads are not logged.
std::vector<std::string> g_OffsetCalls;
int g_Destroyed = 0;
// The braces zero all four margins. The caller receives the record as a plain integer and owns it
// until it is passed to OffsetDestroy.
intptr_t OffsetCreate()
{
    g_OffsetCalls.push_back("create");
    return reinterpret_cast<intptr_t>(new Margins{});
}
// Must be given a pointer that came from OffsetCreate, since it is deleted as a heap record.
void OffsetDestroy(intptr_t record)
{
    ++g_Destroyed;
    g_OffsetCalls.push_back("destroy");
    delete reinterpret_cast<Margins*>(record);
}
// The native pointer is the first field in the object's data, so it is read from the start of that
// data. The object must hold a record: after Destroy the pointer is 0 and there is nothing to
// refer to.
Margins& Record(Obj* offset) { return *reinterpret_cast<Margins*>(*static_cast<intptr_t*>(kavrin::ObjectData(offset))); }
// Generates one getter and one setter per margin, named after the field. The setter logs its name
// before it writes, which lets a test check the order in which a constructor fills the record.
#define RECT_TESTS_MARGIN(Name)                                                   \
    int32_t Get_##Name(Obj* self) { return Record(self).Name; }                   \
    void Set_##Name(Obj* self, int32_t v)                                         \
    {                                                                             \
        g_OffsetCalls.push_back("set " #Name);                                    \
        Record(self).Name = v;                                                    \
    }
RECT_TESTS_MARGIN(left)
RECT_TESTS_MARGIN(right)
RECT_TESTS_MARGIN(top)
RECT_TESTS_MARGIN(bottom)
#undef RECT_TESTS_MARGIN
int32_t Horizontal(Obj* self) { return Record(self).left + Record(self).right; }
// Sums the two fields directly and so adds nothing to the call log.
int32_t Vertical(Obj* self) { return Record(self).top + Record(self).bottom; }

using rectstandin::RectState;

void RegisterNatives()
{
    static const bool registered = [] {
        kavrin::AddInternalCall("ZolvaEngine.RectOffset::InternalCreate", &OffsetCreate);
        kavrin::AddInternalCall("ZolvaEngine.RectOffset::InternalDestroy", &OffsetDestroy);
        kavrin::AddInternalCall("ZolvaEngine.RectOffset::get_left", &Get_left);
        kavrin::AddInternalCall("ZolvaEngine.RectOffset::get_right", &Get_right);
        kavrin::AddInternalCall("ZolvaEngine.RectOffset::get_top", &Get_top);
        kavrin::AddInternalCall("ZolvaEngine.RectOffset::get_bottom", &Get_bottom);
        kavrin::AddInternalCall("ZolvaEngine.RectOffset::set_left", &Set_left);
        kavrin::AddInternalCall("ZolvaEngine.RectOffset::set_right", &Set_right);
        kavrin::AddInternalCall("ZolvaEngine.RectOffset::set_top", &Set_top);
        kavrin::AddInternalCall("ZolvaEngine.RectOffset::set_bottom", &Set_bottom);
        kavrin::AddInternalCall("ZolvaEngine.RectOffset::get_horizontal", &Horizontal);
        kavrin::AddInternalCall("ZolvaEngine.RectOffset::get_vertical", &Vertical);
        return true;
    }();
    (void)registered;
    rectstandin::Install();
}

Obj* NewLiveObject(const char* klass)
{
    Obj* object = kavrin_object_new(CoreClass(klass));
    reinterpret_cast<ZolvaEngine::Object*>(object)->m_CachedPtr = 0x1000;
    return object;
}

// The n-th member (0-based, declaration order) of that name and parameter names: overloads that
// differ only in parameter types.
kavrin::Method* Overload(const char* klass, const char* name, std::initializer_list<const char*> params, int n)
{
    void* iterator = nullptr;
    while (kavrin::Method* method = kavrin_class_get_methods(CoreClass(klass), &iterator))
    {
        // Checking the parameter count first keeps the index i within the method's parameters in
        // the loop below.
        if (std::string(kavrin_method_get_name(method)) != name || kavrin_method_get_param_count(method) != (int)params.size())
            continue;
        int i = 0;
        bool same = true;
        for (const char* param : params)
            same = same && std::string(kavrin_method_get_param_name(method, i++)) == param;
        // n goes down only on a full match, because && stops before the decrement otherwise. For n
        // = 1 the first match lowers it to 0 and is passed over, and the second is returned.
        if (same && n-- == 0)
            return method;
    }
    // Marks the test as failed without ending it, so the caller goes on with a null method.
    ADD_FAILURE() << "no overload " << n << " of " << name;
    return nullptr;
}

// Compares exactly, without a tolerance, so expected values must be ones that float arithmetic
// reaches precisely. A NaN field never matches.
bool SameRect(const Rect& a, float x, float y, float w, float h)
{
    return a.m_XMin == x && a.m_YMin == y && a.m_Width == w && a.m_Height == h;
}

class ScriptRectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterNatives();
        InstallLogSink();
        LogRecords().clear();
        LogForward() = nullptr;
        g_OffsetCalls.clear();
        rectstandin::Reset();
        g_DrivenSeen.clear();
        g_Destroyed = 0;
    }
};
}

namespace RectTests
{

TEST_F(ScriptRectTest, ContainsIsInclusiveAtMinimumEdgesOnlyAndNegativeSizeContainsNothing)
{
    struct Case
    {
        Rect rect;
        Vector2 point;
        bool contained;
    };
    // A point on the left or top minimum is inside, one on the maximum is not: for 0 to 10, x = 0
    // counts and x = 10 does not. A zero size therefore contains nothing, not even its own corner.
    const Case cases[] = {
        {{0, 0, 10, 10}, {0, 0}, true},
        {{0, 0, 10, 10}, {9.99f, 9.99f}, true},
        {{0, 0, 10, 10}, {10, 5}, false},
        {{0, 0, 10, 10}, {5, 10}, false},
        {{0, 0, 10, 10}, {-0.01f, 5}, false},
        {{0, 0, 10, 10}, {kNaN, 5}, false},
        {{10, 10, -10, -10}, {5, 5}, false},   // negative size: nothing inside
        {{10, 10, -10, -10}, {10, 10}, false},
        {{0, 0, 0, 0}, {0, 0}, false},
    };
    // Both overloads call their parameter "point", so they are told apart by declaration order: 0
    // takes a Vector2 and 1 a Vector3.
    auto contains2 = Overload("Rect", "Contains", {"point"}, 0);
    auto contains3 = Overload("Rect", "Contains", {"point"}, 1);
    for (const Case& c : cases)
    {
        Rect r = c.rect;
        EXPECT_EQ(c.contained, Invoke<bool>(contains2, &r, c.point)) << c.point.x << "," << c.point.y;
        // The Vector3 form ignores z.
        EXPECT_EQ(c.contained, Invoke<bool>(contains3, &r, Vector3{c.point.x, c.point.y, 1e9f})) << c.point.x << "," << c.point.y;
    }
}

TEST_F(ScriptRectTest, EdgeSettersKeepTheOppositeEdgeAndDerivedValuesFollowTheFields)
{
    struct Case
    {
        const char* setter;
        float value;
        Rect expected;
    };
    // Starting from (0, 0, 10, 10), moving xMin to 4 leaves the right edge at 10, so the width
    // drops to 6. Setting yMin to -5 raises the height to 15. set_x and set_y shift the whole
    // rectangle and keep its size.
    const Case cases[] = {
        {"set_xMin", 4, {4, 0, 6, 10}},
        {"set_xMax", 4, {0, 0, 4, 10}},
        {"set_yMin", -5, {0, -5, 10, 15}},
        {"set_yMax", -5, {0, 0, 10, -5}},   // past the minimum edge: a negative height
        {"set_x", 3, {3, 0, 10, 10}},
        {"set_y", 3, {0, 3, 10, 10}},
    };
    for (const Case& c : cases)
    {
        Rect r{0, 0, 10, 10};
        Invoke<void>(M("Rect", c.setter, {"value"}), &r, c.value);
        EXPECT_TRUE(SameRect(r, c.expected.m_XMin, c.expected.m_YMin, c.expected.m_Width, c.expected.m_Height)) << c.setter;
    }
    // The arguments are edges, not sizes: the width is 4 - 1 = 3 and the height 8 - 2 = 6.
    const Rect mm = Invoke<Rect>(M("Rect", "MinMaxRect", {"xmin", "ymin", "xmax", "ymax"}), nullptr, 1.0f, 2.0f, 4.0f, 8.0f);
    EXPECT_TRUE(SameRect(mm, 1, 2, 3, 6));
    // With a negative height the maximum lies below the minimum: yMax is 2 - 6 = -4 and the centre
    // is 2 - 6 / 2 = -1. The getters do not sort the edges.
    Rect r{1, 2, 3, -6};
    const Vector2 center = Invoke<Vector2>(M("Rect", "get_center", {}), &r);
    EXPECT_EQ(2.5f, center.x);
    EXPECT_EQ(-1.0f, center.y);
    EXPECT_EQ(-4.0f, Invoke<float>(M("Rect", "get_yMax", {}), &r));
    const Vector2 max = Invoke<Vector2>(M("Rect", "get_max", {}), &r);
    EXPECT_EQ(4.0f, max.x);
    EXPECT_EQ(-4.0f, max.y);
}

TEST_F(ScriptRectTest, OverlapsIsStrictAndOrdersInvertedRectanglesOnlyWhenAllowed)
{
    auto overlaps = M("Rect", "Overlaps", {"other"});
    auto overlapsInverse = M("Rect", "Overlaps", {"other", "allowInverse"});
    Rect a{0, 0, 10, 10};
    EXPECT_FALSE(Invoke<bool>(overlaps, &a, Rect{10, 0, 5, 5}));   // touching edges
    EXPECT_FALSE(Invoke<bool>(overlaps, &a, Rect{0, 10, 5, 5}));
    // The shared area is just 0.5 by 0.5 at the corner, which is enough once the edges really
    // cross.
    EXPECT_TRUE(Invoke<bool>(overlaps, &a, Rect{9.5f, 9.5f, 5, 5}));
    // (10, 0, -10, 10) covers the same area as a, described from its right edge.
    Rect mirrored{10, 0, -10, 10};
    // Unordered, the mirrored rectangle has its left edge at 10 and its right edge at 0. The
    // strict test fails because the left edge of a, 0, is not below 0. Passing false explicitly
    // must behave like the short overload.
    EXPECT_FALSE(Invoke<bool>(overlaps, &mirrored, a));
    EXPECT_FALSE(Invoke<bool>(overlapsInverse, &mirrored, a, false));
    EXPECT_TRUE(Invoke<bool>(overlapsInverse, &mirrored, a, true));
    EXPECT_TRUE(Invoke<bool>(overlapsInverse, &a, mirrored, true));
    // Ordering works per axis: only the height inverted.
    Rect upsideDown{0, 10, 10, -10};
    // Its y edges run from 10 down to 0 and have to be swapped, while the x edges are already in
    // order and must stay as they are.
    EXPECT_TRUE(Invoke<bool>(overlapsInverse, &a, upsideDown, true));
    EXPECT_FALSE(Invoke<bool>(overlapsInverse, &a, upsideDown, false));
}

TEST_F(ScriptRectTest, EqualityOperatorsUseFloatComparisonWhileEqualsMatchesNaNAndHashMixesTheFields)
{
    auto eq = M("Rect", "op_Equality", {"lhs", "rhs"});
    auto ne = M("Rect", "op_Inequality", {"lhs", "rhs"});
    // The two Equals methods share a parameter name, so they too are picked by order: 0 takes an
    // object, 1 takes a Rect.
    auto equalsObject = Overload("Rect", "Equals", {"other"}, 0);
    auto equalsRect = Overload("Rect", "Equals", {"other"}, 1);
    Rect withNaN{kNaN, 1, 2, 3};
    // The same value on both sides is still unequal here, since the operators compare the floats
    // and NaN differs from itself. Equals, below, accepts the pair.
    EXPECT_FALSE(Invoke<bool>(eq, nullptr, withNaN, withNaN));
    EXPECT_TRUE(Invoke<bool>(ne, nullptr, withNaN, withNaN));
    EXPECT_TRUE(Invoke<bool>(equalsRect, &withNaN, withNaN));
    EXPECT_TRUE(Invoke<bool>(equalsObject, &withNaN, kavrin_value_box(CoreClass("Rect"), &withNaN)));
    Rect a{1, 2, 3, 4};
    EXPECT_TRUE(Invoke<bool>(eq, nullptr, a, Rect{1, 2, 3, 4}));
    EXPECT_FALSE(Invoke<bool>(ne, nullptr, a, Rect{1, 2, 3, 4}));
    // Changes one field per pass, so a comparison that left out any of the four would be caught.
    // The indexing relies on the fields lying next to each other from m_XMin on.
    for (int field = 0; field < 4; ++field)
    {
        Rect b = a;
        (&b.m_XMin)[field] += 1;
        EXPECT_FALSE(Invoke<bool>(eq, nullptr, a, b)) << field;
        EXPECT_TRUE(Invoke<bool>(ne, nullptr, a, b)) << field;
        EXPECT_FALSE(Invoke<bool>(equalsRect, &a, b)) << field;
    }
    // Same four floats boxed as another value type are not a Rect.
    ZolvaEngine::Vector4 sameBits{1, 2, 3, 4};
    // The unboxed bits would match, so the refusal has to come from the type of the box.
    EXPECT_FALSE(Invoke<bool>(equalsObject, &a, kavrin_value_box(CoreClass("Vector4"), &sameBits)));
    EXPECT_FALSE(Invoke<bool>(equalsObject, &a, static_cast<Obj*>(nullptr)));

    // The signs matter to the hash: y and the height are negative, so their right shifts must
    // carry the sign bit along. The left shift of the width drops its top bits, as 3.25 is
    // 0x40500000 and four times that does not fit in 32 bits.
    Rect h{1.5f, -2.0f, 3.25f, -7.0f};
    const int32_t x = std::bit_cast<int32_t>(1.5f), y = std::bit_cast<int32_t>(-2.0f), w = std::bit_cast<int32_t>(3.25f),
                  ht = std::bit_cast<int32_t>(-7.0f);
    EXPECT_EQ(x ^ (w << 2) ^ (y >> 2) ^ (ht >> 1), Invoke<int32_t>(M("Rect", "GetHashCode", {}), &h));
    EXPECT_EQ("(x:1.50, y:-2.00, width:3.25, height:-7.00)", Utf8(Invoke<kavrin::String*>(M("Rect", "ToString", {}), &h)));
}

TEST_F(ScriptRectTest, OffsetConstructorsSetMarginsInOrderAndOnlyOwnedRecordsAreFreed)
{
    // Allocation and construction are separate steps; no native record exists until the
    // constructor is invoked.
    Obj* offset = kavrin_object_new(CoreClass("RectOffset"));
    Invoke<void>(M("RectOffset", ".ctor", {"left", "right", "top", "bottom"}), offset, 1, 2, 3, 4);
    // Fixes the whole call sequence: one creation, then the four writes in parameter order.
    EXPECT_EQ((std::vector<std::string>{"create", "set left", "set right", "set top", "set bottom"}), g_OffsetCalls);
    EXPECT_EQ(3, Invoke<int32_t>(M("RectOffset", "get_horizontal", {}), offset));
    EXPECT_EQ(7, Invoke<int32_t>(M("RectOffset", "get_vertical", {}), offset));
    EXPECT_EQ("RectOffset (l:1 r:2 t:3 b:4)", Utf8(Invoke<kavrin::String*>(M("RectOffset", "ToString", {}), offset)));

    // Destroy frees once and clears the pointer; a second Destroy does nothing.
    Invoke<void>(M("RectOffset", "Destroy", {}), offset);
    EXPECT_EQ(1, g_Destroyed);
    EXPECT_EQ(0, *static_cast<intptr_t*>(kavrin::ObjectData(offset)));
    Invoke<void>(M("RectOffset", "Destroy", {}), offset);
    EXPECT_EQ(1, g_Destroyed);

    // Finalising an owned record frees it; a borrowed one stays with its source.
    Obj* owned = kavrin_object_new(CoreClass("RectOffset"));
    Invoke<void>(M("RectOffset", ".ctor", {}), owned);
    Invoke<void>(M("RectOffset", "Finalize", {}), owned);
    // The count carries on from the Destroy case above: one record freed there and one by this
    // finaliser.
    EXPECT_EQ(2, g_Destroyed);

    // This record lives on the stack, so freeing it through OffsetDestroy would delete memory that
    // never came from new. The unchanged count of 2 below shows that this does not happen.
    Margins shared{5, 6, 7, 8};
    Obj* style = NewLiveObject("Object");
    Obj* borrowed = kavrin_object_new(CoreClass("RectOffset"));
    // Emptied so that the next check sees the borrowing constructor alone.
    g_OffsetCalls.clear();
    Invoke<void>(M("RectOffset", ".ctor", {"sourceStyle", "source"}), borrowed, style, reinterpret_cast<intptr_t>(&shared));
    EXPECT_TRUE(g_OffsetCalls.empty());   // nothing created
    EXPECT_EQ(6, Invoke<int32_t>(M("RectOffset", "get_right", {}), borrowed));
    Invoke<void>(M("RectOffset", "Finalize", {}), borrowed);
    EXPECT_EQ(2, g_Destroyed);
    // A borrowed pointer is left in place as well, not cleared the way Destroy clears an owned
    // one.
    EXPECT_EQ(reinterpret_cast<intptr_t>(&shared), *static_cast<intptr_t*>(kavrin::ObjectData(borrowed)));
}

TEST_F(ScriptRectTest, InsetFromEachParentEdgeSetsAnchorsSizeAndPosition)
{
    struct Case
    {
        int32_t edge;
        Vector2 anchorMin, anchorMax, sizeDelta, anchoredPosition;
    };
    // Start: anchors (0.2, 0.3)-(0.6, 0.7), size (11, 12), position (13, 14), pivot (0.25, 0.5).
    // Inset 10, size 50; the other axis keeps its values.
    const Case cases[] = {
        {0, {0, 0.3f}, {0, 0.7f}, {50, 12}, {10 + 50 * 0.25f, 14}},
        {1, {1, 0.3f}, {1, 0.7f}, {50, 12}, {-10 - (1 - 0.25f) * 50, 14}},
        {2, {0.2f, 1}, {0.6f, 1}, {11, 50}, {13, -35}},   // top: -10 - 0.5 x 50
        {3, {0.2f, 0}, {0.6f, 0}, {11, 50}, {13, 10 + 50 * 0.5f}},
    };
    for (const Case& c : cases)
    {
        Obj* t = NewLiveObject("RectTransform");
        // In this initialiser the anchored position comes before the size, the reverse of the
        // order in the comment above.
        rectstandin::States()[t] = {{}, {0.2f, 0.3f}, {0.6f, 0.7f}, {13, 14}, {11, 12}, {0.25f, 0.5f}};
        Invoke<void>(M("RectTransform", "SetInsetAndSizeFromParentEdge", {"edge", "inset", "size"}), t, c.edge, 10.0f, 50.0f);
        const RectState& s = rectstandin::States()[t];
        EXPECT_TRUE(s.anchorMin.x == c.anchorMin.x && s.anchorMin.y == c.anchorMin.y) << c.edge;
        EXPECT_TRUE(s.anchorMax.x == c.anchorMax.x && s.anchorMax.y == c.anchorMax.y) << c.edge;
        EXPECT_TRUE(s.sizeDelta.x == c.sizeDelta.x && s.sizeDelta.y == c.sizeDelta.y) << c.edge;
        EXPECT_TRUE(s.anchoredPosition.x == c.anchoredPosition.x && s.anchoredPosition.y == c.anchoredPosition.y)
            << c.edge << ": " << s.anchoredPosition.x << "," << s.anchoredPosition.y;
    }
    // Each property is read and written back in turn.
    const std::vector<std::string> order{"get anchorMin", "set anchorMin", "get anchorMax", "set anchorMax", "get sizeDelta",
                                         "set sizeDelta", "get anchoredPosition", "get pivot", "set anchoredPosition"};
    // The log covers all four edges, so the last nine entries belong to edge 3. The pivot is read
    // and never written. Both iterators need Calls() to return the same vector each time.
    EXPECT_EQ(order, std::vector<std::string>(rectstandin::Calls().end() - 9, rectstandin::Calls().end()));
}

TEST_F(ScriptRectTest, OffsetsDeriveFromPositionSizeAndPivotAndSettingThemMovesOneEdge)
{
    Obj* t = NewLiveObject("RectTransform");
    // With position (10, 20), size (100, 40) and pivot (0.25, 0.75), the offsets come to (-15,
    // -10) for the minimum corner and (85, 30) for the maximum.
    rectstandin::States()[t] = {{}, {0, 0}, {1, 1}, {10, 20}, {100, 40}, {0.25f, 0.75f}};
    const Vector2 offsetMin = Invoke<Vector2>(M("RectTransform", "get_offsetMin", {}), t);
    const Vector2 offsetMax = Invoke<Vector2>(M("RectTransform", "get_offsetMax", {}), t);
    EXPECT_EQ(10 - 100 * 0.25f, offsetMin.x);
    EXPECT_EQ(20 - 40 * 0.75f, offsetMin.y);
    EXPECT_EQ(10 + 100 * 0.75f, offsetMax.x);
    EXPECT_EQ(20 + 40 * 0.25f, offsetMax.y);

    // Moving the minimum corner by (-5, 8) leaves the maximum corner where it was.
    Invoke<void>(M("RectTransform", "set_offsetMin", {"value"}), t, Vector2{offsetMin.x - 5, offsetMin.y + 8});
    // Moving the left edge by -5 widens 100 to 105, and raising the lower edge by 8 cuts 40 to 32.
    // The position must shift too, to (6.25, 22), or the maximum corner would move.
    EXPECT_EQ(105.0f, rectstandin::States()[t].sizeDelta.x);
    EXPECT_EQ(32.0f, rectstandin::States()[t].sizeDelta.y);
    const Vector2 maxAfter = Invoke<Vector2>(M("RectTransform", "get_offsetMax", {}), t);
    EXPECT_EQ(offsetMax.x, maxAfter.x);
    EXPECT_EQ(offsetMax.y, maxAfter.y);
    const Vector2 minAfter = Invoke<Vector2>(M("RectTransform", "get_offsetMin", {}), t);
    EXPECT_EQ(offsetMin.x - 5, minAfter.x);
    EXPECT_EQ(offsetMin.y + 8, minAfter.y);

    // The opposite case: the size becomes (109, 26) and the position (7.25, 17.5), which keeps the
    // minimum corner at (-20, -2).
    Invoke<void>(M("RectTransform", "set_offsetMax", {"value"}), t, Vector2{maxAfter.x + 4, maxAfter.y - 6});
    const Vector2 minFinal = Invoke<Vector2>(M("RectTransform", "get_offsetMin", {}), t);
    const Vector2 maxFinal = Invoke<Vector2>(M("RectTransform", "get_offsetMax", {}), t);
    EXPECT_EQ(minAfter.x, minFinal.x);
    EXPECT_EQ(minAfter.y, minFinal.y);
    EXPECT_EQ(maxAfter.x + 4, maxFinal.x);
    EXPECT_EQ(maxAfter.y - 6, maxFinal.y);
}

TEST_F(ScriptRectTest, CornersNeedFourSlotsAndWorldCornersGoThroughTheMatrix)
{
    Obj* t = NewLiveObject("RectTransform");
    rectstandin::States()[t].rect = {-10, -5, 20, 10};
    auto local = M("RectTransform", "GetLocalCorners", {"fourCornersArray"});
    auto world = M("RectTransform", "GetWorldCorners", {"fourCornersArray"});

    // One slot too few. The 7s planted in it reveal any partial write before the length check.
    auto* shortArray = reinterpret_cast<kavrin::ArrayOf<Vector3>*>(kavrin_array_new(CoreClass("Vector3"), 3));
    (*shortArray)[0] = {7, 7, 7};
    Invoke<void>(local, t, shortArray);
    Invoke<void>(world, t, shortArray);
    Invoke<void>(local, t, static_cast<Obj*>(nullptr));
    // Three refused calls give one error each, and the null array is reported in the same way
    // instead of raising an exception.
    ASSERT_EQ(3u, LogRecords().size());
    for (const LogRecord& record : LogRecords())
        EXPECT_EQ(0, record.type);   // error
    // The first record comes from the local call and the second from the world call, and their
    // messages have to differ.
    EXPECT_NE(LogRecords()[0].text, LogRecords()[1].text);
    EXPECT_EQ(7.0f, (*shortArray)[0].x);

    // A longer array is accepted. The fifth slot holds a marker that neither call may touch.
    auto* corners = reinterpret_cast<kavrin::ArrayOf<Vector3>*>(kavrin_array_new(CoreClass("Vector3"), 5));
    (*corners)[4] = {9, 9, 9};
    Invoke<void>(local, t, corners);
    // The order starts at the minimum corner, goes up the left side, across and down the right: x
    // runs from -10 to -10 + 20 = 10 and y from -5 to -5 + 10 = 5.
    const Vector3 expectedLocal[4] = {{-10, -5, 0}, {-10, 5, 0}, {10, 5, 0}, {10, -5, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE((*corners)[i].x == expectedLocal[i].x && (*corners)[i].y == expectedLocal[i].y && (*corners)[i].z == 0) << i;
    EXPECT_EQ(9.0f, (*corners)[4].x);

    // Scale 2, then translate by (100, 200, 300).
    rectstandin::LocalToWorld() = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 100, 200, 300, 1};
    // The world call overwrites the local corners in the same array, which is why the checks start
    // again from expectedLocal.
    Invoke<void>(world, t, corners);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expectedLocal[i].x * 2 + 100, (*corners)[i].x) << i;
        EXPECT_EQ(expectedLocal[i].y * 2 + 200, (*corners)[i].y) << i;
        EXPECT_EQ(300.0f, (*corners)[i].z) << i;
    }
    EXPECT_EQ(9.0f, (*corners)[4].x);
}

TEST_F(ScriptRectTest, SizeWithCurrentAnchorsSubtractsTheAnchoredShareOfALiveRectangleParent)
{
    auto setSize = M("RectTransform", "SetSizeWithCurrentAnchors", {"axis", "size"});
    Obj* child = NewLiveObject("RectTransform");
    // The anchors span half of the parent on both axes, 0.75 - 0.25 and 0.6 - 0.1. The size delta
    // starts at (1, 2) so that an untouched axis can be recognised.
    rectstandin::States()[child] = {{}, {0.25f, 0.1f}, {0.75f, 0.6f}, {}, {1, 2}, {0.5f, 0.5f}};

    // A plain transform parent has no size: the size delta is the size itself.
    rectstandin::Parents()[child] = NewLiveObject("Transform");
    // Axis 0 is x; the y value must still be 2 afterwards.
    Invoke<void>(setSize, child, 0, 30.0f);
    EXPECT_EQ(30.0f, rectstandin::States()[child].sizeDelta.x);
    EXPECT_EQ(2.0f, rectstandin::States()[child].sizeDelta.y);

    Obj* parent = NewLiveObject("RectTransform");
    rectstandin::States()[parent].rect = {0, 0, 200, 80};
    rectstandin::Parents()[child] = parent;
    Invoke<void>(setSize, child, 0, 30.0f);
    // Half of the parent's width of 200 already comes from the anchors, so the delta is 30 - 100 =
    // -70. On the other axis it is 30 - 40 = -10. A negative delta is a normal result here.
    EXPECT_EQ(30.0f - 200 * 0.5f, rectstandin::States()[child].sizeDelta.x);
    Invoke<void>(setSize, child, 1, 30.0f);
    EXPECT_EQ(30.0f - 80 * 0.5f, rectstandin::States()[child].sizeDelta.y);

    // A destroyed parent counts as none.
    reinterpret_cast<ZolvaEngine::Object*>(parent)->m_CachedPtr = 0;
    Invoke<void>(setSize, child, 1, 30.0f);
    EXPECT_EQ(30.0f, rectstandin::States()[child].sizeDelta.y);
}

TEST_F(ScriptRectTest, DrivenPropertiesEventReachesItsHandlersAndRefusesOtherDelegateTypes)
{
    kavrin::Class* handlers = kavrin_class_from_name(kavrin_image_loaded("ScriptLayerTests.dll"), "RectTests", "Handlers");
    kavrin::Method* driven = kavrin_class_get_method_from_name(handlers, "Driven", 1);
    // Driven is static, so the delegate has no target object.
    Obj* handler = kavrin_delegate_new(NestedClass("RectTransform", "ReapplyDrivenProperties"), nullptr, driven);
    auto add = M("RectTransform", "add_reapplyDrivenProperties", {"value"});
    auto remove = M("RectTransform", "remove_reapplyDrivenProperties", {"value"});
    auto send = M("RectTransform", "SendReapplyDrivenProperties", {"driven"});
    Obj* t = NewLiveObject("RectTransform");

    // Send, add and remove take no instance: the event belongs to the class, and its handlers
    // outlast this test unless they are removed.
    Invoke<void>(send, nullptr, t);   // no handler: nothing happens
    EXPECT_TRUE(g_DrivenSeen.empty());
    // A delegate of another type: the cast of the new chain refuses it on an empty event, the
    // combination itself once a handler is there; the event keeps what it had either way.
    Obj* other = kavrin_delegate_new(RectTests_OtherHandler, nullptr, driven);
    EXPECT_EQ("System.InvalidCastException", RaisedBy([&] { Invoke<void>(add, nullptr, other); }).type);
    Invoke<void>(send, nullptr, t);
    EXPECT_TRUE(g_DrivenSeen.empty());
    Invoke<void>(add, nullptr, handler);
    Invoke<void>(add, nullptr, handler);
    Invoke<void>(send, nullptr, t);
    // Adding the same handler twice is not merged, so a single send calls it twice.
    EXPECT_EQ((std::vector<Obj*>{t, t}), g_DrivenSeen);

    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { Invoke<void>(add, nullptr, other); }).type);
    g_DrivenSeen.clear();
    Invoke<void>(send, nullptr, t);
    // The failed add must leave the chain of two intact.
    EXPECT_EQ(2u, g_DrivenSeen.size());

    // Each call takes away one entry, so two are needed. They also leave the shared event empty
    // for tests that run later.
    Invoke<void>(remove, nullptr, handler);
    Invoke<void>(remove, nullptr, handler);
    g_DrivenSeen.clear();
    Invoke<void>(send, nullptr, t);
    EXPECT_TRUE(g_DrivenSeen.empty());
}
}
