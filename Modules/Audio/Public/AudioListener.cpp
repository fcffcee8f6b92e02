/*
 * Feeds a listener's position, velocity and orientation to FMOD and to the shared spatializer
 * block, and chains script filters into a channel group of the audio manager. AddToManager puts
 * the listener on a main-thread list, applies its filters and runs a first DoUpdate; from then on
 * Update or FixedUpdate calls DoUpdate, according to a mode that is settled once. The end of the
 * list matters: the default spatializer data takes its matrix from there. Extension properties are
 * a separate store of name and value entries.
 */
#include "Modules/Audio/Public/AudioListener.h"

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioEffectPlugins.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cstring>

ZOLVA_IMPLEMENT_CLASS(AudioBehaviour, 180, kClassAbstract)
ZOLVA_IMPLEMENT_CLASS(AudioListener, 81, kClassNoFlags)

namespace
{
// Holds plain pointers in order of activation and owns none of them, so a listener must be off the
// list before it is destroyed; DoUpdate dereferences the last entry.
std::vector<AudioListener*>& AudioListenerActiveList()
{
    static std::vector<AudioListener*> s_Listeners;
    return s_Listeners;
}

// A direction shorter than this cannot be normalised reliably: the fixed axis stands in.
const float kAudioListenerMinimumDirection = 1e-5f;

Vector3f AudioListenerDirection(const Vector3f& v, const Vector3f& fallback)
{
    const float length = Magnitude(v);
    // A vector (0, 0, 2) gives (0, 0, 1), while a zero vector gives the fallback instead of a
    // division by zero. A NaN length fails the comparison and ends in the fallback too.
    return length > kAudioListenerMinimumDirection ? v / length : fallback;
}

FMOD_VECTOR AudioListenerKitVector(const Vector3f& v)
{
    return FMOD_VECTOR{v.x, v.y, v.z};
}
}

AudioListener::AudioListener(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

// The active list is the main thread's: the destructor may run on the deletion thread.
AudioListener::~AudioListener() = default;

void AudioListener::MainThreadCleanup()
{
    // Normally deactivation has taken the listener off already; one destroyed without it must
    // not stay listed.
    std::vector<AudioListener*>& list = AudioListenerActiveList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    Super::MainThreadCleanup();
}

// This is the live list, not a copy: activating or deactivating a listener while iterating over it
// invalidates the iterators.
const std::vector<AudioListener*>& AudioListener::GetActiveListeners()
{
    return AudioListenerActiveList();
}

void AudioListener::Reset()
{
    Super::Reset();
    m_ExtensionProperties.clear();
    m_ExtensionProperties.shrink_to_fit();
}

void AudioListener::AddToManager()
{
    GameObject* go = GetGameObject();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    // Seeds the last position so that the DoUpdate below computes zero velocity. A listener
    // enabled 100 units from its old position would otherwise report a jump of 6000 units per
    // second at 60 frames per second.
    if (transform != nullptr)
        m_LastPosition = transform->GetPosition();
    std::vector<AudioListener*>& list = AudioListenerActiveList();
    // Joined before DoUpdate, so that a newly added listener is already the last entry when the
    // default spatializer matrix is copied. One that is listed already keeps its place.
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    ApplyFilters();
    DoUpdate();
}

void AudioListener::InitializeClass()
{
    REGISTER_MESSAGE_VOID(AudioListener, kOnDidAddComponent, OnAddComponent);
}

void AudioListener::OnAddComponent()
{
    // Only a listener that is heard chains filters.
    const std::vector<AudioListener*>& list = AudioListenerActiveList();
    // ApplyFilters walks all components again, not just the new one; this is harmless to filters
    // already chained, because each DSP is removed before it is added.
    if (std::find(list.begin(), list.end(), this) != list.end())
        ApplyFilters();
}

void AudioListener::ApplyFilters()
{
    GameObject* go = GetGameObject();
    AudioManager* manager = GetAudioManagerPtr();
    if (go == nullptr || manager == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_zolva_cast<MonoBehaviour>(go->GetComponentAtIndex(i));
        if (behaviour == nullptr)
            continue;
        FMOD::DSP* dsp = GetOrCreateAudioFilterDSP(*behaviour);
        if (dsp == nullptr)
            continue;
        AudioCustomFilter* filter = behaviour->GetAudioCustomFilter();
        // Tested before anything is changed, so a filter that a source is playing through keeps
        // its connection and does not get this listener.
        if (filter->m_PlayingSource != nullptr)
        {
            WarningStringInstance("GameObject has both an AudioSource and an AudioListener attached. While built-in filters "
                                "like lowpass are instantiated separately, the custom script DSP filter components may only "
                                "be used by either the AudioSource or AudioListener at a time. In this case it was attached "
                                "to the AudioSource firstly, so it remains connected to that.",
                                GetInstanceID());
            continue;
        }
        filter->m_Listener = this;
        // Detaches the DSP from wherever it was connected, so repeated calls do not chain it
        // twice. A failure is logged and the add is still tried.
        FMOD_RESULT result = dsp->remove();
        if (result != FMOD_OK)
            ErrorStringFormat("%s(%d) : Error executing %s (%s)", "Modules/Audio/Public/AudioListener", __LINE__,
                              "dsp->remove()", FMOD_ErrorString(result));
        result = manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr);
        if (result != FMOD_OK)
            ErrorStringFormat("%s(%d) : Error executing %s (%s)", "Modules/Audio/Public/AudioListener", __LINE__,
                              "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)", FMOD_ErrorString(result));
    }
}

