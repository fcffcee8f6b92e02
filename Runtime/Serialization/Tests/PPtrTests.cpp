// Persistent references: their serialized form in each backend and the resolved-pointer variant.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/SerializedReferenceMapping.h"
#include "Runtime/Serialization/Tests/PersistentTestClasses.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace PersistentTests;

namespace
{
    // Its stream form is 12 bytes, a 4-byte file id followed directly by an 8-byte path id. The
    // tests below copy the two values out of the raw bytes at offsets 0 and 4.
    struct ReferenceRecord
    {
        DECLARE_SERIALIZE(ReferenceRecord)
        PPtr<PersistentTestAsset> m_Reference;
    };

    template<class TransferFunction>
    void ReferenceRecord::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Reference);
    }

    // Stores the same type name and the same two fields as ReferenceRecord, so bytes written from
    // one record can be read into the other. The class check on reading further down depends on
    // that.
    struct PointerRecord
    {
        DECLARE_SERIALIZE(PointerRecord)
        ImmediatePtr<PersistentTestAsset> m_Target;
    };

    template<class TransferFunction>
    void PointerRecord::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Target);
    }

    // A reference whose path id field the stored layout lacks.
    struct FileIDOnly
    {
        // The macro argument is the type being imitated, not this struct's own name, so that the
        // built tree can be matched against a real reference.
        DECLARE_SERIALIZE_NO_PPTR(PPtr<PersistentTestAsset>)
        int32_t m_FileID = 0;
    };
    struct FileIDOnlyRecord
    {
        DECLARE_SERIALIZE_NO_PPTR(ReferenceRecord)
        FileIDOnly m_Reference;
    };

    template<class TransferFunction>
    void FileIDOnly::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_FileID);
    }
    template<class TransferFunction>
    void FileIDOnlyRecord::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Reference);
    }

    // The two directions undo each other: instance id 7 becomes file 3, path 700, and 700 / 100
    // gives 7 again. The file id plays no part on the way back.
    class FixedMapping : public SerializedReferenceMapping
    {
    public:
        void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int64_t& pathID) const override
        {
            fileID = 3;
            // Widened before the multiplication, so a large instance id does not overflow 32 bits.
            pathID = (int64_t)instanceID * 100;
        }
        int32_t LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID) const override
        {
            return pathID == 0 ? 0 : (int32_t)(pathID / 100);
        }
    };

    // Answers every id with the same m_ID. The old id and the flags of one visit land at the same
    // index of the two lists, so a test can tell successive visits apart.
    class ChangeTo : public GenerateIDFunctor
    {
    public:
        explicit ChangeTo(InstanceID id) : m_ID(id) {}
        int32_t GenerateID(int32_t oldID, uint32_t metaFlags) override
        {
            m_Seen.push_back(oldID);
            m_Flags.push_back(metaFlags);
            return m_ID;
        }
        InstanceID m_ID;
        std::vector<InstanceID> m_Seen;
        std::vector<uint32_t> m_Flags;
    };

    class PPtrTest : public ::testing::Test
    {
    protected:
        // Destroys what the test created. An object must be entered in m_Objects once and must not
        // also be destroyed by the test itself.
        void TearDown() override
        {
            for (Object* object : m_Objects)
                DestroySingleObject(object);
        }
        PersistentTestAsset* Asset(int value)
        {
            PersistentTestAsset* asset = PersistentTests::NewAsset("a", value);
            m_Objects.push_back(asset);
            return asset;
        }
        std::vector<Object*> m_Objects;
    };
}

TEST_F(PPtrTest, TypeNameAndTreeNodes)
{
    EXPECT_STREQ(PPtr<PersistentTestAsset>::GetTypeString(), "PPtr<PersistentTestAsset>");
    EXPECT_STREQ(PPtr<Zolva::Component>::GetTypeString(), "PPtr<Component>");
    EXPECT_STREQ(ImmediatePtr<GameObject>::GetTypeString(), "PPtr<GameObject>");

    ReferenceRecord record;
    std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(record, "ReferenceRecord");
    TypeTreeIterator reference = tree->Root().Children();
    EXPECT_STREQ(reference.Name(), "m_Reference");
    EXPECT_STREQ(reference.Type(), "PPtr<PersistentTestAsset>");
    // 4 + 8 bytes: the stored size has no padding, although an int64_t after an int32_t would
    // normally be aligned to offset 8 in memory.
    EXPECT_EQ(reference.GetNode()->m_ByteSize, 12);
    TypeTreeIterator fileID = reference.Children();
    TypeTreeIterator pathID = fileID.Next();
    EXPECT_STREQ(fileID.Name(), "m_FileID");
    EXPECT_STREQ(fileID.Type(), "int");
    EXPECT_EQ(fileID.GetNode()->m_ByteSize, 4);
    // The mask demands that both bits are set and says nothing about the other bits.
    EXPECT_EQ(fileID.GetNode()->m_MetaFlag & 0x800001u, 0x800001u);
    EXPECT_STREQ(pathID.Name(), "m_PathID");
    EXPECT_STREQ(pathID.Type(), "SInt64");
    EXPECT_EQ(pathID.GetNode()->m_ByteSize, 8);
    EXPECT_EQ(pathID.GetNode()->m_MetaFlag & 0x800001u, 0x800001u);

    PointerRecord pointer;
    std::shared_ptr<TypeTree> pointerTree = SerializationTests::BuildTree(pointer, "PointerRecord");
    TypeTreeIterator target = pointerTree->Root().Children();
    EXPECT_STREQ(target.Type(), "PPtr<PersistentTestAsset>");
    // Compared whole, unlike the masked checks above: the fields of a resolved pointer have the
    // low bit set and lack 0x800000.
    EXPECT_EQ(target.Children().GetNode()->m_MetaFlag, 1u);
    EXPECT_EQ(target.Children().Next().GetNode()->m_MetaFlag, 1u);
}

