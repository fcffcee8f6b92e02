// Instancing layouts, per-instance packing and instanced command-buffer draws. The capability
// word and the graphics capabilities are process-wide, hence a program of its own.

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Instancing;

namespace
{
    // The framework runs SetUp once before the first test and TearDown once after the last. Static
    // initialisation comes before the job system, and the job system is stopped before it is
    // destroyed.
    class InstancingEnvironment : public testing::Environment
    {
    public:
        void SetUp() override
        {
            RunStaticInitCreate();
            CreateJobSystem();
        }
        void TearDown() override
        {
            StopJobSystem();
            DestroyJobSystem();
        }
    };
    // The initialiser registers the environment before main starts the tests. The framework takes
    // ownership of the pointer, so it must not be deleted here.
    testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new InstancingEnvironment);

    // Sets the capabilities and runs the callbacks the capabilities run when complete.
    void Caps(bool instancing, int renderer, int maxCB)
    {
        // These capabilities are process-wide and keep their values from one test to the next, so
        // a test that depends on them calls Caps before it builds a layout.
        GraphicsCaps& caps = GetGraphicsCaps();
        // Sets or clears the instancing bit and leaves the other shader capability bits as they
        // were.
        caps.shaderCaps = instancing ? (caps.shaderCaps | kShaderCapInstancing) : (caps.shaderCaps & ~(uint32_t)kShaderCapInstancing);
        caps.rendererId = renderer;
        caps.maxConstantBufferSize = maxCB;
        // CapabilityFlags and MaxConstantBufferSize are recomputed in these callbacks, so the call
        // has to follow the assignments above.
        InvokeCapsCallbacks();
    }

    int Id(const char* name) { return PropertyNameToID(name); }

    // Describes one member of the instanced structure. As the layout tests show, the type code is
    // 0 for float, 1 for int, 2 for bool and 3 for half; a vector is one row of several columns.
    struct Member
    {
        const char* name;
        int offset, type, rows, columns;
    };

    // One instancing buffer with one structure array.
    GpuProgramParameters OneArray(const char* cb, int cbSize, const char* st, int arraySize, int structSize, std::vector<Member> members, int structOffset = 0)
    {
        GpuProgramParameters p;
        GpuConstantBuffer& b = p.AddConstantBuffer(Id(cb), cbSize, 0, 1);
        // The structure size comes before the array length here, the reverse of this function's
        // own parameters. A length of 0 stands for a plain structure that is not an array.
        GpuStructParam s{Id(st), structOffset, structSize, arraySize, {}};
        for (const Member& m : members)
            s.members.push_back({Id(m.name), m.offset, m.type, (uint8_t)m.rows, (uint8_t)m.columns});
        b.structParams.push_back(s);
        return p;
    }

    // Fills the first of six shader stages and leaves the rest null, which the builder accepts as
    // stages without a program.
    InstanceLayout BuildOne(const GpuProgramParameters& p)
    {
        const GpuProgramParameters* stages[6] = {&p, nullptr, nullptr, nullptr, nullptr, nullptr};
        InstanceLayout layout;
        layout.BuildFromStages(stages);
        return layout;
    }

    // Returns null when the layout skipped the name, which the tests use to check that a member
    // was left out.
    const LayoutEntry* Entry(const InstanceLayout& l, const char* name)
    {
        for (const LayoutEntry& e : l.entries)
            if (e.name == Id(name))
                return &e;
        return nullptr;
    }

    // A device that keeps the uploaded blocks, the resizes and the draws.
    class InstanceRecordingDevice : public GfxDevice
    {
    public:
        struct Resize
        {
            std::vector<uint64_t> keys, bound;
            uint32_t instances;
        };
        std::vector<std::vector<std::vector<uint8_t>>> uploads; // per upload, per slot
        std::vector<Resize> resizes;
        std::vector<DrawBuffersRange> draws;
        std::vector<float> baseInstanceIds;

        // Copies both key arrays, since the arguments are bare pointers into the caller's storage.
        void ResizeInstancingBuffers(const uint64_t* keys, const uint64_t* bound, int count, uint32_t instances) override
        {
            resizes.push_back({std::vector<uint64_t>(keys, keys + count), std::vector<uint64_t>(bound, bound + count), instances});
        }
        void SubmitConstantBufferUploads(JobFence& fence, std::span<void* const> blocks, std::span<const char* const> names, std::span<const size_t> sizes) override
        {
            // Jobs may still be writing the blocks, so the fence is waited on before their bytes
            // are copied; without it a test could read half-filled data.
            SyncFence(fence);
            std::vector<std::vector<uint8_t>> copy;
            for (size_t i = 0; i < blocks.size(); ++i)
                copy.emplace_back((const uint8_t*)blocks[i], (const uint8_t*)blocks[i] + sizes[i]);
            uploads.push_back(copy);
            // The base class gets the blocks after the copy was made, so the recording does not
            // depend on what it does with them.
            GfxDevice::SubmitConstantBufferUploads(fence, blocks, names, sizes);
        }
        void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
        {
            const int i = sheet.FindPropertyIndex(GetBaseInstanceIDName(), ShaderPropertySheet::kFloat);
            // Stores -1 when the sheet has no base instance property, a value that none of the
            // expected ids has.
            baseInstanceIds.push_back(i >= 0 ? sheet.GetFloat(i) : -1.0f);
            applied.push_back(sheet.GetPropertyCount());
        }
        void DrawBuffers(GfxBuffer*, int, std::span<const VertexStreamSource>, std::span<const DrawBuffersRange> ranges, VertexDeclaration*) override
        {
            draws.insert(draws.end(), ranges.begin(), ranges.end());
        }
        // Property count of each applied sheet, in step with baseInstanceIds.
        std::vector<int> applied;
    };

    // The position is in bytes. Copying the bytes avoids reading a float through a pointer of
    // another type or at an unaligned address.
    float ReadFloat(const std::vector<uint8_t>& block, size_t at)
    {
        float f;
        memcpy(&f, block.data() + at, 4);
        return f;
    }
}

