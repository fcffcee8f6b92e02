// Binding, validating and dispatching compute kernels, and the compute-buffer operations.

#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Logging/LogOnce.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // Keeps the resources and constant-buffer uploads a dispatch hands over.
    class ComputeRecordingDevice : public RecordingGfxDevice
    {
    public:
        // Filled by copying out of the spans, so a test can still read them after the dispatch has
        // returned. Each call replaces the contents, so they show the latest dispatch only.
        std::vector<GfxComputeTextureBinding> textures, randomWrites;
        std::vector<GfxComputeBufferBinding> buffers;
        std::vector<GfxConstantBufferUpdate> cbUpdates;
        std::vector<uint8_t> cbData;
        uint32_t dirtyMask = 0;

        void UpdateComputeResources(std::span<const GfxComputeTextureBinding> t, std::span<const GfxComputeBufferBinding> b,
                                    std::span<const GfxComputeSamplerBinding> s, std::span<const GfxComputeTextureBinding> r) override
        {
            // The base class still gets the call because it writes the log line that Count looks
            // for.
            RecordingGfxDevice::UpdateComputeResources(t, b, s, r);
            textures.assign(t.begin(), t.end());
            buffers.assign(b.begin(), b.end());
            randomWrites.assign(r.begin(), r.end());
        }
        void UpdateComputeConstantBuffers(std::span<const GfxConstantBufferUpdate> updates, uint32_t mask, GfxBytes data) override
        {
            RecordingGfxDevice::UpdateComputeConstantBuffers(updates, mask, data);
            cbUpdates.assign(updates.begin(), updates.end());
            dirtyMask = mask;
            // One block of bytes for the whole call; the tests read it by byte offset from its
            // start.
            cbData.assign((const uint8_t*)data.data, (const uint8_t*)data.data + data.size);
        }
        // Counts the log lines that begin with the prefix. The opening parenthesis matters:
        // "DispatchComputeProgram(" does not count a "DispatchComputeProgramIndirect(" line.
        int Count(const std::string& prefix) const
        {
            int n = 0;
            for (const std::string& line : log)
                n += line.compare(0, prefix.size(), prefix) == 0;
            return n;
        }
    };

    // Only an identity to recognise in the log, where 0x5000 appears in decimal as program20480.
    // It points at no object and must not be dereferenced.
    GfxComputeProgram* const kProgram = reinterpret_cast<GfxComputeProgram*>(0x5000);

    int Name(const char* text)
    {
        return PropertyNameToID(text);
    }

    // A dimension of -1 accepts any texture, and a counterBindPoint of -1 means the resource has
    // no counter.
    ComputeShaderResource Resource(const char* name, int bindPoint, int dimension = -1, int counterBindPoint = -1, bool isBuffer = false)
    {
        return ComputeShaderResource{Name(name), bindPoint, dimension, counterBindPoint, isBuffer};
    }

    // The offset is in bytes from the start of the constant buffer; an arraySize of 0 declares a
    // single value, not an array.
    ComputeShaderParam Param(const char* name, int offset, int arraySize, int colCount, int rowCount)
    {
        return ComputeShaderParam{Name(name), kComputeParamFloat, offset, arraySize, colCount, rowCount};
    }

    class ComputeDispatch : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The device and the capability flag are global, so both are saved here and put back
            // in TearDown. Otherwise later tests would run against a device destroyed with this
            // fixture.
            m_SavedDevice = IsGfxDevice() ? &GetGfxDevice() : nullptr;
            SetGfxDevice(&m_Device);
            m_SavedCompute = GetGraphicsCaps().hasComputeShader;
            GetGraphicsCaps().hasComputeShader = true;
            // Errors reported once are remembered across tests; without this, a message an earlier
            // test had already caused could be withheld here.
            ClearLogOnceMemory();
        }
        void TearDown() override
        {
            GetGraphicsCaps().hasComputeShader = m_SavedCompute;
            SetGfxDevice(m_SavedDevice);
        }

        // One variant for the recording device: kernel 0 reads "_Tex" (2D) and "_Buf", writes
        // "_Out" (2D) and may bind "_counterBuf"; kernel 1 has no program.
        ComputeShaderKernel& MakeShader(ComputeShader& shader)
        {
            ComputeProgramVariant& v = shader.GetData().variants.push_back();
            v.renderer = m_Device.GetRenderer();
            ComputeShaderKernel& k = v.kernels.push_back();
            k.deviceProgram = kProgram;
            k.textures.push_back(Resource("_Tex", 0, 2));
            k.buffers.push_back(Resource("_Buf", 1, -1, 5));
            k.randomWrites.push_back(Resource("_Out", 2, 2));
            k.randomWrites.push_back(Resource("_counterBuf", 3, -1, -1, true));
            v.kernels.push_back();
            // Runs after all resources are in place. A test that adds resources or constant
            // buffers afterwards calls it again.
            shader.SetupBindings();
            // Looked up afresh because adding the second kernel may have moved the array's
            // storage, which would leave k dangling.
            return shader.GetData().variants[0].kernels[0];
        }

        ComputeRecordingDevice m_Device;
        GfxDevice* m_SavedDevice = nullptr;
        bool m_SavedCompute = false;
    };
}

