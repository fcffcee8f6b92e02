/*
 * Turns audio clips into kit sounds, whether the samples come from a stored resource, a download,
 * a movie's queue or a script callback. Stored clips go through the sound manager with a mode
 * worked out from their settings, and may be opened on the loading thread and handed over on
 * awake. The other sources keep their state in a separate stream data block, which must be filled
 * before the sound is created because creation picks its path from it. Kit callbacks find their
 * clip through the sound's user data and a weak link, which cleanup cuts under the audio mutex
 * that also guards the queue.
 */
#include "Modules/Audio/Public/AudioClip.h"

#include "Modules/Audio/Public/AudioDownloadStream.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/ScriptSampleBuffers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ZOLVA_IMPLEMENT_CLASS(SampleClip, 271, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(AudioClip, 83, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)
INSTANTIATE_TEMPLATE_TRANSFER(AudioClip)

namespace
{
    const char kAudioClipSourceFile[] = "Modules/Audio/Public/AudioClip";

    // A missing manager counts as disabled, so callers that pass this check may use the manager
    // without testing it again.
    bool AudioClipAudioDisabled()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return !manager || manager->IsAudioDisabled();
    }

    // The audio script classes' entries of the clip's reader and set-position methods.
    const int kAudioClipReaderMethodEntry = 3;
    const int kAudioClipSetPositionMethodEntry = 4;
    const int kAudioClipMaxUserChannels = 32;

    void AudioClipNonLegacyError(const char* function)
    {
        ErrorStringFormat("Trying to call %s on non-legacy AudioClip!", function);
    }

    // The sound instance a kit sound belongs to, through the sound's user data (only a record of
    // a sound instance counts).
    SoundHandle::Instance* AudioClipSoundInstanceOf(FMOD::Sound* sound)
    {
        void* userData = nullptr;
        if (sound == nullptr || sound->getUserData(&userData) != FMOD_OK || userData == nullptr)
            return nullptr;
        auto* record = static_cast<SoundUserDataGeneric<SoundHandle::Instance>*>(userData);
        if (record->tag != SoundUserDataGeneric<SoundHandle::Instance>::GetTag())
            return nullptr;
        return record->owner;
    }

    // The clip a kit sound was made for, null once the clip is gone.
    AudioClip* AudioClipFromSound(FMOD::Sound* sound)
    {
        SoundHandle::Instance* instance = AudioClipSoundInstanceOf(sound);
        return instance ? dynamic_cast<AudioClip*>(instance->m_SampleClip.Get()) : nullptr;
    }
}

// The mutex is recursive because moviepcmread holds it while GetQueuedAudioData locks it again on
// the same thread; a plain mutex would deadlock there. As a function-local static it is built on
// first use, so start-up order does not matter.
std::recursive_mutex& GetAudioMutex()
{
    static std::recursive_mutex s_AudioMutex;
    return s_AudioMutex;
}

SampleClip::SampleClip(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_WeakData(WeakPtr<SampleClip>::CreateSharedData(this, kMemAudio))
{
}

SampleClip::~SampleClip()
{
    // MainThreadCleanup clears m_WeakData after releasing it, so the reference is given up once,
    // whether or not cleanup ran before destruction.
    if (m_WeakData)
    {
        DetachWeakTarget();
        m_WeakData->Release();
    }
}

// Clearing the target under the audio mutex makes this wait for a movie read in progress, which
// holds the same mutex from looking up the clip until it has copied the data. Later lookups get
// null.
void SampleClip::DetachWeakTarget()
{
    if (!m_WeakData)
        return;
    std::lock_guard<std::recursive_mutex> lock(GetAudioMutex());
    m_WeakData->SetTarget(nullptr);
}

void SampleClip::MainThreadCleanup()
{
    // The clip's own handle goes first, then the manager drops what it holds for the clip. A clip
    // without a source path skips the manager, and the manager is fetched in its "if exists" form
    // so that cleanup does not depend on one being there.
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManagerIfExists())
            manager->UnloadClip(this);
    m_ModifiedNode.Unlink();
    if (m_WeakData)
    {
        DetachWeakTarget();
        m_WeakData->Release();
        m_WeakData = nullptr;
    }
    Super::MainThreadCleanup();
}

