/*
 * Checks how FMOD reaches a partly downloaded sound through a registered name, first by calling
 * the file callbacks directly and then through a real FMOD system. A fake download held on the
 * stack stands in for the network stream and counts its references and locks. Each test registers
 * the fake, opens it by the name built from the returned id, works through the handle and then
 * closes and unregisters. The count goes from 1 to 2 on registering and to 3 on opening, and must
 * be back at 1 at the end, whichever of close and unregister comes first.
 */
#include "Modules/Audio/Public/AudioDownloadStream.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
    // A download of `bytes`, of which `downloaded` have arrived.
    struct FakeAudioDownload : AudioDownloadStream
    {
        std::vector<uint8_t> bytes;
        uint32_t downloaded = 0;
        // Starts at 1 for the test's own hold, so a final count of 1 means the registry and the
        // open file have both let go.
        int references = 1;
        // Goes up on Lock and down on Unlock, so 0 at the end of a test shows the calls were
        // paired, also on the paths that return an error.
        int locks = 0;

        bool IsReady() override { return true; }
        void Lock() override { ++locks; }
        void Unlock() override { --locks; }
        uint32_t GetSize() override { return (uint32_t)bytes.size(); }
        uint32_t GetDownloadedBytes() override { return downloaded; }
        const uint8_t* GetData() override { return bytes.data(); }
        void Retain() override { ++references; }
        // Only counts and never deletes, which is what lets the fake live on the stack.
        void Release() override { --references; }
    };
}

TEST(AudioDownloadStream, OnlyTheNameOfALiveRegisteredStreamOpens)
{
    FakeAudioDownload download;
    download.bytes.assign(100, 7);
    download.downloaded = 100;
    const uint32_t id = RegisterAudioDownloadStream(&download);
    ASSERT_NE(0u, id);
    EXPECT_EQ(2, download.references);
    const std::string name = AudioDownloadStreamName(id).c_str();
    EXPECT_EQ("audiostream:" + std::to_string(id), name);

    char pointerText[32];
    std::snprintf(pointerText, sizeof(pointerText), "0x%p", (void*)&download);
    // Each entry breaks the name in one way: an id not handed out, zero, trailing text after a
    // valid id, no digits, a number above the 32-bit maximum of 4294967295, and no text at all.
    const std::string refused[] = {
        pointerText, // the address of a live stream is no name
        "audiostream:" + std::to_string(id + 1000),
        "audiostream:0",
        "audiostream:" + std::to_string(id) + "x",
        "audiostream:",
        "audiostream:99999999999",
        "",
    };
    for (const std::string& n : refused)
    {
        SCOPED_TRACE(n);
        LogCapture log;
        unsigned int size = 1;
        void* handle = nullptr;
        void* user = nullptr;
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioDownloadStreamOpen(n.c_str(), 0, &size, &handle, &user));
        EXPECT_EQ(nullptr, handle);
        log.Expect(kLogTypeError, "Error obtaining IWWWStream from formatted string: " + n);
    }
    // The refused opens must not leave a reference behind: still one for the test and one for the
    // registry.
    EXPECT_EQ(2, download.references);

    unsigned int size = 0;
    void* handle = nullptr;
    void* user = nullptr;
    ASSERT_EQ(FMOD_OK, AudioDownloadStreamOpen(name.c_str(), 0, &size, &handle, &user));
    EXPECT_EQ(100u, size);
    EXPECT_EQ(3, download.references); // the open file holds its own
    // Unregistering while the file is open drops only the registry's reference. The handle stays
    // usable, and its close further down gives back the last extra one.
    UnregisterAudioDownloadStream(id);
    EXPECT_EQ(2, download.references);
    {
        LogCapture log;
        void* h2 = nullptr;
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioDownloadStreamOpen(name.c_str(), 0, &size, &h2, &user));
        log.Expect(kLogTypeError, "Error obtaining IWWWStream from formatted string: " + name);
    }
    // A new registration gets a new number: the old name stays refused.
    const uint32_t again = RegisterAudioDownloadStream(&download);
    EXPECT_NE(id, again);
    UnregisterAudioDownloadStream(again);
    EXPECT_EQ(FMOD_OK, AudioDownloadStreamClose(handle, user));
    EXPECT_EQ(1, download.references);
    EXPECT_EQ(0, download.locks);
}

