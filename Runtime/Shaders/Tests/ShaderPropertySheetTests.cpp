// The property sheet: typed ranges and value offsets, colour conversion, arrays and their caps,
// texture properties with their derived vectors, pending properties, hashes, and the flattened
// form (hand-written bytes, bad input).

#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace
{
    // Stands in for the colour space query. With 1 returned, the sheet converts colour-flagged
    // values to linear as they are set; with 0 from the function below it stores them as given.
    int SheetTestLinear() { return 1; }
    int SheetTestGamma() { return 0; }

    // Gives each test its own empty sheet and a known colour space. Tests start in gamma, so a
    // test about conversion has to install SheetTestLinear itself.
    class ShaderPropertySheetTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The cleanup comes first so that names registered by an earlier test do not carry
            // over. Ids from PropertyNameToID are therefore looked up inside each test and not
            // kept in statics.
            CleanupFastPropertyNames();
            InitializeFastPropertyNames();
            SetActiveColorSpaceQuery(SheetTestGamma);
        }
        // Removes the query, which is global state, so that a linear query installed by one test
        // cannot change what later tests store.
        void TearDown() override { SetActiveColorSpaceQuery(nullptr); }

        ShaderPropertySheet sheet{kMemShader};
    };

    // Flatten receives a bare pointer and no length, so the buffer must be sized by
    // GetFlattenedSize on the same unchanged sheet just before.
    std::vector<uint8_t> FlattenSheet(const ShaderPropertySheet& sheet)
    {
        std::vector<uint8_t> bytes(sheet.GetFlattenedSize());
        sheet.Flatten(bytes.data());
        return bytes;
    }

    // Reads the stored bytes directly, past the conversion back to gamma that GetFloat makes, so
    // tests see what a colour-flagged set really wrote. The name must be present: a missing one
    // yields offset -1, which must not reach GetValueAt.
    float StoredFloat(const ShaderPropertySheet& sheet, int name)
    {
        float value;
        memcpy(&value, sheet.GetValueAt(sheet.GetFloatValueOffset(name)), 4);
        return value;
    }

    // Copies 16 bytes from the vector's offset, unconverted. For an array this is the first
    // element alone.
    std::vector<float> StoredVector(const ShaderPropertySheet& sheet, int name)
    {
        std::vector<float> value(4);
        memcpy(value.data(), sheet.GetValueAt(sheet.GetVectorValueOffset(name)), 16);
        return value;
    }

    // Writes the low byte first whatever the host's byte order: 0x100014 becomes 14 00 10 00. The
    // hand-written flattened form depends on this.
    void AppendWord(std::vector<uint8_t>& out, uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back((uint8_t)(word >> (8 * i)));
    }
    // Appends the float's bit pattern, not its numeric value: memcpy moves the bits into a word
    // without breaking aliasing rules.
    void AppendFloat(std::vector<uint8_t>& out, float value)
    {
        uint32_t word;
        memcpy(&word, &value, 4);
        AppendWord(out, word);
    }
}

