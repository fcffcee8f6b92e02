/*
 * Keeps the process-wide set of handlers and decides which one serves a path. Mounted handlers are
 * asked from the newest to the oldest, and the root handler takes what they leave: the local file
 * system at first, a chain of local and archive handlers once an archive handler is created.
 * m_Lock guards the mount list and the root; the memory file system's use count, the hooks, the
 * current directory and the creation of the object have separate mutexes. GetFileSystem creates
 * the object on first use.
 */
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/HandlerChain.h"
#include "Runtime/FileSystem/LocalFileSystem.h"
#include "Runtime/FileSystem/MemoryFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/Mutex.h"

#include <atomic>
#include <cstring>

namespace
{
    std::atomic<FileSystem*> gFileSystem { nullptr };

    // A function-local static is built on first use, so the mutex also works when a static
    // initialiser of another file asks for the file system.
    Mutex& GetCreationMutex()
    {
        static Mutex sMutex;
        return sMutex;
    }

    // The engine's current directory; empty at start. Guarded by its own mutex because paths are
    // made absolute from any thread.
    char gCurrentDirectory[kFileEntryPathBufferSize] = "";

    Mutex& GetCurrentDirectoryMutex()
    {
        static Mutex sMutex;
        return sMutex;
    }

    Mutex& GetHooksMutex()
    {
        static Mutex sMutex;
        return sMutex;
    }

    // Constant-initialised: the archive layer may install its hooks from a static initialiser.
    PlayerDataArchiveHooks gArchiveHooks = { nullptr, nullptr, nullptr };
}

bool GetPlayerDataArchiveHooks(PlayerDataArchiveHooks& out)
{
    Mutex::AutoLock lock(GetHooksMutex());
    out = gArchiveHooks;
    return out.createHandler != nullptr && out.mountArchive != nullptr && out.destroyHandler != nullptr;
}

void SetPlayerDataArchiveHooks(const PlayerDataArchiveHooks* hooks)
{
    Mutex::AutoLock lock(GetHooksMutex());
    gArchiveHooks = hooks != nullptr ? *hooks : PlayerDataArchiveHooks { nullptr, nullptr, nullptr };
}

FileSystem::FileSystem()
    : m_Root(nullptr), m_Local(nullptr), m_PlayerDataArchive(nullptr), m_ArchiveHooks { nullptr, nullptr, nullptr }, m_Chain(nullptr), m_MemoryFileSystem(nullptr),
    m_Mounted(kMemFile), m_MemoryUseCount(0), m_Label(kMemFile)
{
    m_Local = ZOLVA_NEW(LocalFileSystemiPhone, m_Label)();
    m_Root = m_Local;
    m_MemoryFileSystem = ZOLVA_NEW(MemoryFileSystem, m_Label)("mem:/");
}

FileSystem::~FileSystem()
{
    ZOLVA_DELETE(m_MemoryFileSystem, m_Label);
    m_MemoryFileSystem = nullptr;
    if (m_PlayerDataArchive != nullptr)
    {
        m_ArchiveHooks.destroyHandler(m_PlayerDataArchive, m_Label);
        m_PlayerDataArchive = nullptr;
    }
    ZOLVA_DELETE(m_Chain, m_Label);
    m_Chain = nullptr;
    ZOLVA_DELETE(m_Local, m_Label);
    m_Local = nullptr;
    m_Root = nullptr;
}

FileSystemHandler* FileSystem::GetRootHandler()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_Root;
}

MemoryFileSystem* FileSystem::AcquireMemoryFileSystem()
{
    // The first user (count 0 to 1) mounts and the last (1 to 0) unmounts. Mount takes m_Lock
    // while m_MemoryMutex is held, so code that holds m_Lock must not call this.
    Mutex::AutoLock lock(m_MemoryMutex);
    if (m_MemoryUseCount++ <= 0)
        Mount(m_MemoryFileSystem);
    return m_MemoryFileSystem;
}

void FileSystem::ReleaseMemoryFileSystem()
{
    Mutex::AutoLock lock(m_MemoryMutex);
    if (m_MemoryUseCount-- == 1)
        Unmount(m_MemoryFileSystem);
}

bool FileSystem::MountPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    {
        // The enclosing block ends the entry's life before m_Lock is taken for writing. Building
        // an entry calls FindHandler, which takes the same lock for reading, so doing it under the
        // write lock could deadlock.
        FileEntryData entry(archivePath);
        if (entry.GetOwner() == nullptr || !entry.Exists())
            return false;
    }
    PrintfConsole("Loading player data from %s\n", archivePath);

    PlayerDataArchiveHooks hooks;
    const bool haveHooks = GetPlayerDataArchiveHooks(hooks);
    FileSystemHandler* archive = nullptr;
    {
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        // The handler is created once, and dataFolder matters only then; later calls mount their
        // archive into the same handler. createHandler runs under the write lock, so it must not
        // resolve paths through this object.
        if (m_PlayerDataArchive == nullptr && haveHooks)
        {
            m_PlayerDataArchive = hooks.createHandler(m_Label, dataFolder != nullptr ? dataFolder : "");
            if (m_PlayerDataArchive != nullptr)
            {
                // Kept so that the handler is used and destroyed through the set that created it,
                // even if SetPlayerDataArchiveHooks has replaced the global one.
                m_ArchiveHooks = hooks;
                m_Chain = ZOLVA_NEW(HandlerChain, m_Label)();
                m_Chain->PushHandler(m_Local);
                m_Chain->PushHandler(m_PlayerDataArchive);
                m_Root = m_Chain;
            }
        }
        archive = m_PlayerDataArchive;
    }

    // Runs without m_Lock, so the hook can look up paths. If it fails, the handler and the chain
    // stay installed.
    if (archive == nullptr || !m_ArchiveHooks.mountArchive(archive, archivePath))
    {
        PrintfConsole("Failed to install Player data archive: %s!\n", archivePath);
        return false;
    }
    return true;
}

