/*
 * Checks how SoundManager opens, shares, queues and releases the sounds behind SoundHandle. A
 * small WAVE clip is written into the middle of a temporary file, and every sound is opened as a
 * slice of that file. A non-blocking sound stays opening until SoundManager::Update sees its
 * loading end; the same update starts the channels that were waiting for it and releases disposed
 * sounds. The tests follow this by reading the manager's loading, loaded and disposed lists and by
 * comparing instance pointers. Raw instance pointers are read only while the manager still holds
 * the sound.
 */
#include "Modules/Audio/Public/SoundChannel.h"
#include "Modules/Audio/Public/SoundHandle.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // A resource file: `prefix` bytes of padding, then a 16-bit mono 48 kHz WAVE of `frames`
    // frames written byte by byte, so a slice of it is the clip.
    struct SoundTestResource
    {
        std::string path;
        // Where the RIFF header starts, equal to the padding written before it.
        uint64_t offset = 0;
        // The 44 header bytes plus two bytes per frame: 9644 for 4800 frames. The bytes after the
        // clip are not counted.
        uint64_t size = 0;
    };

    // Appends the lowest byte first, as WAVE requires, whatever the byte order of the machine:
    // 48000 (0xBB80) becomes 80 BB 00 00.
    void SoundTestPut32(std::vector<unsigned char>& b, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back((unsigned char)(v >> (8 * i)));
    }
    void SoundTestPut16(std::vector<unsigned char>& b, uint16_t v)
    {
        b.push_back((unsigned char)v);
        b.push_back((unsigned char)(v >> 8));
    }

    // Builds the whole file in memory, notes where the clip begins and ends, and writes it to the
    // test temporary directory. The caller removes the file.
    SoundTestResource SoundTestWriteResource(const char* name, size_t prefix, uint32_t frames)
    {
        // The padding is no valid header, so an open that ignored the offset could not find the
        // clip.
        std::vector<unsigned char> bytes(prefix, 0xAB);
        const size_t start = bytes.size();
        bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
        // The RIFF size counts what follows this field: 36 remaining header bytes plus the
        // samples, so 36 + 9600 = 9636 for 4800 frames.
        SoundTestPut32(bytes, 36 + frames * 2);
        bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        SoundTestPut32(bytes, 16);
        // Format 1 is plain PCM; the next 1 is the channel count.
        SoundTestPut16(bytes, 1);
        SoundTestPut16(bytes, 1);
        SoundTestPut32(bytes, 48000);
        // Bytes per second: 48000 frames x 1 channel x 2 bytes. It has to agree with the rate
        // above and the frame size below.
        SoundTestPut32(bytes, 96000);
        SoundTestPut16(bytes, 2);
        SoundTestPut16(bytes, 16);
        bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
        SoundTestPut32(bytes, frames * 2);
        // A ramp from -10000 to 9900 in steps of 100, starting over every 200 frames. The cast
        // through int16_t keeps the two's complement bits of the negative samples.
        for (uint32_t i = 0; i < frames; ++i)
            SoundTestPut16(bytes, (uint16_t)(int16_t)((int)(i % 200) * 100 - 10000));
        SoundTestResource r;
        r.path = ::testing::TempDir() + name;
        r.offset = start;
        // Taken before the trailing bytes are added, so the slice ends with the last sample.
        r.size = bytes.size() - start;
        bytes.insert(bytes.end(), 64, 0xCD); // what follows the clip in the file
        FILE* f = std::fopen(r.path.c_str(), "wb");
        EXPECT_NE(nullptr, f);
        if (f)
        {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return r;
    }

    // Does not compare the slice with the file: tests also use it to make slices that reach too
    // far.
    StreamedResource SoundTestSlice(const SoundTestResource& r, uint64_t offset, uint64_t size)
    {
        StreamedResource s;
        s.m_Source = r.path.c_str();
        s.m_Offset = offset;
        s.m_Size = size;
        return s;
    }

    class SoundHandleTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
            ASSERT_EQ(FMOD_OK, FMOD_System_Create(&m_System));
            // Eight voices are enough, as no test here plays more than three at a time.
            ASSERT_EQ(FMOD_OK, m_System->init(8, 0, nullptr));
            // Set before a test first asks for a sound, so that the manager opens it on this
            // system.
            SetSoundKitSystemForTests(m_System);
            // 100 bytes of padding and 4800 frames, a tenth of a second.
            m_File = SoundTestWriteResource("sound-handle-resource.bin", 100, 4800);
            m_Resource = SoundTestSlice(m_File, m_File.offset, m_File.size);
        }
        void TearDown() override
        {
            // The manager still holds sounds and channels of the system, so it goes first; the
            // pointer to the system is then cleared before the system is released, and the file is
            // removed when nothing can be reading it.
            DestroySoundManager();
            SetSoundKitSystemForTests(nullptr);
            m_System->release();
            std::remove(m_File.path.c_str());
        }

        FMOD::System* m_System = nullptr;
        SoundTestResource m_File;
        StreamedResource m_Resource;
    };

    // Answers -1 for an invalid handle and for a channel not bound to a voice yet, so a comparison
    // with a real index fails instead of crashing.
    int SoundTestChannelIndex(const SoundChannel& channel)
    {
        int index = -1;
        if (channel.IsValid() && channel->GetFMODChannel())
            channel->GetFMODChannel()->getIndex(&index);
        return index;
    }
}

