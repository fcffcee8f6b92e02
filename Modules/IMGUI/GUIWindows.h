#pragma once

// GUI windows of one display: declared every layout pass from OnGUI code, ordered front to back,
// one of them focused; the dispatch gives an event to at most one window (OpenWindowPass) and lays
// out or draws all of them (CloseWindowPass). Main thread.

#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <vector>

struct WindowRecord
{
    int32_t m_ID = 0;
    int32_t m_InstanceID = 0;
    ComponentGUIState m_ComponentGUIState;
    Rectf m_Position = Rectf(0, 0, 0, 0);
    int32_t m_Depth = -1;
    GUIContent m_Title;
    bool m_Used = false;
    bool m_Moved = false;
    bool m_ForceRect = false;
    ScriptingGCHandle m_WindowFunction;
    ScriptingGCHandle m_Skin;
    ScriptingGCHandle m_Style;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf m_BackgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf m_ContentColor = ColorRGBAf(1, 1, 1, 1);
    Matrix4x4f m_Matrix = Matrix4x4f(Matrix4x4f::kIdentity);
    bool m_Enabled = true;

    WindowRecord() = default;
    WindowRecord(const WindowRecord&) = delete;
    WindowRecord& operator=(const WindowRecord&) = delete;
    ~WindowRecord() { ReleaseReferences(); }
    void ReleaseReferences();
};

struct WindowList
{
    std::vector<WindowRecord*> m_WindowArray;   // front-most first
    int32_t m_FocusedWindowID = -1;
    bool m_NeedsSort = false;
    WindowRecord* m_CurrentWindow = nullptr;

    WindowList() = default;
    WindowList(const WindowList&) = delete;
    WindowList& operator=(const WindowList&) = delete;
    ~WindowList();
    void Sort();
    WindowRecord* Find(int32_t id) const;
};

// Declarations beyond this many windows per display are refused with an error.
inline constexpr size_t kGUIMaxWindowsPerDisplay = 1024;

// Declares the window for this frame; returns its rectangle ((0, 0, 0, 0) when refused).
Rectf GUIDoWindow(GUIState& gui, int32_t id, int32_t instanceID, const Rectf& rect, ScriptingObjectPtr windowFunction,
                  const GUIContent& title, ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect);
void GUIMoveWindow(GUIState& gui, int32_t id, const Rectf& rect);
Rectf GUIGetWindowRect(const GUIState& gui, int32_t id);
WindowRecord* FocusedWindow(const GUIState& gui);
void GUIOpenWindowPass(GUIState& gui);
void GUICloseWindowPass(GUIState& gui);
// Destroys a display's window list (the manager's saved record owns it between dispatches).
void GUIDestroyWindowList(WindowList*& list);
