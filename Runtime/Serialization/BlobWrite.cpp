/*
 * Appends blocks to the end of one output array and keeps a stack of open ones, the top block
 * being where fields are written. For a pointed-to array, WriteOffsetPtr stores the distance
 * first, Push then opens the target block, and ReduceCopy runs after the elements are written and
 * the block is popped.
 */
#include "Runtime/Serialization/BlobWrite.h"

bool BlobUses64BitPointers(int targetPlatform)
{
    return targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25 || targetPlatform == -2;
}

BlobWrite::BlobWrite(dynamic_array<uint8_t>& output, uint32_t flags, int targetPlatform)
    : m_Output(output), m_Flags(flags), m_TargetPlatform(targetPlatform), m_NewBlock(true), m_ReduceCopy(false),
      m_Use64BitPointers(BlobUses64BitPointers(targetPlatform))
{
}

void BlobWrite::Push(size_t size, const void* source, size_t alignment)
{
    size_t start = RoundUpBlob(m_Output.size(), alignment);
    Block block = { start, 0, source, size };
    m_Blocks.push_back(block);
    // Zero filling gives alignment gaps and unwritten bytes a fixed value, which the byte
    // comparison in ReduceCopy relies on.
    m_Output.resize_initialized(start + size, 0);
    m_NewBlock = false;
}

void BlobWrite::AlignCursor(size_t alignment)
{
    Block& block = m_Blocks.back();
    // Rounds the position in the blob, not the cursor: start 4, cursor 2 and alignment 8 give
    // position 8, so cursor 4.
    block.cursor = RoundUpBlob(block.start + block.cursor, alignment) - block.start;
}

void BlobWrite::WriteOffsetPtr(bool targetPresent, ReduceCopyData& record, size_t targetAlignment)
{
    m_NewBlock = targetPresent;
    AlignCursor(GetPointerSize());
    Block& block = m_Blocks.back();
    size_t field = block.start + block.cursor;
    // Must match the start Push computes next, so nothing may grow the output in between and both
    // need the same alignment. With size 20, alignment 8 and the field at 8, target is 24 and
    // distance 16.
    size_t target = RoundUpBlob(m_Output.size(), targetAlignment);
    int64_t distance = targetPresent ? (int64_t)target - (int64_t)field : 0;
    if (m_Use64BitPointers)
        memcpy(m_Output.data() + field, &distance, 8);
    else
    {
        int32_t narrow = (int32_t)distance;
        memcpy(m_Output.data() + field, &narrow, 4);
    }
    if (targetPresent)
    {
        record.ptrPosition = field;
        record.targetPosition = target;
        record.blobSizeBeforeTarget = m_Output.size();
    }
    else
    {
        record.ptrPosition = record.targetPosition = record.blobSizeBeforeTarget = ReduceCopyData::kNone;
    }
    block.cursor += GetPointerSize();
}

void BlobWrite::ReduceCopy(const ReduceCopyData& record, size_t stride)
{
    if (!m_ReduceCopy || record.targetPosition == ReduceCopyData::kNone || record.targetPosition == 0 || stride == 0)
        return;
    size_t targetSize = m_Output.size() - record.targetPosition;
    for (size_t candidate = 0; candidate < record.targetPosition; candidate += stride)
    {
        if (memcmp(m_Output.data() + candidate, m_Output.data() + record.targetPosition, targetSize) == 0)
        {
            int64_t distance = (int64_t)candidate - (int64_t)record.ptrPosition;
            if (m_Use64BitPointers)
                memcpy(m_Output.data() + record.ptrPosition, &distance, 8);
            else
            {
                int32_t narrow = (int32_t)distance;
                memcpy(m_Output.data() + record.ptrPosition, &narrow, 4);
            }
            // Also drops the padding before the target, as if the block had never been pushed.
            m_Output.resize_uninitialized(record.blobSizeBeforeTarget);
            return;
        }
    }
}
