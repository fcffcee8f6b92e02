#include "Modules/CloudWebServices/RestClient.h"

#include "Modules/ZolvaWebRequest/Public/ZolvaWebRequest.h"
#include "Runtime/FileSystem/FileSystemHandler.h"

#include <algorithm>
#include <cstring>

namespace ZolvaEngine
{
namespace CloudWebService
{
    // ---- downloaders ----

    uint32_t RestDownloader::ReceiveData(const void*, uint32_t length) { return length; }
    void RestDownloader::ReceiveContentLength(uint64_t) {}

    void RestDownloader::Finish(bool error)
    {
        m_Error.store(error, std::memory_order_release);
        m_Done.store(true, std::memory_order_release);
        if (m_Listener != nullptr)
            m_Listener->OnRestDownloaderDone(this);
    }

    void RestDownloader::OnComplete() { Finish(false); }
    void RestDownloader::OnError() { Finish(true); }

    void RestDownloader::Reset()
    {
        m_Done.store(false, std::memory_order_release);
        m_Error.store(false, std::memory_order_release);
    }

    RestFileDownloader::~RestFileDownloader() { CloseFile(); }

    void RestFileDownloader::CloseFile()
    {
        if (m_Opened)
            m_Accessor.Close();
        m_Opened = false;
    }

    bool RestFileDownloader::Open(const char* path)
    {
        CloseFile();
        m_Prepared = false;
        m_OpenFailed = false;
        m_Path = path != nullptr ? path : "";
        if (m_Path.empty() || !m_Entry.Reset(m_Path.c_str()))
            return false;

        // The folder and every missing parent.
        core::string folder(m_Path);
        const size_t slash = folder.rfind('/');
        if (slash != core::string::npos && slash != 0)
        {
            folder.resize(slash);
            std::vector<size_t> ends;
            for (size_t i = 1; i <= folder.size(); ++i)
                if (i == folder.size() || folder[i] == '/')
                    ends.push_back(i);
            for (size_t end : ends)
            {
                FileEntryData part(core::string(folder.c_str(), end).c_str());
                if (!part.DirectoryExists() && !part.CreateDirectory())
                    return false;
            }
        }
        if (!m_Entry.Exists() && !m_Entry.CreateFile())
            return false;
        m_Prepared = true;
        return true;
    }

    uint32_t RestFileDownloader::ReceiveData(const void* data, uint32_t length)
    {
        if (m_OpenFailed || !m_Prepared)
            return 0;
        if (!m_Opened)
        {
            m_Entry.SetFlags(10, 10);
            if (!m_Accessor.Open(m_Entry, kFilePermissionWrite))
            {
                m_OpenFailed = true;
                return 0;
            }
            m_Opened = true;
        }
        uint64_t written = 0;
        if (!m_Accessor.Write(length, data, &written))
            return 0;
        return uint32_t(written);
    }

    void RestFileDownloader::OnComplete()
    {
        if (m_Prepared)
            CloseFile();
        RestDownloader::OnComplete();
    }

    void RestFileDownloader::OnError()
    {
        if (m_Prepared)
            CloseFile();
        RestDownloader::OnError();
    }

    // ---- handlers ----

    uint32_t WebRequestDownloadHandler::OnReceiveData(const void* data, uint32_t length)
    {
        if (IsDetached())
            return 0;
        m_ReceivedBytes.fetch_add(length, std::memory_order_acq_rel);
        if (m_Downloader != nullptr)
            m_Downloader->ReceiveData(data, length);
        return length;
    }

    void WebRequestDownloadHandler::OnReceiveContentLength(uint64_t length)
    {
        if (IsDetached())
            return;
        m_ExpectedLength.store(length, std::memory_order_release);
        if (m_Downloader != nullptr)
            m_Downloader->ReceiveContentLength(length);
    }

    void WebRequestDownloadHandler::OnCompleteContent()
    {
        if (IsDetached() || !TakeEnd())
            return;
        m_Done = true;
        if (m_Downloader != nullptr)
            m_Downloader->OnComplete();
    }

    void WebRequestDownloadHandler::OnAbort()
    {
        if (IsDetached() || !TakeEnd())
            return;
        if (m_Downloader != nullptr)
            m_Downloader->OnError();
    }

    float WebRequestDownloadHandler::GetProgress()
    {
        if (m_Done)
            return 1.0f;
        const uint64_t expected = GetExpectedLength();
        if (expected != 0)
            return float(double(GetReceivedBytes()) / double(expected));
        return 0.5f;
    }

    WebRequestUploadHandler::WebRequestUploadHandler(const void* data, uint64_t length)
    {
        if (data != nullptr && length != 0)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            m_Data.assign(bytes, bytes + length);
        }
    }

    uint32_t WebRequestUploadHandler::Read(void* destination, uint32_t size, uint32_t count)
    {
        if (m_Data.empty())
            return kNoUploadData;
        if (m_Position >= m_Data.size() || destination == nullptr)
            return 0;
        const uint64_t wanted = uint64_t(size) * uint64_t(count);
        const uint64_t n = std::min<uint64_t>(wanted, m_Data.size() - m_Position);
        std::memcpy(destination, m_Data.data() + m_Position, size_t(n));
        m_Position += n;
        return uint32_t(n);
    }

    const uint8_t* WebRequestUploadHandler::GetCurrentData(uint32_t& length)
    {
        if (m_Data.empty() || m_Position >= m_Data.size())
        {
            length = 0;
            return nullptr;
        }
        length = uint32_t(std::min<uint64_t>(length, m_Data.size() - m_Position));
        return m_Data.data() + m_Position;
    }

