// App.FloatingPanel and App.PanelCallout: the side menu's movable, resizable cards and their pins.

#include "Scripts/App/Viewer/FloatingPanel.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <cmath>

// Moves, resizes and pins cards in response to pointer events, with FloatingPanel handling the
// fingers and PanelCallout keeping a knob and a line pointed at a pin. Pointer-down records where
// fingers start. A one-finger drag goes straight to the TouchOwner base, while a two-finger drag
// only stores points that the next Update turns into one resize. A resize refreshes the callout,
// because the knob sits on the card's edge. All panels share one set of hooks, which supply time,
// keyboard state, settings and sprites and are told when a card changes.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_PointerEventData);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Vector3);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Graphic);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Image);
// The closed list-of-int class that PanelPointers and Awake pass to kavrin_object_new for the
// pointer id list.
KAVRIN_LIST_INSTANCE(List_AppPanelPointers, int32_t, "int", App::kAppScriptAssembly)

namespace App
{
namespace
{
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;
using ZolvaEngine::EventSystems::PointerEventData;

// Engine fallbacks, used only while the matching hook (now, keyboardShown) is unset.
KAVRIN_EXTERN(FloatingPanelEngineNow, "ZolvaEngine.Time::get_time()", float());
KAVRIN_EXTERN(FloatingPanelKeyboardVisible, "ZolvaEngine.TouchScreenKeyboard::get_visible()", bool());

// One copy for the whole process: replacing it changes the clock, keyboard test, settings and
// sprites of every panel at once. Each member may be null, so every use tests it first.
FloatingPanelSideMenuHooks s_PanelHooks;

// Uses the engine object's own bool conversion instead of a plain pointer comparison. Code here
// asks this before it touches a component that may be absent.
bool PanelAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

void PanelMark()
{
    if (s_PanelHooks.markPanels != nullptr)
        s_PanelHooks.markPanels();
}

float PanelNow() { return s_PanelHooks.now != nullptr ? s_PanelHooks.now() : FloatingPanelEngineNow(); }

bool PanelKeyboardShown() { return s_PanelHooks.keyboardShown != nullptr ? s_PanelHooks.keyboardShown() : FloatingPanelKeyboardVisible(); }

// Without a setting hook every setting reads as 0.
float PanelSetting(int32_t index) { return s_PanelHooks.setting != nullptr ? s_PanelHooks.setting(index) : 0.0f; }

// Creates the list on first use, so pointer events, IsBusy and the field methods work even if they
// run before Awake has made it.
kavrin::List<int32_t>* PanelPointers(FloatingPanel* self)
{
    if (self->pointers == nullptr)
        self->pointers = reinterpret_cast<kavrin::List<int32_t>*>(kavrin_object_new(List_AppPanelPointers));
    return self->pointers;
}

// The index must be below PanelPointerCount; OnDrag tests the count before each call.
int32_t PanelPointerAt(FloatingPanel* self, int32_t index) { return kavrin::list_detail::GetItem(PanelPointers(self), index); }

int32_t PanelPointerCount(FloatingPanel* self) { return PanelPointers(self)->_size; }

PointerEventData* PanelPointerData(ZolvaEngine::EventSystems::BaseEventData* e)
{
    if (e == nullptr)
        return nullptr;
    // The type check yields null for an event that is not a pointer event, and the pin handlers
    // then ignore it.
    return reinterpret_cast<PointerEventData*>(kavrin_object_isinst(&e->base.header, ZolvaEngine_EventSystems_PointerEventData));
}

ZolvaEngine::GameObject* PanelObjectOf(void* component)
{
    return ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(component));
}

// Reads the object's own active flag, not whether its graphic is enabled. A pin that ChooseSide
// hid by disabling its graphic still counts as active here, so its geometry keeps being updated.
bool PanelObjectActive(void* component) { return PanelAlive(component) && ZolvaEngine::GameObject_get_activeSelf(PanelObjectOf(component)); }

// Null covers both a missing component and one with no Graphic beside it, so callers need a single
// test.
ZolvaEngine::UI::Graphic* PanelGraphic(void* component)
{
    if (!PanelAlive(component))
        return nullptr;
    ZolvaEngine::Component* found = ZolvaEngine::Component_GetComponentOf(reinterpret_cast<ZolvaEngine::Component*>(component), ZolvaEngine_UI_Graphic);
    return PanelAlive(found) ? reinterpret_cast<ZolvaEngine::UI::Graphic*>(found) : nullptr;
}

void PanelSetGraphicEnabled(void* component, bool on)
{
    if (ZolvaEngine::UI::Graphic* graphic = PanelGraphic(component))
        ZolvaEngine::Behaviour_set_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(graphic), on);
}

