#pragma once

// Interface the immediate-mode GUI module publishes through SetIMGUIInterface. Script field
// serialization asks it for the style class, which gets a built-in row only while the module is
// registered.

#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>

struct ComponentGUIState;

// A GUI component's node in the module's component list; it lives inside the component, which
// fills in how it is called. Destroying the node takes it out of the list.
struct GUIBehaviourNode
{
    GUIBehaviourNode* prev = nullptr;
    GUIBehaviourNode* next = nullptr;
    void* owner = nullptr;
    int32_t instanceID = 0;     // 0: not checked against the live objects
    int32_t displayMask = 1;    // bit (1 << display) set: called for that display
    bool usesLayout = true;
    // Runs the component's OnGUI (layout type, skin mode, display); true when the event was used.
    bool (*call)(void* owner, int32_t layoutType, int32_t skinMode, int32_t displayIndex) = nullptr;
    ComponentGUIState* (*state)(void* owner) = nullptr;

    GUIBehaviourNode() = default;
    GUIBehaviourNode(const GUIBehaviourNode&) = delete;
    GUIBehaviourNode& operator=(const GUIBehaviourNode&) = delete;
    ~GUIBehaviourNode() { RemoveFromList(); }
    bool IsInList() const { return prev != nullptr; }
    void RemoveFromList()
    {
        if (prev == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = next = nullptr;
    }
};

class IIMGUI
{
public:
    virtual ~IIMGUI() = default;
    // The script class of styles (ZolvaEngine.GUIStyle of the module's assembly).
    virtual ScriptingClassPtr GetGUIStyleClass() const = 0;
    // The GUI operations; a stand-in without them has no GUI components.
    virtual void AddGUIBehaviour(GUIBehaviourNode&) {}
    virtual bool CallOnGUI(int32_t /*displayIndex*/, ComponentGUIState& /*state*/, int32_t /*layoutType*/, int32_t /*skinMode*/,
                           ScriptingObjectPtr /*target*/, ScriptingMethodPtr /*method*/, int32_t /*instanceID*/) { return false; }
    // The display mask of a script class's OnGUI method (1: display 0 only).
    virtual int32_t GetGUITargetMask(ScriptingClassPtr) const { return 1; }
    // The id list of a script component by instance id (null: a stand-in without GUI state).
    virtual ComponentGUIState* GetComponentGUIState(int32_t /*instanceID*/) { return nullptr; }
};
