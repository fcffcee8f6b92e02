#pragma once

// The one table of device operations that travel through the threaded command stream.
//
//   X(commandId, Name, flags, (Type, argument)...)
//
// flags: kGfxOpMirror, the client applies the call to its own device record too (state the
// main thread reads back); kGfxOpSubmit, the command is published at once (draws, uploads,
// frame ends) rather than with the next published one (state setters); kGfxOpWorkerGate, the
// client records the call only when a worker thread exists (without one it reaches the real
// device at once, even while a display list is recorded); kGfxOpOneShot, a display list that
// recorded the call must not be replayed (uploads, copies, names).
//
// From each row the device interface declares the operation, the client generates its
// recording function (mirror, write the id and the arguments, publish), the worker generates its handler (read the same items, translate client proxies, call the
// real device) and the recording test device generates its logger. Adding a row is the only
// way to add a streamed operation, so the two sides of the stream cannot disagree.
//
// Argument encoding follows the argument type (GfxStreamItems.h): bool, integers, enums and
// floats are 4-byte items; pointers are 8-byte items aligned to 8; records are blocks copied
// whole.
//
// Operations whose record is not a plain argument list (results, proxies created on the client,
// data blocks) are the CUSTOM rows: the table fixes their id and the client and worker code for
// them is written by hand next to each other in GfxDeviceClient.cpp and GfxDeviceWorker.cpp.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

#include <span>

enum { kGfxOpSubmit = 1, kGfxOpMirror = 2, kGfxOpWorkerGate = 4, kGfxOpOneShot = 8 };

struct GfxBuffer;
struct GpuProgram;
class SharedMeshData;
class SharedTextureData;
class ThreadSharedObjectBase;
struct RenderSurfaceBase;
class VertexDeclaration;
struct GfxComputeProgram;
struct GfxComputeConstantBuffer;
// A compute program of the device. The threaded client hands out its own handle at once and
// the worker fills in the real device's program.
typedef GfxComputeProgram* ComputeProgramHandle;
typedef GfxComputeConstantBuffer* ComputeConstantBufferHandle;
// A native plug-in's render callback, called on the device thread with the event id.
typedef void (*GfxPluginEventCallback)(int eventId);
typedef void (*GfxPluginEventDataCallback)(int eventId, void* data);

// One compute constant buffer of UpdateComputeConstantBuffers: its bytes are at offset in the
// call's data.
struct GfxConstantBufferUpdate
{
    ComputeConstantBufferHandle buffer;
    uint32_t size;
    uint32_t offset;
    uint32_t bindPoint;
    uint32_t reserved;
};
ZOLVA_GFX_BYTE_RECORD(GfxConstantBufferUpdate, 24);

