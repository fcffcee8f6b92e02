// The native input backend is one per process and hands out each device id once, so its tests run
// in a process of their own; the registration-limit test exhausts the ids in a child process.

#include "Runtime/Input/NativeInputSystem.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
    // Checks a native input backend by queuing hand-built events and comparing what comes back
    // out, byte for byte. Tests build raw events with a packed header, queue them from the main
    // thread or from worker threads, and drain them through a callback that copies each one into a
    // vector. The backend and its device ids are shared by the whole process, so the fixture
    // initializes it and empties leftovers before each test, then shuts it down afterwards.
    // Expected ids and counters are therefore taken relative to values read during the test, not
    // as fixed numbers.
    struct Event
    {
        InputEventHeader header;
        std::vector<std::uint8_t> bytes;
    };

    // Drain callback; userData must point to a std::vector<Event>. The event is copied because the
    // reference points into memory that the drain owns.
    void Collect(const InputEventHeader& header, void* userData)
    {
        Event event;
        event.header = header;
        // The header is the start of the whole event in memory, so reading sizeInBytes from its
        // address also takes in the payload that follows it.
        const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&header);
        event.bytes.assign(bytes, bytes + header.sizeInBytes);
        static_cast<std::vector<Event>*>(userData)->push_back(event);
    }

    // Returns the drained events in delivery order. Draining also consumes them, so a second call
    // in a row yields only what was queued in between.
    std::vector<Event> Drain()
    {
        std::vector<Event> events;
        DrainNativeInputEvents(&Collect, &events);
        return events;
    }

    // Builds a zeroed event with the header at its front and event id 0, which queuing later
    // overwrites. The size must be at least sizeof(header), or the memcpy would write past the
    // vector.
    std::vector<std::uint8_t> MakeEvent(std::uint32_t type, int size, int deviceId, double time)
    {
        std::vector<std::uint8_t> bytes((size_t)size, 0);
        InputEventHeader header{type, (std::uint16_t)size, (std::uint16_t)deviceId, 0, time};
        std::memcpy(bytes.data(), &header, sizeof(header));
        return bytes;
    }

    // Goes through memcpy because the offset need not suit a 32-bit load. In the packed header the
    // type is at 0, the size at 4, the device id at 6, the event id at 8 and the time at 12, so a
    // payload begins at 20.
    std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, size_t offset)
    {
        std::uint32_t value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    }

    // Device stub that counts its polls. The counter is atomic because the polling thread
    // increments it while the test thread reads it.
    class CountingDevice : public InputDeviceCallbacks
    {
    public:
        explicit CountingDevice(bool wantsPolling) : m_WantsPolling(wantsPolling) {}
        std::int64_t IOCTL(std::uint32_t, void*, int) override { return -1; }
        void Poll() override { polls.fetch_add(1); }
        bool WantsPolling() override { return m_WantsPolling; }
        std::atomic<int> polls{0};

    private:
        bool m_WantsPolling;
    };

    // Retries the condition about every millisecond and gives up after 20 seconds, so a hang
    // becomes a failed check. The condition runs on the calling thread and may have side effects,
    // such as draining events.
    template<typename Condition>
    bool WaitFor(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    class NativeInputSystemTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            InitializeNativeInputSystem();
            // Queued events can survive a shutdown and a new initialization, so whatever an
            // earlier test left is thrown away here.
            Drain();
        }
        void TearDown() override { ShutdownNativeInputSystem(); }
    };
}

TEST_F(NativeInputSystemTest, MainThreadEventsArePackedAtFourByteBoundariesWithFreshIds)
{
    const int device = RegisterInputDevice("{\"type\":\"Pad\"}", nullptr);
    ASSERT_GT(device, 0);
    std::vector<std::uint8_t> a = MakeEvent(InputFourCC('T', 'E', 'S', 'T'), 20, device, 1.0);
    std::vector<std::uint8_t> b = MakeEvent(InputFourCC('T', 'E', 'S', 'T'), 22, device, 2.0);
    std::vector<std::uint8_t> c = MakeEvent(InputFourCC('T', 'E', 'S', 'T'), 24, device, 3.0);
    // Queuing writes the new event id into the caller's buffer, which is why the later comparisons
    // against a, b and c can cover whole events, ids included.
    QueueInputEvent(a.data());
    QueueInputEvent(b.data());
    QueueInputEvent(c.data());
    // The caller's buffer carries the id it was given.
    const std::uint32_t firstId = U32At(a, 8);
    EXPECT_NE(0u, firstId);
    EXPECT_EQ(firstId + 1, U32At(b, 8));
    EXPECT_EQ(firstId + 2, U32At(c, 8));

    std::uint32_t used = 0, count = 0;
    const std::uint8_t* buffer = GetMainThreadInputEvents(used, count);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(44u + 24u, used) << "20 at 0, 22 at 20, then 24 at 44 (42 padded up)";
    // Only the real bytes of each event are compared. The second one ends at 42, and the two
    // padding bytes before 44 are left unchecked.
    EXPECT_EQ(0, std::memcmp(buffer + 0, a.data(), 20));
    EXPECT_EQ(0, std::memcmp(buffer + 20, b.data(), 22));
    EXPECT_EQ(0, std::memcmp(buffer + 44, c.data(), 24));

    std::vector<Event> events = Drain();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(3.0, double(events[2].header.time));  // a packed field: compared by value
    // A drained event has its own size, without the padding used between events in the buffer.
    EXPECT_EQ(a, events[0].bytes);
    GetMainThreadInputEvents(used, count);
    EXPECT_EQ(0u, used);
    EXPECT_EQ(0u, count);
}

