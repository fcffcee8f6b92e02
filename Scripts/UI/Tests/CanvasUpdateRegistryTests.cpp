// The canvas update registry driven by the canvases' will-render event: stage order (parents first,
// layout 0 to 2, clipping, graphics 3 and 4), registration during the passes, failing and
// destroyed elements, refused calls and their logged texts, and the ancestor count.

#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/Tests/RectTransformStandIn.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Drives the canvas update registry with script classes whose methods append short texts to
// g_Calls, so a test can compare one whole frame, call by call, with an expected list. Elements
// are queued through the registry's script methods, RenderFrame raises the canvases' event, and
// ExpectIdle then checks that queues, flags and profiler samples are back at rest. Tests change
// what an element does through hooks looked up by tag. The call list, the hooks and the registry
// are shared by the process, so the fixture resets them around each test and tests clear them
// between cases.
KAVRIN_DECLARE_CLASS(UIRegistryTests_Element);
KAVRIN_DECLARE_CLASS(UIRegistryTests_KeyedElement);
KAVRIN_DECLARE_CLASS(UIRegistryTests_Clipper);
KAVRIN_DECLARE_CLASS(UIRegistryTests_Sub0);
KAVRIN_DECLARE_CLASS(UIRegistryTests_Sub1);
KAVRIN_DECLARE_CLASS(UIRegistryTests_Sub2);
KAVRIN_DECLARE_CLASS(UIRegistryTests_Sub3);
KAVRIN_DECLARE_CLASS(UIRegistryTests_Sub4);
KAVRIN_DECLARE_CLASS(UIRegistryTests_Sub5);
KAVRIN_DECLARE_CLASS(UIRegistryTests_Sub6);
KAVRIN_DECLARE_CLASS(UIRegistryTests_Sub7);
KAVRIN_DECLARE_CLASS(UIRegistryTests_Sub8);
KAVRIN_DECLARE_CLASS(UIRegistryTests_Sub9);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);

