// The animator's transform writer over 1,000 bound transforms (a position and a rotation each,
// new values every frame). Anchor, alternated with it: a plain loop setting the same local
// positions and rotations through Transform. "ratio" = median writer time / median anchor time.

#include "Benchmarks/PairedSamples.h"
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
void AvatarBindingBenchStartup()
{
    // Keeps the classes from being registered again when the library calls the benchmark function
    // more than once.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
}

struct AvatarBindingBenchScene
{
    std::vector<GameObject*> objects;
    std::vector<Transform*> bound;
    Transform* root = nullptr;
    std::vector<AnimationSetTransformBinding> transformBindings;
    // set and values refer to the vectors of this struct by address, so those vectors must keep
    // their size once the constructor has linked them.
    AnimationSetBindings set{};
    movara::memory::HeapAllocator allocator{ kMemAnimation };
    movara::memory::ChainedAllocator constantAllocator{ 4096, kMemAnimation };
    CurveBindings* bindings = nullptr;
    std::vector<movara::math::float3> positions;
    std::vector<movara::math::float4> rotations;
    movara::animation::ValueArray values;

    explicit AvatarBindingBenchScene(int count)
    {
        AvatarBindingBenchStartup();
        GameObject* rootObject = CreateGameObject("root", "Transform", nullptr);
        objects.push_back(rootObject);
        root = rootObject->QueryComponent<Transform>();
        for (int i = 0; i < count; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "t%d", i);
            GameObject* go = CreateGameObject(name, "Transform", nullptr);
            objects.push_back(go);
            Transform* t = go->QueryComponent<Transform>();
            t->SetParent(root, false);
            bound.push_back(t);
            // The bindings name a transform by the CRC32 of its path. The objects are direct
            // children of the root, so the path is just the name, hashed without its closing zero.
            const std::uint32_t path = ComputeCRC32(name, std::strlen(name));
            // Two bindings per transform, 2,000 for 1,000 objects. They are added in object order,
            // so that entry i of the position and rotation arrays belongs to bound[i], as ByHand
            // also assumes.
            transformBindings.push_back(AnimationSetTransformBinding{ path, kAnimationSetPosition });
            transformBindings.push_back(AnimationSetTransformBinding{ path, kAnimationSetQuaternion });
        }
        set.m_TransformBindingCount = transformBindings.size();
        set.m_TransformBindings = transformBindings.data();
        set.m_AnimatedTransformCount = std::int64_t(transformBindings.size());
        void* memory = constantAllocator.Allocate(sizeof(movara::animation::AvatarConstant), 16);
        // Built in place in memory owned by constantAllocator, so there is no matching delete; the
        // memory goes when the scene's allocator does.
        movara::animation::AvatarConstant* constant = new (memory) movara::animation::AvatarConstant();
        bindings = CurveBindings::CreateForHierarchy(set, *root, *constant, false, allocator);
        // The arrays get their final size before their addresses are handed to values. Animate
        // then only overwrites the elements, and the writer sees the new numbers without being
        // linked again.
        positions.resize(size_t(count));
        rotations.resize(size_t(count));
        values.m_PositionCount = std::uint32_t(count);
        values.m_PositionValues.Set(positions.data());
        values.m_QuaternionCount = std::uint32_t(count);
        values.m_QuaternionValues.Set(rotations.data());
    }
    ~AvatarBindingBenchScene()
    {
        // The bindings are released first, while the transforms they were created for still exist.
        CurveBindings::Destroy(bindings, allocator);
        // Runs backwards so that the children go before the root at index 0. Testing before the
        // decrement lets the unsigned index stop cleanly at zero.
        for (size_t i = objects.size(); i-- > 0;)
            DestroyObjectHighLevel(objects[i], true);
    }
    // The evaluated values of one frame.
    void Animate(float t)
    {
        for (size_t i = 0; i < positions.size(); ++i)
        {
            // Each object is slightly out of phase with its neighbour. For t = 0.01 and i = 990, a
            // is 1.0 and the position is about (0.841, 990, 0.540).
            const float a = t + 0.001f * float(i);
            positions[i] = movara::math::float3{ std::sin(a), float(i), std::cos(a), 0.0f };
            // A turn by the angle a about the y axis. The squares of sine and cosine add up to 1,
            // so the quaternion is already of unit length.
            rotations[i] = movara::math::float4{ 0.0f, std::sin(a * 0.5f), 0.0f, std::cos(a * 0.5f) };
        }
    }
    void ByHand()
    {
        for (size_t i = 0; i < bound.size(); ++i)
        {
            const movara::math::float3& p = positions[i];
            const movara::math::float4& q = rotations[i];
            bound[i]->SetLocalPosition(Vector3f(p.x, p.y, p.z));
            bound[i]->SetLocalRotation(Quaternionf(q.x, q.y, q.z, q.w));
        }
    }
};

void WriteTransformValuesVsTransformSetters(benchmark::State& state)
{
    AvatarBindingBenchScene scene((int)state.range(0));
    float t = 0.0f;
    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                // New values are computed before the clock starts, so the sine and cosine work is
                // not measured. Both sides move t on by 0.01, so neither is handed the values the
                // other has just written, and a check for unchanged values could not save it the
                // work.
                scene.Animate(t += 0.01f);
                return PairedSamples::Seconds([&] { WriteTransformValues(*scene.bindings, scene.values, *scene.root, 0); });
            },
            [&] {
                scene.Animate(t += 0.01f);
                // Reads the same two arrays as the writer, so the two sides differ only in how the
                // values reach the transforms.
                return PairedSamples::Seconds([&] { scene.ByHand(); });
            });
    }
    samples.Report(state, "ratio");
}
}

BENCHMARK(WriteTransformValuesVsTransformSetters)->Arg(1000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
