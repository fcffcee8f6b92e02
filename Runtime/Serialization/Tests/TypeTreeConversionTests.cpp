// The converting reader: fields found by name in any order, former names, converted types,
// older layout versions, big-endian data, arrays read at computed positions or element by
// element, and corrupt data.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/TypeTreeWriter.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <string>

using namespace SerializationTests;

namespace
{
    // The built-in converters, also when another test cleared the table (engine shutdown leaves
    // the registration guard set).
    void EnsureConverters()
    {
        // The int to float entry stands for the whole table. After ClearTypeConverters a plain
        // RegisterTypeConverters adds nothing, because its guard is still set, so the reset has to
        // run first. With a filled table the registration that follows changes nothing, so tests
        // can call this in any order.
        if (FindTypeConverter("int", "float") == nullptr)
            ResetTypeConvertersForTests();
        RegisterTypeConverters();
    }

    // One field of any type under a chosen name.
    template<class T>
    struct One
    {
        // The tests pass the root type name to BuildTree themselves, so One<int32_t> and
        // One<float> can both be "Conv" and differ just in the type of their field.
        DECLARE_SERIALIZE_NO_PPTR(One)
        T value{};
        // A member instead of a fixed text, so that a test can ask for another field: the corrupt
        // data test sets it to "tail" and reads that one int out of an Arrays object.
        const char* name = "m_Count";
    };
    template<class T>
    template<class TransferFunction>
    void One<T>::Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, name);
    }

    // Stores "from" as T and reads it back requested as R.
    template<class T, class R>
    R Convert(T stored, R initial)
    {
        // Has to come before the read, since the reader looks the converter up when the stored and
        // the requested type names differ.
        EnsureConverters();
        One<T> old;
        old.value = stored;
        std::shared_ptr<TypeTree> tree = BuildTree(old, "Conv");
        One<R> now;
        // Without a matching converter the field is left alone, so the caller sees "initial"
        // again. Pick a value that differs from the expected result, or a conversion that did
        // nothing would go unnoticed.
        now.value = initial;
        // Tree and bytes both describe the field as T while the routine of One<R> asks for it as
        // R. The name and the root type agree, which leaves the field's type as the one
        // difference.
        ReadTypeTree(now, *tree, Write(old), "Conv");
        return now.value;
    }

    // The string and the string array between a and b have no fixed size, so the positions of b
    // and c depend on the data and cannot be taken from the tree alone.
    struct ThreeInOrder
    {
        DECLARE_SERIALIZE_NO_PPTR(ThreeInOrder)
        int32_t a = 0;
        core::string skipped;
        dynamic_array<core::string> alsoSkipped;
        int32_t b = 0;
        double c = 0;
    };
    template<class TransferFunction>
    void ThreeInOrder::Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(skipped);
        TRANSFER(alsoSkipped);
        TRANSFER(b);
        TRANSFER(c);
    }

    // Asks for the last stored field first and then goes back to the first one, so a reader that
    // could just move forward would fail on a.
    struct ThreeShuffled
    {
        DECLARE_SERIALIZE_NO_PPTR(ThreeShuffled)
        double c = 0;
        int32_t a = 0;
        // Has no counterpart in ThreeInOrder. The default is not 0, which tells a field that was
        // left alone from one that was cleared.
        int32_t missing = 77;
        int32_t b = 0;
    };
    template<class TransferFunction>
    void ThreeShuffled::Transfer(TransferFunction& transfer)
    {
        TRANSFER(c);
        TRANSFER(a);
        TRANSFER(missing);
        TRANSFER(b);
    }

    // The stored side of the rename test. NewPosition asks for the same value as m_LocalPosition
    // and takes the two fields in the opposite order.
    struct OldPosition
    {
        DECLARE_SERIALIZE_NO_PPTR(OldPosition)
        float m_Position = 0;
        float m_Other = 0;
    };
    template<class TransferFunction>
    void OldPosition::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Position);
        TRANSFER(m_Other);
    }

    struct NewPosition
    {
        DECLARE_SERIALIZE_NO_PPTR(NewPosition)
        float m_Other = 0;
        // -1 is neither the stored 2.5 nor 0, so it shows that the field was not touched when no
        // rename applies.
        float m_LocalPosition = -1;
    };
    template<class TransferFunction>
    void NewPosition::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Other);
        TRANSFER(m_LocalPosition);
    }

    // Sets no version, so its data counts as version 1 and takes the old path in ScaleV2.
    struct ScaleV1
    {
        DECLARE_SERIALIZE_NO_PPTR(ScaleV1)
        int32_t m_Percent = 0;
    };
    template<class TransferFunction>
    void ScaleV1::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Percent);
    }

    // Version 2 stores a float factor; version 1 data stored a percentage.
    struct ScaleV2
    {
        DECLARE_SERIALIZE_NO_PPTR(ScaleV2)
        float m_Factor = 1;
        // Not transferred, just a record of what the reader answered. It starts as true, so a read
        // of version 1 data has to turn it to false.
        bool sawCurrentVersion = true;
    };
    template<class TransferFunction>
    void ScaleV2::Transfer(TransferFunction& transfer)
    {
        // Has to precede the two version questions, which compare the stored version with this
        // one. When a tree is built, the same call puts 2 into the node of the struct.
        transfer.SetVersion(2);
        sawCurrentVersion = transfer.IsCurrentVersion();
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // A local, because the old field has no member any more. A stored 250 becomes 250 /
            // 100.0f = 2.5, and the return skips m_Factor, which version 1 data does not hold.
            int32_t percent = 0;
            transfer.Transfer(percent, "m_Percent");
            m_Factor = (float)percent / 100.0f;
            return;
        }
        TRANSFER(m_Factor);
    }

    // Two four-byte fields without alignment make a fixed element of 8 bytes, which is what lets
    // the reader compute element positions. Another field here would change the 5 * 8 used in the
    // position and corruption tests.
    struct Key
    {
        DECLARE_SERIALIZE_NO_PPTR(Key)
        float time = 0;
        int32_t id = 0;
        // Needed to compare whole vectors. Exact float comparison works here because the times are
        // multiples of 0.25, which a float holds without rounding.
        bool operator==(const Key& o) const { return time == o.time && id == o.id; }
    };
    template<class TransferFunction>
    void Key::Transfer(TransferFunction& transfer)
    {
        TRANSFER(time);
        TRANSFER(id);
    }

    // Mixes the cases the reader treats differently: elements of fixed size, strings of varying
    // size, two-byte elements and a byte followed by alignment. The tail comes last, so a
    // misjudged size before it shows up as a wrong value there.
    struct Arrays
    {
        DECLARE_SERIALIZE_NO_PPTR(Arrays)
        std::vector<Key> keys;
        dynamic_array<core::string> words;
        dynamic_array<int16_t> shorts;
        uint8_t flagByte = 0;
        int32_t tail = 0;
    };
    template<class TransferFunction>
    void Arrays::Transfer(TransferFunction& transfer)
    {
        TRANSFER(keys);
        TRANSFER(words);
        TRANSFER(shorts);
        TRANSFER(flagByte);
        // Belongs to flagByte, the field before it. Because of it the reader answers 1 for that
        // field and not the 2 of a plain fixed value.
        transfer.Align();
        TRANSFER(tail);
    }

    Arrays MakeArrays()
    {
        Arrays a;
        for (int i = 0; i < 5; ++i)
        {
            Key k;
            k.time = 0.25f * (float)i;
            k.id = 100 + i;
            a.keys.push_back(k);
        }
        // Lengths 0 to 6 and then 1, to cover the padding cases: a length of 0 takes 4 bytes in
        // the data, 1 to 4 take 8, and 5 or 6 take 12.
        const char* words[] = { "", "a", "bb", "ccc", "dddd", "eeeee", "ffffff", "g" };
        for (const char* w : words)
            a.words.push_back(core::string(w));
        // Gives -1, -2 and -3. Negative values show a lost sign as well as swapped bytes.
        for (int i = 0; i < 3; ++i)
            a.shorts.push_back((int16_t)(-i - 1));
        a.flagByte = 9;
        // Four different bytes, so wrong byte order or a shifted position cannot give the same
        // number. The top bit is clear, which keeps it a positive int32_t.
        a.tail = 0x7EADBEEF;
        return a;
    }

    struct OldInfo
    {
        // The stored type name comes from this argument and not from the name of the struct, so
        // the tree says StreamingInfoV0 where the reading side asks for a StreamingInfo.
        DECLARE_SERIALIZE_NO_PPTR(StreamingInfoV0)
        uint32_t offset = 0;
        uint32_t size = 0;
        core::string path;
    };
    template<class TransferFunction>
    void OldInfo::Transfer(TransferFunction& transfer)
    {
        TRANSFER(offset);
        TRANSFER(size);
        TRANSFER(path);
    }

    struct InfoHolder
    {
        DECLARE_SERIALIZE_NO_PPTR(InfoHolder)
        OldInfo m_StreamData;
    };
    template<class TransferFunction>
    void InfoHolder::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StreamData);
    }

    struct NewInfoHolder
    {
        // Uses the same type name as InfoHolder on purpose, so that the two differ in the type of
        // m_StreamData and not in their own.
        DECLARE_SERIALIZE_NO_PPTR(InfoHolder)
        StreamingInfo m_StreamData;
    };
    template<class TransferFunction>
    void NewInfoHolder::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StreamData);
    }
}

