/*
 * Stores what the shell pushes in and lets engine code read it back later. Accelerometer samples
 * go through a queue whose mutex is taken by each function that touches it, and the first sample
 * of a new touch frame empties it. The other sensor readings overwrite a single set of records,
 * which the mutex does not cover. Axis and key states are not kept here but passed straight to the
 * input manager.
 */
#include "PlatformDependent/iPhonePlayer/SensorValues.h"

#include "Platform/Motion/MotionSources.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Threading/Mutex.h"

#include <cstring>

namespace
{
    SensorRecords gRecords = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1}, 0.0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0.0};

    struct AccelerationQueue
    {
        Mutex mutex;
        AccelerationEvent events[kMaxAccelerationEvents];
        int count = 0;
        float last[3] = {0, 0, 0};
        double lastTimestamp = 0.0;
        uint32_t lastFrame = 0;
    };

    // Built on the first call, so the queue exists whichever function is used first.
    AccelerationQueue& Queue()
    {
        static AccelerationQueue queue;
        return queue;
    }

    // The caller must hold the queue's mutex. The last timestamp and frame stay, so the next
    // sample's delta still spans the clear.
    void ClearLocked(AccelerationQueue& queue)
    {
        queue.count = 0;
        queue.last[0] = queue.last[1] = queue.last[2] = 0.0f;
    }
}

void ZolvaAddAccelerationEvent(float x, float y, float z, double timestamp)
{
    AccelerationQueue& queue = Queue();
    Mutex::AutoLock lock(queue.mutex);
    const uint32_t frame = ZolvaGetTouchFrameNumber();
    // Samples within one frame accumulate; a changed frame number drops those of the frame before,
    // read or not.
    if (frame != queue.lastFrame)
        ClearLocked(queue);
    if (queue.count < kMaxAccelerationEvents)
    {
        // The delta is the time since the previous sample, even one from an earlier frame:
        // timestamps 10.00 then 10.02 give 0.02. The first sample has nothing to compare with and
        // gets 0.
        const float delta = queue.lastTimestamp > 0.0 ? (float)(timestamp - queue.lastTimestamp) : 0.0f;
        queue.events[queue.count++] = AccelerationEvent{x, y, z, delta};
    }
    // Updated even when the queue is full, so the last acceleration and the next delta follow the
    // newest sample, not the newest one stored.
    queue.last[0] = x;
    queue.last[1] = y;
    queue.last[2] = z;
    queue.lastTimestamp = timestamp;
    queue.lastFrame = frame;
}

void ZolvaClearAccelerationEvents()
{
    AccelerationQueue& queue = Queue();
    Mutex::AutoLock lock(queue.mutex);
    ClearLocked(queue);
}

int ZolvaGetAccelerationEventCount()
{
    AccelerationQueue& queue = Queue();
    Mutex::AutoLock lock(queue.mutex);
    return queue.count;
}

// An index outside the current count answers false and leaves `out` untouched. The count can
// change between calls, so callers must check the result.
bool ZolvaGetAccelerationEvent(int index, AccelerationEvent& out)
{
    AccelerationQueue& queue = Queue();
    Mutex::AutoLock lock(queue.mutex);
    if (index < 0 || index >= queue.count)
        return false;
    out = queue.events[index];
    return true;
}

// Reads zeros after a clear until another sample arrives.
void ZolvaGetLastAcceleration(float out[3])
{
    AccelerationQueue& queue = Queue();
    Mutex::AutoLock lock(queue.mutex);
    std::memcpy(out, queue.last, sizeof(queue.last));
}

void ZolvaSetRotationRate(float x, float y, float z) { gRecords.rotationRate[0] = x; gRecords.rotationRate[1] = y; gRecords.rotationRate[2] = z; }
void ZolvaSetRotationRateUnbiased(float x, float y, float z) { gRecords.rotationRateUnbiased[0] = x; gRecords.rotationRateUnbiased[1] = y; gRecords.rotationRateUnbiased[2] = z; }
void ZolvaSetGravity(float x, float y, float z) { gRecords.gravity[0] = x; gRecords.gravity[1] = y; gRecords.gravity[2] = z; }
void ZolvaSetUserAcceleration(float x, float y, float z) { gRecords.userAcceleration[0] = x; gRecords.userAcceleration[1] = y; gRecords.userAcceleration[2] = z; }
void ZolvaSetAttitude(float x, float y, float z, float w)
{
    gRecords.attitude[0] = x;
    gRecords.attitude[1] = y;
    gRecords.attitude[2] = z;
    gRecords.attitude[3] = w;
}

void ZolvaSetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy, float verticalAccuracy)
{
    gRecords.locationTimestamp = timestamp;
    // The order here is the layout readers of the record rely on.
    const float values[5] = {latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy};
    std::memcpy(gRecords.location, values, sizeof(values));
}

void ZolvaSetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ, double timestamp)
{
    const float values[5] = {magneticHeading, trueHeading, rawX, rawY, rawZ};
    std::memcpy(gRecords.heading, values, sizeof(values));
    gRecords.headingTimestamp = timestamp;
}

// A reference to the live records, not a snapshot: later setter calls show through it.
const SensorRecords& ZolvaGetSensorRecords()
{
    return gRecords;
}

void ZolvaSetJoystickAxis(int row, int axis, float value)
{
    // Without an input manager the value is dropped, not held for later.
    if (InputManager* input = GetInputManagerPtr())
        input->SetJoystickAxis(row, axis, value);
}

void ZolvaSetKeyState(int key, int pressed)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(key, pressed != 0);
}

int ZolvaKeyCodeForName(const char* name)
{
    return StringToKey(name);
}

bool ZolvaIsGyroscopeAvailable()
{
    return zplatform::GetMotionSource().gyroscopeAvailable;
}

void ZolvaGetJoystickNames(dynamic_array<core::string>& names)
{
    names.clear();
    // Skips unconnected controllers in the same order as the default controller reading, so the
    // first name belongs to joystick row 1.
    for (const zplatform::ControllerState& controller : zplatform::GetControllerSource())
    {
        if (!controller.connected)
            continue;
        // Zero-filled and copied one byte short, so a long name still ends in a terminator.
        char buffer[128] = {};
        std::strncpy(buffer, controller.vendorName.c_str(), sizeof(buffer) - 1);
        names.push_back(core::string(buffer));
    }
}
