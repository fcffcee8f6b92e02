/*
 * Exercises core::string across its three kinds of storage: inline characters, an owned heap block
 * and a reference to external text. Most checks pair the resulting text with where it is stored,
 * because capacity, label and block address are part of the behaviour being fixed here. A
 * recording allocator shows requests and live blocks under its own label, and a thread counter
 * shows that an operation allocated nothing. Recorders are declared before the strings that use
 * their labels, so they outlive the blocks those strings free on destruction.
 */
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/Tests/RecordingAllocator.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    const char kFifteen[] = "abcdefghijklmno";   // 15 characters
    // One character past the inline capacity, so this is the shortest text that needs a heap
    // block.
    const char kSixteen[] = "abcdefghijklmnop";  // 16 characters
    const char kStatic[] = "static text shared by reference";
}

TEST(CoreString, DefaultLabelIsString)
{
    core::string a;
    core::string b("text");
    EXPECT_EQ(68, a.get_memory_label().identifier);
    EXPECT_EQ(68, b.get_memory_label().identifier);
    EXPECT_STREQ("", a.c_str());
    EXPECT_TRUE(a.is_embedded());
}

TEST(CoreString, FifteenCharactersStayInline)
{
    // Started before the string is constructed, so an allocation by the default constructor would
    // be counted too.
    ThreadAllocationCounter counter;
    core::string s;
    s.assign(kFifteen);
    EXPECT_TRUE(s.is_embedded());
    EXPECT_EQ(15u, s.size());
    EXPECT_EQ(15u, s.capacity());
    EXPECT_STREQ(kFifteen, s.c_str());
    EXPECT_EQ(0u, counter.Count());
}

TEST(CoreString, SixteenCharactersTakeA17ByteBlockUnderTheLabel)
{
    RecordingAllocator recorder;
    core::string s(recorder.GetLabel());
    s.assign(kSixteen);
    EXPECT_TRUE(s.owns_heap_block());
    EXPECT_EQ(16u, s.capacity());
    ASSERT_EQ(1u, recorder.Requests().size());
    // 16 characters plus the terminating zero; the capacity leaves the terminator out.
    EXPECT_EQ(17u, recorder.Requests()[0].size);
    EXPECT_EQ(16u, recorder.Requests()[0].alignment);
    EXPECT_STREQ(kSixteen, s.c_str());

    // Label 68 strings count one allocation on the default path as well.
    ThreadAllocationCounter counter;
    core::string t(kSixteen);
    EXPECT_EQ(1u, counter.Count());
}

TEST(CoreString, AssignmentNeverRoundsCapacityUp)
{
    core::string s;
    s.assign("twenty characters!!!");
    EXPECT_EQ(20u, s.size());
    EXPECT_EQ(20u, s.capacity());
    s.assign("shorter, still heap"); // fits: the block is kept
    EXPECT_EQ(20u, s.capacity());
    // 30 exceeds the capacity of 20, and assignment asks for exactly that. Growing the way append
    // does would give 40.
    s.assign("a text of thirty characters...");
    EXPECT_EQ(30u, s.capacity());
}

TEST(CoreString, AppendDoublesCapacityCountingInlineAs15)
{
    core::string s(kFifteen);
    // The inline capacity of 15 doubles to 30, although 16 would be enough.
    s.push_back('x');
    EXPECT_EQ(30u, s.capacity());
    EXPECT_EQ(16u, s.size());
    // 16 + 20 = 36 no longer fits in 30, so the capacity doubles again to 60.
    s.append(std::string(20, 'y').c_str());
    EXPECT_EQ(36u, s.size());
    EXPECT_EQ(60u, s.capacity());
}

