#pragma once

// The platform side of the event-based input system: it registers the touchscreen, the game
// controllers and the motion sensors as devices described in JSON, and turns touches, controller
// values and sensor samples into state events of fixed layouts ("STAT" records, little-endian,
// packed) that it queues with the input system. The input system itself is reached through
// NewInputSystemServices, which default to the native backend (a null entry: devices get id 0
// and events go nowhere).

#include "Platform/Touches/PlatformTouch.h"
#include "Runtime/Input/NativeInputSystem.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The engine's native input backend behind the services below, unless tests replace them.
void NativeInputServiceStart();
void NativeInputServiceStop();
int NativeInputServiceRegister(const std::string& description, InputDeviceCallbacks* callbacks);
void NativeInputServiceQueue(const std::uint8_t* event, int size);

struct NewInputSystemServices
{
    void (*start)() = &NativeInputServiceStart;
    void (*stop)() = &NativeInputServiceStop;
    // The new device's id, 0 when refused.
    int (*registerDevice)(const std::string& description, InputDeviceCallbacks* callbacks) = &NativeInputServiceRegister;
    void (*removeDevice)(int deviceID, double time) = &ReportInputDeviceRemoved;
    void (*queueEvent)(const std::uint8_t* event, int size) = &NativeInputServiceQueue;
    // Screen size in pixels and the main rendering view (touch positions are converted against it).
    void (*getScreenSize)(float& width, float& height) = nullptr;
    zplatform::PlatformView* mainView = nullptr;
    bool forceTouchAvailable = false;
};
void SetNewInputSystemServices(const NewInputSystemServices& services);

// A state event: the 24-byte header and the state data.
class InputStateEvent
{
public:
    InputStateEvent(int size, std::uint32_t format);
    void SetDevice(int deviceID);
    void SetTime(double time);
    void PutFloat(int offset, float value);
    void PutU32(int offset, std::uint32_t value);
    void PutI32(int offset, std::int32_t value);
    void PutU16(int offset, std::uint16_t value);
    void PutU8(int offset, std::uint8_t value) { m_Bytes[(size_t)offset] = value; }
    const std::vector<std::uint8_t>& Bytes() const { return m_Bytes; }
    void Queue() const;

private:
    std::vector<std::uint8_t> m_Bytes;
};

class NewInputBackend
{
public:
    enum TouchPhase { kTouchBegan = 1, kTouchMoved = 2, kTouchEnded = 3, kTouchCancelled = 4 };

    NewInputBackend() = default;
    ~NewInputBackend();
    NewInputBackend(const NewInputBackend&) = delete;
    NewInputBackend& operator=(const NewInputBackend&) = delete;

    // Starts the input system, registers the controllers, sensors and touchscreen. Always true.
    bool Initialize();
    // Destroys the sensor devices and stops the input system (controllers stay registered).
    void Shutdown();
    void ProcessTouches(const std::vector<zplatform::PlatformTouch*>& changed);
    // Registers new controllers of the platform's list and removes those that are gone.
    void UpdateControllers();
    // A controller's values changed: its whole state event is queued.
    void OnControllerValueChanged(size_t controllerIndex);
    // Sensor samples arrived (from the platform's motion source): enabled sensors queue events.
    void DeliverMotionSamples();

    int GetTouchscreenDeviceID() const { return m_TouchscreenID; }
    size_t GetControllerCount() const { return m_Controllers.size(); }
    InputDeviceCallbacks* GetAccelerometer() const { return m_Accelerometer; }
    InputDeviceCallbacks* GetGyroscope() const { return m_Gyroscope; }
    InputDeviceCallbacks* GetMotion() const { return m_Motion; }

private:
    struct Controller
    {
        int deviceID = 0;
        size_t sourceIndex = 0;
        bool seen = false;
    };
    bool AllocateTouchID(zplatform::PlatformTouch* touch, std::int32_t& outID);

    std::int32_t m_NextTouchID = 0;
    int m_TouchscreenID = 0;
    std::map<zplatform::PlatformTouch*, std::int32_t> m_Touches;
    std::vector<Controller> m_Controllers;
    InputDeviceCallbacks* m_Accelerometer = nullptr;
    InputDeviceCallbacks* m_Gyroscope = nullptr;
    InputDeviceCallbacks* m_Motion = nullptr;
};

// The JSON description of a device.
std::string DescribeInputDevice(const char* type, const std::string& product, const std::string& capabilities);