namespace UIRegistryTests
{
using namespace scripttest;
using namespace ZolvaEngine::UI;
using Obj = kavrin::Object;

// An element that is an engine object (alive while m_CachedPtr is set) with a transform.
struct Element
{
    // Comes first so that an Element pointer can also be used as an engine object or, through its
    // header, as a plain script object.
    ZolvaEngine::Object base;
    // Identifies the element in g_Calls and selects its hooks. It need not be unique: the table
    // tests create a new element with tag 1 for each case.
    int32_t tag;
    // May be read directly, without the getter, when a test rewires parents. The transform has its
    // own handle from TransformAt.
    ZolvaEngine::Transform* m_Transform;
};

// A plain element equal to every other one with the same key (as layout rebuilders are per root).
struct KeyedElement
{
    // The header leads the struct, and there is no m_CachedPtr here: this element is a canvas
    // element without being an engine object, so the registry must go through the interface to ask
    // whether it is destroyed.
    kavrin::Object header;
    // Serves as both the equality value and the hash code.
    int32_t key;
};

// Has no state: its one job is to leave "clip" in the call list, which shows where clipping falls
// between the layout and graphic stages.
struct Clipper
{
    kavrin::Object header;
};

// The calls in the order they happened. Tag 2 in stage 1 gives "2:1", its completions give
// "2:layout done" and "2:graphic done", key 7 in stage 0 gives "k7:0".
std::vector<std::string> g_Calls;
// What an element does while it is rebuilt, by tag (stage given); may raise.
std::map<int32_t, std::function<void(int32_t stage)>> g_OnRebuild;
// Looked up by tag from LayoutComplete only; graphic completion has no hook.
std::map<int32_t, std::function<void()>> g_OnComplete;

// The call is recorded before the hook runs, so a rebuild that raises still leaves its entry. The
// expected lists of the failure tests count on this.
void Element_Rebuild(Element* self, CanvasUpdate executing)
{
    g_Calls.push_back(std::to_string(self->tag) + ":" + std::to_string(static_cast<int32_t>(executing)));
    // Uses find because operator[] would insert an empty function for a tag without a hook, and
    // calling that would throw.
    if (auto found = g_OnRebuild.find(self->tag); found != g_OnRebuild.end())
        found->second(static_cast<int32_t>(executing));
}
// Tag 13's transform cannot be read.
ZolvaEngine::Transform* Element_get_transform(Element* self)
{
    // The raise comes from the getter itself, so it strikes whenever the registry asks for the
    // transform, which it does to sort the layout queue.
    if (self->tag == 13)
        kavrin_raise_invalid_operation("no transform");
    return self->m_Transform;
}
// Records first and runs the hook second, as Element_Rebuild does, so a failing completion is
// still visible in the list.
void Element_LayoutComplete(Element* self)
{
    g_Calls.push_back(std::to_string(self->tag) + ":layout done");
    if (auto found = g_OnComplete.find(self->tag); found != g_OnComplete.end())
        found->second();
}
// Ten subclasses that each rebuild in their own way ("c<class>/<tag>:<stage>"), more than the
// registry keeps resolved calls for at once.
struct SubElement
{
    // Adds no fields, so NewElement can create any of the subclasses and fill it in through an
    // Element pointer.
    Element base;
};
// Each class table below binds its own N, so the prefix proves which override ran: class 3 with
// tag 103 in stage 4 records "c3/103:4". Hooks are not consulted here, so g_OnRebuild has no
// effect on these elements.
template <int N>
void SubElement_Rebuild(SubElement* self, CanvasUpdate executing)
{
    g_Calls.push_back("c" + std::to_string(N) + "/" + std::to_string(self->base.tag) + ":" + std::to_string(static_cast<int32_t>(executing)));
}
void Element_GraphicUpdateComplete(Element* self) { g_Calls.push_back(std::to_string(self->tag) + ":graphic done"); }
// Reads the pointer at the time of the call, so a test destroys an element simply by writing 0 to
// m_CachedPtr, even in the middle of a pass.
bool Element_IsDestroyed(Element* self) { return self->base.m_CachedPtr == 0; }
// The registry's refusal messages begin with this text, which is how the log checks tell which
// element was refused.
kavrin::String* Element_ToString(Element* self) { return kavrin_string_new(("element " + std::to_string(self->tag)).c_str()); }

// Records the key and not the object, so rebuilding two equal elements would show up as a doubled
// entry for that key.
void KeyedElement_Rebuild(KeyedElement* self, CanvasUpdate executing)
{
    g_Calls.push_back("k" + std::to_string(self->key) + ":" + std::to_string(static_cast<int32_t>(executing)));
}
// Without a transform the element counts as having no ancestors, which the comparison test relies
// on.
ZolvaEngine::Transform* KeyedElement_get_transform(KeyedElement*) { return nullptr; }
// Bound to both completion methods in the class table; it records nothing, so keyed elements
// appear in g_Calls only through their rebuilds.
void KeyedElement_Complete(KeyedElement*) {}
bool KeyedElement_IsDestroyed(KeyedElement*) { return false; }
// The cast gives null for an object of another class, which then compares as unequal.
bool KeyedElement_Equals(KeyedElement* self, kavrin::Object* other)
{
    auto* keyed = reinterpret_cast<KeyedElement*>(kavrin_object_isinst(other, UIRegistryTests_KeyedElement));
    return keyed != nullptr && keyed->key == self->key;
}
// Equal keys must give equal hashes, or a lookup by hash could miss the equal element that is
// already queued.
int32_t KeyedElement_GetHashCode(KeyedElement* self) { return self->key; }

void Clipper_PerformClipping(Clipper*) { g_Calls.push_back("clip"); }

// The profiler markers: stood in when the process has no native for them, counted then.
int32_t g_SamplesOpen = 0;
// Begin and end change one signed counter, so a missing end leaves it above 0 and a stray end
// takes it below; ExpectIdle rejects both. When the process has its own natives the counter just
// stays at 0.
void RegistryTestBeginSample(int32_t) { ++g_SamplesOpen; }
void RegistryTestEndSample(int32_t) { --g_SamplesOpen; }

// Keeps the script objects of a test alive, wraps the registry's script methods and raises frames.
// The wrappers are static so that lambdas without captures can call them.
class CanvasUpdateRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavrin_init("KAVRIN Root Domain");
        // A fatal failure here makes the test framework skip the test body, so no test runs on a
        // runtime that did not start properly. TearDown still runs.
        ASSERT_EQ(0, kavrin_startup_error_count());
        InstallLogSink();
        rectstandin::Install();
        rectstandin::Reset();
        // The initializer of a function-local static runs once per process, so the natives are
        // added at most once however many tests run. Each name is looked up separately, because a
        // process may have one and not the other.
        static const bool profiler = [] {
            if (!kavrin_lookup_native("ZolvaEngine.UISystemProfilerApi::BeginSample"))
                kavrin::AddInternalCall("ZolvaEngine.UISystemProfilerApi::BeginSample", &RegistryTestBeginSample);
            if (!kavrin_lookup_native("ZolvaEngine.UISystemProfilerApi::EndSample"))
                kavrin::AddInternalCall("ZolvaEngine.UISystemProfilerApi::EndSample", &RegistryTestEndSample);
            return true;
        }();
        (void)profiler;
        // The registry is reset before the logs and g_Calls are cleared, so anything the reset
        // might record does not reach the test.
        CanvasUpdateRegistry_ResetForTests();
        LogRecords().clear();
        LoggedExceptions().clear();
        g_Calls.clear();
        // Hooks from an earlier test capture its local variables by reference; running one after
        // that test has returned would touch dead variables.
        g_OnRebuild.clear();
        g_OnComplete.clear();
    }

    void TearDown() override
    {
        // The clipper registry outlives the test, so a clipper left in it would add "clip" to the
        // lists of later tests.
        if (m_Clipper)
            ClipperRegistry_Unregister(m_Clipper);
        CanvasUpdateRegistry_ResetForTests();
        // Handles are freed last, after the clipper is unregistered and the registry reset, so the
        // objects stay alive while those steps may still refer to them.
        for (uint32_t handle : m_Keep)
            kavrin_gchandle_free(handle);
    }

    // Tests hold raw pointers in C++ variables, so each object gets a handle that keeps it from
    // being collected until TearDown. Returning the argument lets the call wrap a creation
    // expression.
    Obj* Keep(Obj* object)
    {
        m_Keep.push_back(kavrin_gchandle_new(object, false));
        return object;
    }

    // A live transform `depth` levels below a new root.
    ZolvaEngine::Transform* TransformAt(int32_t depth)
    {
        // Builds the chain from the bottom up and returns the bottom. With depth 2, three
        // transforms are made: the returned one, its parent and its grandparent; with depth 0 the
        // loop is skipped and the transform is itself a root.
        Obj* transform = Keep(kavrin_object_new(ZolvaEngine_Transform));
        // Being non-zero is what makes the transform count as live; the ancestor test sets it back
        // to 0 to get a destroyed one.
        reinterpret_cast<ZolvaEngine::Object*>(transform)->m_CachedPtr = 0x1000;
        Obj* child = transform;
        for (int32_t i = 0; i < depth; ++i)
        {
            Obj* parent = Keep(kavrin_object_new(ZolvaEngine_Transform));
            reinterpret_cast<ZolvaEngine::Object*>(parent)->m_CachedPtr = 0x1000;
            rectstandin::Parents()[child] = parent;
            child = parent;
        }
        return reinterpret_cast<ZolvaEngine::Transform*>(transform);
    }

    // Each element gets a transform chain of its own, so two elements at the same depth share no
    // parents unless a test rewires them.
    Element* NewElement(int32_t tag, int32_t depth = 0, kavrin::Class* klass = UIRegistryTests_Element)
    {
        auto* element = reinterpret_cast<Element*>(Keep(kavrin_object_new(klass)));
        element->base.m_CachedPtr = 0x2000;
        element->tag = tag;
        element->m_Transform = TransformAt(depth);
        return element;
    }

    // Makes a new object on each call, so two calls with one key give elements that are equal but
    // not identical.
    KeyedElement* NewKeyed(int32_t key)
    {
        auto* element = reinterpret_cast<KeyedElement*>(Keep(kavrin_object_new(UIRegistryTests_KeyedElement)));
        element->key = key;
        return element;
    }

    // Finds the method by its script name and parameter names, so tests call it as scripts do and
    // a renamed parameter would break the lookup.
    static kavrin::Method* Registry(const char* name, std::initializer_list<const char*> params)
    {
        return FindMember(ZolvaEngine_UI_CanvasUpdateRegistry, name, params);
    }
    // Takes an untyped pointer so that both kinds of element, and null, can be passed.
    static bool TryLayout(void* element) { return Invoke<bool>(Registry("TryRegisterForLayoutRebuild", {"element"}), nullptr, element); }
    static bool TryGraphic(void* element) { return Invoke<bool>(Registry("TryRegisterForGraphicRebuild", {"element"}), nullptr, element); }
    static void Unregister(void* element) { Invoke<void>(Registry("UnregisterForRebuild", {"element"}), nullptr, element); }

    // The canvases' will-render event, as the canvas system raises it once a frame.
    static void RenderFrame()
    {
        // The registry is not called directly: the passes run only if it has subscribed to this
        // event.
        kavrin::Method* send = FindMember(ZolvaEngine_Canvas, "SendWillRenderCanvases", {});
        Invoke<void>(send, nullptr);
    }

    // Call it at most once per test. Only the last clipper is remembered, so TearDown would leave
    // an earlier one registered.
    void AddClipper()
    {
        m_Clipper = Keep(kavrin_object_new(UIRegistryTests_Clipper));
        ClipperRegistry_Register(m_Clipper);
    }

    static CanvasUpdateRegistry* Instance() { return CanvasUpdateRegistry_get_instance(); }

    // Uses EXPECT checks, so one failure does not hide the others. The queues must be empty too,
    // which means it fits only where nothing has been queued for the next frame.
    void ExpectIdle()
    {
        EXPECT_FALSE(Instance()->m_PerformingLayoutUpdate);
        EXPECT_FALSE(Instance()->m_PerformingGraphicUpdate);
        EXPECT_EQ(0, IndexedSet_get_Count(Instance()->m_LayoutRebuildQueue));
        EXPECT_EQ(0, IndexedSet_get_Count(Instance()->m_GraphicRebuildQueue));
        EXPECT_EQ(0, g_SamplesOpen) << "every profiler sample opened is closed";
    }

    std::vector<uint32_t> m_Keep;
    // Stays null in tests that never call AddClipper; their expected lists therefore hold no
    // "clip".
    Obj* m_Clipper = nullptr;
};

