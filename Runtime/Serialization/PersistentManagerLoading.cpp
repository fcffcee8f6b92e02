// The loading half of the persistent manager: the pending table, produce / read / integrate,
// on-demand loading with its recursion guard, list and whole-file loading, reloading.

#include "Runtime/Serialization/PersistentManager.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/PostLoadQueue.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace
{
    // Turns stored objects into live ones in three stages. An object is first produced without its
    // data as an entry of m_Pending, then filled from its file, then integrated: registered under
    // its instance id and awoken through PostLoadQueue. The loading mutex covers file reads and
    // m_ActiveReadFile, the integration mutex covers m_Pending. Methods with lockFlags are told
    // which of the two the caller already holds and pass the resulting set on to the methods they
    // call. Reading one object can add unread entries for others, so list and whole-file loads end
    // by draining those with ReadUnreadPendingObjects.
    std::atomic<AttachScriptToBehaviourFunction*> g_AttachScript{ nullptr };

    bool KeyLess(const PersistentObjectKey& a, const PersistentObjectKey& b) { return a < b; }
}

// ProduceObject compares the address of this key, not its text, so a class attribute matches only
// if it refers to this very object.
const ClassAttributeKey kScriptHolderAttribute = { "ScriptHolder" };

void SetAttachScriptToBehaviourFunction(AttachScriptToBehaviourFunction* function)
{
    // The release store pairs with the acquire load in ProduceObject, which may run on a loading
    // thread. While the pointer is null, behaviours are produced without the attach call.
    g_AttachScript.store(function, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Produce

Object* PersistentManager::ProduceObject(SerializedFile& file, int fileIndex, int64_t pathID, InstanceID id, int lockFlags)
{
    const RTTI* type = nullptr;
    LocalObjectIdentifier script;
    MemLabelId label;
    if (!file.GetObjectInfo(pathID, type, script, label))
        return nullptr;

    Object* object = Object::CreateObjectOfType(TypeOf<Object>(), type, id, label, kCreateObjectFromNonMainThread);
    if (object == nullptr)
    {
        if (type != nullptr)
            ErrorStringFormat("Could not produce class with ID %d.\nThis could be caused by a class being stripped from the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.",
                              type->classID);
        else
            ErrorString("Could not produce class with NULL type.");
        return nullptr;
    }
    // Path id 0 is the null reference: the stored object names no script and is complete as
    // produced.
    if (script.pathID == 0)
        return object;

    const bool isBehaviour = object->Is<MonoBehaviour>();
    const ScriptHolderAttribute* holder = nullptr;
    if (!isBehaviour)
    {
        const RTTI* objectType = object->GetType();
        for (uint64_t i = 0; i < objectType->attributeCount; ++i)
        {
            if (objectType->attributes[i].key == &kScriptHolderAttribute)
                holder = (const ScriptHolderAttribute*)objectType->attributes[i].value;
        }
        // A class that is neither a MonoBehaviour nor marked as a script holder has nowhere to put
        // the script, so the reference is dropped without an error.
        if (holder == nullptr || holder->setScript == nullptr)
            return object;
    }

    InstanceID scriptID = kInstanceIDNone;
    LocalObjectIdentifierToInstanceID(fileIndex, script, scriptID, lockFlags);
    Object* scriptObject = nullptr;
    if (scriptID != kInstanceIDNone)
    {
        // A script loaded in the same batch is not in the id registry until it is integrated, so
        // the pending table is asked before the registry. In both places the object must really be
        // a MonoScript; an id that leads to another class leaves scriptObject null.
        IntHashMap<PendingObject>::iterator pending = m_Pending.find(scriptID);
        if (pending != m_Pending.end() && pending->value.object != nullptr && pending->value.object->Is<MonoScript>())
        {
            scriptObject = pending->value.object;
        }
        else
        {
            ObjectRegistryAutoLock registryLock;
            Object* live = Object::IDToPointer(scriptID);
            if (live != nullptr && live->Is<MonoScript>())
                scriptObject = live;
        }
    }

    if (isBehaviour)
    {
        AttachScriptToBehaviourFunction* attach = g_AttachScript.load(std::memory_order_acquire);
        // A behaviour is given the script's id even when the script object is not available, with
        // a null pointer beside it. The script holders below get the id only if the script was
        // found.
        if (attach != nullptr)
            attach(*object, scriptID, scriptObject);
    }
    else
    {
        holder->setScript(*object, scriptObject != nullptr ? scriptID : kInstanceIDNone);
    }
    return object;
}

// ---------------------------------------------------------------------------------------------
// Pending table

PendingObject* PersistentManager::GetOrCreatePendingEntry(SerializedFile* file, int fileIndex, int64_t pathID, InstanceID id,
                                                          bool readRequested, int lockFlags)
{
    ScopedLocks locks(*this, lockFlags, kPersistentIntegrationMutexHeld);
    IntHashMap<PendingObject>::iterator found = m_Pending.find(id);
    if (found != m_Pending.end())
    {
        // The flag is only ever raised here: a later call that merely wants the object to exist
        // must not make an entry whose read was requested look unread again.
        if (readRequested)
            found->value.readRequested = 1;
        return &found->value;
    }
    if (file == nullptr)
        return nullptr;
    // Produced before the insertion, so a failure leaves no entry without an object in the table.
    Object* object = ProduceObject(*file, fileIndex, pathID, id, locks.Flags());
    if (object == nullptr)
        return nullptr;
    PendingObject entry = { id, object, (uint8_t)(readRequested ? 1 : 0), 0 };
    return &m_Pending.insert(id, entry).first->value;
}

// Runs the after-read hook and only then sets readComplete. Threads that look for completed
// entries therefore cannot take the object while its hook is still running.
void PersistentManager::MarkPendingObjectRead(InstanceID id, int lockFlags)
{
    ScopedLocks locks(*this, lockFlags, kPersistentIntegrationMutexHeld);
    IntHashMap<PendingObject>::iterator found = m_Pending.find(id);
    if (found == m_Pending.end())
        return;
    Object* object = found->value.object;
    object->PostRead();
    // The after-read hook may have loaded and integrated other objects: look the entry up again.
    found = m_Pending.find(id);
    if (found != m_Pending.end())
        found->value.readComplete = 1;
}

Object* PersistentManager::FindPendingObject(InstanceID id, int lockFlags)
{
    ScopedLocks locks(*this, lockFlags, kPersistentIntegrationMutexHeld);
    IntHashMap<PendingObject>::iterator found = m_Pending.find(id);
    return found != m_Pending.end() ? found->value.object : nullptr;
}

Object* PersistentManager::FindCompletedPendingObject(InstanceID id)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    IntHashMap<PendingObject>::iterator found = m_Pending.find(id);
    return found != m_Pending.end() && found->value.readComplete ? found->value.object : nullptr;
}

size_t PersistentManager::GetPendingObjectCount()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return m_Pending.size();
}

