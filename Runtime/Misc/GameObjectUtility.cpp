/*
 * Adds, creates, destroys and looks up game objects and their components. Adding has two phases:
 * CollectComponentsToAdd checks the type and, recursively, what it requires, and only when the
 * whole plan passes does AddComponent create the entries. Destruction marks a hierarchy from the
 * top, detaches it and deletes it from the bottom through batches. Callbacks may destroy the very
 * object being worked on, so the code keeps its instance ID and asks StillExists before going on.
 * Questions about scripts go through the ScriptComponentServices table, which may be absent or
 * have empty entries.
 */
#include "Runtime/Misc/GameObjectUtility.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectRepair.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/ComponentRequirements.h"
#include "Runtime/Misc/IAssetBundle.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/Word.h"

#include <cstdarg>
#include <cstring>

namespace
{
    const char* const kDestroyedMultipleTimes =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
    const char* const kGameObjectInActivation = "Cannot destroy GameObject while it is being activated or deactivated.";
    // Blocks adding only together with persistence: CollectComponentsToAdd refuses a persistent
    // game object with this flag, while a non-persistent one with the same flag is accepted.
    const int kHideFlagNotEditable = 8;
    const int kHideFlagDontAllowDestruction = 64;
    // Covers the four low bits of the activation state; one set bit is enough to refuse, so 0x01
    // and 0x08 are both caught and 0x10 is not.
    const uint8_t kActivationInProgress = 0x0F;

    // One entry of the add lists: 16 bytes.
    struct ComponentToAdd
    {
        // For scripts this is the common MonoBehaviour type, so scriptClass is what tells two
        // script entries apart.
        const RTTI* type;
        ScriptingClassPtr scriptClass;
    };
    // Holds where pointers are 8 bytes wide (8 + 8 = 16); a build with 4-byte pointers stops here.
    static_assert(sizeof(ComponentToAdd) == 16, "two pointers");

    // Used for two lists with different timing: processed gets an entry before its requirements
    // are followed, toAdd gets it afterwards. The first answers "is this already planned?", the
    // second gives the order of creation.
    typedef dynamic_array<ComponentToAdd> AddList;

    // Lets callers pass null when they do not want the text. The text is replaced, not appended,
    // so the last refusal reported is the one that stays.
    void SetError(core::string* error, const core::string& text)
    {
        if (error != nullptr)
            *error = text;
    }

    // Two null classes do not count as equal, so an unknown class never satisfies a requirement.
    bool IsClassOrDerived(ScriptingClassPtr klass, ScriptingClassPtr base)
    {
        return klass != nullptr && base != nullptr && (klass == base || ScriptingClassIsSubclassOf(klass, base));
    }

    // The scripting class of an add-list entry: its script class, or the class of its native type.
    ScriptingClassPtr ScriptingClassOfEntry(const ComponentToAdd& entry)
    {
        if (entry.scriptClass != nullptr)
            return entry.scriptClass;
        // Null here means that the class cannot be determined; IsClassOrDerived then treats the
        // entry as not providing anything.
        const ScriptComponentServices* services = GetScriptComponentServices();
        if (services == nullptr || services->getScriptingClassOfNativeType == nullptr)
            return nullptr;
        return services->getScriptingClassOfNativeType(*entry.type);
    }

    bool GameObjectHasComponentDerivedFrom(const GameObject& gameObject, const RTTI& type)
    {
        return gameObject.QueryComponentByType(&type) != nullptr;
    }

    // The result points into the list and is invalid once a push_back makes the list grow. The
    // callers here only compare it with null.
    const ComponentToAdd* FindProcessedDerivedFrom(const AddList& processed, const RTTI& type)
    {
        for (const ComponentToAdd& entry : processed)
            if (entry.type->IsDerivedFrom(type))
                return &entry;
        return nullptr;
    }

    // The bare name matches in any letter case. For nested namespaces the first 12 characters,
    // including the dot, must match exactly: "ZolvaEngine.UI" passes, "ZolvaEngineTools" does not,
    // because its twelfth character is a T.
    bool IsZolvaEngineNamespace(const char* nameSpace)
    {
        if (nameSpace == nullptr)
            return false;
        if (strcasecmp(nameSpace, "ZolvaEngine") == 0)
            return true;
        return strncmp(nameSpace, "ZolvaEngine.", 12) == 0;
    }

    // Declared early because it and AddRequirement call each other.
    bool CollectComponentsToAdd(GameObject& gameObject, const RTTI* type, ScriptingClassPtr scriptClass, AddList& toAdd,
                                AddList& processed, core::string* error);

