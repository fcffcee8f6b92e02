/*
 * Keeps media time as an integer count of units at a whole number of units a second, and converts
 * to floating-point seconds only for reading and comparing. The flags decide what a value means
 * before its numbers are looked at: the helpers that divide or scale first check that the time is
 * numeric.
 */
#pragma once

// Rational media time: value / timescale seconds, with validity and infinity flags.

#include <cmath>
#include <cstdint>

namespace avf
{
    enum CMTimeFlags : uint32_t
    {
        kCMTimeFlags_Valid = 1u << 0,
        kCMTimeFlags_HasBeenRounded = 1u << 1,
        kCMTimeFlags_PositiveInfinity = 1u << 2,
        kCMTimeFlags_NegativeInfinity = 1u << 3,
        kCMTimeFlags_Indefinite = 1u << 4,
    };

    struct CMTime
    {
        int64_t value = 0;
        int32_t timescale = 0;
        uint32_t flags = 0;
        int64_t epoch = 0;
    };

    inline bool CMTimeIsValid(const CMTime& t) { return (t.flags & kCMTimeFlags_Valid) != 0; }
    // Valid and not an infinity or indefinite.
    inline bool CMTimeIsNumeric(const CMTime& t)
    {
        return (t.flags & (kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite)) ==
               kCMTimeFlags_Valid;
    }

    inline CMTime CMTimeMake(int64_t value, int32_t timescale)
    {
        CMTime t;
        t.value = value;
        t.timescale = timescale;
        // A time scale of 0 or below gives a time without the valid flag, which keeps it out of
        // the division in CMTimeGetSeconds.
        t.flags = timescale > 0 ? (uint32_t)kCMTimeFlags_Valid : 0u;
        return t;
    }

    inline const CMTime kCMTimeInvalid = CMTime();
    inline const CMTime kCMTimeZero = CMTimeMake(0, 1);
    // Infinities count as valid but not as numeric, and their time scale of 0 is never divided by.
    inline const CMTime kCMTimePositiveInfinity = CMTime{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
    inline const CMTime kCMTimeNegativeInfinity = CMTime{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};

    inline double CMTimeGetSeconds(const CMTime& t)
    {
        // The infinity flags are tested first because CMTimeIsNumeric is false for them too, and
        // they would come out as NAN.
        if (t.flags & kCMTimeFlags_PositiveInfinity)
            return INFINITY;
        if (t.flags & kCMTimeFlags_NegativeInfinity)
            return -INFINITY;
        if (!CMTimeIsNumeric(t))
            return NAN;
        return (double)t.value / (double)t.timescale;
    }

    // Seconds at a time scale (rounded to the nearest unit); invalid for a time scale below 1.
    inline CMTime CMTimeMakeWithSeconds(double seconds, int32_t timescale)
    {
        if (timescale <= 0 || !std::isfinite(seconds))
            return kCMTimeInvalid;
        // For example 1.2345 seconds at 600 gives 740.7, stored as 741 / 600, which reads back as
        // 1.235.
        return CMTimeMake((int64_t)std::llround(seconds * (double)timescale), timescale);
    }

    inline CMTime CMTimeMultiply(const CMTime& t, int32_t multiplier)
    {
        if (!CMTimeIsNumeric(t))
            return t;
        CMTime r = t;
        r.value = t.value * multiplier;
        return r;
    }

    inline CMTime CMTimeMultiplyByFloat64(const CMTime& t, double multiplier)
    {
        if (!CMTimeIsNumeric(t))
            return t;
        CMTime r = t;
        // The time scale stays, so the result is rounded to whole units: 3 / 2 times 0.5 gives 1.5
        // units, stored as 2 / 2, one second.
        r.value = (int64_t)std::llround((double)t.value * multiplier);
        return r;
    }

    inline int32_t CMTimeCompare(const CMTime& a, const CMTime& b)
    {
        const double x = CMTimeGetSeconds(a), y = CMTimeGetSeconds(b);
        // Times of different scales compare by seconds, so 1 / 2 equals 300 / 600. NAN makes both
        // tests false, so an invalid or indefinite time gives 0 against anything.
        return x < y ? -1 : (x > y ? 1 : 0);
    }
}
