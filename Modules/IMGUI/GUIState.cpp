#include "Modules/IMGUI/GUIState.h"

#include "Modules/IMGUI/IMGUIModule.h"
#include "Runtime/Logging/LogAssert.h"

#include "Runtime/BaseClasses/Object.h"

#include <memory>
#include <unordered_map>

namespace
{
// Display states 0 to 7, then the record they share.
GUIState* s_GUIStates[kGUIDisplayCount] = {};
GUISharedState* s_GUISharedState = nullptr;

constexpr int kGUIDisplayStackSize = 128;
int s_GUIDisplayStack[kGUIDisplayStackSize];
int s_GUIDisplayStackTop = -1;

std::unordered_map<int32_t, std::unique_ptr<ComponentGUIState>> s_ComponentGUIStates;

bool GUIStateIsMouseType(int32_t type)
{
    return (type >= kGUIMouseDown && type <= kGUIMouseDrag) || type == kGUIMouseEnterWindow || type == kGUIMouseLeaveWindow;
}
}

void ComponentGUIState::BeginPass()
{
    m_ControlIDCursor = 0;
    m_FirstFocusableID = m_LastFocusableID = m_FocusableBefore = m_FocusableAfter = -1;
    m_OwnsKeyboardFocus = false;
    m_FocusScan = kScanning;
}

GUIState::GUIState(int displayIndex)
    : m_Shared(&GetGUISharedState()), m_CurrentEvent(new InputEvent(displayIndex)), m_DisplayIndex(displayIndex)
{
}

GUIState::~GUIState()
{
    if (m_OwnsCurrentEvent)
        delete m_CurrentEvent;
    delete m_PendingControlName;
    delete m_HoverTooltip;
    delete m_FocusTooltip;
}

void GUIState::SetEvent(const InputEvent& event)
{
    IMGUIScriptMakeMasterEventCurrent(m_DisplayIndex);
    if (&event != m_CurrentEvent)
        *m_CurrentEvent = event;
}

void GUIState::SetNativeEvent(InputEvent* event)
{
    if (event == nullptr || event == m_CurrentEvent)
        return;
    if (m_OwnsCurrentEvent)
        delete m_CurrentEvent;
    m_CurrentEvent = event;
    m_OwnsCurrentEvent = false;
}

void GUIState::BeginOnGUI(ComponentGUIState& componentState)
{
    m_ComponentGUIState = &componentState;
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBAf(1, 1, 1, 1);
    m_Enabled = 1;
    m_Changed = 0;
    m_Depth = 1;
    componentState.BeginPass();
    ++m_OnGUIDepth;
}

void GUIState::EndOnGUI()
{
    delete m_PendingControlName;
    m_PendingControlName = nullptr;
    delete m_HoverTooltip;
    m_HoverTooltip = nullptr;
    delete m_FocusTooltip;
    m_FocusTooltip = nullptr;
    m_ComponentGUIState = nullptr;
    --m_OnGUIDepth;
}

