// Adding components and creating game objects: the component rules (requirements, conflicts,
// single instances, abstract classes, script classes), then creation in dependency order.

#include "Runtime/Misc/GameObjectUtility.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectRepair.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentRequirements.h"
#include "Runtime/Misc/GameObjectUtilityInternal.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

#include <cstdarg>
#include <cstring>

using namespace game_object_utility;

namespace
{
    const int kHideFlagNotEditable = 8;

    // One entry of the add lists: 16 bytes.
    struct ComponentToAdd
    {
        // Set for every entry. A script entry has the type MonoBehaviour here and tells its actual
        // class through scriptClass, which stays null for a native component.
        const RTTI* type;
        ScriptingClassPtr scriptClass;
    };
    static_assert(sizeof(ComponentToAdd) == 16, "two pointers");

    // Two of these lists travel through the collecting functions. The processed list is in
    // visiting order and includes entries whose requirements are still being worked out; the toAdd
    // list gets an entry once all its requirements are in. For A requiring B requiring C,
    // processed is A, B, C and toAdd is C, B, A.
    typedef dynamic_array<ComponentToAdd> AddList;

    // The scripting class of an add-list entry: its script class, or the class of its native type.
    ScriptingClassPtr ScriptingClassOfEntry(const ComponentToAdd& entry)
    {
        if (entry.scriptClass != nullptr)
            return entry.scriptClass;
        const ScriptComponentServices* services = GetScriptComponentServices();
        if (services == nullptr || services->getScriptingClassOfNativeType == nullptr)
            return nullptr;
        return services->getScriptingClassOfNativeType(*entry.type);
    }

    bool GameObjectHasComponentDerivedFrom(const GameObject& gameObject, const RTTI& type)
    {
        return gameObject.QueryComponentByType(&type) != nullptr;
    }

    // The result points into the list, so a later push_back can leave it dangling. The callers
    // just compare it with null.
    const ComponentToAdd* FindProcessedDerivedFrom(const AddList& processed, const RTTI& type)
    {
        for (const ComponentToAdd& entry : processed)
            if (entry.type->IsDerivedFrom(type))
                return &entry;
        return nullptr;
    }

    // The second comparison covers twelve characters, the dot included, so "ZolvaEngine.UI" passes
    // while "ZolvaEngineExtras" does not. A class without a namespace (null) is never an engine
    // class here.
    bool IsZolvaEngineNamespace(const char* nameSpace)
    {
        if (nameSpace == nullptr)
            return false;
        if (strcasecmp(nameSpace, "ZolvaEngine") == 0)
            return true;
        return strncmp(nameSpace, "ZolvaEngine.", 12) == 0;
    }

    // Declared ahead because the collection is mutually recursive: this function calls
    // AddRequirement directly and through CollectScriptRules, and AddRequirement calls back into
    // it.
    bool CollectComponentsToAdd(GameObject& gameObject, const RTTI* type, ScriptingClassPtr scriptClass, AddList& toAdd,
                                AddList& processed, core::string* error);

    // Checks a required class and, when nothing provides it yet, schedules it.
    bool AddRequirement(GameObject& gameObject, const RTTI* required, ScriptingClassPtr scriptClass, AddList& toAdd,
                        AddList& processed, core::string* error)
    {
        // An abstract requirement can't be created, and nothing here says which derived class is
        // wanted, so the whole add fails and the message offers the choices. With derived classes
        // BoxShape and BallShape the list reads 'BoxShape' or 'BallShape'.
        if (required->isAbstract)
        {
            dynamic_array<const RTTI*> derived(kMemTempAlloc);
            GetClassRegistry().GetDerivedTypes(*required, derived, true);
            core::string names(kMemTempAlloc);
            for (size_t i = 0; i < derived.size(); ++i)
            {
                if (i != 0)
                    names += " or ";
                names += "'";
                names += derived[i]->className;
                names += "'";
            }
            SetError(error, FormatString("Adding component failed. Add required component of type %s to the game object '%s' first.",
                                         names.c_str(), gameObject.GetName()));
            return false;
        }
        return CollectComponentsToAdd(gameObject, required, scriptClass, toAdd, processed, error);
    }

