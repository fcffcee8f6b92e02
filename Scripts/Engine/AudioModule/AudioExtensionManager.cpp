// ZolvaEngine.AudioExtensionManager: attaches script-implemented spatializer and ambisonic-decoder
// extensions to sources and to the listener when an entry serves the plug-in the audio settings
// select, starts them when their source plays, updates them every audio frame and stops them when
// their source is gone, disabled or silent. The stop check examines count / 8 + 1 running
// extensions per update, so a long list is swept over several frames.
//
// No definitions are registered in this player, so the searches end empty; the bookkeeping still
// runs every audio frame and every play.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AudioModule/AudioModule.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <string>

namespace ZolvaEngine
{
namespace
{
// The plug-in names the player could serve itself; neither has a built-in entry.
constexpr const char kBuiltinSpatializerName[] = "Zolva Spatializer";
constexpr const char kBuiltinAmbisonicDecoderName[] = "Zolva Ambisonic Decoder";
// Between the type name and the assembly name of a definition.
constexpr const char kAssemblySeparator[] = ", ";

// Typed as a plain object, so AudioExtensionManager_Update checks the class before treating the
// result as an AudioListener.
KAVRIN_EXTERN(AudioExtensionManager_GetAudioListener_Native, "ZolvaEngine.AudioExtensionManager::GetAudioListener()", kavrin::Object*());
KAVRIN_EXTERN(AudioExtensionManager_PropertyNameFromString,
              "ZolvaEngine.PropertyNameUtils::PropertyNameFromString_Injected(System.String,ZolvaEngine.PropertyName&)",
              int32_t(kavrin::String*, PropertyName&));
// The scriptable-object creation of the core module, by its binding.
KAVRIN_EXTERN(AudioExtensionManager_CreateScriptableObject, "ZolvaEngine.ScriptableObject::CreateScriptableObjectInstanceFromType(System.Type)",
              kavrin::Object*(TypeObject*));

// Liveness is the engine's own object test, not a bare pointer comparison. Callers also pass null,
// for instance when an attach function found no entry, and count on false for it. The cast from
// void* adjusts no address, so whatever is passed must begin with its Object part.
bool IsLive(const void* object) { return Object_op_Implicit(const_cast<Object*>(static_cast<const Object*>(object))); }

// Turns text into an id so that names can be compared as integers. The id arrives through the
// reference parameter; the binding's integer result is not used.
PropertyName NameOf(kavrin::String* text)
{
    PropertyName name{0};
    AudioExtensionManager_PropertyNameFromString(text, name);
    return name;
}

template <class T>
int32_t CountOf(kavrin::List<T>* list)
{
    return kavrin::list_detail::GetCount(list);
}

// ---- type references and entries ----

kavrin::Class* AudioExtensionManager_FindClass(const std::string& assembly, const std::string& fullName)
{
    // Splits at the last dot, since a namespace may contain dots itself: "A.B.C" gives namespace
    // "A.B" and name "C". Text with no dot is a bare name in the empty namespace.
    const size_t dot = fullName.rfind('.');
    const std::string nameSpace = dot == std::string::npos ? "" : fullName.substr(0, dot);
    const std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
    kavrin::Image* image = kavrin_image_loaded(assembly.c_str());
    // An assembly whose image is not found gives null, the same answer as a missing class, so the
    // caller can simply try the next assembly.
    return image != nullptr ? kavrin_class_from_name(image, nameSpace.c_str(), name.c_str()) : nullptr;
}

// "Ns.Type, Assembly": tried in the audio module first, then by the name alone (its own assembly,
// or the base library when it names none).
TypeObject* AudioExtensionManager_LookUpType(const std::string& text)
{
    // With no comma, find returns npos and substr then takes the whole text as the type name,
    // leaving the assembly empty.
    const size_t separator = text.find(',');
    const std::string fullName = text.substr(0, separator);
    std::string assembly;
    if (separator != std::string::npos)
    {
        // Skips the blanks after the comma. When only blanks follow, as for a reference with an
        // empty assembly name, the assembly counts as not given.
        const size_t start = text.find_first_not_of(' ', separator + 1);
        assembly = start == std::string::npos ? "" : text.substr(start);
    }
    kavrin::Class* klass = AudioExtensionManager_FindClass(kAudioModuleAssembly, fullName);
    if (klass == nullptr)
    {
        // Image lookups use file names, so ".dll" is added when absent: "Game" and "Game.dll" both
        // become "Game.dll". An empty assembly falls back to the base library.
        const std::string file = assembly.empty() ? "mscorlib.dll" : assembly.size() > 4 && assembly.compare(assembly.size() - 4, 4, ".dll") == 0 ? assembly : assembly + ".dll";
        klass = AudioExtensionManager_FindClass(file, fullName);
    }
    return TypeOf(klass);
}

// Resolves the type on first use and keeps it in cachedType. As long as that field is null, each
// call repeats the lookup.
TypeObject* ExtensionTypeRef_GetExtensionType(ExtensionTypeRef* self)
{
    if (self->cachedType == nullptr)
    {
        // The dot is added even when the namespace is empty. That still resolves: ".Reverb" splits
        // at position 0 into an empty namespace and the name "Reverb".
        const std::string text = ScriptText(self->nameSpace) + "." + ScriptText(self->typeName) + kAssemblySeparator + ScriptText(self->assemblyName);
        self->cachedType = AudioExtensionManager_LookUpType(text);
    }
    return self->cachedType;
}

// Stores the three text parts and does no lookup. cachedType is not set here, and GetExtensionType
// depends on it being null in a new object.
void ExtensionTypeRef_ctor(ExtensionTypeRef* self, kavrin::String* assemblyName, kavrin::String* nameSpace, kavrin::String* typeName)
{
    self->assemblyName = assemblyName;
    self->nameSpace = nameSpace;
    self->typeName = typeName;
}

// Goes from the type object to its class and returns the class's name as a new string. A null
// type, or one with no class, gives an empty string instead of null.
kavrin::String* TypeNameOf(TypeObject* type)
{
    kavrin::Class* klass = type != nullptr ? kavrin_class_from_type(kavrin_type_from_system_type(&type->header)) : nullptr;
    return kavrin_string_new(klass != nullptr ? kavrin_class_get_name(klass) : "");
}

// ---- the manager ----

void AudioExtensionManager_cctor()
{
    AudioExtensionManagerStatics* statics = AudioExtensionManager_Statics();
    statics->listenerSpatializers = reinterpret_cast<kavrin::List<SpatializerEntry*>*>(kavrin_object_new(List_AudioSpatializerEntry));
    statics->sourceSpatializers = reinterpret_cast<kavrin::List<SpatializerEntry*>*>(kavrin_object_new(List_AudioSpatializerEntry));
    statics->ambisonicDecoders = reinterpret_cast<kavrin::List<AmbisonicDecoderEntry*>*>(kavrin_object_new(List_AudioAmbisonicDecoderEntry));
    statics->runningExtensions = reinterpret_cast<kavrin::List<AudioSourceExtension*>*>(kavrin_object_new(List_AudioSourceExtension));
    // Position in runningExtensions where the next stop check resumes. It outlives a single
    // update, which is what lets the sweep continue from frame to frame.
    statics->nextStopCheck = 0;
    statics->builtinsRegistered = false;
    statics->reservedExtensionName = {0};
    // Id 0 means "not chosen yet" for the source and listener names; the property writers replace
    // it with the first name they are given.
    statics->sourceExtensionName = {0};
    statics->listenerExtensionName = {0};
}

// The attach functions and the update all call this first, so the flag keeps the body from running
// more than once.
void AudioExtensionManager_EnsureBuiltinDefinitions()
{
    AudioExtensionManagerStatics* statics = AudioExtensionManager_Statics();
    if (statics->builtinsRegistered)
        return;
    // Neither built-in plug-in has an extension of its own: the comparisons add no entry.
    (void)(ScriptText(AudioSettings_GetSpatializerPluginName()) == kBuiltinSpatializerName);
    (void)(ScriptText(AudioSettings_GetAmbisonicDecoderPluginName()) == kBuiltinAmbisonicDecoderName);
    statics->builtinsRegistered = true;
}

kavrin::Object* AudioExtensionManager_GetAudioListener() { return AudioExtensionManager_GetAudioListener_Native(); }

// The owner's extension when it has a live one; otherwise a new scriptable object of the type,
// kept only when it is an extension of the right base.
AudioSourceExtension* AudioExtensionManager_AddSpatializerExtension(AudioSource* source, TypeObject* extensionType)
{
    if (IsLive(source->spatializerExtension))
        return source->spatializerExtension;
    kavrin::Object* created = AudioExtensionManager_CreateScriptableObject(extensionType);
    // An object of another class becomes null here, and that null is stored on the source. The
    // caller's liveness test then rejects it and moves on to the next entry.
    auto* extension = reinterpret_cast<AudioSourceExtension*>(kavrin_object_isinst(created, ZolvaEngine_AudioSourceExtension));
    source->spatializerExtension = extension;
    return extension;
}

// Works like the spatializer version but on its own field, so one source can hold a spatializer
// and a decoder at the same time.
AudioSourceExtension* AudioExtensionManager_AddAmbisonicDecoderExtension(AudioSource* source, TypeObject* extensionType)
{
    if (IsLive(source->ambisonicExtension))
        return source->ambisonicExtension;
    kavrin::Object* created = AudioExtensionManager_CreateScriptableObject(extensionType);
    auto* extension = reinterpret_cast<AudioSourceExtension*>(kavrin_object_isinst(created, ZolvaEngine_AudioSourceExtension));
    source->ambisonicExtension = extension;
    return extension;
}

// Listener counterpart: the created object must be an AudioListenerExtension, since a source
// extension would not pass the class check.
AudioListenerExtension* AudioExtensionManager_AddListenerSpatializerExtension(AudioListener* listener, TypeObject* extensionType)
{
    if (IsLive(listener->spatializerExtension))
        return listener->spatializerExtension;
    kavrin::Object* created = AudioExtensionManager_CreateScriptableObject(extensionType);
    auto* extension = reinterpret_cast<AudioListenerExtension*>(kavrin_object_isinst(created, ZolvaEngine_AudioListenerExtension));
    listener->spatializerExtension = extension;
    return extension;
}

// Properties stored under the first extension name ever attached are written to the extension,
// then that name's properties are cleared from the owner.
void AudioExtensionManager_WriteExtensionProperties(AudioSourceExtension* extension, kavrin::String* extensionName)
{
    AudioExtensionManagerStatics* statics = AudioExtensionManager_Statics();
    // Taken once and kept for the life of the statics. Later calls leave it alone whatever
    // extensionName they bring.
    if (statics->sourceExtensionName.id == 0)
        statics->sourceExtensionName = NameOf(extensionName);
    // The owner is read from the extension, so audioSource must be set before this function is
    // called.
    AudioSource* source = extension->audioSource;
    for (int32_t i = 0; i < AudioSource_GetNumExtensionProperties(source); ++i)
    {
        // Stored properties of all extensions share one index range, so entries under another name
        // are skipped, not treated as the end.
        if (AudioSource_ReadExtensionName(source, i).id != statics->sourceExtensionName.id)
            continue;
        const PropertyName propertyName = AudioSource_ReadExtensionPropertyName(source, i);
        const float value = AudioSource_ReadExtensionPropertyValue(source, i);
        AudioSourceExtension_CallWriteExtensionProperty(extension, propertyName, value);
    }
    // Clearing waits until the loop is over, because the loop indexes the same stored entries and
    // reads their count on each turn.
    AudioSource_ClearExtensionProperties(source, statics->sourceExtensionName);
}

// Same steps as for a source, with a separate remembered name, so the first listener extension and
// the first source extension do not affect each other. The extension's audioListener must already
// be set.
void AudioExtensionManager_WriteListenerExtensionProperties(AudioListenerExtension* extension, kavrin::String* extensionName)
{
    AudioExtensionManagerStatics* statics = AudioExtensionManager_Statics();
    if (statics->listenerExtensionName.id == 0)
        statics->listenerExtensionName = NameOf(extensionName);
    AudioListener* listener = extension->audioListener;
    for (int32_t i = 0; i < AudioListener_GetNumExtensionProperties(listener); ++i)
    {
        if (AudioListener_ReadExtensionName(listener, i).id != statics->listenerExtensionName.id)
            continue;
        const PropertyName propertyName = AudioListener_ReadExtensionPropertyName(listener, i);
        const float value = AudioListener_ReadExtensionPropertyValue(listener, i);
        AudioListenerExtension_CallWriteExtensionProperty(extension, propertyName, value);
    }
    AudioListener_ClearExtensionProperties(listener, statics->listenerExtensionName);
}

// Script sees this under the name CopyStoredProperties. The listener writer is registered under
// that same name and differs by its first parameter.
void AudioExtensionManager_CopyStoredProperties(AudioSourceExtension* extension, kavrin::String* extensionName)
{
    AudioExtensionManager_WriteExtensionProperties(extension, extensionName);
}
}

// Gives access to the one shared block of lists, sweep position, flag and remembered names. This
// and the functions after it lie outside the unnamed namespace, so other source files can call
// them.
AudioExtensionManagerStatics* AudioExtensionManager_Statics()
{
    return kavrin::ClassStatics<AudioExtensionManagerStatics>(ZolvaEngine_AudioExtensionManager);
}

// Returns the source's live extension or attaches one from the first entry that matches the
// selected plug-in and yields a live object. Null means that spatializing is off or that no entry
// worked.
AudioSourceExtension* AudioExtensionManager_AttachSourceSpatializer(AudioSource* source)
{
    // Tested before the existing extension, so a source with spatializing switched off gets null
    // even if one is still attached.
    if (!AudioSource_get_spatializeInternal(source))
        return nullptr;
    // An extension already attached is returned without comparing plug-in names again.
    if (IsLive(source->spatializerExtension))
        return source->spatializerExtension;
    AudioExtensionManager_EnsureBuiltinDefinitions();
    kavrin::List<SpatializerEntry*>* entries = AudioExtensionManager_Statics()->sourceSpatializers;
    for (int32_t i = 0; i < CountOf(entries); ++i)
    {
        SpatializerEntry* entry = kavrin::list_detail::GetItem(entries, i);
        // The selected plug-in's name is converted to an id for each entry, and only equal ids go
        // further.
        if (entry->name.id != NameOf(AudioSettings_GetSpatializerPluginName()).id)
            continue;
        AudioSourceExtension* extension = AudioExtensionManager_AddSpatializerExtension(source, ExtensionTypeRef_GetExtensionType(entry->definition));
        // A failed creation does not end the search; a later entry for the same plug-in may still
        // succeed.
        if (!IsLive(extension))
            continue;
        // Has to come before the property copy, which finds the source through this field.
        extension->audioSource = source;
        source->spatializerExtension = extension;
        AudioExtensionManager_CopyStoredProperties(extension, TypeNameOf(ExtensionTypeRef_GetExtensionType(entry->definition)));
        return extension;
    }
    return nullptr;
}

// Follows the spatializer path with two differences: it has no on/off test of its own, leaving
// that to the caller, and it copies no stored properties.
AudioSourceExtension* AudioExtensionManager_AttachSourceAmbisonicDecoder(AudioSource* source)
{
    if (IsLive(source->ambisonicExtension))
        return source->ambisonicExtension;
    AudioExtensionManager_EnsureBuiltinDefinitions();
    kavrin::List<AmbisonicDecoderEntry*>* entries = AudioExtensionManager_Statics()->ambisonicDecoders;
    for (int32_t i = 0; i < CountOf(entries); ++i)
    {
        AmbisonicDecoderEntry* entry = kavrin::list_detail::GetItem(entries, i);
        if (entry->name.id != NameOf(AudioSettings_GetAmbisonicDecoderPluginName()).id)
            continue;
        // Creation also stores the result on the source, so a failed attempt leaves the field null
        // and the next matching entry can try again.
        AudioSourceExtension* extension = AudioExtensionManager_AddAmbisonicDecoderExtension(source, ExtensionTypeRef_GetExtensionType(entry->definition));
        if (!IsLive(extension))
            continue;
        extension->audioSource = source;
        source->ambisonicExtension = extension;
        return extension;
    }
    return nullptr;
}

// AudioExtensionManager_Update calls this every time, so the early return for a live extension is
// the usual way out once one is attached.
AudioListenerExtension* AudioExtensionManager_AttachListenerSpatializer(AudioListener* listener)
{
    if (IsLive(listener->spatializerExtension))
        return listener->spatializerExtension;
    AudioExtensionManager_EnsureBuiltinDefinitions();
    kavrin::List<SpatializerEntry*>* entries = AudioExtensionManager_Statics()->listenerSpatializers;
    for (int32_t i = 0; i < CountOf(entries); ++i)
    {
        SpatializerEntry* entry = kavrin::list_detail::GetItem(entries, i);
        // A listener entry qualifies if it serves either selected plug-in, the spatializer or the
        // ambisonic decoder, whereas source entries are matched against just one of them.
        if (entry->name.id != NameOf(AudioSettings_GetSpatializerPluginName()).id &&
            entry->name.id != NameOf(AudioSettings_GetAmbisonicDecoderPluginName()).id)
            continue;
        AudioListenerExtension* extension =
            AudioExtensionManager_AddListenerSpatializerExtension(listener, ExtensionTypeRef_GetExtensionType(entry->definition));
        if (!IsLive(extension))
            continue;
        // Set ahead of the property writer, which reads the listener from the extension.
        extension->audioListener = listener;
        listener->spatializerExtension = extension;
        AudioExtensionManager_WriteListenerExtensionProperties(extension, TypeNameOf(ExtensionTypeRef_GetExtensionType(entry->definition)));
        return extension;
    }
    return nullptr;
}

// Play is called on every start, but tracking happens once: replaying a source whose extension is
// still running adds no second list entry.
void AudioExtensionManager_StartSourceExtension(AudioSourceExtension* extension)
{
    if (!IsLive(extension))
        return;
    AudioSourceExtension_CallPlay(extension);
    AudioExtensionManager_TrackExtension(extension);
}

// Invariant: managedIndex is the extension's position in runningExtensions, or -1 when it is not
// in the list. A new extension must therefore start at -1, because 0 would be read as already
// tracked.
void AudioExtensionManager_TrackExtension(AudioSourceExtension* extension)
{
    if (extension->managedIndex != -1)
        return;
    kavrin::List<AudioSourceExtension*>* running = AudioExtensionManager_Statics()->runningExtensions;
    kavrin::list_detail::Add(running, extension);
    extension->managedIndex = CountOf(running) - 1;
}

// Constant time: the last element moves into the freed position.
void AudioExtensionManager_UntrackExtension(AudioSourceExtension* extension)
{
    kavrin::List<AudioSourceExtension*>* running = AudioExtensionManager_Statics()->runningExtensions;
    const int32_t index = extension->managedIndex;
    // An index that does not fit the list means there is nothing to remove; resetting it to -1
    // lets the extension be tracked again.
    if (index < 0 || index >= CountOf(running))
    {
        extension->managedIndex = -1;
        return;
    }
    const int32_t last = CountOf(running) - 1;
    AudioSourceExtension* moved = kavrin::list_detail::GetItem(running, last);
    // With A, B, C running, removing A (index 0) puts C at 0 and drops position 2, leaving C, B.
    // Order is not kept.
    kavrin::list_detail::SetItem(running, index, moved);
    moved->managedIndex = index;
    kavrin::list_detail::RemoveAt(running, last);
    // Must be last. When the extension is itself the final element, moved is the same object and
    // has just been given its old index back.
    extension->managedIndex = -1;
}

// One audio frame in three stages: attach and update the listener's extension, update the running
// source extensions, then examine a part of them for stopping. Because stopping comes last, an
// extension whose source has just ended still gets an update in this frame.
void AudioExtensionManager_Update()
{
    AudioExtensionManager_EnsureBuiltinDefinitions();
    AudioExtensionManagerStatics* statics = AudioExtensionManager_Statics();

    // The class check yields null for an object that is not an AudioListener, and the cast is
    // valid only because of it.
    auto* listener = reinterpret_cast<AudioListener*>(kavrin_object_isinst(AudioExtensionManager_GetAudioListener(), ZolvaEngine_AudioListener));
    if (IsLive(listener))
    {
        AudioListenerExtension* extension = AudioExtensionManager_AttachListenerSpatializer(listener);
        if (IsLive(extension))
            AudioListenerExtension_CallExtensionUpdate(extension);
    }

    kavrin::List<AudioSourceExtension*>* running = statics->runningExtensions;
    // The count is read on each turn, so an extension appended during an update call is also
    // updated in this pass.
    for (int32_t i = 0; i < CountOf(running); ++i)
        AudioSourceExtension_CallExtensionUpdate(kavrin::list_detail::GetItem(running, i));

    // The list may have shrunk since the position was stored, and the sweep below indexes with it
    // directly.
    if (statics->nextStopCheck >= CountOf(running))
        statics->nextStopCheck = 0;
    const int32_t count = CountOf(running);
    if (count == 0)
        return;
    // With 20 running, 20 / 8 + 1 = 3 are examined, so a full sweep takes 7 updates; with 7
    // running it is one per update. The added 1 keeps short lists moving. The number of steps is
    // fixed from the count before any removal.
    for (int32_t step = 0; step < count / 8 + 1; ++step)
    {
        AudioSourceExtension* extension = kavrin::list_detail::GetItem(running, statics->nextStopCheck);
        AudioSource* source = extension->audioSource;
        // The extension keeps running only if all three hold. Liveness is tested first because the
        // other two calls use the source.
        if (IsLive(source) && Behaviour_get_enabled(&source->base) && AudioSource_get_isPlaying(source))
        {
            // Advances only past an extension that stays, wrapping at the end: with 20 running, a
            // sweep starting at 18 examines 18, 19 and 0.
            if (++statics->nextStopCheck >= CountOf(running))
                statics->nextStopCheck = 0;
            continue;
        }
        // The element moved into this position is examined next.
        AudioSourceExtension_CallStop(extension);
        // Fills the freed position with the last element, which is why nextStopCheck is not
        // advanced on this path.
        AudioExtensionManager_UntrackExtension(extension);
        // An empty list has no position left to examine, whatever number of steps remains.
        if (CountOf(running) == 0)
            break;
        // Needed when the removed extension was the last one: with 5 running and position 4
        // removed, the count drops to 4 and position 4 no longer exists.
        if (statics->nextStopCheck >= CountOf(running))
            statics->nextStopCheck = 0;
    }
}

// Attaches and starts whatever the source needs at the moment it plays. The two parts are
// independent, so a source may end up with two running extensions, each tracked on its own.
void AudioExtensionManager_OnAudioSourcePlay(AudioSource* source)
{
    AudioSourceExtension* spatializer = AudioExtensionManager_AttachSourceSpatializer(source);
    if (IsLive(spatializer))
        AudioExtensionManager_StartSourceExtension(spatializer);
    AudioClip* clip = AudioSource_get_clip(source);
    // The decoder is tried only for a live clip that is flagged ambisonic; a source without a clip
    // skips this part.
    if (IsLive(clip) && AudioClip_get_ambisonic(clip))
    {
        AudioSourceExtension* decoder = AudioExtensionManager_AttachSourceAmbisonicDecoder(source);
        if (IsLive(decoder))
            AudioExtensionManager_StartSourceExtension(decoder);
    }
}
}

