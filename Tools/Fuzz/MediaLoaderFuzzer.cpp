// libFuzzer target: arbitrary bytes as a movie. The movie layer's asset is opened over them in
// memory and decoded (a frame by time, a seek, the rest with its audio through a tap and played
// directly), and the video module's media loader opens the same bytes as a file, prepares, plays
// and hands out frames. Lying boxes, cut-off samples and bad codecs must end in an error text or
// the loader's error callback, never in a crash, a hang or an unbounded allocation.
//
// ZOLVA_FUZZ_SEED=<folder>: writes seed movies there (encoded at run time) and exits.
// Built only with -DZOLVA_FUZZ=ON and clang (see docs/Testing.md).

#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Video/Public/AVFoundationMediaLoader.h"
#include "Platform/AVFoundation/MediaAsset.h"
#include "Platform/AVFoundation/Tests/EncodedMovieFixture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // Each input takes two separate routes: DecodeAsset decodes a private copy of the bytes in
    // memory, then the bytes overwrite the file at gPath and RunLoader opens that file through the
    // loader. LLVMFuzzerInitialize has to run first, because it creates the folder behind gPath.
    // The asset, loader, clock and playback objects are built anew for each input, and the audio
    // provider registry is destroyed at the end of RunLoader.
    bool QuietConsole(int, const char*, va_list) { return false; }
    std::string gPath;

    class MemorySource : public avf::ByteSource
    {
    public:
        MemorySource(const uint8_t* data, size_t size) : m_Bytes(data, data + size) {}
        uint64_t GetSize() override { return m_Bytes.size(); }
        uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size) override
        {
            if (offset >= m_Bytes.size())
                return 0;
            // Compares against the bytes left instead of adding offset and size, so a huge size
            // cannot wrap around; the check above keeps the subtraction from going below zero.
            // With 10 bytes stored, offset 8 and size 100, 2 bytes are left and n is 2.
            const uint64_t n = size < m_Bytes.size() - offset ? size : m_Bytes.size() - offset;
            std::memcpy(buffer, m_Bytes.data() + offset, (size_t)n);
            return n;
        }

    private:
        std::vector<uint8_t> m_Bytes;
    };

    struct TapCounts { uint64_t frames = 0; };
    // The storage is the client pointer itself, which lets TapProcess cast it back to TapCounts
    // without an allocation.
    void TapInit(void* client, void** storage) { *storage = client; }
    // Must not touch the storage: counts in DecodeAsset is declared after asset and so dies first,
    // and the pointer would dangle if this ran while the asset is being destroyed.
    void TapFinalize(void*) {}
    void TapPrepare(void*, uint32_t, uint32_t) {}
    // Reports all requested frames as handled but sets each buffer's size to zero, so the tap
    // passes on no audio bytes.
    void TapProcess(void* storage, uint32_t frames, avf::AudioTapBuffer* buffers, uint32_t count, bool, bool, uint32_t* framesOut)
    {
        static_cast<TapCounts*>(storage)->frames += frames;
        for (uint32_t i = 0; i < count; ++i)
            buffers[i].byteSize = 0;
        *framesOut = frames;
    }

    // Enables track 0 alone. The provider id stays 0 until PrepareAudioTrackOutput creates a
    // provider, and a later prepare replaces it, whatever the track.
    struct Playback : VideoAudioTapClient
    {
        uint32_t providerId = 0;
        bool IsAudioTrackEnabled(uint16_t track) const override { return track == 0; }
        bool HasAudioTrackSampleOutput(uint16_t) const override { return true; }
        bool PrepareAudioTrackOutput(uint16_t, uint16_t channels, uint32_t rate) override
        {
            providerId = AudioSampleProvider::Create(channels, rate);
            return true;
        }
        uint32_t GetAudioTrackSampleProviderId(uint16_t) const override { return providerId; }
        void DiscardQueuedAudio() override {}
    };

    // Time moves only when RunLoader adds to it, so the loader's clock readings do not depend on
    // how fast the machine runs.
    struct Clock
    {
        double now = 5.0;
        static double Read(void* self) { return static_cast<Clock*>(self)->now; }
    };
    void OnError(void*, const core::string&) {}

    void DecodeAsset(const uint8_t* data, size_t size)
    {
        std::string error;
        std::unique_ptr<avf::MediaAsset> asset = avf::MediaAsset::Open(std::unique_ptr<avf::ByteSource>(new MemorySource(data, size)), error);
        if (!asset)
            return;
        TapCounts counts;
        avf::AudioTapCallbacks callbacks;
        callbacks.clientInfo = &counts;
        callbacks.init = &TapInit;
        callbacks.finalize = &TapFinalize;
        callbacks.prepare = &TapPrepare;
        callbacks.process = &TapProcess;
        std::vector<avf::AudioMixInputParameters> mix;
        const std::vector<int> audio = asset->GetTrackIndices(avf::kMediaTypeAudio);
        // Only the first audio track gets the tap; a movie without audio is decoded with an empty
        // mix.
        if (!audio.empty())
        {
            avf::AudioMixInputParameters p;
            p.trackIndex = audio[0];
            p.audioTapProcessor = avf::AudioProcessingTap::Create(callbacks, 0);
            mix.push_back(p);
        }
        asset->SetAudioMix(mix);
        asset->SetDirectAudioLimit(1 << 16);
        std::vector<uint8_t> bgra;
        int width = 0, height = 0;
        double frameTime = 0;
        asset->CopyPixelBufferForItemTime(0.1, bgra, width, height, frameTime);
        // A returned frame must be tightly packed at 4 bytes per pixel: 16 by 16 needs exactly
        // 1024 bytes. The abort turns a mismatch into a reported crash. Casting before multiplying
        // keeps large dimensions from overflowing int.
        if (width > 0 && height > 0 && bgra.size() != (size_t)width * (size_t)height * 4)
            std::abort();
        asset->Seek(asset->GetDuration() / 2, error);
        asset->DecodeToEnd();
    }

    void RunLoader(size_t size)
    {
        // These are declared outside the inner block because the loader is given pointers to them,
        // and so they must outlive it.
        PlayerPriv priv;
        Playback playback;
        Clock clock;
        priv.playback = &playback;
        {
            AVFoundationMediaLoader loader(&priv, false);
            loader.SetErrorCallback(&OnError, nullptr);
            loader.SetHostClock(&Clock::Read, &clock);
            loader.SetSeeksCompleteAtOnce(true);
            if (loader.OpenWithFile(core::string(gPath.c_str()), 0, size))
            {
                // A broken movie may never become ready, so preparation gets at most six flushes.
                for (int i = 0; i < 6 && !loader.IsReady(); ++i)
                    loader.UpdateQueueFlush();
                if (loader.IsReady())
                {
                    loader.Play();
                    loader.UpdateQueueFlush();
                    // The last request steps back from 0.2 to 0.1 while the host clock keeps
                    // moving forward, from 5.1 to 5.3.
                    for (double t : {0.0, 0.2, 0.1})
                    {
                        clock.now += 0.1;
                        avf::CMTime time = avf::CMTimeMakeWithSeconds(t, 600);
                        VideoPixelBuffer frame;
                        loader.CopyPixelBufferForItemTime(&time, frame);
                        loader.UpdateQueueFlush();
                    }
                    loader.SeekTo(avf::CMTimeMakeWithSeconds(loader.GetDuration(), 600));
                    loader.UpdateQueueFlush();
                }
            }
            // Runs after a failed open too, and the flush follows while the loader still exists.
            loader.Close();
            loader.UpdateQueueFlush();
        }
        // Comes after the loader is gone, and keeps providers created by Playback from piling up
        // across inputs in the same process.
        AudioSampleProvider::DestroyRegistry();
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    SetConsoleHook(&QuietConsole);
    if (const char* seeds = std::getenv("ZOLVA_FUZZ_SEED"))
    {
        const std::string folder(seeds);
        encodedmovie::Options small;
        small.frames = 4;
        small.audioSeconds = 0.2;
        small.width = 16;
        small.height = 16;
        // Each variant starts as a copy of the one before, so raw also has 4 frames and no audio.
        encodedmovie::Options silent = small;
        silent.audio = false;
        encodedmovie::Options raw = silent;
        raw.raw = true;
        raw.width = 6;
        raw.height = 4;
        const bool ok = encodedmovie::Write(folder + "/bars-audio.mp4", small) && encodedmovie::Write(folder + "/bars.mp4", silent) &&
                        encodedmovie::Write(folder + "/raw.mov", raw);
        std::exit(ok ? 0 : 1);
    }
    const char* tmp = std::getenv("TMPDIR");
    char folder[512];
    // An empty TMPDIR counts as unset. mkdtemp replaces the X characters in place, giving each
    // process its own folder, so parallel workers do not overwrite each other's movie. A path too
    // long for the buffer loses its template ending, and mkdtemp then fails.
    std::snprintf(folder, sizeof(folder), "%s/zolva-media-fuzz-XXXXXX", tmp != nullptr && *tmp ? tmp : "/tmp");
    if (mkdtemp(folder) == nullptr)
        std::abort();
    gPath = std::string(folder) + "/movie.mp4";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodeAsset(data, size);
    // O_TRUNC matters because the file is reused: without it, a short input would keep the tail of
    // a longer one before it.
    int fd = open(gPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A short write counts as failure too, since RunLoader passes the full size on to the loader.
    if (fd < 0 || (size != 0 && write(fd, data, size) != (ssize_t)size))
        std::abort();
    close(fd);
    RunLoader(size);
    return 0;
}
