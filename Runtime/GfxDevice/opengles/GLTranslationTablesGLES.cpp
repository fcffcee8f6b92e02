/*
 * Maps engine enumeration values to the GL enums that API calls take, and maps some GL enums back.
 * The constant arrays are plain lookups by enum value, while GLTranslationTables holds the parts
 * that depend on the context. BuildTables has to run before its getters give useful answers: it
 * fills the format records, applies the overrides for older contexts, then builds the sorted
 * sampler list, vertex formats, label kinds and framebuffer targets. The record numbers in
 * BuildTables are GraphicsFormat values, and the reverse lookup from internal formats repeats the
 * same numbers, so the two must change together.
 */
#include "Runtime/GfxDevice/opengles/GLTranslationTablesGLES.h"

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"

#include <algorithm>
#include <iterator>

using namespace glext;

namespace gltables
{
// Position is the engine's blend factor value, so the order is part of the contract: index 5
// yields GL_SRC_ALPHA and index 10 GL_ONE_MINUS_SRC_ALPHA. The array size is fixed by the count,
// so a dropped entry still compiles; the later ones shift down and the last slot becomes 0, which
// is GL_ZERO.
const uint32_t kBlendFactor[kGLBlendFactorCount] = {
    GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA,
};
// Three families share one index space. Entries 0 to 4 are ordinary blend equations, 5 to 20 are
// logic operations that belong to glLogicOp rather than glBlendEquation, and 21 to 35 are the KHR
// advanced equations. The kGLBlendOpFirstLogical, kGLBlendOpFirstAdvanced and
// kGLBlendOpLastAdvanced constants name these borders, so inserting an entry means moving them
// too.
const uint32_t kBlendOp[kGLBlendOpCount] = {
    GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
    kGL_CLEAR, kGL_SET, kGL_COPY, kGL_COPY_INVERTED, kGL_NOOP, kGL_INVERT, kGL_AND, kGL_NAND, kGL_OR, kGL_NOR, kGL_XOR,
    kGL_EQUIV, kGL_AND_REVERSE, kGL_AND_INVERTED, kGL_OR_REVERSE, kGL_OR_INVERTED,
    GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR, GL_LIGHTEN_KHR, GL_COLORDODGE_KHR,
    GL_COLORBURN_KHR, GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR, GL_HSL_HUE_KHR,
    GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR,
};
// Both ends give GL_ALWAYS: index 0 as well as index 8 lets every fragment pass, and the real
// comparisons sit between them.
const uint32_t kCompareFunction[kGLCompareFunctionCount] = {
    GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS,
};
// GL_INCR and GL_DECR clamp at the ends of the stencil range, while the last two entries wrap
// around, so the pairs are not interchangeable.
const uint32_t kStencilOp[kGLStencilOpCount] = {
    GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP,
};
const uint32_t kTextureDimension[8] = {
    0, 0, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BUFFER,
};
// Topology 2 (quads) has no GL primitive: 0 is GL_POINTS numerically; callers refuse it first.
const uint32_t kPrimitiveTopology[kGLPrimitiveTopologyCount] = {
    GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS,
};
const uint32_t kShaderStage[kGLShaderStageCount] = {
    GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER,
};
const uint32_t kBlitMask[kGLBlitMaskCount] = {
    GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
};
// Indexes 0 and 1 both read from nothing and 2 is the default framebuffer's back buffer. Color
// attachment n sits at 3 + n, so attachment 7 is index 10, the last entry.
const uint32_t kReadBuffer[kGLReadBufferCount] = {
    GL_NONE, GL_NONE, GL_BACK, GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
    GL_COLOR_ATTACHMENT4, GL_COLOR_ATTACHMENT5, GL_COLOR_ATTACHMENT6, GL_COLOR_ATTACHMENT7,
};
const uint32_t kWrapMode[kGLWrapModeCount] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_MIRROR_CLAMP_TO_EDGE_EXT};
// Magnification has no mipmapped variants in GL, so the third filter mode falls back to GL_LINEAR,
// the same as the second.
const uint32_t kMagFilter[kGLFilterModeCount] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
// For a texture with mips, add kGLFilterModeCount to the filter mode. Mode 2 is GL_LINEAR at index
// 2 without mips and GL_LINEAR_MIPMAP_LINEAR at 3 + 2 = 5 with them. A mip variant on a texture
// that lacks its mip chain makes the texture incomplete, so the half has to match the texture.
const uint32_t kMinFilter[2 * kGLFilterModeCount] = {
    GL_NEAREST, GL_LINEAR, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR,
};
const uint32_t kBufferTarget[kGLBufferTargetIndexCount] = {
    GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER, GL_DISPATCH_INDIRECT_BUFFER,
    GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER,
};
// The values with the kGL_ prefix are missing from the ES headers; a context that does not know
// one answers glEnable with GL_INVALID_ENUM, so support has to be established before such an entry
// is used.
const uint32_t kCapability[18] = {
    GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST, GL_DITHER,
    kGL_FRAMEBUFFER_SRGB, kGL_LINE_SMOOTH, kGL_MULTISAMPLE, GL_POLYGON_OFFSET_FILL, kGL_POLYGON_OFFSET_LINE,
    GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,
    kGL_TEXTURE_CUBE_MAP_SEAMLESS, kGL_PROGRAM_POINT_SIZE, kGL_DEPTH_CLAMP,
};
const uint32_t kSwizzleChannel[kGLSwizzleChannelCount] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
// Indexed by a yes/no value: 0 samples the stored sRGB values as they are, 1 converts them to
// linear.
const uint32_t kSRGBDecode[2] = {GL_SKIP_DECODE_EXT, GL_DECODE_EXT};
}

