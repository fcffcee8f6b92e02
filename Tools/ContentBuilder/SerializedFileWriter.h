#pragma once

// Writes serialized files: the 20-byte header, the metadata (engine version, target platform,
// types with their type trees, the object table, script type references, externals, user
// information) and the object data, in any format version from 2 to 17 and either byte order.
// The system itself only reads these files; this writer produces exactly what the reader takes.
//
// Object data is given in machine byte order (what BinaryWriteTransfer produces); for a
// big-endian file it is converted with the object's type tree.

#include "Runtime/Serialization/TypeTree.h"
#include "Tools/ContentBuilder/ByteWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ContentBuilder
{
    struct FileOptions
    {
        int formatVersion = 17;
        bool bigEndian = false;
        // Versions before 13 always carry trees.
        bool typeTreesPresent = true;
        std::string engineVersion = "2018.2.8f1";
        uint32_t targetPlatform = 9;
        std::string userInformation;
        // The object data area starts at a multiple of this (from format version 9).
        uint32_t dataAlignment = 16;
        // Each object's data starts at a multiple of this (at least 4).
        uint32_t objectAlignment = 8;
    };

    struct TypeEntry
    {
        int32_t classID = 0;
        bool stripped = false;
        int16_t scriptTypeIndex = -1;
        uint32_t scriptID[4] = { 0, 0, 0, 0 };
        // Zero: computed from the tree (never zero when computed).
        uint32_t oldTypeHash[4] = { 0, 0, 0, 0 };
        // May be null when the file carries no trees.
        std::shared_ptr<TypeTree> tree;
    };

    struct ObjectEntry
    {
        int64_t pathID = 0;
        uint32_t typeIndex = 0;
        std::vector<uint8_t> data;
        // Versions up to 16 store these per object; -1 takes the type's.
        int32_t classID = -1;
        int16_t scriptTypeIndex = -1;
        bool stripped = false;
    };

    struct ScriptTypeEntry
    {
        int32_t fileIndex = 0;
        int64_t localIdentifier = 0;
    };

    struct ExternalEntry
    {
        std::string path;
        uint32_t guid[4] = { 0, 0, 0, 0 };
        int32_t type = 0;
        // The text before the GUID (format version 6 and later), skipped by the reader.
        std::string tempEmpty;
    };

    class SerializedFileWriter
    {
    public:
        explicit SerializedFileWriter(const FileOptions& options = FileOptions()) : m_Options(options) {}

        const FileOptions& GetOptions() const { return m_Options; }
        FileOptions& GetOptions() { return m_Options; }

        // Returns the type's index.
        uint32_t AddType(const TypeEntry& type);
        void AddObject(ObjectEntry object);
        void AddScriptType(const ScriptTypeEntry& script) { m_Scripts.push_back(script); }
        void AddExternal(const ExternalEntry& external) { m_Externals.push_back(external); }

        size_t GetTypeCount() const { return m_Types.size(); }
        const TypeEntry& GetType(size_t index) const { return m_Types[index]; }

        // The whole file. False (with the reason in error) for input the format cannot hold.
        bool Write(std::vector<uint8_t>& out, std::string* error) const;
        bool WriteToFile(const std::string& path, std::string* error) const;

    private:
        bool WriteMetadata(ByteWriter& out, const std::vector<const ObjectEntry*>& objects,
                           const std::vector<uint32_t>& byteStarts, std::string* error) const;

        FileOptions m_Options;
        std::vector<TypeEntry> m_Types;
        std::vector<ObjectEntry> m_Objects;
        std::vector<ScriptTypeEntry> m_Scripts;
        std::vector<ExternalEntry> m_Externals;
    };

    // The 16-byte hash of a tree as the writer stores it (never all zero).
    void ComputeTypeTreeHash(const TypeTree& tree, uint32_t hash[4]);
}
