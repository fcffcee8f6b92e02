/*
 * Turns a block of serialized mixer data into a running graph of FMOD channel groups and DSP
 * units, and drives that graph from blended snapshot values. Create checks the data once and hands
 * over to Build, which makes the groups, effects, faders and dry paths, then starts a snapshot and
 * runs the first Update. After that, each Update moves the values along the transition, lays
 * exposed parameters over them and passes changed ones to FMOD. The DSP callbacks run on the mixer
 * thread and share the fader states, effect records and side-chain buffers with Update. Those live
 * in vectors sized once in Build, because the DSP contexts hold raw pointers into them.
 */
#include "Modules/Audio/Public/AudioMixerRuntime.h"

#include "Modules/Audio/Public/AudioEffectPlugins.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
const char kAudioMixerSource[] = "Modules/Audio/Public/mixer/audiomixerruntime";

// Gives true on FMOD_OK. A failure is logged with the caller's line and returned as false, so
// callers that can carry on ignore the result and callers that need the object test it.
bool AudioMixerKitCall(FMOD_RESULT result, int line)
{
    if (result == FMOD_OK)
        return true;
    ErrorStringFormat("FMOD error in %s line %d: code=%s (%d)\n", kAudioMixerSource, line, FMOD_ErrorString(result), (int)result);
    return false;
}

// Walks the constant: every offset and count is checked against the bytes it came in.
class AudioMixerConstantReader
{
public:
    // Only borrows the bytes, so a reader is cheap to make again whenever an offset has to be
    // followed.
    AudioMixerConstantReader(const unsigned char* base, size_t size) : m_Base(base), m_Size(size) {}

    // Offsets are relative to the address of the field that holds them: a field at byte 16 with
    // offset 48 points at byte 64. The field passed in must therefore lie inside the block itself;
    // a copied struct would give a meaningless position. The result is null both for a count of
    // zero, which is no fault, and for a bad range, which is.
    template <class T>
    const T* Resolve(const AudioMixerOffset& field, uint64_t count, const char* what)
    {
        // Once a fault is recorded, later calls resolve nothing, so a chain of calls needs just
        // one check at its end.
        if (count == 0 || m_Fault != nullptr)
            return nullptr;
        const int64_t fieldAt = reinterpret_cast<const unsigned char*>(&field) - m_Base;
        const int64_t offset = field.offset;
        // A target outside [0, size) or too far to compute is damage, whatever its sign.
        if (offset == 0 || offset > (int64_t)m_Size || offset < -(int64_t)m_Size)
        {
            m_Fault = what;
            return nullptr;
        }
        const int64_t start = fieldAt + offset;
        // The count is compared with the room left divided by the element size, because
        // multiplying count by sizeof(T) could wrap around for a huge count. Alignment is tested
        // on the position within the block, which holds for the real address because Create
        // demands a base aligned to 8.
        if (start < 0 || (uint64_t)start > m_Size || start % (int64_t)alignof(T) != 0 ||
            count > (m_Size - (uint64_t)start) / sizeof(T))
        {
            m_Fault = what;
            return nullptr;
        }
        return reinterpret_cast<const T*>(m_Base + start);
    }

    // count zero-terminated strings inside bytes.
    bool Strings(const char* text, uint32_t bytes, uint32_t count, std::vector<const char*>& out, const char* what)
    {
        out.clear();
        uint32_t at = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            // The test of at comes first because after the last terminator at equals bytes, and
            // bytes - at must not be used to search beyond the text.
            const void* end = at < bytes ? std::memchr(text + at, '\0', bytes - at) : nullptr;
            if (end == nullptr)
            {
                Fail(what);
                return false;
            }
            out.push_back(text + at);
            at = (uint32_t)(static_cast<const char*>(end) - text) + 1;
        }
        return true;
    }

    // Keeps the first fault; later ones are often just consequences of it.
    void Fail(const char* what)
    {
        if (m_Fault == nullptr)
            m_Fault = what;
    }
    const char* Fault() const { return m_Fault; }

private:
    const unsigned char* m_Base;
    size_t m_Size;
    // Null means no fault so far. It holds the caller's text and does not own it.
    const char* m_Fault = nullptr;
};

// Numbering starts at 1, so a context with kind 0 matches none of these and AudioMixerRead just
// copies its input through.
enum AudioMixerDSPKind
{
    kAudioMixerKindDuck = 1,
    kAudioMixerKindReceive,
    kAudioMixerKindSend,
    kAudioMixerKindFader,
};

// Each row gives minimum, maximum, default, name, unit and description. The row order is the
// parameter index: AudioMixerDuckProcess reads p[0] to p[6] by position and Build copies the
// defaults by the same index, so rows can't be reordered on their own.
const FMOD_DSP_PARAMETERDESC g_AudioMixerDuckParameters[kAudioMixerDuckParameterCount] = {
    {-80.0f, 0.0f, -10.0f, "Threshold", "dB", "Sidechain threshold above which ducking is applied"},
    {0.2f, 10.0f, 2.0f, "Ratio", "%", "Ducking ratio"},
    {0.0f, 10.0f, 0.1f, "Attack Time", "s", "Attack time for sidechain level detector"},
    {0.0f, 10.0f, 0.3f, "Release Time", "s", "Release time for sidechain level detector"},
    {-80.0f, 40.0f, 0.0f, "Make-up Gain", "dB", "Make-up gain"},
    {0.0f, 50.0f, 10.0f, "Knee", "dB", "Sharpness of compression curve knee"},
    {0.0f, 1.0f, 1.0f, "Sidechain Mix", "%",
     "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal."},
};

// Null when the state or its data is missing; the callbacks turn that into FMOD_ERR_INVALID_HANDLE
// instead of touching a context.
AudioMixerMemory::DSPContext* AudioMixerContextOf(FMOD_DSP_STATE* state)
{
    return state != nullptr ? static_cast<AudioMixerMemory::DSPContext*>(state->plugindata) : nullptr;
}

