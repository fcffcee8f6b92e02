/*
 * Supplies aligned memory with a live-block count, and sends formatted error and progress text to
 * installable handlers. Allocation and release keep the count in step, while both print calls
 * share one formatter that falls back to stderr or stdout. The count and the handler pointers are
 * process-wide atomics.
 */
#include "Platform/Enlighten/GeoBase.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{
    std::atomic<size_t> gGeoAlignedLive{0};
    std::atomic<const char*> gGeoAlignedLastDescription{nullptr};
    std::atomic<Geo::GeoErrorHandler> gGeoErrorHandler{nullptr};
    std::atomic<Geo::GeoPrintHandler> gGeoPrintHandler{nullptr};
}

namespace Geo
{
    void* AlignedMalloc(size_t size, size_t alignment, const char* description)
    {
        // A power of two shares no bit with its predecessor: 16 & 15 is 0, while 12 & 11 is 8 and
        // is refused.
        if (size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0)
            return nullptr;
        void* memory = nullptr;
        // posix_memalign refuses alignments below the pointer size, so a request for 4 becomes 8
        // on a 64-bit build.
        if (posix_memalign(&memory, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) != 0)
            return nullptr;
        if (memory != nullptr)
        {
            ++gGeoAlignedLive;
            // Only the pointer is stored, so the text must stay valid after the call, as a string
            // literal does.
            gGeoAlignedLastDescription = description;
        }
        return memory;
    }

    void AlignedFree(void* memory, const char* description)
    {
        (void)description;
        if (memory == nullptr)
            return;
        --gGeoAlignedLive;
        std::free(memory);
    }

    size_t AlignedLiveCount() { return gGeoAlignedLive.load(); }
    const char* AlignedLastDescription() { return gGeoAlignedLastDescription.load(); }

    namespace
    {
        // Formats the text and hands it to the installed handler, else writes it to the stream.
        __attribute__((format(printf, 4, 0))) void GeoDeliverText(void (*handler)(const char*), FILE* fallback, const char* suffix, const char* format, va_list args)
        {
            // Longer text is cut to 1023 characters plus the terminator.
            char text[1024];
            vsnprintf(text, sizeof(text), format, args);
            if (handler != nullptr)
                handler(text);
            else
                std::fprintf(fallback, "%s%s", text, suffix);
        }
    }

    void GeoPrintError(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        GeoDeliverText(gGeoErrorHandler.load(), stderr, "\n", format, args);
        va_end(args);
    }

    void SetErrorHandler(GeoErrorHandler handler) { gGeoErrorHandler = handler; }

    void GeoPrintf(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        GeoDeliverText(gGeoPrintHandler.load(), stdout, "", format, args);
        va_end(args);
    }

    void SetPrintHandler(GeoPrintHandler handler) { gGeoPrintHandler = handler; }
}
