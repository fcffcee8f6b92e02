// Re-parenting, sibling order, hierarchy queries and path lookups of transforms. Each structural
// change keeps the component links, the store layout and the scene root lists in step, then
// tells the change systems, the hierarchy systems and the game objects, in that order.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMath.h"

#include <cstring>

namespace
{
    // A transform without a game object counts as not being destroyed, so callers need no null
    // check of their own.
    bool IsBeingDestroyed(const GameObject* gameObject)
    {
        return gameObject != nullptr && (gameObject->GetActivationState() & GameObject::kBeingDestroyed) != 0;
    }

    bool IsActivatingOrDeactivating(const GameObject* gameObject)
    {
        const uint8_t busy = GameObject::kActivatingWalk | GameObject::kActivatingComponents | GameObject::kDeactivatingWalk |
                             GameObject::kDeactivatingComponents;
        return gameObject != nullptr && (gameObject->GetActivationState() & busy) != 0;
    }

    // Keeps the order of the remaining children and does nothing when the child is not listed.
    void EraseFirstChildEntry(Transform::TransformComList& children, const Transform* child)
    {
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (children[i] == child)
            {
                children.erase(children.begin() + i);
                return;
            }
        }
    }

    // The last slot of the subtree of slot (n slots along the chain).
    int32_t LastSlotOfSubtree(const TransformHierarchy& h, int32_t slot)
    {
        // The count includes slot itself: a leaf returns its own slot, a count of 3 follows two
        // links. The subtree must still be linked as one run when this is called.
        const uint32_t count = h.deepChildCount[slot];
        int32_t last = slot;
        for (uint32_t k = 1; k < count; ++k)
            last = h.nextIndices[last];
        return last;
    }

    void SendToGameObject(Transform* transform, const MessageIdentifier& message)
    {
        if (transform == nullptr)
            return;
        if (GameObject* gameObject = transform->GetGameObject())
            gameObject->SendMessage(message);
    }

    // Nesting of path lookups; lookups run on the main thread only.
    int g_PathLookupNesting = 0;

    // Ties the count to the scope, so that each early return of a lookup also lowers it again.
    struct PathLookupNestingScope
    {
        PathLookupNestingScope() { ++g_PathLookupNesting; }
        ~PathLookupNestingScope() { --g_PathLookupNesting; }
    };
}

// Reaches a parent before its children, in list order. Transforms without a game object are passed
// over, but their children still get the message.
void SendMessageToSubtree(Transform& transform, const MessageIdentifier& message, MessageData& data)
{
    if (GameObject* gameObject = transform.GetGameObject())
        gameObject->SendMessageAny(message, data);
    const Transform::TransformComList& children = transform.GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
        SendMessageToSubtree(*children[i], message, data);
}

