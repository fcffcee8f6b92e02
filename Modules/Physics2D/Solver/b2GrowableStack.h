#pragma once

// A traversal stack that lives on the stack frame until it outgrows N entries, then doubles
// into temporary heap memory released when the traversal ends.

#include "Modules/Physics2D/Solver/b2Settings.h"

#include <cstring>

template<typename T, int32 N>
class b2GrowableStack
{
public:
    b2GrowableStack() : m_stack(m_array), m_count(0), m_capacity(N) {}
    ~b2GrowableStack()
    {
        if (m_stack != m_array)
            b2Free(m_stack, kb2TempMemLabel);
    }
    b2GrowableStack(const b2GrowableStack&) = delete;
    b2GrowableStack& operator=(const b2GrowableStack&) = delete;

    void Push(const T& element)
    {
        if (m_count == m_capacity)
        {
            T* old = m_stack;
            m_capacity *= 2;
            m_stack = (T*)b2Alloc(m_capacity * (int32)sizeof(T), kb2TempMemLabel);
            std::memcpy((void*)m_stack, (const void*)old, m_count * sizeof(T));
            if (old != m_array)
                b2Free(old, kb2TempMemLabel);
        }
        m_stack[m_count++] = element;
    }
    T Pop() { return m_stack[--m_count]; }
    int32 GetCount() const { return m_count; }
    int32 GetCapacity() const { return m_capacity; }

private:
    T* m_stack;
    T m_array[N];
    int32 m_count;
    int32 m_capacity;
};
