/*
 * Turns two kinds of integer code into something a caller can use: a result code into a fixed
 * English text, and a speaker mode into a number of channels. The two lookups are independent,
 * keep no changing state and allocate nothing, so they can be called in any order and from any
 * thread. Texts come from a constant table indexed directly by the code, which makes the order of
 * its entries part of the interface. Both functions take any int and answer an unlisted value with
 * a fallback instead of reporting a failure.
 */
#include "Platform/FMOD/FMODKit.h"

namespace
{
    // One text per code; the codes without a use in this kit keep a text so that a caller that
    // prints any code in the published range gets words, not a gap.
    const char* const kFmodResultTexts[96] = {
        /* 0 */ "No errors.",
        /* 1 */ "The call is not allowed in this state of the object.",
        /* 2 */ "No free voice is left to play on.",
        /* 3 */ "The voice was taken by a more important sound.",
        /* 4 */ "The remote end refused the connection.",
        /* 5 */ "The mixer took too long to answer.",
        /* 6 */ "The DDS data is not in a form the kit reads.",
        /* 7 */ "These units cannot be connected (the connection would form a loop).",
        /* 8 */ "The unit's sample format does not fit its neighbours.",
        /* 9 */ "No unit with that name or index was found.",
        /* 10 */ "The unit is running and cannot be changed now.",
        /* 11 */ "The unit has as many connections as it can take.",
        /* 12 */ "The file has no room for a tag this long.",
        /* 13 */ "The file is compressed in a way the kit does not decode.",
        /* 14 */ "The file's digital rights forbid playing it.",
        /* 15 */ "The effect data is damaged.",
        /* 16 */ "The hardware effects unit cannot be reached.",
        /* 17 */ "The effect kind is not known to the kit.",
        /* 18 */ "The source or destination of the copy is damaged.",
        /* 19 */ "The file could not be read: it is damaged or cut short.",
        /* 20 */ "The file could not be positioned where asked.",
        /* 21 */ "The medium holding the file went away during the read.",
        /* 22 */ "The end of the file came before the data asked for.",
        /* 23 */ "The file was not found.",
        /* 24 */ "The file could not be unwound.",
        /* 25 */ "The sound's data is in a format the kit does not support.",
        /* 26 */ "The web answer was not understood.",
        /* 27 */ "The server refused the request.",
        /* 28 */ "The server asks for a sign-in.",
        /* 29 */ "The server cannot be reached.",
        /* 30 */ "The server answered with a failure.",
        /* 31 */ "The web request took too long.",
        /* 32 */ "The kit is not initialised for this call.",
        /* 33 */ "The kit or handle is already set up; this cannot be done again.",
        /* 34 */ "The kit failed inside; its state is not what it expected.",
        /* 35 */ "A value is not a finite number.",
        /* 36 */ "The handle is no longer, or never was, valid.",
        /* 37 */ "A parameter is out of its range or not allowed here.",
        /* 38 */ "The position is past the end of the data.",
        /* 39 */ "The speaker mode or speaker is not available.",
        /* 40 */ "The synchronisation point does not belong to this sound.",
        /* 41 */ "The sound is too long for this kind of loop.",
        /* 42 */ "The hardware could not take the sound.",
        /* 43 */ "Not enough memory.",
        /* 44 */ "The memory cannot be used for sample data.",
        /* 45 */ "No sample memory is left on the device.",
        /* 46 */ "This is only possible on a 3D sound.",
        /* 47 */ "This is only possible on a hardware voice.",
        /* 48 */ "This is only possible on a software voice.",
        /* 49 */ "The web address could not be worked out.",
        /* 50 */ "The connection could not be made.",
        /* 51 */ "The web connection failed.",
        /* 52 */ "The address is not one the kit can open.",
        /* 53 */ "The network would wait; try again.",
        /* 54 */ "The data is not ready yet; try again later.",
        /* 55 */ "The output is in use by another program.",
        /* 56 */ "The output's buffer could not be made.",
        /* 57 */ "A call into the output's driver failed.",
        /* 58 */ "The output's devices could not be listed.",
        /* 59 */ "The output refused the sample format or rate.",
        /* 60 */ "The output could not be started.",
        /* 61 */ "The output has no hardware voices.",
        /* 62 */ "The output has no software mixing.",
        /* 63 */ "The sound's panning could not be set.",
        /* 64 */ "An output or codec plug-in is missing.",
        /* 65 */ "A plug-in lacks the resource it needs.",
        /* 66 */ "A plug-in was built for another kit version.",
        /* 67 */ "The recording device failed.",
        /* 68 */ "The reverb instance is not valid for this voice.",
        /* 69 */ "The subsound is already in use elsewhere.",
        /* 70 */ "The subsound is not allowed in this parent.",
        /* 71 */ "The subsound does not match the parent's format.",
        /* 72 */ "The tag was not found.",
        /* 73 */ "Too many voices are playing.",
        /* 74 */ "The track is not loaded.",
        /* 75 */ "The call is not implemented.",
        /* 76 */ "The driver is not there.",
        /* 77 */ "The device is busy.",
        /* 78 */ "The call could not complete in time.",
        /* 79 */ "The kit has not been initialised.",
        /* 80 */ "This is not supported by the kit or its output.",
        /* 81 */ "The kit's data file is not a current one.",
        /* 82 */ "The data's version does not match the kit's.",
        /* 83 */ "The event has already been loaded.",
        /* 84 */ "The event cannot be played now.",
        /* 85 */ "The event's data is damaged.",
        /* 86 */ "The event could not be found.",
        /* 87 */ "The event's data is too large.",
        /* 88 */ "The event's data file is missing.",
        /* 89 */ "The event kind is unknown.",
        /* 90 */ "The music data is not ready.",
        /* 91 */ "The music data could not be found.",
        /* 92 */ "The music has no callback to run.",
        /* 93 */ "The media player could not be started.",
        /* 94 */ "The media player failed.",
        /* 95 */ "The network data is damaged.",
    };
}