#define ZOLVA_GFX_STREAMED_OPERATIONS(X) \
    X(10001, InvalidateState, kGfxOpMirror) \
    X(10002, SetMaxBufferedFrames, kGfxOpMirror, (int, count)) \
    X(10003, Clear, kGfxOpMirror | kGfxOpSubmit, (uint32_t, clearFlags), (ColorRGBAf, color), (float, depth), (int, stencil)) \
    X(10004, SetUserBackfaceMode, kGfxOpMirror, (bool, enable)) \
    X(10005, SetForceCullMode, kGfxOpMirror, (int, mode)) \
    X(10006, SetInvertProjectionMatrix, kGfxOpMirror, (bool, invert)) \
    X(10007, BlendBarrier, kGfxOpMirror) \
    X(10012, SetBlendState, kGfxOpMirror, (const DeviceBlendState*, state)) \
    X(10013, SetDepthState, kGfxOpMirror, (const DeviceDepthState*, state)) \
    X(10014, SetStencilState, kGfxOpMirror, (const DeviceStencilState*, state), (int, stencilRef)) \
    X(10015, SetRasterState, kGfxOpMirror, (const DeviceRasterState*, state)) \
    X(10016, SetSRGBWrite, kGfxOpMirror, (bool, enable)) \
    X(10017, SetWorldMatrix, kGfxOpMirror, (const Matrix4x4f&, matrix)) \
    X(10018, SetViewMatrix, kGfxOpMirror, (const Matrix4x4f&, matrix)) \
    X(10019, SetProjectionMatrix, kGfxOpMirror, (const Matrix4x4f&, matrix)) \
    X(10020, UpdateViewProjectionMatrix, kGfxOpMirror) \
    X(10021, SetStereoMatrix, kGfxOpMirror, (int, eye), (int, kind), (const Matrix4x4f&, matrix)) \
    X(10022, UpdateStereoViewProjection, kGfxOpMirror, (int, eye)) \
    X(10023, SetStereoActiveEye, kGfxOpMirror, (int, eyeMask)) \
    X(10024, SaveStereoMatrices, kGfxOpMirror) \
    X(10025, RestoreStereoMatrices, kGfxOpMirror) \
    X(10026, SetInvertWindingOrder, kGfxOpMirror, (bool, invert)) \
    X(10027, SetViewport, kGfxOpMirror, (const RectInt&, rect)) \
    X(10028, SetStereoEyeViewport, kGfxOpMirror, (int, eye), (const RectInt&, rect)) \
    X(10029, SetStereoScissorRects, kGfxOpMirror, (const StereoScissorRects&, rects)) \
    X(10030, SetScissorRect, kGfxOpMirror, (const RectInt&, rect)) \
    X(10031, DisableScissor, kGfxOpMirror) \
    X(10032, SetTextures, 0, (int, stage), (std::span<const GfxTextureParam>, textures)) \
    X(10033, SetShaderBuffers, 0, (int, stage), (std::span<const GfxShaderBufferEntry>, entries)) \
    X(10034, SetTextureParams, kGfxOpSubmit, (TextureID, texture), (const GfxTextureSamplingParams&, params)) \
    X(10038, DestroyGpuShader, kGfxOpSubmit | kGfxOpOneShot, (GfxGpuShader*, shader)) \
    X(10039, UpdateConstantBuffer, kGfxOpSubmit, (const char*, name), (GfxBytes, data)) \
    X(10040, BindConstantBuffers, 0, (std::span<const uint64_t>, ids), (std::span<const uint64_t>, infos), (uint32_t, flags)) \
    X(10042, BindStereoConstantBuffers, 0, (const char*, left), (const char*, right), (const char*, target), (uint32_t, size)) \
    X(10053, OnShaderPassApplied, kGfxOpMirror | kGfxOpWorkerGate) \
    X(10054, ReleaseSharedMeshData, kGfxOpWorkerGate | kGfxOpOneShot, (SharedMeshData*, data)) \
    X(10055, ReleaseSharedTextureData, kGfxOpWorkerGate | kGfxOpOneShot, (SharedTextureData*, data)) \
    X(10056, ReleaseThreadSharedObject, kGfxOpWorkerGate | kGfxOpOneShot, (ThreadSharedObjectBase*, object)) \
    X(10057, InitGPUSkinPoseBuffer, kGfxOpSubmit | kGfxOpWorkerGate, (GPUSkinPoseBuffer*, buffer)) \
    X(10058, DeleteGPUSkinPoseBuffer, kGfxOpSubmit | kGfxOpWorkerGate, (GPUSkinPoseBuffer*, buffer)) \
    X(10059, UpdateSkinPoseBuffer, kGfxOpSubmit | kGfxOpWorkerGate, (GPUSkinPoseBuffer*, buffer), (std::span<const Matrix4x4f>, poses)) \
    X(10060, SkinOnGPU, kGfxOpSubmit | kGfxOpWorkerGate, (const GfxSkinOnGPURequest&, request)) \
    X(10061, UpdateSkinBonePosesCompute, kGfxOpSubmit | kGfxOpWorkerGate, (GfxBuffer*, buffer), (std::span<const Matrix4x4f>, poses)) \
    X(10064, NotifyColorSurfaceReleased, 0, (RenderSurfaceBase*, surface), (int, value)) \
    X(10065, NotifyDepthSurfaceReleased, 0, (RenderSurfaceBase*, surface), (int, value)) \
    X(10066, NotifyColorSurfaceAcquired, 0, (RenderSurfaceBase*, surface), (int, width), (int, height), (int, samples), (float, scale)) \
    X(10067, NotifyDepthSurfaceAcquired, 0, (RenderSurfaceBase*, surface), (bool, stencil), (int, width), (int, height), (int, samples), (float, scale)) \
    X(10068, SetRenderSurfaceScale, 0, (RenderSurfaceBase*, surface), (float, scaleX), (float, scaleY)) \
    X(10071, SetActiveContext, 0, (void*, context)) \
    X(10072, DiscardContents, kGfxOpSubmit, (RenderSurfaceBase*, surface)) \
    X(10077, SetRenderSurfaceStoreFlags, 0, (RenderSurfaceBase*, surface), (uint32_t, flags)) \
    X(10078, GenerateMips, kGfxOpSubmit, (RenderSurfaceBase*, surface)) \
    X(10079, RegisterNativeTexture, kGfxOpSubmit, (TextureID, texture), (void*, nativeTexture), (int, extra)) \
    X(10080, UnregisterNativeTexture, kGfxOpSubmit, (TextureID, texture)) \
    X(10083, UploadTextureCube, kGfxOpSubmit | kGfxOpOneShot, (TextureID, texture), (GfxBytes, data), (int, faceDataSize), (int, size), (int, format), (int, mipCount), (uint32_t, flags)) \
    X(10084, UploadTexture3D, kGfxOpSubmit | kGfxOpOneShot, (TextureID, texture), (GfxBytes, data), (int, width), (int, height), (int, depth), (int, format), (int, mipCount), (uint32_t, flags)) \
    X(10085, UploadTexture2DArray, kGfxOpSubmit | kGfxOpOneShot, (TextureID, texture), (GfxBytes, data), (int, width), (int, height), (int, sliceCount), (int, format), (int, mipCount), (uint32_t, flags)) \
    X(10086, UploadTextureCubeArray, kGfxOpSubmit | kGfxOpOneShot, (TextureID, texture), (GfxBytes, data), (int, size), (int, cubeCount), (int, format), (int, mipCount), (uint32_t, flags)) \
    X(10089, UploadSparseTextureTile, kGfxOpSubmit | kGfxOpOneShot, (TextureID, texture), (int, tileX), (int, tileY), (int, mip), (GfxBytes, data), (int, rowPitch)) \
    X(10209, AsyncUploadTimeSlice, kGfxOpSubmit, (int, timeSliceMs), (int, bufferSizeMB)) \
    X(10210, SyncAsyncUpload, kGfxOpSubmit, (AsyncUploadHandle, handle), (int, bufferSizeMB)) \
    X(10087, DeleteTexture, kGfxOpMirror | kGfxOpSubmit, (TextureID, texture)) \
    X(10090, CopyTexture, kGfxOpMirror | kGfxOpSubmit, (TextureID, source), (TextureID, destination)) \
    X(10091, CopyTextureElement, kGfxOpSubmit | kGfxOpOneShot, (TextureID, source), (int, sourceElement), (int, sourceMip), (int, sourceMipCount), \
      (TextureID, destination), (int, destinationElement), (int, destinationMip), (int, destinationMipCount)) \
    X(10092, CopyTextureRegion, kGfxOpSubmit | kGfxOpOneShot, (TextureID, source), (int, sourceElement), (int, sourceMip), (int, sourceX), (int, sourceY), \
      (int, width), (int, height), (TextureID, destination), (int, destinationElement), (int, destinationMip), (int, destinationX), (int, destinationY)) \
    X(10093, BeginFrame, kGfxOpMirror) \
    X(10094, EndFrame, kGfxOpMirror) \
    X(10097, FlushRendering, kGfxOpMirror | kGfxOpSubmit) \
    X(10100, ImmediateVertex, kGfxOpSubmit, (float, x), (float, y), (float, z)) \
    X(10101, ImmediateNormal, 0, (float, x), (float, y), (float, z)) \
    X(10102, ImmediateColor, 0, (float, r), (float, g), (float, b), (float, a)) \
    X(10103, ImmediateTexCoordAll, 0, (float, x), (float, y), (float, z)) \
    X(10104, ImmediateTexCoord, 0, (int, unit), (float, x), (float, y), (float, z)) \
    X(10105, ImmediateBegin, kGfxOpSubmit, (int, primitiveType), (int, declarationFlags)) \
    X(10106, ImmediateEnd, kGfxOpSubmit) \
    X(10109, GrabIntoRenderTexture, kGfxOpSubmit, (RenderSurfaceBase*, color), (RenderSurfaceBase*, depth), (int, x), (int, y), (int, width), (int, height)) \
    X(10111, ResetFrameStats, kGfxOpMirror) \
    X(10112, BeginFrameStats, kGfxOpMirror) \
    X(10113, EndFrameStats, kGfxOpMirror) \
    X(10114, SaveFrameStats, kGfxOpMirror) \
    X(10115, RestoreFrameStats, kGfxOpMirror) \
    X(10117, SetGlobalDepthBias, kGfxOpMirror, (float, bias), (float, slopeBias)) \
    X(10118, SetWireframe, kGfxOpMirror, (bool, wire)) \
    X(10124, DrawBufferBatch, kGfxOpSubmit | kGfxOpOneShot, (const GfxBufferBatch&, batch)) \
    X(10126, DrawBuffers, kGfxOpSubmit | kGfxOpWorkerGate, (GfxBuffer*, indexBuffer), (int, indexSize), (std::span<const VertexStreamSource>, streams), \
      (std::span<const DrawBuffersRange>, ranges), (VertexDeclaration*, declaration)) \
    X(10127, DrawBuffersIndirect, kGfxOpSubmit | kGfxOpWorkerGate, (GfxBuffer*, indexBuffer), (std::span<const VertexStreamSource>, streams), \
      (VertexDeclaration*, declaration), (int, topology), (ComputeBufferID, arguments), (uint32_t, argumentsOffset)) \
    X(10130, DynamicVBONewFrame, kGfxOpSubmit | kGfxOpWorkerGate, (int, frameIndex)) \
    X(10156, DispatchPluginEvent, kGfxOpSubmit, (int, eventId)) \
    X(10157, InvokePluginTextureUpdate, kGfxOpSubmit, (GfxPluginEventDataCallback, callback), (void*, parameters)) \
    X(10158, InvokePluginCustomBlit, kGfxOpSubmit, (GfxPluginEventDataCallback, callback), (void*, data)) \
    X(10159, InvokePluginEventAndData, kGfxOpSubmit, (GfxPluginEventDataCallback, callback), (int, eventId), (void*, data)) \
    X(10160, InvokePluginEvent, kGfxOpSubmit, (GfxPluginEventCallback, callback), (int, eventId)) \
    X(10161, SetComputeBufferData, kGfxOpOneShot, (ComputeBufferID, buffer), (GfxBytes, data), (size_t, offset)) \
    X(10163, SetComputeBufferCounterValue, 0, (GfxBuffer*, buffer), (uint32_t, value)) \
    X(10164, CopyComputeBufferCount, 0, (GfxBuffer*, source), (GfxBuffer*, destination), (uint32_t, destinationOffset)) \
    X(10169, SetRandomWriteTargetTexture, kGfxOpMirror, (int, index), (TextureID, texture)) \
    X(10170, SetRandomWriteTargetBuffer, kGfxOpMirror, (int, index), (ComputeBufferID, buffer)) \
    X(10171, ClearRandomWriteTargets, kGfxOpMirror) \
    X(10177, UpdateComputeConstantBuffers, 0, (std::span<const GfxConstantBufferUpdate>, buffers), (uint32_t, dirtyMask), (GfxBytes, data)) \
    X(10178, SetComputeProgram, 0, (ComputeProgramHandle, program)) \
    X(10179, UpdateComputeResources, 0, (std::span<const GfxComputeTextureBinding>, textures), (std::span<const GfxComputeBufferBinding>, buffers), \
      (std::span<const GfxComputeSamplerBinding>, samplers), (std::span<const GfxComputeTextureBinding>, randomWriteTextures)) \
    X(10180, DispatchComputeProgram, kGfxOpSubmit, (ComputeProgramHandle, program), (uint32_t, x), (uint32_t, y), (uint32_t, z)) \
    X(10181, DispatchComputeProgramIndirect, kGfxOpSubmit, (ComputeProgramHandle, program), (ComputeBufferID, arguments), (uint32_t, argumentsOffset)) \
    X(10182, DrawProcedural, kGfxOpMirror | kGfxOpSubmit, (int, topology), (int, vertexCount), (int, instanceCount)) \
    X(10183, DrawProceduralIndirect, kGfxOpMirror | kGfxOpSubmit, (int, topology), (ComputeBufferID, arguments), (uint32_t, argumentsOffset)) \
    X(10184, DrawProceduralIndexed, kGfxOpMirror | kGfxOpSubmit, (int, topology), (GfxBuffer*, indexBuffer), (int, indexCount), (int, instanceCount), (int, baseVertex)) \
    X(10185, DrawProceduralIndexedIndirect, kGfxOpMirror | kGfxOpSubmit, (int, topology), (GfxBuffer*, indexBuffer), (ComputeBufferID, arguments), (uint32_t, argumentsOffset)) \
    X(10188, SetStereoTarget, 0, (int, eye)) \
    X(10189, DiscardActiveTargetContents, 0) \
    X(10190, SetSinglePassStereo, kGfxOpMirror, (int, mode)) \
    X(10191, ForwardToVRDevice, kGfxOpSubmit, (void*, argument), (int, value)) \
    X(10200, SetRenderSurfaceName, kGfxOpOneShot, (RenderSurfaceBase*, surface), (const char*, name)) \
    X(10201, SetBufferName, kGfxOpOneShot, (GfxBuffer*, buffer), (const char*, name)) \
    X(10202, SetGpuProgramName, kGfxOpOneShot, (GpuProgram*, program), (const char*, name)) \
    X(10206, SetActiveQueue, kGfxOpMirror, (int, queue)) \
    X(10207, InsertGPUFence, kGfxOpSubmit, (GPUFence*, fence), (int, stage)) \
    X(10208, WaitOnGPUFence, 0, (GPUFence*, fence), (int, stage))

