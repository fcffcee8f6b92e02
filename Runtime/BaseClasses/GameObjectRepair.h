#pragma once

// Repair of game objects read from files (GameObject::CheckConsistency) and the two Transform
// operations it shares with adding a Transform-derived component: merging one transform into
// another, and replacing a game object's transform by another instance. Main thread.

class GameObject;
class Transform;

// The repair of a loaded game object: duplicates, unloadable entries, back references, exactly
// one Transform at position 0. Every repair is logged as an error; none stops loading.
void CheckGameObjectConsistency(GameObject& gameObject);
// Leaves exactly one Transform at position 0 when it can; false when the scan found several (or,
// for a persistent game object, refused to merge them).
bool EnsureSingleTransform(GameObject& gameObject);
// Moves from's place in the hierarchy and its children to into; with copyLocalValues into also
// takes from's local position, rotation and scale.
void MergeTransforms(Transform& from, Transform& into, bool copyLocalValues);
// Replaces the Transform at position 0 of the game object by newTransform, which takes over the
// parent, the children and the store slot; the old transform is destroyed.
void ReplaceTransform(GameObject& gameObject, Transform& newTransform);
