/*
 * Implements the marker registry with its callback lists, and a separate thread registry, each
 * published through an atomic global pointer. A marker enters through RegisterMarker, which looks
 * up its name, settles its id, appends it to a chunked list and then tells the marker-created
 * callbacks. Adding a category, marker-created or thread callback replays what already exists,
 * while frame and marker-event callbacks get no replay. Each kind of callback has its own lock,
 * and where the marker-created lock and the marker lock are both needed, the marker-created lock
 * is taken first.
 */
#include "Runtime/Profiler/ProfilerManager.h"

#include "Runtime/Profiler/ProfilerCategories.h"

#include <atomic>

namespace
{
    // The release store in the setter pairs with the acquire load in the getter, so a thread that
    // sees the pointer also sees the constructed object behind it. Setting a new pointer does not
    // delete the previous one, so ownership stays with whoever installed it.
    std::atomic<ProfilerManager*> gProfilerManager { nullptr };
    std::atomic<ProfilerThreadRegistry*> gProfilerThreadRegistry { nullptr };

    // Markers are aligned to more than one byte, which leaves bit 0 of their address free for this
    // flag. It must be masked off before a stored value is used as a pointer.
    const uintptr_t kStaticMarkerBit = 1;
}

ProfilerManager* GetProfilerManagerPtr()
{
    return gProfilerManager.load(std::memory_order_acquire);
}

void SetProfilerManagerPtr(ProfilerManager* manager)
{
    gProfilerManager.store(manager, std::memory_order_release);
}

ProfilerThreadRegistry* GetProfilerThreadRegistryPtr()
{
    return gProfilerThreadRegistry.load(std::memory_order_acquire);
}

void SetProfilerThreadRegistryPtr(ProfilerThreadRegistry* registry)
{
    gProfilerThreadRegistry.store(registry, std::memory_order_release);
}

// ---- ProfilerManager ----

ProfilerManager::ProfilerManager(MemLabelId label)
    : m_Label(label), m_LastMarkerID(0), m_MarkerNames(label), m_MarkerChunks(label), m_MarkerCount(0),
      m_MarkerCreatedCallbacks(label), m_CategoryCallbacks(label), m_FrameCallbacks(label)
{
}

// Frees only the chunks of stored pointers. The markers themselves are not owned here and are left
// alone.
ProfilerManager::~ProfilerManager()
{
    for (size_t i = 0; i < m_MarkerChunks.size(); ++i)
        FreeWithLabel(m_MarkerChunks[i], m_Label);
}

// The caller must hold m_MarkerLock for writing.
void ProfilerManager::AppendMarker(ProfilerMarker* marker, bool isStatic)
{
    // With 1024 slots per chunk, marker number 1024 (counting from zero) maps to chunk 1, slot 0.
    // Only one chunk exists then, so a second is allocated; number 1500 later lands in chunk 1,
    // slot 476.
    const size_t chunk = m_MarkerCount / kMarkerChunkSize;
    if (chunk == m_MarkerChunks.size())
        m_MarkerChunks.push_back((uintptr_t*)ZOLVA_MALLOC(m_Label, kMarkerChunkSize * sizeof(uintptr_t)));
    m_MarkerChunks[chunk][m_MarkerCount % kMarkerChunkSize] = (uintptr_t)marker | (isStatic ? kStaticMarkerBit : 0);
    ++m_MarkerCount;
}

ProfilerMarker* ProfilerManager::RegisterMarker(ProfilerMarker* marker, bool isStatic, bool reuseExisting)
{
    core::string name(marker->m_Name != nullptr ? marker->m_Name : "", m_Label);

    // Held from before the marker is listed until its callbacks have run. AddMarkerCreatedCallback
    // takes the same lock for writing, so a new callback either is listed in time for this marker
    // or finds it during the replay, and no marker slips between the two.
    ReadWriteLock::AutoReadLock callbackLock(m_MarkerCreatedLock);
    {
        m_MarkerLock.WriteLock();
        std::pair<StringHashMap<ProfilerMarker*>::iterator, bool> entry = m_MarkerNames.insert(name, marker);
        ProfilerMarker* existing = entry.first->value;
        // The map keeps the first marker of a name, so reuse compares categories with that one
        // alone. If "A" exists in Render, registering "A" in Scripts gives a new id and list slot,
        // while FindMarker still returns the Render marker.
        if (reuseExisting && !entry.second && existing->m_Category == marker->m_Category)
        {
            marker->m_ID = existing->m_ID;
            m_MarkerLock.WriteUnlock();
            return existing;
        }
        // Incremented before use, so the first id handed out is 1.
        marker->m_ID = ++m_LastMarkerID;
        AppendMarker(marker, isStatic);
        // Released before the callbacks run, so that they can look up markers, which takes this
        // lock again.
        m_MarkerLock.WriteUnlock();
    }

    for (size_t i = 0; i < m_MarkerCreatedCallbacks.size(); ++i)
        m_MarkerCreatedCallbacks[i].function(marker, m_MarkerCreatedCallbacks[i].userData);
    return marker;
}

