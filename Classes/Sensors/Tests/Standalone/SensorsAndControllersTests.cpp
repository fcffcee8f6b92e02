/*
 * Checks the safe-area query, the orientation math and the motion and controller updates against
 * platform state that the tests set by hand. The math tests run tables of cases through plain
 * functions. The SensorTest cases fill the motion or controller source, call an update and read
 * the result back as keys, axes or sensor records. One object layer serves the whole process,
 * while the fixture installs a new input manager, orientation source and clock for each case and
 * puts the old manager back afterwards.
 */
#include "Classes/Sensors/SafeAreaPlugin.h"
#include "Classes/Sensors/ZolvaSensors.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/SensorValues.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Input/InputManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    // The joystick table lives in the input manager, an engine object: this process brings up the
    // object layer once.
    class SensorObjectLayer : public testing::Environment
    {
    public:
        void SetUp() override
        {
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
            ObjectLayerInitializeGraphics();
        }
    };
    // Registered during static initialisation, so googletest runs its SetUp before the first test.
    // The framework takes ownership of the object, which is why nothing here deletes it.
    testing::Environment* const gSensorObjectLayer = testing::AddGlobalTestEnvironment(new SensorObjectLayer);

    // The module takes plain function pointers for orientation and time, which carry no context,
    // so the values that tests steer sit in namespace-scope variables.
    int gTestOrientation = 1;
    int TestOrientation() { return gTestOrientation; }
    double gTestNow = 0.0;
    double TestClock() { return gTestNow; }

    // Gives every sensor test its own input manager and a module with nothing started, the
    // gyroscope feature off, orientation 1 and a clock that moves only when the test sets
    // gTestNow.
    class SensorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Kept so that TearDown can put the context back as it was.
            m_PreviousInput = GetManagerPtrFromContext(ManagerContext::kInputManager);
            m_Input = CreateObjectFromCode<InputManager>();
            SetManagerInContext(ManagerContext::kInputManager, m_Input);
            zplatform::ResetMotionSources();
            // Makes the next controller call read the framework's availability and the key codes
            // again, this time with the new input manager in place.
            ResetGameControllerState();
            StopMotionSensors();
            SetGyroscopeFeatureEnabled(false);
            gTestOrientation = 1;
            SetSensorOrientationSource(&TestOrientation);
            SetSensorClock(&TestClock);
            ZolvaClearAccelerationEvents();
        }
        void TearDown() override
        {
            StopMotionSensors();
            SetGyroscopeFeatureEnabled(false);
            ResetGameControllerState();
            zplatform::ResetMotionSources();
            // Null returns the module to the shell's content orientation and the system clock.
            SetSensorOrientationSource(nullptr);
            SetSensorClock(nullptr);
            // The old manager goes back before the test's own is destroyed, so the context never
            // points at a dead object.
            SetManagerInContext(ManagerContext::kInputManager, m_PreviousInput);
            DestroySingleObject(m_Input);
        }
        bool Key(const char* name) { return m_Input->GetKey(StringToKey(name)); }

        Object* m_PreviousInput = nullptr;
        InputManager* m_Input = nullptr;
    };

    // Also marks the controller framework as available. The module reads that mark once, on the
    // first controller call after a reset, so a test must add its first pad before it updates.
    zplatform::ControllerState& AddController(const char* vendor, int profile = zplatform::kProfileExtended)
    {
        zplatform::GameControllerFrameworkAvailable() = true;
        zplatform::ControllerState pad;
        pad.vendorName = vendor;
        pad.profile = profile;
        zplatform::GetControllerSource().push_back(pad);
        return zplatform::GetControllerSource().back();
    }
}

TEST(ShellSafeArea, TheRectangleIsInPixelsFromTheBottomEdge)
{
    struct Case
    {
        double w, h, top, left, bottom, right, scale;
        double x, y, width, height;
    };
    // The landscape row, traced: x is 44 * 2 = 88, y is 21 * 2 = 42, the width is (812 - 44 - 44)
    // * 2 = 1448 and the height is (375 - 0 - 21) * 2 = 708.
    const Case cases[] = {
        {375, 812, 44, 0, 34, 0, 3, 0, 102, 1125, 2202},     // notched portrait
        {320, 480, 0, 0, 0, 0, 2, 0, 0, 640, 960},           // no insets: the whole view
        {812, 375, 0, 44, 21, 44, 2, 88, 42, 1448, 708},     // landscape: both sides inset
    };
    for (const Case& c : cases)
    {
        uikit::View view(uikit::MakeRect(10, 20, c.w, c.h));  // the frame's origin plays no part
        view.SetContentScaleFactor(c.scale);
        view.SetSafeAreaInsets(uikit::EdgeInsets{c.top, c.left, c.bottom, c.right});
        const SafeAreaRectD r = SafeAreaRectOfView(view);
        EXPECT_DOUBLE_EQ(c.x, r.x);
        EXPECT_DOUBLE_EQ(c.y, r.y);
        EXPECT_DOUBLE_EQ(c.width, r.width);
        EXPECT_DOUBLE_EQ(c.height, r.height);
    }
}

