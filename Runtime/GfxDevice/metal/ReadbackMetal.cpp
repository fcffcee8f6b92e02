// Pixel readback, screenshots, grabs and asynchronous readback of the Metal device. CPU reads end
// the pass, commit the frame and wait for the GPU; grabs of the same format stay on the GPU.
// Engine rectangles have their origin at the bottom left, Metal textures at the top left.
// Asynchronous readbacks copy on the GPU into a shared buffer and a completion handler moves the
// bytes to the requester, so nothing waits.

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace
{
// Moves pixels from render targets and buffers to the CPU or into another texture.
// CaptureScreenshot and ReadbackImage check the rectangle and go through ReadSurfaceIntoImage to
// ReadPixels, then take a new command buffer, because ReadPixels has committed the frame's.
// GrabIntoRenderTexture picks a blit, a drawn copy or the CPU path by format and rectangle. An
// asynchronous readback is created, requested, polled or waited on, and deleted, in that order;
// its record carries the status from the completion handler to the waiting thread.
constexpr uint32_t kReadbackMetalMemoryless = 1u << 13;

// Rendering after a read keeps what is there: colour target 0 and the depth target load.
void ReadbackMetalKeepContents(RenderTargetSetup& rt)
{
    // The surface and the setup each hold a load action, so both are changed. Reading ends the
    // pass; with a clear action left in place, the next pass on these targets would lose what was
    // drawn so far.
    if (rt.color[0] != nullptr)
        rt.color[0]->loadAction = kMetalEngineLoad;
    rt.colorLoadAction[0] = kMetalEngineLoad;
    if (rt.depth != nullptr)
        rt.depth->loadAction = kMetalEngineLoad;
    rt.depthLoadAction = kMetalEngineLoad;
}

const std::shared_ptr<mtl::Texture>& ReadbackMetalSourceTexture(const RenderSurfaceMetal& s)
{
    // A multisampled colour surface keeps its single-sample resolve in secondTexture, whose pixels
    // can be copied out directly; without one the main texture is read.
    return s.secondTexture ? s.secondTexture : s.mainTexture;
}

bool ReadbackMetalRectFits(const RenderSurfaceBase& s, int x, int y, int width, int height)
{
    // The sums are taken in 64 bits: x = 2147483000 with width 1000 does not fit in 32 bits and
    // could wrap below zero and pass. Empty rectangles do not fit either.
    return x >= 0 && y >= 0 && width > 0 && height > 0 && (int64_t)x + width <= s.width && (int64_t)y + height <= s.height;
}

// Whether a surface's texture holds its rows top row first: the back buffer always, other targets
// unless they are rendered with the inverted projection (then they keep a texture's order).
bool ReadbackMetalTopRowFirst(const RenderSurfaceBase& s, bool invertedProjection) { return s.backBuffer || !invertedProjection; }
}

// The device's record of one asynchronous readback: one block of the "AsyncDataPool".
struct AsyncReadbackDataMetal : GfxAsyncReadbackData
{
    // Encodes the GPU copy and commits it. The record must stay alive while its status is pending,
    // because the completion handler writes through the raw pointer.
    static void Request(AsyncReadbackDataMetal* record, const GfxAsyncReadbackRequest& request, MetalContext& context);
    // Without wait this does nothing: the completion handler alone moves the status on from
    // pending.
    static void Update(AsyncReadbackDataMetal* record, bool wait);
};
static_assert(sizeof(AsyncReadbackDataMetal) == 16, "readback records fill one 16-byte pool block");

// ---- Synchronous reads -------------------------------------------------------------------------

