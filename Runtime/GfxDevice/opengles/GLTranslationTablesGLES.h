#pragma once

// Translation of engine enumerations to GL enums. The fixed tables never change; the format,
// vertex-format, label-kind and framebuffer-target tables are built once per interface from the
// caps and the GL level. Every wrapper indexes them directly: nothing on the draw path searches
// or allocates.

#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Graphics/Format/FormatEnums.h"

#include <cstdint>
#include <utility>
#include <vector>

// GL enums the ES headers lack (desktop or extension values).
namespace glext
{
enum : uint32_t
{
    kGL_CLEAR = 0x1500, kGL_AND = 0x1501, kGL_AND_REVERSE = 0x1502, kGL_COPY = 0x1503, kGL_AND_INVERTED = 0x1504,
    kGL_NOOP = 0x1505, kGL_XOR = 0x1506, kGL_OR = 0x1507, kGL_NOR = 0x1508, kGL_EQUIV = 0x1509, kGL_INVERT = 0x150A,
    kGL_OR_REVERSE = 0x150B, kGL_COPY_INVERTED = 0x150C, kGL_OR_INVERTED = 0x150D, kGL_NAND = 0x150E, kGL_SET = 0x150F,
    kGL_FRAMEBUFFER_SRGB = 0x8DB9, kGL_LINE_SMOOTH = 0x0B20, kGL_MULTISAMPLE = 0x809D, kGL_POLYGON_OFFSET_LINE = 0x2A02,
    kGL_TEXTURE_CUBE_MAP_SEAMLESS = 0x884F, kGL_PROGRAM_POINT_SIZE = 0x8642, kGL_DEPTH_CLAMP = 0x864F,
    kGL_ALPHA16_EXT = 0x803E,
    kGL_COMPRESSED_RED_RGTC1 = 0x8DBB, kGL_COMPRESSED_SIGNED_RED_RGTC1 = 0x8DBC, kGL_COMPRESSED_RG_RGTC2 = 0x8DBD,
    kGL_COMPRESSED_SIGNED_RG_RGTC2 = 0x8DBE,
    kGL_LINE = 0x1B01, kGL_FILL = 0x1B02, kGL_CLIP_DISTANCE0 = 0x3000,
    kGL_SCALED_RESOLVE_FASTEST_EXT = 0x90BA, kGL_TEXTURE_LOD_BIAS = 0x8501,
    kGL_TEXTURE_SPARSE_ARB = 0x91A6, kGL_VIRTUAL_PAGE_SIZE_X_ARB = 0x9195, kGL_VIRTUAL_PAGE_SIZE_Y_ARB = 0x9196,
    kGL_NUM_SPARSE_LEVELS_ARB = 0x91AA, kGL_COVERAGE_SAMPLES_NV = 0x8ED4, kGL_COVERAGE_BUFFERS_NV = 0x8ED3,
    kGL_COVERAGE_BUFFER_BIT_NV = 0x8000,
    kGL_TEXTURE_2D_MULTISAMPLE_ARRAY = 0x9102,
};
}

// Engine enumeration sizes.
enum
{
    kGLBlendFactorCount = 11,
    kGLBlendOpCount = 36,
    kGLCompareFunctionCount = 9,
    kGLStencilOpCount = 8,
    kGLPrimitiveTopologyCount = 6,
    kGLShaderStageVertex = 0,
    kGLShaderStageFragment = 4,
    kGLShaderStageCompute = 5,
    kGLShaderStageCount = 6,
    kGLBlitMaskCount = 4,
    kGLReadBufferCount = 11,
    kGLWrapModeCount = 4,
    kGLFilterModeCount = 3,
    kGLBufferTargetIndexCount = 10,
    kGLSwizzleChannelCount = 4,
    kGLVertexFormatCount = 13,
    kGLObjectLabelKindCount = 10,
};

// Engine blend operations with a meaning of their own for GL.
enum
{
    kGLBlendOpMin = 3,
    kGLBlendOpMax = 4,
    kGLBlendOpFirstLogical = 5,
    kGLBlendOpFirstAdvanced = 21,
    kGLBlendOpLastAdvanced = 35,
};

