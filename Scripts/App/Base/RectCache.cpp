// App.RectCache: change-only writes of a four-float record.

#include "Scripts/App/Base/RectCache.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// Compares four floats with a stored record and overwrites it only on a difference, which the
// result reports.
bool RectCache_SetIfChanged(RectCacheValues& target, float a, float b, float c, float d)
{
    // NaN equals nothing, itself included, so a record holding one is rewritten on every call.
    if (target.a == a && target.b == b && target.c == c && target.d == d)
        return false;
    target = RectCacheValues{a, b, c, d};
    return true;
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_RectCache, RectCache, kAppScriptAssembly, "public class App.RectCache : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()
