// The kit's update manager: command order, flush and stop, the one-bounce solve into caller
// pixel memory, and the refusals of outputs that are too small.
#include "Platform/Enlighten/UpdateManager.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using namespace Enlighten;

    // Caller pixel memory behind the kit's texture interface.
    class KitTestTexture : public IGpuTexture, public IGpuTextureUpdater
    {
    public:
        // The 0xcd fill tells untouched bytes from written ones. The buffer's size follows from
        // rowBytes, so a test can pass rows wider than the texels, to get padding, or too narrow,
        // to provoke a refusal.
        KitTestTexture(int32_t width, int32_t height, int32_t rowBytes) : rowBytes(rowBytes), pixels((size_t)rowBytes * (size_t)height, 0xcd) { (void)width; }
        void Release() override {}
        IGpuTextureUpdater* GetUpdater() override { return this; }
        void* GetPixels() override { return pixels.data(); }
        int32_t GetRowBytes() override { return rowBytes; }
        int32_t GetFlags() override { return 0; }
        int32_t GetLayerCount() override { return 1; }
        // The bytes as each update began and ended, to show that the kit writes only inside one.
        void BeginUpdate() override
        {
            // Copies the whole buffer: a write before this call shows in atBegin as something
            // other than 0xcd, a write after EndUpdate as a difference between pixels and atEnd.
            ++begins;
            atBegin = pixels;
        }
        void EndUpdate() override
        {
            ++ends;
            atEnd = pixels;
        }
        void CommitUpdate() override {}
        void CancelUpdate() override {}
        bool HasFormat(int32_t) override { return true; }
        uint32_t Texel(int x, int y) const
        {
            uint32_t v;
            // Four bytes a texel, with rows rowBytes apart: in a 12-byte row, texel (1, 1) starts
            // at byte 16. The memcpy avoids reading a byte buffer through a uint32_t pointer.
            std::memcpy(&v, pixels.data() + (size_t)y * (size_t)rowBytes + (size_t)x * 4, 4);
            return v;
        }
        int32_t rowBytes;
        std::vector<uint8_t> pixels;
        int begins = 0;
        int ends = 0;
        std::vector<uint8_t> atBegin, atEnd;
    };

    // A core whose output is 2w x 2h (texture w x h) with the given surface texels.
    RadSystemCore* MakeKitCore(uint64_t guid, uint32_t texWidth, uint32_t texHeight, const std::vector<SurfaceTexel>& texels)
    {
        // Made with the kit's GeoNew, so the tests give it back through ReleaseSystemCore and not
        // with delete.
        RadSystemCore* core = GeoNew<RadSystemCore>(16, "test core");
        Geo::GeoGuid id;
        id.a = guid;
        id.b = guid * 3;
        // The metadata starts with the 16-byte GUID, followed by width and height as two uint32_t.
        std::memcpy(core->metadata, &id, 16);
        // The size is stored doubled: a 3x2 texture goes in as 6x4.
        const uint32_t size[2] = {texWidth * 2, texHeight * 2};
        std::memcpy(core->metadata + 16, size, 8);
        const size_t bytes = texels.size() * sizeof(SurfaceTexel);
        // An empty texel list leaves the payload as constructed and the length 0.
        if (bytes > 0)
        {
            core->precompute.payload = Geo::AlignedMalloc(bytes, 16, "test surface");
            std::memcpy(core->precompute.payload, texels.data(), bytes);
        }
        core->precompute.length = (uint32_t)bytes;
        return core;
    }

    SurfaceTexel KitTexel(float px, float py, float pz, float nx, float ny, float nz)
    {
        SurfaceTexel t;
        t.position[0] = px; t.position[1] = py; t.position[2] = pz;
        t.normal[0] = nx; t.normal[1] = ny; t.normal[2] = nz;
        return t;
    }

    // The falloff formula the default table holds, evaluated by the test itself.
    float KitFalloffFormula(float d)
    {
        // d is the distance as a fraction of the light's range. Beyond x = 0.64 (d = 0.8) a linear
        // fade brings the curve to zero at the range. For d = 0.9: x = 0.81, 1 / 21.25 = 0.0471,
        // times 1 - 0.17 / 0.36 = 0.528, gives about 0.0248.
        const float x = d * d;
        if (x > 1.0f)
            return 0.0f;
        float f = 1.0f / (25.0f * x + 1.0f);
        if (x >= 0.64f)
            f *= 1.0f - (x - 0.64f) / 0.36f;
        return f;
    }

    // Linear interpolation between the formula's values at the table distances (falling).
    float KitInterpolatedFalloff(float t)
    {
        if (t >= 1.0f)
            return 0.0f;
        // The distances fall as the index rises, so the enclosing pair has entry i at or above t
        // and entry i + 1 at or below it. The weight is 0 at entry i and 1 at entry i + 1.
        for (int i = 0; i + 1 < kFalloffEntries; ++i)
            if (t <= kFalloffDistances[i] && t >= kFalloffDistances[i + 1])
            {
                const float a = KitFalloffFormula(kFalloffDistances[i]), b = KitFalloffFormula(kFalloffDistances[i + 1]);
                return a + (b - a) * (kFalloffDistances[i] - t) / (kFalloffDistances[i] - kFalloffDistances[i + 1]);
            }
        // Reached only when no pair encloses t; 1 is the formula's value at distance 0.
        return 1.0f;
    }

    // Unpacks three 9-bit mantissas, red lowest, that share the 5-bit exponent in the top bits.
    // The 24 is the exponent bias 15 plus the 9 mantissa bits: exponent 16 with mantissa 256 gives
    // 256 / 256 = 1.0.
    void KitDecode9E5(uint32_t v, float out[3])
    {
        const float scale = std::ldexp(1.0f, (int)(v >> 27) - 24);
        out[0] = (float)(v & 511u) * scale;
        out[1] = (float)((v >> 9) & 511u) * scale;
        out[2] = (float)((v >> 18) & 511u) * scale;
    }

    // Records which thread ran it and in which order.
    struct KitOrderLog
    {
        // Commands may run on the update thread. The test reads the vectors without the lock, but
        // only after an inline run, a flush or a stop, when no command is pending.
        std::mutex mutex;
        std::vector<int> order;
        std::vector<std::thread::id> threads;
    };

    // Writes its index and its thread under one lock, so order[i] and threads[i] describe the same
    // command.
    class KitOrderCommand : public Command
    {
    public:
        KitOrderCommand(KitOrderLog* log, int index) : m_Log(log), m_Index(index) {}
        void Execute(MultithreadCpuUpdateManager&) override
        {
            std::lock_guard<std::mutex> lock(m_Log->mutex);
            m_Log->order.push_back(m_Index);
            m_Log->threads.push_back(std::this_thread::get_id());
        }
    private:
        // Borrowed: the log has to live until the command has run.
        KitOrderLog* m_Log;
        int m_Index;
    };

    Command* NewKitOrderCommand(KitOrderLog* log, int index) { return GeoNew<KitOrderCommand>(alignof(KitOrderCommand), "Enlighten command", log, index); }

    // A pool that runs every processor inline and counts its calls and their threads.
    class KitCountingThreadGroup : public IThreadGroup
    {
    public:
        explicit KitCountingThreadGroup(int32_t threads) : m_Threads(threads) {}
        // The group lives on the test's stack, so Release records the call instead of deleting the
        // object.
        void Release() override { released = true; }
        void StartThreads() override { ++starts; startThread = std::this_thread::get_id(); }
        void StopThreads() override { ++stops; }
        // Counts its reads through a mutable member, because the method is const; the first test
        // expects a single read while the manager is constructed.
        int32_t GetNumThreads() const override { ++numThreadsReads; return m_Threads; }
        void Execute(TaskProcessor* processors, const char* stage) override
        {
            ++executes;
            lastStage = stage;
            // Each processor is run on the calling thread until ExecuteTaskStep reports no further
            // work, then the next one starts. No real threads are needed, so the results do not
            // depend on scheduling.
            for (int32_t i = 0; i < m_Threads; ++i)
                while (ExecuteTaskStep(processors[i].context, processors[i].threadIndex)) {}
        }
        int32_t m_Threads;
        // Atomic because the update thread calls the group while the test thread reads the
        // counters.
        std::atomic<int> starts{0}, stops{0}, executes{0};
        mutable std::atomic<int> numThreadsReads{0};
        std::thread::id startThread;
        std::string lastStage;
        bool released = false;
    };
}