// The expected count is 3 floating-point pairs + 8 stored x 9 requested integer types + 4 stored
// types for Type* = 79. Same-type pairs such as int to int are part of the 72, while SInt64
// appears just on the requested side.
TEST(TypeConverters, TheBuiltInTableHasSeventyNineConvertersRegisteredOnce)
{
    EnsureConverters();
    std::vector<std::pair<const char*, const char*> > pairs = { { "float", "double" }, { "double", "float" }, { "int", "float" } };
    const char* storedIntegers[] = { "UInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool" };
    const char* requestedIntegers[] = { "UInt64", "SInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool" };
    for (const char* stored : storedIntegers)
        for (const char* requested : requestedIntegers)
            pairs.push_back(std::make_pair(stored, requested));
    for (const char* stored : { "SInt16", "UInt16", "int", "unsigned int" })
        pairs.push_back(std::make_pair(stored, "Type*"));
    ASSERT_EQ(pairs.size(), 79u);
    // Going through std::string gives the lookup pointers that are not those of the literals used
    // elsewhere, so it has to compare text and not addresses. The temporaries live until the end
    // of the whole expression.
    for (const auto& pair : pairs)
        EXPECT_NE(FindTypeConverter(std::string(pair.first).c_str(), std::string(pair.second).c_str()), nullptr) << pair.first << " -> " << pair.second;
    // At least 79 and not exactly 79, so further converters do not break the test. The exact
    // comparison that follows is against the count just taken.
    size_t count = GetTypeConverterCount();
    EXPECT_GE(count, 79u);
    RegisterTypeConverters();
    EXPECT_EQ(GetTypeConverterCount(), count) << "a second registration adds nothing";
    EXPECT_EQ(FindTypeConverter("SInt64", "int"), nullptr);
    EXPECT_EQ(FindTypeConverter("float", "int"), nullptr);

    // Shutdown empties the table and keeps the guard: converters are not registered twice.
    ClearTypeConverters();
    RegisterTypeConverters();
    EXPECT_EQ(FindTypeConverter("int", "float"), nullptr);
    // Resets the guard and fills the table again, so that the emptied table is not left behind for
    // later tests.
    EnsureConverters();
    EXPECT_NE(FindTypeConverter("int", "float"), nullptr);
}