TEST_F(ShaderPropertySheetTest, EmptySheetFindsNothingAndFlattensToThirtyTwoBytes)
{
    EXPECT_EQ(sheet.FindPropertyIndex(5, ShaderPropertySheet::kFloat), -1);
    EXPECT_EQ(sheet.GetTextureValueOffset(5), -1);
    EXPECT_FALSE(sheet.HasProperty(5));
    // With no properties the hashes are plain zero and not the hash seed, which is what lets the
    // flattened empty sheet below be all zero bytes.
    sheet.UpdateHash();
    EXPECT_EQ(sheet.GetHash(), 0u);
    EXPECT_EQ(sheet.GetLayoutHash(), 0u);
    // The 32 bytes are the fixed part: six range words (24 bytes) and two hash words (8 bytes).
    EXPECT_EQ(FlattenSheet(sheet), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(sheet.GetFlag(), 1u);
    EXPECT_EQ(sheet.GetRefCount(), 1);
}

// Properties are grouped by type whatever the order of addition; offsets stay with their values.
TEST_F(ShaderPropertySheetTest, TypedRangesKeepValuesInPlaceWhileNamesAreInserted)
{
    // The calls below mix the types on purpose: the order of addition decides the value offsets,
    // while the type decides the index.
    const float v[4] = {1, 2, 3, 4};
    sheet.SetVector(10, v, 0);
    sheet.SetBuffer(11, 77, 0);
    sheet.SetFloat(12, 0, 0.25f);
    sheet.SetFloat(10, 0, 0.5f); // same name as the vector, its own range
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.GetPtr()[i] = (float)i;
    sheet.SetMatrix(13, m, 0);

    // The ranges follow the order float, vector, matrix, texture, buffer, and each starts where
    // the one before it ends. Here they are [0,2), [2,3), [3,4), an empty [4,4) for textures, and
    // [4,5).
    EXPECT_EQ(sheet.GetRangeStart(ShaderPropertySheet::kFloat), 0);
    EXPECT_EQ(sheet.GetRangeEnd(ShaderPropertySheet::kFloat), 2);
    EXPECT_EQ(sheet.GetRangeEnd(ShaderPropertySheet::kVector), 3);
    EXPECT_EQ(sheet.GetRangeEnd(ShaderPropertySheet::kMatrix), 4);
    EXPECT_EQ(sheet.GetRangeEnd(ShaderPropertySheet::kTexture), 4);
    EXPECT_EQ(sheet.GetPropertyCount(), 5);
    EXPECT_EQ(sheet.FindPropertyIndex(12, ShaderPropertySheet::kFloat), 0) << "order of addition within a range";
    EXPECT_EQ(sheet.FindPropertyIndex(10, ShaderPropertySheet::kFloat), 1);
    // The vector was added first yet has index 2, because the two floats were inserted before it.
    // An index is thus valid only until the next property is added.
    EXPECT_EQ(sheet.FindVectorIndex(10), 2);
    EXPECT_EQ(sheet.FindPropertyIndex(11, ShaderPropertySheet::kBuffer), 4);
    EXPECT_EQ(sheet.FindPropertyIndex(12, ShaderPropertySheet::kVector), -1);

    // Values were appended in call order: vector at 0, buffer at 16, floats at 20 and 24, matrix at 28.
    EXPECT_EQ(sheet.GetVectorValueOffset(10), 0);
    EXPECT_EQ(sheet.GetBufferValueOffset(11), 16);
    EXPECT_EQ(sheet.GetFloatValueOffset(12), 20);
    EXPECT_EQ(sheet.GetFloatValueOffset(10), 24);
    EXPECT_EQ(sheet.GetMatrixValueOffset(13), 28);
    // 16 for the vector, 4 for the buffer, 4 + 4 for the floats and 64 for the matrix make 92,
    // with no padding between values.
    EXPECT_EQ(sheet.GetValueBytes(), 92u);
    EXPECT_EQ(StoredVector(sheet, 10), std::vector<float>({1, 2, 3, 4}));
    EXPECT_EQ(StoredFloat(sheet, 10), 0.5f);
    EXPECT_EQ(memcmp(sheet.GetValueAt(28), m.GetPtr(), 64), 0);
    // A single value is described as an array of one, so element counts read from descriptors need
    // no special case for it.
    EXPECT_EQ(ShaderPropertySheet::DescriptorArraySize(sheet.GetDescriptor(0)), 1);

    // Setting again overwrites in place; flags bit 1 appends a second entry without searching.
    sheet.SetFloat(12, 0, 0.75f);
    EXPECT_EQ(sheet.GetPropertyCount(), 5);
    EXPECT_EQ(StoredFloat(sheet, 12), 0.75f);
    sheet.SetFloat(12, ShaderPropertySheet::kFlagKnownAbsent, 9.0f);
    // Name 12 now has two float entries. The flag is a promise by the caller that the name is
    // missing, and nothing checks it.
    EXPECT_EQ(sheet.GetRangeEnd(ShaderPropertySheet::kFloat), 3);
}

// Follows one colour-flagged float through the pieces of the conversion curve, then a vector, then
// the same kind of set in gamma space.
TEST_F(ShaderPropertySheetTest, ColourFlaggedValuesConvertInLinearSpaceAndStayFlagged)
{
    SetActiveColorSpaceQuery(SheetTestLinear);
    sheet.SetFloat(1, ShaderPropertySheet::kFlagColor, 0.5f);
    // The sRGB curve gives ((0.5 + 0.055) / 1.055)^2.4, about 0.21404. GetFloat on the next line
    // applies the inverse and returns the 0.5 that was set.
    EXPECT_NEAR(StoredFloat(sheet, 1), 0.2140411f, 1e-6f);
    EXPECT_NEAR(sheet.GetFloat(sheet.FindPropertyIndex(1, ShaderPropertySheet::kFloat)), 0.5f, 1e-6f);
    // The flags argument is 0 here, but the colour bit kept in the descriptor from the first set
    // still makes the value convert.
    sheet.SetFloat(1, 0, 1.0f);
    EXPECT_EQ(StoredFloat(sheet, 1), 1.0f) << "later sets convert too; 1 stays 1";
    sheet.SetFloat(1, 0, 2.0f);
    // Above 1 the curve is a plain power of 2.2, so 2 is stored as about 4.59.
    EXPECT_EQ(StoredFloat(sheet, 1), powf(2.0f, 2.2f));
    sheet.SetFloat(1, 0, -0.5f);
    // Negative input stays on the linear segment near zero: -0.5 / 12.92 is about -0.0387. Reading
    // it back does not restore -0.5, so a round trip loses negative values.
    EXPECT_EQ(StoredFloat(sheet, 1), -0.5f / 12.92f);
    EXPECT_EQ(sheet.GetFloat(0), 0.0f) << "negative linear values read back as 0";

    const float colour[4] = {0.5f, 1.0f, 0.0f, 0.5f};
    sheet.SetVector(2, colour, ShaderPropertySheet::kFlagColor);
    const std::vector<float> stored = StoredVector(sheet, 2);
    EXPECT_NEAR(stored[0], 0.2140411f, 1e-6f);
    EXPECT_EQ(stored[1], 1.0f);
    EXPECT_EQ(stored[2], 0.0f);
    EXPECT_EQ(stored[3], 0.5f) << "alpha is stored as given";
    float back[4];
    sheet.GetVector(sheet.FindVectorIndex(2), back);
    // GetVector undoes the conversion on the colour channels and passes alpha through, so the
    // caller gets back the values it set.
    EXPECT_NEAR(back[0], 0.5f, 1e-6f);
    EXPECT_EQ(back[3], 0.5f);

    // A plain vector is never converted; in gamma space nothing is.
    sheet.SetVector(3, colour, 0);
    EXPECT_EQ(StoredVector(sheet, 3)[0], 0.5f);
    SetActiveColorSpaceQuery(SheetTestGamma);
    sheet.SetFloat(4, ShaderPropertySheet::kFlagColor, 0.5f);
    EXPECT_EQ(StoredFloat(sheet, 4), 0.5f);
    // The colour bit is recorded in gamma space too, although the value was stored unconverted.
    EXPECT_NE(sheet.GetDescriptor(sheet.FindPropertyIndex(4, ShaderPropertySheet::kFloat)) & ShaderPropertySheet::kColorBit, 0u);
}

// Writes single components of a property that does not exist at first, then of the one the first
// write made.
TEST_F(ShaderPropertySheetTest, VectorComponentStartsFromStoredOrDefaultValue)
{
    SetActiveColorSpaceQuery(SheetTestLinear);
    const float defaults[4] = {1.0f, 0.5f, 0.5f, 0.25f};
    // The property is missing, so the other three components come from the defaults. Component 0
    // takes 0.5 in place of the default 1.0 and is converted with the rest of the colour channels.
    sheet.SetVectorComponent(7, 0, defaults, ShaderPropertySheet::kFlagColor, 0.5f);
    std::vector<float> stored = StoredVector(sheet, 7);
    EXPECT_NEAR(stored[0], 0.2140411f, 1e-6f);
    EXPECT_NEAR(stored[1], 0.2140411f, 1e-6f) << "the default's colour channels are converted";
    EXPECT_EQ(stored[3], 0.25f);
    // Now the property exists and the defaults are ignored. If the stored vector were converted
    // again, its 0.2140411 would drop to about 0.038, which the check on stored[1] would catch.
    sheet.SetVectorComponent(7, 3, defaults, 0, 0.5f);
    stored = StoredVector(sheet, 7);
    EXPECT_EQ(stored[3], 0.5f) << "alpha is never converted";
    EXPECT_NEAR(stored[1], 0.2140411f, 1e-6f) << "the stored bytes are the start, not converted again";
    sheet.SetVectorComponent(7, 4, defaults, 0, 9.0f);
    EXPECT_EQ(StoredVector(sheet, 7), stored) << "a component outside 0..3 changes nothing";
}

TEST_F(ShaderPropertySheetTest, ArraysAreCappedWithWarnings)
{
    // The names are registered strings, not bare numbers as in other tests, because the warnings
    // print them.
    const int bigName = PropertyNameToID("_BigArray");
    std::vector<float> data(2000, 3.0f);
    {
        LogCapture log;
        // The call still succeeds with a shortened array. The count sits above the 20 offset bits
        // in the descriptor, and 1023 is the largest number ten bits hold.
        const int index = sheet.SetArray(bigName, ShaderPropertySheet::kFloat, data.data(), 2000);
        ASSERT_GE(index, 0);
        EXPECT_EQ(ShaderPropertySheet::DescriptorArraySize(sheet.GetDescriptor(index)), 1023);
        EXPECT_EQ(sheet.GetValueBytes(), 1023u * 4);
        log.Expect(kLogTypeWarning, "Property (_BigArray) exceeds maximum allowed array size (2000). Cap to (1023).");
    }
    const int smallName = PropertyNameToID("_SmallArray");
    const float four[4][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}};
    const int index = sheet.SetArray(smallName, ShaderPropertySheet::kVector, four, 4);
    std::vector<float> many(1023 * 4, 8.0f);
    {
        LogCapture log;
        // An existing array keeps the size it was created with. Values lie back to back, so
        // writing more than four vectors would run past this property's bytes.
        EXPECT_EQ(sheet.SetArray(smallName, ShaderPropertySheet::kVector, many.data(), 1023), index);
        log.Expect(kLogTypeWarning, "Property (_SmallArray) exceeds previous array size (1023 vs 4). Cap to previous size.");
    }
    EXPECT_EQ(StoredVector(sheet, smallName)[0], 8.0f);
    // This pointer into the value bytes stays usable below because the later sets rewrite the same
    // array and append nothing. Adding a property could move the storage.
    const float* values = (const float*)sheet.GetValueAt(sheet.GetVectorValueOffset(smallName));
    EXPECT_EQ(values[15], 8.0f);
    // 1023 floats take 4092 bytes and four vectors take 64, 4156 in all.
    EXPECT_EQ(sheet.GetValueBytes(), 1023u * 4 + 64) << "four elements written, nothing beyond";

    // Fewer elements keep the rest; no data zeroes; count 0 changes nothing.
    const float one[4] = {5, 5, 5, 5};
    // Only the first vector, values[0] to values[3], is replaced; values[4] belongs to the second
    // and keeps its 8.
    sheet.SetArray(smallName, ShaderPropertySheet::kVector, one, 1);
    EXPECT_EQ(values[0], 5.0f);
    EXPECT_EQ(values[4], 8.0f);
    // Null data with a count of 2 clears two vectors, values[0] to values[7]. The third, starting
    // at values[8], is untouched.
    sheet.SetArray(smallName, ShaderPropertySheet::kVector, nullptr, 2);
    EXPECT_EQ(values[0], 0.0f);
    EXPECT_EQ(values[7], 0.0f);
    EXPECT_EQ(values[8], 8.0f);
    // A count of 0 returns -1 even though the property exists, so -1 from SetArray does not prove
    // that a name is missing.
    EXPECT_EQ(sheet.SetArray(smallName, ShaderPropertySheet::kVector, one, 0), -1);
}

