// The serialized-file reader on its own: hand-written byte fixtures (so that a misreading shared by
// the content builder and the reader is caught), files of every format version in both byte
// orders written by the content builder, layout conversion, and bad input of every kind.

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/SerializedReferenceMapping.h"
#include "Runtime/Serialization/Tests/PersistentTestClasses.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace PersistentTests;

namespace
{
    // ---- hand-written bytes ----
    struct Bytes
    {
        std::vector<uint8_t> data;

        // Each appender returns *this, so a record is written as one chain whose order is the byte
        // order in the file. Nothing is aligned implicitly; padding has to be appended with U8 or
        // Zeros.
        Bytes& U8(uint8_t v) { data.push_back(v); return *this; }
        // Most significant byte first: 0x01020304 becomes 01 02 03 04. The header fields use this
        // form even in little-endian files, where the metadata and object data use the LE
        // variants.
        Bytes& BE32(uint32_t v)
        {
            for (int s = 24; s >= 0; s -= 8)
                data.push_back((uint8_t)(v >> s));
            return *this;
        }
        Bytes& LE16(uint16_t v) { data.push_back((uint8_t)v); data.push_back((uint8_t)(v >> 8)); return *this; }
        // Least significant byte first: 0x01020304 becomes 04 03 02 01. The shifts make the result
        // independent of the byte order of the machine that runs the tests.
        Bytes& LE32(uint32_t v)
        {
            for (int s = 0; s <= 24; s += 8)
                data.push_back((uint8_t)(v >> s));
            return *this;
        }
        Bytes& LE64(uint64_t v)
        {
            for (int s = 0; s <= 56; s += 8)
                data.push_back((uint8_t)(v >> s));
            return *this;
        }
        // Copies the terminating zero as well, so Text("") still adds one byte, which is how an
        // empty stored string is written. Text stops at the first zero, so a buffer holding
        // several strings has to be inserted directly.
        Bytes& Text(const char* text) { data.insert(data.end(), text, text + strlen(text) + 1); return *this; }
        Bytes& Zeros(size_t n) { data.insert(data.end(), n, 0); return *this; }
        // The other buffer must be a different object: inserting a vector's own range into itself
        // is undefined behaviour.
        Bytes& Append(const Bytes& other) { data.insert(data.end(), other.data.begin(), other.data.end()); return *this; }
        size_t Size() const { return data.size(); }
    };

    // Class id of PersistentTestFixedSize. It is below 65536, so the 16-bit copy that older object
    // records carry next to the 32-bit id holds the whole value.
    const uint32_t kFixedSizeClassID = 64003;

    // Values a test may falsify in the hand-written file. The counts and the size change just the
    // numbers that are written: there is still exactly one type record, one object record and
    // forty data bytes, which is what makes a changed value inconsistent with the rest.
    struct HandFixtureOptions
    {
        uint32_t version = 17;
        const char* engineVersion = "2018.2.8f1";
        uint32_t typeCount = 1;
        uint32_t objectCount = 1;
        uint32_t byteSize = 40;
        // Zero bytes added behind the user information. They are counted in the header's metadata
        // size, so the reader meets them as metadata that nothing has consumed.
        int extraMetadataBytes = 0;
        int64_t pathID = 1;
    };

    // A version-17 little-endian file without type trees holding one PersistentTestFixedSize (ten
    // ints 1..10) at path id 1, written byte by byte:
    //   header: metadata size, file size, version 17, data offset 112, byte order 0, 3 reserved
    //   metadata: "2018.2.8f1", platform 9, no trees, 1 type {class 64003, not stripped, script
    //   index -1, zero hash}, 1 object {pad to 4, path id 1, start 0, size 40, type 0}, no script
    //   types, no externals, empty user information (77 bytes)
    //   data at 112: ten ints
    std::vector<uint8_t> HandWrittenFile(const HandFixtureOptions& o = HandFixtureOptions())
    {
        Bytes meta;
        // Running size with the default version text: 11 bytes of text with its zero, 4 for the
        // platform and 1 for the trees flag make 16.
        meta.Text(o.engineVersion).LE32(9).U8(0);
        // The type count and one 27 - 4 = 23 byte record (class id, stripped flag, script index
        // 0xFFFF read as -1, 16 hash bytes) bring the metadata from 16 to 43 bytes.
        meta.LE32(o.typeCount).LE32(kFixedSizeClassID).U8(0).LE16(0xFFFF).Zeros(16);
        // After the object count the metadata is 47 bytes long, so the loop adds one zero to reach
        // 48, where the 64-bit path id starts. A version text of another length changes the number
        // of padding bytes, so it is computed and not fixed.
        meta.LE32(o.objectCount);
        while (meta.Size() % 4 != 0)
            meta.U8(0);
        // Path id, start relative to the data offset, size and type index: 20 bytes, which end at
        // 68. The two zero counts and the empty text that follow add 9 more, giving 77.
        meta.LE64((uint64_t)o.pathID).LE32(0).LE32(o.byteSize).LE32(0);
        meta.LE32(0).LE32(0).Text("");
        meta.Zeros((size_t)o.extraMetadataBytes);

        // Fixed, so header and metadata together must fit in front of it: the metadata may be at
        // most 112 - 20 = 92 bytes. A longer version text or more extra bytes would make the
        // unsigned padding count below wrap around.
        const uint32_t dataOffset = 112;
        Bytes file;
        // The file size is written as 112 + 40 = 152 whatever byteSize says, so an object size of
        // 41 points one byte past the end while the header itself stays consistent.
        file.BE32((uint32_t)meta.Size()).BE32(dataOffset + 40).BE32(o.version).BE32(dataOffset).U8(0).Zeros(3);
        file.Append(meta);
        file.Zeros(dataOffset - file.Size());
        for (uint32_t i = 1; i <= 10; ++i)
            file.LE32(i);
        return file.data;
    }

    // Exposes bytes as one block source (the file stays valid while the source lives).
    class MemoryFile
    {
    public:
        // Rounds the storage up to a multiple of four, at least four, but passes the true length
        // on separately. For 19 bytes the block has 20 and the reported length stays 19; for no
        // bytes the block has 4 and the length is 0. Truncation tests depend on that separate
        // length.
        explicit MemoryFile(const std::vector<uint8_t>& bytes) : m_Bytes(bytes)
        {
            size_t block = (m_Bytes.size() + 3) / 4 * 4;
            if (block == 0)
                block = 4;
            m_Bytes.resize(block, 0);
            // Taken after the resize, which may move the vector's storage. The tests declare the
            // MemoryFile before the FilePtr that reads from it, so the reverse order of
            // destruction releases the file first.
            m_Block = m_Bytes.data();
            m_Source.reset(new MemoryCacherReadBlocks(&m_Block, bytes.size(), block));
        }
        CacheReaderBase& Source() { return *m_Source; }

    private:
        std::vector<uint8_t> m_Bytes;
        uint8_t* m_Block;
        std::unique_ptr<MemoryCacherReadBlocks> m_Source;
    };

    // Lets a unique_ptr give up a SerializedFile through Release in place of delete, so a file is
    // also released when an ASSERT leaves the test early.
    struct FileDeleter
    {
        void operator()(SerializedFile* file) const
        {
            if (file != nullptr)
                file->Release();
        }
    };
    typedef std::unique_ptr<SerializedFile, FileDeleter> FilePtr;

    // References read while these tests run map (file id, path id) to file id * 1000 + path id.
    class RecordingMapping : public SerializedReferenceMapping
    {
    public:
        // Ignores the instance id and reports the null reference (0, 0). The checks in these tests
        // concern the opposite direction.
        void InstanceIDToLocalIdentifier(int32_t, int32_t& fileID, int64_t& pathID) const override
        {
            fileID = 0;
            pathID = 0;
        }
        int32_t LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID) const override
        {
            // Path id 0 stands for no object and gives 0 for whatever file id. Otherwise (0, 20)
            // gives 20 and (2, 77) would give 2077. Pairs stay distinguishable as long as path ids
            // are below 1000, so a test that compares references should keep to that range.
            return pathID == 0 ? 0 : (int32_t)(fileID * 1000 + pathID);
        }
    };

    // Replaces process-wide state for the length of one test and owns the objects the test
    // creates. The files a test opens are locals of its body, so they are gone before TearDown
    // destroys the objects.
    class SerializedFileTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The persistent manager registers the converters at start-up; these tests run without it.
            RegisterTypeConverters();
            // Remembers the mapping in force before this test, so that TearDown can put it back.
            // It has to be read before the next line replaces it.
            m_Previous = &GetDefaultSerializedReferenceMapping();
            SetDefaultSerializedReferenceMapping(&m_Mapping);
            // The hooks are reset both before and after a test, so that neither an earlier test's
            // leftovers nor this test's changes carry over.
            PersistentTestAsset::ResetHooks();
        }
        void TearDown() override
        {
            // The default mapping points at the member m_Mapping, which dies with the fixture, so
            // the previous one must be restored here, before the fixture is destroyed.
            SetDefaultSerializedReferenceMapping(m_Previous);
            PersistentTestAsset::ResetHooks();
            for (Object* object : m_Objects)
                DestroySingleObject(object);
        }

        // Returns the file even when initialisation fails, so callers have to look at result
        // before using it. The name "memory" is the one the expected error messages quote.
        FilePtr OpenMemory(MemoryFile& memory, int* result, uint32_t options = 0)
        {
            SerializedFile* file = CreateSerializedFile();
            *result = file->InitializeReadFromSource(memory.Source(), "memory", options);
            return FilePtr(file);
        }

        // Same contract as OpenMemory, but for a file on disk: the path itself is what appears in
        // error messages, and the returned pointer is not null merely because the open succeeded.
        FilePtr OpenPath(const std::string& path, int* result, uint32_t options = 0)
        {
            SerializedFile* file = CreateSerializedFile();
            *result = file->InitializeRead(path.c_str(), nullptr, 7168, false, options);
            return FilePtr(file);
        }

        // Creates an object with its initial state and hands it to the fixture for destruction.
        // Passing the result on to Keep would list it twice, and TearDown would then destroy it
        // twice.
        template<class T>
        T* Fresh()
        {
            T* object = CreateObjectFromCode<T>();
            m_Objects.push_back(object);
            return object;
        }

        // Takes over an object that was made elsewhere, for example by NewAsset, and returns it so
        // that creation and registration fit in one expression.
        template<class T>
        T* Keep(T* object)
        {
            m_Objects.push_back(object);
            return object;
        }

        RecordingMapping m_Mapping;
        const SerializedReferenceMapping* m_Previous = nullptr;
        // Objects destroyed by TearDown. Tests hold plain pointers to them and must not destroy
        // them themselves.
        std::vector<Object*> m_Objects;
        TemporaryFolder m_Folder;
    };
}

