/*
 * Keeps two tables: a working one that touch events write into, and a published copy that the
 * touch getters read. An event finds or takes a slot for a changed touch and adds up its movement;
 * the frame update then settles the phases, copies the occupied slots, advances gFrame and frees
 * the ended ones. Comparing lastUpdateFrame with gFrame decides whether an event starts a slot's
 * sums afresh or adds to them. ZolvaInitializeInput has to run before touches are tracked, because
 * its reset numbers the finger ids. The scripted mouse and scroll calls bypass both tables and
 * write to the InputManager.
 */
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include "Runtime/Misc/GlobalCallbacks.h"

#include "Platform/Motion/MotionSources.h"
#include "PlatformDependent/iPhonePlayer/SensorValues.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "PlatformDependent/iPhonePlayer/NewInputBackend.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

using zplatform::PlatformTouch;
using zplatform::PlatformView;

namespace
{
    // The event-based input system's backend, while the player setting asks for it.
    NewInputBackend* gNewInputBackend = nullptr;
}

namespace
{
    // A slot is free exactly when touch is null. While it is set, the slot owns one reference to
    // the platform touch, and a published copy owns another.
    struct TouchSlot
    {
        Touch record;
        PlatformTouch* touch;
        uint32_t lastUpdateFrame;
        double lastTimestamp;
        // An end that has to wait for the next frame because the touch also began in this one; 0
        // means nothing is waiting.
        int32_t pendingEndPhase;
    };

    enum { kMaxRegisteredViews = 16 };

    TouchSlot gSlots[kMaxTouchSlots];
    // Snapshot of the occupied slots, packed without gaps. It stays unchanged between frame
    // updates, whatever events come in, unless a reset empties it.
    TouchSlot gPublished[kMaxTouchSlots];
    unsigned gPublishedCount = 0;
    // One past the highest occupied slot, so loops can stop early. Free slots may still lie below
    // it.
    int gUsedSlots = 0;
    // Starts at 1 so that a cleared slot, whose lastUpdateFrame is 0, counts as not yet updated.
    uint32_t gFrame = 1;
    bool gLegacyTracking = true;
    PlatformView* gIgnoredViews[kMaxRegisteredViews];
    PlatformView* gMappedViews[kMaxRegisteredViews];
    PlatformView* gMainView = nullptr;

    enum Probe { kNotProbed = -1 };
    int gForceTouchProbe = kNotProbed;
    int gStylusProbe = kNotProbed;

    bool IsEndPhase(int phase) { return phase == PlatformTouch::kEnded || phase == PlatformTouch::kCancelled; }

    bool InRegistry(PlatformView* const* registry, const PlatformView* view)
    {
        // Free registry entries are null, so without this test a touch with no view would match
        // one of them.
        if (view == nullptr)
            return false;
        for (int i = 0; i < kMaxRegisteredViews; ++i)
            if (registry[i] == view)
                return true;
        return false;
    }

    void RemoveFromRegistry(PlatformView** registry, const PlatformView* view)
    {
        for (int i = 0; i < kMaxRegisteredViews; ++i)
            if (registry[i] == view)
                registry[i] = nullptr;
    }

    // Fills the first hole left by RemoveFromRegistry. When all 16 entries are taken, the view is
    // not recorded.
    void AddToRegistry(PlatformView** registry, PlatformView* view)
    {
        for (int i = 0; i < kMaxRegisteredViews; ++i)
            if (registry[i] == nullptr)
            {
                registry[i] = view;
                return;
            }
    }

    // The screen traits are asked once and the answer is kept for the life of the process.
    bool ForceTouchAvailable()
    {
        if (gForceTouchProbe == kNotProbed)
            gForceTouchProbe = zplatform::GetTouchScreenTraits().forceTouchCapability == 2 ? 1 : 0;
        return gForceTouchProbe == 1;
    }

    bool StylusSupported()
    {
        if (gStylusProbe == kNotProbed)
            gStylusProbe = zplatform::GetTouchScreenTraits().stylusCapableDevice ? 1 : 0;
        return gStylusProbe == 1;
    }

