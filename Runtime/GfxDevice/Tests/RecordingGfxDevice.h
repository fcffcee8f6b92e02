/*
 * Overrides are generated from the device's operation lists by macros: a streamed operation runs
 * the base version and then logs itself, a query logs itself and returns a fixed answer from a
 * matching Answer function. Arguments become text through the AppendArg overloads, and bulk data
 * appears as a checksum. Programs, buffers, surfaces and state objects have handwritten overrides
 * that keep just enough data for tests to inspect. The log and the last-value fields have no lock,
 * so calls from different threads must not overlap.
 */
#pragma once

// Test double of a real device: every call of the device interface appends one line to a log.
// State objects are its own, named by creation order, so logs of different runs compare equal
// whatever addresses the objects got.

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A dynamic vertex buffer in plain memory that logs its chunks into the device's log and keeps
// the bytes of every drawn chunk.
class RecordingDynamicVBO : public DynamicVBO
{
public:
    // Keeps a reference, so the log has to outlive every release and draw made through this
    // buffer.
    explicit RecordingDynamicVBO(std::vector<std::string>& log) : m_Log(log) {}
    // One entry per unranged draw. Ranged draws add log lines but no bytes here.
    std::vector<std::vector<char>> drawn;
    // Gets an entry just for draws with released indices, so its positions need not match those of
    // the vertex list.
    std::vector<std::vector<char>> drawnIndices;
    bool failChunks = false;
    int releases = 0;

