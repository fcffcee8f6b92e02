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

// Load modes as the scene loader passes them: 0 and 2 replace the loaded scenes, 1 and 5 add one.
enum SceneLightingLoadMode
{
    kSceneLightingSingle = 0,
    kSceneLightingAdditive = 1,
    kSceneLightingSingleFirst = 2,
    kSceneLightingAdditiveAsync = 5,
};

// A scene's objects were integrated after loading.
void HandleSceneLightingLoaded(int sceneHandle, const dynamic_array<Object*>& loadedObjects, int mode);
// A scene is being unloaded (its renderers may already be gone).
void HandleSceneLightingUnloaded(int sceneHandle);
// The active scene changed; the next scene's settings take over the previous one's data.
void HandleSceneLightingActiveChanged(LightmapSettings* previous, LightmapSettings* next);
// Forgets every registered scene.
void ClearSceneLightingRegistry();

// Registers a scene's own settings (either may be null) and runs the consistency check.
void RegisterSceneLighting(int sceneHandle, LightmapSettings* lightmaps, RenderSettings* render);
// The warning text the check logs for the registered scenes (empty: consistent).
void CheckMultiSceneLightingConsistency();
