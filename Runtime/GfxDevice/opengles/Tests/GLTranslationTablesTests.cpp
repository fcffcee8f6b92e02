// The translation tables, built from caps records written here (no GL context needed).

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLTranslationTablesGLES.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Fills a caps record by hand with the level and the three capabilities the tests vary. RG
// textures and multisample resolve follow from the level, so a level 1 record has neither, while
// 24-bit depth and packed depth-stencil are on throughout.
GraphicsCapsGLES CapsForTables(int level, bool storage, bool swizzle, bool srgb)
{
    GraphicsCapsGLES caps;
    caps.level = level;
    caps.hasTextureStorage = storage;
    caps.hasTextureSwizzle = swizzle;
    caps.hasSRGB = srgb;
    caps.hasTextureRG = level >= kGLLevelES3;
    caps.hasDepth24 = true;
    caps.hasPackedDepthStencil = true;
    caps.hasMultisampleResolve = level >= kGLLevelES3;
    return caps;
}

// One row: the caps to build the tables from, the number of the format record to read, and the
// internal format, format, type and immutable-storage flag it should hold.
struct FormatCase
{
    const char* what;
    int level;
    bool storage, swizzle, srgb, vivante;
    int record;
    GLFormatTableRecord expected;
};
}

TEST(GLTranslationTables, FormatRecordsFollowLevelAndCaps)
{
    // Neighbouring rows change few caps, to show what each decides. Record 59 reads as RGBA8 when
    // swizzling can reorder the channels. Without swizzle it stays BGRA, in the sized form
    // GL_BGRA8_EXT if there is texture storage, which takes sized formats only, and in the unsized
    // form otherwise. Compressed rows have format and type 0, because compressed uploads name just
    // the internal format.
    const FormatCase cases[] = {
        {"BGRA at ES 3.0 with swizzle reads as RGBA8", 2, true, true, true, false, 59, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1}},
        {"BGRA at ES 2.0 without storage, sRGB or swizzle", 1, false, false, false, false, 59, {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0}},
        {"BGRA at ES 2.0 with storage, no swizzle", 1, true, false, false, false, 59, {GL_BGRA8_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 1}},
        {"alpha-only at ES 2.0 without swizzle", 1, false, false, false, false, 54, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0}},
        {"alpha-only with swizzle is red, immutable", 2, true, true, false, false, 54, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1}},
        {"luminance keeps its storage only with swizzle", 2, true, false, false, false, 53, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0}},
        {"sRGB RGBA at ES 2.0 without storage, with sRGB", 1, false, false, true, false, 4, {GL_SRGB_ALPHA_EXT, GL_SRGB_ALPHA_EXT, GL_UNSIGNED_BYTE, 0}},
        {"sRGB RGB at ES 2.0 without storage or sRGB keeps its format", 1, false, false, false, false, 3, {GL_SRGB_EXT, GL_RGB, GL_UNSIGNED_BYTE, 0}},
        {"R8 at ES 2.0 without RG textures is luminance", 1, false, false, false, false, 5, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0}},
        {"half float at ES 2.0 uses the OES type", 1, false, false, false, false, 48, {GL_RGBA, GL_RGBA, GL_HALF_FLOAT_OES, 0}},
        {"half float at ES 3.0", 2, true, true, false, false, 48, {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 1}},
        {"snorm16", 2, true, true, false, false, 26, {GL_RG16_SNORM_EXT, GL_RG, GL_SHORT, 1}},
        {"integer RGBA", 2, true, true, false, false, 63, {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 1}},
        {"packed depth-stencil", 2, true, true, false, false, 92, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 1}},
        {"ETC at ES 2.0 is ETC1", 1, false, false, false, false, 118, {GL_ETC1_RGB8_OES, 0, 0, 0}},
        {"ETC at ES 3.0 is ETC2", 2, true, true, false, false, 118, {GL_COMPRESSED_RGB8_ETC2, 0, 0, 1}},
        {"S3TC loses immutable storage on Vivante", 2, true, true, false, true, 99, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0}},
        {"ASTC 12x12 linear", 2, true, true, false, false, 140, {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, 1}},
        {"record 141 cannot be held", 2, true, true, false, false, 141, {0, 0, 0, 1}},
    };
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        GraphicsCapsGLES caps = CapsForTables(c.level, c.storage, c.swizzle, c.srgb);
        caps.vivanteWorkaround = c.vivante;
        // New tables for each case, so no entry can be left over from the caps of the case before.
        GLTranslationTables tables;
        tables.BuildTables(caps, c.level);
        const GLFormatTableRecord& r = tables.GetFormatRecord(static_cast<GraphicsFormat>(c.record));
        EXPECT_EQ(c.expected.internalFormat, r.internalFormat);
        EXPECT_EQ(c.expected.format, r.format);
        EXPECT_EQ(c.expected.type, r.type);
        EXPECT_EQ(c.expected.immutableStorage, r.immutableStorage);
    }
}

