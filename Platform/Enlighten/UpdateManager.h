#pragma once

// The kit's update manager: systems, probe sets and the solution spaces they write into, solved
// on the manager's own update thread. While that thread runs, every change goes through an
// in-order command ring; before it starts (or after it stopped) commands run at once.

#include "Platform/Enlighten/GeoBase.h"
#include "Platform/Enlighten/GeoStructures.h"
#include "Platform/Enlighten/GpuTexture.h"
#include "Platform/Enlighten/Solver.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Geo
{
    class IGeoReleasable
    {
    public:
        virtual void Release() = 0;
    protected:
        virtual ~IGeoReleasable() {}
    };
}

namespace Enlighten
{
    class MultithreadCpuUpdateManager;
    struct CopyInputLightingBufferInfo;
    void CopyInputLightingBuffer(MultithreadCpuUpdateManager& manager, const CopyInputLightingBufferInfo& info);

    // The work of a parallel stage, shared by its processors.
    class TaskContext
    {
    public:
        virtual ~TaskContext() {}
        // One piece for threadIndex; true while pieces remain.
        virtual bool Step(int32_t threadIndex) = 0;
    };

    // One thread's share of a parallel stage. The context is a TaskContext; hand it to ExecuteTaskStep.
    struct TaskProcessor
    {
        void* context = nullptr;
        void* limiter = nullptr;
        int32_t threadIndex = 0;
    };
    // Runs one piece of the stage for threadIndex; true while pieces remain for that thread.
    bool ExecuteTaskStep(void* context, int32_t threadIndex);

    // The caller's worker pool. The update thread calls StartThreads when it begins, Execute for
    // each parallel stage and StopThreads when it ends; GetNumThreads is read once, at creation.
    class IThreadGroup : public Geo::IGeoReleasable
    {
    public:
        virtual void StartThreads() = 0;
        virtual void StopThreads() = 0;
        virtual int32_t GetNumThreads() const = 0;
        virtual void Execute(TaskProcessor* processors, const char* stageName) = 0;
    };

    struct UpdateManagerProperties
    {
        void* m_GpuTextureAllocator = nullptr;
        uint32_t m_IrradianceOutputFormat = kOutputFormatRGB9E5;
        uint32_t m_CubemapOutputFormat = 0;
        uint32_t m_OutputFormatByteOrder = 1;
        uint32_t m_SolveType = 0;
        uint32_t m_CubemapParameterA = 4;
        uint32_t m_CubemapParameterB = 0;
        void* m_StatsProfile = nullptr;
        IThreadGroup* m_ThreadGroup = nullptr;   // owned by the manager once passed
        void* m_Limiter = nullptr;
        void* m_ThreadCreationCommand = nullptr;
        uint64_t m_WorkerThreadAffinity = ~0ull;
        uint32_t m_InputLightingPrecisionHint = 0;
        bool m_UseEntireProbeSetSolver = false;
        bool m_UseProbeSetLod = false;
    };

    // Where a system's solution lands: two caller textures (irradiance, directionality) whose
    // pixel memory the solver writes, the irradiance in format 5 or 6, directionality as RGBA8.
    class SystemSolutionSpace
    {
    public:
        int32_t GetWidth() const { return m_Width; }
        int32_t GetHeight() const { return m_Height; }
        uint32_t GetFormat() const { return m_Format; }
        // True once after each solve that wrote a new result; FinishNewResult clears it.
        bool HasNewResult() const { return m_NewResult.load(std::memory_order_acquire); }
        void FinishNewResult() { m_NewResult.store(false, std::memory_order_release); }
        bool IsOutputValid(int index) const { return index >= 0 && index < 2 && m_Valid[index].load(std::memory_order_acquire); }
        bool IsUpToDate() const { return m_UpToDate.load(std::memory_order_acquire); }

    private:
        friend class MultithreadCpuUpdateManager;
        friend class BaseSystem;
        IGpuTexture* m_Outputs[2] = {nullptr, nullptr};
        int32_t m_Width = 0;
        int32_t m_Height = 0;
        uint32_t m_Format = kOutputFormatRGB9E5;
        std::atomic<bool> m_NewResult{false};
        std::atomic<bool> m_Valid[2] = {false, false};
        std::atomic<bool> m_UpToDate{false};
    };

    struct SystemAlbedoData
    {
        float albedo[3] = {0, 0, 0};
        float emission[3] = {0, 0, 0};
    };

