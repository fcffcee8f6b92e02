#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BootConfig
{
namespace
{
    // Files below this size (terminator included) are parsed from a stack buffer.
    const size_t kStackBufferSize = 1999;
    const size_t kPathBufferSize = 4096;

    // Bytes are classified in the C locale; bytes above 0x7F are neither space nor digit, so
    // text that is not UTF-8 (or not text at all) parses without surprises.
    bool IsSpace(char c)
    {
        return std::isspace(static_cast<unsigned char>(c)) != 0;
    }

    bool IsBlank(char c)
    {
        return c == ' ' || c == '\t';
    }

    bool IsDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    char* StoreText(void* node, size_t nodeSize, const char* text, size_t length)
    {
        char* inlineText = static_cast<char*>(node) + nodeSize;
        if (length != 0)
            std::memcpy(inlineText, text, length);
        inlineText[length] = '\0';
        return inlineText;
    }

    void FreeValues(KeyNode* key)
    {
        ValueNode* value = key->values;
        while (value != nullptr)
        {
            ValueNode* next = value->next;
            std::free(value);
            value = next;
        }
        key->values = nullptr;
        key->lastValue = nullptr;
    }

    void AppendValue(KeyNode* key, const char* value, size_t valueLength)
    {
        ValueNode* node = static_cast<ValueNode*>(std::malloc(sizeof(ValueNode) + valueLength + 1));
        if (node == nullptr)
            return;
        node->next = nullptr;
        node->text = StoreText(node, sizeof(ValueNode), value, valueLength);
        if (key->lastValue != nullptr)
            key->lastValue->next = node;
        else
            key->values = node;
        key->lastValue = node;
    }

    // A line ends at the terminator or at white space other than space and tab.
    bool IsBootConfigLineEnd(char c)
    {
        return c == '\0' || (IsSpace(c) && !IsBlank(c));
    }

    bool IsBootConfigArgumentValue(const char* arg)
    {
        return arg == nullptr || arg[0] != '-' || IsDigit(arg[1]) || arg[1] == '\0';
    }

    void ReportReadFailure(const char* path, const char* what)
    {
        char message[512];
        std::snprintf(message, sizeof(message), "Could not read boot config '%s': %s", path, what);
        LogString(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0);
    }
}

namespace
{
    // FNV-1a over the lower-cased bytes: keys equal apart from ASCII case hash alike.
    size_t HashKey(const char* key, size_t keyLength)
    {
        size_t hash = static_cast<size_t>(1469598103934665603ull);
        for (size_t i = 0; i < keyLength; ++i)
        {
            hash ^= static_cast<unsigned char>(ToLowerASCII(key[i]));
            hash *= static_cast<size_t>(1099511628211ull);
        }
        return hash;
    }

    bool KeyEquals(const KeyNode* node, const char* key, size_t keyLength)
    {
        if (node->nameLength != keyLength)
            return false;
        for (size_t i = 0; i < keyLength; ++i)
            if (ToLowerASCII(node->name[i]) != ToLowerASCII(key[i]))
                return false;
        return true;
    }
}

KeyNode* Data::FindKey(const char* key, size_t keyLength) const
{
    if (m_IndexSize == 0)
        return nullptr;
    const size_t hash = HashKey(key, keyLength);
    const size_t mask = m_IndexSize - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask)
    {
        KeyNode* node = m_Index[slot];
        if (node == nullptr)
            return nullptr;
        if (node->hash == hash && KeyEquals(node, key, keyLength))
            return node;
    }
}

bool Data::GrowIndex()
{
    const size_t size = m_IndexSize == 0 ? 64 : m_IndexSize * 2;
    KeyNode** index = static_cast<KeyNode**>(std::calloc(size, sizeof(KeyNode*)));
    if (index == nullptr)
        return false;
    for (KeyNode* node = m_First; node != nullptr; node = node->next)
    {
        size_t slot = node->hash & (size - 1);
        while (index[slot] != nullptr)
            slot = (slot + 1) & (size - 1);
        index[slot] = node;
    }
    std::free(m_Index);
    m_Index = index;
    m_IndexSize = size;
    return true;
}

