/*
 * Converts quaternion curves to and from packed arrays of times, values and slopes. Compression
 * stores time differences in hundredths of a second; decompression sums them again and rebuilds
 * the keys. The item counts of the packed arrays carry the key count and tell whether in and out
 * slopes were stored separately, so both directions must agree on the array layout.
 */
#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cmath>
#include <vector>

void CompressedAnimationCurve::CompressRotationCurve(const QuaternionCurve& source)
{
    const AnimationCurveQuat& curve = source.curve;
    const int n = curve.GetKeyCount();
    float shift = 0.0f;
    // Stays 0 unless a key time is negative, so that the unsigned conversion below never sees a
    // negative time.
    for (int i = 0; i < n; ++i)
        shift = std::min(shift, curve.GetKey(i).time);

    std::vector<uint32_t> differences(n);
    uint32_t previous = 0;
    std::vector<Quaternionf> values(n);
    // All in slopes come first, then all out slopes: with two keys, 0 to 7 and 8 to 15.
    std::vector<float> slopes(size_t(8) * n);
    bool sameSlopes = true;
    for (int i = 0; i < n; ++i)
    {
        const KeyframeTpl<Quaternionf>& key = curve.GetKey(i);
        // The fraction of a hundredth is cut off. Times 0, 0.5 and 1.25 become 0, 50 and 125,
        // stored as 0, 50 and 75.
        uint32_t c = static_cast<uint32_t>((key.time - shift) * 100.0f);
        differences[i] = c - previous;
        previous = c;
        values[i] = key.value;
        for (int k = 0; k < 4; ++k)
        {
            slopes[4 * i + k] = key.inSlope[k];
            slopes[4 * size_t(n) + 4 * i + k] = key.outSlope[k];
            sameSlopes = sameSlopes && key.inSlope[k] == key.outSlope[k];
        }
    }
    m_Times.PackInts(differences.data(), static_cast<uint32_t>(n));
    m_Values.Pack(values.data(), static_cast<uint32_t>(n));
    // When each in slope equals its out slope, only the first half is packed.
    m_Slopes.PackFloats(slopes.data(), 1, 4, sameSlopes ? 4 * n : 8 * n, 6, false);
    m_PreInfinity = curve.GetPreInfinity();
    m_PostInfinity = curve.GetPostInfinity();
    m_Path = source.path;
}

bool CompressedAnimationCurve::DecompressRotationCurve(QuaternionCurve& destination) const
{
    const uint32_t keyCount = m_Times.m_NumItems;
    std::vector<uint32_t> differences(keyCount);
    // Each unpacking failure returns before destination is touched.
    if (!m_Times.UnpackInts(differences.data()))
        return false;
    std::vector<Quaternionf> values(m_Values.m_NumItems);
    if (!m_Values.Unpack(values.data()))
        return false;
    std::vector<float> slopes(m_Slopes.m_NumItems);
    if (!m_Slopes.UnpackFloats(slopes.data(), 1, 4, 0, -1))
        return false;

    // Keys come from the times; values and slopes stored for more keys are ignored, fewer leave
    // the remaining keys at the identity with zero slopes.
    const uint32_t valueKeys = m_Values.m_NumItems;
    // Three stored values come with 12 shared slopes or 24 separate ones; in the latter case key 1
    // reads its out slopes from index 16.
    const bool separateOut = slopes.size() == size_t(8) * valueKeys;
    std::vector<KeyframeTpl<Quaternionf> > keys(keyCount);
    uint32_t time = 0;
    const float kThird = 1.0f / 3.0f;
    for (uint32_t i = 0; i < keyCount; ++i)
    {
        KeyframeTpl<Quaternionf>& key = keys[i];
        time += differences[i];
        key.time = static_cast<float>(double(time) * 0.01);
        key.value = i < valueKeys ? values[i] : Quaternionf::identity();
        for (int k = 0; k < 4; ++k)
        {
            size_t in = 4 * size_t(i) + k;
            size_t out = separateOut ? 4 * size_t(valueKeys) + in : in;
            key.inSlope[k] = in < slopes.size() ? slopes[in] : 0.0f;
            key.outSlope[k] = out < slopes.size() ? slopes[out] : 0.0f;
        }
        // Compression stores no weights, so each key is rebuilt as unweighted with weights of one
        // third.
        key.weightedMode = kNotWeighted;
        key.inWeight = Quaternionf(kThird, kThird, kThird, kThird);
        key.outWeight = Quaternionf(kThird, kThird, kThird, kThird);
    }
    destination.curve.Assign(keys.data(), keys.data() + keys.size());
    destination.curve.SetPreInfinity(m_PreInfinity);
    destination.curve.SetPostInfinity(m_PostInfinity);
    destination.path = m_Path;
    return true;
}

template<class TransferFunction>
void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Path);
    TRANSFER(m_Times);
    TRANSFER(m_Values);
    TRANSFER(m_Slopes);
    TRANSFER(m_PreInfinity);
    TRANSFER(m_PostInfinity);
}

// Transfer's body is in this source file, so its instantiations have to be made here.
INSTANTIATE_TEMPLATE_TRANSFER(CompressedAnimationCurve)
