/*
 * Delivers an animation event to the scripts of a game object and converts events between native
 * records and script objects. FireAnimationEvent walks the components, finds a method of the
 * event's name through a cache, picks the argument from the parameter type and invokes it.
 * ToScriptEvent and FromScriptEvent move the whole field block through one local struct, whose
 * layout must match the script class. The sender pointers stay in the event only while one
 * component is served, because ToScriptEvent reads them from there. The clip natives at the end
 * use the same two conversions.
 */
#include "Runtime/Animation/AnimationEvents.h"

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <xxhash.h>

#include <cstring>
#include <unordered_map>

namespace
{
    // The field block of the script AnimationEvent after its object header.
    struct ScriptAnimationEventFields
    {
        // Order and sizes have to follow the script class exactly: the block is moved with memcpy,
        // and no field is looked up by name.
        float time;
        ScriptingStringPtr functionName;
        ScriptingStringPtr stringParameter;
        ScriptingObjectPtr objectReferenceParameter;
        float floatParameter;
        int32_t intParameter;
        int32_t messageOptions;
        // 1 when an AnimationState sent the event, 2 when animator clip info is set instead, 0
        // when there is neither. ToScriptEvent derives it; FromScriptEvent does not read it back.
        int32_t source;
        ScriptingObjectPtr stateSender;
    };

    // ECMA-335 element types of the parameters an event can fill.
    enum
    {
        kEventParamInt32 = 0x08,
        kEventParamSingle = 0x0C,
        kEventParamString = 0x0E,
        kEventParamValueType = 0x11,
        kEventParamClass = 0x12,
    };

    const char kAnimationModuleDll[] = "ZolvaEngine.AnimationModule.dll";

    ScriptingClassPtr AnimationEventScriptClass() { return GetScriptingClassByPath(kAnimationModuleDll, "ZolvaEngine", "AnimationEvent"); }

    // Method lookups per class and name (hashed; the name is compared on a hit).
    struct EventMethodKey
    {
        ScriptingClassPtr klass;
        uint32_t hash;
        bool operator==(const EventMethodKey& o) const { return klass == o.klass && hash == o.hash; }
    };
    struct EventMethodKeyHash
    {
        size_t operator()(const EventMethodKey& k) const { return std::hash<const void*>()(k.klass) ^ k.hash; }
    };
    // The name is kept beside the method because two names can share a 32-bit hash within one
    // class.
    struct EventMethodEntry
    {
        core::string name;
        ScriptingMethodPtr method;
    };

