#pragma once

// The handler of the device's own file system, on POSIX calls. It claims every path; errno values
// are recorded as FileEntryError codes; the descriptor of an open file lives in a heap cell in the
// entry's private word 1.

#include "Runtime/FileSystem/FileSystemHandler.h"

// Adds the application folders and a few local queries to the handler interface.
class LocalFileSystemHandler : public FileSystemHandler
{
public:
    virtual core::string GetApplicationPath() = 0;
    virtual core::string GetApplicationContentsPath() = 0;
    virtual core::string GetManagedPath() = 0;
    virtual core::string GetDataPath() = 0;
    virtual core::string GetApplicationFolder() = 0;
    virtual core::string GetCachesPath() = 0;
    virtual core::string GetLibraryPath() = 0;
    virtual core::string GetUserConfigPath() = 0;
    virtual core::string GetLastErrorText() = 0;
    virtual bool ReservedLocalQuery() = 0;
    virtual bool GetAvailableDiskSpace(const char* path, std::uint64_t& outBytes) = 0;
};

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix();
    ~LocalFileSystemPosix() override;

    // Open files
    bool Open(FileEntryData& entry, int permission, int behaviour) override;
    bool ReadAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override;
    bool Write(FileEntryData& entry, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, std::int64_t offset, int origin) override;
    std::uint64_t GetPosition(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, std::uint64_t size) override;
    std::uint64_t GetSize(FileEntryData& entry) override;

    // Paths and entries
    bool CanHandlePath(const char* path) override { return true; }
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override { return path != nullptr && path[0] == '/'; }
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetName() override { return "Local"; }
    bool GetParentDirectory(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool HasFlag4(FileEntryData& entry) override { return false; }
    bool IsSymLink(FileEntryData& entry) override;
    bool IsReadOnly(FileEntryData& entry) override;
    DateTime GetModificationDate(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool SetFlags(FileEntryData& entry, std::uint32_t mask, std::uint32_t value) override { return true; }
    bool CreateFile(FileEntryData& entry) override;
    bool CreateDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool ResolveRealPath(FileEntryData& entry, FileEntryData& out) override;
    bool Lock(FileEntryData& entry, int mode) override;
    bool SetReadOnly(FileEntryData& entry, bool readOnly) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool Move(FileEntryData& from, FileEntryData& to) override;
    bool ExistsWithOption(FileEntryData& entry, bool option) override;
    bool GetPhysicalLocation(FileEntryData& entry, core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize) override;
    bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, std::uint64_t& totalSize, int flags) override;
    bool Touch(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;
    bool ConvertsRelativePaths(const char* path) override { return true; }
    core::string GetLocalPath(const char* path) override { return core::string(path != nullptr ? path : ""); }

    // Local queries
    core::string GetApplicationPath() override;
    core::string GetApplicationContentsPath() override;
    core::string GetManagedPath() override;
    core::string GetDataPath() override;
    core::string GetApplicationFolder() override;
    core::string GetCachesPath() override;
    core::string GetLibraryPath() override;
    core::string GetUserConfigPath() override;
    core::string GetLastErrorText() override { return core::string(kMemString); }
    bool ReservedLocalQuery() override { return false; }
    bool GetAvailableDiskSpace(const char* path, std::uint64_t& outBytes) override;

protected:
    core::string GetHomeFolder();

private:
    core::string m_HomeFolder;
};

// The iOS form: the application is a bundle folder that holds "Data" (its contents path is the
// bundle itself), Library and Caches are the sandbox's (SandboxPaths.h), and file flags 1 and 8
// set or clear the file's backup-exclusion marker.
class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    core::string GetApplicationPath() override;
    core::string GetApplicationContentsPath() override { return GetApplicationPath(); }
    core::string GetCachesPath() override;
    core::string GetLibraryPath() override;
    // When the mask holds bit 1 or 8 and either the value holds one of them or the mask holds 8,
    // sets the marker (value holds 1 or 8) or removes it, answering whether that worked; any other
    // change answers true and does nothing.
    bool SetFlags(FileEntryData& entry, std::uint32_t mask, std::uint32_t value) override;
};

// The application bundle's folder: sets the bundle of the sandbox record (SandboxPaths.h).
void SetApplicationBundlePath(const char* path);
