/*
 * Drives the touch, mouse-simulation, acceleration and orientation code with made-up platform
 * events and checks what one frame publishes. The fixture swaps its own screen and input manager
 * into the process-wide slots, turns finger actions into platform events, and steps frames by
 * hand. Events sent between two frames only collect; the frame update turns them into touch
 * records, mouse state and GUI events, so a test sends first, steps second and reads last. The
 * last two tests need no fixture, but they share the same process-wide input state and therefore
 * choose the input path themselves.
 */
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include "Platform/Motion/MotionSources.h"
#include "PlatformDependent/iPhonePlayer/SensorValues.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cfloat>

using zplatform::PlatformTouch;
using zplatform::PlatformTouchEvent;
using zplatform::PlatformView;

namespace
{
    // A 750 x 1334 pixel screen over a 375 x 667 point view: 2 pixels per point.
    class TouchTestScreen : public ScreenManager
    {
    public:
        int GetWidth() override { return 750; }
        int GetHeight() override { return 1334; }
    };

    // Each created touch carries a reference owned by the fixture, and the input code holds its
    // own while the touch occupies a slot. TearDown can therefore detect a leak by comparing live
    // counts.
    class TouchTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_PreviousScreen = GetScreenManagerPtr();
            // The screen and input manager go in before input is initialised and the first frame
            // is stepped, so that frame already works on the test's objects.
            SetScreenManager(&m_Screen);
            m_PreviousInput = GetManagerPtrFromContext(ManagerContext::kInputManager);
            m_Input = CreateObjectFromCode<InputManager>();
            SetManagerInContext(ManagerContext::kInputManager, m_Input);
            ZolvaInitializeInput(false);
            ZolvaSetMainRenderingView(&m_View);
            // The simulation remembers buttons across frames for the life of the process: one
            // frame without touches settles what earlier tests left.
            ZolvaUpdateTouchesForFrame();
            // Ends the settling frame, so its button edges and deltas do not show up in the test's
            // first frame.
            m_Input->EndFrame();
            GetGUIEventManager().Clear();
            // Taken after the settling frame, so touches that frame let go of are not counted as
            // part of this test's balance.
            m_Baseline = zplatform::GetLivePlatformTouchCount();
        }
        void TearDown() override
        {
            // Two sets of references must go before the count is compared: the fixture's own here,
            // then those still held by touch slots through ResetAllTouches. Skipping either would
            // leave the count above the baseline after a test that ends with a finger down.
            for (PlatformTouch* touch : m_Touches)
                touch->Release();
            ResetAllTouches();
            EXPECT_EQ(m_Baseline, zplatform::GetLivePlatformTouchCount()) << "every platform touch reference was released";
            // m_View is a member and dies with the fixture, so the input code must stop pointing
            // at it first.
            ZolvaSetMainRenderingView(nullptr);
            // The previous manager goes back into the context before m_Input is destroyed, so the
            // context does not hold a dead object in between.
            SetManagerInContext(ManagerContext::kInputManager, m_PreviousInput);
            DestroySingleObject(m_Input);
            SetScreenManager(m_PreviousScreen);
            GetGUIEventManager().Clear();
        }

        // Puts a finger down at a point in view coordinates, in the main view when none is given.
        // The touch joins m_Live before the event is sent, because a touch absent from an event's
        // full set is taken as cancelled. The returned pointer is borrowed; m_Touches keeps the
        // reference.
        PlatformTouch* Begin(float x, float y, double time, PlatformView* view = nullptr)
        {
            PlatformTouch* touch = PlatformTouch::Create(view != nullptr ? view : &m_View, {x, y}, time);
            m_Touches.push_back(touch);
            m_Live.allTouches.push_back(touch);
            ZolvaSendTouchesBegin({touch}, m_Live);
            return touch;
        }
        // Changes the same platform object in place, as a moving finger does. Several calls before
        // a Frame add up to one published move.
        void Move(PlatformTouch* touch, float x, float y, double time)
        {
            touch->Update(PlatformTouch::kMoved, {x, y}, time);
            ZolvaSendTouchesMoved({touch}, m_Live);
        }
        // Lifts the finger where it last was. The touch leaves m_Live before the event goes out,
        // yet counts as ended, not cancelled, because the event names it. It must still be in
        // m_Live, so a touch can be ended only once; its reference stays in m_Touches.
        void End(PlatformTouch* touch, double time)
        {
            touch->Update(PlatformTouch::kEnded, touch->location, time);
            m_Live.allTouches.erase(std::find(m_Live.allTouches.begin(), m_Live.allTouches.end(), touch));
            ZolvaSendTouchesEnded({touch}, m_Live);
        }
        // The index counts the touches published this frame and is not a finger id. A bad index
        // fails the test but still returns a zeroed record.
        Touch Get(unsigned index)
        {
            Touch touch{};
            EXPECT_TRUE(ZolvaGetTouch(index, touch));
            return touch;
        }
        // One frame of input: touches, mouse simulation, then the end of the frame's GUI events
        // are left for the test to read.
        void Frame()
        {
            // Closing the old frame comes first, which wipes its deltas, scroll and button edges.
            // Anything added straight to the input manager before Frame is therefore lost; tests
            // of the wheel call the frame update directly.
            m_Input->EndFrame();
            GetGUIEventManager().Clear();
            ZolvaUpdateTouchesForFrame();
        }

        TouchTestScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
        Object* m_PreviousInput = nullptr;
        InputManager* m_Input = nullptr;
        PlatformView m_View{375, 667};
        // The fingers now on the screen, passed as the full set with the events the helpers send.
        PlatformTouchEvent m_Live;
        // One reference per touch made by Begin, kept even after End so that TearDown can release
        // it.
        std::vector<PlatformTouch*> m_Touches;
        int m_Baseline = 0;
    };
}

