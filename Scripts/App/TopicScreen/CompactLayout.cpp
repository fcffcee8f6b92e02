// App.CompactLayout: the main screen's full and compact layouts and its side panel.

#include "Scripts/App/TopicScreen/CompactLayout.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/TopicScreen/MainTabs.h"
#include "Scripts/App/Quizzes/QuizController.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/Base/ScreenWatcher.h"
#include "Scripts/App/TopicScreen/TopicNavigator.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Switches the main screen between a full and a compact arrangement, and opens or closes a side
// panel by moving one block between two parents. Awake stores the instance and saves the anchors
// and position that ApplyLayout and the closing step write back later, so it has to run before
// them. The static entry points find the layout through the stored instance and close the panel by
// turning its toggle off, not by calling SetPanelOpen. References are tested for being alive
// before use, so a missing object skips its own step and the rest still runs.
KAVRIN_EXTERN(CompactLayoutSiblingIndex, "ZolvaEngine.Transform::GetSiblingIndex()", int32_t(ZolvaEngine::Transform*));
KAVRIN_EXTERN(CompactLayoutSetSiblingIndex, "ZolvaEngine.Transform::SetSiblingIndex(System.Int32)", void(ZolvaEngine::Transform*, int32_t));
KAVRIN_EXTERN(CompactLayoutSetAsFirstSibling, "ZolvaEngine.Transform::SetAsFirstSibling()", void(ZolvaEngine::Transform*));

namespace App
{
namespace
{
CompactLayout* s_CompactLayoutInstance = nullptr;
// A null member means the real call is made; a set one replaces it completely.
CompactLayoutHooks s_CompactLayoutHooks;

using ZolvaEngine::Vector2;

// The pointer test comes first; the engine's comparison then also rejects an object that was
// destroyed while its pointer is still held. The cast is unchecked, so pass only pointers to
// engine objects.
bool CompactLayoutAlive(void* object)
{
    return object != nullptr && ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(object), nullptr);
}

ZolvaEngine::Component* CompactLayoutComponent(void* component) { return reinterpret_cast<ZolvaEngine::Component*>(component); }

// Makes no alive test of its own: callers check the component first.
ZolvaEngine::GameObject* CompactLayoutObjectOf(void* component) { return ZolvaEngine::Component_get_gameObject(CompactLayoutComponent(component)); }

// The instance when it is alive (a destroyed one stays stored until the next Awake).
CompactLayout* CompactLayoutLive()
{
    return CompactLayoutAlive(s_CompactLayoutInstance) ? s_CompactLayoutInstance : nullptr;
}

// A missing toggle counts as off, so ApplyLayout treats a layout without a panel toggle as one
// whose panel is closed.
bool CompactLayoutToggleOn(ToggleBase* toggle) { return CompactLayoutAlive(toggle) && ToggleBase_get_isOn(toggle); }

void CompactLayoutSetToggle(ToggleBase* toggle, bool on)
{
    if (CompactLayoutAlive(toggle))
        ToggleBase_set_isOn(toggle, on);
}

void CompactLayoutPanelToggleOff()
{
    if (CompactLayout* layout = CompactLayoutLive())
        CompactLayoutSetToggle(layout->panelToggle, false);
}

// The tabbed screen the switcher holds under the fixed key, or null (logged) when there is none.
TabbedScreen* CompactLayoutRegisteredScreen()
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    UiScreen* screen = ScreenSwitcher_IsAlive(switcher) ? ScreenSwitcher_Find(switcher, kavrin_string_new(kCompactLayoutTabbedScreenKey)) : nullptr;
    // The switcher returns a general UiScreen, so the type is checked before the cast below. A
    // screen of another type under the key ends in the same warning and null as no screen at all.
    if (!CompactLayoutAlive(screen) || kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(screen), App_TabbedScreen) == nullptr)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, (std::string(kCompactLayoutNoScreenLine) + kCompactLayoutTabbedScreenKey).c_str(),
                                   nullptr);
        return nullptr;
    }
    return reinterpret_cast<TabbedScreen*>(screen);
}

