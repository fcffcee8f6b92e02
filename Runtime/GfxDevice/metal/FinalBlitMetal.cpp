// The final blit: a textured full-target quad that puts an off-screen texture into another
// texture (the drawable, or the destination of a copy between formats the blitter cannot
// reinterpret), optionally keeping the source's aspect ratio with black borders.

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/ImmediateModeRecorder.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramsMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <cstring>

namespace
{
// Shader for the blit quad. PrepareFinalBlit looks up the two functions by the names vprog and
// fshader, and its vertex descriptor must match attribute 0: one float4 with the clip position in
// xy and the texture coordinate in zw. The sampler is built in, so only the texture at index 0 has
// to be bound. It filters linearly, which smooths the picture when source and target sizes differ.
const char* const kFinalBlitSource = R"(#include <metal_stdlib>
using namespace metal;
struct FinalBlitInput { float4 positionUV [[attribute(0)]]; };
struct FinalBlitVaryings { float4 position [[position]]; float2 uv; };
vertex FinalBlitVaryings vprog(FinalBlitInput input [[stage_in]])
{
    FinalBlitVaryings o;
    o.position = float4(input.positionUV.xy, 0.0, 1.0);
    o.uv = input.positionUV.zw;
    return o;
}
constexpr sampler finalBlitSampler(address::clamp_to_edge, filter::linear);
fragment half4 fshader(FinalBlitVaryings input [[stage_in]], texture2d<half> source [[texture(0)]])
{
    return source.sample(finalBlitSampler, input.uv);
}
)";

// x, y, u, v of the four corners; two triangles.
const float kFinalBlitQuad[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
// The triangles 0-1-2 and 2-3-0 share the diagonal between corners 0 and 2. Corner 0 is the top
// left in clip space and has coordinate (0, 0), the top left of a Metal texture, so the picture is
// not flipped.
const uint16_t kFinalBlitIndices[6] = {0, 1, 2, 2, 3, 0};
}

// Creates a buffer of the given length, filled with a copy of bytes when they are supplied for
// copying. A length of 0 or a missing device is logged and gives null, so callers must check the
// result.
std::shared_ptr<mtl::Buffer> NewMetalBuffer(const void* bytes, size_t length, bool noCopy)
{
    mtl::Device* device = GetMetalDeviceObject();
    if (device == nullptr || length == 0)
    {
        ErrorString("Metal: cannot create a buffer of zero bytes");
        return nullptr;
    }
    if (bytes == nullptr || noCopy)
        return device->newBufferWithLength(length, 0);
    return device->newBufferWithBytes(bytes, length, 0);
}

// Readies the record for a blit into target and must run before FinalBlit, which takes its target
// from the record. Shader, quad buffers and vertex layout are made once; the pipeline is made
// again only when the pixel format changes. The result tells whether the vertex function exists. A
// pipeline that fails is logged and left null, and FinalBlit tests for that.
bool PrepareFinalBlit(MetalFinalBlit& record, const std::shared_ptr<mtl::Texture>& target)
{
    mtl::Device* device = GetMetalDeviceObject();
    if (device == nullptr || !target)
        return false;
    if (!record.vertexFunction)
    {
        std::string error;
        std::shared_ptr<mtl::Library> library = device->newLibraryWithSource(kFinalBlitSource, &error);
        if (!library)
        {
            ErrorStringFormat("Metal: Error compiling the final blit shader: %s", error.c_str());
            return false;
        }
        record.vertexFunction = library->newFunctionWithName("vprog");
        record.fragmentFunction = library->newFunctionWithName("fshader");
        record.vertexBuffer = NewMetalBuffer(kFinalBlitQuad, sizeof(kFinalBlitQuad), false);
        record.indexBuffer = NewMetalBuffer(kFinalBlitIndices, sizeof(kFinalBlitIndices), false);
        record.vertexDescriptor = std::make_shared<mtl::VertexDescriptor>();
        record.vertexDescriptor->attributes[0] = {mtl::VertexFormatFloat4, 0, 0};
        // The stride of 16 bytes is one corner of four floats.
        record.vertexDescriptor->layouts[0] = {16, 1, 1};
    }
    // The stored target is the one the pipeline was built for, or one of the same format, so
    // comparing formats is enough. Only the target is replaced, for example when the next drawable
    // has the same format.
    if (record.pipeline && record.target && record.target->pixelFormat() == target->pixelFormat())
    {
        record.target = target;
        return record.vertexFunction != nullptr;
    }
    mtl::RenderPipelineDescriptor desc;
    // The blit's pass has a colour attachment only, and Metal requires the pipeline's attachment
    // formats to agree with the pass.
    desc.depthAttachmentPixelFormat = mtl::PixelFormatInvalid;
    desc.stencilAttachmentPixelFormat = mtl::PixelFormatInvalid;
    desc.sampleCount = 1;
    desc.colorAttachments[0].pixelFormat = target->pixelFormat();
    desc.colorAttachments[0].blendingEnabled = false;
    desc.vertexFunction = record.vertexFunction;
    desc.fragmentFunction = record.fragmentFunction;
    desc.vertexDescriptor = record.vertexDescriptor;
    desc.label = "Final Blit";
    std::string error;
    record.pipeline = device->newRenderPipelineStateWithDescriptor(desc, &error);
    if (!record.pipeline)
        ErrorStringFormat("Metal: Error creating pipeline state: %s\n%s\n", error.c_str(), "");
    record.target = target;
    return record.vertexFunction != nullptr;
}