    // There is a single block of storage, refilled with zeros on each call. A new chunk therefore
    // invalidates the pointers and bytes of the previous one, and chunks have to be handled one
    // after another.
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, int renderMode, DynamicVBOChunkHandle* chunk) override
    {
        if (failChunks)
        {
            // A failed request leaves null pointers in the handle, so nothing stale can be written
            // through it.
            chunk->vertices = chunk->indices = nullptr;
            return false;
        }
        m_Stride = stride;
        m_IndexSize = indexSize;
        m_RenderMode = renderMode;
        m_Vertices.assign((size_t)stride * maxVertices, 0);
        m_Indices.assign((size_t)maxIndices * indexSize, 0);
        chunk->vertices = maxVertices ? m_Vertices.data() : nullptr;
        chunk->indices = maxIndices ? m_Indices.data() : nullptr;
        // Just the id and frame are copied. Assigning the whole handle would overwrite the two
        // data pointers set above.
        const DynamicVBOChunkHandle numbered = AllocateChunkHandle(*this);
        chunk->id = numbered.id;
        chunk->frame = numbered.frame;
        return true;
    }
    // Remembers how much was really written, which may be less than the maximum asked for.
    // DrawChunk depends on these counts, so a chunk is released before it is drawn.
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) override
    {
        m_Released = vertexCount;
        m_ReleasedIndices = indexCount;
        ++releases;
        if (logReleases)
            m_Log.push_back("ReleaseChunk(" + std::to_string(vertexCount) + ", " + std::to_string(indexCount) + ")");
    }
    void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration*, const DynamicVBODrawRange* ranges, int rangeCount) override
    {
        // The record may come from another thread's numbering: the bytes are this buffer's own.
        if (m_Released == 0)
            return;
        // No ranges means the whole released chunk. With a stride of 12 and 3 released vertices,
        // 36 bytes are kept, whatever larger maximum was reserved.
        if (ranges == nullptr || rangeCount == 0)
        {
            drawn.emplace_back(m_Vertices.data(), m_Vertices.data() + (size_t)m_Stride * m_Released);
            if (m_ReleasedIndices != 0)
                drawnIndices.emplace_back(m_Indices.data(), m_Indices.data() + (size_t)m_IndexSize * m_ReleasedIndices);
            m_Log.push_back("DrawChunk(" + std::to_string(m_RenderMode) + ", " + std::to_string(m_Released) + ")");
            return;
        }
        // Byte offsets are logged as vertex numbers, using the stride of the first range for all
        // of them: offset 48 with stride 12 prints 4. The lower bound of 1 prevents a division by
        // zero.
        for (int i = 0; i < rangeCount; ++i)
            m_Log.push_back("DrawChunkRange(" + std::to_string(m_RenderMode) + ", " + std::to_string(ranges[i].vertexByteOffset / std::max(1u, ranges[0].vertexStride)) + ", " +
                            std::to_string(ranges[i].vertexCount) + ")");
    }
    // Off by default, so releases are counted without adding lines to the log.
    bool logReleases = false;
    // The last chunk's vertex bytes as written (ranged draws read them from here).
    const std::vector<char>& LastChunkVertices() const { return m_Vertices; }
    // The chunk calls above keep plain memory of their own; the back-end steps are not reached.
    void* MapVertexStorage(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void* MapIndexStorage(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkHandle&, VertexDeclaration*, const DrawBuffersRange*, int, uint32_t, uint32_t) override {}
    void CommitChunk(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    // The device's own log, which puts chunk lines in sequence with the device calls around them.
    std::vector<std::string>& m_Log;
    std::vector<char> m_Vertices, m_Indices;
    uint32_t m_Stride = 0, m_IndexSize = 0;
    int m_RenderMode = 0;
    // Zero until the first release, and a draw with zero released vertices is neither kept nor
    // logged.
    uint32_t m_Released = 0, m_ReleasedIndices = 0;
};

class RecordingGfxDevice : public GfxDevice
{
public:
    RecordingGfxDevice() : GfxDevice(kGfxRendererMetal) {}
    // Cached device buffers go through this device's DeleteBuffer while its buffers are still its own.
    ~RecordingGfxDevice() override { ReleaseDeviceBuffers(); }

    std::vector<std::string> log;
    // Silences the generated operations, SetRenderTargetsImpl and the platform surface calls.
    // Buffers, programs, state objects, uploads and presents are logged regardless.
    bool logging = true;
    // Acquires and releases are added together, so a matched pair counts as 2.
    int ownershipCalls = 0;

// Expects a string called line in the function it expands into; the parameter's type selects the
// AppendArg overload.
#define ZOLVA_GFX_LOG_ARG(type, name) AppendArg(line, name);
// The base version runs first, and also while logging is off, so the device's tracked state stays
// right. By the time the arguments are formatted, the base may have destroyed an object passed in,
// so the formatting for such types must not look inside it. An operation with arguments 3 and true
// is logged as its name followed by "(3, true)".
#define ZOLVA_GFX_RECORDING_OPERATION(id, name, submit, ...) \
    void name(ZOLVA_GFX_PARAMS(__VA_ARGS__)) override \
    { \
        GfxDevice::name(ZOLVA_GFX_ARGS(__VA_ARGS__)); \
        if (!logging) \
            return; \
        std::string line = #name "("; \
        ZOLVA_GFX_MAP(ZOLVA_GFX_LOG_ARG, ZOLVA_GFX_NOSEP __VA_OPT__(,) __VA_ARGS__) \
        line += ")"; \
        log.push_back(std::move(line)); \
    }
    // An operation added to this list gets its override here without further work, as long as an
    // AppendArg overload fits each of its parameter types.
    ZOLVA_GFX_STREAMED_OPERATIONS(ZOLVA_GFX_RECORDING_OPERATION)
#undef ZOLVA_GFX_RECORDING_OPERATION
#define ZOLVA_GFX_RECORDING_QUERY(id, name, result, ...) \
    result name(ZOLVA_GFX_PARAMS(__VA_ARGS__)) override \
    { \
        if (logging) \
        { \
            std::string line = #name "("; \
            ZOLVA_GFX_MAP(ZOLVA_GFX_LOG_ARG, ZOLVA_GFX_NOSEP __VA_OPT__(,) __VA_ARGS__) \
            line += ")"; \
            log.push_back(std::move(line)); \
        } \
        return Answer##name(ZOLVA_GFX_ARGS(__VA_ARGS__)); \
    }
    ZOLVA_GFX_QUERY_OPERATIONS(ZOLVA_GFX_RECORDING_QUERY)
#undef ZOLVA_GFX_RECORDING_QUERY
#undef ZOLVA_GFX_LOG_ARG

    // Answers of the queries: tile sizes 8x4, a screenshot of bytes x + y, buffer bytes counting
    // up from the offset.
    GfxSparseTileSize AnswerCreateSparseTexture(TextureID, int, int, int, int) { return GfxSparseTileSize{8, 4}; }
    // The query macro finds these functions by name, so a new query needs one with the prefix
    // Answer and the same parameters. Here x counts bytes, not pixels: pixel 1 of row 2 is bytes 4
    // to 7 and reads 6, 7, 8, 9. Sums above 255 wrap.
    bool AnswerCaptureScreenshot(int, int, int width, int height, uint8_t* rgba)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 4; ++x)
                rgba[y * width * 4 + x] = (uint8_t)(x + y);
        return true;
    }
    void AnswerRestoreAPIState(void*) {}
    // Readback from a 64x64 target whose pixel (x, y) is the four bytes x, y, x ^ y, 255 (an
    // RGBA32 image); rectangles outside the target are refused as back ends refuse them.
    int readbackTargetSize = 64;
    bool AnswerReadbackImage(const ImageRef& image, int left, int bottom, int width, int height, int destX, int destY)
    {
        // Touching the edge is allowed: left 60 with width 4 ends at 64 and passes, width 5 is
        // refused. The check comes before any write, so a refused read leaves the image as it was.
        if (left < 0 || bottom < 0 || width < 0 || height < 0 || left + width > readbackTargetSize || bottom + height > readbackTargetSize)
        {
            ErrorString("Reading pixels out of bounds of the current active render texture");
            return false;
        }
        const ImageRef destination = image.GetSubImage(destX, destY, width, height);
        for (int y = 0; y < destination.height; ++y)
            for (int x = 0; x < destination.width; ++x)
            {
                // Writes four bytes per pixel whatever the image's format says. With left 10 and
                // bottom 5, the pixel at x 2, y 1 stands for target pixel (12, 6) and gets 12, 6,
                // 10, 255.
                uint8_t* p = destination.GetRowPtr(y) + x * 4;
                p[0] = (uint8_t)(left + x);
                p[1] = (uint8_t)(bottom + y);
                p[2] = (uint8_t)((left + x) ^ (bottom + y));
                p[3] = 255;
            }
        return true;
    }
    void AnswerGetComputeBufferData(ComputeBufferID, void* destination, size_t size, size_t offset)
    {
        // The pattern follows the position in the buffer, so a wrong offset shows in the data:
        // offset 254 and size 4 give 254, 255, 0, 1. Bytes stored in a buffer play no part.
        for (size_t i = 0; i < size; ++i)
            ((uint8_t*)destination)[i] = (uint8_t)(offset + i);
    }
    void AnswerResolveComputeProgramResources(ComputeProgramHandle, void* resources, uint32_t flags)
    {
        // Resources must point at room for a 32-bit number. Doubling the flags shows the caller
        // that they arrived and that the result came back.
        if (resources != nullptr)
            *(uint32_t*)resources = flags * 2;
    }

    // Shaders arrive with their prepared values.
    void SetShadersThreadable(const GfxShaderStages& shaders, const GfxShaderValueBuffers& values) override
    {
        std::string line = "SetShadersThreadable(";
        for (int i = 0; i < kShaderStageCount; ++i)
        {
            // A stage without a program is left out of the line, and its lastValues entry keeps
            // the bytes of an earlier call.
            if (shaders.programs[i] == nullptr)
                continue;
            char buf[64];
            // Stages are numbered from 1 in the log but from 0 in lastValues.
            snprintf(buf, sizeof(buf), "stage %d: %u bytes sum %08x; ", i + 1, values.size[i], Checksum(values.data[i], values.size[i]));
            line += buf;
            // Copied, so that tests can look at the bytes after the caller has reused its buffer.
            lastValues[i].assign(values.data[i], values.data[i] + values.size[i]);
        }
        log.push_back(line + ")");
    }
    std::vector<uint8_t> lastValues[kShaderStageCount];
    // Sheets arrive whole: their property count, value bytes and a checksum of their flattened
    // form (names, descriptors, values, hashes).
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override { LogSheet("SetShaderPropertiesCopied", sheet); }
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
    {
        LogSheet("SetShaderPropertiesShared", sheet);
        // The count is taken during the call, while the caller's and any other references are
        // still held, so a test can see whether the sheet was shared.
        sharedSheetCounts.push_back(sheet.GetRefCount());
    }
    void LogSheet(const char* name, const ShaderPropertySheet& sheet)
    {
        // Flatten writes into memory supplied by the caller, which has to be GetFlattenedSize
        // bytes long.
        std::vector<uint8_t> flat(sheet.GetFlattenedSize());
        sheet.Flatten(flat.data());
        lastSheet = flat;
        char buf[128];
        snprintf(buf, sizeof(buf), "%s(%d properties, %zu value bytes, sum %08x)", name, sheet.GetPropertyCount(), sheet.GetValueBytes(),
                 Checksum(flat.data(), (uint32_t)flat.size()));
        log.push_back(buf);
    }
    // Flattened form of the latest sheet, whether it came in copied or shared.
    std::vector<uint8_t> lastSheet;
    std::vector<int> sharedSheetCounts;
    GpuProgram* CreateGpuProgram(int type, GfxBytes source, GpuProgramCreationRecord&) override
    {
        // Remembers the calling thread, so a test can check on which one programs get created.
        programThreads.push_back(pthread_self());
        log.push_back("CreateGpuProgram(" + std::to_string(type) + ", " + std::to_string(source.size) + " bytes)");
        GpuProgram* program = new GpuProgram();
        // The raw type number is stored as the stage, so "stage 5" in this device's log means a
        // program created with type 5.
        program->stage = type;
        return program;
    }
    std::vector<pthread_t> programThreads;
    void DestroyGpuProgram(GpuProgram* program) override
    {
        // Logged before the delete because the line reads the program's stage.
        log.push_back("DestroyGpuProgram(stage " + std::to_string(program->stage) + ")");
        delete program;
    }

    // Buffers keep their bytes.
    struct Buffer : GfxBuffer
    {
        std::vector<uint8_t> bytes;
        std::string name;
    };
    // Creation adds no log line. Contents start as zeros, and later lines identify a buffer by its
    // size, so a test that needs to tell buffers apart has to give them different sizes.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override
    {
        Buffer* b = new Buffer();
        b->desc = desc;
        b->bytes.assign(desc.size, 0);
        return b;
    }
    void InitializeBuffer(GfxBuffer* b, const void* data, uint32_t flags) override { Fill("InitializeBuffer", b, data, flags); }
    void UpdateBuffer(GfxBuffer* b, const void* data, uint32_t flags) override { Fill("UpdateBuffer", b, data, flags); }
    // Hands out a staging block in place of the buffer's memory, so nothing changes in the buffer
    // until EndBufferWrite. There is one block and one offset, so a write has to end before the
    // next begins. A range past the end returns null.
    void* BeginBufferWrite(GfxBuffer* b, size_t offset, size_t size) override
    {
        Buffer* buffer = static_cast<Buffer*>(b);
        if (offset + size > buffer->bytes.size())
            return nullptr;
        m_WriteOffset = offset;
        m_WriteStaging.assign(size, 0);
        return m_WriteStaging.data();
    }
    void EndBufferWrite(GfxBuffer* b, size_t written) override
    {
        Buffer* buffer = static_cast<Buffer*>(b);
        // Copies the part reported as written, which must not exceed the size asked for at the
        // start. The rest of the range keeps its old bytes.
        memcpy(buffer->bytes.data() + m_WriteOffset, m_WriteStaging.data(), written);
        log.push_back("EndBufferWrite(buffer" + std::to_string(b->desc.size) + ", " + std::to_string(m_WriteOffset) + ", " + std::to_string(written) + ")");
    }
    void DeleteBuffer(GfxBuffer* b) override
    {
        log.push_back("DeleteBuffer(buffer" + std::to_string(b->desc.size) + ")");
        // The cast restores the type that CreateBuffer allocated, so the byte storage is destroyed
        // along with the rest. Buffers made elsewhere must not be passed in.
        delete static_cast<Buffer*>(b);
    }
    // The reference is valid until the buffer is deleted.
    static const std::vector<uint8_t>& BytesOf(GfxBuffer* b) { return static_cast<Buffer*>(b)->bytes; }

    // Compute objects are numbered by creation order.
    ComputeProgramHandle CreateComputeProgram(GfxBytes code, const char* name) override
    {
        log.push_back("CreateComputeProgram(" + std::to_string(code.size) + " bytes sum " + std::to_string(Checksum(code.data, code.size)) + ", " + (name ? name : "null") + ")");
        // The handle is a number, not an address, and must not be dereferenced. The first program
        // is 0x1001, which later lines print in decimal as program4097.
        return (ComputeProgramHandle)(uintptr_t)(0x1000 + ++m_ComputePrograms);
    }
    void DestroyComputeProgram(ComputeProgramHandle& program) override
    {
        log.push_back("DestroyComputeProgram(program" + std::to_string((uintptr_t)program) + ")");
        // The caller's handle is cleared after it has been logged.
        program = nullptr;
    }
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferHandle* out) override
    {
        std::string line = "CreateComputeConstantBuffers(";
        for (int i = 0; i < count; ++i)
        {
            // Constant buffers count from their own base, so the first is 0x2001 and appears as
            // cb8193. The output array needs room for count handles.
            out[i] = (ComputeConstantBufferHandle)(uintptr_t)(0x2000 + ++m_ConstantBuffers);
            line += std::to_string(sizes[i]) + " ";
        }
        log.push_back(line + ")");
    }
    void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers) override
    {
        std::string line = "DestroyComputeConstantBuffers(";
        for (int i = 0; i < count; ++i)
        {
            // The name is taken before the entry is cleared, otherwise each would print as cb0.
            line += "cb" + std::to_string((uintptr_t)buffers[i]) + " ";
            buffers[i] = nullptr;
        }
        log.push_back(line + ")");
    }
    void SetRenderSurfaceTexture(RenderSurfaceBase* s, TextureID previous) override
    {
        log.push_back("SetRenderSurfaceTexture(" + SurfaceName(s) + ", " + std::to_string(previous) + ")");
    }
    bool BeginDisplay(int index) override
    {
        log.push_back("BeginDisplay(" + std::to_string(index) + ")");
        // Reports failure for every display index, so callers take the path where the display
        // could not be started.
        return false;
    }
    // A numbered handle like the compute objects, beginning at 0x3001, with no object behind it
    // and no line in the log.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override { return (GPUSkinPoseBuffer*)(uintptr_t)(0x3000 + ++m_PoseBuffers); }

    // The four state kinds share one helper but have separate stores, so each kind is numbered
    // from 0.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& s) override { return Create(m_Blend, s, "blend"); }
    const DeviceDepthState* CreateDepthState(const GfxDepthState& s) override { return Create(m_Depth, s, "depth"); }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& s) override { return Create(m_Stencil, s, "stencil"); }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& s) override { return Create(m_Raster, s, "raster"); }

    // The name is appended as a C string, so it must not be null.
    void SetTextureName(TextureID texture, const char* name) override { log.push_back("SetTextureName(" + std::to_string(texture) + ", " + name + ")"); }
    void PresentFrame() override { log.push_back("PresentFrame()"); }
    void PresentFrameWithInterval(int interval) override { log.push_back("PresentFrameWithInterval(" + std::to_string(interval) + ")"); }
    void FinishRendering() override { log.push_back("FinishRendering()"); }
    void AcquireThreadOwnership() override { ++ownershipCalls; log.push_back("AcquireThreadOwnership()"); }
    void ReleaseThreadOwnership() override { ++ownershipCalls; log.push_back("ReleaseThreadOwnership()"); }

    void UploadTexture2D(TextureID texture, const void* data, size_t size, int width, int height, int format, int mipCount) override
    {
        GfxDevice::UploadTexture2D(texture, data, size, width, height, format, mipCount);
        char buf[160];
        snprintf(buf, sizeof(buf), "UploadTexture2D(%u, %zu bytes sum %08x, %dx%d, %d, %d)", texture, size, Checksum(data, size), width, height, format, mipCount);
        log.push_back(buf);
    }
    void UploadTextureSubData2D(TextureID texture, const void* data, size_t size, int mip, int x, int y, int width, int height, int format) override
    {
        // An upload that fails validation leaves no line, so a missing line means it was refused.
        if (!ValidateSubUpload(texture, size, mip, x, y, width, height, format))
            return;
        char buf[160];
        snprintf(buf, sizeof(buf), "UploadTextureSubData2D(%u, %zu bytes sum %08x, %d, %d, %d, %d, %d, %d)", texture, size, Checksum(data, size), mip, x, y, width, height, format);
        log.push_back(buf);
    }

    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
    {
        if (!logging)
            return;
        std::string line = "SetRenderTargetsImpl(";
        // Each colour surface prints as its texture id with load and store action, for example "c5
        // L0 S1, ". Depth comes last, and a null surface prints as "-".
        for (int i = 0; i < setup.colorCount; ++i)
            line += "c" + SurfaceName(setup.color[i]) + " L" + std::to_string(setup.colorLoadAction[i]) + " S" + std::to_string(setup.colorStoreAction[i]) + ", ";
        line += "d" + SurfaceName(setup.depth) + " L" + std::to_string(setup.depthLoadAction) + " S" + std::to_string(setup.depthStoreAction);
        line += ", mip " + std::to_string(setup.mipLevel) + " face " + std::to_string(setup.cubemapFace) + " slice " + std::to_string(setup.depthSlice);
        line += ", flags " + std::to_string(setup.flags) + ")";
        log.push_back(line);
    }
    void ResolveColorSurface(RenderSurfaceBase* src, RenderSurfaceBase* dst) override { log.push_back("ResolveColorSurface(" + SurfaceName(src) + ", " + SurfaceName(dst) + ")"); }
    void ResolveDepthIntoTexture(RenderSurfaceBase* c, RenderSurfaceBase* d) override { log.push_back("ResolveDepthIntoTexture(" + SurfaceName(c) + ", " + SurfaceName(d) + ")"); }
    void SetInputAttachmentTexture(int index, TextureID texture) override { log.push_back("SetInputAttachmentTexture(" + std::to_string(index) + ", " + std::to_string(texture) + ")"); }
    // Makes colour surfaces fail. Depth surfaces still succeed, which lets a test exercise a
    // half-created target.
    bool failPlatformCreation = false;
    // The answer for every stage, not just the vertex stage.
    bool vertexProgramBound = true;
    bool IsShaderActive(int stage) const override { return vertexProgramBound; }
    DynamicVBO* CreateDynamicVBO() override { return new RecordingDynamicVBO(log); }
    // The cast holds because CreateDynamicVBO in this class makes a RecordingDynamicVBO.
    RecordingDynamicVBO& GetRecordingVBO() { return *static_cast<RecordingDynamicVBO*>(GetDynamicVBO()); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* s, int format) override
    {
        if (logging)
            log.push_back("CreateColorRenderSurfacePlatform(" + SurfaceName(s) + ", " + std::to_string(s->width) + "x" + std::to_string(s->height) + "x" + std::to_string(s->samples) + ", " + std::to_string(format) + ")");
        // The attempt is logged before the result is known to the caller, so failed creations show
        // up in the log too.
        return !failPlatformCreation;
    }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* s, int format) override
    {
        if (logging)
            log.push_back("CreateDepthRenderSurfacePlatform(" + SurfaceName(s) + ", " + std::to_string(s->width) + "x" + std::to_string(s->height) + ", " + std::to_string(format) + ")");
        return true;
    }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* s) override
    {
        if (logging)
            log.push_back("DestroyRenderSurfacePlatform(" + SurfaceName(s) + ")");
    }

    // Surfaces are named by their texture id.
    static std::string SurfaceName(const RenderSurfaceBase* s) { return s == nullptr ? "-" : std::to_string(s->textureID); }

    // Mixes in one byte at a time and wraps at 32 bits, so the same bytes in another order
    // normally give another sum. An empty input gives the start value, 811c9dc5 in hex, without
    // touching the pointer. Some lines print the sum in hex and others in decimal.
    static uint32_t Checksum(const void* data, size_t size)
    {
        uint32_t h = 2166136261u;
        for (size_t i = 0; i < size; ++i)
            h = (h ^ ((const uint8_t*)data)[i]) * 16777619u;
        return h;
    }