TEST(CoreString, AppendingItselfWhileTheBufferMoves)
{
    // Inline characters that move to the heap.
    core::string a("0123456789ab");
    // 12 + 12 = 24 characters exceed the inline 15, so the source is the very storage that the
    // string is leaving. It has to be read before it is overwritten.
    a.append(a);
    EXPECT_EQ("0123456789ab0123456789ab", std::string(a.c_str()));

    // A heap block that is reallocated.
    core::string b;
    b.assign("abcdefghijklmnopqrstuvwxyz");
    ASSERT_EQ(26u, b.capacity());
    // 26 + 6 = 32 outgrows the block, which doubles to 52. The source pointer refers to the old
    // block, so it must be carried over to the new one or read before the old one is freed.
    b.append(b.c_str() + 20, 6); // "uvwxyz" from its own characters
    EXPECT_EQ("abcdefghijklmnopqrstuvwxyzuvwxyz", std::string(b.c_str()));
    // 64 characters outgrow 52 as well, so this append also moves the block while reading from it.
    b.append(b.c_str(), b.size());
    EXPECT_EQ("abcdefghijklmnopqrstuvwxyzuvwxyzabcdefghijklmnopqrstuvwxyzuvwxyz", std::string(b.c_str()));
}

TEST(CoreString, AssignFromOwnCharactersMovesThemToTheFront)
{
    core::string s("abcdefghijklmnopqrstuvwxyz");
    const char* before = s.c_str();
    // The source overlaps the destination in one buffer, so the characters have to be moved as
    // overlapping memory.
    s.assign(s.c_str() + 3, 4);
    EXPECT_EQ("defg", std::string(s.c_str()));
    EXPECT_EQ(before, s.c_str()) << "no new storage";
    // Only two of the four characters remain after offset 2. The limit is the current size and not
    // the capacity, otherwise leftovers of the longer text would come back.
    s.assign(s.c_str() + 2, 100); // clamped to the characters there
    EXPECT_EQ("fg", std::string(s.c_str()));
}

TEST(CoreString, ExternalReferenceIsSharedThenCopiedOnFirstMutableAccess)
{
    core::string external;
    external.assign_external(kStatic);
    EXPECT_TRUE(external.is_external());
    EXPECT_EQ(kStatic, external.c_str());

    ThreadAllocationCounter counter;
    core::string shared;
    shared = external; // assigning from an external reference shares the characters
    EXPECT_TRUE(shared.is_external());
    EXPECT_EQ(kStatic, shared.c_str());
    // Copy construction shares the external text just as assignment does, and neither allocates.
    core::string copied(external);
    EXPECT_EQ(kStatic, copied.c_str());
    EXPECT_EQ(0u, counter.Count());

    // Mutable access gives shared a copy of its own, so the write below reaches neither kStatic
    // nor the other strings that refer to it.
    char* writable = shared.data(); // first mutable access
    EXPECT_NE(kStatic, writable);
    EXPECT_FALSE(shared.is_external());
    writable[0] = 'S';
    EXPECT_EQ("Static text shared by reference", std::string(shared.c_str()));
    EXPECT_EQ('s', kStatic[0]) << "the shared text itself is never written";
    EXPECT_EQ(kStatic, external.c_str());
}

TEST(CoreString, ExternalReferenceNeverWritesIntoTheSharedText)
{
    core::string s;
    s.assign_external(kStatic);
    // The source is the string's own text, but moving it to the front in place would write into
    // kStatic. The string needs storage of its own first.
    s.assign(s.c_str() + 7, 4); // its own characters, but not its own memory
    EXPECT_EQ("text", std::string(s.c_str()));
    EXPECT_EQ(std::string("static text shared by reference"), std::string(kStatic));

    core::string t;
    t.assign_external(kStatic);
    // Even shrinking writes, since a terminator has to go after the sixth character. That write
    // must land in a private copy.
    t.resize(6);
    EXPECT_EQ("static", std::string(t.c_str()));
    EXPECT_EQ(std::string("static text shared by reference"), std::string(kStatic));

    core::string u;
    u.assign_external(kStatic);
    u.append("!");
    EXPECT_EQ("static text shared by reference!", std::string(u.c_str()));
    u.clear();
    EXPECT_TRUE(u.empty());
    EXPECT_EQ(std::string("static text shared by reference"), std::string(kStatic));
}

