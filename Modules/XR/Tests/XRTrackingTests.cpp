/*
 * Checks which tracking nodes a connected device produces and which events reach the sink, in what
 * order. Connecting queues events, a readiness signal followed by an update sends them, and the
 * installed sink turns each one into a short string for comparison. The event log, the sink and
 * the readiness flag are shared by all tests, so the fixture resets them before and after each
 * one.
 */
#include "Modules/XR/XRInputTracking.h"
#include "Runtime/Misc/GlobalCallbacks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    // One entry per event, as event type/node type/device id/tracked flag: "2/8/42/t" is event 2
    // for node type 8 of device 42, tracked. It is global because the sink is a plain function.
    std::vector<std::string> gTrackingEvents;
    void RecordTrackingEvent(const XRTrackingEvent& e)
    {
        gTrackingEvents.push_back(std::to_string(e.eventType) + "/" + std::to_string(e.nodeType) + "/" + std::to_string(e.uniqueId) +
                                  (e.tracked ? "/t" : "/f"));
    }

    struct TrackedTestDevice
    {
        XRInputDevice device;
        uint8_t state[16] = {};
        TrackedTestDevice(const char* name, uint64_t id, int role)
        {
            device.deviceName = name;
            device.deviceId = id;
            device.deviceRole = role;
            // Points at the array inside this object, so the device must stay where it was
            // created.
            device.stateBytes = state;
            device.stateSize = sizeof(state);
        }
        int Add(const char* usage, int type)
        {
            XRInputFeature feature;
            feature.featureType = type;
            feature.usageHints.push_back(MakeFeatureUsage(usage));
            device.inputFeatures.push_back(feature);
            const int index = (int)device.inputFeatures.size() - 1;
            // One byte per feature is enough, because buttons are the only features whose state
            // these tests set. A feature's index is thus also its position in the state array.
            device.stateOffsets.push_back((uint32_t)index);
            return index;
        }
    };

    class XRTrackingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            gTrackingEvents.clear();
            // Installed before a device connects, so no event of the test can miss the log.
            XRInputTracking::SetEventSink(&RecordTrackingEvent);
            XRInputTracking::ResetTrackingReady();
        }
        void TearDown() override
        {
            // Devices a test has already disconnected are skipped by the subsystem manager, as
            // their ids are no longer listed.
            for (auto& d : m_Devices)
                GetXRInputSubsystemManager().DeviceDisconnected(d->device);
            // Send what is still queued, so the next test starts with nothing pending.
            GlobalCallbacks::Get().singleSceneLoaded.Invoke();
            GetXRInputTracking().OnUpdate(0);
            XRInputTracking::ResetTrackingReady();
            // The sink goes last, since the update above may still deliver removal events to it.
            XRInputTracking::SetEventSink(nullptr);
        }
        TrackedTestDevice& Connect(std::unique_ptr<TrackedTestDevice> d)
        {
            // The fixture takes ownership first, so the device outlives the test body and is still
            // there for the disconnect in TearDown.
            m_Devices.push_back(std::move(d));
            GetXRInputSubsystemManager().DeviceConnected(m_Devices.back()->device);
            return *m_Devices.back();
        }
        void Ready()
        {
            // The signal has to come before the update, as an update sends nothing while tracking
            // is not ready.
            GlobalCallbacks::Get().singleSceneLoaded.Invoke();
            // Drain what earlier connections queued.
            GetXRInputTracking().OnUpdate(0);
            // Only events caused after this point are left for the test to compare.
            gTrackingEvents.clear();
        }
        std::vector<std::unique_ptr<TrackedTestDevice>> m_Devices;
    };
}

TEST_F(XRTrackingTest, AHeadsetMakesANodePerRowWithARotation)
{
    auto hmd = std::make_unique<TrackedTestDevice>("Visor", 40, 1);
    for (const char* usage : {"LeftEyeRotation", "CenterEyeRotation", "CameraRotation", "DevicePosition", "DeviceRotation"})
        hmd->Add(usage, 5);
    hmd->Add("RightEyePosition", 5);  // no rotation: no right-eye node
    TrackedTestDevice& d = Connect(std::move(hmd));
    const dynamic_array<XRTrackedNode>& nodes = GetXRInputTracking().GetNodes();
    std::vector<std::string> names;
    // Filtered by id, so nodes of other devices cannot disturb the comparison.
    for (const XRTrackedNode& node : nodes)
        if (node.uniqueId == 40)
            names.push_back(std::string(node.name.c_str()) + ":" + std::to_string(node.nodeType));
    // Four rotations give four nodes. CenterEyeRotation and CameraRotation both become a center
    // eye node, and DevicePosition adds none of its own.
    const std::vector<std::string> expected = {"Visor - Left Eye:0", "Visor - Center Eye:2", "Visor - Center Eye:2", "Visor - Head:3"};
    EXPECT_EQ(expected, names);
    EXPECT_TRUE(gTrackingEvents.empty());  // not ready: queued only
    EXPECT_FALSE(XRInputTracking::IsTrackingReady());
    // An update alone does not make tracking ready, so the additions stay queued.
    GetXRInputTracking().OnUpdate(1);
    EXPECT_TRUE(gTrackingEvents.empty());
    (void)d;
}

