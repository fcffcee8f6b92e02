/*
 * Checks a paged read and write stream over a file held in memory, then the ownership and locking
 * of GPU texture objects. The in-memory file counts the calls that reach it, so the stream tests
 * can tell data served from the stream's window from data moved directly. Each stream test builds
 * its own fixture, which opens an accessor on that file and hands it to the stream. The texture
 * tests watch the count of live aligned allocations and probe a mutex from a second thread.
 */
#include "Platform/Enlighten/GeoBase.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/FileSystem/IFile.h"
#include "Runtime/GI/Enlighten/ZolvaGPUTexture.h"
#include "Runtime/GI/Enlighten/ZolvaGeoStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    // A file in memory that counts the reads it serves.
    class GeoStreamCountingFile : public IFile
    {
    public:
        explicit GeoStreamCountingFile(size_t size) : bytes(size)
        {
            // Values wrap at 256, and offsets 256 apart hold equal bytes: byte 4 is 53, byte 20 is
            // 261 - 256 = 5.
            for (size_t i = 0; i < size; ++i)
                bytes[i] = (uint8_t)(i * 13 + 1);
        }
        bool Open() override { return true; }
        bool Close() override { return true; }
        bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
        {
            // Counted before the range check, so a read at or past the end counts too.
            ++reads;
            lastReadSize = size;
            // Testing the position first keeps the unsigned subtraction from wrapping. With 4100
            // bytes, a 16-byte read at 4090 has 10 left and delivers 10.
            const uint64_t left = position >= bytes.size() ? 0 : bytes.size() - position;
            const uint64_t n = size < left ? size : left;
            if (n > 0)
                std::memcpy(buffer, bytes.data() + position, (size_t)n);
            *bytesRead = n;
            // A short or empty read still succeeds; the caller learns of the end only from
            // bytesRead.
            return true;
        }
        bool Read(uint64_t, void*, uint64_t* bytesRead) override
        {
            *bytesRead = 0;
            // Calls without a position fail, so the stream tests pass only if data travels through
            // ReadAt and WriteAt.
            return false;
        }
        bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override
        {
            ++writes;
            // A write beyond the end grows the file, and resize fills any gap with zeros.
            if (position + size > bytes.size())
                bytes.resize((size_t)(position + size));
            std::memcpy(bytes.data() + position, data, (size_t)size);
            *bytesWritten = size;
            return true;
        }
        bool Write(uint64_t, const void*, uint64_t* bytesWritten) override
        {
            *bytesWritten = 0;
            return false;
        }
        bool Seek(int64_t, int) override { return false; }
        uint64_t GetPosition() override { return 0; }
        bool SetLength(uint64_t size) override
        {
            bytes.resize((size_t)size);
            return true;
        }
        uint64_t GetSize() override { return bytes.size(); }

        std::vector<uint8_t> bytes;
        int reads = 0;
        int writes = 0;
        // The size asked for, not the size delivered.
        uint64_t lastReadSize = 0;
    };

    struct GeoStreamFixture
    {
        explicit GeoStreamFixture(size_t size) : file(size)
        {
            EXPECT_TRUE(accessor.Open(CreateFileEntryForFile(kMemGI, &file, false), kFilePermissionReadWrite));
        }
        // Declared before the accessor, so it exists when its address is passed on and is
        // destroyed after the accessor.
        GeoStreamCountingFile file;
        FileAccessor accessor;
    };
}

TEST(ZolvaGeoStreamTests, SmallReadsComeFromTheWindowOneFileReadPerPage)
{
    GeoStreamFixture f(100);
    ZolvaGeoStream stream(&f.accessor);
    uint32_t word = 0;
    EXPECT_EQ(1u, stream.Read(&word, 4, 1));
    // A whole page of 4096 is requested, but the fill is what the file could deliver.
    EXPECT_EQ(100u, stream.GetBufferFill());
    EXPECT_EQ(1, f.file.reads);
    EXPECT_EQ(4096u, f.file.lastReadSize);
    uint8_t sixteen[16];
    EXPECT_EQ(1u, stream.Read(sixteen, 16, 1));
    EXPECT_EQ(1, f.file.reads);
    EXPECT_EQ(0, std::memcmp(sixteen, f.file.bytes.data() + 4, 16));
    // The position follows what the caller consumed, 4 + 16, not the 100 bytes fetched.
    EXPECT_EQ(20u, stream.GetPosition());
    EXPECT_FALSE(stream.IsEof());
    EXPECT_TRUE(stream.IsOk());
}

