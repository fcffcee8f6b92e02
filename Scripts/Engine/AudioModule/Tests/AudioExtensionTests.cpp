// The audio module's script side over stand-in natives registered under the audio binding texts
// (the native audio system is not part of this player yet): extensions attached on play and their
// stored properties, the running list and its sweep of count / 8 + 1 extensions per update, the
// listener's extension, and the callbacks native audio code invokes by name.

#include "Scripts/Engine/AudioModule/AudioModule.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace scripttest;
using ZolvaEngine::PropertyName;

namespace PrefsTests
{
// The process's one stand-in for interning property names.
int32_t Intern(kavrin::String* name, int32_t& id);
}

namespace AudioTests
{
using Obj = kavrin::Object;

std::vector<std::string> g_Events;
// Labels by object address, used to make events readable. Its size also feeds the handle that
// NewLive gives an object, so entries should be added only where an object is made.
std::map<const void*, std::string> g_Names;

// The base must stay the only leading member: the tests cast between the recording type, the
// extension type and the plain object without adjusting the address.
struct RecordingSpatializer { ZolvaEngine::AudioSourceExtension base; };
struct RecordingListenerExtension { ZolvaEngine::AudioListenerExtension base; };
// A scriptable object that derives from neither extension base, used as an entry that can be
// instantiated but must not be kept.
struct PlainAsset { ZolvaEngine::ScriptableObject base; };

// Looks with count first because indexing the map directly would insert an empty label and change
// the size that NewLive computes handles from.
std::string NameOf(const void* object) { return g_Names.count(object) ? g_Names[object] : "?"; }

// Chains to the extension's constructor, as a derived script class would; CreateFromType reaches
// it by the name .ctor with no parameters.
void Spatializer_ctor(RecordingSpatializer* self) { ZolvaEngine::AudioSourceExtension_ctor(&self->base); }
void Spatializer_Play(RecordingSpatializer* self) { g_Events.push_back("play " + NameOf(self)); }
void Spatializer_Stop(RecordingSpatializer* self) { g_Events.push_back("stop " + NameOf(self)); }
void Spatializer_Update(RecordingSpatializer* self) { g_Events.push_back("update " + NameOf(self)); }
// The property arrives only as an interned id, so the event shows that number. std::to_string
// prints six decimals, so a value of 0.5 is recorded as "0.500000" and expectations have to be
// spelled that way.
void Spatializer_Write(RecordingSpatializer* self, PropertyName name, float value)
{
    g_Events.push_back("write " + NameOf(self) + " " + std::to_string(name.id) + " " + std::to_string(value));
}
void Listener_ctor(RecordingListenerExtension* self) { ZolvaEngine::AudioListenerExtension_ctor(&self->base); }
void Listener_Update(RecordingListenerExtension* self) { g_Events.push_back("listener update " + NameOf(self)); }
// Carries the "listener" prefix so that a write to a listener's extension cannot be mistaken for
// one to a source's extension with the same label.
void Listener_Write(RecordingListenerExtension* self, PropertyName name, float value)
{
    g_Events.push_back("listener write " + NameOf(self) + " " + std::to_string(name.id) + " " + std::to_string(value));
}
// Has to exist although it does nothing, because CreateFromType looks up and invokes a
// parameterless constructor on whatever class an entry names.
void Plain_ctor(PlainAsset*) {}
// Records only the length, which is enough to show that the very array given to the clip reached
// the reader.
void ReadSamples(kavrin::ArrayOf<float>* data) { g_Events.push_back("read " + std::to_string(data->length)); }
void FramesAvailable(kavrin::Object*, uint32_t count) { g_Events.push_back("frames " + std::to_string(count)); }
void ConfigurationChanged(bool deviceWasChanged) { g_Events.push_back(std::string("configuration ") + (deviceWasChanged ? "device" : "settings")); }
}

