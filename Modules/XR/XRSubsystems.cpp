/*
 * Holds the registry of XR subsystem descriptors, tears down the subsystem manager's objects, and
 * implements a VR input subsystem that connects devices and takes commands. The singletons sit in
 * holders set up at program start, together with a static-init node that publishes the
 * registration interface to the plugin registry. A descriptor is accepted only if its id is among
 * the enabled VR devices in the build settings, and one with an id already present replaces the
 * earlier entry. Ids are compared without regard to ASCII case throughout.
 */
#include "Modules/XR/XRSubsystems.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

namespace
{
    void ClearManagedInstancesThroughTable()
    {
        // A null slot: a script exception is logged rather than returned.
        Scripting::ZolvaEngine::Experimental::Internal_SubsystemInstancesProxy::Internal_ClearManagedInstances(nullptr);
    }

    void ClearManagedDescriptorsThroughTable()
    {
        Scripting::ZolvaEngine::Experimental::Internal_SubsystemDescriptorsProxy::Internal_ClearManagedDescriptors(nullptr);
    }

    // SubsystemManager's destructor calls through these pointers, so another pair can stand in for
    // the script calls.
    SubsystemManager::ScriptClearFunction gClearInstances = &ClearManagedInstancesThroughTable;
    SubsystemManager::ScriptClearFunction gClearDescriptors = &ClearManagedDescriptorsThroughTable;

    struct XRDescriptorRegistry
    {
        std::vector<XRSubsystemDescriptor> descriptors;
    };

    // Like the other holders below, a function-local static: it is constructed on the first call,
    // so it does not depend on the order in which source files are initialised.
    RuntimeStatic<SubsystemManager>& SubsystemManagerHolder()
    {
        static RuntimeStatic<SubsystemManager> holder(kMemVR, 16, "XR", "SubsystemManager", true, 0);
        return holder;
    }
    RuntimeStatic<XRDescriptorRegistry>& DescriptorRegistryHolder()
    {
        static RuntimeStatic<XRDescriptorRegistry> holder(kMemVR, 16, "XR", "XRSubsystemDescriptorRegistry", true, 0);
        return holder;
    }
    RuntimeStatic<DefaultXRCameraProvider>& CameraProviderHolder()
    {
        static RuntimeStatic<DefaultXRCameraProvider> holder(kMemVR, 16, "XR", "DefaultXRCameraProvider", true, 0);
        return holder;
    }
    RuntimeStatic<DefaultXRExampleProvider>& ExampleProviderHolder()
    {
        static RuntimeStatic<DefaultXRExampleProvider> holder(kMemVR, 16, "XR", "DefaultXRExampleProvider", true, 0);
        return holder;
    }
    RuntimeStatic<DefaultXRInputProvider>& InputProviderHolder()
    {
        static RuntimeStatic<DefaultXRInputProvider> holder(kMemVR, 16, "XR", "DefaultXRInputProvider", true, 0);
        return holder;
    }
    RuntimeStatic<VRInputSubsystem>& VRInputSubsystemHolder()
    {
        static RuntimeStatic<VRInputSubsystem> holder(kMemVR, 16, "XR", "VRInputSubsystem", true, 0);
        return holder;
    }

    bool QueryActiveVRDevice()
    {
        // Only a VR device could answer; this application installs none.
        return GetVRDeviceInterface() != nullptr;
    }

    // The registry receives the address of this table, so it is a file-level constant and not a
    // temporary.
    const XRSubsystemRegistrationInterface kXRRegistrationInterface = {&RegisterXRSubsystemDescriptor, &QueryActiveVRDevice};

    void PublishXRRegistration(void*) { RegisterXRSubsystemInterface(); }

    // The holders and the publishing node join the static-init list when the program starts.
    struct XRSubsystemHoldersInit
    {
        // The list is given the address of this member, so the destructor takes it off again
        // before the node goes away.
        StaticInitNode publishNode;
        XRSubsystemHoldersInit()
        {
            // These calls are made to construct the holders; the returned references are not
            // needed.
            SubsystemManagerHolder();
            DescriptorRegistryHolder();
            CameraProviderHolder();
            ExampleProviderHolder();
            InputProviderHolder();
            VRInputSubsystemHolder();
            RegisterStaticInitNode(&publishNode, &PublishXRRegistration, nullptr, 0, nullptr);
        }
        ~XRSubsystemHoldersInit() { UnregisterStaticInitNode(&publishNode); }
    } gXRSubsystemHoldersInit;

