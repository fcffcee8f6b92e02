/*
 * Turns bundle bytes from memory, a file, a download or the cache into a registered AssetBundle,
 * and takes such a bundle apart again. Streamed bytes go through FeedStream into a converter,
 * which calls back to choose the storage folder and open "__data"; FinishStream checks the CRC,
 * commits a download and opens the result as an archive. ConvertToAssetBundle then mounts that
 * archive, opens its serialized files and hands archive and storage to the bundle. The first
 * result code set stops the later stages. UnloadAssetBundle releases the same resources from the
 * top down.
 */
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleDownloadCache.h"
#include "Runtime/AssetBundles/AssetBundleFileSystem.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/AssetBundles/CacheFolders.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace
{
    // 0x20000 is 131072 bytes, so converted data is written in blocks of 128 KiB.
    const std::uint32_t kOutputBlockSize = 0x20000;
    const std::uint64_t kCRCReadSize = 32768;
    // The options the serialized files of a bundle are opened with.
    const std::uint32_t kBundleFileOptions = 256;
    // The "already loaded" test and the opening of a bundle's files are one step: two
    // integrations of the same bundle cannot both pass the test.
    Mutex gIntegrationMutex;

    // Each text has exactly one %s, which SetResult fills with the operation's name. A code
    // without a case of its own gets the internal error text.
    const char* DefaultResultMessage(int code)
    {
        switch (code)
        {
            case AssetBundleLoadFromAsyncOperation::kResultCancelled: return "Cancelled loading AssetBundle '%s'.";
            case AssetBundleLoadFromAsyncOperation::kResultInvalidCRC: return "AssetBundle '%s' has invalid crc!";
            case AssetBundleLoadFromAsyncOperation::kResultCacheFailed: return "Failed to initialize cache for the AssetBundle '%s'.";
            case AssetBundleLoadFromAsyncOperation::kResultNotAnAssetBundle: return "The '%s' file is not a valid AssetBundle.";
            case AssetBundleLoadFromAsyncOperation::kResultNoSerializedData:
                return "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.";
            case AssetBundleLoadFromAsyncOperation::kResultIncompatible:
                return "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target.";
            case AssetBundleLoadFromAsyncOperation::kResultAlreadyLoaded:
                return "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already loaded.";
            case AssetBundleLoadFromAsyncOperation::kResultReadFailed: return "Failed to read data for the AssetBundle '%s'.";
            case AssetBundleLoadFromAsyncOperation::kResultDecompressFailed: return "Failed to decompress data for the AssetBundle '%s'.";
            default: return "The AssetBundle '%s' can't be loaded because of internal error.";
        }
    }

    // Both values are printed as hexadecimal without leading zeros, so 0x0000abcd appears as abcd.
    core::string FormatCRCMismatch(std::uint32_t expected, std::uint32_t actual, const core::string& name)
    {
        char text[1024];
        std::snprintf(text, sizeof(text), "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", expected, actual,
            name.c_str());
        return core::string(text);
    }

    // The paths of the bundle's serialized files: mount prefix joined with each such node.
    void CollectSerializedFilePaths(const ArchiveStorageReader& reader, const core::string& mountPrefix, dynamic_array<core::string>& out)
    {
        for (const ArchiveNode& node : reader.GetNodes())
            if (node.flags & kNodeSerializedFile)
                out.push_back(mountPrefix + node.path);
    }

    // A storage folder that is not a cache entry is deleted: only ever a "mem:/" folder or a
    // download's temporary folder under the cache root, whatever the path says.
    void DeleteTemporaryStorage(const core::string& path)
    {
        if (path.compare(0, 5, "mem:/") == 0 || IsPathInsideFolder(path, GetCachingFolder("Temp", false)))
            DeleteFileOrDirectory(path, true);
        else
            ErrorStringFormat("Refusing to delete the asset bundle storage '%s': it is no temporary folder", path.c_str());
    }

    // A rollback passes the full path list, including files its loop had not reached.
    void UnloadFiles(const dynamic_array<core::string>& paths)
    {
        PersistentManager& manager = GetPersistentManager();
        for (const core::string& path : paths)
            manager.UnloadFile(path.c_str(), true);
    }
}

// ---------------------------------------------------------------------------------------------
// The common part

AssetBundleLoadFromAsyncOperation::AssetBundleLoadFromAsyncOperation(MemLabelId label)
    : PreloadManagerOperation(label), m_StorageInCache(false), m_MemoryFileSystemAcquired(false), m_ArchiveStorage(nullptr),
      m_AssetBundleInstanceID(kInstanceIDNone), m_ExpectedCRC(0), m_Result(kResultNone), m_Name("<no name>"), m_CheckCompatibility(true),
      m_IntegrationReferenceReleased(false)
{
    // One reference for the creator, one for the integration (or Cancel).
    Retain();
}

