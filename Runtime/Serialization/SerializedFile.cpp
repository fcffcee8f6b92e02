/*
 * Opens a serialized file, turns its header and metadata into tables of types, objects, script
 * references and externals, and reads single objects out of it. An Initialize call must succeed
 * first: it checks the header, parses the metadata with a bounds-checked cursor and then moves
 * objects of replaced classes to new type entries. ReadObject looks an object up by path id,
 * compares the stored type tree with the running class's once per type entry, and picks the
 * converting or the plain binary reader. The remap table and the comparison trees are
 * process-wide, each under its own lock.
 */
#include "Runtime/Serialization/SerializedFile.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/FileCacherRead.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace
{
    // Class ids with a fixed meaning to the reader.
    enum
    {
        kMonoBehaviourClassID = 114,
        kDeprecatedBuiltinScriptClassID = 218,
        // Types of this class start as kDifferent, so ReadObject skips the comparison and goes by
        // the stored tree where there is one.
        kAlwaysConvertedClassID = 2089858483,
        kBuiltinScriptLocalIdentifier = 12000
    };

    // Has to match exactly for a file with objects but no type trees, since nothing in such a file
    // describes the field layout; CheckEngineVersion lists the exceptions.
    const char* const kSupportedEngineVersion = "2018.2.8f1";
    const char* const kSerializedDefaultResourcesPathName = "library/zolva default resources";

    ScriptClassNameOfBehaviourFunction g_ScriptClassNameOfBehaviour = nullptr;
    std::atomic<PendingReadsCompleteFunction> g_PendingReadsComplete{nullptr};

    // The runtime trees that stored trees are compared with. A class's tree depends only on the
    // class and the transfer options, so each is built once for the process and kept (a shader's
    // has over a thousand nodes, and every file holding shaders compares with it); a script
    // object's also holds its script's fields and is built for each file. Built on the loading
    // and the main thread alike; a kept tree never changes.
    struct ComparisonTreeKey
    {
        const RTTI* type;
        // Part of the key because the options are passed to the tree builder and can change the
        // resulting nodes.
        uint32_t options;
        bool operator==(const ComparisonTreeKey& other) const { return type == other.type && options == other.options; }
    };
    struct ComparisonTreeKeyHash
    {
        size_t operator()(const ComparisonTreeKey& key) const { return std::hash<const void*>()(key.type) ^ ((size_t)key.options * 0x9E3779B97F4A7C15ull); }
    };
    std::mutex g_ComparisonTreesLock;
    // Null until the first tree is kept and again after ReleaseComparisonTrees. The map holds
    // pointers, so a tree keeps its address when the table rehashes.
    std::unordered_map<ComparisonTreeKey, std::unique_ptr<TypeTree>, ComparisonTreeKeyHash>* g_ComparisonTrees = nullptr;
    std::atomic<uint64_t> g_ComparisonTreeBuilds{0};


    // Header words are big-endian whatever the file's byte-order flag says: the hex bytes 00 00 00
    // 11 give 17.
    uint32_t ReadBigEndian32(const uint8_t* p)
    {
        return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
    }

    // Front-to-back cursor over the metadata bytes. Every read is checked against the end; a read
    // that does not fit fails the cursor, and every later read fails too.
    class MetadataCursor
    {
    public:
        MetadataCursor(const uint8_t* begin, const uint8_t* end, bool swap) : m_Begin(begin), m_Cursor(begin), m_End(end), m_Swap(swap), m_Failed(false) {}

        size_t Left() const { return (size_t)(m_End - m_Cursor); }
        bool Failed() const { return m_Failed; }
        bool AtEnd() const { return m_Cursor == m_End; }
        const uint8_t*& Cursor() { return m_Cursor; }
        const uint8_t* End() const { return m_End; }

        template<class T>
        bool Read(T& value)
        {
            if (m_Failed || Left() < sizeof(T))
                return Fail();
            // Copied with memcpy because a value can start at an odd address after a string or a
            // flag byte.
            memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
            if (m_Swap)
            {
                if constexpr (sizeof(T) == 2)
                    value = (T)SwapBytes16((uint16_t)value);
                else if constexpr (sizeof(T) == 4)
                    value = (T)SwapBytes32((uint32_t)value);
                else if constexpr (sizeof(T) == 8)
                    value = (T)SwapBytes64((uint64_t)value);
            }
            return true;
        }

        // Four 32-bit words, each in the file's byte order.
        bool ReadWords(uint32_t words[4])
        {
            for (int i = 0; i < 4; ++i)
                if (!Read(words[i]))
                    return false;
            return true;
        }

        bool ReadHash(Hash128& hash) { return ReadWords(hash.hashData.u32); }

        bool ReadCString(core::string* out)
        {
            // Empty metadata may have no buffer at all: nothing to search.
            if (m_Failed || Left() == 0)
                return Fail();
            const uint8_t* terminator = (const uint8_t*)memchr(m_Cursor, 0, Left());
            if (terminator == nullptr)
                return Fail();
            if (out != nullptr)
                out->assign((const char*)m_Cursor, (size_t)(terminator - m_Cursor));
            m_Cursor = terminator + 1;
            return true;
        }

        bool Skip(size_t count)
        {
            if (m_Failed || Left() < count)
                return Fail();
            m_Cursor += count;
            return true;
        }

        // To the next multiple of 4 counted from the start of the metadata.
        bool Align()
        {
            size_t offset = (size_t)(m_Cursor - m_Begin);
            // At offset 21 this skips 3 bytes to 24; at 24 the outer mask turns 4 into 0.
            return Skip((4 - (offset & 3)) & 3);
        }

    private:
        bool Fail()
        {
            m_Failed = true;
            return false;
        }

        const uint8_t* m_Begin;
        const uint8_t* m_Cursor;
        const uint8_t* m_End;
        bool m_Swap;
        bool m_Failed;
    };

    // Turns a stored class id into a class. For an id the registry does not know a placeholder is
    // requested, so the type table can still be built and the id reported; -1 gives null, meaning
    // no class.
    const RTTI* ClassOfID(int32_t classID)
    {
        if (classID == -1)
            return nullptr;
        ClassRegistry& registry = GetClassRegistry();
        const RTTI* type = registry.FindRTTIByClassID(classID);
        return type != nullptr ? type : registry.GetOrCreatePlaceholder(classID);
    }

    // ---- class id remapping ----

    struct ClassIDRemapTable
    {
        Mutex lock;
        IntHashMap<int32_t> map{ kMemSerialization };
    };

    ClassIDRemapTable& GetClassIDRemapTable()
    {
        static ClassIDRemapTable s_Table;
        return s_Table;
    }
}

