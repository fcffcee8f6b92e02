/*
 * Moves raw byte blocks and object references between memory and a binary stream. The write and
 * read halves must stay in step field by field, because no names are written here that a reader
 * could use to find its place again. Sizes read from the stream pass through CheckArrayCount
 * before memory is sized from them.
 */
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/SerializedReferenceMapping.h"

// ---------------------------------------------------------------------------------------------
// Writing

void BinaryWriteTransfer::TransferTypeless(dynamic_array<uint8_t>& data, const char* name, uint32_t metaFlags)
{
    uint32_t size = (uint32_t)data.size();
    TransferTypelessSize(size, name, metaFlags);
    TransferTypelessData(size, data.data());
}

void BinaryWriteTransfer::TransferTypelessData(uint32_t size, void* data)
{
    m_Cache.Write(data, size);
    m_Cache.Align();
}

void BinaryWriteTransfer::TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags)
{
    int32_t fileID;
    int64_t pathID;
    if (NeedsInstanceIDRemapping())
    {
        const SerializedReferenceMapping& mapping = m_ReferenceMapping != nullptr ? *m_ReferenceMapping : GetDefaultSerializedReferenceMapping();
        mapping.InstanceIDToLocalIdentifier(instanceID, fileID, pathID);
    }
    else
    {
        fileID = instanceID;
        // The zero keeps a reference at 12 bytes in both modes, so the reader can take both fields
        // before it tests for remapping.
        pathID = 0;
    }
    m_Cache.Write(fileID);
    m_Cache.Write(pathID);
}

// ---------------------------------------------------------------------------------------------
// Reading

uint32_t BinaryReadTransfer::CheckArrayCount(uint32_t count, size_t elementSize)
{
    // The product is 64-bit so that it cannot wrap: 0x20000000 elements of 8 bytes need 4 GiB,
    // which in 32 bits would be 0 and would pass. An element size of 0 counts as 1.
    uint64_t needed = (uint64_t)count * (uint64_t)(elementSize != 0 ? elementSize : 1);
    if (needed <= (uint64_t)m_Cache.GetBytesLeft())
        return count;
    m_Cache.OutOfBoundsCheck(m_Cache.GetPosition(), (size_t)needed);
    return 0;
}

void BinaryReadTransfer::TransferTypeless(dynamic_array<uint8_t>& data, const char* name, uint32_t metaFlags)
{
    uint32_t size = 0;
    TransferTypelessSize(size, name, metaFlags);
    data.resize_uninitialized(size);
    TransferTypelessData(size, data.data());
}

void BinaryReadTransfer::TransferTypelessSize(uint32_t& size, const char* name, uint32_t metaFlags)
{
    m_Cache.Read(size);
    size = CheckArrayCount(size, 1);
}

void BinaryReadTransfer::TransferTypelessData(uint32_t size, void* data)
{
    if (data != nullptr)
        m_Cache.Read(data, size);
    else
        m_Cache.Skip(size);
    // Aligning after a skip as well leaves the stream at the same position whether or not the
    // caller wanted the bytes.
    m_Cache.Align();
}

void BinaryReadTransfer::TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    m_Cache.Read(fileID);
    m_Cache.Read(pathID);
    if (NeedsInstanceIDRemapping())
    {
        const SerializedReferenceMapping& mapping = m_ReferenceMapping != nullptr ? *m_ReferenceMapping : GetDefaultSerializedReferenceMapping();
        instanceID = mapping.LocalIdentifierToInstanceID(fileID, pathID);
    }
    else
    {
        // The instance id was stored whole in the first field; the second is read only to move
        // past it.
        instanceID = fileID;
    }
}
