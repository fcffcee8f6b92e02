// The graphic raycaster over real canvases, rectangle transforms and canvas renderers, in its own
// process: which graphics a pointer hits (depth, raycast switch, cull, rectangle, facing), their
// order and index, the display and viewport tests, the priorities and camera of each render mode,
// and the blocking distance from fake physics queries. Depths are the canvas's own numbering
// (hierarchy order), made by updating the canvas.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/UI/GraphicRaycaster.h"
#include "Scripts/UI/InputModules.h"
#include "Scripts/UI/ReflectionMethodsCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

// Builds a canvas with graphics whose world units equal screen pixels, casts a pointer at it and
// compares the game objects hit, in order. A test calls MakeCanvas, then MakeGraphic for each
// graphic, then Render to number the depths, and then Cast. Screen size, display lookup, main
// camera and physics answers come from fakes driven by globals, which SetUp or the test itself
// resets. A derived fixture adds a real camera for world-space canvases, and the last test drives
// the same raycaster through the event system with touches.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Static initialization is left to SetUpTestSuite, which calls RunStaticInitCreate itself.
    options.runStaticInit = false;
    return options;
}

namespace RaycasterTests
{
using namespace ZolvaEngine::EventSystems;
using ZolvaEngine::UI::BlockingObjects;
using ZolvaEngine::UI::Graphic;
using ZolvaEngine::UI::GraphicRaycaster;
using ZolvaEngine::Vector2;
using ScriptGameObject = ZolvaEngine::GameObject;

const char kAssembly[] = "GraphicRaycasterTests.dll";

// The script side reads the screen size through the two getters below, so a test can change it
// between casts; SetUp puts back 800 x 600.
int32_t g_ScreenWidth = 800;
int32_t g_ScreenHeight = 600;
int32_t FakeScreenWidth() { return g_ScreenWidth; }
int32_t FakeScreenHeight() { return g_ScreenHeight; }
// No display maps a position: the raycaster keeps the event position.
int32_t g_RelativeMouseCalls = 0;
int32_t FakeRelativeMouseAt(int32_t, int32_t, int32_t& x, int32_t& y)
{
    // Counted so that a test can tell a pointer refused before the display lookup from one refused
    // after it.
    ++g_RelativeMouseCalls;
    x = 0;
    y = 0;
    return 0;
}
ZolvaEngine::Camera* FakeMainCamera() { return nullptr; }

// The physics queries: each answers one hit at the distance the test chose (none when negative).
float g_Hit3D = -1.0f;
float g_Hit2D = -1.0f;
// One entry per call of the two fakes that return arrays, in call order: kind, distance cut to an
// int, layer mask. A 3D query over 100 units with every layer reads "3D 100 -1".
std::vector<std::string> g_PhysicsCalls;
// The two single-hit queries miss and leave no entry in g_PhysicsCalls; they are there to fill
// their slots in the query registry.
bool FakeRaycast(ZolvaEngine::Ray, ZolvaEngine::RaycastHit&, float, int32_t) { return false; }
ZolvaEngine::RaycastHit2D FakeRaycast2D(Vector2, Vector2, float, int32_t) { return {}; }
// Returns an empty array for a negative g_Hit3D, otherwise two hits with the nearer first. With
// g_Hit3D at 0 the hits are at 0 and 1000, so a raycaster that took the second one would fail to
// block a graphic at distance 0.
kavrin::ArrayOf<ZolvaEngine::RaycastHit>* FakeRaycastAll(ZolvaEngine::Ray, float maxDistance, int32_t layerMask)
{
    g_PhysicsCalls.push_back("3D " + std::to_string(static_cast<int>(maxDistance)) + " " + std::to_string(layerMask));
    auto* hits = static_cast<kavrin::ArrayOf<ZolvaEngine::RaycastHit>*>(kavrin_array_new(ZolvaEngine_RaycastHit, g_Hit3D < 0 ? 0 : 2));
    if (g_Hit3D >= 0)
    {
        (*hits)[0].m_Distance = g_Hit3D;
        (*hits)[1].m_Distance = g_Hit3D + 1000.0f;
    }
    return hits;
}
// The 2D answer has one hit or none, and is chosen separately from the 3D one, so a test can make
// the two disagree.
kavrin::ArrayOf<ZolvaEngine::RaycastHit2D>* FakeIntersectionAll(ZolvaEngine::Ray, float distance, int32_t layerMask)
{
    g_PhysicsCalls.push_back("2D " + std::to_string(static_cast<int>(distance)) + " " + std::to_string(layerMask));
    auto* hits = static_cast<kavrin::ArrayOf<ZolvaEngine::RaycastHit2D>*>(kavrin_array_new(ZolvaEngine_RaycastHit2D, g_Hit2D < 0 ? 0 : 1));
    if (g_Hit2D >= 0)
        (*hits)[0].m_Distance = g_Hit2D;
    return hits;
}

// Adds no fields to Graphic. Three script classes registered below share this layout and differ in
// their methods alone, so MakeGraphic can treat their instances alike.
struct TestGraphic
{
    Graphic base;
};

// A touch-only input source and a graphic that counts its clicks.
struct TouchSource
{
    BaseInput base;
};
// What the touch source reports on the next update. Leaving it unchanged between updates keeps the
// same touch down.
std::vector<ZolvaEngine::Touch> g_Touches;
int32_t TouchSource_touchCount(TouchSource*) { return static_cast<int32_t>(g_Touches.size()); }
ZolvaEngine::Touch TouchSource_GetTouch(TouchSource*, int32_t index) { return g_Touches.at(static_cast<size_t>(index)); }
bool TouchSource_touchSupported(TouchSource*) { return true; }
// Shared by every ClickedGraphic, so a test tells which graphic was clicked by where it touched
// and how far the total rose.
int32_t g_Clicks = 0;
void ClickedGraphic_OnPointerClick(TestGraphic*, PointerEventData*) { ++g_Clicks; }

// A graphic whose own filter refuses every point.
bool RefusingGraphic_Raycast(TestGraphic*, Vector2, ZolvaEngine::Camera*) { return false; }
}

