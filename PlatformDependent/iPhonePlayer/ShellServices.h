#pragma once

// What the engine's platform layer asks of the application shell: read the sensors and the game
// controllers, start the motion sensors, quit, stop the display link, release the displays'
// rendering resources. The defaults read the platform's settable sources and record the rest;
// the shell (and tests) install their own.

struct ShellServices
{
    void (*readMotionSensors)();     // gyroscope and device motion, then the accelerometer
    void (*readGameControllers)();
    void (*startMotionSensors)();
    void (*quitApplication)();       // the controller's quit handler
    void (*destroyDisplayLink)();
    void (*releaseDisplayResources)();
};

const ShellServices& GetShellServices();
// Null restores the defaults.
void SetShellServices(const ShellServices* services);

// Counts of the default services' recorded requests (quit, display link, displays).
struct ShellRequestCounts
{
    int quit = 0;
    int destroyDisplayLink = 0;
    int releaseDisplays = 0;
    int startMotionSensors = 0;
};
ShellRequestCounts& GetDefaultShellRequestCounts();
