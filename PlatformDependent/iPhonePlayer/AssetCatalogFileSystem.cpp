#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"

#include "Platform/DataAssets/DataAssets.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>
#include <new>

namespace
{
    struct OpenAsset
    {
        zplatform::DataAsset* asset;
        std::uint64_t length;
        std::uint64_t position;
    };

    OpenAsset* GetOpenAsset(FileEntryData& entry)
    {
        return static_cast<OpenAsset*>(entry.GetPrivateWord(1));
    }

    // The asset, or null when missing; a system without the service says so once per lookup.
    zplatform::DataAsset* LookUp(const char* name)
    {
        if (!zplatform::DataAssetsAvailable())
        {
            PrintfConsole("Asset catalog file system is available since iOS9 (path: \"%s\")", name);
            return nullptr;
        }
        return zplatform::DataAssetLookUp(name);
    }
}

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* prefix)
    : m_Prefix(prefix)
{
}

AssetCatalogFileSystemHandler::~AssetCatalogFileSystemHandler()
{
}

const char* AssetCatalogFileSystemHandler::GetAssetName(const char* path) const
{
    const char* prefix = m_Prefix.c_str();
    while (*path != '\0' && *prefix != '\0' && *path == *prefix)
    {
        ++path;
        ++prefix;
    }
    while (*path == '/')
        ++path;
    return path;
}

bool AssetCatalogFileSystemHandler::CanHandlePath(const char* path)
{
    return std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

bool AssetCatalogFileSystemHandler::IsAbsolute(const char* path)
{
    return CanHandlePath(path);
}

core::string AssetCatalogFileSystemHandler::ToAbsolute(const char* path)
{
    return AppendPathName(m_Prefix, core::string(path));
}

void AssetCatalogFileSystemHandler::AttachEntry(FileEntryData& entry)
{
    entry.SetOwner(this);
    entry.SetAccessor(this);
}

bool AssetCatalogFileSystemHandler::Exists(FileEntryData& entry)
{
    zplatform::DataAsset* asset = LookUp(GetAssetName(entry.GetPath()));
    if (asset == nullptr)
        return false;
    asset->Release();
    return true;
}

bool AssetCatalogFileSystemHandler::Open(FileEntryData& entry, int permission, int behaviour)
{
    if (permission != 0)
        return false;
    zplatform::DataAsset* asset = LookUp(GetAssetName(entry.GetPath()));
    if (asset == nullptr)
        return false;
    void* memory = ZOLVA_MALLOC(kMemFile, sizeof(OpenAsset));
    OpenAsset* state = new (memory) OpenAsset{asset, asset->Length(), 0};
    entry.SetOwner(this);
    entry.SetAccessor(this);
    entry.SetPrivateWord(1, state);
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    OpenAsset* state = GetOpenAsset(entry);
    if (state == nullptr || state->asset == nullptr)
        return false;
    std::uint64_t count = 0;
    if (position <= state->length)
    {
        count = std::min(size, state->length - position);
        if (count > 0)
            std::memcpy(buffer, state->asset->Data() + position, (size_t)count);
    }
    if (bytesRead != nullptr)
        *bytesRead = count;
    state->position = position + count;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileEntryData& entry, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    OpenAsset* state = GetOpenAsset(entry);
    if (state == nullptr)
        return false;
    return ReadAt(entry, state->position, size, buffer, bytesRead);
}

bool AssetCatalogFileSystemHandler::Seek(FileEntryData& entry, std::int64_t offset, int origin)
{
    OpenAsset* state = GetOpenAsset(entry);
    if (state == nullptr)
        return false;
    std::int64_t target;
    switch (origin)
    {
    case 1: target = offset; break;
    case 2: target = (std::int64_t)state->position + offset; break;
    case 3: target = (std::int64_t)state->length - offset; break;
    default:
        state->position = 0;
        return true;
    }
    if (target < 0 || (std::uint64_t)target > state->length)
        return false;
    state->position = (std::uint64_t)target;
    return true;
}

std::uint64_t AssetCatalogFileSystemHandler::GetPosition(FileEntryData& entry)
{
    OpenAsset* state = GetOpenAsset(entry);
    return state != nullptr ? state->position : 0;
}

std::uint64_t AssetCatalogFileSystemHandler::GetSize(FileEntryData& entry)
{
    if (OpenAsset* state = GetOpenAsset(entry))
        return state->length;
    zplatform::DataAsset* asset = LookUp(GetAssetName(entry.GetPath()));
    if (asset == nullptr)
        return 0;
    const std::uint64_t length = asset->Length();
    asset->Release();
    return length;
}

bool AssetCatalogFileSystemHandler::Close(FileEntryData& entry)
{
    OpenAsset* state = GetOpenAsset(entry);
    if (state == nullptr)
        return false;
    state->asset->Release();
    state->~OpenAsset();
    ZOLVA_FREE(kMemFile, state);
    entry.SetPrivateWord(1, nullptr);
    entry.SetError(0);
    return true;
}

bool AssetCatalogFileSystemHandler::GetPhysicalLocation(FileEntryData& entry, core::string&, std::uint64_t&, std::uint64_t&)
{
    entry.SetError(kFileEntryNotSupported);
    return false;
}
