/*
 * Carries XR input from the player loop to its listeners. Player-loop steps and render hooks
 * invoke the module's callback lists; the subsystem manager sits on two of them, updates its
 * subsystems and then passes the update to each listener. Listeners and the feature readers work
 * on the device's state block, found through usage ids and checked offsets. Both the callbacks and
 * the manager live in lazily used holders, and the manager's constructor needs the callbacks.
 */
#include "Modules/XR/XRInput.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
    // Position in the table is the usage's index, so entries must keep their order. The groups
    // hold 3, 30, 23, 20 and 28 names, which add up to kXRFeatureUsageNameCount; a new name needs
    // a larger count, or the array is overrun.
    struct XRUsageNameTable
    {
        std::string names[kXRFeatureUsageNameCount];
        XRUsageNameTable()
        {
            int n = 0;
            for (const char* name : {"None", "IsTracked", "TrackingState"})
                names[n++] = name;
            // Each prefix takes six entries from index 3 on. CenterEyeRotation is at 3 + 3 * 6 + 1
            // = 22.
            for (const char* prefix : {"Device", "LeftEye", "RightEye", "CenterEye", "Camera"})
                for (const char* suffix : {"Position", "Rotation", "Velocity", "AngularVelocity", "Acceleration", "AngularAcceleration"})
                    names[n++] = std::string(prefix) + suffix;
            for (const char* name : {"BatteryLevel", "Primary2DAxis", "DPad", "Trigger", "Grip", "IndexTouch", "ThumbTouch",
                                     "Secondary2DAxis", "IndexFinger", "MiddleFinger", "RingFinger", "PinkyFinger", "CombinedTrigger",
                                     "PrimaryButton", "PrimaryTouch", "SecondaryButton", "SecondaryTouch", "GripButton", "TriggerButton",
                                     "MenuButton", "2DAxisClick", "2DAxisTouch", "Thumbrest"})
                names[n++] = name;
            // Button names count from 0 and axis names from 1, so ButtonId0 is at index 56,
            // AxisId1 at 76 and AxisId28 at 103.
            for (int i = 0; i <= 19; ++i)
                names[n++] = "ButtonId" + std::to_string(i);
            for (int i = 1; i <= 28; ++i)
                names[n++] = "AxisId" + std::to_string(i);
        }
    };

    const XRUsageNameTable& UsageNames()
    {
        // Built on first use and never changed afterwards, so the name pointers handed out stay
        // valid.
        static const XRUsageNameTable table;
        return table;
    }

    // Finds where a feature's value starts, or gives null if the index, the type, the offset list
    // or the state block does not allow the read. The Read functions rely on it for all their
    // checks.
    const uint8_t* FeatureAddress(const XRInputDevice& device, int index, int32_t type)
    {
        if (index < 0 || (size_t)index >= device.inputFeatures.size())
            return nullptr;
        if (device.inputFeatures[index].featureType != type)
            return nullptr;
        // The offsets are a separate array and may be shorter than the feature list.
        if ((size_t)index >= device.stateOffsets.size() || device.stateBytes == nullptr)
            return nullptr;
        const uint32_t offset = device.stateOffsets[index];
        // A value that would run past the state block is not read.
        const uint32_t width = type == kXRFeatureButton ? 1 : type == kXRFeatureAxis ? 4 : 8;
        // The sum is made in 64 bits so that a large offset cannot wrap. With a 64-byte block and
        // offset 60, an axis ends at 64 and is read, while a 2D axis would end at 68 and is
        // refused. A negative size is ruled out first, as the cast would make it huge.
        if (device.stateSize < 0 || (uint64_t)offset + width > (uint64_t)device.stateSize)
            return nullptr;
        return device.stateBytes + offset;
    }

    template<typename T>
    bool ContainsValue(const dynamic_array<T>& array, const T& value)
    {
        return std::find(array.begin(), array.end(), value) != array.end();
    }

    template<typename T>
    void RemoveValue(dynamic_array<T>& array, const T& value)
    {
        // Removing the first match is enough, because the lists that use this refuse duplicates
        // when adding.
        auto found = std::find(array.begin(), array.end(), value);
        if (found != array.end())
            array.erase(found);
    }

    // Module callbacks: steps and hooks.
    void XREarlyUpdateStep()
    {
        XRModuleCallbacks& callbacks = GetXRModuleCallbacks();
        callbacks.xrEarlyUpdate.Invoke();
        // Runs after the whole first list, for callbacks that depend on its results.
        callbacks.xrEarlyUpdateLate.Invoke();
    }
    void XRUpdateStep() { GetXRModuleCallbacks().xrUpdate.Invoke(); }
    void XRFixedUpdateStep() { GetXRModuleCallbacks().xrFixedUpdate.Invoke(); }
    void XRPauseChanged(bool paused) { GetXRModuleCallbacks().pauseChanged.Invoke(paused); }

    // Plain functions, so the same address can be registered, looked up and unregistered. They
    // tell the listeners which of the two updates is running.
    void XRManagerDynamicUpdate() { GetXRInputSubsystemManager().Update(kXRUpdateDynamic); }
    void XRManagerBeforeRenderUpdate() { GetXRInputSubsystemManager().Update(kXRUpdateBeforeRender); }

    RuntimeStatic<XRModuleCallbacks>& XRModuleCallbacksHolder()
    {
        static RuntimeStatic<XRModuleCallbacks> holder(kMemVR, 16, "XR", "XRModuleCallbacks", true, -100);
        return holder;
    }

    RuntimeStatic<XRInputSubsystemManager>& XRInputSubsystemManagerHolder()
    {
        static RuntimeStatic<XRInputSubsystemManager> holder(kMemVR, 16, "XR", "XRInputSubsystemManager", true, -1);
        return holder;
    }

    // The holders join the static-init list when the program starts.
    struct XRInputHoldersInit
    {
        XRInputHoldersInit()
        {
            // If nothing has asked for the holders earlier, the manager's is built second and so
            // destroyed first, while the callbacks holder that the manager's destructor consults
            // still exists.
            XRModuleCallbacksHolder();
            XRInputSubsystemManagerHolder();
        }
    } gXRInputHoldersInit;
}

