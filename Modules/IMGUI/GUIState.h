#pragma once

// The immediate-mode GUI's state: one GUIState per display, the record all displays share (next
// control id, hot control), the control-id list of each component or window (ComponentGUIState),
// and the current-display stack that every script-facing GUI operation reads through GetGUIState.
// Main thread only.

#include "Modules/IMGUI/GUIClip.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Event types shared by the native event and the script Event class.
enum GUIEventType : int32_t
{
    kGUIMouseDown = 0,
    kGUIMouseUp = 1,
    kGUIMouseMove = 2,
    kGUIMouseDrag = 3,
    kGUIKeyDown = 4,
    kGUIKeyUp = 5,
    kGUIScrollWheel = 6,
    kGUIRepaint = 7,
    kGUILayout = 8,
    kGUIDragUpdated = 9,
    kGUIDragPerform = 10,
    kGUIIgnore = 11,
    kGUIUsed = 12,
    // Types beyond Used that the filters group with the drag (16) and mouse (20, 21) events.
    kGUIDragExited = 15,
    kGUIDragLike = 16,
    kGUIMouseEnterWindow = 20,
    kGUIMouseLeaveWindow = 21,
};

inline constexpr int kGUIDisplayCount = 8;

enum GUIFocusType : int32_t
{
    kGUIFocusNative = 0,
    kGUIFocusKeyboard = 1,
    kGUIFocusPassive = 2,
};

// One control id handed out in a pass; the rectangle stays -1 until a focusable control gives one.
struct GUIControlIDEntry
{
    int32_t hint;
    int32_t id;
    int32_t focusable;
    Rectf rect;
};

struct ComponentGUIState
{
    enum FocusScan : int32_t { kScanning = 1, kMetKeyboardControl = 2, kMetAfter = 3 };

    int32_t m_FocusScan = kScanning;
    int32_t m_FirstFocusableID = -1;
    int32_t m_LastFocusableID = -1;
    int32_t m_FocusableBefore = -1;
    int32_t m_FocusableAfter = -1;
    bool m_OwnsKeyboardFocus = false;
    std::vector<GUIControlIDEntry> m_ControlIDList;
    size_t m_ControlIDCursor = 0;

    // Start of one OnGUI or window call.
    void BeginPass();
};

struct GUISharedState
{
    int32_t m_NextControlID = 1;
    int32_t m_HotControl = 0;
    bool m_HoverAllowed = true;
    bool m_ScriptingUnavailable = false;
};

struct GUINamedControl
{
    int32_t controlID;
    int32_t windowID;
};

struct GUICanvasState
{
    ClipStackState m_ClipState;
    int32_t m_IsMouseUsed = 0;
};

struct WindowList;

class GUIState
{
public:
    explicit GUIState(int displayIndex);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    // Makes a copy of event current (the state owns its current event unless SetNativeEvent
    // handed it one owned elsewhere).
    void SetEvent(const InputEvent& event);
    void SetNativeEvent(InputEvent* event);
    InputEvent& GetCurrentEvent() { return *m_CurrentEvent; }

    // Start and end of one OnGUI or window call on the given id list.
    void BeginOnGUI(ComponentGUIState& componentState);
    void EndOnGUI();

    int32_t GetControlID(int32_t hint, int32_t focusType, const Rectf* rect);
    void CycleKeyboardFocus(const std::vector<ComponentGUIState*>& targets, bool forward);
    int32_t GetFilteredType() const;
    int32_t GetTypeForControl(int32_t controlID) const;
    // The filters above applied to another event's type (a script event read outside dispatch).
    int32_t FilterType(int32_t type) const;
    int32_t FilterTypeForControl(int32_t type, int32_t controlID) const;

    int32_t m_KeyboardFocusID = 0;
    std::map<std::string, GUINamedControl> m_NamedControls;
    WindowList* m_Windows = nullptr;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf m_BackgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf m_ContentColor = ColorRGBAf(1, 1, 1, 1);
    int32_t m_Enabled = 1;
    int32_t m_Changed = 0;
    int32_t m_Depth = 0;
    int32_t m_KeyboardFocusShown = 1;
    std::string* m_PendingControlName = nullptr;
    std::u16string* m_HoverTooltip = nullptr;
    std::u16string* m_FocusTooltip = nullptr;
    ComponentGUIState* m_ComponentGUIState = nullptr;
    GUICanvasState m_CanvasGUIState;
    GUISharedState* m_Shared = nullptr;
    InputEvent* m_CurrentEvent = nullptr;
    bool m_OwnsCurrentEvent = true;
    int32_t m_OnGUIDepth = 0;
    float m_PixelsPerPoint = 1.0f;
    int32_t m_DisplayIndex = 0;
    // Id of the window whose function runs (-1: none); named controls record it.
    int32_t m_CurrentWindowID = -1;
};

// Creates and destroys the eight display states (the module's creation and destruction).
void CreateGUIStates();
void DestroyGUIStates();
bool GUIStatesExist();

// The state of the display on top of the current-display stack, or of display 0.
GUIState& GetGUIState();
// Null for a display outside 0 to 7 or before the states exist.
GUIState* GetGUIStateForDisplay(int display);
GUISharedState& GetGUISharedState();
// False, with an error, for a display outside 0 to 7 or a full stack; pop only after a push
// that succeeded.
bool PushGUIDisplay(int display);
void PopGUIDisplay();
int GetGUIDisplayStackDepth();

// The id list of a script component by instance id, created on first use. The lists of components
// whose object is gone are dropped by PruneComponentGUIStates, which the module runs once a frame
// (before the queued events), so a scene that keeps making and destroying GUI components does not
// grow the table.
ComponentGUIState& GetComponentGUIState(int32_t instanceID);
size_t GetComponentGUIStateCount();
void PruneComponentGUIStates();

int32_t GetHotControl();
void SetHotControl(int32_t id);

// A copy of the event type as a GUIEventType-sized integer; out-of-range values stay as they are.
inline int32_t GUIEventTypeOf(const InputEvent& event) { return event.type; }