TEST(AudioDownloadStream, ReadsAndSeeksFollowTheDownloadedBytes)
{
    FakeAudioDownload download;
    for (int i = 0; i < 64; ++i)
        download.bytes.push_back((uint8_t)i);
    download.downloaded = 40;
    const uint32_t id = RegisterAudioDownloadStream(&download);
    unsigned int size = 0;
    void* handle = nullptr;
    void* user = nullptr;
    ASSERT_EQ(FMOD_OK, AudioDownloadStreamOpen(AudioDownloadStreamName(id).c_str(), 0, &size, &handle, &user));
    EXPECT_EQ(64u, size);

    uint8_t buffer[64] = {};
    // Preset to a value no read here returns, so a read that left the count unset would fail the
    // check.
    unsigned int got = 99;
    EXPECT_EQ(FMOD_OK, AudioDownloadStreamRead(handle, buffer, 30, &got, user));
    EXPECT_EQ(30u, got);
    EXPECT_EQ(29, buffer[29]);
    // Ten more have arrived, twenty are asked: the ten and the end-of-data answer.
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioDownloadStreamRead(handle, buffer, 20, &got, user));
    EXPECT_EQ(10u, got);
    // The second read carries on at offset 30, where the first stopped, and 40 - 30 leaves 10
    // bytes to give.
    EXPECT_EQ(30, buffer[0]);
    // Seeks: exactly to the downloaded end, one past it, past the size.
    EXPECT_EQ(FMOD_OK, AudioDownloadStreamSeek(handle, 40, user));
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, AudioDownloadStreamSeek(handle, 41, user));
    download.downloaded = 64;
    EXPECT_EQ(FMOD_OK, AudioDownloadStreamSeek(handle, 64, user));
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, AudioDownloadStreamSeek(handle, 65, user));
    // The reader ahead of the download (the download restarted shorter) is told to wait.
    download.downloaded = 10;
    // The last successful seek went to 64, now beyond the 10 downloaded bytes. That gives a
    // different answer from the short read above, which began inside the downloaded part and got
    // end of file.
    EXPECT_EQ(FMOD_ERR_NOTREADY, AudioDownloadStreamRead(handle, buffer, 4, &got, user));
    EXPECT_EQ(0u, got);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioDownloadStreamRead(nullptr, buffer, 4, &got, user));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioDownloadStreamSeek(nullptr, 0, user));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioDownloadStreamClose(nullptr, user));
    EXPECT_EQ(FMOD_OK, AudioDownloadStreamClose(handle, user));
    UnregisterAudioDownloadStream(id);
    EXPECT_EQ(1, download.references);
    EXPECT_EQ(0, download.locks);
}

TEST(AudioDownloadStream, TheKitOpensADownloadSoundThroughTheStreamsFileFunctions)
{
    // A 16-bit mono 48 kHz WAVE of 300 frames, downloaded whole.
    FakeAudioDownload download;
    // Appends the value lowest byte first, as WAVE files store numbers: 48000 is 0xBB80 and
    // becomes 80 BB 00 00.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            download.bytes.push_back((uint8_t)(v >> (8 * i)));
    };
    download.bytes = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes - 8 = 36, plus 600 bytes of
    // samples.
    put32(36 + 600);
    const uint8_t format[] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0};
    download.bytes.insert(download.bytes.end(), format, format + sizeof(format));
    put32(48000);
    // Bytes per second: 48000 frames of one 2-byte sample.
    put32(96000);
    const uint8_t data[] = {2, 0, 16, 0, 'd', 'a', 't', 'a'};
    download.bytes.insert(download.bytes.end(), data, data + sizeof(data));
    put32(600);
    download.bytes.resize(download.bytes.size() + 600, 0x10);
    // Taken after the last append, so the count covers the whole file of 644 bytes.
    download.downloaded = (uint32_t)download.bytes.size();
    const uint32_t id = RegisterAudioDownloadStream(&download);

    FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD_System_Create(&system));
    ASSERT_EQ(FMOD_OK, system->init(8, 0, nullptr));
    FMOD_CREATESOUNDEXINFO ex = {};
    ex.cbsize = (int)sizeof(ex);
    // With these four callbacks set, FMOD hands the name given to createSound to the open function
    // instead of looking for a file on disk.
    ex.useropen = &AudioDownloadStreamOpen;
    ex.userclose = &AudioDownloadStreamClose;
    ex.userread = &AudioDownloadStreamRead;
    ex.userseek = &AudioDownloadStreamSeek;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, system->createSound(AudioDownloadStreamName(id).c_str(), FMOD_DEFAULT, &ex, &sound));
    unsigned int frames = 0;
    ASSERT_EQ(FMOD_OK, sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
    // 600 data bytes / 2 bytes per frame = 300, so the header came through the read and seek
    // callbacks intact.
    EXPECT_EQ(300u, frames);
    sound->release();
    EXPECT_EQ(2, download.references); // the file was closed again

    // The name of the stream's address is no way in.
    char pointerText[32];
    std::snprintf(pointerText, sizeof(pointerText), "0x%p", (void*)&download);
    {
        LogCapture log;
        // The old pointer refers to a released sound, so it is cleared to let the null check below
        // show that the failed call produced none.
        sound = nullptr;
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->createSound(pointerText, FMOD_DEFAULT, &ex, &sound));
        EXPECT_EQ(nullptr, sound);
        log.Expect(kLogTypeError, std::string("Error obtaining IWWWStream from formatted string: ") + pointerText);
    }
    system->release();
    UnregisterAudioDownloadStream(id);
    EXPECT_EQ(1, download.references);
}
