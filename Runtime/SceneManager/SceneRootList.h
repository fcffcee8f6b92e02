#pragma once

// The node that links a root transform into its scene's list of root transforms. A scene holds a
// head node (owner null); the list is circular, and a node whose links are null is in no list.

class Transform;

struct SceneRootListNode
{
    SceneRootListNode* previous;
    SceneRootListNode* next;
    Transform* owner;

    bool IsInList() const { return next != nullptr; }
};