AssetBundleLoadFromAsyncOperation::~AssetBundleLoadFromAsyncOperation()
{
    // The archive reads a file inside the storage folder, so it is released before the folder is
    // deleted.
    ReleaseArchive();
    ReleaseStorage();
}

void AssetBundleLoadFromAsyncOperation::ReleaseArchive()
{
    if (m_ArchiveStorage != nullptr)
    {
        m_ArchiveStorage->Release();
        m_ArchiveStorage = nullptr;
    }
}

void AssetBundleLoadFromAsyncOperation::ReleaseStorage()
{
    if (!m_StoragePath.empty())
    {
        // A cache entry outlives the operation and just loses its in-use mark; other storage
        // belongs to this operation and is deleted.
        if (m_StorageInCache)
            GetCachingManager().ReleaseInUse(m_StoragePath);
        else
            DeleteTemporaryStorage(m_StoragePath);
        m_StoragePath.clear();
    }
    // Comes after the deletion above, because a "mem:/" folder can be removed only while the
    // memory file system is still held.
    if (m_MemoryFileSystemAcquired)
    {
        GetFileSystem().ReleaseMemoryFileSystem();
        m_MemoryFileSystemAcquired = false;
    }
}

bool AssetBundleLoadFromAsyncOperation::ReleaseIntegrationReference()
{
    // The exchange lets exactly one caller through, so integration and Cancel cannot both drop the
    // reference.
    if (m_IntegrationReferenceReleased.exchange(true, std::memory_order_acq_rel))
        return false;
    // This may be the last reference and destroy the object, so no member is touched afterwards.
    Release();
    return true;
}

void AssetBundleLoadFromAsyncOperation::SetResult(int code, const char* message)
{
    int expected = kResultNone;
    // The first code wins. When a CRC mismatch has been recorded deep inside CompleteConversion,
    // the general decompression failure that FinishStream sets afterwards is ignored and the
    // precise message survives.
    if (code == kResultNone || !m_Result.compare_exchange_strong(expected, code, std::memory_order_acq_rel))
        return;
    Mutex::AutoLock lock(m_ResultLock);
    if (message != nullptr)
    {
        m_ResultMessage = message;
        return;
    }
    char text[2048];
    // The name is passed as an argument and never as the format, so percent signs in a URL or path
    // are printed as they are.
    std::snprintf(text, sizeof(text), DefaultResultMessage(code), m_Name.c_str());
    m_ResultMessage = text;
}

core::string AssetBundleLoadFromAsyncOperation::GetResultMessage()
{
    Mutex::AutoLock lock(m_ResultLock);
    return m_ResultMessage;
}

void AssetBundleLoadFromAsyncOperation::ReportError()
{
    const int result = GetResult();
    // A cancelled load is the caller's own wish and is not logged as an error.
    if (result == kResultNone || result == kResultCancelled)
        return;
    ErrorString(GetResultMessage().c_str());
}

void AssetBundleLoadFromAsyncOperation::Cancel()
{
    // Recording the code is enough to stop the load: ConvertToAssetBundle checks it first and
    // drops the archive.
    SetResult(kResultCancelled);
}

void AssetBundleLoadFromAsyncOperation::FinishOnMainThread()
{
    if (!ConvertToAssetBundle())
        ReportError();
}

void AssetBundleLoadFromAsyncOperation::ExecuteSynchronously()
{
    // Once only: a second call, or one after Cancel, must neither integrate again nor release
    // the integration's reference a second time.
    if (m_IntegrationReferenceReleased.load(std::memory_order_acquire))
        return;
    if (!ConvertToAssetBundle())
        ReportError();
    // The reference goes whether or not the conversion succeeded; a failed operation is not
    // integrated a second time.
    ReleaseIntegrationReference();
}

