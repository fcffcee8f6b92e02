// The bases of script-implemented audio extensions: AudioSourceExtension (attached to one source,
// started at each play, updated every audio frame, stopped when its source falls silent) and
// AudioListenerExtension (attached to the listener, updated every audio frame). Every operation
// has a default that does nothing (reads give 0).

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AudioModule/AudioModule.h"

namespace ZolvaEngine
{
namespace
{
// Runs when a script class does not override the operation. Calls from the module go through the
// Call functions below, so calling these defaults directly would bypass an override.
float AudioSourceExtension_ReadExtensionProperty(AudioSourceExtension*, PropertyName) { return 0.0f; }
void AudioSourceExtension_WriteExtensionProperty(AudioSourceExtension*, PropertyName, float) {}
void AudioSourceExtension_Play(AudioSourceExtension*) {}
void AudioSourceExtension_Stop(AudioSourceExtension*) {}
void AudioSourceExtension_ExtensionUpdate(AudioSourceExtension*) {}

// The listener has its own set of defaults because its class does not derive from the source
// extension; it has no Play or Stop.
float AudioListenerExtension_ReadExtensionProperty(AudioListenerExtension*, PropertyName) { return 0.0f; }
void AudioListenerExtension_WriteExtensionProperty(AudioListenerExtension*, PropertyName, float) {}
void AudioListenerExtension_ExtensionUpdate(AudioListenerExtension*) {}

// Finds a method by its managed name and parameter count. The count leaves out the instance:
// WriteExtensionProperty takes a name and a value, so it is looked up with 2.
kavrin::Method* SourceExtensionMethod(const char* name, int count)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_AudioSourceExtension, name, count);
}
// A separate lookup is needed because both base classes declare methods with the same names, such
// as ExtensionUpdate, and each must be found in its own class.
kavrin::Method* ListenerExtensionMethod(const char* name, int count)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_AudioListenerExtension, name, count);
}

// A destroyed extension stops, leaves the running list and lets go of its source.
void AudioSourceExtension_OnDestroy(AudioSourceExtension* self)
{
    // Stop comes first, so a script override still runs with its source link in place and before
    // this function removes it from the list. It is called even if the extension was never
    // started.
    AudioSourceExtension_CallStop(self);
    AudioExtensionManager_UntrackExtension(self);
    AudioSource* source = self->audioSource;
    // Uses the engine's own object test, not a plain pointer comparison. When it says no, the
    // source's fields are left untouched.
    if (Object_op_Implicit(reinterpret_cast<Object*>(source)))
    {
        // Clears the slot only if it still holds this extension. If A is destroyed after B took
        // its place, the slot keeps B.
        if (source->spatializerExtension == self)
            source->spatializerExtension = nullptr;
        // A separate test, not an else, so an extension found in both slots is removed from both.
        if (source->ambisonicExtension == self)
            source->ambisonicExtension = nullptr;
    }
}
}

// Needed because 0 would claim the first place in the running list.
void AudioSourceExtension_ctor(AudioSourceExtension* self) { self->managedIndex = -1; }
void AudioListenerExtension_ctor(AudioListenerExtension*) {}

float AudioSourceExtension_CallReadExtensionProperty(AudioSourceExtension* self, PropertyName propertyName)
{
    // A function-local static, so the lookup happens once, on the first call, and the class must
    // be registered by then. It finds the base declaration; CallVirtual then picks the override
    // from the class of self, so one cached method serves all extension types.
    static kavrin::Method* const method = SourceExtensionMethod("ReadExtensionProperty", 1);
    return kavrin::CallVirtual<float>(method, self, propertyName);
}
void AudioSourceExtension_CallWriteExtensionProperty(AudioSourceExtension* self, PropertyName propertyName, float propertyValue)
{
    static kavrin::Method* const method = SourceExtensionMethod("WriteExtensionProperty", 2);
    kavrin::CallVirtual<void>(method, self, propertyName, propertyValue);
}
void AudioSourceExtension_CallPlay(AudioSourceExtension* self)
{
    static kavrin::Method* const method = SourceExtensionMethod("Play", 0);
    kavrin::CallVirtual<void>(method, self);
}
// Also called while an extension is being destroyed, so an override of Stop has to cope with
// running at that point.
void AudioSourceExtension_CallStop(AudioSourceExtension* self)
{
    static kavrin::Method* const method = SourceExtensionMethod("Stop", 0);
    kavrin::CallVirtual<void>(method, self);
}
void AudioSourceExtension_CallExtensionUpdate(AudioSourceExtension* self)
{
    static kavrin::Method* const method = SourceExtensionMethod("ExtensionUpdate", 0);
    kavrin::CallVirtual<void>(method, self);
}
void AudioListenerExtension_CallWriteExtensionProperty(AudioListenerExtension* self, PropertyName propertyName, float propertyValue)
{
    // Looked up in the listener's class; the source extension's method of the same name belongs to
    // another class and would not fit this self.
    static kavrin::Method* const method = ListenerExtensionMethod("WriteExtensionProperty", 2);
    kavrin::CallVirtual<void>(method, self, propertyName, propertyValue);
}
void AudioListenerExtension_CallExtensionUpdate(AudioListenerExtension* self)
{
    static kavrin::Method* const method = ListenerExtensionMethod("ExtensionUpdate", 0);
    kavrin::CallVirtual<void>(method, self);
}
}

using namespace ZolvaEngine;

// The managed names and parameter counts in these rows have to agree with the lookups above:
// renaming Play here alone would leave the lookup of "Play" with 0 parameters without its method.
// OnDestroy is not virtual and has no Call function.
KAVRIN_BEGIN_CLASS(ZolvaEngine_AudioSourceExtension, AudioSourceExtension, kAudioModuleAssembly,
                   "public abstract class ZolvaEngine.AudioSourceExtension : ZolvaEngine.ScriptableObject")
    KAVRIN_FIELD(audioSource, "internal")
    KAVRIN_FIELD(managedIndex, "internal")
    KAVRIN_METHOD(AudioSourceExtension_ctor, "protected .ctor()")
    KAVRIN_METHOD(AudioSourceExtension_ReadExtensionProperty, "public virtual ReadExtensionProperty(propertyName)")
    KAVRIN_METHOD(AudioSourceExtension_WriteExtensionProperty, "public virtual WriteExtensionProperty(propertyName, propertyValue)")
    KAVRIN_METHOD(AudioSourceExtension_Play, "public virtual Play()")
    KAVRIN_METHOD(AudioSourceExtension_Stop, "public virtual Stop()")
    KAVRIN_METHOD(AudioSourceExtension_ExtensionUpdate, "public virtual ExtensionUpdate()")
    KAVRIN_METHOD(AudioSourceExtension_OnDestroy, "public OnDestroy()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_AudioListenerExtension, AudioListenerExtension, kAudioModuleAssembly,
                   "public abstract class ZolvaEngine.AudioListenerExtension : ZolvaEngine.ScriptableObject")
    KAVRIN_FIELD(audioListener, "internal")
    KAVRIN_METHOD(AudioListenerExtension_ctor, "protected .ctor()")
    KAVRIN_METHOD(AudioListenerExtension_ReadExtensionProperty, "public virtual ReadExtensionProperty(propertyName)")
    KAVRIN_METHOD(AudioListenerExtension_WriteExtensionProperty, "public virtual WriteExtensionProperty(propertyName, propertyValue)")
    KAVRIN_METHOD(AudioListenerExtension_ExtensionUpdate, "public virtual ExtensionUpdate()")
KAVRIN_END_CLASS()
