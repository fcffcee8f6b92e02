/*
 * Feeds touches, game controllers and motion sensors to the event-based input system. Initialize
 * starts that system and registers the devices; after that, each change or sample is written into
 * a byte record with fixed offsets and queued under its device's id. Calls to the input system go
 * through one shared table of function pointers, which can be replaced as a whole. Sensors also
 * receive commands back, and deliver samples only while enabled. Shutdown removes the sensors
 * first and stops the input system last.
 */
#include "PlatformDependent/iPhonePlayer/NewInputBackend.h"

#include "Platform/Motion/MotionSources.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>

namespace
{
    // Shared by all backends and events here. It has to be replaced before Initialize if the start
    // call and the registrations are to use the new functions.
    NewInputSystemServices gInputServices;

    const std::uint32_t kCommandEnable = InputFourCC('E', 'N', 'B', 'L');
    const std::uint32_t kCommandDisable = InputFourCC('D', 'S', 'B', 'L');
    const std::uint32_t kCommandQueryEnabled = InputFourCC('Q', 'E', 'N', 'B');
    const std::uint32_t kCommandSampleFrequency = InputFourCC('S', 'M', 'P', 'L');
    const int kControllerButtonCount = 14;

    int RegisterDevice(const std::string& description, InputDeviceCallbacks* callbacks)
    {
        return gInputServices.registerDevice != nullptr ? gInputServices.registerDevice(description, callbacks) : 0;
    }

    void RemoveDevice(int deviceID)
    {
        if (gInputServices.removeDevice != nullptr)
            gInputServices.removeDevice(deviceID, -1.0);
    }

    // State data begins right after the 24-byte header, so the three floats take bytes 24 to 35
    // and fill a 36-byte event exactly.
    void PutVector(InputStateEvent& event, const zplatform::Vector3f& v)
    {
        event.PutFloat(24, v.x);
        event.PutFloat(28, v.y);
        event.PutFloat(32, v.z);
    }

    // Takes the pointer by reference to reset it, so the destructor can follow Shutdown without
    // deleting a sensor twice.
    template<typename T>
    void DeleteSensor(T*& device)
    {
        delete device;
        device = nullptr;
    }
}

namespace iphone
{
namespace NewInput
{
    // Ids and events are stored in the order of the parts, so one index selects both. The device
    // id is written into the event once, and the same event is then reused for every sample.
    SensorDevice::SensorDevice(std::initializer_list<DevicePart> parts)
    {
        for (const DevicePart& part : parts)
        {
            InputStateEvent event(part.size, part.format);
            const int id = RegisterDevice(DescribeInputDevice(part.type, std::string(), std::string()), this);
            event.SetDevice(id);
            m_IDs.push_back(id);
            m_Events.push_back(event);
        }
    }

    // The devices were registered with this object as their callbacks, so they are removed before
    // it goes away.
    SensorDevice::~SensorDevice()
    {
        for (int id : m_IDs)
            RemoveDevice(id);
    }

    // Answers 1 for a handled command and -1 for an unknown one, a null buffer, a wrong size or an
    // unusable frequency. A refused command leaves the sensor's state unchanged.
    std::int64_t SensorDevice::IOCTL(std::uint32_t command, void* buffer, int size)
    {
        if (command == kCommandEnable)
            m_Enabled = true;
        else if (command == kCommandDisable)
            m_Enabled = false;
        else if (command == kCommandQueryEnabled)
        {
            if (size != 1 || buffer == nullptr)
                return -1;
            *static_cast<std::uint8_t*>(buffer) = m_Enabled ? 1 : 0;
        }
        else if (command == kCommandSampleFrequency)
        {
            if (size != 4 || buffer == nullptr)
                return -1;
            float frequency;
            std::memcpy(&frequency, buffer, 4);
            // The negated comparison also refuses NaN, which a plain test for <= 0 would let
            // through. A frequency of 50 gives an interval of 0.02.
            if (!(frequency > 0.0f))
                return -1;
            m_UpdateInterval = 1.0 / frequency;
        }
        else
            return -1;
        return 1;
    }

    AccelerometerDevice::AccelerometerDevice() : SensorDevice({ { "Accelerometer", InputFourCC('A', 'C', 'C', 'L'), 36 } }) {}

    GyroscopeDevice::GyroscopeDevice() : SensorDevice({ { "Gyroscope", InputFourCC('G', 'Y', 'R', 'O'), 36 } }) {}

    // The order here fixes the indices DeliverMotionSamples uses: 0 gravity, 1 attitude, 2 linear
    // acceleration. Attitude has four floats, hence 24 + 16 = 40 bytes instead of 36.
    MotionDevice::MotionDevice()
        : SensorDevice({ { "Gravity", InputFourCC('G', 'R', 'V', ' '), 36 },
                         { "Attitude", InputFourCC('A', 'T', 'T', 'D'), 40 },
                         { "LinearAcceleration", InputFourCC('L', 'A', 'C', 'C'), 36 } })
    {
    }
}
}

