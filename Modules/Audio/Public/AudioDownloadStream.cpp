/*
 * Lets the kit read a download in progress as if it were a file. Registering a stream gives it a
 * number, AudioDownloadStreamName turns that into a name, and the open function parses the name
 * back and looks the stream up. The registry holds one reference per number and each open file
 * holds another, so unregistering doesn't pull a stream from under its readers. Reads copy from
 * the download's buffer under the stream's own lock, while the registry lock covers only the
 * lookup table.
 */
#include "Modules/Audio/Public/AudioDownloadStream.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace
{
    const char kAudioStreamPrefix[] = "audiostream:";

    // The lock guards both the map and the counter. Numbers start at 1 because 0 stands for no
    // stream.
    struct AudioStreamRegistry
    {
        std::mutex lock;
        std::map<uint32_t, AudioDownloadStream*> streams;
        uint32_t next = 1;
    };

    AudioStreamRegistry& GetAudioStreamRegistry()
    {
        static AudioStreamRegistry s_Registry;
        return s_Registry;
    }

    // The number of a name of the form "audiostream:<digits>", else 0.
    uint32_t AudioStreamIdFromName(const char* name)
    {
        // sizeof counts the terminator, so the prefix length is 12.
        const size_t prefix = sizeof(kAudioStreamPrefix) - 1;
        if (!name || std::strncmp(name, kAudioStreamPrefix, prefix) != 0)
            return 0;
        const char* digits = name + prefix;
        // Refusing a leading zero gives each number a single spelling: "audiostream:7" is
        // accepted, "audiostream:07" and "audiostream:" are not.
        if (*digits < '1' || *digits > '9')
            return 0;
        uint64_t id = 0;
        for (const char* p = digits; *p; ++p)
        {
            if (*p < '0' || *p > '9')
                return 0;
            id = id * 10 + (uint64_t)(*p - '0');
            // Checked after each digit, so the 64-bit value can't overflow; 4294967296 is refused
            // instead of wrapping to 0.
            if (id > 0xFFFFFFFFull)
                return 0;
        }
        return (uint32_t)id;
    }

    // The stream with a reference taken for the caller, or null.
    AudioDownloadStream* AudioStreamAcquire(uint32_t id)
    {
        AudioStreamRegistry& registry = GetAudioStreamRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        auto it = registry.streams.find(id);
        if (it == registry.streams.end())
            return nullptr;
        // Retained under the registry lock: unregistering must take the same lock to remove the
        // entry before it drops the registry's reference, so the stream is still alive here.
        it->second->Retain();
        return it->second;
    }

    // State of one open file. Each open has its own position, and size stays as it was at opening.
    struct AudioStreamReader
    {
        AudioDownloadStream* stream;
        uint32_t position;
        uint32_t size;
    };
}

uint32_t RegisterAudioDownloadStream(AudioDownloadStream* stream)
{
    if (!stream)
        return 0;
    AudioStreamRegistry& registry = GetAudioStreamRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    // The counter wraps to 0 after 4294967295 and stays there, so further registrations get 0 and
    // no reference is taken.
    if (registry.next == 0) // every number has been used once
        return 0;
    const uint32_t id = registry.next++;
    stream->Retain();
    registry.streams[id] = stream;
    return id;
}

void UnregisterAudioDownloadStream(uint32_t id)
{
    AudioDownloadStream* stream = nullptr;
    {
        AudioStreamRegistry& registry = GetAudioStreamRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        auto it = registry.streams.find(id);
        if (it == registry.streams.end())
            return;
        stream = it->second;
        registry.streams.erase(it);
    }
    // Released outside the lock, so whatever the last release sets off doesn't run with the
    // registry locked.
    stream->Release();
}

core::string AudioDownloadStreamName(uint32_t id)
{
    // Large enough: 12 prefix characters, at most 10 digits and the terminator make 23.
    char name[32];
    std::snprintf(name, sizeof(name), "%s%u", kAudioStreamPrefix, id);
    return name;
}

