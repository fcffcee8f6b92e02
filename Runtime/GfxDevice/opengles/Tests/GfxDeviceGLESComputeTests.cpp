// Compute on the OpenGL ES device (level 4): random-write targets, append counters sharing the
// counter buffer, compute constant buffers and loose uniforms, each checked against values the
// test computes itself.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Shaders/FastPropertyName.h"

using namespace glestest;

// Checks slot bookkeeping alone. Nothing is dispatched, so the ids 17 and 23 need not belong to
// any resource created here.
TEST(GfxDeviceGLESCompute, RandomWriteSlotsHoldATextureOrABufferAndRefuseIndicesAboveSeven)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->HasRandomWriteTargets());
    d->SetRandomWriteTargetTexture(3, 17);
    // Slot 3 already holds a texture, so this call puts a buffer into an occupied slot; the device
    // must still report a target afterwards.
    d->SetRandomWriteTargetBuffer(3, 23);
    EXPECT_TRUE(d->HasRandomWriteTargets());
    LogCapture log;
    // Slots run from 0 to 7, which makes 8 the first index to be refused. The log capture has to
    // exist before this call, or the assertion message would not be caught.
    d->SetRandomWriteTargetTexture(8, 17);
    log.Expect(kLogTypeAssert, "Random write target index out of bounds");
    EXPECT_TRUE(log.Verify());
    d->ClearRandomWriteTargets();
    EXPECT_FALSE(d->HasRandomWriteTargets());
}

// Two append buffers share one counter slot, so the device has to save the owner's count when the
// other buffer moves in and put it back when needed. The expected totals are start value plus four
// per dispatch.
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
        // The shader declares a counter but no storage block, so the binding names a counter slot
        // and passes kNoComputeBindingGLES for the storage side.
        const GfxComputeBufferBinding binding{id, kNoComputeBindingGLES, slot0, 0};
        d->SetComputeResources({}, std::span<const GfxComputeBufferBinding>(&binding, 1), {});
        d->DispatchComputeProgram(cs, 1, 1, 1); // 4 invocations
    };
    dispatchWith(301);
    EXPECT_EQ(a, d->GetCounterSlotOwner(0));
    dispatchWith(302);
    EXPECT_EQ(b, d->GetCounterSlotOwner(0)) << "the second buffer's counter took the slot";
    // The slot already belongs to this buffer, so its count must run on from 104 to 108. Loading
    // the start value again would end at 104.
    dispatchWith(302);
    // At this point the slot belongs to the second buffer. The first buffer's 9 must come from
    // what was saved when it lost the slot, while the second one's 108 is still live there.
    d->CopyComputeBufferCount(a, out, 0);
    d->CopyComputeBufferCount(b, out, 4);
    uint32_t counts[2] = {};
    ASSERT_TRUE(d->ReadbackBuffer(out, counts, sizeof(counts), 0));
    EXPECT_EQ(5u + 4u, counts[0]) << "the first buffer's count was copied out before the second one's went in";
    EXPECT_EQ(100u + 8u, counts[1]);
    // Setting a counter that lives in the slot writes it there too.
    d->SetComputeBufferCounterValue(b, 1);
    dispatchWith(302);
    // The count goes to byte offset 8, behind the two earlier results, and is read back from that
    // same offset.
    d->CopyComputeBufferCount(b, out, 8);
    uint32_t c = 0;
    ASSERT_TRUE(d->ReadbackBuffer(out, &c, 4, 8));
    EXPECT_EQ(1u + 4u, c);

    for (GfxBuffer* buffer : {a, b, out})
        d->DeleteBuffer(buffer);
    d->DestroyComputeProgram(cs);
    EXPECT_TRUE(d->CheckErrors("counters"));
}

