#pragma once

// Claims "archive:/" paths while at least one asset bundle is loaded and hands every entry under
// it to an inner archive handler that holds the readers of all loaded bundles. Entries never stay
// owned by this handler: AttachEntry passes them on.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/FileSystem/FileSystemHandler.h"

class ArchiveFileSystem;
class ArchiveStorageReader;

class AssetBundleFileSystem : public FileSystemHandler
{
public:
    AssetBundleFileSystem(MemLabelId label, const char* prefix);
    ~AssetBundleFileSystem() override;

    // Mounts the handler when needed and adds the reader's nodes.
    bool AddArchive(ArchiveStorageReader* reader);
    // Removes the reader's nodes; the handler unmounts when no reader is left.
    bool RemoveArchive(ArchiveStorageReader* reader);
    bool IsMounted() const { return m_Mounted; }
    ArchiveFileSystem* GetInner() const { return m_Inner; }

    bool CanHandlePath(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetName() override { return "ArchiveRedirect"; }
    bool GetPhysicalLocation(FileEntryData& entry, core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize) override;
    bool Lock(FileEntryData& entry, int mode) override;

    bool Open(FileEntryData&, int, int) override { return false; }
    bool ReadAt(FileEntryData&, std::uint64_t, std::uint64_t, void*, std::uint64_t*) override { return false; }
    bool Read(FileEntryData&, std::uint64_t, void*, std::uint64_t*) override { return false; }
    bool WriteAt(FileEntryData&, std::uint64_t, std::uint64_t, const void*, std::uint64_t*) override { return false; }
    bool Write(FileEntryData&, std::uint64_t, const void*, std::uint64_t*) override { return false; }
    bool Close(FileEntryData&) override { return false; }
    bool Seek(FileEntryData&, std::int64_t, int) override { return false; }
    std::uint64_t GetPosition(FileEntryData&) override { return 0; }
    bool SetLength(FileEntryData&, std::uint64_t) override { return false; }
    std::uint64_t GetSize(FileEntryData&) override { return 0; }
    bool IsDirectory(FileEntryData&) override { return false; }
    bool CreateDirectory(FileEntryData&) override { return false; }
    bool Delete(FileEntryData&, bool) override { return false; }
    bool Enumerate(FileEntryData&, FileEntryInfoList&, bool, std::uint64_t&, int) override { return false; }
    bool Exists(FileEntryData&) override { return false; }

private:
    void UnmountWhenIdle();

    ArchiveFileSystem* m_Inner;
    core::string m_Prefix;
    bool m_Mounted;
    MemLabelId m_Label;
};

// The process's instance, made on first use with the asset-bundle module's prefix.
AssetBundleFileSystem* GetAssetBundleFileSystem();
// Deletes the instance (shut-down; it does not unmount it).
void CleanupAssetBundleFileSystem();
