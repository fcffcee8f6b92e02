/*
 * Turns a phase name and a step name into one index from 0 to 111, and keeps a script class and a
 * native function under that index. The index comes from two parallel tables: the step names laid
 * end to end in phase order, and the number of steps each phase owns. Registering and running a
 * native step both go through the same name search, so they always meet in the same slot. The
 * class half is filled in one pass that builds each step's name from its index and hands it to a
 * lookup. The single table is shared by the whole process and has no lock.
 */
#include "Runtime/Misc/PlayerLoopStepTable.h"

#include "Runtime/Scripting/ScriptingClassLookup.h"

#include <cstdio>
#include <cstring>

namespace
{
    // The position here is the phase number used by kPhaseStepCounts and by the block order of
    // kStepNames, so all three must change together.
    const char* const kPhaseNames[PlayerLoopStepTable::kPhaseCount] = {
        "Initialization", "EarlyUpdate", "FixedUpdate", "PreUpdate", "Update", "PreLateUpdate", "PostLateUpdate"};
    // Running sums give each phase's first index: 0, 5, 38, 50, 59, 63 and 73, and the total is
    // 112. A step added to kStepNames without raising its phase's count would push the last name
    // of that phase into the next one.
    const int kPhaseStepCounts[PlayerLoopStepTable::kPhaseCount] = {5, 33, 12, 9, 4, 10, 39};

    // A step name alone is not unique: ClearLines stands at 14 for EarlyUpdate and at 38 for
    // FixedUpdate, and ScriptRunDelayedDynamicFrameRate at 60 and 75. That is why searches take
    // the phase as well.
    const char* const kStepNames[PlayerLoopStepTable::kDefaultStepCount] = {
        // Initialization
        "PlayerUpdateTime", "AsyncUploadTimeSlicedUpdate", "SynchronizeInputs", "SynchronizeState", "XREarlyUpdate",
        // EarlyUpdate
        "PollPlayerConnection", "ProfilerStartFrame", "GpuTimestamp", "ZolvaConnectClientUpdate", "CloudWebServicesUpdate",
        "ZolvaWebRequestUpdate", "ExecuteMainThreadJobs", "ProcessMouseInWindow", "ClearIntermediateRenderers", "ClearLines",
        "PresentBeforeUpdate", "ResetFrameStatsAfterPresent", "UpdateAllZolvaWebStreams", "UpdateAsyncReadbackManager",
        "UpdateStreamingManager", "UpdateTextureStreamingManager", "UpdatePreloading", "RendererNotifyInvisible",
        "PlayerCleanupCachedData", "UpdateMainGameViewRect", "UpdateCanvasRectTransform", "XRUpdate", "UpdateInputManager",
        "ProcessRemoteInput", "TangoUpdate", "ScriptRunDelayedStartupFrame", "UpdateKinect", "DeliverIosPlatformEvents",
        "DispatchEventQueueEvents", "DirectorSampleTime", "PhysicsResetInterpolatedTransformPosition",
        "SpriteAtlasManagerUpdate", "PerformanceAnalyticsUpdate",
        // FixedUpdate
        "ClearLines", "NewInputFixedUpdate", "DirectorFixedSampleTime", "AudioFixedUpdate", "ScriptRunBehaviourFixedUpdate",
        "DirectorFixedUpdate", "LegacyFixedAnimationUpdate", "XRFixedUpdate", "PhysicsFixedUpdate", "Physics2DFixedUpdate",
        "DirectorFixedUpdatePostPhysics", "ScriptRunDelayedFixedFrameRate",
        // PreUpdate
        "PhysicsUpdate", "Physics2DUpdate", "CheckTexFieldInput", "IMGUISendQueuedEvents", "NewInputUpdate",
        "SendMouseEvents", "AIUpdate", "WindUpdate", "UpdateVideo",
        // Update
        "ScriptRunBehaviourUpdate", "ScriptRunDelayedDynamicFrameRate", "ScriptRunDelayedTasks", "DirectorUpdate",
        // PreLateUpdate
        "AIUpdatePostScript", "DirectorUpdateAnimationBegin", "LegacyAnimationUpdate", "DirectorUpdateAnimationEnd",
        "DirectorDeferredEvaluate", "ZNetUpdate", "EndGraphicsJobsLate", "ParticleSystemBeginUpdateAll",
        "ScriptRunBehaviourLateUpdate", "ConstraintManagerUpdate",
        // PostLateUpdate
        "PlayerSendFrameStarted", "DirectorLateUpdate", "ScriptRunDelayedDynamicFrameRate", "PhysicsSkinnedClothBeginUpdate",
        "UpdateRectTransform", "UpdateCanvasRectTransform", "PlayerUpdateCanvases", "UpdateAudio",
        "ParticlesLegacyUpdateAllParticleSystems", "ParticleSystemEndUpdateAll", "UpdateCustomRenderTextures",
        "UpdateAllRenderers", "EnlightenRuntimeUpdate", "UpdateAllSkinnedMeshes", "ProcessWebSendMessages",
        "SortingGroupsUpdate", "UpdateVideoTextures", "UpdateVideo", "DirectorRenderImage", "PlayerEmitCanvasGeometry",
        "PhysicsSkinnedClothFinishUpdate", "FinishFrameRendering", "BatchModeUpdate", "PlayerSendFrameComplete",
        "UpdateCaptureScreenshot", "PresentAfterDraw", "ClearImmediateRenderers", "PlayerSendFramePostPresent",
        "UpdateResolution", "InputEndFrame", "TriggerEndOfFrameCallbacks", "GUIClearEvents", "ShaderHandleErrors",
        "ResetInputAxis", "ThreadedLoadingDebug", "ProfilerSynchronizeStats", "MemoryFrameMaintenance",
        "ExecuteGameCenterCallbacks", "ProfilerEndFrame"};