// Binds one resource at a time, so each step uncovers the next complaint. The expected order shows
// that validation goes through textures, then buffers, then random writes, and stops at the first
// problem.
TEST_F(ComputeDispatch, EveryUnboundOrMismatchedParameterIsReportedOnceAndStopsTheDispatch)
{
    ComputeShader shader(42, "Blur");
    MakeShader(shader);
    const char* notSet = "Compute shader (Blur): Property (%s) at kernel index (0) is not set";
    char text[256];

    LogCapture log;
    EXPECT_FALSE(shader.DispatchComputeShader(0, 1, 1, 1, nullptr));
    // The second dispatch is refused like the first, but a single error is expected for the pair.
    EXPECT_FALSE(shader.DispatchComputeShader(0, 1, 1, 1, nullptr));
    std::snprintf(text, sizeof(text), notSet, "_Tex");
    log.Expect(kLogTypeError, text).InstanceID(42);
    log.Verify();

    // The setter accepts dimension 3 although the kernel declares 2; the mismatch only comes up
    // when the bindings are validated.
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Tex"), 7, 3, false, false));
    EXPECT_FALSE(shader.ValidateKernelBindings(0));
    // Mismatch errors carry instance id 0, whereas the "is not set" errors carry the shader's own
    // id, 42.
    log.Expect(kLogTypeError, "Compute shader (Blur): Property (_Tex) at kernel index (0) has mismatching texture dimension (expected 2, got 3)").InstanceID(0);
    log.Verify();

    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Tex"), 7, 2, false, false));
    EXPECT_FALSE(shader.ValidateKernelBindings(0));
    std::snprintf(text, sizeof(text), notSet, "_Buf");
    log.Expect(kLogTypeError, text).InstanceID(42);
    log.Verify();

    EXPECT_TRUE(shader.SetBufferParam(0, Name("_Buf"), 11, false));
    EXPECT_FALSE(shader.ValidateKernelBindings(0));
    std::snprintf(text, sizeof(text), notSet, "_Out");
    log.Expect(kLogTypeError, text).InstanceID(42);
    log.Verify();

    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Out"), 8, 3, false, false));
    EXPECT_FALSE(shader.ValidateKernelBindings(0));
    log.Expect(kLogTypeError, "Compute shader (Blur): Property (_Out) at kernel index (0) has mismatching output texture dimension (expected 2, got 3)").InstanceID(0);
    log.Verify();
    // None of the refused attempts may have reached the device.
    EXPECT_EQ(0, m_Device.Count("DispatchComputeProgram("));

    // "_counterBuf" may stay unbound: the kernel now dispatches.
    log.Clear();
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Out"), 8, 2, false, false));
    EXPECT_TRUE(shader.DispatchComputeShader(0, 4, 2, 1, nullptr));
    EXPECT_EQ(1, m_Device.Count("DispatchComputeProgram(program20480, 4, 2, 1)"));
    ASSERT_EQ(1u, m_Device.textures.size());
    EXPECT_EQ(7u, m_Device.textures[0].texture);
    EXPECT_EQ(0, m_Device.textures[0].bindPoint);
    ASSERT_EQ(1u, m_Device.buffers.size());
    EXPECT_EQ(11u, m_Device.buffers[0].buffer);
    // The counter bind point 5 comes from the declaration of "_Buf" in MakeShader, not from the
    // SetBufferParam call.
    EXPECT_EQ(5, m_Device.buffers[0].counterBindPoint);
    // Both declared random writes are handed over, including "_counterBuf", which was never bound.
    ASSERT_EQ(2u, m_Device.randomWrites.size());
    EXPECT_EQ(8u, m_Device.randomWrites[0].texture);
    // The declared bind point 2 with the top bit set.
    EXPECT_EQ(int32_t(0x80000002u), m_Device.randomWrites[0].bindPoint);
    log.Forbid(kLogTypeError);
}