bool PanelFieldInteractable(ZolvaEngine::UI::InputField* field)
{
    return PanelAlive(field) && ZolvaEngine::UI::Selectable_get_interactable(&field->base);
}

void PanelSetFieldInteractable(ZolvaEngine::UI::InputField* field, bool on)
{
    if (PanelAlive(field))
        ZolvaEngine::UI::Selectable_set_interactable(&field->base, on);
}

void PanelShowField(FloatingPanel* self, ZolvaEngine::UI::InputField* field)
{
    // A field opens only when no finger is holding the card. OnPointerUp clears oneFingerActive
    // when the last finger lifts, so a tap can open the field after the release but a drag or a
    // pinch in progress cannot.
    if (PanelPointerCount(self) > 1 || self->oneFingerActive)
        return;
    PanelSetFieldInteractable(field, true);
    // Starts the editing period that Update measures. Both fields share this time, so showing one
    // restarts the period for the other as well.
    self->shownTime = PanelNow();
}

// The four world corners of a rect: bottom left, top left, top right, bottom right.
void PanelWorldCorners(ZolvaEngine::RectTransform* rect, Vector3 (&corners)[4])
{
    // GetWorldCorners fills a managed array supplied by the caller, so a four-element array is
    // allocated on each call and its values are copied out afterwards. The method lookup is kept
    // in a static and done only once.
    auto* array = static_cast<kavrin::ArrayOf<Vector3>*>(kavrin_array_new(ZolvaEngine_Vector3, 4));
    static kavrin::Method* worldCorners = kavrin_class_get_method_from_name(ZolvaEngine_RectTransform, "GetWorldCorners", 1);
    if (worldCorners == nullptr)
        kavrin_raise_missing_method("ZolvaEngine.RectTransform.GetWorldCorners");
    void* args[] = {array};
    kavrin_runtime_invoke(worldCorners, rect, args, nullptr);
    for (size_t i = 0; i < 4; ++i)
        corners[i] = (*array)[i];
}
}

void FloatingPanel_SetSideMenuHooks(const FloatingPanelSideMenuHooks& hooks) { s_PanelHooks = hooks; }

FloatingPanelSideMenuHooks FloatingPanel_GetSideMenuHooks() { return s_PanelHooks; }

void FloatingPanel_ctor(FloatingPanel* self)
{
    TouchOwner_ctor(&self->base);
    // Allocation does not run the managed constructor, so it is invoked separately before the
    // event is used.
    self->moved = reinterpret_cast<ZolvaEngine::Events::ZolvaEvent*>(kavrin_object_new(ZolvaEngine_Events_ZolvaEvent));
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, ".ctor", 0), self->moved, nullptr, nullptr);
}

void FloatingPanel_Awake(FloatingPanel* self)
{
    // Starts with an empty list, dropping any pointer ids collected earlier through the lazy
    // creation in PanelPointers.
    self->pointers = reinterpret_cast<kavrin::List<int32_t>*>(kavrin_object_new(List_AppPanelPointers));
    ZolvaEngine::Component* found = ZolvaEngine::Component_GetComponentOf(reinterpret_cast<ZolvaEngine::Component*>(self), App_PanelCallout);
    // Stays null on a card without a PanelCallout component; users of callout test it with
    // PanelAlive.
    self->callout = PanelAlive(found) ? reinterpret_cast<PanelCallout*>(found) : nullptr;
}

ZolvaEngine::RectTransform* FloatingPanel_GetRect(FloatingPanel* self)
{
    ZolvaEngine::Transform* transform = ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(self));
    if (!PanelAlive(transform))
        return nullptr;
    // The type check gives null when the object's transform is not a RectTransform, and Resize
    // then does nothing.
    return reinterpret_cast<ZolvaEngine::RectTransform*>(kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(transform), ZolvaEngine_RectTransform));
}

bool FloatingPanel_IsBusy(FloatingPanel* self)
{
    // Combines every reason to leave the card alone: a text edit, a finger on it, a pinch, or its
    // pin being dragged.
    return self->busy || self->oneFingerActive || PanelPointerCount(self) > 1 || (PanelAlive(self->callout) && self->callout->pinDragging);
}

