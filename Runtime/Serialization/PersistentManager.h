#pragma once

// PersistentManager: the one owner of every serialized file the program has opened and the
// authority that binds stored objects to instance ids. A stored object has three names:
//   its instance id (positive, even);
//   its PersistentObjectKey {file index, path id} inside the manager;
//   a LocalObjectIdentifier {file id, path id} as another file refers to it (file id 0 is the
//   referring file, n its n-th external reference).
//
// Loading: an object is produced (created with its final id, not yet findable), read (its fields
// from the file, then Object::PostRead, on whichever thread asked) and integrated (entered into
// the id map, then Object::AwakeFromLoad (3) through a PostLoadQueue). Between produce and
// integration it waits in the pending table.
//
// Locks: the loading mutex guards the file table, the maps and the key map; the integration mutex
// guards the pending table; the object registry lock is only ever taken inside the integration
// mutex. A thread that needs both takes the loading mutex first. Operations that may be entered
// with locks held take lock flags (PersistentManagerLockFlags) and take only what is missing.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/LabelledSTLAllocator.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/PersistentManagerTypes.h"
#include "Runtime/Threading/Mutex.h"

#include <cstdint>
#include <map>
#include <set>

class PostLoadQueue;
class SerializedFile;

// Progress of a list or whole-file load, filled by the caller.
struct LoadProgress
{
    typedef void ObjectLoadedFunction(Object* object, void* userData);
    struct Callback
    {
        ObjectLoadedFunction* function;
        void* userData;
    };

    float* progress;            // receives the progress; may be null
    float maxProgress;          // reported when everything is loaded
    float totalCount;
    float loadedCount;
    dynamic_array<Callback> callbacks;

    LoadProgress() : progress(nullptr), maxProgress(1.0f), totalCount(0.0f), loadedCount(0.0f), callbacks(kMemSerialization) {}
    // One item done: loadedCount = min(loadedCount + 1, totalCount), then the progress value.
    void Step();
};

// An object between produce and integration.
struct PendingObject
{
    InstanceID instanceID;
    Object* object;
    uint8_t readRequested;
    uint8_t readComplete;
};

// Appends one instance id to a load operation's list of objects to integrate.
typedef void AppendInstanceIDFunction(void* list, InstanceID id);

class PersistentManager
{
public:
    struct FileSlot
    {
        SerializedFile* file;
        dynamic_array<int64_t>* destroyedPathIDs;
        int loadError;
    };

    // Options of LoadWholeFile.
    enum
    {
        kLoadWholeFileComputedInstanceIDs = 1,
        kLoadWholeFileProduceReferencedObjects = 2
    };

    explicit PersistentManager(MemLabelId label);
    virtual ~PersistentManager();

    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // ---- path names (the subclass's table; callers hold the loading mutex) ----
    virtual int RegisterPathName(const char* path, bool create) = 0;
    // The path's file index; an unknown path gives -1, or is appended when create is set.
    virtual int FindPathIndex(const char* path, bool create) = 0;
    virtual core::string PathNameOfIndex(int index) const = 0;
    // The same text in a new string under the "String" label.
    virtual core::string PathNameOfIndexCopy(int index) const = 0;

    // ---- locks ----
    Mutex& GetLoadingMutex() { return m_LoadingMutex; }
    Mutex& GetIntegrationMutex() { return m_IntegrationMutex; }
    // Lock and unlock the mutexes named by the bits (loading first; unlocking integration first).
    void LockWithFlags(int flags);
    void UnlockWithFlags(int flags);

