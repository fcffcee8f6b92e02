// The per-draw constant-buffer layout check, compute variant selection and setting compute
// constants into constant buffers or through the device.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ComputeShaderData.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/PerDrawLayoutCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
    // Kinds as AddProperty takes them. The error table below also passes 2, which is refused for a
    // built-in property.
    enum { kKindVector = 3, kKindMatrix = 4 };

    struct ResolveResult
    {
        bool ok;
        // Byte offset of each group's start in the buffer, or -1 for a group of which no property
        // was added.
        int offsets[kBuiltinPerDrawGroupCount];
    };

    // Keeps the success flag together with the offsets, so that a test can assert ok before it
    // reads them.
    ResolveResult Resolve(const PerDrawLayoutCheck& check)
    {
        ResolveResult r;
        r.ok = check.ResolveGroupOffsets(r.offsets);
        return r;
    }
}

TEST(PerDrawLayout, BuiltinNamesMatchIgnoringCase)
{
    EXPECT_TRUE(IsBuiltinPerDrawProperty("zolva_LODFade"));
    EXPECT_TRUE(IsBuiltinPerDrawProperty("ZOLVA_LODFADE"));
    EXPECT_TRUE(IsBuiltinPerDrawProperty("zolva_4lightindices1"));
    EXPECT_TRUE(IsBuiltinPerDrawProperty("zolva_SpecCube1_HDR"));
    EXPECT_FALSE(IsBuiltinPerDrawProperty("zolva_LODFade2"));
    EXPECT_FALSE(IsBuiltinPerDrawProperty("_Color"));
    EXPECT_FALSE(IsBuiltinPerDrawProperty(""));

    // The table: nine groups with their register sizes.
    const int counts[kBuiltinPerDrawGroupCount] = { 4, 2, 7, 4, 1, 3, 1, 1, 3 };
    // A matrix takes four registers and a vector one, which is why these sums exceed the counts:
    // group 0 has 4 properties in 10 registers, two matrices (8) and two single registers.
    const int registers[kBuiltinPerDrawGroupCount] = { 10, 2, 7, 7, 1, 9, 1, 1, 3 };
    for (int g = 0; g < kBuiltinPerDrawGroupCount; ++g)
    {
        const BuiltinPerDrawGroup& group = GetBuiltinPerDrawGroup(g);
        EXPECT_EQ(counts[g], group.count) << g;
        int sum = 0;
        for (int i = 0; i < group.count; ++i)
            sum += group.properties[i].registers;
        EXPECT_EQ(registers[g], sum) << g;
    }
}

TEST(PerDrawLayout, GroupsResolveToTheirBlockOffsets)
{
    PerDrawLayoutCheck check;
    // 1024 bytes are 64 registers of 16 bytes. The offsets passed to AddProperty are in bytes, so
    // offset 64 is register 4.
    check.SetBufferSize(1024);
    check.AddProperty("zolva_ObjectToWorld", 0, kKindMatrix, 0, 4);
    check.AddProperty("zolva_WorldToObject", 64, kKindMatrix, 0, 4);
    EXPECT_EQ(0, check.GetError());
    // The mask has one bit per group with a recorded property; both matrices belong to group 0.
    EXPECT_EQ(1u, check.GetGroupMask());
    ResolveResult r = Resolve(check);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(0, r.offsets[0]);
    for (int g = 1; g < kBuiltinPerDrawGroupCount; ++g)
        EXPECT_EQ(-1, r.offsets[g]);
    // groupOffset is the distance in bytes from the start of the group, not of the buffer.
    // Register 3 is the last row of the first matrix, 3 * 16 = 48, and register 4 starts the
    // second matrix at 64. The index is the property's position within its group.
    EXPECT_EQ(48, check.GetRegister(3).groupOffset);
    EXPECT_EQ(64, check.GetRegister(4).groupOffset);
    EXPECT_EQ(1, check.GetRegister(4).index);

    // The SH group placed at 160: its third entry (zolva_SHAb) belongs two registers further.
    check.AddProperty("zolva_SHAr", 160, kKindVector, 0, 1);
    // The third entry lies 32 bytes into its group, and 192 - 32 = 160 agrees with the start that
    // zolva_SHAr implies.
    check.AddProperty("zolva_SHAb", 192, kKindVector, 0, 1);
    check.AddProperty("_Color", 176, kKindVector, 0, 1);        // not built in: ignored
    EXPECT_EQ(0, check.GetError());
    // Bits 0 and 2: the matrices' group and the SH group.
    EXPECT_EQ(0x5u, check.GetGroupMask());
    r = Resolve(check);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(160, r.offsets[2]);

    // A property two registers off its group's place fails the resolution.
    check.AddProperty("zolva_SHC", 208, kKindVector, 0, 1);
    // AddProperty accepts the property because its register is free. Only ResolveGroupOffsets
    // compares the starts that a group's registers imply, and one that disagrees is enough to fail
    // it.
    EXPECT_EQ(0, check.GetError());
    EXPECT_FALSE(Resolve(check).ok);
}

