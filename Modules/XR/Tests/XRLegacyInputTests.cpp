/*
 * Runs fake XR devices through the joystick mapping and checks the axes, buttons and joystick rows
 * that come out. The fixture puts a fresh InputManager into the manager context, and each test
 * fills a device's state block, connects it through the subsystem manager and then steps frames by
 * hand. Rows start at 1 for real joysticks, while row 0 merges the buttons of the connected ones.
 * Devices must be connected after their features are added, because the mapping is made on
 * connection.
 */
#include "Modules/XR/XRInputManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/JoystickNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
    // A device whose features each take 8 bytes of one state block.
    struct LegacyTestDevice
    {
        XRInputDevice device;
        uint8_t state[8 * 8] = {};
        LegacyTestDevice(const char* name, uint64_t id, int role)
        {
            device.deviceName = name;
            device.deviceId = id;
            device.deviceRole = role;
            // Points into this same object, so a copied or moved device would still read the old
            // array. The fixture therefore keeps devices behind unique_ptr.
            device.stateBytes = state;
            device.stateSize = sizeof(state);
        }
        // Appends the feature and its offset together, as the two arrays are read by the same
        // index. The third feature gets index 2 and offset 16; the block has room for indices 0 to
        // 7.
        int Add(const char* usage, int type)
        {
            XRInputFeature feature;
            feature.featureType = type;
            feature.usageHints.push_back(MakeFeatureUsage(usage));
            device.inputFeatures.push_back(feature);
            const int index = (int)device.inputFeatures.size() - 1;
            device.stateOffsets.push_back((uint32_t)(8 * index));
            return index;
        }
        void SetButton(int feature, bool down) { state[8 * feature] = down ? 1 : 0; }
        void SetFloats(int feature, float x, float y = 0)
        {
            // Both floats are written even for a one-value axis, whose reader takes only the first
            // four bytes.
            std::memcpy(state + 8 * feature, &x, 4);
            std::memcpy(state + 8 * feature + 4, &y, 4);
        }
    };

    class XRLegacyTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Previous = GetManagerPtrFromContext(ManagerContext::kInputManager);
            m_Input = CreateObjectFromCode<InputManager>();
            SetManagerInContext(ManagerContext::kInputManager, m_Input);
        }
        void TearDown() override
        {
            // Disconnecting comes first, so the listeners still find the test's InputManager in
            // the context.
            for (LegacyTestDevice* d : m_Connected)
                GetXRInputSubsystemManager().DeviceDisconnected(d->device);
            // The old manager goes back before the test's one is destroyed, so the context never
            // points at a dead object.
            SetManagerInContext(ManagerContext::kInputManager, m_Previous);
            DestroySingleObject(m_Input);
        }
        void Connect(LegacyTestDevice& d)
        {
            GetXRInputSubsystemManager().DeviceConnected(d.device);
            m_Connected.push_back(&d);
        }
        void Frame()
        {
            // Ends the previous frame before new values arrive. The other way round, EndFrame
            // would fall between the update and the test's checks of key transitions.
            m_Input->EndFrame();
            // Called directly, because the subsystem manager passes updates on only when a
            // subsystem is present, and these tests set none.
            GetXRInputManager().OnUpdate(kXRUpdateDynamic);
        }
        // Devices live as long as the test: the manager and the mapping keep pointers to them.
        LegacyTestDevice& NewDevice(const char* name, uint64_t id, int role)
        {
            m_Devices.push_back(std::make_unique<LegacyTestDevice>(name, id, role));
            return *m_Devices.back();
        }
        // Joystick index 0 is row 1, since row 0 is the any-joystick row.
        int Row(const char* name) { return GetJoystickIndex(name) + 1; }

        Object* m_Previous = nullptr;
        InputManager* m_Input = nullptr;
        std::vector<std::unique_ptr<LegacyTestDevice>> m_Devices;
        std::vector<LegacyTestDevice*> m_Connected;
    };
}

