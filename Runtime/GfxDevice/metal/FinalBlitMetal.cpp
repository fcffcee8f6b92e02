// The final blit: a textured full-target quad that puts an off-screen texture into another
// texture (the drawable, or the destination of a copy between formats the blitter cannot
// reinterpret), optionally keeping the source's aspect ratio with black borders.

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <cstring>

namespace
{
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
const uint16_t kFinalBlitIndices[6] = {0, 1, 2, 2, 3, 0};
}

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
        record.vertexDescriptor->layouts[0] = {16, 1, 1};
    }
    if (record.pipeline && record.target && record.target->pixelFormat() == target->pixelFormat())
    {
        record.target = target;
        return record.vertexFunction != nullptr;
    }
    mtl::RenderPipelineDescriptor desc;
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

void FinalBlit(MetalFinalBlit& record, GfxDeviceMetalBase& device, std::shared_ptr<mtl::Texture> source, int sourceSlice, int sourceLevel,
               int targetSlice, int targetLevel, bool keepAspect)
{
    if (!source || !record.target)
        return;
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
    context.EndRenderEncoder();
    const mtl::Texture& target = *record.target;
    const int targetWidth = (int)target.LevelWidth((uint32_t)targetLevel), targetHeight = (int)target.LevelHeight((uint32_t)targetLevel);
    RectInt rect = {0, 0, targetWidth, targetHeight};
    bool clear = false;
    if (keepAspect)
    {
        rect = FitRectKeepAspect((int)source->width(), (int)source->height(), targetWidth, targetHeight);
        clear = rect.width != targetWidth || rect.height != targetHeight;
    }
    mtl::RenderPassDescriptor pass;
    mtl::RenderPassColorAttachmentDescriptor& color = pass.colorAttachments[0];
    color.texture = record.target;
    color.slice = (uint32_t)targetSlice;
    color.level = (uint32_t)targetLevel;
    color.loadAction = clear ? mtl::LoadActionClear : mtl::LoadActionDontCare;
    color.clearColor = {0.0, 0.0, 0.0, 1.0};
    color.storeAction = mtl::StoreActionStore;
    context.BeginRenderEncoder(pass, false);
    device.InvalidateState();
    mtl::RenderCommandEncoder* encoder = context.renderEncoder.get();
    if (encoder == nullptr)
        return;
    if (clear)
        encoder->setViewport(mtl::Viewport{(double)rect.x, (double)rect.y, (double)rect.width, (double)rect.height, 0.0, 1.0});
    if (record.pipeline)
    {
        encoder->setRenderPipelineState(record.pipeline);
        encoder->setCullMode(0);
        encoder->setVertexBuffer(record.vertexBuffer, 0, 0);
        encoder->setFragmentTexture(source, 0);
        encoder->drawIndexedPrimitives(3, 6, mtl::IndexTypeUInt16, record.indexBuffer, 0);
    }
    context.EndRenderEncoder();
}

void FinalBlitFromTextureId(MetalFinalBlit& record, GfxDeviceMetalBase& device, TextureID texture, bool keepAspect)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(texture);
    if (entry == nullptr)
        return;
    const std::shared_ptr<mtl::Texture>& source = entry->secondTexture ? entry->secondTexture : entry->texture;
    FinalBlit(record, device, source, 0, 0, 0, 0, keepAspect);
}

void GfxDeviceMetal::Clear(uint32_t clearFlags, ColorRGBAf color, float depth, int stencil)
{
    if (m_Context.renderPassOpen)
    {
        // Inside a pass the clear restarts it: what was drawn is stored and loaded again, and
        // the new pass clears exactly what the call names, with the values it names.
        RenderTargetSetup& rt = m_Context.activeRenderTarget;
        uint8_t colorStores[8];
        std::memcpy(colorStores, rt.colorStoreAction, sizeof(colorStores));
        const uint8_t depthStore = rt.depthStoreAction;
        for (int i = 0; i < 8; ++i)
            rt.colorStoreAction[i] = kMetalEngineStore;
        rt.depthStoreAction = kMetalEngineStore;
        EndRenderPass(true);
        std::memcpy(rt.colorStoreAction, colorStores, sizeof(colorStores));
        rt.depthStoreAction = depthStore;
        for (int i = 0; i < 8; ++i)
            rt.colorLoadAction[i] = kMetalEngineLoad;
        rt.depthLoadAction = kMetalEngineLoad;
    }
    BeginRenderPass(clearFlags, color, stencil, depth);
}