// ---------------------------------------------------------------------------------------------
// Hand-written fixtures

TEST_F(SerializedFileTest, HandWrittenVersion17FileReadsItsTablesAndObject)
{
    LogCapture log;
    log.ForbidAll();
    MemoryFile memory(HandWrittenFile());
    int result = 0;
    FilePtr file = OpenMemory(memory, &result);
    ASSERT_EQ(result, SerializedFile::kInitializeOK);
    EXPECT_EQ(file->GetFormatVersion(), 17u);
    EXPECT_FALSE(file->IsBigEndian());
    EXPECT_FALSE(file->HasTypeTrees());
    EXPECT_EQ(file->GetTargetPlatform(), 9);
    EXPECT_STREQ(file->GetEngineVersion().c_str(), "2018.2.8f1");
    ASSERT_EQ(file->GetTypes().size(), 1u);
    EXPECT_EQ(file->GetTypes()[0].GetClassID(), (int32_t)kFixedSizeClassID);
    EXPECT_EQ(file->GetTypes()[0].scriptTypeIndex, -1);
    ASSERT_EQ(file->GetObjects().size(), 1u);
    EXPECT_EQ(file->GetObjects()[0].pathID, 1);
    // The object record stores start 0; the reader reports the position in the file, data offset
    // 112 + 0.
    EXPECT_EQ(file->GetObjects()[0].byteStart, 112u);
    EXPECT_EQ(file->GetObjects()[0].byteSize, 40u);
    EXPECT_EQ(file->GetHighestPathID(), 1);
    EXPECT_EQ(file->GetObjectType(1), TypeOf<PersistentTestFixedSize>());
    EXPECT_EQ(file->GetObjectType(2), nullptr);

    PersistentTestFixedSize* object = Fresh<PersistentTestFixedSize>();
    // Starts as the opposite of the expected value, so the check below also proves that ReadObject
    // wrote the flag.
    bool converted = true;
    file->ReadObject(1, 1, true, *object, &converted);
    // The file has no stored tree to compare with or convert from, so the ten ints are read in the
    // program's own layout.
    EXPECT_FALSE(converted);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(object->m_Words[i], i + 1);
    EXPECT_TRUE(object->IsPersistent());
}

// Each refusal runs in a scope of its own, so that its log capture, bytes and file are gone before
// the next one starts and messages are counted per case.
TEST_F(SerializedFileTest, HeaderRefusals)
{
    // 19 bytes: shorter than the header.
    {
        LogCapture log;
        std::vector<uint8_t> bytes = HandWrittenFile();
        // One byte short of the 20-byte header. MemoryFile pads its block to 20, so it is the
        // reported length that must trigger the refusal.
        bytes.resize(19);
        MemoryFile memory(bytes);
        int result = 0;
        FilePtr file = OpenMemory(memory, &result);
        EXPECT_EQ(result, SerializedFile::kInitializeInvalid);
        log.Expect(kLogTypeError, "The serialized file 'memory' is invalid: it is shorter than the 20-byte header.");
    }
    // Version 18: too new.
    {
        LogCapture log;
        HandFixtureOptions options;
        // Everything behind the version field keeps the version 17 layout. The distinct result and
        // message show that the version is judged by itself, and not by a failure to parse what
        // follows.
        options.version = 18;
        MemoryFile memory(HandWrittenFile(options));
        int result = 0;
        FilePtr file = OpenMemory(memory, &result);
        EXPECT_EQ(result, SerializedFile::kInitializeVersionTooNew);
        log.Expect(kLogTypeError, "The serialized file 'memory' has format version 18; this player reads versions up to 17.");
    }
    // Version 1 is refused outright.
    {
        LogCapture log;
        HandFixtureOptions options;
        options.version = 1;
        MemoryFile memory(HandWrittenFile(options));
        int result = 0;
        FilePtr file = OpenMemory(memory, &result);
        EXPECT_EQ(result, SerializedFile::kInitializeInvalid);
        EXPECT_EQ(log.Count(kLogTypeError), 1u);
    }
    // A metadata size of 0xFFFFFFFF.
    {
        LogCapture log;
        std::vector<uint8_t> bytes = HandWrittenFile();
        // Overwrites the big-endian metadata size, 77 in the intact file. Added to the 20-byte
        // header in 32 bits, 0xFFFFFFFF would wrap to 19 and seem to fit in the 152-byte file, so
        // the reader's bounds check must not wrap.
        bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0xFF;
        MemoryFile memory(bytes);
        int result = 0;
        FilePtr file = OpenMemory(memory, &result);
        EXPECT_EQ(result, SerializedFile::kInitializeInvalid);
        EXPECT_EQ(log.Count(kLogTypeError), 1u);
    }
}

// Each case falsifies one value of an otherwise valid file and expects the message for that very
// fault, so a refusal for some other reason does not pass.
TEST_F(SerializedFileTest, HandWrittenMetadataFaultsAreRefusedWithAReason)
{
    struct Case
    {
        const char* name;
        HandFixtureOptions options;
        const char* message;
    };
    std::vector<Case> cases;
    {
        Case c{ "one byte left over", {}, "The serialized file 'memory' is invalid: 1 bytes are left over after its metadata." };
        // The metadata becomes 78 bytes, still short of the 92 that fit before the data. Its
        // tables parse as usual and one byte remains after the user information.
        c.options.extraMetadataBytes = 1;
        cases.push_back(c);
    }
    {
        Case c{ "object past the end", {}, "The serialized file 'memory' is invalid: the data of object 1 lies outside the file." };
        // The data starts at 112, so 41 bytes would end at 153 in a file of 152.
        c.options.byteSize = 41;
        cases.push_back(c);
    }
    {
        Case c{ "type count beyond the bytes left", {}, "The serialized file 'memory' is invalid: its type count 2147483647 does not fit in the metadata." };
        // After the type count, 57 metadata bytes are left, room for two 23-byte records at most.
        // The count must be refused before it is used to reserve memory or to run a loop.
        c.options.typeCount = 0x7FFFFFFF;
        cases.push_back(c);
    }
    {
        Case c{ "negative type count", {}, "The serialized file 'memory' is invalid: its type count -1 does not fit in the metadata." };
        // The count is read as a signed number, so these bits appear as -1 in the message. A check
        // for an upper bound alone would let it through.
        c.options.typeCount = 0xFFFFFFFF;
        cases.push_back(c);
    }
    {
        Case c{ "object count beyond the bytes left", {}, "The serialized file 'memory' is invalid: its object count 268435456 does not fit in the metadata." };
        // At 20 bytes a record, 268435456 objects need 5368709120 bytes, while 30 are left after
        // the count.
        c.options.objectCount = 0x10000000;
        cases.push_back(c);
    }
    {
        Case c{ "other engine version", {}, "Invalid serialized file version. File: \"memory\". Expected version: 2018.2.8f1. Actual version: 2018.2.9f1." };
        // Has the same length as the default text, so every later field keeps its position and the
        // version text is the one difference.
        c.options.engineVersion = "2018.2.9f1";
        cases.push_back(c);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        MemoryFile memory(HandWrittenFile(c.options));
        int result = 0;
        FilePtr file = OpenMemory(memory, &result);
        EXPECT_EQ(result, SerializedFile::kInitializeInvalid);
        log.Expect(kLogTypeError, c.message);
    }
}

// The accepted and refused texts together pin down the rule: without a line feed the whole text
// must match, and with one, what follows it decides.
TEST_F(SerializedFileTest, EngineVersionWithLineFeedNeedsTwoAfterIt)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    // "anything\n2" passes although its first part matches nothing, while "2018.2.8f1\n3" fails
    // although its first part is right. "2018.2.8" makes sure that a mere prefix is not enough,
    // and the empty text that a missing version is refused.
    const Case cases[] = { { "2018.2.8f1", true }, { "2018.2.8f1\n2", true }, { "anything\n2", true }, { "2018.2.8f1\n3", false }, { "2018.2.8", false }, { "", false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        LogCapture log;
        HandFixtureOptions options;
        options.engineVersion = c.text;
        MemoryFile memory(HandWrittenFile(options));
        int result = 0;
        FilePtr file = OpenMemory(memory, &result);
        EXPECT_EQ(result, c.accepted ? 0 : -1);
        EXPECT_EQ(log.Count(kLogTypeError), c.accepted ? 0u : 1u);
    }
    // The built-in resource files skip the check.
    HandFixtureOptions options;
    // Would be refused without the option, as the other texts that differ and have no line feed
    // are. The open below passes kOptionBuiltinResources to switch the check off.
    options.engineVersion = "1.0";
    MemoryFile memory(HandWrittenFile(options));
    int result = 0;
    FilePtr file = OpenMemory(memory, &result, SerializedFile::kOptionBuiltinResources);
    EXPECT_EQ(result, 0);

    // So do files that carry type trees.
    PersistentTestAsset* asset = Keep(NewAsset("a", 1));
    ContentBuilder::FileOptions withTrees;
    // Matches neither the expected version nor the line-feed form, so the successful open is due
    // to the trees in the file.
    withTrees.engineVersion = "5.6.7";
    std::string path = m_Folder / "trees-any-version";
    WriteObjectFile(path, { { asset, 1 } }, withTrees);
    FilePtr treeFile = OpenPath(path, &result);
    EXPECT_EQ(result, 0);
    // The same options with the trees left out. As nothing else changes, the refusal that follows
    // can be traced to the missing trees.
    withTrees.typeTreesPresent = false;
    WriteObjectFile(path, { { asset, 1 } }, withTrees);
    LogCapture log;
    FilePtr noTreeFile = OpenPath(path, &result);
    EXPECT_EQ(result, -1);
    log.Expect(kLogTypeError, "Invalid serialized file version. File: \"" + path + "\". Expected version: 2018.2.8f1. Actual version: 5.6.7.");
}

