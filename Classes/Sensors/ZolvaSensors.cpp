/*
 * Carries device motion and game controller state from the platform sources into the engine's
 * input. StartMotionSensors decides which motion sources are active, and each motion update reads
 * those, turns the values into the current content orientation and passes them on. Controllers
 * need no start: the first call that concerns them looks up key codes and framework availability,
 * and each update then reports every connected pad as numbered keys and axes. All state lives in
 * gSensors, and the resets put parts of it back to their defaults.
 */
#include "Classes/Sensors/ZolvaSensors.h"

#include "Classes/ShellAssert.h"
#include "Classes/UI/ZolvaView.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "PlatformDependent/iPhonePlayer/SensorValues.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
    const float kSqrtHalf = 0.70710677f;
    const SensorQuaternion kIdentity = {0, 0, 0, 1};
    const SensorQuaternion kHalfTurnZ = {0, 0, 1, 0};
    // A quaternion and its negation are the same rotation, so (0, 0, s, -s) is a turn of -90
    // degrees about z, and the constant below it is one of +90.
    const SensorQuaternion kTurnLandscapeLeft = {0, 0, kSqrtHalf, -kSqrtHalf};
    const SensorQuaternion kTurnLandscapeRight = {0, 0, -kSqrtHalf, -kSqrtHalf};

    // The default values mean that there is no manager and nothing runs, which is the state
    // StopMotionSensors returns to.
    struct MotionManager
    {
        bool exists = false;
        bool accelerometerActive = false;
        float accelerometerInterval = 0.0f;
        bool gyroActive = false;
        bool deviceMotionActive = false;
    };

    // One button number across all controllers. The key code is looked up once, while pressed is
    // rebuilt in each update.
    struct AggregatedButton
    {
        int keyCode = 0;
        bool pressed = false;
    };

    struct SensorModule
    {
        MotionManager manager;
        bool gyroscopeEnabled = false;
        float gyroscopeInterval = 0.0f;
        bool controllersInitialized = false;
        // The framework's availability as found by InitGameControllers; while it is false,
        // ControllerList stays empty.
        bool controllerClass = false;
        AggregatedButton buttons[kAggregatedButtonCount];
        // Pause presses that arrived since the last update, for the first four positions only.
        bool pauseFlags[4] = {};
        SensorQuaternion previousAttitude = kIdentity;
        double previousTime = 0.0;
        int (*orientationSource)() = nullptr;
        double (*clock)() = nullptr;
    };

    SensorModule gSensors;

    double SecondsSinceReferenceDate()
    {
        // The platform's reference date is 2001-01-01 UTC.
        const double unixSeconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        // There are 11323 days, or 978307200 seconds, between the Unix epoch and the reference
        // date.
        return unixSeconds - 978307200.0;
    }

    // Asked anew on each use, so a rotation of the content takes effect at the next update without
    // a restart.
    int CurrentOrientation()
    {
        return gSensors.orientationSource != nullptr ? gSensors.orientationSource() : ZolvaGetContentOrientation();
    }

    zplatform::Vector3f Reoriented(zplatform::Vector3f v)
    {
        ReorientVector(CurrentOrientation(), v.x, v.y);
        return v;
    }

    // A position is an index among the connected controllers, so when one disconnects, those after
    // it move down a joystick number. The pointers lead into the source itself, so callers build
    // the list again each time instead of keeping it.
    std::vector<zplatform::ControllerState*> ControllerList()
    {
        std::vector<zplatform::ControllerState*> list;
        if (!gSensors.controllerClass)
            return list;
        for (zplatform::ControllerState& controller : zplatform::GetControllerSource())
            if (controller.connected)
                list.push_back(&controller);
        return list;
    }

    void InitGameControllers()
    {
        if (gSensors.controllersInitialized)
            return;
        // From here on availability and key codes stay as found, until ResetGameControllerState
        // clears this flag.
        gSensors.controllersInitialized = true;
        gSensors.controllerClass = zplatform::GameControllerFrameworkAvailable();
        for (int n = 0; n < kAggregatedButtonCount; ++n)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "joystick button %d", n);
            gSensors.buttons[n] = AggregatedButton{ZolvaKeyCodeForName(name), false};
        }
    }

    void ReportAggregatedJoystickButton(int joystick, int button, bool pressed)
    {
        // The assertion covers the upper bound only; the test after it also turns away negative
        // numbers before button is used as an index.
        SHELL_ASSERT("ReportAggregatedJoystickButton", button < kAggregatedButtonCount, "buttonNum < BTN_COUNT");
        if (button < 0 || button >= kAggregatedButtonCount)
            return;
        char name[48];
        std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
        ZolvaSetKeyState(ZolvaKeyCodeForName(name), pressed ? 1 : 0);
        // The numbered key is set at once, but the aggregated one is only collected here.
        // Combining with "or" keeps one pad's idle button from cancelling another pad's press;
        // UpdateGameControllers sends the outcome after the last pad.
        gSensors.buttons[button].pressed = gSensors.buttons[button].pressed || pressed;
    }

    void ReportJoystickButton(int position, int button, const zplatform::ControllerElement& element)
    {
        // Positions count from 0 and joystick numbers from 1. The button number doubles as the
        // axis number for the analog value.
        ReportAggregatedJoystickButton(position + 1, button, element.pressed);
        ZolvaSetJoystickAxis(position + 1, button, element.value);
    }

    void ReportJoystickVector(int position, int a, int b, int c, const zplatform::Vector3f& v)
    {
        ZolvaSetJoystickAxis(position + 1, a, v.x);
        ZolvaSetJoystickAxis(position + 1, b, v.y);
        ZolvaSetJoystickAxis(position + 1, c, v.z);
    }

    // The shared pause handler: toggles the flag of the pressing controller's position.
    void OnControllerPaused(zplatform::ControllerState& pressed)
    {
        // The controller is recognised by its address in the current list, so a press from a
        // disconnected pad, or from one past the fourth position, changes nothing.
        const std::vector<zplatform::ControllerState*> list = ControllerList();
        for (size_t p = 0; p < list.size() && p < 4; ++p)
            if (list[p] == &pressed)
                gSensors.pauseFlags[p] = !gSensors.pauseFlags[p];
    }

    // Rotation rate and attitude of a profile that only measures gravity: the attitude turns
    // gravity onto -z; the rate is the change since the last derivation over the elapsed time.
    void DeriveControllerMotion(const zplatform::ControllerMotion& motion, zplatform::Vector3f& rate, SensorQuaternion& attitude)
    {
        const double now = gSensors.clock != nullptr ? gSensors.clock() : SecondsSinceReferenceDate();
        const SensorQuaternion q = FromToRotation(motion.gravity, zplatform::Vector3f{0, 0, -1});
        SensorQuaternion p = gSensors.previousAttitude;
        const float len2 = p.x * p.x + p.y * p.y + p.z * p.z + p.w * p.w;
        // Half of inverting p: the inverse is the conjugate over the squared length. The sign
        // changes of the conjugate are written into the products below.
        if (len2 > 0.0f)
        {
            p.x /= len2;
            p.y /= len2;
            p.z /= len2;
            p.w /= len2;
        }
        // The product inverse(p) * q, which is the turn that leads from the previous attitude to
        // the new one. Where the two are equal it is the identity, and all three angles come out
        // as 0.
        const float dx = q.x * p.w - q.w * p.x - q.z * p.y + q.y * p.z;
        const float dy = q.y * p.w - q.w * p.y - q.x * p.z + q.z * p.x;
        const float dz = q.z * p.w - q.w * p.z - q.y * p.x + q.x * p.y;
        const float dw = q.w * p.w + q.x * p.x + q.y * p.y + q.z * p.z;
        // Splits the turn into three angles. For -0.1 radians about x, dx is -sin(0.05) and dw is
        // cos(0.05), so b is -0.1 while a and c are 0.
        const float a = std::atan2(2.0f * (dw * dy + dx * dz), 1.0f - 2.0f * (dx * dx + dy * dy));
        // Rounding can push the product just past 1, where asin would return NaN.
        const float sinB = std::fmax(-1.0f, std::fmin(1.0f, 2.0f * (dw * dx - dy * dz)));
        const float b = std::asin(sinB);
        const float c = std::atan2(2.0f * (dx * dy + dw * dz), 1.0f - 2.0f * (dx * dx + dz * dz));
        // The rate is the change over the elapsed time; a clock that stood still or stepped back
        // gives no usable rate, so it reads as at rest.
        const double elapsed = now - gSensors.previousTime;
        const float k = elapsed > 0.0 ? (float)(1.0 / elapsed) : 0.0f;
        rate = zplatform::Vector3f{a * k, b * k, c * k};
        attitude = q;
        // Stored even when no time had passed, so the next rate is measured from this sample.
        gSensors.previousAttitude = q;
        gSensors.previousTime = now;
    }

    void ReportControllerMotion(int position, const zplatform::ControllerMotion& motion)
    {
        zplatform::Vector3f rate = motion.rotationRate;
        SensorQuaternion attitude = {motion.attitude[0], motion.attitude[1], motion.attitude[2], motion.attitude[3]};
        // Only a profile that answers the query, and answers no, gets derived values; otherwise
        // the given rate and attitude go out as they are.
        if (motion.answersAttitudeQuery && !motion.hasAttitudeAndRotationRate)
            DeriveControllerMotion(motion, rate, attitude);
        ReportJoystickVector(position, 15, 16, 17, motion.gravity);
        ReportJoystickVector(position, 18, 19, 20, motion.userAcceleration);
        ReportJoystickVector(position, 21, 22, 23, rate);
        const int j = position + 1;
        ZolvaSetJoystickAxis(j, 24, attitude.x);
        ZolvaSetJoystickAxis(j, 25, attitude.y);
        ZolvaSetJoystickAxis(j, 26, attitude.z);
        ZolvaSetJoystickAxis(j, 27, attitude.w);
    }
}

