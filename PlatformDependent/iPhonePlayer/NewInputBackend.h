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
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// The engine's native input system behind the services below, unless tests replace them.
// NewInputSystemStart prints "New input system (experimental) initialized".
void NewInputSystemStart();
void NewInputSystemStop();
int NewInputSystemRegisterDevice(const std::string& description, InputDeviceCallbacks* callbacks);
// Queues the device-removed event (time < 0: now).
void RemoveInputDevice(int deviceID, double time);
void NewInputSystemQueueEvent(const std::uint8_t* event, int size);

struct NewInputSystemServices
{
    void (*start)() = &NewInputSystemStart;
    void (*stop)() = &NewInputSystemStop;
    // The new device's id, 0 when refused.
    int (*registerDevice)(const std::string& description, InputDeviceCallbacks* callbacks) = &NewInputSystemRegisterDevice;
    void (*removeDevice)(int deviceID, double time) = &RemoveInputDevice;
    void (*queueEvent)(const std::uint8_t* event, int size) = &NewInputSystemQueueEvent;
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

namespace iphone
{
namespace NewInput
{
    // A motion sensor as the input system sees it: its devices register at construction, updates
    // start with "ENBL", and while enabled each sample becomes a state event per device. Sensors
    // are pushed by the platform, never polled.
    class SensorDevice : public InputDeviceCallbacks
    {
    public:
        ~SensorDevice() override;
        std::int64_t IOCTL(std::uint32_t command, void* buffer, int size) override;
        // 0: the input system's polling thread never asks these devices.
        float GetPollFrequency() const { return 0.0f; }

        bool IsEnabled() const { return m_Enabled; }
        double GetUpdateInterval() const { return m_UpdateInterval; }
        int GetDeviceID(size_t index) const { return m_IDs[index]; }
        InputStateEvent& Event(size_t index) { return m_Events[index]; }

    protected:
        // One device per entry: (description type, state format, event size).
        struct DevicePart
        {
            const char* type;
            std::uint32_t format;
            int size;
        };
        explicit SensorDevice(std::initializer_list<DevicePart> parts);

    private:
        std::vector<int> m_IDs;
        std::vector<InputStateEvent> m_Events;
        bool m_Enabled = false;
        double m_UpdateInterval = 0.01;
    };

    // "ACCL": acceleration in g.
    class AccelerometerDevice : public SensorDevice
    {
    public:
        AccelerometerDevice();
    };

    // "GYRO": rotation rate in radians per second.
    class GyroscopeDevice : public SensorDevice
    {
    public:
        GyroscopeDevice();
    };

    // Three devices from one source: "GRV " gravity, "ATTD" attitude, "LACC" user acceleration.
    class MotionDevice : public SensorDevice
    {
    public:
        MotionDevice();
    };
}
}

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
    iphone::NewInput::AccelerometerDevice* GetAccelerometer() const { return m_Accelerometer; }
    iphone::NewInput::GyroscopeDevice* GetGyroscope() const { return m_Gyroscope; }
    iphone::NewInput::MotionDevice* GetMotion() const { return m_Motion; }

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
    iphone::NewInput::AccelerometerDevice* m_Accelerometer = nullptr;
    iphone::NewInput::GyroscopeDevice* m_Gyroscope = nullptr;
    iphone::NewInput::MotionDevice* m_Motion = nullptr;
};

// The JSON description of a device.
std::string DescribeInputDevice(const char* type, const std::string& product, const std::string& capabilities);