// Offsets have 20 bits: a sheet never takes values past 1 MiB, where they would alias others.
TEST_F(ShaderPropertySheetTest, ValueBytesPastOneMebibyteAreRefused)
{
    // Holds one full array of 1023 matrices, 16 floats each. The smaller sets below read from its
    // start.
    std::vector<float> data(1023 * 16, 1.0f);
    for (int name = 100; name < 100 + 16; ++name)
        ASSERT_GE(sheet.SetArray(name, ShaderPropertySheet::kMatrix, data.data(), 1023), 0);
    // 1024 bytes are left: 64 vectors fill the sheet exactly.
    ASSERT_GE(sheet.SetArray(200, ShaderPropertySheet::kVector, data.data(), 64), 0);
    // 16 arrays of 1023 * 64 bytes take 1047552, and 64 vectors add 1024, which gives exactly
    // 1048576. Reaching the limit is allowed; going past it is not.
    EXPECT_EQ(sheet.GetValueBytes(), 1u << 20);
    LogCapture log;
    sheet.SetFloat(1, 0, 1.0f);
    sheet.SetVector(2, data.data(), 0);
    FastTexturePropertyName texture(3);
    // A texture would need room for its own value and for its derived vectors. It is refused as a
    // whole, with one message and no partly added property.
    sheet.SetTextureFromId(texture, 5, 4, 4, 0.25f, 0.25f);
    EXPECT_EQ(sheet.GetPropertyCount(), 17) << "refused properties leave the sheet as it was";
    EXPECT_EQ(sheet.GetValueBytes(), 1u << 20);
    // One error for each refused set: the float, the vector and the texture.
    log.Expect(kLogTypeError, "Property sheet cannot hold more than 1048576 bytes of values").Times(3);
}