TEST(ZolvaGeoStreamTests, PageCrossingReadGoesToTheFileDirectly)
{
    struct Row
    {
        size_t fileSize;
        bool eof;  // the file ends inside the read
        size_t result;
        bool ok;
    };
    const Row rows[] = {
        {5000, false, 1, true},  // all 16 bytes arrive: no end reached
        {4100, true, 0, false},  // 10 bytes, then nothing
        {4106, false, 1, true},  // exactly up to the end
    };
    for (const Row& row : rows)
    {
        GeoStreamFixture f(row.fileSize);
        ZolvaGeoStream stream(&f.accessor);
        // 4090 + 16 = 4106, so the read straddles the page boundary at 4096.
        stream.SetPosition(4090);
        uint8_t out[16] = {};
        EXPECT_EQ(row.result, stream.Read(out, 16, 1)) << row.fileSize;
        EXPECT_EQ(row.eof, stream.IsEof()) << row.fileSize;
        EXPECT_EQ(row.ok, stream.IsOk()) << row.fileSize;
        // The window stays empty because the bytes went straight to the caller's buffer.
        EXPECT_EQ(0u, stream.GetBufferFill()) << row.fileSize;
        if (row.ok)
        {
            EXPECT_EQ(0, std::memcmp(out, f.file.bytes.data() + 4090, 16));
        }
    }
}

TEST(ZolvaGeoStreamTests, ReadPastTheEndFailsAndZeroSizedReadsTouchNothing)
{
    GeoStreamFixture f(100);
    ZolvaGeoStream stream(&f.accessor);
    uint8_t out[8];
    EXPECT_EQ(0u, stream.Read(out, 0, 5));
    EXPECT_EQ(0u, stream.Read(out, 4, 0));
    EXPECT_EQ(0, f.file.reads);
    EXPECT_TRUE(stream.IsOk());

    // Moving past the end is not what is checked here; the read that follows must fail.
    stream.SetPosition(200);
    EXPECT_EQ(0u, stream.Read(out, 8, 1));
    EXPECT_FALSE(stream.IsOk());
}

TEST(ZolvaGeoStreamTests, SetPositionBeyondTheWindowRefillsFromTheNewPage)
{
    GeoStreamFixture f(10000);
    ZolvaGeoStream stream(&f.accessor);
    uint8_t b = 0;
    EXPECT_EQ(1u, stream.Read(&b, 1, 1));
    EXPECT_TRUE(stream.SetPosition(8200));
    // Moving the position leaves the old window in place until the next read.
    EXPECT_EQ(0u, stream.GetBufferStart());
    EXPECT_EQ(1u, stream.Read(&b, 1, 1));
    // Windows start on page boundaries: 8200 falls in the page at 2 * 4096 = 8192, of which the
    // file holds 1808 bytes.
    EXPECT_EQ(8192u, stream.GetBufferStart());
    EXPECT_EQ(10000u - 8192u, stream.GetBufferFill());
    EXPECT_EQ(f.file.bytes[8200], b);
    EXPECT_EQ(2, f.file.reads);
}