// Has no methods of its own, so its hit testing is what Graphic gives it. The class names
// registered here are the ones MakeGraphic and TestClass look up as strings.
KAVRIN_BEGIN_CLASS(RaycasterTests_TestGraphic, RaycasterTests::TestGraphic, RaycasterTests::kAssembly,
                   "public class RaycasterTests.TestGraphic : ZolvaEngine.UI.Graphic")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(RaycasterTests_TouchSource, RaycasterTests::TouchSource, RaycasterTests::kAssembly,
                   "public class RaycasterTests.TouchSource : ZolvaEngine.EventSystems.BaseInput")
    KAVRIN_METHOD(RaycasterTests::TouchSource_touchCount, "public override get_touchCount()")
    KAVRIN_METHOD(RaycasterTests::TouchSource_GetTouch, "public override GetTouch(index)")
    KAVRIN_METHOD(RaycasterTests::TouchSource_touchSupported, "public override get_touchSupported()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(RaycasterTests_ClickedGraphic, RaycasterTests::TestGraphic, RaycasterTests::kAssembly,
                   "public class RaycasterTests.ClickedGraphic : RaycasterTests.TestGraphic, ZolvaEngine.EventSystems.IPointerClickHandler")
    KAVRIN_METHOD(RaycasterTests::ClickedGraphic_OnPointerClick, "public virtual OnPointerClick(eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(RaycasterTests_RefusingGraphic, RaycasterTests::TestGraphic, RaycasterTests::kAssembly,
                   "public class RaycasterTests.RefusingGraphic : RaycasterTests.TestGraphic")
    KAVRIN_METHOD(RaycasterTests::RefusingGraphic_Raycast, "public override Raycast(sp, eventCamera)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(RaycasterTests_FakePhysics, kavrin::Object, RaycasterTests::kAssembly, "public static class RaycasterTests.FakePhysics")
    KAVRIN_METHOD(RaycasterTests::FakeRaycast, "public static Raycast(ray, ref hitInfo, maxDistance, layerMask)")
    KAVRIN_METHOD(RaycasterTests::FakeRaycast2D, "public static Raycast(origin, direction, distance, layerMask)")
    KAVRIN_METHOD(RaycasterTests::FakeRaycastAll, "public static RaycastAll(ray, maxDistance, layerMask)")
    KAVRIN_METHOD(RaycasterTests::FakeIntersectionAll, "public static GetRayIntersectionAll(ray, distance, layerMask)")
KAVRIN_END_CLASS()

namespace RaycasterTests
{
using ZolvaEngine::UI::PhysicsQuery;

// Pairs each script graphic with its native game object, because hits are compared on the script
// side while transforms and renderers are changed on the native side. SetUp and TearDown may also
// be called by a test body to start afresh within one test.
class GraphicRaycasting : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Native classes and the object layer come up before the scripting runtime, whose startup
        // errors are checked before anything else uses it.
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        ASSERT_EQ(0, kavrin_startup_error_count());
        // The canvas components' script classes.
        manager->GetAssemblyNames().push_back("ZolvaEngine.UIModule.dll");
        // Names and types are parallel lists, so each added name needs its type pushed as well.
        manager->GetAssemblyTypes().push_back(4);
        // These bind the script-side calls to the fakes by full name, so no real window, display
        // or main camera takes part.
        kavrin::AddInternalCall("ZolvaEngine.Screen::get_width", &FakeScreenWidth);
        kavrin::AddInternalCall("ZolvaEngine.Screen::get_height", &FakeScreenHeight);
        kavrin::AddInternalCall("ZolvaEngine.Display::RelativeMouseAtImpl", &FakeRelativeMouseAt);
        kavrin::AddInternalCall("ZolvaEngine.Camera::get_main", &FakeMainCamera);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // Holds the log output of the startup alone; the inner block ends the capture before
            // the remaining managers are made.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // The tag manager and the job system are created if startup has not already made them.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        if (!IsJobSystemCreated())
            CreateJobSystem();
    }

    void SetUp() override
    {
        g_ScreenWidth = 800;
        g_ScreenHeight = 600;
        // Negative means no hit, so a test that sets no distance gets empty physics answers.
        g_Hit3D = g_Hit2D = -1.0f;
        g_PhysicsCalls.clear();
        // Registered queries, cached methods, the graphics known per canvas and the raycaster's
        // own static state would otherwise carry over from the previous test.
        ZolvaEngine::UI::PhysicsQueryRegistry_ResetForTests();
        ZolvaEngine::UI::ReflectionMethodsCache_ResetForTests();
        ZolvaEngine::UI::GraphicRegistry_ResetForTests();
        ZolvaEngine::UI::GraphicRaycaster_ResetForTests();
        m_Results = reinterpret_cast<RaycastResultList*>(kavrin_object_new(List_RaycastResult));
        m_Pointer = PointerEventData_New(nullptr);
        // The result list and the pointer event are managed objects held in plain native fields.
        // The handles keep them alive for as long as the test uses them.
        m_Keep = {kavrin_gchandle_new(&m_Results->header, false), kavrin_gchandle_new(&m_Pointer->base.base.header, false)};
    }

    // Empties each container after use, so a second call finds nothing to destroy or free. That
    // matters for the test that calls TearDown in its loop, since the test framework calls it once
    // more at the end.
    void TearDown() override
    {
        for (GameObject* gameObject : m_Created)
            DestroyObjectHighLevel(gameObject);
        m_Created.clear();
        for (uint32_t handle : m_Keep)
            kavrin_gchandle_free(handle);
        m_Keep.clear();
        m_Native.clear();
    }

    static kavrin::Class* TestClass(const char* name) { return kavrin_class_from_name(kavrin_image_loaded(kAssembly), "RaycasterTests", name); }

    // The script class has to be set before the component is added. The script object is then had
    // from GetInstance on the returned behaviour.
    static MonoBehaviour& Add(GameObject& gameObject, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        gameObject.AddComponentInternal(behaviour);
        return *behaviour;
    }

    // An overlay canvas at the origin with a graphic raycaster.
    GraphicRaycaster* MakeCanvas(int renderMode = 0)
    {
        // Each call replaces m_CanvasObject and m_Canvas, and later graphics go under the newest
        // canvas.
        m_CanvasObject = CreateGameObject("canvas", "RectTransform", "Canvas", nullptr);
        m_Created.push_back(m_CanvasObject);
        m_Canvas = m_CanvasObject->QueryComponent<UI::Canvas>();
        m_Canvas->SetRenderMode(renderMode);
        return reinterpret_cast<GraphicRaycaster*>(Add(*m_CanvasObject, ZolvaEngine_UI_GraphicRaycaster).GetInstance());
    }

    // A graphic under the canvas covering [x, x + w) x [y, y + h) in world (= screen) units.
    Graphic* MakeGraphic(const char* name, float x, float y, float w, float h, const char* className = "TestGraphic")
    {
        // The object gets its canvas renderer before the graphic script is added. It is not put in
        // m_Created, being a child of the canvas object, which is.
        GameObject* gameObject = CreateGameObject(name, "RectTransform", "CanvasRenderer", nullptr);
        UI::RectTransform& rect = *gameObject->QueryComponent<UI::RectTransform>();
        rect.SetParent(m_CanvasObject->QueryComponent<Transform>(), false);
        rect.SetSizeDelta(Vector2f(w, h));
        // The position is that of the centre: a graphic asked for at (50, 50) with size 100 x 100
        // is placed at (100, 100).
        rect.SetPosition(Vector3f(x + w / 2, y + h / 2, 0));
        auto* graphic = reinterpret_cast<Graphic*>(Add(*gameObject, TestClass(className)).GetInstance());
        m_Native[graphic] = gameObject;
        return graphic;
    }

    // Takes graphics made by MakeGraphic. For any other pointer the map's operator[] would insert
    // a null object, which is then dereferenced.
    UI::CanvasRenderer& RendererOf(Graphic* graphic) { return *m_Native[graphic]->QueryComponent<UI::CanvasRenderer>(); }
    Transform& TransformOf(Graphic* graphic) { return *m_Native[graphic]->QueryComponent<Transform>(); }

    // The canvas numbers its renderers' depths in hierarchy order.
    void Render()
    {
        // Must follow the last MakeGraphic or change of sibling order. A graphic made after it
        // keeps depth -1 and cannot be hit until the next call.
        m_Canvas->SetDirty(UI::kCanvasDirtyOrder);
        UI::Canvas::RebuildRendererOrder(*m_Canvas);
    }

    static ScriptGameObject* ObjectOf(Graphic* graphic) { return ZolvaEngine::Component_get_gameObject(&graphic->base.base.base.base); }

    // Returns the game objects in the order the raycaster listed them. m_Results keeps the full
    // entries afterwards, so a test can go on to check depth or distance.
    std::vector<ScriptGameObject*> Cast(GraphicRaycaster* raycaster, float x, float y)
    {
        m_Pointer->m_Position = Vector2{x, y};
        // The raycaster appends, so without this the hits of the previous cast would be returned
        // again.
        kavrin::list_detail::Clear(m_Results);
        BaseRaycaster_Raycast_Virtual(&raycaster->base, m_Pointer, m_Results);
        std::vector<ScriptGameObject*> hits;
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(m_Results); ++i)
            hits.push_back(kavrin::list_detail::GetItem(m_Results, i).m_GameObject);
        return hits;
    }

    static void RegisterPhysics(bool threeD, bool twoD)
    {
        // Both flags are independent: a test can bind the 3D queries and leave the 2D ones
        // missing.
        kavrin::Class* fakes = TestClass("FakePhysics");
        if (threeD)
        {
            ZolvaEngine::UI::PhysicsQueryRegistry_Register(PhysicsQuery::Raycast3D, kavrin_class_get_method_from_name(fakes, "Raycast", 4));
            ZolvaEngine::UI::PhysicsQueryRegistry_Register(PhysicsQuery::Raycast3DAll, kavrin_class_get_method_from_name(fakes, "RaycastAll", 3));
        }
        if (twoD)
        {
            // The lookup by name and parameter count is taken to give the 3D overload, as above.
            // The loop walks all methods and keeps the "Raycast" that is not that one.
            kavrin::Method* raycast2D = nullptr;
            // The two "Raycast" overloads have four parameters each: the 2D one takes vectors.
            for (void* iterator = nullptr; kavrin::Method* method = kavrin_class_get_methods(fakes, &iterator);)
                if (std::string(kavrin_method_get_name(method)) == "Raycast" && method != kavrin_class_get_method_from_name(fakes, "Raycast", 4))
                    raycast2D = method;
            ZolvaEngine::UI::PhysicsQueryRegistry_Register(PhysicsQuery::Raycast2D, raycast2D);
            ZolvaEngine::UI::PhysicsQueryRegistry_Register(PhysicsQuery::GetRayIntersectionAll,
                                                            kavrin_class_get_method_from_name(fakes, "GetRayIntersectionAll", 3));
        }
        // Comes last, so that methods cached before the registration are dropped and the next use
        // sees the new ones.
        ZolvaEngine::UI::ReflectionMethodsCache_ResetForTests();
    }

    GameObject* m_CanvasObject = nullptr;
    UI::Canvas* m_Canvas = nullptr;
    RaycastResultList* m_Results = nullptr;
    PointerEventData* m_Pointer = nullptr;
    std::vector<GameObject*> m_Created;
    std::vector<uint32_t> m_Keep;
    // From script graphic to native game object; filled by MakeGraphic, read by RendererOf and
    // TransformOf.
    std::map<Graphic*, GameObject*> m_Native;
};