TEST_F(NativeInputSystemTest, EventSizesOutsideTheLimitsAreDroppedAndLargeStatesSplit)
{
    const int device = RegisterInputDevice("{}", nullptr);
    struct Case
    {
        std::uint32_t type;
        int size;
        size_t queued;
    };
    // Covers both edges of the accepted range: 8 and 1,024 bytes pass, 7 and 1,025 do not. A state
    // event of exactly 1,024 bytes still arrives as one event.
    const Case cases[] = {
        {kInputStateEvent, 1024, 1},
        {InputFourCC('T', 'E', 'X', 'T'), 1024, 1},
        {InputFourCC('T', 'E', 'X', 'T'), 1025, 0},
        {InputFourCC('T', 'E', 'X', 'T'), 8, 1},
        {InputFourCC('T', 'E', 'X', 'T'), 7, 0},
        {InputFourCC('T', 'E', 'X', 'T'), 0, 0},
    };
    for (const Case& testCase : cases)
    {
        // The buffer gets at least 20 bytes so that the header fits. The smaller sizes under test
        // are then patched into the size field at offset 4.
        std::vector<std::uint8_t> event = MakeEvent(testCase.type, testCase.size < 20 ? 20 : testCase.size, device, 0.5);
        std::uint16_t size = (std::uint16_t)testCase.size;
        std::memcpy(event.data() + 4, &size, 2);
        QueueInputEvent(event.data());
        EXPECT_EQ(testCase.queued, Drain().size()) << "size " << testCase.size;
    }

    // 2,000 state bytes: three deltas at state offsets 0, 996 and 1,992.
    std::vector<std::uint8_t> state = MakeEvent(kInputStateEvent, 2024, device, 4.25);
    const std::uint32_t format = InputFourCC('G', 'P', 'A', 'D');
    std::memcpy(state.data() + 20, &format, 4);
    // 13 is odd, so the byte pattern repeats only every 256 bytes. Neither 996 nor 1,992 is a
    // multiple of 256, so a piece taken from the wrong offset would not match.
    for (int i = 0; i < 2000; ++i)
        state[24 + (size_t)i] = (std::uint8_t)(i * 13);
    QueueInputEvent(state.data());
    std::vector<Event> events = Drain();
    ASSERT_EQ(3u, events.size());
    // A delta carries 28 bytes before its state: the 20-byte header, the format and the state
    // offset. That leaves 1,024 - 28 = 996 state bytes per full event, and the last one holds
    // 2,000 - 1,992 = 8, making 36 bytes.
    const std::uint32_t offsets[] = {0, 996, 1992};
    const std::uint16_t sizes[] = {1024, 1024, 36};
    std::vector<std::uint8_t> rebuilt(2000, 0);
    for (size_t i = 0; i < 3; ++i)
    {
        const Event& delta = events[i];
        EXPECT_EQ(kInputDeltaStateEvent, delta.header.type);
        EXPECT_EQ(sizes[i], delta.header.sizeInBytes);
        EXPECT_EQ(device, delta.header.deviceId);
        EXPECT_EQ(4.25, double(delta.header.time));
        EXPECT_EQ(format, U32At(delta.bytes, 20));
        EXPECT_EQ(offsets[i], U32At(delta.bytes, 24));
        if (i > 0)
        {
            EXPECT_EQ(events[i - 1].header.eventId + 1, delta.header.eventId);
        }
        std::memcpy(rebuilt.data() + offsets[i], delta.bytes.data() + 28, delta.header.sizeInBytes - 28u);
    }
    EXPECT_EQ(0, std::memcmp(rebuilt.data(), state.data() + 24, 2000));
}