namespace
{
// Sampler types per dimension 2 to 7, in the order they are inserted. Every sampler type a shader
// can declare is listed: reflection binds a texture unit only to a type found here, so a missing
// type (shadow or integer arrays, external images) would leave its sampler unbound.
const uint32_t kSamplerTypes2D[] = {
    GL_SAMPLER_2D, GL_SAMPLER_2D_SHADOW, GL_SAMPLER_2D_MULTISAMPLE, GL_INT_SAMPLER_2D, GL_INT_SAMPLER_2D_MULTISAMPLE,
    GL_UNSIGNED_INT_SAMPLER_2D, GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, GL_SAMPLER_EXTERNAL_OES,
};
const uint32_t kSamplerTypes3D[] = {GL_SAMPLER_3D, GL_INT_SAMPLER_3D, GL_UNSIGNED_INT_SAMPLER_3D};
const uint32_t kSamplerTypesCube[] = {GL_SAMPLER_CUBE, GL_SAMPLER_CUBE_SHADOW, GL_INT_SAMPLER_CUBE, GL_UNSIGNED_INT_SAMPLER_CUBE};
const uint32_t kSamplerTypes2DArray[] = {
    GL_SAMPLER_2D_ARRAY, GL_SAMPLER_2D_ARRAY_SHADOW, GL_INT_SAMPLER_2D_ARRAY, GL_UNSIGNED_INT_SAMPLER_2D_ARRAY,
    GL_SAMPLER_2D_MULTISAMPLE_ARRAY, GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY, GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY,
};
const uint32_t kSamplerTypesCubeArray[] = {
    GL_SAMPLER_CUBE_MAP_ARRAY, GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW, GL_INT_SAMPLER_CUBE_MAP_ARRAY, GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY,
};
const uint32_t kSamplerTypesBuffer[] = {GL_SAMPLER_BUFFER, GL_INT_SAMPLER_BUFFER, GL_UNSIGNED_INT_SAMPLER_BUFFER};

// Keeps the vector in ascending key order with one entry per key, which the binary searches in the
// lookups rely on. A repeated key overwrites the earlier value instead of adding a second pair.
void InsertSortedPair(std::vector<std::pair<uint32_t, int>>& map, uint32_t key, int value)
{
    // Finds the first element whose key is not less than the new one. That is either the existing
    // entry or the exact position where inserting keeps the order, including the end of the
    // vector.
    auto it = std::lower_bound(map.begin(), map.end(), key, [](const std::pair<uint32_t, int>& e, uint32_t k) { return e.first < k; });
    if (it != map.end() && it->first == key)
        it->second = value;
    else
        map.insert(it, {key, value});
}

const uint32_t kTableChannelFormats[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
// GL demands the _INTEGER transfer formats for integer internal formats; pairing GL_R8UI with
// plain GL_RED would be refused as an invalid combination.
const uint32_t kTableIntegerFormats[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};

// Writes records first to first + 3 for one, two, three and four channels that share a component
// type. With first = 5 the single-channel format lands in record 5 and the four-channel one in
// record 8. The storage flag is left at 0 here because BuildTables sets it for the whole table
// later.
void FillFourFormatRecords(GLFormatTableRecord* formats, int first, const uint32_t (&internal)[4], const uint32_t (&format)[4], uint32_t type)
{
    for (int i = 0; i < 4; ++i)
        formats[first + i] = {internal[i], format[i], type, 0};
}
}

void GLTranslationTables::BuildTables(const GraphicsCapsGLES& caps, int level)
{
    const bool storage = caps.hasTextureStorage;
    const bool swizzle = caps.hasTextureSwizzle;
    // glTexStorage accepts only sized internal formats, so an ES 2.0 context that has texture
    // storage uses the sized names too.
    const bool sized = level != kGLLevelES2 || storage;
    const bool desktop = level >= 5;
    // The OES extension gave its half-float type a different numeric value from the core
    // GL_HALF_FLOAT, so the two cannot be swapped between levels. Vertex formats use the same
    // choice further down.
    const uint32_t halfType = level == kGLLevelES2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    GLFormatTableRecord* f = formats;
    // Records not assigned below, such as 0, 77 and 141, keep internalFormat 0, which marks a
    // format GL cannot hold.
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        f[i] = {0, 0, 0, 0};

    // Unsized internal formats below ES 3.0 without storage: the format itself is the internal one.
    auto pick = [sized](uint32_t sizedFormat, uint32_t unsized) { return sized ? sizedFormat : unsized; };

    // These sRGB names are sized at every level at first; the ES 2.0 block near the end replaces
    // those of records 3 and 4 when there is no texture storage.
    FillFourFormatRecords(f, 1, {GL_SR8_EXT, GL_SRG8_EXT, GL_SRGB8, GL_SRGB8_ALPHA8}, kTableChannelFormats, GL_UNSIGNED_BYTE);
    // On ES 3.0 record 8 becomes GL_RGBA8 with GL_RGBA. On ES 2.0 without storage it is GL_RGBA
    // for both, because glTexImage2D there wants the internal format to equal the transfer format.
    FillFourFormatRecords(f, 5, {pick(GL_R8, GL_RED), pick(GL_RG8, GL_RG), pick(GL_RGB8, GL_RGB), pick(GL_RGBA8, GL_RGBA)}, kTableChannelFormats, GL_UNSIGNED_BYTE);
    FillFourFormatRecords(f, 9, {GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM}, kTableChannelFormats, GL_BYTE);
    FillFourFormatRecords(f, 13, {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI}, kTableIntegerFormats, GL_UNSIGNED_BYTE);
    FillFourFormatRecords(f, 17, {GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I}, kTableIntegerFormats, GL_BYTE);
    FillFourFormatRecords(f, 21, {GL_R16_EXT, GL_RG16_EXT, GL_RGB16_EXT, GL_RGBA16_EXT}, kTableChannelFormats, GL_UNSIGNED_SHORT);
    FillFourFormatRecords(f, 25, {GL_R16_SNORM_EXT, GL_RG16_SNORM_EXT, GL_RGB16_SNORM_EXT, GL_RGBA16_SNORM_EXT}, kTableChannelFormats, GL_SHORT);
    FillFourFormatRecords(f, 29, {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI}, kTableIntegerFormats, GL_UNSIGNED_SHORT);
    FillFourFormatRecords(f, 33, {GL_R16I, GL_RG16I, GL_RGB16I, GL_RGBA16I}, kTableIntegerFormats, GL_SHORT);
    FillFourFormatRecords(f, 37, {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI}, kTableIntegerFormats, GL_UNSIGNED_INT);
    FillFourFormatRecords(f, 41, {GL_R32I, GL_RG32I, GL_RGB32I, GL_RGBA32I}, kTableIntegerFormats, GL_INT);
    // With unsized names the component type alone carries the precision: on ES 2.0 without
    // storage, record 48 is GL_RGBA with GL_HALF_FLOAT_OES, and only that type sets it apart from
    // record 8.
    FillFourFormatRecords(f, 45, {pick(GL_R16F, GL_RED), pick(GL_RG16F, GL_RG), pick(GL_RGB16F, GL_RGB), pick(GL_RGBA16F, GL_RGBA)}, kTableChannelFormats, halfType);
    FillFourFormatRecords(f, 49, {pick(GL_R32F, GL_RED), pick(GL_RG32F, GL_RG), pick(GL_RGB32F, GL_RGB), pick(GL_RGBA32F, GL_RGBA)}, kTableChannelFormats, GL_FLOAT);
    f[53] = {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0};
    // With swizzle support the alpha channel is stored as red and has to be routed back to alpha
    // by the texture's swizzle state. Without it the legacy GL_ALPHA format is used, which samples
    // as alpha directly.
    f[54] = swizzle ? GLFormatTableRecord{pick(GL_R8, GL_RED), GL_RED, GL_UNSIGNED_BYTE, 0}
                    : GLFormatTableRecord{GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0};
    f[55] = {GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT, 0};
    // Copies the internal format from record 3, so the sRGB group has to be filled first. The ES
    // 2.0 block later rewrites both, since this is a copy and not a link.
    f[56] = {f[3].internalFormat, GL_RGB, GL_UNSIGNED_BYTE, 0};
    // With swizzle the bytes are uploaded as if they were RGBA and red and blue are exchanged when
    // sampling; without it GL has to reorder them through GL_BGRA_EXT.
    f[57] = {f[4].internalFormat, swizzle ? static_cast<uint32_t>(GL_RGBA) : GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0};
    f[58] = {pick(GL_RGB8, GL_RGB), GL_RGB, GL_UNSIGNED_BYTE, 0};
    uint32_t bgraInternal;
    // Picks the internal format for BGRA data. Swizzle makes it ordinary RGBA. Desktop GL takes a
    // BGRA transfer into GL_RGBA8. ES has no such conversion, so the internal format itself must
    // be BGRA: the sized GL_BGRA8_EXT for glTexStorage, the unsized GL_BGRA_EXT for glTexImage2D.
    if (swizzle)
        bgraInternal = sized ? GL_RGBA8 : GL_RGBA;
    else if (desktop)
        bgraInternal = GL_RGBA8;
    else
        bgraInternal = storage ? GL_BGRA8_EXT : GL_BGRA_EXT;
    f[59] = {bgraInternal, swizzle ? static_cast<uint32_t>(GL_RGBA) : GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0};
    f[60] = {GL_RGB8_SNORM, GL_RGB, GL_BYTE, 0};
    f[61] = {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 0};
    f[62] = {GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, 0};
    f[63] = {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 0};
    f[64] = {GL_RGB8I, GL_RGB_INTEGER, GL_BYTE, 0};
    f[65] = {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, 0};
    // Two engine formats share one GL record here and in the similar pairs below. The reverse
    // lookup can return only one of them and gives the lower number, so GL_RGBA4 maps back to 66,
    // never 67.
    f[66] = f[67] = {pick(GL_RGBA4, GL_RGBA), GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0};
    f[68] = f[69] = {pick(GL_RGB565, GL_RGB), GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0};
    f[70] = f[71] = {pick(GL_RGB5_A1, GL_RGBA), GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0};
    f[72] = {pick(GL_RGB5_A1, GL_BGRA_EXT), GL_BGRA_EXT, GL_UNSIGNED_SHORT_5_5_5_1, 0};
    // The packed formats from here to record 79 have no unsized substitute, so they keep their
    // sized names at every level.
    f[73] = {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 0};
    f[74] = {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 0};
    f[75] = f[78] = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 0};
    f[76] = f[79] = {GL_RGB10_A2UI, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 0};
    f[87] = {f[3].internalFormat, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    f[88] = {pick(GL_RGBA8, GL_RGBA), GL_RGBA, GL_UNSIGNED_BYTE, 0};
    f[89] = {pick(GL_RGBA32F, GL_RGBA), GL_RGBA, GL_FLOAT, 0};
    f[90] = {caps.hasDepthNonlinear ? uint32_t(GL_DEPTH_COMPONENT16_NONLINEAR_NV) : uint32_t(GL_DEPTH_COMPONENT16), GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0};
    // Falls back to 16 bits when 24-bit depth is unavailable, and the component type changes with
    // it: client data is then two bytes per texel instead of four.
    f[91] = caps.hasDepth24 ? GLFormatTableRecord{GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0}
                            : GLFormatTableRecord{GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0};
    // Must follow record 91, which it copies when packed depth-stencil is unavailable. The
    // fallback has no stencil bits: with neither cap set, record 92 is plain GL_DEPTH_COMPONENT16.
    // Code that needs stencil can tell from the record's format, which is then GL_DEPTH_COMPONENT.
    f[92] = caps.hasPackedDepthStencil ? GLFormatTableRecord{GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0} : f[91];
    f[93] = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 0};
    f[94] = {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 0};
    f[95] = {GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 0};
    // Position plus 96 is the record number, so an entry can be added or removed only together
    // with a renumbering of the formats behind it. Record 118 is ETC1 on ES 2.0 and ETC2 RGB on
    // higher levels, which works because ETC2 decoders read ETC1 data unchanged.
    const uint32_t compressed[] = {
        // 96-101 S3TC
        GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT,
        GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
        // 102-105 RGTC
        kGL_COMPRESSED_RED_RGTC1, kGL_COMPRESSED_SIGNED_RED_RGTC1, kGL_COMPRESSED_RG_RGTC2, kGL_COMPRESSED_SIGNED_RG_RGTC2,
        // 106-109 BPTC
        GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT,
        GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT, GL_COMPRESSED_RGBA_BPTC_UNORM_EXT,
        // 110-117 PVRTC
        GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT,
        GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG,
        GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG,
        // 118 ETC
        level == kGLLevelES2 ? uint32_t(GL_ETC1_RGB8_OES) : uint32_t(GL_COMPRESSED_RGB8_ETC2),
        // 119-128 ETC2 and EAC
        GL_COMPRESSED_SRGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
        GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC,
        GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC,
        // 129-140 ASTC, sRGB then linear per block size
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR,
    };
    // Guards the count only; two swapped entries would pass and silently give both formats the
    // wrong GL enum.
    static_assert(sizeof(compressed) / sizeof(compressed[0]) == 45, "records 96 to 140");
    // Format and type stay 0 because glCompressedTexImage2D takes no component type, and for
    // sub-image uploads the internal format itself serves as the format.
    for (int i = 0; i < 45; ++i)
        f[96 + i] = {compressed[i], 0, 0, 0};
    // Four more records use the 4444 layout of record 66; record 141, just before them, stays
    // empty.
    for (int i = 142; i <= 145; ++i)
        f[i] = {pick(GL_RGBA4, GL_RGBA), GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0};

