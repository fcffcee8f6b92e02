#pragma once

// Handles of playable graph nodes: a node pointer and a version. A node's version is even while it
// lives and grows by two when it is destroyed, so handles taken before no longer match; bit 0 of a
// handle's version is free for its holder and ignored by the test. Nodes are kept in a pool and
// never freed while the process runs, so a stale handle can always be tested.

#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>

struct PlayableNode
{
    uint32_t version;
    // The script class that names the playable's type (null: none).
    ScriptingClassPtr scriptType;
};

// The script value ZolvaEngine.Playables.PlayableHandle has this layout.
struct HPlayable
{
    PlayableNode* node;
    uint32_t version;
};

// Pointer null, version all bits set.
const HPlayable& GetNullPlayableHandle();

// Valid: a node of the pool whose version equals the handle's with bit 0 cleared. A pointer the
// pool never gave out is not valid (and is never read).
bool IsPlayableHandleValid(const HPlayable& handle);

HPlayable CreatePlayableNode(ScriptingClassPtr scriptType);
// Invalidates every handle of the node; the node goes back to the pool.
void DestroyPlayableNode(const HPlayable& handle);