TEST(PerDrawLayout, AGroupThatWouldStartBeforeTheBufferFails)
{
    PerDrawLayoutCheck check;
    check.SetBufferSize(512);
    check.AddProperty("zolva_WorldToObject", 0, kKindMatrix, 0, 4);
    EXPECT_EQ(0, check.GetError());
    // The property belongs 64 bytes into its group, so at buffer offset 0 the group would have to
    // start at 0 - 64 = -64. Adding it is no error; the resolution is what refuses it.
    EXPECT_EQ(64, check.GetRegister(0).groupOffset);
    ResolveResult r = Resolve(check);
    EXPECT_FALSE(r.ok);
}

TEST(PerDrawLayout, ErrorsOfTheCheck)
{
    struct Case
    {
        const char* name;
        int offset;
        int kind;
        int arraySize;
        int rows;
        int bufferSize;
        int error;
    };
    // Sizes are counted from the property's offset: the matrix at 16 ends at 16 + 64 = 80, past a
    // buffer of 64, while at 0 it ends at exactly 64 and passes. The last row has a kind, array
    // size and row count that a built-in could not have, and passes because AddProperty matches
    // names by case, unlike IsBuiltinPerDrawProperty.
    const Case cases[] = {
        { "zolva_SHAr", 8, kKindVector, 0, 1, 512, kPerDrawLayoutMisaligned },
        { "zolva_SHAr", 0, 2, 0, 1, 512, kPerDrawLayoutWrongKindOrSize },
        { "zolva_ObjectToWorld", 0, kKindMatrix, 0, 3, 512, kPerDrawLayoutWrongKindOrSize },
        { "zolva_SHAr", 0, kKindVector, 2, 1, 512, kPerDrawLayoutIsArray },
        { "zolva_ObjectToWorld", 16, kKindMatrix, 0, 4, 64, kPerDrawLayoutPastEnd },
        { "zolva_ObjectToWorld", 0, kKindMatrix, 0, 4, 64, kPerDrawLayoutOk },   // exactly fills it
        { "zolva_lodfade", 0, 2, 5, 7, 512, kPerDrawLayoutOk },                 // case differs: not a built-in here
    };
    for (const Case& c : cases)
    {
        // A new object for each row, since an error stays set and would hide the result of the
        // next row.
        PerDrawLayoutCheck check;
        check.SetBufferSize(c.bufferSize);
        check.AddProperty(c.name, c.offset, c.kind, c.arraySize, c.rows);
        EXPECT_EQ(c.error, check.GetError()) << c.name << " at " << c.offset;
        if (c.error != kPerDrawLayoutOk)
        {
            // A refused property must not leave its group marked as present.
            EXPECT_EQ(0u, check.GetGroupMask());
        }
    }

    // A register claimed by two properties.
    PerDrawLayoutCheck clash;
    clash.SetBufferSize(1024);
    clash.AddProperty("zolva_LightmapST", 32, kKindVector, 0, 1);
    // Offset 32 is register 2, which zolva_LightmapST already holds.
    clash.AddProperty("zolva_DynamicLightmapST", 32, kKindVector, 0, 1);
    EXPECT_EQ(kPerDrawLayoutRegisterClash, clash.GetError());
    // Once an error is set nothing more is recorded.
    clash.AddProperty("zolva_ProbesOcclusion", 320, kKindVector, 0, 1);
    // Only the bit of group 1 is set, which came from zolva_LightmapST before the clash.
    EXPECT_EQ(0x2u, clash.GetGroupMask());

    // Declaring one property twice at the same place is consistent.
    PerDrawLayoutCheck twice;
    twice.SetBufferSize(1024);
    twice.AddProperty("zolva_LightmapST", 32, kKindVector, 0, 1);
    twice.AddProperty("zolva_LightmapST", 32, kKindVector, 0, 1);
    EXPECT_EQ(0, twice.GetError());

    // The buffer size: the first one sticks, another one is an error.
    PerDrawLayoutCheck sizes;
    sizes.SetBufferSize(256);
    sizes.SetBufferSize(256);
    EXPECT_EQ(0, sizes.GetError());
    sizes.SetBufferSize(512);
    EXPECT_EQ(kPerDrawLayoutSizeMismatch, sizes.GetError());
    EXPECT_EQ(256, sizes.GetBufferSize());
    // Initialize clears the error as well as the size, after which the object can be used for
    // another buffer.
    sizes.Initialize();
    EXPECT_EQ(0, sizes.GetError());
    EXPECT_EQ(0, sizes.GetBufferSize());
}

