/*
 * Fills a static table of libsndfile functions from the shared library when LoadSndfile is first
 * called. The outcome, good or bad, is kept, so a failed load is not tried again and leaves the
 * pointers that Sndfile() exposes null.
 */
#include "Platform/RuntimeLibraries/SndfileLibrary.h"

#include "Platform/RuntimeLibraries/RuntimeLibrary.h"

namespace zolva
{
    namespace
    {
        SndfileEntryPoints s_SndfileEntries;

        bool OpenSndfile(std::string& error)
        {
            static const char* const kLibraries[] = {"libsndfile.so.1", nullptr};
            // Each row pairs a name with the address of the slot of that name.
            static const RuntimeSymbol kSymbols[] = {
#define ZOLVA_SNDFILE_SYMBOL(name) {#name, reinterpret_cast<void**>(&s_SndfileEntries.name)},
                ZOLVA_SNDFILE_ENTRIES(ZOLVA_SNDFILE_SYMBOL)
#undef ZOLVA_SNDFILE_SYMBOL
            };
            return OpenRuntimeLibraries(kLibraries, kSymbols, sizeof(kSymbols) / sizeof(kSymbols[0]), error);
        }

        RuntimeLibrarySet& SndfileSet()
        {
            static RuntimeLibrarySet* s_SndfileSet = new RuntimeLibrarySet(&OpenSndfile);
            return *s_SndfileSet;
        }
    }

    bool LoadSndfile(std::string* error) { return SndfileSet().Load(error); }
    const SndfileEntryPoints& Sndfile() { return s_SndfileEntries; }
}