// Sends data to one kernel by two routes, a constant buffer and loose uniforms, and reads the
// result back from a storage buffer. It also covers sizes that do not match the uniform and an
// update without its dirty bit.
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
    // The block holds a single vec4, which is 16 bytes in std140.
    const uint32_t sizes[1] = {16};
    ComputeConstantBufferHandle cb[1] = {};
    d->CreateComputeConstantBuffers(1, sizes, cb);
    ASSERT_NE(cb[0], nullptr);
    EXPECT_EQ(1u, d->GetComputeConstantBufferCount());
    const float offset[4] = {10, 20, 30, 40};
    const GfxConstantBufferUpdate update{cb[0], 16, 0, 0, 0};
    // The second argument is a bit mask of dirty buffers. Bit 0 stands for the single entry here,
    // so the offset is uploaded; the later call passes 0 with the same entry.
    d->UpdateComputeConstantBuffers(std::span<const GfxConstantBufferUpdate>(&update, 1), 1, GfxBytes(offset, sizeof(offset)));

    const GLuint program = cs->program->GetProgram();
    const GLint mLocation = d->GetApi().gl.glGetUniformLocation(program, "_M");
    const GLint pairLocation = d->GetApi().gl.glGetUniformLocation(program, "_Pair");
    ASSERT_GE(mLocation, 0);
    // A translation by (1, 2, 3), column-major.
    float m[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1, 99, 99, 99, 99};
    LogCapture log;
    // The uniform calls go through the device's entry-point table (counted here).
    CallCounterGLES counter(d->GetApi().gl);
    // A 4 x 4 matrix needs 16 floats, or 64 bytes. These 48 bytes give 12, and the call must be
    // refused as a whole rather than set part of the matrix.
    d->SetComputeUniform(cs, {0, mLocation, 1, 4, 4}, 48, m);
    log.Expect(kLogTypeError, "ComputeShader: Trying to set uniform with 12 elements whereas 16 were expected. Could not set uniform.");
    // 80 bytes give 20 floats. The first 16 are the translation matrix and are used; the four
    // trailing 99s are the excess that must not reach GL.
    d->SetComputeUniform(cs, {0, mLocation, 1, 4, 4}, 80, m);
    log.Expect(kLogTypeAssert, "ComputeShader: Trying to set uniform with 20 elements whereas only 16 were expected. The excess data is being discarded.");
    const int32_t pair[2] = {-7, 9};
    // Eight bytes are exactly the two integers the uniform takes, so this call adds no message. It
    // must use the integer entry point, as the values are meant for an ivec2.
    d->SetComputeUniform(cs, {1, pairLocation, 1, 2, 1}, 8, pair);
    // Verified before the dispatches, so the two expected messages are tied to the uniform calls
    // above.
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(1u, counter.Count("glProgramUniformMatrix4fv")) << "the short matrix is refused, the long one set once";
    EXPECT_EQ(1u, counter.Count("glProgramUniform2iv"));

    // Random-write slot 0 is storage binding 0, where the shader declares its Out block. The
    // buffer is named by its id, 401.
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
    // If these zeros were uploaded, r[0] would fall to 2, the bare matrix product. Still reading
    // 12 shows that the earlier offset of 10 remains in use.
    d->UpdateComputeConstantBuffers(std::span<const GfxConstantBufferUpdate>(&update, 1), 0, GfxBytes(other, sizeof(other)));
    d->SetRandomWriteTargetBuffer(0, 401);
    d->DispatchComputeProgram(cs, 1, 1, 1);
    d->ClearRandomWriteTargets();
    ASSERT_TRUE(d->ReadbackBuffer(out, r, sizeof(r), 0));
    EXPECT_EQ(12.0f, r[0]);

    d->DestroyComputeConstantBuffers(1, cb);
    // Destroying the buffers also clears the caller's handles, so a stale handle cannot be used by
    // mistake afterwards.
    EXPECT_EQ(nullptr, cb[0]);
    EXPECT_EQ(0u, d->GetComputeConstantBufferCount());
    d->DeleteBuffer(out);
    d->DestroyComputeProgram(cs);
    EXPECT_TRUE(d->CheckErrors("compute constants"));
}

namespace
{
// A full-screen triangle; the fragment stage is given.
std::string FullScreenProgram(const char* version, const std::string& fragment)
{
    // The version text comes first because GLSL requires the directive ahead of other code. Both
    // version and fragment must end in a line break, since a preprocessor directive follows
    // directly. Vertex ids 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), a triangle that contains
    // the whole clip-space square, so no vertex buffer is needed.
    return std::string(version) +
           "#ifdef VERTEX\nvoid main() {\n"
           "    vec2 q = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
           "    gl_Position = vec4(q, 0.0, 1.0);\n}\n#endif\n"
           "#ifdef FRAGMENT\n" + fragment + "#endif\n";
}

// Binds a program made through the interface with values and buffers from sheet.
struct InterfaceProgram
{
    // Held by reference and used again in the destructor, so the device must outlive this object.
    GfxDeviceGLES& device;
    GpuProgram* program = nullptr;
    // Filled in by the creation call. Its outputParameters describe what the program's text
    // declares, and Bind needs them to match the sheet's names to bindings.
    GpuProgramCreationRecord info;
    InterfaceProgram(GfxDeviceGLES& d, const std::string& text) : device(d)
    {
        // The cast to the base class selects the interface's own creation function, which takes
        // bytes and a record, instead of the device's overload that takes source text and a name.
        program = static_cast<GfxDevice&>(d).CreateGpuProgram(kProgramTypeGLES3, GfxBytes(text.data(), text.size()), info);
    }
    ~InterfaceProgram()
    {
        // Creation can leave the pointer null. The tests stop with an ASSERT in that case, and the
        // destructor still runs.
        if (program != nullptr)
            static_cast<GfxDevice&>(device).DestroyGpuProgram(program);
    }
    void Bind(const ValueSheetGLES& sheet)
    {
        GfxShaderStages stages{};
        // The stage arrays start at zero while kShaderLinked counts from one, hence the
        // subtraction in both lines. The other stages stay null from the value initialisation.
        stages.programs[kShaderLinked - 1] = program;
        stages.parameters[kShaderLinked - 1] = info.outputParameters;
        GfxBindShaders(device, stages, sheet);
    }
};
}