    class BaseSystem
    {
    public:
        virtual ~BaseSystem();
        Geo::GeoGuid GetId() const { return m_Id; }
        // One space (or null); the solver writes only into a space that matches the system's size.
        void SetSolutionSpaces(SystemSolutionSpace* space) { m_Space = space; }
        SystemSolutionSpace* GetSolutionSpace() const { return m_Space; }
        void ForceUpdate() { m_ForceUpdate.store(true, std::memory_order_release); }
        // Solves still owed to this system (0 once its space holds the current state).
        int32_t GetPendingWork() const { return m_PendingWork.load(std::memory_order_acquire); }
        void SetAlbedoData(const SystemAlbedoData& data) { m_Albedo = data; m_PendingWork.store(1); m_ForceUpdate.store(true); }
        void SetId(const Geo::GeoGuid& id) { m_Id = id; }

        // Called after the system was solved.
        virtual void OnSolved() {}

    protected:
        BaseSystem() {}

    private:
        friend class MultithreadCpuUpdateManager;
        friend void CopyInputLightingBuffer(MultithreadCpuUpdateManager& manager, const CopyInputLightingBufferInfo& info);
        Geo::GeoGuid m_Id = Geo::GeoGuid::Invalid();
        const RadSystemCore* m_Core = nullptr;
        std::vector<SurfaceTexel> m_Texels;
        int32_t m_Width = 0;
        int32_t m_Height = 0;
        SystemSolutionSpace* m_Space = nullptr;
        SystemAlbedoData m_Albedo;
        std::atomic<bool> m_ForceUpdate{true};
        std::atomic<int32_t> m_PendingWork{1};
    };

    class CpuSystem : public BaseSystem
    {
    public:
        explicit CpuSystem(uint32_t inputLightingPrecisionHint) : m_PrecisionHint(inputLightingPrecisionHint) {}
        ~CpuSystem() override {}
        uint32_t GetPrecisionHint() const { return m_PrecisionHint; }
    private:
        uint32_t m_PrecisionHint;
    };

    class BaseProbeSet
    {
    public:
        Geo::GeoGuid GetId() const { return m_Id; }
        // Counts the solves written into the output (the engine uploads when it changed).
        uint32_t GetUpdateCounter() const { return m_UpdateCounter.load(std::memory_order_acquire); }
        int32_t GetProbeCount() const { return (int32_t)(m_Positions.size() / 4); }
    private:
        friend class MultithreadCpuUpdateManager;
        Geo::GeoGuid m_Id = Geo::GeoGuid::Invalid();
        std::vector<float> m_Positions;   // x, y, z, w per probe
        float* m_Output = nullptr;        // three floats (L0 RGB) per probe, the caller's memory
        std::atomic<uint32_t> m_UpdateCounter{0};
    };

    // A queued change; runs on the update thread in issue order.
    class Command
    {
    public:
        virtual ~Command() {}
        virtual void Execute(MultithreadCpuUpdateManager& manager) = 0;
    };

    class MultithreadCpuUpdateManager
    {
    public:
        // Copies the properties; the thread group's ownership passes to the manager.
        MultithreadCpuUpdateManager(const UpdateManagerProperties* properties, void* reserved);
        virtual ~MultithreadCpuUpdateManager();
        virtual void Release();
        // One solver step; the first call starts the update thread.
        virtual void Update();
        // The factory of every system this manager allocates.
        virtual BaseSystem* CreateSystemObject();

        bool IsUpdateThreadRunning() const { return m_ThreadRunning.load(std::memory_order_acquire); }
        // Queued commands or a solve still running.
        bool IsBusy() const;
        // Returns when every command queued so far has run (at once without the update thread).
        void FlushCommands();
        // The same, waiting at most `seconds`: false when work was still running then.
        bool FlushCommandsFor(double seconds);
        // Joins the update thread; later commands run at once.
        void StopUpdateThread();

        // Runs the command at once, or queues it while the update thread runs. Takes ownership.
        void EnqueueCommand(Command* command);

        // Objects: allocation checks the data and answers null (with the kit's message) when bad.
        BaseSystem* AllocateSystem(const RadSystemCore* core);
        BaseProbeSet* AllocateProbeSet(const RadProbeSetCore* core, const float* positions, int32_t probeCount,
            float* output, size_t outputFloats);
        SystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* irradiance,
            IGpuTexture* directionality, uint32_t format);
        void ReleaseSolutionSpace(SystemSolutionSpace* space);

        // These go through EnqueueCommand.
        void EnqueueAddSystem(BaseSystem* system);
        void EnqueueRemoveSystem(const Geo::GeoGuid& id);
        void EnqueueAddProbeSet(BaseProbeSet* probeSet);
        void EnqueueRemoveProbeSet(const Geo::GeoGuid& id);
        void EnqueueSetLight(const Geo::GeoGuid& id, const SolverLight& light);
        void EnqueueRemoveLight(const Geo::GeoGuid& id);
        void EnqueueSetEnvironment(const float* radiance, size_t texelCount);
        void EnqueueClearEnvironment();
        void EnqueueSetFalloffTable(const float table[kFalloffEntries]);
        void EnqueueSetSystemAlbedo(const Geo::GeoGuid& id, const SystemAlbedoData& data);
        // All systems solve again at the next step.
        void EnqueueMarkAllSystemsForUpdate();

