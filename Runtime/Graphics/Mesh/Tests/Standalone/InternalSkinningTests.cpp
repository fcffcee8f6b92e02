// Skinning with the built-in compute kernels: kernel choice, thread groups, the bindings of a
// dispatch and the pose upload after the producing job. The kernel loader is process-wide, hence
// a program of its own.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedSkinPoseData.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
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
    testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new SkinningEnvironment);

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
    RecordingKernels gKernels;
    int gLoads = 0;
    bool gLoadFails = true;
    GfxDevice::InternalSkinningKernels* Loader(const char* name)
    {
        ++gLoads;
        EXPECT_STREQ(name, "internalskinning.compute");
        return gLoadFails ? nullptr : &gKernels;
    }

    class UploadRecordingDevice : public GfxDevice
    {
    public:
        std::vector<uint8_t> uploaded;
        ComputeBufferID target = 0;
        size_t offset = 99;
        void SetComputeBufferData(ComputeBufferID buffer, GfxBytes data, size_t at) override
        {
            target = buffer;
            offset = at;
            uploaded.assign((const uint8_t*)data.data, (const uint8_t*)data.data + data.size);
        }
    };

    std::string Id(const char* name) { return std::to_string(PropertyNameToID(name)); }
}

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
        if (c.ok)
        {
            EXPECT_EQ(kernel, c.kernel) << c.bones << " " << c.flags;
            EXPECT_EQ(groups, c.groups) << c.vertices;
        }
    }
}

TEST(InternalSkinning, DispatchBindsInOrderAndRetriesAFailedLoad)
{
    GfxDevice::SetInternalSkinningLoader(&Loader);
    GfxDevice device;
    GfxBuffer source{GfxBufferDesc{64, 0, 0, 0, 4, 11}}, skin{GfxBufferDesc{64, 0, 0, 0, 4, 12}}, bones{GfxBufferDesc{64, 0, 0, 0, 4, 13}},
        out{GfxBufferDesc{64, 0, 0, 0, 4, 14}};
    GfxBuffer* streams[3] = {&source, nullptr, &skin};

    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 65, 2, 3);
    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 65, 2, 3);
    EXPECT_EQ(gLoads, 2); // a failed load is tried again
    EXPECT_TRUE(gKernels.calls.empty());

    gLoadFails = false;
    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 65, 2, 3);
    const std::vector<std::string> expected = {
        "int " + Id("g_VertCount") + "=65",         "buffer k5 " + Id("g_mBones") + "=13", "buffer k5 " + Id("g_SourceVBO") + "=11",
        "buffer k5 " + Id("g_SourceSkin") + "=12", "buffer k5 " + Id("g_MeshVertsOut") + "=14", "dispatch k5 2,1,1",
    };
    EXPECT_EQ(gKernels.calls, expected);

    // Kept after the first load; invalid flags dispatch nothing.
    gKernels.calls.clear();
    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 10, 4, 9);
    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 10, 4, 0);
    EXPECT_TRUE(gKernels.calls.empty());
    EXPECT_EQ(gLoads, 3);
    device.SkinOnGPUCompute(streams, nullptr, &bones, &out, 10, 4, 7);
    ASSERT_FALSE(gKernels.calls.empty());
    EXPECT_EQ(gKernels.calls.back(), "dispatch k11 1,1,1");
    GfxDevice::SetInternalSkinningLoader(nullptr);
}

namespace
{
    void ComputePoses(void* data)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SharedSkinPoseData* poses = static_cast<SharedSkinPoseData*>(data);
        for (int b = 0; b < poses->boneCount; ++b)
            for (int i = 0; i < 16; ++i)
                poses->boneMatrices[b].m_Data[i] = (float)(b * 16 + i);
        poses->Release(); // the job's reference
    }
}

TEST(InternalSkinning, PoseUploadWaitsForTheJobAndDropsItsReference)
{
    SharedSkinPoseData* poses = NewSharedObject<SharedSkinPoseData>(kMemTempAlloc, 3);
    memset(poses->boneMatrices, 0, 3 * 64);
    poses->Retain(); // one for the job, one for the device
    ScheduleJob(poses->fence, &ComputePoses, poses);
    UploadRecordingDevice device;
    GfxBuffer bones{GfxBufferDesc{192, 0, 0, 0, 64, 21}};
    device.UpdateSkinBonePosesCompute(&bones, poses);
    EXPECT_EQ(device.target, 21u);
    EXPECT_EQ(device.offset, 0u);
    ASSERT_EQ(device.uploaded.size(), 3u * 64);
    for (int i = 0; i < 48; ++i)
    {
        float f;
        memcpy(&f, device.uploaded.data() + i * 4, 4);
        EXPECT_EQ(f, (float)i);
    }
}
