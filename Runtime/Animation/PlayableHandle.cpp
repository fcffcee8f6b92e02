/*
 * Keeps playable nodes in one process-wide pool and tests handles against it under the pool's
 * mutex. A node taken from the free list keeps the version that its last destruction left, so a
 * handle {node, 0} fails once the node is at 2, even when the node is in use again.
 */
#include "Runtime/Animation/PlayableHandle.h"

#include "Runtime/Threading/Mutex.h"

#include <deque>
#include <unordered_set>
#include <vector>

namespace
{
    struct PlayableNodePool
    {
        Mutex mutex;
        std::deque<PlayableNode> nodes; // stable addresses
        std::unordered_set<const PlayableNode*> known;
        std::vector<PlayableNode*> free;
    };

    PlayableNodePool& PlayablePool()
    {
        // Created on first use and not deleted, so the nodes outlive static destructors.
        static PlayableNodePool* pool = new PlayableNodePool();
        return *pool;
    }

    const HPlayable kNullPlayableHandle = {nullptr, 0xFFFFFFFFu};
}

const HPlayable& GetNullPlayableHandle()
{
    return kNullPlayableHandle;
}

bool IsPlayableHandleValid(const HPlayable& handle)
{
    if (handle.node == nullptr)
        return false;
    PlayableNodePool& pool = PlayablePool();
    Mutex::AutoLock lock(pool.mutex);
    // Membership is tested before the version is read, so a foreign pointer is not dereferenced.
    return pool.known.count(handle.node) != 0 && handle.node->version == (handle.version & ~1u);
}

HPlayable CreatePlayableNode(ScriptingClassPtr scriptType)
{
    PlayableNodePool& pool = PlayablePool();
    Mutex::AutoLock lock(pool.mutex);
    PlayableNode* node = nullptr;
    if (!pool.free.empty())
    {
        node = pool.free.back();
        pool.free.pop_back();
    }
    else
    {
        pool.nodes.push_back(PlayableNode{0, nullptr});
        node = &pool.nodes.back();
        pool.known.insert(node);
    }
    node->scriptType = scriptType;
    return HPlayable{node, node->version};
}

void DestroyPlayableNode(const HPlayable& handle)
{
    if (!IsPlayableHandleValid(handle))
        return;
    PlayableNodePool& pool = PlayablePool();
    Mutex::AutoLock lock(pool.mutex);
    // A step of 2 keeps bit 0 clear, which the masked comparison relies on; a second destroy with
    // the same handle then stops at the validity test.
    handle.node->version += 2;
    handle.node->scriptType = nullptr;
    pool.free.push_back(handle.node);
}
