// ZolvaEngine.SliderHandler: the one event handler behind sliders and scrollbars. Built for every
// call, it drags the thumb, jumps to a clicked point or pages towards it with auto-repeat, and
// draws the track and thumb. A slider's drag lives in its SliderState in the control state cache.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <cmath>

namespace ZolvaEngine
{
namespace
{
using kavrin::corlib::DateTime;

// Turns the current GUI event into a slider value: Process picks a handler by event type, and the
// handler returns the value, changed or not, for the caller to keep. Hit tests, drawing and
// mouse-to-value conversion share one geometry, built on PointsPerValue and ThumbArea. Three
// things outlive a call: the hot control, the SliderState of this control id, and the track side
// and repeat time in the GUI statics, which all sliders share. A press has to come first, since it
// takes the hot control and chooses between dragging and paging. MouseDrag events then move a
// drag, Repaint events advance the paging, and MouseUp releases the control.
KAVRIN_EXTERN(SliderStyle_get_fixedWidth, "ZolvaEngine.GUIStyle::get_fixedWidth()", float(GUIStyle*));
KAVRIN_EXTERN(SliderStyle_get_fixedHeight, "ZolvaEngine.GUIStyle::get_fixedHeight()", float(GUIStyle*));
KAVRIN_EXTERN(SliderOffset_get_left, "ZolvaEngine.RectOffset::get_left()", int32_t(RectOffset*));
KAVRIN_EXTERN(SliderOffset_get_top, "ZolvaEngine.RectOffset::get_top()", int32_t(RectOffset*));
KAVRIN_EXTERN(SliderOffset_get_horizontal, "ZolvaEngine.RectOffset::get_horizontal()", int32_t(RectOffset*));
KAVRIN_EXTERN(SliderOffset_get_vertical, "ZolvaEngine.RectOffset::get_vertical()", int32_t(RectOffset*));

constexpr int64_t kSliderTicksPerMillisecond = 10000;
// A held press pages at once, again after 250 ms at the earliest, and from then on at most once
// every 30 ms.
constexpr int64_t kSliderFirstPageDelayMs = 250;
constexpr int64_t kSliderPageRepeatMs = 30;
// A page moves the value by this share of the shown extent.
constexpr float kSliderPageShare = 0.9f;
// A thumb is hit within at least this many points along each axis.
constexpr float kSliderMinimumHitSize = 12.0f;

int64_t SliderNowTicks()
{
    DateTime now = bcl::DateTime_get_Now();
    return bcl::DateTime_get_Ticks(&now);
}
// Stores a point in time, not a countdown: 250 ms becomes now + 2,500,000 ticks. OnRepaint
// compares the clock with it.
void SliderSetRepeatAfter(int64_t ms) { GUI_Statics()->scrollRepeatTime = bcl::DateTime_FromTicks(SliderNowTicks() + ms * kSliderTicksPerMillisecond, 2); }

bool SliderRectContains(const Rect& r, Vector2 p)
{
    // The right and bottom edges are outside: with m_XMin 10 and m_Width 20, x = 10 hits and x =
    // 30 misses. A rectangle of zero or negative size contains nothing.
    return p.x >= r.m_XMin && p.x < r.m_XMin + r.m_Width && p.y >= r.m_YMin && p.y < r.m_YMin + r.m_Height;
}

Event* SliderEvent() { return Event_get_current(); }
Vector2 SliderMouse() { return Event_get_mousePosition(SliderEvent()); }

// The event type as a number: script code sees the event type enum through its values.
int32_t SliderHandler_EventTypeForControl(SliderHandler* self) { return static_cast<int32_t>(Event_GetTypeForControl(SliderEvent(), self->id)); }
bool SliderHandler_IsEmpty(SliderHandler* self) { return self->start == self->end; }
// With size 0 a page would be a step of 0, so such a slider jumps to the clicked point instead.
bool SliderHandler_CanPage(SliderHandler* self) { return self->size != 0.0f && GUI_get_usePageScrollbars(); }
float SliderHandler_LowestValue(SliderHandler* self) { return std::min(self->start, self->end); }
// The value marks the low edge of the shown extent, so the extent has to fit above it: a range of
// 0 to 100 with size 20 ends at 80.
float SliderHandler_HighestValue(SliderHandler* self) { return std::max(self->start, self->end) - self->size; }
float SliderHandler_ClampValue(SliderHandler* self, float value)
{
    // The script clamp: with a thumb wider than the range the bounds are reversed, and only a
    // value below the lowest gives the lowest; any other gives the highest (below the lowest).
    return Mathf_Clamp(value, SliderHandler_LowestValue(self), SliderHandler_HighestValue(self));
}
// Measured from the edge of the whole control, with the track's padding still included.
// PageBoundary subtracts the same origin, so the two can be compared.
float SliderHandler_MouseAlong(SliderHandler* self)
{
    const Vector2 mouse = SliderMouse();
    return self->horizontal ? mouse.x - self->position.m_XMin : mouse.y - self->position.m_YMin;
}
// The part of the thumb's length that does not depend on size. ThumbArea adds the points that size
// covers to it.
float SliderHandler_ThumbLength(SliderHandler* self)
{
    RectOffset* padding = GUIStyle_get_padding(self->thumbStyle);
    if (self->horizontal)
    {
        const float fixed = SliderStyle_get_fixedWidth(self->thumbStyle);
        return fixed != 0.0f ? fixed : static_cast<float>(SliderOffset_get_horizontal(padding));
    }
    const float fixed = SliderStyle_get_fixedHeight(self->thumbStyle);
    return fixed != 0.0f ? fixed : static_cast<float>(SliderOffset_get_vertical(padding));
}
// Points the thumb travels per unit of value. A 120-point track with 10 points of padding and a
// 10-point thumb over 0 to 100 gives 1. The result is negative when start is above end, and the
// callers rely on that sign. With start equal to end the division gives no finite number, so the
// press and repaint handlers test IsEmpty before using it.
float SliderHandler_PointsPerValue(SliderHandler* self)
{
    RectOffset* padding = GUIStyle_get_padding(self->slider);
    const float length = self->horizontal ? self->position.m_Width : self->position.m_Height;
    const float trackPadding = static_cast<float>(self->horizontal ? SliderOffset_get_horizontal(padding) : SliderOffset_get_vertical(padding));
    return (length - trackPadding - SliderHandler_ThumbLength(self)) / (self->end - self->start);
}
}

Rect SliderHandler_ThumbArea(SliderHandler* self)
{
    const float p = SliderHandler_PointsPerValue(self);
    // Clamping here keeps the thumb on its track even when the caller passes a value outside the
    // range.
    const float c = SliderHandler_ClampValue(self, self->sliderValue);
    const float thumb = SliderHandler_ThumbLength(self);
    RectOffset* padding = GUIStyle_get_padding(self->slider);
    const float left = static_cast<float>(SliderOffset_get_left(padding)), top = static_cast<float>(SliderOffset_get_top(padding));
    const float paddingH = static_cast<float>(SliderOffset_get_horizontal(padding)), paddingV = static_cast<float>(SliderOffset_get_vertical(padding));
    const Rect& pos = self->position;
    if (self->horizontal)
    {
        // At 1 point per value over 0 to 100, with size 20 and a thumb length of 10, value 80 puts
        // the thumb at offset 80 with length 30. It ends at 110, the full length inside the
        // padding.
        if (self->start < self->end)
            return Rect{p * (c - self->start) + pos.m_XMin + left, pos.m_YMin + top, p * self->size + thumb, pos.m_Height - paddingV};
        // A reversed slider's thumb spans the whole height.
        return Rect{p * (c + self->size - self->start) + pos.m_XMin + left, pos.m_YMin, thumb - p * self->size, pos.m_Height};
    }
    if (self->start < self->end)
        return Rect{pos.m_XMin + left, p * (c - self->start) + pos.m_YMin + top, pos.m_Width - paddingH, p * self->size + thumb};
    // On a reversed slider the edge nearest start is c + size. From 100 down to 0 with size 20 and
    // -1 point per value, value 80 gives offset 0, and subtracting the negative product gives
    // length 10 + 20 = 30.
    return Rect{pos.m_XMin + left, p * (c + self->size - self->start) + pos.m_YMin + top, pos.m_Width - paddingH, thumb - p * self->size};
}

// Widens a thin thumb evenly about its centre for presses; drawing and the paging stop use the
// plain ThumbArea. A thumb 6 wide at x 50 is hit from 47 to 59. The origin has to move before the
// width is overwritten, because the shift is computed from the old width.
Rect SliderHandler_ThumbHitArea(SliderHandler* self)
{
    Rect area = SliderHandler_ThumbArea(self);
    if (area.m_Width < kSliderMinimumHitSize)
    {
        area.m_XMin -= (kSliderMinimumHitSize - area.m_Width) / 2;
        area.m_Width = kSliderMinimumHitSize;
    }
    if (area.m_Height < kSliderMinimumHitSize)
    {
        area.m_YMin -= (kSliderMinimumHitSize - area.m_Height) / 2;
        area.m_Height = kSliderMinimumHitSize;
    }
    return area;
}

namespace
{
// Inverse of the thumb placement, taking half the thumb off so that the click is not read as its
// leading edge. With start 0, size 0, 1 point per value and a 10-point thumb, a click at 55 gives
// 50. The result is not clamped; OnMouseDown needs the raw value for its drag origin.
float SliderHandler_ValueAtMouse(SliderHandler* self)
{
    const Rect thumb = SliderHandler_ThumbArea(self);
    const float thumbLength = self->horizontal ? thumb.m_Width : thumb.m_Height;
    return self->start + (SliderHandler_MouseAlong(self) - thumbLength / 2) / SliderHandler_PointsPerValue(self) - self->size / 2;
}
// The thumb's far edge, in the coordinates of MouseAlong.
float SliderHandler_PageBoundary(SliderHandler* self)
{
    const Rect thumb = SliderHandler_ThumbArea(self);
    return self->horizontal ? thumb.m_XMin + thumb.m_Width - self->position.m_XMin : thumb.m_YMin + thumb.m_Height - self->position.m_YMin;
}
float SliderHandler_PagedValue(SliderHandler* self)
{
    // On a reversed slider values fall along the track, so the step changes sign to keep moving
    // the thumb towards the mouse. Size 20 gives a step of 18, or -18 when reversed.
    const float sign = self->start > self->end ? -1.0f : 1.0f;
    const float step = sign * self->size * kSliderPageShare;
    const float value = SliderHandler_MouseAlong(self) > SliderHandler_PageBoundary(self) ? self->sliderValue + step : self->sliderValue - step;
    return SliderHandler_ClampValue(self, value);
}
// Gives 1 past the thumb's leading edge and -1 otherwise, but never 0. That leaves 0 in
// scrollTrackSide free to mean that no paging press is active.
int32_t SliderHandler_TroughSide(SliderHandler* self)
{
    const Rect thumb = SliderHandler_ThumbArea(self);
    const Vector2 mouse = SliderMouse();
    return (self->horizontal ? mouse.x > thumb.m_XMin : mouse.y > thumb.m_YMin) ? 1 : -1;
}
// The handler is rebuilt for every call, so whatever a drag must remember is looked up again by
// type and control id.
SliderState* SliderHandler_DragState(SliderHandler* self)
{
    kavrin::Object* type = kavrin_type_get_object(kavrin_class_get_type(ZolvaEngine_SliderState));
    return reinterpret_cast<SliderState*>(GUIUtility_GetControlState(type, self->id));
}
void SliderHandler_BeginDrag(SliderHandler* self, float value)
{
    SliderState* state = SliderHandler_DragState(self);
    state->dragOrigin = SliderHandler_MouseAlong(self);
    state->dragOriginValue = value;
    state->dragging = true;
}

float SliderHandler_OnMouseDown(SliderHandler* self)
{
    // A press outside, or on an empty range, leaves the event unused and the hot control as it
    // was.
    if (!SliderRectContains(self->position, SliderMouse()) || SliderHandler_IsEmpty(self))
        return self->sliderValue;
    GUIStatics* statics = GUI_Statics();
    // Clears the side left by an earlier paging press, so that Repaint does not page during a
    // drag.
    statics->scrollTrackSide = 0;
    GUIUtility_set_hotControl(self->id);
    Event_Use(SliderEvent());
    if (SliderRectContains(SliderHandler_ThumbHitArea(self), SliderMouse()))
    {
        // The drag starts from the clamped value, so a value beyond the range causes no dead
        // stretch of mouse travel. The press itself changes nothing and does not set the changed
        // flag.
        SliderHandler_BeginDrag(self, SliderHandler_ClampValue(self, self->sliderValue));
        return self->sliderValue;
    }
    GUI_set_changed(true);
    if (SliderHandler_CanPage(self))
    {
        // OnMouseUp does not reset this flag, so it may still be true from an earlier drag. Left
        // set, mouse movement would drag from the old origin while the press is paging.
        SliderHandler_DragState(self)->dragging = false;
        SliderSetRepeatAfter(kSliderFirstPageDelayMs);
        statics->scrollTrackSide = SliderHandler_TroughSide(self);
        return SliderHandler_PagedValue(self);
    }
    const float value = SliderHandler_ValueAtMouse(self);
    // The drag keeps the unclamped value while the caller gets the clamped one. A click that works
    // out at -3 on a range from 0 returns 0, and the value starts to rise only after the mouse has
    // moved 3 units' worth of points.
    SliderHandler_BeginDrag(self, value);
    return SliderHandler_ClampValue(self, value);
}

float SliderHandler_OnMouseDrag(SliderHandler* self)
{
    if (GUIUtility_get_hotControl() != self->id)
        return self->sliderValue;
    SliderState* state = SliderHandler_DragState(self);
    if (!state->dragging)
        return self->sliderValue;
    GUI_set_changed(true);
    Event_Use(SliderEvent());
    // Counts from the press, not from the last event, so clamping at an end loses no mouse travel
    // and rounding does not add up. With origin 40, origin value 30 and 2 points per value, a
    // mouse at 65 gives 30 + 25 / 2 = 42.5.
    return SliderHandler_ClampValue(self, state->dragOriginValue + (SliderHandler_MouseAlong(self) - state->dragOrigin) / SliderHandler_PointsPerValue(self));
}

float SliderHandler_OnMouseUp(SliderHandler* self)
{
    if (GUIUtility_get_hotControl() == self->id)
    {
        Event_Use(SliderEvent());
        // Ends both dragging and paging, since both handlers test the hot control before they act.
        GUIUtility_set_hotControl(0);
    }
    return self->sliderValue;
}

// Draws the track first so that the thumb lies on top. It then advances a held paging press, so a
// repaint can return a changed value too.
float SliderHandler_OnRepaint(SliderHandler* self)
{
    GUIStyle_DrawContent(self->slider, self->position, GUIContent_none(), self->id);
    if (!SliderHandler_IsEmpty(self))
        GUIStyle_DrawContent(self->thumbStyle, SliderHandler_ThumbArea(self), GUIContent_none(), self->id);
    if (GUIUtility_get_hotControl() != self->id || !SliderRectContains(self->position, SliderMouse()) || SliderHandler_IsEmpty(self))
        return self->sliderValue;
    GUIStatics* statics = GUI_Statics();
    if (SliderRectContains(SliderHandler_ThumbArea(self), SliderMouse()))
    {
        // Paging reached the mouse: it stops there.
        if (statics->scrollTrackSide != 0)
            GUIUtility_set_hotControl(0);
        return self->sliderValue;
    }
    // Runs ahead of the time test, so it is also called on repaints that come too early to page.
    GUI_InternalRepaintEditorWindow();
    DateTime repeat = statics->scrollRepeatTime;
    // The side has to match the one stored at the press. Once the thumb has passed the mouse the
    // side flips and paging stops instead of swinging back and forth; during a drag the stored 0
    // matches neither side.
    if (SliderNowTicks() < bcl::DateTime_get_Ticks(&repeat) || SliderHandler_TroughSide(self) != statics->scrollTrackSide)
        return self->sliderValue;
    SliderSetRepeatAfter(kSliderPageRepeatMs);
    if (SliderHandler_CanPage(self))
    {
        SliderHandler_DragState(self)->dragging = false;
        GUI_set_changed(true);
        return SliderHandler_PagedValue(self);
    }
    // Reached when paging was possible at the press but no longer is, for example because size has
    // become 0.
    return SliderHandler_ClampValue(self, self->sliderValue);
}
}

float SliderHandler_Process(SliderHandler* self)
{
    // Without both styles there is no geometry to work with, so the value comes back untouched and
    // the event stays unused.
    if (self->slider == nullptr || self->thumbStyle == nullptr)
        return self->sliderValue;
    switch (static_cast<EventType>(SliderHandler_EventTypeForControl(self)))
    {
    case EventType::MouseDown:
        return SliderHandler_OnMouseDown(self);
    case EventType::MouseUp:
        return SliderHandler_OnMouseUp(self);
    case EventType::MouseDrag:
        return SliderHandler_OnMouseDrag(self);
    case EventType::Repaint:
        return SliderHandler_OnRepaint(self);
    default:
        return self->sliderValue;
    }
}
}