const char* GetXRFeatureUsageName(int index)
{
    // Index 103 is the last valid one; from 104 on the result is null, so a caller can loop until
    // null.
    if (index < 0 || index >= kXRFeatureUsageNameCount)
        return nullptr;
    return UsageNames().names[index].c_str();
}

uint32_t ComputeXRUsageId(const char* name)
{
    // The hash covers the characters without the closing zero. The name must not be null.
    return ComputeHashMapXXH32(name, std::strlen(name));
}

XRInputFeatureUsage MakeFeatureUsage(const char* name)
{
    XRInputFeatureUsage usage;
    usage.content = name;
    usage.id = ComputeXRUsageId(name);
    return usage;
}

// Returns the first feature that has a matching hint, so feature order decides between duplicates.
// Only the id is compared, never the text.
int FindFeatureByUsage(const XRInputDevice& device, const XRInputFeatureUsage& usage)
{
    for (size_t i = 0; i < device.inputFeatures.size(); ++i)
        for (const XRInputFeatureUsage& hint : device.inputFeatures[i].usageHints)
            if (hint.id == usage.id)
                return (int)i;
    // The Read functions accept this value and return false, so a result can be passed on
    // unchecked.
    return -1;
}

int GetFeatureType(const XRInputDevice& device, int index)
{
    // The -1 cannot be confused with a real type, nor with the 0 of a feature whose type was not
    // set.
    if (index < 0 || (size_t)index >= device.inputFeatures.size())
        return -1;
    return device.inputFeatures[index].featureType;
}

// Leaves out untouched when it returns false, as the other two readers do, so the caller's initial
// value serves as the default.
bool ReadFeatureBool(const XRInputDevice& device, int index, bool& out)
{
    const uint8_t* at = FeatureAddress(device, index, kXRFeatureButton);
    if (at == nullptr)
        return false;
    out = *at != 0;
    return true;
}

bool ReadFeatureFloat(const XRInputDevice& device, int index, float& out)
{
    const uint8_t* at = FeatureAddress(device, index, kXRFeatureAxis);
    if (at == nullptr)
        return false;
    // Copied byte by byte, since an offset need not be aligned for a float.
    std::memcpy(&out, at, sizeof(float));
    return true;
}

bool ReadFeatureVector2(const XRInputDevice& device, int index, float out[2])
{
    const uint8_t* at = FeatureAddress(device, index, kXRFeatureAxis2D);
    if (at == nullptr)
        return false;
    std::memcpy(out, at, 2 * sizeof(float));
    return true;
}