// Walks one texture property through its life: the first set, a shift of the vector range, removal
// of the texture, and a write to one component.
TEST_F(ShaderPropertySheetTest, FirstTextureAddsThreeDerivedVectors)
{
    const int texName = PropertyNameToID("_MainTex");
    FastTexturePropertyName record(texName);
    // The arguments are the id, width, height and then the inverse width and height. The texel
    // size vector stores the two inverses first.
    sheet.SetTextureFromId(record, 42, 256, 128, 1.0f / 256, 1.0f / 128);
    EXPECT_EQ(sheet.GetRangeEnd(ShaderPropertySheet::kTexture) - sheet.GetRangeStart(ShaderPropertySheet::kTexture), 1);
    ASSERT_EQ(sheet.GetRangeEnd(ShaderPropertySheet::kVector) - sheet.GetRangeStart(ShaderPropertySheet::kVector), 3);
    const char* suffixes[3] = {"_MainTex_ST", "_MainTex_TexelSize", "_MainTex_HDR"};
    for (int i = 0; i < 3; ++i)
    {
        // The derived vectors lie next to each other in the order of the suffixes, and each
        // carries the derived bit that tells it from a vector set by a caller.
        const int index = sheet.GetRangeStart(ShaderPropertySheet::kVector) + i;
        EXPECT_EQ(sheet.GetName(index), PropertyNameToID(suffixes[i]));
        EXPECT_NE(sheet.GetDescriptor(index) & ShaderPropertySheet::kDerivedBit, 0u);
    }
    TextureProperty value;
    memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(texName)), sizeof(value));
    EXPECT_EQ(value.textureID, 42u);
    EXPECT_EQ(value.dimension, 2);
    EXPECT_EQ(value.declaredDimension, 1);
    EXPECT_EQ(value.defaultTextureName, -1);
    // These count from the start of the vector range, not from the start of the sheet, so
    // inserting floats leaves them correct.
    EXPECT_EQ(value.scaleOffsetIndex, 0);
    EXPECT_EQ(value.texelSizeIndex, 1);
    EXPECT_EQ(value.hdrIndex, 2);
    EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_MainTex_ST")), std::vector<float>({1, 1, 0, 0}));
    EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_MainTex_TexelSize")), std::vector<float>({1.0f / 256, 1.0f / 128, 256, 128}));
    EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_MainTex_HDR")), std::vector<float>({1, 1, 0, 0}));

    // Floats added later shift the vector range; the cached indices are relative to it.
    sheet.SetFloat(PropertyNameToID("_Glossiness"), 0, 0.5f);
    const float scale[2] = {2, 3}, offset[2] = {0.5f, 0.25f};
    // The new float moved the vector range to start at 1. Cached index 0 now means sheet index 1,
    // and the write must land there and not on the float.
    sheet.SetTextureScaleOffset(record, scale, offset);
    EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_MainTex_ST")), std::vector<float>({2, 3, 0.5f, 0.25f}));
    // Still three vectors: the set found the existing ones and added no second _MainTex_ST.
    EXPECT_EQ(sheet.GetRangeEnd(ShaderPropertySheet::kVector) - sheet.GetRangeStart(ShaderPropertySheet::kVector), 3);

    // Setting none keeps the scale and offset and resets the texel size.
    sheet.SetTextureFromId(record, 0, 0, 0, 0, 0);
    memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(texName)), sizeof(value));
    EXPECT_EQ(value.textureID, 0u);
    EXPECT_EQ(value.dimension, 0);
    EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_MainTex_ST")), std::vector<float>({2, 3, 0.5f, 0.25f}));
    // Without a texture the texel size becomes all ones, not zeros and not the old 256 by 128.
    EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_MainTex_TexelSize")), std::vector<float>({1, 1, 1, 1}));

    // Component writes start from the stored scale and offset.
    sheet.SetTextureScaleOffsetComponent(record, 3, 0.75f);
    // Components 0 and 1 are the scale and 2 and 3 the offset, so component 3 changes the vertical
    // offset alone.
    EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_MainTex_ST")), std::vector<float>({2, 3, 0.5f, 0.75f}));
}

TEST_F(ShaderPropertySheetTest, TextureWithDataSizeDerivesItsTexelSize)
{
    // One texture set by its pixel size, with the texel size vector that should come out.
    struct Case
    {
        uint32_t id;
        int width, height;
        bool flipped;
        std::vector<float> texel;
    };
    // The cases run in order on the same property, so each also shows that the values of the one
    // before are fully replaced.
    const Case cases[] = {
        {7, 320, 200, false, {1.0f / 320, 1.0f / 200, 320, 200}},
        {8, 64, 16, true, {1.0f / 64, -1.0f / 16, 64, 16}},  // top-down: negative vertical step
        {9, 0, 0, false, {0, 0, 0, 0}},                       // an empty size divides by nothing
    };
    const int texName = PropertyNameToID("_GrabbedFrame");
    FastTexturePropertyName record(texName);
    for (const Case& c : cases)
    {
        // Flipping negates the inverse height alone: 64 by 16 gives 1/64, -1/16, 64, 16. An empty
        // size gives four zeros while the texture stays bound, unlike setting no texture, which
        // gives four ones.
        sheet.SetTextureWithDataSize(record, c.id, c.width, c.height, c.flipped);
        TextureProperty value;
        memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(texName)), sizeof(value));
        EXPECT_EQ(value.textureID, c.id);
        EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_GrabbedFrame_TexelSize")), c.texel) << c.id;
    }
    EXPECT_EQ(sheet.GetRangeEnd(ShaderPropertySheet::kTexture) - sheet.GetRangeStart(ShaderPropertySheet::kTexture), 1) << "one property, rewritten";
}

TEST_F(ShaderPropertySheetTest, BindingInfoSetsTextureAndItsVectors)
{
    const int name = PropertyNameToID("_Lightmap");
    FastTexturePropertyName record(name);
    // The first four values are the id, dimension, binding word and binding flag read back below.
    // The last two groups are the texel size and HDR vectors, which are stored as given and not
    // computed.
    TextureBindingInfo info = {77, 2, 3, 1, {0, 0, 0}, {0.5f, 0.25f, 2, 4}, {2, 1, -1, 0}};
    sheet.SetTextureFromBindingInfo(record, info);
    TextureProperty value;
    memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(name)), sizeof(value));
    EXPECT_EQ(value.textureID, 77u);
    EXPECT_EQ(value.dimension, 2);
    EXPECT_EQ(value.bindingWord, 3u);
    EXPECT_EQ(value.bindingFlag, 1u);
    EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_Lightmap_TexelSize")), std::vector<float>({0.5f, 0.25f, 2, 4}));
    EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_Lightmap_HDR")), std::vector<float>({2, 1, -1, 0}));

    // No texture: the property is emptied, the vectors go back to their defaults.
    info.textureID = 0;
    // info still carries its dimension, flag and vectors. An id of 0 alone makes the sheet ignore
    // them and write the empty state.
    sheet.SetTextureFromBindingInfo(record, info);
    memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(name)), sizeof(value));
    EXPECT_EQ(value.textureID, 0u);
    EXPECT_EQ(value.dimension, 0);
    EXPECT_EQ(value.bindingFlag, 0u);
    EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_Lightmap_TexelSize")), std::vector<float>({1, 1, 1, 1}));
    EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_Lightmap_HDR")), std::vector<float>({1, 1, 0, 0}));
}

