/*
 * Fills the per-instance constant blocks of instanced draws whose values come from one property
 * sheet, and issues those draws. DrawAPIInstances cuts a draw into blocks of at most maxInstances;
 * for each block it allocates memory, schedules a fill job, passes the job's fence to the upload
 * and draws. The fill walks the layout's entries and takes values from shared probe data, the
 * sheet's arrays, the fallback sheet or a default. Caller and job share the sheet by reference, so
 * its values must not change until the fill has run. FillDefaultInstance runs the same fill
 * directly, without a job.
 */
#include "Runtime/Graphics/Mesh/Instancing.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>
#include <cstring>

namespace Instancing
{
namespace
{
    const char* NameText(int32_t id)
    {
        FastPropertyName n;
        n.index = id;
        return n.GetName();
    }

    // Converts count floats to the entry's component class: 4 bytes each for float and int, 2 for
    // half, so three halves take 6 bytes. The source is floats for each class. Storing through
    // memcpy puts no alignment demand on dst.
    void WriteComponents(uint8_t* dst, int cls, int count, const float* src)
    {
        if (cls == kClassFloat)
            memcpy(dst, src, count * 4);
        else if (cls == kClassHalf)
        {
            for (int i = 0; i < count; ++i)
            {
                const uint16_t h = FloatToHalf(src[i]);
                memcpy(dst + i * 2, &h, 2);
            }
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                const int32_t v = (int32_t)src[i]; // truncation toward zero
                memcpy(dst + i * 4, &v, 4);
            }
        }
    }

    // Bytes from one array element to the next inside a sheet, indexed by shape: one float, four
    // floats, sixteen floats.
    const int kShapeElementBytes[3] = {4, 16, 64};

    int PropertyArraySize(const ShaderPropertySheet& sheet, int index) { return ShaderPropertySheet::DescriptorArraySize(sheet.GetDescriptor(index)); }

    // The descriptor gives the offset of element 0 and the shape's size steps on from there, so
    // vector element 3 lies 48 bytes further. Nothing is range checked here: the caller must keep
    // element below PropertyArraySize.
    const float* PropertyValue(const ShaderPropertySheet& sheet, int index, int element, int shape)
    {
        const int offset = ShaderPropertySheet::DescriptorOffset(sheet.GetDescriptor(index));
        return reinterpret_cast<const float*>(sheet.GetValueAt(offset + element * kShapeElementBytes[shape]));
    }

    // The destination of one fill: a base pointer per constant buffer slot and the number of
    // instances to write.
    struct Target
    {
        void* const* blocks;
        uint32_t count;
        // k counts from the start of the block, not of the draw; the matching source element is
        // first + k. The cast widens k before the multiplication, so a large block is not limited
        // to 32-bit arithmetic where size_t is wider.
        uint8_t* At(const LayoutEntry& e, uint32_t k) const { return static_cast<uint8_t*>(blocks[e.slot]) + e.offset + (size_t)k * e.stride; }
    };

