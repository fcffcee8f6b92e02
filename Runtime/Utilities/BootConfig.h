#pragma once

// Start-up options from "boot.config" in the player's "Data" folder, merged with the command line.
// The store is filled before the engine's memory manager exists, so it uses the C heap only.

#include <cstddef>

namespace BootConfig
{
    struct ValueNode
    {
        ValueNode* next;
        const char* text;   // points at the text stored inline after the node
    };

    struct KeyNode
    {
        KeyNode* next;
        ValueNode* values;  // in insertion order; null for a key without values (a flag)
        const char* name;   // points at the name stored inline after the node
        ValueNode* lastValue;   // the end of values, so that appending does not walk them
        size_t nameLength;
        size_t hash;
    };

    // A key -> values store; keys keep insertion order and compare ASCII case-insensitively.
    // Keys are also indexed by a hash table (C heap), so a file of many keys loads in linear time.
    class Data
    {
    public:
        Data() = default;
        ~Data() { Clear(); }
        Data(const Data&) = delete;
        Data& operator=(const Data&) = delete;

        const KeyNode* GetFirstKey() const { return m_First; }
        size_t GetKeyCount() const { return m_KeyCount; }
        KeyNode* FindKey(const char* key, size_t keyLength) const;
        // Null only when the C heap refuses the node.
        KeyNode* FindOrAddKey(const char* key, size_t keyLength);
        void Clear();

    private:
        bool GrowIndex();

        KeyNode* m_First = nullptr;
        KeyNode* m_Last = nullptr;
        size_t m_KeyCount = 0;
        KeyNode** m_Index = nullptr;    // open addressing, a power of two slots, at most half full
        size_t m_IndexSize = 0;
    };

    // The process-wide store; emptied at process exit.
    Data& GetGlobalConfig();

    // Builds the path with vsnprintf and reads it into the global store. A path that does not fit
    // the path buffer is refused (logged) rather than cut.
    bool ReadFileFormatted(const char* const* args, size_t argCount, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    // Reads and parses a whole file, then adds the command-line arguments. False when the file
    // cannot be opened, is not a regular file (a FIFO, a device or a folder: never read) or
    // cannot be read completely; the store is then left unchanged. Every reason but a missing
    // file is logged ("Could not read boot config '<path>': <reason>").
    bool ReadFile(Data& data, const char* const* args, size_t argCount, const char* path);

    // Clears the store, parses the text, then adds the command-line arguments.
    void ParseText(Data& data, const char* const* args, size_t argCount, const char* text);

    // Clears the global store and fills it from the command line alone.
    void InitFromCommandLine(const char* const* args, size_t argCount);

    // The names the engine entry knows these by: the formatted file then the arguments, or the
    // arguments alone.
    template<typename... Values>
    bool LoadFromFileAndArgs(const char* const* args, size_t argCount, const char* format, Values... values)
    {
        return ReadFileFormatted(args, argCount, format, values...);
    }
    inline void LoadFromArgs(const char* const* args, size_t argCount) { InitFromCommandLine(args, argCount); }

    // Adds "-name value value ..." arguments: an option replaces what the store held for its key,
    // values are appended to the current key (values before any option go to the empty key).
    void AddCommandLine(Data& data, const char* const* args, size_t argCount);

    // Finds or appends the key; a non-null value is appended to its values.
    void AddValue(Data& data, const char* key, const char* value);
    void AddValue(Data& data, const char* key, size_t keyLength, const char* value, size_t valueLength);
    // Finds or appends the key, drops its values, then stores the value when it is not null.
    void SetValue(Data& data, const char* key, const char* value);

    bool HasKey(const Data& data, const char* key);
    // The n-th value of the key (from 0), or null when the key is missing or has fewer values.
    const char* GetValue(const Data& data, const char* key, size_t index = 0);
    size_t GetValueCount(const Data& data, const char* key);
    size_t GetKeyCount(const Data& data);

    void Clear(Data& data);

    // Null, "", "true", "yes", "1", "on" give true; "false", "no", "0", "off" give false
    // (ASCII case-insensitive); anything else gives the default.
    bool ParseBool(const char* value, bool defaultValue);

    // A boot-config parameter declared by the subsystem that reads it: {store, key, default}.
    template<class T> class Parameter;

    template<>
    class Parameter<bool>
    {
    public:
        Parameter(Data& store, const char* key, bool defaultValue) : m_Store(store), m_Key(key), m_Default(defaultValue) {}
        Parameter(const char* key, bool defaultValue) : Parameter(GetGlobalConfig(), key, defaultValue) {}

        // Key absent: the default; else the first value read as a boolean.
        bool operator()() const
        {
            if (!HasKey(m_Store, m_Key))
                return m_Default;
            return ParseBool(GetValue(m_Store, m_Key, 0), m_Default);
        }
        const char* GetKey() const { return m_Key; }

    private:
        Data& m_Store;
        const char* m_Key;
        bool m_Default;
    };

    template<>
    class Parameter<const char*>
    {
    public:
        Parameter(Data& store, const char* key, const char* defaultValue = "") : m_Store(store), m_Key(key), m_Default(defaultValue) {}
        Parameter(const char* key, const char* defaultValue = "") : Parameter(GetGlobalConfig(), key, defaultValue) {}

        // The first value, or the default when the key is absent or has no value.
        const char* operator()() const
        {
            const char* value = GetValue(m_Store, m_Key, 0);
            return value != nullptr ? value : m_Default;
        }
        const char* GetKey() const { return m_Key; }

    private:
        Data& m_Store;
        const char* m_Key;
        const char* m_Default;
    };
}
