#pragma once

// Lays out a tree of plain structures and arrays as one byte blob in which pointers are stored as
// offsets relative to their own position (0 = null), so the blob can live anywhere in memory.
// The first block of a blob is its root structure; every pointer target opens a block of its own
// at the end of the blob.
//
// A blob routine is the same template as a transfer routine: fields with Transfer(field, name),
// pointed-to arrays with TransferOffsetArray(elements, count, name). A structure declares its
// alignment as a static member kBlobAlignment (8 when absent). BlobSize measures a structure
// with the same routine.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstring>
#include <deque>
#include <type_traits>

template<class T, class = void>
struct BlobAlignment
{
    static constexpr size_t value = 8;
};
template<class T>
struct BlobAlignment<T, std::void_t<decltype(T::kBlobAlignment)> >
{
    static constexpr size_t value = T::kBlobAlignment;
};

inline size_t RoundUpBlob(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

// Whether offset pointers of a blob for the target platform are 8 bytes (-2: this player).
bool BlobUses64BitPointers(int targetPlatform);

// Record of one offset pointer written, for ReduceCopy; 0xFFFFF in every field when null.
struct ReduceCopyData
{
    enum : size_t { kNone = 0xFFFFF };
    size_t ptrPosition;
    size_t targetPosition;
    size_t blobSizeBeforeTarget;
};

// Measures the blob size of a structure (its own block, not the targets of its pointers).
class BlobSize
{
public:
    explicit BlobSize(bool use64BitPointers) : m_Size(0), m_Use64BitPointers(use64BitPointers) {}

    bool IsReading() const { return false; }
    size_t GetPointerSize() const { return m_Use64BitPointers ? 8 : 4; }
    size_t GetSize() const { return m_Size; }

    template<class T>
    void Transfer(T& data, const char* name)
    {
        if constexpr (SerializeTraits<T>::IsBasicType())
        {
            m_Size = RoundUpBlob(m_Size, sizeof(T)) + sizeof(T);
        }
        else
        {
            m_Size = RoundUpBlob(m_Size, BlobAlignment<T>::value);
            data.Transfer(*this);
            m_Size = RoundUpBlob(m_Size, BlobAlignment<T>::value);
        }
    }

    template<class T>
    void TransferOffsetArray(T* elements, uint32_t count, const char* name)
    {
        m_Size = RoundUpBlob(m_Size, GetPointerSize()) + GetPointerSize();
    }

    template<class T>
    static size_t Measure(T& data, bool use64BitPointers)
    {
        BlobSize size(use64BitPointers);
        size.Transfer(data, "root");
        return size.GetSize();
    }

private:
    size_t m_Size;
    bool m_Use64BitPointers;
};

class BlobWrite
{
public:
    BlobWrite(dynamic_array<uint8_t>& output, uint32_t flags, int targetPlatform);

    bool IsReading() const { return false; }
    BlobWrite& GetTransfer() { return *this; }
    uint32_t GetFlags() const { return m_Flags; }
    bool Uses64BitPointers() const { return m_Use64BitPointers; }
    size_t GetPointerSize() const { return m_Use64BitPointers ? 8 : 4; }
    // De-duplication of pointed-to data; off unless set here.
    void SetReduceCopy(bool enabled) { m_ReduceCopy = enabled; }
    bool IsNewBlock() const { return m_NewBlock; }
    size_t GetBlockDepth() const { return m_Blocks.size(); }

    // Opens a block of size bytes at the output's size rounded up to alignment (zero-filled).
    void Push(size_t size, const void* source, size_t alignment);
    void Pop() { m_Blocks.pop_back(); }
    // Moves the top block's cursor until block start + cursor is a multiple of alignment.
    void AlignCursor(size_t alignment);

    template<class T>
    void WriteValue(const T& value)
    {
        Block& block = m_Blocks.back();
        memcpy(m_Output.data() + block.start + block.cursor, &value, sizeof(T));
        block.cursor += sizeof(T);
    }

    // Writes the offset pointer field of the top block (distance to where the target's block
    // will start, 0 for none) and fills the record.
    void WriteOffsetPtr(bool targetPresent, ReduceCopyData& record, size_t targetAlignment);
    // Drops a pointed-to block equal to earlier output (with the de-duplication option on).
    void ReduceCopy(const ReduceCopyData& record, size_t stride);

    template<class T>
    void Transfer(T& data, const char* name)
    {
        if constexpr (SerializeTraits<T>::IsBasicType())
        {
            AlignCursor(sizeof(T));
            WriteValue(data);
        }
        else
        {
            TransferStruct(data);
        }
    }

    // A structure: a new block when one is due (sized by a measuring pass), the cursor aligned
    // to the structure, its fields in order.
    template<class T>
    void TransferStruct(T& data)
    {
        const size_t alignment = BlobAlignment<T>::value;
        bool pushed = false;
        if (m_NewBlock)
        {
            Push(BlobSize::Measure(data, m_Use64BitPointers), &data, alignment);
            pushed = true;
        }
        AlignCursor(alignment);
        data.Transfer(*this);
        AlignCursor(alignment);
        if (pushed)
            Pop();
    }

    // An offset pointer to count elements (null when count is 0); the elements form their own
    // block.
    template<class T>
    void TransferOffsetArray(T* elements, uint32_t count, const char* name)
    {
        bool present = count != 0 && elements != nullptr;
        size_t alignment = SerializeTraits<T>::IsBasicType() ? sizeof(T) : BlobAlignment<T>::value;
        ReduceCopyData record;
        WriteOffsetPtr(present, record, alignment);
        if (!present)
            return;
        size_t elementSize = SerializeTraits<T>::IsBasicType() ? sizeof(T) : RoundUpBlob(BlobSize::Measure(elements[0], m_Use64BitPointers), alignment);
        Push(elementSize * count, elements, alignment);
        m_NewBlock = false;
        for (uint32_t i = 0; i < count; ++i)
            Transfer(elements[i], "data");
        Pop();
        ReduceCopy(record, alignment);
    }

private:
    struct Block
    {
        size_t start;
        size_t cursor;
        const void* source;
        size_t size;
    };

    dynamic_array<uint8_t>& m_Output;
    uint32_t m_Flags;
    int m_TargetPlatform;
    bool m_NewBlock;
    bool m_ReduceCopy;
    bool m_Use64BitPointers;
    std::deque<Block> m_Blocks;
};
