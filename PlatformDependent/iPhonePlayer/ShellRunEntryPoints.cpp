// The entry points the shell uses to prepare the engine's start-up and to read back a run.

#include "PlatformDependent/iPhonePlayer/EntryPoints.h"

#include "Runtime/FileSystem/LocalFileSystem.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Threading/ProcessorCount.h"

void ZolvaSetSandboxPaths(const char* bundle, const char* documents, const char* library, const char* caches)
{
    SetSandboxPaths(SandboxPaths{bundle, documents, library, caches});
}

void ZolvaSetApplicationBundlePath(const char* path) { SetApplicationBundlePath(path); }

void ZolvaSetStartupClock(ZolvaStartupClockFunction clock) { SetTimeSinceStartupClock(clock); }

void ZolvaSetPlayerVerbose(bool verbose) { SetPlayerVerbose(verbose); }

bool ZolvaFirstSceneLoaded() { return PlayerLoadFirstSceneSucceeded(); }
void ZolvaCompleteLoadsNow() { GetPreloadManager().WaitForAllAsyncOperationsToComplete(); }

void ZolvaLogPlayerLoopPass(long pass)
{
    const TimeManager* time = GetTimeManagerPtr();
    LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "Frame %ld: time %.4f, delta %.4f, fixed time %.4f, scenes %zu", pass,
                    time != nullptr ? time->GetCurTime() : 0.0, time != nullptr ? time->GetDeltaTime() : 0.0f,
                    time != nullptr ? time->GetFixedTime() : 0.0, GetSceneManager().GetLoadedScenes().size());
}

int ZolvaGetDeviceRenderer() { return IsGfxDevice() ? GetGfxDevice().GetRenderer() : 0; }

int ZolvaGetSystemProcessorCount() { return systeminfo::GetProcessorCount(); }
