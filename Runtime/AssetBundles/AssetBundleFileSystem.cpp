/*
 * Redirects paths that start with the archive prefix to one inner ArchiveFileSystem. The inner
 * handler is made with the first archive and kept until destruction, while the mount in the global
 * file system comes and goes with the readers. AddArchive and RemoveArchive both finish through
 * UnmountWhenIdle, which keeps the mount state in step with the reader count.
 */
#include "Runtime/AssetBundles/AssetBundleFileSystem.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/LocalFileSystem.h"
#include "Runtime/Misc/IAssetBundle.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"

#include <cstring>

namespace
{
    AssetBundleFileSystem* gAssetBundleFileSystem = nullptr;
}

AssetBundleFileSystem::AssetBundleFileSystem(MemLabelId label, const char* prefix)
    : m_Inner(nullptr), m_Prefix(prefix), m_Mounted(false), m_Label(label)
{
}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    if (m_Inner != nullptr)
        ZOLVA_DELETE(m_Inner, m_Label);
}

bool AssetBundleFileSystem::AddArchive(ArchiveStorageReader* reader)
{
    if (!m_Mounted)
        m_Mounted = GetFileSystem().Mount(this);
    if (m_Inner == nullptr)
        m_Inner = ZOLVA_NEW(ArchiveFileSystem, m_Label)(m_Label, m_Prefix.c_str());
    const bool added = m_Inner->AddReader(reader);
    // If this was the first reader and it was refused, the mount made above is taken back; with
    // other readers present it stays.
    if (!added)
        UnmountWhenIdle();
    return added;
}

// The result tells whether an inner handler exists, not whether this reader was registered with
// it.
bool AssetBundleFileSystem::RemoveArchive(ArchiveStorageReader* reader)
{
    if (m_Inner == nullptr)
        return false;
    m_Inner->RemoveReader(reader);
    UnmountWhenIdle();
    return true;
}

void AssetBundleFileSystem::UnmountWhenIdle()
{
    if (m_Mounted && m_Inner != nullptr && !m_Inner->HasReaders())
    {
        GetFileSystem().Unmount(this);
        m_Mounted = false;
    }
}

bool AssetBundleFileSystem::CanHandlePath(const char* path)
{
    return IsAbsolute(path);
}

bool AssetBundleFileSystem::IsAbsolute(const char* path)
{
    // The comparison is case-sensitive and covers the prefix length: with "archive:/" the first
    // nine characters decide. A null path is not absolute.
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

core::string AssetBundleFileSystem::ToAbsolute(const char* path)
{
    if (IsAbsolute(path))
        return core::string(path);
    return AppendPathName(m_Prefix, core::string(path));
}

void AssetBundleFileSystem::AttachEntry(FileEntryData& entry)
{
    // Without an inner handler no archive was ever added, so the entry goes to the local file
    // system instead of staying unattached.
    if (m_Inner != nullptr)
        m_Inner->AttachEntry(entry);
    else
        GetFileSystem().GetLocalFileSystem()->AttachEntry(entry);
}

bool AssetBundleFileSystem::GetPhysicalLocation(FileEntryData& entry, core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize)
{
    return m_Inner != nullptr && m_Inner->GetPhysicalLocation(entry, outPath, outOffset, outSize);
}

bool AssetBundleFileSystem::Lock(FileEntryData& entry, int mode)
{
    // The error is set on the entry, so a caller can tell an unsupported lock from one that is
    // held elsewhere.
    entry.SetError(kFileEntryNotSupported);
    return false;
}

AssetBundleFileSystem* GetAssetBundleFileSystem()
{
    if (gAssetBundleFileSystem == nullptr)
    {
        IAssetBundle* module = GetAssetBundleInterface();
        // The prefix is fixed by the first call; a module that appears later does not change it.
        const char* prefix = module != nullptr ? module->GetArchiveProtocol() : "archive:/";
        gAssetBundleFileSystem = ZOLVA_NEW(AssetBundleFileSystem, kMemFile)(kMemFile, prefix);
    }
    return gAssetBundleFileSystem;
}

void CleanupAssetBundleFileSystem()
{
    if (gAssetBundleFileSystem != nullptr)
    {
        ZOLVA_DELETE(gAssetBundleFileSystem, kMemFile);
        // Clearing the pointer lets a later GetAssetBundleFileSystem build a new instance.
        gAssetBundleFileSystem = nullptr;
    }
}
