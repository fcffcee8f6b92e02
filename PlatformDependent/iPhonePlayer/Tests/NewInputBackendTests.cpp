/*
 * Tests the backend that turns platform touches, motion samples and controllers into binary input
 * events. The fixture installs recording services, so device registrations, removals and event
 * bytes land in gInput, and the tests then read fields from those bytes at fixed offsets. Each
 * test sets up the platform sources before Initialize, because that call decides which devices
 * register. Motion samples produce events after the device has been enabled through IOCTL. The
 * last test goes through the player's input entry points instead of using a backend directly.
 */
#include "PlatformDependent/iPhonePlayer/NewInputBackend.h"

#include "Platform/Motion/MotionSources.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // The input system as the backend sees it: devices by id, events in order.
    struct RecordedInput
    {
        // The device with id n is entry n - 1, here and in callbacks.
        std::vector<std::string> descriptions;
        std::vector<InputDeviceCallbacks*> callbacks;
        // Ids in the order of their removal, so a device removed twice would show up twice.
        std::vector<int> removed;
        std::vector<std::vector<std::uint8_t> > events;
        int starts = 0, stops = 0;
    };
    RecordedInput gInput;

    NewInputSystemServices RecordingServices()
    {
        NewInputSystemServices services;
        services.start = []() { ++gInput.starts; };
        services.stop = []() { ++gInput.stops; };
        services.registerDevice = [](const std::string& description, InputDeviceCallbacks* callbacks) {
            gInput.descriptions.push_back(description);
            gInput.callbacks.push_back(callbacks);
            // The size after the push serves as the id, so ids start at 1 and are never reused
            // within one recording.
            return (int)gInput.descriptions.size();
        };
        services.removeDevice = [](int id, double) { gInput.removed.push_back(id); };
        // The bytes are copied, since the tests read them after the call has returned.
        services.queueEvent = [](const std::uint8_t* event, int size) { gInput.events.emplace_back(event, event + size); };
        // Twice the size of the 320 x 480 view in the touch test, so a missing scale step would
        // show in the positions.
        services.getScreenSize = [](float& width, float& height) { width = 640; height = 960; };
        return services;
    }

    // Puts the value together from little-endian bytes. The top byte is cast to unsigned first,
    // because shifting it by 24 as an int could reach the sign bit.
    std::uint32_t U32(const std::vector<std::uint8_t>& e, size_t at) { return e[at] | e[at + 1] << 8 | e[at + 2] << 16 | (std::uint32_t)e[at + 3] << 24; }
    std::uint16_t U16(const std::vector<std::uint8_t>& e, size_t at) { return (std::uint16_t)(e[at] | e[at + 1] << 8); }
    // Copied with memcpy because a byte vector must not be read through a float pointer.
    float F32(const std::vector<std::uint8_t>& e, size_t at)
    {
        float value;
        std::memcpy(&value, &e[at], 4);
        return value;
    }
    // The time is at offset 12, which is not a multiple of 8, so a direct double read could also
    // be misaligned.
    double F64(const std::vector<std::uint8_t>& e, size_t at)
    {
        double value;
        std::memcpy(&value, &e[at], 8);
        return value;
    }

    class NewInputBackendTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The recording is global; starting it afresh makes the ids in each test begin at 1.
            gInput = RecordedInput();
            zplatform::ResetMotionSources();
            SetNewInputSystemServices(RecordingServices());
        }
        void TearDown() override
        {
            // Puts empty services in place, so nothing records into gInput between tests.
            SetNewInputSystemServices(NewInputSystemServices());
            zplatform::ResetMotionSources();
        }
    };
}

