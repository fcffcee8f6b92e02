// Constant buffers of the Metal device: registered per program set, packed into five slots of
// per-frame scratch memory, written in place and moved to fresh memory when written after being
// bound, so that draws already encoded keep their values.

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <algorithm>
#include <cstring>

namespace
{
// Rounds up to the next multiple of 64, so 1 and 64 both give 64, 65 gives 128 and 0 stays 0.
// Layout spaces the entries of a slot with it.
uint32_t UniformPad64(uint32_t size) { return (size + 63u) & ~63u; }

// Resolves the text on the first call only; later calls find the caller's static name valid and
// return its index.
int32_t UniformNameId(FastPropertyName& name, const char* text)
{
    if (!name.IsValid())
        name.Init(text);
    return name.index;
}
} // namespace

int32_t MetalUniformBufferManager::DrawCallInfoNameId()
{
    static FastPropertyName name;
    return UniformNameId(name, "ZolvaDrawCallInfo");
}

int32_t MetalUniformBufferManager::StereoGlobalsNameId()
{
    static FastPropertyName name;
    return UniformNameId(name, "ZolvaStereoGlobals");
}

int32_t MetalUniformBufferManager::StereoEyeIndexNameId()
{
    static FastPropertyName name;
    return UniformNameId(name, "ZolvaStereoEyeIndex");
}

MetalScratchBuffer* MetalUniformBufferManager::Allocator()
{
    // Looked up on first use and then kept. Without a main device the result is null and the
    // lookup is repeated at the next call, so callers have to handle null.
    if (allocator == nullptr)
        if (GfxDeviceMetal* main = GetMetalDevice())
            allocator = &main->ScratchBuffer(0);
    return allocator;
}

// CPU address of the slot's current block, not of an entry: the entry's own offset still has to be
// added. Null while the slot has no memory, which is how Write and Restore notice a failed
// allocation.
uint8_t* MetalUniformBufferManager::BlockAddress(int slot) const
{
    const MetalUniformSlot& s = slots[slot];
    if (s.slice.contents == nullptr)
        return nullptr;
    return s.slice.contents + s.slice.offset + s.writePosition;
}

// Adds a buffer, or gives an already registered key a bind index for one more stage. The returned
// index stays valid until ResetRegistrations, because entries are only ever appended. The low half
// of the key is the name id and the high half the size, as SetSize rebuilds it.
int MetalUniformBufferManager::Register(uint64_t key, uint32_t size, bool perInstance, int stage, int bindIndex)
{
    if (stage < 0 || stage >= 6)
        return -1;
    const int existing = Find(key);
    if (existing >= 0)
    {
        // A known key keeps its slot kind and offset, so the slot needs no new layout.
        entries[existing].bindIndex[stage] = bindIndex;
        return existing;
    }
    const int32_t nameId = (int32_t)(uint32_t)key;
    const int index = (int)entries.size();
    // Per-draw data gets a slot of its own so that SetDrawCallInfo and the eye index can move and
    // bind a small block without touching the general one. A buffer qualifies only if both name
    // and size match; the same name with another size is treated as an ordinary buffer.
    int kind = kMetalUniformSlotGeneral;
    if (perInstance)
        kind = kMetalUniformSlotPerInstance;
    else if (nameId == DrawCallInfoNameId() && size == kDrawCallInfoSize)
    {
        kind = kMetalUniformSlotPerDraw;
        drawCallInfoIndex = index;
    }
    else if (nameId == StereoEyeIndexNameId() && size == kStereoEyeIndexSize)
    {
        kind = kMetalUniformSlotPerDraw;
        // The stereo globals keep the general slot; only their index is remembered, for
        // SetActiveEye.
        stereoEyeIndexIndex = index;
    }
    else if (nameId == StereoGlobalsNameId() && size == kStereoGlobalsSize)
        stereoGlobalsIndex = index;
    MetalConstantBufferEntry entry;
    entry.key = key;
    entry.slotKind = kind;
    entry.size = size;
    entry.bindIndex[stage] = bindIndex;
    entries.push_back(entry);
    // The new entry has no offset yet. The next Write or bind of the slot runs Layout, which
    // assigns one.
    slots[kind].state = kMetalUniformSlotLayoutPending;
    return index;
}

int MetalUniformBufferManager::Find(uint64_t key) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].key == key)
            return (int)i;
    return -1;
}