    // Ordinary values of the draw-API fill: array elements of the draw's sheet, then the
    // fallback sheet's single value, then the default. Returns whether instance k took its value
    // from the draw's array (per instance, in served).
    void FillOrdinaryDrawAPI(const LayoutEntry& e, const Target& t, uint32_t first, const ShaderPropertySheet* fallback, const DrawAPIArgs& args,
                             std::vector<uint8_t>* served)
    {
        const int shape = e.ShapeOf();
        int index = -1, offset = 0;
        const int where = FindInstanceValue(e.name, shape, args.sheet, fallback, &index, &offset);
        uint32_t fromArray = 0;
        if (where == 0)
        {
            const int a = PropertyArraySize(*args.sheet, index);
            // Stops at the end of the block or of the array, whichever comes first. With an array
            // of 5, first 3 and count 4, instances 0 and 1 take elements 3 and 4, and instances 2
            // and 3 are left to the loop below.
            for (uint32_t k = 0; k < t.count && first + k < (uint32_t)a; ++k, ++fromArray)
                WriteComponents(t.At(e, k), e.ComponentClassOf(), e.count, PropertyValue(*args.sheet, index, first + k, shape));
        }
        // The vector's size is what callers use: it equals the number of leading instances that
        // were served, and is 0 when the sheet lacks the property.
        if (served)
            served->assign(fromArray, 1);
        if (fromArray == t.count)
            return;
        // Builtin 10, the probe occlusion, defaults to ones where other entries default to zeros.
        const float* value = e.builtin == 10 ? kDefaultOnes : kDefaultZeros;
        if (fallback)
        {
            const int fi = fallback->FindPropertyIndex(e.name, shape);
            if (fi >= 0)
                value = PropertyValue(*fallback, fi, 0, shape);
        }
        for (uint32_t k = fromArray; k < t.count; ++k)
            WriteComponents(t.At(e, k), e.ComponentClassOf(), e.count, value);
    }

    // count is separate from e.count because a merged group is written in one go from its first
    // entry: 12 or 16 components, although that entry alone has 4.
    void FillSame(const LayoutEntry& e, int count, const Target& t, const float* value)
    {
        for (uint32_t k = 0; k < t.count; ++k)
            WriteComponents(t.At(e, k), e.ComponentClassOf(), count, value);
    }

    // Writes the world matrix, its inverse or both, computed from the sheet's matrix array. With
    // both, the world matrix fills out[0..15] and the inverse out[16..31], matching two adjacent
    // layout entries. Instances beyond the end of the array, or without a sheet, get all zeros.
    // Output is in float class, so callers must check the entry's class first.
    void FillObjectMatrices(const LayoutEntry& e, const Target& t, uint32_t first, const DrawAPIArgs& args, bool world, bool inverse)
    {
        static const int32_t s_Name = PropertyNameToID("zolva_ObjectToWorldArray");
        const int index = args.sheet ? args.sheet->FindPropertyIndex(s_Name, ShaderPropertySheet::kMatrix) : -1;
        const int a = index >= 0 ? PropertyArraySize(*args.sheet, index) : 0;
        for (uint32_t k = 0; k < t.count; ++k)
        {
            float out[32] = {};
            if (first + k < (uint32_t)a)
            {
                const float* m = PropertyValue(*args.sheet, index, first + k, kShapeMatrix);
                int at = 0;
                if (world)
                    memcpy(out, m, 64), at = 16;
                if (inverse)
                    InvertMatrix4x4General3D(m, out + at);
            }
            WriteComponents(t.At(e, k), kClassFloat, (world && inverse) ? 32 : 16, out);
        }
    }
}

// Returns 0 when primary has the property, 1 when only fallback has it and 2 when neither does.
// index and offset describe primary alone; for results 1 and 2 they are -1 and 0, so a caller that
// wants the fallback's value has to look it up itself.
int FindInstanceValue(int32_t name, int shape, const ShaderPropertySheet* primary, const ShaderPropertySheet* fallback, int* index, int* offset)
{
    if (primary)
    {
        const int i = primary->FindPropertyIndex(name, shape);
        if (i >= 0)
        {
            *index = i;
            *offset = ShaderPropertySheet::DescriptorOffset(primary->GetDescriptor(i));
            return 0;
        }
    }
    *index = -1;
    *offset = 0;
    if (fallback && fallback->FindPropertyIndex(name, shape) >= 0)
        return 1;
    return 2;
}

