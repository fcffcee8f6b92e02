// The app's layout groups, fitters and scroll views over real game objects, rect transforms and
// script components, in their own process: wrapping and fill rows, the list column with its
// per-child spacing, the sorted, reversed, breakpoint and uniform-row groups, the reflow, padded,
// descendant, aspect and bottom-anchored fitters, the capped and fitting scroll views, and the
// message router. Placements are read back through the engine's own rect geometry.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/App/Layout/AspectFitter.h"
#include "Scripts/App/Layout/AutoHideScrollbar.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Layout/LayoutGroups.h"
#include "Scripts/App/Layout/ListLayoutGroup.h"
#include "Scripts/App/Viewer/MessageRouter.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Layout/SizeFitters.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Selectable.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

// Turns off the boot's static initialisation. The fixture's SetUpTestSuite starts scripting, the
// managers and the job system itself.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace AppLayoutComponentsTests
{
// Used both to register Receiver and to start scripting, so the two agree on the assembly.
const char kAssembly[] = "AppLayoutComponentsTests.dll";

// A message receiver that records what it was sent.
struct Receiver
{
    // The script base comes first, because Add casts the behaviour's instance straight to this
    // type.
    ZolvaEngine::MonoBehaviour base;
};

// Global because the receiver's method has no other way to hand its result to a test. SetUp
// empties it, and the router test empties it again before each command.
std::vector<std::string> g_Received;

// A message sent without text is recorded as an empty string, just like one sent with empty text.
// Only the logged line tells those two apart in the router test.
void Receiver_Receive(Receiver*, kavrin::String* text) { g_Received.push_back(ZolvaEngine::ScriptText(text)); }
}

// Router commands reach the receiver by the method name registered here, so the commands in the
// router test have to spell it the same way.
KAVRIN_BEGIN_CLASS(AppLayoutComponentsTests_Receiver, AppLayoutComponentsTests::Receiver, AppLayoutComponentsTests::kAssembly,
                   "public class AppLayoutComponentsTests.Receiver : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(AppLayoutComponentsTests::Receiver_Receive, "public Receive(text)")
KAVRIN_END_CLASS()

namespace AppLayoutComponentsTests
{
using namespace ZolvaEngine::UI;
using scripttest::FindMember;
using scripttest::Invoke;
using ScriptRect = ZolvaEngine::RectTransform;

// Left and top are distances from the parent's top left corner, with top growing downwards. A
// child lying above its parent's top edge therefore has a negative top.
struct Placement
{
    float left, top, width, height;
};

// Shared fixture. Startup happens once per process, objects made by Node are destroyed after each
// test, and the layout queue is emptied before and after, so a test counts only the jobs it caused
// itself.
class AppLayout : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The test framework calls this once for each suite, and the suites built on this fixture
        // inherit it. The flag keeps the second and later suites from starting scripting again.
        static bool started = false;
        if (!started)
        {
            started = true;
            StartScriptingWithObjectLayerForTests(kAssembly);
            // The tag manager and the job system are created only if the start has not already
            // made them; the time and delayed call managers are set unconditionally.
            if (!GetTagManager())
                SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
            if (!IsJobSystemCreated())
                CreateJobSystem();
            // NextFrame needs these two managers: one holds the frame count, the other runs the
            // waiting calls.
            SetManagerInContext(ManagerContext::kTimeManager, CreateObjectFromCode<TimeManager>());
            SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        }
        // Stands outside the guard, so each suite checks for startup errors and not just the
        // first.
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        g_Received.clear();
        DrainQueue();
    }

    void TearDown() override
    {
        // Emptied before the objects go, so that the queue does not keep elements of destroyed
        // objects, and once more after the loop, since destroying layouts can queue further work.
        DrainQueue();
        // The tablet flag and the canvas rect are process-wide. The reflow and bottom fitter tests
        // change them, and without this reset they would carry over into later tests.
        App::DeviceModel_set_IsTablet(false);
        App::ScreenScale_ResetForTests();
        // Newest first, so children normally go before their parents. The list holds ids and not
        // pointers because an object may already have been destroyed along with its parent; the
        // lookup then gives null and the entry is skipped.
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Created.clear();
        DrainQueue();
        // The registry is one instance for the whole process, so a flag left set would still be
        // set in the next test.
        CanvasUpdateRegistry_get_instance()->m_PerformingLayoutUpdate = false;
    }

    // Empties the layout queue without laying anything out. Each element is first told that its
    // layout is complete, so it can finish as it would after a real update, and only then is the
    // queue cleared.
    static void DrainQueue()
    {
        IndexedSet* queue = CanvasUpdateRegistry_get_instance()->m_LayoutRebuildQueue;
        for (int32_t i = 0; i < IndexedSet_get_Count(queue); ++i)
            ICanvasElement_LayoutComplete(IndexedSet_get_Item(queue, i));
        IndexedSet_Clear(queue);
    }

    // Counts the layout rebuilders only. The same queue can hold other canvas elements, such as
    // scroll views, and these would distort a count of marked layouts.
    static size_t QueuedJobCount()
    {
        size_t jobs = 0;
        IndexedSet* queue = CanvasUpdateRegistry_get_instance()->m_LayoutRebuildQueue;
        for (int32_t i = 0; i < IndexedSet_get_Count(queue); ++i)
            if (kavrin_object_get_class(IndexedSet_get_Item(queue, i)) == ZolvaEngine_UI_LayoutRebuilder)
                ++jobs;
        return jobs;
    }

    // Makes a rect transform, 100 by 100 unless told otherwise, and records its id for TearDown.
    // The width and height are written as the size delta, which equals the rect's size only while
    // the anchors coincide; with stretched anchors the rect comes out larger.
    UI::RectTransform& Node(const char* name, UI::RectTransform* parent = nullptr, float width = 100, float height = 100)
    {
        GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
        m_Created.push_back(go->GetInstanceID());
        UI::RectTransform& rect = *go->QueryComponent<UI::RectTransform>();
        if (parent != nullptr)
            rect.SetParent(parent, false);
        rect.SetSizeDelta(Vector2f(width, height));
        return rect;
    }

    // Attaches a script component and returns its script-side instance. The script class is set
    // before the behaviour is attached. T has to be the struct registered for `klass`, since the
    // cast is unchecked. On an active object the component is enabled while being added, so a test
    // that needs fields in place at enabling deactivates the object or disables the behaviour
    // first.
    template <class T>
    static T* Add(Transform& transform, kavrin::Class* klass, MonoBehaviour** native = nullptr)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        transform.GetGameObject()->AddComponentInternal(behaviour);
        if (native != nullptr)
            *native = behaviour;
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    // A child's own sizes (-1: says nothing).
    static LayoutElement* Sizes(Transform& t, float minW, float prefW, float minH = -1, float prefH = -1, float flexW = -1, float flexH = -1)
    {
        // The fields are written directly and not through setters, so nothing is marked for layout
        // here; the tests rebuild explicitly afterwards. Note the argument order: both widths,
        // both heights, then the two flexible sizes.
        auto* e = Add<LayoutElement>(t, ZolvaEngine_UI_LayoutElement);
        e->m_MinWidth = minW;
        e->m_PreferredWidth = prefW;
        e->m_FlexibleWidth = flexW;
        e->m_MinHeight = minH;
        e->m_PreferredHeight = prefH;
        e->m_FlexibleHeight = flexH;
        return e;
    }

    // Gives the script wrapper of a native rect transform, which is what script fields and the
    // layout functions take.
    static ScriptRect* Script(UI::RectTransform& rect) { return reinterpret_cast<ScriptRect*>(ScriptingWrapperFor(&rect)); }
    // Lays the root out at once, without waiting for a canvas update to work through the queue.
    static void Rebuild(UI::RectTransform& root) { LayoutRebuilder_ForceRebuildLayoutImmediate(Script(root)); }

    // Turns the engine's coordinates, with y upwards from the pivot, into distances from the
    // parent's top left corner. With centred pivots, a child 40 high at local y 30 in a parent 100
    // high has its upper edge at 30 - 20 + 40 = 50, which is the parent's upper edge, so top is 0.
    // The child must have a rect transform as its parent.
    static Placement PlacementOf(UI::RectTransform& child)
    {
        auto* parent = static_cast<UI::RectTransform*>(child.GetParent());
        const RectTransformRect c = child.GetRect();
        const RectTransformRect p = parent->GetRect();
        const Vector3f local = child.GetLocalPosition();
        return {local.x + c.x - p.x, (p.y + p.height) - (local.y + c.y + c.height), c.width, c.height};
    }

    // Checks all four values even if one fails, so a failure shows the whole placement. The small
    // tolerance absorbs float rounding.
    static void ExpectPlacement(UI::RectTransform& child, Placement expected)
    {
        const Placement p = PlacementOf(child);
        EXPECT_NEAR(expected.left, p.left, 1e-3f);
        EXPECT_NEAR(expected.top, p.top, 1e-3f);
        EXPECT_NEAR(expected.width, p.width, 1e-3f);
        EXPECT_NEAR(expected.height, p.height, 1e-3f);
    }

    // Builds a script RectOffset. Allocation alone does not run a constructor, so the one with
    // four parameters is found by its parameter names and invoked on the new object.
    static ZolvaEngine::RectOffset* Padding(int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), "ZolvaEngine", "RectOffset");
        kavrin::Object* offset = kavrin_object_new(klass);
        Invoke<void>(FindMember(klass, ".ctor", {"left", "right", "top", "bottom"}), offset, left, right, top, bottom);
        return reinterpret_cast<ZolvaEngine::RectOffset*>(offset);
    }

    // Goes through the property's setter, so its change check and layout marking run, unlike a
    // direct write to the field. `property` is the full setter name, such as "set_mode". T is
    // deduced from the argument and has to match the setter's parameter type, hence the explicit
    // int32_t and float values in the calls.
    template <class T>
    static void Set(kavrin::Class* klass, const char* property, void* target, T value)
    {
        Invoke<void>(FindMember(klass, property, {"value"}), target, value);
    }

    // Invokes a method without parameters by name; the empty parameter list selects that overload.
    static void Call(kavrin::Class* klass, const char* method, void* target)
    {
        Invoke<void>(const_cast<kavrin::Method*>(FindMember(klass, method, {})), target);
    }

    // The frame count is raised first, so that calls waiting for the next frame see a new frame
    // when the manager runs them.
    static void NextFrame()
    {
        TimeManager& time = GetTimeManager();
        time.SetFrameCount(time.GetFrameCount() + 1);
        GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame);
    }

    std::vector<InstanceID> m_Created;
};