void ReorientVector(int orientation, float& x, float& y)
{
    // Both inputs are copied first, because in the quarter turns each result needs the other's old
    // value. Orientation 4, for example, turns (1, 0) into (0, -1).
    const float ox = x, oy = y;
    switch (orientation)
    {
        case 2: x = -ox; y = -oy; break;
        case 3: x = -oy; y = ox; break;
        case 4: x = oy; y = -ox; break;
        default: break;
    }
}

SensorQuaternion ReorientAttitude(int orientation, SensorQuaternion q)
{
    SensorQuaternion r;
    switch (orientation)
    {
        case 2: r = kHalfTurnZ; break;
        case 3: r = kTurnLandscapeLeft; break;
        case 4: r = kTurnLandscapeRight; break;
        default: return q;
    }
    // The Hamilton product q * r with the turn on the right; swapping the factors would change the
    // result.
    return SensorQuaternion{
        q.w * r.x + q.x * r.w + q.y * r.z - q.z * r.y,
        q.w * r.y + q.y * r.w + q.z * r.x - q.x * r.z,
        q.w * r.z + q.z * r.w + q.x * r.y - q.y * r.x,
        q.w * r.w - q.x * r.x - q.y * r.y - q.z * r.z};
}

SensorQuaternion FromToRotation(const zplatform::Vector3f& from, const zplatform::Vector3f& to)
{
    const float kEpsilon = 1.1920929e-7f;
    const float lu = std::sqrt(from.x * from.x + from.y * from.y + from.z * from.z);
    const float lv = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    // A vector of almost no length has no direction to turn from or to, and dividing by its length
    // would give unusable numbers.
    if (lu < kEpsilon || lv < kEpsilon)
        return kIdentity;
    const zplatform::Vector3f u{from.x / lu, from.y / lu, from.z / lu};
    const zplatform::Vector3f v{to.x / lv, to.y / lv, to.z / lv};
    const float dot = u.x * v.x + u.y * v.y + u.z * v.z;
    if (dot >= 0.999999f)
        return kIdentity;
    // For opposite directions the cross product vanishes and s below nears 0, so no axis can be
    // worked out and a fixed turn is returned.
    if (dot < -0.999999f)
        return kHalfTurnZ;
    // This is twice the cosine of half the angle, so s / 2 is w directly, and dividing the cross
    // product by s leaves the axis times the sine of half the angle. For a quarter turn the dot
    // product is 0, s is 1.41421 and w is 0.70711.
    const float s = std::sqrt(2.0f * (1.0f + dot));
    SensorQuaternion q = {(u.y * v.z - u.z * v.y) / s, (u.z * v.x - u.x * v.z) / s, (u.x * v.y - u.y * v.x) / s, s / 2.0f};
    // Scaling to unit length again removes what rounding has added.
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q.x /= len;
    q.y /= len;
    q.z /= len;
    q.w /= len;
    return q;
}