// Replaces the ids of objects that are pending or registered by kInstanceIDNone, in place.
// Positions do not shift, which LoadWholeFile relies on to keep instanceIDs[i] paired with
// pathIDs[i]. An entry that is pending but unread is filtered too; the callers' closing
// ReadUnreadPendingObjects reads it.
void PersistentManager::FilterAlreadyLoaded(InstanceID* ids, int count, int lockFlags)
{
    ScopedLocks locks(*this, lockFlags, kPersistentIntegrationMutexHeld);
    for (int i = 0; i < count; ++i)
    {
        if (ids[i] == kInstanceIDNone)
            continue;
        if (m_Pending.contains(ids[i]))
        {
            ids[i] = kInstanceIDNone;
            continue;
        }
        ObjectRegistryAutoLock registryLock;
        if (Object::IDToPointer(ids[i]) != nullptr)
            ids[i] = kInstanceIDNone;
    }
}

// Moves one fully read object from the table to the id registry; the awake call is left to the
// caller. Takes no lock itself: the caller must hold the integration mutex. Null means no entry,
// an unfinished read or a refused registration.
Object* PersistentManager::TakeCompletedPendingObject(InstanceID id)
{
    IntHashMap<PendingObject>::iterator found = m_Pending.find(id);
    if (found == m_Pending.end() || !found->value.readComplete)
        return nullptr;
    Object* object = found->value.object;
    m_Pending.erase(id);
    if (m_Pending.empty())
        m_Pending.clear_dealloc();
    bool registered;
    {
        ObjectRegistryAutoLock registryLock;
        registered = Object::RegisterInstanceIDNoLock(object);
    }
    if (!registered)
    {
        // Its id is another object's (logged); nothing else can reach it.
        DeleteObjectMemoryOnly(object);
        return nullptr;
    }
    return object;
}

