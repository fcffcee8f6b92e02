/*
 * Holds one process-wide motion, location and controller record and hands out references to them,
 * so a writer and a polling reader share the same objects with no copy or lock between them. Pause
 * presses run through the controller list to a stored handler, and a reset puts everything back to
 * its defaults.
 */
#include "Platform/Motion/MotionSources.h"

namespace zplatform
{
    namespace
    {
        MotionState gMotion;
        LocationState gLocation;
        std::vector<ControllerState> gControllers;
        int gOrientationNotificationDepth = 0;
        bool gControllerFramework = false;
    }

    bool& GameControllerFrameworkAvailable() { return gControllerFramework; }

    void PressControllerPause(int index)
    {
        int position = 0;
        for (ControllerState& controller : gControllers)
        {
            if (!controller.connected)
                continue;
            // The index counts connected controllers only: with the list off, on, on, index 1
            // reaches the third entry. An index past the last connected one, or a negative one,
            // does nothing.
            if (position++ != index)
                continue;
            if (controller.pausedHandler)
                controller.pausedHandler(controller);
            return;
        }
    }

    void BeginGeneratingDeviceOrientationNotifications() { ++gOrientationNotificationDepth; }

    void EndGeneratingDeviceOrientationNotifications()
    {
        if (gOrientationNotificationDepth > 0)
            --gOrientationNotificationDepth;
    }

    bool IsGeneratingDeviceOrientationNotifications() { return gOrientationNotificationDepth > 0; }

    MotionState& GetMotionSource() { return gMotion; }
    LocationState& GetLocationSource() { return gLocation; }
    std::vector<ControllerState>& GetControllerSource() { return gControllers; }

    void ResetMotionSources()
    {
        gMotion = MotionState();
        gLocation = LocationState();
        gControllers.clear();
        gOrientationNotificationDepth = 0;
        gControllerFramework = false;
    }
}
