/*
 * Wraps a FileAccessor with a current position, a written-byte count and optional retries on
 * opening. Open allocates the entry and accessor, and Close deletes them; having both pointers set
 * is what counts as open. Reads and writes loop over the accessor's positional calls until the
 * request is met or no progress is made.
 */
#include "Runtime/Utilities/File.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/Thread.h"

#include <atomic>

namespace
{
    void DefaultRetrySleep(double seconds)
    {
        Thread::Sleep(seconds);
    }

    // Atomic, so the function can be swapped while another thread is opening a file.
    std::atomic<FileRetrySleepFunction> gRetrySleep { &DefaultRetrySleep };
}

void SetFileRetrySleepFunction(FileRetrySleepFunction function)
{
    gRetrySleep.store(function != nullptr ? function : &DefaultRetrySleep);
}

File::File()
    : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0), m_Path(kMemString), m_BytesWritten(0)
{
}

File::~File()
{
    Close();
}

bool File::Open(const core::string& path, int permission, int flags)
{
    const core::string absolute = GetFileSystem().ToAbsolute(path.c_str());
    FileEntryData entry(absolute.c_str());
    return Open(entry, permission, flags);
}

bool File::Open(const FileEntryData& entry, int permission, int flags)
{
    Close();
    m_Position = 0;
    // Close leaves the path in place, so it can still name the file in its error message and
    // GetPath works afterwards.
    m_Path = entry.GetPath();
    m_Entry = ZOLVA_NEW(FileEntryData, kMemResource)(entry);
    m_Accessor = ZOLVA_NEW(FileAccessor, kMemResource)();

    const int attempts = (flags & kOpenRetry) ? kOpenAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        // Waits only between attempts: five failed attempts sleep four times, 0.8 seconds in
        // total.
        if (attempt != 0)
            gRetrySleep.load()(0.2);
        if (m_Accessor->Open(*m_Entry, permission, 0))
            return true;
    }
    // Deletes the objects created above; otherwise IsOpen would report true after a failed open.
    Close();
    return false;
}

std::uint64_t File::Read(std::uint64_t position, void* buffer, std::uint64_t count)
{
    if (!IsOpen())
        return 0;
    std::uint64_t total = 0;
    // The accessor may deliver less than asked, so the rest is requested again; a failure or a
    // zero count ends the loop.
    while (total < count)
    {
        std::uint64_t read = 0;
        if (!m_Accessor->ReadAt(position + total, count - total, static_cast<char*>(buffer) + total, &read) || read == 0)
            break;
        total += read;
    }
    m_Position = position + total;
    return total;
}

std::uint64_t File::Read(void* buffer, std::uint64_t count)
{
    return Read(m_Position, buffer, count);
}

bool File::Write(const void* buffer, std::uint64_t count)
{
    if (!IsOpen())
        return false;
    std::uint64_t total = 0;
    while (total < count)
    {
        std::uint64_t written = 0;
        if (!m_Accessor->WriteAt(m_Position, count - total, static_cast<const char*>(buffer) + total, &written) || written == 0)
            break;
        total += written;
        // Advances with the data, so after a partial write the position stands just past the bytes
        // that were written.
        m_Position += written;
    }
    m_BytesWritten += total;
    return total == count;
}

std::uint64_t File::GetFileLength()
{
    return IsOpen() ? m_Accessor->GetSize() : 0;
}

bool File::SetFileLength(std::uint64_t length)
{
    return IsOpen() && m_Accessor->SetLength(length);
}

bool File::IsOpen() const
{
    return m_Entry != nullptr && m_Accessor != nullptr;
}

// Closing a file that is not open succeeds, which lets Open and the destructor call this
// unconditionally.
bool File::Close()
{
    bool ok = true;
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        core::string message("Closing file ");
        message += m_Path;
        LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0);
        ok = false;
    }
    // Both objects go even when closing failed, so a failed close cannot be retried.
    ZOLVA_DELETE(m_Accessor, kMemResource);
    ZOLVA_DELETE(m_Entry, kMemResource);
    m_Accessor = nullptr;
    m_Entry = nullptr;
    // GetBytesWritten has to be read before closing.
    m_BytesWritten = 0;
    return ok;
}
