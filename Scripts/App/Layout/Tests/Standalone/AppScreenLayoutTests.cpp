// The app's screen classes over real game objects, in their own process: one Euler angle of a
// rotation replaced, safe-area insets in canvas units through the canvas scaler, the canvas size
// and a rectangle stretched to it, the safe-area layout's moves, edges and paddings, the part
// markers the part search looks for, and the input lock's event-system test.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/Viewer/ComponentUtil.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Viewer/ModelPart.h"
#include "Scripts/App/Onboarding/OnboardController.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/App/Services/RatePrompt.h"
#include "Scripts/App/Layout/SafeArea.h"
#include "Scripts/App/Layout/SafeAreaBars.h"
#include "Scripts/App/Layout/SafeAreaLayout.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Base/ScreenWatcher.h"
#include "Scripts/App/Base/TransformUtil.h"
#include "Scripts/App/Services/Analytics.h"
#include "Scripts/App/Widgets/VersionLabel.h"
#include "Scripts/App/Testing/AppTestObjects.h"
#include "Scripts/Engine/CoreModule/Material.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/CanvasScaler.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Builds small trees of real game objects, runs the app's layout and screen code on them, and
// compares the resulting rectangles, rotations, paddings and log entries with numbers worked out
// by hand. Boot leaves static initialisation off; the fixture starts the scripting runtime once
// for the suite and clears the app's static state before and after each test. Tests make nodes
// with Make or Placed, attach script components with Add, feed screen sizes through
// ScreenMetrics_SetForTests, then call the app's functions directly. Order matters in many of
// them: a component's fields and neighbours are set up before its Awake, Start or Apply is called.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace ScreenLayoutTests
{
// WidthRecorder is registered under this name and the runtime is started with the same name in
// SetUpTestSuite, so the two uses must stay equal.
const char kAssembly[] = "ScreenLayoutTests.dll";

// Stands in for the side panel: records what it was asked to widen by.
struct WidthRecorder
{
    // The base comes first so that a pointer to it is also a pointer to the recorder: the test
    // hands &side->base to the layout and later reads the counters through the full type.
    ZolvaEngine::MonoBehaviour base;
    float added;
    int32_t calls;
};
void WidthRecorder_AddToTabletWidth(WidthRecorder* self, float delta)
{
    // The sum and the count are kept apart so that one call with 30 can be told from two calls
    // with 15, which would leave the same total.
    self->added += delta;
    ++self->calls;
}
}

// The layout holds the side panel only as a MonoBehaviour and knows nothing of this test type, so
// AddToTabletWidth has to be reachable through the class registered here. Renaming the method in
// the registration would cut that link even though the C++ still compiles.
KAVRIN_BEGIN_CLASS(ScreenLayoutTests_WidthRecorder, ScreenLayoutTests::WidthRecorder, ScreenLayoutTests::kAssembly,
                   "public class ScreenLayoutTests.WidthRecorder : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(added, "public")
    KAVRIN_FIELD(calls, "public")
    KAVRIN_METHOD(ScreenLayoutTests::WidthRecorder_AddToTabletWidth, "public AddToTabletWidth(delta)")
KAVRIN_END_CLASS()

namespace ScreenLayoutTests
{
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;
using NativeRect = ::UI::RectTransform;

class AppScreenLayout : public testing::Test
{
protected:
    // Runs once for the whole suite, since the runtime, tag manager and job system are shared by
    // the tests. The assert on the startup error count stops the suite early, before a badly
    // registered class can show up as a puzzling failure in some later test.
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kAssembly, 0, {.tagManager = true, .jobSystem = true});
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override { Reset(); }

    void TearDown() override
    {
        // Objects go before the statics are reset, so whatever their destruction still writes into
        // that shared state is cleared by the Reset that follows.
        m_Objects.DestroyAll();
        Reset();
    }

    // Clears the static state that the fixture's tests share, such as the published scale and the
    // screen metrics. It runs on both sides of a test, so a test may rely on starting values; the
    // last one needs the scale factor to be 0. Rate prompt, onboarding and analytics state is not
    // covered here, and the tests that touch it reset it themselves.
    static void Reset()
    {
        App::ScreenMetrics_ResetForTests();
        App::ScreenScale_ResetForTests();
        App::SafeArea_ResetForTests();
        App::InputLock_ResetForTests();
        App::ComponentUtil_ResetForTests();
        ZolvaEngine::EventSystems::EventSystem_ResetForTests();
        ZolvaEngine::EventSystems::EventSystem_set_current(nullptr);
    }

    // The default kind gives the node a RectTransform, which R() needs. Tests that pass
    // "Transform" must stay with S() and G() for that node.
    Transform& Make(const char* name, Transform* parent = nullptr, const char* kind = "RectTransform") { return m_Objects.Make<Transform>(name, parent, kind); }

    // Attaches a script component and returns its script-side instance. The class is set before
    // the component joins the game object, and the instance is read last. Nothing checks that T
    // matches klass: the cast trusts the caller, so the struct and the class argument must name
    // the same type or fields are read at wrong offsets.
    template <class T>
    static T* Add(Transform& transform, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        transform.GetGameObject()->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    static ZolvaEngine::Transform* S(Transform& t) { return reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(&t)); }
    // An unchecked cast of the wrapper: it holds only for a node made with the RectTransform kind.
    static ZolvaEngine::RectTransform* R(Transform& t) { return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(&t)); }
    static ZolvaEngine::GameObject* G(Transform& t)
    {
        return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(t.GetGameObject()));
    }

    // A rectangle sized `size` at `position` with the pivot `pivot`, anchored at its parent's centre.
    ZolvaEngine::RectTransform* Placed(const char* name, Transform* parent, Vector2 position, Vector2 size, Vector2 pivot)
    {
        // Both anchors stay at one point, so sizeDelta is the real size, and the pivot decides how
        // it spreads around the position. At x 10 with width 200, pivot 0 gives edges 10 and 210,
        // while pivot 1 gives -190 and 10.
        ZolvaEngine::RectTransform* rect = R(Make(name, parent));
        ZolvaEngine::RectTransform_set_pivot(rect, pivot);
        ZolvaEngine::RectTransform_set_sizeDelta(rect, size);
        ZolvaEngine::RectTransform_set_anchoredPosition(rect, position);
        return rect;
    }

    // Owns the nodes made through Make, and with them the components added by Add; TearDown
    // destroys them, so tests don't delete nodes themselves.
    AppTesting::TestObjects m_Objects;
};

