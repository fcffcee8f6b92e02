/*
 * Opens sounds through the kit, shares loaded ones between callers, plays them on channels and
 * deletes them when they are no longer wanted. A request opens a sound into an instance, which
 * joins the manager's loading or loaded list; each update moves finished ones across and starts
 * the channels that waited for them. Handles reach an instance through a weak record and count on
 * it, so the last one going queues it for disposal. Disposal only queues: the delete comes in the
 * manager's update, so code still running in an instance keeps its memory.
 */
#include "Modules/Audio/Public/SoundHandle.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/SoundChannel.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace
{
    const char kSoundManagerSourceFile[] = "Modules/Audio/Public/sound/SoundManager";
    // Made on the first GetSoundManager call and cleared only after the manager's destructor has
    // finished.
    SoundManager* s_SoundManager = nullptr;
    FMOD::System* s_SoundKitForTests = nullptr;

    // Logs a failed kit call and nothing more: callers carry on, so it suits calls whose failure
    // changes no later step.
    void SoundManagerReport(FMOD_RESULT result, int line, const char* expression)
    {
        if (result != FMOD_OK)
            ErrorStringFormat("%s(%d) : Error executing %s (%s)", kSoundManagerSourceFile, line, expression, FMOD_ErrorString(result));
    }

    // Raw memory plus placement new: such an instance must end in SoundInstanceDelete, which runs
    // the destructor and returns the block under the same memory label. A plain delete would
    // bypass the memory manager.
    SoundHandle::Instance* SoundInstanceNew()
    {
        void* memory = GetMemoryManager().Allocate(sizeof(SoundHandle::Instance), 16, kMemAudio, kAllocateOptionNone, kSoundManagerSourceFile, __LINE__);
        return new (memory) SoundHandle::Instance();
    }

    void SoundInstanceDelete(SoundHandle::Instance* instance)
    {
        instance->~Instance();
        GetMemoryManager().Deallocate(instance, kMemAudio);
    }

    // Plays the sound paused on a free kit channel; logs the refusals the callers share.
    FMOD_RESULT SoundPlayPaused(FMOD::Sound* sound, FMOD::Channel** channel)
    {
        *channel = nullptr;
        FMOD::System* system = GetSoundKitSystem();
        // The third argument starts the voice paused, so settings can reach it before anything is
        // heard. With no kit system the result is an ordinary error code, and callers need no
        // separate null case.
        FMOD_RESULT result = system ? system->playSound(FMOD_CHANNEL_FREE, sound, true, channel) : FMOD_ERR_UNINITIALIZED;
        if (result == FMOD_ERR_CHANNEL_ALLOC) // every voice is taken
            WarningString("Ran out of virtual channels. Sound will not be played.");
        else if (result == FMOD_ERR_NOTREADY)
            WarningStringFormat("Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result));
        else if (result != FMOD_OK)
            ErrorStringFormat("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result));
        // The code goes back as it came: CreateChannel keeps the channel waiting on
        // FMOD_ERR_NOTREADY and gives it up on other errors.
        return result;
    }
}

template <>
const char* SoundUserDataGeneric<SoundHandle::Instance>::GetUserDataString()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
}

// A system set for tests wins over the audio manager's. Null when there is neither, which callers
// here turn into FMOD_ERR_UNINITIALIZED or skip.
FMOD::System* GetSoundKitSystem()
{
    if (s_SoundKitForTests)
        return s_SoundKitForTests;
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetFMODSystem() : nullptr;
}

void SetSoundKitSystemForTests(FMOD::System* system)
{
    s_SoundKitForTests = system;
}

// ---- SoundHandle ----

// Each handle counts on the instance while the instance lives: the last one going lets a loaded
// sound be disposed.
namespace
{
    // Two counts are kept: the record is retained by every handle, even after the instance has
    // gone, while m_HandleCount rises only when there is an instance to count on.
    void SoundHandleAttach(SoundHandle::SharedData* data)
    {
        if (!data)
            return;
        data->Retain();
        if (SoundHandle::Instance* instance = data->GetTarget())
            ++instance->m_HandleCount;
    }

    void SoundHandleDetach(SoundHandle::SharedData* data)
    {
        if (!data)
            return;
        // The target is read before Release, since this may be the last reference to the record.
        // With two handles the count goes 2 to 1 and nothing follows; from 1 to 0 the instance may
        // be queued for disposal.
        SoundHandle::Instance* instance = data->GetTarget();
        if (instance)
            --instance->m_HandleCount;
        data->Release();
        if (instance)
            instance->ReleaseIfNotReferenced();
    }
}

// A null instance, or one whose record was already dropped by Dispose, gives an empty handle.
SoundHandle::SoundHandle(Instance* instance) : m_Data(instance ? instance->m_WeakData : nullptr)
{
    SoundHandleAttach(m_Data);
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Data(other.m_Data)
{
    SoundHandleAttach(m_Data);
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // Handles on the same record have nothing to exchange, and returning here also covers
    // self-assignment.
    if (m_Data == other.m_Data)
        return *this;
    // The new record is attached and stored before the old one is detached, because the detach can
    // queue the old instance; by then this handle already refers to its new one.
    SoundHandleAttach(other.m_Data);
    SharedData* old = m_Data;
    m_Data = other.m_Data;
    SoundHandleDetach(old);
    return *this;
}

SoundHandle::~SoundHandle()
{
    SharedData* old = m_Data;
    m_Data = nullptr;
    SoundHandleDetach(old);
}

// Goes through the assignment, so the counts drop as in the destructor, but the handle stays
// usable as an empty one. Releasing an empty handle does nothing.
void SoundHandle::Release()
{
    *this = SoundHandle();
}

// The instance gets this handle by reference and may point it at another instance, as happens when
// a stream is played a second time. An empty handle, a deleted instance or a failed load gives an
// empty channel.
SoundChannel SoundHandle::CreateChannel(bool paused)
{
    SOUND_MAIN_THREAD_CHECK();
    Instance* instance = Get();
    if (!instance || instance->m_LoadState == kLoadStateFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

// kLoadStateNone also stands for an instance that has since gone, so a failed sound reads as
// failed only until it is deleted.
SoundHandle::LoadState SoundHandle::GetLoadState() const
{
    Instance* instance = Get();
    return instance ? instance->m_LoadState : kLoadStateNone;
}

// ---- SoundHandle::Instance ----

SoundHandle::Instance::Instance()
    : m_ListNode(this), m_UserData(this), m_WeakData(WeakPtr<Instance>::CreateSharedData(this, kMemAudio))
{
}

SoundHandle::Instance::~Instance()
{
    // The channels' handles going below must not queue this instance again.
    m_Disposed = true;
    // Each Stop removes the channel from the list.
    while (SoundChannelInstance* channel = m_Channels.First())
        channel->Stop();
    while (SoundChannelInstance* channel = m_PendingChannels.First())
        channel->Stop();
    // Already null if Dispose ran. Otherwise the target is cleared here, so handles that outlive
    // the instance answer null instead of pointing at freed memory.
    if (m_WeakData)
    {
        m_WeakData->SetTarget(nullptr);
        m_WeakData->Release();
        m_WeakData = nullptr;
    }
    // The kit sound sits in m_FSB until it is loaded and in m_Sound afterwards. The steps that
    // finish loading move the pointer and null the old field, so one release is enough.
    if (m_FSB)
        SoundManagerReport(m_FSB->release(), __LINE__, "m_FSB->release()");
    else if (m_Sound)
        SoundManagerReport(m_Sound->release(), __LINE__, "m_Sound->release()");
    m_ListNode.Unlink();
}

// Takes at most one step per call and leaves loaded and failed instances as they are. The
// manager's update calls it for loading sounds, and for disposed ones that must finish opening
// before they can be deleted.
void SoundHandle::Instance::UpdateLoadState()
{
    // The kit opens every sound at once and has no containers: an opening sound is ready on
    // its first look, and its sub-sound is the sound itself.
    if (m_LoadState == kLoadStateOpening)
    {
        m_Sound = m_FSB;
        m_FSB = nullptr;
        m_LoadState = kLoadStateLoaded;
    }
    else if (m_LoadState == kLoadStateSubSound)
    {
        if (m_Sound)
            SoundManagerReport(m_Sound->setUserData(&m_UserData), __LINE__, "m_Sound->setUserData(&m_UserData)");
        m_LoadState = kLoadStateLoaded;
    }
}

// Returns a channel bound to a voice, a channel that waits in both m_PendingChannels and
// m_Channels, or an empty one when the sound cannot be played. The handle parameter is in and out:
// for a stream already playing it ends up on a new instance.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    SOUND_MAIN_THREAD_CHECK();
    if (m_LoadState == kLoadStateFailed)
        return SoundChannel();
    // A queued instance lives on until the manager's update deletes it, so it can still be asked
    // to play in between.
    if (m_Disposed)
    {
        ErrorString("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    SoundManager& manager = *GetSoundManager();
    if ((m_Flags & kFlagStreamed) && !m_Channels.IsEmpty())
    {
        // A stream plays once per instance: a second play opens the slice again.
        SoundHandle fresh = manager.GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_Flags, m_SampleClip.Get(), true);
        Instance* other = fresh.Get();
        if (!other)
            return SoundChannel();
        if (other->m_LoadState == kLoadStateFailed)
        {
            // The failed instance is queued right away; when the local handle then goes, its own
            // attempt to queue it finds m_Disposed set and does nothing.
            manager.DisposeSound(other);
            return SoundChannel();
        }
        // The caller follows the new instance from here on. This one loses a count, but the
        // channels already playing it hold handles of their own.
        handle = fresh;
        // The recursion goes one level deep: a fresh instance has no channels yet, so it does not
        // enter the stream branch again.
        if (other->m_LoadState == kLoadStateLoaded)
            return other->CreateChannel(handle, paused);
        // Still opening: the channel collects its settings while unbound, and StartPendingChannels
        // binds it once the sound has loaded.
        SoundChannel channel = SoundChannel::Create(fresh, paused);
        other->m_PendingChannels.PushBack(channel->m_PendingNode);
        other->m_Channels.PushBack(channel->m_SoundNode);
        return channel;
    }
    if (m_LoadState == kLoadStateLoaded)
    {
        SoundChannel channel = SoundChannel::Create(handle, paused);
        FMOD::Channel* fmodChannel = nullptr;
        FMOD_RESULT result = SoundPlayPaused(m_Sound, &fmodChannel);
        if (result == FMOD_OK && fmodChannel)
        {
            channel->SetFMODChannel(fmodChannel);
            m_Channels.PushBack(channel->m_SoundNode);
            return channel;
        }
        if (result == FMOD_ERR_NOTREADY)
        {
            m_PendingChannels.PushBack(channel->m_PendingNode);
            m_Channels.PushBack(channel->m_SoundNode);
            return channel;
        }
        // An unbound channel is deleted at once by Stop, so the channel handle must not be used
        // after this; the caller gets an empty one.
        channel->Stop();
        return SoundChannel();
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    m_PendingChannels.PushBack(channel->m_PendingNode);
    m_Channels.PushBack(channel->m_SoundNode);
    return channel;
}

// Ends the sound even while others hold handles. Those answer null from here on, although the
// memory stays until the manager's update deletes it.
void SoundHandle::Instance::Dispose()
{
    // Holds the count above zero while the channels stop, so the last channel's handle going does
    // not queue the instance halfway. By the time this handle goes, the record has no target and
    // its detach touches no instance.
    SoundHandle self(this);
    while (SoundChannelInstance* channel = m_Channels.First())
        channel->Stop();
    if (m_WeakData)
    {
        m_WeakData->SetTarget(nullptr);
        m_WeakData->Release();
        m_WeakData = nullptr;
    }
    GetSoundManager()->DisposeSound(this);
}

// Queues only when no handle is left and loading has ended, well or badly. A null record means
// Dispose has taken over. The manager is looked up without creating it, so a late release does not
// bring a new one to life.
void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    if (m_WeakData && m_HandleCount == 0 && (m_LoadState == kLoadStateLoaded || m_LoadState == kLoadStateFailed))
        if (SoundManager* manager = GetSoundManagerIfExists())
            manager->DisposeSound(this);
}

// ---- creation ----

SoundHandle::Instance* NewSoundInstance(SampleClip* clip, FMOD_MODE mode)
{
    // The instance is on no list and has no kit sound yet. Until it is integrated the caller owns
    // it and can drop it with DeleteSoundInstance.
    SoundHandle::Instance* instance = SoundInstanceNew();
    instance->m_Mode = mode;
    if (clip)
        instance->m_SampleClip = WeakPtr<SampleClip>(clip->GetWeakData());
    return instance;
}

void DeleteSoundInstance(SoundHandle::Instance* instance)
{
    if (instance)
        SoundInstanceDelete(instance);
}

// On success the caller gets an instance holding the sound in m_FSB and on no list; on failure
// `out` is null and the instance is already deleted. A null exinfo means one is built here from
// length and offset; a caller's own is used instead of them.
FMOD_RESULT CreateFMODSoundInstance(SoundHandle::Instance*& out, const char* path, FMOD_MODE mode, SampleClip* clip, uint32_t length, uint32_t offset, FMOD_CREATESOUNDEXINFO* exinfo)
{
    out = nullptr;
    FMOD_CREATESOUNDEXINFO own = {};
    const bool useOwn = exinfo == nullptr;
    if (useOwn)
    {
        own.cbsize = (int)sizeof(own);
        own.length = length;
        own.fileoffset = offset;
        if (!(mode & FMOD_NONBLOCKING))
            own.suggestedsoundtype = 8;
        exinfo = &own;
    }
    SoundHandle::Instance* instance = SoundInstanceNew();
    // Provisional: IntegrateFMODSound overwrites it with the state it settles on.
    instance->m_LoadState = (mode & FMOD_NONBLOCKING) ? SoundHandle::kLoadStateOpening : SoundHandle::kLoadStateSubSound;
    instance->m_Mode = mode;
    if (clip)
        instance->m_SampleClip = WeakPtr<SampleClip>(clip->GetWeakData());
    // The kit gets the user data as part of the open. This writes into the caller's exinfo too
    // when one was passed.
    exinfo->userdata = &instance->m_UserData;
    FMOD::System* system = GetSoundKitSystem();
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = system ? system->createSound(path, mode, exinfo, &sound) : FMOD_ERR_UNINITIALIZED;
    if (result == FMOD_ERR_FORMAT && system)
    {
        // One more try after a format refusal: a blocking open first suggested type 8 and now
        // suggests 0. A caller's exinfo is tried again unchanged.
        if (useOwn)
            own.suggestedsoundtype = 0;
        result = system->createSound(path, mode, exinfo, &sound);
    }
    if (result != FMOD_OK)
    {
        ErrorStringFormat("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", path ? path : "", FMOD_ErrorString(result));
        SoundInstanceDelete(instance);
        return result;
    }
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    out = instance;
    return FMOD_OK;
}

// ---- SoundManager ----

SoundManager::SoundManager()
{
    GlobalCallbacks::Get().exitPlayMode.Register(&SoundManager::OnExitPlayModeStatic);
    GlobalCallbacks::Get().beforeDomainUnload.Register(&SoundManager::OnBeforeDomainUnloadStatic);
}

SoundManager::~SoundManager()
{
    // The callbacks go first, then the channels, then the queued sounds get their chance to finish
    // opening. What is left on the lists is deleted whatever its state; each destructor unlinks
    // its node, which is what ends the loops.
    GlobalCallbacks::Get().exitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&SoundManager::OnBeforeDomainUnloadStatic);
    StopAllChannels();
    FlushDisposedSounds();
    AudioListNode<SoundHandle::Instance>* lists[] = {&m_LoadingSounds, &m_LoadedSounds, &m_DisposedSounds};
    for (AudioListNode<SoundHandle::Instance>* list : lists)
        while (SoundHandle::Instance* instance = list->First())
            SoundInstanceDelete(instance);
    // Clips stay; they only leave the list.
    while (m_ModifiedClips.IsLinked())
        m_ModifiedClips.next->Unlink();
}

// Shares a loaded, unstreamed sound with the same resource, sub-sound and mode, unless forceNew is
// set. Sounds still loading are not searched, so two requests made before the first has loaded
// open two instances.
SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags, SampleClip* clip, bool forceNew)
{
    SOUND_MAIN_THREAD_CHECK();
    if (!forceNew)
    {
        for (AudioListNode<SoundHandle::Instance>* node = m_LoadedSounds.next; node != &m_LoadedSounds; node = node->next)
        {
            SoundHandle::Instance* instance = node->owner;
            if (instance->m_Resource == resource && instance->m_SubSoundIndex == subSoundIndex && instance->m_Mode == mode &&
                !(instance->m_Flags & SoundHandle::kFlagStreamed))
                return SoundHandle(instance);
        }
    }
    SoundHandle::Instance* instance = nullptr;
    // A failed open still yields an instance, in the failed state, so the caller can read the
    // failure from GetLoadState instead of getting an empty handle.
    if (CreateFMODSoundInstance(instance, resource.m_Source.c_str(), mode, clip, (uint32_t)resource.m_Size, (uint32_t)resource.m_Offset, nullptr) != FMOD_OK)
        return IntegrateKitSound(nullptr, resource, mode, flags, subSoundIndex, clip);
    return IntegrateFMODSound(instance, resource, flags, subSoundIndex, SoundHandle::kLoadStateOpening);
}

// Wraps a sound that is already open, and the instance then owns it and releases it in its
// destructor. A null sound records a failed load.
SoundHandle SoundManager::IntegrateKitSound(FMOD::Sound* sound, const StreamedResource& resource, FMOD_MODE mode, uint32_t flags, int subSoundIndex, SampleClip* clip)
{
    SOUND_MAIN_THREAD_CHECK();
    SoundHandle::Instance* instance = SoundInstanceNew();
    instance->m_Mode = mode;
    if (clip)
        instance->m_SampleClip = WeakPtr<SampleClip>(clip->GetWeakData());
    if (!sound)
        return IntegrateFMODSound(instance, resource, flags, subSoundIndex, SoundHandle::kLoadStateFailed);
    instance->m_FSB = sound;
    SoundManagerReport(sound->setUserData(&instance->m_UserData), __LINE__, "sound->setUserData(&instance->m_UserData)");
    return IntegrateFMODSound(instance, resource, flags, subSoundIndex, SoundHandle::kLoadStateOpening);
}

// The same open and retry as CreateFMODSoundInstance, but it touches no instance or list and logs
// nothing. The caller owns the sound, for instance to pass it to IntegrateKitSound.
FMOD_RESULT CreateFMODSoundOfSlice(FMOD::System* system, const char* path, FMOD_MODE mode, uint32_t length, uint32_t offset, FMOD::Sound** out)
{
    *out = nullptr;
    FMOD_CREATESOUNDEXINFO exinfo = {};
    exinfo.cbsize = (int)sizeof(exinfo);
    exinfo.length = length;
    exinfo.fileoffset = offset;
    if (!(mode & FMOD_NONBLOCKING))
        exinfo.suggestedsoundtype = 8;
    FMOD_RESULT result = system ? system->createSound(path, mode, &exinfo, out) : FMOD_ERR_UNINITIALIZED;
    if (result == FMOD_ERR_FORMAT && system)
    {
        exinfo.suggestedsoundtype = 0;
        result = system->createSound(path, mode, &exinfo, out);
    }
    if (result != FMOD_OK)
        *out = nullptr;
    return result;
}

// Each way of making a sound ends here: it settles the state, fills in the identity that GetHandle
// compares, puts the instance on a list and returns a handle.
SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags, int subSoundIndex, SoundHandle::LoadState state)
{
    SOUND_MAIN_THREAD_CHECK();
    if (!instance)
        return SoundHandle();
    if (state == SoundHandle::kLoadStateOpening && !(instance->m_Mode & FMOD_NONBLOCKING))
    {
        // Opened blocking: the kit's sounds have no sub-sounds, so the sound is the one opened.
        instance->m_Sound = instance->m_FSB;
        instance->m_FSB = nullptr;
        state = SoundHandle::kLoadStateLoaded;
    }
    instance->m_Flags = flags;
    instance->m_SubSoundIndex = subSoundIndex;
    instance->m_LoadState = state;
    instance->m_Resource = resource;
    if (instance->m_Sound)
        SoundManagerReport(instance->m_Sound->setUserData(&instance->m_UserData), __LINE__, "instance->m_Sound->setUserData(&instance->m_UserData)");
    // Failed instances join the loading list too, where the next update finds and disposes of
    // them. Until then their handles report the failure.
    if (state == SoundHandle::kLoadStateLoaded)
        m_LoadedSounds.PushBack(instance->m_ListNode);
    else
        m_LoadingSounds.PushBack(instance->m_ListNode);
    // AAC clips (compression format 7) carry 2112 frames of encoder priming before the clip.
    FMOD::Sound* target = instance->m_FSB ? instance->m_FSB : instance->m_Sound;
    SampleClip* clip = instance->m_SampleClip.Get();
    if (target && clip && clip->GetCompressionFormat() == 7)
    {
        // The loop is shifted past the priming frames: a clip of 2 seconds at 44100 Hz ends at
        // 88200 + 2112 = 90312.
        const unsigned int loopEnd = (unsigned int)(clip->m_Length * (float)clip->m_Frequency + 2112.0f);
        SoundManagerReport(target->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, loopEnd, FMOD_TIMEUNIT_PCM), __LINE__,
                           "sound->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, loopEnd, FMOD_TIMEUNIT_PCM)");
    }
    return SoundHandle(instance);
}