// Accepts null, so the result of CompactLayoutRegisteredScreen can be passed straight in.
void CompactLayoutSetCurrentPanel(TabbedScreen* screen, int32_t index)
{
    if (CompactLayoutAlive(screen))
        TabbedScreen_set_Current(screen, index);
}

// Null when the component sits on a plain Transform, so callers test the result. The component
// itself must be alive.
ZolvaEngine::RectTransform* CompactLayoutRectOf(void* component)
{
    auto* transform = reinterpret_cast<kavrin::Object*>(ZolvaEngine::Component_get_transform(CompactLayoutComponent(component)));
    return reinterpret_cast<ZolvaEngine::RectTransform*>(kavrin_object_isinst(transform, ZolvaEngine_RectTransform));
}

void CompactLayoutSetAlignment(ZolvaEngine::UI::Text* text, int32_t alignment)
{
    // Looked up once, on the first call, then invoked virtually so that an override in the text's
    // own class is the one that runs.
    static kavrin::Method* setter = kavrin_class_get_method_from_name(ZolvaEngine_UI_Text, "set_alignment", 1);
    kavrin::CallVirtual<void>(setter, text, alignment);
}

void CompactLayoutPad(float rowHeight)
{
    if (s_CompactLayoutHooks.padToScreen != nullptr)
        s_CompactLayoutHooks.padToScreen(rowHeight);
    else
        TopicTable_PadScoredList(TopicTable_get_Instance(), rowHeight);
}

void CompactLayoutRefreshHeader()
{
    if (s_CompactLayoutHooks.refreshHeader != nullptr)
    {
        s_CompactLayoutHooks.refreshHeader();
        return;
    }
    TopicScreen* screen = TopicScreen_get_Instance();
    if (CompactLayoutAlive(screen))
        TopicScreen_RefreshHeader(screen);
}

// Step 3 of SetPanelOpen: with the quiz controller up, the panel hands over to it.
bool CompactLayoutHandToQuiz()
{
    // Runs for closing as well as opening. False means the quiz controller is missing or inactive
    // and SetPanelOpen goes on with its own toggle handling; true makes it skip that part. The tab
    // request is set before the quiz opens, so it is already in place during the opening call.
    QuizController* quiz = QuizController_get_Instance();
    if (!CompactLayoutAlive(quiz) || !ZolvaEngine::GameObject_get_activeInHierarchy(CompactLayoutObjectOf(quiz)))
        return false;
    MainTabs* tabs = MainTabs_get_Instance();
    if (CompactLayoutAlive(tabs))
        MainTabs_set_TabARequest(tabs, true);
    if (s_CompactLayoutHooks.openQuizFromMenu != nullptr)
        s_CompactLayoutHooks.openQuizFromMenu();
    else
        QuizController_OpenFromMenu(quiz);
    return true;
}

kavrin::Method* CompactLayoutClosePanelOnceMethod()
{
    // Refresh adds the listener and ClosePanelOnce removes it with this same method pointer; the
    // removal finds its listener only while both use one lookup.
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_CompactLayout, "ClosePanelOnce", 0);
    return method;
}

// Undoes CompactLayoutOpen: the block returns to its home parent as first child with the anchors
// saved in Awake. The companion is shown again even when there is no block to move.
void CompactLayoutClose(CompactLayout* self)
{
    if (CompactLayoutAlive(self->panelCompanion))
        ZolvaEngine::GameObject_SetActive(self->panelCompanion, true);
    ZolvaEngine::RectTransform* block = self->movingBlock;
    if (!CompactLayoutAlive(block))
        return;
    // With no living home parent the block is detached to the top level.
    ZolvaEngine::Transform_SetParent(&block->base, CompactLayoutAlive(self->homeParent) ? self->homeParent : nullptr, true);
    CompactLayoutSetAsFirstSibling(&block->base);
    ZolvaEngine::RectTransform_set_anchorMax(block, self->savedBlockAnchorMax);
    ZolvaEngine::RectTransform_set_anchorMin(block, self->savedBlockAnchorMin);
    // A zero size delta makes the block exactly as large as its anchor rectangle: anchors (0,0) to
    // (1,1) in a 300 by 200 parent give a 300 by 200 block.
    ZolvaEngine::RectTransform_set_sizeDelta(block, Vector2{0.0f, 0.0f});
    ZolvaEngine::RectTransform_set_anchoredPosition(block, Vector2{0.0f, 0.0f});
}