bool GfxDeviceMetalBase::ReadPixels(OwnedImage& out, RenderSurfaceBase* surface, int x, int y, int width, int height)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    ReadbackMetalKeepContents(m_Context.activeRenderTarget);
    if (s == nullptr || !ReadbackMetalSourceTexture(*s))
    {
        ErrorString("Metal: cannot read pixels from a surface without a texture");
        return false;
    }
    const std::shared_ptr<mtl::Texture> texture = ReadbackMetalSourceTexture(*s);
    // The order matters: an encoder has to be ended before its command buffer is committed, and
    // getBytes sees only what the GPU has finished writing.
    EndRenderPass(true);
    m_Context.CommitCommandBuffer(kMetalCommitWaitCompleted);
    // Turns a bottom-left rectangle into a top-left one. On a surface 100 high, y = 10 and height
    // = 20 become y = 70, so rows 70 to 89 are read.
    if (ReadbackMetalTopRowFirst(*s, GetInvertProjectionMatrix()))
        y = s->height - y - height;
    const int format = ReadbackFormatForPixelFormat(texture->pixelFormat());
    out.Reformat(width, height, static_cast<TextureFormat>(format), true);
    // The CPU cannot read a framebuffer-only texture. The image already has its new size and
    // format here, so its contents count only when true is returned.
    if (texture->isFramebufferOnly())
    {
        ErrorString("Metal: Cannot read pixels from restricted buffer. Uncheck 'Metal Restricted backbuffer Use' in PlayerSettings.");
        return false;
    }
    const mtl::Region region = mtl::MakeRegion2D((uint32_t)x, (uint32_t)y, (uint32_t)width, (uint32_t)height);
    // A cube target is read from the face being rendered to, passed as the slice; -1 stands for no
    // face and takes the plain read.
    const int face = m_Context.activeRenderTarget.cubemapFace;
    bool read;
    if (texture->textureType() == mtl::TextureTypeCube && face != -1)
        read = texture->getBytes(out.data, (size_t)out.rowBytes, (size_t)out.rowBytes * height, region, 0, (uint32_t)face);
    else
        read = texture->getBytes(out.data, (size_t)out.rowBytes, region, 0);
    if (!read)
        ErrorString("Metal: reading pixels outside the surface's texture");
    return read;
}

bool GfxDeviceMetalBase::ReadSurfaceIntoImage(const ImageRef& destination, RenderSurfaceBase* surface, int x, int y, int width, int height)
{
    OwnedImage pixels;
    // A target rendered with the inverted projection holds its rows bottom row first, as the
    // image wants them; only rows read top row first are turned over.
    const bool topRowFirst = surface != nullptr && ReadbackMetalTopRowFirst(*surface, GetInvertProjectionMatrix());
    if (!ReadPixels(pixels, surface, x, y, width, height))
        return false;
    // Rows read top first would stand upside down in a bottom-left image: of 20 rows, the first
    // one read belongs in row 19.
    if (topRowFirst)
        pixels.FlipY();
    ImageRef target = destination;
    target.BlitFrom(pixels);
    return true;
}