// ---- wrapping rows ----

struct WrapScene
{
    // The pointers are not owned by the scene. They stay valid until the fixture's TearDown
    // destroys the objects.
    UI::RectTransform* group;
    App::WrapLayoutGroup* layout;
    std::vector<UI::RectTransform*> children;
};

class AppWrapLayout : public AppLayout
{
protected:
    // Cells 100 wide, spacing (10, 5), `count` children of exactly one cell, a group 100 high.
    WrapScene Wrap(int count, float width)
    {
        WrapScene scene{};
        scene.group = &Node("wrap", nullptr, width, 100);
        scene.layout = Add<App::WrapLayoutGroup>(*scene.group, App_WrapLayoutGroup);
        scene.layout->cellWidth = 100;
        scene.layout->spacing = ZolvaEngine::Vector2{10, 5};
        scene.layout->childForceExpandWidth = false;
        for (int i = 0; i < count; ++i)
        {
            UI::RectTransform& child = Node("cell", scene.group);
            Sizes(child, 100, 100);
            scene.children.push_back(&child);
        }
        return scene;
    }
};

// Seven cells in three columns make three rows, and the first child stands alone in the incomplete
// one. The rows are 100 high plus 5 of spacing, so their tops are 0, -105 and -210, counted from
// the bottom row upwards. The upper two are negative because the group is only 100 high.
TEST_F(AppWrapLayout, RowsWrapUpwardWithTheIncompleteRowOnTop)
{
    // Three cells and their two gaps need exactly 320.
    WrapScene scene = Wrap(7, 320);
    Rebuild(*scene.group);
    EXPECT_EQ(3, scene.layout->columns);
    EXPECT_EQ(3, scene.layout->rows);
    // The bottom row lies inside the group; each earlier row one row height plus spacing above.
    const Placement expected[] = {{0, -210, 100, 100}, {0, -105, 100, 100}, {110, -105, 100, 100}, {220, -105, 100, 100},
                                  {0, 0, 100, 100},    {110, 0, 100, 100},  {220, 0, 100, 100}};
    for (size_t i = 0; i < scene.children.size(); ++i)
    {
        SCOPED_TRACE(i);
        ExpectPlacement(*scene.children[i], expected[i]);
    }
}