TEST(PerDrawLayout, APropertyReachingTheLastRegisterIsIgnored)
{
    PerDrawLayoutCheck check;
    // 4096 bytes are 256 registers, far more than the 64 the check keeps track of, so the end of
    // the buffer plays no part in this test.
    check.SetBufferSize(4096);
    // Registers 60..63: reaches register 63.
    check.AddProperty("zolva_MatrixPreviousM", 60 * 16, kKindMatrix, 0, 4);
    EXPECT_EQ(0, check.GetError());
    EXPECT_EQ(0u, check.GetGroupMask());
    // An index of -1 marks a register that no property has taken. The matrix is dropped as a
    // whole, so its first register stays free too.
    EXPECT_EQ(-1, check.GetRegister(60).index);
    // Registers 59..62 are taken.
    check.AddProperty("zolva_MatrixPreviousM", 59 * 16, kKindMatrix, 0, 4);
    EXPECT_EQ(1u << 5, check.GetGroupMask());
    // The matrix is the first entry of group 5, hence index 0. Register 62 holds its fourth row, 3
    // * 16 = 48 bytes into the group.
    EXPECT_EQ(0, check.GetRegister(62).index);
    EXPECT_EQ(48, check.GetRegister(62).groupOffset);
    EXPECT_EQ(-1, check.GetRegister(63).index);
}

namespace
{
    // Stands in for a real device and keeps each compute constant sent to it, in order of arrival,
    // so that a test can check which program got which bytes.
    class RecordingDevice : public GfxDevice
    {
    public:
        explicit RecordingDevice(int renderer) : GfxDevice(renderer) {}

        struct Call
        {
            GpuProgram* program;
            int nameID;
            int byteCount;
            // A copy, because the value pointer belongs to the caller and may be gone by the time
            // the test looks.
            std::vector<uint8_t> bytes;
        };

        void SetComputeProgramConstant(GpuProgram* program, const ComputeShaderParam& param, int byteCount, const void* value) override
        {
            Call call = { program, param.nameID, byteCount, std::vector<uint8_t>((const uint8_t*)value, (const uint8_t*)value + byteCount) };
            calls.push_back(call);
        }

        std::vector<Call> calls;
    };

    // Installs a device of the given renderer and a GL feature level for the test.
    class ComputeTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedDevice = GetGfxDevicePtr();
            m_SavedLevel = GetGraphicsCaps().gles.featureLevel;
        }
        // gtest runs this even when an ASSERT ended the test early. The saved device is put back
        // before the fixture's destructor frees m_Device, so the global pointer never outlives its
        // target.
        void TearDown() override
        {
            SetGfxDevice(m_SavedDevice);
            GetGraphicsCaps().gles.featureLevel = m_SavedLevel;
        }
        // The level goes into the global caps, not into the device, so both have to be set before
        // a variant is selected. Each call makes a new device with no recorded calls.
        void UseDevice(int renderer, int level)
        {
            m_Device.reset(new RecordingDevice(renderer));
            SetGfxDevice(m_Device.get());
            GetGraphicsCaps().gles.featureLevel = level;
        }
        // Leaves kernels and constant buffers empty, as the selection tests depend only on
        // renderer and level.
        static void AddVariant(ComputeShaderData& shader, int renderer, int level)
        {
            ComputeProgramVariant& v = shader.variants.push_back();
            v.renderer = renderer;
            v.featureLevel = level;
        }

        // Owns the device; SetGfxDevice is given only the raw pointer.
        std::unique_ptr<RecordingDevice> m_Device;
        GfxDevice* m_SavedDevice = nullptr;
        int m_SavedLevel = 0;
    };

    // The offset counts from the start of the parameter's own constant buffer, and an arraySize of
    // 0 means that it is not an array.
    ComputeShaderParam Param(int nameID, int type, int offset, int arraySize, int cols, int rows)
    {
        ComputeShaderParam p = { nameID, type, offset, arraySize, cols, rows };
        return p;
    }
}