// Makes sure layoutSize bytes fit at the write position, and otherwise starts a new slice at
// position 0. On failure the slot is left without memory, so BlockAddress returns null and
// BindEntry skips its entries.
bool MetalUniformBufferManager::Reserve(int slot)
{
    MetalUniformSlot& s = slots[slot];
    // The sum is taken in 64 bits so that it cannot wrap. EndFrame sets the slice size to 0, which
    // makes this test fail for any non-empty layout and forces a new slice.
    if (s.slice.buffer != nullptr && (uint64_t)s.writePosition + s.layoutSize <= s.slice.size)
        return true;
    MetalScratchBuffer* ring = Allocator();
    // Whole granules, at least one: a layout one byte larger than kSliceGranularity asks for two.
    const uint32_t want = std::max<uint32_t>(kSliceGranularity, (s.layoutSize + kSliceGranularity - 1) / kSliceGranularity * kSliceGranularity);
    s.slice = MetalBufferSlice();
    s.writePosition = 0;
    s.usedMark = 0;
    if (ring == nullptr || ring->Allocate(want, &s.slice, 64) == nullptr)
    {
        s.slice = MetalBufferSlice();
        ErrorStringFormat("Metal: no memory for %u bytes of constant buffers", s.layoutSize);
        return false;
    }
    return true;
}

// Gives each entry of the slot its offset and starts a new block. Unlike Rebind it copies nothing,
// since old and new offsets need not match; values that must survive go through Save and Restore.
void MetalUniformBufferManager::Layout(int slot)
{
    MetalUniformSlot& s = slots[slot];
    // Steps over the old block using the old size, so this has to come before layoutSize is
    // recalculated. Encoded draws may still read that block.
    s.writePosition += s.layoutSize;
    s.layoutSize = 0;
    uint32_t total = 0;
    // Entries are packed in registration order, each padded to 64 bytes: sizes 16, 100 and 64 get
    // offsets 0, 64 and 192, for a total of 256.
    for (MetalConstantBufferEntry& e : entries)
        if (e.slotKind == slot)
        {
            e.offset = total;
            total += UniformPad64(e.size);
        }
    s.layoutSize = total;
    Reserve(slot);
    s.state = kMetalUniformSlotWritten;
}

// Moves the slot to a fresh block of the same layout. The whole block is copied because a write
// may cover only part of it, and the other entries of the slot must keep their values.
void MetalUniformBufferManager::Rebind(int slot)
{
    MetalUniformSlot& s = slots[slot];
    // Taken before the position advances and before Reserve can replace the slice; afterwards the
    // old address could no longer be computed.
    const uint8_t* previous = BlockAddress(slot);
    s.writePosition += s.layoutSize;
    Reserve(slot);
    uint8_t* block = BlockAddress(slot);
    if (previous != nullptr && block != nullptr && previous != block)
        memcpy(block, previous, s.layoutSize);
    // Back to Written: further writes go in place until the next bind, and BindAll knows that the
    // new offsets have to be set.
    s.state = kMetalUniformSlotWritten;
}

// Copies data into an entry, laying out or moving its slot first when needed. False does not
// always mean an error: it is also returned when a bound slot already holds the same bytes.
bool MetalUniformBufferManager::Write(int entryIndex, uint32_t byteOffset, const void* data, uint32_t length)
{
    if (entryIndex < 0 || entryIndex >= (int)entries.size() || data == nullptr)
        return false;
    const MetalConstantBufferEntry& e = entries[entryIndex];
    // Widened to 64 bits so that a huge offset plus length cannot wrap around and pass the test.
    if ((uint64_t)byteOffset + length > e.size)
    {
        ErrorStringFormat("Metal: %u bytes at %u lie outside a constant buffer of %u bytes", length, byteOffset, e.size);
        return false;
    }
    MetalUniformSlot& s = slots[e.slotKind];
    if (s.state == kMetalUniformSlotUnused)
        return false;
    // Must precede the address calculation, since Layout changes both the block and the entry's
    // offset.
    if (s.state == kMetalUniformSlotLayoutPending)
        Layout(e.slotKind);
    uint8_t* block = BlockAddress(e.slotKind);
    if (block == nullptr)
        return false;
    uint8_t* destination = block + e.offset + byteOffset;
    if (s.state == kMetalUniformSlotBound || s.state == kMetalUniformSlotNeedsRebind)
    {
        // Rewriting an unchanged value, such as the same 64-byte matrix for the next draw, would
        // otherwise cost a new block and a new bind. Longer data is not compared and always moves
        // the block.
        if (length <= 64 && memcmp(destination, data, length) == 0)
            return false;
        Rebind(e.slotKind);
        // The block has moved, so the destination computed above points into the old one and must
        // be derived again.
        block = BlockAddress(e.slotKind);
        if (block == nullptr)
            return false;
        destination = block + e.offset + byteOffset;
    }
    if (length == 8)
    {
        // Going through a local with memcpy keeps the copy valid for unaligned source pointers.
        uint64_t v;
        memcpy(&v, data, 8);
        memcpy(destination, &v, 8);
    }
    else if (length == 4)
    {
        uint32_t v;
        memcpy(&v, data, 4);
        memcpy(destination, &v, 4);
    }
    else
        memcpy(destination, data, length);
    return true;
}

