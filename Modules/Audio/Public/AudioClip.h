#pragma once

// Audio clips: SampleClip owns the clip's sound handle; AudioClip is the asset, a slice of a
// resource file (only its location is serialized). The sound comes from the sound manager, shared
// between clips of the same slice, on the post-load callback for preloading clips and on the
// first load or play otherwise. Every entry point does nothing while audio is disabled. Main
// thread.

#include "Modules/Audio/Public/SoundChannel.h"
#include "Modules/Audio/Public/SoundHandle.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/File/StreamedResource.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>
#include <mutex>
#include <vector>

class AudioDownloadStream;

// The process-wide audio mutex: it guards every clip's queue of pending sample bytes between the
// producer (a movie decoder, a download) and the kit's stream thread.
std::recursive_mutex& GetAudioMutex();

class SampleClip : public NamedObject
{
    ZOLVA_DECLARE_CLASS(SampleClip, NamedObject)
public:
    enum LoadType : int
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    SampleClip(MemLabelId label, ObjectCreationMode mode);
    ~SampleClip() override;

    void MainThreadCleanup() override;

    // The kit creation mode of a resource clip and whether its sound is streamed.
    FMOD_MODE GetMode() const;
    bool IsStreamed() const;
    void LoadSound();
    bool LoadAudioData();
    bool UnloadAudioData();
    // The sound's load state; 0 with audio disabled or no sound.
    int GetLoadState() const;
    // A channel of the clip's sound (loading it first), starting at DSP clock startTime when
    // that is not 0; empty while audio is disabled.
    SoundChannel CreateChannel(bool paused, uint64_t startTime = 0);
    void ReleaseSoundIfOwn(const SoundHandle& handle);
    // Before the scripting domain goes away (the sound manager calls it for clips with a loaded
    // sound): nothing for a clip of its own samples.
    virtual void BeforeDomainUnload() {}

    int GetCompressionFormat() const { return m_CompressionFormat; }
    const StreamedResource& GetResource() const { return m_Resource; }
    const SoundHandle& GetSoundHandle() const { return m_Sound; }
    // The record sounds find their clip through (its target is null once the clip is cleaned up).
    WeakPtr<SampleClip>::SharedData* GetWeakData() const { return m_WeakData; }

    int m_Frequency = 0;
    int m_Channels = 0;
    int m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    bool m_Ambisonic = false;
    float m_Length = 0.0f;
    int m_LoadType = 0;
    int m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int m_CompressionFormat = 0;
    AudioListNode<SampleClip> m_ModifiedNode{this}; // in the sound manager's modified clips

protected:
    // Cuts the record loose from the clip under the audio mutex: a kit callback on the mixer
    // thread that looks the clip up under the same mutex either finishes with the clip first or
    // finds none.
    void DetachWeakTarget();

    SoundHandle m_Sound;

private:
    WeakPtr<SampleClip>::SharedData* m_WeakData;
};

class AudioClip : public SampleClip
{
    ZOLVA_DECLARE_CLASS(AudioClip, SampleClip)
    DECLARE_OBJECT_SERIALIZE()
public:
    // What a clip that is not a plain resource slice carries: a download, a movie's audio or
    // samples a script produces. Resource clips have none ("non-legacy" clips).
    struct StreamData
    {
        int type = 0;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        std::vector<uint8_t> queue; // pending sample bytes, oldest first (under GetAudioMutex)
        bool userPCM = false;
        int userLengthSamples = 0;
        bool userStream = true;
        AudioDownloadStream* stream = nullptr;
        uint32_t streamId = 0; // the stream's number in the download registry
        bool streamSourced = false;
        void* movie = nullptr;
        int creationState = 3; // 0 once the sound exists
        ScriptingDomainPtr domain = nullptr;
        ScriptingMethodPtr readerMethod = nullptr;
        ScriptingMethodPtr setPositionMethod = nullptr;
        bool streaming = false;
        bool compressed = false;
    };

    AudioClip(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    ~AudioClip() override;

    void MainThreadCleanup() override;
    // A clip whose samples a script produces lets go of its sound and destroys itself: its
    // reader and set-position methods go with the domain.
    void BeforeDomainUnload() override;
    // On the loading thread, after the clip was read: a preloading clip that does not stream
    // opens its kit sound ahead of its post-load callback (kept as the pending sound; a failure
    // is logged and remembered).
    void AwakeFromLoadThreaded();
    // With the threaded-load bit (2) after AwakeFromLoadThreaded, the pending sound becomes the
    // clip's; otherwise a preloading clip that does not stream gets its sound now.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    bool HasPendingSound() const { return m_PendingSound != nullptr; }

    StreamData* GetStreamData() const { return m_StreamData; }
    StreamData& CreateStreamData();
    // Over a download: the audio type from the URL when type is 0, refused for unknown types and
    // for streamed tracker files; the sound is made as soon as it can be.
    bool InitStream(AudioDownloadStream* stream, const char* url, bool streaming, bool compressed, int type);
    // A clip whose samples a script's reader produces (its reader and set-position methods are
    // the script AudioClip's; the domain is the root domain): float samples, lengthSamples per
    // channel, streamed or made once as a whole.
    bool InitUserPCM(int lengthSamples, int channels, int frequency, bool stream);
    // Over a movie's audio track: 16-bit mono samples at 22050 Hz that the movie's decoder queues
    // (QueueAudioData) and the clip's endless kit stream plays as they come; the sound is made at
    // once. False when it could not be made (the kit's refusal is logged).
    bool InitMovie(void* movie);
    // Makes the clip's sound for its kind (the previous one is released first).
    void CreateSound();
    // Copies `length` bytes from the front of the queue when at least that many are queued.
    bool GetQueuedAudioData(void** buffer, unsigned int length);
    // Appends bytes to the queue (a movie decoder's samples).
    void QueueAudioData(const void* data, unsigned int length);
    void* GetMovie() const;

    // The kit's callbacks; each finds its clip through the sound's user data.
    static FMOD_RESULT moviepcmread(FMOD::Sound* sound, void* data, unsigned int datalen);
    static FMOD_RESULT ScriptPCMReadCallback(FMOD::Sound* sound, void* data, unsigned int datalen);
    static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD::Sound* sound, int subsound, unsigned int position, FMOD_TIMEUNIT postype);

private:
    void ReleasePendingSound();
    void CreateUserPCMSound();
    void CreateDownloadSound();

    StreamData* m_StreamData = nullptr;

    FMOD::Sound* m_PendingSound = nullptr;
    bool m_PendingSoundTried = false; // AwakeFromLoadThreaded ran since the last post-load callback
};