// Mixer thread.
FMOD_RESULT AudioMixerRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    AudioMixerMemory::DSPContext* context = AudioMixerContextOf(state);
    if (context == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Works with the smaller of the two channel counts, and the sample index f * channels + c used
    // throughout is built on that number.
    const int channels = std::min(inChannels, outChannels);
    // Limits side-chain access to the buffer Build allotted, in case a block is longer or wider
    // than the format it was sized for.
    const size_t floats = std::min((size_t)length * (size_t)channels, context->sideChainFloats);
    switch (context->kind)
    {
        case kAudioMixerKindDuck:
            AudioMixerDuckProcess(context->duck, in, context->sideChain, out, length, channels, context->sampleRate);
            // The senders write the next block's side chain: what was read here is used up.
            if (context->sideChain != nullptr)
                std::memset(context->sideChain, 0, floats * sizeof(float));
            return FMOD_OK;
        case kAudioMixerKindReceive:
            std::memcpy(out, in, sizeof(float) * (size_t)length * (size_t)channels);
            // Adds what the sends have gathered to the group's own signal, then clears the buffer.
            // Without the clearing, the sends' += would pile each block on top of the previous
            // ones.
            if (context->sideChain != nullptr)
            {
                for (size_t i = 0; i < floats; ++i)
                    out[i] += context->sideChain[i];
                std::memset(context->sideChain, 0, floats * sizeof(float));
            }
            return FMOD_OK;
        case kAudioMixerKindSend:
        {
            // A send leaves its own signal untouched; its whole effect is the mix it adds to the
            // target's side chain below.
            std::memcpy(out, in, sizeof(float) * (size_t)length * (size_t)channels);
            AudioMixerMemory::EffectRecord* effect = context->effect;
            // The level slides from last block's value to the current one so a change does not
            // click. With from 0, to 1 and 4 frames the levels are 0, 0.25, 0.5 and 0.75, and the
            // next block starts at 1.
            const float from = effect->previousWetLevel, to = effect->wetLevel;
            if (context->sideChain != nullptr && length > 0)
            {
                // Stops at the last whole frame that fits into the side-chain buffer.
                for (unsigned int f = 0; f < length && (size_t)(f + 1) * (size_t)channels <= floats; ++f)
                {
                    const float level = from + (to - from) * (float)f / (float)length;
                    for (int c = 0; c < channels; ++c)
                        context->sideChain[(size_t)f * channels + c] += in[(size_t)f * channels + c] * level;
                }
            }
            // Stored even when nothing was sent, so the next block's ramp starts where this one
            // was heading.
            effect->previousWetLevel = to;
            return FMOD_OK;
        }
        case kAudioMixerKindFader:
            AudioMixerFaderProcess(*context->fader, in, out, length, channels);
            return FMOD_OK;
        default:
            std::memcpy(out, in, sizeof(float) * (size_t)length * (size_t)channels);
            return FMOD_OK;
    }
}

// An index out of range is ignored and still reported as FMOD_OK, unlike in the getter. The value
// is stored as given, without applying the limits in the parameter table.
FMOD_RESULT AudioMixerDuckSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    AudioMixerMemory::DSPContext* context = AudioMixerContextOf(state);
    if (context == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (index >= 0 && index < kAudioMixerDuckParameterCount)
        context->duck.parameters[index] = value;
    return FMOD_OK;
}

// Gives the stored value through value, which must point at a float. If text is given, it needs
// room for 32 characters.
FMOD_RESULT AudioMixerDuckGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* text)
{
    AudioMixerMemory::DSPContext* context = AudioMixerContextOf(state);
    if (context == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (index < 0 || index >= kAudioMixerDuckParameterCount)
        return FMOD_ERR_INVALID_PARAM;
    *value = context->duck.parameters[index];
    // The meters: the detector power and the gain, in dB.
    if (text != nullptr)
        std::snprintf(text, 32, "%.2f %.2f", 10.0 * std::log10(std::max(context->duck.detector, 1e-20f)),
                      20.0 * std::log10(std::max(context->duck.gain, 1e-20f)));
    return FMOD_OK;
}
}

// ---- the numbers ----

float AudioMixerFastDbToGain(float dB)
{
    // 10^(dB / 20) = 2^(dB log2(10) / 20), by the one fast power of two the audio module has.
    return AudioManager::MixerFastExp2(dB * 0.166096404744368f);
}

// At -80 dB and below the gain is exactly 0, not merely small. Update relies on this when it
// compares a wet level with 0.0f to decide on bypassing. For -20 dB the exponent is about -3.32,
// which gives a gain near 0.1.
float AudioMixerDbToGain(float dB)
{
    return dB <= -80.0f ? 0.0f : AudioMixerFastDbToGain(dB);
}

// Maps transition progress to the share of the target value. At t = 0.25, type 0 gives 0.25, type
// 1 gives 0.15625, type 2 gives 0.0625 and type 3 gives 0.5. Type 4 jumps as soon as progress
// starts, type 5 when it is complete, and an unknown type gives 0, which stays at the source.
float AudioMixerTransitionWeight(int type, float t)
{
    const float clamped = std::clamp(t, 0.0f, 1.0f);
    switch (type)
    {
        case 0: return t;
        case 1: return clamped * clamped * (3.0f - 2.0f * clamped);
        case 2: return t * t;
        case 3: return std::sqrt(std::max(t, 0.0f));
        case 4: return t > 0.000000001f ? 1.0f : 0.0f;
        case 5: return t < 1.0f ? 0.0f : 1.0f;
        default: return 0.0f;
    }
}

const FMOD_DSP_PARAMETERDESC* AudioMixerDuckParameters()
{
    return g_AudioMixerDuckParameters;
}

// A compressor whose level detector can listen to another signal. For each frame it takes the
// loudest channel's power, smooths it into state.detector, derives a target gain from it every
// eighth frame and applies the gliding gain to in. The state carries over between blocks, so the
// glide does not depend on block boundaries.
void AudioMixerDuckProcess(AudioMixerDuckState& state, const float* in, const float* sideChain, float* out,
                           unsigned int frames, int channels, int sampleRate)
{
    const float* p = state.parameters;
    const float threshold = p[0], ratio = p[1], attack = p[2], release = p[3], makeup = p[4], knee = p[5], mix = p[6];
    const double perSecond = (double)sampleRate * (double)channels;
    // Share of the remaining difference the detector closes per step, chosen so that about 1% is
    // left after attack * perSecond steps. A time of zero gives 1, so the detector follows at
    // once; the test also avoids dividing by zero.
    const float a = attack * perSecond > 0.0 ? (float)(1.0 - std::pow(0.00999999, 1.0 / (attack * perSecond))) : 1.0f;
    const float r = release * perSecond > 0.0 ? (float)(1.0 - std::pow(0.00999999, 1.0 / (release * perSecond))) : 1.0f;
    const float m = std::pow(10.0f, 0.05f * makeup);
    // T and K are power ratios, hence the factor 0.1, while m is an amplitude and uses 0.05. With
    // a threshold of -10 dB, T is 10, so T * detector is 1 exactly at the threshold.
    const float T = std::pow(10.0f, -0.1f * threshold);
    const float K = std::pow(10.0f, -0.1f * knee);
    const float kneeDivisor = knee > 0.0f ? knee : 1.0f;
    // Exponent of the gain curve above the threshold: a ratio of 1 gives 0, meaning no reduction,
    // and a ratio of 2 gives -0.5. Ratios under 1 give a positive slope, which raises the gain.
    // The lower limit avoids dividing by zero.
    const float slope = 1.0f / std::max(ratio, 1e-6f) - 1.0f;
    for (unsigned int f = 0; f < frames; ++f)
    {
        // Starting from a tiny power instead of 0 keeps the logarithms and powers further down
        // away from zero.
        float level = 1e-11f;
        for (int c = 0; c < channels; ++c)
        {
            const float x = in[(size_t)f * channels + c];
            const float sc = sideChain != nullptr ? sideChain[(size_t)f * channels + c] : x;
            // mix fades the detector's input from the effect's own signal at 0 to the side chain
            // at 1. Without a side chain sc equals x, and mix changes nothing.
            const float v = x + (sc - x) * mix;
            level = std::max(level, v * v);
        }
        // Attack applies while the level is above the detector, release while it is below.
        state.detector += (level - state.detector) * (level > state.detector ? a : r) + 1e-16f;
        // A counter of 8 allows seven more steps after the one taken when it was set. Eight steps
        // of one eighth reach the target, and the costly log and pow calls run once in eight
        // frames.
        if (state.counter - 1 > 0)
        {
            --state.counter;
            state.gain += state.gainStep;
        }
        else
        {
            const float ratioPower = T * state.detector;
            float target;
            // More than knee dB below the threshold there is no reduction, just the make-up gain.
            if (ratioPower < K)
                target = m;
            else if (ratioPower < 1.0f / K)
            {
                // over runs from 0 at the lower edge of the knee to twice the knee at the upper
                // edge. The square bends the curve in gently and meets the straight part: at the
                // upper edge both formulas give m * 10^(0.05 * knee * slope).
                const float over = 10.0f * std::log10(ratioPower) + knee;
                target = m * std::pow(10.0f, over * over * slope * 0.5f * 0.025f / kneeDivisor);
            }
            else
                target = m * std::pow(ratioPower, slope * 0.5f);
            state.gainStep = (target - state.gain) * 0.125f;
            state.counter = 8;
            state.gain += state.gainStep;
        }
        for (int c = 0; c < channels; ++c)
            out[(size_t)f * channels + c] = in[(size_t)f * channels + c] * state.gain;
    }
}