// Covers both routes of EnqueueCommand: inline on the caller while no update thread runs, queued
// after the first Update, and inline again after StopUpdateThread.
TEST(EnlightenKit, CommandsRunAtOnceWithoutTheUpdateThreadAndInIssueOrderOnIt)
{
    KitCountingThreadGroup group(2);
    UpdateManagerProperties properties;
    properties.m_ThreadGroup = &group;
    {
        // The manager has its own scope, so its destructor has run by the time group.released is
        // checked at the end.
        MultithreadCpuUpdateManager manager(&properties, nullptr);
        EXPECT_EQ(1, group.numThreadsReads.load());
        KitOrderLog log;
        // This command takes slot 0 of the log, which is why command i of the loop below is looked
        // up at slot i + 1.
        manager.EnqueueCommand(NewKitOrderCommand(&log, -1));
        ASSERT_EQ(1u, log.order.size());
        EXPECT_EQ(std::this_thread::get_id(), log.threads[0]);
        EXPECT_FALSE(manager.IsUpdateThreadRunning());

        manager.Update();
        EXPECT_TRUE(manager.IsUpdateThreadRunning());
        // More commands than the ring holds: the issuer waits, nothing is lost or reordered.
        const int kCommands = 2500;
        for (int i = 0; i < kCommands; ++i)
            manager.EnqueueCommand(NewKitOrderCommand(&log, i));
        // Waits for the queue to drain; without it, reading the log's size would race with the
        // update thread.
        manager.FlushCommands();
        EXPECT_FALSE(manager.IsBusy());
        ASSERT_EQ((size_t)kCommands + 1, log.order.size());
        for (int i = 0; i < kCommands; ++i)
        {
            ASSERT_EQ(i, log.order[(size_t)i + 1]);
            ASSERT_NE(std::this_thread::get_id(), log.threads[(size_t)i + 1]);
        }
        EXPECT_EQ(1, group.starts.load());
        // StartThreads is expected on the update thread, not on the thread that called Update.
        EXPECT_NE(std::this_thread::get_id(), group.startThread);
        // Only a lower bound, since the number of solves made while commands arrive depends on
        // timing.
        EXPECT_GE(manager.GetSolveCount(), 1u);

        manager.StopUpdateThread();
        EXPECT_FALSE(manager.IsUpdateThreadRunning());
        EXPECT_EQ(1, group.stops.load());
        manager.EnqueueCommand(NewKitOrderCommand(&log, 9999));
        EXPECT_EQ(9999, log.order.back());
        EXPECT_EQ(std::this_thread::get_id(), log.threads.back());
    }
    EXPECT_TRUE(group.released);
}

