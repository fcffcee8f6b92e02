#pragma once

// Repairs of transform links read from files, shared by Transform::CheckConsistency and by the
// building of a loaded tree's store, so that neither a parent cycle nor a child listed twice or
// under a parent it does not name can make a hierarchy walk loop or visit a transform twice.

#include "Runtime/Containers/dynamic_array.h"

class Transform;

// Breaks a parent cycle on the chain above t (error with the id of the transform whose parent
// link is removed). Returns whether one was broken.
bool RepairParentCycle(Transform& t);

// Removes from parent's child list the null entries, the children that name another parent and
// the later copies of a child listed twice, each with its error.
void RepairChildList(Transform& parent);

// For building a store: breaks cycles above t, makes every transform on t's parent chain listed
// by its parent, and returns the topmost ancestor.
Transform& RepairParentChainForBuild(Transform& t);

// The tree under root in depth-first pre-order (root first, children in list order), repairing
// each child list on the way.
void CollectRepairedTreeInPreOrder(Transform& root, dynamic_array<Transform*>& out);