bool GfxDeviceMetalBase::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    EndRenderPass(false);
    RenderSurfaceBase* color = m_BackBufferColor;
    if (rgba32 == nullptr || color == nullptr || !ReadbackMetalRectFits(*color, left, bottom, width, height))
    {
        ErrorString("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    // Wraps the caller's memory without copying. Rows are packed, so a width of 640 gives 2560
    // bytes per row and the caller must supply 4 * width * height bytes.
    const ImageRef image(width, height, 4 * width, 4, rgba32);
    const bool read = ReadSurfaceIntoImage(image, color, left, bottom, width, height);
    // Needed whether or not the read worked: the frame's command buffer may be committed by now,
    // and later work needs one to encode into.
    m_Context.AcquireCommandBuffer();
    return read;
}

bool GfxDeviceMetalBase::ReadbackImage(const ImageRef& image, int left, int bottom, int width, int height, int destX, int destY)
{
    RenderSurfaceBase* color = GetActiveRenderColorSurface(0);
    // Both sides are checked before any address is formed: the rectangle against the surface, and
    // its placement against the image, again in 64 bits.
    if (color == nullptr || !ReadbackMetalRectFits(*color, left, bottom, width, height) || destX < 0 || destY < 0 ||
        (int64_t)destX + width > image.width || (int64_t)destY + height > image.height || image.data == nullptr)
    {
        ErrorString("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    // A memoryless target holds its pixels only during the pass, so nothing is left to read once
    // it ends.
    if (color->flags & kReadbackMetalMemoryless)
        return false;
    ReadbackMetalKeepContents(m_Context.activeRenderTarget);
    const TextureFormat format = static_cast<TextureFormat>(image.format);
    // Address of the first destination pixel. With destX = 10, destY = 2, rows of 1024 bytes and
    // 4-byte pixels it lies 2 * 1024 + 40 = 2088 bytes in. The view keeps the full image's
    // rowBytes, so each row steps over the pixels outside the rectangle.
    uint8_t* start = static_cast<uint8_t*>(image.data) + (size_t)destY * image.rowBytes + ComputeTextureRowBytes(destX, format);
    const ImageRef view(width, height, image.rowBytes, image.format, start);
    const bool read = ReadSurfaceIntoImage(view, color, left, bottom, width, height);
    m_Context.AcquireCommandBuffer();
    return read;
}

void GfxDeviceMetalBase::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase*, int x, int y, int width, int height)
{
    EnsureRenderPass();
    if (!m_Context.renderPassOpen)
        return;
    auto* source = static_cast<RenderSurfaceMetal*>(GetActiveRenderColorSurface(0));
    auto* destination = static_cast<RenderSurfaceMetal*>(color);
    if (source == nullptr || destination == nullptr)
        return;
    if (source->flags & kReadbackMetalMemoryless)
    {
        ErrorString("Metal: Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture.");
        return;
    }
    const std::shared_ptr<mtl::Texture> src = ReadbackMetalSourceTexture(*source);
    const std::shared_ptr<mtl::Texture> dst = destination->mainTexture;
    if (!src || !dst)
        return;
    if (src->isFramebufferOnly())
    {
        ErrorString("Metal: Cannot grab pixels into RenderTexture from restricted buffer. Uncheck 'Metal Restricted backbuffer Use' in PlayerSettings.");
        return;
    }
    if (!ReadbackMetalRectFits(*source, x, y, width, height) || (uint32_t)width > dst->width() || (uint32_t)height > dst->height())
    {
        ErrorString("Metal: grab rectangle lies outside the source or the destination texture");
        return;
    }
    RenderTargetSetup& rt = m_Context.activeRenderTarget;
    ReadbackMetalKeepContents(rt);
    // The grab splits the pass. Depth that was to be dropped at its end has to be stored instead,
    // because the load action just set makes the next pass read it back. Deferred store actions
    // allow this choice while the pass is still open.
    if (GetGraphicsCaps().metal.deferredStoreActions && source->samples > 1 && rt.depthStoreAction == kMetalEngineDontCareStore)
    {
        rt.depthStoreAction = kMetalEngineStore;
        if (rt.depth != nullptr)
            rt.depth->storeAction = kMetalEngineStore;
    }
    const int sourceHeight = (int)src->height();
    // Equal formats are copied on the GPU without conversion. The pass ends first because a
    // command buffer can have one encoder open at a time.
    if (src->pixelFormat() == dst->pixelFormat())
    {
        EndRenderPass(true);
        if (std::shared_ptr<mtl::BlitCommandEncoder> blit = m_Context.GetBlitEncoder())
        {
            // The source origin is turned to the top left: in a texture 1080 high, y = 100 and
            // height = 200 start at row 780. The pixels land at the destination's origin.
            blit->copyFromTexture(src, 0, 0, mtl::Origin{(uint32_t)x, (uint32_t)(sourceHeight - y - height), 0},
                                  mtl::Size{(uint32_t)width, (uint32_t)height, 1}, dst, 0, 0, mtl::Origin{});
            blit->endEncoding();
        }
    }
    else if (x == 0 && y == 0 && (uint32_t)width == dst->width() && (uint32_t)height == dst->height() && IsDrawCopyPixelFormat(dst->pixelFormat()) &&
             source->textureID != 0 && destination->textureID != 0)
        CopyTexture(source->textureID, destination->textureID);
    else
    {
        // Through the CPU, converted to the destination's own format.
        const int dstFormat = ReadbackFormatForPixelFormat(dst->pixelFormat());
        // replaceRegion takes raw bytes, so a pixel in the readback format must be as large as one
        // in the texture; 4-byte pixels written to an 8-byte format would be misread.
        if ((uint32_t)ComputeTextureRowBytes(1, static_cast<TextureFormat>(dstFormat)) != PixelFormatBytesPerPixel(dst->pixelFormat()))
        {
            ErrorString("Metal: cannot grab pixels into a RenderTexture of this format");
            return;
        }
        OwnedImage pixels;
        // There is no row flip here, unlike in ReadSurfaceIntoImage: the rows go from texture to
        // texture in the order they were read.
        if (ReadPixels(pixels, source, x, y, width, height))
        {
            OwnedImage converted(width, height, static_cast<TextureFormat>(dstFormat));
            converted.BlitFrom(pixels);
            dst->replaceRegion(mtl::MakeRegion2D(0, 0, (uint32_t)width, (uint32_t)height), 0, 0, converted.data, (size_t)converted.rowBytes,
                               (size_t)converted.rowBytes * height);
        }
        m_Context.AcquireCommandBuffer();
    }
    // Whichever copy ran, no pass stays open, so the next draw begins one that loads the kept
    // contents.
    if (m_Context.renderPassOpen)
        EndRenderPass(true);
}

// ---- Asynchronous readback ---------------------------------------------------------------------

namespace
{
// W, H, L and M are the source's width, height, layer count and mip count; a buffer passes its
// byte count as W and 1 for the rest. Zero extents pass here, so the caller tests for them itself.
bool ReadbackMetalRequestValid(const GfxAsyncReadbackRequest& q, uint32_t W, uint32_t H, uint32_t L, uint32_t M)
{
    if (q.texture == 0 || q.destination == nullptr)
        return false;
    // Format 0 goes with kind 0, a buffer, and with nothing else: buffer bytes are copied raw,
    // while a texture needs a format to convert to.
    if ((q.format == 0) != (q.kind == 0))
        return false;
    if (q.format != 0 && IsCompressedFormat(static_cast<GraphicsFormat>(q.format)))
        return false;
    if (q.mip < 0 || (uint32_t)q.mip >= M || q.x < 0 || q.y < 0 || q.z < 0 || q.width < 0 || q.height < 0 || q.depth < 0)
        return false;
    // A size halves with each mip but stays at least 1: 256 at mip 3 is 32, while 5 at mip 3
    // shifts to 0 and counts as 1.
    auto level = [&](uint32_t v) { return (int64_t)std::max(v >> q.mip, 1u); };
    // Kind 2 counts depth slices, which shrink with the mip; array layers and cube faces do not.
    const int64_t layers = q.kind == 2 ? level(L) : (int64_t)L;
    return level(W) >= (int64_t)q.x + q.width && level(H) >= (int64_t)q.y + q.height && layers >= (int64_t)q.z + q.depth;
}
}

void AsyncReadbackDataMetal::Request(AsyncReadbackDataMetal* record, const GfxAsyncReadbackRequest& request, MetalContext& context)
{
    // A blit encoder cannot be opened while the render encoder is still open.
    if (context.device != nullptr)
        context.device->EndRenderPass(false);
    // The handlers capture this copy by value, since they run after the caller's request may be
    // gone.
    const GfxAsyncReadbackRequest q = request;
    if (q.kind < 0 || q.kind > 5)
    {
        record->StoreStatus(kStatusNone);
        return;
    }
    GfxDeviceMetal* device = GetMetalDevice();
    if (device == nullptr)
        return;
    if (q.kind == 0)
    {
        BufferMetal* buffer = device->FindComputeBuffer(q.texture);
        if (buffer == nullptr || !buffer->slice.buffer)
            return;
        buffer->slice.frame = GetMetalFrameNumbers().frameCounter.load(std::memory_order_acquire);
        // Bounds are the buffer's own data: its slice shares a chunk with other buffers, and a
        // counter header, when there is one, sits in front of the data.
        const uint64_t header = buffer->counterHeaderSize;
        const uint32_t dataBytes = buffer->slice.size > header ? (uint32_t)(buffer->slice.size - header) : 0u;
        if (!ReadbackMetalRequestValid(q, dataBytes, 1, 1, 1) || q.width == 0)
            return;
        std::shared_ptr<mtl::Buffer> readback = NewMetalBuffer(nullptr, (size_t)q.width, false);
        std::shared_ptr<mtl::BlitCommandEncoder> blit = readback ? context.GetBlitEncoder() : nullptr;
        if (!blit)
            return;
        // q.x and q.width are bytes here. The slice's place in its chunk and the header are both
        // skipped: offset 4096, header 16 and x = 32 read from byte 4144.
        blit->copyFromBuffer(buffer->slice.buffer, buffer->slice.offset + header + (uint64_t)q.x, readback, 0, (uint64_t)q.width);
        blit->endEncoding();
        // Capturing readback keeps the shared buffer alive until the GPU is done. record and
        // q.destination are raw pointers, so their owners must keep them valid just as long.
        context.frameCommandBuffer->addCompletedHandler([record, readback, q](mtl::CommandBuffer&) {
            std::memcpy(q.destination, readback->contents(), (size_t)q.width);
            record->StoreStatus(kStatusDone);
        });
        // Pending has to be stored before the commit: the handler may run right after it, and a
        // later store would overwrite done and leave a waiter spinning.
        record->StoreStatus(kStatusPending);
        context.CommitCommandBuffer(kMetalCommitNoWait);
        return;
    }

    MetalTextureEntry* entry = GetMetalTextureEntry(q.texture);
    if (entry == nullptr || !entry->texture)
        return;
    const std::shared_ptr<mtl::Texture> texture = entry->texture;
    uint32_t layers = 1;
    if (q.kind == 2)
        layers = texture->depth() * std::max(1u, texture->arrayLength());
    else if (texture->textureType() == mtl::TextureType1DArray || texture->textureType() == mtl::TextureType2DArray)
        layers = texture->arrayLength();
    else if (texture->textureType() == mtl::TextureTypeCube)
        layers = 6;
    if (!ReadbackMetalRequestValid(q, texture->width(), texture->height(), layers, texture->mipmapLevelCount()) || q.width == 0 ||
        q.height == 0 || q.depth == 0)
        return;
    const uint32_t B = PixelFormatBytesPerPixel(texture->pixelFormat());
    const TextureFormat sourceFormat = static_cast<TextureFormat>(ReadbackFormatForPixelFormat(texture->pixelFormat()));
    // The pixels are read in the readback format: a texture whose pixels are not laid out that
    // way cannot be converted.
    if (B == 0 || (uint32_t)ComputeTextureRowBytes(1, sourceFormat) != B)
    {
        ErrorString("Metal: asynchronous readback of this pixel format is not supported");
        return;
    }
    const size_t P = (size_t)q.width * B;
    const size_t I = P * (size_t)q.height;
    std::shared_ptr<mtl::Buffer> readback = NewMetalBuffer(nullptr, I * (size_t)q.depth, false);
    std::shared_ptr<mtl::BlitCommandEncoder> blit = readback ? context.GetBlitEncoder() : nullptr;
    if (!blit)
        return;
    if (q.kind == 2)
        blit->copyFromTextureToBuffer(texture, 0, (uint32_t)q.mip, mtl::Origin{(uint32_t)q.x, (uint32_t)q.y, (uint32_t)q.z},
                                      mtl::Size{(uint32_t)q.width, (uint32_t)q.height, (uint32_t)q.depth}, readback, 0, P, I);
    else
        for (int s = q.z; s < q.z + q.depth; ++s)
            blit->copyFromTextureToBuffer(texture, (uint32_t)s, (uint32_t)q.mip, mtl::Origin{(uint32_t)q.x, (uint32_t)q.y, 0},
                                          mtl::Size{(uint32_t)q.width, (uint32_t)q.height, 1}, readback, (uint64_t)(s - q.z) * I, P, I);
    blit->endEncoding();
    context.frameCommandBuffer->addCompletedHandler([record, readback, q, sourceFormat, P, I](mtl::CommandBuffer&) {
        const TextureFormat destinationFormat = GetTextureFormatFromGraphicsFormat(static_cast<GraphicsFormat>(q.format));
        // Destination rows are packed in the requested format. Going from 4-byte to 16-byte pixels
        // at width 64 turns 256-byte rows into 1024-byte rows, so the two sides step separately.
        const size_t destinationRow = (size_t)ComputeTextureRowBytes(q.width, destinationFormat);
        for (int s = 0; s < q.depth; ++s)
        {
            const ImageRef from(q.width, q.height, (int)P, sourceFormat, readback->contents() + (size_t)s * I);
            ImageRef to(q.width, q.height, (int)destinationRow, destinationFormat,
                        static_cast<uint8_t*>(q.destination) + (size_t)s * q.height * destinationRow);
            to.BlitFrom(from);
        }
        // Stored last: a thread that sees done may use the destination or delete the record at
        // once.
        record->StoreStatus(kStatusDone);
    });
    record->StoreStatus(kStatusPending);
    context.CommitCommandBuffer(kMetalCommitNoWait);
}

void AsyncReadbackDataMetal::Update(AsyncReadbackDataMetal* record, bool wait)
{
    // A record that was never submitted is not pending, so waiting on it returns here instead of
    // spinning for a handler that will not come.
    if (!wait || record->LoadStatus() != kStatusPending)
        return;
    while (record->LoadStatus() != kStatusDone)
        sched_yield();
}

GfxAsyncReadbackData* GfxDeviceMetalBase::CreateAsyncReadbackData()
{
    // A missing pool or a failed allocation gives null, which the three functions below accept and
    // ignore.
    void* block = m_AsyncDataPool ? m_AsyncDataPool->AllocateBlock() : nullptr;
    return block != nullptr ? new (block) AsyncReadbackDataMetal() : nullptr;
}

void GfxDeviceMetalBase::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    if (data == nullptr)
        return;
    // The completion handler writes the record: it must have run before the block is reused.
    AsyncReadbackDataMetal::Update(static_cast<AsyncReadbackDataMetal*>(data), true);
    // The record was built in place in a pool block, so its destructor is called by hand and the
    // block goes back to the pool.
    data->~GfxAsyncReadbackData();
    m_AsyncDataPool->Deallocate(data);
}

void GfxDeviceMetalBase::AsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequest& request)
{
    if (data != nullptr)
        AsyncReadbackDataMetal::Request(static_cast<AsyncReadbackDataMetal*>(data), request, m_Context);
}

void GfxDeviceMetalBase::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    if (data != nullptr)
        AsyncReadbackDataMetal::Update(static_cast<AsyncReadbackDataMetal*>(data), wait);
}