// Covers the lengths 0 to 151. Below 20 the header is incomplete; from 20 on, the file is shorter
// than the 152 bytes its header states, even where the whole metadata is still there.
TEST_F(SerializedFileTest, EveryTruncationOfTheHandWrittenFileIsRefused)
{
    std::vector<uint8_t> full = HandWrittenFile();
    for (size_t length = 0; length < full.size(); ++length)
    {
        SCOPED_TRACE(length);
        LogCapture log;
        // The hardest cut is the last one. At length 151 the lost byte is the top byte of the int
        // 10, a zero, and MemoryFile pads with a zero again, so the block looks intact and the
        // length alone gives it away.
        std::vector<uint8_t> cut(full.begin(), full.begin() + length);
        MemoryFile memory(cut);
        int result = 0;
        FilePtr file = OpenMemory(memory, &result);
        EXPECT_EQ(result, SerializedFile::kInitializeInvalid);
        // At least one error and not exactly one, since the cuts fail at different points and a
        // failure may be reported in more than one step.
        EXPECT_GE(log.Count(kLogTypeError), 1u);
    }
}

// A big-endian version-17 file with a stored tree in the flat layout, whose one child node is
// written by hand: version 00 01, level 1, no flags, type "int" (common, 0x800000DE), name
// "m_Word0" (own buffer), byte size 00 00 00 04, index 1, no meta flags.
TEST_F(SerializedFileTest, HandWrittenSwappedFlatNodeReadsWithByteReversal)
{
    Bytes tree;
    // The class name has 23 letters and a zero, so "m_Word0" begins at offset 24, the name offset
    // the child node uses. The whole array is 24 + 8 = 32 bytes.
    const char strings[] = "PersistentTestFixedSize\0m_Word0";
    const uint32_t stringSize = sizeof(strings);      // both texts with their zeros
    // A flat tree is the node count, the size of the string buffer, the nodes of 24 bytes each and
    // then the strings. In a string offset the top bit selects the common strings: 0x80000037 is
    // common offset 55, while 0 and 24 point into the buffer written here.
    tree.BE32(2).BE32(stringSize);
    // root: version 1, level 0, flags 0, type -> own offset 0, name "Base" (common 55)
    tree.U8(0x00).U8(0x01).U8(0).U8(0).BE32(0).BE32(0x80000037).BE32(4).BE32(0).BE32(0);
    // child
    tree.U8(0x00).U8(0x01).U8(1).U8(0).BE32(0x800000DE).BE32(24).BE32(4).BE32(1).BE32(0);
    // Inserted as raw bytes because Text would stop at the zero between the two strings.
    tree.data.insert(tree.data.end(), strings, strings + stringSize);

    Bytes meta;
    meta.Text("2018.2.8f1").BE32(9).U8(1);
    // Class id, stripped flag, script index -1 as two FF bytes, zero hash, then the tree of 8 + 2
    // * 24 + 32 = 88 bytes. The metadata reaches 131 bytes here and 135 after the object count, so
    // one padding byte precedes the path id.
    meta.BE32(1).BE32(kFixedSizeClassID).U8(0).U8(0xFF).U8(0xFF).Zeros(16).Append(tree);
    meta.BE32(1);
    while (meta.Size() % 4 != 0)
        meta.U8(0);
    meta.Zeros(7).U8(5).BE32(0).BE32(4).BE32(0);     // path id 5 (big-endian 64-bit), start, size, type
    meta.BE32(0).BE32(0).Text("");

    // Rounds the end of the metadata up to 16: it is 165 bytes long, 20 + 165 = 185, and the data
    // starts at 192. The padding is computed from this same value, so the two cannot disagree.
    const uint32_t dataOffset = (uint32_t)((20 + meta.Size() + 15) / 16 * 16);
    Bytes file;
    // The byte-order byte is 1, which applies to the metadata and the object data. The header in
    // front of it is written big-endian as in the little-endian fixtures.
    file.BE32((uint32_t)meta.Size()).BE32(dataOffset + 4).BE32(17).BE32(dataOffset).U8(1).Zeros(3);
    file.Append(meta);
    file.Zeros(dataOffset - file.Size());
    // Four different bytes, so a wrong order shows: read without reversal this would be
    // 0x2A030201.
    file.BE32(0x0102032A);

    LogCapture log;
    log.ForbidAll();
    MemoryFile memory(file.data);
    int result = -5;
    FilePtr serialized = OpenMemory(memory, &result);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(serialized->IsBigEndian());
    ASSERT_EQ(serialized->GetTypes().size(), 1u);
    const TypeTree* stored = serialized->GetTypes()[0].tree;
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->GetNodeCount(), 2u);
    EXPECT_EQ(stored->GetNode(1).m_Version, 1);
    EXPECT_EQ(stored->GetNode(1).m_Level, 1);
    EXPECT_EQ(stored->GetNode(1).m_ByteSize, 4);
    EXPECT_STREQ(stored->Root().Children().Name(), "m_Word0");
    EXPECT_STREQ(stored->Root().Children().Type(), "int");
    EXPECT_EQ(serialized->GetObjects()[0].pathID, 5);

    PersistentTestFixedSize* object = Fresh<PersistentTestFixedSize>();
    // The stored tree describes m_Word0 and nothing else. A value set beforehand in another word
    // shows whether the conversion leaves unmatched fields alone.
    object->m_Words[3] = 77;
    bool converted = false;
    serialized->ReadObject(5, 1, false, *object, &converted);
    // The stored root has one child and the program's class has ten words, so the converting
    // reader has to be used, apart from the swapped byte order.
    EXPECT_TRUE(converted);
    EXPECT_EQ(object->m_Words[0], 0x0102032A);
    // Fields the stored tree lacks keep their values.
    EXPECT_EQ(object->m_Words[3], 77);
}

