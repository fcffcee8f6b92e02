// App.NarrationPlayer and App.EventRelay: narration clips by key, and a raisable event.

#include "Scripts/App/Panels/NarrationPlayer.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/Engine/AudioModule/AudioModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

// Looks up narration clip names by key, loads the clip and plays it through one audio source.
// Awake builds the table and finds the source, so it has to run before playback can be heard. Each
// lookup normalises its key first, and loading keeps the last clip with its name, so a clip loaded
// ahead is ready when Play asks for it. Update works apart from this path: it compares the
// source's state with that of the previous frame to raise the finished event. The relay at the end
// is independent of the player and shares no state with it.
KAVRIN_DECLARE_CLASS(Dictionary_AppString_String);

namespace App
{
namespace
{
// In each of these bindings the text names the engine method and the last argument gives the C++
// signature it is called through, so the two have to agree.
KAVRIN_EXTERN(NarrationSourceIsPlaying, "ZolvaEngine.AudioSource::get_isPlaying()", bool(ZolvaEngine::AudioSource*));
KAVRIN_EXTERN(NarrationSourceSetClip, "ZolvaEngine.AudioSource::set_clip(ZolvaEngine.AudioClip)", void(ZolvaEngine::AudioSource*, ZolvaEngine::AudioClip*));
KAVRIN_EXTERN(NarrationComponentByName, "ZolvaEngine.GameObject::GetComponentByName(System.String)",
              ZolvaEngine::Component*(ZolvaEngine::GameObject*, kavrin::String*));
KAVRIN_EXTERN(NarrationSourcePlay, "ZolvaEngine.AudioSource::Play(System.UInt64)", void(ZolvaEngine::AudioSource*, kavrin::UInt64));

// One set for the whole process, shared by every player. Each entry is tested on its own where it
// is used, so a single one can be replaced while the rest still reach the engine.
NarrationAudioHooks s_NarrationHooks;

using NarrationTable = kavrin::Dictionary<kavrin::String*, kavrin::String*>;

// Widens byte by byte, which is right for ASCII only; the marker and side words passed in are
// ASCII.
std::u16string NarrationUtf16(const char* text)
{
    std::u16string out;
    for (const char* c = text; *c; ++c)
        out.push_back(static_cast<char16_t>(*c));
    return out;
}

// Copies by length, not up to a terminator. It does no null check, so callers test the string
// first.
std::u16string NarrationChars(kavrin::String* text)
{
    return std::u16string(kavrin_string_chars(text), static_cast<size_t>(kavrin_string_length(text)));
}

kavrin::String* NarrationString(const std::u16string& text) { return kavrin_string_new_utf16(text.data(), text.size()); }

// The null test comes first, so the engine's conversion gets a real pointer; a non-null object can
// still count as gone.
bool NarrationAlive(ZolvaEngine::Object* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(object); }

bool NarrationIsPlaying(ZolvaEngine::AudioSource* source)
{
    // The hook answers before the liveness test, so a test's source need not be a real engine
    // object. Callers pass a non-null source, as its base address is taken below.
    if (s_NarrationHooks.isPlaying)
        return s_NarrationHooks.isPlaying(source);
    return NarrationAlive(&source->base.base.base) && NarrationSourceIsPlaying(source);
}

void NarrationPlayClip(ZolvaEngine::AudioSource* source, ZolvaEngine::AudioClip* clip)
{
    if (s_NarrationHooks.play)
    {
        s_NarrationHooks.play(source, clip);
        return;
    }
    // Play takes no clip argument, so the clip must be assigned to the source first.
    NarrationSourceSetClip(source, clip);
    NarrationSourcePlay(source, 0);
}

ZolvaEngine::AudioClip* NarrationLoadClip(kavrin::String* path)
{
    if (s_NarrationHooks.loadClip)
        return s_NarrationHooks.loadClip(path);
    ZolvaEngine::Object* loaded = ZolvaEngine::Resources_LoadOf(path, ZolvaEngine_AudioClip);
    // The cast relies on the load above having asked for the AudioClip class.
    return NarrationAlive(loaded) ? reinterpret_cast<ZolvaEngine::AudioClip*>(loaded) : nullptr;
}

ZolvaEngine::AudioSource* NarrationFindSource()
{
    if (s_NarrationHooks.findSource)
        return s_NarrationHooks.findSource();
    ZolvaEngine::GameObject* holder = ZolvaEngine::GameObject_Find(kavrin_string_new(kNarrationSourceObject));
    // Taking &holder->base only when holder is set keeps a null result null. Without a source the
    // player still runs: Update sees nothing playing and NarrationPlayCurrent returns at once.
    if (!NarrationAlive(holder ? &holder->base : nullptr))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning,
                                   (std::string("NarrationPlayer: there is no object \"") + kNarrationSourceObject + "\"; narration stays silent").c_str(),
                                   nullptr);
        return nullptr;
    }
    ZolvaEngine::Component* found = NarrationComponentByName(holder, kavrin_string_new(kNarrationSourceType));
    return NarrationAlive(found ? &found->base : nullptr) ? reinterpret_cast<ZolvaEngine::AudioSource*>(found) : nullptr;
}

