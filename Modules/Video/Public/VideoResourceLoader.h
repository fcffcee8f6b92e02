#pragma once

// Serves a clip that lies inside a larger file (a byte range) to the media framework under the
// custom "zolvavideo" scheme: the loader answers the framework's loading requests with bytes read
// through its data provider, one chunk at a time into pooled read buffers that the framework
// keeps until it drops the data. Requests may come from several threads at once; the provider's
// reads are serialized, and Close destroys the provider under the same lock, so a read in
// progress always finishes first.

#include "Modules/Video/Public/VideoDataProvider.h"
#include "Modules/Video/Public/VideoReadBufferPool.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Threading/SimpleLock.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Bytes handed to the framework without a copy: the read landed in a pooled block, which goes
// back to its pool when the last holder drops the data.
class VideoReadData
{
public:
    VideoReadData(VideoReadBufferPool& pool, void* block, uint32_t blockSize, uint64_t length)
        : m_Pool(pool), m_Block(block), m_BlockSize(blockSize), m_Length(length) {}
    ~VideoReadData() { m_Pool.Release(m_Block, m_BlockSize); }
    VideoReadData(const VideoReadData&) = delete;
    VideoReadData& operator=(const VideoReadData&) = delete;

    const void* GetBytes() const { return m_Block; }
    uint64_t GetLength() const { return m_Length; }

private:
    VideoReadBufferPool& m_Pool;
    void* m_Block;
    uint32_t m_BlockSize;
    uint64_t m_Length;
};

struct VideoContentInformation
{
    core::string contentType;
    uint64_t contentLength = 0;
    bool byteRangeAccessSupported = false;
};

// One loading request of the framework.
class VideoLoadingRequest
{
public:
    virtual ~VideoLoadingRequest() {}
    virtual core::string GetURLScheme() const = 0;
    // Null when the request asks no content information.
    virtual VideoContentInformation* GetContentInformationRequest() = 0;
    virtual bool HasDataRequest() const = 0;
    virtual uint64_t GetRequestedOffset() const = 0;
    virtual uint64_t GetRequestedLength() const = 0;
    virtual void RespondWithData(std::shared_ptr<VideoReadData> data) = 0;
    virtual bool IsCancelled() const = 0;
    virtual void FinishLoading() = 0;
};

class VideoResourceLoader
{
public:
    static constexpr uint32_t kDefaultChunk = 4u << 20;  // until the tracks are ready
    static constexpr uint32_t kDefaultLimit = 8u << 20;  // bytes per call until then

    explicit VideoResourceLoader(VideoReadBufferPool& pool = GetVideoReadBufferPool()) : m_Pool(pool) {}
    ~VideoResourceLoader() { CloseDataProvider(); }

    // Exactly "zolvavideo" (case-sensitive).
    static bool SchemeSupported(const core::string& scheme);

    // Takes the provider (replacing and destroying one held before).
    void SetDataProvider(VideoDataProvider* provider);
    // Destroys the provider under the provider lock: a read in progress ends first.
    void CloseDataProvider();
    bool HasDataProvider() const;

    // 0 until the tracks are ready, then a power of two in [131072, 16777216].
    void SetReadChunkSize(uint32_t size) { m_ReadChunkSize.store(size, std::memory_order_release); }
    uint32_t GetReadChunkSize() const { return m_ReadChunkSize.load(std::memory_order_acquire); }

    // Answers a request: false declines it (another scheme, or a read that returned nothing).
    bool ShouldWaitForLoadingOfRequestedResource(VideoLoadingRequest& request);
    // A cancelled request is noticed by the read loop.
    void DidCancelLoadingRequest(VideoLoadingRequest&) {}

private:
    VideoReadBufferPool& m_Pool;
    mutable SimpleLock m_DataProviderLock;
    VideoDataProvider* m_DataProvider = nullptr;
    std::atomic<uint32_t> m_ReadChunkSize{0};
};