KeyNode* Data::FindOrAddKey(const char* key, size_t keyLength)
{
    if (KeyNode* found = FindKey(key, keyLength))
        return found;
    if ((m_KeyCount + 1) * 2 > m_IndexSize && !GrowIndex())
        return nullptr;
    KeyNode* node = static_cast<KeyNode*>(std::malloc(sizeof(KeyNode) + keyLength + 1));
    if (node == nullptr)
        return nullptr;
    node->next = nullptr;
    node->values = nullptr;
    node->lastValue = nullptr;
    node->name = StoreText(node, sizeof(KeyNode), key, keyLength);
    node->nameLength = keyLength;
    node->hash = HashKey(key, keyLength);
    if (m_Last != nullptr)
        m_Last->next = node;
    else
        m_First = node;
    m_Last = node;
    ++m_KeyCount;
    size_t slot = node->hash & (m_IndexSize - 1);
    while (m_Index[slot] != nullptr)
        slot = (slot + 1) & (m_IndexSize - 1);
    m_Index[slot] = node;
    return node;
}

void Data::Clear()
{
    KeyNode* node = m_First;
    while (node != nullptr)
    {
        KeyNode* next = node->next;
        FreeValues(node);
        std::free(node);
        node = next;
    }
    m_First = nullptr;
    m_Last = nullptr;
    m_KeyCount = 0;
    std::free(m_Index);
    m_Index = nullptr;
    m_IndexSize = 0;
}

Data& GetGlobalConfig()
{
    static Data sGlobalConfig;
    return sGlobalConfig;
}

void Clear(Data& data)
{
    data.Clear();
}

void AddValue(Data& data, const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    KeyNode* node = data.FindOrAddKey(key, keyLength);
    if (node != nullptr && value != nullptr)
        AppendValue(node, value, valueLength);
}

void AddValue(Data& data, const char* key, const char* value)
{
    if (key == nullptr)
        key = "";
    AddValue(data, key, std::strlen(key), value, value != nullptr ? std::strlen(value) : 0);
}

void SetValue(Data& data, const char* key, const char* value)
{
    if (key == nullptr)
        key = "";
    KeyNode* node = data.FindOrAddKey(key, std::strlen(key));
    if (node == nullptr)
        return;
    FreeValues(node);
    if (value != nullptr)
        AppendValue(node, value, std::strlen(value));
}

bool HasKey(const Data& data, const char* key)
{
    return key != nullptr && data.FindKey(key, std::strlen(key)) != nullptr;
}

const char* GetValue(const Data& data, const char* key, size_t index)
{
    if (key == nullptr)
        return nullptr;
    const KeyNode* node = data.FindKey(key, std::strlen(key));
    if (node == nullptr)
        return nullptr;
    const ValueNode* value = node->values;
    for (size_t i = 0; value != nullptr && i < index; ++i)
        value = value->next;
    return value != nullptr ? value->text : nullptr;
}

size_t GetValueCount(const Data& data, const char* key)
{
    if (key == nullptr)
        return 0;
    const KeyNode* node = data.FindKey(key, std::strlen(key));
    size_t count = 0;
    for (const ValueNode* value = node != nullptr ? node->values : nullptr; value != nullptr; value = value->next)
        ++count;
    return count;
}

size_t GetKeyCount(const Data& data)
{
    return data.GetKeyCount();
}

bool ParseBool(const char* value, bool defaultValue)
{
    if (value == nullptr || value[0] == '\0')
        return true;
    if (StrICmp(value, "true") == 0 || StrICmp(value, "yes") == 0 || StrICmp(value, "1") == 0 || StrICmp(value, "on") == 0)
        return true;
    if (StrICmp(value, "false") == 0 || StrICmp(value, "no") == 0 || StrICmp(value, "0") == 0 || StrICmp(value, "off") == 0)
        return false;
    return defaultValue;
}

void AddCommandLine(Data& data, const char* const* args, size_t argCount)
{
    const char* currentKey = "";
    for (size_t i = 0; i < argCount; ++i)
    {
        const char* arg = args[i];
        if (IsBootConfigArgumentValue(arg))
            AddValue(data, currentKey, arg);
        else
        {
            currentKey = arg + 1;
            SetValue(data, currentKey, nullptr);
        }
    }
}