    // Checks a required class and, when nothing provides it yet, schedules it.
    bool AddRequirement(GameObject& gameObject, const RTTI* required, ScriptingClassPtr scriptClass, AddList& toAdd,
                        AddList& processed, core::string* error)
    {
        // An abstract type cannot be created and there may be several candidates to stand in for
        // it, so the choice is left to the user: the message lists the derived types, in the form
        // 'A' or 'B'.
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
        // A concrete requirement goes through the same checks as the component asked for, so its
        // own conflicts and requirements can refuse the whole add.
        return CollectComponentsToAdd(gameObject, required, scriptClass, toAdd, processed, error);
    }

    // Turns the state of a script asset into a refusal with its own text. When the state cannot be
    // asked for, the script is accepted.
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
            // Takes the states not named above, for instance -2 or a positive number.
            default:
                SetError(error, FormatString("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name));
                return false;
        }
    }

    // Applies the rules for scripts, after the native ones. The script's own entry is already in
    // processed at this point, so a script that requires its own class or one of its bases counts
    // as provided and does not recurse forever.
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
            // The returned class is the one that carries the restriction, which can be a base of
            // the script. If Base is restricted and A and B derive from it, A is refused on a game
            // object that holds B.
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
                    // When the attached script is exactly the restricted class, the short text
                    // says it all. Otherwise the user sees two different names, so the longer text
                    // also names the class they share.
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
            // Something already planned counts as much as something attached. Two scripts A and B
            // that require each other therefore end: A is planned, B is planned for it, and B
            // finds A in processed.
            bool provided = false;
            for (const ComponentToAdd& entry : processed)
                if (IsClassOrDerived(ScriptingClassOfEntry(entry), requiredClass))
                    provided = true;
            // Stops as soon as something provides the class; native components are asked too,
            // since a script can require a native type.
            for (size_t i = 0; i < gameObject.GetComponentCount() && !provided; ++i)
                if (Zolva::Component* component = gameObject.GetComponentAtIndex(i))
                    provided = IsComponentOfScriptClass(*component, requiredClass);
            if (provided)
                continue;

