#pragma once

// A read-only file-system handler over the application's named data assets: with the prefix
// "res:", the path res:logo (or res:/logo) reads the asset named logo like a file.

#include "Runtime/FileSystem/FileSystemHandler.h"

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    explicit AssetCatalogFileSystemHandler(const char* prefix);
    ~AssetCatalogFileSystemHandler() override;

    bool Open(FileEntryData& entry, int permission, int behaviour) override;
    bool ReadAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData&, std::uint64_t, std::uint64_t, const void*, std::uint64_t*) override { return false; }
    bool Write(FileEntryData&, std::uint64_t, const void*, std::uint64_t*) override { return false; }
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, std::int64_t offset, int origin) override;
    std::uint64_t GetPosition(FileEntryData& entry) override;
    bool SetLength(FileEntryData&, std::uint64_t) override { return false; }
    std::uint64_t GetSize(FileEntryData& entry) override;

    bool CanHandlePath(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData&) override {}
    const char* GetName() override { return "AssetCatalog"; }
    bool IsDirectory(FileEntryData&) override { return false; }
    bool CreateDirectory(FileEntryData&) override { return false; }
    bool Delete(FileEntryData&, bool) override { return false; }
    bool Lock(FileEntryData&, int) override { return true; }
    bool GetPhysicalLocation(FileEntryData& entry, core::string&, std::uint64_t&, std::uint64_t&) override;
    bool Enumerate(FileEntryData&, FileEntryInfoList&, bool, std::uint64_t&, int) override { return false; }
    bool Exists(FileEntryData& entry) override;

    // The asset name of a path: after the prefix and any "/".
    const char* GetAssetName(const char* path) const;

private:
    core::string m_Prefix;
};
