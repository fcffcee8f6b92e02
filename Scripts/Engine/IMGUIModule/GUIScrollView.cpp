// ZolvaEngine.GUIScrollGroup: the layout side of a scroll view. It measures its content but asks
// for little room itself (at most 32 points unless a minimum is given), so a scroll view does not
// push its neighbours aside; the placement passes then decide the scrollbars and the client size
// to scroll over. ScrollViewState is the per-control state a scroll view keeps between events.
// The scroll region (GUI.BeginScrollRegion/EndScrollRegion) works on explicit rectangles: it
// decides and draws the scrollbars, pushes the content's clip and applies the scroll wheel; the
// scroll area of the layout façade joins it to a scroll group.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinStack.h"

#include <algorithm>

namespace ZolvaEngine
{
namespace
{
// Scroll views are handled in two halves that meet in the GUIScrollGroup. During the layout event
// the passes run as measure width, place horizontally, measure height, place vertically, and each
// reads what the earlier ones left in the group's measured sizes and bar flags. The resulting rect
// and client size then feed GUI_BeginScrollRegion. That call stores a ScrollViewState, pushes it
// on a shared stack and pushes a clip, and GUI_EndScrollRegion undoes both. A wheel offset
// computed at the end of a region is handed over by the next begin call with the same control id.
KAVRIN_EXTERN(GUIScrollGroupNative_get_fixedWidth, "ZolvaEngine.GUIStyle::get_fixedWidth()", float(GUIStyle*));
KAVRIN_EXTERN(GUIScrollGroupNative_get_fixedHeight, "ZolvaEngine.GUIStyle::get_fixedHeight()", float(GUIStyle*));
KAVRIN_EXTERN(GUIScrollGroupNative_get_left, "ZolvaEngine.RectOffset::get_left()", int32_t(RectOffset*));
KAVRIN_EXTERN(GUIScrollGroupNative_get_top, "ZolvaEngine.RectOffset::get_top()", int32_t(RectOffset*));

// The room a scrollbar takes: its fixed size plus its margin towards the content. A missing
// style takes none.
float GUIScrollGroupBarWidth(GUIStyle* style)
{
    // The null test comes first because the margin is read from the style as well. With a fixed
    // width of 15 and a left margin of 1 the bar takes 16 points.
    if (style == nullptr)
        return 0;
    return GUIScrollGroupNative_get_fixedWidth(style) + static_cast<float>(GUIScrollGroupNative_get_left(GUIStyle_get_margin(style)));
}
float GUIScrollGroupBarHeight(GUIStyle* style)
{
    if (style == nullptr)
        return 0;
    return GUIScrollGroupNative_get_fixedHeight(style) + static_cast<float>(GUIScrollGroupNative_get_top(GUIStyle_get_margin(style)));
}

// Upper limit for the minimum size a scrollable axis reports when the caller gave none. Content of
// 20 points still reports 20, while content of 300 reports 32.
constexpr float kGUIScrollGroupMinimumSize = 32;

void GUIScrollGroup_ctor(GUIScrollGroup* self)
{
    // Both axes scroll unless changed later. With an axis switched off, the passes below treat it
    // like an ordinary group and never show a bar for overflow on it.
    self->allowScrollX = true;
    self->allowScrollY = true;
    // The base constructor is reached through the runtime by name and argument count. Invoking it
    // this way hands an exception back through the out pointer instead of raising it, so it has to
    // be raised again here.
    kavrin::Method* groupCtor = kavrin_class_get_method_from_name(ZolvaEngine_GUILayoutGroup, ".ctor", 0);
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(groupCtor, &self->base.base.header, nullptr, &exception);
    if (exception != nullptr)
        kavrin_raise_exception(exception);
}

// Leaves two sets of numbers behind: the content's true limits in measuredMinWidth and
// measuredMaxWidth, and the modest limits the parent group sees in the entry itself. The placement
// pass needs the first set to tell whether the content overflows.
void GUIScrollGroup_MeasureWidth(GUIScrollGroup* self)
{
    GUILayoutEntry& me = self->base.base;
    // Saved before the base pass, because the same fields carry the caller's limits in and the
    // measured limits out. Zero stands for "not given".
    const float givenMin = me.minWidth, givenMax = me.maxWidth;
    // Cleared so that the base pass starts without the caller's limits and the content itself is
    // what gets measured.
    if (self->allowScrollX)
        me.minWidth = me.maxWidth = 0;
    GUILayoutGroup_MeasureWidth(&self->base);
    self->measuredMinWidth = me.minWidth;
    self->measuredMaxWidth = me.maxWidth;
    if (!self->allowScrollX)
        return;
    // A given minimum wins whatever the content needs. Content of 200 with a given 50 reports 50;
    // without one it reports 32.
    if (me.minWidth > kGUIScrollGroupMinimumSize || givenMin != 0)
        me.minWidth = givenMin != 0 ? givenMin : kGUIScrollGroupMinimumSize;
    // A given maximum also ends stretching, otherwise the group could still grow past it.
    if (givenMax != 0)
    {
        me.maxWidth = givenMax;
        me.stretchX = 0;
    }
}

// Compares the width left for content with the measured minimum. If it falls short, the children
// are laid out at their full minimum width and a horizontal bar is noted; if not, they share the
// width there is. In both cases the entry keeps the outer width, while clientWidth holds the width
// scrolled over.
void GUIScrollGroup_PlaceHorizontally(GUIScrollGroup* self, float x, float width)
{
    GUILayoutEntry& me = self->base.base;
    // Takes off the vertical bar only if it is already known to be shown. For a width of 200 and a
    // 16 point bar, 184 remain.
    const float w = self->showScrollbarY ? width - GUIScrollGroupBarWidth(self->scrollbarStyleY) : width;
    if (self->allowScrollX && w < self->measuredMinWidth)
    {
        self->showScrollbarX = true;
        // MeasureWidth may have replaced these with the limits meant for the parent, so the
        // content's own limits are put back before the children are placed.
        me.minWidth = self->measuredMinWidth;
        me.maxWidth = self->measuredMaxWidth;
        GUILayoutGroup_PlaceHorizontally(&self->base, x, self->measuredMinWidth);
        // The base pass was given the content width, so the outer width is restored afterwards.
        // With a frame of 200 and content of 300, the rect stays 200 wide and clientWidth becomes
        // 300.
        me.rect.m_Width = width;
        self->clientWidth = self->measuredMinWidth;
        return;
    }
    self->showScrollbarX = false;
    if (self->allowScrollX)
    {
        me.minWidth = self->measuredMinWidth;
        me.maxWidth = self->measuredMaxWidth;
    }
    GUILayoutGroup_PlaceHorizontally(&self->base, x, w);
    me.rect.m_Width = width;
    self->clientWidth = w;
}

// Mirrors MeasureWidth, but has to run after PlaceHorizontally: the heights may depend on the
// widths just assigned, and showScrollbarX is decided there.
void GUIScrollGroup_MeasureHeight(GUIScrollGroup* self)
{
    GUILayoutEntry& me = self->base.base;
    const float givenMin = me.minHeight, givenMax = me.maxHeight;
    if (self->allowScrollY)
        me.minHeight = me.maxHeight = 0;
    GUILayoutGroup_MeasureHeight(&self->base);
    self->measuredMinHeight = me.minHeight;
    self->measuredMaxHeight = me.maxHeight;
    // The bar's height is added after the measured values are stored, so measuredMinHeight
    // describes the content alone and can be compared with the height left beside the bar.
    if (self->showScrollbarX)
    {
        const float bar = GUIScrollGroupBarHeight(self->scrollbarStyleX);
        me.minHeight += bar;
        me.maxHeight += bar;
    }
    if (!self->allowScrollY)
        return;
    if (me.minHeight > kGUIScrollGroupMinimumSize || givenMin != 0)
        me.minHeight = givenMin != 0 ? givenMin : kGUIScrollGroupMinimumSize;
    if (givenMax != 0)
    {
        me.maxHeight = givenMax;
        me.stretchY = 0;
    }
}

// Decides whether the content overflows downwards. Since a vertical bar also costs width, this
// pass may run the horizontal placement and the height measurement a second time before it places
// the children.
void GUIScrollGroup_PlaceVertically(GUIScrollGroup* self, float y, float height)
{
    GUILayoutEntry& me = self->base.base;
    const float h = self->showScrollbarX ? height - GUIScrollGroupBarHeight(self->scrollbarStyleX) : height;
    if (self->allowScrollY && h < self->measuredMinHeight)
    {
        // Skipped if a vertical bar was asked for from the start, as PlaceHorizontally has then
        // already taken its width off, and if a horizontal bar is shown, as the content is then at
        // its minimum width and cannot get narrower.
        if (!self->showScrollbarX && !self->showScrollbarY)
        {
            // A vertical scrollbar is needed now: the content gets narrower, so it is placed and
            // measured again (through this class's own passes) for the narrower width.
            self->clientWidth = me.rect.m_Width - GUIScrollGroupBarWidth(self->scrollbarStyleY);
            // Never narrower than the content's minimum, which keeps the repeated pass from
            // turning on the horizontal bar. A frame of 200 less a 16 point bar gives 184, but a
            // minimum of 190 raises it to 190.
            if (self->clientWidth < self->measuredMinWidth)
                self->clientWidth = self->measuredMinWidth;
            // The repeated placement writes the client width into the rect, so the frame's width
            // is kept here and put back after measuring.
            const float frameWidth = me.rect.m_Width;
            GUILayoutEntry_CallPlaceHorizontally(&me, me.rect.m_XMin, self->clientWidth);
            GUILayoutEntry_CallMeasureHeight(&me);
            me.rect.m_Width = frameWidth;
        }
        // Read after the possible second measurement, which rewrites the limits and
        // measuredMinHeight. The entry borrows the content's limits only for the base pass and
        // then gets its own back.
        const float keptMin = me.minHeight, keptMax = me.maxHeight;
        me.minHeight = self->measuredMinHeight;
        me.maxHeight = self->measuredMaxHeight;
        GUILayoutGroup_PlaceVertically(&self->base, y, self->measuredMinHeight);
        me.minHeight = keptMin;
        me.maxHeight = keptMax;
        me.rect.m_Height = height;
        self->clientHeight = self->measuredMinHeight;
        return;
    }
    if (self->allowScrollY)
    {
        me.minHeight = self->measuredMinHeight;
        me.maxHeight = self->measuredMaxHeight;
    }
    GUILayoutGroup_PlaceVertically(&self->base, y, h);
    me.rect.m_Height = height;
    self->clientHeight = h;
}

void ScrollViewState_ctor(ScrollViewState*) {}
}

GUIScrollGroup* GUIScrollGroup_New()
{
    auto* group = reinterpret_cast<GUIScrollGroup*>(kavrin_object_new(ZolvaEngine_GUIScrollGroup));
    GUIScrollGroup_ctor(group);
    return group;
}

namespace
{
using ScrollRegionStack = kavrin::Stack<kavrin::Object*>;

// A wheel notch scrolls this many points.
constexpr float kGUIScrollRegionWheelStep = 20;

ScrollRegionStack* GUIScrollRegionStack() { return reinterpret_cast<ScrollRegionStack*>(GUI_Statics()->s_ScrollRegionStates); }

// Left and top edges count as inside, right and bottom do not. For a frame from 0 to 200, x = 200
// is outside, so two frames side by side never both contain the mouse.
bool GUIScrollRegionContains(const Rect& r, Vector2 p)
{
    return p.x >= r.m_XMin && p.x < r.m_XMin + r.m_Width && p.y >= r.m_YMin && p.y < r.m_YMin + r.m_Height;
}

// The three ids a scrollbar takes (its slider and two arrows), also when none is drawn, so the
// ids of later controls do not depend on which bars are shown.
void GUIScrollRegionSkipBarIds()
{
    GUIStatics* statics = GUI_Statics();
    GUIUtility_GetControlID(statics->s_SliderControlHint, FocusType::Passive);
    GUIUtility_GetControlID(statics->s_RepeatButtonControlHint, FocusType::Passive);
    GUIUtility_GetControlID(statics->s_RepeatButtonControlHint, FocusType::Passive);
}

// Clamps to [0, high]; a negative high (content smaller than the frame) gives 0.
float GUIScrollRegionClampOffset(float value, float high) { return std::max(0.0f, std::min(value, high)); }

Event* GUIScrollRegionEvent()
{
    Event* current = Event_get_current();
    if (current == nullptr)
        kavrin_raise_null_reference();
    return current;
}
}

// Returns the offset the caller must keep and pass in again next time; bar drags and wheel
// scrolling reach the caller only through this value. Each call needs a matching
// GUI_EndScrollRegion.
Vector2 GUI_BeginScrollRegion(Rect position, Vector2 scrollOffset, Rect contentRect, bool alwaysShowX, bool alwaysShowY,
                              GUIStyle* scrollbarStyleX, GUIStyle* scrollbarStyleY, GUIStyle* background)
{
    GUIUtility_CheckInsideGUI();
    GUIStatics* statics = GUI_Statics();
    const int32_t id = GUIUtility_GetControlID(statics->s_GroupControlHint, FocusType::Passive);
    auto* state = reinterpret_cast<ScrollViewState*>(
        GUIUtility_GetControlState(kavrin_type_get_object(kavrin_class_get_type(ZolvaEngine_ScrollViewState)), id));
    // The wheel was handled in GUI_EndScrollRegion, after this function had already returned its
    // offset. The stored result therefore overrides the caller's value once, and the flag is
    // cleared so that later values from the caller count again.
    if (state->pendingApply)
    {
        scrollOffset = state->scrollOffset;
        state->pendingApply = false;
    }
    state->frameRect = position;
    state->scrollOffset = scrollOffset;
    state->contentRect = contentRect;
    state->shownRect = Rect{contentRect.m_XMin, contentRect.m_YMin, position.m_Width, position.m_Height};
    kavrin::stack_detail::Push(GUIScrollRegionStack(), &state->header);
    Rect screenRect = position;

    Event* current = GUIScrollRegionEvent();
    const EventType type = Event_get_type(current);
    // The frame is not settled during layout, so no bar is drawn or decided. Six ids are still
    // claimed, three for each bar.
    if (type == EventType::Layout)
    {
        GUIScrollRegionSkipBarIds();
        GUIScrollRegionSkipBarIds();
    }
    else if (type != EventType::Used)
    {
        GUIStyle* none = GUIStyle_get_noneStyle();
        bool needX = alwaysShowX, needY = alwaysShowY;
        // The shown part gains the bar's margin where the frame loses it.
        auto makeRoomX = [&] {
            const float barHeight = GUIStyle_get_fixedHeight(scrollbarStyleX);
            const float marginTop = static_cast<float>(GUIScrollGroupNative_get_top(GUIStyle_get_margin(scrollbarStyleX)));
            state->shownRect.m_Height = position.m_Height - barHeight + marginTop;
            screenRect.m_Height -= barHeight + marginTop;
            needX = true;
        };
        if (needX || contentRect.m_Width > screenRect.m_Width)
            makeRoomX();
        // Tested against the height already reduced by a horizontal bar. In a frame of 200 by 100
        // with 16 point bars, content of 250 by 95 needs the horizontal bar, which leaves 84 and
        // so calls for the vertical one too.
        if (needY || contentRect.m_Height > screenRect.m_Height)
        {
            const float barWidth = GUIScrollGroupNative_get_fixedWidth(scrollbarStyleY);
            const float marginLeft = static_cast<float>(GUIScrollGroupNative_get_left(GUIStyle_get_margin(scrollbarStyleY)));
            state->shownRect.m_Width = position.m_Width - barWidth + marginLeft;
            screenRect.m_Width -= barWidth + marginLeft;
            needY = true;
            // The vertical bar may have taken the width that still fitted. Content of 190 by 150
            // in a 200 by 100 frame passes the first width test, but only 184 points are left now.
            if (!needX && contentRect.m_Width > screenRect.m_Width)
                makeRoomX();
        }
        if (type == EventType::Repaint && background != none)
            GUIStyle_DrawStates(background, position, GUIScrollRegionContains(position, Event_get_mousePosition(current)), false, needX && needY,
                                false);
        if (needX && scrollbarStyleX != none)
        {
            const float barHeight = GUIStyle_get_fixedHeight(scrollbarStyleX);
            // The visible size is capped at the content's, because a bar that is always shown may
            // belong to content smaller than the frame.
            scrollOffset.x = GUI_HorizontalBar(Rect{position.m_XMin, position.m_YMin + position.m_Height - barHeight, screenRect.m_Width, barHeight},
                                               scrollOffset.x, std::min(screenRect.m_Width, contentRect.m_Width), 0, contentRect.m_Width,
                                               scrollbarStyleX);
        }
        else
        {
            GUIScrollRegionSkipBarIds();
            // With the none style the bar is hidden but the offset stays usable, merely clamped.
            // With a real style, getting here means that the content fits, so the offset returns
            // to 0.
            scrollOffset.x = scrollbarStyleX == none ? GUIScrollRegionClampOffset(scrollOffset.x, contentRect.m_Width - position.m_Width) : 0;
        }
        if (needY && scrollbarStyleY != none)
        {
            const float marginLeft = static_cast<float>(GUIScrollGroupNative_get_left(GUIStyle_get_margin(scrollbarStyleY)));
            // Starts past the shrunken content area plus the margin. With a frame of 200, a bar of
            // 15 and a margin of 1, it begins at 185 and ends at the frame's edge.
            scrollOffset.y = GUI_VerticalBar(Rect{screenRect.m_XMin + screenRect.m_Width + marginLeft, screenRect.m_YMin,
                                                  GUIScrollGroupNative_get_fixedWidth(scrollbarStyleY), screenRect.m_Height},
                                             scrollOffset.y, std::min(screenRect.m_Height, contentRect.m_Height), 0, contentRect.m_Height,
                                             scrollbarStyleY);
        }
        else
        {
            GUIScrollRegionSkipBarIds();
            scrollOffset.y = scrollbarStyleY == none ? GUIScrollRegionClampOffset(scrollOffset.y, contentRect.m_Height - position.m_Height) : 0;
        }
    }
    // Pushed for every event type, since the end call always pops. The offset moves the content
    // against the scroll: at y = 30 with content starting at 0, the point 30 lands on the frame's
    // top edge.
    GUIClip_PushClip(screenRect,
                     Vector2{GUILayoutRoundToEven(-scrollOffset.x - contentRect.m_XMin), GUILayoutRoundToEven(-scrollOffset.y - contentRect.m_YMin)},
                     Vector2{0, 0}, false);
    return scrollOffset;
}

void GUI_EndScrollRegion(bool handleScrollWheel)
{
    GUIUtility_CheckInsideGUI();
    ScrollRegionStack* stack = GUIScrollRegionStack();
    kavrin::Object* top = kavrin::stack_detail::Peek(stack);
    // The stack holds plain objects, so the class is checked before the cast.
    if (top != nullptr && kavrin_object_isinst(top, ZolvaEngine_ScrollViewState) == nullptr)
        kavrin_raise_invalid_cast(kavrin_object_get_class(top), ZolvaEngine_ScrollViewState);
    auto* state = reinterpret_cast<ScrollViewState*>(top);
    // frameRect was given in the coordinates outside this clip, so the clip has to be gone before
    // the mouse position is compared with it below.
    GUIClip_PopClip();
    kavrin::stack_detail::Pop(stack);
    if (state == nullptr || !handleScrollWheel)
        return;
    Event* current = GUIScrollRegionEvent();
    if (Event_get_type(current) != EventType::ScrollWheel || !GUIScrollRegionContains(state->frameRect, Event_get_mousePosition(current)))
        return;
    const Vector2 delta = Event_get_delta(current);
    // With content of 500, 100 of it shown and an offset of 390, a delta of 3 gives 450, which is
    // cut to 400.
    state->scrollOffset.x = GUIScrollRegionClampOffset(state->scrollOffset.x + delta.x * kGUIScrollRegionWheelStep,
                                                       state->contentRect.m_Width - state->shownRect.m_Width);
    state->scrollOffset.y = GUIScrollRegionClampOffset(state->scrollOffset.y + delta.y * kGUIScrollRegionWheelStep,
                                                       state->contentRect.m_Height - state->shownRect.m_Height);
    state->pendingApply = true;
    // Inner regions end before outer ones, so using the event here leaves the wheel to the
    // innermost region under the mouse.
    Event_Use(current);
}

// Takes the styles from the current skin and forces neither bar, so each appears only when its
// content overflows.
Vector2 GUIAutoLayout_BeginScrollArea(Vector2 scrollOffset, GUILayoutConstraintArray* constraints)
{
    GUISkin* skin = GUI_get_currentSkin();
    if (skin == nullptr)
        kavrin_raise_null_reference();
    return GUIAutoLayout_BeginScrollAreaStyled(scrollOffset, false, false, skin->horizontalScrollbarStyle, skin->verticalScrollbarStyle,
                                               skin->scrollViewStyle, constraints);
}

Vector2 GUIAutoLayout_BeginScrollAreaStyled(Vector2 scrollOffset, bool alwaysShowX, bool alwaysShowY, GUIStyle* scrollbarStyleX,
                                            GUIStyle* scrollbarStyleY, GUIStyle* background, GUILayoutConstraintArray* constraints)
{
    GUIUtility_CheckInsideGUI();
    GUILayoutGroup* opened = GUILayoutUtility_OpenGroup(background, nullptr, ZolvaEngine_GUIScrollGroup);
    if (kavrin_object_get_class(&opened->base.header) != ZolvaEngine_GUIScrollGroup)
        kavrin_raise_invalid_cast(kavrin_object_get_class(&opened->base.header), ZolvaEngine_GUIScrollGroup);
    auto* group = reinterpret_cast<GUIScrollGroup*>(opened);
    // Group settings matter only to the layout passes and are written before those run.
    // Constraints come last so that they can override the stretching set just above.
    if (Event_get_type(GUIScrollRegionEvent()) == EventType::Layout)
    {
        group->base.originAtZero = true;
        group->base.vertical = true;
        group->base.base.stretchX = 1;
        group->base.base.stretchY = 1;
        group->scrollbarStyleX = scrollbarStyleX;
        group->scrollbarStyleY = scrollbarStyleY;
        // The placement passes read this flag but do not set it. If it is false, PlaceHorizontally
        // reserves no room for the vertical bar, and PlaceVertically makes up for that on
        // overflow.
        group->showScrollbarY = alwaysShowY;
        group->showScrollbarX = alwaysShowX;
        if (constraints != nullptr)
            GUILayoutEntry_CallApplyConstraints(&group->base.base, constraints);
    }
    // The content starts at 0,0 to match originAtZero, and its size is the client size left in the
    // group by the placement passes.
    return GUI_BeginScrollRegion(group->base.base.rect, scrollOffset, Rect{0, 0, group->clientWidth, group->clientHeight}, alwaysShowX,
                                 alwaysShowY, scrollbarStyleX, scrollbarStyleY, background);
}

void GUIAutoLayout_EndScrollArea() { GUIAutoLayout_EndScrollAreaWheel(true); }

void GUIAutoLayout_EndScrollAreaWheel(bool handleScrollWheel)
{
    GUILayoutUtility_CloseGroup();
    GUI_EndScrollRegion(handleScrollWheel);
}
}