// Builds the open flags from a base chosen by compression format, then adds tracker, background
// and load type bits. A stereo clip of format 0 with kDecompressOnLoad, no tracker and no
// background loading gives 0x52 | 0x100 = 0x152; with format 4 it gives 0x32 | 0x100 = 0x132.
FMOD_MODE SampleClip::GetMode() const
{
    FMOD_MODE mode = (m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8) ? 0x32u : 0x52u;
    if (m_IsTrackerFormat)
    {
        mode |= 0x4000u;
        if (m_LoadInBackground)
            ErrorString("At present background loading of tracked music files is not supported and will therefore block the system. Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.");
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    int loadType = m_LoadType;
    // The stored load type is adjusted in a local copy, so the setting itself stays as it was.
    // With three or more channels, compressed-in-memory becomes streaming unless the format is 0.
    // With fewer, a stream shorter than half a second is held in memory: a 0.3 s stereo stream
    // gets 0x200 in place of FMOD_CREATESTREAM.
    if (m_Channels >= 3)
    {
        if (loadType == kCompressedInMemory && m_CompressionFormat != 0)
            loadType = kStreaming;
    }
    else if (loadType == kStreaming && m_Length < 0.5f) // a length that is not a number keeps the type
        loadType = kCompressedInMemory;
    if (loadType == kStreaming)
        mode |= FMOD_CREATESTREAM;
    else if (loadType == kCompressedInMemory)
        mode |= 0x200u;
    else if (loadType == kDecompressOnLoad)
        mode |= 0x100u;
    return mode;
}

// Asks GetMode rather than m_LoadType, so its adjustments for channel count and length count here
// too. A tracker clip also counts as streamed when its load type is compressed-in-memory, although
// its mode lacks the stream bit.
bool SampleClip::IsStreamed() const
{
    const FMOD_MODE mode = GetMode();
    if (m_IsTrackerFormat)
        return (mode & FMOD_CREATESTREAM) != 0 || m_LoadType == kCompressedInMemory;
    return (mode & FMOD_CREATESTREAM) != 0;
}

// With audio disabled or no source path, m_Sound keeps whatever it held. Callers that need a fresh
// sound release the old one first, as CreateSound does.
void SampleClip::LoadSound()
{
    if (AudioClipAudioDisabled() || m_Resource.m_Source.empty())
        return;
    m_Sound = GetSoundManager()->GetHandle(m_Resource, m_SubsoundIndex, GetMode(), IsStreamed() ? SoundHandle::kFlagStreamed : 0u, this, false);
}

// The result is true even with audio disabled, so it does not tell whether the sound opened;
// GetLoadState reports that.
bool SampleClip::LoadAudioData()
{
    if (AudioClipAudioDisabled())
        return true;
    LoadSound();
    // The clip is registered as modified when its loaded state departs from its preload setting:
    // here when it was not meant to preload, in UnloadAudioData when it was.
    if (!m_PreloadAudioData)
        GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

bool SampleClip::UnloadAudioData()
{
    if (AudioClipAudioDisabled())
        return true;
    // The state is read before the release below, after which the handle no longer refers to this
    // sound. The warning is for a sound still on its way; loaded and failed ones are unloaded
    // silently.
    const int state = m_Sound.GetLoadState();
    if (m_Sound.IsValid() && state != SoundHandle::kLoadStateLoaded && state != SoundHandle::kLoadStateFailed)
        WarningStringInstance("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be doing too many dynamic load/unload operations which will negatively affect performance.", GetInstanceID());
    m_Sound.Release();
    SoundManager* manager = GetSoundManager();
    manager->UnloadClip(this);
    if (m_PreloadAudioData)
        manager->RegisterModifiedClip(this);
    return true;
}

int SampleClip::GetLoadState() const
{
    if (AudioClipAudioDisabled())
        return SoundHandle::kLoadStateNone;
    return m_Sound.GetLoadState();
}

// Loads the sound on demand if the clip has none yet. A start time of 0 means no delay; any other
// value is a DSP clock time that the kit takes as two 32-bit halves, so 0x100000002 is passed as
// high 1 and low 2. A failed delay is logged and the channel is still returned.
SoundChannel SampleClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (AudioClipAudioDisabled())
        return SoundChannel();
    if (!m_Sound.IsValid())
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (startTime != 0 && channel.IsValid())
    {
        FMOD_RESULT result = channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, (unsigned int)(startTime >> 32), (unsigned int)startTime);
        if (result != FMOD_OK)
            ErrorStringFormat("%s(%d) : Error executing %s (%s)", kAudioClipSourceFile, __LINE__,
                              "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Zolva_HiWord(startTime), Zolva_LoWord(startTime))", FMOD_ErrorString(result));
    }
    return channel;
}

