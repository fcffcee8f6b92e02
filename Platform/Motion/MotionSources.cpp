#include "Platform/Motion/MotionSources.h"

namespace zplatform
{
    namespace
    {
        MotionState gMotion;
        LocationState gLocation;
        std::vector<ControllerState> gControllers;
    }

    MotionState& GetMotionSource() { return gMotion; }
    LocationState& GetLocationSource() { return gLocation; }
    std::vector<ControllerState>& GetControllerSource() { return gControllers; }

    void ResetMotionSources()
    {
        gMotion = MotionState();
        gLocation = LocationState();
        gControllers.clear();
    }
}
