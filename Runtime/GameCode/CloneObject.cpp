/*
 * Copies one engine object, or a whole game-object hierarchy, and returns the copy that matches
 * the source. Creation comes first: new objects are made under the registry lock, and the ids of
 * sources and clones are collected in one table. That table, sorted by source id, then drives the
 * later steps: copying state through memory, redirecting references inside the copied set, finding
 * the result and awakening the clones. The sort has to come before the first lookup, because
 * lookups are binary searches. Later steps find objects again by id, so a clone that has gone is
 * skipped.
 */
#include "Runtime/GameCode/CloneObject.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/PostLoadQueue.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cstring>

namespace
{
    typedef dynamic_array<CloneRemapPair> RemapTable;

    const uint32_t kCloneRemapFlags = kTransferFlagCloneWrite | kTransferFlagClone0x80;
    const uint32_t kCloneWriteFlags = kTransferFlagCloneWrite;
    const uint32_t kCloneReadFlags = kTransferFlagCloneWrite | kTransferFlagClone0x80 | kTransferFlagCloneRead;
    // Index arrays up to these sizes live on the stack.
    const uint32_t kStackOwnersCapacity = 249;
    // With 8-byte pointers the two arrays take 1992 and 1996 bytes. A store with exactly this many
    // slots still fits, since the checks for the heap are strictly greater.
    const uint32_t kStackSlotsCapacity = 499;

    // Needs the table sorted by source id. The returned pointer goes into the table, so it is
    // valid only until the table grows or is reordered.
    const CloneRemapPair* FindPair(const RemapTable& table, InstanceID source)
    {
        const CloneRemapPair* first = table.begin();
        const CloneRemapPair* last = table.end();
        const CloneRemapPair* found =
            std::lower_bound(first, last, source, [](const CloneRemapPair& pair, InstanceID id) { return pair.source < id; });
        // The lower bound is the first pair not below the id, so it may belong to another source:
        // with sources 10 and 30, a search for 20 stops at 30 and must give null.
        return found != last && found->source == source ? found : nullptr;
    }

    // Appends without keeping the order; CloneObject sorts once after all pairs are in.
    void Record(RemapTable& table, Object& source, Object& clone)
    {
        table.push_back(CloneRemapPair{source.GetInstanceID(), clone.GetInstanceID()});
    }

