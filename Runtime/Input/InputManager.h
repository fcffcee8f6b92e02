#pragma once

// Raw device state turned into the engine's input model: 670 key codes with held, pressed-this-
// frame and released-this-frame states, the pointer position and deltas, a table of joystick axis
// values, and the project's named axes, each evaluated once per frame. The platform layer writes
// state, the player loop evaluates the axes early in the frame and clears the per-frame state at
// its end. Context entry 1. Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/TransferForward.h"

#include <bitset>
#include <cstdint>

enum
{
    kKeyCodeCount = 670,
    kMouseButtonKeyBase = 323,
    kJoystickButtonKeyBase = 330,
    kJoystickRowCount = 17,
    kJoystickAxisCount = 28
};

struct InputAxis
{
    DECLARE_SERIALIZE_NO_PPTR(InputAxis)
public:
    enum Type { kKeyOrButton = 0, kMouseMovement = 1, kJoystickAxis = 2 };

    InputAxis();
    explicit InputAxis(const char* name);

    const core::string& GetName() const { return m_Name; }
    void SetName(const char* name);
    uint32_t GetNameHash() const { return m_NameHash; }

    core::string m_Name;
    uint32_t m_NameHash;
    core::string descriptiveName;
    core::string descriptiveNegativeName;
    int32_t positiveButton;
    int32_t negativeButton;
    int32_t altPositiveButton;
    int32_t altNegativeButton;
    int32_t joyNum;
    int32_t type;
    float value;
    float rawValue;
    int32_t axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
};

class InputManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(InputManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    InputManager(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override { ResetInputState(); }

    void SetKeyState(int key, bool pressed);
    bool GetKey(int key) const;
    bool GetKeyDown(int key) const;
    bool GetKeyUp(int key) const;
    bool GetMouseButton(int button) const { return GetKey(kMouseButtonKeyBase + button); }

    void SetJoystickAxis(int row, int axis, float value);
    float GetJoystickAxis(int row, int axis) const;

    void UpdateAxes();
    void EndFrame();
    void ResetInputState();

    float GetAxis(const char* name) const;
    float GetAxisRaw(const char* name) const;
    bool GetButtonDown(const char* name) const;

    // The per-frame GUI flag: set while a GUI text field takes keyboard input, cleared by each GUI
    // repaint; the player loop samples it before and after the frame's script updates.
    bool GetTextFieldInput() const { return m_TextFieldInput != 0; }
    void SetTextFieldInput(bool active) { m_TextFieldInput = active ? 1 : 0; }

    void AddDefaultAxes();
    void AddSubmitCancelAxes();
    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }

    float mouseDelta[2];
    float scrollDelta[2];
    float mousePosition[2];
    core::string compositionString;
    int32_t compositionCursorPos[2];
    int32_t compositionMode;
    bool quitRequested;
    bool quitConfirmed;
    bool simulateMouseWithTouches;

private:
    void EvaluateAxis(InputAxis& axis, float dt);

    dynamic_array<InputAxis> m_Axes;
    std::bitset<kKeyCodeCount> m_HeldKeys;
    std::bitset<kKeyCodeCount> m_PressedKeys;
    std::bitset<kKeyCodeCount> m_ReleasedKeys;
    float m_JoystickAxes[kJoystickRowCount][kJoystickAxisCount];
    uint8_t m_TextFieldInput = 0;
};

InputManager& GetInputManager();
InputManager* GetInputManagerPtr();

// The key-name table: code -> name ("" for codes without a name and codes of 670 or more) and
// name -> code (0 for empty or unknown names; case-sensitive).
int StringToKey(const char* name);
core::string KeyToString(int key);
// 330 + 20 x joystick + button; 0 when joystick is outside 0-16 or button outside 0-19.
int JoystickButtonToKey(int joystick, int button);