void StartMotionSensors()
{
    // Read before the flag is set, because the accelerometer is considered only by the start that
    // creates the manager. The gyroscope and device motion are looked at on every start, so
    // calling this again after enabling the feature switches them on.
    const bool existed = gSensors.manager.exists;
    gSensors.manager.exists = true;
    const zplatform::MotionState& source = zplatform::GetMotionSource();
    if (gSensors.gyroscopeEnabled)
    {
        if (source.gyroscopeAvailable)
            gSensors.manager.gyroActive = true;
        if (source.deviceMotionAvailable)
            gSensors.manager.deviceMotionActive = true;
    }
    if (!existed && source.accelerometerAvailable)
    {
        const int frequency = ZolvaGetAccelerometerFrequency();
        // A frequency below 1 means no accelerometer, and the test also keeps zero out of the
        // division. A frequency of 30 gives an interval of 1/30 second.
        if (frequency >= 1)
        {
            gSensors.manager.accelerometerInterval = 1.0f / (float)frequency;
            gSensors.manager.accelerometerActive = true;
        }
    }
}

void StopMotionSensors()
{
    // Drops all activity and the interval together, while the gyroscope setting stays, so the next
    // start applies it again.
    gSensors.manager = MotionManager();
}

bool IsGyroAvailable()
{
    return gSensors.manager.exists && zplatform::GetMotionSource().gyroscopeAvailable;
}