using namespace ZolvaEngine;

// The four passes are registered as overrides of the layout group's, so a nested scroll view is
// measured and placed by them when its parent calls its entries.
KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIScrollGroup, GUIScrollGroup, kIMGUIModuleAssembly, "internal sealed class ZolvaEngine.GUIScrollGroup : ZolvaEngine.GUILayoutGroup")
    KAVRIN_FIELD(measuredMinWidth, "public")
    KAVRIN_FIELD(measuredMaxWidth, "public")
    KAVRIN_FIELD(measuredMinHeight, "public")
    KAVRIN_FIELD(measuredMaxHeight, "public")
    KAVRIN_FIELD(clientWidth, "public")
    KAVRIN_FIELD(clientHeight, "public")
    KAVRIN_FIELD(allowScrollX, "public")
    KAVRIN_FIELD(allowScrollY, "public")
    KAVRIN_FIELD(showScrollbarX, "public")
    KAVRIN_FIELD(showScrollbarY, "public")
    KAVRIN_FIELD(scrollbarStyleX, "public")
    KAVRIN_FIELD(scrollbarStyleY, "public")
    KAVRIN_METHOD(GUIScrollGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(GUIScrollGroup_MeasureWidth, "public override MeasureWidth()")
    KAVRIN_METHOD(GUIScrollGroup_PlaceHorizontally, "public override PlaceHorizontally(x, width)")
    KAVRIN_METHOD(GUIScrollGroup_MeasureHeight, "public override MeasureHeight()")
    KAVRIN_METHOD(GUIScrollGroup_PlaceVertically, "public override PlaceVertically(y, height)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_ScrollViewState, ScrollViewState, kIMGUIModuleAssembly, "internal sealed class ZolvaEngine.ScrollViewState")
    KAVRIN_FIELD(frameRect, "public")
    KAVRIN_FIELD(shownRect, "public")
    KAVRIN_FIELD(contentRect, "public")
    KAVRIN_FIELD(scrollOffset, "public")
    KAVRIN_FIELD(pendingApply, "public")
    KAVRIN_METHOD(ScrollViewState_ctor, "public .ctor()")
KAVRIN_END_CLASS()