// Found by address, not by text: an attribute entry matches when its key points at this very
// object.
const ClassAttributeKey kReplacesClassIDsAttribute = { "ReplacesClassIDs" };
const ClassAttributeKey kReplacesClassIDAttribute = { "ReplacesClassID" };

void AddClassIDRemap(int32_t formerClassID, int32_t classID)
{
    ClassIDRemapTable& table = GetClassIDRemapTable();
    Mutex::AutoLock lock(table.lock);
    table.map.insert_or_assign(formerClassID, classID);
}

// Walks the registered classes and enters the ids they replace, from a list attribute or a
// single-id attribute. Existing entries stay, and each addition takes the lock separately, so fill
// the table before files are opened: it is consulted while a file is being opened and not when its
// objects are read.
void BuildClassIDSubstitutionTable()
{
    GetClassRegistry().ForEachRegistered([](const RTTI& type) {
        for (uint64_t i = 0; i < type.attributeCount; ++i)
        {
            const ClassAttributeEntry& entry = type.attributes[i];
            if (entry.key == &kReplacesClassIDsAttribute && entry.value != nullptr)
            {
                const ClassIDList* list = (const ClassIDList*)entry.value;
                for (size_t k = 0; k < list->count; ++k)
                    AddClassIDRemap(list->ids[k], type.classID);
            }
            else if (entry.key == &kReplacesClassIDAttribute && entry.value != nullptr)
            {
                AddClassIDRemap(*(const int32_t*)entry.value, type.classID);
            }
        }
    });
}

void ClearClassIDSubstitutionTable()
{
    ClassIDRemapTable& table = GetClassIDRemapTable();
    Mutex::AutoLock lock(table.lock);
    table.map.clear_dealloc();
}

// One lookup, not a chain: with 10 to 20 and 20 to 30 entered, 10 gives 20. An id without an entry
// is returned as it is, and a negative id becomes -1.
int32_t RemapDeprecatedClassID(int32_t classID)
{
    if (classID < 0)
        return -1;
    ClassIDRemapTable& table = GetClassIDRemapTable();
    Mutex::AutoLock lock(table.lock);
    return table.map.find_value(classID, classID);
}

bool IsClassIDRemapped(int32_t classID)
{
    ClassIDRemapTable& table = GetClassIDRemapTable();
    Mutex::AutoLock lock(table.lock);
    return table.map.contains(classID);
}

void SetScriptClassNameOfBehaviourFunction(ScriptClassNameOfBehaviourFunction function)
{
    g_ScriptClassNameOfBehaviour = function;
}

void SetPendingReadsCompleteFunction(PendingReadsCompleteFunction function)
{
    g_PendingReadsComplete.store(function);
}

void CallPendingReadsCompleteFunction()
{
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // replaces it between the two.
    if (PendingReadsCompleteFunction function = g_PendingReadsComplete.load())
        function();
}

// ---------------------------------------------------------------------------------------------

int32_t SerializedType::GetClassID() const
{
    return type != nullptr ? type->classID : -1;
}

SerializedFile* CreateSerializedFile(MemLabelId label)
{
    return ZOLVA_NEW(SerializedFile, kMemSerialization)(label);
}

// The reference count starts at 1 for the creator, who gives it up with Release. The target
// platform stays -2 for formats before 8, which store none.
SerializedFile::SerializedFile(MemLabelId label)
    : m_Label(label), m_Options(kOptionSerializedFile), m_FileOffset(0), m_AvailableSize(0), m_FormatVersion(0),
      m_BigEndian(false), m_HasTypeTrees(false), m_LoadedUnderPathName(false), m_KeepLoaded(false), m_TargetPlatform(-2),
      m_Path(kMemSerialization), m_EngineVersion(kMemSerialization), m_Types(kMemSerialization), m_Objects(kMemSerialization),
      m_ScriptTypes(kMemSerialization), m_ExternalBlocks(kMemSerialization), m_ExternalCount(0), m_OwnedReader(nullptr),
      m_Reader(nullptr), m_ResourceImages{ nullptr, nullptr, nullptr }, m_RefCount(1)
{
}

// Frees what the file owns. A reader passed to InitializeReadFromSource is left alone, since
// m_OwnedReader stays null then.
SerializedFile::~SerializedFile()
{
    if (m_OwnedReader != nullptr)
        ZOLVA_DELETE(m_OwnedReader, kMemSerialization);
    m_OwnedReader = nullptr;
    m_Reader = nullptr;
    for (ResourceImage*& image : m_ResourceImages)
    {
        if (image != nullptr)
            ZOLVA_DELETE(image, kMemFile);
        image = nullptr;
    }
    for (SerializedType& type : m_Types)
    {
        if (type.tree != nullptr)
            ZOLVA_DELETE(type.tree, kMemTypeTree);
        type.tree = nullptr;
    }
    for (FileIdentifier* block : m_ExternalBlocks)
    {
        // AddExternal constructs the whole block at once, so the unused slots at its end need
        // destroying too.
        for (size_t i = 0; i < kExternalBlockSize; ++i)
            block[i].~FileIdentifier();
        ZOLVA_FREE(kMemSerialization, block);
    }
}

void SerializedFile::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // acq_rel makes the other threads' earlier work on the file visible to the one that deletes
    // it.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ZOLVA_DELETE(this, kMemSerialization);
}

// Opens the path with a reader of its own and takes over the three resource images: from here on
// the destructor deletes them, also when the result is an error. Call it once per object, as the
// reader and the images are stored without releasing earlier ones.
int SerializedFile::InitializeRead(const char* path, ResourceImage* resourceImages[3], size_t cacheBlockSize, bool prefetch,
                                   uint32_t options, size_t fileOffset, uint32_t sizeLimit)
{
    m_OwnedReader = ZOLVA_NEW(FileCacherRead, kMemSerialization)(m_Label, path, cacheBlockSize, prefetch);
    for (int i = 0; i < 3; ++i)
        m_ResourceImages[i] = resourceImages != nullptr ? resourceImages[i] : nullptr;
    return InitializeReadFromSource(*m_OwnedReader, path, options, fileOffset, sizeLimit);
}