void NarrationLog(const std::string& text) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, text.c_str(), nullptr); }

void NarrationAddEntry(NarrationPlayer* self, bcl::XmlReader* reader)
{
    kavrin::String* key = bcl::XmlReader_GetAttribute(reader, kavrin_string_new(kNarrationKeyAttribute));
    if (key == nullptr)
        return;
    // Keys are stored as written while lookups normalise theirs, so an entry is found only if its
    // key is already in normalised form, such as "Lung" and not "Lung_left".
    if (kavrin::dictionary_detail::ContainsKey(self->clipTable, key))
        return;
    kavrin::String* clip = bcl::XmlReader_GetAttribute(reader, kavrin_string_new(kNarrationClipAttribute));
    // A missing clip attribute is stored as an empty string, so the table gets no null values and
    // HasClip still reports the key.
    kavrin::dictionary_detail::Add(self->clipTable, key, clip != nullptr ? clip : kavrin_string_empty());
}

// Keeps a table that already exists, so entries read earlier stay.
void NarrationEnsureTable(NarrationPlayer* self)
{
    if (self->clipTable == nullptr)
        self->clipTable = reinterpret_cast<NarrationTable*>(kavrin_object_new(Dictionary_AppString_String));
}

// Loads the clip of a table entry into the current clip (a clip already loaded under that name is
// kept); false when no clip could be loaded.
bool NarrationLoadEntry(NarrationPlayer* self, kavrin::String* clipName)
{
    // The name alone is not enough: after a failed load currentClip is null though the name is
    // set, so the next request tries again.
    if (self->currentClip != nullptr && self->currentClipName != nullptr && kavrin_string_equal(self->currentClipName, clipName))
        return true;
    self->currentClipName = clipName;
    const std::string path = std::string(kNarrationClipFolder) + ZolvaEngine::ScriptText(clipName);
    self->currentClip = NarrationLoadClip(kavrin_string_new(path.c_str()));
    if (self->currentClip == nullptr)
        NarrationLog("NarrationPlayer: no clip resource \"" + path + "\"");
    return self->currentClip != nullptr;
}

// Does nothing when Awake found no source or the last load failed.
void NarrationPlayCurrent(NarrationPlayer* self)
{
    if (self->audioSource == nullptr || self->currentClip == nullptr)
        return;
    NarrationPlayClip(self->audioSource, self->currentClip);
}

std::u16string NarrationCutBeforeSide(const std::u16string& key, const std::u16string& side)
{
    const size_t at = key.find(side);
    // Besides keeping a key that starts with the side word whole, the zero test stops at - 1 from
    // wrapping round. For "Lung_left" the word is at 5, so four characters stay: "Lung".
    if (at == std::u16string::npos || at == 0)
        return key;
    return key.substr(0, at - 1);
}
}

// Replaces the whole set: entries left unset go back to the engine. Awake asks findSource, so that
// hook must be set before it runs.
void NarrationPlayer_SetAudioHooks(const NarrationAudioHooks& hooks) { s_NarrationHooks = hooks; }

void NarrationPlayer_ctor(NarrationPlayer*) {}

NarrationPlayer* NarrationPlayer_get_Instance() { return SingletonBehaviour_get_Instance<NarrationPlayer>(); }