// A version-14 file whose object table starts at metadata position 2 modulo 4: two padding bytes
// come before the first path id.
TEST_F(SerializedFileTest, Version14PathIDsAreAlignedWithinTheMetadata)
{
    Bytes tree;     // flat, one root node typed with an own string
    const char strings[] = "PersistentTestFixedSize";
    // One node and 24 string bytes. With the node itself the tree takes 8 + 24 + 24 = 56 bytes, a
    // multiple of four, so it does not change the alignment the test is about.
    tree.LE32(1).LE32(sizeof(strings));
    tree.LE16(1).U8(0).U8(0).LE32(0).LE32(0x80000037).LE32(0).LE32(0).LE32(0);
    tree.data.insert(tree.data.end(), strings, strings + sizeof(strings));

    Bytes meta;
    // The "\n2" suffix passes the version check and also adds the two bytes that the test needs.
    // With the plain version text the table would start on a multiple of four and no padding would
    // be exercised.
    meta.Text("2018.2.8f1\n2").LE32(9).U8(1);      // 13 + 4 + 1 = 18 bytes
    meta.LE32(1).LE32(kFixedSizeClassID).Zeros(16).Append(tree);
    meta.LE32(1);
    // 18 bytes so far, then 4 + 4 + 16 for the count, class id and hash, 56 for the tree and 4 for
    // the object count: 102, which is 2 modulo 4.
    size_t before = meta.Size();
    ASSERT_EQ(before % 4, 2u) << "the fixture must put the table at 2 modulo 4";
    // The two zeros are the padding in front of the 64-bit path id 9. A reader that skipped the
    // alignment would take them as its low bytes and get 9 * 65536 = 589824. The object has size
    // 0, because just the table is checked.
    meta.Zeros(2).LE64(9).LE32(0).LE32(0).LE32(kFixedSizeClassID).LE16(kFixedSizeClassID & 0xFFFF).LE16(0xFFFF);
    meta.LE32(0).LE32(0).Text("");
    const uint32_t dataOffset = (uint32_t)((20 + meta.Size() + 15) / 16 * 16);
    Bytes file;
    file.BE32((uint32_t)meta.Size()).BE32(dataOffset).BE32(14).BE32(dataOffset).U8(0).Zeros(3);
    file.Append(meta);
    file.Zeros(dataOffset - file.Size());

    LogCapture log;
    MemoryFile memory(file.data);
    int result = -5;
    FilePtr serialized = OpenMemory(memory, &result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(serialized->GetObjects().size(), 1u);
    EXPECT_EQ(serialized->GetObjects()[0].pathID, 9);
}

// A format-8 file (metadata at the end) whose target platform is 13.
TEST_F(SerializedFileTest, OtherBuildTargetIsRefusedWithItsNumber)
{
    Bytes meta;
    meta.U8(0);     // byte order, then the metadata proper
    // The metadata ends right after the class id, without the tree such an old file would need.
    // The expected message therefore requires the platform to be judged before the type table is
    // read.
    meta.Text("2018.2.8f1").LE32(13).LE32(1).LE32(kFixedSizeClassID);
    const uint32_t fileSize = 20 + (uint32_t)meta.Size();
    Bytes file;
    // Before version 9 the metadata closes the file, so its start is file size minus metadata
    // size, here 44 - 24 = 20, directly behind the header.
    file.BE32((uint32_t)meta.Size()).BE32(fileSize).BE32(8).BE32(0).Zeros(4).Append(meta);

    LogCapture log;
    MemoryFile memory(file.data);
    int result = 0;
    FilePtr serialized = OpenMemory(memory, &result);
    EXPECT_EQ(result, -1);
    log.Expect(kLogTypeError,
               "The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
               "Please make sure to build AssetBundles using the build target platform that it is used by.\nFile's Build target is: 13\n");
}

TEST_F(SerializedFileTest, OldFileWithoutTypesIsRefused)
{
    Bytes meta;
    // Trees flag set, type count 0, and then nothing: the object count and later tables are
    // absent. The missing types have to be reported before the reader goes on to them.
    meta.Text("2018.2.8f1").LE32(9).U8(1).LE32(0);
    Bytes file;
    file.BE32((uint32_t)meta.Size()).BE32(20 + (uint32_t)meta.Size()).BE32(15).BE32(20 + (uint32_t)meta.Size()).U8(0).Zeros(3).Append(meta);
    LogCapture log;
    MemoryFile memory(file.data);
    int result = 0;
    FilePtr serialized = OpenMemory(memory, &result);
    EXPECT_EQ(result, -1);
    log.Expect(kLogTypeError, "Unable to load type information from this file.");
}

TEST_F(SerializedFileTest, StreamOf4GiBOrMoreIsRefused)
{
    // Reports a length and a name and serves no bytes: DirectRead leaves the buffer untouched and
    // LockCacheBlock hands out an empty null range. The file must therefore be refused on its
    // length, before anything is read.
    class HugeSource : public CacheReaderBase
    {
    public:
        void DirectRead(void*, size_t, size_t) override {}
        void LockCacheBlock(int, uint8_t** start, uint8_t** end) override { *start = *end = nullptr; }
        void UnlockCacheBlock(int) override {}
        size_t GetCacheSize() const override { return 4096; }
        const char* GetPathName() const override { return "huge"; }
        // 4294967296, one more than the largest size named in the message. The value needs a
        // 64-bit size_t; cast to 32 bits it would become 0.
        size_t GetFileLength() const override { return (size_t)0x100000000ull; }
    };
    HugeSource source;
    LogCapture log;
    SerializedFile* file = CreateSerializedFile();
    EXPECT_EQ(file->InitializeReadFromSource(source, "huge", 0), SerializedFile::kInitializeTooLarge);
    // Released by hand because this file is not wrapped in a FilePtr, and while the source it was
    // initialised from still exists.
    file->Release();
    log.Expect(kLogTypeError, "Serialized file size of 4.00 GB (4294967296 bytes) exceeds maximum. File name: huge.  Serialized files over 4.00 GB (4294967295 bytes) cannot be loaded by the player.  Some likely ways to reduce this are utilizing asset bundles, re-balancing asset locations, or limiting their serialized size e.g. limiting the maximum texture sizes.");
}

// ---------------------------------------------------------------------------------------------
// Files of every format version, generated

namespace
{
    struct VersionCase
    {
        int version;
        bool bigEndian;
        bool trees;
    };

    // Versions 2 to 17 in both byte orders with trees are 32 cases. Versions 13 to 17, which carry
    // the trees-present byte, add 10 without trees, 42 in total.
    std::vector<VersionCase> AllVersionCases()
    {
        std::vector<VersionCase> cases;
        for (int version = 2; version <= 17; ++version)
        {
            for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
            {
                cases.push_back({ version, bigEndian != 0, true });
                if (version >= 13)
                    cases.push_back({ version, bigEndian != 0, false });
            }
        }
        return cases;
    }
}

TEST_F(SerializedFileTest, EveryFormatVersionAndByteOrderLoadsExactly)
{
    for (const VersionCase& c : AllVersionCases())
    {
        SCOPED_TRACE("version " + std::to_string(c.version) + (c.bigEndian ? " big-endian" : " little-endian") + (c.trees ? " with trees" : " without trees"));
        PersistentTestFixedSize* words = Keep(CreateObjectFromCode<PersistentTestFixedSize>());
        // The words run from -3 to 8997, so both a negative number and values of more than one
        // byte have to survive the byte order.
        for (int i = 0; i < 10; ++i)
            words->m_Words[i] = i * 1000 - 3;
        PersistentTestAsset* a = Keep(NewAsset("first", 123456, 2.5f));
        a->m_Numbers.push_back(-7);
        a->m_Numbers.push_back(1 << 20);
        a->m_Text = "text of a";
        PersistentTestAsset* b = Keep(NewAsset("second", -3, 0.25f));
        // The second asset is written under path id 20 in the same file, so this pointer is stored
        // as file id 0 and path id 20.
        a->m_Reference = b;

        ContentBuilder::FileOptions options;
        options.formatVersion = c.version;
        options.bigEndian = c.bigEndian;
        options.typeTreesPresent = c.trees;
        // Version, byte order and tree flag go into the name, for example "v13ben" for version 13,
        // big-endian, no trees, so the cases do not overwrite each other's files.
        std::string path = m_Folder / ("v" + std::to_string(c.version) + (c.bigEndian ? "be" : "le") + (c.trees ? "t" : "n"));
        WriteObjectFile(path, { { a, 10 }, { b, 20 }, { words, 30 } }, options);

        LogCapture log;
        log.ForbidAll();
        int result = -5;
        FilePtr file = OpenPath(path, &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(file->GetFormatVersion(), (uint32_t)c.version);
        EXPECT_EQ(file->IsBigEndian(), c.bigEndian);
        EXPECT_EQ(file->HasTypeTrees(), c.trees);
        ASSERT_EQ(file->GetObjects().size(), 3u);
        EXPECT_EQ(file->GetObjectType(10), TypeOf<PersistentTestAsset>());
        EXPECT_EQ(file->GetObjectType(30), TypeOf<PersistentTestFixedSize>());

        PersistentTestFixedSize* readWords = Fresh<PersistentTestFixedSize>();
        bool wordsConverted = false;
        file->ReadObject(30, 1, true, *readWords, &wordsConverted);
        // Big-endian data without a tree cannot be converted, since the reader has no description
        // of where the fields lie, so neither the flag nor the words are checked in that case.
        if (!(c.bigEndian && !c.trees))
        {
            // A stored tree equal to the program's is read directly when the byte order matches.
            // Swapped data has to go through the converting reader even though the layout is the
            // same.
            EXPECT_EQ(wordsConverted, c.bigEndian);
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(readWords->m_Words[i], i * 1000 - 3);
        }
        // Version 3 trees carry no meta flags, so they cannot describe padded layouts (strings,
        // arrays): only the unpadded object is checked there.
        if (c.version == 3)
            continue;

        PersistentTestAsset* readA = Fresh<PersistentTestAsset>();
        PersistentTestAsset* readB = Fresh<PersistentTestAsset>();
        bool converted = false;
        file->ReadObject(10, 1, true, *readA, &converted);
        file->ReadObject(20, 1, true, *readB);

        if (c.bigEndian && !c.trees)
        {
            // No tree to convert with: the objects keep their freshly produced state.
            EXPECT_EQ(readA->m_Value, 0);
            EXPECT_STREQ(readA->GetName(), "");
            continue;
        }
        EXPECT_EQ(converted, c.bigEndian);
        // The asset's own record of how it was read must agree with the flag that ReadObject
        // reports.
        EXPECT_EQ(readA->m_WasReadThroughTypeTree, c.bigEndian);
        EXPECT_STREQ(readA->GetName(), "first");
        EXPECT_EQ(readA->m_Value, 123456);
        EXPECT_FLOAT_EQ(readA->m_Scale, 2.5f);
        ASSERT_EQ(readA->m_Numbers.size(), 2u);
        EXPECT_EQ(readA->m_Numbers[0], -7);
        EXPECT_EQ(readA->m_Numbers[1], 1 << 20);
        EXPECT_STREQ(readA->m_Text.c_str(), "text of a");
        // The reference was stored as (file id 0, path id 20).
        EXPECT_EQ(readA->m_Reference.GetInstanceID(), 20);
        EXPECT_STREQ(readB->GetName(), "second");
        EXPECT_EQ(readB->m_Value, -3);
        EXPECT_FLOAT_EQ(readB->m_Scale, 0.25f);
        // The second asset's reference was not set. It must come back as 0 and not as an id
        // computed from a file and path number.
        EXPECT_EQ(readB->m_Reference.GetInstanceID(), 0);
    }
}

namespace
{
    // PersistentTestAsset as an older program wrote it: layout version 1, the value as SInt16,
    // the scale in percent under its former name, an extra field since dropped, a 64-bit field
    // where the program now reads an int, no numbers and no text.
    struct OldAssetLayout
    {
        DECLARE_SERIALIZE_NO_PPTR(PersistentTestAsset)
        core::string m_Name;
        int16_t m_Value = 0;
        float m_OldScale = 0;
        int32_t m_Dropped = 0;
        StoredReference m_Reference;
    };

    // The order of the transfers is the order of the stored bytes, and the names are what the
    // converting reader matches. Both have to stay as they are, since they describe data as it was
    // once written and not the present class.
    template<class TransferFunction>
    void OldAssetLayout::Transfer(TransferFunction& transfer)
    {
        // Stored with the root of the tree. The version lets the current class tell that the old
        // scale is in percent and divide it: 250 becomes 2.5.
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name", kTransferMetaFlag0x1);
        TRANSFER(m_Value);
        TRANSFER(m_OldScale);
        TRANSFER(m_Dropped);
        TRANSFER(m_Reference);
    }
}

TEST_F(SerializedFileTest, OlderLayoutIsConvertedFieldByField)
{
    for (bool bigEndian : { false, true })
    {
        // Two byte orders times four versions make eight files. Versions 5 and 9 store the tree in
        // the nested layout, 13 and 17 in the flat one.
        for (int version : { 5, 9, 13, 17 })
        {
            SCOPED_TRACE(std::to_string(version) + (bigEndian ? " big-endian" : ""));
            OldAssetLayout old;
            old.m_Name = "legacy";
            // A negative 16-bit value, so widening it to the current 32-bit field must extend the
            // sign: taken as unsigned it would arrive as 64302.
            old.m_Value = -1234;
            old.m_OldScale = 250.0f;
            // Has no counterpart in the current class. It lies between the scale and the
            // reference, so the reader must step over its four bytes or the reference would be
            // misread.
            old.m_Dropped = 99;
            old.m_Reference.m_FileID = 0;
            old.m_Reference.m_PathID = 3;

            ContentBuilder::FileOptions options;
            options.formatVersion = version;
            options.bigEndian = bigEndian;
            ContentBuilder::SerializedFileWriter writer(options);
            // The old layout is filed under the current class id and class name, so the file opens
            // as a PersistentTestAsset whose stored tree differs from the program's.
            uint32_t type = writer.AddType(MakeType(old, 64001, "PersistentTestAsset"));
            writer.AddObject(MakeObject(old, 7, type));
            std::string path = m_Folder / ("old" + std::to_string(version) + (bigEndian ? "be" : "le"));
            WriteRawFile(path, writer);

            LogCapture log;
            log.ForbidAll();
            int result = -5;
            FilePtr file = OpenPath(path, &result);
            ASSERT_EQ(result, 0);
            PersistentTestAsset* asset = Fresh<PersistentTestAsset>();
            asset->m_Numbers.push_back(5);
            bool converted = false;
            file->ReadObject(7, 1, true, *asset, &converted);
            EXPECT_TRUE(converted);
            // Counts one reset for a converted read; a file with an equal tree leaves the count at
            // 0. The number 5 added beforehand is still there afterwards, so this step does not
            // empty fields the old layout lacks.
            EXPECT_EQ(asset->m_ResetCount, 1);
            EXPECT_STREQ(asset->GetName(), "legacy");
            EXPECT_EQ(asset->m_Value, -1234);
            // Renamed field, and version 1 stored percent.
            EXPECT_FLOAT_EQ(asset->m_Scale, 2.5f);
            EXPECT_EQ(asset->m_Reference.GetInstanceID(), 3);
            // Fields the old layout lacks keep their values.
            ASSERT_EQ(asset->m_Numbers.size(), 1u);
            EXPECT_EQ(asset->m_Numbers[0], 5);
            EXPECT_TRUE(asset->m_Text.empty());
        }
    }
}

TEST_F(SerializedFileTest, EqualTreeIsComparedOnceAndReadExactly)
{
    PersistentTestAsset* a = Keep(NewAsset("a", 1));
    std::string path = m_Folder / "equal";
    WriteObjectFile(path, { { a, 1 } });
    int result = -5;
    FilePtr file = OpenPath(path, &result);
    ASSERT_EQ(result, 0);
    // Opening the file does not compare trees. The comparison waits for the first object of the
    // type to be read, and its result is then kept in the type entry.
    EXPECT_EQ(file->GetTypes()[0].comparisonState, SerializedType::kNotCompared);
    PersistentTestAsset* read = Fresh<PersistentTestAsset>();
    // Set to true so that the expected false has to come from ReadObject.
    bool converted = true;
    file->ReadObject(1, 1, false, *read, &converted);
    EXPECT_FALSE(converted);
    EXPECT_EQ(file->GetTypes()[0].comparisonState, SerializedType::kEqual);
    EXPECT_EQ(read->m_Value, 1);
    EXPECT_EQ(read->m_ResetCount, 0);
}

// A class's runtime tree is built once and kept for every later file: an equal stored tree still
// reads exactly, an older one is still converted. A script behaviour's tree holds its script's
// fields, so it is built again for every file.
TEST_F(SerializedFileTest, RuntimeTreesAreKeptPerClassExceptForScriptBehaviours)
{
    PersistentTestAsset* a = Keep(NewAsset("kept", 41));
    // Two files with the current layout and one with the old layout, all of the same class: the
    // first may cause the class's tree to be built, the other two have to manage with it.
    const std::string first = m_Folder / "kept-first", second = m_Folder / "kept-second", older = m_Folder / "kept-older";
    WriteObjectFile(first, { { a, 1 } });
    WriteObjectFile(second, { { a, 1 } });
    OldAssetLayout old;
    old.m_Name = "older";
    old.m_Value = -8;
    {
        // Braces are needed here: with parentheses the line would declare a function that takes a
        // FileOptions factory, not a writer.
        ContentBuilder::SerializedFileWriter writer{ContentBuilder::FileOptions()};
        uint32_t type = writer.AddType(MakeType(old, 64001, "PersistentTestAsset"));
        writer.AddObject(MakeObject(old, 1, type));
        WriteRawFile(older, writer);
    }

    // Reads path id 1 of the file: whether it was converted, its comparison state and value.
    struct Read
    {
        bool converted;
        int state;
        int32_t value;
    };
    // Opens the file anew and releases it on return. A runtime tree that is still available at the
    // next call is therefore held outside the file that first needed it.
    auto readAsset = [this](const std::string& path) {
        int result = -5;
        FilePtr file = OpenPath(path, &result);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and cannot be
        // used in a lambda that returns one.
        EXPECT_EQ(result, 0);
        PersistentTestAsset* asset = Fresh<PersistentTestAsset>();
        Read read{false, -1, 0};
        if (file == nullptr)
            return read;
        file->ReadObject(1, 1, false, *asset, &read.converted);
        read.state = file->GetTypes()[0].comparisonState;
        read.value = asset->m_Value;
        return read;
    };
    const Read fromFirst = readAsset(first);
    EXPECT_FALSE(fromFirst.converted);
    EXPECT_EQ(fromFirst.value, 41);
    // Taken after the first read, because the counter is shared by the whole process: whether that
    // read built the tree depends on the tests that ran before this one.
    const uint64_t builds = SerializedFile::GetComparisonTreeBuildCount();

    const Read fromSecond = readAsset(second);
    EXPECT_FALSE(fromSecond.converted);
    EXPECT_EQ(fromSecond.state, SerializedType::kEqual);
    EXPECT_EQ(fromSecond.value, 41);
    EXPECT_EQ(builds, SerializedFile::GetComparisonTreeBuildCount()) << "the second file compares with the kept tree";

    const Read fromOlder = readAsset(older);
    EXPECT_TRUE(fromOlder.converted);
    EXPECT_EQ(fromOlder.state, SerializedType::kDifferent);
    EXPECT_EQ(fromOlder.value, -8);
    // The kept tree also serves a comparison that ends in a difference. Converting the older file
    // takes no build of its own.
    EXPECT_EQ(builds, SerializedFile::GetComparisonTreeBuildCount());

    // Script behaviours: one build per file.
    MonoBehaviour* behaviour = Keep(CreateObjectFromCode<MonoBehaviour>());
    const std::string scriptFirst = m_Folder / "behaviour-first", scriptSecond = m_Folder / "behaviour-second";
    WriteObjectFile(scriptFirst, { { behaviour, 1 } });
    WriteObjectFile(scriptSecond, { { behaviour, 1 } });
    int result = -5;
    for (const std::string& path : { scriptFirst, scriptSecond })
    {
        FilePtr file = OpenPath(path, &result);
        ASSERT_EQ(result, 0);
        // Read again for each file, so the check asks for exactly one build per file and not for
        // two across both.
        const uint64_t before = SerializedFile::GetComparisonTreeBuildCount();
        file->ReadObject(1, 1, false, *Fresh<MonoBehaviour>());
        EXPECT_EQ(before + 1, SerializedFile::GetComparisonTreeBuildCount()) << path;
    }

    // Released at shut-down, then built again on the next comparison.
    SerializedFile::ReleaseComparisonTrees();
    // Read after the release, so it is the base for the next comparison: one more build shows that
    // the tree was really dropped and is made again on demand.
    const uint64_t beforeRelease = SerializedFile::GetComparisonTreeBuildCount();
    const Read again = readAsset(second);
    EXPECT_FALSE(again.converted);
    EXPECT_EQ(again.value, 41);
    EXPECT_EQ(beforeRelease + 1, SerializedFile::GetComparisonTreeBuildCount());
}

TEST_F(SerializedFileTest, SizeMismatchMessages)
{
    // A built-in class that reads 40 bytes of a 44-byte record.
    {
        PersistentTestFixedSize* source = Keep(CreateObjectFromCode<PersistentTestFixedSize>());
        ContentBuilder::FileOptions options;
        // Without trees the reader cannot notice a different layout beforehand. It reads the
        // record in the program's layout, and the byte count at the end is the one sign of a
        // mismatch.
        options.typeTreesPresent = false;
        ContentBuilder::SerializedFileWriter writer(options);
        ContentBuilder::TypeEntry type;
        type.classID = 64003;
        writer.AddType(type);
        ContentBuilder::ObjectEntry object;
        object.pathID = 1;
        object.data = ContentBuilder::WriteBinary(*source);
        // Fixes the starting point, ten ints of four bytes, so that the 44 bytes set next are
        // known to be four too many and the numbers in the message hold.
        ASSERT_EQ(object.data.size(), 40u);
        object.data.resize(44, 0);
        writer.AddObject(object);
        std::string path = m_Folder / "mismatch";
        WriteRawFile(path, writer);

        LogCapture log;
        int result = -5;
        FilePtr file = OpenPath(path, &result);
        ASSERT_EQ(result, 0);
        file->ReadObject(1, 1, false, *Fresh<PersistentTestFixedSize>());
        log.Expect(kLogTypeError, "Mismatched serialization in the builtin class 'PersistentTestFixedSize'. (Read 40 bytes but expected 44 bytes)");
    }
    // A script behaviour whose record is 4 bytes longer than what it reads.
    {
        // Measured from a fresh behaviour and not written as a constant, so the test keeps working
        // when the class gains or loses a field. The message is put together from the same number.
        const size_t reads = ExactBytes(*Fresh<MonoBehaviour>()).size();

        ContentBuilder::FileOptions options;
        options.typeTreesPresent = false;
        ContentBuilder::SerializedFileWriter writer(options);
        ContentBuilder::TypeEntry type;
        type.classID = 114;
        writer.AddType(type);
        ContentBuilder::ObjectEntry object;
        object.pathID = 1;
        // A zero-filled record. The expected message relies on it being read with as many bytes as
        // a fresh behaviour writes, so that exactly four are left over.
        object.data.resize(reads + 4, 0);
        writer.AddObject(object);
        std::string path = m_Folder / "behaviour";
        WriteRawFile(path, writer);
        const std::string counts = "(Read " + std::to_string(reads) + " bytes but expected " + std::to_string(reads + 4) + " bytes)";

        LogCapture log;
        int result = -5;
        FilePtr file = OpenPath(path, &result);
        ASSERT_EQ(result, 0);
        file->ReadObject(1, 1, false, *Fresh<MonoBehaviour>());
        log.Expect(kLogTypeError, "A script behaviour (script unknown or not yet loaded) has a different serialization layout when loading. " + counts +
                                      "\nDid you #ifdef ZOLVA_EDITOR a section of your serialized properties in any of your scripts?");
        // With a script class name from the scripting layer.
        SetScriptClassNameOfBehaviourFunction([](Object&) { return core::string("Game.Player", kMemString); });
        file->ReadObject(1, 1, false, *Fresh<MonoBehaviour>());
        // The function is process-wide, so it is removed directly after the read and before the
        // check. Otherwise later tests would see the same script name in their messages.
        SetScriptClassNameOfBehaviourFunction(nullptr);
        log.Expect(kLogTypeError, "A script behaviour (probably Game.Player?) has a different serialization layout when loading. " + counts +
                                      "\nDid you #ifdef ZOLVA_EDITOR a section of your serialized properties in any of your scripts?");
    }
}

TEST_F(SerializedFileTest, BuiltinResourceOptionHidesObjects)
{
    PersistentTestAsset* a = Keep(NewAsset("a", 1));
    std::string path = m_Folder / "builtin";
    WriteObjectFile(path, { { a, 1 } });
    int result = -5;
    FilePtr file = OpenPath(path, &result, SerializedFile::kOptionBuiltinResources);
    ASSERT_EQ(result, 0);
    // The caller passed the built-in option alone; initialisation adds kOptionSerializedFile by
    // itself.
    EXPECT_EQ(file->GetOptions(), (uint32_t)(SerializedFile::kOptionBuiltinResources | SerializedFile::kOptionSerializedFile));
    PersistentTestAsset* read = Fresh<PersistentTestAsset>();
    file->ReadObject(1, 1, true, *read);
    EXPECT_EQ(read->GetHideFlags(), 0x3F);
}

TEST_F(SerializedFileTest, ExternalsAndScriptTypesAreRead)
{
    PersistentTestAsset* a = Keep(NewAsset("a", 1));
    ContentBuilder::ExternalEntry first;
    first.path = "shared.assets";
    // Four different words, so an exchange of GUID parts or a missed byte swap would show. The
    // second entry keeps its defaults and checks that the reader finds the start of the next
    // record.
    first.guid[0] = 1;
    first.guid[1] = 2;
    first.guid[2] = 3;
    first.guid[3] = 4;
    first.type = 3;
    ContentBuilder::ExternalEntry second;
    second.path = "other.assets";
    for (bool bigEndian : { false, true })
    {
        std::string path = m_Folder / (bigEndian ? "ext-be" : "ext-le");
        ContentBuilder::FileOptions options;
        options.bigEndian = bigEndian;
        // The callback reaches the writer behind the builder before the file is written, since a
        // script type cannot be given through the other arguments used here.
        WriteObjectFile(path, { { a, 1 } }, options, { first, second }, [](ContentBuilder::ObjectFileBuilder& builder) {
            builder.GetWriter().AddScriptType({ 1, 11000 });
        });
        int result = -5;
        FilePtr file = OpenPath(path, &result);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(file->GetExternalCount(), 2u);
        EXPECT_STREQ(file->GetExternal(0).pathName.c_str(), "shared.assets");
        EXPECT_EQ(file->GetExternal(0).guid[0], 1u);
        EXPECT_EQ(file->GetExternal(0).guid[3], 4u);
        EXPECT_EQ(file->GetExternal(0).type, 3);
        EXPECT_STREQ(file->GetExternal(1).pathName.c_str(), "other.assets");
        ASSERT_EQ(file->GetScriptTypes().size(), 1u);
        EXPECT_EQ(file->GetScriptTypes()[0].fileID, 1);
        EXPECT_EQ(file->GetScriptTypes()[0].pathID, 11000);
        // Externals appended later never move the earlier ones.
        const FileIdentifier* firstEntry = &file->GetExternal(0);
        FileIdentifier added;
        // Enough additions to make a plain growing array reallocate several times. The address
        // taken above stays valid only if the container leaves existing elements in place.
        for (int i = 0; i < 2000; ++i)
            file->AddExternal(added);
        EXPECT_EQ(&file->GetExternal(0), firstEntry);
        EXPECT_EQ(file->GetExternalCount(), 2002u);
    }
}

// ---------------------------------------------------------------------------------------------
// Types: retargeting in old files, the type table, remapping

TEST_F(SerializedFileTest, OldFilesGiveObjectsOfAnotherClassTheirOwnType)
{
    // Version 15: one type keyed by class 64001, two objects, the second naming class 64003.
    PersistentTestAsset* a = Keep(NewAsset("a", 1));
    ContentBuilder::FileOptions options;
    options.formatVersion = 15;
    ContentBuilder::SerializedFileWriter writer(options);
    uint32_t type = writer.AddType(MakeType(*a, 64001, "PersistentTestAsset"));
    ContentBuilder::ObjectEntry first;
    first.pathID = 1;
    first.typeIndex = type;
    first.data = ContentBuilder::WriteBinary(*a);
    writer.AddObject(first);
    // A copy of the first record that still names the same type index. Just the path id and class
    // id differ, so the object contradicts the type it points to.
    ContentBuilder::ObjectEntry second = first;
    second.pathID = 2;
    second.classID = 64003;
    writer.AddObject(second);
    std::string path = m_Folder / "retarget";
    WriteRawFile(path, writer);

    LogCapture log;
    int result = -5;
    FilePtr file = OpenPath(path, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(file->GetObjectType(1), TypeOf<PersistentTestAsset>());
    EXPECT_EQ(file->GetObjectType(2), TypeOf<PersistentTestFixedSize>());
    // The file stores one type; the second entry is created while loading, for the object whose
    // class does not match.
    ASSERT_EQ(file->GetTypes().size(), 2u);
    EXPECT_TRUE(file->GetTypes()[0].mayCompare);
    // The inherited tree describes a PersistentTestAsset while the entry now belongs to
    // PersistentTestFixedSize, so this entry is marked as not to be compared.
    EXPECT_FALSE(file->GetTypes()[1].mayCompare);
    // The new entry inherits the stored tree and hash of its base (the hash is not zero).
    ASSERT_NE(file->GetTypes()[1].tree, nullptr);
    EXPECT_TRUE(TypeTree::IsEqual(*file->GetTypes()[1].tree, *file->GetTypes()[0].tree));
    EXPECT_EQ(file->GetTypes()[1].oldTypeHash, file->GetTypes()[0].oldTypeHash);
}

TEST_F(SerializedFileTest, StrippedFlagDifferingWithinATypeIsInvalid)
{
    PersistentTestAsset* a = Keep(NewAsset("a", 1));
    ContentBuilder::FileOptions options;
    options.formatVersion = 15;
    ContentBuilder::SerializedFileWriter writer(options);
    uint32_t type = writer.AddType(MakeType(*a, 64001, "PersistentTestAsset"));
    ContentBuilder::ObjectEntry first;
    first.pathID = 1;
    first.typeIndex = type;
    first.data = ContentBuilder::WriteBinary(*a);
    writer.AddObject(first);
    ContentBuilder::ObjectEntry second = first;
    second.pathID = 2;
    // Both objects share one type, and the flag counts as a property of the type, so two values
    // cannot both hold. Unlike a differing class or script index, this does not lead to a new
    // entry but makes the file invalid.
    second.stripped = true;
    writer.AddObject(second);
    std::string path = m_Folder / "stripped";
    WriteRawFile(path, writer);

    LogCapture log;
    int result = 0;
    FilePtr file = OpenPath(path, &result);
    EXPECT_EQ(result, -1);
    log.Expect(kLogTypeError, "Invalid serialized file. File: \"" + path + "\"");
}

TEST_F(SerializedFileTest, ScriptTypeIndexDifferingWithinATypeGetsItsOwnType)
{
    PersistentTestAsset* a = Keep(NewAsset("a", 1));
    ContentBuilder::FileOptions options;
    options.formatVersion = 16;
    ContentBuilder::SerializedFileWriter writer(options);
    uint32_t type = writer.AddType(MakeType(*a, 64001, "PersistentTestAsset"));
    writer.AddScriptType({ 0, 50 });
    writer.AddScriptType({ 0, 60 });
    ContentBuilder::ObjectEntry first;
    first.pathID = 1;
    first.typeIndex = type;
    // Index into the two script types added above: 0 stands for (0, 50) and 1, used by the second
    // object, for (0, 60).
    first.scriptTypeIndex = 0;
    first.data = ContentBuilder::WriteBinary(*a);
    writer.AddObject(first);
    ContentBuilder::ObjectEntry second = first;
    second.pathID = 2;
    second.scriptTypeIndex = 1;
    writer.AddObject(second);
    std::string path = m_Folder / "scripts";
    WriteRawFile(path, writer);

    int result = -5;
    FilePtr file = OpenPath(path, &result);
    ASSERT_EQ(result, 0);
    // One stored type becomes two, since an entry holds a single script index. Both keep the same
    // class, as the lookups below confirm.
    ASSERT_EQ(file->GetTypes().size(), 2u);
    const RTTI* cls = nullptr;
    LocalObjectIdentifier script;
    MemLabelId label;
    ASSERT_TRUE(file->GetObjectInfo(1, cls, script, label));
    EXPECT_EQ(script, LocalObjectIdentifier(0, 50));
    ASSERT_TRUE(file->GetObjectInfo(2, cls, script, label));
    EXPECT_EQ(script, LocalObjectIdentifier(0, 60));
    EXPECT_EQ(cls, TypeOf<PersistentTestAsset>());
    // An unknown path id is reported through the return value; the outputs must not be relied on
    // then.
    EXPECT_FALSE(file->GetObjectInfo(3, cls, script, label));
}

TEST_F(SerializedFileTest, FindOrAddTypeReusesMatchingEntries)
{
    MemoryFile memory(HandWrittenFile());
    int result = -5;
    FilePtr file = OpenMemory(memory, &result);
    ASSERT_EQ(result, 0);
    const RTTI* fixed = TypeOf<PersistentTestFixedSize>();
    // The last argument is the index of the base entry, -1 for none. Class, stripped flag and
    // script index match the file's one entry, so its index 0 is returned and nothing is added.
    EXPECT_EQ(file->FindOrAddType(fixed, false, -1, -1), 0);
    EXPECT_EQ(file->FindOrAddType(fixed, false, -1, 0), 0);
    int stripped = file->FindOrAddType(fixed, true, -1, -1);
    EXPECT_EQ(stripped, 1);
    // The stripped flag is part of the match: the call above added entry 1, and the same request
    // now finds it.
    EXPECT_EQ(file->FindOrAddType(fixed, true, -1, -1), 1);
    // A base of another class never reuses an entry.
    int other = file->FindOrAddType(TypeOf<PersistentTestAsset>(), false, -1, 0);
    EXPECT_EQ(other, 2);
    // The same request again, and still a new entry: 3 follows 2. Calling this repeatedly with a
    // base of another class makes the table grow, so callers should keep the index they get.
    EXPECT_EQ(file->FindOrAddType(TypeOf<PersistentTestAsset>(), false, -1, 0), 3);
    // The base's hash is zero here, so nothing is passed on.
    EXPECT_EQ(file->GetTypes()[2].tree, nullptr);
    EXPECT_FALSE(file->GetTypes()[2].oldTypeHash.IsValid());
}

TEST_F(SerializedFileTest, BuiltinScriptBehavioursAndRemappedClassesGetTheirReplacementClass)
{
    ContentBuilder::FileOptions options;
    options.typeTreesPresent = false;
    ContentBuilder::SerializedFileWriter writer(options);
    ContentBuilder::TypeEntry behaviour;
    behaviour.classID = 114;
    behaviour.scriptTypeIndex = 0;
    writer.AddType(behaviour);
    ContentBuilder::TypeEntry other;
    other.classID = 64003;
    writer.AddType(other);
    ContentBuilder::ExternalEntry resources;
    resources.path = "library/zolva default resources";
    writer.AddExternal(resources);
    // File id 1 names the first external, the built-in resource file added above, so the
    // behaviour's script lies in that file. This is what makes the reader choose a replacement
    // class for it.
    writer.AddScriptType({ 1, 12000 });
    ContentBuilder::ObjectEntry script;
    script.pathID = 1;
    script.typeIndex = 0;
    // Written without data. Objects of this file are looked up but not read, so an empty record is
    // enough.
    writer.AddObject(script);
    ContentBuilder::ObjectEntry fixed;
    fixed.pathID = 2;
    fixed.typeIndex = 1;
    fixed.data.resize(40, 0);
    writer.AddObject(fixed);
    std::string path = m_Folder / "remap";
    WriteRawFile(path, writer);

    // Must be in place before the file is opened, because classes are settled while the type table
    // is loaded. The table is cleared right after the open, before the first ASSERT, so a failure
    // cannot leave it behind for other tests.
    AddClassIDRemap(64003, 64001);
    int result = -5;
    FilePtr file = OpenPath(path, &result);
    ClearClassIDSubstitutionTable();
    ASSERT_EQ(result, 0);
    const RTTI* first = file->GetObjectType(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->classID, 218);
    EXPECT_EQ(first->factory, nullptr);
    // Still the replacement although the substitution table is already empty: the result was
    // stored with the type and is not looked up again.
    EXPECT_EQ(file->GetObjectType(2), TypeOf<PersistentTestAsset>());
    // Neither object's class can be produced... the second one can; the first has no factory.
    dynamic_array<int64_t> ids(kMemTempAlloc);
    file->GetAllPathIDs(ids);
    // The list leaves out the object whose class has no factory, so of the two stored objects just
    // path id 2 remains.
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], 2);

    // Negative ids are reduced to -1, and an id without a substitution comes back unchanged.
    EXPECT_EQ(RemapDeprecatedClassID(-5), -1);
    EXPECT_EQ(RemapDeprecatedClassID(64003), 64003);
    EXPECT_FALSE(IsClassIDRemapped(64003));
}

namespace
{
    // A script behaviour as versions up to 10 stored it: the script reference is two 32-bit
    // values after a padded byte.
    struct OldScriptReference
    {
        DECLARE_SERIALIZE_NO_PPTR(PPtr<MonoScript>)
        int32_t m_FileID = 0;
        int32_t m_PathID = 0;
    };

    struct OldBehaviour
    {
        DECLARE_SERIALIZE_NO_PPTR(MonoBehaviour)
        uint8_t m_Enabled = 1;
        OldScriptReference m_Script;
        // Variable in size but placed behind the reference, so it does not move it. The
        // counterpart below puts such a field in front.
        dynamic_array<int32_t> m_Tail;
    };

    // The same with a variable-size field before the reference: the reference cannot be found.
    struct OldBehaviourWithArrayFirst
    {
        DECLARE_SERIALIZE_NO_PPTR(MonoBehaviour)
        dynamic_array<int32_t> m_Head;
        OldScriptReference m_Script;
    };

    template<class TransferFunction>
    void OldScriptReference::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_FileID);
        TRANSFER(m_PathID);
    }

    template<class TransferFunction>
    void OldBehaviour::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Enabled);
        // Moves the reference from offset 1 to offset 4: the file id then lies at 4 and the path
        // id at 8, positions that are the same in each object and can be worked out from the tree.
        transfer.Align();
        TRANSFER(m_Script);
        TRANSFER(m_Tail);
    }

    template<class TransferFunction>
    void OldBehaviourWithArrayFirst::Transfer(TransferFunction& transfer)
    {
        // The length of this array is part of each object's data, so the offset of the reference
        // behind it cannot be derived from the tree.
        TRANSFER(m_Head);
        TRANSFER(m_Script);
    }
}

