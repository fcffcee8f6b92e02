/*
 * Checks skinning by transform feedback against a plain CPU version of the same sum. The comparing
 * tests build eight or six vertices, upload a pose, have SkinOnGPU write a destination buffer,
 * read it back and compare it with CpuSkin within 1e-4. Their layouts repeat the byte offsets of
 * SkinVertexGLES, so struct, layouts and strides change together. SkinSceneGLES and PoseGLES carry
 * this setup for the later tests of the job queue, busy destinations and growing poses. Bit 32 of
 * the skinning flags decides whether a job runs at once or stays queued.
 */
#include "Runtime/GfxDevice/opengles/GpuSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Math/Half.h"

#include <algorithm>
#include <cmath>

using namespace glestest;

namespace
{
// One interleaved source vertex of 56 bytes: position at 0, normal at 12, weights at 24, indices
// at 40. The layouts in the tests give these offsets as plain numbers, so moving a field means
// changing them too. Indices are floats, which CpuSkin casts back to whole numbers to look up a
// bone.
struct SkinVertexGLES
{
    float pos[3];
    float normal[3];
    float weights[4];
    float indices[4];
};

// Rotates about z by an angle in radians, then translates: the offset sits in column 3 and is not
// itself rotated. With angle 0 the matrix is a pure translation.
Matrix4x4f BoneMatrix(float angle, float tx, float ty, float tz)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    const float c = std::cos(angle), s = std::sin(angle);
    m.Get(0, 0) = c; m.Get(0, 1) = -s;
    m.Get(1, 0) = s; m.Get(1, 1) = c;
    m.Get(0, 3) = tx; m.Get(1, 3) = ty; m.Get(2, 3) = tz;
    return m;
}

// Multiplies the upper three rows with the vector (p, w), so w chooses the kind of input. With w =
// 1 column 3 is added and p is a point; with w = 0 the translation drops out, as a direction
// needs. out must not overlap p, which is still read after out[0] is written.
void Transform(const Matrix4x4f& m, const float* p, float w, float* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m.Get(r, 0) * p[0] + m.Get(r, 1) * p[1] + m.Get(r, 2) * p[2] + m.Get(r, 3) * w;
}

// The skinned position and normal the GPU must give (weights of two bones are normalised; one
// bone takes its index only).
void CpuSkin(const SkinVertexGLES& v, const std::vector<Matrix4x4f>& bones, int n, float* pos, float* normal)
{
    // A local copy, because the weights are adjusted below and the vertex is const. The sum
    // further down does not read entries from n upward.
    float w[4] = {v.weights[0], v.weights[1], v.weights[2], v.weights[3]};
    if (n == 1)
        w[0] = 1.0f;
    // Weights 0.4 and 0.3 add up to 0.7, so they become about 0.571 and 0.429. Their sum must not
    // be zero. Four weights are taken as given, so the caller has to supply ones that add up to 1,
    // such as 0.4, 0.3, 0.2 and 0.1.
    if (n == 2)
    {
        const float sum = w[0] + w[1];
        w[0] /= sum;
        w[1] /= sum;
    }
    pos[0] = pos[1] = pos[2] = normal[0] = normal[1] = normal[2] = 0.0f;
    // Linear blend: each bone transforms the original position and normal, and the results are
    // added by weight. The blended normal is not brought back to unit length, so the GPU's must
    // not be either.
    for (int i = 0; i < n; ++i)
    {
        float p[3], q[3];
        Transform(bones[static_cast<size_t>(v.indices[i])], v.pos, 1.0f, p);
        Transform(bones[static_cast<size_t>(v.indices[i])], v.normal, 0.0f, q);
        for (int k = 0; k < 3; ++k)
        {
            pos[k] += w[i] * p[k];
            normal[k] += w[i] * q[k];
        }
    }
}
}

