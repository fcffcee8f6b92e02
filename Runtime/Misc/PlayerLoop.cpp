/*
 * Runs the frame as a tree of systems flattened into one array: a group's entry is followed by its
 * whole subtree, and numSubSystems counts that subtree, not just the direct children. PlayerLoop
 * adopts a pending loop, builds the default one if it does not exist yet, and passes the current
 * one to ExecutePlayerLoop. User loops alternate between two buffers, so a new one can be written
 * while the other runs. The current and pending pointers own nothing; the arrays they point into
 * must outlive their use.
 */
#include "Runtime/Misc/PlayerLoop.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <memory>

namespace
{
    // A loop array of fixed size: the loop never grows once built, so a plain owned block serves.
    struct LoopArray
    {
        std::unique_ptr<NativePlayerLoopSystem[]> entries;
        size_t size = 0;

        void Resize(size_t count)
        {
            // Replaces the block with freshly constructed entries and carries nothing over, so
            // pointers into the old block are dead afterwards.
            entries.reset(count != 0 ? new NativePlayerLoopSystem[count] : nullptr);
            size = count;
        }
        void Clear() { Resize(0); }
        NativePlayerLoopSystem* Data() { return entries.get(); }
    };

    LoopArray gDefaultLoop;
    LoopArray gUserLoops[2];
    int gUserLoopIndex = 0;
    NativePlayerLoopSystem* gPendingLoop = nullptr;
    NativePlayerLoopSystem* gCurrentLoop = nullptr;
    bool gInPlayerLoop = false;
    bool gWorldPlayingThisFrame = false;
    bool gFrameRenderingEnabled = true;
    bool gDomainUnloadResetRegistered = false;

    const char* const kPlayerLoopAssembly = "ZolvaEngine.CoreModule.dll";
    const char* const kPlayerLoopNamespace = "ZolvaEngine.Experimental.PlayerLoop";

    struct RecursionScope
    {
        RecursionScope() { gInPlayerLoop = true; }
        ~RecursionScope() { gInPlayerLoop = false; }
    };