// Derives the per-frame meter factors from the sample rate, so the meters move at the same speed
// at any rate. A rate of zero or less is taken as 48000. It leaves gains and flags alone.
void AudioMixerFaderSetRate(AudioMixerFaderState& state, int sampleRate)
{
    const double rate = sampleRate > 0 ? sampleRate : 48000;
    state.sampleRate = (int32_t)rate;
    // The mean square closes 99% of a difference in 0.3 seconds.
    state.rmsCoefficient = (float)(1.0 - std::pow(0.01, 1.0 / (0.3 * rate)));
    // The held peak falls by 10 dB per second once its hold has run out.
    state.peakDecay = (float)std::pow(10.0, -0.5 / rate);
    // The meter peak falls by 20 dB in 1.7 seconds, with no hold.
    state.peakFall = (float)std::pow(0.1, 1.0 / (1.7 * rate));
}

// Applies the group's gain, then meters and tracks the result; the flags decide which of these
// happen. Both measurements read out, so they see the level after the gain.
void AudioMixerFaderProcess(AudioMixerFaderState& state, const float* in, float* out, unsigned int frames, int channels)
{
    const size_t floats = (size_t)frames * (size_t)channels;
    // Gain changes under 0.001 are not ramped and leave currentGain as it is, so tiny differences
    // do not cause a ramp in each block.
    if ((state.flags & AudioMixerFaderState::kApplyGain) != 0 && std::fabs(state.targetGain - state.currentGain) >= 0.001f && frames > 0)
    {
        const float from = state.currentGain, to = state.targetGain;
        for (unsigned int f = 0; f < frames; ++f)
        {
            // With f + 1 the last frame lands exactly on the target. From 1 to 0.5 over 4 frames
            // the gains are 0.875, 0.75, 0.625 and 0.5, and the next block can go on with a
            // constant gain.
            const float g = from + (to - from) * (float)(f + 1) / (float)frames;
            for (int c = 0; c < channels; ++c)
                out[(size_t)f * channels + c] = in[(size_t)f * channels + c] * g;
        }
        state.currentGain = to;
    }
    else if ((state.flags & AudioMixerFaderState::kApplyGain) != 0 && state.currentGain != 1.0f)
    {
        for (size_t i = 0; i < floats; ++i)
            out[i] = in[i] * state.currentGain;
    }
    else
        std::memcpy(out, in, floats * sizeof(float));

    if ((state.flags & AudioMixerFaderState::kMeter) != 0)
    {
        // Channels beyond the eighth pass through without being metered.
        const int metered = std::min(channels, 8);
        // Counted in frames: a new peak stands still for two seconds before it decays.
        const float hold = 2.0f * (float)state.sampleRate;
        for (unsigned int f = 0; f < frames; ++f)
            for (int c = 0; c < metered; ++c)
            {
                const float x = out[(size_t)f * channels + c];
                state.rms[c] += (x * x - state.rms[c]) * state.rmsCoefficient;
                const float magnitude = std::fabs(x);
                if (magnitude >= state.peak[c])
                {
                    state.peak[c] = magnitude;
                    state.peakHold[c] = hold;
                }
                else if (state.peakHold[c] > 0.0f)
                    state.peakHold[c] -= 1.0f;
                else
                    state.peak[c] *= state.peakDecay;
                state.meterPeak[c] = std::max(magnitude, state.meterPeak[c] * state.peakFall);
            }
    }
    if ((state.flags & AudioMixerFaderState::kTrackLevel) != 0)
    {
        float peak = 0.0f;
        for (size_t i = 0; i < floats; ++i)
            peak = std::max(peak, std::fabs(out[i]));
        // Stored as a square, which is why Update compares it with the square of its threshold.
        std::atomic_ref<float>(state.level).store(peak * peak, std::memory_order_relaxed);
        std::atomic_ref<int32_t> countdown(state.countdown);
        const int32_t left = countdown.load(std::memory_order_relaxed);
        // Counts frames down and stops at 0, the value Update waits for. A countdown of -1 is left
        // alone, which is how Update marks a master that is already suspended.
        if (left > 0)
            countdown.store(std::max<int32_t>(0, left - (int32_t)frames), std::memory_order_relaxed);
    }
}

// ---- the runtime ----