TEST_F(ComputeDispatch, ATextureParameterExpectingAnyDimensionTakesEveryDimension)
{
    ComputeShader shader(1, "Any");
    ComputeShaderKernel& k = MakeShader(shader);
    // Changes the kernel in place after MakeShader, so the dimension is the only thing that
    // differs from the usual declaration.
    k.textures[0].dimension = -1;
    // "_Out" would otherwise have to be bound before validation could succeed.
    k.randomWrites.clear();
    shader.SetBufferParam(0, Name("_Buf"), 3, false);
    for (int dimension : {2, 3, 4, 5})
    {
        shader.SetTextureParam(0, Name("_Tex"), 9, dimension, false, false);
        EXPECT_TRUE(shader.ValidateKernelBindings(0)) << dimension;
    }
}

// Each refusal is provoked separately and must give its own message. The bindings are completed
// only before the group size case, so that this dispatch gets as far as applying its parameters.
TEST_F(ComputeDispatch, RefusalsOfKernelPlatformGroupsAndUnorderedAccess)
{
    ComputeShader shader(42, "Blur");
    MakeShader(shader);
    LogCapture log;

    // MakeShader creates kernels 0 and 1, so 5 is out of range. Both setters give the same
    // message, and one expectation covers them.
    EXPECT_FALSE(shader.SetTextureParam(5, Name("_Tex"), 7, 2, false, false));
    EXPECT_FALSE(shader.SetBufferParam(5, Name("_Buf"), 7, false));
    log.Expect(kLogTypeError, "Kernel index (5) out of range").InstanceID(42);
    log.Verify();

    // Apart from the texture id, only the last argument differs from the call for "_Out" that the
    // first test expects to succeed.
    EXPECT_FALSE(shader.SetTextureParam(0, Name("_Out"), 13, 2, false, true));
    log.Expect(kLogTypeError, "Attempting to bind Texture ID 13 as UAV, the texture wasn't created with the UAV usage flag set!");
    log.Verify();

    EXPECT_FALSE(shader.DispatchComputeShader(2, 1, 1, 1, nullptr));
    log.Expect(kLogTypeError, "Kernel index (2) out of range").InstanceID(42);
    // Kernel 1 exists but has no program, so it gets a different message from index 2, which is
    // the first one out of range.
    EXPECT_FALSE(shader.DispatchComputeShader(1, 1, 1, 1, nullptr));
    log.Expect(kLogTypeError, "Kernel at index (1) is invalid").InstanceID(42);
    log.Verify();

    GetGraphicsCaps().hasComputeShader = false;
    // Nothing is bound to kernel 0 yet, and still the platform error is the one expected: the
    // capability is checked before the bindings.
    EXPECT_FALSE(shader.DispatchComputeShader(0, 1, 1, 1, nullptr));
    log.Expect(kLogTypeError, "Platform does not support compute shaders").InstanceID(42);
    log.Verify();
    GetGraphicsCaps().hasComputeShader = true;

    // Groups (8, 0, 1): the parameters are applied first, then the dispatch is refused.
    shader.SetTextureParam(0, Name("_Tex"), 7, 2, false, false);
    shader.SetBufferParam(0, Name("_Buf"), 11, false);
    shader.SetTextureParam(0, Name("_Out"), 8, 2, false, false);
    // Cleared so that the two counts below cover this dispatch alone.
    m_Device.log.clear();
    EXPECT_FALSE(shader.DispatchComputeShader(0, 8, 0, 1, nullptr));
    log.Expect(kLogTypeError, "Thread group size must be above zero").InstanceID(42);
    log.Verify();
    EXPECT_EQ(1, m_Device.Count("UpdateComputeResources("));
    EXPECT_EQ(0, m_Device.Count("DispatchComputeProgram("));

    // The indirect form has no group check.
    EXPECT_TRUE(shader.DispatchComputeShaderIndirect(0, 77, 12, nullptr));
    // The bindings made above still hold, and the values 77 and 12 reach the device unchanged.
    EXPECT_EQ(1, m_Device.Count("DispatchComputeProgramIndirect(program20480, 77, 12)"));
}