using namespace ZolvaEngine;

// These list types are the ones the static constructor instantiates. In the class tables that
// follow, some script names differ from the C++ ones: AudioExtensionManager_Update is
// UpdateExtensions, and the listener version of the add function is an overload of
// AddSpatializerExtension.
KAVRIN_LIST_INSTANCE(List_AudioSpatializerEntry, ZolvaEngine::SpatializerEntry*, "ZolvaEngine.SpatializerEntry", ZolvaEngine::kAudioModuleAssembly)
KAVRIN_LIST_INSTANCE(List_AudioAmbisonicDecoderEntry, ZolvaEngine::AmbisonicDecoderEntry*, "ZolvaEngine.AmbisonicDecoderEntry",
                     ZolvaEngine::kAudioModuleAssembly)
KAVRIN_LIST_INSTANCE(List_AudioSourceExtension, ZolvaEngine::AudioSourceExtension*, "ZolvaEngine.AudioSourceExtension", ZolvaEngine::kAudioModuleAssembly)

KAVRIN_BEGIN_CLASS(ZolvaEngine_ExtensionTypeRef, ExtensionTypeRef, kAudioModuleAssembly, "internal class ZolvaEngine.ExtensionTypeRef")
    KAVRIN_FIELD(assemblyName, "public")
    KAVRIN_FIELD(nameSpace, "public")
    KAVRIN_FIELD(typeName, "public")
    KAVRIN_FIELD(cachedType, "private")
    KAVRIN_METHOD(ExtensionTypeRef_ctor, "public .ctor(assemblyName, nameSpace, typeName)")
    KAVRIN_METHOD(ExtensionTypeRef_GetExtensionType, "public GetExtensionType()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SpatializerEntry, SpatializerEntry, kAudioModuleAssembly, "internal class ZolvaEngine.SpatializerEntry")
    KAVRIN_FIELD(name, "public")
    KAVRIN_FIELD(definition, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_AmbisonicDecoderEntry, AmbisonicDecoderEntry, kAudioModuleAssembly, "internal class ZolvaEngine.AmbisonicDecoderEntry")
    KAVRIN_FIELD(name, "public")
    KAVRIN_FIELD(definition, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_AudioExtensionManager, kavrin::Object, kAudioModuleAssembly, "internal sealed class ZolvaEngine.AudioExtensionManager")
    KAVRIN_STATICS(AudioExtensionManagerStatics)
    KAVRIN_STATIC_FIELD(listenerSpatializers, "private static")
    KAVRIN_STATIC_FIELD(sourceSpatializers, "private static")
    KAVRIN_STATIC_FIELD(ambisonicDecoders, "private static")
    KAVRIN_STATIC_FIELD(runningExtensions, "private static")
    KAVRIN_STATIC_FIELD(nextStopCheck, "private static")
    KAVRIN_STATIC_FIELD(builtinsRegistered, "private static")
    KAVRIN_STATIC_FIELD(reservedExtensionName, "private static")
    KAVRIN_STATIC_FIELD(sourceExtensionName, "private static")
    KAVRIN_STATIC_FIELD(listenerExtensionName, "private static")
    KAVRIN_METHOD(AudioExtensionManager_cctor, "private static .cctor()")
    KAVRIN_METHOD(AudioExtensionManager_GetAudioListener, "internal static GetAudioListener()")
    KAVRIN_METHOD(AudioExtensionManager_EnsureBuiltinDefinitions, "internal static EnsureBuiltinDefinitions()")
    KAVRIN_METHOD(AudioExtensionManager_AttachSourceSpatializer, "internal static AttachSourceSpatializer(source)")
    KAVRIN_METHOD(AudioExtensionManager_AttachSourceAmbisonicDecoder, "internal static AttachSourceAmbisonicDecoder(source)")
    KAVRIN_METHOD(AudioExtensionManager_AttachListenerSpatializer, "internal static AttachListenerSpatializer(listener)")
    KAVRIN_METHOD(AudioExtensionManager_AddSpatializerExtension, "private static AddSpatializerExtension(source, extensionType)")
    KAVRIN_METHOD(AudioExtensionManager_AddAmbisonicDecoderExtension, "private static AddAmbisonicDecoderExtension(source, extensionType)")
    KAVRIN_METHOD(AudioExtensionManager_AddListenerSpatializerExtension, "private static AddSpatializerExtension(listener, extensionType)")
    KAVRIN_METHOD(AudioExtensionManager_CopyStoredProperties, "private static CopyStoredProperties(extension, extensionName)")
    KAVRIN_METHOD(AudioExtensionManager_WriteListenerExtensionProperties, "private static CopyStoredProperties(listenerExtension, extensionName)")
    KAVRIN_METHOD(AudioExtensionManager_StartSourceExtension, "internal static StartSourceExtension(extension)")
    KAVRIN_METHOD(AudioExtensionManager_TrackExtension, "internal static TrackExtension(extension)")
    KAVRIN_METHOD(AudioExtensionManager_UntrackExtension, "internal static UntrackExtension(extension)")
    KAVRIN_METHOD(AudioExtensionManager_Update, "internal static UpdateExtensions()")
    KAVRIN_METHOD(AudioExtensionManager_OnAudioSourcePlay, "internal static OnAudioSourcePlay(source)")
KAVRIN_END_CLASS()