    // ---- files ----
    // The slot of the index with its file opened on first use; the caller holds the loading mutex.
    FileSlot& GetFileEntry(int index);
    SerializedFile* GetFileByIndex(int index, int lockFlags = kPersistentNoLocksHeld);
    SerializedFile* GetSerializedFile(const char* path, int lockFlags = kPersistentNoLocksHeld);
    // The file when it holds pathID and the object is not recorded as destroyed.
    SerializedFile* GetFileHoldingObject(int index, int64_t pathID, int lockFlags = kPersistentNoLocksHeld);
    bool IsFileOpen(const char* path);
    bool LoadFileUnderPathName(const char* pathName, const char* filePath, uint32_t options, size_t startOffset = 0,
                               int64_t size = -1);
    bool WasLoadedUnderPathName(const char* path);
    void UnloadFile(const char* path, bool freeDestroyedList);
    // Closes the file alone: what was read from it keeps its identifiers, and the file opens again
    // on its next use.
    void UnloadSerializedFile(const char* path, int lockFlags = kPersistentNoLocksHeld);
    void UnloadIdleFiles();
    // The name the unused-asset unload knows it by.
    void UnloadUnusedFiles() { UnloadIdleFiles(); }
    core::string ResolveFilePath(const char* pathName);
    void SetPathRedirect(const char* pathName, const char* targetPath);
    core::string GetFileLoadError(const char* path);

    // ---- identifiers ----
    // The caller holds the loading mutex.
    InstanceID PersistentObjectKeyToInstanceID(const PersistentObjectKey& key);
    bool InstanceIDToPersistentObjectKey(InstanceID id, PersistentObjectKey& key);
    InstanceID GetInstanceIDFromPathAndPathID(const char* path, int64_t pathID);
    // fileIndex -1 means the file being read.
    void LocalObjectIdentifierToInstanceID(int fileIndex, const LocalObjectIdentifier& identifier, InstanceID& outID,
                                           int lockFlags = kPersistentNoLocksHeld);
    // Relative to the file being written (SetActiveWriteFile). Without one the result is {0, 0}.
    void InstanceIDToLocalObjectIdentifier(InstanceID id, LocalObjectIdentifier& out);
    void ForgetPersistentObject(InstanceID id, bool recordDestroyed);
    // The ids leave their files' mapping, so that the next load of those files gives its objects
    // new ids; the objects themselves (not findable yet, e.g. in a scene load's queue) are not
    // touched. The caller may hold the loading mutex (lockFlags).
    void ForgetInstanceIDMappings(const InstanceID* ids, int count, int lockFlags);
    bool ForgetFileMappings(const char* path);
    void GetLoadedInstanceIDsOfFile(const char* path, std::set<InstanceID>& out);
    bool IsObjectAvailable(InstanceID id);

    // The file whose objects are being read (-1 none) and the file being written (-1 none).
    int GetActiveReadFile() const { return m_ActiveReadFile; }
    int GetActiveWriteFile() const { return m_ActiveWriteFile; }
    void SetActiveWriteFile(int index);

    // ---- queries about stored objects (none loads an object) ----
    const RTTI* GetClassOfInstanceID(InstanceID id);
    // The type recorded in the object's file, as the resource preloading asks for it.
    const RTTI* GetSerializedType(InstanceID id) { return GetClassOfInstanceID(id); }
    const RTTI* GetClassInFile(const char* path, int64_t pathID);
    void GetClassesOfInstanceIDs(const dynamic_array<InstanceID>& ids, dynamic_array<const RTTI*>& out);
    void GetClassesAndKeysOfInstanceIDs(const dynamic_array<InstanceID>& ids, dynamic_array<const RTTI*>& outClasses,
                                        dynamic_array<PersistentObjectKey>& outKeys);
    // The name the load operation's sorting knows it by.
    void GetObjectLocations(const dynamic_array<InstanceID>& ids, dynamic_array<const RTTI*>& outClasses,
                            dynamic_array<PersistentObjectKey>& outKeys)
    {
        GetClassesAndKeysOfInstanceIDs(ids, outClasses, outKeys);
    }
    void GetAllPathIDs(const char* path, dynamic_array<int64_t>& out);
    void GetAllPathIDsAndClasses(const char* path, dynamic_array<int64_t>& outIDs, dynamic_array<const RTTI*>& outClasses);