// Each pointer that is null leaves its bit in present clear, which sends the fill to the sheets
// for those values. Mask bits are indexed by builtin number and forbid merging the group that
// starts there: 0x802 blocks builtins 1 and 11.
DrawAPIArgs::DrawAPIArgs(const ShaderPropertySheet* s, const float* a, const float* b, const float* occ, int channel)
    : mask(0x802), sheet(s), occlusionChannel(channel), present(0)
{
    // This reference keeps the sheet alive for as long as the args exist, including the copy held
    // by a fill job.
    if (sheet)
        const_cast<ShaderPropertySheet*>(sheet)->Retain();
    memset(shA, 0, sizeof(shA));
    memset(shB, 0, sizeof(shB));
    shB[3][3] = 1.0f; // the default record's "zolva_SHC"
    memset(occlusion, 0, sizeof(occlusion));
    // Without shared shA, bit 3 is masked so that builtins 3 to 5 are filled one entry at a time
    // from the sheets.
    if (a)
        memcpy(shA, a, sizeof(shA)), present |= 1;
    else
        mask |= 0x8;
    // Masking bit 6 does more than choose the source: only an unmerged builtin 9 reaches the step
    // in FillInstanceData that puts the occlusion channel into its fourth component.
    if (b)
        memcpy(shB, b, sizeof(shB)), present |= 2;
    else
        mask |= 0x40;
    // One shared occlusion value replaces the per-instance channel, and -1 switches that step off.
    if (occ)
    {
        memcpy(occlusion, occ, sizeof(occlusion));
        present |= 4;
        occlusionChannel = -1;
    }
}

// sheet must be null before the assignment, because operator= releases whatever sheet it finds
// there.
DrawAPIArgs::DrawAPIArgs(const DrawAPIArgs& other) : sheet(nullptr) { *this = other; }

// Retains the new sheet before releasing the old one. On self-assignment the reverse order could
// drop the last reference and then copy a pointer to a destroyed sheet.
DrawAPIArgs& DrawAPIArgs::operator=(const DrawAPIArgs& other)
{
    if (other.sheet)
        const_cast<ShaderPropertySheet*>(other.sheet)->Retain();
    if (sheet)
        const_cast<ShaderPropertySheet*>(sheet)->Release();
    mask = other.mask;
    sheet = other.sheet;
    memcpy(shA, other.shA, sizeof(shA));
    memcpy(shB, other.shB, sizeof(shB));
    memcpy(occlusion, other.occlusion, sizeof(occlusion));
    occlusionChannel = other.occlusionChannel;
    present = other.present;
    return *this;
}

DrawAPIArgs::~DrawAPIArgs()
{
    if (sheet)
        const_cast<ShaderPropertySheet*>(sheet)->Release();
}

