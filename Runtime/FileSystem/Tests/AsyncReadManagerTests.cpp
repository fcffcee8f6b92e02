/*
 * Exercises the asynchronous reader with real files in a temporary folder. A command carries path,
 * buffer, offset and size in and a status out; it is either queued with Request and awaited, or
 * read on the calling thread with ReadSynchronously. The two routes keep separate caches of open
 * files, which the tests inspect by path. The fixture starts a manager for each test, while the
 * last test builds its own to see what happens without a running worker and then goes through the
 * global instance.
 */
#include "Runtime/FileSystem/AsyncReadManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    // Passes the length explicitly so that a NUL byte inside the path survives the conversion,
    // which PathsWithANulByteAreNotOpened depends on.
    core::string C(const std::string& s) { return core::string(s.c_str(), s.size()); }

    class AsyncReadManagerTest : public ::testing::Test
    {
    protected:
        // Declared before the manager and therefore destroyed after it, so the files outlive the
        // manager that may still have them open.
        TemporaryFolder folder;
        AsyncReadManager manager;

        // A fatal failure in SetUp makes gtest skip the test body, so no test waits on a manager
        // that did not start.
        void SetUp() override { ASSERT_TRUE(manager.Start()); }

        std::string File(int index) const { return folder / ("file" + std::to_string(index)); }

        void MakeFiles(int count)
        {
            for (int i = 0; i < count; ++i)
                folder.WriteFile("file" + std::to_string(i), "contents of file " + std::to_string(i));
        }

        // Stores only the buffer's address, so the buffer must stay alive until the command has
        // completed. Status and the cancelled flag are left alone; a reused command goes in with
        // the status of its previous run.
        static void Prepare(AsyncReadCommand& command, const std::string& path, void* buffer, std::uint64_t offset, std::uint64_t size)
        {
            command.path = C(path);
            command.buffer = buffer;
            command.offset = offset;
            command.size = size;
        }
    };

    TEST_F(AsyncReadManagerTest, RequestsReadRangesOrFail)
    {
        MakeFiles(1);
        char buffer[32] = {};
        AsyncReadCommand command;
        // The file holds "contents of file 0", 18 bytes. Offset 9 skips "contents " and the next 7
        // bytes are "of file".
        Prepare(command, File(0), buffer, 9, 7);
        manager.Request(command);
        manager.WaitForCompletion(command);
        EXPECT_EQ(kAsyncReadDone, command.status.load());
        EXPECT_EQ("of file", std::string(buffer, 7));

        // Past the end: failed, silently.
        {
            LogCapture log;
            log.ForbidAll();
            // Only 8 of the 18 bytes lie after offset 10, so a request for 20 cannot be filled. A
            // short read counts as a failure and not as a partial success.
            Prepare(command, File(0), buffer, 10, 20);
            manager.Request(command);
            manager.WaitForCompletion(command);
            EXPECT_EQ(kAsyncReadFailed, command.status.load());
        }

        // A missing file: failed, one message per attempt.
        LogCapture log;
        const std::string missing = folder / "missing";
        Prepare(command, missing, buffer, 0, 1);
        // The second attempt must log again, which shows that a failed open is not remembered.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            manager.Request(command);
            manager.WaitForCompletion(command);
            EXPECT_EQ(kAsyncReadFailed, command.status.load());
        }
        log.Expect(kLogTypeError, "Could not open file " + missing + " for read").Times(2);
        log.ForbidUnexpected();
    }

    TEST_F(AsyncReadManagerTest, CancelledAndAlreadyDoneCommands)
    {
        AsyncReadCommand fresh;
        manager.WaitForCompletion(fresh);      // never requested: returns at once
        EXPECT_EQ(kAsyncReadDone, fresh.status.load());

        LogCapture log;
        log.ForbidAll();
        char buffer[4];
        AsyncReadCommand cancelled;
        Prepare(cancelled, folder / "never-opened", buffer, 0, 4);
        // Set before the request, so the worker cannot pick the command up while it still looks
        // wanted. The file does not exist, so an attempt to open it would log an error and break
        // ForbidAll.
        cancelled.cancelled.store(1);
        manager.Request(cancelled);
        manager.WaitForCompletion(cancelled);
        EXPECT_EQ(kAsyncReadFailed, cancelled.status.load());
        EXPECT_FALSE(manager.IsCachedInWorker(C(folder / "never-opened")));
    }

    TEST_F(AsyncReadManagerTest, RequestsCompleteInOrder)
    {
        MakeFiles(3);
        const int count = 60;
        std::vector<std::unique_ptr<AsyncReadCommand>> commands;
        // Sized in full before any command takes a data() pointer, so no later growth can move the
        // memory the worker writes to.
        std::vector<std::vector<char>> buffers(count, std::vector<char>(4));
        for (int i = 0; i < count; ++i)
        {
            // Held by pointer because the command contains atomics and cannot be moved, and
            // because its address must stay fixed while it is queued.
            commands.emplace_back(new AsyncReadCommand());
            // Neighbouring commands use different files, so the order has to hold across files
            // too. All three files begin with "cont", which gives one expected value for the 60
            // reads.
            Prepare(*commands.back(), File(i % 3), buffers[i].data(), 0, 4);
        }
        for (int i = 0; i < count; ++i)
            manager.Request(*commands[i]);
        manager.WaitForCompletion(*commands.back());
        // The last one done means every earlier one is done too.
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(kAsyncReadDone, commands[i]->status.load()) << i;
            EXPECT_EQ("cont", std::string(buffers[i].data(), 4));
        }
    }

    TEST_F(AsyncReadManagerTest, TenFilesStayOpenLeastRecentlyUsedFirst)
    {
        // Two more files than the cache holds, enough for two evictions.
        MakeFiles(12);
        char buffer[8];
        AsyncReadCommand command;
        for (int i = 0; i < 10; ++i)
        {
            Prepare(command, File(i), buffer, 0, 8);
            manager.ReadSynchronously(command);
            ASSERT_EQ(kAsyncReadDone, command.status.load());
        }
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(manager.IsCachedForSynchronousReads(C(File(i)))) << i;

        // Using file 0 again makes file 1 the least recently used.
        Prepare(command, File(0), buffer, 0, 8);
        // The order from oldest to newest is now 1, 2, ... 9, 0. Opening file 10 therefore pushes
        // out file 1, and opening file 11 pushes out file 2.
        manager.ReadSynchronously(command);
        Prepare(command, File(10), buffer, 0, 8);
        manager.ReadSynchronously(command);
        EXPECT_FALSE(manager.IsCachedForSynchronousReads(C(File(1))));
        EXPECT_TRUE(manager.IsCachedForSynchronousReads(C(File(0))));
        Prepare(command, File(11), buffer, 0, 8);
        manager.ReadSynchronously(command);
        EXPECT_FALSE(manager.IsCachedForSynchronousReads(C(File(2))));

        // Reading file 1 again reopens it.
        Prepare(command, File(1), buffer, 0, 8);
        manager.ReadSynchronously(command);
        EXPECT_EQ(kAsyncReadDone, command.status.load());
        EXPECT_TRUE(manager.IsCachedForSynchronousReads(C(File(1))));
        EXPECT_FALSE(manager.IsCachedInWorker(C(File(1)))) << "the worker's cache is separate";
    }

    TEST_F(AsyncReadManagerTest, CloseCachedFileClosesItInBothCaches)
    {
        MakeFiles(2);
        char buffer[4];
        AsyncReadCommand command;
        Prepare(command, File(0), buffer, 0, 4);
        manager.ReadSynchronously(command);
        // The same command goes through the second route, so file 0 is now open once in each
        // cache.
        manager.Request(command);
        manager.WaitForCompletion(command);
        ASSERT_TRUE(manager.IsCachedForSynchronousReads(C(File(0))));
        ASSERT_TRUE(manager.IsCachedInWorker(C(File(0))));
        // File 1 was never opened; closing it must succeed quietly and leave file 0 cached.
        manager.CloseCachedFile(C(File(1)));
        EXPECT_TRUE(manager.IsCachedInWorker(C(File(0))));
        manager.CloseCachedFile(C(File(0)));
        EXPECT_FALSE(manager.IsCachedForSynchronousReads(C(File(0))));
        EXPECT_FALSE(manager.IsCachedInWorker(C(File(0))));

        // A file replaced on disk after the close is read afresh.
        folder.WriteFile("file0", "NEWS");
        // The command still asks for 4 bytes at offset 0, so a handle kept from before the close
        // could return the old "cont".
        manager.Request(command);
        manager.WaitForCompletion(command);
        EXPECT_EQ("NEWS", std::string(buffer, 4));
    }

    TEST_F(AsyncReadManagerTest, PathsWithANulByteAreNotOpened)
    {
        MakeFiles(1);
        // The part before the NUL names a file that exists. If the path were cut there, the open
        // would succeed, so a failure shows that the whole path is considered.
        std::string withNul = File(0);
        withNul += std::string(1, '\0') + "tail";
        char buffer[4];
        AsyncReadCommand command;
        Prepare(command, withNul, buffer, 0, 4);
        LogCapture log;
        manager.ReadSynchronously(command);
        EXPECT_EQ(kAsyncReadFailed, command.status.load());
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("Could not open file")));
    }

    TEST_F(AsyncReadManagerTest, ManyThreadsRequestAndReadAtOnce)
    {
        const int files = 12;
        std::vector<std::string> contents;
        for (int i = 0; i < files; ++i)
        {
            std::string bytes(5000, '\0');
            for (size_t j = 0; j < bytes.size(); ++j)
                bytes[j] = static_cast<char>(j * (i + 1));
            // Byte j is the low byte of j * (i + 1), so each file climbs by its own step: at j =
            // 100, file 0 holds 100 and file 2 holds 300 - 256 = 44. A read served from another
            // file's handle shows up as wrong bytes.
            contents.push_back(bytes);
            folder.WriteFile("file" + std::to_string(i), bytes);
        }
        std::atomic<int> wrong { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
        {
            // The thread number is captured by value because the loop changes t while the threads
            // run. The rest is captured by reference and outlives them, since they are joined
            // below.
            threads.emplace_back([&, t] {
                for (int round = 0; round < 40; ++round)
                {
                    // Threads start 7 files apart and walk through the same 12, so they keep
                    // meeting: thread 1 in round 5 uses file 12 % 12 = 0, where thread 0 began.
                    const int index = (t * 7 + round) % files;
                    // The largest offset is 39 * 37 = 1443, so 1000 bytes from there end well
                    // inside the 5000-byte file and each read should succeed.
                    const std::uint64_t offset = (round * 37) % 4000;
                    std::vector<char> buffer(1000);
                    AsyncReadCommand command;
                    Prepare(command, File(index), buffer.data(), offset, buffer.size());
                    if (round % 3 == 0)
                    {
                        manager.ReadSynchronously(command);
                    }
                    else
                    {
                        manager.Request(command);
                        manager.WaitForCompletion(command);
                    }
                    if (command.status.load() != kAsyncReadDone || std::string(buffer.data(), buffer.size()) != contents[index].substr(offset, 1000))
                        ++wrong;
                    // In rounds 9, 19, 29 and 39 the file just read is closed while other threads
                    // may be using or queueing it. Their reads must still deliver the right bytes.
                    if (round % 10 == 9)
                        manager.CloseCachedFile(C(File(index)));
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(0, wrong.load());
    }

    TEST(AsyncReadManagerStopTest, QueuedWorkFailsInsteadOfHanging)
    {
        TemporaryFolder folder;
        const std::string path = folder.WriteFile("f", "data");
        char buffer[4];
        AsyncReadCommand queued;
        queued.path = C(path);
        queued.buffer = buffer;
        queued.size = 4;
        AsyncReadCommand late;
        late.path = C(path);
        late.buffer = buffer;
        late.size = 4;
        {
            AsyncReadManager manager;          // never started: nothing takes the queue
            manager.Request(queued);
            // With no worker to take it, the command stays queued, which makes the state before
            // Stop predictable.
            EXPECT_EQ(kAsyncReadQueued, queued.status.load());
            // The waiter may begin waiting before or after Stop runs. Both orders must end with
            // the command failed, or the join below would hang.
            std::thread waiter([&] { manager.WaitForCompletion(queued); });
            manager.Stop();
            // Joined before the manager goes out of scope, because the waiter still uses it and
            // destroying a joinable std::thread ends the process.
            waiter.join();
            EXPECT_EQ(kAsyncReadFailed, queued.status.load());
            // After Stop a request fails at once instead of joining a queue that nobody empties,
            // so the wait that follows returns immediately.
            manager.Request(late);
            EXPECT_EQ(kAsyncReadFailed, late.status.load());
            manager.WaitForCompletion(late);
        }

        InitializeAsyncReadManager();
        AsyncReadManager* global = GetAsyncReadManager();
        ASSERT_NE(nullptr, global);
        // A second initialization keeps the existing instance, so pointers already handed out stay
        // valid.
        InitializeAsyncReadManager();
        EXPECT_EQ(global, GetAsyncReadManager());
        AsyncReadCommand command;
        command.path = C(path);
        command.buffer = buffer;
        command.size = 4;
        global->Request(command);
        global->WaitForCompletion(command);
        EXPECT_EQ(kAsyncReadDone, command.status.load());
        CleanupAsyncReadManager();
        EXPECT_EQ(nullptr, GetAsyncReadManager());
    }
}
