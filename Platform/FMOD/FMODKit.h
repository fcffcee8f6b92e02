#pragma once

// Our sound kit: a software pull mixer with the call surface the audio manager, clips and channels
// use. Every call answers an FMOD_RESULT (0 = success). The kit includes nothing of the engine;
// the engine hands it memory and file functions.
//
// Mixing: blocks of the DSP buffer length (1024 frames by default), 32-bit float, interleaved,
// 48 kHz stereo by default. A block is pulled from the root unit down the DSP graph: every group
// unit sums its child groups and its voices, scales by its volume, and the DSPs added on a group
// run their read callbacks over that sum. The DSP clock counts the frames mixed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

enum FMOD_RESULT : int
{
    FMOD_OK = 0,
    FMOD_ERR_BADCOMMAND = 1,
    FMOD_ERR_CHANNEL_ALLOC = 2,
    FMOD_ERR_CHANNEL_STOLEN = 3,
    FMOD_ERR_DSP_CONNECTION = 7,
    FMOD_ERR_DSP_FORMAT = 8,
    FMOD_ERR_DSP_NOTFOUND = 9,
    FMOD_ERR_DSP_RUNNING = 10,
    FMOD_ERR_DSP_TOOMANYCONNECTIONS = 11,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,
    FMOD_ERR_FILE_DISKEJECTED = 21,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INITIALIZATION = 32,
    FMOD_ERR_INITIALIZED = 33,
    FMOD_ERR_INTERNAL = 34,
    FMOD_ERR_INVALID_FLOAT = 35,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_INVALID_POSITION = 38,
    FMOD_ERR_INVALID_SPEAKER = 39,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NEEDS3D = 46,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_OUTPUT_ALLOCATED = 55,
    FMOD_ERR_OUTPUT_CREATEBUFFER = 56,
    FMOD_ERR_OUTPUT_DRIVERCALL = 57,
    FMOD_ERR_OUTPUT_ENUMERATION = 58,
    FMOD_ERR_OUTPUT_FORMAT = 59,
    FMOD_ERR_OUTPUT_INIT = 60,
    FMOD_ERR_UNINITIALIZED = 79,
    FMOD_ERR_UNSUPPORTED = 80,
    FMOD_ERR_VERSION = 82,
};

// The kit's text for a result: one for each code 0 to 95, "Unknown error." for any other.
const char* FMOD_ErrorString(int result);

typedef unsigned int FMOD_MODE;
enum : unsigned int
{
    FMOD_DEFAULT = 0x0,
    FMOD_LOOP_OFF = 0x1,
    FMOD_LOOP_NORMAL = 0x2,
    FMOD_LOOP_BIDI = 0x4,
    FMOD_2D = 0x8,
    FMOD_3D = 0x10,
    FMOD_HARDWARE = 0x20,
    FMOD_SOFTWARE = 0x40,
    FMOD_CREATESTREAM = 0x80,
    FMOD_CREATESAMPLE = 0x100,
    FMOD_CREATECOMPRESSEDSAMPLE = 0x200,
    FMOD_OPENUSER = 0x400,
    FMOD_OPENMEMORY = 0x800,
    FMOD_OPENRAW = 0x1000,
    FMOD_OPENONLY = 0x2000,
    FMOD_ACCURATETIME = 0x4000,
    FMOD_MPEGSEARCH = 0x8000,
    FMOD_NONBLOCKING = 0x10000,
    FMOD_IGNORETAGS = 0x2000000,
};

enum FMOD_SOUND_FORMAT : int
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
};

enum FMOD_OUTPUTTYPE : int
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_UNKNOWN = 1,
    FMOD_OUTPUTTYPE_NOSOUND = 2,
    FMOD_OUTPUTTYPE_WAVWRITER = 3,
};