// Works on a reader that the caller keeps; it must outlive this object's reads, because ReadObject
// goes on using it. fileOffset lets the file start inside a larger stream, and offsets taken from
// the header count from there.
int SerializedFile::InitializeReadFromSource(CacheReaderBase& source, const char* path, uint32_t options, size_t fileOffset,
                                             uint32_t sizeLimit)
{
    m_Reader = &source;
    m_Path = path != nullptr ? path : "";
    m_Options = options | kOptionSerializedFile;
    m_FileOffset = fileOffset;

    size_t streamLength = source.GetFileLength();
    // Offsets and sizes in the file are 32-bit, so a stream of 4 GiB or more is refused before the
    // header is read. The whole stream counts, not just the part after fileOffset.
    if ((uint64_t)streamLength >= 0x100000000ull)
    {
        core::string size = FormatBytes((int64_t)streamLength);
        core::string maximum = FormatBytes(0xFFFFFFFFll);
        ErrorStringFormat("Serialized file size of %s (%llu bytes) exceeds maximum. File name: %s.  Serialized files over %s (%llu bytes) cannot be loaded by the player.  Some likely ways to reduce this are utilizing asset bundles, re-balancing asset locations, or limiting their serialized size e.g. limiting the maximum texture sizes.",
                          size.c_str(), (unsigned long long)streamLength, m_Path.c_str(), maximum.c_str(), 0xFFFFFFFFull);
        return kInitializeTooLarge;
    }
    // Sizes count from the file's own start and never reach past the stream.
    m_AvailableSize = fileOffset <= streamLength ? streamLength - fileOffset : 0;
    // 0xFFFFFFFF means no limit. With a stream of 1000 bytes, an offset of 200 and a limit of 500,
    // the 800 bytes shrink to 500; an offset beyond the stream leaves 0, which the header check
    // refuses.
    if (sizeLimit != 0xFFFFFFFFu && (size_t)sizeLimit < m_AvailableSize)
        m_AvailableSize = sizeLimit;
    return ReadHeaderAndMetadata();
}

bool SerializedFile::FailMetadata(const char* reason) const
{
    ErrorStringFormat("The serialized file '%s' is invalid: %s.", m_Path.c_str(), reason);
    return false;
}

// Reads the fixed header, finds the metadata, loads it in one piece and parses it, then remaps
// replaced classes. Formats from 9 on put the metadata right after the header; older ones keep it
// at the end of the file behind a byte-order byte. Both branches reduce this to a start, a length
// and a bound for object data, so the code after them is shared.
int SerializedFile::ReadHeaderAndMetadata()
{
    if (m_AvailableSize < kHeaderSize)
    {
        FailMetadata("it is shorter than the 20-byte header");
        return kInitializeInvalid;
    }

    uint8_t header[kHeaderSize];
    {
        CachedStreamReader reader;
        reader.Init(m_Reader, m_FileOffset, kHeaderSize);
        reader.Read(header, kHeaderSize);
        reader.End();
        if (reader.IsFailed())
            return kInitializeInvalid;
    }
    uint32_t metadataSize = ReadBigEndian32(header);
    uint32_t fileSize = ReadBigEndian32(header + 4);
    m_FormatVersion = ReadBigEndian32(header + 8);
    uint32_t dataOffset = ReadBigEndian32(header + 12);

    if (metadataSize == 0xFFFFFFFFu || m_FormatVersion <= 1)
    {
        FailMetadata("its header is not the header of a readable serialized file");
        return kInitializeInvalid;
    }
    if (m_FormatVersion > kCurrentFormatVersion)
    {
        ErrorStringFormat("The serialized file '%s' has format version %u; this player reads versions up to %d.", m_Path.c_str(),
                          m_FormatVersion, (int)kCurrentFormatVersion);
        return kInitializeVersionTooNew;
    }

    size_t metadataStart;
    size_t metadataLength;
    uint64_t objectBound;
    uint8_t byteOrder;
    if (m_FormatVersion >= 9)
    {
        if (fileSize == 0 || fileSize == 0xFFFFFFFFu)
        {
            FailMetadata("its header gives no file size");
            return kInitializeInvalid;
        }
        if (dataOffset > fileSize)
        {
            FailMetadata("its data offset lies beyond its end");
            return kInitializeInvalid;
        }
        if ((uint64_t)fileSize > (uint64_t)m_AvailableSize)
        {
            ErrorStringFormat("The serialized file '%s' is invalid: it is cut off (the header gives %u bytes, %llu are available).",
                              m_Path.c_str(), fileSize, (unsigned long long)m_AvailableSize);
            return kInitializeInvalid;
        }
        // Added in 64 bits: 20 plus a very large metadataSize could wrap around in 32 bits and
        // pass.
        if ((uint64_t)kHeaderSize + metadataSize > (uint64_t)fileSize)
        {
            FailMetadata("its metadata reaches past its end");
            return kInitializeInvalid;
        }
        byteOrder = header[16];
        metadataStart = kHeaderSize;
        metadataLength = metadataSize;
        objectBound = fileSize;
    }
    else
    {
        // The size includes the byte-order byte, so 0 is refused here and metadataSize - 1 below
        // cannot wrap.
        if (metadataSize == 0 || metadataSize > fileSize)
        {
            FailMetadata("its metadata size does not fit its file size");
            return kInitializeInvalid;
        }
        if ((uint64_t)fileSize > (uint64_t)m_AvailableSize)
        {
            ErrorStringFormat("The serialized file '%s' is invalid: it is cut off (the header gives %u bytes, %llu are available).",
                              m_Path.c_str(), fileSize, (unsigned long long)m_AvailableSize);
            return kInitializeInvalid;
        }
        // With a file size of 1000 and a metadata size of 200, the byte-order byte is at 800, the
        // metadata takes the 199 bytes from 801, and object data must end by 800.
        size_t trailingStart = (size_t)(fileSize - metadataSize);
        CachedStreamReader reader;
        reader.Init(m_Reader, m_FileOffset + trailingStart, 1);
        reader.Read(byteOrder);
        reader.End();
        if (reader.IsFailed())
            return kInitializeInvalid;
        metadataStart = trailingStart + 1;
        metadataLength = metadataSize - 1;
        objectBound = trailingStart;
        // Object offsets in these formats count from the start of the file, so the header's fourth
        // word is dropped.
        dataOffset = 0;
    }

    if (byteOrder > 1)
    {
        ErrorStringFormat("The serialized file '%s' is invalid: its byte order %u is unknown.", m_Path.c_str(), (unsigned)byteOrder);
        return kInitializeInvalid;
    }
    m_BigEndian = byteOrder == 1;

    // The metadata is at most the file's own size, which was checked against the stream.
    dynamic_array<uint8_t> metadata(kMemSerialization);
    metadata.resize_uninitialized(metadataLength);
    if (metadataLength != 0)
    {
        CachedStreamReader reader;
        reader.Init(m_Reader, m_FileOffset + metadataStart, metadataLength);
        reader.Read(metadata.data(), metadataLength);
        reader.End();
        if (reader.IsFailed())
            return kInitializeInvalid;
    }

    if (!ReadMetadata(metadata.data(), metadata.data() + metadataLength, dataOffset, objectBound))
        return kInitializeInvalid;

    // Needs the script references and the externals, so it cannot run before ReadMetadata is done.
    RemapDeprecatedClasses();
    return kInitializeOK;
}

