/*
 * Checks how shader programs and their parameter values travel from a caller to a graphics device,
 * either prepared directly or through a client that forwards calls or hands them to a worker
 * thread. Recording devices keep what arrives, and the tests compare those bytes, logs and thread
 * ids. Values sent through a client are read after FinishRendering, because the worker may still
 * be behind the caller. Program creation differs: the caller needs the pointer at once, so it
 * waits for the answer. The last tests study that path with a slow ownership hand-over and with
 * several requesting threads.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Tests/GfxTestSheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/AtomicQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

namespace
{
    // Overrides SetShadersThreadable and nothing else, so an entry in log means that values had
    // been prepared into buffers before the device was reached.
    class ThreadableRecordingDevice : public GfxThreadableDevice
    {
    public:
        std::vector<std::string> log;
        std::vector<uint8_t> values[kShaderStageCount];
        void SetShadersThreadable(const GfxShaderStages& shaders, const GfxShaderValueBuffers& v) override
        {
            log.push_back("SetShadersThreadable");
            // The bytes are copied so that the test can inspect them after the call, whatever
            // happens to the caller's buffers. A stage of size 0 ends up empty, even if an earlier
            // call had filled it.
            for (int i = 0; i < kShaderStageCount; ++i)
                values[i].assign(v.data[i], v.data[i] + v.size[i]);
        }
    };

    // A patch source with one float4[2] property, by name.
    class ShaderPatchSheet : public GfxPatchSource
    {
    public:
        std::vector<uint8_t> storage;
        int name = 0;
        // Pass a multiple of four floats: FindProperty divides the byte size by 16 and drops the
        // remainder, so six floats would count as one vector.
        explicit ShaderPatchSheet(int propertyName, std::vector<float> values) : name(propertyName)
        {
            storage.resize(values.size() * 4);
            memcpy(storage.data(), values.data(), storage.size());
        }
        const uint8_t* GetValueStorage(size_t* size) const override
        {
            *size = storage.size();
            return storage.data();
        }
        // Matches by name alone. The count is in float4 units: eight floats take 32 bytes and give
        // 2, four floats give 1, which lets a test offer a value shorter than the recorded one. An
        // unknown name returns false and leaves offset and count untouched.
        bool FindProperty(int, int nameId, uint32_t* offset, uint32_t* count) const override
        {
            if (nameId != name)
                return false;
            *offset = 0;
            *count = (uint32_t)storage.size() / 16;
            return true;
        }
        bool FindBufferOffset(int, uint32_t*) const override { return false; }
    };

    // Compares bit patterns at any byte offset, so a value is found without knowing the buffer's
    // layout. The match is exact: -0.0 would not be found as 0.0.
    bool ContainsFloats(const std::vector<uint8_t>& bytes, std::vector<float> floats)
    {
        std::vector<uint8_t> pattern(floats.size() * 4);
        memcpy(pattern.data(), floats.data(), pattern.size());
        return std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) != bytes.end();
    }

    // Owns the programs and parameters that Stages points to, so it must outlive every use of the
    // stages it returns.
    struct TwoStagePrograms
    {
        GpuProgramParameters parameters;
        GpuProgram vertex, linked;
        TwoStagePrograms()
        {
            AddGfxTestVertexParameters(parameters);
            parameters.ComputeBufferSize();
            vertex.stage = kShaderVertex;
            linked.stage = kShaderLinked;
        }
        GfxShaderStages Stages(GpuProgram* first)
        {
            // Zero initialisation leaves the other slots null. Slot 0 takes whichever program is
            // passed, so the same parameters serve the vertex and the linked case.
            GfxShaderStages stages = {};
            stages.programs[0] = first;
            stages.parameters[0] = &parameters;
            return stages;
        }
    };
}

TEST(GfxShaderBinding, ThreadableDevicesTakeOnlyPreparedValues)
{
    TwoStagePrograms p;
    GfxTestValueSheet sheet;
    sheet.values[kGroupVector][501] = {1, 2, 3, 4};
    ThreadableRecordingDevice device;
    {
        LogCapture log;
        device.SetShadersMainThread(p.Stages(&p.vertex), sheet);
        log.Expect(kLogTypeError, "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
    }
    // The refused call must stop at the error and not fall through to SetShadersThreadable.
    EXPECT_TRUE(device.log.empty());

    Matrix4x4f view;
    view.SetTranslate(Vector3f(7, 8, 9));
    device.SetViewMatrix(view);
    GfxBindShaders(device, p.Stages(&p.vertex), sheet);
    ASSERT_EQ(device.log, std::vector<std::string>{"SetShadersThreadable"});
    // The sheet's value and the device's view matrix are in the vertex stage's buffer; no other
    // stage has one.
    EXPECT_EQ(device.values[0].size(), 4 + 16 + 4 + 32 + 4 + 64 + 4 + 4 + 4 + 4);
    EXPECT_TRUE(ContainsFloats(device.values[0], {1, 2, 3, 4}));
    // The matrix keeps its translation and the 1 after it in adjacent floats, so this pattern
    // identifies the view matrix set above.
    EXPECT_TRUE(ContainsFloats(device.values[0], {7, 8, 9, 1}));
    EXPECT_TRUE(device.values[1].empty());
    EXPECT_EQ(device.GetMatrixDirtyBits(), 0u) << "binding shaders consumes the matrix changes";
}

TEST(GfxShaderBinding, ClientStageFlagsAnswerIsShaderActive)
{
    GfxTestWatchdog watchdog("GfxShaderBinding.StageFlags");
    TwoStagePrograms p;
    GfxTestValueSheet sheet;
    // Declared before the client, which holds a pointer to it, so that it is destroyed after the
    // client.
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, true, 64 * 1024);
    EXPECT_FALSE(client.IsShaderActive(kShaderVertex));
    client.SetShadersMainThread(p.Stages(&p.vertex), sheet);
    EXPECT_TRUE(client.IsShaderActive(kShaderVertex));
    EXPECT_FALSE(client.IsShaderActive(kShaderFragment));
    // A linked program in any slot stands for the vertex and fragment stages.
    client.SetShadersMainThread(p.Stages(&p.linked), sheet);
    EXPECT_TRUE(client.IsShaderActive(kShaderVertex));
    EXPECT_TRUE(client.IsShaderActive(kShaderFragment));
    EXPECT_FALSE(client.IsShaderActive(kShaderGeometry));
    EXPECT_FALSE(client.IsShaderActive(0));
    EXPECT_FALSE(client.IsShaderActive(7));

    // A display list that bound a vertex-only program leaves its flags with the caller.
    client.BeginRecording();
    EXPECT_TRUE(client.IsShaderActive(kShaderFragment)) << "a recording starts from the current programs";
    // Fragment was active when the recording began, so the false after EndRecording shows that the
    // flags are not restored to their state before it.
    client.SetShadersMainThread(p.Stages(&p.vertex), sheet);
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list, nullptr));
    EXPECT_FALSE(client.IsShaderActive(kShaderFragment));
    // Turns the fragment flag on again. Without this step the last check would pass even if
    // calling the list changed no flags.
    client.SetShadersMainThread(p.Stages(&p.linked), sheet);
    client.CallDisplayList(list);
    EXPECT_FALSE(client.IsShaderActive(kShaderFragment));
    list->Release();
    client.FinishRendering();
}

// Values no sheet held at recording time are patched at every call, from the call's sheet.
TEST(GfxShaderBinding, RecordedShaderValuesArePatchedPerCall)
{
    GfxTestWatchdog watchdog("GfxShaderBinding.Patches");
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        TwoStagePrograms p;
        GfxTestValueSheet sheet;
        // Only 501 gets a value. Name 502 is left out on purpose, so the recording has something
        // to patch.
        sheet.values[kGroupVector][501] = {1, 2, 3, 4};
        RecordingGfxDevice real;
        GfxDeviceClient client(&real, threaded, 64 * 1024);
        client.BeginRecording();
        client.SetShadersMainThread(p.Stages(&p.vertex), sheet);
        ShaderPatchSheet first(502, {5, 6, 7, 8, 9, 10, 11, 12});
        ThreadedDisplayList* list = nullptr;
        // Ending the recording also plays it once, with 502 taken from first, which is why the
        // device has values to check before any CallDisplayList.
        ASSERT_TRUE(client.EndRecording(&list, &first));
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->GetPatches().vectors.empty());
        client.FinishRendering();
        EXPECT_TRUE(ContainsFloats(real.lastValues[0], {1, 2, 3, 4}));
        EXPECT_TRUE(ContainsFloats(real.lastValues[0], {5, 6, 7, 8, 9, 10, 11, 12}));

        // Four floats where the recording has room for eight: the second vector must become zeros
        // and not keep 9 to 12 from the first run.
        ShaderPatchSheet second(502, {-1, -2, -3, -4});
        client.CallDisplayList(list, &second);
        client.FinishRendering();
        EXPECT_TRUE(ContainsFloats(real.lastValues[0], {-1, -2, -3, -4, 0, 0, 0, 0})) << "a shorter value is filled with zeros";
        EXPECT_FALSE(ContainsFloats(real.lastValues[0], {5, 6, 7, 8}));
        list->Release();
    }
}

TEST(GfxShaderBinding, ProgramsAreMadeOnTheThreadThatOwnsTheDevice)
{
    GfxTestWatchdog watchdog("GfxShaderBinding.Programs");
    RecordingGfxDevice real;
    GpuProgramCreationRecord info;
    {
        GfxDeviceClient client(&real, true, 4096);
        client.BeginRecording(); // program creation never waits for a display list
        GpuProgram* program = client.CreateGpuProgram(kShaderFragment, GfxBytes("abc", 3), info);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->stage, kShaderFragment);
        ThreadedDisplayList* unused = client.EndRecording();
        unused->Release();
        // Can be read without FinishRendering, because CreateGpuProgram returned only after the
        // program had been made.
        ASSERT_EQ(real.programThreads.size(), 1u);
        EXPECT_FALSE(pthread_equal(real.programThreads[0], pthread_self())) << "made by the worker";
        // While this thread owns the device it makes the program itself.
        client.AcquireThreadOwnership();
        GpuProgram* own = client.CreateGpuProgram(kShaderVertex, GfxBytes("abc", 3), info);
        client.ReleaseThreadOwnership();
        ASSERT_EQ(real.programThreads.size(), 2u);
        EXPECT_TRUE(pthread_equal(real.programThreads[1], pthread_self()));
        client.DestroyGpuProgram(program);
        client.DestroyGpuProgram(own);
        client.FinishRendering();
    }
    // The fragment program is logged as stage 2. The vertex program is destroyed too, but under
    // its own stage, so the count stays 1.
    EXPECT_EQ(std::count(real.log.begin(), real.log.end(), "DestroyGpuProgram(stage 2)"), 1);
}

namespace
{
    // A device whose hand-over to the worker thread takes a while: a caller that does not wait
    // for the hand-over reaches the device before the worker owns it.
    class SlowHandOverDevice : public RecordingGfxDevice
    {
    public:
        void AcquireThreadOwnership() override
        {
            // Widens the window between the start of the hand-over and its end, so a caller that
            // fails to wait is caught reliably and not by luck.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            m_Owner = pthread_self();
            // Stored after m_Owner: a thread that reads true here is then certain to see the
            // matching owner.
            m_Owned.store(true);
            RecordingGfxDevice::AcquireThreadOwnership();
        }
        void ReleaseThreadOwnership() override
        {
            m_Owned.store(false);
            RecordingGfxDevice::ReleaseThreadOwnership();
        }
        GpuProgram* CreateGpuProgram(int type, GfxBytes source, GpuProgramCreationRecord& info) override
        {
            calledByOwner.push_back(CalledByOwner());
            return RecordingGfxDevice::CreateGpuProgram(type, source, info);
        }
        void DestroyGpuProgram(GpuProgram* program) override
        {
            calledByOwner.push_back(CalledByOwner());
            RecordingGfxDevice::DestroyGpuProgram(program);
        }
        std::vector<bool> calledByOwner;

    private:
        // The flag is tested first, so m_Owner is not read before a hand-over has completed.
        bool CalledByOwner() const { return m_Owned.load() && pthread_equal(m_Owner, pthread_self()) != 0; }
        std::atomic<bool> m_Owned{false};
        pthread_t m_Owner{};
    };
}

TEST(GfxShaderBinding, AProgramMadeRightAfterTheClientStartsIsMadeByTheWorkerOnceItOwnsTheDevice)
{
    GfxTestWatchdog watchdog("GfxShaderBinding.ProgramRightAfterStart");
    SlowHandOverDevice real;
    GpuProgramCreationRecord info;
    // As device creation leaves it: the creating thread owns the device until the worker takes it.
    SetRealGfxDeviceThreadOwnership(pthread_self());
    {
        GfxDeviceClient client(&real, true, 4096, true);
        // Called with no pause after construction, while an unawaited hand-over would still be
        // sleeping. The device would then record false.
        GpuProgram* program = client.CreateGpuProgram(kShaderFragment, GfxBytes("abc", 3), info);
        ASSERT_NE(program, nullptr);
        client.DestroyGpuProgram(program);
        // Waits until the worker has carried out the destruction, so both entries are in
        // calledByOwner before it is read.
        client.FinishRendering();
        EXPECT_EQ(real.calledByOwner, (std::vector<bool>{true, true})) << "creation, then destruction, each by the thread owning the device";
        ASSERT_EQ(real.programThreads.size(), 1u);
        EXPECT_FALSE(pthread_equal(real.programThreads[0], pthread_self()));
        EXPECT_FALSE(IsRealGfxDeviceThreadOwner()) << "the worker owns the device once the client is made";
    }
}

namespace
{
    // Atomic because the serving thread increments it while the test thread resets and reads it.
    std::atomic<int> gProgramsMade{0};
    // The "program" is an address made of the source's first byte and the type, so each answer
    // tells which request it belongs to; info.vertexInputMask echoes the source's second byte.
    GpuProgram* MakeProgramFromSource(void* context, int type, GfxBytes source, GpuProgramCreationRecord& info)
    {
        ++gProgramsMade;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const unsigned char* bytes = (const unsigned char*)source.data;
        info.vertexInputMask = source.size > 1 ? bytes[1] : 0;
        // The result is a number in pointer form and must never be dereferenced. With context
        // 100000, type 2 and first byte 13 it is 102013; an empty source counts as byte 0.
        return (GpuProgram*)(uintptr_t)((uintptr_t)context + type * 1000 + (source.size != 0 ? bytes[0] : 0));
    }
}

TEST(GfxShaderBinding, EachProgramRequestGetsItsOwnAnswerFromTheServingThread)
{
    GfxTestWatchdog watchdog("GfxShaderBinding.ProgramRequests");
    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    std::atomic<bool> stop{false};
    gProgramsMade = 0;
    // Polls until told to stop, and yields between rounds so that the requesters get to run.
    std::thread server([&] {
        while (!stop.load())
        {
            GfxDeviceWorker::ServeGpuProgramRequests(*queue, &MakeProgramFromSource, (void*)(uintptr_t)100000);
            std::this_thread::yield();
        }
    });
    std::atomic<int> wrong{0};
    std::vector<std::thread> requesters;
    // Four threads with 25 requests each make the 100 programs counted below. The lambda takes t
    // by value because the loop changes it while the threads run.
    for (int t = 0; t < 4; ++t)
        requesters.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
            {
                // The source buffer is reused at once: the request keeps its own copy.
                unsigned char source[3] = {(unsigned char)(10 * t + i), (unsigned char)(i + 1), 7};
                GpuProgramCreationRecord info;
                GpuProgram* program = (GpuProgram*)(uintptr_t)1;
                GpuProgramCreationRequest* request = GfxDeviceWorker::PushGpuProgramRequest(*queue, 2, GfxBytes(source, sizeof(source)), info, &program);
                // Had the request kept only a pointer, the answer could become 102238 with mask
                // 238, since 0xEE is 238.
                source[0] = source[1] = 0xEE;
                // The answer arrives through program and info, which are locals of this iteration,
                // so neither may be read or go out of scope before the wait returns.
                GfxDeviceWorker::WaitForGpuProgramRequest(request);
                // Address and mask together identify a request. Thread 0 with i = 10 and thread 1
                // with i = 0 both expect 102010, but their masks are 11 and 1.
                if (program != (GpuProgram*)(uintptr_t)(100000 + 2000 + 10 * t + i) || info.vertexInputMask != i + 1)
                    ++wrong;
            }
        });
    for (std::thread& r : requesters)
        r.join();
    // Set only after all requesters are joined; stopping the server earlier could leave one
    // waiting forever for an answer.
    stop = true;
    server.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(gProgramsMade.load(), 100);

    // Without a creator every queued request is answered with none.
    GpuProgramCreationRecord info;
    // Starts non-null so that the next check proves the push itself cleared the slot. The server
    // thread has ended, so no answer can interfere.
    GpuProgram* program = (GpuProgram*)(uintptr_t)1;
    GpuProgramCreationRequest* request = GfxDeviceWorker::PushGpuProgramRequest(*queue, 2, GfxBytes("x", 1), info, &program);
    EXPECT_EQ(program, nullptr) << "the result slot starts as none";
    // Serving must come before the wait, because this one thread now plays both parts. The return
    // value is the number of requests answered.
    EXPECT_EQ(GfxDeviceWorker::ServeGpuProgramRequests(*queue, nullptr, nullptr), 1);
    GfxDeviceWorker::WaitForGpuProgramRequest(request);
    EXPECT_EQ(program, nullptr);
    EXPECT_TRUE(queue->IsEmpty());
    DestroyAtomicQueue(queue, kMemThread);
}