// Compares the table with the formula at its distances, then checks that values between two
// entries are interpolated linearly instead of being taken from the formula.
TEST(EnlightenKit, FalloffTableIsInterpolatedBetweenItsDistances)
{
    float table[kFalloffEntries];
    GetDefaultFalloffTable(table);
    for (int i = 0; i < kFalloffEntries; ++i)
        EXPECT_FLOAT_EQ(KitFalloffFormula(kFalloffDistances[i]), table[i]) << i;
    // One literal value, so that a mistake shared by KitFalloffFormula and the table would still
    // show.
    EXPECT_NEAR(0.0793201f, table[2], 1e-6f);
    // Exactly at the range nothing arrives; just inside something does.
    EXPECT_EQ(0.0f, EvaluateFalloff(table, 1.0f));
    EXPECT_GT(EvaluateFalloff(table, 0.99f), 0.0f);
    EXPECT_EQ(1.0f, EvaluateFalloff(table, 0.0f));
    for (int i = 2; i + 1 < kFalloffEntries; ++i)
    {
        // On a table distance the lookup has to return the entry itself; halfway between two, the
        // mean of both, which the curved formula would miss.
        EXPECT_FLOAT_EQ(table[i], EvaluateFalloff(table, kFalloffDistances[i])) << i;
        const float mid = 0.5f * (kFalloffDistances[i] + kFalloffDistances[i + 1]);
        EXPECT_NEAR(0.5f * (table[i] + table[i + 1]), EvaluateFalloff(table, mid), 1e-6f) << i;
    }
}

