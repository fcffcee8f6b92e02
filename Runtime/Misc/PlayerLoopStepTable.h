#pragma once

// For every step of the default player loop: the script class that names it and the native
// function that performs it. Units store their step function into the table during start-up;
// the default loop builder fills the type half from the scripting class table each time it
// builds the loop. Both halves live for the whole process.

#include "Runtime/Scripting/ScriptingTypes.h"

typedef void (*PlayerLoopStepFunction)();

struct PlayerLoopStepTable
{
    enum
    {
        kDefaultStepCount = 112,
        kNativeStepCount = 126,
        kPhaseCount = 7
    };

    ScriptingClassPtr stepTypes[kDefaultStepCount];
    PlayerLoopStepFunction nativeSteps[kNativeStepCount];

    static PlayerLoopStepTable& Get();

    // Clears both halves (the unit's static initialiser does this once).
    void Clear();

    // Looks up every default step's class as "<phase>/<step>" under the player-loop namespace.
    typedef ScriptingClassPtr (*ClassLookup)(const char* phaseSlashStep);
    void FillStepTypes(ClassLookup lookup = nullptr);

    // The step index of "<phase>/<step>" in the default order, or -1.
    static int FindDefaultStep(const char* phase, const char* step);
    // "<phase>/<step>" of default step i, written to buffer; false outside 0-111.
    static bool GetDefaultStepName(int index, char* buffer, int bufferSize);
    // Phase names in order and the number of steps each holds.
    static const char* GetPhaseName(int phase);
    static int GetPhaseStepCount(int phase);
    // Steps the type table knows that the default loop leaves out.
    static int GetExtraStepNameCount();
    static const char* GetExtraStepName(int index);

    // Stores the native function of a default step by name; false for an unknown step.
    bool RegisterNativeStep(const char* phase, const char* step, PlayerLoopStepFunction function);
    // Runs the native function of a default step when there is one; false when none is set.
    bool RunNativeStep(const char* phase, const char* step) const;
};