    // ---- loading ----
    Object* LoadObjectOnDemand(InstanceID id);
    Object* GetOrLoadObject(InstanceID id, int lockFlags);
    Object* GetOrProduceObject(InstanceID id, int lockFlags);
    // The caller holds the loading mutex.
    Object* LoadObjectFromFile(InstanceID id, const PersistentObjectKey& key, SerializedFile* file, bool persistent, int lockFlags);
    void LoadObjectList(const InstanceID* ids, int count, LoadProgress& progress, bool sortByFile);
    // The name the load operations know it by.
    void LoadObjectsThreaded(const InstanceID* ids, int count, LoadProgress& progress, bool sortByFile)
    {
        LoadObjectList(ids, count, progress, sortByFile);
    }
    // 0 on success, 1 when the file cannot be opened (or its computed ids would not fit).
    int LoadWholeFile(const char* path, const int64_t* pathIDs, InstanceID* instanceIDs, int count, int options,
                      LoadProgress& progress, int lockFlags);
    int LoadWholeFileAndIntegrate(const char* path);
    bool ReloadFromDisk(Object* object);

    // ---- pending table ----
    PendingObject* GetOrCreatePendingEntry(SerializedFile* file, int fileIndex, int64_t pathID, InstanceID id, bool readRequested,
                                           int lockFlags);
    void MarkPendingObjectRead(InstanceID id, int lockFlags);
    Object* FindPendingObject(InstanceID id, int lockFlags);
    Object* FindCompletedPendingObject(InstanceID id);
    void FilterAlreadyLoaded(InstanceID* ids, int count, int lockFlags);
    size_t GetPendingObjectCount();

    // ---- integration ----
    void IntegrateAllPendingObjects();
    void LoadAndIntegratePendingObjects(int lockFlags);
    // The caller holds the integration mutex.
    Object* TakeCompletedPendingObject(InstanceID id);
    bool TryLockIntegration();
    void IntegrateObjectAndUnlock(InstanceID id);
    // The name the load operations' integration knows it by (the caller holds the lock).
    void IntegrateObject(InstanceID id) { IntegrateObjectAndUnlock(id); }
    void TakePostLoadRecords(const InstanceID* ids, int count, PostLoadQueue& queue, int lockFlags);
    void CollectPendingInstanceIDs(AppendInstanceIDFunction* append, void* list, int lockFlags);
    // The name the load operations know it by: every object waiting for its post-load call goes
    // to the list, in post-load type order.
    void HandOverLoadedObjects(AppendInstanceIDFunction* append, void* list, int lockFlags)
    {
        CollectPendingInstanceIDs(append, list, lockFlags);
    }

    // ---- state for tests and diagnostics ----
    int GetHighestInstanceID();
    void GetReservedInstanceIDRange(int& first, int& last, int& fileIndex);
    void SetReservedInstanceIDRange(int first, int last, int fileIndex);
    size_t GetFileSlotCount();
    bool IsProducingReferencedObjects() const { return m_ProduceReferencedObjects; }

protected:
    // Appends an empty file slot and two empty external maps (a new path name).
    void AddFileSlot();

private:
    // A vector of (key, value) pairs kept in key order.
    class SortedIntMap
    {
    public:
        SortedIntMap() : m_Pairs(kMemSerialization) {}
        bool Find(int key, int& value) const;
        void Set(int key, int value);
        void Clear() { m_Pairs.clear_dealloc(); }
        size_t Size() const { return m_Pairs.size(); }

    private:
        struct Pair
        {
            int key;
            int value;
        };
        dynamic_array<Pair> m_Pairs;
    };

    typedef std::map<PersistentObjectKey, InstanceID, std::less<PersistentObjectKey>,
                     LabelledSTLAllocator<std::pair<const PersistentObjectKey, InstanceID>, kMemSerializationId> > KeyToIDMap;
    typedef std::map<InstanceID, PersistentObjectKey, std::less<InstanceID>,
                     LabelledSTLAllocator<std::pair<const InstanceID, PersistentObjectKey>, kMemSerializationId> > IDToKeyMap;
    typedef std::set<core::string, std::less<core::string>, LabelledSTLAllocator<core::string, kMemSerializationId> > PathSet;

