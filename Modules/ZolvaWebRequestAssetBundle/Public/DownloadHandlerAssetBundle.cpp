#include "Modules/ZolvaWebRequestAssetBundle/Public/DownloadHandlerAssetBundle.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    void LogBundleDownloadError(const char* format, const core::string& text)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError | kLogModeNoStackTrace, 0, format, text.c_str());
    }
}

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const core::string& url, const core::string& cacheName, const Hash128& hash, uint32_t crc)
    : m_LoadOperation(nullptr), m_AssetBundle(nullptr), m_State(kStateCreated)
{
    m_LoadOperation = NewSharedObject<AssetBundleLoadFromCacheAsyncOperation>(kMemFile, url, cacheName, hash);
    if (m_LoadOperation != nullptr)
        m_LoadOperation->SetExpectedCRC(crc);
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle()
{
    if (m_LoadOperation != nullptr)
    {
        // Also a complete download that was never mounted gives its storage back (cancelling after
        // the mount does nothing).
        m_LoadOperation->Cancel();
        m_LoadOperation->Release();
        m_LoadOperation = nullptr;
    }
}

void DownloadHandlerAssetBundle::DropOperation()
{
    if (m_LoadOperation == nullptr)
        return;
    m_LoadOperation->Cancel();
    m_LoadOperation->Release();
    m_LoadOperation = nullptr;
}

int DownloadHandlerAssetBundle::OnStart()
{
    const bool cached = m_LoadOperation != nullptr && m_LoadOperation->TryLoadFromCache();
    m_State.store(cached ? kStateReady : kStateDownloading, std::memory_order_release);
    return cached ? 1 : 0;
}

uint32_t DownloadHandlerAssetBundle::OnReceiveData(const void* data, uint32_t length)
{
    if (m_LoadOperation == nullptr || m_AssetBundle != nullptr)
    {
        DropOperation();
        return 0;
    }
    switch (GetState())
    {
        case kStateDownloading:
            if (m_LoadOperation->FeedData(data, length))
            {
                m_ReceivedBytes.fetch_add(length, std::memory_order_acq_rel);
                return length;
            }
            LogBundleDownloadError("Error while downloading Asset Bundle: %s", m_LoadOperation->GetResultMessage());
            m_State.store(kStateFailed, std::memory_order_release);
            return 0;
        case kStateFailed:
            DropOperation();
            return 0;
        default:
            return length;
    }
}

void DownloadHandlerAssetBundle::OnCompleteContent()
{
    if (m_LoadOperation == nullptr || m_AssetBundle != nullptr)
    {
        DropOperation();
        return;
    }
    const int state = GetState();
    if (state == kStateDownloading)
    {
        if (GetReceivedBytes() == 0)
        {
            m_State.store(kStateFailed, std::memory_order_release);
            LogStringFormat(__FILE__, __LINE__, kLogModeError | kLogModeNoStackTrace, 0, "%s",
                            "Asset Bundle download is complete, but no data have been received");
            return;
        }
        if (m_LoadOperation->FinishFeed())
            m_State.store(kStateReady, std::memory_order_release);
        else
        {
            LogBundleDownloadError("Error while downloading Asset Bundle: %s", m_LoadOperation->GetResultMessage());
            m_State.store(kStateFailed, std::memory_order_release);
        }
    }
    else if (state == kStateFailed)
        DropOperation();
}

void DownloadHandlerAssetBundle::OnAbort()
{
    int state = GetState();
    while (state != kStateFailed && state != kStateBundleObtained)
        if (m_State.compare_exchange_weak(state, kStateFailed, std::memory_order_acq_rel))
            return;
}

bool DownloadHandlerAssetBundle::IsDone()
{
    const int state = GetState();
    if (state == kStateFailed || state == kStateReady || state == kStateBundleObtained)
        return true;
    return m_LoadOperation != nullptr && m_LoadOperation->IsDone();
}

int DownloadHandlerAssetBundle::GetCompletionError()
{
    return (GetState() == kStateFailed && GetReceivedBytes() == 0) ? int(kWebErrorReceivedNoData) : 0;
}

uint64_t DownloadHandlerAssetBundle::GetDataCapacity()
{
    return GetDataSize();
}

uint64_t DownloadHandlerAssetBundle::GetDataSize()
{
    return m_LoadOperation != nullptr ? m_LoadOperation->GetStorageSize() : 0;
}

float DownloadHandlerAssetBundle::GetProgress()
{
    if (GetState() == kStateFailed)
        return 1.0f;
    return m_LoadOperation != nullptr ? m_LoadOperation->GetProgress() : 0.0f;
}

AssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    if (GetState() == kStateReady && m_LoadOperation != nullptr)
    {
        m_LoadOperation->IntegrateOnMainThread();
        m_AssetBundle = dynamic_zolva_cast<AssetBundle>(Object::IDToPointer(m_LoadOperation->GetAssetBundleInstanceID()));
        const int result = m_LoadOperation->GetResult();
        if (m_AssetBundle == nullptr || result != AssetBundleLoadFromAsyncOperation::kResultNone)
        {
            m_State.store(kStateFailed, std::memory_order_release);
            LogBundleDownloadError("Error while getting Asset Bundle: %s", m_LoadOperation->GetResultMessage());
            m_AssetBundle = nullptr;
        }
        else
            m_State.store(kStateBundleObtained, std::memory_order_release);
    }
    return m_AssetBundle;
}

DownloadHandlerAssetBundle* CreateDownloadHandlerAssetBundle(ScriptingObjectPtr scriptObject, const core::string& url,
                                                             const core::string& cacheName, const Hash128& hash, uint32_t crc)
{
    DownloadHandlerAssetBundle* handler = ZOLVA_NEW(DownloadHandlerAssetBundle, kMemWebRequest)(url, cacheName, hash, crc);
    if (handler != nullptr)
        handler->SetScriptObject(scriptObject);
    return handler;
}