TEST(InstancingCaps, CapabilityWordByRendererAndLimits)
{
    struct Case
    {
        bool instancing;
        int renderer, maxCB;
        uint32_t flags, maxSize;
    } cases[] = {
        {false, 16, 65536, 0, 0},
        {true, 16, 1 << 20, 0b1011, 65536}, // Metal: dynamic size, exact sizes
        {true, 11, 16384, 0b0111, 16384},   // ES 3.1 levels: dynamic size, bucketed counts
        {true, 17, 65536, 0b0111, 65536},
        {true, 8, 65536, 0b0001, 65536},    // ES 3.0: fixed arrays
        {true, 11, 0, 0b0001, 0},           // no limit reported: fixed arrays
        {true, 4, 65536, 0b0001, 65536},
    };
    for (const Case& c : cases)
    {
        // The expected size is the reported limit capped at 65536: 1 << 20 comes out as 65536,
        // while 16384 stays. With instancing off both words are zero, whatever the limit.
        Caps(c.instancing, c.renderer, c.maxCB);
        EXPECT_EQ(CapabilityFlags, c.flags) << c.renderer;
        EXPECT_EQ(MaxConstantBufferSize, c.maxSize) << c.renderer;
        EXPECT_EQ(IsEnabled(), (c.flags & 1) != 0);
        // Bucketing needs both bits of the mask 6. 0b0111 has them, whereas 0b1011 has just one of
        // the two and so keeps exact sizes.
        EXPECT_EQ(IsArraySizeBucketed(), (c.flags & 6) == 6);
    }
}

TEST(InstancingCaps, BatchModeKeywordBits)
{
    // Bits 4 to 7 stand for unrelated keywords and must survive every call. Mode 1 is bit 25 and
    // mode 2 is bit 26; setting one clears the other, and mode 0 clears both.
    uint64_t k = 0xF0ull | (1ull << 26);
    SetBatchMode(k, 1);
    EXPECT_EQ(k, 0xF0ull | (1ull << 25));
    SetBatchMode(k, 2);
    EXPECT_EQ(k, 0xF0ull | (1ull << 26));
    SetBatchMode(k, 0);
    EXPECT_EQ(k, 0xF0ull);
}

TEST(InstancingBuiltins, TableRowsAndGroups)
{
    EXPECT_EQ(kBuiltinProperties[3].name, Id("zolva_SHAr"));
    EXPECT_EQ(kBuiltinProperties[3].arrayName, Id("zolva_SHArArray"));
    EXPECT_EQ(kBuiltinProperties[13].name, kBuiltinProperties[13].arrayName);
    // The size stands at the first row of a group and the rest hold 0. Row 3 says 3, covering rows
    // 3 to 5, and row 13 says 2, covering 13 and 14.
    const int groups[kBuiltinCount] = {0, 2, 0, 3, 0, 0, 4, 0, 0, 0, 0, 2, 0, 2, 0};
    for (int r = 0; r < kBuiltinCount; ++r)
        EXPECT_EQ(kBuiltinProperties[r].groupSize, groups[r]) << r;
    EXPECT_NE(GetBaseInstanceIDName(), -1);
}

TEST(InstancingLayout, PlainValuesAndNonArraysAreSkippedWithWarnings)
{
    Caps(true, 8, 65536);
    GpuProgramParameters p;
    GpuConstantBuffer& b = p.AddConstantBuffer(Id("ZolvaInstancingPlain"), 64, 0, 1);
    // One plain value is enough to have the whole buffer ignored: the valid array of 100 added
    // next yields no entry either.
    b.valueParams.push_back({Id("_Plain"), 0, 4, 0, 1, 4, 0});
    b.structParams.push_back({Id("Props"), 0, 16, 100, {{Id("_Color"), 0, 0, 1, 4}}});
    LogCapture log;
    InstanceLayout l = BuildOne(p);
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "Instancing: CB 'ZolvaInstancingPlain' has non-struct arrays. Ignoring."));
    // The all-ones maximum means that no array has limited the instance count.
    EXPECT_EQ(l.maxInstances, 0xFFFFFFFFu);
    EXPECT_TRUE(l.entries.empty());

    // The array length 0 makes this a single structure, which cannot hold a value per instance.
    GpuProgramParameters q = OneArray("ZolvaInstancingB", 64, "Single", 0, 16, {{"_Color", 0, 0, 1, 4}});
    InstanceLayout m = BuildOne(q);
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "Instancing: Ignore non-array property 'Single' declared in CB 'ZolvaInstancingB'."));
    EXPECT_EQ(m.maxInstances, 0xFFFFFFFFu);
}

TEST(InstancingLayout, EntriesOrderTypesBuiltinsAndFixedMaximum)
{
    Caps(true, 8, 65536);
    GpuProgramParameters p;
    GpuConstantBuffer& b = p.AddConstantBuffer(Id("ZolvaInstancingA"), 16000, 0, 1);
    // Declared out of address order; a second member at a taken address, an unsupported type
    // (bool) and a half-float member.
    b.structParams.push_back({Id("PropsA"), 0, 32, 500,
                              {{Id("_Tint"), 16, 0, 1, 4}, {Id("_Scale"), 0, 0, 1, 1}, {Id("_Other"), 0, 0, 1, 2}, {Id("_Flag"), 4, 2, 1, 1},
                               {Id("_Half"), 8, 3, 1, 2}}});
    b.structParams.push_back({Id("PropsB"), 16000, 80, 250, {{Id("zolva_LODFade"), 0, 0, 1, 2}, {Id("zolva_ObjectToWorldArray"), 16, 0, 4, 4}, {Id("_Ints"), 8, 1, 1, 3}}});
    InstanceLayout l = BuildOne(p);
    // The arrays hold 500 and 250 elements, and an instance needs an element in both, so the
    // shorter one decides.
    EXPECT_EQ(l.maxInstances, 250u);
    ASSERT_EQ(l.entries.size(), 6u);
    // Entries are sorted by address, whatever the order of declaration: 0, 8 and 16 from the first
    // array, then 16000 plus 0, 8 and 16 from the second.
    const int offsets[] = {0, 8, 16, 16000, 16008, 16016};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(l.entries[i].offset, offsets[i]) << i;
    // It shares offset 0 with _Scale, which was declared before it and keeps the place.
    EXPECT_EQ(Entry(l, "_Other"), nullptr);
    EXPECT_EQ(Entry(l, "_Flag"), nullptr);
    const LayoutEntry* half = Entry(l, "_Half");
    ASSERT_NE(half, nullptr);
    // The low four bits hold the component class and the bits above them the shape. Two half
    // components make the element 2 * 2 = 4 bytes.
    EXPECT_EQ(half->type, kClassHalf | (kShapeVector << 4));
    EXPECT_EQ(half->ElementSize(), 4);
    const LayoutEntry* ints = Entry(l, "_Ints");
    ASSERT_NE(ints, nullptr);
    EXPECT_EQ(ints->type, kClassInt | (kShapeVector << 4));
    // Without the suffix the name is an ordinary per-instance property.
    const LayoutEntry* fade = Entry(l, "zolva_LODFade");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->builtin, kNotBuiltin);
    const LayoutEntry* world = Entry(l, "zolva_ObjectToWorldArray");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->builtin, 13);
    EXPECT_EQ(world->type, kClassFloat | (kShapeMatrix << 4));
    EXPECT_EQ(world->count, 16);
    // The stride is the size of the structure the member belongs to, 80 for the second array and
    // not the 32 of the first.
    EXPECT_EQ(world->stride, 80);
    EXPECT_EQ(l.builtinMask, 1u << 13);
    // Kind 1 is a vector and 0 a single float. A builtin answers -1, so a property sheet is not
    // matched against it by name.
    EXPECT_EQ(l.FindNameKind(Id("_Tint")), 1);
    EXPECT_EQ(l.FindNameKind(Id("_Scale")), 0);
    EXPECT_EQ(l.FindNameKind(Id("zolva_ObjectToWorldArray")), -1);
    // One buffer, its last entry the matrix (ends at 16080).
    ASSERT_EQ(l.lastEntry.size(), 1u);
    EXPECT_EQ(l.lastEntry[0], 5u);
    // The block ends with the last member of the last instance: two strides of 80, then offset
    // 16016 and the 64 bytes of the matrix, 16240 in total.
    EXPECT_EQ(l.DataBlockSize(0, 3), 2u * 80 + 16016 + 64);
}

