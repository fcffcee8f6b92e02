// GPU skinning with the built-in compute kernels on the OpenGL ES device (level 4, llvmpipe): the
// kernels come from the built-in resource file the content builder writes, and the skinned
// vertices read back from the destination buffer are compared with a CPU skinning computed here.
// Runs in its own process: it installs the main device, the kernel loader and the built-in
// resource table.

#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/GfxDevice/SharedSkinPoseData.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/InternalSkinningCompute.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace glestest;

namespace
{
    const int kVertices = 70; // two thread groups, the second partly idle
    const int kBones = 5;
    // Exactly representable as a float and far from any skinned value here, so an untouched float
    // can be tested with plain equality.
    const float kSentinel = -12345.0f;

    // Holds the full data of a vertex; the stream builders below pick the parts that a given bone
    // count and flag set need. The four weights sum to 1.
    struct SourceVertex
    {
        float position[3];
        float normal[3];
        float tangent[4];
        float weight[4];
        int32_t bone[4];
    };

    // Rotation by angle about a unit axis, a per-axis scale, then a translation.
    Matrix4x4f BoneMatrix(float angle, const float axis[3], const float scale[3], const float translate[3])
    {
        // The axis-angle rotation formula. It gives a pure rotation just for an axis of length 1,
        // which MakeBones ensures by dividing by the length.
        const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
        const float x = axis[0], y = axis[1], z = axis[2];
        const float r[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                               {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                               {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
        // Starting from the identity supplies the bottom row 0 0 0 1, which the loop does not
        // write.
        Matrix4x4f m(Matrix4x4f::kIdentity);
        for (int row = 0; row < 3; ++row)
        {
            // Scaling column by column means that a point is scaled along its own axes first, then
            // rotated, then translated.
            for (int col = 0; col < 3; ++col)
                m.Get(row, col) = r[row][col] * scale[col];
            m.Get(row, 3) = translate[row];
        }
        return m;
    }

    // Each bone gets a different axis, angle, uneven scale and offset, so a mixed-up bone index or
    // a transposed matrix shows in the result. Bone 4, for example, turns by 3.1 radians about (1,
    // 4, 2) normalised, scales by (1.4, 0.8, 1.5) and moves by (2, 3, -1).
    std::vector<Matrix4x4f> MakeBones()
    {
        std::vector<Matrix4x4f> bones;
        for (int b = 0; b < kBones; ++b)
        {
            // The length of (1, b, 2), the axis before it is normalised.
            const float len = std::sqrt(1.0f + b * b + 4.0f);
            const float axis[3] = {1.0f / len, b / len, 2.0f / len};
            const float scale[3] = {1.0f + 0.1f * b, 1.0f - 0.05f * b, 0.5f + 0.25f * b};
            const float translate[3] = {0.5f * b, -1.0f + b, 2.0f - 0.75f * b};
            bones.push_back(BoneMatrix(0.3f + 0.7f * b, axis, scale, translate));
        }
        return bones;
    }

    // Vertex 3 names a bone past the poses and vertex 5 a negative one in every slot they use.
    std::vector<SourceVertex> MakeVertices()
    {
        std::vector<SourceVertex> vertices(kVertices);
        for (int i = 0; i < kVertices; ++i)
        {
            SourceVertex& v = vertices[i];
            const float f = (float)i;
            v.position[0] = std::sin(f * 0.37f) * 2.0f;
            v.position[1] = std::cos(f * 0.21f) - 0.5f;
            v.position[2] = f * 0.05f;
            v.normal[0] = std::cos(f * 0.5f);
            v.normal[1] = std::sin(f * 0.5f);
            v.normal[2] = 0.25f;
            v.tangent[0] = -std::sin(f * 0.5f);
            v.tangent[1] = 0.5f;
            v.tangent[2] = std::cos(f * 0.3f);
            v.tangent[3] = (i % 2) != 0 ? -1.0f : 1.0f;
            // Every raw weight is positive, so the sum is never zero. Vertex 0 has 1, 0.5, 0.25
            // and 0.125 with the sum 1.875, which gives about 0.533, 0.267, 0.133 and 0.067.
            const float raw[4] = {1.0f + (i % 3), 0.5f + (i % 5) * 0.25f, 0.25f + (i % 2), 0.125f * (1 + i % 4)};
            const float sum = raw[0] + raw[1] + raw[2] + raw[3];
            for (int k = 0; k < 4; ++k)
            {
                v.weight[k] = raw[k] / sum;
                // The offsets 0, 2, 4 and 6 differ modulo 5, so a vertex names four different
                // bones; vertex 1 gets 1, 3, 0 and 2.
                v.bone[k] = (i + 2 * k) % kBones;
            }
        }
        // Done after the loop, which would otherwise overwrite these indices. Setting all four
        // slots makes the case occur for one, two and four bones alike; index 7 lies past the five
        // poses.
        for (int k = 0; k < 4; ++k)
        {
            vertices[3].bone[k] = kBones + 2;
            vertices[5].bone[k] = -1;
        }
        return vertices;
    }

    // The skin stream a mesh gives for bones per vertex n: the first index; two weights scaled to
    // sum to 1 then two indices; four weights then four indices.
    std::vector<uint8_t> SkinStream(const std::vector<SourceVertex>& vertices, int n)
    {
        std::vector<uint8_t> bytes;
        for (const SourceVertex& v : vertices)
        {
            float weights[4] = {v.weight[0], v.weight[1], v.weight[2], v.weight[3]};
            // The first two of four weights sum to less than 1 and have to be rescaled. For vertex
            // 0, 0.533 and 0.267 become 0.667 and 0.333. CpuSkin does the same scaling, and the
            // two must stay in step.
            if (n == 2)
            {
                const float sum = weights[0] + weights[1];
                weights[0] /= sum;
                weights[1] /= sum;
            }
            // With one bone the stream carries no weight at all, so a vertex takes 4 bytes for n =
            // 1, 16 for n = 2 and 32 for n = 4.
            if (n > 1)
            {
                const uint8_t* w = reinterpret_cast<const uint8_t*>(weights);
                bytes.insert(bytes.end(), w, w + 4 * n);
            }
            const uint8_t* b = reinterpret_cast<const uint8_t*>(v.bone);
            bytes.insert(bytes.end(), b, b + 4 * n);
        }
        return bytes;
    }

    // Positions are always counted; bit 2 adds a normal and bit 4 a tangent. Flags 1, 3, 5 and 7
    // therefore give 3, 6, 7 and 10 floats.
    int FloatsPerVertex(uint32_t flags) { return 3 + ((flags & 2) != 0 ? 3 : 0) + ((flags & 4) != 0 ? 4 : 0); }

    // Interleaves position, normal and tangent without padding. CpuSkin emits its results in this
    // same order, so source, destination and expected values can be compared float by float.
    std::vector<float> VertexStream(const std::vector<SourceVertex>& vertices, uint32_t flags)
    {
        std::vector<float> floats;
        for (const SourceVertex& v : vertices)
        {
            floats.insert(floats.end(), v.position, v.position + 3);
            if (flags & 2)
                floats.insert(floats.end(), v.normal, v.normal + 3);
            if (flags & 4)
                floats.insert(floats.end(), v.tangent, v.tangent + 4);
        }
        return floats;
    }

    // Linear blend skinning: the weighted sum of the vertex's bone matrices (a bone outside the
    // poses counts as the identity) moves the position; its upper 3x3 turns normal and tangent
    // direction, the tangent's sign stays.
    std::vector<float> CpuSkin(const std::vector<SourceVertex>& vertices, const std::vector<Matrix4x4f>& bones, int n, uint32_t flags)
    {
        std::vector<float> out;
        for (const SourceVertex& v : vertices)
        {
            float weights[4] = {v.weight[0], v.weight[1], v.weight[2], v.weight[3]};
            // The one-bone stream holds just an index, so the stored weight, which is below 1,
            // must not scale the result.
            if (n == 1)
                weights[0] = 1.0f;
            if (n == 2)
            {
                const float sum = weights[0] + weights[1];
                weights[0] /= sum;
                weights[1] /= sum;
            }
            // Summed in double, so that rounding in the reference stays well below the tolerance
            // used by the tests.
            double m[16] = {};
            for (int k = 0; k < n; ++k)
            {
                // Vertices 3 and 5 take the identity in each slot. As their weights sum to 1,
                // their positions come out as they went in, apart from rounding.
                const bool inside = v.bone[k] >= 0 && v.bone[k] < (int)bones.size();
                const Matrix4x4f bone = inside ? bones[(size_t)v.bone[k]] : Matrix4x4f(Matrix4x4f::kIdentity);
                for (int e = 0; e < 16; ++e)
                    m[e] += (double)weights[k] * bone.m_Data[e];
            }
            // The matrix is stored column by column, so element (row, col) is m[row + 4 * col].
            // With w = 1 the translation in m[12] to m[14] is added; with w = 0 it drops out, as
            // directions need. Nothing is normalised afterwards.
            auto apply = [&](const float* x, double w, int count) {
                for (int row = 0; row < count; ++row)
                    out.push_back((float)(m[row] * x[0] + m[row + 4] * x[1] + m[row + 8] * x[2] + m[row + 12] * w));
            };
            apply(v.position, 1.0, 3);
            if (flags & 2)
                apply(v.normal, 0.0, 3);
            if (flags & 4)
            {
                apply(v.tangent, 0.0, 3);
                out.push_back(v.tangent[3]);
            }
        }
        return out;
    }

    // The player data as the content builder writes it, with the built-in resources mapped.
    bool BuildPlayerDataOnce()
    {
        static TemporaryFolder* folder = nullptr;
        static bool built = false;
        // The folder pointer doubles as the mark that a build was tried. A failed build is not
        // repeated: later tests get the stored false and stop in SetUp.
        if (folder != nullptr)
            return built;
        folder = TemporaryFolder::NewForProcess();
        // The manager has to exist before the path redirect below is set on it; one that is
        // already there is kept.
        if (GetPersistentManagerPtr() == nullptr)
            InitPathNamePersistentManager();
        std::filesystem::create_directories(*folder / "src");
        std::ofstream(*folder / "src/settings.txt") << "[BuildSettings]\nscene = Assets/A.zolva\n";
        std::ofstream(*folder / "src/level0.txt") << "A - 0 0 0\n";
        std::string error;
        built = ContentBuilder::BuildPlayerData(*folder / "src", *folder / "Data", &error);
        EXPECT_TRUE(built) << error;
        // Lets the fixed library path of the built-in resources lead to the file just written in
        // the temporary folder.
        GetPersistentManager().SetPathRedirect("library/zolva default resources", (*folder / "Data/zolva default resources").c_str());
        return built;
    }

    // Empties the resource table; the kernel text is unloaded first so that it keeps its identity
    // and is read from the file again once the table is back.
    void RemoveBuiltinResources()
    {
        GetBuiltinResourceManager().UnloadResource(nullptr, "internalskinning.compute");
        GetBuiltinResourceManager().DestroyAllResources();
    }

    int gLoads = 0;
    // Stands in front of the real loader to count its calls. Failed loads count too, which the
    // missing-resource test relies on.
    GfxDevice::InternalSkinningKernels* CountingLoader(const char* name)
    {
        ++gLoads;
        return LoadInternalSkinningKernels(name);
    }

    // Gives each test a fresh device, resource table and load count, while the built player data
    // is shared by the whole process.
    class InternalSkinningGLES : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(BuildPlayerDataOnce());
            GetBuiltinResourceManager().RegisterBuiltinResources();
            // This state outlives a single test, so it is created just by the first one that finds
            // it absent.
            if (GetGlobalShaderRenderStatePtr() == nullptr)
                InitializeGlobalShaderRenderState();
            device = MakeDevice(kGLLevelES31AEP, 4, 4);
            ASSERT_NE(device, nullptr);
            ASSERT_TRUE(GetGraphicsCaps().hasComputeShader);
            // The loader compiles on the main device, so the device must be installed before the
            // first skinning call asks for kernels.
            SetGfxDevice(device.get());
            gLoads = 0;
            GfxDevice::SetInternalSkinningLoader(&CountingLoader);
        }
        void TearDown() override
        {
            // The kernels hold programs of this device.
            GfxDevice::SetInternalSkinningLoader(nullptr);
            // TearDown also runs after a fatal failure in SetUp, when the device may still be
            // null.
            if (device)
            {
                // The buffers belong to this device and have to be deleted while it exists. The
                // error check follows, so it covers the deletions as well.
                for (GfxBuffer* b : buffers)
                    device->DeleteBuffer(b);
                EXPECT_TRUE(device->CheckErrors("skinning"));
            }
            // The global pointer is cleared before the device is destroyed, so it never points to
            // a dead object.
            SetGfxDevice(nullptr);
            device.reset();
            RemoveBuiltinResources();
        }

        // Creates a buffer, fills it from data, which must hold at least size bytes, and records
        // it for deletion in TearDown. Tests must not delete the result themselves. The compute
        // ids passed within one test are all different.
        GfxBuffer* Buffer(const void* data, size_t size, uint32_t computeID)
        {
            GfxBuffer* b = device->CreateBuffer(GfxBufferDesc{(uint32_t)size, kGfxBufferTargetVertex, 1, 0, 4, computeID});
            device->InitializeBuffer(b, data, 0);
            buffers.push_back(b);
            return b;
        }

        // Creates the buffer with zeros, 64 bytes per matrix, and then sends the real matrices
        // through the device's pose update. A pose update that did nothing would leave zero
        // matrices and fail the comparisons.
        GfxBuffer* Bones(const std::vector<Matrix4x4f>& bones, uint32_t computeID)
        {
            const std::vector<uint8_t> zeros(bones.size() * 64, 0);
            GfxBuffer* b = Buffer(zeros.data(), zeros.size(), computeID);
            // The update call takes over this reference, so poses must not be touched or released
            // after it.
            SharedSkinPoseData* poses = NewSharedObject<SharedSkinPoseData>(kMemTempAlloc, (int)bones.size());
            std::memcpy(poses->boneMatrices, bones.data(), bones.size() * 64);
            device->UpdateSkinBonePosesCompute(b, poses); // drops the only reference
            return b;
        }

        // Takes a count of floats, not bytes, and reads from the start of the buffer.
        std::vector<float> Read(GfxBuffer* b, size_t floats)
        {
            std::vector<float> out(floats, 0.0f);
            EXPECT_TRUE(device->ReadbackBuffer(b, out.data(), floats * 4, 0));
            return out;
        }

        std::unique_ptr<GfxDeviceGLES> device;
        // Plain pointers without ownership; TearDown hands them back to the device.
        std::vector<GfxBuffer*> buffers;
    };
}

TEST_F(InternalSkinningGLES, EveryKernelMatchesTheCpuSkinningForOneTwoAndFourBones)
{
    const std::vector<Matrix4x4f> bones = MakeBones();
    const std::vector<SourceVertex> vertices = MakeVertices();
    GfxBuffer* boneBuffer = Bones(bones, 100);
    uint32_t nextID = 101;
    LogCapture log;
    // Three bone counts times four flag sets run twelve combinations, one for each kernel. The
    // bone buffer is shared, while the streams and the destination are new each time.
    for (int n : {1, 2, 4})
        for (uint32_t flags : {1u, 3u, 5u, 7u})
        {
            SCOPED_TRACE(testing::Message() << n << " bones per vertex, flags " << flags);
            const std::vector<float> source = VertexStream(vertices, flags);
            const std::vector<uint8_t> skin = SkinStream(vertices, n);
            // One vertex more than is skinned: it must keep its contents.
            const size_t outFloats = (size_t)(kVertices + 1) * FloatsPerVertex(flags);
            // Filling the destination beforehand shows both a vertex that was not written and a
            // write past the end.
            const std::vector<float> sentinel(outFloats, kSentinel);
            // The second stream slot stays null; vertex data goes in the first and skin data in
            // the third.
            GfxBuffer* streams[3] = {Buffer(source.data(), source.size() * 4, nextID), nullptr, Buffer(skin.data(), skin.size(), nextID + 1)};
            GfxBuffer* out = Buffer(sentinel.data(), outFloats * 4, nextID + 2);
            nextID += 3;

            device->SkinOnGPUCompute(streams, nullptr, boneBuffer, out, kVertices, n, flags);

            const std::vector<float> expected = CpuSkin(vertices, bones, n, flags);
            const std::vector<float> got = Read(out, outFloats);
            // The destination has one vertex more than the expected data. With flags 7 that is 700
            // floats expected and 710 read.
            ASSERT_EQ(expected.size() + FloatsPerVertex(flags), got.size());
            // Stops after eight reports per combination, so a wholly wrong kernel does not flood
            // the output.
            int mismatches = 0;
            // The condition is a negated "<=", so a NaN, for which each comparison is false,
            // counts as a mismatch. The tolerance grows with the value: 0.0001 near 0 and 0.0003
            // at 2.
            for (size_t i = 0; i < expected.size() && mismatches < 8; ++i)
                if (!(std::fabs(got[i] - expected[i]) <= 1e-4f * (1.0f + std::fabs(expected[i]))))
                {
                    ADD_FAILURE() << "float " << i << " (vertex " << i / FloatsPerVertex(flags) << "): " << got[i] << " != " << expected[i];
                    ++mismatches;
                }
            for (size_t i = expected.size(); i < got.size(); ++i)
                EXPECT_EQ(kSentinel, got[i]) << "float " << i << " lies past the skinned vertices";
        }
    EXPECT_EQ(0u, log.Count(kLogTypeError));
    // One load serves the twelve combinations, so the kernels come as a set and not one by one.
    EXPECT_EQ(1, gLoads) << "the kernels are loaded once and kept";
}

TEST_F(InternalSkinningGLES, KernelsTakeTheVertexCountOfEachCall)
{
    // The same kernel run again with fewer vertices: only those are rewritten.
    const std::vector<Matrix4x4f> bones = MakeBones();
    const std::vector<SourceVertex> vertices = MakeVertices();
    const std::vector<float> source = VertexStream(vertices, 3);
    const std::vector<uint8_t> skin = SkinStream(vertices, 4);
    const std::vector<float> sentinel(source.size(), kSentinel);
    GfxBuffer* streams[3] = {Buffer(source.data(), source.size() * 4, 1), nullptr, Buffer(skin.data(), skin.size(), 2)};
    GfxBuffer* boneBuffer = Bones(bones, 3);
    GfxBuffer* out = Buffer(sentinel.data(), sentinel.size() * 4, 4);
    // Skins 10 of the 70 vertices with four bones, positions and normals.
    device->SkinOnGPUCompute(streams, nullptr, boneBuffer, out, 10, 4, 3);
    const std::vector<float> expected = CpuSkin(vertices, bones, 4, 3);
    const std::vector<float> got = Read(out, source.size());
    for (size_t i = 0; i < source.size(); ++i)
    {
        // Flags 3 give 6 floats per vertex, so 10 vertices end at float 60. From there on the
        // sentinel must be intact, although the source and skin streams hold data for all 70.
        if (i < 60)
            EXPECT_NEAR(expected[i], got[i], 1e-4f * (1.0f + std::fabs(expected[i]))) << i;
        else
            EXPECT_EQ(kSentinel, got[i]) << i;
    }
}

TEST_F(InternalSkinningGLES, AMissingKernelResourceIsReportedLeavesTheDestinationAndIsLoadedLater)
{
    const std::vector<Matrix4x4f> bones = MakeBones();
    const std::vector<SourceVertex> vertices = MakeVertices();
    const std::vector<float> source = VertexStream(vertices, 1);
    const std::vector<uint8_t> skin = SkinStream(vertices, 1);
    const std::vector<float> sentinel(source.size(), kSentinel);
    GfxBuffer* streams[3] = {Buffer(source.data(), source.size() * 4, 1), nullptr, Buffer(skin.data(), skin.size(), 2)};
    GfxBuffer* boneBuffer = Bones(bones, 3);
    GfxBuffer* out = Buffer(sentinel.data(), sentinel.size() * 4, 4);

    // The resource table no longer lists the kernels.
    RemoveBuiltinResources();
    {
        LogCapture log;
        // Called twice to show that a failed load is not remembered: each call tries again and
        // logs its own error.
        device->SkinOnGPUCompute(streams, nullptr, boneBuffer, out, kVertices, 1, 1);
        device->SkinOnGPUCompute(streams, nullptr, boneBuffer, out, kVertices, 1, 1);
        EXPECT_EQ(2u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains(
                          "The resource internalskinning.compute could not be loaded from the resource file!")));
    }
    EXPECT_EQ(2, gLoads) << "every call tries the load again";
    // Compared exactly, since a call without kernels must not write to the destination at all.
    EXPECT_EQ(sentinel, Read(out, sentinel.size()));

