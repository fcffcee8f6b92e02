#include "Runtime/Memory/StartupOnlyCode.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    // Whether this process maps the page at p (the kernel's page map: bit 63 of the page's entry).
    bool StartupCodePageMapped(const void* p)
    {
        const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
        const int fd = open("/proc/self/pagemap", O_RDONLY);
        if (fd < 0)
            return false;
        uint64_t entry = 0;
        const ssize_t got = pread(fd, &entry, sizeof(entry), (off_t)(((uintptr_t)p / page) * sizeof(entry)));
        close(fd);
        return got == (ssize_t)sizeof(entry) && (entry >> 63) != 0;
    }

    // A private, read-only mapping of a file of `pages` pages, page i filled with the byte i + 1:
    // the shape of a program's code as the loader maps it.
    struct StartupCodeFileMapping
    {
        explicit StartupCodeFileMapping(size_t pages) : pages(pages), page((size_t)sysconf(_SC_PAGESIZE))
        {
            char path[] = "/tmp/startup-code-XXXXXX";
            const int fd = mkstemp(path);
            if (fd < 0)
                return;
            unlink(path);
            std::vector<uint8_t> bytes(pages * page);
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = (uint8_t)(i / page + 1);
            if (write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size())
            {
                void* p = mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, fd, 0);
                base = p == MAP_FAILED ? nullptr : (const uint8_t*)p;
            }
            close(fd);
        }
        ~StartupCodeFileMapping()
        {
            if (base != nullptr)
                munmap((void*)base, pages * page);
        }
        // Reads a byte of every page (mapping them all) and gives the sum of the bytes read.
        unsigned TouchAll() const
        {
            unsigned sum = 0;
            for (size_t i = 0; i < pages; ++i)
                sum += *(const volatile uint8_t*)(base + i * page + 7);
            return sum;
        }

        size_t pages;
        size_t page;
        const uint8_t* base = nullptr;
    };

    int StartupCodeProgramBase(dl_phdr_info* info, size_t, void* data)
    {
        *(uintptr_t*)data = info->dlpi_addr;
        return 1;
    }

    // Where this program's ".rela.dyn" section lies once loaded, read from the program file's
    // section headers (not from the dynamic section the code under test reads).
    bool StartupCodeRelocationSection(uintptr_t* begin, uintptr_t* end)
    {
        const int fd = open("/proc/self/exe", O_RDONLY);
        if (fd < 0)
            return false;
        Elf64_Ehdr header;
        bool found = false;
        if (pread(fd, &header, sizeof(header), 0) == (ssize_t)sizeof(header) && header.e_shentsize == sizeof(Elf64_Shdr))
        {
            std::vector<Elf64_Shdr> sections(header.e_shnum);
            const size_t bytes = sections.size() * sizeof(Elf64_Shdr);
            if (pread(fd, sections.data(), bytes, (off_t)header.e_shoff) == (ssize_t)bytes && header.e_shstrndx < sections.size())
            {
                const Elf64_Shdr& names = sections[header.e_shstrndx];
                std::vector<char> text(names.sh_size + 1, 0);
                if (pread(fd, text.data(), names.sh_size, (off_t)names.sh_offset) == (ssize_t)names.sh_size)
                {
                    uintptr_t base = 0;
                    dl_iterate_phdr(&StartupCodeProgramBase, &base);
                    for (const Elf64_Shdr& section : sections)
                        if (section.sh_name < names.sh_size && strcmp(text.data() + section.sh_name, ".rela.dyn") == 0)
                        {
                            *begin = base + section.sh_addr;
                            *end = *begin + section.sh_size;
                            found = true;
                        }
                }
            }
        }
        close(fd);
        return found;
    }
}

TEST(StartupOnlyCode, ReleaseDropsTheWholePagesInsideTheRangeAndTheyReadBackFromTheFile)
{
    StartupCodeFileMapping file(6);
    ASSERT_NE(nullptr, file.base);
    const size_t page = file.page;
    EXPECT_EQ(21u, file.TouchAll());
    for (size_t i = 0; i < 6; ++i)
        ASSERT_TRUE(StartupCodePageMapped(file.base + i * page)) << i;

    // From inside page 0 to just past the start of page 5: pages 1 to 4 are whole in the range.
    EXPECT_EQ(4 * page, ReleaseCodePages(file.base + page / 2, file.base + 5 * page + 100));
    EXPECT_TRUE(StartupCodePageMapped(file.base));
    for (size_t i = 1; i <= 4; ++i)
        EXPECT_FALSE(StartupCodePageMapped(file.base + i * page)) << i;
    EXPECT_TRUE(StartupCodePageMapped(file.base + 5 * page));

    // The dropped pages come back with the file's bytes.
    EXPECT_EQ(21u, file.TouchAll());
    for (size_t i = 1; i <= 4; ++i)
        EXPECT_TRUE(StartupCodePageMapped(file.base + i * page)) << i;
}