// Returns true when newParent is already the parent and false when the move is refused. The
// refusals come before the first message and the first link change, so a refused move leaves
// parent and child links as they were. After that the order matters: world pose read, component
// links, store layout, world pose written back, then notifications and scene roots.
bool Transform::SetParent(Transform* newParent, bool worldPositionStays)
{
    Transform& t = *this;
    Transform* const father = m_Father;
    Transform* const p = newParent;

    // Transforms made in code and never awakened get their store here.
    EnsureTransformHierarchy(t);
    SyncTransformHierarchyFence(m_Hierarchy);
    if (p != nullptr)
    {
        EnsureTransformHierarchy(*p);
        SyncTransformHierarchyFence(p->m_Hierarchy);
    }

    if (p == father)
        return true;

    GameObject* const gameObject = GetGameObject();
    GameObject* const parentGameObject = p != nullptr ? p->GetGameObject() : nullptr;
    GameObject* const fatherGameObject = father != nullptr ? father->GetGameObject() : nullptr;
    if (IsBeingDestroyed(gameObject) || IsBeingDestroyed(parentGameObject))
        return false;
    // Activation is checked on both the old and the new parent, because the move changes the child
    // lists of both.
    if (IsActivatingOrDeactivating(fatherGameObject) || IsActivatingOrDeactivating(parentGameObject))
    {
        ErrorStringInstance("Cannot change GameObject hierarchy while activating or deactivating the parent.", GetInstanceID());
        return false;
    }
    // Starts at p itself, so this refuses t as its own parent as well as any descendant of t;
    // either would close a cycle.
    for (const Transform* a = p; a != nullptr; a = a->m_Father)
        if (a == &t)
            return false;

    MessageData noData;
    // Sent while the old parent is still in place, so handlers see the hierarchy as it was.
    SendMessageToSubtree(t, kOnBeforeTransformParentChanged, noData);

    Vector3f worldPosition(0.0f, 0.0f, 0.0f);
    Quaternionf worldRotation(0.0f, 0.0f, 0.0f, 1.0f);
    Matrix3x3f worldRotationScale;
    // The world pose depends on the old parents, so it has to be read before any link changes.
    if (worldPositionStays)
    {
        worldPosition = GetPosition();
        worldRotation = GetRotation();
        Matrix3x3f world;
        transform_math::WorldRotationScale(*m_Hierarchy, m_HierarchyIndex, world);
        Matrix3x3f inverseRotation;
        QuaternionToMatrix(Conjugate(worldRotation), inverseRotation);
        // Takes the world rotation out of the world matrix, leaving scale and any skew from the
        // parents. For a root scaled by (2, 1, 1) the matrix is R·S, and the product gives back S
        // = diag(2, 1, 1).
        transform_math::Multiply(inverseRotation, world, worldRotationScale);
    }
    // A rect transform also keeps its rectangle's world position and size.
    UI::RectTransform* const rect = worldPositionStays && GetType() == TypeOf<UI::RectTransform>() ? static_cast<UI::RectTransform*>(this) : nullptr;
    Vector3f rectPosition(0.0f, 0.0f, 0.0f);
    Vector2f rectSize(0.0f, 0.0f);
    if (rect != nullptr)
        rect->GetWorldPositionAndSize(rectPosition, rectSize);

    if (father != nullptr)
        EraseFirstChildEntry(father->m_Children, &t);

    int32_t insertAfter = -1;
    if (p != nullptr)
    {
        const bool alreadyInParentStore = father != nullptr && father->m_Hierarchy == p->m_Hierarchy;
        // Slots for the whole moved subtree are reserved when it comes from another store; within
        // one store the existing slots are reused. Done before insertAfter and the destination are
        // read from p.
        if (!alreadyInParentStore)
            EnsureHierarchyCapacity(*p, m_Hierarchy->deepChildCount[m_HierarchyIndex]);
        // Read before t is listed under p, as the search follows the last child and would
        // otherwise end inside t. t has also left its old parent's list by now, so the slot lies
        // outside the moved range even if t was p's last descendant. With children A and B, and C
        // under B, this is C's slot; a childless p gives its own.
        insertAfter = (int32_t)p->GetLastDescendantIndex();
        p->m_Children.push_back(&t);
    }
    SetFatherLink(p);

    // Kept because the old location is still needed once the fix-up is done, when m_Hierarchy and
    // m_HierarchyIndex are read as the new one.
    TransformHierarchy* const old = m_Hierarchy;
    const int32_t s = (int32_t)m_HierarchyIndex;
    const int32_t n = (int32_t)old->deepChildCount[s];
    uint32_t kind;
    // Here p cannot be null, since equal parents returned early. The root sits in slot 0 and its
    // whole store moves, so nothing is unlinked or freed slot by slot; the old store is destroyed
    // after the copy.
    if (father == nullptr)
    {
        // A root joins p's store with its whole tree.
        TransformHierarchy& destination = *p->m_Hierarchy;
        const TransformSlotRange range = CopySubtreeToHierarchy(*old, 0, destination, 0, 0, 0, false);
        LinkRangeAfter(destination, insertAfter, range.first, range.last);
        AddToDeepChildCounts(destination, (int32_t)p->m_HierarchyIndex, n);
        FixupTransformIndices(destination, range.first);
        DestroyTransformHierarchy(old);
        kind = kHierarchyChangeStoreChanged | kHierarchyChangeParent;
    }
    else if (p != nullptr && father->m_Hierarchy == p->m_Hierarchy)
    {
        // Within one store the slots keep their numbers and just the chain and the counts change.
        // The kind therefore leaves out the store change, and stored accesses to these slots
        // remain valid. The end of the range is found first, while the subtree is still linked in
        // its old place.
        const int32_t e = LastSlotOfSubtree(*old, s);
        UnlinkRange(*old, s, e);
        AddToDeepChildCounts(*old, (int32_t)father->m_HierarchyIndex, -n);
        LinkRangeAfter(*old, insertAfter, s, e);
        AddToDeepChildCounts(*old, (int32_t)p->m_HierarchyIndex, n);
        FixupTransformIndices(*old, s);
        kind = kHierarchyChangeParent;
    }
    else if (p != nullptr)
    {
        TransformHierarchy& destination = *p->m_Hierarchy;
        // The copy is made first, as it reads the old range, which is then unlinked and freed.
        const TransformSlotRange range = CopySubtreeToHierarchy(*old, (uint32_t)s, destination, 0, 0, 0, false);
        const int32_t e = LastSlotOfSubtree(*old, s);
        UnlinkRange(*old, s, e);
        FreeRange(*old, s, e);
        AddToDeepChildCounts(*old, (int32_t)father->m_HierarchyIndex, -n);
        LinkRangeAfter(destination, insertAfter, range.first, range.last);
        AddToDeepChildCounts(destination, (int32_t)p->m_HierarchyIndex, n);
        FixupTransformIndices(destination, range.first);
        kind = kHierarchyChangeStoreChanged | kHierarchyChangeParent;
    }
    else
    {
        // t becomes the root of a store of its own.
        TransformHierarchy* created = CreateTransformHierarchy((uint32_t)n, GetMemoryLabel());
        CopySubtreeToNewHierarchy(*old, (uint32_t)s, *created, 0, 0, 0, false);
        const int32_t e = LastSlotOfSubtree(*old, s);
        UnlinkRange(*old, s, e);
        FreeRange(*old, s, e);
        AddToDeepChildCounts(*old, (int32_t)father->m_HierarchyIndex, -n);
        // The new store holds just this subtree, so t is its root in slot 0.
        FixupTransformIndices(*created, 0);
        kind = kHierarchyChangeStoreChanged | kHierarchyChangeParent;
    }

    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TransformHierarchy& h = *m_Hierarchy;
    // The mask collects the systems for any of these four changes. Descendants are marked as well,
    // because their world values depend on the parents of t.
    const uint64_t moved = dispatch.GetSystemsMask(kTransformChangeTranslationMask | kTransformChangeRotationMask |
                                                   kTransformChangeScaleMask | kTransformChangeParentMask);
    MarkTransformSlotChanged(h, m_HierarchyIndex, moved);
    MarkTransformDescendantsChanged(h, m_HierarchyIndex, moved);
    dispatch.QueueHierarchy(h);

    if (worldPositionStays)
    {
        // Runs after the new links are in place, so that the local values are worked out against
        // the new parent.
        SetPositionRotationAndScaleMatrix(worldPosition, worldRotation, worldRotationScale);
        if (rect != nullptr)
            rect->RestoreWorldPositionAndSize(rectPosition, rectSize, true);
    }
    dispatch.QueueHierarchy(*m_Hierarchy);

    // The subtree hears how it moved itself, while both parent chains hear that children changed.
    // If the two chains share ancestors, those are reported once for each chain.
    if (TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        hierarchyDispatch->NotifySubtree(m_Hierarchy, (int32_t)m_HierarchyIndex, kind);
        if (father != nullptr)
            hierarchyDispatch->NotifyParentChain(father->m_Hierarchy, (int32_t)father->m_HierarchyIndex, kHierarchyChangeChildren);
        if (p != nullptr)
            hierarchyDispatch->NotifyParentChain(p->m_Hierarchy, (int32_t)p->m_HierarchyIndex, kHierarchyChangeChildren);
    }

    // Comes after the links have changed and before the messages, so handlers run with the
    // activation already refreshed.
    if (gameObject != nullptr)
        gameObject->RefreshActivationIfKnown();

    SendMessageToSubtree(t, kOnTransformParentChanged, noData);
    SendToGameObject(father, kOnTransformChildrenChanged);
    SendToGameObject(p, kOnTransformChildrenChanged);

    // The scene lists hold roots, so they change when t stops being a root or becomes one; a move
    // from one parent to another leaves them alone.
    if (father == nullptr)
    {
        ZolvaScene::RemoveRootTransform(&t);
    }
    else if (p == nullptr)
    {
        // The new root takes the scene of the tree it left: the old parent's if that is a root in
        // a scene list, otherwise that of its topmost ancestor. Without one the active scene is
        // used. Persistent transforms are not added to a scene.
        Transform* anchor = father->m_SceneRootNode.IsInList() ? father : &father->GetRoot();
        ZolvaScene* scene = anchor->m_Scene != nullptr ? anchor->m_Scene : GetSceneManager().GetActiveScene();
        if (scene != nullptr && !IsPersistent())
            ZolvaScene::AddRootTransform(scene, &t);
    }
    return true;
}

