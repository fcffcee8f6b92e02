// TimeSpan, DateTime (the civil calendar in ticks of 100 ns since 0001-01-01) and Random.

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/BaseClassLibrary/BclInternal.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <random>

using namespace kavrin;

namespace bcl
{
using namespace detail;

namespace
{
constexpr Int64 kMaxDateTicks = 3155378975999999999LL;   // 9999-12-31 23:59:59.9999999
// The low 62 bits of _dateData hold the ticks and the top two hold the kind. kMaxDateTicks is
// below 2^62, so a date in range never reaches the kind bits.
constexpr uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFULL;
// 719162 days lie between 0001-01-01 and 1970-01-01, and 719162 * 864000000000 ticks per day gives
// this value.
constexpr Int64 kUnixEpochTicks = 621355968000000000LL;   // 1970-01-01

// Shared by the TimeSpan_From* functions. Because of the rounding, the result is a whole number of
// milliseconds: FromMilliseconds(1.5) goes through 15000 ticks and 1.5 ms to 2 ms, which is 20000
// ticks. Halves round away from zero, so -1.5 gives -2 ms.
TimeSpan TimeSpanFromDouble(double value, double ticksPerUnit)
{
    if (std::isnan(value))
        kavrin_raise_argument("TimeSpan does not accept floating point Not-a-Number values.", nullptr);
    const double ticks = value * ticksPerUnit;
    // Rounded to whole milliseconds, as the unit-based constructors have always done.
    const double millis = std::round(ticks / static_cast<double>(kTicksPerMillisecond));
    // The limit is tested in milliseconds, before the cast, because converting an out-of-range
    // double to an integer is undefined. It also ensures that the multiplication back to ticks
    // fits in Int64. An infinite value fails the comparison and raises here too.
    if (!(std::fabs(millis) <= static_cast<double>(std::numeric_limits<Int64>::max() / kTicksPerMillisecond)))
        Raise(System_OverflowException, "TimeSpan overflowed because the duration is too long.");
    return TimeSpan{static_cast<Int64>(millis) * kTicksPerMillisecond};
}

// Days since 0001-01-01 of a civil date (proleptic Gregorian).
Int64 DaysFromCivil(int year, int month, int day)
{
    static const int kCumulative[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // Only completed years contribute whole years and leap days, so the count starts from the year
    // before.
    const int y = year - 1;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // y/4 - y/100 + y/400 counts the leap days of the completed years; the current year's own leap
    // day is added only from March on. For 2000-03-01, y is 1999: 729635 + 499 - 19 + 4 + 59 + 1 +
    // 1 - 1 = 730179. The month indexes the table directly, so callers run ValidDate first.
    return static_cast<Int64>(y) * 365 + y / 4 - y / 100 + y / 400 + kCumulative[month - 1] + (leap && month > 2 ? 1 : 0) + day - 1;
}

// Gatekeeper for DaysFromCivil, which does no checking of its own. 2024-02-29 passes, while
// 1900-02-29 fails because a century year is leap only when divisible by 400.
bool ValidDate(int year, int month, int day)
{
    // The month has to be checked before it is used as an index into kDays below.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (leap && month == 2 ? 1 : 0);
}

// A tick count broken into calendar parts. Month and day count from 1, and fraction runs from 0 to
// 9999999.
struct Civil
{
    int year, month, day, hour, minute, second;
    int fraction;   // ticks within the second
};

// Inverse of DaysFromCivil plus the time of day. It expects ticks of zero or more, since division
// and remainder would give negative parts otherwise; Ticks() meets this by masking off the kind
// bits.
Civil CivilFromTicks(Int64 ticks)
{
    // Zero-based day number: 0 is 0001-01-01.
    Int64 days = ticks / kTicksPerDay;
    const Int64 rest = ticks % kTicksPerDay;
    Civil c{};
    c.hour = static_cast<int>(rest / (3600 * kTicksPerSecond));
    c.minute = static_cast<int>(rest / (60 * kTicksPerSecond) % 60);
    c.second = static_cast<int>(rest / kTicksPerSecond % 60);
    c.fraction = static_cast<int>(rest % kTicksPerSecond);
    // 400-year cycles of 146097 days, then centuries, 4-year cycles and years.
    const Int64 n400 = days / 146097;
    days %= 146097;
    Int64 n100 = days / 36524;
    // The last century of a 400-year cycle has one extra day, so the cycle's final day divides out
    // as a fifth century. For 0400-12-31, days is 146096 and 146096 / 36524 is 4; clamping to 3
    // keeps the day in the fourth century.
    if (n100 == 4)
        n100 = 3;
    days -= n100 * 36524;
    const Int64 n4 = days / 1461;
    days %= 1461;
    Int64 n1 = days / 365;
    // Likewise the last day of a leap year at the end of a 4-year cycle. For 0004-12-31, days is
    // 1460 and 1460 / 365 is 4; clamped to 3, it leaves day 365 of year 4 rather than day 0 of
    // year 5.
    if (n1 == 4)
        n1 = 3;
    days -= n1 * 365;
    c.year = static_cast<int>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
    const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    c.month = 1;
    // days is now the zero-based day of the year, at most 364, or 365 in a leap year. The twelve
    // lengths add up to one more than that, so the loop stops by December and never reads past the
    // table.
    while (true)
    {
        const int length = kDays[c.month - 1] + (leap && c.month == 2 ? 1 : 0);
        if (days < length)
            break;
        days -= length;
        ++c.month;
    }
    c.day = static_cast<int>(days) + 1;
    return c;
}

// Every read of the tick count has to go through this mask, as the raw field also carries the
// kind.
Int64 Ticks(const DateTime* d) { return static_cast<Int64>(d->_dateData & kTicksMask); }
// Here 0 comes from the constructors and from parsed text without a Z, 1 marks UTC (UtcNow or a
// trailing Z), and 2 marks local time (Now and Today).
int Kind(const DateTime* d) { return static_cast<int>(d->_dateData >> 62); }

// Used where the caller supplies raw ticks. Both ends, 0 and kMaxDateTicks, are accepted.
DateTime CheckedDate(Int64 ticks, int kind)
{
    if (ticks < 0 || ticks > kMaxDateTicks)
        kavrin_raise_argument_out_of_range("ticks");
    return DateTime_FromTicks(ticks, kind);
}

Int64 UtcNowTicks()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // The clock is cut to microseconds, each worth 10 ticks, so the last decimal digit of the
    // result is 0.
    return kUnixEpochTicks + std::chrono::duration_cast<std::chrono::microseconds>(since).count() * 10;
}

// Reads exactly `count` decimal digits at text[at].
bool ReadDigits(std::u16string_view text, size_t& at, size_t count, int& value)
{
    // Too little text fails before value is touched. A non-digit found later leaves value partly
    // built but at unmoved, so value counts only when the result is true.
    if (at + count > text.size())
        return false;
    value = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const char16_t c = text[at + i];
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    at += count;
    return true;
}

// Consumes one character only if it matches; at the end of the text or on a mismatch the position
// stays put.
bool Expect(std::u16string_view text, size_t& at, char16_t c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}
}

// ---- TimeSpan ------------------------------------------------------------------------------

TimeSpan TimeSpan_FromDays(double value) { return TimeSpanFromDouble(value, static_cast<double>(kTicksPerDay)); }
TimeSpan TimeSpan_FromHours(double value) { return TimeSpanFromDouble(value, 3600.0 * kTicksPerSecond); }
TimeSpan TimeSpan_FromMinutes(double value) { return TimeSpanFromDouble(value, 60.0 * kTicksPerSecond); }
TimeSpan TimeSpan_FromSeconds(double value) { return TimeSpanFromDouble(value, static_cast<double>(kTicksPerSecond)); }
TimeSpan TimeSpan_FromMilliseconds(double value) { return TimeSpanFromDouble(value, static_cast<double>(kTicksPerMillisecond)); }
double TimeSpan_get_TotalDays(TimeSpan* self) { return static_cast<double>(self->_ticks) / kTicksPerDay; }
double TimeSpan_get_TotalSeconds(TimeSpan* self) { return static_cast<double>(self->_ticks) / kTicksPerSecond; }

namespace
{
void BclTimeSpan_ctor_ticks(TimeSpan* self, Int64 ticks) { self->_ticks = ticks; }
// The parts need not be in clock range, as they are simply summed: 0 hours and 90 minutes read
// back as 1 hour and 30 minutes.
void BclTimeSpan_ctor_hms(TimeSpan* self, int32_t hours, int32_t minutes, int32_t seconds)
{
    self->_ticks = (static_cast<Int64>(hours) * 3600 + static_cast<Int64>(minutes) * 60 + seconds) * kTicksPerSecond;
}
Int64 BclTimeSpan_get_Ticks(TimeSpan* self) { return self->_ticks; }
// The component getters divide toward zero, so each part of a negative span is zero or negative:
// -90 seconds gives Minutes -1 and Seconds -30. The Total getters convert the whole span and keep
// the fraction instead.
int32_t BclTimeSpan_get_Days(TimeSpan* self) { return static_cast<int32_t>(self->_ticks / kTicksPerDay); }
int32_t BclTimeSpan_get_Hours(TimeSpan* self) { return static_cast<int32_t>(self->_ticks / (3600 * kTicksPerSecond) % 24); }
int32_t BclTimeSpan_get_Minutes(TimeSpan* self) { return static_cast<int32_t>(self->_ticks / (60 * kTicksPerSecond) % 60); }
int32_t BclTimeSpan_get_Seconds(TimeSpan* self) { return static_cast<int32_t>(self->_ticks / kTicksPerSecond % 60); }
int32_t BclTimeSpan_get_Milliseconds(TimeSpan* self) { return static_cast<int32_t>(self->_ticks / kTicksPerMillisecond % 1000); }
double BclTimeSpan_get_TotalHours(TimeSpan* self) { return static_cast<double>(self->_ticks) / (3600.0 * kTicksPerSecond); }
double BclTimeSpan_get_TotalMinutes(TimeSpan* self) { return static_cast<double>(self->_ticks) / (60.0 * kTicksPerSecond); }
double BclTimeSpan_get_TotalMilliseconds(TimeSpan* self) { return static_cast<double>(self->_ticks) / kTicksPerMillisecond; }
}

String* TimeSpan_ToString(TimeSpan* self)
{
    // [-][d.]hh:mm:ss[.fffffff]
    const Int64 ticks = self->_ticks;
    // Negating in unsigned arithmetic is well defined even for the smallest Int64, whose magnitude
    // of 2^63 has no signed counterpart. The parts below are then all non-negative, and the sign
    // is printed once in front.
    const uint64_t magnitude = ticks < 0 ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
    const uint64_t days = magnitude / kTicksPerDay;
    const uint64_t rest = magnitude % kTicksPerDay;
    char buffer[64];
    int n = std::snprintf(buffer, sizeof(buffer), "%s", ticks < 0 ? "-" : "");
    // The day part appears only when it is not zero: 36 hours prints as 1.12:00:00 and 12 hours as
    // 12:00:00. The longest result, for the smallest Int64, has 26 characters and fits the buffer.
    if (days)
        n += std::snprintf(buffer + n, sizeof(buffer) - n, "%llu.", static_cast<unsigned long long>(days));
    n += std::snprintf(buffer + n, sizeof(buffer) - n, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(rest / (3600 * kTicksPerSecond)),
                       static_cast<unsigned long long>(rest / (60 * kTicksPerSecond) % 60),
                       static_cast<unsigned long long>(rest / kTicksPerSecond % 60));
    // A fraction is printed with all seven digits or not at all, so 1.5 seconds gives
    // 00:00:01.5000000.
    if (rest % kTicksPerSecond)
        std::snprintf(buffer + n, sizeof(buffer) - n, ".%07llu", static_cast<unsigned long long>(rest % kTicksPerSecond));
    return kavrin_string_new(buffer);
}

// ---- DateTime ------------------------------------------------------------------------------

DateTime DateTime_FromTicks(Int64 ticks, int kind)
{
    // Packs without a range check: bits of ticks above the low 62 are dropped silently, which
    // would turn a negative count into a different date. Callers must check the range beforehand,
    // as CheckedDate and DateTime_AddDays do.
    return DateTime{(static_cast<uint64_t>(ticks) & kTicksMask) | (static_cast<uint64_t>(kind & 3) << 62)};
}

Int64 DateTime_get_Ticks(DateTime* self) { return Ticks(self); }
DateTime DateTime_get_UtcNow() { return DateTime_FromTicks(UtcNowTicks(), 1); }

DateTime DateTime_get_Now()
{
    // This second-precision reading serves only to find the local offset in force now; the time
    // itself comes from UtcNowTicks.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC and includes daylight saving. At two hours east it is
    // 7200, which adds 72000000000 ticks.
    return DateTime_FromTicks(UtcNowTicks() + static_cast<Int64>(local.tm_gmtoff) * kTicksPerSecond, 2);
}

// The kind of the original is kept, and the span is rounded to whole milliseconds by
// TimeSpan_FromDays.
DateTime DateTime_AddDays(DateTime* self, double days)
{
    const TimeSpan span = TimeSpan_FromDays(days);
    const Int64 ticks = Ticks(self);
    // Tested before adding, and arranged as subtractions, because the sum itself could overflow
    // Int64 for a very long span. Negating span._ticks cannot overflow, since TimeSpanFromDouble
    // never yields the smallest Int64.
    if ((span._ticks > 0 && ticks > kMaxDateTicks - span._ticks) || (span._ticks < 0 && ticks < -span._ticks))
        kavrin_raise_argument_out_of_range("value");
    return DateTime_FromTicks(ticks + span._ticks, Kind(self));
}

// The kinds are ignored, so a UTC and a local value are subtracted as plain tick counts with no
// offset applied. Both operands are below 2^62, so the difference fits.
TimeSpan DateTime_op_Subtraction(DateTime a, DateTime b) { return TimeSpan{Ticks(&a) - Ticks(&b)}; }

String* DateTime_ToString(DateTime* self)
{
    const Civil c = CivilFromTicks(Ticks(self));
    char buffer[32];
    // The layout is fixed as month/day/year with a 24-hour clock and takes no account of culture;
    // the fraction is left out.
    std::snprintf(buffer, sizeof(buffer), "%02d/%02d/%04d %02d:%02d:%02d", c.month, c.day, c.year, c.hour, c.minute, c.second);
    return kavrin_string_new(buffer);
}

String* DateTime_ToStringFormat(DateTime* self, String* format)
{
    const std::u16string_view f = View(format);
    // An empty format falls back to the general layout; any other text must match one of the cases
    // below exactly or a format error is raised.
    if (f.empty())
        return DateTime_ToString(self);
    const Civil c = CivilFromTicks(Ticks(self));
    char buffer[48];
    // This form keeps all seven fraction digits, and DateTime_TryParse reads it back to the same
    // ticks. Only kind 1 gets a suffix, so a local value comes back with kind 0.
    if (f == u"o" || f == u"O")
        std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%07d%s", c.year, c.month, c.day, c.hour, c.minute, c.second, c.fraction,
                      Kind(self) == 1 ? "Z" : "");
    else if (f == u"s")
        std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    else if (f == u"d")
        std::snprintf(buffer, sizeof(buffer), "%02d/%02d/%04d", c.month, c.day, c.year);
    else
        RaiseFormat("Input string was not in a correct format.");
    return kavrin_string_new(buffer);
}