// Sets the entry's buffer for each stage of the inclusive range that uses it; a negative bind
// index means the stage does not.
void MetalUniformBufferManager::BindEntry(const MetalConstantBufferEntry& e, int firstStage, int lastStage)
{
    const MetalUniformSlot& s = slots[e.slotKind];
    if (device == nullptr || s.slice.buffer == nullptr)
        return;
    for (int stage = firstStage; stage <= lastStage; ++stage)
        if (e.bindIndex[stage] >= 0)
            device->SetBuffer(stage, e.bindIndex[stage], s.slice.buffer, (uint64_t)s.slice.offset + s.writePosition + e.offset, false);
}

// Binds the per-draw slot alone, so a changed instance count or eye index does not require a walk
// over all entries. Does nothing if the slot is unused or already bound.
void MetalUniformBufferManager::BindSpecial()
{
    MetalUniformSlot& s = slots[kMetalUniformSlotPerDraw];
    if (s.state == kMetalUniformSlotLayoutPending)
        Layout(kMetalUniformSlotPerDraw);
    if (s.state != kMetalUniformSlotWritten && s.state != kMetalUniformSlotNeedsRebind)
        return;
    // Register places only these two buffers in the per-draw slot, so the list covers what the
    // slot holds. Either may be absent, with index -1.
    for (int index : {drawCallInfoIndex, stereoEyeIndexIndex})
        if (index >= 0)
            BindEntry(entries[index], kMetalStageCompute, kMetalStageFragment);
    // From here on a write of different data moves the block instead of changing what encoded
    // draws read.
    s.state = kMetalUniformSlotBound;
}

// Brings each used slot to the Bound state, setting buffers only for slots that were written, laid
// out or marked for rebinding since their last bind.
void MetalUniformBufferManager::BindAll()
{
    bool pending = false;
    for (const MetalUniformSlot& slot : slots)
        pending |= slot.state != kMetalUniformSlotUnused && slot.state != kMetalUniformSlotBound;
    if (!pending)
        return;
    // A slot nothing was written into yet is laid out first: binding it unlaid would hand the
    // shaders offsets that a later write moves.
    for (int k = 0; k < kMetalUniformSlotCount; ++k)
        if (slots[k].state == kMetalUniformSlotLayoutPending)
            Layout(k);
    for (const MetalConstantBufferEntry& e : entries)
    {
        const int state = slots[e.slotKind].state;
        if (state == kMetalUniformSlotWritten || state == kMetalUniformSlotNeedsRebind)
            BindEntry(e, kMetalStageCompute, kMetalStageFragment);
    }
    // Done in a separate pass because several entries share a slot: marking it Bound at its first
    // entry would make the loop above skip the others.
    for (MetalUniformSlot& s : slots)
        if (s.state != kMetalUniformSlotUnused && s.state != kMetalUniformSlotBound)
            s.state = kMetalUniformSlotBound;
}

// Takes the bind indices registered for the given stage but sets the buffers on the compute stage.
// Slot states stay as they are, so a later BindAll still binds the regular stages.
void MetalUniformBufferManager::BindForStage(int stage)
{
    if (device == nullptr || stage < 0 || stage >= 6)
        return;
    for (const MetalConstantBufferEntry& e : entries)
    {
        const MetalUniformSlot& s = slots[e.slotKind];
        // The comparison depends on the order of the state enum: states before Written count as
        // having nothing to bind.
        if (s.state < kMetalUniformSlotWritten || s.slice.buffer == nullptr || e.bindIndex[stage] < 0)
            continue;
        device->SetBuffer(kMetalStageCompute, e.bindIndex[stage], s.slice.buffer, (uint64_t)s.slice.offset + s.writePosition + e.offset, false);
    }
}