// Operations whose caller needs the real device's answer: the client writes the arguments and
// the address of a result slot into the main stream (even while a display list is recorded),
// publishes, and waits until the worker has stored the result.
//
//   X(commandId, Name, ResultType, (Type, argument)...)
#define ZOLVA_GFX_QUERY_OPERATIONS(X) \
    X(10088, CreateSparseTexture, GfxSparseTileSize, (TextureID, texture), (int, width), (int, height), (int, format), (int, mipCount)) \
    X(10107, CaptureScreenshot, bool, (int, left), (int, bottom), (int, width), (int, height), (uint8_t*, rgba32)) \
    X(10108, ReadbackImage, bool, (const ImageRef&, image), (int, left), (int, bottom), (int, width), (int, height), (int, destX), (int, destY)) \
    X(10110, RestoreAPIState, void, (void*, argument)) \
    X(10162, GetComputeBufferData, void, (ComputeBufferID, buffer), (void*, destination), (size_t, size), (size_t, offset)) \
    X(10174, ResolveComputeProgramResources, void, (ComputeProgramHandle, program), (void*, resources), (uint32_t, flags))

// Ids whose records are written and read by hand.
#define ZOLVA_GFX_CUSTOM_COMMANDS(X) \
    X(10008, CreateBlendState) \
    X(10009, CreateDepthState) \
    X(10010, CreateStencilState) \
    X(10011, CreateRasterState) \
    X(10082, UploadTextureSubData2D) \
    X(10095, PresentFrameWithInterval) \
    X(10098, FinishRendering) \
    X(10099, InsertCPUFence) \
    X(10119, Quit) \
    X(10131, CallDisplayList) \
    X(10132, EndOfList) \
    X(10144, WorkerTakesDevice) \
    X(10145, WorkerGivesDeviceUp) \
    X(10081, UploadTexture2D) \
    X(10062, CreateColorRenderSurfacePlatform) \
    X(10063, CreateDepthRenderSurfacePlatform) \
    X(10070, DestroyRenderSurfacePlatform) \
    X(10073, SetRenderTargetsImpl) \
    X(10074, ResolveColorSurface) \
    X(10075, ResolveDepthIntoTexture) \
    X(10076, SetBackBufferColorDepthSurface) \
    X(10141, AllocRenderSurface) \
    X(10142, CopyRenderSurface) \
    X(10143, DeallocRenderSurface) \
    X(10199, SetTextureName) \
    X(10128, ReleaseDynamicVBOChunk) \
    X(10129, DrawDynamicVBOChunk) \
    X(10165, CreateAsyncReadbackData) \
    X(10166, DeleteAsyncReadbackData) \
    X(10167, AsyncReadback) \
    X(10168, UpdateAsyncReadbackData) \
    X(10037, SetShadersMainThread) \
    X(10035, SetShaderPropertiesCopied) \
    X(10036, SetShaderPropertiesShared) \
    X(10069, SetRenderSurfaceTexture) \
    X(10116, SynchronizeStats) \
    X(10120, InitializeBuffer) \
    X(10121, DeleteBuffer) \
    X(10122, UpdateBuffer) \
    X(10123, EndBufferWrite) \
    X(10172, CreateComputeProgram) \
    X(10173, DestroyComputeProgram) \
    X(10175, CreateComputeConstantBuffers) \
    X(10176, DestroyComputeConstantBuffers) \
    X(10041, SubmitConstantBufferUploads) \
    X(10187, DestroyGpuProgram) \
    X(10198, CreateGpuProgram) \
    X(10203, BeginDisplay) \
    X(10192, BeginRenderPassImpl) \
    X(10193, NextSubPassImpl) \
    X(10194, EndRenderPassImpl)

