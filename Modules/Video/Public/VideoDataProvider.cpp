/*
 * Presents a byte range of one file as if it were a file of its own. Init opens the file and fixes
 * the range; from then on positions count from the range's start, and m_Offset is added to reach
 * the file. Read continues from the position the FileAccessor keeps, while ReadAt is given one.
 */
#include "Modules/Video/Public/VideoDataProvider.h"

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <new>

VideoDataFileProvider::~VideoDataFileProvider() { Close(); }

void VideoDataFileProvider::Close()
{
    if (!m_File)
        return;
    m_File->Close();
    // The object was built by placement new in labelled memory, so its destructor is called by
    // hand before the block is freed.
    m_File->~FileAccessor();
    FreeWithLabel(m_File, kMemVideo);
    m_File = nullptr;
}

bool VideoDataFileProvider::Init(const core::string& path, uint64_t offset, uint64_t size)
{
    Close();
    m_Path = path;
    m_Offset = 0;
    m_Size = 0;
    void* memory = MallocWithLabel(sizeof(FileAccessor), 16, kMemVideo, kAllocateOptionNone, __FILE__, __LINE__);
    FileAccessor* file = new (memory) FileAccessor();
    // m_File is set only after a successful open. On failure it stays null with an empty range, so
    // reads give 0 and Seek gives false.
    if (!file->Open(path.c_str(), kFilePermissionRead))
    {
        file->~FileAccessor();
        FreeWithLabel(file, kMemVideo);
        return false;
    }
    m_File = file;
    const uint64_t fileSize = m_File->GetSize();
    m_Offset = std::min(offset, fileSize);
    const uint64_t after = fileSize - m_Offset;
    // For a 1000 byte file, offset 900 and size 200 leave a range of 100 bytes; offset 1200 leaves
    // an empty one. Comparing with what is left avoids an overflowing offset + size.
    m_Size = size != 0 && size <= after ? size : after;
    Seek(0);
    return true;
}

uint64_t VideoDataFileProvider::GetPosition() const
{
    if (!m_File)
        return 0;
    const uint64_t position = m_File->GetPosition();
    // File position 950 with offset 900 gives 50; a position before the range gives 0 instead of
    // wrapping.
    return position > m_Offset ? position - m_Offset : 0;
}

uint64_t VideoDataFileProvider::Read(uint64_t size, void* buffer)
{
    if (!m_File)
        return 0;
    const uint64_t position = GetPosition();
    if (position >= m_Size)
        return 0;
    uint64_t got = 0;
    if (!m_File->Read(std::min(size, m_Size - position), buffer, &got))
        return 0;
    return got;
}

uint64_t VideoDataFileProvider::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    // The end test comes first because m_Size - position would wrap past the end.
    if (!m_File || position >= m_Size)
        return 0;
    uint64_t got = 0;
    if (!m_File->ReadAt(m_Offset + position, std::min(size, m_Size - position), buffer, &got))
        return 0;
    return got;
}

bool VideoDataFileProvider::Seek(uint64_t position)
{
    if (!m_File)
        return false;
    m_File->Seek((int64_t)(m_Offset + std::min(position, m_Size)), kFileSeekBegin);
    return true;
}

namespace
{
    int VideoUrlHexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    core::string VideoUrlPercentDecode(const char* text, size_t length)
    {
        core::string out;
        for (size_t i = 0; i < length; ++i)
        {
            // "%20" becomes 2 * 16 + 0 = 32, a space; a cut-off or non-hex escape, as in "100%",
            // is kept as it stands.
            if (text[i] == '%' && i + 2 < length && VideoUrlHexDigit(text[i + 1]) >= 0 && VideoUrlHexDigit(text[i + 2]) >= 0)
            {
                out.push_back((char)(VideoUrlHexDigit(text[i + 1]) * 16 + VideoUrlHexDigit(text[i + 2])));
                i += 2;
            }
            else
                out.push_back(text[i]);
        }
        return out;
    }
}

core::string VideoUrlToPath(const core::string& url)
{
    const char* text = url.c_str();
    const size_t length = url.size();
    if (length >= 7 && std::strncmp(text, "file://", 7) == 0)
        return VideoUrlPercentDecode(text + 7, length - 7);
    // Not decoded, so a '%' in a plain path's file name survives.
    if (length > 0 && text[0] == '/')
        return url;
    return VideoUrlPercentDecode(text, length);
}
