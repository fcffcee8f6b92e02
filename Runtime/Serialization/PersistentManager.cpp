/*
 * Ties instance ids to objects stored in serialized files and opens those files on demand. A file
 * index and path id form a key, which m_KeyMap turns into an instance id and back; references
 * inside a file first pass through that file's local-to-global table. GetFileEntry opens a file
 * when its slot is first needed, and MapExternalReferences then fills the tables. The loading
 * mutex guards slots, tables and key map, and the two key conversion methods expect the caller to
 * hold it. Where both mutexes are taken together, loading comes before integration.
 */
#include "Runtime/Serialization/PersistentManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
    const char* const kDefaultResourcesPathName = "library/zolva default resources";
    const char* const kEditorResourcesPathName = "library/zolva editor resources";
    const size_t kFileCacheBlockSize = 7168;
}

// ---------------------------------------------------------------------------------------------
// Small pieces

void LoadProgress::Step()
{
    // The count stops at totalCount, so extra steps cannot push the progress past maxProgress.
    // With totalCount 4 and maxProgress 0.9 the first step reports 0.225.
    loadedCount = std::min(loadedCount + 1.0f, totalCount);
    // A total of zero reports 1 and avoids the division.
    if (progress != nullptr)
        *progress = totalCount == 0.0f ? 1.0f : loadedCount * maxProgress / totalCount;
}

bool PersistentManager::SortedIntMap::Find(int key, int& value) const
{
    const Pair* end = m_Pairs.end();
    // The binary search needs m_Pairs sorted by key, which Set maintains.
    const Pair* found = std::lower_bound(m_Pairs.begin(), end, key, [](const Pair& pair, int k) { return pair.key < k; });
    if (found == end || found->key != key)
        return false;
    value = found->value;
    return true;
}

void PersistentManager::SortedIntMap::Set(int key, int value)
{
    Pair* end = m_Pairs.end();
    Pair* found = std::lower_bound(m_Pairs.begin(), end, key, [](const Pair& pair, int k) { return pair.key < k; });
    if (found != end && found->key == key)
    {
        found->value = value;
        return;
    }
    Pair pair = { key, value };
    // Inserting at the lower bound keeps the order: key 5 goes between 2 and 9. A key already
    // present was overwritten above, so keys stay unique.
    m_Pairs.insert(found, pair);
}

// heldFlags names the mutexes the caller already has, and only the rest of wanted is locked here.
// If loading is held and both are wanted, only integration is taken, while m_Flags covers both.
PersistentManager::ScopedLocks::ScopedLocks(PersistentManager& manager, int heldFlags, int wanted)
    : m_Manager(manager), m_Taken(wanted & ~heldFlags), m_Flags(heldFlags | (wanted & ~heldFlags))
{
    // Loading goes before integration, as in LockWithFlags; two threads taking them in opposite
    // orders could deadlock.
    if (m_Taken & kPersistentLoadingMutexHeld)
        m_Manager.m_LoadingMutex.Lock();
    if (m_Taken & kPersistentIntegrationMutexHeld)
        m_Manager.m_IntegrationMutex.Lock();
}

// Unlocks only what this object locked, in reverse order. Clearing m_Taken makes a second call do
// nothing, and mutexes held by the caller stay locked.
void PersistentManager::ScopedLocks::Release()
{
    if (m_Taken & kPersistentIntegrationMutexHeld)
        m_Manager.m_IntegrationMutex.Unlock();
    if (m_Taken & kPersistentLoadingMutexHeld)
        m_Manager.m_LoadingMutex.Unlock();
    m_Flags &= ~m_Taken;
    m_Taken = 0;
}

// Takes each mutex named in flags without asking whether it is held; pair it with UnlockWithFlags
// and the same flags.
void PersistentManager::LockWithFlags(int flags)
{
    if (flags & kPersistentLoadingMutexHeld)
        m_LoadingMutex.Lock();
    if (flags & kPersistentIntegrationMutexHeld)
        m_IntegrationMutex.Lock();
}

void PersistentManager::UnlockWithFlags(int flags)
{
    if (flags & kPersistentIntegrationMutexHeld)
        m_IntegrationMutex.Unlock();
    if (flags & kPersistentLoadingMutexHeld)
        m_LoadingMutex.Unlock();
}

// ---------------------------------------------------------------------------------------------
// Life cycle

