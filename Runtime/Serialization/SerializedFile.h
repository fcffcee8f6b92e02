#pragma once

// SerializedFile: the reader of one serialized file (format versions 2 to 17, either byte order,
// with or without stored type trees). The persistent manager opens one per data file or archive
// node and asks it to fill objects by path id.
//
// Layout: a 20-byte big-endian header, the metadata (engine version, target platform, the types
// with their trees, the object table, script type references, externals, user information) and
// the object data. From format version 9 the metadata follows the header; before, it closes the
// file. Everything outside the header is in the file's byte order.
//
// Every count and size read from the file is checked against the bytes that are left before
// anything is allocated; a violation makes InitializeRead fail with a logged reason.

#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialization/PersistentManagerTypes.h"
#include "Runtime/Utilities/Hash128.h"

#include <atomic>
#include <cstdint>

class CacheReaderBase;
class FileCacherRead;
class Object;
class ResourceImage;
class TypeTree;

// One type of the file.
struct SerializedType
{
    enum ComparisonState { kNotCompared = -1, kEqual = 0, kDifferent = 1 };

    const RTTI* type;               // null for none
    Hash128 scriptID;
    Hash128 oldTypeHash;
    bool stripped;
    bool mayCompare;                // false when retargeted by an object's own class id (old files)
    int16_t scriptTypeIndex;        // -1 none
    TypeTree* tree;                 // owned; null when the file carries no trees
    int comparisonState;

    // The class id of the type (-1 without a class).
    int32_t GetClassID() const;
};

// One object of the file.
struct ObjectInfo
{
    int64_t pathID;
    uint32_t byteStart;             // relative to the file's start (data offset added)
    uint32_t byteSize;
    uint32_t typeIndex;
};

// One external reference of the file.
struct FileIdentifier
{
    core::string pathName;
    int32_t type;
    uint32_t guid[4];

    FileIdentifier() : pathName(kMemSerialization), type(0), guid{ 0, 0, 0, 0 } {}
};

class SerializedFile
{
public:
    enum
    {
        kCurrentFormatVersion = 17,
        kHeaderSize = 20,
        kTargetPlatformSelf = 9,
        kExternalBlockSize = 1024
    };

    // Results of InitializeRead.
    enum InitializeResult
    {
        kInitializeOK = 0,
        kInitializeInvalid = -1,
        kInitializeVersionTooNew = 1,
        kInitializeTooLarge = 2
    };

    // Read options: always 0x100; 0x1000000 for the built-in resource files.
    enum
    {
        kOptionSerializedFile = 0x100,
        kOptionBuiltinResources = 0x1000000
    };

    explicit SerializedFile(MemLabelId label = kMemSerialization);

    // Opens the file at path through a FileCacherRead with the given block size and read-ahead flag
    // and reads header and metadata. The resource images (three slots, may be null) are taken
    // over: the file releases them. sizeLimit 0xFFFFFFFF means the rest of the stream. Returns
    // an InitializeResult.
    int InitializeRead(const char* path, ResourceImage* resourceImages[3], size_t cacheBlockSize, bool prefetch,
                       uint32_t options, size_t fileOffset = 0, uint32_t sizeLimit = 0xFFFFFFFFu);
    // The same over a block source the caller keeps alive for the file's whole life.
    int InitializeReadFromSource(CacheReaderBase& source, const char* path, uint32_t options, size_t fileOffset = 0,
                                 uint32_t sizeLimit = 0xFFFFFFFFu);

    // Fills a freshly produced object of the right class with the data stored under pathID.
    // Hands out whether the converting reader was used and the type's stored tree. Nothing
    // happens when the file does not hold pathID.
    void ReadObject(int64_t pathID, int mode, bool isPersistent, Object& object, bool* didTypeTreeConvert = nullptr,
                    const TypeTree** outTree = nullptr);

    bool HasObject(int64_t pathID) const { return FindObject(pathID) != nullptr; }
    // The stored class of the object, null when absent.
    const RTTI* GetObjectType(int64_t pathID) const;
    // What producing the object needs: class, script reference ({-1, 0} without one) and the
    // file's memory label. False when the file does not hold the object.
    bool GetObjectInfo(int64_t pathID, const RTTI*& type, LocalObjectIdentifier& scriptReference, MemLabelId& label) const;
    // Appends, in file order, the path ids of the objects whose class has a factory.
    void GetAllPathIDs(dynamic_array<int64_t>& out) const;
    // Path id of the last table entry, 0 when the table is empty.
    int64_t GetHighestPathID() const;

    void AddExternal(const FileIdentifier& external);
    size_t GetExternalCount() const { return m_ExternalCount; }
    const FileIdentifier& GetExternal(size_t index) const;

    // Shared ownership: the file starts with one reference; Release at zero destroys it.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Opened by the persistent manager's LoadFileUnderPathName.
    bool IsLoadedUnderPathName() const { return m_LoadedUnderPathName; }
    void SetLoadedUnderPathName(bool value) { m_LoadedUnderPathName = value; }
    // Kept open by the idle-file unloading of the persistent manager.
    bool ShouldKeepLoaded() const { return m_KeepLoaded; }
    void SetKeepLoaded(bool value) { m_KeepLoaded = value; }

