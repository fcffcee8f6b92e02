// libFuzzer target: arbitrary bytes as an archive container. The bytes are written to a file
// and opened with the archive reader (every kind: current, "ZolvaWeb", "ZolvaRaw",
// "ZolvaArchive"); every node is read whole, in pieces through the block cache and from its
// start in 64 KiB steps; the archive is then mounted in an archive file system, listed, and its
// nodes opened and read through the file system. The same bytes also go to the codecs directly.
// Bad input must end in a logged failure, never in a crash, a hang or an unbounded allocation.
//
// Built only with -DZOLVA_FUZZ=ON and clang (see docs/Testing.md).

#include "Runtime/Compression/Compression.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // Reads are capped so that one input stays quick; sizes the input claims are not trusted.
    const std::uint64_t kMaxNodeRead = 1 << 20;
    const size_t kMaxNodes = 32;

    bool QuietConsole(int, const char*, va_list) { return false; }

    std::string g_FilePath;
    std::vector<std::uint8_t> g_Buffer(kMaxNodeRead);

    void ReadRange(ArchiveStorageReader& reader, std::uint64_t offset, std::uint64_t size)
    {
        std::uint64_t got = 0;
        reader.Read(offset, std::min(size, kMaxNodeRead), g_Buffer.data(), &got);
    }

    void ExerciseReader(ArchiveStorageReader& reader)
    {
        const std::uint64_t total = reader.GetTotalUncompressedSize();
        // From the start in steps, as a streaming consumer does (completes "ZolvaWeb" directories).
        for (std::uint64_t offset = 0; offset < total && offset < 4 * kMaxNodeRead; offset += ArchiveStorageReader::kStreamWindowSize)
            ReadRange(reader, offset, ArchiveStorageReader::kStreamWindowSize);
        ReadRange(reader, total / 3, 1000);
        ReadRange(reader, total > 0 ? total - 1 : 0, 10);
        reader.HasStreamedCompressedBlocks();
        reader.CheckStoredDataInFile();
        if (!reader.IsDirectoryComplete())
            return;
        const dynamic_array<ArchiveNode>& nodes = reader.GetNodes();
        for (size_t i = 0; i < nodes.size() && i < kMaxNodes; ++i)
        {
            const ArchiveNode& node = nodes[i];
            ReadRange(reader, node.offset, node.size);
            ReadRange(reader, node.offset + node.size / 2, 100);
            core::string path;
            std::uint64_t offset = 0, size = 0;
            reader.GetNodePhysicalLocation(node, path, offset, size);
        }
    }

    void ExerciseFileSystem()
    {
        ArchiveFileSystem handler(kMemFile, "/fuzz-archive");
        if (!handler.MountArchive(g_FilePath.c_str(), nullptr))
            return;
        FileEntryData folder("/fuzz-archive");
        folder.SetOwner(&handler);
        folder.SetAccessor(&handler);
        FileEntryInfoList list;
        std::uint64_t total = 0;
        handler.Enumerate(folder, list, true, total, 0);
        for (size_t i = 0; i < list.size() && i < kMaxNodes; ++i)
        {
            FileEntryData named(list[i].path);
            named.SetOwner(&handler);
            named.SetAccessor(&handler);
            FileAccessor file;
            if (!file.Open(named, kFilePermissionRead))
                continue;
            std::uint64_t got = 0;
            for (int step = 0; step < 16 && file.Read(65536, g_Buffer.data(), &got) && got != 0; ++step)
            {
            }
            file.Seek(-1, kFileSeekEnd);
            file.Read(10, g_Buffer.data(), &got);
            file.Close();
        }
    }

    void ExerciseCodecs(const std::uint8_t* data, size_t size)
    {
        // LZMA properties with large literal contexts or dictionaries only cost time here (the
        // decoder's tables grow with them): hold them small, the reader's own runs keep them as
        // they come.
        std::vector<std::uint8_t> stream(data, data + size);
        if (stream.size() >= 5)
        {
            if (stream[0] % 9 + (stream[0] / 9) % 5 > 4)
                stream[0] = 0x5D;
            stream[3] = 0;
            stream[4] = 0;
        }
        for (int code : { kCompressionLzma, kCompressionLz4 })
        {
            IDecompressor* codec = CreateDecompressor(code, kMemFile);
            std::uint64_t sourceSize = size;
            std::uint64_t destinationSize = std::min<std::uint64_t>(GetMaxDecompressedSize(code, size), kMaxNodeRead);
            codec->Decompress(stream.data(), &sourceSize, g_Buffer.data(), &destinationSize);
            void* state = nullptr;
            if (codec->BeginStream(&state))
            {
                size_t consumed = 0, produced = 0;
                for (int call = 0; call < 64 && consumed < size && produced < kMaxNodeRead; ++call)
                {
                    std::uint64_t in = std::min<size_t>(size - consumed, 97 + call);
                    std::uint64_t out = std::min<std::uint64_t>(4096, kMaxNodeRead - produced);
                    if (!codec->DecompressStream(state, stream.data() + consumed, &in, g_Buffer.data() + produced, &out, kDecompressFinishAny))
                        break;
                    if (in == 0 && out == 0)
                        break;
                    consumed += in;
                    produced += out;
                }
                codec->EndStream(state);
            }
            ZOLVA_DELETE(codec, kMemFile);
        }
    }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    InitializeFileSystem();
    InstallArchiveFileSystemHooks();
    SetConsoleHook(&QuietConsole);
    char name[64];
    snprintf(name, sizeof(name), "/tmp/zolva-fuzz-archive-%d.zolva", (int)getpid());
    g_FilePath = name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    FILE* out = fopen(g_FilePath.c_str(), "wb");
    if (out == nullptr)
        return 0;
    if (size != 0)
        fwrite(data, 1, size, out);
    fclose(out);

    for (std::uint64_t base : { std::uint64_t(0), std::uint64_t(size > 16 ? 7 : 0) })
    {
        ArchiveStorageReader* reader = NewSharedObject<ArchiveStorageReader>(kMemFile);
        FileEntryData entry(g_FilePath.c_str());
        if (reader->Initialize(entry, base, true) == kArchiveReadSuccess)
        {
            ExerciseReader(*reader);
            reader->CloseFile();
        }
        reader->Release();
        if (size <= 16)
            break;
    }
    ExerciseFileSystem();
    ExerciseCodecs(data, size);
    return 0;
}