PersistentManager::PersistentManager(MemLabelId label)
    : m_Label(label), m_Files(label), m_GlobalToLocal(kMemSerialization), m_LocalToGlobal(kMemSerialization), m_KeyMap(nullptr),
      m_Redirects(kMemSerialization), m_ActiveReadFile(-1), m_ActiveWriteFile(-1), m_Pending(kMemSerialization),
      m_ProduceReferencedObjects(false)
{
    m_KeyMap = ZOLVA_NEW(PersistentKeyMap, kMemSerialization)();
    // Ids are handed out after raising this by two, so the first one is 2. A reserved file index
    // of -1 means that no range is reserved.
    m_KeyMap->highestInstanceID = 0;
    m_KeyMap->reservedFirst = 0;
    m_KeyMap->reservedLast = 0;
    m_KeyMap->reservedFileIndex = -1;
}

PersistentManager::~PersistentManager()
{
    {
        // The inner block ends this lock before the integration mutex is taken below.
        Mutex::AutoLock lock(m_LoadingMutex);
        for (FileSlot& slot : m_Files)
        {
            if (slot.file != nullptr)
                slot.file->Release();
            slot.file = nullptr;
            if (slot.destroyedPathIDs != nullptr)
                ZOLVA_DELETE(slot.destroyedPathIDs, kMemSerialization);
            slot.destroyedPathIDs = nullptr;
        }
        ZOLVA_DELETE(m_KeyMap, kMemSerialization);
        m_KeyMap = nullptr;
    }
    // Objects still waiting for integration were never registered: only their memory goes.
    Mutex::AutoLock lock(m_IntegrationMutex);
    for (auto& bucket : m_Pending)
        DeleteObjectMemoryOnly(bucket.value.object);
    m_Pending.clear_dealloc();
}

void PersistentManager::AddFileSlot()
{
    Mutex::AutoLock lock(m_LoadingMutex);
    FileSlot slot = { nullptr, nullptr, 0 };
    // These three arrays share the file index and must grow together. Growing may move m_Files, so
    // a FileSlot reference held across this call must be fetched again.
    m_Files.push_back(slot);
    m_GlobalToLocal.push_back(SortedIntMap());
    m_LocalToGlobal.push_back(SortedIntMap());
}

size_t PersistentManager::GetFileSlotCount()
{
    Mutex::AutoLock lock(m_LoadingMutex);
    return m_Files.size();
}

// ---------------------------------------------------------------------------------------------
// Files

int PersistentManager::FindPathIndexNoRegister(const char* path)
{
    return FindPathIndex(path, false);
}

bool PersistentManager::IsConfinedExternalPath(const char* path)
{
    if (path[0] == '/' || path[0] == '\\' || path[0] == '~')
        return false;
    // No component may climb out of the folder the name is resolved in.
    const char* component = path;
    for (const char* p = path;; ++p)
    {
        // The terminator ends a component too, so the last one is checked like the others.
        // "a/../b" is refused at its second slash; "a/..b" passes because that component has three
        // characters.
        if (*p == '/' || *p == '\\' || *p == 0)
        {
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return false;
            if (*p == 0)
                break;
            component = p + 1;
        }
    }
    return true;
}

// Fills both file id tables of a file that was just opened. Local number n is the place in the
// external list counted from 1, because 0 stands for the file itself.
void PersistentManager::MapExternalReferences(int fileIndex)
{
    SerializedFile* file = m_Files[fileIndex].file;
    // The extra reference keeps the file and its external list alive until the loop is done.
    file->Retain();
    size_t count = file->GetExternalCount();
    for (size_t n = 1; n <= count; ++n)
    {
        const FileIdentifier& external = file->GetExternal(n - 1);
        if (!IsConfinedExternalPath(external.pathName.c_str()))
        {
            ErrorStringFormat("The serialized file '%s' refers to '%s', which lies outside the data folder; its references to that file read as null.",
                              file->GetPath().c_str(), external.pathName.c_str());
            // The number n stays without an entry, so the lookup in
            // LocalObjectIdentifierToInstanceID fails and gives no id; later externals keep their
            // numbers.
            continue;
        }
        // Registering a new name grows the tables: index them afresh each time.
        int global = RegisterPathName(external.pathName.c_str(), true);
        if (global < 0)
            continue;
        // If two externals name the same file, both numbers lead to it when reading, and the later
        // number is the one used when writing.
        m_GlobalToLocal[fileIndex].Set(global, (int)n);
        m_LocalToGlobal[fileIndex].Set((int)n, global);
    }
    // Written after the loop so that a file listing itself as an external still maps to 0.
    m_GlobalToLocal[fileIndex].Set(fileIndex, 0);
    m_LocalToGlobal[fileIndex].Set(0, fileIndex);
    file->Release();
}

