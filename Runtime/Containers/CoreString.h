#pragma once

// The engine string, core::string: bytes with a terminating zero, a memory label (68 "String"
// by default) and three storage states:
// - inline: up to 15 characters and the terminator in a 16-byte buffer inside the object;
// - owned: a heap block of capacity + 1 bytes under the string's label (alignment 16);
// - external: the characters belong to someone else (static text, another string); the string
//   makes its own copy before any change.
// Short strings therefore never touch the heap. The members are defined in CoreString.cpp.

#include "Runtime/Memory/MemoryManager.h"

#include <type_traits>
#include <utility>

namespace core
{
    template<typename TChar>
    class StringStorageDefault;

    // Storage policy of the engine string: the three storage states above.
    template<>
    class StringStorageDefault<char>
    {
    public:
        typedef char value_type;
        typedef size_t size_type;

        // Characters that fit in the object, not counting the terminator.
        enum { kInternalBufferCapacity = 15 };

        explicit StringStorageDefault(MemLabelId label = kMemString)
            : m_data(nullptr), m_size(0), m_label(label)
        {
            m_internal_init();
        }

        const char* data() const { return m_data != nullptr ? m_data : m_internal; }
        const char* c_str() const { return data(); }
        size_type size() const { return m_size; }
        size_type length() const { return m_size; }
        bool empty() const { return m_size == 0; }
        MemLabelId get_memory_label() const { return m_label; }

        // 15 inline, the heap capacity when owned, the size for an external reference.
        size_type capacity() const
        {
            if (m_data == nullptr)
                return kInternalBufferCapacity;
            return m_capacity != 0 ? m_capacity : m_size;
        }

        bool is_embedded() const { return m_data == nullptr; }
        bool is_external() const { return m_data != nullptr && m_capacity == 0; }
        bool owns_heap_block() const { return m_data != nullptr && m_capacity != 0; }

    protected:
        // Storage for exactly length characters: inline below 16, else a new heap block of
        // length + 1 bytes. Any previous heap block must already be released or kept aside.
        char* allocate_storage(size_type length);
        // Moves the characters into storage for capacity characters (see CoreString.cpp).
        // False, with the characters unchanged, when no block could be had (reported).
        bool reallocate_storage(size_type capacity);
        // Frees an owned block; the string is left in the inline state with its size unchanged.
        void deallocate_storage();
        // A writable pointer to the characters; an external reference copies them first.
        char* mutable_chars();
        void set_size_and_terminate(size_type size);

        void m_internal_init()
        {
            for (int i = 0; i < 16; ++i)
                m_internal[i] = 0;
        }

        char* m_data;
        union
        {
            size_type m_capacity;
            char m_internal[16];
        };
        size_type m_size;
        MemLabelId m_label;
    };

    template<typename TChar, typename TStorage = StringStorageDefault<TChar> >
    class basic_string;

    // Only the char form exists; its members are defined in CoreString.cpp.
    template<>
    class basic_string<char, StringStorageDefault<char> > : public StringStorageDefault<char>
    {
    public:
        typedef char TChar;
        typedef StringStorageDefault<char> TStorage;
        typedef TChar value_type;
        typedef size_t size_type;
        typedef TChar* iterator;
        typedef const TChar* const_iterator;
        static constexpr size_type npos = (size_type)-1;

        // Comparison modes of compare().
        enum { kComparisonCaseSensitive = 0, kComparisonIgnoreCase = 1 };

        basic_string() : TStorage(kMemString) {}
        explicit basic_string(MemLabelId label) : TStorage(label) {}
        basic_string(const TChar* text);
        basic_string(const TChar* text, MemLabelId label);
        basic_string(const TChar* text, size_type length, MemLabelId label = kMemString);
        basic_string(const TChar* first, const TChar* last, MemLabelId label = kMemString);
        basic_string(size_type count, TChar c, MemLabelId label = kMemString);
        basic_string(const basic_string& other);
        basic_string(const basic_string& other, MemLabelId label);
        // The substring [position, position + length), clamped to the source, with its label.
        basic_string(const basic_string& other, size_type position, size_type length = npos);
        basic_string(basic_string&& other) noexcept;

        // From a standard-library string (or any text with c_str() and size()).
        template<typename TString,
                 typename = decltype(std::declval<const TString&>().c_str()),
                 typename = decltype(std::declval<const TString&>().size()),
                 typename = typename std::enable_if<!std::is_base_of<TStorage, TString>::value>::type>
        basic_string(const TString& text, MemLabelId label) : TStorage(label)
        {
            assign(text.c_str(), (size_type)text.size());
        }

        ~basic_string();

        basic_string& operator=(const basic_string& other);
        basic_string& operator=(basic_string&& other) noexcept;
        basic_string& operator=(const TChar* text) { return assign(text); }
        basic_string& operator=(TChar c) { return assign(&c, 1); }

        basic_string& assign(const TChar* text, size_type length);
        basic_string& assign(const TChar* text);
        basic_string& assign(const TChar* first, const TChar* last) { return assign(first, (size_type)(last - first)); }
        basic_string& assign(const basic_string& other);
        basic_string& assign(const basic_string& other, size_type position, size_type length = npos);
        basic_string& assign(size_type count, TChar c);
        // Refers to characters the string does not own; text[length] must be a zero byte and
        // the characters must outlive every reference.
        basic_string& assign_external(const TChar* text, size_type length);
        basic_string& assign_external(const TChar* text);

        // Capacity.
        void reserve(size_type capacity);
        void resize(size_type size) { resize(size, false); }
        // With allowGrowth the storage grows to twice the capacity when that is enough.
        void resize(size_type size, bool allowGrowth);
        void resize(size_type size, TChar c, bool allowGrowth);

