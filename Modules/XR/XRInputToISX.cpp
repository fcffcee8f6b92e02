/*
 * Wraps each connected XR device in an object registered with the event-based input system. The
 * wrapper registers itself as the callback target and keeps one event buffer that serves both as
 * the message to queue and as the record of the state last sent. XRInputToISX owns the wrappers:
 * connecting creates one, an update lets all of them compare and send, and disconnecting or
 * destruction frees them. A wrapper holds a plain pointer to its XRInputDevice, so the device must
 * stay alive for as long as updates reach the wrapper.
 */
#include "Modules/XR/XRInputToISX.h"

#include "Runtime/Utilities/RuntimeStatic.h"

#include <cstring>
#include <new>

namespace
{
    const std::uint32_t kXRStateFormat = InputFourCC('X', 'R', 'S', '0');
    const int kStateHeaderSize = 24;

    std::string Quoted(const core::string& text)
    {
        return InputDescriptionJSONString(std::string(text.c_str(), text.size()));
    }

    RuntimeStatic<XRInputToISX>& XRInputToISXHolder()
    {
        static RuntimeStatic<XRInputToISX> holder(kMemVR, 16, "XR", "XRInputToISX", true, 0);
        return holder;
    }

    struct XRInputToISXHolderInit
    {
        XRInputToISXHolderInit() { XRInputToISXHolder(); }
    } gXRInputToISXHolderInit;
}

// The capabilities are JSON themselves but go into the outer object as a string, so they are built
// first and then quoted as a whole. Text inside them is therefore escaped twice.
std::string XRToISXDevice::Describe(const XRInputDevice& device)
{
    std::string capabilities = "{\"deviceName\":" + Quoted(device.deviceName) + ",\"manufacturer\":" + Quoted(device.manufacturer) +
                               ",\"serialNumber\":" + Quoted(device.serialNumber) + ",\"deviceRole\":" + std::to_string(device.deviceRole) +
                               ",\"deviceId\":" + std::to_string(device.deviceId) + ",\"inputFeatures\":[";
    for (size_t i = 0; i < device.inputFeatures.size(); ++i)
    {
        const XRInputFeature& feature = device.inputFeatures[i];
        if (i != 0)
            capabilities += ',';
        capabilities += "{\"name\":" + Quoted(feature.name) + ",\"usageHints\":[";
        for (size_t h = 0; h < feature.usageHints.size(); ++h)
        {
            if (h != 0)
                capabilities += ',';
            capabilities += "{\"content\":" + Quoted(feature.usageHints[h].content) + ",\"id\":" + std::to_string(feature.usageHints[h].id) + "}";
        }
        capabilities += "],\"featureType\":" + std::to_string(feature.featureType) + ",\"customSize\":" + std::to_string(feature.customSize) + "}";
    }
    capabilities += "]}";
    return "{\"interface\":\"XRInput\",\"type\":\"\",\"product\":" + Quoted(device.deviceName) + ",\"manufacturer\":" + Quoted(device.manufacturer) +
           ",\"serial\":" + Quoted(device.serialNumber) + ",\"version\":\"\",\"capabilities\":" + InputDescriptionJSONString(capabilities) + "}";
}

XRToISXDevice::XRToISXDevice(XRInputDevice& device)
    : m_InputDeviceId(0), m_XRDeviceId(device.deviceId), m_Device(&device), m_StateEvent(kMemVR), m_SerialNumber(device.serialNumber)
{
    // A negative size counts as zero, which leaves a bare header that SendStateIfChanged does not
    // queue.
    const int stateSize = device.stateSize > 0 ? device.stateSize : 0;
    m_StateEvent.resize_initialized((size_t)stateSize + kStateHeaderSize, 0);
    InputEventHeader header{kInputStateEvent, (std::uint16_t)(stateSize + kStateHeaderSize), 0, 0, 0.0};
    std::memcpy(m_StateEvent.data(), &header, sizeof(header));
    // The format code fills offsets 20 to 23, right before the state at 24. It is written after
    // the header so that the header copy cannot overwrite it.
    std::memcpy(m_StateEvent.data() + 20, &kXRStateFormat, 4);
    // The id is known only once registration returns, so it is patched into the event header
    // afterwards, cut to 16 bits.
    m_InputDeviceId = RegisterInputDevice(Describe(device).c_str(), this);
    const std::uint16_t id = (std::uint16_t)m_InputDeviceId;
    std::memcpy(m_StateEvent.data() + offsetof(InputEventHeader, deviceId), &id, 2);
}