TEST_F(TouchTest, ATapBetweenFramesIsPublishedAsBeganThenEndedThenFreed)
{
    // Both events arrive before any frame, yet neither phase is lost: the first frame shows the
    // beginning, the second the end, and the third finds the slot free.
    PlatformTouch* touch = Begin(100, 200, 1.0);
    End(touch, 1.05);
    Frame();
    ASSERT_EQ(1u, ZolvaGetTouchCount());
    Touch first = Get(0);
    EXPECT_EQ(0, first.fingerId);
    EXPECT_EQ(PlatformTouch::kBegan, first.phase);
    EXPECT_FLOAT_EQ(200.0f, first.position[0]);
    // 200 points from the top is 400 pixels, so y is 1334 - 400 = 934 from the bottom. The raw
    // position stays in points from the top left.
    EXPECT_FLOAT_EQ(1334.0f * (1.0f - 200.0f / 667.0f), first.position[1]) << "origin bottom-left";
    EXPECT_EQ(100.0f, first.rawPosition[0]);
    // The beginning record already carries the time up to the lift, 1.05 - 1.0.
    EXPECT_NEAR(0.05f, first.timeDelta, 1e-6);
    Frame();
    ASSERT_EQ(1u, ZolvaGetTouchCount());
    EXPECT_EQ(PlatformTouch::kEnded, Get(0).phase);
    Frame();
    EXPECT_EQ(0u, ZolvaGetTouchCount());
    EXPECT_EQ(0, ZolvaGetLiveTouchSlotCount());
}

TEST_F(TouchTest, StationaryFingersAndAccumulatedMoves)
{
    PlatformTouch* touch = Begin(10, 10, 0.0);
    Frame();
    // The first frame publishes the beginning; only a second one without news makes the finger
    // stationary.
    Frame();
    EXPECT_EQ(PlatformTouch::kStationary, Get(0).phase);
    EXPECT_EQ(0.0f, Get(0).positionDelta[0]);
    Move(touch, 20, 10, 0.01);
    Move(touch, 35, 10, 0.03);
    Frame();
    Touch moved = Get(0);
    EXPECT_EQ(PlatformTouch::kMoved, moved.phase);
    // The moves go from x 10 to 20 to 35, and the delta spans both of them. The time likewise runs
    // from 0.0 to 0.03, not just over the last step.
    EXPECT_FLOAT_EQ(50.0f, moved.positionDelta[0]) << "25 points at 2 pixels each";
    EXPECT_NEAR(0.03f, moved.timeDelta, 1e-6);
    EXPECT_EQ(0, moved.fingerId);
}