// Solves one small system for each pair of output format and light, then recomputes every texel by
// hand and compares it with the packed pixels within the format's rounding step.
TEST(EnlightenKit, OneBounceSolveWritesTheFormulaIntoCallerPixels)
{
    // Texels on the z = 0 plane facing +z, one facing away; lights placed at the table's
    // distances so the expected falloff is the formula at that distance.
    const float range = 4.0f;
    // Stored row by row, so texel (x, y) is entry y * 2 + x. The tilted normal (0.6, 0, 0.8) has
    // unit length. The last texel faces away from the lights, so its cosine clamps to 0 and it
    // gets only emission and environment.
    std::vector<SurfaceTexel> texels = {
        KitTexel(0, 0, 0, 0, 0, 1), KitTexel(1, 0, 0, 0, 0, 1), KitTexel(0, 1, 0, 0.6f, 0, 0.8f), KitTexel(0, 0, 0, 0, 0, -1)};
    struct LightCase
    {
        const char* name;
        SolverLight light;
    };
    SolverLight point;
    point.type = kSolverLightPoint;
    point.colour[0] = 2.0f; point.colour[1] = 1.0f; point.colour[2] = 0.5f;
    point.position[0] = 0; point.position[1] = 0; point.position[2] = range * kFalloffDistances[8];
    point.range = range;
    SolverLight sun;
    sun.type = kSolverLightDirectional;
    sun.colour[0] = 0.25f; sun.colour[1] = 0.5f; sun.colour[2] = 1.0f;
    // The direction runs from the light into the scene, so the test negates it; a texel facing +z
    // gets a cosine of 0.8.
    sun.direction[0] = 0; sun.direction[1] = -0.6f; sun.direction[2] = -0.8f;
    SolverLight spotOff = point;
    spotOff.type = kSolverLightSpot;
    spotOff.direction[0] = 1; spotOff.direction[1] = 0; spotOff.direction[2] = 0;   // points sideways: nothing lit
    spotOff.spotAngle = 0.5f;
    const LightCase cases[] = {{"point", point}, {"directional", sun}, {"spot outside its cone", spotOff}};
    const float environment[3] = {0.1f, 0.2f, 0.3f};
    SystemAlbedoData albedo;
    albedo.albedo[0] = 0.8f; albedo.albedo[1] = 0.5f; albedo.albedo[2] = 0.25f;
    albedo.emission[0] = 0.05f; albedo.emission[1] = 0.0f; albedo.emission[2] = 0.1f;

    // Each combination builds its own core, manager and outputs, so no light, albedo or pixel
    // carries over into the next.
    for (uint32_t format : {kOutputFormatRGB9E5, kOutputFormatRGBM})
        for (const LightCase& lightCase : cases)
        {
            SCOPED_TRACE(std::string(lightCase.name) + (format == kOutputFormatRGBM ? " RGBM" : " RGB9e5"));
            RadSystemCore* core = MakeKitCore(7, 2, 2, texels);
            MultithreadCpuUpdateManager manager(nullptr, nullptr);
            BaseSystem* system = manager.AllocateSystem(core);
            ASSERT_NE(nullptr, system);
            // Irradiance rows are 12 bytes for two 4-byte texels, which leaves 4 padding bytes a
            // row for the check further down. Direction rows are packed at 8 bytes.
            KitTestTexture irradiance(2, 2, 12), direction(2, 2, 8);
            SystemSolutionSpace* space = manager.AllocateSystemSolutionSpace(core, &irradiance, &direction, format);
            ASSERT_NE(nullptr, space);
            system->SetSolutionSpaces(space);
            ASSERT_TRUE(manager.AddSystemNow(system));
            manager.EnqueueSetSystemAlbedo(system->GetId(), albedo);
            const float envTexels[6] = {0.0f, 0.1f, 0.2f, 0.2f, 0.3f, 0.4f};   // mean (0.1, 0.2, 0.3)
            // The count is in texels, not floats: six floats are two RGB colours.
            manager.EnqueueSetEnvironment(envTexels, 2);
            Geo::GeoGuid lightId;
            lightId.a = 1;
            manager.EnqueueSetLight(lightId, lightCase.light);
            manager.Update();
            // The flags and the pixels below are read only after this wait, when the solve has
            // finished.
            manager.FlushCommands();
            EXPECT_TRUE(space->HasNewResult());
            EXPECT_TRUE(space->IsOutputValid(0));
            EXPECT_TRUE(space->IsOutputValid(1));
            EXPECT_EQ(0, system->GetPendingWork());
            // Stopped before the pixels are compared, so no later solve can be writing them or
            // raise the begin and end counts.
            manager.StopUpdateThread();
            // One update an output, and no byte written outside it: the owner of the pixels
            // may upload them at any other time.
            for (const KitTestTexture* output : {&irradiance, &direction})
            {
                EXPECT_EQ(1, output->begins);
                EXPECT_EQ(1, output->ends);
                EXPECT_EQ(std::vector<uint8_t>(output->pixels.size(), 0xcd), output->atBegin);
                EXPECT_EQ(output->pixels, output->atEnd);
            }

            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x)
                {
                    const SurfaceTexel& t = texels[(size_t)y * 2 + (size_t)x];
                    float toLight[3];
                    float falloff = 1.0f;
                    const SolverLight& l = lightCase.light;
                    if (l.type == kSolverLightDirectional)
                        for (int c = 0; c < 3; ++c) toLight[c] = -l.direction[c];
                    else
                    {
                        float d = 0;
                        // d first sums the squared components; the square root below turns it into
                        // the length that normalises toLight.
                        for (int c = 0; c < 3; ++c) { toLight[c] = l.position[c] - t.position[c]; d += toLight[c] * toLight[c]; }
                        d = std::sqrt(d);
                        for (int c = 0; c < 3; ++c) toLight[c] /= d;
                        // The on-axis texel sits exactly at a table distance; the others between two.
                        falloff = KitInterpolatedFalloff(d / l.range);
                        if (l.type == kSolverLightSpot)
                            falloff = 0.0f;
                    }
                    const float ndotl = std::max(0.0f, t.normal[0] * toLight[0] + t.normal[1] * toLight[1] + t.normal[2] * toLight[2]);
                    float expected[3];
                    // Emission plus albedo times the arriving light. For the sun on texel 0, red
                    // is 0.05 + 0.8 * (0.1 + 0.25 * 0.8 * 1) = 0.29.
                    for (int c = 0; c < 3; ++c)
                        expected[c] = albedo.emission[c] + albedo.albedo[c] * (environment[c] + l.colour[c] * ndotl * falloff);
                    const uint32_t packed = irradiance.Texel(x, y);
                    float got[3];
                    float tolerance;
                    if (format == kOutputFormatRGB9E5)
                    {
                        KitDecode9E5(packed, got);
                        // All channels share the exponent of the largest one, whose mantissa is at
                        // least 256, so one step is at most a 256th of the largest value, even for
                        // a much darker channel.
                        tolerance = std::max(expected[0], std::max(expected[1], expected[2])) / 256.0f;
                    }
                    else
                    {
                        // The top byte holds the multiplier as a fraction of kRGBMRange, and the
                        // colour bytes are fractions of that multiplier. One colour step is
                        // therefore m / 255; the small addend covers float rounding.
                        const float m = (float)(packed >> 24) / 255.0f * kRGBMRange;
                        for (int c = 0; c < 3; ++c)
                            got[c] = (float)((packed >> (8 * c)) & 255u) / 255.0f * m;
                        tolerance = m / 255.0f + 1e-4f;
                    }
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(expected[c], got[c], tolerance) << "texel " << x << "," << y << " channel " << c;
                    // The direction output stores the texel's normal mapped from -1..1 to 0..255
                    // with rounding: -1 gives 0, 0 gives 128 and 1 gives 255. It does not depend
                    // on the light.
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ((int)std::floor((t.normal[c] * 0.5f + 0.5f) * 255.0f + 0.5f), (int)direction.pixels[(size_t)y * 8 + (size_t)x * 4 + (size_t)c]);
                }
            // Bytes past the rectangle's width are never written.
            for (int y = 0; y < 2; ++y)
                for (int b = 8; b < 12; ++b)
                    EXPECT_EQ(0xcd, irradiance.pixels[(size_t)y * 12 + (size_t)b]);
            // The system goes first, since it was set up with both the space and the core. The
            // core must still exist for the next line, which takes the ID from it.
            manager.RemoveSystemNow(system->GetId());
            EXPECT_FALSE(manager.IsSystemRegistered(core->GetSystemId()));
            manager.ReleaseSolutionSpace(space);
            ReleaseSystemCore(core);
        }
}

