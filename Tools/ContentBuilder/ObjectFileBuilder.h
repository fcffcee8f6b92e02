#pragma once

// Builds serialized files from engine objects: each object's data comes from its binary write
// transfer (references as file id and path id) and its type from its type-tree build transfer;
// objects of one class with equal trees share a type. Also small helpers that run the engine's
// write transfer and tree builder over any transferable value (test fixtures).

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/SerializedReferenceMapping.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/ContentBuilder/SerializedFileWriter.h"

#include <map>

namespace ContentBuilder
{
    // The exact layout of value as BinaryWriteTransfer writes it.
    template<class T>
    std::vector<uint8_t> WriteBinary(T& value, uint32_t flags = 0, const SerializedReferenceMapping* mapping = nullptr)
    {
        BlockMemoryCacheWriter sink(kMemSerialization);
        BinaryWriteTransfer transfer(flags);
        transfer.SetReferenceMapping(mapping);
        transfer.SetupWrite(&sink);
        transfer.TransferObjectRoot(value, "");
        transfer.CompleteWriting();
        dynamic_array<uint8_t> bytes(kMemSerialization);
        sink.CopyTo(bytes);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // The tree of value: root "Base" typed typeName.
    template<class T>
    std::shared_ptr<TypeTree> BuildTypeTree(T& value, const char* typeName, uint32_t flags = 0)
    {
        std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>(kMemTypeTree);
        TypeTreeBuildTransfer transfer(*tree, flags);
        transfer.SetObjectBase(&value, sizeof(T));
        transfer.TransferObjectRoot(value, typeName);
        return tree;
    }

    class ObjectFileBuilder : public SerializedReferenceMapping
    {
    public:
        explicit ObjectFileBuilder(const FileOptions& options = FileOptions());

        // The object is serialized when the file is written.
        void AddObject(Object* object, int64_t pathID);
        // An object whose stored bytes and tree the caller made (a shader with its programs):
        // references to the identity object resolve to pathID.
        void AddWrittenObject(Object* identity, int64_t pathID, int32_t classID, std::shared_ptr<TypeTree> tree, std::vector<uint8_t> data);
        // Returns the external's index; references to its objects are written with file id
        // index + 1.
        int AddExternal(const ExternalEntry& external);
        void MapExternalObject(InstanceID id, int externalIndex, int64_t pathID);

        bool Write(std::vector<uint8_t>& out, std::string* error);
        bool WriteToFile(const std::string& path, std::string* error);
        SerializedFileWriter& GetWriter() { return m_Writer; }

        void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int64_t& pathID) const override;
        int32_t LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID) const override;

    private:
        bool Prepare(std::string* error);

        SerializedFileWriter m_Writer;
        std::vector<std::pair<Object*, int64_t> > m_Objects;
        std::map<InstanceID, std::pair<int32_t, int64_t> > m_Identifiers;
        int m_ExternalCount = 0;
        bool m_Prepared;
    };
}
