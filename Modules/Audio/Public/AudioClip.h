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

#include <cstdint>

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
    SoundHandle m_Sound;

private:
    WeakPtr<SampleClip>::SharedData* m_WeakData;
};

class AudioClip : public SampleClip
{
    ZOLVA_DECLARE_CLASS(AudioClip, SampleClip)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioClip(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

    void MainThreadCleanup() override;
    // On the loading thread, after the clip was read: a preloading clip that does not stream
    // opens its kit sound ahead of its post-load callback (kept as the pending sound; a failure
    // is logged and remembered).
    void AwakeFromLoadThreaded();
    // With the threaded-load bit (2) after AwakeFromLoadThreaded, the pending sound becomes the
    // clip's; otherwise a preloading clip that does not stream gets its sound now.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    bool HasPendingSound() const { return m_PendingSound != nullptr; }

private:
    void ReleasePendingSound();

    FMOD::Sound* m_PendingSound = nullptr;
    bool m_PendingSoundTried = false; // AwakeFromLoadThreaded ran since the last post-load callback
};
