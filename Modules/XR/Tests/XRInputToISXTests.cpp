/*
 * Tests the bridge that listens to the XR input manager and turns device state and removals into
 * events of the native input queue. A typical test connects a device from the fixture, edits its
 * state bytes in place, triggers an update and drains the queue to see which events came out. The
 * bridge, the manager and the queue are shared by the process, so the fixture empties the queue
 * before and after a test and disconnects what the test connected.
 */
#include "Modules/XR/XRInputToISX.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

namespace
{
    struct ISXEvent
    {
        InputEventHeader header;
        std::vector<std::uint8_t> bytes;
    };

    // The header is just the front of a block of sizeInBytes bytes, so the whole block is copied;
    // the header struct alone would lose the payload. Offsets into bytes therefore count from the
    // start of the header.
    void CollectISXEvent(const InputEventHeader& header, void* userData)
    {
        const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&header);
        static_cast<std::vector<ISXEvent>*>(userData)->push_back(ISXEvent{header, std::vector<std::uint8_t>(bytes, bytes + header.sizeInBytes)});
    }

    std::vector<ISXEvent> DrainISXEvents()
    {
        std::vector<ISXEvent> events;
        DrainNativeInputEvents(&CollectISXEvent, &events);
        return events;
    }

    // A subsystem that handles one command code.
    class CommandSubsystem : public IXRInputSubsystem
    {
    public:
        void Update() override {}
        bool SendDeviceCommand(uint32_t code, uint64_t deviceId, void*, uint32_t size) override
        {
            lastDevice = deviceId;
            lastSize = size;
            return code == InputFourCC('H', 'A', 'P', 'T');
        }
        XRInputDevice* FindDevice(uint64_t) override { return nullptr; }
        uint64_t lastDevice = 0;
        uint32_t lastSize = 0;
    };

    // device.stateBytes points into this object's own state vector, so a test changes what the
    // bridge reads by writing to state. A copy of the object would still point to the first one's
    // bytes.
    struct ISXTestDevice
    {
        XRInputDevice device;
        std::vector<std::uint8_t> state;
        ISXTestDevice(uint64_t id, const char* serial, int stateSize) : state((size_t)stateSize, 0)
        {
            device.deviceName = "Hand \"L\"";
            device.manufacturer = "Maker";
            device.serialNumber = serial;
            device.deviceRole = 2;
            device.deviceId = id;
            device.stateBytes = state.data();
            device.stateSize = stateSize;
        }
    };

    class XRInputToISXTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            GetXRInputToISX();
            InitializeNativeInputSystem();
            DrainISXEvents();
        }
        void TearDown() override
        {
            for (ISXTestDevice* d : m_Connected)
                GetXRInputSubsystemManager().DeviceDisconnected(d->device);
            GetXRInputSubsystemManager().SetSubsystem(0, nullptr);
            DrainISXEvents();
        }
        // Devices belong to the fixture: TearDown disconnects them after the test body's locals
        // are gone.
        ISXTestDevice& NewDevice(uint64_t id, const char* serial, int stateSize)
        {
            // A deque keeps its elements in place when it grows at the end, so the returned
            // reference and the pointers in m_Connected stay valid.
            m_Devices.emplace_back(id, serial, stateSize);
            return m_Devices.back();
        }
        void Connect(ISXTestDevice& d)
        {
            GetXRInputSubsystemManager().DeviceConnected(d.device);
            m_Connected.push_back(&d);
        }
        XRToISXDevice* WrapperOf(const ISXTestDevice& d)
        {
            // Null means that the bridge holds no wrapper for the device, which is how the tests
            // see a removal.
            for (XRToISXDevice* wrapper : GetXRInputToISX().GetDevices())
                if (wrapper->Matches(d.device))
                    return wrapper;
            return nullptr;
        }
        std::deque<ISXTestDevice> m_Devices;
        std::vector<ISXTestDevice*> m_Connected;
    };
}

// The capabilities are JSON written as a string inside JSON, so they are escaped twice: the one
// backslash in the serial becomes two in the outer field and four inside the capabilities. The id
// 4294967303 needs more than 32 bits and 4000000000 is above the signed 32-bit range, so a
// narrower type would show.
TEST(XRToISXDescription, IsCompactJSONWithTheCapabilitiesAsOneString)
{
    XRInputDevice device;
    device.deviceName = "Hand \"L\"";
    device.manufacturer = "Maker";
    device.serialNumber = "S\\1";
    device.deviceRole = 2;
    device.deviceId = 0x100000007ull;
    XRInputFeature feature;
    feature.name = "trigger";
    feature.featureType = 1;
    XRInputFeatureUsage usage;
    usage.content = "TriggerButton";
    usage.id = 4000000000u;
    feature.usageHints.push_back(usage);
    device.inputFeatures.push_back(feature);
    const std::string expected =
        "{\"interface\":\"XRInput\",\"type\":\"\",\"product\":\"Hand \\\"L\\\"\",\"manufacturer\":\"Maker\",\"serial\":\"S\\\\1\","
        "\"version\":\"\",\"capabilities\":\"{\\\"deviceName\\\":\\\"Hand \\\\\\\"L\\\\\\\"\\\",\\\"manufacturer\\\":\\\"Maker\\\","
        "\\\"serialNumber\\\":\\\"S\\\\\\\\1\\\",\\\"deviceRole\\\":2,\\\"deviceId\\\":4294967303,\\\"inputFeatures\\\":[{\\\"name\\\":"
        "\\\"trigger\\\",\\\"usageHints\\\":[{\\\"content\\\":\\\"TriggerButton\\\",\\\"id\\\":4000000000}],\\\"featureType\\\":1,"
        "\\\"customSize\\\":0}]}\"}";
    EXPECT_EQ(expected, XRToISXDevice::Describe(device));
}

