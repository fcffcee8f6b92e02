#pragma once

// The XR module's subsystem side: the subsystem manager (descriptor records, owned objects and
// instances) with its ordered teardown, the registry of plug-in subsystem descriptors and the
// interface published for registering them, the three null providers, and the input subsystem
// of the built-in VR device support. In this application nothing registers or creates any of
// them beyond the idle singletons.

#include "Modules/XR/XRInput.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

struct SubsystemDescriptorRecord
{
    core::string id, pluginName, libraryName;
    dynamic_array<void*> extra;
};

class SubsystemObject
{
public:
    virtual ~SubsystemObject() = default;
};

class SubsystemInstance
{
public:
    virtual ~SubsystemInstance() = default;
    virtual void Stop() = 0;
};

class SubsystemManager
{
public:
    SubsystemManager();
    // The ordered teardown: script instances cleared, instances stopped and freed, descriptors,
    // objects B, references, script descriptors cleared, objects A.
    ~SubsystemManager();

    // Each takes ownership (allocated with the VR label through the helpers below).
    void AddDescriptor(SubsystemDescriptorRecord* record) { m_Descriptors.push_back(record); }
    void AddObjectA(SubsystemObject* object) { m_ObjectsA.push_back(object); }
    void AddObjectB(SubsystemObject* object) { m_ObjectsB.push_back(object); }
    void AddReference(void* reference) { m_References.push_back(reference); }
    void AddInstance(SubsystemInstance* instance) { m_Instances.push_back(instance); }
    size_t GetDescriptorCount() const { return m_Descriptors.size(); }
    size_t GetInstanceCount() const { return m_Instances.size(); }

    // The script-side clearing calls; by default the XR module's scripting class table.
    typedef void (*ScriptClearFunction)();
    static void SetScriptClearFunctions(ScriptClearFunction instances, ScriptClearFunction descriptors);

private:
    dynamic_array<SubsystemDescriptorRecord*> m_Descriptors;
    dynamic_array<SubsystemObject*> m_ObjectsA;
    dynamic_array<SubsystemObject*> m_ObjectsB;
    dynamic_array<void*> m_References;
    dynamic_array<SubsystemInstance*> m_Instances;
};

SubsystemManager& GetSubsystemManager();
SubsystemManager* GetSubsystemManagerIfExists();
// Runs the manager's static-init destroy step now (tests; normally the shut-down pass).
void DestroySubsystemManager();

// Objects the manager owns are allocated under the VR label and freed the same way.
template<typename T, typename... Args>
T* NewWithVRLabel(Args&&... args)
{
    void* memory = MallocWithLabel(sizeof(T), alignof(T), kMemVR, kAllocateOptionNone, __FILE__, __LINE__);
    return new (memory) T(static_cast<Args&&>(args)...);
}
template<typename T>
void DeleteWithVRLabel(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeWithLabel(object, kMemVR);
}

enum { kXRSubsystemDescriptorSize = 832 };
struct XRSubsystemDescriptor
{
    // Begins with the subsystem id as a terminated string; the rest is the plug-in's.
    uint8_t bytes[kXRSubsystemDescriptorSize];
    const char* GetId() const { return reinterpret_cast<const char*>(bytes); }
};

void RegisterXRSubsystemDescriptor(const XRSubsystemDescriptor* descriptor);
// Null when no descriptor has that id (ASCII case ignored).
const XRSubsystemDescriptor* FindXRSubsystemDescriptor(const char* id);
size_t GetXRSubsystemDescriptorCount();
const XRSubsystemDescriptor& GetXRSubsystemDescriptor(size_t index);
void ClearXRSubsystemDescriptors();

struct XRSubsystemRegistrationInterface
{
    void (*RegisterXRSubsystemDescriptor)(const XRSubsystemDescriptor* descriptor);
    bool (*QueryVRDevice)();
};
inline constexpr uint64_t kXRSubsystemRegistrationGUIDHigh = 0x3C1FEEFF22F14E65ULL;
inline constexpr uint64_t kXRSubsystemRegistrationGUIDLow = 0x80CCBA4F19682DF3ULL;
// Publishes the registration interface to native plug-ins (done once at start-up).
void RegisterXRSubsystemInterface();

class IZolvaXRCameraProvider
{
public:
    virtual bool GetFrame() = 0;
    virtual void SetCameraFacing() = 0;
    virtual bool GetProjection() = 0;
    virtual ~IZolvaXRCameraProvider() = default;
};
class DefaultXRCameraProvider : public IZolvaXRCameraProvider
{
public:
    bool GetFrame() override { return false; }
    void SetCameraFacing() override {}
    bool GetProjection() override { return false; }
};

class IXRExampleProvider
{
public:
    virtual void Example() = 0;
    virtual ~IXRExampleProvider() = default;
    virtual core::string GetName() = 0;
};
class DefaultXRExampleProvider : public IXRExampleProvider
{
public:
    void Example() override {}
    core::string GetName() override { return core::string(); }
};

class IZolvaXRInputProvider
{
public:
    virtual void UpdateDevices() = 0;
    virtual bool GetDeviceState() = 0;
    virtual bool HandleCommand() = 0;
    virtual ~IZolvaXRInputProvider() = default;
};
class DefaultXRInputProvider : public IZolvaXRInputProvider
{
public:
    void UpdateDevices() override {}
    bool GetDeviceState() override { return false; }
    bool HandleCommand() override { return false; }
};

DefaultXRCameraProvider& GetDefaultXRCameraProvider();
DefaultXRExampleProvider& GetDefaultXRExampleProvider();
DefaultXRInputProvider& GetDefaultXRInputProvider();

inline constexpr uint32_t kXRCommandSetHapticAmplitude = 0x58525230; // 'XRR0'
inline constexpr uint32_t kXRCommandDeviceCallback = 0x58524330;     // 'XRC0'

struct VRHapticRecord
{
    struct Channel
    {
        float amplitude;
        float reserved;
    };
    std::vector<Channel> channels;
};

// The VR device's callbacks the input subsystem forwards to.
struct VRDeviceInputCallbacks
{
    void (*deviceCommand)(int value, uint64_t deviceId);
};

class VRInputSubsystem : public IXRInputSubsystem
{
public:
    struct DeviceEntry
    {
        uint32_t localId;
        XRInputDevice device;
    };

    VRInputSubsystem();
    ~VRInputSubsystem() override;

    void Update() override { SyncConnections(); }
    bool SendDeviceCommand(uint32_t code, uint64_t deviceId, void* data, uint32_t size) override;
    XRInputDevice* FindDevice(uint64_t deviceId) override;
    void SyncConnections();

    // Filled by the VR device support (not part of this application).
    dynamic_array<DeviceEntry*>& Devices() { return m_Devices; }
    void SetHaptics(std::unordered_map<uint32_t, VRHapticRecord>* haptics) { m_Haptics = haptics; }
    void SetDeviceCallbacks(const VRDeviceInputCallbacks* callbacks) { m_DeviceCallbacks = callbacks; }
    uint8_t LastSeenEnabled() const { return m_LastEnabled; }

private:
    uint8_t m_LastEnabled = 1;
    dynamic_array<DeviceEntry*> m_Devices;
    std::unordered_map<uint32_t, VRHapticRecord>* m_Haptics = nullptr;
    const VRDeviceInputCallbacks* m_DeviceCallbacks = nullptr;
};

VRInputSubsystem& GetVRInputSubsystem();