// Probes have no normal, so no cosine enters: each expected channel is the environment plus the
// light's colour times the falloff at the probe's distance.
TEST(EnlightenKit, ProbesGetTheLightSumAsTheirL0Term)
{
    MultithreadCpuUpdateManager manager(nullptr, nullptr);
    RadProbeSetCore* core = GeoNew<RadProbeSetCore>(16, "test probe core");
    // Four floats a probe with the position in the first three: one probe at the origin, one at z
    // = 3.
    const float positions[8] = {0, 0, 0, 1, 0, 0, 3, 1};
    // Three floats a probe. The -1 fill makes a channel that the solve skips fail the comparison.
    float output[6] = {-1, -1, -1, -1, -1, -1};
    BaseProbeSet* probes = manager.AllocateProbeSet(core, positions, 2, output, 6);
    ASSERT_NE(nullptr, probes);
    ASSERT_TRUE(manager.AddProbeSetNow(probes));
    SolverLight light;
    light.type = kSolverLightPoint;
    light.colour[0] = 1; light.colour[1] = 2; light.colour[2] = 3;
    // Puts the light at a table distance from the first probe, so the bare formula applies there.
    // The second probe's distance is |3 - z| / 4 of the range, which needs the interpolated value.
    light.position[2] = 4.0f * kFalloffDistances[14];
    light.range = 4.0f;
    Geo::GeoGuid id;
    manager.SetLightNow(id, light);
    const float env[3] = {0.5f, 0.25f, 0.125f};
    manager.SetEnvironmentNow(env);
    // No update thread was started, so the result can be read as soon as this returns.
    manager.SolveNow();
    EXPECT_EQ(1u, probes->GetUpdateCounter());
    const float f0 = KitFalloffFormula(kFalloffDistances[14]);
    const float f1 = KitInterpolatedFalloff(std::fabs(3.0f - light.position[2]) / 4.0f);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(env[c] + light.colour[c] * f0, output[c], 1e-5f);
        EXPECT_NEAR(env[c] + light.colour[c] * f1, output[3 + c], 1e-5f);
    }
    ReleaseProbeSetCore(core);
}