XRModuleCallbacks::XRModuleCallbacks()
{
    PlayerLoopStepTable& table = PlayerLoopStepTable::Get();
    // The steps look the callbacks up when they run, so nothing registered here holds a pointer to
    // this object.
    table.RegisterNativeStep("Initialization", "XREarlyUpdate", &XREarlyUpdateStep);
    table.RegisterNativeStep("EarlyUpdate", "XRUpdate", &XRUpdateStep);
    table.RegisterNativeStep("FixedUpdate", "XRFixedUpdate", &XRFixedUpdateStep);
    PlayerLoopModuleHooks& hooks = GetPlayerLoopModuleHooks();
    // Each hook is a single pointer, not a list, so this replaces whatever was set before.
    hooks.frameStartedXR = &FrameStartedXR;
    hooks.frameCompleteXR = &FrameCompleteXR;
    hooks.framePostPresentXR = &FramePostPresentXR;
    GlobalCallbacks::Get().playerPauseChanged.Register(&XRPauseChanged);
}

XRModuleCallbacks::~XRModuleCallbacks()
{
    GlobalCallbacks::Get().playerPauseChanged.Unregister(&XRPauseChanged);
    PlayerLoopModuleHooks& hooks = GetPlayerLoopModuleHooks();
    // A hook is cleared only if it still points at this module's function; one set by someone else
    // since then stays.
    if (hooks.frameStartedXR == &FrameStartedXR)
        hooks.frameStartedXR = nullptr;
    if (hooks.frameCompleteXR == &FrameCompleteXR)
        hooks.frameCompleteXR = nullptr;
    if (hooks.framePostPresentXR == &FramePostPresentXR)
        hooks.framePostPresentXR = nullptr;
    PlayerLoopStepTable& table = PlayerLoopStepTable::Get();
    table.RegisterNativeStep("Initialization", "XREarlyUpdate", nullptr);
    table.RegisterNativeStep("EarlyUpdate", "XRUpdate", nullptr);
    table.RegisterNativeStep("FixedUpdate", "XRFixedUpdate", nullptr);
}

XRModuleCallbacks& GetXRModuleCallbacks() { return *XRModuleCallbacksHolder().Get(); }

void FrameStartedXR()
{
    XRModuleCallbacks& callbacks = GetXRModuleCallbacks();
    // Device ownership is not taken at all when nobody listens.
    if (callbacks.renderThreadFrameStarted.GetNumRegistered() > 0)
    {
        // Decided once and kept, so the release below matches the acquire even if a callback
        // changes the threading mode.
        const bool threaded = GetGfxThreadingMode() == kGfxThreadingModeThreaded && IsGfxDevice();
        if (threaded)
            GetGfxDevice().AcquireThreadOwnership();
        callbacks.renderThreadFrameStarted.Invoke(nullptr);
        if (threaded)
            GetGfxDevice().ReleaseThreadOwnership();
    }
    // Runs after ownership is released. This list also carries the manager's before-render update.
    callbacks.frameStarted.Invoke();
}

void FrameCompleteXR() { GetXRModuleCallbacks().frameComplete.Invoke(); }
// The display index is dropped, so callbacks cannot tell which display was presented.
void FramePostPresentXR(int) { GetXRModuleCallbacks().framePostPresent.Invoke(); }

XRInputSubsystemManager::XRInputSubsystemManager()
    : m_Subsystems(kMemVR), m_ConnectedDeviceIds(kMemVR), m_Listeners(kMemVR)
{
    // Asking for the callbacks here makes sure they exist before the manager hooks into them.
    XRModuleCallbacks& callbacks = GetXRModuleCallbacks();
    if (!callbacks.xrUpdate.IsRegistered(&XRManagerDynamicUpdate))
        callbacks.xrUpdate.Register(&XRManagerDynamicUpdate);
    if (!callbacks.frameStarted.IsRegistered(&XRManagerBeforeRenderUpdate))
        callbacks.frameStarted.Register(&XRManagerBeforeRenderUpdate);
}

XRInputSubsystemManager::~XRInputSubsystemManager()
{
    // The lists only; subsystems and listeners belong to others. The update entries stay out of
    // a destroyed manager's way.
    if (XRModuleCallbacks* callbacks = XRModuleCallbacksHolder().GetIfExists())
    {
        callbacks->xrUpdate.Unregister(&XRManagerDynamicUpdate);
        callbacks->frameStarted.Unregister(&XRManagerBeforeRenderUpdate);
    }
}

void XRInputSubsystemManager::AddListener(IXRInputSubsystemListener* listener)
{
    // A listener entered twice would get every event twice, so null and repeated entries are
    // ignored.
    if (listener != nullptr && !ContainsValue(m_Listeners, listener))
        m_Listeners.push_back(listener);
}