    private:
        // Resizes to size() + count (growing geometrically); false when that size cannot be had.
        bool GrowBy(size_type count);

    public:
        void shrink_to_fit();
        void clear();
        // Frees the heap block; data, capacity and size become 0 (an empty inline string).
        void reset();

        // Append.
        basic_string& append(const TChar* text, size_type length);
        basic_string& append(const TChar* text);
        basic_string& append(const TChar* first, const TChar* last) { return append(first, (size_type)(last - first)); }
        basic_string& append(const basic_string& other) { return append(other.data(), other.size()); }
        basic_string& append(size_type count, TChar c);
        void push_back(TChar c) { append(&c, 1); }
        // a followed by b, under a's memory label.
        static basic_string Concat(const basic_string& a, const basic_string& b)
        {
            basic_string result(a.get_memory_label());
            result.reserve(a.size() + b.size());
            result.append(a.data(), a.size());
            result.append(b.data(), b.size());
            return result;
        }
        void pop_back() { if (this->m_size != 0) resize(this->m_size - 1); }
        basic_string& operator+=(const basic_string& other) { return append(other.data(), other.size()); }
        basic_string& operator+=(const TChar* text) { return append(text); }
        basic_string& operator+=(TChar c) { return append(&c, 1); }

        basic_string& insert(size_type position, const TChar* text, size_type length);
        basic_string& insert(size_type position, const TChar* text);
        basic_string& insert(size_type position, const basic_string& other) { return insert(position, other.data(), other.size()); }
        basic_string& insert(size_type position, size_type count, TChar c);
        basic_string& erase(size_type position = 0, size_type length = npos);
        iterator erase(iterator position);
        basic_string& replace(size_type position, size_type length, const TChar* text, size_type textLength);
        basic_string& replace(size_type position, size_type length, const TChar* text);
        basic_string& replace(size_type position, size_type length, const basic_string& other) { return replace(position, length, other.data(), other.size()); }

        // Element access. The writable forms make an external reference copy its characters.
        using TStorage::data;
        TChar* data() { return this->mutable_chars(); }
        const_iterator begin() const { return this->data(); }
        const_iterator end() const { return this->data() + this->m_size; }
        iterator begin() { return this->mutable_chars(); }
        iterator end() { return this->mutable_chars() + this->m_size; }
        const TChar& operator[](size_type index) const { return this->data()[index]; }
        TChar& operator[](size_type index) { return this->mutable_chars()[index]; }
        const TChar& front() const { return this->data()[0]; }
        const TChar& back() const { return this->data()[this->m_size - 1]; }
        TChar& back() { return this->mutable_chars()[this->m_size - 1]; }
        size_type max_size() const { return npos / 2; }

        // Comparison: mode kComparisonIgnoreCase folds ASCII letters. The result is the
        // difference of the first differing bytes (unsigned); against a C string it is 0 when
        // both end together, negative when the C string is longer and 1 when it ends first.
        int compare(const basic_string& other, int mode = kComparisonCaseSensitive) const;
        int compare(const TChar* text, int mode = kComparisonCaseSensitive) const;
        int compare(size_type position, size_type length, const basic_string& other, int mode = kComparisonCaseSensitive) const;

        // Searches return the index or npos (-1).
        size_type find(const TChar* text, size_type position, size_type length) const;
        size_type find(const TChar* text, size_type position = 0) const;
        size_type find(const basic_string& other, size_type position = 0) const { return find(other.data(), position, other.size()); }
        size_type find(TChar c, size_type position = 0) const;
        size_type rfind(const TChar* text, size_type position, size_type length) const;
        size_type rfind(const TChar* text, size_type position = npos) const;
        size_type rfind(const basic_string& other, size_type position = npos) const { return rfind(other.data(), position, other.size()); }
        size_type rfind(TChar c, size_type position = npos) const;
        size_type find_first_of(const TChar* set, size_type position = 0) const;
        size_type find_first_of(TChar c, size_type position = 0) const { return find(c, position); }
        size_type find_last_of(const TChar* set, size_type position = npos) const;
        size_type find_last_of(TChar c, size_type position = npos) const { return rfind(c, position); }
        size_type find_first_not_of(const TChar* set, size_type position = 0) const;
        size_type find_last_not_of(const TChar* set, size_type position = npos) const;

        basic_string substr(size_type position = 0, size_type length = npos) const { return basic_string(*this, position, length); }

        void swap(basic_string& other);
    };

    typedef basic_string<char> string;

    // Concatenation: two strings keep the first one's label; a C string followed by a string
    // takes the string's label.
    string operator+(const string& left, const string& right);
    string operator+(const string& left, const char* right);
    string operator+(const char* left, const string& right);
    string operator+(const string& left, char right);
    string operator+(char left, const string& right);

    bool operator==(const string& left, const string& right);
    bool operator==(const string& left, const char* right);
    inline bool operator==(const char* left, const string& right) { return right == left; }
    inline bool operator!=(const string& left, const string& right) { return !(left == right); }
    inline bool operator!=(const string& left, const char* right) { return !(left == right); }
    inline bool operator!=(const char* left, const string& right) { return !(right == left); }
    // Unsigned bytes; on an equal prefix the shorter string comes first.
    bool operator<(const string& left, const string& right);
    inline bool operator>(const string& left, const string& right) { return right < left; }
    inline bool operator<=(const string& left, const string& right) { return !(right < left); }
    inline bool operator>=(const string& left, const string& right) { return !(left < right); }

    inline void swap(string& left, string& right) { left.swap(right); }
}

static_assert(sizeof(core::string) == 40, "engine string layout: data, 16-byte union, size, label");
