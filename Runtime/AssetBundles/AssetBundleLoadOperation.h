#pragma once

// The operations that turn the bytes of an asset bundle into a mounted archive and a registered
// AssetBundle: the bytes arrive as one array (memory), as a stream of pieces, or as a download that
// may be served from the download cache. The stream goes through the archive converter into a
// data file ("__data") in a temporary "mem:/" folder or in a download-cache folder; the file is
// opened as an archive, its CRC checked, the archive mounted under "archive:/", its serialized
// files opened, and the AssetBundle object found (or made) and registered.
//
// Reference counting: an operation starts with two references, one for its creator and one that
// the integration (ExecuteSynchronously) or Cancel consumes. That second reference is released
// exactly once, whatever the order and number of those calls.
//
//   AssetBundleLoadFromStreamAsyncOperation* op = ...;      // 2 references
//   op->FeedStream(piece, size) ... op->FinishStream();
//   op->ExecuteSynchronously();                             // 1 left
//   InstanceID bundle = op->GetAssetBundleInstanceID();
//   op->Release();

#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageConverter.h"

#include <atomic>
#include <cstdint>
#include <memory>

class AssetBundle;
class AssetBundleDownloadCache;
class ArchiveStorageReader;

class AssetBundleLoadFromAsyncOperation : public PreloadManagerOperation
{
public:
    enum Result
    {
        kResultNone = 0,
        kResultCancelled = 1,
        kResultInvalidCRC = 2,
        kResultCacheFailed = 3,
        kResultNotAnAssetBundle = 4,
        kResultNoSerializedData = 5,
        kResultIncompatible = 6,
        kResultAlreadyLoaded = 7,
        kResultReadFailed = 8,
        kResultDecompressFailed = 9
    };

    explicit AssetBundleLoadFromAsyncOperation(MemLabelId label);
    ~AssetBundleLoadFromAsyncOperation() override;

    bool IsDone() override { return GetResult() != kResultNone || PreloadManagerOperation::IsDone(); }
    void RunOnPreloadThread() override {}
    void FinishOnMainThread() override;
    virtual void Cancel();

    // The first result wins; without a message the code's default one (naming m_Name).
    void SetResult(int code, const char* message = nullptr);
    int GetResult() const { return m_Result.load(std::memory_order_acquire); }
    core::string GetResultMessage();
    // Opens the file as an archive and checks its CRC: 0 success, 1 not readable as a whole
    // (incomplete directory or streamed compressed blocks), -1 failure.
    int InitializeArchive(const core::string& path);
    // The integration (main thread): true once the AssetBundle exists.
    bool ConvertToAssetBundle();
    void ReportError();
    // Integrates, reports a failure and releases the integration's reference (once).
    void ExecuteSynchronously();
    // The download handler's name for the same step.
    void IntegrateOnMainThread() { ExecuteSynchronously(); }

    InstanceID GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID.load(std::memory_order_acquire); }
    void SetName(const core::string& name) { m_Name = name; }
    const core::string& GetName() const { return m_Name; }
    void SetExpectedCRC(std::uint32_t crc) { m_ExpectedCRC = crc; }
    void SetCheckCompatibility(bool check) { m_CheckCompatibility = check; }
    const core::string& GetStoragePath() const { return m_StoragePath; }

protected:
    bool VerifyCRC();
    AssetBundle* CreateAssetBundle(const dynamic_array<core::string>& paths);
    // Releases the reference the integration or Cancel owns; true the first time only.
    bool ReleaseIntegrationReference();
    void ReleaseArchive();
    // Gives the storage folder back: to the cache, or deleted with the memory file system.
    void ReleaseStorage();

    core::string m_StoragePath;
    bool m_StorageInCache;
    bool m_MemoryFileSystemAcquired;
    ArchiveStorageReader* m_ArchiveStorage;
    std::atomic<InstanceID> m_AssetBundleInstanceID;
    std::uint32_t m_ExpectedCRC;
    std::atomic<int> m_Result;
    core::string m_ResultMessage;
    Mutex m_ResultLock;
    core::string m_Name;
    bool m_CheckCompatibility;
    std::atomic<bool> m_IntegrationReferenceReleased;
};

class AssetBundleLoadFromStreamAsyncOperation : public AssetBundleLoadFromAsyncOperation, public IArchiveStorageConverterListener
{
public:
    explicit AssetBundleLoadFromStreamAsyncOperation(MemLabelId label);
    ~AssetBundleLoadFromStreamAsyncOperation() override;

    float GetProgress() override;
    void SetPriority(int priority) override;
    void Cancel() override;

    virtual bool TryLoadFromCache() { return false; }

    // A piece of the stream; false once the load failed (or has its archive already).
    bool FeedStream(const void* data, std::uint64_t size);
    // The stream is complete: converted, CRC-checked, cached and opened. False on failure.
    bool FinishStream();
    // The download handler's names for the same two steps.
    bool FeedData(const void* data, std::uint64_t size) { return FeedStream(data, size); }
    bool FinishFeed() { return FinishStream(); }
    std::uint64_t GetStorageSize() const;
    void SetUseConverterThread(bool use) { m_UseConverterThread = use; }

    bool OnArchiveHeaderReady(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;
    bool OnArchiveDirectoryReady(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;

protected:
    // The cache side; false sends the data to a memory folder.
    virtual bool PrepareCacheOutput(ArchiveStorageConverter&) { return false; }
    // Moves the finished data into the cache; true also when nothing is cached.
    virtual bool CommitToCache() { return true; }
    bool PrepareMemoryOutput(ArchiveStorageConverter& converter);
    bool CompleteConversion();
    void DestroyConverter();

    ArchiveStorageConverter* m_Converter;
    std::atomic<float> m_ConversionProgress;
    bool m_UseConverterThread;
};

class AssetBundleLoadFromMemoryAsyncOperation : public AssetBundleLoadFromStreamAsyncOperation
{
public:
    explicit AssetBundleLoadFromMemoryAsyncOperation(MemLabelId label);
};

// A download that may be served from the download cache and is committed to it once complete.
class AssetBundleLoadFromCacheAsyncOperation : public AssetBundleLoadFromStreamAsyncOperation
{
public:
    // The cache folder name comes from url, name and hash; an unsafe one caches nothing.
    AssetBundleLoadFromCacheAsyncOperation(MemLabelId label, const core::string& url, const core::string& cacheName, const Hash128& hash);
    ~AssetBundleLoadFromCacheAsyncOperation() override;

    bool TryLoadFromCache() override;
    const core::string& GetCacheFolderName() const;

protected:
    bool PrepareCacheOutput(ArchiveStorageConverter& converter) override;
    bool CommitToCache() override;

private:
    AssetBundleDownloadCache* m_Cache;
};

// Loads a bundle from bytes (the entry behind the script call); null on failure (logged) and for
// an empty array (not logged).
AssetBundle* LoadAssetBundleFromMemory(const void* bytes, std::uint64_t size, std::uint32_t expectedCRC);
// The same from a byte view (a script array's bytes in place): the load runs to its end inside the
// call, so the view never outlives it.
AssetBundle* LoadAssetBundleFromMemorySync(const dynamic_array<std::uint8_t>& bytes, std::uint32_t expectedCRC);
// Streams a file through the same road in pieces; null on failure (logged).
AssetBundle* LoadAssetBundleFromFile(const core::string& path, std::uint32_t expectedCRC);

// Unloads a bundle: its serialized files, its archive and storage folder, and with
// unloadAllLoadedObjects every object loaded from its files.
void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects);