    // ES 2.0 without storage: unsized sRGB, and luminance for single channels without RG textures.
    if (level == kGLLevelES2 && !storage)
    {
        // EXT_sRGB on ES 2.0 knows only unsized names for glTexImage2D. Records 56, 57 and 87 took
        // their internal formats from 3 and 4 before this point, so each has to be replaced here
        // as well.
        f[3].internalFormat = f[56].internalFormat = f[87].internalFormat = GL_SRGB_EXT;
        f[4].internalFormat = f[57].internalFormat = GL_SRGB_ALPHA_EXT;
        if (caps.hasSRGB)
        {
            // The ES 2.0 rule that transfer format and internal format must match applies to sRGB
            // too, so the transfer side of these records also takes the sRGB name.
            f[3].format = f[56].format = GL_SRGB_EXT;
            f[4].format = GL_SRGB_ALPHA_EXT;
        }
        // GL_RED is not a texture format on ES 2.0 without the RG extension. Luminance repeats its
        // value in red, green and blue, so a shader reading the red channel gets the same result.
        if (!caps.hasTextureRG)
            f[5].internalFormat = f[5].format = GL_LUMINANCE;
    }

    // Runs over the whole table, including records with no GL format. Support is therefore told by
    // a nonzero internalFormat, not by this flag.
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        f[i].immutableStorage = storage ? 1u : 0u;
    // Without swizzle record 54 holds the unsized GL_ALPHA, which glTexStorage rejects, so the
    // flag needs both caps. This line must come after the loop above, which would otherwise set
    // the flag again.
    f[53].immutableStorage = f[54].immutableStorage = storage && swizzle ? 1u : 0u;
    // Takes the S3TC records off immutable storage on the affected driver while the other formats
    // keep it. It too has to follow the general loop.
    if (caps.vivanteWorkaround)
        for (int i = 96; i <= 101; ++i)
            f[i].immutableStorage = 0;