// Runs one strip through three ways of handing the bones to the shader, with three bone counts
// each. All runs share one destination; as the bone count changes from run to run, vertices left
// over from the run before would fail the comparison.
TEST(GfxDeviceGLESSkinning, StripSkinnedWithOneTwoAndFourBonesMatchesTheCpuForEveryMethod)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    GpuSkinningGLES& skinning = d->GetSkinning();

    // The bones differ in rotation and offset, so a wrong index or a misplaced matrix element
    // changes the result.
    const std::vector<Matrix4x4f> bones = {BoneMatrix(0.0f, 0, 0, 0), BoneMatrix(0.5f, 1, 0, 0), BoneMatrix(-1.0f, 0, 2, 0.5f),
                                           BoneMatrix(2.0f, -1, -1, 3)};
    std::vector<SkinVertexGLES> strip;
    for (int i = 0; i < 8; ++i)
    {
        SkinVertexGLES v{};
        v.pos[0] = float(i % 2);
        v.pos[1] = float(i / 2);
        v.pos[2] = 0.25f * float(i);
        v.normal[2] = 1.0f;
        v.normal[0] = 0.5f;
        v.weights[0] = 0.4f; v.weights[1] = 0.3f; v.weights[2] = 0.2f; v.weights[3] = 0.1f;
        // The indices wrap round the four bones, so a vertex has four different ones and each bone
        // turns up in each index slot. Vertex 5 gets 1, 2, 3, 0.
        v.indices[0] = float(i % 4); v.indices[1] = float((i + 1) % 4); v.indices[2] = float((i + 2) % 4); v.indices[3] = float((i + 3) % 4);
        strip.push_back(v);
    }
    GfxBufferDesc sd{static_cast<uint32_t>(strip.size() * sizeof(SkinVertexGLES)), kGfxBufferTargetVertex, 0, 0, sizeof(SkinVertexGLES), 0};
    GfxBuffer* source = d->CreateBuffer(sd);
    d->InitializeBuffer(source, strip.data(), 0);
    // A vertex takes 24 bytes here: three position and three normal floats. For 8 vertices that is
    // 192 bytes, the size of the out array read back below.
    GfxBufferDesc dd{static_cast<uint32_t>(strip.size() * 24), kGfxBufferTargetVertex, 1, 0, 24, 0};
    GfxBuffer* destination = d->CreateBuffer(dd);

    // The order of the methods matters: the caps are lowered step by step on the same device and
    // not raised again, so the uniform array has to come first and the texture last.
    for (int method : {kSkinMethodUniformArray, kSkinMethodUniformBlock, kSkinMethodTexture})
    {
        // The other methods are reached by lowering the limits the choice reads.
        GraphicsCapsGLES& caps = d->GetWritableCaps();
        // Relies on the order of the enum values: the limit is lowered for the block method and
        // stays low for the texture method, which loses uniform buffers as well.
        if (method >= kSkinMethodUniformBlock)
            caps.maxVertexUniformComponents = 64;
        if (method == kSkinMethodTexture)
            caps.hasUniformBuffers = false;
        TransformFeedbackSkinPoseBuffer* pose = static_cast<TransformFeedbackSkinPoseBuffer*>(d->CreateGPUSkinPoseBuffer());
        ASSERT_NE(pose, nullptr);
        d->UpdateSkinPoseBuffer(pose, bones);
        // Four bones count as eight, because the pose pads its bone count. The growing pose test
        // further down shows more steps: 12 gives 16 and 20 gives 24.
        EXPECT_EQ(8, pose->boneCount);
        ASSERT_NE(pose->method, nullptr);
        // Confirms that the lowered caps really led to this method. Otherwise the loop could check
        // one method again under another's name.
        ASSERT_EQ(method, pose->method->kind);
        for (int n : {1, 2, 4})
        {
            SCOPED_TRACE(testing::Message() << "method " << method << ", bones per vertex " << n);
            VertexChannelsInfo layout{};
            layout.channels[0] = {0, 0, 0, 3};
            layout.channels[1] = {0, 12, 0, 3};
            // The weights and indices declare n components, so for n = 1 or 2 the first ones of
            // the four stored values are used. The stride stays at 56 bytes for every n.
            layout.channels[12] = {0, 24, 0, static_cast<uint8_t>(n)};
            layout.channels[13] = {0, 40, 0, static_cast<uint8_t>(n)};
            VertexStreamGLES stream{source, sizeof(SkinVertexGLES), 0};
            // Normals only: the position is captured anyway, interleaved with them (6 floats).
            ASSERT_TRUE(d->SkinOnGPU(&stream, 1, pose, destination, 8, n, layout, kSkinNormal | (uint64_t(1) << 32)));
            float out[8 * 6] = {};
            ASSERT_TRUE(d->ReadbackBuffer(destination, out, sizeof(out), 0));
            for (int i = 0; i < 8; ++i)
            {
                float pos[3], normal[3];
                CpuSkin(strip[static_cast<size_t>(i)], bones, n, pos, normal);
                for (int k = 0; k < 3; ++k)
                {
                    // Vertex i starts at float i * 6, position first and normal after it: vertex 2
                    // has its normal at floats 15 to 17.
                    EXPECT_NEAR(pos[k], out[i * 6 + k], 1e-4f) << "vertex " << i;
                    EXPECT_NEAR(normal[k], out[i * 6 + 3 + k], 1e-4f) << "vertex " << i;
                }
            }
        }
        d->DeleteGPUSkinPoseBuffer(pose);
    }
    // Three methods times three bone counts. The programs outlive the poses that asked for them,
    // since each pose was deleted at the end of its pass.
    EXPECT_EQ(9u, skinning.GetProgramCount()) << "one program per method and bone count";
    EXPECT_TRUE(d->CheckErrors("skinning"));
    d->DeleteBuffer(source);
    d->DeleteBuffer(destination);
}