// Returns 0 when the archive is ready in m_ArchiveStorage, 1 when it is readable but not in a form
// that can be used directly, and -1 when opening or the CRC check failed. In the last two cases
// m_ArchiveStorage is null.
int AssetBundleLoadFromAsyncOperation::InitializeArchive(const core::string& path)
{
    ReleaseArchive();
    ArchiveStorageReader* reader = NewSharedObject<ArchiveStorageReader>(kMemFile);
    FileEntryData entry(path.c_str());
    if (reader->Initialize(entry, 0, true) != 0)
    {
        reader->Release();
        return -1;
    }
    // Loaded objects are read at arbitrary positions later, so an archive with an incomplete
    // directory or with blocks compressed as a stream is turned down here.
    if (!reader->IsDirectoryComplete() || reader->HasStreamedCompressedBlocks())
    {
        reader->CloseFile();
        reader->Release();
        return 1;
    }
    // The reader's first reference passes to the member without a Retain, which is why the CRC
    // failure below ends with ReleaseArchive and not with a Release of its own.
    m_ArchiveStorage = reader;
    if (!VerifyCRC())
    {
        reader->CloseFile();
        ReleaseArchive();
        return -1;
    }
    // The directory stays in the reader after its file is closed; ConvertToAssetBundle works from
    // those nodes.
    reader->CloseFile();
    return 0;
}

// Computes the checksum over the uncompressed contents, so the same expected value holds whether
// the stored copy is LZ4 or uncompressed.
bool AssetBundleLoadFromAsyncOperation::VerifyCRC()
{
    if (m_ArchiveStorage == nullptr)
        return false;
    // Zero means that the caller asked for no check.
    if (m_ExpectedCRC == 0)
        return true;
    dynamic_array<std::uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(kCRCReadSize);
    const std::uint64_t total = m_ArchiveStorage->GetTotalUncompressedSize();
    std::uint32_t state = CRC32Begin();
    std::uint64_t position = 0;
    while (position < total)
    {
        // The last piece is cut to what is left: 70000 bytes are read as 32768, 32768 and 4464.
        const std::uint64_t want = total - position < kCRCReadSize ? total - position : kCRCReadSize;
        std::uint64_t got = 0;
        // A failed or empty read ends the loop instead of repeating forever; the checksum then
        // covers just the bytes read so far.
        if (!m_ArchiveStorage->Read(position, want, buffer.data(), &got) || got == 0)
            break;
        state = CRC32Update(state, buffer.data(), (size_t)got);
        position += got;
    }
    const std::uint32_t crc = CRC32Finish(state);
    if (crc != m_ExpectedCRC)
    {
        SetResult(kResultInvalidCRC, FormatCRCMismatch(m_ExpectedCRC, crc, m_Name).c_str());
        return false;
    }
    return true;
}

bool AssetBundleLoadFromAsyncOperation::ConvertToAssetBundle()
{
    // Something went wrong or was cancelled earlier. The archive is released at once rather than
    // when the operation is destroyed.
    if (GetResult() != kResultNone)
    {
        ReleaseArchive();
        return false;
    }
    if (m_ArchiveStorage == nullptr)
        return false;
    const dynamic_array<ArchiveNode>& nodes = m_ArchiveStorage->GetNodes();
    if (nodes.empty())
    {
        SetResult(kResultNoSerializedData);
        return false;
    }
    // The first node's path names the mount folder for the whole archive. UnloadAssetBundle
    // derives the prefix from the same node, so both arrive at the same file paths.
    m_ArchiveStorage->SetMountPrefix(AssetBundle::GetArchiveFolderName(nodes[0].path));
    const core::string mountPrefix = AssetBundle::GetArchiveMountPrefix(nodes[0].path);
    dynamic_array<core::string> paths(kMemTempAlloc);
    CollectSerializedFilePaths(*m_ArchiveStorage, mountPrefix, paths);
    // An archive taken straight from the cache never passed OnArchiveDirectoryReady, so the test
    // for serialized files is needed here too.
    if (paths.empty())
    {
        SetResult(kResultNoSerializedData);
        return false;
    }

    PersistentManager& manager = GetPersistentManager();
    {
        Mutex::AutoLock integration(gIntegrationMutex);
        for (const core::string& path : paths)
        {
            // Every path is tested before anything is mounted, so this exit has nothing to undo.
            if (manager.IsFileOpen(path.c_str()))
            {
                SetResult(kResultAlreadyLoaded);
                return false;
            }
        }
        AssetBundleFileSystem* fileSystem = GetAssetBundleFileSystem();
        // The archive has to be mounted first, because the serialized files are opened through
        // paths under its mount prefix.
        fileSystem->AddArchive(m_ArchiveStorage);
        // Runs in the reverse order of the set-up: the files are closed while the archive that
        // backs them is still mounted.
        auto undo = [&]() {
            UnloadFiles(paths);
            fileSystem->RemoveArchive(m_ArchiveStorage);
        };
        for (const core::string& path : paths)
        {
            if (!manager.LoadFileUnderPathName(path.c_str(), path.c_str(), kBundleFileOptions, 0, -1))
            {
                SetResult(kResultIncompatible);
                undo();
                return false;
            }
        }
        if (m_CheckCompatibility)
        {
            // Compatibility is checked after all files are open, since the check takes the path of
            // an opened file.
            for (const core::string& path : paths)
            {
                core::string message;
                if (!CheckSerializedFileCompatibility(path, m_Name, message))
                {
                    SetResult(kResultIncompatible, message.c_str());
                    undo();
                    return false;
                }
            }
        }
    }
    // The mutex is free again by now. That is enough, because the files are open and a second
    // integration of the same bundle fails its IsFileOpen test.
    return CreateAssetBundle(paths) != nullptr;
}

