#pragma once

// The compressed form of one rotation curve of an animation clip: key times as differences in
// hundredths of a second, key rotations in 32 bits each, key slopes quantised to 6 bits.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Serialization/TransferForward.h"

// A clip's rotation curve with the path of the transform it animates.
struct QuaternionCurve
{
    core::string path;
    AnimationCurveQuat curve;
};

struct CompressedAnimationCurve
{
    DECLARE_SERIALIZE_NO_PPTR(CompressedAnimationCurve)

    core::string m_Path;
    PackedBitVectorInt m_Times;
    PackedBitVectorRotation m_Values;
    PackedBitVectorFloat m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    void CompressRotationCurve(const QuaternionCurve& source);
    // False (curve untouched) when the packed vectors are inconsistent.
    bool DecompressRotationCurve(QuaternionCurve& destination) const;
};
