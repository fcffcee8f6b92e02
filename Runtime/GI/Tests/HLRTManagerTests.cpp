// The engine's update-manager side: pool sizing, the worker hand-off, thread start and stop,
// and the light conversions.
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

namespace
{
    // Live threads of this process named "EnlightenWorker".
    int HLRTLiveWorkerThreads()
    {
        int count = 0;
        DIR* dir = opendir("/proc/self/task");
        // -1 matches no expected count, so a failed open cannot pass for "no workers left".
        if (dir == nullptr)
            return -1;
        while (dirent* entry = readdir(dir))
        {
            // Skips the "." and ".." entries; the others are named by thread id.
            if (entry->d_name[0] == '.')
                continue;
            // Linux keeps at most 15 characters of a thread name, which is exactly the length of
            // "EnlightenWorker". A thread that ends between the listing and this open yields an
            // empty name and is not counted.
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name == "EnlightenWorker")
                ++count;
        }
        closedir(dir);
        return count;
    }

    // The count once it settles: a new thread names itself shortly after it starts.
    int HLRTSettledWorkerThreads(int expected)
    {
        int count = HLRTLiveWorkerThreads();
        // Polls until the count matches or the tries run out, then returns the last count, so a
        // timeout shows up as a wrong number in the caller's check. It stops at the first match,
        // so a count still on its way past the expected value would be accepted.
        for (int i = 0; i < 2000 && count != expected; ++i)
        {
            Thread::Sleep(0.001);
            count = HLRTLiveWorkerThreads();
        }
        return count;
    }

    // Records the thread and index of every step; each processor does `steps` steps.
    class HLRTRecordingContext : public Enlighten::TaskContext
    {
    public:
        explicit HLRTRecordingContext(int steps) : m_Steps(steps) {}
        bool Step(int32_t threadIndex) override
        {
            // Several workers step the same context at once, so the lock covers both the set and
            // the counters.
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(pthread_self());
            // The count goes up before the comparison: with 4 steps the calls return true, true,
            // true, false. A worker that stops at the first false therefore leaves exactly 4 here.
            const int done = ++perIndex[threadIndex];
            return done < m_Steps;
        }
        std::mutex mutex;
        std::set<pthread_t> threads;
        // Indexed by threadIndex without a check, so a test may use at most 16 processors, and one
        // fewer if it reads the slot after the last.
        int perIndex[16] = {};
    private:
        int m_Steps;
    };
}

