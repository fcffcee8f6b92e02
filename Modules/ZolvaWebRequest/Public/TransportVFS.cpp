/*
 * Answers a GET for a local file by turning the URL into a path and pushing the file through the
 * download handler before Send returns. The two free functions decide which URLs count as local
 * and strip the scheme and host. Abort only sets a flag, which Send looks at on entry and after
 * each read.
 */
#include "Modules/ZolvaWebRequest/Public/TransportVFS.h"

#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileSystemHandler.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool IsLocalUrl(const char* url)
{
    if (url == nullptr)
        return false;
    const size_t length = std::strlen(url);
    if (!WebRequestStartsWithNoCase(url, length, "file://"))
        return false;
    const char* rest = url + 7;
    const size_t restLength = length - 7;
    if (restLength >= 1 && rest[0] == '/')
        return !(restLength >= 2 && rest[1] == '/');
    return WebRequestStartsWithNoCase(rest, restLength, "localhost") || WebRequestStartsWithNoCase(rest, restLength, "127.0.0.1");
}

// A URL without the file scheme comes back unchanged, as a path.
core::string LocalPathFromUrl(const char* url)
{
    if (url == nullptr)
        return core::string();
    const size_t length = std::strlen(url);
    if (!WebRequestStartsWithNoCase(url, length, "file://"))
        return core::string(url);
    const char* rest = url + 7;
    const size_t restLength = length - 7;
    if (WebRequestStartsWithNoCase(rest, restLength, "localhost") || WebRequestStartsWithNoCase(rest, restLength, "127.0.0.1"))
        rest += 9;
    return core::string(rest);
}

int TransportVFS::Send(const Exchange& exchange)
{
    if (m_Aborted.load(std::memory_order_acquire))
        return kWebErrorAborted;
    if (exchange.method != kWebRequestMethodGet)
        return kWebErrorInvalidMethod;

    const core::string path = LocalPathFromUrl(exchange.url.c_str());
    FileAccessor file;
    // An empty path and a file that can't be opened both count as 404.
    if (path.size() == 0 || !file.Open(path.c_str(), kFilePermissionRead))
    {
        m_StatusCode = 404;
        if (exchange.response != nullptr)
            exchange.response->SetStatusCode(404);
        return kWebErrorGenericHttpError;
    }
    m_StatusCode = 200;
    if (exchange.response != nullptr)
        exchange.response->SetStatusCode(200);

    DownloadHandler* handler = exchange.downloadHandler;
    uint64_t remaining = file.GetSize();
    if (handler != nullptr)
        handler->OnReceiveContentLength(remaining);

    std::vector<uint8_t> chunk(kChunkSize);
    while (remaining > 0)
    {
        uint64_t read = 0;
        // A file of 70000 bytes is read as 32768, 32768 and 4464.
        if (!file.Read(std::min<uint64_t>(remaining, kChunkSize), chunk.data(), &read))
            break;
        if (m_Aborted.load(std::memory_order_acquire))
        {
            file.Close();
            return m_AbortCode.load(std::memory_order_acquire);
        }
        if (read == 0)
            break;
        if (handler != nullptr && handler->OnReceiveData(chunk.data(), uint32_t(read)) < read)
        {
            m_AbortCode.store(handler->GetRefusalError(), std::memory_order_release);
            m_Aborted.store(true, std::memory_order_release);  // the next chunk ends the exchange
        }
        // The min keeps the unsigned count from wrapping below zero.
        remaining -= std::min(read, remaining);
    }
    file.Close();
    // Bytes still missing mean that a read failed or the file ended before its stated size.
    return remaining == 0 ? kWebErrorOK : kWebErrorReadError;
}
