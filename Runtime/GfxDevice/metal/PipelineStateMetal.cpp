/*
 * Turns a PipeKey into a Metal render pipeline state, and holds the tables that translate engine
 * blend, compare, stencil and vertex-format values along the way. CreateRenderPipelineState fills
 * one descriptor in steps: attachments from the render-target layout and blend state, functions
 * from the two programs, the vertex descriptor, then the tessellation settings. The functions are
 * fetched before the vertex descriptor because two of its three forms are built from the vertex
 * function's reflected attributes. A tessellated build also writes the record strides it works out
 * back into the vertex program. The tables answer an unknown engine value with a fixed fallback
 * instead of failing.
 */
#include "Runtime/GfxDevice/metal/PipelineStateMetal.h"

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramsMetal.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

// The zero fill has to come first: it covers the whole object, reserved bytes included, so that
// equal keys are equal byte for byte, and it would wipe the two non-zero defaults if it ran after
// them.
metal::PipeKey::PipeKey()
{
    memset(this, 0, sizeof(*this));
    attachmentRemap = kMetalNoAttachmentRemap;
    // 255 marks a stream as unused. Zero would not do as the default, since a stride of 0 means
    // per-draw constant data.
    memset(streamStrides, 255, sizeof(streamStrides));
}

uint32_t MetalBlendFactorFor(uint8_t engineFactor)
{
    // Indexed by the engine factor, whose order differs from Metal's: engine 5 gives source alpha
    // (Metal 4) and engine 10 gives one minus source alpha (Metal 5). Reordering the entries
    // changes the blending of existing materials.
    static const uint32_t kFactors[] = {
        kMTLBlendFactorZero, kMTLBlendFactorOne, kMTLBlendFactorDestinationColor, kMTLBlendFactorSourceColor,
        kMTLBlendFactorOneMinusDestinationColor, kMTLBlendFactorSourceAlpha, kMTLBlendFactorOneMinusSourceColor,
        kMTLBlendFactorDestinationAlpha, kMTLBlendFactorOneMinusDestinationAlpha, kMTLBlendFactorSourceAlphaSaturated,
        kMTLBlendFactorOneMinusSourceAlpha,
    };
    // Factors past the end of the table, 11 and up, read as One.
    return engineFactor < sizeof(kFactors) / sizeof(kFactors[0]) ? kFactors[engineFactor] : kMTLBlendFactorOne;
}

// Engine operations 0 to 4 carry the same numbers as Metal's enum and pass through unchanged.
uint32_t MetalBlendOperationFor(uint8_t engineOperation)
{
    // The logical and advanced operations have no Metal form: they add.
    return engineOperation <= kMTLBlendOperationMax ? uint32_t(engineOperation) : uint32_t(kMTLBlendOperationAdd);
}

// Asked only for attachments whose blend state differs from the plain overwrite. A format that is
// not listed, the invalid one included, counts as not blendable.
bool IsBlendablePixelFormat(uint32_t f)
{
    switch (f)
    {
        case mtl::PixelFormatR8Unorm: case mtl::PixelFormatR8Unorm_sRGB: case mtl::PixelFormatR16Unorm:
        case mtl::PixelFormatR16Float: case mtl::PixelFormatRG8Unorm: case mtl::PixelFormatRG8Unorm_sRGB:
        case mtl::PixelFormatB5G6R5Unorm: case mtl::PixelFormatA1BGR5Unorm: case mtl::PixelFormatABGR4Unorm:
        case mtl::PixelFormatR32Float: case mtl::PixelFormatRG16Unorm: case mtl::PixelFormatRG16Float:
        case mtl::PixelFormatRGBA8Unorm: case mtl::PixelFormatRGBA8Unorm_sRGB: case mtl::PixelFormatBGRA8Unorm:
        case mtl::PixelFormatBGRA8Unorm_sRGB: case mtl::PixelFormatRGB10A2Unorm: case mtl::PixelFormatRG11B10Float:
        case mtl::PixelFormatRGB9E5Float: case mtl::PixelFormatRG32Float: case mtl::PixelFormatRGBA16Unorm:
        case mtl::PixelFormatRGBA16Float: case mtl::PixelFormatBGRA10_XR: case mtl::PixelFormatBGR10_XR:
            return true;
        default:
            return false;
    }
}

