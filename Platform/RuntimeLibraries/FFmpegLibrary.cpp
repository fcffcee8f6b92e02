/*
 * Resolves the FFmpeg functions into one static table, using a macro list to pair each name with
 * its slot. LoadFFmpeg runs the opening once through a shared RuntimeLibrarySet, and FFmpeg()
 * returns the table without checking it, so a load must have succeeded first.
 */
#include "Platform/RuntimeLibraries/FFmpegLibrary.h"

#include "Platform/RuntimeLibraries/RuntimeLibrary.h"

// ZOLVA_SONAME expands its version macro before this one turns it into text: a major of 61 with
// base avcodec gives libavcodec.so.61.
#define ZOLVA_SONAME_TEXT(x) #x
#define ZOLVA_SONAME(base, major) "lib" base ".so." ZOLVA_SONAME_TEXT(major)

namespace zolva
{
    namespace
    {
        FFmpegEntryPoints s_FFmpegEntries;

        // avutil comes first because the other four depend on it.
        const char* const kLibraries[] = {
            ZOLVA_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
            ZOLVA_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
            ZOLVA_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
            ZOLVA_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
            ZOLVA_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
            nullptr,
        };

        bool OpenFFmpeg(std::string& error)
        {
            static const RuntimeSymbol kSymbols[] = {
#define ZOLVA_FFMPEG_SYMBOL(name) {#name, reinterpret_cast<void**>(&s_FFmpegEntries.name)},
                ZOLVA_FFMPEG_ENTRIES(ZOLVA_FFMPEG_SYMBOL)
#undef ZOLVA_FFMPEG_SYMBOL
            };
            return OpenRuntimeLibraries(kLibraries, kSymbols, sizeof(kSymbols) / sizeof(kSymbols[0]), error);
        }

        // Never destroyed: its users may run until the process exits.
        RuntimeLibrarySet& FFmpegSet()
        {
            static RuntimeLibrarySet* s_FFmpegSet = new RuntimeLibrarySet(&OpenFFmpeg);
            return *s_FFmpegSet;
        }
    }

    bool LoadFFmpeg(std::string* error) { return FFmpegSet().Load(error); }
    const FFmpegEntryPoints& FFmpeg() { return s_FFmpegEntries; }
    const char* const* FFmpegLibraryNames() { return kLibraries; }
}