TEST(InstancingLayout, DynamicArraySizeOnMetalDerivesMaximumFromBufferLimit)
{
    Caps(true, 16, 1 << 20);
    // A single array declared with length 2 is the form that marks a dynamic size; the 2 itself is
    // then not taken as a limit.
    GpuProgramParameters p = OneArray("ZolvaInstancingM", 160, "Props", 2, 80, {{"zolva_ObjectToWorldArray", 0, 0, 4, 4}, {"_Color", 64, 0, 1, 4}});
    InstanceLayout l = BuildOne(p);
    EXPECT_TRUE(l.dynamicArraySize);
    EXPECT_EQ(l.maxInstances, 818u);
    // 818 instances of 80 bytes take 65440 bytes, which stays under the capped limit of 65536.
    EXPECT_EQ(l.DataBlockSize(0, 818), 65440u);

    // Exact sizes: the bound key carries the data size; no rounding of the instance count.
    uint64_t bound = 0;
    uint32_t b = 0;
    l.ComputeBoundKeys(33, &bound, &b);
    EXPECT_EQ(b, 33u);
    // For 33 instances the data reaches 32 whole strides plus the end of _Color at 64 + 16, so
    // 2640 bytes. The key packs this size together with the buffer's name.
    EXPECT_EQ(BufferKeySize(bound), 32u * 80 + 64 + 16);
    EXPECT_EQ(BufferKeyName(bound), Id("ZolvaInstancingM"));

    // Two arrays: not the one-array-of-two form, so the declared lengths decide.
    GpuProgramParameters q = OneArray("ZolvaInstancingM", 160, "Props", 2, 80, {{"_Color", 0, 0, 1, 4}});
    q.GetConstantBuffer(0).structParams.push_back({Id("More"), 2000, 16, 40, {{Id("_More"), 0, 0, 1, 4}}});
    InstanceLayout m = BuildOne(q);
    EXPECT_FALSE(m.dynamicArraySize);
    // Now the declared lengths 2 and 40 count as real limits, and the smaller one wins.
    EXPECT_EQ(m.maxInstances, 2u);
}

TEST(InstancingLayout, BucketedBoundCountsAndRoundedSizes)
{
    Caps(true, 11, 65536);
    GpuProgramParameters p = OneArray("ZolvaInstancingE", 128, "Props", 2, 64, {{"zolva_ObjectToWorldArray", 0, 0, 4, 4}});
    InstanceLayout l = BuildOne(p);
    ASSERT_TRUE(l.dynamicArraySize);
    EXPECT_EQ(l.maxInstances, 1024u);
    // Lowered by hand so that a bucket can overshoot it: 510 instances round up to 512, which must
    // then be cut back to 500.
    l.maxInstances = 500;
    struct Case
    {
        uint32_t n, bound;
    } cases[] = {{33, 64}, {510, 500}, {32, 32}, {1, 32}};
    for (const Case& c : cases)
    {
        uint64_t key = 0;
        uint32_t b = 0;
        l.ComputeBoundKeys(c.n, &key, &b);
        EXPECT_EQ(b, c.bound) << c.n;
        // The matrix fills its structure, so the raw size is the bound count times 64. It is
        // rounded up to a multiple of 2048: 500 * 64 = 32000 becomes 32768, while 64 * 64 = 4096
        // stays.
        const uint32_t raw = (c.bound - 1) * 64 + 64;
        EXPECT_EQ(BufferKeySize(key), (raw + 2047) / 2048 * 2048) << c.n;
    }
    InstanceRecordingDevice device;
    void* block = nullptr;
    uint64_t key = 0;
    size_t size = 0;
    // Two sizes come out of one call: the device's buffer is bound for the bucket of 64 instances,
    // while the block to be filled covers just the 33 requested, 2112 bytes.
    l.AllocateBuffers(device, &block, &key, &size, 33);
    ASSERT_EQ(device.resizes.size(), 1u);
    EXPECT_EQ(device.resizes[0].instances, 64u);
    EXPECT_EQ(device.resizes[0].keys[0], l.constantBuffers[0]);
    EXPECT_EQ(BufferKeySize(device.resizes[0].bound[0]), 4096u);
    EXPECT_EQ(size, 33u * 64);
    ASSERT_NE(block, nullptr);
    // No job was scheduled on this fence, so the upload has nothing to wait for.
    JobFence none;
    device.UploadInstanceData(none, &block, &key, &size, 1);
}