int32_t GUIState::GetControlID(int32_t hint, int32_t focusType, const Rectf* rect)
{
    if (m_ComponentGUIState == nullptr)
        return m_Shared->m_NextControlID++;
    InputEvent& event = *m_CurrentEvent;
    if (event.type == kGUIUsed)
        return -1;
    const bool focusable = (focusType & 1) != 0 || focusType > 2;

    ComponentGUIState& component = *m_ComponentGUIState;
    std::vector<GUIControlIDEntry>& list = component.m_ControlIDList;
    size_t index = list.size();
    for (size_t i = component.m_ControlIDCursor; i < list.size(); ++i)
    {
        if (list[i].hint == hint)
        {
            index = i;
            break;
        }
    }
    int32_t id = 0;
    if (index < list.size())
    {
        component.m_ControlIDCursor = index + 1;
        id = list[index].id;
    }
    if (id == 0)
    {
        id = m_Shared->m_NextControlID++;
        list.push_back({hint, id, focusable ? 1 : 0, Rectf(-1.0f, -1.0f, -1.0f, -1.0f)});
        index = list.size() - 1;
        component.m_ControlIDCursor = list.size();
    }

    if (event.type == kGUIKeyDown && m_Enabled)
    {
        if (focusable)
        {
            if (component.m_FocusScan == ComponentGUIState::kMetKeyboardControl)
            {
                component.m_FocusableAfter = id;
                component.m_FocusScan = ComponentGUIState::kMetAfter;
            }
            else if (component.m_FocusScan == ComponentGUIState::kScanning)
            {
                if (component.m_FirstFocusableID == -1)
                    component.m_FirstFocusableID = id;
                if (id == m_KeyboardFocusID)
                {
                    component.m_FocusScan = ComponentGUIState::kMetKeyboardControl;
                    component.m_OwnsKeyboardFocus = true;
                }
                else
                {
                    component.m_FocusableBefore = id;
                }
            }
            component.m_LastFocusableID = id;
        }
        else if (id == m_KeyboardFocusID)
        {
            component.m_FocusScan = ComponentGUIState::kMetKeyboardControl;
            component.m_OwnsKeyboardFocus = true;
        }
    }

    if (rect != nullptr && event.type != kGUILayout && event.type != kGUIUsed && focusable)
        list[index].rect = *rect;

    if (m_PendingControlName != nullptr)
    {
        for (auto it = m_NamedControls.begin(); it != m_NamedControls.end();)
            it = it->second.controlID == id ? m_NamedControls.erase(it) : std::next(it);
        m_NamedControls[*m_PendingControlName] = {id, m_CurrentWindowID};
        delete m_PendingControlName;
        m_PendingControlName = nullptr;
    }
    return id;
}

void GUIState::CycleKeyboardFocus(const std::vector<ComponentGUIState*>& targets, bool forward)
{
    const size_t count = targets.size();
    size_t owner = count;
    for (size_t i = 0; i < count; ++i)
    {
        if (targets[i]->m_OwnsKeyboardFocus)
        {
            owner = i;
            break;
        }
    }
    int32_t result = 0;
    if (count > 0)
    {
        if (forward)
        {
            if (owner < count && targets[owner]->m_FocusableAfter != -1)
            {
                result = targets[owner]->m_FocusableAfter;
            }
            else
            {
                const size_t start = owner < count ? (owner + 1) % count : 0;
                for (size_t n = 0; n < count; ++n)
                {
                    const int32_t first = targets[(start + n) % count]->m_FirstFocusableID;
                    if (first != -1)
                    {
                        result = first;
                        break;
                    }
                }
            }
        }
        else
        {
            if (owner < count && targets[owner]->m_FocusableBefore != -1)
            {
                result = targets[owner]->m_FocusableBefore;
            }
            else
            {
                // From the target before the owner down, wrapping, ending with the owner itself.
                const size_t start = owner < count ? (owner + count - 1) % count : count - 1;
                for (size_t n = 0; n < count; ++n)
                {
                    const int32_t last = targets[(start + count - n) % count]->m_LastFocusableID;
                    if (last != -1)
                    {
                        result = last;
                        break;
                    }
                }
            }
        }
    }
    m_KeyboardFocusID = result == -1 ? 0 : result;
}

int32_t GUIState::GetFilteredType() const { return FilterType(m_CurrentEvent->type); }

int32_t GUIState::FilterType(int32_t type) const
{
    if (!m_Enabled)
        return type == kGUIRepaint || type == kGUILayout || type == kGUIUsed ? type : kGUIIgnore;
    if (m_CanvasGUIState.m_ClipState.IsMouseInsideClip())
        return type;
    switch (type)
    {
        case kGUIMouseDown:
        case kGUIMouseUp:
        case kGUIDragUpdated:
        case kGUIDragPerform:
        case kGUIDragLike:
            return kGUIIgnore;
        default:
            return type;
    }
}