// Format versions up to 10 take a script behaviour's script reference out of its data.
TEST_F(SerializedFileTest, OldScriptBehaviourReferenceIsExtractedFromItsData)
{
    // Version 5 stores the tree in the nested layout and version 10 in the flat one, so the search
    // for the reference is tried on both.
    for (int version : { 5, 10 })
    {
        SCOPED_TRACE(version);
        OldBehaviour first;
        first.m_Script.m_FileID = 2;
        first.m_Script.m_PathID = 77;
        // Repeats the first script reference, to see that equal references end up in one entry.
        OldBehaviour second = first;
        OldBehaviour third;
        third.m_Script.m_FileID = 0;
        third.m_Script.m_PathID = 5;
        ContentBuilder::FileOptions options;
        options.formatVersion = version;
        ContentBuilder::SerializedFileWriter writer(options);
        uint32_t type = writer.AddType(MakeType(first, 114, "MonoBehaviour"));
        writer.AddObject(MakeObject(first, 1, type));
        writer.AddObject(MakeObject(second, 2, type));
        writer.AddObject(MakeObject(third, 3, type));
        std::string path = m_Folder / ("script" + std::to_string(version));
        WriteRawFile(path, writer);

        LogCapture log;
        int result = -5;
        FilePtr file = OpenPath(path, &result);
        ASSERT_EQ(result, 0);
        // Three objects but two entries: (2, 77) is shared by the first two, and the entries
        // follow the order in which the references are first met.
        ASSERT_EQ(file->GetScriptTypes().size(), 2u);
        EXPECT_EQ(file->GetScriptTypes()[0], LocalObjectIdentifier(2, 77));
        EXPECT_EQ(file->GetScriptTypes()[1], LocalObjectIdentifier(0, 5));
        const RTTI* cls = nullptr;
        LocalObjectIdentifier script;
        MemLabelId label;
        ASSERT_TRUE(file->GetObjectInfo(2, cls, script, label));
        EXPECT_EQ(cls, TypeOf<MonoBehaviour>());
        EXPECT_EQ(script, LocalObjectIdentifier(2, 77));
        ASSERT_TRUE(file->GetObjectInfo(3, cls, script, label));
        EXPECT_EQ(script, LocalObjectIdentifier(0, 5));
    }

    OldBehaviourWithArrayFirst unreadable;
    ContentBuilder::FileOptions options;
    options.formatVersion = 10;
    ContentBuilder::SerializedFileWriter writer(options);
    uint32_t type = writer.AddType(MakeType(unreadable, 114, "MonoBehaviour"));
    writer.AddObject(MakeObject(unreadable, 1, type));
    std::string path = m_Folder / "script-unreadable";
    WriteRawFile(path, writer);
    LogCapture log;
    int result = 0;
    FilePtr file = OpenPath(path, &result);
    // The whole file is refused, not just the object, since the script of the behaviour cannot be
    // determined.
    EXPECT_EQ(result, -1);
    log.Expect(kLogTypeError, "Script extraction failure");
}

