#pragma once

// Running an object's (or any routine's) five transfers in memory, for the tests of the classes'
// serialized forms.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <memory>

// Bytes written by a BinaryWriteTransfer, readable again by the read backends.
class WrittenData
{
public:
    WrittenData() : m_Sink(new BlockMemoryCacheWriter(kMemSerialization)) {}

    BlockMemoryCacheWriter& Sink() { return *m_Sink; }
    size_t Size() const { return m_Sink->GetFileLength(); }
    dynamic_array<uint8_t> Bytes() const
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        m_Sink->CopyTo(bytes);
        return bytes;
    }
    std::unique_ptr<MemoryCacherReadBlocks> Source()
    {
        return std::unique_ptr<MemoryCacherReadBlocks>(
            new MemoryCacherReadBlocks(m_Sink->GetBlocks(), m_Sink->GetFileLength(), BlockMemoryCacheWriter::kBlockSize));
    }

private:
    std::unique_ptr<BlockMemoryCacheWriter> m_Sink;
};

inline void WriteObject(Object& obj, WrittenData& out, uint32_t flags = 0)
{
    BinaryWriteTransfer transfer(flags);
    transfer.SetupWrite(&out.Sink());
    obj.TransferBinaryWrite(transfer);
    transfer.CompleteWriting();
}

// Writes a routine of a plain struct as if it were the object of class className.
template<class T>
void WriteRoutine(T& routine, const char* className, WrittenData& out, uint32_t flags = 0)
{
    BinaryWriteTransfer transfer(flags);
    transfer.SetupWrite(&out.Sink());
    transfer.TransferObjectRoot(routine, className);
    transfer.CompleteWriting();
}

template<class T>
void BuildRoutineTree(T& routine, const char* className, TypeTree& tree)
{
    TypeTreeBuildTransfer transfer(tree);
    transfer.TransferObjectRoot(routine, className);
}

// Returns the number of bytes consumed.
inline size_t ReadObject(Object& obj, WrittenData& in, uint32_t flags = 0)
{
    std::unique_ptr<MemoryCacherReadBlocks> source = in.Source();
    BinaryReadTransfer transfer(flags, obj.GetMemoryLabel());
    transfer.SetupRead(source.get(), 0, in.Size());
    obj.TransferBinaryRead(transfer);
    return transfer.EndRead();
}

inline void BuildObjectTree(Object& obj, TypeTree& tree)
{
    TypeTreeBuildTransfer transfer(tree);
    obj.TransferTypeTreeBuild(transfer);
}

inline size_t ReadObjectWithTree(Object& obj, const TypeTree& storedTree, WrittenData& in, uint32_t flags = 0)
{
    std::unique_ptr<MemoryCacherReadBlocks> source = in.Source();
    TypeTreeReadTransfer transfer(flags, obj.GetMemoryLabel());
    transfer.SetupRead(storedTree, source.get(), 0, in.Size());
    obj.TransferTypeTreeRead(transfer);
    return transfer.EndRead();
}