AssetBundle* AssetBundleLoadFromAsyncOperation::CreateAssetBundle(const dynamic_array<core::string>& paths)
{
    PersistentManager& manager = GetPersistentManager();
    AssetBundle* bundle = nullptr;
    // The bundle object is looked for under the local ids 1 and 2 of the first serialized file.
    // Checking the stored class first avoids loading an object of another type just to reject it.
    for (std::int64_t local = 1; local <= 2 && bundle == nullptr; ++local)
    {
        const RTTI* type = manager.GetClassInFile(paths[0].c_str(), local);
        if (type == nullptr || !type->IsDerivedFrom(TypeOf<AssetBundle>()))
            continue;
        const InstanceID id = manager.GetInstanceIDFromPathAndPathID(paths[0].c_str(), local);
        PPtr<AssetBundle> reference;
        reference.SetInstanceID(id);
        bundle = reference;
    }
    if (bundle == nullptr)
    {
        // A file without a bundle object still gets one, made empty, so that archive and storage
        // have an owner that can be unloaded.
        bundle = CreateObjectFromCode<AssetBundle>();
        bundle->m_RuntimeCompatibility = 0;
    }
    // Ownership moves without a Retain: the bundle takes over the operation's reference, and
    // clearing the member keeps the destructor from releasing it again.
    bundle->m_ArchiveStorage = m_ArchiveStorage;
    m_ArchiveStorage = nullptr;
    bundle->m_StoragePath = m_StoragePath;
    bundle->m_StorageInCache = m_StorageInCache;
    bundle->m_HoldsMemoryFileSystem = m_MemoryFileSystemAcquired;
    // With an empty path and a false flag, the operation's ReleaseStorage leaves alone what the
    // bundle now owns.
    m_StoragePath.clear();
    m_MemoryFileSystemAcquired = false;

    if (m_CheckCompatibility)
    {
        core::string message;
        if (!bundle->CheckRuntimeCompatibility(m_Name, message))
        {
            SetResult(kResultIncompatible, message.c_str());
            // The bundle already owns the archive, storage and open files, so a full unload cleans
            // up here and not the undo step of ConvertToAssetBundle.
            UnloadAssetBundle(bundle, true);
            return nullptr;
        }
    }
    GetAssetBundleManager().RegisterAssetBundle(bundle);
    // The id is stored last, so a thread that reads it finds a bundle that is already registered.
    m_AssetBundleInstanceID.store(bundle->GetInstanceID(), std::memory_order_release);
    return bundle;
}

// ---------------------------------------------------------------------------------------------
// Streams

AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation(MemLabelId label)
    : AssetBundleLoadFromAsyncOperation(label), m_Converter(nullptr), m_ConversionProgress(0.0f), m_UseConverterThread(false)
{
}

AssetBundleLoadFromStreamAsyncOperation::~AssetBundleLoadFromStreamAsyncOperation()
{
    // The converter holds a pointer to this operation and calls back into it, so it is destroyed
    // before the base class part goes.
    DestroyConverter();
}

void AssetBundleLoadFromStreamAsyncOperation::DestroyConverter()
{
    if (m_Converter != nullptr)
    {
        ZOLVA_DELETE(m_Converter, kMemFile);
        m_Converter = nullptr;
    }
}

float AssetBundleLoadFromStreamAsyncOperation::GetProgress()
{
    // A loaded bundle counts as complete whatever the two parts below say.
    if (GetAssetBundleInstanceID() != kInstanceIDNone)
        return 1.0f;
    // Conversion makes up nine tenths: with nothing from the base class and half of the stream
    // converted, the result is 0.45.
    return 0.1f * PreloadManagerOperation::GetProgress() + 0.9f * m_ConversionProgress.load(std::memory_order_relaxed);
}

