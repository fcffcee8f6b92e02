#pragma once

// What the audio tests of the object layer share: the object layer started once per program, a
// fresh audio manager made current for a test (the one it replaces comes back at its end), a
// fixture with that manager's kit started, and a log of the kit's channel calls.

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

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

// A fresh audio manager with its kit started (256-frame blocks), as the context's manager for the
// test; constant voices of 0.5 played into its groups; one mixed block at a time. Everything goes
// at the end, the kit last.
class AudioKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AudioTestsStartObjectLayer();
        FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
        m_Manager = MakeCurrentAudioTestManager(m_Saved, 256);
        m_Manager->ApplySettings();
        ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    }
    void TearDown() override
    {
        for (FMOD::DSP* tone : m_Tones)
            tone->release();
        m_Tones.clear();
        m_Manager->CloseFMOD();
        SetManagerInContext(ManagerContext::kAudioManager, m_Saved);
        DestroySingleObject(m_Manager);
    }

    // A voice writing 0.5 into every sample, playing into the group.
    FMOD::Channel* PlayConstant(FMOD::ChannelGroup* group)
    {
        FMOD_DSP_DESCRIPTION description = {};
        description.read = &ConstantRead;
        FMOD::DSP* tone = nullptr;
        EXPECT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->createDSP(&description, &tone));
        if (tone == nullptr)
            return nullptr;
        m_Tones.push_back(tone);
        FMOD::Channel* voice = nullptr;
        EXPECT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->playDSP(FMOD_CHANNEL_FREE, tone, false, &voice));
        if (voice != nullptr)
        {
            EXPECT_EQ(FMOD_OK, voice->setChannelGroup(group));
        }
        return voice;
    }

    // One block of the mix, stereo; every sample starts as -7 so that one left unwritten shows.
    std::vector<float> MixBlock()
    {
        std::vector<float> out(256 * 2, -7.0f);
        EXPECT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(1, out.data()));
        return out;
    }

    Object* m_Saved = nullptr;
    AudioManager* m_Manager = nullptr;
    std::vector<FMOD::DSP*> m_Tones;

private:
    static FMOD_RESULT ConstantRead(FMOD_DSP_STATE*, float*, float* out, unsigned int length, int, int outChannels)
    {
        for (size_t i = 0; i < (size_t)length * (size_t)outChannels; ++i)
            out[i] = 0.5f;
        return FMOD_OK;
    }
};