// Parses the sections in stored order: engine version, platform, tree flag, types, objects, script
// references, externals, user information. The version tests mirror the layout of each format; one
// field read or skipped wrongly shifts everything after it. Counts are checked against the bytes
// left before a table is sized or filled, so a damaged count cannot ask for a huge one. On false
// the tables may be partly filled.
bool SerializedFile::ReadMetadata(const uint8_t* begin, const uint8_t* end, uint32_t dataOffset, uint64_t objectBound)
{
    const uint32_t version = m_FormatVersion;
    MetadataCursor cursor(begin, end, m_BigEndian);

    if (version >= 7 && !cursor.ReadCString(&m_EngineVersion))
        return FailMetadata("the engine version is cut off");

    if (version >= 8)
    {
        uint32_t platform = 0;
        if (!cursor.Read(platform))
            return FailMetadata("the target platform is cut off");
        m_TargetPlatform = (int)platform;
        if (m_TargetPlatform != kTargetPlatformSelf)
        {
            ErrorStringFormat("The file can not be loaded because it was created for another build target that is not compatible with this platform.\nPlease make sure to build AssetBundles using the build target platform that it is used by.\nFile's Build target is: %d\n",
                              m_TargetPlatform);
            return false;
        }
    }

    // Formats before 13 carry no flag and have a tree in each type record.
    m_HasTypeTrees = true;
    if (version >= 13)
    {
        uint8_t trees = 0;
        if (!cursor.Read(trees))
            return FailMetadata("the type-tree flag is cut off");
        m_HasTypeTrees = trees != 0;
    }

    // ---- types ----
    int32_t typeCount = 0;
    if (!cursor.Read(typeCount))
        return FailMetadata("the type count is cut off");
    // These formats fall back to type 0 when an object's type field matches no record, so at least
    // one type has to exist.
    if (version <= 15 && typeCount <= 0)
    {
        ErrorString("Unable to load type information from this file.");
        return false;
    }
    // The class id alone takes 4 bytes per record, which gives a lower bound: with 40 bytes left,
    // 11 types cannot fit.
    if (typeCount < 0 || (uint64_t)typeCount * 4u > cursor.Left())
    {
        ErrorStringFormat("The serialized file '%s' is invalid: its type count %d does not fit in the metadata.", m_Path.c_str(), typeCount);
        return false;
    }
    m_Types.reserve((size_t)typeCount);
    // Before version 16 objects name their type by the raw class id of its record.
    IntHashMap<int32_t> typeKeys(kMemSerialization);
    for (int32_t i = 0; i < typeCount; ++i)
    {
        SerializedType& type = m_Types.push_back();
        type.type = nullptr;
        type.scriptID.Reset();
        type.oldTypeHash.Reset();
        type.stripped = false;
        type.mayCompare = true;
        type.scriptTypeIndex = -1;
        type.tree = nullptr;
        type.comparisonState = SerializedType::kNotCompared;

        int32_t classID = 0;
        if (!cursor.Read(classID))
            return FailMetadata("a type record is cut off");
        if (version >= 16)
        {
            uint8_t stripped = 0;
            if (!cursor.Read(stripped))
                return FailMetadata("a type record is cut off");
            type.stripped = stripped != 0;
        }
        if (version >= 17 && !cursor.Read(type.scriptTypeIndex))
            return FailMetadata("a type record is cut off");
        if (version >= 13)
        {
            // The script hash is present in these cases alone, whereas the type hash below is in
            // each record from format 13 on.
            if (classID == -1 || classID == kMonoBehaviourClassID || (version >= 17 && type.scriptTypeIndex >= 0))
            {
                if (!cursor.ReadHash(type.scriptID))
                    return FailMetadata("a type record is cut off");
            }
            if (!cursor.ReadHash(type.oldTypeHash))
                return FailMetadata("a type record is cut off");
        }
        if (classID == kAlwaysConvertedClassID)
            type.comparisonState = SerializedType::kDifferent;
        // Before 16 a negative id has no class of its own and gives null; the class id of an
        // object fills it in later. typeKeys keeps the raw id, so records -1 and -2 stay apart.
        type.type = ClassOfID(version < 16 && classID < 0 ? -1 : classID);
        if (version < 16)
            typeKeys.insert_or_assign(classID, i);

        if (m_HasTypeTrees)
        {
            TypeTree* tree = ZOLVA_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
            // Stored in the type before reading, so a tree that fails halfway is still freed by
            // the destructor.
            type.tree = tree;
            if (!tree->Read(cursor.Cursor(), cursor.End(), (int)version, m_BigEndian))
            {
                ErrorStringFormat("The serialized file '%s' is invalid: the type tree of type %d cannot be read.", m_Path.c_str(), i);
                return false;
            }
        }
    }

    if (version >= 7 && version <= 13 && !cursor.Skip(4))
        return FailMetadata("the metadata is cut off after the types");

    // ---- objects ----
    int32_t objectCount = 0;
    if (!cursor.Read(objectCount))
        return FailMetadata("the object count is cut off");
    // Smallest record size of the format, leaving out alignment bytes. Format 15, for instance: 8
    // for the path id, 12 for start, size and type, 2 for the class id, 2 for the script index and
    // 1 for the stripped flag make 25.
    size_t objectRecordSize = (version >= 14 ? 8 : 4) + 12 + (version <= 15 ? 2 : 0) + (version <= 10 ? 2 : 0) +
                              (version >= 11 && version <= 16 ? 2 : 0) + (version == 15 || version == 16 ? 1 : 0);
    if (objectCount < 0 || (uint64_t)objectCount * objectRecordSize > cursor.Left())
    {
        ErrorStringFormat("The serialized file '%s' is invalid: its object count %d does not fit in the metadata.", m_Path.c_str(), objectCount);
        return false;
    }
    m_Objects.reserve((size_t)objectCount);
    dynamic_array<uint8_t> typeSeen(kMemSerialization);
    typeSeen.resize_initialized(m_Types.size(), 0);
    for (int32_t i = 0; i < objectCount; ++i)
    {
        ObjectInfo info;
        if (version >= 14)
        {
            if (!cursor.Align() || !cursor.Read(info.pathID))
                return FailMetadata("an object record is cut off");
        }
        else
        {
            int32_t pathID = 0;
            if (!cursor.Read(pathID))
                return FailMetadata("an object record is cut off");
            info.pathID = pathID;
        }
        uint32_t typeField = 0;
        if (!cursor.Read(info.byteStart) || !cursor.Read(info.byteSize) || !cursor.Read(typeField))
            return FailMetadata("an object record is cut off");
        uint16_t objectClassID = 0;
        if (version <= 15 && !cursor.Read(objectClassID))
            return FailMetadata("an object record is cut off");
        if (version <= 10 && !cursor.Skip(2))
            return FailMetadata("an object record is cut off");
        int16_t scriptTypeIndex = -1;
        if (version >= 11 && version <= 16 && !cursor.Read(scriptTypeIndex))
            return FailMetadata("an object record is cut off");
        bool stripped = false;
        if (version == 15 || version == 16)
        {
            uint8_t value = 0;
            if (!cursor.Read(value))
                return FailMetadata("an object record is cut off");
            stripped = value != 0;
        }

        int typeIndex;
        // From 16 on the field is an index into m_Types; before, it is the raw class id that
        // typeKeys translates, with type 0 for an unknown one.
        if (version >= 16)
        {
            if (typeField >= m_Types.size())
            {
                ErrorStringFormat("The serialized file '%s' is invalid: object %lld refers to type %u of %u.", m_Path.c_str(),
                                  (long long)info.pathID, typeField, (unsigned)m_Types.size());
                return false;
            }
            typeIndex = (int)typeField;
        }
        else
        {
            typeIndex = typeKeys.find_value((int32_t)typeField, 0);
            // The object's own class id decides its type.
            const RTTI* objectClass = ClassOfID(objectClassID);
            SerializedType& type = m_Types[typeIndex];
            // The record named no class, so it takes the class of the first object using it. Such
            // an entry is not compared and is read through its stored tree where it has one.
            if (type.type == nullptr || type.GetClassID() == -1)
            {
                type.type = objectClass;
                type.mayCompare = false;
            }
            else if (type.GetClassID() != (int32_t)objectClassID)
            {
                typeIndex = FindOrAddType(objectClass, stripped, scriptTypeIndex, typeIndex);
                // FindOrAddType may grow m_Types and move its storage, so the entry is reached by
                // index here, not through the reference above.
                m_Types[typeIndex].mayCompare = false;
            }
        }

        // The object's bytes lie inside the object data area.
        uint64_t start = (uint64_t)dataOffset + info.byteStart;
        // Summed in 64 bits, so the check sees the true end: start 0xFFFFFFF0 plus size 0x20 gives
        // 0x100000010 and is refused, where 32 bits would give 0x10.
        uint64_t dataEnd = start + info.byteSize;
        if (start > 0xFFFFFFFFull || dataEnd > 0xFFFFFFFFull || dataEnd > objectBound)
        {
            ErrorStringFormat("The serialized file '%s' is invalid: the data of object %lld lies outside the file.", m_Path.c_str(),
                              (long long)info.pathID);
            return false;
        }
        // From here on byteStart counts from the start of the file instead of the data area;
        // ReadObject adds nothing but m_FileOffset.
        info.byteStart = (uint32_t)start;

        // These formats have no script index in the record, so it comes from the object's own
        // bytes. It must be known before the block below, which sorts objects into entries by
        // script index.
        if (version <= 10 && m_Types[typeIndex].GetClassID() == kMonoBehaviourClassID)
        {
            if (!ExtractScriptReference(info, typeIndex, start, scriptTypeIndex))
            {
                ErrorString("Script extraction failure");
                return false;
            }
        }

        // Up to 16 the stripped flag and the script index are taken from the object, not the type.
        // The first object of a type sets them; a later one with another script index moves to a
        // matching entry, while a different stripped flag makes the file invalid.
        if (version <= 16)
        {
            if (typeSeen.size() < m_Types.size())
                typeSeen.resize_initialized(m_Types.size(), 0);
            SerializedType& type = m_Types[typeIndex];
            if (!typeSeen[typeIndex])
            {
                typeSeen[typeIndex] = 1;
                type.stripped = stripped;
                type.scriptTypeIndex = scriptTypeIndex;
            }
            else if (type.stripped != stripped)
            {
                ErrorStringFormat("Invalid serialized file. File: \"%s\"", m_Path.c_str());
                return false;
            }
            else if (type.scriptTypeIndex != scriptTypeIndex)
            {
                typeIndex = FindOrAddType(type.type, stripped, scriptTypeIndex, typeIndex);
                if (typeSeen.size() < m_Types.size())
                    typeSeen.resize_initialized(m_Types.size(), 0);
                // The entry already holds this script index, so the next object must not set it as
                // if it were the first.
                typeSeen[typeIndex] = 1;
            }
        }
        info.typeIndex = (uint32_t)typeIndex;
        m_Objects.push_back(info);
    }

    // ---- script type references ----
    if (version >= 11)
    {
        int32_t scriptCount = 0;
        if (!cursor.Read(scriptCount))
            return FailMetadata("the script type count is cut off");
        size_t scriptRecordSize = version >= 14 ? 12 : 8;
        if (scriptCount < 0 || (uint64_t)scriptCount * scriptRecordSize > cursor.Left())
        {
            ErrorStringFormat("The serialized file '%s' is invalid: its script type count %d does not fit in the metadata.", m_Path.c_str(), scriptCount);
            return false;
        }
        m_ScriptTypes.reserve(m_ScriptTypes.size() + (size_t)scriptCount);
        for (int32_t i = 0; i < scriptCount; ++i)
        {
            LocalObjectIdentifier script;
            if (!cursor.Read(script.fileID))
                return FailMetadata("a script type reference is cut off");
            if (version >= 14)
            {
                if (!cursor.Align() || !cursor.Read(script.pathID))
                    return FailMetadata("a script type reference is cut off");
            }
            else
            {
                int32_t identifier = 0;
                if (!cursor.Read(identifier))
                    return FailMetadata("a script type reference is cut off");
                script.pathID = identifier;
            }
            m_ScriptTypes.push_back(script);
        }
    }

    // ---- externals ----
    int32_t externalCount = 0;
    if (!cursor.Read(externalCount))
        return FailMetadata("the external count is cut off");
    // Smallest record: a path terminator, from 5 on a 16-byte guid and a 4-byte type, from 6 on
    // another terminator, 22 bytes together.
    size_t externalRecordSize = 1 + (version >= 5 ? 20 : 0) + (version >= 6 ? 1 : 0);
    if (externalCount < 0 || (uint64_t)externalCount * externalRecordSize > cursor.Left())
    {
        ErrorStringFormat("The serialized file '%s' is invalid: its external count %d does not fit in the metadata.", m_Path.c_str(), externalCount);
        return false;
    }
    for (int32_t i = 0; i < externalCount; ++i)
    {
        FileIdentifier external;
        if (version >= 6 && !cursor.ReadCString(nullptr))
            return FailMetadata("an external reference is cut off");
        if (version >= 5 && (!cursor.ReadWords(external.guid) || !cursor.Read(external.type)))
            return FailMetadata("an external reference is cut off");
        if (!cursor.ReadCString(&external.pathName))
            return FailMetadata("an external reference is cut off");
        AddExternal(external);
    }

    if (version >= 5 && !cursor.ReadCString(nullptr))
        return FailMetadata("the user information is cut off");

    if (!cursor.AtEnd())
    {
        ErrorStringFormat("The serialized file '%s' is invalid: %llu bytes are left over after its metadata.", m_Path.c_str(),
                          (unsigned long long)cursor.Left());
        return false;
    }

    if (!CheckEngineVersion())
    {
        ErrorStringFormat("Invalid serialized file version. File: \"%s\". Expected version: 2018.2.8f1. Actual version: %s.",
                          m_Path.c_str(), m_EngineVersion.c_str());
        return false;
    }
    return true;
}

