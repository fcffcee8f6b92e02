#pragma once

// The engine's frame: one PlayerLoop() call runs every per-frame step of every subsystem in a
// fixed order. The loop is a tree of seven phases stored flattened in one array; an entry either
// points at a slot of the step table (so modules switch their step on and off without a rebuild),
// names a script delegate, or is a nested list whose children follow it. Main thread only.

#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/Word.h"

#include <cstdint>

struct NativePlayerLoopSystem
{
    typedef bool (*LoopCondition)();

    core::string name;
    // Entries after this one that belong to its subtree (all descendants).
    uint64_t numSubSystems;
    ScriptingClassPtr type;
    ScriptingGCHandle updateDelegateTarget;
    ScriptingMethodPtr updateDelegate;
    PlayerLoopStepFunction* updateFunction;
    // Null: the children run once; else they run while it answers true.
    LoopCondition loopConditionFunction;

    NativePlayerLoopSystem();
    ~NativePlayerLoopSystem();
    NativePlayerLoopSystem(const NativePlayerLoopSystem&) = delete;
    NativePlayerLoopSystem& operator=(const NativePlayerLoopSystem&) = delete;
};

enum
{
    kDefaultPlayerLoopEntryCount = 120
};

void PlayerLoop();
void ExecutePlayerLoop(NativePlayerLoopSystem* system);
void InitializeDefaultPlayerLoop();
void BuildDefaultPlayerLoop();
bool FixedUpdateLoopCondition();
void ResetPlayerLoopBeforeDomainUnload();
void CleanupPlayerLoop();

bool IsWorldPlayingThisFrame();
bool IsFrameRenderingEnabled();
void SetFrameRenderingEnabled(bool enabled);

// The loop the next pass runs (null before the first pass), the default loop's entries, and the
// user-loop buffer a writer of a replacement loop fills before setting the pending pointer.
NativePlayerLoopSystem* GetCurrentPlayerLoop();
NativePlayerLoopSystem* GetDefaultPlayerLoop();
size_t GetDefaultPlayerLoopSize();
NativePlayerLoopSystem* GetPendingPlayerLoop();
void SetPendingPlayerLoop(NativePlayerLoopSystem* root);
int GetWritableUserLoopIndex();
// Resizes the user-loop buffer at index to count fresh entries and returns them.
NativePlayerLoopSystem* ResizeUserPlayerLoop(int index, size_t count);
size_t GetUserPlayerLoopSize(int index);