// Here the counter is advanced by a fragment shader, not a kernel. The test follows it from
// reflection, through binding by name, to the slot that owns it and finally the copied count.
TEST(GfxDeviceGLESCompute, AStorageBlocksCounterAtANonZeroOffsetCountsEveryFragmentOfADraw)
{
    // 4 x 4 pixels: a full-screen triangle runs the fragment stage 16 times.
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    SetOpaqueDepthState(*d);
    GfxDepthState always{0, 8};
    d->SetDepthState(d->CreateDepthState(always));
    // The counter sits 4 bytes into the counter buffer (its second slot), at atomic binding 2.
    InterfaceProgram p(*d, FullScreenProgram("#version 310 es\n",
                                             "layout(std430, binding = 1) buffer Data { highp uint marks[]; };\n"
                                             "layout(binding = 2, offset = 4) uniform atomic_uint Data_counter;\n"
                                             "out highp vec4 c;\n"
                                             "void main() { atomicCounterIncrement(Data_counter); c = vec4(0.0, 1.0, float(marks[0]), 1.0); }\n"));
    ASSERT_NE(p.program, nullptr);
    const std::vector<GpuBufferParam>& buffers = p.info.outputParameters->GetBufferParams();
    // The storage block and its counter must come out as one parameter, with the counter's binding
    // and offset in the extra fields, not as two separate entries.
    ASSERT_EQ(1u, buffers.size());
    EXPECT_EQ(1, buffers[0].index);
    EXPECT_EQ(2, buffers[0].extra0) << "counter binding";
    EXPECT_EQ(4, buffers[0].extra1) << "counter offset";

    GfxBuffer* data = d->CreateBuffer({16, kGfxBufferTargetAppendGLES, 1, 0, 4, 501});
    GfxBuffer* out = d->CreateBuffer({16, kGfxBufferTargetComputeMask, 1, 0, 4, 502});
    const uint32_t zeros[4] = {};
    // The shader puts marks[0] into the blue channel, so the buffer needs known contents for the
    // pixel check: zero gives plain green.
    d->SetComputeBufferData(501, GfxBytes(zeros, sizeof(zeros)), 0);
    d->SetComputeBufferCounterValue(data, 3);
    ValueSheetGLES sheet;
    sheet.SetBuffer("Data", 501);
    p.Bind(sheet);
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    d->DrawProcedural(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, 1, 1));
    EXPECT_EQ(data, d->GetCounterSlotOwner(1)) << "byte offset 4 is slot 1";
    EXPECT_EQ(nullptr, d->GetCounterSlotOwner(0));
    // The count is still in the shared counter buffer after the draw, so it has to be copied to an
    // ordinary buffer before it can be read. Starting at 3, the 16 fragments bring it to 19.
    d->CopyComputeBufferCount(data, out, 0);
    uint32_t count = 0;
    ASSERT_TRUE(d->ReadbackBuffer(out, &count, 4, 0));
    EXPECT_EQ(3u + 16u, count);

    d->SetShaders(nullptr);
    d->DeleteBuffer(data);
    d->DeleteBuffer(out);
    EXPECT_TRUE(d->CheckErrors("draw counter"));
}

