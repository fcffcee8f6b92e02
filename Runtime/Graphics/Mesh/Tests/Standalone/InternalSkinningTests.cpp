// Skinning with the built-in compute kernels: kernel choice, thread groups, the bindings of a
// dispatch and the pose upload after the producing job. The kernel loader is process-wide, hence
// a program of its own.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedSkinPoseData.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Brackets the whole test run rather than each test: static initialisation runs before the job
    // system starts, and teardown stops the job system before destroying it.
    class SkinningEnvironment : public testing::Environment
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
    // Registered during static initialisation, so it is in place before the tests run. GoogleTest
    // takes ownership of the object, so nothing here deletes it.
    testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new SkinningEnvironment);

    // Stands in for real compute kernels and writes every call as text into one list, so a single
    // comparison checks the arguments and the order of bindings against the dispatch.
    struct RecordingKernels : GfxDevice::InternalSkinningKernels
    {
        std::vector<std::string> calls;
        void SetInt(int name, int value) override { calls.push_back("int " + std::to_string(name) + "=" + std::to_string(value)); }
        void SetBuffer(int kernel, int name, ComputeBufferID buffer) override
        {
            calls.push_back("buffer k" + std::to_string(kernel) + " " + std::to_string(name) + "=" + std::to_string(buffer));
        }
        void Dispatch(int kernel, int x, int y, int z) override
        {
            calls.push_back("dispatch k" + std::to_string(kernel) + " " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z));
        }
    };
    // The loaded kernels are owned by the device layer; the test keeps a view of the last ones.
    RecordingKernels* gKernels = nullptr;
    // Counts attempts, failed ones included, because it is raised before gLoadFails is looked at.
    int gLoads = 0;
    bool gLoadFails = true;
    // Hands out a new object per successful load. Ownership passes to the caller, so gKernels is
    // valid only until the loader is next changed.
    GfxDevice::InternalSkinningKernels* Loader(const char* name)
    {
        ++gLoads;
        EXPECT_STREQ(name, "internalskinning.compute");
        if (gLoadFails)
            return nullptr;
        gKernels = new RecordingKernels;
        return gKernels;
    }

    class UploadRecordingDevice : public GfxDevice
    {
    public:
        std::vector<uint8_t> uploaded;
        ComputeBufferID target = 0;
        // Starts at a value the test does not expect, so a final 0 proves that the upload really
        // passed offset 0.
        size_t offset = 99;
        void SetComputeBufferData(ComputeBufferID buffer, GfxBytes data, size_t at) override
        {
            target = buffer;
            offset = at;
            // Copies the bytes during the call, since the pose memory behind the pointer may be
            // released before the test looks at them.
            uploaded.assign((const uint8_t*)data.data, (const uint8_t*)data.data + data.size);
        }
    };

    // Expected strings go through the same name lookup as the bindings, so no numeric id is
    // hard-coded.
    std::string Id(const char* name) { return std::to_string(PropertyNameToID(name)); }
}

