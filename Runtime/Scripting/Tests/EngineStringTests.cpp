// The storage states of engine strings (inline, owned, external) under the six basic operations
// the bridge and its callers rely on: destruction, copy construction, copy assignment, range
// assignment, external reference and storage preparation.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The tests read this per-thread count before and after an operation; an unchanged value means the
// operation allocated nothing on this thread.
uint64_t Allocations()
{
    return MemoryManager::GetThreadAllocationCount();
}

// At 32 characters this text is longer than the 15 that fit inline, so a copy that did not share
// the pointer would have to allocate and would show in the count.
const char kShared[] = "characters owned by someone else";
}

TEST(EngineStringStates, InlineUpTo15OwnedFrom16)
{
    core::string fifteen;
    fifteen.assign("123456789012345", 15);
    EXPECT_TRUE(fifteen.is_embedded());
    EXPECT_EQ(15u, fifteen.capacity());

    core::string sixteen(kMemDefault);
    // Read after the constructor has run, so the difference covers the assign alone.
    const uint64_t before = Allocations();
    sixteen.assign("1234567890123456", 16);
    EXPECT_EQ(before + 1, Allocations());
    EXPECT_TRUE(sixteen.owns_heap_block());
    EXPECT_EQ(16u, sixteen.capacity()) << "exactly the length, no margin";
    EXPECT_EQ(0, sixteen.c_str()[16]);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(sixteen.c_str()) % 16) << "aligned to 16";
    EXPECT_EQ(kMemDefault, sixteen.get_memory_label());
}

TEST(EngineStringStates, AShorterTextKeepsTheOwnedBlock)
{
    core::string s;
    s.assign("forty characters of text, to be sure.!!", 40);
    ASSERT_EQ(40u, s.capacity());
    const char* block = s.c_str();
    const uint64_t before = Allocations();
    s.assign("abc", 3);
    EXPECT_EQ(before, Allocations());
    EXPECT_EQ(block, s.c_str());
    EXPECT_EQ(40u, s.capacity());
    EXPECT_EQ(3u, s.size());
    EXPECT_EQ(0, s.c_str()[3]);
}

TEST(EngineStringStates, AssigningASuffixOfItselfShiftsInPlace)
{
    core::string s("0123456789abcdefghij");
    const char* block = s.c_str();
    // Source and destination overlap: 18 characters move down by two inside the same block. The
    // block must not be released before they are read, and the copy must tolerate the overlap.
    // Capacity stays 20 while the size falls to 18.
    s.assign(s.c_str() + 2, s.size() - 2);
    EXPECT_STREQ("23456789abcdefghij", s.c_str());
    EXPECT_EQ(block, s.c_str());
    EXPECT_EQ(20u, s.capacity());
}

TEST(EngineStringStates, ExternalStringsShareTheirCharactersUntilAssigned)
{
    core::string external;
    external.assign_external(kShared, std::strlen(kShared));
    EXPECT_TRUE(external.is_external());
    EXPECT_EQ(kShared, external.c_str());

    const uint64_t before = Allocations();
    {
        // The inner scope ends both strings before the count is read again, so their destructors
        // are part of what is measured.
        core::string copy(external);
        EXPECT_TRUE(copy.is_external());
        EXPECT_EQ(kShared, copy.c_str());
        core::string assigned;
        assigned = external;
        EXPECT_EQ(kShared, assigned.c_str());
    }
    EXPECT_EQ(before, Allocations()) << "copies and their destruction touch no memory";
    EXPECT_EQ(kShared, external.c_str());

    // Any assignment gives an external string storage of its own: inline for a short text.
    external.assign("abc", 3);
    EXPECT_TRUE(external.is_embedded());
    EXPECT_STREQ("abc", external.c_str());
    EXPECT_STREQ("characters owned by someone else", kShared);

    core::string longer;
    longer.assign_external(kShared, std::strlen(kShared));
    // 26 characters exceed the inline 15, so this assignment leaves the external state for an
    // owned block instead of inline storage.
    longer.assign("a text longer than fifteen", 26);
    EXPECT_TRUE(longer.owns_heap_block());
    EXPECT_EQ(26u, longer.capacity());
}

TEST(EngineStringStates, AssignExternalReleasesAnOwnedBlock)
{
    core::string s("a text that lives on the heap");
    ASSERT_TRUE(s.owns_heap_block());
    // The length is taken as given, not from a terminator: the size is 10 although kShared goes on
    // with a space at index 10, so c_str() of an external string need not end at size().
    s.assign_external(kShared, 10);
    EXPECT_TRUE(s.is_external());
    EXPECT_EQ(kShared, s.c_str());
    EXPECT_EQ(10u, s.size());

    core::string self("self assignment keeps everything");
    const char* block = self.c_str();
    // An assignment that released its block before reading the source would lose the text here, as
    // both are the same block.
    self = self;
    EXPECT_EQ(block, self.c_str());
    EXPECT_STREQ("self assignment keeps everything", self.c_str());
}
