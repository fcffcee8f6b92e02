#pragma once

// The decoder's input for a clip served under "zolvavideo": each read the demuxer makes becomes
// a loading request to the resource loader, answered with its pooled chunks, so a byte range of
// a larger file reaches the real decoder through the same path as the platform's requests.

#include "Modules/Video/Public/VideoResourceLoader.h"
#include "Platform/AVFoundation/MediaAsset.h"

class VideoLoaderByteSource : public avf::ByteSource
{
public:
    explicit VideoLoaderByteSource(VideoResourceLoader& loader) : m_Loader(loader) {}

    // The content length the loader reports.
    uint64_t GetSize() override;
    // The bytes of one data request at offset (0 when the loader declines it).
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size) override;

    int GetRequestCount() const { return m_Requests; }

private:
    VideoResourceLoader& m_Loader;
    int m_Requests = 0;
};
