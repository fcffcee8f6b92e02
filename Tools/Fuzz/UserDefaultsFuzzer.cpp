// libFuzzer target: the preferences store. An input is a store file followed by a list of
// writes. The file is opened (damaged, cut-off, mistyped and deeply nested files alike), the
// writes are made (every kind, non-finite numbers included), the store is saved and opened again:
// the save must succeed, the reopened file must be clean, and every value held before the save
// (the readable part of the file and every write) must read back exactly.
//
// Input: two bytes (little-endian) give the length of the file part, then the file, then writes:
// a kind byte (one of "cCiIsSlLqQ", 'f', 'd', '@' by its value modulo 13), a key length byte and
// the key, then 8 value bytes (an integer, the bits of a double, or a string length and the text).
//
// Built only with -DZOLVA_FUZZ=ON and clang (see docs/Testing.md).

#include "Platform/UserDefaults/UserDefaults.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    std::string gPath;

    void WriteFile(const std::string& path, const uint8_t* data, size_t size)
    {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            std::abort();
        if (size != 0 && write(fd, data, size) != (ssize_t)size)
            std::abort();
        close(fd);
    }

    bool SameValue(const zplatform::UserDefaultsValue& a, const zplatform::UserDefaultsValue& b)
    {
        if (a.kind != b.kind || a.typeCode != b.typeCode)
            return false;
        switch (a.kind)
        {
        case zplatform::UserDefaultsValue::kInteger: return a.integer == b.integer;
        case zplatform::UserDefaultsValue::kString: return a.text == b.text;
        default:
            if (std::isnan(a.number))
                return std::isnan(b.number);
            return std::memcmp(&a.number, &b.number, sizeof(double)) == 0;
        }
    }

    void Fail(const char* what, const std::string& key)
    {
        std::fprintf(stderr, "UserDefaultsFuzzer: %s (key of %zu bytes)\n", what, key.size());
        std::abort();
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* tmp = std::getenv("TMPDIR");
    char folder[512];
    std::snprintf(folder, sizeof(folder), "%s/zolva-prefs-fuzz-XXXXXX", tmp != nullptr && *tmp ? tmp : "/tmp");
    if (mkdtemp(folder) == nullptr)
        std::abort();
    gPath = std::string(folder) + "/prefs.json";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t fileBytes = (size_t)data[0] | (size_t)data[1] << 8;
    if (fileBytes > size - 2)
        fileBytes = size - 2;
    const uint8_t* cursor = data + 2;
    const uint8_t* end = data + size;
    for (const std::string& leftover : {gPath, gPath + ".damaged"})
        unlink(leftover.c_str());
    WriteFile(gPath, cursor, fileBytes);
    cursor += fileBytes;

    struct Write { char code; std::string key; uint64_t bits; std::string text; };
    std::vector<Write> writes;
    static const char kCodes[] = "cCiIsSlLqQfd@";
    while (end - cursor >= 2)
    {
        Write w;
        w.code = kCodes[cursor[0] % 13];
        const size_t keyBytes = cursor[1];
        cursor += 2;
        if ((size_t)(end - cursor) < keyBytes + 8)
            break;
        w.key.assign((const char*)cursor, keyBytes);
        cursor += keyBytes;
        std::memcpy(&w.bits, cursor, 8);
        cursor += 8;
        if (w.code == '@')
        {
            size_t length = (size_t)(w.bits % 64);
            if ((size_t)(end - cursor) < length)
                length = (size_t)(end - cursor);
            w.text.assign((const char*)cursor, length);
            cursor += length;
        }
        writes.push_back(std::move(w));
    }

    zplatform::UserDefaults store;
    const zplatform::UserDefaults::OpenReport report = store.Open(gPath);
    if (report.damaged && report.problem.empty())
        Fail("a damaged file without a reason", std::string());
    if (!report.damaged && !report.droppedEntries.empty())
        Fail("entries dropped from a file read whole", std::string());
    if (report.keptEntries != store.GetCount())
        Fail("the kept count is not the store's", std::string());
    for (const Write& w : writes)
    {
        bool stored = false;
        bool acceptable = zplatform::UserDefaults::CheckKey(w.key) == nullptr;
        if (w.code == 'f' || w.code == 'd')
        {
            double number = 0;
            std::memcpy(&number, &w.bits, 8);
            // A double beyond the float range goes in as the infinity it rounds to.
            const float single = std::isfinite(number) && std::fabs(number) > FLT_MAX ? (number > 0 ? HUGE_VALF : -HUGE_VALF) : (float)number;
            stored = w.code == 'f' ? store.SetFloat(w.key, single) : store.SetDouble(w.key, number);
        }
        else if (w.code == '@')
        {
            stored = store.SetString(w.key, w.text);
            acceptable = acceptable && zplatform::UserDefaults::CheckString(w.text) == nullptr;
        }
        else
        {
            stored = store.SetInteger(w.key, (int64_t)w.bits, w.code);
        }
        if (stored != acceptable)
            Fail("a value refused or stored against the checks", w.key);
    }
    std::string problem;
    if (!store.Synchronize(&problem))
    {
        std::fprintf(stderr, "UserDefaultsFuzzer: the save failed: %s\n", problem.c_str());
        std::abort();
    }

    // The store does not list its keys: the written ones are checked by name, the rest by count.
    zplatform::UserDefaults reopened;
    const zplatform::UserDefaults::OpenReport again = reopened.Open(gPath);
    if (again.damaged)
    {
        std::fprintf(stderr, "UserDefaultsFuzzer: the saved file reads back damaged: %s\n", again.problem.c_str());
        std::abort();
    }
    if (reopened.GetCount() != store.GetCount())
        Fail("the reopened store holds another number of values", std::string());
    for (const Write& w : writes)
    {
        zplatform::UserDefaultsValue value, back;
        const bool held = store.Get(w.key, value);
        if (held != reopened.Get(w.key, back) || (held && !SameValue(value, back)))
            Fail("a value did not survive the reopen", w.key);
    }
    return 0;
}