    // Turns the script layer's state number into a refusal text. Without the service there is
    // nothing to ask and the script passes. Zero is the one accepted number; any number without
    // its own case falls to the MonoBehaviour text.
    bool CheckScriptState(Object& script, core::string* error)
    {
        const ScriptComponentServices* services = GetScriptComponentServices();
        if (services == nullptr || services->getScriptState == nullptr)
            return true;
        const int state = services->getScriptState(script);
        const char* name = script.GetName();
        switch (state)
        {
            case 0:
                return true;
            case -3:
                SetError(error, FormatString("Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!", name));
                return false;
            case -5:
                SetError(error, FormatString("Can't add script behaviour %s. The script can't be an interface!", name));
                return false;
            case -4:
                SetError(error, FormatString("Can't add script behaviour %s. The script class can't be abstract!", name));
                return false;
            case -1:
                SetError(error, FormatString("Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.", name));
                return false;
            case -6:
                SetError(error, FormatString("Can't add script behaviour %s. Generic MonoBehaviours are not supported!", name));
                return false;
            default:
                SetError(error, FormatString("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name));
                return false;
        }
    }

    // Runs for entries of exactly the MonoBehaviour type, after their native requirements are
    // collected. It may append to both lists through AddRequirement, and a false return abandons
    // the whole add before anything has been created.
    bool CollectScriptRules(GameObject& gameObject, ScriptingClassPtr scriptClass, AddList& toAdd, AddList& processed,
                            core::string* error)
    {
        const ScriptComponentServices* services = GetScriptComponentServices();

        // a. The script asset's state.
        if (Object* script = FindRuntimeScript(scriptClass))
            if (!CheckScriptState(*script, error))
                return false;

        // b. One instance per game object.
        if (services != nullptr && services->getParentTypeDisallowingMultipleInclusion != nullptr && scriptClass != nullptr)
        {
            // A null result means that several instances may coexist. Otherwise it is the class
            // that carries the restriction, which can be a base of scriptClass. If Base carries
            // it, the object holds DerivedA and DerivedB is being added, existing is DerivedA and
            // single is Base: the add is refused with the longer text that names Base as well.
            ScriptingClassPtr single = services->getParentTypeDisallowingMultipleInclusion(scriptClass);
            if (single != nullptr)
            {
                for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
                {
                    Zolva::Component* component = gameObject.GetComponentAtIndex(i);
                    if (component == nullptr || !component->Is<MonoBehaviour>())
                        continue;
                    ScriptingClassPtr existing = GetScriptClassOfComponent(*component);
                    if (!IsClassOrDerived(existing, single))
                        continue;
                    if (existing == single)
                        SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                                     ScriptingClassGetName(scriptClass), gameObject.GetName(),
                                                     ScriptingClassGetName(existing)));
                    else
                        SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only contain one '%s' component.",
                                                     ScriptingClassGetName(scriptClass), gameObject.GetName(),
                                                     ScriptingClassGetName(existing), ScriptingClassGetName(single)));
                    return false;
                }
            }
        }

        // c. The components the script requires.
        if (services == nullptr || services->getRequiredComponents == nullptr || scriptClass == nullptr)
            return true;
        dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
        services->getRequiredComponents(scriptClass, required);
        for (ScriptingClassPtr requiredClass : required)
        {
            if (requiredClass == nullptr)
                continue;
            bool provided = false;
            // Scheduled entries count as providers, the script now being examined among them. That
            // ends the recursion when two scripts require each other: the second finds the first
            // already in processed and doesn't schedule it again.
            for (const ComponentToAdd& entry : processed)
                if (IsClassOrDerived(ScriptingClassOfEntry(entry), requiredClass))
                    provided = true;
            for (size_t i = 0; i < gameObject.GetComponentCount() && !provided; ++i)
                if (Zolva::Component* component = gameObject.GetComponentAtIndex(i))
                    provided = IsComponentOfScriptClass(*component, requiredClass);
            if (provided)
                continue;

            // A required class becomes a native type when it lies in the engine namespace and a
            // registered component class has the same name. Everything else, engine namespace
            // classes without such a native type included, is looked up as a script.
            const RTTI* nativeType = nullptr;
            if (IsZolvaEngineNamespace(ScriptingClassGetNamespace(requiredClass)))
            {
                const RTTI* found = GetClassRegistry().FindRTTIByName(ScriptingClassGetName(requiredClass));
                if (found != nullptr && found->IsDerivedFrom(*TypeOf<Zolva::Component>()))
                    nativeType = found;
            }
            ScriptingClassPtr requiredScript = nullptr;
            if (nativeType == nullptr)
            {
                Object* script = FindRuntimeScript(requiredClass);
                // With neither a native type nor a script there is nothing to create, so this
                // requirement is passed over and the add goes on with the next one.
                if (script == nullptr)
                    continue;
                nativeType = TypeOf<MonoBehaviour>();
                // The class reported by the script asset takes precedence. The required class
                // itself stands in when the service is absent or reports none, so a script
                // requirement is never scheduled with a null class.
                requiredScript = services->getScriptAssetClass != nullptr ? services->getScriptAssetClass(*script) : requiredClass;
                if (requiredScript == nullptr)
                    requiredScript = requiredClass;
            }
            if (!AddRequirement(gameObject, nativeType, requiredScript, toAdd, processed, error))
                return false;
        }
        return true;
    }

    // Depth-first collection that creates nothing: it checks one type, marks it in processed,
    // collects its requirements and then appends it to toAdd. As the game object isn't touched, a
    // refusal anywhere in the recursion leaves it without any new component; the caller must then
    // discard both lists, which may be partly filled.
    bool CollectComponentsToAdd(GameObject& gameObject, const RTTI* type, ScriptingClassPtr scriptClass, AddList& toAdd,
                                AddList& processed, core::string* error)
    {
        const char* typeName = type->className;
        const char* name = gameObject.GetName();

        if (gameObject.GetActivationState() & GameObject::kBeingDestroyed)
        {
            SetError(error, "Can't add component to object that is being destroyed.");
            return false;
        }
        if (!type->IsDerivedFrom(*TypeOf<Zolva::Component>()))
        {
            SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", typeName));
            return false;
        }

        const ComponentTypeSet& conflicting = GetConflictingComponents(*type);
        for (const RTTI* conflict : conflicting)
        {
            if (Zolva::Component* existing = gameObject.QueryComponentByType(conflict))
            {
                SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                                             typeName, name, existing->GetType()->className));
                return false;
            }
        }
        // Catches conflicts inside the request itself. If X requires Y and Y conflicts with X, X
        // is already in processed when Y is checked, so the add fails here although the game
        // object holds neither of them.
        for (const RTTI* conflict : conflicting)
        {
            if (FindProcessedDerivedFrom(processed, *conflict) != nullptr)
            {
                SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                                             typeName, name, conflict->className));
                return false;
            }
        }
        // A component of a derived class counts as a duplicate too, unless the type allows
        // several.
        if (GameObjectHasComponentDerivedFrom(gameObject, *type) && !IsMultipleComponentAllowed(*type))
        {
            SetError(error, FormatString("Can't add component '%s' to %s because such a component is already added to the game object!",
                                         typeName, name));
            return false;
        }
        // Both conditions are needed: a persistent object without the flag, or a flagged object
        // that isn't persistent, still accepts components.
        if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & kHideFlagNotEditable))
        {
            SetError(error, FormatString("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an AssetPostprocessor.",
                                         typeName, name));
            return false;
        }
        // Reached for a type that was asked for directly. Abstract requirements were turned away
        // in AddRequirement, where the message can list the candidates.
        if (type->isAbstract)
        {
            SetError(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                                         typeName, typeName));
            return false;
        }

        // Must come before the requirements are visited. If A requires B and B requires A, B finds
        // A here and stops; marking A afterwards would make the recursion endless.
        processed.push_back(ComponentToAdd{type, scriptClass});

        // Copy: the recursion appends to the tables' owner only, but keep the list stable.
        const ComponentTypeSet& required = GetRequiredComponents(*type);
        dynamic_array<const RTTI*> requiredCopy(required, kMemTempAlloc);
        for (const RTTI* requiredType : requiredCopy)
        {
            if (GameObjectHasComponentDerivedFrom(gameObject, *requiredType) || FindProcessedDerivedFrom(processed, *requiredType) != nullptr)
                continue;
            if (!AddRequirement(gameObject, requiredType, nullptr, toAdd, processed, error))
                return false;
        }

        // Script rules come after the native requirements, so the components a script class asks
        // for are created after those but still before the script itself.
        if (type == TypeOf<MonoBehaviour>() && !CollectScriptRules(gameObject, scriptClass, toAdd, processed, error))
            return false;

        // Appended last so that each requirement is created before its dependant. AddComponent
        // relies on this too: the type it was asked for is the final entry.
        toAdd.push_back(ComponentToAdd{type, scriptClass});
        return true;
    }

    // Creates one entry of the add list and attaches it. The steps below can run code that
    // destroys the component, so its existence is checked again before each further use, and null
    // is returned once it is gone. In that case no error text is set.
    Zolva::Component* CreateAndAddComponent(GameObject& gameObject, const RTTI* type, ScriptingClassPtr scriptClass, Object* script,
                                            core::string* error)
    {
        // Exact type on both sides: a second plain Transform is refused, while a type derived from
        // Transform goes on and replaces the one in place.
        if (type == TypeOf<Transform>() && gameObject.QueryComponentExactType(TypeOf<Transform>()) != nullptr)
        {
            SetError(error, FormatString("Can't add a %s component because one is already added.", TypeOf<Transform>()->className));
            return nullptr;
        }

        Object* created = Object::CreateObjectOfType(TypeOf<Zolva::Component>(), type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
        if (created == nullptr)
        {
            SetError(error, FormatString("Failure to create component of type '%s' (0x%08X)", type->className, (unsigned)type->classID));
            return nullptr;
        }
        Zolva::Component* component = static_cast<Zolva::Component*>(created);
        // Read while the component surely exists. The later checks need the id, because the
        // pointer alone can't tell whether its object is still alive.
        const InstanceID id = component->GetInstanceID();
        // This first reset happens before the component belongs to a game object. Except when a
        // transform is replaced, a second one follows once it is attached and, for a script, once
        // its class is set.
        component->Reset();

        if (type->IsDerivedFrom(*TypeOf<Transform>()))
        {
            Transform* newTransform = static_cast<Transform*>(component);
            if (gameObject.QueryComponentByType(TypeOf<Transform>()) != nullptr)
            {
                ReplaceTransform(gameObject, *newTransform);
                if (StillExists(id, component))
                    newTransform->ResetAfterTransformReplacement();
            }
            else
            {
                // The first transform goes to the front of the component list, whatever was added
                // before it.
                gameObject.InsertComponentAtFront(component);
                if (StillExists(id, component))
                    component->Reset();
                if (StillExists(id, component))
                    component->SmartReset();
            }
        }
        else
        {
            gameObject.AddComponentInternal(component);
            if (StillExists(id, component) && component->Is<MonoBehaviour>())
            {
                const ScriptComponentServices* services = GetScriptComponentServices();
                // The script has to be bound before the reset below, so that the reset already
                // works on a component that knows its class.
                if (services != nullptr && services->setScript != nullptr)
                    services->setScript(*component, script, scriptClass);
            }
            if (StillExists(id, component))
                component->Reset();
            if (StillExists(id, component))
                component->SmartReset();
        }
        if (!StillExists(id, component))
            return nullptr;

        MessageData data;
        data.SetPointer(component, TypeOf<Zolva::Component>());
        // Sent when the component is attached and reset but not yet awake, so receivers must not
        // count on what AwakeFromLoad sets up. A receiver may also destroy the component, hence
        // the check that follows.
        gameObject.SendMessageAny(kOnDidAddComponent, data);
        if (!StillExists(id, component))
            return nullptr;

        component->AwakeFromLoad(kAwakeFromLoadAfterClone);
        return StillExists(id, component) ? component : nullptr;
    }

    // The list ends at the first null, which must be passed as a pointer: a plain 0 is an int in a
    // variable argument list. A name that fails is logged against the game object and the
    // remaining names are still tried.
    void AddComponentsFromVaList(GameObject& gameObject, const char* first, va_list args)
    {
        for (const char* name = first; name != nullptr; name = va_arg(args, const char*))
        {
            core::string error(kMemTempAlloc);
            if (AddComponentByName(gameObject, name, &error) == nullptr)
                ErrorStringInstance(error.c_str(), gameObject.GetInstanceID());
        }
    }

    // The object is named, awake and, if asked for, active before its components arrive, so they
    // join an object in its final activation state. It gets no components beyond the named ones
    // and what those require, and it is returned even if some of them could not be added.
    GameObject* CreateGameObjectInternal(const char* name, bool activate, int hideFlags, const char* first, va_list args)
    {
        GameObject* gameObject = CreateObjectFromCode<GameObject>(kMemBaseObject);
        if (gameObject == nullptr)
            return nullptr;
        if (hideFlags != 0)
            gameObject->SetHideFlags(hideFlags);
        gameObject->Reset();
        gameObject->SetName(name);
        gameObject->AwakeFromLoad(kAwakeFromLoadAfterClone);
        if (activate)
            gameObject->Activate();
        AddComponentsFromVaList(*gameObject, first, args);
        return gameObject;
    }
}

