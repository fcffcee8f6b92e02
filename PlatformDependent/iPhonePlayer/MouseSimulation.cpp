/*
 * Turns the current touches into mouse state and GUI mouse events, once per call. Touch counts
 * drive the button keys, touch positions drive the pointer and its delta, and both then feed the
 * drag, scroll, press and release events queued for the given display. The last touch count,
 * pointer position and button states are kept in globals, because releases, deltas and drags come
 * from comparing this call with the one before. Each of these is therefore overwritten only after
 * its old value has been used.
 */
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"

#include <algorithm>
#include <cfloat>

namespace
{
    // Kept between frames for the life of the process.
    unsigned gLastActiveCount = 0;
    float gLastPosition[2] = {0.0f, 0.0f};
    bool gButtonWasDown[2] = {false, false};
}

void SimulateMouseWithTouches(int displayIndex)
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;

    // 1. Buttons 0 to 2 follow the number of active touches.
    const unsigned active = ZolvaGetActiveTouchCount();
    if (input->simulateMouseWithTouches)
    {
        // Going from 3 active touches to 1 holds button 0 and releases buttons 1 and 2. A button
        // at or above both counts is not written, so its key state stays as it was.
        for (unsigned i = 0; i < 3; ++i)
        {
            if (i < active)
                input->SetKeyState(kMouseButtonKeyBase + (int)i, true);
            else if (i < gLastActiveCount)
                input->SetKeyState(kMouseButtonKeyBase + (int)i, false);
        }
    }
    gLastActiveCount = active;
    const bool buttonDown[2] = {0 < active, 1 < active};

    // 2. The pointer is the mean of the touches (a cancelled one sends it far away).
    const unsigned count = ZolvaGetTouchCount();
    if (count > 0)
    {
        float sum[2] = {0.0f, 0.0f};
        for (unsigned i = 0; i < count; ++i)
        {
            Touch touch;
            ZolvaGetTouch(i, touch);
            if (touch.phase == zplatform::PlatformTouch::kCancelled)
            {
                // Later touches no longer matter after a cancelled one. With two touches the
                // pointer ends at half of FLT_MAX, still far off any screen.
                sum[0] = sum[1] = FLT_MAX;
                break;
            }
            if (touch.type == zplatform::PlatformTouch::kIndirect)
                continue;
            sum[0] += touch.position[0];
            sum[1] += touch.position[1];
        }
        const float inverse = 1.0f / (float)count;
        input->mousePosition[0] = sum[0] * inverse;
        input->mousePosition[1] = sum[1] * inverse;
        // The delta has to be taken before gLastPosition is overwritten below, or it would come
        // out as zero.
        input->mouseDelta[0] = input->mousePosition[0] - gLastPosition[0];
        input->mouseDelta[1] = input->mousePosition[1] - gLastPosition[1];
        input->scrollDelta[0] = input->scrollDelta[1] = 0.0f;
        gLastPosition[0] = input->mousePosition[0];
        gLastPosition[1] = input->mousePosition[1];
    }

    // 3. GUI events.
    ScreenManager* screen = GetScreenManagerPtr();
    const float screenHeight = screen != nullptr ? (float)screen->GetHeight() : 0.0f;
    int clickCount = 1;
    // The highest tap count among the touches, at least 1, goes into every event built by
    // baseEvent.
    for (unsigned i = 0; i < std::min(active, count); ++i)
    {
        Touch touch;
        ZolvaGetTouch(i, touch);
        clickCount = std::max(clickCount, (int)touch.tapCount);
    }
    auto baseEvent = [&] {
        InputEvent event = InputEvent::ForDisplay(displayIndex);
        event.mousePosition[0] = input->mousePosition[0];
        // Flips y for the GUI: with a screen height of 1000, a pointer at y 200 is sent as 800.
        event.mousePosition[1] = screenHeight - input->mousePosition[1];
        event.delta[0] = input->mouseDelta[0];
        event.delta[1] = input->mouseDelta[1];
        event.pressure = 1.0f;
        event.clickCount = clickCount;
        return event;
    };
    GUIEventManager& queue = GetGUIEventManager();

    const float moved = input->mouseDelta[0] * input->mouseDelta[0] + input->mouseDelta[1] * input->mouseDelta[1] +
                        input->scrollDelta[0] * input->scrollDelta[0] + input->scrollDelta[1] * input->scrollDelta[1];
    // This compares a squared length, so the limit stands for a movement of 0.001.
    if (moved > 0.000001f)
    {
        InputEvent event = baseEvent();
        event.button = 0;
        event.type = InputEvent::kMouseMove;
        // A drag needs the button down in the previous call too, so a fresh press sends no drag.
        // If both buttons are held, the second check wins and the drag carries button 1.
        if (buttonDown[0] && gButtonWasDown[0])
            event.type = InputEvent::kMouseDrag;
        if (buttonDown[1] && gButtonWasDown[1])
        {
            event.type = InputEvent::kMouseDrag;
            event.button = 1;
        }
        // Movement without a held button stays a kMouseMove and is not queued.
        if (event.type == InputEvent::kMouseDrag)
            queue.PushEvent(event);
    }

    // A turned wheel reaches the GUI as one scroll event at the pointer. Its delta is the wheel's
    // turn in the GUI's axes (y down), so turning the wheel towards the user (negative y) scrolls
    // a view's content up, towards its later rows.
    if (input->scrollDelta[0] != 0.0f || input->scrollDelta[1] != 0.0f)
    {
        InputEvent event = baseEvent();
        event.type = InputEvent::kScrollWheel;
        event.button = 0;
        event.delta[0] = input->scrollDelta[0];
        event.delta[1] = -input->scrollDelta[1];
        queue.PushEvent(event);
    }

    for (int button = 0; button < 2; ++button)
    {
        if (buttonDown[button] == gButtonWasDown[button])
            continue;
        InputEvent event = baseEvent();
        event.button = button;
        event.type = buttonDown[button] ? InputEvent::kMouseDown : InputEvent::kMouseUp;
        queue.PushEvent(event);
        if (!buttonDown[button])
        {
            // This second release lies far outside the screen, so the pointer position the GUI
            // sees last is no longer where the finger lifted.
            InputEvent away = InputEvent::ForDisplay(displayIndex);
            away.type = InputEvent::kMouseUp;
            away.mousePosition[0] = away.mousePosition[1] = FLT_MAX;
            queue.PushEvent(away);
        }
        gButtonWasDown[button] = buttonDown[button];
    }
}
