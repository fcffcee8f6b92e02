/*
 * Exercises the video resource loader against a synthetic byte range instead of a real movie. The
 * fixture gives each test a fresh buffer pool, a loader on that pool and a provider of 50,000,000
 * patterned bytes. A test fills in a fake loading request and hands it to the loader. It then
 * checks the return value, the responses the request collected, its finished flag, the sizes the
 * provider was asked for and the blocks idle in the pool. The last test uses three threads to hold
 * a read open while the provider is closed.
 */
#include "Modules/Video/Public/VideoResourceLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    // Never calls back into the pool, so no timed trim can change the idle counts the tests
    // compare.
    struct LoaderTestTimer : VideoReadBufferPool::TrimTimer
    {
        void Start(VideoReadBufferPool&) override {}
        void Stop() override {}
    };

    // A range of `size` bytes, byte i = i mod 251; records every read.
    struct LoaderTestProvider : VideoDataProvider
    {
        uint64_t size;
        std::vector<uint64_t>* reads;
        // Optional flag raised by the destructor. Whatever it points to must outlive the provider;
        // the fixture's own provider leaves it null because it lives until TearDown, after a
        // test's locals are gone.
        std::atomic<bool>* destroyed = nullptr;
        LoaderTestProvider(uint64_t s, std::vector<uint64_t>* r) : size(s), reads(r) {}
        ~LoaderTestProvider() override
        {
            if (destroyed)
                destroyed->store(true);
        }
        bool Init(const core::string&, uint64_t, uint64_t) override { return true; }
        // Yields nothing, so the patterned bytes a test finds in a response can only have come
        // through ReadAt.
        uint64_t Read(uint64_t, void*) override { return 0; }
        uint64_t ReadAt(uint64_t position, uint64_t n, void* buffer) override
        {
            // Records the size asked for, not the size delivered, and does so before the range
            // check, so a read past the end is recorded too.
            reads->push_back(n);
            if (position >= size)
                return 0;
            // The subtraction cannot wrap, because positions at or past the end have already
            // returned. With size 50,000,000, a read of 100 at 49,999,999 gives min(100, 1) = 1
            // byte.
            const uint64_t got = std::min(n, size - position);
            unsigned char* out = static_cast<unsigned char*>(buffer);
            for (uint64_t i = 0; i < got; ++i)
                out[i] = (unsigned char)((position + i) % 251);
            return got;
        }
        bool Seek(uint64_t) override { return true; }
        uint64_t GetSize() const override { return size; }
        uint64_t GetPosition() const override { return 0; }
    };

    struct LoaderTestRequest : VideoLoadingRequest
    {
        core::string scheme = "zolvavideo";
        bool wantsInfo = false;
        VideoContentInformation info;
        bool hasData = true;
        uint64_t offset = 0, length = 0;
        // Holding the shared pointers keeps the pool's blocks in use; clearing the vector is what
        // lets them go back.
        std::vector<std::shared_ptr<VideoReadData> > responses;
        int cancelAfter = -1; // cancelled once this many responses came
        bool finished = false;

        core::string GetURLScheme() const override { return scheme; }
        VideoContentInformation* GetContentInformationRequest() override { return wantsInfo ? &info : nullptr; }
        bool HasDataRequest() const override { return hasData; }
        uint64_t GetRequestedOffset() const override { return offset; }
        uint64_t GetRequestedLength() const override { return length; }
        void RespondWithData(std::shared_ptr<VideoReadData> data) override { responses.push_back(std::move(data)); }
        // With -1 the request is never cancelled. With 1 it reads as live until the first response
        // is stored, so the loader sees the cancellation between two chunks.
        bool IsCancelled() const override { return cancelAfter >= 0 && (int)responses.size() >= cancelAfter; }
        void FinishLoading() override { finished = true; }
    };

    class VideoResourceLoaderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Pool = std::make_unique<VideoReadBufferPool>(&m_Timer);
            m_Loader = std::make_unique<VideoResourceLoader>(*m_Pool);
            m_Loader->SetDataProvider(new LoaderTestProvider(50000000, &m_Reads));
        }
        void TearDown() override
        {
            // The loader works on a reference to the pool, so it goes first. Requests are locals
            // of the test body, so the data they hold has been dropped before this runs.
            m_Loader.reset();
            m_Pool.reset();
        }
        LoaderTestTimer m_Timer;
        std::unique_ptr<VideoReadBufferPool> m_Pool;
        std::unique_ptr<VideoResourceLoader> m_Loader;
        std::vector<uint64_t> m_Reads;
    };
}