// Speaker modes: the channel count of a mode is FMOD_SpeakerModeChannels.
enum FMOD_SPEAKERMODE : int
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    FMOD_SPEAKERMODE_SRS5_1_MATRIX = 7,
    FMOD_SPEAKERMODE_MAX = 8,
};
int FMOD_SpeakerModeChannels(int speakerMode);

enum FMOD_CHANNELINDEX : int
{
    FMOD_CHANNEL_FREE = -1,
    FMOD_CHANNEL_REUSE = -2,
};

enum FMOD_DELAYTYPE : int
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3, // named for callers; the kit refuses it (no paused clocks)
};

enum FMOD_CHANNEL_CALLBACKTYPE : int
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
};

enum FMOD_SYSTEM_CALLBACKTYPE : int
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
    FMOD_SYSTEM_CALLBACKTYPE_THREADCREATED = 7,
};

enum FMOD_TIMEUNIT : unsigned int
{
    FMOD_TIMEUNIT_MS = 1,
    FMOD_TIMEUNIT_PCM = 2,
    FMOD_TIMEUNIT_PCMBYTES = 4,
    FMOD_TIMEUNIT_RAWBYTES = 8,
};

enum FMOD_MEMORY_TYPE : unsigned int
{
    FMOD_MEMORY_NORMAL = 0,
    FMOD_MEMORY_STREAM_FILE = 1,
    FMOD_MEMORY_STREAM_DECODE = 2,
    FMOD_MEMORY_SAMPLEDATA = 4,
    FMOD_MEMORY_DSP_OUTPUTBUFFER = 8,
    FMOD_MEMORY_ALL = 0xFFFFFFFF,
};

enum FMOD_CAPS : unsigned int
{
    FMOD_CAPS_NONE = 0,
    FMOD_CAPS_OUTPUT_MULTICHANNEL = 0x2,
};

enum FMOD_RESAMPLER : int
{
    FMOD_DSP_RESAMPLER_NOINTERP = 0,
    FMOD_DSP_RESAMPLER_LINEAR = 1,
};

struct FMOD_GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    unsigned char Data4[8];
};

struct FMOD_VECTOR
{
    float x, y, z;
};

namespace FMOD { class DSP; }

// The kit's built-in units, by their numbers (createDSPByType). The kit builds the ones named
// here; other numbers answer FMOD_ERR_UNSUPPORTED.
enum FMOD_DSP_TYPE : int
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_MIXER = 1,    // passes its input on
    FMOD_DSP_TYPE_LOWPASS = 3,  // 12 dB/octave, resonant
    FMOD_DSP_TYPE_HIGHPASS = 5, // 12 dB/octave, resonant
    FMOD_DSP_TYPE_ECHO = 6,     // one delay line with feedback
};

// Parameters of the built-in units.
enum FMOD_DSP_LOWPASS : int
{
    FMOD_DSP_LOWPASS_CUTOFF = 0,    // Hz, 10 to 22000, 5000 by default
    FMOD_DSP_LOWPASS_RESONANCE = 1, // Q, 1 to 10, 1 by default
};
enum FMOD_DSP_HIGHPASS : int
{
    FMOD_DSP_HIGHPASS_CUTOFF = 0,    // Hz, 1 to 22000, 5000 by default
    FMOD_DSP_HIGHPASS_RESONANCE = 1, // Q, 1 to 10, 1 by default
};
enum FMOD_DSP_ECHO : int
{
    FMOD_DSP_ECHO_DELAY = 0,       // ms, 10 to 5000, 500 by default
    FMOD_DSP_ECHO_DECAYRATIO = 1,  // feedback, 0 to 1, 0.5 by default
    FMOD_DSP_ECHO_MAXCHANNELS = 2, // 0 to 16 (0: all), kept only
    FMOD_DSP_ECHO_DRYMIX = 3,      // 0 to 1, 1 by default
    FMOD_DSP_ECHO_WETMIX = 4,      // 0 to 1, 1 by default
};