using Hits = std::vector<ScriptGameObject*>;

TEST_F(GraphicRaycasting, OverlappingGraphicsComeHighestDepthFirstWithIndicesFromTheListsLength)
{
    GraphicRaycaster* raycaster = MakeCanvas();
    Graphic* back = MakeGraphic("back", 0, 0, 200, 200);
    Graphic* front = MakeGraphic("front", 50, 50, 100, 100);
    Graphic* aside = MakeGraphic("aside", 300, 0, 100, 100);
    Render();
    ASSERT_EQ(0, ZolvaEngine::UI::Graphic_get_depth(back));
    ASSERT_EQ(1, ZolvaEngine::UI::Graphic_get_depth(front));

    // Back covers 0..200 and front 50..150 on both axes, so (60, 60) is in both and (10, 10) in
    // back alone. Aside starts at x = 300, which leaves (250, 10) in the gap.
    EXPECT_EQ((Hits{ObjectOf(front), ObjectOf(back)}), Cast(raycaster, 60, 60));
    EXPECT_EQ((Hits{ObjectOf(back)}), Cast(raycaster, 10, 10));
    EXPECT_EQ((Hits{ObjectOf(aside)}), Cast(raycaster, 310, 10));
    EXPECT_EQ(Hits{}, Cast(raycaster, 250, 10));

    // Appended after what the list holds; every field of an overlay hit.
    m_Pointer->m_Position = Vector2{60, 60};
    kavrin::list_detail::Clear(m_Results);
    // One blank entry is put in first. An index is the length of the list when the hit is added,
    // so the two hits get 1 and 2 rather than 0 and 1.
    kavrin::list_detail::Add(m_Results, RaycastResult{});
    BaseRaycaster_Raycast_Virtual(&raycaster->base, m_Pointer, m_Results);
    ASSERT_EQ(3, kavrin::list_detail::GetCount(m_Results));
    const RaycastResult first = kavrin::list_detail::GetItem(m_Results, 1);
    const RaycastResult second = kavrin::list_detail::GetItem(m_Results, 2);
    EXPECT_EQ(1.0f, first.index);
    EXPECT_EQ(2.0f, second.index);
    EXPECT_EQ(1, first.depth);
    EXPECT_EQ(0, second.depth);
    EXPECT_EQ(0.0f, first.distance) << "overlay hits are at distance 0";
    EXPECT_EQ(&raycaster->base, first.module);
    EXPECT_EQ(60.0f, first.screenPosition.x);
    EXPECT_EQ(0.0f, first.worldNormal.y);
}