TEST_F(XRTrackingTest, QueuedAdditionsGoOutOnceReadyThenAcquiredAndLost)
{
    auto hand = std::make_unique<TrackedTestDevice>("Hand", 41, 2);
    hand->Add("DeviceRotation", 5);
    const int isTracked = hand->Add("IsTracked", kXRFeatureButton);
    TrackedTestDevice& d = Connect(std::move(hand));
    auto tracker = std::make_unique<TrackedTestDevice>("Puck", 42, 6);
    tracker->Add("DeviceRotation", 5);  // no IsTracked: counts as tracked
    Connect(std::move(tracker));

    GlobalCallbacks::Get().reserved40.Invoke();  // the other readiness signal
    GetXRInputTracking().OnUpdate(0);
    // Tracked changes are queued during the update, after the additions waiting since connection.
    const std::vector<std::string> expected = {"0/4/41/f", "0/8/42/f", "2/8/42/t"};
    // Both additions carry f, even for the puck. It counts as tracked only once the update has
    // looked at it, which gives the third event; the hand's IsTracked byte is 0, so it has none.
    EXPECT_EQ(expected, gTrackingEvents);
    gTrackingEvents.clear();

    // IsTracked was the second feature added, so this sets byte 1.
    d.state[isTracked] = 1;
    GetXRInputTracking().OnUpdate(1);
    d.state[isTracked] = 0;
    GetXRInputTracking().OnUpdate(0);
    GetXRInputTracking().OnUpdate(0);  // unchanged: nothing
    // Event 2 reports tracking gained and event 3 tracking lost. The gain is noticed by a
    // before-render update and the loss by a dynamic one, so both kinds look for changes.
    const std::vector<std::string> changes = {"2/4/41/t", "3/4/41/f"};
    EXPECT_EQ(changes, gTrackingEvents);
}

TEST_F(XRTrackingTest, DisconnectSendsLostThenRemovedForTrackedNodes)
{
    auto tracker = std::make_unique<TrackedTestDevice>("Puck", 43, 6);
    tracker->Add("DeviceRotation", 5);
    TrackedTestDevice& tracked = Connect(std::move(tracker));
    auto hand = std::make_unique<TrackedTestDevice>("Hand", 44, 3);
    hand->Add("DeviceRotation", 5);
    hand->Add("IsTracked", kXRFeatureButton);  // state 0: never tracked
    TrackedTestDevice& untracked = Connect(std::move(hand));
    // The update inside also marks the puck as tracked, which the lost event expected below
    // depends on.
    Ready();
    GetXRInputSubsystemManager().DeviceDisconnected(tracked.device);
    GetXRInputSubsystemManager().DeviceDisconnected(untracked.device);
    GetXRInputTracking().OnUpdate(0);
    // The puck's removal still carries t although its lost event went out just before. The hand
    // was never tracked, so it gets a removal only.
    const std::vector<std::string> expected = {"3/8/43/t", "1/8/43/t", "1/5/44/f"};
    EXPECT_EQ(expected, gTrackingEvents);
    for (const XRTrackedNode& node : GetXRInputTracking().GetNodes())
        EXPECT_TRUE(node.uniqueId != 43 && node.uniqueId != 44);
}

TEST_F(XRTrackingTest, WithoutTheScriptClassEventsAreDropped)
{
    XRInputTracking::SetEventSink(nullptr);
    auto tracker = std::make_unique<TrackedTestDevice>("Puck", 45, 6);
    tracker->Add("DeviceRotation", 5);
    Connect(std::move(tracker));
    GlobalCallbacks::Get().singleSceneLoaded.Invoke();
    GetXRInputTracking().OnUpdate(0);  // no script layer in this program: resolution fails quietly
    // Events that cannot be delivered are discarded by the update and do not pile up in the queue.
    EXPECT_EQ(0u, GetXRInputTracking().GetPendingEventCount());
    EXPECT_TRUE(gTrackingEvents.empty());
}
