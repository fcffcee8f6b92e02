// The engine-wide string and array helpers: appending to a dynamic array, concatenation and
// replacement that may read from the string itself; and the chunked string buffer's write ranges.

#include "Runtime/Containers/ChunkedStringBuffer.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/Tests/RecordingAllocator.h"
#include "Runtime/Containers/dynamic_array.h"

#include <gtest/gtest.h>

#include <string>

TEST(StringArrayHelpers, PushBackOnAnArrayThatOwnsNothingReservesOne)
{
    int external[1] = {0};
    dynamic_array<int> a(kMemDynamicArray);
    a.assign_external(external, external); // capacity 0 with the external bit: no owned memory
    EXPECT_FALSE(a.owns_data());
    a.push_back(42);
    EXPECT_TRUE(a.owns_data());
    EXPECT_EQ(1u, a.capacity());
    EXPECT_EQ(42, a[0]);
    a.push_back(43);
    EXPECT_EQ(2u, a.capacity());
    a.push_back(44);
    EXPECT_EQ(4u, a.capacity()) << "capacity doubles";
}

TEST(StringArrayHelpers, ConcatKeepsTheFirstStringsLabel)
{
    RecordingAllocator recorder;
    const core::string empty(recorder.GetLabel());
    const core::string abc("abc");
    const core::string joined = core::string::Concat(empty, abc);
    EXPECT_EQ(std::string("abc"), joined.c_str());
    EXPECT_EQ(recorder.GetLabel().identifier, joined.get_memory_label().identifier);
    EXPECT_EQ(std::string("abcabc"), core::string::Concat(abc, abc).c_str());
}

TEST(StringArrayHelpers, ReplaceFromTheStringItself)
{
    core::string s("abcdef");
    s.replace(1, 2, s.data() + 3, 3);
    EXPECT_EQ(std::string("adefdef"), s.c_str()) << "the source is copied before the string moves";

    core::string shrink("abcdef");
    shrink.replace(1, 4, shrink.data() + 4, 1);
    EXPECT_EQ(std::string("aef"), shrink.c_str());
    core::string clamp("abcdef");
    clamp.replace(4, 100, "XY", 2);
    EXPECT_EQ(std::string("abcdXY"), clamp.c_str()) << "the count is clamped to the end";

    // A 2000-character source from inside the string takes the heap copy: same result.
    std::string model(2100, 'x');
    for (size_t i = 0; i < model.size(); ++i)
        model[i] = static_cast<char>('a' + i % 26);
    core::string longText(model.c_str());
    longText.replace(10, 5, longText.data() + 50, 2000);
    std::string expected = model;
    expected.replace(10, 5, model.substr(50, 2000));
    EXPECT_EQ(expected, longText.c_str());

    // An external reference is copied before it changes; the referenced characters stay.
    const char text[] = "external";
    core::string ext;
    ext.assign_external(text);
    ext.replace(0, 2, "EX", 2);
    EXPECT_EQ(std::string("EXternal"), ext.c_str());
    EXPECT_EQ(std::string("external"), text);
}

TEST(ChunkedStringBufferTest, WriteRangesCommitAndChunksNeverMove)
{
    RecordingAllocator recorder;
    {
        ChunkedStringBuffer buffer(recorder.GetLabel(), 4);
        EXPECT_EQ(std::string(), buffer.ToString().c_str()) << "a new buffer is empty";
        EXPECT_EQ(0u, buffer.GetChunks().size());

        buffer.Append("abcd");
        ASSERT_EQ(1u, buffer.GetChunks().size());
        EXPECT_EQ(0u, buffer.GetInfo().completedLength) << "a full chunk stays open until the next append";
        const char* first = buffer.GetChunks()[0].data;
        buffer.Append("e");
        ASSERT_EQ(2u, buffer.GetChunks().size());
        EXPECT_EQ(4u, buffer.GetInfo().completedLength);
        EXPECT_EQ(first, buffer.GetChunks()[0].data) << "written text never moves";

        // A piece longer than a chunk spreads over several.
        buffer.Append("fghijklmn");
        EXPECT_EQ(4u, buffer.GetChunks().size());
        EXPECT_EQ(std::string("abcdefghijklmn"), buffer.ToString().c_str());

        // Writing through a range: the position handed back commits what was written.
        char* end = nullptr;
        char* out = buffer.NextWriteRange(&end, true);
        ASSERT_EQ(2, end - out) << "the last chunk's room";
        *out++ = '!';
        buffer.NextWriteRange(&out, false);
        EXPECT_EQ(std::string("abcdefghijklmn!"), buffer.ToString().c_str());
        EXPECT_EQ(15u, buffer.GetSize());
        buffer.Append("");
        EXPECT_EQ(15u, buffer.GetSize());
        EXPECT_EQ(recorder.GetLabel().identifier, buffer.ToString().get_memory_label().identifier);
    }
    EXPECT_EQ(0u, recorder.LiveBlocks());
}