// Draws twice from the same buffer with different contents. The second draw must show the new
// values even if the upload moved the buffer to other storage.
TEST(GfxDeviceGLESCompute, ABufferSampledThroughATextureReadsItsCurrentContents)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasTextureBuffer);
    SetOpaqueDepthState(*d);
    GfxDepthState always{0, 8};
    d->SetDepthState(d->CreateDepthState(always));
    InterfaceProgram p(*d, FullScreenProgram("#version 320 es\n",
                                             "uniform highp samplerBuffer _Lookup;\n"
                                             "out highp vec4 c;\n"
                                             "void main() { c = vec4(texelFetch(_Lookup, 1).r, texelFetch(_Lookup, 2).r, 0.0, 1.0); }\n"));
    ASSERT_NE(p.program, nullptr);
    const std::vector<GpuBufferParam>& buffers = p.info.outputParameters->GetBufferParams();
    ASSERT_EQ(1u, buffers.size());
    // The top bit of the index tells a buffer read through a sampler from one bound as a storage
    // block, so both kinds can share one parameter list.
    EXPECT_NE(0u, static_cast<uint32_t>(buffers[0].index) & 0x80000000u) << "a buffer sampler";

    GfxBuffer* lookup = d->CreateBuffer({16, kGfxBufferTargetComputeMask, 1, 0, 4, 601});
    // The shader reads elements 1 and 2. Element 0 differs from them, so a read that starts one
    // element too early would put 0.7 into red instead of 0.2.
    const float first[4] = {0.7f, 0.2f, 1.0f, 0.0f};
    d->SetComputeBufferData(601, GfxBytes(first, sizeof(first)), 0);
    ValueSheetGLES sheet;
    sheet.SetBuffer("_Lookup", 601);
    // Binding is repeated for each draw, which gives the device the chance to point the texture at
    // the buffer's current storage.
    auto drawAndRead = [&] {
        p.Bind(sheet);
        d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        d->DrawProcedural(kPrimitiveTriangles, 3, 1);
        return Pixel(*d, 2, 2);
    };
    // 0.2 x 255 = 51, 1.0 x 255 = 255.
    EXPECT_EQ((std::array<uint8_t, 4>{51, 255, 0, 255}), drawAndRead());
    // New contents (the pool may move them to other storage while the draw is in flight).
    const float second[4] = {0.0f, 1.0f, 0.4f, 0.0f};
    d->SetComputeBufferData(601, GfxBytes(second, sizeof(second)), 0);
    // Element 1 is now 1.0, giving red 255, and element 2 is 0.4, giving green 0.4 x 255 = 102.
    // The old contents would give 51 and 255.
    EXPECT_EQ((std::array<uint8_t, 4>{255, 102, 0, 255}), drawAndRead());

    d->SetShaders(nullptr);
    d->DeleteBuffer(lookup);
    EXPECT_TRUE(d->CheckErrors("buffer texture"));
}

