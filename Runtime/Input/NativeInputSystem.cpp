/*
 * Collects input events from several threads and passes them to one consumer on the main thread.
 * Devices register for an id, and those that ask for it are polled by a background thread whose
 * Poll calls may queue events in turn. QueueOne checks and numbers an event, then puts it into the
 * main thread's growing buffer or, from other threads, into a fixed-size ring; Drain empties both.
 * A reader-writer lock guards the device lists, while the main-thread buffer has no lock and
 * depends on being touched by that thread alone.
 */
#include "Runtime/Input/NativeInputSystem.h"

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Threading/ByteRingBuffer.h"
#include "Runtime/Threading/ReadWriteLock.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace
{
    const std::size_t kRingSize = 8192;
    const std::uint32_t kMainThreadBufferStart = 8192;
    const float kInputPollingFrequency = 60.0f;
    // 20 bytes of common header, 4 of state format and 4 for the piece's offset within the whole
    // state.
    const int kDeltaHeaderSize = 28;
    // 996 + 28 is 1,024, the largest event QueueOne accepts, so a piece is neither split again nor
    // dropped. The two constants have to change together.
    const int kMaxDeltaChunk = 996;

    struct InputDeviceRegistration
    {
        int id;
        core::string description;
        InputDeviceCallbacks* callbacks;
    };

    // Made for each device with callbacks, whether or not it wants polling. The callbacks pointer
    // is borrowed, so the object has to live until RemovePolled has dropped the entry.
    struct PolledInputDevice
    {
        int id;
        InputDeviceCallbacks* callbacks;
        bool wantsPolling;
    };

    std::atomic<int> g_PollingThreadStarted{0};
    std::atomic<InputEventConsumer> g_Consumer{nullptr};
    std::atomic<void*> g_ConsumerData{nullptr};

    class NativeInputSystemBackend
    {
    public:
        NativeInputSystemBackend()
            : m_Ring(kRingSize), m_MainThreadEvents(kMemInput), m_MainThreadUsed(0), m_MainThreadCount(0), m_RegistrationCount(0),
              m_Registrations(kMemDynamicArray), m_Polled(kMemDynamicArray)
        {
            m_MainThreadEvents.resize_uninitialized(kMainThreadBufferStart);
        }

        ~NativeInputSystemBackend()
        {
            StopPolling();
        }

        int Register(const char* description, InputDeviceCallbacks* callbacks)
        {
            ReadWriteLock::AutoWriteLock lock(m_Lock);
            // Atomic although the write lock is held, because RegistrationCount reads it without
            // the lock. The value before the increment decides: 65,534 gives id 65,535, and 65,535
            // is refused.
            const std::uint32_t previous = m_RegistrationCount.fetch_add(1, std::memory_order_acq_rel);
            if (previous >= (std::uint32_t)kInputMaxDeviceRegistrations)
            {
                // The count keeps growing, so every later call fails the same way.
                PrintfConsole("Couldn't register input device (%s); exceeded maximum number of device registrations (65535)\n",
                              description != nullptr ? description : "");
                return 0;
            }
            const int id = (int)previous + 1;
            InputDeviceRegistration registration{id, core::string(description != nullptr ? description : ""), callbacks};
            m_Registrations.push_back(registration);
            if (callbacks != nullptr)
            {
                // Asked once, under the write lock, and remembered; a later change of the device's
                // answer has no effect.
                const bool wantsPolling = callbacks->WantsPolling();
                m_Polled.push_back(PolledInputDevice{id, callbacks, wantsPolling});
                if (wantsPolling)
                    StartPolling();
            }
            return id;
        }

        // The write lock waits for a polling pass in progress, so once this returns Poll is no
        // longer called for this id. The registration itself stays.
        void RemovePolled(int id)
        {
            ReadWriteLock::AutoWriteLock lock(m_Lock);
            for (size_t i = 0; i < m_Polled.size(); ++i)
                if (m_Polled[i].id == id)
                {
                    m_Polled.erase(m_Polled.begin() + i);
                    break;
                }
        }

        std::uint32_t RegistrationCount() const { return m_RegistrationCount.load(std::memory_order_acquire); }

        const char* Description(int id)
        {
            ReadWriteLock::AutoReadLock lock(m_Lock);
            for (const InputDeviceRegistration& registration : m_Registrations)
                if (registration.id == id)
                    return registration.description.c_str();
            return nullptr;
        }

        void QueueOne(std::uint8_t* event)
        {
            InputEventHeader header;
            std::memcpy(&header, event, sizeof(header));
            // Tested ahead of the size check below, which would otherwise drop these large state
            // events. The caller's record gets no id in this case; each piece receives its own
            // when it comes back through QueueOne.
            if (header.sizeInBytes > kInputMaxEventSize && header.type == kInputStateEvent)
            {
                QueueSplitState(event, header);
                return;
            }
            // Below 8 bytes or above 1,024 (size - 8 as 16 bits above 1,016): dropped.
            if ((std::uint16_t)(header.sizeInBytes - 8) > kInputMaxEventSize - 8)
                return;
            // One counter serves all threads, so ids are distinct but need not follow delivery
            // order: Drain hands over main-thread events before ring events, whatever their ids.
            header.eventId = (std::uint32_t)m_NextEventId.fetch_add(1, std::memory_order_relaxed);
            std::memcpy(event + offsetof(InputEventHeader, eventId), &header.eventId, 4);
            if (Thread::CurrentThreadIsMainThread())
                AppendOnMainThread(event, header.sizeInBytes);
            else
                AppendToRing(event, header.sizeInBytes);
        }

        void Start() { m_ShuttingDown.store(0, std::memory_order_release); }

        void Stop()
        {
            // Set before the join: the polling thread may be inside Poll, waiting in AppendToRing
            // for space in a full ring, and while the main thread sits in the join nobody drains
            // that ring.
            m_ShuttingDown.store(1, std::memory_order_release);
            StopPolling();
        }

        bool PollingThreadRunning() const { return m_PollingThread.IsRunning(); }

        const std::uint8_t* MainThreadEvents(std::uint32_t& used, std::uint32_t& count) const
        {
            used = m_MainThreadUsed;
            count = m_MainThreadCount;
            return m_MainThreadEvents.data();
        }

        std::uint64_t RingEventCount() const { return m_RingEventCount.load(std::memory_order_acquire); }

        void Drain(InputEventConsumer consumer, void* userData)
        {
            std::uint32_t offset = 0;
            // Count and buffer are read afresh each turn, so an event the consumer queues from the
            // main thread during this loop is delivered in the same pass. One queued while the
            // ring is being emptied waits for the next drain.
            for (std::uint32_t i = 0; i < m_MainThreadCount && offset + 8 <= m_MainThreadUsed; ++i)
            {
                std::uint16_t size;
                std::memcpy(&size, m_MainThreadEvents.data() + offset + 4, 2);
                if (consumer != nullptr)
                    Deliver(consumer, userData, m_MainThreadEvents.data() + offset, size);
                // Steps to the next multiple of 4, matching the padding in AppendOnMainThread: a
                // 22-byte event at 0 is followed by one at 24.
                offset = (offset + size + 3u) & ~3u;
            }
            m_MainThreadUsed = 0;
            m_MainThreadCount = 0;
            std::uint8_t record[kInputMaxEventSize];
            while (m_Ring.PeekLength() >= 0)
            {
                const std::uint32_t length = m_Ring.Read(record, sizeof(record));
                if (consumer != nullptr && length >= 8)
                    Deliver(consumer, userData, record, length);
            }
        }

    private:
        // The consumer gets a reference to a local copy, good only for the duration of the call.
        // An 8-byte event has bytes 8 to 19 cleared, so its id and time read as 0.
        static void Deliver(InputEventConsumer consumer, void* userData, const std::uint8_t* bytes, std::uint32_t length)
        {
            // Events are handed over 8-byte aligned, whatever their place in the buffers; the header
            // fields past the end of a short event read as zero.
            alignas(8) std::uint8_t copy[kInputMaxEventSize];
            if (length > sizeof(copy))
                length = sizeof(copy);
            std::memcpy(copy, bytes, length);
            if (length < sizeof(InputEventHeader))
                std::memset(copy + length, 0, sizeof(InputEventHeader) - length);
            consumer(*reinterpret_cast<const InputEventHeader*>(copy), userData);
        }

        // A piece holds the header at 0, the format at 20, its offset at 24 and state bytes from
        // 28. A 2,024-byte event carries 2,000 state bytes and becomes three pieces with offsets
        // 0, 996 and 1,992 and sizes 1,024, 1,024 and 36.
        void QueueSplitState(const std::uint8_t* event, const InputEventHeader& header)
        {
            std::uint32_t format;
            std::memcpy(&format, event + 20, 4);
            const std::uint8_t* state = event + 24;
            const int stateSize = header.sizeInBytes - 24;
            alignas(8) std::uint8_t scratch[1040];
            InputEventHeader delta = header;
            delta.type = kInputDeltaStateEvent;
            std::memcpy(scratch + 20, &format, 4);
            for (int offset = 0; offset < stateSize; offset += kMaxDeltaChunk)
            {
                const int chunk = stateSize - offset < kMaxDeltaChunk ? stateSize - offset : kMaxDeltaChunk;
                delta.sizeInBytes = (std::uint16_t)(chunk + kDeltaHeaderSize);
                delta.eventId = 0;
                std::memcpy(scratch, &delta, sizeof(delta));
                const std::uint32_t stateOffset = (std::uint32_t)offset;
                std::memcpy(scratch + 24, &stateOffset, 4);
                std::memcpy(scratch + kDeltaHeaderSize, state + offset, (size_t)chunk);
                QueueOne(scratch);
            }
        }

        void AppendOnMainThread(const std::uint8_t* event, std::uint16_t size)
        {
            const std::uint32_t start = (m_MainThreadUsed + 3u) & ~3u;
            if (start + size > m_MainThreadEvents.size())
            {
                // With 8,190 bytes used the next event starts at 8,192; a 20-byte one does not fit
                // into 8,192, so the buffer grows by 1,024 to 9,216. One step is enough because
                // QueueOne lets no event above 1,024 bytes through.
                const std::uint32_t padded = (size + 3u) & ~3u;
                m_MainThreadEvents.resize_uninitialized(m_MainThreadEvents.size() + (padded > 1024 ? padded : 1024));
            }
            std::memcpy(m_MainThreadEvents.data() + start, event, size);
            m_MainThreadUsed = start + size;
            ++m_MainThreadCount;
        }

        // Blocks the calling thread while the ring is full, retrying about every millisecond, and
        // gives up on the event once shutdown begins. The flag is looked at only after a failed
        // reservation, so an event that finds room is still accepted then.
        void AppendToRing(const std::uint8_t* event, std::uint16_t size)
        {
            ByteRingBuffer::Slot slot = m_Ring.Reserve(size);
            while (!slot)
            {
                if (m_ShuttingDown.load(std::memory_order_acquire) != 0)
                    return;
                Thread::Sleep(0.001);
                slot = m_Ring.Reserve(size);
            }
            m_Ring.Commit(slot, event, size);
            // A running total; draining does not lower it.
            m_RingEventCount.fetch_add(1, std::memory_order_acq_rel);
        }

        void StartPolling()
        {
            int expected = 0;
            if (!g_PollingThreadStarted.compare_exchange_strong(expected, 1))
                return;
            // A thread left over from an earlier run must be joined before it can be started again.
            if (m_PollingThread.GetThreadID() != 0 && !m_PollingThread.IsRunning())
                m_PollingThread.WaitForExit();
            // A failed start gives the flag back, so the next device that wants polling tries
            // again. After a successful start the thread clears it itself when it ends.
            if (!m_PollingThread.Run(&PollingThreadMain, this))
                g_PollingThreadStarted.store(0);
        }

        void StopPolling()
        {
            m_PollingThread.WaitForExit(true);
        }

        static void* PollingThreadMain(void* userData)
        {
            NativeInputSystemBackend& backend = *static_cast<NativeInputSystemBackend*>(userData);
            const double period = 1.0 / kInputPollingFrequency;
            while (!backend.m_PollingThread.IsQuitSignaled())
            {
                const auto start = std::chrono::steady_clock::now();
                {
                    ReadWriteLock::AutoReadLock lock(backend.m_Lock);
                    for (const PolledInputDevice& device : backend.m_Polled)
                        if (device.wantsPolling)
                            device.callbacks->Poll();
                }
                const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // Time spent polling counts toward the period of about 16.7 ms: after a 5 ms pass
                // the thread sleeps about 11.7 ms, and after a 20 ms pass it goes straight on,
                // without making up for lost passes.
                const double wait = period - elapsed;
                if (wait > 0.0)
                    Thread::Sleep(wait);
            }
            g_PollingThreadStarted.store(0);
            return nullptr;
        }

        ByteRingBuffer m_Ring;
        std::atomic<std::uint64_t> m_RingEventCount{0};
        std::atomic<std::uint64_t> m_ShuttingDown{0};
        std::atomic<std::uint64_t> m_NextEventId{1};
        dynamic_array<std::uint8_t> m_MainThreadEvents;
        std::uint32_t m_MainThreadUsed;
        std::uint32_t m_MainThreadCount;
        ReadWriteLock m_Lock;
        std::atomic<std::uint32_t> m_RegistrationCount;
        dynamic_array<InputDeviceRegistration> m_Registrations;
        dynamic_array<PolledInputDevice> m_Polled;
        Thread m_PollingThread;
    };

    RuntimeStatic<NativeInputSystemBackend>& Backend()
    {
        static RuntimeStatic<NativeInputSystemBackend> holder(kMemInput, 16, "", "", true, 0);
        return holder;
    }

    void NewInputUpdateStep()
    {
        NativeInputUpdate();
    }
}