TEST_F(SoundHandleTest, LoadedSoundsOfTheSameSliceAreSharedOthersAreNot)
{
    SoundManager& manager = *GetSoundManager();
    // This handle stays alive through the whole test, so its sound is a candidate for each later
    // request.
    SoundHandle a = manager.GetHandle(m_Resource, -1, FMOD_DEFAULT, 0, nullptr, false);
    ASSERT_TRUE(a.IsValid());
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, a.GetLoadState()); // opened blocking
    unsigned int frames = 0;
    ASSERT_EQ(FMOD_OK, a->m_Sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(4800u, frames); // the slice's clip, not the padding around it

    struct Case
    {
        const char* name;
        StreamedResource resource;
        FMOD_MODE mode;
        bool forceNew;
        bool shared;
    };
    // Sharing needs the same slice and the same mode. One more byte in the size is already another
    // slice, although it starts with the same clip.
    const Case cases[] = {
        {"the same slice", m_Resource, FMOD_DEFAULT, false, true},
        {"forced new", m_Resource, FMOD_DEFAULT, true, false},
        {"another mode", m_Resource, FMOD_LOOP_NORMAL, false, false},
        {"a slice one byte longer", SoundTestSlice(m_File, m_File.offset, m_File.size + 1), FMOD_DEFAULT, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SoundHandle b = manager.GetHandle(c.resource, -1, c.mode, 0, nullptr, c.forceNew);
        ASSERT_TRUE(b.IsValid());
        EXPECT_EQ(c.shared, a.Get() == b.Get());
    }
    // A streamed sound is never shared.
    SoundHandle streamed = manager.GetHandle(m_Resource, -1, FMOD_DEFAULT, SoundHandle::kFlagStreamed, nullptr, true);
    // This request carries the streamed flag and still gets the plain sound of `a`: the flag bars
    // the registered sound from being handed out, not the request from receiving one.
    SoundHandle again = manager.GetHandle(m_Resource, -1, FMOD_DEFAULT, SoundHandle::kFlagStreamed, nullptr, false);
    EXPECT_EQ(a.Get(), again.Get());
    EXPECT_NE(streamed.Get(), again.Get());
}

TEST_F(SoundHandleTest, SliceReachingPastItsFileFailsTheLoad)
{
    struct Case
    {
        const char* name;
        uint64_t offset, size;
        bool loads;
    };
    // 100 + 9644 + 64 = 9808 bytes.
    const uint64_t fileSize = m_File.offset + m_File.size + 64;
    // From offset 100 the longest slice that fits is 9708 bytes. It takes in the 64 bytes after
    // the clip and still loads; 9709 bytes fail.
    const Case cases[] = {
        {"ending exactly at the end of the file", m_File.offset, fileSize - m_File.offset, true},
        {"ending one byte past it", m_File.offset, fileSize - m_File.offset + 1, false},
        {"starting past it", fileSize + 10, 16, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Forced new, so each row really opens its slice.
        SoundHandle h = GetSoundManager()->GetHandle(SoundTestSlice(m_File, c.offset, c.size), -1, FMOD_DEFAULT, 0, nullptr, true);
        // A failed load still gives a valid handle. The failure shows in the load state and the
        // log, and later in CreateChannel giving no channel.
        ASSERT_TRUE(h.IsValid());
        EXPECT_EQ(c.loads ? SoundHandle::kLoadStateLoaded : SoundHandle::kLoadStateFailed, h.GetLoadState());
        if (!c.loads)
        {
            EXPECT_EQ(nullptr, h->m_Sound); // a failed sound holds no kit sound
            log.Expect(kLogTypeError, "Error: Cannot create FMOD::Sound instance for resource " + m_File.path + ", (" + FMOD_ErrorString(FMOD_ERR_FILE_EOF) + ")");
        }
        SoundChannel channel = h.CreateChannel(false);
        EXPECT_EQ(c.loads, channel.IsValid());
    }
}

TEST_F(SoundHandleTest, ChannelsAskedForWhileLoadingStartOldestFirst)
{
    SoundManager& manager = *GetSoundManager();
    SoundHandle h = manager.GetHandle(m_Resource, -1, FMOD_NONBLOCKING, 0, nullptr, false);
    ASSERT_TRUE(h.IsValid());
    // The sound stays opening until the manager is updated, however fast the kit is, so the checks
    // before Update do not race with the loading.
    EXPECT_EQ(SoundHandle::kLoadStateOpening, h.GetLoadState());
    EXPECT_EQ(1u, manager.m_LoadingSounds.Count());
    SoundChannel first = h.CreateChannel(false);
    // The only request made paused; the flag has to survive the wait and is checked after the
    // update.
    SoundChannel second = h.CreateChannel(true);
    SoundChannel third = h.CreateChannel(false);
    ASSERT_TRUE(first.IsValid() && second.IsValid() && third.IsValid());
    EXPECT_EQ(nullptr, first->GetFMODChannel());
    EXPECT_EQ(3u, h->m_PendingChannels.Count());
    // The head of the list is the oldest request; starting from the other end would reverse the
    // voice indices checked below.
    EXPECT_EQ(first.Get(), h->m_PendingChannels.First());
    // A loading sound is not shared: a second request opens another instance.
    SoundHandle other = manager.GetHandle(m_Resource, -1, FMOD_NONBLOCKING, 0, nullptr, false);
    // `h` matches this request in slice and mode, so its load state is all that keeps the two
    // apart.
    EXPECT_NE(h.Get(), other.Get());

    // One update ends the loading and starts all three waiting channels, moving them from the
    // pending list to the playing one.
    manager.Update();
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, h.GetLoadState());
    EXPECT_EQ(0u, h->m_PendingChannels.Count());
    EXPECT_EQ(3u, h->m_Channels.Count());
    // Voices are handed out in index order: the oldest request got the first.
    EXPECT_EQ(0, SoundTestChannelIndex(first));
    EXPECT_EQ(1, SoundTestChannelIndex(second));
    EXPECT_EQ(2, SoundTestChannelIndex(third));
    bool paused = false;
    ASSERT_EQ(FMOD_OK, second->GetFMODChannel()->getPaused(&paused));
    EXPECT_TRUE(paused);
    // `paused` is true from the query before, so an answer left unwritten would fail the next
    // check.
    ASSERT_EQ(FMOD_OK, first->GetFMODChannel()->getPaused(&paused));
    EXPECT_FALSE(paused);
}

// A stream has a single read position and can feed only one voice, so a second play needs a sound
// of its own.
TEST_F(SoundHandleTest, SecondPlayOfAStreamedSoundOpensAnotherInstance)
{
    SoundManager& manager = *GetSoundManager();
    SoundHandle h = manager.GetHandle(m_Resource, -1, FMOD_CREATESTREAM, SoundHandle::kFlagStreamed, nullptr, false);
    SoundHandle::Instance* original = h.Get();
    ASSERT_NE(nullptr, original);
    SoundChannel one = h.CreateChannel(false);
    ASSERT_TRUE(one.IsValid());
    EXPECT_EQ(original, h.Get());
    // CreateChannel replaces the instance inside `h` itself. The first channel is not disturbed,
    // because it holds its own handle to the original.
    SoundChannel two = h.CreateChannel(false);
    ASSERT_TRUE(two.IsValid());
    EXPECT_NE(original, h.Get()); // the caller's handle now names the new instance
    EXPECT_EQ(h.Get(), two->GetSoundHandle().Get());
    EXPECT_EQ(original, one->GetSoundHandle().Get());
    EXPECT_NE(nullptr, two->GetFMODChannel());
}

TEST_F(SoundHandleTest, FailedAndUnreferencedSoundsAreDisposedAndReleased)
{
    SoundManager& manager = *GetSoundManager();
    // A sound whose opening failed (state 4) plays nothing and is released by the next update.
    SoundHandle::Instance* instance = nullptr;
    // Opened by hand because the test needs to choose the load state. This call takes the size
    // before the offset, and both as 32-bit values.
    ASSERT_EQ(FMOD_OK, CreateFMODSoundInstance(instance, m_Resource.m_Source.c_str(), FMOD_NONBLOCKING, nullptr, (uint32_t)m_Resource.m_Size, (uint32_t)m_Resource.m_Offset, nullptr));
    // Registered as failed, whatever the kit made of the opening.
    SoundHandle failed = manager.IntegrateFMODSound(instance, m_Resource, 0, -1, SoundHandle::kLoadStateFailed);
    EXPECT_FALSE(failed.CreateChannel(false).IsValid());
    // Even a failed sound waits on the loading list until an update looks at it.
    EXPECT_EQ(1u, manager.m_LoadingSounds.Count());
    manager.Update();
    EXPECT_FALSE(failed.IsValid());
    // Both lists are empty after one update: the sound was taken off the loading list and released
    // in the same pass.
    EXPECT_EQ(0u, manager.m_LoadingSounds.Count());
    EXPECT_EQ(0u, manager.m_DisposedSounds.Count());

    // The last handle of a loaded sound queues it; a playing channel keeps its sound.
    SoundHandle clip = manager.GetHandle(m_Resource, -1, FMOD_DEFAULT, 0, nullptr, false);
    SoundChannel playing = clip.CreateChannel(false);
    ASSERT_TRUE(playing.IsValid());
    // Kept to look at the instance after the handles are gone; valid only until the update that
    // releases it.
    SoundHandle::Instance* kept = clip.Get();
    clip.Release();
    EXPECT_FALSE(kept->m_Disposed);
    playing->Stop(); // the channel's own handle was the last
    // Disposed is not yet released: the instance is queued and can still be read here, but not
    // after the Update below.
    EXPECT_TRUE(kept->m_Disposed);
    EXPECT_EQ(1u, manager.m_DisposedSounds.Count());
    manager.Update();
    EXPECT_EQ(0u, manager.m_DisposedSounds.Count());

    // Dispose stops the channels and every handle answers null at once.
    SoundHandle other = manager.GetHandle(m_Resource, -1, FMOD_DEFAULT, 0, nullptr, false);
    SoundHandle copy = other;
    SoundChannel channel = other.CreateChannel(false);
    // Unlike dropping the last handle, this does not wait for the channel: it is stopped, and both
    // handles are emptied although they still named the sound.
    other->Dispose();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(other.IsValid());
    EXPECT_FALSE(copy.IsValid());
    // Empties the queue without a full update.
    manager.FlushDisposedSounds();
    EXPECT_EQ(0u, manager.m_DisposedSounds.Count());
    EXPECT_EQ(0u, manager.GetChannelCount());
}

TEST_F(SoundHandleTest, PlayingAQueuedSoundLogsAndGivesNoChannel)
{
    SoundManager& manager = *GetSoundManager();
    SoundHandle h = manager.GetHandle(m_Resource, -1, FMOD_DEFAULT, 0, nullptr, false);
    // DisposeSound queues the instance while `h` still names it, which is how CreateChannel comes
    // to meet a disposed sound. It has to refuse, as the next update may release it.
    manager.DisposeSound(h.Get());
    LogCapture log;
    EXPECT_FALSE(h.CreateChannel(false).IsValid());
    log.Expect(kLogTypeError, "Error: Trying to play disposed sound!\n");
}

// Only the streamed flag differs between the two requests: the loaded streamed sound is never
// handed out again, the plain one is.
TEST_F(SoundHandleTest, AStreamedSoundIsNeverSharedWhereAPlainOneIs)
{
    SoundManager& manager = *GetSoundManager();
    struct Case { const char* name; uint32_t flags; bool shared; };
    const Case cases[] = {{"streamed", SoundHandle::kFlagStreamed, false}, {"plain", 0, true}};
    // Each case on its own slice, so that the first request's sound is the only candidate.
    uint64_t trim = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The sizes come to 9645 and 9646 bytes, reaching one and two bytes into the 64 after the
        // clip, so both slices load but neither matches the other.
        const StreamedResource slice = SoundTestSlice(m_File, m_File.offset, m_File.size + 1 + trim++);
        SoundHandle first = manager.GetHandle(slice, -1, FMOD_DEFAULT, c.flags, nullptr, false);
        ASSERT_TRUE(first.IsValid());
        ASSERT_EQ(SoundHandle::kLoadStateLoaded, first.GetLoadState());
        SoundHandle second = manager.GetHandle(slice, -1, FMOD_DEFAULT, c.flags, nullptr, false);
        ASSERT_TRUE(second.IsValid());
        EXPECT_EQ(c.shared, first.Get() == second.Get());
    }
}

