#pragma once

// The audio module's interface as the player uses it (GetAudioInterface returns it, or null while
// no audio module is registered). Main thread only.

class IAudio
{
public:
    virtual ~IAudio() {}
    // Every playing source holds (true) or continues (false) with the player's pause state.
    virtual void SetPause(bool paused) = 0;
    // The application is quitting: sources stop before the scenes are released.
    virtual void OnPlayerQuit() = 0;
};