TEST_F(NewInputBackendTest, TouchesBecomeTouchscreenStateEventsWithStableIDs)
{
    NewInputBackend backend;
    ASSERT_TRUE(backend.Initialize());
    EXPECT_EQ(1, gInput.starts);
    // Without sensors only the touchscreen registers.
    ASSERT_EQ(1u, gInput.descriptions.size());
    EXPECT_EQ("{\"interface\":\"iOS\",\"type\":\"Touchscreen\",\"product\":\"\",\"manufacturer\":\"\",\"serial\":\"\",\"version\":\"\"}",
              gInput.descriptions[0]);
    zplatform::PlatformView view(320, 480);
    zplatform::PlatformTouch* a = zplatform::PlatformTouch::Create(&view, { 160, 120 }, 1.5);
    a->majorRadius = 7;
    backend.ProcessTouches({ a });
    ASSERT_EQ(1u, gInput.events.size());
    const std::vector<std::uint8_t>& began = gInput.events[0];
    // A touch event has 20 bytes of header, a four-byte format code at 20 and the touch state from
    // 24: id at 24, position at 28 and 32, pressure at 44, radii at 48 and 52, phase at 56.
    ASSERT_EQ(60u, began.size());
    // 'STAT' stored little-endian: its bytes read "TATS".
    EXPECT_EQ(0, std::memcmp(began.data(), "TATS", 4));
    // The header repeats the event's full size at 4 and carries the device id at 6.
    EXPECT_EQ(60, U16(began, 4));
    EXPECT_EQ(backend.GetTouchscreenDeviceID(), U16(began, 6));
    EXPECT_DOUBLE_EQ(1.5, F64(began, 12));
    EXPECT_EQ(0, std::memcmp(&began[20], "CUOT", 4));
    EXPECT_EQ(1u, U32(began, 24));
    EXPECT_FLOAT_EQ(320.0f, F32(began, 28));    // 640 * 160 / 320
    EXPECT_FLOAT_EQ(720.0f, F32(began, 32));    // 960 * (1 - 120 / 480)
    EXPECT_FLOAT_EQ(1.0f, F32(began, 44));      // no force touch: pressure 1
    EXPECT_FLOAT_EQ(7.0f, F32(began, 48));
    EXPECT_FLOAT_EQ(7.0f, F32(began, 52));
    EXPECT_EQ(NewInputBackend::kTouchBegan, U16(began, 56));

    a->Update(zplatform::PlatformTouch::kMoved, { 10, 10 }, 2.0);
    zplatform::PlatformTouch* b = zplatform::PlatformTouch::Create(&view, { 0, 0 }, 2.0);
    b->Update(zplatform::PlatformTouch::kMoved, { 1, 1 }, 2.1);     // its began was never seen
    backend.ProcessTouches({ a, b });
    EXPECT_EQ(1u, U32(gInput.events[1], 24));
    EXPECT_EQ(NewInputBackend::kTouchMoved, U16(gInput.events[1], 56));
    // The backend meets b for the first time in the moved phase, so it gives it id 2 and reports a
    // began instead of a move.
    EXPECT_EQ(2u, U32(gInput.events[2], 24));
    EXPECT_EQ(NewInputBackend::kTouchBegan, U16(gInput.events[2], 56));

    a->Update(zplatform::PlatformTouch::kEnded, { 10, 10 }, 3.0);
    backend.ProcessTouches({ a });
    EXPECT_EQ(NewInputBackend::kTouchEnded, U16(gInput.events[3], 56));
    {
        LogCapture log;
        // The first end gave up a's id, so a second end finds no touch to finish and logs an
        // error.
        backend.ProcessTouches({ a });                                  // ended twice
        EXPECT_TRUE(log.Contains(kLogTypeError, "Touch was already deallocated"));
        b->Update(zplatform::PlatformTouch::kBegan, { 1, 1 }, 3.0);
        backend.ProcessTouches({ b });                                  // began while allocated
        EXPECT_TRUE(log.Contains(kLogTypeError, "Touch was already allocated"));
        // A value outside the handled phases is logged with its number.
        b->phase = (zplatform::PlatformTouch::Phase)7;
        backend.ProcessTouches({ b });
        EXPECT_TRUE(log.Contains(kLogTypeError, "Unknown touch event: 7"));
    }
    // Began and moved for a, began for b, ended for a. The three faulty calls above queued
    // nothing.
    EXPECT_EQ(4u, gInput.events.size());
    // A new touch gets the next id, not a released one.
    zplatform::PlatformTouch* c = zplatform::PlatformTouch::Create(&view, { 0, 0 }, 4.0);
    backend.ProcessTouches({ c });
    // Id 1 became free when a ended, yet c gets 3.
    EXPECT_EQ(3u, U32(gInput.events.back(), 24));
    a->Release();
    b->Release();
    c->Release();
    backend.Shutdown();
    EXPECT_EQ(1, gInput.stops);
}