// The expected columns follow (width + 10) / (100 + 10), rounded down: 330 / 110 is 3, 329 / 110
// falls just short and gives 2, and 440 / 110 is 4. The result is kept between one and the number
// of children, so a width of 10 still gives 1 and a width of 5000 gives 3 for three children.
TEST_F(AppWrapLayout, TheColumnCountCountsOneGapFewerThanCells)
{
    struct Case
    {
        int count;
        float width;
        int columns, rows;
    };
    const Case cases[] = {
        {7, 320, 3, 3},  // at the width three cells need
        {7, 319, 2, 4},  // one unit short
        {7, 430, 4, 2},  // four cells and three gaps
        {7, 429, 3, 3},
        {1, 10, 1, 1},   // one child keeps one column whatever the width
        {3, 5000, 3, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " children in " + std::to_string(c.width));
        WrapScene scene = Wrap(c.count, c.width);
        Rebuild(*scene.group);
        EXPECT_EQ(c.columns, scene.layout->columns);
        EXPECT_EQ(c.rows, scene.layout->rows);
    }
}

// The minimum of one column holds only when there is a child to place.
TEST_F(AppWrapLayout, NoChildrenGiveNoColumnsAndNoRows)
{
    WrapScene scene = Wrap(0, 320);
    Rebuild(*scene.group);
    EXPECT_EQ(0, scene.layout->columns);
    EXPECT_EQ(0, scene.layout->rows);
}

// ---- the fill row ----

TEST_F(AppLayout, TheFillRowPlacesTheLastChildFirstAndGivesTheFillChildItsFixedWidth)
{
    // The children are placed last to first: c at 0, b at 50 and a at 50 + 100 = 150. Only b, the
    // fill child, departs from its own width of 50.
    UI::RectTransform& group = Node("fill", nullptr, 400, 100);
    auto* fill = Add<App::FillLayoutGroup>(group, App_FillLayoutGroup);
    fill->base.m_ChildForceExpandWidth = false;
    UI::RectTransform& a = Node("a", &group);
    UI::RectTransform& b = Node("b", &group);
    UI::RectTransform& c = Node("c", &group);
    for (UI::RectTransform* child : {&a, &b, &c})
        Sizes(*child, 50, 50);
    // Set before the mode, because the fill size is not updated while there is no fill child.
    fill->fillChild = Script(b);
    Set(App_FillLayoutGroup, "set_mode", fill, int32_t(1));
    EXPECT_FLOAT_EQ(100, fill->fillSize) << "fraction 1 of the 100-unit height";
    Rebuild(group);
    ExpectPlacement(c, {0, 0, 50, 100});
    ExpectPlacement(b, {50, 0, 100, 100});
    ExpectPlacement(a, {150, 0, 50, 100});

    // The same fraction marks nothing; a new one updates the size and marks the layout.
    DrainQueue();
    // Repeats the fraction already in force, so the setter has nothing to change and the emptied
    // queue stays empty.
    Set(App_FillLayoutGroup, "set_fraction", fill, 1.0f);
    EXPECT_EQ(0u, QueuedJobCount());
    // Half of the height of 100 gives 50, and the change queues exactly one rebuild.
    Set(App_FillLayoutGroup, "set_fraction", fill, 0.5f);
    EXPECT_FLOAT_EQ(50, fill->fillSize);
    EXPECT_EQ(1u, QueuedJobCount());
    Rebuild(group);
    ExpectPlacement(b, {50, 0, 50, 100});
}

TEST_F(AppLayout, TheFillSizeStaysUnlessTheModeIsOne)
{
    UI::RectTransform& group = Node("fill", nullptr, 400, 80);
    // Kept inactive until the padding and the fill child are set, so enabling runs with both in
    // place. The size staying 0 is then due to the mode and not to a missing child.
    group.GetGameObject()->SetActive(false);
    auto* fill = Add<App::FillLayoutGroup>(group, App_FillLayoutGroup);
    fill->base.base.m_Padding = Padding(0, 0, 10, 10);
    UI::RectTransform& child = Node("child", &group);
    fill->fillChild = Script(child);
    group.GetGameObject()->SetActive(true);
    EXPECT_FLOAT_EQ(0, fill->fillSize) << "mode 0 at enabling";
    // The fraction changes along with the mode, so the setters have real changes to react to. The
    // loop ends with the fraction at 0.75, which the checks after it build on.
    for (int32_t mode : {0, 2, -1})
    {
        Set(App_FillLayoutGroup, "set_fraction", fill, mode == 0 ? 0.25f : 0.75f);
        Set(App_FillLayoutGroup, "set_mode", fill, mode);
        EXPECT_FLOAT_EQ(0, fill->fillSize) << mode;
    }
    // (80 - 10 - 10) * 0.75 = 45.
    Set(App_FillLayoutGroup, "set_mode", fill, int32_t(1));
    EXPECT_FLOAT_EQ(45, fill->fillSize) << "0.75 of the height without the vertical padding";
    // (100 - 20) * 0.75 = 60, reached without a rebuild: the change of size alone updates the fill
    // size.
    group.SetSizeDelta(Vector2f(400, 100));
    EXPECT_FLOAT_EQ(60, fill->fillSize) << "a resize brings the fixed size up to date";
    fill->fillChild = nullptr;
    // With a fill child, fraction 1 would give 80; staying at 60 shows that the update was
    // skipped.
    Set(App_FillLayoutGroup, "set_fraction", fill, 1.0f);
    EXPECT_FLOAT_EQ(60, fill->fillSize) << "no fill child, no update";
}

// ---- the list column ----

TEST_F(AppLayout, TheListColumnStacksControlledHeightsAndLeavesWidthsInModeZero)
{
    UI::RectTransform& group = Node("list", nullptr, 200, 300);
    auto* list = Add<App::VerticalListGroup>(group, App_VerticalListGroup);
    // Without expansion each child keeps its preferred height, 40 and 60, and the surplus of the
    // 300 stays empty below them.
    list->expandChildHeight = false;
    list->base.spacing = 10;
    UI::RectTransform& a = Node("a", &group, 33, 5);
    UI::RectTransform& b = Node("b", &group, 44, 5);
    Sizes(a, 20, 150, 40, 40);
    Sizes(b, 20, 250, 60, 60);
    Rebuild(group);
    EXPECT_EQ(0, list->childWidthMode);
    // Not laid out along x: widths and places stay the rects' own (centred on their anchors).
    ExpectPlacement(a, {(200 - 33) / 2.0f, 0, 33, 40});
    // The second child starts after the first one's 40 and the spacing of 10. The rects' own
    // heights of 5 are replaced, while the width of 44 stays.
    ExpectPlacement(b, {(200 - 44) / 2.0f, 50, 44, 60});
    EXPECT_FLOAT_EQ(110, LayoutUtility_GetPreferredSize(Script(group), 1)) << "one gap fewer than children";

    // Width mode 1: each width is the inner width within the child's limits.
    Set(App_VerticalListGroup, "set_childWidthMode", list, int32_t(1));
    Rebuild(group);
    // Child a stops at its preferred width of 150. Child b prefers 250 but gets only the 200 the
    // group has.
    ExpectPlacement(a, {0, 0, 150, 40});
    ExpectPlacement(b, {0, 50, 200, 60});
    // Expanded heights share the surplus: 300 - 110 over two flexible children.
    Set(App_VerticalListGroup, "set_expandChildHeight", list, true);
    Rebuild(group);
    // The surplus is 190, or 95 for each child: 40 + 95 = 135 and 60 + 95 = 155. The second child
    // starts at 135 + 10 = 145.
    ExpectPlacement(a, {0, 0, 150, 135});
    ExpectPlacement(b, {0, 145, 200, 155});
}

