// A humanoid mixer of 8 inputs, 1,000 times: HumanPoseBlendClear, HumanPoseBlendAccumulate of
// each input pose (root, four goals, 55 muscles, 40 finger muscles, 21 offsets, with the
// rotations' sign alignment) and HumanPoseBlendComplete. Anchor, alternated with it in each
// iteration: a plain weighted sum over the same floats laid out flat (no sign test, no
// normalisation). "ratio" is the median kernel time over the median plain-sum time.

#include "Benchmarks/PairedSamples.h"
#include "Runtime/Animation/Movara/HumanPoseBlending.h"

#include <memory>
#include <vector>

namespace
{
namespace hpbmva = movara::animation;

// The floats a blend reads: per transform t (4), q (4); then the muscles, fingers and offsets.
constexpr size_t kPoseBlendFloats = 5 * 8 + 55 + 40 + 21 * 4;

std::vector<std::unique_ptr<hpbmva::HumanPose> > PoseBlendInputs(size_t count)
{
    std::vector<std::unique_ptr<hpbmva::HumanPose> > poses;
    std::uint32_t seed = 0x9E3779B9u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) - 0.5f;
    };
    for (size_t i = 0; i < count; ++i)
    {
        std::unique_ptr<hpbmva::HumanPose> pose(new hpbmva::HumanPose());
        pose->m_RootX.q = movara::math::QuatNormalize(movara::math::float4{ next(), next(), next(), next() });
        for (hpbmva::HumanGoal& goal : pose->m_GoalArray)
            goal.m_X.q = movara::math::QuatNormalize(movara::math::float4{ next(), next(), next(), next() });
        for (float& dof : pose->m_DoFArray)
            dof = next();
        for (int k = 0; k < 20; ++k)
            pose->m_LeftHandPose.m_DoFArray[k] = pose->m_RightHandPose.m_DoFArray[k] = next();
        for (movara::math::float3& offset : pose->m_TDoFArray)
            offset = movara::math::float3{ next(), next(), next(), 0.0f };
        poses.push_back(std::move(pose));
    }
    return poses;
}

void HumanPoseBlendAccumulateVsPlainWeightedSum(benchmark::State& state)
{
    const size_t inputs = static_cast<size_t>(state.range(0));
    const int rounds = 1000;
    const std::vector<std::unique_ptr<hpbmva::HumanPose> > poses = PoseBlendInputs(inputs);
    std::vector<float> flat(inputs * kPoseBlendFloats);
    for (size_t i = 0; i < flat.size(); ++i)
        flat[i] = float(i % 97) * 0.01f;
    std::vector<float> weights(inputs, 1.0f / float(inputs));
    std::vector<float> sum(kPoseBlendFloats);
    std::unique_ptr<hpbmva::HumanPose> output(new hpbmva::HumanPose());
    const float total = 1.0f;

    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int r = 0; r < rounds; ++r)
                    {
                        hpbmva::HumanPoseBlendClear(*output);
                        for (size_t i = 0; i < inputs; ++i)
                            hpbmva::HumanPoseBlendAccumulate(*output, *poses[i], weights[i]);
                        hpbmva::HumanPoseBlendComplete(*output, total);
                        benchmark::DoNotOptimize(output->m_RootX.q.w);
                    }
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int r = 0; r < rounds; ++r)
                    {
                        std::fill(sum.begin(), sum.end(), 0.0f);
                        for (size_t i = 0; i < inputs; ++i)
                        {
                            const float* source = flat.data() + i * kPoseBlendFloats;
                            const float w = weights[i];
                            for (size_t k = 0; k < kPoseBlendFloats; ++k)
                                sum[k] += w * source[k];
                        }
                        benchmark::DoNotOptimize(sum.data());
                        benchmark::ClobberMemory();
                    }
                });
            });
    }
    samples.Report(state, "ratio");
}
}

BENCHMARK(HumanPoseBlendAccumulateVsPlainWeightedSum)->Arg(8)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
