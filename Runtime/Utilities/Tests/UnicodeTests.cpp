/*
 * Checks the UTF-8 and UTF-16 converters against tables of valid, truncated and malformed input,
 * then by a round trip through the basic plane. Two helpers wrap the pointer-and-count interface
 * in standard containers, so each case is a plain comparison of values. The detailed converters
 * are called directly where the exact result code, the capacity or the strict flag matters. The
 * property-name hash is tested with a fake string object, reached through a replaceable accessor
 * that the test puts back when it is done.
 */
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Word.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    std::vector<uint16_t> ToUTF16(const std::string& utf8, bool* ok = nullptr)
    {
        // One unit per input byte is the capacity the converter assumes; the extra element keeps
        // the buffer non-empty for empty input.
        std::vector<uint16_t> out(utf8.size() + 1);
        int count = -1;
        bool result = ConvertUTF8toUTF16(utf8.data(), (int)utf8.size(), out.data(), count);
        if (ok != nullptr)
            *ok = result;
        out.resize(count < 0 ? 0 : count);
        return out;
    }

    std::string ToUTF8(const std::vector<uint16_t>& units, bool* ok = nullptr)
    {
        // The converter assumes four output bytes per unit, so a smaller buffer could be overrun.
        std::vector<char> out(units.size() * 4 + 1);
        int count = -1;
        bool result = ConvertUTF16toUTF8(units.data(), (int)units.size(), out.data(), count);
        if (ok != nullptr)
            *ok = result;
        return std::string(out.data(), count < 0 ? 0 : count);
    }

    // Stands in for a scripting string object: its address is cast to the opaque pointer type and
    // cast back in FakeGetChars, so nothing else may look inside it.
    struct FakeManagedString
    {
        std::vector<uint16_t> units;
    };

    ScriptingStringChars FakeGetChars(ScriptingStringPtr string)
    {
        FakeManagedString* fake = reinterpret_cast<FakeManagedString*>(string);
        return ScriptingStringChars{ fake->units.data(), (int32_t)fake->units.size() };
    }
}

TEST(UnicodeConversion, UTF8ToUTF16Table)
{
    struct Case
    {
        std::string utf8;
        bool ok;
        std::vector<uint16_t> units;
    };
    // Refused input yields no units at all, even when valid characters came first, while input cut
    // off at the end keeps its prefix and still reports success.
    const Case cases[] = {
        { "plain", true, { 'p', 'l', 'a', 'i', 'n' } },
        { "\xC3\xA9", true, { 0xE9 } },
        { "\xE2\x82\xAC", true, { 0x20AC } },
        { "\xEF\xBF\xBF", true, { 0xFFFF } },
        { "\xF0\x9F\x98\x80", true, { 0xFFFD } },           // above U+FFFF: one replacement unit
        { "a\xF4\x8F\xBF\xBF", true, { 'a', 0xFFFD } },     // U+10FFFF
        { "ab\xE2\x82", true, { 'a', 'b' } },               // runs past the end: what came before stands
        { "ab\xC0\x80", false, {} },                          // overlong lead byte
        { "a\x80", false, {} },                               // stray continuation byte
        { "\xE0\x80\x80", false, {} },                        // after E0 the next byte must be A0 or more
        { "\xED\xA0\x80", false, {} },                        // encoded surrogate: after ED below A0
        { "\xF0\x80\x80\x80", false, {} },                    // after F0 at least 90
        { "\xF4\x90\x80\x80", false, {} },                    // after F4 below 90: beyond U+10FFFF
        { "\xF5\x80\x80\x80", false, {} },                    // lead byte beyond F4
        { "\xF8\x88\x80\x80\x80", false, {} },                // five-byte form
        { "\xC3\x28", false, {} },                            // bad continuation
        { "", true, {} },
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected flag, so a call that left it unset would fail.
        bool ok = !c.ok;
        std::vector<uint16_t> units = ToUTF16(c.utf8, &ok);
        EXPECT_EQ(c.ok, ok) << "input of " << c.utf8.size() << " bytes";
        EXPECT_EQ(c.units, units) << "input of " << c.utf8.size() << " bytes";
    }
}

