#include "Runtime/Serialization/PostLoadQueue.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/BatchDelete.h"

#include <algorithm>
#include <atomic>

namespace
{
    std::atomic<BehaviourExecutionOrderFunction> g_ExecutionOrder{ nullptr };
    std::atomic<ScriptingContextGetFunction> g_GetContext{ nullptr };
    std::atomic<ScriptingContextSetFunction> g_SetContext{ nullptr };

    // Clears the calling thread's scripting context for the duration of a run of callbacks and
    // puts the saved value back afterwards, also when a callback leaves by an exception.
    class ScriptingContextScope
    {
    public:
        ScriptingContextScope() : m_Saved(nullptr), m_Set(nullptr)
        {
            ScriptingContextGetFunction get = g_GetContext.load(std::memory_order_acquire);
            ScriptingContextSetFunction set = g_SetContext.load(std::memory_order_acquire);
            if (get == nullptr || set == nullptr)
                return;
            m_Saved = get();
            if (m_Saved != nullptr)
            {
                m_Set = set;
                set(nullptr);
            }
        }
        ~ScriptingContextScope()
        {
            if (m_Set != nullptr)
                m_Set(m_Saved);
        }
        ScriptingContextScope(const ScriptingContextScope&) = delete;
        ScriptingContextScope& operator=(const ScriptingContextScope&) = delete;

    private:
        void* m_Saved;
        ScriptingContextSetFunction m_Set;
    };

    // Objects read from files may be inconsistent (a component that failed to load, a missing
    // Transform): they are repaired before their callback sees them.
    void CheckAndAwake(Object& object, AwakeFromLoadMode mode)
    {
        if (mode == kAwakeFromLoadFromFile)
            object.CheckConsistency();
        object.AwakeFromLoad(mode);
    }

    // The object is looked up again: an earlier callback may have destroyed it.
    void CallAwake(const PostLoadItem& item, AwakeFromLoadMode mode)
    {
        Object* object = PPtrDereference(item.instanceID);
        if (object != nullptr)
            CheckAndAwake(*object, mode);
    }

    int ExecutionOrderOf(const PostLoadItem& item)
    {
        Object* object = PPtrDereference(item.instanceID);
        if (object == nullptr || !object->Is<MonoBehaviour>())
            return 0;
        BehaviourExecutionOrderFunction function = g_ExecutionOrder.load(std::memory_order_acquire);
        return function != nullptr ? function(*object) : 0;
    }

    // Unsigned range test of the class records: type is base or derives from it.
    bool Derives(const RTTI& type, const RTTI* base) { return base != nullptr && type.IsDerivedFrom(*base); }
}

void SetBehaviourExecutionOrderFunction(BehaviourExecutionOrderFunction function)
{
    g_ExecutionOrder.store(function, std::memory_order_release);
}

void SetScriptingThreadContextFunctions(ScriptingContextGetFunction get, ScriptingContextSetFunction set)
{
    g_GetContext.store(get, std::memory_order_release);
    g_SetContext.store(set, std::memory_order_release);
}

PostLoadQueue::PostLoadQueue(MemLabelId label)
{
    for (dynamic_array<PostLoadItem>& queue : m_Queues)
        queue.set_memory_label(label);
}

PostLoadQueue::~PostLoadQueue()
{
}

int PostLoadQueue::GetPostLoadQueueIndex(const RTTI& type)
{
    if (Derives(type, TypeOf<Transform>()))
        return 2;
    if (&type == TypeOf<MonoBehaviour>())
        return 17;
    if (&type == TypeOf<GameObject>())
        return 1;
    if (&type == TypeOf<Animator>())
        return 15;
    if (Derives(type, TypeOf<Collider2D>()))
        return 13;
    if (&type == TypeOf<UI::Canvas>())
        return 8;
    if (Derives(type, TypeOf<Zolva::Component>()))
        return 14;
    if (Derives(type, TypeOf<GameManager>()))
        return 0;
    if (&type == TypeOf<Material>())
        return 5;
    if (&type == TypeOf<Shader>())
        return 4;
    if (Derives(type, TypeOf<Texture>()))
        return 3;
    return 7;
}

void PostLoadQueue::Reserve(size_t count)
{
    for (int q = 1; q < kQueueCount; ++q)
        m_Queues[q].reserve(count);
}