TEST_F(PPtrTest, InMemoryStreamsKeepTheInstanceIDAndWriteNoPathID)
{
    ReferenceRecord record;
    // A negative id also shows that the sign survives the 4-byte field.
    record.m_Reference.SetInstanceID(-1234);
    std::vector<uint8_t> bytes = SerializationTests::Write(record);
    ASSERT_EQ(bytes.size(), 12u);
    int32_t fileID;
    int64_t pathID;
    // Copied rather than cast, because offset 4 is not suitably aligned for a 64-bit read.
    memcpy(&fileID, bytes.data(), 4);
    memcpy(&pathID, bytes.data() + 4, 8);
    EXPECT_EQ(fileID, -1234);
    EXPECT_EQ(pathID, 0);
    ReferenceRecord read;
    EXPECT_EQ(SerializationTests::ReadBinary(read, bytes), 12u);
    EXPECT_EQ(read.m_Reference.GetInstanceID(), -1234);
}

TEST_F(PPtrTest, FileStreamsGoThroughTheMapping)
{
    FixedMapping mapping;
    ReferenceRecord record;
    record.m_Reference.SetInstanceID(7);
    // The file flag makes the writer ask the mapping, so instance id 7 is stored as (3, 700)
    // instead of (7, 0).
    std::vector<uint8_t> bytes = ContentBuilder::WriteBinary(record, kTransferFlagReadWriteFromSerializedFile, &mapping);
    int32_t fileID;
    int64_t pathID;
    memcpy(&fileID, bytes.data(), 4);
    memcpy(&pathID, bytes.data() + 4, 8);
    EXPECT_EQ(fileID, 3);
    EXPECT_EQ(pathID, 700);

    // ReadBinary is given no mapping here, so the reader has to find it through the global
    // default. The default then points at a local object and must be put back before this test
    // ends. The checks in between are EXPECTs, which do not leave the function, so the restore is
    // reached.
    const SerializedReferenceMapping* previous = &GetDefaultSerializedReferenceMapping();
    SetDefaultSerializedReferenceMapping(&mapping);
    ReferenceRecord read;
    SerializationTests::ReadBinary(read, bytes, kTransferFlagReadWriteFromSerializedFile);
    EXPECT_EQ(read.m_Reference.GetInstanceID(), 7);
    // The converting reader reads the same, and a stored reference without its path id is null.
    std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(record, "ReferenceRecord");
    ReferenceRecord converted;
    SerializationTests::ReadTypeTree(converted, *tree, bytes, "ReferenceRecord", kTransferFlagReadWriteFromSerializedFile);
    EXPECT_EQ(converted.m_Reference.GetInstanceID(), 7);

    // Built under the name ReferenceRecord, but with a reference that has just m_FileID, so the
    // converting reader meets a known type with a field missing.
    FileIDOnlyRecord partial;
    partial.m_Reference.m_FileID = 0;
    std::shared_ptr<TypeTree> partialTree = SerializationTests::BuildTree(partial, "ReferenceRecord");
    std::vector<uint8_t> partialBytes = SerializationTests::Write(partial);
    ReferenceRecord missing;
    // Starts from 55 so that the 0 expected below proves the reader overwrote the reference and
    // did not merely leave it alone.
    missing.m_Reference.SetInstanceID(55);
    SerializationTests::ReadTypeTree(missing, *partialTree, partialBytes, "ReferenceRecord", kTransferFlagReadWriteFromSerializedFile);
    EXPECT_EQ(missing.m_Reference.GetInstanceID(), 0);
    SetDefaultSerializedReferenceMapping(previous);
}

TEST_F(PPtrTest, TypedAccessChecksTheClass)
{
    PersistentTestAsset* asset = Asset(1);
    PersistentTestFixedSize* other = CreateObjectFromCode<PersistentTestFixedSize>();
    m_Objects.push_back(other);
    PPtr<PersistentTestAsset> good(asset);
    EXPECT_EQ(good.Get(), asset);
    EXPECT_EQ(good->m_Value, 1);
    // The reference accepts any id when it is set; the class is checked on access. Get returns
    // null for the mismatch, while DereferenceObject returns the object untyped.
    PPtr<PersistentTestAsset> wrong(other->GetInstanceID());
    EXPECT_EQ(wrong.Get(), nullptr);
    EXPECT_EQ(wrong.DereferenceObject(), other);
    PPtr<PersistentTestAsset> null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_EQ(null.Get(), nullptr);
}

