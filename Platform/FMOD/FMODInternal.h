#pragma once

// The kit's instance data, shared by its source files.
#include "Platform/FMOD/FMODKit.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fmodkit
{
    // A compressed sound decoded whole: interleaved float frames.
    struct DecodedPcm
    {
        std::vector<float> samples;
        int channels = 0;
        int rate = 0;
        int codec = 0; // the decoder's codec id
    };
    // The built-in units: fills the description (with its state) of a type, false for a type the
    // kit does not build.
    bool DescribeBuiltinDSP(FMOD_DSP_TYPE type, int sampleRate, int channels, FMOD_DSP_DESCRIPTION& description);

    // Decodes a compressed file held in memory; at most maxSamples floats (more fails with
    // FMOD_ERR_MEMORY). MPEG layers 1 to 3 and unreadable bytes answer FMOD_ERR_FORMAT.
    FMOD_RESULT DecodeCompressed(const unsigned char* data, size_t size, size_t maxSamples, DecodedPcm& out);
    // Reads the channels and rate of an Ogg Vorbis file from its headers alone, without FFmpeg.
    // True only for a file the decoder is sure to take as it is: one logical stream, every page
    // whole with its checksum right, the three Vorbis headers where they belong, the bytes ending
    // with the last page, channels and rate in the kit's range. Anything else answers false (the
    // caller decodes it at once, as any other compressed file).
    bool ReadOggVorbisHeader(const unsigned char* data, size_t size, int& channels, int& rate);

    void* KitAlloc(size_t size, FMOD_MEMORY_TYPE type);
    void RegisterSystem(FMOD::System::Impl* s);
    void UnregisterSystem(FMOD::System::Impl* s);
    void MarkDeviceListChanged();
    // A system going away ends the calling thread's batch of it.
    void EndChannelBatchOf(FMOD::System::Impl* s);
    void KitFree(void* p, FMOD_MEMORY_TYPE type);

    struct Voice
    {
        uint32_t generation = 1;
        bool active = false;
        bool ended = false;     // the mixer reached the end; update() runs the callback
        bool paused = false;
        bool mute = false;
        FMOD::Sound::Impl* sound = nullptr;
        FMOD::DSP::Impl* dsp = nullptr;
        FMOD::ChannelGroup::Impl* group = nullptr;
        int prev = -1, next = -1; // in the group's voice list
        double position = 0.0;    // in source frames
        float frequency = 48000.0f;
        float volume = 1.0f;
        float pan = 0.0f;
        FMOD_MODE mode = 0;
        uint64_t startClock = 0;  // 0: no delayed start
        uint64_t endClock = 0;    // 0: no delayed end
        FMOD_CHANNEL_CALLBACK callback = nullptr;
        void* userData = nullptr;
        float minDistance = 1.0f, maxDistance = 10000.0f;
        float panLevel = 1.0f, spread = 0.0f;
        int priority = 128;
        FMOD_REVERB_CHANNELPROPERTIES reverb = {};
    };

    // Output sinks. Both are paced by the caller (MixBlocks or virtual time).
    // A failure to open, write, flush or close the file is recorded once (the process-wide
    // record of FMODKit.h); after it nothing more is written.
    struct WavSink
    {
        FILE* file = nullptr;
        uint64_t dataBytes = 0;
        int channels = 2;
        int rate = 48000;
        bool failed = false;
        std::string path;
        bool Open(const char* path, int channels, int rate);
        void Write(const float* samples, size_t count);
        void PatchHeader();
        void Close();
        void Fail(int error);
    };
}

namespace FMOD
{
    struct System::Impl
    {
        std::recursive_mutex lock;
        System* self = nullptr;
        bool initialised = false;

        // Settings made before init.
        FMOD_OUTPUTTYPE outputType = FMOD_OUTPUTTYPE_AUTODETECT;
        AutomaticOutput model;
        std::string wavPath;
        int driver = 0;
        int speakerMode = FMOD_SPEAKERMODE_STEREO;
        unsigned int dspBufferLength = 1024;
        int maxInputChannels = FMOD_MAX_OUTPUT_CHANNELS; // reported back to DSP users sizing their buffers
        int dspBufferCount = 4;
        int sampleRate = 48000;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
        FMOD_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
        int softwareChannels = 64;
        unsigned int streamBufferSize = 16384;

        FMOD_FILE_OPENCALLBACK fileOpen = nullptr;
        FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
        FMOD_FILE_READCALLBACK fileRead = nullptr;
        FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;
        FMOD_SYSTEM_CALLBACK systemCallback = nullptr;
        FMOD_3D_ROLLOFFCALLBACK rolloffCallback = nullptr;
        bool deviceListChanged = false;
        void* userData = nullptr;
        float doppler = 1.0f, distanceFactor = 1.0f, rolloff = 1.0f;
        FMOD_VECTOR listener[4] = {};

        // Running state.
        int outputChannels = 2;
        uint64_t dspClock = 0;
        double virtualTime = 0.0;
        std::vector<fmodkit::Voice> voices;
        std::vector<int> freeVoices;
        // kMaxDepth x 2 blocks, then one voice block and a zero block. Left unwritten at init: every
        // block but the zero block is written before it is read, so the depths a mix never reaches
        // are never touched and take no resident memory.
        std::unique_ptr<float[]> scratch;
        ChannelGroup* master = nullptr;
        DSP* root = nullptr;            // the unit the output pulls
        fmodkit::WavSink wav;
        uint32_t device = 0;            // the SDL audio device, 0 without
        size_t devicePosition = 0;      // floats of deviceBlock already handed to the device
        std::vector<float> deviceBlock;
        void FillDevice(unsigned char* stream, int bytes);

