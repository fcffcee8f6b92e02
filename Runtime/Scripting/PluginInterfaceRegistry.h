#pragma once

// Interfaces published to native code outside the engine (plug-ins, platform back ends): tables of
// C function pointers under 128-bit identifiers. The registry publishes two of its own (graphics
// device events, profiler callbacks) and answers the renderer's and the shader code's questions
// about rendering and shader-compiler extension plug-ins, of which this player loads none.
//
// Registry, graphics and profiler interfaces live from the static-init pass (orders -10, -9, 0)
// until its reverse; registration happens on the main thread during start-up, lookups only read.

#include <cstdint>

struct PluginInterfaceGUID
{
    uint64_t high;
    uint64_t low;
};

struct PluginInterfaceRegistry
{
    void* (*GetInterface)(const PluginInterfaceGUID* guid);
    void (*RegisterInterface)(const PluginInterfaceGUID* guid, void* ptr);
    void* (*GetInterfaceSplit)(uint64_t high, uint64_t low);
    void (*RegisterInterfaceSplit)(uint64_t high, uint64_t low, void* ptr);
};

typedef void (*GraphicsDeviceEventCallback)(int eventType);

struct GraphicsPluginInterface
{
    int (*GetRenderer)();
    void (*RegisterDeviceEventCallback)(GraphicsDeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(GraphicsDeviceEventCallback callback);
    int (*ReserveEventIDRange)(int count);
};

struct ProfilerCallbacksInterface
{
    int (*RegisterCreateCategoryCallback)(void* callback, void* userData);
    int (*UnregisterCreateCategoryCallback)(void* callback, void* userData);
    int (*RegisterCreateMarkerCallback)(void* callback, void* userData);
    int (*UnregisterCreateMarkerCallback)(void* callback, void* userData);
    int (*RegisterMarkerEventCallback)(const void* marker, void* callback, void* userData);
    int (*UnregisterMarkerEventCallback)(const void* marker, void* callback, void* userData);
    int (*RegisterFrameCallback)(void* callback, void* userData);
    int (*UnregisterFrameCallback)(void* callback, void* userData);
    int (*RegisterThreadCallback)(void* callback, void* userData);
    int (*UnregisterThreadCallback)(void* callback, void* userData);
};

inline constexpr PluginInterfaceGUID kGraphicsPluginInterfaceGUID = {0x7CBA0A9CA4DDB544ULL, 0x8C5AD4926EB17B11ULL};
inline constexpr PluginInterfaceGUID kProfilerCallbacksInterfaceGUID = {0x572FDB38CE3C4B1FULL, 0xA6071A9A7C4F52D8ULL};

// Null before the static-init pass created the registry and after its teardown.
PluginInterfaceRegistry* GetPluginInterfaceRegistry();

// Device events: 0 after a device was created (with its renderer code), 1 before it is destroyed.
enum { kGfxDeviceEventInitialize = 0, kGfxDeviceEventShutdown = 1 };
void DispatchGraphicsDeviceEvent(int eventType, int rendererCode);

// The extension queries (no extension plug-in is ever loaded: the answers are the empty ones).
void BroadcastRenderingExtensionEvent(int eventCode, void* data);
int QueryRenderingExtensions(int queryCode, int mode);
bool KeywordsTouchPluginReservation(const uint64_t keywords[4]);
bool IsProgramTypeHandledByShaderPlugins(int programType);
bool IsShaderPluginMaskBitSet(int code);