// Accepts a file without objects, with type trees or opened as built-in resources, whatever its
// version; formats before 13 count as having trees and so pass. Otherwise a string with a line
// feed is judged by what follows it, which must be exactly "2", and one without must equal
// kSupportedEngineVersion.
bool SerializedFile::CheckEngineVersion() const
{
    if (m_Objects.empty() || m_HasTypeTrees || (m_Options & kOptionBuiltinResources) != 0)
        return true;
    const char* text = m_EngineVersion.c_str();
    const char* lineFeed = strchr(text, '\n');
    if (lineFeed != nullptr)
        return strcmp(lineFeed + 1, "2") == 0;
    return strcmp(text, kSupportedEngineVersion) == 0;
}

// Finds the script index of a behaviour whose record has none: sums the stored sizes of the
// top-level fields before m_Script, reads the two 32-bit ids there and looks the pair up in
// m_ScriptTypes, adding it if new. False means no tree, no such field, a field of unknown size
// before it, ids outside the object, a failed read or a full table.
bool SerializedFile::ExtractScriptReference(ObjectInfo& object, int typeIndex, uint64_t objectStart, int16_t& outScriptTypeIndex)
{
    const TypeTree* tree = m_Types[typeIndex].tree;
    if (tree == nullptr)
        return false;

    // Walk the top-level fields, summing their sizes, up to "m_Script".
    uint64_t offset = 0;
    TypeTreeIterator field = tree->Root().Children();
    for (; !field.IsNull(); field = field.Next())
    {
        const TypeTreeNode* node = field.GetNode();
        if (strcmp(field.Name(), "m_Script") == 0)
            break;
        // A negative size gives no fixed length to add, so the offset of the fields behind it
        // cannot be worked out.
        if (node->m_ByteSize < 0)
            return false;
        offset += (uint64_t)node->m_ByteSize;
        // Rounds up to a multiple of 4: after a 12-byte field and a 1-byte field with this flag,
        // 13 becomes 16.
        if ((node->m_MetaFlag & 0x4000) != 0)
            offset = (offset + 3) & ~3ull;
    }
    if (field.IsNull() || offset + 8 > object.byteSize)
        return false;

    uint32_t values[2] = { 0, 0 };
    CachedStreamReader reader;
    reader.Init(m_Reader, m_FileOffset + (size_t)(objectStart + offset), 8);
    reader.Read(values, 8);
    reader.End();
    if (reader.IsFailed())
        return false;
    if (m_BigEndian)
    {
        values[0] = SwapBytes32(values[0]);
        values[1] = SwapBytes32(values[1]);
    }
    LocalObjectIdentifier script((int32_t)values[0], (int64_t)(int32_t)values[1]);
    for (size_t i = 0; i < m_ScriptTypes.size(); ++i)
    {
        if (m_ScriptTypes[i] == script)
        {
            outScriptTypeIndex = (int16_t)i;
            return true;
        }
    }
    // The index has to fit int16_t, where negative values mean no script: 0x7FFE is the highest
    // one given out.
    if (m_ScriptTypes.size() >= 0x7FFF)
        return false;
    m_ScriptTypes.push_back(script);
    outScriptTypeIndex = (int16_t)(m_ScriptTypes.size() - 1);
    return true;
}

