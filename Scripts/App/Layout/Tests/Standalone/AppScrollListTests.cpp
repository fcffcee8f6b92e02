// The recycling list over real rect transforms, a real scroll view and a concrete list written
// here, in its own process: which slots are bound, hidden and shown, the recycle step at its
// threshold and one past it in both directions, the pending shift of a jump and its landing at the
// next vertical layout pass, views replaced when their kind differs, and which axes are driven.

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/App/Layout/ScrollList.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace ScrollListTests
{
const char kAssembly[] = "ScrollListTests.dll";

// A row: its kind, whether the list hid or showed it, and the data index it was bound to.
struct FakeItem
{
    ZolvaEngine::MonoBehaviour base;
    bool kind;
    int32_t state;    // -1 untouched, 0 hidden, 1 shown
    int32_t boundIndex;
};

// The concrete list: a count, every n-th item of the other kind, records of its calls.
struct FakeList
{
    App::ScrollList base;
    int32_t count;
    int32_t otherKindEvery;
    int32_t shiftsApplied;
};

struct Bind
{
    int32_t dataIndex;
    bool duringShift;
};
std::vector<Bind> s_Binds;
std::vector<std::pair<bool, ZolvaEngine::RectTransform*>> s_CreateCalls;
std::vector<ZolvaEngine::RectTransform*> s_Spares;

FakeItem* ItemOf(ZolvaEngine::RectTransform* view)
{
    App::IScrollListItem* component = nullptr;
    App::ScrollList_GetComponentOf(view, component);
    return reinterpret_cast<FakeItem*>(component);
}

bool FakeItem_get_ItemKind(FakeItem* self) { return self->kind; }
void FakeItem_Hide(FakeItem* self) { self->state = 0; }
void FakeItem_Show(FakeItem* self) { self->state = 1; }

int32_t FakeList_get_ItemCount(FakeList* self) { return self->count; }
bool FakeList_GetItemKind(FakeList* self, int32_t dataIndex)
{
    return self->otherKindEvery > 0 && dataIndex >= 0 && dataIndex < self->count && dataIndex % self->otherKindEvery == 0;
}
void FakeList_BindItem(FakeList*, App::IScrollListItem* component, int32_t dataIndex, bool duringShift)
{
    s_Binds.push_back({dataIndex, duringShift});
    reinterpret_cast<FakeItem*>(component)->boundIndex = dataIndex;
}
// A spare view of the other kind replaces the old one, which goes away.
ZolvaEngine::RectTransform* FakeList_CreateView(FakeList*, bool kind, ZolvaEngine::RectTransform* oldView)
{
    s_CreateCalls.push_back({kind, oldView});
    ZolvaEngine::RectTransform* view = s_Spares.back();
    s_Spares.pop_back();
    ItemOf(view)->kind = !kind;
    ZolvaEngine::Object_DestroyImmediate(&ZolvaEngine::Component_get_gameObject(&oldView->base.base)->base);
    return view;
}
void FakeList_GetItemComponent(FakeList*, int32_t, ZolvaEngine::RectTransform* view, App::IScrollListItem*& component)
{
    App::ScrollList_GetComponentOf(view, component);
}
void FakeList_OnShiftApplied(FakeList* self) { ++self->shiftsApplied; }
void FakeList_Nothing(FakeList*) {}
}