// Returns the slot whether or not the file could be opened, so callers must test slot.file. The
// caller holds the loading mutex and passes a valid index. The reference lasts only until another
// path name is registered.
PersistentManager::FileSlot& PersistentManager::GetFileEntry(int index)
{
    FileSlot* slot = &m_Files[index];
    if (slot->file != nullptr)
        return *slot;

    core::string pathName = PathNameOfIndex(index);
    if (pathName.empty())
        return *slot;
    // A redirect may lead to another path, but the test for built-in names below uses the
    // registered name.
    core::string resolved = ResolveFilePath(pathName.c_str());
    if (!IsFileCreated(resolved))
        return *slot;

    uint32_t options = 0;
    if (StrICmp(pathName.c_str(), kDefaultResourcesPathName) == 0 || StrICmp(pathName.c_str(), kEditorResourcesPathName) == 0)
        options = SerializedFile::kOptionBuiltinResources;

    SerializedFile* file = CreateSerializedFile(kMemSerialization);
    slot->file = file;

    // Entry 0 is the image with the extension "resG" and entry 1 the one with "res"; an image that
    // does not exist stays null, as does the third entry.
    ResourceImage* images[3] = { nullptr, nullptr, nullptr };
    const char* const extensions[2] = { "resG", "res" };
    for (int i = 0; i < 2; ++i)
    {
        core::string imagePath = resolved;
        imagePath += ".";
        imagePath += extensions[i];
        if (IsFileCreated(imagePath))
            images[i] = ZOLVA_NEW(ResourceImage, kMemFile)(imagePath.c_str());
    }

    int result = file->InitializeRead(resolved.c_str(), images, kFileCacheBlockSize, false, options, 0, 0xFFFFFFFFu);
    // The code stays in the slot after a failure, where GetFileLoadError reads it. The file
    // pointer goes back to null, so the next request tries to open the file again.
    slot->loadError = result;
    if (result != SerializedFile::kInitializeOK)
    {
        file->Release();
        slot->file = nullptr;
        return *slot;
    }
    MapExternalReferences(index);
    // Mapping the externals may have registered names and moved the slots, so the old slot pointer
    // can no longer be used.
    return m_Files[index];
}

SerializedFile* PersistentManager::GetFileByIndex(int index, int lockFlags)
{
    if (index == -1)
        return nullptr;
    ScopedLocks locks(*this, lockFlags, kPersistentLoadingMutexHeld);
    // Checked under the lock, because another thread may be adding slots.
    if (index < 0 || (size_t)index >= m_Files.size())
        return nullptr;
    return GetFileEntry(index).file;
}

SerializedFile* PersistentManager::GetSerializedFile(const char* path, int lockFlags)
{
    ScopedLocks locks(*this, lockFlags, kPersistentLoadingMutexHeld);
    // An unknown path is registered, so it gets an index and a slot even if the file then cannot
    // be opened.
    int index = RegisterPathName(path, true);
    if (index < 0)
        return nullptr;
    return GetFileEntry(index).file;
}

bool PersistentManager::IsDestroyed(const FileSlot& slot, int64_t pathID) const
{
    // The list is created with the first recorded destruction; no list means nothing was
    // destroyed.
    if (slot.destroyedPathIDs == nullptr)
        return false;
    const dynamic_array<int64_t>& list = *slot.destroyedPathIDs;
    return std::find(list.begin(), list.end(), pathID) != list.end();
}

SerializedFile* PersistentManager::GetFileHoldingObject(int index, int64_t pathID, int lockFlags)
{
    ScopedLocks locks(*this, lockFlags, kPersistentLoadingMutexHeld);
    SerializedFile* file = GetFileByIndex(index, locks.Flags());
    // The null test comes first because a file also proves that index is in range for m_Files. A
    // path id recorded as destroyed counts as absent although the file still holds its data.
    if (file == nullptr || !file->HasObject(pathID) || IsDestroyed(m_Files[index], pathID))
        return nullptr;
    return file;
}