// Returns a pointer to a string literal, which lasts as long as the program. The caller must not
// free or change it, and may keep it without copying. The result is never null, because all 96
// table entries are filled and other codes get a text of their own.
const char* FMOD_ErrorString(int result)
{
    // The limit is tied to the table's 96 entries, so the last valid code is 95; both 96 and -1
    // give the fallback. The code is signed, so the lower test is needed to keep a negative value
    // from reading before the table. If the table grows, this limit has to grow with it, or the
    // new texts are never returned.
    if (result < 0 || result > 95)
        return "Unknown error.";
    // The code is the position in the table: 23 gives "The file was not found." and 43 gives "Not
    // enough memory." The numbers written beside the entries are only comments, so inserting or
    // removing a text in the middle would shift every later code without a compile error.
    return kFmodResultTexts[result];
}

// Gives the number of interleaved samples in one frame for a speaker mode. A block of 1024 frames
// in 5.1 therefore takes 1024 x 6 = 6144 samples. The result is between 1 and 8, never 0, so it
// can be used as a divisor.
int FMOD_SpeakerModeChannels(int speakerMode)
{
    // The counts are listed one by one because they do not rise evenly from mode to mode: there is
    // no entry for 3 or 7.
    switch (speakerMode)
    {
        case FMOD_SPEAKERMODE_MONO: return 1;
        case FMOD_SPEAKERMODE_STEREO: return 2;
        case FMOD_SPEAKERMODE_QUAD: return 4;
        case FMOD_SPEAKERMODE_SURROUND: return 5;
        // The low-frequency channel counts as a full channel, so 5.1 is 5 + 1 = 6 and 7.1 below is
        // 7 + 1 = 8.
        case FMOD_SPEAKERMODE_5POINT1: return 6;
        case FMOD_SPEAKERMODE_7POINT1: return 8;
        // Any other value, including one outside the enumeration, is treated as stereo. A caller
        // cannot tell this from a real stereo mode by the result, so it has to check the mode
        // itself if the difference matters.
        default: return 2;
    }
}
