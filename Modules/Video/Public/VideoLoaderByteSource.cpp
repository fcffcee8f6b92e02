/*
 * Turns the demuxer's reads into loading requests. GetSize and ReadAt each build a request on the
 * stack, pass it to the loader and take the result out of it as soon as the call returns, so the
 * loader has to answer within that call and keep no reference to the request.
 */
#include "Modules/Video/Public/VideoLoaderByteSource.h"

#include <cstring>
#include <vector>

namespace
{
    class VideoByteSourceRequest : public VideoLoadingRequest
    {
    public:
        VideoByteSourceRequest(bool wantsInfo, uint64_t offset, uint64_t length, void* destination)
            : m_WantsInfo(wantsInfo), m_Offset(offset), m_Length(length), m_Destination(static_cast<unsigned char*>(destination)) {}

        core::string GetURLScheme() const override { return "zolvavideo"; }
        VideoContentInformation* GetContentInformationRequest() override { return m_WantsInfo ? &m_Info : nullptr; }
        // GetSize passes no destination and asks for information alone; ReadAt passes its buffer
        // and asks for no information.
        bool HasDataRequest() const override { return m_Destination != nullptr; }
        uint64_t GetRequestedOffset() const override { return m_Offset; }
        uint64_t GetRequestedLength() const override { return m_Length; }
        void RespondWithData(std::shared_ptr<VideoReadData> data) override
        {
            // The demuxer wants the bytes in its own buffer: one copy, then the block goes back.
            const uint64_t n = std::min(data->GetLength(), m_Length - m_Received);
            // Several answers to one request are laid end to end, and n stops at the room left:
            // with a length of 100 and 80 received, a 50 byte answer copies 20.
            std::memcpy(m_Destination + m_Received, data->GetBytes(), (size_t)n);
            m_Received += n;
        }
        bool IsCancelled() const override { return false; }
        void FinishLoading() override {}

        const VideoContentInformation& GetInfo() const { return m_Info; }
        uint64_t GetReceived() const { return m_Received; }

    private:
        bool m_WantsInfo;
        VideoContentInformation m_Info;
        uint64_t m_Offset, m_Length;
        unsigned char* m_Destination;
        uint64_t m_Received = 0;
    };
}

uint64_t VideoLoaderByteSource::GetSize()
{
    VideoByteSourceRequest request(true, 0, 0, nullptr);
    ++m_Requests;
    // A size of 0 also stands for a request the loader declined.
    return m_Loader.ShouldWaitForLoadingOfRequestedResource(request) ? request.GetInfo().contentLength : 0;
}

uint64_t VideoLoaderByteSource::ReadAt(uint64_t offset, void* buffer, uint64_t size)
{
    if (size == 0)
        return 0;
    VideoByteSourceRequest request(false, offset, size, buffer);
    ++m_Requests;
    // A request answered in part (the loader's limit per call) still delivered its bytes.
    m_Loader.ShouldWaitForLoadingOfRequestedResource(request);
    return request.GetReceived();
}