// Compares the underlying sounds, not the handle objects, so a handle to a different sound leaves
// the clip's own untouched.
void SampleClip::ReleaseSoundIfOwn(const SoundHandle& handle)
{
    if (m_Sound.Get() == handle.Get())
        m_Sound.Release();
}

// The sequence of fields and Align calls is the order of the data, so moving, adding or removing
// one shifts what follows for data read by position. The stream data is not transferred and exists
// at run time alone.
template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_LoadType);
    TRANSFER(m_Channels);
    TRANSFER(m_Frequency);
    TRANSFER(m_BitsPerSample);
    TRANSFER(m_Length);
    TRANSFER(m_IsTrackerFormat);
    TRANSFER(m_Ambisonic);
    transfer.Align();
    TRANSFER(m_SubsoundIndex);
    TRANSFER(m_PreloadAudioData);
    TRANSFER(m_LoadInBackground);
    TRANSFER(m_Legacy3D);
    transfer.Align();
    TRANSFER(m_Resource);
    TRANSFER(m_CompressionFormat);
    transfer.Align();
}

// This body runs before the base destructor, whose own detach would come after m_StreamData is
// deleted. Detaching twice does no harm: the target is already null, or the weak data is gone and
// the call returns at once.
AudioClip::~AudioClip()
{
    // The stream data goes below: no callback may find the clip from here on.
    DetachWeakTarget();
    if (m_StreamData)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(GetAudioMutex());
            std::vector<uint8_t>().swap(m_StreamData->queue);
        }
        delete m_StreamData;
    }
}

// Clearing the domain makes both script callbacks return early. The stream number is given back to
// the registry before it is zeroed, and the zero keeps a second cleanup from unregistering it
// again. The block itself stays until the destructor, and the base cleanup releases m_Sound.
void AudioClip::MainThreadCleanup()
{
    ReleasePendingSound();
    if (m_StreamData)
    {
        m_StreamData->domain = nullptr;
        if (m_StreamData->streamId != 0)
            UnregisterAudioDownloadStream(m_StreamData->streamId);
        m_StreamData->streamId = 0;
        m_StreamData->stream = nullptr;
    }
    Super::MainThreadCleanup();
}

void AudioClip::BeforeDomainUnload()
{
    if (m_StreamData == nullptr || !m_StreamData->userPCM)
        return;
    // Released and disposed first, so the kit never calls a reader of the dead domain.
    UnloadAudioData();
    // This destroys the clip, so no member may be touched after it.
    DestroySingleObject(this);
}

// The block is made on first need. A null m_StreamData marks a clip that loads from its resource:
// CreateSound then takes the LoadSound path, and the queue and kit callbacks refuse to work.
AudioClip::StreamData& AudioClip::CreateStreamData()
{
    if (!m_StreamData)
        m_StreamData = new StreamData();
    return *m_StreamData;
}

void* AudioClip::GetMovie() const
{
    if (AudioClipAudioDisabled() || !m_StreamData)
        return nullptr;
    return m_StreamData->movie;
}