// ---------------------------------------------------------------------------------------------
// Read

Object* PersistentManager::LoadObjectFromFile(InstanceID id, const PersistentObjectKey& key, SerializedFile* file, bool persistent,
                                              int lockFlags)
{
    int flags = lockFlags | kPersistentLoadingMutexHeld;
    if (file == nullptr)
        file = GetFileHoldingObject(key.serializedFileIndex, key.pathID, flags);
    if (file == nullptr)
        return nullptr;
    PendingObject* entry = GetOrCreatePendingEntry(file, key.serializedFileIndex, key.pathID, id, true, flags);
    if (entry == nullptr)
        return nullptr;
    // The entry may move while the object is read (reading can produce more entries).
    Object* object = entry->object;
    // Marks a read in progress, which makes LoadObjectOnDemand refuse to start another one. It is
    // cleared before MarkPendingObjectRead, because the after-read hook may load objects.
    m_ActiveReadFile = key.serializedFileIndex;
    file->ReadObject(key.pathID, 1, persistent, *object);
    m_ActiveReadFile = -1;
    MarkPendingObjectRead(id, flags);
    return object;
}

// Returns an object that exists but may still be empty. It tries the registry, then the pending
// table, and last produces an entry with readRequested at 0, which ReadUnreadPendingObjects fills
// later. Both mutexes are held throughout, so no other thread can add the same entry between
// lookup and creation.
Object* PersistentManager::GetOrProduceObject(InstanceID id, int lockFlags)
{
    ScopedLocks locks(*this, lockFlags, kPersistentLoadingMutexHeld | kPersistentIntegrationMutexHeld);
    {
        ObjectRegistryAutoLock registryLock;
        Object* live = Object::IDToPointer(id);
        if (live != nullptr)
            return live;
    }
    IntHashMap<PendingObject>::iterator found = m_Pending.find(id);
    if (found != m_Pending.end())
        return found->value.object;
    PersistentObjectKey key;
    if (!InstanceIDToPersistentObjectKey(id, key))
        return nullptr;
    SerializedFile* file = GetFileHoldingObject(key.serializedFileIndex, key.pathID, locks.Flags());
    if (file == nullptr)
        return nullptr;
    PendingObject* entry = GetOrCreatePendingEntry(file, key.serializedFileIndex, key.pathID, id, false, locks.Flags());
    return entry != nullptr ? entry->object : nullptr;
}

Object* PersistentManager::GetOrLoadObject(InstanceID id, int lockFlags)
{
    {
        ScopedLocks locks(*this, lockFlags, kPersistentIntegrationMutexHeld);
        IntHashMap<PendingObject>::iterator found = m_Pending.find(id);
        // An entry with a requested read is returned as it is, even if that read has not
        // completed, so the object is not read twice. One that was only produced goes on to be
        // read below.
        if (found != m_Pending.end() && found->value.readRequested)
            return found->value.object;
    }
    ScopedLocks locks(*this, lockFlags, kPersistentLoadingMutexHeld);
    PersistentObjectKey key;
    if (!InstanceIDToPersistentObjectKey(id, key))
        return nullptr;
    return LoadObjectFromFile(id, key, nullptr, true, locks.Flags());
}

Object* PersistentManager::LoadObjectOnDemand(InstanceID id)
{
    Object* object;
    {
        // An object that has been read and waits for integration needs no file access, so it is
        // served before the loading mutex is taken and even while a read is active.
        Mutex::AutoLock lock(m_IntegrationMutex);
        object = TakeCompletedPendingObject(id);
    }
    if (object != nullptr)
    {
        PostLoadQueue::AwakeSingleObject(object, kAwakeFromLoadFromFile);
        return object;
    }

    Mutex::AutoLock lock(m_LoadingMutex);
    // The reading thread holds the loading mutex, so other threads wait above. A value other than
    // -1 seen here means that this same thread came back in from within a read.
    if (m_ActiveReadFile != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)");
        return nullptr;
    }
    object = GetOrLoadObject(id, kPersistentLoadingMutexHeld);
    // Reading can leave referenced objects in the table, so everything pending is read and
    // integrated before the object is handed out.
    if (object != nullptr)
        LoadAndIntegratePendingObjects(kPersistentLoadingMutexHeld);
    return object;
}