class AppSpacedList : public AppLayout
{
protected:
    // Six children 10 high, default spacing 1; entries name the children at `first` and `second`.
    std::vector<UI::RectTransform*> Spaced(int first, float firstSpacing, int second, float secondSpacing, UI::RectTransform*& group)
    {
        // The group is handed back through the reference parameter, since the caller rebuilds and
        // measures it. The children are returned in sibling order.
        group = &Node("spaced", nullptr, 100, 400);
        auto* list = Add<App::SpacedVerticalListGroup>(*group, App_SpacedVerticalListGroup);
        list->base.expandChildHeight = false;
        list->base.base.spacing = 1;
        std::vector<UI::RectTransform*> children;
        for (int i = 0; i < 6; ++i)
        {
            UI::RectTransform& child = Node("row", group);
            Sizes(child, -1, -1, 10, 10);
            children.push_back(&child);
        }
        // A script list made by hand has to be constructed before anything is added to it, because
        // allocation does not run its constructor.
        list->childSpacings = reinterpret_cast<kavrin::List<App::SpacedVerticalListGroupEntry*>*>(kavrin_object_new(List_AppChildSpacing));
        kavrin::list_detail::Ctor(list->childSpacings);
        // The entries go into the list in argument order, not in child order. The two tests differ
        // in exactly this.
        for (auto [index, spacing] : {std::pair{first, firstSpacing}, std::pair{second, secondSpacing}})
        {
            auto* entry = reinterpret_cast<App::SpacedVerticalListGroupEntry*>(kavrin_object_new(App_SpacedVerticalListGroup_Entry));
            entry->target = Script(*children[static_cast<size_t>(index)]);
            entry->spacing = spacing;
            kavrin::list_detail::Add(list->childSpacings, entry);
        }
        return children;
    }
};

// The default step is 10 + 1 = 11. After the third child its own spacing applies, so the fourth
// starts at 22 + 10 + 20 = 52, and the default step resumes from there. The preferred height adds
// 60 for the rows, 4 default gaps plus 20, then the last child's 30 less the default 1, which
// makes 113.
TEST_F(AppSpacedList, ListedChildrenHaveTheirOwnSpacingAfterThemInChildOrder)
{
    UI::RectTransform* group = nullptr;
    std::vector<UI::RectTransform*> rows = Spaced(2, 20, 5, 30, group);
    Rebuild(*group);
    const float tops[] = {0, 11, 22, 52, 63, 74};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR(tops[i], PlacementOf(*rows[i]).top, 1e-3f) << i;
    // The last child's own spacing counts; the correction takes off the default spacing.
    EXPECT_FLOAT_EQ(60 + 24 + 30 - 1, LayoutUtility_GetPreferredSize(Script(*group), 1));
}

// The entry for the last child comes first in the list, so the cursor waits on it while the third
// child goes by with the default spacing. When the cursor moves on to the third child's entry,
// that child has already been placed. All tops therefore keep the step of 11, and the preferred
// height is 60 + 5 + 30 - 1 = 94.
TEST_F(AppSpacedList, AnEntryTheCursorHasPassedIsNeverUsed)
{
    UI::RectTransform* group = nullptr;
    std::vector<UI::RectTransform*> rows = Spaced(5, 30, 2, 20, group);
    Rebuild(*group);
    const float tops[] = {0, 11, 22, 33, 44, 55};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR(tops[i], PlacementOf(*rows[i]).top, 1e-3f) << i;
    EXPECT_FLOAT_EQ(60 + 5 + 30 - 1, LayoutUtility_GetPreferredSize(Script(*group), 1));
}

// ---- rows in another order ----

TEST_F(AppLayout, SortedAndReversedRowsPlaceTheirChildrenInTheirOwnOrder)
{
    for (bool sorted : {true, false})
    {
        SCOPED_TRACE(sorted ? "sorted" : "reversed");
        UI::RectTransform& group = Node("row", nullptr, 300, 40);
        // Both structs begin with the library's horizontal group, so one pointer type can set up
        // either of them.
        auto* row = sorted ? reinterpret_cast<HorizontalLayoutGroup*>(Add<App::SortedHorizontalGroup>(group, App_SortedHorizontalGroup))
                           : reinterpret_cast<HorizontalLayoutGroup*>(Add<App::ReversedHorizontalGroup>(group, App_ReversedHorizontalGroup));
        // Only the width stops expanding. Heights still fill the group, which is why each child is
        // expected to be 40 high although it states no height.
        row->base.m_ChildForceExpandWidth = false;
        row->base.m_Spacing = 5;
        UI::RectTransform* children[3] = {&Node("a", &group), &Node("b", &group), &Node("c", &group)};
        const int32_t keys[3] = {3, 1, 2};
        const float widths[3] = {50, 60, 70};
        for (int i = 0; i < 3; ++i)
        {
            Sizes(*children[i], widths[i], widths[i]);
            // The keys are added for the reversed row too, where they must make no difference.
            Add<App::LayoutOrderKey>(*children[i], App_LayoutOrderKey)->order = keys[i];
        }
        Rebuild(group);
        if (sorted)
        {
            // Keys 3, 1, 2 put b first, then c at 60 + 5 = 65 and a at 65 + 70 + 5 = 140.
            ExpectPlacement(*children[1], {0, 0, 60, 40});
            ExpectPlacement(*children[2], {65, 0, 70, 40});
            ExpectPlacement(*children[0], {140, 0, 50, 40});
        }
        else
        {
            // Last first: c, then b at 70 + 5 = 75 and a at 75 + 60 + 5 = 140.
            ExpectPlacement(*children[2], {0, 0, 70, 40});
            ExpectPlacement(*children[1], {75, 0, 60, 40});
            ExpectPlacement(*children[0], {140, 0, 50, 40});
        }
    }
}