AudioMixerMemory* AudioMixerMemory::Create(const void* constant, size_t size, FMOD::System* system, int startSnapshot,
                                           bool suspendEnabled)
{
    if (system == nullptr)
        return nullptr;
    const unsigned char* base = static_cast<const unsigned char*>(constant);
    const char* fault = nullptr;
    if (base == nullptr || size < sizeof(AudioMixerConstant) || reinterpret_cast<uintptr_t>(base) % 8 != 0)
        fault = "its header does not fit";
    AudioMixerMemory* memory = new AudioMixerMemory();
    memory->m_Base = base;
    memory->m_Size = size;
    if (fault == nullptr)
    {
        // The offsets must be resolved through this reference into the block. Resolve measures
        // from the field's own address, which the copy in m_Constant would falsify.
        const AudioMixerConstant& c = *reinterpret_cast<const AudioMixerConstant*>(base);
        memory->m_Constant = c;
        AudioMixerConstantReader reader(base, size);
        memory->m_GroupConstants = reader.Resolve<AudioMixerGroupConstant>(c.groups, c.groupCount, "the groups lie outside it");
        memory->m_EffectConstants = reader.Resolve<AudioMixerEffectConstant>(c.effects, c.effectCount, "the effects lie outside it");
        memory->m_SnapshotConstants = reader.Resolve<AudioMixerSnapshotConstant>(c.snapshots, c.snapshotCount, "the snapshots lie outside it");
        memory->m_ExposedIndices = reader.Resolve<uint32_t>(c.exposedIndices, c.exposedCount, "the exposed parameters lie outside it");
        const char* groupNames = reader.Resolve<char>(c.groupNames, c.groupNamesSize, "the group names lie outside it");
        const char* pluginNames = reader.Resolve<char>(c.pluginNames, c.pluginNamesSize, "the plug-in names lie outside it");
        // A count of zero passes Resolve without a fault, so empty lists of groups or snapshots
        // have to be refused here.
        if (c.groupCount == 0)
            reader.Fail("it has no groups");
        if (c.snapshotCount == 0)
            reader.Fail("it has no snapshots");
        if (reader.Fault() == nullptr)
            reader.Strings(groupNames, c.groupNamesSize, c.groupCount, memory->m_GroupNames, "a group name is not terminated");
        if (reader.Fault() == nullptr && pluginNames != nullptr)
        {
            // As many names as the text holds: each must end inside it.
            uint32_t count = 0;
            for (uint32_t i = 0; i < c.pluginNamesSize; ++i)
                count += pluginNames[i] == '\0' ? 1u : 0u;
            if (c.pluginNamesSize > 0 && pluginNames[c.pluginNamesSize - 1] != '\0')
                reader.Fail("a plug-in name is not terminated");
            else
                reader.Strings(pluginNames, c.pluginNamesSize, count, memory->m_PluginNames, "a plug-in name is not terminated");
        }
        int masters = 0;
        for (uint32_t g = 0; g < c.groupCount && reader.Fault() == nullptr; ++g)
        {
            const AudioMixerGroupConstant& group = memory->m_GroupConstants[g];
            if (group.volumeIndex >= c.valueCount || group.pitchIndex >= c.valueCount)
                reader.Fail("a group's parameter index is out of range");
            if (group.parent == -1)
                ++masters;
            else if (group.parent < 0 || (uint32_t)group.parent >= c.groupCount)
                reader.Fail("a group's parent is out of range");
            // Every chain of parents ends at the master.
            int32_t at = (int32_t)g;
            // A chain without a loop visits at most groupCount groups before it reaches -1. If at
            // is still not negative after groupCount + 1 moves, a group was visited twice.
            for (uint32_t step = 0; at >= 0 && (uint32_t)at < c.groupCount && step <= c.groupCount; ++step)
                at = memory->m_GroupConstants[at].parent;
            if (at >= 0)
                reader.Fail("the groups' parents form a loop");
        }
        // Build and Update look for the group whose parent is -1 and rely on there being exactly
        // one.
        if (reader.Fault() == nullptr && masters != 1)
            reader.Fail("it has no single master group");
        for (uint32_t e = 0; e < c.effectCount && reader.Fault() == nullptr; ++e)
        {
            const AudioMixerEffectConstant& effect = memory->m_EffectConstants[e];
            if (effect.groupIndex >= c.groupCount)
                reader.Fail("an effect's group is out of range");
            // -1 stands for no target; anything else must be a valid index, since Build and Update
            // index the effects with it.
            if (effect.sendTarget < -1 || (effect.sendTarget >= 0 && (uint32_t)effect.sendTarget >= c.effectCount))
                reader.Fail("an effect's send target is out of range");
            if (effect.wetLevelIndex < -1 || (effect.wetLevelIndex >= 0 && (uint32_t)effect.wetLevelIndex >= c.valueCount))
                reader.Fail("an effect's wet level index is out of range");
            const uint32_t* indices = reader.Resolve<uint32_t>(effect.parameterIndices, effect.parameterCount, "an effect's parameters lie outside it");
            for (uint32_t i = 0; i < effect.parameterCount && indices != nullptr; ++i)
                if (indices[i] >= c.valueCount)
                    reader.Fail("an effect's parameter index is out of range");
        }
        for (uint32_t s = 0; s < c.snapshotCount && reader.Fault() == nullptr; ++s)
        {
            const AudioMixerSnapshotConstant& snapshot = memory->m_SnapshotConstants[s];
            // TransitionToSnapshot reads one value for each entry of m_Target, which has
            // valueCount entries, so a shorter snapshot would be read past its end.
            if (snapshot.valueCount != c.valueCount)
                reader.Fail("a snapshot's value count differs from the parameter count");
            // Resolved only to check the range; TransitionToSnapshot resolves the values again
            // when it needs them.
            reader.Resolve<float>(snapshot.values, snapshot.valueCount, "a snapshot's values lie outside it");
            const uint32_t* indices = reader.Resolve<uint32_t>(snapshot.overrideIndices, snapshot.overrideCount, "a snapshot's overrides lie outside it");
            reader.Resolve<int32_t>(snapshot.overrideTypes, snapshot.overrideCount, "a snapshot's overrides lie outside it");
            for (uint32_t i = 0; i < snapshot.overrideCount && indices != nullptr; ++i)
                if (indices[i] >= c.valueCount)
                    reader.Fail("a snapshot's override index is out of range");
        }
        for (uint32_t i = 0; i < c.exposedCount && reader.Fault() == nullptr; ++i)
            if (memory->m_ExposedIndices[i] >= c.valueCount)
                reader.Fail("an exposed parameter index is out of range");
        fault = reader.Fault();
    }
    if (fault != nullptr)
    {
        ErrorStringFormat("AudioMixer: the mixer data is damaged (%s)", fault);
        delete memory;
        return nullptr;
    }
    // Build may stop after creating FMOD objects; deleting the object releases those through its
    // destructor.
    if (!memory->Build(system, startSnapshot, suspendEnabled))
    {
        delete memory;
        return nullptr;
    }
    return memory;
}

// Plug-in types are numbered upwards from kAudioMixerFirstPluginName. Any other type gets a
// non-null string as well, so the result can go straight into strcmp and %s.
const char* AudioMixerMemory::PluginName(int type) const
{
    const int index = type - kAudioMixerFirstPluginName;
    return index >= 0 && index < (int)m_PluginNames.size() ? m_PluginNames[(size_t)index] : "";
}

