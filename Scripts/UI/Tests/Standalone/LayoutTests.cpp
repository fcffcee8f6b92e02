// The widget library's automatic layout over real game objects, rect transforms and script
// components, in its own process: the size queries' priority rule, the row, column and grid
// groups' placements (read back as each child's distance from its parent's left and top edges
// through the engine's own rect geometry), the rebuilder's one job per root and pass order, the
// mark that a group makes during the layout pass landing one frame later, and the two fitters.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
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
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/Layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Drives the widget library's layout code through real engine objects and compares the results
// with sizes and positions worked out by hand. Four small script components are registered through
// class tables, so the layout code calls back into functions defined here, which return test
// values or log the call. The fixture starts the scripting runtime once per process; a test then
// builds objects, triggers a rebuild or a mark, and reads rect geometry, queued jobs or the call
// log. The job queue, the pools and the call log are shared by the whole process, so each test
// drains or clears them before it starts and checks the pool counts when it ends.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Scripting and the managers these tests use are started by the fixture's SetUpTestSuite
    // instead.
    options.runStaticInit = false;
    return options;
}

namespace LayoutTests
{
// The four component classes are registered under this name and the same name is passed to the
// scripting startup, so both uses must stay in step.
const char kAssembly[] = "LayoutTests.dll";

// A layout element with sizes set by the test (an image or a text stands in for it).
struct SizeSource
{
    // Must stay the first member: Add casts the script instance pointer straight to the struct, so
    // the engine's part of the object has to begin at offset 0. The other component structs follow
    // the same rule.
    ZolvaEngine::MonoBehaviour base;
    // A negative value or NaN means "says nothing" to the size queries, while exactly 0 counts as
    // an answer. Tests therefore write -1 into the sizes they want left out.
    float minWidth, preferredWidth, flexibleWidth, minHeight, preferredHeight, flexibleHeight;
    int32_t priority;
};

// An element and group that records the passes it is called in.
struct PassRecorder
{
    ZolvaEngine::MonoBehaviour base;
    // Goes into the log entry, so that "calc-h 3" names both the pass and the recorder that
    // received it.
    int32_t tag;
};

// A self controller without the layout element interface: it receives the two set calls but no
// calculation calls. It shares an object with a PassRecorder to show that controllers of their own
// rect run before the group that places the children.
struct SelfRecorder
{
    ZolvaEngine::MonoBehaviour base;
    int32_t tag;
};

// Lets a test put several ignorers with different answers on one object, which shows how their
// votes combine.
struct Ignorer
{
    ZolvaEngine::MonoBehaviour base;
    bool ignore;
};

// Entries are appended in call order, so comparing the whole vector checks the order as well as
// which calls were made. SetUp clears it; a test that looks at several rebuild stages must clear
// it between them.
std::vector<std::string> g_Passes;

// The getters return the raw field without clamping, so negative, NaN and zero values reach the
// layout code exactly as the test wrote them.
float SizeSource_minWidth(SizeSource* s) { return s->minWidth; }
float SizeSource_preferredWidth(SizeSource* s) { return s->preferredWidth; }
float SizeSource_flexibleWidth(SizeSource* s) { return s->flexibleWidth; }
float SizeSource_minHeight(SizeSource* s) { return s->minHeight; }
float SizeSource_preferredHeight(SizeSource* s) { return s->preferredHeight; }
float SizeSource_flexibleHeight(SizeSource* s) { return s->flexibleHeight; }
int32_t SizeSource_priority(SizeSource* s) { return s->priority; }
// Serves both calculation calls: the sizes are fixed fields, so there is nothing to compute before
// they are read.
void SizeSource_Nothing(SizeSource*) {}

void Record(PassRecorder* r, const char* what) { g_Passes.push_back(std::string(what) + " " + std::to_string(r->tag)); }
void PassRecorder_CalcH(PassRecorder* r) { Record(r, "calc-h"); }
void PassRecorder_CalcV(PassRecorder* r) { Record(r, "calc-v"); }
void PassRecorder_SetH(PassRecorder* r) { Record(r, "set-h"); }
void PassRecorder_SetV(PassRecorder* r) { Record(r, "set-v"); }
void SelfRecorder_SetH(SelfRecorder* r) { g_Passes.push_back("self-h " + std::to_string(r->tag)); }
void SelfRecorder_SetV(SelfRecorder* r) { g_Passes.push_back("self-v " + std::to_string(r->tag)); }
// Registered for all six size getters of PassRecorder. It logs nothing, so size queries made
// during a rebuild add no entries between the passes being checked.
float PassRecorder_Zero(PassRecorder*) { return 0; }
int32_t PassRecorder_Priority(PassRecorder*) { return 0; }

bool Ignorer_get(Ignorer* i) { return i->ignore; }
}

