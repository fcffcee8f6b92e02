#pragma once

// The engine's growable array. Storage comes from the labelled allocators; the top bit of the
// capacity word marks storage the array does not own (external or static memory), which is
// never freed or reallocated in place.
//
// Elements are moved by copying their bytes when the block grows, so an element type must not
// hold pointers into itself (engine strings do not: an inline string keeps a null data pointer).

#include "Runtime/Memory/MemoryManager.h"

#include <cstring>
#include <type_traits>

template<typename T, size_t kAlign = 0>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;

    static constexpr size_t kAlignment = kAlign == 0 ? alignof(T) : kAlign;
    static constexpr size_t kExternalBit = (size_t)1 << 63;
    static constexpr size_t kCapacityMask = ~kExternalBit;

    dynamic_array() : m_data(nullptr), m_label(kMemDynamicArray), m_size(0), m_capacity(0) {}
    explicit dynamic_array(MemLabelId label) : m_data(nullptr), m_label(label), m_size(0), m_capacity(0) {}

    dynamic_array(size_t count, MemLabelId label) : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        resize(count);
    }

    dynamic_array(size_t count, const T& value, MemLabelId label) : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        resize_initialized(count, value, true);
    }

    // A copy keeps the source's label and holds exactly the source's elements.
    dynamic_array(const dynamic_array& other) : m_data(nullptr), m_label(other.m_label), m_size(0), m_capacity(0)
    {
        if (other.m_size != 0)
        {
            if (!reserve(other.m_size))
                return;
            copy_construct_range(m_data, other.m_data, other.m_size);
            m_size = other.m_size;
        }
    }

    dynamic_array(const dynamic_array& other, MemLabelId label) : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        assign(other.begin(), other.end());
    }

    dynamic_array(dynamic_array&& other) noexcept
        : m_data(other.m_data), m_label(other.m_label), m_size(other.m_size), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }

    ~dynamic_array() { deallocate(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }

    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this == &other)
            return *this;
        if (m_label != other.m_label && other.owns_data() && other.m_data != nullptr)
        {
            // The block must be freed under the label it was allocated with: copy instead.
            assign(other.begin(), other.end());
            return *this;
        }
        deallocate();
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        if (!owns_data())
            m_label = other.m_label;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
        return *this;
    }

    // Element access.
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }
    T& operator[](size_t index) { return m_data[index]; }
    const T& operator[](size_t index) const { return m_data[index]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_capacity & kCapacityMask; }
    bool owns_data() const { return (m_capacity & kExternalBit) == 0; }
    MemLabelId get_memory_label() const { return m_label; }

    // The label may change only while nothing is allocated under the old one.
    void set_memory_label(MemLabelId label)
    {
        if (m_data == nullptr || !owns_data())
            m_label = label;
    }

    // Grows the storage to exactly count elements; storage the array does not own is copied
    // into a new owned block. When no block can be had (a size past the address space, or out
    // of memory) the failure is reported, the array is left as it was and the result is false.
    bool reserve(size_t count)
    {
        if (capacity() >= count)
            return true;
        size_t bytes;
        if (count > kCapacityMask || __builtin_mul_overflow(count, sizeof(T), &bytes))
        {
            ReportAllocationSizeOverflow(__LINE__);
            return false;
        }
        // A first block is a plain allocation: the label's direct path serves it, where a
        // reallocation of nothing goes through the manager's general path.
        if (!owns_data() || m_data == nullptr)
        {
            T* block = (T*)MallocWithLabel(bytes, kAlignment, m_label, kAllocateOptionNone, __FILE__, __LINE__);
            if (block == nullptr)
                return false;
            if (m_size != 0)
                copy_construct_range(block, m_data, m_size);
            m_data = block;
        }
        else
        {
            T* block = (T*)ReallocWithLabel(m_data, bytes, kAlignment, m_label, kAllocateOptionNone, __FILE__, __LINE__);
            if (block == nullptr)
                return false;
            m_data = block;
        }
        m_capacity = count;
        return true;
    }

    // Gives back unused owned capacity.
    void shrink_to_fit()
    {
        if (!owns_data() || capacity() == m_size)
            return;
        if (m_size == 0)
        {
            clear_dealloc();
            return;
        }
        m_data = (T*)ReallocWithLabel(m_data, m_size * sizeof(T), kAlignment, m_label, kAllocateOptionNone, __FILE__, __LINE__);
        m_capacity = m_size;
    }

    void push_back(const T& value)
    {
        if (m_size + 1 > capacity())
        {
            // The value may live inside this array; find it again after the block moves.
            if (&value >= m_data && &value < m_data + m_size)
            {
                size_t index = &value - m_data;
                if (!grow())
                    return;
                new (m_data + m_size) T(m_data[index]);
                ++m_size;
                return;
            }
            if (!grow())
                return;
        }
        new (m_data + m_size) T(value);
        ++m_size;
    }

    // Appends one element and returns it; trivial types are left uninitialised.
    T& push_back()
    {
        if (m_size + 1 > capacity() && !grow())
        {
            T* spare = (T*)failed_growth_slot();
            construct_default(spare, 1);
            return *spare;
        }
        T* slot = m_data + m_size;
        construct_default(slot, 1);
        ++m_size;
        return *slot;
    }

    template<typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_size + 1 > capacity() && !grow())
            return *new (failed_growth_slot()) T(static_cast<Args&&>(args)...);
        T* slot = m_data + m_size;
        new (slot) T(static_cast<Args&&>(args)...);
        ++m_size;
        return *slot;
    }

    void pop_back()
    {
        --m_size;
        destroy_range(m_data + m_size, 1);
    }

    // Sets the size to count, growing the storage to count when exact is set or count is at
    // least twice the capacity, else to twice the capacity. New elements of trivial types are
    // left as they are; other types are default-constructed.
    void resize_uninitialized(size_t count, bool exact = false)
    {
        if (!grow_for_resize(count, exact))
            return;
        if (count > m_size)
        {
            if constexpr (!std::is_trivially_default_constructible<T>::value)
                construct_default(m_data + m_size, count - m_size);
        }
        else
        {
            destroy_range(m_data + count, m_size - count);
        }
        m_size = count;
    }

    // Like resize_uninitialized, filling the new elements with value.
    void resize_initialized(size_t count, const T& value = T(), bool exact = false)
    {
        if (count > m_size && &value >= m_data && &value < m_data + m_size)
        {
            T copy(value);
            resize_initialized(count, copy, exact);
            return;
        }
        if (!grow_for_resize(count, exact))
            return;
        if (count > m_size)
        {
            for (size_t i = m_size; i < count; ++i)
                new (m_data + i) T(value);
        }
        else
        {
            destroy_range(m_data + count, m_size - count);
        }
        m_size = count;
    }

    // Resizing with value-initialised new elements (zero for plain data; engine strings and
    // arrays take this array's label).
    void resize(size_t count)
    {
        size_t oldSize = m_size;
        if (!grow_for_resize(count, false))
            return;
        if (count > oldSize)
        {
            if constexpr (std::is_trivially_default_constructible<T>::value)
                memset((void*)(m_data + oldSize), 0, (count - oldSize) * sizeof(T));
            else
                construct_default(m_data + oldSize, count - oldSize);
        }
        else
        {
            destroy_range(m_data + count, oldSize - count);
        }
        m_size = count;
    }

    void resize(size_t count, const T& value) { resize_initialized(count, value); }

    template<typename InputIt>
    void assign(InputIt first, InputIt last)
    {
        size_t count = (size_t)(last - first);
        clear();
        if (!reserve(count))
            return;
        T* out = m_data;
        for (; first != last; ++first, ++out)
            new (out) T(*first);
        m_size = count;
    }

    // Points the array at storage it does not own; count elements are in use.
    void assign_external(T* first, T* last)
    {
        deallocate();
        m_data = first;
        m_size = (size_t)(last - first);
        m_capacity = m_size | kExternalBit;
    }

    void assign_external(T* first, size_t count, size_t capacityCount)
    {
        deallocate();
        m_data = first;
        m_size = count;
        m_capacity = capacityCount | kExternalBit;
    }

    iterator insert(iterator position, const T& value) { return insert(position, &value, &value + 1); }

    iterator insert(iterator position, const T* first, const T* last)
    {
        size_t index = (size_t)(position - m_data);
        size_t count = (size_t)(last - first);
        if (count == 0)
            return m_data + index;
        if (first >= m_data && first < m_data + m_size)
        {
            // Inserting a range of this array: work from a copy.
            dynamic_array copy(m_label);
            copy.assign(first, last);
            return insert(m_data + index, copy.begin(), copy.end());
        }
        size_t newSize = m_size + count;
        if (newSize > capacity())
        {
            size_t doubled = capacity() * 2;
            if (!reserve(newSize > doubled ? newSize : doubled))
                return m_data + index;
        }
        memmove((void*)(m_data + index + count), (const void*)(m_data + index), (m_size - index) * sizeof(T));
        for (size_t i = 0; i < count; ++i)
            new (m_data + index + i) T(first[i]);
        m_size = newSize;
        return m_data + index;
    }

    iterator erase(iterator position) { return erase(position, position + 1); }

    iterator erase(iterator first, iterator last)
    {
        size_t index = (size_t)(first - m_data);
        size_t count = (size_t)(last - first);
        destroy_range(first, count);
        // An empty erase of an array with no block has null pointers: memmove must not see them.
        const size_t tail = (size_t)(end() - last);
        if (tail != 0)
            memmove((void*)first, (const void*)last, tail * sizeof(T));
        m_size -= count;
        return m_data + index;
    }

    // Removes one element by moving the last one into its place.
    iterator erase_swap_back(iterator position)
    {
        destroy_range(position, 1);
        --m_size;
        if (position != m_data + m_size)
            memcpy((void*)position, (const void*)(m_data + m_size), sizeof(T));
        return position;
    }

    // Removes every element and keeps the storage.
    void clear()
    {
        destroy_range(m_data, m_size);
        m_size = 0;
    }

    // Frees owned storage; data, size and capacity become 0.
    void clear_dealloc()
    {
        deallocate();
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    void swap(dynamic_array& other)
    {
        T* data = m_data;
        MemLabelId label = m_label;
        size_t size = m_size;
        size_t cap = m_capacity;
        m_data = other.m_data;
        m_label = other.m_label;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = data;
        other.m_label = label;
        other.m_size = size;
        other.m_capacity = cap;
    }

    bool equals(const dynamic_array& other) const
    {
        if (m_size != other.m_size)
            return false;
        for (size_t i = 0; i < m_size; ++i)
            if (!(m_data[i] == other.m_data[i]))
                return false;
        return true;
    }

private:
    void deallocate()
    {
        if (m_data != nullptr && owns_data())
        {
            destroy_range(m_data, m_size);
            FreeWithLabel(m_data, m_label);
        }
        m_data = nullptr;
    }

    bool grow()
    {
        size_t cap = capacity();
        return reserve(cap == 0 ? 1 : cap * 2);
    }

    bool grow_for_resize(size_t count, bool exact)
    {
        size_t cap = capacity();
        if (cap >= count)
            return true;
        return reserve((exact || count >= cap * 2 || cap * 2 < cap) ? count : cap * 2);
    }

    // Where an element goes that could not be appended, so that the reference the caller gets
    // is valid (the element is not part of the array). One per thread and element type; the
    // previous occupant is simply overwritten.
    static void* failed_growth_slot()
    {
        alignas(T) static thread_local unsigned char slot[sizeof(T)];
        return slot;
    }

    void construct_default(T* first, size_t count)
    {
        if constexpr (std::is_trivially_default_constructible<T>::value)
            return;
        else if constexpr (std::is_constructible<T, MemLabelId>::value)
        {
            for (size_t i = 0; i < count; ++i)
                new (first + i) T(m_label);
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
                new (first + i) T();
        }
    }

    static void destroy_range(T* first, size_t count)
    {
        if constexpr (!std::is_trivially_destructible<T>::value)
        {
            for (size_t i = 0; i < count; ++i)
                first[i].~T();
        }
    }

    static void copy_construct_range(T* out, const T* in, size_t count)
    {
        if constexpr (std::is_trivially_copyable<T>::value)
        {
            if (count != 0)
                memcpy((void*)out, (const void*)in, count * sizeof(T));
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
                new (out + i) T(in[i]);
        }
    }

    T* m_data;
    MemLabelId m_label;
    size_t m_size;
    size_t m_capacity;
};
