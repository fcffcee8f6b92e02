#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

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
    }

    void AppendValue(KeyNode* key, const char* value, size_t valueLength)
    {
        ValueNode* node = static_cast<ValueNode*>(std::malloc(sizeof(ValueNode) + valueLength + 1));
        if (node == nullptr)
            return;
        node->next = nullptr;
        node->text = StoreText(node, sizeof(ValueNode), value, valueLength);
        ValueNode** tail = &key->values;
        while (*tail != nullptr)
            tail = &(*tail)->next;
        *tail = node;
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

KeyNode* Data::FindKey(const char* key, size_t keyLength) const
{
    for (KeyNode* node = m_First; node != nullptr; node = node->next)
    {
        const char* name = node->name;
        size_t i = 0;
        while (i < keyLength && name[i] != '\0' && ToLowerASCII(name[i]) == ToLowerASCII(key[i]))
            ++i;
        if (i == keyLength && name[i] == '\0')
            return node;
    }
    return nullptr;
}

KeyNode* Data::FindOrAddKey(const char* key, size_t keyLength)
{
    if (KeyNode* found = FindKey(key, keyLength))
        return found;
    KeyNode* node = static_cast<KeyNode*>(std::malloc(sizeof(KeyNode) + keyLength + 1));
    if (node == nullptr)
        return nullptr;
    node->next = nullptr;
    node->values = nullptr;
    node->name = StoreText(node, sizeof(KeyNode), key, keyLength);
    KeyNode** tail = &m_First;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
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
    size_t count = 0;
    for (const KeyNode* node = data.GetFirstKey(); node != nullptr; node = node->next)
        ++count;
    return count;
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
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode))
    {
        std::fclose(file);
        return false;
    }

    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
    {
        std::fclose(file);
        ReportReadFailure(path, "its size cannot be determined");
        return false;
    }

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