uint32_t VertexFormatForChannel(const ChannelInfo& channel)
{
    using namespace mtl;
    // Rows are the channel's format number, columns its dimension less one: format 2 with
    // dimension 4 gives UChar4Normalized. Only rows 0, 11 and 12 have a one-component form; in the
    // other rows dimension 1 yields Invalid.
    static const uint32_t kFormats[13][4] = {
        {VertexFormatFloat, VertexFormatFloat2, VertexFormatFloat3, VertexFormatFloat4},
        {VertexFormatInvalid, VertexFormatHalf2, VertexFormatHalf3, VertexFormatHalf4},
        {VertexFormatInvalid, VertexFormatUChar2Normalized, VertexFormatUChar3Normalized, VertexFormatUChar4Normalized},
        {VertexFormatInvalid, VertexFormatUChar2Normalized, VertexFormatUChar3Normalized, VertexFormatUChar4Normalized},
        {VertexFormatInvalid, VertexFormatChar2Normalized, VertexFormatChar3Normalized, VertexFormatChar4Normalized},
        {VertexFormatInvalid, VertexFormatUShort2Normalized, VertexFormatUShort3Normalized, VertexFormatUShort4Normalized},
        {VertexFormatInvalid, VertexFormatShort2Normalized, VertexFormatShort3Normalized, VertexFormatShort4Normalized},
        {VertexFormatInvalid, VertexFormatUChar2, VertexFormatUChar3, VertexFormatUChar4},
        {VertexFormatInvalid, VertexFormatChar2, VertexFormatChar3, VertexFormatChar4},
        {VertexFormatInvalid, VertexFormatUShort2, VertexFormatUShort3, VertexFormatUShort4},
        {VertexFormatInvalid, VertexFormatShort2, VertexFormatShort3, VertexFormatShort4},
        {VertexFormatUInt, VertexFormatUInt2, VertexFormatUInt3, VertexFormatUInt4},
        {VertexFormatInt, VertexFormatInt2, VertexFormatInt3, VertexFormatInt4},
    };
    const int dimension = channel.GetDimension();
    // Guards the table read below: a dimension of 0 would index column -1.
    if (channel.format >= 13 || dimension < 1 || dimension > 4)
        return VertexFormatInvalid;
    return kFormats[channel.format][dimension - 1];
}

// Types without a case, such as matrices, bools and the one-component half, short and char types,
// come back as Invalid.
uint32_t VertexFormatForDataType(uint32_t t)
{
    using namespace mtl;
    switch (t)
    {
        case DataTypeFloat: return VertexFormatFloat;
        case DataTypeFloat2: return VertexFormatFloat2;
        case DataTypeFloat3: return VertexFormatFloat3;
        case DataTypeFloat4: return VertexFormatFloat4;
        case DataTypeHalf2: return VertexFormatHalf2;
        case DataTypeHalf3: return VertexFormatHalf3;
        case DataTypeHalf4: return VertexFormatHalf4;
        case DataTypeInt: return VertexFormatInt;
        case DataTypeInt2: return VertexFormatInt2;
        case DataTypeInt3: return VertexFormatInt3;
        case DataTypeInt4: return VertexFormatInt4;
        case DataTypeUInt: return VertexFormatUInt;
        case DataTypeUInt2: return VertexFormatUInt2;
        case DataTypeUInt3: return VertexFormatUInt3;
        case DataTypeUInt4: return VertexFormatUInt4;
        case DataTypeUShort2: return VertexFormatUShort2;
        case DataTypeUShort3: return VertexFormatUShort3;
        case DataTypeUShort4: return VertexFormatUShort4;
        case DataTypeUChar2: return VertexFormatUChar2;
        case DataTypeUChar3: return VertexFormatUChar3;
        case DataTypeUChar4: return VertexFormatUChar4;
        default: return VertexFormatInvalid;
    }
}