TEST_F(AppLayout, BreakpointsSwitchTheirObjectsOneUpdateAfterTheWidthCrossesThem)
{
    UI::RectTransform& group = Node("bar", nullptr, 900, 40);
    UI::RectTransform& extra = Node("extra");
    auto* bar = Add<App::BreakpointHorizontalGroup>(group, App_BreakpointHorizontalGroup);
    auto* breakpoint = reinterpret_cast<App::Breakpoint*>(kavrin_object_new(App_Breakpoint));
    // The breakpoint's own script constructor is run before its fields are filled in, so whatever
    // it sets cannot overwrite the values of the test.
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(App_Breakpoint, ".ctor", 0), &breakpoint->header, nullptr, nullptr);
    breakpoint->width = 600;
    breakpoint->objects = reinterpret_cast<kavrin::List<ZolvaEngine::GameObject*>*>(kavrin_object_new(List_UIGameObject));
    kavrin::list_detail::Ctor(breakpoint->objects);
    kavrin::list_detail::Add(breakpoint->objects, reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(extra.GetGameObject())));
    bar->breakpoints = reinterpret_cast<kavrin::List<App::Breakpoint*>*>(kavrin_object_new(List_AppBreakpoint));
    kavrin::list_detail::Ctor(bar->breakpoints);
    kavrin::list_detail::Add(bar->breakpoints, breakpoint);
    // Starting from an infinite width makes the first step, to 500, count as a crossing of 600
    // from above. Without that, the first step would have no defined change to check.
    bar->lastWidth = std::numeric_limits<float>::infinity();

    struct Step
    {
        float width;
        bool activeBeforeUpdate, activeAfterUpdate;
    };
    // The object is on only while the width is strictly greater than the breakpoint: 600 turns it
    // off and 601 turns it on. Each step starts from the state the previous one left, so the order
    // of the rows matters.
    const Step steps[] = {
        {500, true, false},   // the first change records the off state of a breakpoint at or above the width
        {700, false, true},   // grew past it
        {600, true, false},   // fell to it
        {601, false, true},   // one past it
        {650, true, true},    // above it both times: nothing changes
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.width);
        group.SetSizeDelta(Vector2f(s.width, 40));
        // The change of dimensions only records the wanted state. The object itself is switched by
        // the Update call that follows, and the two checks stand on either side of it.
        App::BreakpointHorizontalGroup_OnRectTransformDimensionsChange(bar);
        EXPECT_EQ(s.activeBeforeUpdate, extra.GetGameObject()->IsSelfActive()) << "not within the layout";
        App::BreakpointHorizontalGroup_Update(bar);
        EXPECT_EQ(s.activeAfterUpdate, extra.GetGameObject()->IsSelfActive());
        // The pending marks have to be used up after each update, including the last step, where
        // nothing was switched.
        EXPECT_FALSE(bar->breakpointPending);
        EXPECT_FALSE(breakpoint->pendingState.hasValue);
    }
}

TEST_F(AppLayout, UniformRowsScaleWithTheWidthAndTheGroupSizesItselfToThem)
{
    struct Case
    {
        float base, reference, scale;
        float rowHeight;
    };
    // The width is 500, half the reference of 1000. Scale 1 follows it fully, 100 * 0.5 = 50;
    // scale 0 keeps the base of 100; scale 0.5 lies halfway at 75. A reference of 0 leaves the
    // base height unchanged.
    const Case cases[] = {{100, 1000, 1, 50}, {100, 1000, 0, 100}, {100, 1000, 0.5f, 75}, {100, 0, 1, 100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.scale) + " of reference " + std::to_string(c.reference));
        UI::RectTransform& group = Node("rows", nullptr, 500, 20);
        auto* rows = Add<App::UniformRowGroup>(group, App_UniformRowGroup);
        rows->base.base.m_Spacing = 10;
        rows->uniformEnabled = true;
        rows->baseRowHeight = c.base;
        rows->referenceWidth = c.reference;
        rows->rowScale = c.scale;
        // The children's own 7 by 7 is deliberately unlike any expected result, so a rect the
        // group did not size would show.
        UI::RectTransform* children[3] = {&Node("a", &group, 7, 7), &Node("b", &group, 7, 7), &Node("c", &group, 7, 7)};
        Rebuild(group);
        EXPECT_FLOAT_EQ(c.rowHeight, rows->rowHeight);
        // Three rows and two gaps: with rows of 50 that is 150 + 20 = 170.
        EXPECT_FLOAT_EQ(3 * c.rowHeight + 20, LayoutUtility_GetPreferredSize(Script(group), 1));
        for (int i = 0; i < 3; ++i)
            ExpectPlacement(*children[i], {0, static_cast<float>(i) * (c.rowHeight + 10), 500, c.rowHeight});
        // For rows of 50 the group itself becomes 3 * 60 = 180 high, against a preferred height of
        // 170.
        EXPECT_NEAR(3 * (c.rowHeight + 10), group.GetRect().height, 1e-3f) << "one spacing more than the preferred height";
    }

    // Switched off, the group lays out nothing.
    UI::RectTransform& group = Node("off", nullptr, 500, 20);
    // uniformEnabled is not set here, so the base height of 100 must have no effect on either the
    // child or the group.
    Add<App::UniformRowGroup>(group, App_UniformRowGroup)->baseRowHeight = 100;
    UI::RectTransform& child = Node("child", &group, 7, 7);
    Rebuild(group);
    EXPECT_NEAR(7, child.GetRect().height, 1e-3f);
    EXPECT_NEAR(20, group.GetRect().height, 1e-3f);
}

// ---- fitters ----