// Gives the index of an entry with this class, stripped flag and script index, or appends one.
// With a base of another class the search is left out, since a found entry would bring its own
// tree; the new entry takes over the base's tree, if the base has a valid type hash, so the bytes
// can still be read by the layout they were written in. References into m_Types may be invalid
// afterwards.
int SerializedFile::FindOrAddType(const RTTI* type, bool stripped, int16_t scriptTypeIndex, int baseIndex)
{
    int32_t classID = type != nullptr ? type->classID : -1;
    bool baseMatches = baseIndex < 0 || m_Types[baseIndex].GetClassID() == classID;
    if (baseMatches)
    {
        for (size_t i = 0; i < m_Types.size(); ++i)
        {
            const SerializedType& entry = m_Types[i];
            if (entry.GetClassID() == classID && entry.stripped == stripped && entry.scriptTypeIndex == scriptTypeIndex)
                return (int)i;
        }
    }

    SerializedType added;
    added.type = type;
    added.scriptID.Reset();
    added.oldTypeHash.Reset();
    added.stripped = stripped;
    added.mayCompare = true;
    added.scriptTypeIndex = scriptTypeIndex;
    added.tree = nullptr;
    added.comparisonState = SerializedType::kNotCompared;
    if (baseIndex >= 0 && m_Types[baseIndex].oldTypeHash.IsValid())
    {
        const SerializedType& base = m_Types[baseIndex];
        if (base.tree != nullptr)
        {
            // A copy and not the same pointer, because the destructor deletes the tree of each
            // entry.
            added.tree = ZOLVA_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
            added.tree->CopyFrom(*base.tree);
        }
        added.oldTypeHash = base.oldTypeHash;
    }
    m_Types.push_back(added);
    return (int)(m_Types.size() - 1);
}