// Adds a third skinned attribute and a second vertex stream whose stride and number format differ
// from the first. The tangent's xyz is skinned as a direction, while its fourth component must
// come out unchanged.
TEST(GfxDeviceGLESSkinning, TangentsFromASecondStreamAreSkinnedBesideNormals)
{
    // Position, normal, tangent, blend weights and blend indices in channel order: the tangent
    // comes before the bone channels, from a stream of its own.
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    const std::vector<Matrix4x4f> bones = {BoneMatrix(0.3f, 0, 1, 0), BoneMatrix(-0.7f, 2, 0, 1), BoneMatrix(1.1f, 0, 0, -1),
                                           BoneMatrix(0.0f, 1, 1, 1)};
    std::vector<SkinVertexGLES> strip;
    std::vector<float> tangents;
    for (int i = 0; i < 6; ++i)
    {
        SkinVertexGLES v{};
        v.pos[0] = float(i);
        v.pos[1] = 1.0f - float(i % 3);
        v.normal[1] = 1.0f;
        v.weights[0] = 0.7f; v.weights[1] = 0.3f; v.weights[2] = 0.0f; v.weights[3] = 0.0f;
        v.indices[0] = float(i % 4); v.indices[1] = float((i + 2) % 4); v.indices[2] = 0; v.indices[3] = 0;
        strip.push_back(v);
        // The fourth component alternates between 1 and -1 by vertex, so a constant written in its
        // place would be caught.
        tangents.insert(tangents.end(), {1.0f, 0.0f, 0.5f * float(i), i % 2 == 0 ? 1.0f : -1.0f});
    }
    GfxBuffer* source = d->CreateBuffer({static_cast<uint32_t>(strip.size() * sizeof(SkinVertexGLES)), kGfxBufferTargetVertex, 0, 0,
                                         sizeof(SkinVertexGLES), 0});
    d->InitializeBuffer(source, strip.data(), 0);
    // Half floats (all these values are exact in 16 bits): the channel's own format reaches GL.
    std::vector<uint16_t> halfTangents;
    for (float f : tangents)
        halfTangents.push_back(FloatToHalf(f));
    // Four half floats of 2 bytes give the stride of 8, and 6 vertices take 48 bytes.
    GfxBuffer* tangentStream = d->CreateBuffer({static_cast<uint32_t>(halfTangents.size() * 2), kGfxBufferTargetVertex, 0, 0, 8, 0});
    d->InitializeBuffer(tangentStream, halfTangents.data(), 0);
    // Position 3, normal 3, tangent 4 floats per vertex.
    GfxBuffer* destination = d->CreateBuffer({static_cast<uint32_t>(strip.size() * 40), kGfxBufferTargetVertex, 1, 0, 40, 0});
    TransformFeedbackSkinPoseBuffer* pose = static_cast<TransformFeedbackSkinPoseBuffer*>(d->CreateGPUSkinPoseBuffer());
    ASSERT_NE(pose, nullptr);
    d->UpdateSkinPoseBuffer(pose, bones);
    VertexChannelsInfo layout{};
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[1] = {0, 12, 0, 3};
    // Read from stream 1 at offset 0, as four half floats. The other channels name stream 0, so
    // the order of the streams array below has to match these numbers.
    layout.channels[2] = {1, 0, kVertexFormatFloat16, 4};
    layout.channels[kSkinBlendWeightsChannel] = {0, 24, 0, 2};
    layout.channels[kSkinBlendIndicesChannel] = {0, 40, 0, 2};
    const VertexStreamGLES streams[2] = {{source, sizeof(SkinVertexGLES), 0}, {tangentStream, 8, 0}};
    ASSERT_TRUE(d->SkinOnGPU(streams, 2, pose, destination, 6, 2, layout, kSkinNormal | kSkinTangent | (uint64_t(1) << 32)));
    float out[6 * 10] = {};
    ASSERT_TRUE(d->ReadbackBuffer(destination, out, sizeof(out), 0));
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(testing::Message() << "vertex " << i);
        float pos[3], normal[3], tangent[3], unused[3];
        CpuSkin(strip[static_cast<size_t>(i)], bones, 2, pos, normal);
        SkinVertexGLES t = strip[static_cast<size_t>(i)];
        // CpuSkin knows no tangent, so the tangent's xyz takes the normal's place in a copy of the
        // vertex, and the normal that comes out is the expected tangent. The position from this
        // second call repeats the first one and is dropped.
        std::copy(&tangents[static_cast<size_t>(i) * 4], &tangents[static_cast<size_t>(i) * 4] + 3, t.normal);
        CpuSkin(t, bones, 2, unused, tangent);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(pos[k], out[i * 10 + k], 1e-4f);
            EXPECT_NEAR(normal[k], out[i * 10 + 3 + k], 1e-4f);
            EXPECT_NEAR(tangent[k], out[i * 10 + 6 + k], 1e-4f);
        }
        // Compared for equality, without the tolerance, because the sign takes no part in the
        // blend. It is the last of the vertex's 10 floats.
        EXPECT_EQ(tangents[static_cast<size_t>(i) * 4 + 3], out[i * 10 + 9]) << "the tangent's sign passes through";
    }
    d->DeleteGPUSkinPoseBuffer(pose);
    EXPECT_TRUE(d->CheckErrors("tangent skinning"));
    d->DeleteBuffer(source);
    d->DeleteBuffer(tangentStream);
    d->DeleteBuffer(destination);
}

