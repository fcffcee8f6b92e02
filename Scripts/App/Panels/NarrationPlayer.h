#pragma once

// App.NarrationPlayer: plays the spoken narration of a part or topic. A text resource maps
// narration keys to clip names; a clip is loaded from the resources when it is first asked for
// and played through the one audio source of the scene object kNarrationSourceObject. The finished
// event fires once when the source stops playing. App.EventRelay carries one parameterless event
// that scene wiring can raise.

#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include "Platform/Kavrin/KavrinDictionary.h"

#include <string>

namespace ZolvaEngine
{
struct AudioClip;
struct AudioSource;
}

namespace App
{
// The clip table: <narration><clip key="..." clip="..."/>...</narration>.
inline constexpr const char kNarrationClipTableResource[] = "Narration/clips";
inline constexpr const char kNarrationKeyAttribute[] = "key";
inline constexpr const char kNarrationClipAttribute[] = "clip";
// Clips are the resources kNarrationClipFolder + clip name.
inline constexpr const char kNarrationClipFolder[] = "Narration/";
inline constexpr const char kNarrationSourceObject[] = "NarrationAudio";
inline constexpr const char kNarrationSourceType[] = "AudioSource";
// Key normalisation: a leading marker is removed wherever it occurs, a later one cuts the key; a
// side word after the first character cuts the key one character before it ("Lung_left" and
// "Lung_right" share "Lung").
inline constexpr const char kNarrationMarker[] = "#";
inline constexpr const char kNarrationSideFirst[] = "left";
inline constexpr const char kNarrationSideSecond[] = "right";
// A part name's narration key follows its first separator.
inline constexpr char16_t kNarrationKeySeparator = u'~';
inline constexpr const char kNarrationAnalyticsCategory[] = "Narration";
inline constexpr const char kNarrationAnalyticsAction[] = "Play";

struct NarrationPlayer
{
    SingletonBehaviour<NarrationPlayer> base;
    kavrin::Dictionary<kavrin::String*, kavrin::String*>* clipTable;
    kavrin::String* currentClipName;
    ZolvaEngine::AudioClip* currentClip;
    ZolvaEngine::AudioSource* audioSource;
    bool wasPlaying;
    ZolvaEngine::Events::ZolvaEvent* finished;
};

struct EventRelay
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::Events::ZolvaEvent* onRaised;
};

// What the player asks of the audio engine. Unset entries use the engine's audio source and
// resources; tests give their own.
struct NarrationAudioHooks
{
    bool (*isPlaying)(ZolvaEngine::AudioSource* source) = nullptr;
    void (*play)(ZolvaEngine::AudioSource* source, ZolvaEngine::AudioClip* clip) = nullptr;
    ZolvaEngine::AudioClip* (*loadClip)(kavrin::String* path) = nullptr;
    ZolvaEngine::AudioSource* (*findSource)() = nullptr;
};
void NarrationPlayer_SetAudioHooks(const NarrationAudioHooks& hooks);

void NarrationPlayer_ctor(NarrationPlayer* self);
NarrationPlayer* NarrationPlayer_get_Instance();
void NarrationPlayer_Awake(NarrationPlayer* self);
void NarrationPlayer_Update(NarrationPlayer* self);
bool NarrationPlayer_Play(NarrationPlayer* self, kavrin::String* key);
bool NarrationPlayer_HasClip(NarrationPlayer* self, kavrin::String* key);
bool NarrationPlayer_HasClipForName(NarrationPlayer* self, kavrin::String* name);
bool NarrationPlayer_TryKeyFromName(NarrationPlayer* self, kavrin::String* name, kavrin::String*& key);
bool NarrationPlayer_LoadClipForName(NarrationPlayer* self, kavrin::String* name);
kavrin::String* NarrationPlayer_Normalize(kavrin::String* key);
std::u16string NarrationPlayer_NormalizeText(const std::u16string& key);
// Fills the table from the clip-table text (the resource's element walk); the first entry of a
// key is kept, an element without a key is skipped.
void NarrationPlayer_ReadClipTable(NarrationPlayer* self, kavrin::String* text);

void EventRelay_ctor(EventRelay* self);
void EventRelay_Raise(EventRelay* self);

void NarrationPlayer_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_NarrationPlayer);
KAVRIN_DECLARE_CLASS(App_EventRelay);