// Converts a screen position with y growing upward into unscaled panel units with y growing
// downward. With a screen height of 1000 and a factor of 2, (300, 200) becomes (150, 400). A
// factor of zero or less is replaced by 1 to avoid dividing by it.
Vector2 FloatingPanel_PanelPoint(Vector2 screen)
{
    const float s = ScreenScale_get_Factor();
    const float scale = s > 0.0f ? s : 1.0f;
    return {screen.x / scale, (static_cast<float>(ScreenMetrics_Height()) - screen.y) / scale};
}

void FloatingPanel_OnPointerDown(FloatingPanel* self, PointerEventData* e)
{
    if (e == nullptr)
        kavrin_raise_null_reference();
    kavrin::List<int32_t>* pointers = PanelPointers(self);
    // A repeated press of the same pointer must not be counted twice, or one finger would look
    // like a two-finger pinch.
    if (!kavrin::list_detail::Contains(pointers, e->m_PointerId))
        kavrin::list_detail::Add(pointers, e->m_PointerId);
    const Vector2 p = FloatingPanel_PanelPoint(e->m_Position);
    // The position in the list gives the finger its role: the first moves the card, the second
    // turns the gesture into a resize. A third finger is stored but gets no start point.
    if (pointers->_size == 1)
    {
        self->oneFingerActive = true;
        self->firstStart = p;
        TouchOwner_Claim(&self->base, e);
    }
    else if (pointers->_size == 2)
    {
        self->secondStart = p;
        // Both current points begin equal to their starts, so a finger that has not moved since
        // adds nothing to the first resize.
        self->firstCurrent = self->firstStart;
        self->secondCurrent = p;
    }
    PanelMark();
}

void FloatingPanel_OnDrag(FloatingPanel* self, PointerEventData* e)
{
    if (e == nullptr)
        kavrin_raise_null_reference();
    const Vector2 p = FloatingPanel_PanelPoint(e->m_Position);
    if (PanelPointerCount(self) == 1)
    {
        self->firstCurrent = p;
        TouchOwner_Move(&self->base, e);
        // Listeners hear of each one-finger drag event, after the base has handled the move. The
        // return below keeps such a drag from also requesting a resize.
        if (self->moved != nullptr)
            kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0), self->moved, nullptr, nullptr);
        return;
    }
    // Points are matched by pointer id because either finger may send the event. An event from a
    // third finger changes neither point.
    if (PanelPointerCount(self) > 0 && e->m_PointerId == PanelPointerAt(self, 0))
        self->firstCurrent = p;
    else if (PanelPointerCount(self) > 1 && e->m_PointerId == PanelPointerAt(self, 1))
        self->secondCurrent = p;
    // The work waits for Update, so several drag events in one frame lead to a single resize with
    // the latest points.
    self->resizePending = true;
}

void FloatingPanel_OnPointerUp(FloatingPanel* self, PointerEventData* e)
{
    if (e == nullptr)
        kavrin_raise_null_reference();
    // The count is tested before the id is removed, so 1 means the last finger is leaving. When
    // one of two fingers lifts, the card stays claimed and oneFingerActive stays set.
    if (PanelPointerCount(self) == 1)
    {
        self->oneFingerActive = false;
        self->busy = false;
        TouchOwner_Release(&self->base, e);
    }
    kavrin::list_detail::Remove(PanelPointers(self), e->m_PointerId);
}

void FloatingPanel_MarkBusy(FloatingPanel* self) { self->busy = true; }

void FloatingPanel_Update(FloatingPanel* self)
{
    // The time limit keeps a field from being locked again right after it is shown, before the
    // keyboard has had time to appear.
    if ((PanelFieldInteractable(self->fieldA) || PanelFieldInteractable(self->fieldB)) && PanelNow() - self->shownTime > kFloatingPanelEditSeconds)
    {
        // While the keyboard is up the fields stay editable and are tested again next frame. The
        // busy flag is dropped in either case.
        if (!PanelKeyboardShown())
        {
            PanelSetFieldInteractable(self->fieldA, false);
            PanelSetFieldInteractable(self->fieldB, false);
        }
        self->busy = false;
    }
    if (self->resizePending)
    {
        self->resizePending = false;
        FloatingPanel_Resize(self, self->firstCurrent.x, self->firstCurrent.y, self->secondCurrent.x, self->secondCurrent.y);
    }
}

