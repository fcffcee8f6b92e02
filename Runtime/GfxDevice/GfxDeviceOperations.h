#pragma once

// The one table of device operations that travel through the threaded command stream.
//
//   X(commandId, Name, submit, (Type, argument)...)
//
// From each row the device interface declares the operation, the client generates its
// recording function (mirror the state, write the id and the arguments, publish when submit is
// 1), the worker generates its handler (read the same items, translate client proxies, call the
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

#define ZOLVA_GFX_STREAMED_OPERATIONS(X) \
    X(10001, InvalidateState, 0) \
    X(10002, SetMaxBufferedFrames, 0, (int, count)) \
    X(10003, Clear, 1, (uint32_t, clearFlags), (ColorRGBAf, color), (float, depth), (int, stencil)) \
    X(10004, SetUserBackfaceMode, 0, (bool, enable)) \
    X(10005, SetForceCullMode, 0, (int, mode)) \
    X(10006, SetInvertProjectionMatrix, 0, (bool, invert)) \
    X(10007, BlendBarrier, 0) \
    X(10012, SetBlendState, 0, (const DeviceBlendState*, state)) \
    X(10013, SetDepthState, 0, (const DeviceDepthState*, state)) \
    X(10014, SetStencilState, 0, (const DeviceStencilState*, state), (int, stencilRef)) \
    X(10015, SetRasterState, 0, (const DeviceRasterState*, state)) \
    X(10016, SetSRGBWrite, 0, (bool, enable)) \
    X(10017, SetWorldMatrix, 0, (const Matrix4x4f&, matrix)) \
    X(10018, SetViewMatrix, 0, (const Matrix4x4f&, matrix)) \
    X(10019, SetProjectionMatrix, 0, (const Matrix4x4f&, matrix)) \
    X(10020, UpdateViewProjectionMatrix, 0) \
    X(10023, SetStereoActiveEye, 0, (int, eyeMask)) \
    X(10026, SetInvertWindingOrder, 0, (bool, invert)) \
    X(10027, SetViewport, 0, (const RectInt&, rect)) \
    X(10030, SetScissorRect, 0, (const RectInt&, rect)) \
    X(10031, DisableScissor, 0) \
    X(10087, DeleteTexture, 1, (TextureID, texture)) \
    X(10090, CopyTexture, 1, (TextureID, source), (TextureID, destination)) \
    X(10093, BeginFrame, 0) \
    X(10094, EndFrame, 0) \
    X(10097, FlushRendering, 1) \
    X(10111, ResetFrameStats, 0) \
    X(10112, BeginFrameStats, 0) \
    X(10113, EndFrameStats, 0) \
    X(10117, SetGlobalDepthBias, 0, (float, bias), (float, slopeBias)) \
    X(10118, SetWireframe, 0, (bool, wire)) \
    X(10169, SetRandomWriteTargetTexture, 0, (int, index), (TextureID, texture)) \
    X(10171, ClearRandomWriteTargets, 0) \
    X(10182, DrawProcedural, 1, (int, topology), (int, vertexCount), (int, instanceCount)) \
    X(10206, SetActiveQueue, 0, (int, queue))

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
    X(10081, UploadTexture2D)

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
