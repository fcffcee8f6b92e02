/*
 * Turns key, mouse and joystick state into named axis values. SetKeyState and SetJoystickAxis
 * record the input, UpdateAxes folds it into the axes, and the queries then look axes up by name,
 * combining those that share one. EndFrame has to follow the frame's queries, because it drops the
 * press and release marks and the movement deltas. Default axes and serialization both refer to
 * keys by text, through one name table.
 */
#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

ZOLVA_IMPLEMENT_CLASS(InputManager, 13, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(InputManager)
INSTANTIATE_TEMPLATE_TRANSFER(InputManager)

namespace
{
    // Two-way table between key codes and names. A code with an empty name has none and is left
    // out of the reverse map.
    struct KeyNames
    {
        std::string names[kKeyCodeCount];
        std::map<std::string, int> codes;

        KeyNames()
        {
            const struct { int code; const char* name; } singles[] = {
                {8, "backspace"}, {9, "tab"}, {12, "clear"}, {13, "return"}, {19, "pause"}, {27, "escape"},
                {32, "space"}, {127, "delete"}};
            for (auto s : singles)
                names[s.code] = s.name;
            // These codes are named by their own character. 37 is skipped, and 65 to 90 are never
            // filled, so "a" finds a key while "A" does not.
            for (int c = 33; c <= 64; ++c)
                if (c != 37)
                    names[c] = std::string(1, (char)c);
            for (int c = 91; c <= 96; ++c)
                names[c] = std::string(1, (char)c);
            for (int c = 97; c <= 122; ++c)
                names[c] = std::string(1, (char)c);
            for (int i = 0; i <= 95; ++i)
                names[160 + i] = std::string("world ").append(std::to_string(i));
            const char* keypad[] = {"[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]", "[.]", "[/]", "[*]", "[-]", "[+]"};
            // The position in each of these arrays fixes the code, here 256 to 270. Inserting an
            // entry in the middle would shift the codes of all names after it.
            for (int i = 0; i < 15; ++i)
                names[256 + i] = keypad[i];
            const char* navigation[] = {"enter", "equals", "up", "down", "right", "left", "insert", "home", "end", "page up", "page down"};
            for (int i = 0; i < 11; ++i)
                names[271 + i] = navigation[i];
            // f1 lands on 282, right after "page down" at 281, and f15 on 296.
            for (int i = 1; i <= 15; ++i)
                names[281 + i] = std::string("f").append(std::to_string(i));
            const char* modifiers[] = {"numlock", "caps lock", "scroll lock", "right shift", "left shift", "right ctrl",
                                       "left ctrl", "right alt", "left alt", "right cmd", "left cmd", "left super",
                                       "right super", "alt gr", "compose", "help", "print screen", "sys req", "break",
                                       "menu", "power", "euro", "undo"};
            for (int i = 0; i < 23; ++i)
                names[300 + i] = modifiers[i];
            for (int i = 0; i <= 6; ++i)
                names[323 + i] = "mouse " + std::to_string(i);
            for (int b = 0; b < 20; ++b)
                names[330 + b] = "joystick button " + std::to_string(b);
            // Each joystick owns 20 consecutive codes: joystick 2, button 3 is 350 + 20 + 3 = 373.
            // The last one is 669, so kKeyCodeCount must be at least 670.
            for (int j = 1; j <= 16; ++j)
                for (int b = 0; b < 20; ++b)
                    names[350 + 20 * (j - 1) + b] = "joystick " + std::to_string(j) + " button " + std::to_string(b);
            for (int c = 0; c < kKeyCodeCount; ++c)
                if (!names[c].empty())
                    codes.emplace(names[c], c);
        }
    };

    const KeyNames& GetKeyNames()
    {
        // Built once, on the first lookup, and only read afterwards.
        static const KeyNames table;
        return table;
    }

    // 32-bit FNV-1a over the bytes of the name. The cast to uint8_t stops bytes above 127 from
    // being sign-extended into the upper bits.
    uint32_t HashName(const core::string& name)
    {
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < name.size(); ++i)
        {
            hash ^= (uint8_t)name.c_str()[i];
            hash *= 16777619u;
        }
        return hash;
    }

    InputAxis MakeAxis(const char* name, int type, const char* positive, const char* negative, const char* altPositive,
                       const char* altNegative, float gravity, float dead, float sensitivity, bool snap, int axisIndex = 0,
                       bool invert = false)
    {
        InputAxis axis(name);
        axis.type = type;
        // An empty name gives key 0, which GetKey reports as not held, so an unused slot has no
        // effect.
        axis.positiveButton = StringToKey(positive);
        axis.negativeButton = StringToKey(negative);
        axis.altPositiveButton = StringToKey(altPositive);
        axis.altNegativeButton = StringToKey(altNegative);
        axis.gravity = gravity;
        axis.dead = dead;
        axis.sensitivity = sensitivity;
        axis.snap = snap;
        axis.axis = axisIndex;
        axis.invert = invert;
        return axis;
    }

    // Stores a key as its name instead of its number. The text starts as the current name, so a
    // read that leaves it untouched keeps the key; an unknown name reads as 0.
    template<class TransferFunction>
    void TransferKey(TransferFunction& transfer, int32_t& key, const char* name)
    {
        core::string text(KeyToString(key));
        transfer.Transfer(text, name);
        if (transfer.IsReading())
            key = StringToKey(text.c_str());
    }
}

