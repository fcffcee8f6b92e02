#pragma once

// A download handler that turns the response into a loaded asset bundle: the bytes go straight
// into the load operation's archive converter as they arrive (no copy of the archive is kept); a
// bundle already in the download cache is taken from there without a transfer; the bundle is
// mounted on the main thread when asked for.

#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Runtime/Utilities/Hash128.h"

class AssetBundle;
class AssetBundleLoadFromCacheAsyncOperation;

class DownloadHandlerAssetBundle : public DownloadHandler
{
public:
    enum State
    {
        kStateFailed = -1,
        kStateCreated = 0,
        kStateDownloading = 1,
        kStateReady = 2,
        kStateBundleObtained = 3
    };

    DownloadHandlerAssetBundle(const core::string& url, const core::string& cacheName, const Hash128& hash, uint32_t crc);
    ~DownloadHandlerAssetBundle() override;

    uint32_t OnReceiveData(const void* data, uint32_t length) override;
    void OnReceiveContentLength(uint64_t) override {}
    void OnCompleteContent() override;
    const uint8_t* GetData() override { return nullptr; }
    uint64_t GetDataCapacity() override;
    uint64_t GetDataSize() override;
    float GetProgress() override;
    int OnStart() override;
    void OnAbort() override;
    bool IsDone() override;
    int GetCompletionError() override;

    // Main thread: mounts a complete download (once) and returns the bundle; null while the
    // download runs and after a failure.
    AssetBundle* GetAssetBundle();

    int GetState() const { return m_State.load(std::memory_order_acquire); }
    AssetBundleLoadFromCacheAsyncOperation* GetLoadOperation() const { return m_LoadOperation; }

private:
    void DropOperation();

    AssetBundleLoadFromCacheAsyncOperation* m_LoadOperation;
    AssetBundle* m_AssetBundle;
    std::atomic<int32_t> m_State;
};

// The handler of a script object (attached by a weak handle); one reference for the caller.
DownloadHandlerAssetBundle* CreateDownloadHandlerAssetBundle(ScriptingObjectPtr scriptObject, const core::string& url,
                                                             const core::string& cacheName, const Hash128& hash, uint32_t crc);