// Fits the card to two fingers given in PanelPoint units, applying only the movement since
// firstStart and secondStart. The anchored position is treated as the bottom-left corner and
// sizeDelta as the real size, which holds when the card's anchors coincide.
void FloatingPanel_Resize(FloatingPanel* self, float x1, float y1, float x2, float y2)
{
    ZolvaEngine::RectTransform* rect = FloatingPanel_GetRect(self);
    if (rect == nullptr)
        return;
    const Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(rect);
    const Vector2 position = ZolvaEngine::RectTransform_get_anchoredPosition(rect);
    float w = size.x, h = size.y, px = position.x, py = position.y;
    const float a1 = self->firstStart.x, b1 = self->firstStart.y, a2 = self->secondStart.x, b2 = self->secondStart.y;
    // The finger further left drives the left edge and the other drives the right edge, whichever
    // was pressed first. If the left one goes from 100 to 90 and the right one from 300 to 320, dx
    // is -10, so px drops by 10 and w grows by 20 + 10 = 30. With equal x the width is left alone.
    if (x1 < x2)
    {
        const float dx = x1 - a1;
        px += dx;
        w += (x2 - a2) - dx;
    }
    else if (x1 > x2)
    {
        const float dx = x2 - a2;
        px += dx;
        w += (x1 - a1) - dx;
    }
    // Finger y grows downward but the anchored y grows upward, so the lower finger's movement is
    // subtracted from py. If the upper finger stays put and the lower one moves from 200 to 230, h
    // grows by 30 and py falls by 30, leaving the top edge in place.
    if (y1 < y2)
    {
        h += (y2 - b2) - (y1 - b1);
        py -= y2 - b2;
    }
    else if (y1 > y2)
    {
        h += (y1 - b1) - (y2 - b2);
        py -= y1 - b1;
    }
    if (w < kFloatingPanelMinimumSize)
    {
        // When both fingers moved right, the position is pulled back by the missing width, so the
        // right edge stays where the fingers put it. If w came out 20 below the minimum, px goes
        // back by 20. Otherwise the left edge stays and the card widens to the right.
        if (std::min(x1 - a1, x2 - a2) > 0.0f)
            px += w - kFloatingPanelMinimumSize;
        w = kFloatingPanelMinimumSize;
    }
    if (h < kFloatingPanelMinimumSize)
    {
        if (std::min(y1 - b1, y2 - b2) > 0.0f)
            py -= h - kFloatingPanelMinimumSize;
        h = kFloatingPanelMinimumSize;
    }
    ZolvaEngine::RectTransform_set_anchoredPosition(rect, {px, py});
    ZolvaEngine::RectTransform_set_sizeDelta(rect, {w, h});
    // The points become the new starts, so the next call adds only fresh movement. Without this,
    // every resize would apply the whole gesture again.
    self->firstStart = {x1, y1};
    self->secondStart = {x2, y2};
    // Must follow the new position and size, since the callout reads both to place the knob's end
    // of the line.
    if (PanelAlive(self->callout))
        PanelCallout_UpdateCallout(self->callout, false);
    PanelMark();
}

void FloatingPanel_ShowFieldA(FloatingPanel* self) { PanelShowField(self, self->fieldA); }
void FloatingPanel_ShowFieldB(FloatingPanel* self) { PanelShowField(self, self->fieldB); }

void FloatingPanel_Close(FloatingPanel* self)
{
    // Only raises the flag that get_Closed reports and signals the change; nothing is destroyed or
    // hidden here.
    self->closed = true;
    PanelMark();
}

void FloatingPanel_MarkChanged(FloatingPanel*) { PanelMark(); }

float FloatingPanel_get_Setting1() { return PanelSetting(1); }
float FloatingPanel_get_Setting2() { return PanelSetting(2); }
float FloatingPanel_get_Setting3() { return PanelSetting(3); }
float FloatingPanel_get_Setting4() { return PanelSetting(4); }

void FloatingPanel_ResetForTests() { s_PanelHooks = FloatingPanelSideMenuHooks(); }

// ---- the callout ----

void PanelCallout_ctor(PanelCallout* self)
{
    // Length runs along the card's edge and thickness runs outward from it; ChooseSide swaps them
    // between width and height according to the side.
    self->knobLength = 23.0f;
    self->knobThickness = 8.0f;
}