// A root has no sibling list here, so the call does nothing for it. Position in the parent's list
// and position in the store chain change together, since later lookups of the last descendant rely
// on both agreeing.
void Transform::SetSiblingIndex(int index)
{
    SyncTransformHierarchyFence(m_Hierarchy);
    Transform* parent = m_Father;
    if (parent == nullptr)
        return;

    TransformComList& siblings = parent->m_Children;
    const uint64_t n = siblings.size();
    // Sign-extended and compared unsigned: a negative index counts as larger than any count.
    const uint64_t requested = (uint64_t)(int64_t)index;
    if (requested < n && siblings[(size_t)requested] == this)
        return;
    // Anything out of range means last place: with 4 siblings, 9 and -1 both give 3.
    const size_t target = (size_t)(requested < n - 1 ? requested : n - 1);
    EraseFirstChildEntry(siblings, this);
    // The target counts places after the removal: moving A to 2 in A, B, C, D leaves B, C, D and
    // then gives B, C, A, D.
    siblings.insert(siblings.begin() + target, this);

    if (m_Hierarchy != nullptr)
    {
        TransformHierarchy& h = *m_Hierarchy;
        const int32_t first = (int32_t)m_HierarchyIndex;
        const int32_t last = LastSlotOfSubtree(h, first);
        // The slot that the moved range has to follow: the parent's own for the first place,
        // otherwise the last descendant of the sibling before it. It is read from the updated
        // list, and never lies in the moved range.
        const int32_t anchor = target == 0 ? (int32_t)parent->m_HierarchyIndex : (int32_t)siblings[target - 1]->GetLastDescendantIndex();
        UnlinkRange(h, first, last);
        LinkRangeAfter(h, anchor, first, last);

        if (TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
            hierarchyDispatch->NotifyParentChain(parent->m_Hierarchy, (int32_t)parent->m_HierarchyIndex, kHierarchyChangeChildren);
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        const uint64_t systems = dispatch.GetSystemsMask(kTransformChangeSiblingOrderMask);
        MarkTransformSlotChanged(h, m_HierarchyIndex, systems);
        MarkTransformDescendantsChanged(h, m_HierarchyIndex, systems);
        dispatch.QueueHierarchy(h);
    }
    SendToGameObject(parent, kOnTransformChildrenChanged);
}

int Transform::GetSiblingIndex() const
{
    if (m_Father == nullptr)
        return 0;
    // Searches the parent's list, so the cost grows with the number of siblings.
    return (int)m_Father->FindChildEntry(this);
}

bool Internal_IsChildOrSameTransform(const Transform& transform, const Transform& parent)
{
    for (const Transform* t = &transform; t != nullptr; t = t->GetParent())
        if (t == &parent)
            return true;
    return false;
}

Transform& Transform::GetRoot()
{
    Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return *root;
}

// Serves as a version of the parent links: a cached depth is valid while its stamp equals this
// count.
std::atomic<uint64_t> Transform::s_ParentLinkWrites{1};

// Callers sort many transforms by depth every frame while links rarely change: a kept answer
// spares reading every ancestor (one cache miss each) on all but the first call after a change.
int Transform::GetHierarchyDepth() const
{
    // Read before the walk and stored as the stamp, so a count that rises during the walk leaves
    // the stamp behind and the next call walks again. A root has depth 0, its child 1.
    const uint64_t linkWrites = s_ParentLinkWrites.load(std::memory_order_relaxed);
    if (m_CachedDepthLinkWrites == linkWrites)
        return m_CachedDepth;
    int depth = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++depth;
    m_CachedDepth = depth;
    m_CachedDepthLinkWrites = linkWrites;
    return depth;
}

ZolvaScene* Transform::GetScene() const
{
    // A transform in a scene's root list knows its scene directly; others take it from their
    // topmost ancestor, which may have none.
    if (m_SceneRootNode.IsInList())
        return m_Scene;
    const Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return root->m_Scene;
}

// Returns the child count when the child is not listed, so callers compare against that and not
// against -1.
size_t Transform::FindChildEntry(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i] == child)
            return i;
    return m_Children.size();
}

