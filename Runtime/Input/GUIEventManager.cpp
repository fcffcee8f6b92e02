/*
 * Hands out queued events oldest first, and searches from the back for the newest one of a
 * display.
 */
#include "Runtime/Input/GUIEventManager.h"

#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<GUIEventManager> gGUIEventManager(kMemManager, alignof(GUIEventManager), "Managers", "GUIEventManager", true);
}

GUIEventManager& GetGUIEventManager()
{
    return *gGUIEventManager.Get();
}

bool GUIEventManager::PopEvent(InputEvent& out)
{
    if (m_Events.empty())
        return false;
    // The copy must come first: removing the front destroys it together with its command name.
    out = m_Events.front();
    m_Events.pop_front();
    return true;
}

bool PopGUIEvent(InputEvent* out)
{
    return out != nullptr && GetGUIEventManager().PopEvent(*out);
}

const InputEvent* GUIEventManager::FindLastEventOfDisplay(int display) const
{
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->displayIndex == display)
            return &*it;
    return nullptr;
}