// ---------------------------------------------------------------------------------------------
// Hand-written fixtures of older format versions, laid out field by field from the format, so
// that a version boundary moved in both the reader and the content builder is still caught.

namespace
{
    // Header and metadata assembled the way each format version places them: from version 9 the
    // metadata follows the header; before, it closes the file and starts with the byte-order byte
    // (counted in the metadata size). data is placed at 32 and its objects' starts count from the
    // file's start before version 9, from the data offset (32) after.
    std::vector<uint8_t> AssembleFile(uint32_t version, const Bytes& meta, const Bytes& data)
    {
        Bytes file;
        const uint32_t dataOffset = 32;
        if (version >= 9)
        {
            // The data offset follows the length of the metadata, rounded up to 16. The two-object
            // version 10 file has 452 metadata bytes: 20 + 452 = 472 gives an offset of 480.
            // Object starts in these versions count from here, so 0 is the first data byte.
            const uint32_t start = (uint32_t)((20 + meta.Size() + 15) / 16 * 16);
            file.BE32((uint32_t)meta.Size()).BE32(start + (uint32_t)data.Size()).BE32(version).BE32(start).U8(0).Zeros(3);
            file.Append(meta);
            file.Zeros(start - file.Size());
            file.Append(data);
            return file.data;
        }
        // The extra one is the byte-order byte. Leaving it out would make a reader that counts
        // back from the end of the file start one byte late and take the first metadata byte for
        // the byte order.
        const uint32_t metadataSize = (uint32_t)meta.Size() + 1;
        // The version 8 file: 32 + 40 data bytes + 558 of metadata = 630. Subtracting the metadata
        // size again gives 72, where the byte-order byte stands.
        const uint32_t fileSize = dataOffset + (uint32_t)data.Size() + metadataSize;
        // The last eight header bytes carry nothing: fill them with noise.
        file.BE32(metadataSize).BE32(fileSize).BE32(version).BE32(0xA5A5A5A5).U8(0x5A).U8(1).U8(2).U8(3);
        file.Zeros(dataOffset - file.Size());
        file.Append(data);
        file.U8(0);     // byte order: little-endian
        file.Append(meta);
        return file.data;
    }

