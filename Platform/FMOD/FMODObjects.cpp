/*
 * Implements the channel, channel group, DSP, connection and sound handles of the FMOD API over
 * the kit's own records, plus a writer for float WAV files. A Channel pointer is looked up in the
 * registered systems for the voice it stands for, while the other handles reach their state
 * through m_Impl. The work on voices, groups, units and sounds runs under the owning system's
 * recursive mutex, so one method can call another while holding it. Sound creation turns file,
 * memory or callback data into float samples, except that some Ogg Vorbis data stays compressed
 * until FinishDecode. Groups are also nodes of the DSP graph: a group's head unit feeds its
 * parent's unit, so moving a group or adding a unit rewires connections. A system must be
 * registered before its channels resolve outside a batch, and each batch must end on the thread
 * that began it.
 */
#include "Platform/FMOD/FMODInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

using namespace FMOD;

namespace
{
    // The one system that owns channel handles: handles carry no system, so the kit keeps the
    // live systems and asks each (there is one in practice).
    std::mutex g_KitSystemsLock;
    // Guarded by g_KitSystemsLock. The pointers are not owned here: RegisterSystem adds them and
    // UnregisterSystem takes them out.
    std::vector<System::Impl*> g_KitSystems;
    // The system this thread holds in a channel batch, and how deep.
    thread_local System::Impl* t_KitBatchSystem = nullptr;
    // Counts the nested begins on this thread. Each level holds one lock of the system's recursive
    // mutex, so the same number of unlocks is needed to let go of it.
    thread_local int t_KitBatchDepth = 0;

    // The result of a channel lookup together with the lock that keeps it valid. The voice pointer
    // may be used while this object lives; once it is destroyed, another thread may change or end
    // the voice.
    struct KitChannelRef
    {
        System::Impl* system = nullptr;
        fmodkit::Voice* voice = nullptr;
        int index = -1;
        // Stays empty when the voice was found through the thread's batch, since the batch already
        // holds the lock and releases it itself.
        std::unique_lock<std::recursive_mutex> guard;
    };

    // Tries the thread's batch system first, then asks the registered systems one after another,
    // up to eight. On success the system's lock goes out with `ref`; on failure no new lock is
    // left held. A batch system that does not know the handle is simply asked again in the general
    // search, which its recursive mutex allows.
    bool KitFindChannel(const Channel* channel, KitChannelRef& ref)
    {
        // In a batch the thread already holds the system's lock.
        if (System::Impl* batched = t_KitBatchSystem)
            if (fmodkit::Voice* v = batched->Resolve(channel, &ref.index))
            {
                ref.system = batched;
                ref.voice = v;
                return true;
            }
        // The list lock is not held while a system is locked: an end callback, which runs with
        // its system locked, may call channels again.
        System::Impl* systems[8];
        size_t count = 0;
        {
            // The inner scope drops the list lock as soon as the pointers are copied, before the
            // first system is locked below.
            std::lock_guard<std::mutex> list(g_KitSystemsLock);
            for (System::Impl* s : g_KitSystems)
                if (count < 8)
                    systems[count++] = s;
        }
        for (size_t k = 0; k < count; ++k)
        {
            System::Impl* s = systems[k];
            // Resolve has to run under the system's lock, as the voice it returns could otherwise
            // change before the caller uses it. A miss releases this lock at the end of the pass,
            // so two systems are not held together here.
            std::unique_lock<std::recursive_mutex> guard(s->lock);
            if (fmodkit::Voice* v = s->Resolve(channel, &ref.index))
            {
                ref.system = s;
                ref.voice = v;
                // Moving the guard stretches the lock from this loop to the lifetime of the
                // caller's `ref`, which covers the rest of the Channel method.
                ref.guard = std::move(guard);
                return true;
            }
        }
        return false;
    }

    // Read without a lock on each observed setter. The pointer is published after its context, see
    // SetChannelCallObserver.
    std::atomic<ChannelCallObserver> g_KitChannelObserver{nullptr};
    std::atomic<void*> g_KitChannelObserverContext{nullptr};

    // The observer's answer for one setter; the text is only built while an observer is set.
    template <typename... Args>
    FMOD_RESULT KitObserveChannelCall(Channel* channel, const char* format, Args... args)
    {
        ChannelCallObserver observer = g_KitChannelObserver.load(std::memory_order_acquire);
        if (!observer)
            return FMOD_OK;
        // snprintf cuts longer texts to 159 characters and a terminator, so an observer may see a
        // shortened call but the buffer cannot overflow.
        char text[160];
        // A call without arguments passes its text through "%s", so a percent sign in it would be
        // printed rather than read as a conversion.
        if constexpr (sizeof...(Args) == 0)
            std::snprintf(text, sizeof(text), "%s", format);
        else
            std::snprintf(text, sizeof(text), format, args...);
        return observer(channel, text, g_KitChannelObserverContext.load(std::memory_order_acquire));
    }

    // Caps what a sound may hold: larger claims fail before anything is allocated.
    constexpr uint64_t kKitMaxSoundBytes = 1ull << 30;
}

namespace fmodkit
{
    void RegisterSystem(System::Impl* s)
    {
        std::lock_guard<std::mutex> list(g_KitSystemsLock);
        g_KitSystems.push_back(s);
    }

    // Only raises a flag on the systems that are initialised at this moment; acting on it is left
    // to whoever reads deviceListChanged. A system initialised later does not get the flag from
    // this call.
    void MarkDeviceListChanged()
    {
        std::lock_guard<std::mutex> list(g_KitSystemsLock);
        for (System::Impl* s : g_KitSystems)
        {
            std::lock_guard<std::recursive_mutex> guard(s->lock);
            if (s->initialised)
                s->deviceListChanged = true;
        }
    }

    // Removes the system from the channel lookup. A pointer that is not in the list changes
    // nothing.
    void UnregisterSystem(System::Impl* s)
    {
        std::lock_guard<std::mutex> list(g_KitSystemsLock);
        g_KitSystems.erase(std::remove(g_KitSystems.begin(), g_KitSystems.end(), s), g_KitSystems.end());
    }
}

// Closes whatever batch the calling thread still has open on this system, giving back one lock per
// nesting level: a depth of 3 means three unlocks. The batch state is thread-local, so batches of
// other threads are not touched, and a batch on a different system is left as it is.
void fmodkit::EndChannelBatchOf(System::Impl* s)
{
    if (t_KitBatchSystem != s)
        return;
    for (; t_KitBatchDepth > 0; --t_KitBatchDepth)
        s->lock.unlock();
    t_KitBatchSystem = nullptr;
}

// Opens a batch in which channel calls of this thread skip the search and the locking, because the
// thread keeps the system's lock until the matching end. Batches nest on one system; other threads
// that need this system wait for the outermost end.
FMOD_RESULT System::beginChannelBatch()
{
    // A thread can batch one system at a time, since t_KitBatchSystem has room for one. Refusing
    // before the lock is taken leaves nothing to undo.
    if (t_KitBatchSystem != nullptr && t_KitBatchSystem != m_Impl)
        return FMOD_ERR_INVALID_PARAM;
    // The lock comes before the batch is marked open: KitFindChannel takes a set t_KitBatchSystem
    // as proof that the lock is held.
    m_Impl->lock.lock();
    t_KitBatchSystem = m_Impl;
    ++t_KitBatchDepth;
    return FMOD_OK;
}

FMOD_RESULT System::endChannelBatch()
{
    // Catches an end without a begin, an end on another thread and an end on the wrong system.
    // Unlocking a mutex the thread does not own would be undefined behaviour.
    if (t_KitBatchSystem != m_Impl || t_KitBatchDepth <= 0)
        return FMOD_ERR_INVALID_PARAM;
    // Only the outermost end clears the system, so after an inner end the remaining levels go on
    // resolving through the batch. After the last one, channel calls lock for themselves again.
    if (--t_KitBatchDepth == 0)
        t_KitBatchSystem = nullptr;
    m_Impl->lock.unlock();
    return FMOD_OK;
}

void FMOD::SetChannelCallObserver(ChannelCallObserver observer, void* context)
{
    // The context is stored before the observer. A setter that loads the new observer with acquire
    // order therefore also sees this context or a later one, not the one from before. A null
    // observer turns the reports off.
    g_KitChannelObserverContext.store(context, std::memory_order_release);
    g_KitChannelObserver.store(observer, std::memory_order_release);
}

// Returns from the calling method when the observer answers with anything but FMOD_OK, so an
// observer can veto a setter. It stands before the argument checks and the handle lookup, which
// means the observer also hears of calls that fail later, with a stale handle or a NaN for
// instance, and that a veto leaves the voice unchanged.
#define CHANNEL_OBSERVE(...)                                                   \
    if (FMOD_RESULT observed = KitObserveChannelCall(this, __VA_ARGS__))        \
        return observed

// Declares `ref` and `v` in the calling scope, so it is usable once per scope and must stand as a
// statement of its own, not as the body of an `if`. The lock sits in `ref` and lasts until the
// method returns. A handle that no system resolves ends the method with FMOD_ERR_INVALID_HANDLE.
#define CHANNEL_REF                          \
    KitChannelRef ref;                       \
    if (!KitFindChannel(this, ref))          \
        return FMOD_ERR_INVALID_HANDLE;      \
    fmodkit::Voice& v = *ref.voice

// ---- Channel ----