// Follows the last child at each level, which in depth-first order ends at the last slot of the
// subtree. It reads the component links, so these must agree with the store chain.
uint32_t Transform::GetLastDescendantIndex() const
{
    const Transform* t = this;
    while (!t->m_Children.empty())
        t = t->m_Children.back();
    return t->m_HierarchyIndex;
}

// Resolves one path part per call and recurses for the rest. An empty path means this transform,
// so "a/" finds the same child as "a". The active filter covers the direct children alone, as the
// recursive calls pass false.
Transform* Transform::FindRelativeTransformWithPath(const char* path, bool activeOnly)
{
    PathLookupNestingScope nesting;
    // Bounds the recursion: lookups nested deeper than this give null.
    if (g_PathLookupNesting > 2000)
        return nullptr;
    if (path == nullptr || *path == 0)
        return this;

    // Two dots count as the parent when the part ends there; "..x" is an ordinary name. For "../b"
    // the offset of 3 leaves "b".
    if (path[0] == '.' && path[1] == '.' && (path[2] == 0 || path[2] == '/'))
    {
        if (path[2] == 0)
            return m_Father;
        return m_Father != nullptr ? m_Father->FindRelativeTransformWithPath(path + 3, false) : nullptr;
    }
    // A leading slash leaves this transform and starts over among the active game objects without
    // a parent.
    if (path[0] == '/')
        return FindTransformWithPath(path);

    const char* end = std::strchr(path, '/');
    const bool last = end == nullptr;
    const size_t length = last ? std::strlen(path) : (size_t)(end - path);

    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (activeOnly)
        {
            GameObject* gameObject = child->GetGameObject();
            if (gameObject == nullptr || !gameObject->IsActive())
                continue;
        }
        const char* name = child->GetName();
        // The whole part must match; comparing lengths first keeps memcmp within both strings.
        if (std::strlen(name) != length || std::memcmp(name, path, length) != 0)
            continue;
        if (last)
            return child;
        // A failed search below one child goes on to the next, so siblings of the same name are
        // each tried.
        if (Transform* found = child->FindRelativeTransformWithPath(end + 1, false))
            return found;
    }
    return nullptr;
}