// Matching is exact, including case. Null, empty and unknown names all give 0, the code that
// stands for no key.
int StringToKey(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    const KeyNames& table = GetKeyNames();
    auto found = table.codes.find(name);
    return found == table.codes.end() ? 0 : found->second;
}

core::string KeyToString(int key)
{
    // A code inside the range that has no name also gives an empty string, through the table.
    if (key < 0 || key >= kKeyCodeCount)
        return core::string();
    return core::string(GetKeyNames().names[key].c_str());
}

int JoystickButtonToKey(int joystick, int button)
{
    // Joystick 0 is accepted beside 1 to 16 and takes the first 20 codes; joystick 2, button 3
    // lies 43 past the base.
    if (joystick < 0 || joystick > 16 || button < 0 || button > 19)
        return 0;
    return kJoystickButtonKeyBase + 20 * joystick + button;
}

InputAxis::InputAxis()
    : m_NameHash(HashName(core::string())), positiveButton(0), negativeButton(0), altPositiveButton(0),
      altNegativeButton(0), joyNum(0), type(0), value(0.0f), rawValue(0.0f), axis(0), gravity(0.0f), dead(0.001f),
      sensitivity(0.1f), snap(false), invert(false)
{
}

InputAxis::InputAxis(const char* name) : InputAxis()
{
    SetName(name);
}

void InputAxis::SetName(const char* name)
{
    // Name and hash must change together; this and the reading branch of Transfer keep them in
    // step.
    m_Name = name;
    m_NameHash = HashName(m_Name);
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    // The hash is not stored, so it is rebuilt from the name just read.
    if (transfer.IsReading())
        m_NameHash = HashName(m_Name);
    TRANSFER(descriptiveName);
    TRANSFER(descriptiveNegativeName);
    TransferKey(transfer, negativeButton, "negativeButton");
    TransferKey(transfer, positiveButton, "positiveButton");
    TransferKey(transfer, altNegativeButton, "altNegativeButton");
    TransferKey(transfer, altPositiveButton, "altPositiveButton");
    TRANSFER(gravity);
    TRANSFER(dead);
    TRANSFER(sensitivity);
    TRANSFER(snap);
    TRANSFER(invert);
    transfer.Align();
    TRANSFER(type);
    TRANSFER(axis);
    TRANSFER(joyNum);
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Axes);
    // Data of version 1 or lower gets the Submit and Cancel axes added. This must follow the
    // transfer of m_Axes, so that they join the loaded list.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        AddSubmitCancelAxes();
}