TEST_F(ComputeTest, RunningDeviceSelectionFallsBackToTheClosestLowerLevelOfItsFamily)
{
    UseDevice(kGfxRendererOpenGLES3x, 3);
    ComputeShaderData shader;
    AddVariant(shader, kGfxRendererOpenGLES3x, 1);
    AddVariant(shader, kGfxRendererOpenGLES3x, 2);
    AddVariant(shader, kGfxRendererOpenGLCore, 2);
    // The 0 passed as level has no effect here: with kComputeRendererRunningDevice the level 3 set
    // by UseDevice counts. Of the ES entries 1 and 2 the higher is taken, and the desktop entry is
    // passed over although its level is 2 as well.
    ComputeProgramVariant& selected = ComputeVariantSelect(shader, kComputeRendererRunningDevice, 0);
    EXPECT_EQ(kGfxRendererOpenGLES3x, selected.renderer);
    EXPECT_EQ(2, selected.featureLevel);
    // Comparing addresses shows that the result is the stored entry itself and not a copy.
    EXPECT_EQ(&shader.variants[1], &selected);
    EXPECT_EQ(3u, shader.variants.size());

    // An exact level wins.
    AddVariant(shader, kGfxRendererOpenGLES3x, 3);
    EXPECT_EQ(&shader.variants[3], &ComputeVariantSelect(shader, kComputeRendererRunningDevice, 0));

    // Only a level outside the ES range (5): a new empty entry for level 3.
    ComputeShaderData onlyDesktop;
    AddVariant(onlyDesktop, kGfxRendererOpenGLES3x, 5);
    ComputeProgramVariant& created = ComputeVariantSelect(onlyDesktop, kComputeRendererRunningDevice, 0);
    EXPECT_EQ(2u, onlyDesktop.variants.size());
    EXPECT_EQ(kGfxRendererOpenGLES3x, created.renderer);
    EXPECT_EQ(3, created.featureLevel);
    EXPECT_TRUE(created.kernels.empty());
    EXPECT_TRUE(created.constantBuffers.empty());
}

TEST_F(ComputeTest, ExplicitSelectionNeedsTheExactLevel)
{
    UseDevice(kGfxRendererOpenGLES3x, 3);
    ComputeShaderData shader;
    AddVariant(shader, kGfxRendererOpenGLES3x, 1);
    AddVariant(shader, kGfxRendererOpenGLES3x, 2);
    // Level 2 would do for the running device, but an explicit request does not fall back. Instead
    // the selection adds an empty entry for level 3, so this call changes the shader.
    ComputeProgramVariant& v = ComputeVariantSelect(shader, kGfxRendererOpenGLES3x, 3);
    EXPECT_EQ(3u, shader.variants.size());
    EXPECT_EQ(3, v.featureLevel);
    // Asking again finds the entry just made.
    EXPECT_EQ(&shader.variants[2], &ComputeVariantSelect(shader, kGfxRendererOpenGLES3x, 3));
    EXPECT_EQ(&shader.variants[0], &ComputeVariantSelect(shader, kGfxRendererOpenGLES3x, 1));
}

TEST_F(ComputeTest, DesktopLevelsAndOtherRenderers)
{
    // A desktop level accepts lower desktop levels only.
    UseDevice(kGfxRendererOpenGLCore, 9);
    ComputeShaderData shader;
    AddVariant(shader, kGfxRendererOpenGLCore, 4);
    AddVariant(shader, kGfxRendererOpenGLCore, 6);
    AddVariant(shader, kGfxRendererOpenGLCore, 10);
    AddVariant(shader, kGfxRendererOpenGLCore, 5);
    // Level 10 is above the device's 9, which leaves 4, 6 and 5. The highest wins wherever it
    // stands, so the 5 added after the 6 does not replace it.
    EXPECT_EQ(6, ComputeVariantSelect(shader, kComputeRendererRunningDevice, 0).featureLevel);

    // Other renderers: the first entry of the renderer, whatever its level.
    UseDevice(kGfxRendererMetal, 0);
    ComputeShaderData metal;
    AddVariant(metal, kGfxRendererOpenGLES3x, 2);
    AddVariant(metal, kGfxRendererMetal, 7);
    AddVariant(metal, kGfxRendererMetal, 0);
    // Entry 2 has the device's exact level 0, yet entry 1 is returned because it comes first.
    EXPECT_EQ(&metal.variants[1], &ComputeVariantSelect(metal, kComputeRendererRunningDevice, 0));
    EXPECT_EQ(&metal.variants[1], &ComputeVariantSelect(metal, kGfxRendererMetal, 3));
    ComputeProgramVariant& fresh = ComputeVariantSelect(metal, kGfxRendererNull, 1);
    EXPECT_EQ(kGfxRendererNull, fresh.renderer);
    EXPECT_EQ(4u, metal.variants.size());
}