// Draws source over one slice and level of the record's target, in a render pass of its own. It
// ends the encoder that was open and leaves none open, so the caller has to begin a new one before
// drawing further.
void FinalBlit(MetalFinalBlit& record, GfxDeviceMetalBase& device, std::shared_ptr<mtl::Texture> source, int sourceSlice, int sourceLevel,
               int targetSlice, int targetLevel, bool keepAspect)
{
    if (!source || !record.target)
        return;
    // The shader samples a plain 2D texture, so another texture type, slice or level is reached
    // through a view of exactly one level and one slice. The view replaces only the local pointer,
    // as source is passed by value.
    if (sourceSlice != 0 || sourceLevel != 0 || source->textureType() != mtl::TextureType2D)
    {
        if (!GetGraphicsCaps().metal.textureViewsWithSlicesAndLevels)
        {
            PrintfConsole("Metal: device doesn't support creating texture view with specific slice and level, skipping blit\n");
            return;
        }
        source = source->newTextureView(source->pixelFormat(), mtl::TextureType2D, (uint32_t)sourceLevel, 1, (uint32_t)sourceSlice, 1);
        if (!source)
            return;
    }
    MetalContext& context = device.Context();
    // A Metal command buffer can have only one encoder open at a time, so the current one ends
    // before the blit's pass begins.
    context.EndRenderEncoder();
    const mtl::Texture& target = *record.target;
    // Measured at the target level, not the top one: level 1 of a 1024 wide texture is 512 wide.
    const int targetWidth = (int)target.LevelWidth((uint32_t)targetLevel), targetHeight = (int)target.LevelHeight((uint32_t)targetLevel);
    RectInt rect = {0, 0, targetWidth, targetHeight};
    bool clear = false;
    if (keepAspect)
    {
        rect = FitRectKeepAspect((int)source->width(), (int)source->height(), targetWidth, targetHeight);
        // Borders exist only when the fitted rectangle is smaller than the target: 1440 x 1080
        // inside 1920 x 1080 needs them, an exact fit does not.
        clear = rect.width != targetWidth || rect.height != targetHeight;
    }
    mtl::RenderPassDescriptor pass;
    mtl::RenderPassColorAttachmentDescriptor& color = pass.colorAttachments[0];
    color.texture = record.target;
    color.slice = (uint32_t)targetSlice;
    color.level = (uint32_t)targetLevel;
    // Without borders the quad covers every pixel, so the old contents need not be loaded. With
    // borders the uncovered pixels would be undefined, and the clear makes them opaque black.
    color.loadAction = clear ? mtl::LoadActionClear : mtl::LoadActionDontCare;
    color.clearColor = {0.0, 0.0, 0.0, 1.0};
    color.storeAction = mtl::StoreActionStore;
    context.BeginRenderEncoder(pass, false);
    // The new encoder has none of the state the device set on the previous one, so the device must
    // not go on assuming it is there.
    device.InvalidateState();
    mtl::RenderCommandEncoder* encoder = context.renderEncoder.get();
    if (encoder == nullptr)
        return;
    // A new encoder's viewport covers the whole attachment, so it is set only for the fitted
    // rectangle.
    if (clear)
        encoder->setViewport(mtl::Viewport{(double)rect.x, (double)rect.y, (double)rect.width, (double)rect.height, 0.0, 1.0});
    if (record.pipeline)
    {
        encoder->setRenderPipelineState(record.pipeline);
        encoder->setCullMode(0);
        encoder->setVertexBuffer(record.vertexBuffer, 0, 0);
        encoder->setFragmentTexture(source, 0);
        // Six indices for the two triangles of kFinalBlitIndices.
        encoder->drawIndexedPrimitives(3, 6, mtl::IndexTypeUInt16, record.indexBuffer, 0);
    }
    context.EndRenderEncoder();
}

