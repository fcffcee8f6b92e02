/*
 * Holds the player's build data and answers questions about its scene list. Transfer reads or
 * writes the data and, on reading, checks the engine version; AwakeFromLoad then derives one level
 * name for each scene. Scene lookup takes a bare name, a full path or a short path, and the path
 * helpers at the end convert between the last two.
 */
#include "Runtime/Misc/BuildSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Utilities/EngineVersion.h"

#include <cstring>

ZOLVA_IMPLEMENT_CLASS(BuildSettings, 141, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)
INSTANTIATE_TEMPLATE_TRANSFER(BuildSettings)

namespace
{
    // Folds only A to Z and ignores the locale; other bytes must match exactly.
    char Lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

    bool EqualsIgnoreCase(const char* a, size_t aLength, const char* b, size_t bLength)
    {
        if (aLength != bLength)
            return false;
        for (size_t i = 0; i < aLength; ++i)
            if (Lower(a[i]) != Lower(b[i]))
                return false;
        return true;
    }

    // The last path component without its extension.
    core::string SceneFileStem(const core::string& path)
    {
        const char* text = path.c_str();
        const char* slash = std::strrchr(text, '/');
        const char* start = slash != nullptr ? slash + 1 : text;
        // Searched from the file name on, so a dot in a folder name is not taken for the
        // extension. "Assets/v1.2/Bar.zolva" gives "Bar".
        const char* dot = std::strrchr(start, '.');
        return core::string(start, dot != nullptr ? (size_t)(dot - start) : std::strlen(start));
    }
}

BuildSettings::BuildSettings(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), hasShadows(true), isWsaHolographicRemotingEnabled(false), hasSoftShadows(true),
      hasLocalLightShadows(true), enableDynamicBatching(true), isDebugBuild(true), usesOnMouseEvents(true),
      hasClusterRendering(false), m_Version("1.6.0"), m_Incompatible(false)
{
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of the transfers and alignments below is the data's layout, shared by reading and
    // writing. Moving, adding or dropping a field shifts everything after it.
    transfer.SetVersion(2);
    TRANSFER(scenes);
    transfer.Align();
    TRANSFER(preloadedPlugins);
    transfer.Align();
    TRANSFER(enabledVRDevices);
    transfer.Align();
    TRANSFER(buildTags);
    transfer.Align();
    TRANSFER(buildGUID);
    TRANSFER(hasShadows);
    TRANSFER(isWsaHolographicRemotingEnabled);
    TRANSFER(hasSoftShadows);
    TRANSFER(hasLocalLightShadows);
    TRANSFER(enableDynamicBatching);
    TRANSFER(isDebugBuild);
    TRANSFER(usesOnMouseEvents);
    TRANSFER(hasClusterRendering);
    transfer.Align();
    TRANSFER(m_Version);
    transfer.Align();
    // Possible only here, once m_Version has been read. An incompatible version does not stop the
    // transfer, so the remaining field is still read.
    if (transfer.IsReading())
        CheckVersion();
    TRANSFER(m_GraphicsAPIs);
    transfer.Align();
}

void BuildSettings::CheckVersion()
{
    // Refusing data from an older engine is left to the start-up, which ends the player with an
    // error status; the reader itself never ends the process.
    m_Incompatible = EngineVersion::Parse(m_Version.c_str()) < EngineVersion::Parse("5.0.0a1");
    if (m_Incompatible)
        ErrorString("Incompatible build settings.");
}

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Kept parallel to scenes: the scene at index 3 is "level3".
    m_LevelNames.resize(scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i)
        m_LevelNames[i] = FormatString("level%d", (int)i);
}

core::string BuildSettings::GetScenePathAtIndex(int index) const
{
    return index >= 0 && index < (int)scenes.size() ? scenes[index] : core::string();
}

core::string BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || index >= (int)scenes.size())
        return core::string();
    // Covers a scene list that grew since AwakeFromLoad; the name made here is the one it would
    // have stored.
    return index < (int)m_LevelNames.size() ? m_LevelNames[index] : FormatString("level%d", index);
}

