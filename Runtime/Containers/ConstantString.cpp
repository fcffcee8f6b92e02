/*
 * Holds immutable texts either in place in the common-string buffer or in a counted heap block,
 * with m_Buffer pointing at the characters in both cases. Code that reads or changes an existing
 * count first rules out buffer texts, because they have no header in front of them. Assigning
 * looks for a common copy and allocates only when there is none; ReleaseBuffer gives a share back
 * and frees the block with the last one. A null m_Buffer, as Release leaves it, reads as the empty
 * text.
 */
#include "Runtime/Containers/ConstantString.h"

#include "Runtime/Containers/CommonStringTable.h"

#include <cstdint>
#include <cstring>

namespace
{
    // The block of a non-common text: this header, then the characters and their terminator.
    struct ConstantStringHeader
    {
        int32_t referenceCount;
        int32_t label;
    };
    static_assert(sizeof(ConstantStringHeader) == 8, "header of a shared text is 8 bytes");

    // Valid only for a non-null text outside the common buffer: it steps back 8 bytes from the
    // characters.
    inline ConstantStringHeader* HeaderOf(const char* text)
    {
        return (ConstantStringHeader*)(const_cast<char*>(text) - sizeof(ConstantStringHeader));
    }
}

ConstantString::ConstantString() : m_Buffer(GetEmptyCommonString())
{
}

ConstantString::ConstantString(const char* text, MemLabelId label) : m_Buffer(nullptr)
{
    // m_Buffer must be null by now, since assign releases whatever it finds there.
    assign(text, label);
}

ConstantString::ConstantString(const ConstantString& other) : m_Buffer(other.m_Buffer)
{
    AddReference();
}

ConstantString::~ConstantString()
{
    Release();
}

ConstantString& ConstantString::operator=(const ConstantString& other)
{
    // Holders of one buffer already count a share each, so nothing changes. Past this test,
    // other's own share keeps its block alive.
    if (this == &other || m_Buffer == other.m_Buffer)
        return *this;
    Release();
    m_Buffer = other.m_Buffer;
    AddReference();
    return *this;
}

namespace
{
    void ReleaseBuffer(const char* buffer)
    {
        if (buffer == nullptr || IsCommonStringPointer(buffer))
            return;
        ConstantStringHeader* header = HeaderOf(buffer);
        // Acquire-release order makes the other holders' use of the block complete before the last
        // one frees it.
        if (__atomic_sub_fetch(&header->referenceCount, 1, __ATOMIC_ACQ_REL) == 0)
            FreeWithLabel(header, MakeMemLabel(header->label));
    }
}

void ConstantString::assign(const char* text, MemLabelId label)
{
    // The old text is released last: the new one may be read from it.
    const char* old = m_Buffer;
    m_Buffer = nullptr;
    assign_internal(text, label);
    ReleaseBuffer(old);
}

void ConstantString::assign_internal(const char* text, MemLabelId label)
{
    if (text == nullptr)
        text = "";
    // Before the table exists, a common text gets its own block, unless the pointer already lies
    // in the buffer.
    CommonStringTable* table = GetCommonStringTable();
    const char* common = table != nullptr ? table->Find(text) : nullptr;
    if (common == nullptr && IsCommonStringPointer(text))
        common = text;
    if (common != nullptr)
    {
        m_Buffer = common;
        return;
    }
    size_t length = strlen(text);
    // 9 is the 8-byte header plus the terminator: "Cube" takes 13 bytes, with its characters at
    // offset 8.
    char* block = (char*)MallocWithLabel(length + 9, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    ConstantStringHeader* header = (ConstantStringHeader*)block;
    header->referenceCount = 1;
    header->label = label.identifier;
    memcpy(block + sizeof(ConstantStringHeader), text, length + 1);
    m_Buffer = block + sizeof(ConstantStringHeader);
}

void ConstantString::AddReference() const
{
    // Relaxed order is enough, because the share being copied already keeps the block alive.
    if (m_Buffer != nullptr && !IsCommonStringPointer(m_Buffer))
        __atomic_add_fetch(&HeaderOf(m_Buffer)->referenceCount, 1, __ATOMIC_RELAXED);
}

void ConstantString::Release()
{
    ReleaseBuffer(m_Buffer);
    m_Buffer = nullptr;
}

void ConstantString::Reset()
{
    Release();
    m_Buffer = GetEmptyCommonString();
}

const char* ConstantString::c_str() const
{
    return m_Buffer != nullptr ? m_Buffer : GetEmptyCommonString();
}

bool ConstantString::IsCommonString() const
{
    return m_Buffer == nullptr || IsCommonStringPointer(m_Buffer);
}

int ConstantString::GetReferenceCount() const
{
    if (IsCommonString())
        return 0;
    return __atomic_load_n(&HeaderOf(m_Buffer)->referenceCount, __ATOMIC_RELAXED);
}

MemLabelId ConstantString::GetMemoryLabel() const
{
    if (IsCommonString())
        return kMemString;
    return MakeMemLabel(HeaderOf(m_Buffer)->label);
}

bool ConstantString::operator==(const ConstantString& other) const
{
    // Equal texts may sit in separate blocks, so differing pointers still need strcmp.
    return m_Buffer == other.m_Buffer || strcmp(c_str(), other.c_str()) == 0;
}

bool ConstantString::operator==(const char* text) const
{
    return strcmp(c_str(), text) == 0;
}