void NarrationPlayer_Awake(NarrationPlayer* self)
{
    // When the singleton base refuses this instance, neither the table nor the source is set up.
    if (!SingletonBehaviour_Awake(self))
        return;
    self->clipTable = reinterpret_cast<NarrationTable*>(kavrin_object_new(Dictionary_AppString_String));
    // Only the table read is guarded, so a malformed table still leaves the player with its audio
    // source and the entries read so far.
    try
    {
        ResourceUtil_ReadXmlResourceElements(kavrin_string_new(kNarrationClipTableResource),
                                             [self](bcl::XmlReader* reader) { NarrationAddEntry(self, reader); }, nullptr);
    }
    catch (const kavrin::ManagedException&)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                                   (std::string("NarrationPlayer: the clip table \"") + kNarrationClipTableResource +
                                    "\" is malformed; the entries before the fault are kept")
                                       .c_str(),
                                   nullptr);
    }
    self->audioSource = NarrationFindSource();
}

void NarrationPlayer_ReadClipTable(NarrationPlayer* self, kavrin::String* text)
{
    // AddEntry uses the table without a null check, so it must exist even when Awake has not run.
    // Since an existing table is kept, a second text adds to it and cannot override earlier keys.
    NarrationEnsureTable(self);
    try
    {
        ResourceUtil_ReadXmlElements(text, [self](bcl::XmlReader* reader) { NarrationAddEntry(self, reader); });
    }
    catch (const kavrin::ManagedException&)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, "NarrationPlayer: the clip table is malformed; the entries before the fault are kept",
                                   nullptr);
    }
}

void NarrationPlayer_Update(NarrationPlayer* self)
{
    const bool playing = self->audioSource != nullptr && NarrationIsPlaying(self->audioSource);
    // Fires on the change from playing to stopped: with playing, playing, stopped, stopped over
    // four frames, only the third raises the event. A clip that starts and ends between two
    // updates goes unnoticed.
    if (self->wasPlaying && !playing && self->finished != nullptr)
    {
        static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
        kavrin_runtime_invoke(invoke, self->finished, nullptr, nullptr);
    }
    // Stored last, because the test above needs the previous frame's value. If a listener starts a
    // new clip, the next Update picks it up.
    self->wasPlaying = playing;
}

// The marker step runs before the side words are cut: "#Lung#_left" becomes "Lung_left", then
// "Lung", while "Heart#2" is cut at 5 to "Heart".
std::u16string NarrationPlayer_NormalizeText(const std::u16string& key)
{
    const std::u16string marker = NarrationUtf16(kNarrationMarker);
    std::u16string out = key;
    if (out.compare(0, marker.size(), marker) == 0)
    {
        // The search resumes at the same position because erasing moved the following text there,
        // so adjacent markers are removed too.
        for (size_t at = out.find(marker); at != std::u16string::npos; at = out.find(marker, at))
            out.erase(at, marker.size());
    }
    else if (const size_t at = out.find(marker); at != std::u16string::npos)
    {
        out.resize(at);
    }
    out = NarrationCutBeforeSide(out, NarrationUtf16(kNarrationSideFirst));
    return NarrationCutBeforeSide(out, NarrationUtf16(kNarrationSideSecond));
}

kavrin::String* NarrationPlayer_Normalize(kavrin::String* key)
{
    if (key == nullptr)
        kavrin_raise_null_reference();
    return NarrationString(NarrationPlayer_NormalizeText(NarrationChars(key)));
}

bool NarrationPlayer_HasClip(NarrationPlayer* self, kavrin::String* key)
{
    // Null is tested here because Normalize raises a null reference for it.
    if (key == nullptr || self->clipTable == nullptr)
        return false;
    return kavrin::dictionary_detail::ContainsKey(self->clipTable, NarrationPlayer_Normalize(key));
}

// The result says whether the table has the key, not whether sound started: if the clip fails to
// load, that is logged and nothing is played.
bool NarrationPlayer_Play(NarrationPlayer* self, kavrin::String* key)
{
    if (key == nullptr)
        return false;
    kavrin::String* normalized = NarrationPlayer_Normalize(key);
    kavrin::String* clipName = nullptr;
    if (self->clipTable == nullptr || !kavrin::dictionary_detail::TryGetValue(self->clipTable, normalized, clipName))
    {
        NarrationLog("NarrationPlayer: no narration for \"" + ZolvaEngine::ScriptText(key) + "\"");
        return false;
    }
    NarrationLog("NarrationPlayer: play \"" + ZolvaEngine::ScriptText(normalized) + "\" (clip \"" + ZolvaEngine::ScriptText(clipName) + "\")");
    // Logged before loading, so a request counts even when its clip cannot be loaded.
    AnalyticsEvents_LogEvent(kavrin_string_new(kNarrationAnalyticsCategory), kavrin_string_new(kNarrationAnalyticsAction), nullptr, -1);
    NarrationLoadEntry(self, clipName);
    NarrationPlayCurrent(self);
    return true;
}