FMOD_RESULT Channel::stop()
{
    CHANNEL_OBSERVE("stop()");
    CHANNEL_REF;
    (void)v;
    // Ends the voice through the system rather than by flag, as the system also keeps the group
    // lists that the voice is linked into.
    ref.system->FinishVoice(ref.index, true);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    CHANNEL_OBSERVE("setPaused(%d)", (int)paused);
    CHANNEL_REF;
    v.paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPaused(bool* paused)
{
    // Output pointers are checked before the lookup, so a null pointer is reported even for a
    // stale handle, and no lock is taken for it.
    if (!paused)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    *paused = v.paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::setVolume(float volume)
{
    CHANNEL_OBSERVE("setVolume(%g)", (double)volume);
    // Infinities and NaN are refused instead of clamped. A NaN would pass through std::clamp
    // unchanged, as its comparisons are false, and would end up in the voice.
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    CHANNEL_REF;
    // Finite values out of range are not an error: 1.5 is stored as 1 and -0.2 as 0, with FMOD_OK
    // as the answer.
    v.volume = std::clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::getVolume(float* volume)
{
    if (!volume)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    *volume = v.volume;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPan(float pan)
{
    CHANNEL_OBSERVE("setPan(%g)", (double)pan);
    if (!std::isfinite(pan))
        return FMOD_ERR_INVALID_FLOAT;
    CHANNEL_REF;
    // The range runs from -1 to 1, and a pan of 3 is stored as 1.
    v.pan = std::clamp(pan, -1.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::getPan(float* pan)
{
    if (!pan)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    *pan = v.pan;
    return FMOD_OK;
}

FMOD_RESULT Channel::setFrequency(float frequency)
{
    CHANNEL_OBSERVE("setFrequency(%g)", (double)frequency);
    if (!std::isfinite(frequency))
        return FMOD_ERR_INVALID_FLOAT;
    CHANNEL_REF;
    // Backwards play is not mixed; the rate stays within what a voice can step through.
    v.frequency = std::clamp(frequency, 0.0f, 1536000.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::getFrequency(float* frequency)
{
    if (!frequency)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    *frequency = v.frequency;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMute(bool mute)
{
    CHANNEL_OBSERVE("setMute(%d)", (int)mute);
    CHANNEL_REF;
    v.mute = mute;
    return FMOD_OK;
}

FMOD_RESULT Channel::getMute(bool* mute)
{
    if (!mute)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    *mute = v.mute;
    return FMOD_OK;
}

FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    CHANNEL_OBSERVE("setDelay(%d, %u, %u)", (int)delaytype, delayhi, delaylo);
    CHANNEL_REF;
    // Joins the two halves into one 64-bit clock value. With delayhi 1 and delaylo 2 the result is
    // 4294967298; the cast must come before the shift, as shifting a 32-bit value by 32 is
    // undefined.
    uint64_t clock = (uint64_t)delayhi << 32 | delaylo;
    if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_START)
        v.startClock = clock;
    else if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_END)
        v.endClock = clock;
    else
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    if (!delayhi || !delaylo)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    uint64_t clock;
    // Splits into the same two halves that setDelay joined, so a value read here can be handed
    // back unchanged. For an unknown delay type both outputs keep what they held.
    if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_START)
        clock = v.startClock;
    else if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_END)
        clock = v.endClock;
    else
        return FMOD_ERR_INVALID_PARAM;
    *delayhi = (unsigned int)(clock >> 32);
    *delaylo = (unsigned int)clock;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    CHANNEL_OBSERVE("setMode(%u)", (unsigned)mode);
    CHANNEL_REF;
    // Only the loop bits change on a playing voice.
    const FMOD_MODE loopBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI;
    // A mode without a loop bit leaves the voice's looping alone. Otherwise the old loop bits are
    // cleared first, so that two loop kinds from different calls do not pile up: FMOD_LOOP_NORMAL
    // on a voice with FMOD_LOOP_OFF leaves just FMOD_LOOP_NORMAL.
    if (mode & loopBits)
        v.mode = (v.mode & ~loopBits) | (mode & loopBits);
    // The 2D/3D choice is replaced in the same way, and a mode with neither bit keeps the present
    // one. Other bits of the argument are ignored.
    if (mode & (FMOD_2D | FMOD_3D))
        v.mode = (v.mode & ~(FMOD_2D | FMOD_3D)) | (mode & (FMOD_2D | FMOD_3D));
    return FMOD_OK;
}

FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    if (!mode)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    *mode = v.mode;
    return FMOD_OK;
}

// Converts the request to source frames and moves the voice there. Milliseconds use the sound's
// rate, not the voice's current frequency: 500 ms in a 44100 Hz sound is frame 22050 even while it
// plays at double speed. A voice without a sound falls back to the system's rate.
FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    CHANNEL_OBSERVE("setPosition(%u, %d)", position, (int)postype);
    CHANNEL_REF;
    double frames;
    if (postype == FMOD_TIMEUNIT_PCM)
        frames = position;
    else if (postype == FMOD_TIMEUNIT_MS)
        frames = (double)position * (v.sound ? v.sound->frequency : (float)ref.system->sampleRate) / 1000.0;
    else
        return FMOD_ERR_INVALID_PARAM;
    if (v.sound && v.sound->endless)
        return FMOD_OK; // a live stream goes on where it is: there is nothing to seek in
    // The last valid frame is frames - 1. In a sound of 44100 frames, 44099 is accepted and 44100
    // refused, and the voice stays where it was.
    if (v.sound && frames >= (double)v.sound->frames)
        return FMOD_ERR_INVALID_POSITION;
    v.position = frames;
    return FMOD_OK;
}

// The inverse of setPosition, with the same rate for milliseconds. The voice's position can lie
// between two frames, and the cast cuts the fraction: 22050.7 is reported as frame 22050.
FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    if (!position)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    if (postype == FMOD_TIMEUNIT_PCM)
        *position = (unsigned int)v.position;
    else if (postype == FMOD_TIMEUNIT_MS)
        *position = (unsigned int)(v.position * 1000.0 / (v.sound ? v.sound->frequency : (float)ref.system->sampleRate));
    else
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* group)
{
    CHANNEL_OBSERVE("setChannelGroup(%p)", (void*)group);
    CHANNEL_REF;
    // A null group means the system's master group. The target must belong to the voice's own
    // system, because linking works with that system's voice indices.
    ChannelGroup::Impl* target = group ? group->m_Impl : ref.system->master->m_Impl;
    if (!target || target->system != ref.system)
        return FMOD_ERR_INVALID_HANDLE;
    (void)v;
    // The voice leaves its old group before it joins the new one, as a voice is recorded in one
    // group at a time (v.group). Both steps run under the lock held by `ref`, so no other thread
    // meets the voice without a group.
    ref.system->UnlinkVoice(ref.index);
    ref.system->LinkVoice(ref.index, target);
    return FMOD_OK;
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** group)
{
    if (!group)
        return FMOD_ERR_INVALID_PARAM;
    // The result is null for a voice that is in no group at the moment.
    CHANNEL_REF;
    *group = v.group ? v.group->self : nullptr;
    return FMOD_OK;
}

FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    CHANNEL_OBSERVE("setCallback()");
    CHANNEL_REF;
    // A null callback is stored like any other value and so clears the earlier one.
    v.callback = callback;
    return FMOD_OK;
}

FMOD_RESULT Channel::setUserData(void* userdata)
{
    CHANNEL_OBSERVE("setUserData(%p)", userdata);
    CHANNEL_REF;
    v.userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Channel::getUserData(void** userdata)
{
    if (!userdata)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    *userdata = v.userData;
    return FMOD_OK;
}

FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    if (!isplaying)
        return FMOD_ERR_INVALID_PARAM;
    // Looks the channel up without CHANNEL_REF because a stale handle needs one more step here:
    // the output is set to false before the error is returned, so a caller that looks at the flag
    // alone still gets a usable answer.
    KitChannelRef ref;
    if (!KitFindChannel(this, ref))
    {
        *isplaying = false;
        return FMOD_ERR_INVALID_HANDLE;
    }
    *isplaying = !ref.voice->ended;
    return FMOD_OK;
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    if (!sound)
        return FMOD_ERR_INVALID_PARAM;
    // A voice that plays a DSP unit has no sound, and the result is then null with FMOD_OK.
    CHANNEL_REF;
    *sound = v.sound ? v.sound->self : nullptr;
    return FMOD_OK;
}

FMOD_RESULT Channel::getIndex(int* index)
{
    if (!index)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    (void)v;
    *index = ref.index;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    // Null vectors are allowed and show up in the observer's text as zeros. Apart from the report
    // and the handle check the call changes nothing.
    CHANNEL_OBSERVE("set3DAttributes(%g %g %g, %g %g %g)", pos ? (double)pos->x : 0.0, pos ? (double)pos->y : 0.0, pos ? (double)pos->z : 0.0, vel ? (double)vel->x : 0.0, vel ? (double)vel->y : 0.0, vel ? (double)vel->z : 0.0);
    CHANNEL_REF;
    (void)v;
    (void)pos;
    (void)vel;
    // Positions are kept by the engine's own 3D code; the mixer plays voices flat.
    return FMOD_OK;
}