namespace
{
// Smallest power of two not below v: 12 gives 16, 16 stays 16, 0 gives 1. v must not exceed
// 0x80000000, the largest power that fits; the sizes passed here are 64 at most.
uint32_t PipelineNextPowerOfTwo(uint32_t v)
{
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}
} // namespace

// The range tests rely on each scalar type and its vectors having consecutive enum values, so that
// the distance from the scalar gives the component count: Float3 - Float + 1 is 3.
uint32_t StageInputAttributeSize(uint32_t t, uint32_t& attributeFormat)
{
    using namespace mtl;
    // Set before any return, so types of size 0, matrices and bools all leave the caller with a
    // defined Invalid format.
    attributeFormat = VertexFormatInvalid;
    uint32_t componentSize = 0, components = 0, columns = 1;
    if (t >= DataTypeFloat && t <= DataTypeFloat4) { componentSize = 4; components = t - DataTypeFloat + 1; }
    else if (t >= DataTypeFloat2x2 && t <= DataTypeFloat4x4)
    {
        // float2x2, float2x3 .. float4x4: columns 2..4, each of 2..4 rows.
        const uint32_t i = t - DataTypeFloat2x2;
        // The matrix types run through the row counts first, then the columns: i = 5 is float3x4,
        // with 5 / 3 + 2 = 3 columns and 5 % 3 + 2 = 4 rows.
        columns = i / 3 + 2;
        components = i % 3 + 2;
        componentSize = 4;
    }
    else if (t >= DataTypeHalf && t <= DataTypeHalf4) { componentSize = 2; components = t - DataTypeHalf + 1; }
    else if (t >= DataTypeInt && t <= DataTypeInt4) { componentSize = 4; components = t - DataTypeInt + 1; }
    else if (t >= DataTypeUInt && t <= DataTypeUInt4) { componentSize = 4; components = t - DataTypeUInt + 1; }
    else if (t >= DataTypeShort && t <= DataTypeShort4) { componentSize = 2; components = t - DataTypeShort + 1; }
    else if (t >= DataTypeUShort && t <= DataTypeUShort4) { componentSize = 2; components = t - DataTypeUShort + 1; }
    else if (t >= DataTypeChar && t <= DataTypeChar4) { componentSize = 1; components = t - DataTypeChar + 1; }
    else if (t >= DataTypeUChar && t <= DataTypeUChar4) { componentSize = 1; components = t - DataTypeUChar + 1; }
    else if (t >= DataTypeBool && t <= DataTypeBool4) { componentSize = 1; components = t - DataTypeBool + 1; }
    else
        return 0;

    // Scalar and vector types have an attribute format of the same name; matrices and bools none.
    static const struct { uint32_t type, format; } kSameName[] = {
        {DataTypeFloat, VertexFormatFloat}, {DataTypeFloat2, VertexFormatFloat2}, {DataTypeFloat3, VertexFormatFloat3}, {DataTypeFloat4, VertexFormatFloat4},
        {DataTypeHalf, VertexFormatHalf}, {DataTypeHalf2, VertexFormatHalf2}, {DataTypeHalf3, VertexFormatHalf3}, {DataTypeHalf4, VertexFormatHalf4},
        {DataTypeInt, VertexFormatInt}, {DataTypeInt2, VertexFormatInt2}, {DataTypeInt3, VertexFormatInt3}, {DataTypeInt4, VertexFormatInt4},
        {DataTypeUInt, VertexFormatUInt}, {DataTypeUInt2, VertexFormatUInt2}, {DataTypeUInt3, VertexFormatUInt3}, {DataTypeUInt4, VertexFormatUInt4},
        {DataTypeShort, VertexFormatShort}, {DataTypeShort2, VertexFormatShort2}, {DataTypeShort3, VertexFormatShort3}, {DataTypeShort4, VertexFormatShort4},
        {DataTypeUShort, VertexFormatUShort}, {DataTypeUShort2, VertexFormatUShort2}, {DataTypeUShort3, VertexFormatUShort3}, {DataTypeUShort4, VertexFormatUShort4},
        {DataTypeChar, VertexFormatChar}, {DataTypeChar2, VertexFormatChar2}, {DataTypeChar3, VertexFormatChar3}, {DataTypeChar4, VertexFormatChar4},
        {DataTypeUChar, VertexFormatUChar}, {DataTypeUChar2, VertexFormatUChar2}, {DataTypeUChar3, VertexFormatUChar3}, {DataTypeUChar4, VertexFormatUChar4},
    };
    for (const auto& e : kSameName)
        if (e.type == t)
            attributeFormat = e.format;
    // Three-component vectors take the room of four, as in the shading language: float3 is 12
    // bytes and becomes 16, uchar3 is 3 and becomes 4.
    return PipelineNextPowerOfTwo(componentSize * components * columns);
}