int32_t GUIState::GetTypeForControl(int32_t controlID) const { return FilterTypeForControl(m_CurrentEvent->type, controlID); }

int32_t GUIState::FilterTypeForControl(int32_t type, int32_t controlID) const
{
    const int32_t hot = m_Shared->m_HotControl;
    if (hot == 0)
        return FilterType(type);
    const bool inside = m_CanvasGUIState.m_ClipState.IsMouseInsideClip();
    if (GUIStateIsMouseType(type))
    {
        if (!m_Enabled)
            return kGUIIgnore;
        return inside || controlID == hot ? type : kGUIIgnore;
    }
    if (type == kGUIKeyDown || type == kGUIKeyUp || type == kGUIScrollWheel)
    {
        if (!m_Enabled)
            return kGUIIgnore;
        return inside || controlID == hot || controlID == m_KeyboardFocusID ? type : kGUIIgnore;
    }
    return type;
}

void CreateGUIStates()
{
    for (int i = 0; i < kGUIDisplayCount; ++i)
        if (s_GUIStates[i] == nullptr)
            s_GUIStates[i] = new GUIState(i);
}

void DestroyGUIStates()
{
    for (GUIState*& state : s_GUIStates)
    {
        delete state;
        state = nullptr;
    }
    delete s_GUISharedState;
    s_GUISharedState = nullptr;
    s_ComponentGUIStates.clear();
    s_GUIDisplayStackTop = -1;
}

bool GUIStatesExist() { return s_GUIStates[0] != nullptr; }

GUIState& GetGUIState()
{
    const int display = s_GUIDisplayStackTop >= 0 ? s_GUIDisplayStack[s_GUIDisplayStackTop] : 0;
    if (s_GUIStates[display] == nullptr)
        CreateGUIStates();
    return *s_GUIStates[display];
}

GUIState* GetGUIStateForDisplay(int display)
{
    if (display < 0 || display >= kGUIDisplayCount)
        return nullptr;
    return s_GUIStates[display];
}

GUISharedState& GetGUISharedState()
{
    if (s_GUISharedState == nullptr)
        s_GUISharedState = new GUISharedState();
    return *s_GUISharedState;
}

bool PushGUIDisplay(int display)
{
    if (display < 0 || display >= kGUIDisplayCount)
    {
        ErrorStringFormat("GUI display %d refused: displays are 0 to 7", display);
        return false;
    }
    if (s_GUIDisplayStackTop + 1 >= kGUIDisplayStackSize)
    {
        ErrorStringFormat("GUI display %d refused: more than 128 displays are pushed", display);
        return false;
    }
    s_GUIDisplayStack[++s_GUIDisplayStackTop] = display;
    return true;
}

void PopGUIDisplay()
{
    if (s_GUIDisplayStackTop >= 0)
        --s_GUIDisplayStackTop;
}

int GetGUIDisplayStackDepth() { return s_GUIDisplayStackTop + 1; }

ComponentGUIState& GetComponentGUIState(int32_t instanceID)
{
    std::unique_ptr<ComponentGUIState>& slot = s_ComponentGUIStates[instanceID];
    if (slot == nullptr)
        slot = std::make_unique<ComponentGUIState>();
    return *slot;
}

size_t GetComponentGUIStateCount() { return s_ComponentGUIStates.size(); }

void PruneComponentGUIStates()
{
    for (auto it = s_ComponentGUIStates.begin(); it != s_ComponentGUIStates.end();)
        it = Object::IDToPointer(it->first) == nullptr ? s_ComponentGUIStates.erase(it) : std::next(it);
}

int32_t GetHotControl() { return GetGUISharedState().m_HotControl; }

void SetHotControl(int32_t id)
{
    IMGUIScriptCapture(id != 0);
    GetGUISharedState().m_HotControl = id;
}