void CompactLayoutOpen(CompactLayout* self)
{
    ZolvaEngine::RectTransform* block = self->movingBlock;
    if (CompactLayoutAlive(block))
    {
        // Measured before the header refresh and the move, because a block with stretched anchors
        // takes its size from its parent and would measure differently under the new one.
        const ZolvaEngine::Rect size = ZolvaEngine::RectTransform_get_rect(block);
        CompactLayoutRefreshHeader();
        if (CompactLayoutAlive(self->referenceObject))
        {
            ZolvaEngine::Transform_SetParent(&block->base, ZolvaEngine::Transform_get_parent(self->referenceObject), true);
            // The index is read after the block has joined the parent. With the reference at 3 the
            // block goes to 4, directly after it, and so draws over it.
            CompactLayoutSetSiblingIndex(&block->base, CompactLayoutSiblingIndex(self->referenceObject) + 1);
        }
        constexpr int32_t kRightEdge = 1;
        constexpr int32_t kTopEdge = 2;
        // Pins the block to the parent's right and top edges at its measured size: a 320 by 600
        // block stays 320 by 600 in the corner. This overwrites the anchors, which is why closing
        // needs the saved ones.
        ZolvaEngine::RectTransform_SetInsetAndSizeFromParentEdge(block, kRightEdge, 0.0f, size.m_Width);
        ZolvaEngine::RectTransform_SetInsetAndSizeFromParentEdge(block, kTopEdge, 0.0f, size.m_Height);
    }
    else
    {
        CompactLayoutRefreshHeader();
    }
    if (CompactLayoutAlive(self->panelCompanion))
        ZolvaEngine::GameObject_SetActive(self->panelCompanion, false);
}
}

void CompactLayout_ctor(CompactLayout*) {}

// Returns the stored pointer untested, so it may be null or a destroyed object; callers check it.
CompactLayout* CompactLayout_get_Instance() { return s_CompactLayoutInstance; }

void CompactLayout_Awake(CompactLayout* self)
{
    // The latest Awake wins and replaces any earlier instance.
    s_CompactLayoutInstance = self;
    if (CompactLayoutAlive(self->cornerButton))
    {
        self->savedCornerPosition = ZolvaEngine::RectTransform_get_anchoredPosition(self->cornerButton);
        // Only the upper anchor is kept, and ApplyLayout writes it to both anchors, so the button
        // has to be anchored at a point for the full layout to come back unchanged.
        self->savedCornerAnchor = ZolvaEngine::RectTransform_get_anchorMax(self->cornerButton);
    }
    if (CompactLayoutAlive(self->movingBlock))
    {
        // Must be read while the block is still in its home place: opening the panel replaces
        // these anchors.
        self->savedBlockAnchorMin = ZolvaEngine::RectTransform_get_anchorMin(self->movingBlock);
        self->savedBlockAnchorMax = ZolvaEngine::RectTransform_get_anchorMax(self->movingBlock);
    }
}

// Hides the toggle's object without writing its on state.
void CompactLayout_HideOnTablet(CompactLayout* self)
{
    if (DeviceModel_get_IsTablet() && CompactLayoutAlive(self->panelToggle))
        ZolvaEngine::GameObject_SetActive(CompactLayoutObjectOf(self->panelToggle), false);
}

// Does nothing on a very narrow screen, where ApplyLayout has switched this behaviour off;
// otherwise a caller could bring it back in the compact layout.
void CompactLayout_SetSideEnabled(CompactLayout* self, bool on)
{
    if (ScreenWatcher_IsVeryNarrow(-1.0f))
        return;
    if (CompactLayoutAlive(self->sideBehaviour))
        ZolvaEngine::Behaviour_set_enabled(self->sideBehaviour, on);
}