    // A failed lookup is cached as well: the entry then holds a null method, so a component that
    // does not handle the event costs one map search on later firings.
    ScriptingMethodPtr FindEventMethod(ScriptingClassPtr klass, const core::string& name)
    {
        static std::unordered_map<EventMethodKey, EventMethodEntry, EventMethodKeyHash> cache;
        const EventMethodKey key = {klass, XXH32(name.data(), name.size(), 0x8f37154b)};
        auto found = cache.find(key);
        // With equal class and hash but a different name, the entry is not used; the search below
        // runs again and its result replaces the entry. Two colliding names therefore evict each
        // other but do not get each other's method.
        if (found != cache.end() && found->second.name == name)
            return found->second.method;
        ScriptingClassPtr stop = GetScriptingClassByPath("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "MonoBehaviour");
        ScriptingMethodPtr method = FindMethodBetween(name.c_str(), klass, stop);
        cache[key] = EventMethodEntry{name, method};
        return method;
    }

    // A script component answers with its own script class, so a parameter of a user-written type
    // can be matched. Other objects, and behaviours without a class, fall back to the class
    // registered for their native type.
    ScriptingClassPtr ScriptClassOfObject(Object& object)
    {
        if (MonoBehaviour* behaviour = dynamic_zolva_cast<MonoBehaviour>(&object))
            if (ScriptingClassPtr klass = behaviour->GetClass())
                return klass;
        return GetScriptingClassForNativeType(object.GetType());
    }
}

ScriptingObjectPtr ToScriptEvent(const AnimationEvent& event)
{
    // The size check keeps both memcpy calls below inside the script object; a class smaller than
    // header plus field block gives null instead.
    ScriptingClassPtr klass = AnimationEventScriptClass();
    if (klass == nullptr || ScriptingClassGetInstanceSize(klass) < (int)(kScriptingObjectHeaderSize + sizeof(ScriptAnimationEventFields)))
        return nullptr;
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    ScriptAnimationEventFields fields;
    // The block is read, changed and written back as a whole, so bytes that no field covers, such
    // as padding, keep what the new object had.
    std::memcpy(&fields, reinterpret_cast<char*>(object) + kScriptingObjectHeaderSize, sizeof(fields));
    fields.time = event.time;
    fields.functionName = ScriptingStringNewWithLength(event.functionName.data(), event.functionName.size());
    fields.stringParameter = ScriptingStringNewWithLength(event.data.data(), event.data.size());
    fields.objectReferenceParameter = ScriptingWrapperForInstanceID(event.objectReferenceParameter.GetInstanceID());
    fields.floatParameter = event.floatParameter;
    fields.intParameter = event.intParameter;
    fields.messageOptions = event.messageOptions;
    // An AnimationState takes precedence over clip info. An event read straight from a clip, with
    // neither pointer set, gets 0 and a null stateSender.
    fields.source = event.stateSender != nullptr ? 1 : (event.animatorClipInfo != nullptr ? 2 : 0);
    fields.stateSender = event.stateSender != nullptr ? static_cast<AnimationState*>(event.stateSender)->GetScriptWrapper() : nullptr;
    std::memcpy(reinterpret_cast<char*>(object) + kScriptingObjectHeaderSize, &fields, sizeof(fields));
    return object;
}

void FromScriptEvent(ScriptingObjectPtr scriptEvent, AnimationEvent& out)
{
    // Reset first, so a null script event leaves a default event and no old sender pointers
    // survive in the output.
    out = AnimationEvent();
    if (scriptEvent == nullptr)
        return;
    ScriptAnimationEventFields fields;
    std::memcpy(&fields, reinterpret_cast<char*>(scriptEvent) + kScriptingObjectHeaderSize, sizeof(fields));
    out.time = fields.time;
    // A script string may be null, while the native record holds a string in either case; null
    // becomes an empty one.
    out.functionName = fields.functionName != nullptr ? ScriptingStringToCoreString(fields.functionName) : core::string(kMemAnimation);
    out.data = fields.stringParameter != nullptr ? ScriptingStringToCoreString(fields.stringParameter) : core::string(kMemAnimation);
    const InstanceID id = fields.objectReferenceParameter != nullptr ? GetInstanceIDFromScriptingWrapper(fields.objectReferenceParameter) : 0;
    // The ID is stored only if it resolves to an object now; a wrapper whose native object is gone
    // is recorded as 0, the same as no reference.
    out.objectReferenceParameter.SetInstanceID(Object::IDToPointer(id) != nullptr ? id : 0);
    out.floatParameter = fields.floatParameter;
    out.intParameter = fields.intParameter;
    out.messageOptions = fields.messageOptions;
}

bool FireAnimationEvent(AnimationEvent& event, Behaviour& behaviour, AnimationState* stateSender, const void* animatorStateInfo,
                        const void* animatorClipInfo)
{
    GameObject* gameObject = behaviour.GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // Taken before any handler runs. The loop looks this ID up and compares the pointer before it
    // touches gameObject, so the left side of the condition has to stay first.
    const InstanceID gameObjectID = gameObject->GetInstanceID();
    // By index, re-checked: a handler may add or remove components or destroy the object.
    for (size_t i = 0; Object::IDToPointer(gameObjectID) == gameObject && i < gameObject->GetComponentCount(); ++i)
    {
        MonoBehaviour* script = dynamic_zolva_cast<MonoBehaviour>(gameObject->GetComponentAtIndex(i));
        if (script == nullptr || script->GetInstance() == nullptr)
            continue;
        ScriptingClassPtr klass = script->GetClass();
        ScriptingMethodPtr method = klass != nullptr ? FindEventMethod(klass, event.functionName) : nullptr;
        if (method == nullptr)
            continue;
        // Set on the event itself for ToScriptEvent to pick up, and cleared again at the end of
        // this pass so that the event does not keep pointers belonging to the caller.
        event.stateSender = stateSender;
        event.animatorStateInfo = animatorStateInfo;
        event.animatorClipInfo = animatorClipInfo;

        ScriptingInvocation invocation(script->GetInstance(), method);
        invocation.contextInstanceID = script->GetInstanceID();
        bool callable = true;
        // A method without parameters skips this block and is called with no argument. More than
        // one parameter makes it uncallable.
        const int count = ScriptingMethodGetArgumentCount(method);
        if (count == 1)
        {
            ScriptingTypePtr type = ScriptingMethodGetNthArgumentType(method, 0);
            ScriptingClassPtr parameter = ScriptingClassFromType(type);
            const int code = ScriptingTypeGetType(type);
            // The order of the tests matters: the primitive codes come first, then the exact
            // AnimationEvent class, then enums, and last classes derived from Object. A type that
            // meets none of them, such as a plain struct, is reported as an error.
            if (code == kEventParamSingle)
                invocation.AddFloat(event.floatParameter);
            else if (code == kEventParamInt32)
                invocation.AddInt(event.intParameter);
            else if (code == kEventParamString)
                invocation.AddString(event.data.c_str());
            else if (parameter != nullptr && parameter == AnimationEventScriptClass())
                invocation.AddObject(ToScriptEvent(event));
            else if (parameter != nullptr && ScriptingClassIsEnum(parameter))
                invocation.AddEnum(event.intParameter);
            else if (code == kEventParamClass && parameter != nullptr &&
                     ScriptingClassIsSubclassOf(parameter, GetScriptingClassByPath("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "Object")))
            {
                // An unset or dead reference still calls the handler, with null. A live object
                // must be of the parameter's class or derive from it: a Transform suits a
                // Component parameter, but a Material given to it makes the call fail with the
                // error below.
                Object* referenced = event.objectReferenceParameter.IsNull() ? nullptr : Object::IDToPointer(event.objectReferenceParameter.GetInstanceID());
                ScriptingClassPtr given = referenced != nullptr ? ScriptClassOfObject(*referenced) : nullptr;
                if (referenced == nullptr)
                    invocation.AddObject(nullptr);
                else if (given != nullptr && (given == parameter || ScriptingClassIsSubclassOf(given, parameter)))
                    invocation.AddObject(ScriptingWrapperFor(referenced));
                else
                    callable = false;
            }
            else
                callable = false;
        }
        else if (count != 0)
            callable = false;
        // The error concerns this component only; the loop goes on, and the function still returns
        // true.
        if (!callable)
        {
            ErrorStringInstance(FormatString("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                                             event.functionName.c_str(), script->GetScriptClassName().c_str()),
                                script->GetInstanceID());
        }
        else
        {
            ScriptingExceptionPtr exception = nullptr;
            invocation.logException = true;
            // Handlers may not destroy objects immediately (the player is inside its walk).
            ScriptingObjectPtr result = nullptr;
            {
                // The scope covers the handler alone and has ended before a coroutine is started
                // below.
                ObjectCreationModeScope creationMode(kObjectCreationModeForbidImmediateDestroy);
                result = invocation.Invoke(&exception);
            }
            // A handler returning an enumerator runs on as a coroutine of its component.
            if (result != nullptr && exception == nullptr && Object::IDToPointer(invocation.contextInstanceID) == script &&
                MethodReturnsEnumerator(method))
                TryCreateAndRunCoroutine(*script, result, method, nullptr);
        }
        event.stateSender = nullptr;
        event.animatorStateInfo = nullptr;
        event.animatorClipInfo = nullptr;
    }
    return true;
}

namespace
{
    ScriptingArrayPtr AnimationClip_GetEventsInternal(ScriptingObjectPtr self)
    {
        // The self object is resolved to the native clip first; the array that is returned holds
        // newly made script objects, so changing one of them does not change the clip's event.
        AnimationClip* clip = static_cast<AnimationClip*>(ScriptingEngineSelf(self, *TypeOf<AnimationClip>()));
        const AnimationClip::Events& events = clip->GetEvents();
        dynamic_array<ScriptingObjectPtr> objects(kMemTempAlloc);
        objects.reserve(events.size());
        for (const AnimationEvent& event : events)
            objects.push_back(ToScriptEvent(event));
        return ScriptingArrayFromObjects(objects.data(), objects.size(), AnimationEventScriptClass());
    }

    void AnimationClip_AddEventInternal(ScriptingObjectPtr self, ScriptingObjectPtr scriptEvent)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(ScriptingEngineSelf(self, *TypeOf<AnimationClip>()));
        // FromScriptEvent accepts null and yields a default event, so without this test a null
        // argument would add an empty event to the clip.
        if (scriptEvent == nullptr)
            RaiseNullReferenceException();
        AnimationEvent event;
        FromScriptEvent(scriptEvent, event);
        clip->AddEvent(event);
    }

    ScriptingBindingNative s_AnimationClipGetEvents("ZolvaEngine.AnimationClip::GetEventsInternal", &AnimationClip_GetEventsInternal);
    ScriptingBindingNative s_AnimationClipAddEvent("ZolvaEngine.AnimationClip::AddEventInternal", &AnimationClip_AddEventInternal);
}
