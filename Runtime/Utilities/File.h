#pragma once

// A file opened through the virtual file system, with its own position.

#include "Runtime/Containers/CoreString.h"

#include <cstdint>

class FileEntryData;
class FileAccessor;

class File
{
public:
    enum OpenFlags
    {
        kOpenNormal = 0,
        // A failed open is retried: up to 5 attempts in all, 0.2 seconds apart.
        kOpenRetry = 2
    };
    enum { kOpenAttempts = 5 };

    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes what was open, resets the position and opens with a FilePermission.
    bool Open(const core::string& path, int permission, int flags = kOpenNormal);
    bool Open(const FileEntryData& entry, int permission, int flags = kOpenNormal);

    // Reads at a position and leaves the position after the data; the count read.
    std::uint64_t Read(std::uint64_t position, void* buffer, std::uint64_t count);
    // Reads at the current position and advances it; the count read.
    std::uint64_t Read(void* buffer, std::uint64_t count);
    // Writes at the current position; true when everything was written.
    bool Write(const void* buffer, std::uint64_t count);

    std::uint64_t GetFileLength();
    bool SetFileLength(std::uint64_t length);
    bool IsOpen() const;
    // Logs "Closing file <path>" as an error and answers false only when closing failed.
    bool Close();

    std::uint64_t GetPosition() const { return m_Position; }
    std::uint64_t GetBytesWritten() const { return m_BytesWritten; }
    const core::string& GetPath() const { return m_Path; }

private:
    FileEntryData* m_Entry;
    FileAccessor* m_Accessor;
    std::uint64_t m_Position;
    core::string m_Path;
    std::uint64_t m_BytesWritten;
};

// The wait between open attempts (Thread::Sleep by default); tests install their own.
typedef void (*FileRetrySleepFunction)(double seconds);
void SetFileRetrySleepFunction(FileRetrySleepFunction function);
