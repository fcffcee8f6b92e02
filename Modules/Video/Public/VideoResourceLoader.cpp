/*
 * Answers a media framework loading request: it fills in the content information and then reads
 * the wanted byte range from the data provider in pooled chunks. The provider pointer is shared
 * between threads, so it is read, swapped and deleted under m_DataProviderLock, while calls into
 * the request run with the lock released. Without a provider, the first non-empty read yields zero
 * bytes and the request is declined.
 */
#include "Modules/Video/Public/VideoResourceLoader.h"

#include <algorithm>

bool VideoResourceLoader::SchemeSupported(const core::string& scheme)
{
    return scheme.size() == 10 && std::char_traits<char>::compare(scheme.c_str(), "zolvavideo", 10) == 0;
}

void VideoResourceLoader::SetDataProvider(VideoDataProvider* provider)
{
    VideoDataProvider* previous;
    {
        SimpleLock::AutoLock guard(m_DataProviderLock);
        previous = m_DataProvider;
        m_DataProvider = provider;
        delete previous;
    }
}

void VideoResourceLoader::CloseDataProvider()
{
    SimpleLock::AutoLock guard(m_DataProviderLock);
    delete m_DataProvider;
    m_DataProvider = nullptr;
}

bool VideoResourceLoader::HasDataProvider() const
{
    SimpleLock::AutoLock guard(m_DataProviderLock);
    return m_DataProvider != nullptr;
}

bool VideoResourceLoader::ShouldWaitForLoadingOfRequestedResource(VideoLoadingRequest& request)
{
    if (!SchemeSupported(request.GetURLScheme()))
        return false;

    if (VideoContentInformation* info = request.GetContentInformationRequest())
    {
        info->contentType = "public.mpeg-4";
        {
            SimpleLock::AutoLock guard(m_DataProviderLock);
            info->contentLength = m_DataProvider ? m_DataProvider->GetSize() : 0;
        }
        info->byteRangeAccessSupported = true;
    }
    if (!request.HasDataRequest())
        return true;

    const uint32_t chunkSize = GetReadChunkSize();
    const uint64_t chunk = chunkSize != 0 ? chunkSize : kDefaultChunk;
    // One call delivers about eight chunks at most: a chunk size of 131072 gives 1048576 bytes. A
    // longer request is finished with the part delivered so far.
    const uint64_t limit = chunkSize != 0 ? 8ull * chunkSize : kDefaultLimit;
    const uint64_t requested = request.GetRequestedLength();
    uint64_t remaining = requested;
    uint64_t offset = request.GetRequestedOffset();
    do
    {
        const uint32_t n = (uint32_t)std::min(chunk, remaining);
        void* buffer = m_Pool.Acquire(n);
        uint64_t got = 0;
        {
            // The lock is taken per chunk, so the provider may be replaced or closed between two
            // reads; the null check therefore belongs inside the loop.
            SimpleLock::AutoLock guard(m_DataProviderLock);
            if (m_DataProvider)
                got = m_DataProvider->ReadAt(offset, n, buffer);
        }
        std::shared_ptr<VideoReadData> data = std::make_shared<VideoReadData>(m_Pool, buffer, n, got);
        if (got == 0 && n > 0)
            return false; // the data goes, and its block back to the pool
        request.RespondWithData(std::move(data));
        if (got == remaining || request.IsCancelled())
            break;
        // A short read just moves on by what arrived: with 100 bytes wanted and 60 read, 40
        // remain, starting 60 bytes further on.
        remaining -= got;
        offset += got;
    } while (requested - remaining < limit);
    request.FinishLoading();
    return true;
}
