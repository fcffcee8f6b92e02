// Curves, keys, gradients and colours through the transfer backends: the exact byte layouts, the
// built type trees, reading back exactly and through stored trees (older layouts, the other byte
// order), and corrupt counts.

#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/TypeTreeWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace SerializationTests;

namespace
{
    // Owners the way engine classes hold these values: one field each.
    struct CurveOwner
    {
        DECLARE_SERIALIZE_NO_PPTR(CurveOwner)
        AnimationCurve curve;
    };
    // The one template serves writing, reading and tree building alike, so the order of calls in
    // it is the stored order of the fields.
    template<class TransferFunction>
    void CurveOwner::Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
    }

    struct GradientOwner
    {
        DECLARE_SERIALIZE_NO_PPTR(GradientOwner)
        Gradient gradient;
    };
    template<class TransferFunction>
    void GradientOwner::Transfer(TransferFunction& transfer)
    {
        // The type name is passed explicitly here, and it is the string the tree test expects to
        // find on this node.
        transfer.TransferWithTypeString(gradient, "gradient", "Gradient");
    }

    // Holds both colour forms side by side: the four floats fill bytes 0 to 15 and the byte colour
    // follows at offset 16, which the byte order test indexes directly.
    struct ColorOwner
    {
        DECLARE_SERIALIZE_NO_PPTR(ColorOwner)
        ColorRGBAf color;
        ColorRGBA bytes;
    };
    template<class TransferFunction>
    void ColorOwner::Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(color, "color");
        transfer.Transfer(bytes, "bytes");
    }

    Keyframe MakeKey(float time, float value, float inSlope, float outSlope, int mode, float inWeight, float outWeight)
    {
        Keyframe k;
        k.time = time;
        k.value = value;
        k.inSlope = inSlope;
        k.outSlope = outSlope;
        k.weightedMode = mode;
        k.inWeight = inWeight;
        k.outWeight = outWeight;
        return k;
    }

    // The keys differ in nearly every field and the two infinity modes differ from each other, so
    // fields that were swapped or skipped in a transfer show up in the comparison.
    CurveOwner MakeThreeKeyCurve()
    {
        CurveOwner owner;
        const Keyframe keys[3] = {
            MakeKey(0.0f, 1.0f, 0.5f, -0.5f, kNotWeighted, kDefaultWeight, kDefaultWeight),
            MakeKey(1.0f, 2.0f, 0.25f, 0.75f, kBothWeighted, 0.2f, 0.6f),
            MakeKey(3.0f, -1.0f, 0.0f, 0.0f, kInWeighted, 0.9f, kDefaultWeight),
        };
        owner.curve.Assign(keys, keys + 3);
        owner.curve.SetPreInfinity((int)CurveWrapMode::PingPong);
        owner.curve.SetPostInfinity((int)CurveWrapMode::Clamp);
        owner.curve.SetRotationOrder(OrderZXY);
        return owner;
    }

    // Compares keys bit for bit, so even 0.0 against -0.0 counts as a difference. The caches are
    // not compared, because a freshly read curve is expected to have them reset.
    void ExpectSameKeys(const AnimationCurve& expected, const AnimationCurve& actual)
    {
        // Stops this helper on a mismatch, so the loop never indexes past the shorter curve. The
        // calling test still goes on.
        ASSERT_EQ(expected.GetKeyCount(), actual.GetKeyCount());
        for (int i = 0; i < expected.GetKeyCount(); ++i)
            EXPECT_EQ(0, std::memcmp(&expected.GetKey(i), &actual.GetKey(i), sizeof(Keyframe))) << "key " << i;
        EXPECT_EQ(expected.GetPreInfinity(), actual.GetPreInfinity());
        EXPECT_EQ(expected.GetPostInfinity(), actual.GetPostInfinity());
        EXPECT_EQ(expected.GetRotationOrder(), actual.GetRotationOrder());
    }

    // Both caches hold a segment (time not +inf) after evaluations inside the key range.
    void FillCaches(const AnimationCurve& curve)
    {
        curve.Evaluate(0.5f);
        curve.EvaluateClamp(0.5f);
    }

    // 0x7F800000 is the bit pattern of positive infinity, the time that marks a cache as holding
    // no segment.
    bool CacheIsInvalid(const AnimationCurve::Cache& cache) { return FloatAsUInt32(cache.time) == 0x7F800000u; }

    // Copies the raw bytes in the machine's own order, which is also the order the native write
    // under test uses.
    void AppendFloat(std::vector<uint8_t>& out, float f)
    {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        out.insert(out.end(), b, b + 4);
    }
    void AppendInt(std::vector<uint8_t>& out, int32_t v)
    {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }

    // One expected row of a type tree. Rows are listed depth first, and level gives the nesting: a
    // row belongs to the nearest earlier row whose level is one lower.
    struct Node
    {
        const char* name;
        const char* type;
        int byteSize;
        int level;
        int version;
        uint32_t meta;
    };

    // Compares by flat index, so the order of the nodes is checked along with their contents.
    void ExpectTree(const TypeTree& tree, const std::vector<Node>& expected)
    {
        // A wrong count ends the helper here, since indexing would otherwise run past the end of
        // the tree or pair up unrelated rows.
        ASSERT_EQ(expected.size(), tree.GetNodeCount());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const TypeTreeIterator it(&tree, (uint32_t)i);
            EXPECT_STREQ(expected[i].name, it.Name()) << i;
            EXPECT_STREQ(expected[i].type, it.Type()) << i;
            EXPECT_EQ(expected[i].byteSize, it.GetNode()->m_ByteSize) << expected[i].name;
            EXPECT_EQ(expected[i].level, it.GetNode()->m_Level) << expected[i].name;
            EXPECT_EQ(expected[i].version, it.GetNode()->m_Version) << expected[i].name;
            EXPECT_EQ(expected[i].meta, it.GetNode()->m_MetaFlag) << expected[i].name;
        }
    }

    // A key as stored before weights existed, under the Keyframe type name.
    struct OldKey
    {
        // The name given here, not that of the struct, is what identifies the stored type, so the
        // loader treats the data as an earlier Keyframe. The same trick is used by the other Old
        // types.
        DECLARE_SERIALIZE_NO_PPTR(Keyframe)
        float time, value, inSlope, outSlope;
    };
    template<class TransferFunction>
    void OldKey::Transfer(TransferFunction& transfer)
    {
        // Keys are now stored as version 3, as the tree test shows. Writing 2 here is what marks
        // these 16-byte keys as the older layout.
        transfer.SetVersion(2);
        TRANSFER(time);
        TRANSFER(value);
        TRANSFER(inSlope);
        TRANSFER(outSlope);
    }

    // Stores no rotation order and sets no version, where the present curve is version 2 and ends
    // with that extra int.
    struct OldCurve
    {
        DECLARE_SERIALIZE_NO_PPTR(AnimationCurve)
        dynamic_array<OldKey> m_Curve;
        // Two different values, so the loading test can see that each one reaches its own field.
        int32_t m_PreInfinity = 2;
        int32_t m_PostInfinity = 0;
    };
    template<class TransferFunction>
    void OldCurve::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Curve);
        TRANSFER(m_PreInfinity);
        TRANSFER(m_PostInfinity);
    }

    struct OldCurveOwner
    {
        DECLARE_SERIALIZE_NO_PPTR(CurveOwner)
        OldCurve curve;
    };
    template<class TransferFunction>
    void OldCurveOwner::Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
    }

    // A version-1 gradient: keys as one "rgba" word each.
    struct OldColor
    {
        DECLARE_SERIALIZE_NO_PPTR(ColorRGBA)
        uint32_t rgba = 0;
    };
    template<class TransferFunction>
    void OldColor::Transfer(TransferFunction& transfer)
    {
        TRANSFER(rgba);
    }

    // Stores 72 bytes: 8 words of colour (32), 16 times of two bytes (32), the mode (4), two
    // counts (2) and 2 bytes of padding. The present layout differs in its keys, which take 16
    // bytes each.
    struct OldGradient
    {
        DECLARE_SERIALIZE_NO_PPTR(Gradient)
        OldColor keys[8];
        uint16_t ctimes[8] = {};
        uint16_t atimes[8] = {};
        int32_t mode = 0;
        uint8_t colorCount = 2;
        uint8_t alphaCount = 2;
    };
    template<class TransferFunction>
    void OldGradient::Transfer(TransferFunction& transfer)
    {
        // Fields are found by name when read through a tree, so these must be spelled exactly as
        // the present gradient spells them.
        static const char* const keyNames[8] = { "key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7" };
        static const char* const ctimeNames[8] = { "ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7" };
        static const char* const atimeNames[8] = { "atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7" };
        // Marks the keys as packed bytes. The present layout is version 2, and this number is how
        // a loader can tell the two apart.
        transfer.SetVersion(1);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(keys[i], keyNames[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(ctimes[i], ctimeNames[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(atimes[i], atimeNames[i]);
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(colorCount, "m_NumColorKeys");
        transfer.Transfer(alphaCount, "m_NumAlphaKeys");
        // The two single-byte counts end at offset 70, and this pads the data to a multiple of
        // four.
        transfer.Align();
    }

    struct OldGradientOwner
    {
        DECLARE_SERIALIZE_NO_PPTR(GradientOwner)
        OldGradient gradient;
    };
    template<class TransferFunction>
    void OldGradientOwner::Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gradient, "gradient");
    }
}

// The total is 4 bytes of count, 3 keys of 28 bytes and 3 trailing ints: 4 + 84 + 12 = 100. There
// is no padding, as each value is four bytes wide.
TEST(CurveTransfer, AThreeKeyCurveWritesOneHundredBytesInTheExactLayout)
{
    CurveOwner owner = MakeThreeKeyCurve();
    const std::vector<uint8_t> bytes = Write(owner);
    ASSERT_EQ(100u, bytes.size());

    std::vector<uint8_t> expected;
    AppendInt(expected, 3);
    for (int i = 0; i < 3; ++i)
    {
        const Keyframe& k = owner.curve.GetKey(i);
        AppendFloat(expected, k.time);
        AppendFloat(expected, k.value);
        AppendFloat(expected, k.inSlope);
        AppendFloat(expected, k.outSlope);
        AppendInt(expected, k.weightedMode);
        AppendFloat(expected, k.inWeight);
        AppendFloat(expected, k.outWeight);
    }
    AppendInt(expected, 0);     // PingPong
    AppendInt(expected, 2);     // Clamp
    AppendInt(expected, OrderZXY);
    EXPECT_EQ(expected, bytes);

    // An empty curve: the count and the three ints.
    CurveOwner empty;
    // With no keys there is nothing between the count and the ints, so 4 + 12 = 16.
    EXPECT_EQ(16u, Write(empty).size());
}

TEST(CurveTransfer, ExactReadGivesTheSameCurveAndInvalidatesBothCaches)
{
    const CurveOwner original = MakeThreeKeyCurve();
    // The write works on a copy, so the comparisons further down use a curve that has not been
    // through any transfer.
    CurveOwner source = original;
    const std::vector<uint8_t> bytes = Write(source);

    CurveOwner copy;
    // Five keys against the three stored ones, so the read has to shrink the array as well as
    // overwrite it.
    const Keyframe stale[5] = { MakeKey(0, 0, 0, 0, 0, 0, 0), MakeKey(1, 1, 0, 0, 0, 0, 0), MakeKey(2, 0, 0, 0, 0, 0, 0),
                                MakeKey(3, 0, 0, 0, 0, 0, 0), MakeKey(4, 0, 0, 0, 0, 0, 0) };
    copy.curve.Assign(stale, stale + 5);
    FillCaches(copy.curve);
    // Without these two checks the later ones could pass on caches that had never been filled.
    ASSERT_FALSE(CacheIsInvalid(copy.curve.m_Cache));
    ASSERT_FALSE(CacheIsInvalid(copy.curve.m_ClampCache));

    // The return value is the number of bytes consumed, so 100 means the read ended exactly at the
    // end of the data.
    EXPECT_EQ(100u, ReadBinary(copy, bytes, 0, 16));    // small blocks: the keys span several
    ExpectSameKeys(original.curve, copy.curve);
    EXPECT_TRUE(CacheIsInvalid(copy.curve.m_Cache));
    EXPECT_TRUE(CacheIsInvalid(copy.curve.m_ClampCache));
    // Evaluates at the same time that filled the caches earlier. A segment kept from the old keys
    // would give the old curve's value here.
    EXPECT_FLOAT_EQ(original.curve.Evaluate(0.5f), copy.curve.Evaluate(0.5f));
}

TEST(CurveTransfer, TheTreeDescribesTheCurveAndReadsItBackInEitherByteOrder)
{
    CurveOwner original = MakeThreeKeyCurve();
    std::shared_ptr<TypeTree> tree = BuildTree(original, "CurveOwner");
    // A node that contains the array has size -1, because its length depends on the data. A key is
    // fixed at 7 * 4 = 28 bytes. The version column matters to loaders: 2 for the curve and 3 for
    // the key, against 1 and 2 in the older layout built above.
    const std::vector<Node> expected = {
        { "Base", "CurveOwner", -1, 0, 1, 0x8000 },
        { "curve", "AnimationCurve", -1, 1, 2, 0x8000 },
        { "m_Curve", "vector", -1, 2, 1, 0x8001 },
        { "Array", "Array", -1, 3, 1, 0x4001 },
        { "size", "int", 4, 4, 1, 0x1 },
        { "data", "Keyframe", 28, 4, 3, 0x1 },
        { "time", "float", 4, 5, 1, 0x1 },
        { "value", "float", 4, 5, 1, 0x1 },
        { "inSlope", "float", 4, 5, 1, 0x1 },
        { "outSlope", "float", 4, 5, 1, 0x1 },
        { "weightedMode", "int", 4, 5, 1, 0x1 },
        { "inWeight", "float", 4, 5, 1, 0x1 },
        { "outWeight", "float", 4, 5, 1, 0x1 },
        { "m_PreInfinity", "int", 4, 2, 1, 0x1 },
        { "m_PostInfinity", "int", 4, 2, 1, 0x1 },
        { "m_RotationOrder", "int", 4, 2, 1, 0x1 },
    };
    ExpectTree(*tree, expected);

    const std::vector<uint8_t> bytes = Write(original);
    CurveOwner copy;
    FillCaches(copy.curve);
    ReadTypeTree(copy, *tree, bytes, "CurveOwner");
    ExpectSameKeys(original.curve, copy.curve);
    EXPECT_TRUE(CacheIsInvalid(copy.curve.m_Cache));
    EXPECT_TRUE(CacheIsInvalid(copy.curve.m_ClampCache));

    std::vector<uint8_t> swapped = bytes;
    std::string error;
    // The tree tells the swap where each value starts and how wide it is, which the bare bytes
    // cannot.
    ASSERT_TRUE(ContentBuilder::SwapObjectDataByteOrder(*tree, swapped, &error)) << error;
    // Makes sure the swap changed something, as otherwise the read below would prove nothing about
    // byte order.
    ASSERT_NE(bytes, swapped);
    CurveOwner fromBigEndian;
    ReadTypeTree(fromBigEndian, *tree, swapped, "CurveOwner", kTransferSwapEndianess);
    ExpectSameKeys(original.curve, fromBigEndian.curve);
}

TEST(CurveTransfer, KeysStoredWithoutWeightsLoadUnweightedWithOneThird)
{
    OldCurveOwner old;
    OldKey a = { 0.0f, 5.0f, 1.0f, 2.0f };
    OldKey b = { 2.0f, 6.0f, 3.0f, 4.0f };
    old.curve.m_Curve.push_back(a);
    old.curve.m_Curve.push_back(b);
    std::shared_ptr<TypeTree> tree = BuildTree(old, "CurveOwner");
    const std::vector<uint8_t> bytes = Write(old);
    // Count, two keys of four floats and two infinity ints: 4 + 32 + 8 = 44 bytes, which confirms
    // that the data has neither weights nor a rotation order.
    ASSERT_EQ(4u + 2 * 16u + 8u, bytes.size());

    CurveOwner loaded;
    // Keys already in the curve are replaced by the stored ones.
    const Keyframe previous[1] = { MakeKey(9, 9, 9, 9, kBothWeighted, 0.7f, 0.7f) };
    loaded.curve.Assign(previous, previous + 1);
    loaded.curve.SetRotationOrder(OrderYXZ);
    ReadTypeTree(loaded, *tree, bytes, "CurveOwner");
    ASSERT_EQ(2, loaded.curve.GetKeyCount());
    const Keyframe& second = loaded.curve.GetKey(1);
    EXPECT_EQ(2.0f, second.time);
    EXPECT_EQ(6.0f, second.value);
    EXPECT_EQ(3.0f, second.inSlope);
    EXPECT_EQ(4.0f, second.outSlope);
    // The mode and both weights are absent from the stored keys, so these values have to be
    // supplied on load.
    EXPECT_EQ(kNotWeighted, second.weightedMode);
    EXPECT_EQ(kDefaultWeight, second.inWeight);
    EXPECT_EQ(kDefaultWeight, second.outWeight);
    EXPECT_EQ(5.0f, loaded.curve.GetKey(0).value);
    // The stored numbers 2 and 0 arrive unchanged, with no remapping for the older version.
    EXPECT_EQ(2, loaded.curve.GetPreInfinity());
    EXPECT_EQ(0, loaded.curve.GetPostInfinity());
    // Absent in the stored layout: keeps its value.
    EXPECT_EQ(OrderYXZ, loaded.curve.GetRotationOrder());
}

TEST(CurveTransfer, ACorruptKeyCountFailsTheReadInsteadOfAllocating)
{
    std::vector<uint8_t> bytes;
    // At 28 bytes a key this count would call for about 7.5 billion bytes, so it has to be
    // rejected against the data that is left before any memory is reserved.
    AppendInt(bytes, 0x10000000);   // 268 million keys in 16 bytes
    AppendInt(bytes, 1);
    AppendInt(bytes, 1);
    AppendInt(bytes, 0);
    // Has to exist before the read, since it is what records the error looked for at the end.
    LogCapture log;
    // Starts with three keys, so a count of 0 afterwards shows that a failed read empties the
    // curve and does not leave the old keys behind.
    CurveOwner owner = MakeThreeKeyCurve();
    ReadBinary(owner, bytes);
    EXPECT_EQ(0, owner.curve.GetKeyCount());
    EXPECT_GE(log.Count(LogExpectation().Type(kLogTypeError).MessageContains("is corrupted!")), 1u);
}

// Eight keys of 16 bytes (128), sixteen times of 2 (32), the mode (4) and two counts (2) make 166,
// and padding brings that to 168.
TEST(GradientTransfer, TheDefaultGradientWrites168BytesInTheExactLayout)
{
    GradientOwner owner;
    const std::vector<uint8_t> bytes = Write(owner);
    ASSERT_EQ(168u, bytes.size());

    std::vector<uint8_t> expected;
    for (int i = 0; i < 8; ++i)
    {
        const float c = i < 2 ? 1.0f : 0.0f;
        AppendFloat(expected, c);
        AppendFloat(expected, c);
        AppendFloat(expected, c);
        AppendFloat(expected, c);
    }
    const uint16_t times[8] = { 0, 65535, 0, 0, 0, 0, 0, 0 };
    // Colour times and alpha times are two separate runs of eight with the same defaults, so one
    // table is written twice.
    for (int pass = 0; pass < 2; ++pass)
        for (uint16_t t : times)
        {
            expected.push_back((uint8_t)t);
            expected.push_back((uint8_t)(t >> 8));
        }
    AppendInt(expected, 0);         // mode
    expected.push_back(2);          // colour keys
    expected.push_back(2);          // alpha keys
    // The last two bytes are the padding, and they must be written as zeros for the output to be
    // repeatable.
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(expected, bytes);
}

TEST(GradientTransfer, RoundTripsThroughEveryBackend)
{
    GradientOwner original;
    Gradient& g = original.gradient;
    // Fills all eight slots although only 5 colour and 3 alpha keys are in use, because the unused
    // slots are stored too and must survive. The alpha times fall from 60000 to 53000, so a reader
    // that sorted them would fail.
    for (int i = 0; i < 8; ++i)
    {
        g.m_Keys[i] = ColorRGBAf(0.1f * i, 0.2f, 1.0f - 0.1f * i, 0.05f * i);
        g.m_ColorTimes[i] = (uint16_t)(1000 * i);
        g.m_AlphaTimes[i] = (uint16_t)(60000 - 1000 * i);
    }
    g.SetMode(1);
    g.SetNumColorKeys(5);
    g.SetNumAlphaKeys(3);

    const std::vector<uint8_t> bytes = Write(original);
    ASSERT_EQ(168u, bytes.size());
    GradientOwner exact;
    EXPECT_EQ(168u, ReadBinary(exact, bytes));
    EXPECT_EQ(g, exact.gradient);

    std::shared_ptr<TypeTree> tree = BuildTree(original, "GradientOwner");
    GradientOwner converted;
    ReadTypeTree(converted, *tree, bytes, "GradientOwner");
    EXPECT_EQ(g, converted.gradient);

    std::vector<uint8_t> swapped = bytes;
    std::string error;
    ASSERT_TRUE(ContentBuilder::SwapObjectDataByteOrder(*tree, swapped, &error)) << error;
    GradientOwner fromBigEndian;
    ReadTypeTree(fromBigEndian, *tree, swapped, "GradientOwner", kTransferSwapEndianess);
    EXPECT_EQ(g, fromBigEndian.gradient);
}

TEST(GradientTransfer, TheTreeNamesKeysColorRGBAWithFloatChildren)
{
    GradientOwner owner;
    std::shared_ptr<TypeTree> tree = BuildTree(owner, "GradientOwner");
    // Base, gradient, 8 keys of 5 nodes, 16 times, mode, two counts.
    ASSERT_EQ(2u + 40u + 16u + 3u, tree->GetNodeCount());
    const TypeTreeIterator gradient = tree->Root().Children();
    EXPECT_STREQ("gradient", gradient.Name());
    EXPECT_STREQ("Gradient", gradient.Type());
    EXPECT_EQ(2, gradient.GetNode()->m_Version);
    // The size recorded in the tree is 166, the sum of the fields, and leaves out the two padding
    // bytes that the written data has.
    EXPECT_EQ(168 - 2, gradient.GetNode()->m_ByteSize);
    EXPECT_NE(0u, gradient.GetNode()->m_MetaFlag & kTransferMetaChildAligns);

    // The path is relative to the gradient node, so it carries no "gradient" prefix.
    const TypeTreeIterator key3 = gradient.FindByPath("key3");
    ASSERT_FALSE(key3.IsNull());
    EXPECT_STREQ("ColorRGBA", key3.Type());
    EXPECT_EQ(16, key3.GetNode()->m_ByteSize);
    EXPECT_EQ(0x200001u, key3.GetNode()->m_MetaFlag);
    const char* const channels[4] = { "r", "g", "b", "a" };
    TypeTreeIterator channel = key3.Children();
    for (const char* name : channels)
    {
        // Ends the test if a channel is missing, before the null iterator would be used.
        ASSERT_FALSE(channel.IsNull());
        EXPECT_STREQ(name, channel.Name());
        EXPECT_STREQ("float", channel.Type());
        EXPECT_EQ(1u, channel.GetNode()->m_MetaFlag & 1u);
        channel = channel.Next();
    }
    const TypeTreeIterator atime7 = gradient.FindByPath("atime7");
    EXPECT_STREQ("UInt16", atime7.Type());
    EXPECT_EQ(1u, atime7.GetNode()->m_MetaFlag);
    EXPECT_STREQ("int", gradient.FindByPath("m_Mode").Type());
    const TypeTreeIterator alphaCount = gradient.FindByPath("m_NumAlphaKeys");
    EXPECT_STREQ("UInt8", alphaCount.Type());
    EXPECT_EQ(0x4001u, alphaCount.GetNode()->m_MetaFlag);
    // Nothing follows the last count: the padding gets no node of its own.
    EXPECT_TRUE(alphaCount.Next().IsNull());
}

TEST(GradientTransfer, VersionOneKeysAreBytesDividedBy255)
{
    OldGradientOwner old;
    // key0 bytes (255, 128, 0, 255) in stream order.
    const uint8_t key0[4] = { 255, 128, 0, 255 };
    // Copying into the word fixes the order in memory, so the written stream holds r, g, b, a
    // whatever the numeric value of the word is.
    std::memcpy(&old.gradient.keys[0].rgba, key0, 4);
    const uint8_t key1[4] = { 0, 51, 102, 0 };
    std::memcpy(&old.gradient.keys[1].rgba, key1, 4);
    old.gradient.ctimes[1] = 65535;
    old.gradient.atimes[1] = 30000;
    // Two of each is enough to keep the repair from running. It would otherwise reset the alpha
    // time 30000 to 65535 and overwrite the alpha of key 1.
    old.gradient.colorCount = 2;
    old.gradient.alphaCount = 2;
    std::shared_ptr<TypeTree> tree = BuildTree(old, "GradientOwner");
    // Confirms that the stored tree really carries the old version, on which the whole conversion
    // depends.
    ASSERT_EQ(1, tree->Root().Children().GetNode()->m_Version);
    const std::vector<uint8_t> bytes = Write(old);

    GradientOwner loaded;
    ReadTypeTree(loaded, *tree, bytes, "GradientOwner");
    const ColorRGBAf& k0 = loaded.gradient.GetKey(0);
    EXPECT_EQ(1.0f, k0.r);
    EXPECT_FLOAT_EQ(0.5019608f, k0.g);
    EXPECT_EQ(128.0f / 255.0f, k0.g);
    EXPECT_EQ(0.0f, k0.b);
    EXPECT_EQ(1.0f, k0.a);
    // 51 / 255 is 0.2 and 102 / 255 is 0.4, compared exactly, so the conversion has to produce the
    // nearest float.
    EXPECT_EQ(0.2f, loaded.gradient.GetKey(1).g);
    EXPECT_EQ(0.4f, loaded.gradient.GetKey(1).b);
    EXPECT_EQ(30000, loaded.gradient.GetAlphaTime(1));

    // Written big-endian: every value reversed except the key bytes, which a colour of bytes
    // keeps in the order r, g, b, a whatever the machine.
    std::vector<uint8_t> swapped = bytes;
    std::string error;
    ASSERT_TRUE(ContentBuilder::SwapObjectDataByteOrder(*tree, swapped, &error)) << error;
    // The swap treats each "rgba" as an integer and reverses it, so (255, 128, 0, 255) became
    // (255, 0, 128, 255). Reversing each group again restores the stream order. The keys come
    // first in the data, so key n starts at offset 4 * n.
    for (size_t key = 0; key < 8; ++key)
        std::reverse(swapped.begin() + 4 * key, swapped.begin() + 4 * key + 4);
    ASSERT_EQ(255, swapped[0]);
    ASSERT_EQ(128, swapped[1]);
    GradientOwner fromBigEndian;
    ReadTypeTree(fromBigEndian, *tree, swapped, "GradientOwner", kTransferSwapEndianess);
    EXPECT_EQ(loaded.gradient, fromBigEndian.gradient);
}

TEST(GradientTransfer, StoredKeyCountsBelowTwoAreRepaired)
{
    GradientOwner stored;
    stored.gradient.m_Keys[0] = ColorRGBAf(0.25f, 0.5f, 0.75f, 0.4f);
    stored.gradient.m_Keys[1] = ColorRGBAf(0.9f, 0.9f, 0.9f, 0.9f);
    stored.gradient.m_AlphaTimes[0] = 500;
    stored.gradient.m_AlphaTimes[1] = 600;
    // Only the alpha count is broken, so the colour keys show that the two repairs are
    // independent.
    stored.gradient.SetNumAlphaKeys(0);
    const std::vector<uint8_t> bytes = Write(stored);
    std::shared_ptr<TypeTree> tree = BuildTree(stored, "GradientOwner");

    GradientOwner exact;
    ReadBinary(exact, bytes);
    GradientOwner converted;
    ReadTypeTree(converted, *tree, bytes, "GradientOwner");
    // Both readers have to finish with the same repair, whichever way the data came in. Pointers
    // are used so that the loop inspects the loaded gradients themselves.
    for (const Gradient* g : { &exact.gradient, &converted.gradient })
    {
        EXPECT_EQ(2, g->GetNumAlphaKeys());
        EXPECT_EQ(0.4f, g->GetKey(1).a);        // key0's alpha copied
        EXPECT_EQ(0.9f, g->GetKey(1).r);        // colours untouched
        // The stored times 500 and 600 are replaced by the two ends of the range, so the single
        // remaining alpha value spans the whole gradient.
        EXPECT_EQ(0, g->GetAlphaTime(0));
        EXPECT_EQ(65535, g->GetAlphaTime(1));
        EXPECT_EQ(2, g->GetNumColorKeys());
    }

    // Counts beyond the eight keys come only from corrupt data: clamped.
    std::vector<uint8_t> corrupt = bytes;
    // Offset 164 follows 128 bytes of keys, 32 of times and 4 of mode. It holds the colour count,
    // with the alpha count right after it. Both 200 and 9 exceed the eight slots and must come
    // back as 8, or later loops would index past the arrays.
    corrupt[164] = 200;
    corrupt[165] = 9;
    GradientOwner clamped;
    ReadBinary(clamped, corrupt);
    EXPECT_EQ(8, clamped.gradient.GetNumColorKeys());
    EXPECT_EQ(8, clamped.gradient.GetNumAlphaKeys());
}

TEST(ColorTransfer, FloatAndByteColoursRoundTripAndKeepByteOrder)
{
    ColorOwner owner;
    // Values outside 0..1 are used on purpose, since float colours must be stored without
    // clamping.
    owner.color = ColorRGBAf(0.125f, -2.0f, 1e6f, 0.5f);
    owner.bytes = ColorRGBA(1, 2, 3, 4);
    const std::vector<uint8_t> bytes = Write(owner);
    ASSERT_EQ(20u, bytes.size());
    EXPECT_EQ(1, bytes[16]);
    EXPECT_EQ(2, bytes[17]);
    EXPECT_EQ(3, bytes[18]);
    EXPECT_EQ(4, bytes[19]);

    ColorOwner exact;
    ReadBinary(exact, bytes);
    EXPECT_EQ(owner.color, exact.color);
    EXPECT_EQ(owner.bytes, exact.bytes);

    std::shared_ptr<TypeTree> tree = BuildTree(owner, "ColorOwner");
    const TypeTreeIterator color = tree->Root().Children();
    EXPECT_STREQ("ColorRGBA", color.Type());
    EXPECT_EQ(0x200000u, color.GetNode()->m_MetaFlag);
    // Both colour forms share one type name, so the version and the children are what set them
    // apart: this one is version 2 with a single "rgba" word.
    const TypeTreeIterator byteColor = color.Next();
    EXPECT_STREQ("ColorRGBA", byteColor.Type());
    EXPECT_EQ(2, byteColor.GetNode()->m_Version);
    EXPECT_STREQ("rgba", byteColor.Children().Name());
    EXPECT_STREQ("unsigned int", byteColor.Children().Type());
    EXPECT_EQ(4, byteColor.GetNode()->m_ByteSize);

    ColorOwner converted;
    ReadTypeTree(converted, *tree, bytes, "ColorOwner");
    EXPECT_EQ(owner.color, converted.color);
    EXPECT_EQ(owner.bytes, converted.bytes);

    // A big-endian file: the floats reversed, the colour bytes in stream order r, g, b, a. The
    // reader reverses the "rgba" word and then once more, so the bytes stay as they were stored.
    std::vector<uint8_t> swapped = bytes;
    std::string error;
    ASSERT_TRUE(ContentBuilder::SwapObjectDataByteOrder(*tree, swapped, &error)) << error;
    // The swap reversed the word to 4, 3, 2, 1, and the next line puts it back in stream order to
    // match how such a file is stored.
    ASSERT_EQ(4, swapped[16]);
    std::reverse(swapped.begin() + 16, swapped.begin() + 20);
    // Only the first 16 bytes are compared, to show that the floats did change order and really
    // need the swapping reader.
    ASSERT_NE(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), std::vector<uint8_t>(swapped.begin(), swapped.begin() + 16));
    ColorOwner fromBigEndian;
    ReadTypeTree(fromBigEndian, *tree, swapped, "ColorOwner", kTransferSwapEndianess);
    EXPECT_EQ(owner.color, fromBigEndian.color);
    // Compared with literals, so the check does not depend on the earlier write having been right.
    EXPECT_EQ(ColorRGBA(1, 2, 3, 4), fromBigEndian.bytes);
}

TEST(ColorTransfer, TheReferenceVisitorHasNothingToVisit)
{
    // Counts the references that a remap pass reports and hands each id back unchanged, so a visit
    // would leave its mark in calls and nowhere else.
    struct Functor : GenerateIDFunctor
    {
        int calls = 0;
        int32_t GenerateID(int32_t id, uint32_t) override
        {
            ++calls;
            return id;
        }
    } functor;
    ColorOwner colors;
    // A curve with keys is used, so the visitor has array elements to pass over and not just an
    // empty list.
    CurveOwner curve = MakeThreeKeyCurve();
    GradientOwner gradient;
    PPtrRemapTransfer remap(0, &functor, true);
    remap.TransferObjectRoot(colors, "ColorOwner");
    remap.TransferObjectRoot(curve, "CurveOwner");
    remap.TransferObjectRoot(gradient, "GradientOwner");
    EXPECT_EQ(0, functor.calls);
    // The pass runs over the live object, so this also checks that it did not resize the key
    // array.
    EXPECT_EQ(3, curve.curve.GetKeyCount());
}
