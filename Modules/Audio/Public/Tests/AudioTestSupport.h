#pragma once

// What the audio tests of the object layer share: the object layer started once per program, and
// a fresh audio manager made current for a test (the one it replaces comes back at its end).

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstring>
#include <string>
#include <vector>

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

// Every channel call the kit sees, as text; `refuse` answers the first `refusals` calls
// starting with that text with `refusal`.
struct SoundChannelCallLog
{
    std::vector<std::string> calls;
    std::string refuse;
    int refusals = 0;
    FMOD_RESULT refusal = FMOD_ERR_NOTREADY;

    static FMOD_RESULT Observe(FMOD::Channel*, const char* call, void* context)
    {
        SoundChannelCallLog& log = *static_cast<SoundChannelCallLog*>(context);
        log.calls.push_back(call);
        if (log.refusals > 0 && !log.refuse.empty() && std::strncmp(call, log.refuse.c_str(), log.refuse.size()) == 0)
        {
            --log.refusals;
            return log.refusal;
        }
        return FMOD_OK;
    }
    size_t CountStartingWith(const char* prefix) const
    {
        size_t n = 0;
        for (const std::string& c : calls)
            n += c.compare(0, std::strlen(prefix), prefix) == 0;
        return n;
    }
};