bool PersistentManager::IsFileOpen(const char* path)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    // Only looks: an unknown path is not registered and a closed file is not opened.
    int index = FindPathIndexNoRegister(path);
    return index >= 0 && m_Files[index].file != nullptr;
}

// Opens filePath but stores it in the slot of pathName, so references to pathName lead to it.
// Unlike GetFileEntry, it uses filePath without applying redirects and passes no resource images.
bool PersistentManager::LoadFileUnderPathName(const char* pathName, const char* filePath, uint32_t options, size_t startOffset,
                                              int64_t size)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    int index = RegisterPathName(pathName, true);
    if (index == -1)
        return false;
    if (m_Files[index].file != nullptr)
    {
        ErrorString("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!IsFileCreated(core::string(filePath, kMemTempAlloc)))
        return false;

    SerializedFile* file = CreateSerializedFile(kMemSerialization);
    ResourceImage* images[3] = { nullptr, nullptr, nullptr };
    // A negative size, or one that does not fit in 32 bits, becomes 0xFFFFFFFF, the same value
    // GetFileEntry passes; 4096 stays 4096.
    uint32_t sizeLimit = size < 0 || size >= 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)size;
    int result = file->InitializeRead(filePath, images, kFileCacheBlockSize, false, options, startOffset, sizeLimit);
    m_Files[index].loadError = result;
    if (result != SerializedFile::kInitializeOK)
    {
        file->Release();
        return false;
    }
    // This mark makes UnloadIdleFiles leave the file open.
    file->SetLoadedUnderPathName(true);
    m_Files[index].file = file;
    MapExternalReferences(index);
    // Taken while the loading mutex is held, in the same order as in UnloadFile; keep that order
    // wherever both are needed.
    Mutex::AutoLock pathLock(m_PathSetMutex);
    m_LoadedUnderPathName.insert(core::string(pathName, kMemSerialization));
    return true;
}

bool PersistentManager::WasLoadedUnderPathName(const char* path)
{
    // Only the set's own mutex is needed, so this does not wait for a thread that holds the
    // loading mutex while it opens a file.
    Mutex::AutoLock pathLock(m_PathSetMutex);
    return m_LoadedUnderPathName.count(core::string(path, kMemTempAlloc)) != 0;
}

// Closes the file but keeps the slot, since other indices must not shift. If the destroyed list is
// kept, its objects remain hidden when the file is opened again.
void PersistentManager::ReleaseFileSlot(FileSlot& slot, bool freeDestroyedList)
{
    if (slot.file != nullptr)
        slot.file->Release();
    slot.file = nullptr;
    if (freeDestroyedList && slot.destroyedPathIDs != nullptr)
    {
        ZOLVA_DELETE(slot.destroyedPathIDs, kMemSerialization);
        slot.destroyedPathIDs = nullptr;
    }
}

void PersistentManager::UnloadFile(const char* path, bool freeDestroyedList)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    int index = FindPathIndexNoRegister(path);
    if (index < 0 || m_Files[index].file == nullptr)
        return;
    ReleaseFileSlot(m_Files[index], freeDestroyedList);
    // Opening the file again rebuilds both tables from its external list.
    m_GlobalToLocal[index].Clear();
    m_LocalToGlobal[index].Clear();
    core::string stored = PathNameOfIndex(index);
    Mutex::AutoLock pathLock(m_PathSetMutex);
    // The caller's spelling may differ in case from the registered one, so both are removed.
    m_LoadedUnderPathName.erase(core::string(path, kMemTempAlloc));
    m_LoadedUnderPathName.erase(stored);
}

void PersistentManager::UnloadSerializedFile(const char* path, int lockFlags)
{
    ScopedLocks locks(*this, lockFlags, kPersistentLoadingMutexHeld);
    int index = FindPathIndexNoRegister(path);
    // Unlike UnloadFile, this keeps the destroyed list and both file id tables.
    if (index >= 0 && m_Files[index].file != nullptr)
        ReleaseFileSlot(m_Files[index], false);
}

void PersistentManager::UnloadIdleFiles()
{
    Mutex::AutoLock lock(m_LoadingMutex);
    int unloaded = 0;
    int stillLoaded = 0;
    for (size_t i = 0; i < m_Files.size(); ++i)
    {
        FileSlot& slot = m_Files[i];
        if (slot.file == nullptr)
            continue;
        // Unloading frees the destroyed list, and opening the file again would bring those objects
        // back, so such a file stays loaded.
        bool hasDestroyed = slot.destroyedPathIDs != nullptr && !slot.destroyedPathIDs->empty();
        if (slot.file->IsLoadedUnderPathName() || slot.file->ShouldKeepLoaded() || hasDestroyed)
        {
            ++stillLoaded;
            continue;
        }
        ReleaseFileSlot(slot, true);
        m_GlobalToLocal[i].Clear();
        m_LocalToGlobal[i].Clear();
        ++unloaded;
    }
    PrintfConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, stillLoaded);
}