        // Looked up by GUID (null when unknown). Only safe while the update thread does not run,
        // or from commands.
        BaseSystem* FindSystem(const Geo::GeoGuid& id) const;
        BaseProbeSet* FindProbeSet(const Geo::GeoGuid& id) const;
        bool IsSystemRegistered(const Geo::GeoGuid& id) const;
        bool IsProbeSetRegistered(const Geo::GeoGuid& id) const;
        int32_t GetSystemCount() const;
        // Completed solver steps.
        uint64_t GetSolveCount() const { return m_SolveCount.load(std::memory_order_acquire); }
        const UpdateManagerProperties& GetProperties() const { return m_Properties; }

        // Command bodies (run on the update thread, or at once).
        bool AddSystemNow(BaseSystem* system);
        void RemoveSystemNow(const Geo::GeoGuid& id);
        bool AddProbeSetNow(BaseProbeSet* probeSet);
        void RemoveProbeSetNow(const Geo::GeoGuid& id);
        void SetLightNow(const Geo::GeoGuid& id, const SolverLight& light);
        void RemoveLightNow(const Geo::GeoGuid& id);
        void SetEnvironmentNow(const float radiance[3]);
        void SetFalloffTableNow(const float table[kFalloffEntries]);
        void MarkAllSystemsNow();
        // One solver step: every system that needs it, then every probe set.
        void SolveNow();

        // Parallel stage work (ExecuteTaskStep).
        bool RunStageStep(int32_t threadIndex);
        class StageContext : public TaskContext
        {
        public:
            explicit StageContext(MultithreadCpuUpdateManager* manager) : m_Manager(manager) {}
            bool Step(int32_t threadIndex) override { return m_Manager->RunStageStep(threadIndex); }
        private:
            MultithreadCpuUpdateManager* m_Manager;
        };

    private:
        void UpdateThreadMain();
        void RunCommand(Command* command);

        UpdateManagerProperties m_Properties;
        std::vector<BaseSystem*> m_Systems;
        std::vector<BaseProbeSet*> m_ProbeSets;
        struct LightEntry { Geo::GeoGuid id; SolverLight light; };
        std::vector<LightEntry> m_Lights;
    public:
        const float* GetEnvironment() const { return m_Environment; }
        const float* GetFalloffTable() const { return m_Falloff; }
        std::vector<SolverLight> GetLights() const;
    private:
        float m_Environment[3] = {0, 0, 0};
        float m_Falloff[kFalloffEntries];
        StageContext m_StageContext{this};
        std::vector<TaskProcessor> m_Processors;
        // The stage being run in parallel: the systems to solve, handed out by index.
        std::vector<BaseSystem*> m_StageSystems;
        std::atomic<size_t> m_StageNext{0};

