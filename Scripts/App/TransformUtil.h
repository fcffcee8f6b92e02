#pragma once

// App.TransformUtil: one channel of a colour changed.

#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>

namespace App
{
// `color` with channel 0 red, 1 green, 2 blue or 3 alpha replaced by `value`; another channel
// raises IndexOutOfRangeException.
ZolvaEngine::Color TransformUtil_WithColorChannel(ZolvaEngine::Color color, int32_t channel, float value);
}
