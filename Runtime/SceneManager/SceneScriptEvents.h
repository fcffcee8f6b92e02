#pragma once

// Scene events for the script layer: the static methods "Internal_SceneLoaded",
// "Internal_SceneUnloaded" and "Internal_ActiveSceneChanged" of the script class SceneManager,
// each scene passed as a script Scene value (its handle). Nothing is called while the scripting
// runtime is down (no core class table) or when the script layer lacks the method; a script
// exception is logged and the scene work goes on.

class ZolvaScene;

void InvokeScriptSceneLoaded(const ZolvaScene* scene, int mode);
void InvokeScriptSceneUnloaded(const ZolvaScene* scene);
// previous may be null: the script layer then gets the handle 0.
void InvokeScriptActiveSceneChanged(const ZolvaScene* previous, const ZolvaScene* next);