core::string PersistentManager::ResolveFilePath(const char* pathName)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    const dynamic_array<Redirect>& redirects = m_Redirects;
    const Redirect* end = redirects.end();
    // The search must compare as SetPathRedirect does when it inserts, ignoring case, or it would
    // miss entries.
    const Redirect* found = std::lower_bound(redirects.begin(), end, pathName,
                                             [](const Redirect& r, const char* name) { return StrICmp(r.pathName.c_str(), name) < 0; });
    if (found != end && StrICmp(found->pathName.c_str(), pathName) == 0)
        return found->target;
    // Without a redirect the name itself is made absolute.
    return ToAbsolutePath(core::string(pathName, kMemSerialization));
}

void PersistentManager::SetPathRedirect(const char* pathName, const char* targetPath)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    Redirect* end = m_Redirects.end();
    Redirect* found = std::lower_bound(m_Redirects.begin(), end, pathName,
                                       [](const Redirect& r, const char* name) { return StrICmp(r.pathName.c_str(), name) < 0; });
    bool exists = found != end && StrICmp(found->pathName.c_str(), pathName) == 0;
    // A null or empty target removes the redirect, and does nothing if there is none.
    if (targetPath == nullptr || targetPath[0] == 0)
    {
        if (exists)
            m_Redirects.erase(found, found + 1);
        return;
    }
    // An existing redirect is not replaced; to change it, remove it first and then set the new
    // target.
    if (exists)
        return;
    Redirect redirect;
    redirect.pathName = core::string(pathName, kMemSerialization);
    redirect.target = core::string(targetPath, kMemSerialization);
    m_Redirects.insert(found, redirect);
}

core::string PersistentManager::GetFileLoadError(const char* path)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    int index = RegisterPathName(path, true);
    // GetFileEntry opens the file if it is closed, so this call may itself start the load whose
    // result it reports.
    int error = index == -1 ? -1 : GetFileEntry(index).loadError;
    if (error == SerializedFile::kInitializeVersionTooNew)
        return FormatString("Failed to load '%s' because its serialized file version is higher than what this version of Zolva supports.", path);
    if (error == SerializedFile::kInitializeInvalid)
        return FormatString("Unknown error occurred while loading '%s'.", path);
    return core::string();
}

// ---------------------------------------------------------------------------------------------
// Identifiers

InstanceID PersistentManager::PersistentObjectKeyToInstanceID(const PersistentObjectKey& key)
{
    if (key.serializedFileIndex == -1)
        return kInstanceIDNone;
    PersistentKeyMap& map = *m_KeyMap;
    if (map.reservedFileIndex != -1 && map.reservedFileIndex == key.serializedFileIndex)
    {
        // Only path ids inside the reserved range are computed: any other would collide with ids
        // handed out before the range.
        int64_t span = ((int64_t)map.reservedLast - map.reservedFirst) / 2;
        // Each path id takes two ids of the range. With first 100 and last 110 the span is 5: path
        // id 3 becomes 106, while path id 6 falls through to the map. Nothing is stored for a
        // computed id.
        if (key.pathID >= 0 && key.pathID <= span)
            return (InstanceID)(map.reservedFirst + 2 * key.pathID);
    }
    KeyToIDMap::const_iterator found = map.keyToInstanceID.find(key);
    if (found != map.keyToInstanceID.end())
        return found->second;
    // Tested before the addition, because raising the counter past INT_MAX would overflow.
    if (map.highestInstanceID > INT_MAX - 2)
    {
        ErrorString("No persistent instance ids are left: the object cannot be given an id.");
        return kInstanceIDNone;
    }
    map.highestInstanceID += 2;
    InstanceID id = map.highestInstanceID;
    // Both maps get the pair together, because the methods that forget ids rely on each being the
    // inverse of the other.
    map.keyToInstanceID.insert(std::make_pair(key, id));
    map.instanceIDToKey.insert(std::make_pair(id, key));
    return id;
}