TEST(StartupOnlyCode, RangesWithoutAWholePageReleaseNothing)
{
    StartupCodeFileMapping file(3);
    ASSERT_NE(nullptr, file.base);
    const size_t page = file.page;
    file.TouchAll();
    // Page 1 less a byte at either end, an empty range and a reversed one.
    const struct
    {
        size_t begin, end;
    } cases[] = {{page + 1, 2 * page}, {page, 2 * page - 1}, {page, page}, {2 * page, page}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(0u, ReleaseCodePages(file.base + c.begin, file.base + c.end)) << c.begin << " " << c.end;
        EXPECT_TRUE(StartupCodePageMapped(file.base + page)) << c.begin << " " << c.end;
    }
    // Exactly one whole page.
    EXPECT_EQ(page, ReleaseCodePages(file.base + page, file.base + 2 * page));
    EXPECT_FALSE(StartupCodePageMapped(file.base + page));
}

TEST(StartupOnlyCode, TheProgramsRelocationTableIsDroppedAndReadsBackTheSame)
{
    uintptr_t begin = 0, end = 0;
    ASSERT_TRUE(StartupCodeRelocationSection(&begin, &end));
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t last = end & ~(page - 1);
    ASSERT_GT(last, first + page) << "this program's table spans fewer than two whole pages";
    // The table is read back, as the loader read it at the start.
    unsigned sum = 0;
    for (uintptr_t p = first; p < last; p += page)
        sum += *(const volatile uint8_t*)p;
    ASSERT_TRUE(StartupCodePageMapped((const void*)first));

    EXPECT_EQ(last - first, ReleaseProgramRelocations());
    for (uintptr_t p = first; p < last; p += page)
        EXPECT_FALSE(StartupCodePageMapped((const void*)p)) << std::hex << p;
    // The pages before and after the whole pages of the table stay (code and data the run uses).
    if (first > begin)
    {
        EXPECT_TRUE(StartupCodePageMapped((const void*)begin));
    }

    // Nothing is lost: the table reads back from the file with the same bytes.
    unsigned again = 0;
    for (uintptr_t p = first; p < last; p += page)
        again += *(const volatile uint8_t*)p;
    EXPECT_EQ(sum, again);
}

namespace
{
    using StartupCodeMarker = void (*)();

    StartupCodeMarker StartupCodeMarkerAt(const uint8_t* p) { return reinterpret_cast<StartupCodeMarker>(const_cast<uint8_t*>(p)); }

    // A private read-only mapping of a sparse file of `bytes` bytes (its pages read as zeros).
    const uint8_t* StartupCodeSparseMapping(size_t bytes)
    {
        char path[] = "/tmp/startup-code-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            return nullptr;
        unlink(path);
        void* p = ftruncate(fd, (off_t)bytes) == 0 ? mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
        close(fd);
        return p == MAP_FAILED ? nullptr : (const uint8_t*)p;
    }
}

TEST(StartupOnlyCode, AMarkedStretchIsReleasedOnlyWhenItsEndFollowsItsBeginWithinTheLimit)
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t bytes = kMaxStartupOnlyCodeBytes + 4 * page;
    const uint8_t* base = StartupCodeSparseMapping(bytes);
    ASSERT_NE(nullptr, base);
    auto touch = [&](size_t offset) { return *(const volatile uint8_t*)(base + offset); };
    const size_t inner = page;    // a whole page inside every stretch below

    // Reversed and empty stretches release nothing.
    touch(inner);
    EXPECT_EQ(0u, ReleaseMarkedCode(StartupCodeMarkerAt(base + 3 * page), StartupCodeMarkerAt(base)));
    EXPECT_EQ(0u, ReleaseMarkedCode(StartupCodeMarkerAt(base + inner), StartupCodeMarkerAt(base + inner)));
    EXPECT_TRUE(StartupCodePageMapped(base + inner));

    // Exactly at the limit: released, from the page after the begin marker's to the end marker's.
    EXPECT_EQ(kMaxStartupOnlyCodeBytes - page,
              ReleaseMarkedCode(StartupCodeMarkerAt(base + 100), StartupCodeMarkerAt(base + 100 + kMaxStartupOnlyCodeBytes)));
    EXPECT_FALSE(StartupCodePageMapped(base + inner));

    // One byte past it: nothing, though the stretch holds whole pages.
    touch(inner);
    EXPECT_EQ(0u, ReleaseMarkedCode(StartupCodeMarkerAt(base + 100), StartupCodeMarkerAt(base + 101 + kMaxStartupOnlyCodeBytes)));
    EXPECT_TRUE(StartupCodePageMapped(base + inner));

    munmap((void*)base, bytes);
}

TEST(StartupOnlyCode, AProgramLinkedWithoutTheCodeOrderReleasesNoCodeOfItsOwn)
{
    // The test programs are linked without the order: each pair of markers sits in one place, with
    // no whole page of other code between them (or in the other order).
    EXPECT_EQ(0u, ReleaseLoadOnlyCode());
    EXPECT_EQ(0u, ReleaseMarkedCode(&zolva_startup_only_code_begin, &zolva_startup_only_code_end));
}
