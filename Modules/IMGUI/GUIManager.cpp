#include "Modules/IMGUI/GUIManager.h"

#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/ScriptMouseEvents.h"
#include "Runtime/Logging/LogAssert.h"

#include <utility>

namespace
{
GUIManager* s_GUIManager = nullptr;

// The cursor lock state that hides the pointer from the GUI.
constexpr int kGUIManagerCursorLocked = 1;

void GUIManagerSwapSaved(GUIState& state, int32_t& keyboardControl, int32_t& focusShown, WindowList*& windows,
                         std::map<std::string, GUINamedControl>& named)
{
    std::swap(state.m_KeyboardFocusID, keyboardControl);
    std::swap(state.m_KeyboardFocusShown, focusShown);
    std::swap(state.m_Windows, windows);
    state.m_NamedControls.swap(named);
}
}

GUIManager::GUIManager()
{
    m_Components.prev = m_Components.next = &m_Components;
    for (int i = 0; i < kGUIDisplayCount; ++i)
        m_LastEvents[i].displayIndex = i;
}

GUIManager::~GUIManager()
{
    for (SavedDisplayState& saved : m_SavedDisplayStates)
        GUIDestroyWindowList(saved.windows);
    while (m_Components.next != &m_Components)
        m_Components.next->RemoveFromList();
    m_Components.prev = m_Components.next = nullptr;
}

void GUIManager::Initialize()
{
    if (s_GUIManager == nullptr)
        s_GUIManager = new GUIManager();
    CreateGUIStates();
}

void GUIManager::Cleanup()
{
    DestroyGUIStates();
    delete s_GUIManager;
    s_GUIManager = nullptr;
}

GUIManager* GUIManager::Get() { return s_GUIManager; }

void GUIManager::AddGUIBehaviour(GUIBehaviourNode& node)
{
    node.RemoveFromList();
    node.prev = m_Components.prev;
    node.next = &m_Components;
    m_Components.prev->next = &node;
    m_Components.prev = &node;
}

int32_t GUIManager::GetSavedKeyboardControl(int display) const
{
    return display >= 0 && display < kGUIDisplayCount ? m_SavedDisplayStates[display].keyboardControl : 0;
}

void GUIManager::SetSavedKeyboardControl(int display, int32_t id)
{
    if (display >= 0 && display < kGUIDisplayCount)
        m_SavedDisplayStates[display].keyboardControl = id;
}

WindowList* GUIManager::GetSavedWindows(int display) const
{
    return display >= 0 && display < kGUIDisplayCount ? m_SavedDisplayStates[display].windows : nullptr;
}

bool GUIManager::CallEntry(GUIBehaviourNode& node, int32_t layoutType, int32_t displayIndex)
{
    // A component destroyed by an earlier call of this dispatch is skipped.
    if (node.instanceID != 0 && Object::IDToPointer(node.instanceID) == nullptr)
        return false;
    if (node.call == nullptr)
        return false;
    return node.call(node.owner, layoutType, 0, displayIndex);
}

