/*
 * Opens SDL2 by its fixed soname and fills a static table with one function pointer per listed
 * entry. LoadSDL does this once and repeats the stored outcome to later callers; SDL() hands back
 * the table unchecked.
 */
#include "Platform/RuntimeLibraries/SDLLibrary.h"

#include "Platform/RuntimeLibraries/RuntimeLibrary.h"

namespace zolva
{
    namespace
    {
        SDLEntryPoints s_SDLEntries;

        bool OpenSDL(std::string& error)
        {
            static const char* const kLibraries[] = {"libSDL2-2.0.so.0", nullptr};
            static const RuntimeSymbol kSymbols[] = {
#define ZOLVA_SDL_SYMBOL(name) {#name, reinterpret_cast<void**>(&s_SDLEntries.name)},
                ZOLVA_SDL_ENTRIES(ZOLVA_SDL_SYMBOL)
#undef ZOLVA_SDL_SYMBOL
            };
            return OpenRuntimeLibraries(kLibraries, kSymbols, sizeof(kSymbols) / sizeof(kSymbols[0]), error);
        }

        RuntimeLibrarySet& SDLSet()
        {
            // Allocated and not deleted, so no destructor runs on it at process exit.
            static RuntimeLibrarySet* s_SDLSet = new RuntimeLibrarySet(&OpenSDL);
            return *s_SDLSet;
        }
    }

    bool LoadSDL(std::string* error) { return SDLSet().Load(error); }
    const SDLEntryPoints& SDL() { return s_SDLEntries; }
}