            // Stays null when the class lies outside the engine namespace, is not registered, or
            // is registered but is no component; the class is then looked up as a script.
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
                // A class that is neither a native component nor a known script cannot be created
                // here; it is passed over and the add continues.
                Object* script = FindRuntimeScript(requiredClass);
                if (script == nullptr)
                    continue;
                nativeType = TypeOf<MonoBehaviour>();
                // Prefers the class that the script asset reports and falls back on the required
                // class, so the planned entry has a script class in either case.
                requiredScript = services->getScriptAssetClass != nullptr ? services->getScriptAssetClass(*script) : requiredClass;
                if (requiredScript == nullptr)
                    requiredScript = requiredClass;
            }
            if (!AddRequirement(gameObject, nativeType, requiredScript, toAdd, processed, error))
                return false;
        }
        return true;
    }

    // Checks one type, then plans what it needs and last the type itself. It creates nothing:
    // after a refusal the lists are simply dropped and the game object has not changed. The order
    // of the checks decides which message is shown when several apply.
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
        // Also protects CreateAndAddComponent, which casts the created object to a component
        // without a further test.
        if (!type->IsDerivedFrom(*TypeOf<Zolva::Component>()))
        {
            SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", typeName));
            return false;
        }

        const ComponentRequirements::TypeList& conflicting = ComponentRequirements::GetConflicting(*type);
        // Conflicts are looked up twice, first among the attached components and then among the
        // planned ones. Without the second loop two requirements of one add could bring in types
        // that exclude each other.
        for (const RTTI* conflict : conflicting)
        {
            if (Zolva::Component* existing = gameObject.QueryComponentByType(conflict))
            {
                SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                                             typeName, name, existing->GetType()->className));
                return false;
            }
        }
        for (const RTTI* conflict : conflicting)
        {
            if (FindProcessedDerivedFrom(processed, *conflict) != nullptr)
            {
                SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                                             typeName, name, conflict->className));
                return false;
            }
        }
        // A component of a derived type blocks the add as well, unless the type is one of those
        // that may occur several times.
        if (GameObjectHasComponentDerivedFrom(gameObject, *type) && !ComponentRequirements::AllowsSeveral(*type))
        {
            SetError(error, FormatString("Can't add component '%s' to %s because such a component is already added to the game object!",
                                         typeName, name));
            return false;
        }
        // Both conditions must hold, so an instance that is not persistent can be extended even
        // when the flag is set.
        if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & kHideFlagNotEditable))
        {
            SetError(error, FormatString("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an AssetPostprocessor.",
                                         typeName, name));
            return false;
        }
        if (type->isAbstract)
        {
            SetError(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                                         typeName, typeName));
            return false;
        }

        // Must happen before the requirements are followed. If X requires Y and Y requires X, the
        // inner check finds X here and stops; without the entry the two would call each other
        // without end.
        processed.push_back(ComponentToAdd{type, scriptClass});

        // Copy: the recursion appends to the tables' owner only, but keep the list stable.
        const ComponentRequirements::TypeList& required = ComponentRequirements::GetRequired(*type);
        dynamic_array<const RTTI*> requiredCopy(required, kMemTempAlloc);
        for (const RTTI* requiredType : requiredCopy)
        {
            // A derived type satisfies a requirement, whether it is attached already or only
            // planned. The plan is asked again for each requirement because an earlier one may
            // have brought in a later one.
            if (GameObjectHasComponentDerivedFrom(gameObject, *requiredType) || FindProcessedDerivedFrom(processed, *requiredType) != nullptr)
                continue;
            if (!AddRequirement(gameObject, requiredType, nullptr, toAdd, processed, error))
                return false;
        }

        // Only the exact MonoBehaviour type has script rules. They run after the native
        // requirements, so the components planned by those count as provided.
        if (type == TypeOf<MonoBehaviour>() && !CollectScriptRules(gameObject, scriptClass, toAdd, processed, error))
            return false;

        // Added after its requirements, so they are created first. If X requires Y and Y requires
        // Z, the list becomes Z, Y, X, and the component asked for is the last entry.
        toAdd.push_back(ComponentToAdd{type, scriptClass});
        return true;
    }

    // Looks the ID up and compares addresses without dereferencing the pointer, so it may be
    // called with a pointer to an object that has been deleted.
    bool StillExists(InstanceID id, const Object* object)
    {
        return id != kInstanceIDNone && Object::IDToPointer(id) == object;
    }

    // Creates one planned entry and takes it through its setup. The steps up to the final wake-up
    // may run callbacks that destroy the new component, hence the repeated StillExists tests; null
    // is then returned without an error text.
    Zolva::Component* CreateAndAddComponent(GameObject& gameObject, const RTTI* type, ScriptingClassPtr scriptClass, Object* script,
                                            core::string* error)
    {
        // Compares the exact type, so a plain Transform is refused only where another plain one
        // sits. A derived transform type passes and takes the replacement path below.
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
        // Kept so that the component can be looked up after each callback without reading from it.
        const InstanceID id = component->GetInstanceID();
        component->Reset();

        if (type->IsDerivedFrom(*TypeOf<Transform>()))
        {
            Transform* newTransform = static_cast<Transform*>(component);
            // A game object has one transform, so a new one takes the place of the old instead of
            // being added beside it.
            if (gameObject.QueryComponentByType(TypeOf<Transform>()) != nullptr)
            {
                ReplaceTransform(gameObject, *newTransform);
                if (StillExists(id, component))
                    newTransform->ResetAfterTransformReplacement();
            }
            else
            {
                // The first transform goes to the front of the component list, unlike other
                // components, which go through AddComponentInternal.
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
            // The script is bound once the component is attached and before the second Reset and
            // the SmartReset, so both of those run on a component that knows its script.
            if (StillExists(id, component) && component->Is<MonoBehaviour>())
            {
                const ScriptComponentServices* services = GetScriptComponentServices();
                if (services != nullptr && services->setScript != nullptr)
                    services->setScript(*component, script, scriptClass);
            }
            // Each of these calls is tested on its own, because the one before may have destroyed
            // the component.
            if (StillExists(id, component))
                component->Reset();
            if (StillExists(id, component))
                component->SmartReset();
        }
        if (!StillExists(id, component))
            return nullptr;

        // Sent when the component is attached and reset but before AwakeFromLoad, so receivers see
        // it in place but not yet awake.
        MessageData data;
        data.SetPointer(component, TypeOf<Zolva::Component>());
        gameObject.SendMessageAny(kOnDidAddComponent, data);
        if (!StillExists(id, component))
            return nullptr;

        component->AwakeFromLoad(kAwakeFromLoadAfterClone);
        // Waking up can destroy the component too, so the caller gets null rather than a stale
        // pointer.
        return StillExists(id, component) ? component : nullptr;
    }

    // Makes a persistent object an ordinary one before it is deleted in a batch.
    void MakeUnpersistent(Object& object)
    {
        if (!object.IsPersistent())
            return;
        // The manager may be absent; the flag is cleared all the same, so the object reaches the
        // batch as a non-persistent one.
        if (PathNamePersistentManager* manager = GetPersistentManagerPtr())
            manager->ForgetPersistentObject(object.GetInstanceID(), false);
        object.SetIsPersistent(false);
    }

    // Accepts null so that the parent of a root transform can be passed straight in.
    GameObject* GameObjectOfTransform(Transform* transform)
    {
        return transform != nullptr ? transform->GetGameObject() : nullptr;
    }

    // The query also finds types derived from Transform, which the cast allows; null means that
    // the game object has no transform.
    Transform* TransformOf(const GameObject& gameObject)
    {
        return static_cast<Transform*>(gameObject.QueryComponentByType(TypeOf<Transform>()));
    }

    // Parent before children: marks every game object of the subtree that is not in activation.
    void MarkForDestruction(GameObject& gameObject, uint32_t& count)
    {
        // A refused game object ends the walk on this branch: its descendants are neither marked
        // nor counted.
        if (gameObject.GetActivationState() & kActivationInProgress)
        {
            ErrorStringInstance(kGameObjectInActivation, gameObject.GetInstanceID());
            return;
        }
        gameObject.WillBeDestroyed();
        // Read after WillBeDestroyed, so components that callbacks removed are not counted. A game
        // object with 4 components adds 5.
        count += (uint32_t)gameObject.GetComponentCount() + 1;
        Transform* transform = TransformOf(gameObject);
        if (transform == nullptr)
            return;
        // A component callback may change the children: walk a copy.
        dynamic_array<Transform*> children(transform->GetChildrenInternal(), kMemTempAlloc);
        for (Transform* child : children)
            if (GameObject* childObject = GameObjectOfTransform(child))
                MarkForDestruction(*childObject, count);
    }

    // Spreads any number of objects over as many delete batches as they need, holding one open at
    // a time. Commit has to be called after the last Add to send off the batch that is still open.
    struct BatchCollector
    {
        BatchDelete batch;
        bool open = false;

        void Add(Object* object, uint32_t sizeHint)
        {
            if (object == nullptr)
                return;
            if (!open)
            {
                BeginDeleteBatch(batch, sizeHint);
                open = true;
            }
            else if (IsDeleteBatchFull(batch))
            {
                // A full batch is sent off before its storage is used for the next one, so objects
                // added earlier may already be gone while the hierarchy is still being collected.
                // That is why children are added before their parents.
                CommitDeleteBatch(batch);
                BeginDeleteBatch(batch, BatchDelete::kMaxBatchObjects);
            }
            // Persistence is dropped before the batch takes over, because this step still reads
            // and writes the object.
            MakeUnpersistent(*object);
            AddToDeleteBatch(batch, object);
        }

        void Commit()
        {
            if (open)
                CommitDeleteBatch(batch);
            open = false;
        }
    };

    // Cuts each transform of a subtree off from its store, after copying its values back into the
    // transform. It recurses even below a transform without a store.
    void ReleaseStoreLinks(Transform& transform)
    {
        if (transform.GetHierarchyInternal() != nullptr)
        {
            // The fence must be synced before the store is read, and the mirrors pulled before the
            // link goes; swapped, the values would be read too early or not at all.
            SyncTransformHierarchyFence(transform.GetHierarchyInternal());
            transform.PullMirrorsFromHierarchy();
            transform.SetHierarchyInternal(nullptr, 0);
        }
        for (Transform* child : transform.GetChildrenInternal())
            if (child != nullptr)
                ReleaseStoreLinks(*child);
    }

    // A subtree left alive inside a destroyed hierarchy becomes a root of its own; its store is
    // rebuilt on the next access.
    void OrphanSurvivingSubtree(Transform& transform)
    {
        if (Transform* father = transform.GetParent())
        {
            // Both directions of the link are removed: here the father's entry for the transform,
            // below the transform's pointer to the father. Leaving either would let one side reach
            // the other after the father is deleted.
            Transform::TransformComList& siblings = father->GetChildrenInternal();
            for (size_t i = 0; i < siblings.size(); ++i)
            {
                if (siblings[i] == &transform)
                {
                    siblings.erase(siblings.begin() + i);
                    break;
                }
            }
            transform.SetFatherInternal(nullptr);
        }
        // Runs last, so that the subtree is a root by the time its links to the old store go.
        ReleaseStoreLinks(transform);
    }

    // Children before parents; each game object's components in list order, then the object.
    void CollectForDestruction(GameObject& gameObject, BatchCollector& collector, uint32_t count)
    {
        Transform* transform = TransformOf(gameObject);
        // Tested a second time because this pass is separate from the marking: what was not marked
        // there must not be deleted here.
        if (gameObject.GetActivationState() & kActivationInProgress)
        {
            ErrorStringInstance(kGameObjectInActivation, gameObject.GetInstanceID());
            // The subtree survives: it must keep no link to a parent that is deleted, nor to slots
            // of a store that were freed with its destroyed ancestors.
            if (transform != nullptr)
                OrphanSurvivingSubtree(*transform);
            return;
        }
        if (transform != nullptr)
        {
            // Iterates over a copy, since a child that survives removes itself from the real list
            // during the recursion.
            dynamic_array<Transform*> children(transform->GetChildrenInternal(), kMemTempAlloc);
            for (Transform* child : children)
                if (GameObject* childObject = GameObjectOfTransform(child))
                    CollectForDestruction(*childObject, collector, count);
        }
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
            collector.Add(gameObject.GetComponentAtIndex(i), count);
        // The game object follows its components because the loop above still reads its component
        // list.
        collector.Add(&gameObject, count);
    }

    // Reads names until it meets a null, so the argument list must end with one; a null first name
    // means no components and args is not read. A name that fails is logged and the others are
    // still added.
    void AddComponentsFromVaList(GameObject& gameObject, const char* first, va_list args)
    {
        for (const char* name = first; name != nullptr; name = va_arg(args, const char*))
        {
            core::string error(kMemTempAlloc);
            if (AddComponentByName(gameObject, name, &error) == nullptr)
                ErrorStringInstance(error.c_str(), gameObject.GetInstanceID());
        }
    }

    // Sets the game object up completely before adding components. When activate is set they are
    // therefore added to a game object that is already active, not activated together with it.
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

// Without the asset bundle module no class counts as a bundle, and DestroyObjectHighLevel then
// treats such an object like an ordinary one.
bool IsAssetBundleClass(const RTTI& type)
{
    IAssetBundle* module = GetAssetBundleInterface();
    return module != nullptr && module->IsAssetBundleClass(type);
}

// ---- adding ----

Zolva::Component* AddComponent(GameObject& gameObject, const RTTI* type, ScriptingClassPtr scriptClass, core::string* error)
{
    // A null type returns without an error text, unlike the refusals below.
    if (type == nullptr)
        return nullptr;
    AddList toAdd(kMemTempAlloc);
    AddList processed(kMemTempAlloc);
    // Nothing has been created when this fails, so there is nothing to undo.
    if (!CollectComponentsToAdd(gameObject, type, scriptClass, toAdd, processed, error))
        return nullptr;

    // The plan ends with the component that was asked for, so the last result is the one to
    // return; its requirements are created but not reported back.
    Zolva::Component* last = nullptr;
    for (const ComponentToAdd& entry : toAdd)
    {
        core::string message(kMemTempAlloc);
        Object* script = entry.scriptClass != nullptr ? FindRuntimeScript(entry.scriptClass) : nullptr;
        last = CreateAndAddComponent(gameObject, entry.type, entry.scriptClass, script, &message);
        // Texts are appended here because several entries may fail, and an entry that fails does
        // not stop the ones after it.
        if (!message.empty() && error != nullptr)
            *error += message;
    }
    return last;
}

// Native types win over scripts of the same name; "ZolvaEngine.Light" and "Light" find the same
// type because the 12-character prefix is dropped. A null name is treated as an empty one.
Zolva::Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error)
{
    if (className == nullptr)
        className = "";
    if (strncmp(className, "ZolvaEngine.", 12) == 0)
        className += 12;
    const RTTI* type = GetClassRegistry().FindRTTIByName(className);
    // A native class that is no component does not end the search: a script may carry the same
    // name. The type is remembered to choose between the two messages at the end.
    if (type != nullptr && type->IsDerivedFrom(*TypeOf<Zolva::Component>()))
        return AddComponent(gameObject, type, nullptr, error);

    if (Object* script = FindRuntimeScriptByName(className))
    {
        const ScriptComponentServices* services = GetScriptComponentServices();
        // Null when the service is unavailable; the component is then requested without a script
        // class.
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

// The names must end with a null pointer, as the list carries no count. Failures are logged, not
// returned.
void AddComponents(GameObject& gameObject, const char* className, ...)
{
    va_list args;
    va_start(args, className);
    AddComponentsFromVaList(gameObject, className, args);
    va_end(args);
}

// Here count bounds the list, so no closing null is needed, and a null entry does not end it but
// is handled by AddComponentByName.
void AddComponentsFromList(GameObject& gameObject, const char* const* classNames, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        core::string error(kMemTempAlloc);
        if (AddComponentByName(gameObject, classNames[i], &error) == nullptr)
            ErrorStringInstance(error.c_str(), gameObject.GetInstanceID());
    }
}

// Skips the whole plan: no conflict, duplicate or requirement check, and no SmartReset, message or
// wake-up after attaching. The caller answers for the type fitting the game object and for the
// remaining setup.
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

// The new game object is active and has no hide flags. The class names must end with a null; a
// null className creates it without extra components.
GameObject* CreateGameObject(const char* name, const char* className, ...)
{
    va_list args;
    va_start(args, className);
    GameObject* gameObject = CreateGameObjectInternal(name, true, 0, className, args);
    va_end(args);
    return gameObject;
}

// Hide flags are set before Reset and the wake-up. With activate false the components are added to
// a game object that has not been activated.
GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* className, ...)
{
    va_list args;
    va_start(args, className);
    GameObject* gameObject = CreateGameObjectInternal(name, activate, hideFlags, className, args);
    va_end(args);
    return gameObject;
}