InputManager::InputManager(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), compositionMode(0), quitRequested(false), quitConfirmed(false), simulateMouseWithTouches(true),
      m_Axes(kMemInput)
{
    mouseDelta[0] = mouseDelta[1] = 0.0f;
    scrollDelta[0] = scrollDelta[1] = 0.0f;
    mousePosition[0] = mousePosition[1] = 0.0f;
    compositionCursorPos[0] = compositionCursorPos[1] = 0;
    std::memset(m_JoystickAxes, 0, sizeof(m_JoystickAxes));
    // Gives a new manager usable axes before any settings are read into it.
    AddDefaultAxes();
}

void InputManager::Reset()
{
    Super::Reset();
    // Without the clear, the defaults would be appended to the existing axes.
    m_Axes.clear();
    compositionString = core::string();
    AddDefaultAxes();
}

// Names repeat on purpose of the lookup: "Horizontal" is both a key pair and a joystick axis, and
// GetAxis returns whichever is deflected further. Their order matters only for ties.
void InputManager::AddDefaultAxes()
{
    m_Axes.push_back(MakeAxis("Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true));
    m_Axes.push_back(MakeAxis("Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true));
    m_Axes.push_back(MakeAxis("Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false));
    m_Axes.push_back(MakeAxis("Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false));
    m_Axes.push_back(MakeAxis("Fire3", 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false));
    m_Axes.push_back(MakeAxis("Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false));
    m_Axes.push_back(MakeAxis("Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, 0));
    m_Axes.push_back(MakeAxis("Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, 1));
    // Index 2 has no branch of its own in EvaluateAxis and falls through to scrollDelta[1].
    m_Axes.push_back(MakeAxis("Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, 2));
    m_Axes.push_back(MakeAxis("Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, 0));
    m_Axes.push_back(MakeAxis("Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, 1, true));
    m_Axes.push_back(MakeAxis("Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false));
    m_Axes.push_back(MakeAxis("Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false));
    m_Axes.push_back(MakeAxis("Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false));
    m_Axes.push_back(MakeAxis("Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false));
    AddSubmitCancelAxes();
}

void InputManager::AddSubmitCancelAxes()
{
    m_Axes.push_back(MakeAxis("Submit", 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false));
    m_Axes.push_back(MakeAxis("Submit", 0, "enter", "", "space", "", 1000, 0.001f, 1000, false));
    m_Axes.push_back(MakeAxis("Cancel", 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false));
}

// Marks an edge only when the held state changes, so repeated reports of a key that is already
// down do not produce further presses.
void InputManager::SetKeyState(int key, bool pressed)
{
    if (key < 0 || key >= kKeyCodeCount)
        return;
    if (pressed)
    {
        if (!m_HeldKeys[key])
            m_PressedKeys[key] = true;
        m_HeldKeys[key] = true;
    }
    else
    {
        if (m_HeldKeys[key])
            m_ReleasedKeys[key] = true;
        m_HeldKeys[key] = false;
    }
}

bool InputManager::GetKey(int key) const
{
    if (key <= 0 || key >= kKeyCodeCount)
        return false;
    // The pressed mark keeps a key that went down and up within one frame readable as held until
    // EndFrame; the held bit alone would miss it.
    return m_HeldKeys[key] || m_PressedKeys[key];
}

bool InputManager::GetKeyDown(int key) const
{
    return key > 0 && key < kKeyCodeCount && m_PressedKeys[key];
}

bool InputManager::GetKeyUp(int key) const
{
    return key > 0 && key < kKeyCodeCount && m_ReleasedKeys[key];
}

// Row 0 is rebuilt by UpdateAxes, so a value set there lasts only until the next update. Positions
// outside the table are ignored.
void InputManager::SetJoystickAxis(int row, int axis, float value)
{
    if (row < 0 || row >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return;
    m_JoystickAxes[row][axis] = value;
}

float InputManager::GetJoystickAxis(int row, int axis) const
{
    if (row < 0 || row >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return 0.0f;
    return m_JoystickAxes[row][axis];
}

void InputManager::UpdateAxes()
{
    // Row 0 combines all joysticks: for each axis it takes the value of largest magnitude with its
    // sign, so 0.3 and -0.8 give -0.8. It must be ready before the axes are evaluated, since those
    // with joyNum 0 read it.
    for (int i = 0; i < kJoystickAxisCount; ++i)
        m_JoystickAxes[0][i] = 0.0f;
    for (int j = 1; j < kJoystickRowCount; ++j)
        for (int i = 0; i < kJoystickAxisCount; ++i)
            if (std::fabs(m_JoystickAxes[j][i]) > std::fabs(m_JoystickAxes[0][i]))
                m_JoystickAxes[0][i] = m_JoystickAxes[j][i];

    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the step is 0: key axes stop ramping, while joystick and mouse axes
    // still follow their input.
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (InputAxis& axis : m_Axes)
        EvaluateAxis(axis, dt);
}

void InputManager::EvaluateAxis(InputAxis& a, float dt)
{
    // The stored value is already inverted, so it is flipped back before the ramp continues from
    // it. With positive held, a stored -0.5 becomes 0.5, grows to 0.8 and is stored as -0.8;
    // without this flip the ramp would work against itself.
    if (a.invert)
        a.value = -a.value;

    switch (a.type)
    {
    case InputAxis::kJoystickAxis:
    {
        const float raw = GetJoystickAxis(a.joyNum, a.axis);
        // Sensitivity applies before the dead zone. What lies outside the zone is rescaled so
        // output starts at 0 at its edge: with dead 0.19, v = 0.595 gives 0.405 / 0.81 = 0.5. The
        // raw value keeps the unscaled reading.
        const float v = raw * a.sensitivity;
        a.rawValue = raw;
        if (v > 1.0f)
            a.value = 1.0f;
        else if (v < -1.0f)
            a.value = -1.0f;
        else if (-a.dead < v && v < a.dead)
            a.value = 0.0f;
        else if (v > 0.0f)
            a.value = (v - a.dead) / (1.0f - a.dead);
        else
            a.value = -((-v - a.dead) / (1.0f - a.dead));
        break;
    }
    case InputAxis::kMouseMovement:
    {
        float raw;
        if (a.axis == 0)
            raw = mouseDelta[0];
        else if (a.axis == 1)
            raw = mouseDelta[1];
        else if (a.axis == 3)
            raw = scrollDelta[0];
        else
            raw = scrollDelta[1];
        a.rawValue = raw;
        // Neither multiplied by the time step nor clamped: the delta is itself the movement, so
        // the result can go beyond 1.
        a.value = raw * a.sensitivity;
        break;
    }
    case InputAxis::kKeyOrButton:
    {
        const bool positive = GetKey(a.positiveButton) || GetKey(a.altPositiveButton);
        const bool negative = GetKey(a.negativeButton) || GetKey(a.altNegativeButton);
        a.rawValue = 0.0f;
        // With both directions held the value freezes where it is and the raw value stays 0.
        if (positive && negative)
            break;
        if (positive)
        {
            // With snap, reversing direction spends one update on jumping to 0, and the ramp
            // starts on the next one.
            if (a.snap && a.value < 0.0f)
                a.value = 0.0f;
            else
            {
                // Without snap, gravity helps while the value is still on the other side. From
                // -0.5 with a step of 0.1 and both rates at 3, it goes to -0.2 and then, still
                // negative, to 0.1.
                a.value += dt * a.sensitivity;
                if (a.value < 0.0f)
                    a.value += dt * a.gravity;
            }
            a.value = std::min(a.value, 1.0f);
            a.rawValue = 1.0f;
        }
        else if (negative)
        {
            if (a.snap && a.value > 0.0f)
                a.value = 0.0f;
            else
            {
                a.value -= dt * a.sensitivity;
                if (a.value > 0.0f)
                    a.value -= dt * a.gravity;
            }
            a.value = std::max(a.value, -1.0f);
            a.rawValue = -1.0f;
        }
        else if (a.gravity != 0.0f)
        {
            // Clamping at 0 stops the return from overshooting: 0.2 less 0.3 ends at 0, not -0.1.
            // With gravity 0 the value stays where the keys left it.
            if (a.value > 0.0f)
                a.value = std::max(0.0f, a.value - dt * a.gravity);
            else if (a.value < 0.0f)
                a.value = std::min(0.0f, a.value + dt * a.gravity);
        }
        break;
    }
    default:
        break;
    }

    if (a.invert)
    {
        a.value = -a.value;
        a.rawValue = -a.rawValue;
    }
}

// Held keys and joystick positions persist into the next frame, because they change only when a
// new state is reported.
void InputManager::EndFrame()
{
    m_PressedKeys.reset();
    m_ReleasedKeys.reset();
    mouseDelta[0] = mouseDelta[1] = 0.0f;
    scrollDelta[0] = scrollDelta[1] = 0.0f;
}

void InputManager::ResetInputState()
{
    for (InputAxis& axis : m_Axes)
        axis.value = axis.rawValue = 0.0f;
    // Held keys are dropped without a release mark, so GetKeyUp does not fire for them, and a
    // later release report finds the key already up. Mouse position is kept.
    m_HeldKeys.reset();
    m_PressedKeys.reset();
    m_ReleasedKeys.reset();
    std::memset(m_JoystickAxes, 0, sizeof(m_JoystickAxes));
    mouseDelta[0] = mouseDelta[1] = 0.0f;
    scrollDelta[0] = scrollDelta[1] = 0.0f;
}

// Among axes of this name, returns the value furthest from 0 with its sign: keys at 0 and a stick
// at -0.6 give -0.6. The strict comparison lets the first axis win a tie, and an unknown name
// reads 0. The name must not be null, as strcmp reads it.
float InputManager::GetAxis(const char* name) const
{
    float best = 0.0f;
    for (const InputAxis& axis : m_Axes)
        if (std::strcmp(axis.m_Name.c_str(), name) == 0 && std::fabs(axis.value) > std::fabs(best))
            best = axis.value;
    return best;
}

float InputManager::GetAxisRaw(const char* name) const
{
    float best = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        if (std::strcmp(axis.m_Name.c_str(), name) != 0)
            continue;
        // Only key axes skip smoothing here. Joystick and mouse axes return the processed value,
        // with sensitivity and dead zone applied.
        const float v = axis.type == InputAxis::kKeyOrButton ? axis.rawValue : axis.value;
        if (std::fabs(v) > std::fabs(best))
            best = v;
    }
    return best;
}

bool InputManager::GetButtonDown(const char* name) const
{
    // Looks at key marks, not axis values, so the answer does not depend on UpdateAxes having run.
    // The negative keys count as well as the positive ones.
    for (const InputAxis& axis : m_Axes)
        if (axis.type == InputAxis::kKeyOrButton && std::strcmp(axis.m_Name.c_str(), name) == 0 &&
            (GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) || GetKeyDown(axis.altPositiveButton) ||
             GetKeyDown(axis.altNegativeButton)))
            return true;
    return false;
}

InputManager* GetInputManagerPtr()
{
    return dynamic_zolva_cast<InputManager>(GetManagerPtrFromContext(ManagerContext::kInputManager));
}

// Dereferences without a check, so code that may run without a manager should use
// GetInputManagerPtr and test the result.
InputManager& GetInputManager()
{
    return *GetInputManagerPtr();
}

bool InputManager_HasAxisNamed(const char* name)
{
    InputManager* manager = GetInputManagerPtr();
    // With no manager or no name, the axis counts as undefined.
    if (manager == nullptr || name == nullptr)
        return false;
    for (const InputAxis& axis : manager->GetAxes())
        if (axis.GetName() == name)
            return true;
    return false;
}