    // Scales a point in the view to screen pixels and flips y, so that 0 is at the bottom. With a
    // 320x480 view on a 640x960 screen, point (80, 120) gives x = 640 * 80 / 320 = 160 and y = 960
    // * (1 - 120 / 480) = 720.
    void ScreenPixels(const PlatformView& view, zplatform::PlatformPoint point, float& x, float& y)
    {
        float width = view.GetWidth(), height = view.GetHeight();
        // Without a ScreenManager the view's own size stands in, so the result stays in the view's
        // units.
        float screenWidth = width, screenHeight = height;
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            screenWidth = (float)screen->GetWidth();
            screenHeight = (float)screen->GetHeight();
        }
        // A view that has not been laid out yet would cause a division by zero below; it yields
        // the origin instead.
        if (width <= 0.0f || height <= 0.0f)
        {
            x = y = 0.0f;
            return;
        }
        x = screenWidth * point.x / width;
        y = screenHeight * (1.0f - point.y / height);
    }

    // Returns the slot that still follows this touch, or -1 if a new one is needed.
    int FindSlot(PlatformTouch* touch)
    {
        for (int i = 0; i < gUsedSlots; ++i)
        {
            const TouchSlot& slot = gSlots[i];
            if (slot.touch != touch || IsEndPhase(slot.pendingEndPhase))
                continue;
            // A slot that ended in the current frame is passed over. If the same platform object
            // starts again before the frame update, it gets another slot and the unpublished end
            // is not overwritten.
            if (slot.lastUpdateFrame < gFrame || !IsEndPhase(slot.record.phase))
                return i;
        }
        return -1;
    }

    // Takes the lowest free index, which is also the finger id, so ids are reused once their slot
    // is freed. Returns -1 when the table is full.
    int TakeFreeSlot(PlatformTouch* touch)
    {
        for (int i = 0; i < kMaxTouchSlots; ++i)
        {
            if (gSlots[i].touch != nullptr)
                continue;
            touch->Retain();
            gSlots[i].touch = touch;
            gUsedSlots = std::max(gUsedSlots, i + 1);
            return i;
        }
        return -1;
    }

    void ReleasePublished()
    {
        for (unsigned i = 0; i < gPublishedCount; ++i)
        {
            if (gPublished[i].touch != nullptr)
                gPublished[i].touch->Release();
            gPublished[i].touch = nullptr;
        }
        gPublishedCount = 0;
    }

    // Drops the references held by both tables and returns the slots to their starting state.
    void ClearTable()
    {
        for (int i = 0; i < kMaxTouchSlots; ++i)
        {
            TouchSlot& slot = gSlots[i];
            if (slot.touch != nullptr)
                slot.touch->Release();
            std::memset(&slot.record, 0, sizeof(slot.record));
            // The finger id is the slot's index and is written nowhere else, so taking or freeing
            // a slot must leave it alone.
            slot.record.fingerId = i;
            slot.record.phase = PlatformTouch::kCancelled;
            slot.touch = nullptr;
            slot.lastUpdateFrame = 0;
            slot.lastTimestamp = 0.0;
            slot.pendingEndPhase = 0;
        }
        gUsedSlots = 0;
        ReleasePublished();
    }
}

// The four entries are interchangeable: the phase is read from the touch itself, not from which
// entry was called.
void ZolvaSendTouchesBegin(const std::vector<PlatformTouch*>& changed, const zplatform::PlatformTouchEvent& event) { ZolvaProcessTouchEvent(changed, event); }
void ZolvaSendTouchesEnded(const std::vector<PlatformTouch*>& changed, const zplatform::PlatformTouchEvent& event) { ZolvaProcessTouchEvent(changed, event); }
void ZolvaSendTouchesCancelled(const std::vector<PlatformTouch*>& changed, const zplatform::PlatformTouchEvent& event) { ZolvaProcessTouchEvent(changed, event); }
void ZolvaSendTouchesMoved(const std::vector<PlatformTouch*>& changed, const zplatform::PlatformTouchEvent& event) { ZolvaProcessTouchEvent(changed, event); }