// Changes the size of a registered buffer; an unknown key is ignored.
void MetalUniformBufferManager::SetSize(uint64_t key, uint32_t size)
{
    const int index = Find(key);
    if (index < 0)
        return;
    MetalConstantBufferEntry& e = entries[index];
    e.size = size;
    // The size is part of the key, so the entry is found only under its new key from now on. Name
    // id 7 with 256 bytes has the key (256 << 32) | 7.
    e.key = (e.key & 0xFFFFFFFFull) | ((uint64_t)size << 32);
    // Offsets of the entries behind this one depend on its size, so the slot has to be laid out
    // again.
    slots[e.slotKind].state = kMetalUniformSlotLayoutPending;
}

// Registers batch data that already lies in a slice supplied by the caller. Slice and offset are
// taken as given, so the slot goes straight to Written and skips Layout.
int MetalUniformBufferManager::RegisterExternal(int stage, int bindIndex, int slotKind, uint32_t size, const MetalBufferSlice& slice, uint32_t offset)
{
    if (stage < 0 || stage >= 6 || (slotKind != kMetalUniformSlotBatchItem && slotKind != kMetalUniformSlotBatchRecord))
        return -1;
    int index = -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].bindIndex[stage] == bindIndex)
        {
            // A bind index of a stage can have one owner. An entry of the same kind is reused; one
            // of another kind loses this stage, or both would be bound to the same index.
            if (entries[i].slotKind == slotKind)
                index = (int)i;
            else
                entries[i].bindIndex[stage] = -1;
            break;
        }
    if (index < 0)
    {
        MetalConstantBufferEntry e;
        // The name half of the key is left 0: these entries are found by stage and bind index, not
        // by name.
        e.key = (uint64_t)size << 32;
        e.slotKind = slotKind;
        e.size = size;
        entries.push_back(e);
        index = (int)entries.size() - 1;
    }
    MetalUniformSlot& s = slots[slotKind];
    s.slice = slice;
    s.writePosition = 0;
    s.state = kMetalUniformSlotWritten;
    entries[index].bindIndex[stage] = bindIndex;
    entries[index].offset = offset;
    return index;
}

// Records where each slot's current block lies and how large it is. No bytes are copied, so the
// old blocks must stay intact until Restore.
void MetalUniformBufferManager::Save(SavedBlocks& saved) const
{
    for (int k = 0; k < kMetalUniformSlotCount; ++k)
    {
        const int state = slots[k].state;
        // Slots that are unused or waiting for a layout have no valid block; their null address
        // makes Restore skip them.
        const bool live = state == kMetalUniformSlotWritten || state == kMetalUniformSlotBound || state == kMetalUniformSlotNeedsRebind;
        saved.address[k] = live ? BlockAddress(k) : nullptr;
        saved.size[k] = live ? slots[k].layoutSize : 0;
    }
}

// Copies the saved blocks into the current ones, typically after new registrations have caused a
// new layout.
void MetalUniformBufferManager::Restore(const SavedBlocks& saved)
{
    for (int k = 0; k < kMetalUniformSlotCount; ++k)
    {
        if (slots[k].state == kMetalUniformSlotLayoutPending)
            Layout(k);
        uint8_t* block = BlockAddress(k);
        // Equal total size stands for an equal layout; entries are not compared one by one. An
        // unchanged address means the slot never moved, and memcpy must not be given overlapping
        // memory.
        if (saved.address[k] != nullptr && block != nullptr && saved.size[k] == slots[k].layoutSize && block != saved.address[k])
            memcpy(block, saved.address[k], saved.size[k]);
    }
}

// Invalidates all entry indices handed out so far. Slices and positions are kept, so the next
// Layout continues behind the blocks already used.
void MetalUniformBufferManager::ResetRegistrations()
{
    entries.clear();
    for (MetalUniformSlot& s : slots)
        s.state = kMetalUniformSlotUnused;
    drawCallInfoIndex = stereoGlobalsIndex = stereoEyeIndexIndex = -1;
}