TEST_F(AppLayout, TheReflowFitterKeepsTheReferenceArea)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        float side;      // the width (mode 1) or height (mode 2) the rect has
        float factor, minimum;
        bool tablet, applyOnTablet;
        float expected;  // the other side
    };
    // The reference area is 1024 * 600. Width 512 gives a height of 1200, and factor 0.5 lies
    // halfway between 600 and 1200. Width 2048 gives 300, which a minimum of 400 raises and a
    // minimum of 300 leaves alone. In mode 2 a height of 300 gives a width of 2048. On a tablet
    // without reflow, the reference side is used as it stands.
    const Case cases[] = {
        {"half the width, twice the height", 1, 512, 1, 0, false, true, 1200},
        {"factor 0 keeps the reference", 1, 512, 0, 0, false, true, 600},
        {"factor 0.5 blends", 1, 512, 0.5f, 0, false, true, 900},
        {"twice the width, bounded below", 1, 2048, 1, 400, false, true, 400},
        {"bounded at the minimum itself", 1, 2048, 1, 300, false, true, 300},
        {"zero width is taken as 0.001", 1, 0, 1, 0, false, true, 1024.0f * 600.0f / 0.001f},
        {"a tablet without reflow gets the reference height", 1, 512, 1, 0, true, false, 600},
        {"a tablet with reflow", 1, 512, 1, 0, true, true, 1200},
        {"width from height", 2, 300, 1, 0, false, true, 2048},
        {"width on a tablet without reflow", 2, 300, 1, 0, true, false, 1024},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set before the fitter exists, since the expected size depends on it at the moment the
        // mode is set. TearDown switches it back.
        App::DeviceModel_set_IsTablet(c.tablet);
        UI::RectTransform& rect = c.mode == 1 ? Node("reflow", nullptr, c.side, 10) : Node("reflow", nullptr, 10, c.side);
        MonoBehaviour* native = nullptr;
        auto* fitter = Add<App::ReflowSizeFitter>(rect, App_ReflowSizeFitter, &native);
        // These fields are written directly and trigger no update, so they all have to be in place
        // before the mode is set.
        fitter->referenceWidth = 1024;
        fitter->referenceHeight = 600;
        fitter->reflowFactor = c.factor;
        fitter->minimumSize = c.minimum;
        fitter->applyOnTablet = c.applyOnTablet;
        // The mode's setter updates the active fitter at once.
        Set(App_ReflowSizeFitter, "set_reflowMode", fitter, c.mode);
        const float other = c.mode == 1 ? rect.GetRect().height : rect.GetRect().width;
        // The tolerance is relative because the zero width case expects 614,400,000, where
        // neighbouring float values are 64 apart and a fixed small tolerance could not hold.
        EXPECT_NEAR(c.expected, other, c.expected * 1e-6f);
    }
}

TEST_F(AppLayout, ThePaddedFitterMeasuresItsTargetAndAddsThePadding)
{
    UI::RectTransform& own = Node("padded", nullptr, 10, 10);
    UI::RectTransform& target = Node("target", &own, 10, 10);
    // The four sizes all differ, so the result shows which one was measured: the width uses the
    // preferred 120 and the height the minimum 25.
    Sizes(target, 30, 120, 25, 70);
    auto* fitter = Add<App::PaddedContentSizeFitter>(own, App_PaddedContentSizeFitter);
    fitter->target = Script(target);
    fitter->padding = ZolvaEngine::Vector2{10, 4};
    fitter->base.m_HorizontalFit = ContentSizeFitterFitMode::PreferredSize;
    fitter->base.m_VerticalFit = ContentSizeFitterFitMode::MinSize;
    Rebuild(own);
    // 120 + 10 = 130 across and 25 + 4 = 29 down.
    EXPECT_NEAR(130, own.GetRect().width, 1e-3f);
    EXPECT_NEAR(29, own.GetRect().height, 1e-3f);

    fitter->base.m_HorizontalFit = ContentSizeFitterFitMode::Unconstrained;
    own.SetSizeDelta(Vector2f(77, 29));
    // The resize just before may have queued a rebuild itself, so the queue is emptied to let the
    // next count show only what the setter does.
    DrainQueue();
    Set(App_PaddedContentSizeFitter, "set_padding", fitter, ZolvaEngine::Vector2{10, 4});
    EXPECT_EQ(0u, QueuedJobCount()) << "the same padding marks nothing";
    Set(App_PaddedContentSizeFitter, "set_padding", fitter, ZolvaEngine::Vector2{0, 6});
    EXPECT_EQ(1u, QueuedJobCount());
    Rebuild(own);
    EXPECT_NEAR(77, own.GetRect().width, 1e-3f) << "an unconstrained axis is left alone";
    // 25 + 6 = 31, from the new padding.
    EXPECT_NEAR(31, own.GetRect().height, 1e-3f);
}

TEST_F(AppLayout, TheDescendantFitterSumsActiveDescendantsDownToItsDepth)
{
    UI::RectTransform& own = Node("own", nullptr, 100, 10);
    UI::RectTransform& a = Node("a", &own, 100, 30);
    UI::RectTransform& grandchild = Node("g", &a, 100, 10);
    // Its height of 500 would stand out in any sum if inactive objects were counted.
    UI::RectTransform& hidden = Node("hidden", &own, 100, 500);
    UI::RectTransform& b = Node("b", &own, 100, 20);
    // The distance below the anchor enters the sum: each counted descendant adds its offset as
    // well as its height, so a gives 10 + 30.
    a.SetAnchoredPosition(Vector2f(0, -10));
    grandchild.SetAnchoredPosition(Vector2f(0, -5));
    b.SetAnchoredPosition(Vector2f(0, -50));
    Sizes(b, -1, -1, -1, 25);   // a preferred height wins over the rect's
    hidden.GetGameObject()->SetActive(false);
    auto* fitter = Add<App::DescendantHeightFitter>(own, App_DescendantHeightFitter);
    fitter->baseHeight = 5;

    struct Case
    {
        int32_t maxDepth;
        float height;
    };
    // Depth 0: 5 + 10 + 30 for a, then + 50 + 25 for b. Unlimited: a's grandchild adds 5 + 10.
    for (const Case& c : {Case{0, 120}, Case{-1, 135}, Case{1, 135}})
    {
        SCOPED_TRACE(c.maxDepth);
        // The grandchild is the deepest object, at depth 1, so a limit of 1 and no limit (-1) have
        // to agree.
        fitter->maxDepth = c.maxDepth;
        Rebuild(own);
        EXPECT_NEAR(c.height, own.GetRect().height, 1e-3f);
    }

    // A descendant that is not a rect transform is an error of the layout.
    GameObject* plain = CreateGameObject("plain", "Transform", nullptr);
    // This object is not made by Node, so its id is recorded by hand for TearDown.
    m_Created.push_back(plain->GetInstanceID());
    plain->QueryComponent<Transform>()->SetParent(&own, false);
    // Measures directly, without a rebuild, so that the exception reaches the test. This check
    // comes last because the plain child stays under `own` until TearDown.
    EXPECT_THROW(App::DescendantHeightFitter_Measure(fitter, reinterpret_cast<ZolvaEngine::Transform*>(Script(own)), 0, 0),
                 kavrin::ManagedException);
}

