/*
 * Implements the game object: its component list, its active state, message delivery and
 * serialization. The active state has two parts, the object's own flag and a cached answer for the
 * hierarchy, which IsActive fills by walking up the parents. Activation walks down the children,
 * recomputes that cache, and collects components to wake in a queue that runs after the walk.
 * Active objects are linked into one of two process-wide lists, which exist between
 * InitializeClass and CleanupClass. Message handlers and Awake may destroy objects, so the code
 * holds deletions back or looks objects up again by id.
 */
#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/BaseClasses/GameObjectRepair.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialization/PostLoadQueue.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Transform/Transform.h"

#include <utility>

ZOLVA_IMPLEMENT_CLASS(GameObject, 1, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(GameObject)

std::atomic<uint64_t> GameObject::s_ComponentListWrites{1};

namespace
{
    GameObjectActiveLists* g_ActiveLists = nullptr;

    void InitializeListHead(GameObject::ActiveListNode& head)
    {
        // An empty list is a head pointing at itself, so linking and unlinking need no null
        // checks. The null owner tells the head from the node of a game object.
        head.next = &head;
        head.previous = &head;
        head.owner = nullptr;
    }

    // kBeingDestroyed is left out: the mask only detects a second activation walk entering an
    // object whose walk is still running.
    const uint8_t kActivationBusyMask = GameObject::kActivatingWalk | GameObject::kActivatingComponents |
                                        GameObject::kDeactivatingWalk | GameObject::kDeactivatingComponents;
}

GameObjectActiveLists* GetActiveGameObjectLists()
{
    // Null before InitializeClass and again after CleanupClass.
    return g_ActiveLists;
}

void GameObject::InitializeClass()
{
    // A second call keeps the existing lists, since objects may already be linked into them.
    if (g_ActiveLists != nullptr)
        return;
    g_ActiveLists = ZOLVA_NEW(GameObjectActiveLists, kMemBaseObject)();
    InitializeListHead(g_ActiveLists->lists[0]);
    InitializeListHead(g_ActiveLists->lists[1]);
}

void GameObject::CleanupClass()
{
    if (g_ActiveLists == nullptr)
        return;
    // Objects still linked must not point into freed memory.
    for (GameObject::ActiveListNode& head : g_ActiveLists->lists)
    {
        GameObject::ActiveListNode* node = head.next;
        while (node != &head)
        {
            // Read before the node is cleared. A null next marks a node as unlinked, so a later
            // UnlinkActiveListNode on that object returns at once.
            GameObject::ActiveListNode* next = node->next;
            node->next = nullptr;
            node->previous = nullptr;
            node = next;
        }
    }
    ZOLVA_DELETE(g_ActiveLists, kMemBaseObject);
    g_ActiveLists = nullptr;
}

ComponentPair MakeComponentPair(Zolva::Component* component)
{
    if (component == nullptr)
        return ComponentPair{(int32_t)RTTI::kUndefinedRuntimeTypeIndex, nullptr};
    // The type index is stored beside the pointer so that type lookups and message dispatch can
    // compare integers without reading the component.
    return ComponentPair{(int32_t)component->GetRuntimeTypeIndex(), component};
}

template<class TransferFunction>
void ComponentPair::Transfer(TransferFunction& transfer)
{
    // Only the reference is transferred. The type index is derived again from the loaded
    // component, because runtime indices are assigned at start-up and are not stable file data.
    ImmediatePtr<Zolva::Component> reference(component);
    transfer.Transfer(reference, "component");
    bool storeBack = transfer.IsReading();
    if constexpr (requires { transfer.IsWriteBack(); })
        storeBack = transfer.IsWriteBack();
    if (storeBack)
    {
        component = reference.Get();
        typeIndex = component != nullptr ? (int32_t)component->GetRuntimeTypeIndex() : 0;
    }
}
INSTANTIATE_TEMPLATE_TRANSFER(ComponentPair)

GameObject::GameObject(MemLabelId label, ObjectCreationMode mode)
    : EditorExtension(label, mode),
      m_Component(label),
      m_Layer(0),
      m_Tag(0),
      m_IsActive(false),
      m_IsActiveCached(255),
      m_ActivationState(0),
      m_SupportedMessages(0)
{
    m_ActiveListNode.next = nullptr;
    m_ActiveListNode.previous = nullptr;
    // The owner leads from a list node back to its game object. Null links mean the object starts
    // in neither list.
    m_ActiveListNode.owner = this;
}

GameObject::~GameObject()
{
    // A component kept as this object's must not be taken for it once the object is gone.
    NoteComponentListWrite();
    // The unlink belongs to MainThreadCleanup: batch deletion runs destructors on a worker thread,
    // where the process-wide lists must not be touched. Only an object freed without its clean-up
    // (never registered) can still be linked here, and that path runs on the deleting thread.
    if (m_ActiveListNode.next != nullptr)
        UnlinkActiveListNode();
}

void GameObject::MainThreadCleanup()
{
    // A destroyed object must never stay reachable from the active lists, nor its components be
    // taken for a live object's (the destructor may run later, on another thread).
    UnlinkActiveListNode();
    NoteComponentListWrite();
    Super::MainThreadCleanup();
}

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    CheckGameObjectConsistency(*this);
}