bool IsHeadingAvailable()
{
    // No compass on this platform.
    return false;
}

void UpdateAccelerometer()
{
    if (!gSensors.manager.exists || !gSensors.manager.accelerometerActive)
        return;
    const zplatform::MotionState& source = zplatform::GetMotionSource();
    const zplatform::Vector3f a = Reoriented(source.acceleration);
    // Each call adds one event, stamped with the sample's own time and not the time of the call.
    ZolvaAddAccelerationEvent(a.x, a.y, a.z, source.accelerationTimestamp);
}

void UpdateGyroAndDeviceMotion()
{
    const zplatform::MotionState& source = zplatform::GetMotionSource();
    // An inactive source does not end the update: zeros and the identity are written in its place,
    // so values from before a stop do not linger in the records.
    const bool gyro = gSensors.manager.exists && gSensors.manager.gyroActive;
    const bool deviceMotion = gSensors.manager.exists && gSensors.manager.deviceMotionActive;
    const zplatform::Vector3f zero;
    // Only this rate depends on the gyroscope flag; the other four values depend on device motion.
    const zplatform::Vector3f raw = Reoriented(gyro ? source.rotationRateUnbiased : zero);
    const zplatform::Vector3f rate = Reoriented(deviceMotion ? source.rotationRate : zero);
    const zplatform::Vector3f user = Reoriented(deviceMotion ? source.userAcceleration : zero);
    const zplatform::Vector3f gravity = Reoriented(deviceMotion ? source.gravity : zero);
    const SensorQuaternion attitude = deviceMotion
        ? SensorQuaternion{source.attitude[0], source.attitude[1], source.attitude[2], source.attitude[3]}
        : kIdentity;
    ZolvaSetRotationRateUnbiased(raw.x, raw.y, raw.z);
    ZolvaSetRotationRate(rate.x, rate.y, rate.z);
    ZolvaSetUserAcceleration(user.x, user.y, user.z);
    ZolvaSetGravity(gravity.x, gravity.y, gravity.z);
    // The turn applies to the identity as well, so in orientation 2 the attitude reads (0, 0, 1,
    // 0) even with device motion off.
    const SensorQuaternion turned = ReorientAttitude(CurrentOrientation(), attitude);
    ZolvaSetAttitude(turned.x, turned.y, turned.z, turned.w);
}

void UpdateMotionSensors()
{
    UpdateGyroAndDeviceMotion();
    UpdateAccelerometer();
}

