/*
 * Implements a tap's life from allocation to release, with the interleaving step between.
 * TapPrepare must run before TapProcess can queue anything, because the buffer it sizes limits the
 * frames of each call.
 */
#include "Modules/Video/Public/VideoAudioTap.h"

#include <algorithm>
#include <new>

namespace VideoAudioTap
{
    TapStorage* TapInit(VideoAudioTapClient* client)
    {
        void* memory = MallocWithLabel(sizeof(TapStorage), 16, kMemVideo, kAllocateOptionNone, __FILE__, __LINE__);
        TapStorage* storage = new (memory) TapStorage();
        storage->client = client;
        return storage;
    }

    void TapPrepare(TapStorage* storage, uint32_t maxFrames, uint32_t channelsPerFrame)
    {
        if (!storage)
            return;
        storage->interleave.resize_initialized((size_t)maxFrames * channelsPerFrame, 0.0f);
    }

    uint32_t TapProcess(TapStorage* storage, uint32_t frames, VideoAudioTapBuffer* buffers, uint32_t bufferCount,
                     bool sourceOk, bool timeRangeValid, bool timeRangeEmpty, uint32_t* outputFrames)
    {
        if (outputFrames)
            *outputFrames = 0;
        if (!storage || !sourceOk || !buffers || bufferCount == 0)
            return 0;
        float* out = storage->interleave.data();
        // Never writes past the prepared buffer: 8192 samples hold 4096 frames of 2 buffers.
        frames = (uint32_t)std::min<size_t>(frames, storage->interleave.size() / bufferCount);
        for (uint32_t k = 0; k < bufferCount; ++k)
        {
            const float* in = buffers[k].data;
            if (in)
            {
                // Sizes are in bytes: 4000 bytes are 1000 samples, so a call of 1024 frames ends
                // in 24 zeros.
                const uint32_t available = buffers[k].byteSize / (uint32_t)sizeof(float);
                const uint32_t n = std::min(frames, available);
                for (uint32_t f = 0; f < n; ++f)
                    out[(size_t)f * bufferCount + k] = in[f];
                for (uint32_t f = n; f < frames; ++f)
                    out[(size_t)f * bufferCount + k] = 0.0f;
            }
            // Emptied before the checks below, so a stopped or disabled track passes no sound on
            // either.
            buffers[k].byteSize = 0;
        }
        if (storage->stopped || !storage->client || !storage->client->IsAudioTrackEnabled(storage->trackIndex))
            return 0;
        if (!timeRangeValid || timeRangeEmpty)
        {
            // The buffer that arrives with the jump is dropped too, not queued.
            storage->client->DiscardQueuedAudio();
            return 0;
        }
        if (!storage->provider || frames == 0)
            return 0;
        return storage->provider->QueueSampleFrames(out, frames);
    }

    void TapFinalize(TapStorage* storage)
    {
        if (!storage)
            return;
        // The storage was built by placement new, so its destructor is run by hand before the
        // memory is freed.
        storage->~TapStorage();
        FreeWithLabel(storage, kMemVideo);
    }
}