// Tries each size limit from both sides or just below it, and expects a null result together with
// the exact error text.
TEST(EnlightenKit, OutputsTooSmallForTheirDataAreRefused)
{
    MultithreadCpuUpdateManager manager(nullptr, nullptr);
    RadProbeSetCore* probeCore = GeoNew<RadProbeSetCore>(16, "test probe core");
    const float positions[12] = {};
    std::vector<float> output(9);
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Enlighten: the probe output holds 8 floats, 3 probes need 9.");
        // The vector really has 9 floats; only the stated count of 8 is too small, so the refusal
        // rests on that argument.
        EXPECT_EQ(nullptr, manager.AllocateProbeSet(probeCore, positions, 3, output.data(), 8));
        EXPECT_TRUE(log.Verify());
    }
    BaseProbeSet* fits = manager.AllocateProbeSet(probeCore, positions, 3, output.data(), 9);
    ASSERT_NE(nullptr, fits);
    // This set was never added to the manager, so the test still owns it and deletes it.
    GeoDelete(fits, "Enlighten probe set");
    ReleaseProbeSetCore(probeCore);

    std::vector<SurfaceTexel> texels(6, KitTexel(0, 0, 0, 0, 0, 1));
    RadSystemCore* core = MakeKitCore(3, 3, 2, texels);
    struct RowCase { int32_t rowBytes; bool accepted; };
    // Three texels of 4 bytes need 12 bytes a row: 12 is the smallest accepted value and 11 is one
    // byte short.
    for (const RowCase& rowCase : {RowCase{12, true}, RowCase{11, false}})
    {
        KitTestTexture irradiance(3, 2, rowCase.rowBytes);
        LogCapture log;
        if (!rowCase.accepted)
            log.Expect(kLogTypeError, "Enlighten: an output of 3x2 texels needs pixel memory of at least 12 bytes a row.");
        SystemSolutionSpace* space = manager.AllocateSystemSolutionSpace(core, &irradiance, nullptr, kOutputFormatRGBM);
        EXPECT_EQ(rowCase.accepted, space != nullptr) << rowCase.rowBytes;
        // Also called in the refused case, where space is null.
        manager.ReleaseSolutionSpace(space);
        EXPECT_TRUE(log.Verify());
    }
    {
        KitTestTexture irradiance(3, 2, 12);
        LogCapture log;
        log.Expect(kLogTypeError, "Enlighten: output format 7 is not supported.");
        EXPECT_EQ(nullptr, manager.AllocateSystemSolutionSpace(core, &irradiance, nullptr, 7));
        EXPECT_TRUE(log.Verify());
    }
    ReleaseSystemCore(core);

    // Surface data one texel short of the output.
    RadSystemCore* shortCore = MakeKitCore(4, 3, 2, std::vector<SurfaceTexel>(5, KitTexel(0, 0, 0, 0, 0, 1)));
    {
        LogCapture log;
        // Five texels of six floats are 5 * 24 = 120 bytes, while a 3x2 output needs 144.
        log.Expect(kLogTypeError, "Enlighten: the system's surface data (120 bytes) does not match its 3x2 output.");
        EXPECT_EQ(nullptr, manager.AllocateSystem(shortCore));
        EXPECT_TRUE(log.Verify());
    }
    ReleaseSystemCore(shortCore);
}

// Sends the same albedo data first to a GUID nobody registered and then to the real system, so the
// second solve proves that the data itself would have shown.
TEST(EnlightenKit, AlbedoForAnUnknownSystemHasNoEffect)
{
    MultithreadCpuUpdateManager manager(nullptr, nullptr);
    RadSystemCore* core = MakeKitCore(9, 1, 1, {KitTexel(0, 0, 0, 0, 0, 1)});
    BaseSystem* system = manager.AllocateSystem(core);
    ASSERT_NE(nullptr, system);
    KitTestTexture irradiance(1, 1, 4);
    SystemSolutionSpace* space = manager.AllocateSystemSolutionSpace(core, &irradiance, nullptr, kOutputFormatRGB9E5);
    system->SetSolutionSpaces(space);
    ASSERT_TRUE(manager.AddSystemNow(system));
    SystemAlbedoData data;
    data.emission[0] = 1.0f;
    Geo::GeoGuid other;
    other.a = 12345;
    manager.EnqueueSetSystemAlbedo(other, data);
    manager.SolveNow();
    // The solve did write, since the fill pattern is gone, but it wrote black: the emission has
    // not reached this system.
    EXPECT_EQ(0u, irradiance.Texel(0, 0));
    manager.EnqueueSetSystemAlbedo(system->GetId(), data);
    manager.SolveNow();
    float got[3];
    KitDecode9E5(irradiance.Texel(0, 0), got);
    // Exact comparison works because 1.0 has an exact RGB9e5 form, mantissa 256 times 2^-8.
    EXPECT_FLOAT_EQ(1.0f, got[0]);
    EXPECT_FLOAT_EQ(0.0f, got[1]);
    manager.RemoveSystemNow(system->GetId());
    manager.ReleaseSolutionSpace(space);
    ReleaseSystemCore(core);
}