using Calls = std::vector<std::string>;

TEST_F(CanvasUpdateRegistryTest, AFrameRunsLayoutStagesParentsFirstThenClipsThenGraphicStages)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> layout;   // (tag, depth) in registration order
        // The complete call list of the frame, so an extra call fails the case as much as a
        // missing one.
        Calls expected;
    };
    // In the first case tag 2 is queued first but lies two levels down, so sorting puts tag 1
    // ahead. A stage visits all elements before the next stage starts, and completions come after
    // stage 2.
    const Case cases[] = {
        {"child registered before its root",
         {{2, 2}, {1, 0}},
         {"1:0", "2:0", "1:1", "2:1", "1:2", "2:2", "1:layout done", "2:layout done", "clip", "9:3", "9:4", "9:graphic done"}},
        {"already in order",
         {{1, 0}, {2, 2}},
         {"1:0", "2:0", "1:1", "2:1", "1:2", "2:2", "1:layout done", "2:layout done", "clip", "9:3", "9:4", "9:graphic done"}},
        {"three depths",
         {{3, 3}, {1, 0}, {2, 1}},
         {"1:0", "2:0", "3:0", "1:1", "2:1", "3:1", "1:2", "2:2", "3:2", "1:layout done", "2:layout done", "3:layout done", "clip", "9:3",
          "9:4", "9:graphic done"}},
    };
    // Registered once before the loop; the same clipper serves all cases and the empty frame at
    // the end.
    AddClipper();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Calls.clear();
        for (auto [tag, depth] : c.layout)
            EXPECT_TRUE(TryLayout(NewElement(tag, depth)));
        // Tag 9 is queued for graphics only, so its entries mark the graphic stages and show that
        // clipping comes before them.
        EXPECT_TRUE(TryGraphic(NewElement(9, 1)));
        RenderFrame();
        EXPECT_EQ(c.expected, g_Calls);
        ExpectIdle();
    }
    // A frame with nothing queued still clips.
    g_Calls.clear();
    RenderFrame();
    EXPECT_EQ((Calls{"clip"}), g_Calls);
}

