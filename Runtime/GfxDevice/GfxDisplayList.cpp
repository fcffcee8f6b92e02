/*
 * Turns a list of patches into current values and stores them into recorded command bytes.
 * Evaluate does the work for one kind at a time, packing results in patch order with no offsets or
 * headers. PatchInPlace scatters those results over the bytes directly; WritePatchedValues sends
 * them through a stream and ReadPatchedValues scatters them on the other side. Writer and reader
 * must therefore walk kinds and patches in the same order and with the same sizes.
 */
#include "Runtime/GfxDevice/GfxDisplayList.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Bytes per element, indexed by the three group kinds: float, vector, matrix.
    const size_t kElementSize[3] = {4, 16, 64};

    bool IsBuiltinName(int32_t name)
    {
        // -1 has all bits set and would pass the mask test, so it is ruled out first.
        return name != -1 && ((uint32_t)name & kBuiltinPropertyKindMask) != 0;
    }

    void FillMissing(int kind, uint8_t* dst, size_t from, size_t declared)
    {
        // Matrices default to identity, other kinds to zero: with 1 of 4 declared matrices copied,
        // elements 1 to 3 become identity.
        for (size_t e = from; e < declared; ++e)
        {
            uint8_t* element = dst + e * kElementSize[kind];
            memset(element, 0, kElementSize[kind]);
            if (kind == kGroupMatrix)
            {
                float* m = reinterpret_cast<float*>(element);
                m[0] = m[5] = m[10] = m[15] = 1.0f;
            }
        }
    }
}

// The caller receives the one initial reference. Null patches give a list that replays unchanged.
ThreadedDisplayList* ThreadedDisplayList::Create(std::vector<char> bytes, const GfxPatchInfo* patches)
{
    ThreadedDisplayList* list = new ThreadedDisplayList(std::move(bytes));
    if (patches != nullptr)
    {
        list->m_Patches = *patches;
        for (int kind = 0; kind < 5; ++kind)
        {
            for (const GfxPatch& p : list->PatchesOf(kind))
            {
                // Comparing with the bytes left after the offset avoids an overflowing sum. With
                // 100 bytes recorded, a 16-byte vector at offset 96 is rejected because 16 > 4.
                if (p.offset > list->m_Bytes.size() || PatchBytes(kind, p) > list->m_Bytes.size() - p.offset)
                {
                    ErrorStringFormat("Display list patch of property %d lies outside the %u recorded bytes (offset %llu)", p.name,
                                      list->GetSize(), (unsigned long long)p.offset);
                    list->Release();
                    return nullptr;
                }
            }
        }
    }
    return list;
}

bool ThreadedDisplayList::HasPatches() const
{
    return !m_Patches.floats.empty() || !m_Patches.vectors.empty() || !m_Patches.matrices.empty() || !m_Patches.textures.empty() || !m_Patches.buffers.empty();
}

const std::vector<GfxPatch>& ThreadedDisplayList::PatchesOf(int kind) const
{
    switch (kind)
    {
    case 0: return m_Patches.floats;
    case 1: return m_Patches.vectors;
    case 2: return m_Patches.matrices;
    case 3: return m_Patches.textures;
    default: return m_Patches.buffers;
    }
}

size_t ThreadedDisplayList::PatchBytes(int kind, const GfxPatch& patch)
{
    // Arrays occupy their declared length whatever the sheet holds; a texture patch is one
    // TextureBinding and a buffer patch one 4-byte handle.
    if (kind < 3)
        return kElementSize[kind] * patch.declaredCount;
    return kind == 3 ? sizeof(TextureBinding) : 4;
}

size_t ThreadedDisplayList::BlockSize(int kind) const
{
    size_t size = 0;
    for (const GfxPatch& p : PatchesOf(kind))
        size += PatchBytes(kind, p);
    return size;
}

