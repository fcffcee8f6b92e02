/*
 * Keeps bytes in one labelled heap block that is allocated on first need. Append copies through
 * Grow, which enlarges the block through Reserve and then advances m_Used. Reserve may move the
 * block, so pointers from Grow or GetData hold only until the next growth.
 */
#include "Runtime/Containers/GrowableBuffer.h"

#include <cstring>

GrowableBuffer::GrowableBuffer(MemLabelId label) : m_Label(label), m_Data(nullptr), m_Capacity(0), m_Used(0), m_UserWord(0)
{
}

GrowableBuffer::GrowableBuffer(const GrowableBuffer& other)
    : m_Label(other.m_Label), m_Data(nullptr), m_Capacity(other.m_Capacity), m_Used(other.m_Used), m_UserWord(other.m_UserWord)
{
    if (other.m_Data != nullptr && other.m_Capacity != 0)
    {
        m_Data = (uint8_t*)MallocWithLabel((size_t)m_Capacity, kAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
        memcpy(m_Data, other.m_Data, (size_t)m_Used);
    }
    else
    {
        m_Capacity = 0;
    }
}

GrowableBuffer::~GrowableBuffer()
{
    Deallocate();
}

GrowableBuffer& GrowableBuffer::operator=(const GrowableBuffer& other)
{
    if (this == &other)
        return *this;
    // Must run before m_Label changes, so that the old block is freed under its own label; it also
    // leaves the capacity at 0 for a source without a block.
    Deallocate();
    m_Label = other.m_Label;
    m_Used = other.m_Used;
    m_UserWord = other.m_UserWord;
    if (other.m_Data != nullptr && other.m_Capacity != 0)
    {
        m_Capacity = other.m_Capacity;
        m_Data = (uint8_t*)MallocWithLabel((size_t)m_Capacity, kAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
        memcpy(m_Data, other.m_Data, (size_t)m_Used);
    }
    return *this;
}

void GrowableBuffer::Deallocate()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, m_Label);
    m_Data = nullptr;
    m_Capacity = 0;
    m_Used = 0;
}

void GrowableBuffer::Reserve(size_t capacity)
{
    if (capacity <= m_Capacity)
        return;
    m_Data = (uint8_t*)ReallocWithLabel(m_Data, capacity, kAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    m_Capacity = capacity;
}

void* GrowableBuffer::Grow(size_t count)
{
    size_t needed = (size_t)m_Used + count;
    if (needed > m_Capacity)
    {
        // With capacity 64 and 60 bytes used, a count of 10 reserves 128, while a count of 100
        // reserves 160.
        size_t doubled = (size_t)m_Capacity * 2;
        Reserve(needed > doubled ? needed : doubled);
    }
    void* out = m_Data + m_Used;
    m_Used = needed;
    return out;
}

void GrowableBuffer::Append(const void* bytes, size_t count)
{
    // Keeps memcpy from getting a null destination while nothing is allocated yet.
    if (count == 0)
        return;
    memcpy(Grow(count), bytes, count);
}
