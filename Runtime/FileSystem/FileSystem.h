#pragma once

// The process-wide virtual file system: a list of mounted handlers asked newest first, a local
// handler for the device's files and a root handler for every path no mounted handler claims
// (the local handler, or a chain of [local, player-data archive] once the player data archive is
// mounted). The "mem:/" handler is owned here and mounted while someone holds it.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/ReadWriteLock.h"

class FileSystemHandler;
class FileEntryInfoList;
class LocalFileSystemHandler;
class MemoryFileSystem;
class HandlerChain;

// How the archive layer builds the player-data archive handler; it installs these once (the
// file system does not depend on the archive code). Without them MountPlayerDataArchive fails.
struct PlayerDataArchiveHooks
{
    // A new archive handler allocated under label whose path prefix is dataFolder.
    FileSystemHandler* (*createHandler)(MemLabelId label, const char* dataFolder);
    // Mounts the archive file at archivePath into the handler (no mount prefix); true on success.
    bool (*mountArchive)(FileSystemHandler* handler, const char* archivePath);
    // Destroys a handler made by createHandler.
    void (*destroyHandler)(FileSystemHandler* handler, MemLabelId label);
};
// Null removes them.
void SetPlayerDataArchiveHooks(const PlayerDataArchiveHooks* hooks);
// The installed hooks; false when none are.
bool GetPlayerDataArchiveHooks(PlayerDataArchiveHooks& out);

class FileSystem
{
public:
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // The newest mounted handler that claims the path, else the root handler (which is not
    // asked). Never null. The handler stays valid only while its mounter keeps it mounted.
    FileSystemHandler* FindHandler(const char* path);
    // False for null or a handler already mounted. Mounted handlers stay owned by their mounter.
    bool Mount(FileSystemHandler* handler);
    // False when it was not mounted.
    bool Unmount(FileSystemHandler* handler);

    // Newest first: a handler for which the path is absolute keeps it; one that converts
    // relative paths converts it; else the local handler's answer.
    core::string ToAbsolute(const char* path);
    bool IsAbsolute(const char* path);

    // The "mem:/" handler; mounted on the first acquisition, unmounted on the last release.
    MemoryFileSystem* AcquireMemoryFileSystem();
    void ReleaseMemoryFileSystem();

    // Makes the player data archive at archivePath (in dataFolder) part of the root handler:
    // false without a message when the file is not there; prints "Loading player data from %s\n"
    // and, when the archive cannot be mounted, "Failed to install Player data archive: %s!\n".
    bool MountPlayerDataArchive(const char* dataFolder, const char* archivePath);
    FileSystemHandler* GetPlayerDataArchiveHandler() { return m_PlayerDataArchive; }

    bool Delete(const char* path, bool recursive);
    bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, int flags);

    // Changes only the engine's current-directory text, not the process's working directory.
    // A path longer than the limit is refused (logged) and the directory stays as it was; the
    // previous directory is returned either way.
    core::string SetCurrentDirectory(const char* path);
    core::string GetCurrentDirectory();

    LocalFileSystemHandler* GetLocalFileSystem() { return m_Local; }
    FileSystemHandler* GetRootHandler();
    core::string GetApplicationContentsPath();
    core::string GetLastErrorText();
    bool GetAvailableDiskSpace(const char* path, std::uint64_t& outBytes);

private:
    FileSystemHandler* m_Root;
    LocalFileSystemHandler* m_Local;
    FileSystemHandler* m_PlayerDataArchive;
    PlayerDataArchiveHooks m_ArchiveHooks;      // the hooks that made m_PlayerDataArchive
    HandlerChain* m_Chain;
    MemoryFileSystem* m_MemoryFileSystem;
    dynamic_array<FileSystemHandler*> m_Mounted;
    ReadWriteLock m_Lock;
    Mutex m_MemoryMutex;
    int m_MemoryUseCount;
    MemLabelId m_Label;
};

// Creates the file system (once; later calls do nothing). Called at engine start.
void InitializeFileSystem();
void CleanupFileSystem();
// The file system; created on first use when start-up has not created it yet.
FileSystem& GetFileSystem();
bool IsFileSystemInitialized();