// The counterpart of SetSideEnabled: acts only on a very narrow screen. On selects panel 0 and off
// panel 1, the index ApplyLayout uses for compact. It needs no layout instance, since the screen
// comes from the switcher.
void CompactLayout_SetTabIndexFlag(bool on)
{
    if (!ScreenWatcher_IsVeryNarrow(-1.0f))
        return;
    CompactLayoutSetCurrentPanel(CompactLayoutRegisteredScreen(), on ? 0 : 1);
}

void CompactLayout_ApplyLayout(CompactLayout* self, float width)
{
    bool compact = false;
    // The rearrangement runs only when the watcher reports a change, and compact then holds the
    // new state. Calls in between go straight to the padding at the end.
    if (ScreenWatcher_VeryNarrowChanged(width, compact))
    {
        if (CompactLayoutAlive(self->sideBehaviour))
            ZolvaEngine::Behaviour_set_enabled(self->sideBehaviour, !compact);
        CompactLayoutSetCurrentPanel(self->tabbedScreen, compact ? 1 : 0);
        if (compact && CompactLayoutAlive(self->tabbedScreen))
        {
            if (ZolvaEngine::RectTransform* rect = CompactLayoutRectOf(self->tabbedScreen))
            {
                // Anchors from (0,0) to (1,1) with zero size delta and position make the screen
                // fill its parent.
                ZolvaEngine::RectTransform_set_anchorMin(rect, Vector2{0.0f, 0.0f});
                ZolvaEngine::RectTransform_set_anchorMax(rect, Vector2{1.0f, 1.0f});
                ZolvaEngine::RectTransform_set_sizeDelta(rect, Vector2{0.0f, 0.0f});
                ZolvaEngine::RectTransform_set_anchoredPosition(rect, Vector2{0.0f, 0.0f});
            }
        }
        const bool panelOpen = CompactLayoutToggleOn(self->panelToggle);
        // Panel 1 is chosen only for compact with the side panel closed; compact with it open, and
        // full in either case, give panel 0.
        CompactLayoutSetCurrentPanel(CompactLayoutRegisteredScreen(), compact && !panelOpen ? 1 : 0);
        if (!panelOpen && CompactLayoutAlive(self->shiftedBlock))
        {
            // The same x goes into both the width delta and the position, while y keeps its value.
            // An open panel leaves the block untouched.
            const float x = compact ? 0.0f : kCompactLayoutShiftedX;
            const Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(self->shiftedBlock);
            ZolvaEngine::RectTransform_set_sizeDelta(self->shiftedBlock, Vector2{x, size.y});
            const Vector2 position = ZolvaEngine::RectTransform_get_anchoredPosition(self->shiftedBlock);
            ZolvaEngine::RectTransform_set_anchoredPosition(self->shiftedBlock, Vector2{x, position.y});
        }
        if (CompactLayoutAlive(self->cornerButton))
        {
            // Compact changes only the horizontal anchor. Minimum and maximum get the same point,
            // so the button's size doesn't follow its parent.
            const Vector2 anchor = compact ? Vector2{kCompactLayoutCornerAnchorX, self->savedCornerAnchor.y} : self->savedCornerAnchor;
            ZolvaEngine::RectTransform_set_anchorMin(self->cornerButton, anchor);
            ZolvaEngine::RectTransform_set_anchorMax(self->cornerButton, anchor);
            ZolvaEngine::RectTransform_set_anchoredPosition(self->cornerButton,
                                                            compact ? Vector2{kCompactLayoutCornerX, kCompactLayoutCornerY} : self->savedCornerPosition);
        }
        if (CompactLayoutAlive(self->caption))
        {
            CompactLayoutSetAlignment(self->caption, compact ? kCompactLayoutAlignCompact : kCompactLayoutAlignFull);
            ZolvaEngine::RectTransform* rect = CompactLayoutRectOf(self->caption);
            if (rect != nullptr)
            {
                const Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(rect);
                const float x = ZolvaEngine::RectTransform_get_anchoredPosition(rect).x;
                // The width delta is derived from the caption's own x position, not from its
                // previous width, so repeated switches don't add up. With x at -40 it is -40 in
                // compact and -80 in full.
                ZolvaEngine::RectTransform_set_sizeDelta(rect, Vector2{(compact ? 1.0f : 2.0f) * x, size.y});
            }
        }
    }
    // Outside the change test because it depends on the narrow check, which is separate from the
    // very narrow one and may differ while that stays the same.
    CompactLayoutPad(ScreenWatcher_IsNarrow(-1.0f) ? kCompactLayoutNarrowRowHeight : kCompactLayoutRowHeight);
}