void ParseText(Data& data, const char* const* args, size_t argCount, const char* text)
{
    data.Clear();

    const char* p = text != nullptr ? text : "";
    for (;;)
    {
        while (*p != '\0' && IsSpace(*p))
            ++p;
        if (*p == '\0')
            break;

        // Inner runs of spaces and tabs belong to the key; trailing ones are dropped.
        const char* keyStart = p;
        const char* keyEnd = p;
        while (*p != '=' && !IsBootConfigLineEnd(*p))
        {
            if (!IsBlank(*p))
                keyEnd = p + 1;
            ++p;
        }
        const size_t keyLength = static_cast<size_t>(keyEnd - keyStart);

        if (*p == '\0')
        {
            if (keyLength != 0)
                AddValue(data, keyStart, keyLength, nullptr, 0);
            break;
        }

        if (*p != '=')
        {
            // A key line without "=": it stands as a key without value, like a key at the very
            // end of the text; the next line is parsed on its own.
            if (keyLength != 0)
            {
                AddValue(data, keyStart, keyLength, nullptr, 0);
                char message[256];
                std::snprintf(message, sizeof(message), "boot.config: line '%.*s' has no '='; it is kept as a key without value",
                    static_cast<int>(keyLength > 128 ? 128 : keyLength), keyStart);
                LogString(message, 0, __FILE__, __LINE__, kLogModeWarningNoStackTrace, 0, 0);
            }
            ++p;
            continue;
        }

        ++p; // "="
        while (IsBlank(*p))
            ++p;
        const char* valueStart = p;
        while (!IsBootConfigLineEnd(*p))
            ++p;
        const char* valueEnd = p;
        while (valueEnd > valueStart && IsBlank(valueEnd[-1]))
            --valueEnd;
        AddValue(data, keyStart, keyLength, valueStart, static_cast<size_t>(valueEnd - valueStart));

        if (*p != '\0')
            ++p;
    }

    AddCommandLine(data, args, argCount);
}

bool ReadFile(Data& data, const char* const* args, size_t argCount, const char* path)
{
    if (path == nullptr)
        return false;
    // Opened without blocking and checked before reading: a FIFO or a device in its place would
    // otherwise hold the player in the open or the read.
    int fd;
    do
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        // A missing file is the ordinary case (defaults apply); anything else is said.
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
            ReportReadFailure(path, std::strerror(error));
        return false;
    }
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(fd);
        ReportReadFailure(path, S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file");
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr)
    {
        ::close(fd);
        ReportReadFailure(path, "out of memory");
        return false;
    }
    if (static_cast<unsigned long long>(status.st_size) >= static_cast<unsigned long long>(LONG_MAX))
    {
        std::fclose(file);
        ReportReadFailure(path, "it is too large");
        return false;
    }
    const long size = static_cast<long>(status.st_size);

    const size_t bufferSize = static_cast<size_t>(size) + 1;
    char stackBuffer[kStackBufferSize];
    char* buffer = stackBuffer;
    if (bufferSize > kStackBufferSize)
    {
        buffer = static_cast<char*>(std::malloc(bufferSize));
        if (buffer == nullptr)
        {
            std::fclose(file);
            ReportReadFailure(path, "out of memory");
            return false;
        }
    }

    const size_t read = size > 0 ? std::fread(buffer, 1, static_cast<size_t>(size), file) : 0;
    std::fclose(file);
    if (read != static_cast<size_t>(size))
    {
        if (buffer != stackBuffer)
            std::free(buffer);
        ReportReadFailure(path, "the file could not be read completely");
        return false;
    }
    buffer[size] = '\0';

    if (std::strlen(buffer) != static_cast<size_t>(size))
    {
        char message[512];
        std::snprintf(message, sizeof(message), "Boot config '%s' contains a NUL byte; the text after it is ignored", path);
        LogString(message, 0, __FILE__, __LINE__, kLogModeWarningNoStackTrace, 0, 0);
    }

    ParseText(data, args, argCount, buffer);
    if (buffer != stackBuffer)
        std::free(buffer);
    return true;
}

bool ReadFileFormatted(const char* const* args, size_t argCount, const char* format, ...)
{
    char path[kPathBufferSize];
    va_list va;
    va_start(va, format);
    const int length = std::vsnprintf(path, sizeof(path), format, va);
    va_end(va);
    if (length < 0 || static_cast<size_t>(length) >= sizeof(path))
    {
        char message[128];
        std::snprintf(message, sizeof(message), "Boot config path is too long (%d characters, at most %d)", length, static_cast<int>(sizeof(path) - 1));
        LogString(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0);
        return false;
    }
    return ReadFile(GetGlobalConfig(), args, argCount, path);
}

void InitFromCommandLine(const char* const* args, size_t argCount)
{
    Data& data = GetGlobalConfig();
    data.Clear();
    AddCommandLine(data, args, argCount);
}
}
