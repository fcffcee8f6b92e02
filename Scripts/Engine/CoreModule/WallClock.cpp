// ZolvaEngine.WallClock: the local date and time for the immediate-mode GUI, and the Unix epoch.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

#include <chrono>
#include <ctime>

// Builds date-time values by hand as a tick count with the kind in its top bits, once for the
// constant epoch in UTC and on each call for the current local time.
KAVRIN_DECLARE_CLASS(ZolvaEngine_WallClock);

namespace ZolvaEngine
{
namespace
{
using DateTime = kavrin::corlib::DateTime;
struct WallClockStatics { DateTime epoch; };

// A date-time packs its kind into the top two bits of the tick count.
constexpr uint64_t kKindUtc = 1ull << 62;
// Sets bit 63 alone. Present-day tick counts stay far below bit 62, so OR-ing a kind in leaves
// them intact.
constexpr uint64_t kKindLocal = 2ull << 62;
constexpr uint64_t kTicksAtUnixEpoch = 621355968000000000ull;
constexpr uint64_t kTicksPerSecond = 10000000ull;

void WallClock_cctor() { kavrin::ClassStatics<WallClockStatics>(ZolvaEngine_WallClock)->epoch = {kTicksAtUnixEpoch | kKindUtc}; }

DateTime WallClock_get_now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // Ticks are 100 ns long, hence the 1/10000000 ratio; finer clock digits are cut off.
    const int64_t ticks = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(sinceEpoch).count();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&seconds, &local);
    // The offset is in seconds and includes daylight saving: at UTC+2 it is 7200, which adds
    // 72,000,000,000 ticks.
    const int64_t localTicks = static_cast<int64_t>(kTicksAtUnixEpoch) + ticks + static_cast<int64_t>(local.tm_gmtoff) * (int64_t)kTicksPerSecond;
    return {static_cast<uint64_t>(localTicks) | kKindLocal};
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_WallClock, kavrin::Object, kCoreModuleAssembly, "internal static class ZolvaEngine.WallClock")
    KAVRIN_STATICS(WallClockStatics)
    KAVRIN_STATIC_FIELD(epoch, "private static readonly")
    KAVRIN_METHOD(WallClock_cctor, ".cctor()")
    KAVRIN_METHOD(WallClock_get_now, "public static get_now()")
KAVRIN_END_CLASS()