TEST(ShellSafeArea, TheScaleIsTakenAsA32BitFloat)
{
    // The huge width magnifies the rounding: 2.1f lies about 9.5e-8 below 2.1, so the float and
    // double products differ by about 9.5 pixels, far more than the comparison tolerates.
    uikit::View view(uikit::MakeRect(0, 0, 1e8, 10));
    view.SetContentScaleFactor(2.1);  // 2.1 has no exact float: the float's value shows
    EXPECT_DOUBLE_EQ(1e8 * (double)2.1f, SafeAreaRectOfView(view).width);
}

TEST(ShellSafeArea, WithoutARenderingViewTheQueryAnswersZeros)
{
    // Starting from 7 shows that the query writes all four outputs even when there is no view,
    // instead of leaving them alone.
    float v[4] = {7, 7, 7, 7};
    GetSafeAreaRect(&v[0], &v[1], &v[2], &v[3]);
    for (float f : v)
        EXPECT_EQ(0.0f, f);
}

TEST(ShellSensorMath, VectorsTurnWithTheContentOrientation)
{
    struct Case { int o; float x, y; };
    // Orientation 3 maps (x, y) to (-y, x) and 4 maps it to (y, -x), the opposite quarter turn.
    // The values 0 and 7 check that anything outside 2 to 4 leaves the vector as it was.
    const Case cases[] = {{1, 0.5f, 0.2f}, {2, -0.5f, -0.2f}, {3, -0.2f, 0.5f}, {4, 0.2f, -0.5f}, {0, 0.5f, 0.2f}, {7, 0.5f, 0.2f}};
    for (const Case& c : cases)
    {
        float x = 0.5f, y = 0.2f;
        ReorientVector(c.o, x, y);
        EXPECT_FLOAT_EQ(c.x, x) << c.o;
        EXPECT_FLOAT_EQ(c.y, y) << c.o;
    }
}

TEST(ShellSensorMath, AttitudeIsMultipliedByTheOrientationsTurn)
{
    const SensorQuaternion identity = {0, 0, 0, 1};
    struct Case { int o; SensorQuaternion expected; };
    // Identity times a turn is the turn itself, so these rows are the module's own constants. A
    // quaternion and its negation describe the same rotation, but the comparison is made per
    // component, so the negative w of rows 3 and 4 counts.
    const Case cases[] = {
        {1, identity}, {2, {0, 0, 1, 0}}, {3, {0, 0, 0.70710677f, -0.70710677f}}, {4, {0, 0, -0.70710677f, -0.70710677f}}};
    for (const Case& c : cases)
    {
        const SensorQuaternion q = ReorientAttitude(c.o, identity);
        EXPECT_FLOAT_EQ(c.expected.x, q.x);
        EXPECT_FLOAT_EQ(c.expected.y, q.y);
        EXPECT_FLOAT_EQ(c.expected.z, q.z);
        EXPECT_FLOAT_EQ(c.expected.w, q.w);
    }
    // A quarter turn about x followed by the half turn about z, in Hamilton order.
    const float s = 0.70710677f;
    // With the turn (0, 0, 1, 0) the product reduces to (q.y, -q.x, q.w, -q.z), here (0, -s, s,
    // 0). Multiplying the other way round would give +s for y, so this case pins the order of the
    // factors.
    const SensorQuaternion q = ReorientAttitude(2, SensorQuaternion{s, 0, 0, s});
    EXPECT_NEAR(0.0f, q.x, 1e-6f);
    EXPECT_NEAR(-s, q.y, 1e-6f);
    EXPECT_NEAR(s, q.z, 1e-6f);
    EXPECT_NEAR(0.0f, q.w, 1e-6f);
}