TEST(HLRTManager, GIThreadCountFollowsTheTierShare)
{
    struct Case { int usage; int processors; int expected; };
    // The rows give the share first, but GIThreadCount takes the processors first. 50% of 6 is 3;
    // 49% of 4 is 1.96 and is cut to 1; 150% is held to the 4 processors; and a zero or negative
    // share, or no processors, still gives one thread.
    const Case cases[] = {
        {0, 4, 1}, {-20, 8, 1}, {25, 2, 1}, {50, 6, 3}, {150, 4, 4}, {100, 4, 4},
        // k = 2 is the first count used as is; just below it gives 1.
        {50, 4, 2}, {49, 4, 1}, {100, 1, 1}, {0, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GIThreadCount(c.processors, c.usage)) << c.usage << "% of " << c.processors;
}

TEST(HLRTManager, ExecuteHandsEachProcessorToItsWorkerAndWaits)
{
    for (int threads : {1, 3})
    {
        SCOPED_TRACE(threads);
        HLRTThreadGroup* group = ZOLVA_NEW(HLRTThreadGroup, kMemGI)(threads);
        // The capture has to exist before StartThreads, which logs the line looked for below.
        LogCapture log;
        group->StartThreads();
        EXPECT_NE(std::string::npos, log.ConsoleText().find("Setting up " + std::to_string(threads) + " worker threads for Enlighten.\n"));
        EXPECT_EQ(threads, HLRTSettledWorkerThreads(threads));
        // Repeating the hand-off on the same threads shows that workers go back to waiting and can
        // be woken again.
        for (int round = 0; round < 3; ++round)
        {
            // A new context starts the counts at zero for the round. It lives on this stack frame,
            // which works because Execute returns after the workers have finished with it.
            HLRTRecordingContext context(4);
            std::vector<Enlighten::TaskProcessor> processors((size_t)threads);
            for (int i = 0; i < threads; ++i)
            {
                // The processors share one context and differ by index, which is how the steps can
                // be told apart afterwards.
                processors[(size_t)i].context = &context;
                processors[(size_t)i].threadIndex = i;
            }
            group->Execute(processors.data(), "Enlighten Solvers");
            // Every processor ran all its steps before Execute returned, none on the caller.
            for (int i = 0; i < threads; ++i)
                EXPECT_EQ(4, context.perIndex[i]) << i;
            // The slot after the last valid index must stay untouched.
            EXPECT_EQ(0, context.perIndex[threads]);
            EXPECT_EQ(0u, context.threads.count(pthread_self()));
            // As many distinct threads as processors means that no worker took over another's
            // share.
            EXPECT_EQ((size_t)threads, context.threads.size());
        }
        // There is no StopThreads call here: releasing the group has to end its workers itself.
        group->Release();
        EXPECT_EQ(0, HLRTSettledWorkerThreads(0));
    }
}

TEST(HLRTManager, StartThreadsTwiceJoinsTheFirstSetAndStopWakesBlockedWorkers)
{
    HLRTThreadGroup* group = ZOLVA_NEW(HLRTThreadGroup, kMemGI)(2);
    LogCapture log;
    group->StopThreads();   // nothing started: nothing happens
    EXPECT_EQ(0, HLRTSettledWorkerThreads(0));
    group->StartThreads();
    group->StartThreads();
    EXPECT_EQ(2, HLRTSettledWorkerThreads(2));
    // Had the first set not been joined, four would show once all have named themselves.
    Thread::Sleep(0.01);
    EXPECT_EQ(2, HLRTLiveWorkerThreads());
    // The second start replaces the thread list instead of adding to it.
    EXPECT_EQ(2u, group->GetThreads().size());
    // The workers are blocked on their start semaphores: stopping must wake and join them.
    group->StopThreads();
    EXPECT_EQ(0, HLRTSettledWorkerThreads(0));
    // Stopping keeps the two slots and sets them to null, so the size still tells the configured
    // count, not the running one.
    EXPECT_EQ(2u, group->GetThreads().size());
    for (Thread* thread : group->GetThreads())
        EXPECT_EQ(nullptr, thread);
    const std::string console = log.ConsoleText();
    size_t setups = 0;
    // Counts the setup messages by searching on from one past each hit; the two starts must have
    // logged one each.
    for (size_t at = console.find("Setting up 2 worker threads"); at != std::string::npos; at = console.find("Setting up 2 worker threads", at + 1))
        ++setups;
    EXPECT_EQ(2u, setups);
    group->Release();
}

TEST(HLRTManager, UpdateManagerSolvesItsAtlasedSystemsOnTheWorkers)
{
    HLRTThreadGroup* group = ZOLVA_NEW(HLRTThreadGroup, kMemGI)(3);
    const Enlighten::UpdateManagerProperties properties = HLRTManager::MakeProperties(Enlighten::kOutputFormatRGBM, 1, group);
    EXPECT_EQ(6u, properties.m_IrradianceOutputFormat);
    EXPECT_EQ(1u, properties.m_SolveType);
    // Properties can be made without a thread group, as the solve type and format do not depend on
    // it.
    EXPECT_EQ(0u, HLRTManager::MakeProperties(Enlighten::kOutputFormatRGB9E5, 0, nullptr).m_SolveType);
    EXPECT_EQ(5u, HLRTManager::MakeProperties(Enlighten::kOutputFormatRGB9E5, 0, nullptr).m_IrradianceOutputFormat);
    EXPECT_EQ(~0ull, properties.m_WorkerThreadAffinity);
    HLRTManager* manager = HLRTManager::Create(properties);
    ASSERT_NE(nullptr, manager);

    Enlighten::RadSystemCore* core = GeoNew<Enlighten::RadSystemCore>(16, "test core");
    const uint32_t size[2] = {2, 2};
    std::memcpy(core->metadata + 16, size, 8);
    Enlighten::SurfaceTexel texel = {{0, 0, 0}, {0, 0, 1}};
    core->precompute.payload = Geo::AlignedMalloc(sizeof(texel), 16, "test surface");
    std::memcpy(core->precompute.payload, &texel, sizeof(texel));
    core->precompute.length = sizeof(texel);

    Enlighten::BaseSystem* system = manager->AllocateSystem(core);
    ASSERT_NE(nullptr, system);
    AtlasedSystem* atlased = dynamic_cast<AtlasedSystem*>(system);
    ASSERT_NE(nullptr, atlased);
    AtlasTextureSet set;
    // The count starts at 2 and the same set is then assigned twice. Once the manager has released
    // the system it must be back at 0, so assigning a set again must not leak a use.
    set.users.store(2);
    atlased->SetAtlasSet(&set);
    atlased->SetAtlasSet(&set);
    std::vector<uint8_t> pixels(4, 0), dirPixels(4, 0);
    // One object plays both the texture and its updater over plain memory, so the begin, end and
    // commit calls have nothing to do. It sits on the stack and borrows its pixel vector, hence
    // the empty Release().
    struct HLRTPixels : Enlighten::IGpuTexture, Enlighten::IGpuTextureUpdater
    {
        explicit HLRTPixels(std::vector<uint8_t>* p) : p(p) {}
        void Release() override {}
        IGpuTextureUpdater* GetUpdater() override { return this; }
        void* GetPixels() override { return p->data(); }
        int32_t GetRowBytes() override { return 4; }
        int32_t GetFlags() override { return 0; }
        int32_t GetLayerCount() override { return 1; }
        void BeginUpdate() override {}
        void EndUpdate() override {}
        void CommitUpdate() override {}
        void CancelUpdate() override {}
        bool HasFormat(int32_t) override { return true; }
        std::vector<uint8_t>* p;
    } irradiance(&pixels), direction(&dirPixels);
    Enlighten::SystemSolutionSpace* space = manager->AllocateSystemSolutionSpace(core, &irradiance, &direction, Enlighten::kOutputFormatRGBM);
    ASSERT_NE(nullptr, space);
    system->SetSolutionSpaces(space);
    // Adding the system and setting its albedo are queued, and take effect in the Update() and
    // FlushCommands() calls below.
    manager->EnqueueAddSystem(system);
    Enlighten::SystemAlbedoData albedo;
    albedo.emission[0] = 1.0f;
    manager->EnqueueSetSystemAlbedo(core->GetSystemId(), albedo);
    {
        LogCapture log;
        manager->Update();
        // After the flush the system must be registered with no work pending, which makes the
        // results below readable from this thread.
        manager->FlushCommands();
        EXPECT_TRUE(manager->IsSystemRegistered(core->GetSystemId()));
        EXPECT_EQ(0, system->GetPendingWork());
        // The post-solve notification marked both slots dirty and valid.
        EXPECT_EQ(1, set.dirty[0].load());
        EXPECT_EQ(1, set.dirty[1].load());
        EXPECT_EQ(1, set.valid[0].load());
        EXPECT_EQ(1, set.valid[1].load());
        EXPECT_FALSE(space->HasNewResult());
        manager->StopUpdateThread();
        // The message is in this inner capture, so the workers were started after it was made, not
        // when the manager was created.
        EXPECT_NE(std::string::npos, log.ConsoleText().find("Setting up 3 worker threads for Enlighten.\n"));
        EXPECT_EQ(0, HLRTSettledWorkerThreads(0));
    }
    // Emission (1, 0, 0) in RGBM, range 5: M = 0.2 rounded up to 52/255, red = 1 / (52 / 255 * 5).
    EXPECT_EQ((uint8_t)std::floor(1.0f / (std::ceil(0.2f * 255.0f) / 255.0f * 5.0f) * 255.0f + 0.5f), pixels[0]);
    EXPECT_EQ(0, pixels[1]);
    // The fourth channel holds the multiplier, the same rounded value that the red check above
    // divides by.
    EXPECT_EQ((uint8_t)std::ceil(0.2f * 255.0f), pixels[3]);
    manager->Release();   // releases the system (users back to 0) and the group
    EXPECT_EQ(0, set.users.load());
    manager = nullptr;
    // The test frees the solution space and the core itself, and does so after the manager has let
    // go of the system that uses them.
    GeoDelete(space, "Enlighten solution space");
    Enlighten::ReleaseSystemCore(core);
}

TEST(HLRTManager, LightConversions)
{
    SharedLightData* light = new SharedLightData(kMemDefault);
    light->m_Type = kLightSpot;
    light->m_SpotAngle = 90.0f;
    // The tangent of the half angle is scaled, not the angle: at 90 degrees tan(45) is 1, so the
    // result is 2 * atan(0.71875), about 71.4 degrees.
    EXPECT_FLOAT_EQ((float)(2.0 * std::atan(0.71875)), GISpotAngle(*light));
    light->m_SpotAngle = 30.0f;
    EXPECT_FLOAT_EQ((float)(2.0 * std::atan(std::tan(15.0 / 180.0 * M_PI) * 0.71875)), GISpotAngle(*light));
    for (int type : {(int)kLightPoint, (int)kLightDirectional})
    {
        // The spot angle is still 30 here, so the 0 comes from the type alone.
        light->m_Type = type;
        EXPECT_EQ(0.0f, GISpotAngle(*light)) << type;
    }

    // Gamma path (no graphics settings: intensities are not linear).
    ASSERT_FALSE(GetLightsUseLinearIntensity());
    struct ColorCase { float intensity, bounce, channel; float expected; };
    // Intensity, bounce and channel are multiplied first and the product is made linear. 2 x 0.5 x
    // 1 is 1 and stays 1; 2 x 1 x 1 is 2 and becomes 2^2.2, about 4.59, where converting the
    // channel first would give 2. The 0.04045 row sits on the last value of the straight segment.
    const ColorCase cases[] = {
        {1.0f, 0.0f, 0.8f, 0.0f},
        {1.0f, 1.0f, 0.04045f, 0.04045f / 12.92f},
        {1.0f, 1.0f, 0.5f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f)},
        {2.0f, 0.5f, 1.0f, 1.0f},
        {2.0f, 1.0f, 1.0f, std::pow(2.0f, 2.2f)}};
    for (const ColorCase& c : cases)
    {
        light->m_Intensity = c.intensity;
        light->m_BounceIntensity = c.bounce;
        light->m_Color = ColorRGBAf(c.channel, c.channel, c.channel, 0.5f);
        float out[4];
        GILightColor(*light, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(c.expected, out[i]) << c.channel << " x " << c.intensity << " x " << c.bounce;
        // Alpha is scaled by intensity and bounce but not made linear: 2 x 1 x 0.5 gives 1.
        EXPECT_FLOAT_EQ(c.intensity * c.bounce * 0.5f, out[3]);
    }
    light->Release();
}