TEST(UnicodeConversion, StrictModeRefusesWhatLenientReplaces)
{
    uint16_t out[8];
    int count = 0;
    // Strict mode still accepts a character above U+FFFF and stores the replacement unit, because
    // U+1F600 is valid input.
    EXPECT_EQ(kUnicodeConversionOK, ConvertUTF8toUTF16Detailed("\xF0\x9F\x98\x80", 4, out, 8, count, true));
    EXPECT_EQ(0xFFFD, out[0]);
    // The detailed form tells a cut-off sequence apart from success, whereas the plain wrapper
    // reports both as true.
    EXPECT_EQ(kUnicodeSourceExhausted, ConvertUTF8toUTF16Detailed("a\xE2\x82", 3, out, 8, count, false));
    EXPECT_EQ(1, count);
    EXPECT_EQ(kUnicodeTargetExhausted, ConvertUTF8toUTF16Detailed("abc", 3, out, 2, count, false));
    // The two units that fitted stay counted when the third finds the target full.
    EXPECT_EQ(2, count);

    char bytes[16];
    const uint16_t lone[] = { 'x', 0xD800, 'y' };
    EXPECT_EQ(kUnicodeSourceIllegal, ConvertUTF16toUTF8Detailed(lone, 3, bytes, 16, count, true));
    // The 'x' before the lone surrogate has already been written, and the count reports it.
    EXPECT_EQ(1, count);
    const uint16_t lowAlone[] = { 0xDC00 };
    EXPECT_EQ(kUnicodeSourceIllegal, ConvertUTF16toUTF8Detailed(lowAlone, 1, bytes, 16, count, true));
}

TEST(UnicodeConversion, UTF16ToUTF8Table)
{
    struct Case
    {
        std::vector<uint16_t> units;
        std::string utf8;
    };
    const Case cases[] = {
        { { 'o', 'k' }, "ok" },
        { { 0x7F }, "\x7F" },
        { { 0x80 }, "\xC2\x80" },
        { { 0x7FF }, "\xDF\xBF" },
        { { 0x800 }, "\xE0\xA0\x80" },
        { { 0xFFFF }, "\xEF\xBF\xBF" },
        { { 0xD83D, 0xDE00 }, "\xF0\x9F\x98\x80" },      // a pair is one character
        { { 0xDBFF, 0xDFFF }, "\xF4\x8F\xBF\xBF" },
        { { 0xD83D, 'a' }, "\xED\xA0\xBD" "a" },           // unpaired high surrogate: its own three bytes
        { { 'a', 0xDE00 }, "a\xED\xB8\x80" },              // unpaired low surrogate
        { { 'a', 0xD83D }, "a\xED\xA0\xBD" },              // unpaired at the very end
        { {}, "" },
    };
    for (const Case& c : cases)
    {
        bool ok = false;
        // No case expects failure: the lenient direction writes unpaired surrogates out instead of
        // refusing them.
        EXPECT_EQ(c.utf8, ToUTF8(c.units, &ok));
        EXPECT_TRUE(ok);
    }
}

TEST(UnicodeConversion, RoundTripOfTheBasicPlane)
{
    std::vector<uint16_t> units;
    // A step of 7 keeps the test short and still visits characters of one, two and three UTF-8
    // bytes.
    for (uint32_t c = 1; c < 0x10000; c += 7)
    {
        // Surrogates cannot make the round trip: the encoder writes a lone one as three bytes,
        // which the decoder then refuses.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        units.push_back((uint16_t)c);
    }
    bool ok = false;
    std::string utf8 = ToUTF8(units, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(units, ToUTF16(utf8, &ok));
    EXPECT_TRUE(ok);
}

TEST(UnicodeConversion, PropertyNameHash)
{
    // The accessor is shared state, so the previous one is saved here and restored on the last
    // line for whatever runs next.
    ScriptingStringGetCharsFunction previous = GetScriptingStringGetChars();
    SetScriptingStringGetChars(&FakeGetChars);

    FakeManagedString ascii{ { '_', 'M', 'a', 'i', 'n', 'T', 'e', 'x' } };
    // Pure ASCII takes the unit-by-unit path, and the wide name below takes the path through
    // UTF-8. Both have to equal the CRC of the UTF-8 bytes.
    EXPECT_EQ(ComputeCRC32("_MainTex", 8), PropertyNameHash(reinterpret_cast<ScriptingStringObject*>(&ascii)));

    FakeManagedString wide{ { 'c', 0xE9, 0x20AC } };
    EXPECT_EQ(ComputeCRC32("c\xC3\xA9\xE2\x82\xAC", 6), PropertyNameHash(reinterpret_cast<ScriptingStringObject*>(&wide)));

    EXPECT_EQ(0u, PropertyNameHash(nullptr));
    SetScriptingStringGetChars(previous);
}