KAVRIN_BEGIN_CLASS(ScrollListTests_FakeItem, ScrollListTests::FakeItem, ScrollListTests::kAssembly,
                   "public class ScrollListTests.FakeItem : ZolvaEngine.MonoBehaviour, App.IScrollListItem")
    KAVRIN_FIELD(kind, "public")
    KAVRIN_FIELD(state, "public")
    KAVRIN_FIELD(boundIndex, "public")
    KAVRIN_METHOD(ScrollListTests::FakeItem_get_ItemKind, "public virtual get_ItemKind()")
    KAVRIN_METHOD(ScrollListTests::FakeItem_Hide, "public virtual Hide()")
    KAVRIN_METHOD(ScrollListTests::FakeItem_Show, "public virtual Show()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScrollListTests_FakeList, ScrollListTests::FakeList, ScrollListTests::kAssembly,
                   "public class ScrollListTests.FakeList : App.ScrollList")
    KAVRIN_FIELD(count, "public")
    KAVRIN_FIELD(otherKindEvery, "public")
    KAVRIN_FIELD(shiftsApplied, "public")
    KAVRIN_METHOD(ScrollListTests::FakeList_get_ItemCount, "public override get_ItemCount()")
    KAVRIN_METHOD(ScrollListTests::FakeList_GetItemKind, "protected override GetItemKind(dataIndex)")
    KAVRIN_METHOD(ScrollListTests::FakeList_BindItem, "protected override BindItem(component, dataIndex, duringShift)")
    KAVRIN_METHOD(ScrollListTests::FakeList_CreateView, "protected override CreateView(kind, oldView)")
    KAVRIN_METHOD(ScrollListTests::FakeList_GetItemComponent, "protected override GetItemComponent(childIndex, view, out component)")
    KAVRIN_METHOD(ScrollListTests::FakeList_OnShiftApplied, "protected override OnShiftApplied()")
    KAVRIN_METHOD(ScrollListTests::FakeList_Nothing, "protected override OnShiftStarting()")
    KAVRIN_METHOD(ScrollListTests::FakeList_Nothing, "public override OnContentChanged()")
KAVRIN_END_CLASS()

namespace ScrollListTests
{
using ScriptRect = ZolvaEngine::RectTransform;

constexpr float kRowHeight = 50;
constexpr float kSpacing = 2;
constexpr float kRowWidth = 37;

class AppScrollList : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static bool started = false;
        if (!started)
        {
            started = true;
            StartScriptingWithObjectLayerForTests(kAssembly);
            if (!GetTagManager())
                SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
            if (!IsJobSystemCreated())
                CreateJobSystem();
            SetManagerInContext(ManagerContext::kTimeManager, CreateObjectFromCode<TimeManager>());
            SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        }
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        s_Binds.clear();
        s_CreateCalls.clear();
        s_Spares.clear();
    }

    void TearDown() override
    {
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Created.clear();
        s_Spares.clear();
    }

    UI::RectTransform& Node(const char* name, UI::RectTransform* parent, float width, float height)
    {
        GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
        m_Created.push_back(go->GetInstanceID());
        UI::RectTransform& rect = *go->QueryComponent<UI::RectTransform>();
        if (parent != nullptr)
            rect.SetParent(parent, false);
        rect.SetSizeDelta(Vector2f(width, height));
        return rect;
    }

    template <class T>
    static T* Add(Transform& transform, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        LogCapture quiet;
        transform.GetGameObject()->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    static ScriptRect* Script(UI::RectTransform& rect) { return reinterpret_cast<ScriptRect*>(ScriptingWrapperFor(&rect)); }

    // A row view: a fixed height, an item of the given kind.
    ScriptRect* MakeView(UI::RectTransform* parent, bool kind)
    {
        UI::RectTransform& view = Node("Row", parent, kRowWidth, 10);
        auto* element = Add<ZolvaEngine::UI::LayoutElement>(view, ZolvaEngine_UI_LayoutElement);
        element->m_MinHeight = kRowHeight;
        element->m_PreferredHeight = kRowHeight;
        auto* item = Add<FakeItem>(view, ScrollListTests_FakeItem);
        item->kind = kind;
        item->state = -1;
        item->boundIndex = -1;
        return Script(view);
    }

    // A scroll view 200 x 400 whose content is the list, with `pool` row views.
    FakeList* MakeList(int32_t pool, int32_t count, int32_t leading = 0)
    {
        UI::RectTransform& viewport = Node("Scroll", nullptr, 200, 400);
        m_ScrollRect = Add<ZolvaEngine::UI::ScrollRect>(viewport, ZolvaEngine_UI_ScrollRect);
        // Shorter than its rows: no spare height is shared out, every row keeps its own.
        UI::RectTransform& content = Node("List", &viewport, 200, 10);
        m_Content = &content;
        for (int32_t i = 0; i < pool; ++i)
            MakeView(&content, false);
        auto* list = Add<FakeList>(content, ScrollListTests_FakeList);
        list->count = count;
        list->base.spacing = kSpacing;
        list->base.leadingCount = leading;
        m_ScrollRect->m_Content = Script(content);
        if (list->base.scrollRect == nullptr)
            App::ScrollList_Awake(&list->base);
        return list;
    }

    ScriptRect* Child(int32_t index) { return reinterpret_cast<ScriptRect*>(ZolvaEngine::Transform_GetChild(&Script(*m_Content)->base, index)); }
    int32_t ChildCount() { return ZolvaEngine::Transform_get_childCount(&Script(*m_Content)->base); }
    void Layout() { ZolvaEngine::UI::LayoutRebuilder_ForceRebuildLayoutImmediate(Script(*m_Content)); }
    // Scrolls the content to y and lets the scroll view report it.
    void ScrollTo(float y)
    {
        ZolvaEngine::RectTransform_set_anchoredPosition(Script(*m_Content), {0, y});
        ZolvaEngine::Events::ZolvaEvent1_Invoke<ZolvaEngine::Vector2>(&m_ScrollRect->m_OnValueChanged->base, ZolvaEngine::Vector2{0, 0});
    }
    float ContentY() { return ZolvaEngine::RectTransform_get_anchoredPosition(Script(*m_Content)).y; }

    std::vector<InstanceID> m_Created;
    ZolvaEngine::UI::ScrollRect* m_ScrollRect = nullptr;
    UI::RectTransform* m_Content = nullptr;
};