// The 3D and reverb settings are kept per voice for the engine to read back; the mixer plays
// voices flat and has no reverb.
FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    CHANNEL_OBSERVE("set3DMinMaxDistance(%g, %g)", (double)mindistance, (double)maxdistance);
    if (!std::isfinite(mindistance) || !std::isfinite(maxdistance))
        return FMOD_ERR_INVALID_FLOAT;
    CHANNEL_REF;
    // Out-of-range values are clamped, as the volume is.
    v.minDistance = std::max(0.0f, mindistance);
    // The maximum is raised to the minimum where needed, so minDistance <= maxDistance holds after
    // the call: 10 and 5 are stored as 10 and 10.
    v.maxDistance = std::max(v.minDistance, maxdistance);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    // Either pointer may be null, for a caller that wants one of the two values.
    CHANNEL_REF;
    if (mindistance)
        *mindistance = v.minDistance;
    if (maxdistance)
        *maxdistance = v.maxDistance;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    CHANNEL_OBSERVE("set3DPanLevel(%g)", (double)level);
    if (!std::isfinite(level))
        return FMOD_ERR_INVALID_FLOAT;
    CHANNEL_REF;
    v.panLevel = std::clamp(level, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    CHANNEL_OBSERVE("set3DSpread(%g)", (double)angle);
    if (!std::isfinite(angle))
        return FMOD_ERR_INVALID_FLOAT;
    CHANNEL_REF;
    // Angles are clamped, not wrapped: 370 is stored as 360, not as 10.
    v.spread = std::clamp(angle, 0.0f, 360.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPriority(int priority)
{
    CHANNEL_OBSERVE("setPriority(%d)", priority);
    CHANNEL_REF;
    // Out-of-range priorities are clamped here, while Sound::setDefaults refuses them.
    v.priority = std::clamp(priority, 0, 256);
    return FMOD_OK;
}

FMOD_RESULT Channel::getPriority(int* priority)
{
    if (!priority)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    *priority = v.priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    // Runs before the null check, so it reads the fields only when there is a structure and
    // reports zeros for a null one.
    CHANNEL_OBSERVE("setReverbProperties(%d, %d)", prop ? prop->Direct : 0, prop ? prop->Room : 0);
    if (!prop)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    v.reverb = *prop;
    return FMOD_OK;
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    if (!prop)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    *prop = v.reverb;
    return FMOD_OK;
}

// The answer is false for a handle that resolves, since nothing here treats a voice as virtual. A
// stale handle still fails and leaves the output untouched.
FMOD_RESULT Channel::isVirtual(bool* isvirtual)
{
    if (!isvirtual)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    (void)v;
    *isvirtual = false;
    return FMOD_OK;
}

FMOD_RESULT Channel::getAudibility(float* audibility)
{
    if (!audibility)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_REF;
    // Starts from the voice's own volume, or 0 when muted, and multiplies by the volume and
    // audibility factor of each group up to the root. A volume of 0.5 in a group at 0.8 under a
    // master at 0.5, with factors of 1, gives 0.2. One muted or paused group on the way brings the
    // result to 0.
    float heard = v.mute ? 0.0f : v.volume;
    for (const ChannelGroup::Impl* g = v.group; g != nullptr; g = g->parent)
        heard *= (g->paused || g->mute ? 0.0f : g->volume) * g->audibilityFactor;
    *audibility = heard;
    return FMOD_OK;
}

// ---- ChannelGroup ----

namespace
{
    // Whether `from` pulls, directly or further down, from `target`.
    bool KitPullsFrom(const DSP::Impl* from, const DSP::Impl* target, int depth)
    {
        // A unit counts as pulling from itself, which makes addInput refuse to connect a unit to
        // its own input.
        if (from == target)
            return true;
        // The depth limit also ends the recursion should the graph hold a loop after all. Callers
        // that check for loops read `true` as a refusal, so giving up errs on the side of not
        // connecting.
        if (depth > 256)
            return true; // treat an absurdly deep graph as a loop: refuse the connection
        // Searches depth first along the inputs. A unit reached by several paths is visited once
        // per path, as no visited set is kept.
        for (const DSP::Impl* in : from->inputs)
            if (KitPullsFrom(in, target, depth + 1))
                return true;
        return false;
    }
}

// Finds the top unit of the group, the one whose output leaves the group. The climb starts at the
// group's own unit and follows outputs whose chainOwner is this group, so a unit added without
// that mark would be taken for the outside. Without added units the result is the group's own
// unit.
DSP::Impl* ChannelGroup::Impl::Head() const
{
    // Up the units added on this group; where a unit feeds two of them (a path around one of
    // its units), the one that pulls the other is higher.
    DSP::Impl* head = unit->m_Impl;
    for (;;)
    {
        // Example: the unit feeds B and C, and B feeds C. C pulls from B, so C wins in either list
        // order, and the next round finds nothing above it.
        DSP::Impl* next = nullptr;
        for (DSP::Impl* o : head->outputs)
            if (o->chainOwner == this && (next == nullptr || KitPullsFrom(o, next, 0)))
                next = o;
        if (next == nullptr)
            return head;
        head = next;
    }
}

// Dissolves the group: its voices and child groups go to the master group, its added units are
// taken out of the chain, and its own unit is freed. The order matters, since each step still uses
// the links and the Impl that the later ones destroy. The handle must not be used afterwards.
FMOD_RESULT ChannelGroup::release()
{
    System::Impl* s = m_Impl->system;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    if (m_Impl->isMaster)
        return FMOD_ERR_INVALID_HANDLE; // the master group belongs to the kit
    // Without a master group there is nowhere to move to. The voices are then finished and the
    // child groups stay without a parent.
    ChannelGroup::Impl* fallback = s->master && s->master->m_Impl != m_Impl ? s->master->m_Impl : nullptr;
    // Voices and child groups move to the master group.
    while (m_Impl->firstVoice >= 0)
    {
        // The list head is read anew on each pass, because UnlinkVoice takes that voice off the
        // list and the next one becomes first.
        int vi = m_Impl->firstVoice;
        s->UnlinkVoice(vi);
        if (fallback)
            s->LinkVoice(vi, fallback);
        else
            s->FinishVoice(vi, false);
    }
    for (ChannelGroup* g : s->groups)
        if (g->m_Impl->parent == m_Impl)
        {
            // The child's parent pointer would dangle once this Impl is deleted, so it is cleared
            // even when no fallback exists. With a fallback, addGroup sets the new parent and
            // makes the new graph link.
            g->m_Impl->parent = nullptr;
            DSP::Impl* head = g->m_Impl->Head();
            head->self->disconnectAll(false, true);
            if (fallback)
                fallback->self->addGroup(g);
        }
    // Units added on this group go with it.
    DSP::Impl* unit = m_Impl->unit->m_Impl;
    // Head() is computed again after each removal: remove() clears the unit's chainOwner and joins
    // its neighbours, so the next unit down becomes the head until the group's own unit is left.
    // The added units are only unlinked here, not freed, and their handles stay valid.
    for (DSP::Impl* head = m_Impl->Head(); head != unit; head = m_Impl->Head())
        head->self->remove();
    // Frees the group's own unit and drops the links that remain. This has to follow the loop
    // above, which compares against that unit.
    m_Impl->unit->release();
    s->groups.erase(std::remove(s->groups.begin(), s->groups.end(), this), s->groups.end());
    delete m_Impl;
    delete this;
    return FMOD_OK;
}

// Moves a group under this one, both in the parent chain and in the DSP graph. The group's head
// leaves its old outputs and becomes an input of this group's own unit; parent is set last, after
// the link was made.
FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    if (!group || !group->m_Impl || group == this)
        return FMOD_ERR_INVALID_PARAM;
    System::Impl* s = m_Impl->system;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    // The master group is the root that others fall back to and cannot become a child.
    if (group->m_Impl->isMaster)
        return FMOD_ERR_INVALID_PARAM;
    // Walks from this group up to the root. If A holds B, B->addGroup(A) meets A on the way and
    // fails, which keeps the parent chain free of loops; getAudibility follows that chain until it
    // ends.
    for (ChannelGroup::Impl* p = m_Impl; p; p = p->parent)
        if (p == group->m_Impl)
            return FMOD_ERR_DSP_CONNECTION; // a group cannot hold one of its parents
    // The head is linked rather than the group's own unit, so that the units added on the group
    // keep working on its sound after the move.
    DSP::Impl* head = group->m_Impl->Head();
    head->self->disconnectAll(false, true);
    FMOD_RESULT r = m_Impl->unit->addInput(head->self, nullptr);
    if (r != FMOD_OK)
        return r;
    // A path from one of the group's lower units around its top unit to the old parent moves to
    // the new parent with its connection (the handle and its mix stay).
    ChannelGroup::Impl* moved = group->m_Impl;
    DSP::Impl* target = m_Impl->unit->m_Impl;
    for (DSP* d : s->dsps)
    {
        DSP::Impl* u = d->m_Impl;
        // Keeps to the moved group's units below its head: its own unit and those whose chainOwner
        // is that group. The head has been linked to the new parent already.
        if (u == head || (u != moved->unit->m_Impl && u->chainOwner != moved))
            continue;
        for (size_t o = u->outputs.size(); o-- > 0;)
        {
            DSP::Impl* out = u->outputs[o];
            // Links inside the group and links that already reach the new parent stay; what is
            // left leads to the old parent.
            if (out == target || out == moved->unit->m_Impl || out->chainOwner == moved)
                continue;
            for (size_t k = 0; k < out->inputs.size(); ++k)
                if (out->inputs[k] == u)
                {
                    // The connection for inputs[k] is inputConnections[k]. The two vectors run in
                    // parallel, so both lose the same index here and both gain an entry at the end
                    // of the target's vectors.
                    DSPConnection* link = out->inputConnections[k];
                    out->inputs.erase(out->inputs.begin() + (std::ptrdiff_t)k);
                    out->inputConnections.erase(out->inputConnections.begin() + (std::ptrdiff_t)k);
                    // The connection object is kept and only pointed at its new consumer, which is
                    // how the caller's DSPConnection handle and its mix survive the move.
                    link->m_Impl->output = target;
                    target->inputs.push_back(u);
                    target->inputConnections.push_back(link);
                    // The slot is overwritten in place, so the size of outputs stays the same
                    // while the loop runs over it.
                    u->outputs[o] = target;
                    break;
                }
        }
    }
    group->m_Impl->parent = m_Impl;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    if (connection)
        *connection = nullptr;
    if (!dsp || !dsp->m_Impl)
        return FMOD_ERR_INVALID_HANDLE;
    System::Impl* s = m_Impl->system;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    DSP::Impl* d = dsp->m_Impl;
    // Accepts a free unit only: not a group's own unit, not a root, and with no links. Splicing in
    // a unit that is already connected would tie two chains together.
    if (d->group || d->isRoot || !d->inputs.empty() || !d->outputs.empty())
        return FMOD_ERR_DSP_CONNECTION;
    // The unit goes above the group's head: the head's outputs now pull through it.
    DSP::Impl* head = m_Impl->Head();
    // A copy is needed because disconnectFrom removes entries from head->outputs during the loop.
    std::vector<DSP::Impl*> outputs = head->outputs;
    for (DSP::Impl* o : outputs)
        o->self->disconnectFrom(head->self);
    // Example: unit -> master becomes unit -> dsp -> master. The links from the old head to its
    // outputs are freed and made anew from the added unit, so DSPConnection handles taken on them
    // are no longer valid. The connection handed out is the one between the old head and the new
    // unit.
    d->self->addInput(head->self, connection);
    for (DSP::Impl* o : outputs)
        o->self->addInput(d->self, nullptr);
    // The mark that lets Head() climb through this unit, and that makes DSP::release splice it out
    // of the chain before it is freed.
    d->chainOwner = m_Impl;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    if (!dsp)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *dsp = m_Impl->Head()->self;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    // Kept as a factor for the whole group; the volumes of its voices are not rewritten, so they
    // come back as they were when the group's volume rises again.
    m_Impl->volume = std::clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    if (!volume)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *volume = m_Impl->volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPaused(bool paused)
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    m_Impl->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPaused(bool* paused)
{
    if (!paused)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *paused = m_Impl->paused;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    m_Impl->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getMute(bool* mute)
{
    if (!mute)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *mute = m_Impl->mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    if (!std::isfinite(pitch))
        return FMOD_ERR_INVALID_FLOAT;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    // The lower bound of 0 rules out negative pitches, and values above 100 are stored as 100.
    m_Impl->pitch = std::clamp(pitch, 0.0f, 100.0f);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPitch(float* pitch)
{
    if (!pitch)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *pitch = m_Impl->pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    if (!std::isfinite(factor))
        return FMOD_ERR_INVALID_FLOAT;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    // Has no upper bound, unlike the volume, so a factor above 1 raises what
    // Channel::getAudibility reports.
    m_Impl->audibilityFactor = std::max(factor, 0.0f);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getAudibilityFactor(float* factor)
{
    if (!factor)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *factor = m_Impl->audibilityFactor;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen)
{
    if (!name || namelen <= 0)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    // Cuts the name to fit and terminates it in either case: "Music" with namelen 4 gives "Mus".
    std::snprintf(name, (size_t)namelen, "%s", m_Impl->name.c_str());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumChannels(int* numchannels)
{
    if (!numchannels)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *numchannels = m_Impl->voiceCount;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group)
{
    if (!group)
        return FMOD_ERR_INVALID_PARAM;
    // Null for a group without a parent.
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *group = m_Impl->parent ? m_Impl->parent->self : nullptr;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::stop()
{
    System::Impl* s = m_Impl->system;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    // Reads the first voice again after each one, so the loop depends on FinishVoice taking the
    // voice off this group's list. It covers the voices linked to this group itself; child groups
    // keep their own lists.
    while (m_Impl->firstVoice >= 0)
        s->FinishVoice(m_Impl->firstVoice, true);
    return FMOD_OK;
}

// ---- DSP ----

FMOD_RESULT DSP::release()
{
    System::Impl* s = m_Impl->system;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    // A unit in a group's chain is spliced out first, so the units on both sides are joined and
    // the group can still be heard. For other units the links are simply dropped below.
    if (m_Impl->chainOwner)
        remove();
    disconnectAll(true, true);
    // Voices that play this unit directly hold a pointer to its Impl and must end before it is
    // deleted.
    for (size_t i = 0; i < s->voices.size(); ++i)
        if (s->voices[i].active && s->voices[i].dsp == m_Impl)
            s->FinishVoice((int)i, true);
    if (m_Impl->description.release)
    {
        FMOD_DSP_RELEASECALLBACK release = m_Impl->description.release;
        m_Impl->description.release = nullptr; // once only
        // Runs with the system locked, after the unit has left the graph and while its state is
        // still alive. Its result does not stop the release.
        release(&m_Impl->state);
    }
    s->dsps.erase(std::remove(s->dsps.begin(), s->dsps.end(), this), s->dsps.end());
    delete m_Impl;
    delete this;
    return FMOD_OK;
}

FMOD_RESULT DSP::getInput(int index, DSP** input, DSPConnection** connection)
{
    // Cleared before the checks, so a failing call does not leave an old connection in the
    // caller's variable.
    if (connection)
        *connection = nullptr;
    if (!input)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    if (index < 0 || (size_t)index >= m_Impl->inputs.size())
    {
        *input = nullptr;
        return FMOD_ERR_INVALID_PARAM;
    }
    *input = m_Impl->inputs[(size_t)index]->self;
    if (connection)
        *connection = m_Impl->inputConnections[(size_t)index];
    return FMOD_OK;
}

FMOD_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** connection)
{
    if (connection)
        *connection = nullptr;
    if (!output)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    if (index < 0 || (size_t)index >= m_Impl->outputs.size())
    {
        *output = nullptr;
        return FMOD_ERR_INVALID_PARAM;
    }
    // Connections are stored with the consumer, not with the producer. The matching one is
    // therefore looked up among the inputs of the unit that this one feeds.
    DSP::Impl* o = m_Impl->outputs[(size_t)index];
    *output = o->self;
    if (connection)
        for (size_t k = 0; k < o->inputs.size(); ++k)
            if (o->inputs[k] == m_Impl)
                *connection = o->inputConnections[k];
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumInputs(int* numinputs)
{
    if (!numinputs)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *numinputs = (int)m_Impl->inputs.size();
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumOutputs(int* numoutputs)
{
    if (!numoutputs)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *numoutputs = (int)m_Impl->outputs.size();
    return FMOD_OK;
}

// Makes `target` feed this unit. Linking the same pair twice is not an error: the second call
// returns the existing connection and leaves the graph and its mix as they are.
FMOD_RESULT DSP::addInput(DSP* target, DSPConnection** connection)
{
    if (connection)
        *connection = nullptr;
    if (!target || !target->m_Impl || target->m_Impl->system != m_Impl->system)
        return FMOD_ERR_INVALID_HANDLE;
    System::Impl* s = m_Impl->system;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    DSP::Impl* t = target->m_Impl;
    // If the target already pulls from this unit, directly or further down, the new link would
    // close a loop that a recursive pull could not leave. The root is refused since it is the end
    // of the graph and feeds nothing.
    if (t->isRoot || KitPullsFrom(t, m_Impl, 0))
        return FMOD_ERR_DSP_CONNECTION;
    for (size_t k = 0; k < m_Impl->inputs.size(); ++k)
        if (m_Impl->inputs[k] == t)
        {
            if (connection)
                *connection = m_Impl->inputConnections[k];
            return FMOD_OK;
        }
    // Limits the fan-in of one unit to 4096 inputs.
    if (m_Impl->inputs.size() >= 4096)
        return FMOD_ERR_DSP_TOOMANYCONNECTIONS;
    DSPConnection* link = new (std::nothrow) DSPConnection();
    DSPConnection::Impl* linkImpl = link ? new (std::nothrow) DSPConnection::Impl() : nullptr;
    // Covers the failure of either allocation. Deleting a null `link` has no effect, and nothing
    // has been linked at this point.
    if (!linkImpl)
    {
        delete link;
        return FMOD_ERR_MEMORY;
    }
    // A second output makes the unit shared: its block is kept for the later pulls.
    if (!t->outputs.empty() && t->cache.size() < s->BlockFloats())
        t->cache.assign(s->BlockFloats(), 0.0f);
    linkImpl->input = t;
    linkImpl->output = m_Impl;
    link->m_Impl = linkImpl;
    // Three lists describe one link: inputs and inputConnections on this side, at the same index,
    // and outputs on the target's side. They must change together, as KitUnlinkInput and addGroup
    // rely on them agreeing.
    m_Impl->inputs.push_back(t);
    m_Impl->inputConnections.push_back(link);
    t->outputs.push_back(m_Impl);
    if (connection)
        *connection = link;
    return FMOD_OK;
}

namespace
{
    // Unlinks `input` from the inputs of `unit` (both sides), freeing the connection.
    void KitUnlinkInput(DSP::Impl* unit, DSP::Impl* input)
    {
        // Goes backwards so that erasing an entry does not shift the ones still to be looked at.
        // The handle and its Impl are freed here, which ends the life of a DSPConnection that a
        // caller may have kept.
        for (size_t k = unit->inputs.size(); k-- > 0;)
            if (unit->inputs[k] == input)
            {
                DSPConnection* link = unit->inputConnections[k];
                delete link->m_Impl;
                delete link;
                unit->inputs.erase(unit->inputs.begin() + (std::ptrdiff_t)k);
                unit->inputConnections.erase(unit->inputConnections.begin() + (std::ptrdiff_t)k);
            }
        // Drops the other side of the link. If the two units were not connected, neither loop nor
        // erase finds anything and the call has no effect.
        input->outputs.erase(std::remove(input->outputs.begin(), input->outputs.end(), unit), input->outputs.end());
    }
}

FMOD_RESULT DSP::disconnectFrom(DSP* target)
{
    if (!target || !target->m_Impl)
        return FMOD_ERR_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    DSP::Impl* t = target->m_Impl;
    // Tries both directions, so the caller need not know which unit feeds the other.
    KitUnlinkInput(m_Impl, t);
    KitUnlinkInput(t, m_Impl);
    return FMOD_OK;
}

FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    // Takes the last entry until the list is empty. disconnectFrom removes it from this unit's
    // list as well, which is what brings the loop to its end.
    if (inputs)
        while (!m_Impl->inputs.empty())
            disconnectFrom(m_Impl->inputs.back()->self);
    if (outputs)
        while (!m_Impl->outputs.empty())
            disconnectFrom(m_Impl->outputs.back()->self);
    return FMOD_OK;
}

// Splices the unit out without freeing it, so it can be added elsewhere afterwards. A -> unit -> B
// becomes A -> B; with two inputs and two outputs there are up to four new links, fresh ones that
// do not carry over the mix of the old.
FMOD_RESULT DSP::remove()
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    // Takes the unit out of the chain it sits in: its inputs feed its outputs directly.
    std::vector<DSP::Impl*> ins = m_Impl->inputs;
    // Both lists are copied first, because disconnectAll empties the originals.
    std::vector<DSP::Impl*> outs = m_Impl->outputs;
    disconnectAll(true, true);
    for (DSP::Impl* o : outs)
        for (DSP::Impl* i : ins)
            o->self->addInput(i->self, nullptr);
    // From here on Head() no longer counts the unit as part of the group, and addDSP may take it
    // again.
    m_Impl->chainOwner = nullptr;
    return FMOD_OK;
}

FMOD_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    // Copies the whole fixed-size name field, so the caller's buffer must be at least that large,
    // however short the name is.
    if (name)
        std::memcpy(name, m_Impl->description.name, sizeof(m_Impl->description.name));
    if (version)
        *version = m_Impl->description.version;
    if (channels)
        *channels = m_Impl->description.channels;
    // No configuration window size is kept, and both dimensions are reported as 0.
    if (configwidth)
        *configwidth = 0;
    if (configheight)
        *configheight = 0;
    return FMOD_OK;
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    m_Impl->bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    if (!bypass)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *bypass = m_Impl->bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::setActive(bool active)
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    m_Impl->active = active;
    return FMOD_OK;
}

FMOD_RESULT DSP::getActive(bool* active)
{
    if (!active)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *active = m_Impl->active;
    return FMOD_OK;
}

FMOD_RESULT DSP::setParameter(int index, float value)
{
    if (!std::isfinite(value))
        return FMOD_ERR_INVALID_FLOAT;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    const FMOD_DSP_DESCRIPTION& d = m_Impl->description;
    // Units described with parameters pass them to their callbacks. The others have a single value
    // at index 0, kept in parameter0.
    if (d.numparameters > 0)
    {
        if (index < 0 || index >= d.numparameters)
            return FMOD_ERR_INVALID_PARAM;
        // A value out of the described range is refused, not clamped, and both limits are
        // themselves allowed. Without parameter descriptions there is no range to check.
        if (d.paramdesc && (value < d.paramdesc[index].min || value > d.paramdesc[index].max))
            return FMOD_ERR_INVALID_PARAM;
        return d.setparameter ? d.setparameter(&m_Impl->state, index, value) : FMOD_OK;
    }
    if (index != 0)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->parameter0 = value;
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumParameters(int* numparams)
{
    if (!numparams)
        return FMOD_ERR_INVALID_PARAM;
    // Reports 1 for a unit without described parameters, in line with the single value at index 0
    // that setParameter and getParameter serve.
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *numparams = m_Impl->description.numparameters > 0 ? m_Impl->description.numparameters : 1;
    return FMOD_OK;
}

FMOD_RESULT DSP::reset()
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    // A unit without a reset callback has nothing to clear and reports success.
    return m_Impl->description.reset ? m_Impl->description.reset(&m_Impl->state) : FMOD_OK;
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    const FMOD_DSP_DESCRIPTION& d = m_Impl->description;
    if (d.numparameters > 0)
    {
        if (index < 0 || index >= d.numparameters)
            return FMOD_ERR_INVALID_PARAM;
        float v = 0.0f;
        // The callback writes its text here and not into the caller's buffer, whose length it is
        // not told. The copy below then respects valuestrlen.
        char text[32] = {};
        const FMOD_RESULT r = d.getparameter ? d.getparameter(&m_Impl->state, index, &v, text) : FMOD_OK;
        // The outputs are written even if the callback failed. They hold what it left behind, or 0
        // and an empty text if it wrote nothing.
        if (value)
            *value = v;
        if (valuestr && valuestrlen > 0)
            std::snprintf(valuestr, (size_t)valuestrlen, "%s", text);
        return r;
    }
    if (index != 0)
        return FMOD_ERR_INVALID_PARAM;
    if (value)
        *value = m_Impl->parameter0;
    if (valuestr && valuestrlen > 0)
        std::snprintf(valuestr, (size_t)valuestrlen, "%g", (double)m_Impl->parameter0);
    return FMOD_OK;
}

FMOD_RESULT DSP::setUserData(void* userdata)
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    m_Impl->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT DSP::getUserData(void** userdata)
{
    if (!userdata)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *userdata = m_Impl->userData;
    return FMOD_OK;
}

// ---- DSPConnection ----

FMOD_RESULT DSPConnection::setMix(float volume)
{
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    // A connection has no system of its own and gets to the lock through the unit it feeds. The
    // handle is valid as long as the link exists; disconnecting the units frees it.
    std::lock_guard<std::recursive_mutex> guard(m_Impl->output->system->lock);
    // Negative values become 0, and there is no upper limit, so a mix of 2.5 is stored as given.
    m_Impl->mix = std::max(volume, 0.0f);
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getMix(float* volume)
{
    if (!volume)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->output->system->lock);
    *volume = m_Impl->mix;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getInput(DSP** input)
{
    if (!input)
        return FMOD_ERR_INVALID_PARAM;
    *input = m_Impl->input->self;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getOutput(DSP** output)
{
    if (!output)
        return FMOD_ERR_INVALID_PARAM;
    *output = m_Impl->output->self;
    return FMOD_OK;
}

// ---- Sound ----

namespace
{
    // Returns 0 for formats that are not plain PCM. Callers must treat that as unsupported before
    // they divide by it or convert.
    int KitBytesPerSample(FMOD_SOUND_FORMAT format)
    {
        switch (format)
        {
            case FMOD_SOUND_FORMAT_PCM8: return 1;
            case FMOD_SOUND_FORMAT_PCM16: return 2;
            case FMOD_SOUND_FORMAT_PCM24: return 3;
            case FMOD_SOUND_FORMAT_PCM32: return 4;
            case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
            default: return 0;
        }
    }

    // Turns `count` single samples, not frames, into floats, with integer formats scaled to -1 up
    // to just below 1. The input is read as little-endian bytes and may be unaligned, which is why
    // values are copied out instead of read through a cast pointer.
    void KitConvertToFloat(const unsigned char* in, FMOD_SOUND_FORMAT format, size_t count, float* out)
    {
        for (size_t i = 0; i < count; ++i)
        {
            switch (format)
            {
                // 8-bit samples are unsigned with the middle at 128: 0 gives -1, 128 gives 0 and
                // 255 gives about 0.992.
                case FMOD_SOUND_FORMAT_PCM8: out[i] = ((float)in[i] - 128.0f) / 128.0f; break;
                case FMOD_SOUND_FORMAT_PCM16:
                {
                    int16_t s;
                    std::memcpy(&s, in + 2 * i, 2);
                    // 16384 gives 0.5 and -32768 gives -1.
                    out[i] = (float)s / 32768.0f;
                    break;
                }
                case FMOD_SOUND_FORMAT_PCM24:
                {
                    const unsigned char* p = in + 3 * i;
                    // Puts the three bytes at the top of a 32-bit word and shifts back down, so
                    // the sign bit is spread over the upper byte. Bytes 00 00 80 become
                    // 0x80000000, then -8388608, and the result is -1.
                    int32_t s = (int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 24) >> 8;
                    out[i] = (float)s / 8388608.0f;
                    break;
                }
                case FMOD_SOUND_FORMAT_PCM32:
                {
                    int32_t s;
                    std::memcpy(&s, in + 4 * i, 4);
                    out[i] = (float)((double)s / 2147483648.0);
                    break;
                }
                // Float samples are copied as they are, without limiting. Formats without a size
                // would land here too, so they have to be turned away by the caller through
                // KitBytesPerSample.
                default: std::memcpy(out + i, in + 4 * i, 4); break;
            }
        }
    }

    // Describes PCM that lies in someone else's buffer. Nothing is owned, so that buffer must live
    // until KitMakeSound has converted the samples.
    struct KitPcm
    {
        const unsigned char* bytes = nullptr;
        size_t size = 0;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        int channels = 0;
        int rate = 0;
    };

    // Builds the value byte by byte, so neither alignment nor the byte order of the machine
    // matters: 44 AC 00 00 gives 44100.
    uint32_t KitLe32(const unsigned char* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
    uint16_t KitLe16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }

    // Finds the PCM of a RIFF WAVE file: 8/16/24/32-bit integer or 32-bit float.
    FMOD_RESULT KitParseWav(const unsigned char* data, size_t size, KitPcm& pcm)
    {
        // Twelve bytes are needed for the two tags and the size between them. That overall size is
        // not used; the walk is bounded by the number of bytes really there.
        if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
            return FMOD_ERR_FORMAT;
        size_t at = 12;
        bool haveFormat = false;
        // Goes from chunk to chunk until the data is found. Unknown chunks are skipped, and the
        // condition makes sure that a full eight-byte chunk header can be read.
        while (at + 8 <= size)
        {
            const unsigned char* chunk = data + at;
            uint64_t chunkSize = KitLe32(chunk + 4);
            size_t body = at + 8;
            if (std::memcmp(chunk, "fmt ", 4) == 0)
            {
                // The basic format fields take 16 bytes, and the chunk must both claim them and
                // have them.
                if (chunkSize < 16 || body + 16 > size)
                    return FMOD_ERR_FORMAT;
                uint16_t tag = KitLe16(data + body);
                pcm.channels = KitLe16(data + body + 2);
                pcm.rate = (int)KitLe32(data + body + 4);
                uint16_t bits = KitLe16(data + body + 14);
                // The extensible form keeps its real format tag in the sub-format field at byte 24
                // of the body. It is read only when the chunk claims the full 40 bytes and the
                // file holds them.
                if (tag == 0xFFFE && chunkSize >= 40 && body + 40 <= size)
                    tag = KitLe16(data + body + 24); // the sub-format's first two bytes
                if (tag == 3 && bits == 32)
                    pcm.format = FMOD_SOUND_FORMAT_PCMFLOAT;
                else if (tag == 1 && bits == 8)
                    pcm.format = FMOD_SOUND_FORMAT_PCM8;
                else if (tag == 1 && bits == 16)
                    pcm.format = FMOD_SOUND_FORMAT_PCM16;
                else if (tag == 1 && bits == 24)
                    pcm.format = FMOD_SOUND_FORMAT_PCM24;
                else if (tag == 1 && bits == 32)
                    pcm.format = FMOD_SOUND_FORMAT_PCM32;
                else
                    return FMOD_ERR_FORMAT;
                // These limits keep later arithmetic sound: a zero channel count would make the
                // frame size 0, and KitMakeSound divides by it.
                if (pcm.channels < 1 || pcm.channels > FMOD_MAX_OUTPUT_CHANNELS || pcm.rate < 1000 || pcm.rate > 384000)
                    return FMOD_ERR_FORMAT;
                haveFormat = true;
            }
            else if (std::memcmp(chunk, "data", 4) == 0)
            {
                // The data cannot be interpreted without a format, so a file with its "data" chunk
                // ahead of "fmt " is refused.
                if (!haveFormat)
                    return FMOD_ERR_FORMAT;
                // A data chunk that claims more frames than the file holds is refused: the
                // header is wrong, or the file was cut.
                if (chunkSize > (uint64_t)(size - std::min(size, body)))
                    return FMOD_ERR_FILE_EOF;
                // Points into the caller's bytes without a copy. Chunks after the data are not
                // looked at.
                pcm.bytes = data + body;
                pcm.size = (size_t)chunkSize;
                return FMOD_OK;
            }
            // Chunks start at even offsets, so an odd size is followed by one padding byte. A body
            // at 20 with 5 bytes puts the next chunk at 26.
            at = body + (size_t)chunkSize + (chunkSize & 1);
            // A position that moved backwards means the addition wrapped where size_t has 32 bits.
            // Stopping here avoids walking the same chunks again.
            if (at < body)
                break;
        }
        return FMOD_ERR_FORMAT;
    }

    // Reads a file, or the slice [offset, offset + length) of it when length is not 0, through the
    // system's file functions (or the C library without them). A slice that reaches past the file
    // fails before anything is read or allocated.
    // The file functions a read goes through: the sound's own (from its creation info), else the
    // system's, else none (the C library).
    struct KitFileFunctions
    {
        // The four belong together: KitReadFile uses them only if all are set and otherwise reads
        // through the C library.
        FMOD_FILE_OPENCALLBACK fileOpen = nullptr;
        FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
        FMOD_FILE_READCALLBACK fileRead = nullptr;
        FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;
    };

    FMOD_RESULT KitReadFile(const KitFileFunctions& s, const char* path, unsigned int offset, unsigned int length, std::vector<unsigned char>& bytes)
    {
        if (s.fileOpen && s.fileClose && s.fileRead && s.fileSeek)
        {
            unsigned int size = 0;
            void* handle = nullptr;
            void* user = nullptr;
            FMOD_RESULT r = s.fileOpen(path, 0, &size, &handle, &user);
            if (r != FMOD_OK)
                return r;
            // A length of 0 asks for the rest of the file: size 1000 with offset 200 gives 800. An
            // offset past the end gives 0 here and fails in the next check, as 1200 + 0 is more
            // than 1000. The sums are done in 64 bits so that offset plus length cannot wrap.
            uint64_t want = length ? (uint64_t)length : (offset <= size ? (uint64_t)size - offset : 0);
            if ((uint64_t)offset + want > size)
            {
                // Once the open has succeeded, each way out has to close the handle, as nothing
                // else would.
                s.fileClose(handle, user);
                return FMOD_ERR_FILE_EOF;
            }
            if (want > kKitMaxSoundBytes)
            {
                s.fileClose(handle, user);
                return FMOD_ERR_MEMORY;
            }
            // A new handle is taken to stand at the start, so the seek is left out for offset 0.
            if (offset && (r = s.fileSeek(handle, offset, user)) != FMOD_OK)
            {
                s.fileClose(handle, user);
                return r;
            }
            bytes.resize((size_t)want);
            unsigned int got = 0;
            r = want ? s.fileRead(handle, bytes.data(), (unsigned int)want, &got, user) : FMOD_OK;
            s.fileClose(handle, user);
            // An end-of-file answer is not a failure: the bytes that did arrive are kept, and the
            // parsing that follows decides whether they are enough.
            if (r != FMOD_OK && r != FMOD_ERR_FILE_EOF)
                return r;
            bytes.resize(got);
            return FMOD_OK;
        }
        FILE* f = std::fopen(path, "rb");
        if (!f)
            return FMOD_ERR_FILE_NOTFOUND;
        long end = -1;
        // If the seek fails, end stays -1 and the file is reported as bad, which is told apart
        // from a slice that reaches too far.
        if (std::fseek(f, 0, SEEK_END) == 0)
            end = std::ftell(f);
        uint64_t size = end < 0 ? 0 : (uint64_t)end;
        uint64_t want = length ? (uint64_t)length : (offset <= size ? size - offset : 0);
        if (end < 0 || (uint64_t)offset + want > size)
        {
            std::fclose(f);
            return end < 0 ? FMOD_ERR_FILE_BAD : FMOD_ERR_FILE_EOF;
        }
        if (want > kKitMaxSoundBytes)
        {
            std::fclose(f);
            return FMOD_ERR_MEMORY;
        }
        bytes.resize((size_t)want);
        // A failed seek counts as nothing read. A short read shrinks the buffer below to what
        // arrived, so no zero bytes are passed off as file content.
        size_t got = std::fseek(f, (long)offset, SEEK_SET) == 0 ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
        std::fclose(f);
        bytes.resize(got);
        return FMOD_OK;
    }

    // Builds the sound from PCM: the samples are converted to floats in the kit's own memory, and
    // format and bits remember the source. The caller holds the system's lock, since the new sound
    // is added to its list. On failure nothing is left allocated and `out` is not written.
    FMOD_RESULT KitMakeSound(System::Impl& s, const char* name, FMOD_MODE mode, const KitPcm& pcm, void* userData, Sound** out)
    {
        int bps = KitBytesPerSample(pcm.format);
        if (bps == 0 || pcm.channels < 1 || pcm.channels > FMOD_MAX_OUTPUT_CHANNELS || pcm.rate <= 0)
            return FMOD_ERR_FORMAT;
        size_t frameBytes = (size_t)bps * (size_t)pcm.channels;
        // Integer division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a
        // frame, give 2 frames.
        size_t frames = pcm.size / frameBytes;
        // Keeps the count within 32 bits and below 0xFFFFFFFF, the length that getLength reports
        // for an endless stream.
        if (frames > 0xFFFFFFFEu)
            return FMOD_ERR_MEMORY;
        float* samples = nullptr;
        // Empty PCM is allowed and leaves samples null with 0 frames. The compressed path depends
        // on this to create a sound whose samples come later.
        if (frames)
        {
            samples = (float*)fmodkit::KitAlloc(frames * (size_t)pcm.channels * sizeof(float), FMOD_MEMORY_SAMPLEDATA);
            if (!samples)
                return FMOD_ERR_MEMORY;
            KitConvertToFloat(pcm.bytes, pcm.format, frames * (size_t)pcm.channels, samples);
        }
        Sound* sound = new (std::nothrow) Sound();
        Sound::Impl* impl = sound ? new (std::nothrow) Sound::Impl() : nullptr;
        if (!impl)
        {
            delete sound;
            fmodkit::KitFree(samples, FMOD_MEMORY_SAMPLEDATA);
            return FMOD_ERR_MEMORY;
        }
        impl->system = &s;
        impl->self = sound;
        impl->name = name ? name : "";
        impl->samples = samples;
        impl->frames = (unsigned int)frames;
        impl->channels = pcm.channels;
        impl->frequency = (float)pcm.rate;
        impl->mode = mode;
        impl->format = pcm.format;
        impl->bits = bps * 8;
        impl->loopStart = 0;
        // The loop end is the last frame played, not the one after it: 1000 frames give 999. For
        // an empty sound it is 0, as the subtraction would wrap.
        impl->loopEnd = frames ? (unsigned int)frames - 1 : 0;
        impl->userData = userData;
        sound->m_Impl = impl;
        s.sounds.push_back(sound);
        *out = sound;
        return FMOD_OK;
    }

    // A user stream without end: nothing is read now; the mixer asks the read callback for one
    // piece at a time as the stream's voices reach the frames delivered so far.
    FMOD_RESULT KitMakeEndlessStream(System::Impl& s, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO& exinfo, Sound** out)
    {
        // The channel count and rate were checked to be positive by KitCreateSound; what remains
        // is the upper limit and the format.
        const int bps = KitBytesPerSample(exinfo.format);
        if (bps == 0 || exinfo.numchannels > FMOD_MAX_OUTPUT_CHANNELS)
            return FMOD_ERR_FORMAT;
        if (!exinfo.pcmreadcallback || exinfo.decodebuffersize > (unsigned int)FMOD_MAX_STREAM_DECODE_FRAMES)
            return FMOD_ERR_INVALID_PARAM;
        // The piece size is counted in frames, and a decodebuffersize of 0 selects the default.
        const unsigned int piece = exinfo.decodebuffersize ? exinfo.decodebuffersize : (unsigned int)FMOD_DEFAULT_STREAM_DECODE_FRAMES;
        Sound* sound = new (std::nothrow) Sound();
        Sound::Impl* impl = sound ? new (std::nothrow) Sound::Impl() : nullptr;
        if (!impl)
        {
            delete sound;
            return FMOD_ERR_MEMORY;
        }
        // The vectors report a lack of memory by throwing, unlike the nothrow allocations above.
        // The exception is turned into an error code here so that it does not cross the API.
        try
        {
            impl->streamRaw.assign((size_t)piece * (size_t)bps * (size_t)exinfo.numchannels, 0);
            // Room for two pieces of floats. With 1024 frames of 16-bit stereo the raw buffer has
            // 4096 bytes and the ring 4096 floats.
            impl->streamRing.assign((size_t)2 * piece * (size_t)exinfo.numchannels, 0.0f);
        }
        catch (const std::bad_alloc&)
        {
            delete impl;
            delete sound;
            return FMOD_ERR_MEMORY;
        }
        impl->system = &s;
        impl->self = sound;
        impl->channels = exinfo.numchannels;
        impl->frequency = (float)exinfo.defaultfrequency;
        impl->mode = mode;
        impl->format = exinfo.format;
        impl->bits = bps * 8;
        impl->userData = exinfo.userdata;
        impl->endless = true;
        impl->streamRead = exinfo.pcmreadcallback;
        impl->streamPiece = piece;
        sound->m_Impl = impl;
        s.sounds.push_back(sound);
        *out = sound;
        return FMOD_OK;
    }

    // Chooses how the data is obtained and decoded: user data by callback, then memory or file,
    // whose bytes are taken as raw PCM, WAV, held Ogg Vorbis or fully decoded audio, in this
    // order. The caller holds the system's lock. `*sound` is null after a failure in the checks,
    // so an old handle is not mistaken for a new one.
    FMOD_RESULT KitCreateSound(System::Impl& s, const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
    {
        if (!sound)
            return FMOD_ERR_INVALID_PARAM;
        *sound = nullptr;
        if (!s.initialised)
            return FMOD_ERR_UNINITIALIZED;
        // The size field shows that the caller was built with the same structure layout. With a
        // mismatch, the fields read below could be something else.
        if (exinfo && exinfo->cbsize != (int)sizeof(FMOD_CREATESOUNDEXINFO))
            return FMOD_ERR_INVALID_PARAM;
        void* userData = exinfo ? exinfo->userdata : nullptr;
        if (mode & FMOD_OPENUSER)
        {
            if (!exinfo || exinfo->numchannels < 1 || exinfo->defaultfrequency <= 0)
                return FMOD_ERR_INVALID_PARAM;
            // The largest 32-bit length marks a stream without end, and must be caught before the
            // size limit, which would refuse it.
            if (exinfo->length == 0xFFFFFFFFu)
                return KitMakeEndlessStream(s, mode, *exinfo, sound);
            if ((uint64_t)exinfo->length > kKitMaxSoundBytes)
                return FMOD_ERR_UNSUPPORTED;
            int bps = KitBytesPerSample(exinfo->format);
            if (bps == 0)
                return FMOD_ERR_FORMAT;
            std::vector<unsigned char> bytes(exinfo->length, 0);
            KitPcm pcm;
            pcm.format = exinfo->format;
            pcm.channels = exinfo->numchannels;
            pcm.rate = exinfo->defaultfrequency;
            pcm.size = bytes.size();
            pcm.bytes = bytes.data();
            // The sound is created from the zeroed bytes before the callback has run, because the
            // callback is given the sound's handle. The samples are converted again once the real
            // bytes are there.
            FMOD_RESULT r = KitMakeSound(s, nullptr, mode, pcm, userData, sound);
            if (r != FMOD_OK)
                return r;
            if (exinfo->pcmreadcallback && !bytes.empty())
            {
                // Filled once, in pieces of the decode buffer, as the creator's callback delivers.
                size_t piece = exinfo->decodebuffersize ? (size_t)exinfo->decodebuffersize * (size_t)bps * (size_t)pcm.channels : bytes.size();
                // Example: with 4096 frames of 16-bit stereo a piece is 16384 bytes, so 40000
                // bytes arrive as 16384, 16384 and 7232. A decodebuffersize of 0 asks for
                // everything in one call.
                for (size_t at = 0; at < bytes.size(); at += piece)
                {
                    size_t n = std::min(piece, bytes.size() - at);
                    // A failing callback ends the filling but not the creation: the sound keeps
                    // its full length, and the pieces not asked for stay as zero bytes.
                    if (exinfo->pcmreadcallback(*sound, bytes.data() + at, (unsigned int)n) != FMOD_OK)
                        break;
                }
                // Counts by whole frames rather than by bytes, to match the size of the samples
                // that KitMakeSound allocated.
                KitConvertToFloat(bytes.data(), pcm.format, (size_t)(*sound)->m_Impl->frames * (size_t)pcm.channels, (*sound)->m_Impl->samples);
            }
            return FMOD_OK;
        }
        if (!nameOrData)
            return FMOD_ERR_INVALID_PARAM;
        std::vector<unsigned char> fileBytes;
        const unsigned char* bytes;
        size_t size;
        if (mode & FMOD_OPENMEMORY)
        {
            // A memory block carries no size of its own, so the creation info is required for its
            // length.
            if (!exinfo || (uint64_t)exinfo->length > kKitMaxSoundBytes)
                return FMOD_ERR_INVALID_PARAM;
            bytes = reinterpret_cast<const unsigned char*>(nameOrData);
            size = exinfo->length;
        }
        else
        {
            // The sound's own file functions replace the system's only as a complete set. A partly
            // filled set is ignored, as mixing both would pass a handle from one to the other.
            KitFileFunctions files;
            if (exinfo && exinfo->useropen && exinfo->userclose && exinfo->userread && exinfo->userseek)
            {
                files.fileOpen = exinfo->useropen;
                files.fileClose = exinfo->userclose;
                files.fileRead = exinfo->userread;
                files.fileSeek = exinfo->userseek;
            }
            else
            {
                files.fileOpen = s.fileOpen;
                files.fileClose = s.fileClose;
                files.fileRead = s.fileRead;
                files.fileSeek = s.fileSeek;
            }
            // For a file, offset and length select a slice, for instance one sound inside a larger
            // archive. Without creation info the whole file is read.
            FMOD_RESULT r = KitReadFile(files, nameOrData, exinfo ? exinfo->fileoffset : 0, exinfo ? exinfo->length : 0, fileBytes);
            if (r != FMOD_OK)
                return r;
            // Points into fileBytes, which lives until the function returns and so outlasts the
            // conversion.
            bytes = fileBytes.data();
            size = fileBytes.size();
        }
        KitPcm pcm;
        // Raw data has no header, so the creation info must describe it. This is checked ahead of
        // the tags, so raw samples that happen to begin with "RIFF" are still taken as samples.
        if (mode & FMOD_OPENRAW)
        {
            if (!exinfo || exinfo->numchannels < 1 || exinfo->defaultfrequency <= 0)
                return FMOD_ERR_INVALID_PARAM;
            pcm.bytes = bytes;
            pcm.size = size;
            pcm.format = exinfo->format;
            pcm.channels = exinfo->numchannels;
            pcm.rate = exinfo->defaultfrequency;
        }
        else if (size >= 4 && std::memcmp(bytes, "RIFF", 4) == 0)
        {
            FMOD_RESULT r = KitParseWav(bytes, size, pcm);
            if (r != FMOD_OK)
                return r;
        }
        else if ((mode & FMOD_CREATECOMPRESSEDSAMPLE) && !(mode & FMOD_CREATESTREAM) && fmodkit::ReadOggVorbisHeader(bytes, size, pcm.channels, pcm.rate))
        {
            // Kept compressed: the decode, and FFmpeg's opening with it, wait for the first use.
            unsigned char* held = (unsigned char*)fmodkit::KitAlloc(size, FMOD_MEMORY_SAMPLEDATA);
            if (!held)
                return FMOD_ERR_MEMORY;
            // A copy is needed because the source is either the caller's memory or fileBytes, and
            // the decode happens long after this call.
            std::memcpy(held, bytes, size);
            // Makes a sound with 0 frames that already knows its channels and rate from the
            // header. FinishDecode later supplies samples, length and loop points.
            pcm.bytes = nullptr;
            pcm.size = 0;
            pcm.format = FMOD_SOUND_FORMAT_PCMFLOAT;
            // In memory mode nameOrData is the audio data and not text, so it must not be taken as
            // a name.
            FMOD_RESULT r = KitMakeSound(s, (mode & FMOD_OPENMEMORY) ? nullptr : nameOrData, mode, pcm, userData, sound);
            if (r != FMOD_OK)
            {
                // Until the sound exists nobody else owns the copy; after that, FinishDecode or
                // Sound::release frees it.
                fmodkit::KitFree(held, FMOD_MEMORY_SAMPLEDATA);
                return r;
            }
            (*sound)->m_Impl->compressed = held;
            (*sound)->m_Impl->compressedSize = size;
            (*sound)->m_Impl->compressedRate = pcm.rate;
            return FMOD_OK;
        }
        else
        {
            fmodkit::DecodedPcm decoded;
            // The limit is counted in floats: 2^30 bytes at 4 bytes each allow 268435456 samples
            // over all channels.
            FMOD_RESULT r = fmodkit::DecodeCompressed(bytes, size, kKitMaxSoundBytes / sizeof(float), decoded);
            if (r != FMOD_OK)
                return r;
            pcm.bytes = reinterpret_cast<const unsigned char*>(decoded.samples.data());
            pcm.size = decoded.samples.size() * sizeof(float);
            pcm.format = FMOD_SOUND_FORMAT_PCMFLOAT;
            pcm.channels = decoded.channels;
            pcm.rate = decoded.rate;
            return KitMakeSound(s, (mode & FMOD_OPENMEMORY) ? nullptr : nameOrData, mode, pcm, userData, sound);
        }
        return KitMakeSound(s, (mode & FMOD_OPENMEMORY) ? nullptr : nameOrData, mode, pcm, userData, sound);
    }
}

// Decodes a sound that was kept compressed, at the first call that needs its samples or length.
// Further calls are cheap: a decoded sound has no compressed data left, and a failed one gives its
// stored error again. Call it with the system's lock held; the first call can take long.
FMOD_RESULT Sound::Impl::FinishDecode()
{
    if (!compressed)
        return decodeFailure;
    fmodkit::DecodedPcm decoded;
    // The result is checked against compressedRate and not against frequency, as setDefaults may
    // have changed the latter since creation.
    FMOD_RESULT r = fmodkit::DecodeCompressed(compressed, compressedSize, kKitMaxSoundBytes / sizeof(float), decoded);
    // The headers read at creation gave the channels and rate the sound has answered since.
    if (r == FMOD_OK && (decoded.channels != channels || decoded.rate != compressedRate))
        r = FMOD_ERR_FORMAT;
    float* decodedSamples = nullptr;
    const size_t decodedFrames = r == FMOD_OK ? decoded.samples.size() / (size_t)channels : 0;
    if (r == FMOD_OK && decodedFrames > 0xFFFFFFFEu)
        r = FMOD_ERR_MEMORY;
    if (r == FMOD_OK && !(decodedSamples = (float*)fmodkit::KitAlloc(decoded.samples.size() * sizeof(float), FMOD_MEMORY_SAMPLEDATA)))
        r = FMOD_ERR_MEMORY;
    // The compressed copy is freed on success and on failure alike, so the decode is tried once
    // and its failure is remembered in decodeFailure.
    fmodkit::KitFree(compressed, FMOD_MEMORY_SAMPLEDATA);
    compressed = nullptr;
    compressedSize = 0;
    if (r != FMOD_OK)
    {
        std::fprintf(stderr, "The compressed sound %s%s%s cannot be decoded at its first use: %s\n", name.empty() ? "from memory" : "'",
                     name.c_str(), name.empty() ? "" : "'", FMOD_ErrorString(r));
        decodeFailure = r;
        return r;
    }
    std::memcpy(decodedSamples, decoded.samples.data(), decoded.samples.size() * sizeof(float));
    // The sound was created without samples, so no earlier buffer is lost here.
    samples = decodedSamples;
    frames = (unsigned int)decodedFrames;
    // Loop points cannot have been set before this, since setLoopPoints finishes the decode first.
    loopStart = 0;
    loopEnd = frames ? frames - 1 : 0;
    return FMOD_OK;
}

// Asks the creator's callback for the next piece and converts it into the ring. It returns false
// when the callback fails.
bool Sound::Impl::PullStreamPiece()
{
    // The raw piece starts zeroed, so a callback that fills less leaves silence, never old bytes.
    std::fill(streamRaw.begin(), streamRaw.end(), (unsigned char)0);
    if (streamRead(self, streamRaw.data(), (unsigned int)streamRaw.size()) != FMOD_OK)
    {
        // A failed pull is counted and leaves streamEnd and the ring as they were, so the next
        // pull asks for the same place in the ring again.
        ++streamUnderruns;
        return false;
    }
    // Pieces land whole: the ring holds two, and the n-th piece fills half n % 2.
    const size_t floats = (size_t)streamPiece * (size_t)channels;
    // With pieces of 1024 frames and streamEnd at 3072, this is piece 3 and goes into the second
    // half, over piece 1. The ring thus holds the two latest pieces. streamEnd has to stay a
    // multiple of streamPiece for this to work, which the whole-piece step below ensures.
    float* half = streamRing.data() + (size_t)((streamEnd / streamPiece) % 2u) * floats;
    KitConvertToFloat(streamRaw.data(), format, floats, half);
    streamEnd += streamPiece;
    return true;
}

FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->lock);
    return KitCreateSound(*m_Impl, name_or_data, mode, exinfo, sound);
}

// Goes through createSound, which takes the lock. The added flag also keeps Ogg Vorbis data off
// the held-compressed path, so a stream is decoded at creation even if FMOD_CREATECOMPRESSEDSAMPLE
// is set.
FMOD_RESULT System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    // Streams are decoded whole for now; the voice plays them like samples.
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

FMOD_RESULT Sound::release()
{
    System::Impl* s = m_Impl->system;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    // Voices that play this sound read its samples, so they are finished before the memory goes.
    for (size_t i = 0; i < s->voices.size(); ++i)
        if (s->voices[i].active && s->voices[i].sound == m_Impl)
            s->FinishVoice((int)i, true);
    fmodkit::KitFree(m_Impl->samples, FMOD_MEMORY_SAMPLEDATA);
    // Still set if the sound was never decoded; FinishDecode sets it to null after freeing it.
    fmodkit::KitFree(m_Impl->compressed, FMOD_MEMORY_SAMPLEDATA);
    s->sounds.erase(std::remove(s->sounds.begin(), s->sounds.end(), this), s->sounds.end());
    delete m_Impl;
    delete this;
    return FMOD_OK;
}

// May decode a compressed sound first, as its length is not known before, and so can return a
// decode error.
FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    if (!length)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    if (FMOD_RESULT r = m_Impl->FinishDecode(); r != FMOD_OK)
        return r;
    if (m_Impl->endless && (lengthtype == FMOD_TIMEUNIT_PCM || lengthtype == FMOD_TIMEUNIT_MS || lengthtype == FMOD_TIMEUNIT_PCMBYTES))
    {
        *length = 0xFFFFFFFFu;
        return FMOD_OK;
    }
    switch (lengthtype)
    {
        case FMOD_TIMEUNIT_PCM: *length = m_Impl->frames; return FMOD_OK;
        // Uses the sound's present default frequency, which setDefaults can change: 44100 frames
        // at 22050 Hz are 2000 ms.
        case FMOD_TIMEUNIT_MS: *length = (unsigned int)((double)m_Impl->frames * 1000.0 / m_Impl->frequency); return FMOD_OK;
        // Measured in the source format and not in the floats held in memory: 1000 frames of
        // 16-bit stereo are 4000 bytes.
        case FMOD_TIMEUNIT_PCMBYTES: *length = m_Impl->frames * (unsigned int)m_Impl->channels * (unsigned int)(m_Impl->bits / 8); return FMOD_OK;
        default: return FMOD_ERR_INVALID_PARAM;
    }
}

FMOD_RESULT Sound::getFormat(int* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    // Needs no decode, as format, channels and bits are set at creation even for a sound kept
    // compressed. The type is reported as 0 for every sound.
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    if (type)
        *type = 0;
    if (format)
        *format = m_Impl->format;
    if (channels)
        *channels = m_Impl->channels;
    if (bits)
        *bits = m_Impl->bits;
    return FMOD_OK;
}

FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    if (frequency)
        *frequency = m_Impl->frequency;
    if (volume)
        *volume = m_Impl->volume;
    if (pan)
        *pan = m_Impl->pan;
    if (priority)
        *priority = m_Impl->priority;
    return FMOD_OK;
}

FMOD_RESULT Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    if (!std::isfinite(frequency) || !std::isfinite(volume) || !std::isfinite(pan))
        return FMOD_ERR_INVALID_FLOAT;
    // A frequency of 0 is refused because getLength and Channel::getPosition divide by it.
    // Priorities out of range are refused as well, while volume and pan are clamped.
    if (frequency <= 0.0f || priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    m_Impl->frequency = frequency;
    m_Impl->volume = std::clamp(volume, 0.0f, 1.0f);
    m_Impl->pan = std::clamp(pan, -1.0f, 1.0f);
    m_Impl->priority = priority;
    return FMOD_OK;
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode)
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    // Replaces the whole mode, unlike Channel::setMode, which merges in selected bits.
    m_Impl->mode = mode;
    return FMOD_OK;
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode)
{
    if (!mode)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *mode = m_Impl->mode;
    return FMOD_OK;
}

FMOD_RESULT Sound::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype)
{
    // Loop points are taken in PCM frames only; other units fail before the lock and the decode.
    if (loopstarttype != FMOD_TIMEUNIT_PCM || loopendtype != FMOD_TIMEUNIT_PCM)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    if (FMOD_RESULT r = m_Impl->FinishDecode(); r != FMOD_OK)
        return r;
    // The end frame belongs to the loop, so it must lie below the frame count: 999 is the highest
    // for 1000 frames. Start and end may be equal, and an empty sound accepts no loop points.
    if (loopstart > loopend || loopend >= m_Impl->frames)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->loopStart = loopstart;
    m_Impl->loopEnd = loopend;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend, FMOD_TIMEUNIT loopendtype)
{
    if (loopstarttype != FMOD_TIMEUNIT_PCM || loopendtype != FMOD_TIMEUNIT_PCM)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    // Makes sure the points describe the decoded sound; until then a compressed one has a loop end
    // of 0.
    if (FMOD_RESULT r = m_Impl->FinishDecode(); r != FMOD_OK)
        return r;
    if (loopstart)
        *loopstart = m_Impl->loopStart;
    if (loopend)
        *loopend = m_Impl->loopEnd;
    return FMOD_OK;
}

FMOD_RESULT Sound::setUserData(void* userdata)
{
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    m_Impl->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Sound::getUserData(void** userdata)
{
    if (!userdata)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    *userdata = m_Impl->userData;
    return FMOD_OK;
}

FMOD_RESULT Sound::getName(char* name, int namelen)
{
    if (!name || namelen <= 0)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(m_Impl->system->lock);
    std::snprintf(name, (size_t)namelen, "%s", m_Impl->name.c_str());
    return FMOD_OK;
}

// ---- the WAV writer ----

namespace
{
    // Guards the problem text, which the writer may set on one thread while another reads or
    // clears it.
    std::mutex g_WavProblemLock;
    // Holds the first problem since the last clear and is shared by the sinks. Empty means none
    // was recorded.
    std::string g_WavProblem;
}

// Returns a copy made under the lock, so the caller can use it while the text changes.
std::string FMOD::GetWavOutputProblem()
{
    std::lock_guard<std::mutex> guard(g_WavProblemLock);
    return g_WavProblem;
}

void FMOD::ClearWavOutputProblem()
{
    std::lock_guard<std::mutex> guard(g_WavProblemLock);
    g_WavProblem.clear();
}

namespace fmodkit
{
    // Marks the sink as failed, after which Write and PatchHeader do nothing. The message is
    // recorded only if none is waiting, so a later error does not hide the first cause.
    void WavSink::Fail(int error)
    {
        if (failed)
            return;
        failed = true;
        std::lock_guard<std::mutex> guard(g_WavProblemLock);
        // An error number of 0 would describe success, so a general input/output error takes its
        // place.
        if (g_WavProblem.empty())
            g_WavProblem = "The audio output file '" + path + "' cannot be written: " + std::strerror(error != 0 ? error : EIO);
    }

    // Starts a new file and writes its header straight away. It returns false if the file cannot
    // be opened or written, and the sink is then left without a file.
    bool WavSink::Open(const char* p, int ch, int r)
    {
        // An earlier file gets its final sizes and is closed first, while path, channels and rate
        // still describe it.
        Close();
        failed = false;
        // A missing or empty path is refused without recording a problem.
        if (!p || !*p)
            return false;
        path = p;
        file = std::fopen(p, "wb");
        if (!file)
        {
            Fail(errno);
            return false;
        }
        // Our own buffer: the C library would allocate its own at the first write, on the mixer thread.
        std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
        channels = ch;
        rate = r;
        dataBytes = 0;
        // Reserves the 58 header bytes ahead of the samples, and shows at once whether the place
        // takes data. Channels, rate and dataBytes must be set before, as the header is built from
        // them.
        PatchHeader();
        if (failed)
        {
            // Nothing can be written there (a full disk, a device that takes no bytes).
            std::fclose(file);
            file = nullptr;
            return false;
        }
        return true;
    }

    // Appends interleaved floats. `count` is in single samples, so 512 stereo frames are 1024
    // samples and add 4096 bytes. To be called after an Open that returned true.
    void WavSink::Write(const float* samples, size_t count)
    {
        if (failed)
            return;
        if (std::fwrite(samples, sizeof(float), count, file) != count)
            Fail(errno);
        dataBytes += count * sizeof(float);
    }

    // Writes the header for the data so far and returns to the end of the file. It runs once at
    // opening and again at closing, when the sizes are known.
    void WavSink::PatchHeader()
    {
        if (failed)
            return;
        // 32-bit float WAVE: "fmt " of 18 bytes, a "fact" chunk with the frame count, then the data.
        unsigned char h[58];
        auto put32 = [&](int at, uint32_t v) {
            h[at] = (unsigned char)v;
            h[at + 1] = (unsigned char)(v >> 8);
            h[at + 2] = (unsigned char)(v >> 16);
            h[at + 3] = (unsigned char)(v >> 24);
        };
        auto put16 = [&](int at, uint32_t v) {
            h[at] = (unsigned char)v;
            h[at + 1] = (unsigned char)(v >> 8);
        };
        // The size fields have 32 bits. The cap leaves room for the header, so the sum in the next
        // field cannot wrap for very long recordings.
        uint32_t data = (uint32_t)std::min<uint64_t>(dataBytes, 0xFFFFFFFFu - 58);
        std::memcpy(h, "RIFF", 4);
        // The RIFF size leaves out the first 8 bytes: 58 - 8 = 50, plus the data.
        put32(4, 50 + data);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(16, 18);
        // Tag 3 marks float samples, the same value that KitParseWav accepts together with 32
        // bits.
        put16(20, 3);
        put16(22, (uint32_t)channels);
        put32(24, (uint32_t)rate);
        // Bytes per second: 48000 Hz stereo gives 48000 * 2 * 4 = 384000. The next field is the
        // size of one frame, 8 bytes in this case.
        put32(28, (uint32_t)rate * (uint32_t)channels * 4);
        put16(32, (uint32_t)channels * 4);
        put16(34, 32);
        put16(36, 0);
        std::memcpy(h + 38, "fact", 4);
        put32(42, 4);
        // The frame count: 4096 data bytes in stereo are 4096 / 8 = 512 frames.
        put32(46, data / (4u * (uint32_t)channels));
        std::memcpy(h + 50, "data", 4);
        put32(54, data);
        // Remembers where the samples end. In a new file this is 0, and the position is then set
        // to 58, right behind the header, so the first samples do not overwrite it. The flush
        // brings write errors out now instead of at some later write.
        long at = std::ftell(file);
        // A file that cannot be positioned (a pipe) cannot take the header's sizes either.
        if (at < 0 || std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof(h), file) != sizeof(h) ||
            std::fseek(file, at < (long)sizeof(h) ? (long)sizeof(h) : at, SEEK_SET) != 0 || std::fflush(file) != 0)
            Fail(errno);
    }

    void WavSink::Close()
    {
        // Makes a second Close, or one without an Open, harmless.
        if (!file)
            return;
        PatchHeader();
        // fclose writes out what is still buffered, so a full disk may show up only here. The
        // stream is gone even if it fails, which is why the pointer is cleared in both cases.
        if (std::fclose(file) != 0)
            Fail(errno);
        file = nullptr;
    }
}