// Engine vertex formats (the format byte of a vertex channel).
enum GLVertexFormatIndex
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatColor = 2,
    kVertexFormatUNorm8 = 3,
    kVertexFormatSNorm8 = 4,
    kVertexFormatUNorm16 = 5,
    kVertexFormatSNorm16 = 6,
    kVertexFormatUInt8 = 7,
    kVertexFormatSInt8 = 8,
    kVertexFormatUInt16 = 9,
    kVertexFormatSInt16 = 10,
    kVertexFormatUInt32 = 11,
    kVertexFormatSInt32 = 12,
};

// Object kinds of debug labels, indexing the label-kind table.
enum GLObjectLabelKind
{
    kGLLabelBuffer = 0,
    kGLLabelShader = 1,
    kGLLabelProgram = 2,
    kGLLabelVertexArray = 3,
    kGLLabelQuery = 4,
    kGLLabelTransformFeedback = 5,
    kGLLabelSampler = 6,
    kGLLabelTexture = 7,
    kGLLabelRenderbuffer = 8,
    kGLLabelFramebuffer = 9,
};

namespace gltables
{
extern const uint32_t kBlendFactor[kGLBlendFactorCount];
extern const uint32_t kBlendOp[kGLBlendOpCount];
extern const uint32_t kCompareFunction[kGLCompareFunctionCount];
extern const uint32_t kStencilOp[kGLStencilOpCount];
extern const uint32_t kTextureDimension[8]; // indexed by dimension 2 to 7 (0 and 1 hold 0)
extern const uint32_t kPrimitiveTopology[kGLPrimitiveTopologyCount];
// Indexed by stage: vertex, tessellation control, tessellation evaluation, geometry, fragment,
// compute (kGLShaderStageCompute).
extern const uint32_t kShaderStage[kGLShaderStageCount];
extern const uint32_t kBlitMask[kGLBlitMaskCount];
extern const uint32_t kReadBuffer[kGLReadBufferCount];
extern const uint32_t kWrapMode[kGLWrapModeCount];
extern const uint32_t kMagFilter[kGLFilterModeCount];
extern const uint32_t kMinFilter[2 * kGLFilterModeCount]; // plain, then the mip variants
extern const uint32_t kBufferTarget[kGLBufferTargetIndexCount];
extern const uint32_t kCapability[18];
extern const uint32_t kSwizzleChannel[kGLSwizzleChannelCount];
extern const uint32_t kSRGBDecode[2];
}

// GL form of one graphics format (one record per GraphicsFormat); all zero when GL cannot hold
// it. What is not GL's (block geometry, compression, swizzle) is read from the engine's format
// descriptors.
struct GLFormatTableRecord
{
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    uint32_t immutableStorage;
};

// GL form of one vertex format.
struct GLVertexFormatEntry
{
    enum { kInteger = 1, kNormalized = 2 };
    uint32_t type;
    uint32_t flags;
    bool IsInteger() const { return (flags & kInteger) != 0; }
    bool IsNormalized() const { return (flags & kNormalized) != 0; }
};

struct GLTranslationTables
{
    uint32_t framebufferTargets[2] = {};                         // draw, read
    std::vector<std::pair<uint32_t, int>> extraTargetDimensions; // sorted by target
    std::vector<uint32_t> extraTargets[6];                       // per dimension 2 to 7
    std::vector<std::pair<uint32_t, int>> samplerTypes;          // sorted by GL sampler type
    GLFormatTableRecord formats[kGraphicsFormatCount] = {};
    GLVertexFormatEntry vertexFormats[kGLVertexFormatCount] = {};
    uint32_t objectLabelKinds[kGLObjectLabelKindCount] = {};

    void BuildTables(const GraphicsCapsGLES& caps, int level);

    const GLFormatTableRecord& GetFormatRecord(GraphicsFormat format) const;
    const GLVertexFormatEntry& GetVertexFormat(int vertexFormat) const;
    uint32_t GetObjectLabelKind(int kind) const;
    uint32_t GetFramebufferTarget(int which) const { return framebufferTargets[which != 0 ? 1 : 0]; }
    int TargetToDimension(uint32_t target) const;
    int SamplerTypeToDimension(uint32_t samplerType) const;
};

bool IsMultisampleSamplerType(uint32_t samplerType);
// The graphics format of a GL internal format; RGBA8 for the ones without a row of their own.
GraphicsFormat InternalFormatToGraphicsFormat(uint32_t internalFormat);
// The longest edge of a block-compressed format's block (from its descriptor); 1 otherwise.
int GetGraphicsFormatBlockSize(GraphicsFormat format);
bool IsCompressedGraphicsFormat(GraphicsFormat format);