// Blits the top level of a texture known by id; an unknown id does nothing. PrepareFinalBlit must
// have set the record's target.
void FinalBlitFromTextureId(MetalFinalBlit& record, GfxDeviceMetalBase& device, TextureID texture, bool keepAspect)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(texture);
    if (entry == nullptr)
        return;
    // An entry's second texture is preferred over its first when there is one.
    const std::shared_ptr<mtl::Texture>& source = entry->secondTexture ? entry->secondTexture : entry->texture;
    FinalBlit(record, device, source, 0, 0, 0, 0, keepAspect);
}

// Clears through the load actions of a new render pass where it can. With no pass open it simply
// begins one; with a pass open over the whole target it ends and restarts it; and when viewport or
// scissor covers only a part, it draws a quad instead.
void GfxDeviceMetal::Clear(uint32_t clearFlags, ColorRGBAf color, float depth, int stencil)
{
    if (m_Context.renderPassOpen)
    {
        // Part of the target (a smaller viewport or scissor): a load action would clear it all,
        // so the part is drawn over.
        const RectInt target = ActiveTargetRect();
        const RectInt& viewport = m_Viewport;
        // An empty viewport does not count as partial. On a 1920 x 1080 target a viewport of 960 x
        // 1080 at 0, 0 does, since 0 + 960 is less than 1920.
        const bool partViewport = viewport.width > 0 && viewport.height > 0 &&
                                  (viewport.x > 0 || viewport.y > 0 || viewport.x + viewport.width < target.width || viewport.y + viewport.height < target.height);
        const bool partScissor = m_ScissorEnabled &&
                                 (m_ScissorRect.x > 0 || m_ScissorRect.y > 0 || m_ScissorRect.x + m_ScissorRect.width < target.width ||
                                  m_ScissorRect.y + m_ScissorRect.height < target.height);
        if (partViewport || partScissor)
        {
            // If the shader cannot be made, the call returns without clearing; going on to the
            // load action would wipe pixels outside the part.
            if (EnsureClearShader(m_ClearShader))
                ClearWithShader(m_ClearShader, clearFlags, color, depth, stencil);
            return;
        }
        // Inside a pass the clear restarts it: what was drawn is stored and loaded again, and
        // the new pass clears exactly what the call names, with the values it names.
        RenderTargetSetup& rt = m_Context.activeRenderTarget;
        // The reference rt changes the active setup itself. The caller's store actions are kept
        // aside because the interrupted pass must store everything, or the contents would be lost
        // between the two passes.
        uint8_t colorStores[8];
        std::memcpy(colorStores, rt.colorStoreAction, sizeof(colorStores));
        const uint8_t depthStore = rt.depthStoreAction;
        for (int i = 0; i < 8; ++i)
            rt.colorStoreAction[i] = kMetalEngineStore;
        rt.depthStoreAction = kMetalEngineStore;
        EndRenderPass(true);
        // Put back only after EndRenderPass has used the temporary values, so the restarted pass
        // ends with the store actions first asked for.
        std::memcpy(rt.colorStoreAction, colorStores, sizeof(colorStores));
        rt.depthStoreAction = depthStore;
        // Attachments that clearFlags does not name have to bring back what the first pass stored.
        for (int i = 0; i < 8; ++i)
            rt.colorLoadAction[i] = kMetalEngineLoad;
        rt.depthLoadAction = kMetalEngineLoad;
    }
    // Stencil comes before depth here, the reverse of this method's own parameters.
    BeginRenderPass(clearFlags, color, stencil, depth);
}

// ---- The clear shader ---------------------------------------------------------------------------