    // The game objects and transforms of the sub-hierarchy of root, copied with a new store.
    bool CloneTransformHierarchy(Transform& root, RemapTable& table)
    {
        // The root must have a store before its hierarchy pointer and slot are read. A failure
        // here or at the creation below leaves the table empty, which CloneObject later sees as
        // having no result.
        EnsureTransformHierarchy(root);
        TransformHierarchy* source = root.GetHierarchyInternal();
        if (source == nullptr)
            return false;
        // Synced before the first read of the store's arrays, here the child count.
        SyncTransformHierarchyFence(source);
        const uint32_t sourceSlot = root.GetHierarchyIndexInternal();
        // The root may sit in the middle of a larger hierarchy, so its slot need not be 0. The new
        // store is sized by the subtree alone, and there the root takes slot 0.
        const uint32_t count = source->deepChildCount[sourceSlot];

        TransformHierarchy* cloned = CreateTransformHierarchy(count, root.GetMemoryLabel());
        if (cloned == nullptr)
            return false;
        TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        CopySubtreeToNewHierarchy(*source, sourceSlot, *cloned, dispatch != nullptr ? dispatch->GetCloneKeepSystems() : 0,
                                  dispatch != nullptr ? dispatch->GetCloneExtraChangedSystems() : 0, GetCloneKeepHierarchySystems(),
                                  true);

        Transform* stackOwners[kStackOwnersCapacity];
        int32_t stackSlots[kStackSlotsCapacity];
        dynamic_array<Transform*> heapOwners(kMemTempAlloc);
        dynamic_array<int32_t> heapSlots(kMemTempAlloc);
        Transform** oldOwners = stackOwners;
        int32_t* newSlotByOldSlot = stackSlots;
        // The two arrays are indexed by different stores: owners by new slot, the slot map by old
        // slot. Cloning a small branch out of a store with 600 slots therefore needs the heap for
        // the map only.
        if (cloned->capacity > kStackOwnersCapacity)
        {
            heapOwners.resize_uninitialized(cloned->capacity);
            oldOwners = heapOwners.data();
        }
        if (source->capacity > kStackSlotsCapacity)
        {
            heapSlots.resize_uninitialized(source->capacity);
            newSlotByOldSlot = heapSlots.data();
        }

        // Follows the new store's traversal links from the root in slot 0 until -1. Only slots of
        // the subtree are written in the two arrays; the other entries stay uninitialized.
        for (int32_t i = 0; i != -1; i = cloned->nextIndices[i])
        {
            // The copied store still lists the source's transforms at this point. The entry is
            // replaced at the end of this round, so the old owner is kept aside for the parent
            // pass and the link rebuild.
            Transform* sourceTransform = cloned->transforms[i];
            oldOwners[i] = sourceTransform;
            newSlotByOldSlot[sourceTransform->GetHierarchyIndexInternal()] = i;

            GameObject* sourceObject = sourceTransform->GetGameObject();
            Transform* cloneTransform = nullptr;
            if (sourceObject == nullptr)
            {
                // A transform without a game object is copied on its own.
                Object* clone = ProduceClone(*sourceTransform);
                if (clone != nullptr)
                {
                    Record(table, *sourceTransform, *clone);
                    cloneTransform = static_cast<Transform*>(clone);
                }
            }
            else
            {
                // The game object's own state is copied right here, because the serialization step
                // in CloneObject leaves out game objects.
                GameObject* cloneObject = static_cast<GameObject*>(Object::CreateObjectOfType(
                    TypeOf<GameObject>(), TypeOf<GameObject>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefaultNoLock));
                if (cloneObject != nullptr)
                {
                    Record(table, *sourceObject, *cloneObject);
                    cloneObject->CopyStateForClone(*sourceObject);
                    dynamic_array<ComponentPair>& pairs = cloneObject->GetComponentContainerInternal();
                    const size_t componentCount = sourceObject->GetComponentCount();
                    pairs.resize_uninitialized(componentCount);
                    for (size_t c = 0; c < componentCount; ++c)
                    {
                        const ComponentPair& sourcePair = sourceObject->GetComponentPairAtIndex(c);
                        // Written before any early continue, since the array was resized without
                        // initialization. A component that is missing or could not be cloned keeps
                        // its type and position with a null pointer, so the other indices still
                        // match the source.
                        pairs[c] = ComponentPair{sourcePair.typeIndex, nullptr};
                        if (sourcePair.component == nullptr)
                            continue;
                        Object* clone = ProduceClone(*sourcePair.component);
                        if (clone == nullptr)
                            continue;
                        Zolva::Component* cloneComponent = static_cast<Zolva::Component*>(clone);
                        pairs[c].component = cloneComponent;
                        cloneComponent->SetGameObjectInternal(cloneObject);
                        Record(table, *sourcePair.component, *cloneComponent);
                    }
                    // The transform was cloned like the other components in the loop above, so it
                    // can be looked up only after the pairs are filled.
                    cloneTransform = static_cast<Transform*>(cloneObject->QueryComponentByType(TypeOf<Transform>()));
                }
            }
            if (cloneTransform == nullptr)
            {
                // Without a transform to own the slot the store cannot be bound: fall back to a
                // plain transform so the tree keeps its shape.
                cloneTransform = static_cast<Transform*>(Object::CreateObjectOfType(TypeOf<Transform>(), TypeOf<Transform>(), kInstanceIDNone,
                                                                                     kMemBaseObject, kCreateObjectDefaultNoLock));
            }
            cloned->transforms[i] = cloneTransform;
        }

        // Parents need a second pass: the slot map is complete only after the first one, whatever
        // order the slots were visited in.
        for (int32_t i = 0; i != -1; i = cloned->nextIndices[i])
        {
            const int32_t oldParent = source->parentIndices[oldOwners[i]->GetHierarchyIndexInternal()];
            // If old slots 5 and 7 became 0 and 1, and 5 was the parent of 7, slot 1 gets
            // newSlotByOldSlot[5], which is 0. The root is cut off explicitly: its old parent lies
            // outside the subtree, so the map has no valid entry for it.
            cloned->parentIndices[i] = i == 0 || oldParent == -1 ? -1 : newSlotByOldSlot[oldParent];
        }

        RebuildTransformLinks(*cloned, oldOwners, newSlotByOldSlot, 0);
        if (dispatch != nullptr)
            dispatch->QueueHierarchy(*cloned);
        return true;
    }

    // Whether the object's hierarchy is being destroyed (its transforms may have left their store).
    bool IsInHierarchyBeingDestroyed(GameObject& gameObject)
    {
        // Checks the object itself and then its ancestors, so a child of a dying parent is refused
        // too. The walk ends at an object without a transform or without a parent.
        for (GameObject* current = &gameObject; current != nullptr;)
        {
            if (current->GetActivationState() & GameObject::kBeingDestroyed)
                return true;
            Transform* transform = current->QueryComponent<Transform>();
            Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
            current = parent != nullptr ? parent->GetGameObject() : nullptr;
        }
        return false;
    }
}

int32_t RemapFunctorTempRemapTable::GenerateID(int32_t oldInstanceID, uint32_t metaFlags)
{
    const CloneRemapPair* pair = FindPair(m_Table, oldInstanceID);
    // With a pair (100, -20), id 100 becomes -20 while an id outside the table, say 7, comes back
    // as 7. References to objects that were not copied thus keep their target.
    return pair != nullptr ? pair->clone : oldInstanceID;
}