TEST_F(TouchTest, FingerIdsAreSlotsAndNewTouchesTakeTheLowestFree)
{
    PlatformTouch* a = Begin(1, 1, 0.0);
    PlatformTouch* b = Begin(2, 2, 0.0);
    Frame();
    EXPECT_EQ(0, Get(0).fingerId);
    EXPECT_EQ(1, Get(1).fingerId);
    End(a, 0.1);
    // One frame publishes the end and the next frees the slot. With a single frame here, slot 0
    // would still be taken when the next finger lands.
    Frame();
    Frame();
    PlatformTouch* c = Begin(3, 3, 0.2);
    Frame();
    ASSERT_EQ(2u, ZolvaGetTouchCount());
    EXPECT_EQ(0, Get(0).fingerId) << "c took a's slot";
    EXPECT_EQ(3.0f, Get(0).rawPosition[0]);
    EXPECT_EQ(1, Get(1).fingerId);
    (void)b;
    (void)c;
}

TEST_F(TouchTest, ATouchMissingFromTheEventIsCancelledOnce)
{
    Begin(1, 1, 0.0);
    PlatformTouch* b = Begin(2, 2, 0.0);
    Frame();
    // An event whose set of all touches no longer holds the first touch.
    PlatformTouchEvent onlyB;
    // The earlier Move sends m_Live, which still lists both fingers, so it cancels nothing; the
    // event with this shorter set does.
    onlyB.allTouches.push_back(b);
    Move(b, 4, 2, 0.1);
    ZolvaSendTouchesMoved({b}, onlyB);
    Frame();
    EXPECT_EQ(PlatformTouch::kCancelled, Get(0).phase);
    Frame();
    ASSERT_EQ(1u, ZolvaGetTouchCount());
    // The remaining finger moves up to index 0 but keeps finger id 1, since ids follow slots.
    EXPECT_EQ(1, Get(0).fingerId);
}

TEST_F(TouchTest, IgnoredAndMappedViews)
{
    PlatformView toolbar(375, 44);
    PlatformView overlay(100, 100);
    // Mode 0 drops touches that start in the view; mode 1 keeps them and locates them in the main
    // view. The overlay touch at 50 points lands at 100 pixels; scaling by the overlay's own width
    // would give 375.
    ZolvaSetViewTouchMode(&toolbar, 0);
    ZolvaSetViewTouchMode(&overlay, 1);
    Begin(10, 10, 0.0, &toolbar);
    Begin(50, 50, 0.0, &overlay);
    Frame();
    ASSERT_EQ(1u, ZolvaGetTouchCount());
    EXPECT_FLOAT_EQ(100.0f, Get(0).position[0]) << "located in the 375-point rendering view, not the 100-point overlay";
    ZolvaSetViewTouchMode(&toolbar, 2);
    ZolvaSetViewTouchMode(&overlay, 2);
}

TEST_F(TouchTest, LosingFocusForgetsTouchesWithoutEndRecords)
{
    Begin(1, 1, 0.0);
    Frame();
    // The finger is still down in m_Live, but the reset frees its slot at once, so the next frame
    // has neither an ended nor a cancelled record.
    ResetAllTouches();
    Frame();
    EXPECT_EQ(0u, ZolvaGetTouchCount());
}

TEST_F(TouchTest, PressureIsOneWithoutForceTouchOrStylus)
{
    PlatformTouch* touch = Begin(1, 1, 0.0);
    // The raw force does not reach the record: with pressure reported as unsupported, both the
    // pressure and its maximum read 1.
    touch->force = 0.3f;
    Frame();
    EXPECT_EQ(1.0f, Get(0).pressure);
    EXPECT_EQ(1.0f, Get(0).maximumPossiblePressure);
    EXPECT_FALSE(ZolvaIsTouchPressureSupported());
    EXPECT_FALSE(ZolvaIsMousePresent());
}

