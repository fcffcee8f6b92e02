#pragma once

// The global-illumination runtime's module interface, published in its module slot
// (GetGlobalIlluminationInterface). A scene load tells it that a load begins (its frame update
// rests meanwhile), refreshes its systems once the scene's objects are read while realtime
// lightmaps are on, and lets it read the scene's lighting data on the main thread within the
// integration budget before the scene may activate.

class Object;

class IEnlighten
{
public:
    virtual ~IEnlighten() {}
    // Preload thread, first thing of a scene load.
    virtual void BeginSceneLoad() = 0;
    // Preload thread, after the scene's objects are read (realtime lightmaps on): systems first,
    // then the pending state.
    virtual void RefreshSystems() = 0;
    virtual void ResetPendingState() = 0;
    // Main thread: true once the scene's lighting data is loaded; false to be asked again on a
    // later integration step. lightmapSettings is the scene's own LightmapSettings object.
    virtual bool LoadSceneLighting(int budgetMs, int sceneHandle, Object* lightmapSettings, int mode) = 0;
};