// ---- adding ----

Zolva::Component* AddComponent(GameObject& gameObject, const RTTI* type, ScriptingClassPtr scriptClass, core::string* error)
{
    // Works in two passes: the first validates the type with all its requirements, the second
    // creates the collected entries in order. A null type returns null without an error text.
    if (type == nullptr)
        return nullptr;
    AddList toAdd(kMemTempAlloc);
    AddList processed(kMemTempAlloc);
    if (!CollectComponentsToAdd(gameObject, type, scriptClass, toAdd, processed, error))
        return nullptr;

    Zolva::Component* last = nullptr;
    // After the loop, last holds the result for the requested type, since that entry closes the
    // list. Messages from the single creations are joined into the caller's error, so it can hold
    // text even when a component is returned.
    for (const ComponentToAdd& entry : toAdd)
    {
        core::string message(kMemTempAlloc);
        Object* script = entry.scriptClass != nullptr ? FindRuntimeScript(entry.scriptClass) : nullptr;
        last = CreateAndAddComponent(gameObject, entry.type, entry.scriptClass, script, &message);
        if (!message.empty() && error != nullptr)
            *error += message;
    }
    return last;
}

// Native component classes take precedence over scripts of the same name. "ZolvaEngine.Camera" is
// looked up as "Camera", and the shortened name is also the one used for the script search and the
// error texts. A null name is handled as an empty one.
Zolva::Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error)
{
    if (className == nullptr)
        className = "";
    if (strncmp(className, "ZolvaEngine.", 12) == 0)
        className += 12;
    const RTTI* type = GetClassRegistry().FindRTTIByName(className);
    if (type != nullptr && type->IsDerivedFrom(*TypeOf<Zolva::Component>()))
        return AddComponent(gameObject, type, nullptr, error);

    // Also reached when the name belongs to a native class that isn't a component, so a script can
    // still answer to that name. The two error texts further down tell this case from an unknown
    // name.
    if (Object* script = FindRuntimeScriptByName(className))
    {
        const ScriptComponentServices* services = GetScriptComponentServices();
        ScriptingClassPtr scriptClass =
            services != nullptr && services->getScriptAssetClass != nullptr ? services->getScriptAssetClass(*script) : nullptr;
        return AddComponent(gameObject, TypeOf<MonoBehaviour>(), scriptClass, error);
    }
    if (type != nullptr)
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", className));
    else
        SetError(error, FormatString("Can't add component because class '%s' doesn't exist!", className));
    return nullptr;
}

