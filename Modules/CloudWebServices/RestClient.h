#pragma once

// The cloud services' small REST layer over the engine's web request, and the downloaders that
// receive its responses.

#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/ZolvaWebRequest/Public/UploadHandler/UploadHandler.h"
#include "Modules/ZolvaWebRequest/Public/WebRequestCommon.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "Modules/ZolvaWebRequest/Public/ZolvaWebRequest.h"

namespace ZolvaEngine
{
namespace CloudWebService
{
    typedef HeaderHelper WebRequestRestHeaderMap;

    class RestDownloader;

    class IRestDownloaderListener
    {
    public:
        virtual ~IRestDownloaderListener() = default;
        virtual void OnRestDownloaderDone(RestDownloader* downloader) = 0;
    };

    class RestDownloader
    {
    public:
        RestDownloader() = default;
        virtual ~RestDownloader() = default;
        virtual uint32_t ReceiveData(const void* data, uint32_t length);
        virtual void ReceiveContentLength(uint64_t length);
        virtual void OnComplete();
        virtual void OnError();
        virtual bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
        virtual bool HasError() const { return m_Error.load(std::memory_order_acquire); }
        virtual void Reset();

        void SetListener(IRestDownloaderListener* listener) { m_Listener = listener; }

    protected:
        void Finish(bool error);

        std::atomic<bool> m_Done{false};
        std::atomic<bool> m_Error{false};
        IRestDownloaderListener* m_Listener = nullptr;
    };

    class RestFileDownloader : public RestDownloader
    {
    public:
        RestFileDownloader() = default;
        ~RestFileDownloader() override;
        uint32_t ReceiveData(const void* data, uint32_t length) override;
        void OnComplete() override;
        void OnError() override;
        virtual bool Open(const char* path);

        const core::string& GetPath() const { return m_Path; }

    protected:
        void CloseFile();

        bool m_Prepared = false;
        bool m_Opened = false;
        bool m_OpenFailed = false;
        core::string m_Path;
        FileEntryData m_Entry;
        FileAccessor m_Accessor;
    };

    class IRestClient
    {
    public:
        virtual void SetUrl(const char* url) = 0;
        virtual void SetPostData(const void* data, uint64_t length) = 0;
        virtual void Cleanup() = 0;
        virtual void Get() = 0;
        virtual void Post() = 0;
        virtual bool IsDone() = 0;
        virtual void Abort() = 0;
        virtual bool NeedsPolling() = 0;
        virtual void Poll() = 0;
        virtual uint32_t GetResponseCode() = 0;
        virtual void SetDownloader(RestDownloader* downloader) = 0;
        virtual void SetRequestHeader(const char* name, const char* value) = 0;
        virtual const core::string* GetRequestHeader(const char* name) = 0;
        virtual const core::string* GetResponseHeader(const char* name) = 0;
        // Seconds each wait for the server may last (0: no limit); taken by the next request.
        virtual void SetTimeout(uint32_t seconds) { m_TimeoutSeconds = seconds; }
        uint32_t GetTimeout() const { return m_TimeoutSeconds; }
        virtual ~IRestClient() = default;

    protected:
        uint32_t m_TimeoutSeconds = 0;
    };

    // Looks a header up under its name, then under the name in upper case (ASCII letters only).
    const core::string* FindRestHeader(const WebRequestRestHeaderMap& headers, const char* name);

    template<class THeaderMap>
    class RestClient : public IRestClient
    {
    public:
        void SetUrl(const char* url) override { m_Url = url != nullptr ? url : ""; }
        // Only the pointer is kept: the caller holds the body until the request is created.
        void SetPostData(const void* data, uint64_t length) override
        {
            m_PostData = data;
            m_PostLength = length;
        }
        bool NeedsPolling() override { return false; }
        void Poll() override {}
        void SetDownloader(RestDownloader* downloader) override { m_Downloader = downloader; }
        void SetRequestHeader(const char* name, const char* value) override
        {
            if (name != nullptr)
                GetRequestHeaders().Set(name, value != nullptr ? value : "", true);
        }
        const core::string* GetRequestHeader(const char* name) override
        {
            return name != nullptr ? GetRequestHeaders().GetValue(name) : nullptr;
        }
        const core::string* GetResponseHeader(const char* name) override
        {
            return name != nullptr ? FindRestHeader(GetResponseHeaders(), name) : nullptr;
        }

        virtual THeaderMap& GetRequestHeaders() = 0;
        virtual THeaderMap& GetResponseHeaders() = 0;
        virtual bool Send() = 0;

        const core::string& GetUrl() const { return m_Url; }

    protected:
        core::string m_Url;
        const void* m_PostData = nullptr;
        uint64_t m_PostLength = 0;
        RestDownloader* m_Downloader = nullptr;
    };

    class WebRequestDownloadHandler : public DownloadHandler
    {
    public:
        explicit WebRequestDownloadHandler(RestDownloader* downloader) : m_Downloader(downloader) {}

