/*
 * Pins the exact words that a parameter set writes into its value buffer, along with the size
 * computed beforehand and the list of values to patch later. Parameters are added,
 * ComputeBufferSize is called, and PrepareValues then pulls each value from a fake pair of sheets
 * or from the built-in values. Where a value was found decides whether it also gets a patch
 * record, so the fake reports its source with each lookup. The last test covers the routines that
 * take array and struct names apart.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Tests/GfxTestSheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace
{
    // Sheets as plain maps: the primary one wins, the secondary one is consulted next.
    class FakeSheets : public GpuProgramValueSource
    {
    public:
        // Indexed by value group (float, vector, matrix), then by name id. Values are flat floats,
        // so a float4[2] is a list of eight.
        std::map<int, std::vector<float>> primary[3], secondary[3];
        std::map<int, uint32_t> textures, buffers;

        GpuValueLookup FindValue(int group, int nameId) const override
        {
            // Floats per element, used to turn the list length into an element count: eight floats
            // in the vector group are 8 / 4 = 2 elements. An incomplete last element is not
            // counted.
            const int element = group == kGroupFloat ? 1 : group == kGroupVector ? 4 : 16;
            for (int kind : {kSourcePrimary, kSourceSecondary})
            {
                const auto& sheet = kind == kSourcePrimary ? primary[group] : secondary[group];
                // The lookup returned from here points into the map's own vector, so the sheet
                // entry must not change while the result is in use.
                auto it = sheet.find(nameId);
                if (it != sheet.end())
                    return {it->second.data(), (int)it->second.size() / element, nameId % 100, kind};
            }
            // An empty lookup stands for a name that neither sheet has.
            return {};
        }
        // Textures are reported as coming from the secondary sheet and so must produce a patch
        // record. Buffers below are reported as primary and must not.
        GpuValueLookup FindTexture(int nameId, int) const override
        {
            auto it = textures.find(nameId);
            return it == textures.end() ? GpuValueLookup() : GpuValueLookup{&it->second, 1, 7, kSourceSecondary};
        }
        GpuValueLookup FindBuffer(int nameId) const override
        {
            auto it = buffers.find(nameId);
            return it == buffers.end() ? GpuValueLookup() : GpuValueLookup{&it->second, 1, 3, kSourcePrimary};
        }
    };

    std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) { return GfxTestWords(bytes); }
    uint32_t F(float f) { return GfxTestFloatBits(f); }
}

TEST(GpuProgramParameters, EmptyProgramPreparesSixteenBytes)
{
    GpuProgramParameters params;
    params.ComputeBufferSize();
    // Four words remain when nothing is declared: the end of the value list, the texture count,
    // the buffer terminator and the sampler count. The three null arguments show that built-ins,
    // patches and the missing flag are optional.
    EXPECT_EQ(params.GetValuesSize(), 16u);
    std::vector<uint8_t> out;
    FakeSheets sheets;
    params.PrepareValues(sheets, nullptr, out, 0, nullptr, nullptr);
    EXPECT_EQ(Words(out), (std::vector<uint32_t>{0xFFFF, 0, 0xFFFFFFFF, 0}));
}

TEST(GpuProgramParameters, ValueBufferBytesByHand)
{
    GpuProgramParameters params;
    params.AddVectorParam(10, 0, 0, kGpuValueFloat, 1);  // scalar, single
    params.AddVectorParam(11, 16, 3, kGpuValueFloat, 4); // float4[3], sheet has 2
    params.AddVectorParam(12, 64, 0, kGpuValueFloat, 3); // vec3 takes 16 bytes
    params.AddMatrixParam("zolva_ObjectToWorld", 20, 0, 0, kGpuValueFloat, 4, 4);
    // The name id itself marks a built-in: the property bits combined with the matrix number. The
    // offset 80 comes back from GetBuiltinMatrixParam(5) below.
    params.AddMatrixParam("zolva_MatrixVP", (int)((uint32_t)kBuiltinPropertyMatrixBits | (uint32_t)kShaderMatViewProj), 80, 0, kGpuValueFloat, 4, 4);
    params.AddTextureParam(30, 2, 5, true, 2);
    params.AddBufferParam(40, 1);
    params.AddSamplerParam(3, 0xABCD);
    params.AddConstantBuffer(50, 10, 0, 1); // per-instance buffer: only its end word
    params.ComputeBufferSize();

    EXPECT_EQ(params.GetBuiltinMatrixParam(0).index, 0);
    EXPECT_EQ(params.GetBuiltinMatrixParam(5).index, 80);
    ASSERT_EQ(params.GetValueParams().size(), 4u) << "object-to-world is per-draw only; the view-projection is also a value";
    EXPECT_EQ(params.GetScalarCount(), 1);
    EXPECT_EQ(params.GetVectorCount(), 2);
    EXPECT_EQ(params.GetMatrixCount(), 1);
    // 12 + (8 + 52 + 20 + 68 + 4) + 4 + 16 + 8 + 20
    EXPECT_EQ(params.GetValuesSize(), 12u + 152 + 4 + 16 + 8 + 20);

    FakeSheets sheets;
    // Name 10 comes from the primary sheet, 11 from the secondary one and 12 from neither, which
    // covers the three ways a value can be resolved.
    sheets.primary[kGroupFloat][10] = {2.5f};
    sheets.secondary[kGroupVector][11] = {1, 2, 3, 4, 5, 6, 7, 8};
    sheets.textures[30] = 99;
    sheets.buffers[40] = 0x1234;
    BuiltinShaderParamValues builtins;
    InitBuiltinShaderParamValues(builtins);
    // Sixteen different values, 100 to 115, so a swapped or transposed element would show.
    for (int i = 0; i < 16; ++i)
        builtins.matrices[kShaderMatViewProj].m_Data[i] = (float)(100 + i);

    std::vector<uint8_t> out = {0xEE, 0xEE, 0xEE, 0xEE}; // the buffer is appended
    GfxPatchInfo patches;
    // Starts as true so that the check proves the call wrote it. It comes back false although
    // vector 12 is in no sheet: such a value is zero-filled and patched instead.
    bool missing = true;
    params.PrepareValues(sheets, &builtins, out, 1000, &patches, &missing);
    EXPECT_FALSE(missing);
    std::vector<uint32_t> words = Words(out);
    // Sorting is by (rows, columns, matrix): the vec3 (columns 3) comes before the float4 array.
    std::vector<uint32_t> vec3Entry = {1u << 16 | 1, 0, 0, 0, 0};
    // Three elements are declared and the sheet has two, so the header says 3 and the last element
    // is zeros. The overriding form of the call would shorten the entry instead.
    std::vector<uint32_t> float4Entry = {3u << 16 | 2, F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), 0, 0, 0, 0};
    // The low half of a header is the position after sorting: scalar 0, vec3 1, float4 array 2,
    // matrix 3. The order in which parameters were added does not matter.
    std::vector<uint32_t> expected = {0xEEEEEEEE, 1u << 16 | 0, F(2.5f)};
    expected.insert(expected.end(), vec3Entry.begin(), vec3Entry.end());
    expected.insert(expected.end(), float4Entry.begin(), float4Entry.end());
    expected.push_back(1u << 16 | 3);
    for (int i = 0; i < 16; ++i)
        expected.push_back(F((float)(100 + i)));
    expected.push_back(0xFFFF);          // end of the global list
    expected.push_back(0xFFFF);          // the skipped constant buffer
    expected.push_back(1);               // texture count
    expected.insert(expected.end(), {2, 5, 1, 99});
    // The buffer pair begins with 0 although the parameter was added with 1, so that word is not
    // the argument passed to AddBufferParam.
    expected.insert(expected.end(), {0, 0x1234, 0xFFFFFFFF});
    expected.insert(expected.end(), {1, 3, 0xABCD});
    EXPECT_EQ(words, expected);

    // Patches: everything not from the primary sheet; offsets relative to the value buffer + 1000.
    ASSERT_EQ(patches.vectors.size(), 2u);
    // Offsets count from where this call began to append, not from the start of the vector. The
    // scalar takes bytes 0 to 7, the vec3 header 8 to 11 and its data starts at 12; the four 0xEE
    // bytes are not included.
    EXPECT_EQ(patches.vectors[0].offset, 1000u + 12) << "the vec3 not found anywhere: header at 8, element at 12";
    EXPECT_EQ(patches.vectors[1].declaredCount, 3);
    EXPECT_EQ(patches.vectors[1].availableCount, 2);
    // One element for the vec3 plus three declared for the array. Declared counts are added up,
    // not the two elements that were available.
    EXPECT_EQ(patches.vectorElements, 4u);
    ASSERT_EQ(patches.matrices.size(), 1u);
    EXPECT_EQ(patches.matrices[0].sourceIndex, kShaderMatViewProj);
    // The scalar was found in the primary sheet, and a primary value needs no patch.
    EXPECT_TRUE(patches.floats.empty());
    ASSERT_EQ(patches.textures.size(), 1u);
    EXPECT_EQ(patches.textures[0].bindIndex, 2);
    EXPECT_TRUE(patches.buffers.empty());
    // The four bytes already present are taken off first. What was written is 50 words, 200 bytes,
    // within the computed 212: the computed size is an upper bound.
    EXPECT_LE(out.size() - 4, params.GetValuesSize());
}

TEST(GpuProgramParameters, TextRoutines)
{
    // The name counts as an array when a subscript follows at least one character, or when the
    // last argument, 2 for "abc", already says so.
    EXPECT_TRUE(IsParameterArray("a[0]", 4, 0));
    EXPECT_FALSE(IsParameterArray("[0]", 3, 0));
    EXPECT_TRUE(IsParameterArray("abc", 3, 2));
    struct Case
    {
        const char* name;
        bool result;
        const char* structName;
        const char* member;
        int index;
        const char* error;
    };
    // True means that the name has the form of a struct member, not that it was split: the nested
    // array row returns true with empty outputs and an error. An unreadable index still gives the
    // names, with index 0 and an error. Callers have to look at the error text as well.
    const Case cases[] = {
        {"S[2].m", true, "S", "m", 2, ""},
        {"S[x].m", true, "S", "m", 0, "array index of struct parameter 'S[x].m' cannot be recognized"},
        {"SArray.m", true, "SArray", "m", 0, ""},
        {"A[0].b[1].c", true, "", "", -1, "struct parameter 'A[0].b[1].c' has nested arrays"},
        {"plain", false, "", "", -1, ""},
    };
    for (const Case& c : cases)
    {
        std::string s, m, error;
        // Starts at -1, which the rows without a usable split expect to find afterwards.
        int index = -1;
        EXPECT_EQ(ParseStructParameterName(c.name, s, m, index, error), c.result) << c.name;
        EXPECT_EQ(s, c.structName) << c.name;
        EXPECT_EQ(m, c.member) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}