TEST(CoreString, ReserveAndResize)
{
    core::string s("abc");
    // 15 is exactly the inline capacity, so nothing moves; 40 then gets an exact block, without
    // doubling.
    s.reserve(15);
    EXPECT_TRUE(s.is_embedded());
    s.reserve(40);
    EXPECT_EQ(40u, s.capacity());
    EXPECT_EQ("abc", std::string(s.c_str()));

    core::string r("abcdefghijklmnopqrst");
    // Shrinking keeps the block of 20, which is why the next growth doubles from 20 and not from
    // 5.
    r.resize(5);
    EXPECT_EQ(5u, r.size());
    EXPECT_EQ("abcde", std::string(r.c_str()));
    r.resize(25, true); // 20 * 2 = 40 > 25: doubles
    EXPECT_EQ(40u, r.capacity());
    r.resize(100, true); // beyond twice: exact
    EXPECT_EQ(100u, r.capacity());
    // Index 100 is one past the last character, where the terminator must be.
    EXPECT_EQ(0, r.c_str()[100]);

    // An owned block reallocated for 15 or less goes back inline.
    core::string back("a text on the heap for now");
    // Resizing alone leaves the four characters in the heap block; shrink_to_fit is what brings
    // them back inline.
    back.resize(4);
    back.shrink_to_fit();
    EXPECT_TRUE(back.is_embedded());
    EXPECT_EQ("a te", std::string(back.c_str()));
}

TEST(CoreString, ResetFreesAndEmpties)
{
    RecordingAllocator recorder;
    core::string s(recorder.GetLabel());
    s.assign("long enough to be on the heap");
    s.reset();
    EXPECT_TRUE(s.is_embedded());
    EXPECT_EQ(0u, s.size());
    EXPECT_STREQ("", s.c_str());
    // The string is still alive here, so the block was freed by reset and not by the destructor.
    EXPECT_EQ(0u, recorder.LiveBlocks());
}

TEST(CoreString, SelfAssignmentIsANoOp)
{
    core::string s("a string on the heap, long enough");
    const char* before = s.c_str();
    // An assignment that released its block before reading the source would lose the text here.
    // The unchanged address shows that the block was kept.
    s = s;
    EXPECT_EQ(before, s.c_str());
    EXPECT_EQ("a string on the heap, long enough", std::string(s.c_str()));
}

TEST(CoreString, ConstructorsAndLabels)
{
    RecordingAllocator recorder;
    core::string source("0123456789", recorder.GetLabel());
    // Without an explicit label, a copy takes the label of its source, and so does the substring
    // constructor below.
    core::string copy(source);
    EXPECT_EQ(recorder.GetLabel().identifier, copy.get_memory_label().identifier);

    core::string relabelled(source, kMemTempAlloc);
    EXPECT_EQ(kMemTempAlloc.identifier, relabelled.get_memory_label().identifier);

    core::string sub(source, 3, 4);
    EXPECT_EQ("3456", std::string(sub.c_str()));
    EXPECT_EQ(recorder.GetLabel().identifier, sub.get_memory_label().identifier);
    // The count is clamped to the two characters after position 8; a start beyond the end gives an
    // empty string instead of an error.
    core::string clamped(source, 8, 100);
    EXPECT_EQ("89", std::string(clamped.c_str()));
    core::string pastEnd(source, 50, 2);
    EXPECT_TRUE(pastEnd.empty());

    core::string range("abcdef", 3, kMemString);
    EXPECT_EQ("abc", std::string(range.c_str()));

    std::string standard("from the standard library, long");
    core::string converted(standard, kMemTempAlloc);
    EXPECT_EQ(standard, std::string(converted.c_str()));
    EXPECT_EQ(kMemTempAlloc.identifier, converted.get_memory_label().identifier);

    core::string moved(static_cast<core::string&&>(converted));
    EXPECT_EQ(standard, std::string(moved.c_str()));
    // The source of a move ends up empty but remains usable.
    EXPECT_TRUE(converted.empty());
}