private:
    // Adds a log name to a device state object. Callers see the plain base type, and the pointer
    // overload of AppendArg casts back to read the name.
    template<class T> struct Named : T
    {
        std::string name;
    };
    template<class DeviceT, class GfxT>
    const DeviceT* Create(std::map<std::string, std::unique_ptr<Named<DeviceT>>>& store, const GfxT& s, const char* kind)
    {
        // States are matched by their raw bytes. Asking again for the same bytes returns the same
        // object and adds no second Create line.
        std::string key((const char*)&s, sizeof(s));
        auto it = store.find(key);
        if (it == store.end())
        {
            auto object = std::make_unique<Named<DeviceT>>();
            object->sourceState = s;
            // The number is the store's size before the insertion, so the first blend state is
            // blend#0.
            object->name = std::string(kind) + "#" + std::to_string(store.size());
            // Has to come before the move below, which empties the pointer the name is read
            // through.
            log.push_back("Create(" + object->name + ")");
            it = store.emplace(key, std::move(object)).first;
        }
        // The store keeps ownership, and the object's address stays the same as the map grows. It
        // lives as long as the device.
        return it->second.get();
    }

    // An opening bracket at the end means no argument has been written yet. The line must already
    // hold the operation's name and its bracket, since the last character of an empty string
    // cannot be read.
    void Sep(std::string& line) { if (line.back() != '(') line += ", "; }
    void AppendArg(std::string& line, bool v) { Sep(line); line += v ? "true" : "false"; }
    void AppendArg(std::string& line, int v) { Sep(line); line += std::to_string(v); }
    void AppendArg(std::string& line, uint32_t v) { Sep(line); line += std::to_string(v); }
    void AppendArg(std::string& line, float v)
    {
        Sep(line);
        char buf[32];
        // Nine significant digits are enough to tell any two floats apart: 0.1f prints as
        // 0.100000001, and a difference in the last bit is visible.
        snprintf(buf, sizeof(buf), "%.9g", v);
        line += buf;
    }
    void AppendArg(std::string& line, const ColorRGBAf& c)
    {
        // Compound values are spread out as plain arguments, so a colour looks like four floats in
        // the line.
        AppendArg(line, c.r); AppendArg(line, c.g); AppendArg(line, c.b); AppendArg(line, c.a);
    }
    void AppendArg(std::string& line, const ImageRef& image)
    {
        // Records the layout of the image and not its pixels, which for a readback are output.
        AppendArg(line, image.format); AppendArg(line, image.width); AppendArg(line, image.height); AppendArg(line, image.rowBytes);
    }
    void AppendArg(std::string& line, const RectInt& r)
    {
        AppendArg(line, r.x); AppendArg(line, r.y); AppendArg(line, r.width); AppendArg(line, r.height);
    }
    void AppendArg(std::string& line, const StereoScissorRects& r)
    {
        AppendArg(line, r.rects[0]); AppendArg(line, r.rects[1]);
    }
    void AppendArg(std::string& line, const Matrix4x4f& m)
    {
        // The 16 elements in the order they are stored.
        for (int i = 0; i < 16; ++i)
            AppendArg(line, m.m_Data[i]);
    }
    void AppendArg(std::string& line, uint64_t v) { Sep(line); line += std::to_string(v); }
    // The record pointer differs between runs: only the version is logged.
    void AppendArg(std::string& line, const AsyncUploadHandle& h) { AppendArg(line, h.version); }
    void AppendArg(std::string& line, const GfxBytes& b)
    {
        Sep(line);
        char buf[64];
        snprintf(buf, sizeof(buf), "%zu bytes sum %08x", b.size, Checksum(b.data, b.size));
        line += buf;
    }
    // General form for lists: item count and a sum over the raw bytes. Items holding pointers
    // would give a different sum on every run, so those types have overloads of their own below,
    // which win over this template.
    template<class T> void AppendArg(std::string& line, std::span<const T> items)
    {
        Sep(line);
        char buf[64];
        snprintf(buf, sizeof(buf), "[%zu: sum %08x]", items.size(), Checksum(items.data(), items.size_bytes()));
        line += buf;
    }
    void AppendArg(std::string& line, std::span<const VertexStreamSource> streams)
    {
        Sep(line);
        line += "[";
        // A stream prints as buffer, offset and stride: a 256-byte buffer from offset 0 with
        // stride 32 becomes "buffer256+0/32 ".
        for (const VertexStreamSource& v : streams)
            line += (v.buffer ? "buffer" + std::to_string(v.buffer->desc.size) : std::string("null")) + "+" + std::to_string(v.offset) + "/" + std::to_string(v.stride) + " ";
        line += "]";
    }
    void AppendArg(std::string& line, std::span<const GfxConstantBufferUpdate> updates)
    {
        Sep(line);
        line += "[";
        // Reads as buffer, size and offset: 64 bytes at 16 in the first constant buffer is "cb8193
        // 64@16 ".
        for (const GfxConstantBufferUpdate& u : updates)
            line += "cb" + std::to_string((uintptr_t)u.buffer) + " " + std::to_string(u.size) + "@" + std::to_string(u.offset) + " ";
        line += "]";
    }
    // The quotes keep a string that says null apart from a null pointer.
    void AppendArg(std::string& line, const char* text) { Sep(line); line += text ? "'" + std::string(text) + "'" : "null"; }
    // Prints the pointer's value, so lines are comparable between runs just when the test passes a
    // fixed one.
    void AppendArg(std::string& line, void* p) { Sep(line); line += "ptr" + std::to_string((uintptr_t)p); }
    // Pixel memory is allocated anew in each run, so the line says whether there was any and not
    // where.
    void AppendArg(std::string& line, uint8_t* p) { Sep(line); line += p ? "pixels" : "null"; }
    void AppendArg(std::string& line, RenderSurfaceBase* s) { Sep(line); line += "surface" + SurfaceName(s); }
    void AppendArg(std::string& line, GpuProgram* p) { Sep(line); line += p ? "program stage " + std::to_string(p->stage) : "null"; }
    void AppendArg(std::string& line, VertexDeclaration* d) { Sep(line); line += "decl" + std::to_string((uintptr_t)d); }
    void AppendArg(std::string& line, GPUSkinPoseBuffer* p) { Sep(line); line += "pose" + std::to_string((uintptr_t)p); }
    // The shader is gone once the base has destroyed it: only whether one was given is stable.
    void AppendArg(std::string& line, GfxGpuShader* p) { Sep(line); line += p ? "shader" : "null"; }
    // These shared objects print as present or null, since their addresses would differ from run
    // to run.
    void AppendArg(std::string& line, SharedMeshData* p) { Sep(line); line += p ? "meshdata" : "null"; }
    void AppendArg(std::string& line, SharedTextureData* p) { Sep(line); line += p ? "texturedata" : "null"; }
    void AppendArg(std::string& line, ThreadSharedObjectBase* p) { Sep(line); line += p ? "shared" : "null"; }
    void AppendArg(std::string& line, GPUFence* p) { Sep(line); line += "fence" + std::to_string((uintptr_t)p); }
    void AppendArg(std::string& line, GfxPluginEventDataCallback c) { Sep(line); line += c == nullptr ? "null" : "datacallback"; }
    void AppendArg(std::string& line, ComputeConstantBufferHandle h) { Sep(line); line += "cb" + std::to_string((uintptr_t)h); }
    void AppendArg(std::string& line, const GfxTextureSamplingParams& p)
    {
        AppendArg(line, p.filterMode); AppendArg(line, p.wrapU); AppendArg(line, p.anisoLevel); AppendArg(line, p.mipBias);
    }
    void AppendArg(std::string& line, const GfxBufferBatch& b)
    {
        AppendArg(line, b.itemCount); AppendArg(line, b.items != nullptr); AppendArg(line, b.recordConstantMask); AppendArg(line, b.itemConstantMask);
        AppendArg(line, b.itemConstantSize); AppendArg(line, b.secondConstantSize);
        // Of the draws and ranges, the first of each stands for the whole list. A pointer that is
        // not null therefore has to lead to at least one element.
        AppendArg(line, b.draws != nullptr ? b.draws[0].indexBuffer : nullptr);
        AppendArg(line, b.ranges != nullptr ? b.ranges[0].indexCount : 0u);
    }
    void AppendArg(std::string& line, const GfxSkinOnGPURequest& r)
    {
        // Each field goes through its own overload, so the buffers show up by size and a null one
        // as null.
        AppendArg(line, r.sourceVertices); AppendArg(line, r.destination); AppendArg(line, r.bones); AppendArg(line, r.vertexCount); AppendArg(line, r.bonesPerVertex);
    }
    void AppendArg(std::string& line, GfxBuffer* b)
    {
        Sep(line);
        line += b == nullptr ? "null" : "buffer" + std::to_string(b->desc.size);
    }
    void AppendArg(std::string& line, ComputeProgramHandle p)
    {
        Sep(line);
        line += "program" + std::to_string((uintptr_t)p);
    }
    void AppendArg(std::string& line, GfxPluginEventCallback c)
    {
        Sep(line);
        line += c == nullptr ? "null" : "callback";
    }
    // Meant for the state objects that Create made: the cast to Named is valid for nothing else.
    // Other pointer types need an overload of their own, which is preferred to this template;
    // without one, a const pointer would end up here and be read as the wrong type.
    template<class T> void AppendArg(std::string& line, const T* p)
    {
        Sep(line);
        line += p == nullptr ? "null" : static_cast<const Named<T>*>(p)->name;
    }

    void Fill(const char* what, GfxBuffer* b, const void* data, uint32_t flags)
    {
        Buffer* buffer = static_cast<Buffer*>(b);
        // Copies as many bytes as the buffer holds, so the data must be at least that long. Null
        // data leaves the contents alone and is logged as "no data".
        if (data != nullptr)
            memcpy(buffer->bytes.data(), data, buffer->bytes.size());
        log.push_back(std::string(what) + "(buffer" + std::to_string(b->desc.size) + ", " + (data ? "sum " + std::to_string(Checksum(data, b->desc.size)) : std::string("no data")) + ", " + std::to_string(flags) + ")");
    }
    // Set by BeginBufferWrite and used by EndBufferWrite, together with the staging bytes.
    size_t m_WriteOffset = 0;
    std::vector<uint8_t> m_WriteStaging;
    // Raised before use, so each kind of handle starts at its base plus 1. Numbers are not reused
    // after a destroy.
    int m_ComputePrograms = 0, m_ConstantBuffers = 0, m_PoseBuffers = 0;
    // Owns the state objects, keyed by the bytes of the state they were made from.
    std::map<std::string, std::unique_ptr<Named<DeviceBlendState>>> m_Blend;
    std::map<std::string, std::unique_ptr<Named<DeviceDepthState>>> m_Depth;
    std::map<std::string, std::unique_ptr<Named<DeviceStencilState>>> m_Stencil;
    std::map<std::string, std::unique_ptr<Named<DeviceRasterState>>> m_Raster;
};