void GUIManager::DispatchEvent(InputEvent& event, bool isInputEvent)
{
    const int display = event.displayIndex;
    if (!PushGUIDisplay(display))
        return;
    GUIState* statePtr = GetGUIStateForDisplay(display);
    if (statePtr == nullptr)
    {
        PopGUIDisplay();
        return;
    }
    GUIState& state = *statePtr;
    state.m_PixelsPerPoint = 1.0f;
    state.SetEvent(event);
    SavedDisplayState& saved = m_SavedDisplayStates[display];
    GUIManagerSwapSaved(state, saved.keyboardControl, saved.keyboardFocusShown, saved.windows, saved.namedControls);
    if (state.m_KeyboardFocusID == -1)
        state.m_KeyboardFocusID = 0;

    InputEvent& current = state.GetCurrentEvent();
    if (m_Components.next == &m_Components)
    {
        m_LastMouseUsed = false;
    }
    else
    {
        ScreenManager* screen = GetScreenManagerPtr();
        if (screen != nullptr && screen->GetAppliedCursorLockState() == kGUIManagerCursorLocked)
        {
            current.mousePosition[0] = -10000.0f;
            current.mousePosition[1] = -10000.0f;
        }
        // The type as sent: a component's use turns the current one into Used.
        const int32_t sentType = current.type;
        int tabDirection = 0;
        if (current.type == kGUIKeyDown && (current.character == 9 || current.character == 25))
            tabDirection = (current.modifiers & 1) != 0 ? -1 : 1;

        // Direct pass. The list may change during the calls: the components are taken first, so
        // each is visited once; a component unlinked meanwhile is skipped.
        m_Direct.clear();
        for (GUIBehaviourNode* node = m_Components.next; node != &m_Components; node = node->next)
            m_Direct.push_back(node);
        const uint32_t displayBit = 1u << display;
        bool used = false;
        std::vector<GUIBehaviourNode*> layoutNodes;
        layoutNodes.reserve(m_Direct.size());
        for (GUIBehaviourNode* node : m_Direct)
        {
            if (!node->IsInList() || (static_cast<uint32_t>(node->displayMask) & displayBit) == 0)
                continue;
            if (node->usesLayout)
                layoutNodes.push_back(node);
            else if (!used)
                used = CallEntry(*node, 0, display);
        }

        // Layout pass.
        m_LayoutList.clear();
        if (!layoutNodes.empty())
        {
            const int32_t savedType = current.type;
            current.type = kGUILayout;
            GUIOpenWindowPass(state);
            for (GUIBehaviourNode* node : layoutNodes)
            {
                CallEntry(*node, 1, display);
                m_LayoutList.push_back({node, state.m_Depth});
            }
            ClipStackState& clip = state.m_CanvasGUIState.m_ClipState;
            clip.Begin(current);
            GUICloseWindowPass(state);
            clip.End(current);
            // Stable by depth, ascending (insertion sort: equal depths keep the call order).
            for (size_t i = 1; i < m_LayoutList.size(); ++i)
            {
                const LayoutEntry entry = m_LayoutList[i];
                size_t j = i;
                for (; j > 0 && m_LayoutList[j - 1].depth > entry.depth; --j)
                    m_LayoutList[j] = m_LayoutList[j - 1];
                m_LayoutList[j] = entry;
            }
            current.type = savedType;
        }

        GUICanvasState& canvas = state.m_CanvasGUIState;
        if (isInputEvent)
        {
            canvas.m_IsMouseUsed = m_LastMouseUsed ? 1 : 0;
            if (!used && !m_LayoutList.empty())
            {
                // The windows get the event before the first component of depth 1 or more (the
                // nearer ones lie above the windows), else before the last component.
                size_t windowsAt = m_LayoutList.size() - 1;
                for (size_t i = 0; i < m_LayoutList.size(); ++i)
                {
                    if (m_LayoutList[i].depth >= 1)
                    {
                        windowsAt = i;
                        break;
                    }
                }
                for (size_t i = 0; i < m_LayoutList.size() && current.type != kGUIUsed; ++i)
                {
                    if (i == windowsAt)
                    {
                        GUIOpenWindowPass(state);
                        if (current.type != kGUIUsed && m_LayoutList[i].node->IsInList())
                            CallEntry(*m_LayoutList[i].node, 1, display);
                        GUICloseWindowPass(state);
                    }
                    else if (m_LayoutList[i].node->IsInList())
                    {
                        CallEntry(*m_LayoutList[i].node, 1, display);
                    }
                }
                used = current.type == kGUIUsed;
            }
            if (sentType == kGUIMouseDown && !used)
                state.m_KeyboardFocusID = 0;
            if (sentType == kGUIMouseDown || sentType == kGUIMouseUp)
                canvas.m_IsMouseUsed = canvas.m_IsMouseUsed || used ? 1 : 0;
        }
        else
        {
            m_LastMouseUsed = false;
            canvas.m_IsMouseUsed = 0;
            if (!m_LayoutList.empty())
            {
                GUIOpenWindowPass(state);
                // Windows are drawn right after the first component (farthest first) whose
                // successor in the walk is nearer than depth 1, else after the last one.
                size_t windowsAfter = 0;
                for (size_t i = m_LayoutList.size(); i-- > 1;)
                {
                    if (m_LayoutList[i - 1].depth < 1)
                    {
                        windowsAfter = i;
                        break;
                    }
                }
                for (size_t i = m_LayoutList.size(); i-- > 0;)
                {
                    if (m_LayoutList[i].node->IsInList())
                        CallEntry(*m_LayoutList[i].node, 1, display);
                    if (i == windowsAfter)
                    {
                        ClipStackState& clip = canvas.m_ClipState;
                        clip.Begin(current);
                        GUICloseWindowPass(state);
                        clip.End(current);
                    }
                }
            }
        }

        if (tabDirection != 0 && !used && !m_LayoutList.empty())
        {
            m_TabTargets.clear();
            if (WindowRecord* focused = FocusedWindow(state))
                m_TabTargets.push_back(&focused->m_ComponentGUIState);
            else
                for (const LayoutEntry& entry : m_LayoutList)
                if (entry.node->IsInList() && entry.node->state != nullptr)
                    if (ComponentGUIState* target = entry.node->state(entry.node->owner))
                        m_TabTargets.push_back(target);
            state.CycleKeyboardFocus(m_TabTargets, tabDirection > 0);
        }
        m_LastMouseUsed = canvas.m_IsMouseUsed != 0;
        // The GUI took the mouse: the scene's mouse events send as if nothing were under it.
        if (m_LastMouseUsed)
            SetMouseMovedForScripts();
        event.type = current.type;
    }

    if (state.m_Windows != nullptr)
        for (WindowRecord* window : state.m_Windows->m_WindowArray)
            window->ReleaseReferences();
    GUIManagerSwapSaved(state, saved.keyboardControl, saved.keyboardFocusShown, saved.windows, saved.namedControls);
    state.m_Windows = nullptr;
    PopGUIDisplay();
}

void GUIManager::SendQueuedEvents()
{
    GUIManager* manager = Get();
    if (manager == nullptr)
        return;
    PruneComponentGUIStates();
    GUIEventManager& queue = GetGUIEventManager();
    for (int display = 0; display < kGUIDisplayCount; ++display)
        if (const InputEvent* last = queue.FindLastEventOfDisplay(display))
            manager->m_LastEvents[display] = *last;
    std::vector<int> usedIndices;
    for (int i = 0; i < queue.GetCount(); ++i)
    {
        InputEvent copy = queue.GetEvent(i);
        if (copy.type == kGUIMouseMove)
            continue;
        manager->DispatchEvent(copy, true);
        if (copy.type == kGUIUsed)
            usedIndices.push_back(i);
    }
    for (size_t n = usedIndices.size(); n-- > 0;)
        if (usedIndices[n] < queue.GetCount())
            queue.RemoveEvent(usedIndices[n]);
}

void GUIManager::RepaintDisplay(int display)
{
    GUIManager* manager = Get();
    if (manager == nullptr)
        return;
    if (display < 0 || display >= kGUIDisplayCount)
    {
        ErrorStringFormat("GUI repaint of display %d refused: displays are 0 to 7", display);
        return;
    }
    // A text field that still has focus sets the flag again while this repaint draws it.
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
    InputEvent repaint = manager->m_LastEvents[display];
    repaint.type = kGUIRepaint;
    repaint.displayIndex = display;
    manager->DispatchEvent(repaint, false);
}