// A class reference can be stored as a plain integer ID. Asking for it as Type* answers -1 and
// hands out a converter, which reads the ID at the current position and writes the class pointer.
TEST(TypeConverters, TypeStarConvertersSelectTheClassOfTheStoredID)
{
    EnsureConverters();
    One<int16_t> stored;
    stored.value = 1;
    std::shared_ptr<TypeTree> tree = BuildTree(stored, "Conv");
    std::vector<uint8_t> bytes = Write(stored);
    ByteSource source(bytes);
    TypeTreeReadTransfer read;
    read.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
    TypeConverter converter = nullptr;
    // The root has to be entered before its fields can be found. Option 1 accepts it whatever its
    // stored type is.
    read.BeginTransfer("Base", "Conv", nullptr, 1);
    ASSERT_EQ(read.BeginTransfer("m_Count", "Type*", &converter, 0), -1);
    ASSERT_NE(converter, nullptr);
    const RTTI* type = nullptr;
    // Must run between BeginTransfer and EndTransfer, while the reader stands on the field. It
    // takes the address of the pointer, because the pointer itself is the value being read.
    converter(&type, read);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->className, "GameObject");
    read.EndTransfer();

    One<int16_t> none;
    none.value = -1;
    std::vector<uint8_t> noneBytes = Write(none);
    ByteSource noneSource(noneBytes);
    TypeTreeReadTransfer readNone;
    // The tree of the first half fits here too: the layout is the same and just the stored number
    // differs.
    readNone.SetupRead(*tree, &noneSource.Cacher(), 0, noneBytes.size());
    readNone.BeginTransfer("Base", "Conv", nullptr, 1);
    readNone.BeginTransfer("m_Count", "Type*", &converter, 0);
    // Starts from a real class, so that the null checked afterwards must have been written by the
    // converter.
    type = TypeOf<Object>();
    converter(&type, readNone);
    EXPECT_EQ(type, nullptr) << "-1 selects no class";
}

