#include "Runtime/BaseClasses/GameObjectRepair.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/RectTransformRepairHooks.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const int kHideFlagsOfRejectedComponent = 61;

    const char* ClassNameOfTypeIndex(int32_t typeIndex)
    {
        const RTTI* type = GetClassRegistry().GetRuntimeType((uint32_t)typeIndex);
        return type != nullptr ? type->className : "Component";
    }

    void LogRepair(const GameObject& gameObject, const core::string& message)
    {
        ErrorStringInstance(message.c_str(), gameObject.GetInstanceID());
    }

    InstanceID IDOf(const Zolva::Component* component)
    {
        return component != nullptr ? component->GetInstanceID() : kInstanceIDNone;
    }

    // Dissolves the store of the tree holding t, pulling the local values back into the transforms.
    void DissolveStoreOfTree(Transform& t)
    {
        Transform& root = t.GetRoot();
        if (root.GetHierarchyInternal() != nullptr)
            DestroyHierarchyOfRoot(root);
    }

    void EnsureStore(Transform& t)
    {
        Transform& root = t.GetRoot();
        if (root.GetHierarchyInternal() == nullptr)
            BuildHierarchyForTree(root);
    }

    void ReplaceChildEntry(Transform& parent, Transform* oldChild, Transform* newChild)
    {
        Transform::TransformComList& children = parent.GetChildrenInternal();
        for (Transform*& child : children)
        {
            if (child == oldChild)
            {
                child = newChild;
                return;
            }
        }
    }

    void EraseChildEntry(Transform& parent, Transform* child)
    {
        Transform::TransformComList& children = parent.GetChildrenInternal();
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (children[i] == child)
            {
                children.erase(children.begin() + i);
                return;
            }
        }
    }
}

