/*
 * Feeds the legacy joystick input from XR devices. When a device connects, its features are
 * matched by usage against numbered buttons, numbered axes and, for roles 2 and 3, a table of
 * named usages; each match is stored as a mapping from a feature to a joystick button or axis. A
 * dynamic update reads the mapped features and writes them to the device's own joystick row, while
 * the buttons of all mapped devices are merged into row 0. Disconnecting drops the device's
 * mappings. A device without a matching feature gets no entry and so is not connected as a
 * joystick here.
 */
#include "Modules/XR/XRInputManager.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/JoystickNames.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <cstring>
#include <string>

namespace
{
    // Ties a usage to the joystick indices it drives, one pair for each device role. The second
    // index is -1 where a row drives a single button or axis.
    struct XRRoleRow
    {
        const char* usage;
        int32_t type;
        int32_t role2[2];
        int32_t role3[2];
    };

    // With Trigger, a role 2 device drives axis 8 and a role 3 device axis 9; Primary2DAxis fills
    // axes 0 and 1, or 3 and 4. Button rows count in button indices, so the 2 of PrimaryButton
    // does not collide with the 2 of CombinedTrigger.
    const XRRoleRow kXRRoleRows[] = {
        {"Primary2DAxis", 4, {0, 1}, {3, 4}}, {"DPad", 4, {5, 6}, {5, 6}}, {"Trigger", 3, {8, -1}, {9, -1}},
        {"Grip", 3, {10, -1}, {11, -1}}, {"IndexTouch", 3, {12, -1}, {13, -1}}, {"ThumbTouch", 3, {14, -1}, {15, -1}},
        {"Secondary2DAxis", 4, {16, 17}, {18, 19}}, {"IndexFinger", 3, {20, -1}, {21, -1}}, {"MiddleFinger", 3, {22, -1}, {23, -1}},
        {"RingFinger", 3, {24, -1}, {25, -1}}, {"PinkyFinger", 3, {26, -1}, {27, -1}}, {"CombinedTrigger", 3, {2, -1}, {2, -1}},
        {"PrimaryButton", 1, {2, -1}, {0, -1}}, {"PrimaryTouch", 1, {12, -1}, {10, -1}}, {"SecondaryButton", 1, {3, -1}, {1, -1}},
        {"SecondaryTouch", 1, {13, -1}, {11, -1}}, {"GripButton", 1, {4, -1}, {5, -1}}, {"TriggerButton", 1, {14, -1}, {15, -1}},
        {"MenuButton", 1, {6, -1}, {7, -1}}, {"2DAxisClick", 1, {8, -1}, {9, -1}}, {"2DAxisTouch", 1, {16, -1}, {17, -1}},
        {"Thumbrest", 1, {18, -1}, {19, -1}}};
    const int kXRRoleRowCount = (int)(sizeof(kXRRoleRows) / sizeof(kXRRoleRows[0]));

    // The usages of the three tables, built once with their ids.
    struct XRLegacyUsageTables
    {
        XRInputFeatureUsage buttons[20];
        XRInputFeatureUsage axes[28];
        XRInputFeatureUsage roles[kXRRoleRowCount];
        XRLegacyUsageTables()
        {
            for (int i = 0; i < 20; ++i)
                buttons[i] = MakeFeatureUsage(("ButtonId" + std::to_string(i)).c_str());
            // Axis usage names count from 1 but the stored index from 0: AxisId1 lands in axes[0]
            // and drives axis 0. Button names count from 0 like their index.
            for (int i = 0; i < 28; ++i)
                axes[i] = MakeFeatureUsage(("AxisId" + std::to_string(i + 1)).c_str());
            for (int i = 0; i < kXRRoleRowCount; ++i)
                roles[i] = MakeFeatureUsage(kXRRoleRows[i].usage);
        }
    };

    const XRLegacyUsageTables& LegacyUsages()
    {
        static const XRLegacyUsageTables tables;
        return tables;
    }

    RuntimeStatic<XRInputManager>& XRInputManagerHolder()
    {
        static RuntimeStatic<XRInputManager> holder(kMemVR, 16, "XR", "XRInputManager", true, 0);
        return holder;
    }

    struct XRInputManagerHolderInit
    {
        XRInputManagerHolderInit() { XRInputManagerHolder(); }
    } gXRInputManagerHolderInit;
}

XRInputManager::XRInputManager() : m_Mappings(kMemVR)
{
    // 0xFF means that no device reported the button. Both halves start that way, so the first real
    // report counts as a change even when the button is up.
    std::memset(m_ButtonStates, 0xFF, sizeof(m_ButtonStates));
    ReplayConnectedDevices();
}

XRInputManager::~XRInputManager() = default;

// Finds or creates the entry by device id, so a device has one entry however many of its features
// match. The first mapping is also what marks the joystick connected.
void XRInputManager::AddMapping(XRInputDevice& device, const XRFeatureMapping& mapping)
{
    XRDeviceMapping* entry = nullptr;
    for (XRDeviceMapping& existing : m_Mappings)
        if (existing.deviceId == device.deviceId)
            entry = &existing;
    if (entry == nullptr)
    {
        XRDeviceMapping created;
        created.deviceId = device.deviceId;
        created.device = &device;
        created.features = dynamic_array<XRFeatureMapping>(kMemVR);
        m_Mappings.push_back(created);
        // Taken after push_back, which may move the elements of the array.
        entry = &m_Mappings[m_Mappings.size() - 1];
        GetJoystickIndex(device.deviceName.c_str());
        SetJoystickConnected(device.deviceName.c_str(), true);
    }
    entry->features.push_back(mapping);
}