// Creates the FMOD graph in an order that matters: groups, side-chain buffers, effects, VU faders,
// dry paths, and then the release of the bypasses. Only a missing mute group makes it fail. A
// group or effect that can't be created stays null and is skipped from then on.
bool AudioMixerMemory::Build(FMOD::System* system, int startSnapshot, bool suspendEnabled)
{
    m_System = system;
    const AudioMixerConstant& c = m_Constant;
    const size_t groups = c.groupCount, effects = c.effectCount, values = c.valueCount;
    // DSP contexts will point into m_Fader, m_VU, m_Effects and m_SideChain, so none of these
    // vectors may be resized after their assignment here.
    m_Groups.assign(groups, nullptr);
    m_VUFaders.assign(groups, nullptr);
    m_Fader.assign(groups, AudioMixerFaderState());
    m_VU.assign(groups, AudioMixerFaderState());
    m_Effects.assign(effects, EffectRecord());
    // Every effect and every group's fader may get a context: none moves once a DSP points at it.
    m_Contexts.assign(effects + groups, DSPContext());
    m_Source.assign(values, 0.0f);
    m_Current.assign(values, 0.0f);
    m_Previous.assign(values, 0.0f);
    m_Target.assign(values, 0.0f);
    m_BlendFrom.assign(values, 0.0f);
    m_Changed.assign(values, 0);
    m_LevelChanged.assign(effects, 0);
    // Minus infinity means the parameter is not set. SetExposedParameter refuses non-finite
    // values, so a caller can't store the marker by accident.
    m_Exposed.assign(c.exposedCount, -std::numeric_limits<float>::infinity());

    if (!AudioMixerKitCall(system->createChannelGroup("MuteGroup", &m_MuteGroup), __LINE__))
        return false;
    // The master group is attached below this muted group, so the mixer stays silent for as long
    // as it hangs there.
    AudioMixerKitCall(m_MuteGroup->setMute(true), __LINE__);

    // These defaults stay in force if the queries below fail.
    int rate = 48000, outputChannels = 8;
    unsigned int bufferLength = 1024;
    int bufferCount = 0;
    AudioMixerKitCall(system->getSoftwareFormat(&rate, nullptr, &outputChannels, nullptr, nullptr, nullptr), __LINE__);
    // A channel count that is not positive can't size the side-chain buffers, so it is derived
    // from the speaker mode instead.
    if (outputChannels <= 0)
    {
        int speakerMode = FMOD_SPEAKERMODE_STEREO;
        system->getSpeakerMode(&speakerMode);
        outputChannels = FMOD_SpeakerModeChannels(speakerMode);
    }
    AudioMixerKitCall(system->getDSPBufferSize(&bufferLength, &bufferCount), __LINE__);
    m_SampleRate = rate > 0 ? rate : 48000;

    int master = 0;
    for (size_t g = 0; g < groups; ++g)
    {
        AudioMixerKitCall(system->createChannelGroup(m_GroupNames[g], &m_Groups[g]), __LINE__);
        AudioMixerFaderSetRate(m_Fader[g], m_SampleRate);
        AudioMixerFaderSetRate(m_VU[g], m_SampleRate);
        m_Fader[g].targetGain = m_Fader[g].currentGain = 1.0f;
        m_VU[g].targetGain = m_VU[g].currentGain = 1.0f;
        // Each group starts with its VU fader applying the volume. An embedded fader among its
        // effects takes this job over further down.
        m_VU[g].flags = AudioMixerFaderState::kApplyGain;
        if (m_GroupConstants[g].parent == -1)
        {
            master = (int)g;
            m_VU[g].flags |= AudioMixerFaderState::kMeter;
        }
    }
    // A separate pass, because a parent may come later in the list than its child and must exist
    // before the child is attached.
    for (size_t g = 0; g < groups; ++g)
    {
        if (m_Groups[g] == nullptr)
            continue;
        const int32_t parent = m_GroupConstants[g].parent;
        FMOD::ChannelGroup* target = parent == -1 ? m_MuteGroup : m_Groups[(size_t)parent];
        if (target != nullptr)
            AudioMixerKitCall(target->addGroup(m_Groups[g]), __LINE__);
    }

    // Side-chain buffers: for every ducker, receiver and plug-in that is a side-chain target.
    m_SideChainFloats = (size_t)bufferLength * (size_t)outputChannels;
    std::vector<AudioPluginWrapper*> plugins;
    AudioPluginWrapper** pluginList = nullptr;
    const int pluginCount = RefreshAudioPlugins(&pluginList);
    auto findPlugin = [&](const char* name) -> AudioPluginWrapper* {
        for (int i = 0; i < pluginCount; ++i)
            if (std::strcmp(pluginList[i]->GetDefinition().name, name) == 0)
                return pluginList[i];
        return nullptr;
    };
    // Buffers are counted first and allotted in one vector afterwards, since growing it after
    // handing out pointers would leave them dangling.
    std::vector<int> sideChainOf(effects, -1);
    int sideChains = 0;
    for (size_t e = 0; e < effects; ++e)
    {
        const int32_t type = m_EffectConstants[e].type;
        bool needs = type == kAudioMixerDuckVolume || type == kAudioMixerReceive;
        if (type == 0 || type >= kAudioMixerFirstPluginName)
            if (AudioPluginWrapper* wrapper = findPlugin(PluginName(type)))
                needs = (wrapper->GetDefinition().flags & kAudioEffectSideChainTarget) != 0;
        if (needs)
            sideChainOf[e] = sideChains++;
    }
    m_SideChain.assign((size_t)sideChains * m_SideChainFloats, 0.0f);
    // Finished for all effects before the first DSP is made, because a send may target an effect
    // that comes after it in the list.
    for (size_t e = 0; e < effects; ++e)
        if (sideChainOf[e] >= 0)
            m_Effects[e].sideChain = m_SideChain.data() + (size_t)sideChainOf[e] * m_SideChainFloats;

    // Fills in what the four built-in kinds have in common. The context must be an element of
    // m_Contexts, as its address goes into the description and has to stay valid for the life of
    // the DSP.
    auto describe = [&](DSPContext& context, int kind) {
        context.kind = kind;
        context.sampleRate = m_SampleRate;
        context.sideChainFloats = m_SideChainFloats;
        FMOD_DSP_DESCRIPTION description = {};
        description.read = &AudioMixerRead;
        description.userdata = &context;
        return description;
    };

    for (size_t e = 0; e < effects; ++e)
    {
        const AudioMixerEffectConstant& effect = m_EffectConstants[e];
        EffectRecord& record = m_Effects[e];
        DSPContext& context = m_Contexts[e];
        context.effect = &record;
        context.sideChain = record.sideChain;
        FMOD::DSP* dsp = nullptr;
        switch (effect.type)
        {
            case kAudioMixerDuckVolume:
            {
                FMOD_DSP_DESCRIPTION description = describe(context, kAudioMixerKindDuck);
                std::strncpy(description.name, "Duck Volume", sizeof(description.name) - 1);
                description.numparameters = kAudioMixerDuckParameterCount;
                description.paramdesc = g_AudioMixerDuckParameters;
                description.setparameter = &AudioMixerDuckSetParameter;
                description.getparameter = &AudioMixerDuckGetParameter;
                for (int i = 0; i < kAudioMixerDuckParameterCount; ++i)
                    context.duck.parameters[i] = g_AudioMixerDuckParameters[i].defaultval;
                AudioMixerKitCall(system->createDSP(&description, &dsp), __LINE__);
                break;
            }
            case kAudioMixerReceive:
            {
                FMOD_DSP_DESCRIPTION description = describe(context, kAudioMixerKindReceive);
                std::strncpy(description.name, "Receive", sizeof(description.name) - 1);
                AudioMixerKitCall(system->createDSP(&description, &dsp), __LINE__);
                break;
            }
            case kAudioMixerSend:
            {
                // Without a target that owns a buffer there is nowhere to send to, so no DSP is
                // created and the check after the switch reports it.
                if (effect.sendTarget < 0 || m_Effects[(size_t)effect.sendTarget].sideChain == nullptr)
                    break;
                // A send writes into its target's buffer, not into one of its own.
                context.sideChain = m_Effects[(size_t)effect.sendTarget].sideChain;
                FMOD_DSP_DESCRIPTION description = describe(context, kAudioMixerKindSend);
                std::strncpy(description.name, "Send", sizeof(description.name) - 1);
                AudioMixerKitCall(system->createDSP(&description, &dsp), __LINE__);
                break;
            }
            case kAudioMixerEmbeddedFader:
            {
                context.fader = &m_Fader[effect.groupIndex];
                // The volume moves from the VU fader to this position in the effect chain.
                // Clearing the other flag keeps the gain from being applied twice.
                m_Fader[effect.groupIndex].flags |= AudioMixerFaderState::kApplyGain;
                m_VU[effect.groupIndex].flags &= ~(uint32_t)AudioMixerFaderState::kApplyGain;
                FMOD_DSP_DESCRIPTION description = describe(context, kAudioMixerKindFader);
                std::strncpy(description.name, "EmbeddedFader", sizeof(description.name) - 1);
                AudioMixerKitCall(system->createDSP(&description, &dsp), __LINE__);
                break;
            }
            default:
                if (effect.type == 0 || effect.type >= kAudioMixerFirstPluginName)
                {
                    AudioPluginWrapper* wrapper = findPlugin(PluginName(effect.type));
                    if (wrapper != nullptr)
                        dsp = CreateEffectDSP(*wrapper, system, nullptr, record.sideChain, nullptr, nullptr);
                    if (dsp == nullptr)
                        ErrorStringFormat("Audio effect %s could not be found. Check that the project contains the correct "
                                          "native audio plugin libraries and that the importer settings are set up correctly.",
                                          PluginName(effect.type));
                }
                else
                {
                    const FMOD_DSP_TYPE type = (FMOD_DSP_TYPE)(effect.type == -1 ? 1 : effect.type);
                    if (system->createDSPByType(type, &dsp) != FMOD_OK)
                    {
                        dsp = nullptr;
                        ErrorString("Could not initialise internal audio effect");
                    }
                }
                break;
        }
        if (dsp == nullptr)
        {
            ErrorStringFormat("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n",
                              (int)effect.type);
            // The record keeps its null DSP, which Update and Destroy skip.
            continue;
        }
        record.dsp = dsp;
        // Units are inserted bypassed and switched on together once the links are complete, so no
        // effect processes sound in a half-built chain.
        AudioMixerKitCall(dsp->setBypass(true), __LINE__);
        if (FMOD::ChannelGroup* group = m_Groups[effect.groupIndex])
            AudioMixerKitCall(group->addDSP(dsp, nullptr), __LINE__);
    }

    for (size_t g = 0; g < groups; ++g)
    {
        // A group with an embedded fader needs no VU fader, except the master, whose kMeter flag
        // keeps one for metering.
        if (m_Groups[g] == nullptr || (m_VU[g].flags & (AudioMixerFaderState::kApplyGain | AudioMixerFaderState::kMeter)) == 0)
            continue;
        // The contexts of the VU faders follow those of the effects in m_Contexts: with 5 effects,
        // group 2 uses entry 7.
        DSPContext& context = m_Contexts[effects + g];
        context.fader = &m_VU[g];
        FMOD_DSP_DESCRIPTION description = describe(context, kAudioMixerKindFader);
        std::strncpy(description.name, "VUFader", sizeof(description.name) - 1);
        if (AudioMixerKitCall(system->createDSP(&description, &m_VUFaders[g]), __LINE__))
        {
            AudioMixerKitCall(m_VUFaders[g]->setBypass(true), __LINE__);
            AudioMixerKitCall(m_Groups[g]->addDSP(m_VUFaders[g], nullptr), __LINE__);
        }
    }

    // Must come after the units have been added, because ConnectDryPath links the neighbours an
    // effect has at that moment. Effects without a wet level need no dry path.
    for (size_t e = 0; e < effects; ++e)
        if (m_Effects[e].dsp != nullptr && m_EffectConstants[e].wetLevelIndex >= 0)
            ConnectDryPath(e);

    for (EffectRecord& record : m_Effects)
        if (record.dsp != nullptr)
            AudioMixerKitCall(record.dsp->setBypass(false), __LINE__);
    for (FMOD::DSP* fader : m_VUFaders)
        if (fader != nullptr)
            AudioMixerKitCall(fader->setBypass(false), __LINE__);
    if (suspendEnabled)
    {
        m_VU[(size_t)master].flags |= AudioMixerFaderState::kTrackLevel;
        // One second in frames. At 48000 and 1024 frames per block the mixer brings it to 0 in 47
        // blocks.
        m_VU[(size_t)master].countdown = m_SampleRate;
    }
    const int start = std::clamp(startSnapshot, 0, (int)c.snapshotCount - 1);
    // A time of 0 makes the following Update finish the transition in one step. That first Update
    // treats each value as changed and so sets up the whole graph, and its threshold of 0 can't
    // trigger a suspension, because the stored level is never negative.
    TransitionToSnapshot(start, 0.0f);
    Update(0.0f, 0.0f);
    return true;
}

