#pragma once

// ZolvaEngine.PlayerPrefs as other script classes call it: the persistent key-value preferences.
// A refused write raises PlayerPrefsException; getters without a default read 0, 0.0 or "".

#include "Platform/Kavrin/KavrinCorlib.h"

namespace ZolvaEngine
{
void PlayerPrefs_SetInt(kavrin::String* key, int32_t value);
void PlayerPrefs_SetFloat(kavrin::String* key, float value);
void PlayerPrefs_SetString(kavrin::String* key, kavrin::String* value);
int32_t PlayerPrefs_GetInt(kavrin::String* key);
int32_t PlayerPrefs_GetIntDefault(kavrin::String* key, int32_t defaultValue);
float PlayerPrefs_GetFloat(kavrin::String* key);
float PlayerPrefs_GetFloatDefault(kavrin::String* key, float defaultValue);
kavrin::String* PlayerPrefs_GetString(kavrin::String* key);
kavrin::String* PlayerPrefs_GetStringDefault(kavrin::String* key, kavrin::String* defaultValue);
bool PlayerPrefs_HasKey(kavrin::String* key);
void PlayerPrefs_DeleteKey(kavrin::String* key);
void PlayerPrefs_Save();
}