void NewInputSystemStart()
{
    InitializeNativeInputSystem();
}

void NewInputSystemStop()
{
    ShutdownNativeInputSystem();
}

int NewInputSystemRegisterDevice(const std::string& description, InputDeviceCallbacks* callbacks)
{
    return RegisterInputDevice(description.c_str(), callbacks);
}

void RemoveInputDevice(int deviceID, double time)
{
    ReportInputDeviceRemoved(deviceID, time);
}

void NewInputSystemQueueEvent(const std::uint8_t* event, int size)
{
    // The backend writes the event id into the event it is given; ours stays unchanged.
    if (event == nullptr || size < (int)sizeof(InputEventHeader))
        return;
    std::vector<std::uint8_t> copy(event, event + size);
    QueueInputEvent(copy.data());
}

// Replaces the whole table. Entries the caller did not touch carry the defaults of the structure,
// not the values set earlier. The view is held as a plain pointer, so it must outlive its use
// here.
void SetNewInputSystemServices(const NewInputSystemServices& services)
{
    gInputServices = services;
}

std::string DescribeInputDevice(const char* type, const std::string& product, const std::string& capabilities)
{
    std::string json = "{\"interface\":\"iOS\",\"type\":" + InputDescriptionJSONString(type) + ",\"product\":" + InputDescriptionJSONString(product) +
                       ",\"manufacturer\":\"\",\"serial\":\"\",\"version\":\"\"";
    // The capabilities are JSON themselves but are embedded as an escaped string, not as a nested
    // object. When empty, the key is left out.
    if (!capabilities.empty())
        json += ",\"capabilities\":" + InputDescriptionJSONString(capabilities);
    return json + "}";
}

// ---------------------------------------------------------------------------------------------

InputStateEvent::InputStateEvent(int size, std::uint32_t format) : m_Bytes((size_t)size, 0)
{
    // The header holds the record type at 0, the size at 4, the device id at 6, the time at 12 and
    // the state format at 20. The size must cover these 24 bytes, and the Put methods do not check
    // their offsets.
    PutU32(0, kInputStateEvent);
    PutU16(4, (std::uint16_t)size);
    PutU32(20, format);
}

void InputStateEvent::SetDevice(int deviceID)
{
    PutU16(6, (std::uint16_t)deviceID);
}

void InputStateEvent::SetTime(double time)
{
    // Offset 12 is not a multiple of 8, so the double is copied as bytes rather than stored
    // through a pointer.
    std::memcpy(&m_Bytes[12], &time, 8);
}

void InputStateEvent::PutFloat(int offset, float value)
{
    std::memcpy(&m_Bytes[(size_t)offset], &value, 4);
}

void InputStateEvent::PutU32(int offset, std::uint32_t value)
{
    // Writes the low byte first whatever the machine's byte order: 0x01020304 is stored as 04 03
    // 02 01.
    for (int i = 0; i < 4; ++i)
        m_Bytes[(size_t)offset + i] = (std::uint8_t)(value >> (8 * i));
}

void InputStateEvent::PutI32(int offset, std::int32_t value)
{
    PutU32(offset, (std::uint32_t)value);
}

void InputStateEvent::PutU16(int offset, std::uint16_t value)
{
    m_Bytes[(size_t)offset] = (std::uint8_t)value;
    m_Bytes[(size_t)offset + 1] = (std::uint8_t)(value >> 8);
}

void InputStateEvent::Queue() const
{
    // The event keeps its bytes after queueing, so it can be refilled and queued again, as the
    // sensors do.
    if (gInputServices.queueEvent != nullptr)
        gInputServices.queueEvent(m_Bytes.data(), (int)m_Bytes.size());
}

// ---------------------------------------------------------------------------------------------

NewInputBackend::~NewInputBackend()
{
    // Only the sensors are released here; stopping the input system is left to Shutdown.
    DeleteSensor(m_Accelerometer);
    DeleteSensor(m_Gyroscope);
    DeleteSensor(m_Motion);
}

bool NewInputBackend::Initialize()
{
    // The input system is started before the first device is registered with it.
    if (gInputServices.start != nullptr)
        gInputServices.start();
    UpdateControllers();
    const zplatform::MotionState& motion = zplatform::GetMotionSource();
    // A sensor the platform lacks keeps its null pointer, which DeliverMotionSamples checks before
    // use.
    if (motion.accelerometerAvailable)
        m_Accelerometer = new iphone::NewInput::AccelerometerDevice();
    if (motion.gyroscopeAvailable)
        m_Gyroscope = new iphone::NewInput::GyroscopeDevice();
    if (motion.deviceMotionAvailable)
        m_Motion = new iphone::NewInput::MotionDevice();
    m_TouchscreenID = RegisterDevice(DescribeInputDevice("Touchscreen", std::string(), std::string()), nullptr);
    return true;
}

