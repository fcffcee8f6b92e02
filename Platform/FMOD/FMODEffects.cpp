// The kit's built-in units: a pass-through mixer unit, resonant low- and high-pass filters and an
// echo. Each is a described unit whose state is made by its create callback and freed by its
// release; the parameters go through the described-unit path (ranges checked by the kit).
#include "Platform/FMOD/FMODInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace
{
    // Each row gives a minimum, a maximum and a default, and its position is the parameter index.
    // Design() reads row 0 as the cutoff and row 1 as Q, so the rows cannot change places.
    const FMOD_DSP_PARAMETERDESC kLowpassParameters[] = {
        {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "Lowpass cutoff frequency in hz."},
        {1.0f, 10.0f, 1.0f, "Resonance", "", "Lowpass resonance Q value."},
    };
    // The row order matches the low-pass table because Design() takes both filters' values from
    // the same two slots.
    const FMOD_DSP_PARAMETERDESC kHighpassParameters[] = {
        {1.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "Highpass cutoff frequency in hz."},
        {1.0f, 10.0f, 1.0f, "Resonance", "", "Highpass resonance Q value."},
    };
    // The rows must stay in the order of the FMOD_DSP_ECHO_ indices used by the read callback,
    // with the delay first because SizeLine() reads slot 0. The decay is a plain multiplier: 0.5
    // halves each repeat, and at 1 the repeats do not fade.
    const FMOD_DSP_PARAMETERDESC kEchoParameters[] = {
        {10.0f, 5000.0f, 500.0f, "Delay", "ms", "Echo delay in ms."},
        {0.0f, 1.0f, 0.5f, "Decay", "%", "Echo decay per delay."},
        {0.0f, 16.0f, 0.0f, "Max channels", "channels", "Maximum channels supported."},
        {0.0f, 1.0f, 1.0f, "Drymix", "", "Volume of original signal to pass to output."},
        {0.0f, 1.0f, 1.0f, "Wetmix", "", "Volume of echo signal to pass to output."},
    };

    // One state type serves all four units, and its type field selects the part in use:
    // coefficients and history for the filters, the line for the echo, neither for the mixer.
    struct KitBuiltinState
    {
        FMOD_DSP_TYPE type = FMOD_DSP_TYPE_MIXER;
        int sampleRate = 48000;
        int channels = 2;
        float parameters[5] = {};
        // Filters: a biquad per channel (direct form I).
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        // The last two inputs and outputs of each channel, carried from one block to the next.
        // They are doubles because the outputs feed back into the recursion, where rounding would
        // build up.
        double x1[FMOD_MAX_OUTPUT_CHANNELS] = {}, x2[FMOD_MAX_OUTPUT_CHANNELS] = {};
        double y1[FMOD_MAX_OUTPUT_CHANNELS] = {}, y2[FMOD_MAX_OUTPUT_CHANNELS] = {};
        // Echo: one line of delay frames x channels.
        std::vector<float> line;
        // Counted in floats, not frames. It stays a multiple of the channel count, so it marks the
        // first channel of a frame.
        size_t lineAt = 0;

        // This must agree with Table(): a kind with a null table has to report 0 here, since the
        // defaults are copied from the table by this count.
        int ParameterCount() const
        {
            return type == FMOD_DSP_TYPE_ECHO ? 5 : type == FMOD_DSP_TYPE_MIXER ? 0 : 2;
        }
        const FMOD_DSP_PARAMETERDESC* Table() const
        {
            switch (type)
            {
                case FMOD_DSP_TYPE_LOWPASS: return kLowpassParameters;
                case FMOD_DSP_TYPE_HIGHPASS: return kHighpassParameters;
                case FMOD_DSP_TYPE_ECHO: return kEchoParameters;
                default: return nullptr;
            }
        }

        // The cookbook biquad for the cutoff and Q; the cutoff stays below the Nyquist frequency.
        void Design()
        {
            const double nyquist = 0.5 * sampleRate;
            // The cap is 0.499 of the sample rate. At 48000 Hz that is 23952, above the 22000 the
            // tables allow, so it has no effect; at 32000 Hz a cutoff of 22000 becomes 15968.
            const double cutoff = std::min((double)parameters[0], 0.499 * 2.0 * nyquist);
            const double q = std::max((double)parameters[1], 0.01);
            const double w = 2.0 * M_PI * cutoff / sampleRate;
            const double alpha = std::sin(w) / (2.0 * q);
            const double c = std::cos(w);
            // All coefficients are divided by a0 so that the read loop needs no division. For a
            // low-pass at 12000 Hz, rate 48000 and Q 1, c is 0, alpha 0.5 and a0 1.5, giving b0 =
            // b2 = 1/3, b1 = 2/3, a1 = 0 and a2 = 1/3.
            const double a0 = 1.0 + alpha;
            if (type == FMOD_DSP_TYPE_LOWPASS)
            {
                b0 = (1.0 - c) * 0.5 / a0;
                b1 = (1.0 - c) / a0;
            }
            else
            {
                b0 = (1.0 + c) * 0.5 / a0;
                b1 = -(1.0 + c) / a0;
            }
            b2 = b0;
            a1 = -2.0 * c / a0;
            a2 = (1.0 - alpha) / a0;
        }

        // The line for the delay; made on the main thread with the system's lock held, which the
        // mixer holds too.
        void SizeLine()
        {
            // A delay of 500 ms at 48000 Hz gives 24000 frames, or 48000 floats in stereo. At
            // least one frame is kept, so the line is not empty once sized.
            const size_t frames = std::max<size_t>(1, (size_t)std::lround((double)parameters[0] * 0.001 * sampleRate));
            // Besides resizing, this zeroes the line, so a change of delay drops the echoes still
            // sounding. The position restarts as well, because the old one could lie past the end
            // of a shorter line.
            line.assign(frames * (size_t)channels, 0.0f);
            lineAt = 0;
        }
    };

    KitBuiltinState* KitBuiltinOf(FMOD_DSP_STATE* state)
    {
        return state != nullptr ? static_cast<KitBuiltinState*>(state->plugindata) : nullptr;
    }

    FMOD_RESULT KitBuiltinRelease(FMOD_DSP_STATE* state)
    {
        // Clearing plugindata afterwards keeps a later callback from finding the freed state:
        // reading then copies the input through, and the parameter calls return an error.
        delete KitBuiltinOf(state);
        state->plugindata = nullptr;
        return FMOD_OK;
    }

    FMOD_RESULT KitBuiltinSetParameter(FMOD_DSP_STATE* state, int index, float value)
    {
        KitBuiltinState* s = KitBuiltinOf(state);
        if (s == nullptr || index < 0 || index >= s->ParameterCount())
            return FMOD_ERR_INVALID_PARAM;
        s->parameters[index] = value;
        // Filter coefficients are derived values, so either parameter requires a new design; the
        // history is kept and the signal runs on. For the echo only the delay rebuilds the line,
        // so decay and mix changes leave the stored echoes alone.
        if (s->type == FMOD_DSP_TYPE_LOWPASS || s->type == FMOD_DSP_TYPE_HIGHPASS)
            s->Design();
        else if (s->type == FMOD_DSP_TYPE_ECHO && index == FMOD_DSP_ECHO_DELAY)
            s->SizeLine();
        return FMOD_OK;
    }

    FMOD_RESULT KitBuiltinGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* text)
    {
        KitBuiltinState* s = KitBuiltinOf(state);
        if (s == nullptr || index < 0 || index >= s->ParameterCount())
            return FMOD_ERR_INVALID_PARAM;
        *value = s->parameters[index];
        // The text is optional, but a caller that passes a buffer must provide at least 32 bytes.
        if (text != nullptr)
            std::snprintf(text, 32, "%g", (double)s->parameters[index]);
        return FMOD_OK;
    }

    FMOD_RESULT KitBuiltinRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
    {
        KitBuiltinState* s = KitBuiltinOf(state);
        const int channels = std::min(inChannels, outChannels);
        const size_t floats = (size_t)length * (size_t)channels;
        if (s == nullptr || s->type == FMOD_DSP_TYPE_MIXER)
        {
            std::memcpy(out, in, floats * sizeof(float));
            return FMOD_OK;
        }
        if (s->type == FMOD_DSP_TYPE_ECHO)
        {
            const float decay = s->parameters[FMOD_DSP_ECHO_DECAYRATIO];
            const float dry = s->parameters[FMOD_DSP_ECHO_DRYMIX], wet = s->parameters[FMOD_DSP_ECHO_WETMIX];
            // The line is laid out for the channel count given at creation. With another count its
            // frames would not line up, so only the dry signal is written and the line stays as it
            // was.
            if (s->line.empty() || channels != s->channels)
            {
                for (size_t i = 0; i < floats; ++i)
                    out[i] = in[i] * dry;
                return FMOD_OK;
            }
            // The line holds what was heard one delay ago (input plus its own decayed echo).
            for (unsigned int f = 0; f < length; ++f)
            {
                float* slot = s->line.data() + s->lineAt;
                for (int c = 0; c < channels; ++c)
                {
                    const float x = in[(size_t)f * channels + c];
                    // The slot is read before it is overwritten. With decay 0.5 and both mixes at
                    // 1, a single input of 1 comes out as 1, then 1 a delay later, then 0.5, then
                    // 0.25: the decay first shows in the second echo.
                    const float echo = slot[c];
                    out[(size_t)f * channels + c] = x * dry + echo * wet;
                    slot[c] = x + echo * decay;
                }
                s->lineAt += (size_t)channels;
                // The line holds whole frames, so the position lands exactly on its end before
                // wrapping and a frame is never split.
                if (s->lineAt >= s->line.size())
                    s->lineAt = 0;
            }
            return FMOD_OK;
        }
        for (int c = 0; c < channels && c < FMOD_MAX_OUTPUT_CHANNELS; ++c)
        {
            // The history is worked on in locals and stored back after the block; without that
            // store each block would start from stale values and click at the seam.
            double x1 = s->x1[c], x2 = s->x2[c], y1 = s->y1[c], y2 = s->y2[c];
            for (unsigned int f = 0; f < length; ++f)
            {
                const double x = in[(size_t)f * channels + c];
                const double y = s->b0 * x + s->b1 * x1 + s->b2 * x2 - s->a1 * y1 - s->a2 * y2;
                // The older value has to be moved first; the other order would put the current
                // sample in both places.
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                out[(size_t)f * channels + c] = (float)y;
            }
            s->x1[c] = x1;
            s->x2[c] = x2;
            s->y1[c] = y1;
            s->y2[c] = y2;
        }
        return FMOD_OK;
    }

    FMOD_RESULT KitBuiltinReset(FMOD_DSP_STATE* state)
    {
        KitBuiltinState* s = KitBuiltinOf(state);
        if (s == nullptr)
            return FMOD_ERR_INVALID_HANDLE;
        std::fill(std::begin(s->x1), std::end(s->x1), 0.0);
        std::fill(std::begin(s->x2), std::end(s->x2), 0.0);
        std::fill(std::begin(s->y1), std::end(s->y1), 0.0);
        std::fill(std::begin(s->y2), std::end(s->y2), 0.0);
        // The line is silenced but keeps its length, and parameters and coefficients are
        // untouched, so the unit can go on without a new design.
        std::fill(s->line.begin(), s->line.end(), 0.0f);
        s->lineAt = 0;
        return FMOD_OK;
    }
}