// The declaration string decides which interfaces the layout code sees on the component, and each
// method string ties one interface member to a C++ function. SizeSource names only the element
// interface, so it is asked for sizes but gets no set calls. One function may serve several
// members, as SizeSource_Nothing does here.
KAVRIN_BEGIN_CLASS(LayoutTests_SizeSource, LayoutTests::SizeSource, LayoutTests::kAssembly,
                   "public class LayoutTests.SizeSource : ZolvaEngine.MonoBehaviour, ZolvaEngine.UI.ILayoutElement")
    KAVRIN_FIELD(minWidth, "public")
    KAVRIN_FIELD(preferredWidth, "public")
    KAVRIN_FIELD(flexibleWidth, "public")
    KAVRIN_FIELD(minHeight, "public")
    KAVRIN_FIELD(preferredHeight, "public")
    KAVRIN_FIELD(flexibleHeight, "public")
    KAVRIN_FIELD(priority, "public")
    KAVRIN_METHOD(LayoutTests::SizeSource_Nothing, "public virtual CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(LayoutTests::SizeSource_Nothing, "public virtual CalculateLayoutInputVertical()")
    KAVRIN_METHOD(LayoutTests::SizeSource_minWidth, "public virtual get_minWidth()")
    KAVRIN_METHOD(LayoutTests::SizeSource_preferredWidth, "public virtual get_preferredWidth()")
    KAVRIN_METHOD(LayoutTests::SizeSource_flexibleWidth, "public virtual get_flexibleWidth()")
    KAVRIN_METHOD(LayoutTests::SizeSource_minHeight, "public virtual get_minHeight()")
    KAVRIN_METHOD(LayoutTests::SizeSource_preferredHeight, "public virtual get_preferredHeight()")
    KAVRIN_METHOD(LayoutTests::SizeSource_flexibleHeight, "public virtual get_flexibleHeight()")
    KAVRIN_METHOD(LayoutTests::SizeSource_priority, "public virtual get_layoutPriority()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(LayoutTests_PassRecorder, LayoutTests::PassRecorder, LayoutTests::kAssembly,
                   "public class LayoutTests.PassRecorder : ZolvaEngine.MonoBehaviour, ZolvaEngine.UI.ILayoutElement, "
                   "ZolvaEngine.UI.ILayoutController, ZolvaEngine.UI.ILayoutGroup")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_METHOD(LayoutTests::PassRecorder_CalcH, "public virtual CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(LayoutTests::PassRecorder_CalcV, "public virtual CalculateLayoutInputVertical()")
    KAVRIN_METHOD(LayoutTests::PassRecorder_SetH, "public virtual SetLayoutHorizontal()")
    KAVRIN_METHOD(LayoutTests::PassRecorder_SetV, "public virtual SetLayoutVertical()")
    KAVRIN_METHOD(LayoutTests::PassRecorder_Zero, "public virtual get_minWidth()")
    KAVRIN_METHOD(LayoutTests::PassRecorder_Zero, "public virtual get_preferredWidth()")
    KAVRIN_METHOD(LayoutTests::PassRecorder_Zero, "public virtual get_flexibleWidth()")
    KAVRIN_METHOD(LayoutTests::PassRecorder_Zero, "public virtual get_minHeight()")
    KAVRIN_METHOD(LayoutTests::PassRecorder_Zero, "public virtual get_preferredHeight()")
    KAVRIN_METHOD(LayoutTests::PassRecorder_Zero, "public virtual get_flexibleHeight()")
    KAVRIN_METHOD(LayoutTests::PassRecorder_Priority, "public virtual get_layoutPriority()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(LayoutTests_SelfRecorder, LayoutTests::SelfRecorder, LayoutTests::kAssembly,
                   "public class LayoutTests.SelfRecorder : ZolvaEngine.MonoBehaviour, ZolvaEngine.UI.ILayoutController, "
                   "ZolvaEngine.UI.ILayoutSelfController")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_METHOD(LayoutTests::SelfRecorder_SetH, "public virtual SetLayoutHorizontal()")
    KAVRIN_METHOD(LayoutTests::SelfRecorder_SetV, "public virtual SetLayoutVertical()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(LayoutTests_Ignorer, LayoutTests::Ignorer, LayoutTests::kAssembly,
                   "public class LayoutTests.Ignorer : ZolvaEngine.MonoBehaviour, ZolvaEngine.UI.ILayoutIgnorer")
    KAVRIN_FIELD(ignore, "public")
    KAVRIN_METHOD(LayoutTests::Ignorer_get, "public virtual get_ignoreLayout()")
KAVRIN_END_CLASS()

namespace LayoutTests
{
using namespace ZolvaEngine::UI;
using scripttest::FindMember;
using scripttest::Invoke;
using ScriptRect = ZolvaEngine::RectTransform;

// Comparisons such as less, greater and equal with NaN are false, so a NaN result has to be tested
// with std::isnan; a near or equal check against it would fail.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Where a child sits: distances of its left and top sides from its parent's left and top edges,
// and its size, all from the engine's rect geometry.
struct Placement
{
    // Top grows downwards from the parent's upper edge, although the engine's local y grows
    // upwards, so expected values read like rows on a page.
    float left, top, width, height;
};

// Shared base of the row and grid fixtures. It owns the game objects a test creates and verifies
// at the end that the test returned its pooled jobs and component lists.
class Layout : public testing::Test
{
protected:
    // GoogleTest calls this once per test suite, and RowLayout and GridLayout inherit it, so it
    // runs several times in one process.
    static void SetUpTestSuite()
    {
        // The static flag limits runtime startup and manager creation to the first call; the later
        // suites reuse what that call made.
        static bool started = false;
        if (!started)
        {
            started = true;
            StartScriptingWithObjectLayerForTests(kAssembly);
            // The tag manager and the job system are made only if startup has not already provided
            // them. The time and delayed-call managers below are set unconditionally; the test of
            // delayed marks advances both by hand.
            if (!GetTagManager())
                SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
            if (!IsJobSystemCreated())
                CreateJobSystem();
            SetManagerInContext(ManagerContext::kTimeManager, CreateObjectFromCode<TimeManager>());
            SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        }
        // Sits outside the guard, so every suite that inherits this setup stops if the scripting
        // runtime reported startup errors, not just the first one.
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        g_Passes.clear();
        // Must come before the pool count is read. A job still queued would be part of the
        // baseline, and its later release would leave TearDown with a lower count than the one
        // recorded here.
        DrainQueue();
        m_PoolActiveAtStart = ObjectPool_get_countActive(LayoutRebuilder_Pool());
    }

    void TearDown() override
    {
        // Gives the queued jobs back while the rects they point to still exist.
        DrainQueue();
        // Newest first, so children go before the parents they were created under. The lookup by
        // instance ID skips objects that are already gone, for instance destroyed along with a
        // parent.
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Created.clear();
        // A group marks its rect when it is disabled, so taking objects down can queue new jobs;
        // these have to be completed before the pool counts are compared.
        DrainQueue();
        // Groups' paddings hold native records their finalizers free: collect now, not at exit.
        kavrin_gc_collect(0);
        // Finalizers are run explicitly right after the collection, so the padding records are
        // released while the engine is still up.
        kavrin_gc_run_finalizers();
        // Clears the flag for the next test whatever this one left behind. If it stayed on, later
        // group marks would be put off by a frame instead of being queued at once.
        CanvasUpdateRegistry_get_instance()->m_PerformingLayoutUpdate = false;
        // Compared with the count at the start and not with 0, because this test answers only for
        // the jobs it took itself. The list pool below is held to 0, since no list may stay
        // borrowed between tests.
        EXPECT_EQ(m_PoolActiveAtStart, ObjectPool_get_countActive(LayoutRebuilder_Pool())) << "every job goes back to its pool";
        EXPECT_EQ(0, ObjectPool_get_countActive(ListPool_Pool())) << "every borrowed component list is given back";
    }

    // Completes and removes every queued job (as the registry's pass does), so that counts start at 0.
    static void DrainQueue()
    {
        IndexedSet* queue = CanvasUpdateRegistry_get_instance()->m_LayoutRebuildQueue;
        // Completing a job is what returns it to the pool. Clearing the set without this loop
        // would leave the jobs counted as active and fail the check in TearDown.
        for (int32_t i = 0; i < IndexedSet_get_Count(queue); ++i)
            ICanvasElement_LayoutComplete(IndexedSet_get_Item(queue, i));
        // The items stay in the set while the loop above walks it by index, and are dropped
        // together here.
        IndexedSet_Clear(queue);
    }

    // Returns the queued layout jobs in queue order. The pointers are borrowed: after DrainQueue a
    // job is back in the pool and may be initialized for another root, so tests read them before
    // draining.
    static std::vector<LayoutRebuilder*> QueuedJobs()
    {
        std::vector<LayoutRebuilder*> jobs;
        IndexedSet* queue = CanvasUpdateRegistry_get_instance()->m_LayoutRebuildQueue;
        for (int32_t i = 0; i < IndexedSet_get_Count(queue); ++i)
        {
            kavrin::Object* item = IndexedSet_get_Item(queue, i);
            // The queue holds canvas elements in general, so the class is compared before the
            // cast; anything that is not a layout job is left out of the count.
            if (kavrin_object_get_class(item) == ZolvaEngine_UI_LayoutRebuilder)
                jobs.push_back(reinterpret_cast<LayoutRebuilder*>(item));
        }
        return jobs;
    }

    // Creates a game object with a rect transform, notes it for TearDown and gives it a size. A
    // parent must exist before its children, which is also what makes the reverse order of
    // destruction work.
    UI::RectTransform& Node(const char* name, UI::RectTransform* parent = nullptr, float width = 100, float height = 100)
    {
        GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
        m_Created.push_back(go->GetInstanceID());
        UI::RectTransform& rect = *go->QueryComponent<UI::RectTransform>();
        // False keeps the local values instead of preserving the world position, so the new child
        // starts from the same local state under any parent.
        if (parent != nullptr)
            rect.SetParent(parent, false);
        // The size delta equals the size only while the two anchors coincide. A test that spreads
        // the anchors, as the content size fitter one does, has to work out the difference from
        // the anchored span.
        rect.SetSizeDelta(Vector2f(width, height));
        return rect;
    }

    // Attaches a script component of the given class and returns its script instance viewed as T.
    // T must be the struct registered for klass, as the cast is unchecked. The optional native
    // pointer is for tests that enable or disable the component or look at its coroutines.
    template <class T>
    static T* Add(Transform& transform, kavrin::Class* klass, MonoBehaviour** native = nullptr)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        // The class has to be set before the component is attached, since it decides which script
        // instance GetInstance returns below.
        behaviour->SetScriptFromClass(klass);
        transform.GetGameObject()->AddComponentInternal(behaviour);
        if (native != nullptr)
            *native = behaviour;
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    static SizeSource* AddSizes(Transform& t, float minW, float prefW, float flexW, int32_t priority = 0)
    {
        auto* s = Add<SizeSource>(t, LayoutTests_SizeSource);
        s->minWidth = minW;
        s->preferredWidth = prefW;
        s->flexibleWidth = flexW;
        // The heights are left at -1 so that the element answers for widths alone and has no say
        // on the vertical axis.
        s->minHeight = s->preferredHeight = s->flexibleHeight = -1;
        s->priority = priority;
        return s;
    }

    // Writes the fields directly rather than through the property setters, so giving these values
    // requests no rebuild. The flexible width keeps its default; callers that need one set it on
    // the returned element.
    static LayoutElement* AddElement(Transform& t, float minW, float prefW, float minH = -1, float prefH = -1, float flexH = -1)
    {
        auto* e = Add<LayoutElement>(t, ZolvaEngine_UI_LayoutElement);
        e->m_MinWidth = minW;
        e->m_PreferredWidth = prefW;
        e->m_MinHeight = minH;
        e->m_PreferredHeight = prefH;
        e->m_FlexibleHeight = flexH;
        return e;
    }

    // Gives the script-side object of a native rect. Tests compare these pointers with a job's
    // m_ToRebuild to see which root was chosen.
    static ScriptRect* Script(UI::RectTransform& rect) { return reinterpret_cast<ScriptRect*>(ScriptingWrapperFor(&rect)); }

    // Lays the tree out at once, without going through the queue, although it still borrows a job
    // from the pool while it runs.
    static void Rebuild(UI::RectTransform& root) { LayoutRebuilder_ForceRebuildLayoutImmediate(Script(root)); }

    static Placement PlacementOf(UI::RectTransform& child)
    {
        // The cast is unchecked, so the child must have a parent and that parent must be a rect
        // transform.
        auto* parent = static_cast<UI::RectTransform*>(child.GetParent());
        const RectTransformRect c = child.GetRect();
        const RectTransformRect p = parent->GetRect();
        const Vector3f local = child.GetLocalPosition();
        // GetRect is relative to each rect's own pivot, and the local position joins the two
        // pivots. Example with centred pivots: a 200 x 100 parent has x = -100, y = -50; a 50 x 90
        // child at local (-27, 0) has x = -25, y = -45. Left is -27 - 25 + 100 = 48, and top is 50
        // - (0 - 45 + 90) = 5.
        return {local.x + c.x - p.x, (p.y + p.height) - (local.y + c.y + c.height), c.width, c.height};
    }

    // Works with a tolerance, because the edges come out of several float additions and need not
    // match to the last bit.
    static void ExpectPlacement(UI::RectTransform& child, Placement expected)
    {
        const Placement p = PlacementOf(child);
        EXPECT_NEAR(expected.left, p.left, 1e-3f);
        EXPECT_NEAR(expected.top, p.top, 1e-3f);
        EXPECT_NEAR(expected.width, p.width, 1e-3f);
        EXPECT_NEAR(expected.height, p.height, 1e-3f);
    }

    static ZolvaEngine::RectOffset* Padding(int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), "ZolvaEngine", "RectOffset");
        kavrin::Object* offset = kavrin_object_new(klass);
        // Creating the object does not fill it; the constructor is found by its parameter names
        // and run separately. Note the order: left, right, top, bottom.
        Invoke<void>(FindMember(klass, ".ctor", {"left", "right", "top", "bottom"}), offset, left, right, top, bottom);
        return reinterpret_cast<ZolvaEngine::RectOffset*>(offset);
    }

    // Goes through the script property setter, unlike a plain field write, so the setter's own
    // change test, clamping and marking take part. T must be the setter's exact value type, and
    // klass the class that declares the property, for example the shared row and column base for
    // set_spacing.
    template <class T>
    static void Set(kavrin::Class* klass, const char* property, void* target, T value)
    {
        Invoke<void>(FindMember(klass, property, {"value"}), target, value);
    }

    static float Query(const char* name, UI::RectTransform& rect)
    {
        // The queries are static methods, hence the null target. Calling by method name goes
        // through the runtime's method table, the route script code would take.
        return Invoke<float>(FindMember(ZolvaEngine_UI_LayoutUtility, name, {"rect"}), nullptr, Script(rect));
    }

    // Instance IDs rather than pointers, since an object may already be destroyed when TearDown
    // reaches it.
    std::vector<InstanceID> m_Created;
    // Number of jobs in use when the test began. A test that resets the pool must also reset this
    // value.
    int32_t m_PoolActiveAtStart = 0;
};

// ---- size queries ----

TEST_F(Layout, TheHighestPriorityWithAValueWinsAndAmongEqualsTheLargest)
{
    struct Element
    {
        float minWidth, preferredWidth;
        int32_t priority;
        // Applied after the sizes are written, so a disabled element still holds a real value that
        // the query has to ignore.
        bool enabled;
    };
    struct Case
    {
        const char* what;
        std::vector<Element> elements;
        float minWidth, preferredWidth;
        int winner;  // index of the element giving the preferred width, -1 for the default
    };
    // Example for the third row: the element at priority 1 reports -1 and drops out, so the 200 at
    // priority 0 wins although its priority is lower. The two rows of equal priorities differ only
    // in component order, which shows that the larger value wins wherever it stands.
    const Case cases[] = {
        {"no element", {}, 0, 0, -1},
        {"priority 1 beats a wider priority 0", {{-1, 200, 0, true}, {-1, 120, 1, true}}, 0, 120, 1},
        {"a negative value at priority 1 says nothing", {{-1, 200, 0, true}, {-1, -1, 1, true}}, 0, 200, 0},
        {"equal priorities: the larger", {{-1, 80, 1, true}, {-1, 100, 1, true}}, 0, 100, 1},
        {"equal priorities, the larger first", {{-1, 100, 1, true}, {-1, 80, 1, true}}, 0, 100, 0},
        {"the minimum raises the preferred width", {{50, 30, 1, true}}, 50, 50, 0},
        {"a disabled element takes no part", {{-1, 300, 5, false}, {-1, 40, 0, true}}, 0, 40, 1},
        {"a value of exactly 0 counts", {{-1, 70, 0, true}, {-1, 0, 1, true}}, 0, 0, 1},
        {"just below 0 says nothing", {{-1, 70, 0, true}, {-1, -0.001f, 1, true}}, 0, 70, 0},
        {"NaN says nothing", {{-1, 70, 0, true}, {-1, kNaN, 1, true}}, 0, 70, 0},
        {"the smallest priority still takes part", {{-1, 10, INT_MIN, true}}, 0, 10, 0},
    };
    // The delegate wraps the library's own selector for preferred widths, so the overload called
    // below compares the same property that GetPreferredWidth reads.
    kavrin::Method* select = kavrin_class_get_method_from_name(ZolvaEngine_UI_LayoutUtility, "SelectPreferredWidth", 1);
    auto* selector = reinterpret_cast<LayoutPropertySelector*>(kavrin_delegate_new(Func_UILayoutElement_Float, nullptr, select));
    // Keeps the delegate alive and reachable while the loop creates components; it is used again
    // in each round.
    const uint32_t selectorHandle = kavrin_gchandle_new(&selector->base.header, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UI::RectTransform& rect = Node("element");
        std::vector<SizeSource*> sources;
        for (const Element& e : c.elements)
        {
            MonoBehaviour* native = nullptr;
            auto* s = Add<SizeSource>(rect, LayoutTests_SizeSource, &native);
            s->minWidth = e.minWidth;
            s->preferredWidth = e.preferredWidth;
            s->flexibleWidth = s->minHeight = s->preferredHeight = s->flexibleHeight = -1;
            s->priority = e.priority;
            native->SetEnabled(e.enabled);
            // Kept parallel to c.elements, so that the winner index selects both the input and the
            // component expected as the source.
            sources.push_back(s);
        }
        // Where the elements give -1 for the minimum, the expected result is the query's default
        // of 0, not -1.
        EXPECT_FLOAT_EQ(c.minWidth, Query("GetMinWidth", rect));
        EXPECT_FLOAT_EQ(c.preferredWidth, Query("GetPreferredWidth", rect));
        EXPECT_FLOAT_EQ(0, Query("GetFlexibleHeight", rect)) << "no element gives a flexible height";

        // The winner of the preferred property itself, through the overload with the source.
        ILayoutElement* source = nullptr;
        // The 0 is the default value to return when no element answers; the source comes back
        // through the last argument.
        LayoutUtility_GetLayoutProperty(Script(rect), selector, 0, source);
        // The index test comes first, because with no winner there is no element to look at. The
        // second condition skips the row where the minimum of 50 exceeds the preferred 30: there
        // the reported preferred width comes from the minimum, so the source of the preferred
        // property is not checked.
        if (c.winner < 0 || c.elements[c.winner].preferredWidth < c.elements[c.winner].minWidth)
            continue;
        EXPECT_EQ(reinterpret_cast<ILayoutElement*>(sources[c.winner]), source);
    }
    kavrin_gchandle_free(selectorHandle);
    EXPECT_FLOAT_EQ(0, LayoutUtility_GetMinWidth(nullptr)) << "no rect gives 0";
}

TEST_F(Layout, AnyAxisOtherThanZeroIsVertical)
{
    UI::RectTransform& rect = Node("element");
    // Five different numbers, so a result shows at once which property and which axis were read:
    // 10 and 20 are widths; 30, 40 and 5 are heights.
    AddElement(rect, 10, 20, 30, 40, 5);
    const kavrin::Method* bySize = FindMember(ZolvaEngine_UI_LayoutUtility, "GetPreferredSize", {"rect", "axis"});
    // The axis is not checked for range: 2, -1 and INT_MAX all give the preferred height of 40,
    // and 0 alone gives the width of 20.
    for (int32_t axis : {1, 2, -1, INT_MAX})
        EXPECT_FLOAT_EQ(40, Invoke<float>(const_cast<kavrin::Method*>(bySize), nullptr, Script(rect), axis)) << axis;
    EXPECT_FLOAT_EQ(20, Invoke<float>(const_cast<kavrin::Method*>(bySize), nullptr, Script(rect), 0));
    EXPECT_FLOAT_EQ(5, LayoutUtility_GetFlexibleSize(Script(rect), 1));
    EXPECT_FLOAT_EQ(30, LayoutUtility_GetMinSize(Script(rect), 7));
}

// ---- rows and columns ----

struct RowScene
{
    UI::RectTransform* group;
    HorizontalLayoutGroup* layout;
    UI::RectTransform* a;
    UI::RectTransform* b;
};

// Supplies one standard row whose totals are easy to follow: the minimum is 20 + 20 + 4 + 20 = 64
// and the preferred 50 + 50 + 4 + 20 = 124, that is two children, one gap and the left and right
// padding.
class RowLayout : public Layout
{
protected:
    // Padding (10, 10, 5, 5), spacing 4, two controlled children of min 20 and preferred 50 wide.
    RowScene Row(float width, bool expandWidth, int32_t alignment, float flexibleA = -1, float flexibleB = -1)
    {
        RowScene scene{};
        scene.group = &Node("row", nullptr, width, 100);
        scene.layout = Add<HorizontalLayoutGroup>(*scene.group, ZolvaEngine_UI_HorizontalLayoutGroup);
        // Each script class holds its parent class as its first member, so base.base steps from
        // the row through the shared row and column class to the general group.
        LayoutGroup* base = &scene.layout->base.base;
        base->m_Padding = Padding(10, 10, 5, 5);
        base->m_ChildAlignment = static_cast<ZolvaEngine::TextAnchor>(alignment);
        scene.layout->base.m_Spacing = 4;
        // The height settings are left at their defaults, under which both children fill the 90
        // that remains between the top and bottom padding of a 100-high row.
        scene.layout->base.m_ChildForceExpandWidth = expandWidth;
        scene.a = &Node("a", scene.group);
        scene.b = &Node("b", scene.group);
        // With the default of -1 the child claims no share of the surplus; a positive number is
        // its weight when the surplus is divided.
        AddElement(*scene.a, 20, 50)->m_FlexibleWidth = flexibleA;
        AddElement(*scene.b, 20, 50)->m_FlexibleWidth = flexibleB;
        return scene;
    }
};

TEST_F(RowLayout, SpaceGoesFromMinimumTowardsPreferredThenToFlexibility)
{
    struct Case
    {
        const char* what;
        float width;
        bool expand;
        int32_t alignment;
        Placement a, b;
    };
    // At 94 the row is (94 - 64) / (124 - 64) = 0.5 of the way, so a child gets 20 + 30 * 0.5 = 35
    // and the second starts at 10 + 35 + 4 = 49. At 200 there are 76 to spare: centred, the first
    // starts at 10 + 38 = 48; right-aligned, at 10 + 76 = 86. Force-expanded, each child takes 38
    // more and is 88 wide.
    const Case cases[] = {
        {"94 wide: half way from minimum to preferred", 94, false, 0, {10, 5, 35, 90}, {49, 5, 35, 90}},
        {"at the minimum total", 64, false, 0, {10, 5, 20, 90}, {34, 5, 20, 90}},
        {"below the minimum total: minimum sizes", 40, false, 0, {10, 5, 20, 90}, {34, 5, 20, 90}},
        {"at the preferred total", 124, false, 0, {10, 5, 50, 90}, {64, 5, 50, 90}},
        {"200 wide, upper centre: aligned, nothing stretches", 200, false, 1, {48, 5, 50, 90}, {102, 5, 50, 90}},
        {"200 wide, upper right", 200, false, 2, {86, 5, 50, 90}, {140, 5, 50, 90}},
        {"force-expanded: the surplus is shared, alignment has no effect", 200, true, 1, {10, 5, 88, 90}, {102, 5, 88, 90}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RowScene scene = Row(c.width, c.expand, c.alignment);
        Rebuild(*scene.group);
        LayoutGroup* base = &scene.layout->base.base;
        // The totals come from the children, the spacing and the padding, not from the group's own
        // width, so the same 64 and 124 are expected in all rows of the table.
        EXPECT_FLOAT_EQ(64, LayoutGroup_GetTotalMinSize(base, 0));
        EXPECT_FLOAT_EQ(124, LayoutGroup_GetTotalPreferredSize(base, 0));
        // Force-expand counts each of the two children as at least 1, which gives 2. Without it
        // their -1 adds nothing, and the total is 0 rather than negative.
        EXPECT_FLOAT_EQ(c.expand ? 2 : 0, LayoutGroup_GetTotalFlexibleSize(base, 0));
        ExpectPlacement(*scene.a, c.a);
        ExpectPlacement(*scene.b, c.b);
    }
}

// Force-expand raises a child's flexibility to at least 1 and keeps a larger one: 3 and 0.5
// become 3 and 1, so the surplus of 76 goes out in quarters.
TEST_F(RowLayout, ForceExpandGivesEveryChildAtLeastOneFlexibilityAndKeepsMore)
{
    struct Case
    {
        float flexibleA, flexibleB;
        bool expand;
        float totalFlexible, widthA, widthB;
    };
    // In the first row the weights are 3 and 1, so 76 splits into 57 and 19. Without force-expand
    // 0.5 stays as it is and the shares are 3/3.5 and 0.5/3.5. In the last row the 0 is raised to
    // 1, so both children get 38.
    const Case cases[] = {
        {3, 0.5f, true, 4, 50 + 57, 50 + 19},
        {3, 0.5f, false, 3.5f, 50 + 76 * 3 / 3.5f, 50 + 76 * 0.5f / 3.5f},
        {1, 0, true, 2, 88, 88},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.flexibleA) + " " + std::to_string(c.flexibleB) + " " + std::to_string(c.expand));
        RowScene scene = Row(200, c.expand, 0, c.flexibleA, c.flexibleB);
        Rebuild(*scene.group);
        EXPECT_FLOAT_EQ(c.totalFlexible, LayoutGroup_GetTotalFlexibleSize(&scene.layout->base.base, 0));
        EXPECT_NEAR(c.widthA, PlacementOf(*scene.a).width, 1e-3f);
        EXPECT_NEAR(c.widthB, PlacementOf(*scene.b).width, 1e-3f);
        // The second child must start where the first one ends plus the gap, which catches a width
        // that was assigned but not carried over into the position.
        EXPECT_NEAR(10 + c.widthA + 4, PlacementOf(*scene.b).left, 1e-3f);
    }
}