TEST_F(AppScrollList, ARebuildBindsThePoolFromTheFirstItemAndLaysItOutTopDown)
{
    FakeList* list = MakeList(8, 100);
    App::ScrollList_Rebuild(&list->base, true);
    ASSERT_EQ(8u, s_Binds.size());
    for (int32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(i, s_Binds[size_t(i)].dataIndex);
        EXPECT_FALSE(s_Binds[size_t(i)].duringShift);
        EXPECT_EQ(1, ItemOf(Child(i))->state);
    }
    Layout();
    for (int32_t i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(-float(i) * (kRowHeight + kSpacing), ZolvaEngine::RectTransform_get_anchoredPosition(Child(i)).y) << i;
        EXPECT_FLOAT_EQ(kRowHeight, ZolvaEngine::RectTransform_get_rect(Child(i)).m_Height);
        EXPECT_FLOAT_EQ(1.0f, ZolvaEngine::RectTransform_get_pivot(Child(i)).y);
    }
    // Eight rows and seven gaps.
    EXPECT_FLOAT_EQ(8 * kRowHeight + 7 * kSpacing, ZolvaEngine::UI::LayoutUtility_GetPreferredHeight(Script(*m_Content)));
}

TEST_F(AppScrollList, ScrollingPastTheFirstRowMovesExactlyOneViewToTheEndAndBackAgain)
{
    FakeList* list = MakeList(8, 100);
    App::ScrollList_Rebuild(&list->base, true);
    Layout();
    s_Binds.clear();
    ScriptRect* first = Child(0);

    // The threshold is the first row's height plus the spacing: at it nothing moves.
    ScrollTo(kRowHeight + kSpacing);
    EXPECT_TRUE(s_Binds.empty());
    EXPECT_EQ(0, list->base.firstIndex);

    ScrollTo(kRowHeight + kSpacing + 0.5f);
    ASSERT_EQ(1u, s_Binds.size());
    EXPECT_EQ(8, s_Binds[0].dataIndex);
    EXPECT_FALSE(s_Binds[0].duringShift);
    EXPECT_EQ(1, list->base.firstIndex);
    EXPECT_FLOAT_EQ(kRowHeight + kSpacing, list->base.topOffset);
    EXPECT_EQ(first, Child(7)) << "the view that left the top is the last one now";
    EXPECT_EQ(8, ItemOf(first)->boundIndex);

    Layout();
    // The second row now leads at 52: scrolling up to it keeps the pool, one unit above it moves one back.
    s_Binds.clear();
    ScrollTo(kRowHeight + kSpacing);
    EXPECT_TRUE(s_Binds.empty());
    ScrollTo(kRowHeight + kSpacing - 0.5f);
    ASSERT_EQ(1u, s_Binds.size());
    EXPECT_EQ(0, s_Binds[0].dataIndex);
    EXPECT_EQ(0, list->base.firstIndex);
    EXPECT_FLOAT_EQ(0.0f, list->base.topOffset);
    EXPECT_EQ(first, Child(0));
}