// Disposes of the clip's sounds and waits for them to be deleted, so it can block for as long as
// FlushDisposedSounds does.
void SoundManager::UnloadClip(SampleClip* clip)
{
    SOUND_MAIN_THREAD_CHECK();
    if (!clip)
        return;
    AudioListNode<SoundHandle::Instance>* lists[] = {&m_LoadingSounds, &m_LoadedSounds};
    for (AudioListNode<SoundHandle::Instance>* list : lists)
    {
        for (AudioListNode<SoundHandle::Instance>* node = list->next; node != list;)
        {
            // Read before Dispose, which moves the node to the disposed list; following it
            // afterwards would continue the walk there.
            AudioListNode<SoundHandle::Instance>* next = node->next;
            SoundHandle::Instance* instance = node->owner;
            SampleClip* owner = instance->m_SampleClip.Get();
            // A sound whose clip object has gone is matched by resource instead, while one that
            // belongs to another living clip is left alone even if the resource is the same.
            if (owner == clip || (!owner && instance->m_Resource == clip->GetResource()))
                instance->Dispose();
            node = next;
        }
    }
    FlushDisposedSounds();
    clip->m_ModifiedNode.Unlink();
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    SOUND_MAIN_THREAD_CHECK();
    if (clip)
        m_ModifiedClips.PushBack(clip->m_ModifiedNode);
}