// Leaves record.wet and record.dry for Update, which sets their mix and skips a null one. If a
// neighbour can't be found, the effect simply runs without a dry path.
void AudioMixerMemory::ConnectDryPath(size_t e)
{
    // The unit below the effect feeds the unit above it directly as well: the effect's output
    // link carries the wet level, the new one the dry.
    EffectRecord& record = m_Effects[e];
    FMOD::DSP* below = nullptr;
    FMOD::DSP* above = nullptr;
    if (!AudioMixerKitCall(record.dsp->getInput(0, &below, nullptr), __LINE__) ||
        !AudioMixerKitCall(record.dsp->getOutput(0, &above, &record.wet), __LINE__))
        return;
    if (!AudioMixerKitCall(above->addInput(below, &record.dry), __LINE__))
        record.dry = nullptr;
}

// The group index is not checked and must be valid. A group that could not be created reports a
// pitch of 1.
float AudioMixerMemory::GetGroupPitch(int group) const
{
    float pitch = 1.0f;
    if (FMOD::ChannelGroup* g = m_Groups[(size_t)group])
        g->getPitch(&pitch);
    return pitch;
}

// Sets up the transition only; values move with the next Update. An index out of range is clamped
// to the nearest snapshot.
void AudioMixerMemory::TransitionToSnapshot(int snapshot, float time)
{
    snapshot = std::clamp(snapshot, 0, (int)m_Constant.snapshotCount - 1);
    const AudioMixerSnapshotConstant& s = m_SnapshotConstants[snapshot];
    AudioMixerConstantReader reader(m_Base, m_Size);
    const float* values = reader.Resolve<float>(s.values, s.valueCount, "");
    // Starts from the values in force now, not from the previous snapshot, so a transition that
    // interrupts another one goes on without a jump.
    m_Source = m_Current;
    for (size_t i = 0; i < m_Target.size(); ++i)
        m_Target[i] = values != nullptr ? values[i] : 0.0f;
    m_CurrentSnapshot = snapshot;
    m_PlainBlend = false;
    m_Progress = 0.0f;
    m_TransitionTime = time;
}