// The assembly, namespace and class name registered here are what Definition spells out in its
// three strings; if either side is renamed, the manager can no longer resolve the type. The
// override texts must match the base methods for a call made through the base to land in the
// recorders above.
KAVRIN_BEGIN_CLASS(AudioTests_RecordingSpatializer, AudioTests::RecordingSpatializer, "ScriptLayerTests.dll",
                   "public class AudioTests.RecordingSpatializer : ZolvaEngine.AudioSourceExtension")
    KAVRIN_METHOD(AudioTests::Spatializer_ctor, "public .ctor()")
    KAVRIN_METHOD(AudioTests::Spatializer_Play, "public override Play()")
    KAVRIN_METHOD(AudioTests::Spatializer_Stop, "public override Stop()")
    KAVRIN_METHOD(AudioTests::Spatializer_Update, "public override ExtensionUpdate()")
    KAVRIN_METHOD(AudioTests::Spatializer_Write, "public override WriteExtensionProperty(propertyName, propertyValue)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(AudioTests_RecordingListenerExtension, AudioTests::RecordingListenerExtension, "ScriptLayerTests.dll",
                   "public class AudioTests.RecordingListenerExtension : ZolvaEngine.AudioListenerExtension")
    KAVRIN_METHOD(AudioTests::Listener_ctor, "public .ctor()")
    KAVRIN_METHOD(AudioTests::Listener_Update, "public override ExtensionUpdate()")
    KAVRIN_METHOD(AudioTests::Listener_Write, "public override WriteExtensionProperty(propertyName, propertyValue)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(AudioTests_PlainAsset, AudioTests::PlainAsset, "ScriptLayerTests.dll", "public class AudioTests.PlainAsset : ZolvaEngine.ScriptableObject")
    KAVRIN_METHOD(AudioTests::Plain_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(AudioTests_Handlers, kavrin::Object, "ScriptLayerTests.dll", "public static class AudioTests.Handlers")
    KAVRIN_METHOD(AudioTests::ConfigurationChanged, "public static ConfigurationChanged(deviceWasChanged)")
    KAVRIN_METHOD(AudioTests::ReadSamples, "public static ReadSamples(data)")
    KAVRIN_METHOD(AudioTests::FramesAvailable, "public static FramesAvailable(provider, count)")
KAVRIN_END_CLASS()

namespace AudioTests
{
// One stored extension property of an owner.
struct Stored
{
    // Interned id of the extension the property belongs to; ClearStored selects by this one.
    int32_t extension;
    // Interned id of the property itself, the number that shows up in the write events.
    int32_t property;
    float value;
};

// The defaults describe a source that spatializes, plays and is enabled, with no clip and nothing
// stored, so a test only states where its source differs.
struct OwnerState
{
    bool spatialize = true;
    bool playing = true;
    bool enabled = true;
    Obj* clip = nullptr;
    std::vector<Stored> stored;
};

// Keyed by the object's address; sources and listeners share the map, since the natives for both
// ask the same questions.
std::map<const Obj*, OwnerState> g_Owners;
std::string g_SpatializerPlugin;
std::string g_DecoderPlugin;
Obj* g_Listener = nullptr;
// Counts how often the manager asked for the listener, which shows that an update ran even when it
// left no event.
int g_ListenerQueries = 0;
bool g_Ambisonic = false;
// Number of objects made by CreateFromType since SetUp. It gives them their labels, e1, e2 and so
// on, and also counts those the manager made and then dropped.
int g_Created = 0;
std::vector<uint64_t> g_PlayDelays;
std::vector<uint32_t> g_Detached;

// Indexing creates a default state on first use, so an owner no test has described answers with
// the defaults instead of failing.
OwnerState& Owner(const Obj* owner) { return g_Owners[owner]; }

// Builds a new script string per call from the current global, so a test can switch the selected
// plug-in between two plays.
kavrin::String* SpatializerPlugin() { return kavrin_string_new(g_SpatializerPlugin.c_str()); }
kavrin::String* DecoderPlugin() { return kavrin_string_new(g_DecoderPlugin.c_str()); }
Obj* GetListener()
{
    ++g_ListenerQueries;
    return g_Listener;
}
bool Spatialize(Obj* source) { return Owner(source).spatialize; }
bool IsPlaying(Obj* source) { return Owner(source).playing; }
bool Enabled(Obj* behaviour) { return Owner(behaviour).enabled; }
Obj* Clip(Obj* source) { return Owner(source).clip; }
bool Ambisonic(Obj*) { return g_Ambisonic; }
void Play(Obj*, kavrin::UInt64 delay) { g_PlayDelays.push_back(delay); }
int32_t StoredCount(Obj* owner) { return static_cast<int32_t>(Owner(owner).stored.size()); }
// The checked at() makes a read past the stored count throw instead of returning a stray value, so
// a loop that uses a wrong count is noticed.
float StoredValue(Obj* owner, int32_t index) { return Owner(owner).stored.at(index).value; }
// Names come back through the reference parameter, matching the INTERNAL_CALL form these are
// registered under; the caller's id is simply overwritten.
void StoredExtension(Obj* owner, int32_t index, PropertyName& name) { name.id = Owner(owner).stored.at(index).extension; }
void StoredProperty(Obj* owner, int32_t index, PropertyName& name) { name.id = Owner(owner).stored.at(index).property; }
// Logs before erasing and removes only the entries of the given extension. With stored entries of
// extensions 5, 6 and 5, clearing 5 leaves the single entry of 6.
void ClearStored(Obj* owner, PropertyName& extension)
{
    g_Events.push_back("clear " + std::to_string(extension.id));
    auto& stored = Owner(owner).stored;
    std::erase_if(stored, [&](const Stored& s) { return s.extension == extension.id; });
}
// Does the native side's part of instantiation: resolves the class from the type object, gives the
// object a nonzero native handle so that it counts as alive, labels it, and runs its constructor.
// The label is set before the constructor so that anything logged from there would already carry a
// name.
Obj* CreateFromType(kavrin::corlib::TypeObject* type)
{
    kavrin::Class* klass = kavrin_class_from_type(kavrin_type_from_system_type(&type->header));
    Obj* created = kavrin_object_new(klass);
    // The counter is raised first, so the first object gets 0x7010 and label e1, the second 0x7020
    // and e2.
    reinterpret_cast<ZolvaEngine::Object*>(created)->m_CachedPtr = 0x7000 + 16 * ++g_Created;
    g_Names[created] = "e" + std::to_string(g_Created);
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(klass, ".ctor", 0), created, nullptr, &exception);
    return created;
}
// Disposal is expected to hand over a null provider, meaning that the native object lets go of its
// script one; the id tells which native provider was released.
void Detach(uint32_t id, Obj* provider)
{
    EXPECT_EQ(nullptr, provider);
    g_Detached.push_back(id);
}

void RegisterStandIns()
{
    // A function-local static runs the lambda once per process, however many tests call this from
    // SetUp.
    static const bool registered = [] {
        kavrin::AddInternalCall("ZolvaEngine.AudioSettings::GetSpatializerPluginName", &SpatializerPlugin);
        kavrin::AddInternalCall("ZolvaEngine.AudioSettings::GetAmbisonicDecoderPluginName", &DecoderPlugin);
        kavrin::AddInternalCall("ZolvaEngine.AudioExtensionManager::GetAudioListener", &GetListener);
        kavrin::AddInternalCall("ZolvaEngine.AudioSource::get_spatializeInternal", &Spatialize);
        kavrin::AddInternalCall("ZolvaEngine.AudioSource::get_isPlaying", &IsPlaying);
        kavrin::AddInternalCall("ZolvaEngine.AudioSource::get_clip", &Clip);
        kavrin::AddInternalCall("ZolvaEngine.AudioSource::Play", &Play);
        kavrin::AddInternalCall("ZolvaEngine.AudioClip::get_ambisonic", &Ambisonic);
        kavrin::AddInternalCall("ZolvaEngine.Behaviour::get_enabled", &Enabled);
        // Sources and listeners expose the same five natives under their own class names. One set
        // of functions serves both, because the owner's address already selects the right state.
        for (const char* owner : {"ZolvaEngine.AudioSource", "ZolvaEngine.AudioListener"})
        {
            const std::string prefix = std::string(owner) + "::";
            kavrin::AddInternalCall((prefix + "GetNumExtensionProperties").c_str(), &StoredCount);
            kavrin::AddInternalCall((prefix + "ReadExtensionPropertyValue").c_str(), &StoredValue);
            kavrin::AddInternalCall((prefix + "INTERNAL_CALL_ReadExtensionName").c_str(), &StoredExtension);
            kavrin::AddInternalCall((prefix + "INTERNAL_CALL_ReadExtensionPropertyName").c_str(), &StoredProperty);
            kavrin::AddInternalCall((prefix + "INTERNAL_CALL_ClearExtensionProperties").c_str(), &ClearStored);
        }
        kavrin::AddInternalCall("ZolvaEngine.ScriptableObject::CreateScriptableObjectInstanceFromType", &CreateFromType);
        // Shares the interning used by the preferences tests, so a text has one id across the
        // whole test process.
        kavrin::AddInternalCall("ZolvaEngine.PropertyNameUtils::PropertyNameFromString_Injected", &PrefsTests::Intern);
        kavrin::AddInternalCall("ZolvaEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr", &Detach);
        return true;
    }();
    (void)registered;
}

// EXPECT_NE records the failure but does not stop, so a misspelled class name is reported here and
// the null class is still returned to the caller.
kavrin::Class* AudioClass(const char* nameSpace, const char* name)
{
    kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.AudioModule.dll"), nameSpace, name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}
// The parameter names choose between overloads: AudioSource has a Play with none and one with
// "delay".
kavrin::Method* Audio(const char* klass, const char* name, std::initializer_list<const char*> params)
{
    return FindMember(AudioClass("ZolvaEngine", klass), name, params);
}

// Goes through the script layer's own conversion, so the ids compared in a test are the same ones
// the code under test computes from that text.
PropertyName Name(const char* text)
{
    return Invoke<PropertyName>(M("PropertyNameUtils", "PropertyNameFromString", {"name"}), nullptr, kavrin_string_new(text));
}

// Allocates without running a constructor and fakes a native handle from the label count taken
// before the new label is added. With an empty map the first object gets 0x9000 and the next
// 0x9010; zero would make the object count as dead.
Obj* NewLive(kavrin::Class* klass, const char* name)
{
    Obj* object = kavrin_object_new(klass);
    reinterpret_cast<ZolvaEngine::Object*>(object)->m_CachedPtr = 0x9000 + 16 * static_cast<intptr_t>(g_Names.size());
    g_Names[object] = name;
    return object;
}

// Names a class registered above. The assembly is given without the ".dll" ending that the
// registration carries.
ZolvaEngine::ExtensionTypeRef* Definition(const char* typeName)
{
    auto* definition = reinterpret_cast<ZolvaEngine::ExtensionTypeRef*>(kavrin_object_new(AudioClass("ZolvaEngine", "ExtensionTypeRef")));
    definition->assemblyName = kavrin_string_new("ScriptLayerTests");
    definition->nameSpace = kavrin_string_new("AudioTests");
    definition->typeName = kavrin_string_new(typeName);
    return definition;
}

// Entry is deduced from the list, but the object is created from klass, so the string must name
// the script class that matches the list's element type. The type needs a name, which is the
// interned plug-in name, and a definition.
template <class Entry>
void AddEntry(kavrin::List<Entry*>* list, const char* klass, const char* plugin, const char* typeName)
{
    auto* entry = reinterpret_cast<Entry*>(kavrin_object_new(AudioClass("ZolvaEngine", klass)));
    entry->name = Name(plugin);
    entry->definition = Definition(typeName);
    kavrin::list_detail::Add(list, entry);
}

class ScriptAudioTest : public ::testing::Test
{
protected:
    // The manager's statics live as long as the runtime, so whatever one test leaves there would
    // be seen by the next. The natives come first so that they are in place before script code is
    // run, and the lists are emptied in place, not replaced.
    void SetUp() override
    {
        RegisterStandIns();
        statics = ZolvaEngine::AudioExtensionManager_Statics();
        kavrin::list_detail::Clear(statics->listenerSpatializers);
        kavrin::list_detail::Clear(statics->sourceSpatializers);
        kavrin::list_detail::Clear(statics->ambisonicDecoders);
        kavrin::list_detail::Clear(statics->runningExtensions);
        statics->nextStopCheck = 0;
        statics->sourceExtensionName = {0};
        statics->listenerExtensionName = {0};
        g_Events.clear();
        g_Owners.clear();
        g_Names.clear();
        // The selected plug-in most tests build their entries around; a test that needs another
        // selection overwrites it before playing or updating.
        g_SpatializerPlugin = "TestSpatializer";
        g_DecoderPlugin = "";
        g_Listener = nullptr;
        g_ListenerQueries = 0;
        g_Ambisonic = false;
        g_Created = 0;
        g_PlayDelays.clear();
        g_Detached.clear();
        // A handler left subscribed by the callback test would keep adding configuration events to
        // later tests.
        kavrin::ClassStatics<ZolvaEngine::AudioSettingsStatics>(ZolvaEngine_AudioSettings)->OnAudioConfigurationChanged = nullptr;
    }

    // Enters where native audio code would, by looking the callback up by name, so the registered
    // signature is exercised along with the behaviour.
    void PlaySource(Obj* source) { Invoke<void>(Audio("AudioSettings", "InvokeOnAudioSourcePlay", {"source"}), nullptr, source); }
    void UpdateAudio() { Invoke<void>(Audio("AudioSettings", "InvokeOnAudioManagerUpdate", {}), nullptr); }
    int32_t Running() { return kavrin::list_detail::GetCount(statics->runningExtensions); }
    // The position in this list is what an extension's managedIndex is expected to equal while it
    // is tracked.
    ZolvaEngine::AudioSourceExtension* RunningAt(int32_t i) { return kavrin::list_detail::GetItem(statics->runningExtensions, i); }

    // A running extension on its own playing source.
    ZolvaEngine::AudioSourceExtension* StartOn(const std::string& name)
    {
        Obj* source = NewLive(AudioClass("ZolvaEngine", "AudioSource"), ("source of " + name).c_str());
        auto* extension = reinterpret_cast<ZolvaEngine::AudioSourceExtension*>(NewLive(AudioTests_RecordingSpatializer, name.c_str()));
        ZolvaEngine::AudioSourceExtension_ctor(extension);
        extension->audioSource = reinterpret_cast<ZolvaEngine::AudioSource*>(source);
        // Tracks directly instead of playing the source, so no plug-in entry is needed and no play
        // event is logged. The source's spatializerExtension is not set by this helper; a test
        // that needs that link makes it itself.
        Invoke<void>(Audio("AudioExtensionManager", "TrackExtension", {"extension"}), nullptr, extension);
        return extension;
    }

    ZolvaEngine::AudioExtensionManagerStatics* statics = nullptr;
};

// Gives the source a clip, marks clips ambisonic and supplies a listener, so the empty definition
// lists are the only reason left for nothing to be attached.
TEST_F(ScriptAudioTest, WithoutDefinitionsPlayAttachesNothingAndUpdatesStillAskForTheListener)
{
    Obj* source = NewLive(AudioClass("ZolvaEngine", "AudioSource"), "source");
    Owner(source).clip = NewLive(AudioClass("ZolvaEngine", "AudioClip"), "clip");
    g_Ambisonic = true;
    g_Listener = NewLive(AudioClass("ZolvaEngine", "AudioListener"), "listener");
    PlaySource(source);
    for (int frame = 0; frame < 3; ++frame)
        UpdateAudio();
    EXPECT_EQ(0, Running());
    EXPECT_EQ(0, g_Created);
    // Three updates give three queries: the listener is looked up on each update even when no
    // entry could serve it.
    EXPECT_EQ(3, g_ListenerQueries);
    EXPECT_TRUE(g_Events.empty());
}

TEST_F(ScriptAudioTest, PlayAttachesTheServingSpatializerOnceAndCopiesOnlyItsOwnStoredProperties)
{
    // Both entries name the same class and differ only in plug-in, so a single creation shows that
    // the entry was chosen by the selected plug-in's name.
    AddEntry(statics->sourceSpatializers, "SpatializerEntry", "OtherPlugin", "RecordingSpatializer");
    AddEntry(statics->sourceSpatializers, "SpatializerEntry", "TestSpatializer", "RecordingSpatializer");
    Obj* source = NewLive(AudioClass("ZolvaEngine", "AudioSource"), "source");
    // Stored properties are filed under the extension's class name, without its namespace.
    const int32_t own = Name("RecordingSpatializer").id;
    const int32_t other = Name("SomeoneElse").id;
    // Two properties of the extension surround one of a stranger, so the copy has to skip an entry
    // in the middle and still reach the last.
    Owner(source).stored = {{own, 11, 0.5f}, {other, 12, 2.0f}, {own, 13, 3.0f}};

    PlaySource(source);
    ASSERT_EQ(1, g_Created);
    auto* self = reinterpret_cast<ZolvaEngine::AudioSource*>(source);
    ASSERT_NE(nullptr, self->spatializerExtension);
    EXPECT_EQ(self, self->spatializerExtension->audioSource);
    // The order matters: the extension has received both of its values, and they have been cleared
    // from the source, before it starts to play.
    EXPECT_EQ((std::vector<std::string>{"write e1 11 0.500000", "write e1 13 3.000000", "clear " + std::to_string(own), "play e1"}), g_Events);
    ASSERT_EQ(1u, Owner(source).stored.size()) << "another extension's property stays stored";
    EXPECT_EQ(other, Owner(source).stored[0].extension);
    EXPECT_EQ(1, Running());
    // Being the first one tracked, it sits in slot 0.
    EXPECT_EQ(0, self->spatializerExtension->managedIndex);

    // A second play restarts the same extension without listing it twice.
    g_Events.clear();
    PlaySource(source);
    EXPECT_EQ(1, g_Created);
    // No writes and no clear this time: the extension already exists, so only Play is called
    // again.
    EXPECT_EQ((std::vector<std::string>{"play e1"}), g_Events);
    EXPECT_EQ(1, Running());

    // A source that does not spatialize, or another selected plug-in, gets nothing.
    Obj* flat = NewLive(AudioClass("ZolvaEngine", "AudioSource"), "flat");
    Owner(flat).spatialize = false;
    PlaySource(flat);
    // The entries present serve OtherPlugin and TestSpatializer, so this selection matches
    // neither, although the new source spatializes by default.
    g_SpatializerPlugin = "Unserved";
    PlaySource(NewLive(AudioClass("ZolvaEngine", "AudioSource"), "unserved"));
    EXPECT_EQ(1, g_Created);
    EXPECT_EQ(1, Running());
}

// Covers the two ways a play can produce an extension and the check on what was produced. An
// object of the wrong class is created and then dropped, which leaves the source's field empty and
// the running list unchanged.
TEST_F(ScriptAudioTest, OnlyExtensionsOfTheRightBaseAreKeptAndAmbisonicClipsGetADecoder)
{
    AddEntry(statics->sourceSpatializers, "SpatializerEntry", "TestSpatializer", "PlainAsset");
    g_DecoderPlugin = "TestDecoder";
    // The decoder entry reuses the source extension class, since a decoder is kept as an
    // AudioSourceExtension too.
    AddEntry(statics->ambisonicDecoders, "AmbisonicDecoderEntry", "TestDecoder", "RecordingSpatializer");
    Obj* source = NewLive(AudioClass("ZolvaEngine", "AudioSource"), "source");
    Owner(source).clip = NewLive(AudioClass("ZolvaEngine", "AudioClip"), "clip");

    PlaySource(source);   // the clip is not ambisonic
    EXPECT_EQ(1, g_Created) << "the plain asset was made and dropped";
    EXPECT_EQ(0, Running());
    auto* self = reinterpret_cast<ZolvaEngine::AudioSource*>(source);
    EXPECT_EQ(nullptr, self->spatializerExtension);

    g_Ambisonic = true;
    // The spatializer field is still empty, so this play tries the plain asset again and makes e2
    // before the decoder is made as e3. That is why the play event below names e3.
    PlaySource(source);
    ASSERT_NE(nullptr, self->ambisonicExtension);
    EXPECT_EQ(self, self->ambisonicExtension->audioSource);
    EXPECT_EQ((std::vector<std::string>{"play e3"}), g_Events) << "no stored properties are copied to a decoder";
    EXPECT_EQ(1, Running());
}

// Follows the sweep through three updates. The budget per update is count / 8 + 1, and removal
// fills the gap with the last element, so the freed slot must be examined again or the moved
// extension would be skipped until a later round.
TEST_F(ScriptAudioTest, StopCheckExaminesCountOverEightPlusOneAndRevisitsTheMovedSlot)
{
    std::vector<ZolvaEngine::AudioSourceExtension*> extensions;
    for (int i = 0; i < 17; ++i)
        extensions.push_back(StartOn("x" + std::to_string(i)));
    ASSERT_EQ(17, Running());

    // Slots 0, 1 and 2 are examined and all their sources play, so the position ends at 3 and
    // nothing is removed. The updates are not limited by the budget: all 17 extensions get one.
    UpdateAudio();
    EXPECT_EQ(3, statics->nextStopCheck) << "17 / 8 + 1 = 3 examined";
    EXPECT_EQ(17, std::count_if(g_Events.begin(), g_Events.end(), [](const std::string& e) { return e.rfind("update", 0) == 0; }));

    // The source of the one at 4 stops: it is stopped, the last moves into its slot and is examined next.
    Owner(&extensions[4]->audioSource->base.base.base.header).playing = false;
    g_Events.clear();
    UpdateAudio();
    EXPECT_EQ(16, Running());
    // Compares everything from the stop event to the end of the list, so it also proves that no
    // update follows the stop: the extensions are updated first and swept afterwards.
    EXPECT_EQ((std::vector<std::string>{"stop x4"}),
              std::vector<std::string>(std::find(g_Events.begin(), g_Events.end(), "stop x4"), g_Events.end()));
    EXPECT_EQ(-1, extensions[4]->managedIndex);
    // x16 was last in the list; it takes slot 4, and its stored index has to follow, since a later
    // removal depends on it.
    EXPECT_EQ(4, extensions[16]->managedIndex);
    EXPECT_EQ(extensions[16], RunningAt(4));
    EXPECT_EQ(5, statics->nextStopCheck) << "3 ok, 4 stopped, 4 (moved) ok";

    // A disabled or dead source counts as silent; the sweep wraps to the start.
    statics->nextStopCheck = 15;
    Owner(&extensions[15]->audioSource->base.base.base.header).enabled = false;
    // A zero native handle is how a destroyed object looks to script code, while the script object
    // itself is still there.
    reinterpret_cast<ZolvaEngine::Object*>(extensions[0]->audioSource)->m_CachedPtr = 0;
    g_Events.clear();
    UpdateAudio();
    std::vector<std::string> stops;
    for (const std::string& e : g_Events)
        if (e.rfind("stop", 0) == 0)
            stops.push_back(e);
    EXPECT_EQ((std::vector<std::string>{"stop x15", "stop x0"}), stops);
    EXPECT_EQ(14, Running());
    EXPECT_EQ(1, statics->nextStopCheck);
}

// An extension's managedIndex can disagree with the list, so untracking must not remove whatever
// happens to be there, nor index outside it.
TEST_F(ScriptAudioTest, UntrackingAnExtensionNotInTheListOnlyResetsItsIndex)
{
    ZolvaEngine::AudioSourceExtension* first = StartOn("a");
    ZolvaEngine::AudioSourceExtension* second = StartOn("b");
    auto untrack = Audio("AudioExtensionManager", "UntrackExtension", {"extension"});
    // With two extensions tracked, these are a negative index, the first one past the end, and one
    // far past it.
    for (int32_t index : {-5, 2, 40})
    {
        ZolvaEngine::AudioSourceExtension* stray = StartOn("stray");
        // The first call takes the stray out properly, bringing the list back to two; the second
        // then meets an index that no longer belongs to it.
        Invoke<void>(untrack, nullptr, stray);
        stray->managedIndex = index;
        Invoke<void>(untrack, nullptr, stray);
        EXPECT_EQ(-1, stray->managedIndex) << index;
        EXPECT_EQ(2, Running()) << index;
    }
    EXPECT_EQ(first, RunningAt(0));
    EXPECT_EQ(second, RunningAt(1));

    // Destroying an extension stops it, takes it out and frees its source's field.
    auto* source = second->audioSource;
    // StartOn does not make this link, so it is set by hand to let the test see it being cleared.
    source->spatializerExtension = second;
    g_Events.clear();
    Invoke<void>(FindMember(AudioClass("ZolvaEngine", "AudioSourceExtension"), "OnDestroy", {}), second);
    EXPECT_EQ((std::vector<std::string>{"stop b"}), g_Events);
    EXPECT_EQ(nullptr, source->spatializerExtension);
    EXPECT_EQ(1, Running());
}

TEST_F(ScriptAudioTest, TheListenerGetsItsExtensionByEitherPluginNameAndAnUpdateEveryFrame)
{
    g_SpatializerPlugin = "";
    g_DecoderPlugin = "TestDecoder";
    // The single listener entry carries the decoder's name, not the spatializer's, so it is found
    // only if the decoder plug-in is considered for listeners as well.
    AddEntry(statics->listenerSpatializers, "SpatializerEntry", "TestDecoder", "RecordingListenerExtension");
    g_Listener = NewLive(AudioClass("ZolvaEngine", "AudioListener"), "listener");
    const int32_t own = Name("RecordingListenerExtension").id;
    Owner(g_Listener).stored = {{own, 21, 1.5f}};
    UpdateAudio();
    UpdateAudio();
    EXPECT_EQ(1, g_Created);
    // The first update attaches, copies the stored value, clears it and then updates; the second
    // only updates. One creation for two updates shows that the extension is kept.
    EXPECT_EQ((std::vector<std::string>{"listener write e1 21 1.500000", "clear " + std::to_string(own), "listener update e1", "listener update e1"}),
              g_Events);

    // Something that is not a listener is not given one.
    g_Listener = NewLive(AudioClass("ZolvaEngine", "AudioSource"), "not a listener");
    g_Events.clear();
    UpdateAudio();
    EXPECT_TRUE(g_Events.empty());
}

TEST_F(ScriptAudioTest, NativeCallbacksPlayDefaultsAndProviderDisposal)
{
    // No handler: nothing happens; a handler receives the flag.
    auto changed = Audio("AudioSettings", "InvokeOnAudioConfigurationChanged", {"deviceWasChanged"});
    // Runs with the null field that SetUp left, so the callback has to tolerate having no
    // subscriber.
    Invoke<void>(changed, nullptr, true);
    EXPECT_TRUE(g_Events.empty());
    kavrin::Class* handlerType = ZolvaEngine_AudioSettings_AudioConfigurationChangeHandler;
    kavrin::Method* target = kavrin_class_get_method_from_name(AudioTests_Handlers, "ConfigurationChanged", 1);
    // The handler is a static method, hence the null target. SetUp of the next test removes it
    // again.
    kavrin::ClassStatics<ZolvaEngine::AudioSettingsStatics>(ZolvaEngine_AudioSettings)->OnAudioConfigurationChanged =
        reinterpret_cast<ZolvaEngine::AudioConfigurationChangeHandler*>(kavrin_delegate_new(handlerType, nullptr, target));
    Invoke<void>(changed, nullptr, true);
    Invoke<void>(changed, nullptr, false);
    EXPECT_EQ((std::vector<std::string>{"configuration device", "configuration settings"}), g_Events);

    Obj* source = NewLive(AudioClass("ZolvaEngine", "AudioSource"), "source");
    // The overload without a parameter must reach the same native with a delay of 0, the other
    // passes its 44100 through unchanged.
    Invoke<void>(Audio("AudioSource", "Play", {}), source);
    Invoke<void>(Audio("AudioSource", "Play", {"delay"}), source, kavrin::UInt64{44100});
    EXPECT_EQ((std::vector<uint64_t>{0, 44100}), g_PlayDelays);

    // A clip asks its reader only when one is set.
    Obj* clip = NewLive(AudioClass("ZolvaEngine", "AudioClip"), "clip");
    auto read = Audio("AudioClip", "InvokePCMReaderCallback_Internal", {"data"});
    // The array is handed over by its object header, the form in which the script call takes a
    // reference argument.
    Obj* samples = &kavrin_array_new(System_Single, 256)->header;
    g_Events.clear();
    Invoke<void>(read, clip, samples);
    EXPECT_TRUE(g_Events.empty());
    reinterpret_cast<ZolvaEngine::AudioClip*>(clip)->pcmReaderCallback = reinterpret_cast<ZolvaEngine::PCMReaderCallback*>(
        kavrin_delegate_new(ZolvaEngine_AudioClip_PCMReaderCallback, nullptr, kavrin_class_get_method_from_name(AudioTests_Handlers, "ReadSamples", 1)));
    Invoke<void>(read, clip, samples);
    EXPECT_EQ((std::vector<std::string>{"read 256"}), g_Events);

    // Made without a constructor, so its fields are set below only as each step needs them.
    Obj* provider = kavrin_object_new(AudioClass("ZolvaEngine.Experimental.Audio", "AudioSampleProvider"));
    auto available = FindMember(AudioClass("ZolvaEngine.Experimental.Audio", "AudioSampleProvider"), "InvokeSampleFramesAvailable", {"sampleFrameCount"});
    g_Events.clear();
    // The first call has no subscriber and must leave the event list empty; the same call after
    // the assignment yields the one event. The count goes in as a signed integer and reaches the
    // handler as an unsigned one.
    Invoke<void>(available, provider, int32_t{512});
    reinterpret_cast<ZolvaEngine::Experimental::Audio::AudioSampleProvider*>(provider)->sampleFramesAvailable =
        reinterpret_cast<ZolvaEngine::Experimental::Audio::SampleFramesHandler*>(kavrin_delegate_new(
            ZolvaEngine_Experimental_Audio_AudioSampleProvider_SampleFramesHandler, nullptr,
            kavrin_class_get_method_from_name(AudioTests_Handlers, "FramesAvailable", 2)));
    Invoke<void>(available, provider, int32_t{512});
    EXPECT_EQ((std::vector<std::string>{"frames 512"}), g_Events);
    reinterpret_cast<ZolvaEngine::Experimental::Audio::AudioSampleProvider*>(provider)->id = 77;
    auto dispose = FindMember(AudioClass("ZolvaEngine.Experimental.Audio", "AudioSampleProvider"), "Dispose", {});
    Invoke<void>(dispose, provider);
    // A second disposal must not release the native provider again, so 77 is expected once.
    Invoke<void>(dispose, provider);
    EXPECT_EQ((std::vector<uint32_t>{77}), g_Detached);
}
}
