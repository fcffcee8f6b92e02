// Compute on the OpenGL ES device (level 4): random-write targets, append counters sharing the
// counter buffer, compute constant buffers and loose uniforms, each checked against values the
// test computes itself.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace glestest;

TEST(GfxDeviceGLESCompute, RandomWriteSlotsHoldATextureOrABufferAndRefuseIndicesAboveSeven)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->HasRandomWriteTargets());
    d->SetRandomWriteTargetTexture(3, 17);
    d->SetRandomWriteTargetBuffer(3, 23);
    EXPECT_TRUE(d->HasRandomWriteTargets());
    LogCapture log;
    d->SetRandomWriteTargetTexture(8, 17);
    log.Expect(kLogTypeAssert, "Random write target index out of bounds");
    EXPECT_TRUE(log.Verify());
    d->ClearRandomWriteTargets();
    EXPECT_FALSE(d->HasRandomWriteTargets());
}

TEST(GfxDeviceGLESCompute, TwoAppendBuffersTakingTurnsOnOneCounterSlotKeepTheirOwnCounts)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    const char* kCount =
        "#version 310 es\n"
        "layout(local_size_x = 4) in;\n"
        "layout(binding = 0, offset = 0) uniform atomic_uint counter;\n"
        "void main() { atomicCounterIncrement(counter); }\n";
    ComputeProgramHandle cs = d->CreateComputeProgram(kCount, "Test/Count");
    ASSERT_NE(cs, nullptr);
    GfxBuffer* a = d->CreateBuffer({64, kGfxBufferTargetAppendGLES, 1, 0, 4, 301});
    GfxBuffer* b = d->CreateBuffer({64, kGfxBufferTargetAppendGLES, 1, 0, 4, 302});
    GfxBuffer* out = d->CreateBuffer({16, kGfxBufferTargetComputeMask, 1, 0, 4, 303});
    d->SetComputeBufferCounterValue(a, 5);
    d->SetComputeBufferCounterValue(b, 100);
    const int slot0 = 0; // byte offset 0 in the counter buffer, atomic binding 0
    auto dispatchWith = [&](ComputeBufferID id) {
        const GfxComputeBufferBinding binding{id, kNoComputeBindingGLES, slot0, 0};
        d->SetComputeResources({}, std::span<const GfxComputeBufferBinding>(&binding, 1), {});
        d->DispatchComputeProgram(cs, 1, 1, 1); // 4 invocations
    };
    dispatchWith(301);
    EXPECT_EQ(a, d->GetCounterSlotOwner(0));
    dispatchWith(302);
    EXPECT_EQ(b, d->GetCounterSlotOwner(0)) << "the second buffer's counter took the slot";
    dispatchWith(302);
    d->CopyComputeBufferCount(a, out, 0);
    d->CopyComputeBufferCount(b, out, 4);
    uint32_t counts[2] = {};
    ASSERT_TRUE(d->ReadbackBuffer(out, counts, sizeof(counts), 0));
    EXPECT_EQ(5u + 4u, counts[0]) << "the first buffer's count was copied out before the second one's went in";
    EXPECT_EQ(100u + 8u, counts[1]);
    // Setting a counter that lives in the slot writes it there too.
    d->SetComputeBufferCounterValue(b, 1);
    dispatchWith(302);
    d->CopyComputeBufferCount(b, out, 8);
    uint32_t c = 0;
    ASSERT_TRUE(d->ReadbackBuffer(out, &c, 4, 8));
    EXPECT_EQ(1u + 4u, c);

    for (GfxBuffer* buffer : {a, b, out})
        d->DeleteBuffer(buffer);
    d->DestroyComputeProgram(cs);
    EXPECT_TRUE(d->CheckErrors("counters"));
}

