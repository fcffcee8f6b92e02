#pragma once

// Loading a scene file of the player data: its shared assets first, then the level file's objects,
// integrated on the main thread into a new scene that becomes the active one (single load: the
// scenes loaded before are unloaded first).

#include "Runtime/Utilities/Word.h"

class Object;
class ZolvaScene;

enum SceneLoadMode
{
    kSceneLoadSingle = 0,
    kSceneLoadAdditive = 1
};

struct SceneLoadResult
{
    ZolvaScene* scene = nullptr;
    core::string error;
    size_t objectCount = 0;
    size_t rootCount = 0;
};

// levelPath and sharedAssetsPath are paths of files; the shared assets file is optional.
SceneLoadResult LoadSceneFromFiles(const char* levelPath, const char* sharedAssetsPath, SceneLoadMode mode);
// Destroys every object of the scene's hierarchy and forgets the scene.
void UnloadScene(ZolvaScene* scene);
// Unloads every loaded scene; the "DontDestroyOnLoad" scene stays.
void UnloadAllScenes();

// Moves a root game object (or the game object of a component) into the "DontDestroyOnLoad"
// scene, which no scene switch unloads. False for other objects, and with a warning for objects
// that are not roots.
bool DontDestroyOnLoad(Object* object);
ZolvaScene& GetDontDestroyOnLoadScene();
// Destroys what the "DontDestroyOnLoad" scene holds (shut-down).
void UnloadDontDestroyOnLoadScene();
