#pragma once

// An immutable, shared text. Names found in the common-string buffer are used in place and
// cost nothing to copy; other texts live in a block {reference count, label, characters}
// shared by every copy (one atomic increment per copy), so object and type-tree names can be
// handed between threads cheaply.

#include "Runtime/Memory/MemoryManager.h"

#include <cstddef>

class ConstantString
{
public:
    // The empty common string.
    ConstantString();
    explicit ConstantString(const char* text, MemLabelId label = kMemString);
    ConstantString(const ConstantString& other);
    ~ConstantString();

    ConstantString& operator=(const ConstantString& other);

    // Releases the current text, then uses the common copy of text or a new block under label.
    void assign(const char* text, MemLabelId label);

    // Drops this holder's share (the block is freed with the last one); the pointer becomes null.
    void Release();
    // Releases and points at the empty common string.
    void Reset();

    const char* c_str() const;
    bool empty() const { return c_str()[0] == 0; }
    // True when the text is used in place from the common-string buffer.
    bool IsCommonString() const;
    // Holders sharing a non-common text; 0 for common texts.
    int GetReferenceCount() const;
    // Label the text's block was allocated with (68 for common texts).
    MemLabelId GetMemoryLabel() const;

    bool operator==(const ConstantString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const ConstantString& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

private:
    void AddReference() const;
    void assign_internal(const char* text, MemLabelId label);

    const char* m_Buffer;
};