// Reads entries that were produced but not read, in passes, until a pass finds none. If A is
// loaded and refers to B, which refers to C, the first pass can read B, which produces C, and the
// second reads C. The completion function is called at the end even if there was nothing to read.
void PersistentManager::ReadUnreadPendingObjects(int lockFlags)
{
    ScopedLocks loading(*this, lockFlags, kPersistentLoadingMutexHeld);
    const int flags = loading.Flags();
    // An object that cannot be read (its file no longer holds it) is tried once, so the loop ends.
    IntHashSet attempted(kMemTempAlloc);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    dynamic_array<LoadItem> items(kMemTempAlloc);
    ids.reserve(100);
    for (;;)
    {
        ids.clear();
        {
            // The ids are copied out under the lock and read after it, since reading inserts
            // entries and would disturb a walk over the table.
            ScopedLocks integration(*this, flags, kPersistentIntegrationMutexHeld);
            for (auto& bucket : m_Pending)
            {
                if (!bucket.value.readRequested && !attempted.contains(bucket.key))
                    ids.push_back(bucket.key);
            }
        }
        if (ids.empty())
            break;
        items.clear();
        for (InstanceID id : ids)
        {
            // Recorded before the key lookup, so an id without a stored object is also tried just
            // once.
            attempted.insert(id);
            LoadItem item;
            if (!InstanceIDToPersistentObjectKey(id, item.key))
                continue;
            item.id = id;
            items.push_back(item);
        }
        // Ordered by file, then by path id, so reads from one file follow each other: (2,5),
        // (0,9), (0,3) become (0,3), (0,9), (2,5).
        std::sort(items.begin(), items.end(), [](const LoadItem& a, const LoadItem& b) { return KeyLess(a.key, b.key); });
        for (const LoadItem& item : items)
            LoadObjectFromFile(item.id, item.key, nullptr, true, flags);
    }
    CallPendingReadsCompleteFunction();
}

// ---------------------------------------------------------------------------------------------
// Integrate

void PersistentManager::IntegrateAllPendingObjects()
{
    PostLoadQueue queue(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        queue.Reserve(m_Pending.size());
        for (auto& bucket : m_Pending)
            queue.Add(bucket.value.object);
        m_Pending.clear_dealloc();
    }
    // All objects are registered before the first is awoken, so an awake callback can find the
    // others of the batch by id.
    queue.RegisterAllInIDMap();
    queue.AwakeAllSortedByID();
}

void PersistentManager::LoadAndIntegratePendingObjects(int lockFlags)
{
    ScopedLocks integration(*this, lockFlags, kPersistentIntegrationMutexHeld);
    const int flags = integration.Flags();
    // Awake callbacks may bring new entries into the table, hence the loop. Each pass takes out
    // unreadable entries as well, so they cannot keep it running.
    while (!m_Pending.empty())
    {
        ReadUnreadPendingObjects(flags);
        IntegrateAllPendingObjects();
    }
}

bool PersistentManager::TryLockIntegration()
{
    return m_IntegrationMutex.TryLock();
}

// The second half of TryLockIntegration: call it only after that returned true, on the same
// thread. The mutex is released before the awake call, so callbacks do not run under it.
void PersistentManager::IntegrateObjectAndUnlock(InstanceID id)
{
    Object* object = TakeCompletedPendingObject(id);
    m_IntegrationMutex.Unlock();
    if (object != nullptr)
        PostLoadQueue::AwakeSingleObject(object, kAwakeFromLoadFromFile);
}

// Hands the listed entries over to the queue and drops them from the table, read or not.
// Registering and awaking them is then up to the caller. Ids without an entry are skipped, and so
// is a repeated id, because its first occurrence erased the entry.
void PersistentManager::TakePostLoadRecords(const InstanceID* ids, int count, PostLoadQueue& queue, int lockFlags)
{
    ScopedLocks locks(*this, lockFlags, kPersistentIntegrationMutexHeld);
    // A negative count would turn into a huge size_t, so it reserves nothing.
    queue.Reserve(count > 0 ? (size_t)count : 0);
    for (int i = 0; i < count; ++i)
    {
        IntHashMap<PendingObject>::iterator found = m_Pending.find(ids[i]);
        if (found == m_Pending.end())
            continue;
        if (found->value.object != nullptr)
            queue.Add(found->value.object);
        m_Pending.erase(ids[i]);
    }
    if (m_Pending.empty())
        m_Pending.clear_dealloc();
}

