#pragma once

// Shared helpers of the serialization tests: byte arrays read through the engine's block source,
// and one-call write/read/build helpers over any transferable value.

#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include <memory>
#include <vector>

namespace SerializationTests
{
    // Bytes exposed through MemoryCacherReadBlocks in blocks of blockSize (copies the bytes).
    class ByteSource
    {
    public:
        explicit ByteSource(const std::vector<uint8_t>& bytes, size_t blockSize = 256) : m_Bytes(bytes)
        {
            // Padded up to whole blocks (at least one).
            m_Bytes.resize(bytes.empty() ? 1 : (bytes.size() + blockSize - 1) / blockSize * blockSize, 0xCD);
            for (size_t i = 0; i < m_Bytes.size(); i += blockSize)
                m_Blocks.push_back(m_Bytes.data() + i);
            m_Cacher.reset(new MemoryCacherReadBlocks(m_Blocks.data(), bytes.size(), blockSize));
        }

        MemoryCacherReadBlocks& Cacher() { return *m_Cacher; }

    private:
        std::vector<uint8_t> m_Bytes;
        std::vector<uint8_t*> m_Blocks;
        std::unique_ptr<MemoryCacherReadBlocks> m_Cacher;
    };

    template<class T>
    std::vector<uint8_t> Write(T& value, uint32_t flags = 0)
    {
        return ContentBuilder::WriteBinary(value, flags);
    }

    // Reads value back with the exact-layout reader; returns the bytes consumed.
    template<class T>
    size_t ReadBinary(T& value, const std::vector<uint8_t>& bytes, uint32_t flags = 0, size_t blockSize = 256)
    {
        ByteSource source(bytes, blockSize);
        BinaryReadTransfer transfer(flags);
        transfer.SetupRead(&source.Cacher(), 0, bytes.size());
        transfer.TransferObjectRoot(value, "");
        return transfer.EndRead();
    }

    // Reads value with the converting reader under the stored tree.
    template<class T>
    size_t ReadTypeTree(T& value, const TypeTree& stored, const std::vector<uint8_t>& bytes, const char* typeName,
                        uint32_t flags = 0, size_t blockSize = 256)
    {
        ByteSource source(bytes, blockSize);
        TypeTreeReadTransfer transfer(flags);
        transfer.SetupRead(stored, &source.Cacher(), 0, bytes.size());
        transfer.TransferObjectRoot(value, typeName);
        return transfer.EndRead();
    }

    template<class T>
    std::shared_ptr<TypeTree> BuildTree(T& value, const char* typeName, uint32_t flags = 0)
    {
        return ContentBuilder::BuildTypeTree(value, typeName, flags);
    }

    inline std::vector<uint8_t> Bytes(std::initializer_list<int> values)
    {
        std::vector<uint8_t> bytes;
        for (int v : values)
            bytes.push_back((uint8_t)v);
        return bytes;
    }
}