void NewInputBackend::Shutdown()
{
    // Deleting a sensor unregisters its devices, so this has to come before the input system is
    // stopped.
    DeleteSensor(m_Accelerometer);
    DeleteSensor(m_Gyroscope);
    DeleteSensor(m_Motion);
    if (gInputServices.stop != nullptr)
        gInputServices.stop();
}

// Touches are recognised by the address of the platform's object, which must stay the same from
// began to ended. A touch that already has an id is refused with an error, and outID is not
// written.
bool NewInputBackend::AllocateTouchID(zplatform::PlatformTouch* touch, std::int32_t& outID)
{
    if (m_Touches.count(touch) != 0)
    {
        ErrorString("Touch was already allocated");
        return false;
    }
    // 0 is never a touch id: after -1 the count continues at 1.
    ++m_NextTouchID;
    if (m_NextTouchID == 0)
        ++m_NextTouchID;
    outID = m_NextTouchID;
    m_Touches[touch] = outID;
    return true;
}

// Each touch is handled on its own: one that is refused logs an error and is skipped, and the rest
// still go out.
void NewInputBackend::ProcessTouches(const std::vector<zplatform::PlatformTouch*>& changed)
{
    for (zplatform::PlatformTouch* touch : changed)
    {
        const int platformPhase = (int)touch->phase;
        std::int32_t id = 0;
        std::uint16_t phase = 0;
        if (platformPhase < 0 || platformPhase > 4)
        {
            ErrorStringFormat("Unknown touch event: %d", platformPhase);
            continue;
        }
        if (platformPhase == zplatform::PlatformTouch::kBegan)
        {
            if (!AllocateTouchID(touch, id))
                continue;
            phase = kTouchBegan;
        }
        else if (platformPhase == zplatform::PlatformTouch::kEnded || platformPhase == zplatform::PlatformTouch::kCancelled)
        {
            const auto found = m_Touches.find(touch);
            if (found == m_Touches.end())
            {
                ErrorString("Touch was already deallocated");
                continue;
            }
            id = found->second;
            // Dropping the entry lets the same object begin another touch later with a new id;
            // otherwise AllocateTouchID would refuse it.
            m_Touches.erase(found);
            phase = platformPhase == zplatform::PlatformTouch::kEnded ? kTouchEnded : kTouchCancelled;
        }
        else
        {
            // The remaining phases in range are all reported as moved when the touch is known.
            const auto found = m_Touches.find(touch);
            if (found != m_Touches.end())
            {
                id = found->second;
                phase = kTouchMoved;
            }
            else
            {
                // A move whose began was never seen starts a touch.
                if (!AllocateTouchID(touch, id))
                    continue;
                phase = kTouchBegan;
            }
        }

        float x = 0.0f, y = 0.0f;
        const zplatform::PlatformView* bounds = gInputServices.mainView != nullptr ? gInputServices.mainView : touch->view;
        // Without a view of positive size the position stays at 0, 0, which also avoids a division
        // by zero below.
        if (bounds != nullptr && bounds->GetWidth() > 0.0f && bounds->GetHeight() > 0.0f)
        {
            float width = bounds->GetWidth(), height = bounds->GetHeight();
            if (gInputServices.getScreenSize != nullptr)
                gInputServices.getScreenSize(width, height);
            // Scales from view to screen and flips y. In a 400 x 800 view on an 800 x 1600 screen,
            // a touch at (100, 200) gives x = 800 * 100 / 400 = 200 and y = 1600 * (1 - 0.25) =
            // 1200. Without getScreenSize the view's own size is used.
            x = width * touch->location.x / bounds->GetWidth();
            y = height * (1.0f - touch->location.y / bounds->GetHeight());
        }
        // 24 header bytes and 36 of state. Bytes 36 to 43 and byte 58 are not written below and
        // stay zero.
        InputStateEvent event(60, InputFourCC('T', 'O', 'U', 'C'));
        event.SetDevice(m_TouchscreenID);
        event.SetTime(touch->timestamp);
        event.PutI32(24, id);
        event.PutFloat(28, x);
        event.PutFloat(32, y);
        // Without a measured force the touch is sent with a full 1.0.
        const bool force = touch->type == zplatform::PlatformTouch::kStylus || gInputServices.forceTouchAvailable;
        event.PutFloat(44, force ? touch->force : 1.0f);
        event.PutFloat(48, touch->majorRadius);
        event.PutFloat(52, touch->majorRadius);
        event.PutU16(56, phase);
        event.PutU8(59, (std::uint8_t)touch->type);
        event.Queue();
    }
}

