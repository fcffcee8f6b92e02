// Pose buffers of transform-feedback skinning: bone-count padding, the choice and replacement of
// the method carrying the pose, the texture method's rotation, the queue order and the shader texts.

#include "Runtime/GfxDevice/opengles/GpuSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

using namespace glestest;

// Follows a pose from the bone matrices to the skinned vertices. Updating a pose buffer pads the
// bone count and picks a method to carry the matrices: uniform array, uniform block or texture,
// depending on the device's capabilities, which the tests lower to force a choice. Skinning calls
// then queue jobs that refer to the pose buffer, and a flush runs them. The shader texts are built
// by static functions and checked without a device.
TEST(TransformFeedbackSkinPoseBuffer, BoneCountsArePaddedAndAMethodStaysWhileItFits)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    GraphicsCapsGLES& caps = d->GetWritableCaps();
    caps.maxVertexUniformComponents = 1024; // uniform arrays below (256 - 10) / 3 = 82 bones
    ASSERT_TRUE(caps.hasUniformBuffers);
    std::unique_ptr<TransformFeedbackSkinPoseBuffer> pose(d->GetSkinning().CreatePoseBuffer());
    // There are more matrices here than the largest padded count, 88, so rounding a count up stays
    // inside the array.
    const std::vector<Matrix4x4f> bones(100, Matrix4x4f(Matrix4x4f::kIdentity));
    struct Row
    {
        // The padded count is the bone count rounded up to a multiple of eight: 1 becomes 8, 9
        // becomes 16, 81 becomes 88.
        int count, padded, kind;
        bool sameMethod;
    };
    // The order matters, as each row starts from the method the previous one left. 80 bones still
    // fit the limit of 82, but 81 pad to 88 and force the uniform block. Going back to 8 bones
    // keeps the block, because a larger method still holds a smaller pose.
    const Row rows[] = {
        {1, 8, kSkinMethodUniformArray, false},  {8, 8, kSkinMethodUniformArray, true},   {9, 16, kSkinMethodUniformArray, true},
        {80, 80, kSkinMethodUniformArray, true}, {81, 88, kSkinMethodUniformBlock, false}, {8, 8, kSkinMethodUniformBlock, true},
    };
    const TFMethod* previous = nullptr;
    for (const Row& r : rows)
    {
        pose->UpdatePose(bones.data(), r.count);
        EXPECT_EQ(r.padded, pose->boneCount) << r.count;
        ASSERT_NE(pose->method, nullptr);
        EXPECT_EQ(r.kind, pose->method->kind) << r.count;
        // A replaced method shows in its kind: its successor may be allocated where it was, so
        // only a kept method is checked by address.
        if (previous != nullptr && r.sameMethod)
        {
            EXPECT_EQ(previous, pose->method) << r.count << ": a method that can still hold the pose stays";
        }
        previous = pose->method;
    }
}

// The index moves on before the pose is written, so a new buffer starts at texture 1 rather than
// 0. A texture is overwritten only after two further poses have gone elsewhere.
TEST(TransformFeedbackSkinPoseBuffer, TheTextureMethodWritesEachPoseIntoTheNextOfThreeTextures)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    // 64 components are 16 vectors, and (16 - 10) / 3 leaves 2 bones, fewer than the padded
    // minimum of 8. With uniform blocks switched off as well, only the texture method remains.
    d->GetWritableCaps().maxVertexUniformComponents = 64;
    d->GetWritableCaps().hasUniformBuffers = false;
    std::unique_ptr<TransformFeedbackSkinPoseBuffer> pose(d->GetSkinning().CreatePoseBuffer());
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    std::vector<int> used;
    for (int i = 0; i < 4; ++i)
    {
        pose->UpdatePose(&identity, 1);
        ASSERT_EQ(kSkinMethodTexture, pose->method->kind);
        used.push_back(static_cast<TextureTFMethod*>(pose->method)->GetCurrentTexture());
    }
    EXPECT_EQ((std::vector<int>{1, 2, 0, 1}), used) << "the fourth pose reuses the first pose's texture";
    EXPECT_TRUE(d->CheckErrors("texture method"));
}