// Lists the pending ids in the order of the awake queues, for example game objects (queue 1)
// before transforms (queue 2). The table is left unchanged, and append is called after any lock
// taken here has been released.
void PersistentManager::CollectPendingInstanceIDs(AppendInstanceIDFunction* append, void* list, int lockFlags)
{
    PostLoadQueue queue(kMemTempAlloc);
    {
        ScopedLocks locks(*this, lockFlags, kPersistentIntegrationMutexHeld);
        for (auto& bucket : m_Pending)
            queue.Add(bucket.value.object);
    }
    for (int q = 0; q < PostLoadQueue::kQueueCount; ++q)
    {
        for (const PostLoadItem& item : queue.GetQueue(q))
            append(list, item.instanceID);
    }
}

// ---------------------------------------------------------------------------------------------
// Lists and whole files

void PersistentManager::LoadObjectList(const InstanceID* ids, int count, LoadProgress& progress, bool sortByFile)
{
    if (count <= 0)
        return;
    Mutex::AutoLock lock(m_LoadingMutex);
    const int flags = kPersistentLoadingMutexHeld;

    dynamic_array<InstanceID> filtered(kMemTempAlloc);
    filtered.assign(ids, ids + count);
    FilterAlreadyLoaded(filtered.data(), count, flags);

    dynamic_array<LoadItem> items(kMemTempAlloc);
    items.reserve((size_t)count);
    for (InstanceID id : filtered)
    {
        LoadItem item;
        item.id = id;
        // Unusable ids stay in the list as empty items, so that progress still advances once per
        // requested object. With file index -1 they sort ahead of real keys.
        if (id == kInstanceIDNone || !InstanceIDToPersistentObjectKey(id, item.key))
        {
            item.key = PersistentObjectKey(-1, 0);
            item.id = kInstanceIDNone;
        }
        items.push_back(item);
    }
    if (sortByFile)
        std::stable_sort(items.begin(), items.end(), [](const LoadItem& a, const LoadItem& b) { return KeyLess(a.key, b.key); });

    for (const LoadItem& item : items)
    {
        progress.Step();
        if (item.id == kInstanceIDNone)
            continue;
        Object* object = LoadObjectFromFile(item.id, item.key, nullptr, true, flags);
        if (object == nullptr)
            continue;
        for (const LoadProgress::Callback& callback : progress.callbacks)
            callback.function(object, callback.userData);
    }
    ReadUnreadPendingObjects(flags);
}