TEST(GLTranslationTables, LookupsAnswerOnlyWhatTheyList)
{
    GLTranslationTables tables;
    tables.BuildTables(CapsForTables(2, true, true, true), 2);
    // An external texture target has no dimension of its own, although the external sampler type
    // further down counts as dimension 2. Targets and sampler types are separate lookups.
    EXPECT_EQ(-1, tables.TargetToDimension(GL_TEXTURE_EXTERNAL_OES));
    EXPECT_EQ(2, tables.TargetToDimension(GL_TEXTURE_2D_MULTISAMPLE));
    EXPECT_EQ(5, tables.TargetToDimension(GL_TEXTURE_2D_MULTISAMPLE_ARRAY));
    EXPECT_EQ(6, tables.TargetToDimension(GL_TEXTURE_CUBE_MAP_ARRAY));
    // Every declarable sampler type has its dimension (reflection binds only what is found);
    // other types, images among them, have none.
    const std::pair<uint32_t, int> samplerCases[] = {
        {GL_SAMPLER_2D_ARRAY_SHADOW, 5}, {GL_UNSIGNED_INT_SAMPLER_2D_ARRAY, 5}, {GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY, 5},
        {GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW, 6}, {GL_INT_SAMPLER_CUBE_MAP_ARRAY, 6}, {GL_SAMPLER_EXTERNAL_OES, 2},
        {GL_SAMPLER_CUBE_SHADOW, 4}, {GL_UNSIGNED_INT_SAMPLER_BUFFER, 7}, {GL_INT_SAMPLER_3D, 3},
        {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2}, {GL_IMAGE_2D, -1}, {GL_FLOAT_VEC4, -1},
    };
    for (const auto& c : samplerCases)
        EXPECT_EQ(c.second, tables.SamplerTypeToDimension(c.first)) << std::hex << c.first;
    EXPECT_TRUE(IsMultisampleSamplerType(GL_SAMPLER_2D_MULTISAMPLE));
    EXPECT_FALSE(IsMultisampleSamplerType(GL_INT_SAMPLER_2D_MULTISAMPLE));
    // Sorted by type, every listed type once.
    for (size_t i = 1; i < tables.samplerTypes.size(); ++i)
        EXPECT_LT(tables.samplerTypes[i - 1].first, tables.samplerTypes[i].first);
    // The strict comparison above rules out equal neighbours in a sorted list, so this is the
    // number of distinct sampler types.
    EXPECT_EQ(29u, tables.samplerTypes.size());

    EXPECT_EQ(8u, ToInt(InternalFormatToGraphicsFormat(GL_RGBA8)));
    EXPECT_EQ(8u, ToInt(InternalFormatToGraphicsFormat(GL_COMPRESSED_SRGB8_ETC2)));
    EXPECT_EQ(4u, ToInt(InternalFormatToGraphicsFormat(GL_SRGB_ALPHA_EXT)));
    // Several records can share an internal format, so the way back need not return the record one
    // started from. Record 118 holds ETC1 at ES 2.0 in the format test above, yet ETC1 maps back
    // to 120. The loop below is therefore limited to records whose format is theirs alone.
    EXPECT_EQ(120u, ToInt(InternalFormatToGraphicsFormat(GL_ETC1_RGB8_OES)));
    EXPECT_EQ(92u, ToInt(InternalFormatToGraphicsFormat(GL_DEPTH24_STENCIL8)));
    EXPECT_EQ(139u, ToInt(InternalFormatToGraphicsFormat(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR)));
    // The reverse lookup agrees with the format table wherever the table's format is unique.
    for (int f : {5, 6, 7, 45, 46, 47, 48, 49, 50, 51, 52, 66, 68, 70, 73, 74, 75, 91, 92, 96, 101, 102, 104, 122, 124, 125, 128, 129, 140})
        EXPECT_EQ(static_cast<uint32_t>(f), ToInt(InternalFormatToGraphicsFormat(tables.GetFormatRecord(static_cast<GraphicsFormat>(f)).internalFormat))) << "record " << f;

    // Index 0 is the draw framebuffer and 1 the read framebuffer. With the level 1 caps below both
    // become GL_FRAMEBUFFER, so binding one replaces the other in GL.
    EXPECT_EQ(static_cast<uint32_t>(GL_DRAW_FRAMEBUFFER), tables.GetFramebufferTarget(0));
    EXPECT_EQ(static_cast<uint32_t>(GL_READ_FRAMEBUFFER), tables.GetFramebufferTarget(1));
    GLTranslationTables single;
    single.BuildTables(CapsForTables(1, false, false, false), 1);
    EXPECT_EQ(static_cast<uint32_t>(GL_FRAMEBUFFER), single.GetFramebufferTarget(0));
    EXPECT_EQ(static_cast<uint32_t>(GL_FRAMEBUFFER), single.GetFramebufferTarget(1));
    EXPECT_EQ(static_cast<uint32_t>(GL_FRAMEBUFFER), tables.GetObjectLabelKind(kGLLabelFramebuffer));
    EXPECT_EQ(static_cast<uint32_t>(GL_BUFFER_OBJECT_EXT), tables.GetObjectLabelKind(kGLLabelBuffer));
}