void SoundManager::OnExitPlayModeStatic()
{
    SoundManager* manager = GetSoundManagerIfExists();
    if (!manager)
        return;
    // The list is emptied on the way: each clip is unlinked before it is told to reload or unload,
    // and has to be registered again to be visited next time.
    for (AudioListNode<SampleClip>* node = manager->m_ModifiedClips.next; node != &manager->m_ModifiedClips;)
    {
        AudioListNode<SampleClip>* next = node->next;
        SampleClip* clip = node->owner;
        node->Unlink();
        if (clip->m_PreloadAudioData)
            clip->LoadSound();
        else
            clip->UnloadAudioData();
        node = next;
    }
}

void SoundManager::OnBeforeDomainUnloadStatic()
{
    SoundManager* manager = GetSoundManagerIfExists();
    if (!manager)
        return;
    // A hook may destroy its clip, and with it every sound of the clip: the clips are gathered by
    // instance id first and each is looked up again before it is told.
    std::vector<int> clips;
    // Several loaded sounds can share a clip, so an id is added only once: three sounds of one
    // clip lead to a single BeforeDomainUnload call.
    for (AudioListNode<SoundHandle::Instance>* node = manager->m_LoadedSounds.next; node != &manager->m_LoadedSounds; node = node->next)
        if (SampleClip* clip = node->owner->m_SampleClip.Get())
            if (std::find(clips.begin(), clips.end(), clip->GetInstanceID()) == clips.end())
                clips.push_back(clip->GetInstanceID());
    for (int id : clips)
        if (SampleClip* clip = dynamic_cast<SampleClip*>(Object::IDToPointer(id)))
            clip->BeforeDomainUnload();
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags)
{
    SOUND_MAIN_THREAD_CHECK();
    FMOD::Sound* sound = instance ? (instance->m_FSB ? instance->m_FSB : instance->m_Sound) : nullptr;
    if (!sound)
        return SoundHandle();
    // The sound may already belong to a loaded instance, perhaps the one passed in; a handle on
    // that one is returned and nothing is integrated twice.
    for (AudioListNode<SoundHandle::Instance>* node = m_LoadedSounds.next; node != &m_LoadedSounds; node = node->next)
        if (node->owner->m_LoadState == SoundHandle::kLoadStateLoaded && node->owner->m_Sound == sound)
            return SoundHandle(node->owner);
    // Puts the sound back where a fresh open leaves it, so integration takes its usual path. The
    // -1 stands in for a sub-sound index.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoadStateOpening);
}

