#pragma once

// The XR input layer: the device model (features, usages, a state block), the usage vocabulary
// with its hashed ids, the module's nine callback lists driven by player-loop steps and render
// hooks, and the manager that holds the input subsystems, the connected device ids and the
// listeners that turn devices into joystick values, tracking nodes and new-input devices.
// Main thread; only lazy creation is guarded against other threads.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Utilities/CallbackArray.h"

#include <cstdint>

struct XRInputFeatureUsage
{
    core::string content;
    uint32_t id = 0;
    bool operator==(const XRInputFeatureUsage& other) const { return id == other.id; }
};

enum XRInputFeatureType { kXRFeatureButton = 1, kXRFeatureAxis = 3, kXRFeatureAxis2D = 4 };

struct XRInputFeature
{
    core::string name;
    int32_t featureType = 0;
    dynamic_array<XRInputFeatureUsage> usageHints;
    uint32_t customSize = 0;
};

struct XRInputDevice
{
    core::string deviceName;
    core::string manufacturer;
    core::string serialNumber;
    int32_t deviceRole = 0;
    uint64_t deviceId = 0;
    dynamic_array<XRInputFeature> inputFeatures;
    dynamic_array<uint32_t> stateOffsets;
    const uint8_t* stateBytes = nullptr;
    int32_t stateSize = 0;
};

enum { kXRFeatureUsageNameCount = 104 };
// The usage names in their fixed order.
const char* GetXRFeatureUsageName(int index);
uint32_t ComputeXRUsageId(const char* name);
XRInputFeatureUsage MakeFeatureUsage(const char* name);

int FindFeatureByUsage(const XRInputDevice& device, const XRInputFeatureUsage& usage);
int GetFeatureType(const XRInputDevice& device, int index);
bool ReadFeatureBool(const XRInputDevice& device, int index, bool& out);
bool ReadFeatureFloat(const XRInputDevice& device, int index, float& out);
bool ReadFeatureVector2(const XRInputDevice& device, int index, float out[2]);

struct XRModuleCallbacks
{
    XRModuleCallbacks();
    ~XRModuleCallbacks();

    CallbackArray xrEarlyUpdate;
    CallbackArray xrEarlyUpdateLate;
    CallbackArray xrUpdate;
    CallbackArray xrFixedUpdate;
    CallbackArray frameStarted;
    CallbackArray frameComplete;
    CallbackArray framePostPresent;
    CallbackArray1<bool> pauseChanged;
    CallbackArray1<const void*> renderThreadFrameStarted;
};

XRModuleCallbacks& GetXRModuleCallbacks();
// The render hooks as the player loop calls them.
void FrameStartedXR();
void FrameCompleteXR();
void FramePostPresentXR(int displayIndex);

class IXRInputSubsystem
{
public:
    virtual void Update() = 0;
    virtual bool SendDeviceCommand(uint32_t code, uint64_t deviceId, void* data, uint32_t size) = 0;
    virtual XRInputDevice* GetDevice(uint64_t deviceId) { return FindDevice(deviceId); }
    virtual XRInputDevice* FindDevice(uint64_t deviceId) = 0;
    virtual ~IXRInputSubsystem() = default;
};

enum XRUpdateType { kXRUpdateDynamic = 0, kXRUpdateBeforeRender = 1 };

class IXRInputSubsystemListener
{
public:
    virtual ~IXRInputSubsystemListener();
    virtual void OnDeviceConnected(XRInputDevice& device) = 0;
    virtual void OnDeviceDisconnected(XRInputDevice& device) = 0;
    virtual void OnUpdate(int updateType) = 0;

protected:
    IXRInputSubsystemListener();
    // Derived constructors call this once they are complete: the devices already connected are
    // announced to them, in connection order.
    void ReplayConnectedDevices();
};

class XRInputSubsystemManager
{
public:
    XRInputSubsystemManager();
    ~XRInputSubsystemManager();

    void AddListener(IXRInputSubsystemListener* listener);
    void RemoveListener(IXRInputSubsystemListener* listener);
    void DeviceConnected(XRInputDevice& device);
    void DeviceDisconnected(XRInputDevice& device);
    XRInputDevice* GetDevice(uint64_t deviceId);
    bool SendDeviceCommand(uint32_t code, uint64_t deviceId, void* data, uint32_t size);
    void Update(int updateType);

    // Subsystems go in by index: device ids carry it in their high 32 bits. A null slot is allowed.
    void SetSubsystem(uint32_t index, IXRInputSubsystem* subsystem);
    const dynamic_array<IXRInputSubsystem*>& GetSubsystems() const { return m_Subsystems; }
    const dynamic_array<uint64_t>& GetConnectedDeviceIds() const { return m_ConnectedDeviceIds; }
    const dynamic_array<IXRInputSubsystemListener*>& GetListeners() const { return m_Listeners; }
    uint8_t enabled = 1;

private:
    dynamic_array<IXRInputSubsystem*> m_Subsystems;
    dynamic_array<uint64_t> m_ConnectedDeviceIds;
    dynamic_array<IXRInputSubsystemListener*> m_Listeners;
};

XRInputSubsystemManager& GetXRInputSubsystemManager();
XRInputSubsystemManager* GetXRInputSubsystemManagerIfExists();
