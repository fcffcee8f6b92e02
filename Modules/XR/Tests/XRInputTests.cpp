/*
 * Tests the XR module through its process-wide singletons: usage names and feature reads, the
 * input subsystem manager, the player loop callbacks, the teardown of the subsystem manager, the
 * descriptor registry and the VR input subsystem. Fakes write what happens to them into shared
 * string logs, and comparing a log with an expected list checks the calls and their order
 * together. Because the singletons outlive a test, a test that changes them has to put them back,
 * or later tests see its subsystems, devices, callbacks or build settings.
 */
#include "Modules/XR/XRInput.h"
#include "Modules/XR/XRSubsystems.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace
{
    // The build settings are an engine object: this program brings up the object layer once.
    class XRObjectLayer : public testing::Environment
    {
    public:
        void SetUp() override
        {
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
            ObjectLayerInitializeGraphics();
        }
    };
    // The initializer registers the environment before main runs, and googletest takes ownership
    // of the object, so nothing here deletes it.
    testing::Environment* const gXRObjectLayer = testing::AddGlobalTestEnvironment(new XRObjectLayer);

    std::vector<std::string> gXRLog;

    XRInputDevice MakeDevice(uint64_t id)
    {
        XRInputDevice device;
        device.deviceName = "Device";
        device.deviceId = id;
        return device;
    }

    // Logs updates, remembers the last command and finds devices by linear search. It holds plain
    // pointers, so the test has to keep the devices alive. Commands are accepted whatever they
    // are, so a false from the manager means that none was passed on.
    class FakeSubsystem : public IXRInputSubsystem
    {
    public:
        void Update() override { gXRLog.push_back("subsystem update"); }
        bool SendDeviceCommand(uint32_t code, uint64_t deviceId, void*, uint32_t) override
        {
            lastCommand = code;
            lastDevice = deviceId;
            return true;
        }
        XRInputDevice* FindDevice(uint64_t deviceId) override
        {
            for (XRInputDevice* device : devices)
                if (device->deviceId == deviceId)
                    return device;
            return nullptr;
        }
        std::vector<XRInputDevice*> devices;
        uint32_t lastCommand = 0;
        uint64_t lastDevice = 0;
    };

    class RecordingListener : public IXRInputSubsystemListener
    {
    public:
        // Replay is asked for here, in the derived constructor, because a virtual call made while
        // the base class is being constructed would not reach the overrides below. m_Name is
        // already set by then, which the log lines need.
        explicit RecordingListener(const char* name) : m_Name(name) { ReplayConnectedDevices(); }
        void OnDeviceConnected(XRInputDevice& device) override { gXRLog.push_back(m_Name + " connected " + std::to_string(device.deviceId)); }
        void OnDeviceDisconnected(XRInputDevice& device) override { gXRLog.push_back(m_Name + " disconnected " + std::to_string(device.deviceId)); }
        void OnUpdate(int type) override { gXRLog.push_back(m_Name + " update " + std::to_string(type)); }

    private:
        std::string m_Name;
    };

    class XRManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override { gXRLog.clear(); }
        // The test's local fakes are already destroyed when this runs, so their slots must be
        // cleared before anything updates the manager again.
        void TearDown() override
        {
            XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
            for (uint32_t i = 0; i < manager.GetSubsystems().size(); ++i)
                manager.SetSubsystem(i, nullptr);
            // The list shrinks with each disconnect, so the first id is taken until none is left.
            // A device built from the id is enough, because the manager matches by id.
            while (manager.GetConnectedDeviceIds().size() > 0)
            {
                XRInputDevice device = MakeDevice(manager.GetConnectedDeviceIds()[0]);
                manager.DeviceDisconnected(device);
            }
            gXRLog.clear();
        }
    };
}