// A channel's send levels to the reverb (kept per channel; the mixer has no reverb of its own).
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    unsigned int Flags;
    FMOD::DSP* ConnectionPoint;
};

namespace FMOD
{
    class System;
    class Sound;
    class Channel;
    class ChannelGroup;
    class DSP;
    class DSPConnection;
}

typedef void* (*FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, FMOD_MEMORY_TYPE type, const char* sourceStr);
typedef void* (*FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char* sourceStr);
typedef void (*FMOD_MEMORY_FREECALLBACK)(void* ptr, FMOD_MEMORY_TYPE type, const char* sourceStr);

typedef FMOD_RESULT (*FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);

typedef FMOD_RESULT (*FMOD_SYSTEM_CALLBACK)(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1, void* data2);
typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(FMOD::Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1, void* data2);
typedef float (*FMOD_3D_ROLLOFFCALLBACK)(FMOD::Channel* channel, float distance);

typedef FMOD_RESULT (*FMOD_SOUND_PCMREADCALLBACK)(FMOD::Sound* sound, void* data, unsigned int datalen);
typedef FMOD_RESULT (*FMOD_SOUND_PCMSETPOSCALLBACK)(FMOD::Sound* sound, int subsound, unsigned int position, FMOD_TIMEUNIT postype);

// What a described DSP's callbacks see of it.
struct FMOD_DSP_STATE
{
    FMOD::DSP* instance;
    void* plugindata;
};

typedef FMOD_RESULT (*FMOD_DSP_CREATECALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RELEASECALLBACK)(FMOD_DSP_STATE* state);
// Runs on the mixer thread: length frames of inchannels floats in, outchannels floats out.
typedef FMOD_RESULT (*FMOD_DSP_READCALLBACK)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int outchannels);

typedef FMOD_RESULT (*FMOD_DSP_RESETCALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_SETPOSITIONCALLBACK)(FMOD_DSP_STATE* state, unsigned int position);
typedef FMOD_RESULT (*FMOD_DSP_SETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float value);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float* value, char* valuestr);

// One parameter of a described DSP (56 bytes).
struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    int channels; // 0: the output's channel count
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_READCALLBACK read;
    void* userdata;
    // With parameters, setParameter and getParameter take indices 0 to numparameters - 1 and go
    // to the callbacks (values outside [min, max] are refused); without, the unit keeps one plain
    // parameter 0. The table must outlive the units made from the description.
    int numparameters;
    const FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_SETPOSITIONCALLBACK setposition;
};

// Extended information for createSound. cbsize must be sizeof-compatible: 216 is what callers pass.
struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;
    unsigned int length; // bytes of FMOD_OPENMEMORY / FMOD_OPENUSER data
    unsigned int fileoffset;
    int numchannels;
    int defaultfrequency;
    FMOD_SOUND_FORMAT format;
    unsigned int decodebuffersize;
    int initialsubsound;
    int numsubsounds;
    int* inclusionlist;
    int inclusionlistnum;
    FMOD_SOUND_PCMREADCALLBACK pcmreadcallback;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
    void* nonblockcallback;
    const char* dlsname;
    const char* encryptionkey;
    int maxpolyphony;
    void* userdata;
    int suggestedsoundtype;
    FMOD_FILE_OPENCALLBACK useropen;
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    unsigned char reserved[216 - 152];
};
static_assert(sizeof(void*) != 8 || sizeof(FMOD_CREATESOUNDEXINFO) == 216, "the extended information is 216 bytes");

enum : int
{
    FMOD_VERSION = 0x00044400,
    // A kit never mixes more than this many frames per block, or this many channels per frame.
    FMOD_MAX_DSP_BUFFER = 8192,
    FMOD_MAX_OUTPUT_CHANNELS = 8,
    FMOD_MAX_VIRTUAL_CHANNELS = 4095,
    // An endless user stream (FMOD_OPENUSER with length 0xFFFFFFFF) reads at most this many
    // frames per call of its read callback (its decodebuffersize; 0 takes the default).
    FMOD_MAX_STREAM_DECODE_FRAMES = 65536,
    FMOD_DEFAULT_STREAM_DECODE_FRAMES = 4096,
};