int RegisterInputDevice(const char* description, InputDeviceCallbacks* callbacks)
{
    return Backend()->Register(description, callbacks);
}

void ReportInputDeviceRemoved(int deviceId, double time)
{
    QueueInputDeviceEvent(kInputDeviceRemovedEvent, deviceId, time);
    Backend()->RemovePolled(deviceId);
}

void QueueInputDeviceEvent(std::uint32_t type, int deviceId, double time)
{
    // Ids above 65535 were never handed out, even once the count passed it (failed registrations
    // count too), and would not fit the header's 16 bits.
    const std::uint32_t count = Backend()->RegistrationCount();
    // With 3 registrations, ids 1 to 3 pass, while 0, the result of a failed registration, does
    // not. A removed device's id still passes because the count never goes down.
    const std::uint32_t lastId = count < (std::uint32_t)kInputMaxDeviceRegistrations ? count : (std::uint32_t)kInputMaxDeviceRegistrations;
    if (deviceId < 1 || (std::uint32_t)deviceId > lastId)
        return;
    if (time < 0.0)
        time = GetTimeSinceStartup();
    InputEventHeader header{type, (std::uint16_t)sizeof(InputEventHeader), (std::uint16_t)deviceId, 0, time};
    QueueInputEvent(&header);
}

void QueueInputEvent(void* event)
{
    if (event != nullptr)
        Backend()->QueueOne(static_cast<std::uint8_t*>(event));
}