bool NarrationPlayer_TryKeyFromName(NarrationPlayer* self, kavrin::String* name, kavrin::String*& key)
{
    key = nullptr;
    if (name == nullptr)
        return false;
    const std::u16string text = NarrationChars(name);
    const size_t at = text.find(kNarrationKeySeparator);
    if (at == std::u16string::npos)
        return false;
    // The key is set even if the table lacks it and the result is false. It is not normalised:
    // "Left lobe~Lung_left" gives "Lung_left", which HasClip then looks up as "Lung".
    key = NarrationString(text.substr(at + 1));
    return NarrationPlayer_HasClip(self, key);
}

bool NarrationPlayer_HasClipForName(NarrationPlayer* self, kavrin::String* name)
{
    kavrin::String* key = nullptr;
    return NarrationPlayer_TryKeyFromName(self, name, key);
}

bool NarrationPlayer_LoadClipForName(NarrationPlayer* self, kavrin::String* name)
{
    kavrin::String* key = nullptr;
    if (!NarrationPlayer_TryKeyFromName(self, name, key))
        return false;
    // TryKeyFromName has just found this key in its normalised form, so the same form must be used
    // here for GetItem to find it.
    kavrin::String* clipName = kavrin::dictionary_detail::GetItem(self->clipTable, NarrationPlayer_Normalize(key));
    // Loads without playing; a later Play of the same clip name skips the load.
    return NarrationLoadEntry(self, clipName);
}

void EventRelay_ctor(EventRelay* self)
{
    self->onRaised = reinterpret_cast<ZolvaEngine::Events::ZolvaEvent*>(kavrin_object_new(ZolvaEngine_Events_ZolvaEvent));
    // Creating the event takes two steps, allocation and then its constructor invoked by name. The
    // method is looked up once and kept for later relays.
    static kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, ".ctor", 0);
    kavrin_runtime_invoke(ctor, self->onRaised, nullptr, nullptr);
}

void EventRelay_Raise(EventRelay* self)
{
    // onRaised is a public serialized field, so it may have been cleared since the constructor
    // ran.
    if (self->onRaised == nullptr)
        return;
    static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
    kavrin_runtime_invoke(invoke, self->onRaised, nullptr, nullptr);
}

void NarrationPlayer_ResetForTests()
{
    SingletonBehaviour_ResetForTests<NarrationPlayer>();
    // Clearing the hooks as well keeps one test's replacements from reaching the next.
    s_NarrationHooks = {};
}
}

using namespace App;

// ReadClipTable, NormalizeText and the hook and test functions are not listed, so they serve C++
// callers only.
KAVRIN_BEGIN_CLASS(App_NarrationPlayer, NarrationPlayer, kAppScriptAssembly, "public class App.NarrationPlayer : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(clipTable, "private System.Collections.Generic.Dictionary`2<string,string>")
    KAVRIN_FIELD(currentClipName, "private")
    KAVRIN_FIELD(currentClip, "private")
    KAVRIN_FIELD(audioSource, "private")
    KAVRIN_FIELD(wasPlaying, "private")
    KAVRIN_FIELD(finished, "[ZolvaEngine.SerializeField] public")
    KAVRIN_METHOD(NarrationPlayer_ctor, "public .ctor()")
    KAVRIN_METHOD(NarrationPlayer_Awake, "private Awake()")
    KAVRIN_METHOD(NarrationPlayer_Update, "private Update()")
    KAVRIN_METHOD(NarrationPlayer_Play, "public Play(key)")
    KAVRIN_METHOD(NarrationPlayer_HasClip, "public HasClip(key)")
    KAVRIN_METHOD(NarrationPlayer_HasClipForName, "public HasClipForName(name)")
    KAVRIN_METHOD(NarrationPlayer_TryKeyFromName, "public TryKeyFromName(name, out key)")
    KAVRIN_METHOD(NarrationPlayer_LoadClipForName, "public LoadClipForName(name)")
    KAVRIN_METHOD(NarrationPlayer_Normalize, "public static Normalize(key)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_EventRelay, EventRelay, kAppScriptAssembly, "public class App.EventRelay : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(onRaised, "[ZolvaEngine.SerializeField] public")
    KAVRIN_METHOD(EventRelay_ctor, "public .ctor()")
    KAVRIN_METHOD(EventRelay_Raise, "public Raise()")
KAVRIN_END_CLASS()