// The comparisons are exact, so a value merely close to 1 or 0 fails where the identity is
// expected.
TEST_F(ShaderPropertySheetTest, ScaleOffsetWithinRoundingOfIdentityIsStoredExactly)
{
    FastTexturePropertyName record(PropertyNameToID("_BumpMap"));
    // Scale and offset are judged as separate pairs, and a pair snaps only if both its components
    // are close. In the second case 1.1 keeps 1.0000005 from snapping; in the third the scale is
    // exact while 0.5 keeps the tiny offset beside it.
    const struct
    {
        float scale[2], offset[2], expected[4];
    } cases[] = {
        {{1.0000005f, 1.0f}, {0.0f, 0.0000001f}, {1, 1, 0, 0}},
        {{1.0000005f, 1.1f}, {0.0f, 0.1f}, {1.0000005f, 1.1f, 0.0f, 0.1f}},
        {{1.0f, 1.0f}, {0.0000001f, 0.5f}, {1, 1, 0.0000001f, 0.5f}},
    };
    for (const auto& c : cases)
    {
        sheet.SetTextureScaleOffset(record, c.scale, c.offset);
        EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_BumpMap_ST")), std::vector<float>(c.expected, c.expected + 4));
    }
}

TEST_F(ShaderPropertySheetTest, DimensionMismatchIsReportedAndStoredAnyway)
{
    const int name = PropertyNameToID("_Cube");
    // The 4 declares a cubemap property, as the message below shows. The -1 values mean no default
    // texture name and no cached indices of derived vectors.
    TextureProperty declared = {0, 0, 4, 0, 0, -1, -1, -1, -1};
    sheet.SetTextureProperty(name, declared);
    LogCapture log;
    // The mismatch is reported but does not stop the set: id, dimension and binding word are all
    // stored, so callers cannot rely on the declared dimension being the stored one.
    sheet.SetTextureWithDimension(name, 9, 2, 5);
    log.Expect(kLogTypeError, "Error assigning 2D texture to cubemap texture property '_Cube': Dimensions must match");
    TextureProperty value;
    memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(name)), sizeof(value));
    EXPECT_EQ(value.textureID, 9u);
    EXPECT_EQ(value.dimension, 2);
    EXPECT_EQ(value.bindingWord, 5u);
    sheet.SetTextureWithDimension(name, 10, 4, 0); // matching: no message
    // The argument is a texture id, not a property name: the property that holds texture 10 loses
    // it.
    sheet.ClearTextureId(10);
    memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(name)), sizeof(value));
    EXPECT_EQ(value.textureID, 0u);
    EXPECT_EQ(value.dimension, 4) << "only the id is cleared";
}

TEST_F(ShaderPropertySheetTest, ResolvedTextureNamesBuildTheSheetTheirNamesBuild)
{
    // A record whose derived names were looked up in advance names the vectors a lookup by the
    // texture's name makes, and textures set through such records give the same sheet, byte for
    // byte, as textures set by name.
    const int mainTex = PropertyNameToID("_MainTex"), alphaTex = PropertyNameToID("_AlphaTex");
    // Looks up the three derived names once, so that sets made through the record need not build
    // them from the texture's name again.
    FastTexturePropertyName main = ShaderPropertySheet::ResolveTextureName(mainTex);
    FastTexturePropertyName alpha = ShaderPropertySheet::ResolveTextureName(alphaTex);
    EXPECT_EQ(mainTex, main.name);
    EXPECT_EQ(PropertyNameToID("_MainTex_ST"), main.scaleOffsetName);
    EXPECT_EQ(PropertyNameToID("_MainTex_TexelSize"), main.texelSizeName);
    EXPECT_EQ(PropertyNameToID("_MainTex_HDR"), main.hdrName);
    EXPECT_EQ(PropertyNameToID("_AlphaTex_TexelSize"), alpha.texelSizeName);

    const float texel[4] = {0.25f, 0.5f, 4.0f, 2.0f};
    // Both sheets get the same calls in the same order. That matters because value offsets follow
    // the order of addition, and the comparison covers every byte.
    ShaderPropertySheet byName(kMemShader);
    byName.SetTextureWithDimension(mainTex, 7, 2, 3);
    // The texture set before this already made the derived texel size vector, so this finds it by
    // name and overwrites it instead of adding another.
    byName.SetVector(PropertyNameToID("_MainTex_TexelSize"), texel, 0);
    byName.SetTextureWithDimension(alphaTex, 8, 2, 0);
    byName.SetFloat(PropertyNameToID("_UseClipRect"), 0, 1.0f);
    sheet.SetTextureWithDimension(main, 7, 2, 3);
    sheet.SetVector(PropertyNameToID("_MainTex_TexelSize"), texel, 0);
    sheet.SetTextureWithDimension(alpha, 8, 2, 0);
    sheet.SetFloat(PropertyNameToID("_UseClipRect"), 0, 1.0f);
    // Equal bytes mean equal ranges, names, descriptors and values, so a difference in a derived
    // bit or an offset would show as well.
    EXPECT_EQ(FlattenSheet(byName), FlattenSheet(sheet));
    EXPECT_EQ(StoredVector(byName, PropertyNameToID("_AlphaTex_HDR")), StoredVector(sheet, PropertyNameToID("_AlphaTex_HDR")));
    TextureProperty value;
    memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(mainTex)), sizeof(value));
    EXPECT_EQ(7u, value.textureID);
    EXPECT_EQ(3u, value.bindingWord);
}