    // These carry their phase in the string and have no index, so FindDefaultStep and
    // FillStepTypes never reach them.
    const char* const kExtraStepNames[] = {
        "EarlyUpdate/PollHtcsPlayerConnection", "PreLateUpdate/UpdateMasterServerInterface",
        "PreLateUpdate/UpdateNetworkManager", "PostLateUpdate/UpdateSubstance", "PostLateUpdate/XRPostPresent"};

    // Walks the phases while adding up their counts. Index 40 fails against 5 and 38, then passes
    // against 50, which gives phase 2, FixedUpdate.
    int PhaseOfStep(int index)
    {
        int first = 0;
        for (int phase = 0; phase < PlayerLoopStepTable::kPhaseCount; ++phase)
        {
            if (index < first + kPhaseStepCounts[phase])
                return phase;
            first += kPhaseStepCounts[phase];
        }
        // Reached for 112 and above. A negative index would answer phase 0 instead, so the caller
        // checks the range first.
        return -1;
    }

    ScriptingClassPtr LookUpCoreModuleClass(const char* phaseSlashStep)
    {
        return GetScriptingClassByPath("ZolvaEngine.CoreModule.dll", "ZolvaEngine.Experimental.PlayerLoop", phaseSlashStep);
    }

    // Zero-initialised before any static initialiser runs: every type and function null.
    constinit PlayerLoopStepTable gTable{};
}

static_assert(sizeof(kStepNames) / sizeof(kStepNames[0]) == PlayerLoopStepTable::kDefaultStepCount);

PlayerLoopStepTable& PlayerLoopStepTable::Get()
{
    return gTable;
}

// Drops registered functions as well as classes; steps must be registered again before
// RunNativeStep finds them.
void PlayerLoopStepTable::Clear()
{
    std::memset(stepTypes, 0, sizeof(stepTypes));
    std::memset(nativeSteps, 0, sizeof(nativeSteps));
}

// Visits the steps in index order and overwrites whatever class each slot held, so it can be
// repeated for every build of the loop.
void PlayerLoopStepTable::FillStepTypes(ClassLookup lookup)
{
    if (lookup == nullptr)
        lookup = &LookUpCoreModuleClass;
    // One buffer serves all the lookups, so a lookup must not keep the pointer it is given: the
    // next step's name replaces the text.
    char name[128];
    for (int i = 0; i < kDefaultStepCount; ++i)
    {
        GetDefaultStepName(i, name, sizeof(name));
        stepTypes[i] = lookup(name);
    }
}

// Both names must be non-null and match exactly, including case.
int PlayerLoopStepTable::FindDefaultStep(const char* phase, const char* step)
{
    int first = 0;
    for (int p = 0; p < kPhaseCount; ++p)
    {
        if (std::strcmp(kPhaseNames[p], phase) == 0)
        {
            for (int i = first; i < first + kPhaseStepCounts[p]; ++i)
                if (std::strcmp(kStepNames[i], step) == 0)
                    return i;
            // Phase names are unique, so a step missing from the matching phase is unknown even if
            // another phase has one of that name.
            return -1;
        }
        first += kPhaseStepCounts[p];
    }
    return -1;
}

bool PlayerLoopStepTable::GetDefaultStepName(int index, char* buffer, int bufferSize)
{
    if (index < 0 || index >= kDefaultStepCount)
        return false;
    // A buffer that is too small gets a cut but terminated name, and the result is still true.
    std::snprintf(buffer, bufferSize, "%s/%s", kPhaseNames[PhaseOfStep(index)], kStepNames[index]);
    return true;
}

const char* PlayerLoopStepTable::GetPhaseName(int phase)
{
    return phase >= 0 && phase < kPhaseCount ? kPhaseNames[phase] : nullptr;
}

int PlayerLoopStepTable::GetPhaseStepCount(int phase)
{
    return phase >= 0 && phase < kPhaseCount ? kPhaseStepCounts[phase] : 0;
}

int PlayerLoopStepTable::GetExtraStepNameCount()
{
    return (int)(sizeof(kExtraStepNames) / sizeof(kExtraStepNames[0]));
}

const char* PlayerLoopStepTable::GetExtraStepName(int index)
{
    return index >= 0 && index < GetExtraStepNameCount() ? kExtraStepNames[index] : nullptr;
}

// A later registration replaces the earlier one, and a null function empties the slot.
bool PlayerLoopStepTable::RegisterNativeStep(const char* phase, const char* step, PlayerLoopStepFunction function)
{
    int index = FindDefaultStep(phase, step);
    if (index < 0)
        return false;
    nativeSteps[index] = function;
    return true;
}

// False covers both an unknown name and an empty slot; true means that the function was called,
// not that it found work to do.
bool PlayerLoopStepTable::RunNativeStep(const char* phase, const char* step) const
{
    int index = FindDefaultStep(phase, step);
    if (index < 0 || nativeSteps[index] == nullptr)
        return false;
    nativeSteps[index]();
    return true;
}