TEST(ShellSensorMath, FromToRotationCases)
{
    using V = zplatform::Vector3f;
    struct Case { V from, to; SensorQuaternion expected; };
    const float s = 0.70710677f;
    // The last row, traced: the cross product of (0, 1, 0) and (0, 0, -1) is (-1, 0, 0) and the
    // dot product is 0, so the divisor is sqrt(2), x is -1 / sqrt(2) and w is sqrt(2) / 2.
    const Case cases[] = {
        {V{0, 0, -1}, V{0, 0, -1}, {0, 0, 0, 1}},      // same direction
        {V{0, 0, 0}, V{1, 0, 0}, {0, 0, 0, 1}},        // degenerate length
        {V{0, 0, 1}, V{0, 0, -1}, {0, 0, 1, 0}},       // opposite: half turn about z
        {V{1, 0, 0}, V{0, 2, 0}, {0, 0, s, s}},        // quarter turn about z, lengths ignored
        {V{0, 1, 0}, V{0, 0, -1}, {-s, 0, 0, s}},
    };
    for (const Case& c : cases)
    {
        const SensorQuaternion q = FromToRotation(c.from, c.to);
        EXPECT_NEAR(c.expected.x, q.x, 1e-6f);
        EXPECT_NEAR(c.expected.y, q.y, 1e-6f);
        EXPECT_NEAR(c.expected.z, q.z, 1e-6f);
        EXPECT_NEAR(c.expected.w, q.w, 1e-6f);
    }
}

TEST_F(SensorTest, LandscapeRightTurnsTheAccelerationSample)
{
    zplatform::MotionState& motion = zplatform::GetMotionSource();
    motion.accelerometerAvailable = true;
    motion.acceleration = zplatform::Vector3f{0.5f, 0.2f, -1.0f};
    motion.accelerationTimestamp = 3.0;
    gTestOrientation = 4;
    // The source has to be filled in first: the start that creates the manager checks whether an
    // accelerometer is available.
    StartMotionSensors();
    // The test sets no frequency of its own, so this expects the player settings to hold 60.
    EXPECT_FLOAT_EQ(1.0f / 60.0f, GetAccelerometerUpdateInterval());
    UpdateAccelerometer();
    float last[3];
    ZolvaGetLastAcceleration(last);
    // Orientation 4 turns (0.5, 0.2) into (0.2, -0.5) and leaves z alone.
    EXPECT_FLOAT_EQ(0.2f, last[0]);
    EXPECT_FLOAT_EQ(-0.5f, last[1]);
    EXPECT_FLOAT_EQ(-1.0f, last[2]);
}

TEST_F(SensorTest, AFrequencyOfZeroLeavesTheAccelerometerOff)
{
    PlayerSettingsView& settings = GetPlayerSettingsView();
    // The settings are not part of what the fixture resets, so the test has to restore the value
    // itself.
    const int saved = settings.accelerometerFrequency;
    settings.accelerometerFrequency = 0;
    zplatform::GetMotionSource().accelerometerAvailable = true;
    zplatform::GetMotionSource().acceleration = zplatform::Vector3f{1, 2, 3};
    StartMotionSensors();
    // The frequency is read only inside StartMotionSensors, so it can go back before the checks.
    settings.accelerometerFrequency = saved;
    EXPECT_TRUE(HasMotionManager());
    EXPECT_FALSE(IsAccelerometerActive());
    UpdateAccelerometer();
    // The source does hold a sample, so a count of zero shows that the update returned before
    // queuing it.
    EXPECT_EQ(0, ZolvaGetAccelerationEventCount());
}

TEST_F(SensorTest, OnlyAStartThatCreatesTheManagerStartsTheAccelerometer)
{
    PlayerSettingsView& settings = GetPlayerSettingsView();
    const int saved = settings.accelerometerFrequency;
    zplatform::GetMotionSource().accelerometerAvailable = true;
    // The first start creates the manager while the frequency rules the accelerometer out. That
    // decision holds until a stop, even though the setting becomes 30 in between.
    settings.accelerometerFrequency = 0;
    StartMotionSensors();
    settings.accelerometerFrequency = 30;
    StartMotionSensors();  // the manager exists: no second look at the accelerometer
    EXPECT_FALSE(IsAccelerometerActive());
    StopMotionSensors();
    EXPECT_FALSE(HasMotionManager());
    StartMotionSensors();  // a new manager after a stop starts it again
    settings.accelerometerFrequency = saved;
    EXPECT_TRUE(IsAccelerometerActive());
    EXPECT_FLOAT_EQ(1.0f / 30.0f, GetAccelerometerUpdateInterval());
}