namespace
{
const char* const kClearShaderName = "Hidden/InternalClearMetal";
// The inputs use attributes 0 and 3, which must match the channel map in EnsureClearShader.
// VGlobals holds two 64-byte matrices, object-to-world first, and the parameter offsets there
// follow that layout.
const char* const kClearShaderSource = R"(#include <metal_stdlib>
using namespace metal;
struct ClearInput { float4 position [[attribute(0)]]; half4 color [[attribute(3)]]; };
struct ClearVaryings { float4 position [[position]]; half4 color; };
struct VGlobals { float4x4 zolva_ObjectToWorld; float4x4 zolva_MatrixVP; };
vertex ClearVaryings mtlClearVertexShader(ClearInput input [[stage_in]], constant VGlobals& globals [[buffer(0)]])
{
    ClearVaryings o;
    o.position = globals.zolva_MatrixVP * (globals.zolva_ObjectToWorld * input.position);
    o.color = input.color;
    return o;
}
fragment half4 mtlClearFragmentShader(ClearVaryings input [[stage_in]])
{
    return input.color;
}
)";
} // namespace

// Compiles the clear shader on first use and keeps it in the record. The record is filled only
// after both programs compile, so a failure leaves it empty, frees what was made, and lets the
// next call try again.
bool GfxDeviceMetalBase::EnsureClearShader(MetalClearShader& record)
{
    if (record.vertexProgram != nullptr)
        return true;
    const size_t length = strlen(kClearShaderSource);
    auto* vertex = new GpuProgramMetal();
    if (!vertex->CreateFromSource(kGpuProgramStageVertex, kClearShaderSource, length, "mtlClearVertexShader"))
    {
        delete vertex;
        return false;
    }
    auto* fragment = new GpuProgramMetal();
    if (!fragment->CreateFromSource(kGpuProgramStageFragment, kClearShaderSource, length, "mtlClearFragmentShader"))
    {
        delete vertex;
        delete fragment;
        return false;
    }
    vertex->label = kClearShaderName;
    fragment->label = kClearShaderName;
    // Position and colour: channels 0 and 3 read as attributes 0 and 3.
    vertex->vertexInputMask = 9;
    for (int c = 0; c < kGpuProgramChannelCount; ++c)
        vertex->channelMap[c] = -1;
    vertex->channelMap[0] = 0;
    vertex->channelMap[3] = 3;

    auto* vertexParameters = new GpuProgramParameters();
    // 128 bytes for two matrices of 64, at offsets 0 and 64.
    vertexParameters->AddConstantBuffer(PropertyNameToID("VGlobals"), 128, 0, 2);
    vertexParameters->AddMatrixParam("zolva_ObjectToWorld", PropertyNameToID("zolva_ObjectToWorld"), 0, 0, kGpuValueFloat, 4, 4, 0);
    vertexParameters->AddMatrixParam("zolva_MatrixVP", PropertyNameToID("zolva_MatrixVP"), 64, 0, kGpuValueFloat, 4, 4, 0);
    vertexParameters->ComputeBufferSize();
    auto* fragmentParameters = new GpuProgramParameters();
    fragmentParameters->ComputeBufferSize();
    record.vertexProgram = vertex;
    record.fragmentProgram = fragment;
    record.vertexParameters = vertexParameters;
    record.fragmentParameters = fragmentParameters;
    return true;
}