TEST_F(AppLayout, TheAspectFitterShrinksTheNaturalSizeToFitTheParent)
{
    struct Case
    {
        float parentWidth, parentHeight;
        float naturalWidth, naturalHeight;
        float width, height;
    };
    // The natural size is scaled by the smaller of the two ratios to the parent, and never
    // enlarged. A parent width of 100 gives 100 / 200 = 0.5 and so 100 by 50; a parent height of
    // 40 gives 0.4 and so 80 by 40.
    const Case cases[] = {
        {1000, 1000, 200, 100, 200, 100},  // room enough: the natural size
        {100, 1000, 200, 100, 100, 50},    // narrow parent
        {1000, 40, 200, 100, 80, 40},      // low parent
        {200, 100, 200, 100, 200, 100},    // exactly the aspect
        {1000, 1000, 200, 0, 200, 0},      // height 0 divides by 0.001: the width alone limits
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.parentWidth) + "x" + std::to_string(c.parentHeight));
        UI::RectTransform& parent = Node("parent", nullptr, c.parentWidth, c.parentHeight);
        UI::RectTransform& rect = Node("aspect", &parent, 10, 10);
        auto* fitter = Add<App::AspectFitter>(rect, App_AspectFitter);
        App::AspectFitter_set_Size(fitter, ZolvaEngine::Vector2{c.naturalWidth, c.naturalHeight});
        EXPECT_NEAR(c.width, rect.GetRect().width, 1e-3f);
        EXPECT_NEAR(c.height, rect.GetRect().height, 1e-3f);
        EXPECT_NEAR(0, rect.GetAnchoredPosition().x, 1e-3f);
    }

    // The same size again updates nothing: a position moved meanwhile (no change of dimensions,
    // so no notification) stays moved until a new size comes.
    UI::RectTransform& parent = Node("parent", nullptr, 1000, 1000);
    UI::RectTransform& rect = Node("aspect", &parent, 10, 10);
    auto* fitter = Add<App::AspectFitter>(rect, App_AspectFitter);
    App::AspectFitter_set_Size(fitter, ZolvaEngine::Vector2{200, 100});
    rect.SetAnchoredPosition(Vector2f(5, 5));
    App::AspectFitter_set_Size(fitter, ZolvaEngine::Vector2{200, 100});
    EXPECT_NEAR(5, rect.GetAnchoredPosition().x, 1e-3f);
    // Only the height differs, by 1, and that is enough to run the update, which puts the position
    // back to 0.
    App::AspectFitter_set_Size(fitter, ZolvaEngine::Vector2{200, 101});
    EXPECT_NEAR(0, rect.GetAnchoredPosition().x, 1e-3f);
}

TEST_F(AppLayout, TheBottomFitterPinsItsRectAboveTheParentsBottomEdge)
{
    UI::RectTransform& canvas = Node("canvas", nullptr, 800, 600);
    // The canvas factor is measured against this rect's height of 600. It is process-wide state,
    // which TearDown resets.
    App::ScreenScale_set_CanvasRect(Script(canvas));
    UI::RectTransform& parent = Node("parent", nullptr, 400, 300);
    UI::RectTransform& own = Node("bottom", &parent, 50, 10);
    // The anchors start at half the parent's height, so finding them at 0 later shows that the
    // fitter moved them. The x values differ from each other to show that they are left alone.
    own.SetAnchorMin(Vector2f(0.2f, 0.5f));
    own.SetAnchorMax(Vector2f(0.8f, 0.5f));
    UI::RectTransform& target = Node("target", &own, 10, 10);
    Sizes(target, -1, 120, -1, 70);
    auto* fitter = Add<App::BottomAnchoredFitter>(own, App_BottomAnchoredFitter);
    fitter->base.target = Script(target);
    fitter->base.padding = ZolvaEngine::Vector2{0, 5};
    fitter->base.base.m_VerticalFit = ContentSizeFitterFitMode::PreferredSize;
    fitter->bottomOffset = 20;
    fitter->canvasFactor = 0.1f;
    // bottomOffset less the canvas share: 0.1 * 600 = 60, so the result is -40. The same value is
    // expected as the anchored y position after the rebuild.
    EXPECT_FLOAT_EQ(20 - 60, App::BottomAnchoredFitter_GetBottomOffset(fitter));
    Rebuild(own);
    // The target's preferred height of 70 plus the vertical padding of 5.
    EXPECT_NEAR(75, own.GetRect().height, 1e-3f);
    EXPECT_NEAR(0.2f, own.GetAnchorMin().x, 1e-6f) << "anchor x values are the base's";
    EXPECT_NEAR(0.8f, own.GetAnchorMax().x, 1e-6f);
    EXPECT_NEAR(0, own.GetAnchorMin().y, 1e-6f);
    EXPECT_NEAR(0, own.GetAnchorMax().y, 1e-6f);
    EXPECT_NEAR(-40, own.GetAnchoredPosition().y, 1e-3f);
    EXPECT_NEAR(290, own.GetRect().width, 1e-3f) << "the horizontal axis is unconstrained: the anchors' 240 and the size delta's 50";
}

// ---- scroll views ----

TEST_F(AppLayout, TheCappedScrollViewReportsItsContentUpToTheCap)
{
    // The values lie below, at, just past and well past the vertical cap of 500. The same number
    // is used as the preferred width, where the cap is 350, so only 300 passes through unchanged
    // on that axis.
    for (float content : {300.0f, 500.0f, 501.0f, 800.0f})
    {
        SCOPED_TRACE(content);
        UI::RectTransform& view = Node("view", nullptr, 200, 200);
        UI::RectTransform& inner = Node("content", &view, 100, 100);
        Sizes(inner, 40, content, 20, content);
        auto* scroll = Add<App::CappedScrollRect>(view, App_CappedScrollRect);
        scroll->base.m_Content = Script(inner);
        scroll->maxSize = ZolvaEngine::Vector2{350, 500};
        // The layout inputs are calculated by hand, horizontal first as in a layout pass. No
        // rebuild runs, so the checks see only what the view reports.
        Call(App_CappedScrollRect, "CalculateLayoutInputHorizontal", scroll);
        Call(App_CappedScrollRect, "CalculateLayoutInputVertical", scroll);
        EXPECT_FLOAT_EQ(std::min(content, 500.0f), LayoutUtility_GetPreferredSize(Script(view), 1));
        EXPECT_FLOAT_EQ(std::min(content, 350.0f), LayoutUtility_GetPreferredSize(Script(view), 0));
        // The minimum comes from the content and is well below the cap.
        EXPECT_FLOAT_EQ(20, LayoutUtility_GetMinSize(Script(view), 1));
        EXPECT_FLOAT_EQ(0, LayoutUtility_GetFlexibleSize(Script(view), 1)) << "-1 says nothing";
    }
}