void AudioListener::ReleaseFilterDSPs()
{
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return;
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
        if (MonoBehaviour* behaviour = dynamic_zolva_cast<MonoBehaviour>(go->GetComponentAtIndex(i)))
            if (AudioCustomFilter* filter = behaviour->GetAudioCustomFilter())
                filter->ReleaseDSP();
}

// Changes the list only; filter DSPs are released separately by ReleaseFilterDSPs. If this was the
// last entry, the one before it supplies the default spatializer matrix from the next DoUpdate on.
void AudioListener::RemoveFromManager()
{
    std::vector<AudioListener*>& list = AudioListenerActiveList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// No physics simulation component exists in this system, so every listener follows the frame.
void AudioListener::DecideUpdateMode()
{
    // A mode that is already set is kept, so only one of Update and FixedUpdate moves the
    // listener. If both did, the second would find no displacement and overwrite the velocity with
    // zero.
    if (m_UpdateMode == kUndecided)
        m_UpdateMode = kFrame;
}

void AudioListener::Update()
{
    DecideUpdateMode();
    if (m_UpdateMode == kFrame)
        DoUpdate();
}

void AudioListener::FixedUpdate()
{
    DecideUpdateMode();
    if (m_UpdateMode == kFixedStep)
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    GameObject* go = GetGameObject();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldMatrix = transform->GetLocalToWorldMatrix();
    TimeManager* time = GetTimeManagerPtr();
    const float inverseFrameTime = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    // Moving 0.5 units with an inverse frame time of 60 gives 30 units per second. Without a time
    // manager the factor is 0 and so is the velocity.
    m_Velocity = (position - m_LastPosition) * inverseFrameTime;
    // FMOD expects forward and up to have unit length, hence the normalisation with a fixed axis
    // as fallback.
    const Vector3f forward = AudioListenerDirection(transform->TransformDirection(Vector3f::zAxis), Vector3f::zAxis);
    const Vector3f up = AudioListenerDirection(transform->TransformDirection(Vector3f::yAxis), Vector3f::yAxis);

    AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr && manager->GetFMODSystem() != nullptr)
    {
        const FMOD_VECTOR kit[4] = {AudioListenerKitVector(position), AudioListenerKitVector(m_Velocity),
                                    AudioListenerKitVector(forward), AudioListenerKitVector(up)};
        const FMOD_RESULT result = manager->GetFMODSystem()->set3DListenerAttributes(0, &kit[0], &kit[1], &kit[2], &kit[3]);
        if (result != FMOD_OK)
            ErrorStringFormat("%s(%d) : Error executing %s (%s)", "Modules/Audio/Public/AudioListener", __LINE__,
                              "GetFMODSystem()->set3DListenerAttributes(0, &pos, &vel, &forward, &up)", FMOD_ErrorString(result));
    }
    // Spatializers without data of their own hear the listener heard: the last one enabled.
    const std::vector<AudioListener*>& list = AudioListenerActiveList();
    // The matrix may belong to another listener than the one updating, and is then as recent as
    // that listener's own last update.
    if (!list.empty())
        std::memcpy(GetDefaultSpatializerData().listenermatrix, list.back()->m_WorldMatrix.GetPtr(), sizeof(float) * 16);
    // Must come after the velocity, which needs the position of the previous update.
    m_LastPosition = position;
}

int AudioListener::ReadExtensionName(int index) const
{
    // An index out of range gives 0, which a caller cannot tell from a stored 0; compare with
    // GetNumExtensionProperties first where that matters.
    return index >= 0 && index < GetNumExtensionProperties() ? m_ExtensionProperties[index].extensionName : 0;
}

int AudioListener::ReadExtensionPropertyName(int index) const
{
    return index >= 0 && index < GetNumExtensionProperties() ? m_ExtensionProperties[index].propertyName : 0;
}

float AudioListener::ReadExtensionPropertyValue(int index) const
{
    return index >= 0 && index < GetNumExtensionProperties() ? m_ExtensionProperties[index].value : 0.0f;
}

// Removes all entries of that name by moving the last one into the gap, which does not keep the
// order. Going backwards, the moved entry has already been checked: clearing 5 from names [5, 7,
// 5] drops index 2, keeps 7, then moves 7 to index 0, leaving [7].
void AudioListener::ClearExtensionProperties(int extensionName)
{
    for (int i = GetNumExtensionProperties() - 1; i >= 0; --i)
    {
        if (m_ExtensionProperties[i].extensionName != extensionName)
            continue;
        m_ExtensionProperties[i] = m_ExtensionProperties.back();
        m_ExtensionProperties.pop_back();
    }
}