FMOD_RESULT SoundManager::CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& out, uint32_t flags, SampleClip* clip)
{
    SOUND_MAIN_THREAD_CHECK();
    SoundHandle::Instance* instance = nullptr;
    FMOD_RESULT result = CreateFMODSoundInstance(instance, name, mode, clip, 0, 0, exinfo);
    if (result != FMOD_OK)
    {
        out = SoundHandle();
        return result;
    }
    // Taken as loaded at once, whatever the mode, so the instance goes straight to the loaded list
    // and can play without waiting for an update.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    out = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoadStateLoaded);
    return FMOD_OK;
}

void SoundManager::UpdateChannels()
{
    for (AudioListNode<SoundChannelInstance>* node = m_AllChannels.next; node != &m_AllChannels;)
    {
        AudioListNode<SoundChannelInstance>* next = node->next;
        node->owner->Update();
        node = next;
    }
}

void SoundManager::StartPendingChannels(SoundHandle::Instance& instance)
{
    for (AudioListNode<SoundChannelInstance>* node = instance.m_PendingChannels.next; node != &instance.m_PendingChannels;)
    {
        AudioListNode<SoundChannelInstance>* next = node->next;
        SoundChannelInstance* channel = node->owner;
        FMOD::Channel* fmodChannel = nullptr;
        if (SoundPlayPaused(instance.m_Sound, &fmodChannel) == FMOD_OK && fmodChannel)
        {
            // The order matters: the voice was started paused, so the waiting settings and the
            // volume are in place before the pause state is pushed and it may be heard.
            channel->SetFMODChannel(fmodChannel);
            channel->ApplyBufferedParameters();
            channel->UpdateVolume();
            channel->UpdatePauseState();
            // Leaves only the waiting list; the channel stays in m_Channels, through which the
            // instance stops it later.
            channel->m_PendingNode.Unlink();
        }
        node = next;
    }
}