// Resolves a kernel twice. The first pass builds the lists from an empty structure; the second
// runs over lists altered by hand, so that what an update replaces, keeps and drops can be told
// apart.
TEST(GfxDeviceGLESCompute, ResolvingAProgramFillsTheKernelsListsAndAnUpdateKeepsTheirOrder)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    const char* kKernel =
        "#version 310 es\n"
        "layout(local_size_x = 4, local_size_y = 2) in;\n"
        "layout(std140, binding = 3) uniform Params { highp vec4 offset; highp float scale; };\n"
        "uniform highp mat4 _M;\n"
        "uniform highp sampler2D _Tex;\n"
        "layout(rgba8, binding = 1) writeonly uniform highp image2D _Img;\n"
        "layout(std430, binding = 2) buffer Out { highp vec4 r[]; };\n"
        "void main() {\n"
        "    vec4 v = _M * offset * scale + textureLod(_Tex, vec2(0.5), 0.0);\n"
        "    r[gl_LocalInvocationIndex] = v;\n"
        "    imageStore(_Img, ivec2(gl_LocalInvocationID.xy), v);\n"
        "}\n";
    ComputeProgramHandle cs = d->CreateComputeProgram(kKernel, "Test/Kernel");
    ASSERT_NE(cs, nullptr);
    auto id = [](const char* name) { return PropertyNameToID(name); };

    ComputeProgramResourcesGLES kernel;
    // Flags of 0 request a full build, with lists made from what the linked program declares.
    d->ResolveComputeProgramResources(cs, &kernel, 0);
    EXPECT_EQ(4, kernel.threadGroupSize[0]);
    EXPECT_EQ(2, kernel.threadGroupSize[1]);
    EXPECT_EQ(1, kernel.threadGroupSize[2]);
    // The block's binding as GL has it after reflection.
    GLint blockBinding = -1;
    d->GetApi().gl.glGetActiveUniformBlockiv(cs->program->GetProgram(), 0, GL_UNIFORM_BLOCK_BINDING, &blockBinding);
    ASSERT_EQ(1u, kernel.constantBufferBindings.size());
    EXPECT_EQ(std::make_pair(id("Params"), static_cast<int>(blockBinding)), kernel.constantBufferBindings[0]);
    ASSERT_EQ(1u, kernel.constantBufferLayouts.size());
    const std::vector<ComputeConstantBufferMemberGLES>& members = kernel.constantBufferLayouts[0].members;
    ASSERT_EQ(2u, members.size());
    // Looks members up by name because GL does not promise the order in which it lists a block's
    // uniforms. A missing name records a failure and returns an empty member, so the checks after
    // it can still run.
    auto member = [&](const char* name) {
        for (const ComputeConstantBufferMemberGLES& m : members)
            if (m.nameId == id(name))
                return m;
        ADD_FAILURE() << name << " is not a member";
        return ComputeConstantBufferMemberGLES{};
    };
    EXPECT_EQ(0, member("offset").offset);
    EXPECT_EQ(4, member("offset").columns);
    EXPECT_EQ(16, member("scale").offset) << "std140: the float after a vec4";
    EXPECT_EQ(1, member("scale").columns);
    ASSERT_EQ(1u, kernel.looseUniforms.size());
    EXPECT_EQ(id("_M"), kernel.looseUniforms[0].nameId);
    EXPECT_EQ(d->GetApi().gl.glGetUniformLocation(cs->program->GetProgram(), "_M"), kernel.looseUniforms[0].uniform.location);
    EXPECT_EQ(4, kernel.looseUniforms[0].uniform.rows);
    EXPECT_EQ(4, kernel.looseUniforms[0].uniform.columns);
    ASSERT_EQ(1u, kernel.textures.size());
    EXPECT_EQ(id("_Tex"), kernel.textures[0].nameId);
    ASSERT_EQ(1u, kernel.buffers.size());
    EXPECT_EQ(id("Out"), kernel.buffers[0].nameId);
    EXPECT_EQ(2, kernel.buffers[0].binding);
    // This list runs parallel to buffers, one entry for each, and a full build leaves the entry at
    // -1.
    EXPECT_EQ((std::vector<int>{-1}), kernel.bufferBindings);
    ASSERT_EQ(1u, kernel.randomWrites.size());
    EXPECT_EQ(id("_Img"), kernel.randomWrites[0].nameId);
    EXPECT_EQ(1, kernel.randomWrites[0].binding);

    // After a re-link: existing entries take the new bindings (the buffer keeps its high bits),
    // an entry whose buffer is gone leaves both buffer lists, layouts that have members keep them.
    kernel.buffers.insert(kernel.buffers.begin(), ComputeResourceEntryGLES{id("GoneBuffer"), 5, -1, -1});
    // Two values for the two buffers now listed. Neither equals the real binding 2, so a value
    // left over from before the update would show.
    kernel.bufferBindings = {7, 8};
    kernel.buffers[1].binding = 0x30009;
    kernel.textures[0].binding = 11;
    kernel.randomWrites[0] = {id("_Img"), 6, 3, 3};
    // One of the two members is removed on purpose. If the update built the layout again, the
    // later check would find two members instead of one.
    kernel.constantBufferLayouts[0].members.pop_back();
    // The unit reflection gave the sampler (the sampler uniform's value).
    GLint textureUnit = -1;
    d->GetApi().gl.glGetUniformiv(cs->program->GetProgram(), d->GetApi().gl.glGetUniformLocation(cs->program->GetProgram(), "_Tex"), &textureUnit);
    d->ResolveComputeProgramResources(cs, &kernel, kComputeResolveUpdateGLES);
    ASSERT_EQ(1u, kernel.buffers.size());
    EXPECT_EQ(id("Out"), kernel.buffers[0].nameId);
    // The 0x30000 part of 0x30009 survives and the low part changes from 9 to the program's
    // binding 2. The entry has also moved from index 1 to 0, because the missing buffer in front
    // of it was dropped.
    EXPECT_EQ(0x30002, kernel.buffers[0].binding);
    EXPECT_EQ((std::vector<int>{2}), kernel.bufferBindings);
    EXPECT_EQ(textureUnit, kernel.textures[0].binding) << "the unit reflection gave";
    EXPECT_EQ(1, kernel.randomWrites[0].binding);
    // The update replaces the sampler index of 3 set above with -1, along with the binding, which
    // goes from 6 back to 1.
    EXPECT_EQ(-1, kernel.randomWrites[0].samplerIndex);
    EXPECT_EQ(1u, kernel.constantBufferLayouts[0].members.size()) << "a layout with members is kept";
    EXPECT_EQ(1u, kernel.constantBufferBindings.size()) << "the binding list is always made again";
    d->DestroyComputeProgram(cs);
    EXPECT_TRUE(d->CheckErrors("resolve"));
}
