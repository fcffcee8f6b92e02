/*
 * Turns animation curves into the data of a runtime clip. The Add functions place each usable
 * curve in one of three storages (constant values, a table sampled at a fixed rate, or cubic
 * segments in a time-ordered stream) and keep a pointer to it with its binding. CountCurves then
 * fixes the counts, bindings and muscle indices, and BuildClip allocates and fills the storages
 * from them. The rate must be set before curves are added and the range before counting. Within a
 * group, position, rotation, euler, scale, float and object curves keep that order in counting,
 * bindings and writing alike, because curve indices are derived from it.
 */
#include "Runtime/Animation/Movara/ClipBuilder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/Animation/Movara/ClipMuscleKernels.h"
#include "Runtime/Animation/Movara/ClipSampling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace movara
{
namespace animation
{
namespace
{
    // Before the first key of a curve: a record from the lowest float on.
    const float kClipBuilderLowest = -FLT_MAX;
    // Cubic pieces per weighted segment.
    const int kClipBuilderWeightedPieces = 8;

    // The result is held against squared tolerances. A NaN or infinite component makes such a test
    // false, so a curve with an infinite slope does not pass as constant.
    template<class T>
    float BuilderSquaredLength(const T& v)
    {
        float sum = 0.0f;
        for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
            sum += CurveValueTraits<T>::Get(v, c) * CurveValueTraits<T>::Get(v, c);
        return sum;
    }

    template<class T>
    bool BuilderAllFinite(const T& v)
    {
        for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
            if (!std::isfinite(CurveValueTraits<T>::Get(v, c)))
                return false;
        return true;
    }

    // A sign of 1 gives a - b; a sign of -1 gives a + b, which is the distance from a to the
    // negated b.
    template<class T>
    T BuilderDifference(const T& a, const T& b, float sign)
    {
        T result = a;
        for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
            CurveValueTraits<T>::Get(result, c) = CurveValueTraits<T>::Get(a, c) - sign * CurveValueTraits<T>::Get(b, c);
        return result;
    }

    // Key times the builder can order: a curve with any undefined or infinite time is dropped.
    template<class Keys>
    bool BuilderTimesFinite(const Keys& keys)
    {
        // A NaN time would break the ordering that the sort in BuilderWriteStream depends on, and
        // an infinite one could coincide with the stream's end frame.
        for (const auto& key : keys)
            if (!std::isfinite(key.time))
                return false;
        return true;
    }

    // The classification shared by the three curve kinds; constantTest decides group 2, and the
    // size test compares keyBytes per key with frameBytes per frame.
    template<class T, class ConstantTest>
    int BuilderClassify(const AnimationCurveTpl<T>& curve, const ClipBuilder& builder, bool highQuality, float keyBytes, float frameBytes, ConstantTest isConstant)
    {
        const int n = curve.GetKeyCount();
        // kClipStorageCount is not a storage but the refusal; the callers that add curves return
        // false on it.
        if (n == 0 || !BuilderTimesFinite(curve))
            return kClipStorageCount;
        const auto& first = curve.GetKey(0);
        bool constant = true;
        // The first key is also compared with itself, so that its own slopes are tested. A single
        // flat key is therefore constant.
        for (int i = 0; i < n && constant; ++i)
            constant = isConstant(curve.GetKey(i), first);
        if (constant)
            return kClipStorageConstant;
        const float frames = (curve.GetKey(n - 1).time - first.time) * builder.m_SampleRate;
        // Segments are chosen on request, for a non-finite slope, or when they take less room. Two
        // float keys one second apart at 30 frames per second need 2 * 28 = 56 against 30 * 4 =
        // 120, so they are streamed; ten even keys in that second need 280 and go on to the
        // spacing test.
        if (highQuality || !BuilderAllFinite(first.inSlope) || !BuilderAllFinite(first.outSlope) || float(n) * keyBytes < frames * frameBytes)
            return kClipStorageStreamed;
        // A single key with a finite, nonzero slope ends here: it spans no frames, so the size
        // test fails, and there is no spacing to check.
        if (n <= 1)
            return kClipStorageDense;
        const float period = 1.0f / builder.m_SampleRate;
        for (int i = 1; i < n; ++i)
        {
            const auto& key = curve.GetKey(i);
            if (!BuilderAllFinite(key.inSlope) || !BuilderAllFinite(key.outSlope))
                return kClipStorageStreamed;
            // Keys closer together than one frame, less 0.0005 s, would be lost between samples.
            // At 30 frames per second the limit is about 0.0328 s. The negated form also sends a
            // NaN or infinite period, as from a rate of 0, to the stream.
            if (!(std::fabs(key.time - curve.GetKey(i - 1).time) - period >= -0.0005f))
                return kClipStorageStreamed;
        }
        return kClipStorageDense;
    }

    // Only the address of the curve is stored, so the caller must keep the curve alive and in
    // place until BuildClip has run.
    template<class Curve>
    void BuilderAppend(dynamic_array<ClipBuilderEntry<Curve> >& list, const Curve& curve, const GenericBinding& binding)
    {
        ClipBuilderEntry<Curve> entry;
        entry.curve = &curve;
        entry.binding = binding;
        list.push_back(entry);
    }

    // The list is passed as a member pointer because the group it belongs to is known only after
    // classification. A refused curve leaves the builder unchanged.
    bool BuilderAddVector3(dynamic_array<ClipBuilderEntry<AnimationCurveVec3> > ClipBuilderGroup::* list, int channel,
        const AnimationCurveVec3& curve, const core::string& path, ClipBuilder& builder, bool highQuality)
    {
        const int storage = ClassifyVector3Curve(curve, builder, highQuality);
        if (storage == kClipStorageCount)
            return false;
        GenericBinding binding;
        CreateTransformBinding(path, channel, binding);
        // Three angles define a rotation only together with their order, so euler bindings carry
        // it along.
        if (channel == kTransformChannelEuler)
            binding.customType = std::uint8_t(curve.m_RotationOrder);
        BuilderAppend(builder.m_Groups[storage].*list, curve, binding);
        return true;
    }

    // Adds one binding per curve whatever its component count: a rotation curve takes four curve
    // indices but one entry here.
    template<class Curve>
    void BuilderCollectBindings(const dynamic_array<ClipBuilderEntry<Curve> >& list, dynamic_array<GenericBinding>& bindings)
    {
        for (const ClipBuilderEntry<Curve>& entry : list)
            bindings.push_back(entry.binding);
    }

    // Appends behind the entries the target already holds, so those keep their places. The curves
    // themselves are not copied, only their pointers and bindings.
    template<class Curve>
    void BuilderMoveEntries(dynamic_array<ClipBuilderEntry<Curve> >& from, dynamic_array<ClipBuilderEntry<Curve> >& to)
    {
        for (const ClipBuilderEntry<Curve>& entry : from)
            to.push_back(entry);
        from.clear();
    }

    // Counts one record per key and component, which is a low estimate: a float curve with two
    // ordinary keys counts 2 but emits 3 records, and a weighted segment emits eight per
    // component.
    template<class Curve>
    std::uint64_t BuilderKeyCount(const dynamic_array<ClipBuilderEntry<Curve> >& list, std::uint32_t width)
    {
        std::uint64_t keys = 0;
        for (const ClipBuilderEntry<Curve>& entry : list)
            keys += std::uint64_t(entry.curve->GetKeyCount()) * width;
        return keys;
    }

    // Chosen over the template for object curves. Their keys give one record each, so this count
    // is exact.
    std::uint64_t BuilderKeyCount(const dynamic_array<ClipBuilderEntry<PPtrCurve> >& list, std::uint32_t)
    {
        std::uint64_t keys = 0;
        for (const ClipBuilderEntry<PPtrCurve>& entry : list)
            keys += entry.curve->curve.size();
        return keys;
    }

    // The dense table's frame count for the builder's range and rate; false when the range or
    // rate gives no countable table.
    bool BuilderDenseFrameCount(const ClipBuilder& builder, std::int64_t& frames)
    {
        frames = 0;
        // Reset leaves an infinite range, so a builder whose range has not been set is refused
        // here as well.
        if (!std::isfinite(builder.m_StartTime) || !std::isfinite(builder.m_StopTime) || !std::isfinite(builder.m_SampleRate) || !(builder.m_SampleRate > 0.0f))
            return false;
        // Rounded up in double: in float, adding 0.99999994 to a whole number of frames from
        // 2^24 / 16 on rounds to the next one.
        double n = (double(builder.m_StopTime) - double(builder.m_StartTime)) * double(builder.m_SampleRate);
        // The limit keeps the frame count within the 32-bit integer BuildClip stores it in.
        if (!std::isfinite(n) || std::fabs(n) > 1e9)
            return false;
        // A started frame counts as a whole one, and the 1 added below is the sample at the end.
        // One second at 30 gives 31 frames, 1.01 seconds (30.3) gives 32, and an empty or reversed
        // range gives the minimum of 2.
        n = n >= 0.0 ? std::trunc(n + 0.99999994) : std::trunc(n);
        frames = std::max<std::int64_t>(2, std::int64_t(n) + 1);
        return true;
    }

    // Only the left key's out tangent and the right key's in tangent shape a segment; the other
    // two weights belong to its neighbours.
    bool BuilderIsWeightedSegment(int leftMode, int rightMode)
    {
        return (leftMode & kOutWeighted) != 0 || (rightMode & kInWeighted) != 0;
    }

    // The values a to d are the coefficients of a cubic in the time t since the record's own time:
    // ((a * t + b) * t + c) * t + d. With a, b and c at 0 the record simply holds d.
    void BuilderPush(StreamedKeyList& list, float time, std::int32_t index, float a, float b, float c, float d)
    {
        StreamedKeyRecord record;
        record.time = time;
        record.index = index;
        record.a = a;
        record.b = b;
        record.c = c;
        record.d = d;
        list.m_Keys.push_back(record);
    }

    // Records of one key-frame curve, one per component, from curve index base on.
    template<class T>
    void BuilderEmitCurve(const AnimationCurveTpl<T>& curve, std::int32_t base, StreamedKeyList& list)
    {
        typedef CurveValueTraits<T> Traits;
        typedef typename AnimationCurveTpl<T>::Cache Cache;
        const int n = curve.GetKeyCount();
        if (n == 0)
            return;
        const auto& first = curve.GetKey(0);
        // Makes the curve hold its first value ahead of its first key. A first key already at the
        // lowest float needs no such record.
        if (first.time != kClipBuilderLowest)
            for (int c = 0; c < Traits::kComponents; ++c)
                BuilderPush(list, kClipBuilderLowest, base + c, 0.0f, 0.0f, 0.0f, Traits::Get(first.value, c));
        for (int i = 0; i + 1 < n; ++i)
        {
            const auto& left = curve.GetKey(i);
            const auto& right = curve.GetKey(i + 1);
            Cache cache;
            curve.CalculateCacheData(cache, i, i + 1, 0.0f);
            // A segment of a microsecond or less keeps its single cubic, because dividing by the
            // cube of a tiny or zero piece length would give huge or undefined coefficients.
            if (BuilderIsWeightedSegment(left.weightedMode, right.weightedMode) && right.time - left.time > 1e-6f)
            {
                // A weighted segment is no cubic in time: it is stored as pieces, each the cubic
                // through the curve's values at the piece's ends and thirds.
                const float pieceLength = (right.time - left.time) / float(kClipBuilderWeightedPieces);
                // A segment from 0 to 0.8 s becomes eight records per component, starting at 0,
                // 0.1 and so on up to 0.7, with h about 0.0333.
                for (int piece = 0; piece < kClipBuilderWeightedPieces; ++piece)
                {
                    const float start = left.time + pieceLength * float(piece);
                    const float h = pieceLength / 3.0f;
                    // The two outer ends take the key values themselves, so the pieces meet the
                    // keys exactly despite rounding in the computed times.
                    const T p0 = piece == 0 ? left.value : curve.EvaluateWithoutCache(start);
                    const T p1 = curve.EvaluateWithoutCache(start + h);
                    const T p2 = curve.EvaluateWithoutCache(start + 2.0f * h);
                    const T p3 = piece + 1 == kClipBuilderWeightedPieces ? right.value : curve.EvaluateWithoutCache(start + pieceLength);
                    for (int c = 0; c < Traits::kComponents; ++c)
                    {
                        const float v0 = Traits::Get(p0, c), v1 = Traits::Get(p1, c), v2 = Traits::Get(p2, c), v3 = Traits::Get(p3, c);
                        // Forward differences of the four values; expanding Newton's interpolation
                        // in t / h gives the coefficients pushed below. Check with t squared at h
                        // = 1: the values 0, 1, 4, 9 give d1 = 1, d2 = 2, d3 = 0, hence b = 1 and
                        // a = c = d = 0.
                        const float d1 = v1 - v0, d2 = v2 - 2.0f * v1 + v0, d3 = v3 - 3.0f * v2 + 3.0f * v1 - v0;
                        BuilderPush(list, start, base + c, d3 / 6.0f / (h * h * h), (d2 - d3) * 0.5f / (h * h), (d1 - 0.5f * d2 + d3 / 3.0f) / h, v0);
                    }
                }
                continue;
            }
            for (int c = 0; c < Traits::kComponents; ++c)
                BuilderPush(list, left.time, base + c, Traits::Get(cache.coeff[0], c), Traits::Get(cache.coeff[1], c), Traits::Get(cache.coeff[2], c), Traits::Get(cache.coeff[3], c));
        }
        // The last key starts no segment, so a flat record holds its value from there on. A
        // one-key curve consists of this record and the lead-in.
        const auto& last = curve.GetKey(n - 1);
        for (int c = 0; c < Traits::kComponents; ++c)
            BuilderPush(list, last.time, base + c, 0.0f, 0.0f, 0.0f, Traits::Get(last.value, c));
    }

    // The constant term of these records is a position in pptrCurveMapping, which all object
    // curves of the clip share. Curves of three and two keys get positions 0 to 2 and 3 to 4; an
    // object used by several keys gets a position for each.
    void BuilderEmitCurve(const PPtrCurve& curve, std::int32_t index, StreamedKeyList& list, AnimationClipBindingConstant& bindingConstant)
    {
        for (size_t i = 0; i < curve.curve.size(); ++i)
        {
            const float position = float(bindingConstant.pptrCurveMapping.size());
            bindingConstant.pptrCurveMapping.push_back(curve.curve[i].value);
            // The first record starts at the lowest float instead of its key time, so its object
            // already holds before that key and no separate lead-in is needed.
            BuilderPush(list, i == 0 ? kClipBuilderLowest : curve.curve[i].time, index, 0.0f, 0.0f, 0.0f, position);
        }
    }

    // The first key can stand for all of them, because classification admits a curve here only if
    // the other values lie within tolerance of it.
    template<class T>
    void BuilderWriteConstant(const AnimationCurveTpl<T>& curve, std::int32_t base, float* values)
    {
        for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
            values[base + c] = CurveValueTraits<T>::Get(curve.GetKey(0).value, c);
    }

    // The table has one row per frame and one column per curve component, so consecutive samples
    // of a component lie m_CurveCount floats apart.
    template<class T>
    void BuilderWriteDense(const AnimationCurveTpl<T>& curve, std::int32_t base, DenseClip& dense)
    {
        typename AnimationCurveTpl<T>::Cache cache;
        float* samples = dense.m_SampleArray.Get();
        for (std::int32_t frame = 0; frame < dense.m_FrameCount; ++frame)
        {
            // Each time is computed from the frame number, not summed up, so rounding errors do
            // not accumulate. As the range is rounded up to whole frames, the last sample can lie
            // past the stop time: for 1.01 s at 30 it is frame 31, at about 1.033 s.
            const T value = curve.EvaluateClamp(dense.m_BeginTime + float(frame) / dense.m_SampleRate, &cache);
            float* row = samples + std::uint64_t(frame) * dense.m_CurveCount;
            for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
                row[base + c] = CurveValueTraits<T>::Get(value, c);
        }
    }

    // Writes one group's curves, indices from base on, to the storage of its class.
    struct BuilderGroupWriter
    {
        int storage;
        float* constants;
        DenseClip* dense;
        StreamedKeyList* streamed;
        AnimationClipBindingConstant* bindingConstant;
        // Counts within the group and moves on by each curve's component count, so lists must be
        // written in the order CountCurves assumes.
        std::int32_t index;

        template<class T>
        void Write(const AnimationCurveTpl<T>& curve)
        {
            if (storage == kClipStorageConstant)
                BuilderWriteConstant(curve, index, constants);
            else if (storage == kClipStorageDense)
                BuilderWriteDense(curve, index, *dense);
            else
                BuilderEmitCurve(curve, index, *streamed);
            index += CurveValueTraits<T>::kComponents;
        }
        // Does not look at storage: object curves are put in the streamed group by AddPPtrCurve
        // and have no other form.
        void Write(const PPtrCurve& curve)
        {
            BuilderEmitCurve(curve, index, *streamed, *bindingConstant);
            index += 1;
        }
        template<class Curve>
        void WriteAll(const dynamic_array<ClipBuilderEntry<Curve> >& list)
        {
            for (const ClipBuilderEntry<Curve>& entry : list)
                Write(*entry.curve);
        }
    };

    // The stream consists of 32-bit words: for each distinct time the time and a record count,
    // then five words per record (index, a, b, c, d), and at the end a closing frame. On failure
    // streamed is left untouched.
    bool BuilderWriteStream(StreamedKeyList& list, StreamedClip& streamed, memory::RuntimeBaseAllocator& allocator)
    {
        // Equal time and curve keep their emission order: a later segment of a curve at the
        // same time (two keys at one time) is the one that holds from there on.
        std::stable_sort(list.m_Keys.begin(), list.m_Keys.end(), [](const StreamedKeyRecord& a, const StreamedKeyRecord& b) {
            return a.time < b.time || (a.time == b.time && a.index < b.index);
        });
        // After the sort equal times are adjacent, so each change starts a frame. The write loop
        // groups by the same exact comparison; if the two differed, the words written would not
        // match the size allocated.
        std::uint64_t frames = 0;
        for (size_t i = 0; i < list.m_Keys.size(); ++i)
            if (i == 0 || list.m_Keys[i].time != list.m_Keys[i - 1].time)
                ++frames;
        // A float curve with unweighted keys at 0 and 1 has records at the lowest float, 0 and 1,
        // which makes 2 * 3 + 5 * 3 + 2 = 23 words. An empty list still needs the 2 words of the
        // end frame.
        const std::uint64_t words = 2 * frames + 5 * std::uint64_t(list.m_Keys.size()) + 2;
        if (words > 0xFFFFFFFFull)
        {
            ErrorString(FormatString("The clip's %llu key segments do not fit one stream", (unsigned long long)list.m_Keys.size()).c_str());
            return false;
        }
        std::uint32_t* data = static_cast<std::uint32_t*>(allocator.Allocate(words * 4, 4));
        if (data == nullptr)
            return false;
        std::uint32_t* out = data;
        // Copies the bit pattern, since the buffer is an array of integers and a plain assignment
        // would convert the number.
        auto putFloat = [&out](float value) { std::memcpy(out++, &value, 4); };
        for (size_t i = 0; i < list.m_Keys.size();)
        {
            size_t end = i;
            while (end < list.m_Keys.size() && list.m_Keys[end].time == list.m_Keys[i].time)
                ++end;
            putFloat(list.m_Keys[i].time);
            *out++ = std::uint32_t(end - i);
            for (; i < end; ++i)
            {
                const StreamedKeyRecord& record = list.m_Keys[i];
                *out++ = std::uint32_t(record.index);
                putFloat(record.a);
                putFloat(record.b);
                putFloat(record.c);
                putFloat(record.d);
            }
        }
        // Infinity sorts after every key time, because curves with non-finite times are refused
        // when added.
        putFloat(INFINITY);
        *out++ = 0;
        streamed.dataSize = std::uint32_t(words);
        streamed.data.Set(data);
        streamed.curveCount = list.m_CurveCount;
        return true;
    }
} // namespace

    ClipBuilderGroup::ClipBuilderGroup()
        : positionCurves(kMemTempAlloc), rotationCurves(kMemTempAlloc), eulerCurves(kMemTempAlloc), scaleCurves(kMemTempAlloc),
        floatCurves(kMemTempAlloc), pptrCurves(kMemTempAlloc), bindings(kMemTempAlloc), curveCount(0), keyCount(0)
    {
    }

    // Prepares the builder for another clip. In the index array, -1 marks a muscle that has no
    // curve.
    void ClipBuilder::Reset()
    {
        for (int i = 0; i < ClipMuscleConstant::kIndexCount; ++i)
            m_IndexArray[i] = -1;
        for (ClipBuilderGroup& group : m_Groups)
        {
            group.positionCurves.clear();
            group.rotationCurves.clear();
            group.eulerCurves.clear();
            group.scaleCurves.clear();
            group.floatCurves.clear();
            group.pptrCurves.clear();
            group.bindings.clear();
            group.curveCount = 0;
            group.keyCount = 0;
        }
        m_TotalBindingCount = 0;
        m_TotalCurveCount = 0;
        m_HasEvents = false;
        // An inverted range, which any real time narrows through min and max. While it stands no
        // dense table can be counted, and CountCurves turns dense curves into segments.
        m_StartTime = INFINITY;
        m_StopTime = -INFINITY;
        m_SampleRate = 30.0f;
    }

    // The curve count is passed on unchanged to the finished stream; it is not derived from the
    // records.
    StreamedKeyList::StreamedKeyList(std::uint64_t capacity, std::uint32_t curveCount)
        : m_Keys(kMemTempAlloc), m_CurveCount(curveCount)
    {
        // A hint only: the list grows past it.
        m_Keys.reserve(size_t(std::min<std::uint64_t>(capacity, std::uint64_t(1) << 24)));
    }

    // The limits apply to squared lengths, so 1e-12 allows a deviation of 1e-6. A table frame
    // costs 12 bytes, one float per axis.
    int ClassifyVector3Curve(const AnimationCurveVec3& curve, const ClipBuilder& builder, bool highQuality)
    {
        return BuilderClassify(curve, builder, highQuality, 60.0f, 12.0f, [](const KeyframeTpl<Vector3f>& key, const KeyframeTpl<Vector3f>& first) {
            return BuilderSquaredLength(key.inSlope) <= 1e-12f && BuilderSquaredLength(key.outSlope) <= 1e-12f
                && BuilderSquaredLength(BuilderDifference(key.value, first.value, 1.0f)) <= 1e-12f;
        });
    }

    // The keys (0, 0, 0, 1) and (0, 0, 0, -1) differ by 2 in their last component, but their sum
    // is zero, so the second test accepts them as the same value.
    int ClassifyQuaternionCurve(const AnimationCurveQuat& curve, const ClipBuilder& builder, bool highQuality)
    {
        return BuilderClassify(curve, builder, highQuality, 76.0f, 16.0f, [](const KeyframeTpl<Quaternionf>& key, const KeyframeTpl<Quaternionf>& first) {
            // q and -q are one rotation.
            const bool same = BuilderSquaredLength(BuilderDifference(key.value, first.value, 1.0f)) <= 1e-12f
                || BuilderSquaredLength(BuilderDifference(key.value, first.value, -1.0f)) <= 1e-12f;
            return same && BuilderSquaredLength(key.inSlope) <= 1e-12f && BuilderSquaredLength(key.outSlope) <= 1e-12f;
        });
    }

    // Equal values alone are not enough: two keys of value 0 with slopes of 1 leave that value
    // between them, so the slopes must be near zero too.
    int ClassifyFloatCurve(const AnimationCurve& curve, const ClipBuilder& builder, bool highQuality)
    {
        return BuilderClassify(curve, builder, highQuality, 28.0f, 4.0f, [](const Keyframe& key, const Keyframe& first) {
            return std::fabs(key.value - first.value) <= 1e-6f && std::fabs(key.inSlope) <= 1e-6f && std::fabs(key.outSlope) <= 1e-6f;
        });
    }

    // False means that the curve was refused, for having no keys or a non-finite key time, and
    // that nothing was added.
    bool AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path, ClipBuilder& builder, bool highQuality)
    {
        return BuilderAddVector3(&ClipBuilderGroup::positionCurves, kTransformChannelPosition, curve, path, builder, highQuality);
    }

    bool AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path, ClipBuilder& builder, bool highQuality)
    {
        return BuilderAddVector3(&ClipBuilderGroup::scaleCurves, kTransformChannelScale, curve, path, builder, highQuality);
    }

    bool AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path, ClipBuilder& builder, bool highQuality)
    {
        return BuilderAddVector3(&ClipBuilderGroup::eulerCurves, kTransformChannelEuler, curve, path, builder, highQuality);
    }

    bool AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path, ClipBuilder& builder, bool highQuality)
    {
        const int storage = ClassifyQuaternionCurve(curve, builder, highQuality);
        if (storage == kClipStorageCount)
            return false;
        GenericBinding binding;
        CreateTransformBinding(path, kTransformChannelRotation, binding);
        BuilderAppend(builder.m_Groups[storage].rotationCurves, curve, binding);
        return true;
    }

    bool AddFloatCurve(const AnimationCurve& curve, const GenericBinding& binding, ClipBuilder& builder, bool highQuality)
    {
        const int storage = ClassifyFloatCurve(curve, builder, highQuality);
        if (storage == kClipStorageCount)
            return false;
        // This comes after classification, so a curve without usable keys is refused without the
        // warning.
        if (binding.typeID == TypeOf<Transform>()->classID)
        {
            WarningString("Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.");
            return false;
        }
        BuilderAppend(builder.m_Groups[storage].floatCurves, curve, binding);
        return true;
    }

    // Object references cannot be interpolated, so these curves skip classification and go
    // straight to the stream as steps. Refusal is silent, and the Transform test looks at the
    // curve's own class, not at the binding.
    bool AddPPtrCurve(const PPtrCurve& curve, const GenericBinding& binding, ClipBuilder& builder)
    {
        if (curve.curve.empty() || curve.classID == TypeOf<Transform>() || !BuilderTimesFinite(curve.curve))
            return false;
        BuilderAppend(builder.m_Groups[kClipStorageStreamed].pptrCurves, curve, binding);
        return true;
    }

    // Call this once all curves are added and the range and rate are final, and before BuildClip.
    // Calling it again recomputes the results from the lists.
    bool CountCurves(ClipBuilder& builder)
    {
        ClipBuilderGroup& dense = builder.m_Groups[kClipStorageDense];
        const std::uint64_t denseCurves = 3 * std::uint64_t(dense.positionCurves.size()) + 4 * std::uint64_t(dense.rotationCurves.size())
            + 3 * std::uint64_t(dense.eulerCurves.size()) + 3 * std::uint64_t(dense.scaleCurves.size()) + dense.floatCurves.size();
        std::int64_t frames = 0;
        // Without dense curves no table is needed, so an uncountable range does not matter.
        // Otherwise the dense curves move together, because they share one table and its size
        // depends on all of them.
        if (denseCurves != 0 && (!BuilderDenseFrameCount(builder, frames) || std::uint64_t(frames) * denseCurves > kClipBuilderMaxDenseSamples))
        {
            // The range or the rate gives no table of bounded size: exact segments instead.
            WarningString(FormatString("The clip's dense curves would need %lld frames of %llu curves; they are stored as key segments",
                (long long)frames, (unsigned long long)denseCurves).c_str());
            ClipBuilderGroup& streamed = builder.m_Groups[kClipStorageStreamed];
            BuilderMoveEntries(dense.positionCurves, streamed.positionCurves);
            BuilderMoveEntries(dense.rotationCurves, streamed.rotationCurves);
            BuilderMoveEntries(dense.eulerCurves, streamed.eulerCurves);
            BuilderMoveEntries(dense.scaleCurves, streamed.scaleCurves);
            BuilderMoveEntries(dense.floatCurves, streamed.floatCurves);
        }

        for (int i = 0; i < ClipMuscleConstant::kIndexCount; ++i)
            builder.m_IndexArray[i] = -1;
        std::uint64_t curves = 0;
        std::uint64_t bindings = 0;
        for (ClipBuilderGroup& group : builder.m_Groups)
        {
            const std::uint64_t groupStart = curves;
            // Indices in the muscle array run through the whole clip, group after group. In a
            // group with one position, one rotation and two float curves, the floats start at
            // groupStart + 3 + 4, so they get groupStart + 7 and groupStart + 8.
            const std::uint64_t floatStart = groupStart + 3 * std::uint64_t(group.positionCurves.size()) + 4 * std::uint64_t(group.rotationCurves.size())
                + 3 * std::uint64_t(group.eulerCurves.size()) + 3 * std::uint64_t(group.scaleCurves.size());
            for (size_t f = 0; f < group.floatCurves.size(); ++f)
            {
                const GenericBinding& binding = group.floatCurves[f].binding;
                // If two float curves drive the same muscle, the later one takes the slot. The
                // range check keeps the write inside the array.
                if (IsMuscleBinding(binding) && binding.attribute < std::uint32_t(ClipMuscleConstant::kIndexCount))
                    builder.m_IndexArray[binding.attribute] = std::int32_t(floatStart + f);
            }
            const std::uint64_t groupCurves = floatStart - groupStart + group.floatCurves.size() + group.pptrCurves.size();
            group.curveCount = std::uint32_t(groupCurves);
            group.keyCount = BuilderKeyCount(group.positionCurves, 3) + BuilderKeyCount(group.rotationCurves, 4) + BuilderKeyCount(group.eulerCurves, 3)
                + BuilderKeyCount(group.scaleCurves, 3) + BuilderKeyCount(group.floatCurves, 1) + BuilderKeyCount(group.pptrCurves, 1);
            // Cleared so that a repeated count does not double the bindings. Their order matches
            // the curve indices, with each binding covering as many indices as its curve has
            // components.
            group.bindings.clear();
            BuilderCollectBindings(group.positionCurves, group.bindings);
            BuilderCollectBindings(group.rotationCurves, group.bindings);
            BuilderCollectBindings(group.eulerCurves, group.bindings);
            BuilderCollectBindings(group.scaleCurves, group.bindings);
            BuilderCollectBindings(group.floatCurves, group.bindings);
            BuilderCollectBindings(group.pptrCurves, group.bindings);
            bindings += group.bindings.size();
            curves += groupCurves;
        }
        // Clamped so that a total beyond 32 bits does not wrap round to a small number.
        builder.m_TotalCurveCount = std::uint32_t(std::min<std::uint64_t>(curves, 0xFFFFFFFFull));
        builder.m_TotalBindingCount = std::uint32_t(std::min<std::uint64_t>(bindings, 0xFFFFFFFFull));
        // A clip that has events but no curves is still worth building.
        return builder.m_HasEvents || curves != 0;
    }

    // Requires the results of CountCurves: buffers are sized from its counts while the writers
    // walk the lists, so curves added afterwards would be written past the end. Returns null if an
    // allocation fails or the stream is too large; by then bindingConstant has already been
    // refilled.
    ClipMuscleConstant* BuildClip(ClipBuilder& builder, AnimationClipBindingConstant& bindingConstant, memory::RuntimeBaseAllocator& allocator)
    {
        bindingConstant.genericBindings.clear();
        bindingConstant.pptrCurveMapping.clear();
        bindingConstant.genericBindings.reserve(builder.m_TotalBindingCount);
        for (const ClipBuilderGroup& group : builder.m_Groups)
            for (const GenericBinding& binding : group.bindings)
                bindingConstant.genericBindings.push_back(binding);

        Clip* clip = CreateEmptyClip(allocator);
        if (clip == nullptr)
        {
            ErrorString("No memory to build the clip");
            return nullptr;
        }
        const ClipBuilderGroup& streamedGroup = builder.m_Groups[kClipStorageStreamed];
        const ClipBuilderGroup& denseGroup = builder.m_Groups[kClipStorageDense];
        const ClipBuilderGroup& constantGroup = builder.m_Groups[kClipStorageConstant];
        // From here on ok carries a failure past the remaining steps to the single error exit
        // below.
        bool ok = AllocateCountedFloats(clip->m_ConstantClip.curveCount, clip->m_ConstantClip.data, constantGroup.curveCount, allocator);

        DenseClip& dense = clip->m_DenseClip;
        std::int64_t frames = 0;
        // Done even when there are no dense curves, so the clip still records its frame count,
        // rate and start. If the range cannot be counted, the values from CreateEmptyClip remain.
        if (BuilderDenseFrameCount(builder, frames))
        {
            dense.m_FrameCount = std::int32_t(frames);
            dense.m_SampleRate = builder.m_SampleRate;
            dense.m_BeginTime = builder.m_StartTime;
        }
        if (denseGroup.curveCount != 0 && ok)
        {
            // CountCurves keeps a dense group only when its table is countable and bounded.
            dense.m_CurveCount = denseGroup.curveCount;
            // For 31 frames of 7 curve components this asks for 217 floats.
            ok = AllocateCountedFloats(dense.m_SampleArraySize, dense.m_SampleArray, std::uint32_t(std::uint64_t(dense.m_FrameCount) * dense.m_CurveCount), allocator);
        }

        if (ok)
        {
            // Collects records curve by curve; BuilderWriteStream puts them in time order once,
            // after the last curve is in.
            StreamedKeyList streamed(streamedGroup.keyCount, streamedGroup.curveCount);
            for (int storage = 0; storage < kClipStorageCount; ++storage)
            {
                const ClipBuilderGroup& group = builder.m_Groups[storage];
                // Each storage numbers its curves from 0, hence a new writer per group; only the
                // muscle index array counts across groups. Changing the order of the calls below
                // without changing CountCurves would put values under the wrong bindings.
                BuilderGroupWriter writer{ storage, clip->m_ConstantClip.data.Get(), &dense, &streamed, &bindingConstant, 0 };
                writer.WriteAll(group.positionCurves);
                writer.WriteAll(group.rotationCurves);
                writer.WriteAll(group.eulerCurves);
                writer.WriteAll(group.scaleCurves);
                writer.WriteAll(group.floatCurves);
                writer.WriteAll(group.pptrCurves);
            }
            // Even without streamed curves the stream holds its end frame.
            ok = BuilderWriteStream(streamed, clip->m_StreamedClip, allocator);
        }
        ClipMuscleConstant* constant = ok ? CreateClipMuscleConstant(clip, allocator) : nullptr;
        if (constant == nullptr)
        {
            ErrorString("No memory to build the clip");
            return nullptr;
        }
        // These clip-wide indices come from CountCurves. The size is taken from the target, so
        // both arrays must have the same length.
        std::memcpy(constant->m_IndexArray, builder.m_IndexArray, sizeof(constant->m_IndexArray));
        return constant;
    }

    // BuildClip sets none of these fields, so a new clip gets its time range, offsets and loop
    // flags only here.
    void ApplyClipSettings(const AnimationClipSettings& settings, ClipMuscleConstant& constant, bool human)
    {
        constant.m_StartTime = settings.startTime;
        constant.m_StopTime = settings.stopTime;
        constant.m_OrientationOffsetY = settings.orientationOffsetY;
        constant.m_Level = settings.level;
        constant.m_CycleOffset = settings.cycleOffset;
        constant.m_LoopTime = settings.loopTime;
        constant.m_LoopBlend = settings.loopBlend;
        constant.m_LoopBlendOrientation = settings.loopBlendOrientation;
        constant.m_LoopBlendPositionY = settings.loopBlendPositionY;
        constant.m_LoopBlendPositionXZ = settings.loopBlendPositionXZ;
        constant.m_KeepOriginalOrientation = settings.keepOriginalOrientation;
        constant.m_KeepOriginalPositionY = settings.keepOriginalPositionY;
        constant.m_KeepOriginalPositionXZ = settings.keepOriginalPositionXZ;
        constant.m_HeightFromFeet = settings.heightFromFeet;
        constant.m_Mirror = settings.mirror;
        // Both calls receive the constant itself, so the copies above must come first for them to
        // see the new range and flags.
        InitializeClipMuscleDeltas(constant, human);
        InitializeClipMuscleAverageSpeed(constant, 20);
    }
} // namespace animation
} // namespace movara
