// A shader's own fields: the program blob entry chosen for the running renderer, refusal of
// entries that do not fit their data, the write that stores no programs, and the shader source
// the content builder reads. Runs in its own process: it starts the object layer.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"
#include "Tools/ContentBuilder/ShaderWriter.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace SerializationTests;
using ContentBuilder::ShaderAssetRecord;
using ContentBuilder::ShaderPlatformBlob;

namespace
{
    // Makes a device for one renderer number the real device for the length of a scope. The
    // address handed over is that of the member, so the destructor body clears the pointer before
    // the member is destroyed. It sets null and does not put back an earlier device, so two of
    // these must not be nested.
    struct RealDeviceScope
    {
        explicit RealDeviceScope(int renderer) : device(renderer) { SetRealGfxDevice(&device); }
        ~RealDeviceScope() { SetRealGfxDevice(nullptr); }
        GfxDevice device;
    };

    // Byte i is seed + i / 7, so every value repeats seven times and the data compresses yet still
    // varies. Pattern(1, 300) starts with seven 1s and ends with 1 + 299 / 7 = 43. Different seeds
    // differ from the first byte on, so a wrong entry cannot pass for the right one.
    std::vector<uint8_t> Pattern(uint8_t seed, size_t size)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (uint8_t)(seed + i / 7);
        return bytes;
    }

    // Copies the bytes out, so that they compare directly with Pattern and do not depend on later
    // reads into the same shader.
    std::vector<uint8_t> BlobOf(Shader& shader)
    {
        const dynamic_array<uint8_t>& blob = shader.GetDecompressedBlob();
        return std::vector<uint8_t>(blob.begin(), blob.end());
    }

    // Holds one shader and one record with three platform entries, each with its own pattern and
    // length. A test changes the record or the device, reads the record into the shader and tells
    // from the bytes which entry was taken.
    class ShaderBlobTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            shader = CreateObjectFromCode<Shader>();
            // A failure here skips the test body but still runs TearDown, which is why TearDown
            // checks the pointer for null.
            ASSERT_NE(nullptr, shader);
            record.m_Name = "Zolva/Blob";
            // The order matters to the tests below: platform 14 at index 0 is the fallback entry,
            // and platform 9 at index 2 is the one renderer 11 takes and the spoiling cases
            // change.
            std::vector<ShaderPlatformBlob> blobs = { { 14, Pattern(1, 300) }, { 5, Pattern(2, 500) }, { 9, Pattern(3, 700) } };
            std::string error;
            ASSERT_TRUE(record.SetPlatformBlobs(blobs, &error)) << error;
        }
        void TearDown() override { if (shader != nullptr) DestroySingleObject(shader); }

        // Writes the record as it now stands and reads it into the same shader. The entry is
        // picked during this read, so the device has to be installed before the call.
        size_t ReadShader() { return ReadBinary(*shader, ContentBuilder::WriteBinary(record)); }

        Shader* shader = nullptr;
        ShaderAssetRecord record;
    };
}

TEST_F(ShaderBlobTest, EntryFollowsTheRenderer)
{
    struct Case { int renderer; uint8_t seed; size_t size; };
    // Seeds and sizes name the expected entry: renderer 16 takes platform 14, renderer 8 platform
    // 5 and renderer 11 platform 9. Renderer 4 also ends with the bytes of platform 14, and does
    // so without a message.
    const Case cases[] = { { 16, 1, 300 }, { 8, 2, 500 }, { 11, 3, 700 }, { 4, 1, 300 } };
    for (const Case& c : cases)
    {
        // One device per turn of the loop; it is withdrawn at the closing brace, before the next
        // case installs its own.
        RealDeviceScope device(c.renderer);
        LogCapture log;
        // The choice has to be silent here. The fallback to the first entry, tested next, logs an
        // error, so a platform number that failed to match would show even where the bytes happen
        // to agree.
        log.ForbidAll();
        ReadShader();
        EXPECT_EQ(Pattern(c.seed, c.size), BlobOf(*shader)) << "renderer " << c.renderer;
        EXPECT_TRUE(shader->GetShaderIsBaked());
    }
}