// The samples sit at the borders of the runs in the table: ButtonId0 to ButtonId19 fill 56 to 75,
// and AxisId1 to AxisId28 fill 76 to 103, the last index. Button numbers start at 0 but axis
// numbers at 1. A name inserted in the middle would shift the later entries and fail here.
TEST(XRUsages, TheVocabularyHas104NamesInItsOrder)
{
    struct Case { int index; const char* name; };
    const Case cases[] = {{0, "None"}, {2, "TrackingState"}, {3, "DevicePosition"}, {8, "DeviceAngularAcceleration"},
                          {32, "CameraAngularAcceleration"}, {33, "BatteryLevel"}, {55, "Thumbrest"}, {56, "ButtonId0"},
                          {75, "ButtonId19"}, {76, "AxisId1"}, {103, "AxisId28"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, GetXRFeatureUsageName(c.index)) << c.index;
    EXPECT_EQ(nullptr, GetXRFeatureUsageName(104));
    EXPECT_EQ(nullptr, GetXRFeatureUsageName(-1));
}

// The id is XXH32 over the characters of the name without its terminator, 7 bytes for Trigger. The
// hash sees raw bytes, so usage names are case-sensitive.
TEST(XRUsages, IdsAreTheSeededHashOfTheName)
{
    // Reference values of the published hash with the engine's seed, computed independently.
    EXPECT_EQ(XXH32("Trigger", 7, 0x8F37154Bu), MakeFeatureUsage("Trigger").id);
    EXPECT_NE(MakeFeatureUsage("Trigger").id, MakeFeatureUsage("trigger").id);
    EXPECT_EQ(MakeFeatureUsage("Grip"), MakeFeatureUsage("Grip"));
    EXPECT_EQ(std::string("Grip"), MakeFeatureUsage("Grip").content.c_str());
}

// Five features share one state block: a button at offset 0, an axis at 4, a 2D axis at 8, an axis
// whose offset is out of reach, and an entry of type 7 without an offset. A read succeeds when the
// type fits, an offset exists and the value lies inside the block.
TEST(XRFeatures, LookupAndReadsFollowTheTypeAndTheStateBlock)
{
    XRInputDevice device = MakeDevice(1);
    const int types[] = {kXRFeatureButton, kXRFeatureAxis, kXRFeatureAxis2D, kXRFeatureAxis, 7};
    const char* usages[] = {"PrimaryButton", "Trigger", "Primary2DAxis", "Trigger", "Grip"};
    for (int i = 0; i < 5; ++i)
    {
        XRInputFeature feature;
        feature.featureType = types[i];
        feature.usageHints.push_back(MakeFeatureUsage(usages[i]));
        device.inputFeatures.push_back(feature);
    }
    uint8_t state[24] = {};
    state[0] = 3;
    const float trigger = 0.25f, axis[2] = {0.5f, -0.75f};
    std::memcpy(state + 4, &trigger, 4);
    std::memcpy(state + 8, axis, 8);
    for (uint32_t offset : {0u, 4u, 8u, 20u})  // the fourth feature's value would run past the block
        device.stateOffsets.push_back(offset);
    device.stateBytes = state;
    // The block is declared two bytes shorter than the array: a float at offset 20 needs bytes 20
    // to 23, but the last one allowed is 21. The array itself still has them, so a missing bounds
    // check would show up as a wrong result and not as a stray read.
    device.stateSize = sizeof(state) - 2;

    EXPECT_EQ(1, FindFeatureByUsage(device, MakeFeatureUsage("Trigger")));  // the first of two
    EXPECT_EQ(-1, FindFeatureByUsage(device, MakeFeatureUsage("MenuButton")));
    EXPECT_EQ(7, GetFeatureType(device, 4));
    EXPECT_EQ(-1, GetFeatureType(device, 5));

    bool pressed = false;
    float value = 9.0f;
    float pair[2] = {9, 9};
    EXPECT_TRUE(ReadFeatureBool(device, 0, pressed));
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(ReadFeatureFloat(device, 1, value));
    EXPECT_EQ(0.25f, value);
    EXPECT_TRUE(ReadFeatureVector2(device, 2, pair));
    EXPECT_EQ(0.5f, pair[0]);
    EXPECT_EQ(-0.75f, pair[1]);

    // The value is set to 9 again so that the check after the failed read can show that the output
    // was left untouched.
    value = 9.0f;
    EXPECT_FALSE(ReadFeatureFloat(device, 0, value));  // a button is not an axis
    EXPECT_EQ(9.0f, value);
    EXPECT_FALSE(ReadFeatureFloat(device, 3, value));  // past the state block
    EXPECT_FALSE(ReadFeatureBool(device, 4, pressed)); // no offset for it
    EXPECT_FALSE(ReadFeatureBool(device, 9, pressed));
    device.stateBytes = nullptr;
    EXPECT_FALSE(ReadFeatureBool(device, 0, pressed));
}

// Also when a subsystem was set and taken away again: its empty slot is no subsystem.
TEST_F(XRManagerTest, WithoutSubsystemsTheUpdateCallsNobody)
{
    XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
    FakeSubsystem subsystem;
    // Setting slot 1 and clearing it leaves a null entry behind, so the update has to tell a list
    // of empty slots from one with a subsystem in it. Listeners are skipped too when no subsystem
    // is present, hence the empty log.
    manager.SetSubsystem(1, &subsystem);
    manager.SetSubsystem(1, nullptr);
    for (IXRInputSubsystem* present : manager.GetSubsystems())
        ASSERT_EQ(nullptr, present);
    RecordingListener listener("L");
    manager.Update(kXRUpdateDynamic);
    EXPECT_TRUE(gXRLog.empty());
}

// A device counts as connected by its id. Connecting 7, 5 and 7 again announces 7 and 5, and a
// listener created later is told of 7 and then 5, in the order of connection and not of id.
TEST_F(XRManagerTest, ConnectionsAreAnnouncedOnceAndReplayedToLateListeners)
{
    XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
    FakeSubsystem subsystem;
    XRInputDevice a = MakeDevice(5), b = MakeDevice(7);
    subsystem.devices = {&a, &b};
    manager.SetSubsystem(0, &subsystem);
    // Other code may have registered listeners already, so the count is later compared with this
    // starting value and not with zero.
    const size_t listenersBefore = manager.GetListeners().size();
    {
        RecordingListener first("A");
        manager.DeviceConnected(b);
        manager.DeviceConnected(a);
        manager.DeviceConnected(b);           // already connected
        XRInputDevice never = MakeDevice(99);
        manager.DeviceDisconnected(never);    // never connected
        RecordingListener late("B");          // replayed in connection order
        manager.DeviceDisconnected(b);
        // The subsystem is updated before the listeners, which are then called in the order they
        // were created and receive the update type, here 1.
        manager.Update(kXRUpdateBeforeRender);
        const std::vector<std::string> expected = {"A connected 7", "A connected 5", "B connected 7", "B connected 5",
                                                   "A disconnected 7", "B disconnected 7", "subsystem update", "A update 1", "B update 1"};
        EXPECT_EQ(expected, gXRLog);
    }
    EXPECT_EQ(listenersBefore, manager.GetListeners().size());  // listeners leave with their destructor
}

// The upper 32 bits of an id pick the slot, and the subsystem receives the whole id: (2 << 32) | 3
// goes to slot 2 and arrives there unshortened.
TEST_F(XRManagerTest, DeviceIdsChooseTheSubsystemByTheirHighBits)
{
    XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
    FakeSubsystem subsystem;
    const uint64_t id = (2ull << 32) | 3;
    XRInputDevice device = MakeDevice(id);
    subsystem.devices = {&device};
    manager.SetSubsystem(2, &subsystem);  // slots 0 and 1 stay empty
    EXPECT_EQ(&device, manager.GetDevice(id));
    EXPECT_TRUE(manager.SendDeviceCommand(0x1234, id, nullptr, 0));
    EXPECT_EQ(id, subsystem.lastDevice);
    EXPECT_EQ(nullptr, manager.GetDevice(3));              // slot 0 empty
    EXPECT_EQ(nullptr, manager.GetDevice((9ull << 32) | 3)); // beyond the list
    EXPECT_FALSE(manager.SendDeviceCommand(0x1234, (1ull << 32) | 3, nullptr, 0));
}

TEST(XRModuleCallbacks, StepsHooksAndPauseReachTheirLists)
{
    XRModuleCallbacks& callbacks = GetXRModuleCallbacks();
    static std::vector<std::string> order;
    order.clear();
    struct Fns
    {
        static void Early() { order.push_back("early"); }
        static void EarlyLate() { order.push_back("early late"); }
        static void Update() { order.push_back("update"); }
        static void Fixed() { order.push_back("fixed"); }
        static void Started() { order.push_back("started"); }
        static void RenderStarted(const void* arg) { order.push_back(arg == nullptr ? "render started" : "render started with data"); }
        static void Complete() { order.push_back("complete"); }
        static void PostPresent() { order.push_back("post present"); }
        static void Pause(bool paused) { order.push_back(paused ? "paused" : "resumed"); }
    };
    // The callbacks are registered in another order than the one expected: the late one goes in
    // before the early one, and the frame start before the render thread's. The result must
    // therefore come from the order in which the lists are walked.
    callbacks.xrEarlyUpdateLate.Register(&Fns::EarlyLate);
    callbacks.xrEarlyUpdate.Register(&Fns::Early);
    callbacks.xrUpdate.Register(&Fns::Update);
    callbacks.xrFixedUpdate.Register(&Fns::Fixed);
    callbacks.frameStarted.Register(&Fns::Started);
    callbacks.renderThreadFrameStarted.Register(&Fns::RenderStarted);
    callbacks.frameComplete.Register(&Fns::Complete);
    callbacks.framePostPresent.Register(&Fns::PostPresent);
    callbacks.pauseChanged.Register(&Fns::Pause);

    PlayerLoopStepTable& table = PlayerLoopStepTable::Get();
    EXPECT_TRUE(table.RunNativeStep("Initialization", "XREarlyUpdate"));
    EXPECT_TRUE(table.RunNativeStep("EarlyUpdate", "XRUpdate"));
    EXPECT_TRUE(table.RunNativeStep("FixedUpdate", "XRFixedUpdate"));
    PlayerLoopModuleHooks& hooks = GetPlayerLoopModuleHooks();
    ASSERT_NE(nullptr, hooks.frameStartedXR);
    // One hook serves two lists: it calls the render thread callbacks first, with a null argument,
    // and then the frameStarted ones.
    hooks.frameStartedXR();
    hooks.frameCompleteXR();
    hooks.framePostPresentXR(0);
    GlobalCallbacks::Get().playerPauseChanged.Invoke(true);
    const std::vector<std::string> expected = {"early", "early late", "update", "fixed", "render started", "started",
                                               "complete", "post present", "paused"};
    EXPECT_EQ(expected, order);

    // The lists live as long as the process. A callback left behind would raise the counts of 1
    // that the next test expects for xrUpdate and frameStarted.
    callbacks.xrEarlyUpdate.Unregister(&Fns::Early);
    callbacks.xrEarlyUpdateLate.Unregister(&Fns::EarlyLate);
    callbacks.xrUpdate.Unregister(&Fns::Update);
    callbacks.xrFixedUpdate.Unregister(&Fns::Fixed);
    callbacks.frameStarted.Unregister(&Fns::Started);
    callbacks.renderThreadFrameStarted.Unregister(&Fns::RenderStarted);
    callbacks.frameComplete.Unregister(&Fns::Complete);
    callbacks.framePostPresent.Unregister(&Fns::PostPresent);
    callbacks.pauseChanged.Unregister(&Fns::Pause);
}

// The manager hooks itself into two lists: xrUpdate drives an update of type 0, and frameStarted
// drives one of type 1, just before rendering.
TEST(XRModuleCallbacks, TheManagerUpdatesFromTheUpdateStepAndBeforeRendering)
{
    XRModuleCallbacks& callbacks = GetXRModuleCallbacks();
    GetXRInputSubsystemManager();
    EXPECT_EQ(1, callbacks.xrUpdate.GetNumRegistered());
    EXPECT_EQ(1, callbacks.frameStarted.GetNumRegistered());
    FakeSubsystem subsystem;
    GetXRInputSubsystemManager().SetSubsystem(0, &subsystem);
    gXRLog.clear();
    {
        RecordingListener listener("L");
        PlayerLoopStepTable::Get().RunNativeStep("EarlyUpdate", "XRUpdate");
        GetPlayerLoopModuleHooks().frameStartedXR();
    }
    GetXRInputSubsystemManager().SetSubsystem(0, nullptr);
    const std::vector<std::string> expected = {"subsystem update", "L update 0", "subsystem update", "L update 1"};
    EXPECT_EQ(expected, gXRLog);
}

namespace
{
    std::vector<std::string> gTeardown;
    struct LoggedObject : SubsystemObject
    {
        explicit LoggedObject(const char* n) : name(n) {}
        ~LoggedObject() override { gTeardown.push_back(std::string("free ") + name); }
        std::string name;
    };
    struct LoggedInstance : SubsystemInstance
    {
        ~LoggedInstance() override { gTeardown.push_back("free instance"); }
        void Stop() override { gTeardown.push_back("stop instance"); }
    };
    // This function and the next would leave entries in the log if they ran; the expected list has
    // none, which is how the test sees that they were skipped.
    void LogClearInstances() { gTeardown.push_back("clear script instances"); }
    void LogClearDescriptors() { gTeardown.push_back("clear script descriptors"); }
}

// Objects are added as A, B and instance but torn down as instance, B, A, and the instance is
// stopped before it is freed. The manager owns these three, so their destructors run inside
// DestroySubsystemManager and the test deletes none of them.
TEST(XRSubsystemManager, TeardownRunsInItsOrder)
{
    gTeardown.clear();
    SubsystemManager::SetScriptClearFunctions(&LogClearInstances, &LogClearDescriptors);
    SubsystemManager& manager = GetSubsystemManager();
    manager.AddObjectA(NewWithVRLabel<LoggedObject>("A"));
    manager.AddObjectB(NewWithVRLabel<LoggedObject>("B"));
    manager.AddInstance(NewWithVRLabel<LoggedInstance>());
    SubsystemDescriptorRecord* record = NewWithVRLabel<SubsystemDescriptorRecord>();
    record->id = "a descriptor";
    manager.AddDescriptor(record);
    int reference = 0;
    manager.AddReference(&reference);
    DestroySubsystemManager();
    // The functions are set on the class and not on one manager, so they outlast the destruction
    // and are reset for later tests.
    SubsystemManager::SetScriptClearFunctions(nullptr, nullptr);
    EXPECT_EQ(nullptr, GetSubsystemManagerIfExists());
    // Without scripting running, the script-side clearing is skipped.
    const std::vector<std::string> expected = {"stop instance", "free instance", "free B", "free A"};
    EXPECT_EQ(expected, gTeardown);
    // A later use creates it afresh and empty.
    EXPECT_EQ(0u, GetSubsystemManager().GetDescriptorCount());
}

namespace
{
    // Fills the record with the marker first and then writes the id over its start. For Oculus,
    // bytes 0 to 6 hold the id and its terminator, and bytes 7 to 831 keep the marker, so a test
    // can tell whether the tail was copied. The reverse order would wipe out the id.
    XRSubsystemDescriptor MakeDescriptor(const char* id, uint8_t marker)
    {
        XRSubsystemDescriptor descriptor;
        std::memset(descriptor.bytes, marker, sizeof(descriptor.bytes));
        std::strcpy(reinterpret_cast<char*>(descriptor.bytes), id);
        return descriptor;
    }
}

TEST(XRSubsystemDescriptors, WithoutBuildSettingsNothingRegisters)
{
    ASSERT_EQ(nullptr, GetBuildSettingsPtr());
    const XRSubsystemDescriptor descriptor = MakeDescriptor("Oculus", 1);
    RegisterXRSubsystemDescriptor(&descriptor);
    EXPECT_EQ(0u, GetXRSubsystemDescriptorCount());
}

// Ids are matched against the enabled devices without regard to case. Of Oculus, Cardboard, OCULUS
// and Daydream, the last is not enabled and the third replaces the first, which leaves two
// records.
TEST(XRSubsystemDescriptors, OnlyEnabledDevicesRegisterAndALaterOneReplacesTheEarlier)
{
    Object* previous = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
    BuildSettings* created = CreateObjectFromCode<BuildSettings>();
    ASSERT_NE(nullptr, created);
    SetManagerInContext(ManagerContext::kBuildSettings, created);
    BuildSettings& settings = *created;
    ClearXRSubsystemDescriptors();
    settings.enabledVRDevices.clear();
    const XRSubsystemDescriptor first = MakeDescriptor("Oculus", 1);
    RegisterXRSubsystemDescriptor(&first);
    EXPECT_EQ(0u, GetXRSubsystemDescriptorCount());

    settings.enabledVRDevices = {core::string("cardboard"), core::string("oculus")};
    const XRSubsystemDescriptor other = MakeDescriptor("Cardboard", 3);
    const XRSubsystemDescriptor second = MakeDescriptor("OCULUS", 2);
    const XRSubsystemDescriptor unknown = MakeDescriptor("Daydream", 4);
    RegisterXRSubsystemDescriptor(&first);
    RegisterXRSubsystemDescriptor(&other);
    RegisterXRSubsystemDescriptor(&second);
    RegisterXRSubsystemDescriptor(&unknown);
    ASSERT_EQ(2u, GetXRSubsystemDescriptorCount());
    // The replacement goes to the end and not into the old slot: the list is Oculus, then Oculus
    // and Cardboard, then Cardboard and OCULUS.
    EXPECT_STREQ("Cardboard", GetXRSubsystemDescriptor(0).GetId());
    EXPECT_STREQ("OCULUS", GetXRSubsystemDescriptor(1).GetId());
    EXPECT_EQ(2, GetXRSubsystemDescriptor(1).bytes[831]);  // the whole record was copied
    EXPECT_EQ(&GetXRSubsystemDescriptor(1), FindXRSubsystemDescriptor("oculus"));
    EXPECT_EQ(nullptr, FindXRSubsystemDescriptor("daydream"));

    // A record with no terminator inside its 832 bytes is refused.
    XRSubsystemDescriptor unterminated;
    std::memset(unterminated.bytes, 'a', sizeof(unterminated.bytes));
    RegisterXRSubsystemDescriptor(&unterminated);
    EXPECT_EQ(2u, GetXRSubsystemDescriptorCount());
    // The registry is emptied and the old context put back before the settings object is
    // destroyed, so that the context does not point to a dead object. The test without build
    // settings relies on this too.
    ClearXRSubsystemDescriptors();
    SetManagerInContext(ManagerContext::kBuildSettings, previous);
    DestroySingleObject(created);
}

TEST(XRSubsystemDescriptors, TheRegistrationInterfaceIsPublishedToPlugins)
{
    RegisterXRSubsystemInterface();
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    ASSERT_NE(nullptr, registry);
    auto* published = static_cast<XRSubsystemRegistrationInterface*>(
        registry->GetInterfaceSplit(kXRSubsystemRegistrationGUIDHigh, kXRSubsystemRegistrationGUIDLow));
    ASSERT_NE(nullptr, published);
    // The published table holds the very function that the tests above call directly, so what they
    // check also applies to a plugin that goes through the interface.
    EXPECT_EQ(&RegisterXRSubsystemDescriptor, published->RegisterXRSubsystemDescriptor);
    EXPECT_FALSE(published->QueryVRDevice());  // no VR device in this application
}

TEST(XRProviders, TheNullProvidersAnswerNothing)
{
    EXPECT_FALSE(GetDefaultXRCameraProvider().GetFrame());
    EXPECT_FALSE(GetDefaultXRCameraProvider().GetProjection());
    EXPECT_TRUE(GetDefaultXRExampleProvider().GetName().empty());
    EXPECT_FALSE(GetDefaultXRInputProvider().GetDeviceState());
    EXPECT_FALSE(GetDefaultXRInputProvider().HandleCommand());
}

namespace
{
    std::vector<std::pair<int, uint64_t>> gDeviceCommands;
    void RecordDeviceCommand(int value, uint64_t id) { gDeviceCommands.emplace_back(value, id); }
}

// The low 32 bits of the device id are the key into the haptic map, so (5 << 32) | 1 reaches entry
// 1. An amplitude of 4 bytes is accepted and one of 8 is refused. The stored value is clamped, so
// 1.7 becomes 1 and -0.2 becomes 0.
TEST(VRInputSubsystemTest, HapticAmplitudeAndDeviceCallbackCommands)
{
    VRInputSubsystem subsystem;
    float amplitude = 0.5f;
    EXPECT_FALSE(subsystem.SendDeviceCommand(kXRCommandSetHapticAmplitude, 1, &amplitude, 4));  // no haptic map
    std::unordered_map<uint32_t, VRHapticRecord> haptics;
    haptics[1].channels.resize(2, VRHapticRecord::Channel{0.3f, 0});
    // The subsystem works on this map through the pointer and does not copy it, which is why the
    // test can read the results back from its own variable.
    subsystem.SetHaptics(&haptics);
    struct Case { float value; float stored; };
    const Case cases[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}};
    for (const Case& c : cases)
    {
        float value = c.value;
        EXPECT_TRUE(subsystem.SendDeviceCommand(kXRCommandSetHapticAmplitude, (5ull << 32) | 1, &value, 4));
        EXPECT_EQ(c.stored, haptics[1].channels[0].amplitude);
    }
    EXPECT_EQ(0.3f, haptics[1].channels[1].amplitude);  // only channel 0
    double wide = 0.9;
    EXPECT_FALSE(subsystem.SendDeviceCommand(kXRCommandSetHapticAmplitude, 1, &wide, 8));
    EXPECT_TRUE(subsystem.SendDeviceCommand(kXRCommandSetHapticAmplitude, 2, &amplitude, 4));  // unknown device: unchanged
    // The size is still 1: looking up device 2 must not insert an entry, as operator[] of the map
    // would.
    EXPECT_EQ(1u, haptics.size());

    gDeviceCommands.clear();
    EXPECT_TRUE(subsystem.SendDeviceCommand(kXRCommandDeviceCallback, 7, nullptr, 0));  // no table: still true
    const VRDeviceInputCallbacks table = {&RecordDeviceCommand};
    subsystem.SetDeviceCallbacks(&table);
    EXPECT_TRUE(subsystem.SendDeviceCommand(kXRCommandDeviceCallback, 7, nullptr, 0));
    ASSERT_EQ(1u, gDeviceCommands.size());
    EXPECT_EQ(15, gDeviceCommands[0].first);
    EXPECT_EQ(7u, gDeviceCommands[0].second);
    EXPECT_FALSE(subsystem.SendDeviceCommand(0x41424344, 7, nullptr, 0));
}