void CheckGameObjectConsistency(GameObject& gameObject)
{
    dynamic_array<ComponentPair>& components = gameObject.GetComponentContainerInternal();

    // 1. The same component listed twice.
    for (size_t i = 0; i < components.size(); ++i)
    {
        for (size_t j = i + 1; j < components.size();)
        {
            if (IDOf(components[i].component) != IDOf(components[j].component))
            {
                ++j;
                continue;
            }
            LogRepair(gameObject, FormatString("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                                               "GameObject", gameObject.GetName(), ClassNameOfTypeIndex(components[i].typeIndex)));
            components.erase(components.begin() + j);
        }
    }

    // 2. References that cannot be loaded.
    for (size_t i = 0; i < components.size();)
    {
        if (InstanceIDExistsOrLoadable(IDOf(components[i].component)))
        {
            ++i;
            continue;
        }
        LogRepair(gameObject, core::string("Component could not be loaded when loading game object. Cleaning up!"));
        components.erase(components.begin() + i);
    }

    // 3. Type indices from the components' actual classes.
    for (ComponentPair& pair : components)
        if (pair.component != nullptr)
            pair.typeIndex = (int32_t)pair.component->GetRuntimeTypeIndex();

    // 4. Back references.
    for (size_t i = 0; i < components.size();)
    {
        Zolva::Component* component = components[i].component;
        GameObject* owner = component != nullptr ? component->GetGameObject() : &gameObject;
        if (owner == &gameObject)
        {
            ++i;
            continue;
        }
        if (owner == nullptr)
        {
            component->SetGameObjectInternal(&gameObject);
            LogRepair(gameObject, FormatString("Component (%s) has a broken GameObject reference. Fixing!", component->GetType()->className));
            ++i;
            continue;
        }
        LogRepair(gameObject, FormatString("Failed to load component (%s)! Removing it!", component->GetType()->className));
        component->SetHideFlags(kHideFlagsOfRejectedComponent);
        components.erase(components.begin() + i);
    }

    // 5. Exactly one Transform, first.
    if (!EnsureSingleTransform(gameObject))
    {
        if (gameObject.IsPersistent())
            LogRepair(gameObject, core::string("Prefab has multiple Transform components! Removing them automatically would not be safe."));
        else
            LogRepair(gameObject, core::string("GameObject has multiple Transform components! Merged into single one."));
    }
}

bool EnsureSingleTransform(GameObject& gameObject)
{
    dynamic_array<ComponentPair>& components = gameObject.GetComponentContainerInternal();
    Transform* kept = nullptr;
    size_t keptIndex = 0;
    int found = 0;
    bool merged = false;

    for (size_t i = 0; i < components.size();)
    {
        Zolva::Component* component = components[i].component;
        if (component == nullptr || !component->Is<Transform>())
        {
            ++i;
            continue;
        }
        ++found;
        Transform* transform = static_cast<Transform*>(component);
        if (kept == nullptr)
        {
            kept = transform;
            keptIndex = i;
            ++i;
            continue;
        }
        if (gameObject.IsPersistent())
            return false;

        if (merged || transform->GetType() == kept->GetType())
        {
            MergeTransforms(*transform, *kept, false);
            gameObject.RemoveComponentAtIndex(i);
            DestroySingleObject(transform);
        }
        else if (kept->Is<UI::RectTransform>())
        {
            MergeTransforms(*transform, *kept, true);
            gameObject.RemoveComponentAtIndex(i);
            DestroySingleObject(transform);
        }
        else
        {
            // A rect transform wins over a plain one.
            MergeTransforms(*kept, *transform, true);
            gameObject.RemoveComponentAtIndex(keptIndex);
            DestroySingleObject(kept);
            kept = transform;
            keptIndex = i - 1;
            i = keptIndex + 1;
        }
        merged = true;
    }

    if (kept == nullptr)
    {
        LogRepair(gameObject, core::string("Transform component could not be found on game object. Adding one!"));
        Zolva::Component* added = AddComponentUnchecked(gameObject, TypeOf<Transform>());
        if (added == nullptr)
            return true;
        kept = static_cast<Transform*>(added);
        keptIndex = components.size() - 1;
    }

    if (keptIndex != 0 && keptIndex < components.size())
    {
        const ComponentPair pair = components[keptIndex];
        components.erase(components.begin() + keptIndex);
        components.insert(components.begin(), pair);
    }
    return found <= 1;
}

void MergeTransforms(Transform& from, Transform& into, bool copyLocalValues)
{
    Transform* fromRoot = from.GetParent() != nullptr ? &from.GetRoot() : nullptr;
    Transform* intoRoot = into.GetParent() != nullptr ? &into.GetRoot() : nullptr;
    DissolveStoreOfTree(from);
    DissolveStoreOfTree(into);

    const Vector3f position = from.GetSerializedLocalPosition();
    const Quaternionf rotation = from.GetSerializedLocalRotation();
    const Vector3f scale = from.GetSerializedLocalScale();

    ZolvaScene* fromScene = from.GetScene();
    if (fromScene != nullptr && into.GetScene() != fromScene)
    {
        ZolvaScene::RemoveRootTransform(&into);
        ZolvaScene::AddRootTransform(fromScene, &into);
    }

    if (Transform* parent = from.GetParent())
    {
        from.SetFatherInternal(nullptr);
        if (into.GetParent() != nullptr)
        {
            EraseChildEntry(*parent, &from);
        }
        else
        {
            ReplaceChildEntry(*parent, &from, &into);
            ZolvaScene::RemoveRootTransform(&into);
            into.SetFatherInternal(parent);
        }
    }

    Transform::TransformComList& fromChildren = from.GetChildrenInternal();
    Transform::TransformComList& intoChildren = into.GetChildrenInternal();
    for (Transform* child : fromChildren)
    {
        if (child == nullptr || child == &into || into.FindChildEntry(child) != into.GetChildrenCount())
            continue;
        intoChildren.push_back(child);
        child->SetFatherInternal(&into);
    }
    fromChildren.clear_dealloc();

    EnsureStore(into);
    if (fromRoot != nullptr)
        EnsureStore(*fromRoot);
    if (intoRoot != nullptr)
        EnsureStore(*intoRoot);

    if (copyLocalValues)
    {
        into.SetSerializedLocalValues(position, rotation, scale);
        SyncTransformHierarchyFence(into.GetHierarchyInternal());
        into.PushMirrorsToHierarchy();
        SetRectTransformAnchoredPositionFromLocal(into, position);
    }
}

void ReplaceTransform(GameObject& gameObject, Transform& newTransform)
{
    dynamic_array<ComponentPair>& components = gameObject.GetComponentContainerInternal();
    if (components.empty() || components[0].component == nullptr || !components[0].component->Is<Transform>())
        return;
    Transform& old = *static_cast<Transform*>(components[0].component);

    EnsureTransformHierarchy(old);
    SyncTransformHierarchyFence(old.GetHierarchyInternal());

    if (Transform* parent = old.GetParent())
    {
        ReplaceChildEntry(*parent, &old, &newTransform);
        newTransform.SetFatherInternal(parent);
        old.SetFatherInternal(nullptr);
    }
    else if (old.GetSceneRootNode().IsInList())
    {
        ZolvaScene* scene = old.GetSceneInternal();
        ZolvaScene::RemoveRootTransform(&old);
        ZolvaScene::AddRootTransform(scene, &newTransform);
    }

    old.GetChildrenInternal().swap(newTransform.GetChildrenInternal());
    for (Transform* child : newTransform.GetChildrenInternal())
        if (child != nullptr)
            child->SetFatherInternal(&newTransform);

    TransformHierarchy* hierarchy = old.GetHierarchyInternal();
    const uint32_t slot = old.GetHierarchyIndexInternal();
    if (hierarchy != nullptr)
        hierarchy->transforms[slot] = &newTransform;
    newTransform.SetHierarchyInternal(hierarchy, slot);

    components[0] = MakeComponentPair(&newTransform);
    old.SetGameObjectInternal(nullptr);
    old.SetHierarchyInternal(nullptr, 0);

    newTransform.PullMirrorsFromHierarchy();
    SetRectTransformAnchoredPositionFromLocal(newTransform, newTransform.GetSerializedLocalPosition());

    newTransform.SetGameObjectInternal(&gameObject);
    newTransform.SetHideFlags(gameObject.GetHideFlags());
    gameObject.UpdateSupportedMessages();
    newTransform.AwakeFromLoad(gameObject.IsActive() ? kAwakeFromLoadActivation : kAwakeFromLoadDefault);

    DestroySingleObject(&old);

    if (newTransform.GetHierarchyInternal() != nullptr)
    {
        UpdateTransformInterests(newTransform);
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
            dispatch->NotifyTransform(newTransform.GetTransformAccessUnsynced(), kHierarchyChangeTransformReplaced);
    }
}
