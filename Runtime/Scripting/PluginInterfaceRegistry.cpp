/*
 * Gives native plug-ins a function table for looking up and publishing interfaces by 128-bit
 * identifier, and keeps the map behind it. Static-init nodes create the map first and then publish
 * the profiler and graphics tables into it, so their order numbers matter. The graphics table and
 * DispatchGraphicsDeviceEvent share the renderer code and the callback list: plug-ins read and
 * register, the engine side stores and invokes. The extension queries at the end walk constant
 * lists of length zero.
 */
#include "Runtime/Scripting/PluginInterfaceRegistry.h"

#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <atomic>
#include <bit>
#include <map>
#include <utility>

namespace
{
// ---- registry ----

typedef std::map<std::pair<uint64_t, uint64_t>, void*> InterfaceMap;
// Holds interface pointers without owning them, so deleting the map frees no interface. It is null
// before CreateRegistry and after DestroyRegistry.
InterfaceMap* g_Interfaces = nullptr;

void* GetInterfaceSplit(uint64_t high, uint64_t low)
{
    if (!g_Interfaces)
        return nullptr;
    auto found = g_Interfaces->find({high, low});
    return found != g_Interfaces->end() ? found->second : nullptr;
}

void RegisterInterfaceSplit(uint64_t high, uint64_t low, void* ptr)
{
    // The first registration of an identifier stays.
    if (g_Interfaces)
        g_Interfaces->emplace(std::make_pair(high, low), ptr);
}

void* GetInterface(const PluginInterfaceGUID* guid)
{
    return guid ? GetInterfaceSplit(guid->high, guid->low) : nullptr;
}

void RegisterInterface(const PluginInterfaceGUID* guid, void* ptr)
{
    if (guid)
        RegisterInterfaceSplit(guid->high, guid->low, ptr);
}

PluginInterfaceRegistry g_Registry = {&GetInterface, &RegisterInterface, &GetInterfaceSplit, &RegisterInterfaceSplit};
bool g_RegistryAlive = false;

void CreateRegistry(void*)
{
    g_Interfaces = new InterfaceMap();
    g_RegistryAlive = true;
}

void DestroyRegistry(void*)
{
    g_RegistryAlive = false;
    delete g_Interfaces;
    // Code that still holds the function table can call it after teardown: with this pointer null,
    // lookups return null and registrations do nothing.
    g_Interfaces = nullptr;
}

// Order -10 comes ahead of the profiler node (-9) and the graphics node (0); a registration made
// before the map exists is dropped without a message.
StaticInitRegistration g_RegistryNode(&CreateRegistry, &DestroyRegistry, -10);

// ---- graphics ----

std::atomic<int> g_Renderer{4};
std::atomic<int> g_EventIDCounter{9};
CallbackArray1<int> g_DeviceEventCallbacks;

int GetRenderer()
{
    return g_Renderer.load(std::memory_order_acquire);
}

void RegisterDeviceEventCallback(GraphicsDeviceEventCallback callback)
{
    if (callback)
        g_DeviceEventCallbacks.Register(callback);
}

void UnregisterDeviceEventCallback(GraphicsDeviceEventCallback callback)
{
    if (callback)
        g_DeviceEventCallbacks.Unregister(callback);
}

int ReserveEventIDRange(int count)
{
    return g_EventIDCounter.fetch_add(count, std::memory_order_seq_cst) + count;
}

// The entries follow the member order of GraphicsPluginInterface. Register and unregister have the
// same type, so swapping them would still compile.
GraphicsPluginInterface g_Graphics = {&GetRenderer, &RegisterDeviceEventCallback, &UnregisterDeviceEventCallback,
                                      &ReserveEventIDRange};

void RegisterGraphicsInterface(void*)
{
    RegisterInterface(&kGraphicsPluginInterfaceGUID, &g_Graphics);
}

StaticInitRegistration g_GraphicsNode(&RegisterGraphicsInterface, nullptr, 0);

// ---- profiler callbacks: this player has no profiler and no thread registry ----

int NoProfiler2(void*, void*) { return -1; }
int NoProfiler3(const void*, void*, void*) { return -1; }

// Every slot is filled, so a caller gets -1 instead of calling through a null pointer. The fifth
// and sixth slots take the extra marker argument.
ProfilerCallbacksInterface g_Profiler = {&NoProfiler2, &NoProfiler2, &NoProfiler2, &NoProfiler2, &NoProfiler3,
                                         &NoProfiler3, &NoProfiler2, &NoProfiler2, &NoProfiler2, &NoProfiler2};

void RegisterProfilerInterface(void*)
{
    RegisterInterface(&kProfilerCallbacksInterfaceGUID, &g_Profiler);
}

StaticInitRegistration g_ProfilerNode(&RegisterProfilerInterface, nullptr, -9);

// ---- extension plug-ins: none is ever loaded, so the lists stay empty ----

struct RenderingExtensionEntry
{
    void* unused;
    void (*event)(int eventCode, void* data);
    bool (*query)(int queryCode);
};

struct KeywordMaskEntry
{
    void* unused[2];
    uint32_t programTypeMask;
    uint32_t secondMask;
};

const RenderingExtensionEntry* const g_RenderingExtensions = nullptr;
const size_t g_RenderingExtensionCount = 0;
const KeywordMaskEntry* const g_KeywordMasks = nullptr;
const size_t g_KeywordMaskCount = 0;
const uint64_t g_ReservedKeywords[4] = {0, 0, 0, 0};
}

