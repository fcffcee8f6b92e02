// Curves built into a Movara clip and sampled back reproduce the source keys: the sample data's
// clip and a generated 300-curve clip, sampled at 240 times forward, backward and at random,
// against this test's own Hermite evaluation of the keys (streamed and constant curves within
// 1e-5; dense curves within the error bound of linear interpolation between frames).

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Movara/ClipBuilder.h"
#include "Runtime/Animation/Movara/ClipSampling.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/TextClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace
{
    namespace e2emva = movara::animation;

    // Slopes are in value per second, so they have to be multiplied by the segment length before
    // they go into a formula over 0 to 1.
    struct EndToEndKey { double time, value, in, out; };

    // One scalar curve of the clip's output, as the source keys describe it.
    struct EndToEndCurve
    {
        std::vector<EndToEndKey> keys;
        // Index of the builder group the curve came from. It selects the tolerance and the counter
        // in the comparison.
        int storage;
    };

    // Constant before the first and after the last key; a cubic Hermite segment in between.
    double EndToEndHermite(const std::vector<EndToEndKey>& keys, double t)
    {
        if (keys.empty())
            return 0.0;
        // With a single key, each time ends in this return or the next one, so the segment code
        // below always has two keys to work with.
        if (t <= keys.front().time)
            return keys.front().value;
        if (t >= keys.back().time)
            return keys.back().value;
        size_t i = 0;
        // Stops at the last segment at the latest. A time equal to an inner key belongs to the
        // segment that starts there, where s is 0 and the result is exactly that key's value.
        while (i + 2 < keys.size() && t >= keys[i + 1].time)
            ++i;
        const EndToEndKey& a = keys[i];
        const EndToEndKey& b = keys[i + 1];
        // Divided by below, so key times must increase strictly; two keys at the same time would
        // give a segment of length 0.
        const double dt = b.time - a.time;
        const double s = (t - a.time) / dt;
        const double s2 = s * s, s3 = s2 * s;
        // The four factors weigh start value, start slope, end value and end slope. At s = 0.5
        // they are 0.5, 0.125, 0.5 and -0.125, so with flat slopes the middle of a segment is the
        // mean of its two values.
        return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * dt * a.out + (-2 * s3 + 3 * s2) * b.value + (s3 - s2) * dt * b.in;
    }

    // The largest |f''| of the Hermite segments over [from, to] (f'' is linear in each segment,
    // so the ends of each overlap bound it).
    double EndToEndSecondDerivativeBound(const std::vector<EndToEndKey>& keys, double from, double to)
    {
        double bound = 0.0;
        for (size_t i = 0; i + 1 < keys.size(); ++i)
        {
            const EndToEndKey& a = keys[i];
            const EndToEndKey& b = keys[i + 1];
            // Clips the asked range to this segment. A segment that only touches the range still
            // counts with that one point, and a range wholly outside the keys leaves the bound at
            // 0, which fits the constant ends of the curve.
            const double lo = std::max(from, a.time), hi = std::min(to, b.time);
            if (lo > hi)
                continue;
            const double dt = b.time - a.time;
            for (double t : { lo, hi })
            {
                const double s = (t - a.time) / dt;
                // Second derivative with respect to s, divided by dt squared to make it one with
                // respect to time. For a rise from 0 to 1 over one second with flat slopes it is 6
                // at the start and -6 at the end.
                const double f2 = ((12 * s - 6) * a.value + (6 * s - 4) * dt * a.out + (-12 * s + 6) * b.value + (6 * s - 2) * dt * b.in) / (dt * dt);
                bound = std::max(bound, std::fabs(f2));
            }
        }
        return bound;
    }

    template<class T>
    void EndToEndCollect(const dynamic_array<e2emva::ClipBuilderEntry<AnimationCurveTpl<T> > >& list, int storage, std::vector<EndToEndCurve>& out)
    {
        typedef CurveValueTraits<T> Traits;
        for (const auto& entry : list)
        {
            // Splits an entry into one scalar curve per component and keeps the components of an
            // entry next to each other. A position gives x, y and z in a row, and the sampled
            // output has to follow the same order.
            for (int c = 0; c < Traits::kComponents; ++c)
            {
                EndToEndCurve curve;
                curve.storage = storage;
                for (const auto& key : *entry.curve)
                    curve.keys.push_back({ key.time, Traits::Get(key.value, c), Traits::Get(key.inSlope, c), Traits::Get(key.outSlope, c) });
                out.push_back(curve);
            }
        }
    }

    // The output curves in the order the clip stores them: groups streamed, dense, constant;
    // in each group position, rotation, Euler, scale, float.
    std::vector<EndToEndCurve> EndToEndReferences(const e2emva::ClipBuilder& builder)
    {
        // The index in this list is also the index in the sampled output, so the order of the
        // calls below is part of what is tested. Swapping two of them would compare curves with
        // the wrong values.
        std::vector<EndToEndCurve> curves;
        for (int storage = 0; storage < e2emva::kClipStorageCount; ++storage)
        {
            const e2emva::ClipBuilderGroup& group = builder.m_Groups[storage];
            EndToEndCollect(group.positionCurves, storage, curves);
            EndToEndCollect(group.rotationCurves, storage, curves);
            EndToEndCollect(group.eulerCurves, storage, curves);
            EndToEndCollect(group.scaleCurves, storage, curves);
            EndToEndCollect(group.floatCurves, storage, curves);
        }
        return curves;
    }

    // Whether every key of the curve holds the first key's value with flat slopes.
    template<class T>
    bool EndToEndIsFlatCurve(const AnimationCurveTpl<T>& curve)
    {
        // The zero and the comparisons below work on bytes, so values have to match bit for bit. A
        // slope of -0.0 has another bit pattern than 0.0 and makes the curve count as not flat.
        T zero;
        std::memset(static_cast<void*>(&zero), 0, sizeof(T));
        // A curve without keys never enters the loop and counts as flat.
        for (int i = 0; i < curve.GetKeyCount(); ++i)
            if (std::memcmp(&curve.GetKey(i).value, &curve.GetKey(0).value, sizeof(T)) != 0 || std::memcmp(&curve.GetKey(i).inSlope, &zero, sizeof(T)) != 0
                || std::memcmp(&curve.GetKey(i).outSlope, &zero, sizeof(T)) != 0)
                return false;
        return true;
    }

    // A clip holding one pose: all its curves flat.
    bool EndToEndIsPoseClip(AnimationClip& clip)
    {
        // The first curve that moves settles the answer. A clip without any curves would pass as a
        // pose, but the sample test refuses such a clip earlier because nothing was added to the
        // builder.
        for (const Vector3Curve& curve : clip.GetPositionCurves())
            if (!EndToEndIsFlatCurve(curve.curve))
                return false;
        for (const QuaternionCurve& curve : clip.GetRotationCurves())
            if (!EndToEndIsFlatCurve(curve.curve))
                return false;
        for (const Vector3Curve& curve : clip.GetEulerCurves())
            if (!EndToEndIsFlatCurve(curve.curve))
                return false;
        for (const Vector3Curve& curve : clip.GetScaleCurves())
            if (!EndToEndIsFlatCurve(curve.curve))
                return false;
        for (const FloatCurve& curve : clip.GetFloatCurves())
            if (!EndToEndIsFlatCurve(curve.curve))
                return false;
        return true;
    }

    struct EndToEndTally
    {
        // Number of compared values for each storage class. The tests check it at the end, because
        // a class that received no curves would otherwise pass without a single comparison.
        size_t checked[e2emva::kClipStorageCount] = { 0, 0, 0 };
    };

    // Builds the clip, samples it at the times (one clip memory throughout), compares each value.
    void EndToEndSampleAndCompare(e2emva::ClipBuilder& builder, const std::vector<float>& times, const char* what, EndToEndTally& tally)
    {
        // A failed ASSERT leaves only this function. The caller goes on with its next time set,
        // and the tally just lacks the values that were not compared.
        ASSERT_TRUE(e2emva::CountCurves(builder)) << what;
        const std::vector<EndToEndCurve> references = EndToEndReferences(builder);
        // The clip constant, its memory and its output all come from this allocator and have no
        // destroy calls of their own, so none of them may be used after it goes out of scope.
        movara::memory::ChainedAllocator chain(4096, kMemAnimation);
        AnimationClipBindingConstant bindings;
        e2emva::ClipMuscleConstant* constant = e2emva::BuildClip(builder, bindings, chain);
        ASSERT_NE(nullptr, constant) << what;
        const e2emva::Clip& clip = *constant->m_Clip.Get();
        // Has to hold before the loop, which uses one index for both the references and the output
        // values.
        ASSERT_EQ(references.size(), e2emva::GetClipTotalCurveCount(clip)) << what;
        ASSERT_TRUE(e2emva::IsClipMuscleConstantValid(*constant)) << what;
        // Sharing one memory over all times is what gives the order of the times a meaning:
        // whatever one sample leaves in it must not change the result of the next, also after a
        // jump backward.
        e2emva::ClipMemory* memory = e2emva::CreateClipMemory(clip, chain);
        e2emva::ClipOutput* output = e2emva::CreateClipOutput(clip, chain);
        const double frame = 1.0 / double(clip.m_DenseClip.m_SampleRate);
        for (float t : times)
        {
            e2emva::EvaluateClip(clip, t, *memory, *output);
            for (size_t i = 0; i < references.size(); ++i)
            {
                const EndToEndCurve& reference = references[i];
                double expected = EndToEndHermite(reference.keys, t);
                // Relative above 1 and absolute below it: an expected 3 allows 3e-5, while 0.2
                // still allows 1e-5. Without the lower limit, values near 0 would demand more than
                // float can give.
                double tolerance = 1e-5 * std::max(1.0, std::fabs(expected));
                const double begin = clip.m_DenseClip.m_BeginTime;
                if (reference.storage == e2emva::kClipStorageDense && double(t) < begin)
                {
                    // Up to one frame before the table the first frames' line goes on; earlier
                    // times read the first frame.
                    const double u = (double(t) - begin) / frame;
                    const double first = EndToEndHermite(reference.keys, begin);
                    // The plain reference holds the first key's value here, which is not how dense
                    // curves behave, so it is replaced. At 30 frames per second and 0.01 s before
                    // the table u is -0.3, giving first minus 0.3 times the step to the second
                    // frame; at 0.25 s before it u is -7.5 and the first frame is expected.
                    expected = u <= -1.0 ? first : first + u * (EndToEndHermite(reference.keys, begin + frame) - first);
                    tolerance = 1e-5 * std::max(1.0, std::fabs(expected));
                }
                else if (reference.storage == e2emva::kClipStorageDense)
                {
                    // Linear interpolation between the frames around t: h^2 / 8 max |f''|.
                    const double f = std::floor((double(t) - clip.m_DenseClip.m_BeginTime) / frame);
                    const double a = clip.m_DenseClip.m_BeginTime + f * frame;
                    // Added to the basic tolerance, not put in its place. A rise of 1 over 1/15 s
                    // with flat slopes has a largest |f''| of 6 x 225 = 1350; at 30 frames per
                    // second the factor is 1 / 7200, so the allowance grows by 0.1875. Flat
                    // stretches keep the strict limit.
                    tolerance += frame * frame / 8.0 * EndToEndSecondDerivativeBound(reference.keys, a, a + frame);
                }
                // Stops at the first wrong value, since one bad curve would otherwise report a
                // failure for nearly every time.
                ASSERT_NEAR(expected, output->m_Values[i], tolerance) << what << ": curve " << i << " of class " << reference.storage << " at " << t;
                ++tally.checked[reference.storage];
            }
        }
    }

    // 240 times over the range and a quarter second beyond each end: ascending, descending,
    // and at random.
    std::vector<std::vector<float> > EndToEndTimeSets(float start, float stop)
    {
        std::vector<float> forward;
        const float from = start - 0.25f, to = stop + 0.25f;
        // Dividing by 239 puts the first sample on one end and the last on the other. For a two
        // second clip the step is 2.5 / 239, about 0.0105, so each frame at 30 per second is hit
        // about three times.
        for (int i = 0; i < 240; ++i)
            forward.push_back(from + (to - from) * float(i) / 239.0f);
        // Exactly the forward times in reverse, so a failure that shows up in only one of the two
        // sets comes from the order and not from the times.
        std::vector<float> backward(forward.rbegin(), forward.rend());
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> pick(from, to);
        std::vector<float> shuffled;
        for (int i = 0; i < 240; ++i)
            shuffled.push_back(pick(random));
        return { forward, backward, shuffled };
    }

    class MovaraClipEndToEndTest : public ObjectOperationsFixture
    {
    };

    TEST_F(MovaraClipEndToEndTest, TheSampleDataClipsSampleAsTheirKeys)
    {
        const char* root = std::getenv("ZOLVA_SOURCE_DIR");
        // Must stop the test here, as a path cannot be built from a null pointer.
        ASSERT_NE(nullptr, root) << "the test runs with ZOLVA_SOURCE_DIR set (ctest sets it)";
        const std::filesystem::path folder = std::filesystem::path(root) / "SampleData/PlayerData/Clips";
        std::vector<std::filesystem::path> files;
        // The ending has 9 characters. The length test comes first because the subtraction would
        // wrap for shorter paths: a length of 8 gives the largest size_t, which equals the npos
        // that rfind returns when nothing is found.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().string().size() > 9 && entry.path().string().rfind(".clip.txt") == entry.path().string().size() - 9)
                files.push_back(entry.path());
        // With no files the loop below would do nothing and the test would pass without having
        // sampled a clip.
        ASSERT_FALSE(files.empty()) << folder;
        for (const std::filesystem::path& file : files)
        {
            std::ifstream text(file);
            AnimationClip& clip = MakeAsset<AnimationClip>("sample");
            std::string error;
            ASSERT_TRUE(ReadTextClip(text, file.filename().string(), clip, &error)) << error;
            const AnimationClip::Range range = clip.GetRange();
            EndToEndTally tally;
            for (const std::vector<float>& times : EndToEndTimeSets(range.start, range.stop))
            {
                // Each time set gets a new builder and so a newly built clip; only the tally runs
                // across all three sets.
                e2emva::ClipBuilder builder;
                builder.m_StartTime = range.start;
                builder.m_StopTime = range.stop;
                builder.m_SampleRate = clip.frameRate();
                size_t added = 0;
                for (const Vector3Curve& curve : clip.GetPositionCurves())
                    added += e2emva::AddPositionCurve(curve.curve, curve.path, builder, false);
                for (const QuaternionCurve& curve : clip.GetRotationCurves())
                    added += e2emva::AddRotationCurve(curve.curve, curve.path, builder, false);
                for (const Vector3Curve& curve : clip.GetEulerCurves())
                    added += e2emva::AddEulerCurve(curve.curve, curve.path, builder, false);
                for (const Vector3Curve& curve : clip.GetScaleCurves())
                    added += e2emva::AddScaleCurve(curve.curve, curve.path, builder, false);
                // Float curves (an Animator clip's muscles) sample alike whatever they bind.
                for (const FloatCurve& curve : clip.GetFloatCurves())
                {
                    GenericBinding binding;
                    std::memset(&binding, 0, sizeof(binding));
                    // The running count serves as the attribute, so each float curve that is added
                    // gets a binding different from the ones before it. The memset puts every
                    // other field at 0.
                    binding.attribute = std::uint32_t(added);
                    added += e2emva::AddFloatCurve(curve.curve, binding, builder, false);
                }
                ASSERT_NE(0u, added) << file;
                EndToEndSampleAndCompare(builder, times, file.filename().string().c_str(), tally);
            }
            // A pose clip (every curve holds one value, as the skinned limb's two clips do) stores
            // only constants; any other clip has keys to sample.
            const size_t sampled = tally.checked[e2emva::kClipStorageStreamed] + tally.checked[e2emva::kClipStorageDense];
            // Without this, a moving clip whose curves all ended up as constants would have no
            // streamed or dense value to compare. The tally covers all three time sets of this
            // file.
            if (!EndToEndIsPoseClip(clip))
                EXPECT_NE(0u, sampled) << file;
            else
                EXPECT_NE(0u, tally.checked[e2emva::kClipStorageConstant]) << file;
        }
    }

    // 40 position, 20 rotation and 100 float curves over two seconds at 30 frames per second:
    // a fifth of them constant, some keyed every other frame (dense), the rest a few keys at
    // random times (streamed).
    TEST_F(MovaraClipEndToEndTest, AGenerated300CurveClipSamplesAsItsKeys)
    {
        // All keys come from this one generator, so an extra draw anywhere shifts the values of
        // every curve after it.
        std::mt19937 random(77);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        std::uniform_real_distribution<float> when(0.05f, 1.95f);
        auto makeKeys = [&](int index, int components) {
            struct Key { float time; float v[4], in[4], out[4]; };
            std::vector<Key> keys;
            // The callers number the 160 curves in one run: positions from 0, rotations from 40,
            // floats from 60. Each of the five kinds therefore occurs 32 times and is found among
            // all three curve types.
            const int kind = index % 5;
            if (kind == 0)
            {
                // The braces zero the slopes, and all three keys share one value, so the curve is
                // constant although it has several keys.
                Key k{};
                for (int c = 0; c < components; ++c)
                    k.v[c] = value(random);
                for (float t : { 0.0f, 1.0f, 2.0f })
                {
                    k.time = t;
                    keys.push_back(k);
                }
                return keys;
            }
            std::vector<float> times;
            if (kind <= 2)
            {
                // 31 keys at steps of 1/15 s end exactly at 2.0. At 30 frames per second each lies
                // on a frame, so no frame interval has a key inside it and the bound for linear
                // interpolation applies to one segment at a time.
                for (int i = 0; i <= 30; ++i)
                    times.push_back(float(i) / 15.0f);
            }
            else
            {
                times = { 0.0f, 2.0f };
                // One to four keys between the two fixed ends. The range of the random times keeps
                // them at least 0.05 s away from 0 and 2.
                const int inner = 1 + index % 4;
                for (int i = 0; i < inner; ++i)
                    times.push_back(when(random));
                std::sort(times.begin(), times.end());
                // Removes only neighbours, so the sort has to come first. Two keys at the same
                // time would lead to a division by zero in the reference evaluation.
                times.erase(std::unique(times.begin(), times.end()), times.end());
            }
            for (float t : times)
            {
                Key k{};
                k.time = t;
                for (int c = 0; c < components; ++c)
                {
                    k.v[c] = value(random);
                    k.in[c] = value(random);
                    // Kind 4 gets different slopes on either side of a key, so its curve has
                    // corners; the other kinds run through their keys smoothly.
                    k.out[c] = kind == 4 ? value(random) : k.in[c];
                }
                keys.push_back(k);
            }
            return keys;
        };

        std::vector<AnimationCurveVec3> positions;
        std::vector<AnimationCurveQuat> rotations;
        std::vector<AnimationCurve> floats;
        for (int i = 0; i < 40; ++i)
        {
            std::vector<KeyframeTpl<Vector3f> > keys;
            for (const auto& k : makeKeys(i, 3))
            {
                KeyframeTpl<Vector3f> key(k.time, Vector3f(k.v[0], k.v[1], k.v[2]));
                key.inSlope = Vector3f(k.in[0], k.in[1], k.in[2]);
                key.outSlope = Vector3f(k.out[0], k.out[1], k.out[2]);
                keys.push_back(key);
            }
            positions.emplace_back(keys.data(), keys.size());
        }
        for (int i = 0; i < 20; ++i)
        {
            std::vector<KeyframeTpl<Quaternionf> > keys;
            for (const auto& k : makeKeys(i + 40, 4))
            {
                // The components are random and not normalised. The comparison takes them as four
                // independent scalar curves, so it also relies on sampling returning the values as
                // they were interpolated, without normalising them.
                KeyframeTpl<Quaternionf> key(k.time, Quaternionf(k.v[0], k.v[1], k.v[2], k.v[3]));
                key.inSlope = Quaternionf(k.in[0], k.in[1], k.in[2], k.in[3]);
                key.outSlope = Quaternionf(k.out[0], k.out[1], k.out[2], k.out[3]);
                keys.push_back(key);
            }
            rotations.emplace_back(keys.data(), keys.size());
        }
        for (int i = 0; i < 100; ++i)
        {
            std::vector<Keyframe> keys;
            for (const auto& k : makeKeys(i + 60, 1))
            {
                Keyframe key(k.time, k.v[0]);
                key.inSlope = k.in[0];
                key.outSlope = k.out[0];
                keys.push_back(key);
            }
            floats.emplace_back(keys.data(), keys.size());
        }

        EndToEndTally tally;
        for (const std::vector<float>& times : EndToEndTimeSets(0.0f, 2.0f))
        {
            // A new builder per time set, while the curves stay the same, so the three sets test
            // the same clip in a different order of times.
            e2emva::ClipBuilder builder;
            builder.m_StartTime = 0.0f;
            builder.m_StopTime = 2.0f;
            builder.m_SampleRate = 30.0f;
            // The builder's entries refer to the curves by pointer. The three vectors are complete
            // before the first one is added and do not change afterwards, so growth cannot move a
            // curve away from its entry.
            for (size_t i = 0; i < positions.size(); ++i)
                ASSERT_TRUE(e2emva::AddPositionCurve(positions[i], core::string("p"), builder, false));
            for (size_t i = 0; i < rotations.size(); ++i)
                ASSERT_TRUE(e2emva::AddRotationCurve(rotations[i], core::string("r"), builder, false));
            for (size_t i = 0; i < floats.size(); ++i)
            {
                GenericBinding binding;
                std::memset(&binding, 0, sizeof(binding));
                // Distinct for each curve, so that no two float curves share a binding.
                binding.attribute = std::uint32_t(i);
                ASSERT_TRUE(e2emva::AddFloatCurve(floats[i], binding, builder, false));
            }
            EndToEndSampleAndCompare(builder, times, "generated", tally);
            // Counted in scalar curves: 40 x 3 + 20 x 4 + 100 = 300.
            ASSERT_EQ(300u, builder.m_TotalCurveCount);
        }
        // Every storage class was exercised.
        for (int storage = 0; storage < e2emva::kClipStorageCount; ++storage)
            EXPECT_NE(0u, tally.checked[storage]) << storage;
    }
} // namespace
