/*
 * Runs queued callbacks at the end of a frame from two queues that swap roles. Registering wraps
 * the callback in a node and puts it in the current queue or the other one; the trigger empties
 * the current queue and then makes the other current. With current at 0, a next-frame callback
 * goes to queue 1, which the second trigger from then on empties.
 */
#include "Runtime/Misc/EndOfFrameCallbacks.h"
#include "Runtime/Threading/AtomicQueue.h"

#include <atomic>
#include <mutex>

namespace
{
    struct Registry
    {
        std::atomic<int> current { 0 };
        AtomicQueue* queues[2] = { nullptr, nullptr };
    };

    std::atomic<Registry*> gRegistry { nullptr };
    std::mutex gCreateMutex;

    Registry& GetRegistry()
    {
        Registry* registry = gRegistry.load(std::memory_order_acquire);
        if (registry != nullptr)
            return *registry;
        std::lock_guard<std::mutex> lock(gCreateMutex);
        // The second check under the lock keeps two threads that both saw null from creating two
        // registries.
        registry = gRegistry.load(std::memory_order_relaxed);
        if (registry == nullptr)
        {
            registry = ZOLVA_NEW(Registry, kMemDefault)();
            registry->queues[0] = CreateAtomicQueue(kMemThread);
            registry->queues[1] = CreateAtomicQueue(kMemThread);
            // Stored with release order after both queues exist, so a thread that sees the pointer
            // also sees the queues.
            gRegistry.store(registry, std::memory_order_release);
        }
        return *registry;
    }
}

void RegisterEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame)
{
    Registry& registry = GetRegistry();
    AtomicNode* node = AllocateAtomicNode();
    node->SetData(0, callback);
    node->SetData(1, nullptr);
    node->SetData(2, nullptr);
    const int index = registry.current.load(std::memory_order_acquire) ^ (nextFrame ? 1 : 0);
    registry.queues[index]->Enqueue(node);
}

namespace
{
    // The step of the player loop calls this (a name of its own: the loop's step functions use
    // the public one's name for themselves).
    void RunEndOfFrameCallbacksStep()
    {
        TriggerEndOfFrameCallbacks();
    }
}

PlayerLoopHook GetEndOfFrameCallbacksStep()
{
    return &RunEndOfFrameCallbacksStep;
}

void TriggerEndOfFrameCallbacks()
{
    Registry& registry = GetRegistry();
    const int index = registry.current.load(std::memory_order_acquire);
    while (AtomicNode* node = registry.queues[index]->Dequeue())
    {
        EndOfFrameCallback* callback = static_cast<EndOfFrameCallback*>(node->GetData(0));
        FreeAtomicNode(node);
        // The callback may delete itself, as DelayedDeletor does, so nothing touches it after
        // Invoke.
        if (callback != nullptr)
            callback->Invoke();
    }
    registry.current.store(index ^ 1, std::memory_order_release);
}

void CleanupEndOfFrameCallbacks()
{
    Registry* registry = gRegistry.load(std::memory_order_acquire);
    if (registry == nullptr)
        return;
    // The first call empties the current queue and swaps; the second empties the other.
    TriggerEndOfFrameCallbacks();
    TriggerEndOfFrameCallbacks();
    DestroyAtomicQueue(registry->queues[0], kMemThread);
    DestroyAtomicQueue(registry->queues[1], kMemThread);
    ZOLVA_DELETE(registry, kMemDefault);
    gRegistry.store(nullptr, std::memory_order_release);
}