Object* ProduceClone(Object& source)
{
    Object* clone =
        Object::CreateObjectOfType(TypeOf<Object>(), source.GetType(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefaultNoLock);
    if (clone == nullptr)
        return nullptr;
    if (clone->Is<MonoBehaviour>())
    {
        const ScriptComponentServices* services = GetScriptComponentServices();
        // The script is handed over at creation, before CloneObject reads the serialized state
        // into the clone. Without the service the component is still returned, only without this
        // step.
        if (services != nullptr && services->copyScriptForClone != nullptr)
            services->copyScriptForClone(*static_cast<Zolva::Component*>(clone), static_cast<Zolva::Component&>(source));
    }
    return clone;
}

Object* CloneObject(Object& source)
{
    // A component stands for its game object, so cloning one copies the whole object and its
    // children. A component without a game object is cloned alone.
    GameObject* sourceObject = dynamic_zolva_cast<GameObject>(&source);
    if (sourceObject == nullptr)
        if (Zolva::Component* component = dynamic_zolva_cast<Zolva::Component>(&source))
            sourceObject = component->GetGameObject();
    if (sourceObject != nullptr && IsInHierarchyBeingDestroyed(*sourceObject))
    {
        ErrorStringInstance("Cannot clone an object whose hierarchy is being destroyed.", source.GetInstanceID());
        return nullptr;
    }
    Transform* sourceRoot = sourceObject != nullptr ? sourceObject->QueryComponent<Transform>() : nullptr;

    // 1. Creation, with the registry locked so other threads never see half-made objects.
    RemapTable table(kMemTempAlloc);
    table.reserve(64);
    {
        // Objects are created with the no-lock option, which relies on this lock being held. Its
        // scope ends with the creation, before any state is transferred.
        ObjectRegistryAutoLock lock;
        if (sourceRoot != nullptr)
        {
            CloneTransformHierarchy(*sourceRoot, table);
        }
        else if (Object* clone = ProduceClone(source))
        {
            Record(table, source, *clone);
        }
    }
    // Both the reference remapping and the result lookup search by source id and would miss pairs
    // in an unsorted table. The table must not change while the functor refers to it.
    std::sort(table.begin(), table.end(), [](const CloneRemapPair& a, const CloneRemapPair& b) { return a.source < b.source; });

    // 2. Copy the state of everything but game objects and transforms through memory, then point
    // references inside the copied set at the copies.
    {
        BlockMemoryCacheWriter writer(kMemTempAlloc);
        RemapFunctorTempRemapTable functor(table);
        PPtrRemapTransfer remap(kCloneRemapFlags, &functor, true);
        for (const CloneRemapPair& pair : table)
        {
            Object* from = Object::IDToPointer(pair.source);
            Object* clone = Object::IDToPointer(pair.clone);
            if (from == nullptr || clone == nullptr)
                continue;
            const RTTI* type = from->GetType();
            // The exact type is compared: game objects had their state copied at creation, and the
            // transforms' data came over with the store.
            if (type == TypeOf<Transform>() || type == TypeOf<GameObject>())
                continue;

            BinaryWriteTransfer write(kCloneWriteFlags);
            write.SetupWrite(&writer);
            from->TransferBinaryWrite(write);
            // Finished before the blocks and the length are handed to the reader, so that they
            // cover the whole object.
            write.CompleteWriting();

            MemoryCacherReadBlocks reader(writer.GetBlocks(), writer.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
            BinaryReadTransfer read(kCloneReadFlags, clone->GetMemoryLabel());
            read.SetupRead(&reader, 0, writer.GetFileLength());
            clone->TransferBinaryRead(read);
            read.EndRead();

            // The state just read still refers to the sources. References to clones further down
            // the table can be redirected already, because all clones got their ids in the first
            // step.
            clone->TransferPPtrRemap(remap);
        }
    }

    // 3. The result.
    const CloneRemapPair* resultPair = FindPair(table, source.GetInstanceID());
    const InstanceID resultID = resultPair != nullptr ? resultPair->clone : kInstanceIDNone;
    Object* result = Object::IDToPointer(resultID);
    if (result == nullptr)
        return nullptr;

    // 4. The name (a component renames its game object).
    core::string name(result->GetName(), kMemTempAlloc);
    // Only the result is renamed, its children keep their names. "Crate" becomes "Crate(Clone)",
    // and cloning that gives "Crate(Clone)(Clone)".
    name += "(Clone)";
    result->SetName(name.c_str());

    // 5. Awaken like freshly loaded objects.
    {
        PostLoadQueue queue(kMemTempAlloc);
        queue.Reserve(table.size());
        for (const CloneRemapPair& pair : table)
        {
            Object* clone = Object::IDToPointer(pair.clone);
            if (clone == nullptr)
                continue;
            // Cleared after the state copy, so hide flags taken over from the source do not stay
            // on the clone.
            clone->SetHideFlags(0);
            queue.Add(clone);
        }
        queue.AwakeAll(kAwakeFromLoadAfterClone);
    }

    // Awakening may destroy the clone, so the earlier pointer is not reused and the id is looked
    // up again.
    result = Object::IDToPointer(resultID);
    if (result == nullptr)
        return nullptr;
    // For a transform the answer is the one its game object holds now, after awakening. A
    // transform without a game object is returned as it is.
    if (Transform* transform = dynamic_zolva_cast<Transform>(result))
        if (GameObject* gameObject = transform->GetGameObject())
            return gameObject->QueryComponent<Transform>();
    return result;
}
