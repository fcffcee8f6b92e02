#pragma once

// Motion sensors and game controllers as the engine reads them once per frame. Sensor vectors are
// turned into the rendering view's content orientation first, so "up" on screen stays "up" for
// the engine. Controllers write the engine's joystick table: joystick j = position + 1, and the
// aggregated keys "joystick button n" are down while button n is down on any controller.
// Main thread only.

#include "Platform/Motion/MotionSources.h"

struct SensorQuaternion
{
    float x, y, z, w;
};

enum { kAggregatedButtonCount = 17 };

void StartMotionSensors();
void StopMotionSensors();
bool IsGyroAvailable();
bool IsHeadingAvailable();
// The gyroscope reader runs before the accelerometer reader.
void UpdateGyroAndDeviceMotion();
void UpdateAccelerometer();
void UpdateGameControllers();
// Both sensor readers in the engine's order: the shell's per-frame sensor service.
void UpdateMotionSensors();
int GetGameControllerCount();
// Writes at most size bytes, always terminated when size > 0.
void GetGameControllerName(int index, char* buffer, int size);

// The gyroscope feature switch (off unless the program turns it on) and its update interval.
void SetGyroscopeFeatureEnabled(bool enabled, float updateInterval = 0.0f);
// Where the content orientation comes from (the rendering view by default) and the clock used to
// derive controller rotation rates; null restores the defaults.
void SetSensorOrientationSource(int (*source)());
void SetSensorClock(double (*clock)());
// Whether the motion manager exists and whether it polls the accelerometer, and at what interval.
bool HasMotionManager();
bool IsAccelerometerActive();
float GetAccelerometerUpdateInterval();
// Forgets the controller class, the aggregated table, pause flags and the derived-motion memory.
void ResetGameControllerState();

// The math, exposed for its tables of cases.
void ReorientVector(int orientation, float& x, float& y);
SensorQuaternion ReorientAttitude(int orientation, SensorQuaternion q);
SensorQuaternion FromToRotation(const zplatform::Vector3f& from, const zplatform::Vector3f& to);