void PostLoadQueue::Add(Object* object)
{
    PostLoadItem item;
    item.object = object;
    item.instanceID = object->GetInstanceID();
    // The class from the object itself, not from its label word: the loading thread may be reading
    // the object in meanwhile, which writes that word's flag bits.
    item.type = object->GetType();
    m_Queues[GetPostLoadQueueIndex(*item.type)].push_back(item);
}

size_t PostLoadQueue::GetItemCount() const
{
    size_t count = 0;
    for (const dynamic_array<PostLoadItem>& queue : m_Queues)
        count += queue.size();
    return count;
}

size_t PostLoadQueue::RegisterAllInIDMap()
{
    dynamic_array<Object*> refused(kMemTempAlloc);
    {
        ObjectRegistryAutoLock lock;
        for (dynamic_array<PostLoadItem>& queue : m_Queues)
        {
            size_t kept = 0;
            for (size_t i = 0; i < queue.size(); ++i)
            {
                if (Object::RegisterInstanceIDNoLock(queue[i].object))
                    queue[kept++] = queue[i];
                else
                    refused.push_back(queue[i].object);
            }
            queue.resize_uninitialized(kept);
        }
    }
    // Never findable and never awoken: only their memory goes, once none of them is registered,
    // so that no destructor meets a neighbour already freed.
    for (Object* object : refused)
        DeleteObjectMemoryOnly(object);
    return refused.size();
}

void PostLoadQueue::AwakeQueueSortedByID(int queue, AwakeFromLoadMode mode)
{
    DeleteBatchHold hold;
    dynamic_array<PostLoadItem>& items = m_Queues[queue];
    if (items.empty())
        return;
    std::sort(items.begin(), items.end(), [](const PostLoadItem& a, const PostLoadItem& b) { return a.instanceID < b.instanceID; });

    ScriptingContextScope context;
    int previousMode = 0;
    if (queue == kGameObjectQueue)
        previousMode = SetObjectCreationMode(kObjectCreationModeAwakeRestricted);
    struct RestoreMode
    {
        bool active;
        int mode;
        ~RestoreMode()
        {
            if (active)
                SetObjectCreationMode(mode);
        }
    } restore{ queue == kGameObjectQueue, previousMode };

    // Items may be appended by callbacks only to other queues; index access stays valid.
    for (size_t i = 0; i < items.size(); ++i)
        CallAwake(items[i], mode);
}

void PostLoadQueue::AwakeAllSortedByID()
{
    for (int q = 0; q < kQueueCount; ++q)
        AwakeQueueSortedByID(q, kAwakeFromLoadFromFile);
}

void PostLoadQueue::AwakeAll(AwakeFromLoadMode mode)
{
    // An Awake may destroy objects the queue still holds.
    DeleteBatchHold hold;
    for (int q = 0; q < kQueueCount; ++q)
    {
        dynamic_array<PostLoadItem>& items = m_Queues[q];
        if (items.empty())
            continue;
        if (q == kScriptQueue)
        {
            // Orders are looked up once per item, then the items are sorted by them.
            dynamic_array<std::pair<int, size_t> > keys(kMemTempAlloc);
            keys.reserve(items.size());
            for (size_t i = 0; i < items.size(); ++i)
                keys.push_back(std::make_pair(ExecutionOrderOf(items[i]), i));
            std::sort(keys.begin(), keys.end(), [&items](const std::pair<int, size_t>& a, const std::pair<int, size_t>& b) {
                if (a.first != b.first)
                    return a.first < b.first;
                return items[a.second].instanceID > items[b.second].instanceID;
            });
            dynamic_array<PostLoadItem> sorted(kMemTempAlloc);
            sorted.reserve(items.size());
            for (const std::pair<int, size_t>& key : keys)
                sorted.push_back(items[key.second]);
            for (size_t i = 0; i < sorted.size(); ++i)
                items[i] = sorted[i];
        }
        ScriptingContextScope context;
        for (size_t i = 0; i < items.size(); ++i)
            CallAwake(items[i], mode);
    }
}

void PostLoadQueue::AwakeSingleObject(Object* object, AwakeFromLoadMode mode)
{
    if (object == nullptr)
        return;
    ScriptingContextScope context;
    CheckAndAwake(*object, mode);
}
