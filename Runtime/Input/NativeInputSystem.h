#pragma once

// The native side of the event-based input system: a registry of input devices (each described
// once in JSON, with optional callbacks) and the event queues devices feed. Events are
// little-endian byte records with a 20-byte header; the main thread appends to its own buffer,
// every other thread goes through a lock-free ring. Devices that want polling are polled 60 times
// a second on a thread of their own.

#include <cstddef>
#include <cstdint>
#include <string>

// A four-character code as a 32-bit integer: 'STAT' is ('S' << 24) | ('T' << 16) | ('A' << 8) | 'T'.
constexpr std::uint32_t InputFourCC(char a, char b, char c, char d)
{
    return ((std::uint32_t)(std::uint8_t)a << 24) | ((std::uint32_t)(std::uint8_t)b << 16) | ((std::uint32_t)(std::uint8_t)c << 8) |
           (std::uint32_t)(std::uint8_t)d;
}

constexpr std::uint32_t kInputStateEvent = InputFourCC('S', 'T', 'A', 'T');
constexpr std::uint32_t kInputDeltaStateEvent = InputFourCC('D', 'L', 'T', 'A');
constexpr std::uint32_t kInputDeviceRemovedEvent = InputFourCC('D', 'R', 'E', 'M');

// The common event header (20 bytes, packed, little-endian).
#pragma pack(push, 1)
struct InputEventHeader
{
    std::uint32_t type;
    std::uint16_t sizeInBytes;
    std::uint16_t deviceId;
    std::uint32_t eventId;
    double time;
};
#pragma pack(pop)
static_assert(sizeof(InputEventHeader) == 20, "input events start with a 20-byte header");

constexpr int kInputMaxEventSize = 1024;
constexpr int kInputMaxDeviceRegistrations = 65535;

// What a device may offer the backend.
class InputDeviceCallbacks
{
public:
    virtual ~InputDeviceCallbacks() {}
    // A device command; -1 for a command the device does not support.
    virtual std::int64_t IOCTL(std::uint32_t code, void* buffer, int size) = 0;
    // Called on the polling thread with the registry locked for reading: must not register or
    // remove devices.
    virtual void Poll() {}
    virtual bool WantsPolling() { return false; }
};

// A new device's id (1 to 65535), or 0 once 65535 registrations were made in this process.
int RegisterInputDevice(const char* description, InputDeviceCallbacks* callbacks);
// Queues a 'DREM' event (time < 0: now) and stops polling the device; its registration stays.
void ReportInputDeviceRemoved(int deviceId, double time);
// Queues a header-only event; nothing for an id that was never handed out. time < 0: now.
void QueueInputDeviceEvent(std::uint32_t type, int deviceId, double time);
// Assigns the event's id in place and queues a copy. 'STAT' events above 1,024 bytes are cut
// into 'DLTA' events; other events of a size outside 8..1,024 are dropped.
void QueueInputEvent(void* event);
// The events' clock: the engine's real-time clock.
double GetInputEventTime();

void InitializeNativeInputSystem();
// Producers off the main thread stop waiting for ring space; the polling thread is joined.
void ShutdownNativeInputSystem();

// A JSON string literal of text (quotes, backslashes and control characters escaped), for the
// device descriptions.
std::string InputDescriptionJSONString(const std::string& text);

// The description given when the device registered (null for an id never handed out).
const char* GetInputDeviceDescription(int deviceId);
int GetInputDeviceRegistrationCount();
bool IsInputPollingThreadRunning();

// Hands every queued event to the consumer, oldest first: the main thread's buffer, then the
// ring, and empties both. Main thread only. A null consumer discards them.
typedef void (*InputEventConsumer)(const InputEventHeader& event, void* userData);
void DrainNativeInputEvents(InputEventConsumer consumer, void* userData);
// The consumer the player loop's "PreUpdate/NewInputUpdate" step drains into (installed by
// InitializeNativeInputSystem). Without one the step discards the events, so producers on other
// threads never wait on a ring nobody reads.
void SetNativeInputEventConsumer(InputEventConsumer consumer, void* userData);
void NativeInputUpdate();

// The main thread's buffer as queued so far (for checks of the layout).
const std::uint8_t* GetMainThreadInputEvents(std::uint32_t& usedLength, std::uint32_t& eventCount);
std::uint64_t GetRingInputEventCount();
