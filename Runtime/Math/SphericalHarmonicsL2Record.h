#pragma once

// The stored form of SphericalHarmonicsL2: a "SphericalHarmonicsL2" record of the 27 floats in
// channel-major order, named "sh[ 0]" .. "sh[26]" (a space before one-digit numbers).

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Serialization/TransferForward.h"

struct SerializedSphericalHarmonicsL2
{
    DECLARE_SERIALIZE_NO_PPTR(SphericalHarmonicsL2)
    SphericalHarmonicsL2 value;
};

template<class TransferFunction>
void SerializedSphericalHarmonicsL2::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[SphericalHarmonicsL2::kFloatCount] = {
        "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
        "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
        "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        transfer.Transfer(value.sh[i], kNames[i]);
}