TEST_F(TouchTest, The129thTouchIsRefusedWithAnErrorAndTheOthersGoOn)
{
    for (int i = 0; i < kMaxTouchSlots; ++i)
        Begin((float)i, 1, 0.0);
    {
        LogCapture log;
        // The refused touch gets no slot, while those already placed are still published, up to
        // finger id 127.
        Begin(500, 1, 0.0);
        log.Expect(kLogTypeError, "Out of free touches!");
    }
    Frame();
    EXPECT_EQ((unsigned)kMaxTouchSlots, ZolvaGetTouchCount());
    EXPECT_EQ(127, Get(127).fingerId);
}

TEST_F(TouchTest, OneFingerDrivesMouseButtonZeroAndTheGUIEvents)
{
    PlatformTouch* touch = Begin(100, 100, 0.0);
    Frame();
    EXPECT_TRUE(m_Input->GetMouseButton(0));
    EXPECT_FLOAT_EQ(200.0f, m_Input->mousePosition[0]);
    GUIEventManager& queue = GetGUIEventManager();
    // The queue reference stays valid across frames, and Frame empties the queue first, so each
    // count covers one frame only.
    ASSERT_EQ(1, queue.GetCount());
    EXPECT_EQ(InputEvent::kMouseDown, queue.GetEvent(0).type);
    EXPECT_EQ(0, queue.GetEvent(0).button);
    EXPECT_FLOAT_EQ(1334.0f - m_Input->mousePosition[1], queue.GetEvent(0).mousePosition[1]) << "GUI y from the top";
    EXPECT_EQ(1.0f, queue.GetEvent(0).pressure);

    Move(touch, 110, 100, 0.1);
    Frame();
    ASSERT_EQ(1, queue.GetCount());
    EXPECT_EQ(InputEvent::kMouseDrag, queue.GetEvent(0).type);
    // 10 points to the right make 20 pixels.
    EXPECT_FLOAT_EQ(20.0f, queue.GetEvent(0).delta[0]);
    Frame();
    EXPECT_EQ(0, queue.GetCount()) << "a held, unmoving finger queues nothing";
}

TEST_F(TouchTest, LiftingTheFingerQueuesAReleaseAndAFarAwayRelease)
{
    PlatformTouch* touch = Begin(100, 100, 0.0);
    Frame();
    End(touch, 0.1);
    Frame();
    GUIEventManager& queue = GetGUIEventManager();
    ASSERT_EQ(2, queue.GetCount());
    EXPECT_EQ(InputEvent::kMouseUp, queue.GetEvent(0).type);
    EXPECT_EQ(InputEvent::kMouseUp, queue.GetEvent(1).type);
    // The first release belongs to the lifted finger; the second sits at FLT_MAX, far outside the
    // screen, so the pointer rests over nothing.
    EXPECT_EQ(FLT_MAX, queue.GetEvent(1).mousePosition[0]);
    EXPECT_FALSE(m_Input->GetMouseButton(0));
    EXPECT_TRUE(m_Input->GetKeyUp(kMouseButtonKeyBase));
}

TEST_F(TouchTest, TwoFingersHoldBothButtonsAtTheirMidpointAndDragWithButtonOne)
{
    PlatformTouch* a = Begin(100, 100, 0.0);
    PlatformTouch* b = Begin(200, 100, 0.0);
    Frame();
    EXPECT_TRUE(m_Input->GetMouseButton(0));
    EXPECT_TRUE(m_Input->GetMouseButton(1));
    // The midpoint of 100 and 200 points is 150, which is 300 pixels.
    EXPECT_FLOAT_EQ(300.0f, m_Input->mousePosition[0]);
    Move(a, 110, 100, 0.1);
    Move(b, 210, 100, 0.1);
    Frame();
    GUIEventManager& queue = GetGUIEventManager();
    // Both fingers moved, but the pair acts as one pointer, so one drag is queued instead of two.
    ASSERT_EQ(1, queue.GetCount());
    EXPECT_EQ(InputEvent::kMouseDrag, queue.GetEvent(0).type);
    EXPECT_EQ(1, queue.GetEvent(0).button);
}