// Type 0 asks for the type to be derived from the URL, and fails if that gives 0 as well. A true
// result means the source was accepted, not that a sound exists, since a whole-file sound may
// still be waiting for its download.
bool AudioClip::InitStream(AudioDownloadStream* stream, const char* url, bool streaming, bool compressed, int type)
{
    StreamData& data = CreateStreamData();
    if (type == 0)
        type = AudioTypeFromPath(url);
    if (type == 0)
    {
        ErrorStringFormat("Unable to determine the audio type from the URL (%s) . Please specify the type.", url ? url : "");
        return false;
    }
    if (streaming && (type == 10 || type == 12 || type == 17 || type == 21))
    {
        ErrorString("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.");
        return false;
    }
    data.type = type;
    if (stream)
    {
        // The registry keeps the clip's reference; the kit opens the stream by its number.
        data.stream = stream;
        data.streamId = RegisterAudioDownloadStream(stream);
    }
    data.streamSourced = true;
    data.streaming = streaming;
    data.compressed = compressed;
    {
        std::lock_guard<std::recursive_mutex> lock(GetAudioMutex());
        // Reserving up front lets the queue grow to 65536 bytes without reallocating.
        data.queue.reserve(65536);
    }
    CreateSound();
    return true;
}

bool AudioClip::InitUserPCM(int lengthSamples, int channels, int frequency, bool stream)
{
    // The byte count is worked out in 64 bits because the kit takes it as a 32-bit length. One
    // second of stereo at 44100 Hz is 44100 * 2 * 4 = 352800 bytes. Refusing zero and negative
    // values first also keeps the casts and the division by the frequency valid.
    if (lengthSamples <= 0 || channels <= 0 || channels > kAudioClipMaxUserChannels || frequency <= 0 ||
        (uint64_t)lengthSamples * (uint64_t)channels * 4u > 0xFFFFFFFEu)
    {
        ErrorStringFormat("AudioClip: %d samples of %d channels at %d Hz cannot make a sound", lengthSamples, channels, frequency);
        return false;
    }
    StreamData& data = CreateStreamData();
    data.userPCM = true;
    data.userLengthSamples = lengthSamples;
    data.userStream = stream;
    data.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    data.domain = GetScriptingRootDomain();
    // Without a script runtime there is no reader to call.
    void** table = data.domain != nullptr ? GetAudioScriptingClasses() : nullptr;
    data.readerMethod = table ? static_cast<ScriptingMethodPtr>(table[kAudioClipReaderMethodEntry]) : nullptr;
    data.setPositionMethod = table ? static_cast<ScriptingMethodPtr>(table[kAudioClipSetPositionMethodEntry]) : nullptr;
    m_Channels = channels;
    m_Frequency = frequency;
    m_BitsPerSample = 32;
    m_Length = (float)lengthSamples / (float)frequency;
    CreateSound();
    return m_Sound.IsValid();
}

// Movie sound has a fixed form of 22050 Hz, mono and 16 bits, so playback uses up 22050 * 2 =
// 44100 queued bytes per second. The movie pointer and streamSourced must be set before
// CreateSound, which selects the movie path by them.
bool AudioClip::InitMovie(void* movie)
{
    StreamData& data = CreateStreamData();
    m_Frequency = 22050;
    m_Channels = 1;
    m_BitsPerSample = 16;
    data.type = 16;
    data.format = FMOD_SOUND_FORMAT_PCM16;
    data.creationState = 3;
    data.movie = movie;
    data.streamSourced = true;
    {
        std::lock_guard<std::recursive_mutex> lock(GetAudioMutex());
        data.queue.reserve(65536);
    }
    CreateSound();
    return m_Sound.IsValid();
}

// The old sound is released first, so a failed or postponed creation leaves the clip without one.
// Sources are tried in the order download, movie, script and resource; a stream-sourced clip with
// neither a download nor a movie falls through to the later ones.
void AudioClip::CreateSound()
{
    m_Sound.Release();
    if (AudioClipAudioDisabled())
        return;
    if (!m_StreamData)
    {
        LoadSound();
        return;
    }
    if (m_StreamData->streamSourced && m_StreamData->stream)
        CreateDownloadSound();
    else if (m_StreamData->streamSourced && m_StreamData->movie)
        m_Sound = GetAudioManager().CreateMovieSound(this);
    else if (m_StreamData->userPCM)
        CreateUserPCMSound();
    else
        LoadSound();
    // The state is reset once a sound exists, so a download that is still waiting keeps its
    // earlier state.
    if (m_Sound.IsValid())
        m_StreamData->creationState = 0;
}