void XRInputManager::OnDeviceConnected(XRInputDevice& device)
{
    const XRLegacyUsageTables& usages = LegacyUsages();
    for (int i = 0; i < 20; ++i)
    {
        const int f = FindFeatureByUsage(device, usages.buttons[i]);
        if (f != -1 && GetFeatureType(device, f) == kXRFeatureButton)
            AddMapping(device, XRFeatureMapping{f, kXRFeatureButton, i, -1});
    }
    for (int i = 0; i < 28; ++i)
    {
        const int f = FindFeatureByUsage(device, usages.axes[i]);
        const int type = f != -1 ? GetFeatureType(device, f) : -1;
        // A 2D axis also takes the following index for its second value: AxisId5 drives axes 4 and
        // 5. AxisId28 has index 27, the last one, so its second index is -1 and only the first
        // value is passed on.
        if (type == kXRFeatureAxis || type == kXRFeatureAxis2D)
            AddMapping(device, XRFeatureMapping{f, type, i, (type == kXRFeatureAxis2D && i + 1 <= 27) ? i + 1 : -1});
    }
    if (device.deviceRole == 2 || device.deviceRole == 3)
    {
        for (int r = 0; r < kXRRoleRowCount; ++r)
        {
            const XRRoleRow& row = kXRRoleRows[r];
            const int f = FindFeatureByUsage(device, usages.roles[r]);
            // The type must match as well as the usage, because it later decides which read
            // function OnUpdate calls.
            if (f == -1 || GetFeatureType(device, f) != row.type)
                continue;
            const int32_t* indices = device.deviceRole == 2 ? row.role2 : row.role3;
            AddMapping(device, XRFeatureMapping{f, row.type, indices[0], indices[1]});
        }
    }
}

void XRInputManager::OnDeviceDisconnected(XRInputDevice& device)
{
    for (size_t i = 0; i < m_Mappings.size(); ++i)
    {
        if (m_Mappings[i].deviceId != device.deviceId)
            continue;
        SetJoystickConnected(device.deviceName.c_str(), false);
        m_Mappings.erase(m_Mappings.begin() + i);
        // AddMapping keeps ids unique, so there is no second entry to look for, and the loop does
        // not go on with an index shifted by the erase.
        return;
    }
}

void XRInputManager::OnUpdate(int updateType)
{
    if (updateType != kXRUpdateDynamic || m_Mappings.size() == 0)
        return;
    InputManager* input = GetInputManagerPtr();
    // One half holds this update's merged buttons, the other those of the update before. They swap
    // roles at the end instead of being copied.
    const int now = m_CurrentHalf, before = 1 - m_CurrentHalf;
    for (auto& pair : m_ButtonStates)
        pair[now] = 0xFF;
    for (XRDeviceMapping& entry : m_Mappings)
    {
        XRInputDevice& device = *entry.device;
        const int k = GetJoystickIndex(device.deviceName.c_str());
        SetJoystickConnected(device.deviceName.c_str(), true);
        // Row 0 stands for any joystick, so a device's own row is its joystick index plus one.
        const int row = k + 1;
        for (const XRFeatureMapping& mapping : entry.features)
        {
            if (mapping.featureType == kXRFeatureAxis2D)
            {
                float value[2];
                if (ReadFeatureVector2(device, mapping.featureIndex, value) && input != nullptr)
                {
                    input->SetJoystickAxis(row, mapping.index, value[0]);
                    if (mapping.secondIndex != -1)
                        input->SetJoystickAxis(row, mapping.secondIndex, value[1]);
                }
            }
            else if (mapping.featureType == kXRFeatureAxis)
            {
                float value;
                if (ReadFeatureFloat(device, mapping.featureIndex, value) && input != nullptr)
                    input->SetJoystickAxis(row, mapping.index, value);
            }
            else if (mapping.featureType == kXRFeatureButton)
            {
                bool pressed;
                if (!ReadFeatureBool(device, mapping.featureIndex, pressed))
                    continue;
                if (input != nullptr)
                    input->SetKeyState(JoystickButtonToKey(row, mapping.index), pressed);
                if (mapping.index >= 0 && mapping.index < 20)
                {
                    // The first report turns 0xFF into 0 before the OR, since 0xFF | 1 would stay
                    // 0xFF. With the button up on one device and down on the next, the value goes
                    // 0xFF, 0, 1.
                    uint8_t& merged = m_ButtonStates[mapping.index][now];
                    if (merged == 0xFF)
                        merged = 0;
                    merged |= pressed ? 1 : 0;
                }
            }
        }
    }
    // Row 0 is written on a change only. Just the value 1 means pressed, so a button that goes
    // from 1 to 0xFF, because its device left while others stay, is released.
    for (int i = 0; i < 20; ++i)
        if (m_ButtonStates[i][now] != m_ButtonStates[i][before] && input != nullptr)
            input->SetKeyState(JoystickButtonToKey(0, i), m_ButtonStates[i][now] == 1);
    m_CurrentHalf = before;
}

XRInputManager& GetXRInputManager() { return *XRInputManagerHolder().Get(); }
