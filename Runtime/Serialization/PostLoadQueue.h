#pragma once

// PostLoadQueue: objects that have just been read from a file, cloned or activated get their
// post-load callback (Object::AwakeFromLoad) in a fixed order of 18 queues chosen by class:
// managers first, game objects before their transforms, assets before the components that use
// them, scripts last. A queue is a short-lived local value used by the thread that built it.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"

struct PostLoadItem
{
    Object* object;
    InstanceID instanceID;
    const RTTI* type;
};

class PostLoadQueue
{
public:
    enum { kQueueCount = 18, kScriptQueue = 17, kGameObjectQueue = 1 };

    explicit PostLoadQueue(MemLabelId label);
    ~PostLoadQueue();
    PostLoadQueue(const PostLoadQueue&) = delete;
    PostLoadQueue& operator=(const PostLoadQueue&) = delete;

    // Room for count items in each of queues 1 to 17 (queue 0 grows as needed).
    void Reserve(size_t count);
    // Appends the object to the queue of its class.
    void Add(Object* object);
    // Under the object registry lock: every object, queue by queue, gets its runtime type index
    // rewritten and is entered into the id map and its class's object set. An object whose id
    // another object holds is refused (logged), leaves the queue and is freed; the count of those.
    size_t RegisterAllInIDMap();
    // Sorts one queue by ascending instance id and calls each item's post-load callback. Queue 1
    // runs with the object creation mode set to 4.
    void AwakeQueueSortedByID(int queue, AwakeFromLoadMode mode);
    // Every queue in order with mode 3 (objects read from files).
    void AwakeAllSortedByID();
    // Every queue in insertion order with the mode; the script queue is first sorted by
    // execution order (equal orders: larger instance id first).
    void AwakeAll(AwakeFromLoadMode mode);
    // One callback outside any queue, with the same scripting-context handling.
    static void AwakeSingleObject(Object* object, AwakeFromLoadMode mode);

    // The queue of a class (the first matching rule wins).
    static int GetPostLoadQueueIndex(const RTTI& type);

    const dynamic_array<PostLoadItem>& GetQueue(int queue) const { return m_Queues[queue]; }
    size_t GetItemCount() const;

private:
    dynamic_array<PostLoadItem> m_Queues[kQueueCount];
};

// ---- what the scripting layer provides (defaults: order 0, no context) ----

// The execution order of a script behaviour (its script's "m_ExecutionOrder"), 0 without a script
// cache. Installed by the scripting layer.
typedef int (*BehaviourExecutionOrderFunction)(Object& behaviour);
void SetBehaviourExecutionOrderFunction(BehaviourExecutionOrderFunction function);
// The calling thread's scripting context slot: read and write. Installed by the scripting layer.
typedef void* (*ScriptingContextGetFunction)();
typedef void (*ScriptingContextSetFunction)(void* value);
void SetScriptingThreadContextFunctions(ScriptingContextGetFunction get, ScriptingContextSetFunction set);