TEST(InstancingLayout, ContiguousBuiltinGroups)
{
    Caps(true, 8, 65536);
    // The three rows follow each other without a gap and in table order, so the group counts as
    // contiguous and is marked by the bit of its first row, 3. The mask 0x38 is bits 3, 4 and 5.
    GpuProgramParameters tight = OneArray("ZolvaInstancingS", 48 * 10, "Props", 10, 48, {{"zolva_SHArArray", 0, 0, 1, 4}, {"zolva_SHAgArray", 16, 0, 1, 4}, {"zolva_SHAbArray", 32, 0, 1, 4}});
    InstanceLayout a = BuildOne(tight);
    EXPECT_EQ(a.contiguousGroups, 1u << 3);
    EXPECT_EQ(a.builtinMask, 0x38u);
    // The second row starts at 20 although the first ends at 16, and this gap is enough to break
    // the group.
    GpuProgramParameters padded = OneArray("ZolvaInstancingS", 52 * 10, "Props", 10, 52, {{"zolva_SHArArray", 0, 0, 1, 4}, {"zolva_SHAgArray", 20, 0, 1, 4}, {"zolva_SHAbArray", 36, 0, 1, 4}});
    EXPECT_EQ(BuildOne(padded).contiguousGroups, 0u);
    // Here there is no gap, but the second row of the table comes first, so a copy of the group as
    // one piece would swap the two.
    GpuProgramParameters wrongOrder = OneArray("ZolvaInstancingS", 48 * 10, "Props", 10, 48, {{"zolva_SHAgArray", 0, 0, 1, 4}, {"zolva_SHArArray", 16, 0, 1, 4}, {"zolva_SHAbArray", 32, 0, 1, 4}});
    EXPECT_EQ(BuildOne(wrongOrder).contiguousGroups, 0u);
}

TEST(InstancingLayout, SheetCompatibility)
{
    Caps(true, 8, 65536);
    GpuProgramParameters p = OneArray("ZolvaInstancingC", 1600, "Props", 100, 16, {{"_Color", 0, 0, 1, 1}});
    // A plain uniform outside the instancing buffer. It has one value per draw, so renderers that
    // set it differently cannot share a draw.
    p.AddValueParam(Id("_Uniform"), 0, 0, 0, 4);
    InstanceLayout l = BuildOne(p);
    EXPECT_EQ(l.FindNameKind(Id("_Uniform")), 3);

    ShaderPropertySheet empty(kMemTempAlloc);
    EXPECT_TRUE(l.IsSheetCompatible(empty));

    ShaderPropertySheet floatColor(kMemTempAlloc), vectorColor(kMemTempAlloc), texture(kMemTempAlloc), array(kMemTempAlloc),
        uniform(kMemTempAlloc), unrelated(kMemTempAlloc);
    // The shader declares _Color as one float, so a float can go into the per-instance array,
    // whereas the vector set below does not fit the declared kind.
    floatColor.SetFloat(Id("_Color"), 0, 1.0f);
    EXPECT_TRUE(l.IsSheetCompatible(floatColor));
    const float v[4] = {1, 2, 3, 4};
    vectorColor.SetVector(Id("_Color"), v, 0);
    EXPECT_FALSE(l.IsSheetCompatible(vectorColor));
    // The layout does not know this name, yet the sheet is refused: a texture rules out instancing
    // whatever it is called, and so does the array set below.
    texture.SetTextureWithDimension(Id("_MainTex"), 5, 2, 0);
    EXPECT_FALSE(l.IsSheetCompatible(texture));
    const float two[2] = {1, 2};
    array.SetArray(Id("_Other"), ShaderPropertySheet::kFloat, two, 2);
    EXPECT_FALSE(l.IsSheetCompatible(array));
    uniform.SetVector(Id("_Uniform"), v, 0);
    EXPECT_FALSE(l.IsSheetCompatible(uniform));
    // An ordinary value the program never reads cannot change the picture, so it does not stand in
    // the way.
    unrelated.SetVector(Id("_Unrelated"), v, 0);
    EXPECT_TRUE(l.IsSheetCompatible(unrelated));
}

namespace
{
    // Fills count instances of the layout's single buffer and returns the block.
    std::vector<uint8_t> Fill(const InstanceLayout& l, uint32_t first, uint32_t count, const DrawAPIArgs& args)
    {
        // The 0xCD pattern marks bytes the fill did not write, so a test can tell an untouched
        // entry from one that was set to zero.
        std::vector<uint8_t> block(l.DataBlockSize(0, count), 0xCD);
        // There is one block pointer per constant buffer, so this helper fits layouts with a
        // single buffer. The first instance moves the place read in the source arrays, not the
        // place written in the block.
        void* blocks[1] = {block.data()};
        FillInstanceData<DrawAPIArgs>(l.entries, l.contiguousGroups, blocks, first, count, l.fallbackSheet, args);
        return block;
    }
}

TEST(InstancingFill, ArrayElementsThenFallbackThenDefaults)
{
    Caps(true, 8, 65536);
    GpuProgramParameters p = OneArray("ZolvaInstancingF", 32 * 100, "Props", 100, 32,
                                      {{"_Color", 0, 0, 1, 4}, {"zolva_ProbesOcclusionArray", 16, 0, 1, 4}});
    InstanceLayout l = BuildOne(p);
    ShaderPropertySheet sheet(kMemTempAlloc), material(kMemTempAlloc);
    // The array holds 60 colours for 100 instances, so both the copied part and the part past its
    // end are covered.
    std::vector<float> colors(60 * 4);
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = (float)i * 0.5f;
    sheet.SetArray(Id("_Color"), ShaderPropertySheet::kVector, colors.data(), 60);
    const float materialColor[4] = {7, 8, 9, 10};
    material.SetVector(Id("_Color"), materialColor, 0);

    for (bool withMaterial : {true, false})
    {
        l.fallbackSheet = withMaterial ? &material : nullptr;
        const DrawAPIArgs args(&sheet, nullptr, nullptr, nullptr, -1);
        const std::vector<uint8_t> block = Fill(l, 0, 100, args);
        for (uint32_t k = 0; k < 100; ++k)
            for (int c = 0; c < 4; ++c)
            {
                // Instance 59 still reads the array; instance 60 gets 7, 8, 9, 10 from the
                // material, or zeros when there is no fallback sheet.
                const float expected = k < 60 ? colors[k * 4 + c] : (withMaterial ? materialColor[c] : 0.0f);
                EXPECT_EQ(ReadFloat(block, k * 32 + c * 4), expected) << k << "," << c;
                EXPECT_EQ(ReadFloat(block, k * 32 + 16 + c * 4), 1.0f); // absent occlusion reads ones
            }
    }
    // A later block starts at its own first instance.
    l.fallbackSheet = nullptr;
    const std::vector<uint8_t> later = Fill(l, 50, 20, DrawAPIArgs(&sheet, nullptr, nullptr, nullptr, -1));
    EXPECT_EQ(ReadFloat(later, 0), colors[50 * 4]);
    // Instance 9 of this block is array element 59, the last one. The next instance would be
    // element 60 and gets the zero default.
    EXPECT_EQ(ReadFloat(later, 9 * 32 + 12), colors[59 * 4 + 3]);
    EXPECT_EQ(ReadFloat(later, 10 * 32), 0.0f);
}