// Checks the component type each engine vertex format maps to, and whether its values reach the
// shader as integers or normalized. The second table set covers the one type that depends on the
// level here.
TEST(GLTranslationTables, VertexFormatsKeepTheirComponentTypes)
{
    struct Row
    {
        int format;
        uint32_t type;
        // No row sets both. Normalized formats are scaled to a float range, so an unsigned byte of
        // 255 reads as 1.0; integer formats arrive unscaled as integers; float formats are
        // neither.
        bool integer, normalized;
    };
    const Row rows[] = {
        {kVertexFormatFloat, GL_FLOAT, false, false},       {kVertexFormatFloat16, GL_HALF_FLOAT, false, false},
        {kVertexFormatColor, GL_UNSIGNED_BYTE, false, true}, {kVertexFormatUNorm8, GL_UNSIGNED_BYTE, false, true},
        {kVertexFormatSNorm8, GL_BYTE, false, true},         {kVertexFormatUNorm16, GL_UNSIGNED_SHORT, false, true},
        {kVertexFormatSNorm16, GL_SHORT, false, true},       {kVertexFormatUInt8, GL_UNSIGNED_BYTE, true, false},
        {kVertexFormatSInt8, GL_BYTE, true, false},          {kVertexFormatUInt16, GL_UNSIGNED_SHORT, true, false},
        {kVertexFormatSInt16, GL_SHORT, true, false},        {kVertexFormatUInt32, GL_UNSIGNED_INT, true, false},
        {kVertexFormatSInt32, GL_INT, true, false},
    };
    GLTranslationTables tables;
    tables.BuildTables(CapsForTables(2, true, true, true), 2);
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.format);
        EXPECT_EQ(r.type, tables.GetVertexFormat(r.format).type);
        EXPECT_EQ(r.integer, tables.GetVertexFormat(r.format).IsInteger());
        EXPECT_EQ(r.normalized, tables.GetVertexFormat(r.format).IsNormalized());
    }
    // The OES half-float type has a different numeric value from the ES 3.0 GL_HALF_FLOAT, so an
    // ES 2.0 driver would reject the core constant.
    GLTranslationTables es2;
    es2.BuildTables(CapsForTables(1, false, false, false), 1);
    EXPECT_EQ(static_cast<uint32_t>(GL_HALF_FLOAT_OES), es2.GetVertexFormat(kVertexFormatFloat16).type);
}

