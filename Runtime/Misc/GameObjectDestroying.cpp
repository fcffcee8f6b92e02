// Removing and destroying: the checks of the destruction rules (refusals are logged) and the
// destruction of whole hierarchies through delete batches.

#include "Runtime/Misc/GameObjectUtility.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/ComponentRequirements.h"
#include "Runtime/Misc/GameObjectUtilityInternal.h"
#include "Runtime/Misc/IAssetBundle.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/Word.h"

using namespace game_object_utility;

namespace
{
    // Reported when an object that is already on its way out is destroyed again, for example from
    // a callback that its own destruction triggered.
    const char* const kDestroyedMultipleTimes =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
    const char* const kGameObjectInActivation = "Cannot destroy GameObject while it is being activated or deactivated.";
    const int kHideFlagDontAllowDestruction = 64;
    // A mask over the four low bits of the activation state: a game object with one of them set,
    // say state 0x04, is refused, while 0x10 passes this test.
    const uint8_t kActivationInProgress = 0x0F;

    // Makes a persistent object an ordinary one before it is deleted in a batch.
    void MakeUnpersistent(Object& object)
    {
        // An object that is not persistent is left as it is. For the others the manager, if there
        // is one, is told to forget the ID first; the flag is cleared even without a manager.
        if (!object.IsPersistent())
            return;
        if (PathNamePersistentManager* manager = GetPersistentManagerPtr())
            manager->ForgetPersistentObject(object.GetInstanceID(), false);
        object.SetIsPersistent(false);
    }