void UpdateGameControllers()
{
    InitGameControllers();
    const std::vector<zplatform::ControllerState*> list = ControllerList();
    // Cleared before any pad reports, and even when the list is empty, so a button held by a pad
    // that has gone away is released at the end of this update.
    for (AggregatedButton& button : gSensors.buttons)
        button.pressed = false;

    // Indexed by element id, so the numbers must stay in the order of that enumeration.
    static const int kButtonNumbers[zplatform::kControllerElementCount] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (size_t p = 0; p < list.size(); ++p)
    {
        zplatform::ControllerState& controller = *list[p];
        const int position = (int)p;
        const int j = position + 1;
        // A pad receives its handler at the first update that sees it, and one that already has a
        // handler keeps it.
        if (!controller.pausedHandler)
            controller.pausedHandler = &OnControllerPaused;
        const bool extended = controller.profile == zplatform::kProfileExtended;
        if (extended)
        {
            ZolvaSetJoystickAxis(j, 0, controller.leftThumbstick[0]);
            // The vertical axis is negated: a thumbstick y of 0.5 is reported as -0.5.
            ZolvaSetJoystickAxis(j, 1, -controller.leftThumbstick[1]);
            ZolvaSetJoystickAxis(j, 2, controller.rightThumbstick[0]);
            ZolvaSetJoystickAxis(j, 3, -controller.rightThumbstick[1]);
        }
        else if (controller.profile == zplatform::kProfileBasic)
        {
            ZolvaSetJoystickAxis(j, 0, controller.dpad[0]);
            ZolvaSetJoystickAxis(j, 1, -controller.dpad[1]);
        }
        if (controller.profile != zplatform::kProfileNone)
        {
            for (int e = 0; e < zplatform::kControllerElementCount; ++e)
            {
                // Skipped entirely rather than reported as released, so a basic pad never writes
                // to buttons or axes 10 and 11.
                if (!extended && (e == zplatform::kLeftTrigger || e == zplatform::kRightTrigger))
                    continue;
                ReportJoystickButton(position, kButtonNumbers[e], controller.elements[e]);
            }
        }
        if (controller.hasMotion)
            ReportControllerMotion(position, controller.motion);
        // The position is tested first because there are only four flags; later pads still report
        // button 0, as released.
        const bool paused = position < 4 && gSensors.pauseFlags[position];
        ReportAggregatedJoystickButton(j, 0, paused);
        // Cleared once reported, so a pause press lasts for a single update.
        if (position < 4)
            gSensors.pauseFlags[position] = false;
    }

    // Has to follow the loop over the pads, since only then is it known whether any of them holds
    // a button.
    for (const AggregatedButton& button : gSensors.buttons)
        ZolvaSetKeyState(button.keyCode, button.pressed ? 1 : 0);
}

int GetGameControllerCount()
{
    // Needed here too: before the first update, the availability flag is still false and the count
    // would be 0.
    InitGameControllers();
    return (int)ControllerList().size();
}

void GetGameControllerName(int index, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return;
    InitGameControllers();
    const std::vector<zplatform::ControllerState*> list = ControllerList();
    if (index < 0 || index >= (int)list.size())
    {
        std::snprintf(buffer, (size_t)size, "unknown");
        return;
    }
    const zplatform::ControllerState& controller = *list[index];
    // Everything that is not extended reads as basic, including a controller with no profile.
    const char* kind = controller.profile == zplatform::kProfileExtended ? "extended" : "basic";
    // The vendor name is tested first, so it outweighs attachedToDevice.
    const char* link = controller.vendorName.find("Forwarded") != std::string::npos ? "unknown"
        : controller.attachedToDevice ? "wired" : "wireless";
    // The number printed is the one used in the key names, and a text too long for the buffer is
    // cut off but still terminated.
    std::snprintf(buffer, (size_t)size, "[%s,%s] joystick %d by %s", kind, link, index + 1, controller.vendorName.c_str());
}

void SetGyroscopeFeatureEnabled(bool enabled, float updateInterval)
{
    // Only stores the choice; a running manager is unaffected until the next StartMotionSensors.
    gSensors.gyroscopeEnabled = enabled;
    gSensors.gyroscopeInterval = updateInterval;
}

// Null goes back to the shell's content orientation.
void SetSensorOrientationSource(int (*source)()) { gSensors.orientationSource = source; }
void SetSensorClock(double (*clock)()) { gSensors.clock = clock; }
bool HasMotionManager() { return gSensors.manager.exists; }
bool IsAccelerometerActive() { return gSensors.manager.accelerometerActive; }
float GetAccelerometerUpdateInterval() { return gSensors.manager.accelerometerInterval; }

void ResetGameControllerState()
{
    // Makes the next controller call look up availability and key codes again.
    gSensors.controllersInitialized = false;
    gSensors.controllerClass = false;
    for (AggregatedButton& button : gSensors.buttons)
        button = AggregatedButton();
    for (bool& flag : gSensors.pauseFlags)
        flag = false;
    // The first rate derived after a reset is measured from the identity at time 0, so the whole
    // clock reading counts as elapsed time.
    gSensors.previousAttitude = kIdentity;
    gSensors.previousTime = 0.0;
}