// ---- removing and destroying ----

bool CanRemoveComponent(Zolva::Component& component, core::string* error)
{
    // No game object, or one that does not list the component, gives false with no text, so
    // callers must be able to cope with a refusal that has no reason attached.
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    if (component.GetType() == TypeOf<Transform>())
    {
        SetError(error, FormatString("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                                     gameObject->GetName()));
        return false;
    }
    // Matters for types derived from Transform only. If another component merely requires
    // Transform, it is not listed as a dependent; if it requires the derived type, it is.
    const RTTI* ignore = component.Is<Transform>() ? TypeOf<Transform>() : nullptr;

    core::string dependents(kMemTempAlloc);
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Zolva::Component* other = gameObject->GetComponentAtIndex(i);
        if (other == nullptr)
            continue;
        // The requirements are read from each attached component, since the one to be removed does
        // not know who relies on it. Its own type being derived from the required one is enough.
        const ComponentRequirements::TypeList& required = ComponentRequirements::GetRequired(*other->GetType());
        for (const RTTI* requiredType : required)
        {
            if (component.IsDerivedFrom(*requiredType) && !(ignore != nullptr && ignore->IsDerivedFrom(*requiredType)))
            {
                if (!dependents.empty())
                    dependents += ", ";
                dependents += other->GetType()->className;
                break;
            }
        }
    }

    const bool isScript = component.Is<MonoBehaviour>();
    ScriptingClassPtr scriptClass = isScript ? GetScriptClassOfComponent(component) : nullptr;
    // The component counts itself. Of two components of one type either may go, even with
    // dependents, because the other remains (2 is not below 2); the last one may not.
    int same = 0;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Zolva::Component* other = gameObject->GetComponentAtIndex(i);
        if (other == nullptr || other->GetType() != component.GetType())
            continue;
        // Without this test two different scripts would count as the same kind, because their
        // native type is equal.
        if (isScript && GetScriptClassOfComponent(*other) != scriptClass)
            continue;
        ++same;
    }

    if (same < 2 && !dependents.empty())
    {
        core::string name(kMemTempAlloc);
        // Scripts are named by their class, as the native name would be the same for all of them.
        if (isScript && scriptClass != nullptr)
        {
            name = ScriptingClassGetName(scriptClass);
            name += " (Script)";
        }
        else
        {
            name = component.GetType()->className;
        }
        SetError(error, FormatString("Can't remove %s because %s depends on it", name.c_str(), dependents.c_str()));
        return false;
    }
    if (error != nullptr)
        error->clear();
    return true;
}