TEST(InstancingFill, HalfAndIntegerConversionsAndUnsupportedShapes)
{
    Caps(true, 8, 65536);
    GpuProgramParameters p = OneArray("ZolvaInstancingH", 64 * 4, "Props", 4, 64,
                                      {{"_Half", 0, 3, 1, 3}, {"_Int", 8, 1, 1, 2}, {"_M3", 16, 0, 3, 3}});
    InstanceLayout l = BuildOne(p);
    ShaderPropertySheet sheet(kMemTempAlloc);
    // Sheet vectors take four floats apiece, so the second one starts at index 4. The shader's
    // vector has three components, and the 9 in the fourth place is never copied.
    const float halves[8] = {0.5f, -2.25f, 1000.0f, 9, 3.3f, 0, 0, 0};
    sheet.SetArray(Id("_Half"), ShaderPropertySheet::kVector, halves, 2);
    // Conversion to int cuts towards zero: 2.9 gives 2, -2.9 gives -2, 7.5 gives 7 and -0.5 gives
    // 0. Rounding down would give -3 and -1 for the negative ones.
    const float ints[8] = {2.9f, -2.9f, 0, 0, 7.5f, -0.5f, 0, 0};
    sheet.SetArray(Id("_Int"), ShaderPropertySheet::kVector, ints, 2);
    LogCapture log;
    const std::vector<uint8_t> block = Fill(l, 0, 2, DrawAPIArgs(&sheet, nullptr, nullptr, nullptr, -1));
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "Instancing: Ignore property '_M3' because the data type is not supported. Values are undefined."));
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 3; ++c)
        {
            uint16_t h;
            memcpy(&h, block.data() + k * 64 + c * 2, 2);
            EXPECT_EQ(h, FloatToHalf(halves[k * 4 + c]));
        }
    int32_t i[4];
    memcpy(i, block.data() + 8, 8);
    // The second instance's pair lies one stride of 64 further on, at the same offset 8.
    memcpy(i + 2, block.data() + 64 + 8, 8);
    EXPECT_EQ(i[0], 2);
    EXPECT_EQ(i[1], -2);
    EXPECT_EQ(i[2], 7);
    EXPECT_EQ(i[3], 0);
    EXPECT_EQ(block[16], 0xCD); // the unsupported entry leaves its bytes as they were
}

TEST(InstancingFill, MatricesAndTheirInversesFromTheWorldArray)
{
    Caps(true, 8, 65536);
    // Two layouts of the same pair: here the inverse follows the matrix directly and forms a
    // contiguous group, while the next one leaves 16 bytes between them. Both have to give the
    // same values.
    GpuProgramParameters grouped = OneArray("ZolvaInstancingW", 128 * 4, "Props", 4, 128, {{"zolva_ObjectToWorldArray", 0, 0, 4, 4}, {"zolva_WorldToObjectArray", 64, 0, 4, 4}});
    GpuProgramParameters apart = OneArray("ZolvaInstancingW", 144 * 4, "Props", 4, 144, {{"zolva_ObjectToWorldArray", 0, 0, 4, 4}, {"zolva_WorldToObjectArray", 80, 0, 4, 4}});
    // World: scale s, translation t; its inverse scales by 1/s and translates by -t/s.
    std::vector<float> worlds(3 * 16, 0.0f);
    for (int k = 0; k < 3; ++k)
    {
        const float s = 2.0f + k;
        float* m = &worlds[k * 16];
        m[0] = m[5] = m[10] = s;
        m[15] = 1;
        // Elements 12 to 14 hold the translation, so the matrices are stored column by column,
        // unlike the row-major arrays of a hand-written table.
        m[12] = 1.0f + k, m[13] = -3.0f, m[14] = 0.5f * k;
    }
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetArray(Id("zolva_ObjectToWorldArray"), ShaderPropertySheet::kMatrix, worlds.data(), 3);
    for (const GpuProgramParameters* p : {&grouped, &apart})
    {
        InstanceLayout l = BuildOne(*p);
        EXPECT_EQ(l.contiguousGroups, p == &grouped ? 1u << 13 : 0u);
        const uint32_t stride = l.entries[0].stride;
        const uint32_t inverseAt = l.entries[1].offset;
        const std::vector<uint8_t> block = Fill(l, 0, 4, DrawAPIArgs(&sheet, nullptr, nullptr, nullptr, -1));
        // The sheet has three matrices for four instances. The fourth is past the end and must
        // read zeros in both places, with no attempt to invert a zero matrix.
        for (int k = 0; k < 4; ++k)
        {
            const float s = 2.0f + k;
            float inv[16] = {};
            if (k < 3)
            {
                inv[0] = inv[5] = inv[10] = 1.0f / s;
                inv[15] = 1;
                // For the first matrix the scale is 2 and the translation (1, -3, 0), so the
                // inverse scales by 0.5 and moves by (-0.5, 1.5, 0).
                inv[12] = -(1.0f + k) / s, inv[13] = 3.0f / s, inv[14] = -0.5f * k / s;
            }
            for (int c = 0; c < 16; ++c)
            {
                EXPECT_EQ(ReadFloat(block, k * stride + c * 4), k < 3 ? worlds[k * 16 + c] : 0.0f) << k << "," << c;
                // The inverse is calculated and gets a tolerance; the matrix itself is copied and
                // has to match exactly.
                EXPECT_NEAR(ReadFloat(block, k * stride + inverseAt + c * 4), inv[c], 1e-6f) << k << "," << c;
            }
        }
    }
}