void ZolvaProcessTouchEvent(const std::vector<PlatformTouch*>& changed, const zplatform::PlatformTouchEvent& event)
{
    // The backend receives the changed list unfiltered, including touches of ignored views, and
    // does so even when legacy tracking is off.
    if (gNewInputBackend != nullptr)
        gNewInputBackend->ProcessTouches(changed);
    if (!gLegacyTracking)
        return;
    const uint32_t frame = gFrame;
    for (PlatformTouch* touch : changed)
    {
        if (touch == nullptr || InRegistry(gIgnoredViews, touch->view))
            continue;
        int index = FindSlot(touch);
        if (index < 0)
            index = TakeFreeSlot(touch);
        if (index < 0)
        {
            // The touch is dropped but the loop goes on, as later entries may already own a slot.
            ErrorString("Out of free touches!");
            continue;
        }
        TouchSlot& slot = gSlots[index];
        Touch& record = slot.record;

        const int phase = touch->phase;
        // Makes the time step computed further down come out as 0 for a new touch.
        if (phase == PlatformTouch::kBegan)
            slot.lastTimestamp = touch->timestamp;
        // First event for this slot in the frame: the sums restart here, and later events in the
        // same frame add to them.
        if (phase == PlatformTouch::kBegan || slot.lastUpdateFrame < frame)
        {
            record.timeDelta = 0.0f;
            record.tapCount = 0;
            record.positionDelta[0] = record.positionDelta[1] = 0.0f;
            record.phase = phase;
            slot.pendingEndPhase = 0;
            record.pressure = record.maximumPossiblePressure = 1.0f;
            record.altitudeAngle = record.azimuthAngle = 0.0f;
        }
        else if (IsEndPhase(phase))
        {
            // A touch that begins and ends within one frame must still be seen beginning. If both
            // happen in frame 5, the list of frame 5 shows kBegan, the end is parked, and the list
            // of frame 6 shows kEnded.
            if (record.phase != PlatformTouch::kBegan)
                record.phase = phase;
            else
                slot.pendingEndPhase = phase;
        }
        else if (phase == PlatformTouch::kMoved && record.phase == PlatformTouch::kStationary)
            record.phase = PlatformTouch::kMoved;

        // For a mapped view the main view supplies the size used for scaling; without a main view
        // the touch's own view is used.
        PlatformView* view = InRegistry(gMappedViews, touch->view) && gMainView != nullptr ? gMainView : touch->view;
        record.type = touch->type;

        zplatform::PlatformPoint location = touch->location, previous = touch->previousLocation;
        // The precise location and the angles need a stylus touch, a stylus-capable device and the
        // precision trait together; other touches keep the plain location and zero angles.
        if (zplatform::GetTouchScreenTraits().stylusPrecision && StylusSupported() && touch->type == PlatformTouch::kStylus)
        {
            location = touch->preciseLocation;
            previous = touch->precisePreviousLocation;
            record.azimuthAngle = touch->azimuthAngle;
            record.altitudeAngle = touch->altitudeAngle;
        }
        if (view != nullptr)
        {
            float x, y, px, py;
            ScreenPixels(*view, location, x, y);
            ScreenPixels(*view, previous, px, py);
            record.position[0] = x;
            record.position[1] = y;
            // Summed over the frame's events, while position keeps the latest value. Steps of 4
            // and 6 pixels give a delta of 10.
            record.positionDelta[0] += x - px;
            record.positionDelta[1] += y - py;
        }
        // Raw positions stay in the units of the touch, neither scaled nor flipped.
        record.rawPosition[0] = location.x;
        record.rawPosition[1] = location.y;
        record.radius = touch->majorRadius;
        record.radiusVariance = touch->majorRadiusTolerance;
        record.tapCount = touch->tapCount;
        // With lastTimestamp at 10.00, events at 10.01 and 10.03 add 0.01 and 0.02, so the frame
        // gets 0.03. A timestamp that runs backwards adds nothing.
        record.timeDelta += (float)std::max(0.0, touch->timestamp - slot.lastTimestamp);
        slot.lastTimestamp = touch->timestamp;
        slot.lastUpdateFrame = frame;
        // Other touches keep the pressure of 1 out of 1 set at their first event in the frame.
        if (touch->type == PlatformTouch::kStylus || ForceTouchAvailable())
        {
            record.pressure = touch->force;
            record.maximumPossiblePressure = touch->maximumPossibleForce;
        }
        record.timeDelta = std::max(0.0f, record.timeDelta);
        slot.lastTimestamp = std::max(0.0, slot.lastTimestamp);
    }

    // A tracked touch absent from the event's full set has gone without an end being reported, so
    // it is cancelled here. Otherwise it would stay in the list as stationary. Slots that have
    // ended or have an end waiting keep that result.
    for (int i = 0; i < gUsedSlots; ++i)
    {
        TouchSlot& slot = gSlots[i];
        if (slot.touch == nullptr || IsEndPhase(slot.record.phase) || IsEndPhase(slot.pendingEndPhase))
            continue;
        if (!event.Contains(slot.touch))
            slot.record.phase = PlatformTouch::kCancelled;
    }
}

