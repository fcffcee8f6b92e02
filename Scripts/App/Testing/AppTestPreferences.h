#pragma once

// Stand-in player preferences for the app's tests and fuzz targets in their own processes: the
// engine's preference natives answer from two maps the caller fills and reads (cleared in its
// set-up).

#include "Platform/Kavrin/KavrinBinding.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <map>
#include <string>

namespace AppTestPreferences
{
inline std::map<std::string, std::string> g_Strings;
inline std::map<std::string, int32_t> g_Ints;

inline bool HasKey(kavrin::String* key)
{
    const std::string name = ZolvaEngine::ScriptText(key);
    return g_Strings.count(name) != 0 || g_Ints.count(name) != 0;
}
inline kavrin::String* GetString(kavrin::String* key, kavrin::String* fallback)
{
    auto found = g_Strings.find(ZolvaEngine::ScriptText(key));
    return found == g_Strings.end() ? fallback : kavrin_string_new_len(found->second.data(), found->second.size());
}
inline bool SetString(kavrin::String* key, kavrin::String* value)
{
    g_Strings[ZolvaEngine::ScriptText(key)] = ZolvaEngine::ScriptText(value);
    return true;
}
inline int32_t GetInt(kavrin::String* key, int32_t fallback)
{
    auto found = g_Ints.find(ZolvaEngine::ScriptText(key));
    return found == g_Ints.end() ? fallback : found->second;
}
inline bool SetInt(kavrin::String* key, int32_t value)
{
    g_Ints[ZolvaEngine::ScriptText(key)] = value;
    return true;
}
inline void DeleteKey(kavrin::String* key)
{
    g_Ints.erase(ZolvaEngine::ScriptText(key));
    g_Strings.erase(ZolvaEngine::ScriptText(key));
}

// Puts the stand-ins in place of the engine's preference natives (once the script runtime is up).
inline void Install()
{
    kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::HasKey", &HasKey);
    kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::GetString", &GetString);
    kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::TrySetSetString", &SetString);
    kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::GetInt", &GetInt);
    kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::TrySetInt", &SetInt);
    kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::DeleteKey", &DeleteKey);
}
}