bool PersistentManager::InstanceIDToPersistentObjectKey(InstanceID id, PersistentObjectKey& key)
{
    const PersistentKeyMap& map = *m_KeyMap;
    if (map.reservedFileIndex != -1 && map.reservedFirst <= id && id <= map.reservedLast)
    {
        // Undoes the computation for the reserved range: with first 100, id 106 gives path id 3.
        // No map entry is needed, and the file is not asked whether the object exists.
        key = PersistentObjectKey(map.reservedFileIndex, ((int64_t)id - map.reservedFirst) / 2);
        return true;
    }
    IDToKeyMap::const_iterator found = map.instanceIDToKey.find(id);
    if (found != map.instanceIDToKey.end())
    {
        key = found->second;
        return true;
    }
    // An unknown id also leaves a defined key, with file index -1.
    key = PersistentObjectKey(-1, 0);
    return false;
}

InstanceID PersistentManager::GetInstanceIDFromPathAndPathID(const char* path, int64_t pathID)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    int index = RegisterPathName(path, true);
    // Hands out an id without opening the file or checking that it contains the path id.
    return PersistentObjectKeyToInstanceID(PersistentObjectKey(index, pathID));
}

void PersistentManager::LocalObjectIdentifierToInstanceID(int fileIndex, const LocalObjectIdentifier& identifier, InstanceID& outID,
                                                          int lockFlags)
{
    // Path id 0 is the null reference whatever the file id says, so no lock is needed.
    if (identifier.pathID == 0)
    {
        outID = kInstanceIDNone;
        return;
    }
    ScopedLocks locks(*this, lockFlags, kPersistentLoadingMutexHeld);
    // An index of -1 stands for the file being read at the moment.
    int file = fileIndex == -1 ? m_ActiveReadFile : fileIndex;
    if (identifier.fileID != 0)
    {
        int global = -1;
        // If file 3 maps local number 2 to file 7, the identifier {2, 55} becomes the key {7, 55},
        // while {0, 55} stays in file 3. A number without an entry gives no id.
        if (file < 0 || (size_t)file >= m_LocalToGlobal.size() || !m_LocalToGlobal[file].Find(identifier.fileID, global))
        {
            outID = kInstanceIDNone;
            return;
        }
        file = global;
    }
    outID = PersistentObjectKeyToInstanceID(PersistentObjectKey(file, identifier.pathID));
    if (outID != kInstanceIDNone && m_ProduceReferencedObjects)
    {
        // lockFlags describes what the caller holds, so it is accurate again only after the lock
        // taken here is released; GetOrProduceObject is then told the true state.
        locks.Release();
        GetOrProduceObject(outID, lockFlags);
    }
}

void PersistentManager::SetActiveWriteFile(int index)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    m_ActiveWriteFile = index;
}

void PersistentManager::InstanceIDToLocalObjectIdentifier(InstanceID id, LocalObjectIdentifier& out)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    // The null reference is the result of each early return below that finds no key or no open
    // file to write to.
    out = LocalObjectIdentifier(0, 0);
    PersistentObjectKey key;
    if (id == kInstanceIDNone || !InstanceIDToPersistentObjectKey(id, key))
        return;
    int writeFile = m_ActiveWriteFile;
    if (writeFile < 0 || (size_t)writeFile >= m_Files.size())
    {
        ErrorStringFormat("The reference to instance id %d cannot be written: no serialized file is being written.", id);
        return;
    }
    int local = 0;
    if (m_GlobalToLocal[writeFile].Find(key.serializedFileIndex, local))
    {
        out = LocalObjectIdentifier(local, key.pathID);
        return;
    }
    SerializedFile* file = m_Files[writeFile].file;
    if (file == nullptr)
    {
        ErrorStringFormat("The reference to instance id %d cannot be written: the file being written is not open.", id);
        return;
    }
    FileIdentifier external;
    external.pathName = PathNameOfIndexCopy(key.serializedFileIndex);
    file->AddExternal(external);
    // The count after adding is the number of the new external: the third one gets 3, which
    // matches the numbering in MapExternalReferences. Storing it in both tables lets the next
    // reference to that file reuse it.
    int n = (int)file->GetExternalCount();
    m_GlobalToLocal[writeFile].Set(key.serializedFileIndex, n);
    m_LocalToGlobal[writeFile].Set(n, key.serializedFileIndex);
    out = LocalObjectIdentifier(n, key.pathID);
}

