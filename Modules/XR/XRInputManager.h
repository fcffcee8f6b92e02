#pragma once

// XR controllers as legacy joysticks: every XR device with mappable features becomes a joystick
// named after the device, its buttons and axes fed from the device's features by usage each
// frame; the union of all devices' buttons drives the any-joystick buttons. Main thread.

#include "Modules/XR/XRInput.h"

struct XRFeatureMapping
{
    int32_t featureIndex;
    int32_t featureType;
    int32_t index;
    int32_t secondIndex;
};

struct XRDeviceMapping
{
    uint64_t deviceId = 0;
    XRInputDevice* device = nullptr;
    dynamic_array<XRFeatureMapping> features;
};

class XRInputManager : public IXRInputSubsystemListener
{
public:
    XRInputManager();
    ~XRInputManager() override;

    void OnDeviceConnected(XRInputDevice& device) override;
    void OnDeviceDisconnected(XRInputDevice& device) override;
    void OnUpdate(int updateType) override;

    const dynamic_array<XRDeviceMapping>& GetMappings() const { return m_Mappings; }

private:
    void AddMapping(XRInputDevice& device, const XRFeatureMapping& mapping);

    dynamic_array<XRDeviceMapping> m_Mappings;
    uint8_t m_ButtonStates[20][2];
    int32_t m_CurrentHalf = 0;
};

XRInputManager& GetXRInputManager();
