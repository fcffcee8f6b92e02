#pragma once

// Media bytes for the video loader: a readable byte range of one source. VideoDataFileProvider
// serves a range (offset, size) of a file; positions are relative to the range's start.

#include "Runtime/Containers/CoreString.h"

#include <cstdint>

class FileAccessor;

class VideoDataProvider
{
public:
    virtual ~VideoDataProvider() {}
    virtual bool Init(const core::string& path, uint64_t offset, uint64_t size) = 0;
    // Bytes read from the current position, at most what is left of the range.
    virtual uint64_t Read(uint64_t size, void* buffer) = 0;
    // Bytes read at a position of the range (0 at or past its end).
    virtual uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() const = 0;
    virtual uint64_t GetPosition() const = 0;
};

class VideoDataFileProvider : public VideoDataProvider
{
public:
    VideoDataFileProvider() {}
    ~VideoDataFileProvider() override;

    // Opens the path for reading (closing what was open); the offset is clamped to the file's
    // size and a size of 0, or one past the file's end, means up to the end.
    bool Init(const core::string& path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t size, void* buffer) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    // Clamps the position to the range; true when a file is open.
    bool Seek(uint64_t position) override;
    uint64_t GetSize() const override { return m_Size; }
    uint64_t GetPosition() const override;

    const core::string& GetPath() const { return m_Path; }
    uint64_t GetOffset() const { return m_Offset; }

private:
    void Close();

    FileAccessor* m_File = nullptr;
    core::string m_Path;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;
};

// "file://" URLs lose their scheme and are percent-decoded into paths; a string that is a path
// already ("/" first) is copied; anything else is percent-decoded.
core::string VideoUrlToPath(const core::string& url);