void AssetBundleLoadFromStreamAsyncOperation::SetPriority(int priority)
{
    PreloadManagerOperation::SetPriority(priority);
    // Before the first piece there is no converter; FeedStream then passes the priority stored in
    // the base class to the one it makes.
    if (m_Converter != nullptr)
        m_Converter->SetWorkerPriority(priority);
}

bool AssetBundleLoadFromStreamAsyncOperation::FeedStream(const void* data, std::uint64_t size)
{
    // Pieces are refused once a result is set, and also when the archive is already open, for
    // example after a cache hit.
    if (GetResult() != kResultNone || m_ArchiveStorage != nullptr)
        return false;
    if (m_Converter == nullptr)
    {
        m_Converter = ZOLVA_NEW(ArchiveStorageConverter, kMemFile)(this, m_UseConverterThread);
        m_Converter->SetWorkerPriority(GetPriority());
    }
    // An empty piece is accepted and still creates the converter. A negative answer from Feed
    // means failure; if a callback has already recorded a more exact code, SetResult keeps that
    // one.
    if (data != nullptr && size != 0 && m_Converter->Feed(data, size) < 0)
    {
        SetResult(kResultDecompressFailed);
        return false;
    }
    m_ConversionProgress.store(m_Converter->GetProgress(), std::memory_order_relaxed);
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::FinishStream()
{
    if (GetResult() != kResultNone || m_ArchiveStorage != nullptr)
        return false;
    if (!CompleteConversion())
    {
        SetResult(kResultDecompressFailed);
        return false;
    }
    m_ConversionProgress.store(1.0f, std::memory_order_relaxed);
    return true;
}

// Ends the conversion and opens its output in a fixed order: stop the converter, check the CRC,
// commit to the cache, then open the data at its final place. The check precedes the commit, so
// data with a wrong checksum does not enter the cache.
bool AssetBundleLoadFromStreamAsyncOperation::CompleteConversion()
{
    if (m_Converter == nullptr)
        return false;
    std::uint32_t reported = 0;
    const bool finished = m_Converter->Finish(&reported);
    // The converter is gone before its output file is opened for reading or its folder is moved.
    DestroyConverter();
    // An empty storage path means the stream ended before its header was complete, so no output
    // was ever opened.
    if (!finished || GetResult() != kResultNone || m_StoragePath.empty())
        return false;

    const core::string dataPath = AppendPathName(m_StoragePath, "__data");
    if (m_ExpectedCRC != 0)
    {
        if (reported == 0)
        {
            // The bytes were copied unchanged: the check has to read them.
            if (InitializeArchive(dataPath) != 0)
                return false;
            // This reader was opened on the temporary path, which a commit is about to move; it is
            // opened anew below.
            ReleaseArchive();
        }
        else if (reported != m_ExpectedCRC)
        {
            SetResult(kResultInvalidCRC, FormatCRCMismatch(m_ExpectedCRC, reported, m_Name).c_str());
            return false;
        }
        // The data has passed the check, so clearing the value spares the InitializeArchive call
        // below from reading everything once more.
        m_ExpectedCRC = 0;
    }
    if (!CommitToCache())
        return false;
    // The path is built again because a commit changes m_StoragePath; dataPath may point to a
    // folder that has moved.
    return InitializeArchive(AppendPathName(m_StoragePath, "__data")) == 0;
}

bool AssetBundleLoadFromStreamAsyncOperation::PrepareMemoryOutput(ArchiveStorageConverter& converter)
{
    // The flag pairs one acquire with one release, which is done by ReleaseStorage or, after the
    // handover, by UnloadAssetBundle.
    if (!m_MemoryFileSystemAcquired)
    {
        GetFileSystem().AcquireMemoryFileSystem();
        m_MemoryFileSystemAcquired = true;
    }
    core::string base = "ZolvaAssetBundle";
    if (const dynamic_array<ArchiveNode>* nodes = converter.GetSourceNodes())
    {
        // A node path is the bundle's data: only its last component names the folder.
        if (!nodes->empty() && !(*nodes)[0].path.empty())
            base = GetLastPathNameComponent((*nodes)[0].path);
    }
    // These names would not give a folder of their own below "mem:/": "." is the root itself and
    // ".." points above it.
    if (base.empty() || base == "." || base == "..")
        base = "ZolvaAssetBundle";
    const core::string folder = CreateTemporaryCacheDirectory(AppendPathName("mem:/", base), 100);
    if (folder.empty())
        return false;
    m_StoragePath = folder;
    // Marks the folder as the operation's own, so that releasing the storage deletes it.
    m_StorageInCache = false;
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::OnArchiveHeaderReady(ArchiveStorageConverter& converter, ArchiveStorageReader&)
{
    // The cache is tried first. When it cannot take the bundle, the data goes to memory and the
    // load continues; the operation fails when neither works.
    if (!PrepareCacheOutput(converter) && !PrepareMemoryOutput(converter))
    {
        SetResult(kResultCacheFailed);
        return false;
    }
    SetFileFlags(m_StoragePath, 3, 3);
    // The cache's compression setting is applied to storage in memory as well.
    const int compression = GetCachingManager().GetCompressionEnabled() ? kCompressionLz4 : kCompressionNone;
    if (!converter.OpenOutput(AppendPathName(m_StoragePath, "__data"), compression, kOutputBlockSize))
    {
        SetResult(kResultDecompressFailed);
        return false;
    }
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::OnArchiveDirectoryReady(ArchiveStorageConverter&, ArchiveStorageReader& reader)
{
    // One serialized file is enough. An archive without any is valid as such but holds no objects,
    // so the load is refused with its own code.
    for (const ArchiveNode& node : reader.GetNodes())
        if (node.flags & kNodeSerializedFile)
            return true;
    SetResult(kResultNotAnAssetBundle);
    return false;
}

std::uint64_t AssetBundleLoadFromStreamAsyncOperation::GetStorageSize() const
{
    // The size is known just while the converter exists; before the first piece and after the end
    // of the stream the answer is 0.
    return m_Converter != nullptr ? m_Converter->GetSourceTotalSize() : 0;
}

void AssetBundleLoadFromStreamAsyncOperation::Cancel()
{
    // After the integration there is nothing left to cancel; a loaded bundle stays loaded.
    if (m_IntegrationReferenceReleased.load(std::memory_order_acquire))
        return;
    // Set before the converter is stopped, so that failures caused by stopping it cannot replace
    // the cancelled code and be logged as errors.
    SetResult(kResultCancelled);
    if (m_Converter != nullptr)
    {
        // The checksum is of no interest here, hence the null argument; the call ends the
        // conversion before the converter is deleted.
        m_Converter->Finish(nullptr);
        DestroyConverter();
    }
    // Comes last, because it may destroy the operation.
    ReleaseIntegrationReference();
}

AssetBundleLoadFromMemoryAsyncOperation::AssetBundleLoadFromMemoryAsyncOperation(MemLabelId label)
    : AssetBundleLoadFromStreamAsyncOperation(label)
{
    // Bytes in memory have no path, so this word stands for the bundle in error messages.
    m_Name = "Memory";
    m_UseConverterThread = true;
}

// ---------------------------------------------------------------------------------------------
// Downloads and the cache

AssetBundleLoadFromCacheAsyncOperation::AssetBundleLoadFromCacheAsyncOperation(MemLabelId label, const core::string& url,
    const core::string& cacheName, const Hash128& hash)
    : AssetBundleLoadFromStreamAsyncOperation(label), m_Cache(ZOLVA_NEW(AssetBundleDownloadCache, kMemFile)(url, cacheName, hash))
{
    // The URL serves as the bundle's name in messages, including those that the cache commit
    // writes.
    m_Name = url;
    m_UseConverterThread = true;
}

AssetBundleLoadFromCacheAsyncOperation::~AssetBundleLoadFromCacheAsyncOperation()
{
    // A download that ended before its commit leaves the temporary folder to the next start's
    // clean-up, which removes it once its lock is gone.
    DestroyConverter();
    // Deleting the cache object closes and removes the lock file. It happens before the base
    // destructor runs ReleaseStorage on m_StoragePath.
    ZOLVA_DELETE(m_Cache, kMemFile);
}

const core::string& AssetBundleLoadFromCacheAsyncOperation::GetCacheFolderName() const
{
    return m_Cache->GetCacheFolderName();
}

bool AssetBundleLoadFromCacheAsyncOperation::TryLoadFromCache()
{
    // The callback leaves the opened reader in m_ArchiveStorage. After a hit FeedStream and
    // FinishStream therefore refuse to work, and the operation can go straight to its integration.
    const bool found = m_Cache->TryLoadFromCache([this](const core::string& dataPath) { return InitializeArchive(dataPath) == 0; });
    if (!found)
        return false;
    m_StoragePath = m_Cache->GetStoragePath();
    // TryLoadFromCache marked the folder as in use, and this flag makes ReleaseStorage drop that
    // mark again.
    m_StorageInCache = true;
    return true;
}

bool AssetBundleLoadFromCacheAsyncOperation::PrepareCacheOutput(ArchiveStorageConverter& converter)
{
    const int compression = GetCachingManager().GetCompressionEnabled() ? kCompressionLz4 : kCompressionNone;
    // The space is asked for before any output exists. Recompressed data has to be estimated,
    // whereas data that is copied unchanged needs exactly its source size. The compression chosen
    // here has to match the one OnArchiveHeaderReady opens the output with.
    const std::uint64_t needed = converter.NeedsRecompression(compression) ? converter.EstimateRecompressedSize() : converter.GetSourceTotalSize();
    if (!m_Cache->PrepareCacheOutput(needed))
        return false;
    m_StoragePath = m_Cache->GetStoragePath();
    // Until the commit the temporary folder is not a cache entry: nothing to release.
    m_StorageInCache = false;
    return true;
}

bool AssetBundleLoadFromCacheAsyncOperation::CommitToCache()
{
    // Storage in memory is not inside the temporary cache folder, so a bundle that could not be
    // cached leaves here with success and loads from where it is.
    if (m_Cache->GetCacheFolderName().empty() || m_StoragePath.empty() || !IsPathInsideFolder(m_StoragePath, GetCachingFolder("Temp", false)))
        return true;
    core::string message;
    if (!m_Cache->CommitToCache(m_Name, &message))
    {
        // The commit removed the temporary folder already.
        m_StoragePath.clear();
        SetResult(kResultCacheFailed, message.c_str());
        return false;
    }
    m_StoragePath = m_Cache->GetStoragePath();
    // The commit marked the final folder as in use, so releasing the storage now means dropping
    // that mark and no longer deleting.
    m_StorageInCache = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Entry points

AssetBundle* LoadAssetBundleFromMemory(const void* bytes, std::uint64_t size, std::uint32_t expectedCRC)
{
    // Empty input gives null without an operation and without a logged error.
    if (bytes == nullptr || size == 0)
        return nullptr;
    AssetBundleLoadFromMemoryAsyncOperation* operation = NewSharedObject<AssetBundleLoadFromMemoryAsyncOperation>(kMemFile);
    operation->SetExpectedCRC(expectedCRC);
    if (operation->FeedStream(bytes, size))
        operation->FinishStream();
    // Called after a failed feed too: it logs the recorded error and gives up the integration's
    // reference.
    operation->ExecuteSynchronously();
    PPtr<AssetBundle> bundle;
    // The id is read while the operation still exists. After a failure it is kInstanceIDNone, and
    // the function returns null.
    bundle.SetInstanceID(operation->GetAssetBundleInstanceID());
    // Gives up the creator's reference; the bundle no longer depends on the operation.
    operation->Release();
    return bundle;
}

AssetBundle* LoadAssetBundleFromMemorySync(const dynamic_array<std::uint8_t>& bytes, std::uint32_t expectedCRC)
{
    return LoadAssetBundleFromMemory(bytes.data(), bytes.size(), expectedCRC);
}

AssetBundle* LoadAssetBundleFromFile(const core::string& path, std::uint32_t expectedCRC)
{
    FileAccessor file;
    if (!file.Open(path.c_str(), kFilePermissionRead))
    {
        ErrorStringFormat("Unable to open archive file: %s", path.c_str());
        return nullptr;
    }
    AssetBundleLoadFromStreamAsyncOperation* operation = NewSharedObject<AssetBundleLoadFromStreamAsyncOperation>(kMemFile);
    operation->SetName(path);
    operation->SetExpectedCRC(expectedCRC);
    // The caller waits for the result anyway: the converter works on this thread rather than
    // on a thread started and joined for each file.
    operation->SetUseConverterThread(false);
    dynamic_array<std::uint8_t> piece(kMemTempAlloc);
    // Pieces of 1 MiB bound the memory used: a file of 2.5 MiB is fed as two full pieces and one
    // half piece.
    piece.resize_uninitialized(1 << 20);
    // The file's length bounds the loop: a read at the end of a local file answers false.
    const std::int64_t length = GetFileLength(path);
    // A length of zero or a negative length from a failed query skips the loop and is reported as
    // a read failure.
    bool fed = length > 0;
    if (!fed)
        operation->SetResult(AssetBundleLoadFromAsyncOperation::kResultReadFailed);
    for (std::uint64_t done = 0; fed && done < (std::uint64_t)length;)
    {
        const std::uint64_t want = std::min<std::uint64_t>(piece.size(), (std::uint64_t)length - done);
        std::uint64_t got = 0;
        if (!file.Read(want, piece.data(), &got) || got == 0)
        {
            operation->SetResult(AssetBundleLoadFromAsyncOperation::kResultReadFailed);
            fed = false;
            break;
        }
        fed = operation->FeedStream(piece.data(), got);
        // Advances by the bytes actually read, so a short read is followed by another one for the
        // rest.
        done += got;
    }
    file.Close();
    // After a failed read or feed the stream is not finished; the result is already set and
    // ExecuteSynchronously reports it.
    if (fed)
        operation->FinishStream();
    operation->ExecuteSynchronously();
    PPtr<AssetBundle> bundle;
    bundle.SetInstanceID(operation->GetAssetBundleInstanceID());
    operation->Release();
    return bundle;
}

// ---------------------------------------------------------------------------------------------
// Unloading

void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects)
{
    if (bundle == nullptr)
        return;
    // Unregistering comes first, so the manager no longer lists the bundle while it is being taken
    // apart.
    GetAssetBundleManager().UnregisterAssetBundle(bundle);
    ArchiveStorageReader* archive = bundle->m_ArchiveStorage;
    // A missing archive marks a bundle that was unloaded before. Everything below needs the
    // archive's nodes, so nothing else is released.
    if (archive == nullptr)
    {
        ErrorString("Resource file has already been unloaded.");
        return;
    }
    // Copied because the bundle is destroyed before its storage can be released.
    const core::string storagePath = bundle->m_StoragePath;
    const bool storageInCache = bundle->m_StorageInCache;
    const bool holdsMemoryFileSystem = bundle->m_HoldsMemoryFileSystem;
    bundle->m_StoragePath.clear();
    bundle->m_HoldsMemoryFileSystem = false;

    PersistentManager& manager = GetPersistentManager();
    // A reference into the reader, valid because the reader is released near the end of this
    // function.
    const dynamic_array<ArchiveNode>& nodes = archive->GetNodes();
    dynamic_array<core::string> paths(kMemTempAlloc);
    if (!nodes.empty())
        CollectSerializedFilePaths(*archive, AssetBundle::GetArchiveMountPrefix(nodes[0].path), paths);

    const InstanceID bundleID = bundle->GetInstanceID();
    for (const core::string& path : paths)
    {
        if (unloadAllLoadedObjects)
        {
            std::set<InstanceID> loaded;
            manager.GetLoadedInstanceIDsOfFile(path.c_str(), loaded);
            // The bundle object lives in its own file but is destroyed separately below, under the
            // manager's write lock.
            loaded.erase(bundleID);
            LoadingAndRegistryLock registryLock(&manager);   // destroying them forgets their persistence
            // Components added at run time to the bundle's game objects go with them.
            for (InstanceID id : loaded)
            {
                GameObject* gameObject = dynamic_zolva_cast<GameObject>(Object::IDToPointer(id));
                if (gameObject == nullptr)
                    continue;
                // Runs backwards because a removal shifts the components behind it: with three
                // components the order is 2, 1, 0, and removing 2 leaves 0 and 1 in place.
                for (size_t i = gameObject->GetComponentCount(); i-- > 0;)
                {
                    Zolva::Component* component = gameObject->GetComponentAtIndex(i);
                    // A component that is not persistent does not come from a file, so it is
                    // missing from the loaded set and would otherwise be left behind.
                    if (component != nullptr && !component->IsPersistent())
                    {
                        gameObject->RemoveComponentAtIndex(i);
                        DestroySingleObject(component);
                    }
                }
            }
            for (InstanceID id : loaded)
                DestroySingleObject(Object::IDToPointer(id));
        }
        // Done in both modes: objects that stay in memory lose their connection to the file as
        // well.
        manager.ForgetFileMappings(path.c_str());
    }

    // The reader's reference now belongs to the local variable alone, so destroying the bundle
    // cannot affect it.
    bundle->m_ArchiveStorage = nullptr;
    {
        // Requests read bundles on the preload thread under the manager's reader lock.
        ReadWriteLock::AutoWriteLock lock(GetAssetBundleManager().GetLock());
        DestroySingleObject(bundle);
    }
    // From here each layer goes before the one it rests on: open files, the mounted nodes, the
    // reader, and then the folder that holds the data.
    UnloadFiles(paths);
    GetAssetBundleFileSystem()->RemoveArchive(archive);
    archive->Release();

    if (!storagePath.empty())
    {
        if (storageInCache)
            GetCachingManager().ReleaseInUse(storagePath);
        else
            DeleteTemporaryStorage(storagePath);
    }
    // Released after the "mem:/" folder has been deleted, since that deletion still needs the
    // memory file system.
    if (holdsMemoryFileSystem)
        GetFileSystem().ReleaseMemoryFileSystem();
}
