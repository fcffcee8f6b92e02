#pragma once

// The one table of device operations that travel through the threaded command stream.
//
//   X(commandId, Name, flags, (Type, argument)...)
//
// flags: kGfxOpMirror, the client applies the call to its own device record too (state the
// main thread reads back); kGfxOpSubmit, the command is published at once (draws, uploads,
// frame ends) rather than with the next published one (state setters).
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
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

enum { kGfxOpSubmit = 1, kGfxOpMirror = 2 };

struct GfxBuffer;
struct GfxComputeProgram;
// A compute program of the real device (compute programs are made on the device thread).
typedef GfxComputeProgram* ComputeProgramHandle;
// A native plug-in's render callback, called on the device thread with the event id.
typedef void (*GfxPluginEventCallback)(int eventId);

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
    X(10087, DeleteTexture, kGfxOpMirror | kGfxOpSubmit, (TextureID, texture)) \
    X(10090, CopyTexture, kGfxOpMirror | kGfxOpSubmit, (TextureID, source), (TextureID, destination)) \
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
    X(10111, ResetFrameStats, kGfxOpMirror) \
    X(10112, BeginFrameStats, kGfxOpMirror) \
    X(10113, EndFrameStats, kGfxOpMirror) \
    X(10117, SetGlobalDepthBias, kGfxOpMirror, (float, bias), (float, slopeBias)) \
    X(10118, SetWireframe, kGfxOpMirror, (bool, wire)) \
    X(10160, InvokePluginEvent, kGfxOpSubmit, (GfxPluginEventCallback, callback), (int, eventId)) \
    X(10163, SetComputeBufferCounterValue, 0, (GfxBuffer*, buffer), (uint32_t, value)) \
    X(10164, CopyComputeBufferCount, 0, (GfxBuffer*, source), (GfxBuffer*, destination), (uint32_t, destinationOffset)) \
    X(10169, SetRandomWriteTargetTexture, kGfxOpMirror, (int, index), (TextureID, texture)) \
    X(10170, SetRandomWriteTargetBuffer, kGfxOpMirror, (int, index), (ComputeBufferID, buffer)) \
    X(10171, ClearRandomWriteTargets, kGfxOpMirror) \
    X(10178, SetComputeProgram, 0, (ComputeProgramHandle, program)) \
    X(10180, DispatchComputeProgram, kGfxOpSubmit, (ComputeProgramHandle, program), (uint32_t, x), (uint32_t, y), (uint32_t, z)) \
    X(10181, DispatchComputeProgramIndirect, kGfxOpSubmit, (ComputeProgramHandle, program), (ComputeBufferID, arguments), (uint32_t, argumentsOffset)) \
    X(10182, DrawProcedural, kGfxOpMirror | kGfxOpSubmit, (int, topology), (int, vertexCount), (int, instanceCount)) \
    X(10183, DrawProceduralIndirect, kGfxOpMirror | kGfxOpSubmit, (int, topology), (ComputeBufferID, arguments), (uint32_t, argumentsOffset)) \
    X(10184, DrawProceduralIndexed, kGfxOpMirror | kGfxOpSubmit, (int, topology), (GfxBuffer*, indexBuffer), (int, indexCount), (int, instanceCount), (int, baseVertex)) \
    X(10185, DrawProceduralIndexedIndirect, kGfxOpMirror | kGfxOpSubmit, (int, topology), (GfxBuffer*, indexBuffer), (ComputeBufferID, arguments), (uint32_t, argumentsOffset)) \
    X(10188, SetStereoTarget, 0, (int, eye)) \
    X(10190, SetSinglePassStereo, kGfxOpMirror, (int, mode)) \
    X(10206, SetActiveQueue, kGfxOpMirror, (int, queue))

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
    X(10168, UpdateAsyncReadbackData)

enum GfxCommand : uint32_t
{
#define ZOLVA_GFX_COMMAND_ENUM(id, name, ...) kGfxCmd_##name = id,
    ZOLVA_GFX_STREAMED_OPERATIONS(ZOLVA_GFX_COMMAND_ENUM)
    ZOLVA_GFX_CUSTOM_COMMANDS(ZOLVA_GFX_COMMAND_ENUM)
#undef ZOLVA_GFX_COMMAND_ENUM
};

// Helpers that turn a row's (Type, name) pairs into parameter lists, fields and argument lists.
#define ZOLVA_GFX_CAT_I(a, b) a##b
#define ZOLVA_GFX_CAT(a, b) ZOLVA_GFX_CAT_I(a, b)
#define ZOLVA_GFX_COUNT(...) ZOLVA_GFX_COUNT_I(__VA_ARGS__ __VA_OPT__(,) 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define ZOLVA_GFX_COUNT_I(_1, _2, _3, _4, _5, _6, _7, _8, n, ...) n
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
#define ZOLVA_GFX_MAP(f, sep, ...) ZOLVA_GFX_CAT(ZOLVA_GFX_MAP, ZOLVA_GFX_COUNT(__VA_ARGS__))(f, sep __VA_OPT__(,) __VA_ARGS__)

#define ZOLVA_GFX_PARAM(type, name) type name
#define ZOLVA_GFX_ARG(type, name) name
#define ZOLVA_GFX_FIELD(type, name) std::remove_cvref_t<type> name;
#define ZOLVA_GFX_PARAMS(...) ZOLVA_GFX_MAP(ZOLVA_GFX_PARAM, ZOLVA_GFX_COMMA __VA_OPT__(,) __VA_ARGS__)
#define ZOLVA_GFX_ARGS(...) ZOLVA_GFX_MAP(ZOLVA_GFX_ARG, ZOLVA_GFX_COMMA __VA_OPT__(,) __VA_ARGS__)