TEST_F(ShaderPropertySheetTest, CopiedTextureFindsItsDerivedVectorsByName)
{
    FastTexturePropertyName record(PropertyNameToID("_DetailTex"));
    ShaderPropertySheet source(kMemShader);
    source.SetTextureFromId(record, 5, 64, 64, 1.0f / 64, 1.0f / 64);
    const float scale[2] = {4, 4}, offset[2] = {0, 0};
    source.SetTextureScaleOffset(record, scale, offset);

    // Shifts the vector range of the destination, so its layout differs from that of the source
    // before the copy.
    sheet.SetFloat(1, 0, 1.0f);
    sheet.CopyTextureFrom(record, source);
    TextureProperty value;
    memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(record.name)), sizeof(value));
    EXPECT_EQ(value.textureID, 5u);
    // Indices cached in the source describe the source's vector range and could point at other
    // vectors here. They are reset to -1, which leaves the lookup by name.
    EXPECT_EQ(value.scaleOffsetIndex, -1);
    EXPECT_EQ(value.texelSizeIndex, -1);
    EXPECT_EQ(value.hdrIndex, -1);
    ASSERT_EQ(sheet.GetRangeEnd(ShaderPropertySheet::kVector) - sheet.GetRangeStart(ShaderPropertySheet::kVector), 3);
    // The vectors travel with the texture: this is the scale set on the source, not the default of
    // a new property.
    EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_DetailTex_ST")), std::vector<float>({4, 4, 0, 0}));
    EXPECT_NE(sheet.GetDescriptor(sheet.FindVectorIndex(PropertyNameToID("_DetailTex_ST"))) & ShaderPropertySheet::kDerivedBit, 0u);

    // With the cached indices at -1, this set has to find the copied vectors by name. Treating -1
    // as missing would add three more under the same names.
    sheet.SetTextureFromId(record, 6, 32, 32, 1.0f / 32, 1.0f / 32);
    EXPECT_EQ(sheet.GetRangeEnd(ShaderPropertySheet::kVector) - sheet.GetRangeStart(ShaderPropertySheet::kVector), 3) << "no second set of derived vectors";
    EXPECT_EQ(StoredVector(sheet, PropertyNameToID("_DetailTex_TexelSize"))[2], 32.0f);
}

// Committing pending properties gives the same sheet as adding them one by one in pending order.
TEST_F(ShaderPropertySheetTest, CommittedPendingPropertiesEqualPropertiesAddedInOrder)
{
    // The fixed seed makes every run draw the same sequence, and SCOPED_TRACE names the round, so
    // a failure can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE(round);
        DynamicPropertySheet dynamic(kMemShader);
        ShaderPropertySheet direct(kMemShader);
        // Up to five properties of any type are already in the ranges, so the commit has to merge
        // pending ones into ranges that hold entries.
        const int existing = (int)(random() % 6);
        for (int i = 0; i < existing; ++i)
        {
            const int type = (int)(random() % 5);
            dynamic.AddProperty(1000 + i, type, 1);
            direct.AddProperty(1000 + i, type, 1);
        }
        // Remembers which properties were requested as colour. The direct sheet is built without
        // the flag, so the bit is checked on its own after the commit.
        std::vector<std::pair<int, int>> coloured;
        const int pending = 1 + (int)(random() % 12);
        for (int i = 0; i < pending; ++i)
        {
            // Types 0 to 2 are float, vector and matrix. Textures are left out because the pending
            // list refuses them, as the last check of this test shows.
            const int type = (int)(random() % 3);
            // Eight names for up to twelve draws make repeats likely. A repeat of the same name
            // and type must return the first offset and append nothing, as the search in the
            // direct sheet does.
            const int name = 2000 + (int)(random() % 8);
            const bool colour = (random() & 1) != 0;
            const int offset = dynamic.GetOrAddProperty(name, type, 1, colour ? ShaderPropertySheet::kFlagColor : 0);
            int index = direct.FindPropertyIndex(name, type);
            if (index < 0)
                index = direct.AddProperty(name, type, 1);
            // The offset is final before the commit: the value bytes are reserved at once and only
            // the entry in the ranges waits. A value can thus be written through the offset
            // straight away.
            EXPECT_EQ(ShaderPropertySheet::DescriptorOffset(direct.GetDescriptor(index)), offset);
            if (colour)
                coloured.push_back({name, type});
        }
        EXPECT_TRUE(dynamic.HasPendingProperties());
        EXPECT_EQ(dynamic.FindPropertyIndex(2000, ShaderPropertySheet::kFloat), -1) << "pending properties are not in the ranges yet";
        dynamic.CommitPendingProperties();
        EXPECT_FALSE(dynamic.HasPendingProperties());
        ASSERT_EQ(dynamic.GetPropertyCount(), direct.GetPropertyCount());
        for (int t = 0; t <= ShaderPropertySheet::kTypeCount - 1; ++t)
            EXPECT_EQ(dynamic.GetRangeEnd(t), direct.GetRangeEnd(t));
        for (int i = 0; i < direct.GetPropertyCount(); ++i)
        {
            EXPECT_EQ(dynamic.GetName(i), direct.GetName(i));
            // The colour bit is masked out because it was not set on the direct side. Everything
            // else in the descriptor, offset and count included, must agree.
            EXPECT_EQ(dynamic.GetDescriptor(i) & ~(uint32_t)ShaderPropertySheet::kColorBit, direct.GetDescriptor(i));
        }
        // The flag may have come with a later request for a property that was already pending, and
        // it must survive the commit in that case too.
        for (const auto& [name, type] : coloured)
            EXPECT_NE(dynamic.GetDescriptor(dynamic.FindPropertyIndex(name, type)) & ShaderPropertySheet::kColorBit, 0u);
        EXPECT_EQ(dynamic.GetValueBytes(), direct.GetValueBytes());
    }
    DynamicPropertySheet dynamic(kMemShader);
    EXPECT_EQ(dynamic.GetOrAddProperty(1, ShaderPropertySheet::kTexture, 1, 0), -1) << "textures never wait in the pending list";
}

