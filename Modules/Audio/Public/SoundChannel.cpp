#include "Modules/Audio/Public/SoundChannel.h"
#include "Modules/Audio/Public/AudioEffectPlugins.h"
#include "Modules/Audio/Public/AudioManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Thread.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    const char kSoundChannelSourceFile[] = "Modules/Audio/Public/sound/SoundChannel";

    void SoundChannelReport(FMOD_RESULT result, int line, const char* expression)
    {
        if (result != FMOD_OK)
            ErrorStringFormat("%s(%d) : Error executing %s (%s)", kSoundChannelSourceFile, line, expression, FMOD_ErrorString(result));
    }

    // Runs the call, reports a failure with the call's text, answers the kit's result.
    #define SOUND_CHANNEL_CALL(text, expr)                     \
        [&]() {                                                \
            FMOD_RESULT soundResult = (expr);                  \
            SoundChannelReport(soundResult, __LINE__, text);   \
            return soundResult;                                \
        }()

    void SoundChannelInstanceDelete(SoundChannelInstance* instance)
    {
        instance->~SoundChannelInstance();
        GetMemoryManager().Deallocate(instance, kMemAudio);
    }

    constexpr uint32_t SoundDelayHiBit(int type) { return SoundChannelInstance::ParameterBuffer::kDelayHi0 << type; }
    constexpr uint32_t SoundDelayLoBit(int type) { return SoundChannelInstance::ParameterBuffer::kDelayLo0 << type; }
}

uint32_t SoundUserDataCRC32(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
    {
        crc ^= *p;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

template <>
const char* SoundUserDataGeneric<SoundChannelInstance>::GetUserDataString()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
}

void SoundHaltOffMainThread(const char* signature)
{
    ErrorStringFormat("Function %s may only be called from main thread!", signature);
    __builtin_trap();
}

// ---- SoundChannel ----

SoundChannel::SoundChannel(SharedData* data) : m_Data(data)
{
    SOUND_MAIN_THREAD_CHECK();
    if (m_Data)
        m_Data->Retain();
}

SoundChannel::SoundChannel(const SoundChannel& other) : SoundChannel(other.m_Data) {}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    SOUND_MAIN_THREAD_CHECK();
    if (m_Data != other.m_Data)
    {
        if (other.m_Data)
            other.m_Data->Retain();
        if (m_Data)
            m_Data->Release();
        m_Data = other.m_Data;
    }
    return *this;
}

SoundChannel::~SoundChannel()
{
    if (m_Data)
        m_Data->Release();
}

SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    SOUND_MAIN_THREAD_CHECK();
    // On a cache line: what the per-update push reads (the owners' fields and what was sent) is then
    // two lines, not three.
    void* memory = GetMemoryManager().Allocate(sizeof(SoundChannelInstance), 64, kMemAudio, kAllocateOptionNone, kSoundChannelSourceFile, __LINE__);
    SoundChannelInstance* instance = new (memory) SoundChannelInstance(sound, paused);
    return SoundChannel(instance->GetWeakData());
}

// ---- SoundChannelInstance ----

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_Paused(paused), m_SoundNode(this), m_PendingNode(this), m_ManagerNode(this), m_UserData(this), m_SoundHandle(sound)
{
    SOUND_MAIN_THREAD_CHECK();
    m_WeakData = WeakPtr<SoundChannelInstance>::CreateSharedData(this, kMemAudio);
    if (SoundManager* manager = GetSoundManager())
        manager->m_AllChannels.PushBack(m_ManagerNode);
}

SoundChannelInstance::~SoundChannelInstance()
{
    SOUND_MAIN_THREAD_CHECK();
    if (m_AmbisonicDecoder)
    {
        m_AmbisonicDecoder->release();
        m_AmbisonicDecoder = nullptr;
    }
    m_SoundNode.Unlink();
    m_PendingNode.Unlink();
    m_ManagerNode.Unlink();
    m_WeakData->SetTarget(nullptr);
    m_WeakData->Release();
    m_WeakData = nullptr;
    // m_SoundHandle goes last, with the members.
}

