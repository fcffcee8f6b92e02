/*
 * Holds the process-wide instancing state and works out where per-instance values lie in the
 * programs' constant buffers. StaticInitialize resolves the built-in names and registers
 * OnGraphicsCapsReady, which InvokeCapsCallbacks later runs to set the capability words. Both must
 * have happened before a layout is built, because Build reads the capability words and matches
 * members against the resolved names. Build gathers sorted entries from the stages and derives the
 * contiguous groups, the last entry of each buffer and the instance limit. AllocateBuffers then
 * uses these to size the blocks for a draw.
 */
#include "Runtime/Graphics/Mesh/Instancing.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <mutex>

namespace Instancing
{
uint32_t CapabilityFlags = 0;
uint32_t MaxConstantBufferSize = 0;

const float kDefaultZeros[32] = {};
const float kDefaultOnes[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The row number is the identity of a built-in: it indexes this table and the two below, is stored
// in LayoutEntry::builtin and is the bit position in builtinMask and contiguousGroups. Rows must
// be added or moved in all three tables together.
const char* const kBuiltinNameTexts[kBuiltinCount] = {
    "zolva_LODFade", "zolva_SpriteFlipArray", "zolva_SpriteRendererColorArray", "zolva_SHAr", "zolva_SHAg",
    "zolva_SHAb", "zolva_SHBr", "zolva_SHBg", "zolva_SHBb", "zolva_SHC", "zolva_ProbesOcclusion", "zolva_LightmapST",
    "zolva_DynamicLightmapST", "zolva_ObjectToWorldArray", "zolva_WorldToObjectArray"};
// Names under which the struct members are matched in InsertEntry. Four rows have the same text in
// both name tables.
const char* const kBuiltinArrayNameTexts[kBuiltinCount] = {
    "zolva_LODFadeArray", "zolva_SpriteFlipArray", "zolva_SpriteRendererColorArray", "zolva_SHArArray", "zolva_SHAgArray",
    "zolva_SHAbArray", "zolva_SHBrArray", "zolva_SHBgArray", "zolva_SHBbArray", "zolva_SHCArray", "zolva_ProbesOcclusionArray",
    "zolva_LightmapSTArray", "zolva_DynamicLightmapSTArray", "zolva_ObjectToWorldArray", "zolva_WorldToObjectArray"};

// The ids stay -1 until StaticInitialize fills them. The group size stands on the first row of a
// group and covers the rows after it: the 3 in row 3 spans rows 3 to 5, the 4 in row 6 spans rows
// 6 to 9.
BuiltinProperty kBuiltinProperties[kBuiltinCount] = {
    {-1, -1, 2, 0, 0, "float2"},    {-1, -1, 2, 1, 2, "float2"},    {-1, -1, 4, 1, 0, "float4"},  {-1, -1, 4, 1, 3, "float4"},
    {-1, -1, 4, 1, 0, "float4"},    {-1, -1, 4, 1, 0, "float4"},    {-1, -1, 4, 1, 4, "float4"},  {-1, -1, 4, 1, 0, "float4"},
    {-1, -1, 4, 1, 0, "float4"},    {-1, -1, 4, 1, 0, "float4"},    {-1, -1, 4, 1, 0, "float4"},  {-1, -1, 4, 0, 2, "float4"},
    {-1, -1, 4, 0, 0, "float4"},    {-1, -1, 16, 0, 2, "float4x4"}, {-1, -1, 16, 0, 0, "float4x4"},
};

namespace
{
    int32_t s_BaseInstanceID = -1;
    std::mutex s_CapsMutex;
    std::vector<CapsCallback> s_CapsCallbacks;

    void StaticCreate(void*) { StaticInitialize(); }
    void StaticDestroy(void*) { UnregisterCapsCallback(&OnGraphicsCapsReady); }
    // After the property-name registry (order 0).
    StaticInitRegistration s_InstancingInit(&StaticCreate, &StaticDestroy, 10);
}

void StaticInitialize()
{
    s_BaseInstanceID = PropertyNameToID("zolva_BaseInstanceID");
    // Removing the callback before adding it keeps a single registration however often this runs.
    UnregisterCapsCallback(&OnGraphicsCapsReady);
    RegisterCapsCallback(&OnGraphicsCapsReady);
    for (int r = 0; r < kBuiltinCount; ++r)
    {
        kBuiltinProperties[r].name = PropertyNameToID(kBuiltinNameTexts[r]);
        kBuiltinProperties[r].arrayName = PropertyNameToID(kBuiltinArrayNameTexts[r]);
    }
}

int GetBaseInstanceIDName() { return s_BaseInstanceID; }

// Duplicates are not filtered: a callback added twice runs twice.
void RegisterCapsCallback(CapsCallback callback)
{
    std::lock_guard<std::mutex> lock(s_CapsMutex);
    s_CapsCallbacks.push_back(callback);
}

// Takes out every copy of the callback and does nothing if it is not registered.
void UnregisterCapsCallback(CapsCallback callback)
{
    std::lock_guard<std::mutex> lock(s_CapsMutex);
    s_CapsCallbacks.erase(std::remove(s_CapsCallbacks.begin(), s_CapsCallbacks.end(), callback), s_CapsCallbacks.end());
}

void InvokeCapsCallbacks()
{
    // The callbacks run from a copy with the lock released, so one of them may register or
    // unregister without deadlocking on the non-recursive mutex. One that is removed during the
    // run can still be called from the copy.
    std::vector<CapsCallback> copy;
    {
        std::lock_guard<std::mutex> lock(s_CapsMutex);
        copy = s_CapsCallbacks;
    }
    for (CapsCallback c : copy)
        c();
}

void OnGraphicsCapsReady()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Both words are reset first, so a repeated call leaves no bits from earlier capabilities, and
    // a device without instancing ends with both at zero.
    CapabilityFlags = 0;
    MaxConstantBufferSize = 0;
    if ((caps.shaderCaps & kShaderCapInstancing) == 0)
        return;
    CapabilityFlags = kCapEnabled;
    // Negative sizes become 0 and larger ones are cut to 65536, so 131072 yields 65536.
    MaxConstantBufferSize = (uint32_t)std::min<int64_t>(std::max(caps.maxConstantBufferSize, 0), 65536);
    const int r = caps.rendererId;
    const bool dynamicRenderer = r == 2 || r == 11 || r == 13 || r == 14 || r == 16 || r == 17 || r == 18 || r == 21 || r == 22 || r == 23;
    // Plain instancing stays enabled at this point; what is given up is sizing the arrays by
    // instance count.
    if (MaxConstantBufferSize == 0 || !dynamicRenderer)
        return;
    CapabilityFlags |= kCapEnabled | kCapDynamicArraySize;
    // Exact sizes and bucketed counts exclude each other, and a renderer in neither list gets
    // rounded sizes without bucketed counts. ComputeBoundKeys acts on this choice.
    if (r == 16 || r == 21 || r == 22)
        CapabilityFlags |= kCapExactSizes;
    else if (r == 11 || r == 17)
        CapabilityFlags |= kCapBucketedCount;
}

bool IsEnabled() { return (CapabilityFlags & kCapEnabled) != 0; }
bool IsArraySizeBucketed() { return (CapabilityFlags & (kCapDynamicArraySize | kCapBucketedCount)) == (kCapDynamicArraySize | kCapBucketedCount); }

void SetBatchMode(uint64_t& keywords, int mode)
{
    const uint64_t on = 1ull << 25, procedural = 1ull << 26;
    // Both bits are cleared first so that the two modes can never be set together; a mode other
    // than 1 or 2 leaves both off.
    keywords &= ~(on | procedural);
    if (mode == 1)
        keywords |= on;
    else if (mode == 2)
        keywords |= procedural;
}

// ---- layout ----

InstanceLayout::InstanceLayout()
    : dynamicArraySize(false), maxInstances(0xFFFFFFFFu), builtinMask(0), fallbackSheet(nullptr), contiguousGroups(0)
{
}

void InstanceLayout::Clear()
{
    // The capability is sampled here, so a layout built earlier does not follow a later change of
    // the flags. Build can still turn it off when a buffer does not have the required shape.
    dynamicArraySize = (CapabilityFlags & kCapDynamicArraySize) != 0;
    // All ones means that no instance array has been found yet; Build tests for this value.
    maxInstances = 0xFFFFFFFFu;
    builtinMask = 0;
    fallbackSheet = nullptr;
    nameKinds.clear();
    constantBuffers.clear();
    lastEntry.clear();
    entries.clear();
    contiguousGroups = 0;
}

void InstanceLayout::BuildFromStages(const GpuProgramParameters* const* stages) { Build(stages, 6); }

// Returns the slot of the key. Stages that use the same buffer share a slot, while an equal name
// with a different size gets a slot of its own.
int InstanceLayout::AddConstantBuffer(uint64_t key)
{
    for (size_t i = 0; i < constantBuffers.size(); ++i)
        if (constantBuffers[i] == key)
            return (int)i;
    constantBuffers.push_back(key);
    return (int)constantBuffers.size() - 1;
}

// Keeps entries ordered by slot and then offset, which FindContiguousGroups and FindLastEntries
// rely on. False means that nothing was added, either because the address is taken or because the
// type is not supported.
bool InstanceLayout::InsertEntry(int32_t name, int slot, int type, int rows, int columns, int structStride, int offset)
{
    size_t at = 0;
    while (at < entries.size() && !(entries[at].slot > slot || (entries[at].slot == slot && entries[at].offset >= offset)))
        ++at;
    LayoutEntry e;
    e.name = name;
    e.builtin = kNotBuiltin;
    for (int r = 0; r < kBuiltinCount; ++r)
        if (kBuiltinProperties[r].arrayName == name)
        {
            // A built-in is found by its array name but recorded under its plain name, together
            // with its row.
            e.name = kBuiltinProperties[r].name;
            e.builtin = (uint8_t)r;
            break;
        }
    if (at < entries.size() && entries[at].slot == slot && entries[at].offset == offset)
        return false; // the first member seen at an address wins
    int cls;
    if (type == kGpuValueFloat)
        cls = kClassFloat;
    else if (type == kGpuValueInt || type == kGpuValueUInt)
        cls = kClassInt;
    else if (type == 3)
        cls = kClassHalf;
    else
        return false;
    // A single row is a scalar or a vector depending on its columns; two or more rows make a
    // matrix. A 4x4 float gets type 0x20, count 16 and an element size of 64 bytes.
    const int shape = rows >= 2 ? kShapeMatrix : (columns == 1 ? kShapeScalar : kShapeVector);
    e.slot = (uint8_t)slot;
    e.type = (uint8_t)(cls | (shape << 4));
    e.count = (uint8_t)(rows * columns);
    e.offset = (uint16_t)offset;
    // The stride is the distance between one instance's value and the next: the struct size, or
    // the element's own size when no struct size is given.
    e.stride = (uint16_t)(structStride != 0 ? structStride : e.ElementSize());
    entries.insert(entries.begin() + at, e);
    NoteEntry(e);
    return true;
}

// Built-ins go into the mask and not into nameKinds, so FindNameKind does not find them through
// their entry. The shape values 0 to 2 double as the kinds of per-instance properties.
void InstanceLayout::NoteEntry(const LayoutEntry& entry)
{
    if (entry.builtin == kNotBuiltin)
        nameKinds.push_back({entry.name, entry.ShapeOf()});
    else
        builtinMask |= 1u << entry.builtin;
}

// Sets bit r when the group starting at row r lies back to back in one buffer with equal stride
// and component class. Three float4 members in rows 3 to 5 at offsets 0, 16 and 32 set bit 3; with
// the third at 48 the bit stays clear.
void InstanceLayout::FindContiguousGroups()
{
    for (size_t b = 0; b < entries.size();)
    {
        const LayoutEntry& first = entries[b];
        const int r = first.builtin;
        const int g = r != kNotBuiltin ? kBuiltinProperties[r].groupSize : 0;
        // Skips rows that start no group, and groups that would run past the end of the list.
        if (g < 2 || b + g > entries.size())
        {
            ++b;
            continue;
        }
        bool contiguous = true;
        for (int k = 1; k < g && contiguous; ++k)
        {
            const LayoutEntry& prev = entries[b + k - 1];
            const LayoutEntry& cur = entries[b + k];
            contiguous = cur.builtin == r + k && cur.slot == prev.slot && cur.stride == prev.stride &&
                         cur.ComponentClassOf() == prev.ComponentClassOf() && cur.offset == prev.offset + prev.ElementSize();
        }
        if (contiguous)
        {
            contiguousGroups |= 1u << r;
            b += g;
        }
        else
            ++b;
    }
}

// Records for each slot the entry that ends furthest into the struct, from which DataBlockSize and
// the dynamic instance limit are computed.
void InstanceLayout::FindLastEntries()
{
    lastEntry.assign(constantBuffers.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const LayoutEntry& e = entries[i];
        if (e.slot >= lastEntry.size())
            continue;
        if (i == 0)
        {
            lastEntry[e.slot] = 0;
            continue;
        }
        const LayoutEntry& recorded = entries[lastEntry[e.slot]];
        // The first entry of a slot is taken without comparison, because the initial index 0
        // refers to an entry of another slot. Later ones replace it only if they end further on.
        if (e.slot != entries[i - 1].slot || e.offset + e.ElementSize() > recorded.offset + recorded.ElementSize())
            lastEntry[e.slot] = (uint32_t)i;
    }
}

void InstanceLayout::Build(const GpuProgramParameters* const* stages, int count)
{
    Clear();
    for (int s = 0; s < count; ++s)
    {
        if (stages[s] == nullptr)
            continue;
        for (const GpuConstantBuffer& cb : stages[s]->GetConstantBuffers())
        {
            if (cb.kind != 1)
                continue;
            FastPropertyName cbName;
            cbName.index = cb.nameId;
            if (!cb.valueParams.empty())
            {
                WarningStringFormat("Instancing: CB '%s' has non-struct arrays. Ignoring.", cbName.GetName());
                continue;
            }
            if (cb.structParams.empty())
                continue;
            // A dynamic size holds for the whole layout, so one instancing buffer without exactly
            // one struct array of size 2 turns it off for all.
            if (dynamicArraySize && !(cb.structParams.size() == 1 && cb.structParams[0].arraySize == 2))
                dynamicArraySize = false;
            const int slot = AddConstantBuffer(MakeBufferKey(cb.nameId, (uint32_t)cb.size));
            for (const GpuStructParam& st : cb.structParams)
            {
                if (st.arraySize <= 0)
                {
                    FastPropertyName stName;
                    stName.index = st.nameId;
                    WarningStringFormat("Instancing: Ignore non-array property '%s' declared in CB '%s'.", stName.GetName(), cbName.GetName());
                    continue;
                }
                // One draw fills all buffers for the same instances, so the shortest array sets
                // the limit: arrays of 500 and 250 allow 250.
                maxInstances = std::min(maxInstances, (uint32_t)st.arraySize);
                for (const GpuStructMember& m : st.members)
                    InsertEntry(m.nameId, slot, m.type, m.rows, m.columns, st.structSize, st.index + m.index);
            }
        }
    }
    // Without an instance array there are no entries, and the steps below index into them. The
    // name list stays empty too.
    if (maxInstances == 0xFFFFFFFFu)
        return;
    if (builtinMask != 0)
        FindContiguousGroups();
    FindLastEntries();
    if (dynamicArraySize)
    {
        uint32_t best = 0xFFFFFFFFu;
        for (size_t s = 0; s < lastEntry.size(); ++s)
        {
            const LayoutEntry& e = entries[lastEntry[s]];
            // Counts how many strides fit after the last entry's offset: with 65536 bytes, offset
            // 64 and stride 128 it is 65472 / 128, so 511. The smallest result over all buffers
            // replaces the declared array size. A zero stride gives 0 instead of a division by
            // zero.
            const uint32_t candidate = e.stride == 0 ? 0 : (MaxConstantBufferSize - e.offset) / e.stride;
            best = std::min(best, candidate);
        }
        maxInstances = best;
    }
    // Ordinary uniforms are recorded as kind 3, so that IsSheetCompatible can refuse a sheet that
    // sets one: such a value cannot differ between instances.
    for (int s = 0; s < count; ++s)
    {
        if (stages[s] == nullptr)
            continue;
        for (const GpuValueParam& p : stages[s]->GetValueParams())
            nameKinds.push_back({p.nameId, 3});
        for (const GpuConstantBuffer& cb : stages[s]->GetConstantBuffers())
            if (cb.kind != 1)
                for (const GpuValueParam& p : cb.valueParams)
                    nameKinds.push_back({p.nameId, 3});
    }
    // FindNameKind searches by bisection and needs this order; std::unique also drops only
    // neighbouring duplicates, so the sort must come first.
    std::sort(nameKinds.begin(), nameKinds.end(), [](const NameKind& a, const NameKind& b) { return a.name < b.name; });
    nameKinds.erase(std::unique(nameKinds.begin(), nameKinds.end(), [](const NameKind& a, const NameKind& b) { return a.name == b.name; }),
                    nameKinds.end());
}

int InstanceLayout::FindNameKind(int32_t name) const
{
    auto it = std::lower_bound(nameKinds.begin(), nameKinds.end(), name, [](const NameKind& k, int32_t n) { return k.name < n; });
    return it != nameKinds.end() && it->name == name ? it->kind : -1;
}

// Tells whether every property of the sheet can be supplied per instance by this layout. Names the
// programs do not use are ignored, while arrays, ordinary uniforms and properties of another shape
// refuse the sheet.
bool InstanceLayout::IsSheetCompatible(const ShaderPropertySheet& sheet) const
{
    if (sheet.GetPropertyCount() != sheet.GetRangeEnd(ShaderPropertySheet::kMatrix))
        return false;
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
    {
        if (ShaderPropertySheet::DescriptorArraySize(sheet.GetDescriptor(i)) != 1)
            return false;
        const int kind = FindNameKind(sheet.GetName(i));
        if (kind < 0)
            continue;
        // The position in the sheet gives the property's shape as 0, 1 or 2, the same numbering
        // that FindNameKind returns.
        const int range = i < sheet.GetRangeEnd(ShaderPropertySheet::kFloat) ? 0 : (i < sheet.GetRangeEnd(ShaderPropertySheet::kVector) ? 1 : 2);
        if (kind == 3 || kind != range)
            return false;
    }
    return true;
}

size_t InstanceLayout::DataBlockSize(int slot, uint32_t n) const
{
    // Zero instances must be caught here, since n - 1 would wrap.
    if (n == 0 || slot >= (int)lastEntry.size())
        return 0;
    const LayoutEntry& e = entries[lastEntry[slot]];
    // The last instance counts up to the end of its last entry, not a full stride. For 100
    // instances with stride 128, offset 64 and a 64-byte element this is 99 * 128 + 128 = 12800
    // bytes.
    return (size_t)(n - 1) * e.stride + e.offset + e.ElementSize();
}

void InstanceLayout::ComputeBoundKeys(uint32_t n, uint64_t* boundKeys, uint32_t* boundCount) const
{
    uint32_t b = n;
    // Bucketed renderers round the count up to a multiple of 32, limited to maxInstances: 33
    // instances become 64.
    if (CapabilityFlags & kCapBucketedCount)
        b = std::min(maxInstances, (n + 31) & ~31u);
    *boundCount = b;
    for (size_t s = 0; s < constantBuffers.size(); ++s)
    {
        uint32_t size;
        if (CapabilityFlags & kCapExactSizes)
            size = (uint32_t)DataBlockSize((int)s, n);
        else
            size = ((uint32_t)DataBlockSize((int)s, b) + 2047) & ~2047u;
        // Keeps the buffer's name and replaces the declared size with the computed one.
        boundKeys[s] = MakeBufferKey(BufferKeyName(constantBuffers[s]), size);
    }
}

void InstanceLayout::AllocateBuffers(GfxDevice& device, void** blocks, uint64_t* keys, size_t* sizes, uint32_t n) const
{
    const int count = (int)constantBuffers.size();
    for (int s = 0; s < count; ++s)
    {
        keys[s] = constantBuffers[s];
        // The data size follows the real instance count, even when the bound size passed to the
        // device below is rounded up.
        sizes[s] = DataBlockSize(s, n);
    }
    if (dynamicArraySize)
    {
        std::vector<uint64_t> bound(count);
        uint32_t b = 0;
        ComputeBoundKeys(n, bound.data(), &b);
        // The device receives the bound sizes before the blocks are requested. Both calls identify
        // the buffers by the unchanged layout keys.
        device.ResizeInstancingBuffers(keys, bound.data(), count, b);
    }
    device.AllocateInstanceData(blocks, keys, sizes, count);
}
} // namespace Instancing