TEST_F(XRInputToISXTest, DevicesAreMatchedByIdAndSerial)
{
    ISXTestDevice& a = NewDevice(0x11, "one", 8);
    ISXTestDevice& b = NewDevice(0x11, "two", 8);
    const size_t before = GetXRInputToISX().GetDevices().size();
    Connect(a);
    // The manager knows devices by id alone; the listener tells them apart by serial as well.
    GetXRInputToISX().OnDeviceConnected(b.device);
    EXPECT_EQ(before + 2, GetXRInputToISX().GetDevices().size());
    GetXRInputToISX().OnDeviceConnected(a.device);  // the same device again
    EXPECT_EQ(before + 2, GetXRInputToISX().GetDevices().size());
    ASSERT_NE(nullptr, WrapperOf(a));
    ASSERT_NE(nullptr, WrapperOf(b));
    EXPECT_NE(WrapperOf(a)->GetInputDeviceId(), WrapperOf(b)->GetInputDeviceId());
    EXPECT_NE(nullptr, std::strstr(GetInputDeviceDescription(WrapperOf(b)->GetInputDeviceId()), "\"serial\":\"two\""));
    // This device was announced to the bridge directly, so it is also withdrawn directly; the
    // manager was told of the first one, which TearDown disconnects.
    GetXRInputToISX().OnDeviceDisconnected(b.device);
    EXPECT_EQ(nullptr, WrapperOf(b));
    EXPECT_NE(nullptr, WrapperOf(a));
}

TEST_F(XRInputToISXTest, StateIsSentWholeOnlyWhenAByteChanged)
{
    ISXTestDevice& d = NewDevice(0x21, "s", 12);
    Connect(d);
    const int id = WrapperOf(d)->GetInputDeviceId();
    ASSERT_GT(id, 0);
    GetXRInputToISX().OnUpdate(kXRUpdateDynamic);
    EXPECT_TRUE(DrainISXEvents().empty()) << "an all-zero state equals the initial one";

    // The last byte is the one changed, so a comparison that stopped early would miss it.
    d.state[11] = 0x7F;
    GetXRInputToISX().OnUpdate(kXRUpdateDynamic);
    GetXRInputToISX().OnUpdate(kXRUpdateBeforeRender);  // unchanged since
    std::vector<ISXEvent> events = DrainISXEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(kInputStateEvent, events[0].header.type);
    // The 36 bytes are a 20-byte header, 4 bytes of format code and the 12 state bytes, which
    // start at offset 24.
    EXPECT_EQ(36, events[0].header.sizeInBytes);
    EXPECT_EQ(id, events[0].header.deviceId);
    std::uint32_t format;
    std::memcpy(&format, events[0].bytes.data() + 20, 4);
    EXPECT_EQ(InputFourCC('X', 'R', 'S', '0'), format);
    EXPECT_EQ(d.state, std::vector<std::uint8_t>(events[0].bytes.begin() + 24, events[0].bytes.end()));

    d.state[0] = 1;
    GetXRInputToISX().OnUpdate(kXRUpdateDynamic);
    events.push_back(DrainISXEvents().at(0));
    EXPECT_EQ(events[0].header.eventId + 1, events[1].header.eventId);
    EXPECT_GE(double(events[1].header.time), double(events[0].header.time));

    // A device whose state size changed stops producing events.
    d.device.stateSize = 8;
    d.state[0] = 2;
    GetXRInputToISX().OnUpdate(kXRUpdateDynamic);
    EXPECT_TRUE(DrainISXEvents().empty());
    d.device.stateSize = 12;
}

TEST_F(XRInputToISXTest, LargeStatesGoOutAsDeltasAndDisconnectsAsOneRemoval)
{
    ISXTestDevice& d = NewDevice(0x31, "big", 2000);
    Connect(d);
    const int id = WrapperOf(d)->GetInputDeviceId();
    d.state[1999] = 9;
    GetXRInputToISX().OnUpdate(kXRUpdateDynamic);
    std::vector<ISXEvent> events = DrainISXEvents();
    // A single changed byte at the end of a 2000-byte state gives three delta events, where the
    // 12-byte state above fitted into one state event.
    ASSERT_EQ(3u, events.size());
    for (const ISXEvent& e : events)
        EXPECT_EQ(kInputDeltaStateEvent, e.header.type);

    GetXRInputSubsystemManager().DeviceDisconnected(d.device);
    // The device is disconnected already, and an empty list keeps TearDown from doing it again.
    m_Connected.clear();
    EXPECT_EQ(nullptr, WrapperOf(d));
    events = DrainISXEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(kInputDeviceRemovedEvent, events[0].header.type);
    EXPECT_EQ(id, events[0].header.deviceId);
}

// The id 0x41 has no high bits set, so the manager routes the command to slot 0. The wrapper turns
// the subsystem's true into 1 and its false into -1.
TEST_F(XRInputToISXTest, CommandsGoToTheDevicesSubsystem)
{
    CommandSubsystem subsystem;
    GetXRInputSubsystemManager().SetSubsystem(0, &subsystem);
    ISXTestDevice& d = NewDevice(0x41, "c", 4);
    Connect(d);
    std::uint8_t buffer[6] = {};
    EXPECT_EQ(1, WrapperOf(d)->IOCTL(InputFourCC('H', 'A', 'P', 'T'), buffer, 6));
    EXPECT_EQ(0x41u, subsystem.lastDevice);
    EXPECT_EQ(6u, subsystem.lastSize);
    EXPECT_EQ(-1, WrapperOf(d)->IOCTL(InputFourCC('N', 'O', 'P', 'E'), buffer, 6));
}