// Marks and sweeps: all flags are cleared, connected controllers are marked or registered, and
// whatever is left unmarked is removed.
void NewInputBackend::UpdateControllers()
{
    for (Controller& controller : m_Controllers)
        controller.seen = false;
    const std::vector<zplatform::ControllerState>& source = zplatform::GetControllerSource();
    for (size_t i = 0; i < source.size(); ++i)
    {
        if (!source[i].connected)
            continue;
        bool known = false;
        for (Controller& controller : m_Controllers)
            if (controller.sourceIndex == i)
                known = controller.seen = true;
        if (known)
            continue;
        Controller controller;
        controller.sourceIndex = i;
        controller.seen = true;
        const std::string product = source[i].vendorName.empty() ? std::string("Unknown") : source[i].vendorName;
        // The platform's controllers here all have the extended profile (sticks and triggers).
        controller.deviceID = RegisterDevice(DescribeInputDevice("iOSGameController", product, "{\"controllerType\":1}"), nullptr);
        m_Controllers.push_back(controller);
    }
    // Runs backwards so that erasing an entry does not shift those still to be visited. The test
    // comes before the decrement, so an empty list ends at once without the unsigned index
    // wrapping.
    for (size_t i = m_Controllers.size(); i-- > 0;)
    {
        if (m_Controllers[i].seen)
            continue;
        RemoveDevice(m_Controllers[i].deviceID);
        m_Controllers.erase(m_Controllers.begin() + (std::ptrdiff_t)i);
    }
}

void NewInputBackend::OnControllerValueChanged(size_t controllerIndex)
{
    const std::vector<zplatform::ControllerState>& source = zplatform::GetControllerSource();
    for (const Controller& controller : m_Controllers)
    {
        // A controller that UpdateControllers has not registered queues nothing, and the index is
        // checked against the list before it is used below.
        if (controller.sourceIndex != controllerIndex || controllerIndex >= source.size())
            continue;
        const zplatform::ControllerState& state = source[controllerIndex];
        // 100 bytes: the header, the button mask at 24, fourteen button floats from 28 and four
        // axes from 84.
        InputStateEvent event(100, InputFourCC('I', 'G', 'C', ' '));
        event.SetDevice(controller.deviceID);
        std::uint32_t pressed = 0;
        for (int button = 0; button < kControllerButtonCount; ++button)
        {
            // Numbers 4 and 5 carry no button.
            if (button == 4 || button == 5)
                continue;
            // Each button is sent twice, as a bit and as a float. Button 6 sets bit 6 (value 64)
            // and writes 1.0 at 28 + 24 = 52; the skipped numbers leave offsets 44 and 48 at zero.
            if (state.buttons[button])
                pressed |= 1u << button;
            event.PutFloat(28 + 4 * button, state.buttons[button] ? 1.0f : 0.0f);
        }
        event.PutU32(24, pressed);
        for (int axis = 0; axis < 4; ++axis)
            event.PutFloat(84 + 4 * axis, state.axes[axis]);
        event.Queue();
    }
}

void NewInputBackend::DeliverMotionSamples()
{
    const zplatform::MotionState& motion = zplatform::GetMotionSource();
    if (iphone::NewInput::SensorDevice* accelerometer = m_Accelerometer; accelerometer != nullptr && accelerometer->IsEnabled())
    {
        // Only the time and the values are rewritten; size, format and device id remain from
        // registration.
        InputStateEvent& event = accelerometer->Event(0);
        event.SetTime(motion.accelerationTimestamp);
        PutVector(event, motion.acceleration);
        event.Queue();
    }
    if (iphone::NewInput::SensorDevice* gyroscope = m_Gyroscope; gyroscope != nullptr && gyroscope->IsEnabled())
    {
        InputStateEvent& event = gyroscope->Event(0);
        event.SetTime(motion.accelerationTimestamp);
        PutVector(event, motion.rotationRate);
        event.Queue();
    }
    if (iphone::NewInput::SensorDevice* device = m_Motion; device != nullptr && device->IsEnabled())
    {
        InputStateEvent& gravity = device->Event(0);
        InputStateEvent& attitude = device->Event(1);
        InputStateEvent& linear = device->Event(2);
        // One shared timestamp marks the three events as parts of the same sample.
        for (InputStateEvent* event : { &gravity, &attitude, &linear })
            event->SetTime(motion.accelerationTimestamp);
        // The four components go to offsets 24, 28, 32 and 36, filling the 40-byte event.
        for (int i = 0; i < 4; ++i)
            attitude.PutFloat(24 + 4 * i, motion.attitude[i]);
        PutVector(linear, motion.userAcceleration);
        PutVector(gravity, motion.gravity);
        linear.Queue();
        attitude.Queue();
        gravity.Queue();
    }
}