// Sends hand-built command objects instead of the Enqueue helpers, and reads the input lighting
// back to see what each light command did.
TEST(EnlightenKit, QueuedParameterAndLightCommandsReachTheirTargets)
{
    MultithreadCpuUpdateManager manager(nullptr, nullptr);
    // One texel at the origin facing +z.
    RadSystemCore* core = MakeKitCore(21, 1, 1, {KitTexel(0, 0, 0, 0, 0, 1)});
    BaseSystem* system = manager.AllocateSystem(core);
    ASSERT_NE(nullptr, system);
    ASSERT_TRUE(manager.AddSystemNow(system));
    manager.Update();   // from here on commands queue

    SystemAlbedoData white;
    for (int c = 0; c < 3; ++c)
        white.albedo[c] = 1.0f;
    Geo::GeoGuid unknown;
    unknown.a = 77;
    typedef SetParameterCommand<BaseSystem, SystemAlbedoData> AlbedoCommand;
    // Carries a GUID, a BaseSystem member function and its argument. Nothing has this GUID; the
    // black solve further down shows that the call reached no system.
    manager.EnqueueCommand(GeoNew<AlbedoCommand>(16, "Enlighten command", unknown, &BaseSystem::SetAlbedoData, white));
    manager.FlushCommands();
    // From here commands run inline again, so each result can be read right after its
    // EnqueueCommand.
    manager.StopUpdateThread();
    std::vector<float> lighting(3, -1.0f);
    // Start values that no correct run leaves behind: 99 texels and lighting of -1.
    size_t written = 99;
    // Holds bare pointers to this test's locals, so the copy commands must finish before the test
    // returns; running inline ensures that.
    CopyInputLightingBufferInfo info;
    info.systemId = system->GetId();
    info.destination = lighting.data();
    info.destinationFloats = 3;
    info.written = &written;

    // The lambdas capture nothing, so they convert to plain function pointers. Each casts its
    // result to Command*, because the return types have to match for that conversion.
    struct LightKindCase { const char* name; Command* (*make)(); float expected; };
    const LightKindCase kinds[] = {
        {"point at table distance 8", [] {
             PointLight l; l.colour[0] = l.colour[1] = l.colour[2] = 2.0f; l.position[2] = 2.0f * kFalloffDistances[8]; l.range = 2.0f;
             Geo::GeoGuid id; return (Command*)GeoNew<UpdateLightCommandGeneric<PointLight>>(16, "Enlighten command", id, l); },
         2.0f * KitFalloffFormula(kFalloffDistances[8])},
        {"spot aimed at the texel", [] {
             // Aimed straight down the z axis at the texel, which puts it in the middle of the
             // cone, so the result equals the point light's.
             Spotlight l; l.colour[0] = l.colour[1] = l.colour[2] = 2.0f; l.position[2] = 2.0f * kFalloffDistances[8]; l.range = 2.0f;
             l.direction[2] = -1.0f; l.spotAngle = 0.5f;
             Geo::GeoGuid id; return (Command*)GeoNew<UpdateLightCommandGeneric<Spotlight>>(16, "Enlighten command", id, l); },
         2.0f * KitFalloffFormula(kFalloffDistances[8])},
        {"directional at 60 degrees", [] {
             // The direction has unit length, as 0.75 + 0.25 = 1. Its cosine with +z is 0.5 and a
             // directional light has no falloff, hence the expected 0.5.
             DirectionalLight l; l.colour[0] = l.colour[1] = l.colour[2] = 1.0f; l.direction[0] = -std::sqrt(0.75f); l.direction[2] = -0.5f;
             Geo::GeoGuid id; return (Command*)GeoNew<UpdateLightCommandGeneric<DirectionalLight>>(16, "Enlighten command", id, l); },
         0.5f}};
    for (const LightKindCase& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        // Every kind replaces the light under the same GUID.
        manager.EnqueueCommand(kind.make());
        manager.EnqueueCommand(GeoNew<WorkerFunctionParameterCommand<CopyInputLightingBufferInfo>>(16, "Enlighten command", &CopyInputLightingBuffer, info));
        // One texel is reported, although three floats were written. The values are the light
        // before albedo, so they are not black even though the system's albedo is.
        EXPECT_EQ(1u, written);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(kind.expected, lighting[(size_t)c], 1e-5f);
    }
    // The unknown GUID changed nothing: the system's albedo is still black.
    KitTestTexture irradiance(1, 1, 4);
    SystemSolutionSpace* space = manager.AllocateSystemSolutionSpace(core, &irradiance, nullptr, kOutputFormatRGB9E5);
    system->SetSolutionSpaces(space);
    manager.SolveNow();
    EXPECT_EQ(0u, irradiance.Texel(0, 0));
    manager.EnqueueCommand(GeoNew<AlbedoCommand>(16, "Enlighten command", system->GetId(), &BaseSystem::SetAlbedoData, white));
    manager.SolveNow();
    float got[3];
    KitDecode9E5(irradiance.Texel(0, 0), got);
    // The directional light was the last to be set: colour 1 times cosine 0.5 times albedo 1 gives
    // 0.5, within one RGB9e5 step.
    EXPECT_NEAR(0.5f, got[0], 0.5f / 256.0f);
    manager.RemoveSystemNow(system->GetId());
    manager.ReleaseSolutionSpace(space);
    ReleaseSystemCore(core);
}