void MetalUniformBufferManager::NewFrame()
{
    MetalUniformSlot& general = slots[kMetalUniformSlotGeneral];
    general.slice = MetalBufferSlice();
    general.writePosition = 0;
    general.usedMark = 0;
    // A failed allocation is not reported here; the empty slice makes Reserve try again when the
    // slot is laid out.
    if (MetalScratchBuffer* ring = Allocator())
        if (ring->Allocate(kSliceGranularity, &general.slice, 64) == nullptr)
            general.slice = MetalBufferSlice();
    general.layoutSize = 0;
    for (int k : {kMetalUniformSlotPerInstance, kMetalUniformSlotPerDraw})
    {
        // These slots keep their slice and step over the last block. The size is then cleared, or
        // the next Layout would advance by it a second time.
        slots[k].writePosition += slots[k].layoutSize;
        slots[k].layoutSize = 0;
    }
    for (int k : {kMetalUniformSlotBatchItem, kMetalUniformSlotBatchRecord})
    {
        slots[k].slice = MetalBufferSlice();
        slots[k].writePosition = 0;
        slots[k].layoutSize = 0;
    }
    ResetRegistrations();
}

// Only the size is cleared: current blocks stay readable through BlockAddress, but the next
// Reserve for a non-empty block takes new memory.
void MetalUniformBufferManager::EndFrame()
{
    for (MetalUniformSlot& s : slots)
        s.slice.size = 0;
}

void MetalUniformBufferManager::MarkUsed()
{
    for (MetalUniformSlot& s : slots)
        if (s.slice.buffer != nullptr)
            s.usedMark = s.writePosition + s.layoutSize;
}

// NeedsRebind makes BindAll set the same block again without copying it. Write still treats such a
// slot like a bound one and moves it, because encoded draws may read the block.
void MetalUniformBufferManager::MarkBoundSlotsForRebind()
{
    for (MetalUniformSlot& s : slots)
        if (s.state == kMetalUniformSlotBound)
            s.state = kMetalUniformSlotNeedsRebind;
}

// ---- Device side ----------------------------------------------------------------------------------

bool GfxDeviceMetalBase::SetBuffer(int stage, int index, const std::shared_ptr<mtl::Buffer>& buffer, uint64_t offset, bool applyNow)
{
    if (stage < 0 || stage >= kMetalStageCount || index < 0 || index >= kMetalBufferSlots)
    {
        ErrorStringFormat("Metal: buffer slot %d of stage %d is out of range", index, stage);
        return false;
    }
    // Widens two ranges per stage, one since the last apply and one since the encoder began; -1
    // means empty. A range is an interval, so marking 3 and then 7 also covers 4 to 6.
    auto mark = [index](MetalDirtyRange& r) {
        if (r.lowSinceApply == -1)
            r.lowSinceApply = r.highSinceApply = index;
        else
        {
            r.lowSinceApply = std::min(r.lowSinceApply, index);
            r.highSinceApply = std::max(r.highSinceApply, index);
        }
        if (r.lowSinceEncoder == -1)
        {
            r.lowSinceEncoder = r.lowSinceApply;
            r.highSinceEncoder = r.highSinceApply;
        }
        else
        {
            r.lowSinceEncoder = std::min(r.lowSinceEncoder, r.lowSinceApply);
            r.highSinceEncoder = std::max(r.highSinceEncoder, r.highSinceApply);
        }
    };
    if (m_BoundBuffers[stage][index] != buffer)
    {
        m_BoundBuffers[stage][index] = buffer;
        // A new buffer marks its offset too, even if the number is the same, because the two are
        // set together.
        mark(m_BufferDirty[stage]);
        m_BoundOffsets[stage][index] = offset;
        mark(m_OffsetDirty[stage]);
        if (!applyNow)
            return true;
    }
    else if (m_BoundOffsets[stage][index] != offset)
    {
        m_BoundOffsets[stage][index] = offset;
        mark(m_OffsetDirty[stage]);
        // With buffer changes pending the offset goes with them; alone it is applied at once.
        if (m_BufferDirty[stage].lowSinceApply != -1 && !applyNow)
            return true;
    }
    else if (!applyNow)
        return true;
    ApplyBuffers(false, stage, stage);
    return true;
}

void GfxDeviceMetalBase::SetDrawCallInfo(uint32_t baseInstance, uint32_t instanceCount)
{
    MetalUniformBufferManager& u = m_Context.uniforms;
    if (u.drawCallInfoIndex >= 0)
    {
        // An instance count of 0 is passed to shaders as 1.
        const uint32_t info[4] = {baseInstance, std::max<uint32_t>(instanceCount, 1), 0, 0};
        u.Write(u.drawCallInfoIndex, 0, info, sizeof(info));
    }
    // Called even if the write was skipped as unchanged, since the slot may still be waiting for a
    // bind.
    u.BindSpecial();
}

