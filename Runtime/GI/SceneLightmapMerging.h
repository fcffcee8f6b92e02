#pragma once

// Keeps the active scene's lightmap settings holding the lighting of every loaded scene: an
// additive load merges the scene's lightmaps, realtime-GI mapping and light probes into the active
// settings and renumbers the loaded renderers; an unload cuts them out and renumbers the rest;
// a change of active scene hands the merged data on. Warns when loaded scenes disagree on their
// lighting set-up.

#include "Runtime/Containers/dynamic_array.h"

class Object;
class LightmapSettings;
class RenderSettings;
class Renderer;

// Load modes as the scene loader passes them: 0 and 2 replace the loaded scenes, 1 and 5 add one.
enum SceneLightingLoadMode
{
    kSceneLightingSingle = 0,
    kSceneLightingAdditive = 1,
    kSceneLightingSingleFirst = 2,
    kSceneLightingAdditiveAsync = 5,
};

// The scene manager calls these at the scene events (the active settings are the one
// LightmapSettings of the manager context).
// A scene's objects were integrated after loading.
void HandleSceneLoaded(int sceneHandle, const dynamic_array<Object*>& loadedObjects, int mode);
// A scene is being unloaded (its renderers may already be gone).
void HandleSceneUnloaded(int sceneHandle);
// The active scene changed; the next scene's settings take over the previous one's data.
void HandleActiveSceneChanged(LightmapSettings* previous, LightmapSettings* next);
// Forgets every registered scene (also at the engine's object clean-up).
void ClearSceneLightingRegistry();

// Module start-up and shut-down (from the engine's start-up list): the registry and its reset.
void InitializeLightmapSettingsModule();
void CleanupLightmapSettingsModule();
// Every renderer in memory that is not persistent (the scenes' renderers).
void CollectSceneRenderers(dynamic_array<Renderer*>& out);

// Registers a scene's own settings (either may be null) and runs the consistency check.
void RegisterSceneLighting(int sceneHandle, LightmapSettings* lightmaps, RenderSettings* render);
// The warning text the check logs for the registered scenes (empty: consistent).
void CheckMultiSceneLightingConsistency();