// Loading sounds are handled before disposed ones, so a sound found failed here is queued and
// deleted within the same call.
void SoundManager::Update()
{
    SOUND_MAIN_THREAD_CHECK();
    UpdateChannels();
    for (AudioListNode<SoundHandle::Instance>* node = m_LoadingSounds.next; node != &m_LoadingSounds;)
    {
        AudioListNode<SoundHandle::Instance>* next = node->next;
        SoundHandle::Instance* instance = node->owner;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandle::kLoadStateLoaded)
        {
            StartPendingChannels(*instance);
            m_LoadedSounds.PushBack(instance->m_ListNode);
        }
        else if (instance->m_LoadState == SoundHandle::kLoadStateFailed)
            DisposeSound(instance);
        node = next;
    }
    for (AudioListNode<SoundHandle::Instance>* node = m_DisposedSounds.next; node != &m_DisposedSounds;)
    {
        AudioListNode<SoundHandle::Instance>* next = node->next;
        SoundHandle::Instance* instance = node->owner;
        // A queued sound still opening is advanced now and deleted by the next update, so it takes
        // two calls to go.
        if (instance->m_LoadState == SoundHandle::kLoadStateLoaded || instance->m_LoadState == SoundHandle::kLoadStateFailed)
            SoundInstanceDelete(instance);
        else
            instance->UpdateLoadState();
        node = next;
    }
}