void GfxDeviceMetalBase::UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size)
{
    if (data == nullptr)
        return;
    const int index = m_Context.uniforms.Find(key);
    if (index >= 0)
        m_Context.uniforms.Write(index, 0, data, size);
}

void GfxDeviceMetalBase::UpdateConstantBuffer(const char* name, GfxBytes data)
{
    if (name == nullptr || data.data == nullptr)
        return;
    // The key contains the data size, so data whose size differs from the registered buffer finds
    // no entry and is dropped.
    UpdateConstantBuffer(MetalUniformBufferManager::MakeKey(PropertyNameToID(name), (uint32_t)data.size), data.data, (uint32_t)data.size);
}

void GfxDeviceMetalBase::BindConstantBuffers(std::span<const uint64_t> keys, std::span<const uint64_t> infos, uint32_t)
{
    const size_t count = std::min(keys.size(), infos.size());
    // Only sizes are updated here, from the low 32 bits of each info; the buffers are set at the
    // next bind.
    for (size_t i = 0; i < count; ++i)
        m_Context.uniforms.SetSize(keys[i], (uint32_t)infos[i]);
}

void GfxDeviceMetalBase::SetActiveEye(int eye, bool eyeIndexOnly)
{
    MetalUniformBufferManager& u = m_Context.uniforms;
    // Programs without the stereo buffers see no eye (runs before every draw).
    if (u.stereoEyeIndexIndex < 0 && u.stereoGlobalsIndex < 0)
        return;
    if (u.stereoEyeIndexIndex >= 0)
    {
        // Eye 2 is written as index 0; other values pass through unchanged.
        const uint32_t index = eye == 2 ? 0u : (uint32_t)eye;
        u.Write(u.stereoEyeIndexIndex, 0, &index, 4);
    }
    if (eyeIndexOnly)
    {
        u.BindSpecial();
        return;
    }
    if (u.stereoGlobalsIndex >= 0)
    {
        // Both eyes' matrices interleave in the buffer: matrix i of eye e at 128 i + 64 e, then
        // two vectors per eye.
        const uint8_t* block = m_Stereo.GetStereoBlock(eye);
        // Written in pieces of at most 64 bytes so that Write can compare and skip unchanged ones.
        // The first changed piece moves a bound block, and the rest then go in place. Matrix 3 of
        // eye 1 lies at 128 * 3 + 64 = 448, and the vectors end at byte 1088.
        for (uint32_t e = 0; e < 2; ++e)
        {
            for (uint32_t i = 0; i < 8; ++i)
                u.Write(u.stereoGlobalsIndex, 128 * i + 64 * e, block + 128 * i + 64 * e, 64);
            u.Write(u.stereoGlobalsIndex, 1024 + 16 * e, block + 1024 + 16 * e, 16);
            u.Write(u.stereoGlobalsIndex, 1056 + 16 * e, block + 1056 + 16 * e, 16);
        }
    }
    u.BindAll();
}

// ---- State the raster and depth-stencil objects depend on ------------------------------------

void GfxDeviceMetalBase::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = enable;
    m_StateDirty = true;
    m_RasterStateDirty = m_DepthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetForceCullMode(int mode)
{
    if (mode == m_ForceCullMode)
        return;
    m_ForceCullMode = mode;
    m_StateDirty = true;
    m_RasterStateDirty = true;
}

void GfxDeviceMetalBase::SetWireframe(bool wire)
{
    if (wire == m_Wireframe)
        return;
    m_Wireframe = wire;
    m_RasterStateDirty = true;
}

void GfxDeviceMetalBase::SetInvertWindingOrder(bool invert)
{
    if (invert == m_InvertWindingOrder)
        return;
    m_InvertWindingOrder = invert;
    // Metal keeps separate stencil settings for front and back faces, and the winding decides
    // which is which, so both objects are marked.
    m_RasterStateDirty = m_DepthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_RasterStateDirty = true;
}

void GfxDeviceMetalBase::SetInvertProjectionMatrix(bool invert)
{
    if (invert == m_InvertProjectionMatrix)
        return;
    // The base class takes the new flag before the projection is pushed again.
    GfxDevice::SetInvertProjectionMatrix(invert);
    m_Stereo.PushMonoProjection();
    m_RasterStateDirty = m_DepthStencilStateDirty = true;
}

