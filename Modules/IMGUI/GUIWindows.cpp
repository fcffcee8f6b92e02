/*
 * Keeps the GUI windows of a display, picks the one that receives an event, and runs each window's
 * script function inside its own clip and GUI state. GUIDoWindow records a declaration with the
 * caller's colours, matrix and script handles; the function itself runs later, from one of the two
 * passes. The open pass sends an input event to at most one window, while the close pass runs all
 * declared windows for layout and repaint. Layout also works as mark and sweep: the open pass
 * clears the used marks, declarations set them, and the close pass deletes windows left unmarked.
 * Script handles from a layout stay alive for the next event's open pass and are released when
 * that event's close pass ends.
 */
#include "Modules/IMGUI/GUIWindows.h"

#include "Modules/IMGUI/GUIStyle.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <algorithm>

namespace
{
// The GUI state a window call or a window pass changes and puts back.
struct GUIWindowSavedState
{
    // Reads the matrix and colours at construction, so it must be declared before anything in the
    // pass changes them.
    explicit GUIWindowSavedState(GUIState& gui)
        : state(gui), matrix(gui.m_CanvasGUIState.m_ClipState.GetMatrix()), color(gui.m_Color),
          backgroundColor(gui.m_BackgroundColor), contentColor(gui.m_ContentColor), enabled(gui.m_Enabled)
    {
    }
    // Runs on every way out of the scope. The matrix goes back through SetMatrix with the current
    // event, because the event's mouse position has to follow the matrix.
    ~GUIWindowSavedState()
    {
        state.m_Color = color;
        state.m_BackgroundColor = backgroundColor;
        state.m_ContentColor = contentColor;
        state.m_Enabled = enabled;
        state.m_CanvasGUIState.m_ClipState.SetMatrix(state.GetCurrentEvent(), matrix);
    }
    GUIState& state;
    Matrix4x4f matrix;
    ColorRGBAf color, backgroundColor, contentColor;
    int32_t enabled;
};

// Right and bottom edges are outside: with x 10 and width 100, a mouse at 10 hits and one at 110
// misses. Windows that touch therefore never both contain the point.
bool GUIWindowContains(const Rectf& rect, const InputEvent& event)
{
    const float x = event.mousePosition[0], y = event.mousePosition[1];
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

// The array is front to back, so the first hit is the window the user sees there. The caller needs
// a non-null window list and a GUIWindowSavedState in scope, because the search leaves the clip on
// the last window's matrix.
WindowRecord* GUIWindowUnderMouse(GUIState& gui)
{
    WindowList* list = gui.m_Windows;
    ClipStackState& clip = gui.m_CanvasGUIState.m_ClipState;
    for (WindowRecord* window : list->m_WindowArray)
    {
        // Each window may have been declared under a different matrix, so the mouse is converted
        // for each one. A copy is used to leave the real event's position alone.
        InputEvent copy = gui.GetCurrentEvent();
        clip.SetMatrix(copy, window->m_Matrix);
        if (GUIWindowContains(window->m_Position, copy))
            return window;
    }
    return nullptr;
}

// Runs one window's script function: restores the state it was declared under, draws its frame on
// repaint, then pushes its clip and opens a nested OnGUI around the script call. It does not
// restore colours, enabled flag or matrix itself; the pass's GUIWindowSavedState does.
void GUICallWindow(GUIState& gui, WindowRecord& window)
{
    WindowList& list = *gui.m_Windows;
    InputEvent& event = gui.GetCurrentEvent();
    ClipStackState& clip = gui.m_CanvasGUIState.m_ClipState;
    gui.m_Color = window.m_Color;
    gui.m_BackgroundColor = window.m_BackgroundColor;
    gui.m_ContentColor = window.m_ContentColor;
    gui.m_Enabled = window.m_Enabled ? 1 : 0;
    clip.SetMatrix(event, window.m_Matrix);
    // While this is set, GUIDoWindow refuses declarations, so the window array cannot grow under a
    // loop that is calling windows.
    list.m_CurrentWindow = &window;
    if (event.type == kGUIRepaint && GUIWindowContains(window.m_Position, event))
        gui.m_CanvasGUIState.m_IsMouseUsed = 1;
    const int32_t focusShown = gui.m_KeyboardFocusShown;
    // Keyboard focus is shown only in the focused window. With window 5 focused, window 7 runs
    // with 0 here even if focus is shown in general; the caller's value returns at the end.
    gui.m_KeyboardFocusShown = focusShown && list.m_FocusedWindowID == window.m_ID ? 1 : 0;
    if (event.type == kGUIRepaint)
        if (ScriptingObjectPtr styleObject = window.m_Style.Resolve())
            if (GUIStyle* style = GUIStyleFromScript(styleObject))
                Draw(*style, gui, window.m_Position, window.m_Title, GUIWindowContains(window.m_Position, event), false,
                     list.m_FocusedWindowID == window.m_ID, false);
    // Pushed after the frame is drawn, because m_Position is in the coordinates outside the
    // window, while the script function works from the window's own top left corner.
    clip.Push(event, window.m_Position, Vector2f(0, 0), Vector2f(0, 0), false);

    ComponentGUIState* previous = gui.m_ComponentGUIState;
    const int32_t previousWindowID = gui.m_CurrentWindowID;
    // The window brings its own component state, so its controls do not disturb those of the code
    // around it. The outer state and window id are put back after EndOnGUI.
    gui.BeginOnGUI(window.m_ComponentGUIState);
    gui.m_CurrentWindowID = window.m_ID;
    if (ScriptingMethodPtr call = GetMethodByPath("ZolvaEngine.IMGUIModule.dll", "ZolvaEngine", "GUI", "CallWindowDelegate"))
    {
        // The arguments are positional, so their order and types have to match the parameters of
        // the script method CallWindowDelegate.
        ScriptingInvocation invocation(call);
        invocation.AddObject(window.m_WindowFunction.Resolve());
        invocation.AddInt(window.m_ID);
        invocation.AddInt(window.m_InstanceID);
        invocation.AddObject(window.m_Skin.Resolve());
        invocation.AddBoolean(window.m_ForceRect);
        invocation.AddFloat(window.m_Position.width);
        invocation.AddFloat(window.m_Position.height);
        invocation.AddObject(window.m_Style.Resolve());
        invocation.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        // The script side gets the exception first and answers whether it dealt with it. If it
        // declines, throws itself or cannot be found, handled stays false and the exception is
        // logged against the window's instance.
        if (exception != nullptr)
        {
            bool handled = false;
            if (ScriptingMethodPtr end = GetMethodByPath("ZolvaEngine.IMGUIModule.dll", "ZolvaEngine", "GUIUtility", "EndGUIFromException"))
            {
                ScriptingInvocation endInvocation(end);
                endInvocation.AddObject(exception);
                endInvocation.logException = false;
                ScriptingExceptionPtr endException = nullptr;
                handled = endInvocation.InvokeBool(&endException);
            }
            if (!handled)
                LogScriptingException(exception, window.m_InstanceID, nullptr, true);
        }
    }
    gui.EndOnGUI();
    gui.m_ComponentGUIState = previous;
    gui.m_CurrentWindowID = previousWindowID;
    // The depth is checked so that Pop is not called on a stack that is already empty.
    if (clip.GetDepth() > 0)
        clip.Pop(event);
    list.m_CurrentWindow = nullptr;
    gui.m_KeyboardFocusShown = focusShown;
}

// A record whose handles were released and that has not been declared since has no function, so it
// is skipped here. The null check covers events that found no target.
void GUIWindowCallIfDeclared(GUIState& gui, WindowRecord* window)
{
    if (window != nullptr && window->m_WindowFunction.HasHandle())
        GUICallWindow(gui, *window);
}
}

void WindowRecord::ReleaseReferences()
{
    m_WindowFunction.ReleaseAndClear();
    m_Skin.ReleaseAndClear();
    m_Style.ReleaseAndClear();
}

WindowList::~WindowList()
{
    for (WindowRecord* window : m_WindowArray)
        delete window;
}

// Orders by depth and then renumbers from 0. That makes -1 a request for the front: depths 0, 1,
// -1 put the third window first, and the result is numbered 0, 1, 2 again.
void WindowList::Sort()
{
    std::sort(m_WindowArray.begin(), m_WindowArray.end(), [](const WindowRecord* a, const WindowRecord* b) { return a->m_Depth < b->m_Depth; });
    for (size_t i = 0; i < m_WindowArray.size(); ++i)
        m_WindowArray[i]->m_Depth = static_cast<int32_t>(i);
    m_NeedsSort = false;
}

WindowRecord* WindowList::Find(int32_t id) const
{
    for (WindowRecord* window : m_WindowArray)
        if (window->m_ID == id)
            return window;
    return nullptr;
}

// Finds or creates the record for id and overwrites its declaration; the window function is not
// called here. The returned rectangle can differ from the one passed in when the window was moved.
Rectf GUIDoWindow(GUIState& gui, int32_t id, int32_t instanceID, const Rectf& rect, ScriptingObjectPtr windowFunction,
                  const GUIContent& title, ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect)
{
    if (gui.m_Windows == nullptr)
        gui.m_Windows = new WindowList();
    WindowList& list = *gui.m_Windows;
    if (list.m_CurrentWindow != nullptr)
    {
        ErrorString("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.");
        return Rectf(0, 0, 0, 0);
    }
    WindowRecord* window = list.Find(id);
    if (window == nullptr)
    {
        if (list.m_WindowArray.size() >= kGUIMaxWindowsPerDisplay)
        {
            ErrorStringFormat("GUI window %d refused: a display holds at most 1024 windows", id);
            return Rectf(0, 0, 0, 0);
        }
        // A new record starts with depth -1, so the sort requested below brings it to the front.
        window = new WindowRecord();
        window->m_ID = id;
        window->m_InstanceID = instanceID;
        list.m_WindowArray.push_back(window);
        list.m_NeedsSort = true;
    }
    // A move wins over the script's rectangle once. If a window declared at x 10 was moved to x
    // 30, the next declaration with x 10 still returns x 30, and the one after that takes its
    // argument again.
    if (window->m_Moved)
        window->m_Moved = false;
    else
        window->m_Position = rect;
    // The strings are copied because the title passed in may be a temporary, while the record
    // keeps its title until the window is drawn.
    window->m_Title.m_Text.CopyString(title.m_Text.GetText(), title.m_Text.GetLength());
    window->m_Title.m_Tooltip.CopyString(title.m_Tooltip.GetText(), title.m_Tooltip.GetLength());
    window->m_Title.m_Image = title.m_Image;
    // Old handles go first, so that redeclaring does not leak them and a null argument leaves its
    // handle empty instead of keeping the previous object.
    window->ReleaseReferences();
    if (style != nullptr)
        window->m_Style.AcquireStrong(style);
    if (windowFunction != nullptr)
        window->m_WindowFunction.AcquireStrong(windowFunction);
    if (skin != nullptr)
        window->m_Skin.AcquireStrong(skin);
    // Saves the window from deletion at the end of this layout pass.
    window->m_Used = true;
    // The function runs after the declaring code has moved on, so the state in force now is stored
    // for GUICallWindow to apply.
    window->m_Enabled = gui.m_Enabled != 0;
    window->m_Color = gui.m_Color;
    window->m_BackgroundColor = gui.m_BackgroundColor;
    window->m_ContentColor = gui.m_ContentColor;
    window->m_Matrix = gui.m_CanvasGUIState.m_ClipState.GetMatrix();
    window->m_ForceRect = forceRect;
    return window->m_Position;
}

void GUIMoveWindow(GUIState& gui, int32_t id, const Rectf& rect)
{
    if (gui.m_Windows == nullptr)
        return;
    WindowRecord* window = gui.m_Windows->Find(id);
    // An unchanged rectangle sets no flag; otherwise the next declaration would ignore the
    // script's rectangle for nothing.
    if (window != nullptr && window->m_Position != rect)
    {
        window->m_Position = rect;
        window->m_Moved = true;
    }
}

Rectf GUIGetWindowRect(const GUIState& gui, int32_t id)
{
    const WindowRecord* window = gui.m_Windows != nullptr ? gui.m_Windows->Find(id) : nullptr;
    return window != nullptr ? window->m_Position : Rectf(0, 0, 0, 0);
}

WindowRecord* FocusedWindow(const GUIState& gui)
{
    return gui.m_Windows != nullptr ? gui.m_Windows->Find(gui.m_Windows->m_FocusedWindowID) : nullptr;
}

// Runs before the display's OnGUI code, so windows in front get first chance at the event. The
// functions it calls come from handles that the last layout left in place.
void GUIOpenWindowPass(GUIState& gui)
{
    if (gui.m_Windows == nullptr)
        return;
    WindowList& list = *gui.m_Windows;
    InputEvent& event = gui.GetCurrentEvent();
    ClipStackState& clip = gui.m_CanvasGUIState.m_ClipState;
    GUIWindowSavedState saved(gui);
    clip.SetPixelsPerPoint(gui.m_PixelsPerPoint);
    clip.Begin(event);
    if (list.m_NeedsSort)
        list.Sort();
    WindowRecord* target = nullptr;
    switch (event.type)
    {
        case kGUIMouseDown:
            // Cleared before the search, so a click outside all windows leaves none focused.
            list.m_FocusedWindowID = -1;
            target = GUIWindowUnderMouse(gui);
            if (target != nullptr)
            {
                target->m_Depth = -1;
                list.m_FocusedWindowID = target->m_ID;
                list.Sort();
            }
            break;
        case kGUIMouseUp:
        case kGUIMouseMove:
        case kGUIMouseDrag:
            // With no control hot, the window under the mouse gets the event. During a drag a
            // control is hot, and the focused window keeps getting events even when the mouse
            // leaves it.
            target = gui.m_Shared->m_HotControl == 0 ? GUIWindowUnderMouse(gui) : FocusedWindow(gui);
            break;
        case kGUIScrollWheel:
        case kGUIDragUpdated:
        case kGUIDragPerform:
        case kGUIDragExited:
            target = GUIWindowUnderMouse(gui);
            break;
        case kGUIRepaint:
            // On repaint no window runs here. GUI code outside windows may show hover only where
            // no window covers the mouse.
            gui.m_Shared->m_HoverAllowed = GUIWindowUnderMouse(gui) == nullptr;
            break;
        case kGUILayout:
            // Clears the marks that this layout's declarations set again.
            for (WindowRecord* window : list.m_WindowArray)
                window->m_Used = false;
            break;
        default:
            target = FocusedWindow(gui);
            break;
    }
    GUIWindowCallIfDeclared(gui, target);
    clip.EndWithoutCheck(event);
}

void GUICloseWindowPass(GUIState& gui)
{
    if (gui.m_Windows == nullptr)
        return;
    WindowList& list = *gui.m_Windows;
    InputEvent& event = gui.GetCurrentEvent();
    // Copied because the event is held by reference and a window function may change its type; the
    // test after the calls must see the type the pass began with.
    const int32_t type = event.type;
    {
        GUIWindowSavedState saved(gui);
        if (type == kGUIRepaint)
        {
            WindowRecord* under = GUIWindowUnderMouse(gui);
            // The array is front to back, so it is walked from the end to paint the front window
            // last. The decrement in the condition lets the unsigned index stop cleanly after 0,
            // including for an empty array.
            for (size_t i = list.m_WindowArray.size(); i-- > 0;)
            {
                WindowRecord* window = list.m_WindowArray[i];
                gui.m_Shared->m_HoverAllowed = window == under;
                GUIWindowCallIfDeclared(gui, window);
            }
            gui.m_Shared->m_HoverAllowed = true;
        }
        else if (type == kGUILayout)
        {
            // remove_if applies the predicate once to each element, so deleting inside it frees
            // each unused window once. The pointers left behind the new end are erased without
            // being followed.
            auto unused = std::remove_if(list.m_WindowArray.begin(), list.m_WindowArray.end(), [&](WindowRecord* window) {
                if (window->m_Used)
                    return false;
                delete window;
                list.m_NeedsSort = true;
                return true;
            });
            list.m_WindowArray.erase(unused, list.m_WindowArray.end());
            // The focused window may just have been deleted; a window declared later with the same
            // id should not inherit its focus.
            if (list.Find(list.m_FocusedWindowID) == nullptr)
                list.m_FocusedWindowID = -1;
            if (list.m_NeedsSort)
                list.Sort();
            for (size_t i = 0; i < list.m_WindowArray.size(); ++i)
                GUIWindowCallIfDeclared(gui, list.m_WindowArray[i]);
        }
    }
    // Layout keeps the handles because the following event's open pass still needs the window
    // functions. After any other event they are dropped, so script objects are not held until the
    // next declaration.
    if (type != kGUILayout)
        for (WindowRecord* window : list.m_WindowArray)
            window->ReleaseReferences();
}

void GUIDestroyWindowList(WindowList*& list)
{
    delete list;
    list = nullptr;
}