// Calls the skinning object directly with requests it has to turn down by returning false.
TEST(GfxDeviceGLESSkinning, BadRequestsAreRefused)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    GpuSkinningGLES& skinning = d->GetSkinning();
    TransformFeedbackSkinPoseBuffer* pose = skinning.CreatePoseBuffer();
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    pose->UpdatePose(&identity, 1);
    GfxBufferDesc small{24, kGfxBufferTargetVertex, 1, 0, 24, 0};
    GfxBuffer* destination = d->CreateBuffer(small);
    VertexStreamGLES stream{destination, 24, 0};
    VertexChannelsInfo layout{};
    EXPECT_FALSE(skinning.SkinMeshWithTransformFeedback(&stream, 1, pose, destination, 8, 3, layout, kSkinPosition, true));
    // Position and normal of 8 vertices need 8 * 24 = 192 bytes, while the destination holds 24,
    // enough for one vertex.
    EXPECT_FALSE(skinning.SkinMeshWithTransformFeedback(&stream, 1, pose, destination, 8, 1, layout, kSkinPosition | kSkinNormal, true));
    // One position takes 12 of the 24 bytes, so the destination is large enough here; what this
    // request lacks is a pose.
    EXPECT_FALSE(skinning.SkinMeshWithTransformFeedback(&stream, 1, nullptr, destination, 1, 1, layout, kSkinPosition, true));
    // A refused request must not leave a program behind, even though the requests above differ in
    // bone count and outputs.
    EXPECT_EQ(0u, skinning.GetProgramCount());
    skinning.DeletePoseBuffer(pose);
    d->DeleteBuffer(destination);
}