    // ---- what was read ----
    const core::string& GetPath() const { return m_Path; }
    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetFormatVersion() const { return m_FormatVersion; }
    bool IsBigEndian() const { return m_BigEndian; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int GetTargetPlatform() const { return m_TargetPlatform; }
    const core::string& GetEngineVersion() const { return m_EngineVersion; }
    // The label of the objects read from the file (also its readers' label).
    MemLabelId GetMemoryLabel() const { return m_Label; }
    // Objects read from now on are made under this label.
    void SetMemoryLabel(MemLabelId label) { m_Label = label; }
    const dynamic_array<SerializedType>& GetTypes() const { return m_Types; }
    const dynamic_array<ObjectInfo>& GetObjects() const { return m_Objects; }
    const dynamic_array<LocalObjectIdentifier>& GetScriptTypes() const { return m_ScriptTypes; }
    ResourceImage* GetResourceImage(int index) const { return m_ResourceImages[index]; }

    // ---- the type table (metadata reading and class remapping) ----
    // An entry with the same class id, stripped flag and script type index, or a new one (which
    // receives the base's tree and hash when the base has a non-zero hash). Returns its index.
    int FindOrAddType(const RTTI* type, bool stripped, int16_t scriptTypeIndex, int baseIndex);

    // Runtime trees built to compare stored trees with, since the process started.
    static uint64_t GetComparisonTreeBuildCount();
    // Frees the kept runtime trees (at shut-down).
    static void ReleaseComparisonTrees();

private:
    template<class T>
    friend void DeleteWithLabel(T* p, MemLabelId label);
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    int ReadHeaderAndMetadata();
    bool ReadMetadata(const uint8_t* begin, const uint8_t* end, uint32_t dataOffset, uint64_t objectBound);
    bool ExtractScriptReference(ObjectInfo& object, int typeIndex, uint64_t objectStart, int16_t& outScriptTypeIndex);
    void RemapDeprecatedClasses();
    bool CheckEngineVersion() const;
    const ObjectInfo* FindObject(int64_t pathID) const;
    void BuildObjectTypeTree(Object& object, TypeTree& tree) const;
    // Whether a stored tree equals the object's runtime tree (kept per class and options; a
    // script object's is built each time).
    bool MatchesCurrentTree(Object& object, const TypeTree& stored) const;
    void ReportSizeMismatch(const RTTI* type, uint32_t expected, size_t read, Object& object) const;
    FileIdentifier& ExternalAt(size_t index) const;
    bool FailMetadata(const char* reason) const;

    MemLabelId m_Label;
    uint32_t m_Options;
    size_t m_FileOffset;
    size_t m_AvailableSize;
    uint32_t m_FormatVersion;
    bool m_BigEndian;
    bool m_HasTypeTrees;
    bool m_LoadedUnderPathName;
    bool m_KeepLoaded;
    int m_TargetPlatform;
    core::string m_Path;
    core::string m_EngineVersion;
    dynamic_array<SerializedType> m_Types;
    dynamic_array<ObjectInfo> m_Objects;
    dynamic_array<LocalObjectIdentifier> m_ScriptTypes;
    dynamic_array<FileIdentifier*> m_ExternalBlocks;
    size_t m_ExternalCount;
    FileCacherRead* m_OwnedReader;
    CacheReaderBase* m_Reader;
    ResourceImage* m_ResourceImages[3];
    std::atomic<int> m_RefCount;
};

// A new file (label "Serialization") with one reference.
SerializedFile* CreateSerializedFile(MemLabelId label = kMemSerialization);

// ---- class id remapping, shared by all files ----

// Attribute kinds a class may carry to say which former class ids it replaces: the value of the
// list kind points at a ClassIDList, the value of the single kind at an int32_t.
struct ClassIDList
{
    const int32_t* ids;
    size_t count;
};
extern const ClassAttributeKey kReplacesClassIDsAttribute;
extern const ClassAttributeKey kReplacesClassIDAttribute;

// Fills the table from the class registry's attributes (start-up).
void BuildClassIDSubstitutionTable();
void ClearClassIDSubstitutionTable();
// -1 for negative ids, the replacing class's id when the id was replaced, else the id itself.
int32_t RemapDeprecatedClassID(int32_t classID);
bool IsClassIDRemapped(int32_t classID);
// One entry (what the start-up fill adds for each former id).
void AddClassIDRemap(int32_t formerClassID, int32_t classID);

// The script class name of a script behaviour, for the size-mismatch message ("" when unknown).
// The scripting layer installs it; without one the script counts as not loaded.
typedef core::string (*ScriptClassNameOfBehaviourFunction)(Object& behaviour);
void SetScriptClassNameOfBehaviourFunction(ScriptClassNameOfBehaviourFunction function);

// Called once the persistent manager has read every object a load asked for (loading thread,
// before any of them is integrated): script fields naming an object read later in the same load
// are filled then. The scripting layer installs it the first time it holds such a field.
typedef void (*PendingReadsCompleteFunction)();
void SetPendingReadsCompleteFunction(PendingReadsCompleteFunction function);
void CallPendingReadsCompleteFunction();
