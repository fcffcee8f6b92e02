/*
 * Keeps a list of joystick names and hands out each name's position in it as the joystick index.
 * The free functions at the bottom screen out null names and out-of-range indices, then go to the
 * one registry object, which is built on first use. Entries are only ever appended, and a lost
 * device just has its flag cleared, which is what keeps an index valid.
 */
#include "Runtime/Input/JoystickNames.h"

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <cstring>

namespace
{
    struct JoystickEntry
    {
        core::string name;
        int connected;

        explicit JoystickEntry(MemLabelId label) : name(label), connected(0) {}
    };

    class JoystickNameRegistry
    {
    public:
        JoystickNameRegistry() : m_LastRefreshTime(-2.0), m_CachedNames(kMemInput), m_Joysticks(kMemInput) {}

        // Linear search for an exact, case-sensitive match, length first and then bytes. A name
        // already known is returned without touching its connected flag, so after a disconnect the
        // flag stays 0 until SetConnected sets it.
        int GetIndex(const char* name)
        {
            const size_t length = std::strlen(name);
            for (size_t i = 0; i < m_Joysticks.size(); ++i)
            {
                const core::string& entry = m_Joysticks[i].name;
                if (entry.size() == length && std::memcmp(entry.c_str(), name, length) == 0)
                {
                    RefreshCache();
                    return (int)i;
                }
            }
            JoystickEntry& added = m_Joysticks.push_back();
            added.name.assign(name, length);
            added.connected = 1;
            RefreshCache();
            return (int)m_Joysticks.size() - 1;
        }

        // An unknown name is ignored here; only GetIndex creates entries.
        void SetConnected(const char* name, bool connected)
        {
            const size_t length = std::strlen(name);
            for (size_t i = 0; i < m_Joysticks.size(); ++i)
            {
                const core::string& entry = m_Joysticks[i].name;
                if (entry.size() == length && std::memcmp(entry.c_str(), name, length) == 0)
                    m_Joysticks[i].connected = connected ? 1 : 0;
            }
        }

        // At most once per second of real time the cached names go.
        void RefreshCache()
        {
            const double now = GetTimeSinceStartup();
            // The start value of -2 lets the first call pass this test even at time 0. After a
            // refresh at 5.0 s, a call at 6.0 s does nothing and one at 6.1 s empties the list.
            if (now - m_LastRefreshTime > 1.0)
            {
                m_CachedNames.clear_dealloc();
                m_LastRefreshTime = now;
            }
        }

        double m_LastRefreshTime;
        dynamic_array<core::string> m_CachedNames;
        dynamic_array<JoystickEntry> m_Joysticks;
    };

    // An engine static (empty area and object names): created on first use under the shared
    // spin lock and destroyed with the other engine statics, while the memory manager still
    // owns its blocks.
    RuntimeStatic<JoystickNameRegistry> gRegistry(kMemInput, 16, "", "", true);

    JoystickNameRegistry* GetRegistry()
    {
        return gRegistry.Get();
    }
}

int GetJoystickIndex(const char* name)
{
    if (name == nullptr)
        return -1;
    return GetRegistry()->GetIndex(name);
}

void SetJoystickConnected(const char* name, bool connected)
{
    if (name == nullptr)
        return;
    GetRegistry()->SetConnected(name, connected);
}

int GetJoystickCount()
{
    return (int)GetRegistry()->m_Joysticks.size();
}

// The pointer leads to the registry's own string, so the caller must not free it.
const char* GetJoystickName(int index)
{
    JoystickNameRegistry* registry = GetRegistry();
    if (index < 0 || (size_t)index >= registry->m_Joysticks.size())
        return nullptr;
    return registry->m_Joysticks[(size_t)index].name.c_str();
}

bool IsJoystickConnected(int index)
{
    JoystickNameRegistry* registry = GetRegistry();
    if (index < 0 || (size_t)index >= registry->m_Joysticks.size())
        return false;
    return registry->m_Joysticks[(size_t)index].connected != 0;
}

int GetJoystickCachedNameCount()
{
    return (int)GetRegistry()->m_CachedNames.size();
}

double GetJoystickCacheRefreshTime()
{
    return GetRegistry()->m_LastRefreshTime;
}