FMOD::DSP* SoundChannelInstance::AttachAmbisonicDecoder(uint64_t kind, void* parameterBlock)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (m_AmbisonicDecoder == nullptr && manager != nullptr && manager->GetFMODSystem() != nullptr)
    {
        const core::string& chosen =
            (kind & kAudioEffectSpatializer) != 0 ? manager->GetSpatializerPluginName() : manager->GetAmbisonicDecoderPluginName();
        if (AudioPluginWrapper* wrapper = FindAudioPlugin(kind, chosen.c_str()))
            m_AmbisonicDecoder = CreateEffectDSP(*wrapper, manager->GetFMODSystem(), parameterBlock, nullptr, nullptr, nullptr);
    }
    // Channels of this kit carry no DSPs of their own: bound or not, the decoder stays with the
    // instance, whose owner mixes through it.
    return m_AmbisonicDecoder;
}

void SoundChannelInstance::SetFMODChannel(FMOD::Channel* fmodchannel)
{
    SOUND_MAIN_THREAD_CHECK();
    m_FMODChannel = fmodchannel;
    m_Sent = SentValues();
    if (!fmodchannel)
        return;
    if (m_AmbisonicDecoder)
    {
        // Channels of this kit carry no DSPs of their own: the decoder stays with the instance.
    }
    SOUND_CHANNEL_CALL("fmodchannel->setUserData(&m_UserData)", fmodchannel->setUserData(&m_UserData));
    SOUND_CHANNEL_CALL("fmodchannel->setCallback(FMODChannelCallback)", fmodchannel->setCallback(FMODChannelCallback));
    SOUND_CHANNEL_CALL("fmodchannel->getFrequency(&m_BaseFrequency)", fmodchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    SOUND_MAIN_THREAD_CHECK();
    if (!m_FMODChannel)
        return;
    m_Params.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel)
{
    if (!(dirty & kAnyDirty))
        return;
    dirty &= ~(uint32_t)kAnyDirty;
    if (IsDirty(kMute))
        SOUND_CHANNEL_CALL("channel->setMute(mute)", channel->setMute(mute));
    dirty &= ~(uint32_t)kMute;
    if (IsDirty(kLoop))
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF); // the loop mode's answer is not reported
    dirty &= ~(uint32_t)kLoop;
    if (IsDirty(kPositionPCM))
        SOUND_CHANNEL_CALL("channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)", channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM));
    dirty &= ~(uint32_t)kPositionPCM;
    if (IsDirty(kGroup))
        SOUND_CHANNEL_CALL("channel->setChannelGroup(group)", channel->setChannelGroup(group));
    dirty &= ~(uint32_t)kGroup;
    if (IsDirty(kPriority))
        SOUND_CHANNEL_CALL("channel->setPriority(priority)", channel->setPriority(priority));
    dirty &= ~(uint32_t)kPriority;
    if (IsDirty(kReverb))
        SOUND_CHANNEL_CALL("channel->setReverbProperties(&reverbproperties)", channel->setReverbProperties(&reverbproperties));
    dirty &= ~(uint32_t)kReverb;

    static const char* const kDelayTexts[4] = {
        nullptr,
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])",
    };
    // A type-0 delay stays in the buffer.
    for (int type = 1; type <= 3; ++type)
    {
        if (!IsDirty(SoundDelayHiBit(type)))
            continue;
        SOUND_CHANNEL_CALL(kDelayTexts[type], channel->setDelay((FMOD_DELAYTYPE)type, delayhi[type], delaylo[type]));
        dirty &= ~(SoundDelayHiBit(type) | SoundDelayLoBit(type));
    }

    if (IsDirty(kPan))
        SOUND_CHANNEL_CALL("channel->setPan(pan)", channel->setPan(pan));
    dirty &= ~(uint32_t)kPan;
    if (IsDirty(kPos))
        SOUND_CHANNEL_CALL("channel->set3DAttributes(&pos, &vel)", channel->set3DAttributes(&pos, &vel));
    dirty &= ~(uint32_t)(kPos | kVel);
    if (IsDirty(kMinDist))
        SOUND_CHANNEL_CALL("channel->set3DMinMaxDistance(minDist, maxDist)", channel->set3DMinMaxDistance(minDist, maxDist));
    dirty &= ~(uint32_t)(kMinDist | kMaxDist);
    if (IsDirty(kPanLevel))
        SOUND_CHANNEL_CALL("channel->set3DPanLevel(panlevel)", channel->set3DPanLevel(panlevel));
    dirty &= ~(uint32_t)kPanLevel;
    if (IsDirty(kSpread))
        SOUND_CHANNEL_CALL("channel->set3DSpread(spread)", channel->set3DSpread(spread));
    dirty &= ~(uint32_t)kSpread;
}

FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    SOUND_MAIN_THREAD_CHECK();
    if (pos)
        m_Params.pos = *pos;
    if (vel)
        m_Params.vel = *vel;
    if (!m_FMODChannel)
    {
        m_Params.Mark((pos ? (uint32_t)ParameterBuffer::kPos : 0u) | (vel ? (uint32_t)ParameterBuffer::kVel : 0u));
        return FMOD_OK;
    }
    m_Params.dirty &= ~((pos ? (uint32_t)ParameterBuffer::kPos : 0u) | (vel ? (uint32_t)ParameterBuffer::kVel : 0u));
    const FMOD_RESULT result = SOUND_CHANNEL_CALL("m_FMODChannel->set3DAttributes(pos, vel)", m_FMODChannel->set3DAttributes(pos, vel));
    m_Sent.pos = m_Params.pos;
    m_Sent.vel = m_Params.vel;
    // One vector alone leaves the other as the kit had it, which this record may not know.
    m_Sent.Record(SentValues::kAttributes, pos && vel ? result : FMOD_ERR_INVALID_PARAM);
    return result;
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    SOUND_MAIN_THREAD_CHECK();
    m_Params.minDist = minDist;
    m_Params.maxDist = maxDist;
    if (!m_FMODChannel)
    {
        m_Params.Mark(ParameterBuffer::kMinDist | ParameterBuffer::kMaxDist);
        return FMOD_OK;
    }
    const float m = minDist > 0.0f ? minDist : 0.0f;
    const float x = std::max(m, maxDist);
    const FMOD_RESULT result = SOUND_CHANNEL_CALL("m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)", m_FMODChannel->set3DMinMaxDistance(m, x));
    m_Sent.minDist = minDist;
    m_Sent.maxDist = maxDist;
    m_Sent.Record(SentValues::kMinMaxDistance, result);
    return result;
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float panlevel)
{
    SOUND_MAIN_THREAD_CHECK();
    m_Params.panlevel = panlevel;
    if (!m_FMODChannel)
    {
        m_Params.Mark(ParameterBuffer::kPanLevel);
        return FMOD_OK;
    }
    const float level = panlevel < 0.0f ? 0.0f : (panlevel > 1.0f ? 1.0f : panlevel);
    const FMOD_RESULT result = SOUND_CHANNEL_CALL("m_FMODChannel->set3DPanLevel(panlevel)", m_FMODChannel->set3DPanLevel(level));
    m_Sent.panlevel = panlevel;
    m_Sent.Record(SentValues::kPanLevel, result);
    return result;
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float spread)
{
    SOUND_MAIN_THREAD_CHECK();
    m_Params.spread = spread;
    if (!m_FMODChannel)
    {
        m_Params.Mark(ParameterBuffer::kSpread);
        return FMOD_OK;
    }
    const float angle = spread < 0.0f ? 0.0f : (spread > 360.0f ? 360.0f : spread);
    const FMOD_RESULT result = SOUND_CHANNEL_CALL("m_FMODChannel->set3DSpread(spread)", m_FMODChannel->set3DSpread(angle));
    m_Sent.spread = spread;
    m_Sent.Record(SentValues::kSpread, result);
    return result;
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    SOUND_MAIN_THREAD_CHECK();
    m_Params.group = group;
    if (!m_FMODChannel)
    {
        m_Params.Mark(ParameterBuffer::kGroup);
        return FMOD_OK;
    }
    return SOUND_CHANNEL_CALL("m_FMODChannel->setChannelGroup(group)", m_FMODChannel->setChannelGroup(group));
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    SOUND_MAIN_THREAD_CHECK();
    m_Params.mute = mute;
    if (!m_FMODChannel)
    {
        m_Params.Mark(ParameterBuffer::kMute);
        return FMOD_OK;
    }
    const FMOD_RESULT result = SOUND_CHANNEL_CALL("m_FMODChannel->setMute(mute)", m_FMODChannel->setMute(mute));
    m_Sent.mute = mute;
    m_Sent.Record(SentValues::kMute, result);
    return result;
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    SOUND_MAIN_THREAD_CHECK();
    m_Params.pan = pan;
    if (!m_FMODChannel)
    {
        m_Params.Mark(ParameterBuffer::kPan);
        return FMOD_OK;
    }
    const FMOD_RESULT result = SOUND_CHANNEL_CALL("m_FMODChannel->setPan(pan)", m_FMODChannel->setPan(pan));
    m_Sent.pan = pan;
    m_Sent.Record(SentValues::kPan, result);
    return result;
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    SOUND_MAIN_THREAD_CHECK();
    m_Params.priority = priority;
    if (!m_FMODChannel)
    {
        m_Params.Mark(ParameterBuffer::kPriority);
        return FMOD_OK;
    }
    const FMOD_RESULT result = SOUND_CHANNEL_CALL("m_FMODChannel->setPriority(priority)", m_FMODChannel->setPriority(priority));
    m_Sent.priority = priority;
    m_Sent.Record(SentValues::kPriority, result);
    return result;
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    SOUND_MAIN_THREAD_CHECK();
    const int type = (int)delaytype;
    if (type < 0 || type > 3)
        return FMOD_ERR_INVALID_PARAM;
    m_Params.delayhi[type] = delayhi;
    m_Params.delaylo[type] = delaylo;
    if (!m_FMODChannel)
    {
        m_Params.Mark(SoundDelayHiBit(type) | SoundDelayLoBit(type));
        return FMOD_OK;
    }
    return SOUND_CHANNEL_CALL("m_FMODChannel->setDelay(delaytype, delayhi, delaylo)", m_FMODChannel->setDelay(delaytype, delayhi, delaylo));
}

FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    SOUND_MAIN_THREAD_CHECK();
    const int type = (int)delaytype;
    if (type < 0 || type > 3)
        return FMOD_ERR_INVALID_PARAM;
    // The buffer mirrors what was given, bound or not: the kit is not asked.
    if (delayhi)
        *delayhi = m_Params.delayhi[type];
    if (delaylo)
        *delaylo = m_Params.delaylo[type];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    SOUND_MAIN_THREAD_CHECK();
    if (!m_FMODChannel)
    {
        if (reverbproperties)
        {
            m_Params.reverbproperties = *reverbproperties;
            m_Params.Mark(ParameterBuffer::kReverb);
        }
        return FMOD_OK;
    }
    if (reverbproperties)
    {
        m_Params.reverbproperties = *reverbproperties;
        m_Params.dirty &= ~(uint32_t)ParameterBuffer::kReverb;
    }
    const FMOD_RESULT result =
        SOUND_CHANNEL_CALL("m_FMODChannel->setReverbProperties(reverbproperties)", m_FMODChannel->setReverbProperties(reverbproperties));
    m_Sent.reverbRoom = reverbproperties ? reverbproperties->Room : 0;
    m_Sent.Record(SentValues::kReverbRoom, reverbproperties ? result : FMOD_ERR_INVALID_PARAM);
    return result;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    SOUND_MAIN_THREAD_CHECK();
    if (reverbproperties)
        *reverbproperties = m_Params.reverbproperties;
    if (!m_FMODChannel)
        return FMOD_OK;
    return SOUND_CHANNEL_CALL("m_FMODChannel->getReverbProperties(reverbproperties)", m_FMODChannel->getReverbProperties(reverbproperties));
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    SOUND_MAIN_THREAD_CHECK();
    m_Params.loop = loop;
    if (!m_FMODChannel)
    {
        m_Params.Mark(ParameterBuffer::kLoop);
        return FMOD_OK;
    }
    return SOUND_CHANNEL_CALL("m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)", m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
}

FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int frames)
{
    SOUND_MAIN_THREAD_CHECK();
    m_Params.position_pcm = frames;
    if (!m_FMODChannel)
    {
        m_Params.Mark(ParameterBuffer::kPositionPCM);
        return FMOD_OK;
    }
    FMOD_RESULT result = m_FMODChannel->setPosition(frames, FMOD_TIMEUNIT_PCM);
    if (result == FMOD_ERR_NOTREADY)
        m_Params.Mark(ParameterBuffer::kPositionPCM); // retried by Update until the kit takes it
    else
        SoundChannelReport(result, __LINE__, "result");
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    SOUND_MAIN_THREAD_CHECK();
    if (!m_FMODChannel)
    {
        if (playing)
            *playing = false;
        return FMOD_OK;
    }
    return SOUND_CHANNEL_CALL("m_FMODChannel->isPlaying(playing)", m_FMODChannel->isPlaying(playing));
}