TEST_F(CanvasUpdateRegistryTest, AnElementQueuedTwiceOrAnEqualElementIsRebuiltOncePerStage)
{
    Element* a = NewElement(1);
    EXPECT_TRUE(TryLayout(a));
    EXPECT_FALSE(TryLayout(a));
    // The variant without a result must ignore the duplicate as well; if it queued a second entry,
    // the counts per stage below would reach 2.
    Invoke<void>(Registry("RegisterForLayoutRebuild", {"element"}), nullptr, a);
    EXPECT_TRUE(TryGraphic(a));
    EXPECT_FALSE(TryGraphic(a));
    // Equal elements (same key, distinct objects) share one entry in each queue.
    EXPECT_TRUE(TryLayout(NewKeyed(7)));
    EXPECT_FALSE(TryLayout(NewKeyed(7)));
    EXPECT_TRUE(TryLayout(NewKeyed(8)));
    EXPECT_TRUE(TryGraphic(NewKeyed(7)));
    EXPECT_FALSE(TryGraphic(NewKeyed(7)));
    RenderFrame();
    // Indexed by stage: 0 to 2 come from the layout queue, 3 and 4 from the graphic queue.
    int perStage[5] = {};
    int keyedSeven = 0;
    for (const std::string& call : g_Calls)
    {
        // Three characters beginning with 1 match only "1:0" to "1:4". Completion entries are
        // longer and keyed entries begin with k. The third character is the stage digit.
        if (call.size() == 3 && call[0] == '1')
            ++perStage[call[2] - '0'];
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (call.rfind("k7:", 0) == 0)
            ++keyedSeven;
    }
    for (int stage = 0; stage < 5; ++stage)
        EXPECT_EQ(1, perStage[stage]) << "stage " << stage;
    EXPECT_EQ(5, keyedSeven) << "key 7 rebuilt once in each of the five stages";
    ExpectIdle();
}