TEST(InstancingFill, LightProbeValuesGivenOrFromArrays)
{
    Caps(true, 8, 65536);
    GpuProgramParameters p = OneArray("ZolvaInstancingL", 64 * 8, "Props", 8, 64,
                                      {{"zolva_SHArArray", 0, 0, 1, 4}, {"zolva_SHAgArray", 16, 0, 1, 4}, {"zolva_SHAbArray", 32, 0, 1, 4}, {"zolva_SHCArray", 48, 0, 1, 4}});
    InstanceLayout l = BuildOne(p);
    ASSERT_EQ(l.contiguousGroups, 1u << 3);
    const float shA[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ShaderPropertySheet sheet(kMemTempAlloc);
    const float shc[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    // The sheet uses the name without the suffix while the program declares the one with it; the
    // builtin table joins the two.
    sheet.SetArray(Id("zolva_SHC"), ShaderPropertySheet::kVector, shc, 2);
    const float occlusion[12] = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
    sheet.SetArray(Id("zolva_ProbesOcclusion"), ShaderPropertySheet::kVector, occlusion, 3);
    // The twelve given coefficients serve every instance of the draw alike. The last argument
    // selects the occlusion component that replaces the w of zolva_SHC.
    const std::vector<uint8_t> block = Fill(l, 0, 3, DrawAPIArgs(&sheet, shA, nullptr, nullptr, 2));
    for (int k = 0; k < 3; ++k)
    {
        for (int c = 0; c < 12; ++c)
            EXPECT_EQ(ReadFloat(block, k * 64 + c * 4), shA[c]);
        // zolva_SHC from the array, its w from occlusion component 2 of the same element.
        for (int c = 0; c < 4; ++c)
        {
            // Instance 0 takes w from 12 and instance 1 from 22. Instance 2 has an occlusion
            // element but no zolva_SHC element, and the whole vector stays zero.
            const float expected = k < 2 ? (c < 3 ? shc[k * 4 + c] : occlusion[k * 4 + 2]) : 0.0f;
            EXPECT_EQ(ReadFloat(block, k * 64 + 48 + c * 4), expected) << k << "," << c;
        }
    }
    // Without given SH the rows come one by one from arrays of the sheet, else zeros.
    const float shar[4] = {-1, -2, -3, -4};
    // A single element for two instances: the first reads it, the second falls to zero, and the
    // rows with no array at all read zero too.
    sheet.SetArray(Id("zolva_SHAr"), ShaderPropertySheet::kVector, shar, 1);
    const std::vector<uint8_t> plain = Fill(l, 0, 2, DrawAPIArgs(&sheet, nullptr, nullptr, nullptr, -1));
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(ReadFloat(plain, c * 4), shar[c]);
        EXPECT_EQ(ReadFloat(plain, 64 + c * 4), 0.0f);
        EXPECT_EQ(ReadFloat(plain, 16 + c * 4), 0.0f);
    }
    EXPECT_EQ(ReadFloat(plain, 48 + 12), shc[3]); // no channel: w stays the array's own
}

TEST(InstancedDraws, CommandBufferDrawSplitsAtTheMaximum)
{
    Caps(true, 8, 65536);
    GpuProgramParameters p = OneArray("ZolvaInstancingD", 64 * 500, "Props", 500, 64, {{"zolva_ObjectToWorldArray", 0, 0, 4, 4}});
    p.AddValueParam(Id("_Uniform"), 0, 0, 0, 4);
    InstanceLayout l = BuildOne(p);
    ASSERT_EQ(l.maxInstances, 500u);
    // Allocated on the heap with a reference count because the fill job keeps a reference of its
    // own; the test gives up its reference with Release below.
    ShaderPropertySheet* sheet = NewSharedObject<ShaderPropertySheet>(kMemTempAlloc);
    std::vector<float> worlds(1000 * 16);
    for (size_t i = 0; i < worlds.size(); ++i)
        worlds[i] = (float)i;
    // No instance count is passed to the draw: it follows from this array's length of 1000, which
    // the maximum of 500 splits into two batches.
    ASSERT_GE(sheet->SetArray(Id("zolva_ObjectToWorldArray"), ShaderPropertySheet::kMatrix, worlds.data(), 1000), 0);
    const float u[4] = {1, 2, 3, 4};
    sheet->SetVector(Id("_Uniform"), u, 0);
    sheet->SetFloat(Id("_NotUsed"), 0, 1.0f);

    InstanceRecordingDevice device;
    MeshDrawBuffers buffers;
    // Serves as a template: the index count of 36 is kept in both draws, and the instance count is
    // replaced by that of the batch.
    DrawBuffersRange range{0, 0, 36, 0, 0, 24, 1, 0};
    DrawAPIInstances(device, l, *sheet, LightProbeData(), buffers, range);
    ASSERT_EQ(device.draws.size(), 2u);
    ASSERT_EQ(device.uploads.size(), 2u);
    for (int d = 0; d < 2; ++d)
    {
        EXPECT_EQ(device.draws[d].instanceCount, 500u);
        EXPECT_EQ(device.draws[d].indexCount, 36u);
        const std::vector<uint8_t>& block = device.uploads[d][0];
        ASSERT_EQ(block.size(), 500u * 64);
        // The second block has to start at matrix 500, so its first float is 8000 and its last,
        // component 15 of matrix 999, is 15999.
        EXPECT_EQ(ReadFloat(block, 0), worlds[d * 500 * 16]);
        EXPECT_EQ(ReadFloat(block, 499 * 64 + 60), worlds[(d * 500 + 499) * 16 + 15]);
    }
    // One applied sheet: the base instance 0 and the ordinary uniform, not the per-instance array
    // nor names the programs do not use.
    ASSERT_EQ(device.baseInstanceIds.size(), 1u);
    EXPECT_EQ(device.baseInstanceIds[0], 0.0f);
    EXPECT_EQ(device.applied[0], 2);

    // The job held its own reference: the sheet is back to one holder.
    sheet->Release();

    ShaderPropertySheet none(kMemTempAlloc);
    InstanceRecordingDevice quiet;
    // With no per-instance array there is no length to take a count from, so nothing is drawn or
    // uploaded.
    DrawAPIInstances(quiet, l, none, LightProbeData(), buffers, range);
    EXPECT_TRUE(quiet.draws.empty());
    EXPECT_TRUE(quiet.uploads.empty());
}

TEST(InstancedDraws, DefaultInstanceOnlyWithDynamicArrays)
{
    Caps(true, 8, 65536);
    GpuProgramParameters fixed = OneArray("ZolvaInstancingX", 32 * 10, "Props", 10, 32, {{"_Color", 0, 0, 1, 4}, {"zolva_ProbesOcclusionArray", 16, 0, 1, 4}});
    InstanceRecordingDevice device;
    // A fixed array needs no default instance here, and the call answers false without touching
    // the device.
    EXPECT_FALSE(FillDefaultInstance(device, BuildOne(fixed)));
    EXPECT_TRUE(device.uploads.empty());

    Caps(true, 17, 65536);
    GpuProgramParameters dynamic = OneArray("ZolvaInstancingX", 64, "Props", 2, 32, {{"_Color", 0, 0, 1, 4}, {"zolva_ProbesOcclusionArray", 16, 0, 1, 4}});
    InstanceLayout l = BuildOne(dynamic);
    ASSERT_TRUE(l.dynamicArraySize);
    EXPECT_TRUE(FillDefaultInstance(device, l));
    ASSERT_EQ(device.uploads.size(), 1u);
    // The upload covers the maximum number of instances, not one, so the bound buffer is as large
    // as the layout permits.
    EXPECT_EQ(device.uploads[0][0].size(), (size_t)l.maxInstances * 32);
    EXPECT_EQ(device.resizes.size(), 1u);
    EXPECT_EQ(device.resizes[0].instances, l.maxInstances);
    for (int c = 0; c < 4; ++c)
    {
        // The defaults are those of the per-instance fill: zero for an ordinary property, ones for
        // the occlusion.
        EXPECT_EQ(ReadFloat(device.uploads[0][0], c * 4), 0.0f);
        EXPECT_EQ(ReadFloat(device.uploads[0][0], 16 + c * 4), 1.0f);
    }
}

TEST(GpuProgramOrdering, ValueParamsSortFloatVectorMatrix)
{
    // The first field is the name id and the two before the last are rows and columns: ids 1 and 4
    // are single floats, 3 is a vector and 2 a matrix.
    std::vector<GpuValueParam> list = {
        {1, 0, 0, 0, 1, 1, 0}, {2, 0, 0, 0, 4, 4, 1}, {3, 0, 0, 0, 1, 4, 0}, {4, 0, 8, 0, 1, 1, 0},
    };
    int s = 0, v = 0, m = 0;
    GpuProgramParameters::SortValueParams(list, s, v, m);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(m, 1);
    // The groups stand in the order float, vector, matrix, so after two floats the vector is at 2
    // and the matrix at 3. The three counts tell where each group ends.
    EXPECT_EQ(list[2].nameId, 3);
    EXPECT_EQ(list[3].nameId, 2);
    GpuProgramDummyMetal dummy;
    EXPECT_TRUE(dummy.IsSupported());
}

namespace
{
    // A queue of n nodes: node i has mesh id meshOf(i), a translation (i, 2i, 0) scaled by 1 + i/8,
    // LOD fade fadeOf(i) and the sheet sheets[i % sheets.size()] (or none).
    template<typename MeshOf>
    void FillQueue(RenderNodeQueue& queue, uint32_t n, MeshOf meshOf, std::vector<ShaderPropertySheet*> sheets, std::vector<RenderNodeBatchItem>& items)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint32_t index = queue.AddNode();
            RenderNode& node = queue.GetNode(index);
            node.m_WorldMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
            const float s = 1.0f + i / 8.0f;
            node.m_WorldMatrix.m_Data[0] = node.m_WorldMatrix.m_Data[5] = node.m_WorldMatrix.m_Data[10] = s;
            node.m_WorldMatrix.m_Data[12] = (float)i;
            node.m_WorldMatrix.m_Data[13] = 2.0f * i;
            node.m_MeshID = meshOf(i);
            // Odd nodes get a negative fade, so the test that reads the values back also covers
            // the sign.
            node.m_LODFade = i % 2 ? -0.3f : 0.7f;
            if (!sheets.empty())
            {
                ShaderPropertySheet* sheet = sheets[i % sheets.size()];
                node.m_CustomProperties = sheet;
                if (sheet)
                    sheet->Retain(); // the queue releases what its nodes hold
                // Kept in step with the sheet, with 0 for a node that has none. The hash has to be
                // up to date before the queue is filled.
                node.m_CustomPropertiesLayoutHash = sheet ? sheet->GetLayoutHash() : 0;
            }
            items.push_back({index, 0, 0});
        }
    }

    // Stands in for the renderer's mesh setup. The context points to the caller's counter, which
    // shows how often a run asked for new buffers.
    uint32_t CountingSetup(const RenderNode& node, uint32_t, uint32_t, InstancedDrawSetup& out, void* context)
    {
        ++*static_cast<int*>(context);
        out.range = DrawBuffersRange{0, 0, 6, 0, 0, 4, 1, 0};
        out.range.indexCount = 6 + node.m_MeshID; // tells the runs' meshes apart
        return 1;
    }
}

