#include "Runtime/Memory/StartupOnlyCode.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

// Out of line and distinct, so that each keeps a section of its own the link can place.
extern "C" __attribute__((noinline, used)) void zolva_startup_only_code_begin()
{
    __asm__ volatile("" ::: "memory");
}

extern "C" __attribute__((noinline, used)) void zolva_startup_only_code_end()
{
    __asm__ volatile("nop" ::: "memory");
}

size_t ReleaseCodePages(const void* begin, const void* end)
{
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t first = ((uintptr_t)begin + page - 1) & ~(page - 1);
    const uintptr_t last = (uintptr_t)end & ~(page - 1);
    if (last <= first)
        return 0;
    // Private and never written, the pages are the file's: dropping them loses nothing.
    if (madvise((void*)first, last - first, MADV_DONTNEED) != 0)
        return 0;
    return last - first;
}

size_t ReleaseStartupOnlyCode()
{
    const uintptr_t begin = (uintptr_t)&zolva_startup_only_code_begin;
    const uintptr_t end = (uintptr_t)&zolva_startup_only_code_end;
    if (end <= begin || end - begin > kMaxStartupOnlyCodeBytes)
        return 0;
    // From the end of the first marker's page to the start of the last's: the neighbours of the
    // stretch, which the run keeps using, stay.
    return ReleaseCodePages((const void*)begin, (const void*)end);
}