        uint32_t OnReceiveData(const void* data, uint32_t length) override;
        void OnReceiveContentLength(uint64_t length) override;
        void OnCompleteContent() override;
        void OnAbort() override;
        const uint8_t* GetData() override { return nullptr; }
        uint64_t GetDataCapacity() override { return GetReceivedBytes(); }
        uint64_t GetDataSize() override { return GetReceivedBytes(); }
        float GetProgress() override;

        // After this no callback reaches the downloader any more.
        void Detach() { m_Detached.store(true, std::memory_order_release); }
        bool IsDetached() const { return m_Detached.load(std::memory_order_acquire); }
        uint64_t GetExpectedLength() const { return m_ExpectedLength.load(std::memory_order_acquire); }

    private:
        // A request ends once: an abort that reaches a request whose content has just completed
        // (the quit aborts every request still running) must not report a failed post after the
        // server took it, and a second abort report adds nothing.
        bool TakeEnd() { return !m_Ended.exchange(true, std::memory_order_acq_rel); }

        RestDownloader* m_Downloader;
        std::atomic<uint64_t> m_ExpectedLength{0};
        std::atomic<bool> m_Detached{false};
        std::atomic<bool> m_Ended{false};
    };

    class WebRequestUploadHandler : public UploadHandler
    {
    public:
        WebRequestUploadHandler(const void* data, uint64_t length);

        void Rewind() override { m_Position = 0; }
        uint32_t Read(void* destination, uint32_t size, uint32_t count) override;
        const uint8_t* GetCurrentData(uint32_t& length) override;
        void Advance(uint64_t n) override { m_Position += n; }
        uint64_t GetRemaining() override { return m_Position < m_Data.size() ? m_Data.size() - m_Position : 0; }
        const uint8_t* GetData() override { return m_Data.empty() ? nullptr : m_Data.data(); }
        uint64_t GetPosition() override { return m_Position; }
        float GetProgress() override;

    private:
        std::vector<uint8_t> m_Data;
        uint64_t m_Position = 0;
    };

    class WebRequestRestClient final : public RestClient<WebRequestRestHeaderMap>
    {
    public:
        WebRequestRestClient() = default;
        ~WebRequestRestClient() override;

        void Cleanup() override;
        void Get() override;
        void Post() override;
        bool IsDone() override;
        void Abort() override;
        uint32_t GetResponseCode() override;
        void SetRequestHeader(const char* name, const char* value) override;

        WebRequestRestHeaderMap& GetRequestHeaders() override { return m_RequestHeaders; }
        WebRequestRestHeaderMap& GetResponseHeaders() override;
        bool Send() override;

        const core::string& GetContentType() const { return m_ContentType; }
        ZolvaWebRequestProtoBase* GetWebRequest() const { return m_Request; }

        // Where new requests come from (the engine's web request unless a test plays the network).
        typedef ZolvaWebRequestProtoBase* (*RequestFactory)();
        static void SetRequestFactory(RequestFactory factory);
        WebRequestUploadHandler* GetUploadHandler() const { return m_UploadHandler; }
        WebRequestDownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }

    private:
        // False when no web request could be created.
        bool CreateRequest();
        void Start(int32_t method);

        ZolvaWebRequestProtoBase* m_Request = nullptr;
        WebRequestUploadHandler* m_UploadHandler = nullptr;
        WebRequestDownloadHandler* m_DownloadHandler = nullptr;
        uint32_t m_ResponseCode = 0;
        WebRequestRestHeaderMap m_RequestHeaders;
        WebRequestRestHeaderMap m_ResponseHeaders;
        core::string m_ContentType;
    };

    // changed: true unless the request carried "If-None-Match" equal (byte-wise) to the "ETag".
    bool IsRestEntityChanged(const core::string* entityTag, const core::string* ifNoneMatch);

    template<class TClient, class THeaderMap>
    class WebFileDownloader : public RestFileDownloader
    {
    public:
        WebFileDownloader() { m_Client.SetDownloader(this); }
        ~WebFileDownloader() override { m_Client.Cleanup(); }

        bool Open(const char* path) override
        {
            m_FileName = path != nullptr ? path : "";
            return RestFileDownloader::Open(path);
        }

        void Start()
        {
            if (m_RequestBody.empty())
                m_Client.Get();
            else
            {
                m_Client.SetPostData(m_RequestBody.data(), m_RequestBody.size());
                m_Client.Post();
            }
        }

        // Called by the owner once the download is done.
        void CheckEntityTag()
        {
            const core::string* tag = m_Client.GetResponseHeader("ETag");
            if (tag != nullptr)
                m_EntityTag = *tag;
            m_Changed = IsRestEntityChanged(tag, m_Client.GetRequestHeader("If-None-Match"));
        }

        TClient& GetClient() { return m_Client; }
        const core::string& GetEntityTag() const { return m_EntityTag; }
        bool IsChanged() const { return m_Changed; }
        const core::string& GetFileName() const { return m_FileName; }
        void SetRequestBody(const core::string& body) { m_RequestBody = body; }
        void SetFileName(const char* name) { m_FileName = name != nullptr ? name : ""; }

    private:
        TClient m_Client;
        core::string m_EntityTag;
        bool m_Changed = false;
        core::string m_FileName;
        core::string m_RequestBody;
    };
}
}