// The steps depend on each other: deactivation comes before marking, marking before the detach,
// and the store is gone before the first batch. The caller is expected to have checked the
// destruction rules, as DestroyObjectHighLevel does.
void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    gameObject.Deactivate(2);

    uint32_t count = 0;
    MarkForDestruction(gameObject, count);

    if (Transform* transform = TransformOf(gameObject))
    {
        // After the detach, index 0 shows that this transform is the root of its store, so
        // destroying the store affects no transform outside the subtree.
        DetachTransformForDestroy(*transform);
        // The subtree's own store goes now: its transforms are deleted over several batches, and
        // a store must never list a transform whose memory the deletion worker already freed.
        if (transform->GetHierarchyInternal() != nullptr && transform->GetHierarchyIndexInternal() == 0)
            DestroyHierarchyOfRoot(*transform);
    }

    // Each marked game object contributes at least 1, so this is reached with zero only when the
    // root was refused.
    if (count == 0)
        return;
    BatchCollector collector;
    CollectForDestruction(gameObject, collector, count);
    collector.Commit();
}

// The checks run from cheap state tests to those that build messages, and no callback runs before
// all of them have passed. The exception is a component without a game object, which skips them.
void DestroyObjectHighLevel(Object* object, bool forceDestroy)
{
    if (object == nullptr)
        return;
    const InstanceID id = object->GetInstanceID();

    if (Zolva::Component* component = dynamic_zolva_cast<Zolva::Component>(object))
    {
        if (component->Is<MonoBehaviour>() && ScriptComponentIsBeingDestroyed(*component))
        {
            ErrorString(kDestroyedMultipleTimes);
            return;
        }
        GameObject* gameObject = component->GetGameObject();
        if (gameObject == nullptr)
        {
            component->GameObjectWillBeDestroyed();
            if (StillExists(id, component))
                DestroySingleObject(component);
            return;
        }
        // Stands behind the test for a missing game object, so this mode does not hold back a
        // component that belongs to none.
        if (GetObjectCreationMode() & kObjectCreationModeForbidImmediateDestroy)
        {
            ErrorStringInstance("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", id);
            return;
        }
        if (gameObject->GetActivationState() & GameObject::kBeingDestroyed)
        {
            ErrorString(kDestroyedMultipleTimes);
            return;
        }
        if (gameObject->GetActivationState() & kActivationInProgress)
        {
            ErrorStringInstance("Cannot destroy Component while GameObject is being activated or deactivated.", gameObject->GetInstanceID());
            return;
        }
        // With forceDestroy a component that others depend on can be removed; the tests above and
        // the Transform test below are not affected by it.
        if (!forceDestroy)
        {
            core::string error(kMemTempAlloc);
            if (!CanRemoveComponent(*component, &error))
            {
                if (!error.empty())
                    ErrorStringInstance(error.c_str(), id);
                return;
            }
        }
        // A transform goes only with its game object. This also covers derived types and forced
        // calls, which do not stop at CanRemoveComponent.
        if (component->Is<Transform>())
        {
            const char* className = component->GetType()->className;
            ErrorStringInstance(FormatString("Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the %s component is not allowed.",
                                             className, gameObject->GetName(), className).c_str(),
                                id);
            return;
        }

        // The game object may be deleted by the callbacks, so its ID is taken while it surely
        // exists.
        const InstanceID gameObjectID = gameObject->GetInstanceID();
        if (gameObject->IsActive())
            component->Deactivate(1);
        // Tested after Deactivate and again after GameObjectWillBeDestroyed: if a callback has
        // destroyed the component already, the work is done and touching it would read freed
        // memory.
        if (!StillExists(id, component))
            return;
        component->GameObjectWillBeDestroyed();
        if (!StillExists(id, component))
            return;
        // The callbacks may have destroyed the game object (which took the component along).
        GameObject* owner = component->GetGameObject();
        // The pointer is trusted only if its ID still leads to it and the component still names it
        // as its owner.
        if (owner != nullptr && StillExists(gameObjectID, gameObject) && owner == gameObject)
        {
            const int index = gameObject->GetComponentIndex(component);
            if (index < 0)
                ErrorStringInstance("Component Removing internal failure", id);
            else
                gameObject->RemoveComponentAtIndex((size_t)index);
        }
        else if (owner != nullptr)
        {
            // The component has changed its owner in a callback. It must leave the new owner's
            // list too, or that list would keep a pointer to a deleted component.
            const int index = owner->GetComponentIndex(component);
            if (index >= 0)
                owner->RemoveComponentAtIndex((size_t)index);
        }
        if (StillExists(id, component))
            DestroySingleObject(component);
        return;
    }

    if (GameObject* gameObject = dynamic_zolva_cast<GameObject>(object))
    {
        if (GetObjectCreationMode() & kObjectCreationModeForbidImmediateDestroy)
        {
            ErrorStringInstance("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", id);
            return;
        }
        if (gameObject->GetActivationState() & GameObject::kBeingDestroyed)
        {
            ErrorString(kDestroyedMultipleTimes);
            return;
        }
        if (gameObject->GetActivationState() & kActivationInProgress)
        {
            ErrorStringInstance(kGameObjectInActivation, id);
            return;
        }
        // A parent that is walking its children must not lose one of them meanwhile. A root, or a
        // game object without a transform, has no parent to ask.
        Transform* transform = TransformOf(*gameObject);
        GameObject* parentObject = transform != nullptr ? GameObjectOfTransform(transform->GetParent()) : nullptr;
        if (parentObject != nullptr &&
            (parentObject->GetActivationState() & (GameObject::kActivatingWalk | GameObject::kDeactivatingWalk)))
        {
            ErrorStringInstance("Cannot destroy GameObject while it's parent is being activated or deactivated.", id);
            return;
        }
        DestroyGameObjectHierarchy(*gameObject);
        return;
    }

    // Reached by objects that are neither components nor game objects; apart from asset bundles
    // they are deleted directly.
    if (IsAssetBundleClass(*object->GetType()))
    {
        ErrorStringInstance("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.", id);
        return;
    }
    DestroySingleObject(object);
}