namespace
{
// Eight vertices of two bones each (indices i % bones and (i + 1) % bones) in a source buffer, a
// destination of positions and normals, and the check of a destination against the CPU.
struct SkinSceneGLES
{
    // Held by reference and used in the destructor, so the device has to outlive the scene. The
    // tests see to this by making the device first.
    GfxDeviceGLES& d;
    std::vector<SkinVertexGLES> strip;
    // Both buffers belong to the scene. A test that deletes one itself must set the pointer to
    // null, which keeps the destructor from deleting it a second time.
    GfxBuffer* source = nullptr;
    GfxBuffer* destination = nullptr;
    VertexChannelsInfo layout{};

    // The highest bone used is firstBone + bones - 1. It has to exist in the pose, as CpuSkin
    // looks bones up without a range check. With bones = 4 and firstBone = 8, vertex 7 uses bones
    // 11 and 8.
    SkinSceneGLES(GfxDeviceGLES& device, int bones, int firstBone = 0) : d(device)
    {
        for (int i = 0; i < 8; ++i)
        {
            SkinVertexGLES v{};
            v.pos[0] = float(i % 3) - 1.0f;
            v.pos[1] = 0.5f * float(i);
            v.pos[2] = 1.0f - 0.25f * float(i);
            v.normal[1] = 1.0f;
            v.weights[0] = 0.75f; v.weights[1] = 0.25f;
            v.indices[0] = float(firstBone + i % bones); v.indices[1] = float(firstBone + (i + 1) % bones);
            strip.push_back(v);
        }
        source = d.CreateBuffer({static_cast<uint32_t>(strip.size() * sizeof(SkinVertexGLES)), kGfxBufferTargetVertex, 0, 0, sizeof(SkinVertexGLES), 0});
        d.InitializeBuffer(source, strip.data(), 0);
        destination = d.CreateBuffer({static_cast<uint32_t>(strip.size() * 24), kGfxBufferTargetVertex, 1, 0, 24, 0});
        layout.channels[0] = {0, 0, 0, 3};
        layout.channels[1] = {0, 12, 0, 3};
        layout.channels[kSkinBlendWeightsChannel] = {0, 24, 0, 2};
        layout.channels[kSkinBlendIndicesChannel] = {0, 40, 0, 2};
    }
    ~SkinSceneGLES()
    {
        if (source != nullptr)
            d.DeleteBuffer(source);
        if (destination != nullptr)
            d.DeleteBuffer(destination);
    }
    // With flush false the job stays in the queue, and the destination does not have its vertices
    // until something runs that queue. The vertex count of 8 and the two bones repeat what the
    // constructor built.
    bool Skin(GPUSkinPoseBuffer* pose, bool flush)
    {
        const VertexStreamGLES stream{source, sizeof(SkinVertexGLES), 0};
        return d.SkinOnGPU(&stream, 1, pose, destination, 8, 2, layout, kSkinNormal | (uint64_t(flush ? 1 : 0) << 32));
    }
    // Vertices that differ from the CPU's skinning by the pose (0 when all match).
    int Mismatches(const std::vector<Matrix4x4f>& bones)
    {
        float out[8 * 6] = {};
        EXPECT_TRUE(d.ReadbackBuffer(destination, out, sizeof(out), 0));
        int wrong = 0;
        for (int i = 0; i < 8; ++i)
        {
            float pos[3], normal[3];
            CpuSkin(strip[static_cast<size_t>(i)], bones, 2, pos, normal);
            bool same = true;
            // A NaN from the GPU also makes this false, since comparisons with it are false, so
            // such a vertex counts as a mismatch.
            for (int k = 0; k < 3; ++k)
                same = same && std::fabs(pos[k] - out[i * 6 + k]) < 1e-4f && std::fabs(normal[k] - out[i * 6 + 3 + k]) < 1e-4f;
            wrong += same ? 0 : 1;
        }
        return wrong;
    }
};

// The phase shifts the angle and the z offset of every bone, so poses of different phases give
// different vertices. With phase 0.2, bone 2 gets the angle 0.8 and the offset (2, 1, 0.2).
std::vector<Matrix4x4f> PoseGLES(int count, float phase)
{
    std::vector<Matrix4x4f> bones;
    for (int b = 0; b < count; ++b)
        bones.push_back(BoneMatrix(phase + 0.3f * float(b), float(b % 3), 0.5f * float(b), phase - float(b % 2)));
    return bones;
}
}