TEST(TypeConverters, IntegerAndFloatingPointConversions)
{
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((Convert<int32_t, float>(7, 0.0f)), 7.0f);
    // Narrowing keeps the low byte: 300 is 0x12C, and 0x2C is 44.
    EXPECT_EQ((Convert<int32_t, uint8_t>(300, 0)), 44);
    // The stored type decides how a value is widened. A signed -1 fills the upper bits with ones,
    // while the unsigned 255 and 0xFFFFFFFF in the next cases stay positive.
    EXPECT_EQ((Convert<int8_t, uint64_t>(-1, 0)), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ((Convert<uint8_t, int16_t>(255, 0)), 255);
    EXPECT_EQ((Convert<uint32_t, int64_t>(0xFFFFFFFFu, 0)), 0xFFFFFFFFll);
    EXPECT_EQ((Convert<int16_t, int32_t>(-2, 0)), -2);
    // The whole value is compared with zero. 256 is 0x0100, so looking at the low byte alone would
    // give false.
    EXPECT_EQ((Convert<uint16_t, bool>(256, false)), true);
    // Starts as true, so the converter has to write the false.
    EXPECT_EQ((Convert<uint64_t, bool>(0, true)), false);
    EXPECT_EQ((Convert<bool, int32_t>(true, 0)), 1);
    // Widening brings back no lost digits: the result is the double nearest to nothing but 0.1f
    // itself, not the literal 0.1.
    EXPECT_EQ((Convert<float, double>(0.1f, 0.0)), (double)0.1f);
    EXPECT_EQ((Convert<double, float>(0.1, 0.0f)), 0.1f);
    // No converter for a stored SInt64: the field keeps its value.
    EXPECT_EQ((Convert<int64_t, int32_t>(5, 123)), 123);
}

TEST(TypeConverters, ProtocolAnswersForDifferingTypes)
{
    EnsureConverters();
    One<int64_t> old;
    old.value = 5;
    std::shared_ptr<TypeTree> tree = BuildTree(old, "Conv");
    std::vector<uint8_t> bytes = Write(old);
    ByteSource source(bytes);
    TypeTreeReadTransfer read;
    read.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
    // A made-up non-null value that must not be called. It shows that the reader itself sets the
    // pointer to null when it has no converter to offer.
    TypeConverter converter = (TypeConverter)1;
    EXPECT_EQ(read.BeginTransfer("Base", "Conv", &converter, 1), 1);
    // -1 alone does not promise a converter: it says that the types differ. A caller has to check
    // the pointer before using it.
    EXPECT_EQ(read.BeginTransfer("m_Count", "int", &converter, 0), -1);
    EXPECT_EQ(converter, nullptr);
    read.EndTransfer();
    EXPECT_EQ(read.BeginTransfer("m_Count", "int", nullptr, 1), 2) << "option bit 0 takes any stored type";
    read.EndTransfer();
    EXPECT_EQ(read.BeginTransfer("m_Absent", "int", &converter, 0), 0);
    // Has to be asked before EndTransfer, after which the answer is true again, as the last check
    // shows.
    EXPECT_FALSE(read.DidReadLastProperty());
    read.EndTransfer();
    EXPECT_TRUE(read.DidReadLastProperty());
}

TEST(TypeTreeRead, FieldsAreFoundInAnyOrderAndMissingOnesKeepTheirValues)
{
    ThreeInOrder stored;
    stored.a = 11;
    stored.skipped = "some text that is not asked for";
    stored.alsoSkipped.push_back(core::string("one"));
    stored.alsoSkipped.push_back(core::string("three"));
    stored.b = 22;
    stored.c = 3.5;
    std::shared_ptr<TypeTree> tree = BuildTree(stored, "Three");
    ThreeShuffled read;
    LogCapture log;
    ReadTypeTree(read, *tree, Write(stored), "Three");
    EXPECT_EQ(read.a, 11);
    EXPECT_EQ(read.b, 22);
    EXPECT_EQ(read.c, 3.5);
    EXPECT_EQ(read.missing, 77);
    // A requested field that is not stored and stored fields that are not requested are both
    // normal, so nothing is logged.
    EXPECT_EQ(log.Count(), 0u);
}

TEST(TypeTreeRead, FormerNamesAreAcceptedOnlyForTheirType)
{
    // The rename table keeps the registered strings (never copied) for the whole process: each
    // run of this test registers under host names of its own.
    static std::deque<std::string> s_Names;
    // A deque does not move its elements on push_back, so the c_str() pointers stay valid for the
    // table. The size makes the names unique: the first run uses RenameHost0 and OtherHost1, the
    // next one RenameHost2 and OtherHost3.
    s_Names.push_back("RenameHost" + std::to_string(s_Names.size()));
    const char* host = s_Names.back().c_str();
    s_Names.push_back("OtherHost" + std::to_string(s_Names.size()));
    const char* other = s_Names.back().c_str();

    OldPosition stored;
    stored.m_Position = 2.5f;
    stored.m_Other = 4.0f;
    std::shared_ptr<TypeTree> tree = BuildTree(stored, host);
    std::vector<uint8_t> bytes = Write(stored);

    // The order of the three reads matters, since a registration lasts for the whole process:
    // first no rename, then one for another type, then the right one. A new object per read starts
    // from -1 again.
    NewPosition before;
    ReadTypeTree(before, *tree, bytes, host);
    EXPECT_EQ(before.m_LocalPosition, -1.0f) << "no rename registered yet";
    EXPECT_EQ(before.m_Other, 4.0f);

    RegisterFieldRename(other, "m_Position", "m_LocalPosition");
    NewPosition unrelated;
    ReadTypeTree(unrelated, *tree, bytes, host);
    EXPECT_EQ(unrelated.m_LocalPosition, -1.0f) << "a rename of another type is ignored";

    RegisterFieldRename(host, "m_Position", "m_LocalPosition");
    NewPosition renamed;
    ReadTypeTree(renamed, *tree, bytes, host);
    EXPECT_EQ(renamed.m_LocalPosition, 2.5f);
    EXPECT_EQ(renamed.m_Other, 4.0f);
    // Mind the argument order: registering takes the old name before the new one, the query takes
    // the new name first.
    EXPECT_TRUE(IsRegisteredFieldRename(std::string(host).c_str(), "m_LocalPosition", "m_Position")) << "looked up by content";
}

TEST(TypeTreeRead, OlderLayoutVersionsAreSeenByTheRoutine)
{
    ScaleV1 old;
    old.m_Percent = 250;
    std::shared_ptr<TypeTree> tree = BuildTree(old, "Scale");
    ScaleV2 now;
    ReadTypeTree(now, *tree, Write(old), "Scale");
    EXPECT_FALSE(now.sawCurrentVersion);
    EXPECT_EQ(now.m_Factor, 2.5f);

    ScaleV2 current;
    current.m_Factor = 0.75f;
    std::shared_ptr<TypeTree> currentTree = BuildTree(current, "Scale");
    EXPECT_EQ(currentTree->Root().GetNode()->m_Version, 2);
    ScaleV2 back;
    // Neither the default 1 nor the stored 0.75, so the value checked must come from the data.
    back.m_Factor = 0;
    ReadTypeTree(back, *currentTree, Write(current), "Scale");
    EXPECT_TRUE(back.sawCurrentVersion);
    EXPECT_EQ(back.m_Factor, 0.75f);
}

TEST(TypeTreeRead, BigEndianValuesAreReversed)
{
    // Used for its layout alone. The data is written by hand, so the byte order does not depend on
    // a writer.
    One<int32_t> layout;
    std::shared_ptr<TypeTree> tree = BuildTree(layout, "Conv");
    One<int32_t> read;
    ReadTypeTree(read, *tree, Bytes({ 0x00, 0x00, 0x00, 0x01 }), "Conv", kTransferSwapEndianess);
    EXPECT_EQ(read.value, 1);
    One<int32_t> little;
    ReadTypeTree(little, *tree, Bytes({ 0x00, 0x00, 0x00, 0x01 }), "Conv");
    // The same four bytes without the swap flag: the 0x01 is now the highest byte.
    EXPECT_EQ(little.value, 0x01000000);

    // Converters reverse too: a big-endian UInt16 read as int.
    EnsureConverters();
    One<uint16_t> shortLayout;
    std::shared_ptr<TypeTree> shortTree = BuildTree(shortLayout, "Conv");
    One<int32_t> converted;
    // The value is reversed in its stored width of two bytes and then widened. Reversing four
    // bytes as an int would give 0x01020000.
    ReadTypeTree(converted, *shortTree, Bytes({ 0x01, 0x02, 0, 0 }), "Conv", kTransferSwapEndianess);
    EXPECT_EQ(converted.value, 0x0102);
}

TEST(TypeTreeRead, ArraysOfFixedElementsAreReadAtComputedPositions)
{
    Arrays stored = MakeArrays();
    std::shared_ptr<TypeTree> tree = BuildTree(stored, "Arrays");
    std::vector<uint8_t> bytes = Write(stored);
    for (bool swapped : { false, true })
    {
        SCOPED_TRACE(swapped);
        std::vector<uint8_t> data = bytes;
        if (swapped)
        {
            // Reverses the copy in place with the tree as its guide. The read that follows must
            // get the swap flag exactly when this has run.
            ASSERT_TRUE(ContentBuilder::SwapObjectDataByteOrder(*tree, data, nullptr));
        }
        Arrays read;
        ReadTypeTree(read, *tree, data, "Arrays", swapped ? uint32_t(kTransferSwapEndianess) : 0u);
        EXPECT_EQ(read.keys, stored.keys);
        ASSERT_EQ(read.words.size(), stored.words.size());
        for (size_t i = 0; i < read.words.size(); ++i)
            EXPECT_STREQ(read.words[i].c_str(), stored.words[i].c_str());
        ASSERT_EQ(read.shorts.size(), 3u);
        EXPECT_EQ(read.shorts[2], -3);
        EXPECT_EQ(read.flagByte, 9);
        EXPECT_EQ(read.tail, 0x7EADBEEF);
    }

    // The protocol underneath: fixed elements answer 2, strings 1, an aligned byte 1.
    ByteSource source(bytes);
    TypeTreeReadTransfer read;
    read.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
    ASSERT_EQ(read.BeginTransfer("Base", "Arrays", nullptr, 1), 1);
    ASSERT_EQ(read.BeginTransfer("keys", "vector", nullptr, 0), 1);
    // A negative start shows that the 5 was written by the reader.
    int32_t size = -5;
    ASSERT_EQ(read.BeginArrayTransfer("Array", "Array", size), 1);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(read.BeginTransfer("data", "Key", nullptr, 0), 2);
    // The element count takes bytes 0 to 3, so element 0 starts at 4.
    EXPECT_EQ(read.GetCurrentDataPosition(), 4u);
    read.EndTransfer();
    EXPECT_EQ(read.BeginTransfer("data", "Key", nullptr, 0), 2);
    EXPECT_EQ(read.GetCurrentDataPosition(), 4u + 8u) << "element 1 at first + 1 x size";
    read.EndTransfer();
    // Closes the inner Array entry first and then the field that holds it. Two of five keys were
    // visited, and the reader still finds words afterwards.
    read.EndArrayTransfer();
    read.EndTransfer();
    ASSERT_EQ(read.BeginTransfer("words", "vector", nullptr, 0), 1);
    ASSERT_EQ(read.BeginArrayTransfer("Array", "Array", size), 1);
    EXPECT_EQ(size, 8);
    // Element positions: each string is 4 + its length padded to 4.
    size_t expected = 4 + 5 * 8 + 4;
    const size_t lengths[] = { 0, 1, 2, 3, 4, 5, 6, 1 };
    // The start is 4 + 40 + 4 = 48, and the elements lie at 48, 52, 60, 68, 76 and 84. Stopping
    // before the last two strings leaves the reader to find flagByte past elements that were not
    // visited.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(read.BeginTransfer("data", "string", nullptr, 0), 1);
        EXPECT_EQ(read.GetCurrentDataPosition(), expected) << i;
        read.EndTransfer();
        expected += 4 + ((lengths[i] + 3) & ~(size_t)3);
    }
    read.EndArrayTransfer();
    read.EndTransfer();
    ASSERT_EQ(read.BeginTransfer("flagByte", "UInt8", nullptr, 0), 1) << "a fixed field that aligns answers 1";
    read.EndTransfer();
    EXPECT_EQ(read.BeginTransfer("tail", "int", nullptr, 0), 2);
    read.EndTransfer();
    int32_t kept = 42;
    EXPECT_EQ(read.BeginArrayTransfer("nothing", "vector", kept), 0);
    EXPECT_EQ(kept, 42) << "a missing array keeps the size";
}