// Answers and logs but destroys nothing. Null counts as allowed, which fits DestroyObjectHighLevel
// ignoring null.
bool CheckDestroyAllowed(Object* object)
{
    if (object == nullptr)
        return true;
    if (object->GetHideFlags() & kHideFlagDontAllowDestruction)
    {
        core::string message(kMemTempAlloc);
        message = "Destroying object \"";
        message += object->GetName();
        message += "\" is not allowed at this time.";
        ErrorStringInstance(message.c_str(), object->GetInstanceID());
        return false;
    }
    return true;
}

// ---- finding ----

Zolva::Component* FindMainCamera()
{
    // No lists means that there is nothing to search, which is not treated as an error.
    GameObjectActiveLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    GameObject::ActiveListNode& head = lists->lists[0];
    // Ends on returning to the head, which is a marker in the ring, or on a null link. Nodes
    // without an owner are skipped.
    for (GameObject::ActiveListNode* node = head.next; node != nullptr && node != &head; node = node->next)
    {
        GameObject* gameObject = node->owner;
        if (gameObject == nullptr || gameObject->GetTag() != kMainCameraTag)
            continue;
        Zolva::Component* camera = gameObject->QueryComponentByType(TypeOf<Camera>());
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

// Matches are added behind what out already holds, in list order; the caller clears the array if
// it wants these matches alone.
void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& out)
{
    GameObjectActiveLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return;
    GameObject::ActiveListNode& head = lists->lists[0];
    for (GameObject::ActiveListNode* node = head.next; node != nullptr && node != &head; node = node->next)
        if (node->owner != nullptr && node->owner->GetTag() == tag)
            out.push_back(node->owner);
}

Zolva::Component* FindComponentOfType(GameObject& gameObject, const RTTI* type, ScriptingClassPtr scriptClass)
{
    if (type == nullptr)
        return nullptr;
    // A native type is answered by the query at once. For MonoBehaviour the class of each managed
    // instance decides, so a script derived from scriptClass is found too.
    if (type != TypeOf<MonoBehaviour>())
        return gameObject.QueryComponentByType(type);
    if (scriptClass == nullptr)
        return nullptr;
    const ScriptComponentServices* services = GetScriptComponentServices();
    if (services == nullptr || services->getManagedInstance == nullptr)
        return nullptr;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Zolva::Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || !component->Is<MonoBehaviour>())
            continue;
        ScriptingObjectPtr instance = services->getManagedInstance(*component);
        if (instance != nullptr && IsClassOrDerived(ScriptingObjectGetClass(instance), scriptClass))
            return component;
    }
    return nullptr;
}