TEST_F(ComputeTest, ConstantsGoIntoTheFirstBufferHoldingTheName)
{
    UseDevice(kGfxRendererMetal, 0);
    ComputeShaderData shader;
    ComputeProgramVariant& v = shader.variants.push_back();
    v.renderer = kGfxRendererMetal;
    ComputeShaderCB& first = v.constantBuffers.push_back();
    first.byteSize = 64;
    first.params.push_back(Param(10, kComputeParamFloat, 0, 0, 1, 4));     // a float4: 16 bytes
    first.params.push_back(Param(11, kComputeParamInt, 16, 0, 1, 1));      // an int: 4 bytes
    first.params.push_back(Param(12, kComputeParamFloat, 32, 0, 4, 2));    // 2 rows of 4 columns: 32 bytes
    ComputeShaderCB& second = v.constantBuffers.push_back();
    second.byteSize = 64;
    // The same name again with another type; it is here to show that a set stops at the first
    // buffer.
    second.params.push_back(Param(11, kComputeParamFloat, 0, 0, 1, 1));
    second.params.push_back(Param(13, kComputeParamUInt, 0, 3, 1, 1));     // an array of 3: 48 bytes
    shader.nameSet.push_back(10);
    shader.nameSet.push_back(11);

    const float value[4] = { 1, 2, 3, 4 };
    SetComputeConstant(shader, 10, 16, value, false);
    // No state was prepared beforehand, so the first set lays it out itself: one block of memory
    // for all buffers, the first at 0 and the second after its 64 bytes.
    ASSERT_EQ(2u, shader.cbOffsets.size());
    EXPECT_EQ(0, shader.cbOffsets[0]);
    EXPECT_EQ(64, shader.cbOffsets[1]);
    EXPECT_EQ(0, std::memcmp(shader.cbMemory.data(), value, 16));
    EXPECT_EQ(1, shader.cbDirty[0]);
    EXPECT_EQ(0, shader.cbDirty[1]);
    // Set without conversion: out of the name set.
    ASSERT_EQ(1u, shader.nameSet.size());
    EXPECT_EQ(11, shader.nameSet[0]);

    // With conversion a float becomes an int for an int parameter, only in the first buffer
    // holding the name; the name stays in the set.
    const float seven = 7.9f;
    SetComputeConstant(shader, 11, 4, &seven, true);
    int32_t stored;
    std::memcpy(&stored, shader.cbMemory.data() + 16, 4);
    EXPECT_EQ(7, stored);
    // Offset 64 is where the second buffer keeps its own parameter 11, which must still be zero.
    EXPECT_EQ(0.0f, *(const float*)(shader.cbMemory.data() + 64));
    EXPECT_EQ(1u, shader.nameSet.size());

    // The copy is the smaller of the parameter's size and the bytes given.
    const float big[16] = { 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 };
    SetComputeConstant(shader, 12, 64, big, false);
    // Parameter 12 covers bytes 32 to 63, so its last float lies at 32 + 28 = 60. Of the 64 bytes
    // given only 32 are copied, and the float at 64, in the next buffer, stays zero.
    EXPECT_EQ(9.0f, *(const float*)(shader.cbMemory.data() + 32 + 28));
    EXPECT_EQ(0.0f, *(const float*)(shader.cbMemory.data() + 64 + 0));

    // Unsigned arrays: 16 bytes per element; negative floats convert to 0.
    const float mixed[3] = { -1.0f, 5.5f, 3e9f };
    // Parameters 11 and 13 of the second buffer share offset 0, so this set has to come after the
    // checks that offset 64 is still zero.
    SetComputeConstant(shader, 13, 12, mixed, true);
    uint32_t words[3];
    std::memcpy(words, shader.cbMemory.data() + 64, 12);
    EXPECT_EQ(0u, words[0]);
    EXPECT_EQ(5u, words[1]);
    EXPECT_EQ(3000000000u, words[2]);
    EXPECT_EQ(1, shader.cbDirty[1]);
    // A name found in a constant buffer is written to memory only and is not sent to the device as
    // well.
    EXPECT_TRUE(m_Device->calls.empty());
}