// Builds the state with its defaults and fills in a description that points to it. On false, for
// an unlisted type or a failed allocation of the state, the description is left unchanged.
bool fmodkit::DescribeBuiltinDSP(FMOD_DSP_TYPE type, int sampleRate, int channels, FMOD_DSP_DESCRIPTION& description)
{
    const char* name = nullptr;
    switch (type)
    {
        case FMOD_DSP_TYPE_MIXER: name = "FMOD Mixer"; break;
        case FMOD_DSP_TYPE_LOWPASS: name = "FMOD Lowpass"; break;
        case FMOD_DSP_TYPE_HIGHPASS: name = "FMOD Highpass"; break;
        case FMOD_DSP_TYPE_ECHO: name = "FMOD Echo"; break;
        default: return false;
    }
    KitBuiltinState* state = new (std::nothrow) KitBuiltinState();
    if (state == nullptr)
        return false;
    // Type, rate and channels must be set before the steps below: the type selects the table, the
    // rate enters Design() and SizeLine(), and the channel count sets the line's layout.
    state->type = type;
    state->sampleRate = sampleRate > 0 ? sampleRate : 48000;
    state->channels = std::clamp(channels, 1, (int)FMOD_MAX_OUTPUT_CHANNELS);
    const FMOD_DSP_PARAMETERDESC* table = state->Table();
    for (int i = 0; i < state->ParameterCount(); ++i)
        state->parameters[i] = table[i].defaultval;
    if (type == FMOD_DSP_TYPE_LOWPASS || type == FMOD_DSP_TYPE_HIGHPASS)
        state->Design();
    else if (type == FMOD_DSP_TYPE_ECHO)
        state->SizeLine();
    description = FMOD_DSP_DESCRIPTION();
    std::snprintf(description.name, sizeof(description.name), "%s", name);
    description.version = 0x00010000;
    description.release = &KitBuiltinRelease;
    description.read = &KitBuiltinRead;
    description.reset = &KitBuiltinReset;
    // The new state leaves through userdata, whereas the callbacks look for it in plugindata; from
    // here on the description holds the only pointer to it.
    description.userdata = state;
    description.numparameters = state->ParameterCount();
    description.paramdesc = table;
    // The mixer has no parameters, so its two parameter callbacks stay unset.
    if (description.numparameters > 0)
    {
        description.setparameter = &KitBuiltinSetParameter;
        description.getparameter = &KitBuiltinGetParameter;
    }
    return true;
}