// Clears by drawing a quad, so viewport and scissor limit the result. It saves the current
// shaders, uniforms and pipeline states, installs its own, draws, and puts the saved ones back. A
// state changed here without being saved first would leak into the caller's next draw.
void GfxDeviceMetalBase::ClearWithShader(MetalClearShader& record, uint32_t flags, const ColorRGBAf& color, float depth, int stencil)
{
    // The immediate quad needs the vertex program's channels: nothing is drawn without it.
    if (record.vertexProgram == nullptr)
        return;
    const DeviceBlendState* savedBlend = m_Context.blendState;
    const DeviceRasterState* savedRaster = m_Context.rasterState;
    const DeviceDepthState* savedDepth = m_Context.depthState;
    const DeviceStencilState* savedStencil = m_Context.stencilState;
    const int savedStencilRef = m_Context.stencilRef;
    MetalUniformBufferManager::SavedBlocks savedBlocks;
    m_Context.uniforms.Save(savedBlocks);
    // Stage s sits in slot s - 1 of a stage set.
    GfxShaderStages saved = {};
    // Starts at 1 because stage 0 has no slot: s - 1 would be -1.
    for (int s = 1; s < kShaderStageCount; ++s)
    {
        saved.programs[s - 1] = m_Programs[s];
        saved.parameters[s - 1] = m_Parameters[s];
        m_Programs[s] = nullptr;
        m_Parameters[s] = nullptr;
    }

    GfxShaderStages clear = {};
    clear.programs[kGpuProgramStageVertex - 1] = record.vertexProgram;
    clear.programs[kGpuProgramStageFragment - 1] = record.fragmentProgram;
    clear.parameters[kGpuProgramStageVertex - 1] = record.vertexParameters;
    clear.parameters[kGpuProgramStageFragment - 1] = record.fragmentParameters;
    SetShadersThreadable(clear, GfxShaderValueBuffers{});

    GfxBlendState blend = {};
    for (GfxRenderTargetBlendState& rt : blend.renderTargets)
    {
        rt.srcBlend = rt.srcBlendAlpha = 1;
        rt.dstBlend = rt.dstBlendAlpha = 0;
        rt.writeMask = 15;
    }
    // With no colour clear asked for, the mask of 0 keeps colour untouched while the quad still
    // writes depth or stencil.
    blend.renderTargets[0].writeMask = (flags & kGfxClearColor) ? 15 : 0;
    SetBlendState(CreateBlendState(blend));
    // Depth is written only when its flag is set.
    SetDepthState(CreateDepthState(GfxDepthState{(uint8_t)((flags & kGfxClearDepth) ? 1 : 0), 8}));
    GfxStencilState stencilState = {};
    stencilState.readMask = stencilState.writeMask = 0xFF;
    stencilState.stencilFuncFront = stencilState.stencilFuncBack = 8;
    if (flags & kGfxClearStencil)
    {
        // The reference is the value asked for, and passing fragments take it.
        stencilState.stencilEnable = 1;
        stencilState.stencilPassOpFront = stencilState.stencilPassOpBack = 2;
    }
    SetStencilState(CreateStencilState(stencilState), (flags & kGfxClearStencil) ? stencil : 0);
    SetRasterState(CreateRasterState(GfxRasterState{0, 0, 0.0f, 1, 0, {0, 0}}));
    const bool wireframe = m_Wireframe;
    // The quad has to be filled, so wireframe is off while it is drawn; the dirty flag makes the
    // raster state be looked at again.
    m_Wireframe = false;
    m_RasterStateDirty = true;

    {
        // Lives only in this block, so its destructor runs before the shaders and states are put
        // back.
        SavedMVPMatrices matrices(*this);
        const float nearPlane = -1.0f, farPlane = 100.0f;
        LoadFullScreenOrthoMatrix(nearPlane, farPlane, *this);
        // The quad lies at the depth asked for: 0 the near plane, 1 the far one.
        const float d = std::min(1.0f, std::max(0.0f, depth));
        // Maps the clamped depth to a position in front of the camera: 0 gives z = 1, 0.5 gives
        // -49.5 and 1 gives -100. The sign is turned because the view looks along negative z.
        const float z = -(nearPlane + d * (farPlane - nearPlane));
        ImmediateModeRecorder& immediate = GetImmediateModeRecorder();
        immediate.Begin(kPrimitiveQuads, record.vertexProgram->vertexInputMask, false);
        // Set before the vertices, which take the current colour as they are recorded.
        immediate.Color(color.r, color.g, color.b, color.a);
        // The corners of the unit square, which the orthographic matrix stretches over the full
        // viewport.
        immediate.Vertex(0.0f, 0.0f, z);
        immediate.Vertex(0.0f, 1.0f, z);
        immediate.Vertex(1.0f, 1.0f, z);
        immediate.Vertex(1.0f, 0.0f, z);
        immediate.End();
    }

    m_Wireframe = wireframe;
    m_RasterStateDirty = true;
    // The shaders go back before the uniform blocks, so that Restore has the last word on the
    // blocks' contents.
    SetShadersThreadable(saved, GfxShaderValueBuffers{});
    m_Context.uniforms.Restore(savedBlocks);
    SetBlendState(savedBlend);
    SetDepthState(savedDepth);
    SetStencilState(savedStencil, savedStencilRef);
    SetRasterState(savedRaster);
}