    // One nested-layout node (format versions 1 to 9 and 11), little-endian.
    Bytes& NestedNode(Bytes& out, const char* type, const char* name, int32_t byteSize, int32_t index, uint32_t children)
    {
        // A node carries its two texts inline, followed by six 32-bit values. The last is the
        // number of children, whose records come directly behind, so depth follows from these
        // counts and no level is stored.
        return out.Text(type).Text(name).LE32((uint32_t)byteSize).LE32((uint32_t)index).LE32(0).LE32(1).LE32(0).LE32(children);
    }

    // The tree of PersistentTestFixedSize (ten ints) in the nested layout.
    Bytes NestedFixedSizeTree()
    {
        Bytes tree;
        // The child count of 10 must equal the number of nodes the loop appends; otherwise the
        // reader would take the bytes behind the tree for further nodes, or nodes for what follows
        // the tree.
        NestedNode(tree, "PersistentTestFixedSize", "Base", 40, 0, 10);
        for (int i = 0; i < 10; ++i)
        {
            const std::string name = "m_Word" + std::to_string(i);
            // Written as "SInt32", while the version 8 test expects to find "int" in the loaded
            // tree: the reader translates the older type name.
            NestedNode(tree, "SInt32", name.c_str(), 4, i + 1, 0);
        }
        return tree;
    }

    // The same tree in the flat layout: 11 nodes, own strings "PersistentTestFixedSize" and
    // "m_Word0".."m_Word9"; "Base" and "int" are common strings (55 and 222).
    Bytes FlatFixedSizeTree()
    {
        // Built before the nodes because these need the offsets and the buffer size comes first in
        // the tree. The class name takes 24 bytes and each word name 8, so the offsets are 24, 32
        // and so on up to 96, and the buffer has 104 bytes.
        Bytes strings;
        strings.Text("PersistentTestFixedSize");
        std::vector<uint32_t> nameOffsets;
        for (int i = 0; i < 10; ++i)
        {
            nameOffsets.push_back((uint32_t)strings.Size());
            strings.Text(("m_Word" + std::to_string(i)).c_str());
        }
        Bytes tree;
        tree.LE32(11).LE32((uint32_t)strings.Size());
        tree.LE16(1).U8(0).U8(0).LE32(0).LE32(0x80000037).LE32(40).LE32(0).LE32(0);
        for (int i = 0; i < 10; ++i)
            tree.LE16(1).U8(1).U8(0).LE32(0x800000DE).LE32(nameOffsets[i]).LE32(4).LE32((uint32_t)i + 1).LE32(0);
        // The strings close the tree: 8 + 11 * 24 + 104 = 376 bytes.
        return tree.Append(strings);
    }