bool GameObject::EnsureSingleTransform()
{
    return ::EnsureSingleTransform(*this);
}

void GameObject::ReplaceTransform(Transform& newTransform)
{
    ::ReplaceTransform(*this, newTransform);
}

void GameObject::SetName(const char* name)
{
    // A null name counts as the empty name, and an unchanged name is not assigned again.
    if (name == nullptr)
        name = "";
    if (m_Name == name)
        return;
    m_Name.assign(name, GetMemoryLabel());
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    m_Tag = 0;
    m_IsActive = false;
    // With the own flag off the answer is known to be inactive whatever the parents are, so the
    // cache can hold 0 instead of the unknown value 255.
    m_IsActiveCached = 0;
}

void GameObject::SetHideFlags(int flags)
{
    Super::SetHideFlags(flags);
    // Components carry the same flags as their game object; AttachComponent does this for those
    // added later. Empty entries are skipped.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component != nullptr)
            m_Component[i].component->SetHideFlags(flags);
}

void GameObject::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Must come before RelinkActiveListNode, which asks IsActive: a cached answer from before the
    // load could put the object in a list wrongly or keep it out.
    if (mode == kAwakeFromLoadFromFile)
        m_IsActiveCached = 255;
    UpdateSupportedMessages();
    RelinkActiveListNode();
}

// ---- components ----

Zolva::Component* GameObject::QueryComponentExactType(const RTTI* type) const
{
    if (type == nullptr)
        return nullptr;
    // Compares for equality, so a component of a derived class does not match. With several of the
    // same type the first in list order is returned.
    for (const ComponentPair& pair : m_Component)
        if ((uint32_t)pair.typeIndex == type->runtimeTypeIndex)
            return pair.component;
    return nullptr;
}

int GameObject::GetComponentIndex(const Zolva::Component* component) const
{
    // The position can change whenever a component is inserted in front or removed, so callers
    // must not keep it. The result is -1 when the component is not listed.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return (int)i;
    return -1;
}

void GameObject::AttachComponent(Zolva::Component* component)
{
    // The link, the flags and the message mask are set before the wake-up call, so the component's
    // Awake already finds its game object. The caller must have put the component in the list
    // first, or the mask would miss its messages.
    component->SetGameObjectInternal(this);
    component->SetHideFlags(GetHideFlags());
    UpdateSupportedMessages();
    // The component's Awake may destroy it (or this object) at once: the awake chain still reads
    // it on the way back.
    DeleteBatchHold hold;
    component->AwakeFromLoad(IsActive() ? kAwakeFromLoadActivation : kAwakeFromLoadDefault);
}

void GameObject::AddComponentInternal(Zolva::Component* component)
{
    if (component == nullptr)
        return;
    NoteComponentListWrite();
    m_Component.push_back(MakeComponentPair(component));
    AttachComponent(component);
}

void GameObject::InsertComponentAtFront(Zolva::Component* component)
{
    if (component == nullptr)
        return;
    NoteComponentListWrite();
    // Every component already listed moves up by one index.
    m_Component.insert(m_Component.begin(), MakeComponentPair(component));
    AttachComponent(component);
}

void GameObject::AppendComponentNoAttach(Zolva::Component* component)
{
    // Enters the pair and sets the back link only: no hide flags, no message mask and no wake-up,
    // which remain for the caller. Unlike AddComponentInternal it also accepts null and then
    // stores an empty entry.
    NoteComponentListWrite();
    m_Component.push_back(MakeComponentPair(component));
    if (component != nullptr)
        component->SetGameObjectInternal(this);
}

void GameObject::RemoveComponentAtIndex(size_t index)
{
    if (index >= m_Component.size())
        return;
    // The pointer is saved because the entry is gone after the erase. Nothing here deletes the
    // component; it is only detached.
    Zolva::Component* component = m_Component[index].component;
    NoteComponentListWrite();
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);

    MessageData data;
    // By now the removed component is out of the list and has no game object, so the message goes
    // to the remaining components and carries the removed one as its data. The pointer is null if
    // the entry was empty.
    data.SetPointer(component, TypeOf<Zolva::Component>());
    SendMessageAny(kOnDidRemoveComponent, data);
    UpdateSupportedMessages();
}