// v rotated by the engine's Euler order: z first, then x, then y (degrees).
Vector3 ScreenLayoutRotateEuler(Vector3 v, float xDeg, float yDeg, float zDeg)
{
    // A reference worked out separately from the engine's quaternions, in double precision so that
    // its own rounding stays far below the 1e-4 tolerance used on the results. The order of the
    // three steps matters: swapping any two gives another rotation as soon as two angles are
    // non-zero. For example, (1, 0, 0) with z = 90 becomes (0, 1, 0), and with y = 90 it becomes
    // (0, 0, -1).
    const double rad = 3.14159265358979323846 / 180.0;
    const double cx = std::cos(xDeg * rad), sx = std::sin(xDeg * rad);
    const double cy = std::cos(yDeg * rad), sy = std::sin(yDeg * rad);
    const double cz = std::cos(zDeg * rad), sz = std::sin(zDeg * rad);
    const double x1 = v.x * cz - v.y * sz, y1 = v.x * sz + v.y * cz, z1 = v.z;    // about z
    const double y2 = y1 * cx - z1 * sx, z2 = y1 * sx + z1 * cx;                  // about x
    const double x3 = x1 * cy + z2 * sy, z3 = -x1 * sy + z2 * cy;                 // about y
    return Vector3{static_cast<float>(x3), static_cast<float>(y2), static_cast<float>(z3)};
}

void ExpectSameTurn(ZolvaEngine::Quaternion got, const float wanted[3], const std::string& what)
{
    // Rotations are compared by what they do to vectors, not by their components or angles: q and
    // -q are the same turn, and so are -170 and 190 degrees. The three axes pin the rotation down,
    // and the fourth probe mixes them.
    const Vector3 probes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -0.5f, 0.8f}};
    for (const Vector3& probe : probes)
    {
        const Vector3 expected = ScreenLayoutRotateEuler(probe, wanted[0], wanted[1], wanted[2]);
        const Vector3 turned = ZolvaEngine::Quaternion_op_Multiply(got, probe);
        EXPECT_NEAR(expected.x, turned.x, 1e-4) << what;
        EXPECT_NEAR(expected.y, turned.y, 1e-4) << what;
        EXPECT_NEAR(expected.z, turned.z, 1e-4) << what;
    }
}

TEST_F(AppScreenLayout, WithEulerAngleReplacesOneAngleOfTheRotation)
{
    const float start[3] = {10.0f, 20.0f, 30.0f};
    const ZolvaEngine::Quaternion rotation = ZolvaEngine::Quaternion_FromEulerDegrees({start[0], start[1], start[2]});
    // Checks the reference itself first. If this fails, the failures below say nothing about
    // WithEulerAngle.
    ExpectSameTurn(rotation, start, "the reference agrees with the engine's Euler order");
    struct Case
    {
        int32_t axis;
        float degrees;
    };
    // Each axis is tried twice, among them 200 and -170 degrees, which lie outside the range from
    // -90 to 90 and may be read back as other angles for the same turn.
    const Case cases[] = {{0, -25.0f}, {0, 60.0f}, {1, 50.0f}, {1, 200.0f}, {2, 45.0f}, {2, -170.0f}};
    for (const Case& c : cases)
    {
        // Starts again from the full set of angles, so only the one under test differs. Axis 1
        // with 50 expects (10, 50, 30), which also proves that the other two are kept.
        float wanted[3] = {start[0], start[1], start[2]};
        wanted[c.axis] = c.degrees;
        ExpectSameTurn(App::TransformUtil_WithEulerAngle(rotation, c.axis, c.degrees), wanted,
                       "axis " + std::to_string(c.axis) + " = " + std::to_string(c.degrees));
    }

    Transform& parent = Make("parent", nullptr, "Transform");
    Transform& child = Make("child", &parent, "Transform");
    // The parent is turned before the child's world rotation is set; turning it afterwards would
    // carry the child along. The child's world angles are then (10, 20, 30), while its local ones
    // are (10, -70, 30), so its local and world rotations really differ.
    ZolvaEngine::Transform_set_rotation(S(parent), ZolvaEngine::Quaternion_FromEulerDegrees({0.0f, 90.0f, 0.0f}));
    ZolvaEngine::Transform_set_rotation(S(child), rotation);
    App::TransformUtil_SetEulerAngle(S(child), 2, 45.0f);
    const float wanted[3] = {10.0f, 20.0f, 45.0f};
    ExpectSameTurn(ZolvaEngine::Transform_get_rotation(S(child)), wanted, "the world rotation, under a turned parent");
}