TEST(CoreString, ConcatenationLabels)
{
    RecordingAllocator first;
    RecordingAllocator second;
    core::string a("left ", first.GetLabel());
    core::string b("right", second.GetLabel());
    core::string ab = a + b;
    EXPECT_EQ("left right", std::string(ab.c_str()));
    EXPECT_EQ(first.GetLabel().identifier, ab.get_memory_label().identifier);

    // The left operand is a C string without a label, so the result takes the label of the only
    // core::string. With two core::string operands the left one decides.
    core::string cb = "c-string " + b;
    EXPECT_EQ("c-string right", std::string(cb.c_str()));
    EXPECT_EQ(second.GetLabel().identifier, cb.get_memory_label().identifier);

    core::string ac = a + "c-string";
    EXPECT_EQ(first.GetLabel().identifier, ac.get_memory_label().identifier);
}

TEST(CoreString, CompareTable)
{
    struct Case
    {
        const char* a;
        const char* b;
        int mode;
        int expectedSign;
    };
    const Case cases[] = {
        { "abc", "abc", 0, 0 },
        { "abc", "abd", 0, -1 },
        { "abd", "abc", 0, 1 },
        { "ABC", "abc", 0, -1 },
        { "ABC", "abc", 1, 0 },
        { "abc", "abcd", 0, -1 },
        { "abcd", "abc", 0, 1 },
        { "", "", 0, 0 },
        { "\xff", "a", 0, 1 }, // unsigned bytes
        { "Hello", "hELLO", 1, 0 },
        { "a[", "A{", 1, -1 }, // only letters fold
    };
    for (const Case& c : cases)
    {
        core::string a(c.a);
        core::string b(c.b);
        int withString = a.compare(b, c.mode);
        int withCString = a.compare(c.b, c.mode);
        // Only the sign is compared, because the size of a nonzero result varies with the
        // characters.
        auto sign = [](int v) { return (v > 0) - (v < 0); };
        EXPECT_EQ(c.expectedSign, sign(withString)) << c.a << " vs " << c.b;
        EXPECT_EQ(c.expectedSign, sign(withCString)) << c.a << " vs " << c.b;
    }
    // Exact results against a C string.
    EXPECT_EQ(1, core::string("abcd").compare("abc"));
    // The string has ended where the other holds 'd', so the result is 0 - 100 = -100. A string
    // that is longer than the C string gives 1 instead, as above.
    EXPECT_EQ(-(int)'d', core::string("abc").compare("abcd"));
    EXPECT_EQ((int)'c' - (int)'x', core::string("abc").compare("abx"));
}

TEST(CoreString, EqualityAndOrdering)
{
    EXPECT_TRUE(core::string("abc") == core::string("abc"));
    EXPECT_FALSE(core::string("abc") == core::string("abcd"));
    EXPECT_TRUE(core::string("abc") == "abc");
    EXPECT_TRUE("abc" != core::string("abd"));

    EXPECT_TRUE(core::string("ab") < core::string("abc"));
    EXPECT_FALSE(core::string("abc") < core::string("ab"));
    // Bytes compare as unsigned, so 0x80 (128) comes after 'a' (97).
    EXPECT_TRUE(core::string("a") < core::string("\x80"));
    EXPECT_FALSE(core::string("same") < core::string("same"));

    // Embedded zero bytes take part in equality.
    core::string withZero("a\0b", 3, kMemString);
    core::string other("a\0c", 3, kMemString);
    EXPECT_FALSE(withZero == other);
    EXPECT_TRUE(withZero < other);
}