// Prepares a draw: matrices and other constants are written first, then random-write targets are
// set, and BindAll and ApplyBuffers come last so that they pick up all of these changes.
void GfxDeviceMetalBase::BeforeDrawCall()
{
    EnsureRenderPass();
    MetalUniformBufferManager& u = m_Context.uniforms;
    auto writeMatrix = [&](int slot, const Matrix4x4f& m) {
        const BuiltinMatrixBinding& b = m_BuiltinMatrixBindings[slot];
        // Bit 0 of the mask belongs to stage 1. A set bit requires a parameter and a constant
        // buffer index for that stage.
        for (int stage = 1; stage < 6; ++stage)
            if ((b.stageMask >> (stage - 1)) & 1)
            {
                const GpuBuiltinMatrixParam* p = b.params[stage];
                // Size of the matrix as the shader declares it, at most the 64 bytes of the
                // source: 4 by 4 gives 64, 3 by 4 gives 48, and a dimension of 0 counts as 1.
                const uint32_t bytes = std::min<uint32_t>(64, 4u * std::max<uint32_t>(p->rows, 1) * std::max<uint32_t>(p->columns, 1));
                u.Write(b.constantBuffer[stage], (uint32_t)p->index, m.GetPtr(), bytes);
            }
    };
    // Programs without constant buffers read no built-in matrices.
    if (!u.entries.empty())
    {
        const Matrix4x4f& world = GetWorldMatrix();
        writeMatrix(0, world);
        // The inverse is calculated only if some stage reads it.
        if (m_BuiltinMatrixBindings[1].stageMask != 0)
        {
            Matrix4x4f inverse;
            InvertMatrix4x4Full(world, inverse);
            writeMatrix(1, inverse);
        }
        // Bit 0 stands for a changed view, bit 1 for a changed projection. The combined matrix
        // depends on both, hence the test against 3.
        const uint32_t dirty = GetMatrixDirtyBits();
        const BuiltinShaderParamValues& values = GetBuiltinParamValues();
        if (dirty & 1)
        {
            writeMatrix(2, values.matrices[kShaderMatView]);
            writeMatrix(3, values.matrices[kShaderMatInvView]);
        }
        if (dirty & 2)
            writeMatrix(4, values.matrices[kShaderMatProj]);
        if (dirty & 3)
            writeMatrix(5, values.matrices[kShaderMatViewProj]);
    }
    ClearMatrixDirtyBits();
    m_Stereo.BeforeDrawCall();
    // Random-write targets are the fragment stage's: textures at their index without a
    // sampler, buffers with the frame's command buffer as their pending writer.
    if (m_RandomWriteHighest >= 0)
    {
        GfxDeviceMetal* main = GetMetalDevice();
        const int32_t frame = GetMetalFrameNumbers().frameCounter.load();
        for (int i = 0; i <= m_RandomWriteHighest; ++i)
        {
            // At each index a texture takes precedence over a buffer.
            if (m_RandomWriteTextures[i] != 0)
            {
                const GfxTextureParam param = {(uint32_t)i, 0xFFFFFFFFu, 0, {0, 0, 0}, m_RandomWriteTextures[i]};
                SetTextures(kShaderFragment, std::span<const GfxTextureParam>(&param, 1));
            }
            else if (BufferMetal* b = m_RandomWriteBuffers[i] != 0 && main != nullptr ? main->FindComputeBuffer(m_RandomWriteBuffers[i]) : nullptr)
            {
                // Shader data begins behind the counter header, so the header size is added to the
                // offset.
                SetBuffer(kMetalStageFragment, i, b->slice.buffer, (uint64_t)b->slice.offset + b->counterHeaderSize, false);
                b->slice.frame = frame;
                b->pendingGpuWriter = m_Context.frameCommandBuffer;
                if (b->hasCounter)
                    b->pendingCounterWriter = m_Context.frameCommandBuffer;
            }
        }
    }
    u.BindAll();
    for (int stage : {kMetalStageVertex, kMetalStageFragment})
        if (m_BufferDirty[stage].lowSinceApply != -1 || m_OffsetDirty[stage].lowSinceApply != -1)
        {
            // One call covers the vertex and fragment stages, so the loop stops at the first stage
            // with changes.
            ApplyBuffers(false, kMetalStageVertex, kMetalStageFragment);
            break;
        }
}