    // Parent before children: marks every game object of the subtree that is not in activation.
    void MarkForDestruction(GameObject& gameObject, uint32_t& count)
    {
        // Returning here leaves the whole subtree below unmarked and uncounted, not just this game
        // object. CollectForDestruction repeats the test and cuts that subtree loose.
        if (gameObject.GetActivationState() & kActivationInProgress)
        {
            ErrorStringInstance(kGameObjectInActivation, gameObject.GetInstanceID());
            return;
        }
        gameObject.WillBeDestroyed();
        // One for the game object plus one per component: a root with 3 components and a child
        // with 2 give 4 + 3 = 7. The sum sizes the first delete batch and tells
        // DestroyGameObjectHierarchy whether anything was marked.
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

    // Feeds objects into delete batches, opening one on the first non-null object and starting
    // another when the current one is full. The user must call Commit at the end, since a batch
    // that is still open is not committed on destruction of the collector.
    struct BatchCollector
    {
        DeleteBatch batch;
        bool open = false;

        void Add(Object* object, uint32_t sizeHint)
        {
            if (object == nullptr)
                return;
            // The hint counts for the first batch only. A batch that follows a full one asks for
            // the maximum size, because the collector does not track how many objects are left.
            if (!open)
            {
                BeginDeleteBatch(batch, sizeHint);
                open = true;
            }
            else if (IsDeleteBatchFull(batch))
            {
                CommitDeleteBatch(batch);
                BeginDeleteBatch(batch, DeleteBatch::kMaxBatchObjects);
            }
            // Has to come before the batch takes the object over, since it still reads the
            // instance ID and changes the persistent flag.
            MakeUnpersistent(*object);
            AddToDeleteBatch(batch, object);
        }

        void Commit()
        {
            // Without a successful Add there is no batch to commit. Clearing the flag makes a
            // second Commit do nothing and lets a later Add begin a fresh batch.
            if (open)
                CommitDeleteBatch(batch);
            open = false;
        }
    };

    // Walks the whole subtree, so that no transform in it keeps a pointer into a store. A
    // transform that has no store is skipped itself, but its children are still visited.
    void ReleaseStoreLinks(Transform& transform)
    {
        if (transform.GetHierarchyInternal() != nullptr)
        {
            // The order matters: sync the fence first, then pull the mirrors while the store
            // pointer is still set, and clear the link last. With the link cleared first there
            // would be no store left to pull from.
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
            Transform::TransformComList& siblings = father->GetChildrenInternal();
            // Searches by address and stops right after the erase, so the index is not used on the
            // shortened list. Taking B out of A, B, C leaves A, C in their old order.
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
        ReleaseStoreLinks(transform);
    }

    // Children before parents; each game object's components in list order, then the object.
    void CollectForDestruction(GameObject& gameObject, BatchCollector& collector, uint32_t count)
    {
        Transform* transform = TransformOf(gameObject);
        if (gameObject.GetActivationState() & kActivationInProgress)
        {
            ErrorStringInstance(kGameObjectInActivation, gameObject.GetInstanceID());
            // The subtree survives: it must keep no link to a parent that is deleted, nor to slots
            // of a store that were freed with its destroyed ancestors.
            if (transform != nullptr)
                OrphanSurvivingSubtree(*transform);
            return;
        }
        // For a root R with components T1, A and a child C with T2, B, the batch receives T2, B,
        // C, T1, A, R.
        if (transform != nullptr)
        {
            // The copy is needed because a refused child ends in OrphanSurvivingSubtree, which
            // erases it from this very list while the loop is running.
            dynamic_array<Transform*> children(transform->GetChildrenInternal(), kMemTempAlloc);
            for (Transform* child : children)
                if (GameObject* childObject = GameObjectOfTransform(child))
                    CollectForDestruction(*childObject, collector, count);
        }
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
            collector.Add(gameObject.GetComponentAtIndex(i), count);
        collector.Add(&gameObject, count);
    }

}

// ---- removing and destroying ----

bool CanRemoveComponent(Zolva::Component& component, core::string* error)
{
    // A component that its game object does not list is refused as well. The error text stays
    // untouched in this case, which is why DestroyObjectHighLevel checks for an empty text before
    // logging.
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    if (component.GetType() == TypeOf<Transform>())
    {
        SetError(error, FormatString("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                                     gameObject->GetName()));
        return false;
    }
    // A plain Transform was refused above, so this is set only for types derived from it.
    // Requirements that a plain Transform would meet are then not held against the removal; a
    // requirement for the derived type itself still is.
    const RTTI* ignore = component.Is<Transform>() ? TypeOf<Transform>() : nullptr;

    core::string dependents(kMemTempAlloc);
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Zolva::Component* other = gameObject->GetComponentAtIndex(i);
        if (other == nullptr)
            continue;
        const ComponentTypeSet& required = GetRequiredComponents(*other->GetType());
        for (const RTTI* requiredType : required)
        {
            // A requirement counts when the component's type is the required one or derives from
            // it. The break keeps a dependent with two matching requirements from being named
            // twice.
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
    // Counts the component itself too, so 1 means it is the last of its kind. With 2 or more,
    // another one still serves the dependents and removal is allowed. Scripts share one native
    // type, so their script classes are compared as well.
    int same = 0;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Zolva::Component* other = gameObject->GetComponentAtIndex(i);
        if (other == nullptr || other->GetType() != component.GetType())
            continue;
        if (isScript && GetScriptClassOfComponent(*other) != scriptClass)
            continue;
        ++same;
    }

    if (same < 2 && !dependents.empty())
    {
        core::string name(kMemTempAlloc);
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
    // Clears text left from an earlier call, so that a caller reusing the string does not read an
    // old refusal after a success.
    if (error != nullptr)
        error->clear();
    return true;
}

// Deactivates first, then marks top-down, detaches the root from its parent, and finally collects
// bottom-up into batches. The marking pass must finish before anything is queued, because it runs
// callbacks on game objects that have to be intact.
void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    gameObject.Deactivate(2);

    uint32_t count = 0;
    MarkForDestruction(gameObject, count);

    if (Transform* transform = TransformOf(gameObject))
    {
        // The detach comes before the store test: the store is destroyed only if the root sits at
        // index 0, that is, when the store belongs to this subtree and not to a larger hierarchy.
        DetachTransformForDestroy(*transform);
        // The subtree's own store goes now: its transforms are deleted over several batches, and
        // a store must never list a transform whose memory the deletion worker already freed.
        if (transform->GetHierarchyInternal() != nullptr && transform->GetHierarchyIndexInternal() == 0)
            DestroyHierarchyOfRoot(*transform);
    }

    // A marked root adds at least 1, so zero means that the root itself was refused and there is
    // nothing to collect.
    if (count == 0)
        return;
    BatchCollector collector;
    CollectForDestruction(gameObject, collector, count);
    collector.Commit();
}

// Sorts the object into component, game object or anything else and applies the rules for that
// kind. Refusals are logged and leave the object alive; there is no return value to tell the
// caller.
void DestroyObjectHighLevel(Object* object, bool forceDestroy)
{
    if (object == nullptr)
        return;
    // Taken up front because the callbacks below may delete the object, after which its ID could
    // no longer be read from it.
    const InstanceID id = object->GetInstanceID();

    if (Zolva::Component* component = dynamic_zolva_cast<Zolva::Component>(object))
    {
        if (component->Is<MonoBehaviour>() && ScriptComponentIsBeingDestroyed(*component))
        {
            ErrorString(kDestroyedMultipleTimes);
            return;
        }
        GameObject* gameObject = component->GetGameObject();
        // A component without a game object has no activation state, dependents or list entry to
        // consider: it gets its callback and is deleted if it survives that.
        if (gameObject == nullptr)
        {
            component->GameObjectWillBeDestroyed();
            if (StillExists(id, component))
                DestroySingleObject(component);
            return;
        }
        if (GetObjectCreationMode() & kObjectCreationModeForbidImmediateDestroy)
        {
            ErrorStringInstance("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", id);
            return;
        }
        // Tested before the activation mask, so that a game object with both states reports the
        // repeated destruction.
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
        // forceDestroy skips the dependency check only. The creation mode, the activation state
        // and the Transform rule below still apply.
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
        // Catches types derived from Transform, which CanRemoveComponent can let through, and a
        // plain Transform when forceDestroy skipped that check.
        if (component->Is<Transform>())
        {
            const char* className = component->GetType()->className;
            ErrorStringInstance(FormatString("Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the %s component is not allowed.",
                                             className, gameObject->GetName(), className).c_str(),
                                id);
            return;
        }

        // Saved for the same reason as the component's ID: after the callbacks the gameObject
        // pointer may be stale and is checked through this ID before use.
        const InstanceID gameObjectID = gameObject->GetInstanceID();
        if (gameObject->IsActive())
            component->Deactivate(1);
        if (!StillExists(id, component))
            return;
        component->GameObjectWillBeDestroyed();
        if (!StillExists(id, component))
            return;
        // The callbacks may have destroyed the game object (which took the component along).
        GameObject* owner = component->GetGameObject();
        // The component is still listed where it was. The existence test stands before the removal
        // because gameObject must not be dereferenced if a callback deleted it.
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
            // A callback moved the component to another game object, so it is taken out of that
            // one's list; not being listed there is not reported.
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
        Transform* transform = TransformOf(*gameObject);
        // Only the direct parent is tested, and only for the two walk flags: while it walks its
        // children, taking one away would change the list under it.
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

    if (IsAssetBundleClass(*object->GetType()))
    {
        ErrorStringInstance("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.", id);
        return;
    }
    DestroySingleObject(object);
}

// Tests a single hide flag: flags 72 (64 + 8) are refused, flags 8 pass. DestroyObjectHighLevel
// does not ask this, so a caller that wants the flag respected has to call it first.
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