void PersistentManager::ForgetPersistentObject(InstanceID id, bool recordDestroyed)
{
    Object* live = Object::IDToPointer(id);
    // A live object that is not persistent has nothing to forget. An id without a live object goes
    // on, since it may still be mapped.
    if (live != nullptr && !live->IsPersistent())
        return;
    Mutex::AutoLock lock(m_LoadingMutex);
    PersistentObjectKey key;
    if (InstanceIDToPersistentObjectKey(id, key))
    {
        if (recordDestroyed && key.serializedFileIndex >= 0 && (size_t)key.serializedFileIndex < m_Files.size())
        {
            // Called to open the file if it is closed, because a path id is recorded only in a
            // slot that has a file.
            GetFileEntry(key.serializedFileIndex);
            FileSlot& slot = m_Files[key.serializedFileIndex];
            if (slot.file != nullptr)
            {
                if (slot.destroyedPathIDs == nullptr)
                    slot.destroyedPathIDs = ZOLVA_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemSerialization);
                // From now on GetFileHoldingObject and CollectLivePathIDs skip this path id.
                slot.destroyedPathIDs->push_back(key.pathID);
            }
        }
        m_KeyMap->keyToInstanceID.erase(key);
        m_KeyMap->instanceIDToKey.erase(id);
    }
    if (live != nullptr)
        live->SetIsPersistent(false);
}

void PersistentManager::ForgetInstanceIDMappings(const InstanceID* ids, int count, int lockFlags)
{
    ScopedLocks locks(*this, lockFlags, kPersistentLoadingMutexHeld);
    for (int i = 0; i < count; ++i)
    {
        PersistentObjectKey key;
        if (ids[i] != kInstanceIDNone && InstanceIDToPersistentObjectKey(ids[i], key))
        {
            // Only the map entries go: no destruction is recorded and live objects keep their
            // persistent flag. An id in the reserved range still resolves afterwards, since its
            // key is computed.
            m_KeyMap->keyToInstanceID.erase(key);
            m_KeyMap->instanceIDToKey.erase(ids[i]);
        }
    }
}

bool PersistentManager::ForgetFileMappings(const char* path)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    int index = FindPathIndexNoRegister(path);
    if (index == -1)
        return false;
    KeyToIDMap& keys = m_KeyMap->keyToInstanceID;
    // The walk relies on keys sorting by file index first and path id second. For index 4 it runs
    // from the lowest possible key of file 4 up to, but not including, the lowest of file 5.
    KeyToIDMap::iterator it = keys.lower_bound(PersistentObjectKey(index, INT64_MIN));
    KeyToIDMap::iterator end = keys.lower_bound(PersistentObjectKey(index + 1, INT64_MIN));
    while (it != end)
    {
        if (it->first.serializedFileIndex != index)
            ErrorString("i->first.serializedFileIndex != serializedFileIndex");
        // The reverse entry goes first, because the id is read from the element that the next line
        // erases.
        m_KeyMap->instanceIDToKey.erase(it->second);
        it = keys.erase(it);
    }
    return true;
}

void PersistentManager::GetLoadedInstanceIDsOfFile(const char* path, std::set<InstanceID>& out)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    int index = FindPathIndexNoRegister(path);
    if (index == -1)
        return;
    KeyToIDMap& keys = m_KeyMap->keyToInstanceID;
    KeyToIDMap::iterator it = keys.lower_bound(PersistentObjectKey(index, INT64_MIN));
    KeyToIDMap::iterator end = keys.lower_bound(PersistentObjectKey(index + 1, INT64_MIN));
    for (; it != end; ++it)
    {
        // Ids that are mapped but have no object in memory are left out. Results are added to out,
        // which is not cleared.
        if (Object::IDToPointer(it->second) != nullptr)
            out.insert(it->second);
    }
}

bool PersistentManager::IsObjectAvailable(InstanceID id)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    PersistentObjectKey key;
    if (!InstanceIDToPersistentObjectKey(id, key))
        return false;
    // May open the file, but does not create the object.
    SerializedFile* file = GetFileHoldingObject(key.serializedFileIndex, key.pathID, kPersistentLoadingMutexHeld);
    if (file == nullptr)
        return false;
    const RTTI* type = file->GetObjectType(key.pathID);
    // An abstract type cannot be instantiated, so an object stored with one counts as unavailable.
    return type != nullptr && !type->isAbstract;
}