void AddComponents(GameObject& gameObject, const char* className, ...)
{
    va_list args;
    va_start(args, className);
    AddComponentsFromVaList(gameObject, className, args);
    va_end(args);
}

// Here the count sets the end, not a null: a null entry is tried as an empty name and the loop
// continues.
void AddComponentsFromList(GameObject& gameObject, const char* const* classNames, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        core::string error(kMemTempAlloc);
        if (AddComponentByName(gameObject, classNames[i], &error) == nullptr)
            ErrorStringInstance(error.c_str(), gameObject.GetInstanceID());
    }
}

// Skips the collecting pass, so the caller answers for requirements, conflicts and duplicates. It
// also sends no message and calls neither SmartReset nor AwakeFromLoad; the component comes back
// reset and attached, and the rest is up to the caller.
Zolva::Component* AddComponentUnchecked(GameObject& gameObject, const RTTI* type)
{
    Object* created = Object::CreateObjectOfType(TypeOf<Zolva::Component>(), type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
    if (created == nullptr)
        return nullptr;
    Zolva::Component* component = static_cast<Zolva::Component*>(created);
    component->Reset();
    gameObject.AddComponentInternal(component);
    return component;
}

// The object is activated before its components are added and its hide flags are left alone. A
// null className creates it without components; otherwise the names must end with a null pointer.
GameObject* CreateGameObject(const char* name, const char* className, ...)
{
    va_list args;
    va_start(args, className);
    GameObject* gameObject = CreateGameObjectInternal(name, true, 0, className, args);
    va_end(args);
    return gameObject;
}

// With activate false the components are added to an object that was never activated, and
// activating it is left to the caller. A hideFlags value of 0 means that the flags aren't set at
// all.
GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* className, ...)
{
    va_list args;
    va_start(args, className);
    GameObject* gameObject = CreateGameObjectInternal(name, activate, hideFlags, className, args);
    va_end(args);
    return gameObject;
}