TEST(GfxDeviceGLESCompute, ConstantBuffersAndLooseUniformsReachTheShader)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    const char* kTransform =
        "#version 310 es\n"
        "layout(local_size_x = 1) in;\n"
        "layout(std140, binding = 0) uniform Params { vec4 offset; };\n"
        "uniform highp mat4 _M;\n"
        "uniform highp ivec2 _Pair;\n"
        "layout(std430, binding = 0) buffer Out { vec4 r[2]; };\n"
        "void main() { r[0] = _M * vec4(1.0, 2.0, 3.0, 1.0) + offset; r[1] = vec4(_Pair, 0, 0); }\n";
    ComputeProgramHandle cs = d->CreateComputeProgram(kTransform, "Test/Transform");
    ASSERT_NE(cs, nullptr);
    GfxBuffer* out = d->CreateBuffer({32, kGfxBufferTargetComputeMask, 1, 0, 16, 401});
    const uint32_t sizes[1] = {16};
    ComputeConstantBufferHandle cb[1] = {};
    d->CreateComputeConstantBuffers(1, sizes, cb);
    ASSERT_NE(cb[0], nullptr);
    EXPECT_EQ(1u, d->GetComputeConstantBufferCount());
    const float offset[4] = {10, 20, 30, 40};
    const GfxConstantBufferUpdate update{cb[0], 16, 0, 0, 0};
    d->UpdateComputeConstantBuffers(std::span<const GfxConstantBufferUpdate>(&update, 1), 1, GfxBytes(offset, sizeof(offset)));

    const GLuint program = cs->program->GetProgram();
    const GLint mLocation = d->GetApi().gl.glGetUniformLocation(program, "_M");
    const GLint pairLocation = d->GetApi().gl.glGetUniformLocation(program, "_Pair");
    ASSERT_GE(mLocation, 0);
    // A translation by (1, 2, 3), column-major.
    float m[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1, 99, 99, 99, 99};
    LogCapture log;
    d->SetComputeUniform(cs, {0, mLocation, 1, 4, 4}, 48, m);
    log.Expect(kLogTypeError, "ComputeShader: Trying to set uniform with 12 elements whereas 16 were expected. Could not set uniform.");
    d->SetComputeUniform(cs, {0, mLocation, 1, 4, 4}, 80, m);
    log.Expect(kLogTypeAssert, "ComputeShader: Trying to set uniform with 20 elements whereas only 16 were expected. The excess data is being discarded.");
    const int32_t pair[2] = {-7, 9};
    d->SetComputeUniform(cs, {1, pairLocation, 1, 2, 1}, 8, pair);
    EXPECT_TRUE(log.Verify());

    d->SetRandomWriteTargetBuffer(0, 401);
    d->DispatchComputeProgram(cs, 1, 1, 1);
    d->ClearRandomWriteTargets();
    float r[8] = {};
    ASSERT_TRUE(d->ReadbackBuffer(out, r, sizeof(r), 0));
    // M * (1, 2, 3, 1) + offset = (2, 4, 6, 1) + (10, 20, 30, 40).
    EXPECT_EQ(12.0f, r[0]);
    EXPECT_EQ(24.0f, r[1]);
    EXPECT_EQ(36.0f, r[2]);
    EXPECT_EQ(41.0f, r[3]);
    EXPECT_EQ(-7.0f, r[4]);
    EXPECT_EQ(9.0f, r[5]);

    // A clean buffer is bound but not uploaded again: new bytes without the dirty bit stay out.
    const float other[4] = {0, 0, 0, 0};
    d->UpdateComputeConstantBuffers(std::span<const GfxConstantBufferUpdate>(&update, 1), 0, GfxBytes(other, sizeof(other)));
    d->SetRandomWriteTargetBuffer(0, 401);
    d->DispatchComputeProgram(cs, 1, 1, 1);
    d->ClearRandomWriteTargets();
    ASSERT_TRUE(d->ReadbackBuffer(out, r, sizeof(r), 0));
    EXPECT_EQ(12.0f, r[0]);

    d->DestroyComputeConstantBuffers(1, cb);
    EXPECT_EQ(nullptr, cb[0]);
    EXPECT_EQ(0u, d->GetComputeConstantBufferCount());
    d->DeleteBuffer(out);
    d->DestroyComputeProgram(cs);
    EXPECT_TRUE(d->CheckErrors("compute constants"));
}