int PersistentManager::GetHighestInstanceID()
{
    Mutex::AutoLock lock(m_LoadingMutex);
    return m_KeyMap->highestInstanceID;
}

void PersistentManager::GetReservedInstanceIDRange(int& first, int& last, int& fileIndex)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    first = m_KeyMap->reservedFirst;
    last = m_KeyMap->reservedLast;
    fileIndex = m_KeyMap->reservedFileIndex;
}

void PersistentManager::SetReservedInstanceIDRange(int first, int last, int fileIndex)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    // Ids in the range are computed on each lookup, so changing it also changes what ids already
    // handed out from it stand for.
    m_KeyMap->reservedFirst = first;
    m_KeyMap->reservedLast = last;
    m_KeyMap->reservedFileIndex = fileIndex;
}

// ---------------------------------------------------------------------------------------------
// Queries about stored objects

const RTTI* PersistentManager::GetClassOfInstanceID(InstanceID id)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    PersistentObjectKey key;
    if (!InstanceIDToPersistentObjectKey(id, key))
        return nullptr;
    SerializedFile* file = GetFileByIndex(key.serializedFileIndex, kPersistentLoadingMutexHeld);
    // The type comes from the file, not from a live object; the result is null when the file
    // cannot be opened.
    return file != nullptr ? file->GetObjectType(key.pathID) : nullptr;
}

const RTTI* PersistentManager::GetClassInFile(const char* path, int64_t pathID)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    SerializedFile* file = GetSerializedFile(path, kPersistentLoadingMutexHeld);
    return file != nullptr ? file->GetObjectType(pathID) : nullptr;
}

void PersistentManager::GetClassesOfInstanceIDs(const dynamic_array<InstanceID>& ids, dynamic_array<const RTTI*>& out)
{
    // Held over the whole loop so that the answers belong to one state; the inner calls lock the
    // same mutex again.
    Mutex::AutoLock lock(m_LoadingMutex);
    out.reserve(out.size() + ids.size());
    for (InstanceID id : ids)
        out.push_back(GetClassOfInstanceID(id));
}

void PersistentManager::GetClassesAndKeysOfInstanceIDs(const dynamic_array<InstanceID>& ids, dynamic_array<const RTTI*>& outClasses,
                                                       dynamic_array<PersistentObjectKey>& outKeys)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    outClasses.reserve(outClasses.size() + ids.size());
    outKeys.reserve(outKeys.size() + ids.size());
    for (InstanceID id : ids)
    {
        PersistentObjectKey key;
        if (!InstanceIDToPersistentObjectKey(id, key))
            key = PersistentObjectKey(-1, 0);
        // Both arrays get an entry for each id, unknown ones included, so the new entries line up
        // with ids.
        outKeys.push_back(key);
        outClasses.push_back(GetClassOfInstanceID(id));
    }
}

// Does the work for both listing methods: a null outClasses asks for path ids only. Results are
// appended to what the arrays already hold.
void PersistentManager::CollectLivePathIDs(const char* path, dynamic_array<int64_t>& outIDs, dynamic_array<const RTTI*>* outClasses)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    int index = RegisterPathName(path, true);
    if (index < 0)
        return;
    SerializedFile* file = GetFileEntry(index).file;
    if (file == nullptr)
        return;
    dynamic_array<int64_t> all(kMemTempAlloc);
    file->GetAllPathIDs(all);
    outIDs.reserve(outIDs.size() + all.size());
    if (outClasses != nullptr)
        outClasses->reserve(outClasses->size() + all.size());
    // Fetched after GetFileEntry, which may have registered names and moved the slots.
    const FileSlot& slot = m_Files[index];
    for (int64_t pathID : all)
    {
        // A file with path ids 1, 2 and 3 of which 2 was destroyed lists 1 and 3.
        if (IsDestroyed(slot, pathID))
            continue;
        outIDs.push_back(pathID);
        if (outClasses != nullptr)
            outClasses->push_back(file->GetObjectType(pathID));
    }
}

void PersistentManager::GetAllPathIDs(const char* path, dynamic_array<int64_t>& out)
{
    CollectLivePathIDs(path, out, nullptr);
}

void PersistentManager::GetAllPathIDsAndClasses(const char* path, dynamic_array<int64_t>& outIDs, dynamic_array<const RTTI*>& outClasses)
{
    CollectLivePathIDs(path, outIDs, &outClasses);
}