TEST_F(ShaderBlobTest, MissingPlatformFallsBackToTheFirstEntry)
{
    RealDeviceScope device(17);     // desktop GL: platform 15, not in the blob
    LogCapture log;
    log.Expect(LogType::kLogTypeError, "Desired shader compiler platform 15 is not available in shader blob");
    ReadShader();
    EXPECT_TRUE(log.Verify());
    // The error is a report and not a refusal: the entry at index 0 is still decoded in full.
    EXPECT_EQ(Pattern(1, 300), BlobOf(*shader));
}

TEST_F(ShaderBlobTest, EntriesThatDoNotFitTheirDataAreDropped)
{
    // Renderer 11 reads platform 9, which is index 2 in the record, the index that the cases below
    // spoil.
    RealDeviceScope device(11);
    struct Case { const char* what; void (*spoil)(ShaderAssetRecord&); const char* message; };
    // Each case breaks one fact about index 2. The compressed range grows by 5 bytes, the stated
    // size becomes 701 for data that decodes to 700, the stated size becomes absurdly large, or
    // the offsets array ends at index 1 while the platform is still listed. The lambdas capture
    // nothing, so they convert to the plain function pointer in Case.
    const Case cases[] = {
        { "range past the end", [](ShaderAssetRecord& r) { r.compressedLengths[2] += 5; }, "runs past the" },
        { "short decode", [](ShaderAssetRecord& r) { r.decompressedLengths[2] += 1; }, "decoded to" },
        { "impossible size", [](ShaderAssetRecord& r) { r.decompressedLengths[2] = 0x7FFFFFFF; }, "cannot decode to" },
        { "missing offset", [](ShaderAssetRecord& r) { r.offsets.resize(2); }, "has no offset or length" },
    };
    for (const Case& c : cases)
    {
        // Spoils a copy, so that the cases do not add up and the fixture's record stays good for
        // the read after the loop.
        ShaderAssetRecord spoilt = record;
        c.spoil(spoilt);
        LogCapture log;
        log.Expect(LogExpectation().Type(LogType::kLogTypeError).MessageContains(c.message));
        ReadBinary(*shader, ContentBuilder::WriteBinary(spoilt));
        EXPECT_TRUE(log.Verify()) << c.what;
        // The shader is shared by the cases and its blob starts empty, so bytes left by any one
        // refused entry would show here.
        EXPECT_TRUE(shader->GetDecompressedBlob().empty()) << c.what;
    }
    // An empty entry is skipped silently and leaves what the blob held.
    ReadShader();
    ShaderAssetRecord empty = record;
    // Only the compressed length becomes zero; the decompressed length still says 700. A zero
    // compressed length therefore counts as an empty entry, not as a short decode, and the 700
    // bytes of the read just before stay in place.
    empty.compressedLengths[2] = 0;
    LogCapture log;
    log.ForbidAll();
    ReadBinary(*shader, ContentBuilder::WriteBinary(empty));
    EXPECT_EQ(Pattern(3, 700), BlobOf(*shader));
}

TEST_F(ShaderBlobTest, WritingStoresNoProgramsAndRefusesReleasedShaders)
{
    RealDeviceScope device(11);
    // Set to false so that the true read back further down must come from the write and not from
    // the shader's own state.
    record.m_ShaderIsBaked = false;
    record.m_ParsedForm.m_Name = "Zolva/Blob";
    ReadShader();
    EXPECT_FALSE(shader->GetShaderIsBaked());
    // Indexing adds the key with a null reference. The keys go in as "b", "a", "ab", so insertion
    // order differs from the byte order expected in the written data.
    shader->GetNonModifiableTextures()[core::string("b")];
    shader->GetNonModifiableTextures()[core::string("a")];
    shader->GetNonModifiableTextures()[core::string("ab")];

    std::vector<uint8_t> written = ContentBuilder::WriteBinary(*shader);
    ShaderAssetRecord back;
    ReadBinary(back, written);
    // The shader holds a decoded blob at this point, yet the written record has neither platforms
    // nor compressed bytes. The parsed form does go through, as its name shows.
    EXPECT_TRUE(back.platforms.empty());
    EXPECT_TRUE(back.compressedBlob.empty());
    EXPECT_TRUE(back.m_ShaderIsBaked);
    EXPECT_EQ("Zolva/Blob", std::string(back.m_ParsedForm.m_Name.c_str()));
    // The map's keys in byte order: "a", "ab", "b" (each 4 + text + pad, then 12 reference bytes).
    std::string tail(written.end() - 4 - 3 * 12 - 8 - 8 - 8 - 4, written.end() - 4);
    // The tail is 64 bytes: a 4-byte count and three entries of 4 + 4 + 12 = 20. With the keys in
    // order, the text of the first entry is at 8 and that of the second at 28, so "a" is found at
    // 8 and "ab" at 28.
    EXPECT_LT(tail.find("a"), tail.find("ab"));
    EXPECT_LT(tail.find("ab"), tail.find("b\0\0\0", 0));

    // From here on there is no source data to write. The write below must log the error, which
    // quotes the name set on the next line, and produce a form without subshaders.
    shader->ReleaseParsedFormAndBlob();
    shader->SetName("Zolva/Blob");
    LogCapture log;
    log.Expect(LogType::kLogTypeError, "Trying to clone shader (Zolva/Blob) at runtime.\nAs we unload shader source data after loading it, we cannot create a copy, so error shader will be used instead.");
    ReadBinary(back, ContentBuilder::WriteBinary(*shader));
    EXPECT_TRUE(log.Verify());
    EXPECT_TRUE(back.m_ParsedForm.m_SubShaders.empty());
    EXPECT_NE(nullptr, shader->GetParsedForm());
}

