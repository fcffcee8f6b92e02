#pragma once

// A recorded piece of command stream that can be replayed many times, each time with fresh
// per-draw values: every patch names a place in the recorded bytes and where its value comes
// from (a property sheet or the device's built-in values).

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ThreadedStreamBuffer;

// The per-call values: a property sheet's value storage and its lookups by name.
class GfxPatchSource
{
public:
    virtual ~GfxPatchSource() {}
    virtual const uint8_t* GetValueStorage(size_t* size) const = 0;
    // kind: kGroupFloat, kGroupVector or kGroupMatrix; offset in the value storage and element count.
    virtual bool FindProperty(int kind, int nameId, uint32_t* offset, uint32_t* count) const = 0;
    virtual bool FindBufferOffset(int nameId, uint32_t* offset) const = 0;
};

class ThreadedDisplayList
{
public:
    // Checks that every patch lies inside the recorded bytes; null (logged) when one does not.
    static ThreadedDisplayList* Create(std::vector<char> bytes, const GfxPatchInfo* patches);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    const char* GetData() const { return m_Bytes.data(); }
    uint32_t GetSize() const { return (uint32_t)m_Bytes.size(); }
    const GfxPatchInfo& GetPatches() const { return m_Patches; }
    bool HasPatches() const;
    // The stencil reference the recording ended with; a call leaves the caller's mirror with it.
    void SetStencilRef(int stencilRef) { m_StencilRef = stencilRef; }
    int GetStencilRef() const { return m_StencilRef; }
    // Whether the recording bound shaders, and which stages its programs have (a call leaves the
    // caller's stage flags with them).
    void SetShaderStages(bool shadersSet, const uint8_t stageFlags[6])
    {
        m_ShadersSet = shadersSet;
        for (int i = 0; i < 6; ++i)
            m_StageFlags[i] = stageFlags[i];
    }
    bool GetShadersSet() const { return m_ShadersSet; }
    const uint8_t* GetStageFlags() const { return m_StageFlags; }

    // Evaluates every patch into the recorded bytes (the caller replays on its own thread).
    void PatchInPlace(const GfxPatchSource* sheet, const BuiltinShaderParamValues& builtins);
    // Writes the evaluated values after a call record; ReadPatchedValues reads them on the worker
    // and stores them into the recorded bytes.
    void WritePatchedValues(ThreadedStreamBuffer& stream, const GfxPatchSource* sheet, const BuiltinShaderParamValues& builtins) const;
    void ReadPatchedValues(ThreadedStreamBuffer& stream);

private:
    explicit ThreadedDisplayList(std::vector<char> bytes) : m_Bytes(std::move(bytes)) {}
    int m_StencilRef = 0;
    bool m_ShadersSet = false;
    uint8_t m_StageFlags[6] = {};
    ~ThreadedDisplayList() = default;

    // Fills the block (patch after patch) for one kind: 0 float, 1 vector, 2 matrix, 3 texture, 4 buffer.
    void Evaluate(int kind, uint8_t* block, const GfxPatchSource* sheet, const BuiltinShaderParamValues& builtins) const;
    static size_t PatchBytes(int kind, const GfxPatch& patch);
    const std::vector<GfxPatch>& PatchesOf(int kind) const;
    size_t BlockSize(int kind) const;

    std::atomic<int> m_RefCount{1};
    std::vector<char> m_Bytes;
    GfxPatchInfo m_Patches;
};
