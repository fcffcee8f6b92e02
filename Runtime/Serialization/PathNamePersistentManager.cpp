/*
 * Gives each path name a stable index and holds the program's single manager. FindPathIndex looks
 * a name up by its lower-case key and, when asked to create it, adds the name and a file slot
 * together, so one index serves both. InitPathNamePersistentManager publishes the manager and then
 * installs the hook and the reference mapping; CleanupPersistentManager withdraws them before it
 * deletes the manager.
 */
#include "Runtime/Serialization/PathNamePersistentManager.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/SerializedReferenceMapping.h"
#include "Runtime/Serialization/TypeConverter.h"

#include <atomic>

namespace
{
    // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
    // a fully constructed manager.
    std::atomic<PathNamePersistentManager*> g_PersistentManager{ nullptr };

    // References in serialized data go through the manager: read relative to the file being
    // read, written relative to the file being written.
    class PersistentReferenceMapping : public SerializedReferenceMapping
    {
    public:
        void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int64_t& pathID) const override
        {
            LocalObjectIdentifier identifier;
            InstanceIDToLocalObjectIdentifier(instanceID, identifier);
            fileID = identifier.fileID;
            pathID = identifier.pathID;
        }
        int32_t LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID) const override
        {
            InstanceID id = kInstanceIDNone;
            LocalObjectIdentifierToInstanceID(LocalObjectIdentifier(fileID, pathID), id);
            return id;
        }
    };

    const PersistentReferenceMapping g_ReferenceMapping;

    void ForgetPersistentObjectOfManager(InstanceID id, bool recordDestroyed)
    {
        // Cleanup clears the manager pointer before it removes this hook, so a call may find no
        // manager; it is then dropped.
        PathNamePersistentManager* manager = g_PersistentManager.load(std::memory_order_acquire);
        if (manager != nullptr)
            manager->ForgetPersistentObject(id, recordDestroyed);
    }

    core::string LowerCaseASCII(const char* path)
    {
        core::string key(path, kMemManager);
        for (size_t i = 0; i < key.size(); ++i)
        {
            char c = key[i];
            // Only A to Z are folded, so the key does not depend on the locale and the bytes of
            // other characters stay as they are.
            if (c >= 'A' && c <= 'Z')
                key[i] = (char)(c - 'A' + 'a');
        }
        return key;
    }
}

PathNamePersistentManager::PathNamePersistentManager(MemLabelId label)
    : PersistentManager(label), m_IndexToPath(kMemManager)
{
}

PathNamePersistentManager::~PathNamePersistentManager()
{
}

int PathNamePersistentManager::RegisterPathName(const char* path, bool create)
{
    return FindPathIndex(path, create);
}

int PathNamePersistentManager::FindPathIndex(const char* path, bool create)
{
    // A null path is treated as the empty name.
    core::string key = LowerCaseASCII(path != nullptr ? path : "");
    PathToIndexMap::const_iterator found = m_PathToIndex.find(key);
    if (found != m_PathToIndex.end())
        return found->second;
    if (!create)
        return -1;
    // With two names stored the new index is 2. The key map, the name array and the file slots
    // must each grow by one here, or later indices would point at the wrong file.
    int index = (int)m_IndexToPath.size();
    m_PathToIndex.insert(std::make_pair(key, index));
    m_IndexToPath.push_back(core::string(path != nullptr ? path : "", kMemManager));
    // AddFileSlot locks the loading mutex even when the caller already holds it, so that mutex
    // must allow its holder to lock it again.
    AddFileSlot();
    return (int)m_IndexToPath.size() - 1;
}

core::string PathNamePersistentManager::PathNameOfIndex(int index) const
{
    return m_IndexToPath[index];
}

core::string PathNamePersistentManager::PathNameOfIndexCopy(int index) const
{
    core::string copy(kMemString);
    // Copies the characters into a string with its own label instead of copying the stored string
    // object.
    copy.assign(m_IndexToPath[index].c_str(), m_IndexToPath[index].size());
    return copy;
}

void InitPathNamePersistentManager()
{
    PathNamePersistentManager* manager = ZOLVA_NEW(PathNamePersistentManager, kMemManager)(kMemManager);
    // The pointer is stored first because the hook installed next reaches the manager through it.
    g_PersistentManager.store(manager, std::memory_order_release);
    SetForgetPersistentObjectFunction(&ForgetPersistentObjectOfManager);
    SetDefaultSerializedReferenceMapping(&g_ReferenceMapping);
    RegisterTypeConverters();
}

void CleanupPersistentManager()
{
    // The exchange gives the pointer to one caller only, so a repeated cleanup finds null and
    // deletes nothing.
    PathNamePersistentManager* manager = g_PersistentManager.exchange(nullptr, std::memory_order_acq_rel);
    SetDefaultSerializedReferenceMapping(nullptr);
    SetForgetPersistentObjectFunction(nullptr);
    if (manager != nullptr)
        ZOLVA_DELETE(manager, kMemManager);
    SerializedFile::ReleaseComparisonTrees();
}

PathNamePersistentManager* GetPersistentManagerPtr()
{
    return g_PersistentManager.load(std::memory_order_acquire);
}

PathNamePersistentManager& GetPersistentManager()
{
    // There is no null check: call this only between start-up and shut-down, and use
    // GetPersistentManagerPtr where the manager may be absent.
    return *g_PersistentManager.load(std::memory_order_acquire);
}