// The fault: queued jobs kept raw pointers to their buffers and pose, so deleting one before the
// queue ran left the job reading freed memory. Deleting anything a queued job uses runs the queue
// first (its source and pose are still there, so the destination gets its vertices); deleting an
// unrelated buffer leaves the queue alone.
TEST(GfxDeviceGLESSkinning, QueuedJobsRunBeforeWhatTheyUseIsDeleted)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    GpuSkinningGLES& skinning = d->GetSkinning();
    const std::vector<Matrix4x4f> bones = PoseGLES(4, 0.2f);
    enum Deleted { kSource, kPose, kDestination };
    // Each case needs a scene and a pose of its own, because it deletes one of their parts.
    for (Deleted deleted : {kSource, kPose, kDestination})
    {
        SCOPED_TRACE(deleted == kSource ? "source" : deleted == kPose ? "pose" : "destination");
        SkinSceneGLES scene(*d, 4);
        GPUSkinPoseBuffer* pose = d->CreateGPUSkinPoseBuffer();
        ASSERT_NE(nullptr, pose);
        d->UpdateSkinPoseBuffer(pose, bones);
        // Not flushed, so one job waits while the deletions below happen. The next check makes
        // sure of that, as a later count of 0 would otherwise prove nothing.
        ASSERT_TRUE(scene.Skin(pose, false));
        ASSERT_EQ(1u, skinning.GetQueuedJobCount());
        GfxBuffer* unrelated = d->CreateBuffer({64, kGfxBufferTargetVertex, 1, 0, 16, 0});
        d->DeleteBuffer(unrelated);
        EXPECT_EQ(1u, skinning.GetQueuedJobCount()) << "a buffer no job uses does not run the queue";
        if (deleted == kSource)
        {
            d->DeleteBuffer(scene.source);
            scene.source = nullptr;
        }
        else if (deleted == kPose)
            d->DeleteGPUSkinPoseBuffer(pose);
        else
        {
            d->DeleteBuffer(scene.destination);
            scene.destination = nullptr;
        }
        ASSERT_EQ(0u, skinning.GetQueuedJobCount()) << "the job ran while what it uses still existed";
        // With the destination gone there is nothing to read back, so that case rests on the queue
        // count alone.
        if (deleted != kDestination)
        {
            EXPECT_EQ(0, scene.Mismatches(bones));
        }
        if (deleted != kPose)
            d->DeleteGPUSkinPoseBuffer(pose);
        EXPECT_TRUE(d->CheckErrors("deleting what a queued job uses"));
    }
}