// Blocks the calling thread until the download is ready. The reference taken by the lookup passes
// to the open file, and AudioDownloadStreamClose drops it.
FMOD_RESULT AudioDownloadStreamOpen(const char* name, int, unsigned int* filesize, void** handle, void** userdata)
{
    const uint32_t id = AudioStreamIdFromName(name);
    AudioDownloadStream* stream = id ? AudioStreamAcquire(id) : nullptr;
    if (!stream)
    {
        ErrorStringFormat("Error obtaining IWWWStream from formatted string: %s", name ? name : "");
        return FMOD_ERR_INVALID_PARAM;
    }
    // Waits for the download to start; a stream unregistered meanwhile is given up.
    while (!stream->IsReady())
    {
        // Looks the number up again only to learn whether it is still registered; the extra
        // reference is dropped at once.
        AudioDownloadStream* still = AudioStreamAcquire(id);
        if (!still)
        {
            stream->Release();
            ErrorStringFormat("Error obtaining IWWWStream from formatted string: %s", name);
            return FMOD_ERR_INVALID_PARAM;
        }
        still->Release();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stream->Lock();
    AudioStreamReader* reader = ZOLVA_NEW(AudioStreamReader, kMemAudio)();
    reader->stream = stream;
    reader->position = 0;
    reader->size = stream->GetSize();
    if (filesize)
        *filesize = reader->size;
    stream->Unlock();
    if (handle)
        *handle = stream;
    if (userdata)
        *userdata = reader;
    return FMOD_OK;
}

FMOD_RESULT AudioDownloadStreamClose(void* handle, void* userdata)
{
    if (!handle)
        return FMOD_ERR_INVALID_PARAM;
    AudioStreamReader* reader = static_cast<AudioStreamReader*>(userdata);
    AudioDownloadStream* stream = static_cast<AudioDownloadStream*>(handle);
    if (reader)
        ZOLVA_DELETE(reader, kMemAudio);
    stream->Release();
    return FMOD_OK;
}

FMOD_RESULT AudioDownloadStreamRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata)
{
    if (!handle || !userdata)
        return FMOD_ERR_INVALID_PARAM;
    AudioDownloadStream* stream = static_cast<AudioDownloadStream*>(handle);
    AudioStreamReader& reader = *static_cast<AudioStreamReader*>(userdata);
    if (bytesread)
        *bytesread = 0;
    stream->Lock();
    // Capped at the size told to the kit on opening, even if more bytes arrive.
    const uint32_t downloaded = std::min(stream->GetDownloadedBytes(), reader.size);
    // Also keeps the unsigned subtraction below from wrapping.
    if (downloaded < reader.position)
    {
        stream->Unlock();
        return FMOD_ERR_NOTREADY;
    }
    // With size 1000, 600 bytes downloaded, position 500 and 200 asked, this gives 100; the
    // position moves to 600 and the result is FMOD_ERR_FILE_EOF.
    const uint32_t n = std::min(downloaded - reader.position, sizebytes);
    if (n)
        std::memcpy(buffer, stream->GetData() + reader.position, n);
    reader.position += n;
    stream->Unlock();
    if (bytesread)
        *bytesread = n;
    return n < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioDownloadStreamSeek(void* handle, unsigned int pos, void* userdata)
{
    if (!handle || !userdata)
        return FMOD_ERR_INVALID_PARAM;
    AudioDownloadStream* stream = static_cast<AudioDownloadStream*>(handle);
    AudioStreamReader& reader = *static_cast<AudioStreamReader*>(userdata);
    stream->Lock();
    const uint32_t downloaded = stream->GetDownloadedBytes();
    stream->Unlock();
    // Seeking exactly to the end of the downloaded bytes is allowed: with 600 of 1000 present, 600
    // succeeds and 601 fails, leaving the position as it was.
    if (pos > downloaded || pos > reader.size)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    reader.position = pos;
    return FMOD_OK;
}