TEST_F(ShaderPropertySheetTest, FlattenedFormMatchesHandWrittenBytes)
{
    sheet.SetFloat(3, 0, 0.5f);
    const float v[4] = {1, 2, 3, 4};
    sheet.SetVector(4, v, 0);
    sheet.SetBuffer(5, 0xABCD, 0);
    sheet.UpdateHash();

    std::vector<uint8_t> expected;
    // Six range words: the start of the floats, then the end of each of the five types. The
    // repeated 2 says that there are no matrices and no textures.
    for (uint32_t r : {0u, 1u, 2u, 2u, 2u, 3u})
        AppendWord(expected, r);
    for (uint32_t n : {3u, 4u, 5u})
        AppendWord(expected, n);
    // descriptors: offset | 1 << 20
    for (uint32_t d : {0x100000u, 0x100004u, 0x100014u})
        AppendWord(expected, d);
    // The value bytes follow the order of addition at offsets 0, 4 and 20 (0x14), which makes 24
    // bytes in all.
    AppendFloat(expected, 0.5f);
    for (float f : v)
        AppendFloat(expected, f);
    AppendWord(expected, 0xABCD);
    // Hashes by their definition: names, then descriptors, then values, each seeded by the last.
    const uint8_t* names = expected.data() + 24;
    // At this point the buffer holds names at 24, descriptors at 36 and values at 48. The inner
    // hash covers the 12 bytes of names, and its result seeds the hash of the 12 bytes of
    // descriptors.
    const uint32_t layout = XXH32(names + 12, 12, XXH32(names, 12, 0x8F37154Bu));
    const uint32_t content = XXH32(expected.data() + 48, 24, layout);
    // The content hash is written first although it is computed from the layout hash. Both are
    // calculated before either is appended, since growing the vector may move the bytes that names
    // points to.
    AppendWord(expected, content);
    AppendWord(expected, layout);
    EXPECT_EQ(sheet.GetLayoutHash(), layout);
    EXPECT_EQ(sheet.GetHash(), content);
    // 24 bytes of ranges, 8 for the name and descriptor of each of three properties, then 24 value
    // bytes and 8 hash bytes.
    ASSERT_EQ(sheet.GetFlattenedSize(), 24u + 8 * 3 + 32);
    EXPECT_EQ(FlattenSheet(sheet), expected);

    ShaderPropertySheet attached(kMemTempAlloc);
    // The sheet reads straight from this buffer, so the buffer must stay alive and unmoved for as
    // long as the sheet is attached.
    ASSERT_TRUE(attached.AttachFlattened(expected.data(), expected.size()));
    EXPECT_EQ(StoredFloat(attached, 3), 0.5f);
    EXPECT_EQ(StoredVector(attached, 4), std::vector<float>({1, 2, 3, 4}));
    EXPECT_EQ(attached.GetHash(), content);
    EXPECT_EQ(attached.GetValueAt(0), expected.data() + 48) << "attached without copying";
    // Changing an attached sheet copies it first; the buffer stays as it was.
    const std::vector<uint8_t> before = expected;
    attached.SetFloat(6, 0, 1.0f);
    EXPECT_EQ(expected, before);
    // The earlier values must still be there after the copy, alongside the property that caused
    // it.
    EXPECT_EQ(StoredFloat(attached, 3), 0.5f);
}

TEST_F(ShaderPropertySheetTest, ValueHashChangesWithValuesLayoutHashWithNames)
{
    sheet.SetFloat(3, 0, 0.5f);
    sheet.UpdateHash();
    const uint32_t layout = sheet.GetLayoutHash(), content = sheet.GetHash();
    sheet.SetFloat(3, 0, 0.75f);
    // The layout hash covers names and descriptors, so a new value under an old name changes the
    // content hash alone.
    sheet.UpdateHash();
    EXPECT_EQ(sheet.GetLayoutHash(), layout);
    EXPECT_NE(sheet.GetHash(), content);
    sheet.SetFloat(4, 0, 0.75f);
    EXPECT_NE(sheet.GetLayoutHash(), layout + 1) << "setters do not update the hashes";
    sheet.UpdateHash();
    EXPECT_NE(sheet.GetLayoutHash(), layout);

    // Copies into another memory label. Equal flattened bytes show that the stored hashes are
    // copied along with the properties.
    ShaderPropertySheet copy(sheet, kMemTempAlloc);
    EXPECT_EQ(FlattenSheet(copy), FlattenSheet(sheet));
    ShaderPropertySheet assigned(kMemShader);
    assigned.SetFlag(0);
    // The target starts with a property and a flag of its own, so the assignment has to replace
    // contents and not merge them.
    assigned.SetMatrix(9, Matrix4x4f(), 0);
    sheet.SetFlag(7);
    assigned = sheet;
    EXPECT_EQ(FlattenSheet(assigned), FlattenSheet(sheet));
    EXPECT_EQ(assigned.GetFlag(), 7u);
    assigned.Clear(true);
    // Clearing also resets the hashes without a call to UpdateHash, so the flattened form equals
    // that of a new sheet.
    EXPECT_TRUE(assigned.IsEmpty());
    EXPECT_EQ(assigned.GetHash(), 0u);
    EXPECT_EQ(FlattenSheet(assigned), std::vector<uint8_t>(32, 0));
}

TEST_F(ShaderPropertySheetTest, MalformedFlattenedFormsAreRefused)
{
    sheet.SetFloat(3, 0, 0.5f);
    sheet.SetVector(4, std::vector<float>(4, 1.0f).data(), 0);
    // 68 bytes: 24 of ranges, two names, two descriptors, 20 of values and 8 of hashes. Each case
    // below damages a copy of it.
    const std::vector<uint8_t> good = FlattenSheet(sheet);

    // One damaged form, the label shown in the trace, and the error it must produce.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than the fixed part", std::vector<uint8_t>(good.begin(), good.begin() + 31), "Flattened property sheet of 31 bytes is shorter than its fixed part"});
    std::vector<uint8_t> tooMany = good;
    // Byte 20 is the low byte of the last range word, the total count. 200 properties would need
    // 1600 bytes for names and descriptors alone.
    tooMany[20] = 200; // R5: 200 properties in 68 bytes
    cases.push_back({"count past the bytes", tooMany, "Flattened property sheet has a range table that does not fit its bytes"});
    std::vector<uint8_t> disordered = good;
    disordered[4] = 2; // R1 > R2
    disordered[8] = 1;
    cases.push_back({"ranges out of order", disordered, "Flattened property sheet has a range table that does not fit its bytes"});
    std::vector<uint8_t> negative = good;
    // All four bytes set read as -1 when signed, so checking the count against an upper bound
    // alone would let it through.
    negative[20] = 0xFF, negative[21] = 0xFF, negative[22] = 0xFF, negative[23] = 0xFF;
    cases.push_back({"negative count", negative, "Flattened property sheet has a range table that does not fit its bytes"});
    std::vector<uint8_t> outside = good;
    // Descriptors start at 24 + 8 = 32, so byte 36 is the low byte of the second one. The original
    // offset 4 fits exactly, as 4 + 16 = 20.
    outside[36] = 0x08; // the vector's offset 8: 8 + 16 > 20 value bytes
    cases.push_back({"value outside", outside, "Flattened property sheet has a value outside its value bytes"});
    // The number of value bytes comes from the total size, so four bytes less leave 16, while the
    // vector still ends at 20.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 4);
    cases.push_back({"values cut", truncated, "Flattened property sheet has a value outside its value bytes"});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ShaderPropertySheet attached(kMemTempAlloc);
        // Gives the sheet contents before the failed attach, so the checks below show that failure
        // empties it and does not keep the old state.
        attached.SetFloat(1, 0, 1.0f);
        LogCapture log;
        EXPECT_FALSE(attached.AttachFlattened(c.bytes.data(), c.bytes.size()));
        log.Expect(kLogTypeError, c.message);
        EXPECT_TRUE(attached.IsEmpty());
        // Name 3 is in the damaged input. Finding it would mean that part of a refused form had
        // been taken over.
        EXPECT_EQ(attached.GetFloatValueOffset(3), -1);
    }
}