// Blends linearly from snapshot a to b, whatever the current values are and without the snapshot's
// transition types. The first call serves only to load a's values into m_Target, from where they
// are saved before b replaces them.
void AudioMixerMemory::BlendSnapshots(int a, int b, float time)
{
    TransitionToSnapshot(a, 0.0f);
    m_BlendFrom = m_Target;
    TransitionToSnapshot(b, time);
    // Has to follow both calls, since TransitionToSnapshot clears the flag.
    m_PlainBlend = true;
}

// Stays in force over snapshots and transitions until it is cleared. It takes effect at the next
// Update; unknown indices and non-finite values are ignored.
void AudioMixerMemory::SetExposedParameter(int exposed, float value)
{
    if (exposed >= 0 && exposed < (int)m_Exposed.size() && std::isfinite(value))
        m_Exposed[(size_t)exposed] = value;
}

// From the next Update on the parameter follows the snapshot values again.
void AudioMixerMemory::ClearExposedParameter(int exposed)
{
    if (exposed >= 0 && exposed < (int)m_Exposed.size())
        m_Exposed[(size_t)exposed] = -std::numeric_limits<float>::infinity();
}

// True as soon as one group has a channel. A group that is null or whose query fails counts as
// having none.
bool AudioMixerMemory::MasterTreePlays() const
{
    for (FMOD::ChannelGroup* group : m_Groups)
    {
        int channels = 0;
        if (group != nullptr && group->getNumChannels(&channels) == FMOD_OK && channels > 0)
            return true;
    }
    return false;
}

