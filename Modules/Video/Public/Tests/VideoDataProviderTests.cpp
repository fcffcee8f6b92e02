/*
 * Checks the provider that serves a byte range of a file, and the function that turns a file URL
 * into a path. The fixture writes a 1,000-byte file before each test and removes it afterwards.
 * Its bytes follow from their index, so a read at a wrong offset shows up as wrong values.
 * Positions count from the start of the range, not of the file.
 */
#include "Modules/Video/Public/VideoDataProvider.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
    // A file of 1,000 bytes, byte i = (i * 7 + 3) mod 256.
    unsigned char VideoDataTestByte(uint64_t i) { return (unsigned char)((i * 7 + 3) & 0xFF); }

    class VideoDataFileProviderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Path = ::testing::TempDir() + "video-data-provider.bin";
            FILE* f = std::fopen(m_Path.c_str(), "wb");
            ASSERT_NE(nullptr, f);
            // Byte 100 is 703 mod 256 = 191. Neighbours differ by 7, so a shift by one is noticed;
            // the pattern repeats after 256 bytes.
            for (uint64_t i = 0; i < 1000; ++i)
                std::fputc(VideoDataTestByte(i), f);
            // Closing flushes the bytes, which the provider needs to find when it opens the file
            // by path.
            std::fclose(f);
        }
        void TearDown() override { std::remove(m_Path.c_str()); }
        std::string m_Path;
    };
}

// The range a (offset, size) request gets on a 1,000-byte file.
TEST_F(VideoDataFileProviderTest, RangeIsClampedToTheFile)
{
    struct Case
    {
        uint64_t offset, size;
        uint64_t expectedOffset, expectedSize;
    };
    // For {100, 901} the end would be 1001, so the size becomes 1000 - 100 = 900. An offset at or
    // past the end is no error: Init succeeds with an empty range.
    const Case cases[] = {
        {0, 0, 0, 1000},       // 0: up to the end
        {100, 200, 100, 200},  // inside
        {100, 900, 100, 900},  // exactly to the end
        {100, 901, 100, 900},  // one past: up to the end
        {999, 0, 999, 1},
        {1000, 0, 1000, 0},    // at the end
        {1001, 5, 1000, 0},    // past the end: clamped
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.size);
        VideoDataFileProvider provider;
        ASSERT_TRUE(provider.Init(m_Path.c_str(), c.offset, c.size));
        EXPECT_EQ(c.expectedOffset, provider.GetOffset());
        EXPECT_EQ(c.expectedSize, provider.GetSize());
        EXPECT_EQ(0u, provider.GetPosition());
    }
}

TEST_F(VideoDataFileProviderTest, ReadsStayInsideTheRange)
{
    VideoDataFileProvider provider;
    ASSERT_TRUE(provider.Init(m_Path.c_str(), 100, 200));
    std::vector<unsigned char> buffer(400, 0xEE);
    ASSERT_EQ(50u, provider.Read(50, buffer.data()));
    for (uint64_t i = 0; i < 50; ++i)
        ASSERT_EQ(VideoDataTestByte(100 + i), buffer[i]) << i;
    EXPECT_EQ(50u, provider.GetPosition());
    // What is left of the range, not more.
    EXPECT_EQ(150u, provider.Read(400, buffer.data()));
    // The second read began at position 50, so its byte 149 is position 199, the last of the
    // range, and file byte 100 + 199 = 299.
    EXPECT_EQ(VideoDataTestByte(299), buffer[149]);
    EXPECT_EQ(0u, provider.Read(1, buffer.data()));

    struct Case
    {
        uint64_t position, size, expected;
    };
    // The range has 200 bytes, so 50 bytes asked for at 190 give 10. Position 201 must give 0,
    // although 200 - 201 would wrap to a huge unsigned number.
    const Case cases[] = {{0, 10, 10}, {190, 50, 10}, {199, 1, 1}, {200, 1, 0}, {201, 1, 0}, {0, 200, 200}, {0, 201, 200}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.position << "+" << c.size);
        // Refilled for each case, so the byte just after the expected count reveals a read that
        // wrote too much.
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        ASSERT_EQ(c.expected, provider.ReadAt(c.position, c.size, buffer.data()));
        for (uint64_t i = 0; i < c.expected; ++i)
            ASSERT_EQ(VideoDataTestByte(100 + c.position + i), buffer[i]) << i;
        EXPECT_EQ(0xEE, buffer[c.expected]);
    }

    EXPECT_TRUE(provider.Seek(150));
    EXPECT_EQ(150u, provider.GetPosition());
    // Seeking past the end succeeds and stops at the end, 200.
    EXPECT_TRUE(provider.Seek(5000));
    EXPECT_EQ(200u, provider.GetPosition());
    EXPECT_EQ(0u, provider.Read(10, buffer.data()));
}

TEST_F(VideoDataFileProviderTest, MissingFileFailsAndReadsNothing)
{
    VideoDataFileProvider provider;
    // The first Init succeeds so that there is a range to lose: the failed one must leave the
    // provider empty, not still serving the old file.
    ASSERT_TRUE(provider.Init(m_Path.c_str(), 0, 0));
    EXPECT_FALSE(provider.Init((m_Path + ".missing").c_str(), 0, 0));
    EXPECT_EQ(0u, provider.GetSize());
    EXPECT_EQ(0u, provider.GetPosition());
    EXPECT_FALSE(provider.Seek(0));
    unsigned char b = 0;
    EXPECT_EQ(0u, provider.Read(1, &b));
    EXPECT_EQ(0u, provider.ReadAt(0, 1, &b));
}

TEST(VideoUrlToPath, SchemeAndEscapes)
{
    struct Case
    {
        const char* url;
        const char* path;
    };
    // Escapes are decoded unless the text starts as a plain path. An incomplete or non-hex escape
    // stays as it is, and the scheme is matched in lower case only.
    const Case cases[] = {
        {"file:///tmp/a%20b.mp4", "/tmp/a b.mp4"},
        {"file:///tmp/plain.mp4", "/tmp/plain.mp4"},
        {"file://", ""},
        {"/tmp/a%20b.mp4", "/tmp/a%20b.mp4"}, // a path already: copied
        {"clip%2Emp4", "clip.mp4"},
        {"bad%2", "bad%2"},
        {"bad%zz", "bad%zz"},
        {"File:///tmp/x", "File:///tmp/x"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.path), std::string(VideoUrlToPath(c.url).c_str())) << c.url;
}