    // Once the table is back, the next call must recover without a new device or new buffers. That
    // is the third load, after the two that failed.
    GetBuiltinResourceManager().RegisterBuiltinResources();
    device->SkinOnGPUCompute(streams, nullptr, boneBuffer, out, kVertices, 1, 1);
    EXPECT_EQ(3, gLoads);
    const std::vector<float> expected = CpuSkin(vertices, bones, 1, 1);
    const std::vector<float> got = Read(out, source.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(expected[i], got[i], 1e-4f * (1.0f + std::fabs(expected[i]))) << i;
}

TEST_F(InternalSkinningGLES, KernelTextThatDoesNotCompileOrLacksItsVersionLineIsRefused)
{
    {
        LogCapture log;
        // Has a valid version line but a body with an undeclared name, so the failure comes from
        // the compiler. The error must give the kernel's number and defines, since one text is
        // compiled in several variants.
        EXPECT_EQ(nullptr, InternalSkinningComputeKernels::Create(*device, core::string("#version 310 es\nlayout(local_size_x = 64) in;\nvoid main() { oops; }\n"),
                                                                  "Test/Broken"));
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("Test/Broken: kernel 0 (#define SKIN_BONES 1")));
    }
    {
        LogCapture log;
        // GLSL requires the version directive ahead of other code, so defines cannot simply be put
        // in front of the text. A text without that line is refused with a message of its own.
        EXPECT_EQ(nullptr, InternalSkinningComputeKernels::Create(*device, core::string("void main() {}\n"), "Test/NoVersion"));
        log.Expect(kLogTypeError, "Test/NoVersion: the kernel text does not start with a version line");
        EXPECT_TRUE(log.Verify());
    }
    {
        // Without a main device there is nothing to compile on.
        LogCapture log;
        SetGfxDevice(nullptr);
        EXPECT_EQ(nullptr, LoadInternalSkinningKernels("internalskinning.compute"));
        // Put back before the checks, because the rest of the test and TearDown still work with
        // this device.
        SetGfxDevice(device.get());
        log.Expect(kLogTypeError, "internalskinning.compute: no graphics device to compile the kernels on");
        EXPECT_TRUE(log.Verify());
    }
    // The stored kernel text compiles into twelve kernels, each with its own defines.
    Object* stored = GetBuiltinResourceManager().GetResource(nullptr, "internalskinning.compute");
    // Both assertions must come before the cast below, which does not check the type itself.
    ASSERT_NE(nullptr, stored);
    ASSERT_TRUE(stored->Is<TextAsset>());
    InternalSkinningComputeKernels* kernels = InternalSkinningComputeKernels::Create(*device, static_cast<TextAsset*>(stored)->GetText(), "Test/Stored");
    ASSERT_NE(nullptr, kernels);
    EXPECT_EQ(12, kernels->GetShader().GetKernelCount());
    // The number encodes the variant as 4 * g + normals + 2 * tangents, where g is 0, 1 or 2 for
    // one, two or four bones. So 10 = 4 * 2 + 2 means four bones with tangents, and 5 = 4 * 1 + 1
    // means two bones with normals.
    EXPECT_EQ(core::string("#define SKIN_BONES 4\n#define SKIN_NORMALS 0\n#define SKIN_TANGENTS 1\n"), InternalSkinningComputeKernels::KernelDefines(10));
    EXPECT_EQ(core::string("#define SKIN_BONES 2\n#define SKIN_NORMALS 1\n#define SKIN_TANGENTS 0\n"), InternalSkinningComputeKernels::KernelDefines(5));
    // Create leaves ownership with the caller. The kernels hold programs of the device, so they
    // have to go before TearDown destroys it.
    delete kernels;
}