TEST_F(AppLayout, TheFittingScrollViewSizesItsContentAndPicksItsMovementOneFrameAfterEnabling)
{
    for (bool barShown : {false, true})
    {
        SCOPED_TRACE(barShown ? "scrollbar shown" : "scrollbar hidden");
        UI::RectTransform& view = Node("view", nullptr, 200, 200);
        UI::RectTransform& inner = Node("content", &view, 100, 400);
        Sizes(inner, -1, 150, -1, 250);
        UI::RectTransform& barRect = Node("bar", nullptr, 10, 200);
        auto* bar = Add<Scrollbar>(barRect, ZolvaEngine_UI_Scrollbar);
        barRect.GetGameObject()->SetActive(barShown);
        MonoBehaviour* native = nullptr;
        auto* scroll = Add<App::FittingScrollRect>(view, App_FittingScrollRect, &native);
        // Disabled straight after being added, so that the fields can be filled in before the
        // enabling that the test is about.
        native->SetEnabled(false);
        scroll->base.m_Content = Script(inner);
        scroll->base.m_VerticalScrollbar = bar;
        // Neither of the two expected outcomes, so the checks can tell "not chosen yet" from
        // either choice.
        scroll->base.m_MovementType = ScrollRectMovementType::Unrestricted;
        scroll->verticalFit = 2;
        scroll->adjustMovementOnEnable = true;
        native->SetEnabled(true);
        EXPECT_EQ(ScrollRectMovementType::Unrestricted, scroll->base.m_MovementType) << "not at once";
        // The choice is made by a delayed call that was queued at enabling; without this step the
        // movement type would stay as it was.
        NextFrame();
        // With the bar's object active the movement becomes elastic, otherwise clamped.
        EXPECT_EQ(barShown ? ScrollRectMovementType::Elastic : ScrollRectMovementType::Clamped, scroll->base.m_MovementType);
        // The bar's value moved the content to the top (the bar itself follows the content in
        // the view's late update).
        EXPECT_NEAR(1.0f, Invoke<float>(const_cast<kavrin::Method*>(FindMember(ZolvaEngine_UI_ScrollRect, "get_verticalNormalizedPosition", {})), scroll),
                    1e-4f);

        Rebuild(view);
        // Vertical fit 2 takes the content's preferred height, so 400 becomes 250. The content has
        // no fitter of its own; rebuilding the view is what resizes it.
        EXPECT_NEAR(250, inner.GetRect().height, 1e-3f);
        EXPECT_NEAR(100, inner.GetRect().width, 1e-3f) << "horizontal fit 0 leaves the width";
    }
}

TEST_F(AppLayout, AScrollShowsTheAutoHidingScrollbarOnlyWhenAskedTo)
{
    for (bool show : {false, true})
    {
        SCOPED_TRACE(show ? "shows" : "does not show");
        UI::RectTransform& view = Node("view", nullptr, 200, 200);
        UI::RectTransform& barRect = Node("bar", nullptr, 10, 200);
        auto* bar = Add<App::AutoHideScrollbar>(barRect, App_AutoHideScrollbar);
        // Infinity serves as a marker: showing the bar writes a time over it, so any other value
        // afterwards means that the bar was shown. It is set after the component has been added,
        // so enabling cannot replace it.
        bar->lastShownTime = std::numeric_limits<float>::infinity();
        // Inactive while the scroll view is put together, so that its scrollbar and the flag are
        // already set when it is enabled.
        view.GetGameObject()->SetActive(false);
        auto* scroll = Add<App::FittingScrollRect>(view, App_FittingScrollRect);
        scroll->base.m_VerticalScrollbar = &bar->base;
        scroll->showScrollbarOnScroll = show;
        view.GetGameObject()->SetActive(true);
        // Raises the value changed event directly, standing in for a scroll by the user.
        ZolvaEngine::Events::ZolvaEvent1_Invoke<ZolvaEngine::Vector2>(&scroll->base.m_OnValueChanged->base, ZolvaEngine::Vector2{0, 0.5f});
        EXPECT_EQ(show, bar->lastShownTime != std::numeric_limits<float>::infinity());
    }
}

// ---- the message router ----

TEST_F(AppLayout, TheRouterSendsTheCommandsMessageToTheNamedObject)
{
    // One receiver serves all the cases, so its name has to match the first part of the commands.
    UI::RectTransform& target = Node("RouterTarget");
    Add<Receiver>(target, AppLayoutComponentsTests_Receiver);
    struct Case
    {
        const char* command;
        std::vector<std::string> received;
        const char* logged;
    };
    // The command is split at "~" into object, method and text, and a further part is ignored. An
    // empty text and a missing one both arrive as an empty string but are logged differently.
    // Without a method, or without an object of that name, nothing is sent and the log says why.
    const Case cases[] = {
        {"RouterTarget~Receive~hello", {"hello"}, "MessageRouter: sending Receive(\"hello\") to \"RouterTarget\""},
        {"RouterTarget~Receive~hello~ignored", {"hello"}, "MessageRouter: sending Receive(\"hello\") to \"RouterTarget\""},
        {"RouterTarget~Receive~", {""}, "MessageRouter: sending Receive(\"\") to \"RouterTarget\""},
        {"RouterTarget~Receive", {""}, "MessageRouter: sending Receive to \"RouterTarget\""},
        {"RouterTarget", {}, "MessageRouter: no method given for \"RouterTarget\"; nothing is sent"},
        {"Nobody~Receive~x", {}, "MessageRouter: no active object named \"Nobody\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        g_Received.clear();
        // A new capture for each case, so the count of one covers this command alone.
        LogCapture log;
        App::MessageRouter_Route(kavrin_string_new(c.command));
        EXPECT_EQ(c.received, g_Received);
        EXPECT_EQ(1u, log.Count(LogExpectation().Message(c.logged)));
    }

    // An inactive object is not found.
    target.GetGameObject()->SetActive(false);
    g_Received.clear();
    LogCapture log;
    App::MessageRouter_Route(kavrin_string_new("RouterTarget~Receive~x"));
    EXPECT_TRUE(g_Received.empty());
    EXPECT_EQ(1u, log.Count(LogExpectation().Message("MessageRouter: no active object named \"RouterTarget\"")));
}
}