// The table fits kernel = (flags >> 1) + 0, 4 or 8 for 1, 2 or 4 bones: 2 bones with flags 7 give
// 3 + 4 = 7. Groups are vertices / 64 rounded up, so 64 gives 1 and 65 gives 2. Zero vertices are
// still accepted, with 0 groups. Refused are flags without bit 0 (0 and 2), flags with a bit above
// the lowest three (9), and 3 bones.
TEST(InternalSkinning, KernelIndexAndThreadGroups)
{
    struct Case
    {
        int vertices, bones;
        uint32_t flags;
        bool ok;
        int kernel, groups;
    } cases[] = {
        {10, 1, 1, true, 0, 1},  {10, 1, 3, true, 1, 1},   {10, 1, 5, true, 2, 1},   {10, 1, 7, true, 3, 1},   {10, 2, 1, true, 4, 1},
        {10, 2, 7, true, 7, 1},  {10, 4, 7, true, 11, 1},  {10, 4, 1, true, 8, 1},   {64, 1, 1, true, 0, 1},   {65, 1, 1, true, 0, 2},
        {0, 1, 1, true, 0, 0},   {10, 1, 0, false, 0, 0},  {10, 1, 2, false, 0, 0},  {10, 1, 9, false, 0, 0},  {10, 3, 1, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        int kernel = -1, groups = -1;
        EXPECT_EQ(GfxDevice::GetSkinningDispatch(c.vertices, c.bones, c.flags, &kernel, &groups), c.ok) << c.bones << " " << c.flags;
        // Outputs are compared only for accepted input; the zeros in the refused rows are fillers.
        if (c.ok)
        {
            EXPECT_EQ(kernel, c.kernel) << c.bones << " " << c.flags;
            EXPECT_EQ(groups, c.groups) << c.vertices;
        }
    }
}

TEST(InternalSkinning, DispatchBindsInOrderAndRetriesAFailedLoad)
{
    // Whatever an earlier test loaded goes with the loader change; the loads are counted from here.
    GfxDevice::SetInternalSkinningLoader(nullptr);
    // The loader change above deletes earlier kernels, so an old pointer would dangle and would
    // also defeat the null check after the failed loads.
    gKernels = nullptr;
    gLoads = 0;
    gLoadFails = true;
    GfxDevice::SetInternalSkinningLoader(&Loader);
    GfxDevice device;
    // Room for 65 vertices of the widest layout (40 bytes, 32 skin bytes).
    GfxBuffer source{GfxBufferDesc{2600, 0, 0, 0, 4, 11}}, skin{GfxBufferDesc{2080, 0, 0, 0, 4, 12}}, bones{GfxBufferDesc{64, 0, 0, 0, 4, 13}},
        out{GfxBufferDesc{2600, 0, 0, 0, 4, 14}};
    // The skin buffer belongs in slot 2; slot 1 stays empty in these calls.
    GfxBuffer* streams[3] = {&source, nullptr, &skin};

    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 65, 2, 3);
    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 65, 2, 3);
    EXPECT_EQ(gLoads, 2); // a failed load is tried again
    EXPECT_EQ(gKernels, nullptr);

    gLoadFails = false;
    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 65, 2, 3);
    ASSERT_NE(gKernels, nullptr);
    // Flags 3 with 2 bones select kernel 1 + 4 = 5, and 65 vertices need 2 groups. The ids 11 to
    // 14 are the last values in the buffer descriptions above, which shows each buffer reaching
    // its own name.
    const std::vector<std::string> expected = {
        "int " + Id("g_VertCount") + "=65",         "buffer k5 " + Id("g_mBones") + "=13", "buffer k5 " + Id("g_SourceVBO") + "=11",
        "buffer k5 " + Id("g_SourceSkin") + "=12", "buffer k5 " + Id("g_MeshVertsOut") + "=14", "dispatch k5 2,1,1",
    };
    EXPECT_EQ(gKernels->calls, expected);

    // Kept after the first load; invalid flags and no vertices dispatch nothing.
    gKernels->calls.clear();
    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 0, 4, 7);
    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 10, 4, 9);
    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 10, 4, 0);
    EXPECT_TRUE(gKernels->calls.empty());
    // Two failed loads plus one successful one; the later calls reuse the loaded kernels.
    EXPECT_EQ(gLoads, 3);
    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 10, 4, 7);
    ASSERT_FALSE(gKernels->calls.empty());
    EXPECT_EQ(gKernels->calls.back(), "dispatch k11 1,1,1");
    GfxDevice::SetInternalSkinningLoader(nullptr);
    gKernels = nullptr; // deleted with the loader change
}