// Runs in fixed stages: blend the values, lay the exposed ones over them, mark what changed, then
// push to groups, wet levels and effects, and finally look at suspension. dt counts in the same
// unit as the transition time; suspendThreshold is a linear amplitude.
void AudioMixerMemory::Update(float dt, float suspendThreshold)
{
    // A time of zero or less completes at once, which also avoids the division. With a time of 2
    // and a dt of 0.5, the first step reaches 0.25.
    m_Progress = m_TransitionTime <= 0.0f ? 1.0f : std::min(1.0f, m_Progress + dt / m_TransitionTime);
    const AudioMixerSnapshotConstant& snapshot = m_SnapshotConstants[m_CurrentSnapshot];
    AudioMixerConstantReader reader(m_Base, m_Size);
    const uint32_t* overrideIndices = reader.Resolve<uint32_t>(snapshot.overrideIndices, snapshot.overrideCount, "");
    const int32_t* overrideTypes = reader.Resolve<int32_t>(snapshot.overrideTypes, snapshot.overrideCount, "");
    const size_t values = m_Current.size();
    for (size_t i = 0; i < values; ++i)
    {
        if (m_PlainBlend)
        {
            const float a = m_BlendFrom[i], b = m_Target[i];
            // Halfway from -20 to 0 gives -10. Equal ends skip the arithmetic, so the value stays
            // exact.
            m_Current[i] = a == b ? b : a + m_Progress * (b - a);
            continue;
        }
        int type = snapshot.transitionType;
        // An override replaces the snapshot's transition type for one value. The search does not
        // stop at a match, so the last entry for an index wins.
        for (uint32_t o = 0; o < snapshot.overrideCount && overrideIndices != nullptr && overrideTypes != nullptr; ++o)
            if (overrideIndices[o] == i)
                type = overrideTypes[o];
        const float source = m_Source[i], target = m_Target[i];
        // Types 4 and 5 pick one end directly, so the result is exactly that value and free of the
        // rounding in source + (target - source).
        if (type == 4)
            m_Current[i] = m_Progress > 0.000000001f ? target : source;
        else if (type == 5)
            m_Current[i] = m_Progress < 1.0f ? source : target;
        else
            m_Current[i] = source + AudioMixerTransitionWeight(type, m_Progress) * (target - source);
    }
    // Comes after the blend so that exposed values win, and before the comparison so that setting
    // or clearing one counts as a change.
    for (size_t e = 0; e < m_Exposed.size(); ++e)
        if (m_Exposed[e] != -std::numeric_limits<float>::infinity())
            m_Current[m_ExposedIndices[e]] = m_Exposed[e];
    // Later stages call FMOD only for marked values. The first run marks all of them, because
    // nothing has been passed on yet.
    for (size_t i = 0; i < values; ++i)
        m_Changed[i] = m_FirstUpdate || m_Current[i] != m_Previous[i];

    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        const AudioMixerGroupConstant& group = m_GroupConstants[g];
        FMOD::ChannelGroup* kitGroup = m_Groups[g];
        if (m_Changed[group.volumeIndex])
        {
            // Only the fader that carries kApplyGain gets the gain; the mixer thread ramps to it
            // in its next block.
            const float gain = AudioMixerDbToGain(m_Current[group.volumeIndex]);
            if ((m_VU[g].flags & AudioMixerFaderState::kApplyGain) != 0)
                std::atomic_ref<float>(m_VU[g].targetGain).store(gain, std::memory_order_relaxed);
            if ((m_Fader[g].flags & AudioMixerFaderState::kApplyGain) != 0)
                std::atomic_ref<float>(m_Fader[g].targetGain).store(gain, std::memory_order_relaxed);
            // The faders' gain is invisible to the kit: it is told how loud the group is heard.
            if (kitGroup != nullptr)
                AudioMixerKitCall(kitGroup->setAudibilityFactor(gain), __LINE__);
        }
        if (m_Changed[group.pitchIndex] && kitGroup != nullptr)
            AudioMixerKitCall(kitGroup->setPitch(m_Current[group.pitchIndex]), __LINE__);
    }

    // Wet levels first: a dry path reads its send target's level.
    std::vector<uint8_t>& levelChanged = m_LevelChanged;
    std::fill(levelChanged.begin(), levelChanged.end(), 0);
    for (size_t e = 0; e < m_Effects.size(); ++e)
    {
        const AudioMixerEffectConstant& effect = m_EffectConstants[e];
        // The levels are stored for sends too, whose read callback scales with them directly.
        if (effect.wetLevelIndex >= 0 && m_Changed[(size_t)effect.wetLevelIndex])
        {
            std::atomic_ref<float>(m_Effects[e].wetLevel).store(AudioMixerDbToGain(m_Current[(size_t)effect.wetLevelIndex]), std::memory_order_relaxed);
            levelChanged[e] = 1;
        }
    }

    AudioMixerConstantReader effectReader(m_Base, m_Size);
    for (size_t e = 0; e < m_Effects.size(); ++e)
    {
        const AudioMixerEffectConstant& effect = m_EffectConstants[e];
        EffectRecord& record = m_Effects[e];
        if (record.dsp == nullptr)
            continue;
        const float level = record.wetLevel;
        // The dry mix depends on the target's level as well, so a change there has to refresh this
        // effect even if its own level stayed the same.
        const bool targetChanged = effect.sendTarget >= 0 && levelChanged[(size_t)effect.sendTarget] != 0;
        if (levelChanged[e] != 0 || targetChanged)
        {
            const float targetLevel = effect.sendTarget >= 0 ? m_Effects[(size_t)effect.sendTarget].wetLevel : 1.0f;
            if (record.wet != nullptr)
                AudioMixerKitCall(record.wet->setMix(level), __LINE__);
            // With a level of 0.25 and a target level of 0.8, the dry path gets 0.75 * 0.8 = 0.6.
            // Without a send target the second factor is 1.
            if (record.dry != nullptr)
                AudioMixerKitCall(record.dry->setMix((1.0f - level) * targetLevel), __LINE__);
        }
        // Effects with a negative type are kept running, except a send at level 0. A send that
        // still has a level therefore ignores the bypass settings of its group and of itself.
        const bool eligible = effect.type >= 0 || (effect.type == kAudioMixerSend && level == 0.0f);
        const bool bypass = eligible && (level == 0.0f || m_GroupConstants[effect.groupIndex].bypassEffects != 0 || effect.bypass != 0);
        bool bypassed = false;
        // Asks FMOD for the current state first and switches only on a difference.
        if (AudioMixerKitCall(record.dsp->getBypass(&bypassed), __LINE__) && bypassed != bypass)
            AudioMixerKitCall(record.dsp->setBypass(bypass), __LINE__);
        // Position p in this list is the DSP's parameter number, and the entry is the index of its
        // value. Several parameters may share one value.
        const uint32_t* indices = effectReader.Resolve<uint32_t>(effect.parameterIndices, effect.parameterCount, "");
        for (uint32_t p = 0; p < effect.parameterCount && indices != nullptr; ++p)
        {
            if (!m_Changed[indices[p]])
                continue;
            const FMOD_RESULT result = record.dsp->setParameter((int)p, m_Current[indices[p]]);
            // FMOD_ERR_INVALID_FLOAT is passed over without a log entry; other failures are
            // reported.
            if (result != FMOD_ERR_INVALID_FLOAT)
                AudioMixerKitCall(result, __LINE__);
        }
    }
    // Must follow the last use of m_Changed's source values, as it makes the present values the
    // baseline for the next run.
    m_Previous = m_Current;
    m_FirstUpdate = false;

    // Suspension of a master that has been silent for a second.
    int master = 0;
    for (size_t g = 0; g < m_Groups.size(); ++g)
        if (m_GroupConstants[g].parent == -1)
            master = (int)g;
    AudioMixerFaderState& vu = m_VU[(size_t)master];
    std::atomic_ref<int32_t> countdown(vu.countdown);
    FMOD::ChannelGroup* masterGroup = m_Groups[(size_t)master];
    if (MasterTreePlays())
    {
        // The unit switched off, whatever the master's head is now.
        if (m_Suspended && m_SuspendedHead != nullptr)
            AudioMixerKitCall(m_SuspendedHead->setActive(true), __LINE__);
        m_SuspendedHead = nullptr;
        m_Suspended = false;
        // Renewed in each Update while a channel exists, so the second is counted from the moment
        // the last one is gone.
        if ((vu.flags & AudioMixerFaderState::kTrackLevel) != 0)
            countdown.store(m_SampleRate, std::memory_order_relaxed);
    }
    else if (!m_Suspended && (vu.flags & AudioMixerFaderState::kTrackLevel) != 0 &&
             std::atomic_ref<float>(vu.level).load(std::memory_order_relaxed) < suspendThreshold * suspendThreshold &&
             countdown.load(std::memory_order_relaxed) == 0)
    {
        // Keeps the mixer thread from counting on; the next playing channel sets a full second
        // again.
        countdown.store(-1, std::memory_order_relaxed);
        m_Suspended = true;
        // Switched off, the master's tree is not mixed at all.
        if (masterGroup != nullptr && AudioMixerKitCall(masterGroup->getDSPHead(&m_SuspendedHead), __LINE__) && m_SuspendedHead != nullptr)
            AudioMixerKitCall(m_SuspendedHead->setActive(false), __LINE__);
    }
}

// Releases units before the groups that contain them, and the mute group last because the master
// hangs below it. Pointers are cleared along the way, so a second call finds nothing left to
// release. The FMOD system must still exist at this point.
void AudioMixerMemory::Destroy()
{
    for (EffectRecord& record : m_Effects)
        if (record.dsp != nullptr)
        {
            AudioMixerKitCall(record.dsp->release(), __LINE__);
            record.dsp = nullptr;
        }
    for (FMOD::DSP*& fader : m_VUFaders)
        if (fader != nullptr)
        {
            AudioMixerKitCall(fader->release(), __LINE__);
            fader = nullptr;
        }
    for (FMOD::ChannelGroup*& group : m_Groups)
        if (group != nullptr)
        {
            AudioMixerKitCall(group->release(), __LINE__);
            group = nullptr;
        }
    if (m_MuteGroup != nullptr)
        AudioMixerKitCall(m_MuteGroup->release(), __LINE__);
    m_MuteGroup = nullptr;
    if (m_System != nullptr)
        AudioMixerKitCall(m_System->update(), __LINE__);
}

// The body runs before the member vectors are freed, so the DSP units are released while the
// contexts and buffers they point at still exist.
AudioMixerMemory::~AudioMixerMemory()
{
    Destroy();
}