PluginInterfaceRegistry* GetPluginInterfaceRegistry()
{
    return g_RegistryAlive ? &g_Registry : nullptr;
}

void DispatchGraphicsDeviceEvent(int eventType, int rendererCode)
{
    // The code is stored before the callbacks run, so a callback that asks GetRenderer during the
    // initialize event sees the new value. Other events ignore rendererCode and keep the last one
    // stored.
    if (eventType == kGfxDeviceEventInitialize)
        g_Renderer.store(rendererCode, std::memory_order_release);
    g_DeviceEventCallbacks.Invoke(eventType);
}

void BroadcastRenderingExtensionEvent(int eventCode, void* data)
{
    for (size_t i = 0; i < g_RenderingExtensionCount; ++i)
        if (g_RenderingExtensions[i].event)
            g_RenderingExtensions[i].event(eventCode, data);
}

int QueryRenderingExtensions(int queryCode, int mode)
{
    // Without extensions this return comes first, so even mode 0 answers 0, although below it
    // answers 1 when no extension accepts the code. Mode 2 still runs the queries but answers 0.
    if (g_RenderingExtensionCount == 0 || mode < 0 || mode > 2)
        return 0;
    bool any = false;
    for (size_t i = 0; i < g_RenderingExtensionCount; ++i)
        if (g_RenderingExtensions[i].query && g_RenderingExtensions[i].query(queryCode))
            any = true;
    return mode == 0 ? (any ? 0 : 1) : mode == 1 ? (any ? 1 : 0) : 0;
}

bool KeywordsTouchPluginReservation(const uint64_t keywords[4])
{
    int count = 0;
    for (int i = 0; i < 4; ++i)
        count += std::popcount(keywords[i] & g_ReservedKeywords[i]);
    return count != 0;
}

bool IsProgramTypeHandledByShaderPlugins(int programType)
{
    // The type is reduced to its low five bits to keep the shift in range: 37 & 31 is 5, so types
    // 37 and 5 test the same bit.
    for (size_t i = 0; i < g_KeywordMaskCount; ++i)
        if (g_KeywordMasks[i].programTypeMask & (1u << (programType & 31)))
            return true;
    return false;
}

bool IsShaderPluginMaskBitSet(int code)
{
    for (size_t i = 0; i < g_KeywordMaskCount; ++i)
        if (g_KeywordMasks[i].secondMask & (1u << (code & 31)))
            return true;
    return false;
}
