#pragma once

// The engine's persistent key/value store over the platform's user defaults: keys have every "@"
// replaced by "_"; integers, floats and strings keep their kind, and reading back with the wrong
// getter gives the caller's default. Main thread.

#include "Runtime/Containers/CoreString.h"

namespace PlayerPrefs
{
    // Binds the store to "<Library>/Preferences/zolva.userdefaults.json" and reads it back; a
    // damaged file is logged and set aside. False when the file was damaged.
    bool OpenStore(const core::string& libraryFolder);

    // False (with an error entry) for a key or value the store refuses: empty, too long, or not
    // UTF-8 text. Otherwise true.
    bool SetInt(const core::string& key, int value);
    bool SetFloat(const core::string& key, float value);
    bool SetString(const core::string& key, const core::string& value);
    int GetInt(const core::string& key, int defaultValue = 0);
    float GetFloat(const core::string& key, float defaultValue = 0.0f);
    core::string GetString(const core::string& key, const core::string& defaultValue = core::string());
    bool HasKey(const core::string& key);
    void DeleteKey(const core::string& key);
    // Writes the store to disk now (when it changed); a failure is logged.
    void Sync();
}
