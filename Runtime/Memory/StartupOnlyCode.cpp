#include "Runtime/Memory/StartupOnlyCode.h"

#include <algorithm>
#include <cstdint>
#include <link.h>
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

extern "C" __attribute__((noinline, used)) void zolva_load_only_code_begin()
{
    __asm__ volatile("nop\n\tnop" ::: "memory");
}

extern "C" __attribute__((noinline, used)) void zolva_load_only_code_end()
{
    __asm__ volatile("nop\n\tnop\n\tnop" ::: "memory");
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

namespace
{
    struct ProgramRelocations
    {
        uintptr_t begin = 0;
        uintptr_t end = 0;
    };

    // The first object the loader lists is the program itself.
    int FindProgramRelocations(dl_phdr_info* info, size_t, void* data)
    {
        ProgramRelocations* found = (ProgramRelocations*)data;
        const ElfW(Dyn)* dynamic = nullptr;
        uintptr_t imageEnd = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const ElfW(Phdr)& header = info->dlpi_phdr[i];
            if (header.p_type == PT_DYNAMIC)
                dynamic = (const ElfW(Dyn)*)(info->dlpi_addr + header.p_vaddr);
            else if (header.p_type == PT_LOAD)
                imageEnd = std::max<uintptr_t>(imageEnd, header.p_vaddr + header.p_memsz);
        }
        uintptr_t table = 0;
        size_t size = 0;
        for (const ElfW(Dyn)* entry = dynamic; entry != nullptr && entry->d_tag != DT_NULL; ++entry)
        {
            if (entry->d_tag == DT_RELA)
                table = entry->d_un.d_ptr;
            else if (entry->d_tag == DT_RELASZ)
                size = entry->d_un.d_val;
        }
        if (table == 0 || size == 0)
            return 1;
        // The loader may have made the entry's address absolute in place; an offset into the
        // image is not yet.
        if (table < imageEnd)
            table += info->dlpi_addr;
        // Only a table in a segment that is never written: a written page would come back from
        // the file without what was written to it.
        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const ElfW(Phdr)& header = info->dlpi_phdr[i];
            const uintptr_t segment = info->dlpi_addr + header.p_vaddr;
            if (header.p_type == PT_LOAD && table >= segment && table + size <= segment + header.p_filesz)
            {
                if ((header.p_flags & PF_W) == 0)
                {
                    found->begin = table;
                    found->end = table + size;
                }
                break;
            }
        }
        return 1;
    }
}

size_t ReleaseProgramRelocations()
{
    ProgramRelocations found;
    dl_iterate_phdr(&FindProgramRelocations, &found);
    if (found.end <= found.begin)
        return 0;
    return ReleaseCodePages((const void*)found.begin, (const void*)found.end);
}

size_t ReleaseMarkedCode(void (*beginMarker)(), void (*endMarker)())
{
    const uintptr_t begin = (uintptr_t)beginMarker;
    const uintptr_t end = (uintptr_t)endMarker;
    if (end <= begin || end - begin > kMaxStartupOnlyCodeBytes)
        return 0;
    // From the end of the first marker's page to the start of the last's: the neighbours of the
    // stretch, which the run keeps using, stay.
    return ReleaseCodePages((const void*)begin, (const void*)end);
}

size_t ReleaseStartupOnlyCode()
{
    const size_t relocations = ReleaseProgramRelocations();
    return relocations + ReleaseMarkedCode(&zolva_startup_only_code_begin, &zolva_startup_only_code_end);
}

size_t ReleaseLoadOnlyCode()
{
    return ReleaseMarkedCode(&zolva_load_only_code_begin, &zolva_load_only_code_end);
}