using namespace ZolvaEngine;

// Registers the class whose type object DragState passes to GUIUtility_GetControlState.
KAVRIN_BEGIN_CLASS(ZolvaEngine_SliderState, SliderState, kIMGUIModuleAssembly, "internal class ZolvaEngine.SliderState")
    KAVRIN_FIELD(dragOrigin, "public")
    KAVRIN_FIELD(dragOriginValue, "public")
    KAVRIN_FIELD(dragging, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SliderHandler, SliderHandler, kIMGUIModuleAssembly, "internal struct ZolvaEngine.SliderHandler")
    KAVRIN_FIELD(position, "private readonly")
    KAVRIN_FIELD(sliderValue, "private readonly")
    KAVRIN_FIELD(size, "private readonly")
    KAVRIN_FIELD(start, "private readonly")
    KAVRIN_FIELD(end, "private readonly")
    KAVRIN_FIELD(slider, "private readonly")
    KAVRIN_FIELD(thumbStyle, "private readonly")
    KAVRIN_FIELD(horizontal, "private readonly")
    KAVRIN_FIELD(id, "private readonly")
    KAVRIN_METHOD(SliderHandler_Process, "public Process()")
    KAVRIN_METHOD(SliderHandler_EventTypeForControl, "private EventTypeForControl()")
    KAVRIN_METHOD(SliderHandler_IsEmpty, "private IsEmpty()")
    KAVRIN_METHOD(SliderHandler_CanPage, "private CanPage()")
    KAVRIN_METHOD(SliderHandler_LowestValue, "private LowestValue()")
    KAVRIN_METHOD(SliderHandler_HighestValue, "private HighestValue()")
    KAVRIN_METHOD(SliderHandler_ClampValue, "private ClampValue(value)")
    KAVRIN_METHOD(SliderHandler_MouseAlong, "private MouseAlong()")
    KAVRIN_METHOD(SliderHandler_ThumbLength, "private ThumbLength()")
    KAVRIN_METHOD(SliderHandler_PointsPerValue, "private PointsPerValue()")
    KAVRIN_METHOD(SliderHandler_ThumbArea, "private ThumbArea()")
    KAVRIN_METHOD(SliderHandler_ThumbHitArea, "private ThumbHitArea()")
    KAVRIN_METHOD(SliderHandler_PageBoundary, "private PageBoundary()")
    KAVRIN_METHOD(SliderHandler_TroughSide, "private TroughSide()")
    KAVRIN_METHOD(SliderHandler_ValueAtMouse, "private ValueAtMouse()")
    KAVRIN_METHOD(SliderHandler_PagedValue, "private PagedValue()")
    KAVRIN_METHOD(SliderHandler_BeginDrag, "private BeginDrag(value)")
    KAVRIN_METHOD(SliderHandler_DragState, "private DragState()")
KAVRIN_END_CLASS()