TEST(GLTranslationTables, FixedTablesHaveEveryEngineValue)
{
    // Every blend operation has its own GL equation: none falls back to addition.
    std::set<uint32_t> ops(std::begin(gltables::kBlendOp), std::end(gltables::kBlendOp));
    // A set drops repeated values, so its size reaches the count only if the table holds that many
    // distinct equations. Two operations sharing GL_FUNC_ADD would make it one short. The factor
    // and stencil checks below work the same way.
    EXPECT_EQ(static_cast<size_t>(kGLBlendOpCount), ops.size());
    EXPECT_EQ(static_cast<uint32_t>(GL_MULTIPLY_KHR), gltables::kBlendOp[kGLBlendOpFirstAdvanced]);
    EXPECT_EQ(static_cast<uint32_t>(GL_HSL_LUMINOSITY_KHR), gltables::kBlendOp[kGLBlendOpLastAdvanced]);
    std::set<uint32_t> factors(std::begin(gltables::kBlendFactor), std::end(gltables::kBlendFactor));
    EXPECT_EQ(static_cast<size_t>(kGLBlendFactorCount), factors.size());
    std::set<uint32_t> stencilOps(std::begin(gltables::kStencilOp), std::end(gltables::kStencilOp));
    EXPECT_EQ(static_cast<size_t>(kGLStencilOpCount), stencilOps.size());
    EXPECT_EQ(static_cast<uint32_t>(GL_ALWAYS), gltables::kCompareFunction[0]) << "disabled compares always";
    EXPECT_EQ(0u, gltables::kPrimitiveTopology[2]) << "quads have no GL primitive";
}

// The block size is the longest block edge for compressed formats and 1 for others, whatever
// geometry the descriptor gives. A PVRTC unit of 16 x 8 texels yields 16, while a 2 x 2 x 2 row
// that is not compressed yields 1. Code that uses the size as an edge length has to allow for the
// non-square case.
TEST(GLTranslationTables, BlockSizesAndCompressionComeFromTheFormatDescriptors)
{
    struct Case
    {
        GraphicsFormat format;
        bool compressed;
        int blockSize; // the longest block edge
    };
    const Case cases[] = {
        {GraphicsFormat::RGBA8_UNorm, false, 1},
        {GraphicsFormat::D24_UNorm_S8_UInt, false, 1},
        {GraphicsFormat::RGB_DXT1_SRGB, true, 4},
        {GraphicsFormat::RGBA_ETC2_UNorm, true, 4},
        // PVRTC rows describe units of 16 x 8 (2 bits per texel) and 8 x 8 (4 bits) texels.
        {GraphicsFormat::RGB_PVRTC_2BPP_SRGB, true, 16},
        {GraphicsFormat::RGB_PVRTC_4BPP_UNorm, true, 8},
        {GraphicsFormat::RGBA_ASTC10X10_SRGB, true, 10},
        {GraphicsFormat::RGBA_ASTC12X12_UNorm, true, 12},
        // Rows with 2 x 2 x 2 geometry that are not block-compressed.
        {GraphicsFormat::YUV, false, 1},
        {GraphicsFormat::VideoRT, false, 1},
    };
    for (const Case& c : cases)
    {
        // Puts the format's number into a failure message, since both expectations are shared by
        // the whole list.
        SCOPED_TRACE(ToInt(c.format));
        EXPECT_EQ(c.compressed, IsCompressedGraphicsFormat(c.format));
        EXPECT_EQ(c.blockSize, GetGraphicsFormatBlockSize(c.format));
    }
    // Values past the table are neither compressed nor blocked, and read the empty record.
    const GraphicsFormat outside = static_cast<GraphicsFormat>(kGraphicsFormatCount + 3);
    // The value lies three past the end of the format list, so these lookups must check the range
    // before they index a table.
    EXPECT_FALSE(IsCompressedGraphicsFormat(outside));
    EXPECT_EQ(1, GetGraphicsFormatBlockSize(outside));
    GLTranslationTables tables;
    tables.BuildTables(CapsForTables(kGLLevelES3, true, true, false), kGLLevelES3);
    // GetFormatRecord still has to return a record for a value it does not know. Internal format 0
    // tells the caller there is no GL format for it.
    EXPECT_EQ(0u, tables.GetFormatRecord(outside).internalFormat);
}