// Picks the card side facing a point, all in one coordinate space with y growing upward. Off a
// corner the larger overshoot wins and a tie goes to left or right. For a card from (100, 100) to
// (300, 200), the point (60, 80) is 40 to the left and 20 below, so it gives left, while (80, 60)
// gives bottom.
int32_t PanelCallout_SideFor(float x, float y, float left, float bottom, float right, float top, bool& over)
{
    over = false;
    if (x < left)
    {
        if (y < bottom)
            return (left - x) >= (bottom - y) ? kCalloutLeft : kCalloutBottom;
        if (y > top)
            return (left - x) >= (y - top) ? kCalloutLeft : kCalloutTop;
        return kCalloutLeft;
    }
    if (x <= right)
    {
        if (y < bottom)
            return kCalloutBottom;
        if (y > top)
            return kCalloutTop;
        // The point is on the card, edges included. Right is returned only so that the knob has a
        // place; callers tell this case apart by the over flag.
        over = true;
        return kCalloutRight;
    }
    if (y < bottom)
        return (x - right) >= (bottom - y) ? kCalloutRight : kCalloutBottom;
    if (y > top)
        return (x - right) >= (y - top) ? kCalloutRight : kCalloutTop;
    return kCalloutRight;
}

int32_t PanelCallout_ChooseSide(PanelCallout* self, bool keepShown)
{
    ZolvaEngine::Transform* card = ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(self));
    if (!PanelAlive(card) || !PanelAlive(self->pin) || !PanelAlive(self->knob))
        return kCalloutRight;
    Vector3 c[4];
    PanelWorldCorners(reinterpret_cast<ZolvaEngine::RectTransform*>(card), c);
    const Vector3 t = ZolvaEngine::Transform_get_position(reinterpret_cast<ZolvaEngine::Transform*>(self->pin));
    bool over = false;
    // Corner 0 is the bottom left and corner 2 the top right, so these four numbers bound the
    // card. The pin's position is read in world space to match them.
    const int32_t side = PanelCallout_SideFor(t.x, t.y, c[0].x, c[0].y, c[2].x, c[2].y, over);
    // A pin lying on the card is hidden by disabling its graphics, not its object, so a later
    // update can show it again once it is outside. With keepShown set neither branch runs, which
    // keeps the pin visible while it is dragged across the card.
    if (over && !keepShown)
    {
        PanelSetGraphicEnabled(self->pin, false);
        PanelSetGraphicEnabled(self->line, false);
    }
    else if (!keepShown)
    {
        ZolvaEngine::UI::Graphic* pinGraphic = PanelGraphic(self->pin);
        if (pinGraphic != nullptr && !ZolvaEngine::Behaviour_get_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(pinGraphic)))
        {
            PanelSetGraphicEnabled(self->pin, true);
            PanelSetGraphicEnabled(self->line, true);
        }
    }
    Vector2 anchor{0.5f, 0.5f};
    Vector2 position{0, 0};
    // Half the thickness pushes a knob with a centred pivot just outside the edge. With the
    // constructor's 8 by 23, the right side gives anchor (1, 0.5), offset (4, 0) and size 8 wide
    // by 23 high; the bottom gives offset (0, -4) and size 23 wide by 8 high.
    const float half = self->knobThickness / 2.0f;
    switch (side)
    {
    case kCalloutRight: anchor.x = 1; position = {half, 0}; break;
    case kCalloutLeft: anchor.x = 0; position = {-half, 0}; break;
    case kCalloutBottom: anchor.y = 0; position = {0, -half}; break;
    default: anchor.y = 1; position = {0, half}; break;
    }
    ZolvaEngine::RectTransform_set_anchorMin(self->knob, anchor);
    ZolvaEngine::RectTransform_set_anchorMax(self->knob, anchor);
    ZolvaEngine::RectTransform_set_anchoredPosition(self->knob, position);
    const bool upright = side == kCalloutRight || side == kCalloutLeft;
    ZolvaEngine::RectTransform_set_sizeDelta(self->knob, upright ? Vector2{self->knobThickness, self->knobLength} : Vector2{self->knobLength, self->knobThickness});
    if (s_PanelHooks.calloutSprite != nullptr)
    {
        ZolvaEngine::Component* image = ZolvaEngine::Component_GetComponentOf(reinterpret_cast<ZolvaEngine::Component*>(self->knob), ZolvaEngine_UI_Image);
        if (PanelAlive(image))
            ZolvaEngine::UI::Image_set_sprite(reinterpret_cast<ZolvaEngine::UI::Image*>(image), s_PanelHooks.calloutSprite(side));
    }
    return side;
}