int BuildSettings::GetSceneIndex(const core::string& name) const
{
    // A name without a slash is compared with file stems only: "bar" finds "Assets/Foo/Bar.zolva",
    // while "Bar.zolva" does not, since the stem has no extension. When several scenes share a
    // stem, the first in build order wins.
    if (std::strchr(name.c_str(), '/') == nullptr)
    {
        for (size_t i = 0; i < scenes.size(); ++i)
        {
            const core::string stem = SceneFileStem(scenes[i]);
            if (EqualsIgnoreCase(stem.c_str(), stem.size(), name.c_str(), name.size()))
                return (int)i;
        }
        return -1;
    }
    // Full paths get a complete pass before short ones, so an exact path wins over an earlier
    // scene whose short path happens to match.
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualsIgnoreCase(scenes[i].c_str(), scenes[i].size(), name.c_str(), name.size()))
            return (int)i;
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        const core::string shortPath = ToShortScenePath(scenes[i]);
        if (EqualsIgnoreCase(shortPath.c_str(), shortPath.size(), name.c_str(), name.size()))
            return (int)i;
    }
    return -1;
}

bool StartsWithPath(const core::string& pathText, const core::string& folderText)
{
    size_t pathLength = pathText.size();
    size_t folderLength = folderText.size();
    const char* path = pathText.c_str();
    const char* folder = folderText.c_str();
    // A trailing slash on either side is left out of the comparison: "Assets/" counts as the 6
    // characters of "Assets".
    if (folderLength > 0 && folder[folderLength - 1] == '/')
        --folderLength;
    if (pathLength > 0 && path[pathLength - 1] == '/')
        --pathLength;
    if (pathLength < folderLength)
        return false;
    // An empty folder, or just "/", contains every path.
    if (folderLength == 0)
        return true;
    for (size_t i = 0; i < folderLength; ++i)
        if (path[i] != '/' && Lower(path[i]) != Lower(folder[i]))
            return false;
    // The folder must end at a component boundary: "AssetsOld/a" is not inside "Assets", because
    // the character at index 6 is 'O' and not a slash.
    if (pathLength > folderLength)
        return path[folderLength] == '/';
    return true;
}

core::string ToFullScenePath(const core::string& name)
{
    // "Foo/Bar" becomes "Assets/Foo/Bar.zolva"; a path that already has both parts comes back
    // unchanged.
    core::string result = StartsWithPath(name, "Assets") ? name : core::string("Assets/") + name;
    const char* kExtension = ".zolva";
    const size_t extension = std::strlen(kExtension);
    // The length test comes first, so the pointer to the last characters cannot fall before the
    // start of a short string.
    if (result.size() < extension || std::strcmp(result.c_str() + result.size() - extension, kExtension) != 0)
        result += kExtension;
    return result;
}

core::string ToShortScenePath(const core::string& path)
{
    const char* text = path.c_str();
    const char* slash = std::strrchr(text, '/');
    // Looks for the dot after the last slash only, so "Assets/v1.2/Bar" keeps its full length.
    const char* dot = std::strrchr(slash != nullptr ? slash : text, '.');
    core::string result(text, dot != nullptr ? (size_t)(dot - text) : path.size());
    if (StartsWithPath(path, "Assets"))
    {
        const char* first = std::strchr(result.c_str(), '/');
        // "Assets/Foo/Bar.zolva" was cut to "Assets/Foo/Bar" and now loses its first component,
        // giving "Foo/Bar". The new string is built before the assignment because first points
        // into result's own buffer. A bare "Assets" has no slash and stays as it is.
        if (first != nullptr)
            result = core::string(first + 1);
    }
    return result;
}

BuildSettings* GetBuildSettingsPtr()
{
    return static_cast<BuildSettings*>(GetManagerFromContext(ManagerContext::kBuildSettings));
}

// Only for callers that know the settings are registered; others use GetBuildSettingsPtr and test
// for null.
BuildSettings& GetBuildSettings() { return *GetBuildSettingsPtr(); }