// Writes count instances, starting at element first of the sheet's arrays, into slots 0 to count -
// 1 of the blocks. Shared values in args win over the sheet's arrays where present says they
// exist.
template<>
void FillInstanceData<DrawAPIArgs>(const std::vector<LayoutEntry>& entries, uint32_t contiguousGroups, void* const* blocks, uint32_t first,
                                   uint32_t count, const ShaderPropertySheet* fallback, const DrawAPIArgs& args)
{
    const Target t{blocks, count};
    for (size_t i = 0; i < entries.size();)
    {
        const LayoutEntry& e = entries[i];
        const int r = e.builtin;
        int n = e.count, span = 1;
        // Treats a group of adjacent entries as one write if the layout marks it contiguous, args
        // does not mask it and enough entries remain. With a groupSize of 3 and counts of 4, span
        // becomes 3 and n becomes 12.
        if (r != kNotBuiltin && (contiguousGroups & (1u << r)) && !(args.mask & (1u << r)) && kBuiltinProperties[r].groupSize >= 2 &&
            i + kBuiltinProperties[r].groupSize <= entries.size())
        {
            span = kBuiltinProperties[r].groupSize;
            n = 0;
            for (int k = 0; k < span; ++k)
                n += entries[i + k].count;
        }
        // Advancing here lets the continue statements below skip the whole group. From now on the
        // group's entries are entries[i - span] up to entries[i - 1].
        i += span;
        const int cls = e.ComponentClassOf();
        if (cls > kClassInt || !(n == 1 || n == 2 || n == 3 || n == 4 || n == 6 || n == 8 || n == 12 || n == 16 || n == 32) ||
            (cls == kClassInt && n > 4))
        {
            WarningStringFormat("Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.", NameText(e.name));
            continue;
        }
        // Builtins 0, 1, 2, 11 and 12, and integer ones, have no special source in args and are
        // looked up by name like ordinary properties.
        const bool builtin = r != kNotBuiltin && cls != kClassInt && !(r <= 2 || r == 11 || r == 12);
        if (!builtin || n <= 3 || n == 6 || n == 8)
        {
            if (span == 1)
                FillOrdinaryDrawAPI(e, t, first, fallback, args, nullptr);
            else
                for (int k = 0; k < span; ++k)
                    FillOrdinaryDrawAPI(entries[i - span + k], t, first, fallback, args, nullptr);
            continue;
        }
        if (n == 4)
        {
            // The builtin number selects the row: 4 reads shA[1] and 8 reads shB[2]. All instances
            // get the same four values.
            if (r >= 3 && r <= 5 && (args.present & 1))
                FillSame(e, 4, t, args.shA[r - 3]);
            else if (r >= 6 && r <= 9 && (args.present & 2))
                FillSame(e, 4, t, args.shB[r - 6]);
            else if (r == 10 && (args.present & 4))
                FillSame(e, 4, t, args.occlusion);
            else
            {
                std::vector<uint8_t> served;
                FillOrdinaryDrawAPI(e, t, first, fallback, args, &served);
                static const int32_t s_Occlusion = PropertyNameToID("zolva_ProbesOcclusion");
                // Builtin 9 carries one occlusion channel in its fourth component. A non-empty
                // served proves that args.sheet exists and holds this property as a vector, so
                // both can be used below without another check.
                if (r == 9 && !served.empty() && args.occlusionChannel >= 0 && args.occlusionChannel < 4)
                {
                    const int oi = args.sheet->FindPropertyIndex(s_Occlusion, ShaderPropertySheet::kVector);
                    if (oi >= 0)
                    {
                        const uint32_t a = (uint32_t)PropertyArraySize(*args.sheet, oi);
                        // Both arrays must reach the instance; past the end of the occlusion array
                        // the value written earlier stays.
                        for (uint32_t k = 0; k < served.size() && first + k < a; ++k)
                        {
                            float v[4];
                            // Rebuilds the vector in a local copy, since the sheet is shared and
                            // the destination may already be in half format. With channel 2, the
                            // fourth component becomes the third component of the occlusion
                            // vector.
                            memcpy(v, PropertyValue(*args.sheet, args.sheet->FindPropertyIndex(e.name, kShapeVector), first + k, kShapeVector), 16);
                            v[3] = PropertyValue(*args.sheet, oi, first + k, kShapeVector)[args.occlusionChannel];
                            WriteComponents(t.At(e, k), cls, 4, v);
                        }
                    }
                }
            }
        }
        else if (n == 12)
        {
            if (r == 3 && (args.present & 1))
                FillSame(e, 12, t, &args.shA[0][0]);
            else
                for (int k = 0; k < span; ++k)
                    FillOrdinaryDrawAPI(entries[i - span + k], t, first, fallback, args, nullptr);
        }
        else if (n == 16)
        {
            // The order of the tests matters. Shared shB rows go out as one write, single matrices
            // are computed, other single entries are looked up by name, and a merged group without
            // shared data falls back to filling each entry.
            if (r == 6 && span > 1 && (args.present & 2))
                FillSame(e, 16, t, &args.shB[0][0]);
            else if ((r == 13 || r == 14) && span == 1 && cls == kClassFloat)
                FillObjectMatrices(e, t, first, args, r == 13, r == 14);
            else if (span == 1 && r != 13 && r != 14)
                FillOrdinaryDrawAPI(e, t, first, fallback, args, nullptr);
            else if (span > 1)
                for (int k = 0; k < span; ++k)
                    FillOrdinaryDrawAPI(entries[i - span + k], t, first, fallback, args, nullptr);
            else
                WarningStringFormat("Instancing: Unhandled property '%s'. Values are undefined.", NameText(e.name));
        }
        else if (n == 32)
        {
            // A merged 13 and 14: the world matrix and its inverse side by side, in float class
            // only.
            if (r == 13 && cls == kClassFloat)
                FillObjectMatrices(e, t, first, args, true, true);
            else
                WarningStringFormat("Instancing: Unhandled property '%s'. Values are undefined.", NameText(e.name));
        }
    }
}

} // namespace Instancing