void PanelCallout_UpdateCallout(PanelCallout* self, bool keepShown)
{
    if (!PanelObjectActive(self->pin))
        return;
    // Must run first: it sets the knob's anchor and offset, which are read back below to find
    // where the line meets the card.
    PanelCallout_ChooseSide(self, keepShown);
    auto* card = reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(self)));
    const Vector2 cardAt = ZolvaEngine::RectTransform_get_anchoredPosition(card);
    const Vector2 cardSize = ZolvaEngine::RectTransform_get_sizeDelta(card);
    const Vector2 knobAnchor = ZolvaEngine::RectTransform_get_anchorMin(self->knob);
    const Vector2 knobAt = ZolvaEngine::RectTransform_get_anchoredPosition(self->knob);
    // Rebuilds the knob's centre in the space of the card's anchored position, taking that
    // position as the bottom-left corner. A card at (100, 50) sized 200 by 120 with the knob on
    // the right gives (100 + 200 + 4, 50 + 60 + 0) = (304, 110). The pin's anchored position must
    // be in the same space for the difference to make sense.
    const Vector2 knobPoint{cardAt.x + knobAnchor.x * cardSize.x + knobAt.x, cardAt.y + knobAnchor.y * cardSize.y + knobAt.y};
    const Vector2 pinAt = ZolvaEngine::RectTransform_get_anchoredPosition(self->pin);
    const Vector2 d{pinAt.x - knobPoint.x, pinAt.y - knobPoint.y};
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Written as a negated test so that a NaN length is rejected along with zero. With no distance
    // there is no direction to turn the line to, so it keeps its last size and angle.
    if (!(length > 0.0f) || !PanelAlive(self->line))
        return;
    // Axis 0 is horizontal: the line is stretched along its own width and then turned about z,
    // with 57.29578 converting radians to degrees. An offset of (30, 40) gives length 50 and about
    // 53.1 degrees. The line's own position is not changed here.
    ZolvaEngine::RectTransform_SetSizeWithCurrentAnchors(self->line, 0, length);
    ZolvaEngine::Transform_set_rotation(reinterpret_cast<ZolvaEngine::Transform*>(self->line),
                                        ZolvaEngine::Quaternion_FromEulerDegrees({0, 0, std::atan2(d.y, d.x) * 57.29578f}));
}

void PanelCallout_ShowPin(PanelCallout* self)
{
    // The line is switched on only together with the pin; if the pin is already active, neither
    // object is touched.
    if (PanelAlive(self->pin) && !PanelObjectActive(self->pin))
    {
        ZolvaEngine::GameObject_SetActive(PanelObjectOf(self->pin), true);
        if (PanelAlive(self->line))
            ZolvaEngine::GameObject_SetActive(PanelObjectOf(self->line), true);
    }
    PanelMark();
}

void PanelCallout_PinTo(PanelCallout* self, ZolvaEngine::RectTransform* target)
{
    // The pin has to be active before the update at the end, because UpdateCallout returns at once
    // for an inactive pin.
    PanelCallout_ShowPin(self);
    if (!PanelAlive(self->pin))
        return;
    // Without a live target the pin keeps its old place, and the callout is still refreshed for
    // it.
    if (PanelAlive(target))
        ZolvaEngine::Transform_set_position(reinterpret_cast<ZolvaEngine::Transform*>(self->pin),
                                            ZolvaEngine::Transform_get_position(reinterpret_cast<ZolvaEngine::Transform*>(target)));
    PanelCallout_UpdateCallout(self, false);
}

void PanelCallout_BeginPinDrag(PanelCallout* self) { self->pinDragging = true; }

void PanelCallout_DragPin(PanelCallout* self, ZolvaEngine::EventSystems::BaseEventData* e)
{
    PointerEventData* pointer = PanelPointerData(e);
    if (pointer == nullptr || !PanelAlive(self->pin))
        return;
    // The pointer's screen pixels are used directly as a world position, which fits a canvas whose
    // world units are screen pixels. Contains relies on the same match.
    ZolvaEngine::Transform_set_position(reinterpret_cast<ZolvaEngine::Transform*>(self->pin), {pointer->m_Position.x, pointer->m_Position.y, 0});
    PanelCallout_UpdateCallout(self, true);
    PanelMark();
}

void PanelCallout_EndPinDrag(PanelCallout* self, ZolvaEngine::EventSystems::BaseEventData* e)
{
    PointerEventData* pointer = PanelPointerData(e);
    if (pointer == nullptr)
        return;
    auto* card = reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(self)));
    const float x = pointer->m_Position.x, y = pointer->m_Position.y;
    // Dropping the pin back on the card or on its knob puts it away. The knob is tested separately
    // because it sticks out past the card's edge.
    const bool dropped = (PanelAlive(self->knob) && PanelCallout_Contains(self->knob, x, y)) || PanelCallout_Contains(card, x, y);
    if (dropped && PanelObjectActive(self->pin))
    {
        // Deactivates the objects, unlike the graphic toggle in ChooseSide, so moving or resizing
        // the card does not bring the pin back; ShowPin or PinTo does.
        ZolvaEngine::GameObject_SetActive(PanelObjectOf(self->pin), false);
        if (PanelAlive(self->line))
            ZolvaEngine::GameObject_SetActive(PanelObjectOf(self->line), false);
    }
    self->pinDragging = false;
}