TEST(InstancedDraws, RenderLoopRunsSplitByMeshSubIndexAndBlock)
{
    RenderNodeQueue queue(kMemTempAlloc);
    std::vector<RenderNodeBatchItem> items;
    FillQueue(queue, 600, [](uint32_t) { return 1; }, {}, items);
    std::vector<InstanceRun> runs;
    SplitInstanceRuns(queue, items.data(), 1, 600, 250, runs);
    ASSERT_EQ(runs.size(), 3u);
    // The columns are first item, count, offset in the block, and whether the run needs a setup.
    // Here the limit of 250 alone splits the items, so each run starts a new block at 0 and the
    // mesh is set up once.
    const uint32_t expected[3][4] = {{0, 250, 0, 1}, {250, 250, 0, 0}, {500, 100, 0, 0}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(runs[i].first, expected[i][0]);
        EXPECT_EQ(runs[i].count, expected[i][1]);
        EXPECT_EQ(runs[i].blockOffset, expected[i][2]);
        EXPECT_EQ(runs[i].setup, expected[i][3]);
    }

    RenderNodeQueue two(kMemTempAlloc);
    std::vector<RenderNodeBatchItem> twoItems;
    FillQueue(two, 200, [](uint32_t i) { return i < 100 ? 1 : 2; }, {}, twoItems);
    // One node with another sub-mesh index cuts the second mesh's items into three: 100 to 149,
    // 150 alone, and 151 to 199.
    twoItems[150].subMeshIndex = 1;
    SplitInstanceRuns(two, twoItems.data(), 1, 200, 250, runs);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[1].first, 100u);
    // The 200 items fit in one block of 250, so a run continues where the last one stopped instead
    // of starting a new block.
    EXPECT_EQ(runs[1].blockOffset, 100u);
    EXPECT_EQ(runs[1].setup, 1);
    EXPECT_EQ(runs[2].first, 150u);
    EXPECT_EQ(runs[2].count, 1u);
    EXPECT_EQ(runs[3].blockOffset, 151u);
}

