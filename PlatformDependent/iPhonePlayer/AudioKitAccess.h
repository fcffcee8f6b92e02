#pragma once

// The engine's sound-kit system for the shell's plug-ins that play sound of their own into the
// same output (a full-screen movie's audio track). Main thread.

namespace FMOD
{
    class System;
}

// Null while the audio manager or its kit is not started (audio disabled).
FMOD::System* ZolvaGetAudioKitSystem();