// Builds a pointer list of its own in blocks, because the caller reuses its array for the next
// block while this job may still be waiting.
template<typename Args>
InstanceBufferJobData<Args>::InstanceBufferJobData(const Instancing::InstanceLayout& layout, void* const* b, uint32_t f, uint32_t c, const Args& a)
    : entries(layout.entries), contiguousGroups(layout.contiguousGroups), blocks(b, b + layout.constantBuffers.size()), first(f), count(c),
      fallbackSheet(layout.fallbackSheet), args(a)
{
}

template<typename Args>
void InstanceBufferJobData<Args>::Execute(void* data)
{
    InstanceBufferJobData* job = static_cast<InstanceBufferJobData*>(data);
    Instancing::FillInstanceData<Args>(job->entries, job->contiguousGroups, job->blocks.data(), job->first, job->count, job->fallbackSheet, job->args);
    delete job; // the only holder: its args drop their sheet reference here
}

// The template bodies are in a .cpp, so this explicit instantiation is what lets other translation
// units link against them.
template struct InstanceBufferJobData<Instancing::DrawAPIArgs>;

namespace Instancing
{
template<typename Args>
void ScheduleFill(const InstanceLayout& layout, JobFence& fence, void* const* blocks, uint32_t first, uint32_t count, const Args& args)
{
    // Ownership passes to Execute, which deletes the job after the fill.
    auto* job = new InstanceBufferJobData<Args>(layout, blocks, first, count, args);
    ::ScheduleJob(fence, &InstanceBufferJobData<Args>::Execute, job);
}
template void ScheduleFill<DrawAPIArgs>(const InstanceLayout&, JobFence&, void* const*, uint32_t, uint32_t, const DrawAPIArgs&);

void DrawAPIInstances(GfxDevice& device, const InstanceLayout& layout, const ShaderPropertySheet& sheet, const LightProbeData& probes,
                      const MeshDrawBuffers& buffers, const DrawBuffersRange& range)
{
    device.SetInvertWindingOrder(false);
    static const int32_t s_WorldArray = PropertyNameToID("zolva_ObjectToWorldArray");
    const int mi = sheet.FindPropertyIndex(s_WorldArray, ShaderPropertySheet::kMatrix);
    const uint32_t n = mi >= 0 ? (uint32_t)PropertyArraySize(sheet, mi) : 0;
    // A maxInstances of 0 would also keep the block loop below from ever advancing.
    if (n == 0 || layout.maxInstances == 0 || layout.maxInstances == 0xFFFFFFFFu)
        return;
    const DrawAPIArgs args(&sheet, probes.shA, probes.shB, probes.occlusion, probes.occlusionChannel);

    ShaderPropertySheet values(kMemTempAlloc);
    // The base instance stays 0 because each block is filled from its own slot 0; the position in
    // the draw goes to the fill as start.
    values.SetFloat(GetBaseInstanceIDName(), 0, 0.0f);
    // Copies textures, buffers and the values that are not per instance into a plain sheet. Only
    // element 0 of an array is taken. The range tests rely on the sheet's order: floats, vectors,
    // matrices, textures, buffers.
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
    {
        const int name = sheet.GetName(i);
        const uint32_t desc = sheet.GetDescriptor(i);
        const uint8_t* v = sheet.GetValueAt(ShaderPropertySheet::DescriptorOffset(desc));
        if (i >= sheet.GetRangeStart(ShaderPropertySheet::kTexture) && i < sheet.GetRangeEnd(ShaderPropertySheet::kTexture))
        {
            TextureProperty t;
            memcpy(&t, v, sizeof(t));
            values.SetTextureProperty(name, t);
            continue;
        }
        if (i >= sheet.GetRangeStart(ShaderPropertySheet::kBuffer))
        {
            uint32_t handle;
            memcpy(&handle, v, 4);
            values.SetBuffer(name, handle, 0);
            continue;
        }
        if (layout.FindNameKind(name) != 3)
            continue; // per-instance values travel in the instance blocks
        if (i < sheet.GetRangeEnd(ShaderPropertySheet::kFloat))
            values.SetFloat(name, 0, *reinterpret_cast<const float*>(v));
        else if (i < sheet.GetRangeEnd(ShaderPropertySheet::kVector))
            values.SetVector(name, reinterpret_cast<const float*>(v), 0);
        else
            values.SetMatrix(name, Matrix4x4f(reinterpret_cast<const float*>(v)), 0);
    }
    device.ApplyPropertySheet(values);

    const int slots = (int)layout.constantBuffers.size();
    std::vector<void*> blocks(slots);
    std::vector<uint64_t> keys(slots);
    std::vector<size_t> sizes(slots);
    DrawBuffersRange r = range;
    // With n 1000 and maxInstances 400 this draws 400, 400 and 200 instances, with start at 0, 400
    // and 800.
    for (uint32_t start = 0; start < n; start += layout.maxInstances)
    {
        const uint32_t c = std::min(n - start, layout.maxInstances);
        layout.AllocateBuffers(device, blocks.data(), keys.data(), sizes.data(), c);
        JobFence fence;
        ScheduleFill(layout, fence, blocks.data(), start, c, args);
        device.UploadInstanceData(fence, blocks.data(), keys.data(), sizes.data(), slots);
        r.instanceCount = c;
        DrawBuffersSimple(device, buffers.indexBuffer, buffers.streams.data(), (int)buffers.streams.size(), &r, 1, buffers.declaration);
    }
    if (layout.dynamicArraySize)
    {
        std::vector<uint64_t> bound(slots);
        uint32_t b = 0;
        layout.ComputeBoundKeys(std::min(n, layout.maxInstances), bound.data(), &b);
        device.ResizeInstancingBuffers(bound.data(), layout.constantBuffers.data(), slots, 0);
    }
}

// Returns false, with nothing allocated, unless the layout has dynamic arrays and a usable
// maxInstances.
bool FillDefaultInstance(GfxDevice& device, const InstanceLayout& layout)
{
    if (!layout.dynamicArraySize || layout.maxInstances == 0xFFFFFFFFu || layout.maxInstances == 0)
        return false;
    const int slots = (int)layout.constantBuffers.size();
    std::vector<void*> blocks(slots);
    std::vector<uint64_t> keys(slots);
    std::vector<size_t> sizes(slots);
    // Reserves room for maxInstances, though only slot 0 is written below.
    layout.AllocateBuffers(device, blocks.data(), keys.data(), sizes.data(), layout.maxInstances);
    ShaderPropertySheet empty(kMemTempAlloc);
    {
        // With an empty sheet and present at 0, values come from the fallback sheet or the
        // defaults, and the object matrices become zeros.
        DrawAPIArgs args(&empty, nullptr, nullptr, nullptr, 0);
        args.mask = 0x802;
        args.present = 0;
        // Runs on the calling thread, so the sheet and args can live on the stack and the fence
        // passed to the upload belongs to no job.
        FillInstanceData<DrawAPIArgs>(layout.entries, layout.contiguousGroups, blocks.data(), 0, 1, layout.fallbackSheet, args);
    }
    JobFence none;
    device.UploadInstanceData(none, blocks.data(), keys.data(), sizes.data(), slots);
    return true;
}
} // namespace Instancing