// Moves objects of replaced classes to entries of the new class, keeping the stripped flag and
// dropping the script index. Behaviours go by their script, other classes by the remap table.
void SerializedFile::RemapDeprecatedClasses()
{
    for (ObjectInfo& object : m_Objects)
    {
        const SerializedType& type = m_Types[object.typeIndex];
        int32_t classID = type.GetClassID();
        int32_t replacement;
        if (classID == kMonoBehaviourClassID)
        {
            if (type.scriptTypeIndex < 0 || (size_t)type.scriptTypeIndex >= m_ScriptTypes.size())
                continue;
            const LocalObjectIdentifier& script = m_ScriptTypes[type.scriptTypeIndex];
            // File ids of externals start at 1: id 1 is external 0. Id 0 and below name no
            // external, and an id past the list is ignored.
            if (script.fileID < 1 || (size_t)script.fileID > m_ExternalCount)
                continue;
            const FileIdentifier& external = GetExternal((size_t)script.fileID - 1);
            bool defaultResources = strcmp(external.pathName.c_str(), kSerializedDefaultResourcesPathName) == 0 ||
                                    (external.guid[0] == 0 && external.guid[1] == 0 && external.guid[2] == 14 && external.guid[3] == 0);
            if (script.pathID != kBuiltinScriptLocalIdentifier || !defaultResources)
                continue;
            replacement = kDeprecatedBuiltinScriptClassID;
        }
        else
        {
            // Class -1 comes back as -1, so objects without a class are left alone here.
            replacement = RemapDeprecatedClassID(classID);
            if (replacement == classID)
                continue;
        }
        bool stripped = type.stripped;
        object.typeIndex = (uint32_t)FindOrAddType(ClassOfID(replacement), stripped, -1, (int)object.typeIndex);
    }
}

// ---------------------------------------------------------------------------------------------
// Objects

const ObjectInfo* SerializedFile::FindObject(int64_t pathID) const
{
    // The binary search needs m_Objects in ascending path id order; ReadMetadata keeps the records
    // in the order of the file. Null when the id is not there.
    const ObjectInfo* first = m_Objects.begin();
    const ObjectInfo* last = m_Objects.end();
    const ObjectInfo* found = std::lower_bound(first, last, pathID, [](const ObjectInfo& info, int64_t id) { return info.pathID < id; });
    return found != last && found->pathID == pathID ? found : nullptr;
}

const RTTI* SerializedFile::GetObjectType(int64_t pathID) const
{
    const ObjectInfo* info = FindObject(pathID);
    return info != nullptr ? m_Types[info->typeIndex].type : nullptr;
}

// When the id is unknown the outputs are left as they were. A file id of -1 in scriptReference
// means that the object has no script.
bool SerializedFile::GetObjectInfo(int64_t pathID, const RTTI*& type, LocalObjectIdentifier& scriptReference, MemLabelId& label) const
{
    const ObjectInfo* info = FindObject(pathID);
    if (info == nullptr)
        return false;
    const SerializedType& serializedType = m_Types[info->typeIndex];
    type = serializedType.type;
    scriptReference = LocalObjectIdentifier(-1, 0);
    if (serializedType.scriptTypeIndex >= 0 && (size_t)serializedType.scriptTypeIndex < m_ScriptTypes.size())
        scriptReference = m_ScriptTypes[serializedType.scriptTypeIndex];
    label = m_Label;
    return true;
}

void SerializedFile::GetAllPathIDs(dynamic_array<int64_t>& out) const
{
    out.reserve(out.size() + m_Objects.size());
    for (const ObjectInfo& info : m_Objects)
    {
        const RTTI* type = m_Types[info.typeIndex].type;
        // Objects without a class, or whose class has no factory to create them, are left out; out
        // is appended to, not cleared.
        if (type != nullptr && type->factory != nullptr)
            out.push_back(info.pathID);
    }
}

int64_t SerializedFile::GetHighestPathID() const
{
    // Relies on the same ascending order as FindObject; 0 for a file without objects.
    return m_Objects.empty() ? 0 : m_Objects.back().pathID;
}

void SerializedFile::BuildObjectTypeTree(Object& object, TypeTree& tree) const
{
    TypeTreeBuildTransfer transfer(tree, m_Options | kTransferFlagBuildForComparison);
    transfer.SetObjectBase(&object, object.GetType()->size > 0 ? (size_t)object.GetType()->size : 0);
    object.TransferTypeTreeBuild(transfer);
}

// Compares the stored tree with the one the running class describes. The shared tree is looked up
// under the lock, built outside it so that a long build does not block other threads, and entered
// under the lock again.
bool SerializedFile::MatchesCurrentTree(Object& object, const TypeTree& stored) const
{
    if (object.GetType()->classID == kMonoBehaviourClassID)
    {
        TypeTree current(kMemTypeTree);
        BuildObjectTypeTree(object, current);
        g_ComparisonTreeBuilds.fetch_add(1, std::memory_order_relaxed);
        return TypeTree::IsEqual(stored, current);
    }
    const ComparisonTreeKey key{object.GetType(), m_Options};
    const TypeTree* current = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_ComparisonTreesLock);
        if (g_ComparisonTrees != nullptr)
        {
            auto found = g_ComparisonTrees->find(key);
            if (found != g_ComparisonTrees->end())
                current = found->second.get();
        }
    }
    if (current == nullptr)
    {
        std::unique_ptr<TypeTree> built(new TypeTree(kMemTypeTree));
        BuildObjectTypeTree(object, *built);
        g_ComparisonTreeBuilds.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(g_ComparisonTreesLock);
        if (g_ComparisonTrees == nullptr)
            g_ComparisonTrees = new std::unordered_map<ComparisonTreeKey, std::unique_ptr<TypeTree>, ComparisonTreeKeyHash>();
        // Another thread may have kept the same class's tree meanwhile: the first one stays.
        current = g_ComparisonTrees->emplace(key, std::move(built)).first->second.get();
    }
    return TypeTree::IsEqual(stored, *current);
}

uint64_t SerializedFile::GetComparisonTreeBuildCount()
{
    return g_ComparisonTreeBuilds.load(std::memory_order_relaxed);
}

