#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"

#include "Platform/Files/FolderChain.h"
#include "Platform/UserDefaults/UserDefaults.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace
{
    std::string PlatformKey(const core::string& key)
    {
        std::string converted(key.c_str(), key.size());
        for (char& c : converted)
            if (c == '@')
                c = '_';
        return converted;
    }

    bool Refuse(const char* what, const char* reason, const std::string& key)
    {
        std::string shown = key.substr(0, 64);
        for (char& c : shown)
            if ((unsigned char)c < 0x20 || (unsigned char)c >= 0x7f)
                c = '?';
        ErrorStringFormat("PlayerPrefs: cannot store %s under \"%s%s\": %s.", what, shown.c_str(), key.size() > 64 ? "..." : "", reason);
        return false;
    }

    bool CheckKey(const std::string& key, const char* what)
    {
        if (const char* reason = zplatform::UserDefaults::CheckKey(key))
            return Refuse(what, reason, key);
        return true;
    }
}

namespace PlayerPrefs
{
    bool OpenStore(const core::string& libraryFolder)
    {
        const std::string folder = std::string(libraryFolder.c_str()) + "/Preferences";
        // Made and checked below Library without following links: a link planted at
        // "Preferences" would send the saved preferences outside the sandbox.
        std::string refused;
        if (!zplatform::MakeFolderBelow(std::string(libraryFolder.c_str()), folder, true, refused))
        {
            ErrorStringFormat("The preferences folder is refused: %s; preferences are kept in memory only.", refused.c_str());
            zplatform::StandardUserDefaults().Open(std::string());
            return false;
        }
        const std::string path = folder + "/zolva.userdefaults.json";
        zplatform::UserDefaults::OpenReport report = zplatform::StandardUserDefaults().Open(path);
        if (!report.damaged)
            return true;
        if (!report.droppedEntries.empty() || report.keptEntries != 0)
        {
            std::string names;
            const size_t shown = std::min<size_t>(report.droppedEntries.size(), 16);
            for (size_t i = 0; i < shown; ++i)
                names += (i == 0 ? "" : ", ") + report.droppedEntries[i];
            if (shown < report.droppedEntries.size())
                names += " and " + std::to_string(report.droppedEntries.size() - shown) + " more";
            ErrorStringFormat("The preferences file %s %s; dropped: %s; %zu preferences are kept%s%s.", path.c_str(),
                              report.problem.c_str(), names.empty() ? "the unreadable rest" : names.c_str(), report.keptEntries,
                              report.movedAsidePath.empty() ? "" : "; the file as it was is kept as ",
                              report.movedAsidePath.c_str());
            return false;
        }
        if (report.movedAsidePath.empty())
            ErrorStringFormat("The preferences file %s %s; starting with empty preferences.", path.c_str(), report.problem.c_str());
        else
            ErrorStringFormat("The preferences file %s %s; it was kept as %s and the preferences start empty.", path.c_str(),
                              report.problem.c_str(), report.movedAsidePath.c_str());
        return false;
    }

    bool SetInt(const core::string& key, int value)
    {
        const std::string platformKey = PlatformKey(key);
        if (!CheckKey(platformKey, "an integer"))
            return false;
        return zplatform::StandardUserDefaults().SetInteger(platformKey, value, 'i');
    }

    bool SetFloat(const core::string& key, float value)
    {
        const std::string platformKey = PlatformKey(key);
        if (!CheckKey(platformKey, "a float"))
            return false;
        return zplatform::StandardUserDefaults().SetFloat(platformKey, value);
    }

    bool SetString(const core::string& key, const core::string& value)
    {
        const std::string platformKey = PlatformKey(key);
        if (!CheckKey(platformKey, "a string"))
            return false;
        const std::string text(value.c_str(), value.size());
        if (const char* reason = zplatform::UserDefaults::CheckString(text))
            return Refuse("a string", reason, platformKey);
        return zplatform::StandardUserDefaults().SetString(platformKey, text);
    }

    int GetInt(const core::string& key, int defaultValue)
    {
        zplatform::UserDefaultsValue value;
        if (!zplatform::StandardUserDefaults().Get(PlatformKey(key), value) || value.kind != zplatform::UserDefaultsValue::kInteger)
            return defaultValue;
        if (value.typeCode == '\0' || std::strchr("cCiIsSlLqQ", value.typeCode) == nullptr)
            return defaultValue;
        return (int)(uint32_t)(uint64_t)value.integer;
    }

    float GetFloat(const core::string& key, float defaultValue)
    {
        zplatform::UserDefaultsValue value;
        if (!zplatform::StandardUserDefaults().Get(PlatformKey(key), value))
            return defaultValue;
        if (value.typeCode != 'f' && value.typeCode != 'd')
            return defaultValue;
        return (float)value.number;
    }

    core::string GetString(const core::string& key, const core::string& defaultValue)
    {
        zplatform::UserDefaultsValue value;
        if (!zplatform::StandardUserDefaults().Get(PlatformKey(key), value) || value.kind != zplatform::UserDefaultsValue::kString)
            return defaultValue;
        return core::string(value.text.c_str(), value.text.size());
    }

    bool HasKey(const core::string& key)
    {
        return zplatform::StandardUserDefaults().Has(PlatformKey(key));
    }

    void DeleteKey(const core::string& key)
    {
        zplatform::StandardUserDefaults().Remove(PlatformKey(key));
    }

    void Sync()
    {
        std::string problem;
        if (!zplatform::StandardUserDefaults().Synchronize(&problem))
            ErrorStringFormat("PlayerPrefs: the preferences could not be written: %s.", problem.c_str());
    }
}
