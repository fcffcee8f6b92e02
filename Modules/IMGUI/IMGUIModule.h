#pragma once

// The immediate-mode GUI module: the IIMGUI interface the engine reaches it through, its creation
// and destruction (the eight display states, the manager), and the script members of
// "ZolvaEngine.IMGUIModule.dll" it calls by name, resolved once and released on scripting reload.

#include "Runtime/BaseClasses/IMGUIInterface.h"

#include <cstdint>

class IMGUIModule : public IIMGUI
{
public:
    ScriptingClassPtr GetGUIStyleClass() const override;
    void AddGUIBehaviour(GUIBehaviourNode& node) override;
    // One OnGUI or window call on target; true when the current event came back Used.
    bool CallOnGUI(int32_t displayIndex, ComponentGUIState& state, int32_t layoutType, int32_t skinMode,
                   ScriptingObjectPtr target, ScriptingMethodPtr method, int32_t instanceID) override;
    int32_t GetGUITargetMask(ScriptingClassPtr klass) const override;
    ComponentGUIState* GetComponentGUIState(int32_t instanceID) override;

    // The module's creation and destruction: publishes the interface, builds the manager and the
    // display states; destruction undoes both. Idempotent.
    static void Create();
    static void Destroy();
};

class ModuleManager;
// Adds the module to the engine's module registry (a static registration of every program that
// links it): created with the registry's first phase list, destroyed with its third. Creation
// also installs the player-loop step "PreUpdate/IMGUISendQueuedEvents" and the repaint of each
// display after its cameras.
void RegisterIMGUIModule(ModuleManager& manager);

// The script members, looked up on first use (null when the script layer lacks them: the call is
// then skipped).
void IMGUIScriptMakeMasterEventCurrent(int32_t displayIndex);
// TakeCapture when capturing, else RemoveCapture; exceptions are dropped.
void IMGUIScriptCapture(bool capture);
// Forgets the resolved members (before the scripting domain goes away).
void IMGUIScriptReleaseMethods();