TEST_F(PPtrTest, RemappingVisitsReferencesAndChecksResolvedPointers)
{
    PersistentTestAsset* first = Asset(1);
    PersistentTestAsset* second = Asset(2);
    PersistentTestFixedSize* other = CreateObjectFromCode<PersistentTestFixedSize>();
    m_Objects.push_back(other);

    ReferenceRecord record;
    record.m_Reference = first;
    ChangeTo toSecond(second->GetInstanceID());
    // With false as the last argument the functor is still called with the old id, but its answer
    // is not stored. The same functor serves the next transfer, whose entries therefore come at
    // index 1.
    PPtrRemapTransfer inform(0, &toSecond, false);
    inform.Transfer(record, "record");
    EXPECT_EQ(record.m_Reference.GetInstanceID(), first->GetInstanceID());
    ASSERT_EQ(toSecond.m_Seen.size(), 1u);
    EXPECT_EQ(toSecond.m_Flags[0], 0u);
    PPtrRemapTransfer change(0, &toSecond, true);
    // With true the answer replaces the id, and the meta flags given here reach the functor
    // unchanged.
    change.Transfer(record, "record", kTransferMetaStrongReference);
    EXPECT_EQ(record.m_Reference.GetInstanceID(), second->GetInstanceID());
    EXPECT_EQ(toSecond.m_Flags[1], (uint32_t)kTransferMetaStrongReference);

    PointerRecord pointer;
    pointer.m_Target = first;
    // A resolved pointer holds no id, so the id the functor returns has to be turned into an
    // object at once.
    PPtrRemapTransfer toRight(0, &toSecond, true);
    toRight.Transfer(pointer, "pointer");
    EXPECT_EQ(pointer.m_Target.Get(), second);
    ChangeTo toOther(other->GetInstanceID());
    // The new id belongs to a live object of another class. Storing it would leave a wrongly typed
    // pointer, so the target becomes null.
    PPtrRemapTransfer toWrong(0, &toOther, true);
    toWrong.Transfer(pointer, "pointer");
    EXPECT_EQ(pointer.m_Target.Get(), nullptr);
    // A null pointer is visited with id 0.
    ChangeTo keep(0);
    PPtrRemapTransfer visit(0, &keep, false);
    visit.Transfer(pointer, "pointer");
    ASSERT_EQ(keep.m_Seen.size(), 1u);
    EXPECT_EQ(keep.m_Seen[0], 0);
}

TEST_F(PPtrTest, ResolvedPointerReadFromMemoryStreamsChecksTheClass)
{
    PersistentTestAsset* asset = Asset(3);
    PersistentTestFixedSize* other = CreateObjectFromCode<PersistentTestFixedSize>();
    m_Objects.push_back(other);
    PointerRecord record;
    record.m_Target = asset;
    // The pointer is written as the object's instance id, and reading looks that id up again,
    // which gives the same live object and not a copy.
    std::vector<uint8_t> bytes = SerializationTests::Write(record);
    PointerRecord read;
    SerializationTests::ReadBinary(read, bytes);
    EXPECT_EQ(read.m_Target.Get(), asset);

    // A PPtr can carry the id of an object of the wrong class, which a typed pointer could not, so
    // the bytes come from a ReferenceRecord.
    ReferenceRecord wrong;
    wrong.m_Reference.SetInstanceID(other->GetInstanceID());
    std::vector<uint8_t> wrongBytes = SerializationTests::Write(wrong);
    PointerRecord readWrong;
    // Preset to a valid object, so null afterwards means the read cleared it.
    readWrong.m_Target = asset;
    SerializationTests::ReadBinary(readWrong, wrongBytes);
    EXPECT_EQ(readWrong.m_Target.Get(), nullptr);
}

TEST_F(PPtrTest, TranslationsWithoutAManagerGiveNothing)
{
    // The manager is global. Whether one existed is remembered so that it can be created again for
    // whatever runs next.
    bool hadManager = GetPersistentManagerPtr() != nullptr;
    CleanupPersistentManager();
    // The outputs start with non-zero values, (4, 4) here and 9 below, to show that the calls
    // reset them instead of returning early.
    LocalObjectIdentifier identifier(4, 4);
    InstanceIDToLocalObjectIdentifier(10, identifier);
    EXPECT_EQ(identifier, LocalObjectIdentifier(0, 0));
    InstanceID id = 9;
    LocalObjectIdentifierToInstanceID(LocalObjectIdentifier(0, 5), id);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(LoadObjectByInstanceID(10), nullptr);
    EXPECT_EQ(DereferenceForReading(0, true), nullptr);
    if (hadManager)
        InitPathNamePersistentManager();
}