// When the download is unfinished, this returns without an error and m_Sound stays empty. The
// sound is made by a later CreateSound call after the download has completed.
void AudioClip::CreateDownloadSound()
{
    StreamData& data = *m_StreamData;
    AudioDownloadStream& stream = *data.stream;
    if (!data.streaming)
    {
        // A whole-file sound waits for the whole download.
        if (!stream.IsReady())
            return;
        // Both numbers are read under one lock so that they describe the same moment of the
        // download.
        stream.Lock();
        const bool complete = stream.GetDownloadedBytes() >= stream.GetSize();
        stream.Unlock();
        if (!complete)
            return;
    }
    FMOD_CREATESOUNDEXINFO exinfo = {};
    exinfo.cbsize = (int)sizeof(exinfo);
    exinfo.numchannels = m_Channels;
    exinfo.defaultfrequency = m_Frequency;
    exinfo.format = data.format;
    exinfo.decodebuffersize = 16384;
    exinfo.suggestedsoundtype = data.type;
    exinfo.useropen = &AudioDownloadStreamOpen;
    exinfo.userclose = &AudioDownloadStreamClose;
    exinfo.userread = &AudioDownloadStreamRead;
    exinfo.userseek = &AudioDownloadStreamSeek;
    // Type 13 starts from 0x51 | 0x8000 = 0x8051, other types from 0x2000051. One of the stream,
    // 0x200 or 0x100 bits is then added, and streaming wins over compressed if both are set.
    FMOD_MODE mode = 0x51u | (data.type == 13 ? 0x8000u : 0x2000000u);
    if (data.streaming)
        mode |= FMOD_CREATESTREAM;
    else if (data.compressed)
        mode |= 0x200u;
    else
        mode |= 0x100u;
    if (data.type == 16)
        mode |= 0x1000u;
    const core::string name = AudioDownloadStreamName(data.streamId);
    const FMOD_RESULT result = GetSoundManager()->CreateSoundInternal(name.c_str(), mode, &exinfo, m_Sound, 0, this);
    if (result != FMOD_OK)
        ErrorStringFormat("%s(%d) : Error executing %s (%s)", kAudioClipSourceFile, __LINE__,
                          "GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this)", FMOD_ErrorString(result));
}

void AudioClip::CreateUserPCMSound()
{
    StreamData& data = *m_StreamData;
    // In hex these are 0x4D2 and 0x552. They differ in one choice: 0x80 for a stream, or 0x100,
    // the bit GetMode uses for kDecompressOnLoad.
    const FMOD_MODE mode = data.userStream ? 1234u : 1362u;
    FMOD_CREATESOUNDEXINFO exinfo = {};
    exinfo.cbsize = (int)sizeof(exinfo);
    // The product cannot wrap, because InitUserPCM refuses sizes above 0xFFFFFFFE and sets
    // m_Channels to the count it checked.
    exinfo.length = (unsigned int)data.userLengthSamples * (unsigned int)m_Channels * 4u;
    exinfo.numchannels = m_Channels;
    exinfo.defaultfrequency = m_Frequency;
    exinfo.format = data.format;
    // The kit asks for no more than the script reader array holds at a time.
    exinfo.decodebuffersize = (unsigned int)(ScriptSampleBuffers::kReaderBufferLength / std::max(m_Channels, 1));
    exinfo.suggestedsoundtype = data.type;
    exinfo.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
    exinfo.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
    const FMOD_RESULT result = GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this);
    if (result != FMOD_OK)
        ErrorStringFormat("%s(%d) : Error executing %s (%s)", kAudioClipSourceFile, __LINE__,
                          "GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this)", FMOD_ErrorString(result));
}