    bool EqualIdsIgnoringCase(const char* a, const char* b)
    {
        for (; *a != '\0' && *b != '\0'; ++a, ++b)
            if (ToLowerASCII(*a) != ToLowerASCII(*b))
                return false;
        // The loop ends at the first terminator of either string, so the ids are equal only if
        // both end there. For abc and abcd this compares a terminator with d and gives false.
        return *a == *b;
    }

    // The id ends at the first NUL inside the record; a record without one is not a descriptor.
    bool HasTerminatedId(const XRSubsystemDescriptor& descriptor)
    {
        return std::memchr(descriptor.bytes, 0, kXRSubsystemDescriptorSize) != nullptr;
    }
}

SubsystemManager::SubsystemManager()
    : m_Descriptors(kMemDynamicArray), m_ObjectsA(kMemDynamicArray), m_ObjectsB(kMemDynamicArray),
      m_References(kMemDynamicArray), m_Instances(kMemDynamicArray)
{
}

// The order matters. Script-side instances are cleared while the native ones still exist,
// instances are stopped before they are deleted, and the descriptor records go only after the
// instances. The script-side descriptors are cleared before m_ObjectsA is deleted.
SubsystemManager::~SubsystemManager()
{
    // Without a Mono manager there is no script side to clear, so the call is skipped; the native
    // cleanup below runs either way.
    if (GetMonoManagerPtr() != nullptr && gClearInstances != nullptr)
        gClearInstances();
    for (SubsystemInstance* instance : m_Instances)
    {
        instance->Stop();
        DeleteWithVRLabel(instance);
    }
    m_Instances.clear();
    for (SubsystemDescriptorRecord* record : m_Descriptors)
        DeleteWithVRLabel(record);
    m_Descriptors.clear();
    for (SubsystemObject* object : m_ObjectsB)
        DeleteWithVRLabel(object);
    m_ObjectsB.clear();
    // These entries are dropped without being deleted, unlike those of the other four lists.
    m_References.clear();
    if (GetMonoManagerPtr() != nullptr && gClearDescriptors != nullptr)
        gClearDescriptors();
    for (SubsystemObject* object : m_ObjectsA)
        DeleteWithVRLabel(object);
    m_ObjectsA.clear();
}

void SubsystemManager::SetScriptClearFunctions(ScriptClearFunction instances, ScriptClearFunction descriptors)
{
    // Null restores the default, so after this call neither pointer is null.
    gClearInstances = instances != nullptr ? instances : &ClearManagedInstancesThroughTable;
    gClearDescriptors = descriptors != nullptr ? descriptors : &ClearManagedDescriptorsThroughTable;
}

SubsystemManager& GetSubsystemManager() { return *SubsystemManagerHolder().Get(); }
SubsystemManager* GetSubsystemManagerIfExists() { return SubsystemManagerHolder().GetIfExists(); }
void DestroySubsystemManager() { SubsystemManagerHolder().Destroy(); }

// Registers a copy, so the caller may release its descriptor afterwards. A null or unterminated
// descriptor, missing build settings or an id that is not enabled makes the call return without a
// change.
void RegisterXRSubsystemDescriptor(const XRSubsystemDescriptor* descriptor)
{
    // Checked before GetId, because the id is then read as a C string and the comparison relies on
    // its terminator.
    if (descriptor == nullptr || !HasTerminatedId(*descriptor))
        return;
    const char* id = descriptor->GetId();
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return;
    // Stays false for an empty list of enabled devices, so nothing can be registered then.
    bool enabled = false;
    for (const core::string& name : settings->enabledVRDevices)
        if (EqualIdsIgnoringCase(name.c_str(), id))
            enabled = true;
    if (!enabled)
        return;
    std::vector<XRSubsystemDescriptor>& list = DescriptorRegistryHolder()->descriptors;
    auto same = std::find_if(list.begin(), list.end(), [&](const XRSubsystemDescriptor& d) { return EqualIdsIgnoringCase(d.GetId(), id); });
    // Copy first: the descriptor handed in may be one of ours.
    const XRSubsystemDescriptor copy = *descriptor;
    // Erasing and appending keeps one entry per id but moves a replaced one to the end: with A, B,
    // C in the list, registering b again gives A, C, b. Indices held by callers can change, and
    // the descriptor and id passed in may point to another entry after the erase.
    if (same != list.end())
        list.erase(same);
    list.push_back(copy);
}

