/*
 * Turns a wind direction and strength into shader vectors by integrating a small state over time.
 * SetTarget records a transition from the current values, timed from m_LastTime; Advance evaluates
 * it, adds the gust, picks the sampling level, then steps the phases and writes m_Output. That
 * order matters, because Sample reads curves at the level Advance has just set. Gusts draw from
 * one generator shared by all instances, so the order in which trees are advanced affects which
 * gusts each one gets.
 */
#include "Runtime/Misc/TreeWind.h"

#include "Runtime/Math/FloatConversion.h"

#include <cmath>
#include <cstring>

// The order must match the Vector enum, since the same index selects a name here and a row of
// m_Output. A name left out still compiles and leaves a null pointer at the end.
const char* const TreeWind::kVectorNames[kVectorCount] = {
    "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip", "_ST_WindBranchAnchor",
    "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch",
    "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple"
};

namespace
{
    // This xorshift state must not be all zeros, or the generator would return 0 forever.
    // ResetRandom repeats these four values, so both places change together.
    std::uint32_t gRandomState[4] = { 0, 1, 1812433254u, 1900727103u };

    double Clamp01Double(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

    void Normalize(float v[3])
    {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero vector stays zero instead of becoming NaN. SetTarget meets this case when the new
        // direction is exactly opposite to the current one and the midpoint cancels out.
        if (length == 0.0f)
        {
            v[0] = v[1] = v[2] = 0.0f;
            return;
        }
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }

    void Set(float out[4], float x, float y, float z, float w)
    {
        out[0] = x;
        out[1] = y;
        out[2] = z;
        out[3] = w;
    }
}

float TreeWind::Random()
{
    std::uint32_t* s = gRandomState;
    std::uint32_t t = s[0] ^ (s[0] << 11);
    t ^= t >> 8;
    t ^= s[3] ^ (s[3] >> 19);
    s[0] = s[1];
    s[1] = s[2];
    s[2] = s[3];
    s[3] = t;
    // The low 23 bits are scaled by about 1/8388607, so the result runs from 0 to 1 with both ends
    // possible.
    return static_cast<float>(t & 8388607u) * 1.1920930376e-7f;
}

void TreeWind::ResetRandom()
{
    gRandomState[0] = 0;
    gRandomState[1] = 1;
    gRandomState[2] = 1812433254u;
    gRandomState[3] = 1900727103u;
}

TreeWind::TreeWind()
{
    std::memset(&m_Parameters, 0, sizeof(m_Parameters));
    m_Strength = 0.0f;
    m_Direction[0] = 1.0f;
    m_Direction[1] = m_Direction[2] = 0.0f;
    // -1 marks that no time has been seen yet; the first Advance then uses a step of 0 rather than
    // the whole clock value.
    m_LastTime = -1.0;
    m_GustsEnabled = false;
    m_Gust = 0.0f;
    m_GustTarget = m_GustStartValue = 0.0;
    m_GustStart = m_GustRiseEnd = m_GustFallStart = m_GustEnd = 0.0;
    m_TargetStrength = m_StrengthAtChangeStart = 0.0f;
    m_StrengthChangeStart = m_StrengthChangeEnd = 0.0;
    for (int i = 0; i < 3; ++i)
        m_TargetDirection[i] = m_MiddleDirection[i] = m_DirectionAtChangeStart[i] = m_Direction[i];
    m_DirectionChangeStart = m_DirectionChangeEnd = 0.0;
    m_Offsets[0] = m_Offsets[1] = 0.0f;
    std::memset(m_Steps, 0, sizeof(m_Steps));
    std::memset(m_Phases, 0, sizeof(m_Phases));
    std::memset(m_Output, 0, sizeof(m_Output));
    m_LevelLow = m_LevelHigh = 0;
    m_LevelFraction = 0.0f;
}

void TreeWind::SetTarget(const float direction[3], float strength)
{
    // The comparison is with the target, not the current direction, so handing in the same wind
    // every frame does not restart a running transition.
    if (direction[0] != m_TargetDirection[0] || direction[1] != m_TargetDirection[1] || direction[2] != m_TargetDirection[2])
    {
        const float response = m_Parameters.directionResponse;
        const float dot = m_Direction[0] * direction[0] + m_Direction[1] * direction[1] + m_Direction[2] * direction[2];
        // For unit vectors e is 0 for the same direction and 1 for the opposite one, so a turn
        // lasts between half of response and all of it. With response 2, a right angle gives e =
        // 0.5 and a duration of 2 * 0.5 + 1 * 0.5 = 1.5.
        const float e = 1.0f - (dot + 1.0f) * 0.5f;
        m_DirectionChangeStart = m_LastTime;
        m_DirectionChangeEnd = m_DirectionChangeStart + response * e + response * 0.5f * (1.0f - e);
        for (int i = 0; i < 3; ++i)
        {
            m_TargetDirection[i] = direction[i];
            m_DirectionAtChangeStart[i] = m_Direction[i];
            m_MiddleDirection[i] = (m_Direction[i] + direction[i]) * 0.5f;
        }
        Normalize(m_MiddleDirection);
    }
    if (strength != m_TargetStrength)
    {
        const float response = m_Parameters.strengthResponse;
        // Larger changes take longer: with response 4, a change of 0.5 lasts 4 * 0.5 + 2 * 0.5 =
        // 3. The transition starts at the current strength, so a new target in mid-change causes
        // no jump.
        const float f = std::fabs(strength - m_Strength);
        m_StrengthChangeStart = m_LastTime;
        m_StrengthChangeEnd = m_StrengthChangeStart + response * f + response * 0.5f * (1.0f - f);
        m_StrengthAtChangeStart = m_Strength;
        m_TargetStrength = strength;
    }
}

// Replaces only the output; phases, direction and strength keep their values for the next enabled
// Advance. Each slot set to 1 here is also written by the enabled path, so no calm value lingers
// there.
void TreeWind::FillCalmTable()
{
    std::memset(m_Output, 0, sizeof(m_Output));
    Set(m_Output[kWindVector], 1, 0, 0, 0);
    Set(m_Output[kWindGlobal], 0, 0, 1, 1);
    m_Output[kWindLeaf1Ripple][2] = 1.0f;
    m_Output[kWindLeaf2Ripple][2] = 1.0f;
    Set(m_Output[kWindFrondRipple], 0, 0, 0, 1);
}

void TreeWind::UpdateGust(double time, double dt)
{
    const TreeWindParameters& p = m_Parameters;
    // A new gust may start after the last one has ended or while it holds its peak, but not during
    // its rise or fall.
    if (m_GustEnd < time || (m_GustRiseEnd < time && time < m_GustFallStart))
    {
        const float r = Random();
        // With a positive dt the step cancels out, so each call starts a gust with a chance of
        // gustFrequency percent: 5 means about 1 call in 20. With dt 0 the test is false and none
        // starts.
        if (dt * (1.0 - r) < p.gustFrequency * dt * 0.01)
        {
            m_GustStart = time;
            m_GustStartValue = m_Gust;
            float q = Random();
            double target = p.gustStrengthMin * q + p.gustStrengthMax * (1.0f - q);
            // Caps the gust so that the current strength plus the gust target does not exceed 1.
            if (target > 1.0 - m_Strength)
                target = 1.0 - m_Strength;
            m_GustTarget = target;
            const double d = std::fabs(target - m_Strength);
            // T is the base time for the gust's ramps. With strengthResponse 2 and d = 0.4 it is 2
            // * 0.4 + 1 * 0.6 = 1.4; before scaling, the rise then takes 1.4 to 2.8 and the fall
            // 2.8 to 4.2. Each length uses its own draw, so adding or reordering Random calls
            // changes all later gusts after a reset.
            const double T = p.strengthResponse * d + p.strengthResponse * 0.5 * (1.0 - d);
            const double scalar = target > m_Gust ? p.gustRiseScalar : p.gustFallScalar;
            q = Random();
            m_GustRiseEnd = time + scalar * (T * q + 2.0 * T * (1.0 - q));
            q = Random();
            m_GustFallStart = m_GustRiseEnd + (p.gustDurationMin * q + p.gustDurationMax * (1.0f - q));
            q = Random();
            m_GustEnd = m_GustFallStart + p.gustFallScalar * (2.0 * T * q + 3.0 * T * (1.0 - q));
        }
    }
    // Between the end of the rise and the start of the fall neither branch applies, and the gust
    // holds its value.
    double gust = m_Gust;
    if (time < m_GustRiseEnd)
    {
        const double u = (time - m_GustStart) / (m_GustRiseEnd - m_GustStart);
        // A logistic curve from about 0.0025 at u = 0 to 0.9975 at u = 1. Blending from
        // m_GustStartValue lets a gust that begins during another's hold continue from the level
        // already reached.
        const double g = 1.0 / (1.0 + std::exp(-(6.0 * u - 6.0 * (1.0 - u))));
        gust = m_GustTarget * g + m_GustStartValue * (1.0 - g);
    }
    else if (time > m_GustFallStart && m_GustEnd > 0.0 && m_GustEnd > m_GustFallStart)
    {
        const double u = (time - m_GustFallStart) / (m_GustEnd - m_GustFallStart);
        // Half linear, half logistic. Past the end u exceeds 1 and so does g, which makes the gust
        // negative; the final clamp then holds it at 0.
        const double g = 0.5 * u + 0.5 / (1.0 + std::exp(-(6.0 * u - 6.0 * (1.0 - u))));
        gust = m_GustTarget * (1.0 - g);
    }
    m_Gust = static_cast<float>(Clamp01Double(gust));
}

float TreeWind::Sample(const float curve[10]) const
{
    return curve[m_LevelLow] * (1.0f - m_LevelFraction) + curve[m_LevelHigh] * m_LevelFraction;
}

void TreeWind::Advance(bool enabled, double time)
{
    const double dt = m_LastTime == -1.0 ? 0.0 : time - m_LastTime;
    m_LastTime = time;
    if (!enabled)
    {
        FillCalmTable();
        return;
    }
    if (m_GustsEnabled)
        UpdateGust(time, dt);

    // Without a recorded transition the weight is 1, which selects the target direction.
    const double t = m_DirectionChangeEnd == m_DirectionChangeStart ? 1.0
        : Clamp01Double((time - m_DirectionChangeStart) / (m_DirectionChangeEnd - m_DirectionChangeStart));
    // Averages a linear ramp with a smoothstep: t = 0.25 gives 0.125 + 0.078 = 0.203. The first
    // half of s blends start to midpoint, the second midpoint to target, so wide turns swing round
    // through the normalized midpoint.
    const float s = static_cast<float>(0.5 * t + 0.5 * t * t * (3.0 - 2.0 * t));
    for (int i = 0; i < 3; ++i)
    {
        if (s < 0.5f)
        {
            const float u = 2.0f * s;
            m_Direction[i] = m_DirectionAtChangeStart[i] * (1.0f - u) + m_MiddleDirection[i] * u;
        }
        else
        {
            const float u = 2.0f * (s - 0.5f);
            m_Direction[i] = m_MiddleDirection[i] * (1.0f - u) + m_TargetDirection[i] * u;
        }
    }
    // A blend of two unit vectors is shorter than 1, so the length is restored before the
    // direction is used.
    Normalize(m_Direction);

    // Before the first strength change the weight is 0 and the strength stays at its initial
    // value.
    double v = m_StrengthChangeEnd == m_StrengthChangeStart ? 0.0
        : Clamp01Double((time - m_StrengthChangeStart) / (m_StrengthChangeEnd - m_StrengthChangeStart));
    v = v * v * (3.0 - 2.0 * v);
    m_Strength = static_cast<float>(m_TargetStrength * v + m_StrengthAtChangeStart * (1.0 - v));

    const TreeWindParameters& p = m_Parameters;
    const float A = Clamp01(m_Strength + m_Gust);
    m_Offsets[0] += static_cast<float>(dt * (p.offsetRate * m_Direction[0] * A));
    m_Offsets[1] += static_cast<float>(dt * (p.offsetRate * m_Direction[1] * A));

    // Maps the effective strength to two neighbouring curve entries: A = 0.5 gives B = 4.5, so
    // levels 4 and 5 with fraction 0.5. Full strength is handled apart because C + 1 would be 10,
    // past the end of the curve.
    const float B = 9.0f * A;
    int C = static_cast<int>(B);
    if (C >= 9)
    {
        m_LevelLow = m_LevelHigh = 9;
        m_LevelFraction = 0.0f;
    }
    else if (C < 0)
    {
        m_LevelLow = m_LevelHigh = 0;
        m_LevelFraction = 0.0f;
    }
    else
    {
        m_LevelLow = C;
        m_LevelHigh = C + 1;
        m_LevelFraction = B - static_cast<float>(C);
    }

    for (int k = 0; k < 10; ++k)
    {
        // Phases accumulate frequency times step instead of using frequency times time, so a
        // change in wind strength alters their speed without making them jump.
        m_Steps[k] = static_cast<float>(dt * Sample(p.oscillatorFrequencies[k]));
        m_Phases[k] += m_Steps[k];
    }

    float anchor[3] = { m_Direction[0], m_Direction[1] + p.anchorOffset, m_Direction[2] };
    Normalize(anchor);
    for (int i = 0; i < 3; ++i)
        anchor[i] = anchor[i] * p.treeScale * p.anchorDistanceScale + p.anchorPosition[i];
    // The length must be taken before the second Normalize, which discards it; the shader vector
    // carries direction and length separately.
    const float anchorLength = std::sqrt(anchor[0] * anchor[0] + anchor[1] * anchor[1] + anchor[2] * anchor[2]);
    Normalize(anchor);

    // Phase indices are fixed: 0 global, 1 and 2 branches, 3 to 5 and 6 to 8 the ripple, tumble
    // and twitch of each leaf set, 9 fronds. They match the rows of oscillatorFrequencies.
    const float* L = m_Phases;
    const TreeWindParameters::Branch& b1 = p.branches[0];
    const TreeWindParameters::Branch& b2 = p.branches[1];
    const TreeWindParameters::Leaf& l1 = p.leaves[0];
    const TreeWindParameters::Leaf& l2 = p.leaves[1];
    auto twitchSpeed = [&](const TreeWindParameters::Leaf& leaf, int oscillator) {
        const float f = Sample(p.oscillatorFrequencies[oscillator]);
        // A frequency near zero yields 0 instead of a huge quotient. Sharpness 2 at frequency 4
        // gives 10 * 2 / 4 = 5.
        return f < 1.1920929e-7f ? 0.0f : 10.0f * leaf.twitchSharpness / f;
    };

    Set(m_Output[kWindVector], m_Direction[0], m_Direction[1], m_Direction[2], A);
    Set(m_Output[kWindGlobal], L[0], Sample(p.globalDistance), p.globalHeight == 0.0f ? 1.0f : 1.0f / p.globalHeight, p.globalHeightExponent);
    Set(m_Output[kWindBranch], L[1], Sample(b1.distance), L[2], Sample(b2.distance));
    Set(m_Output[kWindBranchTwitch], b1.twitch, b1.twitchFrequencyScale, b2.twitch, b2.twitchFrequencyScale);
    m_Output[kWindBranchWhip][0] = Sample(b1.whip);
    m_Output[kWindBranchWhip][1] = Sample(b2.whip);
    Set(m_Output[kWindBranchAnchor], anchor[0], anchor[1], anchor[2], anchorLength);
    m_Output[kWindBranchAdherences][0] = Sample(p.globalDirectionAdherence);
    m_Output[kWindBranchAdherences][1] = Sample(b1.directionAdherence) * (p.scaleBranch1AdherenceByTreeScale ? p.treeScale : 1.0f);
    m_Output[kWindBranchAdherences][2] = Sample(b2.directionAdherence) * (p.scaleBranch2AdherenceByTreeScale ? p.treeScale : 1.0f);
    m_Output[kWindTurbulences][0] = b1.turbulence;
    m_Output[kWindTurbulences][1] = b2.turbulence;
    m_Output[kWindLeaf1Ripple][0] = L[3];
    m_Output[kWindLeaf1Ripple][1] = Sample(l1.rippleDistance);
    m_Output[kWindLeaf1Ripple][2] = l1.rippleScalar;
    Set(m_Output[kWindLeaf1Tumble], L[4], Sample(l1.tumbleFlip), Sample(l1.tumbleTwist), Sample(l1.tumbleDirectionAdherence));
    m_Output[kWindLeaf1Twitch][0] = Sample(l1.twitchThrow);
    m_Output[kWindLeaf1Twitch][1] = twitchSpeed(l1, 5);
    m_Output[kWindLeaf1Twitch][2] = L[5];
    m_Output[kWindLeaf2Ripple][0] = L[6];
    m_Output[kWindLeaf2Ripple][1] = Sample(l2.rippleDistance);
    m_Output[kWindLeaf2Ripple][2] = l2.rippleScalar;
    Set(m_Output[kWindLeaf2Tumble], L[7], Sample(l2.tumbleFlip), Sample(l2.tumbleTwist), Sample(l2.tumbleDirectionAdherence));
    m_Output[kWindLeaf2Twitch][0] = Sample(l2.twitchThrow);
    m_Output[kWindLeaf2Twitch][1] = twitchSpeed(l2, 8);
    m_Output[kWindLeaf2Twitch][2] = L[8];
    Set(m_Output[kWindFrondRipple], L[9], Sample(p.frondRippleDistance), p.frondRippleTile, p.frondRippleLightingScalar);
}