TEST(InternalSkinning, BuffersShorterThanTheVerticesNeedAreRefusedWithAnError)
{
    // Set here so that this test does not depend on the state another test left behind.
    gLoadFails = false;
    GfxDevice::SetInternalSkinningLoader(&Loader);
    GfxDevice device;
    // 65 vertices with normals and tangents (40 bytes each) and four bones (32 bytes each).
    const uint32_t vertexBytes = 65 * 40, skinBytes = 65 * 32;
    // Each refused row shortens exactly one buffer, so the message must name that one. The valid
    // row stays first so that kernels are loaded before the refused rows inspect their record.
    struct Case
    {
        uint32_t source, skin, bones, out;
        const char* message;
    } cases[] = {
        {vertexBytes, skinBytes, 64, vertexBytes, nullptr},
        {vertexBytes - 1, skinBytes, 64, vertexBytes, "SkinOnGPUCompute: the source vertex buffer holds 2599 bytes, 2600 are needed for 65 vertices"},
        {vertexBytes, skinBytes - 4, 64, vertexBytes, "SkinOnGPUCompute: the skin buffer holds 2076 bytes, 2080 are needed for 65 vertices"},
        {vertexBytes, skinBytes, 60, vertexBytes, "SkinOnGPUCompute: the bone buffer holds 60 bytes, 64 are needed for 65 vertices"},
        {vertexBytes, skinBytes, 64, 40, "SkinOnGPUCompute: the destination buffer holds 40 bytes, 2600 are needed for 65 vertices"},
    };
    for (const Case& c : cases)
    {
        GfxBuffer source{GfxBufferDesc{c.source, 0, 0, 0, 4, 11}}, skin{GfxBufferDesc{c.skin, 0, 0, 0, 4, 12}},
            bones{GfxBufferDesc{c.bones, 0, 0, 0, 4, 13}}, out{GfxBufferDesc{c.out, 0, 0, 0, 4, 14}};
        GfxBuffer* streams[3] = {&source, nullptr, &skin};
        // A fresh capture for each row keeps one row's error from counting in the next.
        LogCapture log;
        device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 65, 4, 7);
        ASSERT_NE(gKernels, nullptr);
        if (c.message == nullptr)
        {
            EXPECT_EQ(log.Count(), 0u);
            ASSERT_FALSE(gKernels->calls.empty());
            EXPECT_EQ(gKernels->calls.back(), "dispatch k11 2,1,1");
        }
        else
        {
            log.Expect(kLogTypeError, c.message);
            EXPECT_TRUE(log.Verify());
            EXPECT_TRUE(gKernels->calls.empty()) << c.message;
        }
        // All rows share the same kernels, so calls left over from the valid row would make the
        // refused rows look as if they had dispatched.
        gKernels->calls.clear();
    }
    // A 2-bone layout needs 16 skin bytes per vertex; positions alone 12 vertex bytes.
    GfxBuffer source{GfxBufferDesc{65 * 12, 0, 0, 0, 4, 11}}, skin{GfxBufferDesc{65 * 16, 0, 0, 0, 4, 12}}, bones{GfxBufferDesc{64, 0, 0, 0, 4, 13}},
        out{GfxBufferDesc{65 * 12, 0, 0, 0, 4, 14}};
    GfxBuffer* streams[3] = {&source, nullptr, &skin};
    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 65, 2, 1);
    // An exact fit is accepted: one integer, four buffers and one dispatch make six calls.
    EXPECT_EQ(gKernels->calls.size(), 6u);
    gKernels->calls.clear();
    {
        LogCapture log;
        // One more vertex needs 66 * 12 = 792 bytes. The skin buffer is now short as well (1056
        // needed, 1040 held), but the source buffer is the one reported.
        device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 66, 2, 1);
        log.Expect(kLogTypeError, "SkinOnGPUCompute: the source vertex buffer holds 780 bytes, 792 are needed for 66 vertices");
        EXPECT_TRUE(log.Verify());
        // The skin buffer sits in slot 1 here, which does not count as supplying it.
        GfxBuffer* noSkin[3] = {&source, &skin, nullptr};
        device.SkinOnGPUCompute(noSkin, nullptr, &bones, &out, 65, 2, 1);
        log.Expect(kLogTypeError, "SkinOnGPUCompute: the source, skin, bone or destination buffer is missing");
        EXPECT_TRUE(log.Verify());
    }
    EXPECT_TRUE(gKernels->calls.empty());
    GfxDevice::SetInternalSkinningLoader(nullptr);
    gKernels = nullptr;
}

namespace
{
    void ComputePoses(void* data)
    {
        // Delays the writes so that an upload that did not wait for the job would most likely see
        // the zeroed matrices.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SharedSkinPoseData* poses = static_cast<SharedSkinPoseData*>(data);
        // Every float gets its own index across all bones, e.g. bone 2, element 5 holds 37, so a
        // shifted or truncated upload shows up.
        for (int b = 0; b < poses->boneCount; ++b)
            for (int i = 0; i < 16; ++i)
                poses->boneMatrices[b].m_Data[i] = (float)(b * 16 + i);
        // Must come last: once the reference is given up, the matrices may be freed.
        poses->Release(); // the job's reference
    }
}

TEST(InternalSkinning, PoseUploadWaitsForTheJobAndDropsItsReference)
{
    SharedSkinPoseData* poses = NewSharedObject<SharedSkinPoseData>(kMemTempAlloc, 3);
    memset(poses->boneMatrices, 0, 3 * 64);
    // Taken before scheduling, because the job may finish and release its reference at any moment
    // after that.
    poses->Retain(); // one for the job, one for the device
    ScheduleJob(poses->fence, &ComputePoses, poses);
    UploadRecordingDevice device;
    GfxBuffer bones{GfxBufferDesc{192, 0, 0, 0, 64, 21}};
    // Uses up the remaining reference after waiting on the fence, so the test neither releases nor
    // reads poses from here on.
    device.UpdateSkinBonePosesCompute(&bones, poses);
    EXPECT_EQ(device.target, 21u);
    EXPECT_EQ(device.offset, 0u);
    ASSERT_EQ(device.uploaded.size(), 3u * 64);
    for (int i = 0; i < 48; ++i)
    {
        float f;
        // Copies the bytes out instead of casting the pointer, which avoids reading a byte array
        // as floats. Whole numbers up to 47 are exact in a float, so plain equality is enough.
        memcpy(&f, device.uploaded.data() + i * 4, 4);
        EXPECT_EQ(f, (float)i);
    }
}