// Less (2) becomes Metal's greater (4) and less-equal (4) becomes greater-equal (6), while equal
// and not-equal keep their meaning. Disabled (0) and values above 8 give 7, always pass.
uint32_t MetalDepthCompareReversed(uint8_t c)
{
    static const uint32_t kReversed[9] = {7, 0, 4, 2, 6, 1, 5, 3, 7};
    return c < 9 ? kReversed[c] : 7;
}

// Stencil values are not reversed, so engine 1 to 8 simply move down to Metal's 0 to 7. Disabled
// and out-of-range values always pass.
uint32_t MetalStencilCompare(uint8_t c)
{
    static const uint32_t kCompare[9] = {7, 0, 1, 2, 3, 4, 5, 6, 7};
    return c < 9 ? kCompare[c] : 7;
}

// Operations 0 to 7 share Metal's numbering; a larger value falls back to 0, keep.
uint32_t MetalStencilOperation(uint8_t op)
{
    return op <= 7 ? op : 0;
}

namespace
{
// Lays out the tessellation stage-input attributes of one kind in one buffer; returns the stride.
uint32_t PipelineLayoutPatchAttributes(const std::vector<mtl::FunctionAttribute>& attributes, bool controlPoints, int bufferIndex,
                                       uint32_t stepFunction, mtl::VertexDescriptor& vd)
{
    // A float3 followed by a float2 shows the layout: the float3 takes 16 bytes at 0, the float2 8
    // bytes at 16, offset ends at 24, and the stride rounds up to 32, a multiple of the largest
    // member.
    uint32_t offset = 0, largest = 0;
    for (const mtl::FunctionAttribute& a : attributes)
    {
        // The list mixes control-point and patch attributes, so each call picks its own kind.
        // Indices beyond the descriptor's table are skipped.
        if ((controlPoints ? a.isPatchControlPointData : a.isPatchData) == false || a.attributeIndex >= (uint32_t)mtl::kMaxBufferSlots)
            continue;
        uint32_t format = 0;
        const uint32_t n = StageInputAttributeSize(a.attributeType, format);
        // A type without a size is left out; it would also divide by zero in the rounding below.
        if (n == 0)
            continue;
        // Each size is a power of two and doubles as the alignment: a float4 after a single float
        // moves from offset 4 to 16.
        const uint32_t at = (offset + n - 1) / n * n;
        vd.attributes[a.attributeIndex] = {format, at, (uint32_t)bufferIndex};
        offset = at + n;
        if (n > largest)
            largest = n;
    }
    // Rounding to the largest member keeps the attributes aligned in every following record. The
    // stride is 0 when no attribute of this kind was found.
    const uint32_t stride = largest != 0 ? (offset + largest - 1) / largest * largest : 0;
    if (stride != 0 && bufferIndex < mtl::kMaxBufferSlots)
        vd.layouts[bufferIndex] = {stride, stepFunction, 1};
    return stride;
}
} // namespace