// The last handle of a loading sound leaves it registered (found once loaded), where the last
// handle of a loaded one disposes it; a loading sound that is disposed is released only after
// its loading has ended.
TEST_F(SoundHandleTest, ALoadingSoundOutlivesItsLastHandleAndIsReleasedOnlyOnceLoaded)
{
    SoundManager& manager = *GetSoundManager();
    SoundHandle loading = manager.GetHandle(m_Resource, -1, FMOD_NONBLOCKING, 0, nullptr, false);
    ASSERT_EQ(SoundHandle::kLoadStateOpening, loading.GetLoadState());
    // The handle is about to go; this pointer follows the instance while the manager holds it.
    SoundHandle::Instance* kept = loading.Get();
    loading.Release();
    EXPECT_FALSE(kept->m_Disposed);
    EXPECT_EQ(1u, manager.m_LoadingSounds.Count());
    EXPECT_EQ(0u, manager.m_DisposedSounds.Count());
    // The sound finishes loading with no handle left and moves to the loaded list instead of being
    // dropped.
    manager.Update();
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, kept->m_LoadState);
    EXPECT_EQ(1u, manager.m_LoadedSounds.Count());
    // A non-blocking request gets the loaded sound straight away and starts no second loading.
    SoundHandle found = manager.GetHandle(m_Resource, -1, FMOD_NONBLOCKING, 0, nullptr, false);
    EXPECT_EQ(kept, found.Get()) << "the registered sound is found once loaded";
    found.Release();
    EXPECT_TRUE(kept->m_Disposed) << "loaded, its last handle disposes it";
    manager.Update();
    EXPECT_EQ(0u, manager.m_DisposedSounds.Count());

    SoundHandle other = manager.GetHandle(m_Resource, -1, FMOD_NONBLOCKING, 0, nullptr, true);
    ASSERT_EQ(SoundHandle::kLoadStateOpening, other.GetLoadState());
    // Queued at once, but it cannot be released while the kit is still opening it.
    other->Dispose();
    EXPECT_EQ(1u, manager.m_DisposedSounds.Count());
    manager.Update(); // its loading ends in this pass: kept for one more
    EXPECT_EQ(1u, manager.m_DisposedSounds.Count());
    // The sound was already loaded when this pass began, so now it is released. Code that disposes
    // a loading sound must allow for two updates.
    manager.Update();
    EXPECT_EQ(0u, manager.m_DisposedSounds.Count());
}
