/*
 * Keeps what a download handler learns outside the body: its start time, the content type and the
 * announced length. OnStart must run first, since GetRemainingTime measures its rate from
 * m_StartTime.
 */
#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandler.h"

#include "Runtime/Input/TimeSinceStartup.h"

#include <algorithm>

DownloadHandler::DownloadHandler()
    : m_HeadersReceived(false), m_Done(false), m_ContentLengthKnown(0), m_ReceivedBytes(0), m_ContentLength(0), m_StartTime(0)
{
}

int DownloadHandler::OnStart()
{
    m_StartTime = GetTimeSinceStartup();
    return 0;
}

void DownloadHandler::OnHeadersReceived(const HeaderHelper& headers)
{
    if (const core::string* type = headers.GetValue("Content-Type"))
        m_ContentType = *type;
    if (const core::string* length = headers.GetValue("Content-Length"))
    {
        m_ContentLength = ParseWebContentLength(length->c_str());
        // Set after the length itself and with release order, so a thread that sees
        // IsContentLengthKnown true also sees the finished m_ContentLength.
        m_ContentLengthKnown.store(1, std::memory_order_release);
    }
}

double DownloadHandler::GetRemainingTime()
{
    // The floor of 0.1 s keeps a call right after OnStart from dividing by zero.
    const double elapsed = std::max(GetTimeSinceStartup() - m_StartTime, 0.1);
    const double received = double(GetReceivedBytes());
    const double rate = received / elapsed;
    const uint64_t size = GetDataSize();
    const double left = size > GetReceivedBytes() ? double(size - GetReceivedBytes()) : 0.0;
    if (left == 0.0)
        return 0.0;
    return rate > 0.0 ? left / rate : 0.0;
}