void CompactLayout_SetPanelOpen(CompactLayout* self, bool open)
{
    if (CompactLayoutAlive(self->panelArea))
    {
        // The area is given as fractions of its parent's height: in a parent 900 high it spans 300
        // to 450 when open and 0 to 150 when closed.
        ZolvaEngine::RectTransform_set_anchorMin(self->panelArea, open ? Vector2{0.0f, 1.0f / 3.0f} : Vector2{0.0f, 0.0f});
        ZolvaEngine::RectTransform_set_anchorMax(self->panelArea, open ? Vector2{1.0f, 0.5f} : Vector2{1.0f, 1.0f / 6.0f});
    }
    if (self->hiddenWhileOpen != nullptr)
    {
        auto* objects = static_cast<kavrin::ArrayOf<ZolvaEngine::GameObject*>*>(self->hiddenWhileOpen);
        for (uint32_t i = 0; i < kavrin_array_length(self->hiddenWhileOpen); ++i)
            if (CompactLayoutAlive((*objects)[i]))
                ZolvaEngine::GameObject_SetActive((*objects)[i], !open);
    }
    // Null when the control is missing, so the steps below need only a pointer test, which also
    // covers their use of panelStateControl.
    auto* control = CompactLayoutAlive(self->panelStateControl) ? &self->panelStateControl->base : nullptr;
    // Without a quiz, closing finishes inside this branch, with the same two steps the common end
    // takes for open == false. Opening first passes the state on to followToggle, if the control
    // is visible and on, then continues to the common end. With a quiz up, both directions go
    // straight there.
    if (!CompactLayoutHandToQuiz())
    {
        if (!open)
        {
            if (control != nullptr)
                ZolvaEngine::UI::Selectable_set_interactable(control, true);
            CompactLayoutClose(self);
            return;
        }
        if (control != nullptr && ZolvaEngine::GameObject_get_activeInHierarchy(CompactLayoutObjectOf(control)) &&
            ToggleBase_get_isOn(self->panelStateControl))
            CompactLayoutSetToggle(self->followToggle, true);
    }
    // The control can't be operated while the panel is open.
    if (control != nullptr)
        ZolvaEngine::UI::Selectable_set_interactable(control, !open);
    if (open)
        CompactLayoutOpen(self);
    else
        CompactLayoutClose(self);
}

void CompactLayout_Refresh()
{
    TopicNavigator* navigator = TopicNavigator_get_Instance();
    const bool navigatorOpen = CompactLayoutAlive(navigator) && TopicNavigator_get_IsOpen(navigator);
    const bool narrow = ScreenWatcher_IsNarrow(-1.0f);
    // With the navigator closed there is no screen to show; a narrow screen just loses its panel
    // and a wider one keeps it.
    if (!navigatorOpen)
    {
        if (narrow)
            CompactLayoutPanelToggleOff();
        return;
    }
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (!ScreenSwitcher_IsAlive(switcher))
        return;
    // ClosePanelOnce listens to the switcher's TransitionFinished event for one hide only.
    if (narrow)
    {
        static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
        // The delegate has no target because ClosePanelOnce is static; the removal passes a null
        // target to match. It is added before ShowScreen, so a transition that finishes at once is
        // still caught.
        void* args[] = {kavrin_delegate_new(ZolvaEngine_Events_EventCallback, nullptr, CompactLayoutClosePanelOnceMethod())};
        kavrin_runtime_invoke(add, ScreenSwitcher_get_TransitionFinished(switcher), args, nullptr);
    }
    ScreenSwitcher_ShowScreen(switcher, kavrin_string_new(kCompactLayoutNavigatorScreenKey), false);
}