TEST_F(XRLegacyTest, RoleTablesChooseTheAxesAndButtons)
{
    struct Case { int role; int axisX, axisY, button; };
    // Role 2 puts the stick on axes 0 and 1 and the trigger on button 14; role 3 uses axes 3 and 4
    // and button 15.
    const Case cases[] = {{2, 0, 1, 14}, {3, 3, 4, 15}};
    uint64_t id = 100;
    for (const Case& c : cases)
    {
        const std::string name = "Hand " + std::to_string(c.role);
        LegacyTestDevice& d = NewDevice(name.c_str(), id++, c.role);
        const int stick = d.Add("Primary2DAxis", kXRFeatureAxis2D);
        const int trigger = d.Add("TriggerButton", kXRFeatureButton);
        // Both values are exact in binary, so they can be compared for equality; y must arrive
        // with its sign unchanged.
        d.SetFloats(stick, 0.25f, -0.5f);
        d.SetButton(trigger, true);
        Connect(d);
        Frame();
        const int row = Row(name.c_str());
        EXPECT_EQ(0.25f, m_Input->GetJoystickAxis(row, c.axisX)) << c.role;
        EXPECT_EQ(-0.5f, m_Input->GetJoystickAxis(row, c.axisY)) << c.role;
        EXPECT_TRUE(m_Input->GetKey(JoystickButtonToKey(row, c.button))) << c.role;
        EXPECT_TRUE(m_Input->GetKey(JoystickButtonToKey(0, c.button))) << c.role;
        GetXRInputSubsystemManager().DeviceDisconnected(d.device);
        m_Connected.clear();
        EXPECT_FALSE(IsJoystickConnected(row - 1));
        Frame();  // no entries left: nothing changes, not even the any-joystick button
        EXPECT_TRUE(m_Input->GetKey(JoystickButtonToKey(0, c.button)));
        // The any-joystick button is still held here, as the check above shows, so it is cleared
        // before the next role.
        m_Input->ResetInputState();
    }
}

TEST_F(XRLegacyTest, GenericUsagesMapOneToOneAndTheLastAxisHasNoSecond)
{
    LegacyTestDevice& d = NewDevice("Tracker", 7, 0);
    // AxisId names count from 1, so AxisId28 is axis 27. Its y value of 0.125 would need axis 28,
    // which does not exist.
    const int last = d.Add("AxisId28", kXRFeatureAxis2D);
    const int b5 = d.Add("ButtonId5", kXRFeatureButton);
    const int wrong = d.Add("ButtonId6", kXRFeatureAxis);  // a button usage on an axis: not mapped
    d.SetFloats(last, 0.75f, 0.125f);
    d.SetButton(b5, true);
    d.SetFloats(wrong, 1.0f);
    Connect(d);
    ASSERT_EQ(1u, GetXRInputManager().GetMappings().size());
    const dynamic_array<XRFeatureMapping>& features = GetXRInputManager().GetMappings()[0].features;
    // ButtonId6 is dropped for its feature type, which leaves two of the three features.
    ASSERT_EQ(2u, features.size());
    EXPECT_EQ(-1, features[1].secondIndex);
    Frame();
    const int row = Row("Tracker");
    EXPECT_EQ(0.75f, m_Input->GetJoystickAxis(row, 27));
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(row, 26));
    EXPECT_TRUE(m_Input->GetKey(JoystickButtonToKey(row, 5)));
    EXPECT_FALSE(m_Input->GetKey(JoystickButtonToKey(row, 6)));
}

TEST_F(XRLegacyTest, AnyJoystickButtonsChangeOnlyOnMergedTransitions)
{
    LegacyTestDevice& left = NewDevice("Left", 20, 2);
    LegacyTestDevice& right = NewDevice("Right", 21, 2);
    const int l = left.Add("PrimaryButton", kXRFeatureButton);   // button 2 in role 2
    // Reaches button 2 by its generic name, so both devices feed the same any-joystick button.
    const int r = right.Add("ButtonId2", kXRFeatureButton);
    left.SetButton(l, true);
    right.SetButton(r, true);
    Connect(left);
    Connect(right);
    Frame();
    const int anyKey = JoystickButtonToKey(0, 2);
    EXPECT_TRUE(m_Input->GetKeyDown(anyKey));
    Frame();
    EXPECT_TRUE(m_Input->GetKey(anyKey));
    EXPECT_FALSE(m_Input->GetKeyDown(anyKey));  // held: no second transition
    left.SetButton(l, false);
    Frame();
    EXPECT_TRUE(m_Input->GetKey(anyKey));      // the other device still holds it
    right.SetButton(r, false);
    Frame();
    EXPECT_TRUE(m_Input->GetKeyUp(anyKey));

    // Frame-started updates change nothing.
    right.SetButton(r, true);
    // The state block says pressed again, yet an update of the before-render kind must leave the
    // key up.
    m_Input->EndFrame();
    GetXRInputManager().OnUpdate(kXRUpdateBeforeRender);
    EXPECT_FALSE(m_Input->GetKey(anyKey));
}

TEST_F(XRLegacyTest, ADeviceWithoutMappableFeaturesMakesNoJoystick)
{
    const int before = GetJoystickCount();
    LegacyTestDevice& d = NewDevice("Headset only", 30, 1);
    // Type 5 is none of the button, axis and 2D axis types, so there is nothing to map.
    d.Add("DevicePosition", 5);
    d.Add("PrimaryButton", kXRFeatureButton);  // role 1: the role tables do not apply
    Connect(d);
    EXPECT_EQ(0u, GetXRInputManager().GetMappings().size());
    EXPECT_EQ(before, GetJoystickCount());
    GetXRInputSubsystemManager().DeviceDisconnected(d.device);
    m_Connected.clear();
    EXPECT_EQ(before, GetJoystickCount());
}
