// App.TransformUtil: colour channel replacement.

#include "Scripts/App/TransformUtil.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// Returns a copy of a colour with one channel, picked by index, replaced; the colour comes in by
// value, so the caller's own stays as it was, and (1, 1, 1, 1) with channel 3 and value 0.5 gives
// (1, 1, 1, 0.5).
ZolvaEngine::Color TransformUtil_WithColorChannel(ZolvaEngine::Color color, int32_t channel, float value)
{
    switch (channel)
    {
    case 0: color.r = value; break;
    case 1: color.g = value; break;
    case 2: color.b = value; break;
    case 3: color.a = value; break;
    default: kavrin_raise_index_out_of_range();
    }
    return color;
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_TransformUtil, kavrin::Object, kAppScriptAssembly, "public static class App.TransformUtil")
    KAVRIN_METHOD(TransformUtil_WithColorChannel, "public static WithColorChannel(color, channel, value)")
KAVRIN_END_CLASS()