XRToISXDevice::~XRToISXDevice()
{
    ReportInputDeviceRemoved(m_InputDeviceId, -1.0);
}

std::int64_t XRToISXDevice::IOCTL(std::uint32_t code, void* buffer, int size)
{
    XRInputSubsystemManager* manager = GetXRInputSubsystemManagerIfExists();
    // A negative size would become a huge unsigned one in the call below: -1 would be passed as
    // 4294967295.
    if (manager == nullptr || size < 0)
        return -1;
    return manager->SendDeviceCommand(code, m_XRDeviceId, buffer, (std::uint32_t)size) ? 1 : -1;
}

bool XRToISXDevice::Matches(const XRInputDevice& device) const
{
    // The serial is compared with the copy taken at construction, so a device that reuses an id
    // with another serial counts as a different one.
    return m_XRDeviceId == device.deviceId && m_SerialNumber == device.serialNumber;
}

void XRToISXDevice::SendStateIfChanged()
{
    const long long kept = (long long)m_StateEvent.size() - kStateHeaderSize;
    const long long stateSize = kept > 0 ? kept : 0;
    // The buffer keeps the size it got at construction. A device whose state size differs by now
    // is skipped, since comparing or copying would run past one of the two buffers.
    if (m_Device->stateSize != stateSize)
        return;
    // The event's size field has 16 bits: a larger state cannot be sent.
    if (stateSize == 0 || stateSize + kStateHeaderSize > 0xFFFF || m_Device->stateBytes == nullptr)
        return;
    // The payload starts zeroed, so a device sends nothing until some byte of its state is
    // nonzero.
    if (std::memcmp(m_Device->stateBytes, m_StateEvent.data() + kStateHeaderSize, (size_t)stateSize) == 0)
        return;
    const double time = GetInputEventTime();
    // Only time and state are rewritten; type, size, device id and format stay as the constructor
    // left them.
    std::memcpy(m_StateEvent.data() + offsetof(InputEventHeader, time), &time, 8);
    std::memcpy(m_StateEvent.data() + kStateHeaderSize, m_Device->stateBytes, (size_t)stateSize);
    QueueInputEvent(m_StateEvent.data());
}

XRInputToISX::XRInputToISX() : m_Devices(kMemVR)
{
    ReplayConnectedDevices();
}

XRInputToISX::~XRInputToISX()
{
    for (XRToISXDevice* wrapper : m_Devices)
    {
        // The wrapper was built by placement new in memory from MallocWithLabel, so the destructor
        // is called by hand and the block freed under the same label.
        wrapper->~XRToISXDevice();
        FreeWithLabel(wrapper, kMemVR);
    }
    m_Devices.clear();
}

void XRInputToISX::OnDeviceConnected(XRInputDevice& device)
{
    // A repeated connection with the same id and serial is ignored, or the device would be
    // registered twice.
    for (XRToISXDevice* wrapper : m_Devices)
        if (wrapper->Matches(device))
            return;
    void* memory = MallocWithLabel(sizeof(XRToISXDevice), 16, kMemVR, kAllocateOptionNone, __FILE__, __LINE__);
    m_Devices.push_back(new (memory) XRToISXDevice(device));
}

void XRInputToISX::OnDeviceDisconnected(XRInputDevice& device)
{
    for (size_t i = 0; i < m_Devices.size(); ++i)
        if (m_Devices[i]->Matches(device))
        {
            XRToISXDevice* wrapper = m_Devices[i];
            // Taken out of the list first, so the list no longer holds the wrapper while its
            // destructor reports the removal.
            m_Devices.erase(m_Devices.begin() + i);
            wrapper->~XRToISXDevice();
            FreeWithLabel(wrapper, kMemVR);
            return;
        }
}

void XRInputToISX::OnUpdate(int)
{
    for (XRToISXDevice* wrapper : m_Devices)
        wrapper->SendStateIfChanged();
}

XRInputToISX& GetXRInputToISX()
{
    return *XRInputToISXHolder().Get();
}
