/*
 * Keeps the table of shell callbacks the platform layer calls through, starting with a built-in
 * default set. The default readers copy the platform's motion and controller sources into the
 * sensor records and the input manager. The other defaults only raise a counter, which callers can
 * inspect.
 */
#include "PlatformDependent/iPhonePlayer/ShellServices.h"

#include "Platform/Motion/MotionSources.h"
#include "PlatformDependent/iPhonePlayer/SensorValues.h"
#include "Runtime/Input/InputManager.h"

namespace
{
    ShellRequestCounts gCounts;

    // The legacy input path: sensor values as the platform's sources hold them.
    void ReadMotionSensors()
    {
        const zplatform::MotionState& motion = zplatform::GetMotionSource();
        // Each group is written only if its sensor is available; otherwise the earlier record
        // stays as it was.
        if (motion.gyroscopeAvailable)
            ZolvaSetRotationRate(motion.rotationRate.x, motion.rotationRate.y, motion.rotationRate.z);
        if (motion.deviceMotionAvailable)
        {
            ZolvaSetRotationRateUnbiased(motion.rotationRateUnbiased.x, motion.rotationRateUnbiased.y, motion.rotationRateUnbiased.z);
            ZolvaSetGravity(motion.gravity.x, motion.gravity.y, motion.gravity.z);
            ZolvaSetUserAcceleration(motion.userAcceleration.x, motion.userAcceleration.y, motion.userAcceleration.z);
            ZolvaSetAttitude(motion.attitude[0], motion.attitude[1], motion.attitude[2], motion.attitude[3]);
        }
        // Queues a sample on each call, even if the source has not changed; an unchanged timestamp
        // then gives a delta of 0.
        if (motion.accelerometerAvailable)
            ZolvaAddAccelerationEvent(motion.acceleration.x, motion.acceleration.y, motion.acceleration.z, motion.accelerationTimestamp);
    }

    // Controller j (1-based among the connected ones) writes joystick row j and its buttons.
    void ReadGameControllers()
    {
        int row = 0;
        for (const zplatform::ControllerState& controller : zplatform::GetControllerSource())
        {
            if (!controller.connected)
                continue;
            // Only connected controllers use up a row, so with the first one disconnected the
            // second gets row 1. Rows end at 16; further controllers are ignored.
            if (++row > 16)
                break;
            for (int axis = 0; axis < 8; ++axis)
                ZolvaSetJoystickAxis(row, axis, controller.axes[axis]);
            for (int button = 0; button < 20; ++button)
            {
                ZolvaSetKeyState(JoystickButtonToKey(row, button), controller.buttons[button]);
                ZolvaSetKeyState(JoystickButtonToKey(0, button), controller.buttons[button]);
            }
        }
    }

    void StartMotionSensors() { ++gCounts.startMotionSensors; }
    void Quit() { ++gCounts.quit; }
    void DestroyDisplayLink() { ++gCounts.destroyDisplayLink; }
    void ReleaseDisplays() { ++gCounts.releaseDisplays; }

    // Filled by position, so the order must match the fields of ShellServices.
    const ShellServices kDefaults = {&ReadMotionSensors, &ReadGameControllers, &StartMotionSensors, &Quit, &DestroyDisplayLink, &ReleaseDisplays};
    // Never null, which lets GetShellServices dereference it unchecked.
    const ShellServices* gInstalledShellServices = &kDefaults;
}

const ShellServices& GetShellServices()
{
    return *gInstalledShellServices;
}

void SetShellServices(const ShellServices* services)
{
    // The pointer is kept, not a copy, so the caller's table must stay alive until another is
    // installed.
    gInstalledShellServices = services != nullptr ? services : &kDefaults;
}

// The reference is writable, and nothing here resets the counts, so a caller wanting a fresh start
// must zero them.
ShellRequestCounts& GetDefaultShellRequestCounts()
{
    return gCounts;
}
