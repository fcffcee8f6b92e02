// Animation curve evaluation. Steady playback should hit the segment cache: one interval test
// and a cubic. A miss costs a segment search (at most three key comparisons near the cached
// segment, else a binary search) and the cache fill.

#include "Runtime/Math/AnimationCurve.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
AnimationCurve MakeCurve(int keyCount)
{
    std::vector<Keyframe> keys;
    for (int i = 0; i < keyCount; ++i)
    {
        Keyframe k(float(i), float((i * 7) % 5) - 2.0f);
        k.inSlope = float(i % 3) - 1.0f;
        k.outSlope = float(i % 4) * 0.5f;
        keys.push_back(k);
    }
    return AnimationCurve(keys.data(), keys.size());
}

AnimationCurveVec3 MakeVectorCurve(int keyCount)
{
    AnimationCurveVec3 curve;
    for (int i = 0; i < keyCount; ++i)
    {
        KeyframeTpl<Vector3f> k(float(i), Vector3f(float(i), float(i % 3), float(-i)));
        k.outSlope = Vector3f(1, 0, -1);
        k.inSlope = Vector3f(1, 0, -1);
        curve.AddKey(k);
    }
    return curve;
}

// Times advancing inside one segment: every evaluation after the first is a cache hit.
void BM_CurveEvaluateCacheHit(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve(static_cast<int>(state.range(0)));
    float t = 3.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(t));
        t += 0.0001f;
        if (t >= 3.99f)
            t = 3.0f;
    }
}
BENCHMARK(BM_CurveEvaluateCacheHit)->Arg(4)->Arg(64);

// Alternating between two distant segments: every evaluation misses and searches.
void BM_CurveEvaluateCacheMissFar(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    AnimationCurve curve = MakeCurve(keyCount);
    const float times[2] = { 0.5f, float(keyCount) - 1.5f };
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(times[i]));
        i ^= 1;
    }
}
BENCHMARK(BM_CurveEvaluateCacheMissFar)->Arg(4)->Arg(64);

// Stepping into the next segment every call: a miss found within the three keys after the hint.
void BM_CurveEvaluateCacheMissNext(benchmark::State& state)
{
    const int keyCount = static_cast<int>(state.range(0));
    AnimationCurve curve = MakeCurve(keyCount);
    float t = 0.5f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(t));
        t += 1.0f;
        if (t >= float(keyCount - 1))
            t = 0.5f;
    }
}
BENCHMARK(BM_CurveEvaluateCacheMissNext)->Arg(64);

void BM_CurveEvaluateWithoutCache(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve(static_cast<int>(state.range(0)));
    float t = 3.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.EvaluateWithoutCache(t));
        t += 0.0001f;
        if (t >= 3.99f)
            t = 3.0f;
    }
}
BENCHMARK(BM_CurveEvaluateWithoutCache)->Arg(64);

void BM_CurveEvaluateWeighted(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve(16);
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        curve.GetKey(i).weightedMode = kBothWeighted;
        curve.GetKey(i).inWeight = 0.2f;
        curve.GetKey(i).outWeight = 0.6f;
    }
    curve.InvalidateCache();
    float t = 3.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(t));
        t += 0.0001f;
        if (t >= 3.99f)
            t = 3.0f;
    }
}
BENCHMARK(BM_CurveEvaluateWeighted);

void BM_Vector3CurveEvaluateCacheHit(benchmark::State& state)
{
    AnimationCurveVec3 curve = MakeVectorCurve(16);
    float t = 3.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(t));
        t += 0.0001f;
        if (t >= 3.99f)
            t = 3.0f;
    }
}
BENCHMARK(BM_Vector3CurveEvaluateCacheHit);

void BM_Vector3CurveEvaluateCacheMiss(benchmark::State& state)
{
    AnimationCurveVec3 curve = MakeVectorCurve(16);
    const float times[2] = { 0.5f, 14.5f };
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(times[i]));
        i ^= 1;
    }
}
BENCHMARK(BM_Vector3CurveEvaluateCacheMiss);
}