TEST_F(NativeInputSystemTest, HeaderOnlyEventsNeedAnIdThatWasHandedOut)
{
    const int device = RegisterInputDevice("{}", nullptr);
    QueueInputDeviceEvent(InputFourCC('P', 'I', 'N', 'G'), 0, 1.0);
    // The registration count equals the last id handed out, so one more is the first id that no
    // device has yet.
    QueueInputDeviceEvent(InputFourCC('P', 'I', 'N', 'G'), GetInputDeviceRegistrationCount() + 1, 1.0);
    EXPECT_TRUE(Drain().empty());

    const double before = GetTimeSinceStartup();
    ReportInputDeviceRemoved(device, -1.0);
    std::vector<Event> events = Drain();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(kInputDeviceRemovedEvent, events[0].header.type);
    EXPECT_EQ(20, events[0].header.sizeInBytes);
    EXPECT_EQ(device, events[0].header.deviceId);
    EXPECT_GE(double(events[0].header.time), before) << "a negative time means now";
    EXPECT_STREQ("{}", GetInputDeviceDescription(device)) << "the registration stays";
}

TEST_F(NativeInputSystemTest, OtherThreadsQueueThroughTheRingWithoutLosingEvents)
{
    const int device = RegisterInputDevice("{}", nullptr);
    // The ring counter runs on across tests, so only its growth is compared at the end.
    const std::uint64_t ringBefore = GetRingInputEventCount();
    // More than the 8,192-byte ring holds: producers wait for the main thread to drain.
    const int kThreads = 3, kPerThread = 400;
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
            {
                // 28 bytes hold the header plus two tags: the producer's number at 20 and its
                // sequence number at 24. All 1,200 events come to 33,600 bytes, about four times
                // the ring.
                std::vector<std::uint8_t> event = MakeEvent(InputFourCC('S', 'E', 'Q', ' '), 28, device, 0.0);
                const std::uint32_t tag[2] = {(std::uint32_t)t, (std::uint32_t)i};
                std::memcpy(event.data() + 20, tag, 8);
                QueueInputEvent(event.data());
            }
            finished.fetch_add(1);
        });
    std::vector<int> next(kThreads, 0);
    size_t received = 0;
    // The condition itself drains, on the main thread; that is what frees ring space and lets
    // blocked producers go on.
    const bool done = WaitFor([&] {
        for (const Event& event : Drain())
        {
            const std::uint32_t t = U32At(event.bytes, 20);
            EXPECT_LT(t, (std::uint32_t)kThreads);
            // EXPECT_LT does not stop the test, so this guard keeps a corrupt tag from indexing
            // past the end of next.
            if (t < (std::uint32_t)kThreads)
            {
                // Order is promised per producer only. Events of different threads may interleave
                // freely, but each thread's own sequence must arrive without gaps or swaps.
                EXPECT_EQ((std::uint32_t)next[t], U32At(event.bytes, 24));
                ++next[t];
            }
            ++received;
        }
        return finished.load() == kThreads && received == (size_t)(kThreads * kPerThread);
    });
    // Must come before the joins, since a producer stuck on a full ring would never finish.
    // TearDown shuts the system down again, so this relies on a repeated shutdown being harmless.
    ShutdownNativeInputSystem();  // frees any producer still waiting, should the check fail
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_TRUE(done);
    EXPECT_EQ((size_t)(kThreads * kPerThread), received);
    EXPECT_EQ(ringBefore + kThreads * kPerThread, GetRingInputEventCount());
}

TEST_F(NativeInputSystemTest, AfterStopAProducerFacingAFullRingGivesUp)
{
    const int device = RegisterInputDevice("{}", nullptr);
    std::atomic<bool> returned{false};
    std::thread producer([&] {
        // 1,024-byte events fill the ring after seven; nobody drains it.
        for (int i = 0; i < 20; ++i)
        {
            std::vector<std::uint8_t> event = MakeEvent(InputFourCC('B', 'I', 'G', ' '), 1024, device, 0.0);
            QueueInputEvent(event.data());
        }
        returned = true;
    });
    // Gives the producer time to fill the ring and block; without the pause, the flag could still
    // be false merely because the thread had hardly started.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load()) << "the producer waits for ring space while the system runs";
    ShutdownNativeInputSystem();
    EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
    producer.join();
    InitializeNativeInputSystem();
    // The seven events that fitted (7,168 bytes) outlive the shutdown and restart, while the other
    // 13 were dropped when their calls gave up. An eighth would have come to exactly 8,192 bytes
    // and was not accepted.
    EXPECT_EQ(7u, Drain().size());
}