// The subsystem remembers the enabled value it saw last and acts when Update finds another one: 1
// to 0 disconnects its devices and 0 to 1 connects them. The flag values 1, 0, 1, 0 therefore give
// 0, 0, 1 and 0 connected devices.
TEST(VRInputSubsystemTest, DevicesFollowTheEnabledFlagOnlyWhenItChanges)
{
    XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
    VRInputSubsystem subsystem;
    VRInputSubsystem::DeviceEntry entry{4, MakeDevice(4)};
    subsystem.Devices().push_back(&entry);
    manager.SetSubsystem(0, &subsystem);
    EXPECT_EQ(&entry.device, subsystem.GetDevice((0ull << 32) | 4));
    EXPECT_EQ(nullptr, subsystem.FindDevice(5));
    subsystem.Update();
    EXPECT_EQ(0u, manager.GetConnectedDeviceIds().size());  // both start at 1: nothing announced
    manager.enabled = 0;
    subsystem.Update();
    EXPECT_EQ(0u, manager.GetConnectedDeviceIds().size());
    manager.enabled = 1;
    subsystem.Update();
    ASSERT_EQ(1u, manager.GetConnectedDeviceIds().size());
    manager.enabled = 0;
    subsystem.Update();
    EXPECT_EQ(0u, manager.GetConnectedDeviceIds().size());
    manager.enabled = 1;
    subsystem.SyncConnections();
    // The entry and the subsystem are locals, so the device and the slot are taken out of the
    // shared manager while both still exist.
    manager.DeviceDisconnected(entry.device);
    manager.SetSubsystem(0, nullptr);
}