    float WebRequestUploadHandler::GetProgress()
    {
        if (m_Data.empty())
            return 1.0f;
        return float(double(m_Position) / double(m_Data.size()));
    }

    // ---- client ----

    const core::string* FindRestHeader(const WebRequestRestHeaderMap& headers, const char* name)
    {
        if (const core::string* value = headers.GetValue(name))
            return value;
        core::string upper(name);
        for (size_t i = 0; i < upper.size(); ++i)
            if (upper[i] >= 'a' && upper[i] <= 'z')
                upper[i] = char(upper[i] - 'a' + 'A');
        return headers.GetValue(upper.c_str());
    }

    bool IsRestEntityChanged(const core::string* entityTag, const core::string* ifNoneMatch)
    {
        if (entityTag == nullptr || ifNoneMatch == nullptr)
            return true;
        return !(entityTag->size() == ifNoneMatch->size() && std::memcmp(entityTag->data(), ifNoneMatch->data(), entityTag->size()) == 0);
    }

    namespace
    {
        ZolvaWebRequestProtoBase* CreateEngineRestWebRequest() { return ZolvaWebRequest::Create(); }
        std::atomic<WebRequestRestClient::RequestFactory> g_RestRequestFactory{&CreateEngineRestWebRequest};
    }

    void WebRequestRestClient::SetRequestFactory(RequestFactory factory)
    {
        g_RestRequestFactory.store(factory != nullptr ? factory : &CreateEngineRestWebRequest, std::memory_order_release);
    }

    WebRequestRestClient::~WebRequestRestClient() { Cleanup(); }

    void WebRequestRestClient::SetRequestHeader(const char* name, const char* value)
    {
        if (name != nullptr && std::strcmp(name, "Content-Type") == 0)
            m_ContentType = value != nullptr ? value : "";
        RestClient<WebRequestRestHeaderMap>::SetRequestHeader(name, value);
    }

    void WebRequestRestClient::Cleanup()
    {
        if (m_Request != nullptr)
        {
            m_Request->Release();
            m_Request = nullptr;
        }
        if (m_UploadHandler != nullptr)
        {
            m_UploadHandler->Release();
            m_UploadHandler = nullptr;
        }
        if (m_DownloadHandler != nullptr)
        {
            m_DownloadHandler->Detach();
            m_DownloadHandler->Release();
            m_DownloadHandler = nullptr;
        }
    }

    bool WebRequestRestClient::CreateRequest()
    {
        Cleanup();
        m_ResponseCode = 0;
        m_Request = g_RestRequestFactory.load(std::memory_order_acquire)();
        if (m_Request == nullptr)
            return false;
        if (m_Request->IsModifiable())
        {
            m_Request->SetUrl(m_Url.c_str());
            m_Request->SetTimeout(uint64_t(m_TimeoutSeconds) * 1000u);
        }
        if (m_PostData != nullptr && m_PostLength != 0)
        {
            m_UploadHandler = ZOLVA_NEW(WebRequestUploadHandler, kMemWebRequest)(m_PostData, m_PostLength);
            m_UploadHandler->SetContentType(m_ContentType.c_str());
        }
        if (m_Downloader != nullptr)
            m_DownloadHandler = ZOLVA_NEW(WebRequestDownloadHandler, kMemWebRequest)(m_Downloader);
        if (m_UploadHandler != nullptr)
            m_Request->SetUploadHandler(m_UploadHandler);
        if (m_DownloadHandler != nullptr)
            m_Request->SetDownloadHandler(m_DownloadHandler);
        return true;
    }

    void WebRequestRestClient::Start(int32_t method)
    {
        if (!CreateRequest())
            return;
        if (m_Request->IsModifiable())
            m_Request->SetMethod(method);
        Send();
    }

    void WebRequestRestClient::Get() { Start(kWebRequestMethodGet); }
    void WebRequestRestClient::Post() { Start(kWebRequestMethodPost); }

    bool WebRequestRestClient::Send()
    {
        if (m_Request == nullptr)
            return false;
        for (size_t i = 0; i < m_RequestHeaders.Count() && m_Request->IsModifiable(); ++i)
        {
            const HeaderHelper::Entry& entry = m_RequestHeaders.At(i);
            m_Request->SetRequestHeader(entry.first.c_str(), entry.second.c_str());
        }
        return m_Request->Begin() == kWebErrorOK;
    }

    bool WebRequestRestClient::IsDone() { return m_Request != nullptr && m_Request->IsDone(); }

    void WebRequestRestClient::Abort()
    {
        if (m_Request != nullptr && m_Request->GetState() == ZolvaWebRequestProtoBase::kStateInProgress)
            m_Request->Abort();
        Cleanup();
    }

    uint32_t WebRequestRestClient::GetResponseCode()
    {
        if (m_ResponseCode != 0)
            return m_ResponseCode;
        if (m_Request != nullptr)
            m_ResponseCode = uint32_t(m_Request->GetResponseCode());
        return m_ResponseCode;
    }

    WebRequestRestHeaderMap& WebRequestRestClient::GetResponseHeaders()
    {
        if (m_Request != nullptr && m_Request->IsDone() && m_ResponseHeaders.Count() == 0)
        {
            const size_t count = m_Request->GetResponseCount();
            if (count != 0)
                m_ResponseHeaders = m_Request->GetResponseHeaders(count - 1);
        }
        return m_ResponseHeaders;
    }
}
}
