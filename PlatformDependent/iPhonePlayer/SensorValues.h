#pragma once

// The receiving end of the shell's sensor, location and controller readings: the latest values in
// process-wide records, a per-frame queue of accelerometer samples (at most 120, cleared when a
// new frame's first sample arrives), and forwarders into the input manager.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

struct AccelerationEvent
{
    float x, y, z;
    float deltaTime;
};

enum { kMaxAccelerationEvents = 120 };

void ZolvaAddAccelerationEvent(float x, float y, float z, double timestamp);
void ZolvaClearAccelerationEvents();
int ZolvaGetAccelerationEventCount();
bool ZolvaGetAccelerationEvent(int index, AccelerationEvent& out);
void ZolvaGetLastAcceleration(float out[3]);

void ZolvaSetRotationRate(float x, float y, float z);
void ZolvaSetRotationRateUnbiased(float x, float y, float z);
void ZolvaSetGravity(float x, float y, float z);
void ZolvaSetUserAcceleration(float x, float y, float z);
void ZolvaSetAttitude(float x, float y, float z, float w);
void ZolvaSetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy, float verticalAccuracy);
void ZolvaSetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ, double timestamp);
void ZolvaSetJoystickAxis(int row, int axis, float value);
void ZolvaSetKeyState(int key, int pressed);
int ZolvaKeyCodeForName(const char* name);
bool ZolvaIsGyroscopeAvailable();
// The connected controllers' names, each cut to 127 bytes.
void ZolvaGetJoystickNames(dynamic_array<core::string>& names);

struct SensorRecords
{
    float rotationRate[3];
    float rotationRateUnbiased[3];
    float gravity[3];
    float userAcceleration[3];
    float attitude[4];
    double locationTimestamp;
    float location[5];   // latitude, longitude, altitude, horizontal and vertical accuracy
    float heading[5];    // magnetic, true, raw x, y, z
    double headingTimestamp;
};
const SensorRecords& ZolvaGetSensorRecords();