ProfilerMarker* ProfilerManager::FindMarker(const char* name)
{
    ReadWriteLock::AutoReadLock lock(m_MarkerLock);
    return m_MarkerNames.find_value(core::string(name, m_Label), nullptr);
}

size_t ProfilerManager::GetMarkerCount()
{
    ReadWriteLock::AutoReadLock lock(m_MarkerLock);
    return m_MarkerCount;
}

ProfilerMarker* ProfilerManager::GetMarker(size_t index, bool* isStatic)
{
    ReadWriteLock::AutoReadLock lock(m_MarkerLock);
    // On this path isStatic is left unwritten, so a caller must test the result before reading the
    // flag.
    if (index >= m_MarkerCount)
        return nullptr;
    const uintptr_t stored = m_MarkerChunks[index / kMarkerChunkSize][index % kMarkerChunkSize];
    if (isStatic != nullptr)
        *isStatic = (stored & kStaticMarkerBit) != 0;
    return (ProfilerMarker*)(stored & ~kStaticMarkerBit);
}

// Removes the first entry where both function and userData match, so a pair added twice has to be
// removed twice. An unknown pair changes nothing. The caller must hold the lock that guards the
// list.
template<typename TFunction>
void ProfilerManager::RemoveCallback(dynamic_array<CallbackEntry<TFunction> >& list, TFunction function, void* userData)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].function == function && list[i].userData == userData)
        {
            list.erase(list.begin() + i);
            return;
        }
    }
}

void ProfilerManager::AddCategoryCallback(ProfilerCategoryCallback callback, void* userData)
{
    ReadWriteLock::AutoWriteLock lock(m_CategoryLock);
    CallbackEntry<ProfilerCategoryCallback> entry = { callback, userData };
    m_CategoryCallbacks.push_back(entry);
    // Earlier callbacks receive the categories again on each addition: adding a third callback
    // makes 27 × 3 = 81 calls. Callbacks therefore have to tolerate repeats, and they run under
    // the write lock, so they must not add or remove category callbacks.
    for (uint16_t category = 0; category < kProfilerCategoryCount; ++category)
    {
        for (size_t i = 0; i < m_CategoryCallbacks.size(); ++i)
            m_CategoryCallbacks[i].function(category, m_CategoryCallbacks[i].userData);
    }
}

void ProfilerManager::RemoveCategoryCallback(ProfilerCategoryCallback callback, void* userData)
{
    ReadWriteLock::AutoWriteLock lock(m_CategoryLock);
    RemoveCallback(m_CategoryCallbacks, callback, userData);
}

void ProfilerManager::AddMarkerCreatedCallback(ProfilerMarkerCreatedCallback callback, void* userData)
{
    ReadWriteLock::AutoWriteLock lock(m_MarkerCreatedLock);
    CallbackEntry<ProfilerMarkerCreatedCallback> entry = { callback, userData };
    m_MarkerCreatedCallbacks.push_back(entry);
    // Both locks stay held during the replay, so a callback must not register a marker or change
    // the marker-created list from here.
    ReadWriteLock::AutoReadLock markers(m_MarkerLock);
    for (size_t m = 0; m < m_MarkerCount; ++m)
    {
        const ProfilerMarker* marker = (const ProfilerMarker*)(m_MarkerChunks[m / kMarkerChunkSize][m % kMarkerChunkSize] & ~kStaticMarkerBit);
        for (size_t i = 0; i < m_MarkerCreatedCallbacks.size(); ++i)
            m_MarkerCreatedCallbacks[i].function(marker, m_MarkerCreatedCallbacks[i].userData);
    }
}

void ProfilerManager::RemoveMarkerCreatedCallback(ProfilerMarkerCreatedCallback callback, void* userData)
{
    ReadWriteLock::AutoWriteLock lock(m_MarkerCreatedLock);
    RemoveCallback(m_MarkerCreatedCallbacks, callback, userData);
}

// The record is linked in place, not copied, so it must stay alive until it is removed. New
// records go to the head, which means the latest one added is called first.
void ProfilerManager::AddMarkerEventCallback(ProfilerMarkerEventCallback* record, ProfilerMarkerEventCallback** chainHead)
{
    m_MarkerEventLock.WriteLock();
    record->next = *chainHead;
    *chainHead = record;
    m_MarkerEventLock.WriteUnlock();
}

