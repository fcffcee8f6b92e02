// The entry points the shell uses to prepare the engine's start-up and to read back a run.

#include "PlatformDependent/iPhonePlayer/EntryPoints.h"

#include "Platform/FMOD/FMODKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/FileSystem/LocalFileSystem.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/SceneLightmapMerging.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/IEnlighten.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneLoading.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Threading/ProcessorCount.h"

#include <algorithm>
#include <string>
#include <vector>

void ZolvaSetSandboxPaths(const char* bundle, const char* documents, const char* library, const char* caches)
{
    SetSandboxPaths(SandboxPaths{bundle, documents, library, caches});
}

void ZolvaSetApplicationBundlePath(const char* path) { SetApplicationBundlePath(path); }

void ZolvaSetStartupClock(ZolvaStartupClockFunction clock) { SetTimeSinceStartupClock(clock); }

void ZolvaSetPlayerVerbose(bool verbose) { SetPlayerVerbose(verbose); }

// The one choice goes to the player loop, the preload manager, the upload manager and, where there
// is one, global illumination, so that they agree on whether a frame waits for pending work.
void ZolvaSetFramesWaitForResults(bool wait)
{
    SetPlayerFramesWaitForResults(wait);
    SetPreloadFramesWaitForLoads(wait);
    GetAsyncUploadManager().SetFramesWaitForUploads(wait);
    if (IEnlighten* gi = GetGlobalIlluminationInterface())
        gi->SetBlockingUpdate(wait);
}

bool ZolvaFirstSceneLoaded() { return PlayerLoadFirstSceneSucceeded(); }
// Waits for all outstanding operations of the preload manager, not for one particular load.
void ZolvaCompleteLoadsNow() { GetPreloadManager().WaitForAllAsyncOperationsToComplete(); }

// Writes one log entry without a stack trace. The times read 0 when there is no time manager, so
// it can be called before one exists; `pass` is printed as given.
void ZolvaLogPlayerLoopPass(long pass)
{
    const TimeManager* time = GetTimeManagerPtr();
    LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "Frame %ld: time %.4f, delta %.4f, fixed time %.4f, scenes %zu", pass,
                    time != nullptr ? time->GetCurTime() : 0.0, time != nullptr ? time->GetDeltaTime() : 0.0f,
                    time != nullptr ? time->GetFixedTime() : 0.0, GetSceneManager().GetLoadedScenes().size());
}

namespace
{
    // Matches either the scene's name or its full path, exactly, and skips null entries. Where
    // several loaded scenes match, the first in the manager's list is returned.
    ZolvaScene* FindLoadedSceneNamed(const char* name)
    {
        for (ZolvaScene* scene : GetSceneManager().GetLoadedScenes())
            if (scene != nullptr && (scene->GetName() == name || scene->GetPath() == name))
                return scene;
        return nullptr;
    }

    // The text goes through "%s", so a percent sign in a scene or object name is printed and not
    // read as a format.
    void LogSceneLightingLine(const char* text)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "%s", text);
    }
}

// Turns an asynchronous additive load into a blocking one. Success is judged by looking for the
// scene among the loaded ones after the wait, since the operation itself is not asked how it
// ended.
bool ZolvaLoadSceneAdditive(const char* name)
{
    const core::string sceneName(name != nullptr ? name : "");
    LoadSceneOperation* operation = LoadSceneAsyncByName(GetPlayerDataFolder(), sceneName, kSceneLoadAdditive);
    // No operation means the load never started, so there is nothing to wait for or release.
    if (operation == nullptr)
        return false;
    // This also finishes any other asynchronous operations that are pending at the time.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    const bool loaded = FindLoadedSceneNamed(sceneName.c_str()) != nullptr;
    // The reference is given up on both outcomes, so this must stay ahead of the failure report
    // and the return.
    operation->Release();
    if (!loaded)
        ErrorStringFormat("The additive load of scene '%s' did not bring it in.", sceneName.c_str());
    return loaded;
}