TEST(CoreString, FindTable)
{
    core::string s("one two one two");
    EXPECT_EQ(0u, s.find("one"));
    EXPECT_EQ(8u, s.find("one", 1));
    EXPECT_EQ(4u, s.find("two", 0, 3));
    EXPECT_EQ(core::string::npos, s.find("three"));
    // The last "one" starts at 8, so a search from 9 finds nothing.
    EXPECT_EQ(core::string::npos, s.find("one", 9));
    EXPECT_EQ((size_t)-1, s.find("x"));
    EXPECT_EQ(5u, s.find("", 5));
    EXPECT_EQ(3u, s.find(' '));
    EXPECT_EQ(11u, s.rfind(' '));
    EXPECT_EQ(12u, s.rfind("two"));
    // The argument is a set of characters, not a sequence: 'n' at 1 comes before 'e' at 2.
    EXPECT_EQ(1u, s.find_first_of("en"));
    EXPECT_EQ(2u, s.find_first_of("e"));
    EXPECT_EQ(14u, s.find_last_of("o"));
    // The leading "one" consists of members of the set, so the space at 3 is the first character
    // outside it.
    EXPECT_EQ(3u, s.find_first_not_of("one"));
    EXPECT_EQ(core::string("two"), s.substr(4, 3));
}

TEST(CoreString, InsertEraseReplace)
{
    core::string s("hello world");
    s.insert(5, ",");
    EXPECT_EQ("hello, world", std::string(s.c_str()));
    s.erase(0, 7);
    EXPECT_EQ("world", std::string(s.c_str()));
    s.replace(0, 1, "W");
    EXPECT_EQ("World", std::string(s.c_str()));
    // The result has 10 characters and still fits inline, so opening the gap shifts the very text
    // being inserted.
    s.insert(0, s); // itself
    EXPECT_EQ("WorldWorld", std::string(s.c_str()));
}

TEST(CoreString, ShortStringsNeverTouchTheHeap)
{
    const char text[] = "0123456789abcdef";
    for (size_t length = 0; length <= 15; ++length)
    {
        // Source and target are built before the counter, which therefore sees just the operations
        // under test.
        core::string source(text, length, kMemString);
        core::string target("x");
        ThreadAllocationCounter counter;
        {
            core::string constructed(text, length, kMemString);
            core::string copied(source);
            core::string relabelled(source, kMemTempAlloc);
            target = source;
            // At length 15 this reads indices 1 to 15, still within the 16 characters of text.
            target.assign(text + 1, length);
            core::string moved(static_cast<core::string&&>(constructed));
            core::string appended;
            appended.append(text, length);
            core::string sub = source.substr(0, length);
        }
        EXPECT_EQ(0u, counter.Count()) << "length " << length;
    }
}

// Growth the heap refuses, or a length past the address space, is reported and leaves the
// string as it was.
TEST(CoreString, FailedGrowthKeepsTheCharacters)
{
    RecordingAllocator recorder;
    core::string text(recorder.GetLabel());
    text.assign("a string long enough to live on the heap");
    const std::string expected = text.c_str();
    const char* block = text.c_str();

    // The 40 characters and their terminator take 41 bytes, below this limit, while each growth
    // attempted next needs more than 64.
    recorder.RefuseAbove(64);
    {
        LogCapture log;
        text.append(200, 'x');
        text.append(std::string(300, 'y').c_str());
        text.reserve(1000);
        text.resize(500);
        text.insert(3, std::string(100, 'z').c_str());
        core::string other(recorder.GetLabel());
        other.assign(std::string(500, 'q').c_str());
        // A string that had nothing before the refused assignment stays empty, with no partial
        // text.
        EXPECT_EQ(0u, other.size());
        EXPECT_GE(log.Count(kLogTypeError), 1u);
    }
    EXPECT_EQ(expected, text.c_str());
    EXPECT_EQ(block, text.c_str());
    EXPECT_EQ(expected.size(), text.size());

    {
        LogCapture log;
        // 40 plus this count wraps to 36, which is below the capacity of 40. Without an overflow
        // check the append would seem to fit and write far past the block.
        text.append(((size_t)-1) - 3, 'x'); // the new length wraps
        EXPECT_EQ(1u, log.Count(LogExpectation().Message("Overflow in memory allocator.")));
    }
    EXPECT_EQ(expected, text.c_str());

    // Adding one character to a full 40 doubles the capacity to 80, more than the 64-byte limit
    // allows, so the limit has to be lifted first. The append then shows that the string still
    // works after the failures.
    recorder.RefuseAbove((size_t)-1);
    text.append("!");
    EXPECT_EQ(expected + "!", text.c_str());
}