// Counts down so that the latest matching mount wins. The pointer is used after the lock is gone,
// so a handler must outlive the entries attached to it, even once unmounted.
FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->CanHandlePath(path))
            return m_Mounted[i];
    return m_Root;
}

bool FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
        if (m_Mounted[i] == handler)
            return false;
    m_Mounted.push_back(handler);
    return true;
}

bool FileSystem::Unmount(FileSystemHandler* handler)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
    {
        if (m_Mounted[i] == handler)
        {
            m_Mounted.erase(m_Mounted.begin() + i);
            return true;
        }
    }
    return false;
}

// A handler is asked both questions before an older one gets a turn. The fallback is m_Local, not
// m_Root, so the archive chain has no part in this.
core::string FileSystem::ToAbsolute(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        FileSystemHandler* handler = m_Mounted[i];
        if (handler->IsAbsolute(path))
            return core::string(path);
        if (handler->ConvertsRelativePaths(path))
            return handler->ToAbsolute(path);
    }
    return m_Local->ToAbsolute(path);
}

bool FileSystem::IsAbsolute(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->IsAbsolute(path))
            return true;
    return m_Local->IsAbsolute(path);
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    FileEntryData entry(path);
    return entry.GetOwner() != nullptr && entry.GetOwner()->Delete(entry, recursive);
}

bool FileSystem::Enumerate(const char* path, FileEntryInfoList& list, bool recursive, int flags)
{
    FileEntryData entry(path);
    FileSystemHandler* owner = entry.GetOwner();
    if (owner == nullptr)
        return false;
    std::uint64_t total = 0;
    return owner->Enumerate(entry, list, recursive, total, flags);
}

core::string FileSystem::SetCurrentDirectory(const char* path)
{
    Mutex::AutoLock lock(GetCurrentDirectoryMutex());
    core::string previous(gCurrentDirectory);
    const size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length > kMaxFileEntryPathLength)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0,
            "Current directory not changed: path is too long (%zu characters, at most %d)", length, static_cast<int>(kMaxFileEntryPathLength));
        return previous;
    }
    // memcpy must not get a null pointer even for length 0; a null or empty path just clears the
    // directory.
    if (length != 0)
        std::memcpy(gCurrentDirectory, path, length);
    gCurrentDirectory[length] = '\0';
    return previous;
}

core::string FileSystem::GetCurrentDirectory()
{
    Mutex::AutoLock lock(GetCurrentDirectoryMutex());
    return core::string(gCurrentDirectory);
}

core::string FileSystem::GetApplicationContentsPath()
{
    return m_Local->GetApplicationContentsPath();
}

core::string FileSystem::GetLastErrorText()
{
    return m_Local->GetLastErrorText();
}

bool FileSystem::GetAvailableDiskSpace(const char* path, std::uint64_t& outBytes)
{
    return m_Local->GetAvailableDiskSpace(path, outBytes);
}

void InitializeFileSystem()
{
    Mutex::AutoLock lock(GetCreationMutex());
    // Checked again under the mutex, since two threads may both have found no object. The
    // FileSystem constructor runs with this mutex held and must not call GetFileSystem.
    if (gFileSystem.load(std::memory_order_acquire) == nullptr)
        gFileSystem.store(ZOLVA_NEW(FileSystem, kMemFile)(), std::memory_order_release);
}


void CleanupFileSystem()
{
    Mutex::AutoLock lock(GetCreationMutex());
    // The pointer is cleared before the object is destroyed. References from GetFileSystem become
    // invalid here, and a later call would create a new object.
    FileSystem* fileSystem = gFileSystem.exchange(nullptr);
    ZOLVA_DELETE(fileSystem, kMemFile);
}

FileSystem& GetFileSystem()
{
    // The acquire load pairs with the release store in InitializeFileSystem, so a non-null pointer
    // leads to a fully built object without taking the mutex.
    FileSystem* fileSystem = gFileSystem.load(std::memory_order_acquire);
    if (fileSystem == nullptr)
    {
        InitializeFileSystem();
        fileSystem = gFileSystem.load(std::memory_order_acquire);
    }
    return *fileSystem;
}

bool IsFileSystemInitialized()
{
    return gFileSystem.load(std::memory_order_acquire) != nullptr;
}