// The fault: a job wrote its vertices into the destination's data buffer even when a draw could
// still read it. Like any write, skinning renews a busy destination (the busy one waits in the
// pool) and leaves an idle one in place.
TEST(GfxDeviceGLESSkinning, SkinningRenewsADestinationADrawStillReads)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    DataBufferPool& pool = d->GetBufferPool();
    SkinSceneGLES scene(*d, 4);
    GPUSkinPoseBuffer* pose = d->CreateGPUSkinPoseBuffer();
    ASSERT_NE(nullptr, pose);
    // The GLES type is needed to reach main, the data buffer currently behind the destination.
    // Renewal replaces main while the GfxBuffer stays the same object, so the test compares these
    // pointers.
    GfxBufferGLES* destination = static_cast<GfxBufferGLES*>(scene.destination);
    const DataBufferGLES* idle = destination->main;
    // The check for writing in place means something only if the buffer is idle at the start.
    ASSERT_FALSE(idle->IsInFlight());
    const std::vector<Matrix4x4f> first = PoseGLES(4, 0.1f), second = PoseGLES(4, 1.3f);
    d->UpdateSkinPoseBuffer(pose, first);
    ASSERT_TRUE(scene.Skin(pose, true));
    EXPECT_EQ(idle, destination->main) << "an idle destination is written in place";
    EXPECT_EQ(0, scene.Mismatches(first));

    destination->RecordUse(); // a draw reads the skinned vertices
    const DataBufferGLES* busy = destination->main;
    // Counted just before the second skinning, so the growth by one comes from the busy buffer.
    const size_t pendingBefore = pool.GetPendingCount();
    // A different pose, so that vertices of the first one would count as mismatches if they were
    // still there.
    d->UpdateSkinPoseBuffer(pose, second);
    ASSERT_TRUE(scene.Skin(pose, true));
    EXPECT_NE(busy, destination->main) << "the draw's buffer is not overwritten";
    EXPECT_EQ(pendingBefore + 1, pool.GetPendingCount()) << "it waits in the pool for its frame";
    EXPECT_EQ(0, scene.Mismatches(second));
    d->DeleteGPUSkinPoseBuffer(pose);
    EXPECT_TRUE(d->CheckErrors("renewed destination"));
}

// A pose on the texture method that grows between frames keeps the method and is uploaded whole
// (every bone, the old ones too) into each of the three textures as its turn comes; one that
// shrinks again is sampled at its own height.
TEST(GfxDeviceGLESSkinning, AGrowingPoseOnTheTextureMethodIsUploadedFully)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    // The texture method is reached by lowering the limits the choice reads.
    d->GetWritableCaps().maxVertexUniformComponents = 64;
    d->GetWritableCaps().hasUniformBuffers = false;
    TransformFeedbackSkinPoseBuffer* pose = static_cast<TransformFeedbackSkinPoseBuffer*>(d->CreateGPUSkinPoseBuffer());
    ASSERT_NE(nullptr, pose);
    struct Frame
    {
        int bones;       // in the pose
        int boneCount;   // padded
        int firstBone;   // the scene's vertices use bones firstBone .. firstBone + 3
    };
    // Counts are padded to a multiple of 8: 4 and 5 give 8, 12 gives 16, 20 gives 24. firstBone +
    // 3 stays below the bone count in every row, and rows such as 8 of 12 or 16 of 20 reach the
    // newest bones. Four frames at 20 bones are more than the three textures, so each has its turn
    // at that size.
    const Frame frames[] = {
        {4, 8, 0}, {12, 16, 8}, {12, 16, 0}, {20, 24, 16}, {20, 24, 4}, {20, 24, 12}, {20, 24, 0}, {5, 8, 1}, {5, 8, 0}, {5, 8, 1},
    };
    // The method of the frame before; null in the first frame, when there is nothing to compare
    // with.
    const TFMethod* method = nullptr;
    int frameIndex = 0;
    for (const Frame& f : frames)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frameIndex << ", " << f.bones << " bones, vertices on bones from " << f.firstBone);
        d->BeginFrame();
        // The phase grows with the frame number, so a texture that still held an earlier frame's
        // pose would give wrong vertices.
        const std::vector<Matrix4x4f> bones = PoseGLES(f.bones, 0.4f * float(frameIndex));
        d->UpdateSkinPoseBuffer(pose, bones);
        ASSERT_EQ(f.boneCount, pose->boneCount);
        ASSERT_NE(nullptr, pose->method);
        ASSERT_EQ(kSkinMethodTexture, pose->method->kind);
        if (method != nullptr)
        {
            EXPECT_EQ(method, pose->method) << "the texture method holds any of these counts";
        }
        method = pose->method;
        // Made anew for each frame, as the bone indices are baked into its source buffer. It is
        // destroyed at the end of the loop body, after EndFrame.
        SkinSceneGLES scene(*d, 4, f.firstBone);
        ASSERT_TRUE(scene.Skin(pose, true));
        EXPECT_EQ(0, scene.Mismatches(bones));
        d->EndFrame();
        ++frameIndex;
    }
    d->DeleteGPUSkinPoseBuffer(pose);
    EXPECT_TRUE(d->CheckErrors("growing texture pose"));
}
