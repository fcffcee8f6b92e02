#pragma once

// Stand-in player preferences for the app's tests in their own processes: the engine's preference
// natives answer from two maps the tests fill and read (a test clears them in its set-up).

#include "Platform/Kavrin/KavrinBinding.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <map>
#include <string>

namespace AppTestPreferences
{
inline std::map<std::string, std::string> g_Strings;
inline std::map<std::string, int32_t> g_Ints;

inline bool HasKey(kavrin::String* key)
{
    const std::string name = scripttest::Utf8(key);
    return g_Strings.count(name) != 0 || g_Ints.count(name) != 0;
}
inline kavrin::String* GetString(kavrin::String* key, kavrin::String* fallback)
{
    auto found = g_Strings.find(scripttest::Utf8(key));
    return found == g_Strings.end() ? fallback : kavrin_string_new(found->second.c_str());
}
inline bool SetString(kavrin::String* key, kavrin::String* value)
{
    g_Strings[scripttest::Utf8(key)] = scripttest::Utf8(value);
    return true;
}
inline int32_t GetInt(kavrin::String* key, int32_t fallback)
{
    auto found = g_Ints.find(scripttest::Utf8(key));
    return found == g_Ints.end() ? fallback : found->second;
}
inline bool SetInt(kavrin::String* key, int32_t value)
{
    g_Ints[scripttest::Utf8(key)] = value;
    return true;
}
inline void DeleteKey(kavrin::String* key)
{
    g_Ints.erase(scripttest::Utf8(key));
    g_Strings.erase(scripttest::Utf8(key));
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
