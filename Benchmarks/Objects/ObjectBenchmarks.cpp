// Instance-id lookups (lock-free and allocation-free, one hash probe in the usual case) and
// message sends (one bit test per component before any call).

#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
    void StartObjectLayer()
    {
        StartObjectLayerForBenchmarks();
    }

    // Lookups of live ids in random order among count registered objects.
    void InstanceIDLookup(benchmark::State& state)
    {
        StartObjectLayer();
        const int count = (int)state.range(0);
        std::vector<InstanceID> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(CreateObjectFromCode<Transform>()->GetInstanceID());
        std::vector<InstanceID> order(ids);
        std::shuffle(order.begin(), order.end(), std::mt19937(7));

        size_t next = 0;
        for (auto _ : state)
        {
            Object* found = Object::IDToPointer(order[next]);
            benchmark::DoNotOptimize(found);
            if (++next == order.size())
                next = 0;
        }
        state.SetItemsProcessed(state.iterations());
        for (InstanceID id : ids)
            DestroyObjectByInstanceID(id, false);
    }
    BENCHMARK(InstanceIDLookup)->Arg(1000)->Arg(100000);

    // Lookups of ids that name nothing.
    void InstanceIDLookupMiss(benchmark::State& state)
    {
        StartObjectLayer();
        std::vector<InstanceID> ids;
        for (int i = 0; i < 1000; ++i)
            ids.push_back(CreateObjectFromCode<Transform>()->GetInstanceID());
        InstanceID probe = 1;
        for (auto _ : state)
        {
            Object* found = Object::IDToPointer(probe);
            benchmark::DoNotOptimize(found);
            probe += 2;
        }
        state.SetItemsProcessed(state.iterations());
        for (InstanceID id : ids)
            DestroyObjectByInstanceID(id, false);
    }
    BENCHMARK(InstanceIDLookupMiss);

    // A send to a game object none of whose components handles the message.
    void SendMessageNoReceiver(benchmark::State& state)
    {
        StartObjectLayer();
        GameObject* gameObject = CreateObjectFromCode<GameObject>();
        std::vector<InstanceID> components;
        for (int i = 0; i < state.range(0); ++i)
        {
            Transform* component = CreateObjectFromCode<Transform>();
            components.push_back(component->GetInstanceID());
            gameObject->AppendComponentNoAttach(component);
        }
        MessageData data;
        for (auto _ : state)
            gameObject->SendMessageAny(kOnDidModifyMesh, data);
        state.SetItemsProcessed(state.iterations() * state.range(0));
        for (InstanceID id : components)
            DestroyObjectByInstanceID(id, false);
        DestroySingleObject(gameObject);
    }
    BENCHMARK(SendMessageNoReceiver)->Arg(8);
}

// The benchmark program's entry: the engine's memory manager and static initialisation first.
// Weak, like the other entry of this program; the linker keeps one.
__attribute__((weak)) int main(int argc, char** argv)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
