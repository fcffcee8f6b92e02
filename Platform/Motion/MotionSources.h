#pragma once

// Motion sensors, location and game controllers as settable sources: there is no hardware here,
// so the shell (or a test) sets what a device would report, and the engine reads it when it
// polls once per frame.

#include <cstdint>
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

    struct ControllerState
    {
        std::string vendorName;
        bool connected = true;
        float axes[8] = {};
        bool buttons[20] = {};
    };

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
