/*
 * Turns the types, objects, script references and externals gathered by the caller into the bytes
 * of one serialized file. Write checks the input, orders the objects by path id, converts their
 * data to the file's byte order and fixes their positions; WriteMetadata then records those
 * positions in the object table. The metadata is built before the file itself, because the header
 * and the data offset depend on its size. Types have to be added by the time Write runs, since
 * objects refer to them by index.
 */
#include "Tools/ContentBuilder/SerializedFileWriter.h"

#include "Runtime/Utilities/Hash128.h"
#include "Tools/ContentBuilder/ByteWriter.h"
#include "Tools/ContentBuilder/TypeTreeWriter.h"

#include <algorithm>
#include <cstdio>

namespace ContentBuilder
{
    namespace
    {
        // Returns false so that a caller can report and leave in one statement. A null error drops
        // the reason.
        bool Fail(std::string* error, const std::string& reason)
        {
            if (error != nullptr)
                *error = reason;
            return false;
        }

        void WriteHash(ByteWriter& out, const uint32_t words[4])
        {
            for (int i = 0; i < 4; ++i)
                out.U32(words[i]);
        }

        // Divides instead of masking, so the alignment need not be a power of two, but it must not
        // be zero. With alignment 16, 21 becomes 32 and 32 stays 32.
        size_t RoundUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }
    }

    // Hashes the flat form of the tree, written in a fixed byte order, so a tree has the same hash
    // in little-endian and big-endian files.
    void ComputeTypeTreeHash(const TypeTree& tree, uint32_t hash[4])
    {
        ByteWriter bytes(false);
        WriteTypeTreeFlat(tree, bytes);
        Hash128 value = ComputeHash128(bytes.Bytes().data(), bytes.Size());
        for (int i = 0; i < 4; ++i)
            hash[i] = value.hashData.u32[i];
        // An all-zero hash in a TypeEntry means "compute it", so a computed one is moved off zero.
        if (hash[0] == 0 && hash[1] == 0 && hash[2] == 0 && hash[3] == 0)
            hash[0] = 1;
    }

    // The index is the position in m_Types and stays valid because types are only appended.
    // Duplicates are not merged here.
    uint32_t SerializedFileWriter::AddType(const TypeEntry& type)
    {
        m_Types.push_back(type);
        return (uint32_t)(m_Types.size() - 1);
    }

    // Objects may come in any order; the sorting and the check of typeIndex wait until Write.
    void SerializedFileWriter::AddObject(ObjectEntry object)
    {
        m_Objects.push_back(std::move(object));
    }

    // objects and byteStarts run in parallel, both in path id order. Which fields are written, and
    // how wide they are, depends on the format version alone or with the type's own values, so the
    // order of the statements is the file layout.
    bool SerializedFileWriter::WriteMetadata(ByteWriter& out, const std::vector<const ObjectEntry*>& objects,
                                             const std::vector<uint32_t>& byteStarts, std::string* error) const
    {
        const int version = m_Options.formatVersion;
        const bool trees = version < 13 ? true : m_Options.typeTreesPresent;

        if (version >= 7)
            out.CString(m_Options.engineVersion);
        if (version >= 8)
            out.U32(m_Options.targetPlatform);
        if (version >= 13)
            out.U8(trees ? 1 : 0);

        // From version 16 the object table names a type by its position here, so the types must go
        // out in m_Types order.
        out.S32((int32_t)m_Types.size());
        for (const TypeEntry& type : m_Types)
        {
            out.S32(type.classID);
            if (version >= 16)
                out.U8(type.stripped ? 1 : 0);
            if (version >= 17)
                out.S16(type.scriptTypeIndex);
            if (version >= 13)
            {
                // No flag tells whether the script hash is present; a reader has to reach the same
                // decision from the class id and script index written just before.
                if (type.classID == -1 || type.classID == 114 || (version >= 17 && type.scriptTypeIndex >= 0))
                    WriteHash(out, type.scriptID);
                // Works on a copy, as the method is const. A hash given by the caller wins over a
                // computed one; without a tree a zero hash is stored as zero.
                uint32_t hash[4] = { type.oldTypeHash[0], type.oldTypeHash[1], type.oldTypeHash[2], type.oldTypeHash[3] };
                if ((hash[0] | hash[1] | hash[2] | hash[3]) == 0 && type.tree)
                    ComputeTypeTreeHash(*type.tree, hash);
                WriteHash(out, hash);
            }
            if (trees)
            {
                if (!type.tree)
                    return Fail(error, "a type without a tree in a file that carries trees");
                WriteTypeTree(*type.tree, version, out);
            }
        }
        if (version >= 7 && version <= 13)
            out.U32(0);

        out.S32((int32_t)objects.size());
        for (size_t i = 0; i < objects.size(); ++i)
        {
            const ObjectEntry& object = *objects[i];
            const TypeEntry& type = m_Types[object.typeIndex];
            if (version >= 14)
            {
                // In version 15 an entry takes 8+4+4+4+2+2+1 = 25 bytes, so the next id needs 3
                // bytes of padding. Version 17 entries take 20 and stay aligned.
                out.Align(4);
                out.S64(object.pathID);
            }
            else
            {
                out.S32((int32_t)object.pathID);
            }
            out.U32(byteStarts[i]);
            out.U32((uint32_t)object.data.size());
            // For a class 48 type at position 2 this stores 2 in version 17, but 48 in version 15.
            out.U32(version >= 16 ? object.typeIndex : (uint32_t)type.classID);
            if (version <= 15)
                out.U16((uint16_t)(object.classID != -1 ? object.classID : type.classID));
            if (version <= 10)
                out.U16(0);
            if (version >= 11 && version <= 16)
                out.S16(object.scriptTypeIndex != -1 ? object.scriptTypeIndex : type.scriptTypeIndex);
            if (version == 15 || version == 16)
                out.U8((object.stripped || type.stripped) ? 1 : 0);
        }

        if (version >= 11)
        {
            out.S32((int32_t)m_Scripts.size());
            for (const ScriptTypeEntry& script : m_Scripts)
            {
                out.S32(script.fileIndex);
                if (version >= 14)
                {
                    // The object table can end on an odd byte in versions 15 and 16, so the id is
                    // aligned again here.
                    out.Align(4);
                    out.S64(script.localIdentifier);
                }
                else
                {
                    out.S32((int32_t)script.localIdentifier);
                }
            }
        }

        out.S32((int32_t)m_Externals.size());
        for (const ExternalEntry& external : m_Externals)
        {
            if (version >= 6)
                out.CString(external.tempEmpty);
            if (version >= 5)
            {
                WriteHash(out, external.guid);
                out.S32(external.type);
            }
            out.CString(external.path);
        }

        if (version >= 5)
            out.CString(m_Options.userInformation);
        return true;
    }

    // Replaces out only on success: every failing path returns before the final swap.
    bool SerializedFileWriter::Write(std::vector<uint8_t>& out, std::string* error) const
    {
        const FileOptions& options = m_Options;
        const int version = options.formatVersion;
        if (version < 1)
            return Fail(error, "format versions start at 1");
        if (version < 13 && !options.typeTreesPresent)
            return Fail(error, "format versions before 13 always carry type trees");
        // RoundUp divides by both alignments, so zero is refused as well. Object alignments 4, 8
        // and 12 pass; 6 fails.
        if (options.objectAlignment < 4 || (options.objectAlignment & 3) != 0 || options.dataAlignment == 0)
            return Fail(error, "object data must start at multiples of 4");

        // Holds pointers to avoid copying object data while sorting. The index check here is what
        // allows the later m_Types lookups to go unchecked.
        std::vector<const ObjectEntry*> objects;
        for (const ObjectEntry& object : m_Objects)
        {
            if (object.typeIndex >= m_Types.size())
                return Fail(error, "an object refers to a type that was not added");
            objects.push_back(&object);
        }
        // Sorting puts equal path ids side by side, so comparing neighbours finds every duplicate.
        std::sort(objects.begin(), objects.end(), [](const ObjectEntry* a, const ObjectEntry* b) { return a->pathID < b->pathID; });
        for (size_t i = 1; i < objects.size(); ++i)
        {
            if (objects[i]->pathID == objects[i - 1]->pathID)
                return Fail(error, "two objects share a path id");
        }
        if (version < 16)
        {
            // Before version 16 objects name their type by class id, so each class has one type.
            for (size_t i = 0; i < m_Types.size(); ++i)
                for (size_t j = i + 1; j < m_Types.size(); ++j)
                    if (m_Types[i].classID == m_Types[j].classID)
                        return Fail(error, "format versions before 16 hold one type per class id");
        }

        // Object data in the file's byte order.
        std::vector<std::vector<uint8_t> > data(objects.size());
        for (size_t i = 0; i < objects.size(); ++i)
        {
            // The conversion works on a copy, which leaves the added objects in machine order for
            // another Write.
            data[i] = objects[i]->data;
            const TypeEntry& type = m_Types[objects[i]->typeIndex];
            if (options.bigEndian && type.tree)
            {
                std::string reason;
                if (!SwapObjectDataByteOrder(*type.tree, data[i], &reason))
                    return Fail(error, "object data does not follow its type tree: " + reason);
            }
        }

        // Object positions relative to the data area (versions 9 and later) or to the file start.
        const size_t headerSize = 20;
        std::vector<uint32_t> byteStarts(objects.size());
        size_t dataEnd = 0;
        size_t cursor = version >= 9 ? 0 : headerSize;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            // With alignment 8 and objects of 5 and 12 bytes, version 17 gets starts 0 and 8 and
            // dataEnd 20; version 8 counts the header and gets 24 and 32, ending at 44.
            cursor = RoundUp(cursor, options.objectAlignment);
            byteStarts[i] = (uint32_t)cursor;
            cursor += data[i].size();
            dataEnd = cursor;
        }
        // Without objects, older versions put the metadata straight after the header.
        if (objects.empty())
            dataEnd = version >= 9 ? 0 : headerSize;

        ByteWriter metadata(options.bigEndian);
        if (!WriteMetadata(metadata, objects, byteStarts, error))
            return false;

        // The header is big-endian whatever the options say; only the metadata and object data
        // follow bigEndian.
        ByteWriter file(true);
        if (version >= 9)
        {
            // 100 bytes of metadata end at 120, so with dataAlignment 16 the data starts at 128.
            size_t dataOffset = RoundUp(headerSize + metadata.Size(), options.dataAlignment);
            size_t fileSize = dataOffset + dataEnd;
            // No object starts beyond dataEnd, so this also rejects positions too large for the
            // 32-bit casts made above.
            if (fileSize > 0xFFFFFFFFull)
                return Fail(error, "the file would exceed 4 GiB");
            file.U32((uint32_t)metadata.Size());
            file.U32((uint32_t)fileSize);
            file.U32((uint32_t)version);
            file.U32((uint32_t)dataOffset);
            file.U8(options.bigEndian ? 1 : 0);
            file.Zeros(3);
            file.Raw(metadata.Bytes().data(), metadata.Size());
            file.Zeros(dataOffset - file.Size());
            for (size_t i = 0; i < objects.size(); ++i)
            {
                // Fills the gap that rounding left before this object, so that it lands exactly
                // where the object table says.
                file.Zeros(dataOffset + byteStarts[i] - file.Size());
                file.Raw(data[i].data(), data[i].size());
            }
        }
        else
        {
            // The metadata block closes the file: its byte-order byte, then the metadata.
            size_t metadataSize = metadata.Size() + 1;
            size_t fileSize = dataEnd + metadataSize;
            if (fileSize > 0xFFFFFFFFull)
                return Fail(error, "the file would exceed 4 GiB");
            file.U32((uint32_t)metadataSize);
            file.U32((uint32_t)fileSize);
            file.U32((uint32_t)version);
            // Keeps the header at 20 bytes, which the object positions already count on.
            file.Zeros(8);
            for (size_t i = 0; i < objects.size(); ++i)
            {
                file.Zeros(byteStarts[i] - file.Size());
                file.Raw(data[i].data(), data[i].size());
            }
            file.Zeros(dataEnd - file.Size());
            file.U8(options.bigEndian ? 1 : 0);
            file.Raw(metadata.Bytes().data(), metadata.Size());
        }
        out.swap(file.Bytes());
        return true;
    }

    // Builds the whole file in memory before opening the path, so input that Write refuses leaves
    // an existing file untouched.
    bool SerializedFileWriter::WriteToFile(const std::string& path, std::string* error) const
    {
        std::vector<uint8_t> bytes;
        if (!Write(bytes, error))
            return false;
        FILE* file = fopen(path.c_str(), "wb");
        if (file == nullptr)
            return Fail(error, "cannot open " + path + " for writing");
        bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose stands first so that it runs even after a short write. Buffered bytes may fail to
        // reach the disk only at this point, so its result counts too.
        ok = fclose(file) == 0 && ok;
        return ok ? true : Fail(error, "cannot write " + path);
    }
}
