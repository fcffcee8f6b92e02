#pragma once

// The application's user-defaults store: typed values (integer kinds with their type code,
// float, double, string) under UTF-8 keys, kept in one file in the Library folder. Writes are
// atomic (temporary file, flush, sync, rename), so a crash during a save leaves the old file
// whole; the file is read back when the store is opened on the next start. A file that is not
// the store's format is moved aside and the store starts empty; in a file of the store's format
// that is damaged, every entry that can still be read is kept.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zplatform
{
    struct UserDefaultsValue
    {
        enum Kind { kInteger, kFloat, kDouble, kString };
        Kind kind = kInteger;
        // The integer kinds' type code, one of "cCiIsSlLqQ"; 'f' and 'd' for the floating kinds;
        // '@' for strings.
        char typeCode = 'i';
        int64_t integer = 0;
        double number = 0.0;
        std::string text;
    };

    class UserDefaults
    {
    public:
        enum { kMaximumKeyBytes = 1024, kMaximumStringBytes = 1024 * 1024 };
        // A file larger than this is not read (treated as damaged).
        static constexpr uint64_t kMaximumFileBytes = 64ull * 1024 * 1024;
        // Deepest nesting of arrays and objects read (the reader keeps 8 bytes a level); a file
        // nested deeper is read up to that point.
        static constexpr unsigned kMaximumNesting = 1u << 20;

        // damaged: the file could not be read whole. When it is the store's format, the entries
        // that could be read are kept (keptEntries) and the others are named in droppedEntries
        // (their key, or "entry <n>"); otherwise the store starts empty. Either way the original
        // file is kept as movedAsidePath when that could be done.
        struct OpenReport
        {
            bool fileFound = false;
            bool damaged = false;
            size_t keptEntries = 0;
            std::vector<std::string> droppedEntries;
            std::string movedAsidePath;
            std::string problem;
        };

        UserDefaults() = default;
        UserDefaults(const UserDefaults&) = delete;
        UserDefaults& operator=(const UserDefaults&) = delete;

        // Binds the store to its file and reads it; previous values are dropped.
        OpenReport Open(const std::string& path);
        const std::string& GetPath() const { return m_Path; }

        // The reason a key or string value is refused (empty, too long, not UTF-8), or null.
        static const char* CheckKey(const std::string& key);
        static const char* CheckString(const std::string& value);

        // False (nothing stored) for a refused key or value.
        bool SetInteger(const std::string& key, int64_t value, char typeCode = 'i');
        bool SetFloat(const std::string& key, float value);
        bool SetDouble(const std::string& key, double value);
        bool SetString(const std::string& key, const std::string& value);
        // A copy of the value; false when there is none.
        bool Get(const std::string& key, UserDefaultsValue& out) const;
        bool Has(const std::string& key) const;
        void Remove(const std::string& key);
        void Clear();
        size_t GetCount() const;

        // Writes the file when something changed since the last write; false with the reason.
        bool Synchronize(std::string* problem = nullptr);
        bool IsDirty() const;

        // Test hook: after `bytes` bytes of the temporary file are written and flushed, the hook
        // runs (a test ends the process there to model a crash in the middle of a save).
        typedef void (*WriteInterruption)(size_t bytesWritten);
        static void SetWriteInterruptionForTests(WriteInterruption hook, size_t bytes);

    private:
        bool Store(const std::string& key, UserDefaultsValue value);

        mutable std::mutex m_Mutex;
        std::string m_Path;
        std::map<std::string, UserDefaultsValue> m_Values;
        bool m_Dirty = false;
    };

    // The process-wide store the engine's preferences use.
    UserDefaults& StandardUserDefaults();
}