TEST_F(RowLayout, AcrossTheRowFlexibleChildrenFillAndOthersAreClampedAndAligned)
{
    RowScene scene = Row(200, false, 4);  // middle centre
    // Turned off so that the children's own flexible heights decide; otherwise both would count as
    // flexible and fill the row.
    scene.layout->base.m_ChildForceExpandHeight = false;
    // A second element on the same child. Its -1 widths say nothing, so the widths from Row still
    // hold, and it alone supplies the heights.
    AddElement(*scene.a, -1, -1, -1, 30, 1);
    AddElement(*scene.b, -1, -1, -1, 30, -1);
    Rebuild(*scene.group);
    // Inner height 90: the flexible child fills it beyond its preferred 30.
    EXPECT_NEAR(90, PlacementOf(*scene.a).height, 1e-3f);
    EXPECT_NEAR(5, PlacementOf(*scene.a).top, 1e-3f);
    // The other keeps its preferred 30, centred: 5 + (100 - 40) * 0.5.
    EXPECT_NEAR(30, PlacementOf(*scene.b).height, 1e-3f);
    // The second child has no flexible height, so it is held at its preferred 30; the 40 in the
    // formula is that 30 plus the vertical padding of 10.
    EXPECT_NEAR(35, PlacementOf(*scene.b).top, 1e-3f);
    LayoutGroup* base = &scene.layout->base.base;
    EXPECT_FLOAT_EQ(40, LayoutGroup_GetTotalPreferredSize(base, 1)) << "the tallest child plus the padding";
    EXPECT_FLOAT_EQ(1, LayoutGroup_GetTotalFlexibleSize(base, 1)) << "the largest flexibility across";
}

