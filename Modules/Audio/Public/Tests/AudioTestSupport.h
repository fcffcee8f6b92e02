#pragma once

// What the audio tests of the object layer share: the object layer started once per program, and
// a fresh audio manager made current for a test (the one it replaces comes back at its end).

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Utilities/StaticInitialize.h"

inline void AudioTestsStartObjectLayer()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
}

// A reset manager as the context's audio manager (its kit not started); `saved` receives the
// manager it replaces. A block length of 0 keeps the default.
inline AudioManager* MakeCurrentAudioTestManager(Object*& saved, int dspBufferSize)
{
    saved = GetManagerPtrFromContext(ManagerContext::kAudioManager);
    AudioManager* manager = CreateObjectFromCode<AudioManager>();
    manager->Reset();
    if (dspBufferSize != 0)
        manager->SetDSPBufferSize(dspBufferSize);
    SetManagerInContext(ManagerContext::kAudioManager, manager);
    return manager;
}
