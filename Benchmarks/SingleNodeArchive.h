#pragma once
// Writes benchmark data as an archive with one node, in blocks of the given size.

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageCreator.h"

#include <cstdint>
#include <string>
#include <vector>

inline bool WriteSingleNodeArchive(const std::string& path, const std::vector<std::uint8_t>& data, int compression, std::uint64_t blockSize)
{
    ArchiveStorageCreator creator;
    return creator.Create(core::string(path.c_str()), false) && creator.BeginBlock(false, compression, 1, blockSize)
        && creator.AddData(data.data(), data.size()) && creator.AddNode(core::string("node"), kNodeSerializedFile, 0, data.size())
        && creator.Finish(nullptr);
}
