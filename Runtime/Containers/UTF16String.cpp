/*
 * Holds UTF-16 text that is either a block of its own, allocated under the text's label, or a
 * borrowed view of a managed string's characters. The owns flag tells them apart: Release frees
 * only an owned block, and the conversion and copy paths call it before they store a new text.
 * Copying duplicates the characters even when the source only borrows them.
 */
#include "Runtime/Containers/UTF16String.h"

#include "Runtime/Utilities/Word.h"

#include <cstring>

UTF16String::UTF16String(MemLabelId memLabel) : text(nullptr), length(0), owns(false), label(memLabel)
{
}

UTF16String::UTF16String(const char* utf8, MemLabelId memLabel) : text(nullptr), length(0), owns(false), label(memLabel)
{
    InitFromUTF8(utf8);
}

UTF16String::UTF16String(const core::string& utf8, MemLabelId memLabel) : text(nullptr), length(0), owns(false), label(memLabel)
{
    InitFromUTF8(utf8.c_str(), utf8.size());
}

UTF16String::UTF16String(const UTF16String& other) : text(nullptr), length(0), owns(false), label(other.label)
{
    CopyString(other.text, other.length);
}

UTF16String::UTF16String(const UTF16String& other, MemLabelId memLabel) : text(nullptr), length(0), owns(false), label(memLabel)
{
    CopyString(other.text, other.length);
}

// Leaves owns false, so the destructor does not free the characters; they must outlive this
// object.
UTF16String::UTF16String(ScriptingStringPtr managedString) : text(nullptr), length(0), owns(false), label(kMemUTF16String)
{
    ScriptingStringChars chars = ScriptingStringGetChars(managedString);
    text = const_cast<uint16_t*>(chars.chars);
    length = chars.length;
}

UTF16String::~UTF16String()
{
    Release();
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    // CopyString releases the old text first, so copying from itself would read freed units.
    if (this != &other)
        CopyString(other.text, other.length);
    return *this;
}

void UTF16String::Release()
{
    if (owns && text != nullptr)
        FreeWithLabel(text, label);
    text = nullptr;
    length = 0;
    owns = false;
}

void UTF16String::InitFromUTF8(const char* utf8)
{
    InitFromUTF8(utf8, utf8 != nullptr ? strlen(utf8) : 0);
}

void UTF16String::InitFromUTF8(const char* utf8, size_t byteCount)
{
    Release();
    if (byteCount == 0)
        return;
    // UTF-8 never gives more units than it has bytes, so two bytes for each input byte are enough.
    text = (uint16_t*)MallocWithLabel(byteCount * 2, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    owns = true;
    int units = 0;
    ConvertUTF8toUTF16(utf8, (int)byteCount, text, units);
    length = units;
}

void UTF16String::CopyString(const uint16_t* units, int32_t count)
{
    Release();
    if (units == nullptr || count <= 0)
        return;
    text = (uint16_t*)MallocWithLabel((size_t)count * 2, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    memcpy(text, units, (size_t)count * 2);
    length = count;
    owns = true;
}
