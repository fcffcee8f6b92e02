/*
 * Implements a byte string with three storage states: inline in m_internal when m_data is null, an
 * owned heap block when m_data is set and m_capacity is not 0, and a borrowed outside text when
 * m_data is set and m_capacity is 0. The storage policy moves between these states under the
 * string's label. Editing methods go through GrowBy, resize or mutable_chars, which turn a
 * borrowed text into a private copy before it is written. Those that grow the string compare
 * m_size afterwards to learn whether the room was found.
 */
#include "Runtime/Containers/CoreString.h"

#include <cstdint>
#include <cstring>

namespace core
{
    namespace
    {
        const size_t kStringAlignment = 16;

        // True when p lies within [begin, begin + size]: characters of the string itself.
        inline bool PointsInto(const char* p, const char* begin, size_t size)
        {
            // Integer addresses are compared because the order of pointers into unrelated blocks
            // is not defined. The end is included, so a pointer to the terminator counts as
            // inside.
            uintptr_t address = (uintptr_t)p;
            return address >= (uintptr_t)begin && address <= (uintptr_t)begin + size;
        }

        // Folds A to Z only: 'A' (65) becomes 'a' (97), while bytes from 128 up stay as they are,
        // so ignoring case does not reach accented letters.
        inline unsigned char FoldAscii(unsigned char c)
        {
            return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + ('a' - 'A')) : c;
        }

        inline size_t Min(size_t a, size_t b) { return a < b ? a : b; }

        const size_t kNotFound = (size_t)-1;

        // The first index from position on whose character matches, or kNotFound.
        template<class Match>
        inline size_t FindFirstMatching(const char* s, size_t size, size_t position, Match match)
        {
            for (size_t i = position; i < size; ++i)
            {
                if (match(s[i]))
                    return i;
            }
            return kNotFound;
        }