// The result points into the registry's vector, so it is valid only until the next registration or
// clear. A null id or one that is not found gives null.
const XRSubsystemDescriptor* FindXRSubsystemDescriptor(const char* id)
{
    if (id == nullptr)
        return nullptr;
    for (const XRSubsystemDescriptor& descriptor : DescriptorRegistryHolder()->descriptors)
        if (EqualIdsIgnoringCase(descriptor.GetId(), id))
            return &descriptor;
    return nullptr;
}

size_t GetXRSubsystemDescriptorCount() { return DescriptorRegistryHolder()->descriptors.size(); }
// The index is not checked and must be below GetXRSubsystemDescriptorCount. The reference ends
// with the next registration or clear.
const XRSubsystemDescriptor& GetXRSubsystemDescriptor(size_t index) { return DescriptorRegistryHolder()->descriptors[index]; }
void ClearXRSubsystemDescriptors() { DescriptorRegistryHolder()->descriptors.clear(); }

void RegisterXRSubsystemInterface()
{
    // Without a registry nothing is published and the call has no effect. The cast only fits the
    // parameter type: the table is const and must not be written through that pointer.
    if (PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry())
        registry->RegisterInterfaceSplit(kXRSubsystemRegistrationGUIDHigh, kXRSubsystemRegistrationGUIDLow,
                                         const_cast<XRSubsystemRegistrationInterface*>(&kXRRegistrationInterface));
}

DefaultXRCameraProvider& GetDefaultXRCameraProvider() { return *CameraProviderHolder().Get(); }
DefaultXRExampleProvider& GetDefaultXRExampleProvider() { return *ExampleProviderHolder().Get(); }
DefaultXRInputProvider& GetDefaultXRInputProvider() { return *InputProviderHolder().Get(); }

VRInputSubsystem::VRInputSubsystem() : m_Devices(kMemVR) {}

VRInputSubsystem::~VRInputSubsystem() = default;

// Brings the devices in line with the manager's enabled value. It acts on a change only, so
// repeated calls with the same value do not connect or disconnect a device twice.
void VRInputSubsystem::SyncConnections()
{
    XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
    // Read once, so that every entry in the loop is treated alike even if a connection callback
    // changes the manager's value.
    const uint8_t enabled = manager.enabled;
    if (enabled == m_LastEnabled)
        return;
    for (DeviceEntry* entry : m_Devices)
    {
        // Only the value 1 connects; a change to another value disconnects.
        if (enabled == 1)
            manager.DeviceConnected(entry->device);
        else
            manager.DeviceDisconnected(entry->device);
    }
    m_LastEnabled = enabled;
}

// The result tells whether the command was accepted, not whether a device acted on it. An unknown
// code gives false.
bool VRInputSubsystem::SendDeviceCommand(uint32_t code, uint64_t deviceId, void* data, uint32_t size)
{
    if (code == kXRCommandSetHapticAmplitude)
    {
        // The payload must be exactly one 4-byte float. It is copied out with memcpy since the
        // untyped pointer may not be aligned for a float.
        if (size != 4 || m_Haptics == nullptr || data == nullptr)
            return false;
        float value;
        std::memcpy(&value, data, sizeof(value));
        // Haptics are keyed by the low 32 bits of the device id, as in FindDevice.
        auto found = m_Haptics->find((uint32_t)deviceId);
        if (found != m_Haptics->end() && !found->second.channels.empty())
            found->second.channels[0].amplitude = value < 0.0f ? 0.0f : std::min(value, 1.0f);
        // Also reached when the device has no haptics entry or no channels, in which case nothing
        // was stored.
        return true;
    }
    if (code == kXRCommandDeviceCallback)
    {
        // Here the full 64-bit id is passed on, and a missing callback still counts as accepted.
        if (m_DeviceCallbacks != nullptr && m_DeviceCallbacks->deviceCommand != nullptr)
            m_DeviceCallbacks->deviceCommand(15, deviceId);
        return true;
    }
    return false;
}

// Compares the low 32 bits only: 0x500000007 finds the entry with local id 7, as does plain 7. The
// list stores pointers to entries, so a returned device does not move when the list grows.
XRInputDevice* VRInputSubsystem::FindDevice(uint64_t deviceId)
{
    const uint32_t local = (uint32_t)deviceId;
    for (DeviceEntry* entry : m_Devices)
        if (entry->localId == local)
            return &entry->device;
    return nullptr;
}

VRInputSubsystem& GetVRInputSubsystem() { return *VRInputSubsystemHolder().Get(); }