TEST(VideoResourceLoaderScheme, ExactlyZolvavideo)
{
    struct Case
    {
        const char* scheme;
        bool supported;
    };
    // The match is on the whole string and is case-sensitive: a trailing space, a missing last
    // letter and an empty scheme all fail.
    const Case cases[] = {{"zolvavideo", true}, {"ZolvaVideo", false}, {"ZOLVAVIDEO", false}, {"zolvavideo ", false},
                          {"zolvavide", false}, {"file", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.supported, VideoResourceLoader::SchemeSupported(c.scheme)) << c.scheme;
}

// The reads one data request is answered with, before the tracks are ready (chunk size 0) and
// after, and whether the request is finished.
TEST_F(VideoResourceLoaderTest, ChunksPerRequest)
{
    struct Case
    {
        const char* name;
        uint32_t chunkSize;
        uint64_t offset, length;
        std::vector<uint64_t> reads;
    };
    const uint64_t k4M = 4194304, k256K = 262144, k128K = 131072;
    // At chunk size 0 the reads are 4 MiB and stop after two, so 8,388,609 bytes are answered with
    // 8,388,608 and the request still finishes. With a chunk size set, the limit is eight reads: 8
    // x 262,144 = 2,097,152 of the 20,000,000 bytes, and 8 x 131,072 = 1,048,576, half of the 2
    // MiB asked for. The last read shrinks to what is left, as in 262,145 = 262,144 + 1. A length
    // of 0 still makes one read of 0 bytes and gets one empty response.
    const Case cases[] = {
        {"20 MB before ready", 0, 0, 20000000, {k4M, k4M}},
        {"8 MiB before ready", 0, 0, 8388608, {k4M, k4M}},
        {"8 MiB and one byte before ready", 0, 0, 8388609, {k4M, k4M}},
        {"20 MB at 256 KiB chunks", 262144, 0, 20000000, std::vector<uint64_t>(8, k256K)},
        {"2 MiB at 128 KiB chunks", 131072, 1000, 2097152, std::vector<uint64_t>(8, k128K)},
        {"one chunk and a byte", 262144, 0, 262145, {k256K, 1}},
        {"100 bytes", 262144, 7, 100, {100}},
        {"nothing", 0, 0, 0, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The loader and the read log are shared by all rows, so both are set again for each one.
        m_Reads.clear();
        m_Loader->SetReadChunkSize(c.chunkSize);
        LoaderTestRequest request;
        request.offset = c.offset;
        request.length = c.length;
        EXPECT_TRUE(m_Loader->ShouldWaitForLoadingOfRequestedResource(request));
        EXPECT_TRUE(request.finished);
        EXPECT_EQ(c.reads, m_Reads);
        ASSERT_EQ(c.reads.size(), request.responses.size());
        // Responses must follow each other without a gap, so the expected position advances by
        // each response's own length.
        uint64_t position = c.offset;
        for (const std::shared_ptr<VideoReadData>& data : request.responses)
        {
            const unsigned char* bytes = static_cast<const unsigned char*>(data->GetBytes());
            // Checks one byte in 4099 to keep the large rows quick. The pattern's period of 251
            // does not divide the chunk sizes, so a chunk read from its neighbour's position shows
            // up: 262,144 mod 251 is 100, which shifts every byte.
            for (uint64_t i = 0; i < data->GetLength(); i += 4099)
                ASSERT_EQ((unsigned char)((position + i) % 251), bytes[i]) << position + i;
            position += data->GetLength();
        }
    }
}

// 100 bytes take a 128 KiB block, which goes back to class 0 when the data is dropped.
TEST_F(VideoResourceLoaderTest, SmallRequestUsesTheSmallestBlock)
{
    LoaderTestRequest request;
    request.length = 100;
    ASSERT_TRUE(m_Loader->ShouldWaitForLoadingOfRequestedResource(request));
    ASSERT_EQ(1u, request.responses.size());
    EXPECT_EQ(100u, request.responses[0]->GetLength());
    EXPECT_EQ(0, m_Pool->GetIdleCount());
    request.responses.clear();
    EXPECT_EQ(1, m_Pool->GetIdleCount(0));
}

// A read that returns nothing declines the request; its block is back in the pool.
TEST_F(VideoResourceLoaderTest, OffsetPastTheRangeIsDeclined)
{
    const uint64_t offsets[] = {50000000, 50000001};
    for (uint64_t offset : offsets)
    {
        LoaderTestRequest request;
        request.offset = offset;
        request.length = 100;
        EXPECT_FALSE(m_Loader->ShouldWaitForLoadingOfRequestedResource(request)) << offset;
        EXPECT_FALSE(request.finished);
        EXPECT_TRUE(request.responses.empty());
    }
    // Two declined requests leave one idle block, not two: the second took the block the first had
    // given back.
    EXPECT_EQ(1, m_Pool->GetIdleCount(0));
    // The last byte of the range is still served.
    LoaderTestRequest last;
    last.offset = 49999999;
    last.length = 1;
    EXPECT_TRUE(m_Loader->ShouldWaitForLoadingOfRequestedResource(last));
    EXPECT_TRUE(last.finished);
    ASSERT_EQ(1u, last.responses.size());
    EXPECT_EQ(1u, last.responses[0]->GetLength());
    // A request running past the end gets what there is, then the empty read declines it.
    LoaderTestRequest across;
    across.offset = 49999999;
    across.length = 100;
    // The first read delivers the single byte at 49,999,999 and the next one, at 50,000,000,
    // returns 0. The response already given stays with the request although the answer is false.
    EXPECT_FALSE(m_Loader->ShouldWaitForLoadingOfRequestedResource(across));
    EXPECT_FALSE(across.finished);
    ASSERT_EQ(1u, across.responses.size());
    EXPECT_EQ(1u, across.responses[0]->GetLength());
}

TEST_F(VideoResourceLoaderTest, OtherSchemeInformationAndCancel)
{
    LoaderTestRequest other;
    other.scheme = "file";
    other.length = 100;
    EXPECT_FALSE(m_Loader->ShouldWaitForLoadingOfRequestedResource(other));
    // The scheme is checked before the provider is touched, so a foreign request costs no read.
    EXPECT_TRUE(m_Reads.empty());

    LoaderTestRequest info;
    info.wantsInfo = true;
    info.hasData = false;
    EXPECT_TRUE(m_Loader->ShouldWaitForLoadingOfRequestedResource(info));
    // A request for information alone is accepted and filled in, but FinishLoading is not called
    // for it. The length comes from the provider's GetSize, so no read is needed either.
    EXPECT_FALSE(info.finished);
    EXPECT_EQ(std::string("public.mpeg-4"), std::string(info.info.contentType.c_str()));
    EXPECT_EQ(50000000u, info.info.contentLength);
    EXPECT_TRUE(info.info.byteRangeAccessSupported);
    EXPECT_TRUE(m_Reads.empty());

    LoaderTestRequest cancelled;
    cancelled.length = 20000000;
    cancelled.cancelAfter = 1;
    EXPECT_TRUE(m_Loader->ShouldWaitForLoadingOfRequestedResource(cancelled));
    // 20,000,000 bytes would take more than one chunk. Cancelling after the first stops the reads,
    // and the request is still finished and answered with true.
    EXPECT_EQ(1u, cancelled.responses.size());
    EXPECT_TRUE(cancelled.finished);
}

// Closing while a read runs: the provider is destroyed only after the read has returned.
TEST_F(VideoResourceLoaderTest, CloseWaitsForAReadInProgress)
{
    // The read's gate lives outside the provider, so destroying the provider does not wait on it.
    struct Gate
    {
        std::mutex mutex;
        // Serves both directions, entered and go. Each wait has its own predicate, so a
        // notification sent before the other side starts waiting is not lost.
        std::condition_variable changed;
        bool entered = false, go = false;
        std::atomic<bool> readDone{false};
    };
    struct BlockingProvider : LoaderTestProvider
    {
        Gate& gate;
        BlockingProvider(std::vector<uint64_t>* r, Gate& g) : LoaderTestProvider(1000, r), gate(g) {}
        uint64_t ReadAt(uint64_t position, uint64_t n, void* buffer) override
        {
            {
                std::unique_lock<std::mutex> lock(gate.mutex);
                gate.entered = true;
                gate.changed.notify_all();
                gate.changed.wait(lock, [this] { return gate.go; });
            }
            const uint64_t got = LoaderTestProvider::ReadAt(position, n, buffer);
            // Set as the last step before returning, so a provider destroyed while this is false
            // was destroyed under a running read.
            gate.readDone.store(true);
            return got;
        }
    };
    Gate gate;
    std::atomic<bool> destroyed{false}, destroyedBeforeRead{false};
    BlockingProvider* provider = new BlockingProvider(&m_Reads, gate);
    // Points at a local, which works because CloseDataProvider destroys this provider before the
    // test returns.
    provider->destroyed = &destroyed;
    m_Loader->SetDataProvider(provider);

    LoaderTestRequest request;
    request.length = 10;
    bool answer = false;
    std::thread reader([&] { answer = m_Loader->ShouldWaitForLoadingOfRequestedResource(request); });
    {
        // The closer may start only once the read is inside the provider; otherwise the close
        // could win and there would be no read to wait for.
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.changed.wait(lock, [&gate] { return gate.entered; });
    }
    std::thread closer([&] {
        m_Loader->CloseDataProvider();
        // Sampled once CloseDataProvider has returned: true means that the close did not wait for
        // the read.
        destroyedBeforeRead.store(!gate.readDone.load());
    });
    // Gives the closer time to reach the close. The read is still held at the gate, so the
    // provider must be alive however the threads are scheduled.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(destroyed.load());
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.go = true;
        gate.changed.notify_all();
    }
    reader.join();
    closer.join();
    // The answer and the request are plain variables written by the reader thread; the joins above
    // make them readable here.
    EXPECT_TRUE(answer);
    EXPECT_TRUE(destroyed.load());
    EXPECT_FALSE(destroyedBeforeRead.load());
    EXPECT_FALSE(m_Loader->HasDataProvider());
}