// The game object itself is asked before its ancestors. Inactive ones are not filtered out: the
// loop looks at no activation state.
Zolva::Component* GetComponentInParent(GameObject& gameObject, const RTTI* type)
{
    GameObject* current = &gameObject;
    while (current != nullptr)
    {
        if (Zolva::Component* found = current->QueryComponentByType(type))
            return found;
        Transform* transform = TransformOf(*current);
        current = transform != nullptr ? GameObjectOfTransform(transform->GetParent()) : nullptr;
    }
    return nullptr;
}

// Works on the class of the component, not on a managed instance as FindComponentOfType does.
bool IsComponentOfScriptClass(Zolva::Component& component, ScriptingClassPtr scriptClass)
{
    return IsClassOrDerived(GetScriptingClassOfComponent(component), scriptClass);
}

core::string GetObjectDescription(Object* object)
{
    if (object == nullptr)
        return core::string("null");
    if (object->Is<MonoBehaviour>())
    {
        const ScriptComponentServices* services = GetScriptComponentServices();
        Object* script = nullptr;
        // Without this service the script stays null and the description empty, so a script named
        // Door reads "Door ()".
        if (services != nullptr && services->getScriptInstanceID != nullptr)
            script = Object::IDToPointer(services->getScriptInstanceID(*static_cast<Zolva::Component*>(object)));
        core::string description(kMemTempAlloc);
        if (script != nullptr && services->getScriptDescription != nullptr)
            description = services->getScriptDescription(*script);
        return FormatString("%s (%s)", object->GetName(), description.c_str());
    }
    return FormatString("%s (ZolvaEngine.%s)", object->GetName(), object->GetType()->className);
}