TEST_F(SensorTest, GyroscopeValuesStayZeroAndIdentityWhileTheFeatureIsOff)
{
    zplatform::MotionState& motion = zplatform::GetMotionSource();
    // The hardware is present and has values to give, so only the feature switch can explain the
    // zeros below.
    motion.gyroscopeAvailable = motion.deviceMotionAvailable = true;
    motion.rotationRate = zplatform::Vector3f{1, 2, 3};
    motion.gravity = zplatform::Vector3f{0, -1, 0};
    motion.attitude[0] = 0.5f;
    motion.attitude[3] = 0.5f;
    StartMotionSensors();
    // Availability needs a manager and the hardware, not the feature switch.
    EXPECT_TRUE(IsGyroAvailable());
    UpdateGyroAndDeviceMotion();
    // A reference to the live records: the checks after the second update read the new values
    // through it.
    const SensorRecords& r = ZolvaGetSensorRecords();
    EXPECT_EQ(0.0f, r.rotationRate[0]);
    EXPECT_EQ(0.0f, r.gravity[1]);
    EXPECT_EQ(0.0f, r.attitude[0]);
    EXPECT_EQ(1.0f, r.attitude[3]);

    // With the feature on, device motion arrives turned into the content orientation.
    StopMotionSensors();
    // Has to come before the start, because StartMotionSensors is where the switch is read.
    SetGyroscopeFeatureEnabled(true, 0.02f);
    StartMotionSensors();
    // Set after the start on purpose: the orientation is looked up at each update, not kept from
    // the start.
    gTestOrientation = 3;
    UpdateGyroAndDeviceMotion();
    // Orientation 3 turns the rate (1, 2, 3) into (-2, 1, 3) and the gravity (0, -1, 0) into (1,
    // 0, 0).
    EXPECT_FLOAT_EQ(-2.0f, r.rotationRate[0]);
    EXPECT_FLOAT_EQ(1.0f, r.rotationRate[1]);
    EXPECT_FLOAT_EQ(3.0f, r.rotationRate[2]);
    EXPECT_FLOAT_EQ(1.0f, r.gravity[0]);
    EXPECT_FLOAT_EQ(0.0f, r.gravity[1]);
}

TEST_F(SensorTest, WithoutTheControllerFrameworkTheAggregatedKeysAreStillReleased)
{
    zplatform::ControllerState pad;  // present in the source, but the framework is absent
    pad.elements[zplatform::kButtonA].pressed = true;
    // Pushed by hand, because AddController would mark the framework as available.
    zplatform::GetControllerSource().push_back(pad);
    // Held down beforehand, so the test can tell a key that the update releases from one that was
    // never pressed.
    m_Input->SetKeyState(StringToKey("joystick button 14"), true);
    m_Input->EndFrame();
    UpdateGameControllers();
    EXPECT_EQ(0, GetGameControllerCount());
    EXPECT_FALSE(Key("joystick button 14"));
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(1, 14));
    char name[32];
    GetGameControllerName(0, name, sizeof(name));
    EXPECT_STREQ("unknown", name);
}

TEST_F(SensorTest, AButtonOnTheSecondControllerDrivesItsRowAndTheAggregatedKey)
{
    AddController("First");
    zplatform::ControllerState& second = AddController("Second");
    // The two fields travel separately: pressed drives the key, while the value 0.75 goes to the
    // axis with the same number as the button.
    second.elements[zplatform::kButtonA] = zplatform::ControllerElement{0.75f, true};
    second.leftThumbstick[1] = 0.5f;
    UpdateGameControllers();
    EXPECT_TRUE(Key("joystick 2 button 14"));
    EXPECT_TRUE(Key("joystick button 14"));
    // Being on the first pad, which is idle, this key stays up; the aggregated key needs just one
    // pad to hold the button.
    EXPECT_FALSE(Key("joystick 1 button 14"));
    EXPECT_FLOAT_EQ(0.75f, m_Input->GetJoystickAxis(2, 14));
    EXPECT_FLOAT_EQ(-0.5f, m_Input->GetJoystickAxis(2, 1));  // thumbstick y is inverted

    // The aggregated key follows the buttons afresh each frame.
    second.elements[zplatform::kButtonA] = zplatform::ControllerElement{};
    m_Input->EndFrame();
    UpdateGameControllers();
    EXPECT_FALSE(Key("joystick button 14"));
}

