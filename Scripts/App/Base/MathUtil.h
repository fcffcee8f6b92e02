#pragma once

// App.MathUtil: the percentages the screens show.

#include <cstdint>

namespace App
{
// x x 100 to the nearest integer, exact halves to the even neighbour.
int32_t MathUtil_Percent(float x);
// Percent(a / b); a zero divisor gives 0 (the quotient has no percentage).
int32_t MathUtil_PercentOf(float a, float b);
int32_t MathUtil_PercentOfInts(int32_t a, int32_t b);
// The value unchanged (the identity selector the lists pass where a mapping is asked for).
template <class T>
T MathUtil_Identity(T value)
{
    return value;
}
}
