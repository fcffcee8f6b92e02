/*
 * Writes a record to bytes and reads it back, either directly or guided by a type tree. BuildTree
 * supplies the tree that ReadTree needs, and the bytes may come from WriteBinary or be put
 * together with PutU32 and PutF32. Readers hand the caller's allocator to the transfer as user
 * data, so it has to outlive what was read through it.
 */
#pragma once

// Round trips of Movara records through the stream and type-tree readers and writers, and byte
// builders for hand-written stored forms, shared by the record tests.

#include "Runtime/Animation/Movara/MovaraTransfer.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace movaratest
{
typedef std::vector<uint8_t> Bytes;

template<class T>
Bytes WriteBinary(T& record, const char* typeName, movara::memory::RuntimeBaseAllocator* allocator = nullptr)
{
    BlockMemoryCacheWriter sink(kMemSerialization);
    BinaryWriteTransfer transfer(0);
    transfer.SetUserData(allocator);
    transfer.SetupWrite(&sink);
    transfer.TransferObjectRoot(record, typeName);
    // Writing is completed before the sink is copied out.
    transfer.CompleteWriting();
    dynamic_array<uint8_t> bytes(kMemSerialization);
    sink.CopyTo(bytes);
    return Bytes(bytes.begin(), bytes.end());
}

template<class T>
void ReadBinary(T& record, const char* typeName, const Bytes& bytes, movara::memory::RuntimeBaseAllocator& allocator)
{
    // Declared before the transfer, so it is destroyed after the transfer that reads from its
    // cacher.
    SerializationTests::ByteSource source(bytes);
    BinaryReadTransfer transfer(0);
    transfer.SetUserData(&allocator);
    transfer.SetupRead(&source.Cacher(), 0, bytes.size());
    transfer.TransferObjectRoot(record, typeName);
    transfer.EndRead();
}

template<class T>
std::shared_ptr<TypeTree> BuildTree(T& record, const char* typeName)
{
    std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>(kMemTypeTree);
    TypeTreeBuildTransfer transfer(*tree, 0);
    transfer.TransferObjectRoot(record, typeName);
    return tree;
}

template<class T>
void ReadTree(T& record, const char* typeName, const TypeTree& tree, const Bytes& bytes, movara::memory::RuntimeBaseAllocator& allocator)
{
    SerializationTests::ByteSource source(bytes);
    TypeTreeReadTransfer transfer(0);
    transfer.SetUserData(&allocator);
    transfer.SetupRead(tree, &source.Cacher(), 0, bytes.size());
    transfer.TransferObjectRoot(record, typeName);
    transfer.EndRead();
}

// Appends the bytes in the machine's own order: on a little-endian machine 1 becomes 01 00 00 00.
inline void PutU32(Bytes& bytes, uint32_t value)
{
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    bytes.insert(bytes.end(), raw, raw + 4);
}

// Stores the bit pattern, not a converted number: 1.0f goes in as 0x3F800000.
inline void PutF32(Bytes& bytes, float value)
{
    uint32_t raw;
    std::memcpy(&raw, &value, 4);
    PutU32(bytes, raw);
}
}