TEST_F(TouchTest, WithoutTheSimulationSwitchKeysStayButEventsCome)
{
    m_Input->simulateMouseWithTouches = false;
    Begin(100, 100, 0.0);
    Frame();
    // The switch governs only the button state that game code reads; the GUI queue still gets its
    // event.
    EXPECT_FALSE(m_Input->GetMouseButton(0));
    EXPECT_EQ(1, GetGUIEventManager().GetCount());
}

TEST_F(TouchTest, ACancelledTouchSendsThePointerFarAway)
{
    Begin(1, 1, 0.0);
    PlatformTouch* b = Begin(2, 2, 0.0);
    Frame();
    PlatformTouchEvent onlyB;
    onlyB.allTouches.push_back(b);
    // No touch is named as moved; the shorter full set alone is enough to cancel the first finger.
    ZolvaSendTouchesMoved({}, onlyB);
    Frame();
    // Half of FLT_MAX is the midpoint of the cancelled finger, placed at FLT_MAX, and the other
    // one, whose few pixels vanish in float precision.
    EXPECT_EQ(FLT_MAX * (1.0f / 2.0f), m_Input->mousePosition[0]);
}

// The shell's scripted mouse: a point of the main view becomes a pixel position with the origin at
// the bottom left (2 pixels per point here), moving adds to the frame's delta, and the wheel adds
// to the scroll delta until the frame ends.
TEST_F(TouchTest, TheScriptedMouseMovesThePointerAndTurnsTheWheel)
{
    // A known start makes the delta predictable: the first move counts 200 pixels from zero and
    // the second 20, which gives the 220 below.
    m_Input->mousePosition[0] = m_Input->mousePosition[1] = 0.0f;
    ZolvaSetScriptedMousePosition(100.0f, 167.0f);
    EXPECT_FLOAT_EQ(200.0f, m_Input->mousePosition[0]);
    // 167 points from the top is 334 pixels, and 1334 - 334 = 1000.
    EXPECT_FLOAT_EQ(1000.0f, m_Input->mousePosition[1]);
    ZolvaSetScriptedMousePosition(110.0f, 167.0f);
    EXPECT_FLOAT_EQ(220.0f, m_Input->mousePosition[0]);
    EXPECT_FLOAT_EQ(220.0f, m_Input->mouseDelta[0]) << "both moves of the frame";
    ZolvaAddScrollDelta(0.0f, -1.5f);
    ZolvaAddScrollDelta(0.0f, -1.0f);
    EXPECT_FLOAT_EQ(-2.5f, m_Input->scrollDelta[1]);
    m_Input->EndFrame();
    EXPECT_FLOAT_EQ(0.0f, m_Input->scrollDelta[1]);
    EXPECT_FLOAT_EQ(0.0f, m_Input->mouseDelta[0]);
    EXPECT_FLOAT_EQ(220.0f, m_Input->mousePosition[0]) << "the pointer stays where it went";
}