void ZolvaSetViewTouchMode(PlatformView* view, int mode)
{
    // Removing the view from both registries first keeps it in at most one of them and prevents
    // duplicate entries when a mode is set twice.
    RemoveFromRegistry(gIgnoredViews, view);
    RemoveFromRegistry(gMappedViews, view);
    if (mode == 0)
        AddToRegistry(gIgnoredViews, view);
    else if (mode == 1)
        AddToRegistry(gMappedViews, view);
}

void ZolvaSetMainRenderingView(PlatformView* view)
{
    // The pointer is kept as given and its size is read by later calls, so the view must stay
    // valid until it is replaced or set to null.
    gMainView = view;
}

void ZolvaSetScriptedMousePosition(float pointX, float pointY)
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr || gMainView == nullptr)
        return;
    float x = 0.0f, y = 0.0f;
    ScreenPixels(*gMainView, zplatform::PlatformPoint{pointX, pointY}, x, y);
    // The delta is taken before the position is overwritten, and it accumulates: moving from x =
    // 100 to 160 and then to 150 adds 60 and -10, leaving 50.
    input->mouseDelta[0] += x - input->mousePosition[0];
    input->mouseDelta[1] += y - input->mousePosition[1];
    input->mousePosition[0] = x;
    input->mousePosition[1] = y;
}

void ZolvaAddScrollDelta(float dx, float dy)
{
    if (InputManager* input = GetInputManagerPtr())
    {
        input->scrollDelta[0] += dx;
        input->scrollDelta[1] += dy;
    }
}

void ZolvaInitializeInput(bool disableOldInputManagerSupport)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (gNewInputBackend == nullptr && settings != nullptr && settings->enableNativePlatformBackendsForNewInputSystem)
    {
        gNewInputBackend = new NewInputBackend();
        gNewInputBackend->Initialize();
    }
    // The event-based backend above is set up in either case; this flag affects just the touch
    // table.
    if (disableOldInputManagerSupport)
    {
        gLegacyTracking = false;
        return;
    }
    gLegacyTracking = true;
    ResetAllTouches();
    // A single scene load drops the old scene's touches once the old scenes are gone.
    CallbackArray& unloaded = GlobalCallbacks::Get().afterGameSceneUnload;
    // Initializing again must not register the callback a second time.
    if (!unloaded.IsRegistered(&ResetAllTouches))
        unloaded.Register(&ResetAllTouches);
}

void ZolvaShutdownInput()
{
    if (gNewInputBackend != nullptr)
    {
        gNewInputBackend->Shutdown();
        delete gNewInputBackend;
        gNewInputBackend = nullptr;
    }
    GlobalCallbacks::Get().afterGameSceneUnload.Unregister(&ResetAllTouches);
    if (!gLegacyTracking)
        return;
    ClearTable();
    ZolvaClearAccelerationEvents();
    if (zplatform::IsGeneratingDeviceOrientationNotifications())
        zplatform::EndGeneratingDeviceOrientationNotifications();
}

void ResetAllTouches()
{
    // Goes together with ClearTable, which sets lastUpdateFrame to 0. Slots must look older than
    // the current frame, or their next event would add to stale sums.
    gFrame = 1;
    ClearTable();
    ZolvaClearAccelerationEvents();
}