    // Sampler types.
    samplerTypes.clear();
    // Slot order follows the engine dimensions from 2 upward, so a new row belongs at the position
    // that matches kTextureDimension.
    const std::pair<const uint32_t*, size_t> perDimension[6] = {
        {kSamplerTypes2D, std::size(kSamplerTypes2D)}, {kSamplerTypes3D, std::size(kSamplerTypes3D)},
        {kSamplerTypesCube, std::size(kSamplerTypesCube)}, {kSamplerTypes2DArray, std::size(kSamplerTypes2DArray)},
        {kSamplerTypesCubeArray, std::size(kSamplerTypesCubeArray)}, {kSamplerTypesBuffer, std::size(kSamplerTypesBuffer)},
    };
    // The slot number plus 2 is the dimension stored: cube samplers sit in slot 2 and get 4, the
    // index of GL_TEXTURE_CUBE_MAP. The lists need no order of their own, since each insertion
    // sorts.
    for (int d = 0; d < 6; ++d)
        for (size_t i = 0; i < perDimension[d].second; ++i)
            InsertSortedPair(samplerTypes, perDimension[d].first[i], d + 2);

    // Vertex formats.
    const GLVertexFormatEntry vf[kGLVertexFormatCount] = {
        {GL_FLOAT, 0},
        {halfType, 0},
        {GL_UNSIGNED_BYTE, GLVertexFormatEntry::kNormalized},
        {GL_UNSIGNED_BYTE, GLVertexFormatEntry::kNormalized},
        {GL_BYTE, GLVertexFormatEntry::kNormalized},
        {GL_UNSIGNED_SHORT, GLVertexFormatEntry::kNormalized},
        {GL_SHORT, GLVertexFormatEntry::kNormalized},
        {GL_UNSIGNED_BYTE, GLVertexFormatEntry::kInteger},
        {GL_BYTE, GLVertexFormatEntry::kInteger},
        {GL_UNSIGNED_SHORT, GLVertexFormatEntry::kInteger},
        {GL_SHORT, GLVertexFormatEntry::kInteger},
        {GL_UNSIGNED_INT, GLVertexFormatEntry::kInteger},
        {GL_INT, GLVertexFormatEntry::kInteger},
    };
    // The rows follow GLVertexFormatIndex: kVertexFormatSInt16 is 10 and finds GL_SHORT with
    // kInteger, while kVertexFormatSNorm16 is 6 and finds the same GL_SHORT with kNormalized. The
    // flag, not the type, decides whether a shader sees whole numbers or values scaled to the unit
    // range.
    std::copy(vf, vf + kGLVertexFormatCount, vertexFormats);