TEST_F(ShaderBlobTest, SampleSourceBuildsAShaderTheEngineReads)
{
    std::vector<std::string> keywords;
    // Id 0 is taken by the empty name, so the first real tag gets id 1. Keywords start empty and
    // count from 0.
    std::vector<std::string> tags = { "" };
    // The registry functions are lambdas without captures, which cannot reach the test's locals.
    // They can use static variables, so these pointers lead them to the vectors.
    static std::vector<std::string>* s_Keywords;
    static std::vector<std::string>* s_Tags;
    s_Keywords = &keywords;
    s_Tags = &tags;
    // Finds a name or appends it, and returns its index either way. Asking twice for one name
    // gives the same number, which the keyword check further down relies on.
    auto indexIn = [](std::vector<std::string>& list, const char* name) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == name)
                return (int)i;
        list.push_back(name);
        return (int)list.size() - 1;
    };
    static int (*s_IndexIn)(std::vector<std::string>&, const char*) = indexIn;
    // Two pairs of functions, name to number and back, first for keywords and then for tags. A
    // number past the end gives an empty string for a keyword but null for a tag.
    SerializedShaderNameRegistries registries = {
        [](const char* name) { return s_IndexIn(*s_Keywords, name); },
        [](int index) { return index < (int)s_Keywords->size() ? (*s_Keywords)[index].c_str() : ""; },
        [](const char* name) { return s_IndexIn(*s_Tags, name); },
        [](int id) { return id < (int)s_Tags->size() ? (*s_Tags)[id].c_str() : (const char*)nullptr; },
    };
    // Has to come before the source is built and read, so that names met on the way are numbered
    // in the vectors above.
    SetSerializedShaderNameRegistries(registries);

    const char* root = std::getenv("ZOLVA_SOURCE_DIR");
    ASSERT_NE(nullptr, root) << "the test runs with ZOLVA_SOURCE_DIR set (ctest sets it)";
    std::ifstream file(std::string(root) + "/SampleData/Shaders/SolidColor.shader");
    std::stringstream text;
    // A file that cannot be opened leaves the text empty, and the parser refuses that, so a wrong
    // directory fails at the assertion below.
    text << file.rdbuf();
    ShaderAssetRecord built;
    std::string error;
    ASSERT_TRUE(ContentBuilder::ParseShaderSource(text.str(), built, &error)) << error;

    RealDeviceScope device(11);
    ReadBinary(*shader, ContentBuilder::WriteBinary(built));
    SerializedShader& parsed = *shader->GetParsedForm();
    EXPECT_STREQ("Zolva/SolidColor", parsed.m_Name.c_str());
    ASSERT_EQ(1u, parsed.m_SubShaders.size());
    ASSERT_EQ(1u, parsed.m_SubShaders[0].m_Passes.size());
    const SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
    EXPECT_EQ(4.0f, pass.m_State.zTest.val);
    // 6 is 2 + 4: bits 1 and 2 are set and bit 0 is clear.
    EXPECT_EQ(6u, pass.m_ProgramMask);
    ASSERT_EQ(2u, pass.m_Programs[1].m_SubPrograms.size());
    // The lookup returns the index RED got earlier. Had RED never been registered, it would be
    // appended here under a new index and the set would not contain it.
    EXPECT_TRUE(pass.m_Programs[1].m_SubPrograms[1].m_KeywordSet.IsEnabled(indexIn(keywords, "RED")));
    EXPECT_EQ(0, pass.m_Programs[1].m_SubPrograms[0].m_KeywordSet.Count());

    // The blob: four records (vertex and fragment per variant); the second vertex text defines RED.
    std::vector<uint8_t> blob = BlobOf(*shader);
    // The blob starts with a 4-byte count and then 8 bytes per record, an offset and a size: 4 + 4
    // * 8 = 36 bytes for four records.
    ASSERT_GE(blob.size(), 36u);
    EXPECT_EQ(4u, blob[0]);
    // Record 2 has its table entry at 4 + 8 * 2 = 20: the offset at byte 20 and the size at byte
    // 24, low byte first. Two bytes of each are read, enough for values below 65536.
    uint32_t offset = blob[4 + 8 * 2] | blob[5 + 8 * 2] << 8;
    uint32_t size = blob[8 + 8 * 2] | blob[9 + 8 * 2] << 8;
    ASSERT_LE(offset + size, blob.size());
    std::string record(blob.begin() + offset, blob.begin() + offset + size);
    // GLSL wants the version line before anything else, so the keyword's define has to follow it
    // directly.
    EXPECT_NE(std::string::npos, record.find("#version 300 es\n#define RED 1\n"));
    // Puts the first four bytes together, low byte first. The casts through uint8_t matter where
    // char is signed: a byte of 0x80 or more would otherwise be sign-extended and fill the higher
    // bits.
    EXPECT_EQ(201802150u, (uint32_t)(uint8_t)record[0] | (uint32_t)(uint8_t)record[1] << 8 | (uint32_t)(uint8_t)record[2] << 16 | (uint32_t)(uint8_t)record[3] << 24);
    // The static pointers lead to vectors that end with this test, so the functions must not stay
    // installed after it.
    SetSerializedShaderNameRegistries(SerializedShaderNameRegistries{});
}

