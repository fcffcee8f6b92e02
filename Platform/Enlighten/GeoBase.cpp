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
        if (size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0)
            return nullptr;
        void* memory = nullptr;
        if (posix_memalign(&memory, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) != 0)
            return nullptr;
        if (memory != nullptr)
        {
            ++gGeoAlignedLive;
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

    void GeoPrintError(const char* format, ...)
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        if (GeoErrorHandler handler = gGeoErrorHandler.load())
            handler(text);
        else
            std::fprintf(stderr, "%s\n", text);
    }

    void SetErrorHandler(GeoErrorHandler handler) { gGeoErrorHandler = handler; }

    void GeoPrintf(const char* format, ...)
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        if (GeoPrintHandler handler = gGeoPrintHandler.load())
            handler(text);
        else
            std::fputs(text, stdout);
    }

    void SetPrintHandler(GeoPrintHandler handler) { gGeoPrintHandler = handler; }
}