// Registered in one order and drawn in a shuffled other: the hits still come highest depth first,
// each graphic once, each hit carrying its graphic's own depth.
TEST_F(GraphicRaycasting, ManyOverlappingGraphicsComeHighestDepthFirstWhateverOrderTheyRegisteredIn)
{
    GraphicRaycaster* raycaster = MakeCanvas();
    std::vector<Graphic*> graphics;
    // The left edges run from 0 to 4 and each graphic is 100 wide, so all forty cover the point
    // (50, 50).
    for (int i = 0; i < 40; ++i)
        graphics.push_back(MakeGraphic("g", static_cast<float>(i % 5), 0, 100, 100));
    std::vector<Graphic*> drawOrder = graphics;
    // A fixed seed gives the same order on each run with the same standard library.
    std::shuffle(drawOrder.begin(), drawOrder.end(), std::mt19937(404));
    // Going upwards, placing item i does not move the items already put at 0 to i - 1, so the
    // children end up exactly in drawOrder.
    for (size_t i = 0; i < drawOrder.size(); ++i)
        TransformOf(drawOrder[i]).SetSiblingIndex(static_cast<int>(i));
    Render();
    // Checks that the shuffle changed something; with equal orders the test would not separate
    // draw order from registration order.
    ASSERT_NE(graphics, drawOrder);
    Hits expected;
    // Last drawn is deepest in the numbering and is hit first, hence the reverse walk.
    for (auto it = drawOrder.rbegin(); it != drawOrder.rend(); ++it)
        expected.push_back(ObjectOf(*it));
    EXPECT_EQ(expected, Cast(raycaster, 50, 50));
    ASSERT_EQ(40, kavrin::list_detail::GetCount(m_Results));
    // Forty graphics have depths 0 to 39, so hit 0 has 39 and hit 39 has 0.
    for (int32_t i = 0; i < 40; ++i)
        EXPECT_EQ(39 - i, kavrin::list_detail::GetItem(m_Results, i).depth) << i;
}

TEST_F(GraphicRaycasting, GraphicsThatAreNotDrawnSwitchedOffCulledOrRefusingAreNeverHit)
{
    GraphicRaycaster* raycaster = MakeCanvas();
    Graphic* plain = MakeGraphic("plain", 0, 0, 100, 100);
    Graphic* switchedOff = MakeGraphic("off", 0, 0, 100, 100);
    Graphic* culled = MakeGraphic("culled", 0, 0, 100, 100);
    Graphic* refusing = MakeGraphic("refusing", 0, 0, 100, 100, "RefusingGraphic");
    Render();
    Graphic* undrawn = MakeGraphic("undrawn", 0, 0, 100, 100);   // after the canvas numbered its renderers
    ASSERT_EQ(-1, ZolvaEngine::UI::Graphic_get_depth(undrawn));
    // All five are registered for the canvas, the undrawn and the refusing one included. Their
    // absence from the hits is therefore the raycaster's choice and not a missing registration.
    EXPECT_EQ(5, ZolvaEngine::UI::IndexedSet_get_Count(ZolvaEngine::UI::GraphicRegistry_GetGraphicsForCanvas(
                     reinterpret_cast<ZolvaEngine::Canvas*>(ScriptingWrapperFor(m_Canvas)))));
    EXPECT_EQ((Hits{ObjectOf(culled), ObjectOf(switchedOff), ObjectOf(plain)}), Cast(raycaster, 10, 10))
        << "the undrawn and the refusing graphic are left out";

    // No Render follows these two changes: both switches take effect at the next cast, with the
    // depths left as they were.
    ZolvaEngine::UI::Graphic_Virtual_set_raycastTarget(switchedOff, false);
    RendererOf(culled).SetCull(true);
    EXPECT_EQ((Hits{ObjectOf(plain)}), Cast(raycaster, 10, 10));
    (void)refusing;
}
}