// A request is met in full or not at all. With 1000 bytes queued and 1024 asked for, nothing is
// copied, the 1000 bytes stay and the result is false. Bytes leave from the front, in the order
// QueueAudioData added them.
bool AudioClip::GetQueuedAudioData(void** buffer, unsigned int length)
{
    if (AudioClipAudioDisabled())
        return false;
    if (!m_StreamData)
    {
        AudioClipNonLegacyError("bool AudioClip::GetQueuedAudioData(void **, unsigned int)");
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(GetAudioMutex());
    std::vector<uint8_t>& queue = m_StreamData->queue;
    if (buffer == nullptr || *buffer == nullptr || queue.size() < length)
        return false;
    std::memcpy(*buffer, queue.data(), length);
    queue.erase(queue.begin(), queue.begin() + length);
    return true;
}

void AudioClip::QueueAudioData(const void* data, unsigned int length)
{
    if (!m_StreamData || data == nullptr)
        return;
    // The lock covers the append because the kit's read callback may drain the same queue at that
    // moment, and growing the vector can move its storage.
    std::lock_guard<std::recursive_mutex> lock(GetAudioMutex());
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_StreamData->queue.insert(m_StreamData->queue.end(), bytes, bytes + length);
}

FMOD_RESULT AudioClip::moviepcmread(FMOD::Sound* sound, void* data, unsigned int datalen)
{
    SoundHandle::Instance* instance = AudioClipSoundInstanceOf(sound);
    // The clip is found and read under the audio mutex, under which its cleanup cuts it loose:
    // a clip released while its stream plays is either read whole or not found.
    std::lock_guard<std::recursive_mutex> lock(GetAudioMutex());
    AudioClip* clip = instance ? dynamic_cast<AudioClip*>(instance->m_SampleClip.Get()) : nullptr;
    if (!clip)
        return FMOD_ERR_FILE_NOTFOUND;
    if (!clip->m_StreamData)
    {
        AudioClipNonLegacyError("static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND *, void *, unsigned int)");
        return FMOD_ERR_NOTREADY;
    }
    // A short queue gives FMOD_ERR_NOTREADY with the kit's buffer untouched, and the queued bytes
    // wait for the next read.
    return clip->GetQueuedAudioData(&data, datalen) ? FMOD_OK : FMOD_ERR_NOTREADY;
}

// Lends the script a shared float array, lets its reader method fill it, then copies the result
// into the kit's buffer. Without a domain, reader method, shared buffers or script object it
// returns FMOD_OK and leaves the kit's buffer as it came.
FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD::Sound* sound, void* data, unsigned int datalen)
{
    AudioClip* clip = AudioClipFromSound(sound);
    if (!clip)
        return FMOD_ERR_FILE_EOF;
    if (!clip->m_StreamData)
    {
        AudioClipNonLegacyError("static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int)");
        return FMOD_ERR_FILE_EOF;
    }
    StreamData& stream = *clip->m_StreamData;
    ScriptSampleBuffers* buffers = GetScriptAudioBuffers();
    if (stream.domain == nullptr || stream.readerMethod == nullptr || buffers == nullptr || data == nullptr)
        return FMOD_OK;
    // The kit may call from a thread the script runtime does not know, so the thread is attached
    // before any script array or object is touched.
    if (!ScriptingThreadIsAttached())
        ScriptingThreadAttach(stream.domain);
    // The reader array is shared between clips, so the lock is held until the samples have been
    // copied out; otherwise another clip's read could overwrite them.
    Mutex::AutoLock lock(buffers->GetReaderMutex());
    const int count = (int)(datalen / 4u);
    ScriptingArrayPtr array = nullptr;
    if (buffers->AcquireReaderBuffer(count, &array) < 0 || array == nullptr)
        return FMOD_ERR_FILE_EOF;
    float* samples = kavrin::ArrayElements<float>(array);
    // The array may hold samples from an earlier read. Zeroing it gives silence wherever the
    // script writes nothing.
    std::fill(samples, samples + count, 0.0f);
    ScriptingObjectPtr instance = ScriptingWrapperFor(clip);
    if (instance == nullptr)
        return FMOD_OK;
    ScriptingInvocation invocation(instance, stream.readerMethod);
    invocation.AddArray(array);
    invocation.contextInstanceID = clip->GetInstanceID();
    invocation.logException = true;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception == nullptr)
    {
        // Whole samples only: the array holds datalen / 4 of them.
        std::memcpy(data, samples, (size_t)count * 4u);
        // Clears the bytes left over when datalen is not a multiple of 4: for 4098 bytes, count is
        // 1024, 4096 bytes are copied and the last 2 are zeroed.
        std::memset(static_cast<uint8_t*>(data) + (size_t)count * 4u, 0, datalen - (unsigned int)count * 4u);
    }
    return FMOD_OK;
}