TEST(InstancedDraws, RenderLoopBatchDrawsEachRunFromItsSliceOfTheBlock)
{
    Caps(true, 8, 65536);
    GpuProgramParameters p = OneArray("ZolvaInstancingR", 96 * 250, "Props", 250, 96,
                                      {{"zolva_ObjectToWorldArray", 0, 0, 4, 4}, {"zolva_LODFadeArray", 64, 0, 1, 2}, {"_Color", 80, 0, 1, 4}});
    InstanceLayout l = BuildOne(p);
    ASSERT_EQ(l.maxInstances, 250u);
    // The sheets are declared before the queue and so outlive it, which matters because the queue
    // releases its references when it is destroyed.
    ShaderPropertySheet red(kMemTempAlloc), material(kMemTempAlloc);
    const float redColor[4] = {1, 0, 0, 1}, materialColor[4] = {0.25f, 0.5f, 0.75f, 1};
    red.SetVector(Id("_Color"), redColor, 0);
    // FillQueue copies the layout hash into the nodes, so it has to be computed first.
    red.UpdateHash();
    material.SetVector(Id("_Color"), materialColor, 0);
    l.fallbackSheet = &material;

    // Nodes 0-99 draw mesh 1, 100-199 mesh 2; every third node has its own colour.
    RenderNodeQueue queue(kMemTempAlloc);
    std::vector<RenderNodeBatchItem> items;
    FillQueue(queue, 200, [](uint32_t i) { return i < 100 ? 1 : 2; }, {&red, nullptr, nullptr}, items);

    InstanceRecordingDevice device;
    int setups = 0;
    DrawRenderLoopInstances(device, l, queue, items.data(), (uint32_t)items.size(), 0x7, &CountingSetup, &setups);
    EXPECT_EQ(setups, 2);
    // The two meshes need two draws but share one upload; the base instance tells the second draw
    // to start at element 100.
    ASSERT_EQ(device.uploads.size(), 1u);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].instanceCount, 100u);
    EXPECT_EQ(device.draws[0].baseInstance, 0u);
    EXPECT_EQ(device.draws[0].indexCount, 7u);
    EXPECT_EQ(device.draws[1].baseInstance, 100u);
    EXPECT_EQ(device.draws[1].indexCount, 8u);
    ASSERT_EQ(device.baseInstanceIds.size(), 2u);
    // The render loop passes the base instance plus one half, 0.5 and 100.5, while the
    // command-buffer draw in the earlier test passes a plain 0.
    EXPECT_EQ(device.baseInstanceIds[0], 0.5f);
    EXPECT_EQ(device.baseInstanceIds[1], 100.5f);

    const std::vector<uint8_t>& block = device.uploads[0][0];
    ASSERT_EQ(block.size(), 199u * 96 + 96);
    for (uint32_t k = 0; k < 200; ++k)
    {
        // The same values a draw of node k alone would set: its world matrix, its fade pair and
        // its own colour or the material's.
        const Matrix4x4f& world = queue.GetNode(k).m_WorldMatrix;
        for (int c = 0; c < 16; ++c)
            ASSERT_EQ(ReadFloat(block, k * 96 + c * 4), world.m_Data[c]) << k;
        // The sign is dropped for the first value of the pair, and the second is that value cut
        // down to sixteenths: 0.7 * 16 = 11.2 gives 11/16 = 0.6875.
        const float fade = k % 2 ? 0.3f : 0.7f;
        EXPECT_FLOAT_EQ(ReadFloat(block, k * 96 + 64), fade);
        EXPECT_EQ(ReadFloat(block, k * 96 + 68), std::floor(16 * fade) / 16) << k;
        const float* color = k % 3 == 0 ? redColor : materialColor;
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(ReadFloat(block, k * 96 + 80 + c * 4), color[c]) << k;
    }
    EXPECT_EQ(ReadFloat(block, 1 * 96 + 68), 0.25f); // fade -0.3 gives (0.3, 0.25)
}

TEST(InstancingFill, RenderLoopProbeItemsAndUnhandledShapes)
{
    Caps(true, 8, 65536);
    GpuProgramParameters p = OneArray("ZolvaInstancingP", 64 * 10, "Props", 10, 64,
                                      {{"zolva_SHArArray", 0, 0, 1, 4}, {"zolva_SHAgArray", 16, 0, 1, 4}, {"zolva_SHAbArray", 32, 0, 1, 4},
                                       {"zolva_ProbesOcclusionArray", 48, 3, 1, 4}, {"zolva_LODFadeArray", 56, 3, 1, 2}});
    InstanceLayout l = BuildOne(p);
    ASSERT_EQ(l.contiguousGroups, 1u << 3);
    RenderLoopArgs args;
    // The builtin mask decides which extra items follow each node: one node item, seven for the SH
    // vectors and one for the occlusion make 9, with the occlusion last at index 8.
    args.SetItemLayout(l.builtinMask);
    EXPECT_EQ(args.itemsPerInstance, 9u);
    EXPECT_EQ(args.shIndex, 1u);
    EXPECT_EQ(args.occlusionIndex, 8u);
    RenderNodeQueue queue(kMemTempAlloc);
    std::vector<RenderNodeBatchItem> nodeItems;
    FillQueue(queue, 2, [](uint32_t) { return 1; }, {}, nodeItems);
    // Per instance: the node item, seven SH vectors, the occlusion vector.
    std::vector<RenderNodeBatchItem> items(18);
    for (uint32_t k = 0; k < 2; ++k)
    {
        items[k * 9] = nodeItems[k];
        for (int j = 1; j < 9; ++j)
        {
            // The value encodes its own place: instance times 100, plus the item index, plus a
            // quarter per component. Component 2 of item 3 in instance 1 is 103.5, so a misplaced
            // read is easy to trace.
            const float v[4] = {k * 100.0f + j, k * 100.0f + j + 0.25f, k * 100.0f + j + 0.5f, k * 100.0f + j + 0.75f};
            // The item's storage is reused for four raw floats, so an item that follows a node
            // must be read as a vector and not as a node index.
            memcpy(&items[k * 9 + j], v, 16);
        }
    }
    args.items = items.data();
    args.itemCount = 18;
    args.queue = &queue;
    std::vector<uint8_t> block(l.DataBlockSize(0, 2), 0xCD);
    void* blocks[1] = {block.data()};
    LogCapture log;
    FillInstanceData<RenderLoopArgs>(l.entries, l.contiguousGroups, blocks, 0, 2, nullptr, args);
    // The fade is declared as half here. The render loop does not handle that form for the fade,
    // although the half occlusion vector beside it is converted.
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "Instancing: Unhandled property 'zolva_LODFade'. Values are undefined."));
    for (uint32_t k = 0; k < 2; ++k)
    {
        for (int j = 0; j < 3; ++j)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(ReadFloat(block, k * 64 + j * 16 + c * 4), k * 100.0f + 1 + j + c * 0.25f);
        for (int c = 0; c < 4; ++c)
        {
            uint16_t h;
            memcpy(&h, block.data() + k * 64 + 48 + c * 2, 2);
            EXPECT_EQ(h, FloatToHalf(k * 100.0f + 8 + c * 0.25f));
        }
        // The first byte of the unhandled entry still has the fill pattern, so the warning comes
        // with the bytes left alone.
        EXPECT_EQ(block[k * 64 + 56], 0xCD);
    }
}