void GameObject::UpdateSupportedMessages()
{
    const uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    // During destruction the mask stays 0 and no component is told.
    if (m_ActivationState & kBeingDestroyed)
        return;
    uint32_t mask = 0;
    // Combines one bit per message: components with masks 1 and 4 give 5. If the old mask was 5 as
    // well, the notifications below are skipped.
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr)
            mask |= pair.component->GetSupportedMessages();
    m_SupportedMessages = mask;
    if (mask == old)
        return;
    // Walks by index and reads the size again each time, because a notified component may change
    // the list and would invalidate an iterator.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component != nullptr)
            m_Component[i].component->SupportedMessagesDidChange(mask);
}

// ---- active lists ----

void GameObject::UnlinkActiveListNode()
{
    ActiveListNode& node = m_ActiveListNode;
    if (node.next == nullptr)
        return;
    // Works without knowing which list the node is in, because the neighbours, possibly the list
    // head, are reached through the node itself.
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.next = nullptr;
    node.previous = nullptr;
}

void GameObject::RelinkActiveListNode()
{
    // Unlinks first, so the call is also right for an object that is already linked, became
    // inactive, or belongs in the other list after a tag change.
    UnlinkActiveListNode();
    if (g_ActiveLists == nullptr || !IsActive())
        return;
    // Tagged objects go to list 0 and those with tag 0 to list 1. The node is put in front: head,
    // A becomes head, node, A.
    ActiveListNode& head = g_ActiveLists->lists[m_Tag != 0 ? 0 : 1];
    ActiveListNode& node = m_ActiveListNode;
    node.next = head.next;
    node.previous = &head;
    head.next->previous = &node;
    head.next = &node;
}

// ---- activation ----

namespace
{
    GameObject* ParentGameObject(const GameObject& gameObject)
    {
        // Null means the walk up ends here: no transform, no parent, or a parent transform without
        // a game object.
        Transform* transform = gameObject.QueryComponent<Transform>();
        if (transform == nullptr)
            return nullptr;
        Transform* parent = transform->GetParent();
        return parent != nullptr ? parent->GetGameObject() : nullptr;
    }
}

bool GameObject::IsActive() const
{
    // The cache holds 0 or 1 for a known answer and 255 for unknown.
    if (m_IsActiveCached <= 1)
        return m_IsActiveCached != 0;

    // Walk up to the first answer that is known or decides the rest: an ancestor with a known
    // cache, one that is inactive by itself, or the root. A parent cycle in unrepaired loaded
    // links is caught by a second walker moving at twice the speed; it leaves the cache unknown.
    const GameObject* stop = this;
    bool result = false;
    const GameObject* fast = this;
    bool cycle = false;
    for (;;)
    {
        if (stop->m_IsActiveCached <= 1)
        {
            result = stop->m_IsActiveCached != 0;
            break;
        }
        // A persistent object is inactive whatever its own flag says, and so is everything below
        // it.
        if (!stop->m_IsActive || stop->IsPersistent())
        {
            result = false;
            stop->m_IsActiveCached = 0;
            break;
        }
        const GameObject* parent = ParentGameObject(*stop);
        if (parent == nullptr)
        {
            result = true;
            stop->m_IsActiveCached = 1;
            break;
        }
        stop = parent;
        // The fast walker takes two steps for each one of stop. Without a cycle it stays ahead or
        // runs off the root to null; in a cycle of two objects it meets stop after two rounds at
        // the latest.
        for (int step = 0; step < 2 && fast != nullptr; ++step)
            fast = ParentGameObject(*fast);
        if (fast == stop)
        {
            cycle = true;
            break;
        }
    }
    if (cycle)
        return false;
    // Gives the answer to each object passed on the way. If this object and its parent are unknown
    // and the grandparent holds 0, both get 0, and later calls need no walk. The object at stop
    // already has its value.
    for (const GameObject* g = this; g != stop; g = ParentGameObject(*g))
        g->m_IsActiveCached = result ? 1 : 0;
    return result;
}

void GameObject::SetSelfActiveFlagInternal(bool active)
{
    // Changes only this object's flag and drops its cached answer. Caches further down, the active
    // lists and the components are left to the caller.
    m_IsActive = active;
    m_IsActiveCached = 255;
}