TEST(TypeTreeRead, StructsWithAnotherStoredTypeNameAreReadMemberWiseWhenAllowed)
{
    InfoHolder stored;
    stored.m_StreamData.offset = 64;
    stored.m_StreamData.size = 128;
    stored.m_StreamData.path = "archive:/data.resS";
    std::shared_ptr<TypeTree> tree = BuildTree(stored, "InfoHolder");
    NewInfoHolder read;
    ReadTypeTree(read, *tree, Write(stored), "InfoHolder");
    EXPECT_EQ(read.m_StreamData.offset, 64u);
    EXPECT_EQ(read.m_StreamData.size, 128u);
    EXPECT_STREQ(read.m_StreamData.path.c_str(), "archive:/data.resS");
}

TEST(TypeTreeRead, RootNameMismatchIsReportedAndReadingGoesOn)
{
    One<int32_t> stored;
    stored.value = 3;
    std::shared_ptr<TypeTree> tree = BuildTree(stored, "Conv");
    // Renames the root node, so that the first BeginTransfer, which asks for "Base", meets another
    // name. The mismatch costs one assertion message and the field is read as usual.
    tree->SetName(0, "NotBase");
    LogCapture log;
    One<int32_t> read;
    ReadTypeTree(read, *tree, Write(stored), "Conv");
    EXPECT_EQ(read.value, 3);
    EXPECT_EQ(log.Count(kLogTypeAssert), 1u);
    EXPECT_TRUE(log.Contains(kLogTypeAssert, "name != m_OldBaseType.Name()"));
}