// block must have room for BlockSize(kind) bytes. Whatever source is missing, the patch's full
// width is written, so values from an earlier replay do not survive.
void ThreadedDisplayList::Evaluate(int kind, uint8_t* block, const GfxPatchSource* sheet, const BuiltinShaderParamValues& builtins) const
{
    size_t storageSize = 0;
    // storageSize stays 0 without a sheet, so the bounds check below fails instead of reading.
    const uint8_t* storage = sheet != nullptr ? sheet->GetValueStorage(&storageSize) : nullptr;
    // A source index comes from the recording; the sheet of the call may be smaller.
    auto inSheet = [&](const GfxPatch& p, size_t bytes) {
        if (storage != nullptr && (size_t)p.sourceIndex <= storageSize && bytes <= storageSize - (size_t)p.sourceIndex)
            return true;
        ErrorStringFormat("Display list patch of property %d reads outside the property sheet (offset %d, %zu bytes of %zu)", p.name, p.sourceIndex, bytes, storageSize);
        return false;
    };

    for (const GfxPatch& p : PatchesOf(kind))
    {
        const size_t bytes = PatchBytes(kind, p);
        if (kind < 3)
        {
            const size_t element = kElementSize[kind];
            size_t copied = 0;
            if (IsBuiltinName(p.name))
            {
                const uint32_t index = (uint32_t)p.name & kBuiltinPropertyIndexMask;
                const uint8_t* source = nullptr;
                size_t available = 0;
                // Built-ins are read here for vectors and matrices only; a float with a built-in
                // name, or an index past the table, copies nothing and is filled with defaults.
                if (kind == kGroupVector && index < kShaderBuiltinVectorCount)
                {
                    source = reinterpret_cast<const uint8_t*>(&builtins.vectors[index]);
                    // A declared array may run on into the following built-ins but stops at the
                    // table's end: 4 declared from the second-last entry copy 2.
                    available = kShaderBuiltinVectorCount - index;
                }
                else if (kind == kGroupMatrix && index < kShaderBuiltinMatrixCount)
                {
                    source = reinterpret_cast<const uint8_t*>(&builtins.matrices[index]);
                    available = kShaderBuiltinMatrixCount - index;
                }
                copied = std::min<size_t>(available, p.declaredCount);
                if (copied)
                    memcpy(block, source, copied * element);
            }
            else if (p.sourceIndex >= 0)
            {
                copied = std::min<size_t>(p.availableCount, p.declaredCount);
                if (!inSheet(p, copied * element))
                    copied = 0;
                else if (copied)
                    memcpy(block, storage + p.sourceIndex, copied * element);
            }
            else if (sheet != nullptr)
            {
                uint32_t offset, count;
                if (sheet->FindProperty(kind, p.name, &offset, &count) && offset <= storageSize)
                {
                    // Only whole elements left in the storage count: offset 32 of 100 bytes leaves
                    // 68, which is 4 vectors.
                    copied = std::min<size_t>({count, p.declaredCount, (storageSize - offset) / element});
                    memcpy(block, storage + offset, copied * element);
                }
            }
            FillMissing(kind, block, copied, p.declaredCount);
        }
        else if (kind == 3)
        {
            TextureBinding binding = {(uint32_t)p.bindIndex, (uint32_t)p.samplerIndex, 0, {0, 0, 0}, 0};
            if (IsBuiltinName(p.name))
            {
                const uint32_t index = (uint32_t)p.name & kBuiltinPropertyIndexMask;
                if (index < kShaderBuiltinTextureCount)
                    binding.textureID = builtins.textures[index].textureID;
            }
            else if (p.sourceIndex < 0)
            {
                // Unlike a failed read, which keeps the slots, a patch with no source ends as an
                // all-zero binding.
                binding.bindIndex = 0;
                binding.samplerIndex = 0;
            }
            else if (inSheet(p, 4))
                memcpy(&binding.textureID, storage + p.sourceIndex, 4);
            memcpy(block, &binding, sizeof(binding));
        }
        else
        {
            uint32_t handle = 0;
            uint32_t offset;
            if (p.sourceIndex >= 0)
            {
                if (inSheet(p, 4))
                    memcpy(&handle, storage + p.sourceIndex, 4);
            }
            else if (sheet != nullptr && sheet->FindBufferOffset(p.name, &offset) && offset + 4 <= storageSize)
                memcpy(&handle, storage + offset, 4);
            memcpy(block, &handle, 4);
        }
        block += bytes;
    }
}

void ThreadedDisplayList::PatchInPlace(const GfxPatchSource* sheet, const BuiltinShaderParamValues& builtins)
{
    for (int kind = 0; kind < 5; ++kind)
    {
        const size_t size = BlockSize(kind);
        if (size == 0)
            continue;
        // Evaluate packs patches back to back, while their places in the recording are scattered,
        // so a temporary block is needed.
        std::vector<uint8_t> block(size);
        Evaluate(kind, block.data(), sheet, builtins);
        const uint8_t* src = block.data();
        for (const GfxPatch& p : PatchesOf(kind))
        {
            // Create has already checked that this range lies inside m_Bytes.
            memcpy(m_Bytes.data() + p.offset, src, PatchBytes(kind, p));
            src += PatchBytes(kind, p);
        }
    }
}

void ThreadedDisplayList::WritePatchedValues(ThreadedStreamBuffer& stream, const GfxPatchSource* sheet, const BuiltinShaderParamValues& builtins) const
{
    for (int kind = 0; kind < 5; ++kind)
    {
        // ReadPatchedValues skips empty kinds by the same test; a mismatch would shift the later
        // blocks in the stream.
        const size_t size = BlockSize(kind);
        if (size == 0)
            continue;
        // Each block is reserved whole, so it never straddles the end of the ring.
        uint8_t* block = static_cast<uint8_t*>(stream.GetWritePointer((uint32_t)size));
        if (block != nullptr)
            Evaluate(kind, block, sheet, builtins);
    }
}

void ThreadedDisplayList::ReadPatchedValues(ThreadedStreamBuffer& stream)
{
    for (int kind = 0; kind < 5; ++kind)
    {
        const size_t size = BlockSize(kind);
        if (size == 0)
            continue;
        // Must follow the writer's reservations one for one, since the blocks carry no tag or
        // length.
        const uint8_t* src = static_cast<const uint8_t*>(stream.GetReadPointer((uint32_t)size));
        if (src == nullptr)
            return;
        for (const GfxPatch& p : PatchesOf(kind))
        {
            memcpy(m_Bytes.data() + p.offset, src, PatchBytes(kind, p));
            src += PatchBytes(kind, p);
        }
    }
}