    struct PersistentKeyMap
    {
        KeyToIDMap keyToInstanceID;
        IDToKeyMap instanceIDToKey;
        int highestInstanceID;
        int reservedFirst;
        int reservedLast;
        int reservedFileIndex;
    };

    struct Redirect
    {
        core::string pathName;
        core::string target;
    };

    struct LoadItem
    {
        PersistentObjectKey key;
        InstanceID id;
    };

    // Takes the mutexes of wanted that flags does not name, in order; releases what it took.
    class ScopedLocks
    {
    public:
        ScopedLocks(PersistentManager& manager, int heldFlags, int wanted);
        ~ScopedLocks() { Release(); }
        void Release();
        // heldFlags plus what was taken.
        int Flags() const { return m_Flags; }

    private:
        PersistentManager& m_Manager;
        int m_Taken;
        int m_Flags;
    };

    void MapExternalReferences(int fileIndex);
    void ReleaseFileSlot(FileSlot& slot, bool freeDestroyedList);
    Object* ProduceObject(SerializedFile& file, int fileIndex, int64_t pathID, InstanceID id, int lockFlags);
    void ReadUnreadPendingObjects(int lockFlags);
    bool IsDestroyed(const FileSlot& slot, int64_t pathID) const;
    // The path ids of the file at path that are not destroyed, and their classes when outClasses is given.
    void CollectLivePathIDs(const char* path, dynamic_array<int64_t>& outIDs, dynamic_array<const RTTI*>* outClasses);
    int FindPathIndexNoRegister(const char* path);
    static bool IsConfinedExternalPath(const char* path);

    MemLabelId m_Label;
    dynamic_array<FileSlot> m_Files;
    dynamic_array<SortedIntMap> m_GlobalToLocal;
    dynamic_array<SortedIntMap> m_LocalToGlobal;
    PersistentKeyMap* m_KeyMap;
    dynamic_array<Redirect> m_Redirects;
    int m_ActiveReadFile;
    int m_ActiveWriteFile;
    PathSet m_LoadedUnderPathName;
    IntHashMap<PendingObject> m_Pending;
    bool m_ProduceReferencedObjects;
    Mutex m_LoadingMutex;
    Mutex m_IntegrationMutex;
    Mutex m_PathSetMutex;
};

// The loading mutex of manager (when there is one), then the object registry lock: the order for
// code that destroys objects under the registry lock, since destroying a persistent object forgets
// its persistence, which takes the loading mutex.
class LoadingAndRegistryLock
{
public:
    explicit LoadingAndRegistryLock(PersistentManager* manager) : m_Manager(manager)
    {
        if (m_Manager != nullptr)
            m_Manager->GetLoadingMutex().Lock();
        LockObjectRegistry();
    }
    ~LoadingAndRegistryLock()
    {
        UnlockObjectRegistry();
        if (m_Manager != nullptr)
            m_Manager->GetLoadingMutex().Unlock();
    }
    LoadingAndRegistryLock(const LoadingAndRegistryLock&) = delete;
    LoadingAndRegistryLock& operator=(const LoadingAndRegistryLock&) = delete;

private:
    PersistentManager* m_Manager;
};

// ---- script behaviours produced from files (installed by the scripting layer) ----

// Attaches a freshly produced behaviour to its script: stores the script's instance id and creates
// the managed instance. The script object is null when no loaded script object was found.
typedef void AttachScriptToBehaviourFunction(Object& behaviour, InstanceID scriptID, Object* script);
void SetAttachScriptToBehaviourFunction(AttachScriptToBehaviourFunction* function);
// A class attribute whose value is a ScriptHolderAttribute: objects of that class receive the
// script's instance id when produced.
struct ScriptHolderAttribute
{
    void (*setScript)(Object& object, InstanceID scriptID);
};
extern const ClassAttributeKey kScriptHolderAttribute;