void GameObject::ActivateAwakeRecursively(int deactivateMode)
{
    // Scripts called on the way (Awake, OnEnable, OnDisable) may destroy what is still walked.
    DeleteBatchHold hold;
    // Collecting first means that no Awake runs until the whole subtree has its new state. The
    // hold above is declared first, so it outlives the queue and its calls.
    PostLoadQueue queue(kMemTempAlloc);
    ActivateAwakeRecursivelyInternal(deactivateMode, queue);
    queue.AwakeAll(kAwakeFromLoadActivation);
}

void GameObject::ActivateAwakeRecursivelyInternal(int deactivateMode, PostLoadQueue& queue)
{
    // Reached when a callback of a running walk activates or deactivates the same object again. A
    // nested walk would overwrite the state the outer one relies on, so it is refused with an
    // error.
    if (m_ActivationState & kActivationBusyMask)
    {
        ErrorStringInstance("GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }

    bool active;
    bool changed;
    // An unknown cache means the components were not yet told of any state, so the object counts
    // as changed.
    if (m_IsActiveCached == 255)
    {
        active = IsActive();
        changed = true;
    }
    else
    {
        // The cache is dropped to force a new answer and compared with the old one. Old 1 and now
        // inactive gives changed; old 0 under a parent that is still inactive gives unchanged, and
        // the components are left alone.
        const uint8_t old = m_IsActiveCached;
        m_IsActiveCached = 255;
        active = IsActive();
        changed = (old != 0) != active;
    }

    m_ActivationState = active ? kActivatingWalk : kDeactivatingWalk;

    // Children are visited after this object's cache is renewed, so their own walk up stops here
    // with the new answer. They are visited even if this object did not change, and their
    // components enter the queue before this object's.
    if (Transform* transform = QueryComponent<Transform>())
    {
        const Transform::TransformComList& children = transform->GetChildrenInternal();
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (GameObject* child = children[i]->GetGameObject())
                child->ActivateAwakeRecursivelyInternal(deactivateMode, queue);
        }
    }

    if (changed)
    {
        m_ActivationState = active ? kActivatingComponents : kDeactivatingComponents;
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Zolva::Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            // The two directions differ in timing: activation only queues the component, while
            // deactivation calls it at once, during the walk.
            if (active)
            {
                component->SetGameObjectInternal(this);
                queue.Add(component);
            }
            else
            {
                component->Deactivate(deactivateMode);
            }
        }
        if (active)
            RelinkActiveListNode();
        else
            UnlinkActiveListNode();
    }
    m_ActivationState = 0;
}

void GameObject::RefreshActivationIfKnown()
{
    // An unknown cache has nothing to refresh, since the next IsActive computes it anew.
    if (m_IsActiveCached != 255)
        ActivateAwakeRecursively(0);
}

void GameObject::Activate()
{
    if (IsActive())
        return;
    if (m_ActivationState & kBeingDestroyed)
    {
        ErrorStringInstance("GameObjects can not be made active when they are being destroyed.", GetInstanceID());
        return;
    }
    // Only the own flag is set. Under an inactive parent the walk finds the object still inactive
    // and wakes nothing; activating the parent later brings it up.
    m_IsActive = true;
    ActivateAwakeRecursively(0);
}

void GameObject::Deactivate(int deactivateMode)
{
    if (IsActive())
    {
        m_IsActive = false;
        ActivateAwakeRecursively(deactivateMode);
    }
    else
    {
        // The object was already inactive, perhaps through a parent. Clearing the flag keeps it
        // inactive when the parent is activated, and no component needs to be told.
        m_IsActive = false;
    }
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(0);
}

// ---- layer, tag, scene ----

void GameObject::SetLayer(uint32_t layer)
{
    // The parameter is unsigned, so one test covers both ends: 31 passes, 32 fails, and a caller's
    // -1 arrives as 4294967295 and fails too.
    if (layer >= 32)
    {
        ErrorStringInstance("A game object can only be in one layer. The layer needs to be in the range [0...31]", GetInstanceID());
        return;
    }
    m_Layer = layer;
    SendMessage(kOnLayersChanged);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // The tag decides which active list holds the object, so the node has to move when the tag
    // changes between zero and nonzero.
    RelinkActiveListNode();
    SendMessage(kOnLayersChanged);
}

uint64_t GameObject::GetSceneCullingMask() const
{
    ZolvaScene* scene = nullptr;
    // The transform's own scene comes first, then the active scene. With neither, all 64 bits are
    // set, so no mask excludes the object.
    if (Transform* transform = QueryComponent<Transform>())
        scene = transform->GetScene();
    if (scene == nullptr)
        scene = GetSceneManager().GetActiveScene();
    return scene != nullptr ? scene->GetSceneCullingMask() : ~(uint64_t)0;
}