// Dispatches three times with different sheets, to show which bindings are refreshed from the
// sheet, which stay explicit and which are kept when the sheet has nothing to offer.
TEST_F(ComputeDispatch, SheetBoundResourcesFollowTheSheetUntilSetExplicitly)
{
    ComputeShader shader(3, "Sheet");
    ComputeShaderKernel& k = MakeShader(shader);
    k.randomWrites.clear();
    k.textures.push_back(Resource("_Other", 4, -1));
    // "_Other" was added after MakeShader had set up the bindings, so they are set up again to
    // include it.
    shader.SetupBindings();

    ShaderRenderState state(kMemTempAlloc);
    state.sheet.SetTextureWithDimension(Name("_Tex"), 21, 2, 0);
    state.sheet.SetTextureWithDimension(Name("_Other"), 31, 3, 0);
    state.sheet.SetBuffer(Name("_Buf"), 41, 0);
    ASSERT_TRUE(shader.DispatchComputeShader(0, 1, 1, 1, &state));
    ASSERT_EQ(2u, m_Device.textures.size());
    EXPECT_EQ(21u, m_Device.textures[0].texture);
    EXPECT_EQ(31u, m_Device.textures[1].texture);
    EXPECT_EQ(41u, m_Device.buffers[0].buffer);

    // An explicit texture stays; the other names keep following the sheet.
    shader.SetTextureParam(0, Name("_Tex"), 99, 2, false, false);
    // Every id is one higher than in the first sheet (21 becomes 22, 31 becomes 32, 41 becomes
    // 42), so a stale binding shows up as the old number.
    ShaderRenderState next(kMemTempAlloc);
    next.sheet.SetTextureWithDimension(Name("_Tex"), 22, 2, 0);
    next.sheet.SetTextureWithDimension(Name("_Other"), 32, 3, 0);
    next.sheet.SetBuffer(Name("_Buf"), 42, 0);
    ASSERT_TRUE(shader.DispatchComputeShader(0, 1, 1, 1, &next));
    EXPECT_EQ(99u, m_Device.textures[0].texture);
    EXPECT_EQ(32u, m_Device.textures[1].texture);
    EXPECT_EQ(42u, m_Device.buffers[0].buffer);

    // A sheet without the names leaves the last bindings.
    ShaderRenderState empty(kMemTempAlloc);
    // The dispatch still passes validation, because the values left from the previous one count as
    // set.
    ASSERT_TRUE(shader.DispatchComputeShader(0, 1, 1, 1, &empty));
    EXPECT_EQ(32u, m_Device.textures[1].texture);
    EXPECT_EQ(42u, m_Device.buffers[0].buffer);
}

