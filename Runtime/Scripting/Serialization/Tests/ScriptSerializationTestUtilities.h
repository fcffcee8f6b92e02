/*
 * Moves a script object's fields to and from byte vectors for tests: a binary write, a binary
 * read, the building of a type tree, and a read guided by a stored tree. Bytes from
 * WriteScriptObject and a tree from BuildScriptTree, made with the same class, are the pair that
 * ReadScriptObjectWithTree takes; the class read into may be another one. The Put helpers build
 * such streams by hand and add no padding, so the caller appends it.
 */
#pragma once

// Running a script object's fields through each backend, on byte vectors.

#include "Runtime/Scripting/Serialization/ScriptFieldBackends.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"

#include <string>
#include <vector>

namespace ScriptSerializationTests
{
    inline std::vector<uint8_t> WriteScriptObject(kavrin::Object* object, kavrin::Class* klass, uint32_t flags = 0,
                                                  ScriptSerializationRecord* record = nullptr)
    {
        BlockMemoryCacheWriter sink(kMemSerialization);
        BinaryWriteTransfer transfer(flags);
        transfer.SetupWrite(&sink);
        TransferScriptObject(transfer, object, klass, record);
        // Writing is completed before the copy, so that the sink holds the whole stream when it is
        // read out.
        transfer.CompleteWriting();
        dynamic_array<uint8_t> bytes(kMemSerialization);
        sink.CopyTo(bytes);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Returns whether the reader stayed inside the data.
    inline bool ReadScriptObject(kavrin::Object* object, kavrin::Class* klass, const std::vector<uint8_t>& bytes,
                                 uint32_t flags = 0, size_t* consumed = nullptr)
    {
        SerializationTests::ByteSource source(bytes);
        BinaryReadTransfer transfer(flags);
        transfer.SetupRead(&source.Cacher(), 0, bytes.size());
        TransferScriptObject(transfer, object, klass, nullptr);
        // The failure state is taken before EndRead; consumed is filled in even when the read
        // failed.
        bool failed = transfer.GetCachedReader().IsFailed();
        size_t end = transfer.EndRead();
        if (consumed != nullptr)
            *consumed = end;
        return !failed;
    }

    // The root is opened by hand because the transfer adds just the fields beneath it. Building
    // may create missing nested objects inside the object passed in.
    inline std::shared_ptr<TypeTree> BuildScriptTree(kavrin::Object* object, kavrin::Class* klass, uint32_t flags = 0)
    {
        std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>(kMemTypeTree);
        TypeTreeBuildTransfer transfer(*tree, flags);
        transfer.BeginTransfer("Base", kavrin_class_get_name(klass), nullptr, 0);
        TransferScriptObject(transfer, object, klass, nullptr);
        transfer.EndTransfer();
        return tree;
    }

    inline void ReadScriptObjectWithTree(kavrin::Object* object, kavrin::Class* klass, const TypeTree& stored,
                                         const std::vector<uint8_t>& bytes, uint32_t flags = 0)
    {
        SerializationTests::ByteSource source(bytes);
        TypeTreeReadTransfer transfer(flags);
        transfer.SetupRead(stored, &source.Cacher(), 0, bytes.size());
        // Zero means the root was not matched: no field is transferred, and EndTransfer, which
        // pairs with a successful begin, is skipped.
        if (transfer.BeginTransfer("Base", kavrin_class_get_name(klass), nullptr, 1) != 0)
        {
            TransferScriptObject(transfer, object, klass, nullptr);
            transfer.EndTransfer();
        }
        transfer.EndRead();
    }

    // Little-endian byte images for expected streams.
    inline void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back((uint8_t)(v >> (8 * i)));
    }
    inline void PutFloat(std::vector<uint8_t>& out, float f)
    {
        uint32_t v;
        // Copying the bits keeps the pattern: 2.5f is 0x40200000 and goes out as 00 00 20 40.
        std::memcpy(&v, &f, 4);
        Put32(out, v);
    }
    inline void Put16(std::vector<uint8_t>& out, uint16_t v)
    {
        out.push_back((uint8_t)v);
        out.push_back((uint8_t)(v >> 8));
    }
    inline void Put64(std::vector<uint8_t>& out, uint64_t v)
    {
        Put32(out, (uint32_t)v);
        Put32(out, (uint32_t)(v >> 32));
    }
}