TEST_F(AppScreenLayout, CanvasInsetsAreThePixelInsetsOverTheScalersFactor)
{
    Transform& canvas = Make("canvas");
    auto* area = Add<App::SafeArea>(canvas, App_SafeArea);
    // Awake runs while the object has no scaler yet and is not run again after the scaler is added
    // below. The insets must therefore look for the scaler when they are asked for, or at least
    // not hold on to a failed search.
    App::SafeArea_Awake(area);
    EXPECT_STREQ("System.NullReferenceException", [&]() -> const char* {
        try
        {
            App::SafeArea_GetCanvasInsets(area);
        }
        catch (const kavrin::ManagedException& e)
        {
            return kavrin_class_get_full_name(kavrin_object_get_class(e.exception()));
        }
        return "";
    }()) << "no canvas scaler on the object";
    auto* scaler = Add<ZolvaEngine::UI::CanvasScaler>(canvas, ZolvaEngine_UI_CanvasScaler);
    struct Case
    {
        float scale;
        App::ScreenMetricsValues screen;
        float left, bottom, right, top;
    };
    // The screen is width, height, then the safe rectangle as x, y, width, height in pixels from
    // the bottom left. Right and top are what remains: in the first row 2436 - 132 - 2172 = 132
    // pixels, over scale 2 gives 66, and 1125 - 63 - 1062 = 0 at the top. In the third row the top
    // is 2436 - 102 - 2202 = 132, over 3 gives 44.
    const Case cases[] = {
        {2.0f, {2436, 1125, {132.0f, 63.0f, 2172.0f, 1062.0f}}, 66.0f, 31.5f, 66.0f, 0.0f},
        {2.0f, {2436, 1125, {132.0f, 63.0f, 2304.0f, 1062.0f}}, 66.0f, 31.5f, 0.0f, 0.0f},    // housing on the left only
        {3.0f, {1125, 2436, {0.0f, 102.0f, 1125.0f, 2202.0f}}, 0.0f, 34.0f, 0.0f, 44.0f},
        {1.0f, {640, 1136, {0.0f, 0.0f, 640.0f, 1136.0f}}, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        scaler->m_ScaleFactor = c.scale;
        App::ScreenMetrics_SetForTests(c.screen);
        EXPECT_EQ(c.left, App::SafeArea_LeftInset(area)) << c.scale;
        EXPECT_EQ(c.bottom, App::SafeArea_BottomInset(area)) << c.scale;
        EXPECT_EQ(c.right, App::SafeArea_RightInset(area)) << c.scale;
        EXPECT_EQ(c.top, App::SafeArea_TopInset(area)) << c.scale;
        // The record uses a Rect only as a holder of four numbers: x is the left inset, y the
        // bottom, width the right and height the top. It must not be treated as a rectangle with
        // an extent.
        const ZolvaEngine::Rect record = App::SafeArea_GetCanvasInsetsRecord(area);
        EXPECT_EQ(c.left, record.m_XMin);
        EXPECT_EQ(c.bottom, record.m_YMin);
        EXPECT_EQ(c.right, record.m_Width);
        EXPECT_EQ(c.top, record.m_Height);
    }
}

TEST_F(AppScreenLayout, TheCanvasSizeIsTheRootCanvasRectAndStretchingMatchesItsHeight)
{
    App::ScreenMetrics_SetForTests({640, 960, {}});
    Transform& canvas = Make("canvas");
    auto* screen = Add<App::ScreenScale>(canvas, App_ScreenScale);
    auto* scaler = Add<ZolvaEngine::UI::CanvasScaler>(canvas, ZolvaEngine_UI_CanvasScaler);
    scaler->m_ScaleFactor = 1.5f;
    // The canvas has no parent and its anchors meet in one point, so its size delta is its rect:
    // 800 by 1400. The size and scale are set before Awake, which publishes the factor and the
    // canvas rectangle.
    ZolvaEngine::RectTransform_set_sizeDelta(R(canvas), {800.0f, 1400.0f});
    App::ScreenScale_Awake(screen);
    EXPECT_EQ(1.5f, App::ScreenScale_get_Factor()) << "a small phone keeps the authored scale";
    EXPECT_EQ(R(canvas), App::ScreenScale_get_CanvasRect());
    const Vector2 size = App::ScreenScale_GetCanvasSize();
    EXPECT_EQ(800.0f, size.x);
    EXPECT_EQ(1400.0f, size.y);

    Transform& panel = Make("panel", &canvas);
    auto* watcherChild = Add<App::ScreenWatcher>(panel, App_ScreenWatcher);
    // An off-centre pivot and a wrong starting height show that the stretch doesn't depend on
    // either. With pivot y 0.25 and height 1400, the panel's anchored y has to be -1050 for its
    // edges to land at 0 and -1400 from the top.
    ZolvaEngine::RectTransform_set_pivot(R(panel), {0.5f, 0.25f});
    ZolvaEngine::RectTransform_set_sizeDelta(R(panel), {300.0f, 100.0f});
    // Passes the component as its base type; the function changes the rectangle of the object that
    // component sits on, here the panel and not the canvas.
    App::ScreenWatcher_StretchToCanvasHeight(&watcherChild->base.base.base);
    EXPECT_EQ(1400.0f, ZolvaEngine::RectTransform_get_rect(R(panel)).m_Height);
    EXPECT_EQ(1.0f, ZolvaEngine::RectTransform_get_anchorMin(R(panel)).y) << "anchored at the parent's top edge";
    EXPECT_EQ(1.0f, ZolvaEngine::RectTransform_get_anchorMax(R(panel)).y);
    EXPECT_EQ(0.0f, ZolvaEngine::RectTransform_OffsetMax(R(panel)).y) << "no inset from the top";
    EXPECT_EQ(-1400.0f, ZolvaEngine::RectTransform_OffsetMin(R(panel)).y);
}

TEST_F(AppScreenLayout, TheSafeAreaLayoutMovesEdgesAndPaddingsByTheInsets)
{
    // The left inset is a float and the bottom inset an integer, as Apply takes them. With these
    // values the expected results are small exact numbers, so most checks can use plain equality.
    constexpr float L = 30.0f;
    constexpr int32_t B = 20;
    // Divides only the shrunk panel's change. The raised widget moves by half the bottom inset
    // whatever the scale is, and with factor 2 both divisions happen to be by 2; the last test in
    // the file checks the panel at another scale.
    App::ScreenScale_set_Factor(2.0f);
    Transform& root = Make("layoutRoot");
    auto* layout = Add<App::SafeAreaLayout>(root, App_SafeAreaLayout);

    Transform& movedRight = Make("movedRight", &root, "Transform");
    Transform& movedLeft = Make("movedLeft", &root, "Transform");
    Transform& raised = Make("raised", &root, "Transform");
    // The three nodes start at the same world position, with distinct x, y and z, so that a shift
    // applied on the wrong axis shows at once.
    ZolvaEngine::Transform_set_position(S(movedRight), {5.0f, 6.0f, 7.0f});
    ZolvaEngine::Transform_set_position(S(movedLeft), {5.0f, 6.0f, 7.0f});
    ZolvaEngine::Transform_set_position(S(raised), {5.0f, 6.0f, 7.0f});
    layout->shiftedRight = S(movedRight);
    layout->shiftedLeftA = S(movedLeft);
    layout->raisedB = S(raised);
    layout->tallerByBottom = Placed("taller", &root, {0, 0}, {100, 50}, {0.5f, 0.5f});
    layout->shrunkPanel = Placed("shrunk", &root, {0, 0}, {400, 300}, {0.5f, 0.5f});

    Transform& padded = Make("padded", &root);
    layout->paddedGroup = Add<ZolvaEngine::UI::LayoutGroup>(padded, ZolvaEngine_UI_HorizontalLayoutGroup);
    // Only the outer group is linked to the layout. This one has to be found through the hierarchy
    // and gets the same left padding.
    auto* childGroup = Add<ZolvaEngine::UI::LayoutGroup>(Make("paddedChild", &padded), ZolvaEngine_UI_HorizontalLayoutGroup);
    Transform& spaced = Make("spaced", &root);
    layout->spacedGroup = Add<ZolvaEngine::UI::HorizontalOrVerticalLayoutGroup>(spaced, ZolvaEngine_UI_HorizontalLayoutGroup);
    Transform& bottomOnly = Make("bottomOnly", &root);
    layout->bottomGroupA = Add<ZolvaEngine::UI::LayoutGroup>(bottomOnly, ZolvaEngine_UI_HorizontalLayoutGroup);
    // The padding object must already exist once the component is added. Stopping here avoids a
    // null dereference in the checks further down.
    ASSERT_NE(nullptr, layout->paddedGroup->m_Padding);

    auto* side = Add<WidthRecorder>(Make("side", &root), ScreenLayoutTests_WidthRecorder);
    layout->sidePanel = &side->base;
    // Two outward cases with different rules: this rectangle moves as a whole, from edges 10 and
    // 210 to -20 and 180, while leftEdgeOutC moves its left edge only, from -190 to -220, and
    // keeps its right edge at 10.
    layout->leftEdgeOutA = Placed("outBoth", &root, {10, 0}, {200, 40}, {0.0f, 0.5f});
    layout->leftEdgeOutC = Placed("outLeft", &root, {10, 0}, {200, 40}, {1.0f, 0.5f});
    // Built by hand rather than with Placed because the node itself is needed again to attach a
    // layout group. The footer is changed twice: its left edge moves in from -150 to -120, and its
    // group gets the bottom padding.
    Transform& footerNode = Make("footer", &root);
    ZolvaEngine::RectTransform* footer = R(footerNode);
    ZolvaEngine::RectTransform_set_pivot(footer, {0.5f, 0.0f});
    ZolvaEngine::RectTransform_set_sizeDelta(footer, {300.0f, 60.0f});
    auto* footerGroup = Add<ZolvaEngine::UI::LayoutGroup>(footerNode, ZolvaEngine_UI_HorizontalLayoutGroup);
    layout->footer = footer;
    // The layout's field is a managed array, so it has to be allocated by the runtime with the
    // element class. The two entries have different pivots, 0.5 and 0.2, to show that the edge
    // moves by the inset wherever the pivot lies: right edges 50 and 96 become 20 and 66.
    auto* rightIn = reinterpret_cast<kavrin::ArrayOf<ZolvaEngine::RectTransform*>*>(kavrin_array_new(ZolvaEngine_RectTransform, 2));
    (*rightIn)[0] = Placed("rightIn0", &root, {0, 0}, {100, 10}, {0.5f, 0.5f});
    (*rightIn)[1] = Placed("rightIn1", &root, {0, 0}, {120, 10}, {0.2f, 0.5f});
    layout->rightEdgesIn = rightIn;
    auto* leftIn = reinterpret_cast<kavrin::ArrayOf<ZolvaEngine::RectTransform*>*>(kavrin_array_new(ZolvaEngine_RectTransform, 1));
    (*leftIn)[0] = Placed("leftIn0", &root, {0, 0}, {100, 10}, {0.7f, 0.5f});
    layout->leftEdgesIn = leftIn;

    // What the rectangles' edges were before.
    auto minX = [](ZolvaEngine::RectTransform* r) { return ZolvaEngine::RectTransform_OffsetMin(r).x; };
    auto maxX = [](ZolvaEngine::RectTransform* r) { return ZolvaEngine::RectTransform_OffsetMax(r).x; };
    // The edges are read before Apply, which overwrites them. Offsets come out of position, size
    // and pivot by float arithmetic, so the later checks on them use EXPECT_FLOAT_EQ instead of
    // exact equality.
    const float outBothMin = minX(layout->leftEdgeOutA), outBothMax = maxX(layout->leftEdgeOutA);
    const float outLeftMin = minX(layout->leftEdgeOutC), outLeftMax = maxX(layout->leftEdgeOutC);
    const float footerMin = minX(footer), footerMax = maxX(footer);
    const float right0Min = minX((*rightIn)[0]), right0Max = maxX((*rightIn)[0]);
    const float right1Max = maxX((*rightIn)[1]);
    const float left0Min = minX((*leftIn)[0]), left0Max = maxX((*leftIn)[0]);

    // Both insets go in as given, without asking the safe area, so no screen metrics are needed in
    // this test.
    App::SafeAreaLayout_Apply(layout, L, B);

    EXPECT_EQ(L, layout->leftInset);
    EXPECT_EQ(B, layout->bottomInset);
    EXPECT_EQ(5.0f + L, ZolvaEngine::Transform_get_position(S(movedRight)).x);
    EXPECT_EQ(5.0f - L, ZolvaEngine::Transform_get_position(S(movedLeft)).x);
    EXPECT_EQ(6.0f + B / 2.0f, ZolvaEngine::Transform_get_position(S(raised)).y) << "raised by half the bottom inset";
    EXPECT_EQ(6.0f, ZolvaEngine::Transform_get_position(S(movedRight)).y);
    EXPECT_EQ(50.0f + B, ZolvaEngine::RectTransform_get_sizeDelta(layout->tallerByBottom).y);
    // The panel loses the inset on both sides: 400 - 2 * 30 / 2 = 370. Its height loses the bottom
    // inset once: 300 - 20 / 2 = 290.
    EXPECT_EQ(400.0f - 2.0f * L / 2.0f, ZolvaEngine::RectTransform_get_sizeDelta(layout->shrunkPanel).x) << "2L over the scale factor";
    EXPECT_EQ(300.0f - B / 2.0f, ZolvaEngine::RectTransform_get_sizeDelta(layout->shrunkPanel).y);

    EXPECT_EQ(30, ZolvaEngine::RectOffset_Left(layout->paddedGroup->m_Padding));
    EXPECT_EQ(30, ZolvaEngine::RectOffset_Left(childGroup->m_Padding)) << "the child layout groups too";
    EXPECT_EQ(-L, layout->spacedGroup->m_Spacing);
    EXPECT_EQ(B, ZolvaEngine::RectOffset_Bottom(layout->bottomGroupA->m_Padding));
    // Left and top are checked to stay 0, since this group is meant to take the bottom inset
    // alone.
    EXPECT_EQ(0, ZolvaEngine::RectOffset_Left(layout->bottomGroupA->m_Padding));
    EXPECT_EQ(0, ZolvaEngine::RectOffset_Top(layout->bottomGroupA->m_Padding));

    EXPECT_EQ(1, side->calls) << "the side panel is told once";
    EXPECT_EQ(L, side->added);
    EXPECT_FLOAT_EQ(outBothMin - L, minX(layout->leftEdgeOutA));
    EXPECT_FLOAT_EQ(outBothMax - L, maxX(layout->leftEdgeOutA));
    EXPECT_FLOAT_EQ(outLeftMin - L, minX(layout->leftEdgeOutC));
    EXPECT_FLOAT_EQ(outLeftMax, maxX(layout->leftEdgeOutC)) << "only the left edge";
    EXPECT_FLOAT_EQ(footerMin + L, minX(footer));
    EXPECT_FLOAT_EQ(footerMax, maxX(footer));
    EXPECT_EQ(B, ZolvaEngine::RectOffset_Bottom(footerGroup->m_Padding));
    EXPECT_FLOAT_EQ(right0Min, minX((*rightIn)[0]));
    EXPECT_FLOAT_EQ(right0Max - L, maxX((*rightIn)[0]));
    EXPECT_FLOAT_EQ(right1Max - L, maxX((*rightIn)[1]));
    EXPECT_FLOAT_EQ(left0Min + L, minX((*leftIn)[0]));
    EXPECT_FLOAT_EQ(left0Max, maxX((*leftIn)[0]));
}

TEST_F(AppScreenLayout, TheSafeAreaLayoutStartsFromTheSafeAreaAndSkipsUnsetWidgets)
{
    App::ScreenMetrics_SetForTests({2436, 1125, {132.0f, 63.0f, 2172.0f, 1062.0f}});
    Transform& canvas = Make("canvas");
    auto* area = Add<App::SafeArea>(canvas, App_SafeArea);
    Add<ZolvaEngine::UI::CanvasScaler>(canvas, ZolvaEngine_UI_CanvasScaler)->m_ScaleFactor = 2.0f;
    // The safe area has to be awake before the layout's Start, which takes its insets from it.
    // None of the layout's widget fields is set here, so Start must also pass over null links
    // without raising.
    App::SafeArea_Awake(area);
    App::ScreenScale_set_Factor(2.0f);
    auto* layout = Add<App::SafeAreaLayout>(canvas, App_SafeAreaLayout);
    App::SafeAreaLayout_Start(layout);
    EXPECT_EQ(66.0f, layout->leftInset) << "canvas units";
    // 63 pixels over scale 2 is 31.5, and the layout's bottom inset is an integer, so the half is
    // dropped. SafeAreaBars rounds the same value up to 32 for its padding.
    EXPECT_EQ(31, layout->bottomInset) << "31.5 truncated";
}

TEST_F(AppScreenLayout, TheBarsAndContentTakeTheSafeAreasInsetsFromTheScenesPlacesEachTimeTheyChange)
{
    Transform& canvas = Make("canvas");
    auto* area = Add<App::SafeArea>(canvas, App_SafeArea);
    Add<ZolvaEngine::UI::CanvasScaler>(canvas, ZolvaEngine_UI_CanvasScaler)->m_ScaleFactor = 2.0f;
    auto* bars = Add<App::SafeAreaBars>(canvas, App_SafeAreaBars);
    // The scene's bars: 44 units along the top, 49 along the bottom, the content between.
    auto stretched = [&](const char* name, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 position, Vector2 size) {
        ZolvaEngine::RectTransform* rect = R(Make(name, &canvas));
        ZolvaEngine::RectTransform_set_anchorMin(rect, anchorMin);
        ZolvaEngine::RectTransform_set_anchorMax(rect, anchorMax);
        ZolvaEngine::RectTransform_set_pivot(rect, pivot);
        ZolvaEngine::RectTransform_set_sizeDelta(rect, size);
        ZolvaEngine::RectTransform_set_anchoredPosition(rect, position);
        return rect;
    };
    // Anchored to the parent's top edge with the pivot on it, so the offsets read straight as -44
    // for the lower edge and 0 for the upper one.
    bars->topBar = stretched("top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 44});
    Transform& bottomNode = Make("bottom", &canvas);
    bars->bottomBar = R(bottomNode);
    ZolvaEngine::RectTransform_set_anchorMin(bars->bottomBar, {0, 0});
    ZolvaEngine::RectTransform_set_anchorMax(bars->bottomBar, {1, 0});
    ZolvaEngine::RectTransform_set_pivot(bars->bottomBar, {0.5f, 0});
    ZolvaEngine::RectTransform_set_sizeDelta(bars->bottomBar, {0, 49});
    bars->bottomGroup = Add<ZolvaEngine::UI::LayoutGroup>(bottomNode, ZolvaEngine_UI_HorizontalLayoutGroup);
    // Stretched between all four parent edges, so size and position are differences: a height of
    // -93 shifted by 2.5 puts the lower edge at 2.5 + 46.5 = 49 and the upper at 2.5 - 46.5 = -44,
    // exactly between the two bars.
    bars->content = stretched("content", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 2.5f}, {0, -93});
    bars->sheet = stretched("sheet", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // Awake comes after the rectangles are linked and placed, because the insets are later added
    // to these starting places. Placing a bar after this call would leave the wrong base.
    App::SafeAreaBars_Awake(bars);

    auto expectEdges = [](ZolvaEngine::RectTransform* rect, Vector2 min, Vector2 max, const std::string& what) {
        EXPECT_FLOAT_EQ(min.x, ZolvaEngine::RectTransform_OffsetMin(rect).x) << what;
        EXPECT_FLOAT_EQ(min.y, ZolvaEngine::RectTransform_OffsetMin(rect).y) << what;
        EXPECT_FLOAT_EQ(max.x, ZolvaEngine::RectTransform_OffsetMax(rect).x) << what;
        EXPECT_FLOAT_EQ(max.y, ZolvaEngine::RectTransform_OffsetMax(rect).y) << what;
    };
    // The safe area has not been woken yet, so Update finds no insets to apply. It must leave the
    // bars where they are, and must still work once the safe area appears.
    App::SafeAreaBars_Update(bars);
    expectEdges(bars->topBar, {0, -44}, {0, 0}, "without a safe area instance nothing moves");

    App::SafeArea_Awake(area);
    struct Case
    {
        const char* what;
        App::ScreenMetricsValues screen;
        float L, B, R, T;    // canvas units at scale 2
        int32_t padding;     // the bottom inset rounded up
    };
    // The rows run one after the other on the same bars, so an inset added on top of the previous
    // one would fail from the second row on. Upright, the top bar's edges are -44 - 66 = -110 and
    // -66, and the bottom bar's upper edge is 49 + 51 = 100. The last row has no insets and has to
    // bring back the starting edges exactly.
    const Case cases[] = {
        {"upright with a housing", {1125, 2436, {0.0f, 102.0f, 1125.0f, 2202.0f}}, 0, 51, 0, 66, 51},
        {"on its side, the housing at the left", {2436, 1125, {132.0f, 63.0f, 2172.0f, 1062.0f}}, 66, 31.5f, 66, 0, 32},
        {"the housing on the left only", {2436, 1125, {132.0f, 63.0f, 2304.0f, 1062.0f}}, 66, 31.5f, 0, 0, 32},
        {"no insets: the scene's places again", {750, 1334, {0.0f, 0.0f, 750.0f, 1334.0f}}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        App::ScreenMetrics_SetForTests(c.screen);
        App::SafeAreaBars_Update(bars);
        expectEdges(bars->topBar, {c.L, -44 - c.T}, {-c.R, -c.T}, "the top bar moves down by the top inset");
        expectEdges(bars->bottomBar, {c.L, 0}, {-c.R, 49 + c.B}, "the bottom bar reaches the edge and grows by the bottom inset");
        // The padding is an integer, so 31.5 is rounded up to 32; rounding down would let the
        // buttons reach half a unit into the inset.
        EXPECT_EQ(c.padding, ZolvaEngine::RectOffset_Bottom(bars->bottomGroup->m_Padding)) << "its buttons above the inset";
        expectEdges(bars->content, {c.L, 49 + c.B}, {-c.R, -44 - c.T}, "the content between the bars");
        expectEdges(bars->sheet, {c.L, c.B}, {-c.R, -c.T}, "the sheet inside every inset");
    }

    // Unchanged insets leave the rectangles to whatever else placed them since.
    App::ScreenMetrics_SetForTests(cases[0].screen);
    // The insets change from zero to the first row here, so this call places the sheet, with its
    // upper edge at -66. The edge is then moved to -5 by hand, and the second Update, with the
    // same insets, must not put it back.
    App::SafeAreaBars_Update(bars);
    ZolvaEngine::RectTransform_SetOffsetMax(bars->sheet, {-5, -5});
    App::SafeAreaBars_Update(bars);
    expectEdges(bars->sheet, {0, 51}, {-5, -5}, "not placed again while the insets stay");
}

TEST_F(AppScreenLayout, FindPartObjectLooksForTheModelsPartMarkers)
{
    Transform& marked = Make("marked", nullptr, "Transform");
    Add<App::ModelPart>(marked, App_ModelPart);
    // An object that carries a marker is returned itself, without looking at its children.
    EXPECT_EQ(G(marked), App::ComponentUtil_FindPartObjectOf(G(marked)));
    Transform& top = Make("top", nullptr, "Transform");
    Transform& first = Make("first", &top, "Transform");
    Transform& second = Make("second", &top, "Transform");
    Add<App::ModelPart>(second, App_ModelPart);
    EXPECT_EQ(nullptr, App::ComponentUtil_FindPartObjectOf(G(top))) << "the second child is never looked at";
    // The second child's marker was not enough, but a ModelSubPart two levels down, below the
    // first child, is found and returned. So the order of the children decides the result, and
    // reordering them in a model can hide its parts from this search.
    Transform& geometry = Make("geometry", &first, "Transform");
    Add<App::ModelSubPart>(geometry, App_ModelSubPart);
    EXPECT_EQ(G(geometry), App::ComponentUtil_FindPartObjectOf(G(top)));
}

TEST_F(AppScreenLayout, InputIsBlockedWhileTheLocksEventSystemIsOff)
{
    Transform& node = Make("events");
    auto* system = Add<ZolvaEngine::EventSystems::EventSystem>(node, ZolvaEngine_EventSystems_EventSystem);
    // The event system is added before the lock's Awake, and the assert below checks that the lock
    // ended up with exactly this one. If it had another, switching this one off would prove
    // nothing.
    auto* lock = Add<App::InputLock>(node, App_InputLock);
    App::InputLock_Awake(lock);
    ASSERT_EQ(system, App::InputLock_get_EventSystem());
    EXPECT_FALSE(App::InputLock_IsInputBlocked()) << "no touch, no side menu";
    // Only the enabled flag is changed and Awake isn't run again, so the lock must read the flag
    // at the moment it is asked and keep no copy.
    ZolvaEngine::Behaviour_set_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(system), false);
    EXPECT_TRUE(App::InputLock_IsInputBlocked());
    ZolvaEngine::Behaviour_set_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(system), true);
    EXPECT_FALSE(App::InputLock_IsInputBlocked());
}

// The host's callbacks are lambdas that capture nothing, so what they record has to live outside
// the test body. The test clears it before use.
std::vector<std::string> s_ScreenLayoutPrompts;

TEST_F(AppScreenLayout, TheRegisteredContinueCallbackOpensTheFeedbackPromptThenTheNextSlide)
{
    namespace fs = std::filesystem;
    // The process id keeps parallel runs out of each other's folder, and the removal below clears
    // what an earlier process with the same id may have left. An empty store matters because the
    // test expects the behaviour of a first feedback start.
    const fs::path folder = fs::temp_directory_path() / ("app-screen-layout-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Library");
    ASSERT_TRUE(PlayerPrefs::OpenStore(core::string((folder / "Library").c_str())));
    App::RatePrompt_ResetForTests();
    s_ScreenLayoutPrompts.clear();
    App::RatePromptHost host{};
    // The two callbacks write to the same list, so the final comparison checks their order as well
    // as the fact that both ran.
    host.queuePrompt = [](const App::RatePromptRequest& request) { s_ScreenLayoutPrompts.push_back("queued " + request.titleKey); };
    host.showNextOnboardingSlide = [] {
        s_ScreenLayoutPrompts.push_back("next slide");
        return true;
    };
    App::RatePrompt_SetHost(host);

    Transform& node = Make("onboarding");
    auto* controller = Add<App::OnboardController>(node, App_OnboardController);
    App::OnboardController_ctor(controller);
    // The controller is awake before the lock's Start, which registers the callback with it.
    // RunCallback finds that callback by name, so the name used here must be the constant the app
    // registers with.
    App::OnboardController_Awake(controller);
    auto* lock = Add<App::InputLock>(node, App_InputLock);
    App::InputLock_Start(lock);
    EXPECT_TRUE(s_ScreenLayoutPrompts.empty()) << "registering asks nothing";
    EXPECT_TRUE(App::OnboardController_RunCallback(controller, kavrin_string_new(App::kRatePromptCallbackName), nullptr));
    EXPECT_EQ((std::vector<std::string>{std::string("queued ") + App::kRateFeedbackTitle, "next slide"}), s_ScreenLayoutPrompts)
        << "a first feedback start asks at once";

    // The fixture's Reset covers neither the rate prompt nor the onboarding controller. Without
    // these calls the host's lambdas and the registered callback would stay in place for later
    // tests.
    App::RatePrompt_ResetForTests();
    App::OnboardController_ResetForTests();
    {
        LogCapture quiet;
        // The store is reopened away from the temporary folder before that folder is deleted;
        // LogCapture takes whatever this logs.
        PlayerPrefs::OpenStore(core::string());
    }
    std::error_code ignored;
    // The overload with an error code doesn't throw, so a folder that can't be removed doesn't
    // fail the test.
    fs::remove_all(folder, ignored);
}

TEST_F(AppScreenLayout, TheVersionLabelShowsTheAnalyticsVersion)
{
    // The analytics component keeps its config's version; the label shows that one.
    App::Analytics_ResetForTests();
    // The config text has to be in place before the analytics component is added, as the version
    // comes from it.
    App::Analytics_SetConfigTextForTests("<analytics version=\"2.5.1\" endpoint=\"\" />");
    {
        LogCapture quiet;
        Add<App::Analytics>(Make("analytics"), App_Analytics);
    }

    Transform& node = Make("version");
    auto* label = Add<App::VersionLabel>(node, App_VersionLabel);
    EXPECT_STREQ("System.NullReferenceException", [&]() -> const char* {
        try
        {
            App::VersionLabel_Start(label);
        }
        catch (const kavrin::ManagedException& e)
        {
            return kavrin_class_get_full_name(kavrin_object_get_class(e.exception()));
        }
        return "";
    }()) << "no label linked";
    // The failed Start above leaves the component usable: once the text is linked, the same
    // instance is started again and fills it.
    label->label = Add<ZolvaEngine::UI::Text>(Make("text", &node), ZolvaEngine_UI_Text);
    App::VersionLabel_Start(label);
    kavrin::String* shown = ZolvaEngine::UI::Text_Virtual_get_text(label->label);
    // The conversion hands back a buffer of its own, which the caller has to release with
    // kavrin_free after the comparison.
    char* text = kavrin_string_to_utf8(shown, nullptr);
    EXPECT_STREQ("2.5.1", text);
    kavrin_free(text);
    App::Analytics_ResetForTests();
}

TEST_F(AppScreenLayout, SetColorChannelChangesOneChannelOfTheMainColour)
{
    Material* native = CreateObjectFromCode<Material>();
    auto* material = reinterpret_cast<ZolvaEngine::Material*>(ScriptingWrapperFor(native));
    const ZolvaEngine::Color start{0.1f, 0.2f, 0.3f, 0.4f};
    for (int32_t channel = 0; channel < 4; ++channel)
    {
        // The colour is put back before each channel, so a change can't carry over: channel 1
        // expects (0.1, 0.9, 0.3, 0.4) and not a red that is still 0.9.
        ZolvaEngine::Material_set_color(material, start);
        App::TransformUtil_SetColorChannel(material, channel, 0.9f);
        const ZolvaEngine::Color got = ZolvaEngine::Material_get_color(material);
        // Channels 0 to 3 stand for red, green, blue and alpha. Exact equality is meant: the other
        // three values must come through untouched.
        const float expected[4] = {channel == 0 ? 0.9f : start.r, channel == 1 ? 0.9f : start.g, channel == 2 ? 0.9f : start.b,
                                   channel == 3 ? 0.9f : start.a};
        EXPECT_EQ(expected[0], got.r) << channel;
        EXPECT_EQ(expected[1], got.g) << channel;
        EXPECT_EQ(expected[2], got.b) << channel;
        EXPECT_EQ(expected[3], got.a) << channel;
    }
    ZolvaEngine::Material_set_color(material, start);
    bool raised = false;
    try
    {
        // 4 is the first index past alpha. It has to raise a managed exception rather than be
        // ignored or wrapped round to red, and the colour must be as it was before the call.
        App::TransformUtil_SetColorChannel(material, 4, 0.9f);
    }
    catch (const kavrin::ManagedException&)
    {
        raised = true;
    }
    EXPECT_TRUE(raised) << "channel 4";
    EXPECT_EQ(start.b, ZolvaEngine::Material_get_color(material).b) << "unchanged by a refused channel";
    // The material was created directly and not through m_Objects, so TearDown doesn't know it and
    // the test destroys it here.
    DestroySingleObject(native);
}

TEST_F(AppScreenLayout, ReadXmlAssetRefusesAnAssetThatIsNoText)
{
    Transform& node = Make("notText", nullptr, "Transform");
    int handled = 0;
    EXPECT_EQ("System.InvalidCastException", scripttest::RaisedClassName([&] {
        // The loader hands over a game object where a text asset is expected. The cast must fail
        // before the handler is called, so the counter stays 0 and no reader is ever built from
        // the wrong kind of object.
        App::ResourceUtil_ReadXmlAsset([&] { return &G(node)->base; }, [&](bcl::XmlReader*) { ++handled; });
    }));
    EXPECT_EQ(0, handled);
}

TEST_F(AppScreenLayout, BeforeAnyScaleIsPublishedThePanelShrinksAsAtScaleOne)
{
    Transform& root = Make("layoutRoot");
    auto* layout = Add<App::SafeAreaLayout>(root, App_SafeAreaLayout);
    layout->shrunkPanel = Placed("shrunk", &root, {0, 0}, {400, 300}, {0.5f, 0.5f});
    // Relies on SetUp having reset the scale, with no ScreenScale woken since. A factor of 0 means
    // nothing has been published, and dividing by it would give an infinite size, so Apply has to
    // count it as 1.
    ASSERT_EQ(0.0f, App::ScreenScale_get_Factor());
    App::SafeAreaLayout_Apply(layout, 30.0f, 20);
    // 400 - 2 * 30 / 1 = 340, and below 300 - 20 / 1 = 280. With the factor 2 of the earlier test,
    // the same insets give 370 and 290.
    EXPECT_EQ(340.0f, ZolvaEngine::RectTransform_get_sizeDelta(layout->shrunkPanel).x);
    EXPECT_EQ(280.0f, ZolvaEngine::RectTransform_get_sizeDelta(layout->shrunkPanel).y);
}
}
