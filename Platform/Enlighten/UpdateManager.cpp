/*
 * Runs the lighting solver behind a queue of commands. The Enqueue methods wrap each change in a
 * small command; one update thread takes the commands in order, changes the registered systems,
 * probe sets and lights, and solves once for each Update call when no command is waiting. The
 * mutex guards the ring and its counters, not the scene lists, which belong to whichever thread
 * runs the commands. Before the first Update no thread exists and commands run on the caller's
 * thread. The functions at the end inspect lit points and keep the mean colours that become a
 * system's albedo and emission.
 */
#include "Platform/Enlighten/UpdateManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace Enlighten
{
    namespace
    {
        // Holds the lambda by value, so whatever it captured by value stays alive until the
        // command has run, long after the Enqueue call has returned.
        template<typename F> class KitLambdaCommand : public Command
        {
        public:
            explicit KitLambdaCommand(F body) : m_Body(body) {}
            void Execute(MultithreadCpuUpdateManager& manager) override { m_Body(manager); }
        private:
            F m_Body;
        };

        template<typename F> Command* MakeKitCommand(F body)
        {
            return GeoNew<KitLambdaCommand<F>>(alignof(KitLambdaCommand<F>), "Enlighten command", body);
        }

        // The command was built in memory from the Geo allocator, so it is destroyed by an
        // explicit destructor call and its block then goes back to that allocator; a plain delete
        // would use the wrong heap.
        void DeleteKitCommand(Command* command)
        {
            if (command == nullptr)
                return;
            command->~Command();
            Geo::AlignedFree(command, "Enlighten command");
        }

        // Writes four bytes at x * 4. The RGB9E5 word is copied in the host's byte order, while
        // RGBM is spelt out byte by byte. Any format other than RGBM is treated as RGB9E5, which
        // is why AllocateSystemSolutionSpace refuses other values beforehand.
        void WriteKitTexel(uint8_t* row, int32_t x, uint32_t format, const float value[3])
        {
            uint32_t packed = format == kOutputFormatRGBM ? EncodeRGBM(value[0], value[1], value[2]) : EncodeRGB9E5(value[0], value[1], value[2]);
            if (format == kOutputFormatRGBM)
            {
                // Byte order R, G, B, M whatever the host order.
                for (int b = 0; b < 4; ++b)
                    row[x * 4 + b] = (uint8_t)(packed >> (8 * b));
            }
            else
                std::memcpy(row + x * 4, &packed, 4);
        }

        void WriteKitDirection(uint8_t* row, int32_t x, const float normal[3])
        {
            // Maps a component from -1..1 to a byte with rounding: -1 gives 0, 0 gives 128, and 1
            // gives 255.5, which the clamp brings back to 255.
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] = (uint8_t)std::min(255.0f, std::max(0.0f, (normal[c] * 0.5f + 0.5f) * 255.0f + 0.5f));
            row[x * 4 + 3] = 255;
        }

        // Rows of rowBytes each into the updater's pixel memory (its own row pitch), inside one
        // update.
        // Only this thread writes the pixels, so it may compare them outside an update.
        bool RowsAlreadyThere(IGpuTextureUpdater* updater, const std::vector<uint8_t>& rows, size_t rowBytes, int32_t height)
        {
            const uint8_t* pixels = static_cast<const uint8_t*>(updater->GetPixels());
            const ptrdiff_t pitch = updater->GetRowBytes();
            // The pitch may be wider than rowBytes, so rows are compared one at a time and the
            // padding at their ends is left out of the result.
            for (int32_t y = 0; y < height; ++y)
                if (std::memcmp(pixels + (ptrdiff_t)y * pitch, rows.data() + (size_t)y * rowBytes, rowBytes) != 0)
                    return false;
            return true;
        }

        void CopyRowsInUpdate(IGpuTextureUpdater* updater, const std::vector<uint8_t>& rows, size_t rowBytes, int32_t height)
        {
            uint8_t* pixels = static_cast<uint8_t*>(updater->GetPixels());
            const ptrdiff_t pitch = updater->GetRowBytes();
            updater->BeginUpdate();
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(pixels + (ptrdiff_t)y * pitch, rows.data() + (size_t)y * rowBytes, rowBytes);
            updater->EndUpdate();
        }
    }

    bool ExecuteTaskStep(void* context, int32_t threadIndex)
    {
        // The cast is unchecked, so the pointer must have been stored as a TaskContext pointer. A
        // null context answers false, the same answer as a step with no work left.
        return context != nullptr && static_cast<TaskContext*>(context)->Step(threadIndex);
    }

    // Counterpart of CreateSystemObject: the destructor is called by hand and the memory returned
    // to the Geo allocator. Null is accepted, which AddSystemNow relies on.
    void ReleaseSystem(BaseSystem* system)
    {
        if (system == nullptr)
            return;
        system->~BaseSystem();
        Geo::AlignedFree(system, "Enlighten system");
    }

    BaseSystem::~BaseSystem() {}

    MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties* properties, void*)
    {
        if (properties != nullptr)
            m_Properties = *properties;
        GetDefaultFalloffTable(m_Falloff);
        std::memset(m_Ring, 0, sizeof(m_Ring));
        // Without a thread group, or with one that reports no threads, there is still one
        // processor. All processors share the same stage context and differ only in their thread
        // index.
        const int32_t threads = m_Properties.m_ThreadGroup != nullptr ? std::max(1, m_Properties.m_ThreadGroup->GetNumThreads()) : 1;
        m_Processors.resize((size_t)threads);
        for (int32_t i = 0; i < threads; ++i)
        {
            m_Processors[(size_t)i].context = &m_StageContext;
            m_Processors[(size_t)i].limiter = m_Properties.m_Limiter;
            m_Processors[(size_t)i].threadIndex = i;
        }
    }

    MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
    {
        // The update thread must be gone before anything is freed, because it may be in the middle
        // of a solve that reads these systems and probe sets.
        StopUpdateThread();
        // Commands still in the ring are destroyed without being executed.
        for (size_t i = 0; i < m_RingCount; ++i)
            DeleteKitCommand(m_Ring[(m_RingHead + i) % kRingCapacity]);
        m_RingCount = 0;
        for (BaseSystem* system : m_Systems)
            ReleaseSystem(system);
        for (BaseProbeSet* probeSet : m_ProbeSets)
            GeoDelete(probeSet, "Enlighten probe set");
        m_Systems.clear();
        m_ProbeSets.clear();
        // The manager gives up its hold on the thread group last, after the update thread has
        // stopped the group's threads and been joined.
        if (m_Properties.m_ThreadGroup != nullptr)
            m_Properties.m_ThreadGroup->Release();
        m_Properties.m_ThreadGroup = nullptr;
    }

    // Destroys the object in place and frees its own memory, so the manager must have come from
    // the Geo allocator and no member may be touched after this call.
    void MultithreadCpuUpdateManager::Release()
    {
        this->~MultithreadCpuUpdateManager();
        Geo::AlignedFree(this, "Enlighten update manager");
    }

    BaseSystem* MultithreadCpuUpdateManager::CreateSystemObject()
    {
        return GeoNew<CpuSystem>(alignof(CpuSystem), "Enlighten system", m_Properties.m_InputLightingPrecisionHint);
    }

    // Starts the update thread when none is running, then asks for one solve. Requests are counted
    // rather than merged: two calls made during a long solve lead to two more solves.
    void MultithreadCpuUpdateManager::Update()
    {
        if (!m_ThreadRunning.load(std::memory_order_acquire))
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopping = false;
            // The flag is raised under the mutex and before the thread exists, so from here on
            // EnqueueCommand queues its commands instead of running them on the caller.
            m_ThreadRunning.store(true, std::memory_order_release);
            m_Thread = std::thread([this] { UpdateThreadMain(); });
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_PendingSolves;
        m_Event.notify_one();
    }

    bool MultithreadCpuUpdateManager::IsBusy() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // m_Done moves only after a command has finished and m_PendingSolves drops only after its
        // solve, so work that has left the queue but is still running counts as busy.
        return m_Done != m_Issued || m_PendingSolves > 0;
    }

    // Waits for the commands issued so far and for all pending solves. Commands issued by other
    // threads during the wait do not raise the target, but further Update calls do prolong it. It
    // must not be called from a command on the update thread: that command is part of the target
    // and is counted only once it returns, so the wait would not end.
    void MultithreadCpuUpdateManager::FlushCommands()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        const uint64_t target = m_Issued;
        // The running flag is part of the condition because a thread that has exited completes
        // nothing more, and a waiter would otherwise sleep on.
        m_Progress.wait(lock, [&] { return (m_Done >= target && m_PendingSolves == 0) || !m_ThreadRunning.load(std::memory_order_acquire); });
    }

    bool MultithreadCpuUpdateManager::FlushCommandsFor(double seconds)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        const uint64_t target = m_Issued;
        // Returns the condition's value at the end: false when the time ran out first, true when
        // the work is done or no update thread is running.
        return m_Progress.wait_for(lock, std::chrono::duration<double>(seconds),
            [&] { return (m_Done >= target && m_PendingSolves == 0) || !m_ThreadRunning.load(std::memory_order_acquire); });
    }

    // Stops and joins the thread, then finishes what is left on the calling thread. Without a
    // joinable thread it returns at once, so the destructor may call it after an earlier stop. A
    // later Update can start a new thread.
    void MultithreadCpuUpdateManager::StopUpdateThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Thread.joinable())
                return;
            m_Stopping = true;
            m_Event.notify_one();
        }
        // The join happens with the mutex released, because the update thread needs it to empty
        // the ring and to clear its running flag.
        m_Thread.join();
        // Commands queued after the thread saw the stop run here, still in order.
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (m_RingCount > 0)
        {
            Command* command = m_Ring[m_RingHead];
            m_RingHead = (m_RingHead + 1) % kRingCapacity;
            --m_RingCount;
            // The mutex is dropped while the command runs, so that a slow command does not block
            // callers of IsBusy or the Enqueue methods.
            lock.unlock();
            RunCommand(command);
            lock.lock();
            ++m_Done;
        }
        // Solves that were requested but not started are discarded, since the thread leaves its
        // loop without running them. Clearing the count lets IsBusy and the flushes report idle.
        m_PendingSolves = 0;
        m_Progress.notify_all();
    }

    // Executes a command and then destroys it, so a command pointer is dead after this call.
    // Callers release the mutex first.
    void MultithreadCpuUpdateManager::RunCommand(Command* command)
    {
        if (command == nullptr)
            return;
        command->Execute(*this);
        DeleteKitCommand(command);
    }

    // Takes ownership of the command. With no update thread it runs here, before the call returns,
    // and leaves m_Issued and m_Done alone. A command that runs on the update thread must not
    // enqueue into a full ring, because the wait for room depends on that same thread.
    void MultithreadCpuUpdateManager::EnqueueCommand(Command* command)
    {
        if (command == nullptr)
        {
            Geo::GeoPrintError("Enlighten: out of memory for a command; the change is lost.");
            return;
        }
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (!m_ThreadRunning.load(std::memory_order_acquire))
        {
            lock.unlock();
            RunCommand(command);
            return;
        }
        // A full ring makes the issuer wait for the update thread: commands are never dropped.
        m_Progress.wait(lock, [&] { return m_RingCount < kRingCapacity || !m_ThreadRunning.load(std::memory_order_acquire); });
        // The wait can also end because the thread has exited, so the flag is checked again before
        // the command goes into the ring.
        if (!m_ThreadRunning.load(std::memory_order_acquire))
        {
            lock.unlock();
            RunCommand(command);
            return;
        }
        // The tail is derived from head and count: with the head on the last slot and two commands
        // held, the new one goes into slot 1.
        m_Ring[(m_RingHead + m_RingCount) % kRingCapacity] = command;
        ++m_RingCount;
        ++m_Issued;
        m_Event.notify_one();
    }

    // Body of the update thread. It starts and stops the thread group's threads itself, and holds
    // the mutex except while it runs a command, solves or stops the group.
    void MultithreadCpuUpdateManager::UpdateThreadMain()
    {
        if (m_Properties.m_ThreadGroup != nullptr)
            m_Properties.m_ThreadGroup->StartThreads();
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Event.wait(lock, [&] { return m_Stopping || m_RingCount > 0 || m_PendingSolves > 0; });
            // Commands come before solves and before the stop test. A solve therefore sees every
            // change queued ahead of it, and a stop still lets the queued commands run.
            if (m_RingCount > 0)
            {
                Command* command = m_Ring[m_RingHead];
                m_RingHead = (m_RingHead + 1) % kRingCapacity;
                --m_RingCount;
                lock.unlock();
                RunCommand(command);
                lock.lock();
                ++m_Done;
                m_Progress.notify_all();
                continue;
            }
            if (m_Stopping)
                break;
            if (m_PendingSolves > 0)
            {
                lock.unlock();
                SolveNow();
                lock.lock();
                // Counted down only after the solve, so that a flush does not return while results
                // are still being written.
                --m_PendingSolves;
                m_Progress.notify_all();
            }
        }
        lock.unlock();
        if (m_Properties.m_ThreadGroup != nullptr)
            m_Properties.m_ThreadGroup->StopThreads();
        lock.lock();
        // Cleared under the mutex, so a waiter cannot test the flag and then miss the wake-up that
        // follows.
        m_ThreadRunning.store(false, std::memory_order_release);
        m_Progress.notify_all();
    }

    // Builds an unregistered system from a core, or prints the reason and returns null. The result
    // takes part in solves only after EnqueueAddSystem has handed it over.
    BaseSystem* MultithreadCpuUpdateManager::AllocateSystem(const RadSystemCore* core)
    {
        int width = 0, height = 0;
        if (core == nullptr || !GetTextureSize(core, 1, width, height))
        {
            Geo::GeoPrintError("Enlighten: cannot allocate a system without a valid core.");
            return nullptr;
        }
        const size_t texels = (size_t)width * (size_t)height;
        // The surface data must hold exactly one SurfaceTexel of 24 bytes per output texel: a
        // 32x16 output needs 512 * 24 = 12288 bytes. RunStageStep indexes the texels by width and
        // height without checking again.
        if (texels == 0 || core->precompute.payload == nullptr || core->precompute.length != texels * sizeof(SurfaceTexel))
        {
            Geo::GeoPrintError("Enlighten: the system's surface data (%u bytes) does not match its %dx%d output.",
                core->precompute.length, width, height);
            return nullptr;
        }
        BaseSystem* system = CreateSystemObject();
        if (system == nullptr)
        {
            Geo::GeoPrintError("Enlighten: out of memory for a system.");
            return nullptr;
        }
        system->m_Id = core->GetSystemId();
        // Only the pointer to the core is kept, while the texels are copied below, so solving does
        // not read the core's precompute block.
        system->m_Core = core;
        system->m_Width = width;
        system->m_Height = height;
        system->m_Texels.resize(texels);
        std::memcpy(system->m_Texels.data(), core->precompute.payload, texels * sizeof(SurfaceTexel));
        return system;
    }

    // Positions are copied, but the output stays the caller's memory: each solve writes to it from
    // the thread that solves, so it must remain valid until the probe set has been removed.
    BaseProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, const float* positions,
        int32_t probeCount, float* output, size_t outputFloats)
    {
        // The negative count is refused first, because the conversions to size_t below would turn
        // it into a huge number.
        if (core == nullptr || probeCount < 0 || (probeCount > 0 && positions == nullptr))
        {
            Geo::GeoPrintError("Enlighten: cannot allocate a probe set without a core and its positions.");
            return nullptr;
        }
        // The solver writes three floats a probe: an output smaller than that is refused.
        if (output == nullptr || outputFloats < (size_t)probeCount * 3)
        {
            Geo::GeoPrintError("Enlighten: the probe output holds %zu floats, %d probes need %zu.", output == nullptr ? (size_t)0 : outputFloats,
                probeCount, (size_t)probeCount * 3);
            return nullptr;
        }
        BaseProbeSet* probeSet = GeoNew<BaseProbeSet>(alignof(BaseProbeSet), "Enlighten probe set");
        if (probeSet == nullptr)
        {
            Geo::GeoPrintError("Enlighten: out of memory for a probe set.");
            return nullptr;
        }
        probeSet->m_Id = core->GetProbeSetId();
        // Positions come as four floats a probe and results go out as three: ten probes read 40
        // floats and need room for 30. The solver uses only the first three of the four.
        probeSet->m_Positions.assign(positions, positions + (size_t)probeCount * 4);
        probeSet->m_Output = output;
        return probeSet;
    }

    // Checks the outputs once, here, so that the solver can write to them without testing. The
    // irradiance texture is required; the directionality texture may be null and is then skipped.
    // A solve finds the space through a system's m_Space.
    SystemSolutionSpace* MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* irradiance,
        IGpuTexture* directionality, uint32_t format)
    {
        int width = 0, height = 0;
        if (core == nullptr || !GetTextureSize(core, 1, width, height) || irradiance == nullptr)
        {
            Geo::GeoPrintError("Enlighten: cannot allocate a solution space without a core and an irradiance output.");
            return nullptr;
        }
        if (format != kOutputFormatRGB9E5 && format != kOutputFormatRGBM)
        {
            Geo::GeoPrintError("Enlighten: output format %u is not supported.", format);
            return nullptr;
        }
        IGpuTexture* outputs[2] = {irradiance, directionality};
        for (IGpuTexture* output : outputs)
        {
            IGpuTextureUpdater* updater = output != nullptr ? output->GetUpdater() : nullptr;
            if (output == nullptr)
                continue;
            // Both formats and the direction texels take four bytes each, so a row of 64 texels
            // needs at least 256 bytes. The signed comparison also refuses a negative pitch.
            if (updater == nullptr || updater->GetPixels() == nullptr || updater->GetRowBytes() < width * 4)
            {
                Geo::GeoPrintError("Enlighten: an output of %dx%d texels needs pixel memory of at least %d bytes a row.", width, height, width * 4);
                return nullptr;
            }
        }
        SystemSolutionSpace* space = GeoNew<SystemSolutionSpace>(alignof(SystemSolutionSpace), "Enlighten solution space");
        if (space == nullptr)
        {
            Geo::GeoPrintError("Enlighten: out of memory for a solution space.");
            return nullptr;
        }
        space->m_Outputs[0] = irradiance;
        space->m_Outputs[1] = directionality;
        space->m_Width = width;
        space->m_Height = height;
        space->m_Format = format;
        return space;
    }

    // No registered system may still point to the space through m_Space, because the next solve
    // would read it.
    void MultithreadCpuUpdateManager::ReleaseSolutionSpace(SystemSolutionSpace* space)
    {
        GeoDelete(space, "Enlighten solution space");
    }

    // Hands the system over to the manager. If its GUID is already registered when the command
    // runs, the system is released, so the caller must not count on the pointer afterwards.
    void MultithreadCpuUpdateManager::EnqueueAddSystem(BaseSystem* system)
    {
        EnqueueCommand(MakeKitCommand([system](MultithreadCpuUpdateManager& m) { m.AddSystemNow(system); }));
    }
    void MultithreadCpuUpdateManager::EnqueueRemoveSystem(const Geo::GeoGuid& id)
    {
        EnqueueCommand(MakeKitCommand([id](MultithreadCpuUpdateManager& m) { m.RemoveSystemNow(id); }));
    }
    void MultithreadCpuUpdateManager::EnqueueAddProbeSet(BaseProbeSet* probeSet)
    {
        EnqueueCommand(MakeKitCommand([probeSet](MultithreadCpuUpdateManager& m) { m.AddProbeSetNow(probeSet); }));
    }
    void MultithreadCpuUpdateManager::EnqueueRemoveProbeSet(const Geo::GeoGuid& id)
    {
        EnqueueCommand(MakeKitCommand([id](MultithreadCpuUpdateManager& m) { m.RemoveProbeSetNow(id); }));
    }
    void MultithreadCpuUpdateManager::EnqueueSetLight(const Geo::GeoGuid& id, const SolverLight& light)
    {
        EnqueueCommand(MakeKitCommand([id, light](MultithreadCpuUpdateManager& m) { m.SetLightNow(id, light); }));
    }
    void MultithreadCpuUpdateManager::EnqueueRemoveLight(const Geo::GeoGuid& id)
    {
        EnqueueCommand(MakeKitCommand([id](MultithreadCpuUpdateManager& m) { m.RemoveLightNow(id); }));
    }
    // Reads three floats a texel and averages them without weights: (1,0,0) and (3,0,0) give
    // (2,0,0). The caller's array is finished with when the call returns. A null array or a count
    // of zero gives black.
    void MultithreadCpuUpdateManager::EnqueueSetEnvironment(const float* radiance, size_t texelCount)
    {
        // The solver only needs the mean radiance: take it here, so the command is small.
        double sum[3] = {0, 0, 0};
        for (size_t i = 0; radiance != nullptr && i < texelCount; ++i)
            for (int c = 0; c < 3; ++c)
                sum[c] += radiance[i * 3 + c];
        // The struct lets the lambda capture the three floats by value as one object.
        struct Mean { float v[3]; } mean = {{0, 0, 0}};
        for (int c = 0; c < 3; ++c)
            mean.v[c] = texelCount > 0 && radiance != nullptr ? (float)(sum[c] / (double)texelCount) : 0.0f;
        EnqueueCommand(MakeKitCommand([mean](MultithreadCpuUpdateManager& m) { m.SetEnvironmentNow(mean.v); }));
    }
    void MultithreadCpuUpdateManager::EnqueueClearEnvironment()
    {
        EnqueueCommand(MakeKitCommand([](MultithreadCpuUpdateManager& m) { const float zero[3] = {0, 0, 0}; m.SetEnvironmentNow(zero); }));
    }
    void MultithreadCpuUpdateManager::EnqueueSetFalloffTable(const float table[kFalloffEntries])
    {
        // The parameter is really a pointer, and capturing it would leave the command reading the
        // caller's table later. The struct carries the sixteen values themselves.
        struct Table { float v[kFalloffEntries]; } copy;
        std::memcpy(copy.v, table, sizeof(copy.v));
        EnqueueCommand(MakeKitCommand([copy](MultithreadCpuUpdateManager& m) { m.SetFalloffTableNow(copy.v); }));
    }
    void MultithreadCpuUpdateManager::EnqueueSetSystemAlbedo(const Geo::GeoGuid& id, const SystemAlbedoData& data)
    {
        // Unknown GUID: no effect.
        EnqueueCommand(MakeKitCommand([id, data](MultithreadCpuUpdateManager& m) {
            // The system is looked up when the command runs, so a system whose add command was
            // queued earlier is found.
            if (BaseSystem* system = m.FindSystem(id))
                system->SetAlbedoData(data);
        }));
    }
    void MultithreadCpuUpdateManager::EnqueueMarkAllSystemsForUpdate()
    {
        EnqueueCommand(MakeKitCommand([](MultithreadCpuUpdateManager& m) { m.MarkAllSystemsNow(); }));
    }

    // A linear search that takes no lock. Commands change the list on the update thread, so call
    // it from there or while nothing is queued or running; the pointer lasts until the system is
    // removed.
    BaseSystem* MultithreadCpuUpdateManager::FindSystem(const Geo::GeoGuid& id) const
    {
        for (BaseSystem* system : m_Systems)
            if (system->m_Id == id)
                return system;
        return nullptr;
    }

    BaseProbeSet* MultithreadCpuUpdateManager::FindProbeSet(const Geo::GeoGuid& id) const
    {
        for (BaseProbeSet* probeSet : m_ProbeSets)
            if (probeSet->m_Id == id)
                return probeSet;
        return nullptr;
    }

    bool MultithreadCpuUpdateManager::IsSystemRegistered(const Geo::GeoGuid& id) const { return FindSystem(id) != nullptr; }
    bool MultithreadCpuUpdateManager::IsProbeSetRegistered(const Geo::GeoGuid& id) const { return FindProbeSet(id) != nullptr; }
    int32_t MultithreadCpuUpdateManager::GetSystemCount() const { return (int32_t)m_Systems.size(); }

    // Takes ownership in every case: the system is either registered or released. With a duplicate
    // GUID the one already registered stays and the new one goes.
    bool MultithreadCpuUpdateManager::AddSystemNow(BaseSystem* system)
    {
        if (system == nullptr || FindSystem(system->m_Id) != nullptr)
        {
            if (system != nullptr)
                Geo::GeoPrintError("Enlighten: a system with this GUID is already registered.");
            ReleaseSystem(system);
            return false;
        }
        m_Systems.push_back(system);
        return true;
    }

    void MultithreadCpuUpdateManager::RemoveSystemNow(const Geo::GeoGuid& id)
    {
        for (size_t i = 0; i < m_Systems.size(); ++i)
            if (m_Systems[i]->m_Id == id)
            {
                ReleaseSystem(m_Systems[i]);
                // Erasing keeps the order of the others, which is the order of solving and of the
                // OnSolved calls. Stopping at the first match is enough, since AddSystemNow keeps
                // GUIDs unique.
                m_Systems.erase(m_Systems.begin() + (std::ptrdiff_t)i);
                return;
            }
    }

    bool MultithreadCpuUpdateManager::AddProbeSetNow(BaseProbeSet* probeSet)
    {
        if (probeSet == nullptr || FindProbeSet(probeSet->m_Id) != nullptr)
        {
            if (probeSet != nullptr)
                Geo::GeoPrintError("Enlighten: a probe set with this GUID is already registered.");
            // The refused set is destroyed, but its output memory remains the caller's.
            GeoDelete(probeSet, "Enlighten probe set");
            return false;
        }
        m_ProbeSets.push_back(probeSet);
        return true;
    }

    void MultithreadCpuUpdateManager::RemoveProbeSetNow(const Geo::GeoGuid& id)
    {
        for (size_t i = 0; i < m_ProbeSets.size(); ++i)
            if (m_ProbeSets[i]->m_Id == id)
            {
                GeoDelete(m_ProbeSets[i], "Enlighten probe set");
                m_ProbeSets.erase(m_ProbeSets.begin() + (std::ptrdiff_t)i);
                return;
            }
    }

    // Replaces the light with this id or appends a new one. Either way all systems are marked,
    // because any light may reach any texel; there is no test for an unchanged light.
    void MultithreadCpuUpdateManager::SetLightNow(const Geo::GeoGuid& id, const SolverLight& light)
    {
        for (LightEntry& entry : m_Lights)
            if (entry.id == id)
            {
                entry.light = light;
                MarkAllSystemsNow();
                return;
            }
        m_Lights.push_back({id, light});
        MarkAllSystemsNow();
    }

    // An unknown id changes nothing and marks nothing, so it causes no system to be solved again.
    void MultithreadCpuUpdateManager::RemoveLightNow(const Geo::GeoGuid& id)
    {
        for (size_t i = 0; i < m_Lights.size(); ++i)
            if (m_Lights[i].id == id)
            {
                m_Lights.erase(m_Lights.begin() + (std::ptrdiff_t)i);
                MarkAllSystemsNow();
                return;
            }
    }

    void MultithreadCpuUpdateManager::SetEnvironmentNow(const float radiance[3])
    {
        std::memcpy(m_Environment, radiance, sizeof(m_Environment));
        MarkAllSystemsNow();
    }

    void MultithreadCpuUpdateManager::SetFalloffTableNow(const float table[kFalloffEntries])
    {
        std::memcpy(m_Falloff, table, sizeof(m_Falloff));
        MarkAllSystemsNow();
    }

    // Sets the flag by which SolveNow picks systems. A system without a matching solution space
    // stays marked through later solves until it has one.
    void MultithreadCpuUpdateManager::MarkAllSystemsNow()
    {
        for (BaseSystem* system : m_Systems)
        {
            system->m_ForceUpdate.store(true, std::memory_order_release);
            system->m_PendingWork.store(1, std::memory_order_release);
        }
    }

    // Solves one system and returns whether unclaimed ones remain. Several threads may run it at
    // once: they only read the lights, environment and falloff, and each writes to the system it
    // claimed.
    bool MultithreadCpuUpdateManager::RunStageStep(int32_t)
    {
        // The atomic increment gives each caller its own index. With three systems the claims are
        // 0, 1 and 2; a fourth call gets 3 and returns false without touching anything.
        const size_t index = m_StageNext.fetch_add(1, std::memory_order_acq_rel);
        if (index >= m_StageSystems.size())
            return false;
        BaseSystem* system = m_StageSystems[index];
        SystemSolutionSpace* space = system->m_Space;
        // ComputeIncidentLight wants a plain array of lights, so they are copied out of the
        // entries that also hold their ids.
        std::vector<SolverLight> lights;
        lights.reserve(m_Lights.size());
        for (const LightEntry& entry : m_Lights)
            lights.push_back(entry.light);
        IGpuTextureUpdater* irradiance = space->m_Outputs[0]->GetUpdater();
        IGpuTextureUpdater* direction = space->m_Outputs[1] != nullptr ? space->m_Outputs[1]->GetUpdater() : nullptr;
        // The texels are solved into rows of this step's own, then copied into the outputs
        // between their updaters' BeginUpdate and EndUpdate: the owner of the pixel memory may
        // read it (upload it) at any other time.
        const size_t rowBytes = (size_t)system->m_Width * 4;
        std::vector<uint8_t> solved(rowBytes * (size_t)system->m_Height);
        std::vector<uint8_t> directions(direction != nullptr ? solved.size() : 0);
        for (int32_t y = 0; y < system->m_Height; ++y)
            for (int32_t x = 0; x < system->m_Width; ++x)
            {
                const SurfaceTexel& texel = system->m_Texels[(size_t)y * (size_t)system->m_Width + (size_t)x];
                float incident[3];
                ComputeIncidentLight(texel.position, texel.normal, m_Environment, lights.data(), lights.size(), m_Falloff, incident);
                float value[3];
                for (int c = 0; c < 3; ++c)
                    value[c] = system->m_Albedo.emission[c] + system->m_Albedo.albedo[c] * incident[c];
                WriteKitTexel(solved.data() + (size_t)y * rowBytes, x, space->m_Format, value);
                if (direction != nullptr)
                    WriteKitDirection(directions.data() + (size_t)y * rowBytes, x, texel.normal);
            }
        // A solve that gives the output it gave before leaves the textures alone and reports no
        // new result: a system solved at every frame (the blocking update forces them all) is
        // published only when its light changed.
        const bool unchanged = space->m_Valid[0].load(std::memory_order_acquire) && RowsAlreadyThere(irradiance, solved, rowBytes, system->m_Height) &&
                               (direction == nullptr ||
                                (space->m_Valid[1].load(std::memory_order_acquire) && RowsAlreadyThere(direction, directions, rowBytes, system->m_Height)));
        if (!unchanged)
        {
            CopyRowsInUpdate(irradiance, solved, rowBytes, system->m_Height);
            if (direction != nullptr)
                CopyRowsInUpdate(direction, directions, rowBytes, system->m_Height);
        }
        // The flags are set after the copy and with release order, so a reader that sees them
        // through an acquire load also sees the finished pixels.
        space->m_Valid[0].store(true, std::memory_order_release);
        space->m_Valid[1].store(direction != nullptr, std::memory_order_release);
        space->m_UpToDate.store(true, std::memory_order_release);
        if (!unchanged)
            space->m_NewResult.store(true, std::memory_order_release);
        // Clearing the mark here loses no change made by a command, because commands and solves
        // take turns on the same thread.
        system->m_ForceUpdate.store(false, std::memory_order_release);
        system->m_PendingWork.store(0, std::memory_order_release);
        return m_StageNext.load(std::memory_order_acquire) < m_StageSystems.size();
    }

    // Solves the marked systems, then all probe sets, then raises the solve count. The stage list
    // and its index are shared with RunStageStep and are valid only during this call.
    void MultithreadCpuUpdateManager::SolveNow()
    {
        m_StageSystems.clear();
        for (BaseSystem* system : m_Systems)
        {
            SystemSolutionSpace* space = system->m_Space;
            // The solver only writes into a space made for this system's size.
            if (space == nullptr || space->m_Width != system->m_Width || space->m_Height != system->m_Height)
                continue;
            if (system->m_ForceUpdate.load(std::memory_order_acquire))
                m_StageSystems.push_back(system);
        }
        // The index must return to zero for each stage, since the previous one left it at or past
        // the end of its list.
        m_StageNext.store(0, std::memory_order_release);
        if (!m_StageSystems.empty())
        {
            // The group's threads run only while the update thread does. Otherwise the loop below
            // solves the systems one by one here; the call that solves the last one returns false
            // and ends it.
            if (m_Properties.m_ThreadGroup != nullptr && m_ThreadRunning.load(std::memory_order_acquire))
                m_Properties.m_ThreadGroup->Execute(m_Processors.data(), "Enlighten Solvers");
            else
                while (RunStageStep(0)) {}
        }
        // Systems are solved before OnSolved, on this thread, in registration order.
        for (BaseSystem* system : m_StageSystems)
            system->OnSolved();
        // The list holds bare pointers that a later remove command could leave dangling, so it is
        // emptied once the stage is over.
        m_StageSystems.clear();

        std::vector<SolverLight> lights;
        for (const LightEntry& entry : m_Lights)
            lights.push_back(entry.light);
        // Probe sets carry no mark and are computed at every solve, even when no system needed
        // one. The null normal selects the probe form.
        for (BaseProbeSet* probeSet : m_ProbeSets)
        {
            const size_t count = probeSet->m_Positions.size() / 4;
            for (size_t i = 0; i < count; ++i)
                ComputeIncidentLight(&probeSet->m_Positions[i * 4], nullptr, m_Environment, lights.data(), lights.size(), m_Falloff,
                    probeSet->m_Output + i * 3);
            // Raised after the whole output is written, so a reader that sees the new count can
            // also see the values that belong to it.
            probeSet->m_UpdateCounter.fetch_add(1, std::memory_order_acq_rel);
        }
        m_SolveCount.fetch_add(1, std::memory_order_acq_rel);
    }

    // Returns the lights without their ids, in the order they were first set. It takes no lock, so
    // it follows the same thread rule as FindSystem.
    std::vector<SolverLight> MultithreadCpuUpdateManager::GetLights() const
    {
        std::vector<SolverLight> lights;
        lights.reserve(m_Lights.size());
        for (const LightEntry& entry : m_Lights)
            lights.push_back(entry.light);
        return lights;
    }

    // Recomputes the incident light of a system's texels, without albedo or emission, from the
    // manager's current lights. An unknown system or a null destination reports 0 written.
    void CopyInputLightingBuffer(MultithreadCpuUpdateManager& manager, const CopyInputLightingBufferInfo& info)
    {
        size_t written = 0;
        BaseSystem* system = manager.FindSystem(info.systemId);
        if (system != nullptr && info.destination != nullptr)
        {
            const std::vector<SolverLight> lights = manager.GetLights();
            // Only whole texels are written: room for 100 floats takes 33 texels and leaves the
            // last float untouched.
            const size_t texels = std::min(system->m_Texels.size(), info.destinationFloats / 3);
            for (; written < texels; ++written)
                ComputeIncidentLight(system->m_Texels[written].position, system->m_Texels[written].normal, manager.GetEnvironment(),
                    lights.data(), lights.size(), manager.GetFalloffTable(), info.destination + written * 3);
        }
        if (info.written != nullptr)
            *info.written = written;
    }

    // Returns -1 when there is no workspace or no payload. Bytes that do not fill a texel are
    // ignored: 100 bytes count as 4 points.
    int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
    {
        if (workspace == nullptr || workspace->main.payload == nullptr)
            return -1;
        return (int32_t)(workspace->main.length / sizeof(SurfaceTexel));
    }

    bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, int32_t index, SurfaceTexel& point)
    {
        const int32_t count = GetNumberOfPointsInInputWorkspace(workspace);
        // The count of -1 for a missing workspace fails this test for every index, so the payload
        // is not read then.
        if (index < 0 || index >= count)
            return false;
        std::memcpy(&point, static_cast<const uint8_t*>(workspace->main.payload) + (size_t)index * sizeof(SurfaceTexel), sizeof(SurfaceTexel));
        return true;
    }

    // Lights the point with the manager's current lights, environment and falloff, without albedo.
    // On false, lighting is left as it was.
    bool GetInputWorkspaceLitDebugPoint(const MultithreadCpuUpdateManager& manager, const InputWorkspace* workspace, int32_t index, float lighting[3])
    {
        SurfaceTexel point;
        if (!GetInputWorkspaceDebugPoint(workspace, index, point))
            return false;
        const std::vector<SolverLight> lights = manager.GetLights();
        ComputeIncidentLight(point.position, point.normal, manager.GetEnvironment(), lights.data(), lights.size(), manager.GetFalloffTable(), lighting);
        return true;
    }

    namespace
    {
        // The header our kit keeps at the start of every material and colour buffer.
        struct KitColourHeader
        {
            uint32_t dynamic;
            float colour[3];
        };

        // Stores the mean of the first three channels of a four-channel image; the fourth is
        // skipped. The dynamic field is not touched, and a null or empty image leaves the buffer
        // unchanged.
        bool KitMeanColour(void* buffer, const float* rgba, int32_t width, int32_t height)
        {
            if (buffer == nullptr || rgba == nullptr || width <= 0 || height <= 0)
                return false;
            double sum[3] = {0, 0, 0};
            const size_t count = (size_t)width * (size_t)height;
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c)
                    sum[c] += rgba[i * 4 + (size_t)c];
            KitColourHeader* header = static_cast<KitColourHeader*>(buffer);
            for (int c = 0; c < 3; ++c)
                header->colour[c] = (float)(sum[c] / (double)count);
            return true;
        }
    }

    // A fixed 64 bytes plus the length of the second block, so a block of 160 bytes gives 224; 0
    // for null.
    size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data)
    {
        return data == nullptr ? 0 : 64 + data->second.length;
    }

    // Has to come before SetMaterialEmissiveColour and UpdateEmissiveBuffer, which both refuse a
    // material whose dynamic field is still 0.
    bool InitialiseMaterialEmissiveAsDynamic(void* materialWorkspace)
    {
        if (materialWorkspace == nullptr)
            return false;
        static_cast<KitColourHeader*>(materialWorkspace)->dynamic = 1;
        return true;
    }

    bool SetMaterialEmissiveColour(void* materialWorkspace, const float colour[3])
    {
        if (materialWorkspace == nullptr || colour == nullptr || static_cast<KitColourHeader*>(materialWorkspace)->dynamic == 0)
            return false;
        std::memcpy(static_cast<KitColourHeader*>(materialWorkspace)->colour, colour, 3 * sizeof(float));
        return true;
    }

    bool InitialiseAlbedoBufferFromTexture(void* albedoBuffer, const float* rgba, int32_t width, int32_t height)
    {
        return KitMeanColour(albedoBuffer, rgba, width, height);
    }

    bool InitialiseEmissiveBufferFromTexture(void* emissiveBuffer, const float* rgba, int32_t width, int32_t height)
    {
        return KitMeanColour(emissiveBuffer, rgba, width, height);
    }

    // Copies the material's colour over the emissive buffer's, replacing any mean taken from a
    // texture. Systems see it only after UpdateAlbedoBuffer and EnqueueSetSystemAlbedo have
    // carried it on.
    bool UpdateEmissiveBuffer(const void* materialWorkspace, void* emissiveBuffer)
    {
        if (materialWorkspace == nullptr || emissiveBuffer == nullptr)
            return false;
        const KitColourHeader* material = static_cast<const KitColourHeader*>(materialWorkspace);
        if (material->dynamic == 0)
            return false;
        std::memcpy(static_cast<KitColourHeader*>(emissiveBuffer)->colour, material->colour, 3 * sizeof(float));
        return true;
    }

    // Gathers both colours into the data that EnqueueSetSystemAlbedo takes. Without an emissive
    // buffer the emission is set to zero, so nothing left in out from earlier use shines through.
    bool UpdateAlbedoBuffer(const void* albedoBuffer, const void* emissiveBuffer, SystemAlbedoData& out)
    {
        if (albedoBuffer == nullptr)
            return false;
        std::memcpy(out.albedo, static_cast<const KitColourHeader*>(albedoBuffer)->colour, 3 * sizeof(float));
        if (emissiveBuffer != nullptr)
            std::memcpy(out.emission, static_cast<const KitColourHeader*>(emissiveBuffer)->colour, 3 * sizeof(float));
        else
            std::memset(out.emission, 0, sizeof(out.emission));
        return true;
    }
}
