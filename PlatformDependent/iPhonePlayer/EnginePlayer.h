#pragma once

// Puts the engine's player behind the entry points' player services: the platform's own start-up
// pieces (screen, preferences, input) stay, and start-up, first scene, frames, render and
// clean-up become the player's.
void InstallEnginePlayer();

// Whether the player's clean-up, once the engine's objects are gone, also finalizes every script
// object still alive (those a script static, a handle or a native global holds), so that the
// native records they own are given back: for a process that ends with the run, as the player
// program's. Off by default: the script runtime keeps its statics from one run to the next in the
// same process, and a later run would use objects already finalized.
void SetEnginePlayerFinalizesScriptObjects(bool finalize);
