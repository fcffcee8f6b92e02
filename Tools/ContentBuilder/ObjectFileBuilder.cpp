/*
 * Collects objects and writes them as one serialized file. m_Identifiers, shared by all the
 * methods, maps an instance ID to a pair of file ID and path ID, where file ID 0 is this file.
 * Objects from AddObject are only noted and are serialized in Prepare, which Write and WriteToFile
 * both run first; those from AddWrittenObject go to the writer at once. Every object and external
 * reference therefore has to be registered before the first Prepare or write.
 */
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace ContentBuilder
{
    ObjectFileBuilder::ObjectFileBuilder(const FileOptions& options) : m_Writer(options), m_Prepared(false)
    {
    }

    // Only the pointer is stored, so the object has to stay alive until Prepare has serialized it.
    void ObjectFileBuilder::AddObject(Object* object, int64_t pathID)
    {
        m_Objects.push_back(std::make_pair(object, pathID));
        m_Identifiers[object->GetInstanceID()] = std::make_pair(0, pathID);
    }

    // `identity` serves only to let other objects refer to this one by its instance ID. The bytes
    // are stored as given, so references inside them must already be in file form.
    void ObjectFileBuilder::AddWrittenObject(Object* identity, int64_t pathID, int32_t classID, std::shared_ptr<TypeTree> tree, std::vector<uint8_t> data)
    {
        m_Identifiers[identity->GetInstanceID()] = std::make_pair(0, pathID);
        // The type count doubles as "not found" and as the index a newly added type will get.
        uint32_t typeIndex = (uint32_t)m_Writer.GetTypeCount();
        for (size_t i = 0; i < m_Writer.GetTypeCount(); ++i)
        {
            const TypeEntry& type = m_Writer.GetType(i);
            if (type.classID == classID && type.tree && TypeTree::IsEqual(*type.tree, *tree))
                typeIndex = (uint32_t)i;
        }
        if (typeIndex == m_Writer.GetTypeCount())
        {
            TypeEntry type;
            type.classID = classID;
            type.tree = std::move(tree);
            m_Writer.AddType(type);
        }
        ObjectEntry record;
        record.pathID = pathID;
        record.typeIndex = typeIndex;
        record.data = std::move(data);
        m_Writer.AddObject(std::move(record));
    }

    int ObjectFileBuilder::AddExternal(const ExternalEntry& external)
    {
        m_Writer.AddExternal(external);
        return m_ExternalCount++;
    }

    void ObjectFileBuilder::MapExternalObject(InstanceID id, int externalIndex, int64_t pathID)
    {
        // File ID 0 is taken by this file, so the external with index 0 is stored as 1 and index 2
        // as 3.
        m_Identifiers[id] = std::make_pair(externalIndex + 1, pathID);
    }

    void ObjectFileBuilder::InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int64_t& pathID) const
    {
        std::map<InstanceID, std::pair<int32_t, int64_t> >::const_iterator found = m_Identifiers.find(instanceID);
        // An object that was never registered is written as the null reference (0, 0), without an
        // error.
        if (instanceID == 0 || found == m_Identifiers.end())
        {
            fileID = 0;
            pathID = 0;
            return;
        }
        fileID = found->second.first;
        pathID = found->second.second;
    }

    int32_t ObjectFileBuilder::LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID) const
    {
        // The map is ordered by instance ID, so this reverse lookup walks all entries; 0 means no
        // match.
        for (const auto& entry : m_Identifiers)
        {
            if (entry.second.first == fileID && entry.second.second == pathID)
                return entry.first;
        }
        return 0;
    }

    bool ObjectFileBuilder::Prepare(std::string* error)
    {
        // A second write reuses the records of the first instead of adding each object again.
        if (m_Prepared)
            return true;
        for (const auto& entry : m_Objects)
        {
            Object* object = entry.first;
            BlockMemoryCacheWriter sink(kMemSerialization);
            BinaryWriteTransfer write(kTransferFlagReadWriteFromSerializedFile);
            // Sends the object's references through InstanceIDToLocalIdentifier, which is why all
            // identifiers must be known before the first object is serialized.
            write.SetReferenceMapping(this);
            write.SetupWrite(&sink);
            object->TransferBinaryWrite(write);
            write.CompleteWriting();
            dynamic_array<uint8_t> bytes(kMemSerialization);
            sink.CopyTo(bytes);

            std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>(kMemTypeTree);
            TypeTreeBuildTransfer build(*tree, 0);
            build.SetObjectBase(object, (size_t)object->GetType()->size);
            object->TransferTypeTreeBuild(build);

            int32_t classID = object->GetClassID();
            uint32_t typeIndex = (uint32_t)m_Writer.GetTypeCount();
            for (size_t i = 0; i < m_Writer.GetTypeCount(); ++i)
            {
                const TypeEntry& type = m_Writer.GetType(i);
                // Class ID and layout must both match: objects of one class can have different
                // trees, as scripts with different fields do, and then need separate types.
                if (type.classID == classID && type.tree && TypeTree::IsEqual(*type.tree, *tree))
                {
                    typeIndex = (uint32_t)i;
                    break;
                }
            }
            if (typeIndex == m_Writer.GetTypeCount())
            {
                TypeEntry type;
                type.classID = classID;
                type.tree = tree;
                m_Writer.AddType(type);
            }
            ObjectEntry record;
            record.pathID = entry.second;
            record.typeIndex = typeIndex;
            record.data.assign(bytes.begin(), bytes.end());
            m_Writer.AddObject(std::move(record));
        }
        m_Prepared = true;
        return true;
    }

    bool ObjectFileBuilder::Write(std::vector<uint8_t>& out, std::string* error)
    {
        return Prepare(error) && m_Writer.Write(out, error);
    }

    bool ObjectFileBuilder::WriteToFile(const std::string& path, std::string* error)
    {
        return Prepare(error) && m_Writer.WriteToFile(path, error);
    }
}