TEST(TransformFeedbackSkinPoseBuffer, JobsOfOneProgramRunInQueueOrderAndLevelOneHasNoPoseBuffers)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    // One vertex at (1, 2, 3), one bone each: two poses translating by different amounts.
    const float vertex[4] = {1, 2, 3, 0}; // position, bone index 0
    GfxBuffer* source = d->CreateBuffer({16, kGfxBufferTargetVertex, 0, 0, 16, 0});
    d->InitializeBuffer(source, vertex, 0);
    GfxBuffer* destination = d->CreateBuffer({12, kGfxBufferTargetVertex, 1, 0, 12, 0});
    VertexChannelsInfo layout{};
    // Channel 0 is the position, three floats at offset 0, and channel 13 the bone index, one
    // float at offset 12. Together they fill the 16-byte stride.
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[13] = {0, 12, 0, 1};
    VertexStreamGLES stream{source, 16, 0};
    GpuSkinningGLES& skinning = d->GetSkinning();
    std::unique_ptr<TransformFeedbackSkinPoseBuffer> first(skinning.CreatePoseBuffer()), second(skinning.CreatePoseBuffer());
    Matrix4x4f a(Matrix4x4f::kIdentity), b(Matrix4x4f::kIdentity);
    // Column 3 holds the translation. The first pose would give (11, 2, 3) and the second (1, 22,
    // 3), so the result tells which job wrote last.
    a.Get(0, 3) = 10.0f;
    b.Get(1, 3) = 20.0f;
    first->UpdatePose(&a, 1);
    second->UpdatePose(&b, 1);
    // Both jobs write the same destination with the same layout and flags, which is what lets them
    // share a program while their order stays visible.
    ASSERT_TRUE(skinning.SkinMeshWithTransformFeedback(&stream, 1, first.get(), destination, 1, 1, layout, kSkinPosition, false));
    ASSERT_TRUE(skinning.SkinMeshWithTransformFeedback(&stream, 1, second.get(), destination, 1, 1, layout, kSkinPosition, false));
    EXPECT_EQ(2u, skinning.GetQueuedJobCount());
    EXPECT_EQ(1u, skinning.GetProgramCount()) << "both jobs share one program";
    // Skinning calls only queue, so the destination has its result only after this.
    skinning.Flush();
    EXPECT_EQ(0u, skinning.GetQueuedJobCount());
    float out[3] = {};
    ASSERT_TRUE(d->ReadbackBuffer(destination, out, sizeof(out), 0));
    EXPECT_EQ((std::array<float, 3>{1, 22, 3}), (std::array<float, 3>{out[0], out[1], out[2]})) << "the job queued last ran last";
    d->DeleteBuffer(source);
    d->DeleteBuffer(destination);
    // The pose buffers go while their device is still there and before the second device is made,
    // so the error check below also covers their release.
    first.reset();
    second.reset();
    EXPECT_TRUE(d->CheckErrors("queue order"));

    std::unique_ptr<GfxDeviceGLES> es2 = MakeDevice(kGLLevelES2, 4, 4);
    ASSERT_NE(es2, nullptr);
    EXPECT_EQ(nullptr, es2->CreateGPUSkinPoseBuffer()) << "no transform feedback at level 1: the caller skins on the CPU";
}

TEST(TransformFeedbackSkinPoseBuffer, ShaderTextsFollowTheLevelMethodAndFlags)
{
    const std::string es = GpuSkinningGLES::BuildVertexShader(kGLLevelES3, 16, 2, kSkinMethodUniformBlock, kSkinPosition | kSkinNormal | kSkinTangent);
    EXPECT_EQ(0u, es.find("#version 300 es\n\nconst int max_bone_count = 16;\nconst highp float max_bone_count_inv"));
    // Locations are handed out without gaps to the inputs in use. With normal and tangent present
    // the weights land on 3 and the indices on 4; with position and one bone only, the indices
    // move up to 1.
    EXPECT_NE(std::string::npos, es.find("layout(location=1) in vec3 in_normal;\nlayout(location=2) in vec4 in_tangent;\n"
                                         "layout(location=3) in vec2 in_boneWeights;\nlayout(location=4) in vec2 in_boneIndices;\n"));
    // A bone takes three vec4 rows, so 16 bones need 48.
    EXPECT_NE(std::string::npos, es.find("uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n"));
    // Dividing by the sum makes two weights add up to one: 0.5 and 0.25 become 2/3 and 1/3. With
    // one bone there is nothing to blend, and the matrix is used directly.
    EXPECT_NE(std::string::npos, es.find(" vec2 normWeights = in_boneWeights / (in_boneWeights.x + in_boneWeights.y);\n"));
    const std::string desktop = GpuSkinningGLES::BuildVertexShader(5, 8, 1, kSkinMethodUniformArray, kSkinPosition);
    EXPECT_EQ(0u, desktop.find("#version 150\n\n#extension GL_ARB_explicit_attrib_location : enable\nconst int max_bone_count = 8;\nconst float"));
    EXPECT_NE(std::string::npos, desktop.find("layout(location=1) in float in_boneIndices;\n"));
    EXPECT_NE(std::string::npos, desktop.find(" mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n"));
    // GLSL ES has no default float precision in fragment shaders, so the text must declare one;
    // the desktop text leaves it out.
    EXPECT_EQ("#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n",
              GpuSkinningGLES::BuildFragmentShader(kGLLevelES3));
    EXPECT_EQ(std::string::npos, GpuSkinningGLES::BuildFragmentShader(5).find("precision"));
}