TEST_F(NativeInputSystemTest, OnlyDevicesThatWantPollingStartThePollingThread)
{
    CountingDevice quiet(false);
    const int quietId = RegisterInputDevice("{\"quiet\":true}", &quiet);
    ASSERT_GT(quietId, 0);
    // Leaves time for a polling thread to show up, should the quiet device wrongly have started
    // one.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(IsInputPollingThreadRunning());

    CountingDevice polled(true);
    const int polledId = RegisterInputDevice("{\"polled\":true}", &polled);
    ASSERT_GT(polledId, 0);
    // Two polls show that the device is polled repeatedly and not just once at registration.
    EXPECT_TRUE(WaitFor([&] { return polled.polls.load() >= 2; }));
    EXPECT_TRUE(IsInputPollingThreadRunning());
    EXPECT_EQ(0, quiet.polls.load());

    // A removed device is no longer polled.
    ReportInputDeviceRemoved(polledId, 1.0);
    // Read after the removal call has returned, so the test demands that no poll of this device is
    // still counted from then on.
    const int pollsAtRemoval = polled.polls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(pollsAtRemoval, polled.polls.load());

    ShutdownNativeInputSystem();
    EXPECT_FALSE(IsInputPollingThreadRunning());

    // A later device that wants polling starts the thread again.
    InitializeNativeInputSystem();
    CountingDevice again(true);
    ASSERT_GT(RegisterInputDevice("{}", &again), 0);
    EXPECT_TRUE(WaitFor([&] { return again.polls.load() >= 1; }));
    // The newest device has the highest id, which equals the registration count. Both remaining
    // devices are locals that die before TearDown runs, so they are removed here while their
    // callbacks still exist.
    ReportInputDeviceRemoved(GetInputDeviceRegistrationCount(), 1.0);
    ReportInputDeviceRemoved(quietId, 1.0);
}

TEST_F(NativeInputSystemTest, ThePreUpdateStepHandsEventsToTheConsumer)
{
    const int device = RegisterInputDevice("{}", nullptr);
    std::vector<Event> consumed;
    SetNativeInputEventConsumer(&Collect, &consumed);
    QueueInputDeviceEvent(InputFourCC('P', 'I', 'N', 'G'), device, 2.0);
    ASSERT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PreUpdate", "NewInputUpdate"));
    // The consumer holds a pointer to the local vector, so it is detached before that vector goes
    // away.
    SetNativeInputEventConsumer(nullptr, nullptr);
    ASSERT_EQ(1u, consumed.size());
    EXPECT_EQ(InputFourCC('P', 'I', 'N', 'G'), consumed[0].header.type);
    std::uint32_t used = 0, count = 0;
    // An empty buffer shows that the step consumed the event instead of only showing it to the
    // consumer.
    GetMainThreadInputEvents(used, count);
    EXPECT_EQ(0u, count);
}

// Exhausts the device ids, in a child of this process so that the other tests keep theirs in any
// order. The child reports the first check that fails and exits with 1.
TEST_F(NativeInputSystemTest, RegistrationsStopAt65535AndTheCountKeepsGrowing)
{
    EXPECT_EXIT(
        {
            auto check = [](bool ok, const char* what) {
                // A failed EXPECT in the child would not change its exit code, so a failed check
                // ends the child with 1, which the expected code 0 rejects.
                if (!ok)
                {
                    std::fprintf(stderr, "failed: %s\n", what);
                    _exit(1);
                }
            };
            int last = 0;
            while (GetInputDeviceRegistrationCount() < kInputMaxDeviceRegistrations)
                last = RegisterInputDevice("{}", nullptr);
            check(last == kInputMaxDeviceRegistrations, "the last id handed out is 65535");
            LogCapture log;
            check(RegisterInputDevice("late pad", nullptr) == 0, "a registration past the limit gets 0");
            check(RegisterInputDevice("later pad", nullptr) == 0, "so does the next");
            check(GetInputDeviceRegistrationCount() == kInputMaxDeviceRegistrations + 2, "the count keeps growing");
            check(log.ConsoleText().find("Couldn't register input device (late pad); exceeded maximum number of device "
                                         "registrations (65535)\n") != std::string::npos,
                  "the refusal is printed");
            // Header-only events for ids past the last one handed out are still refused.
            QueueInputDeviceEvent(InputFourCC('P', 'I', 'N', 'G'), kInputMaxDeviceRegistrations + 1, 1.0);
            check(Drain().empty(), "an event of an id never handed out is dropped");
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    // The ids were used up only in the child's copy of the state, so registration here must still
    // succeed.
    EXPECT_GT(RegisterInputDevice("{}", nullptr), 0) << "this process still has ids";
}