// The UI shader's pass takes its stencil test, operation, masks and colour writes from properties.
TEST_F(ShaderBlobTest, UIShaderStatesNameTheirStencilProperties)
{
    std::vector<std::string> tags = { "" };
    static std::vector<std::string>* s_UITags;
    s_UITags = &tags;
    // Keywords play no part here, so every name gets index 0 and every index the empty name. Tags
    // need real numbers and use the same find-or-append as the test above.
    SerializedShaderNameRegistries registries = {
        [](const char*) { return 0; },
        [](int) { return ""; },
        [](const char* name) {
            for (size_t i = 0; i < s_UITags->size(); ++i)
                if ((*s_UITags)[i] == name)
                    return (int)i;
            s_UITags->push_back(name);
            return (int)s_UITags->size() - 1;
        },
        [](int id) { return id < (int)s_UITags->size() ? (*s_UITags)[id].c_str() : (const char*)nullptr; },
    };
    SetSerializedShaderNameRegistries(registries);
    for (const char* source : {ContentBuilder::UIDefaultShaderSource(), ContentBuilder::UIDefaultETC1ShaderSource()})
    {
        ShaderAssetRecord built;
        std::string error;
        ASSERT_TRUE(ContentBuilder::ParseShaderSource(source, built, &error)) << error;
        RealDeviceScope device(11);
        ReadBinary(*shader, ContentBuilder::WriteBinary(built));
        // Refers into the form just read, so it is taken anew for each source after the read.
        const SerializedShaderState& state = shader->GetParsedForm()->m_SubShaders[0].m_Passes[0].m_State;
        EXPECT_STREQ("_StencilRef", state.stencilRef.name.GetName());
        EXPECT_STREQ("_StencilComp", state.stencilOp.comp.name.GetName());
        EXPECT_STREQ("_StencilOp", state.stencilOp.pass.name.GetName());
        EXPECT_STREQ("_StencilReadMask", state.stencilReadMask.name.GetName());
        EXPECT_STREQ("_StencilWriteMask", state.stencilWriteMask.name.GetName());
        EXPECT_STREQ("_ColorMask", state.rtBlend[0].colMask.name.GetName());
    }
    SetSerializedShaderNameRegistries(SerializedShaderNameRegistries{});
}