// The wheel reaches the GUI queue as one scroll event per frame at the pointer (GUI y from the
// top), its delta the frame's whole turn with y in the GUI's downward axis; a frame without a
// turn queues nothing, and a finger on the screen takes the wheel's place (the scroll is zeroed).
TEST_F(TouchTest, AScriptedWheelQueuesOneScrollEventAtThePointer)
{
    GUIEventManager& queue = GetGUIEventManager();
    struct Case
    {
        float dx, dy;
    };
    for (const Case& c : {Case{0.0f, -1.5f}, Case{2.0f, 0.0f}, Case{-0.25f, 3.0f}})
    {
        SCOPED_TRACE(testing::Message() << "wheel " << c.dx << ", " << c.dy);
        m_Input->EndFrame();
        GetGUIEventManager().Clear();
        ZolvaSetScriptedMousePosition(100.0f, 167.0f);
        // The turn is split over two calls to show that they merge. For the last case, (-0.25,
        // 1.5) and (0, 1.5) become one event with delta (-0.25, -3).
        ZolvaAddScrollDelta(c.dx, c.dy * 0.5f);
        ZolvaAddScrollDelta(0.0f, c.dy * 0.5f);
        // Called directly and not through Frame, which would end the frame first and zero the
        // scroll just added.
        ZolvaUpdateTouchesForFrame();
        ASSERT_EQ(1, queue.GetCount());
        const InputEvent& wheel = queue.GetEvent(0);
        EXPECT_EQ(InputEvent::kScrollWheel, wheel.type);
        EXPECT_FLOAT_EQ(c.dx, wheel.delta[0]);
        EXPECT_FLOAT_EQ(-c.dy, wheel.delta[1]);
        EXPECT_FLOAT_EQ(200.0f, wheel.mousePosition[0]);
        EXPECT_FLOAT_EQ(1334.0f - 1000.0f, wheel.mousePosition[1]) << "GUI y from the top";
        EXPECT_EQ(0, wheel.displayIndex);
    }
    Frame();
    EXPECT_EQ(0, queue.GetCount()) << "no turn, no event";

    PlatformTouch* touch = Begin(10, 10, 0.0);
    Frame();
    // The first frame queues the finger's mouse down; the second clears it, so a count of zero
    // below speaks for the wheel alone.
    Frame();
    ZolvaAddScrollDelta(0.0f, 1.0f);
    ZolvaUpdateTouchesForFrame();
    EXPECT_EQ(0, queue.GetCount()) << "a held finger zeroes the scroll";
    End(touch, 0.1);
    Frame();
}

TEST(AccelerationQueue, SamplesOfOneFrameUpTo120)
{
    // Frames advance on the legacy input path, whatever an earlier test chose.
    ZolvaInitializeInput(false);
    ZolvaAddAccelerationEvent(1, 2, 3, 10.0);
    ZolvaAddAccelerationEvent(1, 2, 3, 10.25);
    AccelerationEvent event;
    ASSERT_TRUE(ZolvaGetAccelerationEvent(1, event));
    // The delta is the time since the sample before, 10.25 - 10.0.
    EXPECT_EQ(0.25f, event.deltaTime);
    for (int i = 0; i < 200; ++i)
        ZolvaAddAccelerationEvent((float)i, 0, 0, 11.0 + i);
    // With the two samples above, 202 were offered; the queue stops at its limit and drops the
    // later ones.
    EXPECT_EQ(kMaxAccelerationEvents, ZolvaGetAccelerationEventCount());
    float last[3];
    ZolvaGetLastAcceleration(last);
    EXPECT_EQ(199.0f, last[0]) << "a dropped sample still becomes the last acceleration";
    // The frame update alone marks the frame as over; the old samples go when the next one
    // arrives, leaving a count of one.
    ZolvaUpdateTouchesForFrame();
    ZolvaAddAccelerationEvent(5, 5, 5, 300.0);
    EXPECT_EQ(1, ZolvaGetAccelerationEventCount()) << "a new frame's first sample empties the queue";
    ResetAllTouches();
    EXPECT_EQ(0, ZolvaGetAccelerationEventCount());
}

TEST(InputShutdown, StopsDeviceOrientationNotificationsOnlyWhenTheLegacyPathRan)
{
    zplatform::ResetMotionSources();

    // Legacy tracking on: shutting input down ends the notifications the shell began.
    zplatform::BeginGeneratingDeviceOrientationNotifications();
    ZolvaInitializeInput(false);
    ZolvaShutdownInput();
    EXPECT_FALSE(zplatform::IsGeneratingDeviceOrientationNotifications());

    // Legacy tracking off: the new input path owns them; they stay on.
    zplatform::BeginGeneratingDeviceOrientationNotifications();
    ZolvaInitializeInput(true);
    ZolvaShutdownInput();
    EXPECT_TRUE(zplatform::IsGeneratingDeviceOrientationNotifications());

    zplatform::ResetMotionSources();
    // Puts the legacy path back, since the choice of path is process-wide and outlives this test.
    ZolvaInitializeInput(false);
}