TEST_F(NewInputBackendTest, SensorsRegisterWhenPresentAndReportOnlyWhileEnabled)
{
    zplatform::MotionState& motion = zplatform::GetMotionSource();
    // The gyroscope is not made available, so its device must be null below.
    motion.accelerometerAvailable = true;
    motion.deviceMotionAvailable = true;
    NewInputBackend backend;
    backend.Initialize();
    ASSERT_NE(nullptr, backend.GetAccelerometer());
    EXPECT_EQ(nullptr, backend.GetGyroscope());
    // One motion object stands for three registered devices: gravity, attitude and linear
    // acceleration.
    ASSERT_NE(nullptr, backend.GetMotion());
    // Accelerometer, gravity, attitude, linear acceleration, touchscreen.
    ASSERT_EQ(5u, gInput.descriptions.size());
    EXPECT_NE(std::string::npos, gInput.descriptions[0].find("\"type\":\"Accelerometer\""));
    EXPECT_NE(std::string::npos, gInput.descriptions[2].find("\"type\":\"Attitude\""));
    EXPECT_EQ(backend.GetAccelerometer(), gInput.callbacks[0]);

    motion.acceleration = { 0.5f, -1.0f, 0.25f };
    motion.accelerationTimestamp = 9.0;
    motion.attitude[0] = 0.1f;
    motion.attitude[3] = 0.9f;
    backend.DeliverMotionSamples();
    EXPECT_TRUE(gInput.events.empty()) << "updates start with ENBL";

    InputDeviceCallbacks& accelerometer = *backend.GetAccelerometer();
    // Starts at 7 so that the 0 written by the query can be told from an untouched byte.
    std::uint8_t enabled = 7;
    EXPECT_EQ(1, accelerometer.IOCTL(InputFourCC('Q', 'E', 'N', 'B'), &enabled, 1));
    EXPECT_EQ(0, enabled);
    EXPECT_EQ(1, accelerometer.IOCTL(InputFourCC('E', 'N', 'B', 'L'), nullptr, 0));
    // One enable on the motion object switches on all three of its devices, as the four events
    // below show.
    EXPECT_EQ(1, backend.GetMotion()->IOCTL(InputFourCC('E', 'N', 'B', 'L'), nullptr, 0));
    std::uint32_t four = 0;
    // QENB takes a one-byte buffer; four bytes are refused with -1.
    EXPECT_EQ(-1, accelerometer.IOCTL(InputFourCC('Q', 'E', 'N', 'B'), &four, 4));
    float frequency = 50.0f;
    EXPECT_EQ(1, accelerometer.IOCTL(InputFourCC('S', 'M', 'P', 'L'), &frequency, 4));
    // SMPL takes a frequency as a float and keeps its interval: 1 / 50 = 0.02 seconds.
    EXPECT_DOUBLE_EQ(0.02, backend.GetAccelerometer()->GetUpdateInterval());
    EXPECT_EQ(-1, accelerometer.IOCTL(InputFourCC('S', 'M', 'P', 'L'), &frequency, 2));
    EXPECT_DOUBLE_EQ(0.02, backend.GetAccelerometer()->GetUpdateInterval()) << "a refused command changes nothing";
    // Sensors are pushed by the platform: the polling thread never asks them.
    EXPECT_EQ(0.0f, backend.GetAccelerometer()->GetPollFrequency());
    EXPECT_EQ(0.0f, backend.GetMotion()->GetPollFrequency());
    // An unknown command code gives the same -1 as a wrong buffer size.
    EXPECT_EQ(-1, accelerometer.IOCTL(InputFourCC('N', 'O', 'P', 'E'), nullptr, 0));

    backend.DeliverMotionSamples();
    // The accelerometer, then linear acceleration, attitude and gravity in that order.
    ASSERT_EQ(4u, gInput.events.size());
    EXPECT_EQ(0, std::memcmp(&gInput.events[0][20], "LCCA", 4));
    // 24 bytes up to the state plus three floats: 24 + 12 = 36. The y value is the second float,
    // at 28.
    EXPECT_EQ(36u, gInput.events[0].size());
    EXPECT_FLOAT_EQ(-1.0f, F32(gInput.events[0], 28));
    EXPECT_DOUBLE_EQ(9.0, F64(gInput.events[0], 12));
    EXPECT_EQ(0, std::memcmp(&gInput.events[1][20], "CCAL", 4));
    EXPECT_EQ(0, std::memcmp(&gInput.events[2][20], "DTTA", 4));
    // Attitude has four floats, so 24 + 16 = 40, and attitude[3] is at 24 + 12 = 36.
    EXPECT_EQ(40u, gInput.events[2].size());
    EXPECT_FLOAT_EQ(0.9f, F32(gInput.events[2], 36));
    EXPECT_EQ(0, std::memcmp(&gInput.events[3][20], " VRG", 4));

    EXPECT_EQ(1, accelerometer.IOCTL(InputFourCC('D', 'S', 'B', 'L'), nullptr, 0));
    backend.Shutdown();
    // Each sensor device removed its devices.
    EXPECT_EQ((std::vector<int> { 1, 2, 3, 4 }), gInput.removed);
}

