#pragma once
// The libsndfile entry points of the content builder's sound encoding, opened at run time
// (RuntimeLibrary.h says why) by the first sound it encodes: a player that builds no sound never
// loads libsndfile nor its codecs (FLAC, Vorbis, Opus, MPEG audio). Callers load the set first and
// use Sndfile() only once that has succeeded.

#include <sndfile.h>

#include <string>

#define ZOLVA_SNDFILE_ENTRIES(X) \
    X(sf_open_virtual) X(sf_strerror) X(sf_writef_short) X(sf_writef_float) X(sf_command) X(sf_close)

namespace zolva
{
    struct SndfileEntryPoints
    {
#define ZOLVA_SNDFILE_SLOT(name) decltype(&::name) name = nullptr;
        ZOLVA_SNDFILE_ENTRIES(ZOLVA_SNDFILE_SLOT)
#undef ZOLVA_SNDFILE_SLOT
    };

    // Opens libsndfile: true when every entry point resolved, else the reason.
    bool LoadSndfile(std::string* error = nullptr);
    // The entry points; valid after LoadSndfile() returned true.
    const SndfileEntryPoints& Sndfile();
}