    void InvokeDelegate(NativePlayerLoopSystem& entry)
    {
        ScriptingObjectPtr target = nullptr;
        const ScriptingGCHandle& handle = entry.updateDelegateTarget;
        if (handle.GetKind() == kScriptingGCHandleStrong)
            target = handle.m_Target;
        else if (handle.HasHandle())
            target = ScriptingGCHandle::ResolveTarget(handle.GetHandle());
        ScriptingInvocation invocation(target, entry.updateDelegate);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
}

NativePlayerLoopSystem::NativePlayerLoopSystem()
    : name(kMemString), numSubSystems(0), type(nullptr), updateDelegate(nullptr), updateFunction(nullptr),
      loopConditionFunction(nullptr)
{
}

// Clearing or resizing a loop array runs this for its old entries, which is how their delegate
// targets are let go.
NativePlayerLoopSystem::~NativePlayerLoopSystem()
{
    updateDelegateTarget.ReleaseAndClear();
}

void PlayerLoop()
{
    // Returns before RecursionScope exists; otherwise the inner call's destructor would clear the
    // flag while the outer call still runs.
    if (gInPlayerLoop)
    {
        LogMessageInfo record;
        record.message = "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                         "Please contact Customer Support with a sample project so that we can reproduce the problem and "
                         "troubleshoot it.";
        record.mode = kLogModeError;
        ReportLogMessage(record);
        return;
    }
    RecursionScope scope;
    gWorldPlayingThisFrame = IsWorldPlaying();

    // Adopted before the entries run, so a loop set from within a step waits for the next frame
    // and the array being walked is not freed here. With loop 0 running and loop 1 pending, the
    // index goes from 1 to 0 and buffer 0 is cleared for the next writer.
    if (gPendingLoop != nullptr)
    {
        // The buffer that held the previously adopted loop is freed; the one being adopted stays.
        gUserLoopIndex = 1 - gUserLoopIndex;
        if (gUserLoops[gUserLoopIndex].Data() != gPendingLoop)
            gUserLoops[gUserLoopIndex].Clear();
        gCurrentLoop = gPendingLoop;
        gPendingLoop = nullptr;
    }
    if (gDefaultLoop.size == 0)
        InitializeDefaultPlayerLoop();
    if (gCurrentLoop != nullptr)
        ExecutePlayerLoop(gCurrentLoop);
}

void ExecutePlayerLoop(NativePlayerLoopSystem* system)
{
    for (;;)
    {
        // Checked before each pass: true, true, false runs the children twice, and false at once
        // runs none. Without a condition there is exactly one pass.
        if (system->loopConditionFunction != nullptr && !system->loopConditionFunction())
            return;
        NativePlayerLoopSystem* child = system + 1;
        for (uint64_t counter = 0; counter < system->numSubSystems; ++counter, ++child)
        {
            if (child->updateFunction != nullptr)
            {
                // The pointer leads to a slot in the step table that is read on each run, so a
                // step changed there takes effect without rebuilding the loop; an empty slot is
                // skipped.
                if (PlayerLoopStepFunction function = *child->updateFunction)
                {
                    // Objects a step's scripts destroy stay readable until the step is done.
                    DeleteBatchHold hold;
                    function();
                }
            }
            else if (child->updateDelegate != nullptr)
            {
                DeleteBatchHold hold;
                InvokeDelegate(*child);
            }
            else
            {
                ExecutePlayerLoop(child);
                // Steps over the subtree the call has just handled. For a group with 2 steps at
                // counter 0 the counter becomes 2, and the loop's increment reaches the next
                // sibling at 3. The counter goes first because child is about to point elsewhere.
                counter += child->numSubSystems;
                child += child->numSubSystems;
            }
        }
        if (system->loopConditionFunction == nullptr)
            return;
    }
}

void InitializeDefaultPlayerLoop()
{
    // The count must cover the root, the phase headers and the steps, since BuildDefaultPlayerLoop
    // writes without checking the size.
    gDefaultLoop.Resize(kDefaultPlayerLoopEntryCount);
    BuildDefaultPlayerLoop();
    gCurrentLoop = gDefaultLoop.Data();
    // CleanupPlayerLoop leaves this flag set, so rebuilding the loop does not register the
    // callback again.
    if (!gDomainUnloadResetRegistered)
    {
        gDomainUnloadResetRegistered = true;
        GlobalCallbacks::Get().beforeDomainUnload.Register(&ResetPlayerLoopBeforeDomainUnload);
    }
}

void BuildDefaultPlayerLoop()
{
    PlayerLoopStepTable& table = PlayerLoopStepTable::Get();
    table.FillStepTypes();
    NativePlayerLoopSystem* entries = gDefaultLoop.Data();
    NativePlayerLoopSystem& root = entries[0];
    // Starts at 1 for the first header; steps and later headers are added below. Two phases with 3
    // and 2 steps give 7, the length of the array without the root.
    root.numSubSystems = 1;
    int entry = 1;
    // Runs on across the phases, because the table keeps their steps in one sequence.
    int step = 0;
    for (int phase = 0; phase < PlayerLoopStepTable::kPhaseCount; ++phase)
    {
        NativePlayerLoopSystem& header = entries[entry++];
        header.type = GetScriptingClassByPath(kPlayerLoopAssembly, kPlayerLoopNamespace, PlayerLoopStepTable::GetPhaseName(phase));
        header.numSubSystems = 0;
        if (phase == 2)
            header.loopConditionFunction = &FixedUpdateLoopCondition;
        for (int i = 0; i < PlayerLoopStepTable::GetPhaseStepCount(phase); ++i, ++step)
        {
            NativePlayerLoopSystem& stepEntry = entries[entry++];
            stepEntry.type = table.stepTypes[step];
            stepEntry.updateFunction = &table.nativeSteps[step];
            ++root.numSubSystems;
            ++header.numSubSystems;
        }
        if (phase + 1 < PlayerLoopStepTable::kPhaseCount)
            ++root.numSubSystems;
    }
}

bool FixedUpdateLoopCondition()
{
    // Without a time manager the phase is skipped for this frame.
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr && time->NextFixedStep();
}

void ResetPlayerLoopBeforeDomainUnload()
{
    gUserLoops[0].Clear();
    gUserLoops[1].Clear();
    gPendingLoop = gDefaultLoop.Data();
    // The running loop may have been a user loop that is gone now.
    if (gCurrentLoop != gDefaultLoop.Data())
        gCurrentLoop = gDefaultLoop.Data();
}

void CleanupPlayerLoop()
{
    gDefaultLoop.Clear();
    gCurrentLoop = nullptr;
    gPendingLoop = nullptr;
    gUserLoops[0].Clear();
    gUserLoops[1].Clear();
    gUserLoopIndex = 0;
}

bool IsWorldPlayingThisFrame() { return gWorldPlayingThisFrame; }
bool IsFrameRenderingEnabled() { return gFrameRenderingEnabled; }
void SetFrameRenderingEnabled(bool enabled) { gFrameRenderingEnabled = enabled; }

NativePlayerLoopSystem* GetCurrentPlayerLoop() { return gCurrentLoop; }
NativePlayerLoopSystem* GetDefaultPlayerLoop() { return gDefaultLoop.Data(); }
size_t GetDefaultPlayerLoopSize() { return gDefaultLoop.size; }
NativePlayerLoopSystem* GetPendingPlayerLoop() { return gPendingLoop; }
// Takes no ownership. Null withdraws a loop not yet adopted, and the current one goes on running.
void SetPendingPlayerLoop(NativePlayerLoopSystem* root) { gPendingLoop = root; }
int GetWritableUserLoopIndex() { return gUserLoopIndex; }

NativePlayerLoopSystem* ResizeUserPlayerLoop(int index, size_t count)
{
    // Only the lowest bit of index counts, so 2 means buffer 0. Resizing a loop that is already
    // pending frees the block gPendingLoop points to, so the new root has to be set before the
    // next PlayerLoop.
    LoopArray& loop = gUserLoops[index & 1];
    loop.Resize(count);
    return loop.Data();
}

size_t GetUserPlayerLoopSize(int index) { return gUserLoops[index & 1].size; }
