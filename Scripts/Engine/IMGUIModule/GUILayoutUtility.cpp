// ZolvaEngine.GUILayoutUtility: keeps each GUI owner's (and window's) layout tree between the
// events of a frame. In the layout event the declarations append entries and groups and the tree
// is measured and placed at its end; every later event replays the stored groups and rectangles in
// declaration order instead of building anything.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinStack.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include <algorithm>
#include <string>

namespace ZolvaEngine
{
namespace
{
using GroupStack = kavrin::Stack<GUILayoutGroup*>;
using LayoutStateMap = kavrin::Dictionary<int32_t, kavrin::Object*>;

// The rectangle comes back through the reference parameter, so callers pass a local Rect and read
// it after the call, as GUILayoutUtility_GetWindowRect does.
KAVRIN_EXTERN(GUILayoutUtilityNative_GetWindowRect, "ZolvaEngine.GUILayoutUtility::Internal_GetWindowRect_Injected(System.Int32,ZolvaEngine.Rect&)",
              void(int32_t, Rect&));
KAVRIN_EXTERN(GUILayoutUtilityNative_MoveWindow, "ZolvaEngine.GUILayoutUtility::Internal_MoveWindow_Injected(System.Int32,ZolvaEngine.Rect&)",
              void(int32_t, Rect&));
// Width and height are divided by pixelsPerPoint before they meet any layout value, because the
// layout tree works in points.
KAVRIN_EXTERN(GUILayoutUtilityNative_ScreenWidth, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(GUILayoutUtilityNative_ScreenHeight, "ZolvaEngine.Screen::get_height()", int32_t());
KAVRIN_EXTERN(GUILayoutUtilityNative_set_stretchWidth, "ZolvaEngine.GUIStyle::set_stretchWidth(System.Boolean)", void(GUIStyle*, bool));

// The first two messages are logged and the caller carries on, while the third is raised as an
// argument exception.
constexpr const char kGUILayoutCloseEmptyMessage[] = "GUILayout: a group was closed although none is open";
constexpr const char kGUILayoutNoRootMessage[] = "GUILayout: there is no layout group to lay out on the screen";
constexpr const char kGUILayoutNotAGroupMessage[] = "GUILayout: the requested group type does not derive from GUILayoutGroup";

// The field holds a plain object reference and the cast is unchecked. It holds because
// GUILayoutState_ctor creates the stack as Stack_GUILayoutGroup and other writes to the field copy
// it from another state.
GroupStack* GUILayoutStackOf(GUILayoutState* state) { return reinterpret_cast<GroupStack*>(state->groupStack); }

// Leaves the state with its root both in topGroup and at the bottom of the stack. The rest of the
// code relies on topGroup being the top of the stack, and CloseGroup on finding the root below the
// groups it pops.
void GUILayoutState_ctor(GUILayoutState* self)
{
    self->topGroup = GUILayoutGroup_New();
    self->groupStack = kavrin_object_new(Stack_GUILayoutGroup);
    kavrin::stack_detail::Push(GUILayoutStackOf(self), self->topGroup);
    self->areasGroup = GUILayoutGroup_New();
}

GUILayoutState* GUILayoutState_New()
{
    auto* state = reinterpret_cast<GUILayoutState*>(kavrin_object_new(ZolvaEngine_GUILayoutState));
    GUILayoutState_ctor(state);
    return state;
}

// s_Current is a working state of its own that is in neither map. Selecting an owner or window
// copies that state's references into it, so its identity stays the same while its contents
// change.
void GUILayoutUtility_cctor()
{
    GUILayoutUtilityStatics* statics = GUILayoutUtility_Statics();
    statics->s_OwnerStates = kavrin_object_new(Dictionary_IMGUIControlStates);
    statics->s_WindowStates = kavrin_object_new(Dictionary_IMGUIControlStates);
    statics->s_Current = GUILayoutState_New();
    statics->kLayoutPassRect = Rect{0, 0, 1, 1};
}

// Asks the event anew on each call instead of keeping the type, since a control can turn the
// current event into Used halfway through a pass.
EventType GUILayoutCurrentEventType() { return Event_get_type(Event_get_current()); }

// Checked downcast: null passes through as null, a group is returned as is, and an entry of
// another class raises an invalid cast exception. The final cast works because the entry is the
// first part of a group.
GUILayoutGroup* GUILayoutAsGroup(GUILayoutEntry* entry)
{
    if (entry != nullptr && kavrin_object_isinst(&entry->header, ZolvaEngine_GUILayoutGroup) == nullptr)
        kavrin_raise_invalid_cast(kavrin_object_get_class(&entry->header), ZolvaEngine_GUILayoutGroup);
    return reinterpret_cast<GUILayoutGroup*>(entry);
}

void GUILayoutApplyStyleTo(GUILayoutGroup* group, GUIStyle* style) { GUILayoutEntry_set_style(&group->base, style); }

// Widths are settled completely before heights are measured, because entries with wrapped text
// know their height only once their width is placed. Changing the order would measure heights
// against stale widths.
void GUILayoutMeasureAndPlaceOnScreen(GUILayoutGroup* root, bool clamped)
{
    const float pixelsPerPoint = GUIUtility_get_pixelsPerPoint();
    // Pixels become points here: a screen 1920 pixels wide at 2 pixels per point gives 960.
    const float screenWidth = static_cast<float>(GUILayoutUtilityNative_ScreenWidth()) / pixelsPerPoint;
    const float screenHeight = static_cast<float>(GUILayoutUtilityNative_ScreenHeight()) / pixelsPerPoint;
    GUILayoutEntry_CallMeasureWidth(&root->base);
    // The maximum is read after measuring. Clamped, a root whose maxWidth is 400 on a 960 point
    // screen gets 400; unclamped it gets the full 960.
    GUILayoutEntry_CallPlaceHorizontally(&root->base, 0, clamped ? std::min(screenWidth, root->base.maxWidth) : screenWidth);
    GUILayoutEntry_CallMeasureHeight(&root->base);
    GUILayoutEntry_CallPlaceVertically(&root->base, 0, clamped ? std::min(screenHeight, root->base.maxHeight) : screenHeight);
}

// The lower limit is tested first, so it wins for a value below both limits even if low is greater
// than high.
float GUILayoutUtilityClamp(float value, float low, float high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// Shared by groups and areas, which differ only in the parent they are stored under. Layout and
// Used events create a new group, and other events take the next stored one. Either way the group
// ends up on the stack, so each open needs a matching close.
GUILayoutGroup* GUILayoutUtilityOpen(GUIStyle* style, GUILayoutConstraintArray* constraints, kavrin::Class* klass, bool area)
{
    GUILayoutUtilityStatics* statics = GUILayoutUtility_Statics();
    GUILayoutState* current = statics->s_Current;
    EventType type = GUILayoutCurrentEventType();
    GUILayoutGroup* group = nullptr;
    if (type == EventType::Layout || type == EventType::Used)
    {
        group = GUILayoutUtility_CreateGroup(klass);
        GUILayoutApplyStyleTo(group, style);
        if (constraints != nullptr)
            GUILayoutEntry_CallApplyConstraints(&group->base, constraints);
        // An area goes under areasGroup instead of the open group, so it takes no room among its
        // neighbours and is laid out separately by LayoutAreas.
        GUILayoutGroup_AddEntry(area ? current->areasGroup : current->topGroup, &group->base);
    }
    else
    {
        // Replay ignores style, constraints and klass, as the stored group already carries what
        // the layout event gave it. Only the order of declarations decides which group comes back.
        GUILayoutEntry* next = GUILayoutGroup_NextEntry(area ? current->areasGroup : current->topGroup);
        // Catches code that declares different things in different events, for example a label
        // during layout and a group during repaint. Without the check, the cast below would treat
        // a control's entry as a group.
        if (next == nullptr || kavrin_object_isinst(&next->header, ZolvaEngine_GUILayoutGroup) == nullptr)
        {
            Event* event = Event_get_current();
            // The event type is written as its number, with -1 when there is no current event.
            std::string message = "GUILayout: a layout group was declared where the layout event declared a control, during event type " +
                                  std::to_string(event != nullptr ? static_cast<int>(Event_get_type(event)) : -1);
            kavrin_raise_argument(message.c_str(), nullptr);
        }
        group = reinterpret_cast<GUILayoutGroup*>(next);
        // Several events can replay the same group after one layout event, so its children must be
        // handed out from the first again each time it is opened.
        GUILayoutGroup_Rewind(group);
    }
    // Push and topGroup change together to keep topGroup equal to the top of the stack. An area is
    // pushed on the same stack as ordinary groups, so what is declared inside it lands in the
    // area.
    kavrin::stack_detail::Push(GUILayoutStackOf(current), group);
    current->topGroup = group;
    return group;
}

// The three wrappers ending in Type take a runtime type object and turn it into a class. A null
// type becomes a null class, which CreateGroup rejects with an argument exception.
GUILayoutGroup* GUILayoutUtility_CreateGroupType(kavrin::Object* type)
{
    return GUILayoutUtility_CreateGroup(type != nullptr ? kavrin_class_from_system_type(type) : nullptr);
}
GUILayoutGroup* GUILayoutUtility_OpenGroupType(GUIStyle* style, GUILayoutConstraintArray* constraints, kavrin::Object* type)
{
    return GUILayoutUtility_OpenGroup(style, constraints, type != nullptr ? kavrin_class_from_system_type(type) : nullptr);
}
GUILayoutGroup* GUILayoutUtility_OpenAreaType(GUIStyle* style, kavrin::Object* type)
{
    return GUILayoutUtility_OpenArea(style, type != nullptr ? kavrin_class_from_system_type(type) : nullptr);
}
void GUILayoutUtility_MoveWindowMethod(int32_t windowId, Rect rect) { GUILayoutUtility_MoveWindow(windowId, rect); }
}

GUILayoutUtilityStatics* GUILayoutUtility_Statics() { return kavrin::ClassStatics<GUILayoutUtilityStatics>(ZolvaEngine_GUILayoutUtility); }

// Finds or creates the state for an id and makes it current. Owners and windows have separate
// maps, so owner 5 and window 5 do not share a tree.
GUILayoutState* GUILayoutUtility_SelectLayoutState(int32_t id, bool forWindow)
{
    GUILayoutUtilityStatics* statics = GUILayoutUtility_Statics();
    auto* map = reinterpret_cast<LayoutStateMap*>(forWindow ? statics->s_WindowStates : statics->s_OwnerStates);
    kavrin::Object* found = nullptr;
    GUILayoutState* state = nullptr;
    // A key stored with a null value counts as missing, and SetItem then replaces it.
    if (kavrin::dictionary_detail::TryGetValue(map, id, found) && found != nullptr)
        state = reinterpret_cast<GUILayoutState*>(found);
    else
    {
        state = GUILayoutState_New();
        kavrin::dictionary_detail::SetItem(map, id, &state->header);
    }
    GUILayoutState* current = statics->s_Current;
    // Only references are copied, so current and the stored state share the same groups and stack.
    // Assigning a new group to one does not change the other, which is why GUILayoutUtilityBegin
    // writes both when it installs new trees.
    current->topGroup = state->topGroup;
    current->groupStack = state->groupStack;
    current->areasGroup = state->areasGroup;
    return state;
}

namespace
{
// Expects SelectLayoutState to have just run for this state, since the layout branch clears the
// stack through current and must hit the stack that belongs to this state. The style, constraints
// and window id are used only for a window, and only in the layout event.
void GUILayoutUtilityBegin(GUILayoutState* state, GUIStyle* style, GUILayoutConstraintArray* constraints, int32_t windowId, bool forWindow)
{
    GUILayoutState* current = GUILayoutUtility_Statics()->s_Current;
    if (GUILayoutCurrentEventType() == EventType::Layout)
    {
        // The trees this layout event replaces are the spares its own tree is built from.
        GUILayoutRecycleTrees(state->topGroup, state->areasGroup);
        // The root is obtained after the old trees are recycled and may be one of them, so nothing
        // may keep using the old topGroup or areasGroup from here on.
        GUILayoutGroup* root = GUILayoutGroup_Obtain();
        if (forWindow)
        {
            GUILayoutApplyStyleTo(root, style);
            root->windowId = windowId;
            if (constraints != nullptr)
                GUILayoutEntry_CallApplyConstraints(&root->base, constraints);
        }
        current->topGroup = state->topGroup = root;
        // Emptying the stack drops groups left open by an earlier pass, so each layout event
        // starts with the new root as the only entry.
        kavrin::stack_detail::Clear(GUILayoutStackOf(current));
        kavrin::stack_detail::Push(GUILayoutStackOf(current), root);
        current->areasGroup = state->areasGroup = GUILayoutGroup_Obtain();
    }
    else
    {
        // Other events keep the stored tree, with the rectangles that the last layout event
        // placed.
        current->topGroup = state->topGroup;
        current->groupStack = state->groupStack;
        current->areasGroup = state->areasGroup;
    }
}
}

void GUILayoutUtility_BeginPass(int32_t ownerId)
{
    GUILayoutUtilityBegin(GUILayoutUtility_SelectLayoutState(ownerId, false), nullptr, nullptr, -1, false);
}

void GUILayoutUtility_BeginWindowLayout(int32_t windowId, GUIStyle* style, GUILayoutConstraintArray* constraints)
{
    GUILayoutUtilityBegin(GUILayoutUtility_SelectLayoutState(windowId, true), style, constraints, windowId, true);
}

// Ends the layout event by giving the whole tree its rectangles. A root with a window id is sized
// from its window by LayoutArea, while a root with id -1 is sized from the screen. Areas come last
// and do not depend on the root's result.
void GUILayoutUtility_LayoutScreen()
{
    GUILayoutState* current = GUILayoutUtility_Statics()->s_Current;
    GUILayoutGroup* root = current->topGroup;
    if (root->windowId == -1)
        GUILayoutMeasureAndPlaceOnScreen(root, true);
    else
        GUILayoutUtility_LayoutArea(root);
    GUILayoutUtility_LayoutAreas(current->areasGroup);
}

// Unlike LayoutScreen, this gives the root the full screen size even beyond its maximum, pays no
// attention to windowId, and logs an error instead of continuing when there is no root.
void GUILayoutUtility_LayoutScreenUnclamped()
{
    GUILayoutState* current = GUILayoutUtility_Statics()->s_Current;
    if (current->topGroup == nullptr)
    {
        Debug_LogError(reinterpret_cast<kavrin::Object*>(kavrin_string_new(kGUILayoutNoRootMessage)));
        return;
    }
    GUILayoutMeasureAndPlaceOnScreen(current->topGroup, false);
    GUILayoutUtility_LayoutAreas(current->areasGroup);
}

// Each entry must be a group, which holds because GUILayoutUtilityOpen adds nothing else under
// areasGroup. A different entry would raise an invalid cast.
void GUILayoutUtility_LayoutAreas(GUILayoutGroup* group)
{
    const int32_t count = GUILayoutGroup_EntryCount(group);
    for (int32_t i = 0; i < count; ++i)
        GUILayoutUtility_LayoutArea(GUILayoutAsGroup(GUILayoutGroup_EntryAt(group, i)));
    // Later events fetch areas through GUILayoutGroup_NextEntry, so the position has to be at the
    // first area when they begin.
    GUILayoutGroup_Rewind(group);
}

// Sizes one separately placed group. A screen area keeps the position it was given, while a
// window's root takes position and size from the window and then sends its final rectangle back to
// it.
void GUILayoutUtility_LayoutArea(GUILayoutGroup* group)
{
    GUILayoutEntry& g = group->base;
    if (!group->belongsToWindow)
    {
        // For a screen area the limits are its size, so the area keeps exactly that size.
        const float minWidth = g.minWidth, maxWidth = g.maxWidth;
        GUILayoutEntry_CallMeasureWidth(&g);
        GUILayoutEntry_CallPlaceHorizontally(&g, g.rect.m_XMin, GUILayoutUtilityClamp(g.maxWidth, minWidth, maxWidth));
        const float minHeight = g.minHeight, maxHeight = g.maxHeight;
        GUILayoutEntry_CallMeasureHeight(&g);
        GUILayoutEntry_CallPlaceVertically(&g, g.rect.m_YMin, GUILayoutUtilityClamp(g.maxHeight, minHeight, maxHeight));
        return;
    }
    GUILayoutEntry_CallMeasureWidth(&g);
    Rect window = GUILayoutUtility_GetWindowRect(group->windowId);
    // Here the limits are those left by measuring, so the window fits its content: a window 100
    // wide whose content needs at least 150 is placed at 150.
    GUILayoutEntry_CallPlaceHorizontally(&g, window.m_XMin, GUILayoutUtilityClamp(window.m_Width, g.minWidth, g.maxWidth));
    GUILayoutEntry_CallMeasureHeight(&g);
    GUILayoutEntry_CallPlaceVertically(&g, window.m_YMin, GUILayoutUtilityClamp(window.m_Height, g.minHeight, g.maxHeight));
    // Must follow both placements, because g.rect is complete only then. This is how a window
    // grows or shrinks to its content.
    GUILayoutUtility_MoveWindow(group->windowId, g.rect);
}

// Accepts GUILayoutGroup itself or a class derived from it; null or an unrelated class raises an
// argument exception before anything is allocated.
GUILayoutGroup* GUILayoutUtility_CreateGroup(kavrin::Class* klass)
{
    if (klass == nullptr || (klass != ZolvaEngine_GUILayoutGroup && !kavrin_class_is_subclass_of(klass, ZolvaEngine_GUILayoutGroup, false)))
        kavrin_raise_argument(kGUILayoutNotAGroupMessage, "layoutType");
    // The plain group, which nearly every declaration opens, is a spare one or runs its
    // constructor directly: the runtime's default-constructor call would search the class's
    // methods by name for it.
    if (klass == ZolvaEngine_GUILayoutGroup)
        return GUILayoutGroup_Obtain();
    kavrin::Object* group = kavrin_object_new(klass);
    kavrin::Object* exception = nullptr;
    // The constructor of a derived class can be user code. Its exception is caught in the out
    // parameter and raised again here, so a half-built group is never returned.
    kavrin_runtime_object_init_exception(group, &exception);
    if (exception != nullptr)
        kavrin_raise_exception(exception);
    return reinterpret_cast<GUILayoutGroup*>(group);
}

GUILayoutGroup* GUILayoutUtility_OpenGroup(GUIStyle* style, GUILayoutConstraintArray* constraints, kavrin::Class* klass)
{
    return GUILayoutUtilityOpen(style, constraints, klass, false);
}

GUILayoutGroup* GUILayoutUtility_OpenArea(GUIStyle* style, kavrin::Class* klass) { return GUILayoutUtilityOpen(style, nullptr, klass, true); }

// With root and A on the stack, closing pops A and makes root the top group again. Closing with an
// empty stack logs an error and changes nothing.
void GUILayoutUtility_CloseGroup()
{
    GUILayoutState* current = GUILayoutUtility_Statics()->s_Current;
    GroupStack* stack = GUILayoutStackOf(current);
    if (kavrin::stack_detail::GetCount(stack) == 0)
    {
        Debug_LogError(reinterpret_cast<kavrin::Object*>(kavrin_string_new(kGUILayoutCloseEmptyMessage)));
        return;
    }
    kavrin::stack_detail::Pop(stack);
    // If the last group was popped, topGroup becomes a new group that is not on the stack, so
    // later declarations still have a group to add to instead of a null pointer.
    if (kavrin::stack_detail::GetCount(stack) > 0)
        current->topGroup = GUILayoutAsGroup(&kavrin::stack_detail::Peek(stack)->base);
    else
        current->topGroup = GUILayoutGroup_New();
}

// Called once per control in every event. The layout event records the control's size and returns
// a placeholder, and later events return the rectangle that was worked out for it. Callers must
// not rely on the rectangle during Layout or Used.
Rect GUILayoutUtility_ReserveRect(GUIContent* content, GUIStyle* style, GUILayoutConstraintArray* constraints)
{
    GUIUtility_CheckInsideGUI();
    GUILayoutUtilityStatics* statics = GUILayoutUtility_Statics();
    GUILayoutState* current = statics->s_Current;
    switch (GUILayoutCurrentEventType())
    {
        case EventType::Layout:
            // Wrapped text has no height until its width is known, so its entry keeps the style
            // and content for later instead of being measured now.
            if (GUIStyle_get_heightDependsOnWidth(style))
                GUILayoutGroup_AddEntry(current->topGroup, &GUIWrappedTextEntry_New(style, content, constraints)->base);
            else
            {
                // Zero on an axis means that no usable maximum was given for it. If the same kind
                // occurs twice, the later one wins.
                Vector2 limits{0, 0};
                if (constraints != nullptr)
                    for (uint32_t i = 0; i < constraints->length; ++i)
                    {
                        GUILayoutConstraint* constraint = constraints->data()[i];
                        // Null constraints and constraints without a value are skipped. The class
                        // tests that follow protect the unboxing, which would otherwise read
                        // another type's bytes as a float.
                        if (constraint == nullptr || constraint->value == nullptr)
                            continue;
                        if (constraint->kind == kGUILayoutMaxWidth && kavrin_object_get_class(constraint->value) == System_Single)
                            limits.x = *static_cast<float*>(kavrin_object_unbox(constraint->value));
                        else if (constraint->kind == kGUILayoutMaxHeight && kavrin_object_get_class(constraint->value) == System_Single)
                            limits.y = *static_cast<float*>(kavrin_object_unbox(constraint->value));
                    }
                Vector2 size = GUIStyle_MeasureWithLimits(style, content, limits);
                // Each dimension is passed twice, so content measured as 80 by 20 gives 80, 80,
                // 20, 20. The constraints go along too, as the loop above used only the maximums,
                // and only for measuring.
                GUILayoutGroup_AddEntry(current->topGroup, GUILayoutEntry_Obtain(size.x, size.x, size.y, size.y, style, constraints));
            }
            return statics->kLayoutPassRect;
        // A used event neither adds nor consumes an entry.
        case EventType::Used: return statics->kLayoutPassRect;
        // Moves the group's position on by one, so the third control declared in a group gets the
        // third stored rectangle. Skipping a control after the layout event would shift all that
        // follow it.
        default: return GUILayoutGroup_NextEntry(current->topGroup)->rect;
    }
}

// The style is created on first use and then shared. Stretching is switched off on every call, so
// a change made by an earlier user does not last.
GUIStyle* GUILayoutUtility_get_spacerStyle()
{
    GUILayoutUtilityStatics* statics = GUILayoutUtility_Statics();
    if (statics->s_SpacerStyle == nullptr)
        statics->s_SpacerStyle = GUIStyle_New();
    GUILayoutUtilityNative_set_stretchWidth(statics->s_SpacerStyle, false);
    return statics->s_SpacerStyle;
}

Rect GUILayoutUtility_GetWindowRect(int32_t windowId)
{
    Rect result{0, 0, 0, 0};
    GUILayoutUtilityNative_GetWindowRect(windowId, result);
    return result;
}
void GUILayoutUtility_MoveWindow(int32_t windowId, Rect rect) { GUILayoutUtilityNative_MoveWindow(windowId, rect); }

// The width is boxed because a constraint stores its value as an object, whatever its kind.
GUILayoutConstraint* GUIAutoLayout_MakeFixedWidth(float width)
{
    return GUILayoutConstraint_New(kGUILayoutFixedWidth, kavrin_value_box(System_Single, &width));
}
GUILayoutConstraint* GUIAutoLayout_MakeFixedHeight(float height)
{
    return GUILayoutConstraint_New(kGUILayoutFixedHeight, kavrin_value_box(System_Single, &height));
}

namespace
{
// Raises a null reference exception when there is no skin, so callers can read a style from the
// result without testing it.
GUISkin* GUIAutoLayoutSkin()
{
    GUISkin* skin = GUI_get_currentSkin();
    if (skin == nullptr)
        kavrin_raise_null_reference();
    return skin;
}

void GUILayoutWindowCall_ctor(GUILayoutWindowCall* self, GUIWindowFunction* function, Rect screenRect, GUILayoutConstraintArray* constraints,
                              GUIStyle* style)
{
    self->function = function;
    self->screenRect = screenRect;
    self->constraints = constraints;
    self->style = style;
}
}

void GUIAutoLayout_AutoLabel(kavrin::String* text, GUILayoutConstraintArray* constraints)
{
    GUIContent* content = GUIContent_Scratch(text);
    GUIStyle* style = GUIAutoLayoutSkin()->labelStyle;
    // The same content and style serve for measuring and drawing, so the reserved rectangle fits
    // what is drawn in it.
    GUI_TextLabel(GUILayoutUtility_ReserveRect(content, style, constraints), content, style);
}

bool GUIAutoLayout_AutoButton(kavrin::String* text, GUILayoutConstraintArray* constraints)
{
    GUIContent* content = GUIContent_Scratch(text);
    GUIStyle* style = GUIAutoLayoutSkin()->buttonStyle;
    return GUI_PushButton(GUILayoutUtility_ReserveRect(content, style, constraints), content, style);
}

void GUIAutoLayout_BeginColumn(GUILayoutConstraintArray* constraints)
{
    GUIAutoLayout_BeginColumnStyled(GUIContent_none(), GUIStyle_get_noneStyle(), constraints);
}

void GUIAutoLayout_BeginColumnStyled(GUIContent* content, GUIStyle* style, GUILayoutConstraintArray* constraints)
{
    GUILayoutGroup* group = GUILayoutUtility_OpenGroup(style, constraints, ZolvaEngine_GUILayoutGroup);
    // Set after opening, which is early enough because the tree is not measured until the layout
    // event ends. On replay it merely repeats the stored value.
    group->vertical = true;
    // Both comparisons are by identity with the shared empty objects, so a plain column draws
    // nothing and only a given style or content produces a panel.
    if (style != GUIStyle_get_noneStyle() || content != GUIContent_none())
        GUI_Panel(group->base.rect, content, style);
}

void GUIAutoLayout_EndColumn() { GUILayoutUtility_CloseGroup(); }

void GUIAutoLayout_BeginScreenArea(Rect screenRect) { GUIAutoLayout_BeginScreenAreaStyled(screenRect, GUIContent_none(), GUIStyle_get_noneStyle()); }

void GUIAutoLayout_BeginScreenAreaStyled(Rect screenRect, GUIContent* content, GUIStyle* style)
{
    GUIUtility_CheckInsideGUI();
    GUILayoutGroup* group = GUILayoutUtility_OpenArea(style, ZolvaEngine_GUILayoutGroup);
    GUILayoutEntry& g = group->base;
    if (GUILayoutCurrentEventType() == EventType::Layout)
    {
        group->originAtZero = true;
        // Equal minimum and maximum fix the size, which LayoutArea then restores after measuring
        // the content.
        g.minWidth = g.maxWidth = screenRect.m_Width;
        g.minHeight = g.maxHeight = screenRect.m_Height;
        // Only the position counts until LayoutArea gives the area its size.
        const float right = g.rect.m_XMin + g.rect.m_Width, bottom = g.rect.m_YMin + g.rect.m_Height;
        // Moves the left and top edges while the right and bottom stay put: a rectangle from 0 to
        // 100 moved to x 30 becomes 70 wide.
        g.rect = Rect{screenRect.m_XMin, screenRect.m_YMin, right - screenRect.m_XMin, bottom - screenRect.m_YMin};
    }
    // Runs in replay events too, where g.rect is the stored rectangle of the area, and pairs with
    // GUI_EndClipGroup in EndScreenArea.
    GUI_BeginClipGroup(g.rect, content, style, Vector2{0, 0});
}

void GUIAutoLayout_EndScreenArea()
{
    GUIUtility_CheckInsideGUI();
    if (GUILayoutCurrentEventType() == EventType::Used)
        return;
    GUILayoutState* current = GUILayoutUtility_Statics()->s_Current;
    GroupStack* stack = GUILayoutStackOf(current);
    // Unlike CloseGroup this does not test the count. It relies on a matching BeginScreenArea,
    // which leaves the area on top and at least the root below it.
    kavrin::stack_detail::Pop(stack);
    current->topGroup = GUILayoutAsGroup(&kavrin::stack_detail::Peek(stack)->base);
    GUI_EndClipGroup();
}

Rect GUIAutoLayout_AutoWindow(int32_t id, Rect screenRect, GUIWindowFunction* function, kavrin::String* text, GUILayoutConstraintArray* constraints)
{
    return GUIAutoLayout_AutoWindowCore(id, screenRect, function, GUIContent_Scratch(text), GUIAutoLayoutSkin()->windowStyle, constraints);
}

// The caller's function is not handed to the window directly. It is wrapped in a
// GUILayoutWindowCall whose Run prepares the layout root first and then calls it.
Rect GUIAutoLayout_AutoWindowCore(int32_t id, Rect screenRect, GUIWindowFunction* function, GUIContent* content, GUIStyle* style,
                                  GUILayoutConstraintArray* constraints)
{
    GUIUtility_CheckInsideGUI();
    GUILayoutWindowCall* call = GUILayoutWindowCall_New(function, screenRect, constraints, style);
    // Run is looked up by name and parameter count, so the name and single parameter must match
    // the method registered for this class at the end of the file.
    kavrin::Method* run = kavrin_class_get_method_from_name(ZolvaEngine_GUILayoutWindowCall, "Run", 1);
    auto* bound = reinterpret_cast<GUIWindowFunction*>(kavrin_delegate_new(ZolvaEngine_GUI_WindowFunction, &call->header, run));
    return GUI_ShowWindow(id, screenRect, bound, content, style);
}

GUILayoutWindowCall* GUILayoutWindowCall_New(GUIWindowFunction* function, Rect screenRect, GUILayoutConstraintArray* constraints, GUIStyle* style)
{
    auto* call = reinterpret_cast<GUILayoutWindowCall*>(kavrin_object_new(ZolvaEngine_GUILayoutWindowCall));
    GUILayoutWindowCall_ctor(call, function, screenRect, constraints, style);
    return call;
}

// Expects the window's state to be current already, so that topGroup is the window's root. It
// prepares that root before the caller's function declares anything into it.
void GUILayoutWindowCall_Run(GUILayoutWindowCall* self, int32_t windowId)
{
    GUILayoutGroup* root = GUILayoutUtility_Statics()->s_Current->topGroup;
    if (GUILayoutCurrentEventType() == EventType::Layout)
    {
        root->originAtZero = true;
        root->base.rect = self->screenRect;
        if (self->constraints != nullptr)
            GUILayoutEntry_CallApplyConstraints(&root->base, self->constraints);
        // This flag sends LayoutArea down the window branch, and the id tells it which window to
        // read and move. The id also makes LayoutScreen choose LayoutArea over the screen size.
        root->belongsToWindow = true;
        root->windowId = windowId;
        GUILayoutApplyStyleTo(root, self->style);
    }
    else
        GUILayoutGroup_Rewind(root);
    // A window without a function is allowed and simply stays empty.
    if (self->function != nullptr)
        kavrin::InvokeDelegate<void>(&self->function->base, windowId);
}

// The root counts too, so the result is 1 when every group opened in the pass has been closed.
int32_t GUILayoutUtility_StackCount() { return kavrin::stack_detail::GetCount(GUILayoutStackOf(GUILayoutUtility_Statics()->s_Current)); }
}

using namespace ZolvaEngine;

// Defines the runtime class for the stack of groups, which GUILayoutState_ctor allocates by this
// name.
KAVRIN_STACK_INSTANCE(Stack_GUILayoutGroup, GUILayoutGroup*, "ZolvaEngine.GUILayoutGroup", ZolvaEngine::kIMGUIModuleAssembly)

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUILayoutState, GUILayoutState, kIMGUIModuleAssembly, "internal sealed class ZolvaEngine.GUILayoutState")
    KAVRIN_FIELD(topGroup, "public")
    KAVRIN_FIELD(groupStack, "public System.Collections.Generic.Stack`1<ZolvaEngine.GUILayoutGroup>")
    KAVRIN_FIELD(areasGroup, "public")
    KAVRIN_METHOD(GUILayoutState_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUILayoutUtility, kavrin::Object, kIMGUIModuleAssembly, "public class ZolvaEngine.GUILayoutUtility")
    KAVRIN_STATICS(GUILayoutUtilityStatics)
    KAVRIN_STATIC_FIELD(s_OwnerStates, "private static System.Collections.Generic.Dictionary`2<int, object>")
    KAVRIN_STATIC_FIELD(s_WindowStates, "private static System.Collections.Generic.Dictionary`2<int, object>")
    KAVRIN_STATIC_FIELD(s_Current, "internal static")
    KAVRIN_STATIC_FIELD(kLayoutPassRect, "internal static")
    KAVRIN_STATIC_FIELD(s_SpacerStyle, "private static")
    KAVRIN_METHOD(GUILayoutUtility_cctor, "private static .cctor()")
    KAVRIN_METHOD(GUILayoutUtility_SelectLayoutState, "internal static SelectLayoutState(instanceID, isWindow)")
    KAVRIN_METHOD(GUILayoutUtility_BeginPass, "internal static BeginPass(instanceID)")
    KAVRIN_METHOD(GUILayoutUtility_BeginWindowLayout, "internal static BeginWindowLayout(windowID, style, options)")
    KAVRIN_METHOD(GUILayoutUtility_LayoutScreen, "internal static LayoutScreen()")
    KAVRIN_METHOD(GUILayoutUtility_LayoutScreenUnclamped, "internal static LayoutScreenUnclamped()")
    KAVRIN_METHOD(GUILayoutUtility_LayoutAreas, "internal static LayoutAreas(areas)")
    KAVRIN_METHOD(GUILayoutUtility_LayoutArea, "internal static LayoutArea(area)")
    KAVRIN_METHOD(GUILayoutUtility_CreateGroupType, "internal static CreateGroup(layoutType)")
    KAVRIN_METHOD(GUILayoutUtility_OpenGroupType, "internal static OpenGroup(style, options, layoutType)")
    KAVRIN_METHOD(GUILayoutUtility_CloseGroup, "internal static CloseGroup()")
    KAVRIN_METHOD(GUILayoutUtility_OpenAreaType, "internal static OpenArea(style, layoutType)")
    KAVRIN_METHOD(GUILayoutUtility_ReserveRect, "internal static ReserveRect(content, style, options)")
    KAVRIN_METHOD(GUILayoutUtility_get_spacerStyle, "internal static get_spacerStyle()")
    KAVRIN_METHOD(GUILayoutUtility_GetWindowRect, "internal static GetWindowRect(windowID)")
    KAVRIN_METHOD(GUILayoutUtility_MoveWindowMethod, "internal static MoveWindow(windowID, r)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIAutoLayout, kavrin::Object, kIMGUIModuleAssembly, "public class ZolvaEngine.GUIAutoLayout")
    KAVRIN_METHOD(GUIAutoLayout_MakeFixedWidth, "public static MakeFixedWidth(width)")
    KAVRIN_METHOD(GUIAutoLayout_MakeFixedHeight, "public static MakeFixedHeight(height)")
    KAVRIN_METHOD(GUIAutoLayout_AutoLabel, "public static AutoLabel(text, options)")
    KAVRIN_METHOD(GUIAutoLayout_AutoButton, "public static AutoButton(text, options)")
    KAVRIN_METHOD(GUIAutoLayout_BeginColumn, "public static BeginColumn(options)")
    KAVRIN_METHOD(GUIAutoLayout_BeginColumnStyled, "public static BeginColumn(content, style, options)")
    KAVRIN_METHOD(GUIAutoLayout_EndColumn, "public static EndColumn()")
    KAVRIN_METHOD(GUIAutoLayout_BeginScreenArea, "public static BeginScreenArea(screenRect)")
    KAVRIN_METHOD(GUIAutoLayout_BeginScreenAreaStyled, "public static BeginScreenArea(screenRect, content, style)")
    KAVRIN_METHOD(GUIAutoLayout_EndScreenArea, "public static EndScreenArea()")
    KAVRIN_METHOD(GUIAutoLayout_BeginScrollArea, "public static BeginScrollArea(scrollPosition, options)")
    KAVRIN_METHOD(GUIAutoLayout_BeginScrollAreaStyled, "public static BeginScrollArea(scrollPosition, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar, background, options)")
    KAVRIN_METHOD(GUIAutoLayout_EndScrollArea, "public static EndScrollArea()")
    KAVRIN_METHOD(GUIAutoLayout_EndScrollAreaWheel, "internal static EndScrollArea(handleScrollWheel)")
    KAVRIN_METHOD(GUIAutoLayout_AutoWindow, "public static AutoWindow(id, screenRect, func, text, options)")
    KAVRIN_METHOD(GUIAutoLayout_AutoWindowCore, "private static AutoWindowCore(id, screenRect, func, content, style, options)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUILayoutWindowCall, GUILayoutWindowCall, kIMGUIModuleAssembly, "internal sealed class ZolvaEngine.GUILayoutWindowCall")
    KAVRIN_FIELD(function, "public ZolvaEngine.GUI/WindowFunction")
    KAVRIN_FIELD(screenRect, "public")
    KAVRIN_FIELD(constraints, "public ZolvaEngine.GUILayoutConstraint[]")
    KAVRIN_FIELD(style, "public")
    KAVRIN_METHOD(GUILayoutWindowCall_ctor, "public .ctor(f, screenRect, options, style)")
    KAVRIN_METHOD(GUILayoutWindowCall_Run, "public Run(windowID)")
KAVRIN_END_CLASS()
