#pragma once

// Named data assets of the application's catalog: byte blobs looked up by name. The assets live
// in one folder of the bundle (one file per asset, named as the asset) or, for tests, in memory.
// A switch makes the whole service unavailable, as on systems that do not offer it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zplatform
{
    // One looked-up asset; reference counted (the caller holds one reference after a lookup).
    class DataAsset
    {
    public:
        void Retain();
        void Release();
        const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(m_Bytes.data()); }
        uint64_t Length() const { return m_Bytes.size(); }

    private:
        friend DataAsset* DataAssetLookUp(const char* name);
        explicit DataAsset(std::string bytes) : m_Bytes(std::move(bytes)) {}
        std::string m_Bytes;
        int m_References = 1;
    };

    // Whether the service exists on this system.
    bool DataAssetsAvailable();
    void DataAssetsSetAvailable(bool available);
    // The folder holding one file per asset (empty: none).
    void DataAssetsSetFolder(const std::string& folder);
    // Test double: assets held in memory, found before the folder.
    void DataAssetsAddInMemory(const std::string& name, const std::string& bytes);
    void DataAssetsClearInMemory();

    // The asset of that name, or null when it is missing, unavailable, or the name is not a plain
    // name (empty, ".", "..", or holding "/"). The caller releases it.
    DataAsset* DataAssetLookUp(const char* name);
}