// Tries the active game objects as starting points and resolves the rest of the path below them.
// With a leading slash just those without a parent qualify; otherwise the start can be anywhere in
// a tree.
Transform* FindTransformWithPath(const char* path)
{
    PathLookupNestingScope nesting;
    if (g_PathLookupNesting > 2000 || path == nullptr)
        return nullptr;
    bool absolute = false;
    if (*path == '/')
    {
        ++path;
        absolute = true;
    }
    if (*path == 0)
        return nullptr;

    GameObjectActiveLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    for (int list = 0; list < 2; ++list)
    {
        GameObject::ActiveListNode& head = lists->lists[list];
        // The list is circular and its head is a marker, so the walk ends on coming back to it.
        for (GameObject::ActiveListNode* node = head.next; node != &head; node = node->next)
        {
            GameObject* gameObject = node->owner;
            const char* name = gameObject->GetName();
            const size_t length = std::strlen(name);
            if (std::strncmp(path, name, length) != 0)
                continue;
            Transform* transform = gameObject->QueryComponent<Transform>();
            if (transform == nullptr)
                continue;
            if (absolute && transform->GetParent() != nullptr)
                continue;
            // For "Root/Arm" and an object named "Root" the length is 4, so the rest is "/Arm"
            // and, after the slash, "Arm".
            const char* rest = path + length;
            if (*rest == '/')
                ++rest;
            if (*rest == 0)
                return transform;
            if (Transform* found = transform->FindRelativeTransformWithPath(rest, true))
                return found;
        }
    }
    return nullptr;
}

void DetachTransformForDestroy(Transform& t)
{
    TransformHierarchy* h = t.GetHierarchyInternal();
    SyncTransformHierarchyFence(h);
    TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr();
    // Has to come before the slots are freed, as the callbacks read the transform and the interest
    // bits from them.
    if (h != nullptr && hierarchyDispatch != nullptr)
        hierarchyDispatch->NotifySubtree(h, (int32_t)t.GetHierarchyIndexInternal(), kHierarchyChangeDestroyed);

    Transform* father = t.GetParent();
    // A root has no parent list or shared slots to leave, so its store is not touched here.
    if (father == nullptr)
        return;
    Transform::TransformComList& siblings = father->GetChildrenInternal();
    // Removes a last child without searching, which keeps destroying children from the back cheap.
    if (!siblings.empty() && siblings.back() == &t)
        siblings.pop_back();
    else
        EraseFirstChildEntry(siblings, &t);

    if (h != nullptr && father->GetHierarchyInternal() == h)
    {
        const int32_t s = (int32_t)t.GetHierarchyIndexInternal();
        // Count and end of the range are read while the subtree is still linked; the count is then
        // taken off the parent's side.
        const int32_t n = (int32_t)h->deepChildCount[s];
        const int32_t e = LastSlotOfSubtree(*h, s);
        UnlinkRange(*h, s, e);
        FreeRange(*h, s, e);
        AddToDeepChildCounts(*h, (int32_t)father->GetHierarchyIndexInternal(), -n);
    }
    SyncTransformHierarchyFence(father->GetHierarchyInternal());
    if (hierarchyDispatch != nullptr)
        hierarchyDispatch->NotifyParentChain(father->GetHierarchyInternal(), (int32_t)father->GetHierarchyIndexInternal(),
                                             kHierarchyChangeChildren);
    SendToGameObject(father, kOnTransformChildrenChanged);
}