namespace RaycasterTests
{
TEST_F(GraphicRaycasting, AGraphicFacingAwayIsDroppedWhileReversedGraphicsAreIgnored)
{
    GraphicRaycaster* raycaster = MakeCanvas();
    Graphic* facing = MakeGraphic("facing", 0, 0, 100, 100);
    Graphic* turned = MakeGraphic("turned", 0, 0, 100, 100);
    // Half a turn about the vertical axis through the centre. The graphic still covers the same
    // rectangle, so its facing is what drops it. Made second, it has the higher depth and leads
    // once reversed graphics count.
    TransformOf(turned).SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265f));
    Render();
    EXPECT_TRUE(ZolvaEngine::UI::GraphicRaycaster_get_ignoreReversedGraphics(raycaster)) << "on by default";
    EXPECT_EQ((Hits{ObjectOf(facing)}), Cast(raycaster, 50, 50));
    ZolvaEngine::UI::GraphicRaycaster_set_ignoreReversedGraphics(raycaster, false);
    EXPECT_EQ((Hits{ObjectOf(turned), ObjectOf(facing)}), Cast(raycaster, 50, 50));
}

TEST_F(GraphicRaycasting, OnlyPointersInsideTheScreenHitAndABrokenScreenOrPointerHitsNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    GraphicRaycaster* raycaster = MakeCanvas();
    // Covers -100..900 by -100..700, well past the screen on each side. Points just outside the
    // screen still lie in the graphic, so a miss there comes from the screen test.
    Graphic* wide = MakeGraphic("wide", -100, -100, 1000, 800);
    Render();
    // The display lookup converts the position to int: it is asked only for positions in range.
    struct Case
    {
        const char* what;
        int32_t width, height;
        float x, y;
        bool hits;
        // How often the display lookup must have been called for the row; 0 means the pointer was
        // turned away before it.
        int32_t displayLookups;
    };
    const float inRange = 2147483520.0f;   // the largest float below 2^31
    // Both edges count as inside: x = 0 and x = 800 hit, -0.5 and 800.5 miss. The last two rows
    // lie on either side of the limit for the lookup: -2147483520 is looked up, -2147483648 is
    // not.
    const Case cases[] = {
        {"inside", 800, 600, 400, 300, true, 1},
        {"at the left and bottom edges", 800, 600, 0, 0, true, 1},
        {"just left of the screen", 800, 600, -0.5f, 10, false, 1},
        {"at the right edge", 800, 600, 800, 10, true, 1},
        {"just right of the screen", 800, 600, 800.5f, 10, false, 1},
        {"at the top edge", 800, 600, 10, 600, true, 1},
        {"just above the screen", 800, 600, 10, 600.5f, false, 1},
        {"a zero-sized screen", 0, 0, 10, 10, false, 1},
        {"a zero-sized screen at its origin", 0, 0, 0, 0, false, 1},
        {"a negative screen", -800, -600, 10, 10, false, 1},
        {"a NaN pointer", 800, 600, nan, 10, false, 0},
        {"an infinite pointer", 800, 600, 10, inf, false, 0},
        {"at the int range's end", 800, 600, -inRange, 10, false, 1},
        {"one float past it", 800, 600, -2147483648.0f, 10, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_ScreenWidth = c.width;
        g_ScreenHeight = c.height;
        // Reset for each row, since the expected count is for a single cast.
        g_RelativeMouseCalls = 0;
        EXPECT_EQ(c.hits ? Hits{ObjectOf(wide)} : Hits{}, Cast(raycaster, c.x, c.y));
        EXPECT_EQ(c.displayLookups, g_RelativeMouseCalls);
    }
}

TEST_F(GraphicRaycasting, PrioritiesAndTheEventCameraFollowTheRenderMode)
{
    GraphicRaycaster* raycaster = MakeCanvas(0);
    m_Canvas->SetSortingOrder(7);
    // The value both priorities take when the canvas is not an overlay, as the world-space checks
    // at the end show.
    const int32_t lowest = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(7, BaseRaycaster_get_sortOrderPriority_Virtual(&raycaster->base));
    UI::CanvasManager* manager = UI::GetCanvasManager();
    // Allows for there being no canvas manager, in which case the expected order is 0.
    const int32_t renderOrder = manager != nullptr ? manager->GetCanvasIndex(m_Canvas) : 0;
    EXPECT_EQ(renderOrder, BaseRaycaster_get_renderOrderPriority_Virtual(&raycaster->base));
    EXPECT_EQ(nullptr, BaseRaycaster_get_eventCamera_Virtual(&raycaster->base));
    // A camera canvas without a camera is drawn, and reads, as an overlay.
    m_Canvas->SetRenderMode(1);
    EXPECT_EQ(7, BaseRaycaster_get_sortOrderPriority_Virtual(&raycaster->base));
    EXPECT_EQ(nullptr, BaseRaycaster_get_eventCamera_Virtual(&raycaster->base));
    // World space: the sorting order of 7 is still set on the canvas but no longer reaches the
    // priority.
    m_Canvas->SetRenderMode(2);
    EXPECT_EQ(lowest, BaseRaycaster_get_sortOrderPriority_Virtual(&raycaster->base));
    EXPECT_EQ(lowest, BaseRaycaster_get_renderOrderPriority_Virtual(&raycaster->base));
    // No world camera, and the main camera is none here.
    EXPECT_EQ(nullptr, BaseRaycaster_get_eventCamera_Virtual(&raycaster->base));
}

TEST_F(GraphicRaycasting, BlockingObjectsDropHitsAtOrBeyondTheirDistance)
{
    // A world-space canvas seen without a camera: every graphic is at distance 0 and the blocking
    // queries look 100 units along the default ray.
    const float justPast = std::numeric_limits<float>::denorm_min();
    struct Case
    {
        const char* what;
        int renderMode;
        BlockingObjects blocking;
        bool physics;
        float hit3D, hit2D;
        // The expected queries in order: with both kinds asked for, 3D is called before 2D.
        std::vector<std::string> calls;
        bool hits;
    };
    // In the first "both" row 3D answers 0, which alone would block, but the 2D answer of 5 takes
    // its place and the graphic is hit. When 2D finds nothing, the 3D answer of 0 stands and
    // blocks. In the single-kind rows the other kind's distance must have no effect, because that
    // query is not made.
    const Case cases[] = {
        {"no blocking", 2, BlockingObjects::None, true, 0.0f, 0.0f, {}, true},
        {"3D at the graphic's distance", 2, BlockingObjects::ThreeD, true, 0.0f, -1.0f, {"3D 100 -1"}, false},
        {"3D just past it", 2, BlockingObjects::ThreeD, true, justPast, -1.0f, {"3D 100 -1"}, true},
        {"3D hitting nothing", 2, BlockingObjects::ThreeD, true, -1.0f, 0.0f, {"3D 100 -1"}, true},
        {"2D at the graphic's distance", 2, BlockingObjects::TwoD, true, -1.0f, 0.0f, {"2D 100 -1"}, false},
        {"2D just past it", 2, BlockingObjects::TwoD, true, 0.0f, justPast, {"2D 100 -1"}, true},
        {"both: the 2D answer replaces the 3D one", 2, BlockingObjects::All, true, 0.0f, 5.0f, {"3D 100 -1", "2D 100 -1"}, true},
        {"both: a nearer 2D answer blocks", 2, BlockingObjects::All, true, 5.0f, 0.0f, {"3D 100 -1", "2D 100 -1"}, false},
        {"both: no 2D answer keeps the 3D one", 2, BlockingObjects::All, true, 0.0f, -1.0f, {"3D 100 -1", "2D 100 -1"}, false},
        {"no physics queries bound", 2, BlockingObjects::All, false, 0.0f, 0.0f, {}, true},
        {"an overlay canvas asks no physics", 0, BlockingObjects::All, true, 0.0f, 0.0f, {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row starts from cleared registries, an empty call log and a new canvas. It also
        // sets the two distances back to -1, so they have to be assigned after this call.
        SetUp();
        GraphicRaycaster* raycaster = MakeCanvas(c.renderMode);
        Graphic* target = MakeGraphic("target", 0, 0, 100, 100);
        Render();
        if (c.physics)
            RegisterPhysics(true, true);
        // Set for the row without physics too, where distances of 0 would block if a query were
        // made.
        g_Hit3D = c.hit3D;
        g_Hit2D = c.hit2D;
        ZolvaEngine::UI::GraphicRaycaster_set_blockingObjects(raycaster, c.blocking);
        EXPECT_EQ(c.hits ? Hits{ObjectOf(target)} : Hits{}, Cast(raycaster, 50, 50));
        EXPECT_EQ(c.calls, g_PhysicsCalls);
        TearDown();
    }
}

TEST_F(GraphicRaycasting, TheBlockingMaskReachesTheQueries)
{
    GraphicRaycaster* raycaster = MakeCanvas(2);
    MakeGraphic("target", 0, 0, 100, 100);
    Render();
    RegisterPhysics(true, false);
    ZolvaEngine::UI::GraphicRaycaster_set_blockingObjects(raycaster, BlockingObjects::ThreeD);
    // Written straight into the field. The other blocking tests leave the mask alone and see -1,
    // so the 5 in the log can come from here alone.
    raycaster->m_BlockingMask.m_Mask = 5;
    Cast(raycaster, 50, 50);
    EXPECT_EQ((std::vector<std::string>{"3D 100 5"}), g_PhysicsCalls);
}

TEST_F(GraphicRaycasting, WithoutACanvasOrGraphicsNothingIsAppended)
{
    GraphicRaycaster* raycaster = MakeCanvas();
    EXPECT_EQ(Hits{}, Cast(raycaster, 10, 10)) << "a canvas without graphics";
    Graphic* target = MakeGraphic("target", 0, 0, 100, 100);
    Render();
    // Shows that the same cast does hit while the canvas exists, which gives the empty result
    // below its meaning.
    ASSERT_EQ((Hits{ObjectOf(target)}), Cast(raycaster, 10, 10));
    // Destroys the canvas component and leaves its game object, the raycaster and the graphic, so
    // the next cast runs on a raycaster that has lost its canvas.
    DestroyObjectHighLevel(m_CanvasObject->QueryComponent<UI::Canvas>());
    EXPECT_EQ(Hits{}, Cast(raycaster, 10, 10)) << "the canvas is gone";
}
}

namespace RaycasterTests
{
TEST_F(GraphicRaycasting, ASteadyCastAllocatesNothing)
{
    GraphicRaycaster* raycaster = MakeCanvas();
    std::vector<Graphic*> graphics;
    for (int i = 0; i < 20; ++i)
        graphics.push_back(MakeGraphic("g", static_cast<float>(i), 0, 100, 100));
    Render();
    // This first cast also lets the result list and other reused buffers grow to size before
    // counting starts.
    ASSERT_EQ(20u, Cast(raycaster, 50, 50).size());
    m_Pointer->m_Position = Vector2{50, 50};
    const uint64_t before = kavrin_thread_allocation_count();
    for (int i = 0; i < 10; ++i)
    {
        // Calls the raycaster directly in place of Cast. Clearing the list keeps its storage, so
        // adding twenty hits again needs no new array.
        kavrin::list_detail::Clear(m_Results);
        BaseRaycaster_Raycast_Virtual(&raycaster->base, m_Pointer, m_Results);
    }
    EXPECT_EQ(0u, kavrin_thread_allocation_count() - before);
    // Confirms that the counted casts did find all the graphics and did not return early.
    EXPECT_EQ(20, kavrin::list_detail::GetCount(m_Results));
}
}

namespace RaycasterTests
{
// Gives the native side the same 800 x 600 that the fake script getters report, so that camera
// rays and the raycaster's screen tests agree.
class RaycasterTestScreen : public ScreenManager
{
public:
    int GetWidth() override { return 800; }
    int GetHeight() override { return 600; }
};

// A world-space canvas seen through a camera 10 units in front of it, looking along +z.
class CameraRaycasting : public GraphicRaycasting
{
protected:
    void SetUp() override
    {
        // The base setup goes first: it resets the shared state, and the camera made afterwards is
        // destroyed with the other objects.
        GraphicRaycasting::SetUp();
        m_SavedScreen = GetScreenManagerPtr();
        // m_Screen belongs to this fixture, so the saved manager has to be put back before the
        // fixture is destroyed.
        SetScreenManager(&m_Screen);
        m_CameraObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
        m_Created.push_back(m_CameraObject);
        m_CameraObject->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -10));
    }
    void TearDown() override
    {
        // The objects go while the test screen is still installed; the former screen manager
        // returns after them.
        GraphicRaycasting::TearDown();
        SetScreenManager(m_SavedScreen);
    }

    GraphicRaycaster* MakeWorldCanvas()
    {
        GraphicRaycaster* raycaster = MakeCanvas(2);
        // The canvas refers to its camera by instance ID. Setting it is what makes the event
        // camera non-null in these tests.
        m_Canvas->SetCamera(m_CameraObject->QueryComponent<Camera>()->GetInstanceID());
        return raycaster;
    }

    ZolvaEngine::Camera* ScriptCamera()
    {
        return reinterpret_cast<ZolvaEngine::Camera*>(ScriptingWrapperFor(m_CameraObject->QueryComponent<Camera>()));
    }

    // The distance the ray-plane formula gives for a graphic facing the camera at depth z.
    float ExpectedDistance(float x, float y, float z)
    {
        // Measured from the ray's own origin, not from the camera's position. With an origin at z
        // = -9 and a direction whose z is 1, a graphic at z = 5 would be 14 away; a slanted ray
        // has a smaller z and so a longer distance.
        ZolvaEngine::Ray ray = ZolvaEngine::Camera_ScreenPointToRay_Vector3(ScriptCamera(), ZolvaEngine::Vector3{x, y, 0});
        return (z - ray.m_Origin.z) / ray.m_Direction.z;
    }

    RaycasterTestScreen m_Screen;
    ScreenManager* m_SavedScreen = nullptr;
    GameObject* m_CameraObject = nullptr;
};

TEST_F(CameraRaycasting, HitsThroughTheCameraCarryTheirDistanceAlongTheRay)
{
    GraphicRaycaster* raycaster = MakeWorldCanvas();
    EXPECT_EQ(ScriptCamera(), BaseRaycaster_get_eventCamera_Virtual(&raycaster->base));
    Graphic* near = MakeGraphic("near", -1, -1, 2, 2);
    Graphic* far = MakeGraphic("far", -50, -50, 100, 100);
    // Moves it five units behind the near graphic. Made second, it has the higher depth, so the
    // order by depth and the order by distance differ.
    TransformOf(far).SetPosition(Vector3f(0, 0, 5));
    Render();
    // Off the axis, so that the ray's slant enters the distance.
    EXPECT_EQ((Hits{ObjectOf(far), ObjectOf(near)}), Cast(raycaster, 430, 330)) << "depth orders the hits, not distance";
    ASSERT_EQ(2, kavrin::list_detail::GetCount(m_Results));
    EXPECT_FLOAT_EQ(ExpectedDistance(430, 330, 5), kavrin::list_detail::GetItem(m_Results, 0).distance);
    EXPECT_FLOAT_EQ(ExpectedDistance(430, 330, 0), kavrin::list_detail::GetItem(m_Results, 1).distance);
    // The near graphic is about ten units from the camera, so this guards against a distance left
    // at 0, as on an overlay.
    EXPECT_LT(9.0f, kavrin::list_detail::GetItem(m_Results, 1).distance);

    // The near graphic spans two units around the axis, far from the screen corner; the far one
    // spans a hundred and is still met.
    EXPECT_EQ((Hits{ObjectOf(far)}), Cast(raycaster, 10, 10)) << "outside the near graphic";
    EXPECT_EQ(Hits{}, Cast(raycaster, 800.5f, 300)) << "outside the camera's viewport";
    EXPECT_EQ(Hits{}, Cast(raycaster, 400, -0.5f));
}

TEST_F(CameraRaycasting, GraphicsBeyondTheFarPlaneOrFacingAwayFromTheCameraAreDropped)
{
    GraphicRaycaster* raycaster = MakeWorldCanvas();
    Camera& camera = *m_CameraObject->QueryComponent<Camera>();
    // The positions below depend on this value: from z = -10 the far plane lies at z = 990, so 980
    // is within it and 1000 is beyond.
    ASSERT_EQ(1000.0f, camera.GetFar());
    Graphic* inside = MakeGraphic("inside", -200, -200, 400, 400);
    TransformOf(inside).SetPosition(Vector3f(0, 0, 980));
    Graphic* beyond = MakeGraphic("beyond", -200, -200, 400, 400);
    TransformOf(beyond).SetPosition(Vector3f(0, 0, 1000));
    Graphic* turned = MakeGraphic("turned", -1, -1, 2, 2);
    TransformOf(turned).SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265f));
    Render();
    EXPECT_EQ((Hits{ObjectOf(inside)}), Cast(raycaster, 400, 300));
    // Brings back the turned graphic but not the one beyond the far plane: the two tests are
    // separate.
    ZolvaEngine::UI::GraphicRaycaster_set_ignoreReversedGraphics(raycaster, false);
    EXPECT_EQ((Hits{ObjectOf(turned), ObjectOf(inside)}), Cast(raycaster, 400, 300));
}

