/*
 * Puts a file position and a permission check over reference-counted memory data. The object holds
 * one reference to its data from construction until Close, and a null m_Data afterwards marks it
 * as closed. Read and Write go through ReadAt and WriteAt at m_Position, and both of those move it
 * on. The data may be shared with other files, but the position belongs to this object alone.
 */
#include "Runtime/FileSystem/MemoryFile.h"
#include "Runtime/File/MemoryFileData.h"
#include "Runtime/FileSystem/FileAccessor.h"

namespace
{
    bool NothingDone(std::uint64_t* count)
    {
        if (count != nullptr)
            *count = 0;
        return false;
    }
}

MemoryFile::MemoryFile(MemLabelId label, MemoryFileData* data, int permission)
    : m_Data(data), m_Permission(permission), m_Label(label), m_Position(0)
{
    if (m_Data != nullptr)
        m_Data->Retain();
    else
        m_Data = NewSharedObject<MultiBlocksMemoryFileData>(label, static_cast<std::uint64_t>(MultiBlocksMemoryFileData::kDefaultBlockSize));
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Open()
{
    return m_Data != nullptr;
}

bool MemoryFile::Close()
{
    if (m_Data != nullptr)
    {
        m_Data->Release();
        // Nulling the pointer lets the destructor call Close again after an explicit Close without
        // a second Release.
        m_Data = nullptr;
    }
    return true;
}

bool MemoryFile::ReadAt(std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    if (m_Data == nullptr || m_Permission == kFilePermissionWrite || m_Permission == kFilePermissionAppend)
        return NothingDone(bytesRead);
    const std::uint64_t count = m_Data->Read(position, size, buffer);
    if (bytesRead != nullptr)
        *bytesRead = count;
    // The end of the data reads like the end of a local file: false with a count of 0.
    if (count == 0)
        return false;
    // Positional reads move the sequential position too: 16 bytes asked at 100 from data of 110
    // bytes yield 10 and leave m_Position at 110.
    m_Position = position + count;
    return true;
}

bool MemoryFile::Read(std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

bool MemoryFile::WriteAt(std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten)
{
    if (m_Data == nullptr || m_Permission == kFilePermissionRead)
        return NothingDone(bytesWritten);
    const std::uint64_t count = m_Data->Write(position, size, data);
    m_Position = position + count;
    if (bytesWritten != nullptr)
        *bytesWritten = count;
    // True says only that writing was allowed; how much was stored is in the count.
    return true;
}

bool MemoryFile::Write(std::uint64_t size, const void* data, std::uint64_t* bytesWritten)
{
    return WriteAt(m_Position, size, data, bytesWritten);
}

bool MemoryFile::Seek(std::int64_t offset, int origin)
{
    if (m_Data == nullptr)
        return false;
    std::uint64_t target;
    if (!ComputeSeekTarget(offset, origin, m_Position, m_Data->GetSize(), target))
        return false;
    m_Position = target;
    return true;
}

bool MemoryFile::SetLength(std::uint64_t size)
{
    if (m_Data == nullptr || m_Permission == kFilePermissionRead)
        return false;
    m_Data->SetLength(size);
    return true;
}

std::uint64_t MemoryFile::GetSize()
{
    return m_Data != nullptr ? m_Data->GetSize() : 0;
}

FileEntryData CreateMemoryBufferEntry(MemLabelId label, int permission, void* buffer, std::uint64_t size, bool takeOwnership)
{
    SingleBlockMemoryFileData* data = NewSharedObject<SingleBlockMemoryFileData>(label, buffer, size, takeOwnership);
    MemoryFile* file = ZOLVA_NEW(MemoryFile, label)(label, data, permission);
    // The file has taken its own reference by now, so dropping the creator's leaves it as the
    // holder. Released before the file was made, the data would already be gone.
    data->Release();
    return CreateFileEntryForFile(label, file, true);
}