// Closes the current touch frame. The order matters: waiting ends are settled first, then idle
// touches, then the list is published, and after that ended slots are freed.
void ZolvaUpdateTouchesForFrame()
{
    if (!gLegacyTracking)
        return;
    const uint32_t frame = gFrame;
    for (int i = 0; i < gUsedSlots; ++i)
    {
        TouchSlot& slot = gSlots[i];
        if (slot.touch == nullptr || slot.lastUpdateFrame >= frame || IsEndPhase(slot.record.phase))
            continue;
        // The begin was published in the previous frame, so the parked end can now take its place.
        if (IsEndPhase(slot.pendingEndPhase))
        {
            slot.record.phase = slot.pendingEndPhase;
            slot.pendingEndPhase = 0;
            slot.record.positionDelta[0] = slot.record.positionDelta[1] = 0.0f;
            slot.lastUpdateFrame = frame;
        }
    }
    for (int i = 0; i < gUsedSlots; ++i)
    {
        TouchSlot& slot = gSlots[i];
        // Slots that got an event in this frame keep its phase and movement; the remaining live
        // ones have not moved.
        if (slot.touch == nullptr || slot.lastUpdateFrame >= frame || IsEndPhase(slot.record.phase))
            continue;
        slot.record.phase = PlatformTouch::kStationary;
        slot.record.positionDelta[0] = slot.record.positionDelta[1] = 0.0f;
        slot.lastUpdateFrame = frame;
    }

    // Also sets the count back to 0, which the loop below relies on. At most one entry per slot is
    // written, so the equally long array cannot overflow.
    ReleasePublished();
    for (int i = 0; i < gUsedSlots; ++i)
    {
        const TouchSlot& slot = gSlots[i];
        if (slot.touch == nullptr)
            continue;
        TouchSlot& published = gPublished[gPublishedCount++];
        published = slot;
        // The struct copy duplicates the pointer without a reference, and the slot's own reference
        // may be released a few lines below.
        published.touch->Retain();
    }

    // From here on, incoming events belong to the next frame and restart the sums of their slots.
    ++gFrame;

    for (int i = 0; i < gUsedSlots; ++i)
    {
        TouchSlot& slot = gSlots[i];
        // Ended touches were copied above, so they are reported in one list before their slot
        // becomes free.
        if (slot.touch == nullptr || IsEndPhase(slot.record.phase))
        {
            if (slot.touch != nullptr)
                slot.touch->Release();
            slot.touch = nullptr;
        }
    }
    // Live touches cannot be moved down, as their index is their finger id. With slots 0 and 2 in
    // use, the end of slot 2 lowers the mark from 3 to 1.
    while (gUsedSlots > 0 && gSlots[gUsedSlots - 1].touch == nullptr)
        --gUsedSlots;

    SimulateMouseWithTouches(0);
    if (GetShellServices().readGameControllers != nullptr)
        GetShellServices().readGameControllers();
}

unsigned ZolvaGetTouchCount()
{
    return gPublishedCount;
}

// The index is a place in the packed list, not a finger id: with fingers 0 and 2 down, index 1
// returns the record with fingerId 2. Past the end, out is left unchanged.
bool ZolvaGetTouch(unsigned index, Touch& out)
{
    if (index >= gPublishedCount)
        return false;
    out = gPublished[index].record;
    return true;
}

// Can be lower than ZolvaGetTouchCount, which also counts touches that ended in this frame and
// indirect ones.
unsigned ZolvaGetActiveTouchCount()
{
    unsigned count = 0;
    for (unsigned i = 0; i < gPublishedCount; ++i)
    {
        const TouchSlot& slot = gPublished[i];
        if (slot.touch != nullptr && !IsEndPhase(slot.record.phase) && slot.record.type != PlatformTouch::kIndirect)
            ++count;
    }
    return count;
}

bool ZolvaIsTouchPressureSupported()
{
    return ForceTouchAvailable() || StylusSupported();
}

bool ZolvaIsMultiTouchEnabled()
{
    return gMainView != nullptr && gMainView->IsMultipleTouchEnabled();
}

bool ZolvaIsMousePresent()
{
    return false;
}

uint32_t ZolvaGetTouchFrameNumber()
{
    return gFrame;
}

int ZolvaGetLiveTouchSlotCount()
{
    // Counts the working table, so touches that ended in the last update are already gone here
    // while still published.
    int live = 0;
    for (int i = 0; i < kMaxTouchSlots; ++i)
        live += gSlots[i].touch != nullptr ? 1 : 0;
    return live;
}