void XRInputSubsystemManager::RemoveListener(IXRInputSubsystemListener* listener)
{
    RemoveValue(m_Listeners, listener);
}

void XRInputSubsystemManager::DeviceConnected(XRInputDevice& device)
{
    if (ContainsValue(m_ConnectedDeviceIds, device.deviceId))
        return;
    // The id is listed before the listeners are told, so a listener that checks the connected ids
    // finds the new device. A second connect with the same id stops above.
    m_ConnectedDeviceIds.push_back(device.deviceId);
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->OnDeviceConnected(device);
}

void XRInputSubsystemManager::DeviceDisconnected(XRInputDevice& device)
{
    if (!ContainsValue(m_ConnectedDeviceIds, device.deviceId))
        return;
    // The reverse of connecting: listeners hear of it first and the id goes last, so it still
    // counts as connected during their calls. Unknown ids never reach them.
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->OnDeviceDisconnected(device);
    RemoveValue(m_ConnectedDeviceIds, device.deviceId);
}

XRInputDevice* XRInputSubsystemManager::GetDevice(uint64_t deviceId)
{
    // The high half of the id picks the slot, and the whole id goes to the subsystem. Id
    // 0x0000000200000005 asks slot 2; a small id such as 41 asks slot 0.
    const uint64_t index = deviceId >> 32;
    if (index >= m_Subsystems.size() || m_Subsystems[index] == nullptr)
        return nullptr;
    return m_Subsystems[index]->FindDevice(deviceId);
}

bool XRInputSubsystemManager::SendDeviceCommand(uint32_t code, uint64_t deviceId, void* data, uint32_t size)
{
    const uint64_t index = deviceId >> 32;
    // False can mean an empty slot as well as a command the subsystem itself turned down.
    if (index >= m_Subsystems.size() || m_Subsystems[index] == nullptr)
        return false;
    return m_Subsystems[index]->SendDeviceCommand(code, deviceId, data, size);
}

void XRInputSubsystemManager::Update(int updateType)
{
    // Slots stay when their subsystem is taken away: only a subsystem present counts.
    bool anySubsystem = false;
    for (size_t i = 0; i < m_Subsystems.size(); ++i)
        if (m_Subsystems[i] != nullptr)
        {
            anySubsystem = true;
            m_Subsystems[i]->Update();
        }
    // Without a subsystem the listeners get no updates, though connects and disconnects still
    // reach them. Otherwise they run after every subsystem has updated, so they read this update's
    // state.
    if (!anySubsystem)
        return;
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->OnUpdate(updateType);
}

void XRInputSubsystemManager::SetSubsystem(uint32_t index, IXRInputSubsystem* subsystem)
{
    // Fills the gap with null slots: index 2 on an empty list gives three slots, the first two
    // null. The pointer is stored without ownership, and passing null empties a slot.
    while (m_Subsystems.size() <= index)
        m_Subsystems.push_back(nullptr);
    m_Subsystems[index] = subsystem;
}

XRInputSubsystemManager& GetXRInputSubsystemManager() { return *XRInputSubsystemManagerHolder().Get(); }
XRInputSubsystemManager* GetXRInputSubsystemManagerIfExists() { return XRInputSubsystemManagerHolder().GetIfExists(); }

IXRInputSubsystemListener::IXRInputSubsystemListener()
{
    // The derived part does not exist yet, which is fine because AddListener only stores the
    // pointer and calls nothing on it.
    GetXRInputSubsystemManager().AddListener(this);
}

IXRInputSubsystemListener::~IXRInputSubsystemListener()
{
    // Uses the variant that may return null, so a listener destroyed late does not create a new
    // manager.
    if (XRInputSubsystemManager* manager = GetXRInputSubsystemManagerIfExists())
        manager->RemoveListener(this);
}

void IXRInputSubsystemListener::ReplayConnectedDevices()
{
    XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
    // A copy, so the loop is unaffected if a listener's reaction connects or disconnects a device.
    const dynamic_array<uint64_t> ids = manager.GetConnectedDeviceIds();
    // Ids whose subsystem slot is empty, or whose subsystem does not know them, are skipped.
    // OnDeviceConnected is pure virtual here, which is why the base constructor cannot make this
    // call itself.
    for (uint64_t id : ids)
        if (XRInputDevice* device = manager.GetDevice(id))
            OnDeviceConnected(*device);
}