TEST_F(SensorTest, ButtonNumbersFollowTheElementTableAndBasicPadsHaveNoTriggers)
{
    struct Case { zplatform::ControllerElementId element; int button; };
    const Case cases[] = {{zplatform::kDpadUp, 4}, {zplatform::kDpadRight, 5}, {zplatform::kDpadDown, 6}, {zplatform::kDpadLeft, 7},
                          {zplatform::kLeftShoulder, 8}, {zplatform::kRightShoulder, 9}, {zplatform::kLeftTrigger, 10},
                          {zplatform::kRightTrigger, 11}, {zplatform::kButtonY, 12}, {zplatform::kButtonB, 13},
                          {zplatform::kButtonA, 14}, {zplatform::kButtonX, 15}};
    zplatform::ControllerState& extended = AddController("Ext");
    // Each element gets a value of its own, from 0.29 for button 4 to 0.40 for button 15, so two
    // swapped numbers in the table would show up on the axes.
    for (const Case& c : cases)
        extended.elements[c.element] = zplatform::ControllerElement{0.25f + c.button / 100.0f, true};
    UpdateGameControllers();
    char key[40];
    for (const Case& c : cases)
    {
        std::snprintf(key, sizeof(key), "joystick 1 button %d", c.button);
        EXPECT_TRUE(Key(key)) << key;
        EXPECT_FLOAT_EQ(0.25f + c.button / 100.0f, m_Input->GetJoystickAxis(1, c.button)) << key;
    }

    ResetGameControllerState();
    // The basic pad must become joystick 1, so the extended one has to leave the source first.
    zplatform::ResetMotionSources();
    // An update skips the triggers of a basic pad and sends nothing for them, so keys 10 and 11
    // would still read as held from the first half.
    m_Input->ResetInputState();
    zplatform::ControllerState& basic = AddController("Basic", zplatform::kProfileBasic);
    // The triggers are pressed in the source as well, so only the profile can keep them from being
    // reported.
    for (const Case& c : cases)
        basic.elements[c.element] = zplatform::ControllerElement{1.0f, true};
    basic.dpad[0] = 0.5f;
    basic.dpad[1] = 1.0f;
    UpdateGameControllers();
    EXPECT_TRUE(Key("joystick 1 button 14"));
    EXPECT_FALSE(Key("joystick 1 button 10"));
    EXPECT_FALSE(Key("joystick 1 button 11"));
    // A basic pad's directional pad feeds axes 0 and 1, with y negated just like a thumbstick's.
    EXPECT_FLOAT_EQ(0.5f, m_Input->GetJoystickAxis(1, 0));
    EXPECT_FLOAT_EQ(-1.0f, m_Input->GetJoystickAxis(1, 1));
}

TEST_F(SensorTest, PausePressesToggleAFlagThatLastsOneUpdate)
{
    AddController("Pad");
    UpdateGameControllers();  // gives the controller the shared pause handler
    // Flips the flag of position 0. The next update reports it as button 0 and then clears it,
    // which is why the key is up again one update later.
    zplatform::PressControllerPause(0);
    UpdateGameControllers();
    EXPECT_TRUE(Key("joystick 1 button 0"));
    EXPECT_TRUE(Key("joystick button 0"));
    m_Input->EndFrame();
    UpdateGameControllers();
    EXPECT_FALSE(Key("joystick 1 button 0"));

    // Two presses between frames cancel out.
    zplatform::PressControllerPause(0);
    zplatform::PressControllerPause(0);
    m_Input->EndFrame();
    UpdateGameControllers();
    EXPECT_FALSE(Key("joystick 1 button 0"));
}