void GameObject::WillBeDestroyed()
{
    // Set before the callbacks: while the flag stands, UpdateSupportedMessages keeps the mask at 0
    // and Activate refuses to make an inactive object active.
    m_ActivationState = kBeingDestroyed;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component != nullptr)
            m_Component[i].component->GameObjectWillBeDestroyed();
}

void GameObject::CopyStateForClone(const GameObject& source)
{
    m_Layer = source.m_Layer;
    m_Tag = source.m_Tag;
    m_IsActive = source.m_IsActive;
    // The source's cached answer depends on the source's parents, so the copy starts as unknown.
    // Components are not copied here.
    m_IsActiveCached = 255;
    m_Name = source.m_Name;
}

// ---- serialization ----

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    if (transfer.IsReading())
        NoteComponentListWrite();

    if (transfer.IsVersionSmallerOrEqual(4))
    {
        // The old form: pairs of class id and component; the class id is not used.
        dynamic_array<std::pair<int32_t, ImmediatePtr<Zolva::Component> > > old(kMemTempAlloc);
        transfer.Transfer(old, "m_Component", kTransferMetaStrongReference | 1);
        // Pairs whose component could not be resolved are dropped, and the type index comes from
        // the component itself.
        for (size_t i = 0; i < old.size(); ++i)
            if (Zolva::Component* component = old[i].second.Get())
                m_Component.push_back(ComponentPair{(int32_t)component->GetRuntimeTypeIndex(), component});
    }
    else if ((transfer.GetFlags() & kTransferFlagCloneWrite) == 0)
    {
        // Skipped when writing for a clone, so the copy does not receive the source's components
        // through the data.
        transfer.Transfer(m_Component, "m_Component", kTransferMetaStrongReference | 1);
    }

    TRANSFER(m_Layer);

    core::string name(m_Name.c_str(), kMemString);
    transfer.Transfer(name, "m_Name");
    // While converting from another type tree the name is taken only if the data had that field;
    // otherwise the present name stays.
    if (transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty()))
        m_Name.assign(name.c_str(), GetMemoryLabel());

    TRANSFER(m_Tag);
    TRANSFER(m_IsActive);

    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3) && IsPersistent())
        m_IsActive = true;
}

// ---- messages ----

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (GetObjectCreationMode() & kObjectCreationModeAwakeRestricted)
        WarningStringInstance("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate", GetInstanceID());

    MessageHandler& handler = GetMessageHandler();
    const int messageID = message.messageID;
    // A handler may destroy this game object: after each call it is looked up again by its id
    // (ids are never reused) and, when it has a script wrapper, the wrapper is asked too.
    const InstanceID selfID = GetInstanceID();
    const ScriptingObjectPtr wrapper = GetCachedScriptingObject();
    GameObject* const self = this;

    for (size_t i = 0; i < self->m_Component.size(); ++i)
    {
        // A copy, because a handler may add or remove components and so move the array while the
        // pair is still in use.
        const ComponentPair pair = self->m_Component[i];
        if (!handler.HasMessageCallback((uint32_t)pair.typeIndex, messageID))
            continue;
        handler.HandleMessage(pair.component, (uint32_t)pair.typeIndex, message, data);

        if (wrapper != nullptr && GetCachedPtrFromScriptingWrapper(wrapper) == nullptr)
            return;
        // An object without an id cannot be looked up, so this test applies to registered objects
        // only. Returning here avoids touching m_Component of a destroyed object in the loop
        // condition.
        if (selfID != kInstanceIDNone && Object::IDToPointer(selfID) != self)
            return;
    }
}

void GameObject::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageAny(message, data);
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    MessageHandler& handler = GetMessageHandler();
    for (const ComponentPair& pair : m_Component)
    {
        // The type must have a callback for the message and the component itself must agree. The
        // first one that does ends the search, and nothing is sent.
        if (handler.HasMessageCallback((uint32_t)pair.typeIndex, message.messageID) &&
            handler.WillHandleMessage((uint32_t)pair.typeIndex, pair.component, message))
            return true;
    }
    return false;
}

void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data)
{
    // Ids are collected before the first message, so game objects created by a handler are not
    // visited in this round. Activity is tested just before each send and follows changes made by
    // earlier handlers.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    FindInstanceIDsOfType(TypeOf<GameObject>(), ids, false);
    for (InstanceID id : ids)
    {
        // A handler may have destroyed later game objects of the list.
        GameObject* gameObject = dynamic_zolva_cast<GameObject>(Object::IDToPointer(id));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessageAny(message, data);
    }
}