TEST_F(ShaderPropertySheetTest, ScaleOffsetAtAnOffsetSnapsNearIdentityValuesEachPairAlone)
{
    FastTexturePropertyName tex(PropertyNameToID("_AtTex"));
    // The offset handed back here is what the setter below takes in place of a search. It stays
    // valid through the loop because only existing values are rewritten.
    const int offset = sheet.GetOrAddTextureProperty(tex);
    // Scale and offset snap independently: the last case keeps its scale of 2 and 3 while offsets
    // of 0.0000009 on either side of zero become exactly 0.
    const struct
    {
        float sx, sy, ox, oy;
        std::vector<float> stored;
    } cases[] = {
        {1.0000005f, 1.0f, 0.0f, 0.0000001f, {1, 1, 0, 0}},
        {1.0000005f, 1.5f, 0.0000001f, 0.25f, {1.0000005f, 1.5f, 0.0000001f, 0.25f}}, // one component off keeps the pair
        {2.0f, 3.0f, -0.0000009f, 0.0000009f, {2, 3, 0, 0}},
    };
    for (const auto& c : cases)
    {
        sheet.SetTextureScaleOffsetAt(offset, tex, c.sx, c.sy, c.ox, c.oy);
        EXPECT_EQ(c.stored, StoredVector(sheet, PropertyNameToID("_AtTex_ST")));
    }
}

TEST_F(ShaderPropertySheetTest, TextureWithScaleOffsetBindsOrClearsAndAlwaysWritesTheScaleOffset)
{
    FastTexturePropertyName tex(PropertyNameToID("_WithSO"));
    // Zeroes the fields that are not assigned below, among them the binding word and flag.
    TextureBindingInfo info = {};
    info.textureID = 21;
    info.dimension = 2;
    // 0.125 in all four places matches no real width and height, so finding it again shows that
    // the vector was copied and not derived.
    for (int i = 0; i < 4; ++i)
        info.texelSize[i] = 0.125f;
    const float scale[2] = {2, 2}, offset[2] = {0.5f, 0};
    sheet.SetTextureWithScaleOffset(tex, &info, scale, offset);
    TextureProperty value;
    memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(tex.name)), sizeof(value));
    EXPECT_EQ(21u, value.textureID);
    EXPECT_EQ((std::vector<float>{2, 2, 0.5f, 0}), StoredVector(sheet, PropertyNameToID("_WithSO_ST")));
    EXPECT_EQ((std::vector<float>{0.125f, 0.125f, 0.125f, 0.125f}), StoredVector(sheet, PropertyNameToID("_WithSO_TexelSize")));

    const float identity[2] = {1, 1}, zero[2] = {0, 0};
    // A null info clears the texture. The scale and offset are still written, so the old 2, 2,
    // 0.5, 0 gives way to the identity passed here.
    sheet.SetTextureWithScaleOffset(tex, nullptr, identity, zero);
    memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(tex.name)), sizeof(value));
    EXPECT_EQ(0u, value.textureID);
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), StoredVector(sheet, PropertyNameToID("_WithSO_ST")));
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), StoredVector(sheet, PropertyNameToID("_WithSO_TexelSize")));
}

// Checks a new state, then assignment of all four members, then the global state across its
// cleanup and initialization.
TEST_F(ShaderPropertySheetTest, RenderStatesCopyKeywordsSheetAndWordsAndTheGlobalOneLivesBetweenItsPair)
{
    ShaderRenderState a(kMemShader), b(kMemShader);
    EXPECT_EQ(0u, a.word);
    EXPECT_TRUE(a.keywords.IsEmpty());
    EXPECT_EQ(1u, a.setStencilState);
    EXPECT_EQ(1u, a.sheet.GetFlag());
    // The value needs more than 32 bits, so a copy that narrowed the word would fail the
    // comparison.
    a.word = 0x1234567890ull;
    a.keywords.Enable(200);
    // Set to 0 because a new state starts with 1. Otherwise b would pass without having been
    // assigned.
    a.setStencilState = 0;
    a.sheet.SetFloat(PropertyNameToID("_StateFloat"), 0, 4.0f);
    b = a;
    EXPECT_EQ(a.word, b.word);
    EXPECT_TRUE(b.keywords.IsEnabled(200));
    EXPECT_EQ(0u, b.setStencilState);
    EXPECT_EQ(4.0f, StoredFloat(b.sheet, PropertyNameToID("_StateFloat")));

    // The cleanup comes first so that the test does not depend on whether an earlier one left a
    // global state behind.
    CleanupGlobalShaderRenderState();
    EXPECT_EQ(nullptr, GetGlobalShaderRenderStatePtr());
    InitializeGlobalShaderRenderState();
    ShaderRenderState* global = GetGlobalShaderRenderStatePtr();
    ASSERT_NE(nullptr, global);
    EXPECT_TRUE(global->sheet.IsEmpty());
    EXPECT_EQ(1u, global->setStencilState);
    // Leaves no global state for later tests, and a null pointer again shows that none exists.
    CleanupGlobalShaderRenderState();
    EXPECT_EQ(nullptr, GetGlobalShaderRenderStatePtr());
}