// Passes the new position to the script as it arrives, without using the time unit. A script
// exception is logged and the seek still reports FMOD_OK, so a failing script does not stop
// playback.
FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD::Sound* sound, int, unsigned int position, FMOD_TIMEUNIT)
{
    AudioClip* clip = AudioClipFromSound(sound);
    if (!clip)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    if (!clip->m_StreamData)
    {
        AudioClipNonLegacyError("static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, FMOD_TIMEUNIT)");
        return FMOD_ERR_FILE_COULDNOTSEEK;
    }
    StreamData& stream = *clip->m_StreamData;
    if (stream.domain == nullptr || stream.setPositionMethod == nullptr)
        return FMOD_OK;
    if (!ScriptingThreadIsAttached())
        ScriptingThreadAttach(stream.domain);
    ScriptingObjectPtr instance = ScriptingWrapperFor(clip);
    if (instance == nullptr)
        return FMOD_OK;
    ScriptingInvocation invocation(instance, stream.setPositionMethod);
    invocation.AddInt((int32_t)position);
    invocation.contextInstanceID = clip->GetInstanceID();
    invocation.logException = true;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return FMOD_OK;
}

// Clears the tried flag along with the sound, so AwakeFromLoad does not mistake an earlier attempt
// for a current one.
void AudioClip::ReleasePendingSound()
{
    if (m_PendingSound)
        m_PendingSound->release();
    m_PendingSound = nullptr;
    m_PendingSoundTried = false;
}

// Opens the sound ahead of time on the loading thread and parks it in m_PendingSound. m_Sound is
// left alone here; AwakeFromLoad hands the parked sound to the manager.
void AudioClip::AwakeFromLoadThreaded()
{
    ReleasePendingSound();
    if (AudioClipAudioDisabled() || !m_PreloadAudioData || m_LoadType == kStreaming || m_Resource.m_Source.empty())
        return;
    // Set before the attempt, because a failed one also leaves m_PendingSound null and the flag is
    // what tells "failed" from "not tried".
    m_PendingSoundTried = true;
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result = CreateFMODSoundOfSlice(GetSoundKitSystem(), m_Resource.m_Source.c_str(), GetMode(), (uint32_t)m_Resource.m_Size, (uint32_t)m_Resource.m_Offset, &sound);
    if (result != FMOD_OK)
        ErrorStringFormat("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", m_Resource.m_Source.c_str(), FMOD_ErrorString(result));
    m_PendingSound = sound;
}

void AudioClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const int kDidLoadThreaded = 2;
    if ((mode & kDidLoadThreaded) && m_PendingSoundTried)
    {
        // The members are cleared before the hand-over, so a later ReleasePendingSound cannot
        // release a sound that now belongs elsewhere. If audio was disabled in the meantime, the
        // sound is released here instead.
        FMOD::Sound* sound = m_PendingSound;
        m_PendingSound = nullptr;
        m_PendingSoundTried = false;
        if (AudioClipAudioDisabled())
        {
            if (sound)
                sound->release();
            return;
        }
        // A sound that failed on the loading thread is not opened again: the clip reports the
        // failure (state 4) as a load on this thread would.
        m_Sound = GetSoundManager()->IntegrateKitSound(sound, m_Resource, GetMode(), IsStreamed() ? SoundHandle::kFlagStreamed : 0u, m_SubsoundIndex, this);
        return;
    }
    // Reached when no threaded attempt applies to this awake. A leftover pending sound is dropped,
    // and a preloading clip that is not set to stream is loaded on this thread.
    ReleasePendingSound();
    if (m_PreloadAudioData && m_LoadType != kStreaming)
        LoadSound();
}