        // The last index at or before position (the end when beyond it) whose character
        // matches, or kNotFound.
        template<class Match>
        inline size_t FindLastMatching(const char* s, size_t size, size_t position, Match match)
        {
            if (size == 0)
                return kNotFound;
            // The empty string had to leave above, because size - 1 would wrap. Any position past
            // the end, the largest value included, starts at the last character.
            size_t start = position < size ? position : size - 1;
            // i is tested before it is lowered, so the unsigned index still reaches 0 and stops
            // there: start 2 visits 2, 1, 0.
            for (size_t i = start + 1; i-- > 0;)
            {
                if (match(s[i]))
                    return i;
            }
            return kNotFound;
        }
    }

    // ---- storage policy ----

    char* StringStorageDefault<char>::allocate_storage(size_type length)
    {
        // Only picks the place for length characters. m_data is overwritten, so the caller must
        // have kept the old block's address, and it must also copy the text, set m_size and write
        // the terminator.
        if (length <= kInternalBufferCapacity)
        {
            m_data = nullptr;
            return m_internal;
        }
        // length + 1 would wrap to 0 for this value, so it is refused before the allocation.
        if (length == (size_type)-1)
        {
            ReportAllocationSizeOverflow(__LINE__);
            return nullptr;
        }
        char* block = (char*)MallocWithLabel(length + 1, kStringAlignment, m_label, kAllocateOptionNone, __FILE__, __LINE__);
        if (block == nullptr)
            return nullptr;
        m_data = block;
        m_capacity = length;
        return m_data;
    }

    // Carries the present characters into room for newCapacity, with one path for each storage
    // state. After true the string owns its characters; after false m_data and m_size still
    // describe the old ones.
    bool StringStorageDefault<char>::reallocate_storage(size_type newCapacity)
    {
        if (newCapacity > kInternalBufferCapacity && newCapacity == (size_type)-1)
        {
            ReportAllocationSizeOverflow(__LINE__);
            return false;
        }
        if (m_data == nullptr)
        {
            // Inline characters move to the heap only when they need the room.
            if (newCapacity <= kInternalBufferCapacity)
                return true;
            char* block = (char*)MallocWithLabel(newCapacity + 1, kStringAlignment, m_label, kAllocateOptionNone, __FILE__, __LINE__);
            if (block == nullptr)
                return false;
            // The extra byte brings the terminator along.
            memcpy(block, m_internal, m_size + 1);
            m_data = block;
            m_capacity = newCapacity;
            return true;
        }

        if (m_capacity != 0)
        {
            if (newCapacity > kInternalBufferCapacity)
            {
                // The result stays in a local until it is tested, so a null does not overwrite
                // m_data.
                char* block = (char*)ReallocWithLabel(m_data, newCapacity + 1, kStringAlignment, m_label, kAllocateOptionNone, __FILE__, __LINE__);
                if (block == nullptr)
                    return false;
                m_data = block;
                m_capacity = newCapacity;
                return true;
            }
            // The block's address is kept aside because m_data must become null to mark inline
            // storage, yet the block is still to be read and freed. Characters beyond newCapacity
            // are cut: m_size 12 with newCapacity 5 keeps 5.
            char* block = m_data;
            size_t keep = Min(m_size, newCapacity);
            memcpy(m_internal, block, keep);
            m_internal[keep] = 0;
            m_data = nullptr;
            m_size = keep;
            FreeWithLabel(block, m_label);
            return true;
        }

        // External reference: take a private copy.
        const char* source = m_data;
        // A capacity below m_size cuts the text, so a caller that wants all of it passes at least
        // m_size, as mutable_chars does.
        size_t keep = Min(m_size, newCapacity);
        if (newCapacity <= kInternalBufferCapacity)
        {
            memcpy(m_internal, source, keep);
            m_internal[keep] = 0;
            m_data = nullptr;
        }
        else
        {
            char* block = (char*)MallocWithLabel(newCapacity + 1, kStringAlignment, m_label, kAllocateOptionNone, __FILE__, __LINE__);
            if (block == nullptr)
                return false;
            memcpy(block, source, keep);
            block[keep] = 0;
            m_data = block;
            m_capacity = newCapacity;
        }
        m_size = keep;
        return true;
    }

    void StringStorageDefault<char>::deallocate_storage()
    {
        // A borrowed text has m_capacity 0 and stays with its owner. m_size and m_capacity are not
        // touched here, so a caller that goes on using the string must set its new state.
        if (m_data != nullptr && m_capacity != 0)
            FreeWithLabel(m_data, m_label);
        m_data = nullptr;
    }

    // Gives the address to write through, after copying a borrowed text. The address may therefore
    // differ from one taken earlier, and a failed copy changes m_size to 0, which is why erase
    // looks at the size again.
    char* StringStorageDefault<char>::mutable_chars()
    {
        if (is_external() && !reallocate_storage(m_size))
        {
            // The borrowed characters must not be written: the string is left empty.
            m_data = nullptr;
            m_size = 0;
            m_internal[0] = 0;
        }
        return m_data != nullptr ? m_data : m_internal;
    }

    void StringStorageDefault<char>::set_size_and_terminate(size_type newSize)
    {
        // The caller must already own room for newSize characters and the terminator, which goes
        // to index newSize.
        m_size = newSize;
        (m_data != nullptr ? m_data : m_internal)[newSize] = 0;
    }

    // ---- basic_string<char> ----

    basic_string<char>::basic_string(const char* text) : StringStorageDefault<char>(kMemString)
    {
        assign(text);
    }

    basic_string<char>::basic_string(const char* text, MemLabelId label) : StringStorageDefault<char>(label)
    {
        assign(text);
    }

    basic_string<char>::basic_string(const char* text, size_type length, MemLabelId label) : StringStorageDefault<char>(label)
    {
        assign(text, length);
    }

    basic_string<char>::basic_string(const char* first, const char* last, MemLabelId label) : StringStorageDefault<char>(label)
    {
        assign(first, (size_type)(last - first));
    }

    basic_string<char>::basic_string(size_type count, char c, MemLabelId label) : StringStorageDefault<char>(label)
    {
        assign(count, c);
    }

    basic_string<char>::basic_string(const basic_string& other) : StringStorageDefault<char>(other.m_label)
    {
        *this = other;
    }

    basic_string<char>::basic_string(const basic_string& other, MemLabelId label) : StringStorageDefault<char>(label)
    {
        *this = other;
    }

    basic_string<char>::basic_string(const basic_string& other, size_type position, size_type length) : StringStorageDefault<char>(other.m_label)
    {
        assign(other, position, length);
    }

    basic_string<char>::basic_string(basic_string&& other) noexcept : StringStorageDefault<char>(other.m_label)
    {
        m_data = other.m_data;
        memcpy(m_internal, other.m_internal, sizeof(m_internal));
        m_size = other.m_size;
        // The source becomes an empty inline string, so its destructor does not free the block
        // that was taken over.
        other.m_data = nullptr;
        other.m_internal[0] = 0;
        other.m_size = 0;
    }

    basic_string<char>::~basic_string()
    {
        deallocate_storage();
    }

    basic_string<char>& basic_string<char>::operator=(const basic_string& other)
    {
        if (this == &other)
            return *this;
        // Copying a borrowed string borrows the same text again, so the copy depends on that
        // text's lifetime as well. The copy constructors come through here too.
        if (other.is_external())
            return assign_external(other.m_data, other.m_size);
        return assign(other.c_str(), other.m_size);
    }

    basic_string<char>& basic_string<char>::operator=(basic_string&& other) noexcept
    {
        if (this == &other)
            return *this;
        // This path copies, so other keeps its characters: a moved-from string is not always
        // empty.
        if (m_label != other.m_label && other.owns_heap_block())
            return *this = static_cast<const basic_string&>(other); // blocks are freed under their own label
        deallocate_storage();
        m_data = other.m_data;
        memcpy(m_internal, other.m_internal, sizeof(m_internal));
        m_size = other.m_size;
        other.m_data = nullptr;
        other.m_internal[0] = 0;
        other.m_size = 0;
        return *this;
    }

    // Takes one of three routes: text from the string's own characters moves to the front, text
    // that fits overwrites the present storage, and anything else is copied to new storage before
    // the old block goes. The label stays the same throughout.
    basic_string<char>& basic_string<char>::assign(const char* text, size_type length)
    {
        if (!is_external())
        {
            char* current = m_data != nullptr ? m_data : m_internal;
            if (PointsInto(text, current, m_size))
            {
                // Part of our own characters: move them to the front.
                size_t available = m_size - (size_t)(text - current);
                // The cut keeps the source inside the string: taking 10 characters from offset 2
                // of "abcdef" yields the 4 that exist, "cdef".
                if (length > available)
                    length = available;
                memmove(current, text, length);
                set_size_and_terminate(length);
                return *this;
            }
        }

        // A borrowed text comes this way at any length, because its bytes must not be written.
        if (is_external() || length > capacity())
        {
            // The old block is released only after the copy, in case the text lies in it.
            char* oldBlock = owns_heap_block() ? m_data : nullptr;
            char* previous = m_data;
            size_type previousCapacity = m_capacity;
            m_data = nullptr;
            char* out = allocate_storage(length);
            if (out == nullptr)
            {
                // Reported; the string keeps its characters.
                m_data = previous;
                m_capacity = previousCapacity;
                return *this;
            }
            memcpy(out, text, length);
            out[length] = 0;
            m_size = length;
            if (oldBlock != nullptr)
                FreeWithLabel(oldBlock, m_label);
            return *this;
        }

        char* out = m_data != nullptr ? m_data : m_internal;
        // memmove allows for a source that overlaps the storage without starting among the current
        // characters.
        memmove(out, text, length);
        set_size_and_terminate(length);
        return *this;
    }

    basic_string<char>& basic_string<char>::assign(const char* text)
    {
        // Null counts as the empty text here. The plain-text forms of append, insert and replace
        // pass their argument straight to strlen and need a real pointer.
        return assign(text, text != nullptr ? strlen(text) : 0);
    }

    basic_string<char>& basic_string<char>::assign(const basic_string& other)
    {
        return *this = other;
    }

    basic_string<char>& basic_string<char>::assign(const basic_string& other, size_type position, size_type length)
    {
        // Pulling position back first keeps the subtraction from wrapping: size 5, position 3 and
        // length 9 take 2 characters. other may be this string, since assign recognises its own
        // characters.
        if (position > other.m_size)
            position = other.m_size;
        size_type available = other.m_size - position;
        if (length > available)
            length = available;
        return assign(other.c_str() + position, length);
    }

    basic_string<char>& basic_string<char>::assign(size_type count, char c)
    {
        // clear keeps an owned block for append to reuse. If append cannot grow the string, the
        // result is empty, not the former text.
        clear();
        return append(count, c);
    }

    // Borrows text without copying it, so text must outlive this string's use of it and that of
    // its copies. An owned block is freed first, so text must not lie in it. That call reads
    // m_capacity to decide whether to free, hence 0 is stored only afterwards.
    basic_string<char>& basic_string<char>::assign_external(const char* text, size_type length)
    {
        deallocate_storage();
        m_data = const_cast<char*>(text);
        m_capacity = 0;
        m_size = length;
        return *this;
    }

    basic_string<char>& basic_string<char>::assign_external(const char* text)
    {
        return assign_external(text, strlen(text));
    }

    // Lengthens the string by count and leaves the new characters for the caller to fill. resize
    // returns nothing, so success is read from m_size; after false the text is as it was.
    bool basic_string<char>::GrowBy(size_type count)
    {
        size_type newSize;
        if (__builtin_add_overflow(m_size, count, &newSize))
        {
            ReportAllocationSizeOverflow(__LINE__);
            return false;
        }
        resize(newSize, true);
        return m_size == newSize;
    }

    void basic_string<char>::reserve(size_type newCapacity)
    {
        if (newCapacity >= capacity())
            reallocate_storage(newCapacity);
    }

    // Sets the length and the terminator, but gives added characters no value. If storage cannot
    // be had, m_size stays unchanged, and that is what callers test.
    void basic_string<char>::resize(size_type newSize, bool allowGrowth)
    {
        // own the characters before writing
        if (is_external() && !reallocate_storage(newSize > m_size ? newSize : m_size))
            return;
        size_type current = capacity();
        // Doubling makes repeated appends cheap: a capacity of 100 asked for 101 becomes 200,
        // while asked for 250 it becomes 250. Without allowGrowth the request is exact. The last
        // test gives up doubling when it would wrap.
        if (current < newSize && !reallocate_storage((allowGrowth && newSize < current * 2 && current * 2 > current) ? current * 2 : newSize))
            return; // reported; the string keeps its size
        set_size_and_terminate(newSize);
    }

    void basic_string<char>::resize(size_type newSize, char c, bool allowGrowth)
    {
        size_type oldSize = m_size;
        resize(newSize, allowGrowth);
        // The fill waits for proof that the growth succeeded, as it would otherwise write past the
        // storage.
        if (newSize > oldSize && m_size == newSize)
            memset(mutable_chars() + oldSize, c, newSize - oldSize);
    }

    void basic_string<char>::shrink_to_fit()
    {
        // Inline and borrowed strings have no block to trim. A text short enough for m_internal
        // moves back there and its block is freed.
        if (owns_heap_block() && m_capacity != m_size)
            reallocate_storage(m_size);
    }

    void basic_string<char>::clear()
    {
        // A borrowed text is merely let go, because writing a terminator through m_data would
        // change its owner's bytes. An owned block is kept for reuse.
        if (is_external())
        {
            m_data = nullptr;
            m_internal[0] = 0;
            m_size = 0;
            return;
        }
        set_size_and_terminate(0);
    }

    void basic_string<char>::reset()
    {
        // Unlike clear, this gives an owned block back. It has to run before m_capacity is zeroed,
        // since a capacity of 0 would make the block look borrowed.
        deallocate_storage();
        m_data = nullptr;
        m_capacity = 0;
        m_size = 0;
    }

    basic_string<char>& basic_string<char>::append(const char* text, size_type length)
    {
        if (length == 0)
            return *this;
        const char* current = c_str();
        // The place is remembered as an offset, because GrowBy may move the characters or replace
        // a borrowed text by a private copy. The offset holds in both cases.
        bool inside = PointsInto(text, current, m_size);
        size_t offset = (size_t)(text - current);
        size_type oldSize = m_size;
        if (!GrowBy(length))
            return *this;
        char* out = m_data != nullptr ? m_data : m_internal;
        if (inside)
            text = out + offset; // the buffer may have moved
        memmove(out + oldSize, text, length);
        return *this;
    }

    basic_string<char>& basic_string<char>::append(const char* text)
    {
        return append(text, strlen(text));
    }

    basic_string<char>& basic_string<char>::append(size_type count, char c)
    {
        if (count == 0)
            return *this;
        size_type oldSize = m_size;
        if (!GrowBy(count))
            return *this;
        memset((m_data != nullptr ? m_data : m_internal) + oldSize, c, count);
        return *this;
    }

    basic_string<char>& basic_string<char>::insert(size_type position, const char* text, size_type length)
    {
        // A position past the end inserts at the end.
        if (position > m_size)
            position = m_size;
        if (length == 0)
            return *this;
        const char* current = c_str();
        // Opening the gap would shift the very bytes being inserted, so the call is repeated with
        // a separate copy.
        if (PointsInto(text, current, m_size))
        {
            basic_string copy(text, length, m_label);
            return insert(position, copy.c_str(), length);
        }
        size_type oldSize = m_size;
        if (!GrowBy(length))
            return *this;
        char* out = m_data != nullptr ? m_data : m_internal;
        // The tail moves before the text is written: "XY" at 1 in "abcd" shifts 3 characters from
        // index 1 to 3 and gives "aXYbcd". The terminator is already in place from GrowBy.
        memmove(out + position + length, out + position, oldSize - position);
        memcpy(out + position, text, length);
        return *this;
    }

    basic_string<char>& basic_string<char>::insert(size_type position, const char* text)
    {
        return insert(position, text, strlen(text));
    }

    basic_string<char>& basic_string<char>::insert(size_type position, size_type count, char c)
    {
        basic_string fill(count, c, m_label);
        return insert(position, fill.c_str(), count);
    }

    basic_string<char>& basic_string<char>::erase(size_type position, size_type length)
    {
        if (position >= m_size)
            return *this;
        size_type available = m_size - position;
        if (length > available)
            length = available;
        char* out = mutable_chars();
        // A failed private copy leaves m_size at 0, and this test notices it: position 1 with
        // length 2 gives 3, which is above 0.
        if (position + length > m_size)
            return *this; // the characters could not be made writable
        // Erasing 2 characters at 1 from "abcdef" moves the last 3 from index 3 to 1, and size 4
        // then ends the text as "adef".
        memmove(out + position, out + position + length, m_size - position - length);
        set_size_and_terminate(m_size - length);
        return *this;
    }

    basic_string<char>::iterator basic_string<char>::erase(iterator position)
    {
        // An index stays meaningful across the erase, so the result is computed from it again. It
        // addresses the character after the erased one, or the terminator when the last was
        // erased.
        size_type index = (size_type)(position - mutable_chars());
        erase(index, 1);
        return mutable_chars() + index;
    }

    basic_string<char>& basic_string<char>::replace(size_type position, size_type length, const char* text, size_type textLength)
    {
        if (position > m_size)
            position = m_size;
        // Owns its characters from here on (an external reference is copied first).
        char* chars = mutable_chars();
        if (length > m_size - position)
            length = m_size - position;
        // Text from this string's own characters moves with them: replace from a copy.
        char stackCopy[2000];
        char* heapCopy = nullptr;
        // If the string was borrowed, chars is by now a private copy. Text pointing into the
        // borrowed source then fails this test and can be read directly, as edits no longer touch
        // it.
        if (textLength != 0 && text >= chars && text < chars + m_size)
        {
            char* copy = stackCopy;
            // Up to 1999 characters fit the stack copy; from 2000 on a temporary block is used,
            // and heapCopy being non-null tells both exits below to free it.
            if (textLength > sizeof(stackCopy) - 1)
                copy = heapCopy = (char*)MallocWithLabel(textLength, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
            memcpy(copy, text, textLength);
            text = copy;
        }
        const size_type oldSize = m_size;
        const size_type tail = oldSize - position - length;
        // A shorter text needs the tail pulled in before resize, whose terminator would land on
        // it: putting "X" for 3 characters at 1 of "abcdef" moves "ef" from index 4 to 2, and size
        // 4 gives "aXef".
        if (textLength < length)
            memmove(chars + position + textLength, chars + position + length, tail);
        resize(oldSize + textLength - length);
        if (m_size != oldSize + textLength - length)
        {
            // The storage could not grow (reported): the string stays as it was.
            if (heapCopy != nullptr)
                FreeWithLabel(heapCopy, kMemTempAlloc);
            return *this;
        }
        // resize may have moved the characters, so the address is taken again. A longer text
        // pushes the tail out only now that there is room: "XYZ" for 1 character at 1 of "abcd"
        // moves "cd" from 2 to 4 and gives "aXYZcd".
        chars = mutable_chars();
        if (length < textLength)
            memmove(chars + position + textLength, chars + position + length, tail);
        memcpy(chars + position, text, textLength);
        if (heapCopy != nullptr)
            FreeWithLabel(heapCopy, kMemTempAlloc);
        return *this;
    }

    basic_string<char>& basic_string<char>::replace(size_type position, size_type length, const char* text)
    {
        return replace(position, length, text, strlen(text));
    }

    // Compares unsigned bytes over the shorter length and then the sizes, so zero bytes inside the
    // strings take part. "abc" against "abf" gives -3, and "ab" against "abc" gives -1.
    int basic_string<char>::compare(const basic_string& other, int mode) const
    {
        const unsigned char* a = (const unsigned char*)c_str();
        const unsigned char* b = (const unsigned char*)other.c_str();
        size_t common = Min(m_size, other.m_size);
        for (size_t i = 0; i < common; ++i)
        {
            unsigned char ca = a[i], cb = b[i];
            if (mode == kComparisonIgnoreCase)
            {
                ca = FoldAscii(ca);
                cb = FoldAscii(cb);
            }
            if (ca != cb)
                return (int)ca - (int)cb;
        }
        if (m_size == other.m_size)
            return 0;
        return m_size < other.m_size ? -1 : 1;
    }

    int basic_string<char>::compare(const char* text, int mode) const
    {
        const unsigned char* a = (const unsigned char*)c_str();
        const unsigned char* b = (const unsigned char*)text;
        for (size_t i = 0; i < m_size; ++i)
        {
            unsigned char cb = b[i];
            // The plain text ended first, so this string is the greater. Leaving here also keeps
            // later steps from reading past the terminator.
            if (cb == 0)
                return 1;
            unsigned char ca = a[i];
            if (mode == kComparisonIgnoreCase)
            {
                ca = FoldAscii(ca);
                cb = FoldAscii(cb);
            }
            if (ca != cb)
                return (int)ca - (int)cb;
        }
        // All m_size characters matched. A terminator here means equal and gives 0; a further
        // character makes this string the smaller, so "ab" against "abc" gives -99.
        unsigned char next = b[m_size];
        if (mode == kComparisonIgnoreCase)
            next = FoldAscii(next);
        return -(int)next;
    }

    int basic_string<char>::compare(size_type position, size_type length, const basic_string& other, int mode) const
    {
        // The range is cut to the characters available and copied to a temporary string, which may
        // allocate under this string's label.
        basic_string part(*this, position, length);
        return part.compare(other, mode);
    }

    basic_string<char>::size_type basic_string<char>::find(const char* text, size_type position, size_type length) const
    {
        // position is tested first, so m_size - position cannot wrap.
        if (position > m_size || length > m_size - position)
            return (length == 0 && position <= m_size) ? position : npos;
        const char* s = c_str();
        if (length == 0)
            return position;
        // This is the last index where a match can start: size 10 and length 3 give 7. Limiting
        // memchr to it also keeps memcmp inside the string.
        size_type last = m_size - length;
        for (size_type i = position; i <= last; ++i)
        {
            const void* hit = memchr(s + i, text[0], last - i + 1);
            if (hit == nullptr)
                return npos;
            // Jumps to the candidate that memchr found; if the rest differs, the loop's own step
            // resumes one past it.
            i = (size_type)((const char*)hit - s);
            if (memcmp(s + i, text, length) == 0)
                return i;
        }
        return npos;
    }

    basic_string<char>::size_type basic_string<char>::find(const char* text, size_type position) const
    {
        return find(text, position, strlen(text));
    }

    basic_string<char>::size_type basic_string<char>::find(char c, size_type position) const
    {
        // The terminator is outside the search, so looking for a zero byte finds only one stored
        // among the characters.
        if (position >= m_size)
            return npos;
        const char* s = c_str();
        const void* hit = memchr(s + position, c, m_size - position);
        return hit != nullptr ? (size_type)((const char*)hit - s) : npos;
    }

    basic_string<char>::size_type basic_string<char>::rfind(const char* text, size_type position, size_type length) const
    {
        if (length > m_size)
            return npos;
        // position is the highest start allowed, lowered where the text would not fit: size 10,
        // length 3 and position 9 begin at 7. An empty text matches right at that start.
        size_type start = m_size - length;
        if (position < start)
            start = position;
        const char* s = c_str();
        for (size_type i = start + 1; i-- > 0;)
        {
            if (memcmp(s + i, text, length) == 0)
                return i;
        }
        return npos;
    }

    basic_string<char>::size_type basic_string<char>::rfind(const char* text, size_type position) const
    {
        return rfind(text, position, strlen(text));
    }

    basic_string<char>::size_type basic_string<char>::rfind(char c, size_type position) const
    {
        return FindLastMatching(c_str(), m_size, position, [c](char x) { return x == c; });
    }

    basic_string<char>::size_type basic_string<char>::find_first_of(const char* set, size_type position) const
    {
        // strchr also finds the terminator of set, so a zero byte has to be ruled out separately.
        return FindFirstMatching(c_str(), m_size, position, [set](char x) { return strchr(set, x) != nullptr && x != 0; });
    }

    basic_string<char>::size_type basic_string<char>::find_last_of(const char* set, size_type position) const
    {
        return FindLastMatching(c_str(), m_size, position, [set](char x) { return x != 0 && strchr(set, x) != nullptr; });
    }

    basic_string<char>::size_type basic_string<char>::find_first_not_of(const char* set, size_type position) const
    {
        // A zero byte cannot be listed in set, so it counts as not belonging to it.
        return FindFirstMatching(c_str(), m_size, position, [set](char x) { return x == 0 || strchr(set, x) == nullptr; });
    }

    basic_string<char>::size_type basic_string<char>::find_last_not_of(const char* set, size_type position) const
    {
        return FindLastMatching(c_str(), m_size, position, [set](char x) { return x == 0 || strchr(set, x) == nullptr; });
    }

    void basic_string<char>::swap(basic_string& other)
    {
        if (this == &other)
            return;
        // Under one label the blocks can change hands, so pointer, inline bytes and size are
        // exchanged without allocating.
        if (m_label == other.m_label)
        {
            char* data = m_data;
            char internal[16];
            memcpy(internal, m_internal, 16);
            size_type size = m_size;
            m_data = other.m_data;
            memcpy(m_internal, other.m_internal, 16);
            m_size = other.m_size;
            other.m_data = data;
            memcpy(other.m_internal, internal, 16);
            other.m_size = size;
            return;
        }
        // Each string keeps its label, so the characters are copied.
        basic_string temp(*this, m_label);
        *this = other;
        // temp holds this string's former text, which the previous assignment has replaced.
        other = temp;
    }

    // ---- free operators ----

    string operator+(const string& left, const string& right)
    {
        return string::Concat(left, right);
    }

    string operator+(const string& left, const char* right)
    {
        size_t rightLength = strlen(right);
        string result(left.get_memory_label());
        // Reserving the total first spares the two appends any further growth. The result lives
        // under the label of the string operand, here the left one.
        result.reserve(left.size() + rightLength);
        result.append(left.c_str(), left.size());
        result.append(right, rightLength);
        return result;
    }

    string operator+(const char* left, const string& right)
    {
        size_t leftLength = strlen(left);
        string result(right.get_memory_label());
        result.reserve(leftLength + right.size());
        result.append(left, leftLength);
        result.append(right.c_str(), right.size());
        return result;
    }

    string operator+(const string& left, char right)
    {
        string result(left.get_memory_label());
        result.reserve(left.size() + 1);
        result.append(left.c_str(), left.size());
        // A single character has no terminator after it, so the form with an explicit length is
        // used.
        result.append(&right, 1);
        return result;
    }

    string operator+(char left, const string& right)
    {
        string result(right.get_memory_label());
        result.reserve(right.size() + 1);
        result.append(&left, 1);
        result.append(right.c_str(), right.size());
        return result;
    }

    bool operator==(const string& left, const string& right)
    {
        // Testing the sizes first means memcmp reads only bytes that both strings have.
        return left.size() == right.size() && memcmp(left.c_str(), right.c_str(), left.size()) == 0;
    }

    bool operator==(const string& left, const char* right)
    {
        // A string with a zero byte inside equals no plain text, because compare stops at the
        // text's terminator and reports a difference.
        return left.compare(right) == 0;
    }

    bool operator<(const string& left, const string& right)
    {
        size_t common = Min(left.size(), right.size());
        // memcmp orders by unsigned bytes, and a tie over the common length puts the shorter
        // string first, so "ab" comes before "abc". This agrees with compare when case counts.
        int c = memcmp(left.c_str(), right.c_str(), common);
        if (c != 0)
            return c < 0;
        return left.size() < right.size();
    }
}