    // Ordered by GLObjectLabelKind. The first five are the object names of EXT_debug_label, whose
    // values differ from the KHR_debug identifiers for the same kinds of object.
    const uint32_t labels[kGLObjectLabelKindCount] = {
        GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT,
        GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER,
    };
    std::copy(labels, labels + kGLObjectLabelKindCount, objectLabelKinds);

    // Separate draw and read bindings exist only where multisample resolve is available. Otherwise
    // both slots hold GL_FRAMEBUFFER and there is a single binding: binding for reading then also
    // replaces the framebuffer being drawn to.
    if (caps.hasMultisampleResolve)
    {
        framebufferTargets[0] = GL_DRAW_FRAMEBUFFER;
        framebufferTargets[1] = GL_READ_FRAMEBUFFER;
    }
    else
        framebufferTargets[0] = framebufferTargets[1] = GL_FRAMEBUFFER;
}

// Returns a reference into this object, so a later BuildTables changes the record the caller is
// holding.
const GLFormatTableRecord& GLTranslationTables::GetFormatRecord(GraphicsFormat format) const
{
    // Out-of-range formats read the all-zero record 0: GL then refuses the texture.
    if (ToInt(format) >= static_cast<uint32_t>(kGraphicsFormatCount))
        return formats[0];
    return formats[ToInt(format)];
}

