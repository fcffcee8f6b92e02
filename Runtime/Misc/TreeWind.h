#pragma once

// The wind state of one swaying tree. Once per frame its owner hands it the wind acting on the
// tree and the time; the state smooths direction and strength changes, adds random gusts,
// advances ten oscillators and fills the fifteen vectors the tree shaders read.

#include <cstdint>

struct TreeWindParameters
{
    typedef float Curve[10];    // values at the strength levels 0, 1/9, ..., 1

    struct Branch
    {
        Curve distance, directionAdherence, whip;
        float turbulence, twitch, twitchFrequencyScale;
    };
    struct Leaf
    {
        Curve rippleDistance, tumbleFlip, tumbleTwist, tumbleDirectionAdherence, twitchThrow;
        float twitchSharpness;
        float unused[4];
        float rippleScalar;
    };

    float strengthResponse, directionResponse;
    float anchorOffset, anchorDistanceScale;
    Curve oscillatorFrequencies[10];
    float globalHeight, globalHeightExponent;
    Curve globalDistance, globalDirectionAdherence;
    Branch branches[2];
    Leaf leaves[2];
    Curve frondRippleDistance;
    float frondRippleTile, frondRippleLightingScalar;
    float frondUnused[4];
    float offsetRate;
    float rollingUnused[5];
    float gustFrequency, gustStrengthMin, gustStrengthMax, gustDurationMin, gustDurationMax, gustRiseScalar, gustFallScalar;
    float anchorPosition[3];
    float treeScale;
    bool scaleBranch1AdherenceByTreeScale;
    bool scaleBranch2AdherenceByTreeScale;
};

class TreeWind
{
public:
    enum Vector
    {
        kWindVector, kWindGlobal, kWindBranch, kWindBranchTwitch, kWindBranchWhip, kWindBranchAnchor, kWindBranchAdherences,
        kWindTurbulences, kWindLeaf1Ripple, kWindLeaf1Tumble, kWindLeaf1Twitch, kWindLeaf2Ripple, kWindLeaf2Tumble,
        kWindLeaf2Twitch, kWindFrondRipple, kVectorCount
    };
    // "_ST_WindVector" ... "_ST_WindFrondRipple", in table order.
    static const char* const kVectorNames[kVectorCount];

    TreeWind();

    TreeWindParameters& GetParameters() { return m_Parameters; }
    void SetGustsEnabled(bool enabled) { m_GustsEnabled = enabled; }

    // Starts transitions towards a new wind direction and strength.
    void SetTarget(const float direction[3], float strength);
    // Advances to time and refreshes the output table; disabled writes the calm table.
    void Advance(bool enabled, double time);
    // Records the time only, so a tree not updated for a while does not jump.
    void SetLastTime(double time) { m_LastTime = time; }

    const float* GetVector(int index) const { return m_Output[index]; }
    float GetStrength() const { return m_Strength; }
    float GetGust() const { return m_Gust; }
    const float* GetDirection() const { return m_Direction; }
    float GetPhase(int oscillator) const { return m_Phases[oscillator]; }
    const float* GetOffsets() const { return m_Offsets; }
    double GetDirectionChangeEnd() const { return m_DirectionChangeEnd; }
    double GetDirectionChangeStart() const { return m_DirectionChangeStart; }
    double GetStrengthChangeStart() const { return m_StrengthChangeStart; }
    double GetStrengthChangeEnd() const { return m_StrengthChangeEnd; }
    double GetGustEnd() const { return m_GustEnd; }

    // The process-wide gust generator: its next value, and its seed state again (tests).
    static float Random();
    static void ResetRandom();

private:
    void UpdateGust(double time, double dt);
    void FillCalmTable();
    float Sample(const float curve[10]) const;

    TreeWindParameters m_Parameters;
    float m_Strength;
    float m_Direction[3];
    double m_LastTime;
    bool m_GustsEnabled;
    float m_Gust;
    double m_GustTarget, m_GustStartValue;
    double m_GustStart, m_GustRiseEnd, m_GustFallStart, m_GustEnd;
    float m_TargetStrength, m_StrengthAtChangeStart;
    double m_StrengthChangeStart, m_StrengthChangeEnd;
    float m_TargetDirection[3], m_MiddleDirection[3], m_DirectionAtChangeStart[3];
    double m_DirectionChangeStart, m_DirectionChangeEnd;
    float m_Offsets[2];
    float m_Steps[10];
    float m_Phases[10];
    float m_Output[kVectorCount][4];
    // Sampling level of the effective strength.
    int m_LevelLow, m_LevelHigh;
    float m_LevelFraction;
};
