#pragma once

// Fixtures shared by the archive tests: files in a temporary folder, readers that clean up, and
// archives written by the engine's own writer.

#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageCreator.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ArchiveTests
{
    inline std::string WriteBytes(const TemporaryFolder& folder, const std::string& name, const Bytes& bytes)
    {
        return folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }

    inline Bytes ReadBytes(const std::string& path)
    {
        const std::string text = TemporaryFolder::ReadFile(path);
        return Bytes(text.begin(), text.end());
    }

    // A reader over a file, initialised at construction and released at the end.
    class ReaderHandle
    {
    public:
        explicit ReaderHandle(const std::string& path, std::uint64_t base = 0, bool closeWhenIdle = true)
            : m_Reader(NewSharedObject<ArchiveStorageReader>(kMemFile))
        {
            FileEntryData entry(path.c_str());
            m_Result = m_Reader->Initialize(entry, base, closeWhenIdle);
        }
        ~ReaderHandle()
        {
            if (m_Result == kArchiveReadSuccess)
                m_Reader->CloseFile();
            m_Reader->Release();
        }
        ReaderHandle(const ReaderHandle&) = delete;
        ReaderHandle& operator=(const ReaderHandle&) = delete;

        int Result() const { return m_Result; }
        ArchiveStorageReader& operator*() const { return *m_Reader; }
        ArchiveStorageReader* operator->() const { return m_Reader; }
        ArchiveStorageReader* Get() const { return m_Reader; }

        // The bytes Read delivers (empty and ok false on failure).
        Bytes Read(std::uint64_t offset, std::uint64_t size, bool* ok = nullptr) const
        {
            Bytes out(size);
            std::uint64_t got = 0;
            const bool result = m_Reader->Read(offset, size, out.data(), &got);
            if (ok != nullptr)
                *ok = result;
            out.resize(result ? got : 0);
            return out;
        }

    private:
        ArchiveStorageReader* m_Reader;
        int m_Result;
    };

    struct WriterOptions
    {
        int compression = kCompressionLz4;
        std::uint64_t blockSize = 64 * 1024;
        bool streamed = false;
        bool tableAfterHeader = false;
    };

    // Writes the files one after another as nodes with the engine's writer; the nodes' ranges.
    inline std::vector<TestNode> WriteWithCreator(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& files,
        const WriterOptions& options = WriterOptions(), std::uint32_t* checksum = nullptr)
    {
        ArchiveStorageCreator creator;
        EXPECT_TRUE(creator.Create(core::string(path.c_str()), options.tableAfterHeader));
        EXPECT_TRUE(creator.BeginBlock(options.streamed, options.compression, 1, options.blockSize));
        std::vector<TestNode> nodes;
        std::uint64_t offset = 0;
        for (const auto& file : files)
        {
            EXPECT_TRUE(creator.AddData(file.second.data(), file.second.size()));
            nodes.push_back(TestNode { offset, file.second.size(), kNodeSerializedFile, file.first });
            EXPECT_TRUE(creator.AddNode(core::string(file.first.c_str()), kNodeSerializedFile, offset, file.second.size()));
            offset += file.second.size();
        }
        EXPECT_TRUE(creator.Finish(checksum));
        return nodes;
    }
}