bool PanelCallout_Contains(ZolvaEngine::RectTransform* rect, float x, float y)
{
    if (!PanelAlive(rect))
        return false;
    Vector3 c[4];
    PanelWorldCorners(rect, c);
    // Compares against two opposite corners with the edges included, so it describes an upright
    // rectangle and not a rotated one.
    return c[0].x <= x && x <= c[2].x && c[0].y <= y && y <= c[2].y;
}

bool PanelCallout_get_PinDragging(PanelCallout* self) { return self->pinDragging; }
}

using namespace App;

namespace
{
// The text fields' edit events call this second entry point.
void FloatingPanelMarkBusyOnEdit(FloatingPanel* self) { FloatingPanel_MarkBusy(self); }
// The base's Claim, Move and Release overrides lead to the same handlers as the pointer events, so
// both routes share one pointer list. The handlers call the TouchOwner functions directly for the
// base's part of the work.
void FloatingPanelClaimOverride(FloatingPanel* self, PointerEventData* e) { FloatingPanel_OnPointerDown(self, e); }
void FloatingPanelMoveOverride(FloatingPanel* self, PointerEventData* e) { FloatingPanel_OnDrag(self, e); }
void FloatingPanelReleaseOverride(FloatingPanel* self, PointerEventData* e) { FloatingPanel_OnPointerUp(self, e); }
// The touch-owner base keeps a moved rectangle this far inside the canvas's edges: a card may go
// up to every edge (without them the base's first look at them raised at Start).
float FloatingPanelNoMargin(FloatingPanel*) { return 0.0f; }
bool FloatingPanel_get_OneFingerActive(FloatingPanel* self) { return self->oneFingerActive; }
void FloatingPanel_set_OneFingerActive(FloatingPanel* self, bool value) { self->oneFingerActive = value; }
Vector2 FloatingPanel_get_FirstStart(FloatingPanel* self) { return self->firstStart; }
// Moves the baseline that the next Resize measures the first finger's movement from.
void FloatingPanel_set_FirstStart(FloatingPanel* self, Vector2 value) { self->firstStart = value; }
Vector2 FloatingPanel_get_SecondStart(FloatingPanel* self) { return self->secondStart; }
void FloatingPanel_set_SecondStart(FloatingPanel* self, Vector2 value) { self->secondStart = value; }
bool FloatingPanel_get_Closed(FloatingPanel* self) { return self->closed; }
void FloatingPanel_set_Closed(FloatingPanel* self, bool value) { self->closed = value; }
// Null until Awake has run, and afterwards too if the card has no PanelCallout component.
PanelCallout* FloatingPanel_get_Callout(FloatingPanel* self) { return self->callout; }
}