TEST_F(ComputeTest, AnUnchangedValueDoesNotDirtyACleanBuffer)
{
    UseDevice(kGfxRendererMetal, 0);
    ComputeShaderData shader;
    ComputeProgramVariant& v = shader.variants.push_back();
    v.renderer = kGfxRendererMetal;
    ComputeShaderCB& cb = v.constantBuffers.push_back();
    cb.byteSize = 16;
    cb.params.push_back(Param(20, kComputeParamFloat, 0, 0, 1, 4));
    // Lays out the state for variant 0 with zeroed memory and clear dirty bits, so that the first
    // set below has a known value to compare with.
    PrepareComputeConstantBufferState(shader, 0);

    const float zeros[4] = { 0, 0, 0, 0 };
    // Equal to the zeroed memory, so there is nothing new to upload.
    SetComputeConstant(shader, 20, 16, zeros, false);
    EXPECT_EQ(0, shader.cbDirty[0]);
    const float ones[4] = { 1, 1, 1, 1 };
    SetComputeConstant(shader, 20, 16, ones, false);
    EXPECT_EQ(1, shader.cbDirty[0]);
    // Uploading clears the bit; setting the same bytes again leaves it clear.
    shader.cbDirty[0] = 0;
    SetComputeConstant(shader, 20, 16, ones, false);
    EXPECT_EQ(0, shader.cbDirty[0]);

    // A parameter claiming to lie past its buffer's end writes nothing outside it.
    cb.params.push_back(Param(21, kComputeParamFloat, 12, 0, 1, 4));
    const float twos[4] = { 2, 2, 2, 2 };
    SetComputeConstant(shader, 21, 16, twos, false);
    EXPECT_EQ(16u, shader.cbMemory.size());
    // The parameter wants 16 bytes at offset 12 of a 16-byte buffer, so only 4 are written, bytes
    // 12 to 15. The float at 8 keeps its earlier 1.0.
    EXPECT_EQ(2.0f, *(const float*)(shader.cbMemory.data() + 12));
    EXPECT_EQ(1.0f, *(const float*)(shader.cbMemory.data() + 8));
}

TEST_F(ComputeTest, NamesOutsideTheBuffersGoToEveryKernelTakingThemThroughTheDevice)
{
    UseDevice(kGfxRendererMetal, 0);
    ComputeShaderData shader;
    ComputeProgramVariant& v = shader.variants.push_back();
    v.renderer = kGfxRendererMetal;
    // Made-up addresses that serve only as identities: RecordingDevice stores and compares them
    // but never follows them.
    GpuProgram* const programA = reinterpret_cast<GpuProgram*>(0x1000);
    GpuProgram* const programB = reinterpret_cast<GpuProgram*>(0x2000);
    GpuProgram* const programC = reinterpret_cast<GpuProgram*>(0x3000);
    ComputeShaderKernel& a = v.kernels.push_back();
    a.program = programA;
    a.params.push_back(Param(30, kComputeParamFloat, 0, 0, 1, 1));
    ComputeShaderKernel& b = v.kernels.push_back();
    b.program = programB;
    b.params.push_back(Param(31, kComputeParamFloat, 0, 0, 1, 1));
    ComputeShaderKernel& c = v.kernels.push_back();
    c.program = programC;
    c.params.push_back(Param(31, kComputeParamFloat, 0, 0, 1, 1));
    // Listed second and at another offset than in the first kernel, so the name has to be looked
    // up in each kernel's own list.
    c.params.push_back(Param(30, kComputeParamFloat, 4, 0, 1, 1));

    const float value = 2.5f;
    SetComputeConstant(shader, 30, 4, &value, false);
    // An ASSERT, because the lines below index the calls. Kernels are served in their stored
    // order, and the second is skipped since it takes only name 31.
    ASSERT_EQ(2u, m_Device->calls.size());
    EXPECT_EQ(programA, m_Device->calls[0].program);
    EXPECT_EQ(programC, m_Device->calls[1].program);
    EXPECT_EQ(30, m_Device->calls[1].nameID);
    EXPECT_EQ(4, m_Device->calls[1].byteCount);
    float sent;
    std::memcpy(&sent, m_Device->calls[1].bytes.data(), 4);
    EXPECT_EQ(2.5f, sent);

    // A name nobody takes goes nowhere.
    SetComputeConstant(shader, 99, 4, &value, false);
    EXPECT_EQ(2u, m_Device->calls.size());
}