TEST_F(SensorTest, ControllerMotionGoesToAxes15To27)
{
    zplatform::ControllerState& pad = AddController("Motion");
    pad.hasMotion = true;
    pad.motion.answersAttitudeQuery = true;
    // With attitude and rate at hand the values pass through as given, and nothing is derived from
    // gravity.
    pad.motion.hasAttitudeAndRotationRate = true;
    pad.motion.gravity = zplatform::Vector3f{0.1f, 0.2f, 0.3f};
    pad.motion.userAcceleration = zplatform::Vector3f{1, 2, 3};
    pad.motion.rotationRate = zplatform::Vector3f{4, 5, 6};
    const float attitude[4] = {0.1f, 0.2f, 0.3f, 0.9f};
    std::memcpy(pad.motion.attitude, attitude, sizeof(attitude));
    gTestOrientation = 2;  // controller motion is never reoriented
    UpdateGameControllers();
    // In axis order: gravity on 15 to 17, user acceleration on 18 to 20, rotation rate on 21 to 23
    // and the attitude's x, y, z, w on 24 to 27.
    const float expected[13] = {0.1f, 0.2f, 0.3f, 1, 2, 3, 4, 5, 6, 0.1f, 0.2f, 0.3f, 0.9f};
    for (int axis = 15; axis <= 27; ++axis)
        EXPECT_FLOAT_EQ(expected[axis - 15], m_Input->GetJoystickAxis(1, axis)) << axis;
}

TEST_F(SensorTest, ControllerMotionWithoutAttitudeIsDerivedFromGravity)
{
    zplatform::ControllerState& pad = AddController("Gravity only");
    pad.hasMotion = true;
    pad.motion.answersAttitudeQuery = true;
    // Answering the attitude query with no is what sends the update into the derivation.
    pad.motion.hasAttitudeAndRotationRate = false;
    pad.motion.gravity = zplatform::Vector3f{0, 0, -1};
    gTestNow = 100.0;
    UpdateGameControllers();
    // At rest with gravity straight down: identity attitude, no rotation.
    for (int axis = 21; axis <= 26; ++axis)
        EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(1, axis)) << axis;
    EXPECT_EQ(1.0f, m_Input->GetJoystickAxis(1, 27));

    // The same instant again: no time passed, so no rate (and never NaN).
    pad.motion.gravity = zplatform::Vector3f{0, 1, 0};
    // Gravity has swung a quarter turn since the last update, but the elapsed time is 0, so the
    // angles are multiplied by 0 instead of being divided by it.
    UpdateGameControllers();
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(1, 21));
    EXPECT_FALSE(std::isnan(m_Input->GetJoystickAxis(1, 22)));

    // A tilt of 0.1 radians about x in half a second: a rate of 0.2 on the second angle.
    pad.motion.gravity = zplatform::Vector3f{0, 0, -1};
    // Needed because each update stores its attitude for the next one: without this call, the tilt
    // below would be measured from the quarter turn.
    UpdateGameControllers();  // back at rest, same instant
    pad.motion.gravity = zplatform::Vector3f{0, std::sin(0.1f), -std::cos(0.1f)};
    gTestNow = 100.5;
    UpdateGameControllers();
    EXPECT_NEAR(0.0f, m_Input->GetJoystickAxis(1, 21), 1e-4f);
    // Bringing the tilted gravity back onto -z takes a turn of -0.1 radians about x. Over 0.5
    // seconds that is a rate of -0.2, and the attitude's x is the sine of half the angle,
    // -sin(0.05).
    EXPECT_NEAR(-0.2f, m_Input->GetJoystickAxis(1, 22), 1e-4f);
    EXPECT_NEAR(0.0f, m_Input->GetJoystickAxis(1, 23), 1e-4f);
    EXPECT_NEAR(-std::sin(0.05f), m_Input->GetJoystickAxis(1, 24), 1e-5f);
}

TEST_F(SensorTest, ControllerNamesTellProfileConnectionAndVendor)
{
    AddController("Acme").attachedToDevice = true;
    AddController("Bolt", zplatform::kProfileBasic);
    AddController("Forwarded Pad");
    struct Case { int index; const char* name; };
    // A vendor name containing "Forwarded" makes the connection unknown. Index 3 is one past the
    // last pad and -1 lies below the first, so both fall back to the plain name.
    const Case cases[] = {{0, "[extended,wired] joystick 1 by Acme"}, {1, "[basic,wireless] joystick 2 by Bolt"},
                          {2, "[extended,unknown] joystick 3 by Forwarded Pad"}, {3, "unknown"}, {-1, "unknown"}};
    EXPECT_EQ(3, GetGameControllerCount());
    for (const Case& c : cases)
    {
        char name[64];
        GetGameControllerName(c.index, name, sizeof(name));
        EXPECT_STREQ(c.name, name);
    }
    // Eight bytes hold seven characters and the terminator.
    char small[8];
    GetGameControllerName(0, small, sizeof(small));
    EXPECT_STREQ("[extend", small);
}