// Uses the same name-or-path lookup as the additive load, so the string that loaded a scene also
// unloads it. A null name is treated as an empty one.
bool ZolvaUnloadSceneNamed(const char* name)
{
    const char* sceneName = name != nullptr ? name : "";
    ZolvaScene* scene = FindLoadedSceneNamed(sceneName);
    if (scene == nullptr)
    {
        ErrorStringFormat("Cannot unload scene '%s': no loaded scene has that name.", sceneName);
        return false;
    }
    // UnloadScene warns when the scene cannot go (the last one, or still loading).
    return UnloadScene(scene);
}

// Logs a summary, then each scene's lightmap range, each renderer's indices and each realtime
// system with its renderers. Nothing is changed; without lightmap settings a single line says so.
void ZolvaLogSceneLighting()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
    {
        LogSceneLightingLine("Lighting: no lightmap settings");
        return;
    }
    // Reused for each line; snprintf cuts longer text to 255 characters and keeps it terminated.
    char line[256];
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    std::snprintf(line, sizeof(line), "Lighting: %d lightmaps, %d realtime systems, %d realtime atlases", (int)settings->GetLightmaps().size(),
                  (int)mapping.m_Systems.size(), (int)mapping.m_SystemAtlases.size());
    LogSceneLightingLine(line);
    for (const SceneRange& range : settings->GetSceneLightmapRanges())
    {
        // The range holds only a handle, so the scene may not be found; its name then prints as
        // "?".
        const ZolvaScene* scene = GetSceneManager().GetSceneByHandle(range.sceneHandle);
        // The end is inclusive: first 2 with a count of 3 prints "2 to 4", and a count of 0 prints
        // an end one below the start.
        std::snprintf(line, sizeof(line), "Lightmap range: scene '%s', lightmaps %d to %d", scene != nullptr ? scene->GetName().c_str() : "?",
                      range.firstSystem, range.firstSystem + range.systemCount - 1);
        LogSceneLightingLine(line);
    }
    // By game object name, so the lines come in the same order in every run.
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    CollectSceneRenderers(renderers);
    std::vector<std::string> rendererLines;
    for (const Renderer* renderer : renderers)
    {
        const GameObject* owner = renderer->GetGameObject();
        std::snprintf(line, sizeof(line), "Renderer '%s': lightmap index %d, realtime lightmap index %d", owner != nullptr ? owner->GetName() : "",
                      (int)renderer->GetLightmapIndex(), (int)renderer->GetLightmapIndexDynamic());
        rendererLines.push_back(line);
    }
    // The whole line is compared as text, so renderers with equal names fall back on their
    // indices, where 10 sorts before 2.
    std::sort(rendererLines.begin(), rendererLines.end());
    for (const std::string& text : rendererLines)
        LogSceneLightingLine(text.c_str());
    for (size_t i = 0; i < mapping.m_Systems.size(); ++i)
    {
        const EnlightenSystemInformation& system = mapping.m_Systems[i];
        std::string names;
        // A system names its renderers by a start and a size in the shared table; the second test
        // stops at the table's end if that range runs beyond it.
        for (uint32_t r = 0; r < system.rendererSize && (size_t)system.rendererIndex + r < mapping.m_Renderers.size(); ++r)
        {
            const Object* object = mapping.m_Renderers[system.rendererIndex + r].renderer;
            // The entry is held as a plain object, so the cast gives null for anything that is not
            // a renderer. It is still listed, as an empty quoted name, which keeps the number of
            // names equal to the entries visited.
            const Renderer* renderer = dynamic_zolva_cast<Renderer>(object);
            const GameObject* owner = renderer != nullptr ? renderer->GetGameObject() : nullptr;
            names += (names.empty() ? "'" : ", '") + std::string(owner != nullptr ? owner->GetName() : "") + "'";
        }
        std::snprintf(line, sizeof(line), "Realtime system %d: atlas %d, renderers %s", (int)i, system.atlasIndex, names.c_str());
        LogSceneLightingLine(line);
    }
}

// Answers 0 when no graphics device exists, so it may be asked before start-up or after shutdown.
int ZolvaGetDeviceRenderer() { return IsGfxDevice() ? GetGfxDevice().GetRenderer() : 0; }

int ZolvaGetSystemProcessorCount() { return systeminfo::GetProcessorCount(); }

std::string ZolvaGetAudioOutputProblem() { return FMOD::GetWavOutputProblem(); }
