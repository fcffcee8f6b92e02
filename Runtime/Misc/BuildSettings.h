#pragma once

// The build the player runs: its scenes in build order (and their serialized file names), the
// feature flags the loop and renderers read, the engine version the data was built with and the
// graphics APIs of the build. Loaded once with the global managers.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/SettingsValueTypes.h"
#include "Runtime/Utilities/Word.h"

#include <vector>

class BuildSettings : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(BuildSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    BuildSettings(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    int GetSceneCount() const { return (int)scenes.size(); }
    core::string GetScenePathAtIndex(int index) const;
    int GetSceneIndex(const core::string& name) const;
    // "level<i>" of scene i (empty outside the list).
    core::string GetLevelName(int index) const;
    // Whether the data was built by an engine older than the oldest this player reads.
    bool IsIncompatible() const { return m_Incompatible; }

    std::vector<core::string> scenes;
    std::vector<core::string> preloadedPlugins;
    std::vector<core::string> enabledVRDevices;
    std::vector<core::string> buildTags;
    SettingsGUID buildGUID;
    bool hasShadows, isWsaHolographicRemotingEnabled, hasSoftShadows, hasLocalLightShadows, enableDynamicBatching,
        isDebugBuild, usesOnMouseEvents, hasClusterRendering;
    core::string m_Version;
    std::vector<int> m_GraphicsAPIs;

private:
    void CheckVersion();

    std::vector<core::string> m_LevelNames;
    bool m_Incompatible;
};

BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsPtr();

core::string ToFullScenePath(const core::string& name);
core::string ToShortScenePath(const core::string& path);
bool StartsWithPath(const core::string& path, const core::string& folder);