TEST_F(CameraRaycasting, ABlockingObjectAtTheGraphicsDistanceBlocksItAndOneJustBeyondDoesNot)
{
    GraphicRaycaster* raycaster = MakeWorldCanvas();
    Graphic* target = MakeGraphic("target", -1, -1, 2, 2);
    Render();
    RegisterPhysics(true, false);
    ZolvaEngine::UI::GraphicRaycaster_set_blockingObjects(raycaster, BlockingObjects::ThreeD);
    const float distance = ExpectedDistance(400, 300, 0);
    g_Hit3D = distance;
    EXPECT_EQ(Hits{}, Cast(raycaster, 400, 300));
    // The next float above the graphic's distance, the smallest step by which a blocker can be
    // behind it.
    g_Hit3D = std::nextafter(distance, std::numeric_limits<float>::infinity());
    EXPECT_EQ((Hits{ObjectOf(target)}), Cast(raycaster, 400, 300));
    // The blocking range is the clip range along the ray's z.
    ASSERT_EQ(2u, g_PhysicsCalls.size());
    Camera& camera = *m_CameraObject->QueryComponent<Camera>();
    const ZolvaEngine::Ray ray = ZolvaEngine::Camera_ScreenPointToRay_Vector3(ScriptCamera(), ZolvaEngine::Vector3{400, 300, 0});
    // Cut to an int in the same way as the fake's log entry, so that the two strings can be
    // compared.
    const int range = static_cast<int>(std::fabs((camera.GetFar() - camera.GetNear()) / ray.m_Direction.z));
    EXPECT_EQ("3D " + std::to_string(range) + " -1", g_PhysicsCalls[0]);
}
}