// Must not run while a thread may be in MatchesCurrentTree, which uses a kept tree after giving up
// the lock. Later comparisons build the map anew.
void SerializedFile::ReleaseComparisonTrees()
{
    std::lock_guard<std::mutex> lock(g_ComparisonTreesLock);
    delete g_ComparisonTrees;
    g_ComparisonTrees = nullptr;
}

// Fills the object from the data stored under pathID. An unknown id returns with the outputs
// cleared and the object untouched. The first read of a comparable type entry settles whether its
// stored tree equals the current one, and the result stays in the entry for later objects. In
// little-endian files an equal or missing tree leads to the binary reader, a differing or
// uncompared one to the converting reader.
void SerializedFile::ReadObject(int64_t pathID, int mode, bool isPersistent, Object& object, bool* didTypeTreeConvert,
                                const TypeTree** outTree)
{
    (void)mode;
    if (didTypeTreeConvert != nullptr)
        *didTypeTreeConvert = false;
    if (outTree != nullptr)
        *outTree = nullptr;
    const ObjectInfo* info = FindObject(pathID);
    if (info == nullptr)
        return;
    SerializedType& type = m_Types[info->typeIndex];

    if (m_HasTypeTrees && type.mayCompare && type.comparisonState == SerializedType::kNotCompared)
    {
        // An entry without a tree in a file that has trees counts as different, but with no tree
        // to go by it still takes the binary branch below if the file is little-endian.
        int state = SerializedType::kDifferent;
        if (type.tree != nullptr)
            state = MatchesCurrentTree(object, *type.tree) ? SerializedType::kEqual : SerializedType::kDifferent;
        type.comparisonState = state;
    }

    uint32_t flags = m_Options | kTransferFlagReadWriteFromSerializedFile | kTransferFlagLoadingThread;
    if (m_BigEndian)
        flags |= kTransferSwapEndianess;
    object.SetIsPersistent(isPersistent);

    const size_t position = m_FileOffset + info->byteStart;
    // Big-endian data goes this way even with equal trees, since the binary branch handles
    // little-endian files.
    if (type.tree != nullptr && (type.comparisonState != SerializedType::kEqual || m_BigEndian))
    {
        // Fields that the stored tree lacks cannot be filled from the file, so the object is reset
        // first instead of keeping what it held.
        object.Reset();
        TypeTreeReadTransfer transfer(flags, object.GetMemoryLabel());
        transfer.SetupRead(*type.tree, m_Reader, position, info->byteSize);
        transfer.GetCachedReader().SetResourceImages(m_ResourceImages);
        object.TransferTypeTreeRead(transfer);
        size_t end = transfer.EndRead();
        size_t consumed = end >= position ? end - position : 0;
        // Here reading less than the stored size is accepted and an overrun is reported; the
        // binary branch below reports a difference in either direction, because its layout has to
        // fit exactly. With 64 bytes stored, 60 read passes here and is logged there.
        if (consumed > info->byteSize)
            ReportSizeMismatch(type.type, info->byteSize, consumed, object);
        if (didTypeTreeConvert != nullptr)
            *didTypeTreeConvert = true;
    }
    else if (!m_BigEndian)
    {
        BinaryReadTransfer transfer(flags, object.GetMemoryLabel());
        transfer.SetupRead(m_Reader, position, info->byteSize);
        transfer.GetCachedReader().SetResourceImages(m_ResourceImages);
        object.TransferBinaryRead(transfer);
        size_t end = transfer.EndRead();
        size_t consumed = end >= position ? end - position : 0;
        if (consumed != info->byteSize)
            ReportSizeMismatch(type.type, info->byteSize, consumed, object);
    }

    // Still owned by this file, so the pointer is good while the file lives; null when the type
    // has no tree.
    if (outTree != nullptr)
        *outTree = type.tree;
    if ((m_Options & kOptionBuiltinResources) != 0)
        object.SetHideFlags(0x3F);
}

// Logs the mismatch without stopping the load. The object itself is asked first, so a script
// behaviour gets a message about its script whatever type was stored; a class without a factory is
// named by its id.
void SerializedFile::ReportSizeMismatch(const RTTI* type, uint32_t expected, size_t read, Object& object) const
{
    if (object.Is<MonoBehaviour>())
    {
        core::string scriptName(kMemTempAlloc);
        if (g_ScriptClassNameOfBehaviour != nullptr)
            scriptName = g_ScriptClassNameOfBehaviour(object);
        core::string described = scriptName.empty() ? core::string("script unknown or not yet loaded", kMemTempAlloc)
                                                    : FormatString("probably %s?", scriptName.c_str());
        ErrorStringFormat("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\nDid you #ifdef ZOLVA_EDITOR a section of your serialized properties in any of your scripts?",
                          described.c_str(), (int)read, (int)expected);
    }
    else if (type == nullptr)
    {
        ErrorStringFormat("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)", (int)read, (int)expected);
    }
    else if (type->factory != nullptr)
    {
        ErrorStringFormat("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)", type->className,
                          (int)read, (int)expected);
    }
    else
    {
        ErrorStringFormat("Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but expected %d bytes)",
                          type->classID, (int)read, (int)expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Externals

FileIdentifier& SerializedFile::ExternalAt(size_t index) const
{
    // Division picks the block, the remainder the slot: with blocks of 64, index 130 would be slot
    // 2 of block 2.
    return m_ExternalBlocks[index / kExternalBlockSize][index % kExternalBlockSize];
}

const FileIdentifier& SerializedFile::GetExternal(size_t index) const
{
    return ExternalAt(index);
}

// Blocks are not moved once allocated, so a reference from GetExternal stays valid while more
// externals are added.
void SerializedFile::AddExternal(const FileIdentifier& external)
{
    // True when the blocks are full, and also at the start, where the count and the number of
    // blocks are both 0.
    if (m_ExternalCount == m_ExternalBlocks.size() * kExternalBlockSize)
    {
        FileIdentifier* block = (FileIdentifier*)ZOLVA_MALLOC(kMemSerialization, sizeof(FileIdentifier) * kExternalBlockSize);
        for (size_t i = 0; i < kExternalBlockSize; ++i)
            new (&block[i]) FileIdentifier();
        m_ExternalBlocks.push_back(block);
    }
    FileIdentifier& slot = ExternalAt(m_ExternalCount);
    slot.pathName = external.pathName;
    slot.type = external.type;
    memcpy(slot.guid, external.guid, sizeof(slot.guid));
    ++m_ExternalCount;
}