TEST_F(AppScrollList, AJumpPastTheEndStopsAtTheCountAndItsShiftLandsAtTheNextVerticalPass)
{
    FakeList* list = MakeList(8, 100);
    App::ScrollList_Rebuild(&list->base, true);
    Layout();
    s_Binds.clear();
    m_ScrollRect->m_Velocity = {3, 4};

    App::ScrollList_ScrollToIndex(&list->base, 150, false);
    EXPECT_EQ(100, list->base.firstIndex);
    EXPECT_TRUE(list->base.shiftPending);
    // Slots 8 to 99 are bound on the way, during the shift; slots 100 to 107 have no item.
    ASSERT_EQ(92u, s_Binds.size());
    EXPECT_EQ(8, s_Binds.front().dataIndex);
    EXPECT_EQ(99, s_Binds.back().dataIndex);
    for (const Bind& bind : s_Binds)
        EXPECT_TRUE(bind.duringShift);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(0, ItemOf(Child(i))->state) << i;
    const float shift = 100 * (kRowHeight + kSpacing);
    EXPECT_FLOAT_EQ(shift, list->base.shiftAmount);
    EXPECT_FLOAT_EQ(shift, list->base.topOffset);

    // Scroll events wait while the shift is pending.
    s_Binds.clear();
    ScrollTo(10000);
    EXPECT_TRUE(s_Binds.empty());
    ZolvaEngine::RectTransform_set_anchoredPosition(Script(*m_Content), {0, 0});

    Layout();
    EXPECT_FALSE(list->base.shiftPending);
    EXPECT_EQ(1, list->shiftsApplied);
    EXPECT_FLOAT_EQ(shift, ContentY());
    EXPECT_FLOAT_EQ(0.0f, m_ScrollRect->m_Velocity.x);
    EXPECT_FLOAT_EQ(0.0f, m_ScrollRect->m_Velocity.y);

    // A jump to where the pool already starts asks for no shift.
    App::ScrollList_ScrollToIndex(&list->base, 100, false);
    EXPECT_FALSE(list->base.shiftPending);
    Layout();
    EXPECT_EQ(1, list->shiftsApplied);
}

TEST_F(AppScrollList, AJumpBackRecyclesFromTheEndAndLeadingAndTrailingSlotsAreNeverBound)
{
    FakeList* list = MakeList(8, 3, 2);
    App::ScrollList_Rebuild(&list->base, true);
    ASSERT_EQ(3u, s_Binds.size());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(i, s_Binds[size_t(i)].dataIndex);
    const int32_t expected[8] = {0, 0, 1, 1, 1, 0, 0, 0};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], ItemOf(Child(i))->state) << i;
    // The leading slots sit above the top: two rows and their gaps.
    EXPECT_FLOAT_EQ(-2 * (kRowHeight + kSpacing), list->base.topOffset);
    Layout();
    // Five views hold a slot (two leading, three items): the content ends below the third item.
    EXPECT_FLOAT_EQ(-2 * (kRowHeight + kSpacing) + 5 * kRowHeight + 4 * kSpacing,
                    ZolvaEngine::UI::LayoutUtility_GetPreferredHeight(Script(*m_Content)));

    App::ScrollList_ScrollToIndex(&list->base, 3, false);
    EXPECT_EQ(3, list->base.firstIndex);
    Layout();
    s_Binds.clear();
    App::ScrollList_ScrollToIndex(&list->base, 1, false);
    EXPECT_EQ(1, list->base.firstIndex);
    // Slots 2 and 1 come back at the top: slot 2 holds item 0, slot 1 is a leading slot.
    ASSERT_EQ(1u, s_Binds.size());
    EXPECT_EQ(0, s_Binds[0].dataIndex);
    EXPECT_EQ(0, ItemOf(Child(0))->state);
    EXPECT_EQ(1, ItemOf(Child(1))->state);
}