// Walks the workspace queries and the material buffers on hand-made data, including the calls that
// must fail: missing points, an empty picture and a material not yet made dynamic.
TEST(EnlightenKit, MaterialBuffersAndDebugPoints)
{
    InputWorkspace workspace;
    EXPECT_EQ(-1, GetNumberOfPointsInInputWorkspace(nullptr));
    // A workspace without a payload gives the same -1 as a null one, not 0.
    EXPECT_EQ(-1, GetNumberOfPointsInInputWorkspace(&workspace));
    const SurfaceTexel points[3] = {KitTexel(1, 2, 3, 0, 0, 1), KitTexel(4, 5, 6, 0, 1, 0), KitTexel(7, 8, 9, 1, 0, 0)};
    workspace.main.payload = Geo::AlignedMalloc(sizeof(points), 16, "test workspace");
    std::memcpy(workspace.main.payload, points, sizeof(points));
    // The point count follows from the byte length: 72 bytes at 24 a texel are 3 points, so 0 to 2
    // are valid indices.
    workspace.main.length = sizeof(points);
    EXPECT_EQ(3, GetNumberOfPointsInInputWorkspace(&workspace));
    SurfaceTexel point;
    ASSERT_TRUE(GetInputWorkspaceDebugPoint(&workspace, 2, point));
    EXPECT_EQ(7.0f, point.position[0]);
    EXPECT_EQ(1.0f, point.normal[0]);
    EXPECT_FALSE(GetInputWorkspaceDebugPoint(&workspace, 3, point));
    EXPECT_FALSE(GetInputWorkspaceDebugPoint(&workspace, -1, point));
    MultithreadCpuUpdateManager manager(nullptr, nullptr);
    const float env[3] = {0.25f, 0.5f, 0.75f};
    manager.SetEnvironmentNow(env);
    float lit[3];
    ASSERT_TRUE(GetInputWorkspaceLitDebugPoint(manager, &workspace, 0, lit));
    // No light was set, so a point receives the environment alone and the comparison can be exact.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(env[c], lit[c]);
    EXPECT_FALSE(GetInputWorkspaceLitDebugPoint(manager, &workspace, 3, lit));

    // Albedo from a picture's mean; emission from a dynamic material's colour.
    std::vector<uint8_t> albedoBuffer(CalcAlbedoBufferSize(&workspace)), emissiveBuffer(CalcEmissiveBufferSize(&workspace)), material(64);
    // Two RGBA texels in one row; the alpha values take no part in the mean.
    const float picture[8] = {0.2f, 0.4f, 0.6f, 1.0f, 0.4f, 0.0f, 1.0f, 1.0f};
    EXPECT_FALSE(InitialiseAlbedoBufferFromTexture(albedoBuffer.data(), picture, 0, 1));
    ASSERT_TRUE(InitialiseAlbedoBufferFromTexture(albedoBuffer.data(), picture, 2, 1));
    const float emissive[3] = {3.0f, 2.0f, 1.0f};
    EXPECT_FALSE(SetMaterialEmissiveColour(material.data(), emissive));   // not dynamic yet
    EXPECT_FALSE(UpdateEmissiveBuffer(material.data(), emissiveBuffer.data()));
    // Has to come before the colour is set: the same two calls fail above and succeed below.
    ASSERT_TRUE(InitialiseMaterialEmissiveAsDynamic(material.data()));
    ASSERT_TRUE(SetMaterialEmissiveColour(material.data(), emissive));
    ASSERT_TRUE(UpdateEmissiveBuffer(material.data(), emissiveBuffer.data()));
    SystemAlbedoData data;
    ASSERT_TRUE(UpdateAlbedoBuffer(albedoBuffer.data(), emissiveBuffer.data(), data));
    // Works out to 0.3, 0.2 and 0.8.
    const float expectedAlbedo[3] = {(0.2f + 0.4f) / 2, (0.4f + 0.0f) / 2, (0.6f + 1.0f) / 2};
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_FLOAT_EQ(expectedAlbedo[c], data.albedo[c]);
        EXPECT_EQ(emissive[c], data.emission[c]);
    }
    EXPECT_FALSE(UpdateAlbedoBuffer(nullptr, nullptr, data));
    workspace.Release();
}

// Runs the queue, flush and stop sequence with the kit's own thread group and a system that only
// emits light.
TEST(EnlightenKit, DefaultThreadGroupRunsTheSolveInline)
{
    // Declared before the manager, so the group is still there while the manager's destructor
    // runs.
    DefaultThreadGroup group;
    UpdateManagerProperties properties;
    properties.m_ThreadGroup = &group;
    MultithreadCpuUpdateManager manager(&properties, nullptr);
    // Two texels for a 2x1 output; the 8-byte row given to irradiance below is exactly two 4-byte
    // texels.
    RadSystemCore* core = MakeKitCore(31, 2, 1, {KitTexel(0, 0, 0, 0, 0, 1), KitTexel(1, 0, 0, 0, 0, 1)});
    BaseSystem* system = manager.AllocateSystem(core);
    KitTestTexture irradiance(2, 1, 8);
    SystemSolutionSpace* space = manager.AllocateSystemSolutionSpace(core, &irradiance, nullptr, kOutputFormatRGB9E5);
    system->SetSolutionSpaces(space);
    manager.EnqueueAddSystem(system);
    SystemAlbedoData data;
    data.emission[1] = 0.5f;
    manager.EnqueueSetSystemAlbedo(system->GetId(), data);
    manager.Update();
    manager.FlushCommands();
    // Stopping the thread before the reads means no further solve touches the pixels.
    manager.StopUpdateThread();
    EXPECT_FALSE(space->IsOutputValid(1));   // no directionality output
    for (int x = 0; x < 2; ++x)
    {
        float got[3];
        KitDecode9E5(irradiance.Texel(x, 0), got);
        // Only green emits and no light or environment was set, so red stays 0. The 0.5 in green
        // has an exact RGB9e5 form, 256 times 2^-9.
        EXPECT_EQ(0.0f, got[0]);
        EXPECT_FLOAT_EQ(0.5f, got[1]);
    }
    manager.RemoveSystemNow(system->GetId());
    manager.ReleaseSolutionSpace(space);
    ReleaseSystemCore(core);
}
