#pragma once

// Sounds played from a download: the download (the web layer's object) is registered under a
// number and the kit opens it by the name "audiostream:<number>" through the four file functions
// below, so no address is ever written into a name and parsed back. Numbers are never reused: a
// name of a stream that has gone, or any other name, is refused with FMOD_ERR_INVALID_PARAM.
// The file functions run on the kit's threads; the registry is locked.

#include "Platform/FMOD/FMODKit.h"
#include "Runtime/Containers/CoreString.h"

#include <cstdint>

class AudioDownloadStream
{
public:
    virtual ~AudioDownloadStream() {}
    // The size is known (the download has started).
    virtual bool IsReady() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // While locked: the whole size, the bytes downloaded so far and their start.
    virtual uint32_t GetSize() = 0;
    virtual uint32_t GetDownloadedBytes() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual void Retain() = 0;
    virtual void Release() = 0;
};

// Registers the stream (taking a reference) and answers its number (never 0).
uint32_t RegisterAudioDownloadStream(AudioDownloadStream* stream);
// Forgets the number and drops the reference; open files keep their own.
void UnregisterAudioDownloadStream(uint32_t id);
core::string AudioDownloadStreamName(uint32_t id);

// The kit's file functions over registered streams.
FMOD_RESULT AudioDownloadStreamOpen(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
FMOD_RESULT AudioDownloadStreamClose(void* handle, void* userdata);
// Fewer bytes downloaded than the read position: FMOD_ERR_NOTREADY; fewer delivered than asked:
// FMOD_ERR_FILE_EOF.
FMOD_RESULT AudioDownloadStreamRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
// Past the downloaded bytes or the size: FMOD_ERR_FILE_COULDNOTSEEK.
FMOD_RESULT AudioDownloadStreamSeek(void* handle, unsigned int pos, void* userdata);