TEST_F(AppScrollList, AViewOfTheWrongKindIsReplacedByAFreshViewUnderTheList)
{
    FakeList* list = MakeList(4, 10);
    list->otherKindEvery = 3;
    for (int32_t i = 0; i < 2; ++i)
    {
        UI::RectTransform& spareParent = Node("Spares", nullptr, 10, 10);
        s_Spares.push_back(MakeView(&spareParent, true));
    }
    ScriptRect* old = Child(0);
    App::ScrollList_Rebuild(&list->base, true);
    // Item 0 and item 3 are of the other kind: two replacements, each told the old view's kind.
    ASSERT_EQ(2u, s_CreateCalls.size());
    EXPECT_EQ(old, s_CreateCalls[0].second);
    EXPECT_FALSE(s_CreateCalls[0].first);
    EXPECT_EQ(4, ChildCount());
    ScriptRect* fresh = Child(0);
    EXPECT_NE(old, fresh);
    EXPECT_EQ(&Script(*m_Content)->base, ZolvaEngine::Transform_get_parent(&fresh->base));
    EXPECT_TRUE(ItemOf(fresh)->kind);
    EXPECT_EQ(0, ItemOf(fresh)->boundIndex);
    EXPECT_EQ(1, ItemOf(fresh)->state);
    EXPECT_TRUE(ItemOf(Child(3))->kind);
    EXPECT_FALSE(ItemOf(Child(1))->kind);
}

TEST_F(AppScrollList, ARebuildInPlaceShiftsTheContentByWhatTheRowsAboveGrew)
{
    FakeList* list = MakeList(8, 100);
    App::ScrollList_Rebuild(&list->base, true);
    Layout();
    App::ScrollList_ScrollToIndex(&list->base, 5, false);
    Layout();
    const float before = ContentY();
    ASSERT_FLOAT_EQ(5 * (kRowHeight + kSpacing), list->base.topOffset);

    // Every row is 10 taller now: the five above the pool push it down by 50.
    for (int32_t i = 0; i < ChildCount(); ++i)
    {
        auto* element = reinterpret_cast<ZolvaEngine::UI::LayoutElement*>(
            ZolvaEngine::Component_GetComponentOf(&Child(i)->base.base, ZolvaEngine_UI_LayoutElement));
        element->m_MinHeight = element->m_PreferredHeight = kRowHeight + 10;
    }
    s_Binds.clear();
    App::ScrollList_RebuildKeepingPosition(&list->base);
    EXPECT_EQ(5, list->base.firstIndex);
    EXPECT_TRUE(list->base.shiftPending);
    EXPECT_FLOAT_EQ(5 * (kRowHeight + 10 + kSpacing), list->base.topOffset);
    EXPECT_FLOAT_EQ(50, list->base.shiftAmount);
    // The reload binds items 0 to 7, the walk back items 8 to 12 during the shift.
    ASSERT_EQ(13u, s_Binds.size());
    EXPECT_FALSE(s_Binds[7].duringShift);
    EXPECT_EQ(12, s_Binds.back().dataIndex);
    EXPECT_TRUE(s_Binds.back().duringShift);
    Layout();
    EXPECT_FLOAT_EQ(before + 50, ContentY());

    // Fewer items than the pool started at: the walk back stops at the count.
    list->count = 3;
    App::ScrollList_RebuildKeepingPosition(&list->base);
    EXPECT_EQ(3, list->base.firstIndex);
}

TEST_F(AppScrollList, WidthModeZeroLeavesTheWidthsAloneWhileModeTwoStretchesThem)
{
    struct Case
    {
        int32_t widthMode;
        float expectedWidth;
    };
    for (const Case& c : {Case{0, kRowWidth}, Case{1, 0}, Case{2, 200}})
    {
        FakeList* list = MakeList(3, 3);
        App::ScrollList_set_childWidthMode(&list->base, c.widthMode);
        App::ScrollList_Rebuild(&list->base, true);
        Layout();
        for (int32_t i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(c.expectedWidth, ZolvaEngine::RectTransform_get_rect(Child(i)).m_Width) << "mode " << c.widthMode;
            EXPECT_FLOAT_EQ(kRowHeight, ZolvaEngine::RectTransform_get_rect(Child(i)).m_Height) << "mode " << c.widthMode;
        }
        TearDown();
    }
}
}
