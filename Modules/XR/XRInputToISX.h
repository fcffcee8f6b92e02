#pragma once

// Makes every connected XR input device a device of the event-based input system: each gets a
// JSON description, a registration, and its whole state sent as a state event whenever a byte of
// it changes. Device commands from the input system go back to the XR subsystem.

#include "Modules/XR/XRInput.h"
#include "Runtime/Input/NativeInputSystem.h"

class XRToISXDevice : public InputDeviceCallbacks
{
public:
    explicit XRToISXDevice(XRInputDevice& device);
    // Reports the device removed.
    ~XRToISXDevice() override;
    XRToISXDevice(const XRToISXDevice&) = delete;
    XRToISXDevice& operator=(const XRToISXDevice&) = delete;

    // 1 when the XR subsystem handled the command, -1 otherwise.
    std::int64_t IOCTL(std::uint32_t code, void* buffer, int size) override;

    bool Matches(const XRInputDevice& device) const;
    // Queues the whole state when it differs from the last one sent.
    void SendStateIfChanged();

    int GetInputDeviceId() const { return m_InputDeviceId; }
    const dynamic_array<std::uint8_t>& GetStateEvent() const { return m_StateEvent; }

    // The compact JSON description the device registers with.
    static std::string Describe(const XRInputDevice& device);

private:
    int m_InputDeviceId;
    std::uint64_t m_XRDeviceId;
    XRInputDevice* m_Device;
    dynamic_array<std::uint8_t> m_StateEvent;
    core::string m_SerialNumber;
};

class XRInputToISX : public IXRInputSubsystemListener
{
public:
    XRInputToISX();
    ~XRInputToISX() override;

    void OnDeviceConnected(XRInputDevice& device) override;
    void OnDeviceDisconnected(XRInputDevice& device) override;
    void OnUpdate(int updateType) override;

    const dynamic_array<XRToISXDevice*>& GetDevices() const { return m_Devices; }

private:
    dynamic_array<XRToISXDevice*> m_Devices;
};

XRInputToISX& GetXRInputToISX();
