#pragma once

// Motion sensors, location and game controllers as settable sources: there is no hardware here,
// so the shell (or a test) sets what a device would report, and the engine reads it when it
// polls once per frame.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zplatform
{
    struct Vector3f { float x = 0, y = 0, z = 0; };

    struct MotionState
    {
        bool accelerometerAvailable = false;
        bool gyroscopeAvailable = false;
        bool deviceMotionAvailable = false;
        Vector3f acceleration;
        double accelerationTimestamp = 0.0;
        Vector3f rotationRate;
        Vector3f rotationRateUnbiased;
        Vector3f gravity;
        Vector3f userAcceleration;
        float attitude[4] = {0, 0, 0, 1};
    };

    struct LocationState
    {
        bool available = false;
        double timestamp = 0.0;
        float latitude = 0, longitude = 0, altitude = 0, horizontalAccuracy = 0, verticalAccuracy = 0;
    };

    // A pressable element of a controller: its analog value (0 to 1) and whether it counts as down.
    struct ControllerElement
    {
        float value = 0.0f;
        bool pressed = false;
    };

    enum ControllerElementId
    {
        kDpadUp, kDpadRight, kDpadDown, kDpadLeft,
        kLeftShoulder, kRightShoulder, kLeftTrigger, kRightTrigger,
        kButtonY, kButtonB, kButtonA, kButtonX,
        kControllerElementCount
    };

    enum ControllerProfile { kProfileNone = 0, kProfileBasic = 1, kProfileExtended = 2 };

    // The controller's motion profile. Profiles that cannot tell whether they measure attitude
    // and rotation rate leave answersAttitudeQuery false.
    struct ControllerMotion
    {
        bool answersAttitudeQuery = false;
        bool hasAttitudeAndRotationRate = true;
        Vector3f gravity;
        Vector3f userAcceleration;
        Vector3f rotationRate;
        float attitude[4] = {0, 0, 0, 1};
    };

    struct ControllerState
    {
        std::string vendorName;
        bool connected = true;
        float axes[8] = {};
        bool buttons[20] = {};
        // The gamepad profile as the platform's controller object describes it.
        int profile = kProfileExtended;
        bool attachedToDevice = false;
        float leftThumbstick[2] = {};
        float rightThumbstick[2] = {};
        float dpad[2] = {};
        ControllerElement elements[kControllerElementCount];
        bool hasMotion = false;
        ControllerMotion motion;
        // Called on the main thread when the controller's pause button is pressed.
        std::function<void(ControllerState&)> pausedHandler;
    };

    // Whether the platform's game controller framework can be loaded; off on this platform
    // unless a host or test provides controllers.
    bool& GameControllerFrameworkAvailable();
    // A press of the pause button of the connected controller at that index: its handler runs.
    void PressControllerPause(int index);

    MotionState& GetMotionSource();
    LocationState& GetLocationSource();
    // Connected and disconnected controllers, in connection order.
    std::vector<ControllerState>& GetControllerSource();
    void ResetMotionSources();

    // Device-orientation notifications: begin and end calls nest; notifications are generated
    // while more begins than ends were made. An end without a begin does nothing.
    void BeginGeneratingDeviceOrientationNotifications();
    void EndGeneratingDeviceOrientationNotifications();
    bool IsGeneratingDeviceOrientationNotifications();
}
