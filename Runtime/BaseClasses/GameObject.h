#pragma once

// GameObject: the named node of a scene. It owns an ordered list of components (the first is its
// Transform, which links game objects into a hierarchy), carries a layer, a tag and its own active
// flag, and knows whether it is active in the hierarchy (itself and all its ancestors active).
// Active game objects are linked into two process-wide lists (tagged and untagged) so that
// searches by tag or path need no scan of all objects.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Containers/ConstantString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/TransferForward.h"

#include <atomic>
#include <cstdint>

class MessageIdentifier;
struct MessageData;
class PostLoadQueue;
class Transform;

// One entry of a game object's component list: the runtime type index is kept beside the pointer
// so type queries never touch the component.
struct ComponentPair
{
    DECLARE_SERIALIZE(ComponentPair)

    int32_t typeIndex;
    Zolva::Component* component;
};

// {its type index, component}, or {0x80000000, null} for null.
ComponentPair MakeComponentPair(Zolva::Component* component);

class GameObject : public EditorExtension
{
    ZOLVA_DECLARE_CLASS(GameObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Bits of the activation state.
    enum ActivationState : uint8_t
    {
        kActivatingWalk = 1,
        kActivatingComponents = 2,
        kDeactivatingWalk = 4,
        kDeactivatingComponents = 8,
        kBeingDestroyed = 16
    };

    struct ActiveListNode
    {
        ActiveListNode* next;
        ActiveListNode* previous;
        GameObject* owner;
    };

    GameObject(MemLabelId label, ObjectCreationMode mode);
    ~GameObject() override;

    // Allocate and free the process-wide active lists.
    static void InitializeClass();
    static void CleanupClass();

    // Leaves the active lists. Kept out of the destructor, which batch deletion runs on a worker.
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Repairs a game object read from a file: duplicate, unloadable or foreign components and
    // exactly one Transform at position 0 (every repair is logged as an error).
    void CheckConsistency() override;
    void Reset() override;
    // Leaves exactly one Transform at position 0 when it can; false when several were found and
    // could not be merged (see GameObjectRepair.h).
    bool EnsureSingleTransform();
    // newTransform takes the place of the Transform at position 0 (parent, children, store slot);
    // the old one is destroyed.
    void ReplaceTransform(Transform& newTransform);
    // Also hands the flags to every component in list order.
    void SetHideFlags(int flags) override;

    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    const ConstantString& GetNameString() const { return m_Name; }

    // ---- components ----
    size_t GetComponentCount() const { return m_Component.size(); }
    const ComponentPair& GetComponentPairAtIndex(size_t index) const { return m_Component[index]; }
    Zolva::Component* GetComponentAtIndex(size_t index) const { return m_Component[index].component; }
    // Counted as a write of the list: its callers change it.
    dynamic_array<ComponentPair>& GetComponentContainerInternal()
    {
        NoteComponentListWrite();
        return m_Component;
    }
    // Moves (from 1, never back) with every write of any game object's component list: a
    // component found on a game object at one value is still its component of that kind while
    // the value stays, so a caller asking every frame may keep what it found.
    static uint64_t GetComponentListWrites() { return s_ComponentListWrites.load(std::memory_order_acquire); }
    // The first component whose class is type or derives from it; null when none. Inline: the
    // per-frame passes ask it of every object they visit.
    Zolva::Component* QueryComponentByType(const RTTI* type) const
    {
        if (type == nullptr)
            return nullptr;
        for (const ComponentPair& pair : m_Component)
            if ((uint32_t)pair.typeIndex - type->runtimeTypeIndex < type->descendantCount)
                return pair.component;
        return nullptr;
    }
    Zolva::Component* QueryComponentExactType(const RTTI* type) const;
    template<class T>
    T* QueryComponent() const { return static_cast<T*>(QueryComponentByType(T::GetTypeStatic())); }
    // For callers that know the component is there (every game object has a Transform).
    template<class T>
    T& GetComponent() const { return *QueryComponent<T>(); }
    // Its position, -1 when absent.
    int GetComponentIndex(const Zolva::Component* component) const;
    // Appends the pair and attaches the component (game object, hide flags, supported messages,
    // its awake call with 8 when this object is active in the hierarchy, else 0).
    void AddComponentInternal(Zolva::Component* component);
    // The same at position 0.
    void InsertComponentAtFront(Zolva::Component* component);
    // Appends the pair and only links the component back to this object.
    void AppendComponentNoAttach(Zolva::Component* component);
    // Removes the pair, detaches the component, sends "OnDidRemoveComponent" and refreshes the
    // supported messages.
    void RemoveComponentAtIndex(size_t index);

    // ---- state ----
    uint32_t GetLayer() const { return m_Layer; }
    uint16_t GetTag() const { return m_Tag; }
    // A layer above 31 is refused with an error.
    void SetLayer(uint32_t layer);
    void SetTag(uint16_t tag);
    bool IsSelfActive() const { return m_IsActive; }
    uint8_t GetActivationState() const { return m_ActivationState; }
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    // Active in the hierarchy: its own flag and that of every ancestor, and never for a game
    // object stored in a file (persistent). Cached until a change resets the cache.
    bool IsActive() const;
    // 0 or 1 when known, 255 when not.
    uint8_t GetActiveCacheInternal() const { return m_IsActiveCached; }
    // Low-level: stores the own active flag and forgets the cached answer, without activating or
    // deactivating anything (loading and repair code).
    void SetSelfActiveFlagInternal(bool active);

    void Activate();
    void Deactivate(int deactivateMode);
    void SetActive(bool active);
    // Re-evaluates the subtree after a change of an active flag or of the parent: deactivated
    // components are told (deepest first), activated ones are awakened through a post-load queue.
    void ActivateAwakeRecursively(int deactivateMode);
    // ActivateAwakeRecursively(0) unless the cached activity is still undetermined.
    void RefreshActivationIfKnown();

    // The culling mask of the scene holding this object's hierarchy, else of the active scene,
    // else all bits.
    uint64_t GetSceneCullingMask() const;

    // Marks the object as being destroyed and tells every component.
    void WillBeDestroyed();
    // Layer, tag and own active flag of source, the cache unknown, the name shared.
    void CopyStateForClone(const GameObject& source);
    bool IsStaticBatchable() const { return false; }

    // OR of the components' supported messages; components are told when it changed.
    void UpdateSupportedMessages();

    // ---- messages ----
    // Delivers to every component whose class handles the message, in list order. The list is
    // re-read at every step (a component added by a handler is reached). The send stops as soon
    // as a handler destroyed this game object.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    void SendMessage(const MessageIdentifier& message);
    // Whether some component will act on the message.
    bool WillHandleMessage(const MessageIdentifier& message);

    const ActiveListNode& GetActiveListNode() const { return m_ActiveListNode; }

private:
    static void NoteComponentListWrite() { s_ComponentListWrites.fetch_add(1, std::memory_order_release); }
    void AttachComponent(Zolva::Component* component);
    void RelinkActiveListNode();
    void UnlinkActiveListNode();
    void ActivateAwakeRecursivelyInternal(int deactivateMode, PostLoadQueue& queue);

    dynamic_array<ComponentPair> m_Component;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    mutable uint8_t m_IsActiveCached;       // 0, 1, or 255 = not known
    uint8_t m_ActivationState;
    uint32_t m_SupportedMessages;
    ConstantString m_Name;
    ActiveListNode m_ActiveListNode;

    static std::atomic<uint64_t> s_ComponentListWrites;
};

// The two circular lists of active game objects: 0 those with a tag, 1 the untagged ones.
struct GameObjectActiveLists
{
    GameObject::ActiveListNode lists[2];
};

// Null before GameObject's class initialisation and after its clean-up.
GameObjectActiveLists* GetActiveGameObjectLists();