// An index outside 0 to 12 falls back to row 0, plain unnormalized GL_FLOAT, so the result is
// always a valid reference but a bad index goes unreported.
const GLVertexFormatEntry& GLTranslationTables::GetVertexFormat(int vertexFormat) const
{
    if (vertexFormat < 0 || vertexFormat >= kGLVertexFormatCount)
        return vertexFormats[0];
    return vertexFormats[vertexFormat];
}

// Returns 0 for an unknown kind, so callers can detect it.
uint32_t GLTranslationTables::GetObjectLabelKind(int kind) const
{
    return kind >= 0 && kind < kGLObjectLabelKindCount ? objectLabelKinds[kind] : 0;
}

// Checks the multisample targets first, then the fixed table, then the extra targets, and returns
// -1 if none match. An extra entry therefore cannot override a built-in target.
int GLTranslationTables::TargetToDimension(uint32_t target) const
{
    // Multisample textures share the engine dimension of their plain forms, 2 and 5.
    // kTextureDimension has just one target per dimension and cannot list them, so they are
    // handled ahead of the scan.
    if (target == GL_TEXTURE_2D_MULTISAMPLE)
        return 2;
    if (target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        return 5;
    // Starts at 2 because slots 0 and 1 hold 0; scanning them would let target 0 pass as a real
    // dimension.
    for (int d = 2; d <= 7; ++d)
        if (gltables::kTextureDimension[d] == target)
            return d;
    // The binary search depends on extraTargetDimensions being sorted by target; an unsorted entry
    // could be missed without any error.
    auto it = std::lower_bound(extraTargetDimensions.begin(), extraTargetDimensions.end(), target,
                               [](const std::pair<uint32_t, int>& e, uint32_t k) { return e.first < k; });
    if (it != extraTargetDimensions.end() && it->first == target)
        return it->second;
    return -1;
}

// Returns -1 for a type that is not in the list, which is how an ordinary uniform such as GL_FLOAT
// is told apart from a sampler. Before BuildTables the list is empty and every type gives -1.
int GLTranslationTables::SamplerTypeToDimension(uint32_t samplerType) const
{
    auto it = std::lower_bound(samplerTypes.begin(), samplerTypes.end(), samplerType,
                               [](const std::pair<uint32_t, int>& e, uint32_t k) { return e.first < k; });
    return it != samplerTypes.end() && it->first == samplerType ? it->second : -1;
}

bool IsMultisampleSamplerType(uint32_t samplerType)
{
    return samplerType == GL_SAMPLER_2D_MULTISAMPLE;
}

namespace
{
// Not an exact inverse of the format table, since several records can share an internal format.
// GL_R8 always gives 5, although record 54 may hold it too, and with swizzle support record 59
// holds GL_RGBA8, which comes back as 8. The result suits questions about layout, not recovery of
// the engine format a texture was created with.
int InternalFormatToGraphicsFormatIndex(uint32_t internalFormat)
{
    switch (internalFormat)
    {
        case GL_SRGB8: return 3;
        // Accepts the unsized name beside the sized one because record 4 holds either, depending
        // on the level.
        case GL_SRGB_ALPHA_EXT: case GL_SRGB8_ALPHA8: return 4;
        case GL_R8: return 5;
        case GL_RG8: return 6;
        case GL_RGB8: return 7;
        case GL_R16_EXT: return 21;
        case GL_RG16_EXT: return 22;
        case GL_RGB16_EXT: return 23;
        case GL_RGBA16_EXT: return 24;
        case GL_R16F: return 45;
        case GL_RG16F: return 46;
        case GL_RGB16F: return 47;
        case GL_RGBA16F: return 48;
        case GL_R32F: return 49;
        case GL_RG32F: return 50;
        case GL_RGB32F: return 51;
        case GL_RGBA32F: return 52;
        case GL_ALPHA: case GL_ALPHA8_EXT: return 54;
        case kGL_ALPHA16_EXT: return 55;
        case GL_BGRA8_EXT: return 59;
        case GL_RGBA4: return 66;
        case GL_RGB565: return 68;
        case GL_RGB5_A1: return 70;
        case GL_RGB9_E5: return 73;
        case GL_R11F_G11F_B10F: return 74;
        case GL_RGB10_A2: return 75;
        // Both 16-bit depth variants give 90, whichever of them the caps selected. A texture made
        // from record 91 or 92 after the 16-bit fallback also comes back as 90.
        case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT16_NONLINEAR_NV: return 90;
        case GL_DEPTH_COMPONENT24: return 91;
        case GL_DEPTH24_STENCIL8: return 92;
        case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT: return 96;
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return 97;
        case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT: return 98;
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return 99;
        case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT: return 100;
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return 101;
        case kGL_COMPRESSED_RED_RGTC1: return 102;
        case kGL_COMPRESSED_RG_RGTC2: return 104;
        case GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT: return 106;
        case GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT: return 107;
        case GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT: return 108;
        case GL_COMPRESSED_RGBA_BPTC_UNORM_EXT: return 109;
        case GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT: return 110;
        case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG: return 111;
        case GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT: return 112;
        case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG: return 113;
        case GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT: return 114;
        case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG: return 115;
        case GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT: return 116;
        case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG: return 117;
        // ETC1 joins ETC2 RGB at 120 and does not return 118, so the answer is the same on every
        // level.
        case GL_ETC1_RGB8_OES: case GL_COMPRESSED_RGB8_ETC2: return 120;
        // The records that hold these two formats in the format table.
        case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2: return 122;
        case GL_COMPRESSED_RGBA8_ETC2_EAC: return 124;
        case GL_COMPRESSED_R11_EAC: return 125;
        case GL_COMPRESSED_SIGNED_R11_EAC: return 126;
        case GL_COMPRESSED_RG11_EAC: return 127;
        case GL_COMPRESSED_SIGNED_RG11_EAC: return 128;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR: return 129;
        case GL_COMPRESSED_RGBA_ASTC_4x4_KHR: return 130;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR: return 131;
        case GL_COMPRESSED_RGBA_ASTC_5x5_KHR: return 132;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR: return 133;
        case GL_COMPRESSED_RGBA_ASTC_6x6_KHR: return 134;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR: return 135;
        case GL_COMPRESSED_RGBA_ASTC_8x8_KHR: return 136;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR: return 137;
        case GL_COMPRESSED_RGBA_ASTC_10x10_KHR: return 138;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR: return 139;
        case GL_COMPRESSED_RGBA_ASTC_12x12_KHR: return 140;
        // GL_RGBA8 has no case of its own and lands here with the unlisted formats, so a result of
        // 8 does not prove that the input was recognised.
        default: return 8;
    }
}

}

GraphicsFormat InternalFormatToGraphicsFormat(uint32_t internalFormat)
{
    return static_cast<GraphicsFormat>(InternalFormatToGraphicsFormatIndex(internalFormat));
}

// The range test comes first and short-circuits, so IsCompressedFormat is never asked about a
// value beyond the format count; such values count as uncompressed.
bool IsCompressedGraphicsFormat(GraphicsFormat format)
{
    return ToInt(format) < static_cast<uint32_t>(kGraphicsFormatCount) && IsCompressedFormat(format);
}

// Takes the largest of the three edges, so a block of 8 by 4 by 1 gives 8. Uncompressed and
// out-of-range formats give 1 before the descriptor is read, which lets callers divide by the
// result without a zero check on that path.
int GetGraphicsFormatBlockSize(GraphicsFormat format)
{
    if (!IsCompressedGraphicsFormat(format))
        return 1;
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    return std::max({static_cast<int>(desc.blockWidth), static_cast<int>(desc.blockHeight), static_cast<int>(desc.blockDepth)});
}