// Returns null early when a program, the device or the layout is missing. The const casts are
// needed because GetFunction is not const and the tessellated path stores strides in the vertex
// program.
std::shared_ptr<mtl::RenderPipelineState> CreateRenderPipelineState(const metal::PipeKey& key)
{
    GpuProgramMetal* vp = const_cast<GpuProgramMetal*>(key.vertexProgram);
    GpuProgramMetal* fp = const_cast<GpuProgramMetal*>(key.fragmentProgram);
    GfxDeviceMetal* device = GetMetalDevice();
    mtl::Device* gpu = GetMetalDeviceObject();
    if (vp == nullptr || fp == nullptr || device == nullptr || gpu == nullptr)
        return nullptr;
    const uint16_t* layout = device->GetRenderTargetLayout(key.renderTargetLayout);
    if (layout == nullptr)
    {
        ErrorStringFormat("Metal: unknown render-target layout %d", (int)key.renderTargetLayout);
        return nullptr;
    }

    // Layout entries from 0 are colour formats, 8 is depth and 9 stencil. Entry 10 packs the
    // colour count in its high byte and the sample count in its low byte: 0x0204 means two colour
    // targets with 4 samples.
    mtl::RenderPipelineDescriptor desc;
    desc.depthAttachmentPixelFormat = layout[8];
    desc.stencilAttachmentPixelFormat = layout[9];
    desc.sampleCount = layout[10] & 0xFF;
    const GfxBlendState* blend = key.blendState != nullptr ? &key.blendState->sourceState : nullptr;
    // Coverage from alpha needs several samples to spread over, so the flag is ignored on
    // single-sampled targets.
    desc.alphaToCoverageEnabled = desc.sampleCount >= 2 && blend != nullptr && blend->alphaToMask != 0;

    const int colorCount = layout[10] >> 8;
    for (int i = 0; i < colorCount && i < mtl::kMaxColorAttachments; ++i)
    {
        mtl::RenderPipelineColorAttachmentDescriptor attachment;
        attachment.pixelFormat = layout[i];
        if (attachment.pixelFormat != mtl::PixelFormatInvalid && blend != nullptr)
        {
            // Without separate blending every attachment uses entry 0.
            const GfxRenderTargetBlendState& rt = blend->renderTargets[blend->separateMRTBlend ? i : 0];
            // All channels written with source One, destination Zero and add simply replaces the
            // target, so blending stays off and the format need not be blendable. A changed write
            // mask alone, such as 7, already counts as not default.
            const bool isDefault = rt.writeMask == 15 && rt.srcBlend == 1 && rt.dstBlend == 0 && rt.srcBlendAlpha == 1 && rt.dstBlendAlpha == 0 &&
                                   rt.blendOp == 0 && rt.blendOpAlpha == 0;
            if (!isDefault)
            {
                if (IsBlendablePixelFormat(attachment.pixelFormat))
                {
                    attachment.blendingEnabled = true;
                    attachment.rgbBlendOperation = MetalBlendOperationFor(rt.blendOp);
                    attachment.alphaBlendOperation = MetalBlendOperationFor(rt.blendOpAlpha);
                    attachment.sourceRGBBlendFactor = MetalBlendFactorFor(rt.srcBlend);
                    attachment.sourceAlphaBlendFactor = MetalBlendFactorFor(rt.srcBlendAlpha);
                    attachment.destinationRGBBlendFactor = MetalBlendFactorFor(rt.dstBlend);
                    attachment.destinationAlphaBlendFactor = MetalBlendFactorFor(rt.dstBlendAlpha);
                    attachment.writeMask = rt.writeMask;
                }
                else
                    PrintfConsole("Metal: Blending not supported for format %d\n", (int)attachment.pixelFormat);
            }
        }
        desc.colorAttachments[i] = attachment;
    }

    // The attachment remap affects fragment outputs only, so the vertex side always uses the
    // no-remap function.
    desc.vertexFunction = vp->GetFunction(kMetalNoAttachmentRemap);
    desc.fragmentFunction = fp->GetFunction(key.attachmentRemap);
    if (!fp->label.empty())
        desc.label = fp->label;
    if (GpuProgramMetal::s_ShaderDebug)
        PrintfConsole("pipeline vertex: %p '%s', fragment: %p '%s'\n", (void*)vp, vp->label.c_str(), (void*)fp, fp->label.c_str());

    auto vd = std::make_shared<mtl::VertexDescriptor>();
    const VertexDeclarationMetal* decl = key.vertexDeclaration;
    const int first = key.firstVertexBufferIndex;
    if (decl != nullptr && !key.tessellated)
    {
        // Streams that at least one attribute reads from; only these get a layout below.
        bool used[4] = {};
        const uint32_t mask = (uint32_t)vp->vertexInputMask;
        // Bit c of the mask stands for channel c. The shift ends the loop once no higher bit is
        // set.
        for (int c = 0; c < kShaderChannelCount && (mask >> c) != 0; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            const ChannelInfo& ch = decl->channels.channels[c];
            const int attributeIndex = vp->channelMap[c];
            // Channels the program does not map, or that would land past the buffer table, are
            // left out rather than written over another attribute.
            if (attributeIndex < 0 || attributeIndex >= mtl::kMaxBufferSlots || ch.stream >= 4 || first + ch.stream >= mtl::kMaxBufferSlots)
                continue;
            // Streams sit in consecutive buffer slots from first: stream 1 with first = 4 is read
            // from buffer 5.
            vd->attributes[attributeIndex] = {VertexFormatForChannel(ch), ch.offset, (uint32_t)(first + ch.stream)};
            used[ch.stream] = true;
        }
        for (int s = 0; s < 4; ++s)
        {
            if (key.streamStrides[s] == 255 || !used[s])
                continue;
            const uint8_t stride = key.streamStrides[s];
            // A stride of 32 gives {32, 1, 1}, advancing per vertex. A stride of 0 gives {16, 0,
            // 0}, so every vertex reads the same 16 bytes.
            vd->layouts[first + s] = {stride != 0 ? stride : 16u, stride != 0 ? 1u : 0u, stride != 0 ? 1u : 0u};
        }
    }
    else if (decl != nullptr)
    {
        const std::shared_ptr<mtl::Function>& f = desc.vertexFunction;
        if (f != nullptr)
        {
            const auto& attributes = !f->stageInputAttributes.empty() ? f->stageInputAttributes : f->vertexAttributes;
            // Control-point records go in buffer first and patch records in the one after it. Both
            // strides are kept on the program, and each tessellated build overwrites them.
            vp->controlPointStride = PipelineLayoutPatchAttributes(attributes, true, first, 4, *vd);
            vp->patchDataStride = PipelineLayoutPatchAttributes(attributes, false, first + 1, 3, *vd);
        }
    }
    else if (desc.vertexFunction != nullptr)
    {
        // With no declaration, every attribute reads offset 0 of buffer 0, whose layout does not
        // advance, so all of them see the same 16 bytes. That is room for the widest format, four
        // 32-bit components.
        for (const mtl::FunctionAttribute& a : desc.vertexFunction->vertexAttributes)
            if (a.attributeIndex < (uint32_t)mtl::kMaxBufferSlots)
                vd->attributes[a.attributeIndex] = {VertexFormatForDataType(a.attributeType), 0, 0};
        if (!desc.vertexFunction->vertexAttributes.empty())
            vd->layouts[0] = {16, 0, 0};
    }
    desc.vertexDescriptor = vd;

    if (key.tessellated)
    {
        desc.tessellationPartitionMode = vp->header.tessPartitionMode;
        // The factor is capped at 16, so a header asking for 64 gets 16.
        desc.maxTessellationFactor = vp->header.maxTessFactor < 16 ? vp->header.maxTessFactor : 16;
        desc.tessellationFactorScaleEnabled = false;
        desc.tessellationFactorFormat = 0;
        desc.tessellationControlPointIndexType = 0;
        // The flag is handed over directly as the step function, so the values it holds matter to
        // the pipeline, not just whether it is set.
        desc.tessellationFactorStepFunction = vp->hasPatchKernel;
        desc.tessellationOutputWindingOrder = vp->header.tessWindingOrder;
    }

    std::string error;
    std::shared_ptr<mtl::RenderPipelineState> state = gpu->newRenderPipelineStateWithDescriptor(desc, &error);
    // Error text is logged even when a state was made, and that state is still returned.
    if (state == nullptr || !error.empty())
        ErrorStringFormat("Metal: Error creating pipeline state (%s): %s\n%s", vp->label.empty() ? "(null)" : vp->label.c_str(), error.empty() ? "(null)" : error.c_str(), "(null)");
    return state;
}