// Loads the given path ids of one file, or all of them if count is -1. Returns 1 if the file
// cannot be opened or the computed ids do not fit, otherwise 0, even if single objects failed. The
// results stay pending until integrated.
int PersistentManager::LoadWholeFile(const char* path, const int64_t* pathIDs, InstanceID* instanceIDs, int count, int options,
                                     LoadProgress& progress, int lockFlags)
{
    ScopedLocks loading(*this, lockFlags, kPersistentLoadingMutexHeld);
    const int flags = loading.Flags();

    // The first member refers to the live flag and the second copies its present value, so every
    // return below, the early ones included, puts the old value back.
    struct RestoreProduceFlag
    {
        bool& flag;
        bool saved;
        ~RestoreProduceFlag() { flag = saved; }
    } restore{ m_ProduceReferencedObjects, m_ProduceReferencedObjects };
    if (options & kLoadWholeFileProduceReferencedObjects)
        m_ProduceReferencedObjects = true;

    int fileIndex = RegisterPathName(path, true);
    SerializedFile* file = GetFileByIndex(fileIndex, flags);
    if (file == nullptr)
        return 1;

    dynamic_array<int64_t> ownPathIDs(kMemTempAlloc);
    dynamic_array<InstanceID> ownIDs(kMemTempAlloc);
    if (count == -1)
    {
        GetAllPathIDs(path, ownPathIDs);
        pathIDs = ownPathIDs.data();
        count = (int)ownPathIDs.size();
        progress.totalCount += (float)count;
        instanceIDs = nullptr;
    }
    if (count < 0)
        count = 0;
    if (instanceIDs == nullptr)
    {
        ownIDs.resize_initialized((size_t)count, kInstanceIDNone);
        instanceIDs = ownIDs.data();
    }

    const bool computed = (options & kLoadWholeFileComputedInstanceIDs) != 0;
    if (computed)
    {
        int64_t largest = 0;
        int64_t smallest = 0;
        for (int i = 0; i < count; ++i)
        {
            largest = std::max(largest, pathIDs[i]);
            smallest = std::min(smallest, pathIDs[i]);
        }
        // first + 2 x path id must stay a positive 32-bit id for every object of the list.
        int64_t first = (int64_t)m_KeyMap->highestInstanceID + 2;
        // Written as a division because 2 * largest could overflow 64 bits for a huge path id; the
        // first test keeps the difference from going negative. For first = 102 the largest path id
        // allowed is 1073741772.
        if (first > (int64_t)INT_MAX || smallest < 0 || largest > ((int64_t)INT_MAX - first) / 2)
        {
            ErrorStringFormat("The objects of '%s' cannot be given computed instance ids: path id %lld does not fit the instance id range.",
                              path, (long long)(smallest < 0 ? smallest : largest));
            return 1;
        }
        int64_t last = first + 2 * largest;
        // With a highest id of 100 and path ids 1 and 3, first is 102, the objects get 104 and
        // 108, and the new highest id is 108. The next computed load thus starts at 110, beyond
        // this range.
        m_KeyMap->highestInstanceID = (int)last;
        m_KeyMap->reservedFirst = (int)first;
        m_KeyMap->reservedLast = (int)last;
        m_KeyMap->reservedFileIndex = fileIndex;
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = (InstanceID)(first + 2 * pathIDs[i]);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = PersistentObjectKeyToInstanceID(PersistentObjectKey(fileIndex, pathIDs[i]));
        // Only needed here: computed ids lie above the previous highest id, while ids from keys
        // may belong to objects loaded earlier.
        FilterAlreadyLoaded(instanceIDs, count, flags);
    }

    for (int i = 0; i < count; ++i)
    {
        progress.Step();
        if (instanceIDs[i] == kInstanceIDNone)
            continue;
        Object* object = LoadObjectFromFile(instanceIDs[i], PersistentObjectKey(fileIndex, pathIDs[i]), file, !computed, flags);
        if (object == nullptr)
            continue;
        for (const LoadProgress::Callback& callback : progress.callbacks)
            callback.function(object, callback.userData);
    }
    ReadUnreadPendingObjects(flags);

    // The reserved range is given up only after the referenced objects are read, since
    // ReadUnreadPendingObjects still turns instance ids into keys.
    if (computed)
    {
        m_KeyMap->reservedFirst = 0;
        m_KeyMap->reservedLast = 0;
        m_KeyMap->reservedFileIndex = -1;
    }
    return 0;
}

// Integrates everything pending, not just this file's objects, and does so even if the load
// returned 1.
int PersistentManager::LoadWholeFileAndIntegrate(const char* path)
{
    LoadProgress progress;
    int result = LoadWholeFile(path, nullptr, nullptr, -1, 0, progress, kPersistentNoLocksHeld);
    IntegrateAllPendingObjects();
    return result;
}

// Reads the stored data into the existing object, which keeps its address and id. It never enters
// the pending table, so it is awoken directly; the last call takes care of entries the read
// produced. The object must not be null.
bool PersistentManager::ReloadFromDisk(Object* object)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    PersistentObjectKey key;
    if (!InstanceIDToPersistentObjectKey(object->GetInstanceID(), key))
    {
        ErrorStringInstance("Trying to reload asset from disk that is not stored on disk", object->GetInstanceID());
        return false;
    }
    SerializedFile* file = GetFileHoldingObject(key.serializedFileIndex, key.pathID, kPersistentLoadingMutexHeld);
    if (file == nullptr)
    {
        ErrorStringInstance("Trying to reload asset but can't find object on disk", object->GetInstanceID());
        return false;
    }
    m_ActiveReadFile = key.serializedFileIndex;
    file->ReadObject(key.pathID, 1, true, *object);
    object->PostRead();
    m_ActiveReadFile = -1;
    PostLoadQueue::AwakeSingleObject(object, kAwakeFromLoadFromFile);
    LoadAndIntegratePendingObjects(kPersistentLoadingMutexHeld);
    return true;
}