// Only moves the instance to the queue, which lets an instance's own methods call it. The flag
// makes repeated calls harmless and keeps the instance from being queued again during its
// destructor.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    if (!instance || instance->m_Disposed)
        return;
    m_DisposedSounds.PushBack(instance->m_ListNode);
    instance->m_Disposed = true;
}

void SoundManager::FlushDisposedSounds()
{
    // Returns as soon as the queue is empty. The first pass does not sleep, so the longest wait is
    // 499 sleeps of 10 ms, about 5 seconds, after which sounds may still be queued. Each pass is a
    // full Update, so other sounds load and start meanwhile.
    for (int pass = 0; pass < 500 && !m_DisposedSounds.IsEmpty(); ++pass)
    {
        if (pass > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Update();
        if (FMOD::System* system = GetSoundKitSystem())
            system->update();
    }
}

void SoundManager::StopAllChannels()
{
    // Relies on Stop taking the channel off the list, since the loop asks for the first one each
    // time.
    while (SoundChannelInstance* channel = m_AllChannels.First())
        channel->Stop();
}

// Creates the manager on first use, so even a lookup can register its callbacks. Release paths and
// the callbacks use GetSoundManagerIfExists instead.
SoundManager* GetSoundManager()
{
    SOUND_MAIN_THREAD_CHECK();
    if (!s_SoundManager)
        s_SoundManager = ZOLVA_NEW(SoundManager, kMemAudio)();
    return s_SoundManager;
}

SoundManager* GetSoundManagerIfExists()
{
    return s_SoundManager;
}

void DestroySoundManager()
{
    if (!s_SoundManager)
        return;
    // Instances released on the way look the manager up again: it stays reachable until done.
    SoundManager* manager = s_SoundManager;
    // Destructor and deallocation are separate steps so that the pointer can be cleared between
    // them, after the last lookup and before the memory goes.
    manager->~SoundManager();
    s_SoundManager = nullptr;
    GetMemoryManager().Deallocate(manager, kMemAudio);
}