namespace RaycasterTests
{
// The finger number is fixed at 4, the id under which the test below looks up the pointer record.
// That test passes phase 0 for the press, 2 while held and 3 for the release.
ZolvaEngine::Touch TouchAt(float x, float y, int32_t phase)
{
    ZolvaEngine::Touch touch{};
    touch.m_FingerId = 4;
    touch.m_Position = Vector2{x, y};
    touch.m_Phase = phase;
    return touch;
}

TEST_F(GraphicRaycasting, ATouchThroughTheEventSystemClicksTheTopGraphicAndAHeldOneAllocatesNothing)
{
    // Event systems and raycasters left registered by earlier tests are dropped before the new
    // ones are made.
    EventSystem_ResetForTests();
    RaycasterManager_ResetForTests();
    g_Touches.clear();
    g_Clicks = 0;
    GameObject* systemObject = CreateGameObject("EventSystem", "Transform", nullptr);
    m_Created.push_back(systemObject);
    auto* system = reinterpret_cast<EventSystem*>(Add(*systemObject, ZolvaEngine_EventSystems_EventSystem).GetInstance());
    auto* module = reinterpret_cast<BaseInputModule*>(Add(*systemObject, ZolvaEngine_EventSystems_StandaloneInputModule).GetInstance());
    // Makes the module read g_Touches through the touch source instead of real input.
    BaseInputModule_set_inputOverride(module, reinterpret_cast<BaseInput*>(Add(*systemObject, TestClass("TouchSource")).GetInstance()));
    MakeCanvas();
    Graphic* below = MakeGraphic("below", 0, 0, 200, 200, "ClickedGraphic");
    Graphic* button = MakeGraphic("button", 50, 50, 100, 100, "ClickedGraphic");
    Render();
    EventSystem_Update(system);   // the module becomes current

    g_Touches = {TouchAt(60, 60, 0)};
    EventSystem_Update(system);
    PointerEventData* record = nullptr;
    PointerInputModule_GetPointerData(reinterpret_cast<PointerInputModule*>(module), 4, record, false);
    // Stops the test here if the press left no record, since the next line reads from it.
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(ObjectOf(button), record->m_PointerPress) << "the higher depth is on top";
    // Three held frames come before the count, so that one-time growth and the change from press
    // to hold are not measured.
    for (int i = 0; i < 3; ++i)
    {
        g_Touches = {TouchAt(60, 60, 2)};
        EventSystem_Update(system);
    }
    const uint64_t before = kavrin_thread_allocation_count();
    for (int i = 0; i < 50; ++i)
        EventSystem_Update(system);
    EXPECT_EQ(0u, kavrin_thread_allocation_count() - before) << "a steady frame with a held touch over real graphics";
    // The release over the pressed graphic completes the click; up to here g_Clicks has not been
    // checked.
    g_Touches = {TouchAt(60, 60, 3)};
    EventSystem_Update(system);
    EXPECT_EQ(1, g_Clicks);
    // The button starts at 50, so (10, 10) lies in the lower graphic alone. The total going from 1
    // to 2 is its click.
    g_Touches = {TouchAt(10, 10, 0)};
    EventSystem_Update(system);
    g_Touches = {TouchAt(10, 10, 3)};
    EventSystem_Update(system);
    EXPECT_EQ(2, g_Clicks) << "outside the button, the graphic below";
    (void)below;
    // The list is global and SetUp does not clear it, so the last touch is removed here.
    g_Touches.clear();
}
}