enum GfxCommand : uint32_t
{
#define ZOLVA_GFX_COMMAND_ENUM(id, name, ...) kGfxCmd_##name = id,
    ZOLVA_GFX_STREAMED_OPERATIONS(ZOLVA_GFX_COMMAND_ENUM)
    ZOLVA_GFX_CUSTOM_COMMANDS(ZOLVA_GFX_COMMAND_ENUM)
    ZOLVA_GFX_QUERY_OPERATIONS(ZOLVA_GFX_COMMAND_ENUM)
#undef ZOLVA_GFX_COMMAND_ENUM
};

// Helpers that turn a row's (Type, name) pairs into parameter lists, fields and argument lists.
#define ZOLVA_GFX_CAT_I(a, b) a##b
#define ZOLVA_GFX_CAT(a, b) ZOLVA_GFX_CAT_I(a, b)
#define ZOLVA_GFX_COUNT(...) ZOLVA_GFX_COUNT_I(__VA_ARGS__ __VA_OPT__(,) 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define ZOLVA_GFX_COUNT_I(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, n, ...) n
#define ZOLVA_GFX_COMMA() ,
#define ZOLVA_GFX_NOSEP()
#define ZOLVA_GFX_APPLY(f, pair) f pair
#define ZOLVA_GFX_MAP0(f, sep)
#define ZOLVA_GFX_MAP1(f, sep, a) ZOLVA_GFX_APPLY(f, a)
#define ZOLVA_GFX_MAP2(f, sep, a, ...) ZOLVA_GFX_APPLY(f, a) sep() ZOLVA_GFX_MAP1(f, sep, __VA_ARGS__)
#define ZOLVA_GFX_MAP3(f, sep, a, ...) ZOLVA_GFX_APPLY(f, a) sep() ZOLVA_GFX_MAP2(f, sep, __VA_ARGS__)
#define ZOLVA_GFX_MAP4(f, sep, a, ...) ZOLVA_GFX_APPLY(f, a) sep() ZOLVA_GFX_MAP3(f, sep, __VA_ARGS__)
#define ZOLVA_GFX_MAP5(f, sep, a, ...) ZOLVA_GFX_APPLY(f, a) sep() ZOLVA_GFX_MAP4(f, sep, __VA_ARGS__)
#define ZOLVA_GFX_MAP6(f, sep, a, ...) ZOLVA_GFX_APPLY(f, a) sep() ZOLVA_GFX_MAP5(f, sep, __VA_ARGS__)
#define ZOLVA_GFX_MAP7(f, sep, a, ...) ZOLVA_GFX_APPLY(f, a) sep() ZOLVA_GFX_MAP6(f, sep, __VA_ARGS__)
#define ZOLVA_GFX_MAP8(f, sep, a, ...) ZOLVA_GFX_APPLY(f, a) sep() ZOLVA_GFX_MAP7(f, sep, __VA_ARGS__)
#define ZOLVA_GFX_MAP9(f, sep, a, ...) ZOLVA_GFX_APPLY(f, a) sep() ZOLVA_GFX_MAP8(f, sep, __VA_ARGS__)
#define ZOLVA_GFX_MAP10(f, sep, a, ...) ZOLVA_GFX_APPLY(f, a) sep() ZOLVA_GFX_MAP9(f, sep, __VA_ARGS__)
#define ZOLVA_GFX_MAP11(f, sep, a, ...) ZOLVA_GFX_APPLY(f, a) sep() ZOLVA_GFX_MAP10(f, sep, __VA_ARGS__)
#define ZOLVA_GFX_MAP12(f, sep, a, ...) ZOLVA_GFX_APPLY(f, a) sep() ZOLVA_GFX_MAP11(f, sep, __VA_ARGS__)
#define ZOLVA_GFX_MAP(f, sep, ...) ZOLVA_GFX_CAT(ZOLVA_GFX_MAP, ZOLVA_GFX_COUNT(__VA_ARGS__))(f, sep __VA_OPT__(,) __VA_ARGS__)

#define ZOLVA_GFX_PARAM(type, name) type name
#define ZOLVA_GFX_ARG(type, name) name
// A worker-side field holds what the stream delivered (GfxStreamField in GfxStreamItems.h:
// copies of arrays, data and strings).
#define ZOLVA_GFX_FIELD(type, name) typename gfx_stream::Field<std::remove_cvref_t<type>>::Type name;
#define ZOLVA_GFX_PARAMS(...) ZOLVA_GFX_MAP(ZOLVA_GFX_PARAM, ZOLVA_GFX_COMMA __VA_OPT__(,) __VA_ARGS__)
#define ZOLVA_GFX_ARGS(...) ZOLVA_GFX_MAP(ZOLVA_GFX_ARG, ZOLVA_GFX_COMMA __VA_OPT__(,) __VA_ARGS__)
