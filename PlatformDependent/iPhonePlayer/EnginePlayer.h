#pragma once

// Puts the engine's player behind the entry points' player services: the platform's own start-up
// pieces (screen, preferences, input) stay, and start-up, first scene, frames, render and
// clean-up become the player's.
void InstallEnginePlayer();