TEST_F(NewInputBackendTest, ControllersComeAndGoWithThePlatformList)
{
    std::vector<zplatform::ControllerState>& controllers = zplatform::GetControllerSource();
    controllers.resize(1);
    // An empty vendor name is reported as "Unknown" in the product field.
    controllers[0].vendorName = "";
    NewInputBackend backend;
    backend.Initialize();
    ASSERT_EQ(1u, backend.GetControllerCount());
    // The capabilities are JSON inside a JSON string, hence the escaped quotes.
    EXPECT_EQ("{\"interface\":\"iOS\",\"type\":\"iOSGameController\",\"product\":\"Unknown\",\"manufacturer\":\"\",\"serial\":\"\",\"version\":\"\","
              "\"capabilities\":\"{\\\"controllerType\\\":1}\"}",
              gInput.descriptions[0]);
    controllers[0].buttons[12] = true;     // A
    controllers[0].buttons[0] = true;      // d-pad up
    controllers[0].buttons[4] = true;      // no button has number 4
    controllers[0].axes[2] = -0.5f;
    backend.OnControllerValueChanged(0);
    ASSERT_EQ(1u, gInput.events.size());
    const std::vector<std::uint8_t>& state = gInput.events[0];
    // 28 bytes up to the button values, 14 floats for the buttons up to 84 and four for the axes:
    // 28 + 56 + 16 = 100.
    ASSERT_EQ(100u, state.size());
    EXPECT_EQ(0, std::memcmp(&state[20], " CGI", 4));
    // Bits 12 and 0 are set. Number 4 was pressed in the source but is missing from the mask, and
    // its float stays 0.
    EXPECT_EQ((1u << 12) | 1u, U32(state, 24));
    EXPECT_FLOAT_EQ(1.0f, F32(state, 28 + 4 * 12));
    EXPECT_FLOAT_EQ(0.0f, F32(state, 28 + 4 * 4));
    // axes[2] is the third float after 84, so it is at 84 + 8.
    EXPECT_FLOAT_EQ(-0.5f, F32(state, 84 + 8));

    // Connected later: registered on the next update; disconnected: removed once.
    controllers.push_back(zplatform::ControllerState());
    controllers[1].vendorName = "Pad";
    backend.UpdateControllers();
    EXPECT_EQ(2u, backend.GetControllerCount());
    // The entry stays in the platform list and is merely marked as disconnected. The second update
    // therefore meets it again and must not remove the device twice.
    controllers[0].connected = false;
    backend.UpdateControllers();
    backend.UpdateControllers();
    EXPECT_EQ(1u, backend.GetControllerCount());
    // The first controller registered before anything else and so had id 1.
    EXPECT_EQ((std::vector<int> { 1 }), gInput.removed);
    backend.Shutdown();
}

TEST_F(NewInputBackendTest, TheInputStartUpCreatesTheBackendOnlyWhenThePlayerSettingsAskForIt)
{
    // The manager context is global; the present settings are kept so they can be put back at the
    // end.
    Object* const saved = GetManagerFromContext(ManagerContext::kPlayerSettings);
    PlayerSettings* settings = CreateObjectFromCode<PlayerSettings>();
    SetManagerInContext(ManagerContext::kPlayerSettings, settings);
    zplatform::PlatformView view(100, 100);
    for (bool enabled : { false, true })
    {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        // Both passes run within one SetUp, so the counts of the first must be cleared here.
        gInput = RecordedInput();
        settings->enableNativePlatformBackendsForNewInputSystem = enabled;
        ZolvaInitializeInput(true);
        zplatform::PlatformTouch* touch = zplatform::PlatformTouch::Create(&view, { 50, 50 }, 1.0);
        ZolvaProcessTouchEvent({ touch }, zplatform::PlatformTouchEvent());
        // When disabled, the same touch goes through the same entry point and queues no event.
        EXPECT_EQ(enabled ? 1u : 0u, gInput.events.size());
        ZolvaShutdownInput();
        // A stop is counted only in the enabled pass, since no backend exists to be stopped in the
        // other.
        EXPECT_EQ(enabled ? 1 : 0, gInput.stops);
        touch->Release();
    }
    // Put back before the test's settings are destroyed, so the context never points to a dead
    // object.
    SetManagerInContext(ManagerContext::kPlayerSettings, saved);
    DestroySingleObject(settings);
}