TEST_F(ShaderBlobTest, BuilderLayoutIsTheShadersOwn)
{
    // The builder writes the shader's fields itself: its tree must be the engine's.
    std::shared_ptr<TypeTree> built = ContentBuilder::BuildTypeTree(record, "Shader");
    // Builds the engine's tree from the shader's own transfer function, to compare with the tree
    // the builder makes from its record.
    TypeTree engine(kMemTypeTree);
    TypeTreeBuildTransfer transfer(engine, 0);
    shader->TransferTypeTreeBuild(transfer);
    EXPECT_TRUE(TypeTree::IsEqual(engine, *built));
    // The shader has not been read into yet, so it is compared with a fresh record and not with
    // the fixture's, which carries a blob. Only the sizes are compared.
    EXPECT_EQ(ContentBuilder::WriteBinary(*shader).size(), [&] { ShaderAssetRecord empty; return ContentBuilder::WriteBinary(empty).size(); }());
}

namespace
{
    // Records the ids it visits and returns each one plus 1000.
    struct ShiftIDs : GenerateIDFunctor
    {
        std::vector<int32_t> visited;
        int32_t GenerateID(int32_t id, uint32_t) override
        {
            visited.push_back(id);
            return id + 1000;
        }
    };
}

TEST_F(ShaderBlobTest, ReferenceWalkVisitsDependenciesAndTexturesInOrder)
{
    // The ids tell list order from sorted order: 7 before 3 must stay so. The textures go in as
    // "b" then "a" and must be visited by key, giving 12 before 11.
    shader->GetDependencies().push_back(PPtr<Shader>(7));
    shader->GetDependencies().push_back(PPtr<Shader>(3));
    shader->GetNonModifiableTextures()[core::string("b")] = PPtr<Texture>(11);
    shader->GetNonModifiableTextures()[core::string("a")] = PPtr<Texture>(12);
    ShiftIDs shift;
    PPtrRemapTransfer remap(0, &shift, true);
    shader->TransferPPtrRemap(remap);
    EXPECT_EQ((std::vector<int32_t>{ 7, 3, 12, 11 }), shift.visited);
    // The returned ids must be stored back in place: 7 becomes 1007, and the texture under "a"
    // goes from 12 to 1012.
    EXPECT_EQ(1007, shader->GetDependencies()[0].GetInstanceID());
    EXPECT_EQ(1012, shader->GetNonModifiableTextures()[core::string("a")].GetInstanceID());
    EXPECT_NE(nullptr, shader->GetParsedForm());
}

TEST_F(ShaderBlobTest, ConvertingReaderDecodesTheBlobToo)
{
    RealDeviceScope device(11);
    std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(record, "Shader");
    // Reads the same bytes by way of a type tree. The result must equal that of the direct read,
    // where renderer 11 also gets pattern 3 with 700 bytes.
    ReadTypeTree(*shader, *tree, ContentBuilder::WriteBinary(record), "Shader");
    EXPECT_EQ(Pattern(3, 700), BlobOf(*shader));
}

TEST(ShaderSourceTest, MalformedSourcesAreRefusedWithTheirLine)
{
    struct Case { const char* text; const char* error; };
    const Case cases[] = {
        { "Shader \"A\"\nSubShader\nPass\nGLSL\nvoid main() {}\n", "line 5: GLSL without ENDGLSL" },
        { "Shader \"A\"\nSubShader\nPass\nEndPass\nEndSubShader\n", "line 4: a pass without GLSL" },
        { "Shader \"A\"\nProperty _X Colour 1\n", "line 2: unknown property kind 'Colour'" },
        { "Shader \"A\"\nProperty _X Float one\n", "line 2: bad number 'one'" },
        { "Shader \"A\"\nSubShader\nPass\nState ZTest often\n", "line 4: bad state value 'often'" },
        { "Shader \"A\"\nSubShader\nPass\nState Fog 1\n", "line 4: unknown state 'Fog'" },
        { "Shader \"A\"\nSubShader\n", "line 2: the source ends inside a SubShader or Pass" },
        { "Pass\n", "line 1: cannot read 'Pass'" },
        { "", "line 0: no Shader name" },
    };
    for (const Case& c : cases)
    {
        ShaderAssetRecord record;
        std::string error;
        EXPECT_FALSE(ContentBuilder::ParseShaderSource(c.text, record, &error)) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
    }
}
