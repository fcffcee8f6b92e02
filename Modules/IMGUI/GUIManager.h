#pragma once

// Keeps the components that have an OnGUI method and runs them for each event: the direct pass of
// components without automatic layout, the layout pass, then the event or repaint pass in depth
// order, Tab navigation, and the per-display state that must survive between events. Main thread.

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/BaseClasses/IMGUIInterface.h"
#include "Runtime/Input/GUIEventManager.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GUIManager
{
public:
    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    static void Initialize();
    static void Cleanup();
    static GUIManager* Get();

    void AddGUIBehaviour(GUIBehaviourNode& node);
    // One event to the components of its display; the resulting type is written back.
    void DispatchEvent(InputEvent& event, bool isInputEvent);
    // Hooks: the queued input events (once per frame) and one display's repaint after its cameras.
    static void SendQueuedEvents();
    static void RepaintDisplay(int display);

    bool GetLastMouseUsed() const { return m_LastMouseUsed; }
    // Keyboard focus of a display between dispatches (0 outside 0 to 7).
    int32_t GetSavedKeyboardControl(int display) const;
    void SetSavedKeyboardControl(int display, int32_t id);
    // The window list of a display between dispatches (null: none, or a display outside 0 to 7).
    WindowList* GetSavedWindows(int display) const;

private:
    struct LayoutEntry
    {
        GUIBehaviourNode* node;
        int32_t depth;
    };
    struct SavedDisplayState
    {
        int32_t keyboardControl = 0;
        int32_t keyboardFocusShown = 1;
        WindowList* windows = nullptr;
        std::map<std::string, GUINamedControl> namedControls;
    };

    bool CallEntry(GUIBehaviourNode& node, int32_t layoutType, int32_t displayIndex);

    GUIBehaviourNode m_Components;   // sentinel of the circular component list
    bool m_LastMouseUsed = false;
    std::vector<LayoutEntry> m_LayoutList;
    std::vector<GUIBehaviourNode*> m_Direct;
    std::vector<ComponentGUIState*> m_TabTargets;
    InputEvent m_LastEvents[8];
    SavedDisplayState m_SavedDisplayStates[8];
};