// Removes its own listener, so later transitions leave the panel alone, then turns the toggle off.
// If the layout has been destroyed meanwhile, the second step does nothing.
void CompactLayout_ClosePanelOnce()
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (ScreenSwitcher_IsAlive(switcher))
        ZolvaEngine::Events::ZolvaEventBase_RemoveListener(&ScreenSwitcher_get_TransitionFinished(switcher)->base, nullptr,
                                                           reinterpret_cast<intptr_t>(CompactLayoutClosePanelOnceMethod()));
    CompactLayoutPanelToggleOff();
}

void CompactLayout_ClosePanelIfNarrow()
{
    if (ScreenWatcher_IsNarrow(-1.0f))
        CompactLayoutPanelToggleOff();
}

// Replaces the whole set: a member left null goes back to the real call.
void CompactLayout_SetHooks(const CompactLayoutHooks& hooks) { s_CompactLayoutHooks = hooks; }

// Clears the hooks and the instance; the method lookups cached in function statics remain.
void CompactLayout_ResetForTests()
{
    s_CompactLayoutHooks = CompactLayoutHooks{};
    s_CompactLayoutInstance = nullptr;
}
}

using namespace App;

// The names given here are what lookups by name go by: ClosePanelOnce is fetched above by that
// name with zero parameters, so its entry and that lookup have to change together.
KAVRIN_BEGIN_CLASS(App_CompactLayout, CompactLayout, kAppScriptAssembly, "public class App.CompactLayout : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(sideBehaviour, "public ZolvaEngine.Behaviour")
    KAVRIN_FIELD(tabbedScreen, "public App.TabbedScreen")
    KAVRIN_FIELD(panelToggle, "public App.ToggleBase")
    KAVRIN_FIELD(shiftedBlock, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(cornerButton, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(followToggle, "public App.ToggleBase")
    KAVRIN_FIELD(panelStateControl, "public App.ToggleBase")
    KAVRIN_FIELD(panelArea, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(panelCompanion, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(homeParent, "public ZolvaEngine.Transform")
    KAVRIN_FIELD(movingBlock, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(referenceObject, "public ZolvaEngine.Transform")
    KAVRIN_FIELD(hiddenWhileOpen, "public ZolvaEngine.GameObject[]")
    KAVRIN_FIELD(caption, "public ZolvaEngine.UI.Text")
    KAVRIN_FIELD(savedCornerPosition, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(savedCornerAnchor, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(savedBlockAnchorMin, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(savedBlockAnchorMax, "private ZolvaEngine.Vector2")
    KAVRIN_METHOD(CompactLayout_ctor, "public .ctor()")
    KAVRIN_METHOD(CompactLayout_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(CompactLayout_Awake, "private Awake()")
    KAVRIN_METHOD(CompactLayout_HideOnTablet, "public HideOnTablet()")
    KAVRIN_METHOD(CompactLayout_SetSideEnabled, "public SetSideEnabled(on)")
    KAVRIN_METHOD(CompactLayout_SetTabIndexFlag, "public static SetTabIndexFlag(on)")
    KAVRIN_METHOD(CompactLayout_ApplyLayout, "public ApplyLayout(width)")
    KAVRIN_METHOD(CompactLayout_SetPanelOpen, "public SetPanelOpen(open)")
    KAVRIN_METHOD(CompactLayout_Refresh, "public static Refresh()")
    KAVRIN_METHOD(CompactLayout_ClosePanelOnce, "public static ClosePanelOnce()")
    KAVRIN_METHOD(CompactLayout_ClosePanelIfNarrow, "public static ClosePanelIfNarrow()")
KAVRIN_END_CLASS()
