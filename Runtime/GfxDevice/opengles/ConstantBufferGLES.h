#pragma once

// Shader constants that live in uniform blocks: per device, a small cache of constant buffers.
// Each entry keeps a CPU shadow of its block and a pooled data buffer; setters touch only the
// shadow and mark the entry dirty, and Apply uploads dirty entries and binds them to their
// uniform-buffer binding points just before a draw. For single-pass stereo an entry may point to
// two per-eye variants, and the eye being drawn picks the one uploaded and bound.

#include <cstdint>
#include <vector>

class DataBufferGLES;
class DataBufferPool;
class GLInterfaceGLES;

struct ConstantBufferRecord
{
    ConstantBufferRecord* eyeVariants[2] = {nullptr, nullptr};
    std::vector<uint8_t> shadow;
    DataBufferGLES* data = nullptr;
    int16_t bindIndex = -1;     // uniform-buffer binding point, -1 when unbound
    bool dirty = true;
};

class ConstantBufferCache
{
public:
    ConstantBufferCache(GLInterfaceGLES& api, DataBufferPool& pool);
    ~ConstantBufferCache();
    ConstantBufferCache(const ConstantBufferCache&) = delete;
    ConstantBufferCache& operator=(const ConstantBufferCache&) = delete;

    // (size in bytes << 32) | the shader system's 32-bit id of the block.
    static uint64_t MakeKey(uint32_t size, uint32_t id) { return (static_cast<uint64_t>(size) << 32) | id; }
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;

    // The entry of key, made when absent (shadow of key >> 32 bytes, filled with length bytes of
    // data or zeroes). An existing entry takes length bytes of data when data is given, and is
    // dirty only when they differ from its shadow.
    uint32_t FindOrCreate(uint64_t key, const void* data, uint32_t length);
    uint32_t Find(uint64_t key) const;
    void SetBindIndex(int index, int bindIndex);
    // Entry to takes the binding point of entry from; from becomes unbound.
    void MoveBindIndex(uint32_t from, uint32_t to);
    void ResetBindIndices();
    // Copies length bytes at offset into the shadow when they differ; a change marks it dirty.
    void SetData(uint32_t index, uint32_t offset, const void* data, uint32_t length);
    // The entries of idLeft and idRight become the eye variants of the entry of idCombined.
    void LinkEyeVariants(uint32_t idLeft, uint32_t idRight, uint32_t idCombined, uint32_t size);
    // Uploads dirty entries and binds the bound ones. eye 0 or 1 selects that eye's variants (with
    // linkedOnly, entries without distinct variants are skipped); 2 applies every entry itself.
    void Apply(int eye, bool linkedOnly);
    // Every bound entry records a use in the current frame (a draw or dispatch reads it).
    void MarkBoundUsed();

    uint32_t GetCount() const { return static_cast<uint32_t>(m_Entries.size()); }
    uint64_t GetKey(uint32_t index) const { return m_Entries[index].key; }
    const ConstantBufferRecord& GetRecord(uint32_t index) const { return *m_Entries[index].record; }

private:
    struct Entry
    {
        uint64_t key;
        ConstantBufferRecord* record;
    };
    void Upload(ConstantBufferRecord& r, uint64_t key);

    GLInterfaceGLES& m_Api;
    DataBufferPool& m_Pool;
    std::vector<Entry> m_Entries;
};