TEST_F(RowLayout, InactiveAndIgnoredChildrenTakeNoPart)
{
    // 94 is the width at which the two regular children sit half way between minimum and
    // preferred.
    RowScene scene = Row(94, false, 0);
    UI::RectTransform& inactive = Node("inactive", scene.group);
    AddElement(inactive, 20, 50);
    inactive.GetGameObject()->SetActive(false);
    UI::RectTransform& ignored = Node("ignored", scene.group);
    AddElement(ignored, 20, 50)->m_IgnoreLayout = true;
    UI::RectTransform& keptByOne = Node("kept by one ignorer", scene.group);
    // Zero minimum and preferred width: the child adds nothing to the sums but its gap, which
    // makes it easy to see whether the row counted it.
    AddSizes(keptByOne, 0, 0, -1);
    Add<Ignorer>(keptByOne, LayoutTests_Ignorer)->ignore = true;
    MonoBehaviour* disabledNative = nullptr;
    Add<Ignorer>(keptByOne, LayoutTests_Ignorer, &disabledNative)->ignore = false;
    // Even switched off, this ignorer's "do not ignore" is enough to keep the child, although the
    // enabled one beside it asks for the child to be ignored.
    disabledNative->SetEnabled(false);
    // Taken before the rebuild, so the check at the end compares the ignored child with its own
    // earlier state and not with a computed one.
    const Placement before = PlacementOf(ignored);

    Rebuild(*scene.group);
    LayoutGroup* base = &scene.layout->base.base;
    ASSERT_EQ(3, kavrin::list_detail::GetCount(base->m_RectChildren)) << "a disabled ignorer that does not ignore keeps its child";
    // The list follows the order of the children in the hierarchy, so the kept child comes third,
    // after a and b, with the inactive and the ignored ones left out between them.
    EXPECT_EQ(Script(keptByOne), kavrin::list_detail::GetItem(base->m_RectChildren, 2));
    // One more child of width 0 still costs one more gap: 20 + 20 + 0 + 2 * 4 + 20 = 68.
    EXPECT_FLOAT_EQ(64 + 4, LayoutGroup_GetTotalMinSize(base, 0));
    const Placement after = PlacementOf(ignored);
    EXPECT_FLOAT_EQ(before.left, after.left) << "an ignored child is not placed";
    EXPECT_FLOAT_EQ(before.width, after.width);
}

TEST_F(RowLayout, UncontrolledChildrenKeepTheirWidthsAndAreAlignedInTheirSlots)
{
    RowScene scene = Row(200, true, 1);
    // Without width control the row moves its children but leaves their widths alone, and each
    // child's current width stands in for both its minimum and its preferred size.
    scene.layout->base.m_ChildControlWidth = false;
    scene.a->SetSizeDelta(Vector2f(30, 100));
    scene.b->SetSizeDelta(Vector2f(30, 100));
    Rebuild(*scene.group);
    // Min = preferred = 30 each: total 84; the force-expanded slots are 30 + 116 / 2 = 88 wide.
    ExpectPlacement(*scene.a, {10 + 29, 5, 30, 90});
    // A child 30 wide in a slot of 88 leaves 58, and the centre alignment puts half of it, 29, in
    // front. The second slot starts at 10 + 88 + 4 = 102.
    ExpectPlacement(*scene.b, {102 + 29, 5, 30, 90});
}

TEST_F(Layout, AColumnStacksItsChildrenFromTheTop)
{
    UI::RectTransform& group = Node("column", nullptr, 120, 300);
    auto* column = Add<VerticalLayoutGroup>(group, ZolvaEngine_UI_VerticalLayoutGroup);
    column->base.m_Spacing = 10;
    // Without this the 160 left over in a 300-high column would be shared out and the children
    // would no longer be 40 high.
    column->base.m_ChildForceExpandHeight = false;
    std::vector<UI::RectTransform*> children;
    for (int i = 0; i < 3; ++i)
    {
        children.push_back(&Node("cell", &group));
        AddElement(*children.back(), -1, -1, 10, 40);
    }
    Rebuild(group);
    // Each child takes 40 plus a gap of 10, so the tops are 0, 50 and 100. The full width of 120
    // comes from the column's default width settings, as the elements give no width.
    for (int i = 0; i < 3; ++i)
        ExpectPlacement(*children[i], {0, 50.0f * static_cast<float>(i), 120, 40});
    // Three children and two gaps: 3 * 40 + 2 * 10 = 140 preferred, and below 3 * 10 + 2 * 10 = 50
    // minimum.
    EXPECT_FLOAT_EQ(140, LayoutGroup_GetTotalPreferredSize(&column->base.base, 1));
    EXPECT_FLOAT_EQ(50, LayoutGroup_GetTotalMinSize(&column->base.base, 1));
}

TEST_F(Layout, AGroupWithoutChildrenReportsItsPadding)
{
    UI::RectTransform& group = Node("empty", nullptr, 50, 50);
    auto* row = Add<HorizontalLayoutGroup>(group, ZolvaEngine_UI_HorizontalLayoutGroup);
    row->base.base.m_Padding = Padding(3, 4, 5, 6);
    row->base.m_Spacing = 9;
    Rebuild(group);
    LayoutGroup* base = &row->base.base;
    // The gap after the last child is taken off only when there are children. Taking it off here
    // too would give 3 + 4 - 9 = -2 instead of 7.
    EXPECT_FLOAT_EQ(7, LayoutGroup_GetTotalMinSize(base, 0)) << "no spacing is taken away without children";
    EXPECT_FLOAT_EQ(7, LayoutGroup_GetTotalPreferredSize(base, 0));
    EXPECT_FLOAT_EQ(0, LayoutGroup_GetTotalFlexibleSize(base, 0));
    EXPECT_FLOAT_EQ(11, LayoutGroup_GetTotalMinSize(base, 1));
}