// PanelCallout_SideFor has no entry in this table; it works on plain numbers and is called from
// C++ by ChooseSide.
KAVRIN_BEGIN_CLASS(App_PanelCallout, PanelCallout, kAppScriptAssembly, "public class App.PanelCallout : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(knob, "public")
    KAVRIN_FIELD(pin, "public")
    KAVRIN_FIELD(line, "public")
    KAVRIN_FIELD(knobLength, "public")
    KAVRIN_FIELD(knobThickness, "public")
    KAVRIN_FIELD(pinDragging, "private")
    KAVRIN_METHOD(PanelCallout_ctor, "public .ctor()")
    KAVRIN_METHOD(PanelCallout_UpdateCallout, "public UpdateCallout(keepShown)")
    KAVRIN_METHOD(PanelCallout_ChooseSide, "public ChooseSide(keepShown)")
    KAVRIN_METHOD(PanelCallout_ShowPin, "public ShowPin()")
    KAVRIN_METHOD(PanelCallout_PinTo, "public PinTo(target)")
    KAVRIN_METHOD(PanelCallout_BeginPinDrag, "public BeginPinDrag()")
    KAVRIN_METHOD(PanelCallout_DragPin, "public DragPin(e)")
    KAVRIN_METHOD(PanelCallout_EndPinDrag, "public EndPinDrag(e)")
    KAVRIN_METHOD(PanelCallout_Contains, "public static Contains(rect, x, y)")
    KAVRIN_METHOD(PanelCallout_get_PinDragging, "public get_PinDragging()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_FloatingPanel, FloatingPanel, kAppScriptAssembly, "public class App.FloatingPanel : App.TouchOwner")
    KAVRIN_FIELD(fieldA, "public")
    KAVRIN_FIELD(fieldB, "public")
    KAVRIN_FIELD(moved, "public")
    KAVRIN_FIELD(oneFingerActive, "private")
    KAVRIN_FIELD(firstStart, "private")
    KAVRIN_FIELD(secondStart, "private")
    KAVRIN_FIELD(closed, "private")
    KAVRIN_FIELD(callout, "private")
    KAVRIN_FIELD(shownTime, "private")
    KAVRIN_FIELD(busy, "private")
    KAVRIN_FIELD(firstCurrent, "private")
    KAVRIN_FIELD(secondCurrent, "private")
    KAVRIN_FIELD(resizePending, "private")
    KAVRIN_FIELD(pointers, "private System.Collections.Generic.List`1<int>")
    KAVRIN_METHOD(FloatingPanel_ctor, "public .ctor()")
    KAVRIN_METHOD(FloatingPanel_Awake, "private Awake()")
    KAVRIN_METHOD(FloatingPanel_GetRect, "public GetRect()")
    KAVRIN_METHOD(FloatingPanel_IsBusy, "public IsBusy()")
    KAVRIN_METHOD(FloatingPanel_OnPointerDown, "public OnPointerDown(e)")
    KAVRIN_METHOD(FloatingPanel_OnDrag, "public OnDrag(e)")
    KAVRIN_METHOD(FloatingPanel_OnPointerUp, "public OnPointerUp(e)")
    KAVRIN_METHOD(FloatingPanelClaimOverride, "public override Claim(e)")
    KAVRIN_METHOD(FloatingPanelMoveOverride, "public override Move(e)")
    KAVRIN_METHOD(FloatingPanelReleaseOverride, "public override Release(e)")
    KAVRIN_METHOD(FloatingPanelNoMargin, "protected override get_RightMargin()")
    KAVRIN_METHOD(FloatingPanelNoMargin, "protected override get_LeftMargin()")
    KAVRIN_METHOD(FloatingPanelNoMargin, "protected override get_TopMargin()")
    KAVRIN_METHOD(FloatingPanelNoMargin, "protected override get_BottomMargin()")
    KAVRIN_METHOD(FloatingPanel_MarkBusy, "public MarkBusy()")
    KAVRIN_METHOD(FloatingPanelMarkBusyOnEdit, "public MarkBusyOnEdit()")
    KAVRIN_METHOD(FloatingPanel_Update, "private Update()")
    KAVRIN_METHOD(FloatingPanel_Resize, "public Resize(x1, y1, x2, y2)")
    KAVRIN_METHOD(FloatingPanel_ShowFieldA, "public ShowFieldA()")
    KAVRIN_METHOD(FloatingPanel_ShowFieldB, "public ShowFieldB()")
    KAVRIN_METHOD(FloatingPanel_Close, "public Close()")
    KAVRIN_METHOD(FloatingPanel_MarkChanged, "public MarkChanged()")
    KAVRIN_METHOD(FloatingPanel_get_Setting1, "public static get_Setting1()")
    KAVRIN_METHOD(FloatingPanel_get_Setting2, "public static get_Setting2()")
    KAVRIN_METHOD(FloatingPanel_get_Setting3, "public static get_Setting3()")
    KAVRIN_METHOD(FloatingPanel_get_Setting4, "public static get_Setting4()")
    KAVRIN_METHOD(FloatingPanel_get_OneFingerActive, "public get_OneFingerActive()")
    KAVRIN_METHOD(FloatingPanel_set_OneFingerActive, "public set_OneFingerActive(value)")
    KAVRIN_METHOD(FloatingPanel_get_FirstStart, "public get_FirstStart()")
    KAVRIN_METHOD(FloatingPanel_set_FirstStart, "public set_FirstStart(value)")
    KAVRIN_METHOD(FloatingPanel_get_SecondStart, "public get_SecondStart()")
    KAVRIN_METHOD(FloatingPanel_set_SecondStart, "public set_SecondStart(value)")
    KAVRIN_METHOD(FloatingPanel_get_Closed, "public get_Closed()")
    KAVRIN_METHOD(FloatingPanel_set_Closed, "public set_Closed(value)")
    KAVRIN_METHOD(FloatingPanel_get_Callout, "public get_Callout()")
KAVRIN_END_CLASS()