TEST(TypeTreeRead, CorruptCountsAndTruncatedDataNeverOverAllocateOrCrash)
{
    Arrays stored = MakeArrays();
    std::shared_ptr<TypeTree> tree = BuildTree(stored, "Arrays");
    std::vector<uint8_t> bytes = Write(stored);
    {
        // keys claims 0x7FFFFFFF elements.
        std::vector<uint8_t> corrupt = bytes;
        // The key count is the first thing in the data, stored low byte first. At 8 bytes per key
        // the claimed count would need about 17 GB, so it has to be checked against the data
        // before the vector grows.
        corrupt[0] = 0xFF;
        corrupt[1] = 0xFF;
        corrupt[2] = 0xFF;
        corrupt[3] = 0x7F;
        LogCapture log;
        Arrays read;
        ReadTypeTree(read, *tree, corrupt, "Arrays");
        EXPECT_TRUE(read.keys.empty());
        EXPECT_GE(log.Count(kLogTypeError), 1u);
        EXPECT_TRUE(log.Find("The file 'none' is corrupted! Remove it and launch zolva again!\n[Position out of bounds!]").has_value());
    }
    {
        // The word count is huge: skipping it to reach later fields must stop at once.
        std::vector<uint8_t> corrupt = bytes;
        // Behind the key count and five keys, at byte 44. Setting the highest byte of the count
        // turns 8 into 0x40000008, over a billion strings.
        size_t wordsAt = 4 + 5 * 8;
        corrupt[wordsAt + 3] = 0x40;
        LogCapture log;
        One<int32_t> tailOnly;
        tailOnly.name = "tail";
        tailOnly.value = -1;
        ReadTypeTree(tailOnly, *tree, corrupt, "Arrays");
        // Unlike a field missing from the tree, which keeps its value, this one is found and gets
        // written, so the -1 does not survive.
        EXPECT_EQ(tailOnly.value, 0) << "the reader failed: later values read as zero";
        EXPECT_GE(log.Count(kLogTypeError), 1u);
    }
    // The cuts fall inside the key count, inside the fourth key (bytes 28 to 35) and inside the
    // tail, the last four bytes.
    for (size_t cut : { (size_t)2, (size_t)30, bytes.size() - 3 })
    {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        LogCapture log;
        Arrays read;
        ReadTypeTree(read, *tree, part, "Arrays");
        EXPECT_GE(log.Count(kLogTypeError), 1u);
        // An upper bound, because the test does not fix how many keys remain after a failed read,
        // just that there are no more than were stored.
        EXPECT_LE(read.keys.size(), 5u);
    }
}