TEST_F(CanvasUpdateRegistryTest, ElementsRegisteredDuringALayoutStageJoinTheRestOfThePass)
{
    struct Case
    {
        int32_t registeringStage;
        Calls newcomer;   // the calls the newcomer (tag 5) receives
    };
    // Registered in stage 1, the newcomer misses stage 0 but still gets stage 1. The stage loop
    // must therefore notice entries that are appended while it runs, not stop at the count it
    // started with.
    const Case cases[] = {
        {0, {"5:0", "5:1", "5:2", "5:layout done"}},
        {1, {"5:1", "5:2", "5:layout done"}},
        {2, {"5:2", "5:layout done"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.registeringStage);
        g_Calls.clear();
        Element* host = NewElement(1);
        Element* newcomer = NewElement(5);
        // Captures the locals of this iteration by reference. The next case overwrites the hook
        // before it runs a frame, so the old one is not called after its variables are gone.
        g_OnRebuild[1] = [&](int32_t stage) {
            if (stage == c.registeringStage)
            {
                EXPECT_TRUE(TryLayout(newcomer));
            }
            // Registering itself again during its own rebuild neither loops nor queues twice.
            EXPECT_FALSE(TryLayout(host));
        };
        TryLayout(host);
        RenderFrame();
        Calls seen;
        // Comparing the first character is enough because the tags in this test have one digit.
        for (const std::string& call : g_Calls)
            if (call[0] == '5')
                seen.push_back(call);
        EXPECT_EQ(c.newcomer, seen);
        // The host's three layout entries must add up to 3: registering itself again must not
        // bring extra rebuilds.
        EXPECT_EQ(3, std::count(g_Calls.begin(), g_Calls.end(), "1:0") + std::count(g_Calls.begin(), g_Calls.end(), "1:1") +
                         std::count(g_Calls.begin(), g_Calls.end(), "1:2"));
        ExpectIdle();
    }
}

TEST_F(CanvasUpdateRegistryTest, AFailingRebuildIsLoggedAndEveryOtherRebuildStillRuns)
{
    struct Case
    {
        const char* name;
        bool layout;
        // Stages 0 to 2 belong to layout and 3 and 4 to graphics, so the value has to agree with
        // the layout flag or the hook would never raise.
        int32_t failingStage;
        Calls expected;
    };
    // The failing element keeps its place: after raising in stage 1, tag 1 still gets "1:2" and
    // its completion, and tag 2 loses nothing.
    const Case cases[] = {
        {"layout stage 1", true, 1, {"1:0", "2:0", "1:1", "2:1", "1:2", "2:2", "1:layout done", "2:layout done"}},
        {"graphic stage 3", false, 3, {"1:3", "2:3", "1:4", "2:4", "1:graphic done", "2:graphic done"}},
        {"graphic stage 4", false, 4, {"1:3", "2:3", "1:4", "2:4", "1:graphic done", "2:graphic done"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Calls.clear();
        LoggedExceptions().clear();
        g_OnRebuild[1] = [&](int32_t stage) {
            if (stage == c.failingStage)
                kavrin_raise_invalid_operation("rebuild failed");
        };
        Element* failing = NewElement(1);
        Element* next = NewElement(2, 1);
        if (c.layout)
        {
            TryLayout(failing);
            TryLayout(next);
        }
        else
        {
            TryGraphic(failing);
            TryGraphic(next);
        }
        RenderFrame();
        EXPECT_EQ(c.expected, g_Calls);
        // Exactly one record, since the hook raises in a single stage. The log sink gives the
        // short type name, unlike RaisedBy, which gives the full one.
        EXPECT_EQ((std::vector<std::string>{"InvalidOperationException"}), LoggedExceptions());
        ExpectIdle();
    }
}

TEST_F(CanvasUpdateRegistryTest, RegisteringForGraphicsDuringTheGraphicPassIsRefusedAndLogged)
{
    Element* host = NewElement(1);
    Element* late = NewElement(2);
    // Both start as true, so the checks for false also prove that the hook ran and stored its
    // results.
    bool hostAgain = true;
    bool lateResult = true;
    g_OnRebuild[1] = [&](int32_t stage) {
        // Limits the attempts to one stage. Without this, stage 4 would try again and there would
        // be four log records, not two.
        if (stage != 3)
            return;
        hostAgain = TryGraphic(host);
        lateResult = TryGraphic(late);
        // Layout registration stays open during the graphic pass (it waits for the next frame).
        EXPECT_TRUE(TryLayout(late));
    };
    TryGraphic(host);
    RenderFrame();
    EXPECT_FALSE(hostAgain);
    EXPECT_FALSE(lateResult);
    EXPECT_EQ((Calls{"1:3", "1:4", "1:graphic done"}), g_Calls) << "the refused element is not rebuilt this frame";
    // Must be fatal, since the following lines index into the records.
    ASSERT_EQ(2u, LogRecords().size());
    EXPECT_EQ(0, LogRecords()[0].type);
    EXPECT_EQ("element 1 cannot be added for graphic rebuild while the graphic rebuild loop is running.", LogRecords()[0].text);
    EXPECT_EQ("element 2 cannot be added for graphic rebuild while the graphic rebuild loop is running.", LogRecords()[1].text);
    // The layout registration made during the graphic pass runs next frame.
    g_Calls.clear();
    // The hook for tag 1 is still installed but does not run, because only tag 2 is queued for
    // this frame.
    RenderFrame();
    EXPECT_EQ((Calls{"2:0", "2:1", "2:2", "2:layout done"}), g_Calls);
    ExpectIdle();
}

TEST_F(CanvasUpdateRegistryTest, UnregisteringCompletesBothSidesUnlessThatSidesPassIsRunning)
{
    // Outside a pass: both completion calls, also for an element in neither queue.
    Element* loose = NewElement(1);
    Unregister(loose);
    EXPECT_EQ((Calls{"1:layout done", "1:graphic done"}), g_Calls);
    EXPECT_TRUE(LogRecords().empty());

    Element* queued = NewElement(2);
    TryLayout(queued);
    TryGraphic(queued);
    Unregister(queued);
    EXPECT_EQ(0, IndexedSet_get_Count(Instance()->m_LayoutRebuildQueue));
    EXPECT_EQ(0, IndexedSet_get_Count(Instance()->m_GraphicRebuildQueue));

    // During the layout pass: the layout side is refused and logged, the graphic side goes ahead.
    g_Calls.clear();
    Element* host = NewElement(3);
    // One level below the host, so it sorts after it and has not yet been rebuilt in stage 0 when
    // the host's hook tries to unregister it.
    Element* target = NewElement(4, 1);
    TryLayout(host);
    TryLayout(target);
    TryGraphic(target);
    g_OnRebuild[3] = [&](int32_t stage) {
        if (stage == 0)
            Unregister(target);
    };
    RenderFrame();
    // "4:graphic done" follows "3:0" directly because unregistering completes the graphic side at
    // once, inside the hook. No "4:3" or "4:4" comes later, yet the target runs through all its
    // layout stages.
    EXPECT_EQ((Calls{"3:0", "4:graphic done", "4:0", "3:1", "4:1", "3:2", "4:2", "3:layout done", "4:layout done"}), g_Calls)
        << "the target stays in the layout queue and leaves the graphic queue";
    ASSERT_EQ(1u, LogRecords().size());
    EXPECT_EQ("element 4 cannot be removed from the rebuild list while a rebuild loop is running.", LogRecords()[0].text);

    // During the graphic pass: the reverse.
    g_Calls.clear();
    // Cleared so that the second half can again expect exactly one record and read it at index 0.
    LogRecords().clear();
    g_OnRebuild.clear();
    TryGraphic(host);
    TryGraphic(target);
    g_OnRebuild[3] = [&](int32_t stage) {
        if (stage == 3)
            Unregister(target);
    };
    RenderFrame();
    // Mirrors the layout half: the layout completion arrives inside the hook, while the target
    // keeps its stages 3 and 4 and completes with the pass.
    EXPECT_EQ((Calls{"3:3", "4:layout done", "4:3", "3:4", "4:4", "3:graphic done", "4:graphic done"}), g_Calls);
    ASSERT_EQ(1u, LogRecords().size());
    EXPECT_EQ("element 4 cannot be removed from the rebuild list while a rebuild loop is running.", LogRecords()[0].text);
    ExpectIdle();
}

TEST_F(CanvasUpdateRegistryTest, TheFlagsAreSetOnlyInsideTheirPass)
{
    kavrin::Method* layout = Registry("IsRebuildingLayout", {});
    kavrin::Method* graphics = Registry("IsRebuildingGraphics", {});
    std::vector<std::string> seen;
    // Asks for both flags from inside the rebuild and writes them next to the stage: "2 L-" means
    // stage 2 with only the layout flag set.
    g_OnRebuild[1] = [&](int32_t stage) {
        seen.push_back(std::to_string(stage) + (Invoke<bool>(layout, nullptr) ? " L" : " -") + (Invoke<bool>(graphics, nullptr) ? "G" : "-"));
    };
    Element* element = NewElement(1);
    TryLayout(element);
    TryGraphic(element);
    EXPECT_FALSE(Invoke<bool>(layout, nullptr));
    RenderFrame();
    EXPECT_EQ((std::vector<std::string>{"0 L-", "1 L-", "2 L-", "3 -G", "4 -G"}), seen);
    EXPECT_FALSE(Invoke<bool>(layout, nullptr));
    EXPECT_FALSE(Invoke<bool>(graphics, nullptr));
}

TEST_F(CanvasUpdateRegistryTest, DestroyedElementsAreDroppedBeforeThePassOrSkippedAfterTheirOwnRebuild)
{
    Element* gone = NewElement(1);
    Element* kept = NewElement(2);
    TryLayout(gone);
    TryLayout(kept);
    TryGraphic(gone);
    gone->base.m_CachedPtr = 0;   // destroyed while queued
    RenderFrame();
    // Tag 1 was queued on both sides, so it gets both completions and no stage, all before tag 2's
    // first rebuild.
    EXPECT_EQ((Calls{"1:layout done", "1:graphic done", "2:0", "2:1", "2:2", "2:layout done"}), g_Calls)
        << "the layout queue is swept before the graphic queue; a destroyed element only completes";
    ExpectIdle();

    // Destroyed during its own rebuild: its later stages are skipped, its completion still comes.
    g_Calls.clear();
    Element* self = NewElement(3);
    Element* after = NewElement(4);
    // Runs after "3:3" has been recorded, so that entry remains. The registry has to check for
    // destruction again before stage 4, not just once before the pass.
    g_OnRebuild[3] = [&](int32_t stage) {
        if (stage == 3)
            self->base.m_CachedPtr = 0;
    };
    TryGraphic(self);
    TryGraphic(after);
    RenderFrame();
    EXPECT_EQ((Calls{"3:3", "4:3", "4:4", "3:graphic done", "4:graphic done"}), g_Calls);
    EXPECT_TRUE(LoggedExceptions().empty());
    ExpectIdle();
}

TEST_F(CanvasUpdateRegistryTest, AFailingCompletionIsLoggedAndTheQueuesStillEmpty)
{
    Element* failing = NewElement(1);
    Element* next = NewElement(2, 1);
    // Raises after "1:layout done" has been recorded; tag 2's completion must still follow it.
    g_OnComplete[1] = [] { kavrin_raise_invalid_operation("completion failed"); };
    TryLayout(failing);
    TryLayout(next);
    RenderFrame();
    EXPECT_EQ((Calls{"1:0", "2:0", "1:1", "2:1", "1:2", "2:2", "1:layout done", "2:layout done"}), g_Calls);
    EXPECT_EQ((std::vector<std::string>{"InvalidOperationException"}), LoggedExceptions());
    ExpectIdle();
    EXPECT_TRUE(TryLayout(failing)) << "the element may register again";
}

TEST_F(CanvasUpdateRegistryTest, AFrameForcedFromInsideARebuildDoesNotStartASecondPass)
{
    Element* a = NewElement(1);
    Element* b = NewElement(2, 1);
    // Raises the same event again from a layout stage and from a graphic stage. If the registry
    // started a nested pass, stage 0 would call this hook again and recurse without end. The
    // expected list also shows that the nested frame in stage 0 does not start the graphic stages
    // early.
    g_OnRebuild[1] = [](int32_t stage) {
        if (stage == 0 || stage == 3)
            RenderFrame();
    };
    TryLayout(a);
    TryLayout(b);
    TryGraphic(a);
    RenderFrame();
    EXPECT_EQ((Calls{"1:0", "2:0", "1:1", "2:1", "1:2", "2:2", "1:layout done", "2:layout done", "1:3", "1:4", "1:graphic done"}), g_Calls);
    ExpectIdle();
}

TEST_F(CanvasUpdateRegistryTest, AnElementWhoseTransformCannotBeReadSortsAsARootAndIsStillRebuilt)
{
    TryLayout(NewElement(2, 3));
    // At its real depth of 5 this element would sort last; with its transform unreadable it counts
    // as depth 0 and comes first.
    TryLayout(NewElement(13, 5));
    TryLayout(NewElement(1, 1));
    RenderFrame();
    EXPECT_EQ((Calls{"13:0", "1:0", "2:0", "13:1", "1:1", "2:1", "13:2", "1:2", "2:2", "13:layout done", "1:layout done", "2:layout done"}),
              g_Calls);
    // A single record for a getter that raises on each call: the sort must not read and log the
    // transform anew for every comparison.
    EXPECT_EQ((std::vector<std::string>{"InvalidOperationException"}), LoggedExceptions());
    ExpectIdle();
}

TEST_F(CanvasUpdateRegistryTest, ElementsAtEqualDepthKeepTheirQueueOrderAndNestedOnesShareTheirParents)
{
    // Siblings and a nested element under one parent chain: shared parents, one sort.
    ZolvaEngine::Transform* parent = TransformAt(2);
    // The new element's transform starts as a root; giving it a parent entry moves it below the
    // given transform. With the parent at depth 2, tags 4 and 5 end up at depth 3, and tag 6,
    // placed below tag 4, at depth 4.
    auto under = [&](int32_t tag, ZolvaEngine::Transform* above) {
        Element* element = NewElement(tag);
        rectstandin::Parents()[reinterpret_cast<Obj*>(element->m_Transform)] = reinterpret_cast<Obj*>(above);
        return element;
    };
    Element* a = under(4, parent);
    Element* b = under(5, parent);
    Element* c = under(6, a->m_Transform);
    Element* top = NewElement(7, 0);
    Element* shallow = NewElement(8, 1);
    // The queue order is 6, 5, 8, 4, 7. Tags 5 and 4 have equal depth, so they must stay in that
    // order, which a sort that is not stable could reverse.
    for (Element* e : {c, b, shallow, a, top})
        TryLayout(e);
    RenderFrame();
    // Five elements are queued, so the first five calls are exactly stage 0.
    Calls stage0(g_Calls.begin(), g_Calls.begin() + 5);
    EXPECT_EQ((Calls{"7:0", "8:0", "5:0", "4:0", "6:0"}), stage0) << "depths 0 and 1, the two at depth 3 in queue order, then depth 4";
    ExpectIdle();
}

TEST_F(CanvasUpdateRegistryTest, ElementsOfManyClassesAreEachRebuiltByTheirOwnClass)
{
    // Eleven classes in turn, twice over and again the next frame: each element's own override
    // every time, however many classes were seen before it.
    kavrin::Class* const classes[] = {UIRegistryTests_Sub0, UIRegistryTests_Sub1, UIRegistryTests_Sub2, UIRegistryTests_Sub3,
                                      UIRegistryTests_Sub4, UIRegistryTests_Sub5, UIRegistryTests_Sub6, UIRegistryTests_Sub7,
                                      UIRegistryTests_Sub8, UIRegistryTests_Sub9, UIRegistryTests_Element};
    // Holds 22 elements, two of each class, with classes changing from one element to the next so
    // that no class comes twice in a row.
    std::vector<Element*> elements;
    for (int32_t round = 0; round < 2; ++round)
        for (int32_t c = 0; c < 11; ++c)
            elements.push_back(NewElement(100 + round * 11 + c, 0, classes[c]));
    // The elements leave the queue after a frame, so they are queued again for the second one,
    // when their classes have been seen before.
    for (int32_t frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        g_Calls.clear();
        for (Element* element : elements)
            TryGraphic(element);
        RenderFrame();
        Calls expected;
        for (int32_t stage : {3, 4})
            for (Element* element : elements)
            {
                const int32_t c = (element->tag - 100) % 11;
                const std::string rebuilt = std::to_string(element->tag) + ":" + std::to_string(stage);
                // Index 10 is the plain Element class, whose rebuild writes no class prefix.
                expected.push_back(c < 10 ? "c" + std::to_string(c) + "/" + rebuilt : rebuilt);
            }
        for (Element* element : elements)
            expected.push_back(std::to_string(element->tag) + ":graphic done");
        EXPECT_EQ(expected, g_Calls);
    }
    // Callers outside a frame share the implementations the registry keeps: still each class's own.
    g_Calls.clear();
    Calls expected;
    for (Element* element : elements)
    {
        // Calls through the interface directly, with no queue or pass involved. PostLayout is
        // stage 2, hence the ":2" in the expected text.
        ICanvasElement_Rebuild(&element->base.header, CanvasUpdate::PostLayout);
        ICanvasElement_LayoutComplete(&element->base.header);
        const int32_t c = (element->tag - 100) % 11;
        const std::string rebuilt = std::to_string(element->tag) + ":2";
        expected.push_back(c < 10 ? "c" + std::to_string(c) + "/" + rebuilt : rebuilt);
        expected.push_back(std::to_string(element->tag) + ":layout done");
    }
    EXPECT_EQ(expected, g_Calls);
    ExpectIdle();
}

TEST_F(CanvasUpdateRegistryTest, EmptyReferencesAreRefusedByTheQueueOrTheCompletionCall)
{
    EXPECT_EQ("System.ArgumentNullException", RaisedBy([] { TryLayout(nullptr); }).type);
    EXPECT_EQ("System.ArgumentNullException", RaisedBy([] { TryGraphic(nullptr); }).type);
    // Unregistering raises a different type: nothing checks the argument first, and the completion
    // call on the null element is what fails.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { Unregister(nullptr); }).type);
    ExpectIdle();
}

TEST_F(CanvasUpdateRegistryTest, AncestorCountsAndTheirComparison)
{
    kavrin::Method* count = Registry("CountAncestors", {"child"});
    ZolvaEngine::Transform* destroyed = TransformAt(2);
    // Two parents remain above it, yet the expected count is 0: whether the transform itself is
    // alive has to be tested before its parents are walked.
    reinterpret_cast<ZolvaEngine::Object*>(destroyed)->m_CachedPtr = 0;
    struct Case
    {
        const char* name;
        ZolvaEngine::Transform* transform;
        int32_t expected;
    };
    const Case cases[] = {
        {"none", nullptr, 0}, {"destroyed", destroyed, 0}, {"root", TransformAt(0), 0}, {"one below", TransformAt(1), 1}, {"five below", TransformAt(5), 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Invoke<int32_t>(count, nullptr, c.transform));
    }
    kavrin::Method* compare = Registry("CompareByAncestorCount", {"x", "y"});
    // The result is the exact difference, x's count minus y's, not just a sign: 1 - 4 = -3. The
    // keyed element below has no transform and counts as 0, so that comparison gives 2.
    EXPECT_EQ(-3, Invoke<int32_t>(compare, nullptr, NewElement(1, 1), NewElement(2, 4)));
    EXPECT_EQ(0, Invoke<int32_t>(compare, nullptr, NewElement(1, 2), NewElement(2, 2)));
    EXPECT_EQ(2, Invoke<int32_t>(compare, nullptr, NewElement(1, 2), NewKeyed(1)));
}
}

// Makes the C++ functions above into a script class. The declaration text names the base class and
// the interface, and the method texts give the names under which the interface calls reach these
// functions, so they must match the interface's own method names.
KAVRIN_BEGIN_CLASS(UIRegistryTests_Element, UIRegistryTests::Element, "ScriptLayerTests.dll",
                   "public class UIRegistryTests.Element : ZolvaEngine.Object, ZolvaEngine.UI.ICanvasElement")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_FIELD(m_Transform, "public")
    KAVRIN_METHOD(UIRegistryTests::Element_Rebuild, "public virtual Rebuild(executing)")
    KAVRIN_METHOD(UIRegistryTests::Element_get_transform, "public virtual get_transform()")
    KAVRIN_METHOD(UIRegistryTests::Element_LayoutComplete, "public virtual LayoutComplete()")
    KAVRIN_METHOD(UIRegistryTests::Element_GraphicUpdateComplete, "public virtual GraphicUpdateComplete()")
    KAVRIN_METHOD(UIRegistryTests::Element_IsDestroyed, "public virtual IsDestroyed()")
    KAVRIN_METHOD(UIRegistryTests::Element_ToString, "public override ToString()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(UIRegistryTests_KeyedElement, UIRegistryTests::KeyedElement, "ScriptLayerTests.dll",
                   "public class UIRegistryTests.KeyedElement : ZolvaEngine.UI.ICanvasElement")
    KAVRIN_FIELD(key, "public")
    KAVRIN_METHOD(UIRegistryTests::KeyedElement_Rebuild, "public virtual Rebuild(executing)")
    KAVRIN_METHOD(UIRegistryTests::KeyedElement_get_transform, "public virtual get_transform()")
    KAVRIN_METHOD(UIRegistryTests::KeyedElement_Complete, "public virtual LayoutComplete()")
    KAVRIN_METHOD(UIRegistryTests::KeyedElement_Complete, "public virtual GraphicUpdateComplete()")
    KAVRIN_METHOD(UIRegistryTests::KeyedElement_IsDestroyed, "public virtual IsDestroyed()")
    KAVRIN_METHOD(UIRegistryTests::KeyedElement_Equals, "public override Equals(obj)")
    KAVRIN_METHOD(UIRegistryTests::KeyedElement_GetHashCode, "public override GetHashCode()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(UIRegistryTests_Clipper, UIRegistryTests::Clipper, "ScriptLayerTests.dll",
                   "public class UIRegistryTests.Clipper : ZolvaEngine.UI.IClipper")
    KAVRIN_METHOD(UIRegistryTests::Clipper_PerformClipping, "public virtual PerformClipping()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(UIRegistryTests_Sub0, UIRegistryTests::SubElement, "ScriptLayerTests.dll", "public class UIRegistryTests.Sub0 : UIRegistryTests.Element")
    KAVRIN_METHOD(UIRegistryTests::SubElement_Rebuild<0>, "public override Rebuild(executing)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(UIRegistryTests_Sub1, UIRegistryTests::SubElement, "ScriptLayerTests.dll", "public class UIRegistryTests.Sub1 : UIRegistryTests.Element")
    KAVRIN_METHOD(UIRegistryTests::SubElement_Rebuild<1>, "public override Rebuild(executing)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(UIRegistryTests_Sub2, UIRegistryTests::SubElement, "ScriptLayerTests.dll", "public class UIRegistryTests.Sub2 : UIRegistryTests.Element")
    KAVRIN_METHOD(UIRegistryTests::SubElement_Rebuild<2>, "public override Rebuild(executing)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(UIRegistryTests_Sub3, UIRegistryTests::SubElement, "ScriptLayerTests.dll", "public class UIRegistryTests.Sub3 : UIRegistryTests.Element")
    KAVRIN_METHOD(UIRegistryTests::SubElement_Rebuild<3>, "public override Rebuild(executing)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(UIRegistryTests_Sub4, UIRegistryTests::SubElement, "ScriptLayerTests.dll", "public class UIRegistryTests.Sub4 : UIRegistryTests.Element")
    KAVRIN_METHOD(UIRegistryTests::SubElement_Rebuild<4>, "public override Rebuild(executing)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(UIRegistryTests_Sub5, UIRegistryTests::SubElement, "ScriptLayerTests.dll", "public class UIRegistryTests.Sub5 : UIRegistryTests.Element")
    KAVRIN_METHOD(UIRegistryTests::SubElement_Rebuild<5>, "public override Rebuild(executing)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(UIRegistryTests_Sub6, UIRegistryTests::SubElement, "ScriptLayerTests.dll", "public class UIRegistryTests.Sub6 : UIRegistryTests.Element")
    KAVRIN_METHOD(UIRegistryTests::SubElement_Rebuild<6>, "public override Rebuild(executing)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(UIRegistryTests_Sub7, UIRegistryTests::SubElement, "ScriptLayerTests.dll", "public class UIRegistryTests.Sub7 : UIRegistryTests.Element")
    KAVRIN_METHOD(UIRegistryTests::SubElement_Rebuild<7>, "public override Rebuild(executing)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(UIRegistryTests_Sub8, UIRegistryTests::SubElement, "ScriptLayerTests.dll", "public class UIRegistryTests.Sub8 : UIRegistryTests.Element")
    KAVRIN_METHOD(UIRegistryTests::SubElement_Rebuild<8>, "public override Rebuild(executing)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(UIRegistryTests_Sub9, UIRegistryTests::SubElement, "ScriptLayerTests.dll", "public class UIRegistryTests.Sub9 : UIRegistryTests.Element")
    KAVRIN_METHOD(UIRegistryTests::SubElement_Rebuild<9>, "public override Rebuild(executing)")
KAVRIN_END_CLASS()