TEST(ZolvaGeoStreamTests, WritesAreBufferedUntilTheWindowMoves)
{
    GeoStreamFixture f(0);
    ZolvaGeoStream stream(&f.accessor);
    const uint32_t words[3] = {1, 2, 3};
    // The result counts elements, not bytes: 3 words, 12 bytes pending.
    EXPECT_EQ(3u, stream.Write(words, 4, 3));
    EXPECT_EQ(0, f.file.writes);
    // Larger than a 4096-byte page, so it cannot be held in the window.
    std::vector<uint8_t> big(5000, 7);
    EXPECT_EQ(1u, stream.Write(big.data(), big.size(), 1));
    EXPECT_EQ(2, f.file.writes);  // the pending 12 bytes, then the big block directly
    EXPECT_TRUE(stream.Flush());
    // Fatal on mismatch, since the checks below index up to byte 5011.
    ASSERT_EQ(5012u, f.file.bytes.size());
    EXPECT_EQ(0, std::memcmp(f.file.bytes.data(), words, 12));
    EXPECT_EQ(7, f.file.bytes[5011]);
}

TEST(ZolvaGPUTextureTests, CreateAndReleaseOwnTheUpdaterOnce)
{
    // Later counts are compared with this baseline, so allocations alive beforehand do not matter.
    const size_t before = Geo::AlignedLiveCount();
    EXPECT_EQ(nullptr, ZolvaGPUTexture::Create(nullptr));
    uint8_t pixels[64];
    ZolvaGPUTextureUpdater* updater = ZolvaGPUTextureUpdater::Create(ZolvaGPUTextureUpdater::kFormatRGB9E5, 32, pixels, 8, 2, 1, 0);
    ASSERT_NE(nullptr, updater);
    ZolvaGPUTexture* texture = ZolvaGPUTexture::Create(updater);
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("ZolvaGPUTexture", Geo::AlignedLastDescription());
    // One allocation for the updater and one for the texture; the failed Create above left none.
    EXPECT_EQ(before + 2, Geo::AlignedLiveCount());
    Enlighten::IGpuTextureUpdater* seen = texture->GetUpdater();
    EXPECT_EQ(pixels, seen->GetPixels());
    EXPECT_EQ(32, seen->GetRowBytes());
    EXPECT_EQ(0, seen->GetFlags());
    EXPECT_EQ(1, seen->GetLayerCount());
    EXPECT_TRUE(seen->HasFormat(11));
    EXPECT_FALSE(seen->HasFormat(3));
    // Releasing the texture frees its updater as well, so the updater must not be released
    // separately here.
    texture->Release();
    EXPECT_EQ(before, Geo::AlignedLiveCount());
}

// An update holds the pixel lock the engine's upload takes: from BeginUpdate to EndUpdate or
// CancelUpdate another thread cannot take it; a second begin or end changes nothing.
TEST(ZolvaGPUTextureTests, AnUpdateHoldsThePixelLock)
{
    std::mutex lock;
    uint8_t pixels[64];
    ZolvaGPUTextureUpdater* updater = ZolvaGPUTextureUpdater::Create(ZolvaGPUTextureUpdater::kFormatRGBA8, 32, pixels, 8, 2, 1, 1, &lock);
    ASSERT_NE(nullptr, updater);
    auto lockIsFree = [&lock] {
        bool free = false;
        // The probe needs its own thread, because try_lock on a std::mutex the caller already
        // holds is undefined. The join makes the result ready before it is returned.
        std::thread([&] {
            free = lock.try_lock();
            if (free)
                lock.unlock();
        }).join();
        return free;
    };
    EXPECT_TRUE(lockIsFree());
    // Both passes share one updater, so the first must leave it ready for another begin.
    for (bool cancel : {false, true})
    {
        SCOPED_TRACE(cancel ? "cancelled" : "ended");
        updater->BeginUpdate();
        // Locking again here would be undefined for a std::mutex, so the repeated begin must leave
        // it alone.
        updater->BeginUpdate();
        EXPECT_FALSE(lockIsFree());
        if (cancel)
            updater->CancelUpdate();
        else
            updater->EndUpdate();
        EXPECT_TRUE(lockIsFree());
        // The lock is already free, and unlocking it again would be undefined; this end must do
        // nothing.
        updater->EndUpdate();
        EXPECT_TRUE(lockIsFree());
    }
    // No texture took this updater, so the test releases it itself.
    updater->Release();
}