void ProfilerManager::RemoveMarkerEventCallback(ProfilerMarkerEventCallback* record, ProfilerMarkerEventCallback** chainHead)
{
    m_MarkerEventLock.WriteLock();
    // Walks the addresses of the links instead of the records, so the head needs no special case.
    // Removing B from A, B, C stops at A's next field and points it to C. A record not in the
    // chain leaves it unchanged.
    for (ProfilerMarkerEventCallback** link = chainHead; *link != nullptr; link = &(*link)->next)
    {
        if (*link == record)
        {
            *link = record->next;
            record->next = nullptr;
            break;
        }
    }
    m_MarkerEventLock.WriteUnlock();
}

void ProfilerManager::InvokeMarkerEventCallbacks(const ProfilerMarker* marker, uint16_t eventType, uint16_t eventDataCount, const void* eventData)
{
    // The read side is held across the calls, so once RemoveMarkerEventCallback returns, no
    // invocation is still using the removed record. A callback must not link or unlink records
    // itself, because the write side would wait for this very reader.
    m_MarkerEventLock.ReadLock();
    for (const ProfilerMarkerEventCallback* record = marker->m_EventCallbacks; record != nullptr; record = record->next)
        record->callback(marker, eventType, eventDataCount, eventData, record->userData);
    m_MarkerEventLock.ReadUnlock();
}

void ProfilerManager::AddFrameCallback(ProfilerFrameCallback callback, void* userData)
{
    Mutex::AutoLock lock(m_FrameCallbacksMutex);
    CallbackEntry<ProfilerFrameCallback> entry = { callback, userData };
    m_FrameCallbacks.push_back(entry);
}

void ProfilerManager::RemoveFrameCallback(ProfilerFrameCallback callback, void* userData)
{
    Mutex::AutoLock lock(m_FrameCallbacksMutex);
    RemoveCallback(m_FrameCallbacks, callback, userData);
}

void ProfilerManager::InvokeFrameCallbacks()
{
    // Callbacks run with the mutex held, so a removal from another thread waits until the current
    // round has finished.
    Mutex::AutoLock lock(m_FrameCallbacksMutex);
    for (size_t i = 0; i < m_FrameCallbacks.size(); ++i)
        m_FrameCallbacks[i].function(m_FrameCallbacks[i].userData);
}

// ---- ProfilerThreadRegistry ----

ProfilerThreadRegistry::ProfilerThreadRegistry(MemLabelId label)
    : m_Label(label), m_Threads(label), m_Callbacks(label)
{
}

ProfilerThreadRegistry::~ProfilerThreadRegistry()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
        ZOLVA_DELETE(m_Threads[i], m_Label);
}

void ProfilerThreadRegistry::AddThread(uint64_t id, const char* name, const char* groupName)
{
    // The record is filled before the lock is taken, which keeps string copying out of the locked
    // section. Null names are stored as empty strings.
    ThreadRecord* record = ZOLVA_NEW(ThreadRecord, m_Label)();
    record->id = id;
    record->name = core::string(name != nullptr ? name : "", m_Label);
    record->groupName = core::string(groupName != nullptr ? groupName : "", m_Label);
    ReadWriteLock::AutoWriteLock lock(m_ThreadsLock);
    m_Threads.push_back(record);
}

size_t ProfilerThreadRegistry::GetThreadCount()
{
    ReadWriteLock::AutoReadLock lock(m_ThreadsLock);
    return m_Threads.size();
}

void ProfilerThreadRegistry::AddThreadCallback(ProfilerThreadCallback callback, void* userData)
{
    {
        // This mutex is released before the thread list is locked, so the two locks are never held
        // together. Unlike the manager's replays, only the new callback is called here.
        Mutex::AutoLock lock(m_CallbacksMutex);
        CallbackEntry entry = { callback, userData };
        m_Callbacks.push_back(entry);
    }
    ReadWriteLock::AutoReadLock lock(m_ThreadsLock);
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        const ThreadRecord& record = *m_Threads[i];
        // The name pointers refer to the record's own strings. Records are allocated singly and
        // freed only by the destructor, so growth of m_Threads does not move them.
        ProfilerThreadInfo info = { record.id, record.name.c_str(), record.groupName.c_str() };
        callback(info, userData);
    }
}

void ProfilerThreadRegistry::RemoveThreadCallback(ProfilerThreadCallback callback, void* userData)
{
    Mutex::AutoLock lock(m_CallbacksMutex);
    for (size_t i = 0; i < m_Callbacks.size(); ++i)
    {
        if (m_Callbacks[i].function == callback && m_Callbacks[i].userData == userData)
        {
            m_Callbacks.erase(m_Callbacks.begin() + i);
            return;
        }
    }
}

size_t ProfilerThreadRegistry::GetThreadCallbackCount()
{
    Mutex::AutoLock lock(m_CallbacksMutex);
    return m_Callbacks.size();
}