double GetInputEventTime()
{
    return GetTimeSinceStartup();
}

// Clears the shutdown flag and adds the step that drains the queues. The polling thread is not
// started here but by Register, when a device wants it.
void InitializeNativeInputSystem()
{
    PrintfConsole("New input system (experimental) initialized\n");
    Backend()->Start();
    PlayerLoopStepTable::Get().RegisterNativeStep("PreUpdate", "NewInputUpdate", &NewInputUpdateStep);
}

void ShutdownNativeInputSystem()
{
    Backend()->Stop();
}

std::string InputDescriptionJSONString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if ((unsigned char)c < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", (unsigned char)c);
            out += escaped;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

const char* GetInputDeviceDescription(int deviceId)
{
    return Backend()->Description(deviceId);
}

// Includes refused registrations, so it can exceed the number of ids handed out.
int GetInputDeviceRegistrationCount()
{
    return (int)Backend()->RegistrationCount();
}

bool IsInputPollingThreadRunning()
{
    // GetIfExists keeps a mere question from creating the backend.
    NativeInputSystemBackend* backend = Backend().GetIfExists();
    return backend != nullptr && backend->PollingThreadRunning();
}

void DrainNativeInputEvents(InputEventConsumer consumer, void* userData)
{
    Backend()->Drain(consumer, userData);
}

void SetNativeInputEventConsumer(InputEventConsumer consumer, void* userData)
{
    g_ConsumerData.store(userData);
    g_Consumer.store(consumer);
}

void NativeInputUpdate()
{
    DrainNativeInputEvents(g_Consumer.load(), g_ConsumerData.load());
}

// The pointer leads into the live buffer, which a later append may move. The used length ends at
// the last event's final byte, before any padding.
const std::uint8_t* GetMainThreadInputEvents(std::uint32_t& usedLength, std::uint32_t& eventCount)
{
    return Backend()->MainThreadEvents(usedLength, eventCount);
}

std::uint64_t GetRingInputEventCount()
{
    return Backend()->RingEventCount();
}