FMOD_RESULT SoundChannelInstance::AskVirtual(bool* isVirtual)
{
    SOUND_MAIN_THREAD_CHECK();
    if (!m_FMODChannel)
    {
        if (isVirtual)
            *isVirtual = true;
        return FMOD_OK;
    }
    const uint64_t at = FMOD::GetChannelStateCount();
    const FMOD_RESULT result = SOUND_CHANNEL_CALL("m_FMODChannel->isVirtual(isVirtual)", m_FMODChannel->isVirtual(isVirtual));
    m_Sent.virtualAt = result == FMOD_OK ? at : 0;
    if (result == FMOD_OK)
        m_Sent.isVirtual = *isVirtual;
    return result;
}

void SoundChannelInstance::UpdateVolume()
{
    SOUND_MAIN_THREAD_CHECK();
    if (!m_FMODChannel)
        return;
    const float mixVolume = m_AttenuationVolume * m_SourceVolume;
    m_Sent.volume = mixVolume;
    m_Sent.Record(SentValues::kVolume, SOUND_CHANNEL_CALL("m_FMODChannel->setVolume(mixVolume)", m_FMODChannel->setVolume(mixVolume)));
}

void SoundChannelInstance::UpdatePitch()
{
    SOUND_MAIN_THREAD_CHECK();
    if (!m_FMODChannel)
        return;
    const float frequency = m_Pitch * m_DopplerPitch * m_BaseFrequency;
    m_Sent.frequency = frequency;
    m_Sent.Record(SentValues::kFrequency, SOUND_CHANNEL_CALL("m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency)",
                                                             m_FMODChannel->setFrequency(frequency)));
}

void SoundChannelInstance::UpdatePauseState()
{
    SOUND_MAIN_THREAD_CHECK();
    if (!m_FMODChannel)
        return;
    const bool paused = m_Paused;
    SOUND_CHANNEL_CALL("m_FMODChannel->setPaused(paused)", m_FMODChannel->setPaused(paused));
}

void SoundChannelInstance::Stop()
{
    SOUND_MAIN_THREAD_CHECK();
    if (m_AmbisonicDecoder)
    {
        m_AmbisonicDecoder->release();
        m_AmbisonicDecoder = nullptr;
    }
    if (!m_FMODChannel)
    {
        SoundChannelInstanceDelete(this);
        return;
    }
    // The kit runs the end callback inside stop(), which deletes this instance.
    FMOD::Channel* channel = m_FMODChannel;
    FMOD_RESULT result = channel->stop();
    SoundChannelReport(result, __LINE__, "m_FMODChannel->stop()");
    if (result != FMOD_OK)
    {
        // No callback came (the channel had already gone): callers count on the instance being gone.
        void* userData = nullptr;
        if (channel->getUserData(&userData) != FMOD_OK || userData == &m_UserData)
            SoundChannelInstanceDelete(this);
    }
}

void SoundChannelInstance::Update()
{
    SOUND_MAIN_THREAD_CHECK();
    if (!m_FMODChannel || !m_Params.IsDirty(ParameterBuffer::kPositionPCM))
        return;
    if (m_FMODChannel->setPosition(m_Params.position_pcm, FMOD_TIMEUNIT_PCM) == FMOD_OK)
        m_Params.dirty &= ~(uint32_t)ParameterBuffer::kPositionPCM;
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD::Channel* fmodchannel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    SOUND_MAIN_THREAD_CHECK();
    SoundUserDataGeneric<SoundChannelInstance>* userData = nullptr;
    FMOD_RESULT result = fmodchannel->getUserData((void**)&userData);
    SoundChannelReport(result, __LINE__, "fmodchannel->getUserData((void**)&userData)");
    if (result != FMOD_OK)
        return FMOD_OK;
    if (!userData || userData->tag != SoundUserDataGeneric<SoundChannelInstance>::GetTag() || (int)type != 0)
        return FMOD_OK;
    SoundChannelInstance* owner = userData->owner;
    if (!owner)
        return FMOD_OK;
    SoundChannelReport(fmodchannel->setUserData(nullptr), __LINE__, "fmodchannel->setUserData(NULL)");
    SoundChannelInstanceDelete(owner);
    return FMOD_OK;
}
