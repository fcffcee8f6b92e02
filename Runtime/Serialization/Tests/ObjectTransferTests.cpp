// The transfer slots of Object-derived classes: the routine run by all five backends through
// IMPLEMENT_OBJECT_SERIALIZE, the dependency collector over references, and serialized files
// built from engine objects.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Serialization/IDCollectorFunctor.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include <gtest/gtest.h>

namespace
{
    // A reference field: the instance id of the target.
    struct TestReference
    {
        // Zero stands for no target.
        int32_t id = 0;
        static const char* GetTypeString() { return "PPtr<Object>"; }
        static constexpr bool MightContainPPtr() { return true; }
        static constexpr bool AllowTypeNameConversion() { return false; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.TransferPPtrFields(id); }
    };
}

class SerializationTestAsset : public EditorExtension
{
    ZOLVA_DECLARE_CLASS(SerializationTestAsset, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    SerializationTestAsset(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    int32_t m_Value = 0;
    TestReference m_Strong;
    TestReference m_Weak;
    core::string m_Label;
};

// The order of these calls is the stored layout, because the same routine drives writing, plain
// reading, tree building, converting and remapping. Moving a line changes the bytes and the tree
// together.
template<class TransferFunction>
void SerializationTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Value);
    // The two references differ only in this flag. It lets the dependency collector follow
    // m_Strong, while m_Weak is passed over.
    transfer.Transfer(m_Strong, "m_Strong", kTransferMetaStrongReference);
    TRANSFER(m_Weak);
    TRANSFER(m_Label);
}