        // The ring: fixed capacity, written by issuing threads, read by the update thread.
        static constexpr size_t kRingCapacity = 1024;
        Command* m_Ring[kRingCapacity];
        size_t m_RingHead = 0;   // next to run
        size_t m_RingCount = 0;
        uint64_t m_Issued = 0;
        uint64_t m_Done = 0;
        int32_t m_PendingSolves = 0;
        bool m_Stopping = false;
        mutable std::mutex m_Mutex;
        std::condition_variable m_Event;      // wakes the update thread
        std::condition_variable m_Progress;   // wakes flushing and ring-full issuers
        std::thread m_Thread;
        std::atomic<bool> m_ThreadRunning{false};
        std::atomic<uint64_t> m_SolveCount{0};
    };

    // Deleting a kit object allocated with GeoNew from a system pointer.
    void ReleaseSystem(BaseSystem* system);

    // The inline pool: every processor runs on the calling thread, one after another.
    class DefaultThreadGroup : public IThreadGroup
    {
    public:
        void Release() override {}
        void StartThreads() override {}
        void StopThreads() override {}
        int32_t GetNumThreads() const override { return 1; }
        void Execute(TaskProcessor* processors, const char*) override
        {
            while (ExecuteTaskStep(processors[0].context, processors[0].threadIndex)) {}
        }
    };

    inline BaseSystem* FindCommandTarget(MultithreadCpuUpdateManager& manager, const Geo::GeoGuid& id, BaseSystem*) { return manager.FindSystem(id); }
    inline BaseProbeSet* FindCommandTarget(MultithreadCpuUpdateManager& manager, const Geo::GeoGuid& id, BaseProbeSet*) { return manager.FindProbeSet(id); }

    // Calls a member of the object registered under a GUID with a value; an unknown GUID (or a
    // null object) has no effect.
    template<typename Target, typename Value> class SetParameterCommand : public Command
    {
    public:
        typedef void (Target::*Setter)(const Value&);
        SetParameterCommand(const Geo::GeoGuid& id, Setter setter, const Value& value) : m_Id(id), m_Setter(setter), m_Value(value) {}
        void Execute(MultithreadCpuUpdateManager& manager) override
        {
            Target* target = FindCommandTarget(manager, m_Id, (Target*)nullptr);
            if (target != nullptr && m_Setter != nullptr)
                (target->*m_Setter)(m_Value);
        }
    private:
        Geo::GeoGuid m_Id;
        Setter m_Setter;
        Value m_Value;
    };

    // The three light kinds the engine sends; each turns into a solver light.
    struct PointLight
    {
        float colour[3] = {0, 0, 0};
        float position[3] = {0, 0, 0};
        float range = 10.0f;
        SolverLight ToSolverLight() const
        {
            SolverLight l; l.type = kSolverLightPoint; l.range = range;
            for (int c = 0; c < 3; ++c) { l.colour[c] = colour[c]; l.position[c] = position[c]; }
            return l;
        }
    };
    struct Spotlight : PointLight
    {
        float direction[3] = {0, 0, 1};
        float spotAngle = 1.0f;
        SolverLight ToSolverLight() const
        {
            SolverLight l = PointLight::ToSolverLight(); l.type = kSolverLightSpot; l.spotAngle = spotAngle;
            for (int c = 0; c < 3; ++c) l.direction[c] = direction[c];
            return l;
        }
    };
    struct DirectionalLight
    {
        float colour[3] = {0, 0, 0};
        float direction[3] = {0, 0, 1};
        SolverLight ToSolverLight() const
        {
            SolverLight l; l.type = kSolverLightDirectional;
            for (int c = 0; c < 3; ++c) { l.colour[c] = colour[c]; l.direction[c] = direction[c]; }
            return l;
        }
    };

    template<typename Light> class UpdateLightCommandGeneric : public Command
    {
    public:
        UpdateLightCommandGeneric(const Geo::GeoGuid& id, const Light& light) : m_Id(id), m_Light(light) {}
        void Execute(MultithreadCpuUpdateManager& manager) override { manager.SetLightNow(m_Id, m_Light.ToSolverLight()); }
    private:
        Geo::GeoGuid m_Id;
        Light m_Light;
    };

    // Runs a function on the update thread (in command order) with a parameter record.
    template<typename Parameter> class WorkerFunctionParameterCommand : public Command
    {
    public:
        typedef void (*Function)(MultithreadCpuUpdateManager& manager, const Parameter& parameter);
        WorkerFunctionParameterCommand(Function function, const Parameter& parameter) : m_Function(function), m_Parameter(parameter) {}
        void Execute(MultithreadCpuUpdateManager& manager) override
        {
            if (m_Function != nullptr)
                m_Function(manager, m_Parameter);
        }
    private:
        Function m_Function;
        Parameter m_Parameter;
    };

    // Copies a system's incident light (before albedo), three floats a texel, into caller memory.
    struct CopyInputLightingBufferInfo
    {
        Geo::GeoGuid systemId;
        float* destination = nullptr;
        size_t destinationFloats = 0;
        // Set to the texels written (the caller reads it after a flush).
        size_t* written = nullptr;
    };
    void CopyInputLightingBuffer(MultithreadCpuUpdateManager& manager, const CopyInputLightingBufferInfo& info);

    // Input workspace points: the surface texels, six floats each. -1 / false for bad input.
    int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
    bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, int32_t index, SurfaceTexel& point);
    // The point's incident light under the manager's current lights and environment.
    bool GetInputWorkspaceLitDebugPoint(const MultithreadCpuUpdateManager& manager, const InputWorkspace* workspace, int32_t index, float lighting[3]);

    // Materials: a system's albedo and emission are one colour each, kept in the buffers' headers.
    size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data);
    bool InitialiseMaterialEmissiveAsDynamic(void* materialWorkspace);
    bool SetMaterialEmissiveColour(void* materialWorkspace, const float colour[3]);
    // The mean of an RGBA float picture (width x height) becomes the buffer's colour.
    bool InitialiseAlbedoBufferFromTexture(void* albedoBuffer, const float* rgba, int32_t width, int32_t height);
    bool InitialiseEmissiveBufferFromTexture(void* emissiveBuffer, const float* rgba, int32_t width, int32_t height);
    // A dynamic material's emissive colour into the emissive buffer; false for a static one.
    bool UpdateEmissiveBuffer(const void* materialWorkspace, void* emissiveBuffer);
    // The two buffers' colours as the record the system takes.
    bool UpdateAlbedoBuffer(const void* albedoBuffer, const void* emissiveBuffer, SystemAlbedoData& out);
}