bool DateTime_TryParse(String* s, DateTime& result)
{
    // Set first so that every failing return leaves 0001-01-01 00:00:00 with kind 0 in result.
    result = DateTime{0};
    std::u16string_view text = View(s);
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0, kind = 0;
    size_t at = 0;
    // A slash in third place selects MM/dd/yyyy; everything else must be yyyy-MM-dd. The length
    // test comes first so that text[2] exists.
    if (text.size() >= 10 && text[2] == u'/')
    {
        if (!ReadDigits(text, at, 2, month) || !Expect(text, at, u'/') || !ReadDigits(text, at, 2, day) || !Expect(text, at, u'/') ||
            !ReadDigits(text, at, 4, year))
            return false;
    }
    else if (!ReadDigits(text, at, 4, year) || !Expect(text, at, u'-') || !ReadDigits(text, at, 2, month) || !Expect(text, at, u'-') ||
             !ReadDigits(text, at, 2, day))
        return false;
    // A date alone is accepted and means midnight. Once a separator follows, hours and minutes are
    // required, while seconds are optional and a fraction can only follow seconds.
    if (at < text.size())
    {
        if (text[at] != u' ' && text[at] != u'T')
            return false;
        ++at;
        if (!ReadDigits(text, at, 2, hour) || !Expect(text, at, u':') || !ReadDigits(text, at, 2, minute))
            return false;
        if (at < text.size() && text[at] == u':')
        {
            ++at;
            if (!ReadDigits(text, at, 2, second))
                return false;
            if (at < text.size() && text[at] == u'.')
            {
                ++at;
                size_t digits = 0;
                // Stops after seven digits, the resolution of a tick. An eighth digit is left
                // unread and makes the end-of-text check below fail, so it is rejected rather than
                // rounded.
                while (at < text.size() && text[at] >= u'0' && text[at] <= u'9' && digits < 7)
                {
                    fraction = fraction * 10 + (text[at++] - u'0');
                    ++digits;
                }
                if (digits == 0)
                    return false;
                // Pads on the right to reach ticks: ".5" is read as 5 and scaled to 5000000, half
                // a second.
                for (; digits < 7; ++digits)
                    fraction *= 10;
            }
        }
        if (at < text.size() && text[at] == u'Z')
        {
            // The Z only sets the kind; the ticks are stored as written, with no conversion to
            // local time.
            kind = 1;
            ++at;
        }
    }
    // Trailing text is an error. Only upper limits are needed for the time, since ReadDigits
    // cannot produce a negative number. ValidDate has to run before DaysFromCivil uses the month
    // as an index.
    if (at != text.size() || !ValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return false;
    // With the fields checked, the largest possible sum is exactly kMaxDateTicks, so no further
    // range check is needed.
    const Int64 ticks = DaysFromCivil(year, month, day) * kTicksPerDay + (static_cast<Int64>(hour) * 3600 + minute * 60 + second) * kTicksPerSecond + fraction;
    result = DateTime_FromTicks(ticks, kind);
    return true;
}

DateTime DateTime_Parse(String* s)
{
    // Null gets its own argument error, separate from the format error for unreadable text.
    if (!s)
        kavrin_raise_argument_null("s");
    DateTime result{};
    if (!DateTime_TryParse(s, result))
        RaiseFormat("String was not recognized as a valid DateTime.");
    return result;
}

namespace
{
// Raw ticks can be anything, so this constructor goes through CheckedDate; the other two check
// calendar fields, which cannot lead outside the range.
void BclDateTime_ctor_ticks(DateTime* self, Int64 ticks) { *self = CheckedDate(ticks, 0); }
void BclDateTime_ctor_date(DateTime* self, int32_t year, int32_t month, int32_t day)
{
    if (!ValidDate(year, month, day))
        kavrin_raise_argument_out_of_range(nullptr);
    *self = DateTime_FromTicks(DaysFromCivil(year, month, day) * kTicksPerDay, 0);
}
void BclDateTime_ctor_time(DateTime* self, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    if (!ValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        kavrin_raise_argument_out_of_range(nullptr);
    *self = DateTime_FromTicks(DaysFromCivil(year, month, day) * kTicksPerDay + (static_cast<Int64>(hour) * 3600 + minute * 60 + second) * kTicksPerSecond, 0);
}
DateTime BclDateTime_get_Today()
{
    DateTime now = DateTime_get_Now();
    // Integer division drops the time of day, leaving local midnight with the local kind.
    return DateTime_FromTicks(Ticks(&now) / kTicksPerDay * kTicksPerDay, 2);
}
// Each of these getters runs the full conversion, so code needing several parts does better to
// call CivilFromTicks once.
int32_t BclDateTime_get_Year(DateTime* self) { return CivilFromTicks(Ticks(self)).year; }
int32_t BclDateTime_get_Month(DateTime* self) { return CivilFromTicks(Ticks(self)).month; }
int32_t BclDateTime_get_Day(DateTime* self) { return CivilFromTicks(Ticks(self)).day; }
int32_t BclDateTime_get_Hour(DateTime* self) { return CivilFromTicks(Ticks(self)).hour; }
int32_t BclDateTime_get_Minute(DateTime* self) { return CivilFromTicks(Ticks(self)).minute; }
int32_t BclDateTime_get_Second(DateTime* self) { return CivilFromTicks(Ticks(self)).second; }
// Goes through days, so the range check and the rounding to milliseconds apply here too: adding
// 0.0004 seconds leaves the value unchanged.
DateTime BclDateTime_AddSeconds(DateTime* self, double seconds) { return DateTime_AddDays(self, seconds / 86400.0); }
TimeSpan BclDateTime_Subtract(DateTime* self, DateTime other) { return DateTime_op_Subtraction(*self, other); }
// Ordering looks at ticks alone, so values of different kinds are compared without conversion.
bool BclDateTime_op_LessThan(DateTime a, DateTime b) { return Ticks(&a) < Ticks(&b); }
bool BclDateTime_op_GreaterThan(DateTime a, DateTime b) { return Ticks(&a) > Ticks(&b); }
}

// ---- Random --------------------------------------------------------------------------------

namespace
{
// Spreads a seed over 64 bits. The state is taken by reference and moves on with each call, so two
// calls in a row yield different words; the additions and multiplications wrap on purpose.
uint64_t SplitMix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

void RandomSeed(Random* self, uint64_t seed)
{
    self->_s0 = SplitMix(seed);
    self->_s1 = SplitMix(seed);
    // xorshift only shifts and xors its state, so an all-zero state would produce zeros forever.
    if (self->_s0 == 0 && self->_s1 == 0)
        self->_s1 = 1;
}

// xorshift128+
uint64_t RandomBits(Random* self)
{
    // The fields act as a two-word queue: the old _s1 moves to _s0, and the new _s1 is mixed from
    // both. The result is the sum of the new and old _s1. Each draw changes both fields, so adding
    // or removing a draw shifts all later numbers.
    uint64_t s1 = self->_s0;
    const uint64_t s0 = self->_s1;
    self->_s0 = s0;
    s1 ^= s1 << 23;
    self->_s1 = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
    return self->_s1 + s0;
}

// Uniform in [0, range) for range up to 2^32, without modulo bias worth measuring.
uint64_t RandomBelow(Random* self, uint64_t range) { return ((RandomBits(self) >> 32) * range) >> 32; }
}

void Random_ctor(Random* self)
{
    std::random_device device;
    // Two draws from the device fill the high and low halves, and the clock is mixed in on top.
    RandomSeed(self, (static_cast<uint64_t>(device()) << 32) ^ device() ^ static_cast<uint64_t>(UtcNowTicks()));
}

// The seed is sign-extended, so -1 becomes 64 one bits. Equal seeds give equal sequences.
void Random_ctor_seed(Random* self, int32_t seed) { RandomSeed(self, static_cast<uint64_t>(static_cast<int64_t>(seed))); }
// The upper bound is exclusive, so the largest result is 2147483646.
int32_t Random_Next(Random* self) { return static_cast<int32_t>(RandomBelow(self, std::numeric_limits<int32_t>::max())); }

int32_t Random_NextMax(Random* self, int32_t maxValue)
{
    if (maxValue < 0)
        kavrin_raise_argument_out_of_range("maxValue");
    // RandomBelow scales the top 32 random bits by the range and keeps the upper part: with
    // maxValue 10 and top bits 0x80000000 the result is 5. A maxValue of 0 gives 0.
    return static_cast<int32_t>(RandomBelow(self, static_cast<uint64_t>(maxValue)));
}

int32_t Random_NextRange(Random* self, int32_t minValue, int32_t maxValue)
{
    // Equal bounds are allowed; the range is then 0 and minValue is returned.
    if (minValue > maxValue)
        kavrin_raise_argument_out_of_range("minValue");
    // Widened before subtracting because the distance may not fit in 32 bits: from -2147483648 to
    // 2147483647 it is 4294967295.
    const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(maxValue) - minValue);
    // The offset is added in 64 bits and narrowed only afterwards, when the sum is back between
    // the bounds.
    return static_cast<int32_t>(minValue + static_cast<int64_t>(RandomBelow(self, range)));
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The largest
// result is (2^53 - 1) / 2^53, so 1.0 is never returned.
double Random_NextDouble(Random* self) { return static_cast<double>(RandomBits(self) >> 11) * (1.0 / 9007199254740992.0); }
}

// ---- Registration --------------------------------------------------------------------------

using namespace bcl;

// These tables pair each function with a managed signature. Overloads share a managed name and
// differ in the parameter list, as with the three Next entries of System.Random, so a changed C++
// parameter list needs its string changed as well.
KAVRIN_BEGIN_CLASS(System_TimeSpan, TimeSpan, "mscorlib.dll", "[System.Serializable] public struct System.TimeSpan")
    KAVRIN_FIELD(_ticks, "private")
    KAVRIN_METHOD(BclTimeSpan_ctor_ticks, "public .ctor(ticks)")
    KAVRIN_METHOD(BclTimeSpan_ctor_hms, "public .ctor(hours, minutes, seconds)")
    KAVRIN_METHOD(TimeSpan_FromDays, "public static FromDays(value)")
    KAVRIN_METHOD(TimeSpan_FromHours, "public static FromHours(value)")
    KAVRIN_METHOD(TimeSpan_FromMinutes, "public static FromMinutes(value)")
    KAVRIN_METHOD(TimeSpan_FromSeconds, "public static FromSeconds(value)")
    KAVRIN_METHOD(TimeSpan_FromMilliseconds, "public static FromMilliseconds(value)")
    KAVRIN_METHOD(BclTimeSpan_get_Ticks, "public get_Ticks()")
    KAVRIN_METHOD(BclTimeSpan_get_Days, "public get_Days()")
    KAVRIN_METHOD(BclTimeSpan_get_Hours, "public get_Hours()")
    KAVRIN_METHOD(BclTimeSpan_get_Minutes, "public get_Minutes()")
    KAVRIN_METHOD(BclTimeSpan_get_Seconds, "public get_Seconds()")
    KAVRIN_METHOD(BclTimeSpan_get_Milliseconds, "public get_Milliseconds()")
    KAVRIN_METHOD(TimeSpan_get_TotalDays, "public get_TotalDays()")
    KAVRIN_METHOD(BclTimeSpan_get_TotalHours, "public get_TotalHours()")
    KAVRIN_METHOD(BclTimeSpan_get_TotalMinutes, "public get_TotalMinutes()")
    KAVRIN_METHOD(TimeSpan_get_TotalSeconds, "public get_TotalSeconds()")
    KAVRIN_METHOD(BclTimeSpan_get_TotalMilliseconds, "public get_TotalMilliseconds()")
    KAVRIN_METHOD(TimeSpan_ToString, "public override ToString()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_DateTime, DateTime, "mscorlib.dll", "[System.Serializable] public struct System.DateTime")
    KAVRIN_FIELD(_dateData, "private ulong")
    KAVRIN_METHOD(BclDateTime_ctor_ticks, "public .ctor(ticks)")
    KAVRIN_METHOD(BclDateTime_ctor_date, "public .ctor(year, month, day)")
    KAVRIN_METHOD(BclDateTime_ctor_time, "public .ctor(year, month, day, hour, minute, second)")
    KAVRIN_METHOD(DateTime_get_Now, "public static get_Now()")
    KAVRIN_METHOD(DateTime_get_UtcNow, "public static get_UtcNow()")
    KAVRIN_METHOD(BclDateTime_get_Today, "public static get_Today()")
    KAVRIN_METHOD(DateTime_get_Ticks, "public get_Ticks()")
    KAVRIN_METHOD(BclDateTime_get_Year, "public get_Year()")
    KAVRIN_METHOD(BclDateTime_get_Month, "public get_Month()")
    KAVRIN_METHOD(BclDateTime_get_Day, "public get_Day()")
    KAVRIN_METHOD(BclDateTime_get_Hour, "public get_Hour()")
    KAVRIN_METHOD(BclDateTime_get_Minute, "public get_Minute()")
    KAVRIN_METHOD(BclDateTime_get_Second, "public get_Second()")
    KAVRIN_METHOD(DateTime_AddDays, "public AddDays(value)")
    KAVRIN_METHOD(BclDateTime_AddSeconds, "public AddSeconds(value)")
    KAVRIN_METHOD(BclDateTime_Subtract, "public Subtract(value)")
    KAVRIN_METHOD(DateTime_op_Subtraction, "public static op_Subtraction(d1, d2)")
    KAVRIN_METHOD(BclDateTime_op_LessThan, "public static op_LessThan(t1, t2)")
    KAVRIN_METHOD(BclDateTime_op_GreaterThan, "public static op_GreaterThan(t1, t2)")
    KAVRIN_METHOD(DateTime_ToString, "public override ToString()")
    KAVRIN_METHOD(DateTime_ToStringFormat, "public ToString(format)")
    KAVRIN_METHOD(DateTime_Parse, "public static Parse(s)")
    KAVRIN_METHOD(DateTime_TryParse, "public static TryParse(s, out result)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_Random, Random, "mscorlib.dll", "[System.Serializable] public class System.Random")
    KAVRIN_FIELD(_s0, "private ulong")
    KAVRIN_FIELD(_s1, "private ulong")
    KAVRIN_METHOD(Random_ctor, "public .ctor()")
    KAVRIN_METHOD(Random_ctor_seed, "public .ctor(Seed)")
    KAVRIN_METHOD(Random_Next, "public virtual Next()")
    KAVRIN_METHOD(Random_NextMax, "public virtual Next(maxValue)")
    KAVRIN_METHOD(Random_NextRange, "public virtual Next(minValue, maxValue)")
    KAVRIN_METHOD(Random_NextDouble, "public virtual NextDouble()")
KAVRIN_END_CLASS()