IMPLEMENT_OBJECT_SERIALIZE(SerializationTestAsset)
ZOLVA_IMPLEMENT_CLASS(SerializationTestAsset, 910201, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(SerializationTestAsset, "Test");

using namespace SerializationTests;

namespace
{
    class Assets : public testing::Test
    {
    protected:
        SerializationTestAsset* Make(int32_t value)
        {
            SerializationTestAsset* asset = CreateObjectFromCode<SerializationTestAsset>();
            asset->m_Value = value;
            m_Created.push_back(asset);
            return asset;
        }
        void TearDown() override
        {
            // The objects refer to each other by instance id and not by pointer, so cycles between
            // them do not matter to the order of destruction.
            for (Object* object : m_Created)
                DestroySingleObject(object);
        }
        std::vector<Object*> m_Created;
    };

    std::vector<uint8_t> WriteSlot(Object& object, uint32_t flags = 0)
    {
        BlockMemoryCacheWriter sink(kMemSerialization);
        BinaryWriteTransfer transfer(flags);
        transfer.SetupWrite(&sink);
        object.TransferBinaryWrite(transfer);
        // Must come before CopyTo, so that the sink has its final length when the bytes are taken
        // out.
        transfer.CompleteWriting();
        dynamic_array<uint8_t> bytes(kMemSerialization);
        sink.CopyTo(bytes);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
}

TEST_F(Assets, AllFiveSlotsRunTheClassRoutine)
{
    SerializationTestAsset* source = Make(31);
    SerializationTestAsset* target = Make(0);
    SerializationTestAsset* other = Make(0);
    source->m_Strong.id = target->GetInstanceID();
    source->m_Label = "label";

    std::vector<uint8_t> bytes = WriteSlot(*source);
    // Four bytes for the value, twelve for each reference (file id 4, path id 8), and twelve for
    // the label: a length of 4, five characters and three bytes of padding. The base classes add
    // nothing.
    EXPECT_EQ(bytes.size(), 4u + 12u + 12u + 12u);

    ByteSource data(bytes);
    BinaryReadTransfer read(0, other->GetMemoryLabel());
    read.SetupRead(&data.Cacher(), 0, bytes.size());
    other->TransferBinaryRead(read);
    // Ending exactly at the written size shows that the reader consumed the same layout that the
    // writer produced.
    EXPECT_EQ(read.EndRead(), bytes.size());
    EXPECT_EQ(other->m_Value, 31);
    EXPECT_EQ(other->m_Strong.id, target->GetInstanceID());
    EXPECT_STREQ(other->m_Label.c_str(), "label");

    TypeTree tree;
    TypeTreeBuildTransfer build(tree);
    // Gives the builder the object's address and size before the routine runs. Byte offsets are
    // measured from that address, as the pointer difference checked below shows.
    build.SetObjectBase(source, sizeof(SerializationTestAsset));
    source->TransferTypeTreeBuild(build);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "SerializationTestAsset");
    EXPECT_EQ(tree.Root().GetNode()->m_Version, 2);
    EXPECT_EQ(tree.Root().FindByPath("m_Value").GetByteOffset(), (int32_t)(reinterpret_cast<const char*>(&source->m_Value) - reinterpret_cast<const char*>(source)));
    EXPECT_EQ(tree.Root().FindByPath("m_Strong").GetNode()->m_MetaFlag, 0x40u);
    // The 0x40 of the strong reference is passed down to its children, where it joins their own
    // 0x800001.
    EXPECT_EQ(tree.Root().FindByPath("m_Strong.m_PathID").GetNode()->m_MetaFlag, 0x800041u);

    // The converting reader accepts a root stored under another type name (slot 21 passes
    // option 1).
    tree.SetType(0, "FormerAssetName");
    SerializationTestAsset* converted = Make(0);
    ByteSource again(bytes);
    TypeTreeReadTransfer convert(0, converted->GetMemoryLabel());
    convert.SetupRead(tree, &again.Cacher(), 0, bytes.size());
    converted->TransferTypeTreeRead(convert);
    EXPECT_EQ(converted->m_Value, 31);
    EXPECT_STREQ(converted->m_Label.c_str(), "label");

    class Recorder : public GenerateIDFunctor
    {
    public:
        // Returning the id unchanged makes the remap a plain visit that leaves the source object's
        // references as they were.
        int32_t GenerateID(int32_t id, uint32_t) override
        {
            ids.push_back(id);
            return id;
        }
        std::vector<int32_t> ids;
    } recorder;
    PPtrRemapTransfer remap(0, &recorder, false);
    source->TransferPPtrRemap(remap);
    // References arrive in transfer order, m_Strong and then m_Weak. The unset one is reported
    // too, as 0, so a functor must be ready for null ids.
    EXPECT_EQ(recorder.ids, (std::vector<int32_t>{ target->GetInstanceID(), 0 }));
}

TEST_F(Assets, CollectorFollowsStrongReferencesOnceThroughCycles)
{
    SerializationTestAsset* a = Make(1);
    SerializationTestAsset* b = Make(2);
    SerializationTestAsset* c = Make(3);
    SerializationTestAsset* d = Make(4);
    // Strong links run from a to b, from b to a and from c to d; weak ones run from a to c and
    // from b to d.
    a->m_Strong.id = b->GetInstanceID();
    b->m_Strong.id = a->GetInstanceID();
    a->m_Weak.id = c->GetInstanceID();
    b->m_Weak.id = d->GetInstanceID();
    c->m_Strong.id = d->GetInstanceID();

    IDCollectorFunctor collector;
    collector.CollectFrom(a);
    // The start object counts as collected. The size of 2 shows that the cycle ends without adding
    // a twice, and also that d is missing: it can be reached only through the weak link of b or
    // through c.
    EXPECT_EQ(collector.GetCollected().size(), 2u);
    EXPECT_TRUE(collector.Contains(a->GetInstanceID()));
    EXPECT_TRUE(collector.Contains(b->GetInstanceID()));
    EXPECT_FALSE(collector.Contains(c->GetInstanceID())) << "weak references are not followed";

    IDCollectorFunctor fromC;
    fromC.CollectFrom(c);
    EXPECT_EQ(fromC.GetCollected().size(), 2u);
    EXPECT_TRUE(fromC.Contains(d->GetInstanceID()));
}

TEST_F(Assets, FilesBuiltFromObjectsStoreReferencesAsFileAndPathIDs)
{
    SerializationTestAsset* a = Make(10);
    SerializationTestAsset* b = Make(20);
    SerializationTestAsset* outside = Make(30);
    a->m_Strong.id = b->GetInstanceID();
    a->m_Weak.id = outside->GetInstanceID();
    b->m_Strong.id = a->GetInstanceID();

    ContentBuilder::ObjectFileBuilder builder;
    // Added in reverse on purpose: b has path id 7 and a has 3, and the file orders its objects by
    // path id, not by the order of these calls.
    builder.AddObject(b, 7);
    builder.AddObject(a, 3);
    ContentBuilder::ExternalEntry external;
    external.path = "sharedassets0.assets";
    int index = builder.AddExternal(external);
    // Without this entry the builder would know no place for the outside object. It ties the
    // instance id to path id 5 in the external file, which the stored reference then names as file
    // id 1; file id 0 is the file itself.
    builder.MapExternalObject(outside->GetInstanceID(), index, 5);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(builder.Write(bytes, &error)) << error;
    EXPECT_EQ(builder.GetWriter().GetTypeCount(), 1u) << "objects of one class with equal trees share a type";

    // The header stores the data offset in big-endian order, unlike the object data read below.
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 does not fit
    // in a signed int.
    uint32_t dataOffset = (uint32_t)bytes[12] << 24 | (uint32_t)bytes[13] << 16 | (uint32_t)bytes[14] << 8 | bytes[15];
    // a (path id 3) comes first: value, strong (0, 7), weak (1, 5).
    const uint8_t* objectA = bytes.data() + dataOffset;
    int32_t value, fileID;
    int64_t pathID;
    memcpy(&value, objectA, 4);
    EXPECT_EQ(value, 10);
    memcpy(&fileID, objectA + 4, 4);
    memcpy(&pathID, objectA + 8, 8);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 7);
    // The second reference starts at 4 + 12 = 16. Its path id at offset 20 is not a multiple of
    // eight, so it is copied out with memcpy and not read through a cast pointer.
    memcpy(&fileID, objectA + 16, 4);
    memcpy(&pathID, objectA + 20, 8);
    EXPECT_EQ(fileID, 1);
    EXPECT_EQ(pathID, 5);
}
