/*
 * Checks the text form of GUID and Hash128 values, then two helpers that reset memory to zero.
 * GUIDs are built from four 32-bit words, written as 32 hex digits and parsed back, while a
 * Hash128 is filled through its byte or word view. Results arrive as core::string, so GuidStr
 * converts them to std::string for comparison and for storing in a set.
 */
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
    std::string GuidStr(const core::string& s) { return std::string(s.c_str(), s.size()); }

    TEST(GUIDTest, TextWritesEachWordLeastSignificantNibbleFirst)
    {
        // Each word is written from its lowest hex digit up, so 0x12345678 gives 87654321 and the
        // word 1 gives 10000000.
        EXPECT_EQ("87654321" "0000000000000000" "10000000", GuidStr(GUIDToString(GUID(0x12345678, 0, 0, 1))));
        EXPECT_EQ("fedcba98" "10000000" "00000001" "ffffffff", GuidStr(GUIDToString(GUID(0x89abcdef, 1, 0x10000000, 0xffffffff))));
        // 32 digits plus the terminator that EXPECT_STREQ needs.
        char buffer[33];
        GUIDToString(GUID(0xdeadbeef, 2, 3, 4), buffer);
        EXPECT_STREQ("feebdaed" "20000000" "30000000" "40000000", buffer);
    }

    TEST(GUIDTest, GeneratedGUIDsRoundTripThroughText)
    {
        std::set<std::string> seen;
        for (int i = 0; i < 64; ++i)
        {
            const GUID guid = GenerateGUID();
            EXPECT_TRUE(guid.IsValid());
            const core::string text = GUIDToString(guid);
            ASSERT_EQ(32u, text.size());
            EXPECT_EQ(std::string::npos, GuidStr(text).find_first_not_of("0123456789abcdef"));
            EXPECT_TRUE(StringToGUID(text) == guid);
            seen.insert(GuidStr(text));
        }
        // A set drops duplicates, so 64 entries mean that no two generated GUIDs had the same
        // text.
        EXPECT_EQ(64u, seen.size());
    }

    TEST(GUIDTest, ParsingRejectsMalformedText)
    {
        GUID out(1, 2, 3, 4);
        EXPECT_TRUE(StringToGUID("87654321000000000000000010000000", 32, out));
        EXPECT_TRUE(out == GUID(0x12345678, 0, 0, 1));
        // Upper-case digits parse to the same words as lower-case ones.
        EXPECT_TRUE(StringToGUID("FEDCBA98100000000000000100000000", 32, out));
        EXPECT_TRUE(out == GUID(0x89abcdef, 1, 0x10000000, 0));

        // In order: 31 digits, 33 digits, 32 characters with a g among them, and no text.
        const char* bad[] = { "8765432100000000000000001000000", "876543210000000000000000100000000", "87654321000000000000000010000g00", "" };
        for (const char* text : bad)
        {
            // Starting from a non-zero GUID shows that a failed parse clears the output instead of
            // leaving the old value in place.
            GUID guid(1, 2, 3, 4);
            EXPECT_FALSE(StringToGUID(text, std::strlen(text), guid)) << text;
            EXPECT_FALSE(guid.IsValid()) << text;
        }
        EXPECT_FALSE(StringToGUID(core::string("xyz")).IsValid());
    }

    TEST(GUIDTest, Hash128Text)
    {
        Hash128 hash;
        for (int i = 0; i < 16; ++i)
            hash.hashData.bytes[i] = static_cast<uint8_t>(i);
        EXPECT_EQ("000102030405060708090a0b0c0d0e0f", GuidStr(Hash128ToString(hash)));
        for (int i = 0; i < 16; ++i)
            hash.hashData.bytes[i] = static_cast<uint8_t>(0xF0 + i);
        EXPECT_EQ("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", GuidStr(Hash128ToString(hash)));

        Hash128 words;
        words.hashData.u32[0] = 0x11111111;
        words.hashData.u32[1] = 0x22222222;
        words.hashData.u32[2] = 0x44444444;
        words.hashData.u32[3] = 0x88888880;
        // No bit is set in two words. The upper digits combine 1, 2, 4 and 8 to F, and the last
        // digit combines 1, 2, 4 and 0 to 7.
        EXPECT_EQ(0xFFFFFFF7u, Hash128ToUInt32(words));
    }

    TEST(GUIDTest, SmallHelpers)
    {
        std::uint64_t value = 0x1234;
        ClearPointer(&value);
        EXPECT_EQ(0u, value);
        int dummy = 0;
        FreeListHead head;
        head.count = 5;
        head.pointer = &dummy;
        head.Clear();
        EXPECT_EQ(0u, head.count);
        EXPECT_EQ(nullptr, head.pointer);
    }
}
