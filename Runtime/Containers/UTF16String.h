#pragma once

// A UTF-16 text: {units, length in units, owns-memory flag, label}. Built from UTF-8 it owns a
// converted copy; built from a managed string it points at the managed characters without
// owning them (they live as long as the managed string).

#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstdint>

class UTF16String
{
public:
    explicit UTF16String(MemLabelId label = kMemUTF16String);
    // A block of 2 x byte length under label (alignment 16) converted from UTF-8; an empty text
    // has no block and does not own.
    UTF16String(const char* utf8, MemLabelId label);
    UTF16String(const core::string& utf8, MemLabelId label);
    UTF16String(const UTF16String& other);
    UTF16String(const UTF16String& other, MemLabelId label);
    // Points at the managed characters; not owning.
    explicit UTF16String(ScriptingStringPtr managedString);
    ~UTF16String();

    UTF16String& operator=(const UTF16String& other);

    void InitFromUTF8(const char* utf8);
    void InitFromUTF8(const char* utf8, size_t byteCount);
    void CopyString(const uint16_t* units, int32_t count);
    void Release();

    const uint16_t* GetText() const { return text; }
    int32_t GetLength() const { return length; }
    bool OwnsMemory() const { return owns; }
    MemLabelId GetMemoryLabel() const { return label; }

    uint16_t* text;
    int32_t length;
    bool owns;
    MemLabelId label;
};
