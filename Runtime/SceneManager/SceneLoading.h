#pragma once

// Loading a scene file of the player data: its shared assets first, then the level file's objects
// (global managers stored in a level file are skipped). The level's objects wait in a post-load
// queue until the scene is integrated on the main thread: they become findable, the scene's level
// managers are attached, and every object's post-load callback runs queue by queue in type order
// (managers first, scripts last), by ascending instance id within a queue. A single load unloads
// the scenes loaded before first; the first scene of the player is a single load that sends no
// level-loaded message.

#include "Runtime/Utilities/Word.h"

class Object;
class PostLoadQueue;
class ZolvaScene;

enum SceneLoadMode
{
    kSceneLoadSingle = 0,
    kSceneLoadAdditive = 1,
    kSceneLoadFirst = 2
};

struct SceneLoadResult
{
    ZolvaScene* scene = nullptr;
    // Why the load failed, or what was wrong with a level file that loaded in part.
    core::string error;
    size_t objectCount = 0;
    size_t rootCount = 0;
};

// The reading half of a load (any thread): every object of the shared-assets file (optional) is
// read, then the level file's objects (global managers left out) go into queue without becoming
// findable. What else was read awaits its post-load callback at the persistent manager. False
// with the reason when the level file is missing or the shared assets cannot be read; a damaged
// level file is logged, its reason kept in error, and what can be read of it is queued (true).
// The player's own files are closed once read (a loaded asset bundle's stay open).
bool ReadSceneFiles(const char* levelPath, const char* sharedAssetsPath, PostLoadQueue& queue, size_t& objectCount, core::string& error);
// The activating half (main thread): a single or first load unloads the previous scenes (what
// "DontDestroyOnLoad" keeps stays), the queued objects become findable and awake, the level
// managers are attached, and the scene becomes loaded.
SceneLoadResult ActivateScene(ZolvaScene* scene, PostLoadQueue& queue, SceneLoadMode mode, size_t objectCount);

// Both halves at once. levelPath and sharedAssetsPath are paths of files; the shared assets file is optional. The
// scene record is made here (path: the level path, build index -1).
SceneLoadResult LoadSceneFromFiles(const char* levelPath, const char* sharedAssetsPath, SceneLoadMode mode);
// The same into a scene the scene manager made for the load (state loading). On failure the
// scene is unloaded and freed.
SceneLoadResult LoadSceneFromFiles(ZolvaScene* scene, const char* levelPath, const char* sharedAssetsPath, SceneLoadMode mode);
// The housekeeping after a single scene load: "afterSceneChange", the physics manager's
// post-load callback, the current quality level applied again.
void AfterSceneChangeCleanup();
// Destroys every object of the scene's hierarchy and forgets the scene, unless it cannot be
// unloaded (loading, unloading, or the last loaded scene: a warning).
bool UnloadScene(ZolvaScene* scene);

// Moves a root game object (or the game object of a component) into the "DontDestroyOnLoad"
// scene, which no scene switch unloads. False for other objects, and with a warning for objects
// that are not roots.
bool DontDestroyOnLoad(Object* object);
ZolvaScene& GetDontDestroyOnLoadScene();
// Destroys what the "DontDestroyOnLoad" scene holds (shut-down).
void UnloadDontDestroyOnLoadScene();