TEST_F(Layout, BadSizesSpacingsAndPaddingLayOutWithoutFailing)
{
    struct Case
    {
        const char* what;
        float width, spacing;
        bool nullPadding;
        float expectedSecondLeft;  // NaN: not a number expected
    };
    // At no or negative width the children keep their minimum, so the second starts at 10 + 20 + 4
    // = 34. With a spacing of -10 the preferred total is 110, the 90 left over makes each child 95
    // wide, and the second starts at 10 + 95 - 10 = 95. Without padding or spacing, two halves of
    // 200 put it at 100.
    const Case cases[] = {
        {"zero-wide group: minimum sizes", 0, 4, false, 34},
        {"negative-wide group: minimum sizes", -50, 4, false, 34},
        {"negative spacing", 200, -10, false, 95},
        {"no padding record", 200, 0, true, 100},
        {"not-a-number spacing", 200, kNaN, false, kNaN},
        {"not-a-number width", kNaN, 4, false, kNaN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UI::RectTransform& group = Node("row", nullptr, c.width, 50);
        auto* row = Add<HorizontalLayoutGroup>(group, ZolvaEngine_UI_HorizontalLayoutGroup);
        row->base.m_Spacing = c.spacing;
        // A null padding is treated as no padding: the expected 100 has no left inset in it.
        row->base.base.m_Padding = c.nullPadding ? nullptr : Padding(10, 10, 0, 0);
        UI::RectTransform& a = Node("a", &group);
        UI::RectTransform& b = Node("b", &group);
        AddElement(a, 20, 50);
        AddElement(b, 20, 50);
        // RaisedBy reports the type of a script exception raised by the call, and an empty type
        // means that none was raised.
        EXPECT_EQ("", scripttest::RaisedBy([&] { Rebuild(group); }).type);
        const float left = PlacementOf(b).left;
        if (std::isnan(c.expectedSecondLeft))
            EXPECT_TRUE(std::isnan(left)) << left;
        else
            EXPECT_NEAR(c.expectedSecondLeft, left, 1e-3f);
    }
}

TEST_F(Layout, AGroupWithoutARectTransformLaysOutNothing)
{
    // A plain transform has no rect to measure or place children in, so the group on it has to do
    // nothing instead of failing.
    GameObject* plain = CreateGameObject("plain", "Transform", nullptr);
    m_Created.push_back(plain->GetInstanceID());
    Transform& transform = *plain->QueryComponent<Transform>();
    UI::RectTransform& child = Node("child", nullptr, 30, 40);
    child.SetParent(&transform, false);
    // Covers both families of groups, the row and the grid, since each has its own calculation and
    // placement code.
    for (kavrin::Class* klass : {static_cast<kavrin::Class*>(ZolvaEngine_UI_HorizontalLayoutGroup), static_cast<kavrin::Class*>(ZolvaEngine_UI_GridLayoutGroup)})
    {
        auto* group = Add<kavrin::Object>(transform, klass);
        EXPECT_EQ("", scripttest::RaisedBy([&] {
                      // The four calls follow the rebuilder's order, widths calculated and set
                      // before heights, so the groups run as they would in a real pass.
                      ILayoutElement_CalculateLayoutInputHorizontal(group);
                      ILayoutController_SetLayoutHorizontal(group);
                      ILayoutElement_CalculateLayoutInputVertical(group);
                      ILayoutController_SetLayoutVertical(group);
                  }).type);
        // The child has a rect transform itself, yet it is not collected, because the group's own
        // object has none.
        EXPECT_EQ(0, kavrin::list_detail::GetCount(reinterpret_cast<LayoutGroup*>(group)->m_RectChildren));
    }
    EXPECT_EQ(Vector2f(30, 40), child.GetSizeDelta()) << "the rect child of a plain object is not driven";
}

// ---- grids ----

class GridLayout : public Layout
{
protected:
    // Cells start at 7 x 9, a size that no test expects, so a correct size afterwards can only
    // have been written by the grid.
    GridLayoutGroup* Grid(UI::RectTransform& group, int children, std::vector<UI::RectTransform*>& cells)
    {
        auto* grid = Add<GridLayoutGroup>(group, ZolvaEngine_UI_GridLayoutGroup);
        for (int i = 0; i < children; ++i)
            cells.push_back(&Node("cell", &group, 7, 9));
        return grid;
    }
};

TEST_F(GridLayout, TotalsFollowTheConstraintAndTheWidth)
{
    struct Case
    {
        const char* what;
        GridLayoutGroupConstraint constraint;
        // Set in the free cases too, where it has no effect: a 350-wide grid still uses three
        // columns, not two.
        int32_t count;
        int children;
        float width;
        float minWidth, preferredWidth, height;
    };
    // Cells are 100 x 100 without gaps. When free, the minimum is one column, and 5 children
    // prefer 300, the side of the smallest square grid that holds them. The height follows the
    // real width: three columns need two rows, while at 299.99 only two columns fit and three rows
    // are needed. With 2 fixed rows, 5 children need 3 columns and 4 need 2.
    const Case cases[] = {
        {"free, 5 children, 350 wide", GridLayoutGroupConstraint::Flexible, 2, 5, 350, 100, 300, 200},
        {"free, 5 children, exactly 3 columns wide", GridLayoutGroupConstraint::Flexible, 2, 5, 300, 100, 300, 200},
        {"free, 5 children, just too narrow for 3 columns", GridLayoutGroupConstraint::Flexible, 2, 5, 299.99f, 100, 300, 300},
        {"free, no children: the preferred width stays below the minimum", GridLayoutGroupConstraint::Flexible, 2, 0, 350, 100, 0, 0},
        {"3 columns, 6 children", GridLayoutGroupConstraint::FixedColumnCount, 3, 6, 300, 300, 300, 200},
        {"3 columns, 7 children", GridLayoutGroupConstraint::FixedColumnCount, 3, 7, 300, 300, 300, 300},
        {"2 rows, 5 children", GridLayoutGroupConstraint::FixedRowCount, 2, 5, 300, 300, 300, 200},
        {"2 rows, 4 children", GridLayoutGroupConstraint::FixedRowCount, 2, 4, 300, 200, 200, 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UI::RectTransform& group = Node("grid", nullptr, c.width, 500);
        std::vector<UI::RectTransform*> cells;
        GridLayoutGroup* grid = Grid(group, c.children, cells);
        grid->m_Constraint = c.constraint;
        grid->m_ConstraintCount = c.count;
        Rebuild(group);
        EXPECT_FLOAT_EQ(c.minWidth, LayoutGroup_GetTotalMinSize(&grid->base, 0));
        EXPECT_FLOAT_EQ(c.preferredWidth, LayoutGroup_GetTotalPreferredSize(&grid->base, 0));
        // A grid reports -1, meaning that it says nothing about flexibility, where a row without
        // flexible children reports 0.
        EXPECT_FLOAT_EQ(-1, LayoutGroup_GetTotalFlexibleSize(&grid->base, 0));
        // Minimum and preferred height agree because the number of rows follows from the column
        // count. When free, that count depends on the width, which is why heights can only be
        // worked out once the widths are set.
        EXPECT_FLOAT_EQ(c.height, LayoutGroup_GetTotalMinSize(&grid->base, 1));
        EXPECT_FLOAT_EQ(c.height, LayoutGroup_GetTotalPreferredSize(&grid->base, 1));
    }
}

TEST_F(GridLayout, CellsFillFromTheStartCornerAlongTheStartAxis)
{
    struct Case
    {
        const char* what;
        GridLayoutGroupCorner corner;
        GridLayoutGroupAxis axis;
        GridLayoutGroupConstraint constraint;
        float width, height;
        std::vector<Placement> expected;  // left and top of each child; every cell is 100 x 100
    };
    // The start corner decides where child 0 goes and the direction of filling. From the lower
    // right in a 2 x 2 grid, child 0 is at (100, 100), child 1 to its left and child 2 above it.
    // With the vertical axis in a height of 300, a column takes three cells, so the seventh child
    // opens a third column at left 200.
    const Case cases[] = {
        {"2 rows, horizontal: 0-2 on top, 3-4 below", GridLayoutGroupCorner::UpperLeft, GridLayoutGroupAxis::Horizontal,
         GridLayoutGroupConstraint::FixedRowCount, 300, 200, {{0, 0}, {100, 0}, {200, 0}, {0, 100}, {100, 100}}},
        {"lower right, 2 x 2", GridLayoutGroupCorner::LowerRight, GridLayoutGroupAxis::Horizontal, GridLayoutGroupConstraint::Flexible, 200,
         200, {{100, 100}, {0, 100}, {100, 0}, {0, 0}}},
        {"upper right, 2 x 2", GridLayoutGroupCorner::UpperRight, GridLayoutGroupAxis::Horizontal, GridLayoutGroupConstraint::Flexible, 200,
         200, {{100, 0}, {0, 0}, {100, 100}, {0, 100}}},
        {"vertical, 300 high: columns of 3", GridLayoutGroupCorner::UpperLeft, GridLayoutGroupAxis::Vertical, GridLayoutGroupConstraint::Flexible,
         400, 300, {{0, 0}, {0, 100}, {0, 200}, {100, 0}, {100, 100}, {100, 200}, {200, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UI::RectTransform& group = Node("grid", nullptr, c.width, c.height);
        std::vector<UI::RectTransform*> cells;
        GridLayoutGroup* grid = Grid(group, static_cast<int>(c.expected.size()), cells);
        grid->m_StartCorner = c.corner;
        grid->m_StartAxis = c.axis;
        // The constraint count keeps its default; the first row of the table expects two rows from
        // it.
        grid->m_Constraint = c.constraint;
        Rebuild(group);
        for (size_t i = 0; i < cells.size(); ++i)
        {
            SCOPED_TRACE(i);
            ExpectPlacement(*cells[i], {c.expected[i].left, c.expected[i].top, 100, 100});
            // Both anchors are pinned to the parent's upper left corner, whatever the start corner
            // is. With the anchors together, the size delta is the cell size itself and the
            // position does not shift when the parent is resized.
            EXPECT_EQ(Vector2f(0, 1), cells[i]->GetAnchorMin());
            EXPECT_EQ(Vector2f(0, 1), cells[i]->GetAnchorMax());
        }
    }
}

TEST_F(GridLayout, TheBlockOfUsedCellsIsAlignedInsideThePadding)
{
    UI::RectTransform& group = Node("grid", nullptr, 400, 400);
    std::vector<UI::RectTransform*> cells;
    GridLayoutGroup* grid = Grid(group, 3, cells);
    grid->base.m_Padding = Padding(10, 30, 20, 0);
    grid->base.m_ChildAlignment = ZolvaEngine::TextAnchor::MiddleCenter;
    // Spacing enters the fitting: three columns need 3 * 100 + 2 * 5 = 310 of the inner 360, and a
    // fourth would need 415.
    grid->m_Spacing = {5, 5};
    Rebuild(group);
    // 3 columns fit (360 inner); the block is 310 x 100: x = 10 + (400 - 350) * 0.5, y = 20 + (400 - 120) * 0.5.
    ExpectPlacement(*cells[0], {35, 160, 100, 100});
    // Two steps of cell plus gap, 2 * 105 = 210, to the right of the first cell.
    ExpectPlacement(*cells[2], {35 + 210, 160, 100, 100});
}

TEST_F(GridLayout, ACellThatTakesNoSpaceMakesTheCountUnlimited)
{
    struct Case
    {
        const char* what;
        float cell, spacing;
        float thirdTop;  // top of child 3 of 5: on the second row only when the count is limited
    };
    // The number per line is the available size divided by cell plus spacing, so a sum of 0 or
    // less cannot be divided by and is taken as no limit: all five cells stay on the first line.
    // With a cell of 1 and a spacing of -0.5 the limit is (2 - 0.5) / 0.5 = 3, so the cell at
    // index 3 opens the second row at 0.5.
    const Case cases[] = {
        {"cell plus spacing exactly 0", 1, -1, 0},
        {"cell plus spacing below 0", -10, 5, 0},
        {"cell plus spacing 0.5: 3 per row in 2 units", 1, -0.5f, 0.5f},
        {"zero cells, zero spacing", 0, 0, 0},
        {"not-a-number cells: one per line, positions not a number", kNaN, 0, kNaN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UI::RectTransform& group = Node("grid", nullptr, 2, 2);
        std::vector<UI::RectTransform*> cells;
        GridLayoutGroup* grid = Grid(group, 5, cells);
        grid->m_CellSize = {c.cell, c.cell};
        grid->m_Spacing = {c.spacing, c.spacing};
        EXPECT_EQ("", scripttest::RaisedBy([&] { Rebuild(group); }).type);
        // NaN cells carry their value into the positions. There is no number to compare with, so
        // the size check below is skipped as well.
        if (std::isnan(c.thirdTop))
        {
            EXPECT_TRUE(std::isnan(PlacementOf(*cells[3]).top));
            continue;
        }
        EXPECT_NEAR(c.thirdTop, PlacementOf(*cells[3]).top, 1e-3f);
        EXPECT_EQ(Vector2f(c.cell, c.cell), cells[3]->GetSizeDelta()) << "every child takes the cell size";
    }
}

TEST_F(GridLayout, ConstraintCountIsAtLeastOneAndLoadedZeroStillLaysOut)
{
    UI::RectTransform& group = Node("grid", nullptr, 300, 300);
    std::vector<UI::RectTransform*> cells;
    GridLayoutGroup* grid = Grid(group, 3, cells);
    kavrin::Object* target = reinterpret_cast<kavrin::Object*>(grid);
    // Pairs of the value written and the value kept: the setter raises everything below 1 to 1,
    // INT_MIN included, and passes larger counts through.
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {-3, 1}, {1, 1}, {2, 2}, {INT_MIN, 1}};
    for (auto [written, stored] : cases)
    {
        Set(ZolvaEngine_UI_GridLayoutGroup, "set_constraintCount", target, written);
        EXPECT_EQ(stored, grid->m_ConstraintCount) << written;
    }
    // Loaded data is not clamped: a count of 0 lays out as one column instead of dividing by zero.
    for (GridLayoutGroupConstraint constraint : {GridLayoutGroupConstraint::FixedColumnCount, GridLayoutGroupConstraint::FixedRowCount})
    {
        grid->m_Constraint = constraint;
        // A direct field write bypasses the setter's clamp, as loading saved data does.
        grid->m_ConstraintCount = 0;
        EXPECT_EQ("", scripttest::RaisedBy([&] { Rebuild(group); }).type);
        const bool columns = constraint == GridLayoutGroupConstraint::FixedColumnCount;
        // With one column the third of the 100-unit cells lies 200 down at left 0; with one row it
        // lies 200 to the right at top 0.
        EXPECT_NEAR(columns ? 0 : 200, PlacementOf(*cells[2]).left, 1e-3f);
        EXPECT_NEAR(columns ? 200 : 0, PlacementOf(*cells[2]).top, 1e-3f);
    }
}

TEST_F(GridLayout, AWarmLayoutPassAllocatesNoManagedMemory)
{
    UI::RectTransform& group = Node("grid", nullptr, 300, 300);
    std::vector<UI::RectTransform*> cells;
    Grid(group, 9, cells);
    // A row inside a grid cell, so the measured passes cover nested groups and borrow several
    // component lists.
    UI::RectTransform& row = Node("row", cells[0], 100, 100);
    Add<HorizontalLayoutGroup>(row, ZolvaEngine_UI_HorizontalLayoutGroup);
    for (int i = 0; i < 3; ++i)
        AddElement(Node("cell", &row), 10, 20);
    // The first rebuilds may allocate while pools and lists grow to the size these trees need.
    // Measuring starts only after that.
    Rebuild(group);
    Rebuild(row);
    const uint64_t before = kavrin_gc_get_allocated_bytes();
    for (int i = 0; i < 3; ++i)
    {
        Rebuild(group);
        Rebuild(row);
    }
    // Exact equality, as even one small allocation per pass would repeat for every layout in every
    // frame.
    EXPECT_EQ(before, kavrin_gc_get_allocated_bytes()) << "jobs and component lists come from their pools";
}

// ---- the rebuilder ----

TEST_F(Layout, MarkingInsideNestedGroupsQueuesTheOuterRootOnce)
{
    UI::RectTransform& outer = Node("outer");
    Add<VerticalLayoutGroup>(outer, ZolvaEngine_UI_VerticalLayoutGroup);
    UI::RectTransform& inner = Node("inner", &outer);
    Add<HorizontalLayoutGroup>(inner, ZolvaEngine_UI_HorizontalLayoutGroup);
    UI::RectTransform& leafA = Node("a", &inner);
    UI::RectTransform& leafB = Node("b", &inner);
    // Adding and enabling groups marks layouts by itself, so those jobs are removed before marks
    // are counted.
    DrainQueue();
    const int32_t made = ObjectPool_get_countAll(LayoutRebuilder_Pool());

    // Each of these rects climbs through the enabled groups above it to the same outer root. The
    // first mark queues a job; the others find an equal one in the queue and hand theirs back.
    for (UI::RectTransform* rect : {&leafA, &leafB, &inner, &outer, &leafA})
        LayoutRebuilder_MarkLayoutForRebuild(Script(*rect));
    std::vector<LayoutRebuilder*> jobs = QueuedJobs();
    ASSERT_EQ(1u, jobs.size());
    EXPECT_EQ(Script(outer), jobs[0]->m_ToRebuild);
    EXPECT_EQ(m_PoolActiveAtStart + 1, ObjectPool_get_countActive(LayoutRebuilder_Pool())) << "refused jobs went back at once";
    // A mark takes a job before it knows whether the queue will accept it, so at most one spare
    // exists beside the queued job, however many marks are made.
    EXPECT_LE(ObjectPool_get_countAll(LayoutRebuilder_Pool()), made + 1);

    // The registry's pass lays the root out and gives the job back.
    CanvasUpdateRegistry* registry = CanvasUpdateRegistry_get_instance();
    // Runs the registry's regular update, which performs the queued job, completes it and so
    // returns it to the pool.
    Invoke<void>(FindMember(ZolvaEngine_UI_CanvasUpdateRegistry, "PerformUpdate", {}), registry);
    EXPECT_TRUE(QueuedJobs().empty());
    EXPECT_EQ(m_PoolActiveAtStart, ObjectPool_get_countActive(LayoutRebuilder_Pool()));
    EXPECT_NEAR(100, PlacementOf(inner).width, 1e-3f) << "the column fitted its child to its width";
}

TEST_F(Layout, TheClimbStopsBelowADisabledGroupAndALoneRectNeedsAController)
{
    UI::RectTransform& outer = Node("outer");
    MonoBehaviour* outerGroup = nullptr;
    Add<VerticalLayoutGroup>(outer, ZolvaEngine_UI_VerticalLayoutGroup, &outerGroup);
    UI::RectTransform& inner = Node("inner", &outer);
    Add<HorizontalLayoutGroup>(inner, ZolvaEngine_UI_HorizontalLayoutGroup);
    UI::RectTransform& leaf = Node("leaf", &inner);
    // The climb passes only through enabled groups, so the root for the leaf becomes the inner row
    // instead of the outer column.
    outerGroup->SetEnabled(false);
    // Needed after the change above, since disabling a group marks the layout too.
    DrainQueue();
    LayoutRebuilder_MarkLayoutForRebuild(Script(leaf));
    ASSERT_EQ(1u, QueuedJobs().size());
    EXPECT_EQ(Script(inner), QueuedJobs()[0]->m_ToRebuild);
    DrainQueue();

    // With no group above it a rect is its own candidate for a root, and it is queued only if it
    // carries an enabled layout controller. The steps below add an element, then a disabled
    // fitter, then enable that fitter.
    UI::RectTransform& plainParent = Node("plain parent");
    UI::RectTransform& lone = Node("lone", &plainParent);
    AddElement(lone, 1, 2);
    LayoutRebuilder_MarkLayoutForRebuild(Script(lone));
    EXPECT_TRUE(QueuedJobs().empty()) << "an element is no controller";
    MonoBehaviour* fitterNative = nullptr;
    Add<ContentSizeFitter>(lone, ZolvaEngine_UI_ContentSizeFitter, &fitterNative);
    fitterNative->SetEnabled(false);
    DrainQueue();
    LayoutRebuilder_MarkLayoutForRebuild(Script(lone));
    EXPECT_TRUE(QueuedJobs().empty()) << "a disabled controller does not count";
    fitterNative->SetEnabled(true);
    // Enabling the fitter may have marked the rect already; draining makes sure that the job
    // counted next comes from the explicit mark.
    DrainQueue();
    LayoutRebuilder_MarkLayoutForRebuild(Script(lone));
    ASSERT_EQ(1u, QueuedJobs().size());
    EXPECT_EQ(Script(lone), QueuedJobs()[0]->m_ToRebuild);

    DrainQueue();
    // A null rect is accepted and queues nothing.
    LayoutRebuilder_MarkLayoutForRebuild(nullptr);
    EXPECT_TRUE(QueuedJobs().empty());
}

TEST_F(Layout, ARebuildComputesWidthsForTheWholeTreeBeforeHeightsInItsFixedOrder)
{
    UI::RectTransform& root = Node("root");
    Add<PassRecorder>(root, LayoutTests_PassRecorder)->tag = 1;
    // Added after the group recorder on the same object, so the order expected below cannot come
    // from the order in which the components were added.
    Add<SelfRecorder>(root, LayoutTests_SelfRecorder)->tag = 9;
    UI::RectTransform& child = Node("child", &root);
    Add<PassRecorder>(child, LayoutTests_PassRecorder)->tag = 2;
    UI::RectTransform& grandchild = Node("grandchild", &child);
    Add<PassRecorder>(grandchild, LayoutTests_PassRecorder)->tag = 3;
    MonoBehaviour* disabledNative = nullptr;
    Add<PassRecorder>(grandchild, LayoutTests_PassRecorder, &disabledNative)->tag = 4;
    // The disabled recorder shares an object with an enabled one; its tag 4 must not appear in the
    // log.
    disabledNative->SetEnabled(false);
    DrainQueue();

    Rebuild(root);
    // Calculation goes from the leaves up, because a parent's size depends on its children's.
    // Setting goes from the root down, because a child can only be laid out once its parent has
    // given it a size. The whole horizontal half comes first, since heights may depend on the
    // final widths.
    const std::vector<std::string> expected = {
        "calc-h 3", "calc-h 2", "calc-h 1", "self-h 9", "set-h 1", "set-h 2", "set-h 3",
        "calc-v 3", "calc-v 2", "calc-v 1", "self-v 9", "set-v 1", "set-v 2", "set-v 3",
    };
    EXPECT_EQ(expected, g_Passes);
    EXPECT_TRUE(QueuedJobs().empty()) << "an immediate rebuild queues nothing";

    // Only the layout stage does anything.
    auto* job = reinterpret_cast<LayoutRebuilder*>(ObjectPool_Get(LayoutRebuilder_Pool()));
    // A job from the pool has no root until it is initialized.
    LayoutRebuilder_Initialize(job, Script(root));
    for (CanvasUpdate stage : {CanvasUpdate::Prelayout, CanvasUpdate::PostLayout, CanvasUpdate::PreRender, CanvasUpdate::LatePreRender})
    {
        g_Passes.clear();
        ICanvasElement_Rebuild(&job->header, stage);
        EXPECT_TRUE(g_Passes.empty()) << static_cast<int>(stage);
    }
    // This job was not queued, so no completion step returns it; without the release TearDown
    // would count it as still in use.
    ObjectPool_Release(LayoutRebuilder_Pool(), &job->header);
}

TEST_F(Layout, ADisabledGroupStillLetsTheCalculationReachItsChildren)
{
    UI::RectTransform& root = Node("root");
    Add<PassRecorder>(root, LayoutTests_PassRecorder)->tag = 1;
    UI::RectTransform& middle = Node("middle", &root);
    MonoBehaviour* groupNative = nullptr;
    Add<HorizontalLayoutGroup>(middle, ZolvaEngine_UI_HorizontalLayoutGroup, &groupNative);
    // The disabled group stays attached as a component, and its presence is enough for the
    // calculation to go on to the children, whereas the set pass needs an enabled controller.
    groupNative->SetEnabled(false);
    UI::RectTransform& leaf = Node("leaf", &middle);
    Add<PassRecorder>(leaf, LayoutTests_PassRecorder)->tag = 3;
    // An object without layout components ends the walk, so the recorder below it with tag 5 must
    // not appear at all.
    UI::RectTransform& bare = Node("bare", &root);
    UI::RectTransform& hidden = Node("hidden", &bare);
    Add<PassRecorder>(hidden, LayoutTests_PassRecorder)->tag = 5;
    Rebuild(root);
    // The leaf under the disabled group is calculated but not set (the group's object has no
    // enabled controller); nothing under an object without layout components is visited.
    const std::vector<std::string> expected = {"calc-h 3", "calc-h 1", "set-h 1", "calc-v 3", "calc-v 1", "set-v 1"};
    EXPECT_EQ(expected, g_Passes);
}

TEST_F(Layout, JobsAreEqualByRootAndStripKeepsOnlyLiveComponents)
{
    UI::RectTransform& a = Node("a");
    UI::RectTransform& b = Node("b");
    auto* first = reinterpret_cast<LayoutRebuilder*>(kavrin_object_new(ZolvaEngine_UI_LayoutRebuilder));
    auto* second = reinterpret_cast<LayoutRebuilder*>(kavrin_object_new(ZolvaEngine_UI_LayoutRebuilder));
    // Nothing but local pointers refers to these two jobs, so the handles keep them from being
    // collected while the calls below run script code.
    uint32_t handles[] = {kavrin_gchandle_new(&first->header, false), kavrin_gchandle_new(&second->header, false)};
    kavrin::Method* equals = FindMember(ZolvaEngine_UI_LayoutRebuilder, "Equals", {"obj"});
    kavrin::Method* hash = FindMember(ZolvaEngine_UI_LayoutRebuilder, "GetHashCode", {});
    LayoutRebuilder_Initialize(first, Script(a));
    LayoutRebuilder_Initialize(second, Script(a));
    EXPECT_TRUE(Invoke<bool>(equals, first, &second->header));
    EXPECT_EQ(Invoke<int32_t>(hash, first), Invoke<int32_t>(hash, second));
    // The job's hash is that of its root rect. This is how the queue recognizes a second job for
    // the same root as a duplicate.
    EXPECT_EQ(ZolvaEngine::Object_GetHashCode(reinterpret_cast<ZolvaEngine::Object*>(Script(a))), Invoke<int32_t>(hash, first));
    LayoutRebuilder_Initialize(second, Script(b));
    EXPECT_FALSE(Invoke<bool>(equals, first, &second->header));
    EXPECT_FALSE(Invoke<bool>(equals, first, static_cast<kavrin::Object*>(nullptr)));
    // Equality compares hash codes alone and does not check the other object's class, so the root
    // rect itself counts as equal to its job.
    EXPECT_TRUE(Invoke<bool>(equals, first, reinterpret_cast<kavrin::Object*>(Script(a)))) << "any object with the root's hash";
    EXPECT_FALSE(LayoutRebuilder_IsDestroyed(first));
    LayoutRebuilder_Clear(first);
    // A cleared job has no root, which counts as destroyed; its hash then falls back to 0 instead
    // of failing on the missing rect.
    EXPECT_TRUE(LayoutRebuilder_IsDestroyed(first));
    EXPECT_EQ(0, Invoke<int32_t>(hash, first));
    for (uint32_t handle : handles)
        kavrin_gchandle_free(handle);

    // Strip: disabled behaviours and behaviours of inactive objects go; other components stay, in order.
    UI::RectTransform& holder = Node("holder");
    MonoBehaviour* enabled = nullptr;
    MonoBehaviour* disabled = nullptr;
    Add<SizeSource>(holder, LayoutTests_SizeSource, &enabled);
    Add<SizeSource>(holder, LayoutTests_SizeSource, &disabled);
    disabled->SetEnabled(false);
    UI::RectTransform& off = Node("off");
    MonoBehaviour* onInactive = nullptr;
    Add<SizeSource>(off, LayoutTests_SizeSource, &onInactive);
    off.GetGameObject()->SetActive(false);
    ZolvaEngine::EventSystems::ComponentList* list = ListPool_Get();
    auto asComponent = [](Object* o) { return reinterpret_cast<ZolvaEngine::Component*>(ScriptingWrapperFor(o)); };
    // Kept and dropped entries alternate at the start, so the check covers the order of the
    // survivors as well as the removal. The rect transform is not a behaviour and has no enabled
    // state, so it stays.
    for (Object* o : {static_cast<Object*>(disabled), static_cast<Object*>(&holder), static_cast<Object*>(enabled), static_cast<Object*>(onInactive)})
        kavrin::list_detail::Add(list, asComponent(o));
    Invoke<void>(FindMember(ZolvaEngine_UI_LayoutRebuilder, "StripDisabledBehavioursFromList", {"components"}), nullptr, list);
    ASSERT_EQ(2, kavrin::list_detail::GetCount(list));
    EXPECT_EQ(asComponent(&holder), kavrin::list_detail::GetItem(list, 0));
    EXPECT_EQ(asComponent(enabled), kavrin::list_detail::GetItem(list, 1));
    // Must go back to the pool, as TearDown expects no list to be in use.
    ListPool_Release(list);
}

TEST_F(Layout, JobsAreReusedFromThePoolAndTheResetHookEmptiesIt)
{
    UI::RectTransform& root = Node("root");
    Add<VerticalLayoutGroup>(root, ZolvaEngine_UI_VerticalLayoutGroup);
    DrainQueue();
    // Done on an empty queue, so that no job of the old pool is still waiting when the counts
    // start over.
    LayoutRebuilder_ResetPoolForTests();
    // The reset makes the count recorded in SetUp meaningless, so TearDown has to compare with 0
    // from here on.
    m_PoolActiveAtStart = 0;
    EXPECT_EQ(0, ObjectPool_get_countAll(LayoutRebuilder_Pool()));
    // In each round the first mark keeps one job queued, the second takes another and returns it
    // on refusal, and the immediate rebuild borrows that spare. Draining frees the first, so later
    // rounds find both in the pool and create none.
    for (int frame = 0; frame < 3; ++frame)
    {
        LayoutRebuilder_MarkLayoutForRebuild(Script(root));
        LayoutRebuilder_MarkLayoutForRebuild(Script(root));
        Rebuild(root);
        DrainQueue();
    }
    EXPECT_EQ(2, ObjectPool_get_countAll(LayoutRebuilder_Pool())) << "one queued job and one refused or immediate job at most";
    EXPECT_EQ(0, ObjectPool_get_countActive(LayoutRebuilder_Pool()));
}

TEST_F(Layout, AReappliedDrivenRectIsMarkedAndAJobNamesItsRoot)
{
    UI::RectTransform& group = Node("group");
    Add<HorizontalLayoutGroup>(group, ZolvaEngine_UI_HorizontalLayoutGroup);
    UI::RectTransform& child = Node("child", &group);
    ASSERT_NE(nullptr, LayoutRebuilder_Pool());  // the rebuilder's class is set up, its handler added
    DrainQueue();
    // Raises the engine's event for the child alone; the mark then climbs to the group, so the job
    // names the group as its root.
    Invoke<void>(FindMember(ZolvaEngine_RectTransform, "SendReapplyDrivenProperties", {"driven"}), nullptr, Script(child));
    ASSERT_EQ(1u, QueuedJobs().size()) << "the engine's reapply event marks the layout";
    LayoutRebuilder* job = QueuedJobs()[0];
    EXPECT_EQ(Script(group), job->m_ToRebuild);
    const std::string text = scripttest::Utf8(Invoke<kavrin::String*>(FindMember(ZolvaEngine_UI_LayoutRebuilder, "ToString", {}), job));
    EXPECT_EQ("(Layout job for) " + scripttest::Utf8(ZolvaEngine::ObjectText(reinterpret_cast<kavrin::Object*>(Script(group)))), text);
}

// ---- marks ----

TEST_F(Layout, PropertyChangesMarkOnlyWhenTheValueChanges)
{
    UI::RectTransform& group = Node("row");
    auto* row = Add<HorizontalLayoutGroup>(group, ZolvaEngine_UI_HorizontalLayoutGroup);
    kavrin::Object* target = reinterpret_cast<kavrin::Object*>(row);
    kavrin::Class* klass = ZolvaEngine_UI_HorizontalOrVerticalLayoutGroup;
    DrainQueue();
    Set(klass, "set_spacing", target, 0.0f);
    EXPECT_TRUE(QueuedJobs().empty()) << "setting spacing to its current value marks nothing";
    Set(klass, "set_spacing", target, 4.0f);
    EXPECT_EQ(1u, QueuedJobs().size());
    // The queue takes one job per root, so a leftover job would hide whether the next change
    // marked anything. Each step therefore starts from an empty queue.
    DrainQueue();
    // True is already the default, as UpperLeft is for the alignment below, so writing it must not
    // mark.
    Set(klass, "set_childForceExpandWidth", target, true);
    EXPECT_TRUE(QueuedJobs().empty());
    Set(klass, "set_childControlHeight", target, false);
    EXPECT_EQ(1u, QueuedJobs().size());
    DrainQueue();
    Set(ZolvaEngine_UI_LayoutGroup, "set_childAlignment", target, ZolvaEngine::TextAnchor::UpperLeft);
    EXPECT_TRUE(QueuedJobs().empty());
    Set(ZolvaEngine_UI_LayoutGroup, "set_childAlignment", target, ZolvaEngine::TextAnchor::LowerRight);
    EXPECT_EQ(1u, QueuedJobs().size());

    // A layout element marks on a change only, and only while it is active.
    DrainQueue();
    UI::RectTransform& cell = Node("cell", &group);
    MonoBehaviour* elementNative = nullptr;
    auto* element = Add<LayoutElement>(cell, ZolvaEngine_UI_LayoutElement, &elementNative);
    // Removes whatever adding the element queued, so the next checks see only marks made by the
    // setter.
    DrainQueue();
    Set(ZolvaEngine_UI_LayoutElement, "set_preferredWidth", element, -1.0f);
    EXPECT_TRUE(QueuedJobs().empty());
    Set(ZolvaEngine_UI_LayoutElement, "set_preferredWidth", element, 120.0f);
    ASSERT_EQ(1u, QueuedJobs().size());
    // The element marks its own rect, and the climb turns that into a job for the group above it.
    EXPECT_EQ(Script(group), QueuedJobs()[0]->m_ToRebuild);
    elementNative->SetEnabled(false);
    DrainQueue();
    Set(ZolvaEngine_UI_LayoutElement, "set_preferredWidth", element, 80.0f);
    EXPECT_TRUE(QueuedJobs().empty()) << "an inactive element marks nothing";
    // The new value is stored even while the component is disabled; only the mark is left out.
    EXPECT_FLOAT_EQ(80, element->m_PreferredWidth);
}

TEST_F(Layout, AGroupMarkedDuringTheLayoutPassIsMarkedOneFrameLater)
{
    UI::RectTransform& group = Node("row");
    MonoBehaviour* native = nullptr;
    auto* row = Add<HorizontalLayoutGroup>(group, ZolvaEngine_UI_HorizontalLayoutGroup, &native);
    kavrin::Object* target = reinterpret_cast<kavrin::Object*>(row);
    DrainQueue();
    // Stands for a change made by a script while the registry is laying out. A group must not add
    // to the queue being worked through, so its mark is put off through a coroutine.
    CanvasUpdateRegistry_get_instance()->m_PerformingLayoutUpdate = true;
    Set(ZolvaEngine_UI_HorizontalOrVerticalLayoutGroup, "set_spacing", target, 6.0f);
    CanvasUpdateRegistry_get_instance()->m_PerformingLayoutUpdate = false;
    EXPECT_TRUE(QueuedJobs().empty()) << "not marked at once";
    EXPECT_NE(nullptr, native->GetCoroutines().first) << "a coroutine waits for the next frame";
    // The next frames' delayed calls resume it: the mark lands then.
    TimeManager& time = GetTimeManager();
    // The frame count has not moved since the coroutine was started, so the wait for the next
    // frame is not over and this update must not resume it.
    GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame);
    EXPECT_TRUE(QueuedJobs().empty()) << "not within the same frame";
    // Advances time by hand, as no player loop runs in this process; the same update call as
    // before now resumes the coroutine.
    time.SetFrameCount(time.GetFrameCount() + 1);
    GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame);
    ASSERT_EQ(1u, QueuedJobs().size()) << "marked in a later frame";
    EXPECT_EQ(Script(group), QueuedJobs()[0]->m_ToRebuild);
    EXPECT_EQ(nullptr, native->GetCoroutines().first) << "the coroutine ended";
    DrainQueue();

    // The coroutine's steps: one yield, then the mark; it cannot be reset; disposed early it marks nothing.
    kavrin::Method* delayed = FindMember(ZolvaEngine_UI_LayoutGroup, "DelayedSetDirty", {"rectTransform"});
    kavrin::Class* iterator = ZolvaEngine_UI_LayoutGroup_DelayedSetDirty;
    // The routine is created by a static method and nothing runs yet: its body starts with the
    // first MoveNext.
    auto* routine = Invoke<kavrin::Object*>(delayed, nullptr, Script(group));
    uint32_t handle = kavrin_gchandle_new(routine, false);
    // The first step yields null, which the engine takes as a wait until the next frame; no mark
    // may have been made by then.
    EXPECT_TRUE(Invoke<bool>(FindMember(iterator, "MoveNext", {}), routine));
    EXPECT_EQ(nullptr, Invoke<kavrin::Object*>(FindMember(iterator, "get_Current", {}), routine));
    EXPECT_TRUE(QueuedJobs().empty());
    // The second step marks the rect and ends, so it returns false, although this is the step that
    // does the work.
    EXPECT_FALSE(Invoke<bool>(FindMember(iterator, "MoveNext", {}), routine));
    ASSERT_EQ(1u, QueuedJobs().size());
    EXPECT_EQ(Script(group), QueuedJobs()[0]->m_ToRebuild);
    EXPECT_EQ("System.NotSupportedException", scripttest::RaisedBy([&] { Invoke<void>(FindMember(iterator, "Reset", {}), routine); }).type);
    DrainQueue();
    auto* early = Invoke<kavrin::Object*>(delayed, nullptr, Script(group));
    uint32_t earlyHandle = kavrin_gchandle_new(early, false);
    // Disposing before the first step ends the routine for good: MoveNext returns false at once
    // and the step that would mark is not reached.
    Invoke<void>(FindMember(iterator, "Dispose", {}), early);
    EXPECT_FALSE(Invoke<bool>(FindMember(iterator, "MoveNext", {}), early));
    EXPECT_TRUE(QueuedJobs().empty()) << "disposed before the resume: no mark";
    kavrin_gchandle_free(handle);
    kavrin_gchandle_free(earlyHandle);
}

TEST_F(Layout, OnlyARootGroupMarksItselfWhenResized)
{
    UI::RectTransform& outer = Node("outer");
    Add<VerticalLayoutGroup>(outer, ZolvaEngine_UI_VerticalLayoutGroup);
    UI::RectTransform& inner = Node("inner", &outer);
    MonoBehaviour* innerNative = nullptr;
    Add<HorizontalLayoutGroup>(inner, ZolvaEngine_UI_HorizontalLayoutGroup, &innerNative);
    DrainQueue();
    // The column has no group above it, so it must ask for its own layout when its size changes.
    outer.SetSizeDelta(Vector2f(321, 100));
    ASSERT_EQ(1u, QueuedJobs().size()) << "the resized root group marked its layout";
    DrainQueue();
    // The mark made by disabling the inner row still climbs to the outer column, which has to
    // place its children again without it.
    innerNative->SetEnabled(false);  // a disabled group marks its rect directly
    ASSERT_EQ(1u, QueuedJobs().size());
    EXPECT_EQ(Script(outer), QueuedJobs()[0]->m_ToRebuild);
    DrainQueue();
    innerNative->SetEnabled(true);
    DrainQueue();
    // A nested group's resize leaves the marking to the group above (any group counts, enabled or not).
    auto* innerGroup = reinterpret_cast<LayoutGroup*>(innerNative->GetInstance());
    EXPECT_FALSE(LayoutGroup_get_isRootLayoutGroup(innerGroup));
    // The outer column sets the size of this group, so a mark on resize here would ask for another
    // layout after each layout. The nested group therefore stays silent.
    inner.SetSizeDelta(Vector2f(77, 30));
    EXPECT_TRUE(QueuedJobs().empty());
}

// ---- fitters ----

TEST_F(Layout, TheFiveAspectModes)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        float ratio;
        Vector2f sizeDelta;
        float width, height;
    };
    // The ratio is width over height. In the fit and envelope modes the anchors span the parent,
    // so the size delta is the difference from 400 x 200. Fit at ratio 1 gives 200 x 200, hence
    // -200 across; fit at ratio 4 gives 400 x 100, hence -100 down; envelope at 2.5 gives 500 x
    // 200, hence +100 across.
    const Case cases[] = {
        {"none leaves the rect", 0, 2, {200, 50}, 200, 50},
        {"width controls height", 1, 2, {200, 100}, 200, 100},
        {"height controls width", 2, 2, {100, 50}, 100, 50},
        {"fit in a 400 x 200 parent", 3, 1, {-200, 0}, 200, 200},
        {"envelope a 400 x 200 parent", 4, 1, {0, 200}, 400, 400},
        {"fit, ratio 4: the width fills", 3, 4, {0, -100}, 400, 100},
        {"fit, exactly the parent's ratio", 3, 2, {0, 0}, 400, 200},
        {"envelope, exactly the parent's ratio", 4, 2, {0, 0}, 400, 200},
        {"envelope, just wider than the parent's ratio", 4, 2.5f, {100, 0}, 500, 200},
        {"an unknown mode leaves the rect", 7, 2, {200, 50}, 200, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UI::RectTransform& parent = Node("parent", nullptr, 400, 200);
        UI::RectTransform& child = Node("child", &parent, 200, 50);
        auto* fitter = Add<AspectRatioFitter>(child, ZolvaEngine_UI_AspectRatioFitter);
        // Written to the field before the mode is set, so the update made by the mode setter
        // already sees the right ratio.
        fitter->m_AspectRatio = c.ratio;
        // Starts from a width of 10, so the expected 100 can only come from the height of 50 times
        // the ratio 2.
        if (c.mode == 2)
            child.SetSizeDelta(Vector2f(10, 50));
        Set(ZolvaEngine_UI_AspectRatioFitter, "set_aspectMode", fitter, static_cast<AspectRatioFitterAspectMode>(c.mode));
        // Calls the update directly, so the case covers the update in mode 0 and not just the
        // setter.
        if (c.mode == 0)
            AspectRatioFitter_UpdateRect(fitter);
        EXPECT_EQ(c.sizeDelta, child.GetSizeDelta());
        EXPECT_NEAR(c.width, child.GetRect().width, 1e-3f);
        EXPECT_NEAR(c.height, child.GetRect().height, 1e-3f);
    }
}

TEST_F(Layout, AnAspectFitterUpdatesOnChangesOnlyAndAfterEnablingOnlyInTheNextFrame)
{
    UI::RectTransform& parent = Node("parent", nullptr, 400, 200);
    UI::RectTransform& child = Node("child", &parent, 200, 50);
    MonoBehaviour* native = nullptr;
    auto* fitter = Add<AspectRatioFitter>(child, ZolvaEngine_UI_AspectRatioFitter, &native);
    Set(ZolvaEngine_UI_AspectRatioFitter, "set_aspectMode", fitter, AspectRatioFitterAspectMode::WidthControlsHeight);
    // The ratio has not been touched here and the expected height equals the width, so this also
    // fixes the default ratio at 1.
    EXPECT_NEAR(200, child.GetRect().height, 1e-3f);
    child.SetSizeDelta(Vector2f(80, 10));  // a resize updates at once
    EXPECT_NEAR(80, child.GetRect().height, 1e-3f);

    native->SetEnabled(false);
    child.SetSizeDelta(Vector2f(60, 10));
    // The new ratio is stored while the fitter is off and takes effect after it is enabled again:
    // the width of 60 then gives a height of 20.
    Set(ZolvaEngine_UI_AspectRatioFitter, "set_aspectRatio", fitter, 3.0f);
    EXPECT_NEAR(10, child.GetRect().height, 1e-3f) << "a disabled fitter changes nothing";
    native->SetEnabled(true);
    EXPECT_NEAR(10, child.GetRect().height, 1e-3f) << "enabling waits for the next frame";
    // Called by hand in place of the next frame's update, which carries out the work that enabling
    // put off.
    Invoke<void>(FindMember(ZolvaEngine_UI_AspectRatioFitter, "Update", {}), fitter);
    EXPECT_NEAR(20, child.GetRect().height, 1e-3f);

    // Writing the current ratio does not update; a new one does. (The mode is written to its
    // field so that the rect is out of shape before the ratio is written.)
    fitter->m_AspectMode = AspectRatioFitterAspectMode::None;
    // With the mode at None the resize does not trigger a correction, so the height of 10 stays
    // wrong on purpose for a width of 90.
    child.SetSizeDelta(Vector2f(90, 10));
    fitter->m_AspectMode = AspectRatioFitterAspectMode::WidthControlsHeight;
    Set(ZolvaEngine_UI_AspectRatioFitter, "set_aspectRatio", fitter, 3.0f);
    EXPECT_NEAR(10, child.GetRect().height, 1e-3f);
    // A new ratio does trigger the update: 90 / 1.5 = 60.
    Set(ZolvaEngine_UI_AspectRatioFitter, "set_aspectRatio", fitter, 1.5f);
    EXPECT_NEAR(60, child.GetRect().height, 1e-3f);
}

TEST_F(Layout, BadAspectRatiosAndParentsDoNotFail)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        float ratio;
    };
    // Ratios that would divide by zero, turn sizes negative or spread NaN. The loop asks only that
    // no exception is raised; the resulting sizes are left unchecked.
    const Case cases[] = {{"zero ratio, width controls", 1, 0}, {"negative ratio, fit", 3, -1}, {"NaN ratio, envelope", 4, kNaN},
                          {"zero ratio, height controls", 2, 0}, {"zero ratio, fit", 3, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UI::RectTransform& parent = Node("parent", nullptr, 400, 200);
        UI::RectTransform& child = Node("child", &parent, 200, 50);
        auto* fitter = Add<AspectRatioFitter>(child, ZolvaEngine_UI_AspectRatioFitter);
        fitter->m_AspectRatio = c.ratio;
        EXPECT_EQ("", scripttest::RaisedBy([&] {
                      Set(ZolvaEngine_UI_AspectRatioFitter, "set_aspectMode", fitter, static_cast<AspectRatioFitterAspectMode>(c.mode));
                  }).type);
    }

    // A parent that is not a rect transform counts as size (0, 0).
    GameObject* plain = CreateGameObject("plain", "Transform", nullptr);
    m_Created.push_back(plain->GetInstanceID());
    UI::RectTransform& child = Node("child", nullptr, 50, 60);
    child.SetParent(plain->QueryComponent<Transform>(), false);
    auto* fitter = Add<AspectRatioFitter>(child, ZolvaEngine_UI_AspectRatioFitter);
    Set(ZolvaEngine_UI_AspectRatioFitter, "set_aspectMode", fitter, AspectRatioFitterAspectMode::FitInParent);
    // With the anchors stretched over the parent, a size delta of 0 means that the rect matches
    // the parent's size, here counted as nothing.
    EXPECT_EQ(Vector2f(0, 0), child.GetSizeDelta());
    EXPECT_EQ(Vector2f(1, 1), child.GetAnchorMax());
}

TEST_F(Layout, AContentSizeFitterTakesTheReportedSizeUnderItsAnchors)
{
    UI::RectTransform& parent = Node("parent", nullptr, 500, 400);
    UI::RectTransform& child = Node("child", &parent, 10, 10);
    // Horizontally the anchors span 0.6 of the parent's 500, that is 300; vertically they
    // coincide, so on that axis the size delta is the height itself.
    child.SetAnchorMin(Vector2f(0.2f, 0.5f));
    child.SetAnchorMax(Vector2f(0.8f, 0.5f));
    AddElement(child, -1, 120, 30, 70);
    MonoBehaviour* native = nullptr;
    auto* fitter = Add<ContentSizeFitter>(child, ZolvaEngine_UI_ContentSizeFitter, &native);
    fitter->m_HorizontalFit = ContentSizeFitterFitMode::PreferredSize;
    Rebuild(child);
    // The preferred width of 120 under an anchored span of 300 needs a size delta of 120 - 300 =
    // -180.
    EXPECT_NEAR(-180, child.GetSizeDelta().x, 1e-3f);
    EXPECT_NEAR(120, child.GetRect().width, 1e-3f);
    EXPECT_NEAR(10, child.GetRect().height, 1e-3f) << "the vertical axis is left alone";

    fitter->m_HorizontalFit = ContentSizeFitterFitMode::Unconstrained;
    fitter->m_VerticalFit = ContentSizeFitterFitMode::MinSize;
    // A width delta that no fit would produce, so the check below can tell whether the free axis
    // was written.
    child.SetSizeDelta(Vector2f(-250, 10));
    Rebuild(child);
    EXPECT_NEAR(30, child.GetRect().height, 1e-3f);
    EXPECT_NEAR(-250, child.GetSizeDelta().x, 1e-3f) << "an unconstrained axis is untouched";

    // Writing the current fit requests nothing; a new one requests a rebuild while active only.
    DrainQueue();
    Set(ZolvaEngine_UI_ContentSizeFitter, "set_verticalFit", fitter, ContentSizeFitterFitMode::MinSize);
    EXPECT_TRUE(QueuedJobs().empty());
    Set(ZolvaEngine_UI_ContentSizeFitter, "set_horizontalFit", fitter, ContentSizeFitterFitMode::MinSize);
    EXPECT_EQ(1u, QueuedJobs().size());
    native->SetEnabled(false);
    DrainQueue();
    // The fit is a new value, but the fitter is disabled, so no rebuild is requested.
    Set(ZolvaEngine_UI_ContentSizeFitter, "set_horizontalFit", fitter, ContentSizeFitterFitMode::PreferredSize);
    EXPECT_TRUE(QueuedJobs().empty());
}

TEST_F(Layout, AFitterSizesItsGroupBeforeTheGroupPlacesTheChildren)
{
    UI::RectTransform& root = Node("root", nullptr, 100, 300);
    auto* column = Add<VerticalLayoutGroup>(root, ZolvaEngine_UI_VerticalLayoutGroup);
    // Aligned to the bottom, so the children's positions depend on the group's height and show
    // whether the fitted or the old height was used.
    column->base.base.m_ChildAlignment = ZolvaEngine::TextAnchor::LowerLeft;
    column->base.m_ChildForceExpandHeight = false;
    // Added after the group, so its running first is due to the rebuilder's order of passes and
    // not to the component order.
    auto* fitter = Add<ContentSizeFitter>(root, ZolvaEngine_UI_ContentSizeFitter);
    fitter->m_VerticalFit = ContentSizeFitterFitMode::PreferredSize;
    UI::RectTransform& a = Node("a", &root);
    UI::RectTransform& b = Node("b", &root);
    AddElement(a, -1, -1, -1, 40);
    AddElement(b, -1, -1, -1, 40);
    Rebuild(root);
    // Two children of 40 without spacing or padding.
    EXPECT_NEAR(80, root.GetRect().height, 1e-3f);
    // Placed against the fitted height: with the old 300 they would start 220 down.
    ExpectPlacement(a, {0, 0, 100, 40});
    ExpectPlacement(b, {0, 40, 100, 40});
}
}