FMOD_RESULT FMOD_Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE memtypeflags);
FMOD_RESULT FMOD_Debug_GetLevel(unsigned int* level);
FMOD_RESULT FMOD_Debug_SetLevel(unsigned int level);
FMOD_RESULT FMOD_System_Create(FMOD::System** system);

namespace FMOD
{
    // What the automatic output (type 0) opens: the device model a process offers. Tests and the
    // player set it; by default it is one stereo 48 kHz device served by the null output.
    struct AutomaticOutput
    {
        // kDevice: the system's sound device through SDL2 audio (its driver chosen by SDL, e.g.
        // PulseAudio, PipeWire or ALSA), mixed on SDL's callback thread.
        enum Kind { kNull, kWavFile, kDevice };
        Kind kind = kNull;
        const char* wavPath = nullptr;   // kWavFile: where the mix goes (copied)
        const char* driverName = "Null output";
        FMOD_GUID driverGuid = {};
        unsigned int driverCaps = 0;
        int driverRate = 48000;
        int driverSpeakerMode = FMOD_SPEAKERMODE_STEREO;
        int driverCount = 1;
        // Rates the device refuses for the software format (0 ends the list).
        int refusedRates[8] = {};
        bool refuseSpeakerMode = false;  // setSpeakerMode fails for every mode but stereo
        bool initFails = false;          // init answers FMOD_ERR_OUTPUT_INIT
    };
    void SetAutomaticOutput(const AutomaticOutput& output);
    AutomaticOutput GetAutomaticOutput();
    // Whether the silent output (type 2) fails its init too (tests of the last fallback).
    void SetSilentOutputFails(bool fails);
    // The first failure of a WAV output file in this process (its creation, a write, a flush or
    // its close), as a sentence naming the file and the system's reason; empty while every WAV
    // file was written whole. A file a user asked for that could not be written fails the run.
    std::string GetWavOutputProblem();
    void ClearWavOutputProblem();

    // Sees each channel setter as text ("setMute(1)") before it runs, on the calling thread; a
    // non-zero answer fails the call with that result and changes nothing. Tests record the
    // calls the engine makes and model refusals with it; null removes it.
    typedef FMOD_RESULT (*ChannelCallObserver)(Channel* channel, const char* call, void* context);
    void SetChannelCallObserver(ChannelCallObserver observer, void* context);

    // Moves (from 1, never back) whenever a channel handle's isVirtual answer may change: a voice
    // ends (its handle then answers FMOD_ERR_INVALID_HANDLE) or a system is released. A caller
    // asking every update may keep an answer while this reads the value it was given at.
    // Inline: asked for every playing channel every update.
    extern std::atomic<uint64_t> g_KitChannelStateCount;
    inline uint64_t GetChannelStateCount() { return g_KitChannelStateCount.load(std::memory_order_acquire); }

    class System
    {
    public:
        FMOD_RESULT release();
        FMOD_RESULT close();

        FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek, int blockalign);
        FMOD_RESULT getVersion(unsigned int* version);
        FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype);
        FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
        FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
        FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
        FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
        FMOD_RESULT getNumDrivers(int* numdrivers);
        FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid);
        FMOD_RESULT getDriverCaps(int id, unsigned int* caps, int* controlpaneloutputrate, int* controlpanelspeakermode);
        FMOD_RESULT getDriver(int* driver);
        FMOD_RESULT setDriver(int driver);
        FMOD_RESULT setSpeakerMode(int speakermode);
        FMOD_RESULT getSpeakerMode(int* speakermode);
        FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
        FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
        FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels, FMOD_RESAMPLER* resamplemethod, int* bits);
        FMOD_RESULT setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels, FMOD_RESAMPLER resamplemethod);
        FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
        FMOD_RESULT getSoftwareChannels(int* numsoftwarechannels);
        FMOD_RESULT init(int maxchannels, unsigned int flags, void* extradriverdata);

        FMOD_RESULT update();
        FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);
        FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
        FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
        FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
        FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up);
        FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
        FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
        FMOD_RESULT createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp);
        // A built-in unit (FMOD_DSP_TYPE), with its parameters at their defaults.
        FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
        FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
        FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
        FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
        FMOD_RESULT playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel);
        FMOD_RESULT getChannelsPlaying(int* channels);
        FMOD_RESULT setUserData(void* userdata);
        FMOD_RESULT getUserData(void** userdata);

        // Our additions. Mixes n blocks now, in the calling thread, and sends them to the output
        // (the null output drops them, the WAV writer appends them); with `out`, the blocks'
        // interleaved samples are copied there too (n x block length x channels floats).
        FMOD_RESULT MixBlocks(int n, float* out = nullptr);
        // A run of channel calls on the calling thread under one hold of the system's lock: until
        // the matching endChannelBatch, those calls find their voice in this system directly
        // instead of each taking the kit's locks (the mixer waits meanwhile). Batches nest; one
        // thread batches one system at a time (another answers FMOD_ERR_INVALID_PARAM).
        FMOD_RESULT beginChannelBatch();
        FMOD_RESULT endChannelBatch();
        // Paces the null and WAV outputs: update() mixes the blocks that fit in `seconds` of
        // output since init, so a run driven by virtual time mixes the same samples every time.
        FMOD_RESULT SetVirtualTime(double seconds);

        // Not for callers: the kit's instance data.
        struct Impl;
        Impl* m_Impl = nullptr;

    private:
        FMOD_RESULT InitKit(int maxchannels, bool& toDevice);
    };

    class ChannelGroup
    {
    public:
        FMOD_RESULT release();
        FMOD_RESULT addGroup(ChannelGroup* group);
        FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
        FMOD_RESULT getDSPHead(DSP** dsp);
        FMOD_RESULT setVolume(float volume);
        FMOD_RESULT getVolume(float* volume);
        FMOD_RESULT setPaused(bool paused);
        FMOD_RESULT getPaused(bool* paused);
        FMOD_RESULT setMute(bool mute);
        FMOD_RESULT getMute(bool* mute);
        // Scales the rate of every voice in the group and the groups below it (0 to 100).
        FMOD_RESULT setPitch(float pitch);
        FMOD_RESULT getPitch(float* pitch);
        // How loud the group is heard beyond its volume, for a gain applied inside its units
        // (which the kit cannot see): it enters the audibility of its voices and changes nothing
        // in the mix. 0 or more.
        FMOD_RESULT setAudibilityFactor(float factor);
        FMOD_RESULT getAudibilityFactor(float* factor);
        FMOD_RESULT getName(char* name, int namelen);
        FMOD_RESULT getNumChannels(int* numchannels);
        FMOD_RESULT getParentGroup(ChannelGroup** group);
        FMOD_RESULT stop();

        struct Impl;
        Impl* m_Impl = nullptr;
    };

    // A channel is a handle: once its voice ends (or is stopped) every call answers
    // FMOD_ERR_INVALID_HANDLE, even after the voice plays something else.
    class Channel
    {
    public:
        FMOD_RESULT stop();
        FMOD_RESULT setPaused(bool paused);
        FMOD_RESULT getPaused(bool* paused);
        FMOD_RESULT setVolume(float volume);
        FMOD_RESULT getVolume(float* volume);
        FMOD_RESULT setPan(float pan);
        FMOD_RESULT getPan(float* pan);
        FMOD_RESULT setFrequency(float frequency);
        FMOD_RESULT getFrequency(float* frequency);
        FMOD_RESULT setMute(bool mute);
        FMOD_RESULT getMute(bool* mute);
        FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
        FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);
        FMOD_RESULT setMode(FMOD_MODE mode);
        FMOD_RESULT getMode(FMOD_MODE* mode);
        FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT postype);
        FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype);
        FMOD_RESULT setChannelGroup(ChannelGroup* group);
        FMOD_RESULT getChannelGroup(ChannelGroup** group);
        FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
        FMOD_RESULT setUserData(void* userdata);
        FMOD_RESULT getUserData(void** userdata);
        FMOD_RESULT isPlaying(bool* isplaying);
        FMOD_RESULT getCurrentSound(Sound** sound);
        FMOD_RESULT getIndex(int* index);
        FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
        FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
        FMOD_RESULT get3DMinMaxDistance(float* mindistance, float* maxdistance);
        FMOD_RESULT set3DPanLevel(float level);
        FMOD_RESULT set3DSpread(float angle);
        FMOD_RESULT setPriority(int priority);
        FMOD_RESULT getPriority(int* priority);
        FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
        FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
        // A voice of the kit is never virtual while it lives.
        FMOD_RESULT isVirtual(bool* isvirtual);
        // How loud the voice is heard: its volume (0 when muted) times the volume and the
        // audibility factor of every group above it.
        FMOD_RESULT getAudibility(float* audibility);

    private:
        Channel() = delete;
    };

    class Sound
    {
    public:
        FMOD_RESULT release();
        FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype);
        FMOD_RESULT getFormat(int* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits);
        FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
        FMOD_RESULT setDefaults(float frequency, float volume, float pan, int priority);
        FMOD_RESULT setMode(FMOD_MODE mode);
        FMOD_RESULT getMode(FMOD_MODE* mode);
        FMOD_RESULT setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype);
        FMOD_RESULT getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend, FMOD_TIMEUNIT loopendtype);
        FMOD_RESULT setUserData(void* userdata);
        FMOD_RESULT getUserData(void** userdata);
        FMOD_RESULT getName(char* name, int namelen);

        struct Impl;
        Impl* m_Impl = nullptr;
    };

    class DSP
    {
    public:
        FMOD_RESULT release();
        FMOD_RESULT getInput(int index, DSP** input, DSPConnection** connection);
        FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** connection);
        FMOD_RESULT getNumInputs(int* numinputs);
        FMOD_RESULT getNumOutputs(int* numoutputs);
        // A unit pulled by two outputs or more is rendered once per block and its block handed to each.
        FMOD_RESULT addInput(DSP* target, DSPConnection** connection);
        FMOD_RESULT disconnectFrom(DSP* target);
        FMOD_RESULT disconnectAll(bool inputs, bool outputs);
        FMOD_RESULT remove();
        FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
        FMOD_RESULT setBypass(bool bypass);
        FMOD_RESULT getBypass(bool* bypass);
        // An inactive unit answers silence and pulls nothing below it: the voices there do not
        // move on. Units are made active.
        FMOD_RESULT setActive(bool active);
        FMOD_RESULT getActive(bool* active);
        FMOD_RESULT setParameter(int index, float value);
        FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
        FMOD_RESULT getNumParameters(int* numparams);
        FMOD_RESULT reset();
        FMOD_RESULT setUserData(void* userdata);
        FMOD_RESULT getUserData(void** userdata);

        struct Impl;
        Impl* m_Impl = nullptr;
    };

    // The link from a unit to one of its inputs: the input's block enters the sum at the
    // connection's mix (1 when made). A handle lives while its link does.
    class DSPConnection
    {
    public:
        FMOD_RESULT setMix(float volume);
        FMOD_RESULT getMix(float* volume);
        FMOD_RESULT getInput(DSP** input);
        FMOD_RESULT getOutput(DSP** output);

        struct Impl;
        Impl* m_Impl = nullptr;
    };
}
