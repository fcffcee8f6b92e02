/*
 * Looks up named byte blobs, first among those held in memory and then as files in a configured
 * folder, and hands each out as a new reference-counted object. The availability switch, the
 * folder and the in-memory table are shared by all threads under one mutex.
 */
#include "Platform/DataAssets/DataAssets.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace zplatform
{
    namespace
    {
        std::mutex gMutex;
        bool gAvailable = true;
        std::string gFolder;
        std::map<std::string, std::string> gInMemory;

        // Assets are small resources; a file beyond this is not treated as one.
        const uint64_t kMaximumAssetSize = 256ull * 1024 * 1024;

        // The name is appended to the folder path, so separators and the dot names are refused to
        // keep a lookup inside that folder.
        bool IsPlainName(const char* name)
        {
            if (name == nullptr || name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                return false;
            return std::strchr(name, '/') == nullptr;
        }

        bool ReadRegularFile(const std::string& path, std::string& out)
        {
            struct stat info;
            // Directories and devices are turned away before anything is opened, and the size
            // limit is applied before memory is reserved.
            if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (uint64_t)info.st_size > kMaximumAssetSize)
                return false;
            FILE* file = std::fopen(path.c_str(), "rb");
            if (file == nullptr)
                return false;
            out.resize((size_t)info.st_size);
            const size_t read = out.empty() ? 0 : std::fread(&out[0], 1, out.size(), file);
            std::fclose(file);
            // Keeps only the bytes that were really read; an empty file gives an empty asset, not
            // a failure.
            out.resize(read);
            return true;
        }
    }

    void DataAsset::Retain()
    {
        __atomic_add_fetch(&m_References, 1, __ATOMIC_RELAXED);
    }

    void DataAsset::Release()
    {
        // Acquire-release ordering makes the other holders' earlier accesses complete before the
        // last one deletes the object.
        if (__atomic_sub_fetch(&m_References, 1, __ATOMIC_ACQ_REL) == 0)
            delete this;
    }

    bool DataAssetsAvailable()
    {
        std::lock_guard<std::mutex> lock(gMutex);
        return gAvailable;
    }

    void DataAssetsSetAvailable(bool available)
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gAvailable = available;
    }

    void DataAssetsSetFolder(const std::string& folder)
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gFolder = folder;
    }

    void DataAssetsAddInMemory(const std::string& name, const std::string& bytes)
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gInMemory[name] = bytes;
    }

    void DataAssetsClearInMemory()
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gInMemory.clear();
    }

    DataAsset* DataAssetLookUp(const char* name)
    {
        if (!IsPlainName(name))
            return nullptr;
        // The folder is copied under the lock and the file is read after it is released, so slow
        // disk access does not hold up other callers.
        std::string folder;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            if (!gAvailable)
                return nullptr;
            auto found = gInMemory.find(name);
            if (found != gInMemory.end())
                return new DataAsset(found->second);
            folder = gFolder;
        }
        if (folder.empty())
            return nullptr;
        std::string bytes;
        if (!ReadRegularFile(folder + "/" + name, bytes))
            return nullptr;
        return new DataAsset(std::move(bytes));
    }
}