// Follows sheet values into the constant buffer bytes sent to the device, checking single floats
// at known offsets. A value set explicitly must then win over a later change in the sheet.
TEST_F(ComputeDispatch, SheetUniformsAreSentInTheirSlotLayoutAndExplicitValuesStay)
{
    ComputeShader shader(4, "Uniforms");
    ComputeShaderKernel& k = MakeShader(shader);
    // With no resources declared, the kernel validates on its uniforms alone.
    k.textures.clear();
    k.buffers.clear();
    k.randomWrites.clear();
    ComputeProgramVariant& v = shader.GetData().variants[0];
    ComputeShaderCB& cb = v.constantBuffers.push_back();
    cb.byteSize = 256;
    cb.params.push_back(Param("_Scale", 0, 0, 1, 1));          // float
    cb.params.push_back(Param("_Tint", 16, 0, 1, 4));          // vector
    cb.params.push_back(Param("_Weights", 32, 3, 1, 1));       // float[3]: three 16-byte slots
    cb.params.push_back(Param("_AsMatrix", 80, 0, 1, 4));      // a vector the sheet has as a matrix
    cb.params.push_back(Param("_Unset", 240, 0, 1, 4));
    // This may move the storage of the constant buffers, so cb must not be used from here on.
    ComputeShaderCB& unused = v.constantBuffers.push_back();
    unused.byteSize = 16;
    unused.params.push_back(Param("_Far", 0, 0, 1, 1));
    // One entry for each constant buffer, in the same order: the first is bound at 0, and -1 marks
    // the second as not used by this kernel.
    v.kernels[0].cbBindPoints.push_back(0);
    v.kernels[0].cbBindPoints.push_back(-1);
    shader.SetupBindings();

    ShaderRenderState state(kMemTempAlloc);
    state.sheet.SetFloat(Name("_Scale"), 0, 2.5f);
    const float tint[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    state.sheet.SetVector(Name("_Tint"), tint, 0);
    const float weights[4] = {1, 2, 3, 4};   // four given, three declared
    state.sheet.SetArray(Name("_Weights"), ShaderPropertySheet::kFloat, weights, 4);
    Matrix4x4f matrix(Matrix4x4f::kIdentity);
    // Index 12 lies outside the first four floats, so the 7 is not part of the 16 bytes
    // "_AsMatrix" takes.
    matrix.m_Data[12] = 7.0f;
    state.sheet.SetMatrix(Name("_AsMatrix"), matrix, 0);
    state.sheet.SetFloat(Name("_Far"), 0, 5.0f);

    ASSERT_TRUE(shader.DispatchComputeShader(0, 1, 1, 1, &state));
    ASSERT_EQ(1u, m_Device.cbUpdates.size());
    EXPECT_EQ(0u, m_Device.cbUpdates[0].bindPoint);
    EXPECT_EQ(256u, m_Device.cbUpdates[0].size);
    // Only bit 0 is set: the second buffer is not sent, although the sheet has a value for "_Far".
    EXPECT_EQ(1u, m_Device.dirtyMask);
    // Reads m_Device.cbData at the time of the call, so after the second dispatch the same helper
    // sees the new bytes.
    auto at = [this](int offset) { float f; std::memcpy(&f, m_Device.cbData.data() + offset, 4); return f; };
    EXPECT_EQ(2.5f, at(0));
    // "_Tint" starts at 16, so its third component lies at 16 + 2 * 4 = 24.
    EXPECT_EQ(0.3f, at(24));
    // Element i of "_Weights" lies at 32 + 16 * i, that is at 32, 48 and 64, with zeros between
    // them as at 36. The surplus fourth weight would land at 80, where "_AsMatrix" begins, and the
    // 1 expected there shows that it was dropped.
    EXPECT_EQ(1.0f, at(32));
    EXPECT_EQ(0.0f, at(36));
    EXPECT_EQ(2.0f, at(48));
    EXPECT_EQ(3.0f, at(64));
    // Found among the matrices: its first column, clipped to the 16 bytes the vector holds.
    EXPECT_EQ(1.0f, at(80));
    EXPECT_EQ(0.0f, at(84));
    EXPECT_EQ(0.0f, at(96));
    // The sheet has no "_Unset", so its bytes stay zero.
    EXPECT_EQ(0.0f, at(240));
    // Only the buffers the kernel uses are marked clean by the dispatch.
    EXPECT_EQ(0, shader.GetData().cbDirty[0]);
    EXPECT_EQ(1, shader.GetData().cbDirty[1]);

    // An explicit value leaves the sheet-bound set and survives the next dispatch.
    const float explicitScale = 9.0f;
    // The 4 is the size of the value in bytes.
    SetComputeConstant(shader.GetData(), Name("_Scale"), 4, &explicitScale, false);
    state.sheet.SetFloat(Name("_Scale"), 0, 3.5f);
    ASSERT_TRUE(shader.DispatchComputeShader(0, 1, 1, 1, &state));
    EXPECT_EQ(9.0f, at(0));
    // "_Tint" was not set explicitly and still carries the sheet's value.
    EXPECT_EQ(0.3f, at(24));
}

// Covers the static ComputeBuffer operations: how uploads are clipped, which kinds of buffer have
// a counter, and which destination offsets a count copy accepts.
TEST_F(ComputeDispatch, BufferUploadsCountersAndCountCopies)
{
    GfxBuffer deviceBuffer{};
    deviceBuffer.desc.size = 64;
    GfxBuffer destinationBuffer{};
    destinationBuffer.desc.size = 16;

    struct Case
    {
        size_t size, offset;
        const char* expected;   // null: nothing uploaded
    };
    // Longer than the largest size in the table, 100, so no case can read past its end.
    const uint8_t data[128] = {};
    const Case cases[] = {
        {100, 16, "SetComputeBufferData(9, 48 bytes"},
        {100, 8, nullptr},      // not a multiple of the stride
        {20, 0, "SetComputeBufferData(9, 16 bytes"},
        {10, 0, nullptr},       // less than one element
        {16, 64, nullptr},      // at the end
        {0, 0, nullptr},
    };
    // Four elements of 16 bytes fill the 64-byte device buffer. Of 100 bytes at offset 16 only 64
    // - 16 = 48 fit, and 20 bytes are cut to one whole element of 16.
    ComputeBuffer buffer(4, 16, 0, 9, &deviceBuffer);
    for (const Case& c : cases)
    {
        m_Device.log.clear();
        ComputeBuffer::SetData(buffer, m_Device, data, c.size, c.offset);
        if (c.expected == nullptr)
            EXPECT_TRUE(m_Device.log.empty()) << c.size << "@" << c.offset;
        else
        {
            ASSERT_EQ(1u, m_Device.log.size()) << c.size << "@" << c.offset;
            // A position of 0 means the line begins with the expected text, so whatever the device
            // logs after the byte count does not matter.
            EXPECT_EQ(0u, m_Device.log[0].find(c.expected)) << m_Device.log[0];
        }
    }
    // The same upload would fit a created buffer; here the missing device buffer alone prevents
    // it.
    ComputeBuffer notYetCreated(4, 16, 0, 9, nullptr);
    m_Device.log.clear();
    ComputeBuffer::SetData(notYetCreated, m_Device, data, 16, 0);
    EXPECT_TRUE(m_Device.log.empty());

    // Counters exist only on the two counter kinds.
    ComputeBuffer plain(4, 16, 0, 9, &deviceBuffer);
    ComputeBuffer append(4, 16, ComputeBuffer::kTypeAppend, 10, &deviceBuffer);
    ComputeBuffer destination(4, 4, 0, 11, &destinationBuffer);
    m_Device.log.clear();
    ComputeBuffer::SetCounterValue(plain, 3);
    ComputeBuffer::CopyCount(plain, destination, 0);
    EXPECT_TRUE(m_Device.log.empty());
    ComputeBuffer::SetCounterValue(append, 3);
    // Offset 12 is the last that fits: 12 + 4 = 16, the size of the destination.
    ComputeBuffer::CopyCount(append, destination, 12);
    ASSERT_EQ(2u, m_Device.log.size());
    // The log names a buffer by its byte size, which is why the two device buffers have different
    // sizes.
    EXPECT_EQ("SetComputeBufferCounterValue(buffer64, 3)", m_Device.log[0]);
    EXPECT_EQ("CopyComputeBufferCount(buffer64, buffer16, 12)", m_Device.log[1]);

    // An offset off the 4-byte grid is warned about and still copied; one whose 4 bytes leave
    // the 16-byte destination is refused.
    LogCapture log;
    m_Device.log.clear();
    // 6 is not a multiple of 4, but 6 + 4 = 10 stays within the 16 bytes, so the copy goes ahead.
    ComputeBuffer::CopyCount(append, destination, 6);
    log.Expect(kLogTypeWarning, "dstOffsetBytes must be a multiple of 4");
    log.Verify();
    EXPECT_EQ(1u, m_Device.log.size());
    log.Clear();
    // 13 + 4 = 17 is just over the end and 16 begins at it. 0xFFFFFFFC + 4 wraps to 0 in 32 bits,
    // so a check that added the two in that width would let it pass.
    for (uint32_t offset : {13u, 16u, 0xFFFFFFFCu})
    {
        m_Device.log.clear();
        ComputeBuffer::CopyCount(append, destination, offset);
        EXPECT_TRUE(m_Device.log.empty()) << offset;
    }
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("leaves no room for the 4-byte count").Times(3));
    // Caused by 13, the only one of the three offsets that is not a multiple of 4; it gets the
    // warning as well as the error.
    log.Expect(kLogTypeWarning, "dstOffsetBytes must be a multiple of 4");
}