        std::vector<ChannelGroup*> groups;
        std::vector<DSP*> dsps;
        std::vector<Sound*> sounds;

        static constexpr int kMaxDepth = 32;

        float* SumBuffer(int depth) { return scratch.get() + (size_t)(2 * depth) * BlockFloats(); }
        float* ChildBuffer(int depth) { return scratch.get() + (size_t)(2 * depth + 1) * BlockFloats(); }
        float* VoiceBuffer() { return scratch.get() + (size_t)(2 * kMaxDepth) * BlockFloats(); }
        float* ZeroBuffer() { return scratch.get() + (size_t)(2 * kMaxDepth + 1) * BlockFloats(); }
        size_t BlockFloats() const { return (size_t)dspBufferLength * FMOD_MAX_OUTPUT_CHANNELS; }

        void MixOneBlock(float* out);
        void RenderUnit(DSP::Impl* unit, int depth, float* out);
        void MixVoice(fmodkit::Voice& v, float* sum);
        void MixStreamVoice(fmodkit::Voice& v, Sound::Impl& snd, float* sum, unsigned int begin, unsigned int end, float gainL, float gainR, float volume);
        void FinishVoice(int index, bool runCallback);
        void LinkVoice(int index, ChannelGroup::Impl* group);
        void UnlinkVoice(int index);
        Channel* HandleOf(int index) const;
        fmodkit::Voice* Resolve(const Channel* channel, int* index = nullptr);
        void DeliverEnds();
        void ReleaseEverything();
    };

    struct DSP::Impl
    {
        System::Impl* system = nullptr;
        DSP* self = nullptr;
        FMOD_DSP_DESCRIPTION description = {};
        FMOD_DSP_STATE state = {};
        ChannelGroup::Impl* group = nullptr;      // set on a group's own unit
        ChannelGroup::Impl* chainOwner = nullptr; // set on a unit added with addDSP
        bool isRoot = false;
        bool bypass = false;
        bool active = true;
        float parameter0 = 0.0f;
        void* userData = nullptr;
        // inputs[i] is linked through inputConnections[i]; outputs are the units pulling this one.
        std::vector<DSP::Impl*> inputs;
        std::vector<DSPConnection*> inputConnections;
        std::vector<DSP::Impl*> outputs;
        // A unit with two outputs or more keeps the block it rendered at cachedClock, made when
        // its second output links it (the mixer allocates nothing).
        std::vector<float> cache;
        uint64_t cachedClock = ~0ull;
    };

    struct DSPConnection::Impl
    {
        DSP::Impl* input = nullptr;
        DSP::Impl* output = nullptr;
        float mix = 1.0f;
    };

    struct ChannelGroup::Impl
    {
        System::Impl* system = nullptr;
        ChannelGroup* self = nullptr;
        std::string name;
        float volume = 1.0f;
        float pitch = 1.0f;
        float audibilityFactor = 1.0f;
        bool paused = false;
        bool mute = false;
        bool isMaster = false;
        ChannelGroup::Impl* parent = nullptr;
        DSP* unit = nullptr;       // the group's own unit: sums its voices and child groups
        int firstVoice = -1;
        int voiceCount = 0;
        DSP::Impl* Head() const;
    };

    struct Sound::Impl
    {
        System::Impl* system = nullptr;
        Sound* self = nullptr;
        std::string name;
        float* samples = nullptr; // interleaved
        unsigned int frames = 0;
        int channels = 1;
        float frequency = 48000.0f;
        float volume = 1.0f;
        float pan = 0.0f;
        int priority = 128;
        FMOD_MODE mode = 0;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
        int bits = 32;
        unsigned int loopStart = 0;
        unsigned int loopEnd = 0; // inclusive last frame of the loop
        void* userData = nullptr;

        // An endless user stream (created with length 0xFFFFFFFF): no samples of its own; its read
        // callback refills a ring of two pieces of decode-buffer frames as its voices play. Both
        // buffers are made at creation, so the mixer allocates nothing for it.
        bool endless = false;
        FMOD_SOUND_PCMREADCALLBACK streamRead = nullptr;
        unsigned int streamPiece = 0;          // frames the callback delivers at a time
        std::vector<unsigned char> streamRaw;  // one piece as the callback writes it
        std::vector<float> streamRing;         // two pieces of converted frames
        uint64_t streamEnd = 0;                // frames delivered since creation
        uint64_t streamUnderruns = 0;          // reads the callback could not fill
        // Fetches the next piece into the ring; false (nothing changed) when the callback could not.
        bool PullStreamPiece();

        // A compressed sample (FMOD_CREATECOMPRESSEDSAMPLE) whose headers gave its channels and
        // rate keeps its file's bytes and is decoded at its first use: its first play, or the first
        // answer only the decoded frames know (its length, its loop points). Until then it has no
        // frames; a decode that fails leaves it without and answers the same failure every time.
        unsigned char* compressed = nullptr;   // the file's bytes (sample data), while the decode waits
        size_t compressedSize = 0;
        int compressedRate = 0;                // the rate its headers gave
        FMOD_RESULT decodeFailure = FMOD_OK;
        // Decodes a waiting sample (once); FMOD_OK when the sound has its frames. The system's lock
        // is held, as it is for a creation's decode.
        FMOD_RESULT FinishDecode();
    };
}