    // One type record of PersistentTestFixedSize with its tree, for versions before 16.
    Bytes FixedSizeTypeRecord(uint32_t version)
    {
        Bytes record;
        // The stripped flag and script index that the version 17 fixtures put behind the class id
        // are absent here, so this helper must not be used for versions from 16 on.
        record.LE32(kFixedSizeClassID);
        if (version >= 13)
            record.Zeros(16);               // old type hash
        // Nested up to version 9 and again in 11, flat in 10 and from 12 on. Version 11 is the
        // exception that a simple comparison with 10 would miss.
        return record.Append(version <= 9 || version == 11 ? NestedFixedSizeTree() : FlatFixedSizeTree());
    }

    Bytes TenWords(uint32_t first)
    {
        Bytes data;
        for (uint32_t i = 0; i < 10; ++i)
            data.LE32(first + i);
        return data;
    }
}

// Version 8: metadata at the end behind its byte-order byte, an engine version and a platform,
// trees always present (nested layout), the 4 skipped bytes of versions 7 to 13, 32-bit path ids,
// the class id and 2 skipped bytes of each object record, and an external with its skipped text.
TEST_F(SerializedFileTest, HandWrittenVersion8FileKeepsItsMetadataAtTheEnd)
{
    Bytes meta;
    meta.Text("2018.2.8f1").LE32(9);
    meta.LE32(1).LE32(kFixedSizeClassID).Append(NestedFixedSizeTree());
    meta.LE32(0xDEADBEEF);                                              // skipped (versions 7 to 13)
    // Path id 3, start 32, size 40, class id twice. The start is a position in the file in this
    // version, which is why it equals the place where AssembleFile puts the data. The last two
    // bytes are noise that must be skipped.
    meta.LE32(1).LE32(3).LE32(32).LE32(40).LE32(kFixedSizeClassID).LE16((uint16_t)kFixedSizeClassID).LE16(0xBEEF);
    meta.LE32(1).Text("skipped").LE32(0x11).LE32(0x22).LE32(0x33).LE32(0x44).LE32(3).Text("library/other");
    meta.Text("user information");

    LogCapture log;
    log.ForbidAll();
    // The words start at 101, so they cannot be confused with the values 1 to 10 of the version 17
    // fixture or with a fresh object.
    MemoryFile memory(AssembleFile(8, meta, TenWords(101)));
    int result = -5;
    FilePtr file = OpenMemory(memory, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(file->GetFormatVersion(), 8u);
    EXPECT_TRUE(file->HasTypeTrees());
    ASSERT_EQ(file->GetTypes().size(), 1u);
    ASSERT_NE(file->GetTypes()[0].tree, nullptr);
    // The root and its ten words, which shows that the nested records were followed to the end.
    EXPECT_EQ(file->GetTypes()[0].tree->GetNodeCount(), 11u);
    EXPECT_STREQ(file->GetTypes()[0].tree->Root().Children().Type(), "int");
    ASSERT_EQ(file->GetObjects().size(), 1u);
    EXPECT_EQ(file->GetObjects()[0].pathID, 3);
    EXPECT_EQ(file->GetObjects()[0].byteStart, 32u);
    EXPECT_EQ(file->GetObjects()[0].byteSize, 40u);
    EXPECT_EQ(file->GetObjectType(3), TypeOf<PersistentTestFixedSize>());
    ASSERT_EQ(file->GetExternalCount(), 1u);
    EXPECT_STREQ(file->GetExternal(0).pathName.c_str(), "library/other");
    EXPECT_EQ(file->GetExternal(0).type, 3);
    EXPECT_EQ(file->GetExternal(0).guid[3], 0x44u);

    PersistentTestFixedSize* object = Fresh<PersistentTestFixedSize>();
    bool converted = true;
    file->ReadObject(3, 1, true, *object, &converted);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(object->m_Words[i], 101 + i);
}

// Version 10 (flat trees): the object record still ends with 2 skipped bytes. Two records, so a
// reader that does not skip them misplaces the second one.
TEST_F(SerializedFileTest, HandWrittenVersion10ObjectRecordsEndWithTwoSkippedBytes)
{
    Bytes meta;
    meta.Text("2018.2.8f1").LE32(9);
    meta.LE32(1).LE32(kFixedSizeClassID).Append(FlatFixedSizeTree());
    meta.LE32(0);                                                       // skipped (versions 7 to 13)
    meta.LE32(2);
    // Starts count from the data offset here, so the first object lies at 0 and the second at 40.
    // Without the skip, the second path id would be read from 77 77 09 00 as 620407 and not as 9.
    meta.LE32(4).LE32(0).LE32(40).LE32(kFixedSizeClassID).LE16((uint16_t)kFixedSizeClassID).LE16(0x7777);
    meta.LE32(9).LE32(40).LE32(40).LE32(kFixedSizeClassID).LE16((uint16_t)kFixedSizeClassID).LE16(0x7777);
    meta.LE32(0).Text("");
    Bytes data = TenWords(1);
    data.Append(TenWords(501));

    LogCapture log;
    log.ForbidAll();
    MemoryFile memory(AssembleFile(10, meta, data));
    int result = -5;
    FilePtr file = OpenMemory(memory, &result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(file->GetObjects().size(), 2u);
    EXPECT_EQ(file->GetObjects()[0].pathID, 4);
    EXPECT_EQ(file->GetObjects()[1].pathID, 9);
    EXPECT_EQ(file->GetObjects()[1].byteSize, 40u);
    PersistentTestFixedSize* object = Fresh<PersistentTestFixedSize>();
    bool converted = true;
    file->ReadObject(9, 1, true, *object, &converted);
    EXPECT_EQ(object->m_Words[0], 501);
    // The last word of the second object, 501 + 9, which lies at the very end of the file.
    EXPECT_EQ(object->m_Words[9], 510);
}

// Externals: from version 5 a GUID and a type come before the path; from version 6 a skipped
// text comes first. Both versions keep their metadata at the end and have no engine version.
TEST_F(SerializedFileTest, HandWrittenVersion5And6ExternalsCarryGuidAndType)
{
    for (uint32_t version : { 5u, 6u })
    {
        SCOPED_TRACE(version);
        Bytes meta;
        // The metadata begins with the type count, as these versions have neither engine version
        // nor platform. The same helper gives both versions the nested tree and no hash.
        meta.LE32(1).Append(FixedSizeTypeRecord(version));
        meta.LE32(0);                       // objects
        meta.LE32(2);
        for (int i = 0; i < 2; ++i)
        {
            if (version >= 6)
                meta.Text("asset path");
            // Some of the values depend on i, so the second entry reads as A1, B0, C0, D1 with
            // type 3. A wrong record length in the first entry would shift it and be noticed
            // there.
            meta.LE32(0xA0 + i).LE32(0xB0).LE32(0xC0).LE32(0xD0 + i).LE32(2 + i).Text(i == 0 ? "first" : "second");
        }
        meta.Text("");                      // user information

        LogCapture log;
        log.ForbidAll();
        // Without objects there is no data to place, so an empty buffer is passed and the metadata
        // follows the padded header directly.
        MemoryFile memory(AssembleFile(version, meta, Bytes()));
        int result = -5;
        FilePtr file = OpenMemory(memory, &result);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(file->GetExternalCount(), 2u);
        EXPECT_STREQ(file->GetExternal(0).pathName.c_str(), "first");
        EXPECT_STREQ(file->GetExternal(1).pathName.c_str(), "second");
        EXPECT_EQ(file->GetExternal(1).type, 3);
        EXPECT_EQ(file->GetExternal(1).guid[0], 0xA1u);
        EXPECT_EQ(file->GetExternal(1).guid[3], 0xD1u);
    }
}

// Script references from version 11 on: file index and a 32-bit local identifier (aligned 64-bit
// only from version 14); version 13 adds the trees-present byte.
TEST_F(SerializedFileTest, HandWrittenVersion11To13ScriptReferences)
{
    for (uint32_t version : { 11u, 12u, 13u })
    {
        SCOPED_TRACE(version);
        Bytes meta;
        meta.Text("2018.2.8f1").LE32(9);
        if (version >= 13)
            meta.U8(1);
        meta.LE32(1).Append(FixedSizeTypeRecord(version));
        meta.LE32(0);                       // skipped (versions 7 to 13)
        meta.LE32(0);                       // objects
        // Two pairs: (0, 11) and (1, 0x12345678). If the identifiers were read as 64 bits, the
        // first would swallow the file index behind it and become 4294967307.
        meta.LE32(2).LE32(0).LE32(11).LE32(1).LE32(0x12345678);
        meta.LE32(0).Text("");

        LogCapture log;
        log.ForbidAll();
        MemoryFile memory(AssembleFile(version, meta, Bytes()));
        int result = -5;
        FilePtr file = OpenMemory(memory, &result);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(file->GetScriptTypes().size(), 2u);
        EXPECT_EQ(file->GetScriptTypes()[0].fileID, 0);
        EXPECT_EQ(file->GetScriptTypes()[0].pathID, 11);
        EXPECT_EQ(file->GetScriptTypes()[1].fileID, 1);
        EXPECT_EQ(file->GetScriptTypes()[1].pathID, 0x12345678);
    }
}

// Empty metadata: nothing to read an engine version from (formats 9 to 17), or only the byte-order
// byte (formats 7 and 8). Refused, and without handing an empty buffer to the text search.
TEST_F(SerializedFileTest, EmptyMetadataIsRefused)
{
    for (uint32_t version : { 7u, 8u, 9u, 13u, 17u })
    {
        SCOPED_TRACE(version);
        Bytes file;
        // From version 9 the metadata size is 0 in a file of 20 + 12 = 32 bytes, whose data offset
        // is its end. Before that, the size is 1 and the file has 33 bytes, the last being the
        // byte order, so nothing is left for the tables. The sizes agree with each other, and the
        // refusal has to come from the missing contents.
        if (version >= 9)
            file.BE32(0).BE32(32).BE32(version).BE32(32).U8(0).Zeros(3).Zeros(12);
        else
            file.BE32(1).BE32(33).BE32(version).BE32(0).Zeros(4).Zeros(12).U8(0);
        LogCapture log;
        MemoryFile memory(file.data);
        int result = 0;
        FilePtr serialized = OpenMemory(memory, &result);
        EXPECT_EQ(result, SerializedFile::kInitializeInvalid);
        EXPECT_GE(log.Count(kLogTypeError), 1u);
    }
}
